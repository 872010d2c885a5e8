// PassGen: drawing passwords from the chosen classes.
#include "app/shell/PassGen.h"

#include <QRandomGenerator>
#include <QString>

#include <algorithm>

#include "app/shell/Settings.h"

namespace qbx {
namespace {

// Vowels and consonants are kept apart for the pronounceable rule. Y counts as a vowel, which
// gives 6 vowels and 20 consonants.
const std::u32string kUpperVowels = U"AEIOUY";
const std::u32string kUpperConsonants = U"BCDFGHJKLMNPQRSTVWXZ";
const std::u32string kLowerVowels = U"aeiouy";
const std::u32string kLowerConsonants = U"bcdfghjklmnpqrstvwxz";
const std::u32string kDigits = U"0123456789";
const std::u32string kSpecial = U"!@#$%^&*()-_+=|\\/<>:;\"'`~,.?";

// Folds a to z to upper case before the lookup. Letters outside A to Z, such as those from the
// user's own set, never count as consonants.
bool IsConsonant(char32_t C) {
  if (C >= U'a' && C <= U'z') C = C - U'a' + U'A';
  return kUpperConsonants.find(C) != std::u32string::npos;
}

bool HasDigit(const std::u32string& S) {
  return std::any_of(S.begin(), S.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; });
}

uint32_t SystemDraw(uint32_t Bound) { return QRandomGenerator::system()->bounded(Bound); }

}  // namespace

// The own set is converted to UTF-32 so that each code point is one element of the pool and counts
// as one towards the length.
TPassGenRules TPassGenRules::FromSettings(const TSettings& Settings) {
  TPassGenRules r;
  r.UpperCase = Settings.PassGenUpperCase;
  r.LowerCase = Settings.PassGenLowerCase;
  r.Numerals = Settings.PassGenNumerals;
  r.Special = Settings.PassGenSpecial;
  r.Other = Settings.PassGenOther;
  r.OtherSet = QString::fromStdString(Settings.PassGenOtherSet).toStdU32String();
  r.Pronounceable = Settings.PassGenPronounceable;
  r.NoDoubles = Settings.PassGenNoDoubles;
  // The setting is one byte.
  r.Length = std::clamp<int32_t>(Settings.PassGenLength, 0, 255);
  return r;
}

// The order decides which character a drawn number picks: with upper case and digits the pool has
// 36 characters, 0 being A, 6 being B and 26 the digit 0.
std::u32string TPassGenRules::Pool() const {
  std::u32string pool;
  if (UpperCase) pool += kUpperVowels + kUpperConsonants;
  if (LowerCase) pool += kLowerVowels + kLowerConsonants;
  if (Numerals) pool += kDigits;
  if (Special) pool += kSpecial;
  if (Other) pool += OtherSet;
  return pool;
}

// Vowels in the user's own set are not included, so without a letter class this is empty and
// MakeOne skips the pronounceable rule.
std::u32string TPassGenRules::VowelPool() const {
  std::u32string vowels;
  if (UpperCase) vowels += kUpperVowels;
  if (LowerCase) vowels += kLowerVowels;
  return vowels;
}

TPasswordGenerator::TPasswordGenerator(TDraw Draw) : FDraw(Draw ? std::move(Draw) : TDraw(SystemDraw)) {}

// A length of 0 with a pool that is not empty still gives Count passwords, all of them empty
// strings.
std::vector<std::u32string> TPasswordGenerator::Generate(const TPassGenRules& Rules) {
  std::vector<std::u32string> passwords;
  const std::u32string pool = Rules.Pool();
  if (pool.empty()) return passwords;
  const std::u32string vowels = Rules.VowelPool();
  for (int i = 0; i < Count; ++i) passwords.push_back(MakeOne(Rules, pool, vowels));
  return passwords;
}

std::u32string TPasswordGenerator::MakeOne(const TPassGenRules& Rules, const std::u32string& Pool,
                                           const std::u32string& Vowels) {
  // A pool of one distinct character cannot avoid doubles: the rule then
  // does not apply, where it would draw for ever.
  const bool noDoubles =
      Rules.NoDoubles && std::any_of(Pool.begin(), Pool.end(), [&](char32_t c) { return c != Pool[0]; });
  const size_t length = static_cast<size_t>(std::max<int32_t>(Rules.Length, 0));
  std::u32string password;
  // Counts the characters kept, not the draws, because a discarded double adds nothing.
  while (password.size() < length) {
    // Drawn even when a vowel then replaces it, so such a place uses two draws. From the
    // upper-case pool, 6, 7, 2, 0 gives B, then C replaced by I, then A: "BIA".
    char32_t c = DrawFrom(Pool);
    // After a consonant comes a vowel, when the chosen letters offer one.
    if (Rules.Pronounceable && !password.empty() && IsConsonant(password.back()) && !Vowels.empty())
      c = DrawFrom(Vowels);
    // Starts the place afresh. The loop can end, since noDoubles means the pool holds a second
    // character, and a vowel never equals the consonant before it.
    if (noDoubles && !password.empty() && c == password.back()) continue;
    password += c;
  }
  // The forced digit comes last; the password held no digit, so it makes no double.
  if (Rules.Numerals && length >= 2 && !HasDigit(password)) {
    // Any place may be chosen, so the digit can stand where a vowel followed a consonant. "AEI"
    // with the draws 1 and 7 becomes "A7I".
    const uint32_t at = FDraw(static_cast<uint32_t>(password.size()));
    password[at] = DrawFrom(kDigits);
  }
  return password;
}

}  // namespace qbx
