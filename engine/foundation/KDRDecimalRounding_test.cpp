// Tests of decimal rounding in all modes on halves, negatives and large values.
#include "engine/foundation/KDRDecimalRounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kdr {
namespace {

struct Case {
  double Value;
  int32_t Digits;
  double Expected[9];  // modes 1 to 9
};

TEST(KDRDecimalRounding, AllModes) {
  //                     HALFEVEN HALFPOS HALFNEG HALFDOWN HALFUP RNDNEG RNDPOS RNDDOWN RNDUP
  const Case cases[] = {
      {2.5, 0, {2, 3, 2, 2, 3, 2, 3, 2, 3}},
      {3.5, 0, {4, 4, 3, 3, 4, 3, 4, 3, 4}},
      {-2.5, 0, {-2, -2, -3, -2, -3, -3, -2, -2, -3}},
      {-3.5, 0, {-4, -3, -4, -3, -4, -4, -3, -3, -4}},
      {2.4, 0, {2, 2, 2, 2, 2, 2, 3, 2, 3}},
      {2.6, 0, {3, 3, 3, 3, 3, 2, 3, 2, 3}},
      {-2.6, 0, {-3, -3, -3, -3, -3, -3, -2, -2, -3}},
      {2.675, 2, {2.68, 2.68, 2.67, 2.67, 2.68, 2.67, 2.68, 2.67, 2.68}},
      {2.665, 2, {2.66, 2.67, 2.66, 2.66, 2.67, 2.66, 2.67, 2.66, 2.67}},
      {-2.675, 2, {-2.68, -2.67, -2.68, -2.67, -2.68, -2.68, -2.67, -2.67, -2.68}},
      {1.01, 0, {1, 1, 1, 1, 1, 1, 2, 1, 2}},
      {3.0, 0, {3, 3, 3, 3, 3, 3, 3, 3, 3}},           // exact values stay, even for RNDPOS and RNDUP
      {0.1 + 0.2, 1, {0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3}},
      {1234, -2, {1200, 1200, 1200, 1200, 1200, 1200, 1300, 1200, 1300}},
      {1250, -2, {1200, 1300, 1200, 1200, 1300, 1200, 1300, 1200, 1300}},
      {-1250, -2, {-1200, -1200, -1300, -1200, -1300, -1300, -1200, -1200, -1300}},
      {0.4, 0, {0, 0, 0, 0, 0, 0, 1, 0, 1}},
      {-0.4, 0, {0, 0, 0, 0, 0, -1, 0, 0, -1}},
      // Large values: nothing left to round, or rounding far above the units.
      {1e20, 2, {1e20, 1e20, 1e20, 1e20, 1e20, 1e20, 1e20, 1e20, 1e20}},
      {-1e300, 5, {-1e300, -1e300, -1e300, -1e300, -1e300, -1e300, -1e300, -1e300, -1e300}},
      {1e300, 400, {1e300, 1e300, 1e300, 1e300, 1e300, 1e300, 1e300, 1e300, 1e300}},
      {123456789012.5, 0,
       {123456789012, 123456789013, 123456789012, 123456789012, 123456789013, 123456789012, 123456789013,
        123456789012, 123456789013}},
      {1e15 + 0.5, 0, {1e15, 1e15 + 1, 1e15, 1e15, 1e15 + 1, 1e15, 1e15 + 1, 1e15, 1e15 + 1}},
      {5e15, -3, {5e15, 5e15, 5e15, 5e15, 5e15, 5e15, 5e15, 5e15, 5e15}},
  };
  for (const Case& c : cases) {
    for (int mode = 1; mode <= 9; ++mode) {
      const double r = KDRDecimalRound(c.Value, c.Digits, static_cast<uint8_t>(mode));
      EXPECT_DOUBLE_EQ(r, c.Expected[mode - 1]) << c.Value << " digits " << c.Digits << " mode " << mode;
      EXPECT_FALSE(std::signbit(r) && r == 0) << "negative zero for " << c.Value << " mode " << mode;
    }
  }
}

TEST(KDRDecimalRounding, ExactResults) {
  // Results are the doubles nearest to the decimal answers.
  EXPECT_EQ(KDRDecimalRound(2.675, 2, drHalfEven), 2.68);
  EXPECT_EQ(KDRDecimalRound(2.665, 2, drHalfEven), 2.66);
  EXPECT_EQ(KDRDecimalRound(-2.5, 0, drHalfUp), -3);
  EXPECT_EQ(KDRDecimalRound(-2.5, 0, drHalfDown), -2);
  EXPECT_EQ(KDRDecimalRound(1234, -2, drHalfEven), 1200);
  EXPECT_EQ(KDRDecimalRound(1.01, 0, drRndPos), 2);
  EXPECT_EQ(KDRDecimalRound(1.005, 2, drHalfUp), 1.01);
  EXPECT_EQ(KDRDecimalRound(0.285, 2, drHalfUp), 0.29);
}

TEST(KDRDecimalRounding, SpecialValuesAndModes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(std::isnan(KDRDecimalRound(nan, 2, drHalfEven)));
  EXPECT_EQ(KDRDecimalRound(inf, 2, drHalfEven), inf);
  EXPECT_EQ(KDRDecimalRound(-inf, 0, drRndUp), -inf);
  EXPECT_EQ(KDRDecimalRound(2.675, 2, drNone), 2.675);
  // Other mode numbers round to the nearest without the tolerance: 1.005 is
  // held just below the tie.
  EXPECT_EQ(KDRDecimalRound(1.005, 2, 10), 1.0);
  EXPECT_EQ(KDRDecimalRound(1.005, 2, drHalfEven), 1.0);
  EXPECT_EQ(KDRDecimalRound(1.015, 2, drHalfEven), 1.02);
  EXPECT_EQ(KDRDecimalRound(2.5, 0, 255), 2);
  EXPECT_EQ(KDRDecimalRound(5, -400, drHalfEven), 0);
}

}  // namespace
}  // namespace kdr
