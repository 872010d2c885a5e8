// TKDRDatabaseFile: database file access with retry after a lost handle, byte
// locks with the handling of critical errors, and the header signature search.
#include "engine/storage/KDRDiskFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "platform/Sync.h"

namespace kdr {

namespace {

// Signature search: the window and the first read at offset 0.
constexpr int32_t SignatureWindowSize = 10000;
constexpr int32_t SignatureFirstReadSize = KDRDatabaseSignatureLength + KDRDatabaseHeaderSize;
// A candidate is checked by its signature and the int16 HeaderSize behind it.
constexpr int32_t SignatureCheckSize = KDRDatabaseSignatureLength + 2;

// Reads are mapped a little beyond the known size, in whole steps, so that a
// growing file is not mapped again for every few pages it grows by.
constexpr int64_t MapStep = int64_t{1} << 20;

// Reopening a lost handle: attempts and the pause between them.
constexpr int ReopenAttempts = 3;
constexpr uint32_t ReopenDelayMS = 1000;

bool IsHeaderAt(const uint8_t* candidate) {
  if (std::memcmp(candidate, KDRDatabaseSignature, KDRDatabaseSignatureLength) != 0) return false;
  const uint8_t* size = candidate + KDRDatabaseSignatureLength;  // int16, little-endian
  return static_cast<int16_t>(size[0] | (size[1] << 8)) == KDRDatabaseHeaderSize;
}

}  // namespace

bool KDRIsCriticalFileError(int ErrorCode) {
  switch (ErrorCode) {
    case EACCES:        // access denied
    case EPERM:
    case EBADF:         // invalid handle
    case EIO:           // read or write fault, general failure
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ESTALE:        // the file vanished from a network share
    case ENETDOWN:      // network errors
    case ENETUNREACH:
    case ENETRESET:
    case ECONNABORTED:
    case ECONNRESET:
    case ENOTCONN:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case EREMOTEIO:
      return true;
    default:
      return false;
  }
}

TKDRDatabaseFile::TKDRDatabaseFile() = default;

TKDRDatabaseFile::~TKDRDatabaseFile() {
  if (FIsOpened) FHandle.Close();
}

void TKDRDatabaseFile::CheckOpened(const char* Operation) const {
  if (!FIsOpened) throw EKDRException(30376, "Cannot perform this operation (%s) on a closed file", {Operation});
}

void TKDRDatabaseFile::CheckClosed(const char* Operation) const {
  if (FIsOpened) throw EKDRException(30377, "Cannot perform this operation (%s) on a opened file", {Operation});
}

bool TKDRDatabaseFile::OpenHandle() {
  plat::FileAccess access;
  switch (FAccessMode) {
    case amReadOnly: access = plat::FileAccess::Read; break;
    case amReadWrite: access = plat::FileAccess::ReadWrite; break;
    default: throw EKDRException(30366, "Unknown Access mode: '%d'", {static_cast<int>(FAccessMode)});
  }
  plat::FileShare share;
  switch (FShareMode) {
    case smExclusive: share = plat::FileShare::None; break;
    case smShareDenyNone: share = plat::FileShare::ReadWrite; break;
    case smShareDenyWrite: share = plat::FileShare::Read; break;
    default: throw EKDRException(30367, "Unknown Share mode: '%d'", {static_cast<int>(FShareMode)});
  }
  return FHandle.Open(FFileName, access, share, plat::FileCreation::OpenExisting, FAttrFlags);
}

template <class CallT>
bool TKDRDatabaseFile::WithRetry(CallT Call) {
  if (Call()) return true;
  int error = plat::GetLastOSError();
  if (ReopenDatabaseFile() && Call()) return true;
  if (FHandle.IsOpen()) plat::SetLastOSError(error);
  return false;
}

int64_t TKDRDatabaseFile::CurrentPosition() {
  return FTransferEnd >= 0 ? FTransferEnd : FHandle.Seek(0, plat::SeekOrigin::Current);
}

int64_t TKDRDatabaseFile::CurrentSize() { return FHandle.GetSize(); }

void TKDRDatabaseFile::CreateAndOpenFile(const std::string& FileName) {
  CheckClosed("CreateFile");
  if (FileName.empty()) throw EKDRException(30374, "Cannot create file with blank FileName");
  if (plat::FileExists(FileName)) {
    // Whether the deletion worked shows in the creation, which fails on a file in use.
    plat::ClearFileReadOnly(FileName);
    plat::DeleteFile(FileName);
  }
  if (!FHandle.Open(FileName, plat::FileAccess::ReadWrite, plat::FileShare::None, plat::FileCreation::CreateAlways,
                    FAttrFlags)) {
    int error = plat::GetLastOSError();
    throw EKDRException(30361, "Cannot create file: '%s' Error code: %d. ErrorMessage: %s",
                        {FileName, error, plat::SysErrorMessage(error)});
  }
  FFileName = FileName;
  FAccessMode = amReadWrite;
  FShareMode = smExclusive;
  FIsOpened = true;
  FTransferEnd = -1;
  FWasCriticalError = false;
  FUnsynced = true;
  ++FChangeCount;
  StartMappedReads(0);
}

void TKDRDatabaseFile::OpenFile(const std::string& FileName, TKDRAccessMode AccessMode, TKDRShareMode ShareMode) {
  CheckClosed("OpenFile");
  FFileName = FileName;
  FAccessMode = AccessMode;
  FShareMode = ShareMode;
  if (!OpenHandle()) {
    int error = plat::GetLastOSError();
    throw EKDRException(30364, "Cannot open file:'%s' Error code: %d. ErrorMessage: %s",
                        {FileName, error, plat::SysErrorMessage(error)});
  }
  FIsOpened = true;
  FTransferEnd = -1;
  FWasCriticalError = false;
  FUnsynced = true;
  ++FChangeCount;
  if (FShareMode == smExclusive) StartMappedReads(FHandle.GetSize());
}

void TKDRDatabaseFile::CloseFile() {
  CheckOpened("CloseFile");
  StopMappedReads();
  FIsOpened = false;
  FTransferEnd = -1;
  FWasCriticalError = false;
  if (!FHandle.Close()) {
    int error = plat::GetLastOSError();
    throw EKDRException(30365, "Cannot close file:'%s' Error code: %d. ErrorMessage: %s",
                        {FFileName, error, plat::SysErrorMessage(error)});
  }
}

void TKDRDatabaseFile::DeleteFile(const std::string& FileName) {
  CheckClosed("DeleteFile");
  if (!plat::DeleteFile(FileName)) {
    int error = plat::GetLastOSError();
    throw EKDRException(30362, "Cannot delete file: '%s' Error code: %d. ErrorMessage: %s",
                        {FileName, error, plat::SysErrorMessage(error)});
  }
}

void TKDRDatabaseFile::RenameFile(const std::string& OldFileName, const std::string& NewFileName) {
  if (!plat::RenameFile(OldFileName, NewFileName)) {
    int error = plat::GetLastOSError();
    throw EKDRException(30378, "Cannot rename file '%s' to '%s' ErrorCode:%d. ErrorMessage: %s",
                        {OldFileName, NewFileName, error, plat::SysErrorMessage(error)});
  }
}

bool TKDRDatabaseFile::ReopenDatabaseFile() {
  if (FHandle.IsOpen() && FHandle.GetSize() >= 0) return true;
  for (int attempt = 0; attempt < ReopenAttempts; ++attempt) {
    if (FHandle.IsOpen()) FHandle.Close();
    if (OpenHandle()) {
      // A new handle: whatever broke the old one is gone, and so are its locks.
      FWasCriticalError = false;
      // What the old one wrote is made durable by the next flush, whatever
      // became of it.
      FUnsynced = true;
      ++FChangeCount;
      // The path may name another file now: the mapping of the old one goes.
      if (FKnownSize >= 0) StartMappedReads(FHandle.GetSize());
      return true;
    }
    if (attempt + 1 < ReopenAttempts) plat::Sleep(ReopenDelayMS);
  }
  return FHandle.IsOpen();
}

void TKDRDatabaseFile::StartMappedReads(int64_t KnownSize) {
  FMapping.Unmap();
  FKnownSize = KnownSize;
  ++FChangeCount;
}

void TKDRDatabaseFile::SetMappedReads(bool Value) {
  CheckOpened("SetMappedReads");
  if (Value != GetMappedReads()) StartMappedReads(Value ? FHandle.GetSize() : -1);
}

void TKDRDatabaseFile::StopMappedReads() {
  FMapping.Unmap();
  FKnownSize = -1;
  ++FChangeCount;
}

bool TKDRDatabaseFile::MapFor(int32_t Count, int64_t Position) {
  if (Count == 0 || Count > FKnownSize || Position > FKnownSize - Count) return false;
  const int64_t end = Position + Count;
  if (end > FMapping.GetLength()) {
    const int64_t length = (FKnownSize + FKnownSize / 8) / MapStep * MapStep + MapStep;
    if (!FMapping.Map(FHandle.GetHandle(), length)) {
      // No address space for it: this file is read through the handle.
      StopMappedReads();
      return false;
    }
  }
  return true;
}

bool TKDRDatabaseFile::ReadMapped(void* Buffer, int32_t Count, int64_t Position) {
  if (!MapFor(Count, Position)) return false;
  if (FMapping.Read(Buffer, static_cast<size_t>(Count), Position)) return true;
  // The file was shortened behind this object's back: from now on the
  // handle's reads say where it ends.
  StopMappedReads();
  return false;
}

bool TKDRDatabaseFile::ReadMappedOnly(void* Buffer, int32_t Count, int64_t Position) {
  if (FKnownSize < 0 || Count < 0 || Position < 0 || !ReadMapped(Buffer, Count, Position)) return false;
  FTransferEnd = Position + Count;
  return true;
}

bool TKDRDatabaseFile::UseMappedOnly(int32_t Count, int64_t Position, void (*Use)(const uint8_t*, void*),
                                     void* Context) {
  if (FKnownSize < 0 || Count < 0 || Position < 0 || !MapFor(Count, Position)) return false;
  if (!FMapping.Use(Position, static_cast<size_t>(Count), Use, Context)) {
    // Shortened behind this object's back, as for a copy.
    StopMappedReads();
    return false;
  }
  FTransferEnd = Position + Count;
  return true;
}

void TKDRDatabaseFile::PrefetchMapped(int32_t Count, int64_t Position) const {
  if (FKnownSize >= 0 && Count > 0 && Position >= 0 && Count <= FKnownSize && Position <= FKnownSize - Count)
    FMapping.Prefetch(Position, static_cast<size_t>(Count));
}

bool TKDRDatabaseFile::ReadBuffer(void* Buffer, int32_t Count, int64_t Position, int32_t* Done) {
  CheckOpened("ReadBuffer");
  if (Done) *Done = 0;
  if (Count < 0 || Position < 0) {
    plat::SetLastOSError(EINVAL);
    return false;
  }
  if (FKnownSize >= 0 && ReadMapped(Buffer, Count, Position)) {
    FTransferEnd = Position + Count;
    if (Done) *Done = Count;
    return true;
  }
  // One positioned read instead of a seek and a read; the position the seek
  // would have left is kept until someone asks for it.
  const int64_t done = FHandle.ReadAt(Buffer, static_cast<size_t>(Count), Position);
  FTransferEnd = done < 0 ? Position : Position + done;
  if (Done && done > 0) *Done = static_cast<int32_t>(done);
  return done >= 0;
}

void TKDRDatabaseFile::ReadBuffer(void* Buffer, int32_t Count, int64_t Position, int32_t ErrorCode) {
  CheckOpened("ReadBuffer");
  auto attempt = [&] {
    if (ReadBuffer(Buffer, Count, Position)) return true;
    IsRegionLocked(Position, Count);
    return ReadBuffer(Buffer, Count, Position);
  };
  bool done = attempt();
  int error = plat::GetLastOSError();
  if (!done && ReopenDatabaseFile()) {
    done = attempt();
    error = plat::GetLastOSError();
  }
  if (done) return;
  int64_t filePosition = CurrentPosition();
  int64_t fileSize = CurrentSize();
  throw EKDRException(ErrorCode,
                      "Cannot Read from file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, "
                      "ErrorCode:%d. ErrorMessage: %s",
                      {FFileName, Position, Count, filePosition, fileSize, error, plat::SysErrorMessage(error)});
}

void TKDRDatabaseFile::WriteBuffer(const void* Buffer, int32_t Count, int64_t Position, int32_t ErrorCode) {
  CheckOpened("WriteBuffer");
  const int32_t seekCode = ErrorCode != 0 ? ErrorCode : 30372;
  // Only a position in front of the file cannot be had; the seek tells why.
  if (Position < 0 && !WithRetry([&] { return FHandle.Seek(Position, plat::SeekOrigin::Begin) == Position; })) {
    throw EKDRException(seekCode, "Cannot Set File Position to %d. FileName='%s'. FilePosition = %d, FileSize = %d",
                        {Position, FFileName, CurrentPosition(), CurrentSize()});
  }
  int64_t written = 0;
  FUnsynced = true;
  ++FChangeCount;
  bool done = Count >= 0 && WithRetry([&] {
    // Positioned, so a reopened handle writes at the same place.
    written = FHandle.WriteAt(Buffer, static_cast<size_t>(Count), Position);
    return written == Count;
  });
  FTransferEnd = Position + std::max<int64_t>(written, 0);
  if (FKnownSize >= 0 && written > 0) FKnownSize = std::max(FKnownSize, FTransferEnd);
  if (!done) ThrowWriteError(ErrorCode, Position, Count, Count < 0 ? EINVAL : plat::GetLastOSError());
}

void TKDRDatabaseFile::WriteBuffers(const plat::WriteSpan* Spans, int32_t Count, int64_t Position,
                                    int32_t ErrorCode) {
  CheckOpened("WriteBuffer");
  int64_t total = 0;
  for (int32_t i = 0; i < Count; ++i) total += static_cast<int64_t>(Spans[i].Size);
  int64_t written = 0;
  FUnsynced = true;
  ++FChangeCount;
  bool done = Count >= 0 && Position >= 0 && WithRetry([&] {
    written = FHandle.WriteSpansAt(Spans, static_cast<size_t>(Count), Position);
    return written == total;
  });
  FTransferEnd = Position + std::max<int64_t>(written, 0);
  if (FKnownSize >= 0 && written > 0) FKnownSize = std::max(FKnownSize, FTransferEnd);
  if (!done) ThrowWriteError(ErrorCode, Position, total, Count < 0 || Position < 0 ? EINVAL : plat::GetLastOSError());
}

void TKDRDatabaseFile::ThrowWriteError(int32_t ErrorCode, int64_t Position, int64_t Count, int Error) {
  int64_t filePosition = CurrentPosition();
  int64_t fileSize = CurrentSize();
  throw EKDRException(ErrorCode,
                      "Cannot Write to file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, "
                      "ErrorCode:%d. ErrorMessage: %s",
                      {FFileName, Position, Count, filePosition, fileSize, Error, plat::SysErrorMessage(Error)});
}

template <class CallT>
bool TKDRDatabaseFile::FlushCall(CallT Call) {
  if (Call()) return true;
  // Only a lost handle is worth another try: the written data waits in the
  // system's cache of the file, and a new handle's sync covers it. Any other
  // failure (an I/O error above all) has already cost the system the data it
  // could not write, and a second sync, on this handle or a new one, would
  // report success for data that never reached the disk.
  if (plat::GetLastOSError() != plat::ErrorInvalidHandle) return false;
  if (ReopenDatabaseFile() && Call()) return true;
  if (FHandle.IsOpen()) plat::SetLastOSError(plat::ErrorInvalidHandle);
  return false;
}

void TKDRDatabaseFile::FlushFileBuffers() {
  CheckOpened("FlushFileBuffers");
  if (AllSynced()) return;
  if (!FlushCall([&] { return FHandle.Flush(); })) ThrowFlushError();
  FUnsynced = false;
}

void TKDRDatabaseFile::FlushFileData() {
  CheckOpened("FlushFileBuffers");
  if (AllSynced()) return;
  if (!FlushCall([&] { return FHandle.FlushData(); })) ThrowFlushError();
  FUnsynced = false;
}

void TKDRDatabaseFile::ThrowFlushError() {
  int error = plat::GetLastOSError();
  throw EKDRException(30379, "Cannot flush file buffers for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
                      {FFileName, error, plat::SysErrorMessage(error)});
}

template <class CallT>
bool TKDRDatabaseFile::LockCall(CallT Call) {
  for (int round = 0; round < 2; ++round) {
    if (Call()) return true;
    const int error = plat::GetLastOSError();
    // An ordinary conflict is never taken for a broken file, also after a
    // critical error: reporting it as success would hand out a lock that
    // another handle holds.
    if (error != plat::ErrorLockViolation && (FWasCriticalError || KDRIsCriticalFileError(error))) {
      FWasCriticalError = true;
      return true;
    }
    if (round == 0) {
      if (!ReopenDatabaseFile()) return false;
      FWasCriticalError = false;
    }
  }
  return false;
}

bool TKDRDatabaseFile::LockByte(int64_t Offset, int32_t Count) {
  CheckOpened("LockByte");
  return LockCall([&] { return FHandle.LockRange(Offset, Count); });
}

bool TKDRDatabaseFile::UnlockByte(int64_t Offset, int32_t Count) {
  CheckOpened("UnlockByte");
  return LockCall([&] { return FHandle.UnlockRange(Offset, Count); });
}

bool TKDRDatabaseFile::IsByteLocked(int64_t Offset) {
  CheckOpened("IsByteLocked");
  return IsRegionLocked(Offset, 1);
}

bool TKDRDatabaseFile::IsRegionLocked(int64_t Offset, int32_t Count) {
  CheckOpened("IsRegionLocked");
  if (!LockByte(Offset, Count)) return true;
  UnlockByte(Offset, Count);
  return false;
}

bool TKDRDatabaseFile::FindSignature(int64_t& Offset) {
  CheckOpened("FindSignature");
  const int64_t savedPosition = GetPosition();
  uint8_t* window = static_cast<uint8_t*>(KDRMemoryManager->GetMem(SignatureWindowSize));
  bool found = false;
  int64_t foundOffset = 0;
  try {
    const int64_t fileSize = GetSize();
    uint8_t first[SignatureFirstReadSize];
    if (fileSize >= SignatureCheckSize && ReadBuffer(first, SignatureFirstReadSize, 0) && IsHeaderAt(first)) {
      found = true;
      foundOffset = 0;
    }
    const int64_t step = SignatureWindowSize - KDRDatabaseSignatureLength;
    for (int64_t start = 0; !found && start < fileSize; start += step) {
      const int32_t covered = static_cast<int32_t>(std::min<int64_t>(SignatureWindowSize, fileSize - start));
      if (covered < KDRDatabaseSignatureLength) break;
      if (!ReadBuffer(window, covered, start)) break;
      for (int32_t i = 0; i + KDRDatabaseSignatureLength <= covered; ++i) {
        if (window[i] != static_cast<uint8_t>(KDRDatabaseSignature[0])) continue;
        bool accepted;
        if (i + SignatureCheckSize <= covered) {
          accepted = IsHeaderAt(window + i);
        } else {
          // The header size lies behind the window: read it from the file,
          // when the file holds it at all.
          uint8_t candidate[SignatureCheckSize];
          accepted = start + i + SignatureCheckSize <= fileSize &&
                     ReadBuffer(candidate, SignatureCheckSize, start + i) && IsHeaderAt(candidate);
        }
        if (accepted) {
          found = true;
          foundOffset = start + i;
          break;
        }
      }
    }
  } catch (...) {
    KDRMemoryManager->FreeMem(window);
    SetPosition(savedPosition);
    throw;
  }
  KDRMemoryManager->FreeMem(window);
  SetPosition(savedPosition);
  if (found) Offset = foundOffset;
  return found;
}

void TKDRDatabaseFile::SetPosition(int64_t Position) {
  CheckOpened("SetPosition");
  FTransferEnd = -1;
  if (!WithRetry([&] { return FHandle.Seek(Position, plat::SeekOrigin::Begin) == Position; })) {
    throw EKDRException(30372, "Cannot Set File Position to %d. FileName='%s'. FilePosition = %d, FileSize = %d",
                        {Position, FFileName, CurrentPosition(), CurrentSize()});
  }
}

int64_t TKDRDatabaseFile::GetPosition() {
  CheckOpened("GetPosition");
  if (FTransferEnd >= 0) return FTransferEnd;
  int64_t position = -1;
  if (!WithRetry([&] { return (position = FHandle.Seek(0, plat::SeekOrigin::Current)) >= 0; })) {
    int error = plat::GetLastOSError();
    throw EKDRException(30373, "Cannot Get File Position. FileName='%s' ErrorCode:%d. ErrorMessage: %s",
                        {FFileName, error, plat::SysErrorMessage(error)});
  }
  return position;
}

void TKDRDatabaseFile::SetSize(int64_t NewSize) {
  CheckOpened("SetSize");
  FTransferEnd = -1;
  FUnsynced = true;
  ++FChangeCount;
  const bool done =
      WithRetry([&] { return FHandle.Seek(NewSize, plat::SeekOrigin::Begin) == NewSize && FHandle.SetEndOfFile(); });
  if (FKnownSize >= 0) {
    // A cut file is mapped again from its new end; a failed size change may
    // have left either size, which only the file can tell.
    if (!done || NewSize < FKnownSize) StartMappedReads(done ? NewSize : FHandle.GetSize());
    else FKnownSize = NewSize;
  }
  if (!done) {
    int error = plat::GetLastOSError();
    throw EKDRException(30370, "Cannot Truncate File '%s' to %d bytes. ErrorCode:%d. ErrorMessage: %s",
                        {FFileName, NewSize, error, plat::SysErrorMessage(error)});
  }
}

void TKDRDatabaseFile::GrowWithZeros(int64_t NewSize, int32_t ErrorCode) {
  CheckOpened("SetSize");
  static const uint8_t zeros[64 * 1024] = {};
  constexpr int32_t MaxSpans = 32;
  int64_t at = GetSize();
  while (at < NewSize) {
    plat::WriteSpan spans[MaxSpans];
    int32_t n = 0;
    int64_t length = 0;
    for (; n < MaxSpans && at + length < NewSize; ++n) {
      const auto size = static_cast<size_t>(std::min<int64_t>(sizeof zeros, NewSize - at - length));
      spans[n] = {zeros, size};
      length += static_cast<int64_t>(size);
    }
    WriteBuffers(spans, n, at, ErrorCode);
    at += length;
  }
}

int64_t TKDRDatabaseFile::GetSize() {
  CheckOpened("GetSize");
  int64_t size = -1;
  if (!WithRetry([&] { return (size = FHandle.GetSize()) >= 0; })) {
    int error = plat::GetLastOSError();
    throw EKDRException(30371, "Cannot Get File Size for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
                        {FFileName, error, plat::SysErrorMessage(error)});
  }
  return size;
}

void TKDRDatabaseFile::OpenFileForDesignTime() {
  if (DesignOpenCount == 0) OpenFile(FFileName, FAccessMode, FShareMode);
  ++DesignOpenCount;
}

void TKDRDatabaseFile::CloseFileForDesignTime() {
  if (DesignOpenCount <= 0) return;
  if (--DesignOpenCount == 0) CloseFile();
}

}  // namespace kdr
