// TKDRVariant: negation, the four arithmetic operations and comparison.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRVariant.h"
#include "engine/foundation/KDRVariantConvert.h"
#include "platform/MathErrors.h"

namespace kdr {

namespace {

enum class TOperator { Add, Sub, Mul, Division };

constexpr int32_t MSecsPerDay = 86'400'000;

// This range test holds only while the signed integer enumerators stand together, from
// bftSignedInt8 to bftSignedInt64, with no other type between them.
bool IsSignedIntegerType(TKDRBaseFieldType t) { return t >= bftSignedInt8 && t <= bftSignedInt64; }
bool IsUnsignedIntegerType(TKDRBaseFieldType t) { return t >= bftUnsignedInt8 && t <= bftUnsignedInt32; }

// A 64-bit result cut to the width of an integer type, in its stored form.
void IntegerBytes(uint64_t v, TKDRBaseFieldType t, uint8_t* out, int32_t& size) {
  switch (t) {
    case bftSignedInt8:
    case bftUnsignedInt8: size = 1; break;
    case bftSignedInt16:
    case bftUnsignedInt16: size = 2; break;
    case bftSignedInt32:
    case bftUnsignedInt32: size = 4; break;
    default: size = 8; break;
  }
  // Low byte first, whatever the machine's byte order. Dropping the high bytes is what makes a
  // result wrap: 100 + 100 in bftSignedInt8 is 200, hex C8, which reads back as -56.
  for (int32_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Integer operation in two's complement; division truncates toward zero,
// signed or unsigned by the type, and the one overflowing quotient (the
// smallest number divided by -1) wraps like the other operations.
uint64_t IntegerOp(int64_t a, int64_t b, bool isSigned, TOperator op) {
  // Signed overflow is undefined in C++, while unsigned wraps. Sum, difference and product have
  // the same low bits either way, so only division looks at isSigned.
  const auto ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
  switch (op) {
    case TOperator::Add: return ua + ub;
    case TOperator::Sub: return ua - ub;
    case TOperator::Mul: return ua * ub;
    case TOperator::Division:
      if (b == 0) throw plat::EDivByZero();
      if (!isSigned) return ua / ub;
      // The smallest int64_t divided by -1 has no int64_t result, so a / b would be undefined;
      // negating in unsigned form gives the same quotient for the other numbers.
      if (b == -1) return 0 - ua;
      return static_cast<uint64_t>(a / b);
  }
  return 0;
}

// A 32-bit operation of dates, times and date-time parts, wrapping.
int32_t Int32Op(int32_t a, int32_t b, TOperator op) {
  return static_cast<int32_t>(static_cast<uint32_t>(IntegerOp(a, b, true, op)));
}

// The floating-point operation with the run-time library's default
// floating-point settings: invalid operations, division of a finite non-zero
// number by zero and overflow of a finite result raise.
double FloatOp(double a, double b, TOperator op) {
  double r = 0;
  switch (op) {
    case TOperator::Add: r = a + b; break;
    case TOperator::Sub: r = a - b; break;
    case TOperator::Mul: r = a * b; break;
    case TOperator::Division:
      // Zero divisors are sorted out before dividing: 0 / 0 is invalid and 1 / 0 a division by
      // zero, while infinity / 0 goes on and gives an infinity.
      if (b == 0 && !std::isnan(a)) {
        if (a == 0) throw plat::EInvalidOp();
        if (std::isfinite(a)) throw plat::EZeroDivide();
      }
      r = a / b;
      break;
  }
  if (std::isnan(r) && !std::isnan(a) && !std::isnan(b)) throw plat::EInvalidOp();
  if (std::isinf(r) && std::isfinite(a) && std::isfinite(b)) throw plat::EOverflow();
  return r;
}

const char* OperatorText(TOperator op) {
  switch (op) {
    case TOperator::Add: return "+";
    case TOperator::Sub: return "-";
    case TOperator::Mul: return "*";
    default: return "/";
  }
}

int32_t OperatorCode(TOperator op) {
  switch (op) {
    case TOperator::Add: return 30124;
    case TOperator::Sub: return 30125;
    case TOperator::Mul: return 30126;
    default: return 30127;
  }
}

// The typed readers convert when v has another type, so Operate can read its right operand in the
// common type without casting it.
int64_t IntegerOfType(const TKDRVariant& v, TKDRBaseFieldType t) {
  switch (t) {
    case bftSignedInt8: return v.GetAsShortint();
    case bftSignedInt16: return v.GetAsSmallint();
    case bftSignedInt32: return v.GetAsInteger();
    case bftSignedInt64: return v.GetAsInt64();
    case bftUnsignedInt8: return v.GetAsByte();
    case bftUnsignedInt16: return v.GetAsWord();
    default: return v.GetAsCardinal();
  }
}

double FloatOfType(const TKDRVariant& v, TKDRBaseFieldType t) {
  switch (t) {
    case bftSingle: return v.GetAsSingle();
    case bftDouble: return v.GetAsDouble();
    case bftExtended: return v.GetAsExtended();
    default: return v.GetAsCurrency();
  }
}

}  // namespace

void TKDRVariant::InvertValue() {
  if (GetIsNull()) return;
  uint8_t raw[8];
  int32_t size = 0;
  if (IsSignedIntegerType(FDataType) || IsUnsignedIntegerType(FDataType)) {
    // Unsigned values are negated as the signed type of their width and cut
    // back into their own type: the same two's complement negation.
    IntegerBytes(0 - static_cast<uint64_t>(IntegerOfType(*this, FDataType)), FDataType, raw, size);
    // Byte 5 becomes 0 - 5, whose low byte is 251; -128 as bftSignedInt8 becomes 128, which in one
    // byte is -128 again.
    WriteValue(raw, size, FDataType);
    return;
  }
  switch (FDataType) {
    case bftSingle: SetAsSingle(-GetAsSingle()); return;
    case bftDouble: SetAsDouble(-GetAsDouble()); return;
    case bftExtended: SetAsExtended(-GetAsExtended()); return;
    case bftCurrency: SetAsCurrency(-GetAsCurrency()); return;
    case bftDate: SetAsKDRDate(Int32Op(0, GetAsKDRDate(), TOperator::Sub)); return;
    case bftLogical: SetAsBoolean(!GetAsBoolean()); return;
    default:
      throw EKDRException(30123, "Cannot invert value with not numeric type '%s'", {GetBaseFieldTypeName(FDataType)});
  }
}

namespace {

// The result of an operation, computed apart from the value so that a failure
// leaves the value as it was.
void Operate(TKDRVariant& Self, const TKDRVariant& Value, TOperator op, TKDRVariant& Result) {
  const TKDRBaseFieldType type = GetResultBaseFieldType(Self.GetDataType(), Value.GetDataType(), false);
  Result.Assign(Self, true);
  // The typed writers convert to the type the value already has, so Result must have the common
  // type before one of them stores the outcome.
  Result.Cast(type);
  if (IsStringFieldType(type)) {
    if (op != TOperator::Add)
      throw EKDRException(OperatorCode(op), "Not numeric argument in numeric operator '%s'", {OperatorText(op)});
    if (IsWideStringFieldType(type))
      Result.SetAsWideString(Result.GetAsWideString() + Value.GetAsWideString());
    else
      Result.SetAsAnsiString(Result.GetAsAnsiString() + Value.GetAsAnsiString());
    return;
  }
  if (IsSignedIntegerType(type) || IsUnsignedIntegerType(type)) {
    const uint64_t r = IntegerOp(IntegerOfType(Result, type), IntegerOfType(Value, type), IsSignedIntegerType(type), op);
    uint8_t raw[8];
    int32_t size = 0;
    IntegerBytes(r, type, raw, size);
    Result.SetData(raw, size, type, true);
    return;
  }
  switch (type) {
    case bftSingle: {
      const double r = FloatOp(Result.GetAsSingle(), Value.GetAsSingle(), op);
      // FloatOp works in double and misses a result too large for float: 3e38 * 10 is finite there
      // but above the float limit of about 3.4e38. An infinity from an infinite operand is let
      // through.
      if (std::isfinite(r) && std::fabs(r) > std::numeric_limits<float>::max()) throw plat::EOverflow();
      Result.SetAsSingle(static_cast<float>(r));
      return;
    }
    case bftDouble:
    case bftExtended:
    case bftCurrency: {
      const double r = FloatOp(FloatOfType(Result, type), FloatOfType(Value, type), op);
      uint8_t raw[8];
      std::memcpy(raw, &r, 8);
      Result.SetData(raw, 8, type, true);
      return;
    }
    case bftDate: Result.SetAsKDRDate(Int32Op(Result.GetAsKDRDate(), Value.GetAsKDRDate(), op)); return;
    // There is no carry, as a time has no day part to take it: 86000000 + 1000000 gives 87000000,
    // more than a day.
    case bftTime: Result.SetAsKDRTime(Int32Op(Result.GetAsKDRTime(), Value.GetAsKDRTime(), op)); return;
    case bftDateTime: {
      const TKDRDateTime a = Result.GetAsKDRDateTime(), b = Value.GetAsKDRDateTime();
      // The operator is applied to each part by itself, for products and quotients too. A division
      // therefore raises when either part of the divisor is zero.
      int64_t day = Int32Op(a.Date, b.Date, op);
      int64_t ms = Int32Op(a.Time, b.Time, op);
      // Whole days of a millisecond part beyond the day carry into the day
      // part; a negative millisecond part is left as it is.
      if (ms > MSecsPerDay - 1) {
        // Day 1 with 80000000 ms plus day 0 with 10000000 ms gives 90000000 ms: one day carries,
        // making day 2, and 3600000 ms remain. The quotient must be taken before ms is reduced.
        day += ms / MSecsPerDay;
        ms %= MSecsPerDay;
      }
      Result.SetAsKDRDateTime({static_cast<int32_t>(day), static_cast<int32_t>(ms)});
      return;
    }
    // The operator is not looked at here: all four give the logical or.
    case bftLogical: Result.SetAsBoolean(Result.GetAsBoolean() || Value.GetAsBoolean()); return;
    default:
      throw EKDRException(OperatorCode(op), "Not numeric argument in numeric operator '%s'", {OperatorText(op)});
  }
}

}  // namespace

// Nulls are settled before Operate, which sees two real values. Text plus null keeps the text, and
// a null text takes over Value with its type, so null VARCHAR + 3 becomes the integer 3. For other
// types a null on either side gives null of the left type.
void TKDRVariant::Add(const TKDRVariant& Value) {
  if (Value.GetIsNull()) {
    if (!IsStringFieldType(FDataType)) Clear(FDataType);
    return;
  }
  if (GetIsNull()) {
    if (IsStringFieldType(FDataType)) Assign(Value, true);
    return;
  }
  TKDRVariant result;
  Operate(*this, Value, TOperator::Add, result);
  // Copied because result frees its buffer at the end of the method. The copy also replaces any
  // link to a borrowed buffer, which is thus not written.
  Assign(result, true);
}

// Unlike in Add, text is no special case: a null on either side gives null of the left type, and
// no type error is raised.
void TKDRVariant::Sub(const TKDRVariant& Value) {
  if (Value.GetIsNull()) {
    Clear(FDataType);
    return;
  }
  if (GetIsNull()) return;
  TKDRVariant result;
  Operate(*this, Value, TOperator::Sub, result);
  Assign(result, true);
}

void TKDRVariant::Mul(const TKDRVariant& Value) {
  if (Value.GetIsNull()) {
    Clear(FDataType);
    return;
  }
  if (GetIsNull()) return;
  TKDRVariant result;
  Operate(*this, Value, TOperator::Mul, result);
  Assign(result, true);
}

// The null tests come before the zero test inside Operate, so null / 0 is null and not an error.
void TKDRVariant::Division(const TKDRVariant& Value) {
  if (Value.GetIsNull()) {
    Clear(FDataType);
    return;
  }
  if (GetIsNull()) return;
  TKDRVariant result;
  Operate(*this, Value, TOperator::Division, result);
  Assign(result, true);
}

TKDRCompareResult TKDRVariant::Compare(const TKDRVariant& Value, bool TrueFalseNullLogic, bool CaseInsensitive,
                                       bool PartialKey) const {
  // left and right may point into these buffers, so they must live until CompareValues returns.
  std::vector<uint8_t> leftScratch, rightScratch;
  const bool leftNull = GetIsNull(), rightNull = Value.GetIsNull();
  const void* left = leftNull ? nullptr : ReadableData(leftScratch);
  const void* right = rightNull ? nullptr : Value.ReadableData(rightScratch);
  // StrLen gives -1 for a null or a value that is not text, the same as without PartialKey, so the
  // flag matters only when Value is text.
  const TKDRCompareResult r = CompareValues(left, right, FDataType, Value.FDataType, leftNull, rightNull,
                                            PartialKey ? Value.StrLen() : -1, CaseInsensitive);
  // Without three-valued logic a null counts as lower than any value and equal to another null,
  // which gives it a definite place in an order.
  if (TrueFalseNullLogic) return r;
  switch (r) {
    case cmprLeftNull: return cmprLower;
    case cmprRightNull: return cmprGreater;
    case cmprBothNull: return cmprEqual;
    default: return r;
  }
}

}  // namespace kdr
