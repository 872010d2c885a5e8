// Comparison and Boolean nodes: =, <>, >, <, >=, <= (also quantified with ALL
// or ANY over a subquery), NOT, AND, OR, IN, EXISTS, BETWEEN, LIKE and IS NULL
// with their negations, and the index scans they offer.
//
// A comparison's value is never null: with three-valued logic a null side
// makes every comparison FALSE, <> included; without it a null is lower than
// every value and two nulls are equal. NOT, AND, OR, IN, BETWEEN and LIKE give
// null where their operands leave the answer unknown; AND and OR evaluate
// their children only up to the one that decides.
//
// The expression object asks the comparisons and the IS [NOT] NULL nodes at
// the root and under ANDs whether they can serve an index (CanUseIndex),
// lets them add a scan condition with its key and later extend it over
// further index columns.
#pragma once

#include <cstdint>
#include <string>

#include "engine/query/KDRExpressions.h"

namespace kdr {

class TKDRExprNodeField;

// What the IN, EXISTS and quantified comparison nodes ask of a subquery
// operand. The subquery node implements it.
class TKDRExprNodeSubquery : public TKDRExprNode {
public:
  using TKDRExprNode::TKDRExprNode;
  // The subquery gives at least one row.
  virtual bool Exists() = 0;
  // Value is among the subquery's values.
  virtual bool IsValueIn(const TKDRVariant& Value) = 0;
  // Value Operator (ALL | ANY) the subquery's values.
  virtual bool QuantifiedCompare(TKDRDataOperator Operator, TKDRQuantifier Quantifier, const TKDRVariant& Value) = 0;
};

class TKDRExprNodeComparison : public TKDRExprNode {
public:
  // Children: the left and the right operand (a quantified comparison's
  // right operand is a subquery node). Value starts as a null Boolean.
  TKDRExprNodeComparison(TKDRDataOperator Op, TKDRExprNodePtr Node1, TKDRExprNodePtr Node2, bool TrueFalseNullLogic,
                         bool CaseInsensitive, bool PartialKey);
  TKDRExprNodeComparison(TKDRDataOperator Op, TKDRQuantifier Quantifier, TKDRExprNodePtr Node1,
                         TKDRExprNodePtr Node2, bool TrueFalseNullLogic, bool CaseInsensitive, bool PartialKey);

  // A wide text constant compared with an ANSI string field becomes ANSI text.
  void AdjustConstantsToFieldTypes() override;
  // TRUE or FALSE; another operator: 30117 "Unknown operator: '%s'".
  TKDRVariant* GetDataValue() override;
  bool CanUseIndex(int32_t IndexColumnNo, TKDRSearchCondition ConditionSearchOperator, const TKDRIndexDef* IndexDef,
                   int32_t SessionID) override;
  // A condition with its own key buffer; without field or constant 20055,
  // a field not bound to a cursor 20054 ("Pointer is nil"), an index without
  // columns 20057 "Invalid index for search".
  void AddAsIndexScanCondition(TKDRScanSearchConditionArray& ScanConditions, const TKDRIndexDef* IndexDef,
                               TKDRBaseExpression* Expression) override;
  void ExtendIndexScanCondition(TKDRScanSearchCondition& ScanCondition, const TKDRIndexDef* IndexDef,
                                TKDRBaseExpression* Expression) override;
  // An equality of two plain fields, one from each operator. A field that
  // names columns in both (or two of one) fails with 10404 (left operand) or
  // 10405 (right operand) "Ambiguous field reference to '%s'".
  bool IsJoinCondition(TKDRAO* AO1, TKDRAO* AO2) override;

  // The field operand (or the field under an UPPER or LOWER operand) and the
  // operand that is constant (a constant node or a field of the enclosing
  // query). UPPER / LOWER of a field compared with a constant that is already
  // upper / lower case makes the comparison case-insensitive; with another
  // constant both results are nil.
  void GetFieldAndConstNodes(TKDRExprNodeField*& FieldNode, TKDRExprNode*& ConstNode);
  // The argument of a string function node, else Node as a field node.
  static TKDRExprNodeField* GetFieldNode(TKDRExprNode* Node);

  bool F3ValueLogic;  // nulls compare as unknown rather than as lowest values
  TKDRQuantifier FQuantifier = qUNDEFINED;

private:
  // The constant's value held exactly by a value of the field's type, so that
  // a key made from it selects the records the comparison accepts.
  // A null constant fits only without three-valued logic, where a null key
  // selects what the comparison accepts.
  bool ConstantFitsField(const TKDRExprNodeField& Field, TKDRExprNode& Const) const;
};

class TKDRExprNodeBoolean : public TKDRExprNode {
public:
  // Children by operator: NOT, IS [NOT] NULL, EXISTS one; AND, OR two or more;
  // IN the value then one subquery or the list; BETWEEN value, low, high;
  // LIKE value, pattern. EscapeStr is LIKE's escape character (empty: none).
  TKDRExprNodeBoolean(bool CaseInsensitive, bool PartialKey);
  TKDRExprNodeBoolean(TKDRDataOperator Op, bool CaseInsensitive, bool PartialKey, std::u16string aEscapeStr);
  TKDRExprNodeBoolean(TKDRDataOperator Op, TKDRExprNodePtr Node, bool CaseInsensitive, bool PartialKey);
  TKDRExprNodeBoolean(TKDRDataOperator Op, TKDRExprNodePtr Node1, TKDRExprNodePtr Node2, bool CaseInsensitive,
                      bool PartialKey);
  TKDRExprNodeBoolean(TKDRDataOperator Op, TKDRExprNodePtr Node1, TKDRExprNodePtr Node2, TKDRExprNodePtr Node3,
                      bool CaseInsensitive, bool PartialKey);

  // TRUE, FALSE or null; LIKE on operands that are not text: 30120 "Not
  // string argument in function '%s'"; another operator: 30116.
  TKDRVariant* GetDataValue() override;
  // IS NULL and IS NOT NULL of a field only.
  bool CanUseIndex(int32_t IndexColumnNo, TKDRSearchCondition ConditionSearchOperator, const TKDRIndexDef* IndexDef,
                   int32_t SessionID) override;
  // A field not bound to a cursor: 20254 "Pointer is nil"; an index without
  // columns: 20255 "Invalid index for search".
  void AddAsIndexScanCondition(TKDRScanSearchConditionArray& ScanConditions, const TKDRIndexDef* IndexDef,
                               TKDRBaseExpression* Expression) override;
  void ExtendIndexScanCondition(TKDRScanSearchCondition& ScanCondition, const TKDRIndexDef* IndexDef,
                                TKDRBaseExpression* Expression) override;

  TKDRVariant TempVal{bftLogical};  // scratch copy of an operand
  std::u16string EscapeStr;

private:
  // The field of an IS [NOT] NULL node: the child, or the argument of an
  // UPPER / LOWER child; nil when there is none.
  TKDRExprNodeField* IndexField() const;
  void EvaluateIn();
  void EvaluateBetween();
  void EvaluateLike();
};

}  // namespace kdr
