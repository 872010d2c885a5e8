// Tests of the shared texts, the listing and loading of language files, the
// language chosen at start and the small text functions.
#include "app/shell/Languages.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "app/shell/FastIniFile.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;

// A folder of language files.
class TLangFolder : public test::TTestDir {
public:
  // Binary mode keeps CR LF and the code page bytes as given on any platform. The stream is a
  // temporary, so the file is flushed and closed when the statement ends and can be listed at
  // once. A second write to the same name replaces the file.
  void Write(const std::string& Name, const std::string& Bytes) const {
    std::ofstream(Path() + "/" + Name, std::ios::binary) << Bytes;
  }
  // A file with an [Info] section and the given [Data] lines.
  void WriteLang(const std::string& Name, const std::string& Info, const std::string& Data = "") const {
    // Info has to end with its own CR LF, since "[Data]" is appended directly; without it the
    // section header would become part of the last Info value.
    Write(Name, "[Info]\r\n" + Info + "[Data]\r\n" + Data);
  }
};

std::vector<std::string> FileNames(const TLanguages& L) {
  std::vector<std::string> names;
  for (const TLangInfo& i : L.LangFiles) names.push_back(i.FileName);
  return names;
}

// Compares the two built-in forms of each text by what the program depends on, then checks that
// the table's ids are complete. A translation may reword a text but not reorder or drop its
// placeholders, breaks or filter patterns.
TEST(Languages, EverySharedTextHasARussianFormWithTheSamePlaceholdersAndBreaks) {
  std::set<int32_t> ids;
  // The placeholders, line breaks and filter patterns of a text, in order.
  auto sequence = [](const std::string& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size(); ++i) {
      // The pair is recorded without skipping its second character: "%d of %s" gives "%d", "%s".
      // Order counts, so a translation that swaps the two fails.
      if (s[i] == '%' && i + 1 < s.size()) out.push_back(s.substr(i, 2));
      // The increment steps over the second half of the pair, so "\n\r" is one entry and its "\r"
      // does not start another. The order of the two characters is kept, which makes LF CR and CR
      // LF different entries.
      if ((s[i] == '\r' || s[i] == '\n') && i + 1 < s.size()) out.push_back(s.substr(i++, 2));
      if (s[i] == '|') {
        // Takes the piece up to the next bar, or to the end of the text. The index stays at the
        // opening bar, so the closing bar opens the next piece: "A|*.txt|B|*.rtf" yields "*.txt",
        // "B", "*.rtf", of which "B" is dropped again. An empty piece after a final bar is dropped
        // too.
        size_t end = s.find('|', i + 1);
        out.push_back(s.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1));
        if (out.back().find("*.") != 0) out.pop_back();  // a description, not a pattern
      }
    }
    return out;
  };
  for (size_t i = 0; i < kBuiltInTextCount; ++i) {
    const TBuiltInText& t = kBuiltInTexts[i];
    EXPECT_TRUE(ids.insert(t.Id).second) << "text " << t.Id << " twice";
    std::string en = t.English, ru = t.Russian;
    EXPECT_FALSE(en.empty()) << t.Id;
    EXPECT_FALSE(ru.empty()) << t.Id;
    EXPECT_NE(en, ru) << t.Id;
    // D0 and D1 are the UTF-8 lead bytes of the Russian letters. They cannot occur as the second
    // byte of another character, so finding one proves a Cyrillic letter.
    EXPECT_NE(ru.find_first_of("\xD0\xD1"), std::string::npos) << "no Cyrillic letter in text " << t.Id;
    EXPECT_EQ(sequence(en), sequence(ru)) << t.Id;
  }
  // Every key of the block but the two unused ones and the parts of the
  // import filter, and the four texts without a key.
  for (int32_t key = 1001; key <= 1107; ++key) {
    // Key 1063 is not a part: its table entry holds the whole import filter, while the other keys
    // exist just in language files.
    bool part = (key >= 1064 && key <= 1070) || key == 1095;
    bool unused = key == 1031 || key == 1032;
    EXPECT_EQ(ids.count(key), part || unused ? 0u : 1u) << key;
  }
  for (int32_t id : {TxtAttachFileError, TxtAlreadyOpened, TxtDownloadProblem, TxtMaximumUsers})
    EXPECT_EQ(ids.count(id), 1u);
  // 107 keys less 8 parts and 2 unused ones leave 97, and the four keyless texts make 101. The
  // total also catches an id outside the ranges checked above.
  EXPECT_EQ(ids.size(), 101u);
}

