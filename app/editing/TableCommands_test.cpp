// Tests of the table commands (offscreen): the look and fitted widths of new
// tables, insertion at the caret, deleting, merging and splitting with the
// grid tidied after, selecting, replicating the body rows, cell alignment
// and borders, one undo step for each command, nothing in a read-only note,
// and tables made here coming back unchanged from the note's stream.
#include "app/editing/TableCommands.h"

#include <gtest/gtest.h>

#include <QTest>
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

using test::TAppFirst;

// Drives the table commands on a live editor and checks the result through Qt's table interface,
// the saved note model or the note stream. The fixture's helpers make a table with known cell
// texts, place the caret or a selection, run a command and fetch the table again, since most
// structure commands replace it. Tests that count undo steps clear the undo stack just before the
// command, so a single undo must bring the old state back.
class TableCommandsTest : public ::testing::Test {
protected:
  // Commands keeps a reference to Editor, which is built first because it is declared first.
  TableCommandsTest() : Commands(Editor) {
    Editor.resize(600, 400);
    Editor.ResetEditor(test::Defaults());
    // With a text width set, AvailableWidth reads it and not the size of the viewport.
    Editor.document()->setTextWidth(500);
  }

  // A table of Rows x Cols at the caret with "r,c" in each cell.
  QTextTable* Table(int Rows, int Cols) {
    // Width code 0 makes an automatic table, so its columns get fitted pixel widths.
    EXPECT_TRUE(Commands.InsertTable(Rows, Cols, 0));
    QTextTable* t = Editor.textCursor().currentTable();
    // The texts name each cell's first place, so a test can tell where a cell went after a change.
    for (int r = 0; r < Rows; ++r)
      for (int c = 0; c < Cols; ++c) t->cellAt(r, c).firstCursorPosition().insertText(QString("%1,%2").arg(r).arg(c));
    return t;
  }
  // Follows the caret, so it is null when the caret is outside a table, whereas First looks at the
  // note itself.
  QTextTable* Current() { return Editor.textCursor().currentTable(); }
  // The first table of the note (commands build a table again, so earlier
  // pointers go stale).
  QTextTable* First() {
    const auto frames = Editor.document()->rootFrame()->childFrames();
    return frames.isEmpty() ? nullptr : qobject_cast<QTextTable*>(frames[0]);
  }
  // Hands back the table as it stands after the command, or null when it was deleted.
  QTextTable* Run(int Code) {
    Commands.ModifyTable(Code);
    return First();
  }
  void CaretIn(QTextTable* T, int Row, int Col) { Editor.setTextCursor(T->cellAt(Row, Col).firstCursorPosition()); }
  // Ends in different cells make a cell selection; the same cell twice makes a text selection
  // within it.
  void Select(QTextTable* T, int Row1, int Col1, int Row2, int Col2) {
    QTextCursor c = T->cellAt(Row1, Col1).firstCursorPosition();
    c.setPosition(T->cellAt(Row2, Col2).lastCursorPosition().position(), QTextCursor::KeepAnchor);
    Editor.setTextCursor(c);
  }
  // Counts the places where a cell begins, adding each comparison as 0 or 1. A 3 x 3 table with a
  // 2 x 2 merged cell gives 6: that cell and the five around it.
  static int MainCellCount(QTextTable* T) {
    int n = 0;
    for (int r = 0; r < T->rows(); ++r)
      for (int c = 0; c < T->columns(); ++c) n += T->cellAt(r, c).row() == r && T->cellAt(r, c).column() == c;
    return n;
  }
  // Paragraphs are joined by Qt's separator character in the result, so tests on merged cells look
  // for parts of the text.
  static QString Text(QTextTable* T, int Row, int Col) {
    QTextTableCell cell = T->cellAt(Row, Col);
    QTextCursor c = cell.firstCursorPosition();
    c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return c.selectedText();
  }
  // Paragraphs in the cell, by the difference of block numbers; an empty cell still has one.
  static int Blocks(QTextTable* T, int Row, int Col) {
    QTextTableCell cell = T->cellAt(Row, Col);
    return cell.lastCursorPosition().block().blockNumber() - cell.firstCursorPosition().block().blockNumber() + 1;
  }

