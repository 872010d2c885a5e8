// The SQL lexer: tokens and their types, lines and columns, comments,
// parameter binding, the failures of the pass and their order, the token
// cursor, the diagnostic dump, and texts too long or too deeply nested for a
// recursive reader.
#include "engine/query/KDRLexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRTestUtil.h"
#include "engine/foundation/KDRVariant.h"
#include "engine/query/KDRSQLTestUtil.h"
#include "platform/WideText.h"

namespace kdr {
namespace {

using testutil::NativeErrorOf;

// Checks the lexer from outside: each test builds one from a short text and compares what it holds
// or throws with values written by hand. Token tests turn both the lexer's commands and the
// expected lists into the same plain text, so a mismatch shows up as a readable difference.
// Failure tests run the constructor inside a callable that yields the native error code and
// message. The parameter tests share a fixture whose list is filled in a fixed order, which the
// positional placeholders depend on. The last tests use very large and very deeply nested texts.
std::u16string W(std::string_view Utf8) { return plat::Utf8ToWide(Utf8); }
std::string U(std::u16string_view Wide) { return plat::WideToUtf8(Wide); }

// One token as the tests write it: type, text and, for reserved words, the id.
struct TExpected {
  TTokenType Type;
  std::string Text;
  // The default lets the tables give only type and text for a token that carries no keyword id,
  // including a backquoted reserved word.
  TReservedWord Word = rwNone;
};

std::string Describe(const TToken& t) {
  // rwNone is 292, one past the last index of ReservedWords, so it has to be caught before the
  // table is indexed. It is shown as "-".
  return std::string(TokenTypeName(t.TokenType)) + " '" + U(t.Text) + "' " +
         (t.ReservedWord == rwNone ? std::string("-") : std::string(ReservedWords[t.ReservedWord]));
}

// The format must stay the same, character for character, as that of Describe for a TToken plus a
// line break, because the two results are compared as whole strings. A change to one needs the
// same change to the other.
std::string Describe(const std::vector<TExpected>& tokens) {
  std::string s;
  for (const auto& t : tokens)
    s += std::string(TokenTypeName(t.Type)) + " '" + t.Text + "' " +
         (t.Word == rwNone ? std::string("-") : std::string(ReservedWords[t.Word])) + "\n";
  return s;
}

// The tokens of every command, one command per inner list.
std::string Describe(const TKDRLexer& lexer) {
  std::string s;
  for (const auto& command : lexer.Commands) {
    for (const auto& t : command.Tokens) s += Describe(t) + "\n";
    // The closing mark after each command makes command boundaries part of the comparison. The
    // tokens a and b in one command give one mark at the end, in two commands one mark after each,
    // and a lexer with no commands gives an empty string.
    s += "--\n";
  }
  return s;
}

std::string DescribeCommands(const std::vector<std::vector<TExpected>>& commands) {
  std::string s;
  for (const auto& c : commands) s += Describe(c) + "--\n";
  return s;
}

// Each case lists commands, each a list of tokens. "SELECT 1;;SELECT 2" expects two commands, so
// the empty stretch between the semicolons makes none, and ";;;" expects none at all. Texts
// outside ASCII are written as UTF-8 bytes and widened by W before they reach the lexer.
TEST(Lexer, TokensOfTheDialect) {
  const struct {
    const char* Text;
    std::vector<std::vector<TExpected>> Commands;
  } cases[] = {
      {"a-b", {{{tktString, "a"}, {tktString, "-"}, {tktString, "b"}}}},
      {"1-2", {{{tktInt, "1"}, {tktString, "-"}, {tktInt, "2"}}}},
      {"1+2", {{{tktInt, "1"}, {tktString, "+"}, {tktInt, "2"}}}},
      {"12", {{{tktInt, "12"}}}},
      {"1e-5", {{{tktFloat, "1e-5"}}}},
      {"2E+10", {{{tktFloat, "2E+10"}}}},
      {".5", {{{tktFloat, ".5"}}}},
      {"1.25", {{{tktFloat, "1.25"}}}},
      {"'It''s'", {{{tktQuotedString, "It's"}}}},
      {"\"say \"\"hi\"\"\"", {{{tktQuotedString, "say \"hi\""}}}},
      {"''", {{{tktQuotedString, ""}}}},
      {"'line\nbreak'", {{{tktQuotedString, "line\nbreak"}}}},
      {"[Order Date]", {{{tktBracketedString, "Order Date"}}}},
      {"[a]]b]", {{{tktBracketedString, "a]b"}}}},
      {"[SELECT]", {{{tktBracketedString, "SELECT"}}}},
      {"`SELECT`", {{{tktReservedWord, "SELECT"}}}},
      {"`my\\name`", {{{tktString, "myname"}}}},
      {"`a``b`", {{{tktString, "a`b"}}}},
      {"absolute", {{{tktString, "absolute"}}}},
      {"select From", {{{tktReservedWord, "select", rwSELECT}, {tktReservedWord, "From", rwFROM}}}},
      {"a||b", {{{tktString, "a"}, {tktString, "||"}, {tktString, "b"}}}},
      {"a|b", {{{tktString, "a"}, {tktString, "|"}, {tktString, "b"}}}},
      {"x<>y", {{{tktString, "x"}, {tktString, "<>"}, {tktString, "y"}}}},
      {"x<=y>=z<w>v", {{{tktString, "x"}, {tktString, "<="}, {tktString, "y"}, {tktString, ">="},
                        {tktString, "z"}, {tktString, "<"}, {tktString, "w"}, {tktString, ">"}, {tktString, "v"}}}},
      {"x><y", {{{tktString, "x"}, {tktString, ">"}, {tktString, "<"}, {tktString, "y"}}}},
      {"a!=b", {{{tktString, "a!"}, {tktString, "="}, {tktString, "b"}}}},
      {"a*b/c", {{{tktString, "a"}, {tktString, "*"}, {tktString, "b"}, {tktString, "/"}, {tktString, "c"}}}},
      {"t.name", {{{tktString, "t"}, {tktDot, "."}, {tktString, "name"}}}},
      {"t.*", {{{tktString, "t"}, {tktDot, "."}, {tktString, "*"}}}},
      {"t.\n5", {{{tktString, "t"}, {tktDot, "."}, {tktInt, "5"}}}},
      {"f(a,b)", {{{tktString, "f"}, {tktLeftParenthesis, "("}, {tktString, "a"}, {tktComma, ","},
                   {tktString, "b"}, {tktRightParenthesis, ")"}}}},
      {"don't", {{{tktString, "don't"}}}},
      {"SELECT 1;;SELECT 2", {{{tktReservedWord, "SELECT", rwSELECT}, {tktInt, "1"}},
                              {{tktReservedWord, "SELECT", rwSELECT}, {tktInt, "2"}}}},
      {"", {}},
      {" \t\r\n ", {}},
      {";;;", {}},
      {"-- only a comment", {}},
      {"/* only\n a comment */", {}},
      {"/* never closed", {}},
      {"a/* x */b", {{{tktString, "a"}, {tktString, "b"}}}},
      {"a -- x;y\nb", {{{tktString, "a"}, {tktString, "b"}}}},
      // A comment ends the word before it; the next line's word is a word of its own.
      {"a--x\nFROM", {{{tktString, "a"}, {tktReservedWord, "FROM", rwFROM}}}},
      {"12--x\n34", {{{tktInt, "12"}, {tktInt, "34"}}}},
      {"\xD0\xB8\xD0\xBC\xD1\x8F=1", {{{tktString, "\xD0\xB8\xD0\xBC\xD1\x8F"}, {tktString, "="}, {tktInt, "1"}}}},
      // U+0128 and U+013B, whose low bytes are "(" and ";", are letters of a word.
      {"x\xC4\xA8\xC4\xBBy z", {{{tktString, "x\xC4\xA8\xC4\xBBy"}, {tktString, "z"}}}},
  };
  for (const auto& c : cases) {
    TKDRLexer lexer(W(c.Text));
    EXPECT_EQ(Describe(lexer), DescribeCommands(c.Commands)) << "text: " << c.Text;
    // NumCommands and NumTokens are kept apart from the vectors they count, so the rendering above
    // would not notice if they drifted. These checks tie them to the vector sizes.
    EXPECT_EQ(lexer.NumCommands, static_cast<int32_t>(lexer.Commands.size()));
    for (const auto& command : lexer.Commands) EXPECT_EQ(command.NumTokens, static_cast<int32_t>(command.Tokens.size()));
  }
}

// A backquoted reserved word keeps the type tktReservedWord but has the id rwNone. Asking for a
// particular keyword therefore fails, while asking with rwNone, which means any reserved word,
// succeeds.
TEST(Lexer, BackquotedReservedWordMatchesNoKeywordButIsAReservedWord) {
  TKDRLexer lexer(u"`SELECT` SELECT");
  const TToken& quoted = lexer.Commands.at(0).Tokens.at(0);
  const TToken& plain = lexer.Commands.at(0).Tokens.at(1);
  EXPECT_EQ(quoted.TokenType, tktReservedWord);
  EXPECT_EQ(quoted.ReservedWord, rwNone);
  EXPECT_FALSE(IsReservedWord(quoted, rwSELECT));
  EXPECT_TRUE(IsReservedWord(quoted, rwNone));
  EXPECT_TRUE(IsReservedWord(plain, rwSELECT));
  EXPECT_TRUE(IsReservedWord(plain, rwNone));
  EXPECT_FALSE(IsReservedWord(plain, rwFROM));

  // A token built by hand with a keyword id but the type tktString shows that the type decides
  // first: IsReservedWord refuses it both for its own id and for rwNone.
  TToken word;
  word.TokenType = tktString;
  word.Text = u"SELECT";
  word.ReservedWord = rwSELECT;
  EXPECT_FALSE(IsReservedWord(word, rwSELECT));
  EXPECT_FALSE(IsReservedWord(word, rwNone));
}

TEST(Lexer, EveryReservedWordIsReadAsItsOwnKeyword) {
  for (int32_t id = 0; id < kReservedWordCount; ++id) {
    const auto word = static_cast<TReservedWord>(id);
    // The next id serves as a keyword the token must not match. The remainder wraps the last one,
    // (291 + 1) % 292 = 0, so the value is a valid id and differs from word.
    const auto other = static_cast<TReservedWord>((id + 1) % kReservedWordCount);
    // The trailing x gives the lexer something to read after the word. The count of two tokens
    // below then shows that the word ended where it should and took in nothing of what follows.
    TKDRLexer lexer(W(std::string(ReservedWords[word])) + u" x");
    if (word == rwEND_EXEC) {
      // "-" ends a word, so this one is only ever read in parts.
      EXPECT_EQ(Describe(lexer), "tktReservedWord 'END' END\ntktString '-' -\ntktReservedWord 'EXEC' EXEC\n"
                                 "tktString 'x' -\n--\n");
      continue;
    }
    ASSERT_EQ(lexer.Commands.at(0).NumTokens, 2) << ReservedWords[word];
    const TToken& t = lexer.Commands[0].Tokens[0];
    // ABSOLUTE, the word with id 0, is expected as a plain word and not as a keyword, although the
    // table lookup does find it.
    if (word == rwABSOLUTE) {
      EXPECT_EQ(t.TokenType, tktString);
      EXPECT_FALSE(IsReservedWord(t, rwNone));
      EXPECT_FALSE(IsReservedWord(t, word));
      continue;
    }
    EXPECT_EQ(t.TokenType, tktReservedWord) << ReservedWords[word];
    EXPECT_EQ(t.ReservedWord, word);
    EXPECT_TRUE(IsReservedWord(t, word));
    EXPECT_TRUE(IsReservedWord(t, rwNone));
    EXPECT_FALSE(IsReservedWord(t, other)) << ReservedWords[word];
  }
}

TEST(Lexer, LinesAndColumnsCountUtf16UnitsAndTheSemicolon) {
  // Each case: the text and the line and column of each token in order.
  const struct {
    const char* Text;
    std::vector<std::pair<int32_t, int32_t>> Positions;
  } cases[] = {
      {"SELECT a;SELECT b", {{1, 1}, {1, 8}, {1, 10}, {1, 17}}},
      {"a\nb\r\n  c", {{1, 1}, {2, 1}, {3, 3}}},
      // Cyrillic letters are one unit each; a letter outside the BMP is two.
      {"\xD0\xB8\xD0\xBC\xD1\x8F x", {{1, 1}, {1, 5}}},
      {"\xF0\x9F\x98\x80 x", {{1, 1}, {1, 4}}},
      {"a -- note\nb", {{1, 1}, {2, 1}}},
      {"a /* one\ntwo */ b", {{1, 1}, {2, 8}}},
      {"'x\ny' z", {{1, 1}, {2, 4}}},
      {":'My Param' z", {{1, 1}, {1, 13}}},
      {"x<>y", {{1, 1}, {1, 2}, {1, 4}}},
      {"(a)", {{1, 1}, {1, 2}, {1, 3}}},
  };
  for (const auto& c : cases) {
    TKDRSQLParams params;
    // Only the case with :'My Param' needs this entry; without it that text would fail with 30358
    // before any position could be compared. There the placeholder fills columns 1 to 11 and the
    // blank column 12, so z stands at 13.
    params.AddCreated()->Name = "My Param";
    TKDRLexer lexer(W(c.Text), &params);
    std::vector<std::pair<int32_t, int32_t>> got;
    for (const auto& command : lexer.Commands)
      for (const auto& t : command.Tokens) got.emplace_back(t.LineNum, t.ColumnNum);
    EXPECT_EQ(got, c.Positions) << "text: " << c.Text;
  }
}

TEST(Lexer, FailuresNameTheirPlace) {
  const struct {
    const char* Text;
    int32_t Code;
    const char* Message;
  } cases[] = {
      {"12abc", 30062, "Invalid numeric symbol 'a' at line 1, column 3 - Native error: 30062"},
      {"x = 1\n  2\xD0\xB8", 30062, "Invalid numeric symbol '\xD0\xB8' at line 2, column 4 - Native error: 30062"},
      {"f((a)", 30059, "Missing symbol ')' at line 1, column 3 - Native error: 30059"},
      {"(\n(a) (b", 30059, "Missing symbol ')' at line 2, column 5 - Native error: 30059"},
      {"f(a))\n)", 30060, "Unexpected symbol ')' found at line 2, column 1 - Native error: 30060"},
      {"SELECT 1; SELECT 'a", 30061, "Unterminated string at line 1, column 18 - Native error: 30061"},
      {"x [open", 30061, "Unterminated string at line 1, column 3 - Native error: 30061"},
      {"`open", 30061, "Unterminated string at line 1, column 1 - Native error: 30061"},
      // The checks run pending token, "(", ")", quote, in this order.
      {"(a 'b", 30059, "Missing symbol ')' at line 1, column 1 - Native error: 30059"},
      {"a) 'b", 30060, "Unexpected symbol ')' found at line 1, column 2 - Native error: 30060"},
      {"( :nothing", 30358, "Value for parameter 'nothing' not found - Native error: 30358"},
      // Each command is checked at its own end, its parentheses counted alone.
      {"(a;)", 30059, "Missing symbol ')' at line 1, column 1 - Native error: 30059"},
  };
  for (const auto& c : cases) {
    std::string message;
    // The constructor does the whole pass, so building the lexer inside the callable is enough to
    // raise the error. Comparing the message as well as the code pins down the symbol, line and
    // column.
    EXPECT_EQ(NativeErrorOf([&] { TKDRLexer lexer(W(c.Text)); }, &message), c.Code) << c.Text;
    EXPECT_EQ(message, c.Message) << c.Text;
  }
}

// A parameter list as the query component fills it.
class LexerParams : public ::testing::Test {
protected:
  // GoogleTest makes a new fixture object for each test, so a test may change or empty Params
  // without touching the others. The order of these calls matters: "?" takes Smith first, then
  // "blank kept", then "third".
  void SetUp() override {
    Add("Name", u"Smith");
    Add("My Param", u"blank kept");
    Add("n3", u"third");
  }
  void Add(const std::string& Name, std::u16string_view Value) { testutil::AddWideParam(Params, Name, Value); }
  TKDRSQLParams Params;
};

// The token text keeps the spelling of the statement, NAME or my param, while the value comes from
// the entry stored as Name or My Param. Quotes around a name allow a blank in it and are not part
// of the text.
TEST_F(LexerParams, NamedPlaceholdersBindWhateverTheirAsciiCase) {
  TKDRLexer lexer(u"SELECT * FROM t WHERE a = :name OR b = :NAME OR c = :'My Param' OR d = :\"my param\"", &Params);
  std::vector<std::pair<std::string, std::u16string>> got;
  for (const auto& t : lexer.Commands.at(0).Tokens)
    if (t.TokenType == tktParameter) {
      ASSERT_NE(t.ParamValue, nullptr);
      got.emplace_back(U(t.Text), t.ParamValue->GetAsWideString());
    }
  const std::vector<std::pair<std::string, std::u16string>> expected = {
      {"name", u"Smith"}, {"NAME", u"Smith"}, {"My Param", u"blank kept"}, {"my param", u"blank kept"}};
  EXPECT_EQ(got, expected);
}

TEST_F(LexerParams, OnlyAsciiLettersIgnoreCase) {
  Add("\xC3\xA4rger", u"umlaut");  // "ärger"
  // The two letters differ in their second UTF-8 byte, 0x84 against 0xA4, and the name comparison
  // leaves bytes outside a to z as they are. The capital form therefore finds nothing, while the
  // next text, with only its ASCII letters changed, still binds.
  EXPECT_EQ(NativeErrorOf([&] { TKDRLexer lexer(W(":\xC3\x84RGER"), &Params); }), 30358);
  TKDRLexer lexer(W(":\xC3\xA4RGER"), &Params);
  EXPECT_EQ(lexer.Commands.at(0).Tokens.at(0).ParamValue->GetAsWideString(), u"umlaut");
}

// The position counter is not reset at a semicolon. The single "?" of the second command is the
// third of the text, so it is named Param3 and takes the third item.
TEST_F(LexerParams, QuestionMarksTakeItemsInOrderAcrossCommands) {
  TKDRLexer lexer(u"INSERT INTO t VALUES (?, ?);UPDATE t SET a = ?", &Params);
  std::vector<std::pair<std::string, std::u16string>> got;
  for (const auto& command : lexer.Commands)
    for (const auto& t : command.Tokens)
      if (t.TokenType == tktParameter) got.emplace_back(U(t.Text), t.ParamValue->GetAsWideString());
  const std::vector<std::pair<std::string, std::u16string>> expected = {
      {"Param1", u"Smith"}, {"Param2", u"blank kept"}, {"Param3", u"third"}};
  EXPECT_EQ(got, expected);
}

TEST_F(LexerParams, QuestionMarkPastTheListFailsWithTheListError) {
  // The list has three items, so the fourth "?" asks for index 3, which is out of range. That is a
  // list error and not an EKDRException, so a caller has to expect both kinds.
  EXPECT_THROW(TKDRLexer(u"? ? ? ?", &Params), plat::EListError);
  // Without a list there is nothing to take.
  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { TKDRLexer lexer(u"a = ?"); }, &message), 30358);
  EXPECT_EQ(message, "Value for parameter '' not found - Native error: 30358");
}

