// The expression grammar's value expressions: numbers and their operators,
// literals, columns, aggregates, CAST, the built-in functions, strings,
// dates, CASE, COALESCE and MIMETOBIN.
#include <typeinfo>

#include "engine/foundation/KDRDateFormat.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRVariant.h"
#include "engine/query/KDRExpressionObject.h"
#include "engine/query/KDRExpressionParser.h"
#include "engine/query/KDRExpressionsAggregates.h"
#include "engine/query/KDRExpressionsConversions.h"
#include "engine/query/KDRExpressionsFunctions.h"
#include "engine/query/KDRExpressionsLeaves.h"
#include "platform/AnsiText.h"
#include "platform/WideText.h"

namespace kdr {

namespace {

// The number of operands follows from B: with B nil the node gets A alone. A one-operand doSUB is
// how this grammar writes a negation, and a one-operand doADD is a sum still waiting for AddChild
// to bring the other terms.
TKDRExprNodePtr Arithmetic(TKDRDataOperator Op, TKDRExprNodePtr A, TKDRExprNodePtr B = nullptr) {
  if (B) return std::make_unique<TKDRExprNodeArithmetic>(Op, std::move(A), std::move(B), true, false);
  return std::make_unique<TKDRExprNodeArithmetic>(Op, std::move(A), true, false);
}

const std::string kParenOpen = "(";
const std::string kParenClose = ")";

}  // namespace

// --- numbers ------------------------------------------------------------------------

TKDRExprNodePtr TKDRExpressionParser::ParseValueExpression() {
  return Memo(pValueExpression, &TKDRExpressionParser::DoValueExpression);
}

// The first alternative that yields a tree wins, whatever token follows it, so the order is part
// of the grammar. Each attempt starts from the same saved position, since a failed one may have
// read any number of tokens.
TKDRExprNodePtr TKDRExpressionParser::DoValueExpression() {
  const int32_t start = SavePosition();
  // Columns, CASE, CAST and parenthesized values come out of this branch whatever their type,
  // because ParsePrimary accepts them before any operand type is known. A column plus a text, as
  // in a + 'x', fails here because 'x' cannot be a numeric primary, and ends up as a
  // concatenation.
  if (TKDRExprNodePtr n = ParseNumericExpression()) return n;
  RestorePosition(start);
  // Date arithmetic has to precede the lone date below. For SYSDATE - 1 the other order would
  // return SYSDATE and leave - 1 unread.
  if (TKDRExprNodePtr n = Memo(pDateArithmetic, &TKDRExpressionParser::DoDateArithmetic)) return n;
  RestorePosition(start);
  if (TKDRExprNodePtr n = ParseDateTimePrimary()) return n;
  RestorePosition(start);
  // Often remembered already: DoDateArithmetic reads a string expression at this position while
  // looking for a text less a date, and what it discarded is handed out again here.
  if (TKDRExprNodePtr n = ParseStringExpression()) return n;
  RestorePosition(start);
  if (TKDRExprNodePtr n = ParseTruthValue()) return n;
  RestorePosition(start);
  if (TKDRExprNodePtr n = ParseNullLiteral()) return n;
  RestorePosition(start);
  return ParseMimeToBin();
}

TKDRExprNodePtr TKDRExpressionParser::ParseNumericExpression() {
  return Memo(pNumericExpression, &TKDRExpressionParser::DoNumericExpression);
}

// A sum is one flat doADD node with a child per term, so a long chain of + and - adds no depth and
// needs no check like the one in DoTerm. For a - b + c the children are a, the negation of b, and
// c.
TKDRExprNodePtr TKDRExpressionParser::DoNumericExpression() {
  TKDRExprNodePtr result = Memo(pTerm, &TKDRExpressionParser::DoTerm);
  if (!result) return nullptr;
  if (IsText(u"+") || IsText(u"-")) {
    // The sign stays for the next term's factor, so a - b is a + (-b).
    TKDRExprNodePtr sum = Arithmetic(doADD, std::move(result));
    // No NextToken here: the sign is still the current token when DoTerm starts, and DoFactor
    // takes it. Consuming it in the loop would lose the minus and turn a - b into a + b.
    while (IsText(u"+") || IsText(u"-")) {
      TKDRExprNodePtr term = Memo(pTerm, &TKDRExpressionParser::DoTerm);
      if (!term) return Fail(std::move(sum));
      sum->AddChild(std::move(term));
    }
    result = std::move(sum);
  }
  // A concatenation is the string grammar's.
  if (IsText(u"||")) return Fail(std::move(result));
  return result;
}

// Builds a left-leaning tree, so a / b * c becomes (a / b) * c. The depth is carried along from
// step to step rather than measured again on the growing left side, which would cost quadratic
// time on a long chain.
TKDRExprNodePtr TKDRExpressionParser::DoTerm() {
  TKDRExprNodePtr result = Memo(pFactor, &TKDRExpressionParser::DoFactor);
  if (!result) return nullptr;
  int32_t depth = 0;
  while (IsText(u"*") || IsText(u"/")) {
    // * and / are binary and group from the left, so each adds a level.
    if (depth == 0) depth = TreeDepth(result.get());
    // Kept for the error below: by the time the depth is known, Token has moved past the right
    // operand, while the message should name the operator that went too far.
    const TToken opToken = Token;
    const TKDRDataOperator op = IsText(u"*") ? doMUL : doDIV;
    NextToken();
    TKDRExprNodePtr factor = Memo(pFactor, &TKDRExpressionParser::DoFactor);
    if (!factor) return Fail(std::move(result));
    // The new node sits one level above the deeper of its two sides. For a * b * c over plain
    // columns the depth goes 1, 2, 3, so a chain of 1000 such factors is accepted and the 1001st
    // raises.
    depth = std::max(depth, TreeDepth(factor.get())) + 1;
    if (depth > kMaxTreeDepth) {
      // Only the copy in Token is put back, not the lexer's position. That is enough because
      // RaiseTooDeep does not return.
      Token = opToken;
      RaiseTooDeep();
    }
    result = Arithmetic(op, std::move(result), std::move(factor));
  }
  return result;
}

// Takes at most one sign, so - -a is no factor. A minus wraps the primary in a one-operand doSUB,
// and a plus leaves no node. With no primary after the sign the result is nil and the sign stays
// consumed, which the caller undoes by restoring its position.
TKDRExprNodePtr TKDRExpressionParser::DoFactor() {
  bool minus = false;
  if (IsText(u"+")) {
    NextToken();
  } else if (IsText(u"-")) {
    minus = true;
    NextToken();
  }
  TKDRExprNodePtr primary = Memo(pNumericPrimary, &TKDRExpressionParser::DoNumericPrimary);
  if (minus && primary) return Arithmetic(doSUB, std::move(primary));
  return primary;
}

// Primaries go first and the built-in numeric functions second. Whichever succeeds then passes the
// literal check below.
TKDRExprNodePtr TKDRExpressionParser::DoNumericPrimary() {
  const int32_t start = SavePosition();
  TKDRExprNodePtr node = ParsePrimary();
  if (!node) {
    RestorePosition(start);
    node = Memo(pNumericFunction, &TKDRExpressionParser::DoNumericFunction);
  }
  // Text, date and Boolean literals never start a number.
  const TKDRExprNode* made = node.get();
  // The null test comes first because typeid of a dereferenced null pointer throws. The comparison
  // is for exactly TKDRExprNodeConst, so columns, functions and casts pass whatever they yield. A
  // parenthesized literal such as ('x') is returned without a wrapper and is therefore refused as
  // well.
  if (made != nullptr && typeid(*made) == typeid(TKDRExprNodeConst) && !made->Value.IsNumericDataType())
    return Fail(std::move(node));
  return node;
}

TKDRExprNodePtr TKDRExpressionParser::ParsePrimary() { return Memo(pPrimary, &TKDRExpressionParser::DoPrimary); }

// The operands shared by the numeric and the string grammar. Nothing here looks at the value's
// type: DoNumericPrimary refuses literals that are not numbers, whereas DoStringPrimary takes any
// result, which lets 1 || 'a' be a concatenation.
TKDRExprNodePtr TKDRExpressionParser::DoPrimary() {
  const int32_t start = SavePosition();
  if (TKDRExprNodePtr n = ParseLiteral()) return n;
  RestorePosition(start);
  // Comes after the literals, so DATE, TIME and TIMESTAMP are read as the start of a literal and
  // never get this far as column names.
  if (TKDRExprNodePtr n = ParseColumnReference()) return n;
  RestorePosition(start);
  if (TKDRExprNodePtr n = ParseCountAll()) return n;
  RestorePosition(start);
  // Asks for a single field but not for a single row. It is tried ahead of the plain parenthesis
  // below, which would otherwise get the first look at the opening parenthesis.
  if (TKDRExprNodePtr n = ParseSubquery(false, true)) return n;
  RestorePosition(start);
  if (TKDRExprNodePtr n = ParseCaseExpression()) return n;
  RestorePosition(start);
  // The parentheses leave no node of their own; grouping shows only in the shape of the tree. If
  // the closing one is missing, the inner tree is given back and the last alternative runs from
  // the opening parenthesis.
  if (IsText(u"(")) {
    NextToken();
    if (TKDRExprNodePtr n = ParseValueExpression()) {
      if (IsText(u")")) {
        NextToken();
        return n;
      }
      Discard(std::move(n));
    }
  }
  RestorePosition(start);
  return ParseCast();
}

// --- literals ---------------------------------------------------------------------------

TKDRExprNodePtr TKDRExpressionParser::ParseLiteral() {
  if (TKDRExprNodePtr n = ParseNumericLiteral()) return n;
  if (TKDRExprNodePtr n = ParseStringLiteral()) return n;
  return ParseDateTimeLiteral();
}

// A parameter takes the branch that fits its bound value: numbers here, text and blobs in
// ParseStringLiteral, dates and times in DoDateTimePrimary. A parameter without a value fits none
// of them.
TKDRExprNodePtr TKDRExpressionParser::ParseNumericLiteral() {
  auto node = std::make_unique<TKDRExprNodeConst>();
  if (Token.TokenType == tktInt) {
    TKDRVariant text;
    text.SetAsWideString(Token.Text);
    // The token's text is converted to a 64-bit integer first and narrowed afterwards, so the
    // range test works on the full value and not on one already cut to 32 bits.
    node->Value.SetAsInt64(text.GetAsInt64());
    // Below 2147483647 a literal is a 32-bit integer; 2147483647 itself is not.
    const int64_t v = node->Value.GetAsInt64();
    if (v < 2147483647 && v > -2147483647) node->Value.Cast(bftSignedInt32);
  } else if (Token.TokenType == tktFloat) {
    TKDRVariant text;
    text.SetAsWideString(Token.Text);
    node->Value.SetAsDouble(text.GetAsDouble());
  } else if (Token.TokenType == tktParameter && Token.ParamValue != nullptr &&
             Token.ParamValue->IsNumericDataType()) {
    node->Value.Assign(*Token.ParamValue, true);
  } else {
    return nullptr;
  }
  NextToken();
  return node;
}

TKDRExprNodePtr TKDRExpressionParser::ParseStringLiteral() {
  auto node = std::make_unique<TKDRExprNodeConst>();
  if (Token.TokenType == tktQuotedString) {
    // The empty literal is a null text: the value type keeps no empty text.
    node->Value.SetAsWideString(Token.Text);
    node->Value.TryToReduceWideStringToAnsiString();
  } else if (Token.TokenType == tktParameter && Token.ParamValue != nullptr &&
             (Token.ParamValue->IsStringDataType() || Token.ParamValue->IsWideStringDataType() ||
              Token.ParamValue->IsBlobDataType())) {
    node->Value.Assign(*Token.ParamValue, true);
  } else {
    return nullptr;
  }
  NextToken();
  return node;
}

// DATE, TIME or TIMESTAMP commits the parse: from then on a wrong token raises instead of
// returning nil. NoTextCode is for a following token that is no quoted string, BadTextCode for a
// quoted string the form's parser rejects.
TKDRExprNodePtr TKDRExpressionParser::ParseDateTimeLiteral() {
  struct TForm {
    TReservedWord Word;
    bool (*Parse)(std::u16string_view, plat::TDateTime&);
    int32_t BadTextCode, NoTextCode;
    const char* Expected;
    const char* NoTextMessage;
  };
  static const TForm kForms[] = {
      {rwDATE, &TryParseKDRDate, 20284, 20283, "YYYY-MM-DD",
       "Date string expected \"YYYY-MM-DD\", but found \"%s\" at line %d, column %d"},
      {rwTIME, &TryParseKDRTime, 20286, 20285, "HH:MM:SS",
       "Time string expected \"HH:MM:SS\", but found \"%s\" at line %d, column %d"},
      {rwTIMESTAMP, &TryParseKDRTimestamp, 20288, 20287, "YYYY-MM-DD",
       "Time string expected \"HH:MM:SS\", but found \"%s\" at line %d, column %d"},
  };
  for (const TForm& form : kForms) {
    if (!IsWord(form.Word)) continue;
    NextToken();
    if (Token.TokenType != tktQuotedString) RaiseFound(form.NoTextCode, form.NoTextMessage);
    plat::TDateTime value = 0;
    if (!form.Parse(Token.Text, value)) RaiseExpected(form.BadTextCode, form.Expected);
    auto node = std::make_unique<TKDRExprNodeConst>();
    // The three setters keep the kind of the literal in the value, so a DATE stays a date and does
    // not become a timestamp at midnight.
    if (form.Word == rwDATE)
      node->Value.SetAsTDate(value);
    else if (form.Word == rwTIME)
      node->Value.SetAsTTime(value);
    else
      node->Value.SetAsTDateTime(value);
    NextToken();
    return node;
  }
  return nullptr;
}

// --- columns and aggregates ----------------------------------------------------------------

TKDRExprNodePtr TKDRExpressionParser::ParseColumnReference() {
  if (Token.TokenType != tktString && Token.TokenType != tktBracketedString && Token.TokenType != tktReservedWord)
    return nullptr;
  std::u16string name = Token.Text, table;
  // Remembered before advancing, because the keyword test below concerns the first token while
  // Token already holds a later one. The part after a dot is taken whatever its type, so a keyword
  // is accepted there, as in t.DATE.
  const TReservedWord word = Token.ReservedWord;
  NextToken();
  if (IsText(u".")) {
    table = name;
    NextToken();
    name = Token.Text;
    NextToken();
  }
  // A call of an unknown function, or a keyword, is no column.
  if (IsText(u"(") || word != rwNone) return nullptr;
  // The cursor comes from the expression being built; the table name is empty for an unqualified
  // column.
  return std::make_unique<TKDRExprNodeField>(FExpression.LCursor, plat::WideToUtf8(name), plat::WideToUtf8(table));
}

// COUNT(*) is known only at its third token. Until the star is seen nothing raises, and COUNT(a)
// goes back to the keyword so that ParseAggregate can read it from the start.
TKDRExprNodePtr TKDRExpressionParser::ParseCountAll() {
  const int32_t start = SavePosition();
  if (IsWord(rwCOUNT)) {
    NextToken();
    if (IsText(u"(")) {
      NextToken();
      if (IsText(u"*")) {
        NextToken();
        if (!IsText(u")")) RaiseExpected(30073, kParenClose);
        NextToken();
        return std::make_unique<TKDRExprNodeAggregated>(doCOUNTALL);
      }
    }
    RestorePosition(start);
  }
  return ParseAggregate();
}

TKDRExprNodePtr TKDRExpressionParser::ParseAggregate() {
  TKDRDataOperator op;
  // The keyword id counts only for a token of the reserved-word type; any other token is mapped to
  // rwNone and leaves through the default, before anything is consumed.
  switch (Token.TokenType == tktReservedWord ? Token.ReservedWord : rwNone) {
    case rwCOUNT: op = doCOUNT; break;
    case rwAVG: op = doAVG; break;
    case rwMAX: op = doMAX; break;
    case rwMIN: op = doMIN; break;
    case rwSUM: op = doSUM; break;
    default: return nullptr;
  }
  NextToken();
  // DISTINCT is read between the function's name and the parenthesis, as in SUM DISTINCT (a).
  const bool distinct = IsWord(rwDISTINCT);
  if (distinct) NextToken();
  if (!IsText(u"(")) RaiseExpected(30074, kParenOpen);
  NextToken();
  TKDRExprNodePtr argument = ParseValueExpression();
  if (!argument) RaiseArgument(30102, GetDataOperatorName(op));
  if (!IsText(u")")) RaiseExpected(30075, kParenClose);
  NextToken();
  return std::make_unique<TKDRExprNodeAggregated>(op, distinct, std::move(argument));
}

// --- CAST ---------------------------------------------------------------------------------------

TKDRExprNodePtr TKDRExpressionParser::ParseCast() {
  if (!IsWord(rwCAST)) return nullptr;
  NextToken();
  if (!IsText(u"(")) return nullptr;
  NextToken();
  TKDRExprNodePtr operand = ParseCastOperand();
  if (!operand) return nullptr;
  // Optional because after a NULL operand ParseCastOperand has already taken the separator. In
  // CAST(NULL AS INTEGER) the current token is INTEGER here, in CAST(a AS INTEGER) it is AS.
  if (IsText(u",") || IsWord(rwAS)) NextToken();
  const TKDRAdvancedFieldType type = SQLNameToAdvancedFieldType(plat::WideToUtf8(Token.Text));
  if (!IsComparableAdvancedFieldType(type))
    throw EKDRException(30077, "Cannot convert an expression to specified type: '%s'",
                        {GetAdvancedFieldTypeName(type)});
  NextToken();
  TKDRExprNodePtr size;
  if (IsText(u"(")) {
    NextToken();
    size = ParseNumericExpression();
    NextToken();  // the size's closing parenthesis, taken without a look
    // This is the parenthesis that closes CAST itself, after the size's own has been passed. Its
    // absence is reported as 30465 behind a size and as 30076 without one; the check below looks
    // at the same token again and then consumes it.
    if (!IsText(u")")) RaiseExpected(30465, kParenClose);
  }
  if (!IsText(u")")) RaiseExpected(30076, kParenClose);
  NextToken();
  return std::make_unique<TKDRExprNodeCast>(std::move(operand), type, std::move(size));
}

TKDRExprNodePtr TKDRExpressionParser::ParseCastOperand() {
  const int32_t start = SavePosition();
  if (TKDRExprNodePtr null = ParseNullLiteral()) {
    NextToken();  // the AS or comma after NULL
    return null;
  }
  RestorePosition(start);
  return ParseValueExpression();
}

// --- functions with numeric results ------------------------------------------------------------

TKDRExprNodePtr TKDRExpressionParser::DoNumericFunction() {
  const int32_t start = SavePosition();
  if (TKDRExprNodePtr n = ParsePosition()) return n;
  RestorePosition(start);
  if (TKDRExprNodePtr n = ParseExtract()) return n;
  RestorePosition(start);
  if (TKDRExprNodePtr n = ParseLength()) return n;
  RestorePosition(start);
  if (TKDRExprNodePtr n = ParseLastAutoinc()) return n;
  RestorePosition(start);
  if (TKDRExprNodePtr n = ParseRowNum()) return n;
  RestorePosition(start);
  return ParseMathFunctions();
}

// Both spellings and both separators are accepted: POS('b', a) and POSITION('b' IN a) give the
// same node. The text searched for is the first child and the text searched in is the second, in
// the order they are written.
TKDRExprNodePtr TKDRExpressionParser::ParsePosition() {
  if (!IsWord(rwPOSITION) && !IsWord(rwPOS)) return nullptr;
  NextToken();
  if (!IsText(u"(")) RaiseExpected(30078, kParenOpen);
  NextToken();
  TKDRExprNodePtr substring = ParseStringExpression();
  if (!substring) RaiseArgument(30079, "POS");
  // The quotes inside the text are deliberate: RaiseExpected puts its argument between quotes, so
  // the message reads ',' or 'IN' expected. The same trick is used for the separators of
  // SUBSTRING.
  if (!IsText(u",") && !IsWord(rwIN)) RaiseExpected(30080, ",' or 'IN");
  NextToken();
  TKDRExprNodePtr text = ParseStringExpression();
  if (!text) RaiseArgument(30081, "POS");
  if (!IsText(u")")) RaiseExpected(30082, kParenClose);
  NextToken();
  return std::make_unique<TKDRExprNodeStringFunction>(doPOS, std::move(substring), std::move(text), true, false);
}

TKDRExprNodePtr TKDRExpressionParser::ParseExtract() {
  if (!IsWord(rwEXTRACT)) return nullptr;
  NextToken();
  if (!IsText(u"(")) RaiseExpected(20277, kParenOpen);
  NextToken();
  static const char* const kFields = "YEAR or MONTH or DAY or HOUR or MINUTE or SECOND";
  // A token that is no keyword gives 20278, and a keyword that names none of the six fields gives
  // 20279. RaiseExpected does not return, so field is set whenever the switch is left.
  if (Token.TokenType != tktReservedWord) RaiseExpected(20278, kFields);
  TKDRDateTimeExtractField field;
  switch (Token.ReservedWord) {
    case rwYEAR: field = dtefYear; break;
    case rwMONTH: field = dtefMonth; break;
    case rwDAY: field = dtefDay; break;
    case rwHOUR: field = dtefHour; break;
    case rwMINUTE: field = dtefMinute; break;
    case rwSECOND: field = dtefSecond; break;
    default: RaiseExpected(20279, kFields);
  }
  NextToken();
  if (!IsWord(rwFROM)) RaiseExpected(20280, "FROM");
  NextToken();
  // Only a primary is read, so an operator needs parentheses. EXTRACT(YEAR FROM d + 1) stops after
  // d and raises 20282 at the plus, while EXTRACT(YEAR FROM (d + 1)) is accepted.
  TKDRExprNodePtr source = ParsePrimary();
  if (!source) RaiseArgument(20281, "EXTRACT (... FROM ...)");
  if (!IsText(u")")) RaiseExpected(20282, kParenClose);
  NextToken();
  return std::make_unique<TKDRExprNodeDateFunction>(doEXTRACT, field, std::move(source));
}

TKDRExprNodePtr TKDRExpressionParser::ParseLength() {
  if (!IsWord(rwLENGTH)) return nullptr;
  NextToken();
  if (!IsText(u"(")) RaiseExpected(30083, kParenOpen);
  NextToken();
  TKDRExprNodePtr text = ParseStringExpression();
  if (!text) RaiseArgument(30085, "LENGTH");
  if (!IsText(u")")) RaiseExpected(30084, kParenClose);
  NextToken();
  return std::make_unique<TKDRExprNodeStringFunction>(doLENGTH, std::move(text), true, false);
}

// The table and the column are one token each, of any type; the node opens
// the table at once, in the expression's database and session.
TKDRExprNodePtr TKDRExpressionParser::ParseLastAutoinc() {
  if (!IsWord(rwLAST_AUTOINC)) return nullptr;
  NextToken();
  if (!IsText(u"(")) RaiseExpected(30086, kParenOpen);
  NextToken();
  const std::string table = plat::WideToUtf8(Token.Text);
  NextToken();
  // The expression's own setting is the default. MEMORY after the table name can switch it on for
  // this call, as in LAST_AUTOINC(t MEMORY, id), but nothing here switches it off.
  bool inMemory = FExpression.FInMemory;
  if (IsWord(rwMEMORY)) {
    inMemory = true;
    NextToken();
  }
  if (!IsText(u",")) RaiseExpected(30334, ",");
  NextToken();
  const std::string column = plat::WideToUtf8(Token.Text);
  NextToken();
  if (!IsText(u")")) RaiseExpected(30089, kParenClose);
  NextToken();
  return std::make_unique<TKDRExprNodeSystem>(doLASTAUTOINC, FExpression.FSessionName, FExpression.FDatabaseName,
                                              table, column, inMemory);
}

TKDRExprNodePtr TKDRExpressionParser::ParseRowNum() {
  if (!IsWord(rwROWNUM)) return nullptr;
  NextToken();
  return std::make_unique<TKDRExprNodeSystem>(doROWNUM);
}

// POWER and ROUND are handled apart because they take more than one argument. The functions in the
// table take exactly one, and a new function of that kind needs only a row here, given its keyword
// and operator.
TKDRExprNodePtr TKDRExpressionParser::ParseMathFunctions() {
  struct TMath {
    TReservedWord Word;
    TKDRDataOperator Operator;
    const char* Name;
  };
  static constexpr TMath kFunctions[] = {
      {rwABS, doABS, "ABS"},     {rwACOS, doACOS, "ACOS"}, {rwASIN, doASIN, "ASIN"},    {rwATAN, doATAN, "ATAN"},
      {rwCEIL, doCEIL, "CEIL"},  {rwCOS, doCOS, "COS"},    {rwEXP, doEXP, "EXP"},       {rwFLOOR, doFLOOR, "FLOOR"},
      {rwLOG, doLOG, "LOG"},     {rwRAND, doRAND, "RAND"}, {rwSIGN, doSIGN, "SIGN"},    {rwSIN, doSIN, "SIN"},
      {rwSQR, doSQR, "SQR"},     {rwSQRT, doSQRT, "SQRT"},
  };
  if (IsWord(rwPOWER)) return ParsePower();
  if (IsWord(rwROUND)) return ParseRound();
  for (const TMath& f : kFunctions)
    if (IsWord(f.Word)) return ParseMathFunction(f.Word, f.Operator, f.Name);
  return nullptr;
}

// Entered with the function's name still the current token. All functions of the table share the
// codes 20261 to 20263, and only the missing-argument message tells which one it was.
TKDRExprNodePtr TKDRExpressionParser::ParseMathFunction(TReservedWord, TKDRDataOperator Operator,
                                                        const std::string& Name) {
  NextToken();
  if (!IsText(u"(")) RaiseExpected(20261, kParenOpen);
  NextToken();
  TKDRExprNodePtr argument = ParseNumericExpression();
  if (!argument) RaiseArgument(20262, Name);
  if (!IsText(u")")) RaiseExpected(20263, kParenClose);
  NextToken();
  return Arithmetic(Operator, std::move(argument));
}

TKDRExprNodePtr TKDRExpressionParser::ParsePower() {
  NextToken();
  if (!IsText(u"(")) RaiseExpected(20264, kParenOpen);
  NextToken();
  TKDRExprNodePtr base = ParseNumericExpression();
  if (!base) RaiseArgument(20265, "POWER");
  if (!IsText(u",")) RaiseAt(20267, "comma (\",\") expected but not found at line %d, column %d");
  NextToken();
  TKDRExprNodePtr exponent = ParseNumericExpression();
  if (!exponent) RaiseArgument(20268, "POWER");
  if (!IsText(u")")) RaiseExpected(20266, kParenClose);
  NextToken();
  // The order of the children carries the meaning: base first, exponent second.
  return Arithmetic(doPOWER, std::move(base), std::move(exponent));
}

// Optional arguments are recognized by their place among the children: value, then digits, then
// mode. That is why a mode can be given only after digits; ROUND(a) makes one child and ROUND(a,
// 2) makes two.
TKDRExprNodePtr TKDRExpressionParser::ParseRound() {
  NextToken();
  if (!IsText(u"(")) RaiseExpected(30502, kParenOpen);
  NextToken();
  TKDRExprNodePtr value = ParseNumericExpression();
  if (!value) RaiseArgument(30503, "ROUND");
  TKDRExprNodePtr node = Arithmetic(doROUND, std::move(value));
  if (IsText(u",")) {
    NextToken();
    TKDRExprNodePtr digits = ParseNumericExpression();
    if (!digits) RaiseArgument(30504, "ROUND");
    node->AddChild(std::move(digits));
    if (IsText(u",")) {
      NextToken();
      // The rounding mode is a keyword, kept as its keyword id.
      if (Token.TokenType != tktReservedWord || Token.ReservedWord == rwNone) RaiseArgument(30505, "ROUND");
      auto mode = std::make_unique<TKDRExprNodeConst>();
      mode->Value.SetAsInteger(static_cast<int32_t>(Token.ReservedWord));
      node->AddChild(std::move(mode));
      NextToken();
    }
  }
  if (!IsText(u")")) RaiseExpected(30506, kParenClose);
  NextToken();
  return node;
}

// --- strings --------------------------------------------------------------------------------------

TKDRExprNodePtr TKDRExpressionParser::ParseStringExpression() {
  return Memo(pStringExpression, &TKDRExpressionParser::DoStringExpression);
}

// A lone operand is parsed once even though both alternatives want it: ParseConcatenation reads
// it, finds no operator and hands it back, and ParseStringPrimary at the same position receives
// the kept tree.
TKDRExprNodePtr TKDRExpressionParser::DoStringExpression() {
  const int32_t start = SavePosition();
  if (TKDRExprNodePtr n = ParseConcatenation()) return n;
  RestorePosition(start);
  return ParseStringPrimary();
}

TKDRExprNodePtr TKDRExpressionParser::ParseConcatenation() {
  TKDRExprNodePtr first = ParseStringPrimary();
  if (!first) return nullptr;
  // Without an operator this is no concatenation. The operand goes back through Fail so that the
  // next alternative can have it; simply dropping it would mean parsing it again.
  if (!IsText(u"||") && !IsText(u"+")) return Fail(std::move(first));
  // One node collects all operands, so a || b || c has three children side by side and a long
  // concatenation does not deepen the tree.
  auto node = std::make_unique<TKDRExprNodeStringFunction>(doCONCAT, std::move(first), true, false);
  while (IsText(u"||") || IsText(u"+")) {
    NextToken();
    if (TKDRExprNodePtr next = ParseStringPrimary()) node->AddChild(std::move(next));
  }
  return node;
}

TKDRExprNodePtr TKDRExpressionParser::ParseStringPrimary() {
  return Memo(pStringPrimary, &TKDRExpressionParser::DoStringPrimary);
}

// ParsePrimary comes first, so a string operand may be anything that stands as a primary,
// including numbers and columns. Dates come last, which allows SYSDATE || 'x'.
TKDRExprNodePtr TKDRExpressionParser::DoStringPrimary() {
  const int32_t start = SavePosition();
  if (TKDRExprNodePtr n = ParsePrimary()) return n;
  RestorePosition(start);
  if (TKDRExprNodePtr n = ParseStringFunction()) return n;
  RestorePosition(start);
  return ParseDateTimePrimary();
}

TKDRExprNodePtr TKDRExpressionParser::ParseStringFunction() {
  struct TOne {
    TReservedWord Word;
    TKDRDataOperator Operator;
    const char* Name;
  };
  static constexpr TOne kOneArgument[] = {{rwUPPER, doUPPER, "UPPER"},
                                          {rwLOWER, doLOWER, "LOWER"},
                                          {rwTRIM, doTRIM, "TRIM"},
                                          {rwLTRIM, doLTRIM, "LTRIM"},
                                          {rwRTRIM, doRTRIM, "RTRIM"}};
  for (const TOne& f : kOneArgument) {
    if (!IsWord(f.Word)) continue;
    NextToken();
    if (!IsText(u"(")) RaiseExpected(30090, kParenOpen);
    NextToken();
    TKDRExprNodePtr argument = ParseStringExpression();
    // The parenthesis is checked before the argument. UPPER() therefore passes this test and
    // raises 30092 below, while tokens that form no string expression raise 30091 here.
    if (!IsText(u")")) RaiseExpected(30091, kParenClose);
    NextToken();
    if (!argument)
      throw EKDRException(30092, "String argument expected for function '%s', but '%s' found at line %d, column %d",
                          {f.Name, plat::WideToUtf8(Token.Text), Token.LineNum, Token.ColumnNum});
    return std::make_unique<TKDRExprNodeStringFunction>(f.Operator, std::move(argument), true, false);
  }
  if (IsWord(rwTOSTRING)) {
    NextToken();
    if (!IsText(u"(")) RaiseExpected(30093, kParenOpen);
    NextToken();
    TKDRExprNodePtr value = ParseValueExpression();
    if (!value) RaiseArgument(30094, GetDataOperatorName(doTOSTRING));
    if (!IsText(u",") && !IsWord(rwFROM)) RaiseExpected(30095, ",");
    NextToken();
    if (Token.TokenType != tktQuotedString)
      RaiseFound(30096, "Const DateFormat string expected, but '%s' found at line %d, column %d");
    // Copied before NextToken, which replaces Token and its text. The format has to be a quoted
    // literal, so it is stored in the node as text and not as a child expression.
    const std::u16string format = Token.Text;
    NextToken();
    if (!IsText(u")")) RaiseExpected(30097, kParenClose);
    NextToken();
    return std::make_unique<TKDRExprNodeDateFunction>(doTOSTRING, std::move(value), format);
  }
  if (IsWord(rwSUBSTRING)) {
    NextToken();
    if (!IsText(u"(")) RaiseExpected(30098, kParenOpen);
    NextToken();
    const std::string name = GetDataOperatorName(doSUBSTRING);
    // Accepts SUBSTRING(a, 2, 3) as well as SUBSTRING(a FROM 2 FOR 3), and the separators may be
    // mixed, since each is checked on its own.
    TKDRExprNodePtr text = ParseStringExpression();
    if (!text) RaiseArgument(30099, name);
    if (!IsText(u",") && !IsWord(rwFROM)) RaiseExpected(30100, ",' or 'from");
    NextToken();
    TKDRExprNodePtr first = ParseNumericExpression();
    if (!first) RaiseArgument(30101, name);
    TKDRExprNodePtr length;
    // A closing parenthesis straight after the start means that no length was given. The node then
    // has two children instead of three, which is how the two forms differ in the tree.
    if (!IsText(u")")) {
      if (!IsText(u",") && !IsWord(rwFOR)) RaiseExpected(30103, ")' or ',' or 'FOR");
      NextToken();
      length = ParseNumericExpression();
      if (!length) RaiseArgument(30101, name);
      if (!IsText(u")")) RaiseExpected(30104, kParenClose);
    }
    NextToken();
    auto node =
        std::make_unique<TKDRExprNodeStringFunction>(doSUBSTRING, std::move(text), std::move(first), true, false);
    if (length) node->AddChild(std::move(length));
    return node;
  }
  return nullptr;
}

// --- dates and times ------------------------------------------------------------------------------

TKDRExprNodePtr TKDRExpressionParser::ParseDateTimePrimary() {
  return Memo(pDateTimePrimary, &TKDRExpressionParser::DoDateTimePrimary);
}

// SYSDATE, NOW and CURRENT_TIMESTAMP are three spellings of one operator, and none of these
// keywords takes parentheses here. doUNDEFINED serves as the mark for no match.
TKDRExprNodePtr TKDRExpressionParser::DoDateTimePrimary() {
  TKDRDataOperator op = doUNDEFINED;
  if (IsWord(rwSYSDATE) || IsWord(rwNOW) || IsWord(rwCURRENT_TIMESTAMP))
    op = doSYSDATE;
  else if (IsWord(rwCURRENT_TIME))
    op = doCURRENT_TIME;
  else if (IsWord(rwCURRENT_DATE))
    op = doCURRENT_DATE;
  if (op != doUNDEFINED) {
    NextToken();
    return std::make_unique<TKDRExprNodeDateFunction>(op);
  }
  if (IsWord(rwTODATE)) return ParseToDate();
  // Date and time parameters are recognized here rather than in ParseLiteral, so ParsePrimary
  // refuses them and they reach the date grammar, where an offset can follow.
  if (Token.TokenType == tktParameter && Token.ParamValue != nullptr && Token.ParamValue->IsDateTimeDataType()) {
    auto node = std::make_unique<TKDRExprNodeConst>();
    node->Value.Assign(*Token.ParamValue, true);
    NextToken();
    return node;
  }
  return nullptr;
}

TKDRExprNodePtr TKDRExpressionParser::ParseToDate() {
  NextToken();
  if (!IsText(u"(")) RaiseExpected(30105, kParenOpen);
  NextToken();
  TKDRExprNodePtr text = ParseStringExpression();
  if (!text) RaiseArgument(30107, "ToDate");
  if (!IsText(u",")) RaiseExpected(30108, ",");
  NextToken();
  if (Token.TokenType != tktQuotedString)
    RaiseFound(30109, "Const DateFormat string expected, but '%s' found at line %d, column %d");
  const std::u16string format = Token.Text;
  NextToken();
  if (!IsText(u")")) RaiseExpected(30106, kParenClose);
  NextToken();
  return std::make_unique<TKDRExprNodeDateFunction>(doTODATE, std::move(text), format);
}

// Covers sums the numeric grammar refuses because an operand is a date function. For d - SYSDATE
// with a column d, DoNumericExpression fails at SYSDATE; here d is read as text and the result is
// d + (-SYSDATE).
TKDRExprNodePtr TKDRExpressionParser::DoDateArithmetic() {
  const int32_t start = SavePosition();
  // A date and a signed value: SYSDATE - 1 is SYSDATE + (-1).
  if (TKDRExprNodePtr date = ParseDateTimePrimary()) {
    if (IsText(u"-") || IsText(u"+")) {
      // Noted before NextToken replaces the operator. The node built below is a doADD either way,
      // with this sign applied to its second operand alone.
      const TKDRDataOperator sign = IsText(u"-") ? doSUB : doADD;
      NextToken();
      if (TKDRExprNodePtr value = ParseValueExpression())
        return Arithmetic(doADD, std::move(date), Arithmetic(sign, std::move(value)));
    }
    // A date without an operator, such as SYSDATE alone, is given up here but not lost:
    // DoValueExpression asks for a date primary at the same position next and gets this tree back.
    Discard(std::move(date));
  }
  RestorePosition(start);
  // A text less a date.
  if (TKDRExprNodePtr text = ParseStringExpression()) {
    if (IsText(u"-")) {
      NextToken();
      if (TKDRExprNodePtr date = ParseDateTimePrimary())
        return Arithmetic(doADD, std::move(text), Arithmetic(doSUB, std::move(date)));
    }
    // Kept for the same reason as the date above, this time for the string alternative of
    // DoValueExpression.
    Discard(std::move(text));
  }
  RestorePosition(start);
  // Date arithmetic in parentheses.
  NextToken();
  if (IsText(u"(")) {
    NextToken();
    if (TKDRExprNodePtr inner = Memo(pDateArithmetic, &TKDRExpressionParser::DoDateArithmetic)) {
      NextToken();
      if (!IsText(u")")) RaiseExpected(30501, kParenClose);
      return inner;
    }
  }
  return nullptr;
}

// --- CASE and COALESCE -------------------------------------------------------------------------------

TKDRExprNodePtr TKDRExpressionParser::ParseCaseExpression() {
  const int32_t start = SavePosition();
  if (TKDRExprNodePtr n = ParseCoalesce()) return n;
  RestorePosition(start);
  return ParseCase();
}

// COALESCE commits the parse, and the list needs at least one argument: both COALESCE() and an
// argument that is no value expression raise 20276.
TKDRExprNodePtr TKDRExpressionParser::ParseCoalesce() {
  if (!IsWord(rwCOALESCE)) return nullptr;
  NextToken();
  if (!IsText(u"(")) RaiseExpected(20275, kParenOpen);
  NextToken();
  // The arguments are owned by the vector until CreateCoalesce takes them over, so an error raised
  // halfway frees those already parsed.
  std::vector<TKDRExprNodePtr> arguments;
  static const char* const kMissing = "COALESCE arguments are missing at line %d, column %d";
  while (!IsText(u")")) {
    TKDRExprNodePtr argument = ParseValueExpression();
    if (!argument) RaiseAt(20276, kMissing);
    arguments.push_back(std::move(argument));
    if (IsText(u",")) NextToken();
  }
  if (arguments.empty()) RaiseAt(20276, kMissing);
  NextToken();
  return TKDRExprNodeCase::CreateCoalesce(std::move(arguments));
}

TKDRExprNodePtr TKDRExpressionParser::ParseCase() {
  if (!IsWord(rwCASE)) return nullptr;
  NextToken();
  // The token after CASE decides the form: WHEN at once means each branch has a condition of its
  // own, anything else is the input value that the WHEN values belong to.
  return IsWord(rwWHEN) ? ParseSearchedCase() : ParseSimpleCase();
}

TKDRExprNodePtr TKDRExpressionParser::ParseSimpleCase() {
  static const char* const kWhen = "When Expression for CASE function expected, but '%s' found at line %d, column %d";
  TKDRExprNodePtr input = ParseValueExpression();
  if (!input) RaiseFound(30467, "Input expression for CASE function expected, but '%s' found at line %d, column %d");
  std::unique_ptr<TKDRExprNodeCase> node = TKDRExprNodeCase::CreateSimpleCase(std::move(input));
  // The loop tests at its end, so one WHEN branch is mandatory: CASE a END raises 30468. A when
  // and its result are added in turn, which keeps the two in step as pairs.
  do {
    if (!IsWord(rwWHEN)) RaiseExpected(30468, "WHEN");
    NextToken();
    TKDRExprNodePtr when = ParseValueExpression();
    if (!when) RaiseFound(30469, kWhen);
    node->AddWhenExpression(std::move(when));
    if (!IsWord(rwTHEN)) RaiseExpected(30470, "THEN");
    NextToken();
    TKDRExprNodePtr result = ParseValueExpression();
    if (!result) RaiseFound(30469, kWhen);
    node->AddResultExpression(std::move(result));
  } while (IsWord(rwWHEN));
  // ELSE is optional. Without it SetElseResultExpression is never called and the node keeps
  // whatever it was created with.
  if (IsWord(rwELSE)) {
    NextToken();
    TKDRExprNodePtr otherwise = ParseValueExpression();
    if (!otherwise)
      RaiseFound(30471, "'Else Result Expression' for CASE function expected, but '%s' found at line %d, column %d");
    node->SetElseResultExpression(std::move(otherwise));
  }
  if (!IsWord(rwEND)) RaiseExpected(30472, "END");
  NextToken();
  return node;
}

TKDRExprNodePtr TKDRExpressionParser::ParseSearchedCase() {
  std::unique_ptr<TKDRExprNodeCase> node = TKDRExprNodeCase::CreateSearchedCase();
  do {
    if (!IsWord(rwWHEN)) RaiseExpected(30473, "WHEN");
    NextToken();
    // A full search condition, with AND, OR and predicates, where the simple form takes a value
    // expression. This leads back from values into the condition grammar, so the two can nest in
    // each other.
    TKDRExprNodePtr condition = ParseSearchCondition();
    if (!condition)
      RaiseFound(30474, "Search Condition for CASE function expected, but '%s' found at line %d, column %d");
    node->AddWhenExpression(std::move(condition));
    CurrentToken();
    if (!IsWord(rwTHEN)) RaiseExpected(30475, "THEN");
    NextToken();
    TKDRExprNodePtr result = ParseValueExpression();
    if (!result)
      RaiseFound(30476, "When Expression for CASE function expected, but '%s' found at line %d, column %d");
    node->AddResultExpression(std::move(result));
    CurrentToken();
  } while (IsWord(rwWHEN));
  if (IsWord(rwELSE)) {
    NextToken();
    TKDRExprNodePtr otherwise = ParseValueExpression();
    if (!otherwise)
      RaiseFound(30477, "'Else Result Expression' for CASE function expected, but '%s' found at line %d, column %d");
    node->SetElseResultExpression(std::move(otherwise));
    CurrentToken();
  }
  if (!IsWord(rwEND)) RaiseExpected(30478, "END");
  NextToken();
  return node;
}

// --- binary text ------------------------------------------------------------------------------------------

TKDRExprNodePtr TKDRExpressionParser::ParseMimeToBin() {
  if (!IsWord(rwMIMETOBIN)) return nullptr;
  NextToken();
  if (!IsText(u"(")) RaiseExpected(30479, kParenOpen);
  NextToken();
  // Only a quoted literal is accepted, not an expression or a parameter, so the text is known
  // while parsing and goes into the blob node as a constant.
  if (Token.TokenType != tktQuotedString)
    throw EKDRException(30480, "String argument expected for function '%s', but '%s' found at line %d, column %d",
                        {"MimeToBin()", plat::WideToUtf8(Token.Text), Token.LineNum, Token.ColumnNum});
  auto text = std::make_unique<TKDRExprNodeConst>();
  text->Value.SetAsAnsiString(plat::WideToAnsi(Token.Text));
  NextToken();
  if (!IsText(u")")) RaiseExpected(30481, kParenClose);
  NextToken();
  return std::make_unique<TKDRExprNodeBlob>(std::move(text));
}

}  // namespace kdr
