// TKDRDatabaseTableLockManager: table and record locks of the sessions of one
// database, taken and released with retries in the tables' locks files.
#include "engine/storage/KDRDiskLocksManager.h"

#include <chrono>
#include <mutex>

#include "engine/foundation/KDRExcept.h"
#include "platform/Random.h"

namespace kdr {

namespace {

// Enters the critical section for the guard's life unless told not to.
class TSectionGuard {
public:
  // FEntered records the choice made here, so the destructor leaves the section exactly when this
  // guard entered it. A guard built with Enter false relies on its caller to hold the section
  // already.
  TSectionGuard(plat::TCriticalSection& Section, bool Enter) : FSection(Section), FEntered(Enter) {
    if (FEntered) FSection.Enter();
  }
  ~TSectionGuard() {
    if (FEntered) FSection.Leave();
  }
  // A copy would leave the section a second time, so copying is ruled out.
  TSectionGuard(const TSectionGuard&) = delete;
  TSectionGuard& operator=(const TSectionGuard&) = delete;

private:
  plat::TCriticalSection& FSection;
  bool FEntered;
};

}  // namespace

// A negative MaxSessionCount becomes 0, and SessionList then refuses every session ID. All lists
// are created here and none is added or replaced later, so a reference to a list stays valid as
// long as the manager does, even across a pause outside the critical section.
TKDRDatabaseTableLockManager::TKDRDatabaseTableLockManager(int32_t MaxSessionCount, TKDRDiskPageManager* PageManager)
    : FMaxSessionCount(MaxSessionCount < 0 ? 0 : MaxSessionCount), LPageManager(PageManager) {
  FSessionLockList.reserve(static_cast<size_t>(FMaxSessionCount));
  for (int32_t i = 0; i < FMaxSessionCount; ++i) FSessionLockList.push_back(std::make_unique<TKDRTableLockList>());
}

// The lists are emptied first because a list destroyed with locks in it raises 20201, and an
// exception leaving a destructor at this point would end the process.
TKDRDatabaseTableLockManager::~TKDRDatabaseTableLockManager() {
  for (auto& list : FSessionLockList) list->Clear();
}

// Looks up the list of a session and rejects IDs outside 0 .. FMaxSessionCount - 1 with 20200. The
// methods here call it with FCSect held, since the list it returns is shared by the threads of the
// process.
TKDRTableLockList& TKDRDatabaseTableLockManager::SessionList(int32_t SessionID) {
  if (SessionID < 0 || SessionID >= FMaxSessionCount)
    throw EKDRException(20200,
                        "Cannot set table lock. Try to repair database or to increase number of allowed connections");
  return *FSessionLockList[static_cast<size_t>(SessionID)];
}

// The guard covers only the lookup. The returned reference outlives it, so a caller has to read
// the list while no other thread changes this session's locks.
const TKDRTableLockList& TKDRDatabaseTableLockManager::GetSessionLockList(int32_t SessionID) {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  return SessionList(SessionID);
}

// While the section is left, other threads can take and release locks, so items and counts read
// from a list before the pause may be out of date after it.
void TKDRDatabaseTableLockManager::SleepOutside(uint32_t Milliseconds, bool Held) {
  if (Held) FCSect.Leave();
  plat::Sleep(Milliseconds);
  if (Held) FCSect.Enter();
}

// Grants from the session's own list when it can, otherwise tests and takes the lock in the locks
// file, up to aTryCount times. With NoThreadLock the caller must already hold FCSect, and it stays
// held through the pauses. The answer is false when the tries run out; 20203 means the lock was
// allowed but its byte could not be locked.
bool TKDRDatabaseTableLockManager::LockTable(int32_t SessionID, TKDRLockType LockType,
                                             TKDRTableLocksFile& TableLocksFile, int32_t aTryCount, int32_t aDelayMS,
                                             bool NoThreadLock, bool AllowXIRWAfterSIRW) {
  // With exclusive use of the database there is no one to conflict with: nothing is written to the
  // list or the file, and UnlockTable answers the same way to match.
  if (LPageManager->GetExclusive()) return true;
  TSectionGuard guard(FCSect, !NoThreadLock);
  TKDRTableLockList& list = SessionList(SessionID);
  const int32_t table = TableLocksFile.GetStartPageNo();

  if (list.LockExists(LockType, table)) {
    // SIRW is the one type that is not counted. ClearTransactionLocks therefore checks for it
    // before asking.
    if (LockType == ltSIRW) return false;
    // The lock taken first already protects the table, so a repeat needs no file access and is
    // recorded without a physical lock of its own.
    list.AddLock(LockType, table, false, true);
    return true;
  }
  // Example: a held XIRW admits IS, S and U from others, and SIRW admits all three as well, so an
  // SIRW asked for under XIRW is recorded without a byte. It gets one from MakeWeakerLocksPhysical
  // when the XIRW goes.
  if (list.StrongerLockExists(LockType, table)) {
    list.AddLock(LockType, table, false, true);
    return true;
  }

  // A pause is half the delay plus a random part based on the other half, so waiting sessions do
  // not keep retrying in step. For a delay of 100 the fixed part is 50.
  const int32_t halfDelay = aDelayMS / 2;
  for (int32_t attempt = 0; attempt < aTryCount; ++attempt) {
    // The file lock makes the test and the taking of the byte one step for all processes. It
    // cannot be had while another session holds X, which counts as one failed try.
    if (TableLocksFile.LockFile()) {
      bool granted = false;
      try {
        if (TableLocksFile.IsTableLockAllowed(SessionID, LockType, AllowXIRWAfterSIRW)) {
          // X is left out because it has no byte, and the file's LockTable would answer false for
          // it.
          if (LockType != ltX && !TableLocksFile.LockTable(SessionID, LockType))
            throw EKDRException(20203, "Cannot set table lock");
          list.AddLock(LockType, table, true, AllowXIRWAfterSIRW);
          granted = true;
        }
      } catch (...) {
        TableLocksFile.UnlockFile();
        throw;
      }
      // X is held through the file lock itself.
      if (!granted || LockType != ltX) TableLocksFile.UnlockFile();
      if (granted) return true;
    }
    SleepOutside(static_cast<uint32_t>(halfDelay + plat::Random(halfDelay)), !NoThreadLock);
  }
  return false;
}

// Runs after the stronger lock has left the list but while its byte or file lock is still in
// place, so the table is never without a visible lock of this session. Example: S and a record
// lock taken under X have no bytes; both get them here before X is let go.
bool TKDRDatabaseTableLockManager::MakeWeakerLocksPhysical(TKDRTableLockList& List, int32_t SessionID,
                                                           TKDRLockType LockType, TKDRTableLocksFile& TableLocksFile) {
  const int32_t table = TableLocksFile.GetStartPageNo();
  bool pending = false;
  // A first pass without the file lock avoids waiting for it when no lock needs a byte.
  for (int32_t i = 0; i < List.GetCount(); ++i)
    if (List.GetItem(i).LocksFilePageNo == table && List.IsWeakerNonPhysicalLock(i, LockType)) pending = true;
  if (!pending) return true;

  // A holder of X has the file lock already.
  if (LockType != ltX) {
    bool locked = false;
    for (int32_t attempt = 0; attempt < UnlockTryCount && !locked; ++attempt) {
      locked = TableLocksFile.LockFile();
      if (!locked) SleepOutside(UnlockDelayMS, true);
    }
    if (!locked) return false;
  }
  bool result = true;
  try {
    for (int32_t i = 0; i < List.GetCount(); ++i) {
      const TKDRTableLockListItem& item = List.GetItem(i);
      if (item.LocksFilePageNo != table || !List.IsWeakerNonPhysicalLock(i, LockType)) continue;
      // A U lock needs its record ID stored in the session's slot along with the byte, or other
      // sessions could not tell which record is locked.
      result = item.LockType == ltU ? TableLocksFile.LockRecord(SessionID, item.RecordID)
                                    : TableLocksFile.LockTable(SessionID, item.LockType);
      if (result) List.SetPhysicalLock(i);
    }
  } catch (...) {
    if (LockType != ltX) TableLocksFile.UnlockFile();
    throw;
  }
  if (LockType != ltX) TableLocksFile.UnlockFile();
  return result;
}

// Takes the lock off the list first and touches the file only if that removal gave up a physical
// lock. If the release then fails, the lock goes back on the list, so list and file still agree.
bool TKDRDatabaseTableLockManager::UnlockTable(int32_t SessionID, TKDRLockType LockType,
                                               TKDRTableLocksFile& TableLocksFile, bool IgnoreIfNoLock,
                                               bool IgnoreCount) {
  if (LPageManager->GetExclusive()) return true;
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  TKDRTableLockList& list = SessionList(SessionID);
  const int32_t table = TableLocksFile.GetStartPageNo();

  // Without IgnoreIfNoLock a missing lock is left to RemoveLock, which raises 20202.
  if (!list.LockExists(LockType, table) && IgnoreIfNoLock) return true;
  bool hasPhysicalLock = false;
  list.RemoveLock(LockType, table, hasPhysicalLock, IgnoreCount);
  // Either the lock is still counted or it was recorded under a stronger one; in both cases there
  // is no byte to free.
  if (!hasPhysicalLock) return true;

  bool released = false;
  try {
    if (MakeWeakerLocksPhysical(list, SessionID, LockType, TableLocksFile)) {
      // 4500 tries with pauses of 20 ms make 90 seconds of waiting before the release is given up.
      for (int32_t attempt = 0; attempt < UnlockTryCount && !released; ++attempt) {
        if (LockType == ltX) {
          released = TableLocksFile.UnlockFile();
        } else if (TableLocksFile.LockFile()) {
          const bool unlocked = TableLocksFile.UnlockTable(SessionID, LockType);
          TableLocksFile.UnlockFile();
          // Thrown only after the file lock is released, so the failure does not block other
          // sessions.
          if (!unlocked) throw EKDRException(20204, "Cannot unlock table");
          released = true;
        }
        if (!released) SleepOutside(UnlockDelayMS, true);
      }
    }
  } catch (...) {
    list.AddLock(LockType, table, hasPhysicalLock, true);
    throw;
  }
  if (!released) list.AddLock(LockType, table, hasPhysicalLock, true);
  return released;
}

bool TKDRDatabaseTableLockManager::LockRecord(int32_t SessionID, TKDRTableLocksFile& TableLocksFile,
                                              const TKDRPageItemID& RecordID, int32_t aTryCount, int32_t aDelayMS) {
  using Clock = std::chrono::steady_clock;
  // The deadline limits the tries by time too, and waiting for FCSect counts towards it. With a
  // delay of 0 it has passed at once, so a single try is made whatever aTryCount is. The product
  // is computed in 64 bits so that large arguments do not overflow.
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(aTryCount) * (aDelayMS < 0 ? 0 : aDelayMS));
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  TKDRTableLockList& list = SessionList(SessionID);
  const int32_t table = TableLocksFile.GetStartPageNo();