// The tokens are a, =, :n3, AND, b, =, :n3, which puts the two placeholders at 2 and 6. Each owns
// a separate copy, even though both name the same parameter.
TEST_F(LexerParams, TokensKeepTheirOwnCopiesOfTheValues) {
  TKDRLexer lexer(u"a = :n3 AND b = :n3", &Params);
  const TToken& first = lexer.Commands.at(0).Tokens.at(2);
  const TToken& second = lexer.Commands.at(0).Tokens.at(6);
  ASSERT_EQ(first.TokenType, tktParameter);
  ASSERT_EQ(second.TokenType, tktParameter);
  EXPECT_NE(first.ParamValue, second.ParamValue);
  EXPECT_NE(first.ParamValue, static_cast<TKDRVariant*>(Params.GetParamByName("n3")));
  EXPECT_FALSE(first.ParamValue->GetIsDataLinked());

  // Changing the list, and then emptying it, reaches no tokenized statement.
  Params.GetParamByName("n3")->SetAsWideString(u"changed");
  EXPECT_EQ(first.ParamValue->GetAsWideString(), u"third");
  // Clearing the list frees the original parameter. The reads that follow can succeed only because
  // the values belong to the lexer, which is still alive.
  Params.Clear();
  EXPECT_EQ(first.ParamValue->GetAsWideString(), u"third");
  EXPECT_EQ(second.ParamValue->GetAsWideString(), u"third");
  EXPECT_EQ(first.ParamValue->GetDataType(), bftWideVarchar);
}

