// Tests of UTF-8/UTF-16 conversion, case mapping and the collation.
#include "platform/WideText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace plat {
namespace {

TEST(WideText, Utf8RoundTripsEveryPlane) {
  const std::u16string wide = u"aé€\U0001F600Ж";
  const std::string utf8 = WideToUtf8(wide);
  EXPECT_EQ(utf8, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xD0\x96");
  EXPECT_EQ(Utf8ToWide(utf8), wide);
  EXPECT_EQ(Utf8ToWide(""), u"");
}

TEST(WideText, MalformedTextBecomesReplacementCharacters) {
  const std::pair<std::string, std::u16string> cases[] = {
      {"a\x80z", u"a\uFFFDz"},               // stray continuation byte
      {"\xC3", u"\uFFFD"},                   // cut-off sequence at the end
      {"\xC3(", u"\uFFFD("},                 // lead byte without continuation
      {"\xC0\xAF", u"\uFFFD\uFFFD"},         // overlong lead bytes are never valid
      {"\xE0\x80\xAF", u"\uFFFD"},           // overlong three-byte form
      {"\xED\xA0\x80", u"\uFFFD"},           // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD"},       // above U+10FFFF
      {"\xFF", u"\uFFFD"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Utf8ToWide(in), out) << in.size();
  EXPECT_EQ(WideToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(WideToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
}

TEST(WideText, CaseMappingCoversTheEuropeanScripts) {
  struct Case {
    char16_t Lower, Upper;
  };
  const Case pairs[] = {
      {u'a', u'A'}, {u'z', u'Z'}, {u'à', u'À'}, {u'þ', u'Þ'}, {u'ÿ', u'Ÿ'},
      {u'ā', u'Ā'}, {u'ł', u'Ł'}, {u'ž', u'Ž'}, {u'œ', u'Œ'}, {u'ŋ', u'Ŋ'},
      {u'α', u'Α'}, {u'ω', u'Ω'}, {u'ά', u'Ά'}, {u'ώ', u'Ώ'}, {u'ϊ', u'Ϊ'},
      {u'а', u'А'}, {u'я', u'Я'}, {u'ё', u'Ё'}, {u'ђ', u'Ђ'}, {u'џ', u'Џ'},
      {u'ѣ', u'Ѣ'}, {u'ґ', u'Ґ'}, {u'ӑ', u'Ӑ'}, {u'ẁ', u'Ẁ'}, {u'ａ', u'Ａ'},
  };
  for (const Case& c : pairs) {
    EXPECT_EQ(WideCharUpper(c.Lower), c.Upper) << int(c.Lower);
    EXPECT_EQ(WideCharLower(c.Upper), c.Lower) << int(c.Upper);
    EXPECT_EQ(WideCharUpper(c.Upper), c.Upper);
    EXPECT_EQ(WideCharLower(c.Lower), c.Lower);
  }
  // One-way and caseless units.
  EXPECT_EQ(WideCharUpper(u'ß'), u'ß');
  EXPECT_EQ(WideCharUpper(u'ς'), u'Σ');
  EXPECT_EQ(WideCharLower(u'Σ'), u'σ');
  EXPECT_EQ(WideCharUpper(u'µ'), u'Μ');
  EXPECT_EQ(WideCharUpper(u'ı'), u'I');
  EXPECT_EQ(WideCharLower(u'İ'), u'i');
  EXPECT_EQ(WideCharUpper(u'ſ'), u'S');
  EXPECT_EQ(WideCharUpper(u'ΐ'), u'ΐ');
  EXPECT_EQ(WideCharUpper(u'1'), u'1');
  EXPECT_EQ(WideCharUpper(u'中'), u'中');
  EXPECT_EQ(WideCharUpper(char16_t(0xD83D)), char16_t(0xD83D));
  // Folding joins the one-way partners.
  EXPECT_EQ(WideCharFold(u'ς'), u'σ');
  EXPECT_EQ(WideCharFold(u'Σ'), u'σ');
  EXPECT_EQ(WideCharFold(u'ſ'), u's');
  EXPECT_EQ(WideCharFold(u'ı'), u'i');
}

TEST(WideText, BufferMappingChangesOnlyTheGivenLength) {
  std::u16string s = u"Straße привет Ωmega";
  CharUpperBuffW(s.data(), 6);
  EXPECT_EQ(s, u"STRAßE привет Ωmega");
  CharUpperBuffW(s.data(), s.size());
  EXPECT_EQ(s, u"STRAßE ПРИВЕТ ΩMEGA");
  CharLowerBuffW(s.data(), s.size());
  EXPECT_EQ(s, u"straße привет ωmega");
  CharLowerBuffW(nullptr, 0);
}

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

TEST(WideText, CollationCases) {
  struct Case {
    std::u16string Left, Right;
    bool IgnoreCase;
    int Expected;
  };
  const Case cases[] = {
      {u"", u"", false, 0},
      {u"", u"a", false, -1},
      {u"abc", u"abc", false, 0},
      {u"abc", u"abd", false, -1},
      {u"ab", u"abc", false, -1},
      {u"abc", u"ABC", true, 0},
      {u"abc", u"ABC", false, -1},         // lower case first
      {u"a", u"B", false, -1},             // letters before case
      {u"B", u"a", true, 1},
      {u"Abc", u"abd", false, -1},         // primary difference beats case
      {u"a ", u"a", false, 1},             // trailing blanks count
      {u"x-y", u"x y", false, 1},          // hyphen is an ordinary symbol
      {u"1", u"a", false, -1},             // digits before letters
      {u"!", u"0", false, -1},             // symbols before digits
      {u"[", u"a", false, -1},
      {u"~", u"0", false, -1},
      {u"e", u"é", false, -1},             // accent is secondary
      {u"é", u"f", false, -1},             // accented letters sort with their base
      {u"éa", u"eb", false, -1},           // primary level decides over the whole text first
      {u"é", u"É", true, 0},
      {u"é", u"e", true, 1},               // ignoring case does not ignore accents
      {u"z", u"ß", false, -1},
      {u"ž", u"z", false, 1},
      {u"zz", u"ža", false, 1},
      {u"ΣΟΦΙΑ", u"σοφια", true, 0},
      {u"σοφος", u"σοφοσ", true, 0},       // final sigma folds to sigma
      {u"σοφος", u"σοφοσ", false, -1},
      {u"ά", u"α", true, 1},
      {u"ά", u"β", false, -1},
      {u"z", u"α", false, -1},             // Latin before Greek before Cyrillic
      {u"ω", u"а", false, -1},
      {u"ёж", u"еа", false, 1},            // io sorts as ie
      {u"ёж", u"ез", false, -1},
      {u"й", u"и", true, 1},               // short i is a letter of its own
      {u"йа", u"иб", false, 1},
      {u"ПРИВЕТ", u"привет", true, 0},
      {u"a\U0001F600", u"a\uFFFD", false, -1},  // beyond the tables: code order
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.Left) + " vs " + WideToUtf8(c.Right));
    EXPECT_EQ(Sign(CompareWideText(c.Left, c.Right, c.IgnoreCase)), c.Expected);
    EXPECT_EQ(Sign(CompareWideText(c.Right, c.Left, c.IgnoreCase)), -c.Expected);
  }
}

TEST(WideText, CollationIsATotalOrder) {
  // Sorting a mixed list gives a fixed result and the order is transitive.
  std::vector<std::u16string> words = {u"b", u"B", u"a", u"A", u"á", u"Á", u"ab", u"Ab", u"a b",
                                       u"a-b", u"10", u"9", u"", u" ", u"ж", u"Ж", u"ё", u"е", u"ω"};
  for (bool ignoreCase : {false, true}) {
    std::stable_sort(words.begin(), words.end(), [&](const std::u16string& x, const std::u16string& y) {
      return CompareWideText(x, y, ignoreCase) < 0;
    });
    for (size_t i = 0; i < words.size(); ++i)
      for (size_t j = i + 1; j < words.size(); ++j)
        EXPECT_LE(CompareWideText(words[i], words[j], ignoreCase), 0) << i << " " << j;
  }
  std::stable_sort(words.begin(), words.end(), [](const std::u16string& x, const std::u16string& y) {
    return CompareWideText(x, y, false) < 0;
  });
  const std::vector<std::u16string> expected = {u"", u" ", u"10", u"9", u"a", u"A", u"á", u"Á", u"a b",
                                                u"a-b", u"ab", u"Ab", u"b", u"B", u"ω", u"е", u"ё", u"ж", u"Ж"};
  EXPECT_EQ(words, expected);
}

}  // namespace
}  // namespace plat
