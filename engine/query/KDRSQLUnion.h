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

  // The tree of the query expression. The first build takes the command's
  // own parse; each later one a new parse of the command's text (kept with
  // the tree), since a build uses up the parse it reads, so that the command
  // can run again.
  std::unique_ptr<TKDRAO> BuildAOTree(TKDRBaseDataSet* query, bool RequestLive, TKDRAO* ParentQueryAO,
                                      TKDRCursor* ParentCursor, bool AllowNotAppliedConditions) override;
  // Every SELECT block of the last build placed all its conditions.
  bool AllConditionsApplied() const;
  // A query expression parsed from token TokenNo of command CommandNo of
  // Lexer; the lexer's position and node count are put back afterwards,
  // also on failure.
  static std::unique_ptr<TKDRSQLUnion> ParseAt(TKDRLexer* Lexer, TKDRBaseDataSet* Query, int32_t CommandNo,
                                               int32_t TokenNo);

  std::unique_ptr<TKDRQueryExprNode> FRootNode;
  int32_t FCommandNo = -1, FTokenNo = 0;  // where the text starts in the lexer

private:
  friend class TKDRSQLCommand;
  TKDRSQLUnion(TKDRLexer* Lexer, TKDRBaseDataSet* Query);

  std::unique_ptr<TKDRQueryExprNode> ParseQueryExpression();
  std::unique_ptr<TKDRQueryExprNode> ParseQueryTerm();
  std::unique_ptr<TKDRQueryExprNode> ParseQueryPrimary();
  std::unique_ptr<TKDRQueryExprNode> ParseSimpleSelect();
  bool ParseAllKeyword();
  bool ParseCorresponding(std::vector<std::string>& ColumnList);
  std::unique_ptr<TKDRAO> BuildNodeAO(TKDRQueryExprNode& Node, TKDRBaseDataSet* query, bool RequestLive,
                                      TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor,
                                      bool AllowNotAppliedConditions);

  std::unique_ptr<TKDRSQLUnion> FBuildCopy;  // a later build's parse; lives as long as the tree
  TKDRQueryExprNode* FBuildRoot = nullptr;   // the root of the parse the last build read: FRootNode or FBuildCopy's
  bool FOwnParseUsed = false;                // a build has read FRootNode

  // The operator word, ALL, CORRESPONDING and the right operand, joined to Node.
  void ParseSetOperation(TKDRQueryExprNode& Node, TKDRQueryExprType Type, bool Term);
};

}  // namespace kdr
