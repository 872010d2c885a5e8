// The command base's shared grammar pieces as the data-change and definition
// commands use them: the table name with its file, alias, memory flag and
// password, the alias rules, the checked next-token read, and MakeJoin.
#include "engine/query/KDRSQLCommand.h"

#include <gtest/gtest.h>

#include "engine/query/KDRExpressionObject.h"
#include "engine/query/KDRSQLTestUtil.h"

namespace kdr {
namespace {

using testutil::NativeErrorOf;
using testutil::WithCode;

// A command made of nothing but a table name.
class TTableNameCommand : public TKDRSQLCommand {
public:
  // Public and with these two parameters because Create calls new T(Lexer, Query), while the base
  // constructor is protected.
  TTableNameCommand(TKDRLexer* Lexer, TKDRBaseDataSet* Query) : TKDRSQLCommand(Lexer, Query) {}
  void Parse() override {
    // Construction reads nothing, so Token has to be loaded before ParseTableName looks at it.
    GetCurrentToken();
    ParseTableName(DatabaseName, TableName, Pseudonym, Password, InMemory);
  }
  // The "x" values and the true flag below are there to be overwritten: for a bare "t" the test
  // expects them empty and false, which holds only if ParseTableName resets what the text omits.
  std::string DatabaseName = "x", TableName, Pseudonym = "x", Password = "x";
  bool InMemory = true;
};

// Command borrows the lexer, so Lex is declared first and destroyed last. Holding the lexer by
// pointer keeps its address when the struct is moved.
struct TParsedName {
  std::unique_ptr<TKDRLexer> Lex;
  std::unique_ptr<TTableNameCommand> Command;
};

TParsedName ParseName(std::string_view Text, TKDRSQLParams* Params = nullptr) {
  TParsedName parsed;
  parsed.Lex = std::make_unique<TKDRLexer>(plat::Utf8ToWide(Text), Params, false);
  // Makes the first command of the text current; the parser reads its tokens from there.
  parsed.Lex->GetNextCommand();
  parsed.Command = TKDRSQLCommand::Create<TTableNameCommand>(parsed.Lex.get(), nullptr);
  return parsed;
}

TEST(SQLCommand, TableNamesWithTheirFileAliasMemoryFlagAndPassword) {
  TKDRSQLParams params;
  // Bound to :t and :pw in the third case, where the parameters' values, not their token texts,
  // must come out as table name and password.
  testutil::AddWideParam(params, "t", u"notes");
  testutil::AddWideParam(params, "pw", u"secret");
  struct {
    const char* Text;
    const char* Database;
    const char* Table;
    const char* Alias;
    const char* Password;
    bool Memory;
    const char* Rest;  // the token after the name
  } cases[] = {
      {"t", "", "t", "", "", false, ""},
      {"MEMORY 'f.vqx'.[my t] AS x PASSWORD 'p' SET", "f.vqx", "my t", "x", "p", true, "SET"},
      {":t n PASSWORD :pw", "", "notes", "n", "secret", false, ""},
      {"t 'quoted'", "", "t", "", "", false, "quoted"},
      {"t AS 'quoted'", "", "t", "quoted", "", false, ""},
      {"TABLE x", "", "TABLE", "x", "", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TParsedName parsed = ParseName(c.Text, &params);
    const TTableNameCommand& n = *parsed.Command;
    EXPECT_EQ(n.DatabaseName, c.Database);
    EXPECT_EQ(n.TableName, c.Table);
    EXPECT_EQ(n.Pseudonym, c.Alias);
    EXPECT_EQ(n.Password, c.Password);
    EXPECT_EQ(n.InMemory, c.Memory);
    // Checks where the parser stopped. After the full form the token is SET, after "t 'quoted'" it
    // is the string not taken as an alias, and at the end of the text it is empty.
    EXPECT_EQ(plat::WideToUtf8(n.Token.Text), c.Rest);
  }
}

TEST(SQLCommand, TableNameErrors) {
  struct {
    const char* Text;
    int32_t Code;
    const char* Message;
  } cases[] = {
      {", t", 30230, "Table name expected, but ',' found at line 1, column 1"},
      {"MEMORY ,", 30231, "Table name expected, but ',' found at line 1, column 8"},
      {"MEMORY", 30161, "Unexpected end of SQL command found at line 1, column 1"},
      {"t PASSWORD secret", 30238,
       "Quoted password expected (for PASSWORD \"passwordData\"), but 'secret' found at line 1, column 12"},
      {"t PASSWORD", 30161, "Unexpected end of SQL command found at line 1, column 3"},
      {"t AS ,", 30177, "Field pseudonym expected, but ',' found at line 1, column 6"},
  };
  // Columns count from 1: in "t PASSWORD secret" the keyword fills 3 to 10 and secret starts at
  // 12. Where the text ends too early, the position is that of the last token read.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    std::string message;
    EXPECT_EQ(NativeErrorOf([&] { ParseName(c.Text); }, &message), c.Code);
    EXPECT_EQ(message, WithCode(c.Message, c.Code));
  }
}

// A command that reads one more token the way its caller asks.
class TExpectCommand : public TKDRSQLCommand {
public:
  // Forwards to the protected base constructor so that Create can build it.
  TExpectCommand(TKDRLexer* Lexer, TKDRBaseDataSet* Query) : TKDRSQLCommand(Lexer, Query) {}
  // Stops on the first token, leaving the test to make each further read itself.
  void Parse() override { GetCurrentToken(); }
};

TEST(SQLCommand, ExpectNextTokenChecksTheEndAndTheTypeOnlyWhenAsked) {
  TKDRLexer lex(u"a b");
  lex.GetNextCommand();
  auto command = TKDRSQLCommand::Create<TExpectCommand>(&lex, nullptr);
  // An empty type set only guards the end.
  command->ExpectNextToken({}, 1, "never %s %d %d");
  EXPECT_EQ(plat::WideToUtf8(command->Token.Text), "b");
  // b was the last token, so the end is reported as 30161 and the caller's code 1 is not used.
  EXPECT_EQ(NativeErrorOf([&] { command->ExpectNextToken({tktString}, 1, "x"); }), 30161);
  // Code -1 asks for no check at all.
  command->ExpectNextToken({tktComma}, -1, "x");
  // The read past the end cleared the token type, and neither the end nor the missing comma raised
  // an error.
  EXPECT_EQ(command->Token.TokenType, tktNone);

  TKDRLexer other(u"a b");
  other.GetNextCommand();
  auto second = TKDRSQLCommand::Create<TExpectCommand>(&other, nullptr);
  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { second->ExpectNextToken({tktComma}, 4711, "No %s at %d:%d"); }, &message), 4711);
  EXPECT_EQ(message, "No b at 1:3 - Native error:  4711");
}

