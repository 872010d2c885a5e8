// Tests of the spell checker: the words the parser finds and skips, the
// dictionaries offered and made active, the ignore options, suggestions and
// corrections, over a small word list written by the test.
#include "platform/SpellChecker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "engine/foundation/KDRTestUtil.h"
#include "platform/WideText.h"

namespace plat {
namespace {

using kdr::testutil::TempDir;

// Checks TSpellChecker and TSpellParser against small word lists that the fixture writes to a
// temporary folder before each test. That one folder serves as dictionary folder and custom
// folder, so files the tests save land beside the lists. A checker test first activates a list by
// name, then asks about words, suggestions or corrections, often before and after a change so that
// the change alone explains the new answer. The parser tests need only a text and option bits. The
// last test uses word lists installed on the system and skips itself when the American one is
// absent.
void WriteFile(const std::string& Name, const std::string& Text) {
  std::ofstream out(Name, std::ios::binary);
  out << Text;
}

// A word list "en_US" (offered as "american.adm") and one "small".
class SpellCheckerTest : public ::testing::Test {
protected:
  void SetUp() override {
    WriteFile(Dir.Path() + "/en_US.aff", "SET UTF-8\nTRY esianrtolcdugmfphbyvkw\n");
    // The first line of a .dic file is its word count, here 6, and one word follows on each line.
    WriteFile(Dir.Path() + "/en_US.dic", "6\nthe\nquick\nbrown\nfox\nhouse\nmouse\n");
    WriteFile(Dir.Path() + "/small.aff", "SET UTF-8\n");
    WriteFile(Dir.Path() + "/small.dic", "1\nsmall\n");
    // Not offered: no word file, and an 8-bit list.
    WriteFile(Dir.Path() + "/lonely.aff", "SET UTF-8\n");
    WriteFile(Dir.Path() + "/latin.aff", "SET ISO8859-1\n");
    WriteFile(Dir.Path() + "/latin.dic", "1\nword\n");
    Checker.AddDictionaryFolder(Dir.Path());
    Checker.SetCustomFolder(Dir.Path());
  }

  std::vector<std::string> Words(const std::u16string& Text, uint32_t Options) {
    TSpellParser p(Text, Options);
    std::vector<std::string> words;
    TSpellWord w;
    // Each search resumes at the end of the word just found, so no word is returned twice; the
    // loop ends when Next finds nothing more before the end of the text.
    for (size_t pos = 0; p.Next(pos, Text.size(), w); pos = w.Start + w.Length)
      words.push_back(WideToUtf8(Text.substr(w.Start, w.Length)));
    return words;
  }

