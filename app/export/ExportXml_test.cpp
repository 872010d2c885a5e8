#include "app/export/ExportXml.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QXmlStreamReader>

#include "app/export/ExportTestUtil.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

class ExportXmlTest : public ::testing::Test {
protected:
  void SetUp() override { test::App(); }
};

// Each paragraph's text as the XML keeps it: <tab/> and <br/> as TAB and U+2028.
QStringList Paragraphs(const std::string& Xml, QString* Root = nullptr, bool* WellFormed = nullptr) {
  QXmlStreamReader x(QByteArray::fromStdString(Xml));
  QStringList paras;
  QString current;
  bool inP = false;
  while (!x.atEnd()) {
    x.readNext();
    if (x.isStartElement()) {
      if (Root && Root->isEmpty()) *Root = x.name().toString();
      if (x.name() == QLatin1String("p")) inP = true, current.clear();
      if (inP && x.name() == QLatin1String("tab")) current += '\t';
      if (inP && x.name() == QLatin1String("br")) current += QChar(0x2028);
    } else if (x.isEndElement() && x.name() == QLatin1String("p")) {
      paras << current;
      inP = false;
    } else if (x.isCharacters() && inP) {
      current += x.text();
    }
  }
  if (WellFormed) *WellFormed = !x.hasError();
  return paras;
}

TEST_F(ExportXmlTest, SampleReadsBack) {
  const TNoteDocument note = test::SampleNote();
  const TXmlPage page = WriteXml(note, "n_image", QGuiApplication::palette());
  QString root;
  bool ok = false;
  const QStringList paras = Paragraphs(page.Xml, &root, &ok);
  ASSERT_TRUE(ok) << page.Xml;
  EXPECT_EQ(root, "rvxml");
  EXPECT_EQ(paras, (QStringList{"Plain bold and italic red", QString::fromUtf8("Заголовок 漢字 Ελληνικά"),
                                "right \\ {braces} <tag> & \"quote\"",
                                QString("line one") + QChar(0x2028) + "line two\ttab a link", "picture: ",
                                "first item", "second item", "cell A", "cell B", "cell C", "cell D",
                                "after the table"}));
  EXPECT_NE(page.Xml.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), std::string::npos);
  EXPECT_NE(page.Xml.find("<textstyle no=\"1\" fontname=\"DejaVu Sans\" size=\"10\" bold=\"1\" italic=\"0\""), std::string::npos);
  EXPECT_NE(page.Xml.find("color=\"#ff0000\" bgcolor=\"#ffff00\""), std::string::npos);
  EXPECT_NE(page.Xml.find("<parastyle no=\"1\" align=\"center\""), std::string::npos);
  EXPECT_NE(page.Xml.find("<t style=\"4\" link=\"https://example.org/?a=1&amp;b=2\">a link</t>"), std::string::npos);
  EXPECT_NE(page.Xml.find("<img style=\"0\" src=\"n_image1.png\" width=\"30\" height=\"20\"/>"), std::string::npos);
  EXPECT_NE(page.Xml.find("<p style=\"0\" list=\"0\" listno=\"0\">"), std::string::npos);
  ASSERT_EQ(page.Pictures.size(), 1u);
}

TEST_F(ExportXmlTest, SaveWritesPicturesBesideTheFile) {
  test::TTestDir dir;
  const std::string file = dir.Path() + "/note.xml";
  SaveXmlFile(file, test::SampleNote(), QGuiApplication::palette());
  EXPECT_NE(test::ReadFileText(file).find("src=\"note_image1.png\""), std::string::npos);
  const std::string picture = test::ReadFileText(dir.Path() + "/note_image1.png");
  EXPECT_EQ(std::vector<uint8_t>(picture.begin(), picture.end()), test::SmallPng());
}

TEST_F(ExportXmlTest, EmptyNoteAndOddText) {
  TNoteDocument doc = test::EmptyNote();
  bool ok = false;
  EXPECT_EQ(Paragraphs(WriteXml(doc, "x", QGuiApplication::palette()).Xml, nullptr, &ok), QStringList{""});
  EXPECT_TRUE(ok);
  doc.Styles.TextStyles[0].FontName = "a\"b<c>&";
  std::get<TNoteParagraph>(doc.Blocks[0].Value).Items = {test::Run(0, u"]]> \x02 </p>")};
  const std::string xml = WriteXml(doc, "x", QGuiApplication::palette()).Xml;
  EXPECT_EQ(Paragraphs(xml, nullptr, &ok), QStringList{"]]>  </p>"});
  EXPECT_TRUE(ok) << xml;
}

TEST_F(ExportXmlTest, LinesAndPageBreaksAreElementsAndAttributes) {
  const TXmlPage page = WriteXml(test::LinesAndBreaksNote(), "n_image", QGuiApplication::palette());
  bool wellFormed = false;
  EXPECT_EQ(Paragraphs(page.Xml, nullptr, &wellFormed), (QStringList{"before", "", "after"}));
  EXPECT_TRUE(wellFormed);
  EXPECT_NE(page.Xml.find("<hr style=\"0\" width=\"2\" linestyle=\"dashed\" color=\"#ff0000\"/>"), std::string::npos)
      << page.Xml;
  EXPECT_NE(page.Xml.find("<p style=\"0\" pagebreak=\"1\"><t style=\"0\">after</t></p>"), std::string::npos) << page.Xml;
}

TEST_F(ExportXmlTest, TheBackgroundPictureIsAFileBesideTheOthers) {
  test::TTestDir dir;
  TNoteDocument doc = test::SampleNote();
  doc.Background = TNotePicture{"PNG", test::PlainPng(4, 4, Qt::green)};
  doc.BackgroundStyle = TBackgroundStyle::Tiled;
  const std::string file = dir.Path() + "/note.xml";
  SaveXmlFile(file, doc, QGuiApplication::palette());
  const std::string xml = test::ReadFileText(file);
  EXPECT_NE(xml.find("<background color="), std::string::npos) << xml;
  EXPECT_NE(xml.find(" style=\"tiled\" image=\"note_image1.png\" left="), std::string::npos) << xml;
  // The document's own picture takes the next number.
  EXPECT_NE(xml.find("src=\"note_image2.png\""), std::string::npos);
  const std::string back = test::ReadFileText(dir.Path() + "/note_image1.png");
  EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.end()), doc.Background.Bytes);
  const std::string own = test::ReadFileText(dir.Path() + "/note_image2.png");
  EXPECT_EQ(std::vector<uint8_t>(own.begin(), own.end()), test::SmallPng());
  // Without a picture the background has no image and style none.
  const std::string plain = WriteXml(test::SampleNote(), "x", QGuiApplication::palette()).Xml;
  EXPECT_NE(plain.find(" style=\"none\" left="), std::string::npos);
  EXPECT_EQ(plain.find(" image="), std::string::npos);
}

}  // namespace
}  // namespace qbx
