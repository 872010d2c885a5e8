// Reading and writing numbers as text.
#include "platform/NumText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/Locale.h"
#include "platform/SysUtils.h"

namespace plat {

namespace {

// Shared reader of both integer widths: the magnitude must fit in Bits bits
// (hexadecimal) or in the signed range (decimal).
bool TryReadInteger(std::string_view text, int bits, int64_t& value) {
  // Leading blanks are skipped but trailing ones are not: "5 " fails in the digit loop.
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  }
  // A sign or prefix without digits, such as "-" or "$", is refused here, as is empty text.
  if (i >= text.size()) return false;
  // For 32 bits the limit is 4294967295 in hexadecimal, 2147483647 in decimal and 2147483648 after
  // a minus, so the lowest value can be read. 64-bit hexadecimal has its own case because shifting
  // a 64-bit number by 64 is undefined.
  const uint64_t limit = base == 16 ? (bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1)
                                    : (uint64_t{1} << (bits - 1)) - (negative ? 0 : 1);
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    // Tested before multiplying, so the magnitude can't wrap. After 214748364 a digit 8 is
    // refused, since (2147483647 - 8) / 10 is 214748363; with a minus the limit is one higher and
    // it passes.
    if (magnitude > (limit - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) return false;
    magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  // Two's complement: a hexadecimal number may fill the sign bit.
  uint64_t bitsValue = negative ? (~magnitude + 1) : magnitude;
  // Narrowing to 32 bits first extends the sign from bit 31, so "$FFFFFFFF" becomes -1 and not
  // 4294967295.
  if (bits == 32) {
    value = static_cast<int32_t>(static_cast<uint32_t>(bitsValue));
  } else {
    value = static_cast<int64_t>(bitsValue);
  }
  return true;
}

}  // namespace

// Value is written only on success; on failure the caller's variable keeps what it had.
bool TryStrToInt(std::string_view Text, int32_t& Value) {
  int64_t v;
  if (!TryReadInteger(Text, 32, v)) return false;
  Value = static_cast<int32_t>(v);
  return true;
}

bool TryStrToInt64(std::string_view Text, int64_t& Value) { return TryReadInteger(Text, 64, Value); }

int32_t StrToInt(std::string_view Text) {
  int32_t v;
  if (!TryStrToInt(Text, v)) throw EConvertError(Format("'%s' is not a valid integer value", {Text}));
  return v;
}

int64_t StrToInt64(std::string_view Text) {
  int64_t v;
  if (!TryStrToInt64(Text, v)) throw EConvertError(Format("'%s' is not a valid integer value", {Text}));
  return v;
}

bool TryStrToFloat(std::string_view Text, double& Value, char DecimalSeparator) {
  size_t b = 0, e = Text.size();
  while (b < e && Text[b] == ' ') ++b;
  while (e > b && Text[e - 1] == ' ') --e;
  // Checked by our own grammar, then handed to the locale-independent reader
  // with "." as the separator.
  std::string normal;
  size_t i = b;
  // A leading plus is dropped because std::from_chars doesn't accept one.
  if (i < e && (Text[i] == '+' || Text[i] == '-')) {
    if (Text[i] == '-') normal += '-';
    ++i;
  }
  // leadingExponent places the first non-zero digit, reading the number as 0.d... x
  // 10^leadingExponent: "123.4" gives 3 and "0.005" gives -2. It serves to tell overflow from
  // underflow further down.
  int digits = 0, leadingExponent = 0;
  bool seenNonZero = false;
  for (; i < e && Text[i] >= '0' && Text[i] <= '9'; ++i, ++digits) {
    normal += Text[i];
    if (Text[i] != '0') seenNonZero = true;
    if (seenNonZero) ++leadingExponent;
  }
  if (i < e && Text[i] == DecimalSeparator) {
    normal += '.';
    ++i;
    for (; i < e && Text[i] >= '0' && Text[i] <= '9'; ++i, ++digits) {
      normal += Text[i];
      if (!seenNonZero) {
        if (Text[i] != '0')
          seenNonZero = true;
        else
          --leadingExponent;
      }
    }
  }
  // One digit on either side of the separator is enough: "5." and ".5" pass, while "." and "INF"
  // are refused.
  if (digits == 0) return false;
  int64_t exponent = 0;
  if (i < e && (Text[i] == 'e' || Text[i] == 'E')) {
    normal += 'e';
    ++i;
    if (i < e && (Text[i] == '+' || Text[i] == '-')) normal += Text[i++];
    const size_t start = i;
    for (; i < e && Text[i] >= '0' && Text[i] <= '9'; ++i) {
      normal += Text[i];
      // Growth stops at six digits, so a very long exponent can't overflow the integer; its size
      // is needed just for the range decision.
      if (exponent < 100000) exponent = exponent * 10 + (Text[i] - '0');
    }
    if (i == start) return false;
    // The character before the exponent's digits is its sign, or the 'e' itself when no sign was
    // given.
    if (normal[normal.size() - (i - start) - 1] == '-') exponent = -exponent;
  }
  if (i != e) return false;
  double v = 0;
  const auto result = std::from_chars(normal.data(), normal.data() + normal.size(), v);
  if (result.ptr != normal.data() + normal.size()) return false;
  // from_chars reports both directions with the same code and leaves v unset. "1e400" gives 1 +
  // 400 and is refused; "-1e-400" gives 1 - 400 and becomes -0.0.
  if (result.ec == std::errc::result_out_of_range) {
    // Too large is refused; too small (a negative decimal exponent) is zero.
    if (leadingExponent + exponent > 0) return false;
    v = normal[0] == '-' ? -0.0 : 0.0;
  } else if (result.ec != std::errc()) {
    return false;
  }
  Value = v;
  return true;
}

double StrToFloat(std::string_view Text, char DecimalSeparator) {
  double v;
  if (!TryStrToFloat(Text, v, DecimalSeparator))
    throw EConvertError(Format("'%s' is not a valid floating point value", {Text}));
  return v;
}

// With 15 digits 0.1 + 0.2 is written "0.3", but some doubles don't read back to the same value.
// Negative zero loses its sign, and the NAN and INF texts are refused by TryStrToFloat.
std::string FloatToStr(double Value, char DecimalSeparator) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value > 0 ? "INF" : "-INF";
  if (Value == 0) return "0";
  // 15 significant digits, correctly rounded: d.dddddddddddddde[+-]x
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", Value);
  std::string text(buf);
  const bool negative = text[0] == '-';
  if (negative) text.erase(0, 1);
  const size_t ePos = text.find('e');
  // Skips index 1, the separator snprintf wrote. 150 is printed as 1.50000000000000e+02, which
  // leaves digits "15" and exponent 3.
  std::string digits = text.substr(0, 1) + text.substr(2, ePos - 2);
  const int exponent = std::atoi(text.c_str() + ePos + 1) + 1;  // digits are 0.ddd x 10^exponent
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  // Scientific form starts at 1E15 and below 0.0001: 0.0001 has exponent -3 and stays "0.0001",
  // while 0.00001 has -4 and becomes "1E-5".
  if (exponent > 15 || exponent < -3) {
    out += digits[0];
    if (digits.size() > 1) {
      out += DecimalSeparator;
      out += digits.substr(1);
    }
    out += 'E';
    out += std::to_string(exponent - 1);
  } else if (exponent <= 0) {
    out += '0';
    out += DecimalSeparator;
    out.append(static_cast<size_t>(-exponent), '0');
    out += digits;
  } else {
    // Zeros stripped earlier are put back for whole numbers: "15" with exponent 3 gives "150".
    // Otherwise the separator goes after exponent digits: "125" with 2 gives "12.5".
    if (digits.size() <= static_cast<size_t>(exponent)) {
      out += digits;
      out.append(static_cast<size_t>(exponent) - digits.size(), '0');
    } else {
      out += digits.substr(0, static_cast<size_t>(exponent));
      out += DecimalSeparator;
      out += digits.substr(static_cast<size_t>(exponent));
    }
  }
  return out;
}

std::string FloatToStr(double Value) { return FloatToStr(Value, FormatSettings().DecimalSeparator); }

}  // namespace plat
