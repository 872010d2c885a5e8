// Comparison of raw values with null handling.
#include "engine/foundation/KDRVariantCompare.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/foundation/KDRVariantConvert.h"
#include "platform/AnsiText.h"
#include "platform/WideText.h"

namespace kdr {

namespace {

// The bytes are copied out, so p needs no alignment; T must have exactly the width in which the
// value is stored.
template <class T>
T ReadRaw(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Uses only == and <, so a NaN would come out as greater from both sides. OrderFloat takes NaNs
// out before it calls this.
template <class T>
TKDRCompareResult Order(T l, T r) {
  return l == r ? cmprEqual : (l < r ? cmprLower : cmprGreater);
}

TKDRCompareResult FromSign(int c) { return c == 0 ? cmprEqual : (c < 0 ? cmprLower : cmprGreater); }

// Floats in one total order: NaN below every number and equal to NaN (so that
// B-tree keys stay ordered), -0 equal to +0.
TKDRCompareResult OrderFloat(double l, double r) {
  const bool ln = std::isnan(l), rn = std::isnan(r);
  if (ln || rn) return ln && rn ? cmprEqual : (ln ? cmprLower : cmprGreater);
  return Order(l, r);
}

// A range test: it holds as long as the integer types stay next to each other in the enumeration.
bool IsIntegerType(TKDRBaseFieldType t) { return t >= bftSignedInt8 && t <= bftUnsignedInt32; }

// An integer of any integer type as a 64-bit number.
int64_t IntegerValue(const void* p, TKDRBaseFieldType t) {
  switch (t) {
    case bftSignedInt8: return ReadRaw<int8_t>(p);
    case bftSignedInt16: return ReadRaw<int16_t>(p);
    case bftSignedInt32: return ReadRaw<int32_t>(p);
    case bftSignedInt64: return ReadRaw<int64_t>(p);
    case bftUnsignedInt8: return ReadRaw<uint8_t>(p);
    case bftUnsignedInt16: return ReadRaw<uint16_t>(p);
    // Also catches every type without a case above, so callers must pass integer types only. Both
    // calls in CompareValues do.
    default: return ReadRaw<uint32_t>(p);
  }
}

// With Length >= 0 at most that many bytes are read and the terminator may be missing; with a
// negative Length it must be there.
size_t AnsiLength(const void* p, int32_t Length) {
  const auto* c = static_cast<const char*>(p);
  return Length >= 0 ? strnlen(c, static_cast<size_t>(Length)) : std::strlen(c);
}

// Length counts 16-bit units, not bytes. Units are put together from single bytes, low byte first,
// so the buffer may start at an odd address.
std::u16string WideText(const void* p, int32_t Length) {
  const auto* b = static_cast<const uint8_t*>(p);
  std::u16string text;
  for (int64_t i = 0; Length < 0 || i < Length; ++i) {
    const char16_t c = static_cast<char16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

// One side converted to type To into Converted, or the side itself when no
// conversion is needed.
const void* ConvertedSide(const void* P, TKDRBaseFieldType From, TKDRBaseFieldType To,
                          TKDRMemBlock<uint8_t>& Converted) {
  if (From == To || !P) return P;
  // The new buffer belongs to Converted, which must live until the comparison is done. The size -1
  // makes text sources run to their terminator.
  Converted.Reset(ConvertValue(P, -1, From, To));
  return Converted.Get();
}

}  // namespace

// The null flags are decided first, so the pointer of a null side is never read. After that both
// sides are brought to one type and the switch on that type picks the ordering rule.
TKDRCompareResult CompareValues(const void* Left, const void* Right, TKDRBaseFieldType LeftType,
                                TKDRBaseFieldType RightType, bool LeftIsNull, bool RightIsNull, int32_t Length,
                                bool CaseInsensitive) {
  if (LeftIsNull && RightIsNull) return cmprBothNull;
  if (LeftIsNull) return cmprLeftNull;
  if (RightIsNull) return cmprRightNull;

  // Integers of two integer types are compared as numbers: converted to their
  // common type a negative signed value would turn into a large unsigned one.
  if (IsIntegerType(LeftType) && IsIntegerType(RightType) && Left && Right)
    return Order(IntegerValue(Left, LeftType), IntegerValue(Right, RightType));

  TKDRBaseFieldType type = LeftType;
  TKDRMemBlock<uint8_t> leftConverted, rightConverted;
  // CLOBs go through here even when both types are equal, because the switch below has no case for
  // them: two bftClob values become bftChar.
  if (LeftType != RightType || LeftType == bftClob || LeftType == bftWideClob) {
    type = GetResultBaseFieldType(LeftType, RightType, true);
    if (type == bftUnknown)
      throw EKDRException(30044, "Cannot compare Incompatible DataTypes: '%s' and '%s'",
                          {GetBaseFieldTypeName(LeftType), GetBaseFieldTypeName(RightType)});
    // Either call can also throw, since ConvertValue raises its own error for a value it cannot
    // convert, such as the text "soon" against a date.
    Left = ConvertedSide(Left, LeftType, type, leftConverted);
    Right = ConvertedSide(Right, RightType, type, rightConverted);
  }
  // Catches a side whose flag says not null but whose pointer is null; ConvertedSide hands such a
  // pointer through unchanged.
  if (!Left || !Right) throw EKDRException(30140, "Value is Null");

  switch (type) {
    case bftChar:
    case bftVarchar:
    case bftBytes: {
      // Length is applied after the conversion, so a number turned into text is cut too. bftBytes
      // values also end at their first zero byte.
      const plat::AnsiStringView l(static_cast<const plat::AnsiChar*>(Left), AnsiLength(Left, Length));
      const plat::AnsiStringView r(static_cast<const plat::AnsiChar*>(Right), AnsiLength(Right, Length));
      return FromSign(plat::CompareAnsiText(l, r, CaseInsensitive));
    }
    case bftWideChar:
    case bftWideVarchar:
      return FromSign(plat::CompareWideText(WideText(Left, Length), WideText(Right, Length), CaseInsensitive));
    case bftSignedInt8:
    case bftSignedInt16:
    case bftSignedInt32:
    case bftSignedInt64:
    case bftUnsignedInt8:
    case bftUnsignedInt16:
    case bftUnsignedInt32:
      // Two integer types were settled above, so a logical against an integer ends here: true has
      // been converted to 1 and equals an integer 1.
      return Order(IntegerValue(Left, type), IntegerValue(Right, type));
    case bftDate:
    case bftTime:
      return Order(ReadRaw<int32_t>(Left), ReadRaw<int32_t>(Right));
    case bftSingle:
      return OrderFloat(ReadRaw<float>(Left), ReadRaw<float>(Right));
    case bftDouble:
    case bftExtended:
    case bftCurrency:
      // All three types are stored as an 8-byte double.
      return OrderFloat(ReadRaw<double>(Left), ReadRaw<double>(Right));
    case bftDateTime: {
      // The day is in the first four bytes and the milliseconds in the next four; the time decides
      // only between equal days.
      const TKDRCompareResult byDay = Order(ReadRaw<int32_t>(Left), ReadRaw<int32_t>(Right));
      if (byDay != cmprEqual) return byDay;
      return Order(ReadRaw<int32_t>(static_cast<const uint8_t*>(Left) + 4),
                   ReadRaw<int32_t>(static_cast<const uint8_t*>(Right) + 4));
    }
    case bftLogical:
      // Both sides are reduced to a truth value first, so the stored numbers 5 and -1 are equal,
      // and false comes before true.
      return Order(ReadRaw<int16_t>(Left) != 0, ReadRaw<int16_t>(Right) != 0);
    default:
      // Two values of the same type without an order, such as two BLOBs, skip the common type step
      // and end here.
      throw EKDRException(30047, "Unknown DataType: '%s'", {GetBaseFieldTypeName(type)});
  }
}

// Passes all arguments on to CompareValues, so the same exceptions can leave it.
int CompareValuesOrder(const void* Left, const void* Right, TKDRBaseFieldType LeftType, TKDRBaseFieldType RightType,
                       bool LeftIsNull, bool RightIsNull, int32_t Length, bool CaseInsensitive) {
  switch (CompareValues(Left, Right, LeftType, RightType, LeftIsNull, RightIsNull, Length, CaseInsensitive)) {
    case cmprEqual:
    case cmprBothNull: return 0;
    case cmprGreater:
    case cmprRightNull: return 1;
    // Takes cmprLower and cmprLeftNull: a null on the left sorts first.
    default: return -1;
  }
}

}  // namespace kdr
