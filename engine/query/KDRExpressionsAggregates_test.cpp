// Aggregate nodes over the rows of a group: nulls skipped, the 64-bit sum of
// integers, case-insensitive MIN and MAX, DISTINCT, and the group's reset.
#include "engine/query/KDRExpressionsAggregates.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/query/KDRExpressionsTestUtil.h"
#include "platform/SysUtils.h"

namespace kdr {
namespace {

using namespace testutil;

// An aggregate over a constant node that takes each row's value in turn.
class Group {
public:
  // The aggregate takes ownership of the constant node, so the raw pointer is fetched before the
  // move and stays usable as long as Node lives. Init runs here, which leaves the group ready for
  // its first row.
  Group(TKDRDataOperator Op, bool Distinct = false) {
    auto feed = std::make_unique<TKDRExprNodeConst>();
    FFeed = feed.get();
    Node = std::make_unique<TKDRExprNodeAggregated>(Op, Distinct, std::move(feed));
    Node->Init();
  }
  // Feeds one row per entry. The value is cleared to a null integer first, so std::nullopt, which
  // skips the set, gives a null row. Returning the group lets a test chain the rows and the result
  // in one expression.
  Group& Ints(std::initializer_list<std::optional<int32_t>> Values) {
    for (const auto& v : Values) {
      FFeed->Value.Clear(bftSignedInt32);
      if (v) FFeed->Value.SetAsInteger(*v);
      Node->Accumulate();
    }
    return *this;
  }
  // Works like Ints for text rows, converting each UTF-8 literal to the ANSI string the value
  // stores.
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
  // Points into the tree that Node owns; it must not be freed here or used after Node is gone.
  TKDRExprNodeConst* FFeed;
};

TEST(AggregateNodes, ResultsOfOneGroup) {
  // The average of two integers keeps its fraction because the sum is held as a double: 3.0 / 2.
  EXPECT_EQ(Group(doAVG).Ints({1, 2}).Result(), "1.5");
  EXPECT_EQ(Group(doSUM).Ints({1, std::nullopt, 2}).Result(), "3");
  // "A" and "a" compare equal, so the expected text shows that the first one met is kept.
  EXPECT_EQ(Group(doMIN).Texts({"b", "A", "a"}).Result(), "A");
  EXPECT_EQ(Group(doMAX).Texts({"a", "B", "b"}).Result(), "B");
  EXPECT_EQ(Group(doMIN).Ints({std::nullopt, 3, std::nullopt, -2}).Result(), "-2");
  EXPECT_EQ(Group(doMAX).Ints({3, 10, 9}).Result(), "10");
  EXPECT_EQ(Group(doCOUNT).Ints({1, std::nullopt, 1}).Result(), "2");
  // Groups holding nothing but nulls give null for these four operators, while COUNT gives 0 in
  // the check that follows.
  for (TKDRDataOperator op : {doSUM, doAVG, doMIN, doMAX})
    EXPECT_EQ(Group(op).Ints({std::nullopt, std::nullopt}).Result(), "null") << GetDataOperatorName(op);
  EXPECT_EQ(Group(doCOUNT).Ints({std::nullopt, std::nullopt}).Result(), "0");

  TKDRExprNodeAggregated countAll(doCOUNTALL);
  countAll.Init();
  EXPECT_EQ(Show(countAll), "0");
  countAll.Accumulate();
  countAll.Accumulate();
  EXPECT_EQ(Show(countAll), "2");
  // The count handed over replaces the 2 rows accumulated so far; it is not added to them.
  countAll.SetCountAll(17);
  EXPECT_EQ(Show(countAll), "17");
}

TEST(AggregateNodes, ASumOfIntegersDoesNotWrapAt32Bits) {
  Group sum(doSUM);
  // 100,000 rows of 100,000 add up to 10,000,000,000, far beyond the 32-bit limit of
  // 2,147,483,647, although each value fits in 32 bits.
  for (int i = 0; i < 100'000; ++i) sum.Ints({100'000});
  EXPECT_EQ(sum.Result(), "10000000000");
  // Checks the type of the value actually computed and then the type the node declares, which have
  // to agree.
  EXPECT_EQ(sum.Node->GetDataValue()->GetDataType(), bftSignedInt64);
  EXPECT_EQ(sum.Node->GetDataType(), aftLargeint);
}

TEST(AggregateNodes, DistinctTakesEachValueOnce) {
  EXPECT_EQ(Group(doCOUNT, true).Ints({1, 1, 2, std::nullopt}).Result(), "2");
  EXPECT_EQ(Group(doSUM, true).Ints({1, 1, 2, std::nullopt}).Result(), "3");
  // The repeated 1 must be missing from both the sum and the divisor: (1 + 2) / 2 is 1.5, whereas
  // counting it twice would give 4 / 3.
  EXPECT_EQ(Group(doAVG, true).Ints({1, 1, 2, std::nullopt}).Result(), "1.5");
  // "A" is taken as a repeat of "a", which leaves two distinct texts.
  EXPECT_EQ(Group(doCOUNT, true).Texts({"a", "A", "b"}).Result(), "2");
  EXPECT_EQ(Group(doCOUNT, false).Ints({1, 1, 2}).Result(), "3");
  // A new group forgets the values of the last one.
  Group g(doCOUNT, true);
  g.Ints({1, 2});
  g.Node->Init();
  // The 1 was already taken before Init, so a result of 1 shows that the set was emptied along
  // with the count.
  EXPECT_EQ(g.Ints({1}).Result(), "1");
}

// One row's value of a given type: an integer of the type's width, or a double.
struct TTypedValue {
  // Selects which of the two numbers below is used: Integer for the integer types, Real for
  // single, currency and double.
  TKDRBaseFieldType Type;
  int64_t Integer = 0;
  double Real = 0;
};

// Stores the number through the setter of its own type, so that the aggregate meets the exact
// width and signedness under test. Clearing first gives the value that type and drops the previous
// row's.
void SetTyped(TKDRVariant& Value, const TTypedValue& v) {
  Value.Clear(v.Type);
  switch (v.Type) {
    case bftSignedInt8: Value.SetAsShortint(static_cast<int8_t>(v.Integer)); break;
    case bftSignedInt16: Value.SetAsSmallint(static_cast<int16_t>(v.Integer)); break;
    case bftSignedInt32: Value.SetAsInteger(static_cast<int32_t>(v.Integer)); break;
    case bftSignedInt64: Value.SetAsInt64(v.Integer); break;
    case bftUnsignedInt8: Value.SetAsByte(static_cast<uint8_t>(v.Integer)); break;
    case bftUnsignedInt16: Value.SetAsWord(static_cast<uint16_t>(v.Integer)); break;
    case bftUnsignedInt32: Value.SetAsCardinal(static_cast<uint32_t>(v.Integer)); break;
    case bftSingle: Value.SetAsSingle(static_cast<float>(v.Real)); break;
    case bftCurrency: Value.SetAsCurrency(v.Real); break;
    default: Value.SetAsDouble(v.Real); break;
  }
}

// The sum or average a group of Rows gives, as type, bytes and error text,
// once through the aggregate node and once by TKDRVariant::Add on the first
// value cast as the node casts it.
struct TSumOutcome {
  // Stays bftUnknown, with Bytes empty, when the run throws; such outcomes are told apart by
  // Error.
  TKDRBaseFieldType Type = bftUnknown;
  std::string Bytes, Error;
  bool operator==(const TSumOutcome&) const = default;
};

TSumOutcome OutcomeOf(const std::function<const TKDRVariant*()>& Run) {
  TSumOutcome outcome;
  try {
    const TKDRVariant* v = Run();
    outcome.Type = v->GetDataType();
    // Raw bytes make the comparison exact to the last bit and let two equal NaN results match,
    // which comparing them as doubles would not. The value is read after Run has returned, so Run
    // must return a pointer to something that outlives it.
    if (!v->GetIsNull()) outcome.Bytes.assign(reinterpret_cast<const char*>(v->GetPData()), v->GetDataSize());
  } catch (const std::exception& e) {
    outcome.Error = e.what();
  }
  return outcome;
}

// Runs each group through the node and through plain TKDRVariant::Add, then compares the two. This
// guards the shortcut for adding in place: it must give the same type, bytes and error text as the
// general addition.
TEST(AggregateNodes, SumsAndAveragesEqualTheVariantsOwnAddition) {
  const int64_t big = std::numeric_limits<int64_t>::max();
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const double huge = std::numeric_limits<double>::max();
  // The groups cover mixed widths and signs, 64-bit wrapping, integers beyond the 53 bits a double
  // holds exactly, overflow, infinities and NaN, and types that leave the shortcut. In the first
  // wrapping group the sum goes from the maximum to the minimum and ends at -1. In another, the
  // largest double plus a 64-bit integer rounds back to itself and must not count as overflow.
  const std::vector<std::vector<TTypedValue>> groups{
      {{bftSignedInt32, 5}, {bftSignedInt32, -7}, {bftSignedInt32, 2147483647}},
      {{bftSignedInt8, -128}, {bftUnsignedInt8, 255}, {bftSignedInt16, -32768}, {bftUnsignedInt16, 65535}},
      {{bftUnsignedInt32, 4294967295}, {bftSignedInt32, -2147483647 - 1}, {bftUnsignedInt32, 1}},
      // A 64-bit sum wraps in two's complement.
      {{bftSignedInt64, big}, {bftSignedInt32, 1}, {bftSignedInt64, big}},
      {{bftSignedInt32, 1}, {bftSignedInt64, -big}, {bftUnsignedInt32, 3}},
      {{bftSignedInt64, (int64_t{1} << 53) + 1}, {bftSignedInt64, 1}, {bftSignedInt32, 1}},
      {{bftDouble, 0, 0.5}, {bftSignedInt32, 3}, {bftDouble, 0, -0.25}},
      {{bftDouble, 0, 1e308}, {bftDouble, 0, 1e308}},
      {{bftDouble, 0, huge}, {bftSignedInt64, big}},
      {{bftDouble, 0, inf}, {bftDouble, 0, -inf}},
      {{bftDouble, 0, inf}, {bftSignedInt32, 1}, {bftDouble, 0, nan}},
      {{bftDouble, 0, 1}, {bftSingle, 0, 2.5}, {bftCurrency, 0, 1.25}},
      {{bftSignedInt32, 1}, {bftDouble, 0, 2.5}, {bftSingle, 0, 0.5}},
      {{bftSingle, 0, 1.5}, {bftSignedInt32, 2}},
      {{bftCurrency, 0, 1.5}, {bftSignedInt16, 2}, {bftDouble, 0, 0.25}},
  };
  for (TKDRDataOperator op : {doSUM, doAVG}) {
    for (size_t g = 0; g < groups.size(); ++g) {
      SCOPED_TRACE(std::string(GetDataOperatorName(op)) + " group " + std::to_string(g));
      auto feed = std::make_unique<TKDRExprNodeConst>();
      TKDRExprNodeConst* value = feed.get();
      TKDRExprNodeAggregated node(op, false, std::move(feed));
      const TSumOutcome viaNode = OutcomeOf([&] {
        node.Init();
        for (const TTypedValue& v : groups[g]) {
          SetTyped(value->Value, v);
          node.Accumulate();
        }
        return node.GetDataValue();
      });
      // Declared outside the lambda because OutcomeOf reads the returned sum after the lambda has
      // ended.
      TKDRVariant sum, item;
      const TSumOutcome viaAdd = OutcomeOf([&]() -> const TKDRVariant* {
        for (size_t i = 0; i < groups[g].size(); ++i) {
          SetTyped(item, groups[g][i]);
          if (i > 0) {
            // Later rows go through Add alone; the first one, handled below, sets the type of the
            // sum.
            sum.Add(item);
            continue;
          }
          sum.Assign(item, true);
          const TKDRBaseFieldType t = sum.GetDataType();
          if (op == doAVG && t != bftDouble) sum.Cast(bftDouble);
          // Repeats the node's widening rule as one range over the integer types with the 64-bit
          // one left out, so a sum starting from any of the narrower types is kept in 64 bits.
          if (op == doSUM && t >= bftSignedInt8 && t <= bftUnsignedInt32 && t != bftSignedInt64)
            sum.Cast(bftSignedInt64);
        }
        if (op == doAVG) {
          TKDRVariant divisor(bftDouble);
          // The groups contain no nulls and DISTINCT is off, so the number of rows equals the
          // count the node divides by.
          divisor.SetAsDouble(static_cast<double>(groups[g].size()));
          sum.Division(divisor);
        }
        return &sum;
      });
      EXPECT_EQ(viaNode.Type, viaAdd.Type);
      EXPECT_EQ(viaNode.Bytes, viaAdd.Bytes);
      EXPECT_EQ(viaNode.Error, viaAdd.Error);
    }
  }
}

TEST(AggregateNodes, AGroupStartsAfreshAndTheAverageReadsTheSameTwice) {
  Group avg(doAVG);
  avg.Ints({1, 2, 6});
  EXPECT_EQ(avg.Result(), "3");
  // A second read would give 1 instead of 3 if the division by 3 were applied to the stored sum
  // itself.
  EXPECT_EQ(avg.Result(), "3");
  avg.Node->Init();
  // Reading straight after Init must give null: no rows means no division, and nothing remains of
  // the last average.
  EXPECT_EQ(avg.Result(), "null");
  EXPECT_EQ(avg.Ints({5}).Result(), "5");
  Group sum(doSUM);
  sum.Ints({4});
  sum.Node->Init();
  // The null row adds nothing, so a leftover 4 from before Init would show up in the result.
  EXPECT_EQ(sum.Ints({std::nullopt}).Result(), "null");
}

TEST(AggregateNodes, NonNumericSumsAndAveragesFail) {
  std::string message;
  // The error comes from the first row that is not null, while it is accumulated, so no result has
  // to be read to trigger it.
  EXPECT_EQ(NativeErrorOf([&] { Group(doSUM).Texts({"x"}); }, &message), 30132);
  EXPECT_EQ(message, "Not numeric argument in numeric operator 'SUM' - Native error: 30132");
  EXPECT_EQ(NativeErrorOf([&] { Group(doAVG).Texts({"x"}); }, &message), 30133);
  EXPECT_EQ(message, "Not numeric argument in numeric operator 'AVG' - Native error: 30133");
  // An operator outside the aggregates can still be constructed with this class; it is refused
  // when the first row is accumulated.
  TKDRExprNodeAggregated other(doCONCAT, false, Int(1));
  EXPECT_EQ(NativeErrorOf([&] { other.Accumulate(); }), 30134);
}

TEST(AggregateNodes, DeclaredTypesAndSizes) {
  EXPECT_EQ(TKDRExprNodeAggregated(doSUM, false, Dbl(1)).GetDataType(), aftDouble);
  // An integer argument is declared as a 64-bit sum, while the double argument above keeps its own
  // type.
  EXPECT_EQ(TKDRExprNodeAggregated(doSUM, false, Int(1)).GetDataType(), aftLargeint);
  EXPECT_EQ(TKDRExprNodeAggregated(doAVG, false, Int(1)).GetDataType(), aftDouble);
  EXPECT_EQ(TKDRExprNodeAggregated(doMIN, false, Str("abc")).GetDataType(), aftString);
  // MAX returns one of its argument's values, so it takes over the three characters of "abc";
  // COUNT(*) has no text result and declares 0.
  EXPECT_EQ(TKDRExprNodeAggregated(doMAX, false, Str("abc")).GetDataSize(), 3);
  EXPECT_EQ(TKDRExprNodeAggregated(doCOUNT, false, Str("abc")).GetDataType(), aftInteger);
  EXPECT_EQ(TKDRExprNodeAggregated(doCOUNTALL).GetDataType(), aftInteger);
  EXPECT_EQ(TKDRExprNodeAggregated(doCOUNTALL).GetDataSize(), 0);
  TKDRExprNodeAggregated count(doCOUNT, false, Str("x"));
  EXPECT_TRUE(count.IsAggregated());
  EXPECT_FALSE(count.IsAggregatedCountAll());
  // The field list does not matter to an aggregate, so even a name unrelated to its argument is
  // accepted.
  EXPECT_TRUE(count.CanBeUsedInGroupBy("OTHER"));
}

}  // namespace
}  // namespace kdr
