// Date functions, CAST, CASE and COALESCE, and MIMETOBIN: values, declared
// types and sizes, and the casts CASE puts over its branches.
#include "engine/query/KDRExpressionsConversions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/query/KDRExpressionsFunctions.h"
#include "engine/query/KDRExpressionsTestUtil.h"
#include "platform/DateTime.h"

namespace kdr {
namespace {

using namespace testutil;

// The tests build CAST, CASE, date and MIMETOBIN nodes directly from constant children and compare
// the evaluated value, the declared type and the declared size. Most checks read text through Show
// or look at the variant that GetDataValue returns; expected engine failures go through
// NativeErrorOf, which yields the error code. The order of calls matters in the CASE tests: a size
// request rewrites the branches, so checks of the untouched tree come before it. Nodes own their
// children, so a test that needs a child later keeps a raw pointer taken before the move.
TKDRExprNodePtr Cast(TKDRExprNodePtr Node, TKDRAdvancedFieldType Type, TKDRExprNodePtr Size = nullptr) {
  return std::make_unique<TKDRExprNodeCast>(std::move(Node), Type, std::move(Size));
}

TEST(CastNodes, ValuesAreConvertedAndTextsCut) {
  EXPECT_EQ(Show(*Cast(Str("abcdef"), aftChar, Int(3))), "abc");
  EXPECT_EQ(Show(*Cast(Int(12), aftString)), "12");
  EXPECT_EQ(Show(*Cast(Str("42"), aftInteger)), "42");
  // A null passes through the cast as null but takes on the target type, so the result is a null
  // integer and not a null text.
  auto null = Cast(Null(bftVarchar), aftInteger);
  EXPECT_TRUE(null->GetDataValue()->GetIsNull());
  EXPECT_EQ(null->GetDataValue()->GetDataType(), bftSignedInt32);
  auto wide = Cast(WStr(u"äöüß"), aftWideString, Int(2));
  EXPECT_EQ(wide->GetDataValue()->GetAsWideString(), u"äö");
  // With no size given, a text cast stops at 4096 characters, so 904 of the 5000 are dropped.
  auto longText = Cast(Str(std::string(5000, 'x')), aftString);
  EXPECT_EQ(longText->GetDataValue()->GetAsAnsiString().size(), 4096u);
  EXPECT_EQ(NativeErrorOf([&] { Cast(Str("abc"), aftInteger)->GetDataValue(); }), 30051);
}

TEST(CastNodes, SizesAreTheTextWidthsOfTheCastTypes) {
  // The nodes are held by unique pointers, so rows are pushed one at a time; a braced list of rows
  // would have to copy them.
  struct Case {
    TKDRExprNodePtr Value;
    int32_t Size;
  };
  std::vector<Case> cases;
  // The sizes are the longest texts of each type: "-2147483648" has 11 characters,
  // "-9223372036854775808" has 20 and "false" has 5. A text keeps its own length, here 4.
  cases.push_back({Int(12), 11});
  cases.push_back({Int64(12), 20});
  cases.push_back({Dbl(1.5), 26});
  cases.push_back({Bool(true), 5});
  cases.push_back({Str("abcd"), 4});
  cases.push_back({std::make_unique<TKDRExprNodeSystem>(doROWNUM), 11});
  // The cast takes the node out of the row, so a row can be used once.
  for (Case& c : cases) EXPECT_EQ(Cast(std::move(c.Value), aftString)->GetDataSize(), c.Size);
  // An explicit size replaces the width derived from the source type: 40 instead of 11.
  EXPECT_EQ(Cast(Int(12), aftString, Int(40))->GetDataSize(), 40);
  EXPECT_EQ(Cast(Str("abc"), aftInteger)->GetDataSize(), 0);
  EXPECT_EQ(Cast(Int(12), aftWideString)->GetDataType(), aftWideString);
  // A system node of no known operator has no type to write as text.
  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { Cast(std::make_unique<TKDRExprNodeSystem>(doSYSDATE), aftString)->GetDataSize(); },
                          &message),
            30466);
  EXPECT_EQ(message, "Unsupported data type 'Unknown' - Native error: 30466");
}

