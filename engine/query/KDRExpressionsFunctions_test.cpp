// Arithmetic and string function nodes: values, declared types and sizes,
// null handling, and integer results of floating-point functions that have
// no 32-bit integer.
#include "engine/query/KDRExpressionsFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/foundation/KDRDecimalRounding.h"
#include "engine/query/KDRExpressionsConversions.h"
#include "engine/query/KDRLexerReservedWords.h"
#include "engine/query/KDRExpressionsTestUtil.h"
#include "platform/MathErrors.h"

namespace kdr {
namespace {

using namespace testutil;

// The tests evaluate arithmetic and string function nodes built from constants and compare the
// shown result, the value's type, the declared type and size, or the error raised. Two short
// builders make the nodes, one for each node class, and most cases stand as rows of a table that a
// loop runs through, with the SQL text as the failure label. Engine errors are checked by their
// code, platform errors for arithmetic by their exception class. The last test also checks that
// asking || for its size changes the tree, so the order of its calls matters.
TKDRExprNodePtr A(TKDRDataOperator Operator, std::vector<TKDRExprNodePtr> Children) {
  return Op<TKDRExprNodeArithmetic>(Operator, std::move(Children));
}

// Any operator is accepted here, which lets a test give a string node one that it does not know.
TKDRExprNodePtr S(TKDRDataOperator Operator, std::vector<TKDRExprNodePtr> Children) {
  return Op<TKDRExprNodeStringFunction>(Operator, std::move(Children));
}

// A minus with a single child is the negation; the tables write a - b as an addition of a and
// Neg(b).
TKDRExprNodePtr Neg(TKDRExprNodePtr Node) { return A(doSUB, Nodes(std::move(Node))); }

TEST(ArithmeticNodes, OperatorsPromoteAsTheEngineValueDoes) {
  // Result is the text that Show gives, and Type is the type of the computed value, which can
  // differ from the declared one.
  struct Case {
    const char* Name;
    TKDRExprNodePtr Node;
    const char* Result;
    TKDRBaseFieldType Type;
  };
  std::vector<Case> cases;
  cases.push_back({"1 - 2 - 3", A(doADD, Nodes(Int(1), Neg(Int(2)), Neg(Int(3)))), "-4", bftSignedInt32});
  // The nesting is to the left: 8 / 2 = 4, then 4 / 2 = 2. Nested the other way it would give 8.
  cases.push_back({"8 / 2 / 2", A(doDIV, Nodes(A(doDIV, Nodes(Int(8), Int(2))), Int(2))), "2", bftSignedInt32});
  // Two integers divide as integers and cut towards zero: 7 / 2 is 3 and, two rows below, -7 / 2
  // is -3 and not -4. One double operand makes the division a real one.
  cases.push_back({"7 / 2", A(doDIV, Nodes(Int(7), Int(2))), "3", bftSignedInt32});
  cases.push_back({"7 / 2.0", A(doDIV, Nodes(Int(7), Dbl(2))), "3.5", bftDouble});
  cases.push_back({"-7 / 2", A(doDIV, Nodes(Int(-7), Int(2))), "-3", bftSignedInt32});
  cases.push_back({"2 * 3 * 4.5", A(doMUL, Nodes(Int(2), Int(3), Dbl(4.5))), "27", bftDouble});
  // A null operand makes the result null, yet the value still has the integer type.
  cases.push_back({"1 + NULL", A(doADD, Nodes(Int(1), Null())), "null", bftSignedInt32});
  cases.push_back({"NULL * 2", A(doMUL, Nodes(Null(), Int(2))), "null", bftSignedInt32});
  cases.push_back({"-NULL", Neg(Null()), "null", bftSignedInt32});
  cases.push_back({"SQR(-3)", A(doSQR, Nodes(Int(-3))), "9", bftSignedInt32});
  cases.push_back({"ABS(-5)", A(doABS, Nodes(Int(-5))), "5", bftSignedInt32});
  cases.push_back({"ABS(-2.5)", A(doABS, Nodes(Dbl(-2.5))), "2.5", bftDouble});
  // ABS of a null leaves the value without a type, unlike the operators above.
  cases.push_back({"ABS(NULL)", A(doABS, Nodes(Null())), "null", bftUnknown});
  auto money = std::make_unique<TKDRExprNodeConst>();
  // The node's value is set by hand to give it the currency type; ABS must keep that type and not
  // turn it into a double. The single below checks the same.
  money->Value.Clear(bftCurrency);
  money->Value.SetAsCurrency(-12.5);
  cases.push_back({"ABS(-12.5 as currency)", A(doABS, Nodes(std::move(money))), "12.5", bftCurrency});
  auto single = std::make_unique<TKDRExprNodeConst>();
  single->Value.SetAsSingle(-0.5f);
  cases.push_back({"ABS(-0.5 as single)", A(doABS, Nodes(std::move(single))), "0.5", bftSingle});
  // The magnitude 2147483648 is one more than a 32-bit integer holds, so the result widens to 64
  // bits.
  cases.push_back({"ABS of the smallest int32", A(doABS, Nodes(Int(std::numeric_limits<int32_t>::min()))),
                   "2147483648", bftSignedInt64});
  cases.push_back({"CEIL(-1.5)", A(doCEIL, Nodes(Dbl(-1.5))), "-1", bftSignedInt32});
  cases.push_back({"FLOOR(-1.5)", A(doFLOOR, Nodes(Dbl(-1.5))), "-2", bftSignedInt32});
  cases.push_back({"SIGN(-0.0)", A(doSIGN, Nodes(Dbl(-0.0))), "0", bftSignedInt32});
  cases.push_back({"SIGN(-7)", A(doSIGN, Nodes(Int(-7))), "-1", bftSignedInt32});
  // Ties go to the even neighbour, so 2.5 goes down and 3.5 goes up. With one argument the result
  // is an integer, with more it is a double.
  cases.push_back({"ROUND(2.5)", A(doROUND, Nodes(Dbl(2.5))), "2", bftSignedInt32});
  cases.push_back({"ROUND(3.5)", A(doROUND, Nodes(Dbl(3.5))), "4", bftSignedInt32});
  cases.push_back({"ROUND(2.5, 0, HALFUP)", A(doROUND, Nodes(Dbl(2.5), Int(0), Int(rwHALFUP))), "3", bftDouble});
  // The double nearest to 2.675 lies slightly below it, so rounding its binary value would give
  // 2.67; the expected 2.68 needs rounding on the decimal digits.
  cases.push_back({"ROUND(2.675, 2)", A(doROUND, Nodes(Dbl(2.675), Int(2))), "2.68", bftDouble});
  cases.push_back({"ROUND(-2.5, 0, RNDDOWN)", A(doROUND, Nodes(Dbl(-2.5), Int(0), Int(rwRNDDOWN))), "-2", bftDouble});
  cases.push_back({"POWER(2, 10)", A(doPOWER, Nodes(Int(2), Int(10))), "1024", bftDouble});
  // A negative power is the reciprocal of the positive one: 1 / 4.
  cases.push_back({"POWER(2, -2)", A(doPOWER, Nodes(Int(2), Int(-2))), "0.25", bftDouble});
  cases.push_back({"POWER(-2, 3)", A(doPOWER, Nodes(Int(-2), Int(3))), "-8", bftDouble});
  // The exponent is not whole, so this checks that a base of 0 is settled before a logarithm is
  // taken.
  cases.push_back({"POWER(0, 0.5)", A(doPOWER, Nodes(Int(0), Dbl(0.5))), "0", bftDouble});
  cases.push_back({"POWER(9, 0.5)", A(doPOWER, Nodes(Int(9), Dbl(0.5))), "3", bftDouble});
  // This is the largest exponent that is still computed by squaring; it is odd, so the sign must
  // survive.
  cases.push_back({"POWER(-1, 2147483647)", A(doPOWER, Nodes(Int(-1), Int(2147483647))), "-1", bftDouble});
  cases.push_back({"SQRT(16)", A(doSQRT, Nodes(Int(16))), "4", bftDouble});
  cases.push_back({"EXP(0)", A(doEXP, Nodes(Int(0))), "1", bftDouble});
  // RAND(0) has a fixed result and can therefore stand in a table.
  cases.push_back({"RAND(0)", A(doRAND, Nodes(Int(0))), "0", bftSignedInt32});
  for (Case& c : cases) {
    // Show evaluates the node and the next line does so again, so each row also checks that a
    // second evaluation works on a clean result.
    EXPECT_EQ(Show(*c.Node), c.Result) << c.Name;
    EXPECT_EQ(c.Node->GetDataValue()->GetDataType(), c.Type) << c.Name;
  }
}

// The declared types are known from the operator, the argument count and the argument types. ABS
// and SQR follow their argument, and an addition takes the wider operand type.
TEST(ArithmeticNodes, DeclaredTypes) {
  EXPECT_EQ(A(doROUND, Nodes(Dbl(1)))->GetDataType(), aftInteger);
  EXPECT_EQ(A(doROUND, Nodes(Dbl(1), Int(1)))->GetDataType(), aftDouble);
  EXPECT_EQ(A(doCEIL, Nodes(Dbl(1)))->GetDataType(), aftInteger);
  EXPECT_EQ(A(doSQRT, Nodes(Int(1)))->GetDataType(), aftDouble);
  EXPECT_EQ(A(doABS, Nodes(Int64(1)))->GetDataType(), aftLargeint);
  EXPECT_EQ(A(doSQR, Nodes(Dbl(1)))->GetDataType(), aftDouble);
  EXPECT_EQ(A(doADD, Nodes(Int(1), Int64(1)))->GetDataType(), aftLargeint);
}

TEST(ArithmeticNodes, FunctionsOfNullAndOfValuesWithoutAnIntegerFail) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* Name;
    TKDRExprNodePtr Node;
    int32_t Code;
  };
  std::vector<Case> cases;
  // Functions that read a number fail on null, whether or not the null has a type, while the
  // operators in the table above give null.
  cases.push_back({"SQRT(NULL)", A(doSQRT, Nodes(Null())), 30016});
  cases.push_back({"CEIL(NULL)", A(doCEIL, Nodes(Null())), 30016});
  cases.push_back({"ROUND(NULL)", A(doROUND, Nodes(Null(bftDouble))), 30016});
  cases.push_back({"POWER(2, NULL)", A(doPOWER, Nodes(Int(2), Null())), 30016});
  cases.push_back({"RAND(NULL)", A(doRAND, Nodes(Null())), 30016});
  cases.push_back({"CEIL(NaN)", A(doCEIL, Nodes(Dbl(nan))), 30051});
  cases.push_back({"FLOOR(infinity)", A(doFLOOR, Nodes(Dbl(inf))), 30051});
  // Finite numbers fail as well when they are past 32 bits; -2147483649 in the next row is just
  // one below the smallest integer.
  cases.push_back({"CEIL(1e10)", A(doCEIL, Nodes(Dbl(1e10))), 30051});
  cases.push_back({"FLOOR(-2147483649)", A(doFLOOR, Nodes(Dbl(-2147483649.0))), 30051});
  cases.push_back({"ROUND(3e9)", A(doROUND, Nodes(Dbl(3e9))), 30051});
  cases.push_back({"ROUND(NaN)", A(doROUND, Nodes(Dbl(nan))), 30051});
  cases.push_back({"SIGN(NaN)", A(doSIGN, Nodes(Dbl(nan))), 30051});
  // UPPER belongs to the string node, so the arithmetic node reports an unknown operator.
  cases.push_back({"UPPER as arithmetic", A(doUPPER, Nodes(Int(1))), 30121});
  // The nodes were built beforehand, so the errors come from the evaluation and not from the
  // construction.
  for (Case& c : cases) EXPECT_EQ(NativeErrorOf([&] { c.Node->GetDataValue(); }), c.Code) << c.Name;

