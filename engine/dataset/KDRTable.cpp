// TKDRTable: opening a table through a local cursor, the choice of its index,
// its definitions, the operations passed to the cursor and the progress
// dispatchers.
#include "engine/dataset/KDRTable.h"

#include "engine/dataset/KDRDefinitionConverters.h"
#include "engine/dataset/KDRLocalEngineCursor.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/tables/KDRBaseTable.h"

namespace kdr {

TKDRTable::TKDRTable(plat::TComponent* AOwner) : TKDRDataSet(AOwner) {
  // The link is a member of this table, so the captured pointer is valid for as long as the link
  // can call it.
  FMasterLink.OnMasterChange = [this](plat::TMasterDataLink*) { MasterLinkChanged(); };
  FMasterLink.OnMasterDisable = [this](plat::TMasterDataLink*) { MasterLinkDisabled(); };
}

TKDRTable::~TKDRTable() {
  Destroying();
  try {
    // Closed here and not left to the base destructor, because by then the members and overrides
    // of this class are gone. An exception must not leave a destructor, as that would end the
    // program, so it goes to the handler below.
    Close();
  } catch (const std::exception& E) {
    InternalHandleException(E);
  }
}

// ---------------------------------------------------------------- properties

void TKDRTable::SetTableName(const std::string& Value) {
  // While the component is being loaded the name is just stored, without the check for a closed
  // table and without an event.
  if (IsLoading()) {
    FTableName = Value;
    return;
  }
  // Tested before CheckInactive, so assigning the current name to an open table is allowed.
  if (Value == FTableName) return;
  CheckInactive();
  FTableName = Value;
  // The event arrives in DataEvent below, which marks the index definitions as outdated; without
  // it those of the former table would still count as current.
  DataEvent(plat::TDataEvent::dePropertyChange, 0);
}

void TKDRTable::SetTemporary(bool Value) {
  CheckInactive();
  FTemporary = Value;
  // Setting false later does not bring the former database name back.
  if (Value) FDatabaseName = "TEMP";
}

bool TKDRTable::GetExists() {
  if (FDatabaseName.empty()) return false;
  try {
    // An attached database is asked directly. Otherwise one is opened for this question and closed
    // on both ways out; the outer handler then turns the failure into false.
    if (FDatabase != nullptr) return FDatabase->TableExists(FTableName);
    TKDRDatabase* database = OpenDatabase();
    bool exists = false;
    try {
      exists = database->TableExists(FTableName);
    } catch (...) {
      CloseDatabase(database);
      throw;
    }
    CloseDatabase(database);
    return exists;
  } catch (const std::exception&) {
    return false;
  }
}

void TKDRTable::CheckTableNameSet() const {
  // Only blanks count as empty: "  " is refused, " a" passes.
  const size_t first = FTableName.find_first_not_of(' ');
  if (first == std::string::npos) plat::DatabaseError("Missing TableName property", this);
}

// ---------------------------------------------------------------- opening

std::unique_ptr<TKDRLocalCursor> TKDRTable::OpenLocalCursor() {
  TKDRDatabase* database = GetDatabase();
  // The methods that need a cursor on a closed table hold a TKDRDatabaseUse before they come here.
  if (database == nullptr) throw EKDRException(20001, "Error creating table handle");
  auto cursor = std::make_unique<TKDRLocalCursor>();
  cursor->FSession = database->GetHandle();
  cursor->FTableName = FTableName;
  cursor->FExclusive = FExclusive;
  cursor->FReadOnly = FReadOnly || database->GetReadOnly();
  cursor->FInMemory = FInMemory;
  cursor->FTemporary = FTemporary;
  SetDisableTempFilesOf(*cursor);
  cursor->FIsDesignMode = FIgnoreDesignMode ? false : KDRDesignMode;
  cursor->FIsRepairing = FIsRepairing;

  // Must come before the conversion below, so that fields added by the caller also become columns
  // of a memory or temporary table.
  AddDataFieldsToFieldDefs();
  plat::TFieldDefs& fieldDefs = GetFieldDefs();
  // A memory or temporary table is made from the component's definitions.
  if (FTemporary || FInMemory) {
    if (fieldDefs.GetCount() > 0) FieldDefsToKDRFieldDefs(fieldDefs, *FKDRFieldDefs);
    else AdvFieldDefsToFieldDefs(GetAdvFieldDefs(), fieldDefs);
    // Index definitions go from the framework's list to the advanced one and from there to the
    // engine's. With an empty framework list the engine's definitions stay as they are.
    if (GetIndexDefs().GetCount() > 0) {
      FKDRIndexDefs->Clear();
      IndexDefsToAdvIndexDefs(GetIndexDefs(), GetAdvIndexDefs());
      AdvIndexDefsToKDRIndexDefs(GetAdvIndexDefs(), *FKDRIndexDefs, fieldDefs);
    }
  }
  cursor->OpenTableByFieldDefs(FKDRFieldDefs.get(), FKDRIndexDefs.get(), FKDRConstraintDefs.get());
  // The cursor turns read-only when the file cannot be written.
  FReadOnly = cursor->FReadOnly;
  return cursor;
}

void TKDRTable::SetDisableTempFilesOf(TKDRLocalCursor& Cursor) const {
  const TKDRDatabase* database = GetDatabase();
  // The memory table is decided first and does not touch the database pointer; the other two
  // branches need it to be set, which OpenLocalCursor has checked.
  if (FInMemory) Cursor.FDisableTempFiles = true;
  else if (database->GetTemporary()) Cursor.FDisableTempFiles = FDisableTempFiles;
  else Cursor.FDisableTempFiles = database->GetDisableTempFiles();
}

void TKDRTable::AddDataFieldsToFieldDefs() {
  plat::TFieldDefs& fieldDefs = GetFieldDefs();
  for (int32_t i = 0; i < GetFieldCount(); ++i) {
    const plat::TField* f = GetFields()[i];
    // Calculated and lookup fields have no column in the table. Names already defined are passed
    // over, so repeated calls add nothing twice.
    if (f->GetFieldKind() != plat::TFieldKind::fkData || fieldDefs.IndexOf(f->GetFieldName()) >= 0) continue;
    fieldDefs.Add(f->GetFieldName(), f->GetDataType(), f->GetSize(), f->GetRequired());
  }
}

TKDRCursor* TKDRTable::CreateCursorHandle() {
  CheckTableNameSet();
  // Outdated on purpose, so that the Update below reads the indexes of the table now being opened.
  GetIndexDefs().SetUpdated(false);
  if (FExternalHandle != nullptr) {
    // A handle given from outside is used but not put into FOwnedHandle, so this table does not
    // own it.
    FHandle = FExternalHandle;
  } else {
    FOwnedHandle = OpenLocalCursor();
    FHandle = FOwnedHandle.get();
  }
  // FHandle must be set by now: UpdateIndexDefs reads from it, and without it would open a second
  // cursor on the same table.
  GetIndexDefs().Update();
  const std::string index = ResolveIndexName(FIndexName, FFieldsIndex);
  if (!index.empty()) FHandle->SetIndexName(index);
  return FHandle;
}

std::string TKDRTable::ResolveIndexName(const std::string& Name, bool FieldsIndex) {
  if (Name.empty()) return {};
  // Read anew each time, so that an index created since the last update can be found. A field list
  // such as "City;Name" then becomes the name of an index that covers it; a plain name is returned
  // without a check.
  GetIndexDefs().SetUpdated(false);
  GetIndexDefs().Update();
  return FieldsIndex ? GetIndexDefs().FindIndexForFields(Name).Name : Name;
}

void TKDRTable::ChangeIndex(const std::string& Value, bool FieldsIndex) {
  // Runs even when the index stays the same, so a pending edit is ended by any assignment to an
  // open table.
  if (GetActive()) CheckBrowseMode();
  if (Value == FIndexName && FieldsIndex == FFieldsIndex) return;
  // The cursor changes before the two fields do. If no index fits or the cursor refuses, the
  // exception leaves the former choice in place. On a closed table the value is only remembered,
  // and CreateCursorHandle resolves it at the next open.
  if (GetActive()) ChangeCursorIndex(ResolveIndexName(Value, FieldsIndex));
  FIndexName = Value;
  FFieldsIndex = FieldsIndex;
  if (!GetActive()) return;
  // The master range is laid over the columns of the active index, so it is set again for the new
  // one before Resync reads the records.
  ApplyMasterRange();
  Resync(0);
}

void TKDRTable::OpenForRepair() {
  TKDRDatabaseUse use(*this, dbfRepair);
  // OpenLocalCursor copies this flag into the cursor. It is cleared on success and on failure
  // alike, so that later opens are ordinary ones.
  FIsRepairing = true;
  // Declared after the database use, so it is destroyed first: the table closes while its database
  // is still attached.
  std::unique_ptr<TKDRLocalCursor> cursor;
  try {
    cursor = OpenLocalCursor();
  } catch (...) {
    FIsRepairing = false;
    throw;
  }
  FIsRepairing = false;
}

// ---------------------------------------------------------------- definitions

void TKDRTable::InitFieldDefs() {
  if (IsCursorOpen()) {
    TKDRDataSet::InitFieldDefs();
    return;
  }
  TKDRDatabaseUse use(*this, dbfFieldDefs);
  CheckTableNameSet();
  std::unique_ptr<TKDRLocalCursor> cursor = OpenLocalCursor();
  cursor->InternalInitFieldDefs();
  FKDRFieldDefs->Assign(*cursor->GetVisibleFieldDefs());
  KDRFieldDefsToFieldDefs(*cursor->GetVisibleFieldDefs(), *cursor->GetConstraintDefs(), GetFieldDefs());
  KDRFieldDefsToAdvFieldDefs(*cursor->GetVisibleFieldDefs(), *cursor->GetFieldDefs(), *cursor->GetConstraintDefs(),
                             GetAdvFieldDefs());
  // The restructure lists start out equal to the current structure, so a caller changes only what
  // should differ.
  GetRestructureFieldDefs().Assign(GetAdvFieldDefs());
}

void TKDRTable::UpdateIndexDefs() {
  if (GetIndexDefs().GetUpdated()) return;
  TKDRDatabaseUse use(*this, dbfIndexDefs);
  GetFieldDefs().Update();
  std::unique_ptr<TKDRLocalCursor> own;
  TKDRCursor* cursor = FHandle;
  if (cursor == nullptr) {
    CheckTableNameSet();
    // A cursor of its own is opened only when the table has none, and it closes when the method
    // returns.
    own = OpenLocalCursor();
    cursor = own.get();
  }
  KDRIndexDefsToAdvIndexDefs(*cursor->GetIndexDefs(), GetAdvIndexDefs());
  AdvIndexDefsToIndexDefs(GetAdvIndexDefs(), GetIndexDefs());
  GetRestructureIndexDefs().Assign(GetAdvIndexDefs(), false);
  // Set last, so that a failure on the way leaves the definitions outdated and the next call tries
  // again.
  GetIndexDefs().SetUpdated(true);
}

void TKDRTable::DataEvent(plat::TDataEvent Event, intptr_t Info) {
  // Marked before the base class passes the event on, so that whoever reacts to it already finds
  // the definitions outdated.
  if (Event == plat::TDataEvent::dePropertyChange) GetIndexDefs().SetUpdated(false);
  TKDRDataSet::DataEvent(Event, Info);
}

// ---------------------------------------------------------------- cursor operations

std::string TKDRTable::FindOrCreateIndex(const std::vector<std::string>& FieldNamesList,
                                         const std::vector<std::string>& AscDescList,
                                         const std::vector<std::string>& CaseSensitivityList, bool& IsCreated) {
  return Cursor(10311).FindOrCreateIndex(&FieldNamesList, &AscDescList, &CaseSensitivityList, IsCreated);
}

bool TKDRTable::IndexExists(const std::vector<std::string>& FieldNamesList,
                            const std::vector<std::string>& AscDescList,
                            const std::vector<std::string>& CaseSensitivityList) {
  return Cursor(10514).IndexExists(&FieldNamesList, &AscDescList, &CaseSensitivityList);
}

void TKDRTable::ApplyDistinct(const std::vector<std::string>& FieldNamesList,
                              const std::vector<std::string>& AscDescList,
                              const std::vector<std::string>& CaseSensitivityList) {
  TKDRCursor& cursor = Cursor(10319);
  cursor.ApplyDistinct(&FieldNamesList, &AscDescList, &CaseSensitivityList);
  // Goes through ChangeIndex, so the table's index property agrees with the cursor and the records
  // are read again in the new order.
  SetIndexName(cursor.GetIndexName());
}

void TKDRTable::ApplyDistinct(TKDRDataSet& DataSet) {
  TKDRCursor& cursor = Cursor(10319);
  if (DataSet.GetHandle() == nullptr) throw EKDRException(10319, "Nil pointer occured");
  // The other dataset's index is adopted first and its distinct field count second, so that both
  // describe the same index here.
  SetIndexName(DataSet.GetHandle()->GetIndexName());
  cursor.FDistinctFieldCount = DataSet.GetHandle()->FDistinctFieldCount;
  cursor.DisableRecordBitmap();
}

bool TKDRTable::IsRecordLocked() { return FHandle != nullptr && GetActive() && FHandle->IsRecordLocked(); }

int64_t TKDRTable::LastAutoincValue(int32_t FieldIndex) {
  CheckActive();
  return Cursor(10311).LastAutoincValue(FieldIndex);
}

int64_t TKDRTable::LastAutoincValue(const std::string& FieldName) {
  // The name is turned into the field's position in this table's field list; an unknown name
  // raises in FieldByName.
  return LastAutoincValue(GetFields().IndexOf(FieldByName(FieldName)));
}

// ---------------------------------------------------------------- progress

bool TKDRTable::QuietProgress() const { return FTemporary || (FDatabase != nullptr && FDatabase->GetSilentMode()); }

void TKDRTable::ProgressBefore(const TKDRDataSetNotifyEvent& Event, plat::TComponent* Sender,
                               const std::string& Message) {
  // An assigned event replaces the wait form completely, even when it does nothing.
  if (Event) {
    Event(Sender);
    return;
  }
  if (QuietProgress()) return;
  frmWait = std::make_unique<TfrmWait>();
  frmWait->SetPosition(0);
  frmWait->Show(Message);
}

void TKDRTable::ProgressStep(const TKDRProgressEvent& Event, plat::TComponent* Sender, int32_t PercentDone,
                             bool& Continue) {
  if (Event) {
    Event(Sender, PercentDone, Continue);
    return;
  }
  // There is no form when the Before event was answered by the program. Continue then keeps the
  // value the caller gave it.
  if (QuietProgress() || !frmWait) return;
  frmWait->SetPosition(PercentDone);
  // The user's click must be processed before GetTerminated is read, or a stop would be noticed
  // one step later.
  KDRProcessPending();
  Continue = !frmWait->GetTerminated();
}

void TKDRTable::ProgressAfter(const TKDRDataSetNotifyEvent& Event, plat::TComponent* Sender) {
  if (Event) Event(Sender);
  // A shown wait form closes also when the program's own After event answers.
  if (!frmWait) return;
  // Taken out of the member before closing, so GetWaitForm already returns null while the form
  // closes; the form is freed on return.
  std::unique_ptr<TfrmWait> wait = std::move(frmWait);
  wait->Close();
}

void TKDRTable::InternalBeforeCopy(plat::TComponent* Sender) {
  ProgressBefore(BeforeCopy, Sender, "Copy Table...");
  // Lets the form appear before the copy starts, since the next chance comes only with the first
  // progress step.
  if (frmWait) KDRProcessPending();
}
void TKDRTable::InternalOnCopyProgress(plat::TComponent* Sender, int32_t PercentDone, bool& Continue) {
  ProgressStep(OnCopyProgress, Sender, PercentDone, Continue);
}
void TKDRTable::InternalAfterCopy(plat::TComponent* Sender) { ProgressAfter(AfterCopy, Sender); }
void TKDRTable::InternalBeforeImport(plat::TComponent* Sender) {
  ProgressBefore(BeforeImport, Sender, "Import Table...");
}
// Before, progress and After look at their own events separately. If only OnImportProgress is
// assigned, the form is still shown, but its position stays at 0 and only the event decides about
// Continue.
void TKDRTable::InternalOnImportProgress(plat::TComponent* Sender, int32_t PercentDone, bool& Continue) {
  ProgressStep(OnImportProgress, Sender, PercentDone, Continue);
}
void TKDRTable::InternalAfterImport(plat::TComponent* Sender) { ProgressAfter(AfterImport, Sender); }
void TKDRTable::InternalBeforeExport(plat::TComponent* Sender) {
  ProgressBefore(BeforeExport, Sender, "Export Table...");
}
void TKDRTable::InternalOnExportProgress(plat::TComponent* Sender, int32_t PercentDone, bool& Continue) {
  ProgressStep(OnExportProgress, Sender, PercentDone, Continue);
}
void TKDRTable::InternalAfterExport(plat::TComponent* Sender) { ProgressAfter(AfterExport, Sender); }
void TKDRTable::InternalBeforeRestructure(plat::TComponent* Sender) {
  ProgressBefore(BeforeRestructure, Sender, "Restructure Table...");
}
void TKDRTable::InternalOnRestructureProgress(plat::TComponent* Sender, int32_t PercentDone, bool& Continue) {
  ProgressStep(OnRestructureProgress, Sender, PercentDone, Continue);
}
void TKDRTable::InternalAfterRestructure(plat::TComponent* Sender) { ProgressAfter(AfterRestructure, Sender); }
void TKDRTable::InternalBeforeBatchMove(plat::TComponent* Sender) {
  ProgressBefore(BeforeBatchMove, Sender, "Batch Moving...");
}
void TKDRTable::InternalOnBatchMoveProgress(plat::TComponent* Sender, int32_t PercentDone, bool& Continue) {
  ProgressStep(OnBatchMoveProgress, Sender, PercentDone, Continue);
}
// This call closes a form shown by InternalBeforeBatchMove. Without it the form would stay until
// another default report replaces it or the table is destroyed.
void TKDRTable::InternalAfterBatchMove(plat::TComponent* Sender) { ProgressAfter(AfterBatchMove, Sender); }

}  // namespace kdr
