// Tests of files dropped onto the note editor: two Internet shortcuts give
// two links with a break between them, one gives none; a file without
// extension and a text file go in as text (UTF-16 by its byte-order mark,
// invalid UTF-8 as ANSI); a picture file becomes a picture that keeps its
// path (SVG and TIFF files their own bytes and size); an unreadable one
// shows message 17; an HTML file brings its pictures from its own folder
// (SVG and TIFF ones too); a note document, an RTF file and an XML file
// with the pictures beside it go in as their documents; any other
// file is attached, except while attachments are dragged out; files that
// cannot be read here count as failed.
#include "app/shell/DroppedFiles.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QTextObjectInterface>
#include <QFile>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <filesystem>

#include "app/editing/NoteEditor.h"
#include "app/editing/NoteFormatting.h"
#include "app/editing/NoteInsert.h"
#include "app/editing/PictureTestUtil.h"
#include "app/editing/NoteStream.h"
#include "app/editing/NoteTextDocument.h"
#include "app/export/ExportTestUtil.h"
#include "app/export/ExportXml.h"
#include "app/shell/ShellTestUtil.h"
#include "app/shell/TempFolder.h"
#include "app/shell/WebPictures.h"

namespace qbx {
namespace {

QByteArray Png(QColor Color) {
  QImage image(3, 2, QImage::Format_RGB32);
  image.fill(Color);
  return PictureBytes(PngPicture(image));
}

class DroppedFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    test::App();
    Editor = std::make_unique<TNoteEditor>();
    Temp = std::make_unique<TTempFolder>(FDir.Sub("tmp"));
    Web = std::make_unique<TWebPictures>(*Editor, *Temp, Downloading, TWebPictures::THooks{});
    TDroppedFiles::THooks h;
    h.AddAttachmentFile = [this](const std::string& File) {
      Log.push_back("attach " + File.substr(File.rfind('/') + 1));
      return AttachOk;
    };
    h.AttachDroppedFiles = [this] { return Attach; };
    h.ShowInfoMsg = [this](int N) { Log.push_back("msg " + std::to_string(N)); };
    h.UpdateEditorUI = [this] { Log.push_back("ui"); };
    Drop = std::make_unique<TDroppedFiles>(*Editor, *Web, Formatting, std::move(h));
    Editor->LoadDocument(DefaultNoteDocument(TEditorDefaults{}));
  }
  void TearDown() override {
    Drop.reset();
    Web.reset();
    Editor.reset();
  }
  QString File(const std::string& Name, const QByteArray& Bytes) {
    const QString path = QString::fromStdString(FDir.Sub("in") + "/" + Name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
    return path;
  }
  // Every link of the document as "text -> target".
  std::vector<std::string> Links() const {
    std::vector<std::string> out;
    for (QTextBlock b = Editor->document()->begin(); b.isValid(); b = b.next())
      for (auto it = b.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isAnchor())
          out.push_back(it.fragment().text().toStdString() + " -> " +
                        it.fragment().charFormat().anchorHref().toStdString());
    return out;
  }

  test::TTestDir FDir;
  TFormatSettings Formatting;
  int32_t Downloading = 0;
  std::unique_ptr<TNoteEditor> Editor;
  std::unique_ptr<TTempFolder> Temp;
  std::unique_ptr<TWebPictures> Web;
  std::unique_ptr<TDroppedFiles> Drop;
  std::vector<std::string> Log;
  bool Attach = true, AttachOk = true;
};

TEST_F(DroppedFilesTest, TwoShortcutsGiveTwoLinksWithABreakAndOneGivesNone) {
  const QString a = File("Home page.url", "[InternetShortcut]\r\nURL=http://a.example/\r\n");
  const QString b = File("b.url", "[DEFAULT]\r\nBASEURL=http://base.example/\r\n[InternetShortcut]\r\nURL=http://b.example/\r\n");
  ASSERT_TRUE(Drop->RichViewEdit1DropFiles({a, b}));
  EXPECT_EQ(Links(), (std::vector<std::string>{"Home page -> http://a.example/", "b -> http://base.example/"}));
  EXPECT_EQ(Editor->document()->blockCount(), 2);
  // The link's style is a link style of the table.
  const TNoteDocument doc = Editor->SaveDocument(false);
  const TNoteItem& first = std::get<TNoteParagraph>(doc.Blocks[0].Value).Items.at(0);
  EXPECT_TRUE(doc.Styles.TextStyles.at(static_cast<size_t>(first.StyleNo)).Jump);

  Editor->LoadDocument(DefaultNoteDocument(TEditorDefaults{}));
  ASSERT_TRUE(Drop->RichViewEdit1DropFiles({a}));
  EXPECT_EQ(Editor->document()->blockCount(), 1);
  EXPECT_EQ(Editor->toPlainText(), "Home page");
  EXPECT_TRUE(Log.empty());
}

TEST_F(DroppedFilesTest, TextFilesGoInAsTextByTheirEncoding) {
  QByteArray utf16("\xFF\xFE", 2);
  for (char16_t c : std::u16string(u"Жx\r\ny")) utf16.append(static_cast<char>(c & 0xFF)).append(static_cast<char>(c >> 8));
  ASSERT_TRUE(Drop->RichViewEdit1DropFiles({File("README", "plain\n"), File("a.LOG", utf16), File("c.txt", "caf\xE9")}));
  EXPECT_EQ(Editor->toPlainText().toStdString(), "plain\nЖx\nycafé");
  EXPECT_TRUE(Editor->Modified());
}

TEST_F(DroppedFilesTest, APictureFileBecomesAPictureThatKeepsItsPath) {
  const QString pic = File("p.PNG", Png(Qt::red));
  ASSERT_TRUE(Drop->RichViewEdit1DropFiles({pic}));
  const TNoteDocument doc = Editor->SaveDocument(false);
  ASSERT_EQ(doc.Pictures.size(), 1u);
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(doc.Pictures[0].Bytes.data()),
                       static_cast<qsizetype>(doc.Pictures[0].Bytes.size())),
            Png(Qt::red));
  QTextCursor c(Editor->document());
  c.movePosition(QTextCursor::NextCharacter);
  EXPECT_EQ(c.charFormat().stringProperty(kImageFileNameProperty), pic);
  EXPECT_EQ(Log, (std::vector<std::string>{"ui"}));
  // A picture that cannot be read: message 17, and the drop is not carried out.
  Log.clear();
  EXPECT_FALSE(Drop->RichViewEdit1DropFiles({File("bad.jpg", "not a picture")}));
  EXPECT_EQ(Log, (std::vector<std::string>{"msg 17", "ui", "msg 17"}));
}