  // The two limits themselves are still accepted, which fixes the edges of the range check.
  EXPECT_EQ(Show(*A(doCEIL, Nodes(Dbl(2147483647.0)))), "2147483647");
  EXPECT_EQ(Show(*A(doFLOOR, Nodes(Dbl(-2147483648.0)))), "-2147483648");
  // The smallest 64-bit integer has no wider kind to move to, so ABS fails instead of widening.
  auto smallest = A(doABS, Nodes(Int64(std::numeric_limits<int64_t>::min())));
  EXPECT_THROW(smallest->GetDataValue(), plat::EIntOverflow);
  EXPECT_THROW(A(doSQRT, Nodes(Int(-1)))->GetDataValue(), plat::EInvalidOp);
  // The logarithm of 0 is a pole and counts as a division by zero, while EXP(1000) is finite input
  // with a result too large for a double.
  EXPECT_THROW(A(doLOG, Nodes(Int(0)))->GetDataValue(), plat::EZeroDivide);
  EXPECT_THROW(A(doEXP, Nodes(Int(1000)))->GetDataValue(), plat::EOverflow);
  // 0 to the first power is 0, and its reciprocal is the division by zero.
  EXPECT_THROW(A(doPOWER, Nodes(Int(0), Int(-1)))->GetDataValue(), plat::EZeroDivide);
  EXPECT_THROW(A(doPOWER, Nodes(Int(-8), Dbl(0.5)))->GetDataValue(), plat::EInvalidOp);
  // 10 to the power 400 lies beyond the largest double, about 1.8e308.
  EXPECT_THROW(A(doPOWER, Nodes(Int(10), Int(400)))->GetDataValue(), plat::EOverflow);
  // Integer division by zero has its own exception class, different from the floating-point one
  // above.
  EXPECT_THROW(A(doDIV, Nodes(Int(1), Int(0)))->GetDataValue(), plat::EDivByZero);
}

