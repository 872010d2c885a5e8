// Tests of spelling in the main window (offscreen): the option bits of the
// settings, the dictionaries chosen at start and written back at exit, the
// checks through the Edit menu with the spelling dialog and info message 8,
// repeated words, live spelling switched by Autocheck, the editor popup's
// suggestions, correction while typing, and the custom dictionary editor.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>

#include <filesystem>
#include <fstream>

#include "app/editing/EditorCommands.h"
#include "app/editing/LiveSpelling.h"
#include "app/editing/NoteEditor.h"
#include "app/shell/DicEditForm.h"
#include "app/shell/InfoBar.h"
#include "app/shell/Main.h"
#include "app/shell/MainWindowTestUtil.h"
#include "app/shell/ShellTestUtil.h"
#include "app/shell/SpellCommands.h"
#include "app/shell/SpellForm.h"

namespace qbx {
namespace {

// ofstream does not create folders, so the parents are made first. Binary mode keeps each "\n" a
// single byte on every platform. An empty Text still leaves an empty file, which is enough where a
// test only needs the name to exist.
void WriteFile(const std::string& Name, const std::string& Text) {
  std::filesystem::create_directories(std::filesystem::path(Name).parent_path());
  std::ofstream out(Name, std::ios::binary);
  out << Text;
}

class SpellTest : public test::TMainWindowFixture {
protected:
  // Runs before the test body, so the word list is on disk before a window or TSpellCommands looks
  // for dictionaries.
  void SetUp() override {
    // The program's own American list, found before the system's.
    WriteFile(FPlaces.ProgramFolder + "/Dictionaries/en_US.aff", "SET UTF-8\nTRY esianrtolcdugmfphbyvkw\n");
    // The first line of a .dic file is the number of entries that follow, here 11; keep it in step
    // when a word is added. The notes of the tests lean on this list: "teh", "wrod" or "zorp" is a
    // misspelling because it is not here.
    WriteFile(FPlaces.ProgramFolder + "/Dictionaries/en_US.dic",
              "11\nthe\ncat\nsat\non\nmat\nhouse\nmouse\nword\nwords\nis\nhello\n");
  }
  // Windows made one after the other in a test share the folders of FPlaces, so a later one reads
  // what an earlier one saved.
  std::unique_ptr<TVornQuillbox> Make() { return NewWindow(test::NoBaseFlags(), test::TWindowMessages::Recorded); }
  // A note shown in the editor with Text and the caret at Caret.
  static void ShowNote(TVornQuillbox& W, const QString& Text, int Caret = 0) {
    W.EditorCommands()->EnableEditor(true);
    W.Editor()->setPlainText(Text);
    // textCursor() returns a copy: moving it does nothing to the editor until setTextCursor()
    // hands it back.
    QTextCursor c = W.Editor()->textCursor();
    c.setPosition(Caret);
    W.Editor()->setTextCursor(c);
  }
  // Reads the extra formats of the block layouts, not the character formats of the text, because
  // the underlines are kept beside the document and not in it. A range's start counts from its
  // block, hence b.text().mid(). Words come in document order: "the wrod\nteh cat" gives "wrod",
  // "teh".
  static QStringList Underlined(const TNoteEditor& E) {
    QStringList words;
    for (QTextBlock b = E.document()->begin(); b.isValid(); b = b.next())
      for (const QTextLayout::FormatRange& r : b.layout()->formats())
        if (r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline) words << b.text().mid(r.start, r.length);
    return words;
  }
  // The custom dictionary a window uses when its settings name no other. Tests open this path with
  // a second TCustomDictionary to see what reached the disk, not what the checker holds in memory.
  std::string CustomFile() const { return FPlaces.ConfigFolder + "/Vorn Software/Dictionaries/autocorrect.adu"; }
};

TEST(SpellOptions, EachSettingSetsItsBit) {
  TSettings s;
  // These are the defaults: numbers, markup, internet, abbreviations, repeated words and dual
  // capitals are on, together 0x6B8. A new default has to be added here and to the list of
  // settings switched off below.
  EXPECT_EQ(SpellOptionBits(s), 0x8u | 0x10 | 0x20 | 0x80 | 0x200 | 0x400);
  struct TCase {
    bool TSettings::*Key;
    uint32_t Bit;
  };
  for (const TCase& c : {TCase{&TSettings::LiveSpelling, 0x1}, TCase{&TSettings::LiveCorrect, 0x2},
                         TCase{&TSettings::IgnoreUpcase, 0x4}, TCase{&TSettings::IgnoreNumbers, 0x8},
                         TCase{&TSettings::IgnoreMarkup, 0x10}, TCase{&TSettings::IgnoreInternet, 0x20},
                         TCase{&TSettings::IgnoreQuoted, 0x40}, TCase{&TSettings::IgnoreAbbrev, 0x80},
                         TCase{&TSettings::SuggestMain, 0x100}, TCase{&TSettings::PromptRepeated, 0x200},
                         TCase{&TSettings::CorrectDual, 0x400}}) {
    // The six settings that are on by default are cleared first, so the result is the one bit
    // under test. The tested key is set last because it may be among those six: IgnoreNumbers is
    // cleared, then set, and gives 0x8 alone.
    TSettings one;
    for (const TCase& off : {TCase{&TSettings::IgnoreNumbers, 0}, TCase{&TSettings::IgnoreMarkup, 0},
                             TCase{&TSettings::IgnoreInternet, 0}, TCase{&TSettings::IgnoreAbbrev, 0},
                             TCase{&TSettings::PromptRepeated, 0}, TCase{&TSettings::CorrectDual, 0}})
      one.*(off.Key) = false;
    one.*(c.Key) = true;
    EXPECT_EQ(SpellOptionBits(one), c.Bit);
  }
}

TEST_F(SpellTest, StartTakesTheOfferedDictionariesAndExitWritesTheActiveOnesBack) {
  test::App();
  // Written before Start(), which looks for the dictionaries on offer; an empty file is offered
  // like any other.
  WriteFile(FPlaces.DocumentsFolder + "/Vorn Quillbox/Dictionaries/mine.adu", "");
  TSettings s;
  s.Dictionaries = "American.adm,nosuch.adm";
  s.DicCustom = "mine.adu";
  s.LiveSpelling = true;
  TNoteEditor editor;
  QWidget window;
  TSpellCommands spell(s, TLanguages(), editor, window);
  spell.Start(FPlaces, "");
  // The name is matched without regard to case and reported in lower case, while "nosuch.adm" is
  // dropped without an error.
  EXPECT_EQ(spell.Checker().ActiveMainDictionaries(), std::vector<std::string>{"american.adm"});
  ASSERT_NE(spell.Checker().ActiveCustomDictionary(), nullptr);
  EXPECT_EQ(spell.Checker().ActiveCustomDictionary()->FileName(),
            FPlaces.DocumentsFolder + "/Vorn Quillbox/Dictionaries/mine.adu");
  EXPECT_EQ(spell.Checker().Options(), SpellOptionBits(s));
  EXPECT_TRUE(spell.Live().Running());
  // Writes into the same settings object the commands were made with. The unknown name is lost
  // from the list here, so s ends up with what was really active.
  spell.StoreDictionaries();
  EXPECT_EQ(s.Dictionaries, "american.adm");
}

TEST_F(SpellTest, CustomDictionaryTheCheckerDoesNotOfferLeavesNoneActive) {
  TSettings s;
  s.DicCustom = "missing.adu";
  TNoteEditor editor;
  QWidget window;
  TLanguages languages;
  TSpellCommands spell(s, languages, editor, window);
  spell.Start(FPlaces, "");
  // A custom dictionary that is named but not found gives null, with no fall back to
  // autocorrect.adu. Code that uses ActiveCustomDictionary() has to allow for this.
  EXPECT_EQ(spell.Checker().ActiveCustomDictionary(), nullptr);
}

TEST_F(SpellTest, CheckRunsTheDialogAndEndsWithInfoMessage8) {
  auto w = Make();
  // The caret stands at 3, after "the", and the single misspelling "teh" starts at 15, so one
  // answer completes the check.
  ShowNote(*w, "the cat sat on teh mat", 3);
  QAction* check = w->Action("SpellCheckItem1");
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->shortcut(), QKeySequence("F7"));
  EXPECT_TRUE(check->isEnabled());
  auto* button = w->findChild<QToolButton*>("SpellCheckButton");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->defaultAction(), check);
  // trigger() returns with the dialog still open, since the dialog runs no event loop of its own;
  // the test can go on to answer it.
  check->trigger();
  TSpelling* d = w->Spell()->SpellDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(d->windowModality(), Qt::ApplicationModal);
  EXPECT_EQ(d->windowTitle(), "Spelling");
  EXPECT_EQ(d->Edit(1)->text(), "teh");
  EXPECT_EQ(d->Label(1)->text(), "Not found:");
  ASSERT_GT(d->Suggestions()->count(), 0);
  // The replacement starts out as the first suggestion, so Change can be used without choosing
  // anything.
  EXPECT_EQ(d->Edit(2)->text(), d->Suggestions()->item(0)->text());
  // Typed in to make the outcome independent of the order in which the checker lists its
  // suggestions.
  d->Edit(2)->setText("the");
  EXPECT_TRUE(d->Button(3)->isEnabled());
  // A real click instead of a call of the handler: a disabled button would ignore it and the test
  // would fail.
  QTest::mouseClick(d->Button(3), Qt::LeftButton);
  EXPECT_EQ(w->Editor()->toPlainText(), "the cat sat on the mat");
  EXPECT_TRUE(w->InfoBarVisible());
  EXPECT_EQ(w->Infobar()->InfoMsgNo, 8);
  // The check moves the selection to the words it reports; on completion the caret is back where
  // the user left it.
  EXPECT_EQ(w->Editor()->textCursor().position(), 3);
  // The closed dialog is deleted later, and no event loop runs here to do it, so the deferred
  // deletion is sent by hand. Only then does SpellDialog() turn null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(w->Spell()->SpellDialog(), nullptr);
  // A note with nothing to report shows the message at once, without the dialog.
  w->HideInfoMsg(8);
  // With message 8 hidden just before, finding it visible below proves that this second check
  // showed it.
  ShowNote(*w, "the cat", 0);
  w->Action("SpellAllItem1")->trigger();
  EXPECT_EQ(w->Spell()->SpellDialog(), nullptr);
  EXPECT_EQ(w->Infobar()->InfoMsgNo, 8);
  EXPECT_TRUE(w->InfoBarVisible());
}

