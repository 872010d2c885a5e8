// SpellLearning: the suggestions the user picked for misspelt words, so that
// the checker offers a picked word first the next time the same misspelling
// is met. Words compare without case; the most often picked word comes
// first, the one picked last among words picked as often.
//
// File layout (little-endian):
//   offset size  meaning
//   0      4     magic "QBXL"
//   4      2     version, 1
//   6      2     zero
//   8      4     count of entries, then each entry:
//                  the misspelt word, the word picked for it (words as
//                  SpellFile writes them) and a 4-byte count of the picks
//                  (at least 1)
// Entries stand in the order they were last picked, the latest last.
// Nothing follows the last entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SpellFile.h"

namespace plat {

struct TLearntSuggestion {
  std::string Word, Choice;
  uint32_t Count = 1;
  bool operator==(const TLearntSuggestion&) const = default;
};

class TSpellLearning {
public:
  // The most entries kept: beyond it the one picked longest ago goes.
  static constexpr size_t MaxEntries = 20000;

  // FileName: the full path of the file it is loaded from and saved to;
  // empty for a store that lives in memory only.
  explicit TSpellLearning(std::string FileName = {}) : FFile(std::move(FileName), "learnt suggestions") {}

  const std::string& FileName() const { return FFile.FileName(); }
  // The entries in the order they were last picked, the latest last.
  std::vector<TLearntSuggestion> Entries() const;
  size_t Size() const { return FByKey.size(); }

  // Records that Choice was picked for the misspelt Word. False when either
  // is not a usable word or both are the same word.
  bool Learn(std::string_view Word, std::string_view Choice);
  // The words picked for Word, the most often picked first.
  std::vector<std::string> Choices(std::string_view Word) const;

  // Reads FileName; a missing file is an empty store. Raises
  // ESpellDictionaryError for a file that is not of the layout (the file is
  // then moved aside to FileName + ".damaged" before the next save) and
  // EOSError when it cannot be read; the entries are then unchanged.
  void Load();
  // Writes FileName through a temporary file beside it. Raises EOSError.
  void Save();

  // The entries from and to the bytes of the layout; Parse raises
  // ESpellDictionaryError and then leaves the entries unchanged.
  void Parse(const uint8_t* Data, size_t Size);
  std::vector<uint8_t> Serialize() const;

private:
  // Adds Count picks of Choice for Word as the latest entry.
  void Add(std::string Word, std::string Choice, uint32_t Count);

  struct TItem {
    TLearntSuggestion Entry;
    uint64_t Serial;  // when it was last picked
  };
  TSpellFile FFile;  // knows whether Load found it damaged
  // By the misspelt word and the picked word, folded, with a zero between;
  // and the keys by when they were last picked.
  std::map<std::u16string, TItem> FByKey;
  std::map<uint64_t, std::u16string> FBySerial;
  uint64_t FNextSerial = 0;
};

}  // namespace plat
