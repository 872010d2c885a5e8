// The catalogs of a database file, each kept in an internal file: the system
// directory (always starting at page 2) lists the system files by type with
// their first pages; the table list names every table with its object ID and
// the first pages of its per-table files; the session slots give every session
// connected to the file, in any process, its session ID.
//
// TKDRSystemDirectoryListItem, 5 bytes:
//   0    1    FileID               TKDRDBFileType of the system file
//   1    4    FirstPageNo          int32, first page of that file
// System directory: a transacted internal file of page type
// ptFileSystemDirectory whose first page is page 2; content = the items one
// after another, uncompressed; item count = content size div 5.
//
// TKDRTableListItem, 272 bytes:
//   0    256  TableName            short string: length byte, then up to 255
//                                  ANSI characters; bytes after the name undefined
//   256  4    TableID              int32, the table's object ID
//   260  4    MetaDataFilePageNo   int32, first page of the metadata file
//   264  4    MostUpdatedFilePageNo int32, first page of the MostUpdated file
//   268  4    LocksFilePageNo      int32, first page of the locks file; also the
//                                  table's identity in the lock manager
// Table list: a transacted internal file of page type ptTableList; content =
// the items one after another in creation order, uncompressed; item count =
// content size div 272.
//
// Session slots: a direct internal file of page type ptActiveSessionList whose
// Size is the maximum session count N; one byte per slot at positions
// 0 .. N - 1. The bytes' values carry no meaning: a slot is taken while some
// process holds a byte-range lock on its byte. Byte 0 of the file's first page
// (its file lock) serialises slot searches between processes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/KDRDiskInternalFiles.h"
#include "platform/AnsiText.h"

namespace kdr {

enum TKDRDBFileType : uint8_t { dbftUnknown = 0, dbftTablesList = 1, dbftActiveSessionsList = 2 };

// The page every system directory starts on.
inline constexpr int32_t KDRSystemDirectoryPageNo = 2;
inline constexpr int32_t KDRSystemDirectoryListItemSize = 5;
inline constexpr int32_t KDRTableListItemSize = 272;
inline constexpr size_t KDRMaxTableNameLength = 255;

struct TKDRSystemDirectoryListItem {
  uint8_t FileID = dbftUnknown;
  int32_t FirstPageNo = -1;
};

struct TKDRTableListItem {
  plat::AnsiString TableName;
  int32_t TableID = 0;
  int32_t MetaDataFilePageNo = -1;
  int32_t MostUpdatedFilePageNo = -1;
  int32_t LocksFilePageNo = -1;
};

class TKDRSystemDirectory {
public:
  // PageManager: the database's page store, not owned.
  explicit TKDRSystemDirectory(TKDRDiskPageManager* PageManager);

  // Creates the directory's file, which must land on page 2.
  void CreateDirectory();
  void LoadDirectory();
  void SaveDirectory();
  // Appends an item in memory; SaveDirectory makes it durable.
  void CreateFile(TKDRDBFileType FileType, int32_t FirstPageNo);
  // FirstPageNo of the first item of that type; -1 when there is none.
  int32_t GetFileFirstPageNo(TKDRDBFileType FileType) const;

  const std::vector<TKDRSystemDirectoryListItem>& GetFileList() const { return FFileList; }

private:
  TKDRDiskPageManager* LPageManager;  // the database's page store, not owned
  std::unique_ptr<TKDRInternalDBTransactedAccessFile> FHandle;
  std::vector<TKDRSystemDirectoryListItem> FFileList;
};

class TKDRTableListFile {
public:
  // PageManager: the database's page store, not owned.
  explicit TKDRTableListFile(TKDRDiskPageManager* PageManager);

  // Creates a new empty table list for session -2 and returns its first page.
  int32_t CreateFile();
  void OpenFile(int32_t aStartPageNo);
  void CloseFile();
  void Load();
  void Save();

  // These change the list in memory only; Save makes the change durable.
  void AddTable(int32_t TableID, const plat::AnsiString& TableName, int32_t MetadataFilePageNo,
                int32_t MostUpdatedFilePageNo, int32_t LocksFilePageNo);
  void OpenTable(const plat::AnsiString& TableName, int32_t& TableID, int32_t& MetadataFilePageNo,
                 int32_t& MostUpdatedFilePageNo, int32_t& LocksFilePageNo) const;
  void RemoveTable(const plat::AnsiString& TableName);
  void RenameTable(const plat::AnsiString& TableName, const plat::AnsiString& NewTableName);
  bool TableExists(const plat::AnsiString& TableName) const;
  // Loads the list, then gives its names in stored order.
  void GetTablesList(std::vector<std::string>& List);

  int32_t GetStartPageNo() const;
  bool GetIsOpened() const { return FHandle != nullptr; }
  const std::vector<TKDRTableListItem>& GetTableList() const { return FTableList; }

private:
  // Position of the first item whose name matches, ignoring case; -1 when none.
  int32_t Find(const plat::AnsiString& TableName) const;
  TKDRInternalDBTransactedAccessFile& Handle(const char* Operation) const;

  TKDRDiskPageManager* LPageManager;  // the database's page store, not owned
  std::unique_ptr<TKDRInternalDBTransactedAccessFile> FHandle;
  std::vector<TKDRTableListItem> FTableList;
};

class TKDRActiveSessionsFile {
public:
  // PageManager: the database's page store, not owned.
  explicit TKDRActiveSessionsFile(TKDRDiskPageManager* PageManager);

  // Creates the slot file of aMaxSessionCount slots and returns its first page.
  int32_t CreateFile(int32_t aMaxSessionCount);
  // Binds a direct file object to the slot file at aStartPageNo; the slot
  // count is the smaller of the stored Size and the file's usable size.
  void OpenFile(int32_t aStartPageNo);
  void CloseFile();

  // The new session's ID: the first slot whose byte could be locked; 0 at
  // once when the database is not in multi-user mode.
  int32_t MultiUserConnect();
  void MultiUserDisconnect(int32_t SessionID);
  // Takes every slot when none is taken by anyone; the result says whether it did.
  bool SingleUserConnect();
  void SingleUserDisconnect();
  // The number of taken slots, this process's included.
  int32_t GetDBFileConnectionsCount();

  int32_t GetStartPageNo() const;
  int32_t GetMaxSessionCount() const { return FMaxSessionCount; }

  // Tries and pause of the sessions-file lock.
  static constexpr int32_t LockTryCount = 4500;
  static constexpr uint32_t LockDelayMS = 20;

private:
  // Runs Operation inside the sessions-file lock; ErrorCode goes with the
  // "Cannot unlock sessions file" failure of the lock or its release.
  template <class OperationT>
  auto WithFileLock(int32_t ErrorCode, OperationT Operation) -> decltype(Operation());
  TKDRInternalDBDirectAccessFile& Handle(int32_t ErrorCode);

  TKDRDiskPageManager* LPageManager;  // the database's page store, not owned
  std::unique_ptr<TKDRInternalDBDirectAccessFile> FHandle;
  int32_t FMaxSessionCount = 0;
};

}  // namespace kdr
