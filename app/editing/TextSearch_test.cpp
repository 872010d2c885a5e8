// Tests of the document search (offscreen): the option bits, the direction
// from the caret and the selection, whole words and letter case, text in
// table cells, nothing found leaving the selection, the replacement's caret
// and the first line of a selection.
#include "app/editing/TextSearch.h"

#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextTable>

#include "app/editing/NoteEditor.h"
#include "app/shell/ShellTestUtil.h"


namespace qbx {
namespace {

using test::TAppFirst;

class TextSearchTest : public ::testing::Test {
protected:
  void Show(const QString& Text, int Caret) {
    Editor.setPlainText(Text);
    QTextCursor c = Editor.textCursor();
    c.setPosition(Caret);
    Editor.setTextCursor(c);
  }
  std::pair<int, int> Selection() const {
    return {Editor.textCursor().selectionStart(), Editor.textCursor().selectionEnd()};
  }
  TAppFirst FApp;  // before any widget
  TNoteEditor Editor;
};

TEST_F(TextSearchTest, OptionsDecideWhatIsFoundFromTheCaret) {
  // "Cat cat scat cat." : occurrences of "cat" at 0 (Cat), 4, 9 (in scat), 13.
  const QString text = "Cat cat scat cat.";
  struct TCase {
    int Caret;
    uint8_t Options;
    int Start;  // -1: nothing found
  } cases[] = {
      {0, soDown, 0},                          // case ignored: "Cat" at the caret
      {0, soDown | soMatchCase, 4},            // "Cat" does not match
      {5, soDown, 9},                          // inside a word without whole words
      {5, soDown | soWholeWord, 13},           // "scat" is no whole word
      {17, soDown, -1},                        // at the end, onwards
      {17, 0, 13},                             // backwards from the end
      {13, 0, 9},                              // backwards, before the caret
      {13, soWholeWord, 4},
      {13, soWholeWord | soMatchCase, 4},
      {4, soMatchCase, -1},                    // "Cat" before the caret does not match
      {4, 0, 0},
  };
  for (const TCase& c : cases) {
    Show(text, c.Caret);
    const bool found = SearchTextW(Editor, "cat", c.Options);
    EXPECT_EQ(found, c.Start >= 0) << c.Caret << " " << int(c.Options);
    if (c.Start >= 0) {
      EXPECT_EQ(Selection(), std::make_pair(c.Start, c.Start + 3)) << c.Caret << " " << int(c.Options);
    } else {
      EXPECT_EQ(Selection(), std::make_pair(c.Caret, c.Caret)) << c.Caret << " " << int(c.Options);
    }
  }
}

TEST_F(TextSearchTest, ASelectionIsPassedOverInBothDirections) {
  Show("ab ab ab", 0);
  std::vector<int> starts;
  while (SearchTextW(Editor, "ab", soDown)) starts.push_back(Selection().first);
  EXPECT_EQ(starts, (std::vector<int>{0, 3, 6}));
  // The last occurrence stays selected; backwards goes to those before it.
  starts.clear();
  while (SearchTextW(Editor, "ab", 0)) starts.push_back(Selection().first);
  EXPECT_EQ(starts, (std::vector<int>{3, 0}));
  EXPECT_EQ(Selection(), std::make_pair(0, 2));
}

TEST_F(TextSearchTest, TextInTableCellsIsFound) {
  Editor.setPlainText("before");
  QTextCursor c = Editor.textCursor();
  c.movePosition(QTextCursor::End);
  QTextTable* table = c.insertTable(2, 2);
  table->cellAt(1, 1).firstCursorPosition().insertText("needle");
  MoveCaretToDocumentEnd(Editor, false);
  ASSERT_TRUE(SearchTextW(Editor, "needle", soDown));
  EXPECT_EQ(Editor.textCursor().selectedText(), "needle");
  EXPECT_EQ(Editor.textCursor().currentTable(), table);
  MoveCaretToDocumentEnd(Editor, true);
  ASSERT_TRUE(SearchTextW(Editor, "before", 0));
  EXPECT_EQ(Selection(), std::make_pair(0, 6));
}

TEST_F(TextSearchTest, AnEmptyTextFindsNothing) {
  Show("text", 1);
  EXPECT_FALSE(SearchTextW(Editor, "", soDown));
  EXPECT_FALSE(SearchTextW(Editor, "", 0));
  EXPECT_EQ(Selection(), std::make_pair(1, 1));
}

TEST_F(TextSearchTest, TheReplacementTakesTheSelectionsPlaceAndTheCaretEndsAfterIt) {
  Show("one two three", 0);
  ASSERT_TRUE(SearchTextW(Editor, "two", soDown));
  InsertTextW(Editor, "2");
  EXPECT_EQ(Editor.toPlainText(), "one 2 three");
  EXPECT_FALSE(Editor.textCursor().hasSelection());
  EXPECT_EQ(Editor.textCursor().position(), 5);
  MoveCaretToDocumentEnd(Editor, false);
  EXPECT_EQ(Editor.textCursor().position(), 0);
  MoveCaretToDocumentEnd(Editor, true);
  EXPECT_EQ(Editor.textCursor().position(), 11);
}

TEST_F(TextSearchTest, TheFirstLineOfASelectionEndsAtItsFirstBreak) {
  Editor.setPlainText("first line\nsecond line");
  QTextCursor c = Editor.textCursor();
  c.setPosition(6);
  c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  Editor.setTextCursor(c);
  EXPECT_EQ(SelectionFirstLine(Editor), "line");
  c.setPosition(0);
  c.setPosition(5, QTextCursor::KeepAnchor);
  Editor.setTextCursor(c);
  EXPECT_EQ(SelectionFirstLine(Editor), "first");
  c.clearSelection();
  Editor.setTextCursor(c);
  EXPECT_EQ(SelectionFirstLine(Editor), "");
}

}  // namespace
}  // namespace qbx
