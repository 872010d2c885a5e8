// TableGridTestUtil: grids for the tests of the table grid and the sort.
#pragma once

#include "app/editing/TableGrid.h"

namespace qbx::test {

// A grid of Rows x Cols single cells, numbered in row order: each holds its
// own number as contents and look.
inline TGrid PlainGrid(int32_t Rows, int32_t Cols) {
  TGrid g;
  g.Rows = Rows;
  g.Cols = Cols;
  for (int32_t r = 0; r < Rows; ++r)
    for (int32_t c = 0; c < Cols; ++c) {
      const auto n = static_cast<int32_t>(g.Cells.size());
      g.Cells.push_back(TGridCell{r, c, 1, 1, {n}, n});
    }
  return g;
}

}  // namespace qbx::test
