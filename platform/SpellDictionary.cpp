// SpellDictionary: the custom dictionary's lists, their checked reader and
// their writer.
#include "platform/SpellDictionary.h"

#include <algorithm>

#include "platform/WideText.h"

namespace plat {
namespace {

// Keeps a user's three word lists in memory and turns them into the bytes of their file and back.
// Additions pass through one check for unusable words and exact duplicates, while the questions
// whether a word is ignored or excluded compare without case. Reading builds a separate dictionary
// first and replaces the members only when the whole input has proved good. Load and Save leave
// the file itself to FFile and supply only the parsing, the clearing and the bytes.
constexpr char kMagic[4] = {'Q', 'B', 'X', 'U'};
constexpr uint16_t kVersion = 1;
// A custom dictionary larger than this is not read (a list of words, never
// near this size; the limit keeps a damaged or foreign file from being loaded whole).
constexpr size_t kMaxFileSize = 64u << 20;

// Folds the asked word once but every list entry anew on each call, so the cost grows with the
// length of the list.
bool ContainsFolded(const std::vector<std::string>& List, std::string_view Word) {
  const std::u16string folded = FoldedWord(Word);
  return std::any_of(List.begin(), List.end(), [&](const std::string& w) { return FoldedWord(w) == folded; });
}

// Duplicates are compared exactly, so "Word" and "word" can stand side by side, although either
// one answers for both in ContainsFolded.
bool AddTo(std::vector<std::string>& List, std::string_view Word) {
  if (!TCustomDictionary::UsableWord(Word) || std::find(List.begin(), List.end(), Word) != List.end()) return false;
  List.emplace_back(Word);
  return true;
}

// Erasing one entry is enough, because AddTo never lets the same spelling in twice. The case must
// match the stored word.
bool RemoveFrom(std::vector<std::string>& List, std::string_view Word) {
  auto it = std::find(List.begin(), List.end(), Word);
  if (it == List.end()) return false;
  List.erase(it);
  return true;
}

}  // namespace

std::u16string FoldedWord(std::string_view Word) {
  std::u16string w = Utf8ToWide(Word);
  // Folds each 16-bit unit by itself, so the length stays the same.
  for (char16_t& c : w) c = WideCharFold(c);
  return w;
}

bool TCustomDictionary::UsableWord(std::string_view Word) { return UsableSpellWord(Word); }

bool TCustomDictionary::AddIgnore(std::string_view Word) { return AddTo(FIgnore, Word); }
bool TCustomDictionary::RemoveIgnore(std::string_view Word) { return RemoveFrom(FIgnore, Word); }
bool TCustomDictionary::AddExclude(std::string_view Word) { return AddTo(FExclude, Word); }
bool TCustomDictionary::RemoveExclude(std::string_view Word) { return RemoveFrom(FExclude, Word); }

bool TCustomDictionary::AddAutoCorrect(std::string_view Word, std::string_view Replacement) {
  if (!UsableWord(Word) || !UsableWord(Replacement)) return false;
  TAutoCorrectPair p{std::string(Word), std::string(Replacement)};
  // Only the whole pair counts as a duplicate: "teh" may have both "the" and "ten", and
  // AutoCorrection then gives the one added first.
  if (std::find(FPairs.begin(), FPairs.end(), p) != FPairs.end()) return false;
  FPairs.push_back(std::move(p));
  return true;
}

bool TCustomDictionary::RemoveAutoCorrect(std::string_view Word, std::string_view Replacement) {
  auto it = std::find(FPairs.begin(), FPairs.end(), TAutoCorrectPair{std::string(Word), std::string(Replacement)});
  if (it == FPairs.end()) return false;
  FPairs.erase(it);
  return true;
}

bool TCustomDictionary::IsIgnored(std::string_view Word) const { return ContainsFolded(FIgnore, Word); }
bool TCustomDictionary::IsExcluded(std::string_view Word) const { return ContainsFolded(FExclude, Word); }

// The pointer leads into FPairs, so it must not be used after the pairs are changed or loaded
// again.
const std::string* TCustomDictionary::AutoCorrection(std::string_view Word) const {
  for (const TAutoCorrectPair& p : FPairs)
    if (p.Word == Word) return &p.Replacement;
  return nullptr;
}

void TCustomDictionary::Parse(const uint8_t* Data, size_t Size) {
  TSpellFileReader r(Data, Size, "Custom dictionary");
  r.Header(kMagic, kVersion, "custom dictionary");
  std::vector<std::string> ignore, exclude;
  std::vector<TAutoCorrectPair> pairs;
  // Each word takes at least its length and one byte.
  for (uint32_t n = r.Count(3); n > 0; --n) ignore.push_back(r.Word());
  // Six bytes are the least a pair can take: two words, each with a two-byte length and at least
  // one byte of text.
  for (uint32_t n = r.Count(6); n > 0; --n) {
    std::string w = r.Word();
    pairs.push_back({std::move(w), r.Word()});
  }
  for (uint32_t n = r.Count(3); n > 0; --n) exclude.push_back(r.Word());
  // Must stay ahead of the moves below, so that input with a stray byte at the end is refused
  // while the old lists are still whole.
  if (r.Remaining() != 0) r.Damaged("bytes after the last list", r.Position());
  // A word listed twice is kept once, as adding it would.
  TCustomDictionary parsed;
  for (const std::string& w : ignore) parsed.AddIgnore(w);
  for (const TAutoCorrectPair& p : pairs) parsed.AddAutoCorrect(p.Word, p.Replacement);
  for (const std::string& w : exclude) parsed.AddExclude(w);
  // Nothing after this point can raise, so the three lists change together or not at all. Only the
  // lists are moved; FFile keeps its own file name.
  FIgnore = std::move(parsed.FIgnore);
  FPairs = std::move(parsed.FPairs);
  FExclude = std::move(parsed.FExclude);
}

// The order of the lists must match the order in which Parse reads them, as nothing in the bytes
// tells one list from another. An empty dictionary gives 8 bytes of header and three counts of 4,
// 20 in all.
std::vector<uint8_t> TCustomDictionary::Serialize() const {
  std::vector<uint8_t> out = SpellFileHeader(kMagic, kVersion);
  PutSpellU32(out, static_cast<uint32_t>(FIgnore.size()));
  for (const std::string& w : FIgnore) PutSpellWord(out, w);
  PutSpellU32(out, static_cast<uint32_t>(FPairs.size()));
  for (const TAutoCorrectPair& p : FPairs) {
    PutSpellWord(out, p.Word);
    PutSpellWord(out, p.Replacement);
  }
  PutSpellU32(out, static_cast<uint32_t>(FExclude.size()));
  for (const std::string& w : FExclude) PutSpellWord(out, w);
  return out;
}

// The limit passed on is 64 shifted left by 20, that is 67108864 bytes.
void TCustomDictionary::Load() {
  FFile.Load(
      kMaxFileSize, [this](const std::vector<uint8_t>& Bytes) { Parse(Bytes.data(), Bytes.size()); },
      [this] {
        // Serves the missing file: loading again after the file has gone must not leave the
        // earlier words behind.
        FIgnore.clear();
        FPairs.clear();
        FExclude.clear();
      });
}

// All bytes are ready in memory before FFile starts to write.
void TCustomDictionary::Save() { FFile.Write(Serialize()); }

}  // namespace plat