  TempDir Dir{"qbxspell"};
  TSpellChecker Checker;
};

TEST_F(SpellCheckerTest, OffersUtf8WordListsUnderTheirNames) {
  EXPECT_EQ(Checker.AvailableMainDictionaries(), (std::vector<std::string>{"american.adm", "small"}));
  // The name matches without regard to case, and the active list still reports its own spelling,
  // american.adm.
  EXPECT_TRUE(Checker.ActivateMainDictionary("American.adm"));
  EXPECT_FALSE(Checker.ActivateMainDictionary("latin"));
  // This name is refused for lack of its files: once another test writes ru_RU.aff and ru_RU.dic,
  // the same name can be activated.
  EXPECT_FALSE(Checker.ActivateMainDictionary("russianyo.adm"));
  EXPECT_EQ(Checker.ActiveMainDictionaries(), std::vector<std::string>{"american.adm"});
  Checker.ClearMainDictionaries();
  EXPECT_TRUE(Checker.ActiveMainDictionaries().empty());
}

TEST_F(SpellCheckerTest, ChecksAgainstEveryActiveList) {
  ASSERT_TRUE(Checker.ActivateMainDictionary("american.adm"));
  EXPECT_TRUE(Checker.WordAcceptable("house"));
  EXPECT_TRUE(Checker.WordAcceptable("House"));
  EXPECT_FALSE(Checker.WordAcceptable("hause"));
  // The same word is refused here and accepted once its own list is active, so an earlier refusal
  // must not outlive a change of the active lists.
  EXPECT_FALSE(Checker.WordAcceptable("small"));
  ASSERT_TRUE(Checker.ActivateMainDictionary("small"));
  EXPECT_TRUE(Checker.WordAcceptable("small"));
}

TEST_F(SpellCheckerTest, IgnoreOptions) {
  ASSERT_TRUE(Checker.ActivateMainDictionary("american.adm"));
  struct TCase {
    const char* Word;
    uint32_t Option;
    bool Abbrev;
  };
  for (const TCase& c : {TCase{"HTML", soIgnoreUpcase, false}, TCase{"abc123", soIgnoreNumbers, false},
                         TCase{"etc", soIgnoreAbbrev, true}, TCase{"NATO", soIgnoreAbbrev, true}}) {
    // Each word is first refused with all options off, which proves that the acceptance below
    // comes from the option and not from the word list.
    Checker.SetOptions(0);
    EXPECT_FALSE(Checker.WordAcceptable(c.Word, c.Abbrev)) << c.Word;
    Checker.SetOptions(c.Option);
    EXPECT_TRUE(Checker.WordAcceptable(c.Word, c.Abbrev)) << c.Word;
  }
  Checker.SetOptions(soIgnoreAbbrev);
  // The option alone is not enough for "etc": the caller must also pass the flag. The flag is no
  // free pass either, since "housse" stays wrong with both set.
  EXPECT_FALSE(Checker.WordAcceptable("etc", false));
  EXPECT_FALSE(Checker.WordAcceptable("housse", true));
}

TEST_F(SpellCheckerTest, CustomDictionaryAddsExcludesAndCorrects) {
  ASSERT_TRUE(Checker.ActivateMainDictionary("american.adm"));
  // The name is offered although no such file has been written yet.
  EXPECT_EQ(Checker.AvailableCustomDictionaries(), std::vector<std::string>{"autocorrect.adu"});
  // A name with a path in it gives nullptr, as does the plain name of a custom dictionary that
  // does not exist.
  EXPECT_EQ(Checker.CustomDictionary("../autocorrect.adu"), nullptr);
  EXPECT_EQ(Checker.CustomDictionary("other.adu"), nullptr);
  ASSERT_TRUE(Checker.SetActiveCustomDictionary("Autocorrect.adu"));
  TCustomDictionary* d = Checker.ActiveCustomDictionary();
  EXPECT_EQ(d->FileName(), Dir.Path() + "/autocorrect.adu");
  d->AddIgnore("Quillbox");
  // The word is in the active main list, so the exclusion has to outrank that list.
  d->AddExclude("mouse");
  d->AddAutoCorrect("teh", "the");
  EXPECT_TRUE(Checker.WordAcceptable("quillbox"));
  EXPECT_FALSE(Checker.WordAcceptable("mouse"));
  EXPECT_EQ(Checker.AutoCorrection("teh"), "the");
  // No correction is an empty string, not an error.
  EXPECT_EQ(Checker.AutoCorrection("house"), "");
  d->Save();
  // Saved, it is found in its folder by a new checker.
  TSpellChecker again;
  // The new checker is given no custom folder, so the saved file has to be found through the
  // dictionary folder.
  again.AddDictionaryFolder(Dir.Path());
  ASSERT_TRUE(again.SetActiveCustomDictionary("autocorrect.adu"));
  EXPECT_EQ(again.ActiveCustomDictionary()->IgnoreWords(), std::vector<std::string>{"Quillbox"});
}

TEST_F(SpellCheckerTest, DamagedCustomDictionaryReadsEmptyAndNamesTheFault) {
  // The magic is right, but the two bytes after it, a space and "g", are not version 1.
  WriteFile(Dir.Path() + "/mine.adu", "QBXU garbage");
  // Activation still succeeds with a damaged file; the fault shows only in LastError.
  ASSERT_TRUE(Checker.SetActiveCustomDictionary("mine.adu"));
  EXPECT_TRUE(Checker.ActiveCustomDictionary()->IgnoreWords().empty());
  EXPECT_NE(Checker.LastError().find("damaged"), std::string::npos);
}

TEST_F(SpellCheckerTest, SuggestionsComeFromListsAndAddedWordsButNeverExcludedOnes) {
  ASSERT_TRUE(Checker.ActivateMainDictionary("american.adm"));
  ASSERT_TRUE(Checker.SetActiveCustomDictionary("autocorrect.adu"));
  std::vector<std::string> s = Checker.Suggestions("hous");
  // Stops the test here when the list is empty, because s[0] below would then read past its end.
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s[0], "house");
  // One letter away from "houst" and in no word list, so it can only be suggested from the custom
  // dictionary.
  Checker.ActiveCustomDictionary()->AddIgnore("hoist");
  s = Checker.Suggestions("houst");
  EXPECT_NE(std::find(s.begin(), s.end(), "hoist"), s.end());
  // With this option the added word drops out of the suggestions, though it is still in the custom
  // dictionary.
  Checker.SetOptions(soSuggestMain);
  s = Checker.Suggestions("houst");
  EXPECT_EQ(std::find(s.begin(), s.end(), "hoist"), s.end());
  Checker.ActiveCustomDictionary()->AddExclude("house");
  s = Checker.Suggestions("hous");
  EXPECT_EQ(std::find(s.begin(), s.end(), "house"), s.end());
  EXPECT_TRUE(Checker.Suggestions("zzzzzzzzzq").empty());
}

TEST_F(SpellCheckerTest, AWordPickedBeforeIsSuggestedFirstAndRemembered) {
  ASSERT_TRUE(Checker.ActivateMainDictionary("american.adm"));
  ASSERT_TRUE(Checker.SetActiveCustomDictionary("autocorrect.adu"));
  const std::string file = Dir.Path() + "/user.adl";
  Checker.SetLearningFile(file);
  // Fixes the order before anything is learnt, so that "mouse" in front further down is the effect
  // of learning.
  ASSERT_EQ(Checker.Suggestions("hous").at(0), "house");
  EXPECT_TRUE(Checker.LearnSuggestion("hous", "mouse"));
  // Learnt for "hous" and asked for "Hous": the misspelt word is matched without case.
  std::vector<std::string> s = Checker.Suggestions("Hous");
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s[0], "mouse");
  // The learnt word may also come from the word list, and must then not appear twice.
  EXPECT_EQ(std::count(s.begin(), s.end(), "mouse"), 1);
  EXPECT_NE(std::find(s.begin(), s.end(), "house"), s.end());
  // The word itself is nothing to learn.
  EXPECT_TRUE(Checker.LearnSuggestion("hous", "HOUS"));
  // Learning a word as its own correction reports success but adds no choice.
  EXPECT_EQ(Checker.Learning().Choices("hous"), std::vector<std::string>{"mouse"});

