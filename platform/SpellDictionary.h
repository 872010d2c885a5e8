// SpellDictionary: a custom spelling dictionary of the user, with its three
// lists: added words (always correct), auto-correct pairs (a word and the
// word that replaces it) and excluded words (always wrong).
//
// File layout (little-endian):
//   offset size  meaning
//   0      4     magic "QBXU"
//   4      2     version, 1
//   6      2     zero
//   8      4     count of added words, then each word
//   ..     4     count of auto-correct pairs, then each pair's word and replacement
//   ..     4     count of excluded words, then each word
// A word is as SpellFile writes it. Nothing follows the last list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SpellFile.h"

namespace plat {

struct TAutoCorrectPair {
  std::string Word, Replacement;
  bool operator==(const TAutoCorrectPair&) const = default;
};

class TCustomDictionary {
public:
  static constexpr size_t MaxWordBytes = MaxSpellWordBytes;

  // FileName: the full path of the file it is loaded from and saved to.
  explicit TCustomDictionary(std::string FileName = {}) : FFile(std::move(FileName), "custom dictionary") {}

  const std::string& FileName() const { return FFile.FileName(); }

  // The lists in the order the words were added.
  const std::vector<std::string>& IgnoreWords() const { return FIgnore; }
  const std::vector<TAutoCorrectPair>& AutoCorrectPairs() const { return FPairs; }
  const std::vector<std::string>& ExcludeWords() const { return FExclude; }

  // Add and remove: false when the word (the pair) is not usable (empty, too
  // long, a control character) or is already there, or is not there to remove.
  bool AddIgnore(std::string_view Word);
  bool RemoveIgnore(std::string_view Word);
  bool AddAutoCorrect(std::string_view Word, std::string_view Replacement);
  bool RemoveAutoCorrect(std::string_view Word, std::string_view Replacement);
  bool AddExclude(std::string_view Word);
  bool RemoveExclude(std::string_view Word);

  // Whether Word is an added (an excluded) word, letters compared without case.
  bool IsIgnored(std::string_view Word) const;
  bool IsExcluded(std::string_view Word) const;
  // The replacement of the first pair for exactly Word; nullptr when none.
  const std::string* AutoCorrection(std::string_view Word) const;

  // Reads FileName; a missing file is an empty dictionary. Raises
  // ESpellDictionaryError for a file that is not of the layout, and
  // EOSError when it cannot be read; the lists are then unchanged.
  void Load();
  // Writes FileName through a temporary file beside it, so that a failed
  // save keeps the file written before. A file that Load found damaged is
  // first moved aside to FileName + ".damaged", so that its bytes are never
  // written over. Raises EOSError on failure.
  void Save();

  // The lists from and to the bytes of the layout; Parse raises
  // ESpellDictionaryError and then leaves the lists unchanged.
  void Parse(const uint8_t* Data, size_t Size);
  std::vector<uint8_t> Serialize() const;

  // Whether Word may stand in a list.
  static bool UsableWord(std::string_view Word);

private:
  TSpellFile FFile;  // knows whether Load found it damaged
  std::vector<std::string> FIgnore;
  std::vector<TAutoCorrectPair> FPairs;
  std::vector<std::string> FExclude;
};

// Word with its letters case-folded, for comparing words without case.
std::u16string FoldedWord(std::string_view Word);

}  // namespace plat
