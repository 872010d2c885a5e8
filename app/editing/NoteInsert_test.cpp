// Tests of content put into the editor from outside: a note document joins
// the editor's styles and keeps its pictures, a copy carries the editor's own
// format so that pictures survive a paste into another note, imported HTML
// asks for its pictures, pictures of one address are exchanged in table
// cells too, and the paste rule and the Paste As items follow the clipboard.
#include "app/editing/NoteInsert.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include "app/editing/HtmlImport.h"
#include "app/editing/NoteDocumentTestUtil.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/NoteStream.h"
#include "app/editing/NoteTextDocument.h"
#include "app/editing/PasteRules.h"
#include "app/editing/PictureTestUtil.h"
#include "app/shell/ShellTestUtil.h"
#include "platform/metafile/MetafileTestUtil.h"

namespace qbx {
namespace {

using test::Defaults;
using test::SmallPng;
using test::TAppFirst;

TNotePicture Picture(QColor Color, int W = 3, int H = 2) {
  QImage image(W, H, QImage::Format_RGB32);
  image.fill(Color);
  return PngPicture(image);
}

// A document "ab" + picture + "c" with "b" bold.
TNoteDocument Sample() {
  TNoteDocument doc = DefaultNoteDocument(Defaults());
  TTextStyle bold = doc.Styles.TextStyles[0];
  bold.FontStyle = fsBold;
  doc.Styles.TextStyles.push_back(bold);
  doc.Pictures.push_back(Picture(Qt::blue));
  auto& p = std::get<TNoteParagraph>(doc.Blocks[0].Value);
  TNoteItem a, b, pic, c;
  a.Text = u"a";
  b.Text = u"b";
  b.StyleNo = 1;
  pic.Kind = TNoteItemKind::Picture;
  pic.StyleNo = 1;
  c.Text = u"c";
  p.Items = {a, b, pic, c};
  return doc;
}

class NoteInsertTest : public ::testing::Test {
protected:
  // The picture of every picture item of Doc, in order.
  static std::vector<TNotePicture> Pictures(const TNoteDocument& Doc) {
    std::vector<TNotePicture> out;
    for (const TNoteBlock& b : Doc.Blocks) {
      if (b.IsTable()) {
        for (const TNoteCell& cell : std::get<TNoteTable>(b.Value).Cells) {
          TNoteDocument inner;
          inner.Blocks = cell.Blocks;
          inner.Pictures = Doc.Pictures;
          for (const TNotePicture& p : Pictures(inner)) out.push_back(p);
        }
        continue;
      }
      for (const TNoteItem& item : std::get<TNoteParagraph>(b.Value).Items)
        if (item.Kind == TNoteItemKind::Picture) out.push_back(Doc.Pictures.at(item.PictureNo));
    }
    return out;
  }
  TAppFirst FApp;
  TNoteEditor Editor;
};

TEST_F(NoteInsertTest, ANoteDocumentJoinsTheEditorsStylesAsOneUndoStep) {
  // The editor's table has an italic style first: the inserted bold run
  // must get a style of its own, the plain one the editor's plain style.
  TNoteDocument target = DefaultNoteDocument(Defaults());
  TTextStyle italic = target.Styles.TextStyles[0];
  italic.FontStyle = fsItalic;
  target.Styles.TextStyles.insert(target.Styles.TextStyles.begin(), italic);
  auto& tp = std::get<TNoteParagraph>(target.Blocks[0].Value);
  tp.Items.push_back(TNoteItem{});
  tp.Items[0].StyleNo = 1;
  tp.Items[0].Text = u"xy";
  target.Pictures.push_back(Picture(Qt::red));
  TNoteItem red;
  red.Kind = TNoteItemKind::Picture;
  red.StyleNo = 1;
  tp.Items.push_back(red);
  Editor.LoadDocument(target);
  Editor.SetCaretPosition(1);

  InsertNoteDocument(Editor, Sample());
  EXPECT_TRUE(Editor.Modified());
  const TNoteDocument out = Editor.SaveDocument(false);
  const auto& items = std::get<TNoteParagraph>(out.Blocks[0].Value).Items;
  std::u16string text;
  for (const TNoteItem& i : items)
    if (i.Kind == TNoteItemKind::Text) {
      text += i.Text;
      const TTextStyle& s = out.Styles.TextStyles.at(static_cast<size_t>(i.StyleNo));
      EXPECT_EQ(s.FontStyle, i.Text == u"b" ? fsBold : 0u) << std::string(i.Text.begin(), i.Text.end());
    }
  EXPECT_EQ(text, u"xabcy");
  // Both pictures keep their own bytes: the loaded one's name is not reused.
  const std::vector<TNotePicture> pictures = Pictures(out);
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(pictures[0], Picture(Qt::blue));
  EXPECT_EQ(pictures[1], Picture(Qt::red));
  Editor.undo();
  EXPECT_EQ(Editor.toPlainText(), QString("xy") + QChar(QChar::ObjectReplacementCharacter));
}

TEST_F(NoteInsertTest, ACopiedPictureReachesAnotherNoteWithItsOwnBytes) {
  TNoteEditor source;
  source.LoadDocument(Sample());
  QTextCursor all = source.textCursor();
  all.select(QTextCursor::Document);
  source.setTextCursor(all);
  source.copy();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(data->hasFormat(CF_RVF));
  EXPECT_FALSE(data->hasHtml());  // a copy pastes back in the own format, not through the HTML importer
  EXPECT_EQ(data->text().toStdString(), "ab\xEF\xBF\xBC" "c");

  // The other note has a picture of its own numbered 0, as the copied one was.
  TNoteDocument other = DefaultNoteDocument(Defaults());
  other.Pictures.push_back(Picture(Qt::green));
  TNoteItem pic;
  pic.Kind = TNoteItemKind::Picture;
  std::get<TNoteParagraph>(other.Blocks[0].Value).Items.push_back(pic);
  Editor.LoadDocument(other);
  Editor.SetCaretPosition(1);
  Editor.paste();
  const TNoteDocument out = Editor.SaveDocument(false);
  const std::vector<TNotePicture> pictures = Pictures(out);
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(pictures[0], Picture(Qt::green));
  EXPECT_EQ(pictures[1], Picture(Qt::blue));
  EXPECT_EQ(Editor.toPlainText().toStdString(), "\xEF\xBF\xBC" "ab\xEF\xBF\xBC" "c");
}

TEST_F(NoteInsertTest, AnImportedRuleIsALineOfItsOwnParagraph) {
  TScratchDocument scratch;
  ImportHtml("<p>above</p><hr><p>below</p>", scratch, [](const QString&, int32_t, int32_t) { return TNotePicture{}; });
  Editor.LoadDocument(DefaultNoteDocument(Defaults()));
  InsertTextDocument(Editor, scratch, nullptr);
  const TNoteDocument out = Editor.SaveDocument(false);
  std::vector<std::string> shape;
  for (const TNoteBlock& b : out.Blocks)
    for (const TNoteItem& i : std::get<TNoteParagraph>(b.Value).Items)
      shape.push_back(i.Kind == TNoteItemKind::Line ? "line " + std::to_string(i.Width) + " " + std::to_string(i.LineColor)
                                                    : QString::fromStdU16String(i.Text).toStdString());
  EXPECT_EQ(shape, (std::vector<std::string>{"above", "line 1 " + std::to_string(clWindowText), "below"}));
}

TEST_F(NoteInsertTest, ImportedHtmlAsksForEachPictureWithItsSizeAndKeepsItsLocation) {
  std::vector<std::string> asked;
  TScratchDocument scratch;
  ImportHtml("<p>one <b>two</b> <img src=\"http://h/a.png\" width=\"20\" height=\"10\"> <img src=\"pic.gif\"></p>",
             scratch, [&](const QString& Location, int32_t W, int32_t H) {
               asked.push_back(Location.toStdString() + " " + std::to_string(W) + "x" + std::to_string(H));
               return Picture(Location.endsWith("png") ? Qt::red : Qt::green);
             });
  EXPECT_EQ(asked, (std::vector<std::string>{"http://h/a.png 20x10", "pic.gif 0x0"}));
  Editor.LoadDocument(DefaultNoteDocument(Defaults()));
  InsertTextDocument(Editor, scratch, nullptr);
  const TNoteDocument out = Editor.SaveDocument(false);
  const std::vector<TNotePicture> pictures = Pictures(out);
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(pictures[0], Picture(Qt::red));
  EXPECT_EQ(pictures[1], Picture(Qt::green));
  // The bold run has a bold style of the table, and the shown size stays.
  bool bold = false;
  for (const TNoteItem& i : std::get<TNoteParagraph>(out.Blocks[0].Value).Items) {
    if (i.Text == u"two") bold = out.Styles.TextStyles.at(static_cast<size_t>(i.StyleNo)).FontStyle == fsBold;
    if (i.Kind == TNoteItemKind::Picture && pictures[0] == out.Pictures.at(i.PictureNo)) {
      EXPECT_EQ(i.Width, 20);
      EXPECT_EQ(i.Height, 10);
    }
  }
  EXPECT_TRUE(bold);
  // The downloaded picture finds its place by the address, in any letter case.
  EXPECT_EQ(ReplaceWebPicture(Editor, "HTTP://H/A.PNG", Picture(Qt::yellow)), 1);
  EXPECT_EQ(Pictures(Editor.SaveDocument(false))[0], Picture(Qt::yellow));
}

TEST_F(NoteInsertTest, ANameWithoutResourceIsNoPictureAndNoPathIsRead) {
  // The scratch document reads nothing from the file system on its own.
  TScratchDocument scratch;
  scratch.setHtml("<p>a<img src=\"/etc/hostname\">b</p>");
  Editor.LoadDocument(DefaultNoteDocument(Defaults()));
  InsertTextDocument(Editor, scratch, nullptr);
  EXPECT_EQ(Editor.toPlainText(), "ab");
}

TEST_F(NoteInsertTest, AWebPictureIsReplacedInTableCellsTooAndKeepsItsSize) {
  Editor.LoadDocument(DefaultNoteDocument(Defaults()));
  QTextCursor c = Editor.textCursor();
  QTextTable* table = c.insertTable(1, 2);
  Editor.setTextCursor(table->cellAt(0, 1).firstCursorPosition());
  InsertPicture(Editor, Picture(Qt::gray), QTextCharFormat::AlignBottom, "http://h/x");
  QTextCursor after = Editor.textCursor();
  after.movePosition(QTextCursor::End);
  Editor.setTextCursor(after);
  InsertPicture(Editor, Picture(Qt::gray), QTextCharFormat::AlignBaseline, "http://h/x");
  InsertPicture(Editor, Picture(Qt::gray), QTextCharFormat::AlignBaseline, "http://h/other");

  ASSERT_EQ(Pictures(Editor.SaveDocument(false)).size(), 3u) << Editor.toHtml().toStdString();
  EXPECT_EQ(ReplaceWebPicture(Editor, "http://h/x", Picture(Qt::cyan)), 2);
  const std::vector<TNotePicture> pictures = Pictures(Editor.SaveDocument(false));
  ASSERT_EQ(pictures.size(), 3u);
  EXPECT_EQ(pictures[0], Picture(Qt::cyan));
  EXPECT_EQ(pictures[1], Picture(Qt::cyan));
  EXPECT_EQ(pictures[2], Picture(Qt::gray));
}

TEST_F(NoteInsertTest, PictureBytesAreReadInTheirKind) {
  EXPECT_EQ(PictureFromBytes(PictureBytes(Picture(Qt::red)))->Format, "PNG");
  QByteArray jpg;
  QBuffer buffer(&jpg);
  buffer.open(QIODevice::WriteOnly);
  QImage(4, 4, QImage::Format_RGB32).save(&buffer, "JPG");
  EXPECT_EQ(PictureFromBytes(jpg)->Format, "JPG");
  EXPECT_FALSE(PictureFromBytes("not a picture").has_value());
  // Metafiles keep their bytes.
  const auto wmf = plat::test::TWmfBuilder().Placeable(0, 0, 96, 96, 96).Build();
  const QByteArray wmfBytes(reinterpret_cast<const char*>(wmf.data()), static_cast<qsizetype>(wmf.size()));
  const auto fromWmf = PictureFromBytes(wmfBytes);
  ASSERT_TRUE(fromWmf);
  EXPECT_EQ(fromWmf->Format, "WMF");
  EXPECT_EQ(fromWmf->Bytes, wmf);
  const auto emf = plat::test::TEmfBuilder(2540, 2540).Build();
  EXPECT_EQ(PictureFromBytes(QByteArray(reinterpret_cast<const char*>(emf.data()), static_cast<qsizetype>(emf.size())))
                ->Format,
            "EMF");
  EXPECT_FALSE(PictureFromBytes(PictureBytes(Picture(Qt::red)).left(30)).has_value());
}

TEST(PasteRuleTest, TheRuleFollowsTheSettingsAndTheClipboard) {
  struct TCase {
    bool Plain, HtmlAsText, BmpAsPng, Html, Bitmap;
    const char* Owner;
    TPasteRule Rule;
  };
  const TCase cases[] = {
      {true, false, true, true, true, "", TPasteRule::PlainText},           // plain paste wins over all
      {false, false, true, true, false, "WINWORD.EXE", TPasteRule::Default},  // Word's HTML: the editor's rules
      {false, true, true, true, false, "WINWORD.EXE", TPasteRule::Default},
      {false, false, true, true, false, "winword.exe", TPasteRule::Html},   // exactly that name
      {false, false, true, true, true, "FIREFOX", TPasteRule::Html},
      {false, true, true, true, false, "", TPasteRule::PlainText},
      {false, false, true, false, true, "", TPasteRule::BitmapAsPng},
      {false, false, false, false, true, "", TPasteRule::Default},
      {false, false, true, false, false, "", TPasteRule::Default},
  };
  for (const TCase& c : cases) {
    TPasteInputs in;
    in.PlainPaste = c.Plain;
    in.PasteHTMLasText = c.HtmlAsText;
    in.PasteBMPasPNG = c.BmpAsPng;
    in.HasHtml = c.Html;
    in.HasBitmap = c.Bitmap;
    in.OwnerExe = c.Owner;
    EXPECT_EQ(PasteRule(in), c.Rule) << c.Plain << c.HtmlAsText << c.BmpAsPng << c.Html << c.Bitmap << c.Owner;
  }
}

TEST(PasteRuleTest, PasteAsOffersOnlyTheFormatsTheClipboardHolds) {
  test::App();
  QMimeData text;
  text.setText("x");
  EXPECT_EQ(PasteAsTags(&text), (std::vector<int>{3, 4}));
  QMimeData all;
  all.setData(CF_RVF, "x");
  all.setText("x");
  all.setHtml("<b>x</b>");
  all.setImageData(QImage(2, 2, QImage::Format_RGB32));
  all.setData(CF_RTF, "{\\rtf1 x}");
  EXPECT_EQ(PasteAsTags(&all), (std::vector<int>{1, 2, 3, 4, 5, 7}));
  QMimeData rtf;
  rtf.setData(CF_RTF, "{\\rtf1 x}");
  EXPECT_EQ(PasteAsTags(&rtf), std::vector<int>{2});
  QMimeData wmf, emf;
  wmf.setData(CF_METAFILEPICT, "x");
  emf.setData(CF_ENHMETAFILE, "x");
  EXPECT_EQ(PasteAsTags(&wmf), std::vector<int>{6});
  EXPECT_EQ(PasteAsTags(&emf), std::vector<int>{6});
  EXPECT_TRUE(PasteAsTags(nullptr).empty());
}

// The editor's own paste rules take its own format first, then RTF (with
// its look), then text.
TEST(PasteRuleTest, TheDefaultPasteTakesRtfAfterTheOwnFormatAndBeforeText) {
  test::App();
  TNoteEditor editor;
  editor.LoadDocument(DefaultNoteDocument(TEditorDefaults{}));
  QMimeData data;
  data.setText("plain");
  data.setData(CF_RTF, "{\\rtf1{\\fonttbl{\\f0 Serif Face;}}\\f0\\fs28 {\\b rich} text\\par}");
  editor.PasteDefault(data);
  EXPECT_EQ(editor.toPlainText(), "rich text");
  const TNoteDocument doc = editor.SaveDocument(false);
  const TNoteParagraph& p = std::get<TNoteParagraph>(doc.Blocks.at(0).Value);
  ASSERT_GE(p.Items.size(), 2u);
  const TTextStyle& bold = doc.Styles.TextStyles.at(static_cast<size_t>(p.Items[0].StyleNo));
  EXPECT_EQ(bold.FontStyle & fsBold, fsBold);
  EXPECT_EQ(bold.FontName, "Serif Face");
  EXPECT_EQ(bold.Size, 14);
  EXPECT_TRUE(editor.Modified());

  // With the own format beside it, the own format wins.
  TNoteDocument own = DefaultNoteDocument(TEditorDefaults{});
  TNoteItem run;
  run.Text = u"own";
  std::get<TNoteParagraph>(own.Blocks[0].Value).Items = {run};
  const std::vector<uint8_t> stream = WriteNoteStream(own);
  data.setData(CF_RVF, QByteArray(reinterpret_cast<const char*>(stream.data()), static_cast<qsizetype>(stream.size())));
  editor.LoadDocument(DefaultNoteDocument(TEditorDefaults{}));
  editor.PasteDefault(data);
  EXPECT_EQ(editor.toPlainText(), "own");
  // Bytes that are no RTF leave the text to paste.
  QMimeData bad;
  bad.setText("plain");
  bad.setData(CF_RTF, "not rtf");
  editor.LoadDocument(DefaultNoteDocument(TEditorDefaults{}));
  EXPECT_FALSE(editor.PasteRtf(bad));
  editor.PasteDefault(bad);
  EXPECT_EQ(editor.toPlainText(), "plain");
}

// A metafile picture on the clipboard comes in as the metafile itself, ahead
// of the bitmap the clipboard offers beside it; a metafile that does not
// read leaves the bitmap to paste.
TEST(PasteRuleTest, TheDefaultPasteKeepsAMetafilePicture) {
  test::App();
  TNoteEditor editor;
  editor.LoadDocument(DefaultNoteDocument(TEditorDefaults{}));
  const auto emf = plat::test::TEmfBuilder(2540, 1270).Brush(1, 0xFF).Select(1).Rectangle(0, 0, 96, 48).Build();
  QMimeData data;
  data.setData(CF_ENHMETAFILE, QByteArray(reinterpret_cast<const char*>(emf.data()), static_cast<qsizetype>(emf.size())));
  data.setImageData(QImage(2, 2, QImage::Format_RGB32));
  editor.PasteDefault(data);
  TNoteDocument doc = editor.SaveDocument(false);
  ASSERT_EQ(doc.Pictures.size(), 1u);
  EXPECT_EQ(doc.Pictures[0].Format, "EMF");
  EXPECT_EQ(doc.Pictures[0].Bytes, emf);

  QMimeData bad;
  bad.setData(CF_METAFILEPICT, "not a metafile");
  bad.setImageData(QImage(2, 2, QImage::Format_RGB32));
  editor.LoadDocument(DefaultNoteDocument(TEditorDefaults{}));
  EXPECT_FALSE(editor.PasteMetafile(bad));
  editor.PasteDefault(bad);
  doc = editor.SaveDocument(false);
  ASSERT_EQ(doc.Pictures.size(), 1u);
  EXPECT_EQ(doc.Pictures[0].Format, "BMP");
}

}  // namespace
}  // namespace qbx
