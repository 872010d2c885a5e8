// TKDRDatabaseTableLockManager: one per open database. It keeps the lock list
// of every session of the process, tests compatibility and takes and releases
// table and record locks in the tables' locks files with retries, and turns a
// transaction's intent locks into write locks at commit.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/KDRDiskLocks.h"
#include "platform/Sync.h"

namespace kdr {

class TKDRDatabaseTableLockManager {
public:
  // PageManager: the database's page store, not owned.
  TKDRDatabaseTableLockManager(int32_t MaxSessionCount, TKDRDiskPageManager* PageManager);
  // Frees the lists; locks still in them are forgotten (their bytes go with
  // the file's handle, which the database closes next).
  ~TKDRDatabaseTableLockManager();
  TKDRDatabaseTableLockManager(const TKDRDatabaseTableLockManager&) = delete;
  TKDRDatabaseTableLockManager& operator=(const TKDRDatabaseTableLockManager&) = delete;

  bool LockTable(int32_t SessionID, TKDRLockType LockType, TKDRTableLocksFile& TableLocksFile, int32_t aTryCount,
                 int32_t aDelayMS, bool NoThreadLock, bool AllowXIRWAfterSIRW);
  bool UnlockTable(int32_t SessionID, TKDRLockType LockType, TKDRTableLocksFile& TableLocksFile, bool IgnoreIfNoLock,
                   bool IgnoreCount);
  bool LockRecord(int32_t SessionID, TKDRTableLocksFile& TableLocksFile, const TKDRPageItemID& RecordID,
                  int32_t aTryCount, int32_t aDelayMS);
  bool UnlockRecord(int32_t SessionID, TKDRTableLocksFile& TableLocksFile, const TKDRPageItemID& RecordID);
  bool IsRecordLocked(int32_t SessionID, TKDRTableLocksFile& TableLocksFile, const TKDRPageItemID& RecordID);
  // Takes RW on every table on which the session holds XIRW; on failure gives
  // back the session's RW locks and answers false.
  bool AddRWLocksBeforeCommit(int32_t SessionID);
  // Keeps the session's record locks with an SIRW lock on their tables and
  // releases its XIRW and RW locks.
  bool ClearTransactionLocks(int32_t SessionID);

  int32_t GetMaxSessionCount() const { return FMaxSessionCount; }
  const TKDRTableLockList& GetSessionLockList(int32_t SessionID);

  // Tries and pause of the releases and of the file lock taken to make
  // weaker locks physical; tries and pause of the locks taken at commit.
  static constexpr int32_t UnlockTryCount = 4500;
  static constexpr uint32_t UnlockDelayMS = 20;
  static constexpr int32_t CommitLockTryCount = 900;
  static constexpr int32_t CommitLockDelayMS = 100;

private:
  TKDRTableLockList& SessionList(int32_t SessionID);
  // Leaves the critical section for Milliseconds unless Held is false.
  void SleepOutside(uint32_t Milliseconds, bool Held);
  // Before a physical lock of type LockType is released: gives every weaker
  // lock of the session on this table, recorded without its byte, its byte.
  bool MakeWeakerLocksPhysical(TKDRTableLockList& List, int32_t SessionID, TKDRLockType LockType,
                               TKDRTableLocksFile& TableLocksFile);

  std::vector<std::unique_ptr<TKDRTableLockList>> FSessionLockList;
  int32_t FMaxSessionCount;
  plat::TCriticalSection FCSect;
  TKDRDiskPageManager* LPageManager;  // the database's page store, not owned
};

}  // namespace kdr
