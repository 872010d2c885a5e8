// Tests of the conversion of bitmaps and icons into pictures with alpha:
// the bitmap's transparent colour (its bottom-left pixel or a fixed one)
// becomes clear, an opaque bitmap stays without alpha, an icon's mask or its
// own alpha gives the transparency, a PNG passes unchanged.
#include "app/editing/GraphicToPng.h"

#include <gtest/gtest.h>

#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

const QRgb kMagenta = qRgb(255, 0, 255);

// 4 x 3 pixels: magenta border, a blue and a red pixel inside.
QImage Bitmap() {
  QImage image(4, 3, QImage::Format_RGB32);
  image.fill(kMagenta);
  image.setPixel(1, 1, qRgb(0, 0, 255));
  image.setPixel(2, 1, qRgb(255, 0, 0));
  return image;
}

TEST(GraphicToPngTest, TheBottomLeftColourOfATransparentBitmapBecomesClear) {
  test::App();
  TGraphicSource source;
  source.Image = Bitmap();
  source.Transparent = true;
  QImage out;
  GraphicToPng32(source, out);
  ASSERT_EQ(out.size(), QSize(4, 3));
  EXPECT_TRUE(out.hasAlphaChannel());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const bool inside = y == 1 && (x == 1 || x == 2);
      EXPECT_EQ(qAlpha(out.pixel(x, y)), inside ? 255 : 0) << x << "," << y;
    }
  EXPECT_EQ(out.pixel(1, 1), qRgba(0, 0, 255, 255));
  EXPECT_EQ(out.pixel(2, 1), qRgba(255, 0, 0, 255));
}

TEST(GraphicToPngTest, AFixedTransparentColourIsTakenInsteadOfTheCorner) {
  test::App();
  TGraphicSource source;
  source.Image = Bitmap();
  source.Transparent = true;
  source.FixedTransparentColor = true;
  source.TransparentColor = qRgb(0, 0, 255);
  QImage out;
  GraphicToPng32(source, out);
  EXPECT_EQ(qAlpha(out.pixel(1, 1)), 0);
  EXPECT_EQ(qAlpha(out.pixel(0, 2)), 255);
  EXPECT_EQ(qAlpha(out.pixel(2, 1)), 255);
}

TEST(GraphicToPngTest, AnOpaqueBitmapGetsNoAlphaChannel) {
  test::App();
  TGraphicSource source;
  source.Image = Bitmap();
  QImage out;
  GraphicToPng32(source, out);
  EXPECT_FALSE(out.hasAlphaChannel());
  EXPECT_EQ(out.pixel(0, 2), kMagenta);
  EXPECT_EQ(out.pixel(2, 1), qRgb(255, 0, 0));
}

TEST(GraphicToPngTest, AnIconIsClearWhereItsMaskIsSetOrByItsOwnAlpha) {
  test::App();
  TGraphicSource icon;
  icon.Kind = TGraphicSource::TKind::Icon;
  icon.Image = QImage(2, 2, QImage::Format_RGB32);
  icon.Image.fill(qRgb(10, 20, 30));
  icon.Mask = QImage(2, 2, QImage::Format_RGB32);
  icon.Mask.fill(Qt::black);
  icon.Mask.setPixel(1, 0, qRgb(255, 255, 255));
  QImage out;
  GraphicToPng32(icon, out);
  EXPECT_EQ(qAlpha(out.pixel(1, 0)), 0);
  EXPECT_EQ(out.pixel(0, 0), qRgba(10, 20, 30, 255));

  // A colour bitmap with alpha of its own: that alpha, the mask ignored.
  icon.Image = QImage(2, 2, QImage::Format_ARGB32);
  icon.Image.fill(qRgba(10, 20, 30, 255));
  icon.Image.setPixel(0, 1, qRgba(10, 20, 30, 128));
  GraphicToPng32(icon, out);
  EXPECT_EQ(qAlpha(out.pixel(0, 1)), 128);
  EXPECT_EQ(qAlpha(out.pixel(1, 0)), 255);
  // All alpha bytes zero is no alpha of its own: the mask decides.
  icon.Image.fill(qRgba(0, 0, 0, 0));
  GraphicToPng32(icon, out);
  EXPECT_EQ(qAlpha(out.pixel(1, 0)), 0);
  EXPECT_EQ(qAlpha(out.pixel(0, 1)), 255);
}

TEST(GraphicToPngTest, APngPassesUnchanged) {
  test::App();
  TGraphicSource png;
  png.Kind = TGraphicSource::TKind::Png;
  png.Image = QImage(3, 3, QImage::Format_ARGB32);
  png.Image.fill(qRgba(1, 2, 3, 77));
  QImage out;
  GraphicToPng32(png, out);
  EXPECT_EQ(out, png.Image);
}

}  // namespace
}  // namespace qbx
