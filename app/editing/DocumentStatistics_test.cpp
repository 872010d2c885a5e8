// Tests of the statistics counts: words, paragraphs and characters of plain
// text, of tables (merged cells included) and of the breaks and pictures that
// count nothing.
#include "app/editing/DocumentStatistics.h"

#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QTextTable>

#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

class DocumentStatisticsTest : public ::testing::Test {
protected:
  DocumentStatisticsTest() { test::App(); }

  // A table of Rows by Cols at the cursor, each cell holding one word.
  QTextTable* Table(QTextCursor& C, int Rows, int Cols, const QStringList& Words) {
    QTextTable* t = C.insertTable(Rows, Cols);
    int i = 0;
    for (int r = 0; r < Rows; ++r)
      for (int c = 0; c < Cols; ++c) t->cellAt(r, c).firstCursorPosition().insertText(Words.value(i++));
    C = t->lastCursorPosition();
    C.movePosition(QTextCursor::NextBlock);
    return t;
  }

  QTextDocument Doc;
  TWordCounter Words;
};

TEST_F(DocumentStatisticsTest, ATableOfFourWordsBeforeAnEmptyParagraph) {
  QTextCursor c(&Doc);
  Table(c, 2, 2, {"alpha", "be", "gam", "delta"});
  EXPECT_EQ(Words.GetWordCount(Doc), 4);
  EXPECT_EQ(ParagraphCount(Doc), 6);  // the table, one per cell, the paragraph after it
  EXPECT_EQ(CharacterCount(Doc), 5 + 2 + 3 + 5);
}

TEST_F(DocumentStatisticsTest, TextBeforeATableIsAParagraphOfItsOwn) {
  QTextCursor c(&Doc);
  c.insertText("Some text");
  c.insertBlock();
  c.insertText("More");
  Table(c, 1, 2, {"x", "y"});
  c.insertText("after");
  EXPECT_EQ(ParagraphCount(Doc), 2 + 1 + 2 + 1);
  EXPECT_EQ(Words.GetWordCount(Doc), 6);
}

TEST_F(DocumentStatisticsTest, CellsCoveredByAMergeAreSkippedAndNestedTablesCount) {
  QTextCursor c(&Doc);
  QTextTable* t = Table(c, 2, 2, {"a", "b", "c", "d"});
  t->mergeCells(0, 0, 1, 2);  // "b" joins "a"'s cell
  EXPECT_EQ(ParagraphCount(Doc), 1 + 3 + 1);
  // A table inside a cell: the cell's own empty block stands before it.
  QTextCursor inCell = t->cellAt(1, 0).lastCursorPosition();
  inCell.insertBlock();
  inCell.insertTable(1, 1);
  EXPECT_EQ(ParagraphCount(Doc), 1 + 1 + (2 + 1 + 1 + 1) + 1 + 1);
}

TEST_F(DocumentStatisticsTest, BreaksAndPicturesCountNoCharactersButTabsDo) {
  QTextCursor c(&Doc);
  c.insertText(QString("one\ttwo") + QChar(QChar::LineSeparator) + "three");
  QTextImageFormat picture;
  picture.setName("qbxpic:0");
  c.insertImage(picture);
  c.insertBlock();
  c.insertText("four, five-six!");
  EXPECT_EQ(CharacterCount(Doc), 3 + 1 + 3 + 5 + 15);
  EXPECT_EQ(ParagraphCount(Doc), 2);  // a line break continues its paragraph
  EXPECT_EQ(Words.GetWordCount(Doc), 6);
}

TEST_F(DocumentStatisticsTest, AnEmptyDocumentAndACounterRunTwice) {
  EXPECT_EQ(Words.GetWordCount(Doc), 0);
  EXPECT_EQ(ParagraphCount(Doc), 1);
  EXPECT_EQ(CharacterCount(Doc), 0);
  QTextEdit editor;
  editor.setPlainText("a b c");
  EXPECT_EQ(Words.GetWordCount(editor), 3);
  EXPECT_EQ(Words.GetWordCount(editor), 3);  // the counter starts from zero each run
}

}  // namespace
}  // namespace qbx