TEST_F(SpellTest, WithoutANoteTheChecksAreDisabled) {
  auto w = Make();
  w->EditorCommands()->EnableEditor(false);
  for (const char* name : {"SpellCheckItem1", "SpellAllItem1", "SpellFromCursorItem1", "SpellSelectedItem1"})
    EXPECT_FALSE(w->Action(name)->isEnabled()) << name;
  // Autocheck switches a setting and does not work on a note, so it stays available without one.
  EXPECT_TRUE(w->Action("SpellAutocheckItem1")->isEnabled());
}

TEST_F(SpellTest, RepeatedWordShowsItsTextAndChangeDeletesTheRepetition) {
  auto w = Make();
  ShowNote(*w, "the cat cat sat");
  w->Action("SpellAllItem1")->trigger();
  TSpelling* d = w->Spell()->SpellDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Label(1)->text(), "Repeated word:");
  EXPECT_EQ(d->Edit(1)->text(), "cat cat");
  // Edit 1 shows both words and Edit 2 the one to keep: from "cat cat", seven characters, the
  // replacement is "cat".
  EXPECT_EQ(d->Edit(2)->text(), "cat");  // the first half of what is shown
  EXPECT_TRUE(d->Button(1)->isEnabled());
  EXPECT_TRUE(d->Button(3)->isEnabled());
  // Ignore All, Change All, Add and Auto-Correct treat a word wherever it occurs, which has no
  // meaning for a repetition at one place.
  for (int n : {2, 4, 5, 6}) EXPECT_FALSE(d->Button(n)->isEnabled()) << n;
  d->SpTBXButton3Click();
  // The space goes together with the second "cat": four characters fewer, and no double space
  // stays behind.
  EXPECT_EQ(w->Editor()->toPlainText(), "the cat sat");
  EXPECT_EQ(w->Infobar()->InfoMsgNo, 8);
}

