// The node base and the unit's routines: operator names, mirrored and negated
// comparisons, ";"-separated name lists, the defaults of a childless node, the
// type fold and size sum, and freeing trees of any depth.
#include "engine/query/KDRExpressions.h"

#include <gtest/gtest.h>

#include "engine/query/KDRExpressionsAggregates.h"
#include "engine/query/KDRExpressionsFunctions.h"
#include "engine/query/KDRExpressionsTestUtil.h"

namespace kdr {
namespace {

using namespace testutil;

TEST(ExpressionRoutines, ComparisonsMirrorAndNegate) {
  struct Case {
    TKDRDataOperator Op, Mirrored, Negated;
  };
  const Case cases[] = {
      {doEQ, doEQ, doNE},        {doNE, doNE, doEQ},          {doGT, doLT, doLE},
      {doLT, doGT, doGE},        {doGE, doLE, doLT},          {doLE, doGE, doGT},
      {doLIKE, doUNDEFINED, doUNDEFINED}, {doAND, doUNDEFINED, doUNDEFINED},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MirrorCompareOperator(c.Op), c.Mirrored) << int(c.Op);
    EXPECT_EQ(NegateCompareOperator(c.Op), c.Negated) << int(c.Op);
  }
}

TEST(ExpressionRoutines, OperatorNamesForMessages) {
  EXPECT_EQ(GetDataOperatorName(doNE), "<>");
  EXPECT_EQ(GetDataOperatorName(doNOTLIKE), "NOT LIKE");
  EXPECT_EQ(GetDataOperatorName(doCONCAT), "||");
  EXPECT_EQ(GetDataOperatorName(doCOUNTALL), "COUNT(*)");
  EXPECT_EQ(GetDataOperatorName(doSUBSTRING), "unknown");
  EXPECT_EQ(GetDataOperatorName(doROWNUM), "unknown");
  std::string message;
  TKDRExprNodeArithmetic node(doCONCAT, true, false);
  EXPECT_EQ(NativeErrorOf([&] { node.GetDataValue(); }, &message), 30121);
  EXPECT_EQ(message, "Unknown operator: '||' - Native error: 30121");
}

TEST(ExpressionRoutines, FieldNameListsAreTrimmedAndUpperCased) {
  std::vector<std::string> list{"stale"};
  SplitFieldNamesList(list, "a; b ;C");
  EXPECT_EQ(list, (std::vector<std::string>{"A", "B", "C"}));
  SplitFieldNamesList(list, "");
  EXPECT_TRUE(list.empty());
  SplitFieldNamesList(list, "x;;\ty\n;");
  EXPECT_EQ(list, (std::vector<std::string>{"X", "", "Y"}));

  int32_t pos = 1;
  EXPECT_EQ(ExtractNextListItem(" one ; two", pos), "one");
  EXPECT_EQ(ExtractNextListItem(" one ; two", pos), "two");
  EXPECT_EQ(ExtractNextListItem(" one ; two", pos), "");
}

TEST(ExpressionNodeBase, AChildlessNodeHasDefaultsAndNoType) {
  TKDRExprNodeArithmetic node(doADD, true, false);
  EXPECT_FALSE(node.IsAggregated());
  EXPECT_TRUE(node.CanBeAssigned(nullptr, nullptr, nullptr, false));
  EXPECT_TRUE(node.CanBeUsedInGroupBy("A"));
  EXPECT_EQ(NativeErrorOf([&] { node.GetDataType(); }), 30283);
}

TEST(ExpressionNodeBase, TypesFoldLeftToRightAndStringSizesAdd) {
  // Integer + double gives the double; a smaller signed integer with a wider
  // unsigned one gives the unsigned type, the reverse the next wider signed.
  auto add = Op<TKDRExprNodeArithmetic>(doADD, Nodes(Int(1), Dbl(2.5)));
  EXPECT_EQ(add->GetDataType(), aftDouble);
  auto concat = Op<TKDRExprNodeArithmetic>(doADD, Nodes(Str("abc"), Str("de")));
  EXPECT_EQ(concat->GetDataType(), aftString);
  EXPECT_EQ(concat->GetDataSize(), 5);
  auto mul = Op<TKDRExprNodeArithmetic>(doMUL, Nodes(Str("abc"), Str("de")));
  EXPECT_EQ(mul->GetDataSize(), 0);
  auto mixed = Op<TKDRExprNodeArithmetic>(doADD, Nodes(Int(1), Bool(true), Dbl(1)));
  EXPECT_EQ(mixed->GetDataType(), aftDouble);
}

TEST(ExpressionNodeBase, ADeepTreeIsFreedWithoutDeepRecursion) {
  // 100,000 nested negations: freeing them one frame per level would exhaust
  // the stack of a sanitizer build.
  TKDRExprNodePtr node = Int(1);
  for (int i = 0; i < 100'000; ++i) node = Op<TKDRExprNodeArithmetic>(doSUB, Nodes(std::move(node)));
  node.reset();
  SUCCEED();
}

TEST(ExpressionNodeBase, InitAndAccumulateReachAggregatesBelowAndCountAllDoesNot) {
  auto count = std::make_unique<TKDRExprNodeAggregated>(doCOUNTALL);
  TKDRExprNodeAggregated* inner = count.get();
  auto sum = Op<TKDRExprNodeArithmetic>(doADD, Nodes(std::move(count), Int(1)));
  EXPECT_TRUE(sum->IsAggregated());
  EXPECT_FALSE(sum->IsAggregatedCountAll());
  EXPECT_TRUE(inner->IsAggregatedCountAll());
  sum->Init();
  sum->Accumulate();
  sum->Accumulate();
  sum->SetCountAll(40);  // not passed down
  EXPECT_EQ(Show(*sum), "3");
}

}  // namespace
}  // namespace kdr
