// Parsing and running INSERT, UPDATE and DELETE. The table locks of a change
// outside a transaction are the target's ltRW lock and, when free, its
// ltXIRW lock, both held for the whole run; the changes of such a run are one
// batch update of the cursor, cancelled as a whole when the run fails.
#include "engine/query/KDRSQLDataChange.h"

#include <cstring>

#include "engine/dataset/KDRDBFields.h"
#include "engine/dataset/KDRFieldCopy.h"
#include "engine/dataset/KDRLocalEngineErrors.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"
#include "engine/foundation/KDRCursor.h"
#include "engine/foundation/KDRBaseUtils.h"
#include "engine/foundation/KDRCursorSession.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRTypes.h"
#include "engine/foundation/KDRVariant.h"
#include "engine/storage/KDRDiskLocks.h"
#include "engine/query/KDRExpressionObject.h"
#include "engine/query/KDRRelationalAlgebra.h"
#include "engine/query/KDRSQLSelect.h"
#include "platform/AnsiText.h"
#include "platform/SysUtils.h"
#include "platform/Sync.h"
#include "platform/WideText.h"

namespace kdr {

TKDRDataChangeWaits KDRDataChangeWaits;

namespace {

const char* const kUnexpectedEnd = "Unexpected end of SQL command found at line %d, column %d";
const char* const kTableExpected = "Table name expected, but '%s' found at line %d, column %d";

bool IsText(const TToken& Token, const char16_t* Text) {
  return Token.TokenType == tktString && Token.Text == Text;
}

// The lock and batch failures that another session's work causes: worth
// another attempt. Every other failure (a key violation, a bad value) fails
// the command at once.
bool IsLockConflict(const plat::Exception& Error) {
  if (const auto* cursor = dynamic_cast<const EKDREngineError*>(&Error))
    return cursor->FErrorCode == -12 || cursor->FErrorCode == -13;  // record, table locked
  const auto* engine = dynamic_cast<const EKDRException*>(&Error);
  return engine != nullptr && engine->NativeError >= 20200 && engine->NativeError < 20240;
}

bool InTransaction(TKDRCursor& Cursor) { return Cursor.FSession != nullptr && Cursor.FSession->GetInTransaction(); }

// The table locks of an UPDATE or DELETE on the cursor of its live result,
// which holds its table-data lock meanwhile: ltRW, tried LockTries times
// with the table-data lock given up for each pause, then ltXIRW when free.
// Released when the guard goes.
class TChangeLocks {
public:
  explicit TChangeLocks(TKDRCursor& Cursor) : FCursor(Cursor) {}
  ~TChangeLocks() { Release(); }
  TChangeLocks(const TChangeLocks&) = delete;
  TChangeLocks& operator=(const TChangeLocks&) = delete;

