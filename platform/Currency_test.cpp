// Tests of Currency conversions and text.
#include "platform/Currency.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/SysUtils.h"

namespace plat {
namespace {

// Checks the conversions with tables that pair an input with the scaled integer it must give. The
// text cases need '.' as the decimal separator in force, as "1,5" is expected to fail. The second
// test sends each amount to text and back, so writer and reader are held to the same form.
TEST(Currency, FromDoubleRoundsToFourDecimals) {
  const std::pair<double, int64_t> cases[] = {
      {1.5, 15000},   {-2.25, -22500}, {1.23456, 12346}, {-1.23456, -12346},
      {0.00004, 0},   {0, 0},          {1e14, 1000000000000000000},
  };
  for (const auto& [value, scaled] : cases) EXPECT_EQ(DoubleToCurrency(value).Value, scaled) << value;
  Currency c;
  // Scaled, this is 1e19, above the int64 limit of about 9.22e18; 1e14 in the table above still
  // fits.
  EXPECT_FALSE(TryDoubleToCurrency(1e15, c));
  EXPECT_FALSE(TryDoubleToCurrency(-1e15, c));
  EXPECT_FALSE(TryDoubleToCurrency(std::numeric_limits<double>::quiet_NaN(), c));
  EXPECT_FALSE(TryDoubleToCurrency(std::numeric_limits<double>::infinity(), c));
  EXPECT_THROW(DoubleToCurrency(1e300), EConvertError);
  EXPECT_EQ(Currency::FromScaled(12345).ToDouble(), 1.2345);
}

TEST(Currency, Text) {
  const std::pair<int64_t, const char*> cases[] = {
      {15000, "1.5"},       {-20000, "-2"},  {1, "0.0001"},    {-1, "-0.0001"},
      {0, "0"},             {123456789, "12345.6789"},
      {std::numeric_limits<int64_t>::min(), "-922337203685477.5808"},
      {std::numeric_limits<int64_t>::max(), "922337203685477.5807"},
  };
  for (const auto& [scaled, text] : cases) {
    EXPECT_EQ(CurrToStr(Currency::FromScaled(scaled)), text);
    EXPECT_EQ(StrToCurr(text).Value, scaled) << text;
  }
}

TEST(Currency, Reading) {
  // The ties go to the even neighbour: 1.00005 falls to 10000 and 1.00015 rises to 10002, while
  // 1.000051 is past the tie and goes up.
  const std::pair<const char*, int64_t> accepted[] = {
      {" 12 ", 120000},    {"+1.25", 12500},   {"-.5", -5000},   {"3.", 30000},
      {"1.00005", 10000},  {"1.00015", 10002}, {"1.000051", 10001}, {"0.000049999", 0},
      {"1e3", 10000000},   {"1.5E-2", 150},    {"2.5e-5", 0},    {"0e99999999", 0},
      {"0000000000000000000001.5", 15000},
  };
  for (const auto& [text, scaled] : accepted) {
    Currency c;
    ASSERT_TRUE(TryStrToCurr(text, c)) << text;
    EXPECT_EQ(c.Value, scaled) << text;
  }
  // 922337203685477.5808 is one step above the maximum; only with a minus sign is that magnitude
  // accepted.
  for (const char* text : {"", " ", "-", ".", "1,5", "1.2.3", "e5", "1e", "1e+", "12a", "922337203685477.5808",
                           "1e15", "--1"}) {
    Currency c;
    EXPECT_FALSE(TryStrToCurr(text, c)) << text;
  }
  try {
    StrToCurr("abc");
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid floating point value");
  }
}

}  // namespace
}  // namespace plat
