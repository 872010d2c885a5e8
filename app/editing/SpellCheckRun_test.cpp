// Tests of a spelling check's run (offscreen): the words reported in each
// kind of range, every answer with its undo, repeated words, the changes of
// Change All further on, and the caret given back.
#include "app/editing/SpellCheckRun.h"

#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>

#include "app/editing/NoteEditor.h"
#include "app/editing/SpellTestUtil.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

using test::TAppFirst;

// Runs spelling checks on a real editor with a small word list, and compares the words reported,
// the text left behind and the caret. Show sets the text and the selection, then a run is driven
// by hand through FindNext and an answer, or Reported drives it to its end with Ignore. The editor
// and the speller belong to the fixture, so runs within one test share the text and the checker's
// ignored words, while each test starts with new ones.
class SpellCheckRunTest : public ::testing::Test {
protected:
  // Without Caret the cursor stands at Anchor and nothing is selected; with it the selection runs
  // from Anchor to Caret.
  void Show(const QString& Text, int Anchor, int Caret = -1) {
    Editor.setPlainText(Text);
    QTextCursor c = Editor.textCursor();
    c.setPosition(Anchor);
    if (Caret >= 0) c.setPosition(Caret, QTextCursor::KeepAnchor);
    Editor.setTextCursor(c);
    // Cleared last, so that Modified() afterwards tells only of edits made by the run.
    Editor.SetModified(false);
  }
  QString Text() const { return Editor.toPlainText(); }
  // Every word a run reports when each is ignored.
  QStringList Reported(TSpellCheckKind Kind) {
    TSpellCheckRun run(Editor, Speller.Checker, Kind);
    QStringList words;
    while (run.FindNext()) {
      words << run.Word();
      // An answer is needed to get on: without one FindNext would report the same word again and
      // the loop would not end.
      run.Ignore();
    }
    run.Finish();
    return words;
  }

  // Stands before Editor because members are built in the order they are declared, and Qt wants
  // its application object before the first widget.
  TAppFirst FApp;
  TNoteEditor Editor;
  test::TTestSpeller Speller;
};

TEST_F(SpellCheckRunTest, EachKindChecksItsRange) {
  const QString text = "teh cat sat on teh mat wrod";
  Show(text, 5, 20);  // "at sat on teh ma": the cut words at either end are not checked
  EXPECT_EQ(Reported(TSpellCheckKind::Selected), QStringList{"teh"});
  // The selection has to be made again, since Finish in the run before left a bare caret.
  Show(text, 5, 20);
  EXPECT_EQ(Reported(TSpellCheckKind::Smart), QStringList{"teh"});
  Show(text, 10);
  // Position 10 lies inside "sat", so the "teh" at 0 is behind the caret and only the one at 15
  // and "wrod" at 23 are met.
  EXPECT_EQ(Reported(TSpellCheckKind::FromCaret), (QStringList{"teh", "wrod"}));
  EXPECT_EQ(Reported(TSpellCheckKind::All), (QStringList{"teh", "teh", "wrod"}));
  // Finish put the caret back without a selection, so Smart takes the whole text just as All does.
  EXPECT_EQ(Reported(TSpellCheckKind::Smart), (QStringList{"teh", "teh", "wrod"}));
  // With no selection its start and end are both 3, which makes an empty range.
  Show(text, 3);
  EXPECT_TRUE(Reported(TSpellCheckKind::Selected).isEmpty());
  EXPECT_FALSE(Editor.Modified());
}

TEST_F(SpellCheckRunTest, ReportedWordIsSelectedAndCaretComesBack) {
  Show("the cat wrod", 4);
  TSpellCheckRun run(Editor, Speller.Checker, TSpellCheckKind::All);
  ASSERT_TRUE(run.FindNext());
  EXPECT_EQ(Editor.textCursor().selectedText(), "wrod");
  run.Change("word");
  EXPECT_FALSE(run.FindNext());
  run.Finish();
  // The edit at 8 lies behind the caret at 4, so the caret's position does not shift.
  EXPECT_EQ(Editor.textCursor().position(), 4);
  EXPECT_FALSE(Editor.textCursor().hasSelection());
  EXPECT_EQ(Text(), "the cat word");
  EXPECT_TRUE(Editor.Modified());
}

TEST_F(SpellCheckRunTest, ChangeIsCheckedAgainAndChangeAllReachesLaterWords) {
  Show("teh mat teh cat teh", 0);
  TSpellCheckRun run(Editor, Speller.Checker, TSpellCheckKind::All);
  ASSERT_TRUE(run.FindNext());
  run.Change("thx");
  ASSERT_TRUE(run.FindNext());
  EXPECT_EQ(run.Word(), "thx");  // the replacement is checked again
  // Plain Change settles this one place only, so the "teh" at 8 is still reported next.
  run.Change("the");
  ASSERT_TRUE(run.FindNext());
  EXPECT_EQ(run.Word(), "teh");
  run.ChangeAll("the");
  // The last "teh", at 16, is replaced inside this call without a stop, which is why it already
  // returns false.
  EXPECT_FALSE(run.FindNext());
  EXPECT_EQ(Text(), "the mat the cat the");
}

TEST_F(SpellCheckRunTest, IgnoreAllLastsForTheRunOfTheProgram) {
  Show("zorp cat zorp", 0);
  TSpellCheckRun run(Editor, Speller.Checker, TSpellCheckKind::All);
  ASSERT_TRUE(run.FindNext());
  run.IgnoreAll();
  EXPECT_FALSE(run.FindNext());
  // A second run finds nothing either: the ignored word is kept by the checker, which both runs
  // share, and not by the run.
  EXPECT_TRUE(Reported(TSpellCheckKind::All).isEmpty());
}

