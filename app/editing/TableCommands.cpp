// TableCommands: the table commands on Qt's text tables.
#include "app/editing/TableCommands.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <vector>

#include "app/editing/NoteEditor.h"
#include "app/editing/NoteTextDocument.h"
#include "app/editing/TableGrid.h"

namespace qbx {

namespace {

// A cell that no other covers, by its place and spans.
struct TCellRect {
  int32_t Row, Col, RowSpan, ColSpan;
};

// Asks Qt for the cell at each grid place and keeps it just where that cell begins. Qt answers for
// a covered place with the covering cell, whose row and column then differ from the place. In a 2
// x 2 table whose top row is merged, place (0, 1) reports column 0 and is skipped, so three
// rectangles come back, in row order.
std::vector<TCellRect> MainCells(QTextTable& Table) {
  std::vector<TCellRect> cells;
  for (int r = 0; r < Table.rows(); ++r)
    for (int c = 0; c < Table.columns(); ++c) {
      QTextTableCell cell = Table.cellAt(r, c);
      if (cell.row() == r && cell.column() == c) cells.push_back({r, c, cell.rowSpan(), cell.columnSpan()});
    }
  return cells;
}

// A cell counts as selected when its whole rectangle lies in the range. A cell of rows 0 to 1 is
// outside a range of row 1 alone, since it begins above it, and outside a range of row 0 alone,
// since 0 + 2 > 0 + 1.
bool Inside(const TCellRect& C, const TCellRange& R) {
  return C.Row >= R.Row && C.Col >= R.Col && C.Row + C.RowSpan <= R.Row + R.Rows &&
         C.Col + C.ColSpan <= R.Col + R.Cols;
}

void SelectRange(QTextEdit& Editor, QTextTable& Table, int32_t Row1, int32_t Col1, int32_t Row2, int32_t Col2) {
  QTextCursor c = Editor.textCursor();
  // The anchor goes to the start of the first cell and the position to the end of the last. When
  // the two ends lie in different cells, Qt turns this into a selection of whole cells.
  c.setPosition(Table.cellAt(Row1, Col1).firstCursorPosition().position());
  c.setPosition(Table.cellAt(Row2, Col2).lastCursorPosition().position(), QTextCursor::KeepAnchor);
  Editor.setTextCursor(c);
}

void PutCaretIn(QTextEdit& Editor, QTextTable& Table, int32_t Row, int32_t Col) {
  // A covered place is fine here: Qt gives the covering cell, so the caret lands in the merged
  // cell.
  Editor.setTextCursor(Table.cellAt(Row, Col).firstCursorPosition());
}

// The table's cell-border look as the model keeps it, for drawing sides.
TNoteTable LookOf(QTextTable& Table) {
  TNoteTable t;
  t.Rows = Table.rows();
  t.Cols = Table.columns();
  // Cells stays empty. The callers read cell looks one by one, and two of these values compare by
  // their table-wide fields.
  ReadTableLook(Table.format(), t);
  return t;
}

// What a cell of a table holds, kept while the table is built again.
struct TCellPayload {
  QTextCharFormat Format;         // the cell's format
  QTextBlockFormat FirstBlock;    // its first paragraph's format
  QTextCharFormat FirstText;      // the format of its first text, for typing in a new cell
  QTextDocumentFragment Content;  // all it holds
};

// A table as a grid and the payloads its cells number.
struct TTableShape {
  // The cells of Grid refer to Payloads by index, in Look and Contents. A grid can be edited
  // freely as long as the payload list keeps its order.
  TGrid Grid;
  std::vector<TCellPayload> Payloads;
  QTextTableFormat Format;
};

// Takes a full copy of the table, so the grid can be changed without touching the document and the
// old table can go before the new one is built.
TTableShape ShapeOf(QTextTable& Table) {
  TTableShape s;
  s.Format = Table.format();
  s.Grid.Rows = Table.rows();
  s.Grid.Cols = Table.columns();
  for (const QTextLength& w : s.Format.columnWidthConstraints()) s.Grid.ColumnWidths.push_back(WidthCodeOf(w));
  // Either no column has a width or every column has an entry. A shorter list from Qt is filled up
  // with 0, the code of an automatic column.
  s.Grid.ColumnWidths.resize(s.Grid.ColumnWidths.empty() ? 0 : static_cast<size_t>(s.Grid.Cols), 0);
  for (const TCellRect& rect : MainCells(Table)) {
    QTextTableCell cell = Table.cellAt(rect.Row, rect.Col);
    TCellPayload p;
    p.Format = cell.format();
    QTextCursor first = cell.firstCursorPosition();
    p.FirstBlock = first.blockFormat();
    QTextBlock block = first.block();
    // An empty paragraph has no fragment to read a format from, so it gets a default one.
    p.FirstText = block.begin() != block.end() ? block.begin().fragment().charFormat() : QTextCharFormat();
    QTextCursor all = first;
    all.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    p.Content = all.selection();
    TGridCell g;
    g.Row = rect.Row;
    g.Col = rect.Col;
    g.RowSpan = rect.RowSpan;
    g.ColSpan = rect.ColSpan;
    // The index the payload is about to take. The third main cell gets Look 2 and Contents {2};
    // after a merge one cell's Contents can name several payloads.
    g.Look = static_cast<int32_t>(s.Payloads.size());
    g.Contents = {g.Look};
    s.Payloads.push_back(std::move(p));
    s.Grid.Cells.push_back(std::move(g));
  }
  return s;
}

// A table of Shape inserted at C; returns it.
QTextTable* BuildAt(QTextCursor& C, const TTableShape& Shape) {
  QTextTableFormat format = Shape.Format;
  // The widths copied from the old table may not match the grid's columns any more, so they are
  // dropped and set again from the grid.
  format.clearColumnWidthConstraints();
  if (!Shape.Grid.ColumnWidths.empty()) {
    QList<QTextLength> widths;
    for (int32_t w : Shape.Grid.ColumnWidths) widths << WidthCodeLength(w);
    format.setColumnWidthConstraints(widths);
  }
  // Fewer rows than heading rows may be left after a deletion or a split: 2 heading rows in a grid
  // of 1 row become 1.
  format.setHeaderRowCount(std::clamp(format.headerRowCount(), 0, Shape.Grid.Rows));
  QTextTable* table = C.insertTable(Shape.Grid.Rows, Shape.Grid.Cols, format);
  // Spans are made while the cells are still empty, so the text below goes straight into the final
  // cells.
  for (const TGridCell& g : Shape.Grid.Cells)
    if (g.RowSpan > 1 || g.ColSpan > 1) table->mergeCells(g.Row, g.Col, g.RowSpan, g.ColSpan);
  for (const TGridCell& g : Shape.Grid.Cells) {
    QTextTableCell cell = table->cellAt(g.Row, g.Col);
    // Positions are asked for anew at each cell, because the text put in earlier cells has moved
    // all that follows.
    QTextCursor into = cell.firstCursorPosition();
    for (size_t i = 0; i < g.Contents.size(); ++i) {
      // Each content after the first starts a paragraph of its own, in its own paragraph format.
      // Contents {0, 3} thus give the text of payload 0 and below it that of payload 3.
      if (i > 0) into.insertBlock(Shape.Payloads[static_cast<size_t>(g.Contents[i])].FirstBlock);
      into.insertFragment(Shape.Payloads[static_cast<size_t>(g.Contents[i])].Content);
    }
    // A cell without contents was added by a grid change. Its Look names the cell it is modelled
    // on, with payload 0 standing in when Look is negative; a cell with contents takes the look of
    // its first one.
    const bool fresh = g.Contents.empty();
    const TCellPayload& look = Shape.Payloads[static_cast<size_t>(
        fresh ? std::max(g.Look, 0) : g.Contents.front())];
    QTextCursor first = cell.firstCursorPosition();
    // The cell's first paragraph existed before the fragment went in, so its format is set by
    // hand.
    first.setBlockFormat(look.FirstBlock);
    QTextCharFormat f = look.Format;
    if (fresh) {
      // A new cell types in the look of its model's first text; a text
      // highlight is no cell background.
      QTextCharFormat text = look.FirstText;
      text.clearProperty(QTextFormat::BackgroundBrush);
      // The cell's own format goes on top, so where both set a property the cell's value wins.
      text.merge(look.Format);
      f = text;
    }
    cell.setFormat(f);
  }
  return table;
}

// Replaces Table by a table of Shape at its place; returns the new table.
QTextTable* Rebuild(QTextTable* Table, const TTableShape& Shape) {
  QTextDocument* doc = Table->document();
  // The table's frame begins one position before its first cell. The place must be read before the
  // removal, as the old table can't be asked afterwards.
  const int pos = Table->firstPosition() - 1;
  Table->removeRows(0, Table->rows());  // the whole table goes
  QTextCursor c(doc);
  c.setPosition(pos);
  return BuildAt(c, Shape);
}

}  // namespace

void InitTableLook(TNoteTable& Table, int32_t WidthCode) {
  Table.BestWidth = std::max(WidthCode, kFullWidthCode);
  Table.BorderWidth = 1;
  Table.BorderColor = clWindowText;
  Table.CellBorderWidth = 1;
  Table.CellPadding = 1;
  Table.CellSpacing = 0;
  Table.HeadingRows = 0;
  Table.BackColor = clNone;
}

void FitCellsToWidth(TNoteTable& Table, int32_t Available) {
  // The column check also keeps the division below from a zero divisor.
  if (Table.BestWidth != 0 || Table.Cols < 1) return;
  // Counted in 64 bits, since the products could pass the 32-bit range. For 490 pixels and 3
  // columns with 1-pixel borders and no spacing: 490 - 2 - 0 - 6 = 482, and 482 / 3 = 160, with
  // the 2 spare pixels left unused.
  const int64_t room = int64_t{Available} - 2 * int64_t{Table.BorderWidth} -
                       int64_t{Table.Cols - 1} * Table.CellSpacing - int64_t{Table.Cols} * Table.CellBorderWidth * 2;
  const int64_t width = room / Table.Cols;
  if (width <= 0) return;  // a pixel width must be positive: no room leaves them automatic
  Table.ColumnWidths.assign(static_cast<size_t>(Table.Cols), static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX)));
}