TEST_F(LexerParams, NullValueIsBoundAndMissingOneFails) {
  // A parameter that exists but was never given a value is bound as null, which differs from a
  // name that is not in the list. The first gives a token with a value object, the second stops
  // the pass.
  Params.AddCreated()->Name = "empty";
  TKDRLexer lexer(u":empty", &Params);
  const TToken& t = lexer.Commands.at(0).Tokens.at(0);
  ASSERT_NE(t.ParamValue, nullptr);
  EXPECT_TRUE(t.ParamValue->GetIsNull());

  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { TKDRLexer l(u"SELECT :Name, :missing FROM t", &Params); }, &message), 30358);
  EXPECT_EQ(message, "Value for parameter 'missing' not found - Native error: 30358");
  // This empties the slot itself, not the value in it. The index is still valid, so the list
  // raises no error, but there is no parameter to copy and the pass fails as it does for a missing
  // one.
  Params.SetValue(0, nullptr);
  EXPECT_EQ(NativeErrorOf([&] { TKDRLexer l(u"?", &Params); }), 30358);
}

TEST_F(LexerParams, NoParamsLeavesPlaceholdersAsWords) {
  TKDRLexer lexer(u"a = :name AND b = ? AND :select", &Params, true);
  std::vector<std::string> words;
  for (const auto& t : lexer.Commands.at(0).Tokens) {
    EXPECT_NE(t.TokenType, tktParameter);
    EXPECT_EQ(t.ParamValue, nullptr);
    // AND is left out of the list because it is still read as a reserved word. In ":select" the
    // colon stays part of the word, so it does not become the keyword SELECT.
    if (t.TokenType == tktString) words.push_back(U(t.Text));
  }
  EXPECT_EQ(words, (std::vector<std::string>{"a", "=", ":name", "b", "=", "?", ":select"}));
}

