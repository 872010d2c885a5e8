// TKDRSQLUnion: the command of every query, a query expression of SELECT
// blocks combined by UNION, INTERSECT, EXCEPT or MINUS, with parentheses and
// an optional ORDER BY. Its parsed form is a binary tree of TKDRQueryExprNode:
// INTERSECT binds tighter than UNION and EXCEPT (MINUS is EXCEPT); all are
// left-associative, so A UNION B UNION C is (A UNION B) UNION C.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/query/KDRSQLSelect.h"

namespace kdr {

enum TKDRQueryExprType : uint8_t { qetSelect, qetUnion, qetExcept, qetIntersect };

class TKDRQueryExprNode {
public:
  TKDRQueryExprNode();
  ~TKDRQueryExprNode();
  TKDRQueryExprNode(const TKDRQueryExprNode&) = delete;
  TKDRQueryExprNode& operator=(const TKDRQueryExprNode&) = delete;

  // Turns the node into a set operation in place: its present content moves
  // into a new Left node and RightNode becomes Right. Repeated calls build a
  // left-deep tree.
  void AddNode(TKDRQueryExprType NewType, std::unique_ptr<TKDRQueryExprNode> RightNode, bool bAll,
               bool bCorresponding, std::vector<std::string> ColumnList);
  // A leaf's SELECT, or any SELECT below a set operation, has an INTO table.
  bool HasInto() const;

  TKDRQueryExprType NodeType = qetSelect;
  std::unique_ptr<TKDRQueryExprNode> Left, Right;  // set operations
  bool All = false;                                // ALL: duplicates kept
  bool Corresponding = false;
  std::vector<std::string> CorrespondingFields;    // CORRESPONDING BY names; empty without BY
  std::unique_ptr<TKDRSQLSelect> SelectCommand;    // qetSelect leaves
};

class TKDRSQLUnion : public TKDRSQLCursorCommand {
public:
  ~TKDRSQLUnion() override;
  void Parse() override;

  std::unique_ptr<TKDRQueryExprNode> FRootNode;

private:
  friend class TKDRSQLCommand;
  TKDRSQLUnion(TKDRLexer* Lexer, TKDRBaseDataSet* Query);

  std::unique_ptr<TKDRQueryExprNode> ParseQueryExpression();
  std::unique_ptr<TKDRQueryExprNode> ParseQueryTerm();
  std::unique_ptr<TKDRQueryExprNode> ParseQueryPrimary();
  std::unique_ptr<TKDRQueryExprNode> ParseSimpleSelect();
  bool ParseAllKeyword();
  bool ParseCorresponding(std::vector<std::string>& ColumnList);
  // The operator word, ALL, CORRESPONDING and the right operand, joined to Node.
  void ParseSetOperation(TKDRQueryExprNode& Node, TKDRQueryExprType Type, bool Term);
};

}  // namespace kdr
