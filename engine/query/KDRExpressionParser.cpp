// The expression grammar's token routines, its memory of outcomes per
// position, and the productions of search conditions and predicates (the
// value expressions they compare are in KDRExpressionParserValues.cpp).
#include "engine/query/KDRExpressionParser.h"

#include <algorithm>
#include <typeinfo>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRVariant.h"
#include "engine/query/KDRExpressionObject.h"
#include "engine/query/KDRExpressionsConditions.h"
#include "engine/query/KDRExpressionsSubquery.h"
#include "engine/query/KDRExpressionsLeaves.h"
#include "platform/WideText.h"

namespace kdr {

namespace {

}  // namespace

// Found without recursion.
int32_t TKDRExpressionParser::TreeDepth(const TKDRExprNode* Node) {
  // Counts levels: a lone node is 1, =(A,1) is 2 and an OR of two such comparisons is 3. Node must
  // not be null, since its children are read without a check.
  int32_t deepest = 0;
  std::vector<std::pair<const TKDRExprNode*, int32_t>> pending{{Node, 1}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    for (const TKDRExprNodePtr& child : node->Children) pending.emplace_back(child.get(), depth + 1);
  }
  return deepest;
}

namespace {

// Wraps one operand. Operators that take more start here too: AND and IN get their further
// children through AddChild.
TKDRExprNodePtr Boolean1(TKDRDataOperator Op, TKDRExprNodePtr Node) {
  return std::make_unique<TKDRExprNodeBoolean>(Op, std::move(Node), true, false);
}

bool IsConstNode(const TKDRExprNode* Node) { return dynamic_cast<const TKDRExprNodeConst*>(Node) != nullptr; }

bool IsFieldNode(const TKDRExprNode* Node) { return dynamic_cast<const TKDRExprNodeField*>(Node) != nullptr; }

bool IsTextValue(const TKDRVariant& V) { return V.IsStringDataType() || V.IsWideStringDataType(); }

}  // namespace

TKDRExpressionParser::TKDRExpressionParser(TKDRExpression& Expression, TKDRLexer& Lexer)
    : FExpression(Expression), LLex(Lexer) {}

TKDRExpressionParser::~TKDRExpressionParser() = default;

// --- token routines -------------------------------------------------------------

bool TKDRExpressionParser::CurrentToken() { return LLex.GetCurrentToken(Token); }

bool TKDRExpressionParser::NextToken() {
  LLex.GetNextToken(Token);
  return CurrentToken();
}

int32_t TKDRExpressionParser::SavePosition() const { return LLex.GetCurrentTokenNo(); }

// Moves the lexer and Token together. The productions look at Token, so moving the lexer alone
// would leave them judging the old place.
void TKDRExpressionParser::RestorePosition(int32_t TokenNo) { LLex.SetCurrentTokenNo(TokenNo, Token); }

// Reports Token as it stands at the time of the call. A caller that has read on and wants to name
// an earlier token puts that one back into Token first, as the OR loop does.
void TKDRExpressionParser::RaiseExpected(int32_t Code, const std::string& Expected) const {
  throw EKDRException(Code, "Token '%s' expected, but '%s' found at line %d, column %d",
                      {Expected, plat::WideToUtf8(Token.Text), Token.LineNum, Token.ColumnNum});
}

void TKDRExpressionParser::RaiseFound(int32_t Code, const std::string& Message) const {
  throw EKDRException(Code, Message, {plat::WideToUtf8(Token.Text), Token.LineNum, Token.ColumnNum});
}

void TKDRExpressionParser::RaiseAt(int32_t Code, const std::string& Message) const {
  throw EKDRException(Code, Message, {Token.LineNum, Token.ColumnNum});
}

void TKDRExpressionParser::RaiseArgument(int32_t Code, const std::string& Function) const {
  throw EKDRException(Code, "Argument expected for function '%s' at line %d, column %d",
                      {Function, Token.LineNum, Token.ColumnNum});
}

void TKDRExpressionParser::RaiseTooDeep() const {
  RaiseFound(30507, "Expression nested too deeply at '%s', line %d, column %d");
}

// --- remembered outcomes ------------------------------------------------------------

TKDRExprNodePtr TKDRExpressionParser::Memo(TProduction Production, TProductionFn Fn) {
  // The key is taken before Fn runs, because Fn moves the lexer. Outcomes are stored per starting
  // token and production, so the predicates that begin with the same operand share one parse of
  // it.
  const int32_t start = SavePosition();
  const std::pair<int32_t, int32_t> key{start, static_cast<int32_t>(Production)};
  auto known = FMemo.find(key);
  if (known != FMemo.end()) {
    const TMemo& memo = known->second;
    // A remembered failure returns without moving the lexer, while the first failure may have left
    // it further on. Callers therefore cannot rely on the position after a null and restore it
    // before trying something else.
    if (memo.Failed) return nullptr;
    auto serial = FSerials.find(memo.Result);
    auto kept = FKept.find(memo.Result);
    // A result is reused only if its node was given back through Discard and still has the serial
    // noted here. A node that is part of a tree is not in FKept, and one changed in place has lost
    // its serial; in both cases the text is parsed again.
    if (serial != FSerials.end() && serial->second == memo.Serial && kept != FKept.end()) {
      // Ownership passes to the caller, so a node never has two parents, and the lexer jumps to
      // the token after the node as if it had just been read.
      TKDRExprNodePtr node = std::move(kept->second);
      FKept.erase(kept);
      RestorePosition(memo.EndTokenNo);
      return node;
    }
  }
  // Bounds the recursion of productions that run inside each other. The check comes before the
  // count is raised, so throwing here leaves FDepth right, and a reused result costs no depth.
  if (FDepth >= kMaxParseDepth) RaiseTooDeep();
  ++FDepth;
  TKDRExprNodePtr node;
  try {
    node = (this->*Fn)();
  } catch (...) {
    --FDepth;
    throw;
  }
  --FDepth;
  TMemo& memo = FMemo[key];
  if (!node) {
    memo.Failed = true;
    return nullptr;
  }
  // One node may be the result of several productions: a lone Owner passes unchanged from operand
  // up to search condition. They share its serial, so giving the node back once makes it available
  // to each of them.
  auto [serial, added] = FSerials.try_emplace(node.get(), FNextSerial);
  if (added) ++FNextSerial;
  memo.Result = node.get();
  memo.Serial = serial->second;
  memo.EndTokenNo = SavePosition();
  return node;
}

void TKDRExpressionParser::Discard(TKDRExprNodePtr Node) {
  std::vector<TKDRExprNodePtr> pending;
  pending.push_back(std::move(Node));
  while (!pending.empty()) {
    TKDRExprNodePtr node = std::move(pending.back());
    pending.pop_back();
    if (!node) continue;
    // A node that some production returned is stored whole, with its children, for the next
    // alternative to pick up. A wrapper built by a failed predicate has no serial; it is destroyed
    // after its children have been moved to the list, so their work is not lost.
    if (FSerials.count(node.get()) != 0) {
      TKDRExprNode* raw = node.get();
      FKept[raw] = std::move(node);
      continue;
    }
    // A node no production returned goes; what it holds is looked at in turn.
    for (TKDRExprNodePtr& child : node->Children) pending.push_back(std::move(child));
    node->Children.clear();
  }
}

// Must be called before a remembered node is changed in place. Without it, another alternative
// starting at the same token could be handed the altered node as if it were what the text says.
void TKDRExpressionParser::Forget(TKDRExprNode* Node) { FSerials.erase(Node); }

// Gives back the parts of an abandoned predicate and returns null, so it can end a return
// statement. It does not restore the position.
TKDRExprNodePtr TKDRExpressionParser::Fail(TKDRExprNodePtr A, TKDRExprNodePtr B) {
  Discard(std::move(A));
  Discard(std::move(B));
  return nullptr;
}

// --- entry points -----------------------------------------------------------------------

TKDRExprNodePtr TKDRExpressionParser::ParseBooleanExpressionRoot() {
  if (!CurrentToken())
    RaiseAt(30118, "Unexpected end of SQL command found at line %d, column %d");
  // The failed alternatives leave the lexer at varying places. Going back to the start makes the
  // error name the first token, such as OR in OR A = 1.
  const int32_t start = SavePosition();
  TKDRExprNodePtr root = ParseSearchCondition();
  if (!root) {
    RestorePosition(start);
    RaiseFound(30066, "Boolean expression expected, but '%s' found at line %d, column %d");
  }
  return root;
}

TKDRExprNodePtr TKDRExpressionParser::ParseValueExpressionRoot() {
  if (!CurrentToken())
    RaiseAt(30136, "Unexpected end of SQL command found at line %d, column %d");
  // Unlike the boolean root, this returns null when no value starts here, so the caller has to
  // raise its own error.
  return ParseValueExpression();
}

TKDRExprNodePtr TKDRExpressionParser::ParseRowSubqueryRoot() {
  if (!CurrentToken())
    RaiseAt(30497, "Unexpected end of SQL command found at line %d, column %d");
  return ParseSubquery(false, false);
}

// --- search conditions ---------------------------------------------------------------------

TKDRExprNodePtr TKDRExpressionParser::ParseSearchCondition() {
  return Memo(pSearchCondition, &TKDRExpressionParser::DoSearchCondition);
}

TKDRExprNodePtr TKDRExpressionParser::DoSearchCondition() {
  TKDRExprNodePtr result = Memo(pBooleanTerm, &TKDRExpressionParser::DoBooleanTerm);
  if (!result) return nullptr;
  int32_t depth = 0;
  while (IsWord(rwOR)) {
    // OR is binary and groups from the left, so each OR adds a level.
    if (depth == 0) depth = TreeDepth(result.get());
    // Reading the next term moves Token past the OR, so it is kept for the message in case this OR
    // breaks the limit.
    const TToken orToken = Token;
    NextToken();
    TKDRExprNodePtr term = Memo(pBooleanTerm, &TKDRExpressionParser::DoBooleanTerm);
    if (!term) RaiseFound(30070, "Boolean expression expected, but '%s' found at line %d, column %d");
    // The depth is carried along instead of walking the growing left side again. For A = 1 OR B =
    // 2 OR C = 3 it starts at 2, becomes max(2, 2) + 1 = 3 and then max(3, 2) + 1 = 4. The check
    // comes before the node is built.
    depth = std::max(depth, TreeDepth(term.get())) + 1;
    if (depth > kMaxTreeDepth) {
      Token = orToken;
      RaiseTooDeep();
    }
    result = std::make_unique<TKDRExprNodeBoolean>(doOR, std::move(result), std::move(term), true, false);
  }
  return result;
}

TKDRExprNodePtr TKDRExpressionParser::DoBooleanTerm() {
  TKDRExprNodePtr factor = Memo(pBooleanFactor, &TKDRExpressionParser::DoBooleanFactor);
  if (!factor || !IsWord(rwAND)) return factor;
  TKDRExprNodePtr node = Boolean1(doAND, std::move(factor));
  while (IsWord(rwAND)) {
    NextToken();
    TKDRExprNodePtr next = Memo(pBooleanFactor, &TKDRExpressionParser::DoBooleanFactor);
    if (!next) RaiseFound(30069, "Boolean expression expected, but '%s' found at line %d, column %d");
    // Further factors become children of the same AND, so a long chain adds one level only and
    // needs no depth check, unlike OR. A lone factor was returned above without a wrapper.
    node->AddChild(std::move(next));
  }
  return node;
}

TKDRExprNodePtr TKDRExpressionParser::DoBooleanFactor() {
  const bool negated = IsWord(rwNOT);
  if (negated) NextToken();
  TKDRExprNodePtr test = Memo(pBooleanTest, &TKDRExpressionParser::DoBooleanTest);
  if (negated && test) return Boolean1(doNOT, std::move(test));
  return test;
}

TKDRExprNodePtr TKDRExpressionParser::DoBooleanTest() {
  TKDRExprNodePtr primary = Memo(pBooleanPrimary, &TKDRExpressionParser::DoBooleanPrimary);
  if (!primary || !IsWord(rwIS)) return primary;
  NextToken();
  const bool negated = IsWord(rwNOT);
  if (negated) NextToken();
  TReservedWord truth = rwNone;
  if (IsWord(rwTRUE) || IsWord(rwFALSE) || IsWord(rwUNKNOWN))
    truth = Token.ReservedWord;
  else
    RaiseExpected(30067, "TRUE, FALSE or UNKNOWN");
  NextToken();
  if (truth == rwUNKNOWN) return Boolean1(negated ? doISNOTNULL : doISNULL, std::move(primary));
  // IS TRUE and IS NOT FALSE both give the condition itself: true != false and false != true hold.
  // IS FALSE and IS NOT TRUE make the two sides equal and fall through to the NOT below.
  if ((truth == rwTRUE) != negated) return primary;
  return Boolean1(doNOT, std::move(primary));
}

TKDRExprNodePtr TKDRExpressionParser::DoBooleanPrimary() {
  const int32_t start = SavePosition();
  // Predicates come before the parenthesised condition because a parenthesis may also open a
  // value, as in (a + 1) = 2. The bare operand comes last, since it would accept the start of a
  // predicate and leave the rest unread.
  if (TKDRExprNodePtr predicate = Memo(pPredicate, &TKDRExpressionParser::DoPredicate)) return predicate;
  RestorePosition(start);
  if (IsText(u"(")) {
    NextToken();
    if (TKDRExprNodePtr condition = ParseSearchCondition()) {
      NextToken();  // the closing parenthesis, taken without a look
      return condition;
    }
  }
  RestorePosition(start);
  return ParseOperand();
}

TKDRExprNodePtr TKDRExpressionParser::DoPredicate() {
  using Fn = TKDRExprNodePtr (TKDRExpressionParser::*)();
  static constexpr Fn kPredicates[] = {
      &TKDRExpressionParser::ParseTruthValue,     &TKDRExpressionParser::ParseQuantifiedComparison,
      &TKDRExpressionParser::ParseComparison,     &TKDRExpressionParser::ParseLikePredicate,
      &TKDRExpressionParser::ParseNullPredicate,  &TKDRExpressionParser::ParseBetweenPredicate,
      &TKDRExpressionParser::ParseInPredicate,    &TKDRExpressionParser::ParseExistsPredicate,
  };
  const int32_t start = SavePosition();
  for (Fn predicate : kPredicates) {
    // A predicate that does not fit leaves the lexer wherever it gave up, so each one starts from
    // the same token again. The quantified comparison is tried before the plain one and fails
    // quietly without ALL, ANY or SOME; the plain one then gets the same left operand from memory.
    RestorePosition(start);
    if (TKDRExprNodePtr node = (this->*predicate)()) return node;
  }
  return nullptr;
}

// --- predicates --------------------------------------------------------------------------------

TKDRExprNodePtr TKDRExpressionParser::ParseTruthValue() {
  auto node = std::make_unique<TKDRExprNodeConst>();
  if (Token.ReservedWord == rwTRUE || Token.ReservedWord == rwFALSE)
    node->Value.SetAsBoolean(Token.ReservedWord == rwTRUE);
  else if (Token.TokenType == tktParameter && Token.ParamValue != nullptr &&
           Token.ParamValue->GetDataType() == bftLogical)
    node->Value.Assign(*Token.ParamValue, true);
  else
    return nullptr;
  NextToken();
  return node;
}

TKDRExprNodePtr TKDRExpressionParser::ParseNullLiteral() {
  // A bare NULL is typed as an integer, while a null parameter keeps its own type when it has one.
  // ParseComparison relies on this: a null text or date against a field becomes a null test, but A
  // = NULL stays a comparison.
  TKDRBaseFieldType type = bftSignedInt32;
  if (Token.TokenType == tktParameter && Token.ParamValue != nullptr && Token.ParamValue->GetIsNull()) {
    if (Token.ParamValue->GetDataType() != bftUnknown) type = Token.ParamValue->GetDataType();
  } else if (Token.ReservedWord != rwNULL) {
    return nullptr;
  }
  auto node = std::make_unique<TKDRExprNodeConst>();
  node->Value.Clear(type);
  NextToken();
  return node;
}

bool TKDRExpressionParser::ParseComparisonOperator(TKDRDataOperator& Operator) {
  static constexpr std::pair<std::u16string_view, TKDRDataOperator> kOperators[] = {
      {u"<", doLT}, {u">", doGT}, {u"=", doEQ}, {u"<>", doNE}, {u"<=", doLE}, {u">=", doGE}};
  for (const auto& [text, op] : kOperators)
    if (IsText(text)) {
      Operator = op;
      NextToken();
      return true;
    }
  return false;
}

bool TKDRExpressionParser::ParseQuantifier(TKDRQuantifier& Quantifier) {
  if (IsWord(rwALL))
    Quantifier = qALL;
  else if (IsWord(rwANY) || IsWord(rwSOME))
    Quantifier = qANY;
  else
    return false;
  NextToken();
  return true;
}

TKDRExprNodePtr TKDRExpressionParser::ParseSubquery(bool MustHaveOneRow, bool MustHaveOneField) {
  // A subquery is a SELECT inside any number of parentheses. Filter texts
  // and DEFAULT values have no query component to run one for: there a
  // SELECT is not taken, and the condition or value around it fails with its
  // own error naming it.
  const int32_t start = SavePosition();
  int32_t opened = 0;
  while (IsText(u"(")) {
    NextToken();
    ++opened;
  }
  if (!IsWord(rwSELECT) || FExpression.LDataset == nullptr) {
    RestorePosition(start);
    return nullptr;
  }
  auto node = std::make_unique<TKDRExprNodeSQLSubquery>(MustHaveOneField, MustHaveOneRow, FExpression.LDataset, &LLex);
  // The subquery has read its own tokens from the shared lexer, so Token is out of date and has to
  // be loaded again.
  CurrentToken();
  // The closing parentheses are stepped over unchecked.
  for (; opened > 0; --opened) NextToken();
  return node;
}

TKDRExprNodePtr TKDRExpressionParser::ParseOperand() { return Memo(pOperand, &TKDRExpressionParser::DoOperand); }

TKDRExprNodePtr TKDRExpressionParser::DoOperand() {
  if (TKDRExprNodePtr subquery = ParseSubquery(true, true)) return subquery;
  return ParseNullOrValue();
}

TKDRExprNodePtr TKDRExpressionParser::ParseNullOrValue() {
  if (TKDRExprNodePtr null = ParseNullLiteral()) return null;
  return ParseValueExpression();
}

TKDRExprNodePtr TKDRExpressionParser::ParseQuantifiedComparison() {
  TKDRExprNodePtr left = ParseOperand();
  if (!left) return nullptr;
  TKDRDataOperator op;
  TKDRQuantifier quantifier;
  // The quantifier is read only if an operator was found. On failure neither variable may be used,
  // as the helpers leave them unset, and the left operand is given back for the next predicate.
  if (!ParseComparisonOperator(op) || !ParseQuantifier(quantifier)) return Fail(std::move(left));
  TKDRExprNodePtr subquery = ParseSubquery(false, true);
  if (!subquery) return Fail(std::move(left));
  return std::make_unique<TKDRExprNodeComparison>(op, quantifier, std::move(left), std::move(subquery),
                                                  FExpression.F3ValueLogic, FExpression.FCaseInsensitive,
                                                  FExpression.FPartialKey);
}

bool TKDRExpressionParser::StripPartialKeyStar(TKDRExprNode* Node) {
  // The exact type is asked for, so a class derived from the constant node is left alone, unlike
  // in IsConstNode.
  if (typeid(*Node) != typeid(TKDRExprNodeConst) || Node->Value.StrLen() == -1) return false;
  TKDRVariant& value = Node->Value;
  if (value.IsWideStringDataType()) {
    std::u16string text = value.GetAsWideString();
    if (text.empty() || text.back() != u'*') return false;
    // The constant 'Ab*' is remembered as the operand at its token, so it is forgotten before the
    // star goes. One star is cut: 'Ab**' would keep the first.
    Forget(Node);
    text.pop_back();
    value.SetAsWideString(text);
  } else {
    plat::AnsiString text = value.GetAsAnsiString();
    if (text.empty() || text.back() != plat::AnsiChar('*')) return false;
    Forget(Node);
    text.pop_back();
    value.SetAsAnsiString(text);
  }
  return true;
}

TKDRExprNodePtr TKDRExpressionParser::ParseComparison() {
  TKDRExprNodePtr left = ParseOperand();
  if (!left) return nullptr;
  TKDRDataOperator op;
  if (!ParseComparisonOperator(op)) return Fail(std::move(left));
  TKDRExprNodePtr right = ParseOperand();
  if (!right) return Fail(std::move(left));
  bool partial = false;
  if (FExpression.FPartialKey) {
    partial = StripPartialKeyStar(left.get());
    // The call stands before the || so that the right side is stripped even when the left side
    // already had a star.
    partial = StripPartialKeyStar(right.get()) || partial;
  }
  // A field compared by = or <> with a null text or date constant (the empty
  // literal among them) asks whether the field is null.
  auto nullTextOrDate = [](const TKDRExprNode* Node) {
    if (!IsConstNode(Node) || !Node->Value.GetIsNull()) return false;
    return IsTextValue(Node->Value) || Node->Value.IsDateTimeDataType();
  };
  if (op == doEQ || op == doNE) {
    const TKDRDataOperator test = op == doEQ ? doISNULL : doISNOTNULL;
    if (IsFieldNode(left.get()) && nullTextOrDate(right.get())) {
      Discard(std::move(right));
      return Boolean1(test, std::move(left));
    }
    if (IsFieldNode(right.get()) && nullTextOrDate(left.get())) {
      Discard(std::move(left));
      return Boolean1(test, std::move(right));
    }
  }
  // Nulls compare as unknown, except where a field meets a text, date or
  // null constant, or a text meets a null.
  auto fieldAndLooseConst = [](const TKDRExprNode* A, const TKDRExprNode* B) {
    if (!IsFieldNode(A) || !IsConstNode(B)) return false;
    return IsTextValue(B->Value) || B->Value.IsDateTimeDataType() || B->Value.GetIsNull();
  };
  auto textAndNull = [](const TKDRExprNode* A, const TKDRExprNode* B) {
    return IsTextValue(A->Value) && B->Value.GetIsNull();
  };
  // A two-valued comparison treats null as an ordinary value. With name <> 'abc' a null name
  // passes, because a field meets a text constant; with x <> 1 the constant is a number, so a null
  // x gives unknown and the record is filtered out. Both directions are checked, since the field
  // may stand on either side.
  const bool threeValued = !(fieldAndLooseConst(left.get(), right.get()) ||
                             fieldAndLooseConst(right.get(), left.get()) ||
                             textAndNull(left.get(), right.get()) || textAndNull(right.get(), left.get()));
  return std::make_unique<TKDRExprNodeComparison>(op, std::move(left), std::move(right), threeValued,
                                                  FExpression.FCaseInsensitive, partial);
}

TKDRExprNodePtr TKDRExpressionParser::ParseLikePredicate() {
  TKDRExprNodePtr operand = ParseOperand();
  if (!operand) return nullptr;
  const bool negated = IsWord(rwNOT);
  if (negated) NextToken();
  if (!IsWord(rwLIKE)) return Fail(std::move(operand));
  NextToken();
  TKDRExprNodePtr pattern = ParseOperand();
  std::u16string escape;
  bool hasEscape = false;
  if (IsWord(rwESCAPE)) {
    NextToken();
    hasEscape = true;
    if (Token.TokenType == tktParameter && Token.ParamValue != nullptr)
      escape = Token.ParamValue->GetAsWideString();
    else
      escape = Token.Text;
    // The length counts UTF-16 units, so a character that needs a surrogate pair has length 2 and
    // is refused like 'ab'.
    if (escape.size() != 1)
      RaiseAt(20294, "Invalid escape character length (should be a single character) at line %d, column %d");
    NextToken();
  }
  if (!pattern) return Fail(std::move(operand));
  // With an ESCAPE the pattern is not shortened, because its percent sign may be meant as plain
  // text.
  if (!hasEscape) {
    auto* constant = dynamic_cast<TKDRExprNodeConst*>(pattern.get());
    if (constant != nullptr && constant->IsLikePatternEqualToPartialComparePattern()) {
      // 'Ab%' is a comparison of the first two characters.
      Forget(constant);
      constant->TruncateForPartialCompare();
      return std::make_unique<TKDRExprNodeComparison>(negated ? doNE : doEQ, std::move(operand), std::move(pattern),
                                                      false, FExpression.FCaseInsensitive, true);
    }
  }
  auto node = std::make_unique<TKDRExprNodeBoolean>(negated ? doNOTLIKE : doLIKE, FExpression.FCaseInsensitive,
                                                    false, escape);
  node->AddChild(std::move(operand));
  node->AddChild(std::move(pattern));
  return node;
}

TKDRExprNodePtr TKDRExpressionParser::ParseNullPredicate() {
  TKDRExprNodePtr operand = ParseOperand();
  if (!operand) return nullptr;
  if (!IsWord(rwIS)) return Fail(std::move(operand));
  NextToken();
  const bool negated = IsWord(rwNOT);
  if (negated) NextToken();
  // Another word after IS is no error here. The operand is given back, and DoBooleanTest later
  // reads IS with TRUE, FALSE or UNKNOWN or raises.
  if (!IsWord(rwNULL)) return Fail(std::move(operand));
  NextToken();
  return Boolean1(negated ? doISNOTNULL : doISNULL, std::move(operand));
}

TKDRExprNodePtr TKDRExpressionParser::ParseBetweenPredicate() {
  TKDRExprNodePtr value = ParseOperand();
  if (!value) return nullptr;
  const bool negated = IsWord(rwNOT);
  if (negated) NextToken();
  if (!IsWord(rwBETWEEN)) return Fail(std::move(value));
  NextToken();
  TKDRExprNodePtr lower = ParseOperand();
  if (!lower) return Fail(std::move(value));
  // This AND belongs to BETWEEN. The bounds are read as operands, which stop before an AND, so in
  // X BETWEEN 1 AND 5 AND Y = 2 the second AND is left for DoBooleanTerm.
  if (!IsWord(rwAND)) return Fail(std::move(value), std::move(lower));
  NextToken();
  TKDRExprNodePtr upper = ParseOperand();
  if (!upper) return Fail(std::move(value), std::move(lower));
  return std::make_unique<TKDRExprNodeBoolean>(negated ? doNOTBETWEEN : doBETWEEN, std::move(value),
                                               std::move(lower), std::move(upper), true, false);
}

TKDRExprNodePtr TKDRExpressionParser::ParseInPredicate() {
  TKDRExprNodePtr operand = ParseOperand();
  if (!operand) return nullptr;
  const bool negated = IsWord(rwNOT);
  if (negated) NextToken();
  if (!IsWord(rwIN)) return Fail(std::move(operand));
  NextToken();
  if (!IsText(u"(")) return Fail(std::move(operand));
  NextToken();
  if (IsWord(rwSELECT)) {
    if (FExpression.LDataset == nullptr) return Fail(std::move(operand));  // no query component to run it for
    auto subquery = std::make_unique<TKDRExprNodeSQLSubquery>(true, false, FExpression.LDataset, &LLex);
    TKDRExprNodePtr node = Boolean1(negated ? doNOTIN : doIN, std::move(operand));
    node->AddChild(std::move(subquery));
    CurrentToken();
    if (IsText(u")")) NextToken();
    return node;
  }
  TKDRExprNodePtr node = Boolean1(negated ? doNOTIN : doIN, std::move(operand));
  for (;;) {
    TKDRExprNodePtr item = ParseValueExpression();
    // A missing item, as in X IN (), abandons the predicate without an error. The IN node has no
    // serial yet, so Discard takes it apart and keeps the operand, which DoBooleanPrimary then
    // returns as the bare condition X.
    if (!item) return Fail(std::move(node));
    node->AddChild(std::move(item));
    if (IsText(u",")) {
      NextToken();
    } else if (IsText(u")")) {
      NextToken();
      return node;
    }
    // Any other token starts the next item.
  }
}

TKDRExprNodePtr TKDRExpressionParser::ParseExistsPredicate() {
  if (!IsWord(rwEXISTS)) return nullptr;
  NextToken();
  int32_t opened = 0;
  while (IsText(u"(")) {
    NextToken();
    ++opened;
  }
  // EXISTS commits to a subquery, which needs a query component to run for.
  if (FExpression.LDataset == nullptr)
    RaiseFound(30066, "Boolean expression expected, but '%s' found at line %d, column %d");
  auto subquery = std::make_unique<TKDRExprNodeSQLSubquery>(false, false, FExpression.LDataset, &LLex);
  CurrentToken();
  for (; opened > 0; --opened) {
    // Here each closing parenthesis is required, while ParseSubquery steps over as many tokens as
    // it opened without looking at them.
    if (!IsText(u")")) RaiseAt(30492, "Missing symbol ')' at line %d, column %d");
    NextToken();
  }
  return Boolean1(doEXISTS, std::move(subquery));
}

}  // namespace kdr
