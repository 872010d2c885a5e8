// Tests of the table commands (offscreen): the look and fitted widths of new
// tables, insertion at the caret, deleting, merging and splitting with the
// grid tidied after, selecting, replicating the body rows, cell alignment
// and borders, one undo step for each command, nothing in a read-only note,
// and tables made here coming back unchanged from the note's stream.
#include "app/editing/TableCommands.h"

#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include "app/editing/NoteDocumentTestUtil.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/NoteStream.h"
#include "app/editing/NoteTextDocument.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

struct TAppFirst {
  TAppFirst() { test::App(); }
};

class TableCommandsTest : public ::testing::Test {
protected:
  TableCommandsTest() : Commands(Editor) {
    Editor.resize(600, 400);
    Editor.ResetEditor(test::Defaults());
    Editor.document()->setTextWidth(500);
  }

  // A table of Rows x Cols at the caret with "r,c" in each cell.
  QTextTable* Table(int Rows, int Cols) {
    EXPECT_TRUE(Commands.InsertTable(Rows, Cols, 0));
    QTextTable* t = Editor.textCursor().currentTable();
    for (int r = 0; r < Rows; ++r)
      for (int c = 0; c < Cols; ++c) t->cellAt(r, c).firstCursorPosition().insertText(QString("%1,%2").arg(r).arg(c));
    return t;
  }
  QTextTable* Current() { return Editor.textCursor().currentTable(); }
  // The first table of the note (commands build a table again, so earlier
  // pointers go stale).
  QTextTable* First() {
    const auto frames = Editor.document()->rootFrame()->childFrames();
    return frames.isEmpty() ? nullptr : qobject_cast<QTextTable*>(frames[0]);
  }
  QTextTable* Run(int Code) {
    Commands.ModifyTable(Code);
    return First();
  }
  void CaretIn(QTextTable* T, int Row, int Col) { Editor.setTextCursor(T->cellAt(Row, Col).firstCursorPosition()); }
  void Select(QTextTable* T, int Row1, int Col1, int Row2, int Col2) {
    QTextCursor c = T->cellAt(Row1, Col1).firstCursorPosition();
    c.setPosition(T->cellAt(Row2, Col2).lastCursorPosition().position(), QTextCursor::KeepAnchor);
    Editor.setTextCursor(c);
  }
  static int MainCellCount(QTextTable* T) {
    int n = 0;
    for (int r = 0; r < T->rows(); ++r)
      for (int c = 0; c < T->columns(); ++c) n += T->cellAt(r, c).row() == r && T->cellAt(r, c).column() == c;
    return n;
  }
  static QString Text(QTextTable* T, int Row, int Col) {
    QTextTableCell cell = T->cellAt(Row, Col);
    QTextCursor c = cell.firstCursorPosition();
    c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return c.selectedText();
  }
  static int Blocks(QTextTable* T, int Row, int Col) {
    QTextTableCell cell = T->cellAt(Row, Col);
    return cell.lastCursorPosition().block().blockNumber() - cell.firstCursorPosition().block().blockNumber() + 1;
  }

  TAppFirst FApp;
  TNoteEditor Editor;
  TTableCommands Commands;
};

TEST(TableLook, NewTablesTakeTheFlatLookAndAWidthCodeOfAtMostAllTheSpace) {
  struct TCase {
    int32_t Code, Expected;
  };
  for (TCase c : {TCase{0, 0}, TCase{-100, -100}, TCase{-150, -100}, TCase{-40, -40}, TCase{300, 300}}) {
    TNoteTable t;
    InitTableLook(t, c.Code);
    EXPECT_EQ(t.BestWidth, c.Expected) << c.Code;
    EXPECT_EQ(t.BorderWidth, 1);
    EXPECT_EQ(t.BorderColor, clWindowText);
    EXPECT_EQ(t.CellBorderWidth, 1);
    EXPECT_EQ(t.CellPadding, 1);
    EXPECT_EQ(t.CellSpacing, 0);
    EXPECT_EQ(t.HeadingRows, 0);
  }
}

