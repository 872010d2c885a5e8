// MetaPlayer: what the WMF and EMF players hand the canvas for text (its
// reference point, spacing and the current position it leaves) and how WMF
// maps logical units, checked on a canvas that records the steps instead of
// drawing them.
#include "platform/metafile/MetaPlayer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/metafile/Metafile.h"
#include "platform/metafile/MetafileTestUtil.h"

namespace plat {
namespace {

using test::TEmfBuilder;
using test::TLeWriter;
using test::TWmfBuilder;

// Keeps every text and the picture points of every figure; a line of text
// reaches Reach pixels for each character along the x axis.
class TRecordingCanvas final : public TMetaCanvas {
 public:
  struct TDrawnText {
    TMetaPoint At;  // on the picture
    std::u16string Text;
    std::vector<double> Advances;
  };
  double Reach = 8;
  std::vector<TDrawnText> Texts;
  std::vector<std::vector<TMetaPoint>> Figures;

  void DrawFigures(const TMetaMatrix& M, const std::vector<TMetaFigure>& F, const TMetaPen*, const TMetaBrush*, bool,
                   bool, TMetaColor, TMetaRop) override {
    for (const TMetaFigure& f : F) {
      std::vector<TMetaPoint> pts;
      for (const TMetaPoint& p : f.Points) pts.push_back(M.Map(p));
      Figures.push_back(std::move(pts));
    }
  }
  TMetaPoint DrawText(const TMetaMatrix& M, const TMetaFont&, const TMetaText& T) override {
    Texts.push_back({M.Map(T.At), T.Text, T.Advances});
    return {Reach * static_cast<double>(T.Text.size()), 0};
  }
  void FrameFigures(const TMetaMatrix&, const std::vector<TMetaFigure>&, const TMetaBrush&, TMetaPoint,
                    TMetaRop) override {}
  void DrawBitmap(const TMetaMatrix&, TMetaPoint, TMetaPoint, TMetaPoint, TMetaPoint, const std::vector<uint8_t>&,
                  TMetaRop, const TMetaBrush*) override {}
  void Clip(const TMetaMatrix&, const std::vector<TMetaFigure>&, bool) override {}
  void OffsetClip(const TMetaMatrix&, TMetaPoint) override {}
  void ResetClip() override {}
  void Save() override {}
  void Restore(int) override {}
};

TRecordingCanvas Play(const std::vector<uint8_t>& V, int W = 100, int H = 100) {
  TRecordingCanvas canvas;
  EXPECT_TRUE(PlayMetafile(V.data(), V.size(), canvas, W, H));
  return canvas;
}

// A WMF ExtTextOut without a rectangle: y, x, count, options, the bytes
// (padded to a word), then Dx words.
std::vector<uint16_t> WmfExtText(int X, int Y, const std::string& Text, const std::vector<int>& Dx) {
  std::vector<uint16_t> rec = {static_cast<uint16_t>(Y), static_cast<uint16_t>(X),
                               static_cast<uint16_t>(Text.size()), 0};
  TWmfBuilder::Append(rec, std::vector<uint8_t>(Text.begin(), Text.end()));
  for (int d : Dx) rec.push_back(static_cast<uint16_t>(d));
  return rec;
}

// An EMR_EXTTEXTOUTW body: the text at 76, the Dx array (when any) after it;
// DxAt overrides the array's offset.
std::vector<uint8_t> EmfExtText(int X, int Y, const std::u16string& Text, const std::vector<int32_t>& Dx,
                                int64_t DxAt = -1) {
  const uint32_t textBytes = static_cast<uint32_t>((Text.size() * 2 + 3) & ~size_t{3});
  const uint32_t offDx = DxAt >= 0 ? static_cast<uint32_t>(DxAt) : Dx.empty() ? 0 : 76 + textBytes;
  TLeWriter w;  // bounds, graphics mode, scales, reference, count, text offset, options, rect, Dx offset
  for (uint32_t v : {0u, 0u, 0u, 0u, 1u, 0u, 0u, static_cast<uint32_t>(X), static_cast<uint32_t>(Y),
                     static_cast<uint32_t>(Text.size()), 76u, 0u, 0u, 0u, 0u, 0u, offDx})
    w.U32(v);
  for (char16_t c : Text) w.U16(c);
  while ((w.Bytes.size() + 8) % 4) w.U8(0);
  for (int32_t d : Dx) w.U32(static_cast<uint32_t>(d));
  return w.Bytes;
}

// ---- spacing arrays ----

TEST(MetaPlayerTest, WmfExtTextOutHandsOnItsSpacingArray) {
  // Window 0..200 on 100 pixels: the advances stay in logical units.
  for (const std::string& text : {std::string("abc"), std::string("abcd")}) {  // odd and even lengths
    std::vector<int> dx = {10, 20, 30, 40};
    dx.resize(text.size());
    const auto canvas = Play(TWmfBuilder().Window(0, 0, 200, 200).Raw(0x0A32, WmfExtText(40, 20, text, dx)).Build());
    ASSERT_EQ(canvas.Texts.size(), 1u) << text;
    EXPECT_EQ(canvas.Texts[0].Advances, std::vector<double>(dx.begin(), dx.end())) << text;
    EXPECT_DOUBLE_EQ(canvas.Texts[0].At.X, 20);
    EXPECT_DOUBLE_EQ(canvas.Texts[0].At.Y, 10);
  }
}

TEST(MetaPlayerTest, EmfExtTextOutHandsOnItsSpacingArray) {
  const auto canvas = Play(TEmfBuilder(2540, 2540).Raw(84, EmfExtText(5, 6, u"xyz", {7, -3, 11})).Build());
  ASSERT_EQ(canvas.Texts.size(), 1u);
  EXPECT_EQ(canvas.Texts[0].Text, u"xyz");
  EXPECT_EQ(canvas.Texts[0].Advances, (std::vector<double>{7, -3, 11}));
}

TEST(MetaPlayerTest, EmfPdySpacingTakesTheXOfEachPair) {
  auto body = EmfExtText(5, 6, u"ab", {9, 1, 12, 2});
  body[44] = 0x00;  // options at 52 - 8: ETO_PDY (0x2000)
  body[45] = 0x20;
  const auto canvas = Play(TEmfBuilder(2540, 2540).Raw(84, body).Build());
  ASSERT_EQ(canvas.Texts.size(), 1u);
  EXPECT_EQ(canvas.Texts[0].Advances, (std::vector<double>{9, 12}));
}

TEST(MetaPlayerTest, DamagedSpacingArraysFallBackToTheFontsAdvances) {
  // Each record still draws its text, without spacing.
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Stream;
  };
  const std::vector<TCase> cases = {
      {"wmf array shorter than the text",
       TWmfBuilder().Window(0, 0, 100, 100).Raw(0x0A32, WmfExtText(1, 1, "abc", {10, 10})).Build()},
      {"wmf array cut by the record", TWmfBuilder().Window(0, 0, 100, 100)
                                          .Raw(0x0A32, WmfExtText(1, 1, "abcd", {10}))
                                          .Build()},
      {"emf array shorter than the text", TEmfBuilder(2540, 2540).Raw(84, EmfExtText(1, 1, u"abc", {10, 10})).Build()},
      {"emf array offset past the record",
       TEmfBuilder(2540, 2540).Raw(84, EmfExtText(1, 1, u"abc", {}, 0xFFFFFFF0)).Build()},
      {"emf array offset at the record's end", TEmfBuilder(2540, 2540).Raw(84, EmfExtText(1, 1, u"ab", {}, 80)).Build()},
  };
  for (const TCase& c : cases) {
    const auto canvas = Play(c.Stream);
    ASSERT_EQ(canvas.Texts.size(), 1u) << c.Name;
    EXPECT_TRUE(canvas.Texts[0].Advances.empty()) << c.Name;
  }
}

TEST(MetaPlayerTest, WmfSpacingOfMultiByteTextIsNotUsed) {
  // Two bytes of a double-byte character set are one character: the array,
  // one advance a byte, does not match the text and is left.
  std::vector<uint16_t> font = {static_cast<uint16_t>(-20), 0, 0, 0, 400, 0, 0x8000};  // SHIFTJIS_CHARSET
  TWmfBuilder::Append(font, std::vector<uint8_t>(32, 0));
  const std::string sjis = "\x82\xA0";  // one hiragana
  const auto canvas = Play(TWmfBuilder(1).Window(0, 0, 100, 100).Raw(0x02FB, font).Select(0)
                               .Raw(0x0A32, WmfExtText(1, 1, sjis, {10, 0})).Build());
  ASSERT_EQ(canvas.Texts.size(), 1u);
  EXPECT_EQ(canvas.Texts[0].Text.size(), 1u);
  EXPECT_TRUE(canvas.Texts[0].Advances.empty());
}

// ---- the current position after text ----

TEST(MetaPlayerTest, UpdateCpDrawsAtTheCurrentPositionAndMovesIt) {
  // TextOut of count, bytes, y, x.
  auto textOut = [](const std::string& Text, int X, int Y) {
    std::vector<uint16_t> rec = {static_cast<uint16_t>(Text.size())};
    TWmfBuilder::Append(rec, std::vector<uint8_t>(Text.begin(), Text.end()));
    rec.push_back(static_cast<uint16_t>(Y));
    rec.push_back(static_cast<uint16_t>(X));
    return rec;
  };
  struct TCase {
    int Align;
    double SecondX;  // where the second line starts on the picture
    double LineFromX;  // where a LineTo after both starts
  };
  // The canvas reaches 8 pixels a character; window 0..200 on 100 pixels, so
  // a pixel is two logical units. Moved to (40, 40): pixel 20.
  const TCase cases[] = {
      {1, 20 + 16, 20 + 16 + 8},  // TA_UPDATECP, left: on past each line
      {1 | 2, 20 - 16, 20 - 16 - 8},  // and right: back before each line
      {1 | 6, 20, 20},  // centred: stays
      {0, 5, 20},  // without: the points of the records, the position untouched
  };
  for (const TCase& c : cases) {
    const auto canvas = Play(TWmfBuilder()
                                 .Window(0, 0, 200, 200)
                                 .Rec(0x0214, {40, 40})
                                 .Rec(0x012E, {c.Align})
                                 .Raw(0x0521, textOut("ab", 10, 10))
                                 .Raw(0x0521, textOut("c", 10, 10))
                                 .Rec(0x0213, {180, 180})
                                 .Build());
    ASSERT_EQ(canvas.Texts.size(), 2u) << c.Align;
    EXPECT_DOUBLE_EQ(canvas.Texts[0].At.X, (c.Align & 1) ? 20 : 5) << c.Align;
    EXPECT_DOUBLE_EQ(canvas.Texts[1].At.X, c.SecondX) << c.Align;
    EXPECT_DOUBLE_EQ(canvas.Texts[1].At.Y, (c.Align & 1) ? 20 : 5) << c.Align;
    ASSERT_EQ(canvas.Figures.size(), 1u);
    EXPECT_DOUBLE_EQ(canvas.Figures[0][0].X, c.LineFromX) << c.Align;
    EXPECT_DOUBLE_EQ(canvas.Figures[0][0].Y, 20) << c.Align;
  }
}

TEST(MetaPlayerTest, EmfUpdateCpMovesTheCurrentPositionInLogicalUnits) {
  // MM_HIMETRIC counts upwards: a reach to the right is still +x.
  auto canvas = TRecordingCanvas();
  const auto emf = TEmfBuilder(2540, 2540)
                       .Rec(17, {3})
                       .Rec(27, {0, -1270})
                       .Rec(22, {1})
                       .Raw(84, EmfExtText(0, 0, u"ab", {}))
                       .Raw(84, EmfExtText(0, 0, u"c", {}))
                       .Build();
  ASSERT_TRUE(PlayMetafile(emf.data(), emf.size(), canvas, 96, 96));
  ASSERT_EQ(canvas.Texts.size(), 2u);
  EXPECT_NEAR(canvas.Texts[0].At.X, 0, 1e-9);
  EXPECT_NEAR(canvas.Texts[0].At.Y, 48, 1e-9);
  EXPECT_NEAR(canvas.Texts[1].At.X, 16, 1e-9);
  EXPECT_NEAR(canvas.Texts[1].At.Y, 48, 1e-9);
}

// ---- WMF mapping ----

TEST(MetaPlayerTest, WmfViewportAndMappingModes) {
  // A 100 x 100 frame (the window taken as pixels); the rectangle's corners
  // on a picture twice that size.
  struct TCase {
    const char* Name;
    std::vector<std::pair<uint16_t, std::vector<int>>> Records;  // before the rectangle
    std::vector<int> Rect;  // l t r b
    TMetaPoint TopLeft, BottomRight;
  };
  const std::vector<TCase> cases = {
      {"window stretched onto the frame", {}, {0, 0, 100, 100}, {0, 0}, {200, 200}},
      {"anisotropic viewport extent", {{0x0103, {8}}, {0x020E, {50, 25}}}, {0, 0, 100, 100}, {0, 0}, {50, 100}},
      {"viewport origin", {{0x0103, {8}}, {0x020D, {10, 20}}}, {0, 0, 50, 50}, {40, 20}, {140, 120}},
      {"offset viewport origin", {{0x020D, {10, 20}}, {0x0211, {5, 5}}}, {0, 0, 50, 50}, {50, 30}, {150, 130}},
      {"scaled viewport extent", {{0x020E, {100, 100}}, {0x0412, {2, 1, 4, 1}}}, {0, 0, 100, 100}, {0, 0}, {50, 100}},
      {"isotropic takes the smaller scale",
       {{0x0103, {7}}, {0x020C, {50, 100}}, {0x020E, {100, 100}}}, {0, 0, 100, 50}, {0, 0}, {200, 100}},
      {"text mode maps as the frame does", {{0x0103, {1}}, {0x020E, {50, 50}}}, {0, 0, 100, 100}, {0, 0}, {100, 100}},
      // MM_LOMETRIC: 0.1 mm units upwards at 96 pixels an inch, whatever the window.
      {"fixed mode counts upwards in its units",
       {{0x0103, {2}}, {0x020B, {0, 0}}, {0x020C, {1, 1}}}, {0, 0, 254, -127}, {0, 0}, {192, 96}},
      {"fixed mode with a viewport origin", {{0x0103, {4}}, {0x020D, {50, 0}}}, {0, 0, 100, -100}, {0, 100}, {192, 292}},
  };
  for (const TCase& c : cases) {
    TWmfBuilder b;
    b.Window(0, 0, 100, 100).Brush(0xFF).Select(0);
    for (const auto& [fn, words] : c.Records) b.Raw(fn, std::vector<uint16_t>(words.begin(), words.end()));
    b.Rectangle(c.Rect[0], c.Rect[1], c.Rect[2], c.Rect[3]);
    const auto canvas = Play(b.Build(), 200, 200);
    ASSERT_EQ(canvas.Figures.size(), 1u) << c.Name;
    const auto& pts = canvas.Figures[0];
    double l = 1e9, t = 1e9, r = -1e9, bottom = -1e9;
    for (const TMetaPoint& p : pts) {
      l = std::min(l, p.X);
      t = std::min(t, p.Y);
      r = std::max(r, p.X);
      bottom = std::max(bottom, p.Y);
    }
    EXPECT_NEAR(l, c.TopLeft.X, 1e-6) << c.Name;
    EXPECT_NEAR(t, c.TopLeft.Y, 1e-6) << c.Name;
    EXPECT_NEAR(r, c.BottomRight.X, 1e-6) << c.Name;
    EXPECT_NEAR(bottom, c.BottomRight.Y, 1e-6) << c.Name;
  }
}

TEST(MetaPlayerTest, PlaceableWmfViewportIsInPixelsOfItsFrame) {
  // Box 0..1440 at 1440 an inch: 96 device pixels, drawn on 192. A viewport
  // of 48 pixels takes the window onto the left half.
  const auto wmf = TWmfBuilder().Placeable(0, 0, 1440, 1440, 1440).Rec(0x0103, {8}).Window(0, 0, 1440, 1440)
                       .Rec(0x020E, {96, 48}).Brush(0xFF).Select(0).Rectangle(0, 0, 1440, 1440).Build();
  const auto canvas = Play(wmf, 192, 192);
  ASSERT_EQ(canvas.Figures.size(), 1u);
  double r = 0, b = 0;
  for (const TMetaPoint& p : canvas.Figures[0]) {
    r = std::max(r, p.X);
    b = std::max(b, p.Y);
  }
  EXPECT_NEAR(r, 96, 1e-6);
  EXPECT_NEAR(b, 192, 1e-6);
}

TEST(MetaPlayerTest, RestoreDcBringsBackTheViewport) {
  const auto wmf = TWmfBuilder().Window(0, 0, 100, 100).Brush(0xFF).Select(0).Rec(0x001E, {})
                       .Rec(0x020E, {10, 10}).Rec(0x0127, {0xFFFF}).Rectangle(0, 0, 100, 100).Build();
  const auto canvas = Play(wmf);
  ASSERT_EQ(canvas.Figures.size(), 1u);
  double r = 0;
  for (const TMetaPoint& p : canvas.Figures[0]) r = std::max(r, p.X);
  EXPECT_NEAR(r, 100, 1e-6);
}

}  // namespace
}  // namespace plat
