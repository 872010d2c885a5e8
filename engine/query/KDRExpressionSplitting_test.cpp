// Conditions cut for the operators: the conjuncts a table operator can test
// go to it and the rest stay; equalities between two operators' fields come
// out as key pairs; an ambiguous name in one is refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/query/KDRExpressionObject.h"
#include "engine/query/KDRExpressionsLeaves.h"
#include "engine/query/KDRRelationalAlgebra.h"
#include "engine/query/KDRSQLQueryTestUtil.h"

namespace kdr {
namespace {

// Each test builds table operators with Leaf and a condition with Condition, runs one of the two
// cutting routines, and then looks at both halves: what the operator or the field lists received,
// and what is left in the condition. The fixture's two vectors hold the databases that Leaf opens
// and the parses that Condition takes its tree from, so these outlive the operators and conditions
// local to a test. Conjuncts measures either half by its root.
struct Splitting : querytest::TQueryFixture {
  std::unique_ptr<TKDRAOTable> Leaf(const std::string& Table) {
    std::unique_ptr<TKDRTable> table;
    std::unique_ptr<TKDRDatabase> database;
    TKDRSQLCommand::OpenExternalTable(&Query, "", Table, "", false, table, database);
    Databases.push_back(std::move(database));
    return std::make_unique<TKDRAOTable>(Table, "", nullptr, std::move(table));
  }
  std::unique_ptr<TKDRExpression> Condition(const std::string& Text) {
    Parsed.push_back(testutil::ParseSQL("SELECT * FROM t, u WHERE " + Text));
    return std::move(Parsed.back().Select().SearchCondition);
  }
  static int32_t Conjuncts(const TKDRExpression* E) {
    if (E == nullptr || E->GetRoot() == nullptr) return 0;
    return E->GetRoot()->Operator == doAND ? E->GetRoot()->GetChildCount() : 1;
  }

  std::vector<std::unique_ptr<TKDRDatabase>> Databases;
  std::vector<testutil::TParsedSQL> Parsed;
};

TEST_F(Splitting, AnOperatorTakesTheConjunctsItCanTestAndTheRestStay) {
  auto t = Leaf("t");
  auto where = Condition("t.Idx > 3 AND u.Title = 'x' AND t.Owner = 1");
  where->ApplyFilterParts(t.get(), nullptr, nullptr, true, false);
  ASSERT_NE(t->GetFilterExpr(), nullptr);
  EXPECT_EQ(Conjuncts(t->GetFilterExpr()), 2);
  EXPECT_EQ(t->GetFilterExpr()->GetRoot()->Operator, doAND);
  // The AND root stays although one child is left under it, and Conjuncts reads that child count.
  EXPECT_EQ(Conjuncts(where.get()), 1);

  auto u = Leaf("u");
  where->ApplyFilterParts(u.get(), nullptr, nullptr, true, false);
  // This call takes the last child, and an AND root left without children is dropped.
  EXPECT_TRUE(where->IsEmpty());
  EXPECT_EQ(Conjuncts(u->GetFilterExpr()), 1);
}

TEST_F(Splitting, ALoneConditionOfAnotherTableStaysWhole) {
  auto t = Leaf("t");
  auto where = Condition("u.Title = 'x'");
  where->ApplyFilterParts(t.get(), nullptr, nullptr, true, false);
  EXPECT_EQ(t->GetFilterExpr(), nullptr);
  EXPECT_EQ(Conjuncts(where.get()), 1);
}

TEST_F(Splitting, EqualitiesBetweenTheTwoSidesBecomeKeyPairs) {
  auto t = Leaf("t");
  auto u = Leaf("u");
  auto where = Condition("t.Owner = u.Owner AND t.Idx > 5 AND t.Idx = t.Owner");
  TKDRFields left, right;
  // Only the first equality spans both operators; t.Idx = t.Owner has both fields in t, so it
  // stays as a filter beside t.Idx > 5.
  EXPECT_EQ(where->ExtractJoinConditions(t.get(), u.get(), left, right), 1);
  ASSERT_EQ(left.ItemCount(), 1);
  EXPECT_EQ(left.Items[0].TableName, "t");
  EXPECT_EQ(left.Items[0].FieldName, "Owner");
  EXPECT_EQ(right.Items[0].TableName, "u");
  EXPECT_EQ(Conjuncts(where.get()), 2);

  auto lone = Condition("u.Owner = t.Owner");
  // The lists are appended to, not cleared, so this pair lands at index 1. The first operand goes
  // to the left list whichever operator it belongs to, hence "u" there.
  EXPECT_EQ(lone->ExtractJoinConditions(t.get(), u.get(), left, right), 1);
  EXPECT_TRUE(lone->IsEmpty());
  EXPECT_EQ(left.Items[1].TableName, "u");
}

TEST_F(Splitting, AnAmbiguousNameInAnEqualityIsRefusedAndTheConditionKept) {
  auto t = Leaf("t");
  auto u = Leaf("u");
  auto where = Condition("Owner = u.Title AND t.Idx = u.Owner");
  TKDRFields left, right;
  // Both tables have an Owner field. The error comes while the children are still being tested,
  // before any pair is appended or any child moved.
  EXPECT_EQ(testutil::NativeErrorOf([&] { where->ExtractJoinConditions(t.get(), u.get(), left, right); }), 10404);
  EXPECT_EQ(Conjuncts(where.get()), 2);
  EXPECT_EQ(left.ItemCount(), 0);
}

}  // namespace
}  // namespace kdr
