// The expression node base and the unit's shared routines.
#include "engine/query/KDRExpressions.h"

#include <limits>

#include "engine/foundation/KDRCursor.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRVariantConvert.h"
#include "engine/query/KDRExpressionsFunctions.h"
#include "engine/query/KDRExpressionsLeaves.h"
#include "engine/query/KDRSQLCommand.h"
#include "platform/SysUtils.h"

namespace kdr {

// Gives expression trees their default node behaviour, together with small helpers for operators
// and for field lists separated by semicolons. Work that concerns a whole tree, such as binding to
// an operator or a cursor, is handed down from each node to its children, and answers such as the
// data type are put together from theirs. Questions about index use and join conditions get a
// plain refusal here, so a node type that can serve them has to answer for itself.
std::string GetDataOperatorName(TKDRDataOperator Operator) {
  switch (Operator) {
    case doEQ: return "=";
    case doNE: return "<>";
    case doGT: return ">";
    case doLT: return "<";
    case doGE: return ">=";
    case doLE: return "<=";
    case doNOT: return "NOT";
    case doAND: return "AND";
    case doOR: return "OR";
    case doLIKE: return "LIKE";
    case doNOTLIKE: return "NOT LIKE";
    case doISNULL: return "IS NULL";
    case doISNOTNULL: return "IS NOT NULL";
    case doADD: return "+";
    case doSUB: return "-";
    case doMUL: return "*";
    case doDIV: return "/";
    case doCONCAT: return "||";
    case doUPPER: return "UPPER";
    case doLOWER: return "LOWER";
    case doTRIM: return "TRIM";
    case doLTRIM: return "LTRIM";
    case doRTRIM: return "RTRIM";
    case doSUM: return "SUM";
    case doAVG: return "AVG";
    case doMIN: return "MIN";
    case doMAX: return "MAX";
    case doCOUNT: return "COUNT";
    case doCOUNTALL: return "COUNT(*)";
    default: return "unknown";
  }
}

// The operator to use once the operands have changed sides: 3 < x becomes x > 3, so doLT gives
// doGT. Equality and inequality read the same both ways. Anything but a comparison gives
// doUNDEFINED, which the caller has to check for.
TKDRDataOperator MirrorCompareOperator(TKDRDataOperator Operator) {
  switch (Operator) {
    case doEQ:
    case doNE: return Operator;
    case doGT: return doLT;
    case doLT: return doGT;
    case doGE: return doLE;
    case doLE: return doGE;
    default: return doUNDEFINED;
  }
}

// The operator that holds exactly when the given one fails on non-null values: NOT (x > 3) is x <=
// 3, so doGT gives doLE. Unlike mirroring, this changes doEQ and doNE too. doLIKE gives
// doUNDEFINED although doNOTLIKE exists.
TKDRDataOperator NegateCompareOperator(TKDRDataOperator Operator) {
  switch (Operator) {
    case doEQ: return doNE;
    case doNE: return doEQ;
    case doGT: return doLE;
    case doLE: return doGT;
    case doLT: return doGE;
    case doGE: return doLT;
    default: return doUNDEFINED;
  }
}

namespace {

// Trimmed of the characters up to the space at both ends.
std::string_view TrimControls(std::string_view Text) {
  // Bytes are compared as unsigned char because a signed char would make those from 0x80 up
  // negative, and parts of UTF-8 characters would be trimmed away.
  size_t begin = 0, end = Text.size();
  while (begin < end && static_cast<unsigned char>(Text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(Text[end - 1]) <= ' ') --end;
  return Text.substr(begin, end - begin);
}

// Only a to z are changed, whatever the locale; other bytes pass through, so multibyte characters
// stay intact.
std::string AsciiUpper(std::string_view Text) {
  std::string result(Text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

}  // namespace

// Names come out trimmed and in upper case: "a; b" gives "A" and "B". An empty name between two
// separators is kept as an empty entry, but a trailing separator adds none, since start then
// equals the text's size and the loop ends.
void SplitFieldNamesList(std::vector<std::string>& List, std::string_view Text) {
  List.clear();
  size_t start = 0;
  while (start < Text.size()) {
    const size_t stop = Text.find(';', start);
    const size_t end = stop == std::string_view::npos ? Text.size() : stop;
    List.push_back(AsciiUpper(TrimControls(Text.substr(start, end - start))));
    if (stop == std::string_view::npos) break;
    start = stop + 1;
  }
}

// Pos is 1-based and moves to the start of the next item. With "ab;cd", Pos 1 returns "ab" and
// becomes 4, then "cd" is returned and Pos becomes 6, one past the text. An empty result may also
// be an empty item, so the end is told by Pos exceeding the text's length. Letter case is kept,
// unlike in SplitFieldNamesList.
std::string ExtractNextListItem(std::string_view Text, int32_t& Pos) {
  const size_t start = Pos < 1 ? 0 : static_cast<size_t>(Pos - 1);
  if (start >= Text.size()) {
    Pos = static_cast<int32_t>(Text.size()) + 1;
    return {};
  }
  const size_t stop = Text.find(';', start);
  const size_t end = stop == std::string_view::npos ? Text.size() : stop;
  Pos = static_cast<int32_t>(end) + (stop == std::string_view::npos ? 1 : 2);
  return std::string(TrimControls(Text.substr(start, end - start)));
}

// Never returns. An operator without an entry in GetDataOperatorName is reported as 'unknown'.
void RaiseUnknownOperator(int32_t Code, TKDRDataOperator Operator) {
  throw EKDRException(Code, "Unknown operator: '%s'", {GetDataOperatorName(Operator)});
}

// ---------------------------------------------------------------------------
// TKDRExprNode

TKDRExprNode::TKDRExprNode(bool CaseInsensitive, bool PartialKey)
    : FCaseInsensitive(CaseInsensitive), FPartialKey(PartialKey) {}

TKDRExprNode::TKDRExprNode(TKDRDataOperator Op, bool CaseInsensitive, bool PartialKey)
    : Operator(Op), FCaseInsensitive(CaseInsensitive), FPartialKey(PartialKey) {}

TKDRExprNode::TKDRExprNode(TKDRDataOperator Op, TKDRExprNodePtr Node, bool CaseInsensitive, bool PartialKey)
    : TKDRExprNode(Op, CaseInsensitive, PartialKey) {
  AddChild(std::move(Node));
}

// The order of the arguments becomes the order of the children, which later code relies on:
// ExtractJoinConditions reads child 0 as the left operand and child 1 as the right.
TKDRExprNode::TKDRExprNode(TKDRDataOperator Op, TKDRExprNodePtr Node1, TKDRExprNodePtr Node2, bool CaseInsensitive,
                           bool PartialKey)
    : TKDRExprNode(Op, CaseInsensitive, PartialKey) {
  AddChild(std::move(Node1));
  AddChild(std::move(Node2));
}

TKDRExprNode::TKDRExprNode(TKDRDataOperator Op, TKDRExprNodePtr Node1, TKDRExprNodePtr Node2,
                           TKDRExprNodePtr Node3, bool CaseInsensitive, bool PartialKey)
    : TKDRExprNode(Op, CaseInsensitive, PartialKey) {
  AddChild(std::move(Node1));
  AddChild(std::move(Node2));
  AddChild(std::move(Node3));
}

TKDRExprNode::~TKDRExprNode() {
  // The descendants are taken over into one list and freed one by one, each
  // after its own children have been moved to the list: the depth of the
  // tree never reaches the call stack.
  std::vector<TKDRExprNodePtr> pending = std::move(Children);
  while (!pending.empty()) {
    TKDRExprNodePtr node = std::move(pending.back());
    pending.pop_back();
    // The node is dereferenced without a check, so Children must hold no null entries: code that
    // moves a child out also has to remove its slot. Once emptied here, the node runs this
    // destructor again with nothing left to do.
    for (TKDRExprNodePtr& child : node->Children) pending.push_back(std::move(child));
    node->Children.clear();
  }
}

// Takes ownership and appends, so the call order is the operand order.
void TKDRExprNode::AddChild(TKDRExprNodePtr Node) { Children.push_back(std::move(Node)); }

void TKDRExprNode::AdjustConstantsToFieldTypes() {
  for (auto& child : Children) child->AdjustConstantsToFieldTypes();
}

void TKDRExprNode::ResetSubqueryFieldValues() {}

TKDRVariant* TKDRExprNode::GetSubqueryFieldValue(int32_t) { return nullptr; }

// Stops at the first aggregated child; a node without children answers false unless its type
// overrides this.
bool TKDRExprNode::IsAggregated() {
  for (auto& child : Children)
    if (child->IsAggregated()) return true;
  return false;
}

bool TKDRExprNode::IsAggregatedCountAll() { return false; }

void TKDRExprNode::Init() {
  for (auto& child : Children) child->Init();
}

void TKDRExprNode::Accumulate() {
  for (auto& child : Children) child->Accumulate();
}

void TKDRExprNode::SetCountAll(int32_t) {}

void TKDRExprNode::AssignAO(TKDRAO* AO, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor) {
  for (auto& child : Children) child->AssignAO(AO, ParentQueryAO, ParentCursor);
}

void TKDRExprNode::AssignCursor(TKDRCursor* Cursor, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor) {
  for (auto& child : Children) child->AssignCursor(Cursor, ParentQueryAO, ParentCursor);
}

void TKDRExprNode::AssignCursorBuffer(uint8_t* Buffer, bool ApplyToParentQueryFields) {
  for (auto& child : Children) child->AssignCursorBuffer(Buffer, ApplyToParentQueryFields);
}

// The types are folded from left to right: the first two children give a type, which is then
// combined with the third. A node without children ends in the exception, so leaves must supply
// their own type.
TKDRAdvancedFieldType TKDRExprNode::GetDataType() {
  TKDRAdvancedFieldType result = aftUnknown;
  if (!Children.empty()) {
    result = Children.front()->GetDataType();
    for (size_t i = 1; i < Children.size(); ++i)
      result = GetResultAdvancedFieldType(result, Children[i]->GetDataType(), false);
  }
  if (result == aftUnknown) throw EKDRException(30283, "Cannot determine expression type");
  return result;
}

// Only concatenation-like nodes and casts that yield a string have a size here, the sum of their
// children's: 20 and 30 give 50. The operator is tested first, so GetDataType, which can raise,
// isn't called for other nodes.
int32_t TKDRExprNode::GetDataSize() {
  if (Operator != doADD && Operator != doCONCAT && Operator != doCAST) return 0;
  if (!IsStringFieldType(AdvancedToBaseFieldType(GetDataType()))) return 0;
  // The sum is kept in 64 bits and checked after each addition, so two children of 2,000,000,000
  // raise the overflow error instead of wrapping to a negative size.
  int64_t size = 0;
  for (auto& child : Children) {
    size += child->GetDataSize();
    if (size > std::numeric_limits<int32_t>::max() || size < std::numeric_limits<int32_t>::min())
      throw plat::EIntOverflow("Integer overflow");
  }
  return static_cast<int32_t>(size);
}

int32_t TKDRExprNode::GetPrecision() { return 0; }

// One refusing child refuses the whole node, which is how ApplyFilterParts keeps an OR in one
// piece. A node without children answers true, so a leaf that depends on a particular operator
// must override this.
bool TKDRExprNode::CanBeAssigned(TKDRAO* AO, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor, bool ForHavingClause) {
  for (auto& child : Children)
    if (!child->CanBeAssigned(AO, ParentQueryAO, ParentCursor, ForHavingClause)) return false;
  return true;
}

bool TKDRExprNode::CanUseIndex(int32_t, TKDRSearchCondition, const TKDRIndexDef*, int32_t) { return false; }

void TKDRExprNode::AddAsIndexScanCondition(TKDRScanSearchConditionArray&, const TKDRIndexDef*, TKDRBaseExpression*) {}

void TKDRExprNode::ExtendIndexScanCondition(TKDRScanSearchCondition&, const TKDRIndexDef*, TKDRBaseExpression*) {}

// False leaves the condition in the tree. A type that answers true must have field nodes as its
// first two children, because ExtractJoinConditions casts both without checking.
bool TKDRExprNode::IsJoinCondition(TKDRAO*, TKDRAO*) { return false; }

void TKDRExprNode::ReplacePseudonyms(const std::vector<TKDRSelectListItem>& SelectList) {
  for (const TKDRExprNodePtr& child : Children) child->ReplacePseudonyms(SelectList);
}

// All children must qualify; a node without children passes by default.
bool TKDRExprNode::CanBeUsedInGroupBy(const std::string& GroupByFields) {
  for (auto& child : Children)
    if (!child->CanBeUsedInGroupBy(GroupByFields)) return false;
  return true;
}

// Accepts a field, or UPPER or LOWER directly over one: UPPER(Name) passes, while TRIM(Name) and
// UPPER(a || b) don't. Fields marked FGetFromParent are excluded, and a null node gives false.
bool TKDRExprNode::CanUseNodeAsField(const TKDRExprNode* Node) {
  if (const auto* field = dynamic_cast<const TKDRExprNodeField*>(Node)) return !field->FGetFromParent;
  if (const auto* function = dynamic_cast<const TKDRExprNodeStringFunction*>(Node)) {
    if (function->Operator != doUPPER && function->Operator != doLOWER) return false;
    if (function->Children.empty()) return false;
    const auto* field = dynamic_cast<const TKDRExprNodeField*>(function->Children.front().get());
    return field != nullptr && !field->FGetFromParent;
  }
  return false;
}

// The counterpart of CanUseNodeAsField: a field marked FGetFromParent counts as a constant here,
// so a bare field node passes exactly one of the two tests.
bool TKDRExprNode::CanUseNodeAsConst(const TKDRExprNode* Node) {
  if (dynamic_cast<const TKDRExprNodeConst*>(Node)) return true;
  if (const auto* field = dynamic_cast<const TKDRExprNodeField*>(Node)) return field->FGetFromParent;
  return false;
}

// Adds one more field to the search key. The value is written first, so if that raises, the field
// count and the two parent lists stay unchanged and in step. The lists take pointers to the
// expression and this node, which must therefore outlive their use through the scan condition.
void TKDRExprNode::AddValueToScanCondition(const TKDRVariant& Value, TKDRCursor* Cursor, int32_t, int32_t FieldNo,
                                           const TKDRIndexDef*, TKDRBaseExpression* Expression,
                                           TKDRScanSearchCondition& ScanCondition) {
  Cursor->SetFieldValue(Value, FieldNo, true, ScanCondition.KeyRecordBuffer);
  ++ScanCondition.KeyFieldCount;
  ScanCondition.ParentExpressions.push_back(Expression);
  ScanCondition.ParentExpressionNodes.push_back(this);
}

}  // namespace kdr