TEST(Languages, BuiltInTextsAreReadInTheSlotOfTheCurrentLanguage) {
  TLanguages L;
  EXPECT_EQ(L.Text(1027), "Search string not found");
  EXPECT_EQ(L.Text(1002), "Are you sure you want to delete selected node and all subnodes ?\n\r"
                          "All data from these nodes will be lost !");
  // Pins both the order and the place of the break: 53 bytes come before it, and it is CR LF here
  // where text 1002 has LF CR.
  EXPECT_EQ(L.Text(1003).find("\r\n"), 53u);
  L.UILanguage = LangRussian;
  EXPECT_EQ(L.Text(1027), "Искомая строка не найдена");
  EXPECT_EQ(L.Text(TxtVersion), "Версия");
  L.UILanguage = LangFile;
  EXPECT_EQ(L.Text(1027), "");  // nothing loaded yet
  EXPECT_EQ(L.Text(12345), "");
}

// Each file stands for one rule. The first two names differ just in case, so the test needs a file
// system that keeps them apart; the skipped name is matched exactly, while the extension matches
// in any case.
TEST(Languages, ListingFollowsTheFileRules) {
  TLangFolder dir;
  dir.WriteLang("english.lng", "Version=2.5\r\nLanguage=English\r\n");
  dir.WriteLang("English.lng", "Version=2.5\r\nLanguage=English too\r\n");
  dir.WriteLang("old.lng", "Version=2.4\r\nLanguage=Old\r\n");
  dir.WriteLang("noversion.lng", "Language=Plain\r\n");
  dir.WriteLang("word.lng", "Version=two\r\nLanguage=Word\r\n");
  dir.WriteLang("newer.LNG", "Version=3.10\r\nLanguage=Newer\r\nTranslator=T. Ranslator\r\nCodepage=1250\r\nLangID=4\r\n");
  // A decimal comma makes the text no number, so it counts as 0 and the file drops out although
  // 2.6 would be high enough.
  dir.WriteLang("comma.lng", "Version=2,6\r\nLanguage=Comma\r\n");
  dir.WriteLang("other.txt", "Version=2.5\r\nLanguage=Text\r\n");
  // The folder and the dangling link both match "*.lng" but cannot be read as files. They must be
  // passed over without an exception ending the listing.
  fs::create_directory(dir.Path() + "/folder.lng");
  fs::create_symlink(dir.Path() + "/gone", dir.Path() + "/broken.lng");

  TLanguages L;
  L.ListLanguageFiles(dir.Path());
  EXPECT_EQ(FileNames(L), (std::vector<std::string>{"English.lng", "newer.LNG", "noversion.lng"}));
  const TLangInfo& newer = L.LangFiles[1];
  EXPECT_EQ(newer.Version, "3.10");
  EXPECT_EQ(newer.Language, "Newer");
  EXPECT_EQ(newer.Translator, "T. Ranslator");
  EXPECT_EQ(newer.CodePage, 1250);
  EXPECT_EQ(newer.LangID, 4);
  const TLangInfo& plain = L.LangFiles[2];
  // A missing Version key reads as "2.5", which is why the file is listed. That differs from an
  // empty version text, which counts as 0.
  EXPECT_EQ(plain.Version, "2.5");
  EXPECT_EQ(plain.CodePage, 1252);
  EXPECT_EQ(plain.LangID, 0);
}

