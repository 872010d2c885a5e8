// Conversions of the platform's variant.
#include "engine/dataset/KDRDBVariantConvert.h"

#include <cmath>

#include "platform/AnsiText.h"
#include "platform/Currency.h"
#include "platform/DateTime.h"
#include "platform/Locale.h"
#include "platform/NumText.h"
#include "platform/WideText.h"

namespace plat {

namespace {

// Marked noreturn so that the conversions can end with this call and need no return value after
// it.
[[noreturn]] void CastError() { throw EVariantTypeCastError("Could not convert variant to the type wanted"); }

// Boolean and currency also carry their value in GetInt but are left out, because callers read
// them differently: true as -1, currency through its scale.
bool IsIntegerKind(TVarType t) {
  switch (t) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool IsVariantText(const Variant& V) {
  const TVarType t = V.GetVarType();
  // varOleStr is tested by itself; the range covers the other string kinds.
  return t == varOleStr || (t >= varString && t <= varLastStringKind);
}

bool IsVariantAnsi(const Variant& V) {
  const TVarType t = V.GetVarType();
  return t != varUString && t >= varString && t <= varLastStringKind;
}

bool IsVariantReal(const Variant& V) {
  const TVarType t = V.GetVarType();
  return t == varSingle || t == varDouble || t == varDate;
}

// Text is converted directly, and other kinds take the detour through their UTF-8 form. Null and
// empty therefore give an empty string.
std::u16string VariantToWide(const Variant& V) {
  const TVarType t = V.GetVarType();
  if (t == varOleStr || t == varUString) return V.GetWide();
  if (t >= varString && t <= varLastStringKind) return AnsiToWide(V.GetAnsi());
  return Utf8ToWide(VariantToUtf8(V));
}

std::string VariantToUtf8(const Variant& V) {
  const TVarType t = V.GetVarType();
  if (t == varEmpty || t == varNull) return {};
  // Tested before the range below, which also takes in varUString and would read it as ANSI.
  if (t == varOleStr || t == varUString) return WideToUtf8(V.GetWide());
  if (t >= varString && t <= varLastStringKind) return AnsiToUtf8(V.GetAnsi());
  if (t == varBoolean) return V.GetInt() ? "True" : "False";
  if (IsIntegerKind(t)) return std::to_string(V.GetInt());
  if (t == varCurrency) return CurrToStr(Currency::FromScaled(V.GetInt()));
  if (t == varDate) return DateTimeToStr(V.GetReal());
  if (t == varSingle || t == varDouble) return FloatToStr(V.GetReal());
  CastError();
}

// Empty gives 0, but null matches no branch and raises.
int64_t VariantToInt64(const Variant& V) {
  const TVarType t = V.GetVarType();
  if (t == varEmpty) return 0;
  if (t == varBoolean) return V.GetInt() ? -1 : 0;
  if (IsIntegerKind(t)) return V.GetInt();
  // Rounds to the nearest integer, by default with halves to the even one: 2.5 gives 2 and 3.5
  // gives 4.
  if (t == varCurrency) return int64_t(std::nearbyint(double(V.GetInt()) / Currency::Scale));
  if (IsVariantReal(V)) {
    const double r = std::nearbyint(V.GetReal());
    // The bounds are -2^63 inclusive and 2^63 exclusive, as the largest int64 has no exact double.
    // The negated test also catches NaN, for which both comparisons are false.
    if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)) CastError();
    return int64_t(r);
  }
  if (IsVariantText(V)) {
    int64_t r;
    if (TryStrToInt64(VariantToUtf8(V), r)) return r;
  }
  CastError();
}

double VariantToDouble(const Variant& V) {
  const TVarType t = V.GetVarType();
  if (t == varEmpty) return 0;
  if (t == varBoolean) return V.GetInt() ? -1 : 0;
  if (IsIntegerKind(t)) return double(V.GetInt());
  if (t == varCurrency) return double(V.GetInt()) / Currency::Scale;
  if (IsVariantReal(V)) return V.GetReal();
  if (IsVariantText(V)) {
    double r;
    // Text is read with the decimal separator of the locale; text that does not parse falls
    // through to the error.
    if (TryStrToFloat(VariantToUtf8(V), r, FormatSettings().DecimalSeparator)) return r;
  }
  CastError();
}

// Text may be one of the two words in any case or else a number, so "0" is false and "-1" is true.
// Other text raises, and so does null.
bool VariantToBool(const Variant& V) {
  if (IsVariantText(V)) {
    const std::u16string w = VariantToWide(V);
    if (CompareWideText(w, u"True", true) == 0) return true;
    if (CompareWideText(w, u"False", true) == 0) return false;
  }
  return VariantToDouble(V) != 0;
}

bool VariantsEqual(const Variant& Value, const Variant& Key, bool CaseInsensitive, bool Partial) {
  // Null and empty count as the same here, and neither equals a real value.
  if (Value.IsNull() || Key.IsNull() || Value.IsEmpty() || Key.IsEmpty())
    return (Value.IsNull() || Value.IsEmpty()) && (Key.IsNull() || Key.IsEmpty());
  // One text side is enough for a text comparison, so the integer 5 equals the text "5".
  if (IsVariantText(Value) || IsVariantText(Key)) {
    std::u16string v = VariantToWide(Value);
    const std::u16string k = VariantToWide(Key);
    // Cuts the value to the length of the key: "Smith" with the key "Sm" is compared as "Sm". A
    // shorter value is left as it is and does not match.
    if (Partial && v.size() > k.size()) v.resize(k.size());
    return CompareWideText(v, k, CaseInsensitive) == 0;
  }
  // Both sides are compared as doubles, so Boolean true equals -1 and not 1.
  return VariantToDouble(Value) == VariantToDouble(Key);
}

bool VariantsIdentical(const Variant& A, const Variant& B) {
  // Stricter than VariantsEqual: the integer 5 and the double 5.0 differ here.
  if (A.GetVarType() != B.GetVarType()) return false;
  if (A.IsArray()) {
    if (A.GetArrayLowBound() != B.GetArrayLowBound() || A.GetArray().size() != B.GetArray().size()) return false;
    for (size_t i = 0; i < A.GetArray().size(); ++i)
      if (!VariantsIdentical(A.GetArray()[i], B.GetArray()[i])) return false;
    return true;
  }
  // A NaN differs from itself, so the second test lets two NaN values count as identical.
  return A.GetInt() == B.GetInt() && (A.GetReal() == B.GetReal() || (A.GetReal() != A.GetReal() && B.GetReal() != B.GetReal())) &&
         A.GetWide() == B.GetWide() && A.GetAnsi() == B.GetAnsi();
}

}  // namespace plat
