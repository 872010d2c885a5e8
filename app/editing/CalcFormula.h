// CalcFormula: the calculator bar's formula evaluator. The formula is text the
// user typed, so it is parsed here by a small recursive-descent evaluator of
// our own and never handed to anything that could run it.
//
// Grammar (names are case-insensitive, blanks between tokens are skipped):
//   formula := sum
//   sum     := product { ("+" | "-") product }
//   product := unary { ("*" | "/") unary }
//   unary   := ("+" | "-") unary | power
//   power   := primary [ "^" unary ]          (right-associative)
//   primary := number | constant | function "(" sum ")" | "(" sum ")"
//   number  := digits [ "." digits ] [ ("e" | "E") [sign] digits ]
// The constants are PI and E; the functions are those of CalcFunctionNames().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qbx {

enum class TCalcError : uint8_t {
  None,
  Syntax,          // a token out of place, a missing bracket, trailing text
  UnknownName,     // a name that is neither a function nor a constant
  DivisionByZero,
  Overflow,        // a result beyond the range of a double
  Domain,          // a function outside its domain (square root of -1, ...)
  TooDeep,         // brackets, signs or calls nested beyond kCalcMaxDepth
};

struct TCalcResult {
  TCalcError Error = TCalcError::None;
  double Value = 0;
  size_t Position = 0;  // byte offset of the fault in the formula
  bool Ok() const { return Error == TCalcError::None; }
};

// How deep brackets, signs and calls may nest, so that the recursion stays
// far inside the stack whatever the input.
inline constexpr int kCalcMaxDepth = 200;

// Evaluates Formula (UTF-8). A result that is not finite is an error.
TCalcResult EvaluateFormula(std::string_view Formula);

// The functions the evaluator knows, upper case, in alphabetical order.
const std::vector<std::string>& CalcFunctionNames();

// A short English sentence naming the fault.
std::string CalcErrorText(TCalcError Error);

// The result as a decimal number: up to 15 significant digits, no trailing
// zeros, an exponent only for very large or very small magnitudes.
std::string FormatCalcResult(double Value);

}  // namespace qbx
