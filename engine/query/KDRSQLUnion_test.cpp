// Query expressions: precedence and associativity of the set operations,
// MINUS, ALL, CORRESPONDING, the ORDER BY of a union, INTO inside a union,
// and texts nested or chained far past the parsers' limits.
#include "engine/query/KDRSQLUnion.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/query/KDRSQLTestUtil.h"

namespace kdr {
namespace {

using testutil::ParseErrorOf;
using testutil::ParseSQL;
using testutil::TParsedSQL;
using testutil::WithCode;

// The tree's shape as text: leaves by their first FROM table.
std::string Shape(const TKDRQueryExprNode& Node) {
  switch (Node.NodeType) {
    case qetSelect:
      return Node.SelectCommand->FromTables.at(0)->TableName;
    case qetUnion:
      return "(" + Shape(*Node.Left) + " U " + Shape(*Node.Right) + ")";
    case qetExcept:
      return "(" + Shape(*Node.Left) + " E " + Shape(*Node.Right) + ")";
    case qetIntersect:
      return "(" + Shape(*Node.Left) + " I " + Shape(*Node.Right) + ")";
  }
  // Reached only by a NodeType outside the four listed values.
  return "?";
}

TEST(SQLUnion, IntersectBindsTighterAndAllAreLeftAssociative) {
  struct {
    const char* Text;
    // The expected text; in the loop below c.Shape is this member and Shape(...) the function.
    const char* Shape;
  } cases[] = {
      {"SELECT a FROM a", "a"},
      {"SELECT a FROM a UNION SELECT a FROM b INTERSECT SELECT a FROM c", "(a U (b I c))"},
      {"SELECT a FROM a INTERSECT SELECT a FROM b UNION SELECT a FROM c", "((a I b) U c)"},
      {"SELECT a FROM a UNION SELECT a FROM b UNION SELECT a FROM c", "((a U b) U c)"},
      {"SELECT a FROM a MINUS SELECT a FROM b", "(a E b)"},
      {"SELECT a FROM a EXCEPT SELECT a FROM b EXCEPT SELECT a FROM c", "((a E b) E c)"},
      {"SELECT a FROM a UNION (SELECT a FROM b UNION SELECT a FROM c)", "(a U (b U c))"},
      {"(SELECT a FROM a) INTERSECT (SELECT a FROM b)", "(a I b)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    // The result needs a name here: it owns the command and with it the tree that Shape walks.
    TParsedSQL parsed = ParseSQL(c.Text);
    EXPECT_EQ(Shape(*parsed.Union().FRootNode), c.Shape);
  }
}

TEST(SQLUnion, AllAndCorresponding) {
  // The two operators carry different options, so an option stored on the wrong node shows: the
  // UNION has ALL and a BY list, the INTERSECT only a bare CORRESPONDING.
  TParsedSQL parsed = ParseSQL(
      "SELECT a, b FROM t UNION ALL CORRESPONDING BY (a, b) SELECT a, b FROM u "
      "INTERSECT CORRESPONDING SELECT a FROM v");
  const TKDRQueryExprNode& root = *parsed.Union().FRootNode;
  // This must stop the test on failure, because root.Right is dereferenced below and a plain
  // SELECT has no right child.
  ASSERT_EQ(root.NodeType, qetUnion);
  EXPECT_TRUE(root.All);
  EXPECT_TRUE(root.Corresponding);
  EXPECT_EQ(root.CorrespondingFields, (std::vector<std::string>{"a", "b"}));
  // INTERSECT binds tighter, so it is the right operand of the UNION although it is written last.
  const TKDRQueryExprNode& right = *root.Right;
  ASSERT_EQ(right.NodeType, qetIntersect);
  EXPECT_FALSE(right.All);
  EXPECT_TRUE(right.Corresponding);
  EXPECT_TRUE(right.CorrespondingFields.empty());

  EXPECT_FALSE(ParseSQL("SELECT a FROM t UNION SELECT a FROM u").Union().FRootNode->All);
  std::string message;
  // Columns count from 1: "SELECT a FROM t UNION CORRESPONDING BY " is 39 characters long, so the
  // name found in place of the bracket stands at column 40.
  EXPECT_EQ(ParseErrorOf("SELECT a FROM t UNION CORRESPONDING BY a SELECT a FROM u", &message), 30193);
  EXPECT_EQ(message, WithCode("Token '(' expected, but 'a' found at line 1, column 40", 30193));
  EXPECT_EQ(ParseErrorOf("SELECT a FROM t UNION foo", &message), 30194);
  EXPECT_EQ(message, WithCode("Token 'SELECT' expected, but 'foo' found at line 1, column 23", 30194));
}

TEST(SQLUnion, TheOrderByAfterTheLastSelectSortsTheUnion) {
  // The two texts reach the same result by different ways. In the first the last SELECT reads the
  // ORDER BY and Parse moves it up to the union; in the second the bracket ends the SELECT before
  // it, and the union reads it itself.
  for (const char* text : {"SELECT a FROM t UNION SELECT a FROM u ORDER BY a DESC",
                           "(SELECT a FROM t UNION SELECT a FROM u) ORDER BY a DESC"}) {
    SCOPED_TRACE(text);
    TParsedSQL parsed = ParseSQL(text);
    const TKDRSQLUnion& u = parsed.Union();
    ASSERT_EQ(u.OrderBySpecsCount(), 1);
    EXPECT_EQ(u.OrderBySpecs[0].ColumnName, "a");
    EXPECT_TRUE(u.OrderBySpecs[0].Descending);
    // The order must have been moved and not copied, or the right SELECT would still sort its own
    // rows.
    EXPECT_EQ(u.FRootNode->Right->SelectCommand->OrderBySpecsCount(), 0);
  }
  // One SELECT keeps its own ORDER BY.
  TParsedSQL single = ParseSQL("SELECT a FROM t ORDER BY a");
  EXPECT_EQ(single.Select().OrderBySpecsCount(), 1);
  EXPECT_EQ(single.Union().OrderBySpecsCount(), 0);
}

TEST(SQLUnion, IntoBelongsOutsideTheUnion) {
  std::string message;
  EXPECT_EQ(ParseErrorOf("SELECT a INTO x FROM t UNION SELECT a FROM u", &message), 20272);
  EXPECT_EQ(message, WithCode("UNION subselect cannot contain INTO caluse. Use SELECT * INTO table FROM (select ... "
                              "union select ...) instead",
                              20272));
  // The INTO stands two levels down, in the right operand of an INTERSECT that is itself the right
  // operand of the UNION, so looking at the root's direct children would miss it.
  EXPECT_EQ(ParseErrorOf("SELECT a FROM t UNION (SELECT a FROM u INTERSECT SELECT a INTO x FROM v)"), 20272);

  // Here the root is a single SELECT, whose INTO is handed up to the command. The UNION is a
  // separate query expression inside the FROM item, and none of its own SELECT blocks has an INTO.
  TParsedSQL accepted = ParseSQL("SELECT * INTO x FROM (SELECT a FROM t UNION SELECT a FROM u) q");
  EXPECT_EQ(accepted.Union().IntoTable, "x");
  const TKDRTableReference& from = *accepted.Select().FromTables.at(0);
  EXPECT_EQ(from.TableType, attSubQuery);
  EXPECT_EQ(Shape(*from.SubQuery->FRootNode), "(t U u)");
}

std::string Repeat(const std::string& Text, int Count) {
  std::string s;
  // Reserving once avoids repeated copying of texts that grow to well over 100,000 characters.
  // Count must not be negative, since the cast would turn it into a huge size; zero gives an empty
  // string.
  s.reserve(Text.size() * static_cast<size_t>(Count));
  for (int i = 0; i < Count; ++i) s += Text;
  return s;
}

// Each case parses to a tree as deep as its text; the parse stops at a fixed
// depth with an error at the token where it stopped.
TEST(SQLUnion, TextsNestedOrChainedPastTheLimitsFailWithAParseError) {
  // Two limits are tested. Brackets make the parser call itself and end in 30508; chains of UNION
  // or INTERSECT are read in a loop, add no depth, and end in 30509 through the count of query
  // nodes.
  const int n = 10000;
  struct {
    std::string Text;
    int32_t Code;
  } cases[] = {
      {"SELECT * FROM " + Repeat("(SELECT * FROM ", n) + "t" + Repeat(")", n), 30508},
      {"SELECT * FROM " + Repeat("SELECT * FROM ", n) + "t", 30508},
      {Repeat("(", n) + "SELECT a FROM t" + Repeat(")", n), 30508},
      {"SELECT a FROM t" + Repeat(" UNION SELECT a FROM t", n), 30509},
      {"SELECT a FROM t" + Repeat(" INTERSECT SELECT a FROM t", n), 30509},
      {"SELECT * FROM t" + Repeat(" CROSS JOIN t", n), 30508},
      {"SELECT * FROM t" + Repeat(" JOIN t ON a = b", n), 30509},
      {"SELECT * FROM " + Repeat("(", n) + "t" + Repeat(")", n), 30508},
  };
  for (const auto& c : cases) {
    // The texts are far too long for a failure report, so only their start is shown.
    SCOPED_TRACE(c.Text.substr(0, 40));
    std::string message;
    EXPECT_EQ(ParseErrorOf(c.Text, &message), c.Code);
    // Only the fixed parts of the message are compared, because the token and column depend on
    // where each text meets its limit.
    EXPECT_NE(message.find("at '"), std::string::npos) << message;
    EXPECT_NE(message.find("', line 1, column "), std::string::npos) << message;
  }
  // Within the limits the same shapes parse.
  EXPECT_EQ(ParseErrorOf("SELECT * FROM " + Repeat("(SELECT * FROM ", 50) + "t" + Repeat(")", 50)), -1);
  // One hundred operators join 101 SELECT blocks. The union's parser counts each operator and each
  // block, 201 in all, and the result -1 means that this passed.
  EXPECT_EQ(ParseErrorOf("SELECT a FROM t" + Repeat(" UNION SELECT a FROM t", 100)), -1);
}

TEST(SQLUnion, TheNestingErrorNamesTheTokenWhereTheParseStopped) {
  // Each level uses up several steps of the limit, so this many levels is sure to pass it.
  const int levels = TKDRSQLCommand::kMaxQueryNesting + 5;
  // The line break at the end of each repeated piece starts a new line per level, so the line
  // number in the error tells how deep the parse came.
  std::string text = "SELECT * FROM " + Repeat("(SELECT * FROM\n", levels) + "t" + Repeat(")", levels);
  std::string message;
  ASSERT_EQ(ParseErrorOf(text, &message), 30508);
  // Every level holds three: the bracketed FROM item, the subquery item in
  // it and the subquery's query expression. Level k starts on line k.
  const int line = TKDRSQLCommand::kMaxQueryNesting / 3 + 1;
  // From the second level on, the opening bracket is the first character of its line, which puts
  // SELECT at column 2.
  EXPECT_EQ(message, WithCode("Query nested too deeply at 'SELECT', line " + std::to_string(line) + ", column 2",
                              30508));
}

}  // namespace
}  // namespace kdr
