// Tests of the picture kinds (offscreen): the image format plugins that
// read SVG and TIFF are there, pictures read from their bytes keep them and
// their kind, SVG drawn at a size asked for stays sharp, and each writer's
// readers get the kinds they show as they are and PNG for the others.
#include "app/editing/PictureKinds.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>

#include "app/editing/NoteInsert.h"
#include "app/editing/PictureTestUtil.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

// Checks picture kinds with two small samples, an SVG of 10 by 10 and a TIFF of 4 by 3, both
// decoded through the toolkit's readers. The tests follow a picture from its bytes through
// PictureFromBytes, DecodePicture and PictureForReaders, and look at sizes and single pixels to
// see that the right picture came out. Damaged and oversized input must end in a null image or an
// empty optional.
class PictureKindsTest : public ::testing::Test {
protected:
  void SetUp() override { test::App(); }
  static QImage Decoded(const std::vector<uint8_t>& Bytes) {
    QImage image;
    image.loadFromData(Bytes.data(), static_cast<int>(Bytes.size()));
    return image;
  }
};

// SVG and TIFF are read by separate plugins. Without them the other tests would fail only with
// null images, and this one names the missing kind.
TEST_F(PictureKindsTest, TheSetUpInstallsTheSvgAndTiffReaders) {
  const QList<QByteArray> kinds = QImageReader::supportedImageFormats();
  for (const char* kind : {"svg", "tiff", "tif"}) EXPECT_TRUE(kinds.contains(kind)) << kind;
}

TEST_F(PictureKindsTest, FormatNamesAreStoredUpperCaseWithTheShortNames) {
  const std::pair<const char*, const char*> cases[] = {{"png", "PNG"}, {"jpeg", "JPG"}, {"jpg", "JPG"}, {"tiff", "TIF"},
                                                       {"svg", "SVG"}, {"gif", "GIF"}, {"ico", "ICO"}, {"", ""}};
  for (const auto& [reader, stored] : cases) EXPECT_EQ(PictureFormatName(reader), stored) << reader;
}

TEST_F(PictureKindsTest, SvgAndTiffBytesBecomePicturesThatKeepTheirBytes) {
  const std::vector<uint8_t> svg = test::RedBlueSvgBytes(), tiff = test::SmallTiff();
  const std::optional<TNotePicture> fromSvg = PictureFromBytes(QByteArray(reinterpret_cast<const char*>(svg.data()),
                                                                          static_cast<qsizetype>(svg.size())));
  ASSERT_TRUE(fromSvg);
  EXPECT_EQ(fromSvg->Format, "SVG");
  EXPECT_EQ(fromSvg->Bytes, svg);
  const std::optional<TNotePicture> fromTiff = PictureFromBytes(QByteArray(reinterpret_cast<const char*>(tiff.data()),
                                                                           static_cast<qsizetype>(tiff.size())));
  ASSERT_TRUE(fromTiff);
  EXPECT_EQ(fromTiff->Format, "TIF");
  EXPECT_EQ(fromTiff->Bytes, tiff);
  // Both decode at their own size.
  EXPECT_EQ(DecodePicture(*fromSvg).size(), QSize(10, 10));
  EXPECT_EQ(DecodePicture(*fromTiff).size(), QSize(4, 3));
  EXPECT_EQ(DecodePicture(*fromTiff).pixel(2, 1), qRgb(0, 255, 0));
}

TEST_F(PictureKindsTest, SvgDrawnLargerHasASharpEdge) {
  TNotePicture svg{"SVG", test::RedBlueSvgBytes()};
  const QImage large = DecodePicture(svg, QSize(100, 100));
  // Drawn ten times larger, column 5 of the picture becomes columns 50 to 59. Column 53 is pure
  // red and 56 pure blue, so the edge lies inside what was one column.
  ASSERT_EQ(large.size(), QSize(100, 100));
  EXPECT_EQ(large.pixel(53, 50), qRgb(255, 0, 0));
  EXPECT_EQ(large.pixel(56, 50), qRgb(0, 0, 255));
  // At its own size the edge's column is a blend: a bitmap scaled up from
  // it could not have the sharp edge.
  const QImage own = DecodePicture(svg);
  const QRgb blend = own.pixel(5, 5);
  EXPECT_GT(qRed(blend), 0);
  EXPECT_GT(qBlue(blend), 0);
  // A size past the cap is drawn at the cap.
  EXPECT_EQ(DecodePicture(svg, QSize(kMaxDrawnSide + 10, 3)).size(), QSize(kMaxDrawnSide, 3));
}

