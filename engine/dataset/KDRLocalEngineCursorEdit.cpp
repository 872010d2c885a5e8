// TKDRLocalCursor: edit, post, delete and cancel under the lock protocol of
// multi-user files, with the re-check of the record against what another
// process may have written meanwhile; table and record locks; DISTINCT, key
// search, filter texts, Locate and single-field matches; batch updates and
// constraint checks; the cursor's BLOB streams.
#include <cstring>

#include "engine/dataset/KDRDataSetCursorHelpers.h"
#include "engine/dataset/KDRLocalEngineBLOBStream.h"
#include "engine/dataset/KDRLocalEngineCursor.h"
#include "engine/dataset/KDRLocalEngineSession.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/foundation/KDRTypes.h"
#include "engine/query/KDRExpressionObject.h"
#include "engine/storage/KDRDiskLocks.h"
#include "engine/tables/KDRBaseConstraintManager.h"
#include "engine/tables/KDRBaseDatabase.h"
#include "engine/tables/KDRBaseFieldManager.h"
#include "engine/tables/KDRBaseRecordBitmap.h"
#include "engine/tables/KDRBaseTable.h"
#include "engine/tables/KDRDiskTable.h"
#include "platform/Sync.h"
#include "platform/WideText.h"

namespace kdr {

namespace {

constexpr const char* NilPointerText = "Nil pointer occured";
constexpr const char* InvalidFieldNumberText = "Invalid field number - FieldNo = %d, FieldCount = %d";

}  // namespace

// A copy of a record buffer from the engine memory manager, freed with its holder.
struct TKDRLocalCursor::TSavedBuffer {
  // The copy is byte for byte, so a BLOB slot's cache pointer is shared with the source rather
  // than duplicated. Whoever holds both buffers must free such a cache through one of them only.
  TSavedBuffer(const uint8_t* Source, int32_t Size)
      : Buffer(static_cast<uint8_t*>(KDRMemoryManager->GetMem(Size))), FSize(Size) {
    std::memcpy(Buffer, Source, static_cast<size_t>(Size));
  }
  // Frees the bytes alone; the BLOB caches that the copied slots point to stay alive for the
  // buffer that gets them back.
  ~TSavedBuffer() { KDRMemoryManager->FreeMem(Buffer); }
  TSavedBuffer(const TSavedBuffer&) = delete;
  TSavedBuffer& operator=(const TSavedBuffer&) = delete;
  // Overwrites the cache pointers in Target too, so caches that only Target holds must be cleared
  // before this call. Target needs room for FSize bytes.
  void CopyBackTo(uint8_t* Target) const { std::memcpy(Target, Buffer, static_cast<size_t>(FSize)); }

