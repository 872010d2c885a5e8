// PassGen: the rules by which generated passwords are made. The pool is the
// chosen character classes joined in a fixed order (upper-case letters,
// lower-case letters, digits, special symbols, the user's own characters);
// a character in two chosen classes is drawn more often. A pronounceable
// password follows every consonant with a vowel; without doubles no
// character equals the one before it; with digits chosen, a password of two
// or more characters that holds no digit gets one at a random place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qbx {

struct TSettings;

// What the [PassGen] settings choose.
struct TPassGenRules {
  bool UpperCase = true, LowerCase = true, Numerals = true, Special = false, Other = false;
  std::u32string OtherSet;  // the user's own characters, as typed
  bool Pronounceable = true, NoDoubles = false;
  int32_t Length = 10;

  static TPassGenRules FromSettings(const TSettings& Settings);
  // The characters to draw from, and the vowels of the chosen letter classes.
  std::u32string Pool() const;
  std::u32string VowelPool() const;
};

class TPasswordGenerator {
public:
  // Passwords made at a time.
  static constexpr int Count = 14;
  // A number from 0 to Bound - 1, each equally likely.
  using TDraw = std::function<uint32_t(uint32_t Bound)>;

  // Draw: the source of the draws; by default the system's cryptographically
  // secure generator.
  explicit TPasswordGenerator(TDraw Draw = {});

  // Count passwords by Rules; none when the pool is empty.
  std::vector<std::u32string> Generate(const TPassGenRules& Rules);
  // One password by Rules from a pool that is not empty.
  std::u32string MakeOne(const TPassGenRules& Rules, const std::u32string& Pool, const std::u32string& Vowels);

private:
  char32_t DrawFrom(const std::u32string& From) { return From[FDraw(static_cast<uint32_t>(From.size()))]; }

  TDraw FDraw;
};

}  // namespace qbx
