// Currency: a fixed-point amount, a signed 64-bit count of ten-thousandths of
// a unit (four decimals, -922,337,203,685,477.5808 to 922,337,203,685,477.5807),
// with its conversions to and from double and its text forms by the locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

struct Currency {
  static constexpr int64_t Scale = 10'000;

  // Ten-thousandths of a unit.
  int64_t Value = 0;

  static constexpr Currency FromScaled(int64_t scaled) { return Currency{scaled}; }
  double ToDouble() const { return static_cast<double>(Value) / Scale; }
  friend constexpr bool operator==(Currency, Currency) = default;
  friend constexpr auto operator<=>(Currency, Currency) = default;
};

// The amount rounded to four decimals (ties to even); false when it is not a
// number or outside the range of Currency.
bool TryDoubleToCurrency(double Value, Currency& Result);
// The same; raises EConvertError "Currency value out of range" on failure.
Currency DoubleToCurrency(double Value);

// The amount with as many decimals as it needs (none to four) and the locale's
// decimal separator; no thousands separators: 1.5, -2, 0.0001.
std::string CurrToStr(Currency Value);
// Reads an optional sign, digits with an optional decimal separator of the
// locale and an optional exponent (E, sign, digits), blanks around the text
// allowed; digits beyond the fourth decimal round (ties to even). False for any
// other text and for amounts outside the range.
bool TryStrToCurr(std::string_view Text, Currency& Result);
// Raises EConvertError "'%s' is not a valid floating point value" on failure.
Currency StrToCurr(std::string_view Text);

}  // namespace plat
