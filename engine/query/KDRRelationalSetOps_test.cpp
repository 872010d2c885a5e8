// Tests of the set operator over leaves of small tables: UNION ALL keeping
// both inputs in order, UNION, INTERSECT and EXCEPT with and without ALL
// (duplicates, empty inputs, rows differing only by nulls), the pairing of
// columns by position, by name and by a list with its errors, text keys
// against integer keys, BLOB columns left out of every form, a leaf's
// filter kept, and the temporary tables gone with the operator.
#include "engine/query/KDRRelationalSetOps.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/query/KDRExpressionObject.h"
#include "engine/query/KDRKeyedTablesTestUtil.h"
#include "engine/query/KDRSQLSelect.h"
#include "engine/query/KDRSQLTestUtil.h"

namespace kdr {
namespace {

using reltest::R;
using reltest::TTableKind;
using testutil::NativeErrorOf;
using TRows = std::vector<std::string>;

// Builds set operators over small tables, runs them and compares the rows they give with expected
// text such as "1,1", the key K before the value V. Set does the work: the constructor runs and
// pairs the two inputs, then Execute materializes the result, which the tests read through Rows.
// The operator takes over its inputs, so each case needs fresh leaves. Errors in pairing or in the
// type surface while Set is running, so those tests wrap the whole call.
struct SetOps : reltest::TOperatorFixture {
  std::unique_ptr<TKDRAOUnion> Set(std::unique_ptr<TKDRAO> Left, std::unique_ptr<TKDRAO> Right,
                                   TKDRUnionType Type, bool All, bool Corresponding = false,
                                   const TKDRFields* List = nullptr) {
    // The constructor asks for bDistinct, the opposite of All, hence the negation. No parent query
    // or cursor is needed, as these inputs are not correlated.
    auto set = std::make_unique<TKDRAOUnion>(std::move(Left), std::move(Right), Type, nullptr, nullptr, Corresponding,
                                             !All, List);
    set->Execute(true, nullptr, nullptr);
    return set;
  }
  std::unique_ptr<TKDRAOUnion> Set(const std::string& Left, const std::string& Right, TKDRUnionType Type,
                                   bool All) {
    // A new leaf is made for each side, so the same table can be given twice, as in "a" EXCEPT
    // "a".
    return Set(Leaf(Left), Leaf(Right), Type, All);
  }
};

// The left keys 5, 1 are deliberately unsorted: they come out in that order only if UNION ALL
// leaves its inputs unordered. The row "1,2" is in both tables and must appear twice.
TEST_F(SetOps, UnionAllGivesTheLeftRowsThenTheRightRows) {
  MakeTable("a", {R("5", 1), R("1", 2)});
  MakeTable("b", {R("3", 3), R("1", 2), R("4", 4)}, TTableKind::Memory);
  MakeTable("e", {});
  auto set = Set("a", "b", autUnion, true);
  EXPECT_EQ(Rows(*set, true), (TRows{"5,1", "1,2", "3,3", "1,2", "4,4"}));
  EXPECT_TRUE(Rows(*Set("e", "e", autUnion, true)).empty()) << "two empty inputs";
}

TEST_F(SetOps, EachFormOverSharedAndRepeatedRows) {
  // "1,1" three times on the left and once on the right.
  MakeTable("a", {R("1", 1), R("2", 2), R("1", 1), R("3", 3), R("1", 1)});
  // Here "4,4" is the repeated row, found only on the right, so that swapping the inputs tests
  // repeats on the other side.
  MakeTable("b", {R("1", 1), R("4", 4), R("3", 3), R("4", 4)}, TTableKind::Temporary);
  MakeTable("e", {});
  struct Case {
    std::string Left, Right;
    TKDRUnionType Type;
    bool All;
    TRows Expected;
  };
  // Under ALL, a row's repeats follow the left input: "a" INTERSECT "b" gives "1,1" three times,
  // the reverse once. "b" EXCEPT "a" keeps both "4,4" rows, and without ALL the unique index
  // leaves one. The cases with "e" cover an empty right input for EXCEPT and INTERSECT and an
  // empty left one for UNION, where the walk must start on a right row.
  const Case cases[] = {
      {"a", "b", autUnion, false, {"1,1", "2,2", "3,3", "4,4"}},
      {"b", "a", autUnion, false, {"1,1", "2,2", "3,3", "4,4"}},
      {"a", "b", autIntersect, true, {"1,1", "1,1", "1,1", "3,3"}},
      {"a", "b", autIntersect, false, {"1,1", "3,3"}},
      {"b", "a", autIntersect, true, {"1,1", "3,3"}},
      {"a", "b", autExcept, true, {"2,2"}},
      {"b", "a", autExcept, true, {"4,4", "4,4"}},
      {"b", "a", autExcept, false, {"4,4"}},
      {"a", "a", autExcept, true, {}},
      {"a", "e", autExcept, true, {"1,1", "1,1", "1,1", "2,2", "3,3"}},
      {"a", "e", autIntersect, true, {}},
      {"e", "a", autUnion, false, {"1,1", "2,2", "3,3"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Rows(*Set(c.Left, c.Right, c.Type, c.All)), c.Expected)
        << c.Left << " " << static_cast<int>(c.Type) << " " << c.Right << (c.All ? " ALL" : "");
}

TEST_F(SetOps, RowsThatDifferOnlyByNullsAreEqual) {
  MakeTable("a", {R(std::nullopt, 1), R("2", 2), R(std::nullopt, 1)});
  MakeTable("b", {R(std::nullopt, 1), R("3", 3)});
  // A null is written "-". Both left null rows match the single right one, and the unique index
  // must also treat them as equal to leave one row.
  EXPECT_EQ(Rows(*Set("a", "b", autIntersect, false)), (TRows{"-,1"}));
  EXPECT_EQ(Rows(*Set("a", "b", autExcept, false)), (TRows{"2,2"}));
  EXPECT_EQ(Rows(*Set("a", "b", autUnion, false)), (TRows{"-,1", "2,2", "3,3"}));
}

TEST_F(SetOps, ColumnsPairByPositionByNameOrByList) {
  MakeTable("a", {R("1", 10), R("2", 20)});
  MakeTable("b", {R("1", 10), R("3", 30)});
  // By position the left's names and only as many columns as both have.
  {
    // The left input has one column and the right two, so only the first columns pair and V is
    // dropped.
    auto set = Set(Projected("a", {"K"}), Leaf("b"), autUnion, true);
    ASSERT_EQ(set->GetResultDataset()->GetFields().GetCount(), 1);
    EXPECT_EQ(Rows(*set), (TRows{"1", "1", "2", "3"}));
    // By position V meets K and K meets V, so the left row (10,1) is compared with (1,10) and
    // nothing matches.
    auto swapped = Set(Projected("a", {"V", "K"}), Leaf("b"), autIntersect, false);
    EXPECT_TRUE(Rows(*swapped).empty());
  }
  // CORRESPONDING pairs equal names wherever they stand.
  {
    // The same inputs now pair by name and the row matches; the result keeps the left column
    // order, V before K, hence "10,1".
    auto set = Set(Projected("a", {"V", "K"}), Leaf("b"), autIntersect, false, true);
    EXPECT_EQ(set->GetResultDataset()->GetFields().GetField(0)->GetFieldName(), "V");
    EXPECT_EQ(Rows(*set), (TRows{"10,1"}));
    // Only V is common: the left 10 and 20 less the right 10 and 30 leave 20.
    auto one = Set(Projected("a", {"V"}), Leaf("b"), autExcept, false, true);
    ASSERT_EQ(one->GetResultDataset()->GetFields().GetCount(), 1);
    EXPECT_EQ(Rows(*one), (TRows{"20"}));
  }
  auto list = [](std::vector<std::string> Names) {
    TKDRFields fields;
    for (auto& n : Names) fields.Append(reltest::Item("", n));
    return fields;
  };
  {
    // "k" finds K despite its case and "X" exists on neither side, so one pair remains. K stands
    // second in the right input, which shows that the list pairs by name and not by position.
    const TKDRFields by = list({"k", "X"});
    auto set = Set(Leaf("a"), Projected("b", {"V", "K"}), autUnion, false, true, &by);
    ASSERT_EQ(set->GetResultDataset()->GetFields().GetCount(), 1);
    EXPECT_EQ(Rows(*set), (TRows{"1", "2", "3"}));
  }
  // Two different errors: a list whose names match nothing leaves no pair, 10339, while a list
  // without items is refused earlier, 10337.
  const TKDRFields none = list({"X"});
  const TKDRFields empty = list({});
  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { Set(Leaf("a"), Leaf("b"), autUnion, false, true, &none); }, &message), 10339);
  EXPECT_EQ(NativeErrorOf([&] { Set(Leaf("a"), Leaf("b"), autUnion, false, true, &empty); }), 10337);
  EXPECT_EQ(NativeErrorOf([&] { Set(Projected("a", {"K"}), Projected("b", {"V"}), autUnion, true, true); }),
            10339);
  // The value 3 is one above autExcept, the highest valid type.
  EXPECT_EQ(NativeErrorOf([&] { Set(Leaf("a"), Leaf("b"), static_cast<TKDRUnionType>(3), false); }), 10336);
}

TEST_F(SetOps, TextRowsMatchIntegerRowsAsTheyCompare) {
  // As text '10' sorts before '9'; as integers after it.
  MakeTable("t", {R("9", 1), R("10", 1), R("x", 1)}, TTableKind::Disk, aftString);
  MakeTable("n", {R("9", 1), R("10", 1), R("2", 1)});
  // A merge needs both inputs in one order, but by their own types the text keys run '10', '9',
  // 'x' and the integers 2, 9, 10. Without the converted copy, equal keys could be passed over.
  EXPECT_EQ(Rows(*Set("t", "n", autIntersect, true)), (TRows{"10,1", "9,1"}));
  EXPECT_EQ(Rows(*Set("t", "n", autExcept, false)), (TRows{"x,1"}));
  EXPECT_EQ(Rows(*Set("n", "t", autExcept, false)), (TRows{"2,1"}));
  // Declared outside the block so that the table's name outlives the operator.
  std::vector<std::string> temporary;
  {
    auto set = Set("t", "n", autUnion, false);
    EXPECT_EQ(Rows(*set), (TRows{"10,1", "2,1", "9,1", "x,1"}));
    temporary.push_back(set->GetResultDataset()->GetTableName());
    EXPECT_TRUE(TemporaryTableExists(temporary.back()));
  }
  // The operator was destroyed at the end of the block, and its result table must have gone with
  // it.
  EXPECT_FALSE(TemporaryTableExists(temporary.back()));
}

TEST_F(SetOps, BlobColumnsAreLeftOutOfEveryForm) {
  // For key 1 the BLOB values differ, 10 against 11, yet INTERSECT must still give "1", because
  // only K is paired and compared.
  MakeTable("a", {R("1", 10), R("2", 20)}, TTableKind::Disk, aftInteger, aftBlob);
  MakeTable("b", {R("1", 11), R("3", 30)}, TTableKind::Disk, aftInteger, aftBlob);
  struct Case {
    TKDRUnionType Type;
    bool All;
    TRows Expected;
  };
  const Case cases[] = {
      {autUnion, true, {"1", "1", "2", "3"}}, {autUnion, false, {"1", "2", "3"}},
      {autIntersect, true, {"1"}},          {autIntersect, false, {"1"}},
      {autExcept, true, {"2"}},             {autExcept, false, {"2"}},
  };
  for (const Case& c : cases) {
    auto set = Set("a", "b", c.Type, c.All);
    EXPECT_EQ(set->GetResultDataset()->GetFields().GetCount(), 1);
    EXPECT_EQ(Rows(*set), c.Expected) << static_cast<int>(c.Type) << c.All;
  }
  // With the BLOB column alone on both sides no pair is left, so even UNION ALL fails.
  EXPECT_EQ(NativeErrorOf([&] { Set(Projected("a", {"V"}), Projected("b", {"V"}), autUnion, true); }), 10339);
}

TEST_F(SetOps, ALeafKeepsItsFilterThroughTheSetOperation) {
  MakeTable("a", {R("1", 1), R("2", 2), R("3", 3)});
  MakeTable("b", {R("2", 2)});
  auto left = Leaf("a");
  auto parsed = testutil::ParseSQL("SELECT * FROM a WHERE V >= 2");
  // The filter must be in place before Set, whose constructor runs the leaf. It leaves 2 and 3,
  // and EXCEPT removes 2; a lost filter would show up as an extra "1,1".
  left->SetFilter(std::move(parsed.Select().SearchCondition));
  EXPECT_EQ(Rows(*Set(std::move(left), Leaf("b"), autExcept, false)), (TRows{"3,3"}));
}

}  // namespace
}  // namespace kdr