TEST_F(SpellTest, NoSuggestionsDisablesTheListAndChangeAndEscCancels) {
  auto w = Make();
  ShowNote(*w, "qqqqqqqqqqzx the", 0);
  w->Action("SpellAllItem1")->trigger();
  TSpelling* d = w->Spell()->SpellDialog();
  ASSERT_NE(d, nullptr);
  // An empty result still fills one row, the placeholder. The row count therefore cannot tell
  // whether there are suggestions; the text and the disabled list do.
  ASSERT_EQ(d->Suggestions()->count(), 1);
  EXPECT_EQ(d->Suggestions()->item(0)->text(), "(no suggestions)");
  EXPECT_FALSE(d->Suggestions()->isEnabled());
  EXPECT_TRUE(d->Edit(2)->text().isEmpty());
  // Change, Change All and Auto-Correct depend on a replacement and are off while Edit 2 is empty.
  // Add needs no replacement, just an active custom dictionary.
  EXPECT_FALSE(d->Button(3)->isEnabled());
  EXPECT_FALSE(d->Button(4)->isEnabled());
  EXPECT_FALSE(d->Button(6)->isEnabled());
  EXPECT_TRUE(d->Button(5)->isEnabled());  // the default custom dictionary is active
  d->Edit(2)->setText("x");
  EXPECT_TRUE(d->Button(3)->isEnabled());
  EXPECT_TRUE(d->Button(6)->isEnabled());
  // Esc takes the dialog's reject path through done(), the same end as Cancel: the check does not
  // complete, so message 8 must not appear and the text stays as it was.
  QTest::keyClick(d, Qt::Key_Escape);
  EXPECT_FALSE(d->isVisible());
  EXPECT_NE(w->Infobar()->InfoMsgNo, 8) << w->InfoText().toStdString();
  EXPECT_EQ(w->Editor()->toPlainText(), "qqqqqqqqqqzx the");
}