TCellRange SelectedCells(const QTextCursor& Cursor, QTextTable& Table) {
  TCellRange r;
  // Without a cell selection Qt sets all four values to -1, so the counts tell whether there is
  // one. A text selection within a single cell counts as none.
  Cursor.selectedTableCells(&r.Row, &r.Rows, &r.Col, &r.Cols);
  if (r.Rows > 0 && r.Cols > 0) return r;
  QTextTableCell cell = Table.cellAt(Cursor);
  // The fields run Row, Rows, Col, Cols, so each start is followed by its span. A caret in a 2 x 2
  // merged cell at the top left gives {0, 2, 0, 2}. Cursor must be in Table.
  return TCellRange{cell.row(), cell.rowSpan(), cell.column(), cell.columnSpan()};
}

// ---- TTableCommands ----

TTableCommands::TTableCommands(TNoteEditor& Editor) : FEditor(Editor) {}

// Every command makes its edits through here, after its early returns, so a command that has
// nothing to do runs neither callback. Calls aren't meant to nest: AfterChange would run twice.
// Both callbacks may be empty, hence the checks, and AfterChange runs once the updating flag is
// down.
template <class F>
void TTableCommands::Change(F&& Body) {
  if (SetUpdatingControls) SetUpdatingControls(true);
  Body();
  if (SetUpdatingControls) SetUpdatingControls(false);
  if (AfterChange) AfterChange();
}

