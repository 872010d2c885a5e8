// Tests of the numbered code page conversions.
#include "platform/CodePages.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

TEST(CodePages, DecodesEachPageByItsOwnTable) {
  struct Case {
    uint32_t CodePage;
    std::string Bytes;
    std::u16string Wide;
  } cases[] = {
      {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", u"Привет"},
      {1252, "caf\xE9 \x80", u"café €"},
      {1250, "\x8A\xE8", u"Šč"},
      {866, "\x8F\xE0\xA8", u"При"},
      {65001, "\xD0\x9F\xC3\xA9", u"Пé"},
      {932, "\x93\xFA\x96\x7B", u"日本"},
      {1252, "", u""},
  };
  for (const Case& c : cases) {
    std::u16string out;
    ASSERT_TRUE(CodePageToWide(c.CodePage, c.Bytes, out)) << c.CodePage;
    EXPECT_EQ(out, c.Wide) << c.CodePage;
  }
}

TEST(CodePages, UndefinedBytesBecomeReplacementCharactersAndTheRestStays) {
  std::u16string out;
  // 0x98 is the one byte that Windows-1251 leaves undefined; a lead byte of
  // Shift-JIS at the end has no trail byte.
  ASSERT_TRUE(CodePageToWide(1251, "A\x98" "B", out));
  EXPECT_EQ(out, u"A\uFFFDB");
  ASSERT_TRUE(CodePageToWide(932, "A\x93", out));
  EXPECT_EQ(out, u"A\uFFFD");
}

TEST(CodePages, EncodesWithTheDefaultCharacterForWhatThePageLacks) {
  struct Case {
    uint32_t CodePage;
    std::u16string Wide;
    std::string Bytes;
  } cases[] = {
      {1251, u"Привет", "\xCF\xF0\xE8\xE2\xE5\xF2"},
      {1252, u"Привет é", "?????? \xE9"},
      {1251, u"é ы", "? \xFB"},
      {1252, u"a\U0001F600b", "a?b"},  // a surrogate pair is one character
      {1251, u"\xD800x", "?x"},        // a lone surrogate
      {932, u"日x", "\x93\xFAx"},
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_TRUE(WideToCodePage(c.CodePage, c.Wide, '?', out)) << c.CodePage;
    EXPECT_EQ(out, c.Bytes) << c.CodePage;
  }
}

TEST(CodePages, UnknownPagesAreRefused) {
  std::u16string wide = u"x";
  std::string bytes = "x";
  EXPECT_FALSE(IsKnownCodePage(12345));
  EXPECT_FALSE(CodePageToWide(12345, "abc", wide));
  EXPECT_TRUE(wide.empty());
  EXPECT_FALSE(WideToCodePage(0, u"abc", '?', bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_TRUE(IsKnownCodePage(1251));
  EXPECT_TRUE(IsKnownCodePage(1252));
}

}  // namespace
}  // namespace plat
