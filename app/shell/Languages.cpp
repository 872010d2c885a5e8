// Languages: the shared texts, the listing and loading of language files, and
// the small text functions of the user interface.
#include "app/shell/Languages.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "app/shell/FastIniFile.h"
#include "platform/CodePages.h"
#include "platform/NumText.h"
#include "platform/WideText.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;

// The byte order marks of UTF-8 and of UTF-16 in both byte orders. A file that starts with one
// tells its own encoding, so its Codepage line is not used for decoding.
constexpr std::string_view kUtf8Mark("\xEF\xBB\xBF", 3), kLeMark("\xFF\xFE", 2), kBeMark("\xFE\xFF", 2);

// "*.lng" as the system matches it: the extension in any case.
bool HasLngExtension(const std::string& Name) {
  // For a shorter name size() - 4 would wrap round to a huge position and substr would throw.
  if (Name.size() < 4) return false;
  std::string ext = Name.substr(Name.size() - 4);
  // tolower is undefined for negative values, which the bytes of a UTF-8 name can be where char is
  // signed; hence the step through unsigned char.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".lng";
}

std::string DataKey(int32_t Key) { return std::to_string(Key); }

}  // namespace

// Turns each "<br>", with its letters in any case, into "\n\r": "a<BR>b" becomes "a\n\rb". Other
// forms such as "<br/>" are copied unchanged.
std::string ReplaceLineBreakMarks(const std::string& S) {
  std::string out;
  for (size_t i = 0; i < S.size();) {
    // The length test comes first so that the look ahead stays inside the string. With <= a mark
    // that ends the text is still found: at size 4 and i 0, 4 <= 4 holds.
    if (i + 4 <= S.size() && S[i] == '<' && (S[i + 1] == 'B' || S[i + 1] == 'b') &&
        (S[i + 2] == 'R' || S[i + 2] == 'r') && S[i + 3] == '>') {
      out += "\n\r";
      i += 4;
    } else {
      out += S[i++];
    }
  }
  return out;
}

// The key ranges, both ends included. FBlocks is built in this order and shares its index with
// this list, so block i here describes the texts in FBlocks[i].
const std::vector<TLangStrings::TBlock>& TLangStrings::Blocks() {
  static const std::vector<TBlock> blocks = {
      {1001, 1107},   {2001, 2294},   {3001, 3092},   {4001, 4012},   {5001, 5004},   {7001, 7009},
      {8001, 8013},   {9001, 9005},   {10001, 10014}, {11001, 11016}, {12001, 12011}, {13001, 13014},
      {14001, 14012}, {15001, 15021}, {16001, 16014}, {17001, 17030}, {18001, 18014}, {19001, 19011},
      {20001, 20023}, {21001, 21014}, {22001, 22005},
  };
  return blocks;
}

TLangStrings::TLangStrings() {
  // Both ends count, hence the + 1: 1001 to 1107 gives 107 slots, all empty at first.
  for (const TBlock& b : Blocks()) FBlocks.emplace_back(static_cast<size_t>(b.Last - b.First + 1));
}

// Key 2151 falls in the second block, at index 2151 - 2001 = 150. A key between the blocks, such
// as 1108, gives a shared empty string, so the returned reference is valid in either case.
const std::string& TLangStrings::Get(int32_t Key) const {
  static const std::string empty;
  const auto& blocks = Blocks();
  for (size_t i = 0; i < blocks.size(); ++i)
    if (Key >= blocks[i].First && Key <= blocks[i].Last) return FBlocks[i][static_cast<size_t>(Key - blocks[i].First)];
  return empty;
}

// False, with nothing stored, for a key outside all blocks.
bool TLangStrings::Set(int32_t Key, std::string Value) {
  const auto& blocks = Blocks();
  for (size_t i = 0; i < blocks.size(); ++i)
    if (Key >= blocks[i].First && Key <= blocks[i].Last) {
      FBlocks[i][static_cast<size_t>(Key - blocks[i].First)] = std::move(Value);
      return true;
    }
  return false;
}

