#include "app/export/ExportRtf.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include "app/export/ExportTestUtil.h"
#include "app/export/RtfTestReader.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

class ExportRtfTest : public ::testing::Test {
protected:
  void SetUp() override { test::App(); }
  test::TRtfDocument Read(const TNoteDocument& Doc) {
    const std::string rtf = WriteRtf(Doc, QGuiApplication::palette());
    // RTF is 7-bit text.
    for (char c : rtf) EXPECT_GE(static_cast<signed char>(c), 0);
    test::TRtfDocument read = test::TRtfReader(rtf).Read();
    EXPECT_TRUE(read.Ok) << rtf;
    return read;
  }
  static const test::TRtfRun* FindRun(const test::TRtfDocument& Doc, const std::u16string& Text,
                                      const test::TRtfPara** Para = nullptr) {
    for (const test::TRtfPara& p : Doc.Paras)
      for (const test::TRtfRun& r : p.Runs)
        if (r.Text.find(Text) != std::u16string::npos) {
          if (Para) *Para = &p;
          return &r;
        }
    return nullptr;
  }
};

TEST_F(ExportRtfTest, SampleReadsBackWithItsLook) {
  const test::TRtfDocument rtf = Read(test::SampleNote());
  ASSERT_TRUE(rtf.Ok);
  std::vector<std::u16string> texts;
  for (const test::TRtfPara& p : rtf.Paras) texts.push_back(p.Text());
  const std::vector<std::u16string> expected = {
      u"Plain bold and italic red", u"Заголовок 漢字 Ελληνικά", u"right \\ {braces} <tag> & \"quote\"",
      u"line one\u2028line two\ttab a link", u"picture: ", u"1.\tfirst item", u"2.\tsecond item",
      u"cell A", u"cell B", u"cell C", u"cell D", u"after the table"};
  EXPECT_EQ(texts, expected);

  const test::TRtfPara* para = nullptr;
  const test::TRtfRun* run = FindRun(rtf, u"bold", &para);
  ASSERT_NE(run, nullptr);
  EXPECT_TRUE(run->Bold);
  EXPECT_FALSE(run->Italic);
  EXPECT_EQ(run->HalfPoints, 20);
  EXPECT_EQ(run->Font, "DejaVu Sans");
  EXPECT_EQ(para->Align, 'l');
  run = FindRun(rtf, u"Plain");
  EXPECT_FALSE(run->Bold);
  EXPECT_EQ(run->Color, QColor(0, 0, 0));
  run = FindRun(rtf, u"italic red");
  EXPECT_TRUE(run->Italic);
  EXPECT_EQ(run->Color, QColor(255, 0, 0));
  EXPECT_EQ(run->Back, QColor(255, 255, 0));
  run = FindRun(rtf, u"Заголовок", &para);
  EXPECT_EQ(run->HalfPoints, 48);
  EXPECT_EQ(run->Color, QColor(0, 0, 255));
  EXPECT_EQ(para->Align, 'c');
  FindRun(rtf, u"right", &para);
  EXPECT_EQ(para->Align, 'r');
  FindRun(rtf, u"line one", &para);
  EXPECT_EQ(para->Align, 'j');
  run = FindRun(rtf, u"a link");
  EXPECT_TRUE(run->Underline);
  EXPECT_EQ(run->Link, "https://example.org/?a=1&b=2");
  EXPECT_TRUE(FindRun(rtf, u"after the table")->Link.empty());

  // The table: two rows of two cells.
  EXPECT_EQ(rtf.Rows, 2);
  FindRun(rtf, u"cell C", &para);
  EXPECT_TRUE(para->InTable);
  EXPECT_TRUE(para->EndsCell);
  FindRun(rtf, u"after the table", &para);
  EXPECT_FALSE(para->InTable);

  // The picture as PNG at its shown size.
  ASSERT_EQ(rtf.Pictures.size(), 1u);
  EXPECT_EQ(rtf.Pictures[0].Kind, "png");
  EXPECT_EQ(rtf.Pictures[0].Bytes, test::SmallPng());
  EXPECT_EQ(rtf.Pictures[0].WidthGoal, 30 * 15);
  EXPECT_EQ(rtf.Pictures[0].HeightGoal, 20 * 15);
}

TEST_F(ExportRtfTest, EmptyNoteIsOneEmptyParagraph) {
  const test::TRtfDocument rtf = Read(test::EmptyNote());
  ASSERT_EQ(rtf.Paras.size(), 1u);
  EXPECT_TRUE(rtf.Paras[0].Text().empty());
  EXPECT_EQ(rtf.Fonts, std::vector<std::string>{"Tahoma"});
}

