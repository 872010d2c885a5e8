// TKDRTable: the operations that change what a table is: create, delete,
// empty and rename it, rename a field, add and delete indexes. Each works
// through a local cursor of its own or through the open one, and none of
// them but EmptyTable runs while the database has a transaction open.
#include <exception>
#include <memory>
#include <string>

#include "engine/dataset/KDRDefinitionConverters.h"
#include "engine/dataset/KDRLocalEngineCursor.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"
#include "engine/foundation/KDRCursorSession.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRExpressionServices.h"
#include "engine/storage/KDRDiskLocks.h"

namespace kdr {

namespace {

// Raises the caller's own error code when the cursor's session is in a transaction. A cursor
// without a session passes.
void CheckNoTransaction(const TKDRCursor& Cursor, int32_t Code, const char* Operation) {
  if (Cursor.FSession != nullptr && Cursor.FSession->GetInTransaction())
    throw EKDRException(Code, "Cannot perform '%s' operation on a database in transaction", {std::string(Operation)});
}

// These are the base types that keep a declared size; NormalizeAdvFieldDefs sets the size of a
// column of another base type to 0.
bool IsCharOrBytesBase(TKDRBaseFieldType Type) {
  return Type == bftChar || Type == bftWideChar || Type == bftVarchar || Type == bftWideVarchar || Type == bftBytes ||
         Type == bftVarBytes;
}

// A non-null value without text becomes null of Type; every other value is
// converted to Type.
void NormalizeValue(TKDRVariant& Value, TKDRBaseFieldType Type) {
  // An empty text therefore does not survive as a DEFAULT or a bound: on a VARCHAR column it
  // becomes null, and an SQL export of that definition writes no DEFAULT. A value that is null
  // already goes on to Cast.
  if (!Value.GetIsNull() && Value.GetAsAnsiString().empty()) {
    Value.Clear(Type);
    return;
  }
  Value.Cast(Type);
}

}  // namespace

// Returns a cursor that is set up but not opened, and that the caller owns. It is writable and
// exclusive whatever the table's own settings are, and it takes its session from the database
// handle, which is what CheckNoTransaction looks at. Callers create their TKDRDatabaseUse first.
std::unique_ptr<TKDRLocalCursor> TKDRTable::StructureCursor() const {
  TKDRDatabase* database = GetDatabase();
  if (database == nullptr) throw EKDRException(20001, "Error creating table handle");
  auto cursor = std::make_unique<TKDRLocalCursor>();
  cursor->FSession = database->GetHandle();
  cursor->FTableName = FTableName;
  cursor->FInMemory = FInMemory;
  cursor->FTemporary = FTemporary;
  cursor->FReadOnly = false;
  cursor->FExclusive = true;
  return cursor;
}

// Brings the advanced definitions into the form the engine definitions are made from. It must run
// before ValidateAdvFieldDefs, which would refuse a GUID column whose size has not been set yet.
void TKDRTable::NormalizeAdvFieldDefs() {
  TKDRAdvFieldDefs& defs = GetAdvFieldDefs();
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    TKDRAdvFieldDef& d = *defs.GetDef(i);
    const TKDRBaseFieldType base = AdvancedToBaseFieldType(d.GetDataType());
    // A computed DEFAULT is evaluated for each new record: its text stays.
    bool computed = false;
    // A default that cannot be examined counts as a plain value and is converted like one.
    // MINVALUE and MAXVALUE have no computed form here and are converted in each case.
    try {
      computed = IsComputedDefaultValue(*d.GetDefaultValue());
    } catch (const std::exception&) {
      computed = false;
    }
    if (!computed) NormalizeValue(*d.GetDefaultValue(), base);
    NormalizeValue(*d.GetMinValue(), base);
    NormalizeValue(*d.GetMaxValue(), base);
    // An integer column declared with size 10, for example, ends with size 0. The GUID size is set
    // afterwards, so that this reset cannot undo it.
    if (d.GetSize() != 0 && !IsCharOrBytesBase(base)) d.SetSize(0);
    if (d.GetDataType() == aftGuid) d.SetSize(38);
  }
}

// Stops at the first bad column with an exception. Changes that CreateTable has made to the
// definitions by then are kept. The field number in error 30499 counts from 0.
void TKDRTable::ValidateAdvFieldDefs() {
  const TKDRAdvFieldDefs& defs = GetAdvFieldDefs();
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TKDRAdvFieldDef& d = *defs.GetDef(i);
    const TKDRAdvancedFieldType type = d.GetDataType();
    if (d.GetName().empty())
      throw EKDRException(30499, "Missing field name. FieldNo=%d, table '%s'", {i, FTableName});
    // GUID is named apart from the sized types. Both branches of CreateTable give it size 38
    // before this check.
    if ((IsSizedAdvancedFieldType(type) || type == aftGuid) && d.GetSize() <= 0)
      throw EKDRException(30453, "Cannot create table '%s' with field: %s %s(%d)",
                          {FTableName, d.GetName(), GetBaseFieldTypeName(AdvancedToBaseFieldType(type)), d.GetSize()});
    // The mode matters only with an algorithm: caZLIB with 6 passes, caZLIB with 0 or 10 raises
    // 20257, and caNone with 0 passes.
    if (IsBlobAdvancedFieldType(type) && d.GetBLOBCompressionAlgorithm() != caNone &&
        (d.GetBLOBCompressionMode() == 0 || d.GetBLOBCompressionMode() > 9))
      throw EKDRException(20257,
                          "Invalid BlobCompressionMode (must be in 1..9 range) for blob field '%s'. Cannot create "
                          "table '%s'",
                          {d.GetName(), FTableName});
  }
}

