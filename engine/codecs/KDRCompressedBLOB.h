// The compressed BLOB stream: a BLOB value held in another stream (the holding
// stream) as a chain of independently compressed, CRC-checked blocks in the
// stored form of KDRCompressedBLOBFormat.h, shown to its users as an ordinary
// stream of the uncompressed bytes. Without compression the stream is a plain
// window onto the stored bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "engine/codecs/KDRCompressedBLOBFormat.h"
#include "engine/codecs/KDRCompression.h"
#include "engine/codecs/KDRCompressionStreams.h"
#include "engine/foundation/KDRBaseBlockHeaders.h"

namespace kdr {

class TKDRCompressedBLOBStream : public TKDRStream {
public:
  // Stream holds (or, with ToCreate, is to hold) the stored form at the
  // descriptor's StartPosition; it stays with its owner. ToCreate starts a new
  // empty BLOB (what the holding stream held after StartPosition is dropped);
  // ToRepair tolerates a stored form that ends early or whose header list
  // turns bad, keeping the blocks before that point.
  TKDRCompressedBLOBStream(plat::TStream& Stream, const TKDRBLOBDescriptor& BLOBDescriptor, bool ToCreate,
                           bool ToRepair);
  // The same over a holding stream that the new object owns and frees with
  // itself (also when the construction fails).
  TKDRCompressedBLOBStream(std::unique_ptr<plat::TStream> Stream, const TKDRBLOBDescriptor& BLOBDescriptor,
                           bool ToCreate, bool ToRepair);
  ~TKDRCompressedBLOBStream() override;

  using TKDRStream::Read;
  using TKDRStream::Seek;
  using TKDRStream::SetSize;
  using TKDRStream::Write;

  void SetSize(int32_t NewSize) override;
  void SetSize(int64_t NewSize) override;
  // Reads decompress and verify every block they touch.
  int32_t Read(void* Buffer, int32_t Count) override;
  // With compression the stream only appends: a write with the position inside
  // the data writes nothing and returns 0.
  int32_t Write(const void* Buffer, int32_t Count) override;
  int32_t Seek(int32_t Offset, uint16_t Origin) override;
  int64_t Seek(int64_t Offset, plat::TSeekOrigin Origin) override;

  // Size of the holding stream.
  int64_t GetCompressedSize();
  // Percent saved: (1 - compressed / uncompressed) * 100; 0 without compression
  // or data.
  double GetCompressionRate();
  TKDRCompressionAlgorithm GetCompressionAlgorithm() const { return FCompressionAlgorithm; }
  uint8_t GetCompressionMode() const { return FCompressionMode; }
  plat::TStream& GetCompressedStream() const { return *FCompressedStream; }
  // Kept up to date with NumBlocks and UncompressedSize.
  const TKDRBLOBDescriptor& GetBLOBDescriptor() const { return FBLOBDescriptor; }

private:
  // A decompressed block (platform heap), released on destruction.
  class TBlockData {
  public:
    TBlockData() = default;
    TBlockData(TBlockData&& Other) noexcept : FData(Other.FData), FSize(Other.FSize) { Other.FData = nullptr; }
    TBlockData& operator=(TBlockData&& Other) noexcept {
      std::swap(FData, Other.FData);
      std::swap(FSize, Other.FSize);
      return *this;
    }
    TBlockData(const TBlockData&) = delete;
    TBlockData& operator=(const TBlockData&) = delete;
    ~TBlockData();
    uint8_t* Data() const { return static_cast<uint8_t*>(FData); }
    int32_t Size() const { return FSize; }

  private:
    friend class TKDRCompressedBLOBStream;
    void* FData = nullptr;
    int32_t FSize = 0;
  };

  // Block k's header and the position of that header in the holding stream.
  TKDRCompressedStreamBlockHeader& Header(int64_t k) { return FHeaders.Items[static_cast<size_t>(k)]; }
  int64_t& HeaderPosition(int64_t k) { return FHeaders.Positions[static_cast<size_t>(k)]; }
  const TKDRCompressedStreamBlockHeader& Header(int64_t k) const { return FHeaders.Items[static_cast<size_t>(k)]; }
  int64_t HeaderPosition(int64_t k) const { return FHeaders.Positions[static_cast<size_t>(k)]; }

  bool IsCompressed() const { return FCompressionAlgorithm != acaNone; }
  int32_t BLOBBlockSize() const { return FBLOBDescriptor.BlockSize; }

  void LoadHeaders();
  // Fills Header from Count bytes and returns their compressed form (platform heap).
  TBlockData CompressBlock(const uint8_t* Input, int32_t Count, TKDRCompressedStreamBlockHeader& Header);
  void WriteBlock(int64_t BlockNo, const uint8_t* Input, int32_t Count);
  TBlockData ReadBlock(int64_t BlockNo);
  // Where the stored form ends: after the last block, or StartPosition.
  int64_t StoredFormEnd() const;
  // Drops whatever the holding stream holds beyond the stored form, so that no
  // stale bytes of replaced or cut blocks go on with it.
  void TrimHoldingStream();
  // Positions the holding stream at Position for writing; bytes between its
  // end and Position are written as zeros first.
  void SeekHoldingForWrite(int64_t Position, int32_t NativeErrorCode);
  void ExtendTo(int64_t NewSize);
  void CutTo(int64_t NewSize);
  void UpdateCompressedSize();

  int32_t ReadPlain(void* Buffer, int32_t Count);
  int32_t WritePlain(const void* Buffer, int32_t Count);
  void SetSizePlain(int64_t NewSize);

  bool FRepair;
  // The headers of all blocks, each with the position of its header in the
  // holding stream (the stream never searches blocks by position: the block
  // of a position is position div BlockSize).
  TKDRCompressedStreamBlockHeadersArray FHeaders;
  int64_t FUncompressedSize = 0;
  int64_t FCompressedSize = 0;
  int64_t FStartPosition = 0;
  int32_t FCurrentHeader = 0;
  int64_t FPosition = 0;
  uint8_t FCompressionMode = 0;
  TKDRCompressionAlgorithm FCompressionAlgorithm = acaNone;
  double FCompressionRate = 0;
  plat::TStream* FCompressedStream;               // the holding stream
  std::unique_ptr<plat::TStream> FOwnedStream;  // the holding stream when this object owns it
  TKDRBLOBDescriptor FBLOBDescriptor;
};

}  // namespace kdr