TEST_F(DroppedFilesTest, SvgAndTiffFilesBecomePicturesThatKeepTheirFilesBytes) {
  const std::vector<uint8_t> svg = test::RedBlueSvgBytes(), tiff = test::SmallTiff();
  auto bytes = [](const std::vector<uint8_t>& B) {
    return QByteArray(reinterpret_cast<const char*>(B.data()), static_cast<qsizetype>(B.size()));
  };
  ASSERT_TRUE(Drop->RichViewEdit1DropFiles({File("a.svg", bytes(svg)), File("b.tiff", bytes(tiff))}));
  const TNoteDocument doc = Editor->SaveDocument(false);
  ASSERT_EQ(doc.Pictures.size(), 2u);
  EXPECT_EQ(doc.Pictures[0], (TNotePicture{"SVG", svg}));
  EXPECT_EQ(doc.Pictures[1], (TNotePicture{"TIF", tiff}));
  // Shown at their own sizes.
  const QSizeF sizes[] = {QSizeF(10, 10), QSizeF(4, 3)};
  int found = 0;
  QTextDocument* shown = Editor->document();
  QTextObjectInterface* pictures = shown->documentLayout()->handlerForObject(QTextFormat::ImageObject);
  ASSERT_TRUE(pictures);
  for (QTextBlock b = shown->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (!f.charFormat().isImageFormat()) continue;
      ASSERT_LT(found, 2);
      EXPECT_EQ(pictures->intrinsicSize(shown, f.position(), f.charFormat()), sizes[found]) << found;
      ++found;
    }
  EXPECT_EQ(found, 2);
}