TEST(ArithmeticNodes, PowerOfAWholeExponentTakesSquarings) {
  // A 31-bit exponent takes 31 squarings, not 2^31 multiplications.
  auto node = A(doPOWER, Nodes(Dbl(1.0000001), Int(2147483647)));
  // Each squaring doubles the relative error: about 2^31 rounding errors of
  // a double, some 1e-7, whichever way the power is taken.
  const double expected = std::exp(2147483647.0 * std::log(1.0000001));
  // The result is near 1.8e93, so the quotient is compared with 1; an absolute tolerance would
  // mean nothing at that size.
  EXPECT_NEAR(node->GetDataValue()->GetAsDouble() / expected, 1.0, 1e-6);
  // A small exact case: 13 = 8 + 4 + 1, so both set and unset bits of the exponent are used.
  EXPECT_EQ(Show(*A(doPOWER, Nodes(Int(3), Int(13)))), "1594323");
}

TEST(ArithmeticNodes, RandStaysInItsRange) {
  // The same two nodes are evaluated again and again, and each evaluation must draw a new number.
  auto up = A(doRAND, Nodes(Int(5)));
  auto down = A(doRAND, Nodes(Int(-3)));
  bool seen[5] = {};
  // With 200 draws the chance that one of the five values stays away is about 2e-19, so the check
  // of seen is practically certain to hold.
  for (int i = 0; i < 200; ++i) {
    const int32_t r = up->GetDataValue()->GetAsInteger();
    // The bounds are asserted and not merely expected, because r is used as an index into seen.
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 5);
    seen[r] = true;
    const int32_t d = down->GetDataValue()->GetAsInteger();
    ASSERT_GT(d, -3);
    ASSERT_LE(d, 0);
  }
  for (bool s : seen) EXPECT_TRUE(s);
  EXPECT_EQ(A(doRAND, Nodes(Int(1)))->GetDataValue()->GetAsInteger(), 0);
}

