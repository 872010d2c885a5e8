// Tests of the MHT writer: the Base64 lines, the message's lines for a note
// without pictures, pictures numbered in document order with a bitmap drawn
// into a JPEG and a PNG kept, the subject's UTF-8 bytes and line breaks, and
// a picture that cannot be read.
#include "app/export/ExportMht.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include "app/editing/PictureTestUtil.h"
#include "app/export/ExportTestUtil.h"
#include "app/shell/ShellTestUtil.h"
#include "platform/SysUtils.h"

namespace qbx {
namespace {

// Checks the archive by taking its text apart again. Lines splits the output at CR LF, the tests
// locate parts by their delimiter lines, and Decoded joins a range of Base64 lines back into bytes
// for comparison or for loading as an image. The ranges rest on the fixed layout: 14 lines precede
// the page's Base64, a part's data starts six lines after its delimiter, and the archive ends with
// three lines that hold no data.
std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t at; (at = Text.find("\r\n", from)) != std::string::npos; from = at + 2) out.push_back(Text.substr(from, at - from));
  out.push_back(Text.substr(from));
  return out;
}

// Takes the half-open range From to To, so callers pass the index of the empty line after the data
// as To.
std::string Decoded(const std::vector<std::string>& Lines, size_t From, size_t To) {
  std::string b64;
  for (size_t i = From; i < To; ++i) b64 += Lines[i];
  return QByteArray::fromBase64(QByteArray::fromStdString(b64)).toStdString();
}

// Makes a 3 by 2 bitmap, a format the writer has to convert; the unequal sides let a size check
// notice swapped dimensions.
std::vector<uint8_t> Bmp() {
  QImage image(3, 2, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  return {bytes.begin(), bytes.end()};
}

TEST(MhtBase64, LinesOf76CharactersWithoutABreakAfterTheLast) {
  // One, two and three input bytes cover the two padded endings and the unpadded one.
  EXPECT_EQ(MimeBase64(""), "");
  EXPECT_EQ(MimeBase64("M"), "TQ==");
  EXPECT_EQ(MimeBase64("Ma"), "TWE=");
  EXPECT_EQ(MimeBase64("Man"), "TWFu");
  // 57 bytes fill one line exactly, the edge where a stray break would appear. One byte more
  // starts a second line of four characters, "eA==" for a single "x".
  const std::string one = MimeBase64(std::string(57, 'x'));
  EXPECT_EQ(one.size(), 76u);
  EXPECT_EQ(one.find('\r'), std::string::npos);
  const std::vector<std::string> two = Lines(MimeBase64(std::string(58, 'x')));
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].size(), 76u);
  EXPECT_EQ(two[1].size(), 4u);
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(two[0] + two[1])).toStdString(), std::string(58, 'x'));
}

TEST(Mht, ANoteWithoutPicturesIsTheHtmlPartAlone) {
  test::App();
  const std::vector<std::string> l = Lines(WriteMht(test::SampleNote(), "Note", QPalette()));
  const std::vector<std::string> head = {"From: <Created by Vorn Quillbox>", "Subject: Note", "MIME-Version: 1.0",
                                         "Content-Type: multipart/alternative;",
                                         "\tboundary=\"----=_BOUNDARY_LINE_\"", "X-Unsent: 1", "",
                                         "This is a multi-part message in MIME format.", "", "------=_BOUNDARY_LINE_",
                                         "Content-Type: text/html;", "\tcharset=\"utf-8\"",
                                         "Content-Transfer-Encoding: base64", ""};
  // Leaves room for at least one line of Base64 between the 14 head lines and the three closing
  // ones, and keeps the index arithmetic below within range.
  ASSERT_GT(l.size(), head.size() + 3);
  EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + static_cast<long>(head.size())), head);
  // The Base64 text, one empty line, the closing line and the file's last line end.
  EXPECT_EQ(l[l.size() - 1], "");
  EXPECT_EQ(l[l.size() - 2], "------=_BOUNDARY_LINE_--");
  EXPECT_EQ(l[l.size() - 3], "");
  const std::string html = Decoded(l, head.size(), l.size() - 3);
  EXPECT_NE(html.find("<title>Note</title>"), std::string::npos);
  EXPECT_NE(html.find("</html>"), std::string::npos);
}

