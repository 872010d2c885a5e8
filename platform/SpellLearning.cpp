// SpellLearning: the learnt picks, their checked reader and their writer.
#include "platform/SpellLearning.h"

#include <algorithm>
#include <limits>

#include "platform/SpellDictionary.h"

namespace plat {
namespace {

constexpr char kMagic[4] = {'Q', 'B', 'X', 'L'};
constexpr uint16_t kVersion = 1;
// The largest file read: MaxEntries entries of the longest words.
constexpr size_t kMaxFileSize = 8 + 4 + TSpellLearning::MaxEntries * (2 * (2 + MaxSpellWordBytes) + 4);

bool SameWord(std::string_view A, std::string_view B) { return FoldedWord(A) == FoldedWord(B); }

}  // namespace

// The two maps hold the same entries: FBySerial leads from each serial back to its key in FByKey,
// so a change here is made in both. An entry met again is taken out and put back under a new
// serial, which makes it the latest. The words must be free of zero characters, as one parts them
// in the key.
void TSpellLearning::Add(std::string Word, std::string Choice, uint32_t Count) {
  const std::u16string key = FoldedWord(Word) + u'\0' + FoldedWord(Choice);
  auto it = FByKey.find(key);
  if (it != FByKey.end()) {
    const uint32_t had = it->second.Entry.Count;
    // The sum stops at the largest uint32_t instead of wrapping to a small count: with 4294967290
    // had and 10 more, only 5 are added.
    Count = had + std::min(Count, std::numeric_limits<uint32_t>::max() - had);
    FBySerial.erase(it->second.Serial);
    FByKey.erase(it);
  }
  const uint64_t serial = FNextSerial++;
  FByKey.emplace(key, TItem{{std::move(Word), std::move(Choice), Count}, serial});
  FBySerial.emplace(serial, key);
  if (FByKey.size() > MaxEntries) {
    // The lowest serial is the oldest pick; the entry just added has the highest, so it stays.
    // FByKey goes first because its key is read from the FBySerial entry.
    FByKey.erase(FBySerial.begin()->second);
    FBySerial.erase(FBySerial.begin());
  }
}

bool TSpellLearning::Learn(std::string_view Word, std::string_view Choice) {
  if (!UsableSpellWord(Word) || !UsableSpellWord(Choice) || SameWord(Word, Choice)) return false;
  // The words as written at the latest pick are the ones kept.
  Add(std::string(Word), std::string(Choice), 1);
  return true;
}

std::vector<TLearntSuggestion> TSpellLearning::Entries() const {
  std::vector<TLearntSuggestion> out;
  out.reserve(FBySerial.size());
  for (const auto& [serial, key] : FBySerial) out.push_back(FByKey.at(key).Entry);
  return out;
}

std::vector<std::string> TSpellLearning::Choices(std::string_view Word) const {
  // The closing zero keeps other words out: keys for "teh" start with "teh" and a zero, so neither
  // "te" nor "tehh" finds them.
  const std::u16string prefix = FoldedWord(Word) + u'\0';
  std::vector<const TItem*> found;
  for (auto it = FByKey.lower_bound(prefix); it != FByKey.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
    found.push_back(&it->second);
  std::sort(found.begin(), found.end(), [](const TItem* A, const TItem* B) {
    if (A->Entry.Count != B->Entry.Count) return A->Entry.Count > B->Entry.Count;
    return A->Serial > B->Serial;
  });
  std::vector<std::string> out;
  for (const TItem* i : found) out.push_back(i->Entry.Choice);
  return out;
}

void TSpellLearning::Parse(const uint8_t* Data, size_t Size) {
  TSpellFileReader r(Data, Size, "Learnt suggestions");
  r.Header(kMagic, kVersion, "learnt suggestions");
  // Each entry takes at least two words of 3 bytes and its count.
  const uint32_t n = r.Count(10);
  if (n > MaxEntries) r.Damaged("more than " + std::to_string(MaxEntries) + " entries", 8);
  // Entries gather in a store of their own, so an exception midway leaves this one as it was.
  TSpellLearning parsed;
  for (uint32_t i = 0; i < n; ++i) {
    const size_t at = r.Position();
    std::string word = r.Word();
    std::string choice = r.Word();
    const uint32_t count = r.U32();
    if (count == 0 || SameWord(word, choice)) r.Damaged("an entry that was never picked", at);
    // An entry listed twice counts its picks together, as learning it would.
    parsed.Add(std::move(word), std::move(choice), count);
  }
  if (r.Remaining() != 0) r.Damaged("bytes after the last entry", r.Position());
  // FFile is not taken over from parsed, as it holds this store's file name and damage mark.
  FByKey = std::move(parsed.FByKey);
  FBySerial = std::move(parsed.FBySerial);
  FNextSerial = parsed.FNextSerial;
}

std::vector<uint8_t> TSpellLearning::Serialize() const {
  std::vector<uint8_t> out = SpellFileHeader(kMagic, kVersion);
  PutSpellU32(out, static_cast<uint32_t>(FByKey.size()));
  // Serials are not written. Entries() gives the oldest first and Parse numbers them as it reads,
  // so the order of the picks survives.
  for (const TLearntSuggestion& e : Entries()) {
    PutSpellWord(out, e.Word);
    PutSpellWord(out, e.Choice);
    PutSpellU32(out, e.Count);
  }
  return out;
}

void TSpellLearning::Load() {
  FFile.Load(
      kMaxFileSize, [this](const std::vector<uint8_t>& Bytes) { Parse(Bytes.data(), Bytes.size()); },
      [this] {
        // FNextSerial may keep its value, as only the order of serials matters.
        FByKey.clear();
        FBySerial.clear();
      });
}

void TSpellLearning::Save() { FFile.Write(Serialize()); }

}  // namespace plat
