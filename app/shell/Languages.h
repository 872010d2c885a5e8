// Languages: the user interface's texts in English, Russian or the language
// of a language file. Every shared message text has three slots (English,
// Russian, the file's text) and is read in the slot of the current language.
// A language file is INI text in the folder "Languages" beside the program:
//   [Info]  Version (a decimal number with "."; files below 2.5 are not
//           listed), Language, Translator, Codepage (default 1252), LangID
//   [Data]  the texts under decimal keys, in blocks by window (TLangStrings)
// A file with a byte-order mark is read by its mark; one without is read in
// the code page its Codepage value names. In the texts of keys 1002, 1003 and
// 1056 "<BR>" (any case) stands for a line break, which becomes LF CR.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qbx {

class TFastIniFile;

// English, Russian, the language file.
using TLangText = std::array<std::string, 3>;

// The shared texts are known by their language-file keys (1001 to 1107).
// Names that other parts of the program use:
inline constexpr int32_t TxtPasswordsMismatch = 1006;
inline constexpr int32_t TxtFakePasswordsMismatch = 1007;
inline constexpr int32_t TxtFakeEqualsPassword = 1008;
inline constexpr int32_t TxtTimes = 1009;
inline constexpr int32_t TxtMinutes = 1010;
inline constexpr int32_t TxtVersion = 1024;
inline constexpr int32_t TxtNone = 1025;
inline constexpr int32_t TxtPickExecutable = 1033;
inline constexpr int32_t TxtAssociateFiles = 1034;
inline constexpr int32_t TxtClearAssociation = 1035;
inline constexpr int32_t TxtUpdatingFormat = 1036;
inline constexpr int32_t TxtRefreshing = 1037;
inline constexpr int32_t TxtCompacting = 1038;
inline constexpr int32_t TxtRepairing = 1039;
inline constexpr int32_t TxtNoSuggestions = 1040;
inline constexpr int32_t TxtPressSomeKeys = 1042;
inline constexpr int32_t TxtRepeatedWord = 1044;
inline constexpr int32_t TxtNotFound = 1045;
inline constexpr int32_t TxtOf = 1061;
// The import dialog's filter; a language file gives its descriptions under
// keys 1063 to 1070 and 1095.
inline constexpr int32_t TxtImportFilter = 1063;
// Texts that a language file cannot give: they keep their English form while
// a file is in use.
inline constexpr int32_t TxtAttachFileError = 901;
inline constexpr int32_t TxtAlreadyOpened = 902;
inline constexpr int32_t TxtDownloadProblem = 903;
inline constexpr int32_t TxtMaximumUsers = 904;

// One entry of the built-in table (LangTexts.cpp), UTF-8.
struct TBuiltInText {
  int32_t Id;
  const char* English;
  const char* Russian;
};
extern const TBuiltInText kBuiltInTexts[];
extern const size_t kBuiltInTextCount;

// The values of UILanguage.
inline constexpr uint8_t LangEnglish = 0, LangRussian = 1, LangFile = 2;

// A language file found in the folder.
struct TLangInfo {
  std::string Version;   // as written in the file
  std::string FileName;  // without folder
  std::string Language;  // the language's own name
  std::string Translator;
  int32_t CodePage = 1252;
  int32_t LangID = 0;
};

// The texts read from a language file, one array per key block. A key the
// file lacks keeps the element's value (empty at first; after a switch
// between two files the earlier file's text).
class TLangStrings {
public:
  struct TBlock {
    int32_t First, Last;
  };
  // The key blocks of section Data, in the order they are read.
  static const std::vector<TBlock>& Blocks();

  TLangStrings();
  // The element of Key; empty for a key outside every block.
  const std::string& Get(int32_t Key) const;
  // False for a key outside every block.
  bool Set(int32_t Key, std::string Value);

private:
  std::vector<std::vector<std::string>> FBlocks;
};