// Reads the text in up to two passes, because the page needed to decode the file is named inside
// the file. The first pass is good enough to find the Codepage line.
void LoadLanguageText(TFastIniFile& Ini, std::string_view Bytes) {
  Ini.LoadFromBytes(Bytes, TIniEncoding::Default);
  // For text shorter than the mark, even an empty one, substr gives what there is and the
  // comparison fails.
  auto starts = [&](std::string_view mark) { return Bytes.substr(0, mark.size()) == mark; };
  if (starts(kUtf8Mark) || starts(kLeMark) || starts(kBeMark)) return;
  // Without a mark the [Info] lines, plain ASCII, read alike in every page;
  // the texts are read again in the page the file names.
  int32_t codePage = Ini.ReadInteger("Info", "Codepage", 1252);
  // For 1252 the first reading stands. Zero and negative numbers name no page and also keep it; a
  // negative one would turn into a huge value in the cast below.
  if (codePage == 1252 || codePage <= 0) return;
  std::u16string wide;
  // A page that cannot be converted is no error: the first reading stays in Ini.
  if (!plat::CodePageToWide(static_cast<uint32_t>(codePage), Bytes, wide)) return;
  Ini.LoadFromBytes(std::string(kUtf8Mark) + plat::WideToUtf8(wide), TIniEncoding::UTF8);
}

// The defaults decide how an incomplete file is treated: without a Version it counts as 2.5 and is
// still listed, and without a Language its empty name ends the count of ShownLangFileCount.
TLangInfo ReadLangInfo(TFastIniFile& Ini, std::string FileName) {
  TLangInfo info;
  info.FileName = std::move(FileName);
  info.Version = Ini.ReadString("Info", "Version", "2.5");
  info.Language = Ini.ReadString("Info", "Language", "");
  info.Translator = Ini.ReadString("Info", "Translator", "");
  info.CodePage = Ini.ReadInteger("Info", "Codepage", 1252);
  info.LangID = Ini.ReadInteger("Info", "LangID", 0);
  return info;
}

// The version is compared as a decimal number with '.', whatever the system's separator: "2.5" is
// listed, while "2.10" reads as 2.1 and is not. Text that is no number counts as 0 and is refused.
bool LangVersionListed(std::string_view Version) {
  double v = 0;
  if (!plat::TryStrToFloat(Version, v, '.')) v = 0;
  return v >= 2.5;
}

void ReadLangStrings(TFastIniFile& Ini, TLangStrings& Strings) {
  for (const TLangStrings::TBlock& b : TLangStrings::Blocks())
    for (int32_t key = b.First; key <= b.Last; ++key) {
      std::string name = DataKey(key);
      if (Ini.ValueExist("Data", name)) Strings.Set(key, Ini.ReadString("Data", name, ""));
    }
}

TLanguages::TLanguages() {
  for (size_t i = 0; i < kBuiltInTextCount; ++i) {
    const TBuiltInText& t = kBuiltInTexts[i];
    TLangText& slots = FTexts[t.Id];
    slots[LangEnglish] = t.English;
    slots[LangRussian] = t.Russian;
    // A text without a key stays English under a language file rather than
    // showing nothing.
    if (t.Id < 1001) slots[LangFile] = t.English;
  }
}

// Fills LangFiles anew. The order made here gives the files their numbers: LangFiles[0] is file
// number 1 and entry 2 of the language list. It has to run before ChooseAtStart or ChooseEntry,
// which pick from this list.
void TLanguages::ListLanguageFiles(const std::string& Folder) {
  LangFiles.clear();
  std::error_code ec;
  std::vector<std::string> names;
  // The error code forms do not throw for a missing or unreadable folder; the loop just ends and
  // the list stays empty or holds what was found so far.
  for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (it->is_directory(typeError)) continue;
    std::string name = it->path().filename().string();
    if (HasLngExtension(name)) names.push_back(std::move(name));
  }
  // In the order the system lists a folder: by the upper case of the names.
  auto upper = [](const std::string& name) {
    std::u16string w = plat::Utf8ToWide(name);
    plat::CharUpperBuffW(w.data(), w.size());
    return w;
  };
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    std::u16string ua = upper(a), ub = upper(b);
    // Names that differ only in case have equal upper case forms; comparing the names themselves
    // then keeps the order definite.
    return ua != ub ? ua < ub : a < b;
  });
  for (const std::string& name : names) {
    // Counts listed files only, so a file refused below for its version or for being unreadable
    // takes up no place.
    if (LangFiles.size() >= MaxLangFiles) break;
    if (name == "english.lng") continue;
    std::string bytes;
    try {
      bytes = ReadFileBytes((fs::path(Folder) / name).string());
    } catch (const EFOpenError&) {
      continue;  // a file that cannot be read is not offered
    }
    TFastIniFile ini("");
    LoadLanguageText(ini, bytes);
    TLangInfo info = ReadLangInfo(ini, name);
    if (!LangVersionListed(info.Version)) continue;
    LangFiles.push_back(std::move(info));
  }
}

