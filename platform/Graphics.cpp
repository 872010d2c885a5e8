// Graphics: the names of the platform's colours.
#include "platform/Graphics.h"

#include <cstdio>

#include "platform/NumText.h"

namespace plat {
namespace {

struct TColorName {
  TColor Value;
  const char* Name;
};

// The top byte FF marks a system colour and N fills the low bits, so Sys(15) is 0xFF00000F, which
// is -16777201 as a TColor.
constexpr TColor Sys(int N) { return clSystemColor | N; }

// In this order a colour's name is looked up, so the first of two names of
// one value wins.
constexpr TColorName kColorNames[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {0x008080, "clOlive"},
    {clNavy, "clNavy"},
    {0x800080, "clPurple"},
    {0x808000, "clTeal"},
    {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"},
    {clRed, "clRed"},
    {0x00FF00, "clLime"},
    {0x00FFFF, "clYellow"},
    {clBlue, "clBlue"},
    {0xFF00FF, "clFuchsia"},
    {0xFFFF00, "clAqua"},
    {clWhite, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},
    {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"},
    {Sys(10), "clActiveBorder"},
    {Sys(2), "clActiveCaption"},
    {Sys(12), "clAppWorkSpace"},
    {Sys(1), "clBackground"},
    {Sys(15), "clBtnFace"},
    {Sys(20), "clBtnHighlight"},
    {Sys(16), "clBtnShadow"},
    {clBtnText, "clBtnText"},
    {Sys(9), "clCaptionText"},
    {clDefault, "clDefault"},
    {Sys(27), "clGradientActiveCaption"},
    {Sys(28), "clGradientInactiveCaption"},
    {Sys(17), "clGrayText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {Sys(26), "clHotLight"},
    {Sys(11), "clInactiveBorder"},
    {Sys(3), "clInactiveCaption"},
    {Sys(19), "clInactiveCaptionText"},
    {Sys(24), "clInfoBk"},
    {Sys(23), "clInfoText"},
    {Sys(4), "clMenu"},
    {Sys(30), "clMenuBar"},
    {Sys(29), "clMenuHighlight"},
    {Sys(7), "clMenuText"},
    {clNone, "clNone"},
    {Sys(0), "clScrollBar"},
    {Sys(21), "cl3DDkShadow"},
    {Sys(22), "cl3DLight"},
    {clWindow, "clWindow"},
    {Sys(6), "clWindowFrame"},
    {clWindowText, "clWindowText"},
};

// Only a to z are folded, by subtracting 32, so the result doesn't depend on the C locale and
// other bytes must match exactly. The length test comes first, which keeps b[i] in range and stops
// "clRedish" from matching "clRed".
bool SameAsciiText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// The match is on the whole number: a system colour isn't resolved to the plain colour it stands
// for, and 0x123456 gives nothing.
std::optional<std::string> ColorToIdent(TColor Color) {
  for (const TColorName& c : kColorNames)
    if (c.Value == Color) return std::string(c.Name);
  return std::nullopt;
}

std::optional<TColor> IdentToColor(std::string_view Ident) {
  for (const TColorName& c : kColorNames)
    if (SameAsciiText(c.Name, Ident)) return c.Value;
  return std::nullopt;
}

// The cast to unsigned makes a negative system colour print as its bit pattern: clSystemColor | 31
// has no name and becomes "$FF00001F". With "$", eight digits and the terminator the text takes 10
// of the 16 bytes.
std::string ColorToString(TColor Color) {
  if (auto name = ColorToIdent(Color)) return *name;
  char buf[16];
  std::snprintf(buf, sizeof buf, "$%.8X", static_cast<uint32_t>(Color));
  return buf;
}

// Reads back what ColorToString writes. Names are tried first, then integers; TryStrToInt lets
// hexadecimal fill the sign bit, so "$FF000005" yields clWindow. Empty text matches no name and
// has no digits, so it gives nothing.
std::optional<TColor> StringToColor(std::string_view Text) {
  if (auto c = IdentToColor(Text)) return c;
  int32_t v;
  if (TryStrToInt(Text, v)) return v;
  return std::nullopt;
}

}  // namespace plat
