// TKDRActiveSessionsFile: session slots as locked bytes of a direct internal
// file, searched, taken, freed and counted inside the sessions-file lock.
#include <exception>
#include <type_traits>

#include "engine/foundation/KDRExcept.h"
#include "engine/storage/KDRDiskSystemFiles.h"

namespace kdr {

namespace {

constexpr int32_t MultiUserConnectCode = 20093;
constexpr int32_t MultiUserDisconnectCode = 20096;
constexpr int32_t SingleUserConnectCode = 20240;
constexpr int32_t SingleUserDisconnectCode = 20241;
constexpr int32_t ConnectionsCountCode = 30484;

[[noreturn]] void CannotUnlock(int32_t ErrorCode) { throw EKDRException(ErrorCode, "Cannot unlock sessions file"); }

}  // namespace

TKDRActiveSessionsFile::TKDRActiveSessionsFile(TKDRDiskPageManager* PageManager) : LPageManager(PageManager) {}

int32_t TKDRActiveSessionsFile::CreateFile(int32_t aMaxSessionCount) {
  TKDRInternalDBDirectAccessFile file(LPageManager, ptActiveSessionList);
  file.CreateFile(aMaxSessionCount);
  return file.GetStartPageNo();
}

void TKDRActiveSessionsFile::OpenFile(int32_t aStartPageNo) {
  auto file = std::make_unique<TKDRInternalDBDirectAccessFile>(LPageManager, ptActiveSessionList);
  file->OpenFile(aStartPageNo);
  const int32_t stored = file->GetSize();
  FMaxSessionCount = stored < file->GetFileSize() ? stored : file->GetFileSize();
  FHandle = std::move(file);
}

void TKDRActiveSessionsFile::CloseFile() {
  FHandle.reset();
  FMaxSessionCount = 0;
}

int32_t TKDRActiveSessionsFile::GetStartPageNo() const { return FHandle ? FHandle->GetStartPageNo() : -1; }

TKDRInternalDBDirectAccessFile& TKDRActiveSessionsFile::Handle(int32_t ErrorCode) {
  if (!FHandle) throw EKDRException(20156, "Cannot perform this operation (%s) on closed internal file", {"LockFile"});
  return *FHandle;
}

template <class OperationT>
auto TKDRActiveSessionsFile::WithFileLock(int32_t ErrorCode, OperationT Operation) -> decltype(Operation()) {
  TKDRInternalDBDirectAccessFile& file = Handle(ErrorCode);
  // Without the lock nothing is searched or changed; the caller sees the
  // failure of the release that would have followed.
  if (!KDRRetryOperation([&file] { return file.LockFile(); }, LockTryCount, LockDelayMS)) CannotUnlock(ErrorCode);
  try {
    if constexpr (std::is_void_v<decltype(Operation())>) {
      Operation();
      if (!file.UnlockFile()) CannotUnlock(ErrorCode);
    } else {
      auto result = Operation();
      if (!file.UnlockFile()) CannotUnlock(ErrorCode);
      return result;
    }
  } catch (...) {
    // The release runs on the failure path too; the first error is the one reported.
    try {
      file.UnlockFile();
    } catch (...) {
    }
    throw;
  }
}

int32_t TKDRActiveSessionsFile::MultiUserConnect() {
  if (!LPageManager->GetMultiUser()) return 0;
  return WithFileLock(MultiUserConnectCode, [this] {
    for (int32_t slot = 0; slot < FMaxSessionCount; ++slot)
      if (FHandle->LockByte(slot)) return slot;
    throw EKDRException(20094,
                        "Cannot connect session. Maximum connections quantity exceeded or database is open in "
                        "single-user mode");
  });
}

void TKDRActiveSessionsFile::MultiUserDisconnect(int32_t SessionID) {
  if (!LPageManager->GetMultiUser()) return;
  WithFileLock(MultiUserDisconnectCode, [this, SessionID] {
    if (SessionID < 0 || SessionID >= FMaxSessionCount || !FHandle->UnlockByte(SessionID))
      throw EKDRException(20095, "Cannot disconnect session");
  });
}

bool TKDRActiveSessionsFile::SingleUserConnect() {
  // Every slot at once, as one range per page of slots: a slot that anyone
  // holds makes the range fail, and another process's single-slot lock meets
  // the range just as it would meet a lock of that slot alone.
  return WithFileLock(SingleUserConnectCode,
                      [this] { return FMaxSessionCount > 0 && FHandle->LockRegion(0, FMaxSessionCount); });
}

void TKDRActiveSessionsFile::SingleUserDisconnect() {
  WithFileLock(SingleUserDisconnectCode, [this] {
    FHandle->UnlockRegion(0, FMaxSessionCount);
  });
}

int32_t TKDRActiveSessionsFile::GetDBFileConnectionsCount() {
  return WithFileLock(ConnectionsCountCode, [this] {
    int32_t count = 0;
    for (int32_t slot = 0; slot < FMaxSessionCount; ++slot)
      if (FHandle->IsByteLocked(slot)) ++count;
    return count;
  });
}

}  // namespace kdr