// Two joins on one reference must give ((a, b), c), with the file, alias and password travelling
// down with a.
TEST(SQLCommand, MakeJoinMovesTheReferenceIntoItsLeftSide) {
  TKDRTableReference ref;
  ref.TableName = "a";
  ref.Pseudonym = "x";
  ref.DatabaseName = "f.vqx";
  ref.Password = "p";
  auto b = std::make_unique<TKDRTableReference>();
  b->TableName = "b";
  // Natural and USING are set together only to see both carried along; MakeJoin stores what it is
  // given.
  ref.MakeJoin(std::move(b), ajtLeftOuter, true, {"k"}, nullptr);
  auto c = std::make_unique<TKDRTableReference>();
  c->TableName = "c";
  // Pushes the first join down a level; its type, natural flag and field list must arrive on the
  // inner node while the root takes the cross join.
  ref.MakeJoin(std::move(c), ajtCross, false, {}, nullptr);

  EXPECT_EQ(ref.TableType, attJoinedTable);
  EXPECT_EQ(ref.JoinType, ajtCross);
  // The root is a join now, so the name and alias it had as a table must be gone.
  EXPECT_TRUE(ref.TableName.empty());
  EXPECT_TRUE(ref.Pseudonym.empty());
  EXPECT_EQ(ref.RightTable->TableName, "c");
  const TKDRTableReference& inner = *ref.LeftTable;
  EXPECT_EQ(inner.JoinType, ajtLeftOuter);
  EXPECT_TRUE(inner.NaturalJoin);
  EXPECT_EQ(inner.UsingFields, std::vector<std::string>{"k"});
  EXPECT_EQ(inner.RightTable->TableName, "b");
  const TKDRTableReference& a = *inner.LeftTable;
  EXPECT_EQ(a.TableType, attTable);
  EXPECT_EQ(a.TableName, "a");
  EXPECT_EQ(a.Pseudonym, "x");
  EXPECT_EQ(a.DatabaseName, "f.vqx");
  EXPECT_EQ(a.Password, "p");
  // The field k belongs to the join of a and b and must not show up on a itself.
  EXPECT_TRUE(a.UsingFields.empty());
}

}  // namespace
}  // namespace kdr
