// Tests of the paragraph edits (offscreen): each indent and margin the
// ruler sets on the paragraphs of a selection as one undo step, none when
// nothing changes, and the paragraph dialog's change that keeps the values
// the user left alone.
#include "app/editing/ParagraphEdits.h"

#include <gtest/gtest.h>


#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextLayout>

#include <cmath>
#include <optional>
#include <QTextCursor>
#include <QTextDocument>

#include "app/editing/NoteEditor.h"
#include "app/editing/ParagraphTestUtil.h"
#include "app/editing/PasteRules.h"

namespace qbx {
namespace {

using test::SelectBlocks;
using test::StyleOf;
using test::TAppFirst;
using test::ThreeParagraphs;

// Runs the paragraph edits against a live editor and reads each result from the note that
// SaveDocument returns. The fixture loads three paragraphs that share paragraph style 0, so an
// edit of some of them must leave the style of the others as it was. A test selects blocks, calls
// an edit, checks the saved styles and, where the undo step matters, undoes it and saves again.
// FirstIndent is stored relative to LeftIndent, while the ruler's positions count from the text's
// edge, so the expected numbers convert between the two.
class ParagraphEditsTest : public ::testing::Test {
protected:
  ParagraphEditsTest() {
    Editor.show();
    Editor.LoadDocument(ThreeParagraphs());
  }
  // Members are constructed in the order of their declaration, so this one has to stay above
  // Editor.
  TAppFirst FApp;  // before any widget
  TNoteEditor Editor;
};

// The start is LeftIndent 20 and FirstIndent 10, so the first line begins at 20 + 10 = 30. Moving
// the left indent to 50 must keep that 30, which makes FirstIndent 30 - 50 = -20. Moving the first
// line to 0 leaves 20 alone and gives 0 - 20 = -20.
TEST_F(ParagraphEditsTest, EachMarkSetsItsIndentOnTheSelectedParagraphsAsOneUndoStep) {
  struct TCase {
    TRulerMark Mark;
    int32_t Pixels;
    int32_t Left, First, Right;
  } cases[] = {
      // The left marker moves the other lines; the first line stays at 30.
      {TRulerMark::LeftIndent, 50, 50, -20, 0},
      {TRulerMark::FirstIndent, 0, 20, -20, 0},
      // The box moves both.
      {TRulerMark::LeftBox, 40, 40, 10, 0},
      {TRulerMark::RightIndent, 35, 20, 10, 35},
      // A start left of the text's edge is the edge.
      {TRulerMark::LeftBox, -15, 0, 10, 0},
  };
  for (const TCase& c : cases) {
    // Loading afresh gives each case the same starting indents and an empty undo stack, which the
    // last check of the loop depends on.
    Editor.LoadDocument(ThreeParagraphs());
    // The selection ends at the very start of block 2 and covers none of its characters, yet block
    // 2 counts as touched.
    SelectBlocks(Editor, 1, 2);
    ASSERT_TRUE(SetParagraphIndent(Editor, c.Mark, c.Pixels)) << static_cast<int>(c.Mark);
    const TNoteDocument doc = Editor.SaveDocument(false);
    for (size_t b : {size_t{1}, size_t{2}}) {
      const TParaStyle& s = StyleOf(doc, b);
      EXPECT_EQ(s.LeftIndent, c.Left) << static_cast<int>(c.Mark) << " block " << b;
      EXPECT_EQ(s.FirstIndent, c.First) << static_cast<int>(c.Mark) << " block " << b;
      EXPECT_EQ(s.RightIndent, c.Right) << static_cast<int>(c.Mark) << " block " << b;
    }
    // Block 0 lies outside the selection but was loaded with the same style entry, so this fails
    // if an edit changes the shared style in place.
    EXPECT_EQ(StyleOf(doc, 0).LeftIndent, 20);
    EXPECT_EQ(StyleOf(doc, 0).FirstIndent, 10);
    EXPECT_TRUE(Editor.Modified());
    // One undo takes both paragraphs back.
    Editor.undo();
    const TNoteDocument back = Editor.SaveDocument(false);
    for (size_t b : {size_t{1}, size_t{2}}) {
      EXPECT_EQ(StyleOf(back, b).LeftIndent, 20);
      EXPECT_EQ(StyleOf(back, b).FirstIndent, 10);
      EXPECT_EQ(StyleOf(back, b).RightIndent, 0);
    }
    // Nothing is left to undo after a single undo. One step for each paragraph would leave a
    // second one here.
    EXPECT_FALSE(Editor.document()->isUndoAvailable());
  }
}

// Each call asks for what is already there: the box stands at 20, and the first line at 20 + 10 =
// 30. LeftMargin is no paragraph indent, so SetParagraphIndent refuses it whatever the number.
TEST_F(ParagraphEditsTest, AnIndentThatIsAlreadySetMakesNoUndoStep) {
  SelectBlocks(Editor, 0, 2);
  EXPECT_FALSE(SetParagraphIndent(Editor, TRulerMark::LeftBox, 20));
  EXPECT_FALSE(SetParagraphIndent(Editor, TRulerMark::FirstIndent, 30));
  EXPECT_FALSE(SetParagraphIndent(Editor, TRulerMark::LeftMargin, 30));
  EXPECT_FALSE(Editor.document()->isUndoAvailable());
  EXPECT_FALSE(Editor.Modified());
}

TEST_F(ParagraphEditsTest, MarginsAreStoredWithTheNoteAndUndoable) {
  ASSERT_TRUE(SetDocumentMargin(Editor, TRulerMark::LeftMargin, 40));
  // A margin of -5 is taken as 0. That still differs from the loaded 3, so the call succeeds, and
  // the next call with 0 finds nothing to change.
  ASSERT_TRUE(SetDocumentMargin(Editor, TRulerMark::RightMargin, -5));
  EXPECT_FALSE(SetDocumentMargin(Editor, TRulerMark::RightMargin, 0));
  const TNoteDocument doc = Editor.SaveDocument(false);
  EXPECT_EQ(doc.LeftMargin, 40);
  EXPECT_EQ(doc.RightMargin, 0);
  EXPECT_TRUE(Editor.Modified());
  // Each margin change is a step of its own, so two undos are needed to get both margins back to
  // 3.
  Editor.undo();
  Editor.undo();
  const TNoteDocument back = Editor.SaveDocument(false);
  EXPECT_EQ(back.LeftMargin, 3);
  EXPECT_EQ(back.RightMargin, 3);
}

TEST_F(ParagraphEditsTest, TheDialogsChangeKeepsTheValuesLeftAlone) {
  // Paragraph 2 has a first-line indent of its own.
  SelectBlocks(Editor, 2, 2);
  // 60 is measured from the text's edge, so with a left indent of 20 the stored FirstIndent
  // becomes 40.
  ASSERT_TRUE(SetParagraphIndent(Editor, TRulerMark::FirstIndent, 60));
  // The caret in paragraph 1, the selection down into paragraph 2.
  SelectBlocks(Editor, 2, 1);
  const TParaStyle before = CaretParaStyle(Editor);
  EXPECT_EQ(before.FirstIndent, 10);
  TParaStyle after = before;
  after.LeftIndent = 70;
  after.Alignment = TParaAlign::Center;
  after.SpaceAfter = 12;
  EXPECT_FALSE(ApplyParagraphChange(Editor, before, before));
  ASSERT_TRUE(ApplyParagraphChange(Editor, before, after));
  const TNoteDocument doc = Editor.SaveDocument(false);
  for (size_t b : {size_t{1}, size_t{2}}) {
    EXPECT_EQ(StyleOf(doc, b).LeftIndent, 70) << b;
    EXPECT_EQ(StyleOf(doc, b).Alignment, TParaAlign::Center) << b;
    EXPECT_EQ(StyleOf(doc, b).SpaceAfter, 12) << b;
  }
  // FirstIndent is equal in before and after, so each paragraph keeps its own stored value, 10 and
  // 40. Unlike the ruler's LeftIndent mark, the dialog's new left indent therefore moves the first
  // lines along, to 80 and 110.
  EXPECT_EQ(StyleOf(doc, 1).FirstIndent, 10);
  EXPECT_EQ(StyleOf(doc, 2).FirstIndent, 40);
  EXPECT_EQ(StyleOf(doc, 0).LeftIndent, 20);
  EXPECT_EQ(StyleOf(doc, 0).Alignment, TParaAlign::Left);
}

// Returns a copy, so the list does not depend on the life of Doc, which may be a temporary.
std::vector<TParaTab> TabsOf(const TNoteDocument& Doc, size_t Block) { return StyleOf(Doc, Block).Tabs; }

// The expected lists are in order of position whatever the edit was: the stop moved from 40 to 200
// ends up behind the one at 150. A position holds one stop, so moving 40 onto 150 leaves a single
// stop with the kind of the moved one. Position -5 is raised to 1, the lowest allowed.
TEST_F(ParagraphEditsTest, TabStopsAreAddedMovedChangedAndRemovedOnTheSelectionAsOneUndoStep) {
  using Tabs = std::vector<TParaTab>;
  const Tabs start = {{40, TTabAlign::Left}, {150, TTabAlign::Right}};
  struct TCase {
    const char* Name;
    std::optional<int32_t> From;
    std::optional<TParaTab> To;
    Tabs After;
  } cases[] = {
      {"add", {}, TParaTab{90, TTabAlign::Left}, {{40, TTabAlign::Left}, {90, TTabAlign::Left}, {150, TTabAlign::Right}}},
      {"add over one", {}, TParaTab{40, TTabAlign::Center}, {{40, TTabAlign::Center}, {150, TTabAlign::Right}}},
      {"move past another", 40, TParaTab{200, TTabAlign::Left}, {{150, TTabAlign::Right}, {200, TTabAlign::Left}}},
      {"move onto another", 40, TParaTab{150, TTabAlign::Left}, {{150, TTabAlign::Left}}},
      {"change the kind", 150, TParaTab{150, TTabAlign::Decimal}, {{40, TTabAlign::Left}, {150, TTabAlign::Decimal}}},
      {"remove", 40, {}, {{150, TTabAlign::Right}}},
      {"kept inside the range", {}, TParaTab{-5, TTabAlign::Left}, {{1, TTabAlign::Left}, {40, TTabAlign::Left}, {150, TTabAlign::Right}}},
  };
  for (const TCase& c : cases) {
    TNoteDocument d = ThreeParagraphs();
    // All three paragraphs use style 0, so all of them start with these stops, block 0 included,
    // which must still have them after the edit.
    d.Styles.ParaStyles[0].Tabs = start;
    Editor.LoadDocument(d);
    SelectBlocks(Editor, 1, 2);
    ASSERT_TRUE(ChangeParagraphTab(Editor, c.From, c.To)) << c.Name;
    const TNoteDocument doc = Editor.SaveDocument(false);
    EXPECT_EQ(TabsOf(doc, 1), c.After) << c.Name;
    EXPECT_EQ(TabsOf(doc, 2), c.After) << c.Name;
    EXPECT_EQ(TabsOf(doc, 0), start) << c.Name;
    EXPECT_EQ(StyleOf(doc, 1).LeftIndent, 20) << c.Name;
    EXPECT_TRUE(Editor.Modified());
    Editor.undo();
    const TNoteDocument back = Editor.SaveDocument(false);
    EXPECT_EQ(TabsOf(back, 1), start) << c.Name;
    EXPECT_EQ(TabsOf(back, 2), start) << c.Name;
    EXPECT_FALSE(Editor.document()->isUndoAvailable()) << c.Name;
  }
}

TEST_F(ParagraphEditsTest, ATabChangeThatChangesNothingMakesNoUndoStep) {
  TNoteDocument d = ThreeParagraphs();
  d.Styles.ParaStyles[0].Tabs = {{40, TTabAlign::Left}};
  Editor.LoadDocument(d);
  SelectBlocks(Editor, 0, 2);
  // The three ways to change nothing: removing a stop where there is none, adding one that exists
  // with the same kind, and moving one onto itself.
  EXPECT_FALSE(ChangeParagraphTab(Editor, 90, {}));
  EXPECT_FALSE(ChangeParagraphTab(Editor, {}, TParaTab{40, TTabAlign::Left}));
  EXPECT_FALSE(ChangeParagraphTab(Editor, 40, TParaTab{40, TTabAlign::Left}));
  EXPECT_FALSE(Editor.document()->isUndoAvailable());
  EXPECT_FALSE(Editor.Modified());
  // Once the last stop is gone the paragraphs have none, in the editor and
  // in the note.
  ASSERT_TRUE(ChangeParagraphTab(Editor, 40, {}));
  EXPECT_TRUE(Editor.textCursor().blockFormat().tabPositions().isEmpty());
  EXPECT_TRUE(TabsOf(Editor.SaveDocument(false), 0).empty());
}

TEST_F(ParagraphEditsTest, ATabGoesToTheNextStopOfItsParagraphThenToTheDefaultOnes) {
  Editor.resize(800, 300);
  // With indent 25 the first line starts at 25 + 10 = 35, yet the same stop positions are expected
  // as with no indent: stops count from the text's edge and not from the line's start.
  for (int32_t indent : {0, 25}) {
    TNoteDocument d = ThreeParagraphs();
    d.Styles.ParaStyles[0].LeftIndent = indent;
    d.Styles.ParaStyles[0].FirstIndent = indent ? 10 : 0;
    d.Styles.ParaStyles[0].Tabs = {{100, TTabAlign::Left}, {200, TTabAlign::Right}, {260, TTabAlign::Center},
                                   {330, TTabAlign::Decimal}};
    // The parts are looked up by their first occurrence, so each one measured must not appear
    // earlier in the text.
    std::get<TNoteParagraph>(d.Blocks[0].Value).Items[0].Text = u"a\tb\tcc\tdd\t1.5\te";
    Editor.LoadDocument(d);
    const QTextBlock b = Editor.document()->firstBlock();
    const QTextLine line = b.layout()->lineAt(0);
    const QString text = b.text();
    auto x = [&](const QString& Part) { return line.cursorToX(text.indexOf(Part)); };
    auto end = [&](const QString& Part) { return line.cursorToX(text.indexOf(Part) + Part.size()); };
    // Each kind of stop lines up another point of its text: the left edge of "b", the right edge
    // of "cc", the middle of "dd" and the decimal point of "1.5".
    EXPECT_NEAR(x("b"), 100, 1) << indent;
    EXPECT_NEAR(end("cc"), 200, 1) << indent;
    EXPECT_NEAR((x("dd") + end("dd")) / 2, 260, 1) << indent;
    EXPECT_NEAR(x(".5"), 330, 1) << indent;
    // Past the last stop the default stops, every 80 pixels from the
    // line's start, take over.
    const double start = line.x();
    const double e = x("e") - start;
    // For a line starting at 0 whose "1.5" ends between 330 and 400, the next default stop is 5 *
    // 80 = 400. The two checks below make sure it is the nearest stop after the text, at most one
    // interval away, with 1 pixel for rounding.
    EXPECT_NEAR(std::fmod(e, 80.0), 0.0, 1.0) << indent;
    EXPECT_GT(e + start, end("1.5")) << indent;
    EXPECT_LT(e + start - end("1.5"), 81) << indent;
  }
}

TEST_F(ParagraphEditsTest, CopiedParagraphsTakeTheirTabStopsAlongInTheOwnFormat) {
  TNoteDocument d = ThreeParagraphs();
  TParaStyle tabbed = d.Styles.ParaStyles[0];
  tabbed.Tabs = {{60, TTabAlign::Decimal}, {140, TTabAlign::Right}};
  d.Styles.ParaStyles.push_back(tabbed);
  std::get<TNoteParagraph>(d.Blocks[1].Value).ParaStyleNo = 1;
  Editor.LoadDocument(d);
  // Ends at the start of "three", so exactly two whole paragraphs are copied, the plain "one" and
  // the tabbed "two".
  SelectBlocks(Editor, 0, 2);
  Editor.copy();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(data->hasFormat(CF_RVF));
  // Pasted into a note of plain paragraphs, at the start of its first one:
  // the second paragraph pasted is the tabbed one.
  TNoteEditor other;
  other.LoadDocument(ThreeParagraphs());
  other.SetCaretPosition(0);
  other.paste();
  const TNoteDocument out = other.SaveDocument(false);
  // Two pasted paragraphs stand before the three that were there. Block 2 is the old first
  // paragraph, and it must not pick up the stops of the tabbed one before it.
  ASSERT_EQ(out.Blocks.size(), 5u);
  EXPECT_TRUE(TabsOf(out, 0).empty());
  EXPECT_EQ(TabsOf(out, 1), tabbed.Tabs);
  EXPECT_TRUE(TabsOf(out, 2).empty());
  // Undone, no paragraph has any.
  other.undo();
  const TNoteDocument back = other.SaveDocument(false);
  for (size_t b = 0; b < back.Blocks.size(); ++b) EXPECT_TRUE(TabsOf(back, b).empty()) << b;
}

}  // namespace
}  // namespace qbx
