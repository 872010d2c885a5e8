// Tests of the editor layer (offscreen): generated documents come back out
// of the editor's text document unchanged, typed and unnumbered text ends up
// in numbered styles, the reset, showing and hiding, caret and scroll
// positions, and a refused stream leaving the editor as it was.
#include "app/editing/NoteEditor.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include "app/editing/NoteDocumentTestUtil.h"
#include "app/editing/NoteStream.h"
#include "app/editing/NoteTextDocument.h"
#include "app/editing/PictureTestUtil.h"
#include "app/shell/ShellTestUtil.h"

// Drives TNoteEditor with generated and hand-built documents and judges it mainly by what
// SaveDocument returns. A test loads a document, acts on it through the editor or a QTextCursor,
// and then compares the saved document, the styles tables or a position. OneRun supplies the small
// note that several tests start from, and the fixture gives each test its own editor, so no state
// passes between them. Some tests also render the widget, to run layout and painting on the loaded
// document.
extern "C" const char* __lsan_default_suppressions() { return QBX_LSAN_SYSTEM_LIBRARY_SUPPRESSIONS; }

namespace qbx {
namespace {

using test::Defaults;
using test::SmallPng;
using test::TAppFirst;

// Text style 1 is a bold copy of style 0 and the run uses it, so a test can tell a kept style
// number from a fall back to 0. The default document must begin with a paragraph, or std::get
// throws.
TNoteDocument OneRun(const std::u16string& Text) {
  TNoteDocument doc = DefaultNoteDocument(Defaults());
  TTextStyle bold = doc.Styles.TextStyles[0];
  bold.FontStyle = fsBold;
  doc.Styles.TextStyles.push_back(bold);
  auto& p = std::get<TNoteParagraph>(doc.Blocks[0].Value);
  p.Items.push_back(TNoteItem{});
  p.Items[0].StyleNo = 1;
  p.Items[0].Text = Text;
  return doc;
}

class NoteEditorTest : public ::testing::Test {
protected:
  TAppFirst FApp;  // before any widget
  // Members are built in the order declared and destroyed in reverse, so the editor lives entirely
  // within the lifetime of FApp.
  TNoteEditor Editor;
};

TEST_F(NoteEditorTest, GeneratedDocumentsComeBackUnchanged) {
  std::vector<uint8_t> png = SmallPng();
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    // Odd seeds get the PNG and even seeds get none, so both kinds of document are covered.
    TNoteDocument doc = test::TDocumentMaker(seed).Make(seed % 2 ? &png : nullptr);
    Editor.LoadDocument(doc);
    // The dumps are compared first because a failure then prints readable text; the equality check
    // after it compares the documents themselves.
    ASSERT_EQ(test::DumpDocument(Editor.SaveDocument(false)), test::DumpDocument(doc)) << "seed " << seed;
    ASSERT_EQ(Editor.SaveDocument(false), doc) << "seed " << seed;
    // Neither loading nor the saves before this line may count as a change by the user.
    ASSERT_FALSE(Editor.Modified());
    // And through the stored bytes into a second editor.
    TNoteEditor other;
    // The second editor starts from nothing but the bytes, so whatever the stream failed to carry
    // would show up as a difference.
    other.LoadFromStream(Editor.SaveToStream(false), Defaults());
    ASSERT_EQ(other.SaveDocument(false), doc) << "seed " << seed;
  }
}

TEST_F(NoteEditorTest, GeneratedDocumentsSurviveLayoutAndDrawing) {
  std::vector<uint8_t> png = SmallPng();
  Editor.resize(400, 300);
  Editor.show();
  for (uint32_t seed = 200; seed <= 220; ++seed) {
    TNoteDocument doc = test::TDocumentMaker(seed).Make(&png);
    Editor.LoadDocument(doc);
    // grab() renders the widget, which forces the layout and runs paintEvent. The check after it
    // shows that neither altered the document.
    Editor.grab();
    EXPECT_EQ(Editor.SaveDocument(false), doc) << "seed " << seed;
  }
}

TEST_F(NoteEditorTest, TypedTextTakesTheStyleAtTheCaret) {
  Editor.LoadDocument(OneRun(u"abcd"));
  Editor.SetCaretPosition(2);
  // Position 2 lies between b and c. The inserted text takes the format at the caret, style number
  // included, so the save finds one run, "abXYcd", and has no style to add.
  Editor.textCursor().insertText("XY");
  EXPECT_TRUE(Editor.Modified());
  TNoteDocument doc = Editor.SaveDocument(false);
  const auto& p = std::get<TNoteParagraph>(doc.Blocks[0].Value);
  ASSERT_EQ(p.Items.size(), 1u);
  EXPECT_EQ(p.Items[0].StyleNo, 1);
  EXPECT_EQ(p.Items[0].Text, u"abXYcd");
  EXPECT_EQ(doc.Styles.TextStyles.size(), 2u);
}

TEST_F(NoteEditorTest, UnnumberedFormatsAreMatchedOrAppended) {
  Editor.LoadDocument(OneRun(u"abcd"));
  QTextCursor c = Editor.textCursor();
  c.movePosition(QTextCursor::End);
  // A look equal to style 1 but without its number, then a new look twice.
  QTextCharFormat sameAsBold = TextStyleFormat(Editor.Styles().TextStyles[1], 1, Editor.palette());
  // Without the number the reader has to go by the look. The "e" matches style 1 and joins the run
  // as "abcde".
  sameAsBold.clearProperty(kStyleNoProperty);
  c.insertText("e", sameAsBold);
  QTextCharFormat italic = sameAsBold;
  // The format was copied from the bold one, so the weight has to be reset for the result to equal
  // fsItalic alone.
  italic.setFontWeight(QFont::Normal);
  italic.setFontItalic(true);
  c.insertText("f", italic);
  c.insertBlock();
  c.insertText("g", italic);
  TNoteDocument doc = Editor.SaveDocument(false);
  // Two styles were loaded and one was added: "f" matches neither and becomes style 2, and "g", in
  // the next paragraph, has to find that one instead of adding a fourth.
  ASSERT_EQ(doc.Styles.TextStyles.size(), 3u);
  EXPECT_EQ(doc.Styles.TextStyles[2].FontStyle, fsItalic);
  EXPECT_FALSE(doc.Styles.TextStyles[2].Standard);
  const auto& p0 = std::get<TNoteParagraph>(doc.Blocks[0].Value);
  ASSERT_EQ(p0.Items.size(), 2u);
  EXPECT_EQ(p0.Items[0].Text, u"abcde");
  EXPECT_EQ(p0.Items[1].StyleNo, 2);
  const auto& p1 = std::get<TNoteParagraph>(doc.Blocks[1].Value);
  EXPECT_EQ(p1.Items.at(0).StyleNo, 2);
  // The editor's own tables are not changed by reading.
  EXPECT_EQ(Editor.Styles().TextStyles.size(), 2u);
}

TEST_F(NoteEditorTest, SavingCanDropUnusedStyles) {
  TNoteDocument doc = OneRun(u"text");
  TTextStyle unused = doc.Styles.TextStyles[0];
  unused.Size = 30;
  // Inserting at index 1 pushes the bold style to 2, which is why the run is pointed at 2 next.
  // Dropping the unused style must then move both the bold style and the run's number back to 1.
  doc.Styles.TextStyles.insert(doc.Styles.TextStyles.begin() + 1, unused);
  std::get<TNoteParagraph>(doc.Blocks[0].Value).Items[0].StyleNo = 2;
  Editor.LoadDocument(doc);
  TNoteDocument kept = Editor.SaveDocument(false);
  EXPECT_EQ(kept.Styles.TextStyles.size(), 3u);
  TNoteDocument dropped = ReadNoteStream(Editor.SaveToStream(true), Defaults());
  // Style 0 remains although the only run does not use it, so two styles are left and not one.
  ASSERT_EQ(dropped.Styles.TextStyles.size(), 2u);
  EXPECT_EQ(dropped.Styles.TextStyles[1].FontStyle, fsBold);
  EXPECT_EQ(std::get<TNoteParagraph>(dropped.Blocks[0].Value).Items[0].StyleNo, 1);
}

TEST_F(NoteEditorTest, ResetGivesTheDefaultLook) {
  Editor.LoadDocument(test::TDocumentMaker(5).Make());
  // Loading leaves the flag clear, so it is set by hand here; otherwise the check after the reset
  // would prove nothing.
  Editor.SetModified(true);
  Editor.ResetEditor(Defaults());
  EXPECT_FALSE(Editor.Modified());
  EXPECT_TRUE(Editor.document()->isEmpty());
  const TNoteStyles& s = Editor.Styles();
  ASSERT_EQ(s.TextStyles.size(), 1u);
  EXPECT_EQ(s.TextStyles[0].FontName, "DejaVu Sans");
  EXPECT_EQ(s.TextStyles[0].Size, 12);
  EXPECT_EQ(s.TextStyles[0].Color, 0x112233);
  EXPECT_EQ(s.ParaStyles.size(), 1u);
  EXPECT_TRUE(s.ListStyles.empty());
  EXPECT_EQ(Editor.BackColor(), 0x00FFEEDD);
  // The colour number keeps red in its lowest byte: 0x00FFEEDD gives red DD, green EE and blue FF.
  EXPECT_EQ(Editor.palette().color(QPalette::Base), QColor(0xDD, 0xEE, 0xFF));
  QTextFrameFormat root = Editor.document()->rootFrame()->frameFormat();
  EXPECT_EQ(root.leftMargin(), 3);
  EXPECT_EQ(root.bottomMargin(), 3);
  // Typing starts in text style 0 with the default font.
  EXPECT_EQ(Editor.currentCharFormat().intProperty(kStyleNoProperty), 0);
  EXPECT_EQ(Editor.currentCharFormat().fontPointSize(), 12);
  Editor.textCursor().insertText("new");
  TNoteDocument doc = Editor.SaveDocument(false);
  EXPECT_EQ(std::get<TNoteParagraph>(doc.Blocks[0].Value).Items.at(0).StyleNo, 0);
  EXPECT_EQ(doc.Styles.TextStyles.size(), 1u);
}

TEST_F(NoteEditorTest, ShowingFollowsTheNoteAndTheBaseMode) {
  struct TCase {
    bool On, ReadOnlyMode, Shown, TakesInput;
  };
  // The four rows are the full truth table and run on one editor, so each call also has to undo
  // the state left by the row before.
  const TCase kCases[] = {{true, false, true, true}, {true, true, true, false},
                          {false, false, false, false}, {false, true, false, false}};
  for (const TCase& c : kCases) {
    Editor.EnableEditor(c.On, c.ReadOnlyMode);
    // NoteShown goes by isHidden, which follows the explicit show or hide, not by whether the
    // widget can be seen on screen.
    EXPECT_EQ(Editor.NoteShown(), c.Shown) << c.On << c.ReadOnlyMode;
    EXPECT_EQ(!Editor.isReadOnly(), c.TakesInput) << c.On << c.ReadOnlyMode;
  }
}

TEST_F(NoteEditorTest, CaretIsALinearPositionAcrossTableCells) {
  TNoteDocument doc = DefaultNoteDocument(Defaults());
  TNoteTable t;
  t.Rows = 1;
  t.Cols = 2;
  for (int c = 0; c < 2; ++c) {
    TNoteCell cell{0, c, 1, 1, clNone, {}};
    TNoteParagraph p;
    p.Items.push_back(TNoteItem{TNoteItemKind::Text, 0, c ? u"right" : u"left", "", {}, 0, 0, 0});
    cell.Blocks.push_back(TNoteBlock{p});
    t.Cells.push_back(cell);
  }
  doc.Blocks.push_back(TNoteBlock{t});
  // A QTextDocument always has a block after a table, so the document ends with a paragraph to
  // match.
  doc.Blocks.push_back(TNoteBlock{TNoteParagraph{}});
  Editor.LoadDocument(doc);
  auto* table = qobject_cast<QTextTable*>(Editor.document()->rootFrame()->childFrames().value(0));
  ASSERT_NE(table, nullptr);
  // Two past the first position of the right cell is inside "right", between i and g, so a caret
  // that missed the cell would show in the column check.
  int inRight = table->cellAt(0, 1).firstPosition() + 2;
  Editor.SetCaretPosition(inRight);
  EXPECT_EQ(Editor.CaretPosition(), inRight);
  QTextTable* at = Editor.textCursor().currentTable();
  ASSERT_EQ(at, table);
  EXPECT_EQ(at->cellAt(Editor.textCursor()).column(), 1);
  // Beyond the end: the last position.
  Editor.SetCaretPosition(1 << 30);
  // characterCount includes the final separator, so the last place for the caret is one less.
  EXPECT_EQ(Editor.CaretPosition(), Editor.document()->characterCount() - 1);
  Editor.SetCaretPosition(-5);
  EXPECT_EQ(Editor.CaretPosition(), 0);
}

TEST_F(NoteEditorTest, ScrollPositionIsRestoredAfterALoad) {
  Editor.resize(300, 200);
  Editor.show();
  std::u16string lines;
  // U+2028 breaks the line without ending the paragraph, so all 200 lines belong to one block, far
  // taller than the 200 pixel widget.
  for (int i = 0; i < 200; ++i) lines += u"line of a long note\u2028";
  TNoteDocument doc = OneRun(lines);
  Editor.LoadDocument(doc);
  Editor.SetScrollPosition(450);
  EXPECT_EQ(Editor.ScrollPosition(), 450);
  // The reset shrinks the text to nothing and the scroll range with it. The second load must
  // therefore extend the range again before 450 can be set.
  Editor.ResetEditor(Defaults());
  EXPECT_EQ(Editor.ScrollPosition(), 0);
  Editor.LoadDocument(doc);
  Editor.SetScrollPosition(450);
  EXPECT_EQ(Editor.ScrollPosition(), 450);
}

TEST_F(NoteEditorTest, ARefusedStreamLeavesTheEditorAsItWas) {
  TNoteDocument doc = OneRun(u"kept");
  Editor.LoadDocument(doc);
  // This edit sets the modified flag and makes the text differ from doc, so a failed load that
  // cleared the flag or reloaded anything would be noticed.
  Editor.textCursor().insertText("!");
  TNoteDocument before = Editor.SaveDocument(false);
  std::vector<uint8_t> good = WriteNoteStream(OneRun(u"other"));
  std::vector<uint8_t> damaged = good;
  // Flipping one bit always changes the byte, whatever its value was.
  damaged.back() ^= 1;
  std::vector<uint8_t> newer = good;
  newer[8] = static_cast<uint8_t>(kNoteStreamVersion + 1);
  const char* html = "<html><body>note</body></html>";
  // The literal is 30 characters long, so the range takes all of it without the closing zero.
  const std::vector<std::vector<uint8_t>> kBad = {damaged, newer, std::vector<uint8_t>(html, html + 30)};
  for (const auto& bytes : kBad) {
    EXPECT_THROW(Editor.LoadFromStream(bytes, Defaults()), ENoteStreamError);
    // Checked after each refused stream, so damage done by one is not blamed on the next.
    EXPECT_EQ(Editor.SaveDocument(false), before);
    EXPECT_TRUE(Editor.Modified());
  }
}

TEST_F(NoteEditorTest, AnEmptyStreamOpensTheDefaultDocument) {
  Editor.LoadDocument(OneRun(u"something"));
  Editor.LoadFromStream({}, Defaults());
  EXPECT_EQ(Editor.SaveDocument(false), DefaultNoteDocument(Defaults()));
  EXPECT_EQ(Editor.BackColor(), Defaults().BackColor);
}

// Documents the stream reader accepts but the editor never writes: odd
// shapes load, draw and save again as a stream that reads back.
TEST_F(NoteEditorTest, OddButValidDocumentsLoadDrawAndSave) {
  auto paragraph = [](int32_t ListNo, std::u16string Text) {
    TNoteParagraph p;
    p.ListNo = ListNo;
    // An empty Text gives a paragraph with no items at all, not one with an empty run.
    if (!Text.empty()) p.Items.push_back(TNoteItem{TNoteItemKind::Text, 0, Text, "", {}, 0, 0, 0});
    return TNoteBlock{p};
  };
  auto table = [](std::vector<TNoteBlock> Content) {
    TNoteTable t;
    t.Cells.push_back(TNoteCell{0, 0, 1, 1, clNone, std::move(Content)});
    return TNoteBlock{t};
  };
  std::vector<std::vector<TNoteBlock>> shapes = {
      {},                                                        // no block at all
      {table({})},                                               // a table first, a cell without content
      {table({paragraph(-1, u"a")}), table({paragraph(-1, u"b")})},  // tables side by side
      {paragraph(0, u"one"), table({paragraph(0, u"in a cell")}), paragraph(0, u"two")},  // one list across frames
      {table({table({table({})})})},
  };
  TNoteDocument big = DefaultNoteDocument(Defaults());
  big.Pictures.push_back(TNotePicture{"PNG", SmallPng()});
  std::get<TNoteParagraph>(big.Blocks[0].Value)
      .Items.push_back(TNoteItem{TNoteItemKind::Picture, 0, u"", "", {}, 0, 30000, 30000});
  Editor.resize(400, 300);
  Editor.show();
  // The bound is inclusive on purpose: the five shapes use 0 to 4, and the extra pass with i equal
  // to 5 keeps the copy of big.
  for (size_t i = 0; i <= shapes.size(); ++i) {
    TNoteDocument doc = big;
    if (i < shapes.size()) {
      doc = DefaultNoteDocument(Defaults());
      // The paragraphs with list number 0 need a list to refer to, so each shape gets one list
      // style and one list that uses it.
      doc.Styles.ListStyles.push_back(TListStyle{});
      doc.Lists.push_back(0);
      doc.Blocks = shapes[i];
    }
    // Confirms that the input itself is valid, so a later failure points at the editor and not at
    // the shape.
    ASSERT_NO_THROW(CheckNoteDocument(doc)) << i;
    Editor.LoadDocument(doc);
    Editor.grab();
    std::vector<uint8_t> saved;
    ASSERT_NO_THROW(saved = Editor.SaveToStream(true)) << i;
    TNoteDocument again;
    ASSERT_NO_THROW(again = ReadNoteStream(saved, Defaults())) << i;
    // Once through the editor, the shape is the editor's own and stays.
    Editor.LoadDocument(again);
    // Compared with again and not with doc: a QTextDocument holds at least one block, so the shape
    // with no blocks cannot come back as it went in. The second pass has to be stable.
    EXPECT_EQ(Editor.SaveDocument(true), again) << i;
  }
}

}  // namespace
}  // namespace qbx