  bool Acquire() {
    for (int32_t i = 0; i < KDRDataChangeWaits.LockTries; ++i) {
      if (FCursor.LockTable(ltRW, 1, 0, true)) {
        FRW = true;
        FXIRW = FCursor.LockTable(ltXIRW, 1, 0, false);
        return true;
      }
      FCursor.UnlockTableData();
      plat::Sleep(static_cast<uint32_t>(KDRDataChangeWaits.LockDelay));
      FCursor.LockTableData();
    }
    return false;
  }
  void Release() {
    if (FXIRW) FCursor.UnlockTable(ltXIRW, true);
    if (FRW) FCursor.UnlockTable(ltRW, true);
    FXIRW = FRW = false;
  }

private:
  TKDRCursor& FCursor;
  bool FRW = false, FXIRW = false;
};

// The live result of an internal SELECT: the target table itself, read
// through the SELECT's filter. A SELECT that had to build a result of its
// own (grouping, a join) has no records of the table to change.
TKDRTable& LiveResult(TKDRSQLSelect& Select) {
  auto* result = dynamic_cast<TKDRTable*>(Select.GetResultDataset());
  if (!Select.RootAO || !Select.RootAO->IsAOTable() || result == nullptr || result->GetHandle() == nullptr)
    throw EKDRException(20305, "Cannot change records of a query result that is not a single table");
  return *result;
}

// A second table component on the table of Result, opened.
std::unique_ptr<TKDRTable> OpenSameTable(TKDRTable& Result) {
  auto table = std::make_unique<TKDRTable>();
  table->SetDatabaseName(Result.GetDatabaseName());
  table->SetSessionName(Result.GetSessionName());
  table->SetTableName(Result.GetTableName());
  table->SetInMemory(Result.GetInMemory());
  table->Open();
  return table;
}

// The bookmarks of every record of Result, taken before any changes, so that
// a change that moves a record along Result's order cannot bring it back.
std::vector<plat::TBookmark> RecordsOf(TKDRTable& Result) {
  std::vector<plat::TBookmark> records;
  for (Result.First(); !Result.GetEOF(); Result.Next()) records.push_back(Result.GetBookmark());
  return records;
}

// Statement tokens after the current one are copied into Lexer's current
// command (with their parameter values, which the copies own).
void CopyRestOfCommand(TKDRLexer& From, TKDRLexer& Lexer) {
  TToken token;
  for (bool more = From.GetCurrentToken(token); more; more = From.GetNextToken(token)) Lexer.AddToken(token);
}

TToken Word(TReservedWord Word, const char16_t* Text) {
  TToken token;
  token.TokenType = tktReservedWord;
  token.ReservedWord = Word;
  token.Text = Text;
  return token;
}

TToken Plain(TTokenType Type, std::u16string Text) {
  TToken token;
  token.TokenType = Type;
  token.Text = std::move(Text);
  return token;
}

// The value's own bytes become the field's content.
void SetBytesOfValue(const TKDRVariant& Value, plat::TField& Field) {
  const uint8_t* data = Value.GetPData();
  Field.SetAsBytes(plat::TBytes(data, data + Value.GetDataSize()));
}

}  // namespace

void AssignValueToField(const TKDRVariant* Value, plat::TField& Field) {
  if (Value == nullptr) throw EKDRException(30359, "Value is Null");
  if (Value->GetIsNull()) {
    Field.Clear();
    return;
  }
  switch (Field.GetDataType()) {
    case plat::ftSmallint:
    case plat::ftInteger:
    case plat::ftWord:
    case plat::ftAutoInc:
      Field.SetAsInteger(Value->GetAsInteger());
      return;
    case plat::ftDate:
      Field.SetAsDateTime(Value->GetAsTDate());
      return;
    case plat::ftTime:
      Field.SetAsDateTime(Value->GetAsTTime());
      return;
    case plat::ftDateTime:
    case plat::ftTimeStamp:
      Field.SetAsDateTime(Value->GetAsTDateTime());
      return;
    case plat::ftLargeint:
      Field.SetAsLargeInt(Value->GetAsInt64());
      return;
    case plat::ftBlob:
    case plat::ftGraphic:
    case plat::ftMemo:
    case plat::ftFmtMemo: {
      const bool memo = Field.GetDataType() == plat::ftMemo || Field.GetDataType() == plat::ftFmtMemo;
      if (!Value->IsStringDataType()) {
        SetBytesOfValue(*Value, Field);
      } else if (Value->IsWideStringDataType()) {
        Field.SetAsWideString(Value->GetAsWideString());
      } else {
        const plat::AnsiString text = Value->GetAsAnsiString();
        Field.SetAsString(memo ? plat::AnsiToUtf8(text) : std::string(plat::AnsiBytes(text)));
      }
      return;
    }
    case plat::ftBytes:
    case plat::ftVarBytes:
      // A BLOB value (MimeToBin of a table's script) gives its bytes; an
      // engine BLOB has no variant form to go through.
      if (Value->GetDataType() == bftBlob) {
        SetBytesOfValue(*Value, Field);
        return;
      }
      Field.SetAsVariant(Value->GetAsVariant());
      return;
    default:
      Field.SetAsVariant(Value->GetAsVariant());
  }
}

// --- INSERT ----------------------------------------------------------------------------

TKDRSQLInsert::TKDRSQLInsert(TKDRLexer* Lexer, TKDRBaseDataSet* Query) : TKDRSQLCommand(Lexer, Query) {}

TKDRSQLInsert::~TKDRSQLInsert() = default;

void TKDRSQLInsert::Parse() {
  ParseStatement();
  // A token left after the rows or the SELECT would be dropped unread: a
  // further row or a UNION branch would go uninserted while the command
  // reports its other rows.
  if (GetCurrentToken())
    throw EKDRException(20260, "End of SQL command expected, but '%s' found at line %d, column %d",
                        {plat::WideToUtf8(Token.Text), Token.LineNum, Token.ColumnNum});
}

void TKDRSQLInsert::ParseStatement() {
  if (!GetCurrentToken()) throw EKDRException(30204, "Blank SQL command");
  if (!GetNextToken()) throw EKDRException(30205, kUnexpectedEnd, {Token.LineNum, Token.ColumnNum});
  if (!IsWord(rwINTO)) RaiseExpected(30206, "INTO");
  ExpectNextToken(kTableNameTokens, 30207, kTableExpected);
  if (IsWord(rwMEMORY)) {
    IntoMemory = true;
    ExpectNextToken(kTableNameTokens, 30208, kTableExpected);
  }
  TableName = TokenName();
  if (!GetNextToken()) throw EKDRException(30209, kUnexpectedEnd, {Token.LineNum, Token.ColumnNum});
  if (Token.TokenType == tktDot) {
    DatabaseFileName = std::move(TableName);
    ExpectNextToken({tktString, tktQuotedString, tktBracketedString, tktParameter}, 30493, kTableExpected);
    TableName = TokenName();
    GetNextToken();
  }
  if (IsWord(rwPASSWORD)) {
    ExpectNextToken({tktQuotedString, tktParameter}, 30210,
                    "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d");
    Password = TokenName();
    if (!GetNextToken()) throw EKDRException(30211, kUnexpectedEnd, {Token.LineNum, Token.ColumnNum});
  }
  if (Token.TokenType == tktLeftParenthesis) {
    TToken next = Token;
    if (LLex->LookNextToken(next) && IsReservedWord(next, rwSELECT)) {
      GetNextToken();
      InternalSelecter = TKDRSQLCommand::Create<TKDRSQLSelect>(LLex, LQuery);
      GetCurrentToken();
      if (Token.TokenType != tktRightParenthesis)
        throw EKDRException(20256, "Missing symbol ')' at line %d, column %d", {Token.LineNum, Token.ColumnNum});
      GetNextToken();
      return;
    }
    for (;;) {
      GetNextToken();
      if (!IsType({tktString, tktQuotedString, tktBracketedString, tktReservedWord}))
        RaiseFound(2156, "Field name expected, but '%s' found at line %d, column %d");
      FieldNames.push_back(plat::WideToUtf8(Token.Text));
      GetNextToken();
      if (Token.TokenType == tktRightParenthesis) break;
      if (Token.TokenType != tktComma) RaiseFound(30212, "')' or ',' symbol expected, but '%s' found at line %d, column %d");
    }
    if (!GetNextToken()) throw EKDRException(30213, kUnexpectedEnd, {Token.LineNum, Token.ColumnNum});
  }
  if (IsWord(rwVALUES))
    ParseValues();
  else
    ParseSelect();
}

void TKDRSQLInsert::ParseValues() {
  if (!GetNextToken() || Token.TokenType != tktLeftParenthesis)
    RaiseFound(30214, "'(' symbol expected, but '%s' found at line %d, column %d");
  while (Token.TokenType == tktLeftParenthesis) {
    std::vector<std::unique_ptr<TKDRExpression>> row;
    do {
      if (!GetNextToken()) throw EKDRException(30203, kUnexpectedEnd, {Token.LineNum, Token.ColumnNum});
      const TToken first = Token;
      auto expr = std::make_unique<TKDRExpression>();
      expr->FInMemory = QueryInMemory();
      expr->ParseForValueExpression(LQuery, LLex);
      GetCurrentToken();
      if (expr->IsEmpty() ||
          (Token.TokenType != tktComma && Token.TokenType != tktRightParenthesis)) {
        if (expr->IsEmpty()) Token = first;
        RaiseFound(30357, "Error parsing parameter '%s' at line %d, column %d");
      }
      row.push_back(std::move(expr));
    } while (Token.TokenType != tktRightParenthesis);
    // Every row, not only the first, must match the field list: a shorter
    // row would otherwise go to the table's leading fields.
    if (!FieldNames.empty() && FieldNames.size() != row.size())
      throw EKDRException(20259,
                          "Number of field names does not equal the number of field values: %d <> %d. Found at "
                          "line %d, column %d",
                          {static_cast<int32_t>(FieldNames.size()), static_cast<int32_t>(row.size()), Token.LineNum,
                           Token.ColumnNum});
    FieldValues.push_back(std::move(row));
    GetNextToken();
    if (Token.TokenType != tktComma) break;
    GetNextToken();
  }
}

void TKDRSQLInsert::ParseSelect() {
  const bool bracketed = Token.TokenType == tktLeftParenthesis;
  if (!bracketed && !IsWord(rwSELECT) && Token.TokenType != tktRightParenthesis && Token.TokenType != tktNone)
    RaiseFound(30213, kUnexpectedEnd);
  if (bracketed) GetNextToken();
  if (IsWord(rwSELECT)) {
    InternalSelecter = TKDRSQLCommand::Create<TKDRSQLSelect>(LLex, LQuery);
    GetCurrentToken();
    if (Token.TokenType == tktRightParenthesis) GetNextToken();
  }
}

void TKDRSQLInsert::ExecSQL(TKDRBaseDataSet* query, bool IsRoot, bool, bool& ReadOnly, TKDRAO*, TKDRCursor*) {
  RowsAffected = 0;
  std::unique_ptr<TKDRTable> target;
  std::unique_ptr<TKDRDatabase> database;
  OpenExternalTable(query, DatabaseFileName, TableName, Password, IntoMemory, target, database);
  try {
    target->Open();
    if (InternalSelecter)
      InsertSelected(query, *target, IsRoot, ReadOnly);
    else
      InsertValues(*target);
  } catch (...) {
    CloseExternalTable(target, database);
    throw;
  }
  target->Close();
  CloseExternalTable(target, database);
}

namespace {

// Field Index of Target; past the last field a list error.
plat::TField& FieldAt(TKDRTable& Target, size_t Index) {
  if (Index >= static_cast<size_t>(Target.GetFieldCount()))
    throw plat::EListError(plat::Format("List index out of bounds (%d)", {static_cast<int32_t>(Index)}));
  return *Target.GetFields().GetField(static_cast<int32_t>(Index));
}

// Target's field for value Index of a row of Count values.
plat::TField& TargetField(TKDRTable& Target, const std::vector<std::string>& FieldNames, size_t Index) {
  if (Index < FieldNames.size() && !FieldNames[Index].empty()) return *Target.FieldByName(FieldNames[Index]);
  return FieldAt(Target, Index);
}

// Target's field named by field-list name Index; a column past the list has
// no field to go to and fails as a list index does.
plat::TField& NamedField(TKDRTable& Target, const std::vector<std::string>& FieldNames, size_t Index) {
  if (Index >= FieldNames.size())
    throw plat::EListError(plat::Format("List index out of bounds (%d)", {static_cast<int32_t>(Index)}));
  return *Target.FieldByName(FieldNames[Index]);
}

}  // namespace

void TKDRSQLInsert::InsertValues(TKDRTable& Target) {
  for (auto& row : FieldValues) {
    Target.Insert();
    try {
      for (size_t j = 0; j < row.size(); ++j) {
        plat::TField& field = TargetField(Target, FieldNames, j);
        TKDRVariant* value = row[j]->GetValue(true);
        if (value == nullptr)
          throw EKDRException(30356, "Parameter Value undefined (FieldName='%s', Type='%s')",
                              {field.GetFieldName(),
                               GetAdvancedFieldTypeName(FieldTypeToAdvancedFieldType(field.GetDataType()))});
        AssignValueToField(value, field);
      }
      Target.Post();
    } catch (...) {
      Target.Cancel();
      throw;
    }
    ++RowsAffected;
  }
}

namespace {

// The copy of an INSERT's SELECT result: a table of the temporary database,
// dropped when the copy goes.
class TInsertCopy {
public:
  TInsertCopy(TKDRBaseDataSet* Query, TKDRDataSet& Source) {
    FTable.SetTemporary(true);
    if (Query != nullptr) FTable.SetSessionName(Query->GetSessionName());
    auto* dataset = dynamic_cast<TKDRDataSet*>(Query);
    const bool inMemory = Query != nullptr && Query->GetInMemory();
    FTable.SetDisableTempFiles(inMemory ||
                               (dataset != nullptr && dataset->GetDatabase() != nullptr &&
                                dataset->GetDatabase()->GetDisableTempFiles()));
    FTable.SetTableName(KDRGetUniqueName("TmpTableForInsert"));
    // The copy is only walked: none of the result's indexes is built.
    Source.GetAdvIndexDefs().Clear();
    std::string log;
    const bool imported = FTable.ImportTable(Source, log, nullptr);
    FCreated = FTable.GetExists();
    if (!imported) throw EKDRException(10403, "Error importing table. Cannot copy data due to error: %s\r\n", {log});
    FTable.Open();
    FTable.First();
  }
  ~TInsertCopy() {
    try {
      FTable.Close();
      if (FCreated) FTable.DeleteTable();
    } catch (const std::exception&) {
      // A copy that cannot be dropped is freed all the same; the command's
      // own outcome is the one reported.
    }
  }
  TInsertCopy(const TInsertCopy&) = delete;
  TInsertCopy& operator=(const TInsertCopy&) = delete;

