// Aggregate nodes.
#include "engine/query/KDRExpressionsAggregates.h"

#include <limits>

#include "engine/foundation/KDRExcept.h"
#include "engine/query/KDRRelationalAlgebra.h"
#include "platform/SysUtils.h"

namespace kdr {

namespace {

bool IsNarrowIntegerType(TKDRBaseFieldType t) {
  return (t >= bftSignedInt8 && t <= bftSignedInt32) || (t >= bftUnsignedInt8 && t <= bftUnsignedInt32);
}

}  // namespace

bool TKDRExprNodeAggregated::TValueLess::operator()(const std::unique_ptr<TKDRVariant>& a,
                                                    const std::unique_ptr<TKDRVariant>& b) const {
  return a->Compare(*b, false, CaseInsensitive, false) == cmprLower;
}

TKDRExprNodeAggregated::TKDRExprNodeAggregated(TKDRDataOperator Op)
    : TKDRExprNode(Op, true, false), FTaken(TValueLess{true}) {}

TKDRExprNodeAggregated::TKDRExprNodeAggregated(TKDRDataOperator Op, bool aDistinct, TKDRExprNodePtr Node)
    : TKDRExprNode(Op, std::move(Node), true, false), distinct(aDistinct), FTaken(TValueLess{true}) {}

void TKDRExprNodeAggregated::Init() {
  count = 0;
  Value.Clear(bftUnknown);
  if (Operator == doAVG) AvgSum.Clear(bftUnknown);
  FTaken.clear();
}

bool TKDRExprNodeAggregated::TakeDistinct(const TKDRVariant& Item) {
  auto copy = std::make_unique<TKDRVariant>();
  copy->Assign(Item, true);
  return FTaken.insert(std::move(copy)).second;
}

void TKDRExprNodeAggregated::Accumulate() {
  if (Operator == doCOUNTALL) {
    if (count == std::numeric_limits<int32_t>::max()) throw plat::EIntOverflow("Integer overflow");
    ++count;
    return;
  }
  if (Operator < doSUM || Operator > doCOUNT || Children.empty()) RaiseUnknownOperator(30134, Operator);
  TKDRVariant item;
  item.Assign(*GetChild(0)->GetDataValue(), false);
  if (item.GetIsNull()) return;
  switch (Operator) {
    case doSUM:
      if (!item.IsNumericDataType())
        throw EKDRException(30132, "Not numeric argument in numeric operator '%s'", {"SUM"});
      if (distinct && !TakeDistinct(item)) return;
      if (Value.GetIsNull()) {
        Value.Assign(item, true);
        // Integers of 32 bits and less are summed in 64 bits, the declared
        // type of their sum, so that a large group does not wrap.
        if (IsNarrowIntegerType(Value.GetDataType())) Value.Cast(bftSignedInt64);
      } else {
        Value.Add(item);
      }
      return;
    case doAVG:
      if (!item.IsNumericDataType())
        throw EKDRException(30133, "Not numeric argument in numeric operator '%s'", {"AVG"});
      if (distinct && !TakeDistinct(item)) return;
      if (count == std::numeric_limits<int32_t>::max()) throw plat::EIntOverflow("Integer overflow");
      if (AvgSum.GetIsNull()) {
        AvgSum.Assign(item, true);
        if (AvgSum.GetDataType() != bftDouble) AvgSum.Cast(bftDouble);
      } else {
        AvgSum.Add(item);
      }
      ++count;
      return;
    case doMIN:
    case doMAX: {
      if (Value.GetIsNull()) {
        Value.Assign(item, true);
        return;
      }
      const TKDRCompareResult r = item.Compare(Value, true, true, false);
      if ((Operator == doMIN && r == cmprLower) || (Operator == doMAX && r == cmprGreater)) Value.Assign(item, true);
      return;
    }
    case doCOUNT:
      if (distinct && !TakeDistinct(item)) return;
      if (count == std::numeric_limits<int32_t>::max()) throw plat::EIntOverflow("Integer overflow");
      ++count;
      return;
    default: RaiseUnknownOperator(30134, Operator);
  }
}

bool TKDRExprNodeAggregated::CanBeAssigned(TKDRAO* AO, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor, bool) {
  if (AO == nullptr || !AO->IsAOGroupBy()) return false;
  return TKDRExprNode::CanBeAssigned(AO, ParentQueryAO, ParentCursor, false);
}

TKDRVariant* TKDRExprNodeAggregated::GetDataValue() {
  switch (Operator) {
    case doAVG: {
      Value.Assign(AvgSum, true);
      if (Value.GetIsNull()) return &Value;
      TKDRVariant divisor(bftDouble);
      divisor.SetAsDouble(count);
      Value.Division(divisor);
      return &Value;
    }
    case doCOUNT:
    case doCOUNTALL:
      Value.Clear(bftSignedInt32);
      Value.SetAsInteger(count);
      return &Value;
    default: return &Value;
  }
}

TKDRAdvancedFieldType TKDRExprNodeAggregated::GetDataType() {
  switch (Operator) {
    case doSUM: {
      if (Children.empty()) return aftUnknown;
      const TKDRAdvancedFieldType t = GetChild(0)->GetDataType();
      if (t == aftSingle || t == aftDouble || t == aftExtended || t == aftCurrency) return t;
      return aftLargeint;
    }
    case doAVG: return Children.empty() ? aftUnknown : aftDouble;
    case doMIN:
    case doMAX: return Children.empty() ? aftUnknown : GetChild(0)->GetDataType();
    case doCOUNT:
    case doCOUNTALL: return aftInteger;
    default: return aftUnknown;
  }
}

int32_t TKDRExprNodeAggregated::GetDataSize() {
  if ((Operator == doMIN || Operator == doMAX) && !Children.empty()) return GetChild(0)->GetDataSize();
  return TKDRExprNode::GetDataSize();
}

}  // namespace kdr