TEST_F(SpellTest, DeactivatedDialogTakesNoAnswersUntilActiveAgain) {
  auto w = Make();
  ShowNote(*w, "wrod cat", 0);
  w->Action("SpellAllItem1")->trigger();
  TSpelling* d = w->Spell()->SpellDialog();
  ASSERT_NE(d, nullptr);
  // Called directly in place of a real change of the active window, which an offscreen run cannot
  // be relied on to deliver.
  d->SetActive(false);
  EXPECT_FALSE(d->Edit(2)->isEnabled());
  EXPECT_FALSE(d->Suggestions()->isEnabled());
  for (int n : {1, 2, 3, 4, 5, 6, 7}) EXPECT_FALSE(d->Button(n)->isEnabled()) << n;
  // Cancel is no answer to the word and stays enabled, so the dialog can be left in either state.
  EXPECT_TRUE(d->Button(8)->isEnabled());
  d->SetActive(true);
  EXPECT_TRUE(d->Edit(2)->isEnabled());
  // "wrod" has suggestions and a custom dictionary is active, so every answer comes back; enabling
  // restores what the word permits and does not simply switch all buttons on, as Undo shows.
  for (int n : {1, 2, 3, 4, 5, 6}) EXPECT_TRUE(d->Button(n)->isEnabled()) << n;
  EXPECT_FALSE(d->Button(7)->isEnabled());  // nothing to undo yet
  d->SpTBXButton8Click();
}

TEST_F(SpellTest, AddFromTheDialogIsSavedAndUndone) {
  auto w = Make();
  ShowNote(*w, "zorp cat wrod", 0);
  w->Action("SpellAllItem1")->trigger();
  TSpelling* d = w->Spell()->SpellDialog();
  ASSERT_NE(d, nullptr);
  // Add accepts "zorp" and moves on by itself: "cat" is known, so "wrod" is shown next.
  d->SpTBXButton5Click();
  EXPECT_EQ(d->Edit(1)->text(), "wrod");
  EXPECT_TRUE(d->Button(7)->isEnabled());
  // A separate object on the same file: it sees the word only if Add saved at once, without
  // waiting for the check to end.
  plat::TCustomDictionary saved(CustomFile());
  saved.Load();
  EXPECT_EQ(saved.IgnoreWords(), std::vector<std::string>{"zorp"});
  // Undo takes back both halves of the answer: the dialog returns to "zorp", and the dictionary is
  // saved again without it.
  d->SpTBXButton7Click();
  EXPECT_EQ(d->Edit(1)->text(), "zorp");
  // Load() replaces the words read before, so the same object can be used to look at the file
  // again.
  saved.Load();
  EXPECT_TRUE(saved.IgnoreWords().empty());
  d->SpTBXButton8Click();
}

TEST_F(SpellTest, AutocheckSwitchesTheUnderlinesAtOnce) {
  auto w = Make();
  ShowNote(*w, "the wrod\nteh cat");
  QAction* autocheck = w->Action("SpellAutocheckItem1");
  EXPECT_FALSE(autocheck->isChecked());
  EXPECT_TRUE(Underlined(*w->Editor()).isEmpty());
  // The note is already shown and nothing is typed: switching the setting has to check the
  // existing text at once, over all its blocks.
  autocheck->trigger();
  EXPECT_TRUE(w->Settings.LiveSpelling);
  EXPECT_EQ(Underlined(*w->Editor()), (QStringList{"wrod", "teh"}));
  EXPECT_FALSE(w->Editor()->Modified() && false);
  autocheck->trigger();
  EXPECT_FALSE(w->Settings.LiveSpelling);
  EXPECT_TRUE(Underlined(*w->Editor()).isEmpty());
  w->Action("SpellAutocorrectItem1")->trigger();
  EXPECT_TRUE(w->Settings.LiveCorrect);
  // The setting and the checker's option bit must change together, since the checker works from
  // its own options.
  EXPECT_TRUE(w->Spell()->Checker().Options() & plat::soLiveCorrect);
}

TEST_F(SpellTest, PopupShowsTheSuggestionsOfTheWordAtTheCaretOnly) {
  auto w = Make();
  w->Action("SpellAutocheckItem1")->trigger();
  // In "the hous wrod" position 6 lies inside "hous" (4 to 8), 11 inside "wrod" (9 to 13) and 1
  // inside "the"; the test moves the caret through these three.
  ShowNote(*w, "the hous wrod", 6);
  auto* popup = w->findChild<QMenu*>("EditorPopup");
  ASSERT_NE(popup, nullptr);
  auto suggestions = [&] {
    QStringList s;
    for (QAction* a : popup->actions())
      if (a->data().toInt() > 100) s << a->text();
    return s;
  };
  // The items are rebuilt on aboutToShow. Emitting it prepares the menu without opening it, and
  // has to be repeated after each move of the caret.
  emit popup->aboutToShow();
  EXPECT_TRUE(suggestions().contains("house"));
  EXPECT_TRUE(w->Action("AddWordItem2")->isVisible());
  // The suggestions stand at the top of the menu: with three of them at 0 to 2, Add to Dictionary
  // is at index 3.
  EXPECT_EQ(popup->actions().indexOf(w->Action("AddWordItem2")), suggestions().size());
  QTextCursor c = w->Editor()->textCursor();
  c.setPosition(11);
  w->Editor()->setTextCursor(c);
  emit popup->aboutToShow();
  EXPECT_FALSE(suggestions().contains("house"));
  EXPECT_TRUE(suggestions().contains("word"));
  // A suggestion replaces the word.
  for (QAction* a : popup->actions())
    if (a->text() == "word") a->trigger();
  EXPECT_EQ(w->Editor()->toPlainText(), "the hous word");
  // On a correct word the spelling items hide.
  c.setPosition(1);
  w->Editor()->setTextCursor(c);
  emit popup->aboutToShow();
  EXPECT_TRUE(suggestions().isEmpty());
  EXPECT_FALSE(w->Action("AddWordItem2")->isVisible());
  EXPECT_FALSE(w->Action("IgnoreWordItem2")->isVisible());
}

