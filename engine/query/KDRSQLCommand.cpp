// The command base's token routines and shared grammar pieces, the opening
// of a command's tables, select-list items and FROM table references.
#include "engine/query/KDRSQLCommand.h"

#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"
#include "engine/foundation/KDRBaseUtils.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRSessionServices.h"
#include "engine/foundation/KDRVariant.h"
#include "engine/query/KDRExpressionObject.h"
#include "engine/query/KDRSQLUnion.h"
#include "platform/WideText.h"

namespace kdr {

// Moves a command along the lexer's tokens and builds the pieces the clause parsers share. A
// command works on its own copy of the current token, filled by GetCurrentToken or GetNextToken,
// so the copy must be re-read after another parser has used the same lexer. The shared grammar
// routines start on the current token and leave the first one they did not consume in that copy,
// which also supplies the text and position of errors. FROM items become trees whose nodes own
// their children. The nesting and node counters sit in the lexer's command, so commands nested in
// one statement share them.
TKDRSelectListItem::TKDRSelectListItem() = default;
// Defined here because the header only forward-declares TKDRExpression; the unique_ptr in
// ValueExpr needs the complete type wherever it may delete, which includes the move operations
// below.
TKDRSelectListItem::~TKDRSelectListItem() = default;
TKDRSelectListItem::TKDRSelectListItem(TKDRSelectListItem&&) noexcept = default;
TKDRSelectListItem& TKDRSelectListItem::operator=(TKDRSelectListItem&&) noexcept = default;

// --- table references -------------------------------------------------------------

TKDRTableReference::TKDRTableReference() = default;
// ExternalDBToFree is declared last and so goes first; the subquery, the condition and both child
// references follow, recursing down the tree.
TKDRTableReference::~TKDRTableReference() = default;

// The plain flags are copied and keep their values in Src; MakeJoin sets the table type and the
// join flags anew right after the call.
void TKDRTableReference::TakeContent(TKDRTableReference& Src) {
  TableType = Src.TableType;
  DatabaseName = std::move(Src.DatabaseName);
  TableName = std::move(Src.TableName);
  Pseudonym = std::move(Src.Pseudonym);
  Password = std::move(Src.Password);
  InMemory = Src.InMemory;
  NaturalJoin = Src.NaturalJoin;
  JoinType = Src.JoinType;
  LeftTable = std::move(Src.LeftTable);
  RightTable = std::move(Src.RightTable);
  UsingFields = std::move(Src.UsingFields);
  SearchCondition = std::move(Src.SearchCondition);
  SubQuery = std::move(Src.SubQuery);
  // A moved-from string or vector is valid but its content is unspecified, so these are cleared
  // explicitly. The moved unique_ptrs are null already.
  Src.UsingFields.clear();
  Src.DatabaseName.clear();
  Src.TableName.clear();
  Src.Pseudonym.clear();
  Src.Password.clear();
  ExternalDBToFree = std::move(Src.ExternalDBToFree);
}

// The object itself stays in place as the root, so a caller's pointer to it remains good. Starting
// from a, a join with b gives (a, b), and a further join with c gives ((a, b), c).
void TKDRTableReference::MakeJoin(std::unique_ptr<TKDRTableReference> RightNode, TKDRJoinType JType, bool IsNatural,
                                  std::vector<std::string> Fields, std::unique_ptr<TKDRExpression> OnCondition) {
  auto left = std::make_unique<TKDRTableReference>();
  // The content has to leave first: the assignments below overwrite the children, fields and
  // condition that an earlier join may have stored here.
  left->TakeContent(*this);
  LeftTable = std::move(left);
  RightTable = std::move(RightNode);
  TableType = attJoinedTable;
  JoinType = JType;
  NaturalJoin = IsNatural;
  UsingFields = std::move(Fields);
  SearchCondition = std::move(OnCondition);
  SubQuery.reset();
}

// The subquery is parsed at once through the same lexer, which leaves the caller's own Token
// behind; the caller has to call GetCurrentToken before it looks at the next token.
void TKDRTableReference::MakeSubQuery(TKDRLexer* Lexer, TKDRBaseDataSet* Query) {
  TableType = attSubQuery;
  SubQuery = TKDRSQLCommand::Create<TKDRSQLUnion>(Lexer, Query);
}

// --- the command base ---------------------------------------------------------------

TKDRSQLCommand::TKDRSQLCommand(TKDRLexer* Lexer, TKDRBaseDataSet* Query) : LLex(Lexer), LQuery(Query) {}

TKDRSQLCommand::~TKDRSQLCommand() = default;

void TKDRSQLCommand::ExecSQL(TKDRBaseDataSet*, bool, bool, bool&, TKDRAO*, TKDRCursor*) {
  throw plat::Exception("Abstract Error");
}

bool TKDRSQLCommand::GetCurrentToken() { return LLex->GetCurrentToken(Token); }

bool TKDRSQLCommand::GetNextToken() { return LLex->GetNextToken(Token); }

void TKDRSQLCommand::ExpectNextToken(TTokenTypes TokenTypes, int32_t NativeErrorCode, const std::string& ErrorMsg) {
  if (!GetNextToken()) {
    if (NativeErrorCode == -1) return;
    // At the end Token still has the position of the last token read, so "t PASSWORD" reports
    // column 3, where PASSWORD starts.
    throw EKDRException(30161, "Unexpected end of SQL command found at line %d, column %d",
                        {Token.LineNum, Token.ColumnNum});
  }
  // An empty set accepts whatever was read, which leaves the end of the command as the only thing
  // checked.
  if (!TokenTypes.IsEmpty() && NativeErrorCode != -1 && !TokenTypes.Contains(Token.TokenType))
    RaiseFound(NativeErrorCode, ErrorMsg);
}

// The arguments are passed in a fixed order, so Message needs %s, %d and %d in that order: "No %s
// at %d:%d" on the token b of "a b" gives "No b at 1:3".
void TKDRSQLCommand::RaiseFound(int32_t Code, const std::string& Message) const {
  throw EKDRException(Code, Message, {plat::WideToUtf8(Token.Text), Token.LineNum, Token.ColumnNum});
}

void TKDRSQLCommand::RaiseExpected(int32_t Code, const std::string& Expected) const {
  throw EKDRException(Code, "Token '%s' expected, but '%s' found at line %d, column %d",
                      {Expected, plat::WideToUtf8(Token.Text), Token.LineNum, Token.ColumnNum});
}

std::string TKDRSQLCommand::TokenName() const {
  // A parameter without a bound value falls through to its token text.
  if (Token.TokenType == tktParameter && Token.ParamValue != nullptr)
    return plat::WideToUtf8(Token.ParamValue->GetAsWideString());
  return plat::WideToUtf8(Token.Text);
}

bool TKDRSQLCommand::QueryInMemory() const { return LQuery != nullptr && LQuery->GetInMemory(); }

// The level is counted in the lexer's command rather than in this object, so a subquery parsed by
// another command object adds to the same total. The 201st simultaneous level is refused.
TKDRSQLCommand::TNestingGuard::TNestingGuard(TKDRSQLCommand& Command)
    : FCommand(&Command.LLex->Commands.at(static_cast<size_t>(Command.LLex->CurrentCommandNo))) {
  if (FCommand->QueryNesting >= kMaxQueryNesting)
    Command.RaiseFound(30508, "Query nested too deeply at '%s', line %d, column %d");
  // Incremented only after the check: a constructor that throws gets no destructor call, so
  // counting earlier would leave the level held for good.
  ++FCommand->QueryNesting;
}

// Works through the stored pointer, so the right command is decremented even if the lexer's
// current command number has changed meanwhile.
TKDRSQLCommand::TNestingGuard::~TNestingGuard() { --FCommand->QueryNesting; }

// Unlike the nesting level, this count is not given back when a parser returns: it limits the
// total size. At 999 the call still passes and makes it 1000; the next one raises 30509.
void TKDRSQLCommand::CountQueryNode() {
  TSQLCommand& command = LLex->Commands.at(static_cast<size_t>(LLex->CurrentCommandNo));
  if (command.QueryNodes >= kMaxQueryNodes) RaiseFound(30509, "Query too large at '%s', line %d, column %d");
  ++command.QueryNodes;
}

// Appends without clearing List. A bad first token and a bad token after a comma fail with
// different codes, 10408 and 10406. "a, b)" adds a and b and leaves ")" as the current token.
void TKDRSQLCommand::ParseFieldNameList(std::vector<std::string>& List) {
  if (!IsType(kNameTokens))
    RaiseFound(10408, "Field name expected, but expression '%s...' found at line %d, column %d");
  for (;;) {
    List.push_back(plat::WideToUtf8(Token.Text));
    GetNextToken();
    if (Token.TokenType != tktComma) return;
    GetNextToken();
    if (!IsType(kNameTokens)) RaiseFound(10406, "Unexpected token '%s' found at line %d, column %d");
  }
}

void TKDRSQLCommand::ParseFieldList(TKDRFields& Fields) {
  for (;;) {
    // Kept so that an error can name the start of the expression; by then the lexer stands behind
    // it.
    const TToken first = Token;
    TKDRExpression expr;
    expr.FInMemory = QueryInMemory();
    expr.ParseForValueExpression(LQuery, LLex);
    // The expression parser has advanced the lexer on its own, so this command's Token is stale
    // until re-read.
    GetCurrentToken();
    if (!expr.IsField()) {
      Token = first;
      RaiseFound(10409, "Field name expected, but expression '%s...' found at line %d, column %d");
    }
    TKDRSelectListItem item;
    expr.GetFieldInfo(item.TableName, item.FieldName);
    Fields.Append(std::move(item));
    if (Token.TokenType != tktComma) return;
    GetNextToken();
    // Only a rough check of what may start a field; a reserved word passes here and is left to the
    // expression parser to judge.
    if (!IsType({tktString, tktQuotedString, tktBracketedString, tktReservedWord}))
      RaiseFound(10410, "Unexpected token '%s' found at line %d, column %d");
  }
}

// A quoted name counts as an alias only after AS: "t 'quoted'" leaves the string unread, "t AS
// 'quoted'" takes it. Reserved words are not taken, so a following PASSWORD is not mistaken for an
// alias. Pseudonym is untouched when the answer is false.
bool TKDRSQLCommand::CheckPseudonym(std::string& Pseudonym) {
  if (IsWord(rwAS)) {
    ExpectNextToken({tktString, tktQuotedString, tktBracketedString, tktParameter}, 30177,
                    "Field pseudonym expected, but '%s' found at line %d, column %d");
  } else if (!IsType({tktString, tktBracketedString, tktParameter})) {
    return false;
  }
  Pseudonym = TokenName();
  GetNextToken();
  return true;
}

void TKDRSQLCommand::ParseTableName(std::string& DatabaseName, std::string& TableName, std::string& Pseudonym,
                                    std::string& Password, bool& InMemory) {
  static const char* const kTableExpected = "Table name expected, but '%s' found at line %d, column %d";
  DatabaseName.clear();
  Password.clear();
  InMemory = false;
  if (!IsType(kTableNameTokens)) RaiseFound(30230, kTableExpected);
  // MEMORY in first place is read as the flag, so a name must follow it; other reserved words,
  // such as TABLE, can serve as the table name.
  if (IsWord(rwMEMORY)) {
    InMemory = true;
    ExpectNextToken(kTableNameTokens, 30231, kTableExpected);
  }
  TableName = TokenName();
  GetNextToken();
  // Only the dot tells that the name just read was the database, so it is moved over and the table
  // name is read anew.
  if (Token.TokenType == tktDot) {
    DatabaseName = std::move(TableName);
    GetNextToken();
    TableName = TokenName();
    GetNextToken();
  }
  if (!CheckPseudonym(Pseudonym)) Pseudonym.clear();
  if (IsWord(rwPASSWORD)) {
    ExpectNextToken({tktQuotedString, tktParameter}, 30238,
                    "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d");
    Password = TokenName();
    GetNextToken();
  }
}

// --- tables of a command -------------------------------------------------------------

void TKDRSQLCommand::OpenExternalTable(TKDRBaseDataSet* Query, const std::string& DatabaseFileName,
                                       const std::string& TableName, const std::string& Password, bool InMemory,
                                       std::unique_ptr<TKDRTable>& Table, std::unique_ptr<TKDRDatabase>& Database) {
  const std::string sessionName = Query != nullptr ? Query->GetSessionName() : std::string();
  auto database = std::make_unique<TKDRDatabase>();
  // The cast gives null for a null Query as well as for a query of another class; the new
  // component then keeps its defaults.
  if (auto* dataset = dynamic_cast<TKDRDataSet*>(Query); dataset != nullptr && dataset->GetDatabase() != nullptr) {
    database->SetMultiUser(dataset->GetDatabase()->GetMultiUser());
    database->SetDisableTempFiles(dataset->GetDatabase()->GetDisableTempFiles());
  }
  database->SetDatabaseFileName(DatabaseFileName);
  database->SetSessionName(sessionName);
  // A name already taken in the session is refused; a fresh GUID is not.
  try {
    // One retry with a newly generated name; a second refusal propagates to the caller.
    database->SetDatabaseName(KDRGetUniqueName("TEMP_DB"));
  } catch (const plat::Exception&) {
    database->SetDatabaseName(KDRGetUniqueName("TEMP_DB"));
  }
  database->SetPassword(Password);
  database->SetSilentMode(true);

  auto table = std::make_unique<TKDRTable>();
  table->SetSessionName(sessionName);
  // The table finds its database by name, so this relies on the fresh name having been set above.
  // With neither a file nor a query the table gets no database name.
  if (!DatabaseFileName.empty())
    table->SetDatabaseName(database->GetDatabaseName());
  else if (Query != nullptr)
    table->SetDatabaseName(Query->GetDatabaseName());
  table->SetTableName(TableName);
  if (InMemory || (Query != nullptr && Query->GetInMemory())) table->SetInMemory(true);
  // The caller's pointers change only once both components are complete, so an exception further
  // up leaves them as they were.
  Database = std::move(database);
  Table = std::move(table);
}

// The table goes first because it may still be open in that database. Null pointers are accepted.
void TKDRSQLCommand::CloseExternalTable(std::unique_ptr<TKDRTable>& Table, std::unique_ptr<TKDRDatabase>& Database) {
  Table.reset();
  Database.reset();
}

}  // namespace kdr
