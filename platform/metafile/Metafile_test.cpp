// Metafile: WMF and EMF streams built here, drawn, and their pixels checked.
#include "platform/metafile/Metafile.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <tuple>

#include "platform/metafile/MetaDib.h"
#include "platform/metafile/MetafileCache.h"
#include "platform/metafile/MetafileImage.h"
#include "platform/metafile/MetafileTestUtil.h"

#if defined(__SANITIZE_ADDRESS__)
// Memory the system's font library keeps for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace plat {
namespace {

using test::TEmfBuilder;
using test::TLeWriter;
using test::TWmfBuilder;

QGuiApplication& App() {
  // Must be set before the application is built, since Qt picks its platform then. A platform
  // already chosen in the environment is kept, so the tests can also run on a real display.
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so both have
  // to be static rather than locals of the first call.
  static int argc = 1;
  static char name[] = "metafile_tests";
  static char* argv[] = {name, nullptr};
  // Built on the first call and shared by every test, as a process may have only one application
  // object. It is not deleted, so no teardown of Qt runs at exit.
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  return *app;
}

// Copies the bytes, so the result does not depend on the vector, which is often a temporary in
// these tests.
QByteArray Bytes(const std::vector<uint8_t>& V) {
  return QByteArray(reinterpret_cast<const char*>(V.data()), static_cast<qsizetype>(V.size()));
}

QImage Render(const std::vector<uint8_t>& V, QSize Size = QSize()) { return RenderMetafile(Bytes(V), Size); }

// The pixel as 0xAARRGGBB, unpremultiplied.
QRgb At(const QImage& I, int X, int Y) { return I.convertToFormat(QImage::Format_ARGB32).pixel(X, Y); }

// The same colours in two byte orders: QRgb holds red in bits 16 to 23, while the COLORREF written
// into the records holds it in the low byte. Red is 0xFFFF0000 in a pixel and 0x0000FF in a brush.
constexpr QRgb kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kBlack = 0xFF000000;
constexpr uint32_t kRedRef = 0x0000FF, kGreenRef = 0x00FF00, kBlueRef = 0xFF0000;

class MetafileTest : public ::testing::Test {
 protected:
  // The text tests need the application for its fonts, so it is made before each body runs; after
  // the first test this only fetches the existing one.
  void SetUp() override { App(); }
};

// ---- WMF ----

TEST_F(MetafileTest, PlaceableWmfTakesItsBoxAtItsUnitsAnInch) {
  // 0..1440 at 1440 an inch: one inch, 96 pixels; 0..720 high: 48.
  const auto wmf = TWmfBuilder().Placeable(0, 0, 1440, 720, 1440).Build();
  EXPECT_EQ(MetafileKindOf(wmf.data(), wmf.size()), TMetafileKind::Wmf);
  const auto size = MetafileSizeOf(wmf.data(), wmf.size());
  ASSERT_TRUE(size);
  EXPECT_EQ(size->Width, 96);
  EXPECT_EQ(size->Height, 48);
}

TEST_F(MetafileTest, WmfRectangleFillsWithTheBrushInsideItsWindow) {
  // The window 0..1000 is stretched onto 100 pixels: the right half filled.
  const auto wmf = TWmfBuilder()
                       .Placeable(0, 0, 1000, 1000, 1000)
                       .Window(0, 0, 1000, 1000)
                       .Brush(kRedRef)
                       .Select(0)
                       .Rec(0x012D, {0})
                       .Pen(0, 0, 5)  // null pen
                       .Select(1)
                       .Rectangle(500, 0, 1000, 1000)
                       .Build();
  // No size is given, so the picture comes out at its box: 1000 units at 1000 an inch are one
  // inch, 96 pixels. The rectangle starts at unit 500, pixel 48, which puts column 70 inside and
  // column 20 outside.
  const QImage image = Render(wmf);
  ASSERT_EQ(image.size(), QSize(96, 96));
  EXPECT_EQ(At(image, 70, 50), kRed);
  EXPECT_EQ(qAlpha(At(image, 20, 50)), 0);
}

TEST_F(MetafileTest, WmfWithoutPlaceableHeaderTakesItsWindowAsPixels) {
  // The window is 40 x 30 and there is no box, so one unit is one pixel and (20, 15) is the middle
  // of the filled rectangle.
  const auto wmf = TWmfBuilder().Window(0, 0, 40, 30).Brush(kBlueRef).Select(0).Rectangle(0, 0, 40, 30).Build();
  const auto size = MetafileSizeOf(wmf.data(), wmf.size());
  ASSERT_TRUE(size);
  EXPECT_EQ(size->Width, 40);
  EXPECT_EQ(size->Height, 30);
  const QImage image = Render(wmf);
  EXPECT_EQ(At(image, 20, 15), kBlue);
}

TEST_F(MetafileTest, WmfWithoutWindowOrBoxHasNoSize) {
  // The header alone is enough for the kind, but nothing in the stream tells an extent: no box and
  // no window record. The size is missing, and the rendering is null even though a rectangle was
  // recorded.
  const auto wmf = TWmfBuilder().Rectangle(0, 0, 10, 10).Build();
  EXPECT_EQ(MetafileKindOf(wmf.data(), wmf.size()), TMetafileKind::Wmf);
  EXPECT_FALSE(MetafileSizeOf(wmf.data(), wmf.size()));
  EXPECT_TRUE(Render(wmf).isNull());
}

TEST_F(MetafileTest, WmfWindowOriginMovesTheDrawing) {
  // Window from (100, 100): a rectangle at 100..150 lands in the top-left quarter.
  const auto wmf = TWmfBuilder().Window(100, 100, 100, 100).Brush(kGreenRef).Select(0).Pen(0, 0, 5).Select(1)
                       .Rectangle(100, 100, 150, 150).Build();
  // Point 100 of the window is pixel 0, so the rectangle 100..150 covers pixels 0..50: (25, 25) is
  // inside and (75, 75) is not.
  const QImage image = Render(wmf);
  EXPECT_EQ(At(image, 25, 25), kGreen);
  EXPECT_EQ(qAlpha(At(image, 75, 75)), 0);
}

TEST_F(MetafileTest, WmfShapes) {
  struct TCase {
    const char* Name;
    std::function<void(TWmfBuilder&)> Draw;
    QPoint Inside, Outside;
  };
  // Boxes are given backwards (bottom, right, top, left) and arcs put their end and start points,
  // y before x, in front of the box. Polygon points are plain x, y pairs after the count. The
  // outside points sit close to what a wrong shape would fill: (1, 1) is in the round rectangle's
  // box but beyond its corner, whose radius is 20.
  const std::vector<TCase> cases = {
      {"ellipse", [](TWmfBuilder& b) { b.Rec(0x0418, {100, 100, 0, 0}); }, {50, 50}, {3, 3}},
      {"round rect", [](TWmfBuilder& b) { b.Rec(0x061C, {40, 40, 100, 100, 0, 0}); }, {50, 5}, {1, 1}},
      {"polygon", [](TWmfBuilder& b) { b.Rec(0x0324, {3, 0, 0, 100, 0, 0, 100}); }, {20, 20}, {80, 80}},
      // A pie of the right half (from the bottom ray up to the top, counter-clockwise).
      {"pie", [](TWmfBuilder& b) { b.Rec(0x081A, {0, 50, 100, 50, 100, 100, 0, 0}); }, {75, 50}, {25, 50}},
      // The chord across the top half's arc: its cut segment above the middle line.
      {"chord", [](TWmfBuilder& b) { b.Rec(0x0830, {50, 0, 50, 100, 100, 100, 0, 0}); }, {50, 20}, {50, 80}},
      // A square with a square hole, alternate fill: the hole stays empty.
      {"polypolygon", [](TWmfBuilder& b) {
         // Two polygons of four points each: the counts come first, then all the points in one
         // run, the outer square 0..100 before the inner one 25..75.
         b.Rec(0x0538, {2, 4, 4, 0, 0, 100, 0, 100, 100, 0, 100, 25, 25, 75, 25, 75, 75, 25, 75});
       }, {10, 10}, {50, 50}},
  };
  for (const TCase& c : cases) {
    TWmfBuilder b;
    // A window of 100 x 100 makes one unit one pixel, and the null pen leaves only the fill, so no
    // outline can colour an outside point.
    b.Window(0, 0, 100, 100).Brush(kRedRef).Select(0).Pen(0, 0, 5).Select(1);
    c.Draw(b);
    const QImage image = Render(b.Build());
    // A null image stops the test here, with the shape's name, before its pixels are asked for.
    ASSERT_FALSE(image.isNull()) << c.Name;
    EXPECT_EQ(At(image, c.Inside.x(), c.Inside.y()), kRed) << c.Name;
    EXPECT_EQ(qAlpha(At(image, c.Outside.x(), c.Outside.y())), 0) << c.Name;
  }
}

TEST_F(MetafileTest, WmfLinesAndPolylinesUseThePen) {
  const auto wmf = TWmfBuilder().Window(0, 0, 100, 100).Pen(kBlueRef, 10).Select(0)
                       .Rec(0x0214, {20, 0}).Rec(0x0213, {20, 100})            // MoveTo, LineTo along y = 20
                       .Rec(0x0325, {2, 80, 0, 80, 100})                       // a polyline down x = 80
                       .Build();
  // The pen is 10 wide, so the line along y = 20 covers about 15..25 and the one down x = 80
  // covers 75..85; the sample points lie on their centre lines. (50, 50) is off both and shows
  // that an open line is not filled.
  const QImage image = Render(wmf);
  EXPECT_EQ(At(image, 50, 20), kBlue);
  EXPECT_EQ(At(image, 80, 50), kBlue);
  EXPECT_EQ(qAlpha(At(image, 50, 50)), 0);
}

TEST_F(MetafileTest, WmfObjectsTakeTheLowestFreeSlot) {
  // Brushes red (0) and green (1); red deleted; blue then takes slot 0.
  const auto wmf = TWmfBuilder(2).Window(0, 0, 100, 100).Brush(kRedRef).Brush(kGreenRef).Rec(0x01F0, {0})
                       .Brush(kBlueRef).Select(0).Rectangle(0, 0, 50, 100).Select(1).Rectangle(50, 0, 100, 100)
                       .Build();
  // The table has two slots. Had blue been appended instead of taking the freed slot 0, selecting
  // 0 would not give blue on the left; green must keep its slot 1 through the deletion.
  const QImage image = Render(wmf);
  EXPECT_EQ(At(image, 25, 50), kBlue);
  EXPECT_EQ(At(image, 75, 50), kGreen);
}

TEST_F(MetafileTest, WmfRestoreDcBringsBackTheBrush) {
  const auto wmf = TWmfBuilder().Window(0, 0, 100, 100).Brush(kRedRef).Brush(kGreenRef).Select(0)
                       .Rec(0x001E, {}).Select(1).Rec(0x0127, {0xFFFF})  // SaveDC, select green, RestoreDC(-1)
                       .Rectangle(0, 0, 100, 100).Build();
  // The selected brush belongs to the saved state: green was selected after the save, so restoring
  // brings red back before the rectangle is drawn. 0xFFFF is -1 as a 16-bit word, the latest save.
  EXPECT_EQ(At(Render(wmf), 50, 50), kRed);
}

TEST_F(MetafileTest, WmfClipRectangles) {
  // Intersect with the left half, exclude its top quarter, fill everything.
  const auto wmf = TWmfBuilder().Window(0, 0, 100, 100).Brush(kRedRef).Select(0).Pen(0, 0, 5).Select(1)
                       .Rec(0x0416, {100, 50, 0, 0}).Rec(0x0415, {25, 50, 0, 0}).Rectangle(0, 0, 100, 100).Build();
  // The clip left over is columns 0..50 without rows 0..25. One point lies inside it, one right of
  // the intersection and one in the part that was cut out.
  const QImage image = Render(wmf);
  EXPECT_EQ(At(image, 25, 60), kRed);
  EXPECT_EQ(qAlpha(At(image, 75, 60)), 0);
  EXPECT_EQ(qAlpha(At(image, 25, 10)), 0);
}

TEST_F(MetafileTest, WmfHatchedBrushDrawsLinesOnItsBackground) {
  // Opaque background mode (the default): the hatch's gaps take the background colour.
  const auto wmf = TWmfBuilder().Window(0, 0, 64, 64).Rec(0x0201, {0xFF, 0}).Brush(kBlueRef, 2, 4).Select(0)
                       .Pen(0, 0, 5).Select(1).Rectangle(0, 0, 64, 64).Build();
  const QImage image = Render(wmf);
  // Counted over the whole picture instead of probed at points, because the exact places of the
  // hatch lines are not fixed by the test.
  int blue = 0, red = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const QRgb p = At(image, x, y);
      blue += p == kBlue;
      red += p == kRed;
    }
  // More than 64 blue pixels are more than one full line across, and more than 64 * 32 red ones
  // mean that the gaps take over half of the 4096 pixels.
  EXPECT_GT(blue, 64);
  EXPECT_GT(red, 64 * 32);
}

