// The clause parsers of a SELECT block and of ORDER BY.
#include "engine/query/KDRSQLSelect.h"

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRVariant.h"
#include "engine/query/KDRExpressionObject.h"
#include "engine/query/KDRRelationalAlgebra.h"
#include "engine/query/KDRSQLUnion.h"
#include "platform/NumText.h"
#include "platform/SysUtils.h"
#include "platform/WideText.h"

namespace kdr {

namespace {

// Turns the tokens of one SELECT block into the fields of TKDRSQLSelect, with one parser per
// clause. Token holds the current token: a clause parser starts on its own keyword and stops on
// the first token it does not take, which the next parser then looks at. Optional clauses return
// at once when their keyword is not there, while a missing FROM raises. Expressions are read by
// TKDRExpression on the same lexer, so GetCurrentToken follows to bring Token up to date.
const char* const kUnexpectedToken = "Unexpected token '%s' found at line %d, column %d";
const char* const kTableNameExpected = "Table name expected, but '%s' found at line %d, column %d";

}  // namespace

// --- ORDER BY -------------------------------------------------------------------------


void TKDRSQLCursorCommand::ParseOrderBy() {
  if (!IsWord(rwORDER)) return;
  GetNextToken();
  if (!IsWord(rwBY)) RaiseExpected(30188, "BY");
  GetNextToken();
  for (;;) {
    ParseSortSpecification();
    if (Token.TokenType != tktComma) return;
    ExpectNextToken({tktString, tktQuotedString, tktBracketedString, tktReservedWord, tktInt}, 30189,
                    kUnexpectedToken);
  }
}

void TKDRSQLCursorCommand::ParseSortSpecification() {
  if (!IsType({tktString, tktQuotedString, tktBracketedString, tktReservedWord, tktInt, tktParameter}))
    RaiseFound(30187, "Field name expected, but '%s' found at line %d, column %d");
  TKDRSortSpecification item;
  // The first name counts as the column until a dot shows that it was the table: for "t.a DESC"
  // ColumnName is "t", which moves to TableName before "a" takes its place. A position such as 2
  // is stored as the text "2".
  item.ColumnName = TokenName();
  GetNextToken();
  if (Token.TokenType == tktDot) {
    item.TableName = std::move(item.ColumnName);
    ExpectNextToken(kTableNameTokens, 30186, kUnexpectedToken);
    item.ColumnName = TokenName();
    GetNextToken();
  }
  if (IsWord(rwASC)) {
    GetNextToken();
  } else if (IsWord(rwDESC)) {
    item.Descending = true;
    GetNextToken();
  }
  OrderBySpecs.push_back(std::move(item));
}

// --- SELECT -----------------------------------------------------------------------------

TKDRSQLSelect::TKDRSQLSelect(TKDRLexer* Lexer, TKDRBaseDataSet* Query) : TKDRSQLCursorCommand(Lexer, Query) {}

// The tree reads tables the FROM entries opened: it goes first.
TKDRSQLSelect::~TKDRSQLSelect() { RootAO.reset(); }

// The select list has to be read before FROM, WHERE and HAVING, since ParseCondition uses
// AllFields and SelectList. In "SELECT a WHERE a = 1" ParseInto leaves WHERE as the current token,
// and ParseFrom raises 30184 on it.
void TKDRSQLSelect::Parse() {
  if (!GetCurrentToken()) throw EKDRException(30155, "Blank SQL command");
  ParseSelectKeyword();
  ParseSetQuantifier();
  ParseTop();
  ParseSelectList();
  ParseInto();
  ParseFrom();
  ParseWhere();
  ParseGroupBy();
  ParseHaving();
  ParseOrderBy();
}

void TKDRSQLSelect::ParseSelectKeyword() {
  if (!IsWord(rwSELECT)) RaiseFound(30156, "SQL token expected, but '%s' found at line %d, column %d");
  GetNextToken();
}

void TKDRSQLSelect::ParseSetQuantifier() {
  if (IsWord(rwALL)) {
    GetNextToken();
  } else if (IsWord(rwDISTINCT)) {
    Distinct = true;
    GetNextToken();
  }
}

void TKDRSQLSelect::ParseTop() {
  if (!IsWord(rwTOP)) return;
  static const char* const kInteger = "Integer expected, but '%s' found at line %d, column %d";
  // Moves to the next token first, so it is called while TOP or the comma is current. A parameter
  // without a value ends in the same error as a token of a wrong type.
  auto number = [this](int32_t Code) {
    GetNextToken();
    if (Token.TokenType == tktInt) return plat::StrToInt(plat::WideToUtf8(Token.Text));
    if (Token.TokenType == tktParameter && Token.ParamValue != nullptr) return Token.ParamValue->GetAsInteger();
    RaiseFound(Code, kInteger);
  };
  // The count stands before the first row: "TOP 10, 5" gives TopRowCount 10 and FirstRowNo 5.
  // Without the comma FirstRowNo keeps its -1.
  TopRowCount = number(30158);
  GetNextToken();
  if (Token.TokenType != tktNone && Token.Text == u",") {
    FirstRowNo = number(30159);
    GetNextToken();
  }
}

void TKDRSQLSelect::ParseSelectList() {
  // A bare star sets AllFields, leaves SelectList empty and ends the list: in "*, a" the comma
  // stays current and ParseFrom raises 30184. "t.*" is read as an item below.
  if (Token.TokenType != tktNone && Token.Text == u"*") {
    AllFields = true;
    GetNextToken();
    return;
  }
  for (;;) {
    ParseSelectListItem();
    if (Token.TokenType != tktComma) return;
    GetNextToken();
  }
}

bool TKDRSQLSelect::SelectListHasField(const std::string& TableName, const std::string& FieldName) const {
  const std::string table = plat::UpperCase(TableName), field = plat::UpperCase(FieldName);
  for (const TKDRSelectListItem& item : SelectList)
    if (!item.IsExpression && plat::UpperCase(item.TableName) == table && plat::UpperCase(item.FieldName) == field)
      return true;
  return false;
}

// Compares upper-cased but returns the letter case of FieldName: after a field a and a repeated a
// with the alias a_1, a further A finds A_1 taken and gets A_2. The loop ends because a finite
// list cannot take up endless names.
std::string TKDRSQLSelect::MakeUniquePseudonym(const std::string& TableName, const std::string& FieldName) const {
  const std::string table = plat::UpperCase(TableName);
  for (int32_t n = 1;; ++n) {
    std::string name = FieldName + "_" + std::to_string(n);
    const std::string upper = plat::UpperCase(name);
    bool taken = false;
    for (const TKDRSelectListItem& item : SelectList)
      if (plat::UpperCase(item.TableName) == table &&
          (plat::UpperCase(item.FieldName) == upper || plat::UpperCase(item.Pseudonym) == upper))
        taken = true;
    if (!taken) return name;
  }
}

void TKDRSQLSelect::ParseSelectListItem() {
  TKDRSelectListItem item;
  item.ValueExpr = std::make_unique<TKDRExpression>();
  item.ValueExpr->FInMemory = QueryInMemory();
  item.ValueExpr->ParseForValueExpression(LQuery, LLex);
  GetCurrentToken();
  if (item.ValueExpr->GetRoot() == nullptr)
    RaiseFound(30160, "Expression expected, but '%s' found at line %d, column %d");

  std::string pseudonym;
  if (IsWord(rwAS)) {
    ExpectNextToken(kNameTokens, 30162, "Field pseudonym expected, but '%s' found at line %d, column %d");
    pseudonym = TokenName();
    GetNextToken();
  } else if (IsType(kNameTokens)) {
    pseudonym = TokenName();
    GetNextToken();
  }

  // A plain field is stored by its names and its expression is dropped. A field that the list
  // already has keeps the expression and leaves TableName and FieldName empty, with a made-up
  // alias unless the text gave one. "*" is exempt, so a repeated "t.*" stays a plain item.
  item.IsExpression = !item.ValueExpr->IsField();
  if (!item.IsExpression) {
    std::string table, field;
    item.ValueExpr->GetFieldInfo(table, field);
    if (field != "*" && SelectListHasField(table, field)) {
      item.IsExpression = true;
      item.IsDuplicatedField = true;
      if (pseudonym.empty()) pseudonym = MakeUniquePseudonym(table, field);
    } else {
      item.TableName = std::move(table);
      item.FieldName = std::move(field);
      item.AllFields = item.FieldName == "*";
      item.ValueExpr.reset();
    }
  }
  item.Pseudonym = std::move(pseudonym);
  SelectList.push_back(std::move(item));
}

void TKDRSQLSelect::ParseInto() {
  IntoTable.clear();
  IntoDatabase.clear();
  IntoMemory = false;
  IntoImmediate = false;
  if (!IsWord(rwINTO)) return;
  ExpectNextToken(kTableNameTokens, 30165, kTableNameExpected);
  if (IsWord(rwMEMORY)) {
    IntoMemory = true;
    ExpectNextToken(kTableNameTokens, 30165, kTableNameExpected);
    if (IsWord(rwIMMEDIATE)) {
      IntoImmediate = true;
      ExpectNextToken(kTableNameTokens, 30165, kTableNameExpected);
    }
  }
  IntoTable = TokenName();
  GetNextToken();
  // The name read so far was the database: 'f.vqx'.[my table] gives IntoDatabase f.vqx and
  // IntoTable my table. Reserved words are refused behind the dot, so "d.SELECT" raises 30166.
  if (Token.TokenType == tktDot) {
    IntoDatabase = std::move(IntoTable);
    ExpectNextToken({tktString, tktQuotedString, tktBracketedString, tktParameter}, 30166, kTableNameExpected);
    IntoTable = TokenName();
    GetNextToken();
  }
}

void TKDRSQLSelect::ParseFrom() {
  static constexpr TTokenTypes kFromItem{tktString,       tktQuotedString, tktBracketedString,
                                         tktReservedWord, tktParameter,    tktLeftParenthesis};
  if (!IsWord(rwFROM)) RaiseExpected(30184, "FROM");
  ExpectNextToken(kFromItem, 30180, kTableNameExpected);
  for (;;) {
    FromTables.push_back(std::make_unique<TKDRTableReference>());
    ParseTableReference(*FromTables.back());
    if (Token.TokenType != tktComma) return;
    ExpectNextToken(kFromItem, 30181, kTableNameExpected);
  }
}

// Reads one table, subquery or bracketed reference and the joins after it, calling itself for
// brackets and, through ParseJoins, for the right side of a join. It returns false before
// consuming a token, so the error its caller raises names the token that could not start a
// reference.
bool TKDRSQLSelect::ParseTableReference(TKDRTableReference& Ref) {
  TNestingGuard nesting(*this);
  CountQueryNode();
  if (IsType(kTableNameTokens)) {
    if (IsWord(rwSELECT)) {
      Ref.MakeSubQuery(LLex, LQuery);
      GetCurrentToken();
    } else {
      Ref.InMemory = QueryInMemory();
      if (IsWord(rwMEMORY)) {
        Ref.InMemory = true;
        GetNextToken();
      }
      Ref.TableName = TokenName();
      // A parameter may name a table of another file as "file" followed by
      // one separator and the table.
      if (Token.TokenType == tktParameter && Ref.TableName.size() > 1 && Ref.TableName[0] == '"') {
        // For the value "f.x".t the closing quote is at index 4: the file is the 3 characters from
        // index 1, and the table starts at index 6, past the quote and the separator. A value that
        // ends at the quote has size 5, where substr(6) would throw, so the table name becomes
        // empty. Without a closing quote the value stays whole as the table name.
        const size_t close = Ref.TableName.find('"', 1);
        if (close != std::string::npos) {
          Ref.DatabaseName = Ref.TableName.substr(1, close - 1);
          Ref.TableName = close + 2 <= Ref.TableName.size() ? Ref.TableName.substr(close + 2) : std::string();
        }
      }
      GetNextToken();
      if (Token.TokenType == tktDot) {
        Ref.DatabaseName = std::move(Ref.TableName);
        GetNextToken();
        Ref.TableName = TokenName();
        GetNextToken();
      }
      CheckPseudonym(Ref.Pseudonym);
      if (IsWord(rwPASSWORD)) {
        ExpectNextToken(
            {tktQuotedString, tktParameter}, 30178,
            "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d");
        Ref.Password = TokenName();
        GetNextToken();
      }
      Ref.TableType = attTable;
    }
  } else if (Token.TokenType == tktLeftParenthesis) {
    GetNextToken();
    if (!ParseTableReference(Ref)) RaiseFound(30179, "Field name expected, but '%s' found at line %d, column %d");
    if (Token.TokenType == tktRightParenthesis) GetNextToken();
    // Ref may be a join by now, and the alias then names the join: x in "(a JOIN b USING (k)) x".
    CheckPseudonym(Ref.Pseudonym);
  } else {
    return false;
  }
  ParseJoins(Ref);
  return true;
}

void TKDRSQLSelect::ParseJoins(TKDRTableReference& Ref) {
  // With rwNone the test lets the join words through without naming one. Other reserved words,
  // such as WHERE, pass as well and leave at the return below, still current.
  if (!IsWord(rwNone)) return;
  auto joinWord = [this] {
    return IsWord(rwCROSS) || IsWord(rwNATURAL) || IsWord(rwINNER) || IsWord(rwLEFT) || IsWord(rwRIGHT) ||
           IsWord(rwFULL) || IsWord(rwOUTER) || IsWord(rwJOIN);
  };
  do {
    TKDRJoinType type = ajtInner;
    bool natural = false, typed = false;
    // Records that a join word was seen and requires a reserved word next, so "LEFT b" fails here.
    // Once typed is set, a missing JOIN is an error instead of the end of the joins.
    auto typeWord = [&](int32_t Code) {
      typed = true;
      ExpectNextToken({tktReservedWord}, Code, kUnexpectedToken);
    };
    if (IsWord(rwCROSS)) {
      type = ajtCross;
      typeWord(30168);
    } else {
      if (IsWord(rwNATURAL)) {
        natural = true;
        typeWord(30169);
      }
      bool outerAllowed = true;
      if (IsWord(rwINNER)) {
        typeWord(30170);
        outerAllowed = false;
      } else if (IsWord(rwLEFT)) {
        type = ajtLeftOuter;
        typeWord(30171);
      } else if (IsWord(rwRIGHT)) {
        type = ajtRightOuter;
        typeWord(30172);
      } else if (IsWord(rwFULL)) {
        type = ajtFullOuter;
        typeWord(30173);
      } else {
        outerAllowed = false;
      }
      if (outerAllowed && IsWord(rwOUTER)) typeWord(30174);
    }
    if (IsWord(rwJOIN)) {
      GetNextToken();
    } else if (typed) {
      RaiseExpected(30175, "JOIN");
    } else {
      return;
    }
    auto right = std::make_unique<TKDRTableReference>();
    // The right side takes the joins that follow it before this call looks for ON, so "a CROSS
    // JOIN b CROSS JOIN c" nests as a with (b with c). An ON stops the inner call: in "a JOIN b ON
    // ... JOIN c ON ..." the first condition is read here and the loop goes on with c, which nests
    // as (a with b) with c.
    if (!ParseTableReference(*right)) RaiseFound(30176, kTableNameExpected);
    std::unique_ptr<TKDRExpression> on;
    std::vector<std::string> fields;
    if (IsWord(rwON))
      on = ParseOnCondition();
    else
      ParseUsingList(fields);
    CountQueryNode();
    // What Ref held becomes the left side of the join, so Ref remains the top of the tree for the
    // next round.
    Ref.MakeJoin(std::move(right), type, natural, std::move(fields), std::move(on));
  } while (joinWord());
}

std::unique_ptr<TKDRExpression> TKDRSQLSelect::ParseCondition() {
  auto expr = std::make_unique<TKDRExpression>();
  expr->FInMemory = QueryInMemory();
  expr->ParseForBooleanExpression(LQuery, LLex);
  // Works on the finished tree, for ON as well as for WHERE and HAVING. With a bare star
  // SelectList is empty and has no aliases to offer.
  if (!AllFields && expr->GetRoot() != nullptr) expr->GetRoot()->ReplacePseudonyms(SelectList);
  GetCurrentToken();
  return expr;
}

std::unique_ptr<TKDRExpression> TKDRSQLSelect::ParseOnCondition() {
  GetNextToken();
  return ParseCondition();
}

void TKDRSQLSelect::ParseUsingList(std::vector<std::string>& Fields) {
  if (!IsWord(rwUSING)) return;
  GetNextToken();
  if (Token.TokenType != tktLeftParenthesis) RaiseExpected(30167, "(");
  GetNextToken();
  ParseFieldNameList(Fields);
  if (Token.TokenType == tktRightParenthesis) GetNextToken();
}

void TKDRSQLSelect::ParseWhere() {
  if (!IsWord(rwWHERE)) return;
  GetNextToken();
  SearchCondition = ParseCondition();
}

void TKDRSQLSelect::ParseGroupBy() {
  if (!IsWord(rwGROUP)) return;
  GetNextToken();
  if (!IsWord(rwBY)) RaiseExpected(30185, "BY");
  GetNextToken();
  // Unlike the conditions, these names are stored without a call of ReplacePseudonyms here.
  ParseFieldList(GroupByFields);
}

void TKDRSQLSelect::ParseHaving() {
  if (!IsWord(rwHAVING)) return;
  GetNextToken();
  HavingCondition = ParseCondition();
}

}  // namespace kdr
