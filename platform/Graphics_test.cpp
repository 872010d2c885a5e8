// Tests of the colour names: both directions, the hexadecimal form of
// colours without a name, and texts that are no colour.
#include "platform/Graphics.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

TEST(Graphics, ColorTextsBothWays) {
  struct Case {
    TColor Color;
    const char* Text;
  };
  const Case cases[] = {
      {clBlack, "clBlack"},         {clRed, "clRed"},           {0xF0CAA6, "clSkyBlue"},
      {clWindow, "clWindow"},       {-16777198, "clBtnText"},   {clNone, "clNone"},
      {clDefault, "clDefault"},     {0x00804020, "$00804020"},  {static_cast<TColor>(0xFF00001F), "$FF00001F"},
      {clSystemColor, "clScrollBar"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColorToString(c.Color), c.Text) << c.Text;
    EXPECT_EQ(StringToColor(c.Text), c.Color) << c.Text;
  }
}

TEST(Graphics, ColorNamesIgnoreCaseAndNumbersAreRead) {
  EXPECT_EQ(StringToColor("CLHIGHLIGHT"), clHighlight);
  EXPECT_EQ(StringToColor("255"), clRed);
  EXPECT_EQ(StringToColor("-16777211"), clWindow);
  EXPECT_EQ(StringToColor("0x1FFFFFFF"), clNone);
  EXPECT_FALSE(StringToColor("").has_value());
  EXPECT_FALSE(StringToColor("clRedish").has_value());
  EXPECT_FALSE(StringToColor("$").has_value());
  EXPECT_FALSE(ColorToIdent(0x123456).has_value());
}

}  // namespace
}  // namespace plat