  // Declared first, so that it is built before the editor and destroyed after it; a Qt widget
  // needs a running application object.
  TAppFirst FApp;
  TNoteEditor Editor;
  TTableCommands Commands;
};

TEST(TableLook, NewTablesTakeTheFlatLookAndAWidthCodeOfAtMostAllTheSpace) {
  struct TCase {
    int32_t Code, Expected;
  };
  // Covers the automatic code, the limit itself, a code past it, a negative code within it and a
  // pixel width.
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
  // Any best width other than 0 turns the fitting off, even with the room there.
  wide.BestWidth = -100;
  FitCellsToWidth(wide, 310);
  EXPECT_TRUE(wide.ColumnWidths.empty());
  // No room: the columns stay automatic, never a negative code (a percentage).
  TNoteTable narrow = t;
  narrow.ColumnWidths.clear();
  // 5 - 2 - 6 = -3, and divided by 3 this is -1, which is not a positive width.
  FitCellsToWidth(narrow, 5);
  EXPECT_TRUE(narrow.ColumnWidths.empty());
}

TEST_F(TableCommandsTest, InsertTablePutsTheCaretInItsFirstCellAsOneUndoStep) {
  Editor.textCursor().insertText("before");
  // Takes the typed text off the stack, so the undo below can reach just the table.
  Editor.document()->clearUndoRedoStacks();
  // Measured before the insertion, as afterwards the caret is in a cell and the same call would
  // give that cell's width.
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
  // A table is a child frame of the root frame, so none may be left after a single undo.
  EXPECT_EQ(Editor.document()->rootFrame()->childFrames().size(), 0);
  EXPECT_EQ(Editor.toPlainText(), "before");
}

// The font the layout gives the characters typed at the caret, and the
// font of the same characters once the note is stored and loaded again.
struct TTypedFont {
  QString Family;
  qreal Size;
  bool operator==(const TTypedFont&) const = default;
};

// The test library finds this by its name and prints fonts readably when a comparison fails.
void PrintTo(const TTypedFont& F, std::ostream* Out) { *Out << F.Family.toStdString() << " " << F.Size; }

TTypedFont FontAt(const QTextDocument& Doc, int Position) {
  // A cursor takes a document it could write to, hence the cast; it is used here for reading.
  QTextCursor c(const_cast<QTextDocument*>(&Doc));
  // A cursor's character format is that of the character before it, so the one at Position is read
  // from one place further on.
  c.setPosition(Position + 1);
  // Fills what the text's format leaves unset from the document's default font, as the layout
  // does.
  const QFont f = c.charFormat().font().resolve(Doc.defaultFont());
  return {f.family(), f.pointSizeF()};
}

