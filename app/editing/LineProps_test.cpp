// Tests of the horizontal line at the caret (offscreen): the line is found
// on either side of the caret or in a one-character selection and nowhere
// else, and changing it is one undo step that keeps its text style, none
// when nothing changes.
#include "app/editing/LineProps.h"

#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>

#include "app/editing/BreakCommands.h"
#include "app/editing/LineObject.h"
#include "app/editing/NoteDocumentTestUtil.h"
#include "app/editing/NoteEditor.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

class LinePropsTest : public ::testing::Test {
protected:
  LinePropsTest() {
    test::App();
    FEditor = std::make_unique<TNoteEditor>();
    FEditor->resize(400, 300);
    TNoteDocument doc = DefaultNoteDocument(test::Defaults());
    doc.Blocks.clear();
    for (const char16_t* text : {u"ab", u"cd"}) {
      TNoteParagraph p;
      p.Items.push_back(TNoteItem{});
      p.Items[0].Text = text;
      doc.Blocks.push_back(TNoteBlock{p});
    }
    FEditor->LoadDocument(doc);
    FEditor->SetCaretPosition(2);
    InsertHorizontalLine(*FEditor);
    // "ab", the line alone in its paragraph, "cd".
    FLine = FEditor->document()->toPlainText().indexOf(QChar::ObjectReplacementCharacter);
  }
  void Select(int Anchor, int Position) {
    QTextCursor c = FEditor->textCursor();
    c.setPosition(Anchor);
    c.setPosition(Position, QTextCursor::KeepAnchor);
    FEditor->setTextCursor(c);
  }
  std::unique_ptr<TNoteEditor> FEditor;
  int FLine = -1;
};

TEST_F(LinePropsTest, TheLineIsFoundOnEitherSideOfTheCaretOnly) {
  ASSERT_GT(FLine, 0);
  struct TCase {
    int Anchor, Position;
    bool Found;
  };
  const TCase cases[] = {
      {FLine, FLine, true},              // before the line
      {FLine + 1, FLine + 1, true},      // after it
      {FLine, FLine + 1, true},          // the line selected
      {FLine + 1, FLine, true},          // selected backwards
      {FLine - 1, FLine - 1, false},     // the end of "ab"
      {FLine + 2, FLine + 2, false},     // the start of "cd"
      {0, 2, false},                     // "ab" selected
      {FLine - 1, FLine + 1, false},     // more than the line
  };
  for (const TCase& k : cases) {
    Select(k.Anchor, k.Position);
    const std::optional<int> at = LinePositionAtCaret(*FEditor);
    EXPECT_EQ(at.has_value(), k.Found) << k.Anchor << "-" << k.Position;
    if (at) {
      EXPECT_EQ(*at, FLine);
    }
  }
  EXPECT_FALSE(ReadLineProps(*FEditor, 0)) << "a letter";
  EXPECT_FALSE(ReadLineProps(*FEditor, -1));
  EXPECT_FALSE(ReadLineProps(*FEditor, FEditor->document()->characterCount()));
  const std::optional<TLineProps> p = ReadLineProps(*FEditor, FLine);
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, (TLineProps{1, TLineStyle::Line, clWindowText}));
}

TEST_F(LinePropsTest, ChangingTheLineIsOneUndoStepKeepingItsTextStyle) {
  QTextCursor c(FEditor->document());
  c.setPosition(FLine);
  c.setPosition(FLine + 1, QTextCursor::KeepAnchor);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  c.mergeCharFormat(bold);
  const TNoteDocument before = FEditor->SaveDocument(false);
  const TLineProps now{12, TLineStyle::Dashed, 0x0000FF};
  ASSERT_TRUE(SetLineProps(*FEditor, FLine, now));
  EXPECT_EQ(ReadLineProps(*FEditor, FLine), now);
  const int steps = FEditor->document()->availableUndoSteps();
  c.setPosition(FLine + 1);
  EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
  EXPECT_EQ(c.charFormat().property(kLineDrawColorProperty).value<QColor>(), QColor(Qt::red));
  // The same properties again change nothing and add no step.
  ASSERT_TRUE(SetLineProps(*FEditor, FLine, now));
  EXPECT_EQ(FEditor->document()->availableUndoSteps(), steps);
  // One undo takes the change back.
  FEditor->undo();
  EXPECT_EQ(FEditor->SaveDocument(false), before);
  FEditor->redo();
  EXPECT_EQ(ReadLineProps(*FEditor, FLine), now);
  // A thickness beyond the range is clamped; no line, nothing happens.
  ASSERT_TRUE(SetLineProps(*FEditor, FLine, TLineProps{500, TLineStyle::Dotted, clWindowText}));
  EXPECT_EQ(ReadLineProps(*FEditor, FLine)->Width, kMaxLineWidth);
  EXPECT_FALSE(SetLineProps(*FEditor, 0, now));
}

}  // namespace
}  // namespace qbx
