// Tests of the phonetic keys of English and Russian words and of the bounded
// search of a word list by them.
#include "platform/SpellPhonetic.h"

#include <gtest/gtest.h>

#include "platform/WideText.h"

namespace plat {
namespace {

using Words = std::vector<std::string>;

std::string Key(std::string_view Word, TPhoneticLanguage L) { return WideToUtf8(PhoneticKey(Word, L)); }

TEST(SpellPhonetic, WordsThatSoundAlikeShareTheirKey) {
  struct TCase {
    const char* Heard;
    const char* Written;
    TPhoneticLanguage Language;
  };
  const TCase cases[] = {
      {"fonetik", "phonetic", TPhoneticLanguage::English},
      {"nolij", "knowledge", TPhoneticLanguage::English},
      {"fisiks", "physics", TPhoneticLanguage::English},
      {"rite", "write", TPhoneticLanguage::English},
      {"nashun", "nation", TPhoneticLanguage::English},
      {"lam", "lamb", TPhoneticLanguage::English},
      {"Kat", "cat", TPhoneticLanguage::English},
      {"sity", "city", TPhoneticLanguage::English},
      {"сдесь", "здесь", TPhoneticLanguage::Russian},
      {"малако", "молоко", TPhoneticLanguage::Russian},
      {"чесный", "честный", TPhoneticLanguage::Russian},
      {"зуп", "зуб", TPhoneticLanguage::Russian},
      {"учитса", "учиться", TPhoneticLanguage::Russian},
      {"ёлка", "елка", TPhoneticLanguage::Russian},
      {"Hallo", "halo", TPhoneticLanguage::Other},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Key(c.Heard, c.Language), Key(c.Written, c.Language)) << c.Heard << " / " << c.Written;
    EXPECT_FALSE(Key(c.Written, c.Language).empty()) << c.Written;
  }
  // Different sounds keep different keys.
  EXPECT_NE(Key("cat", TPhoneticLanguage::English), Key("sat", TPhoneticLanguage::English));
  EXPECT_NE(Key("дом", TPhoneticLanguage::Russian), Key("том", TPhoneticLanguage::Russian));
  EXPECT_EQ(Key("", TPhoneticLanguage::English), "");
}

TEST(SpellPhonetic, TheLanguageOfAListComesFromItsName) {
  EXPECT_EQ(PhoneticLanguageOf("en_US"), TPhoneticLanguage::English);
  EXPECT_EQ(PhoneticLanguageOf("EN-gb.dic"), TPhoneticLanguage::English);
  EXPECT_EQ(PhoneticLanguageOf("ru_RU.dic"), TPhoneticLanguage::Russian);
  EXPECT_EQ(PhoneticLanguageOf("de_DE"), TPhoneticLanguage::Other);
  EXPECT_EQ(PhoneticLanguageOf("english"), TPhoneticLanguage::Other);
  EXPECT_EQ(PhoneticLanguageOf("e"), TPhoneticLanguage::Other);
}

TEST(SpellPhonetic, AWordFileGivesItsWordsWithoutFlags) {
  TPhoneticIndex index(TPhoneticLanguage::English);
  index.AddWordFile("5\nphonetic/SM\nphonemic\tpo:adj\r\nand\\/or/X\n\n" + std::string(300, 'a') + "\nbad\x01word\n");
  EXPECT_EQ(index.Size(), 3u);
  EXPECT_EQ(index.Matches("andor", {}, 10), Words{"and/or"});
  // A list without its count line starts with a word.
  TPhoneticIndex bare(TPhoneticLanguage::English);
  bare.AddWordFile("phonetic\n12\n");
  EXPECT_EQ(bare.Size(), 1u);
}

TEST(SpellPhonetic, TheSettingsBoundTheMatches) {
  TPhoneticIndex index(TPhoneticLanguage::English);
  for (const char* w : {"phonetic", "phonetics", "frenetic", "fanatic", "kinetic", "phone", "cat", "cut"}) index.Add(w);
  // "fntk": "phonetic" and "fanatic" have the key itself, "phonetics" is
  // one sound away and "phone" two; "frenetic" ("frntk") is one away but
  // begins otherwise, as "kinetic" does.
  const TPhoneticSettings defaults;
  EXPECT_EQ(index.Matches("fonetik", defaults, 10), (Words{"fanatic", "phonetic", "phonetics", "phone"}));
  EXPECT_EQ(index.Matches("fonetik", defaults, 2), (Words{"fanatic", "phonetic"}));
  EXPECT_EQ(index.Matches("fonetik", {1, 2, 2}, 10), (Words{"fanatic", "phonetic", "phonetics"}));
  EXPECT_EQ(index.Matches("fonetik", {0, 2, 2}, 10), (Words{"fanatic", "phonetic"}));
  // Divisor: a key of four sounds allows 4 / 4 = 1 of the distance.
  EXPECT_EQ(index.Matches("fonetik", {2, 4, 2}, 10), (Words{"fanatic", "phonetic", "phonetics"}));
  // Depth: with one sound to agree on "frenetic" comes (nearer in spelling
  // than "phonetics"); with three "phone" no longer agrees.
  EXPECT_EQ(index.Matches("fonetik", {2, 2, 1}, 10), (Words{"fanatic", "phonetic", "frenetic", "phonetics", "phone"}));
  EXPECT_EQ(index.Matches("fonetik", {2, 2, 3}, 10), (Words{"fanatic", "phonetic", "phonetics"}));
  // The nearest spelling first among equal keys; the word itself is no suggestion.
  EXPECT_EQ(index.Matches("kat", defaults, 10), (Words{"cat", "cut"}));
  EXPECT_EQ(index.Matches("Cat", defaults, 10), Words{"cut"});
}

}  // namespace
}  // namespace plat
