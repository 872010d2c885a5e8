// TableGrid: the changes of a table's grid of cells.
#include "app/editing/TableGrid.h"

#include <algorithm>
#include <functional>

namespace qbx {

namespace {

// The area is half-open, Row to Row + Rows, so a cell ending exactly on its far edge still counts
// as inside.
bool Inside(const TGridCell& C, int32_t Row, int32_t Col, int32_t Rows, int32_t Cols) {
  return C.Row >= Row && C.Col >= Col && C.Row + C.RowSpan <= Row + Rows && C.Col + C.ColSpan <= Col + Cols;
}

// True if the cell and the area share at least one place. Cells that only meet along an edge don't
// touch, because both comparisons are strict.
bool Touches(const TGridCell& C, int32_t Row, int32_t Col, int32_t Rows, int32_t Cols) {
  return C.Row < Row + Rows && Row < C.Row + C.RowSpan && C.Col < Col + Cols && Col < C.Col + C.ColSpan;
}

// Where grid line X goes when each of the lines [First, First + Count)
// becomes N.
int32_t Spread(int32_t X, int32_t First, int32_t Count, int32_t N) {
  if (X <= First) return X;
  if (X <= First + Count) return First + (X - First) * N;
  return X + (N - 1) * Count;
}

// Places no cell covers get a new cell that looks like its neighbour on the
// left, else above, else the first cell.
void FillGaps(TGrid& G) {
  // -2 marks a place that no cell covers. It has to differ from -1, which is a look a cell can get
  // here.
  std::vector<int32_t> look(static_cast<size_t>(G.Rows) * static_cast<size_t>(G.Cols), -2);
  auto at = [&](int32_t R, int32_t C) -> int32_t& { return look[static_cast<size_t>(R) * G.Cols + C]; };
  for (const TGridCell& c : G.Cells)
    for (int32_t r = c.Row; r < c.Row + c.RowSpan; ++r)
      for (int32_t k = c.Col; k < c.Col + c.ColSpan; ++k)
        if (r >= 0 && r < G.Rows && k >= 0 && k < G.Cols) at(r, k) = c.Look;
  const int32_t first = G.Cells.empty() ? -1 : G.Cells.front().Look;
  for (int32_t r = 0; r < G.Rows; ++r)
    for (int32_t k = 0; k < G.Cols; ++k) {
      if (at(r, k) != -2) continue;
      int32_t l = k > 0 && at(r, k - 1) != -2 ? at(r, k - 1) : r > 0 && at(r - 1, k) != -2 ? at(r - 1, k) : first;
      TGridCell cell;
      cell.Row = r;
      cell.Col = k;
      cell.Look = l;
      G.Cells.push_back(cell);
      // Writing the look back lets the next gap in a run inherit it, so a whole inserted block
      // takes the look of the cell before it.
      at(r, k) = l;
    }
  G.Sort();
}

void InsertWidths(TGrid& G, int32_t At, int32_t Count) {
  if (G.ColumnWidths.empty()) return;
  // New columns copy the width of the column to their left, or of the first column when inserted
  // at the front.
  const int32_t from = std::clamp(At > 0 ? At - 1 : At, 0, static_cast<int32_t>(G.ColumnWidths.size()) - 1);
  G.ColumnWidths.insert(G.ColumnWidths.begin() + At, static_cast<size_t>(Count), G.ColumnWidths[static_cast<size_t>(from)]);
}

}  // namespace

// Finds the cell covering the place, not just one starting there, so a merged cell is found from
// any of its places. The pointer goes into Cells and is lost when that vector is rebuilt or grows.
const TGridCell* TGrid::At(int32_t Row, int32_t Col) const {
  for (const TGridCell& c : Cells)
    if (Touches(c, Row, Col, 1, 1)) return &c;
  return nullptr;
}

TGridCell* TGrid::At(int32_t Row, int32_t Col) {
  return const_cast<TGridCell*>(static_cast<const TGrid*>(this)->At(Row, Col));
}

// A valid grid has every place covered exactly once: a gap leaves a count of 0, an overlap gives
// 2. The bounds test comes first so that the counting can't index outside the grid.
bool TGrid::Valid() const {
  if (Rows < 1 || Cols < 1) return false;
  std::vector<int> covered(static_cast<size_t>(Rows) * static_cast<size_t>(Cols), 0);
  for (const TGridCell& c : Cells) {
    if (c.Row < 0 || c.Col < 0 || c.RowSpan < 1 || c.ColSpan < 1 || c.Row + c.RowSpan > Rows || c.Col + c.ColSpan > Cols)
      return false;
    for (int32_t r = c.Row; r < c.Row + c.RowSpan; ++r)
      for (int32_t k = c.Col; k < c.Col + c.ColSpan; ++k) ++covered[static_cast<size_t>(r) * Cols + k];
  }
  return std::all_of(covered.begin(), covered.end(), [](int n) { return n == 1; });
}

void TGrid::Transpose() {
  std::swap(Rows, Cols);
  for (TGridCell& c : Cells) {
    std::swap(c.Row, c.Col);
    std::swap(c.RowSpan, c.ColSpan);
  }
}

// Lets row operations reuse the column code. Change sees rows as columns, so it must pass its
// coordinates swapped, and it finds ColumnWidths empty, which makes the column code skip its width
// updates. Transposing swaps the sort keys, hence the final Sort.
void TGrid::Transposed(const std::function<void()>& Change) {
  // The column widths belong to the columns, which are rows meanwhile.
  std::vector<int32_t> widths = std::move(ColumnWidths);
  ColumnWidths.clear();
  Transpose();
  Change();
  Transpose();
  ColumnWidths = std::move(widths);
  Sort();
}

void TGrid::Sort() {
  std::stable_sort(Cells.begin(), Cells.end(),
                   [](const TGridCell& A, const TGridCell& B) { return A.Row != B.Row ? A.Row < B.Row : A.Col < B.Col; });
}

void TGrid::InsertCols(int32_t At, int32_t Count) {
  if (Count < 1) return;
  At = std::clamp(At, 0, Cols);
  // Cells at or after the insertion move right, and a cell that spans across it grows. With At 2
  // and Count 1, a cell on columns 1 and 2 becomes three wide, while one ending at column 1 stays
  // and leaves a gap for FillGaps.
  for (TGridCell& c : Cells) {
    if (c.Col >= At)
      c.Col += Count;
    else if (c.Col + c.ColSpan > At)
      c.ColSpan += Count;
  }
  InsertWidths(*this, At, Count);
  Cols += Count;
  FillGaps(*this);
}

void TGrid::InsertRows(int32_t At, int32_t Count) {
  Transposed([&] { InsertCols(At, Count); });
}

void TGrid::DeleteCols(int32_t At, int32_t Count) {
  // The end is taken before At is clamped, so At -1 with Count 2 deletes only column 0.
  const int32_t end = std::min(At + Count, Cols);
  At = std::max(At, 0);
  if (end <= At) return;
  const int32_t n = end - At;
  std::vector<TGridCell> kept;
  for (TGridCell c : Cells) {
    const int32_t overlap = std::max(0, std::min(c.Col + c.ColSpan, end) - std::max(c.Col, At));
    if (overlap == c.ColSpan) continue;
    // A cell that starts in the deleted range moves to its front with what remains of its span.
    // Deleting columns 2 to 4, a cell on columns 3 to 6 loses two and ends up at column 2 with
    // span 2.
    c.Col = c.Col < At ? c.Col : c.Col >= end ? c.Col - n : At;
    c.ColSpan -= overlap;
    kept.push_back(std::move(c));
  }
  Cells = std::move(kept);
  if (!ColumnWidths.empty()) ColumnWidths.erase(ColumnWidths.begin() + At, ColumnWidths.begin() + end);
  Cols -= n;
  FillGaps(*this);
}

void TGrid::DeleteRows(int32_t At, int32_t Count) {
  Transposed([&] { DeleteCols(At, Count); });
}

bool TGrid::Merge(int32_t Row, int32_t Col, int32_t Rows_, int32_t Cols_) {
  // A cell only partly in the area refuses the merge before anything has changed.
  for (const TGridCell& c : Cells)
    if (Touches(c, Row, Col, Rows_, Cols_) && !Inside(c, Row, Col, Rows_, Cols_)) return false;
  // Contents are joined in cell order, so sorting makes that order row by row, left to right.
  Sort();
  TGridCell* first = nullptr;
  std::vector<TGridCell> kept;
  std::vector<int32_t> contents;
  for (TGridCell& c : Cells) {
    if (!Inside(c, Row, Col, Rows_, Cols_)) continue;
    contents.insert(contents.end(), c.Contents.begin(), c.Contents.end());
  }
  for (TGridCell& c : Cells) {
    if (Inside(c, Row, Col, Rows_, Cols_) && !(c.Row == Row && c.Col == Col)) continue;
    kept.push_back(std::move(c));
  }
  Cells = std::move(kept);
  // Looked up only now, as Cells has just been replaced. The top left cell survives and keeps its
  // look.
  first = At(Row, Col);
  if (!first) return false;
  first->RowSpan = Rows_;
  first->ColSpan = Cols_;
  first->Contents = std::move(contents);
  return true;
}

int32_t TGrid::SplitVertically(int32_t Row, int32_t Col, int32_t Rows_, int32_t Cols_, int32_t N) {
  if (N <= 1) return Cols_;
  std::vector<TGridCell> out;
  for (TGridCell& c : Cells) {
    // Cells outside the area are stretched to the new grid lines, so those above or below still
    // line up with the split columns.
    const int32_t from = Spread(c.Col, Col, Cols_, N), to = Spread(c.Col + c.ColSpan, Col, Cols_, N);
    if (!Inside(c, Row, Col, Rows_, Cols_)) {
      c.Col = from;
      c.ColSpan = to - from;
      out.push_back(std::move(c));
      continue;
    }
    for (int32_t i = 0; i < N; ++i) {
      TGridCell part;
      part.Row = c.Row;
      part.RowSpan = c.RowSpan;
      part.Col = from + i * c.ColSpan;
      part.ColSpan = c.ColSpan;
      part.Look = c.Look;
      // Only the first part keeps the contents; the others share just the look.
      if (i == 0) part.Contents = c.Contents;
      out.push_back(std::move(part));
    }
  }
  Cells = std::move(out);
  if (!ColumnWidths.empty()) {
    // The split columns share their widths.
    std::vector<int32_t> widths;
    for (int32_t c = 0; c < static_cast<int32_t>(ColumnWidths.size()); ++c) {
      const bool split = c >= Col && c < Col + Cols_;
      // The division drops the remainder: a width of 100 split in three gives 33 each.
      for (int32_t i = 0; i < (split ? N : 1); ++i)
        widths.push_back(split ? ColumnWidths[static_cast<size_t>(c)] / N : ColumnWidths[static_cast<size_t>(c)]);
    }
    ColumnWidths = std::move(widths);
  }
  Cols += (N - 1) * Cols_;
  Sort();
  return Cols_ * N;
}

int32_t TGrid::SplitHorizontally(int32_t Row, int32_t Col, int32_t Rows_, int32_t Cols_, int32_t N) {
  int32_t extent = Rows_;
  // Rows and columns trade places in the arguments, and the result is the area's new number of
  // rows.
  Transposed([&] { extent = SplitVertically(Col, Row, Cols_, Rows_, N); });
  return extent;
}

void TGrid::Unmerge(int32_t Row, int32_t Col, int32_t Rows_, int32_t Cols_, bool ToRows, bool ToCols) {
  std::vector<TGridCell> added;
  for (TGridCell& c : Cells) {
    if (!Inside(c, Row, Col, Rows_, Cols_)) continue;
    // The places it leaves: whole original rows or columns keep the other
    // axis merged; both give cells of one place (below).
    if (ToCols && !ToRows)
      for (int32_t k = 1; k < c.ColSpan; ++k) added.push_back(TGridCell{c.Row, c.Col + k, c.RowSpan, 1, {}, c.Look});
    if (ToRows && !ToCols)
      for (int32_t r = 1; r < c.RowSpan; ++r) added.push_back(TGridCell{c.Row + r, c.Col, 1, c.ColSpan, {}, c.Look});
    if (ToRows) c.RowSpan = 1;
    if (ToCols) c.ColSpan = 1;
  }
  Cells.insert(Cells.end(), added.begin(), added.end());
  // When both axes are split, this creates the one-place cells around the shrunken one. It also
  // sorts the cells added above.
  FillGaps(*this);
}

void TGrid::DeleteEmptyCols() {
  // A column is empty when no cell starts in it, even if cells span it. Going from right to left
  // keeps the indexes still to be visited unchanged, and the last column is never removed.
  for (int32_t k = Cols - 1; k >= 0 && Cols > 1; --k) {
    if (std::any_of(Cells.begin(), Cells.end(), [k](const TGridCell& c) { return c.Col == k; })) continue;
    for (TGridCell& c : Cells) {
      if (c.Col > k)
        --c.Col;
      else if (c.Col + c.ColSpan > k)
        --c.ColSpan;
    }
    if (!ColumnWidths.empty()) ColumnWidths.erase(ColumnWidths.begin() + k);
    --Cols;
  }
}

void TGrid::DeleteEmptyRowsAndCols() {
  Transposed([&] { DeleteEmptyCols(); });
  DeleteEmptyCols();
}

void TGrid::AppendCopies(int32_t From, int32_t Count, int32_t Copies) {
  if (Count < 1 || Copies < 1) return;
  std::vector<TGridCell> copies;
  for (const TGridCell& c : Cells) {
    if (c.Row < From || c.Row >= From + Count) continue;
    for (int32_t i = 0; i < Copies; ++i) {
      TGridCell copy;
      // Rows is still the old count here. With 5 rows, From 1 and Count 2, row 2 lands in row 8 in
      // the second copy.
      copy.Row = Rows + i * Count + (c.Row - From);
      copy.Col = c.Col;
      // A span reaching below the copied rows is cut at their end, so that it doesn't run into the
      // next copy. Contents are not copied.
      copy.RowSpan = std::min(c.RowSpan, From + Count - c.Row);
      copy.ColSpan = c.ColSpan;
      copy.Look = c.Look;
      copies.push_back(std::move(copy));
    }
  }
  Cells.insert(Cells.end(), copies.begin(), copies.end());
  Rows += Count * Copies;
  FillGaps(*this);
}

TGrid TGrid::SplitOffRows(int32_t At) {
  TGrid lower;
  if (At <= 0 || At >= Rows) return lower;
  lower.Rows = Rows - At;
  lower.Cols = Cols;
  lower.ColumnWidths = ColumnWidths;
  std::vector<TGridCell> upper;
  for (TGridCell& c : Cells) {
    if (c.Row >= At) {
      c.Row -= At;
      lower.Cells.push_back(std::move(c));
      continue;
    }
    // A cell crossing the cut is divided: the upper part keeps the contents, the lower gets only
    // the look. With At 3, a cell at row 2 spanning 4 leaves 1 row above and 3 below. The lower
    // span must be computed before the upper one is shortened.
    if (c.Row + c.RowSpan > At) {
      TGridCell part;
      part.Col = c.Col;
      part.ColSpan = c.ColSpan;
      part.RowSpan = c.Row + c.RowSpan - At;
      part.Look = c.Look;
      lower.Cells.push_back(std::move(part));
      c.RowSpan = At - c.Row;
    }
    upper.push_back(std::move(c));
  }
  Cells = std::move(upper);
  Rows = At;
  lower.Sort();
  return lower;
}

// NewRow is indexed by old row and gives the new one: {2, 0, 1} sends the first row to the end.
// Spans are unchanged, so the rows of a merged cell must stay together and in order for the grid
// to remain valid.
void TGrid::MoveRows(const std::vector<int32_t>& NewRow) {
  if (static_cast<int32_t>(NewRow.size()) != Rows) return;
  for (TGridCell& c : Cells) c.Row = NewRow[static_cast<size_t>(c.Row)];
  Sort();
}

}  // namespace qbx