TEST(CaseNodes, SimpleSearchedAndCoalesce) {
  // Builds CASE Input WHEN When THEN 1 [ELSE Else] END and returns the shown result; a null
  // pointer for Else leaves the ELSE out.
  auto simple = [](TKDRExprNodePtr Input, TKDRExprNodePtr When, TKDRExprNodePtr Else) {
    auto node = TKDRExprNodeCase::CreateSimpleCase(std::move(Input));
    node->AddWhenExpression(std::move(When));
    node->AddResultExpression(Int(1));
    if (Else) node->SetElseResultExpression(std::move(Else));
    return Show(*node);
  };
  // The match ignores letter case, and in the next line a null input matches a null WHEN, which an
  // SQL "=" would not do.
  EXPECT_EQ(simple(Str("a"), Str("A"), nullptr), "1");
  EXPECT_EQ(simple(Null(), Null(), nullptr), "1");
  // With no matching branch and no ELSE the result is null.
  EXPECT_EQ(simple(Int(2), Int(3), nullptr), "null");
  EXPECT_EQ(simple(Int(2), Int(3), Int(9)), "9");

  // CASE WHEN NULL AND TRUE THEN 1 ELSE 2 END
  auto searched = TKDRExprNodeCase::CreateSearchedCase();
  // NULL AND TRUE is unknown rather than true, so this branch is not taken and the ELSE gives 2.
  searched->AddWhenExpression(Logic(doAND, Nodes(Null(bftLogical), Bool(true))));
  searched->AddResultExpression(Int(1));
  searched->SetElseResultExpression(Int(2));
  EXPECT_EQ(Show(*searched), "2");

  // Only the chosen branch is evaluated.
  auto counted = TKDRExprNodeCase::CreateSearchedCase();
  auto first = std::make_unique<TCountingNode>(Int(1));
  auto second = std::make_unique<TCountingNode>(Int(2));
  // The node takes ownership of both counting nodes below; these raw pointers stay usable as long
  // as counted lives.
  TCountingNode* firstResult = first.get();
  TCountingNode* secondResult = second.get();
  counted->AddWhenExpression(Bool(false));
  counted->AddResultExpression(std::move(first));
  counted->AddWhenExpression(Bool(true));
  counted->AddResultExpression(std::move(second));
  EXPECT_EQ(Show(*counted), "2");
  // The counters are read before the next GetDataValue call, which would evaluate the chosen
  // branch again and raise its count to 2.
  EXPECT_EQ(firstResult->Evaluations, 0);
  EXPECT_EQ(secondResult->Evaluations, 1);
  // The value is the branch's own, borrowed.
  EXPECT_TRUE(counted->GetDataValue()->GetIsDataLinked());

  EXPECT_EQ(Show(*TKDRExprNodeCase::CreateCoalesce(Nodes(Null(), Null()))), "null");
  EXPECT_EQ(Show(*TKDRExprNodeCase::CreateCoalesce(Nodes(Null(bftVarchar), Str("x"), Str("y")))), "x");
}

