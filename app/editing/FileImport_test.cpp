// Tests of the import's text reading: which filter entry reads what, the
// detection of UTF-16 text, both byte orders, and the console code page
// that goes with the interface's; a note document inserted at the caret
// keeps its text, styles and pictures beside the editor's own.
#include "app/editing/FileImport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/editing/NoteDocumentTestUtil.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/NoteStream.h"
#include "app/editing/PictureTestUtil.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

// Checks the import at two levels. The pure functions are run against tables of indexes, byte
// strings and code pages. The file functions are run through a fixture that writes bytes to a test
// directory, imports them into an editor and looks at the document the editor saves. Imported
// styles and pictures may get other numbers in the editor's tables, so comparisons go by what a
// number refers to. Failure cases start from a known text with the modified flag cleared, so that
// any trace of an import shows.
TEST(FileImport, EachFilterEntryHasItsKind) {
  // Index 0 lies below the first entry, and 14 shows that the converters have no upper limit.
  const std::pair<int32_t, TImportKind> cases[] = {
      {0, TImportKind::None},           {1, TImportKind::Html},     {2, TImportKind::TextAuto},
      {3, TImportKind::TextAnsi},       {4, TImportKind::TextUnicode}, {5, TImportKind::Rvf},
      {6, TImportKind::Rtf},            {7, TImportKind::Xml},      {8, TImportKind::TextOem},
      {9, TImportKind::NoteBase},       {10, TImportKind::Converter}, {14, TImportKind::Converter}};
  for (const auto& [index, kind] : cases) EXPECT_EQ(ImportKindOf(index), kind) << index;
}

TEST(FileImport, UnicodeTextIsToldFromTextOfACodePage) {
  // Lengths are given where a literal holds zero bytes, since the string would otherwise end at
  // the first one. "plain text" has an even length, so it reaches the count of zeros, while the
  // three bytes of "\xE9t\xE9" already fail on their odd length.
  const std::pair<std::string, bool> cases[] = {
      {std::string("\xFF\xFE", 2), true},              // a little-endian mark alone
      {std::string("\xFE\xFF\0a", 4), true},           // a big-endian mark
      {std::string("a\0b\0c\0", 6), true},             // Latin letters in UTF-16LE
      {"plain text", false},                           // no zero bytes
      {std::string("a\0b", 3), false},                 // an odd length
      {"", false},
      {"\xE9t\xE9", false}};                           // code page 1252
  for (const auto& [bytes, unicode] : cases) EXPECT_EQ(IsUnicodeText(bytes), unicode) << bytes.size();
}

TEST(FileImport, UnicodeTextTakesEitherByteOrderAndDropsTheMark) {
  // The literal is split after the mark because "A" is a hex digit and would be read as part of
  // \xFE. The next line needs no split, as an octal escape such as \0 stops before "A".
  EXPECT_EQ(UnicodeText(std::string("\xFF\xFE" "A\0\x16\x04", 6)), u"A\u0416");
  EXPECT_EQ(UnicodeText(std::string("\xFE\xFF\0A\x04\x16", 6)), u"A\u0416");
  EXPECT_EQ(UnicodeText(std::string("A\0B", 3)), u"A") << "a last odd byte is left out";
}

TEST(FileImport, TheConsoleCodePageGoesWithTheInterfaces) {
  EXPECT_EQ(OemCodePageOf(1251), 866u);
  EXPECT_EQ(OemCodePageOf(1250), 852u);
  // 1252 has no case of its own and stands for the code pages that take the default.
  EXPECT_EQ(OemCodePageOf(1252), 437u);
}

// Each text run and picture of Blocks, in order, with the look of its style.
void Flatten(const TNoteDocument& Doc, const std::vector<TNoteBlock>& Blocks, std::vector<std::string>& Out) {
  for (const TNoteBlock& b : Blocks) {
    if (const auto* p = std::get_if<TNoteParagraph>(&b.Value)) {
      for (const TNoteItem& i : p->Items) {
        // The style is resolved to its font, size, style and colour because the import may
        // renumber it. at() throws on a number outside the table, so a dangling style fails the
        // test instead of reading stray memory.
        const TTextStyle& st = Doc.Styles.TextStyles.at(static_cast<size_t>(i.StyleNo));
        const std::string look = st.FontName + "/" + std::to_string(st.Size) + "/" + std::to_string(st.FontStyle) +
                                 "/" + std::to_string(st.Color);
        // A picture is reduced to the size of its data, which does not depend on its number. Items
        // that have no text and are not pictures leave no entry.
        if (i.Kind == TNoteItemKind::Picture)
          Out.push_back("picture " + std::to_string(Doc.Pictures.at(i.PictureNo).Bytes.size()));
        else if (!i.Text.empty())
          Out.push_back(std::string(i.Text.begin(), i.Text.end()) + " " + look);
      }
    } else {
      // Tables are walked cell by cell in stored order, and a table inside a cell is reached by
      // the same recursion.
      for (const TNoteCell& c : std::get<TNoteTable>(b.Value).Cells) Flatten(Doc, c.Blocks, Out);
    }
  }
}