  // The file has one record slot per session, so a session can lock one record per table at a
  // time, and even the same record is refused twice.
  if (list.LockExists(ltU, table)) return false;
  // Under X, or under XIRW taken without the SIRW allowance, the record lock is only listed. Its
  // RecordID is kept so that it can be made physical later.
  if (list.LockExists(ltX, table) || list.LockExists(ltXIRW, table, false)) {
    list.AddLock(ltU, table, false, true, RecordID);
    return true;
  }
  for (int32_t attempt = 0; attempt < aTryCount; ++attempt) {
    if (TableLocksFile.LockFile()) {
      bool done = false;
      try {
        if (!TableLocksFile.IsRecordLockedByAnyOtherSession(SessionID, RecordID)) {
          if (!TableLocksFile.LockRecord(SessionID, RecordID)) throw EKDRException(20205, "Cannot lock record");
          list.AddLock(ltU, table, true, true, RecordID);
          done = true;
        }
      } catch (...) {
        TableLocksFile.UnlockFile();
        throw;
      }
      TableLocksFile.UnlockFile();
      if (done) return true;
    }
    if (Clock::now() >= deadline) break;
    SleepOutside(static_cast<uint32_t>(aDelayMS < 0 ? 0 : aDelayMS), true);
    if (Clock::now() >= deadline) break;
  }
  return false;
}

