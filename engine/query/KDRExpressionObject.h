// TKDRExpression: one expression tree and the only door through which the
// engine builds, binds and evaluates conditions and values. It is made
// directly from field lists and key values (Locate, a single-field match),
// parsed from a filter text, an SQL text's tokens or a DEFAULT text (the
// grammar is TKDRExpressionParser), bound to a cursor, a record buffer or a
// relational operator's row, evaluated, and cut into pieces for the table
// core's index scans.
//
// The expression owns its root and through it the whole tree. The cursor,
// lexer and dataset it is given are borrowed and never freed here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/KDRExpressionServices.h"
#include "engine/foundation/KDRTypes.h"
#include "engine/query/KDRExpressions.h"
#include "platform/Variant.h"

namespace kdr {

class TKDRLexer;
class TKDRBaseDataSet;
class TKDRExpressionParser;
struct TKDRFields;

// The advanced type of the first row of the SQL data-type table whose name
// equals Name with its ASCII letters upper-cased; aftUnknown when none does.
TKDRAdvancedFieldType SQLNameToAdvancedFieldType(std::string_view Name);

class TKDRExpression : public TKDRBaseExpression {
public:
  TKDRExpression();
  // Takes over RootNode as the root.
  explicit TKDRExpression(TKDRExprNodePtr RootNode);
  ~TKDRExpression() override;
  TKDRExpression(const TKDRExpression&) = delete;
  TKDRExpression& operator=(const TKDRExpression&) = delete;

  // Frees the tree.
  void Clear();

  // --- parse entry points (each replaces the tree) ---------------------------

  // An equality per name of the ";"-separated FieldNames with the value of the
  // same position (KeyValues an array, or one value); several make one AND.
  // Different counts fail with 30112.
  void ParseForLocate(TKDRCursor* Cursor, const std::string& FieldNames, const plat::Variant& KeyValues,
                      bool CaseInsensitive, bool PartialKey);
  // The search condition of a filter text; a text without a command fails
  // with 30119. Tokens after the condition are not examined.
  void ParseForFilter(TKDRCursor* Cursor, const std::u16string& Filter, bool CaseInsensitive, bool PartialKey);
  // FieldName Operator Value.
  void ParseForIsAnyRecordMatchCondition(TKDRCursor* Cursor, const std::string& FieldName,
                                         TKDRDataOperator Operator, const TKDRVariant& Value);
  // A search condition from the lexer's current token; the lexer is left on
  // the first token after it.
  void ParseForBooleanExpression(TKDRBaseDataSet* Dataset, TKDRLexer* Lexer);
  // A value expression from the lexer's current token; no root when none
  // starts there.
  void ParseForValueExpression(TKDRBaseDataSet* Dataset, TKDRLexer* Lexer);
  // A subquery of any rows and columns (a row of values) from the lexer's
  // current token; no root when none starts there. Dataset, the query
  // component the subquery runs for, is required.
  void ParseForRowSubqueryExpression(TKDRBaseDataSet* Dataset, TKDRLexer* Lexer);
  bool ParseForDefaultValueExpression(const std::u16string& DefaultValue) override;

  // --- evaluation -------------------------------------------------------------

  TKDRVariant* GetValue(bool TrueFalseNullLogic) override;
  bool GetResult() override;

  // --- binding ----------------------------------------------------------------

  void AssignCursor(TKDRCursor* Cursor, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor) override;
  void AssignCursorBuffer(uint8_t* Buffer, bool ApplyToParentQueryFields) override;
  void AssignAO(TKDRAO* AO, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor);

  // --- aggregates, subqueries and the result's description (the root's) ------

  void ResetSubqueryFieldValues();
  TKDRVariant* GetSubqueryFieldValue(int32_t FieldNo);
  bool IsAggregated();
  bool IsAggregatedCountAll();
  void Init();
  void Accumulate();
  void SetCountAll(int32_t RecordCount);
  TKDRAdvancedFieldType GetDataType();
  int32_t GetDataSize();
  int32_t GetPrecision();

  // --- shape ------------------------------------------------------------------

  bool IsEmpty() const override;
  bool IsField() const;
  // The root or one of its direct children is a field.
  bool IsFieldsExpression() const;
  // The names of a field root; any other root fails with 30198.
  void GetFieldInfo(std::string& TableName, std::string& FieldName) const;
  bool CanBeUsedInGroupBy(const std::string& GroupByFields);
  // Moves the children of AND children of an AND root into the root, so that
  // the conjuncts stand directly under it.
  void MoveAndNodesToRoot();

  // --- pieces for the table core and the operators -----------------------------

  void AddNode(TKDRExprNode* Node) override;
  // Takes over Expr's tree as one more conjunct; Expr is left empty.
  void AddAndMoveNodesFromExpression(TKDRExpression& Expr);
  // Hands every conjunct that AO can evaluate (taking ParentQueryAO and
  // ParentCursor as the enclosing query) to AO as its filter, removing it
  // here; with AllowRecurse AO's children are served first, except below an
  // outer join.
  void ApplyFilterParts(TKDRAO* AO, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor, bool AllowRecurse,
                        bool ForHavingClause);
  // Removes the equalities between a field of AO1 and a field of AO2,
  // appending the two references to FieldList1 and FieldList2; the count
  // taken.
  int32_t ExtractJoinConditions(TKDRAO* AO1, TKDRAO* AO2, TKDRFields& FieldList1, TKDRFields& FieldList2);
  void CreateIndexScanConditions(const TKDRIndexDefs* IndexDefs, TKDRScanSearchConditionArray& ScanConditions,
                                 int32_t SessionID) override;
  void TryCreateIndexScanConditionsFromNode(TKDRExprNode* Node, const TKDRIndexDefs* IndexDefs,
                                            TKDRScanSearchConditionArray& ScanConditions, int32_t SessionID);
  bool ExtendMultiFieldIndexCondition(TKDRScanSearchCondition& ScanCondition, const TKDRIndexDef* IndexDef) override;
  bool ExtendMultiFieldIndexConditionFromNode(TKDRExprNode* Node, TKDRScanSearchCondition& ScanCondition,
                                              const TKDRIndexDef* IndexDef);
  void RemoveExtractedNodes(TKDRScanSearchConditionArray& ScanConditions, int32_t ScanConditionNo,
                            int32_t ScanEndConditionNo) override;

  TKDRExprNode* GetRoot() const { return FRootExprNode.get(); }

  TKDRCursor* LCursor = nullptr;          // field nodes are made on it; not owned
  TKDRBaseDataSet* LDataset = nullptr;    // handed to subqueries; not owned
  bool FCaseInsensitive = false;
  bool FPartialKey = false;
  bool F3ValueLogic = true;
  bool FInMemory = false;
  std::string FDatabaseName, FSessionName;

private:
  friend class TKDRExpressionParser;
  // The candidates of an index scan: comparisons and IS [NOT] NULL, found
  // through AND nodes; Visit returns true to stop the walk.
  template <class Visit>
  static bool WalkScanCandidates(TKDRExprNode* Node, Visit&& V);

  TKDRExprNodePtr FRootExprNode;
  // Nodes handed out as index-scan conditions and not yet given back; they
  // are freed with the expression when the table core never returns them.
  std::vector<TKDRExprNodePtr> FExtractedNodes;
};

// Whether Value, a DEFAULT value, is computed when a record is made (a text
// such as NOW or CURRENT_DATE) rather than stored as it stands.
bool KDRIsComputedDefaultValue(const TKDRVariant& Value);

// Installs this expression layer as the engine's expression services.
void KDRRegisterExpressionLayer();

}  // namespace kdr
