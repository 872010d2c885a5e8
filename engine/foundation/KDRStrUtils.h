// Wide-text upper and lower case and the matchers of the SQL LIKE operator.
//
// Case mapping and comparison are the platform's own (platform/WideText.h):
// one set of tables and one collation, the same on every system, so there is
// no alternative text library to look for at start-up.
#pragma once

#include <string>
#include <string_view>

#include "platform/AnsiText.h"

namespace kdr {

// S in upper / lower case by the platform's case tables; "" gives "".
std::u16string KDRWideUpperCase(std::u16string_view S);
std::u16string KDRWideLowerCase(std::u16string_view S);

// SQL LIKE: does all of Str match Pattern? "%" matches any run of characters,
// the empty run included, "_" exactly one character; with HasEscape the
// pattern character equal to EscapeChar is stepped over and the next one is
// taken literally (an EscapeChar of "%" or "_" stays a wildcard, since those
// are tested first). Any other pattern character must equal the string
// character by the engine's collation, ignoring case when CaseInsensitive.
// The rest of a pattern that is exactly "%" matches, also at the end of the
// string; at the end of the string any other remaining pattern does not (so
// "a" does not match "a%%"). As with the zero-terminated texts of value
// buffers, each text ends at its first zero character.
//
// The answer is the one of trying every split at each "%" from the left, but
// it is found by dynamic programming over (string position, pattern position):
// time O(length of Str x length of Pattern), memory O(length of Str), whatever
// the number of "%".
bool KDRMatchLikeAnsi(plat::AnsiStringView Str, plat::AnsiStringView Pattern, bool HasEscape,
                      plat::AnsiChar EscapeChar, bool CaseInsensitive);
bool KDRMatchLikeWide(std::u16string_view Str, std::u16string_view Pattern, bool HasEscape, char16_t EscapeChar,
                      bool CaseInsensitive);

}  // namespace kdr
