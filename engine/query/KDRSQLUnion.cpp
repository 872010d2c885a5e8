// The query expression grammar: set operations over SELECT blocks.
#include "engine/query/KDRSQLUnion.h"

#include <utility>

#include "engine/foundation/KDRExcept.h"
#include "engine/query/KDRRelationalAlgebra.h"

namespace kdr {

// Parses a query text by recursive descent into a tree of set operations with SELECT blocks as
// leaves. ParseQueryExpression handles UNION, EXCEPT and MINUS and calls ParseQueryTerm for
// INTERSECT, which calls ParseQueryPrimary for a bracketed expression or a single SELECT. Each of
// them starts on the current token and leaves the token after its own part current, where its
// caller looks for the next operator. Parse drives this and then settles which ORDER BY and INTO
// belong to the whole query.
TKDRQueryExprNode::TKDRQueryExprNode() = default;

// The children are taken apart first, so that a long chain of set operations
// is freed one level at a time rather than by one recursion per level.
TKDRQueryExprNode::~TKDRQueryExprNode() {
  std::vector<std::unique_ptr<TKDRQueryExprNode>> pending;
  if (Left) pending.push_back(std::move(Left));
  if (Right) pending.push_back(std::move(Right));
  while (!pending.empty()) {
    // The node leaves the list before its children enter it. By the end of the round both its
    // child pointers are empty, so its own destructor finds nothing to descend into.
    std::unique_ptr<TKDRQueryExprNode> node = std::move(pending.back());
    pending.pop_back();
    if (node->Left) pending.push_back(std::move(node->Left));
    if (node->Right) pending.push_back(std::move(node->Right));
  }
}

void TKDRQueryExprNode::AddNode(TKDRQueryExprType NewType, std::unique_ptr<TKDRQueryExprNode> RightNode, bool bAll,
                                bool bCorresponding, std::vector<std::string> ColumnList) {
  // The object the caller holds stays the root, and only its content moves down. For A UNION B
  // UNION C the first call makes the node (A, B); the second moves that pair into a new Left and
  // puts C in Right.
  auto left = std::make_unique<TKDRQueryExprNode>();
  left->NodeType = NodeType;
  left->Left = std::move(Left);
  left->Right = std::move(Right);
  left->All = All;
  left->Corresponding = Corresponding;
  left->CorrespondingFields = std::move(CorrespondingFields);
  left->SelectCommand = std::move(SelectCommand);
  // The old children already sit in the new node, so Left and Right can be overwritten here; done
  // earlier, this would free them.
  Left = std::move(left);
  Right = std::move(RightNode);
  NodeType = NewType;
  All = bAll;
  Corresponding = bCorresponding;
  CorrespondingFields = std::move(ColumnList);
}

bool TKDRQueryExprNode::HasInto() const {
  // A list of open nodes replaces recursion, since a chain of set operations makes a tree as deep
  // as the chain is long.
  std::vector<const TKDRQueryExprNode*> pending{this};
  while (!pending.empty()) {
    const TKDRQueryExprNode* node = pending.back();
    pending.pop_back();
    if (node->NodeType == qetSelect) {
      if (node->SelectCommand && !node->SelectCommand->IntoTable.empty()) return true;
    } else {
      if (node->Left) pending.push_back(node->Left.get());
      if (node->Right) pending.push_back(node->Right.get());
    }
  }
  return false;
}

TKDRSQLUnion::TKDRSQLUnion(TKDRLexer* Lexer, TKDRBaseDataSet* Query) : TKDRSQLCursorCommand(Lexer, Query) {
  // Both numbers are taken before Parse moves the lexer on; they have to name the start of this
  // query expression.
  FCommandNo = Lexer->CurrentCommandNo;
  FTokenNo = Lexer->GetCurrentTokenNo();
}

// The tree reads tables the parsed copy's FROM entries opened: it goes first.
TKDRSQLUnion::~TKDRSQLUnion() { RootAO.reset(); }

void TKDRSQLUnion::Parse() {
  // Loads Token, which the grammar methods test before they read anything.
  GetCurrentToken();
  FRootNode = ParseQueryExpression();
  ParseOrderBy();
  if (FRootNode->NodeType != qetSelect) {
    // The ORDER BY written after the last SELECT sorts the whole result.
    TKDRQueryExprNode* right = FRootNode->Right.get();
    // In A UNION B ORDER BY x the parse of B has already taken the ORDER BY, so it is moved up
    // here. In (A UNION B) ORDER BY x the call above has read it, OrderBySpecs is not empty, and
    // nothing is moved.
    if (OrderBySpecs.empty() && right != nullptr && right->NodeType == qetSelect && right->SelectCommand) {
      OrderBySpecs = std::move(right->SelectCommand->OrderBySpecs);
      // A moved-from vector has no guaranteed content; clearing it makes sure that the SELECT no
      // longer sorts.
      right->SelectCommand->OrderBySpecs.clear();
    }
    if (FRootNode->HasInto())
      throw EKDRException(20272,
                          "UNION subselect cannot contain INTO caluse. Use SELECT * INTO table FROM (select ... "
                          "union select ...) instead");
  } else if (FRootNode->SelectCommand) {
    const TKDRSQLSelect& select = *FRootNode->SelectCommand;
    // A single SELECT passes its INTO settings up as copies and keeps its own. Its ORDER BY is not
    // passed up and stays with the SELECT.
    IntoTable = select.IntoTable;
    IntoDatabase = select.IntoDatabase;
    IntoMemory = select.IntoMemory;
    IntoImmediate = select.IntoImmediate;
  }
}

bool TKDRSQLUnion::ParseAllKeyword() {
  if (!IsWord(rwALL)) return false;
  GetNextToken();
  return true;
}

bool TKDRSQLUnion::ParseCorresponding(std::vector<std::string>& ColumnList) {
  if (!IsWord(rwCORRESPONDING)) return false;
  GetNextToken();
  // CORRESPONDING without BY returns true with ColumnList empty, which is how the node tells the
  // two forms apart.
  if (IsWord(rwBY)) {
    GetNextToken();
    if (Token.TokenType != tktLeftParenthesis) RaiseExpected(30193, "(");
    GetNextToken();
    ParseFieldNameList(ColumnList);
    if (Token.TokenType == tktRightParenthesis) GetNextToken();
  }
  return true;
}

void TKDRSQLUnion::ParseSetOperation(TKDRQueryExprNode& Node, TKDRQueryExprType Type, bool Term) {
  // Counted before the right operand is parsed, so that an overlong chain can be stopped while it
  // is being read.
  CountQueryNode();
  GetNextToken();
  const bool all = ParseAllKeyword();
  std::vector<std::string> columns;
  const bool corresponding = ParseCorresponding(columns);
  // Term decides how much the right operand takes in. INTERSECT takes one primary; UNION and
  // EXCEPT take a whole term, so a UNION b INTERSECT c becomes a UNION (b INTERSECT c).
  std::unique_ptr<TKDRQueryExprNode> right = Term ? ParseQueryPrimary() : ParseQueryTerm();
  Node.AddNode(Type, std::move(right), all, corresponding, std::move(columns));
}

std::unique_ptr<TKDRQueryExprNode> TKDRSQLUnion::ParseQueryExpression() {
  // Every opening bracket of a query expression comes back into this method, so the guard here
  // bounds the recursion; as a local object it also ends its level when a parse error is thrown.
  TNestingGuard nesting(*this);
  std::unique_ptr<TKDRQueryExprNode> node = ParseQueryTerm();
  for (;;) {
    // Each round joins one more operand to the same node, which makes the operators
    // left-associative. For EXCEPT this matters: with a = {1}, b = {1} and c = {1}, (a EXCEPT b)
    // EXCEPT c is empty, but a EXCEPT (b EXCEPT c) gives {1}.
    if (IsWord(rwUNION))
      ParseSetOperation(*node, qetUnion, false);
    else if (IsWord(rwEXCEPT) || IsWord(rwMINUS))
      ParseSetOperation(*node, qetExcept, false);
    else
      return node;
  }
}

std::unique_ptr<TKDRQueryExprNode> TKDRSQLUnion::ParseQueryTerm() {
  std::unique_ptr<TKDRQueryExprNode> node = ParseQueryPrimary();
  while (IsWord(rwINTERSECT)) ParseSetOperation(*node, qetIntersect, true);
  return node;
}

std::unique_ptr<TKDRQueryExprNode> TKDRSQLUnion::ParseQueryPrimary() {
  if (Token.TokenType != tktLeftParenthesis) return ParseSimpleSelect();
  GetNextToken();
  // The whole bracketed expression comes back as one node and so as one operand: a UNION (b UNION
  // c) keeps its grouping on the right.
  std::unique_ptr<TKDRQueryExprNode> node = ParseQueryExpression();
  if (Token.TokenType == tktRightParenthesis) GetNextToken();
  return node;
}

std::unique_ptr<TKDRQueryExprNode> TKDRSQLUnion::ParseSimpleSelect() {
  if (!IsWord(rwSELECT)) RaiseExpected(30194, "SELECT");
  CountQueryNode();
  auto node = std::make_unique<TKDRQueryExprNode>();
  node->SelectCommand = Create<TKDRSQLSelect>(LLex, LQuery);
  // The SELECT command read on through the same lexer, so this command's Token is out of date and
  // must be loaded again before a caller tests it for an operator.
  GetCurrentToken();
  return node;
}

}  // namespace kdr