  // The pick was saved at once: the next run offers it first too.
  TSpellChecker next;
  next.AddDictionaryFolder(Dir.Path());
  ASSERT_TRUE(next.ActivateMainDictionary("american.adm"));
  next.SetLearningFile(file);
  EXPECT_EQ(next.Suggestions("hous").at(0), "mouse");
  // An excluded word is never suggested, learnt or not.
  ASSERT_TRUE(next.SetActiveCustomDictionary("autocorrect.adu"));
  // The learnt choice stays in the store, so the exclusion must be applied to learnt words as well
  // as to those from the lists.
  next.ActiveCustomDictionary()->AddExclude("mouse");
  s = next.Suggestions("hous");
  EXPECT_EQ(std::find(s.begin(), s.end(), "mouse"), s.end());

  // A store that cannot be saved keeps the pick for the run and says why.
  TSpellChecker lost;
  lost.SetLearningFile(Dir.Path() + "/no/such/folder/user.adl");
  EXPECT_FALSE(lost.LearnSuggestion("hous", "house"));
  EXPECT_NE(lost.LastError().find("learnt suggestions"), std::string::npos) << lost.LastError();
  EXPECT_EQ(lost.Learning().Choices("hous"), std::vector<std::string>{"house"});
}

TEST_F(SpellCheckerTest, WordsThatSoundAlikeAreSuggestedWithinTheSettings) {
  WriteFile(Dir.Path() + "/en_GB.aff", "SET UTF-8\nFLAG long\n");
  // With FLAG long each affix flag is two characters, so "/Aa" is a single flag. It must be cut
  // off for "knowledge" to be matched and suggested as a plain word.
  WriteFile(Dir.Path() + "/en_GB.dic", "4\nknowledge/Aa\nphonetic\nphonetics\nkinetic\n");
  WriteFile(Dir.Path() + "/ru_RU.aff", "SET UTF-8\n");
  WriteFile(Dir.Path() + "/ru_RU.dic", "2\nздесь\nмолоко\n");
  ASSERT_TRUE(Checker.ActivateMainDictionary("en_GB"));
  // Too many letters differ for a match by spelling; the two words meet only in their sound.
  std::vector<std::string> s = Checker.Suggestions("nolij");
  EXPECT_NE(std::find(s.begin(), s.end(), "knowledge"), s.end());
  s = Checker.Suggestions("fonetik");
  EXPECT_NE(std::find(s.begin(), s.end(), "phonetic"), s.end());
  // The plural has one more sound than "fonetik", so it matches only while some distance is
  // allowed.
  EXPECT_NE(std::find(s.begin(), s.end(), "phonetics"), s.end());
  // With no distance allowed only the same sounds match.
  Checker.SetPhoneticSettings({0, 2, 2});
  s = Checker.Suggestions("fonetik");
  EXPECT_NE(std::find(s.begin(), s.end(), "phonetic"), s.end());
  EXPECT_EQ(std::find(s.begin(), s.end(), "phonetics"), s.end());
  // Russian words by the Russian sounds.
  ASSERT_TRUE(Checker.ActivateMainDictionary("russianyo.adm"));
  // An unstressed "о" sounds like "а", so the misspelling and "молоко" sound the same; likewise
  // "с" before "д" is voiced to "з" in the next pair.
  s = Checker.Suggestions("малако");
  EXPECT_NE(std::find(s.begin(), s.end(), "молоко"), s.end());
  s = Checker.Suggestions("сдесь");
  EXPECT_NE(std::find(s.begin(), s.end(), "здесь"), s.end());
}

