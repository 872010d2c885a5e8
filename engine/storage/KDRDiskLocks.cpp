// Lock types, the table locks file and the per-session lock list. The locks
// file's layout is given in KDRDiskLocks.h.
#include "engine/storage/KDRDiskLocks.h"

#include <exception>

#include "engine/foundation/KDRExcept.h"

namespace kdr {

// A is at least as strong as B if every type that can be held beside A can also be held beside B.
// One type that A admits and B refuses settles it as false. A type is at least as strong as
// itself, and two different types may each fail against the other.
bool KDRIsLockAtLeastAsStrong(TKDRLockType A, TKDRLockType B) {
  for (int requested = 0; requested < KDRLockTypeCount; ++requested)
    if (KDRLockCompatibility[A * KDRLockTypeCount + requested] && !KDRLockCompatibility[B * KDRLockTypeCount + requested])
      return false;
  return true;
}

// ---------------------------------------------------------------------------
// TKDRTableLocksFile

TKDRTableLocksFile::TKDRTableLocksFile(TKDRDiskPageManager* PageManager) : LPageManager(PageManager) {}

// The file has one block of KDRTableLocksBytesPerSession bytes for each session. A negative count
// gives an empty file, and CheckSessionID then refuses every session. FHandle is replaced only
// once the file exists, so a failure leaves the object as it was.
int32_t TKDRTableLocksFile::CreateFile(int32_t aMaxSessionCount) {
  auto file = std::make_unique<TKDRInternalDBDirectAccessFile>(LPageManager, ptTableLocks);
  file->CreateFile(KDRTableLocksBytesPerSession * (aMaxSessionCount < 0 ? 0 : aMaxSessionCount));
  const int32_t start = file->GetStartPageNo();
  FHandle = std::move(file);
  FMaxSessionCount = aMaxSessionCount;
  return start;
}

void TKDRTableLocksFile::DeleteFile() {
  Handle(10483).DeleteFile(-1);
  CloseFile();
}

void TKDRTableLocksFile::OpenFile(int32_t aStartPageNo) {
  auto file = std::make_unique<TKDRInternalDBDirectAccessFile>(LPageManager, ptTableLocks);
  file->OpenFile(aStartPageNo);
  // The session count is not stored but derived from the file's size, so a file made for 10
  // sessions gives 10 again. The lock byte positions depend on it, so everyone using the file must
  // arrive at the same count.
  FMaxSessionCount = file->GetSize() / KDRTableLocksBytesPerSession;
  FHandle = std::move(file);
}

void TKDRTableLocksFile::CloseFile() {
  FHandle.reset();
  FMaxSessionCount = 0;
}

// The caller's code tells which operation met a closed file, for instance 10491 for LockRecord and
// 10492 for UnlockRecord.
TKDRInternalDBDirectAccessFile& TKDRTableLocksFile::Handle(int32_t ErrorCode) const {
  if (!FHandle) throw EKDRException(ErrorCode, "Nil pointer occured");
  return *FHandle;
}

int32_t TKDRTableLocksFile::GetStartPageNo() const { return Handle(10483).GetStartPageNo(); }

// Valid IDs run from 0 to FMaxSessionCount - 1. A larger one would leave its lock type's run of
// bytes and could fall on a byte with another meaning.
void TKDRTableLocksFile::CheckSessionID(int32_t SessionID) const {
  if (SessionID < 0 || SessionID >= FMaxSessionCount)
    throw EKDRException(20200,
                        "Cannot set table lock. Try to repair database or to increase number of allowed connections");
}

bool TKDRTableLocksFile::LockTable(int32_t SessionID, TKDRLockType LockType) {
  TKDRInternalDBDirectAccessFile& file = Handle(10489);
  // ltX is not kept in this file, so it is refused before the session is checked: a bad SessionID
  // together with ltX gives false and no error.
  if (LockType == ltX) return false;
  CheckSessionID(SessionID);
  return file.LockByte(TableLockByte(SessionID, LockType));
}

bool TKDRTableLocksFile::UnlockTable(int32_t SessionID, TKDRLockType LockType) {
  TKDRInternalDBDirectAccessFile& file = Handle(10494);
  if (LockType == ltX) return false;
  CheckSessionID(SessionID);
  return file.UnlockByte(TableLockByte(SessionID, LockType));
}

// Leaves out one byte by testing the parts on either side of it. From 20, Count 10 and Except 23
// test 3 bytes from 20 and 6 bytes from 24. FHandle is used directly, so the caller must have
// checked that the file is open.
bool TKDRTableLocksFile::IsRegionLockedExcept(int32_t From, int32_t Count, int32_t Except) {
  if (Except < From || Except >= From + Count) return FHandle->IsRegionLocked(From, Count);
  return FHandle->IsRegionLocked(From, Except - From) ||
         FHandle->IsRegionLocked(Except + 1, From + Count - Except - 1);
}

// Appends the locked bytes in ascending order by halving, and drops a half as soon as it holds no
// lock. One locked byte among 64 takes 13 tests instead of 64. An odd count gives the extra byte
// to the second half, so 5 becomes 2 and 3.
void TKDRTableLocksFile::CollectLockedBytes(int32_t From, int32_t Count, std::vector<int32_t>& Locked) {
  if (Count <= 0 || !FHandle->IsRegionLocked(From, Count)) return;
  if (Count == 1) {
    Locked.push_back(From);
    return;
  }
  const int32_t half = Count / 2;
  CollectLockedBytes(From, half, Locked);
  CollectLockedBytes(From + half, Count - half, Locked);
}

bool TKDRTableLocksFile::IsTableLockedByAnyOtherSession(int32_t SessionID, TKDRLockType LockType) {
  Handle(10490);
  if (LockType == ltX) return false;
  // Each lock type has a run of FMaxSessionCount bytes. With 10 sessions, type 2 is looked for in
  // bytes 20 to 29, less the session's own byte.
  return IsRegionLockedExcept(LockType * FMaxSessionCount, FMaxSessionCount, TableLockByte(SessionID, LockType));
}

// Only held types that conflict with the requested one are looked up, and the session's own locks
// do not count. AllowXIRWAfterSIRW lets an XIRW request pass while others hold SIRW. Nothing is
// locked here, so the answer can be outdated once it is returned.
bool TKDRTableLocksFile::IsTableLockAllowed(int32_t SessionID, TKDRLockType LockType, bool AllowXIRWAfterSIRW) {
  for (int held = ltIS; held <= ltX; ++held) {
    const auto heldType = static_cast<TKDRLockType>(held);
    if (KDRLocksCompatible(heldType, LockType)) continue;
    if (AllowXIRWAfterSIRW && LockType == ltXIRW && heldType == ltSIRW) continue;
    if (!IsTableLockedByAnyOtherSession(SessionID, heldType)) continue;
    return false;
  }
  return true;
}

bool TKDRTableLocksFile::LockRecord(int32_t SessionID, const TKDRPageItemID& RecordID) {
  TKDRInternalDBDirectAccessFile& file = Handle(10491);
  CheckSessionID(SessionID);
  // The slot is written only after the byte is locked, so a refused lock leaves the recorded ID as
  // it was. Each session has one slot, with the page number in bytes 0 to 3 and the item number in
  // bytes 4 and 5.
  if (!file.LockByte(RecordLockByte(SessionID))) return false;
  uint8_t slot[6];
  le::StoreI32(slot, RecordID.PageNo);
  le::Store16(slot + 4, RecordID.PageItemNo);
  file.WriteBuffer(slot, 6, RecordIDPosition(SessionID));
  return true;
}

bool TKDRTableLocksFile::UnlockRecord(int32_t SessionID, const TKDRPageItemID& RecordID) {
  TKDRInternalDBDirectAccessFile& file = Handle(10492);
  CheckSessionID(SessionID);
  // Releasing the byte is enough. The old record ID stays in the slot, but slots are read only
  // while their byte is locked.
  return file.UnlockByte(RecordLockByte(SessionID));
}

bool TKDRTableLocksFile::IsRecordLockedByAnyOtherSession(int32_t SessionID, const TKDRPageItemID& RecordID) {
  TKDRInternalDBDirectAccessFile& file = Handle(10493);
  const int32_t first = RecordLockByte(0);
  const int32_t own = RecordLockByte(SessionID);
  std::vector<int32_t> locked;
  // A SessionID outside the valid range is no error here: there is no own byte to leave out, so
  // all sessions are searched. Otherwise session 3 of 10 searches 3 bytes before its own and 6
  // after it.
  if (own < first || own >= first + FMaxSessionCount) {
    CollectLockedBytes(first, FMaxSessionCount, locked);
  } else {
    CollectLockedBytes(first, own - first, locked);
    CollectLockedBytes(own + 1, first + FMaxSessionCount - own - 1, locked);
  }
  for (int32_t byteNo : locked) {
    uint8_t slot[6] = {};
    // The distance from the first record byte is the ID of the session holding the lock, which
    // leads to its slot.
    file.ReadBuffer(slot, 6, RecordIDPosition(byteNo - first));
    if (le::LoadI32(slot) == RecordID.PageNo && le::Load16(slot + 4) == RecordID.PageItemNo) return true;
  }
  return false;
}

bool TKDRTableLocksFile::LockFile() { return Handle(10489).LockFile(); }

bool TKDRTableLocksFile::UnlockFile() { return Handle(10494).UnlockFile(); }

// ---------------------------------------------------------------------------
// TKDRTableLockList

TKDRTableLockList::~TKDRTableLockList() noexcept(false) {
  // Every lock must be removed before the list is destroyed. The error is held back while another
  // exception is unwinding the stack, because a second one leaving the destructor would end the
  // program.
  if (!FLockList.empty() && std::uncaught_exceptions() == 0)
    throw EKDRException(20201, "Some table locks still exist");
}

int32_t TKDRTableLockList::Find(TKDRLockType LockType, int32_t LocksFilePageNo) const {
  for (size_t i = 0; i < FLockList.size(); ++i)
    if (FLockList[i].LockType == LockType && FLockList[i].LocksFilePageNo == LocksFilePageNo)
      return static_cast<int32_t>(i);
  return -1;
}

void TKDRTableLockList::AddLock(TKDRLockType LockType, int32_t LocksFilePageNo, bool HasPhysicalLock,
                                bool IsXIRWAfterSIRWAllowed, const TKDRPageItemID& RecordID) {
  const int32_t found = Find(LockType, LocksFilePageNo);
  // A lock type and a locks file page have one item between them. A repeated lock only raises its
  // count; the physical flag, the XIRW permission and the record ID stay those of the first call.
  if (found >= 0) {
    ++FLockList[static_cast<size_t>(found)].Count;
    return;
  }
  TKDRTableLockListItem item;
  item.LockType = LockType;
  item.LocksFilePageNo = LocksFilePageNo;
  item.Count = 1;
  item.HasPhysicalLock = HasPhysicalLock;
  item.IsXIRWAfterSIRWAllowed = IsXIRWAfterSIRWAllowed;
  item.RecordID = RecordID;
  FLockList.push_back(item);
}

void TKDRTableLockList::RemoveLock(TKDRLockType LockType, int32_t LocksFilePageNo, bool& HasPhysicalLock,
                                   bool IgnoreCount) {
  const int32_t found = Find(LockType, LocksFilePageNo);
  if (found < 0) throw EKDRException(20202, "Cannot remove table lock. Lock not found");
  TKDRTableLockListItem& item = FLockList[static_cast<size_t>(found)];
  --item.Count;
  // After two AddLock calls the first removal leaves a count of 1 and reports false. The second
  // erases the item and reports whether it had a physical lock. IgnoreCount erases at once,
  // whatever the count.
  if (item.Count <= 0 || IgnoreCount) {
    // Read before the erase, because item refers into the vector.
    HasPhysicalLock = item.HasPhysicalLock;
    FLockList.erase(FLockList.begin() + found);
  } else {
    HasPhysicalLock = false;
  }
}

bool TKDRTableLockList::LockExists(TKDRLockType LockType, int32_t LocksFilePageNo) const {
  return Find(LockType, LocksFilePageNo) >= 0;
}

bool TKDRTableLockList::LockExists(TKDRLockType LockType, int32_t LocksFilePageNo, bool IsXIRWAfterSIRWAllowed) const {
  const int32_t found = Find(LockType, LocksFilePageNo);
  return found >= 0 && FLockList[static_cast<size_t>(found)].IsXIRWAfterSIRWAllowed == IsXIRWAfterSIRWAllowed;
}

// The requested type itself does not count, but a different type of equal strength does.
bool TKDRTableLockList::StrongerLockExists(TKDRLockType LockType, int32_t LocksFilePageNo) const {
  for (const TKDRTableLockListItem& item : FLockList)
    if (item.LocksFilePageNo == LocksFilePageNo && item.LockType != LockType &&
        KDRIsLockAtLeastAsStrong(item.LockType, LockType))
      return true;
  return false;
}

// ItemNo is a position in the list and is not checked. RemoveLock shifts the items behind the one
// it erases, so a position must not be kept across a removal.
void TKDRTableLockList::SetPhysicalLock(int32_t ItemNo) { FLockList[static_cast<size_t>(ItemNo)].HasPhysicalLock = true; }

bool TKDRTableLockList::IsWeakerNonPhysicalLock(int32_t ItemNo, TKDRLockType LockType) const {
  const TKDRTableLockListItem& item = FLockList[static_cast<size_t>(ItemNo)];
  // True for an item that LockType would cover, the same type included, as long as it has no
  // physical lock of its own.
  return KDRIsLockAtLeastAsStrong(LockType, item.LockType) && !item.HasPhysicalLock;
}

}  // namespace kdr