std::vector<std::string> Flatten(const TNoteDocument& Doc) {
  std::vector<std::string> out;
  Flatten(Doc, Doc.Blocks, out);
  return out;
}

class FileImportEditor : public ::testing::Test {
protected:
  // Runs before each test body, so the application is there before a test makes its editor.
  FileImportEditor() { test::App(); }
  std::string Write(const std::string& Name, const std::vector<uint8_t>& Bytes) {
    const std::string path = Dir.Sub("files") + "/" + Name;
    // The stream is a temporary and closes at the end of the statement, so the bytes are in the
    // file before the path is returned. Writing a name again truncates the old file, which lets
    // the loops reuse one name.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()),
                                                static_cast<std::streamsize>(Bytes.size()));
    return path;
  }
  test::TTestDir Dir;
};

TEST_F(FileImportEditor, ANoteDocumentKeepsItsRunsStylesAndPictures) {
  const std::vector<uint8_t> png = test::SmallPng();
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    TNoteEditor editor;
    editor.ResetEditor(TEditorDefaults{});
    // Odd seeds pass the PNG to the maker and even seeds pass none. The seed is the maker's only
    // other input and is printed on failure, so a failing document can be made again.
    const TNoteDocument doc = test::TDocumentMaker(seed).Make(seed % 2 ? &png : nullptr);
    ASSERT_TRUE(InsertNoteFile(editor, Write("doc.rvf", WriteNoteStream(doc)))) << seed;
    EXPECT_TRUE(editor.Modified());
    EXPECT_EQ(Flatten(editor.SaveDocument(true)), Flatten(doc)) << "seed " << seed;
  }
}

TEST_F(FileImportEditor, InsertedPicturesStayApartFromTheNotesOwn) {
  TNoteEditor editor;
  TNoteDocument own = test::TDocumentMaker(3).Make();
  editor.LoadDocument(own);
  // The caret goes to the end so that the import adds to the note's own content.
  editor.moveCursor(QTextCursor::End);
  TNoteDocument other = test::TDocumentMaker(4).Make();
  ASSERT_TRUE(InsertNoteFile(editor, Write("doc.rvf", WriteNoteStream(other))));
  const TNoteDocument saved = editor.SaveDocument(true);
  for (const TNotePicture& p : own.Pictures)
    EXPECT_NE(std::find(saved.Pictures.begin(), saved.Pictures.end(), p), saved.Pictures.end());
  // Both sets must be found whole after saving. If an imported picture took the name of one
  // already there, one would replace the other and a search would fail.
  for (const TNotePicture& p : other.Pictures)
    EXPECT_NE(std::find(saved.Pictures.begin(), saved.Pictures.end(), p), saved.Pictures.end());
}

TEST_F(FileImportEditor, AFileThatIsNoNoteDocumentLeavesTheNoteAsItWas) {
  TNoteEditor editor;
  editor.ResetEditor(TEditorDefaults{});
  editor.setPlainText("kept");
  // Cleared after the text is set, so the last check sees only what the imports did.
  editor.SetModified(false);
  // The empty file is turned away before the stream reader runs. The five bytes of RTF reach the
  // reader and have to be rejected there.
  for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>{'{', '\\', 'r', 't', 'f'}})
    EXPECT_FALSE(InsertNoteFile(editor, Write("bad.rvf", bytes)));
  EXPECT_FALSE(InsertNoteFile(editor, Dir.Sub("files") + "/missing.rvf"));
  EXPECT_EQ(editor.toPlainText(), "kept");
  EXPECT_FALSE(editor.Modified());
}