// No counts from 1. A number outside the list throws before anything is changed.
void TLanguages::LoadLanguageFile(const std::string& Folder, int32_t No) {
  if (No < 1 || static_cast<size_t>(No) > LangFiles.size()) throw std::out_of_range("no such language file entry");
  // Read first, so that a file that cannot be read changes nothing.
  std::string bytes = ReadFileBytes((fs::path(Folder) / LangFiles[static_cast<size_t>(No - 1)].FileName).string());
  TFastIniFile ini("");
  LoadLanguageText(ini, bytes);
  ReadLangStrings(ini, LangStrings);

  for (auto& [id, slots] : FTexts) {
    // Only the shared texts are taken over. Texts with ids below 1001 keep the English form the
    // constructor put in the LangFile slot.
    if (id < 1001 || id > 1107) continue;
    // This text is put together from nine others below, not read under its own id.
    if (id == TxtImportFilter) continue;
    slots[LangFile] = LangStrings.Get(id);
  }
  // Appended after the loop, because the loop assigns the slots and would overwrite a pattern
  // added earlier. A file text "X" for 1017 becomes "X|*.vqx".
  FTexts[1017][LangFile] += "|*.vqx";
  FTexts[1075][LangFile] += "|*.chm";
  static const std::pair<int32_t, const char*> importParts[] = {
      {1063, " (*.htm;*.html;*.shtml)|*.htm;*.html;*.shtml|"},
      {1064, " (*.txt)|*.txt|"},
      {1065, " (*.txt)|*.txt|"},
      {1066, " (*.txt)|*.txt|"},
      {1067, " (*.rvf)|*.rvf|"},
      {1068, " (*.rtf)|*.rtf|"},
      {1069, " (*.xml)|*.xml|"},
      {1070, " (*.*)|*.*|"},
      {1095, " (*.vqx)|*.vqx|"},
  };
  std::string filter;
  // Each part is the file's name for the type followed by its fixed pattern: "Text" for 1064 gives
  // "Text (*.txt)|*.txt|". If the name is missing the pattern stays, so the number of filter
  // entries does not depend on the file.
  for (const auto& [key, pattern] : importParts) filter += LangStrings.Get(key) + pattern;
  FTexts[TxtImportFilter][LangFile] = filter;
  // Changes only the copies in FTexts; LangStrings keeps the marks as the file has them.
  for (int32_t id : {1002, 1003, 1056}) FTexts[id][LangFile] = ReplaceLineBreakMarks(FTexts[id][LangFile]);
}

// A number outside 0 to 2 is treated as a request for a language file, which then has to be found
// by its name.
void TLanguages::ChooseAtStart(const std::string& Folder, int32_t Language, const std::string& LangFilename) {
  UILanguage = Language < 0 || Language > 2 ? LangFile : static_cast<uint8_t>(Language);
  LangFileIndex = 0;
  if (UILanguage == LangFile) {
    // English stands until a file has really been loaded. An empty name, a name not in the list
    // and a file that can no longer be opened therefore all end in English with index 0.
    UILanguage = LangEnglish;
    if (!LangFilename.empty()) {
      for (size_t i = 0; i < LangFiles.size(); ++i) {
        if (LangFiles[i].FileName != LangFilename) continue;
        try {
          LoadLanguageFile(Folder, static_cast<int32_t>(i + 1));
          LangFileIndex = static_cast<uint8_t>(i + 1);
          UILanguage = LangFile;
        } catch (const EFOpenError&) {
          // Gone or unreadable since the listing: as a file no longer listed.
        }
        break;
      }
    }
  }
  // Comes last, as the page is worked out from UILanguage and LangFileIndex.
  UICodePage = CodePageOfLanguage();
}

void TLanguages::ChooseEntry(const std::string& Folder, int32_t Entry) {
  if (Entry >= 2) {
    // Loads before the two fields change: if this throws, the language chosen before stays in use.
    // Entry 2 is file number 1.
    LoadLanguageFile(Folder, Entry - 1);
    LangFileIndex = static_cast<uint8_t>(Entry - 1);
    UILanguage = LangFile;
  } else {
    UILanguage = Entry == 1 ? LangRussian : LangEnglish;
    LangFileIndex = 0;
  }
  UICodePage = CodePageOfLanguage();
}

