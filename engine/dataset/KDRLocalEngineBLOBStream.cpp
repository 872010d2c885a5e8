// TKDRLocalBLOBStream: forwarding to the BLOB data stream, and the read-only check.
#include "engine/dataset/KDRLocalEngineBLOBStream.h"

#include "engine/foundation/KDRExcept.h"

namespace kdr {

namespace {
// Position, size and data live in the owned compressed stream, so this object keeps no copy of
// them to bring up to date. The open mode is fixed at construction and is tested before a write or
// resize reaches that stream, which leaves the data untouched when the call is refused.
constexpr const char* ReadOnlyText = "Cannot write to read only stream";
}  // namespace

TKDRAttachedBLOBStream::~TKDRAttachedBLOBStream() = default;

TKDRLocalBLOBStream::TKDRLocalBLOBStream(std::unique_ptr<TKDRCompressedBLOBStream> TemporaryStream,
                                         TKDRCursor* Cursor, TKDRBLOBOpenMode OpenMode, int32_t FieldNo)
    : FOpenMode(OpenMode),
      FTemporaryStream(std::move(TemporaryStream)),
      FFieldNo(FieldNo),
      FCursor(Cursor) {
  // Asked through the member because the parameter has already been moved from; the data stream
  // must not be null here.
  FBlockSize = FTemporaryStream->GetBlockSize();
}

TKDRLocalBLOBStream::~TKDRLocalBLOBStream() = default;

int32_t TKDRLocalBLOBStream::Read(void* Buffer, int32_t Count) { return FTemporaryStream->Read(Buffer, Count); }

int32_t TKDRLocalBLOBStream::Write(const void* Buffer, int32_t Count) {
  if (FOpenMode == bomRead) throw EKDRException(10115, ReadOnlyText);
  const int32_t written = FTemporaryStream->Write(Buffer, Count);
  // A write that stores nothing leaves the flag as it was.
  if (written > 0) FModified = true;
  return written;
}

// The cast selects the 64-bit overload; without it this method would call itself without end.
void TKDRLocalBLOBStream::SetSize(int32_t NewSize) { SetSize(static_cast<int64_t>(NewSize)); }

void TKDRLocalBLOBStream::SetSize(int64_t NewSize) {
  if (FOpenMode == bomRead) throw EKDRException(10116, ReadOnlyText);
  FTemporaryStream->SetSize(NewSize);
}

int32_t TKDRLocalBLOBStream::Seek(int32_t Offset, uint16_t Origin) { return FTemporaryStream->Seek(Offset, Origin); }

int64_t TKDRLocalBLOBStream::Seek(int64_t Offset, plat::TSeekOrigin Origin) {
  return FTemporaryStream->Seek(Offset, Origin);
}

}  // namespace kdr
