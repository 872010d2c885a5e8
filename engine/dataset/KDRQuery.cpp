// The query component: its SQL text and parameters, preparing and running the
// statement, and the link to a master data source.
#include "engine/dataset/KDRQuery.h"

#include "engine/dataset/KDRDBError.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRTypes.h"
#include "engine/foundation/KDRVariant.h"
#include "platform/WideText.h"

namespace kdr {

namespace {

// The lines of the text are joined by CR LF, the line end of the engine's
// own scripts, so that a text literal spanning lines (a memo of a table's
// script) reaches the processor with the line breaks it was written with.
const char* const kLineBreak = "\r\n";

// Replaces every Pattern in Text by Replacement.
std::string ReplaceAll(std::string Text, const std::string& Pattern, const std::string& Replacement) {
  // The search goes on behind the inserted text, so a replacement that contains the pattern is not
  // replaced again.
  for (size_t at = Text.find(Pattern); at != std::string::npos; at = Text.find(Pattern, at + Replacement.size()))
    Text.replace(at, Pattern.size(), Replacement);
  return Text;
}

}  // namespace

// ---------------------------------------------------------------- the master link

plat::TDataSet* TKDRQueryDataLink::GetDetailDataSet() { return FQuery; }

void TKDRQueryDataLink::ActiveChanged() {
  // Also reached when the master closes; RefreshFromMaster then leaves the query as it is.
  if (FQuery->GetActive()) FQuery->RefreshFromMaster();
}

void TKDRQueryDataLink::RecordChanged(plat::TField* Field) {
  // A null Field stands for a change of the whole record; a change of one field does not run the
  // query again.
  if (Field == nullptr && FQuery->GetActive()) FQuery->RefreshFromMaster();
}

void TKDRQueryDataLink::CheckBrowseMode() {
  if (FQuery->GetActive()) FQuery->CheckBrowseMode();
}

// ---------------------------------------------------------------- life

TKDRQuery::TKDRQuery(plat::TComponent* AOwner) : TKDRDataSet(AOwner) {}

TKDRQuery::~TKDRQuery() {
  Destroying();
  try {
    // Closed here because, once this destructor ends, virtual calls from the base class no longer
    // reach the overrides of this class.
    CloseDataSet();
  } catch (const std::exception& E) {
    InternalHandleException(E);
  }
}

// ---------------------------------------------------------------- the SQL text

std::string TKDRQuery::GetSQLText() const {
  std::string text;
  // The last line gets a line break as well, so one empty line yields a text of length 2.
  for (const std::string& line : FSQL) text += line + kLineBreak;
  return text;
}

void TKDRQuery::SetSQL(const std::vector<std::string>& Lines) {
  // The same lines again leave the query open and prepared.
  if (Lines == FSQL) return;
  CloseDataSet();
  FSQL = Lines;
  SQLChanged();
}

void TKDRQuery::SetSQLText(const std::string& Text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // CR, LF and CR LF each end one line. "a\r\nb\n" gives "a" and "b": the pair is skipped as one
  // break, and the break at the end adds no empty line.
  while (start < Text.size()) {
    size_t end = Text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = Text.size();
    lines.push_back(Text.substr(start, end - start));
    if (end < Text.size() && Text[end] == '\r' && end + 1 < Text.size() && Text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  SetSQL(lines);
}

void TKDRQuery::SQLChanged() {
  if (IsLoading()) {
    // During loading FParams is not rebuilt from the text, so the parameters being loaded are
    // kept.
    FText = FParams.ParseSQL(GetSQLText(), false);
    return;
  }
  CloseDataSet();
  if (FParamCheck || IsDesigning()) {
    // A colon between double quotes is hidden from the scan and put back after it.
    const std::string hidden = ReplaceAll(GetSQLText(), "\":\"", "\"<cut colon>\"");
    plat::TParams list;
    FText = ReplaceAll(list.ParseSQL(hidden, true), "\"<cut colon>\"", "\":\"");
    // Values pass from the old parameters to the new ones by name. If :id holds 5 and the new text
    // names :id and :y, id keeps 5, y starts without a value, and parameters no longer named are
    // dropped.
    list.AssignValues(FParams);
    FParams.Assign(list);
  } else {
    FText = GetSQLText();
  }
  DataEvent(plat::TDataEvent::dePropertyChange, 0);
}

// ---------------------------------------------------------------- preparing

void TKDRQuery::Prepare() {
  SetDatabaseUseFlag(dbfPrepared, true);
  ChangePrepared(true);
}

void TKDRQuery::UnPrepare() {
  // The statement is released while the query still holds its use flag on the database.
  ChangePrepared(false);
  SetDatabaseUseFlag(dbfPrepared, false);
}

void TKDRQuery::ChangePrepared(bool Value) {
  if (FHandle != nullptr) {
    if (Value) throw EKDRException(30141, "Cannot perform this operation on an open dataset");
    // The open dataset reads the processor's result cursor: it closes before
    // the processor goes. Closing may itself release the statement.
    Close();
  }
  // Tested after the Close above, which may already have released the statement.
  if (Value == FPrepared) return;
  if (Value) {
    // Stays -1 until a count is read from a processor, so an earlier statement's count does not
    // show.
    FRowsAffected = -1;
    FCheckRowsAffected = true;
    // The processor gets the lines as written, not FText, so it sees the parameter names that
    // BindAndRun uses.
    const std::string text = GetSQLText();
    if (text.size() < 2) throw EKDRException(30142, "No SQL statement available");
    CreateStatement(text);
  } else {
    // The count lives in the processor, so it is saved before the processor goes; GetRowsAffected
    // answers from the field afterwards.
    if (FCheckRowsAffected) FRowsAffected = GetRowsAffected();
    ReleaseStatement();
  }
  // Set last: if making the statement throws, the query does not count as prepared.
  FPrepared = Value;
}

void TKDRQuery::CreateStatement(const std::string& SQLText) {
  std::unique_ptr<TKDRBaseSQLProcessor> statement = KDRCreateSQLProcessor(this);
  statement->SetRequestLive(FRequestLive);
  statement->SetInMemory(GetInMemory());
  // Prepared before it is stored, so a statement that fails here is destroyed and FStmtHandle
  // keeps its old value.
  statement->PrepareStatement(plat::Utf8ToWide(SQLText));
  FStmtHandle = std::move(statement);
}

int32_t TKDRQuery::GetRowsAffected() const {
  if (FStmtHandle != nullptr) return static_cast<int32_t>(static_cast<uint32_t>(FStmtHandle->GetRowsAffected()));
  return FRowsAffected;
}

// ---------------------------------------------------------------- running

void TKDRQuery::ExecSQL() {
  CheckInactive();
  SetDatabaseUseFlag(dbfExecute, true);
  try {
    RunQuery(false);
  } catch (...) {
    SetDatabaseUseFlag(dbfExecute, false);
    throw;
  }
  // If this was the only use flag, clearing it also releases the statement. ChangePrepared saves
  // the row count first, so GetRowsAffected still answers after ExecSQL on a query that was not
  // prepared.
  SetDatabaseUseFlag(dbfExecute, false);
}

TKDRCursor* TKDRQuery::RunQuery(bool OpenResult) {
  if (FSQL.empty()) throw EKDRException(20034, "No SQL statement available");
  // True only while the statement is being prepared for ExecSQL; reset on failure too.
  FExecSQL = !OpenResult;
  try {
    ChangePrepared(true);
  } catch (...) {
    FExecSQL = false;
    throw;
  }
  FExecSQL = false;
  // Comes before binding, so the values of the current master record go into this run.
  if (GetDataSource() != nullptr) SetParamsFromMaster();
  TKDRCursor* result = BindAndRun(OpenResult);
  // Only a run without a cursor has a row count worth saving when the statement is released.
  FCheckRowsAffected = result == nullptr;
  return result;
}

TKDRCursor* TKDRQuery::BindAndRun(bool OpenResult) {
  TKDRBaseSQLProcessor& statement = *FStmtHandle;
  if (FParams.GetCount() > 0) {
    // A prepared statement may run many times; without clearing, each run would add its parameters
    // to the earlier ones.
    statement.ClearParams();
    for (int32_t i = 0; i < FParams.GetCount(); ++i) {
      const plat::TParam& param = FParams[i];
      TKDRVariant& value = statement.AddParam(param.Name);
      // A parameter without a type is still added under its name but gets no value.
      if (param.DataType == plat::ftUnknown) continue;
      // The type is set before the null test, so a null parameter still reaches the statement with
      // its type.
      value.Clear(AdvancedToBaseFieldType(FieldTypeToAdvancedFieldType(param.DataType)));
      if (param.IsNull()) continue;
      switch (param.DataType) {
        case plat::ftTime:
          value.SetAsTTime(param.GetAsDateTime());
          break;
        case plat::ftBlob:
        case plat::ftGraphic: {
          const plat::TBytes bytes = param.GetAsBlob();
          value.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), bftBlob, true);
          break;
        }
        case plat::ftMemo:
        case plat::ftFmtMemo:
          // Replaces the type set above, so that the memo is passed as character data.
          value.Clear(bftVarchar);
          value.SetAsAnsiString(param.GetAsMemo());
          break;
        case plat::ftWideMemo:
          value.Clear(bftWideVarchar);
          value.SetAsWideString(param.GetAsWideString());
          break;
        default:
          value.SetAsVariant(param.GetAsVariant());
          break;
      }
    }
  }
  if (!OpenResult) {
    statement.ExecuteQuery();
    return nullptr;
  }
  TKDRCursor* cursor = statement.OpenQuery();
  if (cursor != nullptr) cursor->FSettingProjection = true;
  FExternalHandle = cursor;
  // Either the statement or the database can make the result read-only; InternalRefresh chooses
  // its way by this flag.
  FReadOnly = statement.GetReadOnly() || (FDatabase != nullptr && FDatabase->GetReadOnly());
  return cursor;
}

TKDRCursor* TKDRQuery::CreateCursorHandle() {
  if (FDatabase == nullptr) return FExternalHandle != nullptr ? FExternalHandle : RunQuery(true);
  const bool silent = FDatabase->GetSilentMode();
  // Silent only while the cursor is made; the former setting returns on success and on failure.
  FDatabase->SetSilentMode(true);
  TKDRCursor* cursor = nullptr;
  try {
    cursor = FExternalHandle != nullptr ? FExternalHandle : RunQuery(true);
  } catch (...) {
    FDatabase->SetSilentMode(silent);
    throw;
  }
  FDatabase->SetSilentMode(silent);
  return cursor;
}

void TKDRQuery::InternalRefresh() {
  if (!GetActive()) return;
  // A read-only result is renewed by running the statement again, a live one by the base class.
  if (FReadOnly) {
    Close();
    Open();
  } else {
    TKDRDataSet::InternalRefresh();
  }
}

// ---------------------------------------------------------------- dataset base overrides

void TKDRQuery::CloseDataSet() {
  Close();
  UnPrepare();
}

void TKDRQuery::SetDatabaseUseFlag(int32_t Flag, bool Value) {
  // Flag is a bit number, not a mask. With Flag 1 and FDBFlags 2, no other use remains and the
  // statement is released; with FDBFlags 6, 4 remains and the statement stays.
  const auto others = static_cast<uint16_t>(FDBFlags & ~(1u << Flag));
  if (!Value && others == 0) ChangePrepared(false);
  TKDRDataSet::SetDatabaseUseFlag(Flag, Value);
}

// ---------------------------------------------------------------- master link

void TKDRQuery::SetDataSource(plat::TDataSource* Value) {
  // Checked before linking, since a query that follows itself through its master would refresh
  // without end.
  if (IsLinkedTo(Value)) plat::DatabaseError("Circular datalinks are not allowed", this);
  FDataLink.SetDataSource(Value);
}

void TKDRQuery::GetDetailLinkFields(std::vector<plat::TField*>& MasterFields,
                                    std::vector<plat::TField*>& DetailFields) {
  MasterFields.clear();
  DetailFields.clear();
  plat::TDataSet* master = FDataLink.GetDataSet();
  if (master == nullptr) return;
  for (int32_t i = 0; i < FParams.GetCount(); ++i) {
    const std::string& name = FParams[i].Name;
    plat::TField* masterField = master->GetFields().FindField(name);
    // A parameter whose name is no field of the master takes no part in the link.
    if (masterField == nullptr) continue;
    MasterFields.push_back(masterField);
    if (plat::TField* own = GetFields().FindField(name)) DetailFields.push_back(own);
  }
}

void TKDRQuery::SetParamsFromMaster() {
  plat::TDataSet* master = FDataLink.GetDataSet();
  if (master == nullptr) return;
  master->GetFieldDefs().Update();
  for (int32_t i = 0; i < FParams.GetCount(); ++i) {
    plat::TParam& param = FParams[i];
    // A parameter already bound keeps its own value instead of the master's.
    if (param.Bound) continue;
    param.AssignField(*master->FieldByName(param.Name));
    // Left unbound, so the next master record fills it again; a bound one would be skipped by the
    // test above and keep the old value.
    param.Bound = false;
    // Gives a null a definite type, so BindAndRun does not pass over it as unknown but sends an
    // integer null.
    if (param.IsNull()) param.DataType = plat::ftInteger;
  }
}

void TKDRQuery::RefreshFromMaster() {
  DisableControls();
  try {
    plat::TDataSet* master = FDataLink.GetDataSet();
    // When the master is closed or in dsSetKey, the query keeps its present rows. Otherwise
    // reopening leads through RunQuery to SetParamsFromMaster, which reads the new master record.
    if (master != nullptr && master->GetActive() && master->GetState() != plat::TDataSetState::dsSetKey) {
      Close();
      Open();
    }
  } catch (...) {
    // Each DisableControls needs its EnableControls, also when reopening fails, or the controls
    // would stay frozen.
    EnableControls();
    throw;
  }
  EnableControls();
}

}  // namespace kdr