TEST_F(SpellCheckerTest, RunIgnoreListAndTwoCapitals) {
  ASSERT_TRUE(Checker.ActivateMainDictionary("american.adm"));
  EXPECT_FALSE(Checker.WordAcceptable("Vorn"));
  // Added in small letters, accepted in capitals and removed with one capital: the run's list
  // ignores case throughout.
  Checker.IgnoreForRun("vorn");
  EXPECT_TRUE(Checker.WordAcceptable("VORN"));
  EXPECT_TRUE(Checker.RemoveIgnoredForRun("Vorn"));
  EXPECT_FALSE(Checker.WordAcceptable("Vorn"));
  Checker.SetOptions(soCorrectDual);
  // Two capitals followed by a small letter are corrected by lowering the second one. "TH" and
  // "THE" have no small letter after the capitals, so they are left alone.
  EXPECT_EQ(Checker.AutoCorrection("THe"), "The");
  EXPECT_EQ(Checker.AutoCorrection("ДОм"), "Дом");
  EXPECT_EQ(Checker.AutoCorrection("TH"), "");
  EXPECT_EQ(Checker.AutoCorrection("THE"), "");
  Checker.SetOptions(0);
  EXPECT_EQ(Checker.AutoCorrection("THe"), "");
}

TEST_F(SpellCheckerTest, ParserFindsWordsAndSkipsWhatOptionsIgnore) {
  // The apostrophe stays inside its word, a number without letters is no word while "x2" is, and
  // the paragraph separator ends a word.
  EXPECT_EQ(Words(u"don't stop, 2026 x2 \u00ebl\u00e8ve\u2029\u043f\u0440\u0438 ", 0),
            (std::vector<std::string>{"don't", "stop", "x2", "\u00ebl\u00e8ve", "\u043f\u0440\u0438"}));
  const std::u16string markup = u"<b class=x>bold</b> &nbsp; text";
  EXPECT_EQ(Words(markup, soIgnoreMarkup), (std::vector<std::string>{"bold", "text"}));
  // Without the option the markup counts as text: b, class, x, bold, b, nbsp and text make seven
  // words.
  EXPECT_EQ(Words(markup, 0).size(), 7u);
  // The comma and the brackets touch the addresses, so skipping an address must not swallow the
  // word that follows it.
  const std::u16string web = u"see http://exampel.org/pth, (www.qbx.tst) or me@hoem.tst now";
  EXPECT_EQ(Words(web, soIgnoreInternet), (std::vector<std::string>{"see", "or", "now"}));
  // The quote mark comes after a space, so a quoted line is recognised even when indented.
  const std::u16string quoted = u"first\n > quoted wrds\nlast";
  EXPECT_EQ(Words(quoted, soIgnoreQuoted), (std::vector<std::string>{"first", "last"}));
  EXPECT_EQ(Words(quoted, 0).size(), 4u);
}