// Text typed in the cells of a new table or of a loaded one, and in the
// paragraph after a table, shows in the font it has when the note is loaded
// again.
TEST_F(TableCommandsTest, TypedTextInATableAndAfterItShowsInItsStoredFont) {
  // Key events are used in place of insertText, so that the text takes the format the editor
  // itself would type in.
  QTest::keyClicks(&Editor, "before");
  ASSERT_TRUE(Commands.InsertTable(2, 2, 0));
  // Taken before typing, so it is the place of the first character typed. Later typing happens
  // further on in the note and doesn't move it.
  const int inCell = Editor.textCursor().position();
  QTest::keyClicks(&Editor, "cell");
  QTextTable* t = Current();
  ASSERT_NE(t, nullptr);
  Editor.setTextCursor(t->cellAt(1, 1).firstCursorPosition());
  const int inLastCell = Editor.textCursor().position();
  QTest::keyClicks(&Editor, "last");
  QTextCursor after(Editor.document());
  after.setPosition(t->lastPosition() + 1);
  Editor.setTextCursor(after);
  const int afterTable = Editor.textCursor().position();
  QTest::keyClicks(&Editor, "after");

  TNoteEditor again;
  again.LoadFromStream(Editor.SaveToStream(false), test::Defaults());
  // With equal texts, one position means the same character in both notes.
  ASSERT_EQ(again.toPlainText(), Editor.toPlainText());
  const TTypedFont stored{"DejaVu Sans", 12};
  // Place 0 is the text before the table; the others are the first cell, the last cell and the
  // paragraph after the table.
  for (int at : {0, inCell, inLastCell, afterTable}) {
    SCOPED_TRACE(at);
    EXPECT_EQ(FontAt(*again.document(), at), stored);
    EXPECT_EQ(FontAt(*Editor.document(), at), stored);
  }

  // The same in an empty cell and after a table that ends a loaded note.
  QTextCursor end(again.document());
  end.movePosition(QTextCursor::End);
  // Selects the last paragraph's text, without the mark that separates it from the table, so an
  // empty paragraph remains after the removal.
  end.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
  end.removeSelectedText();
  TNoteEditor loaded;
  loaded.LoadFromStream(again.SaveToStream(false), test::Defaults());
  QTextCursor last(loaded.document());
  last.movePosition(QTextCursor::End);
  loaded.setTextCursor(last);
  const int typedAt = last.position();
  QTest::keyClicks(&loaded, "after");
  EXPECT_EQ(FontAt(*loaded.document(), typedAt), stored);
  // value(0) gives null for an empty list and the cast passes null on, so a lost table fails at
  // the next line.
  auto* table = qobject_cast<QTextTable*>(loaded.document()->rootFrame()->childFrames().value(0));
  ASSERT_NE(table, nullptr);
  // Nothing was typed in this cell, so its typing format has to come from the loaded cell itself.
  loaded.setTextCursor(table->cellAt(1, 0).firstCursorPosition());
  const int inEmptyCell = loaded.textCursor().position();
  QTest::keyClicks(&loaded, "empty");
  EXPECT_EQ(FontAt(*loaded.document(), inEmptyCell), stored);
}

TEST_F(TableCommandsTest, NothingChangesInANoteThatMayNotBeChanged) {
  QTextTable* t = Table(2, 2);
  // Set after the table is made, as the helper needs a writable note.
  Commands.CanChange = [] { return false; };
  EXPECT_FALSE(Commands.InsertTable(1, 1, 0));
  // The command codes run on without gaps from the first to the last, so the loop meets each of
  // them.
  for (int code = tcInsertColLeft; code <= tcReplicateRows; ++code) Commands.ModifyTable(code);
  // The old pointer can be used here because no command got as far as building the table again.
  EXPECT_EQ(t->rows(), 2);
  EXPECT_EQ(t->columns(), 2);
}

TEST_F(TableCommandsTest, InsertAndDeleteRowsAndColumnsBesideTheSelection) {
  QTextTable* t = Table(2, 2);
  // The caret begins in "0,1" and stays with that cell through the four insertions, moving to (0,
  // 2) and then to (1, 2), so each command works beside it without a new caret.
  CaretIn(t, 0, 1);
  t = Run(tcInsertColLeft);
  EXPECT_EQ(t->columns(), 3);
  EXPECT_EQ(Text(t, 0, 2), "0,1");
  t = Run(tcInsertColRight);
  EXPECT_EQ(t->columns(), 4);
  // The new column lies right of the caret's column 2, at 3, and is empty.
  EXPECT_EQ(Text(t, 0, 3), "");
  t = Run(tcInsertRowAbove);
  EXPECT_EQ(t->rows(), 3);
  EXPECT_EQ(Text(t, 1, 2), "0,1");
  t = Run(tcInsertRowBelow);
  EXPECT_EQ(t->rows(), 4);
  EXPECT_EQ(Text(t, 2, 2), "");
  // Takes the two inserted columns and the one between them, which leaves the column of "0,0" and
  // "1,0".
  Select(t, 0, 1, 0, 3);
  t = Run(tcDeleteCols);
  EXPECT_EQ(t->columns(), 1);
  // The rows now read empty, "0,0", empty, "1,0". Deleting row 2 moves "1,0" up from row 3 to row
  // 2.
  CaretIn(t, 2, 0);
  t = Run(tcDeleteRows);
  EXPECT_EQ(t->rows(), 3);
  EXPECT_EQ(Text(t, 2, 0), "1,0");
}

