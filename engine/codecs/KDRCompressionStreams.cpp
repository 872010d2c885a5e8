// The engine's stream classes and transfer routines (see KDRCompressionStreams.h).
#include "engine/codecs/KDRCompressionStreams.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "platform/SysUtils.h"

namespace kdr {
namespace {

// The four arguments go in this order: position before the transfer, stream size, bytes asked for,
// bytes moved. Each place that raises it passes them that way.
constexpr const char* ReadErrorText =
    "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d";
constexpr const char* WriteErrorText =
    "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d";
constexpr const char* BlockSizeErrorText = "Stream block size = 0 is not allowed";
// Size, capacity and position of a memory stream are 32-bit fields, so the 64-bit sums below are
// compared with this limit before they are narrowed.
constexpr int64_t MaxMemoryStreamSize = TKDRMemoryManager::MaxBlockSize;

// The code is taken before anything else runs, because building the message may itself make system
// calls that replace it.
[[noreturn]] void RaiseLastOSError() {
  const int code = plat::GetLastOSError();
  throw plat::EOSError(code, plat::Format("Operating system error %d: %s", {code, plat::SysErrorMessage(code)}));
}

// A memory stream cannot be larger than one memory-manager block: such a
// size is refused with the memory manager's error, never cut to 32 bits.
[[noreturn]] void RaiseMemoryStreamTooLarge() {
  throw EKDRException(30004, "Memory limit exceeded (Limit = %d bytes)", {MaxMemoryStreamSize});
}

}  // namespace

// ---------------------------------------------------------------- TKDRStream

TKDRStream::TKDRStream() : FBlockSize(DefaultStreamBlockSize), FModified(false) {}

TKDRStream::~TKDRStream() = default;

// The methods below do not take this lock themselves. A caller sharing a stream between threads
// must hold it around the whole sequence, for example a seek and the read that follows, and pair
// it with Unlock.
void TKDRStream::Lock() { FCSect.Enter(); }

void TKDRStream::Unlock() { FCSect.Leave(); }

// The handler runs on the copying thread between chunks. An exception it raises ends the transfer
// there, and the stream positions are then not put back.
void TKDRStream::DoProgress(double PercentDone) {
  if (FOnProgress) FOnProgress(this, PercentDone);
}

// Copies the whole content from offset 0, whatever the current position, to the target's current
// position, chunk by chunk. An empty stream skips the loop, and with it the division by size, and
// reports just 0 and 100.
void TKDRStream::SaveToStream(plat::TStream& Stream) {
  // A negative block size is as unusable as 0.
  if (FBlockSize <= 0) throw EKDRException(10418, BlockSizeErrorText);
  // The copy buffer is the memory manager's, so that a memory limit bounds
  // it; taken before either stream moves.
  auto buffer = TKDRMemBlock<uint8_t>::Uninitialized(FBlockSize);
  const int64_t ownPosition = GetPosition();
  const int64_t targetPosition = Stream.GetPosition();
  SetPosition(0);
  int64_t done = 0;
  DoProgress(0);
  // Taken once, so that a copy into this stream itself ends.
  const int64_t size = GetSize();
  while (done < size) {
    // The last chunk is the remainder: with blocks of 100 and a size of 250 the chunks are 100,
    // 100 and 50, reported as 40, 80 and 100 percent. The comparison is made in 64 bits, and the
    // remainder is narrowed only when it is no larger than a block.
    const int32_t chunk = FBlockSize >= size - done ? static_cast<int32_t>(size - done) : FBlockSize;
    const int64_t readPosition = GetPosition();
    const int32_t bytesRead = Read(buffer.Get(), chunk);
    // A chunk never reaches past the size taken at the start, so a short read is a failure here
    // and not the normal end of data.
    if (bytesRead != chunk) throw EKDRException(10146, ReadErrorText, {readPosition, GetSize(), chunk, bytesRead});
    const int64_t writePosition = Stream.GetPosition();
    const int32_t bytesWritten = Stream.Write(buffer.Get(), chunk);
    if (bytesWritten != chunk)
      throw EKDRException(10147, WriteErrorText, {writePosition, Stream.GetSize(), chunk, bytesWritten});
    done += chunk;
    DoProgress(static_cast<double>(done) / static_cast<double>(size) * 100);
  }
  // Reached only on success. The target returns to where the copied data begins, not to its end,
  // so a caller that appends more must seek past the data first.
  SetPosition(ownPosition);
  Stream.SetPosition(targetPosition);
  DoProgress(100);
}

void TKDRStream::LoadFromStream(plat::TStream& Stream) { LoadFromStreamWithPosition(Stream, 0, Stream.GetSize()); }

// Replaces the whole content with StreamSize bytes of the source, starting at FromPosition. The
// range must lie inside the source: one running past its end raises 10148 after the old content is
// already gone.
void TKDRStream::LoadFromStreamWithPosition(plat::TStream& Stream, int64_t FromPosition, int64_t StreamSize) {
  if (FBlockSize <= 0) throw EKDRException(10419, BlockSizeErrorText);
  // Taken before this stream is emptied.
  auto buffer = TKDRMemBlock<uint8_t>::Uninitialized(FBlockSize);
  const int64_t ownPosition = GetPosition();
  const int64_t sourcePosition = Stream.GetPosition();
  Stream.SetPosition(FromPosition);
  // The cast picks the 64-bit overload; a plain 0 would pick the 32-bit one.
  SetSize(int64_t(0));
  SetPosition(0);
  DoProgress(0);
  const int64_t end = FromPosition + StreamSize;
  // The source's own position drives the loop, so it has to advance with each Read. The test
  // before the first read makes a zero or negative StreamSize load nothing.
  for (;;) {
    const int64_t readPosition = Stream.GetPosition();
    if (readPosition >= end) break;
    const int32_t chunk = FBlockSize >= end - readPosition ? static_cast<int32_t>(end - readPosition) : FBlockSize;
    const int32_t bytesRead = Stream.Read(buffer.Get(), chunk);
    if (bytesRead != chunk)
      throw EKDRException(10148, ReadErrorText, {readPosition, Stream.GetSize(), chunk, bytesRead});
    const int64_t writePosition = GetPosition();
    const int32_t bytesWritten = Write(buffer.Get(), chunk);
    if (bytesWritten != chunk) throw EKDRException(10149, WriteErrorText, {writePosition, GetSize(), chunk, bytesWritten});
    DoProgress(static_cast<double>(Stream.GetPosition()) / static_cast<double>(Stream.GetSize()) * 100);
  }
  // The offset from before the load is put back without being compared with the new size.
  SetPosition(ownPosition);
  Stream.SetPosition(sourcePosition);
  DoProgress(100);
}

// The sharing flag leaves the two access bits zero, which the constructor takes as opening for
// reading. Others may read the file meanwhile but not write to it.
void TKDRStream::LoadFromFile(const std::string& FileName) {
  TKDRFileStream file(FileName, fmShareDenyWrite);
  LoadFromStream(file);
}

// Creating the file discards an existing one of that name before the first byte is copied.
void TKDRStream::SaveToFile(const std::string& FileName) {
  TKDRFileStream file(FileName, fmCreate);
  SaveToStream(file);
}

// ---------------------------------------------------------- TKDRMemoryStream

TKDRMemoryStream::TKDRMemoryStream(void* Buffer, int64_t DefaultAllocatedSize) {
  // The stream takes ownership of a given block, since the destructor frees it through
  // KDRMemoryManager; it must therefore come from that manager. Its whole size counts as content,
  // so the first Write overwrites from the current position instead of appending.
  if (Buffer) {
    const auto size = static_cast<int32_t>(KDRMemoryManager->GetMemoryBufferSize(Buffer));
    FBuffer = Buffer;
    FBufferSize = size;
    FAllocatedBufferSize = size;
  } else if (DefaultAllocatedSize != 0) {
    // This only reserves room: the capacity is recorded, while the content size is left alone.
    FBuffer = KDRMemoryManager->GetMem(DefaultAllocatedSize);
    FAllocatedBufferSize = static_cast<int32_t>(DefaultAllocatedSize);
  }
}

TKDRMemoryStream::~TKDRMemoryStream() {
  if (!FBuffer) return;
  try {
    KDRMemoryManager->FreeAndNillMem(FBuffer);
  } catch (const EKDRException&) {
    // An overrun found while the stream goes away cannot be raised from a
    // destructor; the block is freed all the same.
  }
}

// Keeps the content size apart from the capacity. Shrinking to a positive size keeps the block for
// later growth; zero or less releases it.
void TKDRMemoryStream::SetSize(int32_t NewSize) {
  if (NewSize > 0) {
    if (FAllocatedBufferSize != 0) {
      // Growth takes twice the requested size, so that many small writes do not each reallocate.
      // With a capacity of 100, a size of 150 gives a capacity of 300, and sizes up to 300 then
      // need no new block. The doubling is done in 64 bits because it could overflow 32.
      if (NewSize > FAllocatedBufferSize) {
        // The size changes only once the larger block is there, so that a
        // refused growth leaves the stream as it was.
        const int64_t capacity = std::min<int64_t>(2 * static_cast<int64_t>(NewSize), MaxMemoryStreamSize);
        KDRMemoryManager->ReallocMem(FBuffer, capacity, false);
        FAllocatedBufferSize = static_cast<int32_t>(capacity);
      }
      FBufferSize = NewSize;
    } else {
      // The first block is exact, without spare room; doubling starts with the next growth.
      FBuffer = KDRMemoryManager->GetMem(NewSize);
      FBufferSize = NewSize;
      FAllocatedBufferSize = NewSize;
    }
  } else {
    // The sizes are cleared before the block is freed, because the free can raise and must not
    // leave them describing a released block.
    FBufferSize = 0;
    FAllocatedBufferSize = 0;
    if (FBuffer) KDRMemoryManager->FreeAndNillMem(FBuffer);
  }
  // After a shrink the position may lie past the end, so it is pulled back to it.
  FPosition = std::min(FPosition, FBufferSize);
}

void TKDRMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize > MaxMemoryStreamSize) RaiseMemoryStreamTooLarge();
  // A negative size becomes 0 and so releases the block.
  SetSize(static_cast<int32_t>(std::max<int64_t>(NewSize, 0)));
}