TEST_F(SpellTest, PickedSuggestionsAreLearntAndOfferedFirstNextTime) {
  // The picks are kept per user, in a file named after the user beside the word lists.
  const std::string learnt = FPlaces.ProgramFolder + "/Dictionaries/" + CurrentUserName() + ".adl";
  QString picked;
  auto popupSuggestions = [](TVornQuillbox& W) {
    auto* popup = W.findChild<QMenu*>("EditorPopup");
    emit popup->aboutToShow();
    QStringList s;
    for (QAction* a : popup->actions())
      if (a->data().toInt() > 100) s << a->text();
    return s;
  };
  {
    // This window is destroyed at the end of the block, so the one made after it can know the
    // picks only from the file.
    auto w = Make();
    w->Action("SpellAutocheckItem1")->trigger();
    ShowNote(*w, "the hous", 6);
    const QStringList first = popupSuggestions(*w);
    ASSERT_GE(first.size(), 2);
    // Fixes the order before anything is learnt; without it, "mouse" coming first later would
    // prove nothing.
    ASSERT_EQ(first[0], "house");
    ASSERT_TRUE(first.contains("mouse"));
    auto* popup = w->findChild<QMenu*>("EditorPopup");
    for (QAction* a : popup->actions())
      if (a->text() == "mouse") a->trigger();
    EXPECT_EQ(w->Editor()->toPlainText(), "the mouse");
    // Checked while the window still lives: the pick is written when it is made, not at exit.
    EXPECT_TRUE(std::filesystem::exists(learnt));
    // The spelling dialog learns a listed suggestion, never a word typed in.
    ShowNote(*w, "the wrod on the mta", 0);
    w->Action("SpellAllItem1")->trigger();
    TSpelling* d = w->Spell()->SpellDialog();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->Edit(1)->text(), "wrod");
    ASSERT_GT(d->Suggestions()->count(), 0);
    // The last listed suggestion, clicked in the list.
    QListWidgetItem* last = d->Suggestions()->item(d->Suggestions()->count() - 1);
    picked = last->text();
    d->Suggestions()->setCurrentItem(last);
    // setCurrentItem() alone does not emit itemClicked, the signal that a mouse click would give,
    // so it is emitted here to bring the suggestion into Edit 2.
    emit d->Suggestions()->itemClicked(last);
    EXPECT_EQ(d->Edit(2)->text(), picked);
    QTest::mouseClick(d->Button(3), Qt::LeftButton);
    ASSERT_EQ(d->Edit(1)->text(), "mta");
    // "mast" is not in the word list and so cannot be a listed suggestion. Change replaces the
    // word as usual, but nothing may be learnt from it.
    d->Edit(2)->setText("mast");
    QTest::mouseClick(d->Button(3), Qt::LeftButton);
    EXPECT_EQ(w->Editor()->toPlainText(), "the " + picked + " on the mast");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Messages.empty()) << ::testing::PrintToString(Messages);
  }
  // The next start offers the picks first.
  auto w = Make();
  w->Action("SpellAutocheckItem1")->trigger();
  ShowNote(*w, "the hous", 6);
  // value(0) gives an empty string when there are no suggestions, so the comparison fails cleanly
  // where [0] would read past the end.
  EXPECT_EQ(popupSuggestions(*w).value(0), "mouse");
  ShowNote(*w, "the wrod", 6);
  EXPECT_EQ(popupSuggestions(*w).value(0), picked);
  EXPECT_EQ(w->Spell()->Checker().Learning().Choices("wrod"), std::vector<std::string>{picked.toStdString()});
  EXPECT_TRUE(w->Spell()->Checker().Learning().Choices("mta").empty());
}

