// SpellPhonetic: the sound keys of English, Russian and other words, and the
// bounded search of a word list's keys.
#include "platform/SpellPhonetic.h"

#include <algorithm>
#include <tuple>

#include "platform/SpellFile.h"
#include "platform/WideText.h"

namespace plat {
namespace {

// Sound codes that are not letters of the key's own script.
constexpr char16_t kTh = u'0';  // English "th"

bool IsLatinVowel(char16_t C) { return C == u'a' || C == u'e' || C == u'i' || C == u'o' || C == u'u' || C == u'y'; }
bool IsFrontVowel(char16_t C) { return C == u'e' || C == u'i' || C == u'y'; }

std::u16string Folded(std::string_view Word) {
  std::u16string w = Utf8ToWide(Word);
  for (char16_t& c : w) c = WideCharFold(c);
  return w;
}

// Appends C unless it repeats the last sound.
void Put(std::u16string& Key, char16_t C) {
  if (Key.empty() || Key.back() != C) Key.push_back(C);
}

std::u16string EnglishKey(std::u16string W) {
  W.erase(std::remove_if(W.begin(), W.end(), [](char16_t c) { return c == u'\'' || c == 0x2019; }), W.end());
  auto starts = [&](std::u16string_view P) { return W.compare(0, P.size(), P) == 0; };
  // Letters not heard at the start.
  if (starts(u"kn") || starts(u"gn") || starts(u"pn") || starts(u"wr") || starts(u"ps")) W.erase(0, 1);
  else if (starts(u"wh")) W.erase(1, 1);
  else if (starts(u"x")) W[0] = u's';
  std::u16string key;
  const size_t n = W.size();
  auto at = [&](size_t i) -> char16_t { return i < n ? W[i] : u'\0'; };
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = W[i], next = at(i + 1);
    // A doubled letter is heard once, except "cc" before a front vowel ("accent").
    if (i > 0 && c == W[i - 1] && c != u'c') continue;
    if (IsLatinVowel(c)) {
      // A vowel counts only at the start.
      if (i == 0) Put(key, u'a');
      continue;
    }
    switch (c) {
      case u'b':
        // A final "mb" ("lamb") is heard as "m".
        if (!(i + 1 == n && i > 0 && W[i - 1] == u'm')) Put(key, u'b');
        break;
      case u'c':
        if (next == u'h') {
          Put(key, u'x');
          ++i;
        } else if (next == u'i' && at(i + 2) == u'a') {
          Put(key, u'x');
        } else if (IsFrontVowel(next)) {
          Put(key, u's');
        } else if (next == u'k') {
          Put(key, u'k');
          ++i;
        } else {
          Put(key, u'k');
        }
        break;
      case u'd':
        if (next == u'g' && IsFrontVowel(at(i + 2))) {
          Put(key, u'j');
          i += 1;
        } else {
          Put(key, u't');
        }
        break;
      case u'g':
        if (next == u'h') {
          // Heard as "g" only at the start ("ghost"); else silent or "f".
          if (i == 0) Put(key, u'k');
          ++i;
        } else if (next == u'n' && (i + 2 == n || (at(i + 2) == u'e' && at(i + 3) == u'd' && i + 4 == n))) {
          // Silent in "sign", "signed".
        } else if (IsFrontVowel(next)) {
          Put(key, u'j');
        } else {
          Put(key, u'k');
        }
        break;
      case u'h':
        // Heard only before a vowel and not after a letter it changes.
        if (IsLatinVowel(next) && !(i > 0 && (W[i - 1] == u'c' || W[i - 1] == u's' || W[i - 1] == u'p' ||
                                              W[i - 1] == u't' || W[i - 1] == u'g')))
          Put(key, u'h');
        break;
      case u'k':
        Put(key, u'k');
        break;
      case u'p':
        if (next == u'h') {
          Put(key, u'f');
          ++i;
        } else {
          Put(key, u'p');
        }
        break;
      case u'q':
        Put(key, u'k');
        break;
      case u's':
        if (next == u'h') {
          Put(key, u'x');
          ++i;
        } else if (next == u'c' && at(i + 2) == u'h') {
          Put(key, u's');
          Put(key, u'k');
          i += 2;
        } else if (next == u'i' && (at(i + 2) == u'o' || at(i + 2) == u'a')) {
          Put(key, u'x');
        } else {
          Put(key, u's');
        }
        break;
      case u't':
        if (next == u'h') {
          Put(key, kTh);
          ++i;
        } else if (next == u'i' && (at(i + 2) == u'o' || at(i + 2) == u'a')) {
          Put(key, u'x');
        } else if (next == u'c' && at(i + 2) == u'h') {
          // "tch" is heard as "ch".
        } else {
          Put(key, u't');
        }
        break;
      case u'v':
        Put(key, u'f');
        break;
      case u'w':
      case u'y':
        if (IsLatinVowel(next)) Put(key, c);
        break;
      case u'x':
        Put(key, u'k');
        Put(key, u's');
        break;
      case u'z':
        Put(key, u's');
        break;
      default:
        // f, j, l, m, n, r and letters of other scripts stand for themselves.
        if (c >= u'0' && c <= u'9') break;
        Put(key, c);
        break;
    }
  }
  return key;
}

bool IsRussianVowel(char16_t C) { return std::u16string_view(u"аеёиоуыэюя").find(C) != std::u16string_view::npos; }
// The voiced consonants and the voiceless ones they are heard as.
constexpr std::u16string_view kVoiced = u"бвгджз";
constexpr std::u16string_view kVoiceless = u"пфктшс";
bool IsVoicelessRu(char16_t C) { return std::u16string_view(u"пфктшсхцчщ").find(C) != std::u16string_view::npos; }

std::u16string RussianKey(std::u16string W) {
  // The signs are not heard; "ё" is written as "е" as often as not.
  std::u16string w;
  for (char16_t c : W) {
    if (c == u'ъ' || c == u'ь' || c == u'\'' || c == 0x2019) continue;
    w.push_back(c == u'ё' ? u'е' : c);
  }
  // Clusters written with a letter that is not heard, and "тс" heard as "ц".
  static const std::pair<std::u16string_view, std::u16string_view> kClusters[] = {
      {u"вств", u"ств"}, {u"стн", u"сн"}, {u"здн", u"зн"}, {u"стл", u"сл"}, {u"рдц", u"рц"},
      {u"лнц", u"нц"},   {u"тся", u"ца"}, {u"тс", u"ц"},   {u"дс", u"ц"},   {u"сч", u"щ"},
      {u"зч", u"щ"},     {u"жч", u"щ"}};
  for (const auto& [from, to] : kClusters)
    for (size_t p = w.find(from); p != std::u16string::npos; p = w.find(from, p + to.size()))
      w.replace(p, from.size(), to);
  std::u16string key;
  for (size_t i = 0; i < w.size(); ++i) {
    char16_t c = w[i];
    if (IsRussianVowel(c)) {
      // Unstressed vowels merge: о with а, е, э, ы and я with и, ю with у.
      switch (c) {
        case u'о': case u'а': c = u'а'; break;
        case u'у': case u'ю': c = u'у'; break;
        default: c = u'и'; break;
      }
      Put(key, c);
      continue;
    }
    if (c == u'й') c = u'и';
    if (c == u'щ') c = u'ш';
    // A voiced consonant at the end or before a voiceless one is heard
    // voiceless; a voiceless one before a voiced one (but "в") voiced.
    const bool last = i + 1 == w.size();
    const size_t v = kVoiced.find(c);
    if (v != std::u16string_view::npos) {
      if (last || IsVoicelessRu(w[i + 1])) c = kVoiceless[v];
    } else if (const size_t u = kVoiceless.find(c); u != std::u16string_view::npos && !last) {
      const size_t next = kVoiced.find(w[i + 1]);
      if (next != std::u16string_view::npos && w[i + 1] != u'в') c = kVoiced[u];
    }
    if (c >= u'0' && c <= u'9') continue;
    Put(key, c);
  }
  return key;
}

std::u16string OtherKey(const std::u16string& W) {
  std::u16string key;
  for (size_t i = 0; i < W.size(); ++i) {
    const char16_t c = W[i];
    if (i > 0 && IsLatinVowel(c)) continue;
    if (c == u'\'' || c == 0x2019 || (c >= u'0' && c <= u'9')) continue;
    Put(key, c);
  }
  return key;
}

}  // namespace

