// Tests of the join operator over leaves of small keyed tables on disk, in
// memory and in the temporary database: every combination of equal keys,
// unmatched and null-key rows of the outer joins, the right join as the
// mirrored left join, the cross product, natural joins with suffixed names,
// the key errors, and keys of a text column matched against integers.
#include "engine/query/KDRRelationalJoin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/query/KDRExpressionObject.h"
#include "engine/query/KDRKeyedTablesTestUtil.h"
#include "engine/query/KDRSQLSelect.h"
#include "engine/query/KDRSQLTestUtil.h"

namespace kdr {
namespace {

using reltest::Item;
using reltest::R;
using reltest::TTableKind;
using testutil::NativeErrorOf;
using TRows = std::vector<std::string>;

// Expected rows are written as the values of K and V of the left table followed by those of the
// right one, with a dash for null. They stand in text order, where the dash comes before digits,
// and not in the order in which the join walks.
struct Joins : reltest::TOperatorFixture {
  // l JOIN r ON l.K = r.K [AND Condition] of JoinType, every column
  // selected, executed.
  std::unique_ptr<TKDRAOJoin> Join(TKDRJoinType JoinType, const std::string& Left = "l",
                                   const std::string& Right = "r", const std::string& Condition = "") {
    TKDRFields keys1, keys2;
    keys1.Append(Item(Left, "K"));
    keys2.Append(Item(Right, "K"));
    auto join = std::make_unique<TKDRAOJoin>(Leaf(Left), Leaf(Right), JoinType, false, &keys1, &keys2,
                                             Condition.empty() ? nullptr : Parse(Condition));
    std::vector<TKDRSelectListItem> all;
    // The result columns have to be chosen before Execute, which copies the joined rows into the
    // result table.
    join->SetResultFields(all, false);
    join->Execute(true, nullptr, nullptr);
    return join;
  }
  // The condition of "SELECT * FROM l, r WHERE <Text>".
  std::unique_ptr<TKDRExpression> Parse(const std::string& Text) {
    // The join takes over the condition alone; the statement it was parsed from stays in Parsed
    // for as long as the fixture lives.
    Parsed.push_back(testutil::ParseSQL("SELECT * FROM l, r WHERE " + Text));
    return std::move(Parsed.back().Select().SearchCondition);
  }
  std::vector<testutil::TParsedSQL> Parsed;
};

TEST_F(Joins, EqualKeysGiveEveryCombinationOverEachKindOfTable) {
  for (TTableKind kind : {TTableKind::Disk, TTableKind::Memory, TTableKind::Temporary}) {
    // Key 1 occurs three times on the left and twice on the right, which makes six pairs. Keys 2,
    // 3 and 4 have no partner and must not show up in an inner join.
    MakeTable("l", {R("1", 1), R("2", 2), R("1", 3), R("3", 4), R("1", 5)}, kind);
    MakeTable("r", {R("1", 10), R("4", 20), R("1", 30)}, kind);
    auto join = Join(ajtInner);
    EXPECT_EQ(Rows(*join), (TRows{"1,1,1,10", "1,1,1,30", "1,3,1,10", "1,3,1,30", "1,5,1,10", "1,5,1,30"}))
        << static_cast<int>(kind);
    // The fixture is rebuilt between the kinds, so that l and r can be created again under the
    // same names.
    TearDown();
    SetUp();
  }
}

TEST_F(Joins, OuterJoinsGiveUnmatchedRowsOnceAndNullKeysNeverMatch) {
  // Each side has null keys and unmatched keys, and the left key 2 meets two right rows. A merge
  // that took two nulls for equal would add pairs such as 2 with 20.
  MakeTable("l", {R("1", 1), R(std::nullopt, 2), R("2", 3), R("5", 4), R(std::nullopt, 5)});
  MakeTable("r", {R("2", 10), R(std::nullopt, 20), R("3", 30), R("2", 40), R("7", 50)});
  struct Case {
    TKDRJoinType Type;
    TRows Expected;
  };
  // The full outer case has nine rows: two pairs, four left rows alone (two null keys, 1 and 5)
  // and three right rows alone (a null key, 3 and 7).
  const Case cases[] = {
      {ajtInner, {"2,3,2,10", "2,3,2,40"}},
      {ajtLeftOuter, {"-,2,-,-", "-,5,-,-", "1,1,-,-", "2,3,2,10", "2,3,2,40", "5,4,-,-"}},
      // The right join gives the rows of the mirrored left join.
      {ajtRightOuter, {"-,-,-,20", "-,-,3,30", "-,-,7,50", "2,3,2,10", "2,3,2,40"}},
      // Both sides' unmatched rows once each; the null keys as rows of their own.
      {ajtFullOuter,
       {"-,-,-,20", "-,-,3,30", "-,-,7,50", "-,2,-,-", "-,5,-,-", "1,1,-,-", "2,3,2,10", "2,3,2,40", "5,4,-,-"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Rows(*Join(c.Type)), c.Expected) << static_cast<int>(c.Type);
}

TEST_F(Joins, TheJoinConditionDecidesAmongEqualKeysAndAloneWithoutKeys) {
  MakeTable("l", {R("1", 1), R("2", 2), R("3", 3)});
  MakeTable("r", {R("1", 10), R("1", 20), R("2", 5), R("4", 30)});
  // Both right rows of key 1 pass with 10 and 20. Key 2 matches as well, but its right value 5
  // fails the condition, so the pair is dropped.
  EXPECT_EQ(Rows(*Join(ajtInner, "l", "r", "r.V > 8")), (TRows{"1,1,1,10", "1,1,1,20"}));
  // A key pair whose condition fails is no partner: the outer row comes alone.
  EXPECT_EQ(Rows(*Join(ajtLeftOuter, "l", "r", "r.V > 15")), (TRows{"1,1,1,20", "2,2,-,-", "3,3,-,-"}));
  // The left row of key 1 has the value 1 and fails, so both right rows of that key come alone, as
  // does key 4, which has no left row at all. Key 2 is the one pair that holds.
  EXPECT_EQ(Rows(*Join(ajtRightOuter, "l", "r", "l.V > 1")), (TRows{"-,-,1,10", "-,-,1,20", "-,-,4,30", "2,2,2,5"}));
  // Without key columns every pair is tested.
  TKDRAOJoin loops(Leaf("l"), Leaf("r"), ajtInner, false, nullptr, nullptr, Parse("l.V * 10 > r.V"));
  std::vector<TKDRSelectListItem> all;
  loops.SetResultFields(all, false);
  loops.Execute(true, nullptr, nullptr);
  // The left values times ten are 10, 20 and 30. The last one passes 10, 20 and 5 but not the
  // right value 30, since the comparison is strict; this leaves six of the twelve pairs.
  EXPECT_EQ(Rows(loops), (TRows{"1,1,2,5", "2,2,1,10", "2,2,2,5", "3,3,1,10", "3,3,1,20", "3,3,2,5"}));
}

TEST_F(Joins, AFullOuterJoinWithAConditionPairsEveryRowThatHoldsOnceAndLeavesTheRestAlone) {
  MakeTable("l", {R("1", 1), R("1", 2), R("2", 3), R(std::nullopt, 4)});
  MakeTable("r", {R("1", 10), R("2", 20), R("2", 30), R("3", 40), R(std::nullopt, 50)});
  // These rows come out alone under every condition, because the null keys and key 3 have no equal
  // key on the other side. They are kept apart so that each case lists only the rows its condition
  // decides.
  const TRows unmatched{"-,-,-,50", "-,-,3,40", "-,4,-,-"};
  struct Case {
    std::string Condition;
    TRows Expected;
  };
  // In the second case only the right value 30 passes. The right rows 10 and 20 and both left rows
  // of key 1 then come alone, while left row 3 appears once, with its partner 30, although its
  // pair with 20 fails.
  const Case cases[] = {
      // The first left row of key 1 fails, the second holds.
      {"l.V > 1", {"1,1,-,-", "1,2,1,10", "2,3,2,20", "2,3,2,30"}},
      {"r.V > 25", {"-,-,1,10", "-,-,2,20", "1,1,-,-", "1,2,-,-", "2,3,2,30"}},
      {"l.V < 2", {"-,-,2,20", "-,-,2,30", "1,1,1,10", "1,2,-,-", "2,3,-,-"}},
  };
  for (const Case& c : cases) {
    TRows expected = c.Expected;
    expected.insert(expected.end(), unmatched.begin(), unmatched.end());
    // The common rows were appended at the end, so the list has to be put into text order again
    // before it is compared.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Rows(*Join(ajtFullOuter, "l", "r", c.Condition)), expected) << c.Condition;
  }
}

TEST_F(Joins, AFullOuterJoinGivesTwoNullKeyRowsAsTwoRows) {
  // Both walks start on a null key, which is the case where one position of the two inputs has to
  // give two rows. Key 1 follows to show that the merge goes on properly afterwards.
  MakeTable("l", {R(std::nullopt, 1), R("1", 2)});
  MakeTable("r", {R(std::nullopt, 10), R("1", 20), R("1", 30)});
  EXPECT_EQ(Rows(*Join(ajtFullOuter)), (TRows{"-,-,-,10", "-,1,-,-", "1,2,1,20", "1,2,1,30"}));
}

TEST_F(Joins, RunsOfEqualKeysOnBothSidesOfAFullOuterJoinPairFully) {
  // Key 1 needs the three right rows replayed for the second left row, giving six pairs. The run
  // then closes on left key 2, which comes alone like right key 3, and key 4 pairs on the last
  // rows of both sides.
  MakeTable("l", {R("1", 1), R("1", 2), R("2", 3), R("4", 4)});
  MakeTable("r", {R("1", 10), R("1", 20), R("1", 30), R("3", 40), R("4", 50)});
  EXPECT_EQ(Rows(*Join(ajtFullOuter)), (TRows{"-,-,3,40", "1,1,1,10", "1,1,1,20", "1,1,1,30", "1,2,1,10", "1,2,1,20",
                                             "1,2,1,30", "2,3,-,-", "4,4,4,50"}));
}

TEST_F(Joins, TheSmallerInputOfAnInnerJoinGoesLeftButTheColumnsKeepTheirPlaces) {
  MakeTable("l", {R("1", 1), R("2", 2), R("3", 3), R("2", 4)});
  MakeTable("r", {R("2", 10)});
  // The right table has one row against four, so Execute exchanges the children.
  auto join = Join(ajtInner);
  EXPECT_EQ(Rows(*join), (TRows{"2,2,2,10", "2,4,2,10"}));
  // Field 3 is still the second column of r, named V_1 because l has a V too. Had the columns
  // followed the exchange, the rows above would show the 10 in second place.
  EXPECT_EQ(join->GetResultDataset()->GetFields().GetField(3)->GetFieldName(), "V_1");
}

TEST_F(Joins, EmptyInputs) {
  MakeTable("l", {R("1", 1), R("2", 2)});
  MakeTable("e", {});
  // Both orders are tried: here the empty table is exchanged to the left, in the next line it
  // stands there already.
  EXPECT_TRUE(Rows(*Join(ajtInner, "l", "e")).empty());
  EXPECT_TRUE(Rows(*Join(ajtInner, "e", "l")).empty());
  EXPECT_EQ(Rows(*Join(ajtLeftOuter, "l", "e")), (TRows{"1,1,-,-", "2,2,-,-"}));
  // With nothing on the left, each right row comes out alone. The right join below has no driving
  // row and so gives nothing, even though its left table has rows.
  EXPECT_EQ(Rows(*Join(ajtFullOuter, "e", "l")), (TRows{"-,-,1,1", "-,-,2,2"}));
  EXPECT_TRUE(Rows(*Join(ajtRightOuter, "l", "e")).empty());
}

TEST_F(Joins, ACrossJoinPairsEveryRowAndCountsBeforeItIsMaterialized) {
  MakeTable("l", {R("1", 1), R("2", 2)});
  MakeTable("r", {R("a", 10), R("b", 20), R("c", 30)}, TTableKind::Memory, aftString);
  MakeTable("e", {});
  {
    TKDRAOJoin join(Leaf("l"), Leaf("r"), ajtInner, false, nullptr, nullptr, nullptr);
    // An inner join was asked for, but without keys, condition or natural pairing the constructor
    // turns it into a cross product.
    EXPECT_EQ(join.GetJoinType(), ajtCross);
    std::vector<TKDRSelectListItem> all;
    join.SetResultFields(all, false);
    // Taken before Execute, so the 6 is the product of the two children's counts, 2 times 3, and
    // not the size of a stored result.
    EXPECT_EQ(join.GetRecordCount(), 6);
    join.Execute(true, nullptr, nullptr);
    EXPECT_EQ(Rows(join), (TRows{"1,1,a,10", "1,1,b,20", "1,1,c,30", "2,2,a,10", "2,2,b,20", "2,2,c,30"}));
  }
  TKDRAOJoin empty(Leaf("l"), Leaf("e"), ajtCross, false, nullptr, nullptr, nullptr);
  std::vector<TKDRSelectListItem> all;
  empty.SetResultFields(all, false);
  empty.Execute(true, nullptr, nullptr);
  // Two rows times none: a cross product with an empty side ends before its first step.
  EXPECT_EQ(empty.GetResultDataset()->GetRecordCount(), 0);
}

TEST_F(Joins, ANaturalJoinPairsCommonNamesAndKeepsBothCopies) {
  MakeTable("l", {R("1", 1), R("2", 2), R("3", 3)});
  MakeTable("r", {R("1", 1), R("2", 5), R("3", 3)});
  TKDRAOJoin join(Leaf("l"), Leaf("r"), ajtInner, true, nullptr, nullptr, nullptr);
  // K and V exist in both tables, so there are two key pairs and a row must agree in both. Key 2
  // drops out because its values are 2 and 5.
  EXPECT_EQ(join.GetFields1().size(), 2u);
  std::vector<TKDRSelectListItem> all;
  join.SetResultFields(all, false);
  join.Execute(true, nullptr, nullptr);
  EXPECT_EQ(Rows(join), (TRows{"1,1,1,1", "3,3,3,3"}));
  TKDRTable& result = *join.GetResultDataset();
  // The right copies stay in the result and get a suffix to keep the names unique.
  EXPECT_EQ(result.GetFields().GetField(2)->GetFieldName(), "K_1");
  EXPECT_EQ(result.GetFields().GetField(3)->GetFieldName(), "V_1");
}

TEST_F(Joins, ThreeColumnsOfOneNameBecomeIdId1Id12) {
  MakeTable("a", {R("1", 1)});
  MakeTable("b", {R("1", 2)});
  MakeTable("c", {R("1", 3)});
  TKDRFields k1, k2;
  k1.Append(Item("a", "K"));
  k2.Append(Item("b", "K"));
  auto ab = std::make_unique<TKDRAOJoin>(Leaf("a"), Leaf("b"), ajtInner, false, &k1, &k2, nullptr);
  TKDRFields k3, k4;
  // The left input is itself a join with two columns named K. The table name a picks one of them;
  // an unqualified K would be ambiguous.
  k3.Append(Item("a", "K"));
  k4.Append(Item("c", "K"));
  TKDRAOJoin abc(std::move(ab), Leaf("c"), ajtInner, false, &k3, &k4, nullptr);
  std::vector<TKDRSelectListItem> all;
  abc.SetResultFields(all, false);
  abc.Execute(true, nullptr, nullptr);
  TKDRTable& result = *abc.GetResultDataset();
  ASSERT_EQ(result.GetFields().GetCount(), 6);
  EXPECT_EQ(result.GetFields().GetField(0)->GetFieldName(), "K");
  EXPECT_EQ(result.GetFields().GetField(2)->GetFieldName(), "K_1");
  // The third K becomes K_12 and not K_2. Statements that refer to result columns by name depend
  // on this spelling.
  EXPECT_EQ(result.GetFields().GetField(4)->GetFieldName(), "K_12");
  EXPECT_EQ(Rows(abc), (TRows{"1,1,1,2,1,3"}));
}

TEST_F(Joins, KeyErrors) {
  MakeTable("l", {R("1", 1)});
  MakeTable("r", {R("1", 1)});
  // The join is only constructed and never executed, because the key errors come from the
  // constructor.
  auto make = [&](std::vector<TKDRSelectListItem> A, std::vector<TKDRSelectListItem> B) {
    TKDRFields k1, k2;
    for (auto& i : A) k1.Append(std::move(i));
    for (auto& i : B) k2.Append(std::move(i));
    TKDRAOJoin join(Leaf("l"), Leaf("r"), ajtLeftOuter, false, &k1, &k2, nullptr);
  };
  std::vector<TKDRSelectListItem> none;
  std::vector<TKDRSelectListItem> one;
  one.push_back(Item("l", "K"));
  auto list = [](std::vector<std::pair<std::string, std::string>> Names) {
    std::vector<TKDRSelectListItem> items;
    for (auto& [t, f] : Names) items.push_back(Item(t, f));
    return items;
  };
  std::string message;
  // One key on the left and none on the right is noticed before any name is looked up.
  EXPECT_EQ(NativeErrorOf([&] { make(list({{"l", "K"}}), {}); }), 10330);
  EXPECT_EQ(NativeErrorOf([&] { make(list({{"l", "X"}}), list({{"r", "K"}})); }, &message), 10331);
  EXPECT_NE(message.find("Table name = 'l', FieldName = 'X', i = 0, FieldExists = 0"), std::string::npos) << message;
  // An unqualified name of both inputs is ambiguous.
  EXPECT_EQ(NativeErrorOf([&] { make(list({{"", "K"}}), list({{"r", "K"}})); }), 10331);
  // The left name resolves, so the failure comes from the right list and carries that list's own
  // code.
  EXPECT_EQ(NativeErrorOf([&] { make(list({{"l", "K"}}), list({{"r", "Y"}})); }), 10332);
  // Both names exist and the lists are equally long, so only the check that a pair spans both
  // inputs can refuse them.
  EXPECT_EQ(NativeErrorOf([&] { make(list({{"l", "K"}}), list({{"l", "V"}})); }, &message), 10334);
  EXPECT_NE(message.find("Field1 = 'K', Field2 = 'V'"), std::string::npos) << message;
}

TEST_F(Joins, TextKeysMatchIntegerKeysAsTheyCompare) {
  // As text '10' sorts before '9'; as integers after it.
  MakeTable("t", {R("9", 1), R("10", 2), R("x", 3), R("2", 4)}, TTableKind::Disk, aftString);
  MakeTable("n", {R("2", 20), R("9", 90), R("10", 100)});
  // The inner and the full outer join put n, with three rows, in front of t with four, so the
  // converted text key is read from the right child. The left join keeps t on the left, which
  // covers both positions.
  for (TKDRJoinType type : {ajtInner, ajtLeftOuter, ajtFullOuter}) {
    TKDRFields keys1, keys2;
    keys1.Append(Item("t", "K"));
    keys2.Append(Item("n", "K"));
    TKDRAOJoin join(Leaf("t"), Leaf("n"), type, false, &keys1, &keys2, nullptr);
    std::vector<TKDRSelectListItem> all;
    join.SetResultFields(all, false);
    join.Execute(true, nullptr, nullptr);
    TRows expected{"10,2,10,100", "2,4,2,20", "9,1,9,90"};
    // The key x matches no number, so its row is missing from the inner join and stands alone in
    // the outer ones. Every row of n finds a partner, and the full outer join therefore adds
    // nothing more.
    if (type != ajtInner) expected.insert(expected.end(), "x,3,-,-");
    EXPECT_EQ(Rows(join), expected) << static_cast<int>(type);
    // The converted key is no column of the result.
    EXPECT_EQ(join.GetResultDataset()->GetFields().GetCount(), 4);
  }
}

}  // namespace
}  // namespace kdr
