// TableCommands: making tables and changing their structure in the note
// editor's text document: the look every new table gets, fitting its cells
// to the width at hand, inserting it at the caret, and the table commands by
// their codes (insert and delete rows and columns, delete the table, merge,
// split, select, replicate rows), with the cell alignment and cell border
// commands of the Table menu, the table properties, sorting the rows and
// splitting the table in two.
#pragma once

#include <QTextCursor>

#include <cstdint>
#include <functional>
#include <optional>

#include "app/editing/NoteDocument.h"
#include "app/editing/TableSort.h"

class QTextTable;

namespace qbx {

class TNoteEditor;

// The codes of ModifyTable, the Tags of the table commands.
enum TTableCommand : int32_t {
  tcInsertColLeft = 1, tcInsertColRight = 2, tcInsertRowAbove = 3, tcInsertRowBelow = 4,
  tcDeleteCols = 5, tcDeleteRows = 6, tcDeleteTable = 7, tcMergeCells = 8,
  tcSplitToNumbers = 9, tcSplitToOriginal = 10,
  tcSelectTable = 11, tcSelectCols = 12, tcSelectRows = 13, tcSelectCell = 14,
  tcReplicateRows = 15,
};

// The choices of the Split Cells dialog that codes 9 and 10 read.
struct TSplitChoice {
  int32_t Cols = 2, Rows = 2;
  bool MergeFirst = false;
  bool ToOrigCols = false, ToOrigRows = false;  // checked and enabled
};

// The look of every new table, for a width code (codes below -100 become
// -100): flat lines of the window text colour, 1 pixel around the table and
// around each cell, cell padding 1, no spacing, no heading rows.
void InitTableLook(TNoteTable& Table, int32_t WidthCode);

// For a table of best width 0 only: every column gets the pixel width
// (Available - 2 x border - (columns - 1) x cell spacing - columns x cell
// border x 2) / columns. A width that would not be positive leaves the
// columns automatic.
void FitCellsToWidth(TNoteTable& Table, int32_t Available);

// A rectangle of grid places: the selected cells of a table.
struct TCellRange {
  int32_t Row = 0, Rows = 0, Col = 0, Cols = 0;
};

// The selected cells of Cursor's table: its cell selection, else the cell
// being edited with its spans.
TCellRange SelectedCells(const QTextCursor& Cursor, QTextTable& Table);

// What the table properties show of the table at the caret: its table-wide
// look and the common look of the selected cells.
struct TTableProps {
  TNoteTable Table;  // Rows, Cols and the table-wide fields; no cells
  // The selected cells' common values; nothing where they differ.
  std::optional<int32_t> CellBackColor;
  std::optional<TCellVAlign> CellVAlign;
  // The sides (cbLeft ...) that every selected cell shows, and that any does.
  uint8_t BordersAll = 0, BordersAny = 0;
  // The width code of the selected cells' columns; nothing when they differ.
  std::optional<int32_t> ColumnWidth;
};

// The changes asked of the selected cells; what is absent stays as it is.
struct TCellChanges {
  std::optional<int32_t> BackColor;
  std::optional<TCellVAlign> VAlign;
  uint8_t BordersOn = 0, BordersOff = 0;  // sides switched on, switched off
  std::optional<int32_t> ColumnWidth;     // width code of their columns
};

// The widest table border, cell border, padding and spacing in pixels.
inline constexpr int32_t kMaxTableLine = 100;

// The table commands on the note editor.
class TTableCommands {
public:
  // Editor: not owned, outlives this object.
  explicit TTableCommands(TNoteEditor& Editor);

  // Whether the editor may be changed (the base is writable); read by every
  // command.
  std::function<bool()> CanChange = [] { return true; };
  // Set around every change (the formatting controls' UpdatingControls).
  std::function<void(bool)> SetUpdatingControls;
  // Run after every change: UpdateEditorUI and RefreshCaretInfo.
  std::function<void()> AfterChange;
  // The Split Cells dialog's choices for codes 9 and 10.
  TSplitChoice Split;

  // A table of Rows x Cols at the caret, in the look of InitTableLook for
  // WidthCode and fitted to the width at hand, with the caret in its first
  // cell. Returns false when nothing was inserted.
  bool InsertTable(int32_t Rows, int32_t Cols, int32_t WidthCode);

  // The table command of Code (TTableCommand). Nothing happens when the
  // caret is not in a table or the editor may not be changed.
  void ModifyTable(int32_t Code);

  // The body of the table at the caret (the rows below its heading rows)
  // appended Copies times, with the cells' formats, merges and first
  // paragraph formats kept and their contents empty, as one undo step.
  // Nothing happens without a body.
  void ReplicateRows(int32_t Copies);

  // The Align Cell Content items: the selected cells' vertical alignment.
  void SetCellVAlign(TCellVAlign Align);
  // The Cell Borders items: the sides of the selected cells shown (Sides,
  // a mask of cbLeft ...) or, with Toggle, the sides of Sides switched on
  // when any selected cell lacks one and off otherwise.
  void SetCellBorders(uint8_t Sides, bool Toggle);

  // The look of the table at the caret and of its selected cells; false
  // when the caret is in no table.
  bool ReadTableProps(TTableProps& Props) const;
  // The table-wide fields of Look (width code, border width and colour,
  // cell border width, padding, spacing, background, heading rows) set on
  // the table at the caret and Cells on its selected cells, as one undo
  // step; widths are kept within 0 to kMaxTableLine and the heading rows
  // within the table. False when nothing changed.
  bool SetTableProps(const TNoteTable& Look, const TCellChanges& Cells);

  // The body rows of the table at the caret (below its heading rows)
  // sorted by the text of a column, as one undo step; rows that a cell
  // spanning rows joins move together. False when the order stays.
  bool SortRows(const TSortOptions& Options);

  // The table at the caret cut in two above the caret's row, with an empty
  // paragraph between; the lower table has no heading rows and the caret in
  // its first row. One undo step; false in the first row.
  bool SplitTable();

  // The available width at the caret: the text width of the table cell
  // being edited or of the note, less 10 pixels.
  int32_t AvailableWidth() const;

private:
  template <class F>
  void Change(F&& Body);
  // The looks of the selected cells changed by Set, as one undo step.
  template <class F>
  void ChangeSelectedCells(F&& Set);

  TNoteEditor& FEditor;  // not owned
};

}  // namespace qbx
