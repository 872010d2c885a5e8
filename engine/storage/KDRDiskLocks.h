// Table and record locks: the seven lock types with their compatibility, the
// per-table locks file whose locked bytes show every process which session
// holds which lock, and the per-session list of the locks a session holds.
//
// Table locks file: a direct internal file of page type ptTableLocks and Size
// 12 * N bytes, N being the maximum session count when the table was created
// (N = Size div 12 after opening). For a session s (0 .. N - 1):
//   t * N + s, t = 0 (IS) .. 5 (U)      locked while s holds type t on the table
//                                        physically; never written
//   5 * N + s                           the U byte, also s's record-lock byte
//   6 * N + 6 * s .. 6 * N + 6 * s + 5  TKDRPageItemID of the record s has
//                                        locked: PageNo int32, PageItemNo uint16;
//                                        valid while byte 5 * N + s is locked
// X has no byte: a session holds X by keeping the file's file lock (byte 0 of
// its first page) for as long as it holds X.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/KDRDiskInternalFiles.h"

namespace kdr {

enum TKDRLockType : uint8_t { ltIS = 0, ltS = 1, ltSIRW = 2, ltXIRW = 3, ltRW = 4, ltU = 5, ltX = 6 };

inline constexpr int32_t KDRLockTypeCount = 7;

// Compatibility, row-major: index held * 7 + requested; 1 where a lock of the
// requested type may be granted while another session holds the held type.
inline constexpr uint8_t KDRLockCompatibility[KDRLockTypeCount * KDRLockTypeCount] = {
    // IS S  SIRW XIRW RW U  X     requested; held:
    1, 1, 1, 1, 1, 1, 0,  // IS
    1, 1, 1, 1, 0, 1, 0,  // S
    1, 1, 1, 0, 1, 1, 0,  // SIRW
    1, 1, 0, 0, 0, 1, 0,  // XIRW
    1, 0, 1, 0, 0, 1, 0,  // RW
    1, 1, 1, 1, 1, 1, 0,  // U
    0, 0, 0, 0, 0, 0, 0,  // X
};

inline bool KDRLocksCompatible(TKDRLockType Held, TKDRLockType Requested) {
  return KDRLockCompatibility[Held * KDRLockTypeCount + Requested] != 0;
}

// Whether A is at least as strong as B: every type compatible with a held A is
// also compatible with a held B.
bool KDRIsLockAtLeastAsStrong(TKDRLockType A, TKDRLockType B);

// Bytes of a table locks file per session slot.
inline constexpr int32_t KDRTableLocksBytesPerSession = 12;

class TKDRTableLocksFile {
public:
  // PageManager: the database's page store, not owned.
  explicit TKDRTableLocksFile(TKDRDiskPageManager* PageManager);

  // Creates the file of 12 * aMaxSessionCount bytes (session -2) and returns
  // its first page; the object stays bound, but byte access needs OpenFile.
  int32_t CreateFile(int32_t aMaxSessionCount);
  void OpenFile(int32_t aStartPageNo);
  void CloseFile();
  // Removes the file's pages (session -2) and frees the file object.
  void DeleteFile();

  // First page of the open file: the table's identity in the lock lists.
  int32_t GetStartPageNo() const;
  int32_t GetMaxSessionCount() const { return FMaxSessionCount; }

  // False for X, which has no byte.
  bool LockTable(int32_t SessionID, TKDRLockType LockType);
  bool UnlockTable(int32_t SessionID, TKDRLockType LockType);
  bool IsTableLockedByAnyOtherSession(int32_t SessionID, TKDRLockType LockType);
  // Whether no other session holds a type incompatible with LockType; with
  // AllowXIRWAfterSIRW, XIRW may be granted next to another session's SIRW.
  bool IsTableLockAllowed(int32_t SessionID, TKDRLockType LockType, bool AllowXIRWAfterSIRW);
  // Locks the session's record byte and, when that succeeded, stores RecordID
  // in its slot.
  bool LockRecord(int32_t SessionID, const TKDRPageItemID& RecordID);
  bool UnlockRecord(int32_t SessionID, const TKDRPageItemID& RecordID);
  bool IsRecordLockedByAnyOtherSession(int32_t SessionID, const TKDRPageItemID& RecordID);

