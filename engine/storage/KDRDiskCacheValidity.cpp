// Multi-user validity of cached pages: lock counts, loaded table states and
// work tables per session.
#include "engine/storage/KDRDiskCacheValidity.h"

#include <algorithm>

#include "engine/foundation/KDRExcept.h"

namespace kdr {

// ---------------------------------------------------------------------------
// TKDRDTPCTableInfo

void TKDRDTPCTableInfo::Reset() {
  // Forgets what was loaded but leaves the lock counts alone; -1 stands for no known state.
  IsMostUpdatedLoaded = false;
  TableState = -1;
}

void TKDRDTPCTableInfo::TableIsSLocked() {
  // A lock period starts: whatever was loaded before may be stale.
  if (TableSLockCount == 0 && TableRWLockCount == 0) Reset();
  // Counted only after the test above, which could otherwise never find both counts at zero.
  ++TableSLockCount;
}

// Shared and RW locks form one lock period together, and the loaded state lasts until the last of
// either kind is gone. With an S lock, state 7 loaded, then an RW lock and its unlock, the state
// is still 7; the S unlock then resets it.
void TKDRDTPCTableInfo::TableIsSUnlocked() {
  if (TableSLockCount > 0) --TableSLockCount;
  if (TableSLockCount == 0 && TableRWLockCount == 0) Reset();
}

void TKDRDTPCTableInfo::TableIsRWLocked() {
  if (TableSLockCount == 0 && TableRWLockCount == 0) Reset();
  ++TableRWLockCount;
}

void TKDRDTPCTableInfo::TableIsRWUnlocked() {
  // An unlock without a matching lock leaves the count at zero instead of making it negative,
  // which would upset the tests for zero.
  if (TableRWLockCount > 0) --TableRWLockCount;
  if (TableSLockCount == 0 && TableRWLockCount == 0) Reset();
}

void TKDRDTPCTableInfo::SetIsMostUpdatedLoaded(int32_t aTableState) {
  // The first state of a lock period stands: after a call with 5, a call with 6 changes nothing
  // until a Reset.
  if (IsMostUpdatedLoaded) return;
  IsMostUpdatedLoaded = true;
  TableState = aTableState;
}

// ---------------------------------------------------------------------------
// TKDRDTPCSessionInfo

TKDRDTPCTableInfo& TKDRDTPCSessionInfo::GetTableInfo(int32_t TableID) {
  // A linear search that adds the table when it is not found, so even a mere query creates an
  // entry, with nothing loaded. The entries are held by pointer, so a returned reference stays
  // valid when the vector grows.
  for (auto& info : FTableInfo)
    if (info->TableID == TableID) return *info;
  FTableInfo.push_back(std::make_unique<TKDRDTPCTableInfo>(TableID));
  return *FTableInfo.back();
}

void TKDRDTPCSessionInfo::BeginWorkWithTable(int32_t TableID) { FWorkTableIDs.push_back(TableID); }

// Removes one entry only, so a table begun twice has to be ended twice. An ID that is not listed
// is ignored.
void TKDRDTPCSessionInfo::EndWorkWithTable(int32_t TableID) {
  auto it = std::find(FWorkTableIDs.begin(), FWorkTableIDs.end(), TableID);
  if (it != FWorkTableIDs.end()) FWorkTableIDs.erase(it);
}

bool TKDRDTPCSessionInfo::GetWorkTableState(int32_t& WorkTableState) {
  if (FWorkTableIDs.empty()) return false;
  // The work table is the one listed last. Its state is written even when the result is false, and
  // may then be -1; with no work table the output is left untouched. Callers must therefore go by
  // the result.
  TKDRDTPCTableInfo& info = GetTableInfo(FWorkTableIDs.back());
  WorkTableState = info.TableState;
  return info.IsTableLockedFromModification() && info.IsMostUpdatedLoaded;
}

// ---------------------------------------------------------------------------
// TKDRDiskTablePagesCacheManager

TKDRDTPCSessionInfo& TKDRDiskTablePagesCacheManager::SessionInfo(int32_t SessionID) {
  if (SessionID < -2) throw EKDRException(20186, "Invalid Session ID");
  // Session IDs start at -2, so they are shifted by two to index the vector: -2 uses slot 0 and
  // session 0 uses slot 2.
  const size_t index = static_cast<size_t>(SessionID + 2);
  if (index >= FSessionInfo.size()) {
    const size_t oldSize = FSessionInfo.size();
    FSessionInfo.resize(index + 1);
    // Resizing adds null pointers, and every new slot is filled, not just the one asked for,
    // because later calls dereference their slot without a test. A first call for session 1
    // creates slots 0 to 3.
    for (size_t i = oldSize; i < FSessionInfo.size(); ++i) FSessionInfo[i] = std::make_unique<TKDRDTPCSessionInfo>();
  }
  return *FSessionInfo[index];
}

// As in the methods below, the session and table entries are created on first use, so no
// registration has to come before a lock.
void TKDRDiskTablePagesCacheManager::TableIsSLocked(int32_t SessionID, int32_t TableID) {
  SessionInfo(SessionID).GetTableInfo(TableID).TableIsSLocked();
}

void TKDRDiskTablePagesCacheManager::TableIsSUnlocked(int32_t SessionID, int32_t TableID) {
  SessionInfo(SessionID).GetTableInfo(TableID).TableIsSUnlocked();
}

void TKDRDiskTablePagesCacheManager::TableIsRWLocked(int32_t SessionID, int32_t TableID) {
  SessionInfo(SessionID).GetTableInfo(TableID).TableIsRWLocked();
}

void TKDRDiskTablePagesCacheManager::TableIsRWUnlocked(int32_t SessionID, int32_t TableID) {
  SessionInfo(SessionID).GetTableInfo(TableID).TableIsRWUnlocked();
}

bool TKDRDiskTablePagesCacheManager::GetIsMostUpdatedLoaded(int32_t SessionID, int32_t TableID) {
  return SessionInfo(SessionID).GetTableInfo(TableID).GetIsMostUpdatedLoaded();
}

void TKDRDiskTablePagesCacheManager::SetIsMostUpdatedLoaded(int32_t SessionID, int32_t TableID, int32_t TableState) {
  SessionInfo(SessionID).GetTableInfo(TableID).SetIsMostUpdatedLoaded(TableState);
}

void TKDRDiskTablePagesCacheManager::BeginWorkWithTable(int32_t SessionID, int32_t TableID) {
  SessionInfo(SessionID).BeginWorkWithTable(TableID);
}

void TKDRDiskTablePagesCacheManager::EndWorkWithTable(int32_t SessionID, int32_t TableID) {
  SessionInfo(SessionID).EndWorkWithTable(TableID);
}

// A true result means that the session's current work table is locked against modification and its
// latest state was loaded in this lock period.
bool TKDRDiskTablePagesCacheManager::GetWorkTableState(int32_t SessionID, int32_t& WorkTableState) {
  return SessionInfo(SessionID).GetWorkTableState(WorkTableState);
}

}  // namespace kdr
