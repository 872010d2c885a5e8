// TKDRExpressionParser: the recursive-descent grammar of search conditions,
// predicates and value expressions over the lexer's tokens, building the
// node trees of an expression (TKDRExpression).
//
// Backtracking: a production that offers alternatives saves the position and
// restores it before each further one; an alternative that fails hands back
// the nodes it made and returns nil, leaving the position to its caller. A
// production raises only once its leading keyword has committed it.
//
// Polynomial time: every production's outcome at a token position is
// remembered for the rest of the parse. A production that failed at a position
// fails there again at once; the tree a production built there and that a
// failed alternative handed back is kept and handed out again with the
// position after it, instead of being parsed anew. A tree that was changed
// after it was built (a partial key's star removed) is never handed out again.
// Without this, every level of parentheses would multiply the work.
//
// Depth: nesting deeper than a fixed number of productions, and chains of
// binary operators (OR, * and /) that would make the tree deeper than a fixed
// depth, fail with 30507 naming the token, its line and its column, instead of
// exhausting the stack in the parse or in the evaluation.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/query/KDRExpressions.h"
#include "engine/query/KDRLexer.h"

namespace kdr {

class TKDRExpression;
class TKDRExprNodeConst;

class TKDRExpressionParser {
public:
  // The most productions active at once, and the deepest tree an operator
  // chain may build.
  static constexpr int32_t kMaxParseDepth = 1000;
  static constexpr int32_t kMaxTreeDepth = 1000;

  // Expression: the expression whose flags, cursor and names the nodes take;
  // Lexer: the token source, positioned on the first token. Both borrowed.
  TKDRExpressionParser(TKDRExpression& Expression, TKDRLexer& Lexer);
  ~TKDRExpressionParser();
  TKDRExpressionParser(const TKDRExpressionParser&) = delete;
  TKDRExpressionParser& operator=(const TKDRExpressionParser&) = delete;

  // A search condition from the current token: no token fails with 30118,
  // no condition with 30066.
  TKDRExprNodePtr ParseBooleanExpressionRoot();
  // A value expression from the current token, or nil when none starts
  // there; no token fails with 30136.
  TKDRExprNodePtr ParseValueExpressionRoot();
  // A subquery of any number of rows and columns from the current token,
  // or nil when none starts there; no token fails with 30497.
  TKDRExprNodePtr ParseRowSubqueryRoot();

private:
  // Productions whose outcome per position is remembered.
  enum TProduction : uint8_t {
    pSearchCondition,
    pBooleanTerm,
    pBooleanFactor,
    pBooleanTest,
    pBooleanPrimary,
    pPredicate,
    pOperand,
    pValueExpression,
    pNumericExpression,
    pTerm,
    pFactor,
    pNumericPrimary,
    pPrimary,
    pNumericFunction,
    pStringExpression,
    pStringPrimary,
    pDateTimePrimary,
    pDateArithmetic,
    pCount
  };
  using TProductionFn = TKDRExprNodePtr (TKDRExpressionParser::*)();
  struct TMemo {
    bool Failed = false;
    TKDRExprNode* Result = nullptr;  // the tree built last time; not owned
    uint64_t Serial = 0;             // the serial Result had then
    int32_t EndTokenNo = 0;          // the position after it
  };

  // --- token routines ---------------------------------------------------------
  bool CurrentToken();
  bool NextToken();
  int32_t SavePosition() const;
  void RestorePosition(int32_t TokenNo);
  bool IsWord(TReservedWord Word) const { return IsReservedWord(Token, Word); }
  bool IsText(std::u16string_view Text) const { return Token.TokenType != tktNone && Token.Text == Text; }
  // "Token '%s' expected, but '%s' found at line %d, column %d" naming the current token.
  [[noreturn]] void RaiseExpected(int32_t Code, const std::string& Expected) const;
  // Message with the current token's text, line and column, in that order.
  [[noreturn]] void RaiseFound(int32_t Code, const std::string& Message) const;
  // Message with the current token's line and column.
  [[noreturn]] void RaiseAt(int32_t Code, const std::string& Message) const;
  // "Argument expected for function '%s' at line %d, column %d".
  [[noreturn]] void RaiseArgument(int32_t Code, const std::string& Function) const;
  // 30507 naming the current token.
  [[noreturn]] void RaiseTooDeep() const;
  // The depth of the deepest leaf of Node's tree (a leaf alone is 1).
  static int32_t TreeDepth(const TKDRExprNode* Node);

  // --- remembered outcomes ------------------------------------------------------
  // Runs Fn at the current position unless its outcome there is known.
  TKDRExprNodePtr Memo(TProduction Production, TProductionFn Fn);
  // Gives up a tree a failed alternative made: a tree a production returned
  // is kept for being handed out again; the rest is freed.
  void Discard(TKDRExprNodePtr Node);
  // Node is about to be changed: it is not handed out again.
  void Forget(TKDRExprNode* Node);
  // Discards A and B; nil.
  TKDRExprNodePtr Fail(TKDRExprNodePtr A, TKDRExprNodePtr B = nullptr);