TEST_F(MetafileTest, WmfTextIsDrawnInTheTextColourAtItsAlignment) {
  // The negative height asks for a character height of 40 units, not a cell height. The 700 is the
  // weight: bold strokes give enough solid pixels to count.
  std::vector<uint16_t> font = {static_cast<uint16_t>(-40), 0, 0, 0, 700, 0, 0};
  TWmfBuilder::Append(font, std::vector<uint8_t>(32, 0));
  // TextOut keeps its string between the count and the position, so the words are put together in
  // that order; an odd string would need its padding byte before y.
  std::vector<uint16_t> text = {4};
  TWmfBuilder::Append(text, {'M', 'M', 'M', 'M'});
  text.push_back(10);  // y
  text.push_back(10);  // x
  // The background mode 1 is transparent, so what is red in the picture comes from the glyphs
  // alone.
  const auto wmf = TWmfBuilder().Window(0, 0, 200, 100).Raw(0x02FB, font).Select(0).Rec(0x0209, {0xFF, 0})
                       .Rec(0x0102, {1}).Raw(0x0521, text).Build();
  const QImage image = Render(wmf);
  int red = 0, belowOrLeft = 0;
  // The thresholds of 200 pass over the faint antialiased edges. The left limit is 9 and not 10 to
  // allow the glyph's edge one pixel of spill.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x)
      if (qRed(At(image, x, y)) > 200 && qAlpha(At(image, x, y)) > 200) {
        ++red;
        if (y < 10 || x < 9) ++belowOrLeft;
      }
  EXPECT_GT(red, 100);
  EXPECT_EQ(belowOrLeft, 0);  // top-left alignment: nothing above or left of the point
}

TEST_F(MetafileTest, WmfExtTextOutFillsItsOpaqueRectangle) {
  std::vector<uint16_t> rec = {20, 20, 1, 2, 10, 10, 60, 40};  // y, x, count, ETO_OPAQUE, rect l t r b
  TWmfBuilder::Append(rec, {' '});
  // The text is a single space, which draws no ink, so the blue at (30, 30) can only come from the
  // opaque rectangle 10..60 by 10..40. The background colour words 0 and 0xFF join to 0xFF0000,
  // which is blue in a COLORREF.
  const auto wmf = TWmfBuilder().Window(0, 0, 100, 100).Rec(0x0201, {0, 0xFF}).Raw(0x0A32, rec).Build();
  const QImage image = Render(wmf);
  EXPECT_EQ(At(image, 30, 30), kBlue);
  EXPECT_EQ(qAlpha(At(image, 80, 80)), 0);
}

// The columns holding text in the red of these tests.
std::vector<bool> RedColumns(const QImage& I) {
  // One flag a column, set when any of its rows holds red. The tests of spacing only care where
  // ink stands along x, so the height and shape of the glyphs do not matter.
  std::vector<bool> cols(static_cast<size_t>(I.width()), false);
  for (int y = 0; y < I.height(); ++y)
    for (int x = 0; x < I.width(); ++x)
      if (qRed(At(I, x, y)) > 160 && qAlpha(At(I, x, y)) > 160) cols[static_cast<size_t>(x)] = true;
  return cols;
}
// Looks at From up to but not including To. The indexes are not checked, so To must not go past
// the image's width.
bool AnyIn(const std::vector<bool>& Cols, int From, int To) {
  for (int x = From; x < To; ++x)
    if (Cols[static_cast<size_t>(x)]) return true;
  return false;
}

// A WMF on 200 x 100 pixels with a 30-pixel red font and the text align.
TWmfBuilder RedTextWmf(int Align) {
  std::vector<uint16_t> font = {static_cast<uint16_t>(-30), 0, 0, 0, 700, 0, 0};
  TWmfBuilder::Append(font, std::vector<uint8_t>(32, 0));
  TWmfBuilder b(2);
  // The colour, the transparent mode and the alignment come before the text that the caller adds,
  // because they are state that applies to the records after them.
  b.Window(0, 0, 200, 100).Raw(0x02FB, font).Select(0).Rec(0x0209, {0xFF, 0}).Rec(0x0102, {1}).Rec(0x012E, {Align});
  return b;
}

TEST_F(MetafileTest, WmfExtTextOutPlacesCharactersAtItsSpacing) {
  // "II" with the second character 80 units on: nothing between them. The
  // right-aligned line ends where the advances add up to.
  struct TCase {
    int Align, X;
    int FirstFrom, GapFrom, GapTo;
  };
  // Flush left at x = 10 the characters stand at 10 and 90. Flush right at x = 190 the advances 80
  // + 10 = 90 put the start at 100 and the second character at 180. The gap columns lie between
  // the two in either case.
  for (const TCase& c : {TCase{0, 10, 8, 30, 85}, TCase{2, 190, 98, 120, 175}}) {
    // Two characters share one word, the first in its low byte. The options are 0, so no rectangle
    // stands between them and the text, and the two advances follow the string.
    std::vector<uint16_t> rec = {20, static_cast<uint16_t>(c.X), 2, 0, 'I' | 'I' << 8, 80, 10};
    const QImage image = Render(RedTextWmf(c.Align).Raw(0x0A32, rec).Build());
    const auto cols = RedColumns(image);
    EXPECT_TRUE(AnyIn(cols, c.FirstFrom, c.GapFrom)) << c.Align;
    EXPECT_FALSE(AnyIn(cols, c.GapFrom, c.GapTo)) << c.Align;
    EXPECT_TRUE(AnyIn(cols, c.GapTo, c.GapTo + 20)) << c.Align;
    EXPECT_FALSE(AnyIn(cols, 0, c.FirstFrom)) << c.Align;
  }
}

TEST_F(MetafileTest, WmfTextWithUpdateCpGoesOnWhereTheLastEnded) {
  // Builds a TextOut record's words: count, string, position. The position (150, 60) lies far from
  // the current one, so a play that used it would put the ink elsewhere.
  auto textOut = [](const char* Text) {
    std::vector<uint16_t> rec = {static_cast<uint16_t>(std::strlen(Text))};
    TWmfBuilder::Append(rec, std::vector<uint8_t>(Text, Text + std::strlen(Text)));
    rec.insert(rec.end(), {60, 150});  // y, x: not used with TA_UPDATECP
    return rec;
  };
  // The last column with ink, or -1 when there is none.
  auto rightmost = [](const std::vector<bool>& Cols) {
    int r = -1;
    for (size_t x = 0; x < Cols.size(); ++x)
      if (Cols[x]) r = static_cast<int>(x);
    return r;
  };
  // Alignment 1 is TA_UPDATECP: the text starts at the current position, set by the MoveTo to (10,
  // 10), and leaves it at its end.
  const auto once = RedColumns(Render(RedTextWmf(1).Rec(0x0214, {10, 10}).Raw(0x0521, textOut("MM")).Build()));
  const auto twice = RedColumns(
      Render(RedTextWmf(1).Rec(0x0214, {10, 10}).Raw(0x0521, textOut("MM")).Raw(0x0521, textOut("MM")).Build()));
  EXPECT_FALSE(AnyIn(twice, 0, 9));
  // Taking off the starting column turns the last inked column into a width.
  const int one = rightmost(once) - 10, two = rightmost(twice) - 10;
  ASSERT_GT(one, 10);
  // Two runs should be about twice as wide as one; the bounds of 1.7 and 2.3 leave room for the
  // blank space around the glyphs, whatever font is found.
  EXPECT_GT(two, one * 17 / 10);
  EXPECT_LT(two, one * 23 / 10);
}

TEST_F(MetafileTest, WmfViewportPlacesTheWindowInsideTheFrame) {
  // MM_ANISOTROPIC: the window 0..100 onto a viewport of 50 x 50 from (50, 0)
  // on a 100 x 100 frame, drawn at twice the size.
  const auto wmf = TWmfBuilder().Window(0, 0, 100, 100).Rec(0x0103, {8}).Rec(0x020D, {0, 50}).Rec(0x020E, {50, 50})
                       .Brush(kRedRef).Select(0).Pen(0, 0, 5).Select(1).Rectangle(0, 0, 100, 100).Build();
  // At twice the size the viewport, 50..100 across and 0..50 down, covers pixels 100..200 by
  // 0..100. So (150, 50) is filled, while the points left of it and below it stay clear.
  const QImage image = Render(wmf, QSize(200, 200));
  ASSERT_EQ(image.size(), QSize(200, 200));
  EXPECT_EQ(At(image, 150, 50), kRed);
  EXPECT_EQ(qAlpha(At(image, 50, 50)), 0);
  EXPECT_EQ(qAlpha(At(image, 150, 150)), 0);
}

