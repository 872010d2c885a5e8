/*
 * Runs the integer readers, the decimal reader and the general float text against tables of cases.
 * Each loop streams the text of its row into the checks, so a failed one names its case. Where a
 * row expects a refusal, the loops compare the returned flag alone, and the value columns of that
 * row mean nothing. The raising reader is checked once, through the message of its exception.
 */
#include "platform/NumText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/SysUtils.h"

namespace plat {
namespace {

TEST(NumText, Integers) {
  struct C {
    const char* text;
    bool ok32;
    int32_t v32;
    bool ok64;
    int64_t v64;
  };
  // "$FFFFFFFF" fills exactly 32 bits, so the 32-bit reader gives -1 and the 64-bit one
  // 4294967295; "$100000000" needs a 33rd bit and is refused for 32 bits.
  const C cases[] = {
      {"0", true, 0, true, 0},
      {"-2147483648", true, -2147483647 - 1, true, -2147483648LL},
      {"2147483647", true, 2147483647, true, 2147483647},
      {"2147483648", false, 0, true, 2147483648LL},
      {"-2147483649", false, 0, true, -2147483649LL},
      {"9223372036854775807", false, 0, true, 9223372036854775807LL},
      {"9223372036854775808", false, 0, false, 0},
      {"  +12", true, 12, true, 12},
      {"$FF", true, 255, true, 255},
      {"0x10", true, 16, true, 16},
      {"$FFFFFFFF", true, -1, true, 4294967295LL},
      {"$100000000", false, 0, true, 4294967296LL},
      {"12 ", false, 0, false, 0},
      {"1.0", false, 0, false, 0},
      {"", false, 0, false, 0},
      {"-", false, 0, false, 0},
      {"$", false, 0, false, 0},
      {"abc", false, 0, false, 0},
  };
  for (const C& c : cases) {
    int32_t v32 = 0;
    int64_t v64 = 0;
    EXPECT_EQ(TryStrToInt(c.text, v32), c.ok32) << c.text;
    if (c.ok32) {
      EXPECT_EQ(v32, c.v32) << c.text;
    }
    EXPECT_EQ(TryStrToInt64(c.text, v64), c.ok64) << c.text;
    if (c.ok64) {
      EXPECT_EQ(v64, c.v64) << c.text;
    }
  }
  // FAIL ends the test when nothing is raised. The text starts like a hexadecimal number after
  // "x", but "y" is no such digit.
  try {
    StrToInt("x1y");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'x1y' is not a valid integer value");
  }
}

TEST(NumText, DecimalNumbers) {
  struct C {
    const char* text;
    char separator;
    bool ok;
    double value;
  };
  // "0.000e999" is zero whatever its exponent, so it is accepted where "1e400" is refused as out
  // of range.
  const C cases[] = {
      {"1.5", '.', true, 1.5},       {" -2.25 ", '.', true, -2.25}, {"1,5", ',', true, 1.5},
      {"1,5", '.', false, 0},        {"1.5", ',', false, 0},        {".5", '.', true, 0.5},
      {"5.", '.', true, 5},          {"1e3", '.', true, 1000},      {"1.5E-2", '.', true, 0.015},
      {"1e", '.', false, 0},         {"e5", '.', false, 0},         {"", '.', false, 0},
      {"inf", '.', false, 0},        {"nan", '.', false, 0},        {"1e400", '.', false, 0},
      {"1e-400", '.', true, 0},      {"0.000e999", '.', true, 0},   {"1 2", '.', false, 0},
  };
  for (const C& c : cases) {
    // Starting at -1 shows up a reader that returns true without storing a value, even in rows
    // that expect 0.
    double v = -1;
    EXPECT_EQ(TryStrToFloat(c.text, v, c.separator), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(NumText, GeneralFloatText) {
  struct C {
    double value;
    const char* text;
  };
  // 1234567890123456 has 16 digits, so it is rounded to 15 and takes the exponent form. 0.1f
  // widened to double is about 0.10000000149011612, which 15 digits cut to 0.100000001490116.
  const C cases[] = {
      {0, "0"},
      {1.5, "1.5"},
      {-2, "-2"},
      {0.1, "0.1"},
      {1.0 / 3, "0.333333333333333"},
      {123456789012345.0, "123456789012345"},
      {1234567890123456.0, "1.23456789012346E15"},
      {1e20, "1E20"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {-1.5e-7, "-1.5E-7"},
      {static_cast<double>(0.1f), "0.100000001490116"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  for (const C& c : cases) EXPECT_EQ(FloatToStr(c.value, '.'), c.text) << c.text;
  EXPECT_EQ(FloatToStr(2.5, ','), "2,5");
  EXPECT_EQ(FloatToStr(1.5e-7, ','), "1,5E-7");
}

}  // namespace
}  // namespace plat
