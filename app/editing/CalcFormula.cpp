// CalcFormula: the recursive-descent evaluator of the calculator bar.
#include "app/editing/CalcFormula.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace qbx {

namespace {

// Evaluates a formula while reading it, without building a tree. Control goes from sums through
// products, signs and powers to numbers, names and brackets, each level calling the next tighter
// one, and brackets and function arguments start again at the sum. All levels share one read
// position and one error: the first fault is kept, the loops stop on it, and values returned after
// it have no meaning. The function table serves both the evaluation and the list of names, so a
// new entry appears in both.
struct TFunction {
  const char* Name;
  double (*Apply)(double, TCalcError&);
};

// Writes E only on a fault, so the caller must start with None.
double Checked(double V, TCalcError& E) {
  if (std::isnan(V)) E = TCalcError::Domain;
  else if (std::isinf(V)) E = TCalcError::Overflow;
  return V;
}

// V is computed before Inside is tested, so for SQRT of -1 it is already NaN here and is dropped
// for 0 and a Domain error.
double Domain(bool Inside, double V, TCalcError& E) {
  if (!Inside) {
    E = TCalcError::Domain;
    return 0;
  }
  return Checked(V, E);
}

// In alphabetical order of their names.
const TFunction kFunctions[] = {
    {"ABS", [](double X, TCalcError& E) { return Checked(std::fabs(X), E); }},
    {"ARCCOS", [](double X, TCalcError& E) { return Domain(X >= -1 && X <= 1, std::acos(X), E); }},
    {"ARCSIN", [](double X, TCalcError& E) { return Domain(X >= -1 && X <= 1, std::asin(X), E); }},
    {"ARCTAN", [](double X, TCalcError& E) { return Checked(std::atan(X), E); }},
    {"COS", [](double X, TCalcError& E) { return Checked(std::cos(X), E); }},
    {"EXP", [](double X, TCalcError& E) { return Checked(std::exp(X), E); }},
    {"FRAQ", [](double X, TCalcError& E) { return Checked(X - std::trunc(X), E); }},
    {"INT", [](double X, TCalcError& E) { return Checked(std::trunc(X), E); }},
    {"LN", [](double X, TCalcError& E) { return Domain(X > 0, std::log(X), E); }},
    {"LOG", [](double X, TCalcError& E) { return Domain(X > 0, std::log10(X), E); }},
    // Logical not: 1 for zero, 0 for anything else.
    {"NOT", [](double X, TCalcError&) { return X == 0 ? 1.0 : 0.0; }},
    // To the nearest integer, halves to the even one.
    {"ROUND", [](double X, TCalcError& E) { return Checked(std::nearbyint(X), E); }},
    {"SIGN", [](double X, TCalcError&) { return X > 0 ? 1.0 : X < 0 ? -1.0 : 0.0; }},
    {"SIN", [](double X, TCalcError& E) { return Checked(std::sin(X), E); }},
    {"SQR", [](double X, TCalcError& E) { return Checked(X * X, E); }},
    {"SQRT", [](double X, TCalcError& E) { return Domain(X >= 0, std::sqrt(X), E); }},
    // The tangent is undefined where the cosine is zero; in doubles it never
    // is exactly, and a huge value comes back, reported as an overflow.
    {"TAN", [](double X, TCalcError& E) { return Checked(std::tan(X), E); }},
    {"TRUNC", [](double X, TCalcError& E) { return Checked(std::trunc(X), E); }},
};

constexpr double kPi = 3.14159265358979323846;
constexpr double kE = 2.71828182845904523536;

// Plain ASCII ranges do not depend on the locale and accept negative char values, which the
// standard character functions do not.
bool IsDigit(char C) { return C >= '0' && C <= '9'; }
bool IsLetter(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_'; }

std::string Upper(std::string_view S) {
  std::string out(S);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Good for one Run: position, depth and error are never reset. It only views the text, which must
// outlive it.
class TEvaluator {
public:
  explicit TEvaluator(std::string_view Text) : FText(Text) {}

  TCalcResult Run() {
    TCalcResult r;
    double v = Sum();
    SkipBlanks();
    // Text left over after a complete sum is a fault: "2 3" stops at position 2 with a syntax
    // error.
    if (FError == TCalcError::None && FPos != FText.size()) Fail(TCalcError::Syntax);
    r.Error = FError;
    r.Position = FError == TCalcError::None ? 0 : FErrorPos;
    r.Value = FError == TCalcError::None ? v : 0;
    return r;
  }

private:
  void Fail(TCalcError E) { Fail(E, FPos); }
  void Fail(TCalcError E, size_t At) {
    if (FError != TCalcError::None) return;  // the first fault is the one reported
    FError = E;
    FErrorPos = At;
  }
  bool Failed() const { return FError != TCalcError::None; }

  void SkipBlanks() {
    while (FPos < FText.size() && (FText[FPos] == ' ' || FText[FPos] == '\t' || FText[FPos] == '\r' ||
                                   FText[FPos] == '\n'))
      ++FPos;
  }
  bool Take(char C) {
    SkipBlanks();
    if (FPos < FText.size() && FText[FPos] == C) {
      ++FPos;
      return true;
    }
    return false;
  }

  // A finite value, or the fault of the operation at At.
  double Result(double V, size_t At) {
    if (std::isinf(V)) Fail(TCalcError::Overflow, At);
    else if (std::isnan(V)) Fail(TCalcError::Domain, At);
    return V;
  }

  // Counts one level of nesting for the scope of a call.
  struct TLevel {
    explicit TLevel(TEvaluator& E) : FE(E) {
      // The level counts even when it is too deep, because the destructor takes it off again in
      // either case. The constructor can't stop the call, so users of TLevel check Failed() right
      // after it.
      if (++FE.FDepth > kCalcMaxDepth) FE.Fail(TCalcError::TooDeep);
    }
    ~TLevel() { --FE.FDepth; }
    TEvaluator& FE;
  };

  // The loop groups from the left: 7-2-1 is (7-2)-1 = 4.
  double Sum() {
    double v = Product();
    while (!Failed()) {
      SkipBlanks();
      // Taken after the blanks and before the operand, so an overflow is reported at the operator
      // and not at the end of the operand.
      size_t at = FPos;
      if (Take('+')) v = Result(v + Product(), at);
      else if (Take('-')) v = Result(v - Product(), at);
      else break;
    }
    return v;
  }

  double Product() {
    double v = Unary();
    while (!Failed()) {
      SkipBlanks();
      size_t at = FPos;
      if (Take('*')) {
        v = Result(v * Unary(), at);
      } else if (Take('/')) {
        double d = Unary();
        // A failed operand comes back as a placeholder, often 0, which must not be used as a
        // divisor.
        if (Failed()) break;
        if (d == 0) Fail(TCalcError::DivisionByZero, at);
        else v = Result(v / d, at);
      } else {
        break;
      }
    }
    return v;
  }

  // A sign binds looser than a power: -2^2 is -(2^2) = -4. Each sign is one more recursive call,
  // so a long run of them ends in TooDeep instead of exhausting the stack.
  double Unary() {
    TLevel level(*this);
    if (Failed()) return 0;
    if (Take('-')) return -Unary();
    if (Take('+')) return Unary();
    return Power();
  }

  double Power() {
    double base = Primary();
    if (Failed()) return 0;
    SkipBlanks();
    size_t at = FPos;
    if (!Take('^')) return base;
    // The exponent is read by Unary, which allows 2^-1 = 0.5 and groups from the right: 2^3^2 is
    // 2^9 = 512. It also makes chained powers count as nesting.
    double exponent = Unary();
    if (Failed()) return 0;
    // pow would give infinity here, which Result would report as an overflow.
    if (base == 0 && exponent < 0) {
      Fail(TCalcError::DivisionByZero, at);
      return 0;
    }
    return Result(std::pow(base, exponent), at);
  }

  double Primary() {
    SkipBlanks();
    if (FPos >= FText.size()) {
      Fail(TCalcError::Syntax);
      return 0;
    }
    char c = FText[FPos];
    if (IsDigit(c) || c == '.') return Number();
    if (IsLetter(c)) return Name();
    if (Take('(')) {
      // Each pair of brackets uses two levels of the limit: this one and that of the Unary call
      // around it.
      TLevel level(*this);
      if (Failed()) return 0;
      double v = Sum();
      if (!Failed() && !Take(')')) Fail(TCalcError::Syntax);
      return v;
    }
    Fail(TCalcError::Syntax);
    return 0;
  }

  // Digits on either side of the point are enough: ".5" and "5." are numbers, a lone "." is a
  // syntax error.
  double Number() {
    size_t start = FPos;
    size_t digits = 0;
    while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos, ++digits;
    if (FPos < FText.size() && FText[FPos] == '.') {
      ++FPos;
      while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos, ++digits;
    }
    if (digits == 0) {
      Fail(TCalcError::Syntax, start);
      return 0;
    }
    // An exponent only when digits follow: "2E" ends the number before the E.
    if (FPos < FText.size() && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
      size_t p = FPos + 1;
      if (p < FText.size() && (FText[p] == '+' || FText[p] == '-')) ++p;
      // FPos moves past the E only once a digit is certain, so in "1e+" the number is 1 and the
      // rest is left for the caller.
      if (p < FText.size() && IsDigit(FText[p])) {
        FPos = p;
        while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
      }
    }
    // from_chars reads the point whatever the user's locale; a number too
    // large for a double is an overflow, one too small reads as zero.
    double v = 0;
    auto [end, ec] = std::from_chars(FText.data() + start, FText.data() + FPos, v);
    if (ec == std::errc::result_out_of_range) {
      // The mantissa has no letters, so an E before FPos is this number's own and at least one
      // character follows it. Without one, npos fails the comparison. 1e-400 gives 0 and 1e400 an
      // overflow.
      size_t e = FText.find_first_of("eE", start);
      if (e < FPos && FText[e + 1] == '-') return 0;  // too small: it underflows to zero
      Fail(TCalcError::Overflow, start);
      return 0;
    }
    if (ec != std::errc() || end != FText.data() + FPos) {
      Fail(TCalcError::Syntax, start);
      return 0;
    }
    return Result(v, start);
  }

  // Digits continue a name, so "PI2" is one unknown name and not PI followed by 2. Case doesn't
  // matter.
  double Name() {
    size_t start = FPos;
    while (FPos < FText.size() && (IsLetter(FText[FPos]) || IsDigit(FText[FPos]))) ++FPos;
    std::string name = Upper(FText.substr(start, FPos - start));
    if (name == "PI") return kPi;
    if (name == "E") return kE;
    for (const TFunction& f : kFunctions) {
      if (name != f.Name) continue;
      if (!Take('(')) {
        Fail(TCalcError::Syntax);
        return 0;
      }
      TLevel level(*this);
      if (Failed()) return 0;
      double arg = Sum();
      if (Failed()) return 0;
      if (!Take(')')) {
        Fail(TCalcError::Syntax);
        return 0;
      }
      TCalcError e = TCalcError::None;
      double v = f.Apply(arg, e);
      // A bad argument is reported where the function's name starts: position 2 for "1+LN(0)".
      if (e != TCalcError::None) Fail(e, start);
      return v;
    }
    Fail(TCalcError::UnknownName, start);
    return 0;
  }

  std::string_view FText;
  size_t FPos = 0;
  int FDepth = 0;
  TCalcError FError = TCalcError::None;
  size_t FErrorPos = 0;
};

}  // namespace

TCalcResult EvaluateFormula(std::string_view Formula) { return TEvaluator(Formula).Run(); }

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. PI and E are not in it, as they are not in the table.
const std::vector<std::string>& CalcFunctionNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const TFunction& f : kFunctions) out.emplace_back(f.Name);
    return out;
  }();
  return names;
}

// The return after the switch covers a value outside the enumeration.
std::string CalcErrorText(TCalcError Error) {
  switch (Error) {
    case TCalcError::None: return "";
    case TCalcError::Syntax: return "Syntax error";
    case TCalcError::UnknownName: return "Unknown name";
    case TCalcError::DivisionByZero: return "Division by zero";
    case TCalcError::Overflow: return "Overflow";
    case TCalcError::Domain: return "Argument out of range";
    case TCalcError::TooDeep: return "Expression nested too deeply";
  }
  return "";
}

std::string FormatCalcResult(double Value) {
  if (Value == 0) Value = 0;  // no "-0"
  if (!std::isfinite(Value)) return "";
  char buf[40];
  // Fifteen significant digits hide the rounding noise of doubles: 0.1+0.2 shows as 0.3. Large
  // values switch to an exponent, as 1e+15 does. The buffer has ample room for sign, digits, point
  // and exponent.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::general, 15);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

}  // namespace qbx