int32_t TTableCommands::AvailableWidth() const {
  QTextCursor c = FEditor.textCursor();
  QTextDocument* doc = FEditor.document();
  qreal width = 0;
  if (QTextTable* table = c.currentTable()) {
    // The text width of the cell being edited.
    QTextTableCell cell = table->cellAt(c);
    // The cell's first paragraph stands for the whole cell: its laid-out width plus its margins
    // and indent.
    QTextBlock block = cell.firstCursorPosition().block();
    const QTextBlockFormat bf = block.blockFormat();
    width = doc->documentLayout()->blockBoundingRect(block).width() + bf.leftMargin() + bf.rightMargin() +
            bf.textIndent();
  } else {
    const QTextFrameFormat root = doc->rootFrame()->frameFormat();
    width = doc->textWidth() - root.leftMargin() - root.rightMargin() - 2 * (root.border() + root.padding());
    // Qt gives a negative text width when none is set; the visible width is used then.
    if (doc->textWidth() < 0) width = FEditor.viewport()->width() - root.leftMargin() - root.rightMargin();
  }
  // The fraction is cut before the 10 pixels go: 480.7 gives 470. The result may be zero or
  // negative in a narrow place, which FitCellsToWidth answers with automatic columns.
  return static_cast<int32_t>(width) - 10;
}

