// Wide case mapping and LIKE matching.
#include "engine/foundation/KDRStrUtils.h"

#include <vector>

#include "platform/WideText.h"

namespace kdr {

namespace {

template <typename View>
View UpToZero(View text) {
  const size_t zero = text.find(typename View::value_type{});
  return zero == View::npos ? text : text.substr(0, zero);
}

bool SameCharacter(char16_t a, char16_t b, bool CaseInsensitive) {
  return plat::CompareWideText({&a, 1}, {&b, 1}, CaseInsensitive) == 0;
}

}  // namespace

std::u16string KDRWideUpperCase(std::u16string_view S) {
  std::u16string result(S);
  plat::CharUpperBuffW(result.data(), result.size());
  return result;
}

std::u16string KDRWideLowerCase(std::u16string_view S) {
  std::u16string result(S);
  plat::CharLowerBuffW(result.data(), result.size());
  return result;
}

bool KDRMatchLikeWide(std::u16string_view Str, std::u16string_view Pattern, bool HasEscape, char16_t EscapeChar,
                      bool CaseInsensitive) {
  const std::u16string_view s = UpToZero(Str);
  const std::u16string_view p = UpToZero(Pattern);
  const size_t n = s.size();
  const size_t m = p.size();
  // Row j holds, for every string position i, whether s[i..] matches p[j..].
  // Rows are filled from the end of the pattern; row j needs rows j + 1 and,
  // after an escape character, j + 2.
  std::vector<char> next2(n + 1, 0), next1(n + 1, 0), row(n + 1, 0);
  for (size_t jj = m + 1; jj-- > 0;) {
    const size_t j = jj;
    const bool restIsOnePercent = j + 1 == m && p[j] == u'%';
    // At the end of the string: only the end of the pattern or a lone "%".
    row[n] = restIsOnePercent || j == m;
    if (j == m) {
      for (size_t i = 0; i < n; ++i) row[i] = 0;  // pattern ended, string left over
    } else if (restIsOnePercent) {
      for (size_t i = 0; i < n; ++i) row[i] = 1;
    } else if (p[j] == u'%') {
      // Any split from i to the last character: s[k..] against p[j+1..].
      bool any = false;
      for (size_t i = n; i-- > 0;) {
        any = any || next1[i];
        row[i] = any;
      }
    } else if (p[j] == u'_') {
      for (size_t i = 0; i < n; ++i) row[i] = next1[i + 1];
    } else {
      const bool escaped = HasEscape && p[j] == EscapeChar;
      const size_t literal = escaped ? j + 1 : j;
      for (size_t i = 0; i < n; ++i) {
        if (literal >= m) {
          row[i] = 0;  // an escape at the end has nothing to compare
        } else {
          const std::vector<char>& after = escaped ? next2 : next1;
          row[i] = after[i + 1] && SameCharacter(s[i], p[literal], CaseInsensitive);
        }
      }
    }
    std::swap(next2, next1);
    std::swap(next1, row);
  }
  return next1[0];
}

bool KDRMatchLikeAnsi(plat::AnsiStringView Str, plat::AnsiStringView Pattern, bool HasEscape,
                      plat::AnsiChar EscapeChar, bool CaseInsensitive) {
  // The code page maps each byte to one wide unit, so positions carry over.
  return KDRMatchLikeWide(plat::AnsiToWide(UpToZero(Str)), plat::AnsiToWide(UpToZero(Pattern)), HasEscape,
                          plat::AnsiCharToWide(EscapeChar), CaseInsensitive);
}

}  // namespace kdr
