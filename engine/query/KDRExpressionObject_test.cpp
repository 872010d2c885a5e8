// Tests of the expression object and its grammar: the trees that Locate,
// filter texts and value texts become, the errors of the grammar, filters and
// Locate over a memory table through its indexes, DEFAULT texts, and the
// bounds on work and depth of the parse.
#include "engine/query/KDRExpressionObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/KDRExcept.h"
#include "engine/query/KDRExpressionParser.h"
#include "engine/query/KDRExpressionsConditions.h"
#include "engine/query/KDRExpressionsLeaves.h"
#include "engine/query/KDRExpressionsTestUtil.h"
#include "engine/query/KDRLexer.h"
#include "engine/query/KDRSQLTestUtil.h"
#include "engine/tables/KDRBaseTableSearch.h"
#include "platform/DateTime.h"
#include "platform/WideText.h"

namespace kdr {
namespace {

using testutil::MemoryTableFixture;

// A readable form of a tree: fields by name, constants by value ("null"
// when null), other nodes by their operator's name (its number when it has
// none) with the children in parentheses.
std::string Dump(const TKDRExprNode* Node) {
  if (Node == nullptr) return "nil";
  if (auto* field = dynamic_cast<const TKDRExprNodeField*>(Node))
    return field->FTableName.empty() ? field->FFieldName : field->FTableName + "." + field->FFieldName;
  if (dynamic_cast<const TKDRExprNodeConst*>(Node) != nullptr) {
    if (Node->Value.GetIsNull()) return "null";
    if (Node->Value.GetDataType() == bftLogical) return Node->Value.GetAsBoolean() ? "TRUE" : "FALSE";
    return plat::WideToUtf8(Node->Value.GetAsWideString());
  }
  // An operator without a name is printed by its number, so expectations such as #10(X,1,2,3)
  // depend on the numeric values of the operators and must change whenever those are renumbered.
  std::string name = GetDataOperatorName(Node->Operator);
  if (name == "unknown") name = "#" + std::to_string(static_cast<int>(Node->Operator));
  std::string text = name + "(";
  for (size_t i = 0; i < Node->Children.size(); ++i) text += (i ? "," : "") + Dump(Node->Children[i].get());
  return text + ")";
}

// The tree of a filter text parsed without a cursor.
std::string FilterTree(const std::u16string& Text, bool PartialKey = false) {
  // With no cursor there is no table to look fields up in, so the names in these tests need not
  // exist and keep the spelling of the text.
  TKDRExpression e;
  e.ParseForFilter(nullptr, Text, false, PartialKey);
  return Dump(e.GetRoot());
}

// The tree of a value text. GetNextCommand must come first: it loads the command whose tokens are
// read, and the parse starts from the lexer's current token.
std::string ValueTree(const std::u16string& Text) {
  TKDRLexer lexer(Text);
  lexer.GetNextCommand();
  TKDRExpression e;
  e.ParseForValueExpression(nullptr, &lexer);
  return Dump(e.GetRoot());
}

int32_t FilterError(const std::u16string& Text, std::string* Message = nullptr) {
  return testutil::NativeErrorOf([&] { FilterTree(Text); }, Message);
}

int32_t ValueError(const std::u16string& Text) {
  return testutil::NativeErrorOf([&] { ValueTree(Text); });
}

// --- trees -------------------------------------------------------------------------

TEST(ExpressionGrammar, ConditionsBindAndGroupAsTheDialectSays) {
  // Several rows depend on how predicates are tried. TRUE = Flag gives TRUE because a truth value
  // is tried before a comparison and needs just the first token. In (A = 1 B) the token B is
  // stepped over in place of a closing parenthesis. LIKE 'Ab%' becomes a prefix comparison with
  // Ab, while a pattern with an ESCAPE stays LIKE and keeps its percent sign.
  const std::pair<std::u16string, std::string> cases[] = {
      {u"Name = 'x' OR Name = 'y' AND Tag = 1", "OR(=(Name,x),AND(=(Name,y),=(Tag,1)))"},
      {u"A = 1 OR B = 2 OR C = 3", "OR(OR(=(A,1),=(B,2)),=(C,3))"},
      // the AND levels under an AND root end flat
      {u"(A = 1 AND B = 2) AND C = 3", "AND(=(C,3),=(A,1),=(B,2))"},
      {u"NOT A = 1", "NOT(=(A,1))"},
      {u"A IS NOT UNKNOWN", "IS NOT NULL(A)"},
      {u"Flag IS FALSE", "NOT(Flag)"},
      {u"Flag IS TRUE", "Flag"},
      {u"A IS NULL", "IS NULL(A)"},
      // an empty text is a null text: = and <> ask for null
      {u"Name = ''", "IS NULL(Name)"},
      {u"Name <> ''", "IS NOT NULL(Name)"},
      {u"A = NULL", "=(A,null)"},
      {u"Name LIKE 'Ab%'", "=(Name,Ab)"},
      {u"Name LIKE 'A%b'", "LIKE(Name,A%b)"},
      {u"Name NOT LIKE 'A%'", "<>(Name,A)"},
      {u"Name LIKE 'A%' ESCAPE '!'", "LIKE(Name,A%)"},
      {u"X IN (1 2, 3)", "#10(X,1,2,3)"},
      {u"X NOT BETWEEN 1 AND 5", "#14(X,1,5)"},
      // TRUE alone is the condition; what follows is the caller's
      {u"TRUE = Flag", "TRUE"},
      {u"Name = 'x' garbage", "=(Name,x)"},
      {u"(A = 1 B)", "=(A,1)"},
      // no IN node: the bare operand stands and the rest is the caller's
      {u"X IN ()", "X"},
      {u"Owner", "Owner"},
      {u"T.Name = 'a'", "=(T.Name,a)"},
  };
  for (const auto& [text, tree] : cases) EXPECT_EQ(FilterTree(text), tree) << plat::WideToUtf8(text);
}

TEST(ExpressionGrammar, ValueExpressions) {
  // Subtraction becomes a sum with negated terms: 10 - 4 - 3 is the flat +(10,-(4),-(3)), or 10 +
  // -4 + -3 = 3, so the order of grouping no longer matters. Products and quotients do nest to the
  // left. A plus between two text constants turns into ||, while Name + 1 stays a sum. Parentheses
  // leave no node of their own.
  const std::pair<std::u16string, std::string> cases[] = {
      {u"1 + 2 * 3", "+(1,*(2,3))"},
      {u"-2 * 3", "*(-(2),3)"},
      {u"10 - 4 - 3", "+(10,-(4),-(3))"},
      {u"a / b * c", "*(/(a,b),c)"},
      {u"'a' + 'b'", "||(a,b)"},
      {u"Name || 'x'", "||(Name,x)"},
      {u"Name + 1", "+(Name,1)"},
      {u"((1))", "1"},
      {u"SYSDATE - 1", "+(#40(),-(1))"},
      {u"COUNT(*)", "COUNT(*)()"},
      {u"SUBSTRING(s FROM 2 FOR 3)", "#33(s,2,3)"},
      {u"SUBSTRING(s, 2, 3)", "#33(s,2,3)"},
      {u"ROUND(x, 2, HALFUP)", "#61(x,2,287)"},
      {u"COALESCE(a, 1)", "#0(a,1)"},
  };
  for (const auto& [text, tree] : cases) EXPECT_EQ(ValueTree(text), tree) << plat::WideToUtf8(text);
}

// A value parsed for a query takes the query's database and session, in
// which its LAST_AUTOINC values are looked up; without a query they stay empty.
TEST(ExpressionObject, AValueTakesTheNamesOfItsQuery) {
  testutil::TSQLTestQuery query;
  query.DatabaseName = "Notes";
  query.SessionName = "Second";
  TKDRLexer lexer(u"Idx + 1");
  lexer.GetNextCommand();
  TKDRExpression e;
  e.ParseForValueExpression(&query, &lexer);
  EXPECT_EQ(e.FDatabaseName, "Notes");
  EXPECT_EQ(e.FSessionName, "Second");
  EXPECT_EQ(e.LDataset, &query);
  TKDRLexer other(u"1");
  other.GetNextCommand();
  TKDRExpression alone;
  alone.ParseForValueExpression(nullptr, &other);
  EXPECT_EQ(alone.FDatabaseName, "");
  EXPECT_EQ(alone.FSessionName, "");
}

TEST(ExpressionGrammar, IntegerLiteralsPastTheLargest32BitOneAre64Bit) {
  // One lexer serves three expressions: each parse stops after its own value and leaves the lexer
  // on the next token, so the numbers need no separators.
  TKDRLexer lexer(u"2147483646 2147483647 1.5");
  lexer.GetNextCommand();
  TKDRExpression e1, e2, e3;
  e1.ParseForValueExpression(nullptr, &lexer);
  e2.ParseForValueExpression(nullptr, &lexer);
  e3.ParseForValueExpression(nullptr, &lexer);
  EXPECT_EQ(e1.GetRoot()->Value.GetDataType(), bftSignedInt32);
  // 2147483647 still fits in 32 bits but is already typed as 64-bit, so 2147483646 is the largest
  // literal that gets the 32-bit type.
  EXPECT_EQ(e2.GetRoot()->Value.GetDataType(), bftSignedInt64);
  EXPECT_EQ(e3.GetRoot()->Value.GetDataType(), bftDouble);
}

TEST(ExpressionGrammar, PartialKeyStarAsksForAPrefix) {
  TKDRExpression e;
  // The last argument turns partial-key mode on. The parser then cuts the star from 'Ab*' and
  // marks the comparison, since the cut text alone would look like an ordinary equality.
  e.ParseForFilter(nullptr, u"Name = 'Ab*'", false, true);
  EXPECT_EQ(Dump(e.GetRoot()), "=(Name,Ab)");
  EXPECT_TRUE(e.GetRoot()->FPartialKey);
  // without partial-key mode the star is text
  EXPECT_EQ(FilterTree(u"Name = 'Ab*'"), "=(Name,Ab*)");
}

TEST(ExpressionGrammar, NowTakesNoParenthesesAndLeavesThemToTheCaller) {
  TKDRLexer lexer(u"NOW()");
  lexer.GetNextCommand();
  TKDRExpression e;
  e.ParseForValueExpression(nullptr, &lexer);
  EXPECT_EQ(e.GetRoot()->Operator, doSYSDATE);
  TToken token;
  ASSERT_TRUE(lexer.GetCurrentToken(token));
  EXPECT_EQ(token.Text, u"(");
}

TEST(ExpressionGrammar, Errors) {
  // The code depends on how far the grammar has committed itself. After OR, AND or ESCAPE a wrong
  // token raises at once with its own code. A predicate that merely does not fit returns nothing
  // and the next one is tried, so a text in which none fits, such as AND alone, ends with the
  // general 30066.
  const std::pair<std::u16string, int32_t> filters[] = {
      {u"", 30119},
      {u"   ", 30119},
      {u"Name LIKE 'a' ESCAPE 'ab'", 20294},
      {u"A = 1 OR", 30070},
      {u"A = 1 AND", 30069},
      {u"A IS 5", 30067},
      {u"AND", 30066},
      {u"OR A = 1", 30066},
      {u"COUNT = 1", 30074},
      {u"CAST(x AS BLOB) = 1", 30077},
      {u"DATE 'tomorrow' = D", 20284},
      {u"DATE 5 = D", 20283},
      {u"SUM() = 1", 30102},
      {u"EXTRACT(WEEK FROM D) = 1", 20278},
      {u"COALESCE() = 1", 20276},
      {u"COALESCE(a, , b) = 1", 20276},
      {u"UPPER() = 'A'", 30092},
  };
  for (const auto& [text, code] : filters) EXPECT_EQ(FilterError(text), code) << plat::WideToUtf8(text);
  std::string message;
  FilterError(u"A = 1\n  AND", &message);
  // past the last token the message has no text and the last token's place
  EXPECT_EQ(message, "Boolean expression expected, but '' found at line 2, column 3 - Native error: 30069");
  FilterError(u"A = 1 AND\n  , 2", &message);
  EXPECT_EQ(message, "Boolean expression expected, but ',' found at line 2, column 3 - Native error: 30069");
  EXPECT_EQ(ValueError(u"COUNT"), 30074);
  EXPECT_EQ(ValueError(u"CAST(x AS BLOB)"), 30077);
}

TEST(ExpressionObject, IsFieldsExpressionLooksOneLevelDown) {
  TKDRExpression a(nullptr), b(nullptr);
  TKDRLexer la(u"A + 1"), lb(u"(A + 1) * 2");
  la.GetNextCommand();
  lb.GetNextCommand();
  a.ParseForValueExpression(nullptr, &la);
  b.ParseForValueExpression(nullptr, &lb);
  // In A + 1 the field is a direct child of the root. In (A + 1) * 2 the root is the product,
  // whose children are a sum and a constant, so the field lies one level too deep.
  EXPECT_TRUE(a.IsFieldsExpression());
  EXPECT_FALSE(b.IsFieldsExpression());
}

TEST(ExpressionObject, NullConditionIsFalseForTwoValuedCallers) {
  TKDRExpression e;
  // NULL + 1 is null, and comparing it with 2 gives unknown: neither side is a field or a text,
  // which could switch the comparison to two-valued logic.
  e.ParseForFilter(nullptr, u"NULL + 1 = 2", false, false);
  EXPECT_TRUE(e.GetValue(true)->GetIsNull());
  // A two-valued caller gets false instead of null. That answer is stored in the root's own Value,
  // which therefore holds no null afterwards.
  EXPECT_FALSE(e.GetValue(false)->GetAsBoolean());
  EXPECT_FALSE(e.GetRoot()->Value.GetIsNull());
  TKDRExpression empty;
  EXPECT_EQ(testutil::NativeErrorOf([&] { empty.GetResult(); }), 30110);
  EXPECT_TRUE(empty.IsEmpty());
}

// --- DEFAULT texts ---------------------------------------------------------------------

TEST(ExpressionObject, DefaultTexts) {
  // The whole text has to be one value. NOW X and NOW() leave tokens behind, 1;2 holds a second
  // command and the empty text holds no value; these return false rather than raise.
  const std::pair<std::u16string, bool> cases[] = {
      {u"NOW", true},   {u"CURRENT_DATE", true}, {u"5", true},      {u"'abc'", true},
      {u"NOW X", false}, {u"1;2", false},        {u"", false},      {u"NOW()", false},
  };
  for (const auto& [text, ok] : cases) {
    TKDRExpression e;
    EXPECT_EQ(e.ParseForDefaultValueExpression(text), ok) << plat::WideToUtf8(text);
  }
  auto computed = [](const char* Text) {
    TKDRVariant v;
    v.SetAsAnsiString(plat::Utf8ToAnsi(Text));
    return KDRIsComputedDefaultValue(v);
  };
  EXPECT_TRUE(computed("NOW"));
  EXPECT_TRUE(computed("CURRENT_DATE"));
  // 12 is a valid default but a constant, so there is nothing to compute, and NOW X is no valid
  // default at all. Both give false.
  EXPECT_FALSE(computed("12"));
  EXPECT_FALSE(computed("NOW X"));
  TKDRVariant number;
  number.SetAsInteger(12);
  EXPECT_FALSE(KDRIsComputedDefaultValue(number));
}

// --- bounds on work and depth ------------------------------------------------------------

std::u16string Repeat(std::u16string_view Part, int N) {
  std::u16string s;
  for (int i = 0; i < N; ++i) s += Part;
  return s;
}

// Parsed anew for every alternative around them, these would take longer than
// the suite may run; their speed is measured in bench/expression_bench.cpp.
TEST(ExpressionGrammar, NestedParenthesesParseInPolynomialTime) {
  // Six of the predicates begin with an operand, and a parenthesis may open an operand or a
  // condition. Even two fresh parses per level would make 2^40 of them here, about 10^12, so
  // finishing at all shows that outcomes are remembered by position.
  EXPECT_EQ(FilterTree(Repeat(u"(", 40) + u"A = 1" + Repeat(u")", 40)), "=(A,1)");
  EXPECT_EQ(ValueTree(Repeat(u"(", 40) + u"'a'" + Repeat(u")", 40)), "a");
  // Here the parentheses belong to a value, which only the equals sign after the thirtieth closing
  // one reveals. The whole nest is read as the left operand of the comparison.
  EXPECT_EQ(FilterTree(Repeat(u"(", 30) + u"'a' || Name" + Repeat(u")", 30) + u" = 'ab'"), "=(||(a,Name),ab)");
}

TEST(ExpressionGrammar, TooDeepNestingFailsWithThePlace) {
  std::string message;
  EXPECT_EQ(FilterError(Repeat(u"(", 3000) + u"A = 1" + Repeat(u")", 3000), &message), 30507);
  EXPECT_NE(message.find("at '(', line 1"), std::string::npos) << message;
  EXPECT_EQ(ValueError(Repeat(u"(", 3000) + u"1" + Repeat(u")", 3000)), 30507);
}

TEST(ExpressionGrammar, LongOperatorChainsAreRefusedBeforeTheyOutgrowTheStack) {
  std::u16string many = u"A = 0";
  // Builds A = 0 OR A = 1 and so on up to 10000. A loop reads the terms, so the parse itself does
  // not nest, but the tree does: each OR puts another level on top.
  for (int i = 1; i <= 10000; ++i) many += u" OR A = " + plat::Utf8ToWide(std::to_string(i));
  std::string message;
  EXPECT_EQ(FilterError(many, &message), 30507);
  EXPECT_NE(message.find("'OR'"), std::string::npos) << message;
  EXPECT_EQ(ValueError(u"1" + Repeat(u" * 2", 5000)), 30507);
  // a long chain within the bound evaluates
  std::u16string some = u"1 = 0";
  // The finished text has 501 ORs over comparisons that are two levels deep, a tree of 503 levels.
  // Only the last comparison is true, so the result is true only if its value reaches the root.
  for (int i = 0; i < 500; ++i) some += u" OR 1 = 0";
  some += u" OR 1 = 1";
  TKDRExpression e;
  e.ParseForFilter(nullptr, some, false, false);
  EXPECT_TRUE(e.GetResult());
}

// --- over a memory table ----------------------------------------------------------------------

class ExpressionOverTable : public MemoryTableFixture {
protected:
  // The expression layer is registered after the base fixture is set up. TearDown lets the base
  // fixture clean up first and then replaces the services with an empty set, so they stay
  // registered while the base fixture still runs.
  void SetUp() override {
    MemoryTableFixture::SetUp();
    KDRRegisterExpressionLayer();
  }
  void TearDown() override {
    MemoryTableFixture::TearDown();
    KDRRegisterExpressionServices({});
  }
  // How many records the filter lets through.
  int32_t Count(const std::u16string& Filter, bool CaseInsensitive = false) {
    auto e = std::make_unique<TKDRExpression>();
    // The text is parsed before the cursor is touched, so one that raises, for instance by naming
    // an unknown field, leaves no filter behind.
    e->ParseForFilter(Cursor.get(), Filter, CaseInsensitive, false);
    Cursor->FFilterExpression = std::move(e);
    Cursor->DisableRecordBitmap();
    // InternalFirst stands before the first record, so the first grmNext delivers that record and
    // the loop counts it too.
    Cursor->InternalFirst();
    int32_t n = 0;
    while (Cursor->GetRecordBuffer(grmNext) == grrOK) ++n;
    Cursor->FFilterExpression.reset();
    Cursor->DisableRecordBitmap();
    return n;
  }
};

TEST_F(ExpressionOverTable, FiltersFollowTheDialectsNullAndCaseRules) {
  AddField("name", aftString, 10);
  AddField("x", aftInteger);
  Open();
  auto row = [&](const char* Name, const int32_t* X) {
    TKDRVariant n, x;
    if (Name) n.SetAsAnsiString(plat::Utf8ToAnsi(Name));
    if (X) x.SetAsInteger(*X);
    Insert({Name ? &n : nullptr, X ? &x : nullptr});
  };
  const int32_t one = 1, two = 2;
  row("abc", &one);
  row("ABC", &two);
  row(nullptr, nullptr);
  row("b", &one);
  // The third row is null in both fields. It passes name <> 'abc', because a field against a text
  // constant compares in two-valued logic, but not x <> 1, where null gives unknown; hence 3 and
  // 1. NOT (x = 2) lets it through and x = NULL finds it, but a NULL inside an IN list does not.
  const std::pair<std::u16string, int32_t> cases[] = {
      {u"name = 'abc'", 1}, {u"name <> 'abc'", 3}, {u"x <> 1", 1},     {u"x = NULL", 1},
      {u"name = ''", 1},    {u"NOT (x = 2)", 3},   {u"x IN (2, NULL)", 1}, {u"name LIKE '%'", 4},
  };
  for (const auto& [text, n] : cases) EXPECT_EQ(Count(text), n) << plat::WideToUtf8(text);
  EXPECT_EQ(Count(u"name = 'abc'", true), 2);
  EXPECT_EQ(testutil::NativeErrorOf([&] { Count(u"nope = 1"); }), 30115);
}

TEST_F(ExpressionOverTable, LocateBuildsOneEqualityPerField) {
  AddField("Owner", aftInteger);
  AddField("Tag", aftInteger);
  Open();
  TKDRExpression e;
  // Names are split at semicolons and paired with the array by position. Locate turns them to
  // upper case, whereas a filter text keeps its spelling.
  e.ParseForLocate(Cursor.get(), "Owner;Tag",
                   plat::VarArrayOf({plat::Variant::FromInteger(3), plat::Variant::FromInteger(4)}), false, false);
  EXPECT_EQ(Dump(e.GetRoot()), "AND(=(OWNER,3),=(TAG,4))");
  // an array with low bound 1 pairs its elements in order too
  e.ParseForLocate(Cursor.get(), "Owner;Tag",
                   plat::Variant::FromArray({plat::Variant::FromInteger(5), plat::Variant::FromInteger(6)}, 1), false,
                   false);
  EXPECT_EQ(Dump(e.GetRoot()), "AND(=(OWNER,5),=(TAG,6))");
  e.ParseForLocate(Cursor.get(), "Tag", plat::Variant::FromInteger(5), false, false);
  EXPECT_EQ(Dump(e.GetRoot()), "=(TAG,5)");
  std::string message;
  EXPECT_EQ(testutil::NativeErrorOf(
                [&] { e.ParseForLocate(Cursor.get(), "Owner;Tag", plat::Variant::FromInteger(1), false, false); },
                &message),
            30112);
  EXPECT_EQ(message, "Count of FieldNames (2) not equal counts of KeyValues (1) - Native error: 30112");
  EXPECT_EQ(testutil::NativeErrorOf([&] { e.ParseForLocate(Cursor.get(), "", plat::Variant::FromInteger(1), false,
                                                           false); }, &message),
            30112);
  EXPECT_NE(message.find("(0) not equal counts of KeyValues (1)"), std::string::npos);
}

TEST_F(ExpressionOverTable, LocateWithANullKeyFindsANullField) {
  AddField("Idx", aftInteger);
  AddField("Owner", aftInteger);
  AddIndexDef("ByOwner", {"Owner"});
  Open();
  for (int32_t i = 0; i < 4; ++i) {
    TKDRVariant idx, owner;
    idx.SetAsInteger(i);
    owner.SetAsInteger(i * 10);
    Insert({&idx, i == 2 ? nullptr : &owner});
  }
  TKDRExpression e;
  e.ParseForLocate(Cursor.get(), "Owner", plat::Variant::Null(), false, false);
  ASSERT_TRUE(Table->Locate(Cursor.get(), &e));
  int32_t idx = -1;
  ASSERT_TRUE(testutil::ReadInt(*Cursor, 0, idx));
  EXPECT_EQ(idx, 2);
}

TEST_F(ExpressionOverTable, LocateAndFiltersOnALargeTableGoThroughTheIndex) {
  AddField("Idx", aftInteger);
  AddField("Owner", aftInteger);
  AddIndexDef("Primary", {"Idx"});
  Open();
  for (int32_t i = 1; i <= 100000; ++i) {
    TKDRVariant idx, owner;
    idx.SetAsInteger(i);
    // Owner runs from 0 to 6, so the later condition Owner <> 100 holds for each record and
    // narrows nothing. Only Idx has an index.
    owner.SetAsInteger(i % 7);
    Insert({&idx, &owner});
  }
  // The table search takes its start from a condition on "Primary".
  auto chosenIndex = [&](TKDRExpression& E) {
    TKDRTableSearch search(*Table);
    TKDRScanSearchConditionArray list;
    search.CollectScanConditions(Cursor.get(), list, nullptr, &E, true);
    list.CreateIndexScanConditionsFromExpressions(Cursor->GetIndexDefs(), 0);
    int32_t startNo = -1, endNo = -1;
    search.ChooseScanConditions(Cursor.get(), list, TKDRPageItemID{}, true, startNo, endNo);
    return startNo < 0 ? -1 : list.GetItem(startNo)->IndexID;
  };
  TKDRExpression locate;
  locate.ParseForLocate(Cursor.get(), "Idx", plat::Variant::FromInteger(70000), false, false);
  EXPECT_EQ(chosenIndex(locate), IndexID("Primary"));
  ASSERT_TRUE(Table->Locate(Cursor.get(), &locate));
  int32_t idx = -1;
  ASSERT_TRUE(testutil::ReadInt(*Cursor, 0, idx));
  EXPECT_EQ(idx, 70000);
  // A search may take conditions out of the tree and has to put them back, or the same expression
  // could not be used for another Locate.
  EXPECT_EQ(Dump(locate.GetRoot()), "=(IDX,70000)");

  auto filter = std::make_unique<TKDRExpression>();
  filter->ParseForFilter(Cursor.get(), u"Idx >= 99990 AND Owner <> 100", false, false);
  EXPECT_EQ(chosenIndex(*filter), IndexID("Primary"));
  // The cursor takes ownership of the filter, so a raw pointer is kept to inspect the tree. It is
  // valid until the filter is reset at the end.
  TKDRExpression* kept = filter.get();
  Cursor->FFilterExpression = std::move(filter);
  Cursor->DisableRecordBitmap();
  Cursor->InternalFirst();
  std::vector<int32_t> found;
  while (Cursor->GetRecordBuffer(grmNext) == grrOK) {
    ASSERT_TRUE(testutil::ReadInt(*Cursor, 0, idx));
    found.push_back(idx);
  }
  EXPECT_EQ(found.size(), 11u);
  EXPECT_EQ(found.front(), 99990);
  EXPECT_EQ(found.back(), 100000);
  // every conjunct is back in the condition
  const std::string tree = Dump(kept->GetRoot());
  EXPECT_TRUE(tree == "AND(>=(Idx,99990),<>(Owner,100))" || tree == "AND(<>(Owner,100),>=(Idx,99990))") << tree;
  Cursor->FFilterExpression.reset();
}

TEST_F(ExpressionOverTable, ScanConditionsLeaveAndComeBack) {
  AddField("A", aftInteger);
  AddField("B", aftInteger);
  AddIndexDef("ByA", {"A"});
  AddIndexDef("ByB", {"B"});
  Open();
  TKDRExpression e;
  e.ParseForFilter(Cursor.get(), u"A = 1 AND (B = 2 OR B = 3)", false, false);
  TKDRScanSearchConditionArray list;
  // B has an index too, but a range for B = 2 alone would miss the records with B = 3, so neither
  // half of the OR is offered.
  e.CreateIndexScanConditions(Cursor->GetIndexDefs(), list, 0);
  ASSERT_EQ(list.GetCount(), 1);  // the OR offers nothing
  EXPECT_EQ(list.GetItem(0)->IndexID, IndexID("ByA"));
  e.RemoveExtractedNodes(list, 0, -1);
  EXPECT_EQ(Dump(e.GetRoot()), "AND(OR(=(B,2),=(B,3)))");
  list.ReturnExtractedConditionsToExpressions(0, -1);
  EXPECT_EQ(Dump(e.GetRoot()), "AND(OR(=(B,2),=(B,3)),=(A,1))");

  TKDRExpression single;
  single.ParseForFilter(Cursor.get(), u"A > 1", false, false);
  TKDRScanSearchConditionArray one;
  single.CreateIndexScanConditions(Cursor->GetIndexDefs(), one, 0);
  ASSERT_EQ(one.GetCount(), 1);
  // The root itself is the condition here, so taking it out leaves no tree at all, and returning
  // it makes it the root again.
  single.RemoveExtractedNodes(one, 0, -1);
  EXPECT_TRUE(single.IsEmpty());
  one.ReturnExtractedConditionsToExpressions(0, -1);
  EXPECT_EQ(Dump(single.GetRoot()), ">(A,1)");
  TKDRExpression like;
  like.ParseForFilter(Cursor.get(), u"A LIKE '1%'", false, false);
  TKDRScanSearchConditionArray none;
  // Prefixes do not follow numeric order: 1, 10 and 100 share the prefix 1 but 2 lies between
  // them, so an integer index has no single range for this condition.
  like.CreateIndexScanConditions(Cursor->GetIndexDefs(), none, 0);
  EXPECT_EQ(none.GetCount(), 0);
}

TEST_F(ExpressionOverTable, SingleFieldConditionsAndMergedFilters) {
  AddField("A", aftInteger);
  AddField("B", aftInteger);
  Open();
  for (int32_t i = 0; i < 5; ++i) {
    TKDRVariant a, b;
    a.SetAsInteger(i);
    b.SetAsInteger(i % 2);
    Insert({&a, &b});
  }
  TKDRVariant three;
  three.SetAsInteger(3);
  auto match = std::make_unique<TKDRExpression>();
  match->ParseForIsAnyRecordMatchCondition(Cursor.get(), "A", doGE, three);
  EXPECT_EQ(Dump(match->GetRoot()), ">=(A,3)");
  // a second filter joins the first as one more conjunct of a flat AND
  TKDRExpression second;
  second.ParseForFilter(Cursor.get(), u"B = 1 AND A <> 0", false, false);
  // The nodes are moved, not copied, so the second expression ends without a tree. Its AND is
  // dissolved and its two conjuncts follow the first condition under one AND.
  match->AddAndMoveNodesFromExpression(second);
  EXPECT_EQ(second.GetRoot(), nullptr);
  EXPECT_EQ(Dump(match->GetRoot()), "AND(>=(A,3),=(B,1),<>(A,0))");
  Cursor->FFilterExpression = std::move(match);
  Cursor->DisableRecordBitmap();
  Cursor->InternalFirst();
  std::vector<int32_t> found;
  int32_t a = -1;
  while (Cursor->GetRecordBuffer(grmNext) == grrOK) {
    ASSERT_TRUE(testutil::ReadInt(*Cursor, 0, a));
    found.push_back(a);
  }
  // The records are (0,0), (1,1), (2,0), (3,1) and (4,0). A >= 3 leaves 3 and 4, and B = 1 then
  // leaves 3.
  EXPECT_EQ(found, std::vector<int32_t>{3});
  Cursor->FFilterExpression.reset();

  TKDRExpression field;
  TKDRLexer lexer(u"T.A");
  lexer.GetNextCommand();
  field.ParseForValueExpression(nullptr, &lexer);
  std::string table, name;
  field.GetFieldInfo(table, name);
  EXPECT_EQ(table + "|" + name, "T|A");
  TKDRExpression notField;
  notField.ParseForFilter(nullptr, u"A = 1", false, false);
  EXPECT_EQ(testutil::NativeErrorOf([&] { notField.GetFieldInfo(table, name); }), 30198);
}

TEST_F(ExpressionOverTable, AFieldWithDefaultCurrentDateFillsNewRecordsWithToday) {
  AddField("Idx", aftInteger);
  AddField("Made", aftDate);
  Fields.GetDef(1)->GetDefaultValue()->SetAsAnsiString(plat::Utf8ToAnsi("CURRENT_DATE"));
  // The default's expression is built from its text, so it is rebuilt once the text has been set.
  Fields.GetDef(1)->RebuildDefaultValueExpr();
  Open();
  Cursor->InternalInitRecord(Cursor->FCurrentRecordBuffer, true);
  Table->GetFieldManager()->ApplyDefaultValuesToRecordBuffer(&Session, Cursor->FCurrentRecordBuffer);
  TKDRVariant made;
  Cursor->GetFieldValue(made, 1, true);
  ASSERT_FALSE(made.GetIsNull());
  // A date counts days and keeps the time as a fraction, so cutting both sides to whole numbers
  // compares the day alone.
  EXPECT_EQ(static_cast<int64_t>(made.GetAsTDate()), static_cast<int64_t>(plat::Now()));
}

}  // namespace
}  // namespace kdr