TEST(TableLook, FitCellsToWidthSharesTheRoomOfAnAutomaticTableOnly) {
  TNoteTable t;
  t.Cols = 3;
  InitTableLook(t, 0);
  FitCellsToWidth(t, 310);  // 310 - 2 x 1 - 2 x 0 - 3 x 1 x 2 = 302, / 3
  EXPECT_EQ(t.ColumnWidths, (std::vector<int32_t>{100, 100, 100}));
  TNoteTable wide = t;
  wide.ColumnWidths.clear();
  wide.BestWidth = -100;
  FitCellsToWidth(wide, 310);
  EXPECT_TRUE(wide.ColumnWidths.empty());
  // No room: the columns stay automatic, never a negative code (a percentage).
  TNoteTable narrow = t;
  narrow.ColumnWidths.clear();
  FitCellsToWidth(narrow, 5);
  EXPECT_TRUE(narrow.ColumnWidths.empty());
}

TEST_F(TableCommandsTest, InsertTablePutsTheCaretInItsFirstCellAsOneUndoStep) {
  Editor.textCursor().insertText("before");
  Editor.document()->clearUndoRedoStacks();
  const int32_t available = Commands.AvailableWidth();
  ASSERT_TRUE(Commands.InsertTable(2, 3, 0));
  QTextTable* t = Current();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->rows(), 2);
  EXPECT_EQ(t->columns(), 3);
  EXPECT_EQ(t->cellAt(Editor.textCursor()).row(), 0);
  EXPECT_EQ(t->cellAt(Editor.textCursor()).column(), 0);
  // Fitted to the note's width less 10 pixels.
  const int32_t expected = (available - 2 - 6) / 3;
  ASSERT_EQ(t->format().columnWidthConstraints().size(), 3);
  EXPECT_EQ(WidthCodeOf(t->format().columnWidthConstraints()[0]), expected);
  Editor.document()->undo();
  EXPECT_EQ(Editor.document()->rootFrame()->childFrames().size(), 0);
  EXPECT_EQ(Editor.toPlainText(), "before");
}

TEST_F(TableCommandsTest, NothingChangesInANoteThatMayNotBeChanged) {
  QTextTable* t = Table(2, 2);
  Commands.CanChange = [] { return false; };
  EXPECT_FALSE(Commands.InsertTable(1, 1, 0));
  for (int code = tcInsertColLeft; code <= tcReplicateRows; ++code) Commands.ModifyTable(code);
  EXPECT_EQ(t->rows(), 2);
  EXPECT_EQ(t->columns(), 2);
}

TEST_F(TableCommandsTest, InsertAndDeleteRowsAndColumnsBesideTheSelection) {
  QTextTable* t = Table(2, 2);
  CaretIn(t, 0, 1);
  t = Run(tcInsertColLeft);
  EXPECT_EQ(t->columns(), 3);
  EXPECT_EQ(Text(t, 0, 2), "0,1");
  t = Run(tcInsertColRight);
  EXPECT_EQ(t->columns(), 4);
  EXPECT_EQ(Text(t, 0, 3), "");
  t = Run(tcInsertRowAbove);
  EXPECT_EQ(t->rows(), 3);
  EXPECT_EQ(Text(t, 1, 2), "0,1");
  t = Run(tcInsertRowBelow);
  EXPECT_EQ(t->rows(), 4);
  EXPECT_EQ(Text(t, 2, 2), "");
  Select(t, 0, 1, 0, 3);
  t = Run(tcDeleteCols);
  EXPECT_EQ(t->columns(), 1);
  CaretIn(t, 2, 0);
  t = Run(tcDeleteRows);
  EXPECT_EQ(t->rows(), 3);
  EXPECT_EQ(Text(t, 2, 0), "1,0");
}

TEST_F(TableCommandsTest, DeletingEveryColumnOrRowDeletesTheTable) {
  for (int code : {tcDeleteCols, tcDeleteRows, tcDeleteTable}) {
    Editor.ResetEditor(test::Defaults());
    QTextTable* t = Table(2, 3);
    if (code == tcDeleteCols) Select(t, 1, 0, 1, 2);
    if (code == tcDeleteRows) Select(t, 0, 1, 1, 1);
    Commands.ModifyTable(code);
    EXPECT_TRUE(Editor.document()->rootFrame()->childFrames().isEmpty()) << code;
    EXPECT_EQ(Editor.textCursor().currentTable(), nullptr) << code;
  }
}

