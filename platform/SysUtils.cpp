// The Format routine (see SysUtils.h).
#include "platform/SysUtils.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace plat {
namespace {

[[noreturn]] void FormatError(std::string_view format) {
  throw EConvertError("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

std::string Pad(std::string text, int width, bool left) {
  // The size is counted in bytes. A width of zero or less, as "*" can supply, adds nothing, and
  // longer text is not cut.
  if (width > 0 && static_cast<int>(text.size()) < width) {
    std::string fill(width - text.size(), ' ');
    text = left ? text + fill : fill + text;
  }
  return text;
}

// Digits of an integer with at least `prec` digits (sign not counted).
std::string IntegerText(int64_t value, bool isUnsigned, int prec) {
  bool negative = !isUnsigned && value < 0;
  // Negating after the cast to unsigned also works for the lowest int64_t, whose magnitude has no
  // signed form.
  uint64_t magnitude = isUnsigned ? static_cast<uint64_t>(value)
                       : negative ? 0 - static_cast<uint64_t>(value)
                                  : static_cast<uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  if (prec > static_cast<int>(digits.size()))
    digits.insert(0, prec - digits.size(), '0');
  return negative ? "-" + digits : digits;
}

// Fixed-point text with thousands separators ("%n" and "%m").
std::string ThousandsText(double value, int prec) {
  // The longest double has 309 digits before the point; with a sign, the point and the 18 decimals
  // Format allows, it fits.
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", prec, value);
  std::string text = buf;
  size_t start = (text[0] == '-') ? 1 : 0;
  size_t dot = text.find('.');
  size_t intEnd = dot == std::string::npos ? text.size() : dot;
  // Commas go in from the right so that the positions still to come do not shift: "1234567.50"
  // gets one at 4, then at 1, giving "1,234,567.50". Stopping at start keeps a comma from
  // following the sign of "-123456".
  for (ptrdiff_t i = static_cast<ptrdiff_t>(intEnd) - 3; i > static_cast<ptrdiff_t>(start); i -= 3)
    text.insert(static_cast<size_t>(i), ",");
  return text;
}

}  // namespace

// One argument cursor runs through the call: "*" and the directive itself both take from it in
// reading order, and "index:" moves it, so later directives go on from there. Arguments left over
// are ignored.
std::string Format(std::string_view format, const FormatArgs& args) {
  std::string out;
  size_t argIndex = 0;
  size_t i = 0;
  auto nextArg = [&]() -> const FormatArg& {
    if (argIndex >= args.size()) FormatError(format);
    return args[argIndex++];
  };
  auto readNumber = [&](int& number) -> bool {
    if (i < format.size() && format[i] == '*') {
      const FormatArg& a = nextArg();
      if (a.GetKind() != FormatArg::Kind::Integer && a.GetKind() != FormatArg::Kind::Unsigned)
        FormatError(format);
      number = static_cast<int>(a.GetInt());
      ++i;
      return true;
    }
    bool any = false;
    number = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      number = number * 10 + (format[i] - '0');
      // Checking after each digit keeps the next multiplication far within int.
      if (number > 100000) FormatError(format);
      ++i;
      any = true;
    }
    return any;
  };

  while (i < format.size()) {
    char c = format[i++];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i >= format.size()) FormatError(format);
    if (format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // [index ":"] ["-"] [width] ["." prec] type
    int number = 0;
    // Leading digits may be an index or a width. They are tried as an index and, when no ":"
    // follows, i goes back so that they are read again as the width. "*" is kept out of this trial
    // because reading it would use up an argument.
    size_t save = i;
    bool digits = i < format.size() && format[i] >= '0' && format[i] <= '9';
    if (digits && readNumber(number) && i < format.size() && format[i] == ':') {
      argIndex = static_cast<size_t>(number);
      ++i;
    } else {
      i = save;
    }
    bool left = false;
    if (i < format.size() && format[i] == '-') {
      left = true;
      ++i;
    }
    int width = 0;
    readNumber(width);
    // -1 stands for no precision, which lets each type choose its default; a bare "." means 0.
    int prec = -1;
    if (i < format.size() && format[i] == '.') {
      ++i;
      if (!readNumber(prec)) prec = 0;
    }
    if (i >= format.size()) FormatError(format);
    // Setting this bit folds capital letters to small ones, so "%D" works as "%d".
    char type = static_cast<char>(format[i++] | 0x20);
    const FormatArg& arg = nextArg();
    std::string text;
    switch (type) {
      case 'd':
      case 'u':
        if (arg.GetKind() != FormatArg::Kind::Integer && arg.GetKind() != FormatArg::Kind::Unsigned)
          FormatError(format);
        text = IntegerText(arg.GetInt(), type == 'u' || arg.GetKind() == FormatArg::Kind::Unsigned,
                           prec < 0 ? 0 : prec);
        break;
      case 'x': {
        if (arg.GetKind() != FormatArg::Kind::Integer && arg.GetKind() != FormatArg::Kind::Unsigned)
          FormatError(format);
        char buf[32];
        // A negative integer prints as its 64-bit two's complement: -1 gives sixteen F digits.
        std::snprintf(buf, sizeof buf, "%" PRIX64, static_cast<uint64_t>(arg.GetInt()));
        text = buf;
        if (prec > static_cast<int>(text.size())) text.insert(0, prec - text.size(), '0');
        break;
      }
      case 'p': {
        if (arg.GetKind() != FormatArg::Kind::Pointer) FormatError(format);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%016" PRIX64, static_cast<uint64_t>(arg.GetInt()));
        text = buf;
        break;
      }
      case 's':
        if (arg.GetKind() != FormatArg::Kind::String) FormatError(format);
        text = arg.GetText();
        if (prec >= 0 && static_cast<int>(text.size()) > prec) text.resize(prec);
        break;
      case 'f':
      case 'e':
      case 'g':
      case 'n':
      case 'm': {
        double v;
        // Integers are not converted: "%f" with the argument 3 raises.
        if (arg.GetKind() == FormatArg::Kind::Float)
          v = arg.GetFloat();
        else
          FormatError(format);
        char buf[512];
        if (type == 'f') {
          std::snprintf(buf, sizeof buf, "%.*f", prec < 0 ? 2 : std::min(prec, 18), v);
          text = buf;
        } else if (type == 'e') {
          // Precision counts all significant digits, whereas printf counts those after the point,
          // hence the 1 taken off: 15 digits are asked for as 14 decimals.
          std::snprintf(buf, sizeof buf, "%.*E", (prec < 0 ? 15 : std::max(1, std::min(prec, 18))) - 1, v);
          text = buf;
        } else if (type == 'g') {
          std::snprintf(buf, sizeof buf, "%.*G", prec < 0 ? 15 : std::max(1, std::min(prec, 18)), v);
          text = buf;
        } else {
          text = ThousandsText(v, prec < 0 ? 2 : std::min(prec, 18));
        }
        break;
      }
      default:
        FormatError(format);
    }
    out += Pad(std::move(text), width, left);
  }
  return out;
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  // The range is tested directly, so neither the locale nor the bytes of a multi-byte UTF-8
  // character play a part.
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string QuotedStr(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

}  // namespace plat