TEST(Languages, FilesAreListedByNameWhateverTheCase) {
  TLangFolder dir;
  // Plain byte order would put "C.lng" before "a_.lng". The name with a letter beyond ASCII comes
  // last, not beside "a" as a dictionary order would have it.
  for (const char* name : {"b.lng", "C.lng", "A.lng", "a_.lng", "\xC3\xA4.lng"}) dir.WriteLang(name, "Language=L\r\n");
  TLanguages L;
  L.ListLanguageFiles(dir.Path());
  EXPECT_EQ(FileNames(L), (std::vector<std::string>{"A.lng", "a_.lng", "b.lng", "C.lng", "\xC3\xA4.lng"}));
}

TEST(Languages, VersionTexts) {
  // Versions compare as decimal numbers, not part by part or as text: "2.49" is below 2.5 although
  // 49 exceeds 5, and "10" is above it although "1" sorts before "2". Blanks around the number do
  // no harm.
  const std::pair<const char*, bool> cases[] = {
      {"2.5", true}, {"2.50", true}, {" 2.6 ", true}, {"10", true},  {"2.4", false},
      {"2.49", false}, {"2,5", false}, {"", false},  {"abc", false}, {"-3", false},
  };
  for (const auto& [text, listed] : cases) EXPECT_EQ(LangVersionListed(text), listed) << text;
}

TEST(Languages, AnUnreadableFileIsSkippedAndTheListingGoesOn) {
  TLangFolder dir;
  dir.WriteLang("a.lng", "Language=A\r\n");
  dir.WriteLang("b.lng", "Language=B\r\n");
  dir.WriteLang("c.lng", "Language=C\r\n");
  ::chmod((dir.Path() + "/b.lng").c_str(), 0);
  // "a2.lng" sorts between "a.lng" and "b.lng", so two failures in a row lie before "c.lng", which
  // must still be reached.
  fs::create_symlink(dir.Path() + "/nowhere", dir.Path() + "/a2.lng");
  TLanguages L;
  L.ListLanguageFiles(dir.Path());
  std::vector<std::string> expected = {"a.lng", "c.lng"};
  if (::geteuid() == 0) expected = {"a.lng", "b.lng", "c.lng"};  // root reads every file
  EXPECT_EQ(FileNames(L), expected);
}

TEST(Languages, AtMost49FilesAreListedAndAMissingFolderListsNone) {
  TLangFolder dir;
  // Three-digit numbers make name order equal to number order, so the 49 kept files are l100 to
  // l148 of l100 to l159.
  for (int i = 0; i < 60; ++i) dir.WriteLang("l" + std::to_string(100 + i) + ".lng", "Language=L\r\n");
  TLanguages L;
  L.ListLanguageFiles(dir.Path());
  ASSERT_EQ(L.LangFiles.size(), 49u);
  EXPECT_EQ(L.LangFiles.front().FileName, "l100.lng");
  EXPECT_EQ(L.LangFiles.back().FileName, "l148.lng");
  // Listing again replaces the earlier 49 entries instead of adding to them.
  L.ListLanguageFiles(dir.Path() + "/none");
  EXPECT_TRUE(L.LangFiles.empty());
}

TEST(Languages, TheShownListEndsAtTheFirstFileWithoutALanguageName) {
  TLangFolder dir;
  dir.WriteLang("a.lng", "Language=A\r\n");
  dir.WriteLang("b.lng", "Translator=nobody\r\n");
  dir.WriteLang("c.lng", "Language=C\r\n");
  TLanguages L;
  L.ListLanguageFiles(dir.Path());
  EXPECT_EQ(L.LangFiles.size(), 3u);
  // "c.lng" has a name but lies behind the nameless "b.lng". Ending there, rather than leaving out
  // one entry, keeps positions in the shown list equal to those in LangFiles, on which ChooseEntry
  // relies.
  EXPECT_EQ(L.ShownLangFileCount(), 1u);
}

