// TKDRExprNodeSQLSubquery: a parenthesised query inside a statement's
// expression: a scalar value (one field, one row), a row of values, the
// operand of EXISTS, the list of IN or the right side of a comparison with
// ALL or ANY. The node keeps no parsed query: it remembers where the query's
// text starts in the statement's lexer and parses it again whenever it plans
// or runs it, putting the lexer back where it was. A query that stands on its
// own runs once and its result serves every evaluation; one that reads
// columns of the enclosing query (correlated) runs again for every
// evaluation, with the enclosing row made the enclosing cursor's current one.
//
// Whether the query is correlated is decided by planning it once, when first
// asked; asked again with an operator, a query that stands on its own fits
// any operator without being planned again, so that subqueries nested in
// subqueries plan once per level. Nesting deeper than kMaxSubqueryNesting
// fails with 30510.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/query/KDRExpressionsConditions.h"

namespace kdr {

class TKDRBaseDataSet;
class TKDRDataSet;
class TKDRLexer;
class TKDRSQLUnion;

class TKDRExprNodeSQLSubquery : public TKDRExprNodeSubquery {
public:
  static constexpr int32_t kMaxSubqueryNesting = 32;

  // Parses the query from the lexer's current token (its syntax errors
  // surface here) and leaves the lexer on the first token after it.
  // Dataset: the query component the query runs for; Lexer: the statement's
  // tokens; both borrowed.
  TKDRExprNodeSQLSubquery(bool MustHaveOneField, bool MustHaveOneRow, TKDRBaseDataSet* Dataset, TKDRLexer* Lexer);
  ~TKDRExprNodeSQLSubquery() override;

  // The scalar: field 0 of the first row; null without rows.
  TKDRVariant* GetDataValue() override;
  void ResetSubqueryFieldValues() override;
  // Value FieldNo (0-based) of the row; nil past the last.
  TKDRVariant* GetSubqueryFieldValue(int32_t FieldNo) override;
  bool Exists() override;
  bool IsValueIn(const TKDRVariant& Value) override;
  bool QuantifiedCompare(TKDRDataOperator Operator, TKDRQuantifier Quantifier, const TKDRVariant& Value) override;

  void AssignAO(TKDRAO* AO, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor) override;
  // Cursor nil: 30202 "Value is Null".
  void AssignCursor(TKDRCursor* Cursor, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor) override;
  void AssignCursorBuffer(uint8_t* Buffer, bool ApplyToParentQueryFields) override;
  // Every condition of the query can be placed, taking AO as the enclosing
  // query.
  bool CanBeAssigned(TKDRAO* AO, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor, bool ForHavingClause) override;
  // Of the query's first visible column.
  TKDRAdvancedFieldType GetDataType() override;
  int32_t GetDataSize() override;

  bool IsCorrelated();
  // The query kept from the last run; nil when none is kept.
  TKDRSQLUnion* GetSubquery() const { return FSubquery.get(); }

private:
  // A new parse of the query's text.
  std::unique_ptr<TKDRSQLUnion> Reparse();
  // Plans the query with AO as the enclosing query: all its conditions placed.
  bool AllConditionsAppliedUnder(TKDRAO* AO);
  // Runs the query when it must (correlated, or not yet run), checks the
  // result's shape, then Step on the result.
  template <class TStep>
  auto RunSubquery(TStep&& Step);

  bool FMustHaveOneField, FMustHaveOneRow;
  std::vector<std::unique_ptr<TKDRVariant>> FFieldValues;  // the row result
  TKDRBaseDataSet* LDataset;              // the query component; not owned
  TKDRLexer* LLexer;                      // the statement's tokens; not owned
  TKDRAO* LAO = nullptr;                  // the enclosing query's operator; not owned
  TKDRCursor* LCursor = nullptr;          // the enclosing query's cursor; not owned
  uint8_t* LCursorRecordBuffer = nullptr;  // the enclosing row being evaluated; not owned
  std::unique_ptr<TKDRSQLUnion> FSubquery;
  int32_t FCommandNo, FTokenNo;           // where the query's text starts
  TKDRVariant FPriorValueToCheck;         // the one-entry cache of IN
  bool FPriorResult = false, FPriorResultInitalized = false;
  bool FCorrelated = false, FCorrelatedKnown = false;
};

}  // namespace kdr