TEST(CaseNodes, BranchesAreCastToTheFoldedTypeOnTheFirstSizeRequest) {
  // CASE WHEN TRUE THEN 1 ELSE 'none' END: the branches fold to a text.
  auto node = TKDRExprNodeCase::CreateSearchedCase();
  node->AddWhenExpression(Bool(true));
  node->AddResultExpression(Int(1));
  node->SetElseResultExpression(Str("none"));
  // Asking for the type folds Int and text to a text but leaves the tree alone, so the value on
  // the next line is still an integer. Both checks must stand before the size request.
  EXPECT_EQ(node->GetDataType(), aftString);
  EXPECT_EQ(node->GetDataValue()->GetDataType(), bftSignedInt32);
  // This call puts the casts in. The result is the larger of the two branch sizes: 11 for the
  // integer as text, 4 for 'none'.
  EXPECT_EQ(node->GetDataSize(), 11);
  auto* cast = dynamic_cast<TKDRExprNodeCast*>(node->FResultExpressions[0]);
  ASSERT_NE(cast, nullptr);
  // The WHEN is child 0 and its result child 1. The child list and FResultExpressions must both
  // point at the new cast, or one of them would keep a stale pointer.
  EXPECT_EQ(node->GetChild(1), cast);
  // The ELSE is already a text, so it gets no cast.
  EXPECT_EQ(dynamic_cast<TKDRExprNodeCast*>(node->FElseResultExpression), nullptr);
  EXPECT_EQ(node->GetDataValue()->GetDataType(), bftVarchar);
  EXPECT_EQ(Show(*node), "1");
  // A second size request finds the cast in place and does not wrap it again.
  EXPECT_EQ(node->GetDataSize(), 11);
  EXPECT_EQ(node->FResultExpressions[0], cast);

  // The null has no type of its own, so 2.5 decides the result type, and the size request then
  // puts the null under a cast to double as well.
  auto coalesce = TKDRExprNodeCase::CreateCoalesce(Nodes(Null(), Dbl(2.5)));
  EXPECT_EQ(coalesce->GetDataType(), aftDouble);
  coalesce->GetDataSize();
  EXPECT_NE(dynamic_cast<TKDRExprNodeCast*>(coalesce->FCoalesceNodes[0]), nullptr);
  EXPECT_EQ(coalesce->GetChild(0), coalesce->FCoalesceNodes[0]);
  EXPECT_EQ(TKDRExprNodeCase::CreateSearchedCase()->GetDataType(), aftUnknown);
}

// The format text decides the result: date parts alone give a date, time parts alone a time, and
// both together a date with time. The declared type follows the same choice.
TEST(DateFunctionNodes, TodateGivesADateATimeOrBoth) {
  TKDRExprNodeDateFunction date(doTODATE, Str("2024-03-01"), u"YYYY-MM-DD");
  EXPECT_EQ(date.GetDataType(), aftDate);
  TKDRVariant* v = date.GetDataValue();
  EXPECT_EQ(v->GetDataType(), bftDate);
  EXPECT_EQ(v->GetAsTDate(), plat::EncodeDate(2024, 3, 1));

  TKDRExprNodeDateFunction time(doTODATE, Str("13:45:10"), u"HH24:NN:SS");
  EXPECT_EQ(time.GetDataType(), aftTime);
  v = time.GetDataValue();
  EXPECT_EQ(v->GetDataType(), bftTime);
  // Times are fractions of a day, so the tolerance of 1e-9 is about 86 microseconds.
  EXPECT_NEAR(v->GetAsTTime(), plat::EncodeTime(13, 45, 10, 0), 1e-9);

  TKDRExprNodeDateFunction both(doTODATE, Str("2024-03-01 06:00"), u"YYYY-MM-DD HH24:NN");
  EXPECT_EQ(both.GetDataValue()->GetDataType(), bftDateTime);
  TKDRExprNodeDateFunction null(doTODATE, Null(bftVarchar), u"YYYY");
  EXPECT_TRUE(null.GetDataValue()->GetIsNull());
}