  uint8_t* Buffer;
  int32_t FSize;
};

// --- locks -------------------------------------------------------------------------------

void TKDRLocalCursor::LockTableData() {
  // This is the lock between cursors of one process; LockTable below takes the one between
  // processes. A cursor without table data throws here instead of going on unlocked.
  if (FTableData == nullptr) throw EKDRException(10260, NilPointerText);
  FTableData->Lock();
}

void TKDRLocalCursor::UnlockTableData() {
  if (FTableData == nullptr) throw EKDRException(10261, NilPointerText);
  FTableData->Unlock();
}

// A table that is not on disk has no file to lock, so the request counts as granted.
bool TKDRLocalCursor::LockTable(TKDRLockType LockType, int32_t TryCount, int32_t Delay, bool AllowXIRWAfterSIRW) {
  if (FTableData == nullptr) throw EKDRException(20221, "Pointer is nil");
  TKDRDiskTableData* disk = GetDiskTableData();
  return disk == nullptr || disk->LockTable(SessionID(), LockType, TryCount, Delay, AllowXIRWAfterSIRW);
}

// With IgnoreIfNoLock the caller says that the lock may not be held, as InternalPost and
// InternalCancel do for ltSIRW.
bool TKDRLocalCursor::UnlockTable(TKDRLockType LockType, bool IgnoreIfNoLock) {
  if (FTableData == nullptr) throw EKDRException(20222, "Pointer is nil");
  TKDRDiskTableData* disk = GetDiskTableData();
  return disk == nullptr || disk->UnlockTable(SessionID(), LockType, IgnoreIfNoLock);
}

// The caller must hold the table-data lock and holds it again on return, whatever the result. In
// between, other cursors may have changed the table, so nothing read before the call can be relied
// on. The sleep follows each failed attempt, the last included: 3 tries at 50 ms give up after
// about 150 ms. With zero tries no attempt is made and the result is false.
bool TKDRLocalCursor::LockTableReleasing(TKDRLockType LockType, int32_t Tries, int32_t DelayMS) {
  for (int32_t attempt = 0; attempt < Tries; ++attempt) {
    if (LockTable(LockType, 1, 0, true)) return true;
    // Other cursors of the process work while this one waits.
    UnlockTableData();
    plat::Sleep(static_cast<uint32_t>(DelayMS));
    LockTableData();
  }
  return false;
}

bool TKDRLocalCursor::IsRecordLocked() {
  TKDRTableDataLock lock(*this);
  // The id is refreshed from the buffer first, so CurrentRecordID changes even when the answer is
  // false because no file locks apply.
  CurrentRecordID = RecordIDOf(FCurrentRecordBuffer);
  if (!IsMultiUserDisk()) return false;
  return GetDiskTableData()->IsRecordLocked(SessionID(), CurrentRecordID);
}

// --- editing -----------------------------------------------------------------------------

TKDRGetRecordResult TKDRLocalCursor::ReReadCurrent() {
  // The read fills FCurrentRecordBuffer and can change CurrentRecordID, so the edit, post and
  // delete paths save both beforehand and put them back afterwards.
  FirstPosition = false;
  LastPosition = false;
  return GetRecordBuffer(grmCurrent);
}

// Takes the table lock, then the record lock, then checks that the record is still as the cursor
// read it. On FErrorCode 0 in a multi-user file both locks stay held until InternalPost or
// InternalCancel; on any error code neither is kept.
void TKDRLocalCursor::InternalEdit() {
  TKDRTableDataLock lock(*this);
  FErrorCode = 0;
  if (FTemporary) {
    FErrorCode = -9;
    return;
  }
  if (!IsMultiUserDisk()) return;
  TKDRDiskTableData& disk = *GetDiskTableData();
  // InternalPost and InternalCancel must release by the same rule: ltSIRW belongs to an edit
  // outside a transaction, ltXIRW to one inside.
  const TKDRLockType lockType = InTransaction() ? ltXIRW : ltSIRW;
  if (!disk.LockTable(SessionID(), lockType, KDRLocalCursorWaits.EditTableTries, KDRLocalCursorWaits.EditTableDelay,
                      true)) {
    FErrorCode = -13;
    return;
  }
  if (!disk.LockRecord(SessionID(), CurrentRecordID, KDRLocalCursorWaits.RecordTries,
                       KDRLocalCursorWaits.RecordDelay)) {
    // The edit has failed, so the table lock taken just before must not outlive it.
    disk.UnlockTable(SessionID(), lockType, false);
    FErrorCode = -12;
    return;
  }
  try {
    TSavedBuffer saved(FCurrentRecordBuffer, FRecordBufferSize);
    const TKDRPageItemID recordID = CurrentRecordID;
    if (ReReadCurrent() != grrOK) {
      // The record is gone. If it can be read but its values differ, the code is -4 instead: a
      // buffer holding "first" against a stored "second" gives -4, and a record deleted by another
      // process gives -6.
      FErrorCode = -6;
    } else if (!FTableData->GetFieldManager()->CompareRecordBuffers(saved.Buffer, FCurrentRecordBuffer)) {
      FErrorCode = -4;
    }
    // The buffer keeps what it had: after a failure the old values, else the
    // same values with the BLOB caches it already held; the re-read record's
    // caches go.
    FTableData->ClearBlobsCacheInRecordBuffer(FCurrentRecordBuffer);
    // Comes after the clearing above, since it overwrites the pointers to the re-read record's
    // caches, which could then no longer be freed.
    saved.CopyBackTo(FCurrentRecordBuffer);
    CurrentRecordID = recordID;
  } catch (...) {
    disk.UnlockRecord(SessionID(), CurrentRecordID);
    disk.UnlockTable(SessionID(), lockType, false);
    throw;
  }
  // A failed check gives both locks back, record before table, in the reverse of the order they
  // were taken.
  if (FErrorCode != 0) {
    disk.UnlockRecord(SessionID(), CurrentRecordID);
    disk.UnlockTable(SessionID(), lockType, false);
  }
}

// Runs under the locks InternalPost has taken and reports through FErrorCode: -8 for a failed
// preparation, -1 for a failed insert, -6 for a vanished record, -4 for a changed one and -2 for a
// failed update.
void TKDRLocalCursor::PostSteps(bool ToInsert) {
  TKDRDiskTableData* disk = GetDiskTableData();
  try {
    // Must come before the autoincrement values and the constraint checks, so that both work from
    // the latest state of the file and not from what this process last saw.
    if (ToInsert && disk != nullptr) disk->LoadMostUpdated(SessionID());
    FTableData->GetFieldManager()->ApplyAutoincsToRecordBuffer(FSession, FCurrentRecordBuffer);
    // The result is not looked at: a broken constraint arrives as an exception and becomes -8
    // below. Temporary tables skip the check.
    if (!FTemporary)
      FTableData->GetConstraintManager()->CheckConstraints(SessionID(), FCurrentRecordBuffer, FEditRecordBuffer,
                                                           ToInsert, CurrentRecordID, true, true);
  } catch (const std::exception& e) {
    // Returns before the BLOB streams are closed, so the edit goes on with its streams and,
    // through InternalPost, its locks. The user can correct the values and post again, or cancel.
    FErrorCode = -8;
    FErrorMessage = e.what();
    return;
  }
  // Closing the writing streams puts their contents into FCurrentRecordBuffer. This has to precede
  // both the insert and the copy taken for an update, or the new BLOB values would be left out.
  ClearBLOBStreams(true);
  if (ToInsert) {
    FErrorCode = FTableData->InsertRecord(this) ? 0 : -1;
    // Later updates and deletes take the id from the buffer through RecordIDOf, so the new
    // record's id has to be stored there.
    WriteRecordID(FCurrentRecordBuffer, CurrentRecordID);
    FCurrentRecordBuffer[FBookmarkOffset + 6] = 3;
    return;
  }
  CurrentRecordID = RecordIDOf(FCurrentRecordBuffer);
  const TKDRPageItemID recordID = CurrentRecordID;
  TSavedBuffer saved(FCurrentRecordBuffer, FRecordBufferSize);
  const TKDRGetRecordResult read = ReReadCurrent();
  // The re-read record's BLOB caches go: the new values' caches are in the copy.
  FTableData->ClearBlobsCacheInRecordBuffer(FCurrentRecordBuffer);
  // The stored record is compared with FEditRecordBuffer, the values from before the edit, because
  // the new values differ from it by intent. If "first" was edited to "second", finding "first" in
  // the table lets the update go ahead, while finding "third" gives -4.
  const bool unchanged =
      read == grrOK && FTableData->GetFieldManager()->CompareRecordBuffers(FEditRecordBuffer, FCurrentRecordBuffer);
  // UpdateRecord takes the record from this cursor, so the new values must be back in the buffer
  // before it runs; otherwise the re-read old values would be written.
  saved.CopyBackTo(FCurrentRecordBuffer);
  CurrentRecordID = recordID;
  if (read != grrOK) {
    FErrorCode = -6;
  } else if (!unchanged) {
    FErrorCode = -4;
  } else {
    FErrorCode = FTableData->UpdateRecord(this) ? 0 : -2;
  }
}

// Wraps PostSteps in the file locks. A single-user database needs none, and a table that is not on
// disk goes through the same path with the locking steps skipped.
void TKDRLocalCursor::InternalPost(bool ToInsert) {
  TKDRTableDataLock lock(*this);
  FErrorCode = 0;
  FErrorMessage.clear();
  const bool multiUser = FTableData->GetDatabaseData()->GetMultiUser();
  TKDRDiskTableData* disk = GetDiskTableData();
  if (!multiUser) {
    PostSteps(ToInsert);
    return;
  }
  const bool inTransaction = InTransaction();
  // Outside a transaction ltRW keeps readers out too, and is given back right after the post.
  // Inside one, ltXIRW is taken and stays held when the post ends.
  const TKDRLockType lockType = inTransaction ? ltXIRW : ltRW;
  if (disk != nullptr &&
      !LockTableReleasing(lockType, KDRLocalCursorWaits.PostTableTries, KDRLocalCursorWaits.PostTableDelay)) {
    // Returns without the release below, so the locks of a preceding InternalEdit remain and the
    // post can be tried again or cancelled.
    FErrorCode = -13;
    return;
  }
  auto release = [&] {
    if (disk == nullptr) return;
    // These are the locks InternalEdit took, so an insert has none to give back. After -8 they are
    // kept, because the record is still being edited and another process must still get -12 for
    // it.
    if (!ToInsert && FErrorCode != -8) {
      disk->UnlockRecord(SessionID(), CurrentRecordID);
      // In a transaction the edit took ltXIRW and not ltSIRW, so there a missing lock is no error.
      disk->UnlockTable(SessionID(), ltSIRW, inTransaction);
    }
    if (!inTransaction) disk->UnlockTable(SessionID(), ltRW, false);
  };
  try {
    PostSteps(ToInsert);
  } catch (...) {
    // An exception has to pass through the same release, or other processes would stay locked out
    // of the table.
    release();
    throw;
  }
  release();
}

// The delete itself, run under the locks of InternalDelete where there are any. FErrorCode becomes
// -10 for a temporary cursor, -7 if the record is gone, -5 if its values changed and -3 if the
// table refuses the delete.
void TKDRLocalCursor::DeleteSteps() {
  if (FTemporary) {
    FErrorCode = -10;
    return;
  }
  CurrentRecordID = RecordIDOf(FCurrentRecordBuffer);
  const TKDRPageItemID recordID = CurrentRecordID;
  TSavedBuffer saved(FCurrentRecordBuffer, FRecordBufferSize);
  const TKDRGetRecordResult read = ReReadCurrent();
  // A BLOB slot also holds a cache pointer of this process: the record is
  // compared by its values, not byte for byte, so that a cache held by one
  // side only does not look like a change by another process.
  const bool unchanged =
      read == grrOK && FTableData->GetFieldManager()->CompareRecordBuffers(saved.Buffer, FCurrentRecordBuffer);
  // Only after the comparison, which needs the re-read values, and before the copy back, which
  // would overwrite the pointers to these caches.
  if (read == grrOK) FTableData->ClearBlobsCacheInRecordBuffer(FCurrentRecordBuffer);
  saved.CopyBackTo(FCurrentRecordBuffer);
  CurrentRecordID = recordID;
  if (read != grrOK) {
    FErrorCode = -7;
  } else if (!unchanged) {
    FErrorCode = -5;
  } else {
    FErrorCode = FTableData->DeleteRecord(this) ? 0 : -3;
  }
}

// No edit comes before a delete, so unlike InternalPost this takes the record lock itself, after
// the table lock as in InternalEdit.
void TKDRLocalCursor::InternalDelete() {
  TKDRTableDataLock lock(*this);
  FErrorCode = 0;
  const bool multiUser = FTableData->GetDatabaseData()->GetMultiUser();
  TKDRDiskTableData* disk = GetDiskTableData();
  if (!multiUser || disk == nullptr) {
    DeleteSteps();
    return;
  }
  const bool inTransaction = InTransaction();
  const TKDRLockType lockType = inTransaction ? ltXIRW : ltRW;
  if (!LockTableReleasing(lockType, KDRLocalCursorWaits.DeleteTableTries, KDRLocalCursorWaits.DeleteTableDelay)) {
    FErrorCode = -13;
    return;
  }
  CurrentRecordID = RecordIDOf(FCurrentRecordBuffer);
  // Kept apart from CurrentRecordID, which DeleteSteps assigns again, so that the release below
  // unlocks the very record that was locked here.
  const TKDRPageItemID recordID = CurrentRecordID;
  if (!disk->LockRecord(SessionID(), recordID, KDRLocalCursorWaits.RecordTries, KDRLocalCursorWaits.RecordDelay)) {
    disk->UnlockTable(SessionID(), lockType, false);
    FErrorCode = -12;
    return;
  }
  auto release = [&] {
    disk->UnlockRecord(SessionID(), recordID);
    // In a transaction the ltXIRW table lock stays held; only the record lock is given back.
    if (!inTransaction) disk->UnlockTable(SessionID(), ltRW, false);
  };
  try {
    DeleteSteps();
  } catch (...) {
    release();
    throw;
  }
  release();
}

void TKDRLocalCursor::InternalCancel(bool ToInsert) {
  TKDRTableDataLock lock(*this);
  FErrorCode = 0;
  // Must come first: closing a writing stream still stores its data in the record buffer, and the
  // clearing below is what throws that data away.
  ClearBLOBStreams(true);
  TKDRDiskTableData* disk = GetDiskTableData();
  if (disk != nullptr) disk->ClearModifiedBLOBFieldsInRecordBuffer(FCurrentRecordBuffer);
  // A record that was never inserted has no stored BLOB values to go back to, so all its BLOB
  // fields are cleared and not just the modified ones.
  if (ToInsert) FTableData->ClearBLOBFieldsInRecordBuffer(FCurrentRecordBuffer);
  // Gives back what InternalEdit left held. An insert took no locks before its post, so there is
  // nothing to release for it.
  if (disk != nullptr && !ToInsert && FSession != nullptr && FSession->GetMultiUser()) {
    disk->UnlockRecord(SessionID(), CurrentRecordID);
    if (!InTransaction()) disk->UnlockTable(SessionID(), ltSIRW, true);
  }
}

// --- search and views ----------------------------------------------------------------------

void TKDRLocalCursor::ApplyDistinct(const std::vector<std::string>* FieldNamesList,
                                    const std::vector<std::string>* AscDescList,
                                    const std::vector<std::string>* CaseSensitivityList) {
  TKDRTableDataLock lock(*this);
  bool created = false;
  // An index over the distinct fields brings records with equal values next to each other, so
  // repeats can be told by comparing neighbours.
  FIndexName = FindOrCreateIndex(FieldNamesList, AscDescList, CaseSensitivityList, created);
  SetIndexName(FIndexName);
  // The number of index fields that count for the comparison: a list of two names gives 2, and no
  // list gives 0, which means no distinct fields.
  FDistinctFieldCount = FieldNamesList ? static_cast<int32_t>(FieldNamesList->size()) : 0;
  // A bitmap made for the earlier view would not fit the new one; the filter changes below drop it
  // for the same reason.
  DisableRecordBitmap();
}

void TKDRLocalCursor::ActivateFilters(const std::string& FilterText, bool CaseInsensitive, bool PartialKey) {
  // The new text is parsed before the old filter goes: a text that does not
  // parse leaves the filter in force as it was, never a filtered cursor
  // without a filter.
  auto expression = std::make_unique<TKDRExpression>();
  expression->ParseForFilter(this, plat::Utf8ToWide(FilterText), CaseInsensitive, PartialKey);
  FFilterExpression = std::move(expression);
  DisableRecordBitmap();
}

void TKDRLocalCursor::DeactivateFilters() {
  FFilterExpression.reset();
  DisableRecordBitmap();
}

bool TKDRLocalCursor::Locate(const std::string& KeyFields, const plat::Variant& KeyValues, bool CaseInsensitive,
                             bool PartialKey) {
  if (FTableData == nullptr) throw EKDRException(20151, "Pointer is nil");
  // The condition lives only for this call and is separate from FFilterExpression, so a search
  // leaves the cursor's filter text as it was.
  TKDRExpression expression;
  expression.ParseForLocate(this, KeyFields, KeyValues, CaseInsensitive, PartialKey);
  return FTableData->Locate(this, &expression);
}

bool TKDRLocalCursor::FindKey(TKDRSearchCondition SearchCondition) {
  if (FTableData == nullptr) throw EKDRException(20151, "Pointer is nil");
  return FTableData->FindKey(this, SearchCondition);
}

bool TKDRLocalCursor::IsAnyRecordMatchCondition(const std::string& FieldName, TKDRDataOperator Operator,
                                                const TKDRVariant& Value) {
  if (FTableData == nullptr) throw EKDRException(20151, "Pointer is nil");
  TKDRExpression expression;
  expression.ParseForIsAnyRecordMatchCondition(this, FieldName, Operator, Value);
  // The question is answered by the same table search as Locate, so a hit can leave the cursor on
  // the matching record. Callers that need their place must save it.
  return FTableData->Locate(this, &expression);
}

bool TKDRLocalCursor::CheckConstraints(bool ToInsert) {
  // Unlike the check in PostSteps, this passes false for the argument before the last and hands
  // the result to the caller. FErrorCode and FErrorMessage are not touched here.
  return FTableData->GetConstraintManager()->CheckConstraints(SessionID(), FCurrentRecordBuffer, FEditRecordBuffer,
                                                              ToInsert, CurrentRecordID, false, true);
}

int64_t TKDRLocalCursor::LastAutoincValue(int32_t FieldNo) {
  if (FTableData == nullptr) throw EKDRException(20151, "Pointer is nil");
  return FTableData->LastAutoincValue(FieldNo, FSession);
}

// --- batch updates -----------------------------------------------------------------------------

void TKDRLocalCursor::BeginBatchUpdate() {
  // Within a transaction the call does nothing. Batches do not nest: after two calls, the first
  // EndBatchUpdate ends the batch.
  if (!InTransaction()) FBatchUpdate = true;
}

void TKDRLocalCursor::EndBatchUpdate() {
  if (InTransaction() || !FBatchUpdate) return;
  // The flag is cleared only after this, so if applying throws, the batch is still open and can be
  // ended again or cancelled.
  if (GetDiskTableData() != nullptr) FTableData->ApplyChanges(SessionID(), false);
  FBatchUpdate = false;
}

void TKDRLocalCursor::CancelBatchUpdate() {
  // The same conditions as in EndBatchUpdate: without an open batch nothing is thrown away, and
  // changes within a transaction are left to it.
  if (InTransaction() || !FBatchUpdate) return;
  if (GetDiskTableData() != nullptr) FTableData->CancelChanges(SessionID(), false);
  FBatchUpdate = false;
}

// --- BLOB streams -------------------------------------------------------------------------------

TKDRStream* TKDRLocalCursor::InternalCreateBlobStream(bool ToInsert, bool ToEdit, int32_t FieldNo,
                                                      TKDRBLOBOpenMode OpenMode, bool CanDoGetRecordBuffer) {
  // The stream returned belongs to FBLOBStreams, so the caller must not delete it, and the pointer
  // is dead once InternalCloseBLOB or ClearBLOBStreams has run for its field. Null means the table
  // lock was not granted, the record could not be read again or the table gave no stream; a bad
  // field number throws.
  TKDRTableDataLock lock(*this);
  if (IsMultiUserDisk()) {
    TKDRDiskTableData& disk = *GetDiskTableData();
    // The shared lock covers just the re-read and is given back before the stream is created.
    if (!disk.LockTable(SessionID(), ltS, KDRLocalCursorWaits.BlobTableTries, KDRLocalCursorWaits.BlobTableDelay,
                        true))
      return nullptr;
    TKDRGetRecordResult read = grrOK;
    try {
      // The record is refreshed only while browsing. During an insert or edit a re-read would
      // overwrite the values being entered, and streams already open may depend on the buffer as
      // it is.
      if (!ToInsert && !ToEdit && CanDoGetRecordBuffer && FBLOBStreams.empty()) {
        TKDRCursorPosition position = SavePosition();
        try {
          read = ReReadCurrent();
        } catch (...) {
          // The saved position has to be restored and freed on the failing path as well as the
          // normal one.
          RestorePosition(position);
          FreePosition(position);
          throw;
        }
        RestorePosition(position);
        FreePosition(position);
      }
    } catch (...) {
      disk.UnlockTable(SessionID(), ltS, false);
      throw;
    }
    disk.UnlockTable(SessionID(), ltS, false);
    // The value starts as grrOK, so a skipped re-read passes here and only a failed one ends the
    // call.
    if (read != grrOK) return nullptr;
  }
  if (FieldNo < 0 || FieldNo >= FVisibleFieldDefs->GetCount())
    throw EKDRException(10110, InvalidFieldNumberText, {FieldNo, FVisibleFieldDefs->GetCount()});
  // Callers count visible fields, while streams are kept by physical number. If a projection shows
  // physical fields 2 and 5, visible field 1 becomes 5.
  const int32_t physical = FVisibleFieldDefs->GetDef(FieldNo)->FFieldNoReference;
  // A field may have one writing stream at a time, since two would overwrite each other's value on
  // closing. Reading streams are not limited, and opening one skips this check.
  if (OpenMode == bomWrite || OpenMode == bomReadWrite) {
    for (const std::unique_ptr<TKDRStream>& open : FBLOBStreams) {
      auto* stream = dynamic_cast<TKDRLocalBLOBStream*>(open.get());
      if (stream == nullptr) throw EKDRException(10114, NilPointerText);
      if (stream->GetFieldNo() == physical && stream->GetOpenMode() != bomRead)
        throw EKDRException(10115, "BLOB field already opened. FieldNo = %d, FieldName = %s",
                            {physical, FFieldDefs->GetDef(physical)->GetName()});
    }
  }
  std::unique_ptr<TKDRStream> stream = FTableData->InternalCreateBlobStream(this, ToInsert, physical, OpenMode);
  if (!stream) return nullptr;
  FBLOBStreams.push_back(std::move(stream));
  return FBLOBStreams.back().get();
}

void TKDRLocalCursor::InternalCloseBLOB(int32_t FieldNo) {
  TKDRTableDataLock lock(*this);
  if (FieldNo < 0 || FieldNo >= FVisibleFieldDefs->GetCount())
    throw EKDRException(10118, InvalidFieldNumberText, {FieldNo, FVisibleFieldDefs->GetCount()});
  const int32_t physical = FVisibleFieldDefs->GetDef(FieldNo)->FFieldNoReference;
  // After a removal the next stream moves into place i, so i advances only past streams of other
  // fields. With streams of fields 2, 5 and 5, closing 5 removes twice at place 1.
  for (size_t i = 0; i < FBLOBStreams.size();) {
    auto* stream = dynamic_cast<TKDRLocalBLOBStream*>(FBLOBStreams[i].get());
    if (stream == nullptr) throw EKDRException(10120, NilPointerText);
    if (stream->GetFieldNo() != physical) {
      ++i;
      continue;
    }
    // Taken out of the list first: a failure below still frees it.
    std::unique_ptr<TKDRStream> closing = std::move(FBLOBStreams[i]);
    FBLOBStreams.erase(FBLOBStreams.begin() + static_cast<std::ptrdiff_t>(i));
    // The user's stream outlives the engine's, so the link is cut on both sides before the engine
    // stream is freed; otherwise it would keep a dangling pointer.
    if (TKDRAttachedBLOBStream* user = stream->GetUserBLOBStream()) {
      stream->SetUserBLOBStream(nullptr);
      user->DetachEngineStream();
    }
    // Without a record buffer there is nothing to write into (a closing table).
    if (FCurrentRecordBuffer == nullptr) continue;
    if (stream->GetOpenMode() != bomRead) FTableData->WriteBLOBFieldToRecordBuffer(this, physical, stream);
    // On a disk table the slot of an unmodified field is cleared, while a modified one keeps what
    // was just written, ready for the post.
    if (!stream->GetModified() && GetDiskTableData() != nullptr)
      FTableData->ClearBLOBFieldInRecordBuffer(FCurrentRecordBuffer, physical);
  }
}

// With WriteOnly, streams opened for reading do not start a close, but they go too when their
// field also has a writing stream, as InternalCloseBLOB works by field.
void TKDRLocalCursor::ClearBLOBStreams(bool WriteOnly) {
  size_t i = 0;
  while (i < FBLOBStreams.size()) {
    auto* stream = dynamic_cast<TKDRLocalBLOBStream*>(FBLOBStreams[i].get());
    if (stream == nullptr) throw EKDRException(10121, NilPointerText);
    if (WriteOnly && stream->GetOpenMode() == bomRead) {
      ++i;
      continue;
    }
    // Closing the field removes every stream of it from the list, this one
    // among them; the walk looks at the same place again.
    const int32_t physical = stream->GetFieldNo();
    // InternalCloseBLOB expects a visible number, so the physical one is looked up in reverse. It
    // stays -1 if the projection does not show the field.
    int32_t visible = -1;
    for (int32_t v = 0; v < FVisibleFieldDefs->GetCount() && visible < 0; ++v)
      if (FVisibleFieldDefs->GetDef(v)->FFieldNoReference == physical) visible = v;
    if (visible >= 0) {
      InternalCloseBLOB(visible);
    } else {
      // A field the projection hides: only this stream goes.
      if (TKDRAttachedBLOBStream* user = stream->GetUserBLOBStream()) {
        // The same cut as in InternalCloseBLOB, needed before the erase below frees the stream.
        // Nothing is written to the record buffer on this path.
        stream->SetUserBLOBStream(nullptr);
        user->DetachEngineStream();
      }
      FBLOBStreams.erase(FBLOBStreams.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

}  // namespace kdr