TEST(ArithmeticNodes, RoundingKeywordsSelectTheModes) {
  EXPECT_EQ(TKDRExprNodeArithmetic::RoundingModeOfKeyword(rwHALFEVEN), drHalfEven);
  EXPECT_EQ(TKDRExprNodeArithmetic::RoundingModeOfKeyword(rwHALFUP), drHalfUp);
  EXPECT_EQ(TKDRExprNodeArithmetic::RoundingModeOfKeyword(rwRNDUP), drRndUp);
  // The ids just before the first and just after the last rounding keyword must select no mode;
  // this relies on these two keywords standing at the ends of the id range.
  EXPECT_EQ(TKDRExprNodeArithmetic::RoundingModeOfKeyword(rwHALFEVEN - 1), drNone);
  EXPECT_EQ(TKDRExprNodeArithmetic::RoundingModeOfKeyword(rwRNDUP + 1), drNone);
  // Any other value rounds plainly: ROUND(2.5, 0, 7) ties to even.
  EXPECT_EQ(Show(*A(doROUND, Nodes(Dbl(2.5), Int(0), Int(7))))[0], '2');
}

TEST(StringFunctionNodes, ValuesAndNulls) {
  struct Case {
    const char* Name;
    TKDRExprNodePtr Node;
    const char* Result;
  };
  std::vector<Case> cases;
  // In a concatenation a null acts as an empty text, also as the first operand in the next row.
  cases.push_back({"'a' || NULL || 'b'", S(doCONCAT, Nodes(Str("a"), Null(bftVarchar), Str("b"))), "ab"});
  cases.push_back({"NULL || 'b'", S(doCONCAT, Nodes(Null(bftVarchar), Str("b"))), "b"});
  cases.push_back({"'n' || 12 || 2.5", S(doCONCAT, Nodes(Str("n"), Int(12), Dbl(2.5))), "n122.5"});
  // Two numbers are joined as texts and not added to 15.
  cases.push_back({"12 || 3", S(doCONCAT, Nodes(Int(12), Int(3))), "123"});
  // LENGTH of a null is the number 0, whereas UPPER of a null below stays null.
  cases.push_back({"LENGTH(NULL)", S(doLENGTH, Nodes(Null(bftVarchar))), "0"});
  cases.push_back({"LENGTH('abc')", S(doLENGTH, Nodes(Str("abc"))), "3"});
  cases.push_back({"LENGTH(wide 'äöü')", S(doLENGTH, Nodes(WStr(u"äöü"))), "3"});
  cases.push_back({"LENGTH(12345)", S(doLENGTH, Nodes(Int(12345))), "5"});
  cases.push_back({"UPPER(NULL)", S(doUPPER, Nodes(Null(bftVarchar))), "null"});
  cases.push_back({"UPPER('abcä')", S(doUPPER, Nodes(Str("abcä"))), "ABCÄ"});
  cases.push_back({"LOWER('ÀB')", S(doLOWER, Nodes(Str("ÀB"))), "àb"});
  // Characters below the space, here tab, carriage return and line feed, are trimmed too; the
  // space inside the text stays.
  cases.push_back({"TRIM", S(doTRIM, Nodes(Str("\t a b \r\n"))), "a b"});
  cases.push_back({"LTRIM", S(doLTRIM, Nodes(Str("  a "))), "a "});
  cases.push_back({"RTRIM", S(doRTRIM, Nodes(Str("  a "))), "  a"});
  cases.push_back({"POS('c', 'abc')", S(doPOS, Nodes(Str("c"), Str("abc"))), "3"});
  cases.push_back({"POS('x', 'abc')", S(doPOS, Nodes(Str("x"), Str("abc"))), "0"});
  // A null on either side of POS counts as not found and gives 0, not null.
  cases.push_back({"POS('x', NULL)", S(doPOS, Nodes(Str("x"), Null(bftVarchar))), "0"});
  cases.push_back({"POS(NULL, 'abc')", S(doPOS, Nodes(Null(bftVarchar), Str("abc"))), "0"});
  cases.push_back({"POS(3, 123)", S(doPOS, Nodes(Int(3), Int(123))), "3"});
  // A start below 1 counts as 1 and the length stays 2, so the result is 'ab'.
  cases.push_back({"SUBSTRING('abcdef' FROM 0 FOR 2)", S(doSUBSTRING, Nodes(Str("abcdef"), Int(0), Int(2))), "ab"});
  // Without FOR the result runs to the end of the text.
  cases.push_back({"SUBSTRING('abcdef' FROM 3)", S(doSUBSTRING, Nodes(Str("abcdef"), Int(3))), "cdef"});
  cases.push_back({"SUBSTRING('abc' FROM 5)", S(doSUBSTRING, Nodes(Str("abc"), Int(5))), "null"});
  // A length past the end is cut to what is there, two characters here.
  cases.push_back({"SUBSTRING('abc' FROM 2 FOR 99)", S(doSUBSTRING, Nodes(Str("abc"), Int(2), Int(99))), "bc"});
  cases.push_back({"SUBSTRING('abc' FROM 1 FOR -1)", S(doSUBSTRING, Nodes(Str("abc"), Int(1), Int(-1))), "null"});
  cases.push_back({"SUBSTRING(NULL FROM 1)", S(doSUBSTRING, Nodes(Null(bftVarchar), Int(1))), "null"});
  // The number becomes the text "12345" first, and characters 2 and 3 are taken from it.
  cases.push_back({"SUBSTRING(12345 FROM 2 FOR 2)", S(doSUBSTRING, Nodes(Int(12345), Int(2), Int(2))), "23"});
  for (Case& c : cases) EXPECT_EQ(Show(*c.Node), c.Result) << c.Name;

  // An empty text is null in the engine's values, but reads as "".
  auto empty = S(doSUBSTRING, Nodes(Str("abc"), Int(5)));
  EXPECT_EQ(empty->GetDataValue()->GetAsAnsiString(), plat::AnsiString());
  auto wide = S(doUPPER, Nodes(WStr(u"straße")));
  // A wide argument stays wide; just the type is checked here, not the letters.
  EXPECT_EQ(wide->GetDataValue()->GetDataType(), bftWideVarchar);
  // A null start or length is an error, in contrast to a null text, which gives null.
  EXPECT_EQ(NativeErrorOf([&] { S(doSUBSTRING, Nodes(Str("abc"), Null()))->GetDataValue(); }), 30016);
  EXPECT_EQ(NativeErrorOf([&] { S(doSUBSTRING, Nodes(Str("abc"), Int(1), Null()))->GetDataValue(); }), 30016);
  EXPECT_EQ(NativeErrorOf([&] { S(doSQRT, Nodes(Str("abc")))->GetDataValue(); }), 30131);
}