size_t SpellEditDistance(std::u16string_view A, std::u16string_view B, size_t Limit) {
  if ((A.size() > B.size() ? A.size() - B.size() : B.size() - A.size()) > Limit) return Limit + 1;
  std::vector<size_t> row(B.size() + 1);
  for (size_t j = 0; j <= B.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= A.size(); ++i) {
    size_t diag = row[0];
    row[0] = i;
    size_t best = row[0];
    for (size_t j = 1; j <= B.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (A[i - 1] == B[j - 1] ? 0 : 1)});
      diag = up;
      best = std::min(best, row[j]);
    }
    if (best > Limit) return Limit + 1;
  }
  return row[B.size()];
}

TPhoneticLanguage PhoneticLanguageOf(std::string_view ListName) {
  auto lang = [&](std::string_view Code) {
    return ListName.size() >= 2 && (ListName[0] | 0x20) == Code[0] && (ListName[1] | 0x20) == Code[1] &&
           (ListName.size() == 2 || ListName[2] == '_' || ListName[2] == '-' || ListName[2] == '.');
  };
  if (lang("en")) return TPhoneticLanguage::English;
  if (lang("ru")) return TPhoneticLanguage::Russian;
  return TPhoneticLanguage::Other;
}

std::u16string PhoneticKey(std::string_view Word, TPhoneticLanguage Language) {
  const std::u16string w = Folded(Word);
  switch (Language) {
    case TPhoneticLanguage::English: return EnglishKey(w);
    case TPhoneticLanguage::Russian: return RussianKey(w);
    case TPhoneticLanguage::Other: break;
  }
  return OtherKey(w);
}