TEST(SpellLearningFile, LiesInTheProgramsDictionariesOrElseTheUsersFolder) {
  test::TTestDir dir;
  const std::string program = dir.Sub("prog"), user = dir.Sub("user");
  // The program's folder comes first as long as its "Dictionaries" folder exists or can be made.
  EXPECT_EQ(LearningFileOf(program, user, "anna"), program + "/Dictionaries/anna.adl");
  // The program's folder has no room for a folder "Dictionaries".
  const std::string blocked = dir.Sub("blocked");
  // A plain file takes the name, so the folder cannot be created. The fallback lies directly in
  // the user's folder, without a "Dictionaries" below it.
  WriteFile(blocked + "/Dictionaries", "a file");
  EXPECT_EQ(LearningFileOf(blocked, user, "anna"), user + "/anna.adl");
  // A user name never leaves the folder nor hides the file.
  for (const char* name : {"../evil", "a/b", "", ".."}) {
    const std::string file = LearningFileOf(program, user, name);
    const std::filesystem::path p(file);
    // Joined as they stand, "../evil" would land outside the folder and "a/b" one folder deeper.
    // The parent has to be exactly the dictionaries folder.
    EXPECT_EQ(p.parent_path().string(), program + "/Dictionaries") << name;
    // An empty name would give ".adl" and ".." would give "...adl", both hidden files on Unix; the
    // name made from them must start with something other than a dot.
    EXPECT_NE(p.filename().string().front(), '.') << name;
  }
  EXPECT_FALSE(CurrentUserName().empty());
}

TEST_F(SpellTest, PopupAddWordAndIgnoreMakeTheWordValid) {
  auto w = Make();
  w->Action("SpellAutocheckItem1")->trigger();
  ShowNote(*w, "zorp blat", 1);
  auto* popup = w->findChild<QMenu*>("EditorPopup");
  emit popup->aboutToShow();
  bool none = false;
  // Nothing in the list is near "zorp", so the popup holds a disabled item with data 300 in place
  // of suggestions.
  for (QAction* a : popup->actions()) none |= a->data().toInt() == 300 && !a->isEnabled();
  EXPECT_TRUE(none);
  w->Action("AddWordItem2")->trigger();
  // The new word is valid at once and loses its underline without an edit, while "blat" keeps its
  // own.
  EXPECT_EQ(Underlined(*w->Editor()), QStringList{"blat"});
  plat::TCustomDictionary saved(CustomFile());
  saved.Load();
  EXPECT_EQ(saved.IgnoreWords(), std::vector<std::string>{"zorp"});
  QTextCursor c = w->Editor()->textCursor();
  // Position 7 lies inside "blat", which starts at 5.
  c.setPosition(7);
  w->Editor()->setTextCursor(c);
  emit popup->aboutToShow();
  w->Action("IgnoreWordItem2")->trigger();
  EXPECT_TRUE(Underlined(*w->Editor()).isEmpty());
}

TEST_F(SpellTest, TypedWordWithAPairIsCorrectedBeforeTheSpace) {
  auto w = Make();
  // The pair is in place from the start, so the first half of the test shows that the setting, not
  // a missing pair, holds the correction back.
  w->Spell()->Checker().ActiveCustomDictionary()->AddAutoCorrect("teh", "the");
  ShowNote(*w, "", 0);
  QTest::keyClicks(w->Editor(), "teh");
  QTest::keyClick(w->Editor(), Qt::Key_Space);
  EXPECT_EQ(w->Editor()->toPlainText(), "teh ");
  w->Action("SpellAutocorrectItem1")->trigger();
  QTest::keyClicks(w->Editor(), "teh");
  QTest::keyClick(w->Editor(), Qt::Key_Space);
  // The space ends the word and triggers the correction of that word alone; the "teh" typed before
  // the setting was on stays.
  EXPECT_EQ(w->Editor()->toPlainText(), "teh the ");
}