TEST_F(DroppedFilesTest, AnHtmlPageBringsItsSvgAndTiffPictures) {
  const std::vector<uint8_t> svg = test::RedBlueSvgBytes(), tiff = test::SmallTiff();
  File("a.svg", QByteArray(reinterpret_cast<const char*>(svg.data()), static_cast<qsizetype>(svg.size())));
  File("b.tif", QByteArray(reinterpret_cast<const char*>(tiff.data()), static_cast<qsizetype>(tiff.size())));
  ASSERT_TRUE(Drop->RichViewEdit1DropFiles({File("page.htm", "<p>Hi <img src=\"a.svg\"><img src=\"b.tif\"></p>")}));
  const TNoteDocument doc = Editor->SaveDocument(false);
  ASSERT_EQ(doc.Pictures.size(), 2u);
  EXPECT_EQ(doc.Pictures[0], (TNotePicture{"SVG", svg}));
  EXPECT_EQ(doc.Pictures[1], (TNotePicture{"TIF", tiff}));
}

TEST_F(DroppedFilesTest, AnHtmlFileBringsItsPicturesFromItsOwnFolder) {
  File("pic.png", Png(Qt::green));
  ASSERT_TRUE(Drop->RichViewEdit1DropFiles({File("page.htm", "<p><b>Hi</b> <img src=\"pic.png\"></p>")}));
  const TNoteDocument doc = Editor->SaveDocument(false);
  ASSERT_EQ(doc.Pictures.size(), 1u);
  EXPECT_EQ(doc.Pictures[0].Format, "PNG");
  EXPECT_EQ(doc.Pictures[0].Bytes.size(), static_cast<size_t>(Png(Qt::green).size()));
  EXPECT_TRUE(Editor->toPlainText().startsWith("Hi "));
}

TEST_F(DroppedFilesTest, ANoteDocumentGoesInWithItsPictures) {
  TNoteDocument doc = DefaultNoteDocument(TEditorDefaults{});
  const QByteArray png = Png(Qt::blue);
  doc.Pictures.push_back({"PNG", std::vector<uint8_t>(png.begin(), png.end())});
  TNoteItem text, pic;
  text.Text = u"note";
  pic.Kind = TNoteItemKind::Picture;
  std::get<TNoteParagraph>(doc.Blocks[0].Value).Items = {text, pic};
  const std::vector<uint8_t> bytes = WriteNoteStream(doc);
  ASSERT_TRUE(Drop->RichViewEdit1DropFiles({File("t.rvf", QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                                        static_cast<qsizetype>(bytes.size())))}));
  const TNoteDocument out = Editor->SaveDocument(false);
  ASSERT_EQ(out.Pictures.size(), 1u);
  EXPECT_EQ(out.Pictures[0], doc.Pictures[0]);
  // A damaged one inserts nothing and fails.
  Editor->LoadDocument(DefaultNoteDocument(TEditorDefaults{}));
  EXPECT_FALSE(Drop->RichViewEdit1DropFiles({File("d.rvf", "damaged")}));
  EXPECT_EQ(Editor->toPlainText(), "");
  EXPECT_EQ(Log, (std::vector<std::string>{"msg 17"}));
}

TEST_F(DroppedFilesTest, AnRtfFileGoesInAsItsDocument) {
  ASSERT_TRUE(Drop->RichViewEdit1DropFiles(
      {File("t.rtf", "{\\rtf1 {\\b strong} and {\\field{\\*\\fldinst HYPERLINK \"https://example.org/\"}{\\fldrslt site}}\\par}")}));
  EXPECT_EQ(Editor->toPlainText().trimmed(), "strong and site");
  EXPECT_EQ(Links(), std::vector<std::string>{"site -> https://example.org/"});
  EXPECT_TRUE(Log.empty());
  // A file that is no RTF inserts nothing and fails.
  Editor->LoadDocument(DefaultNoteDocument(TEditorDefaults{}));
  EXPECT_FALSE(Drop->RichViewEdit1DropFiles({File("d.rtf", "plain words")}));
  EXPECT_EQ(Editor->toPlainText(), "");
  EXPECT_EQ(Log, (std::vector<std::string>{"msg 17"}));
}