TEST_F(MetafileTest, WmfStretchDibDrawsTheBitmapStretched) {
  // A 2 x 2 bitmap: red, green above blue, black; stretched onto 100 x 100.
  const auto dib = test::Dib24(2, 2, [](int X, int Y) -> uint32_t {
    return Y == 0 ? (X == 0 ? 0xFF0000 : 0x00FF00) : (X == 0 ? 0x0000FF : 0x000000);
  });
  // The order of the words: raster operation low and high, colour usage, source height, width, y,
  // x, then the same four of the destination, and the bitmap behind them. 0x00CC0020 is SRCCOPY.
  std::vector<uint16_t> rec = {0x0020, 0x00CC, 0, 2, 2, 0, 0, 100, 100, 0, 0};
  TWmfBuilder::Append(rec, dib);
  const QImage image = Render(TWmfBuilder().Window(0, 0, 100, 100).Raw(0x0F43, rec).Build());
  // The points lie near the corners, well away from the seams at 50, so a smooth stretch would not
  // change them.
  EXPECT_EQ(At(image, 10, 10), kRed);
  EXPECT_EQ(At(image, 90, 10), kGreen);
  EXPECT_EQ(At(image, 10, 90), kBlue);
  EXPECT_EQ(At(image, 90, 90), kBlack);
}

TEST_F(MetafileTest, WmfStopsAtItsEndRecordAndSkipsUnknownRecords) {
  // The rectangle behind function 0 is there to be ignored. Build adds its own end record after
  // it, which is never reached.
  auto b = TWmfBuilder().Window(0, 0, 100, 100).Brush(kRedRef).Select(0).Rec(0x0626, {1, 2, 3})  // an escape
               .Rectangle(0, 0, 50, 100).Rec(0x0000, {}).Rectangle(50, 0, 100, 100);
  const QImage image = Render(b.Build());
  EXPECT_EQ(At(image, 25, 50), kRed);
  EXPECT_EQ(qAlpha(At(image, 75, 50)), 0);
}

// ---- EMF ----

TEST_F(MetafileTest, EmfTakesItsFrameAsItsSize) {
  // A frame of 2540 hundredths of a millimetre is one inch, so 96 pixels, and 1270 is half of
  // that.
  auto emf = TEmfBuilder(2540, 1270).Build();
  EXPECT_EQ(MetafileKindOf(emf.data(), emf.size()), TMetafileKind::Emf);
  const auto size = MetafileSizeOf(emf.data(), emf.size());
  ASSERT_TRUE(size);
  EXPECT_EQ(size->Width, 96);
  EXPECT_EQ(size->Height, 48);
}

// A handle with its high bit set names a stock object, which needs no create record and takes no
// slot. The created brush is selected by the index its own record gave, here 1.
TEST_F(MetafileTest, EmfRectangleWithStockAndOwnObjects) {
  // Device pixels at 96 an inch: the frame 0..2540 is 96 pixels.
  auto emf = TEmfBuilder(2540, 2540).Brush(1, kRedRef).Select(1).Select(0x80000008)  // NULL_PEN
                 .Rectangle(0, 0, 48, 96).Select(0x80000004)                          // BLACK_BRUSH
                 .Rectangle(48, 0, 96, 96).Build();
  const QImage image = Render(emf);
  ASSERT_EQ(image.size(), QSize(96, 96));
  EXPECT_EQ(At(image, 20, 50), kRed);
  EXPECT_EQ(At(image, 70, 50), kBlack);
}

TEST_F(MetafileTest, EmfPolygons16And32AndPolyPolygon) {
  // The bounds and the count stay 32-bit in the 16-bit polygon record; only the points are packed
  // to two bytes a coordinate.
  TLeWriter p16;  // bounds, count, points
  for (uint32_t v : {0u, 0u, 0u, 0u, 3u}) p16.U32(v);
  for (int v : {0, 0, 96, 0, 0, 96}) p16.U16(static_cast<uint16_t>(v));
  auto emf = TEmfBuilder(2540, 2540).Brush(1, kGreenRef).Select(1).Select(0x80000008).Raw(86, p16.Bytes)
                 .Brush(2, kBlueRef).Select(2)
                 .Rec(3, {0, 0, 0, 0, 3, 96, 96, 96, 40, 40, 96})  // 32-bit polygon at the bottom right
                 .Build();
  // The green triangle ends at the line x + y = 96 and the blue one begins at x + y = 136. (20,
  // 20) sums to 40 and (85, 85) to 170, so each is inside its own; (70, 30) sums to 100 and falls
  // between them.
  const QImage image = Render(emf);
  EXPECT_EQ(At(image, 20, 20), kGreen);
  EXPECT_EQ(At(image, 85, 85), kBlue);
  EXPECT_EQ(qAlpha(At(image, 70, 30)), 0);
}

TEST_F(MetafileTest, EmfWorldTransformAndMappingMode) {
  // MM_ANISOTROPIC: window 0..1000 onto viewport 0..96; the world moves by 500 in x.
  TLeWriter xform;
  for (float f : {1.0f, 0.0f, 0.0f, 1.0f, 500.0f, 0.0f}) {
    // The record stores IEEE floats. Copying the bits gives U32 the same four bytes, where a cast
    // would turn 500.0f into the integer 500.
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    xform.U32(bits);
  }
  auto emf = TEmfBuilder(2540, 2540).Rec(17, {8}).Rec(9, {1000, 1000}).Rec(11, {96, 96}).Raw(35, xform.Bytes)
                 .Brush(1, kRedRef).Select(1).Select(0x80000008).Rectangle(0, 0, 500, 1000).Build();
  // The rectangle 0..500 is moved by the world transform to 500..1000 and then mapped from 1000
  // units to 96 pixels, so it covers columns 48..96. Left of that, at 20, nothing may be drawn.
  const QImage image = Render(emf);
  EXPECT_EQ(At(image, 70, 50), kRed);
  EXPECT_EQ(qAlpha(At(image, 20, 50)), 0);
}

TEST_F(MetafileTest, EmfFixedMappingModeCountsUpwards) {
  // MM_HIMETRIC: 0.01 mm units, y upwards; a box from y -1270 to 0 is the top half.
  auto emf = TEmfBuilder(2540, 2540).Rec(17, {3}).Brush(1, kRedRef).Select(1).Select(0x80000008)
                 .Rectangle(0, 0, 2540, -1270).Build();
  // With y counting upwards, -1270 lies 12.7 mm below the origin, which is pixel row 48: row 20 is
  // filled, row 70 is not.
  const QImage image = Render(emf);
  EXPECT_EQ(At(image, 50, 20), kRed);
  EXPECT_EQ(qAlpha(At(image, 50, 70)), 0);
}

TEST_F(MetafileTest, EmfPathIsFilledAndStroked) {
  // The path is opened, a square from 10 to 86 is traced and its figure closed, and only after the
  // path's end does the last record fill and stroke it.
  auto emf = TEmfBuilder(2540, 2540).Brush(1, kRedRef).Select(1).Pen(2, kBlueRef, 6).Select(2)
                 .Rec(59, {}).Rec(27, {10, 10}).Rec(54, {86, 10}).Rec(54, {86, 86}).Rec(54, {10, 86}).Rec(61, {})
                 .Rec(60, {}).Rec(63, {0, 0, 0, 0}).Build();
  const QImage image = Render(emf);
  // The pen of 6 is centred on the edge, so the outline at y = 10 covers about 7..13 and hides the
  // fill there. Column 3 is left of the outline and stays clear.
  EXPECT_EQ(At(image, 48, 48), kRed);
  EXPECT_EQ(At(image, 48, 10), kBlue);
  EXPECT_EQ(qAlpha(At(image, 3, 48)), 0);
}

TEST_F(MetafileTest, EmfDrawsNothingWhileAPathIsOpenAndClipsToASelectedPath) {
  auto emf = TEmfBuilder(2540, 2540).Brush(1, kRedRef).Select(1).Select(0x80000008)
                 .Rec(59, {}).Rec(42, {0, 0, 48, 96}).Rec(60, {}).Rec(67, {5})  // clip to an ellipse on the left
                 .Rectangle(0, 0, 96, 96).Build();
  // (2, 2) lies in the ellipse's box but outside its curve, so it tells a clip to the path from a
  // clip to the path's bounds.
  const QImage image = Render(emf);
  EXPECT_EQ(At(image, 24, 48), kRed);
  EXPECT_EQ(qAlpha(At(image, 72, 48)), 0);
  EXPECT_EQ(qAlpha(At(image, 2, 2)), 0);
}

TEST_F(MetafileTest, EmfSaveAndRestoreTakeBackTheClip) {
  auto emf = TEmfBuilder(2540, 2540).Brush(1, kRedRef).Select(1).Select(0x80000008).Rec(33, {})
                 .Rec(30, {0, 0, 10, 10}).Rec(34, {-1}).Rectangle(0, 0, 96, 96).Build();
  // (50, 50) is outside the 10 x 10 clip set between the save and the restore, so it is red only
  // when the restore took the clip back.
  EXPECT_EQ(At(Render(emf), 50, 50), kRed);
}

TEST_F(MetafileTest, EmfStretchDiBitsDrawsItsBitmap) {
  const auto dib = test::Dib24(2, 1, [](int X, int) -> uint32_t { return X == 0 ? 0xFF0000 : 0x0000FF; });
  // 40-byte header, pixels after it.
  TLeWriter r;
  // Offsets count from the start of the record, its type and size included: 8 bytes and 18 fields
  // of 4 make 80. The bitmap's 40-byte header stands there and its pixels follow at 120.
  const uint32_t offBmi = 80, cbBmi = 40, offBits = offBmi + cbBmi, cbBits = static_cast<uint32_t>(dib.size() - 40);
  for (uint32_t v : {0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 2u, 1u, offBmi, cbBmi, offBits, cbBits, 0u, 0x00CC0020u, 96u, 96u})
    r.U32(v);
  r.Bytes.insert(r.Bytes.end(), dib.begin(), dib.end());
  // Two source pixels across 96 give each half of the picture: red up to column 48, blue after it.
  const QImage image = Render(TEmfBuilder(2540, 2540).Raw(81, r.Bytes).Build());
  EXPECT_EQ(At(image, 20, 50), kRed);
  EXPECT_EQ(At(image, 76, 50), kBlue);
}

