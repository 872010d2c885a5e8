// Tests of the measurement units: the setting's numbers, the conversion of
// pixels both ways and the ruler's scales.
#include "app/editing/MeasureUnits.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qbx {
namespace {

// Checks that setting numbers map to units, that pixels convert to units and back, and that the
// ruler's marks keep a usable distance. The tests that loop n from 0 to 5 go through
// MeasureUnitOf, so they reach all six units and rely on the mapping checked first.
TEST(MeasureUnitsTest, SettingNumbersOutsideTheListArePixels) {
  EXPECT_EQ(MeasureUnitOf(0), TMeasureUnit::Inches);
  EXPECT_EQ(MeasureUnitOf(1), TMeasureUnit::Centimetres);
  EXPECT_EQ(MeasureUnitOf(5), TMeasureUnit::Points);
  for (int32_t n : {-1, 6, 100}) EXPECT_EQ(MeasureUnitOf(n), TMeasureUnit::Pixels) << n;
}

TEST(MeasureUnitsTest, OneInchInEveryUnit) {
  struct TCase {
    TMeasureUnit Unit;
    double PerInch;
  } cases[] = {{TMeasureUnit::Inches, 1},      {TMeasureUnit::Centimetres, 2.54}, {TMeasureUnit::Millimetres, 25.4},
               {TMeasureUnit::Picas, 6},       {TMeasureUnit::Pixels, 96},        {TMeasureUnit::Points, 72}};
  for (const TCase& c : cases) {
    EXPECT_NEAR(PixelsToUnits(96, c.Unit), c.PerInch, 1e-9) << static_cast<int>(c.Unit);
    EXPECT_EQ(UnitsToPixels(c.PerInch, c.Unit), 96) << static_cast<int>(c.Unit);
  }
}

TEST(MeasureUnitsTest, UnitsRoundToTheNearestPixelAndHugeValuesClamp) {
  EXPECT_EQ(UnitsToPixels(1.0, TMeasureUnit::Centimetres), 38);   // 37.8
  EXPECT_EQ(UnitsToPixels(-1.0, TMeasureUnit::Centimetres), -38);
  // 1e12 inches are 9.6e13 pixels, far past int32_t, so the clamp has to act before the cast.
  EXPECT_EQ(UnitsToPixels(1e12, TMeasureUnit::Inches), 1000000000);
  EXPECT_EQ(UnitsToPixels(-1e12, TMeasureUnit::Inches), -1000000000);
}

TEST(MeasureUnitsTest, EveryPixelShownAtTheUnitsDecimalsReadsBackUnchanged) {
  for (int n = 0; n <= 5; ++n) {
    const TMeasureUnit u = MeasureUnitOf(n);
    const double scale = std::pow(10.0, UnitDecimals(u));
    for (int32_t px = -2000; px <= 20000; ++px) {
      // Rounds as a shown number is rounded: 1 pixel is 0.0104 inches, shown as 0.01, which is
      // 0.96 pixels and rounds back to 1.
      const double shown = std::round(PixelsToUnits(px, u) * scale) / scale;
      ASSERT_EQ(UnitsToPixels(shown, u), px) << "unit " << n << " shown " << shown;
    }
  }
}

TEST(MeasureUnitsTest, EveryScaleMarksAtLeastFourPixelsApart) {
  for (int n = 0; n <= 5; ++n) {
    const TMeasureUnit u = MeasureUnitOf(n);
    const TRulerScale s = RulerScaleOf(u);
    // Pixels between neighbouring marks; for centimetres 1.0 / 4 * 37.8 is about 9.4.
    const double tick = s.LabelStep / s.Ticks * PixelsPerUnit(u);
    EXPECT_GE(tick, 4.0) << n;
    EXPECT_LE(s.LabelStep * PixelsPerUnit(u), 160.0) << n;
  }
}

}  // namespace
}  // namespace qbx
