// Test helpers of the disk table tests: a page manager that only gives page
// geometry, for views that work on a page buffer alone, and a stand-in for
// the dataset layer's BLOB stream over a compressed BLOB stream.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/codecs/KDRCompressedBLOB.h"
#include "engine/foundation/KDRSessionServices.h"
#include "engine/storage/KDRPage.h"
#include "engine/storage/KDRPageManager.h"

namespace kdr::test {

class TGeometryPageManager : public TKDRPageManager {
public:
  explicit TGeometryPageManager(uint16_t PageSize) {
    FPageSize = PageSize;
    FPageHeaderSize = KDRDiskPageHeaderSize;
    FPageDataSize = static_cast<uint16_t>(PageSize - KDRDiskPageHeaderSize);
  }
  void InternalAddPage(TKDRPage*) override {}
  void InternalRemovePage(int32_t) override {}
  bool InternalReadPage(TKDRPage*) override { return false; }
  void InternalWritePage(TKDRPage*) override {}
};

// The BLOB stream of a cursor record as the tables see it: it owns the
// compressed BLOB stream and that stream's holding stream and forwards to it.
class TStandInBLOBStream : public TKDRBaseLocalBLOBStream {
public:
  TStandInBLOBStream(std::unique_ptr<TKDRCompressedBLOBStream> Compressed, std::unique_ptr<plat::TStream> Holding)
      : FHolding(std::move(Holding)), FCompressed(std::move(Compressed)) {}
  // A new empty BLOB over a memory stream.
  static std::unique_ptr<TStandInBLOBStream> CreateNew(TKDRCompressionAlgorithm Algorithm, uint8_t Mode,
                                                       int32_t BlockSize) {
    auto holding = std::make_unique<TKDRMemoryStream>();
    TKDRBLOBDescriptor d;
    d.BlockSize = BlockSize;
    d.CompressionAlgorithm = Algorithm;
    d.CompressionMode = Mode;
    auto compressed = std::make_unique<TKDRCompressedBLOBStream>(*holding, d, true, false);
    return std::make_unique<TStandInBLOBStream>(std::move(compressed), std::move(holding));
  }
  ~TStandInBLOBStream() override {
    FCompressed.reset();
    FHolding.reset();
  }

  using TKDRStream::Read;
  using TKDRStream::Seek;
  using TKDRStream::SetSize;
  using TKDRStream::Write;
  TKDRCompressedBLOBStream* GetTemporaryStream() const override { return FCompressed.get(); }
  int32_t Read(void* Buffer, int32_t Count) override { return FCompressed->Read(Buffer, Count); }
  int32_t Write(const void* Buffer, int32_t Count) override { return FCompressed->Write(Buffer, Count); }
  int64_t Seek(int64_t Offset, plat::TSeekOrigin Origin) override { return FCompressed->Seek(Offset, Origin); }
  void SetSize(int64_t NewSize) override { FCompressed->SetSize(NewSize); }

private:
  std::unique_ptr<plat::TStream> FHolding;
  std::unique_ptr<TKDRCompressedBLOBStream> FCompressed;
};

}  // namespace kdr::test
