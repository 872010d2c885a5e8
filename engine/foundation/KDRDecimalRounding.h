// Decimal rounding with nine rounding modes, behind the SQL rounding function.
// A tolerance of the relative error of binary fractions lets a value such as
// 2.675, held as 2.67499999999999982236431605997495353221893310546875, round
// as the decimal tie it was written as.
#pragma once

#include <cstdint>

namespace kdr {

// Rounding modes by their SQL words; any other value rounds to the nearest
// with ties to even, without the tolerance.
enum TKDRDecimalRoundingMode : uint8_t {
  drNone = 0,      // the value unchanged
  drHalfEven = 1,  // HALFEVEN: to nearest, ties to even
  drHalfPos = 2,   // HALFPOS: to nearest, ties toward positive infinity
  drHalfNeg = 3,   // HALFNEG: to nearest, ties toward negative infinity
  drHalfDown = 4,  // HALFDOWN: to nearest, ties toward zero
  drHalfUp = 5,    // HALFUP: to nearest, ties away from zero
  drRndNeg = 6,    // RNDNEG: toward negative infinity
  drRndPos = 7,    // RNDPOS: toward positive infinity
  drRndDown = 8,   // RNDDOWN: toward zero
  drRndUp = 9,     // RNDUP: away from zero
};

// The maximum relative error of a double that the rounding allows for.
inline constexpr double KDRDecimalRoundMaxRelErr = 5.481726184209375e-16;

// Value rounded to Digits decimal places (negative Digits: to tens, hundreds
// and so on) by Mode. Not-a-number, infinities and mode 0 return Value.
double KDRDecimalRound(double Value, int32_t Digits, uint8_t Mode);

}  // namespace kdr
