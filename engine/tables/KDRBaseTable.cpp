// The table core: managers and object ids, table-level operations, index and
// constraint upkeep, range and filter tests (the record flow of inserts,
// updates and deletes is in KDRBaseTableRecordFlow.cpp).
#include "engine/tables/KDRBaseTable.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/KDRCursorSession.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRTypes.h"
#include "engine/tables/KDRBaseConstraintManager.h"
#include "engine/tables/KDRBaseDatabase.h"
#include "engine/tables/KDRBaseFieldManager.h"
#include "engine/tables/KDRBaseIndexManager.h"
#include "engine/tables/KDRBaseTableScopes.h"
#include "engine/tables/KDRBaseTableScratch.h"

namespace kdr {

using tablescopes::InTransactionOf;
using tablescopes::SessionOf;
using tablescopes::TTableLock;

// Read by GetRecordBufferSize at the moment of the call, so the flag must already be set when a
// table without fields is made.
bool KDRDesignMode = false;

namespace {

constexpr const char* NilPointerText = "Nil pointer occured";

}  // namespace

// The nil checks come before the length test, so a nil buffer raises its error even when Length is
// 0.
bool BuffersEqual(const void* Buffer1, const void* Buffer2, int32_t Length) {
  if (Buffer1 == nullptr) throw EKDRException(10122, NilPointerText);
  if (Buffer2 == nullptr) throw EKDRException(10123, NilPointerText);
  // A negative Length turned into size_t would become a huge count and send memcmp far past both
  // buffers.
  if (Length <= 0) return true;
  return std::memcmp(Buffer1, Buffer2, static_cast<size_t>(Length)) == 0;
}

TKDRTableData::TKDRTableData(TKDRDatabaseData* aDatabaseData) : FDatabaseData(aDatabaseData) {}

// The resets fix the order in which the managers go: field, index, constraint, record. Left to the
// members, it would be the reverse of their declaration. The body stands in this file because the
// header only forward-declares three of the manager types, and unique_ptr needs the full type to
// delete one. The cursors are not owned, so clearing the list only forgets them.
TKDRTableData::~TKDRTableData() {
  FFieldManager.reset();
  FIndexManager.reset();
  FConstraintManager.reset();
  FRecordManager.reset();
  FCursorList.clear();
}

// --- managers -------------------------------------------------------------------

void TKDRTableData::AssignObjectIds(TKDRMetaObjectDefs& Defs) {
  // The ids are written into the caller's own definitions, so they are there for the copy that
  // follows and the caller can read them afterwards.
  for (int32_t i = 0; i < Defs.GetCount(); ++i) Defs.GetDef(i)->SetObjectID(FDatabaseData->GetNewObjectId());
}

int32_t TKDRTableData::GetRecordBufferSize() {
  const TKDRFieldDefs& defs = *FFieldManager->GetFieldDefs();
  if (defs.GetCount() == 0 && !KDRDesignMode)
    throw EKDRException(10131, "Error creating table - no fields were specified");
  return defs.GetMemoryRecordBufferSize();
}

// The ids must be set before Assign, or the manager's copy would lack them. Offsets are then
// worked out on the copy, not on the caller's list.
void TKDRTableData::CreateFieldManager(TKDRFieldDefs& FieldDefs) {
  AssignObjectIds(FieldDefs);
  FFieldManager->GetFieldDefs()->Assign(FieldDefs);
  FFieldManager->RecalcFieldOffsets();
  FFieldManager->InitLastAutoIncValues();
}

void TKDRTableData::CreateIndexManager(TKDRIndexDefs& IndexDefs) {
  AssignObjectIds(IndexDefs);
  FIndexManager->CreateIndexDefs(IndexDefs);
}

void TKDRTableData::CreateConstraintManager(TKDRConstraintDefs& ConstraintDefs) {
  AssignObjectIds(ConstraintDefs);
  // Types are checked while the names are handed out, before the constraint manager is touched. An
  // unsupported type in third place raises 30058 with its list unchanged, though the caller's
  // definitions have their new ids and the first two their table name.
  for (int32_t i = 0; i < ConstraintDefs.GetCount(); ++i) {
    TKDRConstraintDef* def = ConstraintDefs.GetDef(i);
    switch (def->GetConstraintType()) {
      case ctPK:
      case ctUnique:
        static_cast<TKDRConstraintDefUnique*>(def)->SetTableName(FTableName);
        break;
      case ctNotNull:
      case ctCheck:
        static_cast<TKDRColumnConstraintDef*>(def)->SetTableName(FTableName);
        break;
      default:
        throw EKDRException(30058, "Not implemented yet");
    }
  }
  FConstraintManager->GetConstraintDefs()->Assign(ConstraintDefs);
  // Linking and naming take no list: they work on the definitions the manager holds, so they must
  // follow Assign.
  FConstraintManager->LinkObjectIds();
  FConstraintManager->FillConstraintAutoNames();
}

int32_t TKDRTableData::InitCursorRecordLayout(TKDRCursor* Cursor) {
  const TKDRFieldDefs& defs = *FFieldManager->GetFieldDefs();
  // The field values start at the first field's offset, so RecalcFieldOffsets must have run before
  // a cursor is laid out. A table without fields, possible in design mode, gets 0.
  Cursor->FFieldValuesOffset = defs.GetCount() > 0 ? defs.GetDef(0)->GetMemoryOffset() : 0;
  Cursor->FRecordSize = defs.GetMemoryRecordBufferSize();
  return Cursor->FRecordSize;
}

// --- page changes -----------------------------------------------------------------

void TKDRTableData::ApplyChanges(int32_t SessionID, bool InTransaction) {
  // A variant that sets no page manager has nothing to write here, and the call does nothing.
  if (!InTransaction && FPageManager != nullptr) FPageManager->ApplyChanges(SessionID);
}

void TKDRTableData::CancelChanges(int32_t SessionID, bool InTransaction) {
  if (!InTransaction && FPageManager != nullptr) FPageManager->CancelChanges(SessionID);
}

// --- table operations ---------------------------------------------------------------

void TKDRTableData::DeleteTable(TKDRCursor* Cursor, bool DesignMode) {
  // This is only the check; taking the table's storage away is left to the variant's override.
  // Every listed cursor counts, including the one passed in if it has opened the table.
  if (!DesignMode && !FCursorList.empty())
    throw EKDRException(20017, "Cannot delete table '%s'. Table is open by another dataset", {FTableName});
}

void TKDRTableData::EmptyTable(TKDRCursor* Cursor) {
  // Only the counters and the indexes are reset here. The record manager is not called, so an
  // override has to remove the records itself.
  FFieldManager->InitLastAutoIncValues();
  EmptyAllIndexes(SessionOf(Cursor));
}

void TKDRTableData::RenameTable(const std::string& NewTableName, TKDRCursor* Cursor) {
  if (!FCursorList.empty())
    throw EKDRException(10150, "Cannot rename table '%s'. Table is open by another dataset", {FTableName});
  FTableName = NewTableName;
}

void TKDRTableData::ReplaceTable(TKDRTableData& Replaced, const std::string& ReplacedNewName, TKDRCursor* Cursor,
                                 TKDRCursor* ReplacedCursor) {
  // The name must be a copy: GetTableName returns a reference to the string the first rename
  // overwrites. With this table "Tmp", Replaced "Orders" and ReplacedNewName "Old", Replaced
  // becomes "Old" and this table "Orders"; through a reference both would end as "Old".
  const std::string name = Replaced.GetTableName();
  Replaced.RenameTable(ReplacedNewName, ReplacedCursor);
  RenameTable(name, Cursor);
}

// Duplicates are not filtered: a cursor that opens the table twice is listed twice and needs two
// CloseTable calls, each of which removes one entry.
void TKDRTableData::OpenTable(TKDRCursor* Cursor) { FCursorList.push_back(Cursor); }

void TKDRTableData::CloseTable(TKDRCursor* Cursor) {
  auto it = std::find(FCursorList.begin(), FCursorList.end(), Cursor);
  // Closing a cursor that is not in the list is harmless and changes nothing.
  if (it != FCursorList.end()) FCursorList.erase(it);
}

void TKDRTableData::RenameField(const std::string& FieldName, const std::string& NewFieldName) {
  TKDRFieldDefs& defs = *FFieldManager->GetFieldDefs();
  TKDRFieldDef* def = defs.GetFieldDefByName(FieldName);
  if (def == nullptr) throw EKDRException(30343, "Field '%s' not found", {FieldName});
  // Both lookups run before anything is changed, so a refused rename leaves the definitions as
  // they were. Renaming a field to its present name is refused too, because the lookup finds the
  // field itself.
  if (defs.GetFieldDefByName(NewFieldName) != nullptr)
    throw EKDRException(30344, "Cannot rename field '%s'. Field '%s' already exists", {FieldName, NewFieldName});
  def->SetName(NewFieldName);
  FIndexManager->RenameField(FieldName, NewFieldName);
  // The constraints name their columns too, and an existing table links them
  // by those names when it is opened again: they follow the field (found by
  // its object id), or the table could no longer be opened.
  if (FConstraintManager == nullptr) return;
  TKDRConstraintDefs& constraints = *FConstraintManager->GetConstraintDefs();
  for (int32_t i = 0; i < constraints.GetCount(); ++i) {
    TKDRConstraintDef* constraint = constraints.GetDef(i);
    switch (constraint->GetConstraintType()) {
      case ctNotNull:
      case ctCheck: {
        auto* column = static_cast<TKDRColumnConstraintDef*>(constraint);
        // SetName has already run, so GetAnsiName gives the new name here.
        if (column->FColumnObjectID == def->GetObjectID()) column->FColumnName = def->GetAnsiName();
        break;
      }
      case ctPK:
      case ctUnique:
        for (TKDRConstraintColumn& column : static_cast<TKDRConstraintDefUnique*>(constraint)->Columns)
          if (column.ColumnObjectID == def->GetObjectID()) column.ColumnName = def->GetAnsiName();
        break;
      default:
        break;
    }
  }
}

void TKDRTableData::AddIndex(TKDRIndexDef& IndexDef, TKDRCursor* Cursor) {
  tablescratch::TRestoredPosition position(Cursor);
  // The index is built first because this fills in the ids of IndexDef, which the constraint is
  // then made from. If building fails, no constraint is added.
  FIndexManager->CreateIndex(Cursor, IndexDef);
  // A missing cursor counts as not temporary, so the index definition alone decides.
  if (!IndexDef.GetTemporary() && !(Cursor != nullptr && Cursor->FTemporary))
    FConstraintManager->AddConstraintFromIndex(IndexDef);
}

void TKDRTableData::DeleteIndex(int32_t IndexID, TKDRCursor* Cursor) {
  if (Cursor == nullptr) {
    // Without a cursor there is no session to take the id from, so a fixed one is passed, and the
    // constraint definitions are left alone.
    FIndexManager->DropIndex(-2, IndexID);
    return;
  }
  const auto* def = static_cast<const TKDRIndexDef*>(FIndexManager->GetIndexDefs()->GetDefByObjectId(IndexID));
  // True means that a constraint may belong to the index and has to go with it. This is worked out
  // before the drop, since def points into the list that DropIndex changes. An unknown id gives
  // false, yet DropIndex is still called with it.
  const bool keepsConstraint = def != nullptr && !def->GetTemporary() && !Cursor->FTemporary;
  // The index goes first: when dropping it fails, its constraint stays with it.
  FIndexManager->DropIndex(SessionOf(Cursor), IndexID);
  if (keepsConstraint) FConstraintManager->DeleteConstraintForIndexID(IndexID);
}

void TKDRTableData::ClearBlobsCacheInRecordBuffer(uint8_t* Buffer) {}

// Does nothing in the base, so ClearBLOBFieldsInRecordBuffer clears something only where a variant
// overrides this method.
void TKDRTableData::ClearBLOBFieldInRecordBuffer(uint8_t* RecordBuffer, int32_t FieldNo) {}

void TKDRTableData::ClearBLOBFieldsInRecordBuffer(uint8_t* RecordBuffer) {
  // Spares tables without BLOB fields the walk over their definitions.
  if (!FFieldManager->BlobFieldsPresent()) return;
  const TKDRFieldDefs& defs = *FFieldManager->GetFieldDefs();
  for (int32_t i = 0; i < defs.GetCount(); ++i)
    if (IsBlobFieldType(defs.GetDef(i)->GetBaseFieldType())) ClearBLOBFieldInRecordBuffer(RecordBuffer, i);
}

int64_t TKDRTableData::LastAutoincValue(int32_t FieldNo, TKDRBaseSession* Session) { return 0; }

void TKDRTableData::Rollback(int32_t SessionID) { RebuildTemporaryIndexes(SessionID); }

// --- public operations ------------------------------------------------------------------

void TKDRTableData::Lock() { FDatabaseData->Lock(); }

// The lock is the database core's, so holding it through one table also holds off the other tables
// of the same database.
void TKDRTableData::Unlock() { FDatabaseData->Unlock(); }

void TKDRTableData::EmptyIndex(int32_t IndexID, int32_t SessionID) {
  TTableLock lock(*this);
  FIndexManager->EmptyIndex(SessionID, IndexID);
}

void TKDRTableData::DeleteAllIndexes(TKDRCursor* Cursor) {
  if (FIndexManager == nullptr) return;
  // The first definition is fetched anew on each pass because the list shrinks under the loop. It
  // ends only if each DeleteIndex takes its definition out; an error leaves the remaining indexes
  // in place.
  while (FIndexManager->GetIndexDefs()->GetCount() > 0)
    DeleteIndex(FIndexManager->GetIndexDefs()->GetIndexDef(0)->GetObjectID(), Cursor);
}

void TKDRTableData::EmptyAllIndexes(int32_t SessionID) {
  if (FIndexManager != nullptr) FIndexManager->EmptyAllIndexes(SessionID);
}

std::string TKDRTableData::FindOrCreateIndex(TKDRCursor* Cursor, const std::vector<std::string>* FieldNamesList,
                                             const std::vector<std::string>* AscDescList,
                                             const std::vector<std::string>* CaseSensitivityList,
                                             bool& IsCreated) {
  TTableLock lock(*this);
  // Declared after the lock, so it is destroyed first and the cursor's position is restored while
  // the lock is still held.
  tablescratch::TRestoredPosition position(Cursor);
  const int32_t sessionID = SessionOf(Cursor);
  const bool inTransaction = InTransactionOf(Cursor);
  int32_t indexID = -1;
  // Kept apart from IsCreated so that the catch block knows whether this call made the index,
  // whatever the caller's variable held before.
  bool created = false;
  try {
    indexID = FIndexManager->FindOrCreateIndex(Cursor, FieldNamesList, AscDescList, CaseSensitivityList, created);
    IsCreated = created;
    const TKDRMetaObjectDef* def = FIndexManager->GetIndexDefs()->GetDefByObjectId(indexID);
    if (def == nullptr) throw EKDRException(10324, "Cannot find index by ID = %d", {indexID});
    std::string name = def->GetName();
    ApplyChanges(sessionID, inTransaction);
    return name;
  } catch (...) {
    // An error while dropping the changes is swallowed, so that the caller gets the error that
    // caused the failure.
    try {
      CancelChanges(sessionID, inTransaction);
    } catch (...) {
    }
    // The pages of an index made here are gone with the dropped changes; its
    // definition must not stay behind naming them.
    if (created) {
      // The index is closed while its definition still exists; after that the definition is looked
      // up by number, which is negative when the list no longer holds it.
      FIndexManager->CloseIndex(indexID);
      const int32_t defNo = FIndexManager->GetIndexDefs()->GetDefNumberByObjectId(indexID);
      if (defNo >= 0) FIndexManager->GetIndexDefs()->Delete(defNo);
    }
    throw;
  }
}

bool TKDRTableData::IndexExists(TKDRCursor* Cursor, const std::vector<std::string>* FieldNamesList,
                                const std::vector<std::string>* AscDescList,
                                const std::vector<std::string>* CaseSensitivityList) {
  TTableLock lock(*this);
  return FIndexManager->IsIndexExists(FieldNamesList, AscDescList, CaseSensitivityList, SessionOf(Cursor),
                                      Cursor != nullptr ? Cursor->GetFieldDefs() : nullptr);
}

bool TKDRTableData::IsUniqueConstraintFailed(int32_t SessionID, int32_t IndexID, const uint8_t* NewRecordBuffer,
                                             const uint8_t* OldRecordBuffer, bool ToInsert,
                                             const TKDRPageItemID& CurrentRecordID) {
  // With no records no key can be taken, so the index need not be opened.
  if (FRecordManager->GetRecordCount() == 0) return false;
  TKDRIndex* index = FIndexManager->OpenIndex(IndexID);
  // OldRecordBuffer is not read for an insert; only the update test below needs it, to compare the
  // old key with the new one.
  if (ToInsert) return !index->CanInsertRecord(SessionID, NewRecordBuffer);
  return !index->CanUpdateRecord(SessionID, OldRecordBuffer, NewRecordBuffer);
}

void TKDRTableData::RebuildTemporaryIndexes(int32_t SessionID) {
  if (FIndexManager == nullptr) return;
  // Walks a copy of the list, so a cursor that is opened or closed during the rebuild cannot
  // invalidate the loop.
  for (TKDRCursor* cursor : std::vector<TKDRCursor*>(FCursorList)) {
    if (SessionOf(cursor) != SessionID) continue;
    bool isChanged = false;
    FIndexManager->SynchronizeTemporaryIndexes(cursor, isChanged);
  }
}

// --- range and filters ---------------------------------------------------------------

bool TKDRTableData::RecordInRange(TKDRCursor* Cursor) {
  const uint8_t* record = Cursor->FCurrentRecordBuffer;
  if (Cursor->FRangeStartBuffer != nullptr) {
    const int32_t order = FIndexManager->OpenIndex(Cursor->FIndexID)
                              ->CompareRecordBuffersByIndex(record, Cursor->FRangeStartBuffer,
                                                            Cursor->FRangeStartKeyFieldCount);
    // The order is negative when the record sorts before the start. With an inclusive start of 10
    // on an ascending index, key 10 gives 0 and stays, while 9 is out; with an exclusive start 10
    // is out as well. Only the first FRangeStartKeyFieldCount key fields are compared, and a
    // missing start buffer leaves this side open.
    if (Cursor->FRangeStartExclusive ? order <= 0 : order < 0) return false;
  }
  if (Cursor->FRangeEndBuffer != nullptr) {
    const int32_t order =
        FIndexManager->OpenIndex(Cursor->FIndexID)
            ->CompareRecordBuffersByIndex(record, Cursor->FRangeEndBuffer, Cursor->FRangeEndKeyFieldCount);
    // The mirror of the start test: with an end of 20, key 25 gives a positive order and is out,
    // and key 20 stays unless the end is exclusive.
    if (Cursor->FRangeEndExclusive ? order >= 0 : order > 0) return false;
  }
  return true;
}

bool TKDRTableData::RecordPassesFilters(TKDRCursor* Cursor) {
  // The range is tested first, so records outside it never reach the expressions or the callback.
  if (!RecordInRange(Cursor)) return false;
  uint8_t* record = Cursor->FCurrentRecordBuffer;
  for (TKDRBaseExpression* filter : {Cursor->FFilterExpression.get(), Cursor->FSQLFilterExpression.get()}) {
    if (filter == nullptr) continue;
    // The expression reads its field values from the buffer assigned here, so this must precede
    // GetResult for every record tested.
    filter->AssignCursorBuffer(record, false);
    if (!filter->GetResult()) return false;
  }
  // The callback runs last, only for records that passed the range and both expressions, and it
  // gets the cursor's own buffer, not a copy.
  if (Cursor->FilterRecord && !Cursor->FilterRecord(record, Cursor->Dataset)) return false;
  return true;
}

}  // namespace kdr