TEST_F(MetafileTest, EmfExtTextOutW) {
  TLeWriter font;  // index, LOGFONTW
  for (uint32_t v : {1u, static_cast<uint32_t>(-30), 0u, 0u, 0u, 400u, 0u, 0u}) font.U32(v);
  // LOGFONTW takes 92 bytes and follows the 4-byte index; the fields not written above, the face
  // name among them, are left zero.
  font.Bytes.resize(4 + 92, 0);
  TLeWriter text;  // bounds, mode, scales, reference, count, offset, options, rect, dx offset
  // These 17 fields and the record's 8 bytes of type and size make 76, which is the offset given
  // for the string. The reference point is (48, 48).
  for (uint32_t v : {0u, 0u, 0u, 0u, 1u, 0u, 0u, 48u, 48u, 3u, 76u, 0u, 0u, 0u, 0u, 0u, 0u}) text.U32(v);
  for (char16_t c : u"HHH") text.U16(c);
  // 6 centres the text on the reference point and 24 puts the baseline there.
  auto emf = TEmfBuilder(2540, 2540).Raw(82, font.Bytes).Select(1).Rec(24, {kGreenRef}).Rec(18, {1})
                 .Rec(22, {6 | 24}).Raw(84, text.Bytes).Build();  // centred on the baseline
  const QImage image = Render(emf);
  int left = 0, right = 0, above = 0, below = 0;
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 96; ++x)
      if (qGreen(At(image, x, y)) > 200 && qAlpha(At(image, x, y)) > 200) {
        (x < 48 ? left : right)++;
        (y < 48 ? above : below)++;
      }
  // Centring must give ink on both sides of column 48. An H has nothing below its baseline, so row
  // 48 and below may hold only a small remainder, less than a quarter of what stands above.
  EXPECT_GT(left, 30);
  EXPECT_GT(right, 30);
  EXPECT_GT(above, 60);
  EXPECT_LT(below, above / 4);
}

TEST_F(MetafileTest, EmfExtTextOutWPlacesCharactersAtItsSpacing) {
  TLeWriter font;  // index, LOGFONTW
  for (uint32_t v : {1u, static_cast<uint32_t>(-30), 0u, 0u, 0u, 700u, 0u, 0u}) font.U32(v);
  font.Bytes.resize(4 + 92, 0);
  TLeWriter text;  // bounds, mode, scales, reference, count, offset, options, rect, dx offset 80
  // The string starts at 76 and its two characters take 4 bytes, so the advances begin at 80.
  for (uint32_t v : {0u, 0u, 0u, 0u, 1u, 0u, 0u, 8u, 20u, 2u, 76u, 0u, 0u, 0u, 0u, 0u, 80u}) text.U32(v);
  for (char16_t c : {u'I', u'I'}) text.U16(c);
  for (uint32_t v : {60u, 10u}) text.U32(v);
  auto emf = TEmfBuilder(2540 * 2, 2540).Raw(82, font.Bytes).Select(1).Rec(24, {kRedRef}).Rec(18, {1})
                 .Raw(84, text.Bytes).Build();
  // The reference point is x = 8 and the first advance 60, so the second character starts at 68.
  // Column 66 allows it a little spill to the left.
  const auto cols = RedColumns(Render(emf));
  EXPECT_TRUE(AnyIn(cols, 6, 25));
  EXPECT_FALSE(AnyIn(cols, 25, 66));
  EXPECT_TRUE(AnyIn(cols, 66, 85));
}

TEST_F(MetafileTest, EmfEndRecordEndsAndUnknownRecordsAreSkipped) {
  auto emf = TEmfBuilder(2540, 2540).Brush(1, kRedRef).Select(1).Rec(70, {8, 1, 2}).Rectangle(0, 0, 48, 96)
                 .Rec(14, {0, 16, 20}).Rectangle(48, 0, 96, 96).Build(false);
  // The end record stands in front of the second rectangle, and Build is told to add none of its
  // own. The left half shows that the comment record 70 was stepped over and playing went on.
  const QImage image = Render(emf);
  EXPECT_EQ(At(image, 20, 50), kRed);
  EXPECT_EQ(qAlpha(At(image, 80, 50)), 0);
}

// ---- damaged input and limits ----

TEST_F(MetafileTest, EveryCutOfAStreamIsSafe) {
  const auto dib = test::Dib24(2, 2, [](int, int) -> uint32_t { return 0xFF0000; });
  std::vector<uint16_t> rec = {0x0020, 0x00CC, 0, 2, 2, 0, 0, 100, 100, 0, 0};
  TWmfBuilder::Append(rec, dib);
  // The stream holds records with inner counts and sizes, the poly-polygon and the bitmap, so that
  // many of the cuts fall where a count promises more than is left.
  const auto wmf = TWmfBuilder().Placeable(0, 0, 100, 100, 96).Window(0, 0, 100, 100).Brush(kRedRef).Select(0)
                       .Rec(0x0538, {2, 4, 4, 0, 0, 100, 0, 100, 100, 0, 100, 25, 25, 75, 25, 75, 75, 25, 75})
                       .Raw(0x0F43, rec).Build();
  const auto emf = TEmfBuilder(2540, 2540).Brush(1, kRedRef).Select(1).Rec(8, {0, 0, 0, 0, 1, 3, 3, 0, 0, 9, 0, 0, 9})
                       .Rec(42, {0, 0, 50, 50}).Build();
  for (const auto* stream : {&wmf, &emf})
    for (size_t n = 0; n <= stream->size(); ++n) {
      // Each prefix, from none to all of the bytes, is copied into a vector of its own length. A
      // read past its end then leaves the allocation, which an address sanitizer reports, instead
      // of landing in the rest of the stream.
      std::vector<uint8_t> cut(stream->begin(), stream->begin() + static_cast<ptrdiff_t>(n));
      // Nothing is checked of the image: a cut may give a null picture or part of one. The small
      // size keeps the many plays quick.
      Render(cut, QSize(16, 16));
    }
}

TEST_F(MetafileTest, ExtremeSpacingDrawsSafely) {
  // Advances at the ends of their range, and a right-aligned line whose
  // advances add up past the picture: the first character is still drawn.
  std::vector<uint16_t> rec = {20, 10, 3, 0, 'I' | 'I' << 8, 'I', 0x7FFF, 0x8000, 0x7FFF};
  // As signed words the advances are 32767, -32768 and 32767, so only the first character, at x =
  // 10, falls onto the picture.
  const auto wmf = RedTextWmf(0).Raw(0x0A32, rec).Build();
  EXPECT_TRUE(AnyIn(RedColumns(Render(wmf)), 8, 30));
  TLeWriter text;  // bounds, mode, scales, reference, count, offset, options, rect, dx offset 80
  for (uint32_t v : {0u, 0u, 0u, 0u, 1u, 0u, 0u, 8u, 20u, 2u, 76u, 0u, 0u, 0u, 0u, 0u, 80u}) text.U32(v);
  for (char16_t c : {u'I', u'I'}) text.U16(c);
  // The largest and the smallest 32-bit value. They add up to -1 only after a running sum at the
  // very end of the range.
  for (uint32_t v : {0x7FFFFFFFu, 0x80000000u}) text.U32(v);
  const auto emf = TEmfBuilder(2540, 2540).Rec(24, {kRedRef}).Rec(22, {2}).Raw(84, text.Bytes).Build();
  Render(emf);
  // The largest size a picture may have, about 42 times the frame of 96 pixels, so the extreme
  // advances are stretched further still.
  Render(emf, QSize(4096, 4096));
}

TEST_F(MetafileTest, CountsBeyondTheRecordAreIgnored) {
  // A polygon claiming 30000 points in a record of one, a poly-polygon whose
  // counts overrun it, an EMF polyline claiming 2^30 points.
  const auto wmf = TWmfBuilder().Window(0, 0, 100, 100).Brush(kRedRef).Select(0).Rec(0x0324, {30000, 0, 0})
                       .Rec(0x0538, {0xFFFF, 1, 2}).Rectangle(0, 0, 10, 10).Build();
  // The rectangle comes after the bad records, so its red shows that they were passed over one by
  // one and did not end the playing.
  EXPECT_EQ(At(Render(wmf), 5, 5), kRed);
  // 2^30 points of 8 bytes are 2^33 bytes, which is 0 when cut to 32 bits: a length check done in
  // that width would let the count through.
  const auto emf = TEmfBuilder(2540, 2540).Rec(4, {0, 0, 0, 0, 1 << 30, 1, 1}).Rec(8, {0, 0, 0, 0, 0x7FFFFFFF, 1, 1})
                       .Brush(1, kRedRef).Select(1).Rectangle(0, 0, 10, 10).Build();
  EXPECT_EQ(At(Render(emf), 5, 5), kRed);
}

TEST_F(MetafileTest, RecordSizesPastTheEndStopThePlaying) {
  // Built without its end record, so that the bad one appended below is the next thing the player
  // meets.
  auto wmf = TWmfBuilder().Window(0, 0, 100, 100).Brush(kRedRef).Select(0).Rectangle(0, 0, 50, 100).Build(false);
  TLeWriter bad;
  // As a byte count this is 0xFFFFFFFE, far past the end of the data; the record's function is
  // that of a rectangle.
  bad.U32(0x7FFFFFFF);
  bad.U16(0x041B);
  wmf.insert(wmf.end(), bad.Bytes.begin(), bad.Bytes.end());
  // What was drawn before the bad record has to stay, so the left half is still red.
  const QImage image = Render(wmf);
  EXPECT_EQ(At(image, 25, 50), kRed);

  // The same for EMF, where the size field counts bytes and the smallest record has 8, its type
  // and size.
  auto emf = TEmfBuilder(2540, 2540).Brush(1, kRedRef).Select(1).Rectangle(0, 0, 48, 96).Build(false);
  TLeWriter e;
  e.U32(43);
  e.U32(6);  // shorter than a record's own header
  emf.insert(emf.end(), e.Bytes.begin(), e.Bytes.end());
  EXPECT_EQ(At(Render(emf), 20, 50), kRed);
}

TEST_F(MetafileTest, HugeFramesAreCappedAndEmptyOnesRefused) {
  const auto big = TEmfBuilder(2540 * 1000, 2540 * 10).Build();
  const auto size = MetafileSizeOf(big.data(), big.size());
  ASSERT_TRUE(size);
  EXPECT_EQ(size->Width, kMaxMetafileSide);
  // The frame is 96000 x 960 pixels. Scaling by 4096 / 96000 brings the width to the cap and the
  // height to 40.96, rounded to 41.
  EXPECT_EQ(size->Height, 41);
  // The widest box that 16-bit edges allow: 65535 units at one an inch would be over six million
  // pixels.
  const auto wide = TWmfBuilder().Placeable(-32768, 0, 32767, 1, 1).Build();
  EXPECT_EQ(MetafileSizeOf(wide.data(), wide.size())->Width, kMaxMetafileSide);
  // Zero units an inch leave the box without a scale. The header is still recognised as a WMF, but
  // no size can be worked out from it.
  const auto noInch = TWmfBuilder().Placeable(0, 0, 10, 10, 0).Build();
  EXPECT_EQ(MetafileKindOf(noInch.data(), noInch.size()), TMetafileKind::Wmf);
  EXPECT_FALSE(MetafileSizeOf(noInch.data(), noInch.size()));
}

