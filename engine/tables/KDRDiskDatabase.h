// TKDRDiskDatabaseData: the database core of one database file, shared by all
// sessions of the process that open the file. It creates and opens the file
// through the disk page manager, keeps the system directory, the session
// slots, the table list and the table and record lock manager while the file
// is open, connects and disconnects sessions, commits and rolls back. The disk
// tables it makes are the disk table layer's (CreateTableData).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/codecs/KDRSecurity.h"
#include "engine/storage/KDRDiskFilePageManager.h"
#include "engine/storage/KDRDiskLocksManager.h"
#include "engine/storage/KDRDiskSystemFiles.h"
#include "engine/tables/KDRBaseDatabase.h"
#include "engine/tables/KDRDiskTableOpenCache.h"
#include "platform/AnsiText.h"

namespace kdr {

class TKDRDiskDatabaseData : public TKDRDatabaseData {
public:
  // Closed; the dataset layer sets the file name and the settings before the
  // first connect.
  TKDRDiskDatabaseData();
  // Closes the file.
  ~TKDRDiskDatabaseData() override;

  // Opens the file for the first session and gives the session its ID.
  void ConnectSession(TKDRBaseSession* Session) override;
  // Frees the session's slot; the last session closes the file.
  void DisconnectSession(TKDRBaseSession* Session) override;
  // The table list's names, read again from the file.
  void GetTablesList(std::vector<std::string>& List) override;
  // Creates a new database file with its catalog and leaves it closed.
  void CreateDatabase() override;
  // A new disk table object for the cursor's table (defined with the disk table).
  TKDRTableData* CreateTableData(TKDRCursor* Cursor) override;
  int32_t GetNewObjectId() override;
  void Commit(int32_t SessionID, bool DoFlushBuffers) override;
  void Rollback(int32_t SessionID) override;
  void FlushBuffers() override;

  void TruncateDatabase();
  int32_t GetDBFileConnectionsCount();
  // The tables byte, polled 200 times 20 ms apart; 20210 when not obtained.
  void LockTables();
  void UnlockTables();
  bool GetSuppressDBHeaderErrors();
  void SetSuppressDBHeaderErrors(bool Value);
  const std::string& GetPassword() const { return FPassword.Password; }
  bool GetEncrypted() const;

  // The table list, for the disk tables; each change is saved at once.
  void AddTableToList(int32_t TableID, const plat::AnsiString& TableName, int32_t MetadataFilePageNo,
                      int32_t MostUpdatedFilePageNo, int32_t LocksFilePageNo);
  void GetTableFilePages(const plat::AnsiString& TableName, int32_t& TableID, int32_t& MetadataFilePageNo,
                         int32_t& MostUpdatedFilePageNo, int32_t& LocksFilePageNo);
  void RemoveTableFromList(const plat::AnsiString& TableName);
  void RenameTableInList(const plat::AnsiString& TableName, const plat::AnsiString& NewTableName);
  // TableName takes ReplacedName, whose table goes on as ReplacedNewName:
  // one load and one save of the list.
  void ReplaceTableInList(const plat::AnsiString& TableName, const plat::AnsiString& ReplacedName,
                          const plat::AnsiString& ReplacedNewName);

  // The settings the dataset layer gives before connecting and reads back after.
  const TKDRPassword& GetPasswordSetting() const { return FPassword; }
  void SetPassword(const TKDRPassword& Value) { FPassword = Value; }
  int32_t GetMaxSessionCount() const { return FMaxSessionCount; }
  void SetMaxSessionCount(int32_t Value) { FMaxSessionCount = Value; }
  int32_t GetPageSize() const { return FPageSize; }
  void SetPageSize(int32_t Value) { FPageSize = Value; }
  int32_t GetPageCountInExtent() const { return FPageCountInExtent; }
  void SetPageCountInExtent(int32_t Value) { FPageCountInExtent = Value; }

  bool GetIsOpened() const { return FDiskPageManager != nullptr; }
  bool GetSingleUserConnected() const { return FSingleUserConnected; }
  TKDRDiskPageManager* GetDiskPageManager() const { return FDiskPageManager.get(); }
  TKDRSystemDirectory* GetSystemDirectory() const { return FSystemDir.get(); }
  TKDRActiveSessionsFile* GetActiveSessionsFile() const { return FActiveSessionsFile.get(); }
  TKDRTableListFile* GetTableListFile() const { return FTableListFile.get(); }
  TKDRDatabaseTableLockManager* GetTableLockManager() const { return FTableLockManager.get(); }
  // What the disk tables' opens read and checked, kept while the file is open.
  TKDRDiskTableOpenCache& GetTableOpenCache() { return FTableOpenCache; }

  // Tries and pause of the tables byte.
  static constexpr int32_t TablesLockTryCount = 200;
  static constexpr uint32_t TablesLockDelayMS = 20;

private:
  // Opens the file for a first session; on failure everything is closed again.
  void OpenDatabase(bool Exclusive, bool& RepairNeeded);
  void CloseDatabase();
  // The open table list; ErrorCode when there is none.
  TKDRTableListFile& TableList(int32_t ErrorCode);
  // Before the session commits: every table writes the counters its
  // transaction kept in memory (defined with the disk table).
  void WritePendingTableCounters(int32_t SessionID);

  std::unique_ptr<TKDRSystemDirectory> FSystemDir;
  std::unique_ptr<TKDRActiveSessionsFile> FActiveSessionsFile;
  std::unique_ptr<TKDRTableListFile> FTableListFile;
  TKDRPassword FPassword;
  int32_t FMaxSessionCount = 0;
  int32_t FPageSize = 0;
  int32_t FPageCountInExtent = 0;
  std::unique_ptr<TKDRDatabaseTableLockManager> FTableLockManager;
  bool FSingleUserConnected = false;
  // The page manager while the file is open; the base's FPageManager names it.
  std::unique_ptr<TKDRDiskPageManager> FDiskPageManager;
  // Emptied as the file opens and closes: a new file object counts its changes anew.
  TKDRDiskTableOpenCache FTableOpenCache;
};

}  // namespace kdr