// A folder with one language file "x.lng" holding the given [Data] lines, loaded.
struct TLoaded {
  explicit TLoaded(const std::string& Data, const std::string& Info = "Language=X\r\n") {
    // The order matters: the file must exist before the listing, and the load takes its number
    // from that listing. Loading leaves UILanguage alone, so it is set here for Text to read the
    // file's slot.
    dir.WriteLang("x.lng", Info, Data);
    L.ListLanguageFiles(dir.Path());
    L.LoadLanguageFile(dir.Path(), 1);
    L.UILanguage = LangFile;
  }
  TLangFolder dir;
  TLanguages L;
};

TEST(Languages, LoadedTextsFollowTheTextRules) {
  TLoaded t(
      "1027=Nicht gefunden; und mehr Worte\r\n"
      "1028=\"Ersetzt; %d\"\r\n"
      "1002=Knoten l\xF6schen?<br>Alles weg!\r\n"
      "1003=Leeren?<Br>Sicher<BR>!\r\n"
      "1056=Kaputt<BR>\r\n"
      "1011=Menu<BR>mark\r\n"
      "1017=Notizen (*.vqx)\r\n"
      "1075=Hilfe (*.chm)\r\n"
      "1101=PDF (*.pdf)|*.pdf\r\n"
      "1063=HTML\r\n1064=Auto\r\n1065=ANSI\r\n1066=Uni\r\n1067=RV\r\n1068=RTF\r\n1069=XML\r\n1070=Alle\r\n1095=Basis\r\n"
      "2001=Datei\r\n22005=Video\r\n99999=ignored\r\n",
      "Language=X\r\n");
  // An unquoted value ends at ";", a quoted one keeps it. Texts 1017 and 1075 gain the pattern
  // after a bar, while 1101 brings its own and stays as written. Key 1011 is not among the keys
  // with line breaks, so its "<BR>" remains. The import filter is built from nine descriptions,
  // with 1095 last.
  const std::pair<int32_t, std::string> cases[] = {
      {1027, "Nicht gefunden"},
      {1028, "Ersetzt; %d"},
      {1002, "Knoten löschen?\n\rAlles weg!"},
      {1003, "Leeren?\n\rSicher\n\r!"},
      {1056, "Kaputt\n\r"},
      {1011, "Menu<BR>mark"},
      {1017, "Notizen (*.vqx)|*.vqx"},
      {1075, "Hilfe (*.chm)|*.chm"},
      {1101, "PDF (*.pdf)|*.pdf"},
      {TxtImportFilter,
       "HTML (*.htm;*.html;*.shtml)|*.htm;*.html;*.shtml|Auto (*.txt)|*.txt|ANSI (*.txt)|*.txt|Uni (*.txt)|*.txt|"
       "RV (*.rvf)|*.rvf|RTF (*.rtf)|*.rtf|XML (*.xml)|*.xml|Alle (*.*)|*.*|Basis (*.vqx)|*.vqx|"},
      {1001, ""},  // not in the file
      // Without a key: the English text.
      {TxtAttachFileError, "There was an error trying to attach file"},
      {TxtAlreadyOpened, "Database already opened in another instance"},
      {TxtDownloadProblem, "Problem downloading image"},
      {TxtMaximumUsers, "Maximum users:"},
  };
  for (const auto& [id, text] : cases) EXPECT_EQ(t.L.Text(id), text) << id;
  // These keys have no shared text and are read from the block arrays directly; 99999 lies in no
  // block, so its line was dropped.
  EXPECT_EQ(t.L.LangStrings.Get(2001), "Datei");
  EXPECT_EQ(t.L.LangStrings.Get(22005), "Video");
  EXPECT_EQ(t.L.LangStrings.Get(99999), "");
  // The built-in forms stay.
  t.L.UILanguage = LangEnglish;
  EXPECT_EQ(t.L.Text(1027), "Search string not found");
}

