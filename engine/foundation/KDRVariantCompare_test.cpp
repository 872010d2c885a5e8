/*
 * Checks the ordering of values at two levels: variants through TKDRVariant::Compare, and raw
 * buffers through CompareValues and CompareValuesOrder. Small factory functions build the
 * variants, and a table of cases covers nulls, integers, floats, text and dates. Further tests
 * cover the length limit, the error codes and the folding of nulls. The last test draws random
 * numeric keys and checks the laws of an order on them, as sorting needs more than correct single
 * results.
 */
#include "engine/foundation/KDRVariantCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRVariant.h"

namespace kdr {
namespace {

using plat::operator""_ansi;

// The type is fixed first and the number set afterwards; the date cases use this to give a bftDate
// its day number directly.
std::unique_ptr<TKDRVariant> Int(TKDRBaseFieldType t, int64_t v) {
  auto r = std::make_unique<TKDRVariant>(t);
  r->SetAsInt64(v);
  return r;
}
std::unique_ptr<TKDRVariant> Real(TKDRBaseFieldType t, double v) {
  auto r = std::make_unique<TKDRVariant>(t);
  r->SetAsDouble(v);
  return r;
}
// The literal is UTF-8 and is turned into the engine's ANSI text first.
std::unique_ptr<TKDRVariant> Ansi(const char* text) {
  auto r = std::make_unique<TKDRVariant>();
  r->SetAsAnsiString(plat::Utf8ToAnsi(text));
  return r;
}
std::unique_ptr<TKDRVariant> Wide(const std::u16string& text) {
  auto r = std::make_unique<TKDRVariant>();
  r->SetAsWideString(text);
  return r;
}
// A variant that has a type but was never given a value is null, which the null cases rely on.
std::unique_ptr<TKDRVariant> Null(TKDRBaseFieldType t) { return std::make_unique<TKDRVariant>(t); }
// Takes the day number and the milliseconds since midnight.
std::unique_ptr<TKDRVariant> Dt(int32_t day, int32_t ms) {
  auto r = std::make_unique<TKDRVariant>();
  r->SetAsKDRDateTime({day, ms});
  return r;
}
std::unique_ptr<TKDRVariant> Bool(bool v) {
  auto r = std::make_unique<TKDRVariant>();
  r->SetAsBoolean(v);
  return r;
}

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// The unique_ptr members make a case movable but not copyable, so the table is filled through add
// and not from an initializer list.
struct Case {
  std::unique_ptr<TKDRVariant> left, right;
  TKDRCompareResult expected;
  bool caseInsensitive = false;
  bool partialKey = false;
};

TEST(CompareValues, TableOfCases) {
  std::vector<Case> cases;
  auto add = [&](std::unique_ptr<TKDRVariant> l, std::unique_ptr<TKDRVariant> r, TKDRCompareResult e, bool ci = false,
                 bool pk = false) { cases.push_back({std::move(l), std::move(r), e, ci, pk}); };
  // Nulls first.
  add(Null(bftSignedInt32), Null(bftVarchar), cmprBothNull);
  add(Null(bftSignedInt32), Int(bftSignedInt32, 1), cmprLeftNull);
  // The types have no influence when one side is null: an integer against a null date is no type
  // error.
  add(Int(bftSignedInt32, 1), Null(bftDate), cmprRightNull);
  // Integers of mixed signedness compare as numbers.
  add(Int(bftSignedInt8, -1), Int(bftUnsignedInt16, 5), cmprLower);
  add(Int(bftUnsignedInt16, 5), Int(bftSignedInt8, -1), cmprGreater);
  // In the common type of this pair, bftUnsignedInt32, -1 would become 4294967295 and come out
  // greater than 4000000000.
  add(Int(bftSignedInt16, -1), Int(bftUnsignedInt32, 4000000000), cmprLower);
  // Both values are the byte 0x80 in storage, so only reading each side by its own type tells them
  // apart.
  add(Int(bftSignedInt8, -128), Int(bftUnsignedInt8, 128), cmprLower);
  add(Int(bftUnsignedInt32, 4000000000), Int(bftSignedInt64, 4000000000), cmprEqual);
  add(Int(bftSignedInt64, -5), Int(bftSignedInt64, -7), cmprGreater);
  // Read as signed 32-bit numbers the left side would be -294967296 and come out lower.
  add(Int(bftUnsignedInt32, 4000000000), Int(bftUnsignedInt32, 3), cmprGreater);  // unsigned order
  // Floats: NaN has one place, below every number.
  add(Real(bftDouble, NaN), Real(bftDouble, -Inf), cmprLower);
  add(Real(bftDouble, 1), Real(bftDouble, NaN), cmprGreater);
  add(Real(bftDouble, NaN), Real(bftDouble, NaN), cmprEqual);
  add(Real(bftSingle, NaN), Real(bftSingle, 0), cmprLower);
  add(Real(bftDouble, -0.0), Real(bftDouble, 0.0), cmprEqual);
  // The common type is the float one. Cut to an integer, 2.5 would equal 2.
  add(Real(bftDouble, 2.5), Int(bftSignedInt32, 2), cmprGreater);
  // 1.25 has an exact binary form, so no rounding can separate the two types.
  add(Real(bftCurrency, 1.25), Real(bftDouble, 1.25), cmprEqual);
  // Text: the engine's collation, case-insensitive on request, prefix with a partial key.
  add(Ansi("abc"), Ansi("ABC"), cmprLower);
  // Differs from the case before only in the flag: without it the lower-case text comes first.
  add(Ansi("abc"), Ansi("ABC"), cmprEqual, true);
  // The right side is the key, and its three characters are all that counts of "abcdef".
  add(Ansi("abcdef"), Ansi("abc"), cmprEqual, false, true);
  add(Ansi("abcdef"), Ansi("abc"), cmprGreater);
  // A partial key does not work the other way round: a left text shorter than the key is still
  // lower.
  add(Ansi("ab"), Ansi("abc"), cmprLower, false, true);
  // The small and the capital form of one Cyrillic letter, to show that case folding is not
  // limited to ASCII.
  add(Wide(u"\u0436"), Wide(u"\u0416"), cmprEqual, true);
  add(Ansi("b"), Wide(u"a"), cmprGreater);
  // As text "1" comes before "9", although 10 is the greater number.
  add(Ansi("10"), Int(bftSignedInt32, 9), cmprLower);  // the common type is text
  // A string against a date is compared as a date.
  add(Ansi("2024-03-01"), Int(bftDate, 738946), cmprEqual);
  // One day after the date in the text, with the text on the right this time.
  add(Int(bftDate, 738947), Ansi("2024-03-01"), cmprGreater);
  // Dates, times, date-times, truth values.
  add(Int(bftDate, -5), Int(bftDate, 3), cmprLower);
  add(Dt(1, 500), Dt(1, 400), cmprGreater);
  // The last millisecond of day 0 against the first of day 1: the day decides although the left
  // time is far greater.
  add(Dt(0, 86399999), Dt(1, 0), cmprLower);
  add(Bool(false), Bool(true), cmprLower);
  add(Bool(true), Bool(true), cmprEqual);
  for (const Case& c : cases) {
    // The type names in the message help to find the failing row, as the loop has no index to
    // print.
    EXPECT_EQ(c.left->Compare(*c.right, true, c.caseInsensitive, c.partialKey), c.expected)
        << GetBaseFieldTypeName(c.left->GetDataType()) << " vs " << GetBaseFieldTypeName(c.right->GetDataType());
  }
}

TEST(CompareValues, RawBuffersAndLength) {
  const int16_t anyTrue = 5, allBits = -1;
  // Any number other than 0 is true, so two different stored values are equal.
  EXPECT_EQ(CompareValues(&anyTrue, &allBits, bftLogical, bftLogical, false, false, -1, false), cmprEqual);
  // With Length 3 both sides end at "abc"; with 4 the last letters X and Y decide.
  EXPECT_EQ(CompareValues("abcX", "abcY", bftVarchar, bftVarchar, false, false, 3, false), cmprEqual);
  EXPECT_EQ(CompareValues("abcX", "abcY", bftVarchar, bftVarchar, false, false, 4, false), cmprLower);
  // Two CLOBs are compared as text.
  EXPECT_EQ(CompareValues("same", "same", bftClob, bftClob, false, false, -1, false), cmprEqual);
  // The zero byte is needed: with Length -1 the bytes are read up to a terminator.
  const uint8_t one[2] = {'x', 0};
  EXPECT_EQ(CompareValues(one, one, bftBytes, bftBytes, false, false, -1, false), cmprEqual);
}

TEST(CompareValues, Failures) {
  struct C {
    TKDRBaseFieldType l, r;
    int32_t code;
    // A null pointer means that only the error code is checked.
    const char* message;
  };
  const uint8_t data[16] = {1};
  // The first two rows fail because the types have no common type. The last two have equal types,
  // skip that step and fail because the type has no order.
  const C cases[] = {
      {bftBlob, bftSignedInt32, 30044, "Cannot compare Incompatible DataTypes: 'BLOB' and 'INTEGER' - Native error: 30044"},
      {bftLogical, bftDate, 30044, nullptr},
      {bftVarBytes, bftVarBytes, 30047, "Unknown DataType: 'VARBYTES' - Native error: 30047"},
      {bftBlob, bftBlob, 30047, nullptr},
  };
  for (const C& c : cases) {
    try {
      CompareValues(data, data, c.l, c.r, false, false, -1, false);
      // Reached only when nothing was thrown. Without this line a missing exception would pass
      // unnoticed.
      ADD_FAILURE() << c.code;
    } catch (const EKDRException& e) {
      EXPECT_EQ(e.NativeError, c.code);
      if (c.message) {
        EXPECT_STREQ(e.what(), c.message);
      }
    }
  }
  // A side that is not null but has no data.
  try {
    // The integer shortcut needs two pointers, so this call goes past it to the check for missing
    // data.
    CompareValues(nullptr, data, bftSignedInt32, bftSignedInt32, false, false, -1, false);
    ADD_FAILURE();
  } catch (const EKDRException& e) {
    EXPECT_EQ(e.NativeError, 30140);
  }
  // Text that is no date, against a date.
  EXPECT_THROW(CompareValues("soon", data, bftVarchar, bftDate, false, false, -1, false), EKDRException);
}

TEST(CompareValuesOrder, FoldsNullsFirst) {
  const int32_t a = 1, b = 2;
  // The null side passes a null pointer on purpose: its flag must be enough.
  EXPECT_EQ(CompareValuesOrder(nullptr, &a, bftSignedInt32, bftSignedInt32, true, false, -1, false), -1);
  EXPECT_EQ(CompareValuesOrder(&a, nullptr, bftSignedInt32, bftSignedInt32, false, true, -1, false), 1);
  EXPECT_EQ(CompareValuesOrder(nullptr, nullptr, bftSignedInt32, bftSignedInt32, true, true, -1, false), 0);
  EXPECT_EQ(CompareValuesOrder(&a, &b, bftSignedInt32, bftSignedInt32, false, false, -1, false), -1);
  EXPECT_EQ(CompareValuesOrder(&b, &a, bftSignedInt32, bftSignedInt32, false, false, -1, false), 1);
  EXPECT_EQ(CompareValuesOrder(&a, &a, bftSignedInt32, bftSignedInt32, false, false, -1, false), 0);
}

// With the first flag false a null is an ordinary lowest value and equals another null. With it
// true the special null result comes back, as the last line shows.
TEST(TKDRVariantCompare, WithoutThreeValuedLogicNullsAreOrdered) {
  auto n = Null(bftSignedInt32);
  auto one = Int(bftSignedInt32, 1);
  EXPECT_EQ(n->Compare(*one, false, false, false), cmprLower);
  EXPECT_EQ(one->Compare(*n, false, false, false), cmprGreater);
  EXPECT_EQ(n->Compare(*n, false, false, false), cmprEqual);
  EXPECT_EQ(n->Compare(*one, true, false, false), cmprLeftNull);
}

// Keys of mixed numeric types, nulls and NaNs: the order is a strict weak
// order (what a B-tree and std::sort need): irreflexive, antisymmetric,
// transitive, with transitive equivalence.
TEST(CompareValuesOrder, IsAConsistentOrderOverMixedNumericKeys) {
  // The fixed seed gives the same 90 keys in each run, so a failure can be repeated.
  std::mt19937 rng(11);
  const TKDRBaseFieldType types[] = {bftSignedInt8, bftSignedInt16, bftSignedInt32, bftSignedInt64, bftUnsignedInt8,
                                     bftUnsignedInt16, bftUnsignedInt32, bftDouble, bftSingle, bftExtended};
  std::vector<std::unique_ptr<TKDRVariant>> keys;
  for (int i = 0; i < 90; ++i) {
    const TKDRBaseFieldType t = types[rng() % std::size(types)];
    // One key in ten is null. For float types, kinds 1 and 2 pick one of the special values.
    const int kind = static_cast<int>(rng() % 10);
    if (kind == 0) {
      keys.push_back(Null(t));
    } else if (t == bftDouble || t == bftSingle || t == bftExtended) {
      const double special[] = {NaN, Inf, -Inf, -0.0, 0.5};
      // The other numbers are whole and lie between -10 and 10. So few values for 90 keys make
      // many equal pairs across types, which the equivalence check needs, and each is exact even
      // in a single.
      keys.push_back(Real(t, kind < 3 ? special[rng() % 5] : static_cast<double>(static_cast<int>(rng() % 21) - 10)));
    } else {
      int64_t v = static_cast<int64_t>(rng() % 21) - 10;
      // Unsigned types get the absolute value. The range test is enough because the float types
      // were handled in the branch before.
      if (t >= bftUnsignedInt8 && v < 0) v = -v;
      keys.push_back(Int(t, v));
    }
  }
  // The same folding as in CompareValuesOrder, written for variants.
  auto cmp = [](const TKDRVariant& a, const TKDRVariant& b) {
    const TKDRCompareResult r = a.Compare(b, true, false, false);
    return r == cmprEqual || r == cmprBothNull ? 0 : (r == cmprGreater || r == cmprRightNull ? 1 : -1);
  };
  const size_t n = keys.size();
  for (size_t i = 0; i < n; ++i) {
    ASSERT_EQ(cmp(*keys[i], *keys[i]), 0);
    for (size_t j = 0; j < n; ++j) {
      const int ij = cmp(*keys[i], *keys[j]);
      // Swapping the sides must flip the sign, also for nulls and NaNs.
      ASSERT_EQ(ij, -cmp(*keys[j], *keys[i])) << i << " " << j;
      // Only every seventh key serves as the third one, which gives 90 * 90 * 13 triples and not
      // 90 * 90 * 90.
      for (size_t k = 0; k < n; k += 7) {
        const int jk = cmp(*keys[j], *keys[k]);
        if (ij <= 0 && jk <= 0) {
          ASSERT_LE(cmp(*keys[i], *keys[k]), 0) << i << " " << j << " " << k;
        }
        // The check above covers "not greater"; this one demands that keys equal to the same key
        // are equal to each other.
        if (ij == 0 && jk == 0) {
          ASSERT_EQ(cmp(*keys[i], *keys[k]), 0) << i << " " << j << " " << k;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kdr