TEST_F(MetafileTest, SavedContextsAreBounded) {
  TWmfBuilder b;
  b.Window(0, 0, 10, 10);
  // Far more saves than any picture needs. The brush is selected after them and used at once, so
  // drawing must still work however many of the saves were kept.
  for (int i = 0; i < 5000; ++i) b.Rec(0x001E, {});
  b.Brush(kRedRef).Select(0).Rectangle(0, 0, 10, 10);
  // As many restores as saves, so they may outnumber the contexts that were kept. What is already
  // drawn must not change.
  for (int i = 0; i < 5000; ++i) b.Rec(0x0127, {0xFFFF});
  EXPECT_EQ(At(Render(b.Build()), 5, 5), kRed);
}

TEST_F(MetafileTest, DibsClaimingTooMuchAreRefused) {
  auto dib = test::Dib24(2, 2, [](int, int) -> uint32_t { return 0; });
  // The untouched bitmap is accepted first, so that the refusals below come from the changed field
  // and not from the bitmap itself.
  EXPECT_TRUE(BmpFileOfPackedDib(dib.data(), dib.size()));
  TLeWriter w;
  w.Bytes = dib;
  // Rows of 100000 pixels would need 300000 bytes each, where the bitmap holds two rows of 8.
  w.Put32(4, 100000);  // width
  EXPECT_FALSE(BmpFileOfPackedDib(w.Bytes.data(), w.Bytes.size()));
  w.Bytes = dib;
  w.Put16(14, 8);       // 8 bits: a 256-colour table that is not there
  w.Put32(32, 0);
  EXPECT_FALSE(BmpFileOfPackedDib(w.Bytes.data(), 60));
  // 20 bytes end in the middle of the 40-byte header.
  EXPECT_FALSE(BmpFileOfPackedDib(dib.data(), 20));
}

// ---- placeable headers for clipboard and RTF metafiles ----

TEST_F(MetafileTest, PlaceableHeaderMadeFromTheWindowAndTheSize) {
  // Window 0..2000 x 0..1000 units shown 50.8 mm x 25.4 mm: 192 x 96 pixels.
  const auto plain = TWmfBuilder().Rec(0x0103, {8}).Window(0, 0, 2000, 1000).Brush(kRedRef).Select(0)
                         .Rectangle(1000, 0, 2000, 1000).Build();
  // 5080 hundredths of a millimetre are two inches for 2000 units, and 2540 are one inch for 1000:
  // both sides agree on 1000 units an inch, and the size comes out as 192 x 96.
  const auto placed = PlaceableWmfOf(plain.data(), plain.size(), 5080, 2540);
  ASSERT_TRUE(placed);
  const auto size = MetafileSizeOf(placed->data(), placed->size());
  ASSERT_TRUE(size);
  EXPECT_EQ(size->Width, 192);
  EXPECT_EQ(size->Height, 96);
  uint16_t sum = 0;
  // The checksum is worked out again from the first ten words, bytes 0 to 19, and compared with
  // the word at 20.
  for (size_t i = 0; i < 20; i += 2) sum ^= static_cast<uint16_t>((*placed)[i] | (*placed)[i + 1] << 8);
  EXPECT_EQ(sum, static_cast<uint16_t>((*placed)[20] | (*placed)[21] << 8));
  // The rectangle starts at unit 1000, which is pixel 96 of 192, so column 150 is red and column
  // 40 is clear. The records must play as before behind the new header.
  const QImage image = Render(*placed);
  EXPECT_EQ(At(image, 150, 50), kRed);
  EXPECT_EQ(qAlpha(At(image, 40, 50)), 0);
  EXPECT_FALSE(PlaceableWmfOf(placed->data(), placed->size(), 5080, 2540));  // already placeable
  EXPECT_FALSE(PlaceableWmfOf(plain.data(), plain.size(), 0, 2540));
}

// ---- the image plugin ----

TEST_F(MetafileTest, PictureReadersReadMetafilesByContent) {
  // Box and frame are both 96 x 48 pixels, one from units an inch and one from hundredths of a
  // millimetre, so the same size and point can be checked for the two formats.
  const auto wmf = TWmfBuilder().Placeable(0, 0, 96, 48, 96).Brush(kRedRef).Select(0).Rectangle(0, 0, 96, 48).Build();
  const auto emf = TEmfBuilder(2540, 1270).Brush(1, kGreenRef).Select(1).Rectangle(0, 0, 96, 48).Build();
  for (const auto& [bytes, format, color] : {std::tuple{Bytes(wmf), "wmf", kRed}, std::tuple{Bytes(emf), "emf", kGreen}}) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The reader gets no format name, so it has to ask the plugins which of them knows the bytes.
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), QByteArray(format));
    EXPECT_EQ(reader.size(), QSize(96, 48));
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << format;
    EXPECT_EQ(image.size(), QSize(96, 48));
    EXPECT_EQ(At(image, 50, 20), color);
    QImage loaded;
    // loadFromData goes another way into the readers and must find the plugin just as well.
    EXPECT_TRUE(loaded.loadFromData(bytes));
    EXPECT_EQ(At(loaded, 50, 20), color);
  }
  EXPECT_TRUE(QImageReader::supportedImageFormats().contains("wmf"));
  EXPECT_TRUE(QImageReader::supportedImageFormats().contains("emf"));
}

TEST_F(MetafileTest, PictureReaderDrawsAtTheScaledSizeAskedFor) {
  const auto emf = TEmfBuilder(2540, 2540).Brush(1, kBlueRef).Select(1).Rectangle(0, 0, 96, 96).Build();
  QBuffer buffer;
  buffer.setData(Bytes(emf));
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // The frame is square and the size asked for is not: the picture is stretched to exactly that
  // size, its proportions given up.
  reader.setScaledSize(QSize(300, 200));
  const QImage image = reader.read();
  EXPECT_EQ(image.size(), QSize(300, 200));
  // A point near the far corner shows that the records were stretched over the whole image and not
  // drawn at 96 x 96 in its corner.
  EXPECT_EQ(At(image, 290, 190), kBlue);
}

TEST_F(MetafileTest, OtherPicturesAndDamagedMetafilesAreNotTaken) {
  QImage png(4, 4, QImage::Format_RGB32);
  png.fill(Qt::red);
  QByteArray pngBytes;
  QBuffer out(&pngBytes);
  out.open(QIODevice::WriteOnly);
  // A PNG written by Qt is read back to show that the plugin leaves other formats to their own
  // handlers.
  png.save(&out, "PNG");
  QImage back;
  EXPECT_TRUE(back.loadFromData(pngBytes));
  EXPECT_EQ(back.pixel(1, 1), kRed);
  auto emf = TEmfBuilder(2540, 2540).Build();
  TLeWriter w;
  w.Bytes = emf;
  // Offset 4 is the size field of the header record itself.
  w.Put32(4, 0x7FFFFFF0);  // header larger than the file
  QImage bad;
  EXPECT_FALSE(bad.loadFromData(Bytes(w.Bytes)));
}

// ---- regions ----

// The words of a WMF region of scans, each from Top to Bottom holding the
// spans of Xs (left, right, left, right ...).
struct TScan {
  int Top, Bottom;
  std::vector<int> Xs;
};
std::vector<uint16_t> WmfRegion(const std::vector<TScan>& Scans) {
  // Eleven words of header: word 4 is the size in bytes, 5 the number of scans and 7 to 10 the
  // bounds. The size and the bounds are filled in once the scans are written.
  std::vector<uint16_t> w = {0, 6, 0, 0, 0, static_cast<uint16_t>(Scans.size()), 0, 0, 0, 0, 0};
  // The bounds start turned inside out so that the first scan sets them. Without any scan they
  // would stay that way.
  int l = 0x7FFF, t = 0x7FFF, r = -0x7FFF, b = -0x7FFF;
  for (const TScan& s : Scans) {
    w.push_back(static_cast<uint16_t>(s.Xs.size()));
    w.push_back(static_cast<uint16_t>(s.Top));
    w.push_back(static_cast<uint16_t>(s.Bottom));
    for (int x : s.Xs) {
      w.push_back(static_cast<uint16_t>(x));
      l = std::min(l, x);
      r = std::max(r, x);
    }
    // A scan repeats its count of edges at its end.
    w.push_back(static_cast<uint16_t>(s.Xs.size()));
    t = std::min(t, s.Top);
    b = std::max(b, s.Bottom);
  }
  // For the L this is 11 words and two scans of 6, so 23 words or 46 bytes.
  w[4] = static_cast<uint16_t>(w.size() * 2);
  w[7] = static_cast<uint16_t>(l);
  w[8] = static_cast<uint16_t>(t);
  w[9] = static_cast<uint16_t>(r);
  w[10] = static_cast<uint16_t>(b);
  return w;
}

// An L: the top-left quarter and the bottom half.
const std::vector<TScan> kL = {{0, 50, {0, 50}}, {50, 100, {0, 100}}};

// Mostly inverses: cyan is red inverted, yellow is blue inverted and magenta is red and blue
// together, which is what the inverting and mixing records are expected to leave.
constexpr QRgb kCyan = 0xFF00FFFF, kMagenta = 0xFFFF00FF, kYellow = 0xFFFFFF00, kWhite = 0xFFFFFFFF;

struct TPixelCase {
  const char* Name;
  std::function<void(TWmfBuilder&)> Draw;
  std::vector<std::pair<QPoint, QRgb>> Pixels;  // alpha 0: clear
};

// A clear pixel is compared by its alpha only, as its colour channels carry no meaning; other
// pixels must match in full.
void ExpectPixels(const QImage& Image, const TPixelCase& Case) {
  for (const auto& [at, color] : Case.Pixels) {
    if (qAlpha(color) == 0) {
      EXPECT_EQ(qAlpha(At(Image, at.x(), at.y())), 0) << Case.Name << " at " << at.x() << "," << at.y();
    } else {
      EXPECT_EQ(At(Image, at.x(), at.y()), color) << Case.Name << " at " << at.x() << "," << at.y();
    }
  }
}