TEST(StringFunctionNodes, DeclaredTypesAndSizes) {
  // The declared type follows the argument even though the computed value is a text.
  EXPECT_EQ(S(doUPPER, Nodes(Int(12)))->GetDataType(), aftInteger);
  EXPECT_EQ(S(doUPPER, Nodes(WStr(u"a")))->GetDataType(), aftWideString);
  EXPECT_EQ(S(doLENGTH, Nodes(Str("a")))->GetDataType(), aftInteger);
  EXPECT_EQ(S(doTRIM, Nodes(Str("abc")))->GetDataSize(), 3);
  // The size is an upper limit taken from the argument: starting at 2 leaves at most 5 characters,
  // but 6 is declared.
  EXPECT_EQ(S(doSUBSTRING, Nodes(Str("abcdef"), Int(2)))->GetDataSize(), 6);
  // The null constant gives no size, so the FOR length is used, and without FOR the limit of 4096.
  EXPECT_EQ(S(doSUBSTRING, Nodes(Null(bftVarchar), Int(2), Int(7)))->GetDataSize(), 7);
  EXPECT_EQ(S(doSUBSTRING, Nodes(Null(bftVarchar), Int(2)))->GetDataSize(), 4096);
  EXPECT_EQ(S(doLENGTH, Nodes(Str("abc")))->GetDataSize(), 0);

  // || brings every operand of another type under a cast to the result's
  // type, once: 12 becomes a text of at most 11 characters.
  auto concat = S(doCONCAT, Nodes(Str("ab"), Int(12), Str("c")));
  EXPECT_EQ(concat->GetDataType(), aftString);
  // This first size request inserts the cast: 2 for "ab", 11 for the integer as text and 1 for
  // "c".
  EXPECT_EQ(concat->GetDataSize(), 2 + 11 + 1);
  auto* cast = dynamic_cast<TKDRExprNodeCast*>(concat->GetChild(1));
  // The pointer is asserted because the next line reads through it.
  ASSERT_NE(cast, nullptr);
  EXPECT_EQ(cast->GetDataType(), aftString);
  EXPECT_EQ(dynamic_cast<TKDRExprNodeCast*>(concat->GetChild(0)), nullptr);
  // The second request must give the same size and keep the same cast node instead of wrapping it
  // once more.
  EXPECT_EQ(concat->GetDataSize(), 14);
  EXPECT_EQ(concat->GetChild(1), cast);
  // The inserted cast changes the declared size but not the text that results.
  EXPECT_EQ(Show(*concat), "ab12c");
}

}  // namespace
}  // namespace kdr
