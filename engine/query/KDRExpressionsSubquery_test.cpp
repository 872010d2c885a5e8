// Subqueries inside conditions and values, run end to end through the
// processor over t and u: scalar values, IN, EXISTS with a correlated
// query, ALL and ANY (also over an empty query), the shape errors; the
// IN answer kept for a repeated value, a query that stands on its own run
// once, the lexer put back; nesting that plans in time and its limit.
#include "engine/query/KDRExpressionsSubquery.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/query/KDRExpressionObject.h"
#include "engine/query/KDRLexer.h"
#include "engine/query/KDRSQLQueryTestUtil.h"
#include "engine/query/KDRSQLUnion.h"

namespace kdr {
namespace {

using querytest::TRows;

// Lets a test either run whole statements through the inherited Rows and ErrorOf or drive a single
// node by hand, without a cursor or operator assigned to it.
struct Subqueries : querytest::TQueryFixture {
  // A subquery node over the text of Text's first command, made as the
  // parser makes it with the lexer on its SELECT.
  std::unique_ptr<TKDRExprNodeSQLSubquery> Node(const std::string& Text, bool OneField, bool OneRow) {
    // The node borrows this lexer, so the fixture owns it and it outlives the nodes local to a
    // test. Each call replaces it: a node from an earlier call must not be planned or run after
    // the next one.
    Lexer = std::make_unique<TKDRLexer>(plat::Utf8ToWide(Text));
    Lexer->GetNextCommand();
    return std::make_unique<TKDRExprNodeSQLSubquery>(OneField, OneRow, &Query, Lexer.get());
  }
  std::unique_ptr<TKDRLexer> Lexer;
};

// Runs each statement as a user would and compares its rows in order, so parsing, planning and
// evaluation are covered together.
TEST_F(Subqueries, ConditionsOverSubqueriesSelectTheirRows) {
  struct TCase {
    const char* Text;
    TRows Rows;
  };
  // The expected rows follow from the subquery's set. Idx <= 8 gives the owners 1 to 8, so NOT IN
  // and <> ALL leave 0 and 9, while >= ALL leaves 8 and 9. Idx < 0 gives no rows, so > ALL takes
  // every owner and > ANY takes none. In the last case owner 3 asks for Idx 13, whose owner is 3
  // again, so every title is found.
  const TCase cases[] = {
      {"SELECT Idx FROM t WHERE Idx = (SELECT Idx FROM t WHERE Idx = 42)", {"42"}},
      {"SELECT Owner FROM u WHERE Owner IN (SELECT Owner FROM t WHERE Idx <= 3)", {"1", "2", "3"}},
      {"SELECT Owner FROM u WHERE Owner NOT IN (SELECT Owner FROM t WHERE Idx <= 8)", {"0", "9"}},
      {"SELECT Owner FROM u WHERE Owner = ANY (SELECT Owner FROM t WHERE Idx <= 2)", {"1", "2"}},
      {"SELECT Owner FROM u WHERE Owner <> ALL (SELECT Owner FROM t WHERE Idx <= 8)", {"0", "9"}},
      {"SELECT Owner FROM u WHERE Owner >= ALL (SELECT Owner FROM t WHERE Idx <= 8)", {"8", "9"}},
      {"SELECT Owner FROM u WHERE Owner > ALL (SELECT Idx FROM t WHERE Idx < 0)",
       {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      {"SELECT Owner FROM u WHERE Owner > ANY (SELECT Idx FROM t WHERE Idx < 0)", {}},
      {"SELECT Owner FROM u WHERE EXISTS (SELECT Idx FROM t WHERE Idx > 995)",
       {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      {"SELECT Idx FROM t WHERE Idx = (SELECT MAX(Idx) FROM t)", {"1000"}},
      // correlated: the enclosing row's Owner
      {"SELECT Owner FROM u WHERE EXISTS (SELECT Idx FROM t WHERE t.Owner = u.Owner AND t.Idx < 5)",
       {"1", "2", "3", "4"}},
      {"SELECT Title FROM u WHERE Owner IN (SELECT Owner FROM t WHERE t.Idx = u.Owner + 10)",
       {"owner 0", "owner 1", "owner 2", "owner 3", "owner 4", "owner 5", "owner 6", "owner 7", "owner 8",
        "owner 9"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Rows(c.Text), c.Rows);
  }
}

TEST_F(Subqueries, ACorrelatedCountIsTakenPerEnclosingRow) {
  // Each enclosing row has its own bound, so a result carried over from the row before would show.
  // Owner 0 counts up to Idx 0 and finds nothing; owner 3 counts up to Idx 30 and finds three
  // rows.
  EXPECT_EQ(Rows("SELECT Owner, (SELECT COUNT(*) FROM t WHERE t.Owner = u.Owner AND t.Idx <= u.Owner * 10) "
                 "FROM u WHERE Owner < 4"),
            (TRows{"0,0", "1,1", "2,2", "3,3"}));
}

// Checks the code and the text of the three refusals that RunSubquery makes before any value is
// read.
TEST_F(Subqueries, AScalarOfTheWrongShapeIsRefused) {
  struct TCase {
    const char* Text;
    int32_t Code;
    const char* Message;
  };
  // Each case breaks one rule only: two fields in a single row, then one field with no row, then
  // one field with the two rows Idx 1 and 2. The field count is checked before the rows.
  const TCase cases[] = {
      {"SELECT Owner FROM u WHERE Owner = (SELECT Idx, Owner FROM t WHERE Idx = 1)", 20246,
       "Subquery must have only one result field, but subquery's FieldCount=2"},
      {"SELECT Owner FROM u WHERE Owner = (SELECT Idx FROM t WHERE Idx < 0)", 20249,
       "Subquery must have one row, but it contains 0 rows"},
      {"SELECT Owner FROM u WHERE Owner = (SELECT Idx FROM t WHERE Idx < 3)", 20247,
       "Subquery must have only one row"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    std::string message;
    EXPECT_EQ(ErrorOf(c.Text, &message), c.Code);
    EXPECT_EQ(message, testutil::WithCode(c.Message, c.Code));
  }
}

TEST_F(Subqueries, AValueWithoutTheRowCheckIsNullForNoRow) {
  // The one-row check is off, so an empty result reaches GetDataValue, which leaves its cleared
  // value in place instead of failing with 20249.
  auto node = Node("SELECT Idx FROM t WHERE Idx < 0", true, false);
  EXPECT_TRUE(node->GetDataValue()->GetIsNull());
  auto one = Node("SELECT Idx FROM t WHERE Idx = 7", true, true);
  EXPECT_EQ(one->GetDataValue()->GetAsInteger(), 7);
  // Asked after the run on purpose: the type comes from a fresh parse and plan, not from the kept
  // result.
  EXPECT_EQ(one->GetDataType(), aftInteger);
}

// The query stands on its own: it runs once, and the same value asked twice
// in a row is not looked up again (the result keeps the position it was
// given in between).
TEST_F(Subqueries, AnUncorrelatedQueryRunsOnceAndARepeatedInValueIsNotLookedUpAgain) {
  auto node = Node("SELECT Owner FROM u WHERE Owner < 5", true, false);
  EXPECT_FALSE(node->IsCorrelated());
  TKDRVariant three;
  three.SetAsInteger(3);
  EXPECT_TRUE(node->IsValueIn(three));
  // Remembered to compare at the end: a second run would replace the kept query.
  TKDRSQLUnion* ran = node->GetSubquery();
  ASSERT_NE(ran, nullptr);
  auto& result = dynamic_cast<TKDRDataSet&>(*ran->GetResultDataset());
  // The lookup leaves the result on the row it found, and this position is what shows below
  // whether another lookup took place.
  EXPECT_EQ(result.FieldByName("Owner")->GetAsInteger(), 3);
  // Moves the result away from Owner 3 to the first row, Owner 0. A new lookup of 3 would move it
  // back; an answer from the cache leaves it here.
  result.First();
  EXPECT_TRUE(node->IsValueIn(three));
  EXPECT_EQ(result.FieldByName("Owner")->GetAsInteger(), 0);
  TKDRVariant seven;
  // Seven is outside 0 to 4. Its negative answer replaces the cached one for 3, and the following
  // 4 must then be looked up and found rather than inherit that answer.
  seven.SetAsInteger(7);
  EXPECT_FALSE(node->IsValueIn(seven));
  TKDRVariant four;
  four.SetAsInteger(4);
  EXPECT_TRUE(node->IsValueIn(four));
  EXPECT_EQ(result.FieldByName("Owner")->GetAsInteger(), 4);
  // The same object after four questions: none of them ran the query again.
  EXPECT_EQ(node->GetSubquery(), ran);
}

TEST_F(Subqueries, AskingTypeOrSizeOrRunningLeavesTheLexerWhereItWas) {
  auto node = Node("SELECT Name FROM t WHERE Idx = 3", true, true);
  // The constructor has already moved the lexer past the query. Type, size and value each parse
  // the text again from its start, and the enclosing statement's parser could not go on if any of
  // them left the lexer elsewhere.
  const int32_t after = Lexer->GetCurrentTokenNo();
  EXPECT_EQ(node->GetDataType(), aftWideString);
  EXPECT_EQ(Lexer->GetCurrentTokenNo(), after);
  node->GetDataSize();
  EXPECT_EQ(Lexer->GetCurrentTokenNo(), after);
  EXPECT_EQ(plat::WideToUtf8(node->GetDataValue()->GetAsWideString()), "n3");
  EXPECT_EQ(Lexer->GetCurrentTokenNo(), after);
}

// Both kinds of expression refuse a subquery but report it differently: the filter raises 30066,
// the default value expression returns false.
TEST_F(Subqueries, FiltersAndDefaultsTakeNoSubquery) {
  TKDRExpression filter;
  EXPECT_EQ(testutil::NativeErrorOf([&] { filter.ParseForFilter(nullptr, u"EXISTS (SELECT Idx FROM t)", false, false); }),
            30066);
  TKDRExpression value;
  EXPECT_FALSE(value.ParseForDefaultValueExpression(u"(SELECT Idx FROM t WHERE Idx = 1)"));
}

// Each level plans its query once, not once per level above it.
TEST_F(Subqueries, EightNestedInQueriesPlanInTimeAndDeeperNestingHasALimit) {
  // Wraps the innermost query Levels times, so the text holds that many subqueries, each inside
  // the next. Every level keeps the rows whose Idx is in the set below it, so the set stays 1, 2,
  // 3 at any depth.
  auto nested = [](int32_t Levels) {
    std::string text = "SELECT Idx FROM t WHERE Idx <= 3";
    for (int32_t k = 0; k < Levels; ++k) text = "SELECT Idx FROM t WHERE Idx IN (" + text + ")";
    return text;
  };
  // Were each level to plan the query inside it twice, the innermost of 8 would be planned 2^8 =
  // 256 times; the kept answer of IsCorrelated prevents this doubling.
  EXPECT_EQ(Rows(nested(8)), (TRows{"1", "2", "3"}));
  std::string message;
  // With the limit at 32 this makes 33 subqueries. The innermost one finds 32 levels open while
  // the statement is still being parsed, so it fails before anything runs.
  EXPECT_EQ(ErrorOf(nested(TKDRExprNodeSQLSubquery::kMaxSubqueryNesting + 1), &message), 30510);
}

// Correlated queries over the staff tables d and e, in each place a query
// may stand.
struct CorrelatedSubqueries : Subqueries {
  void SetUp() override {
    Subqueries::SetUp();
    MakeStaffTables();
  }
};

// Every form is run against more than one enclosing row, so a query that missed the outer column
// or kept the result of an earlier row would give other rows than those listed.
TEST_F(CorrelatedSubqueries, EachFormSeesTheEnclosingRow) {
  struct TCase {
    const char* Form;
    const char* Text;
    TRows Rows;
  };
  // The rows rest on this data: sales is department 1 with ann and bob, dev is 2 with cat and dan,
  // ops has no employees, and eve's Dept is null. The top salaries are 200 for bob and 300 for
  // cat. Eve shows how the forms differ: her null Dept matches no inner row, so > ALL holds over
  // an empty set, while = ANY fails and > AVG compares with null and fails. In the HAVING
  // comparison her group passes, as its count 1 exceeds 0 departments.
  const TCase cases[] = {
      {"EXISTS, qualified", "SELECT DName FROM d WHERE EXISTS (SELECT EmpId FROM e WHERE e.Dept = d.DeptId)",
       {"sales", "dev"}},
      {"EXISTS, names alone", "SELECT DName FROM d WHERE EXISTS (SELECT EmpId FROM e WHERE Dept = DeptId)",
       {"sales", "dev"}},
      {"EXISTS, outer alias", "SELECT DName FROM d x WHERE EXISTS (SELECT EmpId FROM e WHERE e.Dept = x.DeptId)",
       {"sales", "dev"}},
      {"NOT EXISTS", "SELECT DName FROM d WHERE NOT EXISTS (SELECT EmpId FROM e WHERE e.Dept = d.DeptId)", {"ops"}},
      {"EXISTS in OR",
       "SELECT DName FROM d WHERE DName = 'ops' OR EXISTS (SELECT EmpId FROM e WHERE e.Dept = d.DeptId AND "
       "e.Sal > 250)",
       {"dev", "ops"}},
      {"IN", "SELECT EName FROM e x WHERE x.Dept IN (SELECT DeptId FROM d WHERE d.DeptId = x.Dept)",
       {"ann", "bob", "cat", "dan"}},
      {"NOT IN", "SELECT DName FROM d WHERE DeptId NOT IN (SELECT Dept FROM e WHERE e.Dept = d.DeptId)", {"ops"}},
      {"IN over a grouping query",
       "SELECT DName FROM d WHERE DeptId IN (SELECT Dept FROM e WHERE e.Dept = d.DeptId GROUP BY Dept HAVING "
       "COUNT(*) > 1)",
       {"sales", "dev"}},
      {"comparison, query on the right",
       "SELECT DName FROM d WHERE 1 < (SELECT COUNT(*) FROM e WHERE e.Dept = d.DeptId)", {"sales", "dev"}},
      {"comparison, query on the left",
       "SELECT DName FROM d WHERE (SELECT COUNT(*) FROM e WHERE e.Dept = d.DeptId) = 0", {"ops"}},
      {"comparison with an aggregate of the enclosing table under an alias",
       "SELECT EName FROM e x WHERE Sal > (SELECT AVG(Sal) FROM e WHERE e.Dept = x.Dept)", {"bob", "cat"}},
      {"ALL", "SELECT EName FROM e x WHERE Sal > ALL (SELECT Sal FROM e e2 WHERE e2.Dept = x.Dept AND "
              "e2.EmpId <> x.EmpId)",
       {"bob", "cat", "eve"}},
      {"ANY", "SELECT EName FROM e x WHERE Sal = ANY (SELECT MAX(Sal) FROM e e2 WHERE e2.Dept = x.Dept)",
       {"bob", "cat"}},
      // A table's own name still names it under an alias, so e inside
      // reads the inner table e2: no row is another of its own.
      {"the inner table under an alias keeps its name",
       "SELECT EName FROM e WHERE Sal > ALL (SELECT Sal FROM e e2 WHERE e2.Dept = e.Dept AND e2.EmpId <> e.EmpId)",
       {"ann", "bob", "cat", "dan", "eve"}},
      {"a set operation",
       "SELECT EName FROM e x WHERE EXISTS (SELECT DeptId FROM d WHERE d.DeptId = x.Dept UNION SELECT DeptId FROM "
       "d WHERE d.DeptId = x.Dept + 10)",
       {"ann", "bob", "cat", "dan"}},
      {"over a subquery in FROM",
       "SELECT q.DName FROM (SELECT DName, DeptId FROM d WHERE DeptId > 1) q WHERE EXISTS (SELECT EmpId FROM e "
       "WHERE e.Dept = q.DeptId)",
       {"dev"}},
      {"two deep, each referring to the query around it",
       "SELECT DName FROM d WHERE EXISTS (SELECT EmpId FROM e WHERE e.Dept = d.DeptId AND EXISTS (SELECT DeptId "
       "FROM d d2 WHERE d2.DeptId = e.Dept AND e.Sal > 250))",
       {"dev"}},
      {"two deep, the middle one under an alias",
       "SELECT DName FROM d WHERE EXISTS (SELECT EmpId FROM e x WHERE x.Dept = d.DeptId AND x.Sal > (SELECT "
       "MIN(Sal) FROM e e2 WHERE e2.Dept = x.Dept))",
       {"sales", "dev"}},
      {"select list", "SELECT DName, (SELECT COUNT(*) FROM e WHERE e.Dept = d.DeptId) FROM d",
       {"sales,2", "dev,2", "ops,0"}},
      {"select list, outer alias, no row gives null",
       "SELECT x.DName, (SELECT MAX(Sal) FROM e WHERE e.Dept = x.DeptId) AS m FROM d x",
       {"sales,200", "dev,300", "ops,NULL"}},
      {"select list, in arithmetic", "SELECT DName, (SELECT MAX(Sal) FROM e WHERE Dept = DeptId) + 1 FROM d",
       {"sales,201", "dev,301", "ops,NULL"}},
      {"select list, EXISTS in CASE",
       "SELECT EName, CASE WHEN EXISTS (SELECT DeptId FROM d WHERE d.DeptId = e.Dept) THEN 'y' ELSE 'n' END FROM e",
       {"ann,y", "bob,y", "cat,y", "dan,y", "eve,n"}},
      {"select list of a grouping query",
       "SELECT Dept, COUNT(*), (SELECT COUNT(*) FROM d WHERE d.DeptId = x.Dept) AS c FROM e x GROUP BY Dept",
       {"NULL,1,0", "1,2,1", "2,2,1"}},
      {"HAVING, comparison",
       "SELECT Dept, COUNT(*) FROM e GROUP BY Dept HAVING COUNT(*) > (SELECT COUNT(*) FROM d WHERE d.DeptId = "
       "e.Dept)",
       {"NULL,1", "1,2", "2,2"}},
      {"HAVING, EXISTS",
       "SELECT Dept, COUNT(*) FROM e GROUP BY Dept HAVING EXISTS (SELECT DeptId FROM d WHERE d.DeptId = e.Dept AND "
       "d.DName = 'dev')",
       {"2,2"}},
      {"join ON", "SELECT d.DName, e.EName FROM d JOIN e ON e.Dept = d.DeptId AND e.Sal = (SELECT MAX(Sal) FROM e e3 "
                  "WHERE e3.Dept = d.DeptId)",
       {"sales,bob", "dev,cat"}},
      {"outer join ON",
       "SELECT d.DName, e.Sal FROM d LEFT JOIN e ON e.Dept = d.DeptId AND e.Sal = (SELECT MAX(Sal) FROM e e3 "
       "WHERE e3.Dept = d.DeptId)",
       {"sales,200", "dev,300", "ops,NULL"}},
      {"join in WHERE",
       "SELECT d.DName, e.EName FROM d, e WHERE d.DeptId = e.Dept AND e.Sal = (SELECT MAX(Sal) FROM e e3 WHERE "
       "e3.Dept = d.DeptId)",
       {"sales,bob", "dev,cat"}},
  };
  for (const TCase& c : cases) {
    // The form names the failing case; the statement itself is added to the failure message below.
    SCOPED_TRACE(c.Form);
    EXPECT_EQ(Rows(c.Text), c.Rows) << c.Text;
  }
}

// The query runs with the row of the query around it only: a column two
// levels up is found nowhere and its condition is placed nowhere.
TEST_F(CorrelatedSubqueries, AColumnTwoLevelsUpIsNotReached) {
  std::string message;
  EXPECT_EQ(ErrorOf("SELECT DName FROM d WHERE EXISTS (SELECT EmpId FROM e WHERE e.Dept = d.DeptId AND e.Sal > "
                    "(SELECT MIN(Sal) FROM e e2 WHERE e2.Dept = d.DeptId))",
                    &message),
            30144);
  EXPECT_EQ(message, testutil::WithCode("Search condition is not applicable", 30144));
}

// The select list of a query is bound to its own operators only.
TEST_F(CorrelatedSubqueries, TheSelectListOfASubqueryDoesNotReadTheEnclosingRow) {
  std::string message;
  EXPECT_EQ(ErrorOf("SELECT DName, (SELECT MAX(Sal) + d.DeptId FROM e WHERE e.Dept = d.DeptId) FROM d", &message),
            30197);
  EXPECT_EQ(message, testutil::WithCode("Field 'd.DeptId' not found", 30197));
}

}  // namespace
}  // namespace kdr
