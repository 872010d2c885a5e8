/*
 * Exercises the formula evaluator from outside, through its four free functions, with no shared
 * state between tests. Each test passes formula text to EvaluateFormula and checks either the
 * value, or the error together with the byte offset it reports. The formatter and the list of
 * function names have tests of their own, and the name list is fed back into the evaluator. Two
 * tests are driven by tables, so a new formula or fault usually needs just one more row.
 */
#include "app/editing/CalcFormula.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qbx {
namespace {

// Traced: 96*17 is 1632, SQR(4)/2+PI is about 11.14, the difference of about 1620.86 rounds to
// 1621, and 1621-955 is 666. SQR squares; SQRT is the root.
TEST(CalcFormula, TheHintsExampleGivesItsResult) {
  TCalcResult r = EvaluateFormula("ROUND((14+82)*17-(SQR(4)/2+PI))-955");
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(r.Value, 666);
  EXPECT_EQ(FormatCalcResult(r.Value), "666");
}

// The rows pin precedence and rounding: -2^2 is -4 because the sign applies after the power, 2^3^2
// is 2^9, and ROUND takes ties to the even neighbour (2.5 to 2, 3.5 to 4). A number too small for
// a double, 1e-400, counts as 0 and not as an error.
TEST(CalcFormula, ValuesOfWellFormedFormulas) {
  struct TCase {
    const char* Formula;
    double Want;
  } cases[] = {
      {"1+2*3", 7},           {"(1+2)*3", 9},          {"10-4-3", 3},           {"24/4/3", 2},
      {"-2^2", -4},           {"2^3^2", 512},          {"2^-1", 0.5},           {"--3", 3},
      {" 7 * ( 2 + 1 ) ", 21}, {"1.5e2", 150},          {"2E-1", 0.2},           {"2*e", 2.718281828459045 * 2},
      {"abs(-3)", 3},         {"Sqrt(16)", 4},         {"SQR(-3)", 9},          {"INT(-2.7)", -2},
      {"TRUNC(2.7)", 2},      {"FRAQ(2.25)", 0.25},    {"ROUND(2.5)", 2},       {"ROUND(3.5)", 4},
      {"SIGN(-7)", -1},       {"SIGN(0)", 0},          {"NOT(0)", 1},           {"NOT(5)", 0},
      {"LN(E)", 1},           {"LOG(1000)", 3},        {"EXP(0)", 1},           {"COS(0)", 1},
      {"ARCSIN(1)*2", 3.141592653589793},             {"ARCCOS(1)", 0},        {"ARCTAN(0)", 0},
      {".5+1", 1.5},          {"1e-400", 0},
  };
  for (const TCase& c : cases) {
    TCalcResult r = EvaluateFormula(c.Formula);
    ASSERT_TRUE(r.Ok()) << c.Formula << ": " << CalcErrorText(r.Error);
    EXPECT_NEAR(r.Value, c.Want, 1e-12) << c.Formula;
  }
}

// The offset depends on the fault: a failed division or power points at its operator, a function
// error at the first letter of the name, and a missing token at the place where it was expected,
// which for "1+" is the end of the text, 2.
TEST(CalcFormula, FaultsAreNamedAndPlaced) {
  struct TCase {
    const char* Formula;
    TCalcError Want;
    size_t At;
  } cases[] = {
      {"", TCalcError::Syntax, 0},
      {"1+", TCalcError::Syntax, 2},
      {"(1+2", TCalcError::Syntax, 4},
      {"1 2", TCalcError::Syntax, 2},
      {"2E", TCalcError::Syntax, 1},
      {"SIN 1", TCalcError::Syntax, 4},
      {"1..2", TCalcError::Syntax, 2},
      {"1;rm -rf /", TCalcError::Syntax, 1},
      {"FOO(1)", TCalcError::UnknownName, 0},
      {"5/0", TCalcError::DivisionByZero, 1},
      {"5/(2-2)", TCalcError::DivisionByZero, 1},
      {"0^-1", TCalcError::DivisionByZero, 1},
      {"10^400", TCalcError::Overflow, 2},
      {"1e400", TCalcError::Overflow, 0},
      {"EXP(1000)", TCalcError::Overflow, 0},
      {"SQRT(-1)", TCalcError::Domain, 0},
      {"LN(0)", TCalcError::Domain, 0},
      {"ARCCOS(2)", TCalcError::Domain, 0},
      {"(-8)^(1/3)", TCalcError::Domain, 4},
  };
  for (const TCase& c : cases) {
    TCalcResult r = EvaluateFormula(c.Formula);
    EXPECT_EQ(r.Error, c.Want) << c.Formula;
    EXPECT_EQ(r.Position, c.At) << c.Formula;
    EXPECT_FALSE(CalcErrorText(r.Error).empty()) << c.Formula;
  }
}

TEST(CalcFormula, DeepNestingIsRefusedNotOverflowingTheStack) {
  // The brackets are never closed, yet TooDeep is expected and not Syntax: the depth limit has to
  // stop the descent before the end of the text is reached.
  std::string deep(100000, '(');
  deep += "1";
  EXPECT_EQ(EvaluateFormula(deep).Error, TCalcError::TooDeep);
  EXPECT_EQ(EvaluateFormula(std::string(100000, '-') + "1").Error, TCalcError::TooDeep);
  std::string calls;
  for (int i = 0; i < 10000; ++i) calls += "ABS(";
  EXPECT_EQ(EvaluateFormula(calls).Error, TCalcError::TooDeep);
  std::string fine = std::string(50, '(') + "2" + std::string(50, ')');
  EXPECT_TRUE(EvaluateFormula(fine).Ok());
}

TEST(CalcFormula, TheFunctionListIsSortedAndEveryNameEvaluates) {
  const auto& names = CalcFunctionNames();
  ASSERT_EQ(names.size(), 18u);
  EXPECT_EQ(names.front(), "ABS");
  EXPECT_EQ(names.back(), "TRUNC");
  // Strictly less, so a duplicated name fails as well as a misplaced one.
  for (size_t i = 1; i < names.size(); ++i) EXPECT_LT(names[i - 1], names[i]);
  // 0.5 lies in the domain of every function with a limited one, such as LN, SQRT and ARCSIN.
  for (const std::string& n : names) EXPECT_TRUE(EvaluateFormula(n + "(0.5)").Ok()) << n;
}

TEST(CalcFormula, ResultsPrintAsPlainDecimals) {
  // The sum is slightly above 0.3 as a double; 15 significant digits hide the difference.
  EXPECT_EQ(FormatCalcResult(0.1 + 0.2), "0.3");
  EXPECT_EQ(FormatCalcResult(-2.5), "-2.5");
  EXPECT_EQ(FormatCalcResult(-0.0), "0");
  EXPECT_EQ(FormatCalcResult(1e20), "1e+20");
  EXPECT_EQ(FormatCalcResult(123456789012345.0), "123456789012345");
}

}  // namespace
}  // namespace qbx
