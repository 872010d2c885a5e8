// KDRDiskTable: the life of a disk table: creating it with its three files
// in one commit, opening and closing it with its table locks, deleting,
// emptying and renaming it, and keeping its metadata in step when fields
// are renamed and indexes added or dropped.
#include "engine/tables/KDRDiskTable.h"

#include <algorithm>
#include <utility>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/tables/KDRBaseConstraintManager.h"
#include "engine/tables/KDRBaseFieldManager.h"
#include "engine/tables/KDRBaseIndexManager.h"
#include "engine/tables/KDRDiskDatabase.h"
#include "engine/tables/KDRDiskTableGuards.h"
#include "platform/AnsiText.h"

namespace kdr {

// The new object gets its table name before AddTableData takes ownership, so it is never listed
// without one. The caller receives a plain pointer; the database's list owns the object. FCSect is
// held for the whole step.
TKDRTableData* TKDRDiskDatabaseData::CreateTableData(TKDRCursor* Cursor) {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  auto table = std::make_unique<TKDRDiskTableData>(this);
  table->SetTableName(Cursor->FTableName);
  return AddTableData(std::move(table));
}

// Visits each listed table under FCSect. The cast lets table objects that are not disk tables pass
// untouched.
void TKDRDiskDatabaseData::WritePendingTableCounters(int32_t SessionID) {
  std::lock_guard<plat::TCriticalSection> guard(FCSect);
  for (const auto& table : FTableDataList)
    if (auto* disk = dynamic_cast<TKDRDiskTableData*>(table.get())) disk->WritePendingMostUpdated(SessionID);
}

TKDRDiskTableData::TKDRDiskTableData(TKDRDiskDatabaseData* aDatabaseData)
    : TKDRTableData(aDatabaseData), LDiskDatabaseData(aDatabaseData) {
  FPageManager = aDatabaseData->GetPageManager();
}

// The BLOB manager was built with plain pointers to the field and record managers, which belong to
// the base class and outlive this body.
TKDRDiskTableData::~TKDRDiskTableData() {
  // The index manager uses the temporary page manager, so it goes first.
  FBlobManager.reset();
  FIndexManager.reset();
  FTemporaryPageManager.reset();
}

TKDRDiskPageManager* TKDRDiskTableData::DiskPageManager() const { return LDiskDatabaseData->GetDiskPageManager(); }

bool TKDRDiskTableData::IsMultiUser() const { return LDiskDatabaseData->GetMultiUser(); }

// Without a cursor, or with a cursor that has no session, the answer is -2, the same session
// number under which this class creates tables, renames fields and commits table list changes.
int32_t TKDRDiskTableData::SessionIDOf(TKDRCursor* Cursor) const {
  return Cursor && Cursor->FSession ? Cursor->FSession->GetSessionID() : -2;
}

// The cast holds because CreateRecordManager and OpenTable both store a TKDRDiskRecordManager. The
// result is null while the table's objects are not loaded.
TKDRDiskRecordManager* TKDRDiskTableData::GetDiskRecordManager() const {
  return static_cast<TKDRDiskRecordManager*>(FRecordManager.get());
}

// Needs the field manager with its definitions and the MostUpdated file in place, since the record
// manager keeps working with pointers to both and takes its buffer sizes from the field
// definitions. The caller stores the result in FRecordManager.
std::unique_ptr<TKDRBaseRecordManager> TKDRDiskTableData::CreateRecordManager() {
  FRecordManager.reset();
  TKDRFieldDefs* defs = FFieldManager->GetFieldDefs();
  if (defs->GetCount() == 0) throw EKDRException(20142, "Error creating table - no fields were specified");
  auto records = std::make_unique<TKDRDiskRecordManager>(FPageManager, FFieldManager.get(),
                                                         FTableMostUpdatedFile.get(), FTableID);
  records->Init(defs->GetMemoryRecordBufferSize(), defs->GetDiskRecordBufferSize(), defs->GetCount());
  return records;
}

// The disk table supplies the manager object first, then hands the definitions to the base
// version.
void TKDRDiskTableData::CreateFieldManager(TKDRFieldDefs& FieldDefs) {
  FFieldManager = std::make_unique<TKDRBaseFieldManager>(this);
  TKDRTableData::CreateFieldManager(FieldDefs);
}

void TKDRDiskTableData::CreateIndexManager(TKDRIndexDefs& IndexDefs) {
  // The old index manager must go before the temporary page manager it points to, and the new pair
  // is built in the opposite order.
  FIndexManager.reset();
  FTemporaryPageManager.reset();
  FTemporaryPageManager =
      std::make_unique<TKDRTemporaryPageManager>(FDisableTempFiles, KDRMemoryManager->GetFreeMemorySize());
  FIndexManager = std::make_unique<TKDRBaseIndexManager>(this, FTemporaryPageManager.get());
  TKDRTableData::CreateIndexManager(IndexDefs);
}

void TKDRDiskTableData::CreateConstraintManager(TKDRConstraintDefs& ConstraintDefs) {
  FConstraintManager.reset();
  // Object ids and table names are put into the caller's definitions first, so the manager is
  // assigned complete ones.
  AssignObjectIds(ConstraintDefs);
  for (int32_t i = 0; i < ConstraintDefs.GetCount(); ++i) {
    TKDRConstraintDef* def = ConstraintDefs.GetDef(i);
    // The constraint type decides which class the definition is cast to: ctPK and ctUnique are
    // TKDRConstraintDefUnique, ctNotNull and ctCheck are TKDRColumnConstraintDef. A new type needs
    // its own case here, otherwise creating the table ends with error 30040.
    switch (def->GetConstraintType()) {
      case ctPK:
      case ctUnique:
        static_cast<TKDRConstraintDefUnique*>(def)->SetTableName(GetTableName());
        break;
      case ctNotNull:
      case ctCheck:
        static_cast<TKDRColumnConstraintDef*>(def)->SetTableName(GetTableName());
        break;
      default:
        throw EKDRException(30040, "Not implemented yet");
    }
  }
  FConstraintManager = std::make_unique<TKDRBaseConstraintManager>(this);
  FConstraintManager->GetConstraintDefs()->Assign(ConstraintDefs);
  FConstraintManager->LinkObjectIds();
  FConstraintManager->FillConstraintAutoNames();
}

void TKDRDiskTableData::ApplyChanges(int32_t SessionID, bool InTransaction) {
  // Counters kept in memory must reach their pages before the base version applies the session's
  // changes, or they would miss this commit. Inside a transaction they stay in memory until the
  // session commits.
  if (!InTransaction) WritePendingMostUpdated(SessionID);
  TKDRTableData::ApplyChanges(SessionID, InTransaction);
  if (FTemporaryPageManager) FTemporaryPageManager->ApplyChanges(SessionID);
}

void TKDRDiskTableData::CancelChanges(int32_t SessionID, bool InTransaction) {
  // The session's file goes back to its committed content.
  if (!InTransaction) FMostUpdatedCopy.ClearFor(SessionID);
  TKDRTableData::CancelChanges(SessionID, InTransaction);
  // Temporary pages are cancelled whether or not a transaction is running; the pointer is null
  // once the table's objects are freed.
  if (FTemporaryPageManager) FTemporaryPageManager->CancelChanges(SessionID);
}

void TKDRDiskTableData::FreeTableObjects() {
  // The cache count has to be read while the BLOB manager still exists. The exception waits until
  // everything is freed, so even when 20150 is thrown the table holds no managers or files.
  const bool cachesLeft = FBlobManager && FBlobManager->GetCacheCount() > 0;
  FRecordManager.reset();
  FConstraintManager.reset();
  FIndexManager.reset();  // before the temporary page manager it uses
  FTemporaryPageManager.reset();
  FFieldManager.reset();
  FBlobManager.reset();
  FTableLocksFile.reset();
  FTableMetadataFile.reset();
  FTableMostUpdatedFile.reset();
  FMostUpdatedCopy.Clear();
  if (cachesLeft) throw EKDRException(20150, "Blob cache not released");
}

// Builds files, managers and page indexes under session -2, enters the table in the table list and
// commits once. Any failure frees the objects and cancels the pages, so neither files nor list
// entry remain. Index and constraint lists may be null and then count as empty; a null or empty
// field list is refused before anything is created.
void TKDRDiskTableData::CreateTable(TKDRCursor* Cursor, TKDRFieldDefs* FieldDefs, TKDRIndexDefs* IndexDefs,
                                    TKDRConstraintDefs* ConstraintDefs) {
  TTableLockGuard lock(this);
  if (!FieldDefs || FieldDefs->GetCount() == 0)
    throw EKDRException(20128, "Error creating table - no fields were specified");
  SetTableName(Cursor->FTableName);
  FDisableTempFiles = Cursor->FDisableTempFiles;
  FTableID = LDiskDatabaseData->GetNewObjectId();
  LDiskDatabaseData->LockTables();
  TTablesLockGuard tablesLock(LDiskDatabaseData);
  try {
    TKDRDiskPageManager* pages = DiskPageManager();
    FTableLocksFile = std::make_unique<TKDRTableLocksFile>(pages);
    // The locks file is sized for the largest number of sessions: at 12 bytes a slot, 100 sessions
    // take 1200 bytes. Its page number is kept for the table list entry below.
    const int32_t locksPageNo = FTableLocksFile->CreateFile(LDiskDatabaseData->GetMaxSessionCount());
    FTableMetadataFile = std::make_unique<TKDRInternalDBTransactedAccessFile>(pages, ptTableMetaData);
    FTableMetadataFile->CreateFile(-2);
    FTableMostUpdatedFile = std::make_unique<TKDRInternalDBTransactedAccessFile>(pages, ptTableMostUpdated);
    FTableMostUpdatedFile->CreateFile(-2);
    try {
      TKDRIndexDefs noIndexes;
      TKDRConstraintDefs noConstraints;
      // The field manager comes first because the record and BLOB managers are given pointers to
      // it; the BLOB manager also needs the record manager.
      CreateFieldManager(*FieldDefs);
      CreateIndexManager(IndexDefs ? *IndexDefs : noIndexes);
      CreateConstraintManager(ConstraintDefs ? *ConstraintDefs : noConstraints);
      FRecordManager = CreateRecordManager();
      FBlobManager = std::make_unique<TKDRDiskBlobManager>(FPageManager, FFieldManager.get(), FRecordManager.get());
      // The counters come from the field and record managers, so both must exist by now.
      SaveMostUpdated(-2);
      GetDiskRecordManager()->CreateRecordPageIndex();
      if (FFieldManager->BlobFieldsPresent()) FBlobManager->CreateBlobPageIndex();
      FIndexManager->CreateIndexesByIndexDefs(nullptr);
      // The metadata holds the root pages of the record-page and BLOB-page indexes along with the
      // index definitions, so it can be saved only after those have been created.
      SaveMetadata(-2);
      // These three page numbers are what OpenTable later looks up by table name to find the files
      // again.
      LDiskDatabaseData->AddTableToList(FTableID, plat::Utf8ToAnsi(GetTableName()),
                                        FTableMetadataFile->GetStartPageNo(), FTableMostUpdatedFile->GetStartPageNo(),
                                        locksPageNo);
    } catch (...) {
      FreeTableObjects();
      throw;
    }
    // The table is complete on disk once committed; a cursor opens it anew.
    FreeTableObjects();
    FPageManager->ApplyChanges(-2);
  } catch (...) {
    FPageManager->CancelChanges(-2);
    throw;
  }
  tablesLock.Release();
}

// The first cursor loads files, managers and definitions; later cursors share them and add just
// their own table lock. A failure while loading frees everything again, so the next attempt starts
// from nothing.
void TKDRDiskTableData::OpenTable(TKDRCursor* Cursor) {
  TTableLockGuard lock(this);
  // When FIsChangingTableList is set, the caller already holds the tables lock, so it is neither
  // taken nor released here.
  if (!FIsChangingTableList) LDiskDatabaseData->LockTables();
  TTablesLockGuard tablesLock(LDiskDatabaseData, !FIsChangingTableList);
  // An exclusive cursor cannot join a table that is open in shared mode: with cursor A open
  // normally, cursor B asking for exclusive use gets 20242 before any lock is tried.
  if (!FCursorList.empty() && Cursor->FExclusive && !FExclusive)
    throw EKDRException(20242, "Cannot access table '%s' in exclusive mode. Table is open by another cursors",
                        {GetTableName()});
  const int32_t session = SessionIDOf(Cursor);
  if (FCursorList.empty()) {
    try {
      FDisableTempFiles = Cursor->FDisableTempFiles;
      int32_t metadataPageNo = -1, mostUpdatedPageNo = -1, locksPageNo = -1;
      LDiskDatabaseData->GetTableFilePages(plat::Utf8ToAnsi(GetTableName()), FTableID, metadataPageNo,
                                           mostUpdatedPageNo, locksPageNo);
      TKDRDiskPageManager* pages = DiskPageManager();
      FTableLocksFile = std::make_unique<TKDRTableLocksFile>(pages);
      FTableLocksFile->OpenFile(locksPageNo);
      FTableMetadataFile = std::make_unique<TKDRInternalDBTransactedAccessFile>(pages, ptTableMetaData);
      FTableMetadataFile->OpenFile(metadataPageNo);
      FTableMostUpdatedFile = std::make_unique<TKDRInternalDBTransactedAccessFile>(pages, ptTableMostUpdated);
      FTableMostUpdatedFile->OpenFile(mostUpdatedPageNo);
      FFieldManager = std::make_unique<TKDRBaseFieldManager>(this);
      FTemporaryPageManager =
          std::make_unique<TKDRTemporaryPageManager>(FDisableTempFiles, KDRMemoryManager->GetFreeMemorySize());
      FIndexManager = std::make_unique<TKDRBaseIndexManager>(this, FTemporaryPageManager.get());
      FConstraintManager = std::make_unique<TKDRBaseConstraintManager>(this);
      FRecordManager = std::make_unique<TKDRDiskRecordManager>(FPageManager, FFieldManager.get(),
                                                               FTableMostUpdatedFile.get(), FTableID);
      FBlobManager = std::make_unique<TKDRDiskBlobManager>(FPageManager, FFieldManager.get(), FRecordManager.get());
      // Loading fills the managers created above, so all of them must exist first.
      LoadMetadata(session);
      TKDRFieldDefs* defs = FFieldManager->GetFieldDefs();
      if (defs->GetCount() == 0) throw EKDRException(20142, "Error creating table - no fields were specified");
      // The record manager is initialised only now because its buffer sizes and field count follow
      // from the definitions just loaded.
      GetDiskRecordManager()->Init(defs->GetMemoryRecordBufferSize(), defs->GetDiskRecordBufferSize(),
                                   defs->GetCount());
      if (GetIsRepairing()) {
        LoadOrRepair(session);
      } else {
        LoadMostUpdated(session);
        // A stored record count that the record pages do not bear out is
        // damage; counting on would number records that are not there. A
        // count found good holds while the file is unchanged.
        TKDRDiskTableOpenCache& cache = LDiskDatabaseData->GetTableOpenCache();
        uint64_t fileChanges = 0;
        // The change count is filled in only when the cache may serve this session, hence the
        // order of the two tests. If the count was noted at change 7 and the file is still at 7,
        // validation is skipped; at 8 it runs again.
        if (!OpenCacheHolds(session, fileChanges) ||
            !cache.GetRecordCountChecked(FTableID, metadataPageNo, fileChanges)) {
          GetDiskRecordManager()->ValidateRecordCount(session);
          // Asked again after validating, so that the result is noted under the change count that
          // holds now.
          if (OpenCacheHolds(session, fileChanges))
            cache.NoteRecordCountChecked(FTableID, metadataPageNo, fileChanges);
        }
      }
      FExclusive = Cursor->FExclusive;
    } catch (...) {
      // Freeing can itself throw 20150; that is swallowed so the caller sees the error that
      // stopped the opening.
      try {
        FreeTableObjects();
      } catch (...) {
      }
      throw;
    }
  }
  TKDRTableData::OpenTable(Cursor);
  if (Cursor->FExclusive) {
    // An exclusive cursor takes ltX and any other ltIS, each with up to 50 tries.
    if (!LockTable(session, ltX, OpenLockTryCount, OpenLockDelay, true))
      throw EKDRException(20208, "Cannot access table '%s' in exclusive mode. Table is open by another user",
                          {GetTableName()});
  } else if (!LockTable(session, ltIS, OpenLockTryCount, OpenLockDelay, true)) {
    throw EKDRException(20209, "Cannot open table '%s'. Table is locked", {GetTableName()});
  }
  // Tells CloseTable that this cursor has a lock to give back.
  Cursor->FTableLockedByCursor = true;
  tablesLock.Release();
}

void TKDRDiskTableData::CloseTable(TKDRCursor* Cursor) {
  TTableLockGuard lock(this);
  const bool listed = std::find(FCursorList.begin(), FCursorList.end(), Cursor) != FCursorList.end();
  // The last cursor takes the file objects with it: counters that a
  // transaction kept in memory go to its pages first, to be committed or
  // rolled back with the rest of its changes.
  if (listed && FCursorList.size() == 1) WritePendingMostUpdated(FMostUpdatedCopy.PendingSession());
  if (listed && FTableLocksFile && Cursor->FTableLockedByCursor) {
    // The lock type is worked out from the cursor's FExclusive, so the flag must have the same
    // value as at opening. That is why methods that force it to true keep their guard until after
    // CloseTable. The unlock also has to precede FreeTableObjects, which drops the locks file.
    UnlockTable(SessionIDOf(Cursor), Cursor->FExclusive ? ltX : ltIS, false);
    Cursor->FTableLockedByCursor = false;
  }
  TKDRTableData::CloseTable(Cursor);
  if (FCursorList.empty()) FreeTableObjects();
}

void TKDRDiskTableData::FreeIfNoCursorsConnected() {
  if (FCursorList.empty()) FDatabaseData->FreeTableData(this);
}

// Opens the table exclusively, frees its content and files page by page owner, then removes the
// list entry and commits under session -2. The managers must be open for this, since they know
// which pages belong to the table.
void TKDRDiskTableData::DeleteTable(TKDRCursor* Cursor, bool DesignMode) {
  TTableLockGuard lock(this);
  TKDRTableData::DeleteTable(Cursor, DesignMode);
  LDiskDatabaseData->LockTables();
  TTablesLockGuard tablesLock(LDiskDatabaseData);
  TFlagGuard changing(FIsChangingTableList, true);
  TFlagGuard exclusive(Cursor->FExclusive, true);
  OpenTable(Cursor);
  const int32_t session = SessionIDOf(Cursor);
  try {
    DeleteAllIndexes(nullptr);
    FBlobManager->Delete(-2);
    GetDiskRecordManager()->Delete(-2);
    // The lock is released while its file still exists, and the cursor's flag is cleared so that
    // CloseTable does not try to unlock in a deleted file.
    UnlockTable(session, ltX, false);
    Cursor->FTableLockedByCursor = false;
    // Dropped because CloseTable would otherwise write pending counters into the MostUpdated file
    // deleted below.
    FMostUpdatedCopy.Clear();
    LDiskDatabaseData->GetTableOpenCache().Drop(FTableID);
    FTableLocksFile->DeleteFile();
    FTableMetadataFile->DeleteFile(-2, -1);
    FTableMostUpdatedFile->DeleteFile(-2, -1);
  } catch (...) {
    // After a failure part-way the table is still closed, taken off the list and committed, as
    // some of its pages may already be gone. Errors in this step are dropped in favour of the
    // first one.
    try {
      CloseTable(Cursor);
      LDiskDatabaseData->RemoveTableFromList(plat::Utf8ToAnsi(GetTableName()));
      FPageManager->ApplyChanges(-2);
    } catch (...) {
    }
    throw;
  }
  CloseTable(Cursor);
  LDiskDatabaseData->RemoveTableFromList(plat::Utf8ToAnsi(GetTableName()));
  FPageManager->ApplyChanges(-2);
  tablesLock.Release();
}

void TKDRDiskTableData::EmptyTable(TKDRCursor* Cursor) {
  TTableLockGuard lock(this);
  // Exclusive mode is forced for the duration, whatever the cursor asked for, and covers the
  // closing as well.
  TFlagGuard exclusive(Cursor->FExclusive, true);
  OpenTable(Cursor);
  const int32_t session = SessionIDOf(Cursor);
  try {
    TKDRTableData::EmptyTable(Cursor);
    FBlobManager->Empty(session);
    GetDiskRecordManager()->Empty(session);
    // Saved after the managers have been emptied, so that the file receives the new counters.
    SaveMostUpdated(session);
    ApplyChanges(session, Cursor->FSession && Cursor->FSession->GetInTransaction());
  } catch (...) {
    try {
      CloseTable(Cursor);
    } catch (...) {
    }
    throw;
  }
  CloseTable(Cursor);
}

// Only the entry in the table list changes; the table's files stay where they are. Opening and
// closing exclusively first proves that nobody else has the table open, and the tables lock held
// throughout keeps it so until the commit.
void TKDRDiskTableData::RenameTable(const std::string& NewTableName, TKDRCursor* Cursor) {
  TTableLockGuard lock(this);
  LDiskDatabaseData->LockTables();
  TTablesLockGuard tablesLock(LDiskDatabaseData);
  TFlagGuard exclusive(Cursor->FExclusive, true);
  {
    TFlagGuard changing(FIsChangingTableList, true);
    OpenTable(Cursor);
    CloseTable(Cursor);
  }
  LDiskDatabaseData->RenameTableInList(plat::Utf8ToAnsi(GetTableName()), plat::Utf8ToAnsi(NewTableName));
  FPageManager->ApplyChanges(-2);
  tablesLock.Release();
}

void TKDRDiskTableData::ReplaceTable(TKDRTableData& Replaced, const std::string& ReplacedNewName, TKDRCursor* Cursor,
                                     TKDRCursor* ReplacedCursor) {
  auto* other = dynamic_cast<TKDRDiskTableData*>(&Replaced);
  // A single list change works only for two different disk tables of the same database; every
  // other pairing goes to the base version.
  if (other == nullptr || other->LDiskDatabaseData != LDiskDatabaseData || other == this) {
    TKDRTableData::ReplaceTable(Replaced, ReplacedNewName, Cursor, ReplacedCursor);
    return;
  }
  TTableLockGuard lock(this);
  TTableLockGuard otherLock(other);
  LDiskDatabaseData->LockTables();
  TTablesLockGuard tablesLock(LDiskDatabaseData);
  // Opening each table exclusively once refuses a table that another
  // connection has open.
  for (auto [table, cursor] : {std::pair<TKDRDiskTableData*, TKDRCursor*>{this, Cursor}, {other, ReplacedCursor}}) {
    TFlagGuard exclusive(cursor->FExclusive, true);
    TFlagGuard changing(table->FIsChangingTableList, true);
    table->OpenTable(cursor);
    table->CloseTable(cursor);
  }
  // For example, if this table is Work, the replaced one Orders and the new name OrdersOld, Work
  // becomes Orders and Orders becomes OrdersOld in one step.
  LDiskDatabaseData->ReplaceTableInList(plat::Utf8ToAnsi(GetTableName()), plat::Utf8ToAnsi(other->GetTableName()),
                                        plat::Utf8ToAnsi(ReplacedNewName));
  FPageManager->ApplyChanges(-2);
  tablesLock.Release();
}

void TKDRDiskTableData::RenameField(const std::string& FieldName, const std::string& NewFieldName) {
  TTableLockGuard lock(this);
  TKDRTableData::RenameField(FieldName, NewFieldName);
  // The base version has changed the definitions in memory; the metadata is then written and
  // committed under session -2, independent of any cursor's transaction.
  SaveMetadata(-2);
  FPageManager->ApplyChanges(-2);
}

void TKDRDiskTableData::AddIndex(TKDRIndexDef& IndexDef, TKDRCursor* Cursor) {
  TTableLockGuard lock(this);
  TKDRTableData::AddIndex(IndexDef, Cursor);
  const int32_t session = SessionIDOf(Cursor);
  SaveMetadata(session);
  // A null cursor counts as being outside a transaction, with session -2, so the new index is
  // applied at once.
  ApplyChanges(session, Cursor && Cursor->FSession && Cursor->FSession->GetInTransaction());
}

void TKDRDiskTableData::DeleteIndex(int32_t IndexID, TKDRCursor* Cursor) {
  TTableLockGuard lock(this);
  // Whether the index is temporary must be read before the base version deletes it. An unknown id
  // counts as not temporary.
  const auto* def = static_cast<const TKDRIndexDef*>(FIndexManager->GetIndexDefs()->GetDefByObjectId(IndexID));
  const bool temporary = def && def->GetTemporary();
  TKDRTableData::DeleteIndex(IndexID, Cursor);
  // Without a cursor nothing is saved or committed here; that is left to the caller.
  if (!Cursor) return;
  const int32_t session = SessionIDOf(Cursor);
  // Dropping a temporary index leaves the stored metadata as it is, but its page changes still
  // have to be applied.
  if (!temporary) SaveMetadata(session);
  ApplyChanges(session, Cursor->FSession && Cursor->FSession->GetInTransaction());
}

}  // namespace kdr