TEST(DateFunctionNodes, TostringAndExtract) {
  // One fixed moment, 5 November 2023 07:08:09, serves both the text and the extract checks; its
  // parts all differ, so a mixed-up field would show.
  const double at = plat::ComposeDateTime(plat::EncodeDate(2023, 11, 5), plat::EncodeTime(7, 8, 9, 0));
  auto when = std::make_unique<TKDRExprNodeConst>();
  when->Value.SetAsTDateTime(at);
  TKDRExprNodeDateFunction text(doTOSTRING, std::move(when), u"DD.MM.YYYY HH24:NN");
  EXPECT_EQ(Show(text), "05.11.2023 07:08");
  EXPECT_EQ(text.GetDataValue()->GetDataType(), bftVarchar);
  EXPECT_EQ(text.GetDataType(), aftString);
  // "05.11.2023 07:08" has 16 characters, and the declared size must leave room for them.
  EXPECT_GE(text.GetDataSize(), 16);

  const TKDRDateTimeExtractField parts[] = {dtefYear, dtefMonth, dtefDay, dtefHour, dtefMinute, dtefSecond};
  // The entries match parts index by index. Extracted fields are numbers, so the day is "5" and
  // not "05".
  const char* expected[] = {"2023", "11", "5", "7", "8", "9"};
  for (int i = 0; i < 6; ++i) {
    // The extract node takes ownership of its source, so each round builds a new constant.
    auto source = std::make_unique<TKDRExprNodeConst>();
    source->Value.SetAsTDateTime(at);
    TKDRExprNodeDateFunction extract(doEXTRACT, parts[i], std::move(source));
    EXPECT_EQ(Show(extract), expected[i]) << i;
    EXPECT_EQ(extract.GetDataValue()->GetDataType(), bftUnsignedInt16);
  }
  TKDRExprNodeDateFunction nullYear(doEXTRACT, dtefYear, Null(bftDateTime));
  EXPECT_TRUE(nullYear.GetDataValue()->GetIsNull());
  EXPECT_EQ(nullYear.GetDataType(), aftWord);
}

TEST(DateFunctionNodes, TheClockFunctionsAndTheirTypes) {
  TKDRExprNodeDateFunction now(doSYSDATE), today(doCURRENT_DATE), clock(doCURRENT_TIME);
  const double before = plat::Now();
  const double n = now.GetDataValue()->GetAsTDateTime();
  // The tolerance is five seconds, written as a fraction of a day.
  EXPECT_NEAR(n, before, 1.0 / 86400 * 5);
  EXPECT_EQ(today.GetDataValue()->GetDataType(), bftDate);
  // A date without a time part equals its own whole number of days.
  EXPECT_EQ(today.GetDataValue()->GetAsTDate(), std::trunc(today.GetDataValue()->GetAsTDate()));
  EXPECT_EQ(clock.GetDataValue()->GetDataType(), bftTime);
  EXPECT_EQ(now.GetDataType(), aftDateTime);
  EXPECT_EQ(today.GetDataType(), aftDate);
  EXPECT_EQ(clock.GetDataType(), aftTime);
  // doCAST is no date function. Building the node succeeds; the failure comes when the value or
  // the type is asked for, with a different code for each.
  TKDRExprNodeDateFunction other(doCAST);
  EXPECT_EQ(NativeErrorOf([&] { other.GetDataValue(); }), 30130);
  EXPECT_EQ(NativeErrorOf([&] { other.GetDataType(); }), 30287);
}

TEST(BlobNodes, MimeToBinDecodesBase64) {
  TKDRExprNodeBlob three(Str("YWJj"));
  TKDRVariant* v = three.GetDataValue();
  EXPECT_EQ(v->GetDataType(), bftBlob);
  // The length is asserted first, because the next line reads three bytes from the raw pointer.
  ASSERT_EQ(v->GetDataSize(), 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(v->GetPData()), 3), "abc");
  // Padding is added to a multiple of four characters.
  TKDRExprNodeBlob unpadded(Str("YWJjZA"));
  // Six characters are padded to eight with "==", which decode to 4 bytes.
  ASSERT_EQ(unpadded.GetDataValue()->GetDataSize(), 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(unpadded.GetDataValue()->GetPData()), 4), "abcd");
  TKDRExprNodeBlob empty(Str(""));
  EXPECT_TRUE(empty.GetDataValue()->GetIsNull());
  TKDRExprNodeBlob null(Null(bftVarchar));
  EXPECT_TRUE(null.GetDataValue()->GetIsNull());
  // The declared type is a text type with size 0, while the value itself is a blob.
  EXPECT_EQ(three.GetDataType(), aftString);
  EXPECT_EQ(three.GetDataSize(), 0);
}

}  // namespace
}  // namespace kdr
