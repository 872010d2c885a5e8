// Tests of the password rules: the pool and its order, the pronounceable
// rule, no doubles, the forced digit, the edge cases of empty pools and
// lengths, checked over many draws of the real generator, and the exact
// order of the draws with a scripted source.
#include "app/shell/PassGen.h"

#include <gtest/gtest.h>

#include <deque>

#include "app/shell/Settings.h"

namespace qbx {
namespace {

const std::u32string kVowels = U"AEIOUYaeiouy";
const std::u32string kSpecial = U"!@#$%^&*()-_+=|\\/<>:;\"'`~,.?";

bool In(const std::u32string& Set, char32_t C) { return Set.find(C) != std::u32string::npos; }
bool IsDigit(char32_t C) { return C >= U'0' && C <= U'9'; }
bool IsConsonant(char32_t C) {
  return In(U"BCDFGHJKLMNPQRSTVWXZbcdfghjklmnpqrstvwxz", C);
}

TPassGenRules Only(bool Upper, bool Lower, bool Digits, bool Special, int32_t Length) {
  TPassGenRules r;
  r.UpperCase = Upper;
  r.LowerCase = Lower;
  r.Numerals = Digits;
  r.Special = Special;
  r.Pronounceable = false;
  r.Length = Length;
  return r;
}

// Many generations of the real generator.
std::vector<std::u32string> Many(const TPassGenRules& Rules, int Rounds = 40) {
  TPasswordGenerator g;
  std::vector<std::u32string> all;
  for (int i = 0; i < Rounds; ++i) {
    std::vector<std::u32string> some = g.Generate(Rules);
    EXPECT_EQ(some.size(), static_cast<size_t>(TPasswordGenerator::Count));
    all.insert(all.end(), some.begin(), some.end());
  }
  return all;
}

TEST(PassGen, ThePoolInItsOrder) {
  TPassGenRules r = Only(true, true, true, true, 10);
  r.Other = true;
  r.OtherSet = U"aé€";
  EXPECT_EQ(r.Pool(), U"AEIOUYBCDFGHJKLMNPQRSTVWXZaeiouybcdfghjklmnpqrstvwxz0123456789" + kSpecial + U"aé€");
  EXPECT_EQ(kSpecial.size(), 28u);
  EXPECT_EQ(r.VowelPool(), U"AEIOUYaeiouy");
  EXPECT_EQ(Only(false, true, false, false, 1).VowelPool(), U"aeiouy");
  EXPECT_EQ(Only(false, false, true, false, 1).VowelPool(), U"");
}

TEST(PassGen, DefaultsArePronounceableWithADigit) {
  TPassGenRules r;  // upper, lower, digits, pronounceable, length 10
  for (const std::u32string& p : Many(r)) {
    ASSERT_EQ(p.size(), 10u);
    EXPECT_TRUE(std::any_of(p.begin(), p.end(), IsDigit));
    for (size_t i = 1; i < p.size(); ++i) {
      // A vowel follows each consonant, unless the forced digit took its place.
      if (IsConsonant(p[i - 1])) {
        EXPECT_TRUE(In(kVowels, p[i]) || IsDigit(p[i]));
      }
    }
    for (char32_t c : p) EXPECT_TRUE(In(r.Pool(), c));
  }
}

TEST(PassGen, EdgeCasesOfClassesAndLengths) {
  struct Case {
    const char* name;
    TPassGenRules rules;
    std::function<bool(const std::u32string&)> holds;
  };
  TPassGenRules ownConsonants = Only(false, false, false, false, 12);
  ownConsonants.Other = true;
  ownConsonants.OtherSet = U"bcd";
  ownConsonants.Pronounceable = true;
  TPassGenRules single = Only(false, false, false, false, 5);
  single.Other = true;
  single.OtherSet = U"x";
  single.NoDoubles = true;
  TPassGenRules upperNoDoubles = Only(true, false, false, false, 30);
  upperNoDoubles.NoDoubles = true;
  TPassGenRules pronounceableNoDoubles = upperNoDoubles;
  pronounceableNoDoubles.Pronounceable = true;
  auto noNeighbours = [](const std::u32string& p) {
    for (size_t i = 1; i < p.size(); ++i)
      if (p[i] == p[i - 1]) return false;
    return p.size() == 30;
  };
  const Case cases[] = {
      {"only digits, length 6", Only(false, false, true, false, 6),
       [](const std::u32string& p) { return p.size() == 6 && std::all_of(p.begin(), p.end(), IsDigit); }},
      {"only special, length 8: no digit is forced", Only(false, false, false, true, 8),
       [](const std::u32string& p) {
         return p.size() == 8 && std::all_of(p.begin(), p.end(), [](char32_t c) { return In(kSpecial, c); });
       }},
      {"length 0", Only(true, true, true, false, 0), [](const std::u32string& p) { return p.empty(); }},
      {"no doubles over upper case", upperNoDoubles, noNeighbours},
      {"no doubles, pronounceable", pronounceableNoDoubles, noNeighbours},
      {"own consonants without letter classes stay as drawn", ownConsonants,
       [](const std::u32string& p) {
         return p.size() == 12 && std::all_of(p.begin(), p.end(), [](char32_t c) { return In(U"bcd", c); });
       }},
      {"one distinct character cannot avoid doubles", single, [](const std::u32string& p) { return p == U"xxxxx"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::u32string& p : Many(c.rules, 10)) EXPECT_TRUE(c.holds(p));
  }
}

TEST(PassGen, LengthOneForcesNoDigit) {
  const std::vector<std::u32string> all = Many(Only(true, false, true, false, 1));
  // 26 letters against 10 digits: some single letters stand alone.
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const std::u32string& p) { return !IsDigit(p[0]); }));
  for (const std::u32string& p : all) EXPECT_EQ(p.size(), 1u);
}

