// TKDRDiskDatabaseData: creating, opening and closing a database file with its
// catalog and lock manager, connecting sessions in single-user and multi-user
// mode, commit and rollback, and the table list operations of the disk tables.
#include "engine/tables/KDRDiskDatabase.h"

#include <algorithm>

#include "engine/foundation/KDRCursorSession.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/storage/KDRDiskFreeSpace.h"
#include "platform/Files.h"

namespace kdr {

namespace {

// The engine's own session, whose pages make up a new file's catalog.
constexpr int32_t EngineSession = -2;

}  // namespace

TKDRDiskDatabaseData::TKDRDiskDatabaseData() = default;

// An exception leaving a destructor would end the program, so errors from closing stop here.
TKDRDiskDatabaseData::~TKDRDiskDatabaseData() {
  try {
    CloseDatabase();
  } catch (...) {
    // Freeing never fails; the file is closed whatever happened.
  }
}

// Works through a page manager of its own and leaves the object closed; the first ConnectSession
// opens the file. FPageSize and FPageCountInExtent must fit 16 bits, because higher bits are cut
// off.
void TKDRDiskDatabaseData::CreateDatabase() {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  auto pageManager = std::make_unique<TKDRDiskPageManager>();
  try {
    pageManager->CreateAndOpenDatabase(FDatabaseName, FPassword, static_cast<uint16_t>(FPageSize),
                                       static_cast<uint16_t>(FPageCountInExtent));
    TKDRSystemDirectory directory(pageManager.get());
    TKDRActiveSessionsFile sessions(pageManager.get());
    TKDRTableListFile tables(pageManager.get());
    // The directory must exist before files are entered in it. Each CreateFile returns its first
    // page number, which the directory stores under the file's type and OpenDatabase later looks
    // up. Nothing of the catalog is committed until ApplyChanges runs for the engine's session.
    directory.CreateDirectory();
    directory.CreateFile(dbftActiveSessionsList, sessions.CreateFile(FMaxSessionCount));
    directory.CreateFile(dbftTablesList, tables.CreateFile());
    directory.SaveDirectory();
    pageManager->ApplyChanges(EngineSession);
  } catch (...) {
    // A file made here but left half-written goes again: opened later, it
    // would fail without being marked for repair. A file that could not be
    // made open was never touched.
    const bool made = pageManager->GetIsOpened();
    // An error while closing is swallowed so that the rethrow below reports the original one.
    try {
      pageManager->CloseDatabase();
    } catch (...) {
    }
    if (made) plat::DeleteFile(FDatabaseName);
    throw;
  }
  pageManager->CloseDatabase();
}

// Runs under FCSect, held by ConnectSession. On failure it calls CloseDatabase, which takes the
// same lock again, so the critical section must allow re-entry by its own thread.
void TKDRDiskDatabaseData::OpenDatabase(bool Exclusive, bool& RepairNeeded) {
  FTableOpenCache.Clear();
  FDiskPageManager = std::make_unique<TKDRDiskPageManager>();
  FPageManager = FDiskPageManager.get();
  try {
    // The modes go in as locals and are stored back after the open has succeeded; a failed open
    // leaves both fields as they were.
    bool readOnly = FReadOnly;
    bool multiUser = FMultiUser;
    FDiskPageManager->OpenDatabase(FDatabaseName, FPassword, readOnly, RepairNeeded, Exclusive, multiUser);
    FReadOnly = readOnly;
    FMultiUser = multiUser;
    // From here on the file decides: its page size and extent size replace whatever was set
    // before.
    FPassword = FDiskPageManager->GetPassword();
    FPageSize = FDiskPageManager->GetPageSize();
    FPageCountInExtent = FDiskPageManager->GetDBHeader().PageCountInExtent;

    // The order matters: both internal files get their first page from the loaded directory, and
    // the lock manager needs the session limit read from the sessions file. All of them keep
    // working on FDiskPageManager, so it must outlive them.
    FSystemDir = std::make_unique<TKDRSystemDirectory>(FDiskPageManager.get());
    FSystemDir->LoadDirectory();
    FActiveSessionsFile = std::make_unique<TKDRActiveSessionsFile>(FDiskPageManager.get());
    FActiveSessionsFile->OpenFile(FSystemDir->GetFileFirstPageNo(dbftActiveSessionsList));
    FMaxSessionCount = FActiveSessionsFile->GetMaxSessionCount();
    FTableListFile = std::make_unique<TKDRTableListFile>(FDiskPageManager.get());
    FTableListFile->OpenFile(FSystemDir->GetFileFirstPageNo(dbftTablesList));
    FTableListFile->Load();
    FTableLockManager = std::make_unique<TKDRDatabaseTableLockManager>(FMaxSessionCount, FDiskPageManager.get());
  } catch (...) {
    CloseDatabase();
    throw;
  }
}

// Can be called at any stage, also after a half-finished open, since members not yet created are
// skipped. The objects built on the page manager go first, and FPageManager, a plain pointer to
// it, is cleared before the manager is freed.
void TKDRDiskDatabaseData::CloseDatabase() {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  FTableOpenCache.Clear();
  FSystemDir.reset();
  FTableListFile.reset();
  FActiveSessionsFile.reset();
  FTableLockManager.reset();
  FSingleUserConnected = false;
  if (FDiskPageManager) FDiskPageManager->CloseDatabase();
  FPageManager = nullptr;
  FDiskPageManager.reset();
}

// The first session opens the file and sets the mode; later ones must ask for the same mode or get
// error 20235.
void TKDRDiskDatabaseData::ConnectSession(TKDRBaseSession* Session) {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  // Noted before OpenDatabase creates the manager, because the error path must know whether this
  // call opened the file. If it did not, other sessions may be using it.
  const bool opening = !FDiskPageManager;
  if (opening) {
    FMultiUser = Session->GetMultiUser();
    bool repairNeeded = false;
    OpenDatabase(Session->GetExclusive(), repairNeeded);
    Session->SetRepairNeeded(repairNeeded);
    // Opening can settle on another mode than the one asked for. The session takes it over, so it
    // passes the mode check below.
    Session->SetMultiUser(FMultiUser);
  }
  try {
    if (Session->GetMultiUser() != FMultiUser)
      throw EKDRException(20235, "Cannot open database in multi-user and signle-user mode at the same time");
    if (FMultiUser) {
      Session->SetSessionID(FActiveSessionsFile->MultiUserConnect());
    } else {
      // In single-user mode all sessions share ID 0 and one connection in the sessions file. The
      // first to succeed makes it, and later ones find FSingleUserConnected set.
      Session->SetSessionID(0);
      if (!FSingleUserConnected) {
        FSingleUserConnected = FActiveSessionsFile->SingleUserConnect();
        // Another process has the file open: this one goes on read-only.
        if (!FSingleUserConnected) FReadOnly = true;
      }
    }
  } catch (...) {
    // A file opened for a session that could not connect is not left open
    // without any session.
    if (opening) CloseDatabase();
    throw;
  }
  // Entered last, so a session that failed to connect is not in the list and DisconnectSession
  // ignores it.
  FSessionList.push_back(Session);
}

void TKDRDiskDatabaseData::DisconnectSession(TKDRBaseSession* Session) {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  auto found = std::find(FSessionList.begin(), FSessionList.end(), Session);
  if (found == FSessionList.end()) return;
  if (FActiveSessionsFile) {
    if (Session->GetMultiUser()) {
      FActiveSessionsFile->MultiUserDisconnect(Session->GetSessionID());
    } else if (FSingleUserConnected && FSessionList.size() == 1) {
      FActiveSessionsFile->SingleUserDisconnect();
      FSingleUserConnected = false;
    }
  }
  FSessionList.erase(found);
  if (FSessionList.empty()) {
    // Must come before CloseDatabase, which frees the page manager and the lock manager that a
    // rollback works on.
    if (Session->GetInTransaction()) Session->Rollback();
    CloseDatabase();
  }
}

// Appends to List and keeps what it already held; with the database closed it adds nothing. The
// names come from the list in memory, without reading it again.
void TKDRDiskDatabaseData::GetTablesList(std::vector<std::string>& List) {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  if (!FTableListFile) return;
  std::vector<std::string> names;
  FTableListFile->GetTablesList(names);
  List.insert(List.end(), names.begin(), names.end());
}

int32_t TKDRDiskDatabaseData::GetNewObjectId() {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  if (!FDiskPageManager) throw EKDRException(30399, "Error - database file is not opened.");
  return FDiskPageManager->GetNextObjectID(5, 100);
}

// First the locks of modified tables, then the pages. If the locks cannot be had, the error comes
// before anything is written, and the transaction locks stay until a Rollback clears them.
void TKDRDiskDatabaseData::Commit(int32_t SessionID, bool DoFlushBuffers) {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  if (FMultiUser && FTableLockManager && !FTableLockManager->AddRWLocksBeforeCommit(SessionID))
    throw EKDRException(20233, "Cannot commit changes. Locks of modified tables failed");
  // Written before the pages are applied, so that the counters go out with the same commit as the
  // rows they describe.
  WritePendingTableCounters(SessionID);
  if (DoFlushBuffers && FDiskPageManager) {
    // Flushed, the commit orders its writes so that a power loss cannot tear it unseen.
    FDiskPageManager->ApplyChangesDurably(SessionID);
  } else {
    TKDRDatabaseData::Commit(SessionID, DoFlushBuffers);
  }
  // Released after the changes are applied; earlier, another session could lock these tables while
  // the file still held their old pages.
  if (FMultiUser && FTableLockManager) FTableLockManager->ClearTransactionLocks(SessionID);
}

// Also clears the transaction locks that a failed Commit leaves behind.
void TKDRDiskDatabaseData::Rollback(int32_t SessionID) {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  if (FMultiUser && FTableLockManager) FTableLockManager->ClearTransactionLocks(SessionID);
  TKDRDatabaseData::Rollback(SessionID);
}

void TKDRDiskDatabaseData::FlushBuffers() {
  if (FDiskPageManager) FDiskPageManager->GetDatabaseFile().FlushFileBuffers();
}

void TKDRDiskDatabaseData::TruncateDatabase() {
  if (FDiskPageManager) FDiskPageManager->TruncateDatabase();
}

// The count comes from the sessions file, so there is no answer without an open database, and the
// call raises 20156 instead of returning 0.
int32_t TKDRDiskDatabaseData::GetDBFileConnectionsCount() {
  if (!FActiveSessionsFile)
    throw EKDRException(20156, "Cannot perform this operation (%s) on closed internal file", {"LockFile"});
  return FActiveSessionsFile->GetDBFileConnectionsCount();
}

// Another process may hold the lock for a moment, so the attempt is repeated up to
// TablesLockTryCount times with a pause in between. A closed database gives the same error,
// without waiting.
void TKDRDiskDatabaseData::LockTables() {
  TKDRDiskPageManager* pageManager = FDiskPageManager.get();
  if (!pageManager ||
      !KDRRetryOperation([pageManager] { return pageManager->LockTables(); }, TablesLockTryCount, TablesLockDelayMS))
    throw EKDRException(20210, "Database tables are locked");
}

// Pairs with a successful LockTables; a closed database and a refused unlock both raise 20211.
void TKDRDiskDatabaseData::UnlockTables() {
  if (!FDiskPageManager || !FDiskPageManager->UnlockTables())
    throw EKDRException(20211, "Cannot unlock database tables");
}

bool TKDRDiskDatabaseData::GetSuppressDBHeaderErrors() {
  TKDRDatabaseFreeSpaceManager* freeSpace = FDiskPageManager ? FDiskPageManager->GetFreeSpaceManager() : nullptr;
  return freeSpace && freeSpace->GetSuppressDBHeaderErrors();
}

// The setting lives in the free space manager, which exists just while the database is open. A
// value set earlier has no effect, and closing loses it.
void TKDRDiskDatabaseData::SetSuppressDBHeaderErrors(bool Value) {
  TKDRDatabaseFreeSpaceManager* freeSpace = FDiskPageManager ? FDiskPageManager->GetFreeSpaceManager() : nullptr;
  if (freeSpace) freeSpace->SetSuppressDBHeaderErrors(Value);
}

bool TKDRDiskDatabaseData::GetEncrypted() const { return FDiskPageManager && FDiskPageManager->GetEncrypted(); }

// The caller's code tells which operation met a closed database: 20129 for adding and looking up,
// 20130 for removing, 20131 for renaming and replacing. Callers must hold FCSect while they use
// the reference, as CloseDatabase frees the object.
TKDRTableListFile& TKDRDiskDatabaseData::TableList(int32_t ErrorCode) {
  if (!FTableListFile) throw EKDRException(ErrorCode, "Pointer is nil");
  return *FTableListFile;
}

// The list is read again before every change: another process may have
// changed it since, and saving a stale copy would drop its change. Callers
// hold the tables lock meanwhile.
void TKDRDiskDatabaseData::AddTableToList(int32_t TableID, const plat::AnsiString& TableName,
                                          int32_t MetadataFilePageNo, int32_t MostUpdatedFilePageNo,
                                          int32_t LocksFilePageNo) {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  TKDRTableListFile& list = TableList(20129);
  list.Load();
  list.AddTable(TableID, TableName, MetadataFilePageNo, MostUpdatedFilePageNo, LocksFilePageNo);
  list.Save();
}

void TKDRDiskDatabaseData::GetTableFilePages(const plat::AnsiString& TableName, int32_t& TableID,
                                             int32_t& MetadataFilePageNo, int32_t& MostUpdatedFilePageNo,
                                             int32_t& LocksFilePageNo) {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  // A lookup uses the list as last loaded and does not read it again, unlike the changes around
  // it.
  TableList(20129).OpenTable(TableName, TableID, MetadataFilePageNo, MostUpdatedFilePageNo, LocksFilePageNo);
}

void TKDRDiskDatabaseData::RemoveTableFromList(const plat::AnsiString& TableName) {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  TKDRTableListFile& list = TableList(20130);
  // Load, change and Save belong together under one FCSect hold, so sessions of this process
  // cannot mix their changes. If RemoveTable throws, Save is not reached.
  list.Load();
  list.RemoveTable(TableName);
  list.Save();
}

void TKDRDiskDatabaseData::RenameTableInList(const plat::AnsiString& TableName, const plat::AnsiString& NewTableName) {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  TKDRTableListFile& list = TableList(20131);
  list.Load();
  list.RenameTable(TableName, NewTableName);
  list.Save();
}

// Puts one table in another's place, keeping the replaced one under a new name. With "new"
// replacing "t" and "old" as the new name, "t" becomes "old" and then "new" becomes "t".
void TKDRDiskDatabaseData::ReplaceTableInList(const plat::AnsiString& TableName, const plat::AnsiString& ReplacedName,
                                              const plat::AnsiString& ReplacedNewName) {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  TKDRTableListFile& list = TableList(20131);
  list.Load();
  // This rename must come first to free the name; the other way round, two tables would be called
  // ReplacedName for a while. One Save covers both steps, so no list with just the first rename is
  // saved here.
  list.RenameTable(ReplacedName, ReplacedNewName);
  list.RenameTable(TableName, ReplacedName);
  list.Save();
}

}  // namespace kdr