// Rewrites the indexed sizes of each index as a list with one number per column, parted by ";". It
// resolves columns through the plain field definitions, so CreateTable must have those in step
// first, and it must run before the index definitions are converted for the engine.
void TKDRTable::FixIndexedColumnSizes() {
  TKDRAdvIndexDefs& indexes = GetAdvIndexDefs();
  for (int32_t i = 0; i < indexes.GetCount(); ++i) {
    TKDRAdvIndexDef& adv = *indexes.GetDef(i);
    TKDRIndexDef def;
    AdvIndexDefToKDRIndexDef(adv, def, GetFieldDefs());
    std::string sizes;
    for (int32_t c = 0; c < def.GetColumnCount(); ++c) {
      TKDRIndexColumn& column = *def.GetIndexColumn(c);
      const TKDRAdvFieldDef* field = GetAdvFieldDefs().Find(column.GetFieldName());
      // 20 replaces a missing size, and any size on a column that is not of a sized type. An index
      // on an integer and on a text column with size 30 gives "20;30". A column not found among
      // the advanced definitions keeps a positive size.
      if (column.GetMaxIndexedSize() <= 0 || (field != nullptr && !IsSizedAdvancedFieldType(field->GetDataType())))
        column.SetMaxIndexedSize(20);
      sizes += (c ? ";" : "") + std::to_string(column.GetMaxIndexedSize());
    }
    // The converted definition is a local copy; only this list carries the result back.
    adv.SetMaxIndexedSizes(sizes);
  }
}

// Brings plain and advanced definitions into step, converts them to the engine's own and lets a
// local cursor create the table. The table component itself stays closed.
void TKDRTable::CreateTable(bool ReplaceExisting) {
  CheckInactive();
  CheckTableNameSet();
  // Declared before the cursor, so it is destroyed after it: the database stays in use for the
  // cursor's whole life.
  TKDRDatabaseUse use(*this, dbfStructure);
  std::unique_ptr<TKDRLocalCursor> cursor = StructureCursor();
  SetDisableTempFilesOf(*cursor);
  AddDataFieldsToFieldDefs();
  plat::TFieldDefs& fieldDefs = GetFieldDefs();
  // Advanced definitions win when there are any, and the plain ones are then made from them. Those
  // filled in here from the plain ones count as given on a later call, unless they are cleared in
  // between.
  if (GetAdvFieldDefs().GetCount() == 0) {
    for (int32_t i = 0; i < fieldDefs.GetCount(); ++i)
      if (fieldDefs[i].DataType == plat::ftGuid) fieldDefs[i].Size = 38;
    FieldDefsToAdvFieldDefs(fieldDefs, GetAdvFieldDefs());
    ValidateAdvFieldDefs();
  } else {
    NormalizeAdvFieldDefs();
    ValidateAdvFieldDefs();
    AdvFieldDefsToFieldDefs(GetAdvFieldDefs(), fieldDefs);
  }
  if (GetAdvIndexDefs().GetCount() == 0) IndexDefsToAdvIndexDefs(GetIndexDefs(), GetAdvIndexDefs());
  else AdvIndexDefsToIndexDefs(GetAdvIndexDefs(), GetIndexDefs());
  FixIndexedColumnSizes();
  AdvIndexDefsToKDRIndexDefs(GetAdvIndexDefs(), *FKDRIndexDefs, fieldDefs);
  // This conversion is also handed the engine index definitions, so it follows the line that fills
  // them.
  AdvFieldDefsToKDRDefs(GetAdvFieldDefs(), *FKDRFieldDefs, *FKDRIndexDefs, *FKDRConstraintDefs, FTemporary);
  // The check comes after the conversions: a refusal creates no table but leaves the definitions
  // converted.
  CheckNoTransaction(*cursor, 20182, "CreateTable");
  cursor->FKeepExistingTable = !ReplaceExisting;
  cursor->CreateTable(FKDRFieldDefs.get(), FKDRIndexDefs.get(), FKDRConstraintDefs.get());
}

// An open table is closed here instead of being refused. The transaction check follows, so a
// delete refused with 20183 still leaves the table closed.
void TKDRTable::DeleteTable() {
  if (GetActive()) Close();
  CheckTableNameSet();
  TKDRDatabaseUse use(*this, dbfStructure);
  std::unique_ptr<TKDRLocalCursor> cursor = StructureCursor();
  CheckNoTransaction(*cursor, 20183, "DeleteTable");
  cursor->DeleteTable();
}

