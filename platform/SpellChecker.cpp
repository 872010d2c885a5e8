// SpellChecker: the word parser, the choice of dictionaries and the checks
// and suggestions over the system's word-list engine.
#include "platform/SpellChecker.h"

#include <dirent.h>
#include <sys/stat.h>

#include <hunspell.hxx>

#include <algorithm>
#include <fstream>

#include "platform/WideText.h"

namespace plat {
namespace {

// The word lists whose names the settings have always stored.
struct TKnownList {
  const char* Base;
  const char* Name;
};
constexpr TKnownList kKnownLists[] = {{"en_US", "american.adm"}, {"ru_RU", "russianyo.adm"}};
// A word file larger than this is not read for phonetic suggestions.
constexpr size_t kMaxWordListSize = 64u << 20;

// Besides the usual line ends and the Unicode line and paragraph separators, the noncharacters
// U+FDD0 and U+FDD1 end a line here.
bool IsLineEnd(char16_t C) {
  return C == u'\n' || C == u'\r' || C == 0x2028 || C == 0x2029 || C == 0xFDD0 || C == 0xFDD1;
}
bool IsBlank(char16_t C) { return C == u' ' || C == u'\t' || C == 0xA0; }
bool IsApostrophe(char16_t C) { return C == u'\'' || C == 0x2019; }
bool IsDigit(char16_t C) { return C >= u'0' && C <= u'9'; }
// A unit has case when converting it either way changes it; letters of scripts without case give
// false here and in the two tests below.
bool HasCase(char16_t C) { return WideCharUpper(C) != C || WideCharLower(C) != C; }
bool IsUpper(char16_t C) { return WideCharLower(C) != C; }
bool IsLower(char16_t C) { return WideCharUpper(C) != C; }

// The form in which dictionary names are compared, and the key of FCustom.
std::string Folded8(std::string_view Word) { return WideToUtf8(FoldedWord(Word)); }

bool EqualsNoCase(std::u16string_view A, std::u16string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (WideCharFold(A[i]) != WideCharFold(B[i])) return false;
  return true;
}

bool StartsWithNoCase(std::u16string_view Text, std::u16string_view Prefix) {
  return Text.size() >= Prefix.size() && EqualsNoCase(Text.substr(0, Prefix.size()), Prefix);
}

bool EndsWith(const std::string& S, std::string_view Suffix) {
  if (S.size() < Suffix.size()) return false;
  return EqualsNoCase(Utf8ToWide(S.substr(S.size() - Suffix.size())), Utf8ToWide(Suffix));
}

// stat follows symbolic links, so a link to a regular file counts as one.
bool IsRegularFile(const std::string& Path) {
  struct stat st {};
  return ::stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// readdir promises no order. Sorting makes it repeatable which file wins when two names in a
// folder are equal without case. A folder that cannot be opened gives an empty list.
std::vector<std::string> FilesOf(const std::string& Folder) {
  std::vector<std::string> names;
  DIR* d = ::opendir(Folder.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Whether an affix file declares UTF-8 ("SET UTF-8"); the engine reads
// every other file in its own 8-bit encoding.
bool AffixFileIsUtf8(const std::string& Aff) {
  std::ifstream in(Aff, std::ios::binary);
  std::string line;
  for (int n = 0; n < 200 && std::getline(in, line); ++n) {
    // Takes off a UTF-8 byte order mark, recognised by its first byte, so that "SET" behind it
    // still stands at the start of the line.
    if (line.size() >= 3 && static_cast<unsigned char>(line[0]) == 0xEF) line.erase(0, 3);
    // The first line starting with "SET" decides. Searching for the name anywhere in it lets
    // blanks or a carriage return follow.
    if (line.rfind("SET", 0) == 0) return line.find("UTF-8") != std::string::npos;
  }
  return false;
}

}  // namespace

bool IsSpellWordChar(char16_t C) {
  if (IsDigit(C) || HasCase(C)) return true;
  if (C < 0xC0) return false;
  // The multiplication and division signs lie among the Latin letters, so they must be refused
  // before the range test below accepts them.
  if (C == 0xD7 || C == 0xF7) return false;
  if (C <= 0x24F) return true;                   // Latin letters without a case partner (sharp s ...)
  if (C >= 0x0300 && C <= 0x036F) return true;   // combining marks
  if (C >= 0x0590 && C <= 0x0DFF) return true;   // Hebrew, Arabic, Indic scripts
  if (C >= 0x0E00 && C <= 0x0FFF) return true;   // Thai, Lao, Tibetan
  if (C >= 0x3040 && C <= 0x30FF) return true;   // kana
  if (C >= 0x3400 && C <= 0x9FFF) return true;   // Han
  if (C >= 0xAC00 && C <= 0xD7AF) return true;   // Hangul
  return false;
}

// The end of the text counts as a delimiter, so callers may ask about the position just past the
// last unit.
bool IsSpellDelimiter(std::u16string_view Text, size_t Pos) {
  if (Pos >= Text.size()) return true;
  const char16_t c = Text[Pos];
  if (IsSpellWordChar(c)) return false;
  // In "don't" the apostrophe stands between "n" and "t" and belongs to the word; in "dogs' tails"
  // a blank follows it, so it separates.
  if (IsApostrophe(c) && Pos > 0 && Pos + 1 < Text.size() && IsSpellWordChar(Text[Pos - 1]) &&
      IsSpellWordChar(Text[Pos + 1]))
    return false;
  return true;
}

size_t TSpellParser::WordEnd(size_t Pos) const {
  while (Pos < FText.size() && !IsSpellDelimiter(FText, Pos)) ++Pos;
  return Pos;
}

// Pos must lie inside the text, since its unit is read at once. The result is never before Pos,
// and Next relies on that to move forward.
size_t TSpellParser::SkipIgnored(size_t Pos) const {
  const size_t n = FText.size();
  const char16_t c = FText[Pos];
  if (FOptions & soIgnoreQuoted) {
    // Pos may be anywhere in the line, so the start of the line is looked for first to see whether
    // a quote character opens it.
    size_t lineStart = Pos;
    while (lineStart > 0 && !IsLineEnd(FText[lineStart - 1])) --lineStart;
    size_t first = lineStart;
    while (first < n && IsBlank(FText[first])) ++first;
    // Blanks before the quote character are not skipped here: in "  > hi" positions 0 and 1 fail
    // the last test, and position 2 skips to the line end.
    if (first < n && FText[first] == SpellQuoteChar && first <= Pos) {
      size_t end = Pos;
      while (end < n && !IsLineEnd(FText[end])) ++end;
      return end;
    }
  }
  if (FOptions & soIgnoreMarkup) {
    // Asking for a letter, "/" or "!" after "<" keeps a comparison such as "a < b" from being read
    // as a tag.
    if (c == u'<' && Pos + 1 < n && (HasCase(FText[Pos + 1]) || FText[Pos + 1] == u'/' || FText[Pos + 1] == u'!')) {
      size_t end = Pos + 1;
      while (end < n && FText[end] != u'>' && !IsLineEnd(FText[end])) ++end;
      // A tag must close on its own line; otherwise "<" is an ordinary delimiter and the words
      // after it are checked.
      if (end < n && FText[end] == u'>') return end + 1;
    }
    if (c == u'&') {
      // Entities are taken by name or number: in "&amp;" the name is "amp" and the skip ends after
      // the semicolon. Without a semicolon, as in "AT&T", nothing is skipped.
      size_t end = Pos + 1;
      if (end < n && FText[end] == u'#') ++end;
      const size_t nameStart = end;
      while (end < n && end - nameStart < 32 && (HasCase(FText[end]) || IsDigit(FText[end]))) ++end;
      if (end > nameStart && end < n && FText[end] == u';') return end + 1;
    }
  }
  if ((FOptions & soIgnoreInternet) && !IsBlank(c) && !IsLineEnd(c)) {
    // The token: the run of units up to a blank or line end.
    size_t start = Pos;
    while (start > 0 && !IsBlank(FText[start - 1]) && !IsLineEnd(FText[start - 1])) --start;
    size_t end = Pos;
    while (end < n && !IsBlank(FText[end]) && !IsLineEnd(FText[end])) ++end;
    std::u16string_view token = FText.substr(start, end - start);
    // Leading punctuation such as "(" belongs to no address.
    size_t lead = 0;
    while (lead < token.size() && !IsSpellWordChar(token[lead])) ++lead;
    std::u16string_view body = token.substr(lead);
    // A mail address needs something before the "@" and a period somewhere after it.
    const size_t at = body.find(u'@');
    const bool address = body.find(u"://") != std::u16string_view::npos || StartsWithNoCase(body, u"www.") ||
                         (at != std::u16string_view::npos && at > 0 && body.find(u'.', at) != std::u16string_view::npos);
    // The skip runs to the end of the token, so punctuation attached behind the address goes with
    // it.
    if (address) return end;
  }
  return Pos;
}

bool TSpellParser::Next(size_t From, size_t To, TSpellWord& Word) const {
  To = std::min(To, FText.size());
  size_t pos = From;
  // A word cut by From is not a word of this range.
  if (pos > 0 && pos < FText.size() && !IsSpellDelimiter(FText, pos - 1) && !IsSpellDelimiter(FText, pos))
    pos = WordEnd(pos);
  while (pos < To) {
    // Skipping comes before the delimiter test because "<", "&" and the quote character are
    // delimiters themselves and would be stepped over singly, leaving the tag or line behind them
    // to be checked.
    const size_t skipped = SkipIgnored(pos);
    if (skipped != pos) {
      pos = skipped;
      continue;
    }
    if (IsSpellDelimiter(FText, pos)) {
      ++pos;
      continue;
    }
    const size_t end = WordEnd(pos);
    // A word reaching past To ends the search, as any later word would end past To as well.
    if (end > To) return false;
    // A run such as "2024" is passed over, while "2nd" is returned as a word.
    bool digitsOnly = true;
    for (size_t i = pos; i < end && digitsOnly; ++i) digitsOnly = IsDigit(FText[i]);
    if (!digitsOnly) {
      Word = {pos, end - pos};
      return true;
    }
    pos = end;
  }
  return false;
}

bool TSpellParser::WordAt(size_t Pos, TSpellWord& Word) const {
  if (Pos > FText.size()) return false;
  size_t start = Pos;
  // A delimiter at Pos is allowed when a word ends right before it, so a caret just behind a word
  // still finds that word.
  if (IsSpellDelimiter(FText, start)) {
    if (start == 0 || IsSpellDelimiter(FText, start - 1)) return false;
  }
  while (start > 0 && !IsSpellDelimiter(FText, start - 1)) --start;
  TSpellWord w;
  // Next skips ignored parts and runs of digits. If the word it finds starts elsewhere, the one
  // around Pos is not to be checked.
  if (!Next(start, FText.size(), w) || w.Start != start) return false;
  Word = w;
  return true;
}

// In "the  the" the second word starts at 5; p goes back over the blanks to 3 and start to 0, so
// units 0 to 2 are compared. Line ends are not blanks here, so a repetition across lines is not
// reported.
bool TSpellParser::IsRepeated(const TSpellWord& Word, TSpellWord& Previous) const {
  size_t p = Word.Start;
  if (p == 0 || !IsBlank(FText[p - 1])) return false;
  while (p > 0 && IsBlank(FText[p - 1])) --p;
  if (p == 0 || IsSpellDelimiter(FText, p - 1)) return false;
  size_t start = p;
  while (start > 0 && !IsSpellDelimiter(FText, start - 1)) --start;
  if (!EqualsNoCase(FText.substr(start, p - start), FText.substr(Word.Start, Word.Length))) return false;
  // The earlier word must itself be a word of the parser, not a skipped part.
  TSpellWord w;
  if (!Next(start, p, w) || w.Start != start || w.Length != p - start) return false;
  Previous = w;
  return true;
}

bool TSpellParser::FollowedByPeriod(const TSpellWord& Word) const {
  const size_t end = Word.Start + Word.Length;
  return end < FText.size() && FText[end] == u'.';
}

// Both are defined here, where Hunspell is a complete type; the unique_ptr to it in
// TActiveDictionary could not be destroyed with the forward declaration in the header.
TSpellChecker::TSpellChecker() = default;
TSpellChecker::~TSpellChecker() = default;

// The order of adding matters: where two folders offer the same dictionary name, the earlier
// folder wins.
void TSpellChecker::AddDictionaryFolder(const std::string& Folder) {
  if (std::find(FFolders.begin(), FFolders.end(), Folder) == FFolders.end()) FFolders.push_back(Folder);
}

// The folders are read anew at each call, so files added or removed meanwhile are noticed.
std::vector<TSpellChecker::TMainDictionary> TSpellChecker::FindMainDictionaries() const {
  std::vector<TMainDictionary> found;
  for (const std::string& folder : FFolders) {
    for (const std::string& file : FilesOf(folder)) {
      // The length test refuses a file named just ".aff", which would leave an empty name.
      if (!EndsWith(file, ".aff") || file.size() <= 4) continue;
      const std::string base = file.substr(0, file.size() - 4);
      const std::string aff = folder + "/" + file, dic = folder + "/" + base + ".dic";
      if (!IsRegularFile(aff) || !IsRegularFile(dic) || !AffixFileIsUtf8(aff)) continue;
      std::string name = base;
      for (const TKnownList& k : kKnownLists)
        if (base == k.Base) name = k.Name;
      const bool known = std::any_of(found.begin(), found.end(),
                                     [&](const TMainDictionary& d) { return Folded8(d.Name) == Folded8(name); });
      if (!known) found.push_back({name, aff, dic});
    }
  }
  return found;
}

std::vector<std::string> TSpellChecker::AvailableMainDictionaries() const {
  std::vector<std::string> names;
  for (const TMainDictionary& d : FindMainDictionaries()) names.push_back(d.Name);
  return names;
}

void TSpellChecker::ClearMainDictionaries() { FActive.clear(); }

// This records the files but does not open the engine. LoadActive does that later and may still
// drop the list, so true means found, not loaded.
bool TSpellChecker::ActivateMainDictionary(const std::string& Name) {
  for (const TActiveDictionary& a : FActive)
    if (Folded8(a.Files.Name) == Folded8(Name)) return true;
  for (const TMainDictionary& d : FindMainDictionaries()) {
    if (Folded8(d.Name) != Folded8(Name)) continue;
    FActive.push_back({d, nullptr, nullptr});
    return true;
  }
  return false;
}

void TSpellChecker::LoadActive() {
  for (auto it = FActive.begin(); it != FActive.end();) {
    if (!it->Engine) {
      it->Engine = std::make_unique<::Hunspell>(it->Files.Aff.c_str(), it->Files.Dic.c_str());
      // Asks the engine itself for its encoding, since words are handed to it as UTF-8 without
      // conversion.
      if (it->Engine->get_dict_encoding() != "UTF-8") {
        FLastError = "The word list \"" + it->Files.Dic + "\" is not in UTF-8";
        // erase returns the next element, so the loop continues without advancing; stepping on as
        // well would pass over one list.
        it = FActive.erase(it);
        continue;
      }
    }
    ++it;
  }
}

std::vector<std::string> TSpellChecker::ActiveMainDictionaries() const {
  std::vector<std::string> names;
  for (const TActiveDictionary& a : FActive) names.push_back(a.Files.Name);
  return names;
}

std::vector<std::string> TSpellChecker::AvailableCustomDictionaries() const {
  // Starting with the default name lists it even without a file and keeps a file of that name from
  // appearing twice.
  std::vector<std::string> names{DefaultCustomDictionary};
  for (const std::string& folder : FFolders)
    for (const std::string& file : FilesOf(folder)) {
      if (!EndsWith(file, ".adu") || !IsRegularFile(folder + "/" + file)) continue;
      const bool known =
          std::any_of(names.begin(), names.end(), [&](const std::string& n) { return Folded8(n) == Folded8(file); });
      if (!known) names.push_back(file);
    }
  return names;
}

// An existing file wins, and its path keeps the spelling found in the folder. Without a file, just
// the default dictionary gets a path: in the custom folder, else in the first dictionary folder,
// else an empty one.
std::string TSpellChecker::CustomPath(const std::string& Name) const {
  for (const std::string& folder : FFolders)
    for (const std::string& file : FilesOf(folder))
      if (Folded8(file) == Folded8(Name) && IsRegularFile(folder + "/" + file)) return folder + "/" + file;
  if (Folded8(Name) != Folded8(DefaultCustomDictionary)) return {};
  std::string folder = FCustomFolder.empty() && !FFolders.empty() ? FFolders.front() : FCustomFolder;
  return folder.empty() ? std::string() : folder + "/" + DefaultCustomDictionary;
}

TCustomDictionary* TSpellChecker::CustomDictionary(const std::string& Name) {
  // A name is a file name in a folder, never a path.
  if (Name.empty() || Name.find('/') != std::string::npos || Name == "." || Name == "..") return nullptr;
  const std::string key = Folded8(Name);
  // A repeated request returns the same object. FCustom owns it through a pointer, so the address
  // handed out stays valid while the map grows.
  auto it = FCustom.find(key);
  if (it != FCustom.end()) return it->second.get();
  const std::string path = CustomPath(Name);
  if (path.empty()) return nullptr;
  auto dic = std::make_unique<TCustomDictionary>(path);
  try {
    dic->Load();
  } catch (const Exception& e) {
    // The dictionary is still kept after a failed load, so later requests get this object and do
    // not read the file again.
    FLastError = e.GetMessage();
  }
  return FCustom.emplace(key, std::move(dic)).first->second.get();
}

bool TSpellChecker::SetActiveCustomDictionary(const std::string& Name) {
  // When the name gives no dictionary, the one active before stays in use.
  TCustomDictionary* dic = CustomDictionary(Name);
  if (!dic) return false;
  FActiveCustom = dic;
  return true;
}

bool TSpellChecker::WordAcceptable(std::string_view Word, bool AbbrevContext) {
  // Exclusion is tested first so that neither the ignore lists nor the options can accept an
  // excluded word.
  if (FActiveCustom && FActiveCustom->IsExcluded(Word)) return false;
  const std::u16string wide = Utf8ToWide(Word);
  const std::u16string folded = FoldedWord(Word);
  if (std::find(FRunIgnore.begin(), FRunIgnore.end(), folded) != FRunIgnore.end()) return true;
  if (FActiveCustom && FActiveCustom->IsIgnored(Word)) return true;
  bool digit = false, lower = false, upper = false;
  for (char16_t c : wide) {
    digit |= IsDigit(c);
    lower |= IsLower(c);
    upper |= IsUpper(c);
  }
  if ((FOptions & soIgnoreNumbers) && digit) return true;
  // "NATO" passes and "NaTO" does not. Words in a script without case have no capitals and go on
  // to the dictionaries.
  if ((FOptions & soIgnoreUpcase) && upper && !lower) return true;
  // An abbreviation: a word ending in a period that is written in capitals or is at most three letters.
  if ((FOptions & soIgnoreAbbrev) && AbbrevContext && ((upper && !lower) || wide.size() <= 3)) return true;
  // The engines are loaded as late as this, so words settled by the rules above cost no reading of
  // word lists. Loading can also empty FActive, hence the test after it.
  LoadActive();
  if (FActive.empty()) return true;
  const std::string word(Word);
  for (const TActiveDictionary& a : FActive)
    if (a.Engine->spell(word)) return true;
  return false;
}

std::vector<std::string> TSpellChecker::Suggestions(std::string_view Word) {
  std::vector<std::string> out;
  std::vector<std::u16string> seen;
  // All sources pass through this filter, and the order of the calls below is the ranking.
  // Duplicates are compared with their case, so "Polish" and "polish" may both appear.
  auto add = [&](const std::string& s) {
    if (out.size() >= MaxSpellSuggestions || !TCustomDictionary::UsableWord(s)) return;
    if (FActiveCustom && FActiveCustom->IsExcluded(s)) return;
    std::u16string w = Utf8ToWide(s);
    if (std::find(seen.begin(), seen.end(), w) != seen.end()) return;
    seen.push_back(std::move(w));
    out.push_back(s);
  };
  for (const std::string& s : FLearning.Choices(Word)) add(s);
  const std::string word(Word);
  LoadActive();
  for (const TActiveDictionary& a : FActive)
    for (const std::string& s : a.Engine->suggest(word)) add(s);
  // Words that sound alike, when the list itself takes them.
  for (TActiveDictionary& a : FActive)
    for (const std::string& s : PhoneticIndexOf(a).Matches(Word, FPhonetic, MaxSpellSuggestions))
      if (a.Engine->spell(s)) add(s);
  if (!(FOptions & soSuggestMain) && FActiveCustom) {
    // Both sides are folded before measuring, so a difference in case does not count towards the
    // two edits allowed.
    const std::u16string folded = FoldedWord(Word);
    for (const std::string& w : FActiveCustom->IgnoreWords())
      if (SpellEditDistance(FoldedWord(w), folded, 2) <= 2) add(w);
  }
  return out;
}

const TPhoneticIndex& TSpellChecker::PhoneticIndexOf(TActiveDictionary& A) {
  if (!A.Phonetic) {
    const std::string dic = A.Files.Dic;
    // The language is chosen from the file name without its folder: "/d/en_US.dic" has its last
    // slash at 2, which leaves "en_US.dic". A path without a slash is taken whole.
    const size_t slash = dic.find_last_of('/');
    // The index is stored before the file is read, so after a failure it stays in place and the
    // file is not tried again at each suggestion.
    A.Phonetic = std::make_unique<TPhoneticIndex>(PhoneticLanguageOf(dic.substr(slash == std::string::npos ? 0 : slash + 1)));
    TSpellFile file(dic, "word list");
    std::vector<uint8_t> bytes;
    try {
      // The largest lists are a few megabytes.
      if (file.Read(bytes, kMaxWordListSize))
        A.Phonetic->AddWordFile(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const Exception& e) {
      // No phonetic suggestions from this list; its others stay.
      FLastError = e.GetMessage();
    }
  }
  return *A.Phonetic;
}

void TSpellChecker::SetLearningFile(const std::string& FileName) {
  // Assigning a new store drops the picks held in memory from the one before.
  FLearning = TSpellLearning(FileName);
  try {
    FLearning.Load();
  } catch (const Exception& e) {
    FLastError = e.GetMessage();
  }
}

bool TSpellChecker::LearnSuggestion(std::string_view Word, std::string_view Choice) {
  // True is also returned when there was nothing to record or no file to save to, so it does not
  // prove that a file was written.
  if (!FLearning.Learn(Word, Choice) || FLearning.FileName().empty()) return true;
  try {
    FLearning.Save();
  } catch (const Exception& e) {
    FLastError = e.GetMessage();
    return false;
  }
  return true;
}

std::string TSpellChecker::AutoCorrection(std::string_view Word) const {
  if (FActiveCustom)
    if (const std::string* r = FActiveCustom->AutoCorrection(Word)) return *r;
  if (FOptions & soCorrectDual) {
    std::u16string w = Utf8ToWide(Word);
    // The length is tested before the units are read. "THe" becomes "The"; "THE" is left alone
    // because its third letter is a capital.
    if (w.size() >= 3 && IsUpper(w[0]) && IsUpper(w[1]) &&
        std::all_of(w.begin() + 2, w.end(), [](char16_t c) { return IsLower(c); })) {
      w[1] = WideCharLower(w[1]);
      return WideToUtf8(w);
    }
  }
  return {};
}

void TSpellChecker::IgnoreForRun(std::string_view Word) {
  // Storing the folded form lets one entry cover all spellings that differ in case; removal must
  // fold the same way to find it.
  std::u16string folded = FoldedWord(Word);
  if (std::find(FRunIgnore.begin(), FRunIgnore.end(), folded) == FRunIgnore.end()) FRunIgnore.push_back(folded);
}

bool TSpellChecker::RemoveIgnoredForRun(std::string_view Word) {
  auto it = std::find(FRunIgnore.begin(), FRunIgnore.end(), FoldedWord(Word));
  if (it == FRunIgnore.end()) return false;
  FRunIgnore.erase(it);
  return true;
}

}  // namespace plat