void TPhoneticIndex::Add(std::string_view Word) {
  if (!UsableSpellWord(Word)) return;
  std::u16string key = PhoneticKey(Word, FLanguage);
  if (key.empty()) return;
  FEntries.push_back({std::move(key), std::string(Word)});
}

void TPhoneticIndex::AddWordFile(std::string_view Text) {
  bool first = true;
  while (!Text.empty()) {
    size_t end = Text.find('\n');
    std::string_view line = Text.substr(0, end);
    Text.remove_prefix(end == std::string_view::npos ? Text.size() : end + 1);
    if (first) {
      // The count of words; a list written without one starts with a word.
      first = false;
      if (!line.empty() && std::all_of(line.begin(), line.end(), [](char c) {
            return (c >= '0' && c <= '9') || c == '\r' || c == ' ';
          }))
        continue;
    }
    std::string word;
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '\\' && i + 1 < line.size() && line[i + 1] == '/') {
        word.push_back('/');
        ++i;
        continue;
      }
      if (c == '/' || c == '\t' || c == ' ' || c == '\r') break;
      word.push_back(c);
    }
    Add(word);
  }
}

std::vector<std::string> TPhoneticIndex::Matches(std::string_view Word, const TPhoneticSettings& Settings,
                                                 size_t Limit) const {
  std::vector<std::string> out;
  const std::u16string key = PhoneticKey(Word, FLanguage);
  if (key.empty() || Limit == 0) return out;
  const size_t depth = std::max<size_t>(Settings.Depth, 1);
  if (FIndexedDepth != depth || FIndexedCount != FEntries.size()) {
    FByPrefix.clear();
    for (size_t i = 0; i < FEntries.size(); ++i) FByPrefix[FEntries[i].Key.substr(0, depth)].push_back(i);
    FIndexedDepth = depth;
    FIndexedCount = FEntries.size();
  }
  const size_t allowed = std::min(Settings.MaxDistance, Settings.Divisor ? key.size() / Settings.Divisor : key.size());
  const std::u16string prefix = key.substr(0, depth);
  const std::u16string folded = Folded(Word);
  struct TFound {
    size_t KeyDistance, Spelling;
    const std::string* Word;
  };
  std::vector<TFound> found;
  for (auto it = FByPrefix.lower_bound(prefix); it != FByPrefix.end() && it->first.compare(0, prefix.size(), prefix) == 0;
       ++it) {
    for (size_t i : it->second) {
      const TEntry& e = FEntries[i];
      const size_t d = SpellEditDistance(key, e.Key, allowed);
      if (d > allowed) continue;
      const std::u16string candidate = Folded(e.Word);
      if (candidate == folded) continue;
      found.push_back({d, SpellEditDistance(folded, candidate, 64), &e.Word});
    }
  }
  std::sort(found.begin(), found.end(), [](const TFound& A, const TFound& B) {
    return std::tie(A.KeyDistance, A.Spelling, *A.Word) < std::tie(B.KeyDistance, B.Spelling, *B.Word);
  });
  for (const TFound& f : found) {
    if (out.size() >= Limit) break;
    if (std::find(out.begin(), out.end(), *f.Word) == out.end()) out.push_back(*f.Word);
  }
  return out;
}

}  // namespace plat