TEST_F(FileImportEditor, AnRtfFileGoesInWithItsLookAndNoRtfFails) {
  TNoteEditor editor;
  editor.ResetEditor(TEditorDefaults{});
  // The bytes CF F0 E8 are U+041F U+0440 U+0438 in code page 1251, so the text comes out right
  // only if \ansicpg is followed. The group with \i makes the second run.
  const std::string rtf = "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Mono Face;}}\\f0\\fs24 \\'cf\\'f0\\'e8{\\i v}\\par}";
  ASSERT_TRUE(InsertRtfFile(editor, Write("a.rtf", std::vector<uint8_t>(rtf.begin(), rtf.end()))));
  EXPECT_TRUE(editor.Modified());
  const TNoteDocument doc = editor.SaveDocument(true);
  const TNoteParagraph& p = std::get<TNoteParagraph>(doc.Blocks.at(0).Value);
  ASSERT_EQ(p.Items.size(), 2u);
  EXPECT_EQ(p.Items[0].Text, u"\u041f\u0440\u0438");
  EXPECT_EQ(doc.Styles.TextStyles.at(static_cast<size_t>(p.Items[0].StyleNo)).FontName, "Mono Face");
  EXPECT_EQ(doc.Styles.TextStyles.at(static_cast<size_t>(p.Items[1].StyleNo)).FontStyle, fsItalic);

  TNoteEditor other;
  other.ResetEditor(TEditorDefaults{});
  other.setPlainText("kept");
  other.SetModified(false);
  EXPECT_FALSE(InsertRtfFile(other, Write("b.rtf", {'t', 'e', 'x', 't'})));
  EXPECT_FALSE(InsertRtfFile(other, Dir.Sub("files") + "/missing.rtf"));
  EXPECT_EQ(other.toPlainText(), "kept");
  EXPECT_FALSE(other.Modified());
}

// What RTF brings of lines, page breaks and nested tables stays in the note.
TEST_F(FileImportEditor, AnRtfFileKeepsItsLinesPageBreaksAndNestedTables) {
  TNoteEditor editor;
  editor.ResetEditor(TEditorDefaults{});
  // The colour table opens with an empty entry, so \brdrcf1 means red. The empty paragraph with a
  // bottom border is to become a line item, and \page is to split "b" and "c" into two paragraphs.
  const std::string rtf =
      "{\\rtf1{\\colortbl ;\\red255\\green0\\blue0;}a\\par\\pard\\brdrb\\brdrdash\\brdrw30\\brdrcf1\\par"
      "\\pard b\\page c\\par\\trowd\\cellx3000\\pard\\intbl\\itap2 in\\nestcell"
      "{\\*\\nesttableprops\\trowd\\cellx1500\\nestrow}\\pard\\intbl\\cell\\row\\pard end\\par}";
  ASSERT_TRUE(InsertRtfFile(editor, Write("lines.rtf", std::vector<uint8_t>(rtf.begin(), rtf.end()))));
  const TNoteDocument doc = editor.SaveDocument(true);
  std::vector<std::string> shape;
  for (const TNoteBlock& b : doc.Blocks) {
    if (const auto* t = std::get_if<TNoteTable>(&b.Value)) {
      bool inner = false;
      for (const TNoteCell& c : t->Cells)
        for (const TNoteBlock& cb : c.Blocks) inner = inner || cb.IsTable();
      shape.push_back(inner ? "table in a table" : "table");
      continue;
    }
    const TNoteParagraph& p = std::get<TNoteParagraph>(b.Value);
    // "^" marks a paragraph that starts a new page, so the expected "^c" puts the break on "c" and
    // not on "b".
    std::string s = p.PageBreakBefore ? "^" : "";
    for (const TNoteItem& i : p.Items)
      s += i.Kind == TNoteItemKind::Line
               ? "line " + std::to_string(i.Width) + " " + std::to_string(int(i.LineStyle)) + " " + std::to_string(i.LineColor)
               : QString::fromStdU16String(i.Text).toStdString();
    shape.push_back(s);
  }
  const std::vector<std::string> expected = {"a", "line 2 4 255", "b", "^c", "table in a table", "end"};
  // Blocks after the expected ones are allowed. The size is asserted first because the next line
  // takes that many elements from the start of shape.
  ASSERT_GE(shape.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(shape.begin(), shape.begin() + static_cast<ptrdiff_t>(expected.size())), expected);
}

}  // namespace
}  // namespace qbx
