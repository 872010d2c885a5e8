// Tests of the table grid: every change keeps the cells covering the grid
// exactly once and loses no content, through random runs of changes, and
// the splits and unmerges give the shapes the commands promise.
#include "app/editing/TableGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "app/editing/TableGridTestUtil.h"

namespace qbx {
namespace {

// Builds small numbered grids, changes them in place and checks the result through Valid, At and
// the cells' contents. The first test mixes changes at random and follows the contents from step
// to step; the others work on one fixed shape each. A plain grid numbers its cells by row, so a
// place starts out holding row times columns plus column.
TGrid Plain(int32_t Rows, int32_t Cols) { return test::PlainGrid(Rows, Cols); }

// Sorting hides which cell holds a number, so a merge compares equal while a lost or doubled
// number does not.
std::vector<int32_t> ContentsOf(const TGrid& G) {
  std::vector<int32_t> all;
  for (const TGridCell& c : G.Cells) all.insert(all.end(), c.Contents.begin(), c.Contents.end());
  std::sort(all.begin(), all.end());
  return all;
}

TEST(TableGrid, RandomChangesKeepTheGridCoveredAndTheContentsWhole) {
  std::mt19937 random(7);
  auto between = [&](int32_t Lo, int32_t Hi) { return std::uniform_int_distribution<int32_t>(Lo, Hi)(random); };
  for (int run = 0; run < 200; ++run) {
    TGrid g = Plain(between(1, 4), between(1, 4));
    std::vector<int32_t> contents = ContentsOf(g);
    for (int step = 0; step < 12; ++step) {
      const int32_t r = between(0, g.Rows - 1), c = between(0, g.Cols - 1);
      // The extent is drawn from what remains beyond r and c, so the rectangle stays inside the
      // grid: r = 3 of 4 rows allows one row.
      const int32_t rows = between(1, g.Rows - r), cols = between(1, g.Cols - c);
      bool removes = false;
      switch (between(0, 7)) {
        case 0: g.InsertCols(between(0, g.Cols), 1); break;
        case 1: g.InsertRows(between(0, g.Rows), 1); break;
        case 2:
          // Skipped when it would take every column, since the next step needs at least one to
          // draw a place from.
          if (g.Cols > cols) g.DeleteCols(c, cols), removes = true;
          break;
        case 3:
          if (g.Rows > rows) g.DeleteRows(r, rows), removes = true;
          break;
        case 4: g.Merge(r, c, rows, cols); break;
        case 5: g.SplitVertically(r, c, rows, cols, between(2, 3)); break;
        case 6: g.SplitHorizontally(r, c, rows, cols, between(2, 3)); break;
        default: g.Unmerge(r, c, rows, cols, between(0, 1), between(0, 1)); break;
      }
      g.DeleteEmptyRowsAndCols();
      ASSERT_TRUE(g.Valid()) << "run " << run << " step " << step;
      // Only a deletion may lose contents, so it sets a new baseline; after other changes the old
      // one must still match.
      if (removes) contents = ContentsOf(g);
      ASSERT_EQ(ContentsOf(g), contents) << "run " << run << " step " << step;
      for (const TGridCell& cell : g.Cells) ASSERT_GE(cell.Look, 0);
    }
  }
}

TEST(TableGrid, MergeRefusesARectangleThatCutsACell) {
  TGrid g = Plain(2, 2);
  ASSERT_TRUE(g.Merge(0, 0, 2, 1));
  TGrid before = g;
  // Cells 0 and 2 are one cell over both rows now, which the top row alone would cut.
  EXPECT_FALSE(g.Merge(0, 0, 1, 2));
  EXPECT_EQ(g.Cells.size(), before.Cells.size());
  EXPECT_TRUE(g.Valid());
}

TEST(TableGrid, SplitColumnsShareTheirWidthsAndMergedCellsSplitIntoEqualParts) {
  TGrid g = Plain(1, 2);
  g.ColumnWidths = {90, 40};
  g.Merge(0, 0, 1, 2);
  // Two columns become six, each width divided by three with the remainder dropped: 90 gives 30,
  // 40 gives 13.
  EXPECT_EQ(g.SplitVertically(0, 0, 1, 2, 3), 6);
  EXPECT_EQ(g.ColumnWidths, (std::vector<int32_t>{30, 30, 30, 13, 13, 13}));
  // Each of the three parts still spans two columns, so every second column begins no cell and
  // goes.
  g.DeleteEmptyRowsAndCols();
  ASSERT_EQ(g.Cols, 3);
  ASSERT_EQ(g.Cells.size(), 3u);
  for (const TGridCell& c : g.Cells) EXPECT_EQ(c.ColSpan, 1);
  EXPECT_EQ(g.Cells[0].Contents, (std::vector<int32_t>{0, 1}));
}

TEST(TableGrid, AppendCopiesRepeatsTheRowsEmptyWithTheirSpansAndLooks) {
  TGrid g = Plain(3, 2);
  g.Merge(1, 1, 2, 1);
  // Rows 1 and 2 are repeated as rows 3 and 4, so the merged cell's copy begins at row 3.
  g.AppendCopies(1, 2, 1);
  ASSERT_TRUE(g.Valid());
  EXPECT_EQ(g.Rows, 5);
  const TGridCell* copy = g.At(3, 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->RowSpan, 2);
  EXPECT_EQ(copy->Look, g.At(1, 1)->Look);
  EXPECT_TRUE(copy->Contents.empty());
}

TEST(TableGrid, SplitOffRowsCutsTheCellsThatReachAcrossTheRow) {
  TGrid g = Plain(4, 3);
  g.ColumnWidths = {10, 20, 30};
  ASSERT_TRUE(g.Merge(1, 0, 3, 1));  // rows 1 to 3 of column 0
  ASSERT_TRUE(g.Merge(2, 1, 1, 2));  // row 2, columns 1 and 2
  TGrid lower = g.SplitOffRows(2);
  ASSERT_TRUE(g.Valid());
  ASSERT_TRUE(lower.Valid());
  EXPECT_EQ(g.Rows, 2);
  EXPECT_EQ(lower.Rows, 2);
  EXPECT_EQ(lower.Cols, 3);
  EXPECT_EQ(lower.ColumnWidths, g.ColumnWidths);
  // The upper part keeps the merged cell's contents, the lower part is new.
  EXPECT_EQ(g.At(1, 0)->RowSpan, 1);
  EXPECT_EQ(g.At(1, 0)->Contents, (std::vector<int32_t>{3, 6, 9}));
  EXPECT_EQ(lower.At(0, 0)->RowSpan, 2);
  EXPECT_TRUE(lower.At(0, 0)->Contents.empty());
  EXPECT_EQ(lower.At(0, 0)->Look, 3);
  EXPECT_EQ(lower.At(0, 1)->ColSpan, 2);
  // Row 1 of the lower grid was row 3, hence 3 * 3 + 2 = 11.
  EXPECT_EQ(lower.At(1, 2)->Contents, std::vector<int32_t>{11});
  // Nothing is cut off at the first row or past the last.
  for (int32_t at : {0, 2}) EXPECT_EQ(g.SplitOffRows(at).Rows, 0) << at;
}

}  // namespace
}  // namespace qbx
