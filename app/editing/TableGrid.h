// TableGrid: the structure of a table as a grid of cells with spans, and the
// changes the table commands make to it: inserting and deleting rows and
// columns, merging, splitting and unmerging cells, removing the rows and
// columns that no cell begins in, and appending copies of rows. Each cell
// carries the number of its content (its payload); cells made by a change
// carry the payload of the cell they take their look from, flagged empty.
//
// The editor's own table operations mishandle grids with a row or column
// that no cell begins in (they lose the row count and move merged cells), so
// the commands change this model and the table is built again from it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace qbx {

struct TGridCell {
  int32_t Row = 0, Col = 0, RowSpan = 1, ColSpan = 1;
  // The contents the cell holds, in order (merging joins them); a new cell
  // holds none.
  std::vector<int32_t> Contents;
  // The cell whose look (formats) a cell takes: its own payload, or for a
  // new cell a neighbour's.
  int32_t Look = -1;
};

struct TGrid {
  int32_t Rows = 0, Cols = 0;
  std::vector<TGridCell> Cells;
  // The width code of each column; empty when none is set.
  std::vector<int32_t> ColumnWidths;

  // The cell covering a place, or nullptr.
  const TGridCell* At(int32_t Row, int32_t Col) const;
  TGridCell* At(int32_t Row, int32_t Col);
  // Whether the cells cover every place exactly once.
  bool Valid() const;
  // Cells sorted into row order, then column order.
  void Sort();

  void InsertCols(int32_t At, int32_t Count);
  void InsertRows(int32_t At, int32_t Count);
  void DeleteCols(int32_t At, int32_t Count);
  void DeleteRows(int32_t At, int32_t Count);
  // The cells wholly inside the rectangle become one, holding all their
  // contents in row order; false when the rectangle cuts a cell.
  bool Merge(int32_t Row, int32_t Col, int32_t Rows, int32_t Cols);
  // Every cell wholly inside the rectangle is split into N cells side by
  // side (vertically) or one above the other (horizontally), the grid
  // growing by N - 1 lines for each line of the rectangle, so that cells
  // beside it widen or lengthen. Returns the rectangle's new extent
  // (Cols or Rows).
  int32_t SplitVertically(int32_t Row, int32_t Col, int32_t Rows, int32_t Cols, int32_t N);
  int32_t SplitHorizontally(int32_t Row, int32_t Col, int32_t Rows, int32_t Cols, int32_t N);
  // The merged cells wholly inside the rectangle shrink to one row (ToRows)
  // and one column (ToCols); the places they leave get new cells.
  void Unmerge(int32_t Row, int32_t Col, int32_t Rows, int32_t Cols, bool ToRows, bool ToCols);
  // Removes the rows and the columns that no cell begins in.
  void DeleteEmptyRowsAndCols();
  // Rows [From, From + Count) appended Copies times, each cell as a new
  // cell with the look and spans of its source.
  void AppendCopies(int32_t From, int32_t Count, int32_t Copies);
  // Rows [At, Rows) taken off into a grid of their own, with the column
  // widths of this one. A cell that reaches across row At is cut there: its
  // upper part keeps the contents, the lower part is a new cell of its look.
  TGrid SplitOffRows(int32_t At);
  // Row R becomes row NewRow[R]. NewRow must be a permutation of the rows
  // that moves the rows of every cell spanning rows together, in order.
  void MoveRows(const std::vector<int32_t>& NewRow);

private:
  // Rows become columns and columns rows.
  void Transpose();
  // Change run on the transposed grid, so that a change of columns acts on
  // rows; the column widths stay with the columns.
  void Transposed(const std::function<void()>& Change);
  void DeleteEmptyCols();
};

}  // namespace qbx