// Destroying the source lexer frees the value its token pointed to. The target can still read
// Smith because AddToken made a copy of its own instead of taking over the pointer.
TEST_F(LexerParams, AddedTokensOwnTheirValues) {
  auto source = std::make_unique<TKDRLexer>(u":name", &Params);
  TKDRLexer target;
  target.AddCommand();
  target.AddToken(source->Commands.at(0).Tokens.at(0));
  source.reset();  // frees the source's value
  TToken token;
  ASSERT_TRUE(target.GetCurrentToken(token));
  EXPECT_EQ(token.TokenType, tktParameter);
  ASSERT_NE(token.ParamValue, nullptr);
  EXPECT_EQ(token.ParamValue->GetAsWideString(), u"Smith");
}

TEST(LexerParamList, ItemsByIndexAndName) {
  TKDRSQLParams params;
  EXPECT_EQ(params.GetCount(), 0);
  TKDRSQLParam* a = params.AddCreated();
  EXPECT_TRUE(a->GetIsNull());
  EXPECT_EQ(a->GetDataType(), bftUnknown);
  a->Name = "first";
  params.AddCreated()->Name = "First";
  // Both names are equal when case is ignored, and the earlier entry wins.
  EXPECT_EQ(params.GetParamByName("FIRST"), a);
  EXPECT_EQ(params.GetParamByName("firsts"), nullptr);
  EXPECT_THROW(params.GetValue(2), plat::EListError);
  EXPECT_THROW(params.GetValue(-1), plat::EListError);
  EXPECT_THROW(params.SetValue(2, std::make_unique<TKDRSQLParam>()), plat::EListError);
  auto replacement = std::make_unique<TKDRSQLParam>();
  replacement->Name = "other";
  // The replacement frees the parameter that a points to, so a must not be used from here on. With
  // slot 0 now called other, the search for first reaches the second entry, First.
  params.SetValue(0, std::move(replacement));
  EXPECT_EQ(params.GetValue(0)->Name, "other");
  EXPECT_EQ(params.GetParamByName("first")->Name, "First");
  params.Clear();
  EXPECT_EQ(params.GetCount(), 0);
}

