// SpellChecker: the spell checker the program checks notes with. It keeps
// the dictionary folders, the main dictionaries (word lists installed on
// the system or laid in a dictionary folder, each an affix file "X.aff" with
// its word file "X.dic"), the custom dictionaries of the user
// (SpellDictionary), the option bits, the words ignored for the run, and the
// parser that splits a text into the words to check.
//
// Main dictionaries are offered by name: a pair "X.aff"/"X.dic" is named "X",
// except the American and the Russian word lists, which keep the names
// "american.adm" and "russianyo.adm" that the settings store. Names compare
// without case. Only word lists in UTF-8 are used.
//
// Suggestions come in this order: the words the user picked before for the
// same misspelling (SpellLearning), the word-list engine's own, the words of
// the active lists that sound alike (SpellPhonetic), and the added words of
// the custom dictionary that are near.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SpellDictionary.h"
#include "platform/SpellLearning.h"
#include "platform/SpellPhonetic.h"

class Hunspell;  // the system's word-list engine

namespace plat {

// The option bits of the checker.
enum : uint32_t {
  soLiveSpelling = 0x1,    // check while typing (underlines)
  soLiveCorrect = 0x2,     // correct while typing
  soIgnoreUpcase = 0x4,    // words in capitals are correct
  soIgnoreNumbers = 0x8,   // words with digits are correct
  soIgnoreMarkup = 0x10,   // HTML and XML tags and entities are not checked
  soIgnoreInternet = 0x20, // addresses (scheme "://", "www.", mail addresses) are not checked
  soIgnoreQuoted = 0x40,   // lines that begin with the quote character are not checked
  soIgnoreAbbrev = 0x80,   // abbreviations are correct
  soSuggestMain = 0x100,   // suggestions from the main dictionaries only
  soPromptRepeated = 0x200,// a word repeated at once is reported
  soCorrectDual = 0x400,   // a word beginning with two capitals is corrected
};

// The quote character of quoted lines.
inline constexpr char16_t SpellQuoteChar = u'>';
// The most suggestions given for one word.
inline constexpr size_t MaxSpellSuggestions = 70;

// Whether C is part of a word (letters, digits, combining marks).
bool IsSpellWordChar(char16_t C);
// Whether C separates words: every unit that is not part of a word, except
// an apostrophe between two word units.
bool IsSpellDelimiter(std::u16string_view Text, size_t Pos);

// A word found in a text: its units [Start, Start + Length).
struct TSpellWord {
  size_t Start = 0, Length = 0;
};

// Splits a text into the words to check, skipping what the ignore options
// take out (markup, addresses, quoted lines) and runs of digits alone.
class TSpellParser {
public:
  TSpellParser(std::u16string_view Text, uint32_t Options) : FText(Text), FOptions(Options) {}
  // The first word that begins at or after From and ends at or before To;
  // false when there is none.
  bool Next(size_t From, size_t To, TSpellWord& Word) const;
  // The word around Pos (Pos inside it or just after its end); false when
  // Pos touches no word.
  bool WordAt(size_t Pos, TSpellWord& Word) const;
  // Whether the word Word directly follows another word equal to it (letters
  // compared without case) with only blanks between them; Previous gets it.
  bool IsRepeated(const TSpellWord& Word, TSpellWord& Previous) const;
  // Whether the units [Word] are followed by a period.
  bool FollowedByPeriod(const TSpellWord& Word) const;

private:
  // The end of what is skipped at Pos; Pos itself when nothing is.
  size_t SkipIgnored(size_t Pos) const;
  size_t WordEnd(size_t Pos) const;

  std::u16string_view FText;
  uint32_t FOptions;
};

class TSpellChecker {
public:
  TSpellChecker();
  ~TSpellChecker();
  TSpellChecker(const TSpellChecker&) = delete;
  TSpellChecker& operator=(const TSpellChecker&) = delete;

  // The folders main and custom dictionaries are looked for in, in order.
  void AddDictionaryFolder(const std::string& Folder);
  const std::vector<std::string>& DictionaryFolders() const { return FFolders; }
  // The folder a custom dictionary that exists in no folder yet is saved in.
  void SetCustomFolder(const std::string& Folder) { FCustomFolder = Folder; }
  // The custom dictionary that is known even before its file exists.
  static constexpr const char* DefaultCustomDictionary = "autocorrect.adu";

