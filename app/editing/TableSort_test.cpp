// Tests of the row order of a sort: leading numbers, the stable order of
// texts and numbers with empty keys last, the row groups that cells spanning
// rows make, and reordered grids that stay whole.
#include "app/editing/TableSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "app/editing/TableGridTestUtil.h"

namespace qbx {
namespace {

TGrid Plain(int32_t Rows, int32_t Cols) { return test::PlainGrid(Rows, Cols); }

TEST(TableSort, LeadingNumberReadsTheNumberATextBeginsWith) {
  struct TCase {
    const char* Text;
    std::optional<double> Number;
  };
  const TCase cases[] = {{"12", 12},       {"  -3.5 kg", -3.5}, {"+7", 7},      {"2,25", 2.25}, {"10.", 10},
                         {"007", 7},       {"abc", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt},
                         {".5", std::nullopt}, {"3e2", 3}};
  for (const TCase& c : cases) EXPECT_EQ(LeadingNumber(QString::fromUtf8(c.Text)), c.Number) << c.Text;
}

TEST(TableSort, TextsSortWithoutCaseStablyWithEmptyKeysLastEitherWay) {
  const std::vector<QString> keys = {"pear", "", "Apple", "banana", "apple", " "};
  TSortOptions up;
  EXPECT_EQ(SortedOrder(keys, up), (std::vector<size_t>{2, 4, 3, 0, 1, 5}));
  TSortOptions down;
  down.Descending = true;
  EXPECT_EQ(SortedOrder(keys, down), (std::vector<size_t>{0, 3, 2, 4, 1, 5}));
}

TEST(TableSort, NumbersSortByValueWithTextsThatAreNoNumberLast) {
  const std::vector<QString> keys = {"10", "9", "n/a", "-1", "9.5", "100 m"};
  TSortOptions numbers;
  numbers.Numbers = true;
  EXPECT_EQ(SortedOrder(keys, numbers), (std::vector<size_t>{3, 1, 4, 0, 5, 2}));
  numbers.Descending = true;
  EXPECT_EQ(SortedOrder(keys, numbers), (std::vector<size_t>{5, 0, 4, 1, 3, 2}));
  // As texts "10" comes before "9".
  EXPECT_EQ(SortedOrder(keys, TSortOptions{}), (std::vector<size_t>{3, 0, 5, 1, 4, 2}));
}

TEST(TableSort, CellsSpanningRowsJoinThemIntoOneGroup) {
  TGrid g = Plain(6, 2);
  ASSERT_TRUE(g.Merge(2, 1, 2, 1));  // rows 2 and 3
  ASSERT_TRUE(g.Merge(0, 0, 2, 1));  // a heading cell reaching into row 1
  const std::vector<TRowGroup> groups = RowGroups(g, 1);
  // Row 1 belongs to the group of row 0, above the body: it stays.
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].First, 2);
  EXPECT_EQ(groups[0].Count, 2);
  EXPECT_EQ(groups[1].First, 4);
  EXPECT_EQ(groups[2].First, 5);
  // Reversed, the pair moves as one: rows 5, 4, then 2 and 3.
  ReorderRowGroups(g, groups, {2, 1, 0});
  ASSERT_TRUE(g.Valid());
  EXPECT_EQ(g.At(2, 0)->Contents, std::vector<int32_t>{10});
  EXPECT_EQ(g.At(3, 0)->Contents, std::vector<int32_t>{8});
  EXPECT_EQ(g.At(4, 1)->RowSpan, 2);
  EXPECT_EQ(g.At(4, 0)->Contents, std::vector<int32_t>{4});
  EXPECT_EQ(g.At(5, 0)->Contents, std::vector<int32_t>{6});
  EXPECT_EQ(g.At(1, 0)->Row, 0);  // the heading's cell is where it was
}

TEST(TableSort, AnyOrderOfTheGroupsKeepsTheGridWhole) {
  std::mt19937 random(11);
  auto between = [&](int32_t Lo, int32_t Hi) { return std::uniform_int_distribution<int32_t>(Lo, Hi)(random); };
  for (int run = 0; run < 200; ++run) {
    TGrid g = Plain(between(2, 6), between(1, 4));
    for (int m = 0; m < 3; ++m) {
      const int32_t r = between(0, g.Rows - 1), c = between(0, g.Cols - 1);
      g.Merge(r, c, between(1, g.Rows - r), between(1, g.Cols - c));
    }
    const int32_t from = between(0, g.Rows - 1);
    const std::vector<TRowGroup> groups = RowGroups(g, from);
    std::vector<size_t> order(groups.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    const size_t cells = g.Cells.size();
    ReorderRowGroups(g, groups, order);
    ASSERT_TRUE(g.Valid()) << run;
    ASSERT_EQ(g.Cells.size(), cells) << run;
    const int32_t body = groups.empty() ? g.Rows : groups.front().First;
    for (const TGridCell& cell : g.Cells) {
      if (cell.Row < body) {
        ASSERT_EQ(cell.Contents.front() / g.Cols, cell.Row) << run;
      }
    }
  }
}

}  // namespace
}  // namespace qbx