TEST(LexerCursor, WalksCommandsAndTokens) {
  TKDRLexer lexer(u"SELECT a, b FROM t; DROP TABLE t");
  TToken token;
  EXPECT_EQ(lexer.CurrentCommandNo, -1);
  EXPECT_FALSE(lexer.GetCurrentToken(token));
  EXPECT_EQ(token.TokenType, tktNone);

  ASSERT_TRUE(lexer.GetNextCommand());
  ASSERT_TRUE(lexer.GetCurrentToken(token));
  EXPECT_TRUE(IsReservedWord(token, rwSELECT));
  ASSERT_TRUE(lexer.LookNextToken(token));
  EXPECT_EQ(token.Text, u"a");
  EXPECT_EQ(lexer.GetCurrentTokenNo(), 0);
  ASSERT_TRUE(lexer.GetNextToken(token));
  EXPECT_EQ(token.Text, u"a");
  EXPECT_EQ(lexer.GetCurrentTokenNo(), 1);

  // The tokens are numbered SELECT 0, a 1, comma 2, b 3, FROM 4 and t 5. The search starts after
  // the current token, so from 1 it passes the comma and b and stops at 4.
  ASSERT_TRUE(lexer.GetNextSpecifiedToken(token, {tktReservedWord}));
  EXPECT_TRUE(IsReservedWord(token, rwFROM));
  EXPECT_EQ(lexer.GetCurrentTokenNo(), 4);
  ASSERT_TRUE(lexer.GetNextToken(token));
  EXPECT_EQ(token.Text, u"t");
  // With nothing left after t, the search fails and the cursor stays on the last token, 5.
  // GetNextToken below behaves differently: it steps on even when it finds nothing, which leaves
  // the cursor at 6.
  EXPECT_FALSE(lexer.GetNextSpecifiedToken(token, {tktComma}));
  EXPECT_EQ(lexer.GetCurrentTokenNo(), 5);

  // At the end the type and text are cleared, the place is kept.
  EXPECT_FALSE(lexer.GetNextToken(token));
  EXPECT_EQ(token.TokenType, tktNone);
  EXPECT_TRUE(token.Text.empty());
  EXPECT_EQ(token.LineNum, 1);
  EXPECT_EQ(token.ColumnNum, 18);
  EXPECT_EQ(lexer.GetCurrentTokenNo(), 6);
  EXPECT_FALSE(lexer.GetCurrentToken(token));

  // Backing up to a saved place.
  ASSERT_TRUE(lexer.SetCurrentTokenNo(2, token));
  EXPECT_EQ(token.TokenType, tktComma);
  // The cursor moves even when the answer is false, so after these two calls it stands at -1 and
  // there is no current token. A parser that probes a place this way must set a valid one again
  // before it reads on.
  EXPECT_FALSE(lexer.SetCurrentTokenNo(6));
  EXPECT_FALSE(lexer.SetCurrentTokenNo(-1));
  EXPECT_FALSE(lexer.GetCurrentToken(token));
  EXPECT_TRUE(lexer.SetCurrentTokenNo(0));

  ASSERT_TRUE(lexer.GetNextCommand());
  ASSERT_TRUE(lexer.GetCurrentToken(token));
  EXPECT_TRUE(IsReservedWord(token, rwDROP));
  // Running past the last command leaves none current, so the token calls below fail rather than
  // return to the last command.
  EXPECT_FALSE(lexer.GetNextCommand());
  EXPECT_FALSE(lexer.GetCurrentToken(token));
  EXPECT_FALSE(lexer.LookNextToken(token));
}

