// Multi-user validity of cached pages: per session and table, the S and RW
// locks the session holds, whether the table's MostUpdated file was loaded
// since those locks were taken and which table state it showed, and per
// session the tables it is working with. The disk page manager asks it whether
// a cached page may be used without reading it again.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace kdr {

// One session's knowledge of one table.
class TKDRDTPCTableInfo {
public:
  explicit TKDRDTPCTableInfo(int32_t aTableID) : TableID(aTableID) {}

  void TableIsSLocked();
  void TableIsSUnlocked();
  void TableIsRWLocked();
  void TableIsRWUnlocked();
  bool GetIsMostUpdatedLoaded() const { return IsMostUpdatedLoaded; }
  // Only the first call after a reset records its state.
  void SetIsMostUpdatedLoaded(int32_t aTableState);
  // The session holds an S or an RW lock on the table.
  bool IsTableLockedFromModification() const { return TableSLockCount + TableRWLockCount > 0; }

  int32_t TableID;
  int32_t TableSLockCount = 0;
  int32_t TableRWLockCount = 0;
  bool IsMostUpdatedLoaded = false;
  int32_t TableState = -1;  // -1 while not loaded

private:
  // Forgets the loaded state.
  void Reset();
};

// One session: its table infos in order of first use and its work tables.
class TKDRDTPCSessionInfo {
public:
  // The table info with that ID, appended when there is none yet.
  TKDRDTPCTableInfo& GetTableInfo(int32_t TableID);
  void BeginWorkWithTable(int32_t TableID);
  // Removes the first occurrence of TableID.
  void EndWorkWithTable(int32_t TableID);
  // The state of the current (last begun) work table and whether it can be
  // trusted: the session holds a lock on that table and has loaded its
  // MostUpdated file. False with WorkTableState untouched when the session
  // works with no table.
  bool GetWorkTableState(int32_t& WorkTableState);

  std::vector<std::unique_ptr<TKDRDTPCTableInfo>> FTableInfo;
  std::vector<int32_t> FWorkTableIDs;
};

class TKDRDiskTablePagesCacheManager {
public:
  void TableIsSLocked(int32_t SessionID, int32_t TableID);
  void TableIsSUnlocked(int32_t SessionID, int32_t TableID);
  void TableIsRWLocked(int32_t SessionID, int32_t TableID);
  void TableIsRWUnlocked(int32_t SessionID, int32_t TableID);
  bool GetIsMostUpdatedLoaded(int32_t SessionID, int32_t TableID);
  void SetIsMostUpdatedLoaded(int32_t SessionID, int32_t TableID, int32_t TableState);
  void BeginWorkWithTable(int32_t SessionID, int32_t TableID);
  void EndWorkWithTable(int32_t SessionID, int32_t TableID);
  bool GetWorkTableState(int32_t SessionID, int32_t& WorkTableState);

  // Entries of FSessionInfo made so far (session ID + 2 indexes them).
  int32_t GetSessionInfoCount() const { return static_cast<int32_t>(FSessionInfo.size()); }

private:
  // The session's info; the array grows to SessionID + 3 entries on demand.
  // A session ID below -2 raises 20186.
  TKDRDTPCSessionInfo& SessionInfo(int32_t SessionID);

  std::vector<std::unique_ptr<TKDRDTPCSessionInfo>> FSessionInfo;
};

}  // namespace kdr
