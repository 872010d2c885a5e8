// TKDRDatabaseData: the storage-independent core of one open database, shared
// by all sessions of the process: the connected sessions, the open tables, the
// page manager, a few settings, and the one critical section that serialises
// all table and page work on the database. Its variants are the disk, the
// in-memory ("MEMORY") and the temporary ("TEMP") database. The process keeps
// its database cores in KDRSharedDatabaseDataList.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Sync.h"

namespace kdr {

class TKDRBaseSession;
class TKDRCursor;
class TKDRPageManager;
class TKDRTableData;

class TKDRDatabaseData {
public:
  TKDRDatabaseData();
  // Frees every table data object, then leaves KDRSharedDatabaseDataList.
  virtual ~TKDRDatabaseData();
  TKDRDatabaseData(const TKDRDatabaseData&) = delete;
  TKDRDatabaseData& operator=(const TKDRDatabaseData&) = delete;

  // The virtual operations, in slot order.
  // Adds the session to SessionList with SessionID 0.
  virtual void ConnectSession(TKDRBaseSession* Session);
  virtual void DisconnectSession(TKDRBaseSession* Session);
  // Frees DatabaseData (made with new) and sets it to nullptr when no
  // session is connected to it; true when it did. The core's last user calls
  // it: a core never frees itself.
  static bool FreeIfNoSessionsConnected(TKDRDatabaseData*& DatabaseData);
  // The names of the open tables, in list order.
  virtual void GetTablesList(std::vector<std::string>& List);
  virtual void CreateDatabase();
  // The variant's table data for the cursor's table, named and added to the
  // table data list.
  virtual TKDRTableData* CreateTableData(TKDRCursor* Cursor) = 0;
  // The first table data whose name equals the cursor's table name, ignoring
  // case; nullptr when none.
  virtual TKDRTableData* FindTableData(TKDRCursor* Cursor);
  virtual TKDRTableData* FindOrCreateTableData(TKDRCursor* Cursor);
  // A new object id, unique within the database.
  virtual int32_t GetNewObjectId() = 0;
  // The page manager writes the session's changes.
  virtual void Commit(int32_t SessionID, bool DoFlushBuffers);
  // The page manager drops the session's changes; every open table follows.
  virtual void Rollback(int32_t SessionID);
  virtual void FlushBuffers();

  // Enter and leave the database lock (re-entrant).
  void Lock() { FCSect.Enter(); }
  void Unlock() { FCSect.Leave(); }
  // Whether any session is connected, asked under the database lock.
  bool HasConnectedSessions();
  // Whether GetTablesList names TableName, ignoring case.
  bool TableExists(const std::string& TableName);

  const std::vector<TKDRBaseSession*>& GetSessionList() const { return FSessionList; }
  // The table data objects, in list order (the database owns them).
  std::vector<TKDRTableData*> GetTableDataList() const;
  const std::string& GetDatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(std::string Value) { FDatabaseName = std::move(Value); }
  TKDRPageManager* GetPageManager() const { return FPageManager; }
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool GetMultiUser() const { return FMultiUser; }
  const std::string& GetSessionName() const { return FSessionName; }
  void SetSessionName(std::string Value) { FSessionName = std::move(Value); }

  // Appends a new table data object to the list, which owns it from then on.
  TKDRTableData* AddTableData(std::unique_ptr<TKDRTableData> TableData);
  // Takes the object out of the list and frees it (nothing for one the list
  // does not hold). Its last user calls it; the object is gone afterwards.
  void FreeTableData(TKDRTableData* TableData);

protected:
  plat::TCriticalSection FCSect;
  std::vector<TKDRBaseSession*> FSessionList;  // the dataset layer's sessions, not owned
  std::vector<std::unique_ptr<TKDRTableData>> FTableDataList;
  std::string FDatabaseName;
  TKDRPageManager* FPageManager = nullptr;  // the variant's
  bool FReadOnly = false;
  bool FMultiUser = false;
  std::string FSessionName;
};

// The process-wide list of database cores, with a lock of its own. Finding a
// core for a session and adding it belong to the dataset layer; a core leaves
// the list when it is freed.
class TKDRSharedDatabaseDataList {
public:
  void Lock() { FLock.lock(); }
  void Unlock() { FLock.unlock(); }
  // Under the list's lock.
  void Add(TKDRDatabaseData* DatabaseData);
  void Remove(TKDRDatabaseData* DatabaseData);
  // A copy of the list, taken under the lock.
  std::vector<TKDRDatabaseData*> GetItems();

private:
  std::recursive_mutex FLock;
  std::vector<TKDRDatabaseData*> FItems;  // not owned
};

struct TKDRSharedDatabaseDataListRef {
  TKDRSharedDatabaseDataList* operator->() const { return &Get(); }
  TKDRSharedDatabaseDataList& operator*() const { return Get(); }
  static TKDRSharedDatabaseDataList& Get();
};
inline constexpr TKDRSharedDatabaseDataListRef KDRSharedDatabaseDataList{};

}  // namespace kdr