TEST_F(TableCommandsTest, DeletingEveryColumnOrRowDeletesTheTable) {
  for (int code : {tcDeleteCols, tcDeleteRows, tcDeleteTable}) {
    Editor.ResetEditor(test::Defaults());
    QTextTable* t = Table(2, 3);
    // Cells of a single row are enough, as it is the range of columns that counts; for the rows a
    // single column does the same.
    if (code == tcDeleteCols) Select(t, 1, 0, 1, 2);
    if (code == tcDeleteRows) Select(t, 0, 1, 1, 1);
    Commands.ModifyTable(code);
    EXPECT_TRUE(Editor.document()->rootFrame()->childFrames().isEmpty()) << code;
    // The caret must have left the deleted table as well.
    EXPECT_EQ(Editor.textCursor().currentTable(), nullptr) << code;
  }
}

TEST_F(TableCommandsTest, MergeKeepsTheTextAndDropsRowsAndColumnsThatNoCellBeginsIn) {
  QTextTable* t = Table(2, 3);
  Select(t, 0, 0, 1, 0);
  t = Run(tcMergeCells);
  EXPECT_EQ(t->rows(), 2);  // the other columns still begin cells in row 1
  EXPECT_EQ(t->cellAt(0, 0).rowSpan(), 2);
  // The merged cell holds both texts as separate paragraphs, so each is looked for by itself.
  EXPECT_TRUE(Text(t, 0, 0).contains("0,0"));
  EXPECT_TRUE(Text(t, 0, 0).contains("1,0"));
  // The two remaining columns become one cell over rows 0 and 1.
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
  // The fields are columns, rows, merge first, then the two choices for splitting back, columns
  // before rows.
  Commands.Split = TSplitChoice{3, 2, false, false, false};
  Editor.document()->clearUndoRedoStacks();
  t = Run(tcSplitToNumbers);
  // Two rows become 3, as row 0 is cut in two, and two columns become 4, as column 0 is cut in
  // three.
  EXPECT_EQ(t->rows(), 3);
  EXPECT_EQ(t->columns(), 4);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(t->cellAt(r, c).row(), r);
      EXPECT_EQ(t->cellAt(r, c).column(), c);
      // A product of 1 means that neither span is above 1.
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
  // Six pieces of the split cell and its three old neighbours.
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
  // A row count of 1 skips the split by rows, so the merged cell is cut into columns alone.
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
  // The merged cell and five others make 6 cells at the start. Splitting both ways gives 4 + 5 =
  // 9; by rows alone two pieces stay 2 columns wide, by columns alone two stay 2 rows high, and
  // each gives 2 + 5 = 7.
  for (TCase c : {TCase{true, true, 1, 1, 9}, TCase{false, true, 1, 2, 7}, TCase{true, false, 2, 1, 7}}) {
    Editor.ResetEditor(test::Defaults());
    QTextTable* t = Table(3, 3);
    // Merged by Qt directly, so the covered places remain in the grid and there is something to go
    // back to.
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
    // The caret is put back in the middle before each case, as the last selection would widen the
    // next one.
    CaretIn(t, 1, 1);
    Commands.ModifyTable(c.Code);
    t = First();
    // Starting at -1 makes a missing cell selection show up as a mismatch.
    int row = -1, rows = -1, col = -1, cols = -1;
    Editor.textCursor().selectedTableCells(&row, &rows, &col, &cols);
    EXPECT_EQ((std::vector<int>{row, rows, col, cols}), (std::vector<int>{c.Row, c.Rows, c.Col, c.Cols})) << c.Code;
  }
  CaretIn(t, 2, 1);
  t = Run(tcSelectCell);
  // One cell gives a text selection and no cell selection, so its text is checked.
  EXPECT_EQ(Editor.textCursor().selectedText(), "2,1");
}

