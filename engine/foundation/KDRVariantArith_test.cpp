/*
 * Runs TKDRVariant's arithmetic and negation against tables of expected outcomes. Small builders
 * make operands through the typed writers; each case joins two of them, an operator and an Expect,
 * and one loop applies the operator to a copy of the left operand, then checks type and value,
 * null, or the failure. Failed operations must leave that copy equal to the original. Separate
 * tests check message texts, InvertValue and that a borrowed buffer keeps its content.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRVariant.h"
#include "platform/MathErrors.h"

namespace kdr {
namespace {

using plat::operator""_ansi;
using Value = std::shared_ptr<TKDRVariant>;

// TKDRVariant cannot be copied, so the tables hold shared pointers. The value starts as
// bftUnknown, and the first typed writer called by set fixes its type; hence the type of an
// operand follows from the builder used.
Value Of(const std::function<void(TKDRVariant&)>& set) {
  auto v = std::make_shared<TKDRVariant>();
  set(*v);
  return v;
}
Value I8(int8_t x) { return Of([x](TKDRVariant& v) { v.SetAsShortint(x); }); }
Value U8(uint8_t x) { return Of([x](TKDRVariant& v) { v.SetAsByte(x); }); }
Value I16(int16_t x) { return Of([x](TKDRVariant& v) { v.SetAsSmallint(x); }); }
Value U16(uint16_t x) { return Of([x](TKDRVariant& v) { v.SetAsWord(x); }); }
Value I32(int32_t x) { return Of([x](TKDRVariant& v) { v.SetAsInteger(x); }); }
Value U32(uint32_t x) { return Of([x](TKDRVariant& v) { v.SetAsCardinal(x); }); }
Value I64(int64_t x) { return Of([x](TKDRVariant& v) { v.SetAsInt64(x); }); }
Value Sgl(float x) { return Of([x](TKDRVariant& v) { v.SetAsSingle(x); }); }
Value Dbl(double x) { return Of([x](TKDRVariant& v) { v.SetAsDouble(x); }); }
Value Cur(double x) { return Of([x](TKDRVariant& v) { v.SetAsCurrency(x); }); }
Value Dat(int32_t x) { return Of([x](TKDRVariant& v) { v.SetAsKDRDate(x); }); }
Value Tim(int32_t x) { return Of([x](TKDRVariant& v) { v.SetAsKDRTime(x); }); }
Value DT(int32_t d, int32_t ms) { return Of([d, ms](TKDRVariant& v) { v.SetAsKDRDateTime({d, ms}); }); }
Value Log(bool x) { return Of([x](TKDRVariant& v) { v.SetAsBoolean(x); }); }
// The text must not be empty: an empty string leaves the value null, which the check for Equals
// would refuse.
Value Str(const char* x) { return Of([x](TKDRVariant& v) { v.SetAsAnsiString(plat::Utf8ToAnsi(x)); }); }
Value WStr(const std::u16string& x) { return Of([x](TKDRVariant& v) { v.SetAsWideString(x); }); }
Value Null(TKDRBaseFieldType t) { return std::make_shared<TKDRVariant>(t); }

enum Op { Add, Sub, Mul, Div };
const char* OpName(Op op) { return op == Add ? "+" : op == Sub ? "-" : op == Mul ? "*" : "/"; }

// v is changed in place, so callers pass a copy when the operand is needed again.
void Apply(TKDRVariant& v, Op op, const TKDRVariant& r) {
  switch (op) {
    case Add: v.Add(r); break;
    case Sub: v.Sub(r); break;
    case Mul: v.Mul(r); break;
    case Div: v.Division(r); break;
  }
}

// What an operation is expected to give: a value (its type and how it
// compares), null of a type, or a failure.
struct Expect {
  // DivByZero stands for the integer error, also raised for dates and date-times, and ZeroDivide
  // for the floating-point one; EngineError is an EKDRException told apart by its code.
  enum Kind { Equals, IsNull, EngineError, DivByZero, ZeroDivide, Overflow, InvalidOp } kind;
  Value value;
  TKDRBaseFieldType type = bftUnknown;
  int32_t code = 0;
};
// Taking the type from the expected value makes each such case check the result type too: U8(7) /
// U8(2) must give a byte 3, not a 32-bit 3.
Expect Is(Value v) { return {Expect::Equals, v, v->GetDataType()}; }
Expect NullOf(TKDRBaseFieldType t) { return {Expect::IsNull, nullptr, t}; }
Expect Error(int32_t code) { return {Expect::EngineError, nullptr, bftUnknown, code}; }
Expect Fails(Expect::Kind k) { return {k, nullptr}; }

struct Case {
  Value left;
  Op op;
  Value right;
  Expect expect;
};

TEST(TKDRVariantArith, TableOfCases) {
  const double inf = std::numeric_limits<double>::infinity();
  // Three rows traced: 300 * 300 is 90000, and less 65536 leaves 24464 in 16 bits. -1 as unsigned
  // 16 bits is 65535, and 5 more wraps to 4. Day 3 with 40000000 ms times day 2 with 5 ms gives
  // day 6 and 200000000 ms, which is two days and 27200000 ms, so day 8.
  const std::vector<Case> cases = {
      // Integers wrap in their own width; division truncates toward zero.
      {I8(100), Add, I8(100), Is(I8(-56))},
      {U8(7), Div, U8(2), Is(U8(3))},
      {I32(-7), Div, I32(2), Is(I32(-3))},
      {I32(2147483647), Add, I32(1), Is(I32(-2147483647 - 1))},
      {I32(-2147483647 - 1), Div, I32(-1), Is(I32(-2147483647 - 1))},
      {I64(std::numeric_limits<int64_t>::min()), Div, I64(-1), Is(I64(std::numeric_limits<int64_t>::min()))},
      {U32(4000000000u), Div, U32(3), Is(U32(1333333333u))},  // unsigned division
      {I8(-1), Add, U16(5), Is(U16(4))},                      // the common type is unsigned 16 bits
      {U16(5), Sub, I8(6), Is(I32(-1))},
      {I16(300), Mul, I16(300), Is(I16(static_cast<int16_t>(90000)))},
      {I32(5), Div, I32(0), Fails(Expect::DivByZero)},
      {U8(5), Div, U8(0), Fails(Expect::DivByZero)},
      // Floats and currency: the floating-point operation with its errors.
      {Dbl(1.5), Add, Dbl(2.25), Is(Dbl(3.75))},
      {I32(1), Div, Dbl(4), Is(Dbl(0.25))},
      {Dbl(1), Div, Dbl(0), Fails(Expect::ZeroDivide)},
      {Dbl(0), Div, Dbl(0), Fails(Expect::InvalidOp)},
      {Dbl(inf), Sub, Dbl(inf), Fails(Expect::InvalidOp)},
      {Dbl(1e308), Mul, Dbl(10), Fails(Expect::Overflow)},
      {Sgl(3e38f), Mul, Sgl(10), Fails(Expect::Overflow)},
      {Sgl(1.5f), Mul, Sgl(2), Is(Sgl(3))},
      {Dbl(inf), Add, Dbl(1), Is(Dbl(inf))},
      {Cur(1.25), Mul, I32(4), Is(Cur(5))},
      {Dbl(0.5), Add, Cur(1), Is(Cur(1.5))},
      // Dates and times: the numbers themselves, no wrap of times into days.
      {Dat(738946), Add, I32(30), Is(Dat(738976))},
      {Tim(86000000), Add, Tim(1000000), Is(Tim(87000000))},
      {Dat(10), Div, Dat(0), Fails(Expect::DivByZero)},
      // Date-times: parts apart; whole days of the milliseconds carry.
      {DT(1, 80000000), Add, DT(0, 10000000), Is(DT(2, 3600000))},
      {DT(5, 1000), Sub, DT(1, 2000), Is(DT(4, -1000))},  // a negative part stays
      {DT(3, 40000000), Mul, DT(2, 5), Is(DT(8, 27200000))},
      {DT(3, 1000), Div, DT(1, 0), Fails(Expect::DivByZero)},
      // Truth values: every operation is the logical or.
      {Log(true), Mul, Log(false), Is(Log(true))},
      {Log(false), Sub, Log(false), Is(Log(false))},
      // Text: concatenation, and no other operation.
      {Str("ab"), Add, Str("cd"), Is(Str("abcd"))},
      {Str("n"), Add, I32(5), Is(Str("n5"))},
      {I32(5), Add, Str("1"), Is(Str("51"))},
      {Str("ab"), Add, WStr(u"\u0416"), Is(WStr(u"ab\u0416"))},
      {Str("a"), Sub, Str("b"), Error(30125)},
      {Str("4"), Mul, I32(2), Error(30126)},
      {I32(8), Div, Str("2"), Error(30127)},
      // Text that is no number or date, where a number or date is needed.
      {Dat(738946), Sub, Str("soon"), Error(30125)},  // the common type is text
      {Log(true), Add, Dat(1), Error(30052)},         // no common type
      // Nulls.
      {I32(5), Add, Null(bftSignedInt32), NullOf(bftSignedInt32)},
      {Str("keep"), Add, Null(bftSignedInt32), Is(Str("keep"))},
      {Null(bftVarchar), Add, I32(3), Is(I32(3))},
      {Null(bftSignedInt32), Add, I32(3), NullOf(bftSignedInt32)},
      {I32(5), Sub, Null(bftSignedInt32), NullOf(bftSignedInt32)},
      {Null(bftDouble), Mul, Dbl(2), NullOf(bftDouble)},
      {Dbl(2), Div, Null(bftDouble), NullOf(bftDouble)},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    TKDRVariant v;
    // A copy, since the left operand of the table is needed unchanged for the comparison after a
    // failure.
    v.Assign(*c.left, true);
    const std::string what = "case " + std::to_string(i) + ": " + GetBaseFieldTypeName(c.left->GetDataType()) + " " +
                             OpName(c.op) + " " + GetBaseFieldTypeName(c.right->GetDataType());
    switch (c.expect.kind) {
      case Expect::Equals:
        Apply(v, c.op, *c.right);
        // Compare accepts operands of different types, so equality alone would not prove the
        // result type.
        EXPECT_EQ(v.GetDataType(), c.expect.type) << what;
        EXPECT_FALSE(v.GetIsNull()) << what;
        // The true asks for null outcomes as such; with false two nulls would compare as equal.
        EXPECT_EQ(v.Compare(*c.expect.value, true, false, false), cmprEqual) << what;
        break;
      case Expect::IsNull:
        Apply(v, c.op, *c.right);
        EXPECT_TRUE(v.GetIsNull()) << what;
        // A null result still has a type, that of the left operand.
        EXPECT_EQ(v.GetDataType(), c.expect.type) << what;
        break;
      case Expect::EngineError:
        try {
          Apply(v, c.op, *c.right);
          // Reached only when nothing was thrown. ADD_FAILURE lets the loop go on with the
          // remaining cases, where FAIL would leave the test.
          ADD_FAILURE() << what;
        } catch (const EKDRException& e) {
          // Codes 30125 to 30127 tell which operator was refused; 30052 is expected where the two
          // types have no common type.
          EXPECT_EQ(e.NativeError, c.expect.code) << what;
        }
        break;
      case Expect::DivByZero: EXPECT_THROW(Apply(v, c.op, *c.right), plat::EDivByZero) << what; break;
      case Expect::ZeroDivide: EXPECT_THROW(Apply(v, c.op, *c.right), plat::EZeroDivide) << what; break;
      case Expect::Overflow: EXPECT_THROW(Apply(v, c.op, *c.right), plat::EOverflow) << what; break;
      case Expect::InvalidOp: EXPECT_THROW(Apply(v, c.op, *c.right), plat::EInvalidOp) << what; break;
    }
    // A failed operation leaves the value as it was.
    if (c.expect.kind != Expect::Equals && c.expect.kind != Expect::IsNull) {
      EXPECT_EQ(v.GetDataType(), c.left->GetDataType()) << what;
      // This holds because Operate works on a separate result and the value is assigned only after
      // it returns.
      EXPECT_EQ(v.Compare(*c.left, true, false, false), cmprEqual) << what;
    }
  }
}

TEST(TKDRVariantArith, OperatorNamedInTheMessage) {
  TKDRVariant a;
  a.SetAsAnsiString("x"_ansi);
  try {
    // The same object may stand on both sides, and as the failure leaves it unchanged, it serves
    // again for Division below.
    a.Sub(a);
    FAIL();
  } catch (const EKDRException& e) {
    EXPECT_EQ(e.NativeError, 30125);
    EXPECT_STREQ(e.what(), "Not numeric argument in numeric operator '-' - Native error: 30125");
  }
  try {
    a.Division(a);
    FAIL();
  } catch (const EKDRException& e) {
    EXPECT_STREQ(e.what(), "Not numeric argument in numeric operator '/' - Native error: 30127");
  }
}

TEST(TKDRVariantArith, InvertValue) {
  struct C {
    Value in;
    Value expected;
  };
  // -128 has no positive partner in 8 bits and stays -128. Unsigned values wrap: 5 as a byte gives
  // 256 - 5 = 251, and 1 in 16 bits gives 65535.
  const std::vector<C> cases = {
      {I8(-128), I8(-128)},  {I8(5), I8(-5)},        {I64(7), I64(-7)},     {U8(5), U8(251)},
      {U16(1), U16(65535)},  {U32(0), U32(0)},       {Dbl(2.5), Dbl(-2.5)}, {Sgl(-1), Sgl(1)},
      {Cur(3), Cur(-3)},     {Dat(738946), Dat(-738946)}, {Log(true), Log(false)}, {Log(false), Log(true)},
  };
  for (const C& c : cases) {
    TKDRVariant v;
    v.Assign(*c.in, true);
    v.InvertValue();
    EXPECT_EQ(v.GetDataType(), c.in->GetDataType());
    EXPECT_EQ(v.Compare(*c.expected, true, false, false), cmprEqual) << GetBaseFieldTypeName(v.GetDataType());
  }
  // InvertValue returns on a null before it looks at the type, so the value stays null without an
  // error.
  TKDRVariant n(bftSignedInt32);
  n.InvertValue();
  EXPECT_TRUE(n.GetIsNull());
  // Times and date-times are refused although dates are negated; both kinds of text fail too.
  for (const Value& bad : {Str("a"), Tim(5), DT(1, 1), WStr(u"w")}) {
    TKDRVariant v;
    v.Assign(*bad, true);
    try {
      v.InvertValue();
      ADD_FAILURE();
    } catch (const EKDRException& e) {
      EXPECT_EQ(e.NativeError, 30123);
    }
  }
  TKDRVariant t;
  t.SetAsKDRTime(5);
  try {
    t.InvertValue();
  } catch (const EKDRException& e) {
    EXPECT_STREQ(e.what(), "Cannot invert value with not numeric type 'TIME' - Native error: 30123");
  }
}

TEST(TKDRVariantArith, BorrowedBuffersAreNeverWritten) {
  int32_t slot = 40;
  TKDRVariant v;
  // Without the copy flag v points at slot itself, so slot is declared first and outlives it.
  v.SetData(&slot, 4, bftSignedInt32, false);
  TKDRVariant two;
  two.SetAsInteger(2);
  // Add computes in a separate result and assigns an owned copy of it, which replaces the link to
  // slot.
  v.Add(two);
  EXPECT_EQ(v.GetAsInteger(), 42);
  EXPECT_EQ(slot, 40);
  EXPECT_FALSE(v.GetIsDataLinked());
}

}  // namespace
}  // namespace kdr