// Answers false when the session has no record lock on the table, where UnlockTable would raise an
// error. As there, a failed release puts the lock back on the list.
bool TKDRDatabaseTableLockManager::UnlockRecord(int32_t SessionID, TKDRTableLocksFile& TableLocksFile,
                                                const TKDRPageItemID& RecordID) {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  TKDRTableLockList& list = SessionList(SessionID);
  const int32_t table = TableLocksFile.GetStartPageNo();

  if (!list.LockExists(ltU, table)) return false;
  // The record the lock was taken for, to put the lock back with it.
  TKDRPageItemID recordID = RecordID;
  for (int32_t i = 0; i < list.GetCount(); ++i)
    if (list.GetItem(i).LockType == ltU && list.GetItem(i).LocksFilePageNo == table) recordID = list.GetItem(i).RecordID;
  bool hasPhysicalLock = false;
  list.RemoveLock(ltU, table, hasPhysicalLock, false);
  if (!hasPhysicalLock) return true;

  bool released = false;
  try {
    for (int32_t attempt = 0; attempt < UnlockTryCount && !released; ++attempt) {
      if (TableLocksFile.LockFile()) {
        const bool unlocked = TableLocksFile.UnlockRecord(SessionID, RecordID);
        TableLocksFile.UnlockFile();
        if (!unlocked) throw EKDRException(20206, "Cannot unlock record");
        released = true;
      } else {
        SleepOutside(UnlockDelayMS, true);
      }
    }
  } catch (...) {
    list.AddLock(ltU, table, true, true, recordID);
    throw;
  }
  if (!released) list.AddLock(ltU, table, true, true, recordID);
  return released;
}

