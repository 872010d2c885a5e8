// Tests of "Save image": the picture at the caret is found before or after
// the caret or as a one-item selection, written with its own bytes under the
// extension and filter of its kind, and nothing is asked without a picture
// or for a kind that is not saved; a file that cannot be written gives info
// message 15.
#include "app/editing/SaveImage.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTextCursor>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/editing/NoteDocumentTestUtil.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/PictureTestUtil.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

// "ab", a picture of kind Format, "cd": the picture is character 2.
TNoteDocument WithPicture(const std::string& Format, const std::vector<uint8_t>& Bytes) {
  TNoteDocument doc = DefaultNoteDocument(test::Defaults());
  auto& items = std::get<TNoteParagraph>(doc.Blocks[0].Value).Items;
  TNoteItem text;
  text.Text = u"ab";
  items.push_back(text);
  TNoteItem picture;
  picture.Kind = TNoteItemKind::Picture;
  items.push_back(picture);
  text.Text = u"cd";
  items.push_back(text);
  doc.Pictures.push_back(TNotePicture{Format, Bytes});
  return doc;
}

void Caret(QTextEdit& Editor, int Position, int Anchor = -1) {
  QTextCursor c(Editor.document());
  c.setPosition(Anchor < 0 ? Position : Anchor);
  if (Anchor >= 0) c.setPosition(Position, QTextCursor::KeepAnchor);
  Editor.setTextCursor(c);
}

std::string ReadAll(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SaveImageTest, ThePictureAtTheCaretIsFound) {
  test::App();
  TNoteEditor editor;
  const std::vector<uint8_t> png = test::SmallPng();
  editor.LoadDocument(WithPicture("PNG", png));
  struct TCase {
    int Position, Anchor;
    bool Found;
  };
  const TCase kCases[] = {{2, -1, true},  {3, -1, true},  {1, -1, false}, {4, -1, false},
                          {3, 2, true},   {2, 3, true},   {4, 2, false},  {0, -1, false}};
  for (const TCase& c : kCases) {
    Caret(editor, c.Position, c.Anchor);
    const auto picture = PictureAtCaret(editor);
    ASSERT_EQ(picture.has_value(), c.Found) << c.Position << " " << c.Anchor;
    if (picture) {
      EXPECT_EQ(picture->Bytes, png);
      EXPECT_EQ(picture->Format, "PNG");
    }
  }
}

TEST(SaveImageTest, KindsGiveExtensionsAndFilters) {
  struct TCase {
    const char* Format;
    const char* Ext;
  };
  const TCase kCases[] = {{"PNG", "png"}, {"JPG", "jpg"}, {"JPEG", "jpg"}, {"gif", "gif"}, {"BMP", "bmp"},
                          {"ICO", "ico"}, {"WMF", "wmf"}, {"EMF", "emf"},  {"TIFF", "tif"}, {"SVG", "svg"},
                          {"XYZ", ""},    {"", ""}};
  for (const TCase& c : kCases) EXPECT_EQ(PictureExtension(c.Format), c.Ext) << c.Format;
  EXPECT_EQ(SaveImageFilter("jpg"), "JPEG Images (*.jpg;*.jpeg;*.jpe)|*.jpg;*.jpeg;*.jpe|");
  EXPECT_EQ(DialogFilter(SaveImageFilter("jpg")), "JPEG Images (*.jpg *.jpeg *.jpe)");
  EXPECT_EQ(DialogFilter("A (*.a)|*.a|B|*.b;*.c|"), "A (*.a);;B (*.b *.c)");
  EXPECT_TRUE(SaveImageFilter("xyz").isEmpty());
}

TEST(SaveImageTest, ThePictureIsWrittenWithItsOwnBytes) {
  test::App();
  test::TTestDir dir;
  TNoteEditor editor;
  const std::vector<uint8_t> png = test::SmallPng();
  editor.LoadDocument(WithPicture("PNG", png));
  editor.show();  // drawn once, the document may hold the picture decoded
  QCoreApplication::processEvents();
  Caret(editor, 2);
  std::vector<int> messages;
  QString asked;
  QString file = QString::fromStdString(dir.Path() + "/Image.png");
  TSaveImageHooks hooks;
  hooks.AskFileName = [&](const QString& Title, const QString& Filter, const QString& Name, const QString& Ext) {
    asked = Title + "|" + Filter + "|" + Name + "|" + Ext;
    return file;
  };
  hooks.ShowInfoMsg = [&](int N) { messages.push_back(N); };
  ASSERT_TRUE(SaveImage(editor, "Save image", "Image", hooks));
  EXPECT_EQ(asked, "Save image|Portable Network Graphics (*.png)|Image|png");
  QImage back(file);
  EXPECT_EQ(back.size(), QSize(3, 2));
  EXPECT_EQ(back.pixelColor(1, 1), QColor(Qt::red));
  EXPECT_TRUE(messages.empty());

  // Cancelled: nothing written, no message.
  file.clear();
  EXPECT_FALSE(SaveImage(editor, "Save image", "Image", hooks));
  // A file that cannot be written: message 15.
  file = QString::fromStdString(dir.Sub("a folder"));
  EXPECT_FALSE(SaveImage(editor, "Save image", "Image", hooks));
  EXPECT_EQ(messages, std::vector<int>{15});

  // No picture at the caret, or a kind that is not saved: nothing is asked.
  asked.clear();
  Caret(editor, 0);
  EXPECT_FALSE(SaveImage(editor, "Save image", "Image", hooks));
  editor.LoadDocument(WithPicture("XYZ", {1, 2, 3}));
  Caret(editor, 2);
  EXPECT_FALSE(SaveImage(editor, "Save image", "Image", hooks));
  EXPECT_TRUE(asked.isEmpty());
}

TEST(SaveImageTest, AStoredPictureIsWrittenByteForByte) {
  test::App();
  test::TTestDir dir;
  TNoteEditor editor;
  // Bytes that are no decodable picture still go out as they are stored.
  const std::vector<uint8_t> stored = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 1, 2, 3, 4};
  editor.LoadDocument(WithPicture("GIF", stored));
  Caret(editor, 3);
  const std::string file = dir.Path() + "/kept.gif";
  TSaveImageHooks hooks;
  hooks.AskFileName = [&](const QString&, const QString&, const QString&, const QString&) {
    return QString::fromStdString(file);
  };
  ASSERT_TRUE(SaveImage(editor, "Save image", "Image", hooks));
  EXPECT_EQ(ReadAll(file), std::string(stored.begin(), stored.end()));
}

}  // namespace
}  // namespace qbx