void TKDRTable::EmptyTable() {
  CheckInactive();
  TKDRDatabaseUse use(*this, dbfStructure);
  // The temporary cursor lives until the end of this statement, and thus through the whole
  // operation.
  StructureCursor()->EmptyTable();
}

void TKDRTable::RenameTable(const std::string& NewTableName) {
  CheckInactive();
  CheckTableNameSet();
  TKDRDatabaseUse use(*this, dbfStructure);
  std::unique_ptr<TKDRLocalCursor> cursor = StructureCursor();
  CheckNoTransaction(*cursor, 20181, "RenameTable");
  cursor->RenameTable(NewTableName);
  // Reached only when the rename succeeded; after an exception the component still has the old
  // name.
  FTableName = NewTableName;
}

// Works through the table's own handle, opened exclusively for the purpose, and closes it again on
// success and on failure.
void TKDRTable::RenameField(const std::string& FieldName, const std::string& NewFieldName) {
  CheckInactive();
  const bool exclusive = FExclusive;
  FExclusive = true;
  // Open is inside the try block, so the caller's FExclusive setting comes back even when the
  // table cannot be opened exclusively.
  try {
    Open();
    CheckNoTransaction(*FHandle, 20179, "RenameField");
    FHandle->RenameField(FieldName, NewFieldName);
  } catch (...) {
    FExclusive = exclusive;
    Close();
    throw;
  }
  FExclusive = exclusive;
  Close();
}

// Returns the open table's handle, or opens a local cursor and hands its ownership to Own. The
// reference is valid only while its owner lives, so callers declare Own beside it and keep both to
// the end of the method.
TKDRCursor& TKDRTable::IndexListCursor(std::unique_ptr<TKDRLocalCursor>& Own) {
  if (GetActive()) {
    CheckBrowseMode();
    CursorPosChanged();
    return *FHandle;
  }
  Own = OpenLocalCursor();
  return *Own;
}

void TKDRTable::AddIndex(const std::string& Name, const std::string& Fields, plat::TIndexOptions Options,
                         const std::string& DescFields, const std::string& CaseInsFields) {
  // The field definitions must be current, since FillKDRIndexDef is given them together with the
  // names in Fields.
  GetFieldDefs().Update();
  TKDRDatabaseUse use(*this, dbfIndexDefs);
  if (Name.empty()) throw EKDRException(20046, "Invalid index name '%s'", {Name});
  if (Fields.empty()) throw EKDRException(20047, "Cannot find index field '%s'", {Fields});
  std::unique_ptr<TKDRLocalCursor> own;
  TKDRCursor& cursor = IndexListCursor(own);
  CheckNoTransaction(cursor, 20175, "AddIndex");
  TKDRIndexDef def;
  FillKDRIndexDef(def, Name, Fields, Options, false, DescFields, CaseInsFields, "", GetFieldDefs());
  cursor.InternalInitFieldDefs();
  // The exclusive lock is tried with the count and delay of KDRTableWaits. If it is not granted,
  // 20228 is raised before the index is added, and there is nothing to unlock.
  if (!cursor.LockTable(ltX, KDRTableWaits.ExclusiveTries, KDRTableWaits.ExclusiveDelay, true))
    throw EKDRException(20228, "Cannot access table '%s' in exclusive mode. Table is open by another user",
                        {FTableName});
  try {
    cursor.AddIndex(&def);
  } catch (...) {
    // The lock is released on this path as well, or it would outlast the failed call; the first
    // error is then passed on.
    cursor.UnlockTable(ltX, true);
    throw;
  }
  cursor.UnlockTable(ltX, true);
  // Marks the index list as out of date, so that it is read again with the new index. A failed
  // call does not get here.
  GetIndexDefs().SetUpdated(false);
}

void TKDRTable::DeleteIndex(const std::string& Name) {
  TKDRDatabaseUse use(*this, dbfIndexDefs);
  std::unique_ptr<TKDRLocalCursor> own;
  TKDRCursor& cursor = IndexListCursor(own);
  CheckNoTransaction(cursor, 20177, "DeleteIndex");
  // The transaction check comes first, so a refused call does no work on the cursor.
  cursor.InternalInitFieldDefs();
  cursor.DeleteIndex(Name);
  GetIndexDefs().SetUpdated(false);
}

void TKDRTable::DeleteAllIndexes() {
  TKDRDatabaseUse use(*this, dbfIndexDefs);
  std::unique_ptr<TKDRLocalCursor> own;
  TKDRCursor& cursor = IndexListCursor(own);
  CheckNoTransaction(cursor, 20178, "DeleteAllIndexes");
  cursor.InternalInitFieldDefs();
  cursor.DeleteAllIndexes();
  // As after a single deletion, the list is marked out of date only once the cursor has done its
  // work without an exception.
  GetIndexDefs().SetUpdated(false);
}

}  // namespace kdr