TEST(PassGen, NothingToDrawFromMakesNothing) {
  TPasswordGenerator g;
  EXPECT_TRUE(g.Generate(Only(false, false, false, false, 10)).empty());
  TPassGenRules otherEmpty = Only(false, false, false, false, 10);
  otherEmpty.Other = true;
  EXPECT_TRUE(g.Generate(otherEmpty).empty());
  // The own set counts only when its class is chosen.
  TPassGenRules unchosen = Only(false, false, false, false, 10);
  unchosen.OtherSet = U"abc";
  EXPECT_TRUE(g.Generate(unchosen).empty());
}

// A source that gives the scripted numbers and records each bound asked.
struct TScript {
  std::deque<uint32_t> Numbers;
  std::vector<uint32_t> Bounds;
  TPasswordGenerator::TDraw Draw() {
    return [this](uint32_t Bound) {
      Bounds.push_back(Bound);
      uint32_t n = Numbers.front();
      Numbers.pop_front();
      EXPECT_LT(n, Bound);
      return n;
    };
  }
};

TEST(PassGen, TheOrderOfTheDraws) {
  struct Case {
    const char* name;
    TPassGenRules rules;
    std::deque<uint32_t> numbers;
    std::u32string password;
    std::vector<uint32_t> bounds;
  };
  TPassGenRules pronounceable = Only(true, false, false, false, 3);
  pronounceable.Pronounceable = true;
  TPassGenRules noDoubles = Only(true, false, false, false, 2);
  noDoubles.NoDoubles = true;
  const Case cases[] = {
      // B; C drawn and replaced by the vowel I; A after a vowel stays.
      {"a vowel replaces the draw after a consonant", pronounceable, {6, 7, 2, 0}, U"BIA", {26, 26, 6, 26}},
      // A E I holds no digit: place 1 becomes the digit 7.
      {"the forced digit", Only(true, false, true, false, 3), {0, 1, 2, 1, 7}, U"A7I", {36, 36, 36, 3, 10}},
      // The second A is discarded and drawn again.
      {"a double is drawn again", noDoubles, {0, 0, 1}, U"AE", {26, 26, 26}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TScript script{c.numbers, {}};
    TPasswordGenerator g(script.Draw());
    EXPECT_EQ(g.MakeOne(c.rules, c.rules.Pool(), c.rules.VowelPool()), c.password);
    EXPECT_EQ(script.Bounds, c.bounds);
    EXPECT_TRUE(script.Numbers.empty());
  }
}

TEST(PassGen, RulesFromTheSettings) {
  TSettings s;
  s.PassGenUpperCase = false;
  s.PassGenSpecial = true;
  s.PassGenOther = true;
  s.PassGenOtherSet = "äö€日";
  s.PassGenNoDoubles = true;
  s.PassGenPronounceable = false;
  s.PassGenLength = 300;
  const TPassGenRules r = TPassGenRules::FromSettings(s);
  EXPECT_FALSE(r.UpperCase);
  EXPECT_TRUE(r.LowerCase);
  EXPECT_TRUE(r.Special);
  EXPECT_EQ(r.OtherSet, U"äö€日");
  EXPECT_TRUE(r.NoDoubles);
  EXPECT_FALSE(r.Pronounceable);
  EXPECT_EQ(r.Length, 255) << "the setting is one byte";
}

}  // namespace
}  // namespace qbx