bool TTableCommands::InsertTable(int32_t Rows, int32_t Cols, int32_t WidthCode) {
  if (!CanChange() || Rows < 1 || Cols < 1) return false;
  bool inserted = false;
  Change([&] {
    TNoteTable look;
    look.Rows = Rows;
    look.Cols = Cols;
    InitTableLook(look, WidthCode);
    // The width is measured before the insertion, while the caret is still at the place the table
    // will take and not in one of its cells.
    FitCellsToWidth(look, AvailableWidth());
    const QPalette palette = FEditor.palette();
    QTextCursor c = FEditor.textCursor();
    // Everything up to endEditBlock undoes as one step.
    c.beginEditBlock();
    QTextTable* table = c.insertTable(Rows, Cols, TableLookFormat(look, palette));
    if (table) {
      // Text typed in the new cells, and in an empty paragraph after the
      // table, is in the note's first text style, as it is stored and loaded
      // again; without it the editor would show it in its own font.
      const QTextCharFormat text = TextStyleFormat(FEditor.Styles().TextStyles.at(0), 0, palette);
      for (int r = 0; r < Rows; ++r)
        for (int k = 0; k < Cols; ++k) {
          QTextTableCell cell = table->cellAt(r, k);
          QTextTableCellFormat f = cell.format().toTableCellFormat();
          // The qualified name is needed: inside the class, plain SetCellBorders would find the
          // member command of that name.
          qbx::SetCellBorders(f, look, cbAll, palette);
          cell.setFormat(CellFormatTypingIn(text, f));
        }
      QTextCursor after(FEditor.document());
      // One past the table's last position is the start of the paragraph that follows it.
      after.setPosition(table->lastPosition() + 1);
      // A length of 1 is the paragraph's end mark alone, so a paragraph with text keeps its
      // format.
      if (after.block().length() == 1) after.setBlockCharFormat(text);
    }
    c.endEditBlock();
    if (table) {
      PutCaretIn(FEditor, *table, 0, 0);
      inserted = true;
    }
  });
  return inserted;
}