  // --- search conditions and predicates -----------------------------------------
  TKDRExprNodePtr ParseSearchCondition();
  TKDRExprNodePtr DoSearchCondition();
  TKDRExprNodePtr DoBooleanTerm();
  TKDRExprNodePtr DoBooleanFactor();
  TKDRExprNodePtr DoBooleanTest();
  TKDRExprNodePtr DoBooleanPrimary();
  TKDRExprNodePtr DoPredicate();
  TKDRExprNodePtr ParseTruthValue();
  TKDRExprNodePtr ParseQuantifiedComparison();
  TKDRExprNodePtr ParseComparison();
  TKDRExprNodePtr ParseLikePredicate();
  TKDRExprNodePtr ParseNullPredicate();
  TKDRExprNodePtr ParseBetweenPredicate();
  TKDRExprNodePtr ParseInPredicate();
  TKDRExprNodePtr ParseExistsPredicate();
  TKDRExprNodePtr ParseOperand();
  TKDRExprNodePtr DoOperand();
  TKDRExprNodePtr ParseNullOrValue();
  TKDRExprNodePtr ParseNullLiteral();
  TKDRExprNodePtr ParseSubquery(bool MustHaveOneRow, bool MustHaveOneField);
  bool ParseComparisonOperator(TKDRDataOperator& Operator);
  bool ParseQuantifier(TKDRQuantifier& Quantifier);
  bool StripPartialKeyStar(TKDRExprNode* Node);

  // --- value expressions ----------------------------------------------------------
  TKDRExprNodePtr ParseValueExpression();
  TKDRExprNodePtr DoValueExpression();
  TKDRExprNodePtr ParseNumericExpression();
  TKDRExprNodePtr DoNumericExpression();
  TKDRExprNodePtr DoTerm();
  TKDRExprNodePtr DoFactor();
  TKDRExprNodePtr DoNumericPrimary();
  TKDRExprNodePtr ParsePrimary();
  TKDRExprNodePtr DoPrimary();
  TKDRExprNodePtr ParseLiteral();
  TKDRExprNodePtr ParseNumericLiteral();
  TKDRExprNodePtr ParseStringLiteral();
  TKDRExprNodePtr ParseDateTimeLiteral();
  TKDRExprNodePtr ParseColumnReference();
  TKDRExprNodePtr ParseCountAll();
  TKDRExprNodePtr ParseAggregate();
  TKDRExprNodePtr ParseCast();
  TKDRExprNodePtr ParseCastOperand();
  TKDRExprNodePtr DoNumericFunction();
  TKDRExprNodePtr ParsePosition();
  TKDRExprNodePtr ParseExtract();
  TKDRExprNodePtr ParseLength();
  TKDRExprNodePtr ParseLastAutoinc();
  TKDRExprNodePtr ParseRowNum();
  TKDRExprNodePtr ParseMathFunctions();
  TKDRExprNodePtr ParseMathFunction(TReservedWord Word, TKDRDataOperator Operator, const std::string& Name);
  TKDRExprNodePtr ParsePower();
  TKDRExprNodePtr ParseRound();
  TKDRExprNodePtr ParseStringExpression();
  TKDRExprNodePtr DoStringExpression();
  TKDRExprNodePtr ParseConcatenation();
  TKDRExprNodePtr ParseStringPrimary();
  TKDRExprNodePtr DoStringPrimary();
  TKDRExprNodePtr ParseStringFunction();
  TKDRExprNodePtr ParseDateTimePrimary();
  TKDRExprNodePtr DoDateTimePrimary();
  TKDRExprNodePtr ParseToDate();
  TKDRExprNodePtr DoDateArithmetic();
  TKDRExprNodePtr ParseCaseExpression();
  TKDRExprNodePtr ParseCoalesce();
  TKDRExprNodePtr ParseCase();
  TKDRExprNodePtr ParseSimpleCase();
  TKDRExprNodePtr ParseSearchedCase();
  TKDRExprNodePtr ParseMimeToBin();

  TKDRExpression& FExpression;  // the expression being built; not owned
  TKDRLexer& LLex;              // the token source; not owned
  TToken Token;                 // the current token
  int32_t FDepth = 0;           // productions active at once
  std::map<std::pair<int32_t, int32_t>, TMemo> FMemo;              // by (token number, production)
  std::unordered_map<TKDRExprNode*, TKDRExprNodePtr> FKept;        // trees ready to be handed out again
  // Trees some production returned, each with a serial number of its own: a
  // remembered outcome names its tree by address and serial, so that a new
  // tree at the address of a freed one is never taken for it.
  std::unordered_map<const TKDRExprNode*, uint64_t> FSerials;
  uint64_t FNextSerial = 1;
};

}  // namespace kdr