TEST_F(TableCommandsTest, ReplicateRowsRepeatsTheBodyBelowTheHeadingEmptyAndFormatted) {
  QTextTable* t = Table(4, 2);
  QTextTableFormat f = t->format();
  // The heading row must stay out of the copies.
  f.setHeaderRowCount(1);
  t->setFormat(f);
  for (int r = 1; r < 4; ++r) {
    QTextTableCell cell = t->cellAt(r, 0);
    QTextTableCellFormat cf = cell.format().toTableCellFormat();
    // Each body row gets a value of its own, so a copy shows which row it came from. The property
    // holds the model's colour, with red in the low byte, and the background is the drawn one.
    cf.setProperty(kBackColorProperty, 0x000010 * r);
    cf.setBackground(QColor(0x10 * r, 0, 0));
    cell.setFormat(cf);
  }
  // Joins rows 2 and 3 in the second column, to see the span copied with its rows.
  t->mergeCells(2, 1, 2, 1);
  CaretIn(t, 1, 0);
  t = Run(tcReplicateRows);
  // One heading row, three body rows and three copies.
  ASSERT_EQ(t->rows(), 7);
  for (int r = 4; r < 7; ++r) {
    // Row 4 copies row 1, row 5 row 2 and row 6 row 3, hence r - 3.
    EXPECT_EQ(t->cellAt(r, 0).format().intProperty(kBackColorProperty), 0x000010 * (r - 3)) << r;
    EXPECT_EQ(Text(t, r, 0), "") << r;
    EXPECT_EQ(Blocks(t, r, 0), 1) << r;
  }
  // The copy of the merged cell begins 3 rows below its model at row 2.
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
  // Without the toggle both cells end with exactly these two sides. The selection still stands, as
  // the alignment changed the cells in place.
  Commands.SetCellBorders(cbTop | cbBottom, false);
  CaretIn(t, 1, 1);
  Commands.SetCellBorders(cbLeft, true);  // it has every side: the left goes
  TNoteDocument doc = Editor.SaveDocument(false);
  TNoteDocument back = ReadNoteStream(WriteNoteStream(doc), test::Defaults());
  // The stream must give back an equal document, and loading that in the editor and saving again
  // must not alter it.
  ASSERT_EQ(back, doc);
  Editor.LoadDocument(back);
  ASSERT_EQ(Editor.SaveDocument(false), doc);
  // Block 0 is the paragraph before the table, and the table's cells follow row by row: index 1 is
  // (0, 1) and index 3 is (1, 1).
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

// The sort's table: a heading row and body rows of a name and a number.
class TableSortTest : public TableCommandsTest {
protected:
  QTextTable* Prices() {
    // The names mix upper and lower case and one price is no number, to pin down how both are
    // ordered.
    const char* cells[][2] = {{"Item", "Price"}, {"pear", "10"}, {"Apple", "9"}, {"fig", "n/a"}, {"banana", "100"}};
    QTextTable* t = Table(5, 2);
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 2; ++c) {
        QTextCursor cell = t->cellAt(r, c).firstCursorPosition();
        // Selects the text the helper put in, so the insertion replaces it.
        cell.setPosition(t->cellAt(r, c).lastCursorPosition().position(), QTextCursor::KeepAnchor);
        cell.insertText(cells[r][c]);
      }
    QTextTableFormat f = t->format();
    f.setHeaderRowCount(1);
    t->setFormat(f);
    // In the price column, to show that the sort column comes from the options and not from the
    // caret.
    CaretIn(t, 2, 1);
    return t;
  }
  QStringList Column(int Col) {
    QStringList texts;
    // Asks for the table at each step, as a sort replaces it.
    for (int r = 0; r < First()->rows(); ++r) texts << Text(First(), r, Col);
    return texts;
  }
};

