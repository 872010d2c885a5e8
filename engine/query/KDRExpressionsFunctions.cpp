// Arithmetic and string function nodes.
#include "engine/query/KDRExpressionsFunctions.h"

#include <cmath>
#include <limits>
#include <random>

#include "engine/foundation/KDRDecimalRounding.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRStrUtils.h"
#include "engine/query/KDRLexerReservedWords.h"
#include "engine/query/KDRExpressionsConversions.h"
#include "platform/MathErrors.h"
#include "platform/Variant.h"

namespace kdr {

namespace {

// The integer a floating-point result stands for; a value that no 32-bit
// integer holds (NaN, infinities, numbers past 32 bits) fails as the
// conversion of the value would.
int32_t ToInteger(double Value) {
  // The test is written as a negated range so that NaN, for which both comparisons are false, also
  // lands in the throw. Both limits are exact doubles and are accepted themselves. Without the
  // check the cast below would be undefined for values out of range.
  if (!(Value >= -2147483648.0 && Value <= 2147483647.0))
    throw EKDRException(30051, "Cannot cast from '%s' to '%s'",
                        {GetBaseFieldTypeName(bftDouble), GetBaseFieldTypeName(bftSignedInt32)});
  // The cast cuts off a fraction, so callers round with ceil, floor or nearbyint first.
  return static_cast<int32_t>(Value);
}

// The run-time library's floating-point errors for a function result: a
// result that is not a number from an argument that is one is an invalid
// operation; an infinite result from finite arguments is a pole (division by
// zero) or an overflow.
double CheckedResult(double Argument, double Result, bool InfinityIsPole) {
  // SQRT(-1) gives NaN from a number and fails here, while a NaN argument passes through as NaN.
  if (std::isnan(Result) && !std::isnan(Argument)) throw plat::EInvalidOp();
  // LOG(0) is minus infinity and counts as a pole; EXP(1000) is plus infinity and counts as an
  // overflow. An infinite argument may give an infinite result without an error.
  if (std::isinf(Result) && std::isfinite(Argument)) {
    if (InfinityIsPole) throw plat::EZeroDivide();
    throw plat::EOverflow();
  }
  return Result;
}

// X to the whole power N by repeated squaring: at most 62 multiplications
// for any N; a negative power is the reciprocal.
double IntegerPower(double X, int64_t N) {
  // Power passes exponents of at most 2147483647 in magnitude, so the negation cannot overflow.
  uint64_t n = N < 0 ? static_cast<uint64_t>(-N) : static_cast<uint64_t>(N);
  double result = 1, base = X;
  // The bits of n are read from the lowest up, and base holds X to the power of the current bit.
  // For n = 13 (binary 1101) the result goes X, X^5, X^13 while base goes X, X^2, X^4, X^8.
  while (n != 0) {
    if (n & 1) result *= base;
    n >>= 1;
    // The squaring after the last bit is skipped, since its result would not be used.
    if (n != 0) base *= base;
  }
  if (N < 0) {
    // The power can be 0 because X is 0 or because it became too small for a double: 0.1 to the
    // power -400 ends here too.
    if (result == 0) throw plat::EZeroDivide();
    result = 1 / result;
  }
  // The test comes after the reciprocal on purpose: 10 to the power -400 first reaches infinity,
  // becomes 1 / infinity = 0 and is a valid result, while 10 to the power 400 fails.
  if (std::isinf(result) && std::isfinite(X)) throw plat::EOverflow();
  return result;
}

double Power(double X, double Y) {
  // This comes first, so any base to the power 0 is 1, including 0.
  if (Y == 0) return 1;
  // Zero is settled here for positive exponents, so that POWER(0, 0.5) does not go through the
  // logarithm of 0.
  if (X == 0 && Y > 0) return 0;
  // Whole exponents avoid the logarithm, which makes negative bases possible: POWER(-2, 3) is -8.
  // The limit keeps the exponent within what IntegerPower expects; an infinite or NaN exponent
  // does not pass the test.
  if (Y == std::trunc(Y) && std::fabs(Y) <= 2147483647.0) return IntegerPower(X, static_cast<int64_t>(Y));
  // What is left needs the logarithm of X, which a negative number does not have: POWER(-8, 0.5)
  // fails here.
  if (X < 0) throw plat::EInvalidOp();
  const double result = std::exp(Y * std::log(X));
  if (std::isinf(result) && std::isfinite(X) && std::isfinite(Y)) throw plat::EOverflow();
  return result;
}

// A pseudo-random integer r with 0 <= r < N; for a negative N, N < r <= 0;
// RAND(0) is 0.
int32_t RandomBelow(int32_t N) {
  // Without this return, range - 1 below would be -1 and turn into the largest unsigned number.
  if (N == 0) return 0;
  // One generator serves all calls. It is seeded on the first one, and later calls continue its
  // sequence.
  static std::mt19937_64 generator{std::random_device{}()};
  // The negation is done in 64 bits because the smallest 32-bit integer has no 32-bit counterpart.
  const int64_t range = N < 0 ? -int64_t{N} : int64_t{N};
  // The distribution includes both ends, hence range - 1: N = 5 draws from 0 to 4, and N = -3
  // draws 0 to 2, which is negated below.
  const auto r = static_cast<int64_t>(std::uniform_int_distribution<uint64_t>(0, static_cast<uint64_t>(range - 1))(generator));
  return static_cast<int32_t>(N < 0 ? -r : r);
}

// ABS through the platform variant, so that the result keeps the argument's
// kind; a negative integer whose magnitude its kind cannot hold widens to 64
// bits, and the smallest 64-bit integer has no magnitude at all.
plat::Variant Absolute(const plat::Variant& V) {
  switch (V.GetVarType()) {
    case plat::varShortInt:
    case plat::varSmallint:
    case plat::varInteger:
    case plat::varInt64: {
      const int64_t x = V.GetInt();
      if (x >= 0) return V;
      // This must come before the negation, which would overflow for this one value.
      if (x == std::numeric_limits<int64_t>::min()) throw plat::EIntOverflow("Integer overflow");
      const int64_t magnitude = -x;
      // Only the smallest value of a kind fails its test below: -128 as a short integer has the
      // magnitude 128, leaves the switch and is returned as a 64-bit integer.
      switch (V.GetVarType()) {
        case plat::varShortInt:
          if (magnitude <= 127) return plat::Variant::FromShortInt(static_cast<int8_t>(magnitude));
          break;
        case plat::varSmallint:
          if (magnitude <= 32767) return plat::Variant::FromSmallint(static_cast<int16_t>(magnitude));
          break;
        case plat::varInteger:
          if (magnitude <= 2147483647) return plat::Variant::FromInteger(static_cast<int32_t>(magnitude));
          break;
        default: break;
      }
      return plat::Variant::FromInt64(magnitude);
    }
    // Negative zero and NaN are not below 0, so they are returned unchanged.
    case plat::varDouble: return V.GetReal() < 0 ? plat::Variant::FromDouble(-V.GetReal()) : V;
    case plat::varDate: return V.GetReal() < 0 ? plat::Variant::FromDate(-V.GetReal()) : V;
    default: return V;  // unsigned kinds, Booleans and texts are never below 0
  }
}

// Characters up to the space trimmed from the start and / or the end.
template <class Text, class Unit>
Text Trimmed(const Text& S, bool Leading, bool Trailing, Unit Space) {
  size_t begin = 0, end = S.size();
  // Units are compared as unsigned numbers, so one of a signed type with its high bit set counts
  // as large and is not trimmed as if it were below the space.
  auto code = [](auto c) { return static_cast<uint32_t>(c); };
  // For "\t a b \r\n" begin stops at 2 and end at 5, which leaves "a b". In a text of blanks alone
  // begin reaches end, the second loop does nothing and the result is empty.
  if (Leading)
    while (begin < end && code(S[begin]) <= code(Space)) ++begin;
  if (Trailing)
    while (end > begin && code(S[end - 1]) <= code(Space)) --end;
  return S.substr(begin, end - begin);
}

// Up to Length characters of S from the 1-based Start (below 1 counts as 1).
template <class Text>
Text SubText(const Text& S, int64_t Start, int64_t Length) {
  // Moving the start does not shorten the length: 'abcdef' FROM 0 FOR 2 gives 'ab', not 'a'.
  if (Start < 1) Start = 1;
  // substr throws for a position past the end, so such a start must be caught here.
  if (Length <= 0 || Start > static_cast<int64_t>(S.size())) return Text();
  // substr itself limits the count to what is left: 'abc' FROM 2 FOR 99 gives 'bc'.
  return S.substr(static_cast<size_t>(Start - 1), static_cast<size_t>(Length));
}

// The functions of one floating-point argument with a floating-point result.
bool IsRealFunction(TKDRDataOperator Op) {
  // GetDataValue and GetDataType both rely on this list. An operator added here also needs a case
  // in GetDataValue's last switch; without one it would drop into the default branch and be
  // computed as SIGN.
  switch (Op) {
    case doACOS:
    case doASIN:
    case doATAN:
    case doCOS:
    case doSIN:
    case doEXP:
    case doLOG:
    case doSQRT: return true;
    default: return false;
  }
}

// Counts the units of the stored string. A wide text is UTF-16, so a character outside the basic
// plane counts as two. Null counts as 0.
int32_t TextLength(const TKDRVariant& V) {
  if (V.GetIsNull()) return 0;
  if (V.IsWideStringDataType()) return static_cast<int32_t>(V.GetAsWideString().size());
  return static_cast<int32_t>(V.GetAsAnsiString().size());
}

}  // namespace

// ---------------------------------------------------------------------------
// TKDRExprNodeArithmetic

uint8_t TKDRExprNodeArithmetic::RoundingModeOfKeyword(int32_t KeywordId) {
  switch (KeywordId) {
    case rwHALFEVEN: return drHalfEven;
    case rwHALFPOS: return drHalfPos;
    case rwHALFNEG: return drHalfNeg;
    case rwHALFDOWN: return drHalfDown;
    case rwHALFUP: return drHalfUp;
    case rwRNDNEG: return drRndNeg;
    case rwRNDPOS: return drRndPos;
    case rwRNDDOWN: return drRndDown;
    case rwRNDUP: return drRndUp;
    default: return drNone;
  }
}

// The result is written into the node's own Value and a pointer to it is returned, so the next
// evaluation of the same node overwrites it. The switch handles the operators and ABS, the blocks
// after it the functions that read their arguments as numbers.
TKDRVariant* TKDRExprNodeArithmetic::GetDataValue() {
  switch (Operator) {
    case doADD:
    case doMUL: {
      // The first operand is copied, so the folding below changes the copy and not the child's
      // value. 1 - 2 - 3 arrives as 1, -2, -3 and goes 1, -1, -4.
      Value.Assign(*GetChild(0)->GetDataValue(), true);
      for (int32_t i = 1; i < GetChildCount(); ++i) {
        const TKDRVariant* operand = GetChild(i)->GetDataValue();
        if (Operator == doADD)
          Value.Add(*operand);
        else
          Value.Mul(*operand);
      }
      return &Value;
    }
    case doSUB:
      Value.Assign(*GetChild(0)->GetDataValue(), true);
      Value.InvertValue();
      return &Value;
    case doDIV:
      Value.Assign(*GetChild(0)->GetDataValue(), true);
      Value.Division(*GetChild(1)->GetDataValue());
      return &Value;
    case doSQR: {
      // The child is evaluated once and its value used twice; a second evaluation could give
      // another number, for example with SQR(RAND(5)).
      const TKDRVariant* operand = GetChild(0)->GetDataValue();
      Value.Assign(*operand, true);
      Value.Mul(*operand);
      return &Value;
    }
    case doABS: {
      const TKDRVariant* argument = GetChild(0)->GetDataValue();
      const TKDRBaseFieldType type = argument->GetDataType();
      // The range test depends on the floating-point types standing next to each other in the
      // enumeration. Nulls are kept out and take the variant path, whatever their type.
      if (!argument->GetIsNull() && ((type >= bftSingle && type <= bftExtended) || type == bftCurrency)) {
        // Floating-point and currency values keep their own type.
        Value.Assign(*argument, true);
        if (Value.GetAsDouble() < 0) Value.InvertValue();
        return &Value;
      }
      // The remaining types go through the variant, where Absolute may widen the integer kind. A
      // null leaves Value cleared, so ABS(NULL) is a null of type bftUnknown.
      const plat::Variant v = argument->GetAsVariant();
      Value.Clear(bftUnknown);
      if (!v.IsNull()) Value.SetAsVariant(Absolute(v));
      return &Value;
    }
    default: break;
  }

  if (Operator == doRAND) {
    const int32_t n = GetChild(0)->GetDataValue()->GetAsInteger();
    Value.Clear(bftSignedInt32);
    Value.SetAsInteger(RandomBelow(n));
    return &Value;
  }
  if (Operator == doPOWER) {
    const double x = GetChild(0)->GetDataValue()->GetAsDouble();
    const double y = GetChild(1)->GetDataValue()->GetAsDouble();
    // The result is computed before Value is touched, so a failing power leaves the previous
    // result as it was.
    const double result = Power(x, y);
    Value.Clear(bftDouble);
    Value.SetAsDouble(result);
    return &Value;
  }
  if (Operator == doROUND) {
    const double x = GetChild(0)->GetDataValue()->GetAsDouble();
    if (GetChildCount() == 1) {
      // nearbyint makes sure the number is whole before ToInteger cuts off fractions; a rounding
      // result slightly below 3 would otherwise become 2. Ties go to the even neighbour: 2.5 gives
      // 2 and 3.5 gives 4.
      const int32_t result = ToInteger(std::nearbyint(KDRDecimalRound(x, 0, drHalfEven)));
      Value.Clear(bftSignedInt32);
      Value.SetAsInteger(result);
      return &Value;
    }
    const int32_t digits = GetChild(1)->GetDataValue()->GetAsInteger();
    uint8_t mode = drHalfEven;
    // The third argument arrives as the integer id of a rounding keyword; without it ties go to
    // even.
    if (GetChildCount() >= 3) mode = RoundingModeOfKeyword(GetChild(2)->GetDataValue()->GetAsInteger());
    const double result = KDRDecimalRound(x, digits, mode);
    Value.Clear(bftDouble);
    Value.SetAsDouble(result);
    return &Value;
  }

  // The operator is checked before the argument is read, so an unknown operator is reported as
  // such even when the argument would fail too.
  if (!IsRealFunction(Operator) && Operator != doCEIL && Operator != doFLOOR && Operator != doSIGN)
    RaiseUnknownOperator(30121, Operator);
  const double x = GetChild(0)->GetDataValue()->GetAsDouble();
  double real = 0;
  switch (Operator) {
    case doACOS: real = CheckedResult(x, std::acos(x), false); break;
    case doASIN: real = CheckedResult(x, std::asin(x), false); break;
    case doATAN: real = CheckedResult(x, std::atan(x), false); break;
    case doCOS: real = CheckedResult(x, std::cos(x), false); break;
    case doSIN: real = CheckedResult(x, std::sin(x), false); break;
    case doEXP: real = CheckedResult(x, std::exp(x), false); break;
    // The logarithm is the one function here whose infinite result counts as a division by zero; a
    // negative argument gives NaN and fails as an invalid operation.
    case doLOG: real = CheckedResult(x, std::log(x), true); break;
    case doSQRT: real = CheckedResult(x, std::sqrt(x), false); break;
    // CEIL, FLOOR and SIGN end up here. They give a 32-bit integer and return on their own instead
    // of reaching the double result after the switch.
    default: {
      int32_t integer = 0;
      // In the SIGN part negative zero is neither above nor below 0 and gives 0.
      if (Operator == doCEIL)
        integer = ToInteger(std::ceil(x));
      else if (Operator == doFLOOR)
        integer = ToInteger(std::floor(x));
      else if (std::isnan(x))
        ToInteger(x);  // fails: NaN has no sign
      else
        integer = x > 0 ? 1 : (x < 0 ? -1 : 0);
      Value.Clear(bftSignedInt32);
      Value.SetAsInteger(integer);
      return &Value;
    }
  }
  Value.Clear(bftDouble);
  Value.SetAsDouble(real);
  return &Value;
}

// The answer comes from the operator, the number of arguments and the declared types of the
// children, without computing a value. It has to be kept in step with the types GetDataValue sets.
TKDRAdvancedFieldType TKDRExprNodeArithmetic::GetDataType() {
  if (IsRealFunction(Operator)) return aftDouble;
  switch (Operator) {
    case doABS:
    case doSQR: return GetChild(0)->GetDataType();
    case doPOWER: return aftDouble;
    case doCEIL:
    case doFLOOR:
    case doRAND:
    case doSIGN: return aftInteger;
    // This is the same split by argument count as in GetDataValue: ROUND(x) is an integer,
    // ROUND(x, n) a double.
    case doROUND: return GetChildCount() == 1 ? aftInteger : aftDouble;
    default: return TKDRExprNode::GetDataType();
  }
}

// ---------------------------------------------------------------------------
// TKDRExprNodeStringFunction

void TKDRExprNodeStringFunction::PrepareArgument(int32_t Index, TKDRVariant& Result) const {
  Result.Assign(*GetChild(Index)->GetDataValue(), true);
  // The cast works on the copy, so the child's value keeps its type. Wide texts are strings
  // already and stay wide.
  if (!Result.IsStringDataType()) Result.Cast(bftVarchar);
}

TKDRVariant* TKDRExprNodeStringFunction::GetDataValue() {
  switch (Operator) {
    case doCONCAT:
      // Making the first operand a text is what turns Add into concatenation: 12 || 3 gives "123"
      // and not 15. The other operands can then be added as they are.
      PrepareArgument(0, Value);
      for (int32_t i = 1; i < GetChildCount(); ++i) Value.Add(*GetChild(i)->GetDataValue());
      return &Value;
    case doUPPER:
    case doLOWER:
    case doTRIM:
    case doLTRIM:
    case doRTRIM: {
      PrepareArgument(0, Value);
      // The null is returned before any setter runs, so UPPER(NULL) stays null and does not become
      // an empty text.
      if (Value.GetIsNull()) return &Value;
      // TRIM sets both flags, LTRIM only leading and RTRIM only trailing; UPPER and LOWER do not
      // use them.
      const bool leading = Operator != doRTRIM, trailing = Operator != doLTRIM;
      if (Value.IsWideStringDataType()) {
        // The text is taken out as a separate copy because the setters below replace the contents
        // of Value.
        const std::u16string text = Value.GetAsWideString();
        if (Operator == doUPPER)
          Value.SetAsWideString(KDRWideUpperCase(text));
        else if (Operator == doLOWER)
          Value.SetAsWideString(KDRWideLowerCase(text));
        else
          Value.SetAsWideString(Trimmed(text, leading, trailing, u' '));
      } else {
        const plat::AnsiString text = Value.GetAsAnsiString();
        if (Operator == doUPPER)
          Value.SetAsAnsiString(plat::AnsiUpperCase(text));
        else if (Operator == doLOWER)
          Value.SetAsAnsiString(plat::AnsiLowerCase(text));
        else
          Value.SetAsAnsiString(Trimmed(text, leading, trailing, plat::ToAnsiChar(' ')));
      }
      return &Value;
    }
    case doLENGTH: {
      // A separate variant holds the text, since Value becomes the integer result. A null argument
      // gives 0.
      TKDRVariant argument;
      PrepareArgument(0, argument);
      Value.Clear(bftSignedInt32);
      Value.SetAsInteger(TextLength(argument));
      return &Value;
    }
    case doPOS: {
      TKDRVariant sought, searched;
      PrepareArgument(0, sought);
      PrepareArgument(1, searched);
      size_t at = std::u16string::npos;
      // One wide argument is enough for both to be searched as wide texts.
      if (sought.IsWideStringDataType() || searched.IsWideStringDataType()) {
        const std::u16string needle = sought.GetAsWideString();
        // find reports an empty text at index 0, which would become position 1; skipping it makes
        // an empty or null sought text give 0.
        if (!needle.empty()) at = searched.GetAsWideString().find(needle);
      } else {
        const plat::AnsiString needle = sought.GetAsAnsiString();
        if (!needle.empty()) at = searched.GetAsAnsiString().find(needle);
      }
      Value.Clear(bftSignedInt32);
      // The index found counts from 0 and SQL positions from 1, which leaves 0 free for "not
      // found".
      Value.SetAsInteger(at == std::u16string::npos ? 0 : static_cast<int32_t>(at) + 1);
      return &Value;
    }
    case doSUBSTRING: {
      PrepareArgument(0, Value);
      // Start and length are read before the null test below, so a null start or length fails even
      // when the text is null as well.
      const int64_t start = GetChild(1)->GetDataValue()->GetAsInteger();
      // Without FOR the whole text length is used. That is enough from any start, and SubText cuts
      // the surplus: 'abcdef' FROM 3 asks for 6 characters and gets 'cdef'.
      const int64_t length = GetChildCount() >= 3 ? GetChild(2)->GetDataValue()->GetAsInteger() : TextLength(Value);
      if (Value.GetIsNull()) return &Value;
      if (Value.IsWideStringDataType())
        Value.SetAsWideString(SubText(Value.GetAsWideString(), start, length));
      else
        Value.SetAsAnsiString(SubText(Value.GetAsAnsiString(), start, length));
      return &Value;
    }
    default: RaiseUnknownOperator(30131, Operator);
  }
}

TKDRAdvancedFieldType TKDRExprNodeStringFunction::GetDataType() {
  switch (Operator) {
    case doUPPER:
    case doLOWER:
    case doTRIM:
    case doLTRIM:
    case doRTRIM:
    case doSUBSTRING: {
      const TKDRAdvancedFieldType t = GetChild(0)->GetDataType();
      // Text types are declared as they are, long texts become the matching string type, and
      // anything else keeps the argument's type: UPPER of an integer is declared as an integer.
      if (IsStringAdvancedFieldType(t)) return t;
      const TKDRBaseFieldType base = AdvancedToBaseFieldType(t);
      if (base == bftClob) return aftString;
      if (base == bftWideClob) return aftWideString;
      return t;
    }
    case doLENGTH:
    case doPOS: return aftInteger;
    default: return TKDRExprNode::GetDataType();
  }
}

int32_t TKDRExprNodeStringFunction::GetDataSize() {
  switch (Operator) {
    case doCONCAT: {
      const TKDRAdvancedFieldType t = GetDataType();
      // The sum is kept in 64 bits so that it can pass the 32-bit limit and be caught by the check
      // in the loop.
      int64_t size = 0;
      // The loop takes the children by reference because a cast replaces the pointer in the list
      // itself.
      for (TKDRExprNodePtr& child : Children) {
        // The test for an existing cast keeps repeated size requests from wrapping an operand
        // again. The new cast takes over the old child and then its place in the list.
        if (child->GetDataType() != t && dynamic_cast<TKDRExprNodeCast*>(child.get()) == nullptr)
          child = std::make_unique<TKDRExprNodeCast>(std::move(child), t, nullptr);
        size += child->GetDataSize();
        if (size > std::numeric_limits<int32_t>::max()) throw plat::EIntOverflow("Integer overflow");
      }
      return static_cast<int32_t>(size);
    }
    case doUPPER:
    case doLOWER:
    case doTRIM:
    case doLTRIM:
    // Trimming can only shorten the text, so the argument's size serves as an upper limit.
    case doRTRIM: return GetChild(0)->GetDataSize();
    case doSUBSTRING: {
      const int32_t size = GetChild(0)->GetDataSize();
      // A size of 0 on a text means that the argument gives no limit, as with a null constant;
      // then the FOR length or 4096 takes its place. A known size is returned whole, whatever
      // start and length are.
      if (size != 0 || !IsStringAdvancedFieldType(GetDataType())) return size;
      // The length argument is evaluated while the size is being asked for, so a null there fails
      // at this point already.
      return GetChildCount() >= 3 ? GetChild(2)->GetDataValue()->GetAsInteger() : 4096;
    }
    default: return 0;
  }
}

}  // namespace kdr