// Works in three stages within one Change: it reads the selection and the grid from the live
// table, applies Code to the grid alone, then builds the table again and places the caret. The
// select codes pass the first switch by its default and do their work in the second.
void TTableCommands::ModifyTable(int32_t Code) {
  if (!CanChange()) return;
  QTextCursor c = FEditor.textCursor();
  QTextTable* table = c.currentTable();
  if (!table) return;
  // Handed on before Change, because ReplicateRows makes its own Change and the callbacks would
  // otherwise run twice.
  if (Code == tcReplicateRows) {
    ReplicateRows(1);
    return;
  }
  Change([&] {
    // Selection and caret cell are kept as grid numbers, which outlive the old table; its cells
    // and positions don't.
    const TCellRange sel = SelectedCells(c, *table);
    const QTextTableCell editing = table->cellAt(c);
    const int32_t editRow = editing.row(), editCol = editing.column();
    QTextCursor edit = c;
    edit.beginEditBlock();
    TTableShape shape = ShapeOf(*table);
    TGrid& g = shape.Grid;
    // rebuild means the grid may replace the table, whole that the table goes without a successor.
    bool rebuild = true, whole = false;
    switch (Code) {
      case tcInsertColLeft: g.InsertCols(sel.Col, 1); break;
      // Past the last selected column, counting spans: a caret in a cell over columns 0 and 1
      // inserts at column 2.
      case tcInsertColRight: g.InsertCols(sel.Col + sel.Cols, 1); break;
      case tcInsertRowAbove: g.InsertRows(sel.Row, 1); break;
      case tcInsertRowBelow: g.InsertRows(sel.Row + sel.Rows, 1); break;
      case tcDeleteCols:
        whole = sel.Col == 0 && sel.Cols >= g.Cols;  // every column: the whole table
        if (!whole) {
          g.DeleteCols(sel.Col, sel.Cols);
          // Cells that spanned the deleted columns can leave rows or columns in which no cell
          // begins; these go too.
          g.DeleteEmptyRowsAndCols();
        }
        break;
      case tcDeleteRows:
        whole = sel.Row == 0 && sel.Rows >= g.Rows;
        if (!whole) {
          g.DeleteRows(sel.Row, sel.Rows);
          g.DeleteEmptyRowsAndCols();
        }
        break;
      case tcDeleteTable: whole = true; break;
      case tcMergeCells:
        // A single grid place has nothing to merge with, and the grid isn't asked.
        rebuild = sel.Rows * sel.Cols > 1 && g.Merge(sel.Row, sel.Col, sel.Rows, sel.Cols);
        if (rebuild) g.DeleteEmptyRowsAndCols();
        break;
      case tcSplitToNumbers: {
        TCellRange r = sel;
        if (Split.MergeFirst && sel.Rows * sel.Cols > 1) g.Merge(sel.Row, sel.Col, sel.Rows, sel.Cols);
        // The number of columns the split leaves in the range is carried into the split by rows,
        // so that this reaches every new piece. One cell split into 3 columns and 2 rows has
        // r.Cols at 3 when the rows are cut, which makes six cells.
        if (Split.Cols > 1) r.Cols = g.SplitVertically(r.Row, r.Col, r.Rows, r.Cols, Split.Cols);
        if (Split.Rows > 1) r.Rows = g.SplitHorizontally(r.Row, r.Col, r.Rows, r.Cols, Split.Rows);
        g.DeleteEmptyRowsAndCols();
        break;
      }
      case tcSplitToOriginal: g.Unmerge(sel.Row, sel.Col, sel.Rows, sel.Cols, Split.ToOrigRows, Split.ToOrigCols); break;
      default: rebuild = false; break;
    }
    if (whole) {
      table->removeRows(0, table->rows());
      table = nullptr;
    } else if (rebuild && g.Valid()) {
      table = Rebuild(table, shape);
    }
    edit.endEditBlock();
    // Once the table is deleted there is no cell to put the caret in.
    if (!table) return;
    // The new table can be smaller than the old one. If the last of 3 rows is deleted with the
    // caret in it, row 2 is brought down to lastRow 1.
    const int32_t lastRow = table->rows() - 1, lastCol = table->columns() - 1;
    auto rowIn = [&](int32_t R) { return std::clamp(R, 0, lastRow); };
    auto colIn = [&](int32_t C) { return std::clamp(C, 0, lastCol); };
    switch (Code) {
      case tcSelectTable: SelectRange(FEditor, *table, 0, 0, lastRow, lastCol); break;
      case tcSelectCols: SelectRange(FEditor, *table, 0, sel.Col, lastRow, sel.Col + sel.Cols - 1); break;
      case tcSelectRows: SelectRange(FEditor, *table, sel.Row, 0, sel.Row + sel.Rows - 1, lastCol); break;
      case tcSelectCell: {
        QTextTableCell cell = table->cellAt(c);
        QTextCursor s = cell.firstCursorPosition();
        s.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        FEditor.setTextCursor(s);
        break;
      }
      case tcMergeCells:
      case tcSplitToNumbers:
      case tcSplitToOriginal: PutCaretIn(FEditor, *table, rowIn(sel.Row), colIn(sel.Col)); break;
      // The new column pushed the edited cell one to the right, and the caret follows it: from
      // column 1 to column 2. A row inserted above does the same downwards.
      case tcInsertColLeft: PutCaretIn(FEditor, *table, rowIn(editRow), colIn(editCol + 1)); break;
      case tcInsertRowAbove: PutCaretIn(FEditor, *table, rowIn(editRow + 1), colIn(editCol)); break;
      default:
        // Rows and columns added after the selection leave the edited cell's numbers alone, and
        // after a deletion the clamp finds the nearest place. An unknown code leaves the caret
        // where it is.
        if (rebuild) PutCaretIn(FEditor, *table, rowIn(editRow), colIn(editCol));
        break;
    }
  });
}