TEST(Languages, AKeyTheNextFileLacksKeepsTheEarlierFilesText) {
  TLangFolder dir;
  dir.WriteLang("a.lng", "Language=A\r\n", "1027=erst\r\n1001=Knoten\r\n");
  dir.WriteLang("b.lng", "Language=B\r\n", "1027=zweit\r\n");
  TLanguages L;
  L.ListLanguageFiles(dir.Path());
  L.LoadLanguageFile(dir.Path(), 1);
  L.LoadLanguageFile(dir.Path(), 2);
  L.UILanguage = LangFile;
  EXPECT_EQ(L.Text(1027), "zweit");
  // The second file has no key 1001, so the first file's text shows through.
  EXPECT_EQ(L.Text(1001), "Knoten");
}

// Text as UTF-16 little-endian bytes after their byte-order mark.
std::string Utf16Le(std::u16string_view Text) {
  std::string out = "\xFF\xFE";
  for (char16_t u : Text) {
    // Low byte first: U+041D becomes 1D 04. ASCII characters get a zero high byte, so the result
    // must be handled by length, not as a C string.
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

TEST(Languages, AFileWithoutMarkIsDecodedInItsOwnCodePage) {
  struct Case {
    const char* Name;
    std::string Bytes;
    std::string Expected;
  } cases[] = {
      {"1251 without mark", "[Info]\r\nLanguage=\xD0\xF3\xF1\r\nCodepage=1251\r\n[Data]\r\n1027=\xCD\xE5\xF2\r\n", "Нет"},
      {"1252 by default", "[Info]\r\nLanguage=x\r\n[Data]\r\n1027=caf\xE9\r\n", "café"},
      {"1250", "[Info]\r\nLanguage=x\r\nCodepage=1250\r\n[Data]\r\n1027=\x8A\xE8\r\n", "Šč"},
      {"UTF-8 mark wins", "\xEF\xBB\xBF[Info]\r\nLanguage=x\r\nCodepage=1251\r\n[Data]\r\n1027=\xD0\x9D\xD0\xB5\r\n",
       "Не"},
      {"UTF-16 mark wins", Utf16Le(u"[Info]\r\nLanguage=x\r\nCodepage=1251\r\n[Data]\r\n1027=Нет\r\n"), "Нет"},
      {"unknown page read as 1252", "[Info]\r\nLanguage=x\r\nCodepage=4711\r\n[Data]\r\n1027=\xE9\r\n", "é"},
  };
  for (const Case& c : cases) {
    TLangFolder dir;
    dir.Write("x.lng", c.Bytes);
    TLanguages L;
    L.ListLanguageFiles(dir.Path());
    // The load below needs entry 1, so the test stops here if the listing is empty.
    ASSERT_EQ(L.LangFiles.size(), 1u) << c.Name;
    L.LoadLanguageFile(dir.Path(), 1);
    L.UILanguage = LangFile;
    EXPECT_EQ(L.Text(1027), c.Expected) << c.Name;
  }
  TLangFolder dir;
  dir.Write("r.lng", "[Info]\r\nLanguage=\xD0\xF3\xF1\xF1\xEA\xE8\xE9\r\nCodepage=1251\r\n");
  TLanguages L;
  L.ListLanguageFiles(dir.Path());
  // The listing decodes the [Info] values in the file's code page too, and a file without [Data]
  // is still listed.
  EXPECT_EQ(L.LangFiles.at(0).Language, "Русский");
}

TEST(Languages, AFileGoneBeforeItsLoadChangesNothing) {
  TLangFolder dir;
  dir.WriteLang("a.lng", "Language=A\r\n", "1027=erst\r\n");
  TLanguages L;
  L.ListLanguageFiles(dir.Path());
  L.LoadLanguageFile(dir.Path(), 1);
  fs::remove(dir.Path() + "/a.lng");
  // The failure must come before any text is replaced; the earlier text is checked below. A number
  // beyond the list raises a different exception, since no file is tried.
  EXPECT_THROW(L.LoadLanguageFile(dir.Path(), 1), EFOpenError);
  L.UILanguage = LangFile;
  EXPECT_EQ(L.Text(1027), "erst");
  EXPECT_THROW(L.LoadLanguageFile(dir.Path(), 2), std::out_of_range);
}

TEST(Languages, TheLanguageAtStart) {
  TLangFolder dir;
  dir.WriteLang("a.lng", "Language=A\r\nCodepage=1250\r\n", "1027=A-Text\r\n");
  dir.WriteLang("b.lng", "Language=B\r\nCodepage=1257\r\n", "1027=B-Text\r\n");
  struct Case {
    int32_t Language;
    const char* LangFilename;
    uint8_t UILanguage, LangFileIndex;
    uint16_t CodePage;
    const char* Text;
  } cases[] = {
      {2, "b.lng", LangFile, 2, 1257, "B-Text"},
      {7, "a.lng", LangFile, 1, 1250, "A-Text"},     // above 2 counts as 2
      {2, "B.lng", LangEnglish, 0, 1252, "Search string not found"},  // names compare exactly
      {2, "deleted.lng", LangEnglish, 0, 1252, "Search string not found"},
      {2, "", LangEnglish, 0, 1252, "Search string not found"},
      {1, "a.lng", LangRussian, 0, 1251, "Искомая строка не найдена"},
      {0, "a.lng", LangEnglish, 0, 1252, "Search string not found"},
  };
  for (const Case& c : cases) {
    // A fresh object for each case, so that no text, index or code page carries over. The listing
    // comes first because the file name is looked up in it.
    TLanguages L;
    L.ListLanguageFiles(dir.Path());
    L.ChooseAtStart(dir.Path(), c.Language, c.LangFilename);
    EXPECT_EQ(L.UILanguage, c.UILanguage) << c.Language << " " << c.LangFilename;
    EXPECT_EQ(L.LangFileIndex, c.LangFileIndex) << c.LangFilename;
    EXPECT_EQ(L.UICodePage, c.CodePage) << c.LangFilename;
    EXPECT_EQ(L.Text(1027), c.Text) << c.LangFilename;
  }
}

TEST(Languages, PluralEndings) {
  // English looks at the whole number, so 21 takes "s"; Russian goes by the last digit, so 21
  // follows 1 and 34 follows 4, with 11, 12 and 14 as exceptions.
  const std::tuple<uint8_t, int32_t, const char*> cases[] = {
      {LangEnglish, 1, ""},   {LangEnglish, 0, "s"},  {LangEnglish, 2, "s"},  {LangEnglish, 21, "s"},
      {LangRussian, 1, "а"},  {LangRussian, 21, "а"}, {LangRussian, 111, "а"}, {LangRussian, 11, ""},
      {LangRussian, 2, "ы"},  {LangRussian, 22, "ы"}, {LangRussian, 34, "ы"}, {LangRussian, 112, "ы"},
      {LangRussian, 12, ""},  {LangRussian, 14, ""},  {LangRussian, 25, ""},  {LangRussian, 0, ""},
      {LangFile, 1, ""},      {LangFile, 5, ""},
  };
  for (const auto& [lang, count, ending] : cases)
    EXPECT_EQ(PluralEnding(lang, count), ending) << int(lang) << " " << count;
}

TEST(Languages, RmApRemovesOnlyTheFirstAmpersand) {
  // "&&" is not treated as an escaped ampersand: it loses one like any other. Removing the single
  // ASCII byte cannot split a UTF-8 letter beside it.
  const std::pair<const char*, const char*> cases[] = {
      {"&File", "File"}, {"Save &as", "Save as"}, {"Fish && Chips", "Fish & Chips"}, {"Plain", "Plain"},
      {"", ""},          {"&&&", "&&"},          {"Пр&авка", "Правка"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(RmAp(in), out) << in;
}

}  // namespace
}  // namespace qbx
