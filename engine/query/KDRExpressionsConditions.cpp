// Comparison and Boolean nodes and the index scan conditions they offer.
#include "engine/query/KDRExpressionsConditions.h"

#include "engine/foundation/KDRBaseDefs.h"
#include "engine/foundation/KDRCursor.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRStrUtils.h"
#include "engine/foundation/KDRVariantConvert.h"
#include "engine/query/KDRExpressionsFunctions.h"
#include "engine/query/KDRExpressionsLeaves.h"
#include "engine/query/KDRRelationalAlgebra.h"

namespace kdr {

namespace {

// Folds only a to z, independent of the locale. Other bytes, such as those of accented letters,
// stay as they are, so two names that differ in the case of such a letter do not match. The
// parameter is a copy, so the caller's name is unchanged.
std::string AsciiUpper(std::string Text) {
  for (char& c : Text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return Text;
}

// The field is column ColumnNo of the index, and for the first column the
// index is not another session's temporary index.
bool FieldIsIndexColumn(const TKDRExprNodeField& Field, int32_t ColumnNo, const TKDRIndexDef* IndexDef,
                        int32_t SessionID) {
  // A null index or a column number outside 0 to count - 1 ends here, before GetIndexColumn is
  // asked for that column. Both CanUseIndex methods rely on this: they pass their arguments on
  // unchecked and use IndexDef further only after a true answer.
  if (IndexDef == nullptr || ColumnNo < 0 || ColumnNo >= IndexDef->GetColumnCount()) return false;
  if (AsciiUpper(Field.FFieldName) != AsciiUpper(IndexDef->GetIndexColumn(ColumnNo)->GetFieldName())) return false;
  if (ColumnNo == 0 && IndexDef->GetTemporary() && IndexDef->GetSessionID() != SessionID) return false;
  return true;
}

// A condition with its own key buffer of the field's cursor, on the index.
void PrepareCondition(TKDRScanSearchCondition& Condition, const TKDRExprNodeField& Field,
                      const TKDRIndexDef* IndexDef, TKDRSearchCondition Search, bool PartialKey) {
  // The key buffer comes from the field's cursor because a key is laid out as a record of that
  // cursor: AddValueToScanCondition places each value by its field number. It must exist before
  // the first value is added.
  Condition.KeyRecordBuffer = Field.LCursor->AllocateRecordBuffer();
  Condition.KeyRecordBufferSize = Field.LCursor->FRecordBufferSize;
  // No key value is stored yet. The count grows with each added value, and
  // ExtendIndexScanCondition uses it as the number of the next index column, so it has to start at
  // 0.
  Condition.KeyFieldCount = 0;
  Condition.IndexID = IndexDef->GetObjectID();
  Condition.Expression = nullptr;
  Condition.CreatedFromExpression = true;
  Condition.PartialCompare = PartialKey;
  Condition.Condition = Search;
}

}  // namespace

// ---------------------------------------------------------------------------
// TKDRExprNodeComparison

TKDRExprNodeComparison::TKDRExprNodeComparison(TKDRDataOperator Op, TKDRExprNodePtr Node1, TKDRExprNodePtr Node2,
                                               bool TrueFalseNullLogic, bool CaseInsensitive, bool PartialKey)
    : TKDRExprNodeComparison(Op, qUNDEFINED, std::move(Node1), std::move(Node2), TrueFalseNullLogic,
                             CaseInsensitive, PartialKey) {}

// The constructor without a quantifier delegates here with qUNDEFINED. GetDataValue, CanUseIndex
// and IsJoinCondition test for that value to tell a plain comparison from a quantified one.
TKDRExprNodeComparison::TKDRExprNodeComparison(TKDRDataOperator Op, TKDRQuantifier Quantifier,
                                               TKDRExprNodePtr Node1, TKDRExprNodePtr Node2,
                                               bool TrueFalseNullLogic, bool CaseInsensitive, bool PartialKey)
    : TKDRExprNode(Op, std::move(Node1), std::move(Node2), CaseInsensitive, PartialKey),
      F3ValueLogic(TrueFalseNullLogic),
      FQuantifier(Quantifier) {
  Value.Clear(bftLogical);
}

// Looks at the direct children only, in either order, so a field below UPPER or a constant below
// an arithmetic node is not considered. With two fields or two constants one of the pointers stays
// null and nothing changes.
void TKDRExprNodeComparison::AdjustConstantsToFieldTypes() {
  TKDRExprNodeField* field = nullptr;
  TKDRExprNodeConst* constant = nullptr;
  for (auto& child : Children) {
    if (auto* f = dynamic_cast<TKDRExprNodeField*>(child.get())) field = f;
    if (auto* c = dynamic_cast<TKDRExprNodeConst*>(child.get())) constant = c;
  }
  if (field == nullptr || constant == nullptr) return;
  // The cast changes the constant node's own value, so later evaluations and index keys both see
  // the ANSI text. Numeric constants, wide fields and constants that are already ANSI are left as
  // they are.
  if (IsStringAdvancedFieldType(field->FFieldType) && !IsWideStringAdvancedFieldType(field->FFieldType) &&
      IsWideStringAdvancedFieldType(constant->GetDataType()))
    constant->Value.Cast(bftVarchar);
}

// The result points to the node's own Value, which the next evaluation overwrites. A caller that
// needs it for longer has to copy it, as the Boolean nodes do with TempVal.
TKDRVariant* TKDRExprNodeComparison::GetDataValue() {
  if (FQuantifier != qUNDEFINED) {
    // The subquery is not asked for a single value. It gets the operator, the quantifier and the
    // left value and answers for all its rows, and that answer is stored as TRUE or FALSE, so this
    // path leaves no null either.
    auto* subquery = dynamic_cast<TKDRExprNodeSubquery*>(GetChild(1));
    if (subquery == nullptr) throw EKDRException(30117, "Unknown operator: '%s'", {GetDataOperatorName(Operator)});
    const bool answer = subquery->QuantifiedCompare(Operator, FQuantifier, *GetChild(0)->GetDataValue());
    Value.Clear(bftLogical);
    Value.SetAsBoolean(answer);
    return &Value;
  }
  TKDRVariant* left = GetChild(0)->GetDataValue();
  TKDRVariant* right = GetChild(1)->GetDataValue();
  // With F3ValueLogic set, a null on either side gives a result that is none of lower, equal and
  // greater. Each operator below tests for the results it accepts, so such a comparison ends as
  // FALSE.
  const TKDRCompareResult r = left->Compare(*right, F3ValueLogic, FCaseInsensitive, FPartialKey);
  bool answer = false;
  switch (Operator) {
    case doEQ: answer = r == cmprEqual; break;
    // Testing for "not equal" would turn the null result into TRUE under three-valued logic, so
    // there only lower and greater count. NULL <> 2 is then FALSE. Without three-valued logic the
    // null is lower than 2 and the answer is TRUE.
    case doNE: answer = F3ValueLogic ? (r == cmprLower || r == cmprGreater) : r != cmprEqual; break;
    case doGT: answer = r == cmprGreater; break;
    case doLT: answer = r == cmprLower; break;
    case doGE: answer = r == cmprEqual || r == cmprGreater; break;
    case doLE: answer = r == cmprEqual || r == cmprLower; break;
    default: RaiseUnknownOperator(30117, Operator);
  }
  Value.Clear(bftLogical);
  Value.SetAsBoolean(answer);
  return &Value;
}

// Counts in how many columns of each operator the two fields are found. With the left field in AO1
// and the right one in AO2, a1 = 1, a2 = 0, b1 = 0 and b2 = 1, so a1 differs from b1 and this is a
// join condition. With both in AO1, a1 equals b1 and it is only a filter on that operator.
bool TKDRExprNodeComparison::IsJoinCondition(TKDRAO* AO1, TKDRAO* AO2) {
  if (Operator != doEQ || FQuantifier != qUNDEFINED || Children.size() != 2) return false;
  auto* left = dynamic_cast<TKDRExprNodeField*>(GetChild(0));
  auto* right = dynamic_cast<TKDRExprNodeField*>(GetChild(1));
  if (!left || !right || !CanUseNodeAsField(left) || !CanUseNodeAsField(right)) return false;
  std::vector<int32_t> numbers;
  // FieldExists wants a list for the column numbers. Only its returned count is used here, so one
  // vector serves all four calls and is emptied before each. A null operator counts as no match,
  // and then the result cannot be true.
  auto matches = [&numbers](TKDRAO* AO, const TKDRExprNodeField& F) {
    numbers.clear();
    return AO ? AO->FieldExists(F.FFieldName, F.FTableName, true, &numbers, false, false) : 0;
  };
  const int32_t a1 = matches(AO1, *left), b1 = matches(AO1, *right);
  const int32_t a2 = matches(AO2, *left), b2 = matches(AO2, *right);
  if (a1 + a2 > 1) throw EKDRException(10404, "Ambiguous field reference to '%s'", {left->FFieldName});
  if (b1 + b2 > 1) throw EKDRException(10405, "Ambiguous field reference to '%s'", {right->FFieldName});
  return a1 + a2 == 1 && b1 + b2 == 1 && a1 != b1;
}

// Takes the argument of whatever string function it is given and does not test which one. The
// callers therefore pair it with CanUseNodeAsField. A function without arguments, or with a first
// argument that is not a field, gives null.
TKDRExprNodeField* TKDRExprNodeComparison::GetFieldNode(TKDRExprNode* Node) {
  if (dynamic_cast<TKDRExprNodeStringFunction*>(Node))
    return Node->Children.empty() ? nullptr : dynamic_cast<TKDRExprNodeField*>(Node->GetChild(0));
  return dynamic_cast<TKDRExprNodeField*>(Node);
}

// Besides finding the operands this can set FCaseInsensitive, and the flag then stays set for
// later evaluations. A caller that depends on the case rule must read the flag after this call, as
// CanUseIndex does.
void TKDRExprNodeComparison::GetFieldAndConstNodes(TKDRExprNodeField*& FieldNode, TKDRExprNode*& ConstNode) {
  FieldNode = nullptr;
  ConstNode = nullptr;
  if (Children.size() < 2) return;
  // The constant is looked up before the field because the UPPER and LOWER branch below has to
  // judge its case. If both operands could serve, the right one is taken.
  if (CanUseNodeAsConst(GetChild(1)))
    ConstNode = GetChild(1);
  else if (CanUseNodeAsConst(GetChild(0)))
    ConstNode = GetChild(0);
  for (int32_t i = 0; i < 2; ++i) {
    TKDRExprNode* child = GetChild(i);
    if (!CanUseNodeAsField(child)) continue;
    if (auto* field = dynamic_cast<TKDRExprNodeField*>(child)) {
      FieldNode = field;
      continue;
    }
    // UPPER or LOWER of a field: the field stands for the index column only
    // when the constant already has that case; the comparison then ignores
    // case, which gives the same answer as converting the field.
    if (ConstNode) {
      // UPPER(N) = 'ABC' fits, UPPER(N) = 'Abc' does not. A field of the enclosing query is not a
      // constant node, so its case cannot be tested here and it is refused in the same way.
      const auto* constant = dynamic_cast<const TKDRExprNodeConst*>(ConstNode);
      const bool fits = constant && (child->Operator == doUPPER ? constant->IsUpperCase() : constant->IsLowerCase());
      if (!fits) {
        FieldNode = nullptr;
        ConstNode = nullptr;
        return;
      }
      FCaseInsensitive = true;
    }
    FieldNode = GetFieldNode(child);
  }
}

bool TKDRExprNodeComparison::ConstantFitsField(const TKDRExprNodeField& Field, TKDRExprNode& Const) const {
  // A field of the enclosing query not yet given its row has no value to judge.
  if (const auto* outer = dynamic_cast<const TKDRExprNodeField*>(&Const); outer && outer->LRecordBuffer == nullptr)
    return false;
  const TKDRVariant* value = Const.GetDataValue();
  if (value->GetIsNull()) return !F3ValueLogic;
  // A key is the constant stored in the field's type: a constant that type
  // cannot hold (1.5 in an integer, 300 in a byte) would select other records
  // than the comparison, which compares in the common type of both.
  TKDRVariant key;
  // The cast is tried on a copy, so the constant keeps its type for comparisons made record by
  // record.
  key.Assign(*value, true);
  // A cast that fails, such as 'two' to an integer, only means that no key can be made. It must
  // not end the query, because the comparison can still be evaluated for each record.
  try {
    key.Cast(Field.FBaseFieldType);
  } catch (const EKDRException&) {
    return false;
  }
  // The constant is not null at this point. If the cast turned it into null, the key would look
  // for the null records instead.
  if (key.GetIsNull()) return false;
  // Cast to an integer, 2.0 becomes 2 and is equal to its source, so it fits; 1.5 no longer equals
  // what it became and is refused. The case of texts counts here even when the node ignores it.
  return key.Compare(*value, false, false, false) == cmprEqual && value->Compare(key, false, false, false) == cmprEqual;
}

// AddAsIndexScanCondition and ExtendIndexScanCondition do not repeat the tests for the case rule,
// the text length and the exact fit, so a true answer here is their precondition. The test that
// evaluates the constant comes last, after the index and the operator are known to suit.
bool TKDRExprNodeComparison::CanUseIndex(int32_t IndexColumnNo, TKDRSearchCondition ConditionSearchOperator,
                                         const TKDRIndexDef* IndexDef, int32_t SessionID) {
  if (FQuantifier != qUNDEFINED) return false;
  TKDRExprNodeField* field = nullptr;
  TKDRExprNode* constant = nullptr;
  GetFieldAndConstNodes(field, constant);
  if (field == nullptr || constant == nullptr) return false;
  if (!FieldIsIndexColumn(*field, IndexColumnNo, IndexDef, SessionID)) return false;
  if (IsBlobFieldType(field->FBaseFieldType)) return false;
  const bool text = IsStringFieldType(field->FBaseFieldType);
  // An index that ignores case orders and groups texts differently from one that does not, so its
  // rule has to be the comparison's own. GetFieldAndConstNodes may just have switched
  // FCaseInsensitive on for an UPPER or LOWER operand.
  if (text && IndexDef->GetIndexColumn(IndexColumnNo)->GetCaseInsensitive() != FCaseInsensitive) return false;
  if (FPartialKey) return false;
  if (Operator != doEQ && Operator != doGT && Operator != doLT && Operator != doGE && Operator != doLE) return false;
  // Equal sizes are refused too: only a text whose data size is below the field's size becomes a
  // key.
  if (text && constant->GetDataSize() >= field->FFieldSize) return false;
  // In an index on X, Y the entries with X = 2 lie together, ordered by Y, so Y = 20 narrows them
  // to one run. After X > 2 the Y values start again for each X, and a range on Y would end the
  // equal part of the key, so both are refused.
  if (IndexColumnNo > 0 && (ConditionSearchOperator != TKDRSearchCondition::scEqual || Operator != doEQ))
    return false;
  return ConstantFitsField(*field, *constant);
}

// Starts a condition on the first index column: the key value goes to column 0 and that column's
// direction decides the search. Further columns are added by ExtendIndexScanCondition.
void TKDRExprNodeComparison::AddAsIndexScanCondition(TKDRScanSearchConditionArray& ScanConditions,
                                                     const TKDRIndexDef* IndexDef, TKDRBaseExpression* Expression) {
  TKDRExprNodeField* field = nullptr;
  TKDRExprNode* constant = nullptr;
  GetFieldAndConstNodes(field, constant);
  if (field == nullptr || constant == nullptr) throw EKDRException(20055, "Pointer is nil");
  if (field->LCursor == nullptr) throw EKDRException(20054, "Pointer is nil");
  if (IndexDef == nullptr || IndexDef->GetColumnCount() == 0) throw EKDRException(20057, "Invalid index for search");

  // The operator as seen from the field: 5 < x is x > 5.
  const bool fieldIsLeft = GetFieldNode(GetChild(0)) == field && CanUseNodeAsField(GetChild(0));
  const TKDRDataOperator op = fieldIsLeft ? Operator : MirrorCompareOperator(Operator);
  const bool descending = IndexDef->GetIndexColumn(0)->GetDescending();
  using SC = TKDRSearchCondition;
  SC search;
  // The search is meant in index order. A descending index holds 3, 2, 1, 0, so the records with X
  // > 2 come before the key 2 and the search is scLower. Equality is the same in both directions.
  // <> is no single range and raises 30117, before a key buffer is allocated.
  switch (op) {
    case doEQ: search = SC::scEqual; break;
    case doGT: search = descending ? SC::scLower : SC::scGreater; break;
    case doLT: search = descending ? SC::scGreater : SC::scLower; break;
    case doGE: search = descending ? SC::scLowerEqual : SC::scGreaterEqual; break;
    case doLE: search = descending ? SC::scGreaterEqual : SC::scLowerEqual; break;
    default: RaiseUnknownOperator(30117, Operator);
  }
  TKDRScanSearchCondition condition(false);
  PrepareCondition(condition, *field, IndexDef, search, FPartialKey);
  AddValueToScanCondition(*constant->GetDataValue(), field->LCursor, 0, field->FFieldNo, IndexDef, Expression,
                          condition);
  // Added only when the key is complete, so a call that throws leaves the array as it was.
  ScanConditions.AddCondition(condition);
}

// Adds this operand's value behind those already in the key and keeps the condition's search as it
// is. After X = 2 the count is 1, so Y = 20 goes to index column 1. A missing field or constant
// leaves the condition unchanged, where AddAsIndexScanCondition would throw.
void TKDRExprNodeComparison::ExtendIndexScanCondition(TKDRScanSearchCondition& ScanCondition,
                                                      const TKDRIndexDef* IndexDef, TKDRBaseExpression* Expression) {
  if (Children.size() < 2) return;
  TKDRExprNodeField* field = nullptr;
  if (CanUseNodeAsField(GetChild(1)))
    field = GetFieldNode(GetChild(1));
  else if (CanUseNodeAsField(GetChild(0)))
    field = GetFieldNode(GetChild(0));
  TKDRExprNode* constant = nullptr;
  if (CanUseNodeAsConst(GetChild(1)))
    constant = GetChild(1);
  else if (CanUseNodeAsConst(GetChild(0)))
    constant = GetChild(0);
  if (field == nullptr || constant == nullptr) return;
  if (field->LCursor == nullptr) throw EKDRException(20054, "Pointer is nil");
  AddValueToScanCondition(*constant->GetDataValue(), field->LCursor, ScanCondition.KeyFieldCount, field->FFieldNo,
                          IndexDef, Expression, ScanCondition);
}

// ---------------------------------------------------------------------------
// TKDRExprNodeBoolean

TKDRExprNodeBoolean::TKDRExprNodeBoolean(bool CaseInsensitive, bool PartialKey)
    : TKDRExprNode(CaseInsensitive, PartialKey) {}

// The only constructor that takes an escape text. It starts without children, so they have to be
// added with AddChild in operand order before the node is evaluated. LIKE nodes built by the
// others have no escape character.
TKDRExprNodeBoolean::TKDRExprNodeBoolean(TKDRDataOperator Op, bool CaseInsensitive, bool PartialKey,
                                         std::u16string aEscapeStr)
    : TKDRExprNode(Op, CaseInsensitive, PartialKey), EscapeStr(std::move(aEscapeStr)) {}

TKDRExprNodeBoolean::TKDRExprNodeBoolean(TKDRDataOperator Op, TKDRExprNodePtr Node, bool CaseInsensitive,
                                         bool PartialKey)
    : TKDRExprNode(Op, std::move(Node), CaseInsensitive, PartialKey) {}

TKDRExprNodeBoolean::TKDRExprNodeBoolean(TKDRDataOperator Op, TKDRExprNodePtr Node1, TKDRExprNodePtr Node2,
                                         bool CaseInsensitive, bool PartialKey)
    : TKDRExprNode(Op, std::move(Node1), std::move(Node2), CaseInsensitive, PartialKey) {}

TKDRExprNodeBoolean::TKDRExprNodeBoolean(TKDRDataOperator Op, TKDRExprNodePtr Node1, TKDRExprNodePtr Node2,
                                         TKDRExprNodePtr Node3, bool CaseInsensitive, bool PartialKey)
    : TKDRExprNode(Op, std::move(Node1), std::move(Node2), std::move(Node3), CaseInsensitive, PartialKey) {}

// Value starts as null, and a branch that cannot decide simply leaves it so. The Evaluate methods
// depend on this: their early returns mean null.
TKDRVariant* TKDRExprNodeBoolean::GetDataValue() {
  Value.Clear(bftLogical);
  switch (Operator) {
    case doNOT: {
      TempVal.Assign(*GetChild(0)->GetDataValue(), true);
      if (!TempVal.GetIsNull()) Value.SetAsBoolean(!TempVal.GetAsBoolean());
      break;
    }
    case doAND:
    case doOR: {
      // AND looks for a FALSE child, OR for a TRUE one; that child decides
      // and the rest is not evaluated. Otherwise a null child leaves null.
      const bool decisive = Operator == doOR;
      // A null does not end the loop, because a later child may still decide: AND over null,
      // FALSE, TRUE stops at the second child with FALSE, while AND over TRUE, null gives null.
      // Without children AND is TRUE and OR is FALSE.
      bool anyNull = false, decided = false;
      for (auto& child : Children) {
        const TKDRVariant* v = child->GetDataValue();
        if (v->GetIsNull()) {
          anyNull = true;
          continue;
        }
        if (v->GetAsBoolean() == decisive) {
          decided = true;
          break;
        }
      }
      if (decided)
        Value.SetAsBoolean(decisive);
      else if (!anyNull)
        Value.SetAsBoolean(!decisive);
      break;
    }
    case doIN:
    case doNOTIN: EvaluateIn(); break;
    case doEXISTS: {
      auto* subquery = dynamic_cast<TKDRExprNodeSubquery*>(Children.empty() ? nullptr : GetChild(0));
      if (subquery == nullptr) RaiseUnknownOperator(30116, Operator);
      Value.SetAsBoolean(subquery->Exists());
      break;
    }
    case doBETWEEN:
    case doNOTBETWEEN: EvaluateBetween(); break;
    case doLIKE:
    case doNOTLIKE: EvaluateLike(); break;
    case doISNULL: Value.SetAsBoolean(GetChild(0)->GetDataValue()->GetIsNull()); break;
    case doISNOTNULL: Value.SetAsBoolean(!GetChild(0)->GetDataValue()->GetIsNull()); break;
    default: RaiseUnknownOperator(30116, Operator);
  }
  return &Value;
}

// Only a node with exactly two children asks a subquery for membership. A null value on the left
// is passed on to the subquery, but for a list it makes the answer null.
void TKDRExprNodeBoolean::EvaluateIn() {
  const bool negate = Operator == doNOTIN;
  TempVal.Assign(*GetChild(0)->GetDataValue(), true);
  bool found = false;
  auto* subquery = Children.size() == 2 ? dynamic_cast<TKDRExprNodeSubquery*>(GetChild(1)) : nullptr;
  if (subquery) {
    found = subquery->IsValueIn(TempVal);
  } else {
    if (TempVal.GetIsNull()) return;
    // A null list value never matches: no match is FALSE, not null.
    for (size_t i = 1; i < Children.size() && !found; ++i)
      found = TempVal.Compare(*Children[i]->GetDataValue(), true, true, false) == cmprEqual;
  }
  Value.SetAsBoolean(found != negate);
}

// A null among the three operands leaves null, even if the other bound alone would rule the value
// out. Both bounds belong to the range, and with low above high nothing is inside. Case is ignored
// whatever the node's own rule.
void TKDRExprNodeBoolean::EvaluateBetween() {
  TempVal.Assign(*GetChild(0)->GetDataValue(), true);
  TKDRVariant low, high;
  low.Assign(*GetChild(1)->GetDataValue(), true);
  high.Assign(*GetChild(2)->GetDataValue(), true);
  if (TempVal.GetIsNull() || low.GetIsNull() || high.GetIsNull()) return;
  const TKDRCompareResult fromLow = TempVal.Compare(low, true, true, false);
  const TKDRCompareResult fromHigh = TempVal.Compare(high, true, true, false);
  const bool inside = (fromLow == cmprEqual || fromLow == cmprGreater) && (fromHigh == cmprEqual || fromHigh == cmprLower);
  Value.SetAsBoolean(inside != (Operator == doNOTBETWEEN));
}

// The pattern is tested for null first, since only a null pattern makes the answer null. A null
// text then counts as empty: NULL LIKE '%' is TRUE, NULL LIKE 'a%' is FALSE and NULL NOT LIKE 'a%'
// is TRUE.
void TKDRExprNodeBoolean::EvaluateLike() {
  TempVal.Assign(*GetChild(0)->GetDataValue(), true);
  const TKDRVariant* pattern = GetChild(1)->GetDataValue();
  if (pattern->GetIsNull()) return;
  // A null text matches as the empty text of the pattern's type.
  if (TempVal.GetIsNull()) TempVal.Clear(pattern->GetDataType());
  // One text operand is enough to make the common type text, so 123 LIKE '1%' matches against
  // "123". Two numbers have no text type in common and raise 30120.
  const TKDRBaseFieldType common = GetResultBaseFieldType(TempVal.GetDataType(), pattern->GetDataType(), false);
  if (!IsStringFieldType(common)) throw EKDRException(30120, "Not string argument in function '%s'", {"LIKE"});
  const bool hasEscape = !EscapeStr.empty();
  bool match;
  // If the common type is wide, both sides are matched as wide text. Only the first character of
  // EscapeStr is used.
  if (IsWideStringFieldType(common)) {
    match = KDRMatchLikeWide(TempVal.GetAsWideString(), pattern->GetAsWideString(), hasEscape,
                             hasEscape ? EscapeStr.front() : u'\0', FCaseInsensitive);
  } else {
    plat::AnsiChar escape{};
    if (hasEscape && !plat::TryWideToAnsiChar(EscapeStr.front(), escape)) escape = plat::ToAnsiChar('?');
    match = KDRMatchLikeAnsi(TempVal.GetAsAnsiString(), pattern->GetAsAnsiString(), hasEscape, escape,
                             FCaseInsensitive);
  }
  Value.SetAsBoolean(match != (Operator == doNOTLIKE));
}

TKDRExprNodeField* TKDRExprNodeBoolean::IndexField() const {
  if (Children.empty() || !CanUseNodeAsField(GetChild(0))) return nullptr;
  return TKDRExprNodeComparison::GetFieldNode(GetChild(0));
}

// No constant has to fit and no case rule has to agree, because the key is a null. On a later
// column only IS NULL works: it is an equality with the null key, while IS NOT NULL is a range.
bool TKDRExprNodeBoolean::CanUseIndex(int32_t IndexColumnNo, TKDRSearchCondition ConditionSearchOperator,
                                      const TKDRIndexDef* IndexDef, int32_t SessionID) {
  if (Operator != doISNULL && Operator != doISNOTNULL) return false;
  const TKDRExprNodeField* field = IndexField();
  if (field == nullptr || !FieldIsIndexColumn(*field, IndexColumnNo, IndexDef, SessionID)) return false;
  if (IndexColumnNo > 0) return Operator == doISNULL && ConditionSearchOperator == TKDRSearchCondition::scEqual;
  return true;
}

void TKDRExprNodeBoolean::AddAsIndexScanCondition(TKDRScanSearchConditionArray& ScanConditions,
                                                  const TKDRIndexDef* IndexDef, TKDRBaseExpression* Expression) {
  if (Operator != doISNULL && Operator != doISNOTNULL) return;
  const TKDRExprNodeField* field = IndexField();
  if (field == nullptr || field->LCursor == nullptr) throw EKDRException(20254, "Pointer is nil");
  if (IndexDef == nullptr || IndexDef->GetColumnCount() == 0) throw EKDRException(20255, "Invalid index for search");
  // Nulls sort lowest: IS NOT NULL is everything above the null key.
  using SC = TKDRSearchCondition;
  SC search = SC::scEqual;
  // In a descending index the nulls come last, so the records that are not null lie before the
  // null key.
  if (Operator == doISNOTNULL) search = IndexDef->GetIndexColumn(0)->GetDescending() ? SC::scLower : SC::scGreater;
  TKDRScanSearchCondition condition(false);
  PrepareCondition(condition, *field, IndexDef, search, false);
  // The null carries the field's type, so it is stored in the key as that column's null.
  const TKDRVariant null(field->FBaseFieldType);
  AddValueToScanCondition(null, field->LCursor, 0, field->FFieldNo, IndexDef, Expression, condition);
  ScanConditions.AddCondition(condition);
}

void TKDRExprNodeBoolean::ExtendIndexScanCondition(TKDRScanSearchCondition& ScanCondition,
                                                   const TKDRIndexDef* IndexDef, TKDRBaseExpression* Expression) {
  if (Operator != doISNULL && Operator != doISNOTNULL) return;
  const TKDRExprNodeField* field = IndexField();
  if (field == nullptr) return;
  if (field->LCursor == nullptr) throw EKDRException(20254, "Pointer is nil");
  const TKDRVariant null(field->FBaseFieldType);
  AddValueToScanCondition(null, field->LCursor, ScanCondition.KeyFieldCount, field->FFieldNo, IndexDef, Expression,
                          ScanCondition);
}

}  // namespace kdr
