// TKDRLocalCursor: creating, dropping, emptying, renaming, opening and closing
// tables, the record layout (KDRLocalEngineCursor.h), indexes, record buffers
// and navigation.
#include "engine/dataset/KDRLocalEngineCursor.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/dataset/KDRLocalEngineSession.h"
#include "engine/foundation/KDRBaseUtils.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/foundation/KDRStrUtils.h"
#include "engine/foundation/KDRTypes.h"
#include "engine/foundation/KDRVariant.h"
#include "engine/tables/KDRBaseConstraintManager.h"
#include "engine/tables/KDRBaseDatabase.h"
#include "engine/tables/KDRBaseFieldManager.h"
#include "engine/tables/KDRBaseIndex.h"
#include "engine/tables/KDRBaseIndexManager.h"
#include "engine/tables/KDRBaseIndexPositionCache.h"
#include "engine/tables/KDRBaseRecordBitmap.h"
#include "engine/tables/KDRBaseTable.h"
#include "engine/tables/KDRDiskDatabase.h"
#include "engine/tables/KDRDiskTable.h"
#include "platform/WideText.h"

namespace kdr {

// Carries out a cursor's work by binding it to a table object of the database core and passing
// each request on. Steps on a whole table share one path: take the core from the session, hold its
// lock, close the cursor, bind FTableData, make the call, and close again whether it succeeded or
// raised. Opening keeps the binding and copies the table's definitions, from which the record
// offsets used by the buffer methods are computed. Navigation only sets position flags or asks the
// table, which fills the current record buffer.
TKDRLocalCursorWaits KDRLocalCursorWaits;

namespace {

constexpr const char* InvalidFieldNumberText = "Invalid field number - FieldNo = %d, FieldCount = %d";
constexpr const char* TableNotFoundText = "Table not found, table name = %s";

// Holds a database core's lock for a scope.
class TDatabaseLock {
public:
  // The destructor releases the lock on every way out, raised exceptions included. The lock has to
  // allow nesting in one thread: CreateTable holds it while DeleteTable takes it again, and both
  // call CloseTable, which locks once more.
  explicit TDatabaseLock(TKDRDatabaseData& Database) : FDatabase(Database) { FDatabase.Lock(); }
  ~TDatabaseLock() { FDatabase.Unlock(); }
  TDatabaseLock(const TDatabaseLock&) = delete;
  TDatabaseLock& operator=(const TDatabaseLock&) = delete;

private:
  TKDRDatabaseData& FDatabase;
};

// Key for comparing table names without regard to letter case. The UTF-8 text is widened first so
// that upper-casing works on characters and not on single bytes.
std::u16string NameKey(const std::string& Name) { return KDRWideUpperCase(plat::Utf8ToWide(Name)); }

// A 32-bit record layout size; a larger one is refused.
int32_t CheckedLayoutSize(int64_t Size) {
  // Callers add in 64 bits and narrow here, so a sum cannot wrap round unnoticed. With the last
  // field ending at 2147483641, adding 6 gives 2147483647 and passes, while adding 7 gives
  // 2147483648 and is refused.
  if (Size > std::numeric_limits<int32_t>::max())
    throw EKDRException(10131, "Error creating table - record size %d is too large", {Size});
  return static_cast<int32_t>(Size);
}

}  // namespace

TKDRLocalCursor::TKDRLocalCursor() : FOwnedIndexPositionCache(std::make_unique<TKDRIndexPositionCache>()) {
  // The base class works through this plain pointer; ownership stays with
  // FOwnedIndexPositionCache.
  FIndexPositionCache = FOwnedIndexPositionCache.get();
}

TKDRLocalCursor::~TKDRLocalCursor() {
  try {
    CloseTable();
  } catch (const std::exception& e) {
    // A destructor does not raise; the failure is told on the error output.
    std::fprintf(stderr, "closing the cursor failed: %s\n", e.what());
  }
  // The owned cache is destroyed after this body but before the base class, which must not be left
  // with a pointer to it.
  FIndexPositionCache = nullptr;
}

// --- helpers ----------------------------------------------------------------------------

TKDRLocalSession* TKDRLocalCursor::LocalSession() const {
  // The cast also gives null for a null session, so a missing session and one of another class
  // both end in the same 20151.
  auto* session = dynamic_cast<TKDRLocalSession*>(FSession);
  if (session == nullptr) throw EKDRException(20151, "Pointer is nil");
  return session;
}

TKDRDatabaseData& TKDRLocalCursor::SessionDatabase() {
  // Fetched anew for each table-level step, which also replaces a core that OpenTable took from a
  // table.
  FDatabaseData = LocalSession()->FDatabaseData;
  if (FDatabaseData == nullptr) throw EKDRException(20151, "Pointer is nil");
  return *FDatabaseData;
}

bool TKDRLocalCursor::InTransaction() const { return FSession != nullptr && FSession->GetInTransaction(); }

int32_t TKDRLocalCursor::SessionID() const { return FSession != nullptr ? FSession->GetSessionID() : -1; }

// Null both while closed and for a table of another kind, so callers can use the result as the
// test for a disk table.
TKDRDiskTableData* TKDRLocalCursor::GetDiskTableData() const { return dynamic_cast<TKDRDiskTableData*>(FTableData); }

bool TKDRLocalCursor::IsMultiUserDisk() const {
  return GetDiskTableData() != nullptr && FTableData->GetDatabaseData()->GetMultiUser();
}

// The counterpart of WriteRecordID; the two must agree on the layout. With FBookmarkOffset 48 the
// page number fills bytes 48 to 51 and the item number bytes 52 and 53.
TKDRPageItemID TKDRLocalCursor::RecordIDOf(const uint8_t* Buffer) const {
  return {le::LoadI32(Buffer + FBookmarkOffset), le::Load16(Buffer + FBookmarkOffset + 4)};
}

void TKDRLocalCursor::WriteRecordID(uint8_t* Buffer, const TKDRPageItemID& RecordID) const {
  le::StoreI32(Buffer + FBookmarkOffset, RecordID.PageNo);
  le::Store16(Buffer + FBookmarkOffset + 4, RecordID.PageItemNo);
}

// AddIndex and DeleteIndex check names against the cursor's copies, so these must be taken again
// after each change to the table's indexes.
void TKDRLocalCursor::RefreshIndexAndConstraintDefs() {
  FIndexDefs->Assign(*FTableData->GetIndexManager()->GetIndexDefs());
  FConstraintDefs->Assign(*FTableData->GetConstraintManager()->GetConstraintDefs());
}

// --- tables -------------------------------------------------------------------------------

void TKDRLocalCursor::CreateTable(TKDRFieldDefs* FieldDefs, TKDRIndexDefs* IndexDefs,
                                  TKDRConstraintDefs* ConstraintDefs) {
  TKDRDatabaseData& database = SessionDatabase();
  TDatabaseLock lock(database);
  // Lets go of the table this cursor may still hold before the name is looked up; FTableName is
  // not touched by closing.
  CloseTable();
  if (database.TableExists(FTableName)) {
    if (FKeepExistingTable) throw EKDRException(20184, "Table %s already exists", {FTableName});
    DeleteTable();
  }
  FTableData = database.FindOrCreateTableData(this);
  if (FTableData == nullptr) throw EKDRException(20151, "Pointer is nil");
  try {
    FTableData->CreateTable(this, FieldDefs, IndexDefs, ConstraintDefs);
  } catch (...) {
    // FIsOpen is still false here, but a set FTableData is enough for CloseTable to do its work,
    // so the half-made table does not stay bound to the cursor.
    CloseTable();
    throw;
  }
  CloseTable();
}

void TKDRLocalCursor::DeleteTable() {
  TKDRDatabaseData& database = SessionDatabase();
  TDatabaseLock lock(database);
  CloseTable();
  if (!database.TableExists(FTableName)) throw EKDRException(20132, "Table '%s' not found", {FTableName});
  FTableData = database.FindOrCreateTableData(this);
  if (FTableData == nullptr) throw EKDRException(10027, TableNotFoundText, {FTableName});
  try {
    // The session's named objects of the table's fields (their last
    // autoincrement values) go with the table.
    if (TKDRBaseFieldManager* fields = FTableData->GetFieldManager()) {
      const TKDRFieldDefs& defs = *fields->GetFieldDefs();
      // Runs before the deletion because the object ids come from the table's own field
      // definitions.
      for (int32_t i = 0; i < defs.GetCount(); ++i) FSession->DeleteObject(defs.GetDef(i)->GetObjectID());
    }
    // Asked before the deletion, since a table that frees itself could no longer be examined
    // afterwards.
    const bool disk = GetDiskTableData() != nullptr;
    FTableData->DeleteTable(this, false);
    // Any other table frees itself as it is deleted.
    if (!disk) FTableData = nullptr;
  } catch (...) {
    CloseTable();
    throw;
  }
  // For a disk table this ends the cursor's use and lets the table object be freed. For other
  // kinds FTableData is already null and the call returns at once.
  CloseTable();
}

void TKDRLocalCursor::EmptyTable() {
  TKDRDatabaseData& database = SessionDatabase();
  TDatabaseLock lock(database);
  CloseTable();
  if (!database.TableExists(FTableName)) throw EKDRException(20133, "Table '%s' not found", {FTableName});
  FTableData = database.FindOrCreateTableData(this);
  if (FTableData == nullptr) throw EKDRException(10073, TableNotFoundText, {FTableName});
  try {
    FTableData->EmptyTable(this);
  } catch (...) {
    CloseTable();
    throw;
  }
  CloseTable();
}

void TKDRLocalCursor::RenameTable(const std::string& NewTableName) {
  TKDRDatabaseData& database = SessionDatabase();
  TDatabaseLock lock(database);
  CloseTable();
  if (!database.TableExists(FTableName)) throw EKDRException(20134, "Table '%s' not found", {FTableName});
  // Renaming Orders to ORDERS gives equal keys, so the existence test is skipped and the table
  // cannot be taken for its own rival; the exact comparison that follows lets it through as well.
  // Renaming Orders to Orders also skips this test but then fails with 30452.
  if (NameKey(NewTableName) != NameKey(FTableName) && database.TableExists(NewTableName))
    throw EKDRException(30451, "Table %s already exists", {NewTableName});
  if (NewTableName == FTableName) throw EKDRException(30452, "Cannot rename table '%s' into itself", {FTableName});
  FTableData = database.FindOrCreateTableData(this);
  if (FTableData == nullptr) throw EKDRException(10151, TableNotFoundText, {FTableName});
  try {
    FTableData->RenameTable(NewTableName, this);
  } catch (...) {
    CloseTable();
    throw;
  }
  CloseTable();
  // Changed last, so after a failed rename the cursor still names the table that exists.
  FTableName = NewTableName;
}

void TKDRLocalCursor::ReplaceTable(TKDRLocalCursor& Replaced, const std::string& ReplacedNewName) {
  TKDRDatabaseData& database = SessionDatabase();
  TDatabaseLock lock(database);
  // Both cursors are closed before either name is checked, and both are bound again only once the
  // checks have passed.
  CloseTable();
  Replaced.CloseTable();
  for (const std::string& name : {FTableName, Replaced.FTableName})
    if (!database.TableExists(name)) throw EKDRException(20134, "Table '%s' not found", {name});
  if (database.TableExists(ReplacedNewName)) throw EKDRException(30451, "Table %s already exists", {ReplacedNewName});
  FTableData = database.FindOrCreateTableData(this);
  if (FTableData == nullptr) throw EKDRException(10151, TableNotFoundText, {FTableName});
  try {
    Replaced.FTableData = database.FindOrCreateTableData(&Replaced);
    if (Replaced.FTableData == nullptr) throw EKDRException(10151, TableNotFoundText, {Replaced.FTableName});
    FTableData->ReplaceTable(*Replaced.FTableData, ReplacedNewName, this, &Replaced);
  } catch (...) {
    // If binding the replaced table failed, its cursor is still unbound and this call returns at
    // once, so one handler serves a failure at either stage.
    Replaced.CloseTable();
    CloseTable();
    throw;
  }
  Replaced.CloseTable();
  CloseTable();
  // This cursor must take the name before Replaced gets its new one. With cursors on Tmp and
  // Orders and the new name Old, they end on Orders and Old; in the reverse order both would end
  // on Old.
  FTableName = Replaced.FTableName;
  Replaced.FTableName = ReplacedNewName;
}

void TKDRLocalCursor::InternalInitFieldDefs() {
  if (FTableData == nullptr) throw EKDRException(20151, "Pointer is nil");
  FFieldDefs->Assign(*FTableData->GetFieldManager()->GetFieldDefs());
  // The offsets belong to the cursor's own copy and must be recalculated before any of them is
  // read below.
  FFieldDefs->RecalcFieldOffsets();
  // While a projection is being set up, the visible list is left as it is. Otherwise it becomes a
  // full copy in which visible field i stands for physical field i, the mapping that
  // CopyFieldValue and PhysicalFieldNames rely on.
  if (!FSettingProjection) {
    FVisibleFieldDefs->Assign(*FFieldDefs);
    for (int32_t i = 0; i < FVisibleFieldDefs->GetCount(); ++i) FVisibleFieldDefs->GetDef(i)->FFieldNoReference = i;
  }
  const int32_t count = FFieldDefs->GetCount();
  FFieldValuesOffset = count > 0 ? FFieldDefs->GetDef(0)->GetMemoryOffset() : 0;
  if (count > 0) {
    const TKDRFieldDef& last = *FFieldDefs->GetDef(count - 1);
    // The record id follows directly after the last field. A last field at offset 40 with 8 bytes
    // gives a bookmark offset of 48, a key buffer of 54 bytes (6 for the id) and a record of 55
    // bytes (1 more for the flag).
    FBookmarkOffset = CheckedLayoutSize(int64_t{last.GetMemoryOffset()} + last.GetMemoryDataSize());
  } else {
    FBookmarkOffset = 0;
  }
  FKeyOffset = FBookmarkOffset;
  FKeyBufferSize = CheckedLayoutSize(int64_t{FBookmarkOffset} + 6);
  FRecordSize = CheckedLayoutSize(int64_t{FBookmarkOffset} + 7);
  FRecordBufferSize = FRecordSize;
  FCalculatedFieldsOffset = FRecordSize;
  FConstraintDefs->Assign(*FTableData->GetConstraintManager()->GetConstraintDefs());
}

void TKDRLocalCursor::BindOpenTable(bool InitFieldDefs) {
  // Handed over before the table is opened, so that opening already runs under the right setting.
  FTableData->SetIsRepairing(FIsRepairing);
  FTableData->OpenTable(this);
  // From here the table counts this cursor as open, so a failure in the steps below has to close
  // it again. FTableData is left set for the caller to deal with, and FIsOpen becomes true only
  // after everything has succeeded.
  try {
    FirstPosition = true;
    LastPosition = false;
    FIndexDefs->Assign(*FTableData->GetIndexManager()->GetIndexDefs());
    FBLOBStreams.clear();
    // OpenTableByFieldDefs passes false, so after that way of opening the field definitions and
    // record offsets are still to be loaded by InternalInitFieldDefs.
    if (InitFieldDefs) InternalInitFieldDefs();
    FOwnedRecordBitmap = std::make_unique<TKDRRecordBitmap>(FTableData);
    FRecordBitmap = FOwnedRecordBitmap.get();
  } catch (...) {
    FTableData->CloseTable(this);
    throw;
  }
  FIsOpen = true;
}

void TKDRLocalCursor::OpenTableByFieldDefs(TKDRFieldDefs* FieldDefs, TKDRIndexDefs* IndexDefs,
                                           TKDRConstraintDefs* ConstraintDefs) {
  if (FIsOpen) return;
  TKDRDatabaseData& database = SessionDatabase();
  TDatabaseLock lock(database);
  // A table object the database core already has is shared; a new one is made only when there is
  // none. In a disk database that new object is simply opened below, while other databases need
  // the table to exist already, except in design mode, where it is created from the definitions
  // passed in.
  FTableData = database.FindTableData(this);
  if (FTableData == nullptr) {
    if (dynamic_cast<TKDRDiskDatabaseData*>(&database) != nullptr) {
      FTableData = database.CreateTableData(this);
    } else if (!FIsDesignMode) {
      throw EKDRException(10028, TableNotFoundText, {FTableName});
    } else {
      FTableData = database.CreateTableData(this);
      try {
        FTableData->CreateTable(this, FieldDefs, IndexDefs, ConstraintDefs);
      } catch (...) {
        CloseTable();
        throw;
      }
    }
  }
  try {
    BindOpenTable(false);
  } catch (...) {
    CloseTable();
    throw;
  }
}

void TKDRLocalCursor::OpenTable(TKDRTableData* aTableData) {
  // The core comes from the table itself, so this way of opening needs no session lookup.
  FDatabaseData = aTableData->GetDatabaseData();
  TDatabaseLock lock(*FDatabaseData);
  FTableData = aTableData;
  try {
    BindOpenTable(true);
  } catch (...) {
    // Dropping the pointer is enough: BindOpenTable has already closed the table if it got that
    // far, and the table object was supplied by the caller. CloseTable would close it a second
    // time and might free it.
    FTableData = nullptr;
    throw;
  }
}

void TKDRLocalCursor::CloseTable() {
  // Either sign of use is enough to go on. Table-level steps bind FTableData without setting
  // FIsOpen and still depend on this method to clean up; a repeated call does nothing.
  if (FTableData == nullptr && !FIsOpen) return;
  // The streams write into the record through the table: they go while it is there.
  if (FTableData != nullptr) ClearBLOBStreams(false);
  // Without a table the core of the last step is used, which may be null, so locking and unlocking
  // both test for it.
  TKDRDatabaseData* database = FTableData != nullptr ? FTableData->GetDatabaseData() : FDatabaseData;
  if (database) database->Lock();
  TKDRTableData* table = FTableData;
  // Cleared before the table is told, so the cursor already counts as closed if the table's own
  // closing raises, and a second call will not close the table twice.
  FTableData = nullptr;
  FRecordBitmap = nullptr;
  // The bitmap was built on the table, so it goes while the table object still exists.
  FOwnedRecordBitmap.reset();
  FFilterExpression.reset();
  FFieldDefs->Clear();
  // Kept while a projection is being set up, to match InternalInitFieldDefs, which does not
  // rebuild the list then.
  if (!FSettingProjection) FVisibleFieldDefs->Clear();
  FIndexDefs->Clear();
  FBLOBStreams.clear();
  FConstraintDefs->Clear();
  FIsOpen = false;
  try {
    if (table != nullptr) {
      table->CloseTable(this);
      // In design mode a memory or temporary table is deleted together with its cursor. The disk
      // check is an alternative and not a further step, because the table object may be gone after
      // the deletion.
      if (FIsDesignMode && (FInMemory || FTemporary)) {
        table->DeleteTable(this, true);
      } else if (auto* disk = dynamic_cast<TKDRDiskTableData*>(table)) {
        disk->FreeIfNoCursorsConnected();
      }
    }
  } catch (...) {
    if (database) database->Unlock();
    throw;
  }
  if (database) database->Unlock();
}

void TKDRLocalCursor::RenameField(const std::string& FieldName, const std::string& NewFieldName) {
  if (FTableData == nullptr) throw EKDRException(20151, "Pointer is nil");
  FTableData->RenameField(FieldName, NewFieldName);
}

// --- indexes --------------------------------------------------------------------------------

TKDRIndexDefs* TKDRLocalCursor::GetIndexDefs() {
  // Refreshed on each call while a table is bound. The list object stays the same, so a pointer
  // from an earlier call shows the new content too.
  if (FTableData != nullptr) FIndexDefs->Assign(*FTableData->GetIndexManager()->GetIndexDefs());
  return FIndexDefs.get();
}

void TKDRLocalCursor::AddIndex(TKDRIndexDef* IndexDef) {
  if (FIndexDefs->GetIndexDefByName(IndexDef->GetName()) != nullptr)
    throw EKDRException(20022, "Cannot create index '%s'. Index already exists", {IndexDef->GetName()});
  if (FTableData == nullptr) throw EKDRException(20151, "Pointer is nil");
  FTableData->AddIndex(*IndexDef, this);
  RefreshIndexAndConstraintDefs();
}

void TKDRLocalCursor::DeleteIndex(const std::string& Name) {
  const TKDRIndexDef* def = FIndexDefs->GetIndexDefByName(Name);
  if (def == nullptr) throw EKDRException(20021, "Cannot delete index '%s'. Index not found", {Name});
  if (FTableData == nullptr) throw EKDRException(20151, "Pointer is nil");
  // The cursor's copy may be older than the table's list, so the name is looked up again there and
  // the object id is taken from the table's own definition.
  const TKDRIndexDef* stored = FTableData->GetIndexManager()->GetIndexDefs()->GetIndexDefByName(def->GetName());
  if (stored == nullptr) throw EKDRException(20021, "Cannot delete index '%s'. Index not found", {Name});
  FTableData->DeleteIndex(stored->GetObjectID(), this);
  RefreshIndexAndConstraintDefs();
}

void TKDRLocalCursor::DeleteAllIndexes() {
  if (FTableData == nullptr) throw EKDRException(20151, "Pointer is nil");
  FTableData->DeleteAllIndexes(this);
  RefreshIndexAndConstraintDefs();
}

namespace {

// The list with each name of a visible field that is not a physical field
// replaced by the name of the physical field it stands for.
std::vector<std::string> PhysicalFieldNames(const std::vector<std::string>* Names, const TKDRFieldDefs& Physical,
                                            const TKDRFieldDefs& Visible) {
  std::vector<std::string> result;
  if (Names == nullptr) return result;
  for (const std::string& name : *Names) {
    // A physical name wins over a visible one. If Total is only a visible name with reference 2,
    // the result holds the name of physical field 2; a name found in neither list, or with a
    // reference out of range, is passed on unchanged.
    const TKDRFieldDef* visible = Physical.GetFieldDefByName(name) ? nullptr : Visible.GetFieldDefByName(name);
    const int32_t ref = visible ? visible->FFieldNoReference : -1;
    result.push_back(ref >= 0 && ref < Physical.GetCount() ? Physical.GetDef(ref)->GetName() : name);
  }
  return result;
}

}  // namespace

std::string TKDRLocalCursor::FindOrCreateIndex(const std::vector<std::string>* FieldNamesList,
                                               const std::vector<std::string>* AscDescList,
                                               const std::vector<std::string>* CaseSensitivityList,
                                               bool& IsCreated) {
  if (FTableData == nullptr) throw EKDRException(20151, "Pointer is nil");
  const std::vector<std::string> names = PhysicalFieldNames(FieldNamesList, *FFieldDefs, *FVisibleFieldDefs);
  // A null list is handed on as null, not as the empty vector made from it, so the table can still
  // tell the two apart.
  std::string name = FTableData->FindOrCreateIndex(this, FieldNamesList ? &names : nullptr, AscDescList,
                                                   CaseSensitivityList, IsCreated);
  FIndexDefs->Assign(*FTableData->GetIndexManager()->GetIndexDefs());
  return name;
}

bool TKDRLocalCursor::IndexExists(const std::vector<std::string>* FieldNamesList,
                                  const std::vector<std::string>* AscDescList,
                                  const std::vector<std::string>* CaseSensitivityList) {
  if (FTableData == nullptr) throw EKDRException(20151, "Pointer is nil");
  const std::vector<std::string> names = PhysicalFieldNames(FieldNamesList, *FFieldDefs, *FVisibleFieldDefs);
  return FTableData->IndexExists(this, FieldNamesList ? &names : nullptr, AscDescList, CaseSensitivityList);
}

// --- record buffers ----------------------------------------------------------------------

void TKDRLocalCursor::CopyFieldValue(int32_t SrcFieldNo, bool DirectAccess, int32_t DestFieldNo,
                                     TKDRCursor* DestCursor) {
  // DirectAccess concerns the source number alone; the destination number is always one of the
  // visible fields.
  const TKDRFieldDefs& source = DirectAccess ? *FFieldDefs : *FVisibleFieldDefs;
  if (SrcFieldNo < 0 || SrcFieldNo >= source.GetCount())
    throw EKDRException(10501, InvalidFieldNumberText, {SrcFieldNo, source.GetCount()});
  const TKDRFieldDefs& destVisible = *DestCursor->GetVisibleFieldDefs();
  if (DestFieldNo < 0 || DestFieldNo >= destVisible.GetCount())
    throw EKDRException(10502, InvalidFieldNumberText, {DestFieldNo, destVisible.GetCount()});
  const int32_t src = DirectAccess ? SrcFieldNo : source.GetDef(SrcFieldNo)->FFieldNoReference;
  const int32_t dest = destVisible.GetDef(DestFieldNo)->FFieldNoReference;
  // A visible field can carry a reference that matches no physical field, so the resolved numbers
  // are checked as well before they index the definitions.
  if (src < 0 || src >= FFieldDefs->GetCount())
    throw EKDRException(10501, InvalidFieldNumberText, {src, FFieldDefs->GetCount()});
  if (dest < 0 || dest >= DestCursor->GetFieldDefs()->GetCount())
    throw EKDRException(10502, InvalidFieldNumberText, {dest, DestCursor->GetFieldDefs()->GetCount()});
  const TKDRFieldDef& from = *FFieldDefs->GetDef(src);
  const TKDRFieldDef& to = *DestCursor->GetFieldDefs()->GetDef(dest);
  if (FCurrentRecordBuffer == nullptr || DestCursor->FCurrentRecordBuffer == nullptr)
    throw EKDRException(10501, "Nil pointer occured");
  uint8_t* target = DestCursor->FCurrentRecordBuffer;
  // For a null source only the flag is set; the destination's old value bytes stay in place behind
  // it.
  if (KDRGetBit(src, FCurrentRecordBuffer)) {
    KDRSetBit(true, dest, target);
    return;
  }
  const bool fromBlob = IsBlobFieldType(from.GetBaseFieldType());
  const bool toBlob = IsBlobFieldType(to.GetBaseFieldType());
  if (!fromBlob && !toBlob) {
    // Equal type and equal size allow a plain copy of the bytes, with the null flag cleared by
    // hand. If either differs, for example two text fields of 20 and 30 bytes, the value travels
    // through a variant instead.
    if (from.GetBaseFieldType() == to.GetBaseFieldType() && from.GetMemoryDataSize() == to.GetMemoryDataSize()) {
      KDRSetBit(false, dest, target);
      std::memcpy(target + to.GetMemoryOffset(), FCurrentRecordBuffer + from.GetMemoryOffset(),
                  static_cast<size_t>(from.GetMemoryDataSize()));
    } else {
      TKDRVariant value;
      GetFieldValue(value, src, true);
      DestCursor->SetFieldValue(value, dest, true);
    }
    return;
  }
  // BLOB data is passed from table to table, so both cursors must be local ones with a table
  // bound. One BLOB side is enough to come this way.
  auto* destLocal = dynamic_cast<TKDRLocalCursor*>(DestCursor);
  if (FTableData == nullptr || destLocal == nullptr || destLocal->FTableData == nullptr)
    throw EKDRException(10502, "Nil pointer occured");
  TKDRPartialTemporaryBLOBDescriptor descriptor;
  uint8_t* data = nullptr;
  FTableData->GetDirectBlobData(this, src, FCurrentRecordBuffer, descriptor, data);
  try {
    // The data obtained from the source table must be given back to that same table, whether or
    // not storing it succeeds.
    destLocal->FTableData->SetDirectBlobData(DestCursor, dest, target, descriptor, data);
  } catch (...) {
    FTableData->FreeDirectBlobData(this, src, FCurrentRecordBuffer, descriptor, data);
    throw;
  }
  FTableData->FreeDirectBlobData(this, src, FCurrentRecordBuffer, descriptor, data);
}

void TKDRLocalCursor::InternalInitRecord(uint8_t* RecordBuffer, bool InsertMode) {
  const int32_t flags = KDRNullFlagsSize(FFieldDefs->GetCount());
  const int32_t size = FFieldDefs->GetMemoryRecordBufferSize();
  // Every field starts as null over zeroed bytes. With 10 fields the flags take 2 bytes, and the 6
  // spare bits are set along with the rest. Default values come afterwards, or this would wipe
  // them out.
  std::memset(RecordBuffer, 0xFF, static_cast<size_t>(flags));
  std::memset(RecordBuffer + flags, 0, static_cast<size_t>(size - flags));
  if (InsertMode && !FTemporary && FTableData != nullptr)
    FTableData->GetFieldManager()->ApplyDefaultValuesToRecordBuffer(FSession, RecordBuffer);
}

void TKDRLocalCursor::FreeRecordBuffer(uint8_t*& Buffer) {
  if (Buffer == nullptr) return;
  // With no table bound there is nothing to release the BLOB data through, and just the memory is
  // freed.
  if (FTableData != nullptr) {
    // The buffer takes all its BLOB data along, an unposted BLOB too: left
    // behind, it would be held until the table closes and fail the close
    // with 20150.
    if (TKDRDiskTableData* disk = GetDiskTableData()) disk->ClearModifiedBLOBFieldsInRecordBuffer(Buffer);
    FTableData->ClearBlobsCacheInRecordBuffer(Buffer);
  }
  KDRMemoryManager->FreeAndNillMem(Buffer);
}

// --- navigation ------------------------------------------------------------------------------

int64_t TKDRLocalCursor::GetRecordCount() {
  if (FTableData == nullptr) throw EKDRException(20151, "Pointer is nil");
  return FTableData->GetRecordCount(this);
}

TKDRGetRecordResult TKDRLocalCursor::GetRecordBuffer(TKDRGetRecordMode GetRecordMode) {
  // Taken outside the try block, so a lock that could not be had is not released in the handler.
  LockTableData();
  try {
    const TKDRGetRecordResult result = FTableData->GetRecordBuffer(this, GetRecordMode);
    UnlockTableData();
    return result;
  } catch (...) {
    UnlockTableData();
    throw;
  }
}

void TKDRLocalCursor::SetRecNo(int64_t Value) {
  if (FTableData == nullptr) throw EKDRException(20151, "Pointer is nil");
  FTableData->SetRecNo(this, Value);
}

int64_t TKDRLocalCursor::GetRecNo() {
  if (FTableData == nullptr) throw EKDRException(20151, "Pointer is nil");
  return FTableData->GetRecNo(this);
}

int32_t TKDRLocalCursor::CompareRecordsOrder(const TKDRPageItemID& RecordID1, const TKDRPageItemID& RecordID2) {
  // Without an active index the record ids alone decide, and no record has to be read.
  if (FIndexID != -1 && FTableData != nullptr) {
    int32_t result = 0;
    // Reading a record works on the cursor's current buffer, record id and position flags, so the
    // position is saved and two buffers are borrowed for the comparison.
    TKDRCursorPosition position = SavePosition();
    uint8_t* current = FCurrentRecordBuffer;
    uint8_t* first = AllocateRecordBuffer();
    uint8_t* second = AllocateRecordBuffer();
    // Run on both the normal and the failing way out. The current buffer is put back first, so
    // that the position is restored on the cursor's own buffer and the borrowed ones are no longer
    // in use when freed.
    auto restore = [&] {
      FCurrentRecordBuffer = current;
      RestorePosition(position);
      FreePosition(position);
      FreeRecordBuffer(first);
      FreeRecordBuffer(second);
    };
    try {
      FirstPosition = false;
      LastPosition = false;
      FCurrentRecordBuffer = first;
      CurrentRecordID = RecordID1;
      if (GetRecordBuffer(grmCurrent) != grrOK) {
        // A record that cannot be read sorts before one that can: -1 if it is the first, 1 below
        // if it is the second.
        result = -1;
      } else {
        FCurrentRecordBuffer = second;
        CurrentRecordID = RecordID2;
        if (GetRecordBuffer(grmCurrent) != grrOK) {
          result = 1;
        } else {
          TKDRIndex* index = FTableData->GetIndexManager()->OpenIndex(FIndexID);
          // All columns of the index take part, so 0 means the complete keys are equal and the
          // record ids have to decide.
          result = index->CompareRecordBuffersByIndex(first, second, index->GetIndexDef()->GetColumnCount());
        }
      }
    } catch (...) {
      restore();
      throw;
    }
    restore();
    if (result != 0) return result < 0 ? -1 : 1;
  }
  // The page number counts first: page 3 item 9 comes before page 4 item 1, and on one page the
  // lower item number comes first.
  if (RecordID1.PageNo != RecordID2.PageNo) return RecordID1.PageNo < RecordID2.PageNo ? -1 : 1;
  if (RecordID1.PageItemNo != RecordID2.PageItemNo) return RecordID1.PageItemNo < RecordID2.PageItemNo ? -1 : 1;
  return 0;
}

void TKDRLocalCursor::InternalFirst() {
  // Nothing is read here; the flags mark a position before the first record, the same state that
  // opening a table leaves, for the next GetRecordBuffer to start from.
  FirstPosition = true;
  LastPosition = false;
}

void TKDRLocalCursor::InternalLast() {
  FirstPosition = false;
  LastPosition = true;
}

}  // namespace kdr
