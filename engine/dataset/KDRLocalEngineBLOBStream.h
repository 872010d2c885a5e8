// TKDRLocalBLOBStream: the stream over one BLOB field of a cursor's current
// record. It owns the BLOB data stream the table core made (a compressed BLOB
// stream, which owns its holding stream), and forwards reading, writing,
// sizing and seeking to the data stream; opened for reading only, it refuses
// writes and size changes. The cursor keeps it in its stream list until the
// field is closed.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/codecs/KDRCompressedBLOB.h"
#include "engine/foundation/KDRSessionServices.h"

namespace kdr {

// A stream of the dataset layer that works through a local BLOB stream. The
// cursor tells it when it closes the local stream on its own (the record is
// posted, cancelled or closed): from then on the dataset stream has no engine
// stream. The dataset stream stays its caller's.
class TKDRAttachedBLOBStream {
public:
  virtual ~TKDRAttachedBLOBStream();
  virtual void DetachEngineStream() = 0;
};

class TKDRLocalBLOBStream : public TKDRBaseLocalBLOBStream {
public:
  // Takes over TemporaryStream (with its holding stream); Cursor is the cursor
  // that opened it (not owned), FieldNo the physical field number.
  TKDRLocalBLOBStream(std::unique_ptr<TKDRCompressedBLOBStream> TemporaryStream, TKDRCursor* Cursor,
                      TKDRBLOBOpenMode OpenMode, int32_t FieldNo);
  // Frees the data stream and with it its holding stream.
  ~TKDRLocalBLOBStream() override;

  using TKDRStream::Read;
  using TKDRStream::Seek;
  using TKDRStream::SetSize;
  using TKDRStream::Write;

  int32_t Read(void* Buffer, int32_t Count) override;
  // "Cannot write to read only stream": 10115 in bomRead; a write of any
  // bytes marks the stream modified.
  int32_t Write(const void* Buffer, int32_t Count) override;
  // 10116 in bomRead.
  void SetSize(int32_t NewSize) override;
  void SetSize(int64_t NewSize) override;
  int32_t Seek(int32_t Offset, uint16_t Origin) override;
  int64_t Seek(int64_t Offset, plat::TSeekOrigin Origin) override;

  TKDRCompressedBLOBStream* GetTemporaryStream() const override { return FTemporaryStream.get(); }
  TKDRBLOBOpenMode GetOpenMode() const { return FOpenMode; }
  int32_t GetFieldNo() const { return FFieldNo; }
  TKDRCursor* GetCursor() const { return FCursor; }
  TKDRAttachedBLOBStream* GetUserBLOBStream() const { return FUserBLOBStream; }
  void SetUserBLOBStream(TKDRAttachedBLOBStream* Value) { FUserBLOBStream = Value; }

private:
  TKDRBLOBOpenMode FOpenMode;
  std::unique_ptr<TKDRCompressedBLOBStream> FTemporaryStream;
  TKDRAttachedBLOBStream* FUserBLOBStream = nullptr;  // the dataset's stream, not owned
  int32_t FFieldNo;
  TKDRCursor* FCursor;  // not owned
};

}  // namespace kdr
