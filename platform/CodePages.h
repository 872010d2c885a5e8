// Code pages other than the one of all ANSI text (AnsiText.h): conversion of
// bytes in a numbered Windows code page (1250 to 1258, 874, 866, the East
// Asian double-byte pages 932, 936, 949 and 950, the KOI8 and ISO 8859 pages,
// 65001 for UTF-8) to UTF-16 and back, as the system's multi-byte conversions
// do. The tables are the C library's (iconv); page 1252 uses the table of
// AnsiText.cpp so that both agree byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// The code page of a font's character set (RTF's \fcharset, a logical
// font's charset byte); 0 for ANSI, the default and the ones without a
// code page of their own.
uint32_t CharsetToCodePage(int32_t Charset);

// Whether the code page can be converted here.
bool IsKnownCodePage(uint32_t CodePage);

// Bytes in CodePage -> UTF-16. A byte sequence that the page does not define
// becomes U+FFFD and the conversion goes on after its first byte. False, with
// Result empty, for a code page that is not known.
bool CodePageToWide(uint32_t CodePage, std::string_view Bytes, std::u16string& Result);

// UTF-16 -> bytes in CodePage. Each character that the page cannot hold (a
// lone surrogate too) becomes DefaultChar. False, with Result empty, for a
// code page that is not known.
bool WideToCodePage(uint32_t CodePage, std::u16string_view Text, char DefaultChar, std::string& Result);

}  // namespace plat