TEST_F(TableCommandsTest, MergeKeepsTheTextAndDropsRowsAndColumnsThatNoCellBeginsIn) {
  QTextTable* t = Table(2, 3);
  Select(t, 0, 0, 1, 0);
  t = Run(tcMergeCells);
  EXPECT_EQ(t->rows(), 2);  // the other columns still begin cells in row 1
  EXPECT_EQ(t->cellAt(0, 0).rowSpan(), 2);
  EXPECT_TRUE(Text(t, 0, 0).contains("0,0"));
  EXPECT_TRUE(Text(t, 0, 0).contains("1,0"));
  Select(t, 0, 1, 1, 2);
  t = Run(tcMergeCells);
  // Row 1 and columns 1..2 are now covered only: the grid is 1 x 2.
  EXPECT_EQ(t->rows(), 1);
  EXPECT_EQ(t->columns(), 2);
  EXPECT_EQ(MainCellCount(t), 2);
  EXPECT_EQ(t->cellAt(Editor.textCursor()).column(), 1);  // the caret in the merged cell
}

TEST_F(TableCommandsTest, SplittingACellIntoThreeColumnsAndTwoRowsGivesSixCells) {
  QTextTable* t = Table(2, 2);
  CaretIn(t, 0, 0);
  Commands.Split = TSplitChoice{3, 2, false, false, false};
  Editor.document()->clearUndoRedoStacks();
  t = Run(tcSplitToNumbers);
  EXPECT_EQ(t->rows(), 3);
  EXPECT_EQ(t->columns(), 4);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(t->cellAt(r, c).row(), r);
      EXPECT_EQ(t->cellAt(r, c).column(), c);
      EXPECT_EQ(t->cellAt(r, c).rowSpan() * t->cellAt(r, c).columnSpan(), 1);
    }
  EXPECT_EQ(Text(t, 0, 0), "0,0");
  // The neighbours grew with the grid and kept their one paragraph.
  EXPECT_EQ(t->cellAt(0, 3).rowSpan(), 2);
  EXPECT_EQ(Text(t, 0, 3), "0,1");
  EXPECT_EQ(Blocks(t, 0, 3), 1);
  EXPECT_EQ(t->cellAt(2, 0).columnSpan(), 3);
  EXPECT_EQ(Text(t, 2, 0), "1,0");
  EXPECT_EQ(Blocks(t, 2, 0), 1);
  EXPECT_EQ(MainCellCount(t), 9);
  // One undo step.
  Editor.document()->undo();
  t = First();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->rows(), 2);
  EXPECT_EQ(t->columns(), 2);
  EXPECT_EQ(MainCellCount(t), 4);
  EXPECT_EQ(Text(t, 1, 1), "1,1");
}

TEST_F(TableCommandsTest, SplitWithMergeFirstMakesTheGivenGridOfTheSelection) {
  QTextTable* t = Table(2, 2);
  Select(t, 0, 0, 1, 1);
  Commands.Split = TSplitChoice{3, 1, true, false, false};
  t = Run(tcSplitToNumbers);
  // One merged cell split into three: the spare row goes.
  EXPECT_EQ(t->rows(), 1);
  EXPECT_EQ(t->columns(), 3);
  EXPECT_EQ(MainCellCount(t), 3);
}

TEST_F(TableCommandsTest, SplitToOriginalUndoesTheMergeOnTheCheckedAxes) {
  struct TCase {
    bool Cols, Rows;
    int RowSpan, ColSpan, Cells;
  };
  for (TCase c : {TCase{true, true, 1, 1, 9}, TCase{false, true, 1, 2, 7}, TCase{true, false, 2, 1, 7}}) {
    Editor.ResetEditor(test::Defaults());
    QTextTable* t = Table(3, 3);
    t->mergeCells(0, 0, 2, 2);
    CaretIn(t, 0, 0);
    Commands.Split = TSplitChoice{1, 1, false, c.Cols, c.Rows};
    t = Run(tcSplitToOriginal);
    EXPECT_EQ(t->cellAt(0, 0).rowSpan(), c.RowSpan);
    EXPECT_EQ(t->cellAt(0, 0).columnSpan(), c.ColSpan);
    EXPECT_EQ(MainCellCount(t), c.Cells);
  }
}

