// Expression trees: the node base class that every value, condition,
// function and aggregate node derives from, the operator codes the nodes
// dispatch on, and the small routines of the unit that several layers share
// (operator names, mirrored and negated comparisons, ";"-separated name lists).
//
// A node owns its children (operands in operand order) and its result value.
// GetDataValue returns that very value: it stays valid until the node is
// evaluated again or freed. A parent that needs an operand to survive the
// evaluation of a sibling copies it; one that reads it at once borrows it.
//
// The node classes live in the files named after their concern:
//   KDRExpressionsLeaves.h      field, constant and system (ROWNUM) nodes
//   KDRExpressionsConditions.h  comparison and Boolean nodes, index scans
//   KDRExpressionsFunctions.h   arithmetic and string functions
//   KDRExpressionsConversions.h dates, CAST, CASE and COALESCE, MIMETOBIN
//   KDRExpressionsAggregates.h  SUM, AVG, MIN, MAX, COUNT
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/KDRBaseConditions.h"
#include "engine/foundation/KDRTypes.h"
#include "engine/foundation/KDRVariant.h"

namespace kdr {

class TKDRAO;  // a relational operator of a query
class TKDRCursor;
class TKDRIndexDef;
class TKDRBaseExpression;
struct TKDRSelectListItem;

// The operator of a node; the ordinal is the operator byte, and the nodes test
// operators by ordinal ranges, so the numbers are fixed.
enum TKDRDataOperator : uint8_t {
  doUNDEFINED = 0,
  doEQ = 1,
  doNE = 2,
  doGT = 3,
  doLT = 4,
  doGE = 5,
  doLE = 6,
  doNOT = 7,
  doAND = 8,
  doOR = 9,
  doIN = 10,
  doNOTIN = 11,
  doEXISTS = 12,
  doBETWEEN = 13,
  doNOTBETWEEN = 14,
  doLIKE = 15,
  doNOTLIKE = 16,
  doISNULL = 17,
  doISNOTNULL = 18,
  doTRUE = 19,
  doFALSE = 20,
  doADD = 21,
  doSUB = 22,
  doMUL = 23,
  doDIV = 24,
  doCONCAT = 25,
  doUPPER = 26,
  doLOWER = 27,
  doTRIM = 28,
  doLTRIM = 29,
  doRTRIM = 30,
  doLENGTH = 31,
  doPOS = 32,
  doSUBSTRING = 33,
  doSUM = 34,
  doAVG = 35,
  doMIN = 36,
  doMAX = 37,
  doCOUNT = 38,
  doCOUNTALL = 39,
  doSYSDATE = 40,
  doCURRENT_DATE = 41,
  doCURRENT_TIME = 42,
  doTODATE = 43,
  doTOSTRING = 44,
  doEXTRACT = 45,
  doCAST = 46,
  doLASTAUTOINC = 47,
  doMIMETOBIN = 48,
  doROWNUM = 49,
  doABS = 50,
  doACOS = 51,
  doASIN = 52,
  doATAN = 53,
  doCEIL = 54,
  doCOS = 55,
  doEXP = 56,
  doFLOOR = 57,
  doLOG = 58,
  doPOWER = 59,
  doRAND = 60,
  doROUND = 61,
  doSIGN = 62,
  doSIN = 63,
  doSQR = 64,
  doSQRT = 65,
};

// ALL or ANY in front of a subquery compared with a value.
enum TKDRQuantifier : uint8_t { qUNDEFINED = 0, qALL = 1, qANY = 2 };

// The operator's text in messages: "=", "AND", "||", "COUNT(*)" and so on;
// "unknown" for operators without one.
std::string GetDataOperatorName(TKDRDataOperator Operator);

// The comparison that holds with the operands swapped (> and <, >= and <=
// exchanged; = and <> kept); doUNDEFINED for any other operator.
TKDRDataOperator MirrorCompareOperator(TKDRDataOperator Operator);
// The negated comparison (= with <>, > with <=, < with >=); doUNDEFINED for
// any other operator.
TKDRDataOperator NegateCompareOperator(TKDRDataOperator Operator);

// Clears List and appends the items of Text cut at every ";", each trimmed of
// characters up to the space and with its ASCII letters upper-cased. Empty
// items between two ";" are kept; a trailing ";" adds nothing.
void SplitFieldNamesList(std::vector<std::string>& List, std::string_view Text);
// The trimmed text from the 1-based Pos up to the next ";" or the end; Pos
// moves past the ";".
std::string ExtractNextListItem(std::string_view Text, int32_t& Pos);

class TKDRExprNode;
using TKDRExprNodePtr = std::unique_ptr<TKDRExprNode>;

class TKDRExprNode {
public:
  // Each leaves Value a null bftUnknown value; given nodes become the
  // children in that order.
  TKDRExprNode(bool CaseInsensitive, bool PartialKey);
  TKDRExprNode(TKDRDataOperator Op, bool CaseInsensitive, bool PartialKey);
  TKDRExprNode(TKDRDataOperator Op, TKDRExprNodePtr Node, bool CaseInsensitive, bool PartialKey);
  TKDRExprNode(TKDRDataOperator Op, TKDRExprNodePtr Node1, TKDRExprNodePtr Node2, bool CaseInsensitive,
               bool PartialKey);
  TKDRExprNode(TKDRDataOperator Op, TKDRExprNodePtr Node1, TKDRExprNodePtr Node2, TKDRExprNodePtr Node3,
               bool CaseInsensitive, bool PartialKey);
  // Frees the whole subtree without recursion, so that a tree of any depth
  // can be freed.
  virtual ~TKDRExprNode();
  TKDRExprNode(const TKDRExprNode&) = delete;
  TKDRExprNode& operator=(const TKDRExprNode&) = delete;

