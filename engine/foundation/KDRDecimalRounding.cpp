// Decimal rounding: the value is scaled by a power of ten, rounded to an
// integer with the tolerance F pushing near-ties to the side the mode wants,
// and scaled back.
#include "engine/foundation/KDRDecimalRounding.h"

#include <cmath>
#include <cstdlib>

namespace kdr {

namespace {

// Rounding to the nearest integer, ties to even.
double R(double x) { return std::nearbyint(x); }

}  // namespace

double KDRDecimalRound(double Value, int32_t Digits, uint8_t Mode) {
  if (!std::isfinite(Value) || Mode == drNone) return Value;
  const int64_t places = std::llabs(static_cast<int64_t>(Digits));
  double p = 1;
  for (int64_t k = 0; k < places && std::isfinite(p); ++k) p *= 10;
  const double tolerance = std::fabs(KDRDecimalRoundMaxRelErr * Value);
  const double v = Digits >= 0 ? Value * p : Value / p;
  // From 2^52 on every double is an integer: the scaled value has no digits
  // left to round, so Value is already the result (and scaling it up may have
  // overflowed).
  if (!std::isfinite(v) || std::fabs(v) >= 4503599627370496.0) return Value;
  // The tolerance covers a few units in the last place. Beyond about 4.6e14
  // units it would reach half a unit and pull the result a whole unit off;
  // there a quarter unit (at least one unit in the last place) is enough.
  const double f = std::fmin(Digits >= 0 ? tolerance * p : tolerance / p, 0.25);

  double n;
  switch (Mode) {
    case drHalfEven:
      n = R(v - f);
      if (std::fmod(n, 2.0) != 0) n = R(v + f);
      break;
    case drHalfPos: n = R(v + f); break;
    case drHalfNeg: n = R(v - f); break;
    case drHalfDown: n = R(std::fabs(v) - f); break;
    case drHalfUp: n = R(std::fabs(v) + f); break;
    case drRndNeg: n = R(v + f - 0.5); break;
    case drRndPos: n = R(v - f + 0.5); break;
    case drRndDown: n = R(std::fabs(v) + f - 0.5); break;
    case drRndUp: n = R(std::fabs(v) - f + 0.5); break;
    default: n = R(v); break;
  }
  // An integer count of units: no negative zero.
  if (n == 0) return 0.0;
  double result = Digits >= 0 ? n / p : n * p;
  if ((Mode == drHalfDown || Mode == drHalfUp || Mode == drRndDown || Mode == drRndUp) && Value < 0) result = -result;
  return result;
}

}  // namespace kdr