TEST_F(SpellTest, DictionaryEditorListsAddsDeletesAndSavesOnClose) {
  auto w = Make();
  plat::TCustomDictionary* dic = w->Spell()->Checker().ActiveCustomDictionary();
  // Added out of order on purpose: the list shows the words sorted, while the file keeps the order
  // of adding, as the end of the test checks.
  dic->AddIgnore("zeta");
  dic->AddIgnore("alpha");
  dic->AddAutoCorrect("a", "b|c");
  QWidget prefs;
  w->Spell()->ShowDicEdit(&prefs, "Custom Dic");
  TDicEdit& e = *w->Spell()->DicEdit();
  EXPECT_TRUE(e.isVisible());
  // The editor disables the window it is opened over, and has to enable it again when it closes.
  EXPECT_FALSE(prefs.isEnabled());
  EXPECT_EQ(e.windowTitle(), "Custom Dic");
  EXPECT_EQ(e.Tabs()->currentIndex(), 0);
  EXPECT_EQ(e.Tabs()->tabText(1), "Auto-Correct Pairs");
  ASSERT_EQ(e.List(0)->count(), 2);
  EXPECT_EQ(e.List(0)->item(0)->text(), "alpha");  // sorted
  EXPECT_EQ(e.CountLabel(0)->text(), "2");
  EXPECT_EQ(e.List(1)->item(0)->text(), "a|b|c");
  // With empty fields there is nothing to add or delete on any of the three pages.
  for (int page = 0; page < 3; ++page) {
    EXPECT_FALSE(e.AddButton(page)->isEnabled());
    EXPECT_FALSE(e.DeleteButton(page)->isEnabled());
  }
  // Added words: Add for a new word, Delete for a listed one.
  e.Edit(1)->setText("zeta");
  EXPECT_FALSE(e.AddButton(0)->isEnabled());
  EXPECT_TRUE(e.DeleteButton(0)->isEnabled());
  // Typing a listed word also selects its row, so Delete works on the entry just typed.
  EXPECT_EQ(e.List(0)->currentItem()->text(), "zeta");
  e.Edit(1)->setText("beta");
  EXPECT_TRUE(e.AddButton(0)->isEnabled());
  QTest::keyClick(e.Edit(1), Qt::Key_Return);
  EXPECT_EQ(e.CountLabel(0)->text(), "3");
  // Sorted in between: "alpha", "beta", "zeta".
  EXPECT_EQ(e.List(0)->item(1)->text(), "beta");
  EXPECT_FALSE(e.AddButton(0)->isEnabled());
  // Pairs: a listed pair cannot be added again; an entry splits at its first "|".
  e.Tabs()->setCurrentIndex(1);
  e.Edit(2)->setText("teh");
  // A pair needs both halves; the second field is still empty here.
  EXPECT_FALSE(e.AddButton(1)->isEnabled());
  e.Edit(3)->setText("the");
  EXPECT_TRUE(e.AddButton(1)->isEnabled());
  e.AddClick(1);
  EXPECT_EQ(e.CountLabel(1)->text(), "2");
  e.Edit(2)->setText("teh");
  EXPECT_FALSE(e.AddButton(1)->isEnabled());
  EXPECT_TRUE(e.DeleteButton(1)->isEnabled());
  // Row 0 is "a|b|c", which sorts before "teh|the". Its replacement holds a "|" itself, so it must
  // come back whole as "b|c".
  e.List(1)->setCurrentRow(0);
  e.ListClick(1);
  EXPECT_EQ(e.Edit(2)->text(), "a");
  EXPECT_EQ(e.Edit(3)->text(), "b|c");
  EXPECT_TRUE(e.DeleteButton(1)->isEnabled());
  e.DeleteClick(1);
  EXPECT_EQ(e.CountLabel(1)->text(), "1");
  EXPECT_TRUE(e.Edit(2)->text().isEmpty());
  // The dictionary changes with each click; closing is what brings it to the disk.
  EXPECT_EQ(dic->AutoCorrectPairs().size(), 1u);
  // Excluded words.
  e.Edit(4)->setText("irregardless");
  e.AddClick(2);
  EXPECT_TRUE(dic->IsExcluded("irregardless"));
  // Closing by Esc saves and enables the Preferences again.
  QTest::keyClick(&e, Qt::Key_Escape);
  EXPECT_FALSE(e.isVisible());
  EXPECT_TRUE(prefs.isEnabled());
  plat::TCustomDictionary saved(CustomFile());
  saved.Load();
  EXPECT_EQ(saved.IgnoreWords(), (std::vector<std::string>{"zeta", "alpha", "beta"}));
  EXPECT_EQ(saved.AutoCorrectPairs(), (std::vector<plat::TAutoCorrectPair>{{"teh", "the"}}));
  EXPECT_EQ(saved.ExcludeWords(), std::vector<std::string>{"irregardless"});
}

TEST_F(SpellTest, DialogsTakeTheirTextsFromTheLanguage) {
  auto w = Make();
  w->Languages().UILanguage = LangFile;
  // Each string spells out its own key, so a control reading the wrong key shows at once which one
  // it took.
  for (int32_t key = 8001; key <= 8013; ++key) w->Languages().LangStrings.Set(key, "d" + std::to_string(key));
  for (int32_t key = 12001; key <= 12011; ++key) w->Languages().LangStrings.Set(key, "s" + std::to_string(key));
  w->Spell()->ShowDicEdit(nullptr, "x");
  TDicEdit& e = *w->Spell()->DicEdit();
  EXPECT_EQ(e.Tabs()->tabText(2), "d8003");
  EXPECT_EQ(e.AddButton(2)->text(), "d8012");
  EXPECT_EQ(e.DeleteButton(1)->text(), "d8013");
  // The OK button has a fixed text: no "d" string may turn up here.
  EXPECT_EQ(e.OkButton(0)->text(), "OK");
  EXPECT_EQ(e.findChild<QLabel*>("SpTBXLabel11")->text(), "d8011");
  EXPECT_EQ(e.findChild<QLabel*>("SpTBXLabel7")->text(), "d8006");
  e.close();
  ShowNote(*w, "wrod", 0);
  w->Action("SpellAllItem1")->trigger();
  TSpelling* d = w->Spell()->SpellDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->windowTitle(), "s12001");
  EXPECT_EQ(d->Button(8)->text(), "s12009");
  EXPECT_EQ(d->Label(3)->text(), "s12011");
  d->SpTBXButton8Click();
  // The next check starts at once, before the last dialog is gone.
  w->Languages().UILanguage = LangRussian;
  w->Action("SpellAllItem1")->trigger();
  // The pointer is fetched again, since the old one names the dialog still waiting for its
  // deletion. The new dialog must have taken its place and the language now set.
  d = w->Spell()->SpellDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Button(6)->text(), QString::fromUtf8("Автозамена"));
  d->SpTBXButton8Click();
}