TEST(LexerCursor, BuiltByHand) {
  TKDRLexer lexer;
  EXPECT_EQ(lexer.NumCommands, 0);
  TToken token;
  token.TokenType = tktString;
  token.Text = u"x";
  // AddToken needs a current command, and a new lexer has none until AddCommand is called.
  EXPECT_THROW(lexer.AddToken(token), plat::EListError);
  lexer.AddCommand();
  lexer.AddToken(token);
  // The lexer holds a copy, so the same variable can be changed and added again. Each addition
  // moves the cursor to the new token, which is why the current number ends at 1.
  token.Text = u"y";
  lexer.AddToken(token);
  EXPECT_EQ(lexer.NumCommands, 1);
  EXPECT_EQ(lexer.CurrentCommandNo, 0);
  EXPECT_EQ(lexer.Commands[0].NumTokens, 2);
  EXPECT_EQ(lexer.GetCurrentTokenNo(), 1);
  ASSERT_TRUE(lexer.GetCurrentToken(token));
  EXPECT_EQ(token.Text, u"y");
}

// The backquoted DATE shows how type and id differ in the dump: its type is tktReservedWord but
// its reserved word is None. Its column 9 is that of the opening backquote.
TEST(LexerDump, ShowsCommandsTokensAndDetails) {
  TKDRLexer lexer(u"SELECT [a b]\n FROM t;`DATE`,1.5");
  EXPECT_EQ(lexer.Test(false, true),
            "Number of commands: 2\r\n"
            "Command #1:\r\n"
            "SELECT\r\nType = tktReservedWord\r\nReservedWord = SELECT\r\nLine = 1\r\nColumn = 1\r\n\r\n"
            "a b\r\nType = tktBracketedString\r\nReservedWord = None\r\nLine = 1\r\nColumn = 8\r\n\r\n"
            "FROM\r\nType = tktReservedWord\r\nReservedWord = FROM\r\nLine = 2\r\nColumn = 2\r\n\r\n"
            "t\r\nType = tktString\r\nReservedWord = None\r\nLine = 2\r\nColumn = 7\r\n\r\n"
            "\r\n"
            "Command #2:\r\n"
            "DATE\r\nType = tktReservedWord\r\nReservedWord = None\r\nLine = 2\r\nColumn = 9\r\n\r\n"
            ",\r\nType = tktComma\r\nReservedWord = None\r\nLine = 2\r\nColumn = 15\r\n\r\n"
            "1.5\r\nType = tktFloat\r\nReservedWord = None\r\nLine = 2\r\nColumn = 16\r\n\r\n");
  // The first argument is true here and changes nothing; only the second decides whether the
  // details are printed.
  EXPECT_EQ(lexer.Test(true, false), "Number of commands: 2\r\nCommand #1:\r\nSELECT\r\na b\r\nFROM\r\nt\r\n"
                                     "\r\nCommand #2:\r\nDATE\r\n,\r\n1.5\r\n");
  EXPECT_EQ(TKDRLexer(u"-- nothing").Test(false, true), "Number of commands: 0");
}

