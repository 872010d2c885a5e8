// DISTINCT with the keys of the rows already posted: repeated rows far apart
// and next to each other, nulls and empty strings as one value, strings that
// differ only in case as different values, values of other types that pass
// over the keys, several columns; and the keys themselves: type and bytes
// both count, and a null or floating-point value makes no key.
#include "engine/query/KDRRelationalDistinctKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/query/KDRSQLQueryTestUtil.h"
#include "platform/AnsiText.h"

namespace kdr {
namespace {

using querytest::TRows;

class DistinctRows : public querytest::TQueryFixture {
protected:
  void SetUp() override {
    TQueryFixture::SetUp();
    MakeMixedValuesTable("d");
  }
  // Text's rows, sorted, so that the test does not hang on the result order.
  TRows Sorted(const std::string& Text) {
    TRows rows = Rows(Text);
    std::sort(rows.begin(), rows.end());
    return rows;
  }
};

TEST_F(DistinctRows, EachValueComesOnceByTheDialectsRules) {
  struct Case {
    const char* Text;
    TRows Rows;
  };
  const Case cases[] = {
      // An empty string is null and reads back empty: one row; case makes values differ.
      {"SELECT DISTINCT Txt FROM d", {"", "ABC", "Abc", "abc", "x"}},
      {"SELECT DISTINCT Num FROM d", {"1", "2", "3", "NULL"}},
      {"SELECT DISTINCT Flt FROM d", {"0.5", "1.5", "2", "NULL"}},
      {"SELECT DISTINCT Txt, Num FROM d",
       {",1", ",3", ",NULL", "ABC,2", "Abc,NULL", "abc,1", "abc,2", "x,1"}},
      {"SELECT DISTINCT Txt, Flt FROM d",
       {",1.5", ",2", ",NULL", "ABC,0.5", "ABC,2", "Abc,2", "abc,0.5", "abc,1.5", "x,0.5"}},
      // Computed columns and a filter.
      {"SELECT DISTINCT Num * 2 AS n2 FROM d WHERE Seq > 3", {"2", "4", "6", "NULL"}},
      {"SELECT DISTINCT UPPER(Txt) AS u FROM d", {"", "ABC", "X"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Sorted(c.Text), c.Rows) << c.Text;
}

TEST_F(DistinctRows, RowsInOrderAndOutOfOrderGiveTheSameValues) {
  EXPECT_EQ(Sorted("SELECT DISTINCT Txt, Num FROM d"),
            Sorted("SELECT DISTINCT Txt, Num FROM (SELECT Txt, Num FROM d ORDER BY Txt, Num) s"));
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM (SELECT DISTINCT Txt, Num, Flt FROM d) s"), TRows{"10"});
}

TEST(DistinctKeys, TypeAndBytesMakeTheKey) {
  TKDRDistinctKeys keys;
  TKDRVariant a, b;
  a.SetAsInteger(1);
  b.SetAsAnsiString(plat::Utf8ToAnsi("abc"));
  keys.BeginRow();
  keys.AddValue(a);
  keys.AddValue(b);
  EXPECT_FALSE(keys.IsKnown());
  keys.RowPosted();
  keys.BeginRow();
  keys.AddValue(a);
  keys.AddValue(b);
  EXPECT_TRUE(keys.IsKnown());

  struct Case {
    const char* Name;
    void (*Set)(TKDRVariant& First, TKDRVariant& Second);
  };
  const Case others[] = {
      {"64-bit one", [](TKDRVariant& f, TKDRVariant& s) { f.SetAsInt64(1), s.SetAsAnsiString(plat::Utf8ToAnsi("abc")); }},
      {"upper case", [](TKDRVariant& f, TKDRVariant& s) { f.SetAsInteger(1), s.SetAsAnsiString(plat::Utf8ToAnsi("ABC")); }},
      {"wide text", [](TKDRVariant& f, TKDRVariant& s) { f.SetAsInteger(1), s.SetAsWideString(u"abc"); }},
      {"columns swapped", [](TKDRVariant& f, TKDRVariant& s) { f.SetAsAnsiString(plat::Utf8ToAnsi("abc")), s.SetAsInteger(1); }},
      {"longer text", [](TKDRVariant& f, TKDRVariant& s) { f.SetAsInteger(1), s.SetAsAnsiString(plat::Utf8ToAnsi("abcd")); }},
  };
  for (const Case& c : others) {
    TKDRVariant first, second;
    c.Set(first, second);
    keys.BeginRow();
    keys.AddValue(first);
    keys.AddValue(second);
    EXPECT_FALSE(keys.IsKnown()) << c.Name;
  }
}

TEST(DistinctKeys, NullsAndFloatingPointValuesMakeNoKey) {
  TKDRDistinctKeys keys;
  TKDRVariant null(bftSignedInt32), real;
  real.SetAsDouble(0.5);
  for (TKDRVariant* v : {&null, &real}) {
    keys.BeginRow();
    keys.AddValue(*v);
    keys.RowPosted();
    keys.BeginRow();
    keys.AddValue(*v);
    EXPECT_FALSE(keys.IsKnown());
  }
}

}  // namespace
}  // namespace kdr