TEST_F(ExportRtfTest, PicturesOfOtherFormatsBecomePng) {
  TNoteDocument doc = test::EmptyNote();
  QImage image(4, 5, QImage::Format_RGB32);
  image.fill(Qt::green);
  QByteArray bmp;
  QBuffer buffer(&bmp);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  TNotePicture picture;
  picture.Format = "BMP";
  picture.Bytes.assign(bmp.begin(), bmp.end());
  TNotePicture broken;
  broken.Format = "GIF";
  broken.Bytes = {1, 2, 3};
  doc.Pictures = {picture, broken};
  TNoteItem pic;
  pic.Kind = TNoteItemKind::Picture;
  TNoteItem second = pic;
  second.PictureNo = 1;
  std::get<TNoteParagraph>(doc.Blocks[0].Value).Items = {pic, second};
  const test::TRtfDocument rtf = Read(doc);
  // The picture that does not decode is left out.
  ASSERT_EQ(rtf.Pictures.size(), 1u);
  EXPECT_EQ(rtf.Pictures[0].Kind, "png");
  QImage back;
  ASSERT_TRUE(back.loadFromData(rtf.Pictures[0].Bytes.data(), static_cast<int>(rtf.Pictures[0].Bytes.size()), "PNG"));
  EXPECT_EQ(back.size(), QSize(4, 5));
  EXPECT_EQ(rtf.Pictures[0].WidthGoal, 4 * 15);
}

TEST_F(ExportRtfTest, SpansNestedTablesAndCharactersOutsideTheBasicPlane) {
  TNoteDocument doc = test::EmptyNote();
  TNoteTable inner;
  TNoteCell innerCell;
  innerCell.Blocks.push_back(test::Para(0, {test::Run(0, u"inner")}));
  inner.Cells.push_back(innerCell);
  TNoteTable outer;
  outer.Rows = 2;
  outer.Cols = 2;
  TNoteCell wide;
  wide.ColSpan = 2;
  wide.Blocks.push_back(test::Para(0, {test::Run(0, u"wide \U0001F600")}));
  TNoteCell left;
  left.Row = 1;
  left.Blocks.push_back(TNoteBlock{inner});
  TNoteCell right;
  right.Row = 1;
  right.Col = 1;
  right.Blocks.push_back(test::Para(0, {test::Run(0, u"right")}));
  outer.Cells = {wide, left, right};
  doc.Blocks.push_back(TNoteBlock{outer});
  doc.Blocks.push_back(test::Para(0, {}));
  const std::string text = WriteRtf(doc, QGuiApplication::palette());
  EXPECT_NE(text.find("\\clmgf"), std::string::npos);
  EXPECT_NE(text.find("\\clmrg"), std::string::npos);
  const test::TRtfDocument rtf = test::TRtfReader(text).Read();
  ASSERT_TRUE(rtf.Ok);
  EXPECT_EQ(rtf.Rows, 2);
  ASSERT_NE(FindRun(rtf, u"wide \U0001F600"), nullptr);
  ASSERT_NE(FindRun(rtf, u"inner"), nullptr);
  // Every row has a cell end for each of its columns.
  int cells = 0;
  for (const test::TRtfPara& p : rtf.Paras) cells += p.EndsCell;
  EXPECT_EQ(cells, 4);
}

TEST_F(ExportRtfTest, ALineIsABorderAndAPageBreakStartsItsParagraph) {
  const TNoteDocument note = test::LinesAndBreaksNote();
  const std::string rtf = WriteRtf(note, QGuiApplication::palette());
  const test::TRtfDocument read = Read(note);
  ASSERT_TRUE(read.Ok);
  // The colour table: the text's colour first, then the line's red.
  const size_t red = rtf.find("\\red255\\green0\\blue0;");
  ASSERT_NE(red, std::string::npos) << rtf;
  const size_t lineAt = rtf.find("\\brdrb\\brdrdash\\brdrw30\\brdrcf");
  ASSERT_NE(lineAt, std::string::npos) << rtf;
  const size_t pageBreak = rtf.find("\\pagebb");
  ASSERT_NE(pageBreak, std::string::npos);
  EXPECT_LT(rtf.find("before"), lineAt);
  EXPECT_LT(lineAt, pageBreak);
  EXPECT_LT(pageBreak, rtf.find("after"));
  EXPECT_EQ(rtf.find("\\pagebb", pageBreak + 1), std::string::npos);
}

}  // namespace
}  // namespace qbx