TEST_F(MetafileTest, WmfRegionsClipAndAreFilledFramedAndInverted) {
  // Slots: 0 the null pen, 1 a red brush (selected), 2 the L, 3 a blue brush.
  const std::vector<TPixelCase> cases = {
      {"clip region", [](TWmfBuilder& b) { b.Rec(0x012C, {2}).Rectangle(0, 0, 100, 100); },
       {{{25, 25}, kRed}, {{75, 25}, 0}, {{75, 75}, kRed}, {{25, 75}, kRed}}},
      {"selected region", [](TWmfBuilder& b) { b.Select(2).Rectangle(0, 0, 100, 100); },
       {{{25, 25}, kRed}, {{75, 25}, 0}, {{75, 75}, kRed}}},
      {"clip moved", [](TWmfBuilder& b) { b.Rec(0x012C, {2}).Rec(0x0220, {0, 50}).Rectangle(0, 0, 100, 100); },
       {{{25, 25}, 0}, {{75, 25}, kRed}, {{25, 75}, 0}, {{75, 75}, kRed}}},
      {"no region: the whole frame",
       [](TWmfBuilder& b) { b.Rec(0x0416, {50, 50, 0, 0}).Rec(0x012C, {7}).Rectangle(0, 0, 100, 100); },
       {{{25, 25}, kRed}, {{75, 75}, kRed}}},
      {"filled", [](TWmfBuilder& b) { b.Rec(0x0228, {2, 3}); },
       {{{25, 25}, kBlue}, {{75, 25}, 0}, {{75, 75}, kBlue}}},
      {"painted", [](TWmfBuilder& b) { b.Rec(0x012B, {2}); }, {{{25, 25}, kRed}, {{75, 25}, 0}, {{75, 75}, kRed}}},
      {"framed", [](TWmfBuilder& b) { b.Rec(0x0429, {2, 3, 10, 10}); },
       {{{5, 25}, kBlue}, {{25, 5}, kBlue}, {{25, 25}, 0}, {{45, 25}, kBlue}, {{75, 55}, kBlue}, {{75, 75}, 0},
        {{95, 75}, kBlue}, {{75, 95}, kBlue}, {{75, 25}, 0}}},
      {"inverted", [](TWmfBuilder& b) { b.Rectangle(0, 0, 100, 100).Rec(0x012A, {2}); },
       {{{25, 25}, kCyan}, {{75, 25}, kRed}, {{75, 75}, kCyan}}},
  };
  for (const TPixelCase& c : cases) {
    TWmfBuilder b;
    // The order of creation matters: each object takes the lowest free slot, and the cases name
    // their slots by number. The region is made but not selected, so a case clips only when it
    // asks to.
    b.Window(0, 0, 100, 100).Pen(0, 0, 5).Select(0).Brush(kRedRef).Select(1).Raw(0x06FF, WmfRegion(kL)).Brush(kBlueRef);
    c.Draw(b);
    ExpectPixels(Render(b.Build()), c);
  }
}

TEST_F(MetafileTest, WmfRegionWithoutScansIsItsBounds) {
  // No scans, a size of 22 bytes, which is the header alone, and bounds from 20 to 60 on both
  // axes.
  std::vector<uint16_t> region = {0, 6, 0, 0, 22, 0, 0, 20, 20, 60, 60};
  // The brush took slot 0 and the region slot 1; the fill record names the region first and the
  // brush second.
  const auto wmf = TWmfBuilder().Window(0, 0, 100, 100).Brush(kRedRef).Raw(0x06FF, region).Rec(0x0228, {1, 0}).Build();
  const QImage image = Render(wmf);
  EXPECT_EQ(At(image, 40, 40), kRed);
  EXPECT_EQ(qAlpha(At(image, 70, 70)), 0);
}

