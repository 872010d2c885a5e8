// The processor's dispatch by first word and its errors, which name the
// offending token with its line and column, and the run's blank-text check.
#include "engine/query/KDRSQLProcessor.h"

#include <gtest/gtest.h>

#include "engine/query/KDRSQLTestUtil.h"

namespace kdr {
namespace {

using testutil::ParseErrorOf;

// The SQLDispatch tests parse a text through the helpers ParseErrorOf and ParseSQL, while the
// SQLProcessor tests go through PrepareStatement and OpenQuery and then look at what the processor
// holds. A TDispatchError is one row of the error table; its message is written without the code,
// which WithCode adds before the comparison. Every run of a processor here ends in an error, so no
// command is executed and no tables are needed.
struct TDispatchError {
  const char* Text;
  int32_t Code;
  const char* Message;
};

TEST(SQLDispatch, EachFirstWordFailsWithItsCodeNamingTheToken) {
  const TDispatchError cases[] = {
      {"CREATE VIEW v AS SELECT a FROM t", 30147,
       "Object type keyword expected, but 'VIEW' found at line 1, column 8"},
      {"  CREATE", 30148, "Unexpected end of SQL command found at line 1, column 3"},
      {"DROP x", 30149, "Object type keyword expected, but 'x' found at line 1, column 6"},
      {"DROP", 30150, "Unexpected end of SQL command found at line 1, column 1"},
      {"ALTER INDEX i", 30151, "Object type keyword expected, but 'INDEX' found at line 1, column 7"},
      {"ALTER\n", 30152, "Unexpected end of SQL command found at line 1, column 1"},
      {"RENAME", 30353, "Unexpected end of SQL command found at line 1, column 1"},
      {"\n GRANT ALL ON t TO u", 30153, "SQL token expected, but 'GRANT' found at line 2, column 2"},
      {"foo bar", 30154, "SQL token expected, but 'foo' found at line 1, column 1"},
      {"'SELECT' a", 30154, "SQL token expected, but 'SELECT' found at line 1, column 1"},
      {"SELECT a FROM t x y", 20260, "End of SQL command expected, but 'y' found at line 1, column 19"},
      {"SELECT a\nFROM t\nGROUP BY a\nWHERE a = 1", 20260,
       "End of SQL command expected, but 'WHERE' found at line 4, column 1"},
      {"(SELECT a FROM t) x", 20260, "End of SQL command expected, but 'x' found at line 1, column 19"},
  };
  for (const TDispatchError& c : cases) {
    SCOPED_TRACE(c.Text);
    std::string message;
    EXPECT_EQ(ParseErrorOf(c.Text, &message), c.Code);
    EXPECT_EQ(message, testutil::WithCode(c.Message, c.Code));
  }
}

TEST(SQLDispatch, QueriesStartWithSelectOrAParenthesis) {
  for (const char* text : {"SELECT a FROM t", "select a from t", "(SELECT a FROM t)", "((SELECT a FROM t))"}) {
    SCOPED_TRACE(text);
    testutil::TParsedSQL parsed = testutil::ParseSQL(text);
    // A single SELECT also arrives as a TKDRSQLUnion, and nested parentheses still lead to the
    // same table t.
    ASSERT_NE(dynamic_cast<TKDRSQLUnion*>(parsed.Command.get()), nullptr);
    EXPECT_EQ(parsed.Select().FromTables.at(0)->TableName, "t");
  }
}

TEST(SQLProcessor, ATextWithoutCommandsIsBlank) {
  testutil::TSQLTestQuery query;
  TKDRSQLProcessor processor(&query);
  // Separators and comments alone produce no command. One processor takes all four texts, since
  // each run builds a new lexer.
  for (const char* text : {"", ";;", "  -- nothing\n", "/* nothing */ ;"}) {
    SCOPED_TRACE(text);
    processor.PrepareStatement(plat::Utf8ToWide(text));
    EXPECT_EQ(testutil::NativeErrorOf([&] { processor.OpenQuery(); }), 30145);
    EXPECT_EQ(processor.GetCommand(), nullptr);
  }
}

TEST(SQLProcessor, AFailedParseKeepsNoCommand) {
  testutil::TSQLTestQuery query;
  TKDRSQLProcessor processor(&query);
  // The x after the table name is accepted, so y is the first token left over. The command object
  // was already built by then, yet it must not stay in the processor.
  processor.PrepareStatement(u"SELECT a FROM t x y");
  std::string message;
  EXPECT_EQ(testutil::NativeErrorOf([&] { processor.OpenQuery(); }, &message), 20260);
  EXPECT_EQ(message, testutil::WithCode("End of SQL command expected, but 'y' found at line 1, column 19", 20260));
  EXPECT_EQ(processor.GetCommand(), nullptr);
  EXPECT_EQ(processor.FRowsAffected, 0);
}

TEST(SQLProcessor, ParametersOfTheListAreBoundIntoTheCommand) {
  testutil::TSQLTestQuery query;
  TKDRSQLProcessor processor(&query);
  testutil::AddWideParam(processor.GetSQLParams(), "tab", u"notes");
  // The unknown first word fails only after the lexer bound the parameter:
  // an unbound one would fail with 30358 first.
  processor.PrepareStatement(u"foo :tab");
  EXPECT_EQ(testutil::NativeErrorOf([&] { processor.OpenQuery(); }), 30154);
  // The parameter list outlives the first run and still holds only tab, so the unbound name fails
  // before the word foo is judged.
  processor.PrepareStatement(u"foo :other");
  EXPECT_EQ(testutil::NativeErrorOf([&] { processor.OpenQuery(); }), 30358);
}

}  // namespace
}  // namespace kdr
