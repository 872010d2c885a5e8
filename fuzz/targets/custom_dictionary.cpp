// Fuzz target: a custom spelling dictionary file of any bytes. It either
// reads or raises the dictionary's error and then keeps the lists it had;
// lists that read write again to the same bytes and read back the same.
//
// Input layout: the file's bytes.
#include "FuzzTarget.h"
#include "platform/SpellDictionary.h"

using qbxfuzz::Bytes;
using qbxfuzz::Check;

QBX_FUZZ_TARGET() {
  plat::TCustomDictionary d;
  d.AddIgnore("before");
  try {
    d.Parse(Data, Size);
  } catch (const plat::ESpellDictionaryError&) {
    Check(d.IgnoreWords() == std::vector<std::string>{"before"}, "a refused file keeps the lists");
    return 0;
  }
  for (const std::string& w : d.IgnoreWords()) Check(plat::TCustomDictionary::UsableWord(w), "added words are text");
  for (const plat::TAutoCorrectPair& p : d.AutoCorrectPairs())
    Check(plat::TCustomDictionary::UsableWord(p.Word) && plat::TCustomDictionary::UsableWord(p.Replacement),
          "pairs are text");
  const Bytes written = d.Serialize();
  Check(written.size() <= Size, "a file read writes back no longer");
  plat::TCustomDictionary again;
  again.Parse(written.data(), written.size());
  Check(again.IgnoreWords() == d.IgnoreWords() && again.AutoCorrectPairs() == d.AutoCorrectPairs() &&
            again.ExcludeWords() == d.ExcludeWords(),
        "a file read writes and reads back the same lists");
  Check(again.Serialize() == written, "the written form is stable");
  return 0;
}

QBX_FUZZ_SEEDS(custom_dictionary) {
  Seeds.Add("empty-lists", plat::TCustomDictionary().Serialize());
  plat::TCustomDictionary d;
  d.AddIgnore("Quillbox");
  d.AddIgnore("\xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0");
  d.AddAutoCorrect("teh", "the");
  d.AddAutoCorrect("a|b", "c");
  d.AddExclude("irregardless");
  Seeds.Add("three-lists", d.Serialize());
  Bytes duplicated = d.Serialize();
  // The first word listed twice: the count says 3 and the word is repeated.
  duplicated[8] = 3;
  const Bytes first(duplicated.begin() + 12, duplicated.begin() + 12 + 2 + 8);
  duplicated.insert(duplicated.begin() + 12, first.begin(), first.end());
  Seeds.Add("duplicate-word", duplicated);
  Bytes cut = d.Serialize();
  cut.resize(cut.size() - 3);
  Seeds.Add("cut-short", cut);
}
