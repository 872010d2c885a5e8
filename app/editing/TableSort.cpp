// TableSort: sorting a table's row groups by their keys.
#include "app/editing/TableSort.h"

#include <QRegularExpression>

#include <algorithm>
#include <numeric>

namespace qbx {

// Splits a grid into row groups that no cell span crosses, orders keys, and moves the groups into
// that order. The steps meet in the group index: SortedOrder returns positions in Keys, and
// ReorderRowGroups reads them as positions in Groups, so there must be one key for each group, in
// the same order.
std::vector<TRowGroup> RowGroups(const TGrid& G, int32_t From) {
  // end[r]: the row after the furthest row a cell beginning at r or above
  // reaches, so that a group ends where no span crosses the row boundary.
  std::vector<int32_t> reach(static_cast<size_t>(std::max(G.Rows, 0)), 0);
  for (int32_t r = 0; r < G.Rows; ++r) reach[static_cast<size_t>(r)] = r + 1;
  // Reach is capped at the row count; a span running past it would keep end from ever meeting the
  // last row, and the last group would be lost.
  for (const TGridCell& c : G.Cells)
    if (c.Row >= 0 && c.Row < G.Rows)
      reach[static_cast<size_t>(c.Row)] = std::max(reach[static_cast<size_t>(c.Row)], std::min(c.Row + c.RowSpan, G.Rows));
  std::vector<TRowGroup> groups;
  int32_t first = 0, end = 0;
  // With three rows and a cell spanning rows 0 and 1, reach is 2, 2, 3: the first group closes at
  // row 1 as {0, 2}, the second at row 2 as {2, 1}.
  for (int32_t r = 0; r < G.Rows; ++r) {
    if (r == end) first = r;
    end = std::max(end, reach[static_cast<size_t>(r)]);
    if (r + 1 == end && first >= From) groups.push_back(TRowGroup{first, end - first});
  }
  return groups;
}

std::optional<double> LeadingNumber(const QString& Text) {
  static const QRegularExpression number(QStringLiteral("^\\s*([+-]?)(\\d+)(?:[.,](\\d+))?"));
  const QRegularExpressionMatch m = number.match(Text);
  if (!m.hasMatch()) return std::nullopt;
  QString digits = m.captured(2);
  if (m.capturedLength(3) > 0) digits += '.' + m.captured(3);
  bool ok = false;
  const double value = digits.toDouble(&ok);
  if (!ok) return std::nullopt;
  return m.captured(1) == QStringLiteral("-") ? -value : value;
}

std::vector<size_t> SortedOrder(const std::vector<QString>& Keys, const TSortOptions& Options) {
  std::vector<size_t> order(Keys.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::vector<std::optional<double>> numbers;
  if (Options.Numbers)
    for (const QString& k : Keys) numbers.push_back(LeadingNumber(k));
  auto absent = [&](size_t I) { return Options.Numbers ? !numbers[I].has_value() : Keys[I].trimmed().isEmpty(); };
  // -1, 0, 1 as key A sorts before, with or after key B, ascending.
  auto compare = [&](size_t A, size_t B) -> int {
    if (Options.Numbers) return *numbers[A] < *numbers[B] ? -1 : *numbers[B] < *numbers[A] ? 1 : 0;
    const int c = QString::compare(Keys[A].trimmed(), Keys[B].trimmed(), Qt::CaseInsensitive);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  };
  std::stable_sort(order.begin(), order.end(), [&](size_t A, size_t B) {
    const bool noA = absent(A), noB = absent(B);
    // Deciding absent keys here, before the direction is looked at, keeps them last both ways and
    // means compare never dereferences a missing number. Two absent keys count as equal, so they
    // keep their order.
    if (noA || noB) return !noA && noB;
    const int c = compare(A, B);
    return Options.Descending ? c > 0 : c < 0;
  });
  return order;
}

void ReorderRowGroups(TGrid& G, const std::vector<TRowGroup>& Groups, const std::vector<size_t>& Order) {
  if (Groups.size() != Order.size() || Groups.empty()) return;
  // Rows outside the groups keep their own number and so stay in place.
  std::vector<int32_t> newRow(static_cast<size_t>(G.Rows));
  std::iota(newRow.begin(), newRow.end(), 0);
  int32_t at = Groups.front().First;
  // Groups {2, 2}, {4, 1}, {5, 1} in order 2, 1, 0 send row 5 to 2, row 4 to 3, and rows 2 and 3
  // to 4 and 5. Order must name each group once, or two rows would get the same target.
  for (size_t i : Order) {
    const TRowGroup& g = Groups[i];
    for (int32_t k = 0; k < g.Count; ++k) newRow[static_cast<size_t>(g.First + k)] = at + k;
    at += g.Count;
  }
  G.MoveRows(newRow);
}

}  // namespace qbx