void TTableCommands::ReplicateRows(int32_t Copies) {
  if (!CanChange() || Copies < 1) return;
  QTextCursor c = FEditor.textCursor();
  QTextTable* table = c.currentTable();
  if (!table) return;
  const int32_t heading = std::clamp(table->format().headerRowCount(), 0, table->rows());
  const int32_t body = table->rows() - heading;
  if (body < 1) return;
  Change([&] {
    QTextCursor edit = c;
    edit.beginEditBlock();
    TTableShape shape = ShapeOf(*table);
    // For 4 rows with 1 heading row and one copy, rows 1 to 3 are appended and the grid has 7
    // rows.
    shape.Grid.AppendCopies(heading, body, Copies);
    shape.Grid.DeleteEmptyRowsAndCols();
    if (shape.Grid.Valid()) table = Rebuild(table, shape);
    edit.endEditBlock();
    // The caret goes to the first body row, whose number the copies below it don't change.
    PutCaretIn(FEditor, *table, heading, 0);
  });
}

// Reads the looks of all selected cells first, hands them to Set together, then writes them back.
// Set can therefore judge the selection as a whole before it changes a cell, as the border toggle
// does. Formats change in place and the table is not built again, so its pointer and the selection
// stay good.
template <class F>
void TTableCommands::ChangeSelectedCells(F&& Set) {
  if (!CanChange()) return;
  QTextCursor c = FEditor.textCursor();
  QTextTable* table = c.currentTable();
  if (!table) return;
  Change([&] {
    const TCellRange sel = SelectedCells(c, *table);
    const TNoteTable look = LookOf(*table);
    std::vector<std::pair<TCellRect, TNoteCell>> cells;
    for (const TCellRect& rect : MainCells(*table)) {
      if (!Inside(rect, sel)) continue;
      TNoteCell model;
      ReadCellLook(table->cellAt(rect.Row, rect.Col).format().toTableCellFormat(), model);
      cells.emplace_back(rect, model);
    }
    Set(cells);
    c.beginEditBlock();
    for (const auto& [rect, model] : cells) {
      QTextTableCell cell = table->cellAt(rect.Row, rect.Col);
      // Starts from the cell's present format, so that properties outside the look are kept.
      QTextTableCellFormat f = cell.format().toTableCellFormat();
      SetCellLook(f, look, model, FEditor.palette());
      cell.setFormat(f);
    }
    c.endEditBlock();
  });
}

void TTableCommands::SetCellVAlign(TCellVAlign Align) {
  ChangeSelectedCells([Align](auto& Cells) {
    for (auto& cell : Cells) cell.second.VAlign = Align;
  });
}

void TTableCommands::SetCellBorders(uint8_t Sides, bool Toggle) {
  ChangeSelectedCells([Sides, Toggle](auto& Cells) {
    bool allHave = true;
    // Every bit of Sides must be there; a cell with one of two asked sides counts as lacking.
    for (const auto& cell : Cells) allHave = allHave && (cell.second.Borders & Sides) == Sides;
    for (auto& cell : Cells) {
      uint8_t& b = cell.second.Borders;
      // Toggling cbLeft on cells with cbAll and cbTop first gives cbAll and cbTop | cbLeft, as one
      // cell lacked it. Toggling again takes it from both. Without Toggle the cell gets exactly
      // Sides and loses the rest.
      b = !Toggle ? Sides : static_cast<uint8_t>(allHave ? b & ~Sides : b | Sides);
    }
  });
}

// ---- properties, sorting, splitting ----