  TKDRTable& Table() { return FTable; }

private:
  TKDRTable FTable;
  bool FCreated = false;
};

}  // namespace

void TKDRSQLInsert::InsertSelected(TKDRBaseDataSet* query, TKDRTable& Target, bool IsRoot, bool& ReadOnly) {
  InternalSelecter->ExecSQL(query, IsRoot, false, ReadOnly, nullptr, nullptr);
  auto* source = dynamic_cast<TKDRDataSet*>(InternalSelecter->GetResultDataset());
  if (source == nullptr) throw EKDRException(30199, "Nil pointer occured");
  // The whole result is copied before the first insert: a SELECT that reads
  // the target would otherwise see the rows being added.
  TInsertCopy copy(query, *source);
  InternalSelecter->RootAO.reset();
  TKDRTable& rows = copy.Table();

  const auto insertRows = [&] {
    const int32_t columns = rows.GetFieldCount();
    for (rows.First(); !rows.GetEOF(); rows.Next()) {
      Target.Insert();
      try {
        for (int32_t i = 0; i < columns; ++i) {
          const size_t column = static_cast<size_t>(i);
          plat::TField& field = FieldNames.empty() ? FieldAt(Target, column) : NamedField(Target, FieldNames, column);
          KDRCopyTFieldValue(*rows.GetFields().GetField(i), field);
        }
        Target.Post();
      } catch (...) {
        Target.Cancel();
        throw;
      }
      ++RowsAffected;
    }
  };

  TKDRCursor& cursor = *Target.GetHandle();
  if (InTransaction(cursor)) {
    insertRows();
    return;
  }
  if (!cursor.LockTable(ltRW, KDRDataChangeWaits.LockTries, KDRDataChangeWaits.LockDelay, true))
    throw EKDRException(20224, "Table is locked");
  const bool xirw = cursor.LockTable(ltXIRW, 1, 0, false);
  const auto unlock = [&] {
    if (xirw) cursor.UnlockTable(ltXIRW, true);
    cursor.UnlockTable(ltRW, true);
  };
  cursor.BeginBatchUpdate();
  try {
    insertRows();
  } catch (...) {
    cursor.CancelBatchUpdate();
    RowsAffected = 0;
    cursor.EndBatchUpdate();
    unlock();
    throw;
  }
  cursor.EndBatchUpdate();
  unlock();
}

// --- UPDATE ----------------------------------------------------------------------------

TKDRSQLUpdate::TKDRSQLUpdate(TKDRLexer* Lexer, TKDRBaseDataSet* Query)
    : TKDRSQLCommand(Lexer, Query), FSelectLexer(std::make_unique<TKDRLexer>()) {}

TKDRSQLUpdate::~TKDRSQLUpdate() {
  // The SELECT reads the private lexer's tokens; it goes first.
  InternalSelecter.reset();
}

std::string TKDRSQLUpdate::ParseAssignedField() {
  std::string field = plat::WideToUtf8(Token.Text);
  TToken next = Token;
  if (plat::UpperCase(field) == plat::UpperCase(TableName) && LLex->LookNextToken(next) && next.TokenType == tktDot) {
    GetNextToken();
    GetNextToken();
    field = plat::WideToUtf8(Token.Text);
  }
  return field;
}

void TKDRSQLUpdate::Parse() {
  if (!GetCurrentToken()) throw EKDRException(30216, "Blank SQL command");
  ExpectNextToken(kTableNameTokens, 30217, kTableExpected);
  ParseTableName(DatabaseFileName, TableName, FTablePseudonym, Password, IntoMemory);
  if (!IsWord(rwSET)) RaiseExpected(30220, "SET");
  GetNextToken();
  if (Token.TokenType == tktLeftParenthesis)
    ParseRowAssignment();
  else
    ParseAssignments();
  BuildInternalSelect();
}

void TKDRSQLUpdate::ParseAssignments() {
  for (;;) {
    FieldNames.push_back(ParseAssignedField());
    GetNextToken();
    if (!IsText(Token, u"=")) RaiseExpected(30221, "=");
    GetNextToken();
    auto expr = std::make_unique<TKDRExpression>();
    expr->FInMemory = QueryInMemory();
    expr->ParseForValueExpression(LQuery, LLex);
    FieldValues.push_back(std::move(expr));
    if (!GetCurrentToken() || IsWord(rwWHERE)) break;
    if (Token.TokenType != tktComma) RaiseExpected(30222, ",");
    if (!GetNextToken()) throw EKDRException(30223, kUnexpectedEnd, {Token.LineNum, Token.ColumnNum});
  }
}

// SET (a, b) = (SELECT c, d ...): the fields take the values of the first
// row of the subquery.
void TKDRSQLUpdate::ParseRowAssignment() {
  IsFieldValuesSubquery = true;
  for (;;) {
    if (!GetNextToken()) RaiseExpected(30494, ")");
    FieldNames.push_back(ParseAssignedField());
    if (!GetNextToken()) RaiseExpected(30494, ")");
    if (Token.TokenType == tktRightParenthesis) break;
    if (Token.TokenType != tktComma) RaiseExpected(30494, ")");
  }
  GetNextToken();
  if (!IsText(Token, u"=")) RaiseExpected(30495, "=");
  if (!GetNextToken()) throw EKDRException(30497, kUnexpectedEnd, {Token.LineNum, Token.ColumnNum});
  FieldValuesSubqueryExpr = std::make_unique<TKDRExpression>();
  FieldValuesSubqueryExpr->FInMemory = QueryInMemory();
  FieldValuesSubqueryExpr->ParseForRowSubqueryExpression(LQuery, LLex);
  // Anything but a subquery here, or tokens after it other than WHERE, would
  // be left unread: the fields would get no values.
  const bool more = GetCurrentToken();
  if (FieldValuesSubqueryExpr->IsEmpty() || (more && !IsWord(rwWHERE)))
    throw EKDRException(20260, "End of SQL command expected, but '%s' found at line %d, column %d",
                        {plat::WideToUtf8(Token.Text), Token.LineNum, Token.ColumnNum});
}

void TKDRSQLUpdate::BuildInternalSelect() {
  // select * from [MEMORY] ['file' .] table [alias] [PASSWORD 'pw'] [WHERE ...]
  FSelectLexer->AddCommand();
  FSelectLexer->AddToken(Word(rwSELECT, u"select"));
  FSelectLexer->AddToken(Plain(tktString, u"*"));
  FSelectLexer->AddToken(Word(rwFROM, u"from"));
  if (IntoMemory) FSelectLexer->AddToken(Word(rwMEMORY, u"MEMORY"));
  if (!DatabaseFileName.empty()) {
    FSelectLexer->AddToken(Plain(tktQuotedString, plat::Utf8ToWide(DatabaseFileName)));
    FSelectLexer->AddToken(Plain(tktDot, u"."));
  }
  FSelectLexer->AddToken(Plain(tktString, plat::Utf8ToWide(TableName)));
  if (!FTablePseudonym.empty()) FSelectLexer->AddToken(Plain(tktString, plat::Utf8ToWide(FTablePseudonym)));
  if (!Password.empty()) {
    FSelectLexer->AddToken(Word(rwPASSWORD, u"PASSWORD"));
    FSelectLexer->AddToken(Plain(tktQuotedString, plat::Utf8ToWide(Password)));
  }
  if (IsWord(rwWHERE)) CopyRestOfCommand(*LLex, *FSelectLexer);
  FSelectLexer->SetCurrentTokenNo(0);
  InternalSelecter = TKDRSQLCommand::Create<TKDRSQLSelect>(FSelectLexer.get(), LQuery);
  TToken rest;
  if (FSelectLexer->GetCurrentToken(rest))
    throw EKDRException(20260, "End of SQL command expected, but '%s' found at line %d, column %d",
                        {plat::WideToUtf8(rest.Text), rest.LineNum, rest.ColumnNum});
}

void TKDRSQLUpdate::UpdateRows(TKDRTable& Result, TKDRTable& Edit) {
  const std::vector<plat::TBookmark> records = RecordsOf(Result);
  // The SET expressions read a copy of the record as it was before its
  // edit, whatever the assignments before them changed.
  TKDRCursor& cursor = *Edit.GetHandle();
  uint8_t* old = cursor.AllocateRecordBuffer();
  struct TFree {
    TKDRCursor& Cursor;
    uint8_t*& Buffer;
    ~TFree() { Cursor.FreeRecordBuffer(Buffer); }
  } freeOld{cursor, old};
  for (auto& expr : FieldValues) expr->AssignCursorBuffer(old, false);
  if (FieldValuesSubqueryExpr) FieldValuesSubqueryExpr->AssignCursorBuffer(old, false);
  for (const plat::TBookmark& record : records) {
    Edit.GotoBookmark(record);
    Edit.Edit();
    std::memcpy(old, cursor.FCurrentRecordBuffer, static_cast<size_t>(cursor.FRecordSize));
    try {
      if (IsFieldValuesSubquery) {
        // One run of the subquery gives the values of every field; fewer
        // columns than fields leave the rest without a value (30359).
        FieldValuesSubqueryExpr->ResetSubqueryFieldValues();
        for (size_t i = 0; i < FieldNames.size(); ++i)
          AssignValueToField(FieldValuesSubqueryExpr->GetSubqueryFieldValue(static_cast<int32_t>(i)),
                             *Edit.FieldByName(FieldNames[i]));
      } else {
        for (size_t i = 0; i < FieldNames.size(); ++i)
          AssignValueToField(FieldValues[i]->GetValue(true), *Edit.FieldByName(FieldNames[i]));
      }
      Edit.Post();
    } catch (...) {
      Edit.Cancel();
      throw;
    }
    ++RowsAffected;
  }
}

void TKDRSQLUpdate::ExecSQL(TKDRBaseDataSet* query, bool IsRoot, bool, bool& ReadOnly, TKDRAO*, TKDRCursor*) {
  RowsAffected = 0;
  InternalSelecter->ExecSQL(query, IsRoot, true, ReadOnly, nullptr, nullptr);
  TKDRTable& result = LiveResult(*InternalSelecter);
  std::unique_ptr<TKDRTable> edit = OpenSameTable(result);
  TKDRCursor& resultCursor = *result.GetHandle();
  TKDRCursor& editCursor = *edit->GetHandle();
  TTableDataLock hold(resultCursor);
  for (auto& expr : FieldValues) expr->AssignCursor(&editCursor, nullptr, nullptr);
  if (FieldValuesSubqueryExpr) FieldValuesSubqueryExpr->AssignCursor(&editCursor, nullptr, nullptr);

  if (InTransaction(resultCursor)) {
    UpdateRows(result, *edit);
    return;
  }
  for (int32_t attempt = 1;; ++attempt) {
    TChangeLocks locks(resultCursor);
    if (!locks.Acquire()) throw EKDRException(20223, "Table is locked");
    editCursor.BeginBatchUpdate();
    try {
      UpdateRows(result, *edit);
      editCursor.EndBatchUpdate();
      return;
    } catch (const plat::Exception& error) {
      editCursor.CancelBatchUpdate();
      // Nothing of a cancelled attempt stays, and so nothing is counted.
      RowsAffected = 0;
      locks.Release();
      // Only another session's locks may go away by waiting.
      if (!IsLockConflict(error) || attempt >= KDRDataChangeWaits.UpdateAttempts) throw;
      plat::Sleep(static_cast<uint32_t>(KDRDataChangeWaits.AttemptDelay));
    }
  }
}

// --- DELETE ----------------------------------------------------------------------------

TKDRSQLDelete::TKDRSQLDelete(TKDRLexer* Lexer, TKDRBaseDataSet* Query) : TKDRSQLCommand(Lexer, Query) {}

TKDRSQLDelete::~TKDRSQLDelete() { InternalSelecter.reset(); }

void TKDRSQLDelete::Parse() {
  // DELETE FROM t WHERE c reads as select * FROM t WHERE c.
  if (!GetNextToken()) throw EKDRException(30224, kUnexpectedEnd, {Token.LineNum, Token.ColumnNum});
  FSelectLexer = std::make_unique<TKDRLexer>();
  FSelectLexer->AddCommand();
  FSelectLexer->AddToken(Word(rwSELECT, u"select"));
  FSelectLexer->AddToken(Plain(tktString, u"*"));
  CopyRestOfCommand(*LLex, *FSelectLexer);
  FSelectLexer->SetCurrentTokenNo(0);
  InternalSelecter = TKDRSQLCommand::Create<TKDRSQLSelect>(FSelectLexer.get(), LQuery);
  TToken rest;
  if (FSelectLexer->GetCurrentToken(rest))
    throw EKDRException(20260, "End of SQL command expected, but '%s' found at line %d, column %d",
                        {plat::WideToUtf8(rest.Text), rest.LineNum, rest.ColumnNum});
}

void TKDRSQLDelete::ExecSQL(TKDRBaseDataSet* query, bool IsRoot, bool, bool& ReadOnly, TKDRAO*, TKDRCursor*) {
  RowsAffected = 0;
  InternalSelecter->ExecSQL(query, IsRoot, true, ReadOnly, nullptr, nullptr);
  TKDRTable& result = LiveResult(*InternalSelecter);
  std::unique_ptr<TKDRTable> target = OpenSameTable(result);
  TKDRCursor& resultCursor = *result.GetHandle();
  TKDRCursor& targetCursor = *target->GetHandle();
  TTableDataLock hold(resultCursor);
  const bool inTransaction = InTransaction(resultCursor);
  TChangeLocks locks(resultCursor);
  if (!inTransaction && !locks.Acquire()) throw EKDRException(20223, "Table is locked");

  const std::vector<plat::TBookmark> records = RecordsOf(result);
  targetCursor.BeginBatchUpdate();
  try {
    for (const plat::TBookmark& record : records) {
      target->GotoBookmark(record);
      target->Delete();
      ++RowsAffected;
    }
  } catch (...) {
    targetCursor.CancelBatchUpdate();
    // Outside a transaction the batch took every deletion back.
    if (!inTransaction) RowsAffected = 0;
    throw;
  }
  targetCursor.EndBatchUpdate();
}

}  // namespace kdr
