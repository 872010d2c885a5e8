// Currency conversions and text forms.
#include "platform/Currency.h"

#include <cmath>

#include "platform/Locale.h"
#include "platform/SysUtils.h"

namespace plat {

// Moves amounts between double, text and the scaled 64-bit integer. The Try functions return false
// on failure and leave Result untouched, while DoubleToCurrency and StrToCurr wrap them and throw
// EConvertError. Text is read into a digit string and scaled with integers, not through a double,
// so the full range keeps its last decimal. Reading and writing both take the decimal separator
// from FormatSettings(), so written text reads back only under the same separator.
bool TryDoubleToCurrency(double Value, Currency& Result) {
  if (!std::isfinite(Value)) return false;
  const double scaled = std::nearbyint(Value * Currency::Scale);
  // 2^63 is exactly representable; every double below it fits in int64.
  if (scaled < -9223372036854775808.0 || scaled >= 9223372036854775808.0) return false;
  Result.Value = static_cast<int64_t>(scaled);
  return true;
}

Currency DoubleToCurrency(double Value) {
  Currency result;
  if (!TryDoubleToCurrency(Value, result)) throw EConvertError("Currency value out of range");
  return result;
}

std::string CurrToStr(Currency Value) {
  const bool negative = Value.Value < 0;
  // Negated as unsigned, because the lowest int64 has no positive counterpart: it gives 2^63 here,
  // where negating the signed value would overflow.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(Value.Value) : static_cast<uint64_t>(Value.Value);
  std::string text = std::to_string(magnitude / Currency::Scale);
  uint64_t fraction = magnitude % Currency::Scale;
  if (fraction != 0) {
    std::string digits = std::to_string(fraction);
    // Restores the leading zeros that to_string drops: a fraction of 50 becomes "0050", then "005"
    // once the trailing zero goes.
    digits.insert(0, 4 - digits.size(), '0');
    while (digits.back() == '0') digits.pop_back();
    text += FormatSettings().DecimalSeparator;
    text += digits;
  }
  return negative ? "-" + text : text;
}

bool TryStrToCurr(std::string_view Text, Currency& Result) {
  size_t i = 0;
  while (i < Text.size() && Text[i] == ' ') ++i;
  size_t end = Text.size();
  while (end > i && Text[end - 1] == ' ') --end;
  bool negative = false;
  if (i < end && (Text[i] == '+' || Text[i] == '-')) negative = Text[i++] == '-';
  // The significant digits and the power of ten of the last one.
  std::string digits;
  int64_t exponent = 0;
  bool anyDigit = false;
  for (; i < end && Text[i] >= '0' && Text[i] <= '9'; ++i) {
    anyDigit = true;
    if (!digits.empty() || Text[i] != '0') digits += Text[i];
  }
  if (i < end && Text[i] == FormatSettings().DecimalSeparator) {
    for (++i; i < end && Text[i] >= '0' && Text[i] <= '9'; ++i) {
      anyDigit = true;
      // A zero right after the point is not stored but still lowers the exponent: "0.05" gives
      // digits "5" and exponent -2.
      if (!digits.empty() || Text[i] != '0') digits += Text[i];
      --exponent;
    }
  }
  if (!anyDigit) return false;
  if (i < end && (Text[i] == 'E' || Text[i] == 'e')) {
    ++i;
    bool negativeExponent = false;
    if (i < end && (Text[i] == '+' || Text[i] == '-')) negativeExponent = Text[i++] == '-';
    if (i >= end || Text[i] < '0' || Text[i] > '9') return false;
    int64_t e = 0;
    for (; i < end && Text[i] >= '0' && Text[i] <= '9'; ++i)
      if (e < 100'000) e = e * 10 + (Text[i] - '0');
    exponent += negativeExponent ? -e : e;
  }
  if (i != end) return false;

  if (digits.empty()) {
    Result = Currency{};
    return true;
  }
  // Scaled amount = digits x 10^(exponent + 4), rounded to an integer: the
  // first Kept digits stand before the point (Kept may be negative or exceed
  // the digits, which then are followed by zeros).
  const int64_t count = static_cast<int64_t>(digits.size());
  // "1.00015" has digits 100015 and exponent -5, so kept is 5: magnitude 10001, dropped digit 5,
  // nothing after it, and the odd 10001 rounds to 10002.
  const int64_t kept = count + exponent + 4;
  if (kept > 19) return false;
  unsigned __int128 magnitude = 0;
  for (int64_t k = 0; k < kept; ++k) magnitude = magnitude * 10 + (k < count ? digits[k] - '0' : 0);
  // With kept at 0 the first digit itself decides the rounding ("0.00006" gives 1); below 0 the
  // amount is under a tenth of the last place and stays 0.
  if (kept >= 0 && kept < count) {
    const int dropped = digits[kept] - '0';
    bool restNonZero = false;
    for (int64_t k = kept + 1; k < count; ++k) restNonZero = restNonZero || digits[k] != '0';
    if (dropped > 5 || (dropped == 5 && (restNonZero || (magnitude & 1)))) magnitude += 1;
  }
  const unsigned __int128 limit = negative ? (static_cast<unsigned __int128>(1) << 63)
                                           : (static_cast<unsigned __int128>(1) << 63) - 1;
  if (magnitude > limit) return false;
  Result.Value = negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(magnitude)) : static_cast<int64_t>(magnitude);
  return true;
}

Currency StrToCurr(std::string_view Text) {
  Currency result;
  if (!TryStrToCurr(Text, result)) throw EConvertError(Format("'%s' is not a valid floating point value", {Text}));
  return result;
}

}  // namespace plat