TEST_F(SpellCheckRunTest, AddAndAutoCorrectGoIntoTheCustomDictionary) {
  Show("zorp teh", 0);
  int changes = 0;
  TSpellCheckRun run(Editor, Speller.Checker, TSpellCheckKind::All);
  run.DictionaryChanged = [&] { ++changes; };
  ASSERT_TRUE(run.FindNext());
  ASSERT_TRUE(run.Add());
  ASSERT_TRUE(run.FindNext());
  ASSERT_TRUE(run.AutoCorrect("the"));
  EXPECT_FALSE(run.FindNext());
  EXPECT_EQ(Text(), "zorp the");
  // One call for Add and one for AutoCorrect; the text edit itself does not count.
  EXPECT_EQ(changes, 2);
  plat::TCustomDictionary* dic = Speller.Checker.ActiveCustomDictionary();
  // Only "zorp" is here, as the auto-correction of "teh" is kept apart from the words to ignore.
  EXPECT_EQ(dic->IgnoreWords(), std::vector<std::string>{"zorp"});
  ASSERT_NE(dic->AutoCorrection("teh"), nullptr);
  EXPECT_EQ(*dic->AutoCorrection("teh"), "the");
}

// The checker here gets a main dictionary but no custom one, so ActiveCustomDictionary() gives
// null.
TEST_F(SpellCheckRunTest, WithoutCustomDictionaryAddAndAutoCorrectRefuse) {
  plat::TSpellChecker bare;
  bare.AddDictionaryFolder(Speller.Folder());
  ASSERT_TRUE(bare.ActivateMainDictionary("american.adm"));
  Show("zorp", 0);
  TSpellCheckRun run(Editor, bare, TSpellCheckKind::All);
  ASSERT_TRUE(run.FindNext());
  EXPECT_FALSE(run.Add());
  // The refused Add left "zorp" as the reported word, so this refusal too comes from the lack of a
  // dictionary and not from the lack of a word.
  EXPECT_FALSE(run.AutoCorrect("zip"));
  EXPECT_EQ(Text(), "zorp");
}

TEST_F(SpellCheckRunTest, RepeatedWordChangeDeletesTheRepetitionAndUndoBringsItBack) {
  Speller.Checker.SetOptions(plat::soPromptRepeated);
  Show("the cat sat  sat on the mat", 0);
  TSpellCheckRun run(Editor, Speller.Checker, TSpellCheckKind::All);
  ASSERT_TRUE(run.FindNext());
  EXPECT_TRUE(run.Repeated());
  EXPECT_EQ(run.Word(), "sat  sat");
  EXPECT_EQ(Editor.textCursor().selectedText(), "sat  sat");
  // The replacement is not used for a repetition; the second "sat" and the two blanks before it
  // are deleted.
  run.Change(QString());
  EXPECT_EQ(Text(), "the cat sat on the mat");
  EXPECT_FALSE(run.FindNext());
  ASSERT_TRUE(run.CanUndo());
  run.Undo();
  EXPECT_EQ(Text(), "the cat sat  sat on the mat");
  ASSERT_TRUE(run.FindNext());
  EXPECT_TRUE(run.Repeated());
  // Ignore resumes behind the second "sat", so the same pair is not met again.
  run.Ignore();
  EXPECT_FALSE(run.FindNext());
  // Without the option a repetition is not reported.
  Speller.Checker.SetOptions(0);
  EXPECT_TRUE(Reported(TSpellCheckKind::All).isEmpty());
}

TEST_F(SpellCheckRunTest, UndoTakesBackEachAnswer) {
  Show("teh zorp wrod", 0);
  TSpellCheckRun run(Editor, Speller.Checker, TSpellCheckKind::All);
  EXPECT_FALSE(run.CanUndo());
  ASSERT_TRUE(run.FindNext());
  run.Change("the");
  ASSERT_TRUE(run.FindNext());
  run.Add();
  ASSERT_TRUE(run.FindNext());
  run.IgnoreAll();
  EXPECT_FALSE(run.FindNext());
  // Each Undo sets the walk back to the word of its step, so the FindNext after it reports that
  // word anew. The answers come off in reverse: "wrod", "zorp", "teh".
  run.Undo();  // IgnoreAll
  ASSERT_TRUE(run.FindNext());
  EXPECT_EQ(run.Word(), "wrod");
  // The step undone is the newest one on the stack, not an answer to "wrod", which is reported at
  // this moment but has none.
  run.Undo();  // Add
  EXPECT_TRUE(Speller.Checker.ActiveCustomDictionary()->IgnoreWords().empty());
  ASSERT_TRUE(run.FindNext());
  EXPECT_EQ(run.Word(), "zorp");
  run.Undo();  // Change
  EXPECT_EQ(Text(), "teh zorp wrod");
  ASSERT_TRUE(run.FindNext());
  EXPECT_EQ(run.Word(), "teh");
  EXPECT_FALSE(run.CanUndo());
}

TEST_F(SpellCheckRunTest, ChangesInsideTheSelectionKeepItsEnd) {
  Show("teh mat wrod", 0, 7);  // "teh mat" selected
  TSpellCheckRun run(Editor, Speller.Checker, TSpellCheckKind::Selected);
  ASSERT_TRUE(run.FindNext());
  // Three characters more move the range's end from 7 to 10; the change to "the" below brings it
  // back to 7, so "wrod" at 8 stays outside.
  run.Change("thethe");
  ASSERT_TRUE(run.FindNext());
  EXPECT_EQ(run.Word(), "thethe");
  run.Change("the");
  EXPECT_FALSE(run.FindNext());  // "wrod" lies after the selection
  EXPECT_EQ(Text(), "the mat wrod");
}

}  // namespace
}  // namespace qbx
