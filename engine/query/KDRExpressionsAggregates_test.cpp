// Aggregate nodes over the rows of a group: nulls skipped, the 64-bit sum of
// integers, case-insensitive MIN and MAX, DISTINCT, and the group's reset.
#include "engine/query/KDRExpressionsAggregates.h"

#include <gtest/gtest.h>

#include <optional>

#include "engine/query/KDRExpressionsTestUtil.h"
#include "platform/SysUtils.h"

namespace kdr {
namespace {

using namespace testutil;

// An aggregate over a constant node that takes each row's value in turn.
class Group {
public:
  Group(TKDRDataOperator Op, bool Distinct = false) {
    auto feed = std::make_unique<TKDRExprNodeConst>();
    FFeed = feed.get();
    Node = std::make_unique<TKDRExprNodeAggregated>(Op, Distinct, std::move(feed));
    Node->Init();
  }
  Group& Ints(std::initializer_list<std::optional<int32_t>> Values) {
    for (const auto& v : Values) {
      FFeed->Value.Clear(bftSignedInt32);
      if (v) FFeed->Value.SetAsInteger(*v);
      Node->Accumulate();
    }
    return *this;
  }
  Group& Texts(std::initializer_list<const char*> Values) {
    for (const char* v : Values) {
      FFeed->Value.Clear(bftVarchar);
      FFeed->Value.SetAsAnsiString(plat::Utf8ToAnsi(v));
      Node->Accumulate();
    }
    return *this;
  }
  std::string Result() { return Show(*Node); }

  std::unique_ptr<TKDRExprNodeAggregated> Node;
  TKDRExprNodeConst* FFeed;
};

TEST(AggregateNodes, ResultsOfOneGroup) {
  EXPECT_EQ(Group(doAVG).Ints({1, 2}).Result(), "1.5");
  EXPECT_EQ(Group(doSUM).Ints({1, std::nullopt, 2}).Result(), "3");
  EXPECT_EQ(Group(doMIN).Texts({"b", "A", "a"}).Result(), "A");
  EXPECT_EQ(Group(doMAX).Texts({"a", "B", "b"}).Result(), "B");
  EXPECT_EQ(Group(doMIN).Ints({std::nullopt, 3, std::nullopt, -2}).Result(), "-2");
  EXPECT_EQ(Group(doMAX).Ints({3, 10, 9}).Result(), "10");
  EXPECT_EQ(Group(doCOUNT).Ints({1, std::nullopt, 1}).Result(), "2");
  for (TKDRDataOperator op : {doSUM, doAVG, doMIN, doMAX})
    EXPECT_EQ(Group(op).Ints({std::nullopt, std::nullopt}).Result(), "null") << GetDataOperatorName(op);
  EXPECT_EQ(Group(doCOUNT).Ints({std::nullopt, std::nullopt}).Result(), "0");

  TKDRExprNodeAggregated countAll(doCOUNTALL);
  countAll.Init();
  EXPECT_EQ(Show(countAll), "0");
  countAll.Accumulate();
  countAll.Accumulate();
  EXPECT_EQ(Show(countAll), "2");
  countAll.SetCountAll(17);
  EXPECT_EQ(Show(countAll), "17");
}

TEST(AggregateNodes, ASumOfIntegersDoesNotWrapAt32Bits) {
  Group sum(doSUM);
  for (int i = 0; i < 100'000; ++i) sum.Ints({100'000});
  EXPECT_EQ(sum.Result(), "10000000000");
  EXPECT_EQ(sum.Node->GetDataValue()->GetDataType(), bftSignedInt64);
  EXPECT_EQ(sum.Node->GetDataType(), aftLargeint);
}

TEST(AggregateNodes, DistinctTakesEachValueOnce) {
  EXPECT_EQ(Group(doCOUNT, true).Ints({1, 1, 2, std::nullopt}).Result(), "2");
  EXPECT_EQ(Group(doSUM, true).Ints({1, 1, 2, std::nullopt}).Result(), "3");
  EXPECT_EQ(Group(doAVG, true).Ints({1, 1, 2, std::nullopt}).Result(), "1.5");
  EXPECT_EQ(Group(doCOUNT, true).Texts({"a", "A", "b"}).Result(), "2");
  EXPECT_EQ(Group(doCOUNT, false).Ints({1, 1, 2}).Result(), "3");
  // A new group forgets the values of the last one.
  Group g(doCOUNT, true);
  g.Ints({1, 2});
  g.Node->Init();
  EXPECT_EQ(g.Ints({1}).Result(), "1");
}

TEST(AggregateNodes, AGroupStartsAfreshAndTheAverageReadsTheSameTwice) {
  Group avg(doAVG);
  avg.Ints({1, 2, 6});
  EXPECT_EQ(avg.Result(), "3");
  EXPECT_EQ(avg.Result(), "3");
  avg.Node->Init();
  EXPECT_EQ(avg.Result(), "null");
  EXPECT_EQ(avg.Ints({5}).Result(), "5");
  Group sum(doSUM);
  sum.Ints({4});
  sum.Node->Init();
  EXPECT_EQ(sum.Ints({std::nullopt}).Result(), "null");
}

TEST(AggregateNodes, NonNumericSumsAndAveragesFail) {
  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { Group(doSUM).Texts({"x"}); }, &message), 30132);
  EXPECT_EQ(message, "Not numeric argument in numeric operator 'SUM' - Native error: 30132");
  EXPECT_EQ(NativeErrorOf([&] { Group(doAVG).Texts({"x"}); }, &message), 30133);
  EXPECT_EQ(message, "Not numeric argument in numeric operator 'AVG' - Native error: 30133");
  TKDRExprNodeAggregated other(doCONCAT, false, Int(1));
  EXPECT_EQ(NativeErrorOf([&] { other.Accumulate(); }), 30134);
}

TEST(AggregateNodes, DeclaredTypesAndSizes) {
  EXPECT_EQ(TKDRExprNodeAggregated(doSUM, false, Dbl(1)).GetDataType(), aftDouble);
  EXPECT_EQ(TKDRExprNodeAggregated(doSUM, false, Int(1)).GetDataType(), aftLargeint);
  EXPECT_EQ(TKDRExprNodeAggregated(doAVG, false, Int(1)).GetDataType(), aftDouble);
  EXPECT_EQ(TKDRExprNodeAggregated(doMIN, false, Str("abc")).GetDataType(), aftString);
  EXPECT_EQ(TKDRExprNodeAggregated(doMAX, false, Str("abc")).GetDataSize(), 3);
  EXPECT_EQ(TKDRExprNodeAggregated(doCOUNT, false, Str("abc")).GetDataType(), aftInteger);
  EXPECT_EQ(TKDRExprNodeAggregated(doCOUNTALL).GetDataType(), aftInteger);
  EXPECT_EQ(TKDRExprNodeAggregated(doCOUNTALL).GetDataSize(), 0);
  TKDRExprNodeAggregated count(doCOUNT, false, Str("x"));
  EXPECT_TRUE(count.IsAggregated());
  EXPECT_FALSE(count.IsAggregatedCountAll());
  EXPECT_TRUE(count.CanBeUsedInGroupBy("OTHER"));
}

}  // namespace
}  // namespace kdr
