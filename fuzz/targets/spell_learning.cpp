// Fuzz target: a file of learnt spelling suggestions of any bytes. It either
// reads or raises the checker's error and then keeps the picks it had; picks
// that read write again and read back the same, in the same order.
//
// Input layout: the file's bytes.
#include "FuzzTarget.h"
#include "platform/SpellLearning.h"

using qbxfuzz::Bytes;
using qbxfuzz::Check;

QBX_FUZZ_TARGET() {
  plat::TSpellLearning l;
  l.Learn("before", "after");
  try {
    l.Parse(Data, Size);
  } catch (const plat::ESpellDictionaryError&) {
    Check(l.Size() == 1 && l.Choices("before") == std::vector<std::string>{"after"}, "a refused file keeps the picks");
    return 0;
  }
  Check(l.Size() <= plat::TSpellLearning::MaxEntries, "no more picks than the limit");
  for (const plat::TLearntSuggestion& e : l.Entries())
    Check(plat::UsableSpellWord(e.Word) && plat::UsableSpellWord(e.Choice) && e.Count > 0, "picks are text, counted");
  const Bytes written = l.Serialize();
  Check(written.size() <= Size, "a file read writes back no longer");
  plat::TSpellLearning again;
  again.Parse(written.data(), written.size());
  Check(again.Entries() == l.Entries(), "a file read writes and reads back the same picks");
  Check(again.Serialize() == written, "the written form is stable");
  return 0;
}

QBX_FUZZ_SEEDS(spell_learning) {
  Seeds.Add("empty", plat::TSpellLearning().Serialize());
  plat::TSpellLearning l;
  l.Learn("teh", "the");
  l.Learn("teh", "ten");
  l.Learn("teh", "the");
  l.Learn("\xD0\xBC\xD0\xB0\xD0\xBB\xD0\xB0\xD0\xBA\xD0\xBE", "\xD0\xBC\xD0\xBE\xD0\xBB\xD0\xBE\xD0\xBA\xD0\xBE");
  Seeds.Add("three-picks", l.Serialize());
  Bytes twice = l.Serialize();
  // The first entry listed twice: the count says 4 and the entry is repeated.
  twice[8] = 4;
  const size_t firstEntry = 2 + 3 + 2 + 3 + 4;
  const Bytes first(twice.begin() + 12, twice.begin() + 12 + firstEntry);
  twice.insert(twice.begin() + 12, first.begin(), first.end());
  Seeds.Add("entry-twice", twice);
  Bytes cut = l.Serialize();
  cut.resize(cut.size() - 3);
  Seeds.Add("cut-short", cut);
}