// Region data of EMF: the header, then the rectangles.
std::vector<int64_t> EmfRegion(const std::vector<QRect>& Rects) {
  // A 32-byte header: its own size, type 1 for rectangles, their number, their bytes at 16 each,
  // and bounds left at zero.
  std::vector<int64_t> f = {32, 1, static_cast<int64_t>(Rects.size()), static_cast<int64_t>(Rects.size() * 16),
                            0, 0, 0, 0};
  // Left plus width is used because QRect::right() is one less than the edge the record wants.
  for (const QRect& r : Rects) f.insert(f.end(), {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
  return f;
}

TEST_F(MetafileTest, EmfRegionsAreFilledFramedInvertedAndTheClipMoves) {
  const auto l = EmfRegion({QRect(0, 0, 48, 48), QRect(0, 48, 96, 48)});
  const int64_t bytes = static_cast<int64_t>(l.size() * 4);
  auto with = [&](uint32_t Type, std::vector<int64_t> Head) {
    // The records share this layout: bounds, the length of the region data in bytes, the fields of
    // the single record, then the data. For the L the data is 16 fields, 64 bytes.
    std::vector<int64_t> f = {0, 0, 0, 0, bytes};
    f.insert(f.end(), Head.begin(), Head.end());
    f.insert(f.end(), l.begin(), l.end());
    TLeWriter w;
    for (int64_t v : f) w.U32(static_cast<uint32_t>(v));
    return std::make_pair(Type, w.Bytes);
  };
  // A new builder for each picture, so that no record of one case carries over into the next.
  // Brush 1, red, is selected and brush 2, blue, is only named by the records that take a brush.
  auto base = [] { return TEmfBuilder(2540, 2540).Brush(1, kRedRef).Brush(2, kBlueRef).Select(1).Select(0x80000008); };

  auto [fillType, fill] = with(71, {2});
  QImage image = Render(base().Raw(fillType, fill).Build());
  EXPECT_EQ(At(image, 20, 20), kBlue);
  EXPECT_EQ(qAlpha(At(image, 70, 20)), 0);
  EXPECT_EQ(At(image, 70, 70), kBlue);

  // A region record may name a stock brush directly, without its being selected first.
  auto [stockType, stock] = with(71, {0x80000004});  // BLACK_BRUSH
  EXPECT_EQ(At(Render(base().Raw(stockType, stock).Build()), 70, 70), kBlack);

  auto [frameType, frame] = with(72, {2, 10, 10});
  image = Render(base().Raw(frameType, frame).Build());
  // The frame is 10 wide inside the L. (70, 52) lies in the band 48..58 under the top edge of the
  // right arm, and (24, 24) and (70, 72) are further in than the band reaches.
  EXPECT_EQ(At(image, 5, 20), kBlue);
  EXPECT_EQ(qAlpha(At(image, 24, 24)), 0);
  EXPECT_EQ(At(image, 70, 52), kBlue);
  EXPECT_EQ(qAlpha(At(image, 70, 72)), 0);

  auto [invertType, invert] = with(73, {});
  // The ground is painted red first, so inverting shows as cyan inside the L and leaves red beside
  // it.
  image = Render(base().Rectangle(0, 0, 96, 96).Raw(invertType, invert).Build());
  EXPECT_EQ(At(image, 20, 20), kCyan);
  EXPECT_EQ(At(image, 70, 20), kRed);

  auto [paintType, paint] = with(74, {});
  image = Render(base().Raw(paintType, paint).Build());
  EXPECT_EQ(At(image, 20, 20), kRed);
  EXPECT_EQ(qAlpha(At(image, 70, 20)), 0);

  // The clip of the left half, moved right by a quarter.
  image = Render(base().Rec(30, {0, 0, 48, 96}).Rec(26, {24, 0}).Rectangle(0, 0, 96, 96).Build());
  // The clip 0..48 moved by 24 is 24..72, so columns 12 and 84 lie outside it on either side and
  // 50 lies inside.
  EXPECT_EQ(qAlpha(At(image, 12, 50)), 0);
  EXPECT_EQ(At(image, 50, 50), kRed);
  EXPECT_EQ(qAlpha(At(image, 84, 50)), 0);
}

// ---- raster operations ----

TEST_F(MetafileTest, MixModesOfFillsAndLines) {
  // A blue ground, then a red rectangle over its middle in the mix mode.
  struct TCase {
    int Mode;
    QRgb Inside;
  };
  // A mode less one is a truth table over pen and destination, with bit 2 * pen + destination
  // giving the result. Mode 7 is 0110, exclusive or, so red over blue gives magenta. Mode 3 is
  // 0010, set only where the pen is 0 and the destination 1, so blue stays blue.
  const std::vector<TCase> cases = {
      {13, kRed},   {7, kMagenta},    {6, kYellow},     {11, kBlue},      {9, kBlack},
      {15, kMagenta}, {4, kCyan},     {1, kBlack},      {16, kWhite},     {3, 0xFF0000FF},
  };
  for (const TCase& c : cases) {
    const auto wmf = TWmfBuilder().Window(0, 0, 100, 100).Pen(0, 0, 5).Select(0).Brush(kBlueRef).Select(1)
                         .Rectangle(0, 0, 100, 100).Brush(kRedRef).Select(2).Rec(0x0104, {c.Mode})
                         .Rectangle(20, 20, 80, 80).Build();
    const QImage image = Render(wmf);
    EXPECT_EQ(At(image, 50, 50), c.Inside) << c.Mode;
    // (10, 10) lies outside the second rectangle and keeps the ground, so the mode did not reach
    // beyond the shape.
    EXPECT_EQ(At(image, 10, 10), kBlue) << c.Mode;
  }
  // A red line in R2_XORPEN over the blue ground, and over nothing, where
  // white is the ground: its inverse.
  const auto lines = TWmfBuilder().Window(0, 0, 100, 100).Pen(kRedRef, 5).Select(0).Brush(kBlueRef).Select(1)
                         .Rec(0x0104, {13}).Pen(0, 0, 5).Select(2).Rectangle(0, 0, 100, 50).Select(0)
                         .Rec(0x0104, {7}).Rec(0x0214, {0, 50}).Rec(0x0213, {100, 50}).Build();
  // The blue ground covers only the upper half, and the red line runs down through both. Above,
  // red and blue differ in both channels and give magenta. Below, red against the assumed white
  // gives cyan, while the clear pixels beside the line stay clear.
  const QImage image = Render(lines);
  EXPECT_EQ(At(image, 50, 25), kMagenta);
  EXPECT_EQ(At(image, 50, 75), kCyan);
  EXPECT_EQ(qAlpha(At(image, 30, 75)), 0);
  // EMF's SetROP2.
  const auto emf = TEmfBuilder(2540, 2540).Brush(1, kBlueRef).Select(1).Select(0x80000008).Rectangle(0, 0, 96, 96)
                       .Rec(20, {6}).Rectangle(0, 0, 48, 96).Build();
  // Mode 6 inverts the destination whatever the brush is: the left half turns from blue to yellow
  // and the right half, not drawn over, stays blue.
  EXPECT_EQ(At(Render(emf), 20, 50), kYellow);
  EXPECT_EQ(At(Render(emf), 70, 50), kBlue);
}

TEST_F(MetafileTest, RasterOperationsOfBitmapsAndPatterns) {
  // D blue, P green (the brush), S 0xFF0080 (the bitmap).
  struct TCase {
    const char* Name;
    uint32_t Rop;
    QRgb Result;
  };
  // The third byte of the code, 0x00CC0020 giving 0xCC, is a truth table indexed by 4 * P + 2 * S
  // + D. For SRCINVERT, 0x66, the result is S xor D: 0xFF0080 with 0x0000FF gives 0xFF007F. The
  // half-set blue of the source tells S, its inverse and D apart in the results.
  const std::vector<TCase> cases = {
      {"SRCCOPY", 0x00CC0020, 0xFFFF0080},     {"SRCPAINT", 0x00EE0086, 0xFFFF00FF},
      {"SRCAND", 0x008800C6, 0xFF000080},      {"SRCINVERT", 0x00660046, 0xFFFF007F},
      {"SRCERASE", 0x00440328, 0xFFFF0000},    {"NOTSRCCOPY", 0x00330008, 0xFF00FF7F},
      {"NOTSRCERASE", 0x001100A6, 0xFF00FF00}, {"MERGECOPY", 0x00C000CA, 0xFF000000},
      {"MERGEPAINT", 0x00BB0226, 0xFF00FFFF},  {"PATCOPY", 0x00F00021, 0xFF00FF00},
      {"PATPAINT", 0x00FB0A09, 0xFF00FFFF},    {"PATINVERT", 0x005A0049, 0xFF00FFFF},
      {"DSTINVERT", 0x00550009, 0xFFFFFF00},   {"BLACKNESS", 0x00000042, 0xFF000000},
      {"WHITENESS", 0x00FF0062, 0xFFFFFFFF},
  };
  const auto dib = test::Dib24(1, 1, [](int, int) -> uint32_t { return 0xFF0080; });
  for (const TCase& c : cases) {
    // One source pixel is stretched over 20..80 in both directions, so (50, 50) shows the result
    // of the operation and (10, 10) the ground.
    std::vector<uint16_t> rec = {static_cast<uint16_t>(c.Rop), static_cast<uint16_t>(c.Rop >> 16), 0, 1, 1, 0, 0,
                                 60, 60, 20, 20};
    TWmfBuilder::Append(rec, dib);
    const auto wmf = TWmfBuilder().Window(0, 0, 100, 100).Pen(0, 0, 5).Select(0).Brush(kBlueRef).Select(1)
                         .Rectangle(0, 0, 100, 100).Brush(kGreenRef).Select(2).Raw(0x0F43, rec).Build();
    const QImage image = Render(wmf);
    EXPECT_EQ(At(image, 50, 50), c.Result) << c.Name;
    EXPECT_EQ(At(image, 10, 10), kBlue) << c.Name;
    // The same through PatBlt, for the operations without a source.
    if (c.Rop == 0x00F00021 || c.Rop == 0x005A0049 || c.Rop == 0x00550009 || c.Rop == 0x00000042 ||
        c.Rop == 0x00FF0062) {
      // PatBlt carries the operation, height, width, y and x and no bitmap; with the same brush
      // and ground it has to give the same colour.
      const auto pat = TWmfBuilder().Window(0, 0, 100, 100).Pen(0, 0, 5).Select(0).Brush(kBlueRef).Select(1)
                           .Rectangle(0, 0, 100, 100).Brush(kGreenRef).Select(2)
                           .Rec(0x061D, {static_cast<int>(c.Rop & 0xFFFF), static_cast<int>(c.Rop >> 16), 60, 60, 20, 20})
                           .Build();
      EXPECT_EQ(At(Render(pat), 50, 50), c.Result) << c.Name << " PatBlt";
    }
  }
}

TEST_F(MetafileTest, EmfBlitsThroughTheirRasterOperation) {
  const auto dib = test::Dib24(1, 1, [](int, int) -> uint32_t { return 0xFF0080; });
  auto stretch = [&](uint32_t Rop) {
    TLeWriter r;
    const uint32_t cbBits = static_cast<uint32_t>(dib.size() - 40);
    // The usual 80 bytes of fields with the bitmap's header at 80 and its pixels at 120. The
    // destination is 48 x 96, the left half, so the right half keeps the ground.
    for (uint32_t v : {0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 1u, 1u, 80u, 40u, 120u, cbBits, 0u, Rop, 48u, 96u}) r.U32(v);
    r.Bytes.insert(r.Bytes.end(), dib.begin(), dib.end());
    return r.Bytes;
  };
  auto ground = [] {
    return TEmfBuilder(2540, 2540).Brush(1, kBlueRef).Select(1).Select(0x80000008).Rectangle(0, 0, 96, 96)
        .Brush(2, kGreenRef).Select(2);
  };
  QImage image = Render(ground().Raw(81, stretch(0x00660046)).Build());
  EXPECT_EQ(At(image, 20, 50), 0xFFFF007F);
  EXPECT_EQ(At(image, 70, 50), kBlue);
  // PATINVERT does not use the source although the record carries one: green xor blue gives cyan.
  image = Render(ground().Raw(81, stretch(0x005A0049)).Build());
  EXPECT_EQ(At(image, 20, 50), kCyan);
  // BitBlt without a bitmap: DSTINVERT over the right half.
  image = Render(ground().Rec(76, {0, 0, 0, 0, 48, 0, 48, 96, 0x00550009, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                   0, 0})
                     .Build());
  // The record's destination starts at column 48, so the left half keeps its blue and the right
  // half is inverted to yellow.
  EXPECT_EQ(At(image, 20, 50), kBlue);
  EXPECT_EQ(At(image, 70, 50), kYellow);
}

TEST_F(MetafileTest, AMaskAndItsPictureLeaveTheGroundClear) {
  // SRCAND of a mask (black where the picture is, white around it), then
  // SRCPAINT of the picture (black around it): the ground stays clear.
  const auto mask = test::Dib24(2, 1, [](int X, int) -> uint32_t { return X == 0 ? 0x000000 : 0xFFFFFF; });
  const auto picture = test::Dib24(2, 1, [](int X, int) -> uint32_t { return X == 0 ? 0xFF0000 : 0x000000; });
  auto blt = [](uint32_t Rop, const std::vector<uint8_t>& Dib) {
    // The source is two pixels wide and one high, stretched over the window: the left pixel covers
    // columns 0..50 and the right one 50..100.
    std::vector<uint16_t> rec = {static_cast<uint16_t>(Rop), static_cast<uint16_t>(Rop >> 16), 0, 1, 2, 0, 0,
                                 100, 100, 0, 0};
    TWmfBuilder::Append(rec, Dib);
    return rec;
  };
  const QImage image = Render(TWmfBuilder().Window(0, 0, 100, 100).Raw(0x0F43, blt(0x008800C6, mask))
                                  .Raw(0x0F43, blt(0x00EE0086, picture)).Build());
  EXPECT_EQ(At(image, 25, 50), kRed);
  // On the right the clear ground counts as white: white and white is white, and white or black is
  // still white, so the pixels must end as clear as they began. On the left the mask makes black,
  // and black or red is red.
  EXPECT_EQ(qAlpha(At(image, 75, 50)), 0);
}

TEST_F(MetafileTest, WmfPatternBrushOfADeviceBitmap) {
  // A 2 x 2 chequer of one bit a pixel, rows of two bytes from the top: the
  // pattern repeats every two pixels.
  std::vector<uint16_t> brush = {0, 2, 2, 2, 0x0101, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0040, 0x0080};
  const auto wmf = TWmfBuilder().Window(0, 0, 100, 100).Pen(0, 0, 5).Select(0).Raw(0x01F9, brush).Select(1)
                       .Rectangle(0, 0, 100, 100).Build();
  // The row words 0x0040 and 0x0080 start with the bytes 0x40 and 0x80, whose top bits are 01 and
  // 10. A 0 is black and a 1 is white here, so the first row begins black, white and the second
  // white, black.
  const QImage image = Render(wmf);
  EXPECT_EQ(At(image, 10, 10), kBlack);
  EXPECT_EQ(At(image, 11, 10), kWhite);
  EXPECT_EQ(At(image, 10, 11), kWhite);
  EXPECT_EQ(At(image, 11, 11), kBlack);
  // 24 bits a pixel: blue, green, red bytes.
  std::vector<uint16_t> colour = {0, 1, 1, 4, 0x1801, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0000, 0x00FF};
  // The row's words 0x0000 and 0x00FF are the bytes 00 00 FF 00: blue 0, green 0, red 255 and one
  // byte of padding.
  EXPECT_EQ(At(Render(TWmfBuilder().Window(0, 0, 100, 100).Pen(0, 0, 5).Select(0).Raw(0x01F9, colour).Select(1)
                          .Rectangle(0, 0, 100, 100).Build()),
               50, 50),
            kRed);
  // Rows the record does not hold, or four bits a pixel: a grey brush.
  for (std::vector<uint16_t> bad : {std::vector<uint16_t>{0, 2, 2, 2, 0x0101, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40},
                                    std::vector<uint16_t>{0, 2, 2, 2, 0x0401, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}) {
    EXPECT_EQ(At(Render(TWmfBuilder().Window(0, 0, 100, 100).Pen(0, 0, 5).Select(0).Raw(0x01F9, bad).Select(1)
                            .Rectangle(0, 0, 100, 100).Build()),
                 50, 50),
              0xFF808080);
  }
}

// ---- palettes ----

// A 2 x 1 DIB of one bit a pixel whose table holds the palette indexes
// First and Second: its left pixel takes the first, its right the second.
std::vector<uint8_t> PaletteDib(uint16_t First, uint16_t Second) {
  TLeWriter w;
  for (uint32_t v : {40u, 2u, 1u}) w.U32(v);
  w.U16(1);
  w.U16(1);
  for (uint32_t v : {0u, 4u, 0u, 0u, 2u, 0u}) w.U32(v);
  // Two-byte indexes stand where four-byte colours would be, so the table takes 4 bytes and the
  // pixels start at 44. A record has to say so with a colour usage of 1.
  w.U16(First);
  w.U16(Second);
  for (uint32_t v : {0x40u, 0u, 0u, 0u}) w.U8(v);  // pixels 0, 1
  return w.Bytes;
}

TEST_F(MetafileTest, WmfBitmapsOfPaletteIndexesTakeTheSelectedPalette) {
  auto stretch = [](const std::vector<uint8_t>& Dib) {
    // The third word is the colour usage: 1 makes the bitmap's table one of palette indexes.
    std::vector<uint16_t> rec = {0x0020, 0x00CC, 1, 1, 2, 0, 0, 100, 100, 0, 0};
    TWmfBuilder::Append(rec, Dib);
    return rec;
  };
  // Red then green.
  const std::vector<uint16_t> palette = {0x0300, 2, 0x00FF, 0x0000, 0xFF00, 0x0000};
  QImage image = Render(TWmfBuilder().Window(0, 0, 100, 100).Raw(0x00F7, palette).Rec(0x0234, {0})
                            .Raw(0x0F43, stretch(PaletteDib(1, 0))).Build());
  // The table names entry 1 for the left pixel and 0 for the right, the reverse of the palette's
  // order, so a reader that skipped the table would show the colours swapped.
  EXPECT_EQ(At(image, 10, 50), kGreen);
  EXPECT_EQ(At(image, 90, 50), kRed);
  // An index past the palette's end takes its last colour.
  image = Render(TWmfBuilder().Window(0, 0, 100, 100).Raw(0x00F7, palette).Rec(0x0234, {0})
                     .Raw(0x0F43, stretch(PaletteDib(900, 0))).Build());
  EXPECT_EQ(At(image, 10, 50), kGreen);
  // Without a palette of its own: the default one's red (13) and blue (16).
  image = Render(TWmfBuilder().Window(0, 0, 100, 100).Raw(0x0F43, stretch(PaletteDib(13, 16))).Build());
  EXPECT_EQ(At(image, 10, 50), kRed);
  EXPECT_EQ(At(image, 90, 50), kBlue);
}

TEST_F(MetafileTest, EmfBitmapsOfPaletteIndexesTakeTheSelectedPalette) {
  const auto dib = PaletteDib(0, 1);
  TLeWriter r;
  // The bitmap information is the 40-byte header and the 4-byte index table, and the pixel row
  // follows directly.
  const uint32_t cbBmi = 44, cbBits = static_cast<uint32_t>(dib.size() - cbBmi);
  for (uint32_t v : {0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 2u, 1u, 80u, cbBmi, 80u + cbBmi, cbBits, 1u, 0x00CC0020u, 96u, 96u})
    r.U32(v);
  r.Bytes.insert(r.Bytes.end(), dib.begin(), dib.end());
  // The second field packs the version 0x300 and the count 2 into its low and high halves. Each
  // entry is red, green, blue and flags from the low byte up, so 0x0000FF00 is green and
  // 0x00FF0000 is blue.
  const QImage image = Render(TEmfBuilder(2540, 2540)
                                  .Rec(49, {1, 0x300 | 2 << 16, 0x0000FF00, 0x00FF0000})
                                  .Rec(48, {1})
                                  .Raw(81, r.Bytes)
                                  .Build());
  EXPECT_EQ(At(image, 10, 50), kGreen);
  EXPECT_EQ(At(image, 86, 50), kBlue);
}

TEST_F(MetafileTest, DamagedRegionsPalettesAndBlitsDrawSafely) {
  // A region claiming more scans than it holds keeps those it holds; a
  // palette and region data claiming more than their records; a palette
  // DIB whose index table is cut short.
  std::vector<uint16_t> region = WmfRegion(kL);
  // Word 5 is the number of scans; the data holds two.
  region[5] = 500;
  std::vector<uint16_t> shortDib = {0x0020, 0x00CC, 1, 1, 2, 0, 0, 100, 100, 0, 0, 40, 0, 2, 0, 1, 0};
  // The slots are 0 for the brush, 1 for the region and 2 for the palette. The records then name
  // an empty slot 7, leave parameters out or give a negative frame width, and none of that may
  // undo the first fill of the region.
  const auto wmf = TWmfBuilder().Window(0, 0, 100, 100).Brush(kRedRef).Raw(0x06FF, region)
                       .Rec(0x00F7, {0x0300, 9000, 1}).Rec(0x0234, {2}).Rec(0x0228, {1, 0}).Rec(0x0429, {1, 0})
                       .Rec(0x0228, {7, 0}).Rec(0x0429, {1, 0, -5, 10}).Raw(0x0F43, shortDib).Rec(0x012C, {})
                       .Build();
  const QImage image = Render(wmf);
  // The L is still drawn from its two scans, with its top-right quarter clear.
  EXPECT_EQ(At(image, 25, 25), kRed);
  EXPECT_EQ(At(image, 75, 75), kRed);
  EXPECT_EQ(qAlpha(At(image, 75, 25)), 0);
  // Lengths and counts near the ends of their ranges, a region cut off inside its rectangle, an
  // unknown palette handle and a clip moved by the largest offset. No pixel is checked; the play
  // only has to finish.
  const auto emf = TEmfBuilder(2540, 2540).Brush(1, kRedRef).Rec(71, {0, 0, 0, 0, 0x7FFFFFF0, 1, 32, 1, 5})
                       .Rec(72, {0, 0, 0, 0, 48, 1, 10, 10, 32, 1, 1, 16, 0, 0, 0, 0, 0, 0, 48, 48})
                       .Rec(49, {2, 0x300 | 0xFFFF << 16, 0}).Rec(48, {2}).Rec(48, {0x7FFFFFFF}).Rec(73, {})
                       .Rec(26, {0x7FFFFFFF, 0x7FFFFFFF}).Build();
  Render(emf);
  // Both streams are also cut at every length, each prefix in a vector of its own, so the region
  // and palette records are met in part as well.
  for (const auto* stream : {&wmf, &emf})
    for (size_t n = 0; n <= stream->size(); ++n)
      Render(std::vector<uint8_t>(stream->begin(), stream->begin() + static_cast<ptrdiff_t>(n)), QSize(16, 16));
}

// ---- plays kept by size ----

TEST_F(MetafileTest, CachePlaysEachSizeOnceAndAgainWhenThePictureChanges) {
  const QByteArray red = Bytes(TEmfBuilder(2540, 2540).Brush(1, kRedRef).Select(1).Rectangle(0, 0, 96, 96).Build());
  const QByteArray blue = Bytes(TEmfBuilder(2540, 2540).Brush(1, kBlueRef).Select(1).Rectangle(0, 0, 96, 96).Build());
  TMetafileCache cache;
  QImage image = cache.Image("a", red, QSize(300, 200));
  ASSERT_EQ(image.size(), QSize(300, 200));
  EXPECT_EQ(At(image, 290, 190), kRed);
  EXPECT_EQ(cache.Image("a", red, QSize(300, 200)).size(), QSize(300, 200));
  // The second call found key, bytes and size unchanged and was served from the list.
  EXPECT_EQ(cache.Plays(), 1);
  EXPECT_EQ(cache.Image("a", red, QSize(30, 20)).size(), QSize(30, 20));
  EXPECT_EQ(cache.Image("a", red, QSize(300, 200)).size(), QSize(300, 200));
  // 30 x 20 was the second play. Going back to 300 x 200 added none, so plays of one picture at
  // several sizes are kept side by side.
  EXPECT_EQ(cache.Plays(), 2);
  // The picture of the same name replaced: played again, in its new colour.
  image = cache.Image("a", blue, QSize(300, 200));
  EXPECT_EQ(At(image, 290, 190), kBlue);
  EXPECT_EQ(cache.Plays(), 3);
  // The bytes equal those first played under "a", but plays are looked up by key, so "b" is played
  // on its own.
  EXPECT_EQ(cache.Image("b", red, QSize(300, 200)).size(), QSize(300, 200));
  EXPECT_EQ(cache.Plays(), 4);
  EXPECT_TRUE(cache.Image("c", QByteArray("not a metafile"), QSize(10, 10)).isNull());
  // An empty size is turned away before the list is searched, although "a" has plays in it.
  EXPECT_TRUE(cache.Image("a", red, QSize()).isNull());
}

TEST_F(MetafileTest, CacheKeepsTheLatestPlaysWithinItsBounds) {
  const QByteArray emf = Bytes(TEmfBuilder(2540, 2540).Brush(1, kRedRef).Select(1).Rectangle(0, 0, 96, 96).Build());
  TMetafileCache byCount(2);
  // With room for two, storing "c" pushes out "a", the least recently used.
  for (const char* key : {"a", "b", "c"}) byCount.Image(key, emf, QSize(10, 10));
  byCount.Image("c", emf, QSize(10, 10));
  byCount.Image("b", emf, QSize(10, 10));
  // Three plays from the loop and none from the two calls after it, which both hit. They also
  // reorder the list, "b" now in front of "c".
  EXPECT_EQ(byCount.Plays(), 3);
  byCount.Image("a", emf, QSize(10, 10));  // the oldest was dropped
  EXPECT_EQ(byCount.Plays(), 4);
  // 100 x 100 pixels are 40000 bytes: the newest is kept alone.
  TMetafileCache byBytes(8, 50000);
  byBytes.Image("a", emf, QSize(100, 100));
  // Together the two would take 80000 bytes against 50000 allowed, so "a" is dropped and the
  // newest stays.
  byBytes.Image("b", emf, QSize(100, 100));
  byBytes.Image("b", emf, QSize(100, 100));
  // The repeated "b" was a hit; had it been dropped with "a", this would be 3.
  EXPECT_EQ(byBytes.Plays(), 2);
  byBytes.Image("a", emf, QSize(100, 100));
  EXPECT_EQ(byBytes.Plays(), 3);
}

TEST_F(MetafileTest, DevicePixelsOfAPlaceDrawnThroughATransform) {
  struct TCase {
    QRectF Logical;
    QTransform Transform;
    double Ratio;
    QSize Pixels;
  };
  // The results by rule: 50 * 6.25 is 312.5 and rounds away from zero to 313; a quarter turn swaps
  // the sides; a mirrored width counts without its sign; 0.1 rounds to 0 and is raised to 1; 10000
  // x 5000 is scaled to the cap on both sides; a ratio of 0 is taken as 1.
  const std::vector<TCase> cases = {
      {QRectF(0, 0, 100, 50), QTransform(), 1, QSize(100, 50)},
      {QRectF(10, 10, 100, 50), QTransform::fromScale(6.25, 6.25), 1, QSize(625, 313)},
      {QRectF(0, 0, 100, 50), QTransform(), 2, QSize(200, 100)},
      {QRectF(0, 0, 100, 50), QTransform().rotate(90), 1, QSize(50, 100)},
      {QRectF(0, 0, 100, 50), QTransform::fromScale(-1, 1), 1, QSize(100, 50)},
      {QRectF(0, 0, 0.1, 0.1), QTransform(), 1, QSize(1, 1)},
      {QRectF(0, 0, 10000, 5000), QTransform(), 1, QSize(kMaxMetafileSide, kMaxMetafileSide / 2)},
      {QRectF(0, 0, 100, 50), QTransform(), 0, QSize(100, 50)},
  };
  for (const TCase& c : cases) EXPECT_EQ(DevicePixelsOf(c.Logical, c.Transform, c.Ratio), c.Pixels) << c.Pixels.width();
  // 1e308 times 1e10 overflows to infinity, for which no scale exists, so the size comes back
  // empty and TMetafileCache::Image would answer it with a null image.
  EXPECT_TRUE(DevicePixelsOf(QRectF(0, 0, 1e308, 1), QTransform::fromScale(1e10, 1), 1).isEmpty());
}

}  // namespace
}  // namespace plat