  bool LockFile();
  bool UnlockFile();

  // Positions in the file.
  int32_t TableLockByte(int32_t SessionID, TKDRLockType LockType) const { return LockType * FMaxSessionCount + SessionID; }
  int32_t RecordLockByte(int32_t SessionID) const { return ltU * FMaxSessionCount + SessionID; }
  int32_t RecordIDPosition(int32_t SessionID) const { return 6 * FMaxSessionCount + 6 * SessionID; }

private:
  TKDRInternalDBDirectAccessFile& Handle(int32_t ErrorCode) const;
  void CheckSessionID(int32_t SessionID) const;
  // Whether a byte of From .. From + Count - 1 other than Except is locked.
  bool IsRegionLockedExcept(int32_t From, int32_t Count, int32_t Except);
  // Appends to Locked the positions of From .. From + Count - 1 that are
  // locked, with one probe per region that holds none.
  void CollectLockedBytes(int32_t From, int32_t Count, std::vector<int32_t>& Locked);

  TKDRDiskPageManager* LPageManager;  // the database's page store, not owned
  std::unique_ptr<TKDRInternalDBDirectAccessFile> FHandle;
  int32_t FMaxSessionCount = 0;
};

// One lock of a session (in memory only). RecordID is the record of a U lock,
// kept so that a record lock recorded without its byte can be made physical
// with its record ID.
struct TKDRTableLockListItem {
  TKDRLockType LockType = ltIS;
  int32_t LocksFilePageNo = -1;
  int32_t Count = 0;
  bool HasPhysicalLock = false;
  bool IsXIRWAfterSIRWAllowed = false;
  TKDRPageItemID RecordID;
};

class TKDRTableLockList {
public:
  TKDRTableLockList() = default;
  // Raises 20201 when locks remain (unless an exception is already on its way).
  ~TKDRTableLockList() noexcept(false);
  TKDRTableLockList(const TKDRTableLockList&) = delete;
  TKDRTableLockList& operator=(const TKDRTableLockList&) = delete;

  void AddLock(TKDRLockType LockType, int32_t LocksFilePageNo, bool HasPhysicalLock, bool IsXIRWAfterSIRWAllowed,
               const TKDRPageItemID& RecordID = {});
  void RemoveLock(TKDRLockType LockType, int32_t LocksFilePageNo, bool& HasPhysicalLock, bool IgnoreCount);
  bool LockExists(TKDRLockType LockType, int32_t LocksFilePageNo) const;
  bool LockExists(TKDRLockType LockType, int32_t LocksFilePageNo, bool IsXIRWAfterSIRWAllowed) const;
  // An item of the same table, of another type, at least as strong as LockType.
  bool StrongerLockExists(TKDRLockType LockType, int32_t LocksFilePageNo) const;
  void SetPhysicalLock(int32_t ItemNo);
  // LockType is at least as strong as the item's type and the item has no physical lock.
  bool IsWeakerNonPhysicalLock(int32_t ItemNo, TKDRLockType LockType) const;

  int32_t GetCount() const { return static_cast<int32_t>(FLockList.size()); }
  const TKDRTableLockListItem& GetItem(int32_t ItemNo) const { return FLockList[static_cast<size_t>(ItemNo)]; }
  // Forgets every lock without touching any file.
  void Clear() { FLockList.clear(); }

private:
  int32_t Find(TKDRLockType LockType, int32_t LocksFilePageNo) const;

  std::vector<TKDRTableLockListItem> FLockList;
};

}  // namespace kdr