// Gives what is left when less than Count remains: at position 7 of 10, a request for 5 returns 3.
// A position at or past the end gives 0, and that test also keeps the subtraction below positive.
int32_t TKDRMemoryStream::Read(void* Buffer, int32_t Count) {
  if (FPosition >= FBufferSize || Count < 1) return 0;
  const int32_t n = std::min(Count, FBufferSize - FPosition);
  std::memcpy(Buffer, static_cast<const uint8_t*>(FBuffer) + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int32_t TKDRMemoryStream::Write(const void* Buffer, int32_t Count) {
  if (Count < 1) return 0;
  const int64_t end = static_cast<int64_t>(FPosition) + Count;
  if (end > MaxMemoryStreamSize) RaiseMemoryStreamTooLarge();
  // Must come before the copy, since growing can replace FBuffer. Writing inside the existing
  // content leaves the size unchanged.
  if (end > FBufferSize) SetSize(static_cast<int32_t>(end));
  std::memcpy(static_cast<uint8_t*>(FBuffer) + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition += Count;
  return Count;
}

// Origin 0 counts from the beginning, 1 from the current position and 2 from the end; any other
// value leaves the position alone. In a stream of 100 bytes, offset -30 from the end gives 70,
// while -130 is refused. A target past the end is accepted and does not change the size.
int64_t TKDRMemoryStream::SeekTo(int64_t Offset, int Origin) {
  int64_t base;
  switch (Origin) {
    case 0: base = 0; break;
    case 1: base = FPosition; break;
    case 2: base = FBufferSize; break;
    default: return FPosition;
  }
  // A position before the beginning or beyond what 32 bits hold is refused:
  // the position stays where it was (the exact seek routine reports it).
  int64_t target;
  if (__builtin_add_overflow(base, Offset, &target) || target < 0 || target > MaxMemoryStreamSize) return FPosition;
  FPosition = static_cast<int32_t>(target);
  return FPosition;
}

int32_t TKDRMemoryStream::Seek(int32_t Offset, uint16_t Origin) { return static_cast<int32_t>(SeekTo(Offset, Origin)); }

int64_t TKDRMemoryStream::Seek(int64_t Offset, plat::TSeekOrigin Origin) {
  // The cast relies on TSeekOrigin being numbered like the origins SeekTo switches on.
  return SeekTo(Offset, static_cast<int>(Origin));
}

// ------------------------------------------------------------ TKDRFileStream

TKDRFileStream::TKDRFileStream(const std::string& FileName, uint16_t Mode, bool IsTemporary)
    : FFileName(FileName), FMode(Mode), FIsTemporary(IsTemporary) {
  FBlockSize = DefaultStreamBlockSize;
  // fmCreate is compared as a whole value, before the masks below split Mode into access and
  // sharing bits. IsTemporary affects only this branch.
  if (Mode == fmCreate) {
    const plat::FileFlags flags = IsTemporary ? plat::FileFlags::DeleteOnClose : plat::FileFlags::None;
    if (!FFile.Open(FileName, plat::FileAccess::ReadWrite, plat::FileShare::None, plat::FileCreation::CreateAlways,
                    flags))
      throw EKDRException(10104, "Cannot create file. FileName = %s", {FileName});
    return;
  }
  bool valid = true;
  plat::FileAccess access = plat::FileAccess::Read;
  // The two low bits choose the access; the value 3 stands for none and makes the mode invalid.
  switch (Mode & 3) {
    case fmOpenRead: access = plat::FileAccess::Read; break;
    case fmOpenWrite: access = plat::FileAccess::Write; break;
    case fmOpenReadWrite: access = plat::FileAccess::ReadWrite; break;
    default: valid = false; break;
  }
  plat::FileShare share = plat::FileShare::None;
  // The flags name what is denied to others, while FileShare names what is allowed, so denying
  // writes maps to sharing reads.
  switch (Mode & 0x70) {
    case 0:  // compatibility mode: no sharing
    case fmShareExclusive: share = plat::FileShare::None; break;
    case fmShareDenyWrite: share = plat::FileShare::Read; break;
    case fmShareDenyRead: share = plat::FileShare::Write; break;
    case fmShareDenyNone: share = plat::FileShare::ReadWrite; break;
    default: valid = false; break;
  }
  // An invalid mode fails before the file is touched, with the same error as a failed open. A
  // missing file is not created.
  if (!valid || !FFile.Open(FileName, access, share, plat::FileCreation::OpenExisting))
    throw EKDRException(10105, "Cannot open file. FileName = %s, Mode = %d", {FileName, static_cast<int>(Mode)});
}

TKDRFileStream::~TKDRFileStream() = default;  // closing the handle deletes a temporary file

// Without the cast the call would choose this same overload and recurse without end.
void TKDRFileStream::SetSize(int32_t NewSize) { SetSize(static_cast<int64_t>(NewSize)); }

// The end of file is set at the file pointer, so the pointer moves to the new size first and then
// returns, cut to that size. From position 80, a new size of 50 leaves it at 50, and 200 leaves it
// at 80.
void TKDRFileStream::SetSize(int64_t NewSize) {
  const int64_t position = GetPosition();
  if (FFile.Seek(NewSize, plat::SeekOrigin::Begin) != NewSize || !FFile.SetEndOfFile()) RaiseLastOSError();
  FFile.Seek(std::min(NewSize, position), plat::SeekOrigin::Begin);
}

int32_t TKDRFileStream::Read(void* Buffer, int32_t Count) {
  if (Count < 1) return 0;
  const int64_t n = FFile.Read(Buffer, static_cast<size_t>(Count));
  // A failed read looks like the end of the file. Callers that need an exact count compare it with
  // what they asked for, as the transfer loops and KDRReadStreamBuffer do.
  return n < 0 ? 0 : static_cast<int32_t>(n);
}

int32_t TKDRFileStream::Write(const void* Buffer, int32_t Count) {
  if (Count < 1) return 0;
  const int64_t n = FFile.Write(Buffer, static_cast<size_t>(Count));
  return n < 0 ? 0 : static_cast<int32_t>(n);
}

int32_t TKDRFileStream::Seek(int32_t Offset, uint16_t Origin) {
  // Origin is a raw number here, so it is checked before the cast; a bad one just reports the
  // current position, as in the memory stream.
  if (Origin > plat::soFromEnd) return static_cast<int32_t>(GetPosition());
  return static_cast<int32_t>(FFile.Seek(Offset, static_cast<plat::SeekOrigin>(Origin)));
}

int64_t TKDRFileStream::Seek(int64_t Offset, plat::TSeekOrigin Origin) {
  return FFile.Seek(Offset, static_cast<plat::SeekOrigin>(Origin));
}

// ------------------------------------------------------- TKDRTemporaryStream

TKDRTemporaryStream::TKDRTemporaryStream(bool DisableTempFiles)
    : FMemoryLimit(TemporaryStreamMemoryLimit),
      FMemoryStream(std::make_unique<TKDRMemoryStream>(nullptr, 0)),
      FInMemory(true),
      FDisableTempFiles(DisableTempFiles) {
  FBlockSize = DefaultStreamBlockSize;
}

TKDRTemporaryStream::~TKDRTemporaryStream() = default;

// Exactly one store is live, and FInMemory tells which. Going through here for each call lets
// Write switch stores without the other methods noticing.
TKDRStream& TKDRTemporaryStream::Store() {
  if (FInMemory) return *FMemoryStream;
  return *FFileStream;
}

void TKDRTemporaryStream::SetSize(int32_t NewSize) { Store().SetSize(NewSize); }

// Resizing does not weigh the memory limit; only Write can trigger the move to disk.
void TKDRTemporaryStream::SetSize(int64_t NewSize) { Store().SetSize(NewSize); }

int32_t TKDRTemporaryStream::Read(void* Buffer, int32_t Count) { return Store().Read(Buffer, Count); }

int32_t TKDRTemporaryStream::Seek(int32_t Offset, uint16_t Origin) { return Store().Seek(Offset, Origin); }

int64_t TKDRTemporaryStream::Seek(int64_t Offset, plat::TSeekOrigin Origin) { return Store().Seek(Offset, Origin); }

int32_t TKDRTemporaryStream::Write(const void* Buffer, int32_t Count) {
  // The test adds Count to the size, not to the position, so it may move early: with a limit of
  // 100 and 80 bytes held, writing 30 at offset 0 goes to disk although the size would stay 80.
  // Reaching the limit exactly stays in memory.
  if (FInMemory && !FDisableTempFiles &&
      static_cast<int64_t>(FMemoryLimit) < FMemoryStream->GetSize() + static_cast<int64_t>(Count))
    MoveToDisk();
  return Store().Write(Buffer, Count);
}

void TKDRTemporaryStream::MoveToDisk() {
  // The stream changes state only once the file holds the whole content; a
  // failure on the way leaves it in memory (and the unfinished file is gone
  // with its handle).
  std::string name = KDRGetTempFileName();
  auto file = std::make_unique<TKDRFileStream>(name, fmCreate, true);
  file->LoadFromStream(*FMemoryStream);
  // LoadFromStream has put the memory stream's position back, so this still reads the caller's
  // place, and the pending Write continues there in the file.
  file->SetPosition(FMemoryStream->GetPosition());
  FFileStream = std::move(file);
  FFileName = std::move(name);
  FMemoryStream.reset();
  FInMemory = false;
}

// ----------------------------------------------------------- unit routines

std::string KDRGetTempFileName() { return plat::GetTempFileName(plat::GetTempPath(), "KDR"); }

// All or nothing: a short write raises with the caller's own code, which tells the failing place
// apart. The position is read first because a partial write would move it.
void KDRWriteStreamBuffer(const void* Buffer, int32_t Count, plat::TStream& Stream, int32_t NativeErrorCode) {
  const int64_t position = Stream.GetPosition();
  const int32_t written = Stream.Write(Buffer, Count);
  if (written != Count) throw EKDRException(NativeErrorCode, WriteErrorText, {position, Stream.GetSize(), Count, written});
}

void KDRReadStreamBuffer(void* Buffer, int32_t Count, plat::TStream& Stream, int32_t NativeErrorCode) {
  const int64_t position = Stream.GetPosition();
  const int32_t bytesRead = Stream.Read(Buffer, Count);
  if (bytesRead != Count) throw EKDRException(NativeErrorCode, ReadErrorText, {position, Stream.GetSize(), Count, bytesRead});
}

void KDRSeekStream(plat::TStream& Stream, int64_t NewPosition, int32_t NativeErrorCode) {
  const int64_t position = Stream.GetPosition();
  Stream.SetPosition(NewPosition);
  // The position is read back because a stream may refuse a move silently, as the memory stream
  // does for a negative target.
  if (Stream.GetPosition() != NewPosition)
    throw EKDRException(NativeErrorCode, "Cannot set stream position to %d. Position = %d, Size = %d",
                        {NewPosition, position, Stream.GetSize()});
}

}  // namespace kdr
