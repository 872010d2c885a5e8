// Numbers as text in the manner of the run-time library: reading integers
// (StrToInt, StrToInt64) and decimal numbers with a given decimal separator,
// and the general float text (FloatToStr: up to 15 significant digits,
// exponent form when needed, the locale's decimal separator).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// Optional leading blanks, an optional sign, then decimal digits, or a
// hexadecimal number after "$", "0x" or "x"; nothing may follow. Decimal
// numbers must lie in the type's range; hexadecimal ones may use all its bits
// (for 32 bits "$FFFFFFFF" is -1). False for any other text.
bool TryStrToInt(std::string_view Text, int32_t& Value);
bool TryStrToInt64(std::string_view Text, int64_t& Value);
// The same; raise EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(std::string_view Text);
int64_t StrToInt64(std::string_view Text);

// Blanks around the text allowed, an optional sign, digits with at most one
// DecimalSeparator, an optional exponent (E or e, optional sign, digits). A
// number beyond the range of a double is refused; one too small becomes 0.
bool TryStrToFloat(std::string_view Text, double& Value, char DecimalSeparator);
// The same; raises EConvertError "'%s' is not a valid floating point value".
double StrToFloat(std::string_view Text, char DecimalSeparator);

// The general float text: 15 significant digits without trailing zeros, in
// fixed form when the decimal exponent lies from -3 to 15 ("1.5", "0.0001",
// "123456789012345"), else in exponent form ("1E20", "1.5E-7"); "NAN", "INF"
// and "-INF" for the special values. DecimalSeparator separates the decimals.
std::string FloatToStr(double Value, char DecimalSeparator);
// With the locale's decimal separator.
std::string FloatToStr(double Value);

}  // namespace plat