bool TTableCommands::ReadTableProps(TTableProps& Props) const {
  QTextCursor c = FEditor.textCursor();
  QTextTable* table = c.currentTable();
  if (!table) return false;
  Props = TTableProps{};
  Props.Table = LookOf(*table);
  const TCellRange sel = SelectedCells(c, *table);
  bool first = true;
  // Starts with every side and is narrowed by each cell, while BordersAny starts empty and grows.
  Props.BordersAll = cbAll;
  for (const TCellRect& rect : MainCells(*table)) {
    if (!Inside(rect, sel)) continue;
    TNoteCell cell;
    ReadCellLook(table->cellAt(rect.Row, rect.Col).format().toTableCellFormat(), cell);
    if (first) {
      Props.CellBackColor = cell.BackColor;
      Props.CellVAlign = cell.VAlign;
    } else {
      // An empty optional differs from every value, so a mixed field stays empty: for colours A,
      // B, A the third cell can't bring A back.
      if (Props.CellBackColor != cell.BackColor) Props.CellBackColor.reset();
      if (Props.CellVAlign != cell.VAlign) Props.CellVAlign.reset();
    }
    Props.BordersAll &= cell.Borders;
    Props.BordersAny |= cell.Borders;
    first = false;
  }
  // With no cell wholly in the selection, the starting value would claim sides that no cell shows.
  if (first) Props.BordersAll = 0;
  const std::vector<int32_t>& widths = Props.Table.ColumnWidths;
  for (int32_t k = sel.Col; k < sel.Col + sel.Cols && k < Props.Table.Cols; ++k) {
    const int32_t w = widths.empty() ? 0 : widths[static_cast<size_t>(k)];
    if (k == sel.Col) {
      Props.ColumnWidth = w;
    } else if (Props.ColumnWidth != w) {
      Props.ColumnWidth.reset();
      break;
    }
  }
  return true;
}

bool TTableCommands::SetTableProps(const TNoteTable& Look, const TCellChanges& Cells) {
  if (!CanChange()) return false;
  QTextCursor c = FEditor.textCursor();
  QTextTable* table = c.currentTable();
  if (!table) return false;
  const TNoteTable old = LookOf(*table);
  // Starts from the table's own look, so Rows, Cols and the column widths of the caller's Look
  // play no part.
  TNoteTable look = old;
  auto line = [](int32_t V) { return std::clamp(V, 0, kMaxTableLine); };
  look.BestWidth = std::max(Look.BestWidth, kFullWidthCode);
  look.BorderWidth = line(Look.BorderWidth);
  look.BorderColor = Look.BorderColor;
  look.CellBorderWidth = line(Look.CellBorderWidth);
  look.CellPadding = line(Look.CellPadding);
  look.CellSpacing = line(Look.CellSpacing);
  look.BackColor = Look.BackColor;
  look.HeadingRows = std::clamp(Look.HeadingRows, 0, old.Rows);
  const TCellRange sel = SelectedCells(c, *table);
  if (Cells.ColumnWidth) {
    std::vector<int32_t>& widths = look.ColumnWidths;
    // An empty list means automatic columns; it needs an entry for each before one can be set.
    if (widths.empty()) widths.assign(static_cast<size_t>(look.Cols), 0);
    const int32_t code = std::max(*Cells.ColumnWidth, kFullWidthCode);
    for (int32_t k = std::max(sel.Col, 0); k < sel.Col + sel.Cols && k < look.Cols; ++k) widths[static_cast<size_t>(k)] = code;
    // All zeros and an empty list mean the same. Using the empty form keeps the comparison with
    // old from seeing a change where there is none.
    if (std::all_of(widths.begin(), widths.end(), [](int32_t w) { return w == 0; })) widths.clear();
  }
  // Every cell is drawn again, as its sides take the table's border colour
  // and width; the selected ones take the changes.
  std::vector<std::pair<TCellRect, TNoteCell>> cells;
  bool changed = !(look == old);
  for (const TCellRect& rect : MainCells(*table)) {
    TNoteCell model;
    ReadCellLook(table->cellAt(rect.Row, rect.Col).format().toTableCellFormat(), model);
    if (Inside(rect, sel)) {
      const TNoteCell before = model;
      if (Cells.BackColor) model.BackColor = *Cells.BackColor;
      if (Cells.VAlign) model.VAlign = *Cells.VAlign;
      // Off is applied after on, so a side named in both ends up off.
      model.Borders = static_cast<uint8_t>(((model.Borders | Cells.BordersOn) & ~Cells.BordersOff) & cbAll);
      changed = changed || !(model == before);
    }
    cells.emplace_back(rect, std::move(model));
  }
  // Leaves before Change, so no undo step is made and no callback runs.
  if (!changed) return false;
  Change([&] {
    const QPalette palette = FEditor.palette();
    c.beginEditBlock();
    QTextTableFormat f = table->format();
    // The fields the look may leave unset go first, so that none stays.
    for (int p : {int{QTextFormat::FrameWidth}, int{QTextFormat::BackgroundBrush}, int{QTextFormat::FrameBorderStyle},
                  int{QTextFormat::FrameBorderBrush}, int{QTextFormat::TableBorderCollapse},
                  int{QTextFormat::TableColumnWidthConstraints}})
      f.clearProperty(p);
    f.merge(TableLookFormat(look, palette));
    table->setFormat(f);
    for (const auto& [rect, model] : cells) {
      QTextTableCell cell = table->cellAt(rect.Row, rect.Col);
      QTextTableCellFormat cf = cell.format().toTableCellFormat();
      SetCellLook(cf, look, model, palette);
      cell.setFormat(cf);
    }
    c.endEditBlock();
  });
  return true;
}

