// KDRDiskTableRecords: the disk table's record work: inserts, updates and
// deletes with their BLOBs and MostUpdated file, BLOB streams, record numbers
// and slots, and the table and record locks with the multi-user read wrapper.
#include "engine/tables/KDRDiskTable.h"

#include <memory>

#include "engine/codecs/KDRCompressedBLOB.h"
#include "engine/foundation/KDRBaseUtils.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRSessionServices.h"
#include "engine/tables/KDRBaseFieldManager.h"
#include "engine/tables/KDRBaseIndexManager.h"
#include "engine/tables/KDRDiskDatabase.h"
#include "engine/tables/KDRDiskTableGuards.h"

namespace kdr {

namespace {

// A cursor with no session counts as outside a transaction, so the record changes below can pass
// the answer on without checking the session themselves.
bool InTransaction(TKDRCursor* Cursor) { return Cursor->FSession && Cursor->FSession->GetInTransaction(); }

// Shared by the operations that throw when the S lock can't be had. The text is the same for all
// of them, so the error code, 20214 to 20220, is what tells which operation was refused.
constexpr const char* TableLockedText = "Table is locked";

}  // namespace

// --- table and record locks ----------------------------------------------------

bool TKDRDiskTableData::LockTable(int32_t SessionID, TKDRLockType LockType, int32_t TryCount, int32_t Delay,
                                  bool AllowXIRWAfterSIRW) {
  // With a single user there is nobody to lock out: success is reported without touching the lock
  // manager, and callers need no separate path.
  if (!IsMultiUser()) return true;
  // In multi-user mode a table without its locks file or lock manager can't be locked. The false
  // makes callers take their lock-failure path instead of reading unprotected.
  if (!FTableLocksFile || !LDiskDatabaseData->GetTableLockManager()) return false;
  const bool locked = LDiskDatabaseData->GetTableLockManager()->LockTable(SessionID, LockType, *FTableLocksFile,
                                                                          TryCount, Delay, false, AllowXIRWAfterSIRW);
  if (locked) {
    // The page cache bookkeeping hears of a lock only once it is really held. Only S and RW locks
    // are reported; other lock types pass without a notice.
    TKDRDiskTablePagesCacheManager& validity = DiskPageManager()->GetTablePagesCacheManager();
    if (LockType == ltS) validity.TableIsSLocked(SessionID, FTableID);
    else if (LockType == ltRW) validity.TableIsRWLocked(SessionID, FTableID);
  }
  return locked;
}

// Counterpart of LockTable, with the same early answers. The cache bookkeeping is told after the
// lock is gone, and only if the unlock succeeded, so its view keeps in step with the locks held.
bool TKDRDiskTableData::UnlockTable(int32_t SessionID, TKDRLockType LockType, bool IgnoreIfNoLock) {
  if (!IsMultiUser()) return true;
  if (!FTableLocksFile || !LDiskDatabaseData->GetTableLockManager()) return false;
  const bool unlocked = LDiskDatabaseData->GetTableLockManager()->UnlockTable(SessionID, LockType, *FTableLocksFile,
                                                                              IgnoreIfNoLock, false);
  if (unlocked) {
    TKDRDiskTablePagesCacheManager& validity = DiskPageManager()->GetTablePagesCacheManager();
    if (LockType == ltS) validity.TableIsSUnlocked(SessionID, FTableID);
    else if (LockType == ltRW) validity.TableIsRWUnlocked(SessionID, FTableID);
  }
  return unlocked;
}

// Record locks share the table's locks file, but unlike table locks they are not reported to the
// page cache bookkeeping.
bool TKDRDiskTableData::LockRecord(int32_t SessionID, const TKDRPageItemID& RecordID, int32_t TryCount,
                                   int32_t Delay) {
  if (!IsMultiUser()) return true;
  if (!FTableLocksFile || !LDiskDatabaseData->GetTableLockManager()) return false;
  return LDiskDatabaseData->GetTableLockManager()->LockRecord(SessionID, *FTableLocksFile, RecordID, TryCount, Delay);
}

bool TKDRDiskTableData::UnlockRecord(int32_t SessionID, const TKDRPageItemID& RecordID) {
  if (!IsMultiUser()) return true;
  if (!FTableLocksFile || !LDiskDatabaseData->GetTableLockManager()) return false;
  return LDiskDatabaseData->GetTableLockManager()->UnlockRecord(SessionID, *FTableLocksFile, RecordID);
}

// For a single user the answer is true for every record, in line with LockRecord, which reports
// success there without taking a lock.
bool TKDRDiskTableData::IsRecordLocked(int32_t SessionID, const TKDRPageItemID& RecordID) {
  if (!IsMultiUser()) return true;
  if (!FTableLocksFile || !LDiskDatabaseData->GetTableLockManager()) return false;
  return LDiskDatabaseData->GetTableLockManager()->IsRecordLocked(SessionID, *FTableLocksFile, RecordID);
}

// --- the multi-user read wrapper -------------------------------------------------

namespace {

// Ends the session's work with the table and gives back its S lock, in that
// order, on every path.
class TReadLockScope {
public:
  // Takes no lock itself: build it only after LockTable has granted ltS to this session, because
  // the destructor gives that lock back unconditionally.
  TReadLockScope(TKDRDiskTableData* Table, TKDRDiskTablePagesCacheManager& Validity, int32_t SessionID)
      : FTable(Table), FValidity(Validity), FSessionID(SessionID) {}
  // Work is ended only if BeginWork completed, so an exception between taking the lock and
  // starting the work just returns the lock. A failing unlock is swallowed because an exception
  // leaving a destructor would end the process, and it could hide the error already on its way.
  ~TReadLockScope() {
    if (FWorking) FValidity.EndWorkWithTable(FSessionID, FTable->GetTableID());
    try {
      FTable->UnlockTable(FSessionID, ltS, false);
    } catch (...) {
    }
  }
  // A copy would end the work and release the same S lock a second time.
  TReadLockScope(const TReadLockScope&) = delete;
  TReadLockScope& operator=(const TReadLockScope&) = delete;
  // The flag is set after the call, so a BeginWorkWithTable that throws is not matched by an
  // EndWorkWithTable.
  void BeginWork() {
    FValidity.BeginWorkWithTable(FSessionID, FTable->GetTableID());
    FWorking = true;
  }

private:
  TKDRDiskTableData* FTable;
  TKDRDiskTablePagesCacheManager& FValidity;
  int32_t FSessionID;
  bool FWorking = false;
};

}  // namespace

// Runs Operation under the table's S lock with counters, and if asked temporary indexes, brought
// up to date first. OnLockFailure decides what a refused lock means: it may return a result, as
// GetRecordBuffer does, or throw. Its result must convert to that of Operation.
template <class F, class L>
auto TKDRDiskTableData::ReadWrapped(TKDRCursor* Cursor, bool SyncTemporaryIndexes, F&& Operation, L&& OnLockFailure)
    -> decltype(Operation()) {
  if (!IsMultiUser()) return Operation();
  // Declared before the scope object, so it is destroyed after it: the S lock is given back while
  // this guard is still held.
  TTableLockGuard lock(this);
  const int32_t session = SessionIDOf(Cursor);
  if (!LockTable(session, ltS, ReadLockTryCount, ReadLockDelay, true)) return OnLockFailure();
  TReadLockScope scope(this, DiskPageManager()->GetTablePagesCacheManager(), session);
  // Loaded once the S lock is held and before the work begins, so that Operation starts from the
  // counters read under this lock.
  LoadMostUpdated(session);
  scope.BeginWork();
  // Temporary indexes must match the table before a cursor moves or searches by them. Their pages
  // are applied only when the synchronizing reports a change, which spares the usual read that
  // step.
  if (SyncTemporaryIndexes) {
    bool changed = false;
    FIndexManager->SynchronizeTemporaryIndexes(Cursor, changed);
    if (changed) FTemporaryPageManager->ApplyChanges(session);
  }
  // The result is computed before the locals are destroyed, so the lock covers the whole of
  // Operation, also when it throws.
  return Operation();
}

TKDRGetRecordResult TKDRDiskTableData::GetRecordBuffer(TKDRCursor* Cursor, TKDRGetRecordMode GetRecordMode) {
  // A refused lock comes back as grrError here, while the other wrapped reads throw.
  return ReadWrapped(
      Cursor, true, [&] { return TKDRTableData::GetRecordBuffer(Cursor, GetRecordMode); },
      [] { return grrError; });
}

bool TKDRDiskTableData::Locate(TKDRCursor* Cursor, TKDRBaseExpression* SearchExpression) {
  // The failure lambda names its return type because a body that only throws would be deduced as
  // void, which ReadWrapped could not return as a bool. The same holds for the other lambdas below
  // that stand in for a value.
  return ReadWrapped(
      Cursor, true, [&] { return TKDRTableData::Locate(Cursor, SearchExpression); },
      []() -> bool { throw EKDRException(20214, TableLockedText); });
}

bool TKDRDiskTableData::FindKey(TKDRCursor* Cursor, TKDRSearchCondition SearchCondition) {
  return ReadWrapped(
      Cursor, true, [&] { return TKDRTableData::FindKey(Cursor, SearchCondition); },
      []() -> bool { throw EKDRException(20215, TableLockedText); });
}

void TKDRDiskTableData::SetRecNo(TKDRCursor* Cursor, int64_t RecNo) {
  ReadWrapped(
      Cursor, true, [&] { TKDRTableData::SetRecNo(Cursor, RecNo); },
      [] { throw EKDRException(20216, TableLockedText); });
}

int64_t TKDRDiskTableData::GetRecNo(TKDRCursor* Cursor) {
  return ReadWrapped(
      Cursor, true, [&] { return TKDRTableData::GetRecNo(Cursor); },
      []() -> int64_t { throw EKDRException(20217, TableLockedText); });
}

void TKDRDiskTableData::InternalSetRecNo(TKDRCursor* Cursor, int64_t RecNo) {
  // Goes straight to the record manager with the cursor's CurrentRecordID. No index takes part, so
  // the temporary indexes are not synchronized.
  ReadWrapped(
      Cursor, false,
      [&] { GetDiskRecordManager()->SetRecNo(SessionIDOf(Cursor), RecNo, Cursor->CurrentRecordID); },
      [] { throw EKDRException(20219, TableLockedText); });
}

int64_t TKDRDiskTableData::InternalGetRecNo(TKDRCursor* Cursor) {
  return ReadWrapped(
      Cursor, false,
      [&] {
        // Stays 0 if the record manager returns without setting a number.
        int64_t recNo = 0;
        GetDiskRecordManager()->GetRecNo(SessionIDOf(Cursor), Cursor->CurrentRecordID, recNo);
        return recNo;
      },
      []() -> int64_t { throw EKDRException(20220, TableLockedText); });
}

int64_t TKDRDiskTableData::InternalGetRecordCount(TKDRCursor* Cursor) {
  // Follows the locking steps of ReadWrapped but never calls BeginWork: the count comes from the
  // record manager's counters once they are loaded, and the scope then has only the S lock to
  // return.
  if (!IsMultiUser()) return FRecordManager->GetRecordCount();
  TTableLockGuard lock(this);
  const int32_t session = SessionIDOf(Cursor);
  if (!LockTable(session, ltS, ReadLockTryCount, ReadLockDelay, true)) throw EKDRException(20218, TableLockedText);
  TReadLockScope scope(this, DiskPageManager()->GetTablePagesCacheManager(), session);
  LoadMostUpdated(session);
  return FRecordManager->GetRecordCount();
}

int64_t TKDRDiskTableData::LastAutoincValue(int32_t FieldNo, TKDRBaseSession* Session) {
  return FFieldManager->GetLastAutoinc(Session, FieldNo);
}

void TKDRDiskTableData::Rollback(int32_t SessionID) {
  // Counters kept for the session are undone with its other changes.
  FMostUpdatedCopy.ClearFor(SessionID);
  // A table object that no cursor has opened has no counters to read again
  // and no temporary indexes; the database's rollback must not fail on it.
  if (!FTableMostUpdatedFile || !FTemporaryPageManager) {
    TKDRTableData::Rollback(SessionID);
    return;
  }
  LoadMostUpdated(SessionID);
  // Temporary pages are cancelled before the base rollback and applied after it. Anything that
  // rollback itself changes in them is therefore kept; cancelling afterwards would throw it away.
  FTemporaryPageManager->CancelChanges(SessionID);
  TKDRTableData::Rollback(SessionID);
  FTemporaryPageManager->ApplyChanges(SessionID);
}

// --- record slots ---------------------------------------------------------------

int64_t TKDRDiskTableData::GetRecordSlotCount(int32_t SessionID) {
  int32_t lastPageNo = -1;
  // A table with no record page yet still reports one slot, not zero.
  if (!GetDiskRecordManager()->GetRecordPageIndex()->GetLastRecordPage(SessionID, lastPageNo)) return 1;
  // Slots are counted from page 0 up to the last record page, whether or not a page in between
  // belongs to this table. With 20 records a page and last page 9, this gives (9 + 1) * 20 = 200
  // slots, numbered 0 to 199.
  return (static_cast<int64_t>(lastPageNo) + 1) * GetDiskRecordManager()->GetMaxRecordsOnPage();
}

int64_t TKDRDiskTableData::RecordIDToSlotNo(const TKDRPageItemID& RecordID) {
  // Widened before the multiplication, because page number times records per page can exceed 32
  // bits. With 20 records a page, page 9 and item 7 give slot 187.
  return static_cast<int64_t>(RecordID.PageNo) * GetDiskRecordManager()->GetMaxRecordsOnPage() + RecordID.PageItemNo;
}

// Inverse of RecordIDToSlotNo, as long as item numbers stay below the records per page: with 20 a
// page, slot 187 gives page 187 / 20 = 9 and item 187 % 20 = 7. It only calculates; it does not
// check that a record lies there.
TKDRPageItemID TKDRDiskTableData::SlotNoToRecordID(int64_t SlotNo) {
  const int32_t perPage = GetDiskRecordManager()->GetMaxRecordsOnPage();
  return {static_cast<int32_t>(SlotNo / perPage), static_cast<uint16_t>(SlotNo % perPage)};
}

// --- BLOB fields ----------------------------------------------------------------

void TKDRDiskTableData::ClearBlobsCacheInRecordBuffer(uint8_t* Buffer) {
  TTableLockGuard lock(this);
  ClearBLOBFieldsInRecordBuffer(Buffer);
}

void TKDRDiskTableData::ClearModifiedBLOBFieldsInRecordBuffer(uint8_t* RecordBuffer) {
  TTableLockGuard lock(this);
  if (!FFieldManager->BlobFieldsPresent()) return;
  TKDRFieldDefs* defs = FFieldManager->GetFieldDefs();
  // The position in the definitions is also the field number the BLOB manager expects.
  for (int32_t i = 0; i < defs->GetCount(); ++i)
    if (IsBlobFieldType(defs->GetDef(i)->GetBaseFieldType())) FBlobManager->ClearBlobInRecordBuffer(RecordBuffer, i, true);
}

void TKDRDiskTableData::WriteBLOBFieldToRecordBuffer(TKDRCursor* Cursor, int32_t FieldNo, TKDRStream* BLOBStream) {
  TTableLockGuard lock(this);
  // Fills only the cursor's record buffer, which must exist. The BLOB goes to the table's storage
  // later, in the WriteBLOBs step of an insert or update.
  FBlobManager->CopyBlobFromStreamToRecordBuffer(Cursor->FCurrentRecordBuffer, FieldNo, BLOBStream);
}

void TKDRDiskTableData::ClearBLOBFieldInRecordBuffer(uint8_t* RecordBuffer, int32_t FieldNo) {
  TTableLockGuard lock(this);
  FBlobManager->ClearBlobInRecordBuffer(RecordBuffer, FieldNo, false);
}

std::unique_ptr<TKDRStream> TKDRDiskTableData::InternalCreateBlobStream(TKDRCursor* Cursor, bool ToInsert,
                                                                        int32_t FieldNo, TKDRBLOBOpenMode OpenMode) {
  TTableLockGuard lock(this);
  TKDRFieldDefs* defs = FFieldManager->GetFieldDefs();
  // Checked before GetDef is called, so a bad number gives an engine error and not a read outside
  // the definitions.
  if (FieldNo < 0 || FieldNo >= defs->GetCount()) throw EKDRException(30402, "Field #%d not found", {FieldNo});
  const TKDRFieldDef& field = *defs->GetDef(FieldNo);
  if (field.GetBLOBBlockSize() == 0) throw EKDRException(20149, "Stream block size = 0 is not allowed");
  auto holding = std::make_unique<TKDRTemporaryStream>(FDisableTempFiles);
  TKDRBLOBDescriptor descriptor;
  descriptor.BlockSize = field.GetBLOBBlockSize();
  descriptor.CompressionAlgorithm = field.GetBLOBCompressionAlgorithm();
  descriptor.CompressionMode = field.GetBLOBCompressionMode();
  std::unique_ptr<TKDRCompressedBLOBStream> compressed;
  uint8_t* record = Cursor->FCurrentRecordBuffer;
  // Three cases start with an empty stream: opening for writing, no record buffer, and a field
  // whose bit is set in the record buffer. The buffer is tested before its bit is read, so a null
  // buffer is never dereferenced.
  if (OpenMode == bomWrite || !record || KDRGetBit(FieldNo, record)) {
    compressed = std::make_unique<TKDRCompressedBLOBStream>(std::move(holding), descriptor, true, false);
  } else {
    try {
      // Fills both the holding stream and the descriptor, so the size can be checked only
      // afterwards. The copy leaves the stream past its start; it is rewound before the compressed
      // stream takes it over.
      FBlobManager->CopyBlobFromRecordBufferToStream(SessionIDOf(Cursor), record, FieldNo, descriptor, *holding);
      holding->SetPosition(0);
      if (descriptor.UncompressedSize < 0) throw EKDRException(20248, "Invalid blob field size");
      compressed = std::make_unique<TKDRCompressedBLOBStream>(std::move(holding), descriptor, false, false);
    } catch (...) {
      // A BLOB that could not be loaded is cleared from the record buffer before the error passes
      // on, so that no half-read state stays behind in the record.
      FBlobManager->ClearBlobInRecordBuffer(record, FieldNo, true);
      throw;
    }
  }
  // The compressed stream owns the holding stream, and the dataset layer's
  // stream the compressed one.
  return KDRCreateLocalBLOBStream(std::move(compressed), Cursor, OpenMode, FieldNo);
}

void TKDRDiskTableData::GetDirectBlobData(TKDRCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                                          TKDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, uint8_t*& pBlobData) {
  TTableLockGuard lock(this);
  FBlobManager->GetDirectBlobInfoFromRecordBuffer(SessionIDOf(Cursor), RecordBuffer, FieldNo, BLOBDescriptor,
                                                  pBlobData);
}

void TKDRDiskTableData::SetDirectBlobData(TKDRCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                                          TKDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, uint8_t*& pBlobData) {
  TTableLockGuard lock(this);
  FBlobManager->SetDirectBlobInfoFromRecordBuffer(SessionIDOf(Cursor), RecordBuffer, FieldNo, BLOBDescriptor,
                                                  pBlobData);
}

void TKDRDiskTableData::FreeDirectBlobData(TKDRCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                                           TKDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, uint8_t*& pBlobData) {
  TTableLockGuard lock(this);
  // Releases through the field in the record buffer. The descriptor and pBlobData are not touched,
  // so the caller's pointer is not reset here.
  FBlobManager->ClearBlobInRecordBuffer(RecordBuffer, FieldNo, false);
}

// --- inserts, updates and deletes ---------------------------------------------------

bool TKDRDiskTableData::InsertRecord(TKDRCursor* Cursor) {
  TTableLockGuard lock(this);
  if (!FRecordManager) throw EKDRException(20135, "Nil pointer occured");
  if (!Cursor->FCurrentRecordBuffer) throw EKDRException(20136, "Nil pointer occured");
  const int32_t session = SessionIDOf(Cursor);
  if (IsMultiUser()) {
    // Another process may have changed the table since this one last read
    // its counters; the record count and table state written back after the
    // insert must start from the stored ones.
    ReadMostUpdated(session, true);
    bool changed = false;
    FIndexManager->SynchronizeTemporaryIndexes(Cursor, changed);
  }
  TKDRRecordFlowSteps steps;
  steps.NoRecordManagerCode = 20135;
  steps.NoRecordBufferCode = 20136;
  // Passed as a step so that RunInsertRecord chooses the moment to write the BLOBs. The lambda
  // refers to locals of this call, so steps must not be kept beyond it.
  steps.WriteBLOBs = [&] { FBlobManager->WriteBlobs(session, Cursor->FCurrentRecordBuffer); };
  const bool inserted = RunInsertRecord(Cursor, steps);
  if (inserted) {
    // The new record may lie anywhere in the order, so the cursor no longer counts as standing
    // before the first or after the last record.
    Cursor->FirstPosition = false;
    Cursor->LastPosition = false;
    // A transaction's counters are written once, before it commits.
    SaveMostUpdated(session, InTransaction(Cursor));
    // In a batch update the changed pages stay pending, to be applied outside this call; the
    // counters are still handed to SaveMostUpdated for every record.
    if (!Cursor->FBatchUpdate) ApplyChanges(session, InTransaction(Cursor));
  }
  return inserted;
}

bool TKDRDiskTableData::UpdateRecord(TKDRCursor* Cursor) {
  TTableLockGuard lock(this);
  if (!FRecordManager) throw EKDRException(20138, "Nil pointer occured");
  if (!Cursor->FCurrentRecordBuffer) throw EKDRException(20139, "Nil pointer occured");
  const int32_t session = SessionIDOf(Cursor);
  if (IsMultiUser()) {
    LoadMostUpdated(session);
    bool changed = false;
    FIndexManager->SynchronizeTemporaryIndexes(Cursor, changed);
  }
  TKDRRecordFlowSteps steps;
  steps.NoRecordManagerCode = 20138;
  steps.NoRecordBufferCode = 20139;
  steps.WriteBLOBs = [&] { FBlobManager->WriteBlobs(session, Cursor->FCurrentRecordBuffer); };
  const bool updated = RunUpdateRecord(Cursor, steps);
  // An update that was refused leaves the counters unsaved and applies nothing.
  if (updated) {
    // A transaction's counters are written once, before it commits.
    SaveMostUpdated(session, InTransaction(Cursor));
    if (!Cursor->FBatchUpdate) ApplyChanges(session, InTransaction(Cursor));
  }
  return updated;
}

bool TKDRDiskTableData::DeleteRecord(TKDRCursor* Cursor) {
  TTableLockGuard lock(this);
  if (!FRecordManager) throw EKDRException(20137, "Nil pointer occured");
  const int32_t session = SessionIDOf(Cursor);
  if (IsMultiUser()) {
    LoadMostUpdated(session);
    bool changed = false;
    FIndexManager->SynchronizeTemporaryIndexes(Cursor, changed);
  }
  TKDRRecordFlowSteps steps;
  steps.NoRecordManagerCode = 20137;
  // The buffer is not checked at the top of this method as it is for inserts and updates; both
  // codes are the same, so either failure reports 20137.
  steps.NoRecordBufferCode = 20137;
  // The BLOB data held in the record buffer is cleared first, then the stored BLOBs the record
  // refers to are deleted. Both need the buffer of the record being deleted.
  steps.ClearBLOBs = [&] {
    ClearBLOBFieldsInRecordBuffer(Cursor->FCurrentRecordBuffer);
    FBlobManager->DeleteBlobs(session, Cursor->FCurrentRecordBuffer);
  };
  steps.ClearBLOBsFirst = false;
  const bool deleted = RunDeleteRecord(Cursor, steps);
  if (deleted) {
    // A transaction's counters are written once, before it commits.
    SaveMostUpdated(session, InTransaction(Cursor));
    if (!Cursor->FBatchUpdate) ApplyChanges(session, InTransaction(Cursor));
  }
  return deleted;
}

}  // namespace kdr