  // The names of the main dictionaries found in the folders, in folder order.
  std::vector<std::string> AvailableMainDictionaries() const;
  void ClearMainDictionaries();
  // Makes Name active; false when no folder offers it.
  bool ActivateMainDictionary(const std::string& Name);
  std::vector<std::string> ActiveMainDictionaries() const;

  // The custom dictionaries: the default one and every "*.adu" of the folders.
  std::vector<std::string> AvailableCustomDictionaries() const;
  // The custom dictionary of file name Name, loaded at its first use (a
  // damaged file is read as empty and LastError names it); nullptr when
  // Name is not among the available ones.
  TCustomDictionary* CustomDictionary(const std::string& Name);
  bool SetActiveCustomDictionary(const std::string& Name);
  TCustomDictionary* ActiveCustomDictionary() { return FActiveCustom; }
  const std::string& LastError() const { return FLastError; }

  void SetOptions(uint32_t Options) { FOptions = Options; }
  uint32_t Options() const { return FOptions; }

  // Whether the word (UTF-8) is correct: an excluded word never is; a word
  // ignored for the run or added to the active custom dictionary is; the
  // ignore options apply (AbbrevContext: the word is followed by a period);
  // else some active main dictionary must know it. With no active main
  // dictionary every word not excluded is correct.
  bool WordAcceptable(std::string_view Word, bool AbbrevContext = false);
  // Suggestions for Word, best first, at most MaxSpellSuggestions; with
  // soSuggestMain off the added words of the custom dictionary near Word
  // come too. Excluded words are never suggested.
  std::vector<std::string> Suggestions(std::string_view Word);
  // The bounds of the phonetic suggestions.
  void SetPhoneticSettings(const TPhoneticSettings& Settings) { FPhonetic = Settings; }
  const TPhoneticSettings& PhoneticSettings() const { return FPhonetic; }

  // The store of learnt picks, loaded now from FileName (a missing file is
  // an empty store; a damaged one is read as empty and LastError names it).
  void SetLearningFile(const std::string& FileName);
  const TSpellLearning& Learning() const { return FLearning; }
  // Records that Choice was picked among the suggestions for Word (nothing
  // when the two are the same word or either is no usable word) and saves
  // the store at once; false when the save failed (LastError then says why;
  // the pick stays learnt for the run).
  bool LearnSuggestion(std::string_view Word, std::string_view Choice);

  // The correction while typing: the custom dictionary's pair for Word, or
  // with soCorrectDual a word of three letters or more beginning with two
  // capitals and going on in small letters, with its second letter made
  // small. Empty when there is none.
  std::string AutoCorrection(std::string_view Word) const;

  // The words ignored for the rest of the run.
  void IgnoreForRun(std::string_view Word);
  bool RemoveIgnoredForRun(std::string_view Word);

private:
  struct TMainDictionary {
    std::string Name, Aff, Dic;
  };
  std::vector<TMainDictionary> FindMainDictionaries() const;
  std::string CustomPath(const std::string& Name) const;

  std::vector<std::string> FFolders;
  std::string FCustomFolder;
  // An active main dictionary; its word list is read at its first use.
  struct TActiveDictionary {
    TMainDictionary Files;
    std::unique_ptr<::Hunspell> Engine;
    // The list's words by their sound keys, read at the first suggestion.
    std::unique_ptr<TPhoneticIndex> Phonetic;
  };
  // The phonetic index of A, read now where not yet read.
  const TPhoneticIndex& PhoneticIndexOf(TActiveDictionary& A);
  // The engines of the active dictionaries, read now where not yet read;
  // a list that does not read as UTF-8 is dropped.
  void LoadActive();

  std::vector<TActiveDictionary> FActive;
  std::map<std::string, std::unique_ptr<TCustomDictionary>> FCustom;  // by folded name
  TCustomDictionary* FActiveCustom = nullptr;                         // one of FCustom; not owned
  std::vector<std::u16string> FRunIgnore;                             // folded
  uint32_t FOptions = 0;
  TPhoneticSettings FPhonetic;
  TSpellLearning FLearning;
  std::string FLastError;
};

}  // namespace plat
