// Tests of the editor's background picture (offscreen): where the open
// dialog starts, picture files made into the stored picture, a picture
// that does not load, the style a new picture takes, a colour removing the
// picture, the editor showing a tiled picture that stands still while the
// text scrolls, and the background kept through the editor and the stream.
#include "app/editing/BackgroundPicture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>

#include <fstream>

#include "app/editing/NoteDocumentTestUtil.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/NoteStream.h"
#include "app/editing/PictureTestUtil.h"
#include "app/shell/ShellTestUtil.h"
#include "platform/metafile/MetafileTestUtil.h"

namespace qbx {
namespace {

using test::Defaults;

// Checks the background picture from file to screen. The fixture writes small files into a test
// folder and decodes stored pictures again, so that the tests can compare pixels instead of
// encoded bytes. The first tests need only files and strings; the later ones put the pictures into
// an editor and read back its state, its painted viewport and its saved document. A picture of one
// red and one blue pixel serves most of them, because a swapped, scaled or shifted result changes
// a known colour.
class BackgroundPictureTest : public ::testing::Test {
protected:
  void SetUp() override { test::App(); }
  QString Write(const std::string& Name, const std::string& Bytes) {
    const std::string file = FDir.Path() + "/" + Name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the returned path is read.
    std::ofstream(file, std::ios::binary) << Bytes;
    return QString::fromStdString(file);
  }
  // A picture of 2 x 1 pixels: red, then blue.
  static QImage RedBlue() {
    QImage image(2, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 0, 255));
    return image;
  }
  static QImage Decoded(const TNotePicture& P) {
    QImage image;
    // The format is found from the bytes. When decoding fails the image stays null with a size of
    // 0 x 0, so the size checks in the tests catch it before pixels are read.
    image.loadFromData(P.Bytes.data(), static_cast<int>(P.Bytes.size()));
    return image;
  }
  test::TTestDir FDir;
};

TEST_F(BackgroundPictureTest, TheDialogStartsBesideTheProgramOnlyInPortableMode) {
  EXPECT_EQ(BackgroundsFolder(true, "/opt/qbx", "/home/u/Documents").toStdString(), "/opt/qbx/Backgrounds/");
  EXPECT_EQ(BackgroundsFolder(false, "/opt/qbx", "/home/u/Documents").toStdString(),
            "/home/u/Documents/Vorn Quillbox/Backgrounds/");
  const QString filter = BackgroundPictureFilter();
  // Section 0 is the text before the first ";;", the entry for all pictures, so each kind must be
  // listed there and not only in an entry of its own.
  for (const char* kind : {"*.gif", "*.png", "*.jpg", "*.bmp", "*.tif", "*.ico", "*.emf", "*.wmf", "*.svg"})
    EXPECT_TRUE(filter.section(";;", 0, 0).contains(kind)) << kind;
  // Ten entries have nine separators between them.
  EXPECT_EQ(filter.count(";;"), 9);
}

TEST_F(BackgroundPictureTest, PictureFilesBecomeAStoredBitmapOfTheirPixels) {
  struct TCase {
    const char* Name;
    const char* Format;
  };
  // The format passed to save is explicit, so the last case is a PNG whose name says nothing about
  // its content.
  for (TCase c : {TCase{"p.png", "PNG"}, TCase{"p.bmp", "BMP"}, TCase{"p.ico", "ICO"},
                  TCase{"noextension", "PNG"}}) {
    const QString file = QString::fromStdString(FDir.Path() + "/" + c.Name);
    ASSERT_TRUE(RedBlue().save(file, c.Format)) << c.Name;
    std::optional<TNotePicture> picture = LoadBackgroundPicture(file);
    ASSERT_TRUE(picture) << c.Name;
    EXPECT_EQ(picture->Format, "PNG") << c.Name;
    const QImage back = Decoded(*picture);
    ASSERT_EQ(back.size(), QSize(2, 1)) << c.Name;
    // The mask drops the alpha byte: an opaque red pixel is 0xFFFF0000 and compares as 0xFF0000.
    EXPECT_EQ(back.pixel(0, 0) & 0xFFFFFF, 0xFF0000u) << c.Name;
    EXPECT_EQ(back.pixel(1, 0) & 0xFFFFFF, 0x0000FFu) << c.Name;
  }
}

TEST_F(BackgroundPictureTest, SvgAndTiffFilesBecomeAStoredBitmapOfTheirOwnSize) {
  const std::vector<uint8_t> tiff = test::TiffOf(RedBlue());
  const std::string svg = test::RedBlueSvg();
  std::optional<TNotePicture> fromTiff = LoadBackgroundPicture(Write("p.tif", std::string(tiff.begin(), tiff.end())));
  ASSERT_TRUE(fromTiff);
  EXPECT_EQ(fromTiff->Format, "PNG");
  QImage back = Decoded(*fromTiff);
  ASSERT_EQ(back.size(), QSize(2, 1));
  EXPECT_EQ(back.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(back.pixel(1, 0) & 0xFFFFFF, 0x0000FFu);
  std::optional<TNotePicture> fromSvg = LoadBackgroundPicture(Write("p.svg", svg));
  ASSERT_TRUE(fromSvg);
  EXPECT_EQ(fromSvg->Format, "PNG");
  back = Decoded(*fromSvg);
  ASSERT_EQ(back.size(), QSize(10, 10));
  // The two samples lie away from the outer edges and the middle, where smoothing could mix the
  // colours.
  EXPECT_EQ(back.pixel(1, 1) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(back.pixel(8, 1) & 0xFFFFFF, 0x0000FFu);
  // Half of the text is no longer well-formed XML, and it must give no picture rather than the
  // part drawn so far.
  EXPECT_FALSE(LoadBackgroundPicture(Write("cut.svg", svg.substr(0, svg.size() / 2))));
}

TEST_F(BackgroundPictureTest, MetafilesBecomeABitmapAtTheirFrameSize) {
  // Red left, blue right, two pixels by one.
  const auto wmf = plat::test::TWmfBuilder().Placeable(0, 0, 2, 1, 96).Window(0, 0, 2, 1).Brush(0x0000FF).Select(0)
                       .Pen(0, 0, 5).Select(1).Rectangle(0, 0, 1, 1).Brush(0xFF0000).Select(2).Rectangle(1, 0, 2, 1)
                       .Build();
  // Metafile colours hold red in the lowest byte, so the brush 0x0000FF paints red and 0xFF0000
  // blue, the reverse of the QImage values compared below.
  const auto emf = plat::test::TEmfBuilder(53, 26).Brush(1, 0x0000FF).Select(1).Select(0x80000008)
                       .Rectangle(0, 0, 1, 1).Brush(2, 0xFF0000).Select(2).Rectangle(1, 0, 2, 1).Build();
  for (const auto& [name, bytes] : {std::pair{"p.wmf", wmf}, std::pair{"p.emf", emf}}) {
    std::optional<TNotePicture> picture = LoadBackgroundPicture(Write(name, std::string(bytes.begin(), bytes.end())));
    ASSERT_TRUE(picture) << name;
    EXPECT_EQ(picture->Format, "PNG") << name;
    const QImage back = Decoded(*picture);
    ASSERT_EQ(back.size(), QSize(2, 1)) << name;
    EXPECT_EQ(back.pixel(0, 0) & 0xFFFFFF, 0xFF0000u) << name;
    EXPECT_EQ(back.pixel(1, 0) & 0xFFFFFF, 0x0000FFu) << name;
  }
}

TEST_F(BackgroundPictureTest, AFileThatHoldsNoPictureGivesNone) {
  EXPECT_FALSE(LoadBackgroundPicture(Write("text.png", "not a picture at all")));
  EXPECT_FALSE(LoadBackgroundPicture(Write("empty.jpg", "")));
  std::vector<uint8_t> png = test::SmallPng();
  // Twenty bytes keep the 8-byte PNG signature but end inside the header chunk, so the format is
  // recognised and the decoding has to fail.
  EXPECT_FALSE(LoadBackgroundPicture(Write("cut.png", std::string(png.begin(), png.begin() + 20))));
  EXPECT_FALSE(LoadBackgroundPicture(QString::fromStdString(FDir.Sub("") + "/missing.png")));
}

TEST_F(BackgroundPictureTest, ANewPictureIsTiledUnlessAStyleWasSetAndAColourRemovesIt) {
  TNoteEditor editor;
  QSignalSpy changed(&editor, &TNoteEditor::BackgroundChanged);
  TNotePicture picture{"PNG", test::SmallPng()};
  SetBackgroundPicture(editor, picture);
  EXPECT_TRUE(editor.HasBackgroundPicture());
  EXPECT_EQ(editor.BackgroundPicture(), picture);
  EXPECT_EQ(editor.BackgroundStyle(), TBackgroundStyle::Tiled);
  // Picture and style reach the editor in one call, so listeners hear of one change and not two.
  EXPECT_EQ(changed.count(), 1);
  SetBackgroundPicture(editor, TNotePicture{"PNG", test::PlainPng(4, 4, Qt::green)});
  EXPECT_EQ(editor.BackgroundStyle(), TBackgroundStyle::Tiled);
  SetBackgroundColor(editor, 0x00FF00);
  EXPECT_FALSE(editor.HasBackgroundPicture());
  EXPECT_EQ(editor.BackgroundStyle(), TBackgroundStyle::None);
  EXPECT_EQ(editor.BackColor(), 0x00FF00);
  // Only a lower bound: the colour is set through two editor calls, and this test doesn't fix how
  // many signals they send together.
  EXPECT_GE(changed.count(), 2);
}

TEST_F(BackgroundPictureTest, ATiledPictureCoversTheEditorAndStandsStillWhileTheTextScrolls) {
  TNoteEditor editor;
  editor.resize(300, 200);
  TNoteDocument doc = DefaultNoteDocument(Defaults());
  // Paragraphs enough to scroll, with no text near the left edge.
  auto& first = std::get<TNoteParagraph>(doc.Blocks[0].Value);
  first.Items.push_back(TNoteItem{});
  first.Items[0].Text = u"line";
  // Appending may move the blocks in memory, so the reference "first" must not be used after this
  // loop.
  for (int i = 0; i < 60; ++i) doc.Blocks.push_back(doc.Blocks[0]);
  QImage tile = RedBlue();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  tile.save(&buffer, "PNG");
  doc.Background = TNotePicture{"PNG", std::vector<uint8_t>(bytes.begin(), bytes.end())};
  doc.BackgroundStyle = TBackgroundStyle::Tiled;
  // Green reads the same whether red or blue is the low byte, so the stored colour can be compared
  // directly with a grabbed pixel.
  doc.BackColor = 0x00FF00;
  editor.LoadDocument(doc);
  editor.show();
  // Each call grabs the viewport anew and therefore sees the latest load or scroll position.
  auto pixel = [&](int X, int Y) { return editor.viewport()->grab().toImage().pixel(X, Y) & 0xFFFFFF; };
  EXPECT_EQ(pixel(0, 0), 0xFF0000u);
  EXPECT_EQ(pixel(1, 0), 0x0000FFu);
  // The tile is 2 x 1 pixels, so the column alone decides the colour: even x is red and odd x is
  // blue, as at x = 2 and x = 101.
  EXPECT_EQ(pixel(2, 5), 0xFF0000u);
  EXPECT_EQ(pixel(101, 150), 0x0000FFu);
  editor.verticalScrollBar()->setValue(7);
  EXPECT_EQ(pixel(0, 0), 0xFF0000u);
  EXPECT_EQ(pixel(1, 0), 0x0000FFu);
  // Style None keeps the picture but shows the colour.
  doc.BackgroundStyle = TBackgroundStyle::None;
  editor.LoadDocument(doc);
  EXPECT_TRUE(editor.HasBackgroundPicture());
  EXPECT_EQ(pixel(1, 0), 0x00FF00u);
  // A picture that does not decode shows the colour too.
  doc.BackgroundStyle = TBackgroundStyle::Tiled;
  // Ten bytes hold little more than the PNG signature, so there is a picture to keep but none to
  // paint.
  doc.Background.Bytes.resize(10);
  editor.LoadDocument(doc);
  EXPECT_EQ(pixel(0, 0), 0x00FF00u);
}

TEST_F(BackgroundPictureTest, TheBackgroundComesBackFromTheEditorAndItsStreamAndAResetClearsIt) {
  TNoteEditor editor;
  std::vector<uint8_t> png = test::SmallPng();
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    // Odd seeds may use a picture in the text as well, and multiples of 3 take the style None:
    // seed 3 has both, seed 6 only the style.
    TNoteDocument doc = test::TDocumentMaker(seed).Make(seed % 2 ? &png : nullptr);
    // The width equals the seed, so a background left over from the round before would not compare
    // equal.
    doc.Background = TNotePicture{"PNG", test::PlainPng(static_cast<int>(seed), 3, Qt::blue)};
    doc.BackgroundStyle = seed % 3 ? TBackgroundStyle::Tiled : TBackgroundStyle::None;
    editor.LoadDocument(doc);
    ASSERT_EQ(editor.SaveDocument(false), doc) << "seed " << seed;
    // A fresh editor each round: its background can only have come from the stream.
    TNoteEditor other;
    other.LoadFromStream(editor.SaveToStream(true), Defaults());
    EXPECT_EQ(other.BackgroundPicture(), doc.Background) << "seed " << seed;
    EXPECT_EQ(other.BackgroundStyle(), doc.BackgroundStyle) << "seed " << seed;
  }
  // The last seed is 20, which leaves a tiled picture in the editor, so the reset has both a
  // picture and a style to clear.
  editor.ResetEditor(Defaults());
  EXPECT_FALSE(editor.HasBackgroundPicture());
  EXPECT_EQ(editor.BackgroundStyle(), TBackgroundStyle::None);
  EXPECT_EQ(editor.BackColor(), Defaults().BackColor);
}

}  // namespace
}  // namespace qbx