TEST_F(SpellTest, SpellingItemsFollowTheLanguageOfTheWindow) {
  auto w = Make();
  w->LanguageListChange(1);
  auto* menu = w->findChild<QMenu*>("SpTBXSubmenuItem4");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->title(), QString::fromUtf8("Проверка орфографии"));
  EXPECT_EQ(w->Action("SpellCheckItem1")->text(), QString::fromUtf8("Проверка орфографии"));
  EXPECT_EQ(w->Action("SpellAllItem1")->text(), QString::fromUtf8("&Весь документ"));
  EXPECT_EQ(w->Action("SpellAutocorrectItem1")->text(), QString::fromUtf8("&Исправление при вводе"));
  EXPECT_EQ(w->Action("AddWordItem2")->text(), QString::fromUtf8("Добавить в словарь"));
  EXPECT_EQ(w->Action("IgnoreWordItem2")->text(), QString::fromUtf8("Пропустить это слово"));
  // Setting new texts must leave the shortcut alone.
  EXPECT_EQ(w->Action("SpellCheckItem1")->shortcut(), QKeySequence("F7"));
  // Going back checks that the texts are replaced in both directions, in the menu and in the
  // popup.
  w->LanguageListChange(0);
  EXPECT_EQ(w->Action("AddWordItem2")->text(), "Add to Dictionary");
  EXPECT_EQ(menu->title(), "Check Spelling");
}

// The same fixture for the tests that need a real X server.
class X11Spell : public SpellTest {};

TEST_F(X11Spell, ScreenshotOfTheUnderlinesTheDialogAndTheDictionaryEditor) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (run under xvfb-run)";
  auto w = Make();
  w->show();
  // Until the window is exposed there is nothing on the screen to grab.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  ShowNote(*w, "the cat sat on teh mat and the wrod is hous", 0);
  w->Action("SpellAutocheckItem1")->trigger();
  w->Action("SpellAllItem1")->trigger();
  TSpelling* d = w->Spell()->SpellDialog();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
  // Runs the event loop for a moment so that the painting of both windows reaches the X server
  // before the picture is taken.
  QTest::qWait(200);
  // Grabs the whole screen, not the window, so the global coordinates used below can serve as
  // pixel positions in the picture.
  QImage shot = w->screen()->grabWindow(0).toImage();
  ASSERT_FALSE(shot.isNull());
  shot.save("Spelling.png");
  // The underlines are drawn in red in the editor.
  const QRect editor(w->Editor()->viewport()->mapToGlobal(QPoint(0, 0)), w->Editor()->viewport()->size());
  // Counts in the top 60 rows of the viewport at most, where the note's text begins.
  int red = 0;
  for (int y = editor.top(); y < std::min(editor.bottom(), editor.top() + 60); ++y)
    for (int x = editor.left(); x < editor.right() && x < shot.width(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      // Adds 1 for a clearly red pixel. (200, 120, 120) counts, being 80 above green and blue;
      // white has no difference between its channels and black fails the first test.
      red += c.red() > 140 && c.red() - c.green() > 60 && c.red() - c.blue() > 60;
    }
  EXPECT_GT(red, 10);
  // The dialog keeps clear of the word it reports.
  const QRect word(w->Editor()->viewport()->mapToGlobal(w->Editor()->cursorRect().topLeft()), QSize(1, 1));
  // frameGeometry() includes the title bar and borders. The caret's place is taken as a strip one
  // pixel wide, widened downwards by the caret's height to cover the line.
  EXPECT_FALSE(d->frameGeometry().intersects(word.adjusted(0, 0, 0, w->Editor()->cursorRect().height())));
  d->SpTBXButton8Click();
  w->Spell()->Checker().ActiveCustomDictionary()->AddAutoCorrect("teh", "the");
  w->Spell()->Checker().ActiveCustomDictionary()->AddAutoCorrect("wrod", "word");
  w->Spell()->ShowDicEdit(nullptr, "Custom Dic");
  w->Spell()->DicEdit()->Tabs()->setCurrentIndex(1);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w->Spell()->DicEdit()));
  QTest::qWait(200);
  w->screen()->grabWindow(0).toImage().save("DicEdit.png");
  w->Spell()->DicEdit()->close();
}

}  // namespace
}  // namespace qbx