bool TKDRDatabaseTableLockManager::IsRecordLocked(int32_t SessionID, TKDRTableLocksFile& TableLocksFile,
                                                  const TKDRPageItemID& RecordID) {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  return TableLocksFile.IsRecordLockedByAnyOtherSession(SessionID, RecordID);
}

bool TKDRDatabaseTableLockManager::AddRWLocksBeforeCommit(int32_t SessionID) {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  TKDRTableLockList& list = SessionList(SessionID);
  if (list.GetCount() == 0) return true;

  // Tables are collected before locking because LockTable adds items to the list being walked.
  std::vector<int32_t> tables;
  for (int32_t i = 0; i < list.GetCount(); ++i)
    if (list.GetItem(i).LockType == ltXIRW) tables.push_back(list.GetItem(i).LocksFilePageNo);
  bool failed = false;
  for (int32_t table : tables) {
    // Only X is at least as strong as RW. XIRW is not, since it admits S and RW does not, so a
    // table held with XIRW alone gets a real RW byte.
    if (list.StrongerLockExists(ltRW, table)) continue;
    TKDRTableLocksFile locksFile(LPageManager);
    locksFile.OpenFile(table);
    if (!LockTable(SessionID, ltRW, locksFile, CommitLockTryCount, CommitLockDelayMS, true, true)) {
      failed = true;
      break;
    }
  }
  if (!failed) return true;

  // The rollback covers every RW lock of the session, including any held before this call, and
  // gives back one count of each.
  std::vector<int32_t> rwTables;
  for (int32_t i = 0; i < list.GetCount(); ++i)
    if (list.GetItem(i).LockType == ltRW) rwTables.push_back(list.GetItem(i).LocksFilePageNo);
  for (int32_t table : rwTables) {
    TKDRTableLocksFile locksFile(LPageManager);
    locksFile.OpenFile(table);
    UnlockTable(SessionID, ltRW, locksFile, false, false);
  }
  // An RW lock is still listed here if it was counted more than once or its release failed.
  for (int32_t i = 0; i < list.GetCount(); ++i)
    if (list.GetItem(i).LockType == ltRW) throw EKDRException(20234, "Some table locks still exist");
  return false;
}

bool TKDRDatabaseTableLockManager::ClearTransactionLocks(int32_t SessionID) {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  TKDRTableLockList& list = SessionList(SessionID);

  std::vector<int32_t> recordTables;
  for (int32_t i = 0; i < list.GetCount(); ++i)
    if (list.GetItem(i).LockType == ltU) recordTables.push_back(list.GetItem(i).LocksFilePageNo);
  bool result = true;
  // SIRW comes before the releases so that a table with a record lock is not left without a table
  // lock in between. If one is refused, XIRW and RW stay held and the answer is false.
  for (int32_t table : recordTables) {
    // A session that holds SIRW there already keeps it, whether or not it
    // also holds X: asking again for an SIRW it holds would be refused.
    if (list.LockExists(ltSIRW, table)) continue;
    TKDRTableLocksFile locksFile(LPageManager);
    locksFile.OpenFile(table);
    if (!LockTable(SessionID, ltSIRW, locksFile, CommitLockTryCount, CommitLockDelayMS, true, true)) {
      result = false;
      break;
    }
  }
  if (!result) return false;

  // Copied out first, because UnlockTable removes items and would shift the indexes of a running
  // loop.
  std::vector<std::pair<TKDRLockType, int32_t>> releases;
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    const TKDRTableLockListItem& item = list.GetItem(i);
    if (item.LockType == ltXIRW || item.LockType == ltRW) releases.emplace_back(item.LockType, item.LocksFilePageNo);
  }
  for (const auto& [type, table] : releases) {
    TKDRTableLocksFile locksFile(LPageManager);
    locksFile.OpenFile(table);
    UnlockTable(SessionID, type, locksFile, false, true);
  }
  return true;
}

}  // namespace kdr