// Stops at the first file without a language name, so files behind it are not counted either: the
// names "A", "", "B" give 1.
size_t TLanguages::ShownLangFileCount() const {
  size_t n = 0;
  while (n < LangFiles.size() && !LangFiles[n].Language.empty()) ++n;
  return n;
}

uint16_t TLanguages::CodePageOfLanguage() const {
  switch (UILanguage) {
    case LangEnglish: return 1252;
    case LangRussian: return 1251;
    default:
      // LangFileIndex counts from 1 and 0 means no file; the test also covers an index beyond the
      // current list.
      if (LangFileIndex >= 1 && LangFileIndex <= LangFiles.size())
        return static_cast<uint16_t>(LangFiles[LangFileIndex - 1].CodePage);
      return 1252;
  }
}

const TLangText* TLanguages::Slots(int32_t Id) const {
  auto it = FTexts.find(Id);
  return it == FTexts.end() ? nullptr : &it->second;
}

const std::string& TLanguages::Text(int32_t Id) const {
  static const std::string empty;
  const TLangText* slots = Slots(Id);
  if (!slots) return empty;
  // A value above LangFile reads the LangFile slot, so the index stays within the slots.
  return (*slots)[UILanguage <= LangFile ? UILanguage : LangFile];
}

// Removes the first '&' only: "&Tools" becomes "Tools", and "A&&B" becomes "A&B".
std::string RmAp(std::string_view S) {
  std::string out(S);
  size_t p = out.find('&');
  if (p != std::string::npos) out.erase(p, 1);
  return out;
}

std::string DialogText(const TLanguages& Languages, const TBuiltInText& Text) {
  // A text with a key is the file's even when that is empty; one without a key is English under
  // any language file. ActionDialogText differs in this second case.
  if (Languages.UILanguage == LangFile) return Text.Id > 0 ? Languages.LangStrings.Get(Text.Id) : std::string(Text.English);
  return Languages.UILanguage == LangRussian ? Text.Russian : Text.English;
}

// LangID is a position in this list, so the order must be kept: 16 is "Russian", and "Spanish"
// stands at both 7 and 22. A number outside the list gives the first name.
const char* EditorActionsLanguageName(int32_t LangID) {
  static const char* const kNames[] = {
      "English (US)", "Byelorussian", "Chinese (Big5)", "Chinese (Simplified)", "Czech", "German",
      "Dutch (NL)", "Spanish", "Farsi", "Fran\u00e7ais", "Hungarian", "Italian", "Lithuanian",
      "Norsk (Bokm\u00e5l)", "Polish", "Portuguese (Brazilian)", "Russian", "Slovak", "Svenska", "Turkish",
      "Ukrainian", "Bulgarian", "Spanish", "Catalan", "Portuguese (Portuguese)", "Hindi", "Thai",
  };
  if (LangID < 0 || static_cast<size_t>(LangID) >= std::size(kNames)) return kNames[0];
  return kNames[LangID];
}

std::string EditorActionsLanguage(const TLanguages& Languages) {
  switch (Languages.UILanguage) {
    case LangRussian: return "Russian";
    case LangFile:
      if (Languages.LangFileIndex >= 1 && Languages.LangFileIndex <= Languages.LangFiles.size())
        return EditorActionsLanguageName(Languages.LangFiles[Languages.LangFileIndex - 1].LangID);
      break;
    default: break;
  }
  return EditorActionsLanguageName(0);
}

// A text without a key follows the LangID of the chosen file: with 16 it is Russian, where
// DialogText would give English.
std::string ActionDialogText(const TLanguages& Languages, const TBuiltInText& Text) {
  if (Languages.UILanguage == LangFile && Text.Id > 0) return Languages.LangStrings.Get(Text.Id);
  return EditorActionsLanguage(Languages) == "Russian" ? Text.Russian : Text.English;
}

// In Russian the last digit decides: 21 gives "а", 3 gives "ы" and 5 gives nothing, while 11 to 14
// are exceptions without an ending. Under a language file no ending is added.
std::string PluralEnding(uint8_t UILanguage, int32_t Count) {
  switch (UILanguage) {
    case LangEnglish: return Count == 1 ? "" : "s";
    case LangRussian: {
      int32_t last = Count % 10;
      if (last == 1 && Count != 11) return "а";
      if ((last == 2 || last == 3 || last == 4) && Count != 12 && Count != 13 && Count != 14) return "ы";
      return "";
    }
    default: return "";
  }
}

}  // namespace qbx
