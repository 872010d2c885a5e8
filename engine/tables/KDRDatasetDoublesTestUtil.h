// Test doubles of the dataset layer that the table tests share: a session
// that is always connected and keeps only its transaction flag, and the
// local BLOB stream over a compressed BLOB stream (which owns its holding
// stream), refusing writes in the read-only open mode as the real one does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/codecs/KDRCompressedBLOB.h"
#include "engine/codecs/KDRCompressionStreams.h"
#include "engine/foundation/KDRCursorSession.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRSessionServices.h"

namespace kdr::testutil {

class TTestSession : public TKDRBaseSession {
public:
  explicit TTestSession(int32_t SessionID = 0) { FSessionID = SessionID; }
  bool GetConnected() override { return true; }
  void SetConnected(bool) override {}
  bool GetSuppressDBHeaderErrors() override { return false; }
  void SetSuppressDBHeaderErrors(bool) override {}
  void CreateDatabase() override {}
  void DeleteDatabase() override {}
  void RenameDatabase(const std::string&) override {}
  void GetTablesList(std::vector<std::string>&) override {}
  bool TableExists(const std::string&) override { return false; }
  void StartTransaction() override { FInTransaction = true; }
  void Commit(bool) override { FInTransaction = false; }
  void Rollback() override { FInTransaction = false; }
  void FlushBuffers() override {}
};

class TTestBLOBStream : public TKDRBaseLocalBLOBStream {
public:
  TTestBLOBStream(std::unique_ptr<TKDRCompressedBLOBStream> Stream, TKDRBLOBOpenMode OpenMode)
      : FStream(std::move(Stream)), FOpenMode(OpenMode) {}
  // A new empty BLOB over a memory stream, open for writing.
  static std::unique_ptr<TTestBLOBStream> CreateNew(TKDRCompressionAlgorithm Algorithm, uint8_t Mode,
                                                    int32_t BlockSize) {
    TKDRBLOBDescriptor d;
    d.BlockSize = BlockSize;
    d.CompressionAlgorithm = Algorithm;
    d.CompressionMode = Mode;
    auto compressed = std::make_unique<TKDRCompressedBLOBStream>(std::make_unique<TKDRMemoryStream>(), d, true, false);
    return std::make_unique<TTestBLOBStream>(std::move(compressed), bomWrite);
  }

  using TKDRStream::Read;
  using TKDRStream::Seek;
  using TKDRStream::SetSize;
  using TKDRStream::Write;
  TKDRCompressedBLOBStream* GetTemporaryStream() const override { return FStream.get(); }
  void SetSize(int64_t NewSize) override {
    if (FOpenMode == bomRead) throw EKDRException(10116, "Cannot write to read only stream");
    FStream->SetSize(NewSize);
    FModified = true;
  }
  int32_t Read(void* Buffer, int32_t Count) override { return FStream->Read(Buffer, Count); }
  int32_t Write(const void* Buffer, int32_t Count) override {
    if (FOpenMode == bomRead) throw EKDRException(10115, "Cannot write to read only stream");
    FModified = true;
    return FStream->Write(Buffer, Count);
  }
  int64_t Seek(int64_t Offset, plat::TSeekOrigin Origin) override { return FStream->Seek(Offset, Origin); }

private:
  std::unique_ptr<TKDRCompressedBLOBStream> FStream;
  TKDRBLOBOpenMode FOpenMode;
};

}  // namespace kdr::testutil
