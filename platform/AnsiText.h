// ANSI text: bytes in the system's one configured code page, Windows-1252.
// AnsiChar is a type of its own, so that ANSI bytes never pass for UTF-8 (char)
// or UTF-16 (char16_t) unnoticed; every crossing goes through the conversions
// below, which use the code page table in AnsiText.cpp.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <ios>
#include <string>
#include <string_view>

namespace plat {

// The code page of all ANSI text. Changing it means changing the table in
// AnsiText.cpp; nothing else depends on the choice.
inline constexpr uint32_t AnsiCodePage = 1252;

// One byte of ANSI text.
enum class AnsiChar : uint8_t {};

// Character traits for AnsiChar: bytes compared as unsigned values.
struct AnsiCharTraits {
  using char_type = AnsiChar;
  using int_type = int;
  using off_type = std::streamoff;
  using pos_type = std::streampos;
  using state_type = std::mbstate_t;
  using comparison_category = std::strong_ordering;

  static constexpr void assign(char_type& r, const char_type& a) noexcept { r = a; }
  static constexpr bool eq(char_type a, char_type b) noexcept { return a == b; }
  static constexpr bool lt(char_type a, char_type b) noexcept {
    return static_cast<uint8_t>(a) < static_cast<uint8_t>(b);
  }
  static constexpr int compare(const char_type* a, const char_type* b, size_t n) noexcept {
    for (size_t i = 0; i < n; ++i) {
      if (lt(a[i], b[i])) return -1;
      if (lt(b[i], a[i])) return 1;
    }
    return 0;
  }
  static constexpr size_t length(const char_type* s) noexcept {
    size_t n = 0;
    while (s[n] != char_type{}) ++n;
    return n;
  }
  static constexpr const char_type* find(const char_type* s, size_t n, const char_type& a) noexcept {
    for (size_t i = 0; i < n; ++i)
      if (s[i] == a) return s + i;
    return nullptr;
  }
  static constexpr char_type* move(char_type* d, const char_type* s, size_t n) noexcept {
    if (n == 0) return d;
    if (std::is_constant_evaluated()) {
      if (d < s) {
        for (size_t i = 0; i < n; ++i) d[i] = s[i];
      } else {
        for (size_t i = n; i > 0; --i) d[i - 1] = s[i - 1];
      }
      return d;
    }
    std::memmove(d, s, n);
    return d;
  }
  static constexpr char_type* copy(char_type* d, const char_type* s, size_t n) noexcept {
    if (n == 0) return d;
    if (std::is_constant_evaluated()) {
      for (size_t i = 0; i < n; ++i) d[i] = s[i];
      return d;
    }
    std::memcpy(d, s, n);
    return d;
  }
  static constexpr char_type* assign(char_type* s, size_t n, char_type a) noexcept {
    for (size_t i = 0; i < n; ++i) s[i] = a;
    return s;
  }
  static constexpr char_type to_char_type(int_type c) noexcept { return static_cast<char_type>(c); }
  static constexpr int_type to_int_type(char_type c) noexcept { return static_cast<uint8_t>(c); }
  static constexpr bool eq_int_type(int_type a, int_type b) noexcept { return a == b; }
  static constexpr int_type eof() noexcept { return -1; }
  static constexpr int_type not_eof(int_type c) noexcept { return c == eof() ? 0 : c; }
};

using AnsiString = std::basic_string<AnsiChar, AnsiCharTraits>;
using AnsiStringView = std::basic_string_view<AnsiChar, AnsiCharTraits>;

// The byte value of an ANSI character and the character of a byte value.
constexpr uint8_t AnsiByte(AnsiChar c) noexcept { return static_cast<uint8_t>(c); }
constexpr AnsiChar ToAnsiChar(uint8_t b) noexcept { return static_cast<AnsiChar>(b); }

// Code page conversions. Every byte has a UTF-16 unit (the five bytes the code
// page leaves unassigned map to the C1 control of the same value), so ANSI ->
// wide -> ANSI gives the bytes back. A wide unit that the code page cannot hold
// becomes "?"; so does a surrogate pair (two units, one "?").
char16_t AnsiCharToWide(AnsiChar c) noexcept;
// The byte of a wide unit, or false when the code page has none.
bool TryWideToAnsiChar(char16_t c, AnsiChar& Result) noexcept;

std::u16string AnsiToWide(AnsiStringView text);
AnsiString WideToAnsi(std::u16string_view text);
std::string AnsiToUtf8(AnsiStringView text);
AnsiString Utf8ToAnsi(std::string_view text);

// Raw bytes viewed as ANSI text and back, without any conversion (for bytes
// read from stored structures).
AnsiString AnsiFromBytes(const void* data, size_t size);
inline std::string_view AnsiBytes(AnsiStringView text) noexcept {
  return {reinterpret_cast<const char*>(text.data()), text.size()};
}

// Case mapping of ANSI text through the wide case tables; a character whose
// partner the code page cannot hold (micro sign, f with hook) keeps its form.
AnsiChar AnsiCharUpper(AnsiChar c) noexcept;
AnsiChar AnsiCharLower(AnsiChar c) noexcept;
AnsiString AnsiUpperCase(AnsiStringView text);
AnsiString AnsiLowerCase(AnsiStringView text);

// The engine's collation (CompareWideText) applied to the wide form of both
// texts; < 0, 0 or > 0.
int CompareAnsiText(AnsiStringView Left, AnsiStringView Right, bool IgnoreCase);

inline namespace literals {
// "text"_ansi: a UTF-8 literal converted to the code page.
inline AnsiString operator""_ansi(const char* text, size_t size) { return Utf8ToAnsi({text, size}); }
}  // namespace literals

}  // namespace plat
