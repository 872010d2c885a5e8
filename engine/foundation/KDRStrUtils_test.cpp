// Tests of wide case mapping and LIKE matching.
#include "engine/foundation/KDRStrUtils.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/WideText.h"

namespace kdr {
namespace {

using plat::operator""_ansi;

// Checks case mapping against fixed texts and LIKE matching in three ways: a table of hand-written
// cases, random texts compared with a plain recursive matcher, and patterns with many "%" that
// would overwhelm backtracking. The wide matcher gets most of the cases; the ANSI tests cover what
// its conversion adds, such as characters above 0x7F.
TEST(KDRStrUtils, WideCase) {
  // Mapping keeps the length, one unit for one unit, so "ß" stays as it is instead of becoming
  // "SS".
  EXPECT_EQ(KDRWideUpperCase(u"Straße, ελληνικά, кириллица, ǆ"), u"STRAßE, ΕΛΛΗΝΙΚΆ, КИРИЛЛИЦА, Ǆ");
  EXPECT_EQ(KDRWideLowerCase(u"ÀÉÎ ŁÓDŹ ΣΟΦΊΑ ЁЖ"), u"àéî łódź σοφία ёж");
  EXPECT_EQ(KDRWideUpperCase(u""), u"");
  // The explicit length keeps the zero inside the string: case mapping runs over the whole text,
  // whereas the LIKE matchers stop at the first zero.
  EXPECT_EQ(KDRWideLowerCase(std::u16string(u"A\0B", 3)), std::u16string(u"a\0b", 3));
}

// One row of the LIKE table. Escape has no effect while HasEscape is false, so such rows carry 0.
struct LikeCase {
  const char16_t* Str;
  const char16_t* Pattern;
  bool HasEscape;
  char16_t Escape;
  bool CaseInsensitive;
  bool Expected;
};

// The rows with "%%" pin the end-of-string rule. For "a" LIKE "a%%" the string is used up while
// "%%" remains, which is not a lone "%", so the answer is false; for "ab" the first "%" can start
// at "b" and leave the lone "%", so it is true.
const LikeCase LikeCases[] = {
    {u"abc", u"a%", false, 0, false, true},
    {u"abc", u"a_c", false, 0, false, true},
    {u"abc", u"a_", false, 0, false, false},
    {u"abc", u"abc", false, 0, false, true},
    {u"abc", u"ab", false, 0, false, false},     // string left over
    {u"ab", u"abc", false, 0, false, false},     // pattern left over
    {u"a", u"a%", false, 0, false, true},        // the rest is exactly one %
    {u"", u"%", false, 0, false, true},
    {u"", u"_", false, 0, false, false},
    {u"", u"", false, 0, false, true},
    {u"", u"%%", false, 0, false, false},
    {u"a", u"a%%", false, 0, false, false},      // at the end only a lone % matches
    {u"ab", u"a%%", false, 0, false, true},
    {u"abc", u"%c", false, 0, false, true},
    {u"abc", u"%b%", false, 0, false, true},
    {u"abc", u"%%c", false, 0, false, true},
    {u"abc", u"%d%", false, 0, false, false},
    {u"abcabc", u"%bc", false, 0, false, true},
    {u"banana", u"%an%na", false, 0, false, true},
    {u"banana", u"b%n_n_", false, 0, false, true},
    {u"50%", u"50\\%", true, u'\\', false, true},
    {u"500", u"50\\%", true, u'\\', false, false},
    {u"a_b", u"a\\_b", true, u'\\', false, true},
    {u"axb", u"a\\_b", true, u'\\', false, false},
    {u"a\\b", u"a\\\\b", true, u'\\', false, true},
    {u"ab", u"ab\\", true, u'\\', false, false},  // escape at the end compares with nothing
    {u"50%", u"50\\%", false, 0, false, false},   // without ESCAPE the backslash is literal
    {u"50\\x", u"50\\%", false, 0, false, true},
    {u"abc", u"a%", true, u'%', false, true},     // % as escape character stays a wildcard
    {u"a_c", u"a!_c", true, u'!', false, true},
    {u"ABC", u"abc", false, 0, false, false},
    {u"ABC", u"abc", false, 0, true, true},
    {u"ÉTÉ", u"été", false, 0, true, true},
    {u"été", u"ete", false, 0, true, false},      // case only, accents count
    {u"ΣΟΦΟΣ", u"σοφος", false, 0, true, true},   // final sigma
    {u"Ёлка", u"ё%", false, 0, true, true},
    {u"Ёлка", u"ё%", false, 0, false, false},
    {u"x\U0001F600y", u"x__y", false, 0, false, true},  // one unit per _
    {u"tail ", u"tail", false, 0, false, false},  // trailing blanks count
};

TEST(KDRStrUtils, LikeWide) {
  for (const LikeCase& c : LikeCases) {
    EXPECT_EQ(KDRMatchLikeWide(c.Str, c.Pattern, c.HasEscape, c.Escape, c.CaseInsensitive), c.Expected)
        << plat::WideToUtf8(c.Str) << " LIKE " << plat::WideToUtf8(c.Pattern);
  }
}

TEST(KDRStrUtils, LikeAnsi) {
  const plat::AnsiChar backslash = plat::ToAnsiChar('\\');
  EXPECT_TRUE(KDRMatchLikeAnsi("abc"_ansi, "a_c"_ansi, false, {}, false));
  EXPECT_FALSE(KDRMatchLikeAnsi("a"_ansi, "a%%"_ansi, false, {}, false));
  EXPECT_TRUE(KDRMatchLikeAnsi("50%"_ansi, "50\\%"_ansi, true, backslash, false));
  EXPECT_FALSE(KDRMatchLikeAnsi("500"_ansi, "50\\%"_ansi, true, backslash, false));
  EXPECT_TRUE(KDRMatchLikeAnsi("CAFÉ Œuvre"_ansi, "café œ%"_ansi, false, {}, true));
  EXPECT_FALSE(KDRMatchLikeAnsi("CAFÉ"_ansi, "café"_ansi, false, {}, false));
  // "€" must count as one character for "_", as it is a single byte in the ANSI code page.
  EXPECT_TRUE(KDRMatchLikeAnsi("€5"_ansi, "_5"_ansi, false, {}, false));
  // An ANSI escape character above 0x7F.
  EXPECT_TRUE(KDRMatchLikeAnsi("1%"_ansi, "1§%"_ansi, true, "§"_ansi[0], false));
}

TEST(KDRStrUtils, TextsEndAtTheirFirstZero) {
  EXPECT_TRUE(KDRMatchLikeWide(std::u16string(u"ab\0cd", 5), u"ab", false, 0, false));
  // Cut at its zero, the pattern is "a%" and ends in a lone "%". If the zero and "x" were kept,
  // "ab" would not match.
  EXPECT_TRUE(KDRMatchLikeWide(u"ab", std::u16string(u"a%\0x", 4), false, 0, false));
  EXPECT_TRUE(KDRMatchLikeAnsi(plat::AnsiFromBytes("ab\0cd", 5), "a_"_ansi, false, {}, false));
}

// The matcher as the recursion tries it: every split at each "%" in turn.
bool ReferenceLike(std::u16string_view s, std::u16string_view p, bool esc, char16_t e, bool ci) {
  // This test must come before the one for an empty string, or "" LIKE "%" would be false.
  if (p == u"%") return true;
  if (s.empty()) return p.empty();
  if (p.empty()) return false;
  const char16_t c = p[0];
  if (c == u'%') {
    // The empty rest of s is not tried. p.substr(1) is not empty here, and an empty string could
    // match it only if it were "%", which already succeeds at i = 0.
    for (size_t i = 0; i < s.size(); ++i)
      if (ReferenceLike(s.substr(i), p.substr(1), esc, e, ci)) return true;
    return false;
  }
  if (c == u'_') return ReferenceLike(s.substr(1), p.substr(1), esc, e, ci);
  // Wildcards are handled above, so an escape character of "%" or "_" never gets here. After the
  // escape is dropped, p[0] is compared literally even when it is a wildcard.
  if (esc && c == e) {
    p.remove_prefix(1);
    if (p.empty()) return false;
  }
  // Folding stands in for the engine's collation; the two need to agree only on the few characters
  // the random test draws.
  const bool same = ci ? plat::WideCharFold(s[0]) == plat::WideCharFold(p[0]) : s[0] == p[0];
  return same && ReferenceLike(s.substr(1), p.substr(1), esc, e, ci);
}

TEST(KDRStrUtils, LikeAgreesWithTheRecursiveDefinition) {
  // The fixed seed gives the same texts on every run, so a failing round can be repeated.
  std::mt19937 random(20240301);
  const char16_t alphabet[] = {u'a', u'A', u'b', u'%', u'_', u'!'};
  auto text = [&](size_t maxLength, size_t letters) {
    // Lengths run from 0 to maxLength, so empty strings and empty patterns occur too. The letters
    // argument limits the draw to the first entries of the alphabet.
    std::u16string t(random() % (maxLength + 1), u' ');
    for (char16_t& c : t) c = alphabet[random() % letters];
    return t;
  };
  for (int round = 0; round < 4000; ++round) {
    const std::u16string s = text(7, 3);  // letters only: a, A, b
    const std::u16string p = text(6, 6);
    const bool esc = random() % 2;
    const bool ci = random() % 2;
    ASSERT_EQ(KDRMatchLikeWide(s, p, esc, u'!', ci), ReferenceLike(s, p, esc, u'!', ci))
        << plat::WideToUtf8(s) << " LIKE " << plat::WideToUtf8(p) << " esc " << esc << " ci " << ci;
  }
}

TEST(KDRStrUtils, ManyPercentSignsStayPolynomial) {
  // Backtracking over every split would try about C(400, 20) ways here.
  const std::u16string s(400, u'a');
  std::u16string p;
  for (int k = 0; k < 20; ++k) p += u"%a";
  // No "b" occurs in s, so every split has to be ruled out. The pattern has 42 characters, which
  // makes 43 rows of 401 positions, about 17,000 cells.
  EXPECT_FALSE(KDRMatchLikeWide(s, p + u"%b", false, 0, false));
  EXPECT_TRUE(KDRMatchLikeWide(s, p + u"%", false, 0, false));
  EXPECT_TRUE(KDRMatchLikeWide(s + u"b", p + u"%b", false, 0, true));
}

}  // namespace
}  // namespace kdr
