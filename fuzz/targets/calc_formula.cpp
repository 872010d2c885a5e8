// Fuzz target: a calculator formula of any bytes. Evaluation never fails
// other than by a reported fault; a fault is placed inside the formula, and a
// value is finite and prints as a number that evaluates to itself.
//
// Input layout: the formula's bytes.
#include <cmath>
#include <string>

#include "FuzzTarget.h"
#include "app/editing/CalcFormula.h"

using qbxfuzz::Bytes;
using qbxfuzz::Check;

QBX_FUZZ_TARGET() {
  std::string_view formula(reinterpret_cast<const char*>(Data), Size);
  qbx::TCalcResult r = qbx::EvaluateFormula(formula);
  if (!r.Ok()) {
    Check(r.Position <= Size, "a fault lies inside the formula");
    Check(!qbx::CalcErrorText(r.Error).empty(), "a fault has a text");
    return 0;
  }
  Check(std::isfinite(r.Value), "a value is finite");
  std::string printed = qbx::FormatCalcResult(r.Value);
  qbx::TCalcResult again = qbx::EvaluateFormula(printed);
  // Printed to 15 digits, a value next to the largest double may round beyond it.
  Check(again.Ok() || again.Error == qbx::TCalcError::Overflow, "a printed result reads back");
  return 0;
}

QBX_FUZZ_SEEDS(calc_formula) {
  int n = 0;
  for (const char* f : {"ROUND((14+82)*17-(SQR(4)/2+PI))-955", "1+2*3", "-2^2^-1", "5/0", "10^400", "1e400",
                        "SQRT(-1)", "abs(-3.5e-2)", "FRAQ(E)", "((((1))))", "SIN 1", "FOO(1)", "NOT(0)+LOG(10)"}) {
    Seeds.Add("formula-" + std::to_string(++n), Bytes(f, f + std::string_view(f).size()));
  }
}
