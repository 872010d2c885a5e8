// Aggregate nodes.
#include "engine/query/KDRExpressionsAggregates.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRVariantConvert.h"
#include "engine/query/KDRRelationalAlgebra.h"
#include "platform/MathErrors.h"
#include "platform/SysUtils.h"

namespace kdr {

namespace {

// Computes the SQL aggregates of one group by folding the argument's values into a running state
// and turning that state into a result on demand. Init empties the state, Accumulate folds in the
// current row, and GetDataValue reads the outcome without disturbing the state. SUM, MIN and MAX
// build their result directly in Value, AVG keeps AvgSum and count, and the counts keep count
// alone. A null Value or AvgSum marks a group that has taken nothing yet, so Init must run before
// the first row of a group. Sums first try a fast addition in place and fall back to
// TKDRVariant::Add for other type pairs.
bool IsNarrowIntegerType(TKDRBaseFieldType t) {
  return (t >= bftSignedInt8 && t <= bftSignedInt32) || (t >= bftUnsignedInt8 && t <= bftUnsignedInt32);
}

// The integer value of Item when it is of an integer type, read from its
// stored little-endian form as the conversions read it.
bool IntegerValue(const TKDRVariant& Item, int64_t& Result) {
  const uint8_t* p = Item.GetPData();
  int32_t size = 0;
  bool isSigned = true;
  switch (Item.GetDataType()) {
    case bftSignedInt8: size = 1; break;
    case bftSignedInt16: size = 2; break;
    case bftSignedInt32: size = 4; break;
    case bftSignedInt64: size = 8; break;
    case bftUnsignedInt8: size = 1; isSigned = false; break;
    case bftUnsignedInt16: size = 2; isSigned = false; break;
    case bftUnsignedInt32: size = 4; isSigned = false; break;
    default: return false;
  }
  // Fewer stored bytes than the type needs would make the loop below read past the data.
  if (p == nullptr || Item.GetDataSize() < size) return false;
  uint64_t v = 0;
  for (int32_t i = 0; i < size; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  // Extends the sign of a narrow negative value: a signed 8-bit 0xFE has bit 7 set, so the upper
  // 56 bits are filled and the result is -2. Eight-byte values are left out because they are
  // complete and a shift by 64 is undefined.
  if (isSigned && size < 8 && (v >> (8 * size - 1)) != 0) v |= ~uint64_t{0} << (8 * size);
  Result = static_cast<int64_t>(v);
  return true;
}

// Adds Item to Sum in place where Sum is a 64-bit integer sum or a double sum
// and Item a number those sums take as they are: the same value and the same
// overflow errors as TKDRVariant::Add, without its copies of the sum. False
// when Add has to do it.
bool AddInPlace(TKDRVariant& Sum, const TKDRVariant& Item) {
  const TKDRBaseFieldType type = Sum.GetDataType();
  if (Sum.GetIsNull() || Sum.GetIsDataLinked() || Item.GetIsNull()) return false;
  // An item that would change the type of the sum, such as a double met by a 64-bit integer sum,
  // is left to Add.
  if (GetResultBaseFieldType(type, Item.GetDataType(), false) != type) return false;
  int64_t integer = 0;
  const bool isInteger = IntegerValue(Item, integer);
  if (type == bftSignedInt64 && Sum.GetDataSize() == 8) {
    if (!isInteger) return false;
    // Adds as unsigned because signed overflow is undefined in C++. The sum wraps in two's
    // complement: 9223372036854775807 plus 1 gives -9223372036854775808.
    Sum.SetAsInt64(static_cast<int64_t>(static_cast<uint64_t>(Sum.GetAsInt64()) + static_cast<uint64_t>(integer)));
    return true;
  }
  if (type == bftDouble && Sum.GetDataSize() == 8) {
    double b = 0;
    if (isInteger)
      b = static_cast<double>(integer);
    else if (Item.GetDataType() == bftDouble && Item.GetDataSize() == 8)
      b = Item.GetAsDouble();
    else
      return false;
    const double a = Sum.GetAsDouble(), r = a + b;
    // A NaN that neither operand brought along, as from infinity plus minus infinity, is an error,
    // while a NaN operand simply passes through.
    if (std::isnan(r) && !std::isnan(a) && !std::isnan(b)) throw plat::EInvalidOp();
    // Two finite operands giving infinity have overflowed, as 1e308 + 1e308 does. An operand that
    // is already infinite raises nothing.
    if (std::isinf(r) && std::isfinite(a) && std::isfinite(b)) throw plat::EOverflow();
    Sum.SetAsDouble(r);
    return true;
  }
  return false;
}

}  // namespace

bool TKDRExprNodeAggregated::TValueLess::operator()(const std::unique_ptr<TKDRVariant>& a,
                                                    const std::unique_ptr<TKDRVariant>& b) const {
  // The set treats two values as the same when neither is lower than the other, so with case
  // ignored "a" and "A" count as one value.
  return a->Compare(*b, false, CaseInsensitive, false) == cmprLower;
}

TKDRExprNodeAggregated::TKDRExprNodeAggregated(TKDRDataOperator Op)
    : TKDRExprNode(Op, true, false), FTaken(TValueLess{true}) {}

TKDRExprNodeAggregated::TKDRExprNodeAggregated(TKDRDataOperator Op, bool aDistinct, TKDRExprNodePtr Node)
    : TKDRExprNode(Op, std::move(Node), true, false), distinct(aDistinct), FTaken(TValueLess{true}) {}

void TKDRExprNodeAggregated::Init() {
  count = 0;
  // The cleared value also drops the type of the last group, so the first value of the next group
  // decides it anew.
  Value.Clear(bftUnknown);
  if (Operator == doAVG) AvgSum.Clear(bftUnknown);
  FTaken.clear();
}

bool TKDRExprNodeAggregated::TakeDistinct(const TKDRVariant& Item) {
  auto copy = std::make_unique<TKDRVariant>();
  // The set outlives the row, and the argument's value is replaced when the next row is evaluated,
  // so the entry must hold data of its own.
  copy->Assign(Item, true);
  return FTaken.insert(std::move(copy)).second;
}

void TKDRExprNodeAggregated::Accumulate() {
  if (Operator == doCOUNTALL) {
    // Checked before the increment, so the count stays at 2147483647 when the error is raised.
    if (count == std::numeric_limits<int32_t>::max()) throw plat::EIntOverflow("Integer overflow");
    ++count;
    return;
  }
  // Relies on the ordinals of SUM to COUNT being contiguous, 34 to 38; COUNT(*), 39, has already
  // returned above.
  if (Operator < doSUM || Operator > doCOUNT || Children.empty()) RaiseUnknownOperator(30134, Operator);
  TKDRVariant item;
  item.Assign(*GetChild(0)->GetDataValue(), false);
  // Nulls leave before the numeric check and before DISTINCT, so they neither raise an error nor
  // enter the set of taken values.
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
      } else if (!AddInPlace(Value, item)) {
        Value.Add(item);
      }
      return;
    case doAVG:
      if (!item.IsNumericDataType())
        throw EKDRException(30133, "Not numeric argument in numeric operator '%s'", {"AVG"});
      if (distinct && !TakeDistinct(item)) return;
      // Tested before the sum changes, so that AvgSum and count keep describing the same values.
      if (count == std::numeric_limits<int32_t>::max()) throw plat::EIntOverflow("Integer overflow");
      if (AvgSum.GetIsNull()) {
        AvgSum.Assign(item, true);
        // Averages are summed as doubles from the first value on: 1 and 2 give 3.0, which
        // GetDataValue divides by 2 to 1.5.
        if (AvgSum.GetDataType() != bftDouble) AvgSum.Cast(bftDouble);
      } else if (!AddInPlace(AvgSum, item)) {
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
      // Equal values do not replace the one held: for MIN over "b", "A", "a" the "A" replaces "b",
      // and "a" then compares equal and is dropped.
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
      // Divides a copy in Value and leaves AvgSum whole, so the result can be read again or more
      // rows added.
      Value.Assign(AvgSum, true);
      // A group without values returns here, before a division by a count of 0.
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
      // Floating and currency arguments keep their type; others are declared 64-bit, matching the
      // cast Accumulate applies to narrow integers.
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
  // The result is one of the argument's own values, so its declared size is the argument's.
  if ((Operator == doMIN || Operator == doMAX) && !Children.empty()) return GetChild(0)->GetDataSize();
  return TKDRExprNode::GetDataSize();
}

}  // namespace kdr