TEST(Mht, PicturesArePartsNumberedInDocumentOrderAndABitmapBecomesAJpeg) {
  test::App();
  TNoteDocument doc = test::EmptyNote();
  doc.Pictures = {TNotePicture{"BMP", Bmp()}, TNotePicture{"PNG", test::SmallPng()}};
  auto& p = std::get<TNoteParagraph>(doc.Blocks[0].Value);
  // PictureNo indexes doc.Pictures from 0, while the archive's names count from 1. Picture 0 is
  // used twice to show that a repeated picture is stored once.
  for (uint32_t no : {0u, 1u, 0u}) {
    TNoteItem item;
    item.Kind = TNoteItemKind::Picture;
    item.PictureNo = no;
    p.Items.push_back(item);
  }
  const std::string mht = WriteMht(doc, "Pictures", QPalette());
  const std::vector<std::string> l = Lines(mht);
  std::vector<size_t> parts;
  for (size_t i = 0; i < l.size(); ++i)
    if (l[i] == "------=_BOUNDARY_LINE_") parts.push_back(i);
  ASSERT_EQ(parts.size(), 3u);  // the page and two pictures, each once
  const std::vector<std::string> first = {"Content-Type: image/jpeg", "\tName=\"image1.jpg\"",
                                          "Content-Transfer-Encoding: base64", "Content-ID: <image1.jpg>", ""};
  // The five lines after the delimiter are the part's headers and the empty line that ends them,
  // so the data begins at parts[1] + 6.
  EXPECT_EQ(std::vector<std::string>(l.begin() + static_cast<long>(parts[1]) + 1, l.begin() + static_cast<long>(parts[1]) + 6), first);
  EXPECT_EQ(l[parts[2] + 1], "Content-Type: image/png");
  EXPECT_EQ(l[parts[2] + 2], "\tName=\"image2.png\"");
  EXPECT_EQ(l[parts[2] - 1], "");
  // The converted bitmap decodes as a JPEG of its size; the PNG is its own bytes.
  const std::string jpeg = Decoded(l, parts[1] + 6, parts[2] - 1);
  QImage image;
  ASSERT_TRUE(image.loadFromData(QByteArray::fromStdString(jpeg), "JPG"));
  EXPECT_EQ(image.size(), QSize(3, 2));
  const std::vector<uint8_t> png = test::SmallPng();
  // No part follows the last picture, so its data ends before the three closing lines instead of
  // before another delimiter.
  EXPECT_EQ(Decoded(l, parts[2] + 6, l.size() - 3), std::string(png.begin(), png.end()));
  // The page refers to them by "cid:" in the order it meets them.
  const std::string html = Decoded(l, 14, parts[1] - 1);
  const size_t a = html.find("src=\"cid:image1.jpg\""), b = html.find("src=\"cid:image2.png\"");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  EXPECT_LT(a, b);
  // Searching from b skips the first reference, so a match can only be a later one.
  EXPECT_NE(html.find("src=\"cid:image1.jpg\"", b), std::string::npos);  // the third item shows the first again
}

TEST(Mht, SvgAndTiffPicturesBecomeJpegs) {
  test::App();
  TNoteDocument doc = test::EmptyNote();
  doc.Pictures = {TNotePicture{"SVG", test::RedBlueSvgBytes()}, TNotePicture{"TIF", test::SmallTiff()}};
  auto& p = std::get<TNoteParagraph>(doc.Blocks[0].Value);
  for (uint32_t no : {0u, 1u}) {
    TNoteItem item;
    item.Kind = TNoteItemKind::Picture;
    item.PictureNo = no;
    p.Items.push_back(item);
  }
  const std::vector<std::string> l = Lines(WriteMht(doc, "Pictures", QPalette()));
  std::vector<size_t> parts;
  for (size_t i = 0; i < l.size(); ++i)
    if (l[i] == "------=_BOUNDARY_LINE_") parts.push_back(i);
  ASSERT_EQ(parts.size(), 3u);
  // The expected sizes stand in the order of doc.Pictures: the SVG is 10 by 10 and the TIFF 4 by
  // 3. Decoding at these sizes shows that conversion did not scale them.
  const QSize sizes[] = {QSize(10, 10), QSize(4, 3)};
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(l[parts[k + 1] + 1], "Content-Type: image/jpeg") << k;
    // The first picture ends before the next delimiter, the second before the archive's three
    // closing lines.
    const size_t end = k == 0 ? parts[2] - 1 : l.size() - 3;
    QImage image;
    ASSERT_TRUE(image.loadFromData(QByteArray::fromStdString(Decoded(l, parts[k + 1] + 6, end)), "JPG")) << k;
    EXPECT_EQ(image.size(), sizes[k]) << k;
  }
}

TEST(Mht, TheSubjectIsTheNamesUtf8BytesOnOneLine) {
  test::App();
  const std::vector<std::string> l = Lines(WriteMht(test::EmptyNote(), "Заметка é", QPalette()));
  EXPECT_EQ(l[1], "Subject: Заметка é");
  // A line break in a name cannot start a header of its own.
  const std::vector<std::string> broken = Lines(WriteMht(test::EmptyNote(), "a\r\nBcc: x\ny", QPalette()));
  // CR and LF are replaced one by one, so the pair leaves two blanks and the lone LF leaves one.
  EXPECT_EQ(broken[1], "Subject: a  Bcc: x y");
  // The next header still being at index 2 proves that the name added no line.
  EXPECT_EQ(broken[2], "MIME-Version: 1.0");
}

TEST(Mht, APictureThatCannotBeReadIsRefused) {
  test::App();
  TNoteDocument doc = test::EmptyNote();
  // Three bytes are no readable image, so conversion fails while the page is being written.
  doc.Pictures = {TNotePicture{"BMP", {1, 2, 3}}};
  TNoteItem item;
  item.Kind = TNoteItemKind::Picture;
  // The picture has to be used by an item, since the writer converts pictures as the page refers
  // to them. PictureNo keeps its default here.
  std::get<TNoteParagraph>(doc.Blocks[0].Value).Items.push_back(item);
  try {
    (void)WriteMht(doc, "x", QPalette());
    // Reached only when nothing was thrown; without it the test would pass on a silent success.
    ADD_FAILURE() << "written";
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "Unknown graphic format");
  }
}

}  // namespace
}  // namespace qbx
