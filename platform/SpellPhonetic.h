// SpellPhonetic: phonetic suggestions. A word is reduced to a key of its
// sounds by the rules of its dictionary's language, so that a word spelt as
// it sounds ("fonetik") finds the words that sound alike ("phonetic") even
// where their letters are far apart. English and Russian have rules of their
// own; words of other languages keep their letters, with doubled letters
// made single and the vowels after the first letter dropped.
//
// The matching is bounded by three settings:
//   MaxDistance  the largest edit distance between the two keys;
//   Divisor      a key of n sounds allows at most n / Divisor of that
//                distance, so that short words do not match every short word;
//   Depth        the first Depth sounds of the keys must agree (the search
//                of the keys branches only below that depth).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum class TPhoneticLanguage { English, Russian, Other };

struct TPhoneticSettings {
  size_t MaxDistance = 2;
  size_t Divisor = 2;
  size_t Depth = 2;
};

// The edit distance of A and B, or Limit + 1 once it is beyond Limit.
size_t SpellEditDistance(std::u16string_view A, std::u16string_view B, size_t Limit);

// The language of a word list by its file's base name ("en_US", "ru_RU").
TPhoneticLanguage PhoneticLanguageOf(std::string_view ListName);

// The key of Word (UTF-8, any case) by the rules of Language.
std::u16string PhoneticKey(std::string_view Word, TPhoneticLanguage Language);

// The words of one word list by their keys.
class TPhoneticIndex {
public:
  explicit TPhoneticIndex(TPhoneticLanguage Language) : FLanguage(Language) {}

  TPhoneticLanguage Language() const { return FLanguage; }
  size_t Size() const { return FEntries.size(); }

  // Adds Word when it is a usable word with a key.
  void Add(std::string_view Word);
  // Adds the words of a word file: a first line with the count, then a
  // word a line, each ending at its first unescaped "/" (its affix flags),
  // tab or blank. Lines that are no usable word are skipped.
  void AddWordFile(std::string_view Text);

  // The words that sound like Word under Settings, other than Word itself:
  // the nearest keys first, then the nearest spellings; at most Limit.
  std::vector<std::string> Matches(std::string_view Word, const TPhoneticSettings& Settings, size_t Limit) const;

private:
  struct TEntry {
    std::u16string Key;
    std::string Word;
  };
  TPhoneticLanguage FLanguage;
  std::vector<TEntry> FEntries;
  // The entries by the first FIndexedDepth sounds of their keys; made at
  // the first search, again when a search asks for another depth or words
  // were added since.
  mutable size_t FIndexedDepth = 0;
  mutable size_t FIndexedCount = 0;
  mutable std::map<std::u16string, std::vector<size_t>> FByPrefix;
};

}  // namespace plat