TEST_F(TableSortTest, RowsSortBelowTheHeadingByTextOrNumberEitherWay) {
  struct TCase {
    int Col;
    bool Descending, Numbers;
    QStringList Names;
  };
  // Names sort without regard to case, so "Apple" comes before "banana". As numbers 9 < 10 < 100,
  // where text would put "9" last. The row with "n/a" stays at the end in both directions.
  const TCase cases[] = {
      {0, false, false, {"Item", "Apple", "banana", "fig", "pear"}},
      {0, true, false, {"Item", "pear", "fig", "banana", "Apple"}},
      {1, false, true, {"Item", "Apple", "pear", "banana", "fig"}},
      {1, true, true, {"Item", "banana", "pear", "Apple", "fig"}},
  };
  for (const TCase& c : cases) {
    Editor.ResetEditor(test::Defaults());
    Prices();
    Editor.document()->clearUndoRedoStacks();
    ASSERT_TRUE(Commands.SortRows(TSortOptions{c.Col, c.Descending, c.Numbers})) << c.Col << c.Descending;
    EXPECT_EQ(Column(0), c.Names) << c.Col << c.Descending;
    // Each row's cells move together.
    const int apple = static_cast<int>(c.Names.indexOf("Apple"));
    EXPECT_EQ(Text(First(), apple, 1), "9");
    EXPECT_EQ(First()->format().headerRowCount(), 1);
    EXPECT_EQ(Editor.textCursor().currentTable(), First());
    // One undo step brings the order back.
    Editor.document()->undo();
    EXPECT_EQ(Column(0), (QStringList{"Item", "pear", "Apple", "fig", "banana"}));
  }
}

TEST_F(TableSortTest, RowsThatAMergedCellJoinsMoveTogetherAndASortedTableStays) {
  QTextTable* t = Prices();
  t->mergeCells(1, 1, 2, 1);  // "pear" and "Apple" share a price cell
  CaretIn(t, 1, 0);
  ASSERT_TRUE(Commands.SortRows(TSortOptions{0, false, false}));
  // The joined rows sort by their first name, "pear", so "Apple" ends up last though it would come
  // first alone.
  EXPECT_EQ(Column(0), (QStringList{"Item", "banana", "fig", "pear", "Apple"}));
  EXPECT_EQ(First()->cellAt(3, 1).rowSpan(), 2);
  // The shared cell holds both prices, "10" first.
  EXPECT_TRUE(Text(First(), 3, 1).startsWith("10"));
  // Already in order: nothing to do and no undo step.
  Editor.document()->clearUndoRedoStacks();
  EXPECT_FALSE(Commands.SortRows(TSortOptions{0, false, false}));
  // A refused sort must not open an edit that would leave an empty undo step.
  EXPECT_FALSE(Editor.document()->isUndoAvailable());
  Commands.CanChange = [] { return false; };
  EXPECT_FALSE(Commands.SortRows(TSortOptions{0, false, false}));
}

