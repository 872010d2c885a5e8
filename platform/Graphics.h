// Graphics: the platform's colour numbers and their names, and the font
// description that settings and documents store (name, size, style, colour,
// pitch, character set).
//
// A colour number is 0x00BBGGRR for a plain colour (blue-green-red order),
// 0xFF0000nn for system colour nn (so system colours are negative as signed
// numbers), 0x1FFFFFFF for no colour and 0x20000000 for the default colour.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

using TColor = int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

// The colour's name ("clRed", "clWindow"), or nothing for a colour without one.
std::optional<std::string> ColorToIdent(TColor Color);
// The colour of a name, compared without regard to ASCII case.
std::optional<TColor> IdentToColor(std::string_view Ident);
// The name, or else "$" and eight upper-case hexadecimal digits ("$00804020").
std::string ColorToString(TColor Color);
// A name or an integer text (decimal, "$" or "0x" hexadecimal); nothing for
// any other text.
std::optional<TColor> StringToColor(std::string_view Text);

// Font style bits.
enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
enum class TFontPitch : uint8_t { fpDefault, fpVariable, fpFixed };
inline constexpr uint8_t DEFAULT_CHARSET = 1;

// A font as stored: the platform's default font unless set otherwise.
struct TFont {
  std::string Name = "Tahoma";
  int32_t Size = 8;
  uint8_t Style = 0;  // TFontStyle bits
  TColor Color = clWindowText;
  TFontPitch Pitch = TFontPitch::fpDefault;
  uint8_t Charset = DEFAULT_CHARSET;
  bool operator==(const TFont&) const = default;
};

}  // namespace plat