TEST_F(PictureKindsTest, DamagedPicturesDoNotDecode) {
  const std::string text = test::RedBlueSvg();
  // Cut to nothing, to the first 10 characters and to half the text.
  for (size_t cut : {size_t{0}, size_t{10}, text.size() / 2}) {
    TNotePicture svg{"SVG", std::vector<uint8_t>(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(cut))};
    EXPECT_TRUE(DecodePicture(svg).isNull()) << cut;
    // With a size the SVG goes through QSvgRenderer, without one through QImageReader, so both
    // ways need the check.
    EXPECT_TRUE(DecodePicture(svg, QSize(20, 20)).isNull()) << cut;
    // HelpViewer is needed here: for WebBrowser an SVG is returned as it is, without being
    // decoded, damaged or not.
    EXPECT_FALSE(PictureForReaders(svg, TPictureReaders::HelpViewer)) << cut;
    EXPECT_FALSE(PictureFromBytes(QByteArray::fromStdString(text.substr(0, cut)))) << cut;
  }
  const std::vector<uint8_t> tiff = test::SmallTiff();
  // TIFF has a header of 8 bytes, and one directory entry alone takes 12, so these 12 bytes can
  // describe no image.
  TNotePicture cutTiff{"TIF", std::vector<uint8_t>(tiff.begin(), tiff.begin() + 12)};
  EXPECT_TRUE(DecodePicture(cutTiff).isNull());
}

TEST_F(PictureKindsTest, AnSvgOfAHugeSizeIsRefusedNotAllocated) {
  // The markup is valid and its drawing tiny; only the stated size is excessive. At 4 bytes a
  // pixel, 200000 by 200000 would need 160 GB.
  const std::string huge =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200000\" height=\"200000\">"
      "<rect width=\"10\" height=\"10\" fill=\"red\"/></svg>";
  EXPECT_FALSE(PictureFromBytes(QByteArray::fromStdString(huge)));
  TNotePicture svg{"SVG", std::vector<uint8_t>(huge.begin(), huge.end())};
  EXPECT_TRUE(DecodePicture(svg).isNull());
  EXPECT_FALSE(PictureForReaders(svg, TPictureReaders::HelpViewer));
}

TEST_F(PictureKindsTest, EachWritersReadersGetTheKindsTheyShowAndPngForTheRest) {
  struct TCase {
    const char* Format;
    bool Browser, Help;
  };
  // The lower-case "svg" shows that case does not matter, and the empty name that an unknown kind
  // counts as not shown, which sends it to PNG.
  for (const TCase& c : {TCase{"PNG", true, true}, TCase{"JPG", true, true}, TCase{"GIF", true, true},
                         TCase{"BMP", true, true}, TCase{"ICO", true, true}, TCase{"SVG", true, false},
                         TCase{"svg", true, false}, TCase{"TIF", false, false}, TCase{"", false, false}}) {
    EXPECT_EQ(ReadersShowPicture(TPictureReaders::WebBrowser, c.Format), c.Browser) << c.Format;
    EXPECT_EQ(ReadersShowPicture(TPictureReaders::HelpViewer, c.Format), c.Help) << c.Format;
  }
  const TNotePicture svg{"SVG", test::RedBlueSvgBytes()};
  // Compares the whole picture, so the bytes must come back unchanged and not encoded anew.
  EXPECT_EQ(*PictureForReaders(svg, TPictureReaders::WebBrowser), svg);
  const std::optional<TNotePicture> help = PictureForReaders(svg, TPictureReaders::HelpViewer);
  ASSERT_TRUE(help);
  EXPECT_EQ(help->Format, "PNG");
  const QImage drawn = Decoded(help->Bytes);
  EXPECT_EQ(drawn.size(), QSize(10, 10));
  // Column 1 is well left of the edge in column 5, so it is pure red and no blend.
  EXPECT_EQ(drawn.pixel(1, 5), qRgb(255, 0, 0));
  const std::optional<TNotePicture> tiff = PictureForReaders({"TIF", test::SmallTiff()}, TPictureReaders::WebBrowser);
  ASSERT_TRUE(tiff);
  EXPECT_EQ(tiff->Format, "PNG");
  // The last pixel of the 4 by 3 picture, which shows that the PNG holds the image down to its
  // corner.
  EXPECT_EQ(Decoded(tiff->Bytes).pixel(3, 2), qRgb(0, 255, 0));
}

}  // namespace
}  // namespace qbx
