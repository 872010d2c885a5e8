// Tests of drawing pictures in a note's text document (offscreen): an SVG
// shown larger than its own size is drawn from its outlines, so its edge
// stays sharp, in the editor's document and in a copy laid out for
// printing; a metafile is played at the pixels it is drawn at, on the
// screen and on a device of finer resolution; bitmaps and a damaged SVG
// still draw as the toolkit draws them.
#include "app/editing/PictureObject.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

#include <memory>

#include "app/editing/NoteDocumentTestUtil.h"
#include "app/editing/NoteTextDocument.h"
#include "app/editing/PictureTestUtil.h"
#include "app/shell/ShellTestUtil.h"
#include "platform/metafile/MetafileTestUtil.h"

namespace qbx {
namespace {

class PictureObjectTest : public ::testing::Test {
protected:
  void SetUp() override { test::App(); }

  // A note of one paragraph holding Picture shown at Width x Height (0 for
  // its own size), no margins.
  static TNoteDocument NoteWith(const TNotePicture& Picture, int32_t Width, int32_t Height) {
    TNoteDocument doc = DefaultNoteDocument(test::Defaults());
    doc.LeftMargin = doc.RightMargin = doc.TopMargin = doc.BottomMargin = 0;
    doc.BackColor = 0xFFFFFF;
    doc.Pictures.push_back(Picture);
    TNoteItem item;
    item.Kind = TNoteItemKind::Picture;
    item.Width = Width;
    item.Height = Height;
    TNoteParagraph para;
    para.Items.push_back(item);
    doc.Blocks.assign(1, TNoteBlock{para});
    return doc;
  }

  // Doc drawn on white into a picture of 300 x 300 pixels (Scale: device
  // pixels of each unit of the layout, as on a printer).
  static QImage Drawn(QTextDocument& Doc, double Scale = 1) {
    Doc.setDocumentMargin(0);
    Doc.setTextWidth(300);
    QImage out(300, 300, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.scale(Scale, Scale);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, 0, 300, 300);
    Doc.documentLayout()->draw(&painter, context);
    return out;
  }

