// Tests that a note written as XML reads back as the same note: random rich
// documents through the writer and the reader, the sample notes through
// files on disk and into an editor, and a damaged file leaving the note as
// it was.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <filesystem>
#include <map>

#include "app/editing/FileImport.h"
#include "app/editing/NoteColors.h"
#include "app/editing/NoteDocumentTestUtil.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/XmlReader.h"
#include "app/export/ExportCommon.h"
#include "app/export/ExportTestUtil.h"
#include "app/export/ExportXml.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

class XmlRoundTrip : public ::testing::Test {
protected:
  void SetUp() override { test::App(); }
  const QPalette& Palette() const { return FPalette; }

  // Doc as the XML keeps it: colours as the palette draws them, and none of
  // what the file does not carry (hover colours, the bookkeeping flags).
  TNoteDocument AsWritten(TNoteDocument Doc) const {
    auto color = [&](int32_t& C) {
      const QColor c = ExportColor(C, FPalette);
      C = c.isValid() ? ColorNumber(c) : clNone;
    };
    for (TTextStyle& t : Doc.Styles.TextStyles) {
      color(t.Color);
      color(t.BackColor);
      t.HoverColor = t.HoverBackColor = clNone;
      t.Standard = t.Unicode = true;
    }
    for (TParaStyle& p : Doc.Styles.ParaStyles) {
      color(p.BackColor);
      p.Standard = true;
    }
    for (TListStyle& l : Doc.Styles.ListStyles) l.Standard = true;
    color(Doc.BackColor);
    Blocks(Doc.Blocks, color);
    return Doc;
  }

  template <typename F>
  static void Blocks(std::vector<TNoteBlock>& List, F& Color) {
    for (TNoteBlock& b : List) {
      if (auto* p = std::get_if<TNoteParagraph>(&b.Value)) {
        for (TNoteItem& i : p->Items)
          if (i.Kind == TNoteItemKind::Line) Color(i.LineColor);
        continue;
      }
      auto& t = std::get<TNoteTable>(b.Value);
      Color(t.BackColor);
      Color(t.BorderColor);
      for (TNoteCell& c : t.Cells) {
        Color(c.BackColor);
        Blocks(c.Blocks, Color);
      }
    }
  }

  // The page read back with its pictures.
  static TNoteDocument Read(const TXmlPage& Page) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const THtmlPicture& p : Page.Pictures) files[p.FileName] = *p.Bytes;
    return ReadXml(Page.Xml, [&](const std::string& Name) -> std::optional<std::vector<uint8_t>> {
      auto found = files.find(Name);
      if (found == files.end()) return std::nullopt;
      return found->second;
    });
  }

  QPalette FPalette = QGuiApplication::palette();
};

TEST_F(XmlRoundTrip, RichDocumentsReadBackAsTheyWereWritten) {
  const std::vector<uint8_t> png = test::SmallPng();
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    TNoteDocument doc = test::TDocumentMaker(seed).Make(&png);
    if (seed % 3 == 0) {
      doc.Background = TNotePicture{"PNG", test::PlainPng(4, 4, Qt::green)};
      doc.BackgroundStyle = TBackgroundStyle::Tiled;
    }
    const TXmlPage page = WriteXml(doc, "n_image", Palette());
    TNoteDocument read;
    ASSERT_NO_THROW(read = Read(page)) << "seed " << seed << "\n" << page.Xml;
    EXPECT_EQ(read, AsWritten(doc)) << "seed " << seed << "\n"
                                    << test::DumpDocument(read) << "\n---\n" << test::DumpDocument(AsWritten(doc));
    EXPECT_EQ(WriteXml(read, "n_image", Palette()).Xml, page.Xml) << "seed " << seed;
  }
}

TEST_F(XmlRoundTrip, TheSampleNotesReadBackWhole) {
  for (const TNoteDocument& doc : {test::SampleNote(), test::LinesAndBreaksNote(), test::EmptyNote()}) {
    const TXmlPage page = WriteXml(doc, "x_image", Palette());
    EXPECT_EQ(Read(page), AsWritten(doc)) << page.Xml;
  }
}

TEST_F(XmlRoundTrip, AListBrokenByOtherParagraphsGoesOnCounting) {
  TNoteDocument doc = test::SampleNote();
  // The two items of list 0 with a paragraph between them, and a second
  // list of the same style right after.
  doc.Blocks.insert(doc.Blocks.begin() + 6, test::Para(test::psLeft, {test::Run(test::tsPlain, u"between")}));
  doc.Lists = {0, 0};
  doc.Blocks.insert(doc.Blocks.begin() + 8, test::Para(test::psLeft, {test::Run(test::tsPlain, u"other")}, 1));
  const TNoteDocument read = Read(WriteXml(doc, "x", Palette()));
  EXPECT_EQ(read.Lists, doc.Lists);
  EXPECT_EQ(read, AsWritten(doc));
}

TEST_F(XmlRoundTrip, AnXmlFileGoesIntoTheNoteWithItsPictures) {
  test::TTestDir dir;
  const std::string file = dir.Path() + "/note.xml";
  TNoteDocument doc = test::SampleNote();
  SaveXmlFile(file, doc, Palette());
  TNoteEditor editor;
  editor.ResetEditor(TEditorDefaults{});
  editor.SetModified(false);
  ASSERT_TRUE(InsertXmlFile(editor, file));
  EXPECT_TRUE(editor.Modified());
  TNoteEditor expected;
  expected.LoadDocument(doc);
  EXPECT_EQ(editor.toPlainText(), expected.toPlainText());
  const TNoteDocument saved = editor.SaveDocument(true);
  ASSERT_EQ(saved.Pictures.size(), 1u);
  EXPECT_EQ(saved.Pictures[0].Bytes, test::SmallPng());
  // Its looks join the editor's styles.
  bool red = false;
  for (const TTextStyle& t : saved.Styles.TextStyles) red = red || (t.Color == 0x0000FF && (t.FontStyle & fsItalic));
  EXPECT_TRUE(red);
}

TEST_F(XmlRoundTrip, AFileWithAMissingOrDamagedPartLeavesTheNoteAsItWas) {
  test::TTestDir dir;
  const std::string file = dir.Path() + "/note.xml";
  SaveXmlFile(file, test::SampleNote(), Palette());
  const std::string xml = test::ReadFileText(file);
  TNoteEditor editor;
  editor.ResetEditor(TEditorDefaults{});
  editor.setPlainText("kept");
  editor.SetModified(false);
  // The picture gone.
  std::filesystem::remove(dir.Path() + "/note_image1.png");
  EXPECT_FALSE(InsertXmlFile(editor, file));
  // Cut short, and the picture named outside its folder.
  SaveXmlFile(file, test::SampleNote(), Palette());
  test::WriteFile(file, xml.substr(0, xml.size() / 2));
  EXPECT_FALSE(InsertXmlFile(editor, file));
  std::filesystem::create_directory(dir.Path() + "/sub");
  std::string outside = xml;
  outside.replace(outside.find("src=\"note_image1.png\""), 21, "src=\"../note_image1.png\"");
  test::WriteFile(dir.Path() + "/sub/note.xml", outside);
  EXPECT_FALSE(InsertXmlFile(editor, dir.Path() + "/sub/note.xml"));
  EXPECT_FALSE(InsertXmlFile(editor, dir.Path() + "/missing.xml"));
  EXPECT_EQ(editor.toPlainText(), "kept");
  EXPECT_FALSE(editor.Modified());
}

}  // namespace
}  // namespace qbx
