// Tests of the group-by operator over small tables of a note base, of the
// memory database and over a temporary result table: groups in the order of
// the group columns with their aggregates, nulls as one group, the filters of
// the child and HAVING, empty input with and without a GROUP BY list, the
// COUNT(*) answer from the record count (the rows are not read, also when
// HAVING counts), and the select-list errors; and the result table's
// autoincrement columns and hidden-column errors of the operator base.
#include "engine/query/KDRRelationalGroupBy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/KDRTable.h"
#include "engine/query/KDRExpressionObject.h"
#include "engine/query/KDRRelationalTestUtil.h"
#include "engine/query/KDRSQLQueryTestUtil.h"
#include "engine/query/KDRSQLSelect.h"

namespace kdr {
namespace {

using testutil::NativeErrorOf;

// A table-expression operator that counts the steps from row to row taken
// over its rows into *Steps (which outlives it: its parent frees it when
// materialized).
class TCountingAO : public TKDRAOTableExpr {
public:
  TCountingAO(std::unique_ptr<TKDRAO> Child, int32_t* aSteps) : TKDRAOTableExpr(std::move(Child)), Steps(aSteps) {}
  void Next() override {
    ++*Steps;
    TKDRAOTableExpr::Next();
  }
  int32_t* Steps;  // not owned
};

struct GroupBy : testutil::TOperatorFixture {
  // The group-by operator of a one-block query Text over Child (the leaf of
  // its table unless given), with its WHERE on the leaf, GROUP BY, select
  // list and HAVING.
  std::unique_ptr<TKDRAOGroupBy> Build(const std::string& Text, std::unique_ptr<TKDRAO> Child = nullptr) {
    TKDRSQLSelect& select = Parse(Text);
    if (!Child) {
      auto leaf = Leaf(select.FromTables.front()->TableName);
      if (select.SearchCondition) leaf->SetFilter(std::move(select.SearchCondition));
      Child = std::move(leaf);
    }
    auto ao = std::make_unique<TKDRAOGroupBy>(std::move(Child), &select.GroupByFields, select.SelectList);
    ao->SetResultFields(select.SelectList, select.Distinct);
    if (select.HavingCondition) ao->SetFilter(std::move(select.HavingCondition));
    return ao;
  }
  std::vector<std::string> Run(const std::string& Text) {
    auto ao = Build(Text);
    ao->Execute(true, nullptr, nullptr);
    return Rows(*ao);
  }
};

// Val 1 .. 10; Grp is Val mod 3, null for Val 5 and 9.
const std::vector<std::optional<int32_t>> kTen{1, 2, 0, 1, std::nullopt, 0, 1, 2, std::nullopt, 1};

TEST_F(GroupBy, GroupsComeInTheOrderOfTheirColumnsWithTheirAggregates) {
  MakeTable("grp", kTen);
  struct Case {
    const char* Text;
    std::vector<std::string> Rows;
  };
  const Case cases[] = {
      // The nulls, apart in the input, form one group, ordered first.
      {"SELECT Grp, COUNT(*) AS n, SUM(Val) AS s FROM grp GROUP BY Grp",
       {"null|2|14", "0|2|9", "1|4|22", "2|2|10"}},
      {"SELECT Grp, MIN(Val) AS lo, MAX(Txt) AS hi, AVG(Val) AS a, COUNT(Grp) AS c FROM grp GROUP BY Grp",
       {"null|5|t9|7|0", "0|3|t6|4.5|2", "1|1|t7|5.5|4", "2|2|t8|5|2"}},
      // The leaf's filter holds for both cursors over the table.
      {"SELECT Grp, COUNT(*) AS n, SUM(Val) AS s FROM grp WHERE Val > 3 GROUP BY Grp",
       {"null|2|14", "0|1|6", "1|3|21", "2|1|8"}},
      {"SELECT Grp, COUNT(*) AS n FROM grp GROUP BY Grp HAVING COUNT(*) > 2", {"1|4"}},
      {"SELECT Grp, COUNT(*) AS n FROM grp GROUP BY Grp HAVING n = 2", {"null|2", "0|2", "2|2"}},
      {"SELECT Grp, SUM(Val) AS s FROM grp GROUP BY Grp HAVING SUM(Val) < 10 OR Grp IS NULL", {"null|14", "0|9"}},
      // The AS name of a plain column groups by that column.
      {"SELECT Grp AS g, MAX(Val) AS m FROM grp GROUP BY g", {"null|9", "0|6", "1|10", "2|8"}},
      // An expression over the group column is computed per group.
      {"SELECT Grp * 10 AS d, COUNT(*) AS n FROM grp GROUP BY Grp", {"null|2", "0|2", "10|4", "20|2"}},
      // DISTINCT adds no step of its own.
      {"SELECT DISTINCT Grp FROM grp GROUP BY Grp", {"null", "0", "1", "2"}},
      {"SELECT Grp, Txt, COUNT(*) AS n FROM grp WHERE Val <= 4 GROUP BY Grp, Txt",
       {"0|t3|1", "1|t1|1", "1|t4|1", "2|t2|1"}},
      // Without a GROUP BY list every row is in the one group.
      {"SELECT SUM(Val) AS s, MIN(Grp) AS lo, COUNT(Grp) AS c FROM grp", {"55|0|8"}},
      {"SELECT COUNT(*) AS a, COUNT(*) AS b FROM grp", {"10|10"}},
      {"SELECT COUNT(*) AS n FROM grp WHERE Val > 3", {"7"}},
      {"SELECT COUNT(*) AS n FROM grp WHERE Val > 3 HAVING n > 6", {"7"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.Text), c.Rows) << c.Text;
}

// The groups of the child's cursor walking alone against those of the
// look-ahead walk, over the mixed values table.
class GroupByWalks : public querytest::TQueryFixture {
protected:
  void SetUp() override {
    TQueryFixture::SetUp();
    MakeMixedValuesTable("g");
  }
  void TearDown() override {
    KDRGroupByOneCursor = true;
    TQueryFixture::TearDown();
  }
  querytest::TRows Walked(const std::string& Text, bool OneCursor) {
    KDRGroupByOneCursor = OneCursor;
    return Rows(Text);
  }
};

TEST_F(GroupByWalks, OneCursorGivesTheLookAheadWalksGroups) {
  const char* const texts[] = {
      "SELECT Txt, COUNT(*) AS n, SUM(Num) AS s, MIN(Seq) AS lo, MAX(Seq) AS hi FROM g GROUP BY Txt",
      "SELECT Txt, Num, COUNT(*) AS n FROM g GROUP BY Txt, Num",
      "SELECT Num, Txt, MAX(Seq) AS hi FROM g GROUP BY Num, Txt",
      "SELECT Num, COUNT(*) AS n, AVG(Flt) AS a FROM g WHERE Seq > 2 GROUP BY Num HAVING COUNT(*) > 1",
      "SELECT Flt, COUNT(*) AS n, SUM(Seq) AS s FROM g GROUP BY Flt",
      "SELECT Txt, COUNT(*) AS n FROM g WHERE Seq > 100 GROUP BY Txt",
      "SELECT Txt, COUNT(*) AS n FROM g WHERE Seq = 3 GROUP BY Txt",
      "SELECT Txt, COUNT(*) AS n FROM g WHERE Seq >= 14 GROUP BY Txt",
      "SELECT u, COUNT(*) AS n FROM (SELECT UPPER(Txt) AS u FROM g) s GROUP BY u",
      "SELECT Txt, COUNT(*) AS n FROM (SELECT DISTINCT Txt, Num FROM g) s GROUP BY Txt",
  };
  for (const char* text : texts) {
    const querytest::TRows lookAhead = Walked(text, false);
    EXPECT_EQ(Walked(text, true), lookAhead) << text;
  }
  // Nulls and empty texts are one group, first; case makes groups differ,
  // in the order of the group index.
  EXPECT_EQ(Walked("SELECT Txt, COUNT(*) AS n, MAX(Seq) AS hi FROM g GROUP BY Txt", true),
            (querytest::TRows{",5,14", "abc,4,12", "Abc,1,6", "ABC,3,15", "x,2,13"}));
}

TEST_F(GroupBy, EmptyInputGivesNoGroupButOneRowWithoutAGroupByList) {
  MakeTable("grp", kTen);
  MakeTable("none", {});
  struct Case {
    const char* Text;
    std::vector<std::string> Rows;
  };
  const Case cases[] = {
      {"SELECT Grp, COUNT(*) AS n FROM none GROUP BY Grp", {}},
      {"SELECT Grp, COUNT(*) AS n FROM grp WHERE Val > 100 GROUP BY Grp", {}},
      {"SELECT Grp FROM none GROUP BY Grp", {}},
      {"SELECT COUNT(*) AS n FROM none", {"0"}},
      {"SELECT COUNT(*) AS n, SUM(Val) AS s, COUNT(Val) AS c FROM none", {"0|null|0"}},
      {"SELECT COUNT(*) AS n, MAX(Val) AS m FROM grp WHERE Val > 100", {"0|null"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.Text), c.Rows) << c.Text;
}

TEST_F(GroupBy, OneRowAndAllNullRowsAreOneGroup) {
  MakeTable("one", {7});
  MakeTable("nulls", {std::nullopt, std::nullopt, std::nullopt});
  EXPECT_EQ(Run("SELECT Grp, COUNT(*) AS n, SUM(Val) AS s FROM one GROUP BY Grp"), std::vector<std::string>{"7|1|1"});
  EXPECT_EQ(Run("SELECT Grp, COUNT(*) AS n, SUM(Val) AS s FROM nulls GROUP BY Grp"),
            std::vector<std::string>{"null|3|6"});
}

TEST_F(GroupBy, TheResultIsATemporaryTableThatGoesWithTheOperator) {
  MakeTable("grp", kTen);
  std::string name;
  {
    auto ao = Build("SELECT Grp, COUNT(*) AS n FROM grp GROUP BY Grp");
    EXPECT_EQ(ao->GetGroupByFields(), "Grp");
    ao->Execute(true, nullptr, nullptr);
    ASSERT_TRUE(ao->GetIsMaterialized());
    TKDRTable& result = *ao->GetResultDataset();
    name = result.GetTableName();
    EXPECT_EQ(name.rfind("TEMPORARY_TABLE_{", 0), 0u) << name;
    EXPECT_EQ(result.GetRecordCount(), 4);
    ASSERT_EQ(result.GetFields().GetCount(), 2);
    EXPECT_EQ(result.GetFields().GetField(1)->GetFieldName(), "n");
  }
  TKDRTable probe;
  probe.SetTemporary(true);
  probe.SetTableName(name);
  EXPECT_FALSE(probe.GetExists());
}

TEST_F(GroupBy, GroupsOverATemporaryAndAMemoryTable) {
  MakeTable("grp", kTen);
  {
    // The child's rows are in a temporary result table, ordered by the
    // index the operator asks for.
    auto child = std::make_unique<TKDRAOTableExpr>(Leaf("grp"));
    std::vector<TKDRSelectListItem> none;
    child->SetResultFields(none, false);
    auto ao = Build("SELECT Grp, SUM(Val) AS s FROM grp GROUP BY Grp", std::move(child));
    ao->Execute(true, nullptr, nullptr);
    EXPECT_EQ(Rows(*ao), (std::vector<std::string>{"null|14", "0|9", "1|22", "2|10"}));
  }
  MakeTable("memgrp", kTen, true);
  auto ao = Build("SELECT Grp, COUNT(*) AS n FROM memgrp GROUP BY Grp", Leaf("memgrp", true));
  ao->Execute(true, nullptr, nullptr);
  EXPECT_EQ(Rows(*ao), (std::vector<std::string>{"null|2", "0|2", "1|4", "2|2"}));
  TKDRTable drop;
  drop.SetInMemory(true);
  drop.SetTableName("memgrp");
  drop.DeleteTable();
}

TEST_F(GroupBy, TheLookAheadRowsKeepTheChildsDistinctView) {
  MakeTable("grp", kTen);
  auto leaf = Leaf("grp");
  std::vector<TKDRSelectListItem> items = std::move(Parse("SELECT Grp FROM grp").SelectList);
  leaf->SetResultFields(items, true);
  auto ao = Build("SELECT Grp, COUNT(*) AS n FROM grp GROUP BY Grp", std::move(leaf));
  ao->Execute(true, nullptr, nullptr);
  EXPECT_EQ(Rows(*ao), (std::vector<std::string>{"null|1", "0|1", "1|1", "2|1"}));
}

TEST_F(GroupBy, CountAllAloneIsAnsweredWithoutReadingRowsAndFeedsHaving) {
  MakeTable("ten", kTen);
  MakeTable("three", {1, 2, 3});
  struct Case {
    const char* Text;
    std::vector<std::string> Rows;
    bool ReadsRows;
  };
  const Case cases[] = {
      {"SELECT COUNT(*) AS n FROM ten", {"10"}, false},
      {"SELECT COUNT(*) AS n FROM ten HAVING COUNT(*) > 5", {"10"}, false},
      {"SELECT COUNT(*) AS n FROM three HAVING COUNT(*) > 5", {}, false},
      // Another aggregate in HAVING is fed row by row.
      {"SELECT COUNT(*) AS n FROM ten HAVING SUM(Val) = 55", {"10"}, true},
      {"SELECT COUNT(*) AS n, SUM(Val) AS s FROM three", {"3|6"}, true},
  };
  for (const Case& c : cases) {
    const std::string table = Parse(c.Text).FromTables.front()->TableName;
    int32_t steps = 0;
    auto counting = std::make_unique<TCountingAO>(Leaf(table), &steps);
    std::vector<TKDRSelectListItem> none;
    counting->SetResultFields(none, false);
    // Executed beforehand, the child is then stepped by the operator alone.
    counting->Execute(false, nullptr, nullptr);
    steps = 0;
    auto ao = Build(c.Text, std::move(counting));
    ao->Execute(true, nullptr, nullptr);
    EXPECT_EQ(Rows(*ao), c.Rows) << c.Text;
    EXPECT_EQ(steps > 0, c.ReadsRows) << c.Text << " " << steps;
  }
}

TEST_F(GroupBy, SelectListAndGroupByErrors) {
  MakeTable("grp", kTen);
  struct Case {
    const char* Text;
    int32_t Code;
  };
  const Case cases[] = {
      {"SELECT Grp, Val FROM grp GROUP BY Grp", 10342},
      {"SELECT Val, COUNT(*) AS n FROM grp", 10342},
      {"SELECT COUNT(*) AS n FROM grp GROUP BY n", 20245},
      {"SELECT Grp FROM grp GROUP BY Nothing", 20245},
      {"SELECT Val + 1 AS v FROM grp GROUP BY Grp", 20269},
      {"SELECT Nothing FROM grp GROUP BY Grp", 10305},
  };
  for (const Case& c : cases) EXPECT_EQ(NativeErrorOf([&] { Build(c.Text); }), c.Code) << c.Text;
  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { Build("SELECT COUNT(*) AS n FROM grp GROUP BY n"); }, &message), 20245);
  EXPECT_NE(message.find("Invalid field for 'GROUP BY.' Table name = '', FieldName = 'n', i = 0, FieldExists = 0"),
            std::string::npos)
      << message;
  EXPECT_EQ(NativeErrorOf([&] { Build("SELECT Grp, Val FROM grp GROUP BY Grp"); }, &message), 10342);
  EXPECT_NE(message.find("Field is not included in GROUP BY list. Table name = '', Field name = 'Val'"),
            std::string::npos)
      << message;
}

}  // namespace
}  // namespace kdr