  // The first column from the left at height Y whose pixel is not white;
  // -1 when there is none.
  static int FirstInk(const QImage& Image, int Y) {
    for (int x = 0; x < Image.width(); ++x)
      if (Image.pixel(x, Y) != qRgb(255, 255, 255)) return x;
    return -1;
  }
};

TEST_F(PictureObjectTest, AnSvgShownLargerKeepsASharpEdge) {
  QTextDocument doc;
  BuildTextDocument(NoteWith({"SVG", test::RedBlueSvgBytes()}, 100, 100), doc, QPalette());
  const QImage out = Drawn(doc);
  const int left = FirstInk(out, 50);
  ASSERT_GE(left, 0);
  // Column 5 of the picture's own size blends red and blue; drawn from its
  // outlines at ten times the size the edge lies between 55 and 56.
  EXPECT_EQ(out.pixel(left + 53, 50), qRgb(255, 0, 0));
  EXPECT_EQ(out.pixel(left + 56, 50), qRgb(0, 0, 255));
  EXPECT_EQ(out.pixel(left + 99, 50), qRgb(0, 0, 255));
  EXPECT_EQ(out.pixel(left + 101, 50), qRgb(255, 255, 255));
}

TEST_F(PictureObjectTest, AnSvgTakesItsOwnSizeWhenTheNoteGivesNone) {
  QTextDocument doc;
  BuildTextDocument(NoteWith({"SVG", test::RedBlueSvgBytes()}, 0, 0), doc, QPalette());
  const QImage out = Drawn(doc);
  const int left = FirstInk(out, 5);
  ASSERT_GE(left, 0);
  EXPECT_EQ(out.pixel(left + 2, 5), qRgb(255, 0, 0));
  EXPECT_EQ(out.pixel(left + 8, 5), qRgb(0, 0, 255));
  EXPECT_EQ(out.pixel(left + 11, 5), qRgb(255, 255, 255));
}

TEST_F(PictureObjectTest, ACopyForPrintingDrawsTheSvgFromItsOutlinesToo) {
  QTextDocument source;
  BuildTextDocument(NoteWith({"SVG", test::RedBlueSvgBytes()}, 100, 100), source, QPalette());
  std::unique_ptr<QTextDocument> copy(source.clone());
  RegisterPictureObject(*copy);
  RegisterPictureObject(*copy);  // a second registration changes nothing
  const QImage out = Drawn(*copy);
  const int left = FirstInk(out, 50);
  ASSERT_GE(left, 0);
  EXPECT_EQ(out.pixel(left + 53, 50), qRgb(255, 0, 0));
  EXPECT_EQ(out.pixel(left + 56, 50), qRgb(0, 0, 255));
}

// A WMF of 10 x 10 pixels: red up to 5.5 pixels from its left, blue after.
std::vector<uint8_t> RedBlueWmf() {
  return plat::test::TWmfBuilder()
      .Placeable(0, 0, 10, 10, 96)
      .Window(0, 0, 20, 20)
      .Pen(0, 0, 5)
      .Select(0)
      .Brush(0x0000FF)
      .Select(1)
      .Rectangle(0, 0, 11, 20)
      .Brush(0xFF0000)
      .Select(2)
      .Rectangle(11, 0, 20, 20)
      .Build();
}

TEST_F(PictureObjectTest, AMetafileShownLargerIsPlayedAtThatSize) {
  // Column 5 of its frame's bitmap blends red and blue; played at 100 x 100
  // the edge lies between 55 and 56.
  QTextDocument doc;
  BuildTextDocument(NoteWith({"WMF", RedBlueWmf()}, 100, 100), doc, QPalette());
  const QImage out = Drawn(doc);
  const int left = FirstInk(out, 50);
  ASSERT_GE(left, 0);
  EXPECT_EQ(out.pixel(left + 2, 50), qRgb(255, 0, 0));
  EXPECT_EQ(out.pixel(left + 53, 50), qRgb(255, 0, 0));
  EXPECT_EQ(out.pixel(left + 56, 50), qRgb(0, 0, 255));
  EXPECT_EQ(out.pixel(left + 99, 50), qRgb(0, 0, 255));
  EXPECT_EQ(out.pixel(left + 101, 50), qRgb(255, 255, 255));
}

TEST_F(PictureObjectTest, AMetafileIsPlayedAtTheResolutionOfACopyForPrinting) {
  // Shown at 20 x 20 units on a device of four pixels a unit: 80 pixels,
  // the edge at 40 of them (the frame is a little over 10 pixels wide).
  QTextDocument source;
  BuildTextDocument(NoteWith({"EMF", plat::test::TEmfBuilder(265, 265)
                                         .Rec(37, {0x80000008})
                                         .Brush(1, 0x0000FF)
                                         .Select(1)
                                         .Rectangle(0, 0, 5, 11)
                                         .Brush(2, 0xFF0000)
                                         .Select(2)
                                         .Rectangle(5, 0, 11, 11)
                                         .Build()},
                             20, 20),
                    source, QPalette());
  std::unique_ptr<QTextDocument> copy(source.clone());
  RegisterPictureObject(*copy);
  const QImage out = Drawn(*copy, 4);
  const int left = FirstInk(out, 40);
  ASSERT_GE(left, 0);
  EXPECT_EQ(out.pixel(left + 38, 40), qRgb(255, 0, 0));
  EXPECT_EQ(out.pixel(left + 41, 40), qRgb(0, 0, 255));
  EXPECT_EQ(out.pixel(left + 79, 40), qRgb(0, 0, 255));
  EXPECT_EQ(out.pixel(left + 81, 40), qRgb(255, 255, 255));
}

TEST_F(PictureObjectTest, MetafilesArePlayedAt300PixelsAnInchOnPages) {
  QBuffer sink;
  sink.open(QIODevice::WriteOnly);
  QPdfWriter atScreen(&sink);
  atScreen.setResolution(96);
  EXPECT_DOUBLE_EQ(MetafilePixelsPerDevicePixel(atScreen), 300.0 / 96);
  QPdfWriter fine(&sink);
  fine.setResolution(1200);
  EXPECT_DOUBLE_EQ(MetafilePixelsPerDevicePixel(fine), 0.25);
  QImage screen(10, 10, QImage::Format_RGB32);
  EXPECT_DOUBLE_EQ(MetafilePixelsPerDevicePixel(screen), 1.0);
  screen.setDevicePixelRatio(2);
  EXPECT_DOUBLE_EQ(MetafilePixelsPerDevicePixel(screen), 2.0);
}

TEST_F(PictureObjectTest, BitmapsAndDamagedSvgDrawAsBefore) {
  QTextDocument doc;
  BuildTextDocument(NoteWith({"PNG", test::PlainPng(4, 4, Qt::green)}, 20, 20), doc, QPalette());
  QImage out = Drawn(doc);
  int left = FirstInk(out, 10);
  ASSERT_GE(left, 0);
  EXPECT_EQ(out.pixel(left + 10, 10), qRgb(0, 255, 0));
  EXPECT_EQ(out.pixel(left + 21, 10), qRgb(255, 255, 255));

  const std::string text = test::RedBlueSvg();
  QTextDocument damaged;
  BuildTextDocument(NoteWith({"SVG", std::vector<uint8_t>(text.begin(), text.begin() + 40)}, 20, 20), damaged,
                    QPalette());
  // The toolkit's mark for a picture that does not load, none of the
  // picture's colours.
  out = Drawn(damaged);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) {
      ASSERT_NE(out.pixel(x, y), qRgb(255, 0, 0));
      ASSERT_NE(out.pixel(x, y), qRgb(0, 0, 255));
    }
}

}  // namespace
}  // namespace qbx