bool TTableCommands::SortRows(const TSortOptions& Options) {
  if (!CanChange()) return false;
  QTextCursor c = FEditor.textCursor();
  QTextTable* table = c.currentTable();
  if (!table) return false;
  // All up to the order is worked out on a copy, so a sort that changes nothing leaves the
  // document alone.
  TTableShape shape = ShapeOf(*table);
  TGrid& g = shape.Grid;
  const int32_t heading = std::clamp(shape.Format.headerRowCount(), 0, g.Rows);
  const std::vector<TRowGroup> groups = RowGroups(g, heading);
  // One group has no other to change places with.
  if (groups.size() < 2) return false;
  const int32_t col = std::clamp(Options.Col, 0, g.Cols - 1);
  std::vector<QString> keys;
  for (const TRowGroup& r : groups) {
    const TGridCell* cell = g.At(r.First, col);
    // A group sorts by the text of its first row in the column. A place without a cell or contents
    // gives an empty key.
    keys.push_back(cell && !cell->Contents.empty()
                       ? shape.Payloads[static_cast<size_t>(cell->Contents.front())].Content.toPlainText()
                       : QString());
  }
  const std::vector<size_t> order = SortedOrder(keys, Options);
  // The order holds group indexes, so ascending means unmoved: {0, 1, 2} is the present order of
  // three groups.
  if (std::is_sorted(order.begin(), order.end())) return false;
  Change([&] {
    QTextCursor edit = c;
    edit.beginEditBlock();
    ReorderRowGroups(g, groups, order);
    if (g.Valid()) table = Rebuild(table, shape);
    edit.endEditBlock();
    PutCaretIn(FEditor, *table, groups.front().First, col);
  });
  return true;
}

bool TTableCommands::SplitTable() {
  if (!CanChange()) return false;
  QTextCursor c = FEditor.textCursor();
  QTextTable* table = c.currentTable();
  if (!table) return false;
  const TCellRange sel = SelectedCells(c, *table);
  const int32_t row = sel.Row, col = std::max(sel.Col, 0);
  // Row 0 has nothing above it to stay behind as the upper table.
  if (row <= 0 || row >= table->rows()) return false;
  Change([&] {
    QTextCursor edit = c;
    edit.beginEditBlock();
    TTableShape upper = ShapeOf(*table);
    TTableShape lower;
    // The rows above the cut stay in the upper grid and the rest are returned.
    lower.Grid = upper.Grid.SplitOffRows(row);
    // Both grids number the same payloads, so each table gets the whole list and no index has to
    // be changed.
    lower.Payloads = upper.Payloads;
    lower.Format = upper.Format;
    lower.Format.setHeaderRowCount(0);
    QTextTable* top = Rebuild(table, upper);
    // A table inserted at the start of the paragraph after the first comes
    // with an empty paragraph of its own before it, between the two.
    QTextCursor after(top->document());
    after.setPosition(top->lastPosition() + 1);
    QTextTable* bottom = BuildAt(after, lower);
    edit.endEditBlock();
    PutCaretIn(FEditor, *bottom, 0, std::min(col, bottom->columns() - 1));
  });
  return true;
}

}  // namespace qbx