// Reads the bytes of a language file into Ini: by the byte-order mark when
// there is one, else in the code page of its Codepage value (Windows-1252
// when that names no page this system knows).
void LoadLanguageText(TFastIniFile& Ini, std::string_view Bytes);
// The [Info] values of a loaded file.
TLangInfo ReadLangInfo(TFastIniFile& Ini, std::string FileName);
// Whether a version text lets a file be listed: 2.5 or more, read with "."
// as the decimal separator; a text that is no number counts as 0.
bool LangVersionListed(std::string_view Version);
// Every key of every block that section Data holds, into Strings.
void ReadLangStrings(TFastIniFile& Ini, TLangStrings& Strings);

// The language state: UILanguage, the listed files, the loaded file's texts.
class TLanguages {
public:
  // Slots 0 and 1 from the built-in table.
  TLanguages();

  uint8_t UILanguage = LangEnglish;
  uint8_t LangFileIndex = 0;  // entry of LangFiles from 1; 0 for none
  uint16_t UICodePage = 1252;
  // Entries 1 to 49, as LangFiles[0] to [48].
  std::vector<TLangInfo> LangFiles;
  TLangStrings LangStrings;

  static constexpr size_t MaxLangFiles = 49;

  // Lists the language files of Folder ("*.lng", in name order), up to 49:
  // "english.lng" is skipped, so are files below version 2.5 and files that
  // cannot be read. A missing folder gives an empty list.
  void ListLanguageFiles(const std::string& Folder);
  // Loads entry No (from 1) of LangFiles from Folder into LangStrings and slot
  // 2 of the shared texts. Raises EFOpenError when the file cannot be read,
  // and changes nothing then. UILanguage and LangFileIndex are the caller's.
  void LoadLanguageFile(const std::string& Folder, int32_t No);
  // The language at start from the settings Language and LangFilename, after
  // the listing: a listed file is loaded, else English.
  void ChooseAtStart(const std::string& Folder, int32_t Language, const std::string& LangFilename);
  // The choice of entry Entry of the Preferences list: 0 English, 1 Russian,
  // n of 2 or more the language file of LangFiles entry n - 1, which is
  // loaded (EFOpenError when it cannot be read: nothing changes then).
  void ChooseEntry(const std::string& Folder, int32_t Entry);
  // The number of entries the Preferences list shows: up to the first
  // without a language name.
  size_t ShownLangFileCount() const;
  // The code page of the current language: 1252, 1251, or the file's.
  uint16_t CodePageOfLanguage() const;

  // The text of Id in the current language; empty for an unknown Id.
  const std::string& Text(int32_t Id) const;
  // All three slots of Id; nullptr for an unknown Id.
  const TLangText* Slots(int32_t Id) const;

private:
  std::map<int32_t, TLangText> FTexts;
};

// A dialog's own text in the current language: its built-in English or
// Russian form, or the language file's text under its key. A text of Id 0
// has no key: with a language file it keeps its English form.
std::string DialogText(const TLanguages& Languages, const TBuiltInText& Text);

// The language of the editor actions' own dialogs (symbol, paragraph,
// table, picture and line properties, sorting): "English (US)" for English,
// "Russian" for Russian, and for a language file the name its LangID selects
// (EditorActionsLanguageName). No language file chosen, or a UILanguage
// outside 0..2, gives "English (US)".
std::string EditorActionsLanguage(const TLanguages& Languages);
// The name a language file's LangID selects: 0 "English (US)", 1
// "Byelorussian", ..., 16 "Russian", ..., 26 "Thai"; "English (US)" for any
// other value.
const char* EditorActionsLanguageName(int32_t LangID);
// A text of one of the editor actions' dialogs. A text with a key takes the
// language file's text while one is in use; every other text is Russian
// when the editor actions' language is "Russian" and English for any other
// name, the two languages these dialogs carry.
std::string ActionDialogText(const TLanguages& Languages, const TBuiltInText& Text);

// S with every "<BR>", in any case, replaced by LF CR.
std::string ReplaceLineBreakMarks(const std::string& S);
// Caption without its first "&"; unchanged when there is none.
std::string RmAp(std::string_view S);
// The plural ending of message 5 for Count in a language: English "" for 1
// and "s" else; Russian "а" after 1 and "ы" after 2 to 4 (not for 11 to 14),
// "" else; a language file always "".
std::string PluralEnding(uint8_t UILanguage, int32_t Count);

}  // namespace qbx