TEST(LexerLarge, TenMegabytesTokenizeInOnePass) {
  // Lines of words, quoted texts, numbers and comments, 10 MB in all.
  const std::u16string line = u"SELECT [Order Date], 'It''s', 12.5 FROM notes -- a comment that pads the line\n";
  std::u16string text;
  // The division rounds down, so one line is added to reach at least 10 * 1024 * 1024 units. With
  // 78 units a line that makes 134433 lines.
  const size_t lines = 10 * 1024 * 1024 / line.size() + 1;
  text.reserve(lines * line.size());
  for (size_t i = 0; i < lines; ++i) text += line;
  TKDRLexer lexer(text);
  ASSERT_EQ(lexer.NumCommands, 1);
  const TSQLCommand& command = lexer.Commands[0];
  // Each line gives eight tokens: SELECT, the bracketed name, a comma, the quoted text, a comma,
  // the number, FROM and notes. No line has a semicolon, so they all belong to one command.
  ASSERT_EQ(command.NumTokens, static_cast<int32_t>(lines * 8));
  const TToken& last = command.Tokens.back();
  EXPECT_EQ(last.Text, u"notes");
  EXPECT_EQ(last.LineNum, static_cast<int32_t>(lines));
  EXPECT_EQ(last.ColumnNum, 41);
}

TEST(LexerLarge, HundredThousandNestedParenthesesNeedNoRecursion) {
  const size_t depth = 100000;
  const std::u16string open(depth, u'('), close(depth, u')');
  TKDRLexer lexer(open + u"x" + close);
  ASSERT_EQ(lexer.NumCommands, 1);
  EXPECT_EQ(lexer.Commands[0].NumTokens, static_cast<int32_t>(2 * depth + 1));
  // The opening parentheses take indexes 0 to 99999, so x stands at index 100000, in the middle of
  // 200001 tokens.
  EXPECT_EQ(lexer.Commands[0].Tokens[depth].Text, u"x");

  std::string message;
  // Dropping one closing parenthesis leaves the count one short. The error names column 100000,
  // where the last opening one stands.
  EXPECT_EQ(NativeErrorOf([&] { TKDRLexer l(open + u"x" + close.substr(1)); }, &message), 30059);
  EXPECT_EQ(message, "Missing symbol ')' at line 1, column 100000 - Native error: 30059");
}

}  // namespace
}  // namespace kdr
