// TableSort: the order of a table's rows sorted by the text of one column.
// Rows that a cell spanning rows ties together move as one group, keyed by
// the group's first row; the rows above the body (the heading rows, and any
// row a heading cell reaches into) stay where they are.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/editing/TableGrid.h"

namespace qbx {

struct TSortOptions {
  int32_t Col = 0;
  bool Descending = false;
  // Compare the cells' leading numbers instead of their texts.
  bool Numbers = false;
};

// A run of rows [First, First + Count) that moves as one.
struct TRowGroup {
  int32_t First = 0, Count = 1;
};

// The groups of G's rows from From to the end: each row alone, unless a cell
// spanning rows joins it to its neighbours. A group that reaches above From
// is left out (its rows stay), so the groups may begin below From.
std::vector<TRowGroup> RowGroups(const TGrid& G, int32_t From);

// The number Text begins with, after blanks: an optional sign, digits and a
// fraction after "." or ","; nothing when it begins with no digit.
std::optional<double> LeadingNumber(const QString& Text);

// The indexes of Keys in sorted order. The sort is stable; texts compare
// without regard to case. Empty texts (or, for numbers, texts that begin
// with no number) come last in either direction, in their own order.
std::vector<size_t> SortedOrder(const std::vector<QString>& Keys, const TSortOptions& Options);

// The rows of G's groups put in Order (indexes of Groups): the groups keep
// the places the groups took, filled from the top in the new order.
void ReorderRowGroups(TGrid& G, const std::vector<TRowGroup>& Groups, const std::vector<size_t>& Order);

}  // namespace qbx
