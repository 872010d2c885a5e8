// Tests of the ANSI text type and the code page conversions.
#include "platform/AnsiText.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace plat {
namespace {

// Checks conversions, byte-wise string operations, case mapping and collation on small fixed
// inputs. Expected values come from two sources: Bytes builds them from raw byte values, while
// _ansi literals themselves run through Utf8ToAnsi. A fault in that conversion can therefore also
// show up in the case and comparison tests.
static_assert(!std::is_same_v<AnsiString, std::string>, "ANSI text must not pass for UTF-8 text");
static_assert(sizeof(AnsiChar) == 1);

AnsiString Bytes(std::initializer_list<uint8_t> bytes) {
  AnsiString s;
  for (uint8_t b : bytes) s += ToAnsiChar(b);
  return s;
}

TEST(AnsiText, EveryByteRoundTripsThroughWideText) {
  AnsiString all;
  for (int b = 0; b < 256; ++b) all += ToAnsiChar(static_cast<uint8_t>(b));
  const std::u16string wide = AnsiToWide(all);
  ASSERT_EQ(wide.size(), 256u);
  EXPECT_EQ(WideToAnsi(wide), all);
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
}

TEST(AnsiText, CodePageTable) {
  // Covers both edges of the remapped range: 0x7F and 0xA0 keep their value, 0x80 and 0x9F go
  // through the table.
  const std::pair<uint8_t, char16_t> cases[] = {
      {0x41, u'A'},    {0x7F, 0x7F},    {0x80, u'€'},    {0x81, 0x81},    {0x8A, u'Š'},
      {0x8C, u'Œ'},    {0x91, u'‘'},    {0x96, u'–'},    {0x99, u'™'},    {0x9F, u'Ÿ'},
      {0xA0, 0xA0},    {0xA9, u'©'},    {0xC4, u'Ä'},    {0xDF, u'ß'},    {0xFF, u'ÿ'},
  };
  for (const auto& [byte, unit] : cases) {
    EXPECT_EQ(AnsiCharToWide(ToAnsiChar(byte)), unit) << int(byte);
    AnsiChar back;
    ASSERT_TRUE(TryWideToAnsiChar(unit, back));
    EXPECT_EQ(AnsiByte(back), byte);
  }
  AnsiChar unused;
  EXPECT_FALSE(TryWideToAnsiChar(u'Ж', unused));
  // U+0101 lies just past the directly mapped range; cutting it to its low byte would wrongly give
  // 0x01.
  EXPECT_FALSE(TryWideToAnsiChar(u'ā', unused));
}

TEST(AnsiText, Utf8Conversions) {
  // The literal is split before "5" because a hex escape takes every hex digit that follows it.
  EXPECT_EQ(Utf8ToAnsi("Caf\xC3\xA9 \xE2\x82\xAC" "5"), Bytes({'C', 'a', 'f', 0xE9, ' ', 0x80, '5'}));
  EXPECT_EQ(AnsiToUtf8(Bytes({0xE9, 0x80})), "\xC3\xA9\xE2\x82\xAC");
  // What the code page cannot hold becomes "?", a surrogate pair a single one.
  EXPECT_EQ(WideToAnsi(u"Жx\U0001F600y"), "?x?y"_ansi);
  EXPECT_EQ("é"_ansi, Bytes({0xE9}));
  // The explicit size keeps the zero byte, which a terminated string would end at.
  EXPECT_EQ(AnsiFromBytes("ab\0c", 4), Bytes({'a', 'b', 0, 'c'}));
  EXPECT_EQ(AnsiFromBytes(nullptr, 0), AnsiString());
  EXPECT_EQ(AnsiBytes("ab"_ansi), "ab");
}

TEST(AnsiText, StringOperationsWorkOnBytes) {
  AnsiString s = "b\xC3\xA9"_ansi;  // b é
  s += "a"_ansi;
  EXPECT_EQ(s.size(), 3u);
  EXPECT_EQ(s.find(ToAnsiChar('a')), 2u);
  // Byte order compares unsigned: é (0xE9) sorts after a (0x61).
  EXPECT_GT("\xC3\xA9"_ansi, "a"_ansi);
  EXPECT_EQ(std::char_traits<char>::length(reinterpret_cast<const char*>(s.c_str())), 3u);
}

TEST(AnsiText, CaseMapping) {
  EXPECT_EQ(AnsiUpperCase("abc éÿšœž 1"_ansi), "ABC ÉŸŠŒŽ 1"_ansi);
  EXPECT_EQ(AnsiLowerCase("ABC ÉŸŠŒŽ 1"_ansi), "abc éÿšœž 1"_ansi);
  // Partners outside the code page: the character keeps its form.
  EXPECT_EQ(AnsiUpperCase("µƒß"_ansi), "µƒß"_ansi);
}

TEST(AnsiText, ComparisonUsesTheEngineCollation) {
  EXPECT_LT(CompareAnsiText("e"_ansi, "é"_ansi, false), 0);
  // Plain byte order would fail here: é is 0xE9, f is 0x66.
  EXPECT_LT(CompareAnsiText("é"_ansi, "f"_ansi, false), 0);
  EXPECT_EQ(CompareAnsiText("ÉTÉ"_ansi, "été"_ansi, true), 0);
  // Case only breaks the tie, lower before upper, the reverse of byte order (0xE9 against 0xC9).
  EXPECT_LT(CompareAnsiText("été"_ansi, "ÉTÉ"_ansi, false), 0);
  EXPECT_EQ(CompareAnsiText("Œuvre"_ansi, "œuvre"_ansi, true), 0);
}

}  // namespace
}  // namespace plat