TEST_F(DroppedFilesTest, OtherFilesAreAttachedExceptWhileAttachmentsAreDraggedOut) {
  const QString zip = File("a.zip", "PK");
  ASSERT_TRUE(Drop->RichViewEdit1DropFiles({zip}));
  EXPECT_EQ(Log, (std::vector<std::string>{"attach a.zip"}));
  Log.clear();
  Attach = false;
  EXPECT_TRUE(Drop->RichViewEdit1DropFiles({zip}));
  EXPECT_TRUE(Log.empty());
  // A failed attachment as the last file: message 17.
  Attach = true;
  AttachOk = false;
  EXPECT_FALSE(Drop->RichViewEdit1DropFiles({zip}));
  EXPECT_EQ(Log, (std::vector<std::string>{"attach a.zip", "msg 17"}));
  // Only the last file's result counts.
  Log.clear();
  AttachOk = true;
  EXPECT_TRUE(Drop->RichViewEdit1DropFiles({File("x.rtf", "{\\rtf1}"), zip}));
  EXPECT_EQ(Log, (std::vector<std::string>{"attach a.zip"}));
  EXPECT_EQ(Editor->toPlainText(), "");
}

TEST_F(DroppedFilesTest, AnXmlFileGoesInWithItsPicturesAndADamagedOneFails) {
  const std::string file = FDir.Sub("in") + "/note.xml";
  SaveXmlFile(file, test::SampleNote(), QGuiApplication::palette());
  ASSERT_TRUE(Drop->RichViewEdit1DropFiles({QString::fromStdString(file)}));
  EXPECT_TRUE(Editor->toPlainText().contains("Plain bold and italic red"));
  EXPECT_TRUE(Editor->toPlainText().contains("after the table"));
  EXPECT_EQ(Links(), std::vector<std::string>{"a link -> https://example.org/?a=1&b=2"});
  const TNoteDocument doc = Editor->SaveDocument(true);
  ASSERT_EQ(doc.Pictures.size(), 1u);
  EXPECT_EQ(doc.Pictures[0].Bytes, test::SmallPng());
  EXPECT_TRUE(Log.empty());
  // Without its picture the file inserts nothing and fails.
  Editor->LoadDocument(DefaultNoteDocument(TEditorDefaults{}));
  std::filesystem::remove(FDir.Sub("in") + "/note_image1.png");
  EXPECT_FALSE(Drop->RichViewEdit1DropFiles({QString::fromStdString(file)}));
  EXPECT_FALSE(Drop->RichViewEdit1DropFiles({File("d.xml", "<rvxml><document><p>")}));
  EXPECT_EQ(Editor->toPlainText(), "");
  EXPECT_EQ(Log, (std::vector<std::string>{"msg 17", "msg 17"}));
}

TEST(DropKind, ByExtensionInAnyLetterCase) {
  struct TCase {
    const char* Name;
    TDropKind Kind;
  };
  for (TCase c : {TCase{"a", TDropKind::Text}, TCase{"a.Txt", TDropKind::Text}, TCase{"x.1st", TDropKind::Text},
                  TCase{"x.ini", TDropKind::Text}, TCase{"a.rvf", TDropKind::Rvf}, TCase{"a.RTF", TDropKind::Rtf},
                  TCase{"a.docx", TDropKind::Doc}, TCase{"a.doc", TDropKind::Doc}, TCase{"a.url", TDropKind::Url},
                  TCase{"a.xml", TDropKind::Xml}, TCase{"a.xhtml", TDropKind::Html}, TCase{"a.SHTML", TDropKind::Html},
                  TCase{"a.jpe", TDropKind::Picture}, TCase{"a.svg", TDropKind::Picture},
                  TCase{"a.tiff", TDropKind::Picture}, TCase{"a.zip", TDropKind::Other},
                  TCase{"dir.d/a", TDropKind::Text}})
    EXPECT_EQ(DropKindOf(c.Name), c.Kind) << c.Name;
}

}  // namespace
}  // namespace qbx