TEST_F(TableCommandsTest, PropertiesChangeTheTableAndTheSelectedCellsInOneUndoStep) {
  QTextTable* t = Table(3, 3);
  // The lower right four cells, which leaves row 0 and column 0 to show that unselected cells keep
  // their own look.
  Select(t, 1, 1, 2, 2);
  TTableProps p;
  ASSERT_TRUE(Commands.ReadTableProps(p));
  EXPECT_EQ(p.Table.BorderColor, clWindowText);
  EXPECT_EQ(p.Table.CellPadding, 1);
  EXPECT_EQ(p.CellBackColor, clNone);
  EXPECT_EQ(p.BordersAll, cbAll);
  // The whole note before the change, to compare with after the undo.
  const TNoteDocument before = Editor.SaveDocument(false);
  Editor.document()->clearUndoRedoStacks();
  TNoteTable look = p.Table;
  look.BestWidth = -250;  // at most all the width
  look.BorderWidth = 3;
  look.BorderColor = 0x0000FF;
  look.CellBorderWidth = 2;
  look.CellPadding = 4;
  look.CellSpacing = 1;
  look.BackColor = 0x00FF00;
  look.HeadingRows = 9;  // at most every row
  TCellChanges cells;
  cells.BackColor = 0xFF0000;
  cells.VAlign = TCellVAlign::Bottom;
  cells.BordersOff = cbLeft;
  cells.ColumnWidth = -30;
  ASSERT_TRUE(Commands.SetTableProps(look, cells));
  const TNoteDocument after = Editor.SaveDocument(false);
  const TNoteTable& out = std::get<TNoteTable>(after.Blocks[1].Value);
  EXPECT_EQ(out.BestWidth, -100);
  EXPECT_EQ(out.BorderWidth, 3);
  EXPECT_EQ(out.BorderColor, 0x0000FF);
  EXPECT_EQ(out.CellBorderWidth, 2);
  EXPECT_EQ(out.CellPadding, 4);
  EXPECT_EQ(out.CellSpacing, 1);
  EXPECT_EQ(out.BackColor, 0x00FF00);
  EXPECT_EQ(out.HeadingRows, 3);
  // Columns 1 and 2 take the asked width though row 0 wasn't selected: a width belongs to the
  // whole column.
  ASSERT_EQ(out.ColumnWidths.size(), 3u);
  EXPECT_EQ(out.ColumnWidths[1], -30);
  EXPECT_EQ(out.ColumnWidths[2], -30);
  EXPECT_GT(out.ColumnWidths[0], 0);  // the fitted width stays
  for (const TNoteCell& c : out.Cells) {
    const bool selected = c.Row >= 1 && c.Col >= 1;
    EXPECT_EQ(c.BackColor, selected ? 0xFF0000 : clNone) << c.Row << c.Col;
    EXPECT_EQ(c.VAlign, selected ? TCellVAlign::Bottom : TCellVAlign::Default) << c.Row << c.Col;
    EXPECT_EQ(c.Borders, selected ? cbAll & ~cbLeft : cbAll) << c.Row << c.Col;
  }
  // Every cell draws its sides in the new colour and width.
  const QTextTableCellFormat corner = First()->cellAt(0, 0).format().toTableCellFormat();
  EXPECT_EQ(corner.leftBorder(), 2);
  // The model's 0x0000FF is pure red, as red is its low byte.
  EXPECT_EQ(corner.leftBorderBrush().color(), QColor(0xFF, 0, 0));
  // The note stream keeps it all.
  EXPECT_EQ(ReadNoteStream(WriteNoteStream(after), test::Defaults()), after);
  Editor.document()->undo();
  EXPECT_EQ(Editor.SaveDocument(false), before);
  // One undo restored the note and nothing more is left, so the command made exactly one step.
  EXPECT_FALSE(Editor.document()->isUndoAvailable());
}