  // --- operations, in slot order, with the base's default -------------------

  // Converts constants to the types of the fields they are compared with;
  // called on the root after every binding. Default: on every child.
  virtual void AdjustConstantsToFieldTypes();
  // Evaluates the node and returns Value.
  virtual TKDRVariant* GetDataValue() = 0;
  // A row subquery's field values. Defaults: nothing, nil.
  virtual void ResetSubqueryFieldValues();
  virtual TKDRVariant* GetSubqueryFieldValue(int32_t FieldNo);
  // The subtree holds an aggregate. Default: as soon as one child does.
  virtual bool IsAggregated();
  // The node is COUNT(*). Default: false, without looking at the children.
  virtual bool IsAggregatedCountAll();
  // Start a group / add the current row to it. Default: on every child.
  virtual void Init();
  virtual void Accumulate();
  // Give COUNT(*) its count directly. Default: nothing, no recursion.
  virtual void SetCountAll(int32_t RecordCount);
  // Bind field references to a relational operator's row / to a cursor.
  // Default: on every child.
  virtual void AssignAO(TKDRAO* AO, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor);
  virtual void AssignCursor(TKDRCursor* Cursor, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor);
  // Re-point field references at another record buffer of the same layout.
  // Default: on every child.
  virtual void AssignCursorBuffer(uint8_t* Buffer, bool ApplyToParentQueryFields);
  // The declared result type: the children's types folded from the first
  // with GetResultAdvancedFieldType; no children or an unknown fold fail
  // with 30283 "Cannot determine expression type".
  virtual TKDRAdvancedFieldType GetDataType();
  // The declared result size: for a string result of +, || or CAST the sum of
  // the children's sizes (past 32 bits: plat::EIntOverflow), else 0.
  virtual int32_t GetDataSize();
  virtual int32_t GetPrecision();
  // Every field reference of the subtree can be resolved there. Default: true
  // without children, else the first child answering false decides.
  virtual bool CanBeAssigned(TKDRAO* AO, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor, bool ForHavingClause);
  // The node can serve as a scan condition on column IndexColumnNo of the
  // index. Default: false.
  virtual bool CanUseIndex(int32_t IndexColumnNo, TKDRSearchCondition ConditionSearchOperator,
                           const TKDRIndexDef* IndexDef, int32_t SessionID);
  // Adds a new scan condition made from the node. Default: nothing.
  virtual void AddAsIndexScanCondition(TKDRScanSearchConditionArray& ScanConditions, const TKDRIndexDef* IndexDef,
                                       TKDRBaseExpression* Expression);
  // Appends the node's key value to a condition over several columns.
  // Default: nothing.
  virtual void ExtendIndexScanCondition(TKDRScanSearchCondition& ScanCondition, const TKDRIndexDef* IndexDef,
                                        TKDRBaseExpression* Expression);
  // The node is an equi-join between the two operators. Default: false.
  virtual bool IsJoinCondition(TKDRAO* AO1, TKDRAO* AO2);
  // Replaces select-list aliases by the columns they stand for. Default: on
  // every child.
  virtual void ReplacePseudonyms(const std::vector<TKDRSelectListItem>& SelectList);
  // The subtree may stand in the select list of a query grouped by the
  // ";"-separated GroupByFields. Default: true without children, else every
  // child must answer true.
  virtual bool CanBeUsedInGroupBy(const std::string& GroupByFields);

  // --- shared by the node classes --------------------------------------------

  // A field node read from its own row, or UPPER / LOWER of one: a node that
  // can stand for an index column.
  static bool CanUseNodeAsField(const TKDRExprNode* Node);
  // A constant node, or a field of the enclosing query (constant while a
  // subquery runs).
  static bool CanUseNodeAsConst(const TKDRExprNode* Node);
  // Writes Value into field FieldNo (of all fields) of the condition's key
  // buffer and records this node and Expression as where the key came from.
  void AddValueToScanCondition(const TKDRVariant& Value, TKDRCursor* Cursor, int32_t KeyFieldNo, int32_t FieldNo,
                               const TKDRIndexDef* IndexDef, TKDRBaseExpression* Expression,
                               TKDRScanSearchCondition& ScanCondition);

  // Appends Node as the last child.
  void AddChild(TKDRExprNodePtr Node);
  int32_t GetChildCount() const { return static_cast<int32_t>(Children.size()); }
  TKDRExprNode* GetChild(int32_t Index) const { return Children[static_cast<size_t>(Index)].get(); }

  std::vector<TKDRExprNodePtr> Children;  // owned; operands in operand order
  TKDRDataOperator Operator = doUNDEFINED;
  TKDRVariant Value;  // the node's result
  bool FCaseInsensitive;  // string comparisons of this node ignore case
  bool FPartialKey;       // string comparisons compare only the right operand's length
};

// The error a node raises for an operator it does not evaluate: Code with
// "Unknown operator: '%s'" and the operator's name.
[[noreturn]] void RaiseUnknownOperator(int32_t Code, TKDRDataOperator Operator);

}  // namespace kdr