TEST_F(TableCommandsTest, SelectItemsSelectTheTableItsColumnsRowsOrCell) {
  QTextTable* t = Table(3, 3);
  struct TCase {
    int Code, Row, Rows, Col, Cols;
  };
  for (TCase c : {TCase{tcSelectTable, 0, 3, 0, 3}, TCase{tcSelectCols, 0, 3, 1, 1}, TCase{tcSelectRows, 1, 1, 0, 3}}) {
    CaretIn(t, 1, 1);
    Commands.ModifyTable(c.Code);
    t = First();
    int row = -1, rows = -1, col = -1, cols = -1;
    Editor.textCursor().selectedTableCells(&row, &rows, &col, &cols);
    EXPECT_EQ((std::vector<int>{row, rows, col, cols}), (std::vector<int>{c.Row, c.Rows, c.Col, c.Cols})) << c.Code;
  }
  CaretIn(t, 2, 1);
  t = Run(tcSelectCell);
  EXPECT_EQ(Editor.textCursor().selectedText(), "2,1");
}

TEST_F(TableCommandsTest, ReplicateRowsRepeatsTheBodyBelowTheHeadingEmptyAndFormatted) {
  QTextTable* t = Table(4, 2);
  QTextTableFormat f = t->format();
  f.setHeaderRowCount(1);
  t->setFormat(f);
  for (int r = 1; r < 4; ++r) {
    QTextTableCell cell = t->cellAt(r, 0);
    QTextTableCellFormat cf = cell.format().toTableCellFormat();
    cf.setProperty(kBackColorProperty, 0x000010 * r);
    cf.setBackground(QColor(0x10 * r, 0, 0));
    cell.setFormat(cf);
  }
  t->mergeCells(2, 1, 2, 1);
  CaretIn(t, 1, 0);
  t = Run(tcReplicateRows);
  ASSERT_EQ(t->rows(), 7);
  for (int r = 4; r < 7; ++r) {
    EXPECT_EQ(t->cellAt(r, 0).format().intProperty(kBackColorProperty), 0x000010 * (r - 3)) << r;
    EXPECT_EQ(Text(t, r, 0), "") << r;
    EXPECT_EQ(Blocks(t, r, 0), 1) << r;
  }
  EXPECT_EQ(t->cellAt(5, 1).rowSpan(), 2);
  EXPECT_EQ(Text(t, 3, 0), "3,0");  // the body itself is unchanged
  // Without a body nothing happens.
  f.setHeaderRowCount(7);
  t->setFormat(f);
  t = Run(tcReplicateRows);
  EXPECT_EQ(t->rows(), 7);
}

TEST_F(TableCommandsTest, CellAlignmentAndBordersComeBackFromTheNoteStream) {
  QTextTable* t = Table(2, 2);
  Select(t, 0, 0, 0, 1);
  Commands.SetCellVAlign(TCellVAlign::Middle);
  t = First();
  Commands.SetCellBorders(cbTop | cbBottom, false);
  CaretIn(t, 1, 1);
  Commands.SetCellBorders(cbLeft, true);  // it has every side: the left goes
  TNoteDocument doc = Editor.SaveDocument(false);
  TNoteDocument back = ReadNoteStream(WriteNoteStream(doc), test::Defaults());
  ASSERT_EQ(back, doc);
  Editor.LoadDocument(back);
  ASSERT_EQ(Editor.SaveDocument(false), doc);
  const auto* table = &std::get<TNoteTable>(doc.Blocks[1].Value);
  ASSERT_EQ(table->Cells.size(), 4u);
  EXPECT_EQ(table->BorderColor, clWindowText);
  EXPECT_EQ(table->ColumnWidths.size(), 2u);
  EXPECT_EQ(table->Cells[0].VAlign, TCellVAlign::Middle);
  EXPECT_EQ(table->Cells[1].Borders, cbTop | cbBottom);
  EXPECT_EQ(table->Cells[2].Borders, cbAll);
  EXPECT_EQ(table->Cells[3].Borders, cbAll & ~cbLeft);
  // The drawn side follows the model: the cell's own left border is gone.
  QTextTable* shown = Editor.document()->rootFrame()->childFrames().isEmpty()
                          ? nullptr
                          : qobject_cast<QTextTable*>(Editor.document()->rootFrame()->childFrames()[0]);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->cellAt(1, 1).format().toTableCellFormat().leftBorder(), 0);
  EXPECT_EQ(shown->cellAt(1, 1).format().toTableCellFormat().topBorder(), 1);
}

}  // namespace
}  // namespace qbx