TEST_F(TableCommandsTest, PropertiesThatChangeNothingMakeNoUndoStepAndMixedCellsStayMixed) {
  QTextTable* t = Table(2, 2);
  CaretIn(t, 0, 0);
  Commands.SetCellVAlign(TCellVAlign::Middle);
  // Leaves cell (0, 0) with its top side alone, while the other three keep all four.
  Commands.SetCellBorders(cbTop, false);
  Select(First(), 0, 0, 1, 1);
  TTableProps p;
  ASSERT_TRUE(Commands.ReadTableProps(p));
  EXPECT_FALSE(p.CellVAlign.has_value());
  // The top is the one side all four cells share, and the other cells supply the rest for
  // BordersAny.
  EXPECT_EQ(p.BordersAll, cbTop);
  EXPECT_EQ(p.BordersAny, cbAll);
  // Both columns got the same fitted width, so there is a common value.
  EXPECT_TRUE(p.ColumnWidth.has_value());
  Editor.document()->clearUndoRedoStacks();
  // Handing back the look just read, without cell changes, must count as no change.
  EXPECT_FALSE(Commands.SetTableProps(p.Table, TCellChanges{}));
  EXPECT_FALSE(Editor.document()->isUndoAvailable());
  // A side switched on everywhere leaves the cells' other sides as they are.
  TCellChanges left;
  left.BordersOn = cbLeft;
  ASSERT_TRUE(Commands.SetTableProps(p.Table, left));
  const TNoteDocument doc = Editor.SaveDocument(false);
  const TNoteTable& out = std::get<TNoteTable>(doc.Blocks[1].Value);
  // The left is added to what each cell had: the first cell gets a second side, and the last one
  // already had it.
  EXPECT_EQ(out.Cells[0].Borders, cbTop | cbLeft);
  EXPECT_EQ(out.Cells[0].VAlign, TCellVAlign::Middle);
  EXPECT_EQ(out.Cells[3].Borders, cbAll);
  // Without a colour the cells draw no flat sides of their own.
  TNoteTable raised = p.Table;
  raised.BorderColor = clNone;
  ASSERT_TRUE(Commands.SetTableProps(raised, TCellChanges{}));
  const QTextTableCellFormat cell = First()->cellAt(1, 1).format().toTableCellFormat();
  EXPECT_FALSE(cell.hasProperty(QTextFormat::TableCellLeftBorder));
  EXPECT_NE(First()->format().borderStyle(), QTextFrameFormat::BorderStyle_Solid);
  Commands.CanChange = [] { return false; };
  // A real change, so the refusal can come from nothing but the read-only note.
  raised.BorderWidth = 5;
  EXPECT_FALSE(Commands.SetTableProps(raised, TCellChanges{}));
}

TEST_F(TableCommandsTest, SplitTableCutsAboveTheCaretsRowWithAParagraphBetween) {
  QTextTable* t = Table(4, 2);
  QTextTableFormat f = t->format();
  f.setHeaderRowCount(1);
  t->setFormat(f);
  // Covers rows 1 and 2 of the first column, while the cut falls between them.
  t->mergeCells(1, 0, 2, 1);  // reaches across the cut
  CaretIn(t, 2, 1);
  const TNoteDocument before = Editor.SaveDocument(false);
  Editor.document()->clearUndoRedoStacks();
  ASSERT_TRUE(Commands.SplitTable());
  const TNoteDocument after = Editor.SaveDocument(false);
  ASSERT_EQ(after.Blocks.size(), 5u);  // paragraph, table, paragraph, table, paragraph
  ASSERT_TRUE(after.Blocks[1].IsTable());
  ASSERT_FALSE(after.Blocks[2].IsTable());
  ASSERT_TRUE(after.Blocks[3].IsTable());
  const TNoteTable& upper = std::get<TNoteTable>(after.Blocks[1].Value);
  const TNoteTable& lower = std::get<TNoteTable>(after.Blocks[3].Value);
  // Four rows cut above row 2 give two and two, and the heading row stays with the upper table.
  EXPECT_EQ(upper.Rows, 2);
  EXPECT_EQ(upper.HeadingRows, 1);
  EXPECT_EQ(lower.Rows, 2);
  EXPECT_EQ(lower.HeadingRows, 0);
  // Both tables keep the column widths of the one they came from.
  EXPECT_EQ(lower.ColumnWidths, upper.ColumnWidths);
  QTextTable* second = Editor.textCursor().currentTable();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, First());
  // Row 0 of the lower table is the old row 2.
  EXPECT_EQ(Text(second, 0, 1), "2,1");
  EXPECT_EQ(Text(second, 1, 0), "3,0");
  EXPECT_EQ(Text(second, 0, 0), "");  // the lower part of the merged cell
  // The merge had moved "2,0" up into the joined cell, and its text stays where that cell begins,
  // in the upper table.
  EXPECT_TRUE(Text(First(), 1, 0).contains("2,0"));
  EXPECT_EQ(ReadNoteStream(WriteNoteStream(after), test::Defaults()), after);
  Editor.document()->undo();
  EXPECT_EQ(Editor.SaveDocument(false), before);
  // In the first row there is nothing to cut off.
  CaretIn(First(), 0, 0);
  EXPECT_FALSE(Commands.SplitTable());
}

}  // namespace
}  // namespace qbx
