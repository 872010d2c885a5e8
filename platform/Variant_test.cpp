// Variant arrays: bounds, element access and copies.
#include "platform/Variant.h"

#include <gtest/gtest.h>

#include "platform/SysUtils.h"

namespace {

using namespace plat;

// Arrays of variants are built and read back through the bound functions and GetArrayElement. An
// index counts from the array's low bound; one outside the bounds, or used on a value that is no
// array, throws. A copy keeps its own elements, nested arrays included.
TEST(VariantArray, HoldsItsElementsWithinItsBounds) {
  const Variant a = VarArrayOf({Variant::FromInteger(1), Variant::FromUString(u"two"), Variant::Null()});
  EXPECT_TRUE(VarIsArray(a));
  EXPECT_EQ(a.GetVarType(), varArray | varVariant);
  EXPECT_EQ(VarArrayLowBound(a), 0);
  EXPECT_EQ(VarArrayHighBound(a), 2);
  EXPECT_EQ(a.GetArrayElement(0).GetInt(), 1);
  EXPECT_EQ(a.GetArrayElement(1).GetWide(), u"two");
  EXPECT_TRUE(a.GetArrayElement(2).IsNull());
  EXPECT_THROW(a.GetArrayElement(3), Exception);
  EXPECT_THROW(a.GetArrayElement(-1), Exception);
  EXPECT_FALSE(a.IsNull());
  EXPECT_FALSE(VarIsArray(Variant::FromInteger(1)));
  EXPECT_THROW(Variant::FromInteger(1).GetArrayElement(0), Exception);
}

TEST(VariantArray, OtherLowBoundsAndNestingCopyByValue) {
  Variant a = Variant::FromArray({Variant::FromInteger(5), VarArrayOf({Variant::FromInteger(6)})}, 1);
  EXPECT_EQ(VarArrayLowBound(a), 1);
  EXPECT_EQ(VarArrayHighBound(a), 2);
  EXPECT_EQ(a.GetArrayElement(1).GetInt(), 5);
  EXPECT_THROW(a.GetArrayElement(0), Exception);
  const Variant Copy = a;
  // GetArray counts from zero whatever the low bound, so [0] here is the element that
  // GetArrayElement(1) reads.
  a.GetArray()[0] = Variant::FromInteger(9);
  EXPECT_EQ(Copy.GetArrayElement(1).GetInt(), 5);
  EXPECT_EQ(Copy.GetArrayElement(2).GetArrayElement(0).GetInt(), 6);
  // An array may be empty: its high bound is then -1.
  EXPECT_EQ(VarArrayHighBound(VarArrayOf({})), -1);
}

}  // namespace