TEST_F(SpellCheckerTest, ParserRangesWordAtAndRepetitions) {
  // The words start at 0, 4, 8, 12 and 17, and the period is at 15; the positions below rest on
  // this.
  const std::u16string text = u"the the cat sat. Sat";
  TSpellParser p(text, 0);
  TSpellWord w, prev;
  // A word cut by the range's start or end is not in the range.
  ASSERT_TRUE(p.Next(1, text.size(), w));
  EXPECT_EQ(w.Start, 4u);
  // "cat" takes up 8 to 10 and ends at 11, past the range's end of 10.
  EXPECT_FALSE(p.Next(8, 10, w));
  ASSERT_TRUE(p.WordAt(10, w));
  EXPECT_EQ(w.Start, 8u);
  EXPECT_EQ(w.Length, 3u);
  // Position 11 is the space after "cat": the parser may report the word beside it or none, but no
  // word may start there.
  EXPECT_FALSE(p.WordAt(11, w) && w.Start == 11);
  ASSERT_TRUE(p.Next(4, text.size(), w));
  ASSERT_TRUE(p.IsRepeated(w, prev));
  EXPECT_EQ(prev.Start, 0u);
  ASSERT_TRUE(p.Next(12, text.size(), w));
  EXPECT_TRUE(p.FollowedByPeriod(w));
  ASSERT_TRUE(p.Next(16, text.size(), w));
  EXPECT_FALSE(p.IsRepeated(w, prev));  // a period stands between them
}

TEST(SpellCheckerSystem, InstalledAmericanListKnowsCommonWords) {
  TSpellChecker c;
  c.AddDictionaryFolder("/usr/share/hunspell");
  if (!c.ActivateMainDictionary("american.adm")) GTEST_SKIP() << "no American word list installed";
  EXPECT_TRUE(c.WordAcceptable("spelling"));
  EXPECT_FALSE(c.WordAcceptable("speling"));
  std::vector<std::string> s = c.Suggestions("speling");
  EXPECT_NE(std::find(s.begin(), s.end(), "spelling"), s.end());
}

}  // namespace
}  // namespace plat
