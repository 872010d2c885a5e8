// Windows-1252 code page table, ANSI conversions, case mapping and comparison.
#include "platform/AnsiText.h"

#include <array>

#include "platform/WideText.h"

namespace plat {

namespace {

// UTF-16 units of the bytes 0x80 to 0x9F; the bytes 0x00 to 0x7F and 0xA0 to
// 0xFF are the units of the same value. 0x81, 0x8D, 0x8F, 0x90 and 0x9D are
// not assigned by the code page and map to the C1 controls of their value.
constexpr char16_t HighControlUnits[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

constexpr uint8_t Unmappable = '?';

struct TAnsiCaseTables {
  std::array<uint8_t, 256> Upper;
  std::array<uint8_t, 256> Lower;
};

const TAnsiCaseTables& AnsiCaseTables() {
  static const TAnsiCaseTables tables = [] {
    TAnsiCaseTables t;
    for (int b = 0; b < 256; ++b) {
      const char16_t wide = AnsiCharToWide(ToAnsiChar(static_cast<uint8_t>(b)));
      AnsiChar mapped;
      t.Upper[b] = TryWideToAnsiChar(WideCharUpper(wide), mapped) ? AnsiByte(mapped) : static_cast<uint8_t>(b);
      t.Lower[b] = TryWideToAnsiChar(WideCharLower(wide), mapped) ? AnsiByte(mapped) : static_cast<uint8_t>(b);
    }
    return t;
  }();
  return tables;
}

}  // namespace

char16_t AnsiCharToWide(AnsiChar c) noexcept {
  const uint8_t b = AnsiByte(c);
  return (b >= 0x80 && b <= 0x9F) ? HighControlUnits[b - 0x80] : static_cast<char16_t>(b);
}

bool TryWideToAnsiChar(char16_t c, AnsiChar& Result) noexcept {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
    Result = ToAnsiChar(static_cast<uint8_t>(c));
    return true;
  }
  for (int i = 0; i < 32; ++i) {
    if (HighControlUnits[i] == c) {
      Result = ToAnsiChar(static_cast<uint8_t>(0x80 + i));
      return true;
    }
  }
  return false;
}

std::u16string AnsiToWide(AnsiStringView text) {
  std::u16string out(text.size(), u'\0');
  for (size_t i = 0; i < text.size(); ++i) out[i] = AnsiCharToWide(text[i]);
  return out;
}

AnsiString WideToAnsi(std::u16string_view text) {
  AnsiString out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    AnsiChar c;
    if (TryWideToAnsiChar(u, c)) {
      out += c;
    } else {
      out += ToAnsiChar(Unmappable);
      // A surrogate pair is one character: one "?" for both units.
      if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ++i;
    }
  }
  return out;
}

std::string AnsiToUtf8(AnsiStringView text) { return WideToUtf8(AnsiToWide(text)); }

AnsiString Utf8ToAnsi(std::string_view text) { return WideToAnsi(Utf8ToWide(text)); }

AnsiString AnsiFromBytes(const void* data, size_t size) {
  if (size == 0) return {};
  return AnsiString(static_cast<const AnsiChar*>(data), size);
}

AnsiChar AnsiCharUpper(AnsiChar c) noexcept { return ToAnsiChar(AnsiCaseTables().Upper[AnsiByte(c)]); }
AnsiChar AnsiCharLower(AnsiChar c) noexcept { return ToAnsiChar(AnsiCaseTables().Lower[AnsiByte(c)]); }

AnsiString AnsiUpperCase(AnsiStringView text) {
  AnsiString out(text);
  for (AnsiChar& c : out) c = AnsiCharUpper(c);
  return out;
}

AnsiString AnsiLowerCase(AnsiStringView text) {
  AnsiString out(text);
  for (AnsiChar& c : out) c = AnsiCharLower(c);
  return out;
}

int CompareAnsiText(AnsiStringView Left, AnsiStringView Right, bool IgnoreCase) {
  return CompareWideText(AnsiToWide(Left), AnsiToWide(Right), IgnoreCase);
}

}  // namespace plat
