// Tests of searching through the main window and the real session
// (offscreen): "entire scope" and a changed text, the walk through the notes
// (wrapping, coming round, from the top item, stopped by Esc, storing no
// carets but every changed document), Find..., Find Next and the search
// bar, and the Find/Replace dialog: Replace, Replace all within a note and
// through the notes, read-only notes, its texts and its closing.
#include "app/shell/Main.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>

#include "app/editing/NoteEditor.h"
#include "app/notebase/NoteBaseLife.h"
#include "app/notebase/NoteBaseTables.h"
#include "app/shell/MainBaseTestUtil.h"
#include "app/shell/NoteSearch.h"
#include "app/shell/ReplaceForm.h"
#include "app/shell/SearchBar.h"

namespace qbx {
namespace {

// Runs searches and replacements in a real main window over small bases written to disk, then
// checks the selection, the current note, the message number and the stored documents. A test
// mostly calls Open with one text for each note, picks a note, places the caret and then acts
// through the bar, the dialog or the window's click handlers. The accessors reach through the
// window, so Open or Make has to come first. Stored closes the base to read it back, so it belongs
// at the end of a test.
class SearchTest : public test::TBaseWindowFixture {
protected:
  // A base of notes at level 1, one for each text, with stable numbers from
  // 11 on; note I (from 1) has the stored caret I and scroll position 0.
  std::string MakeNotes(const std::vector<std::u16string>& Texts) {
    // The components that write the file go out of scope on return, before Open lets the window
    // open it.
    File = Dir / "search.vqx";
    test::TComponents c("Base maker", File);
    CreateBaseFile(c.Base(), File);
    int32_t i = 1;
    for (const std::u16string& text : Texts) {
      test::AddNote(c.Data, i, 1, 10 + i, text);
      ++i;
    }
    TTableNoteRecords records(c.Base());
    // The loop above leaves i one past the last note: two texts end with i at 3, and carets go to
    // positions 1 and 2. Each note gets a different caret, so a test can tell whether one was
    // overwritten.
    for (int32_t p = 1; p < i; ++p) records.WriteCaret(p, 10 + p, p, 0);
    return File;
  }
  TVornQuillbox& Open(const std::vector<std::u16string>& Texts) {
    MakeNotes(Texts);
    TVornQuillbox& w = Make();
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_TRUE(w.OpenBase(File));
    return w;
  }
  // The notes as stored, once the window has closed the base.
  std::vector<TNoteRecords::TNote> Stored(size_t Count) {
    Window->CloseDatabaseClick();
    test::TComponents c("Reader", File);
    EXPECT_TRUE(OpenBaseTables(c.Base(), true).Opened);
    TTableNoteRecords records(c.Base());
    std::vector<TNoteRecords::TNote> notes;
    // Positions count from 1 but the vector from 0, so notes[0] is the note at position 1.
    for (size_t p = 1; p <= Count; ++p) notes.push_back(records.ReadNote(static_cast<int32_t>(p)));
    return notes;
  }
  TSearchBar& Bar() { return *Window->SearchBar(); }
  TNoteEditor& Editor() { return *Window->Editor(); }
  TReplace& Dialog() { return *Window->ReplaceDialog(); }
  // The result is 0 for the top item and the note's position otherwise. The tree must have a
  // current item.
  int32_t Current() { return PositionOf(*Window->Tree()->currentItem()); }
  std::pair<int, int> Selection() {
    // Start is never greater than end, whichever way the search ran, so upward and downward finds
    // compare alike. Without a selection both are the caret.
    return {Editor().textCursor().selectionStart(), Editor().textCursor().selectionEnd()};
  }
  void Caret(int Position) {
    // textCursor returns a copy; the editor's caret moves only when the copy is set again. Any
    // selection is dropped on the way.
    QTextCursor c = Editor().textCursor();
    c.setPosition(Position);
    Editor().setTextCursor(c);
  }
  bool Search(const QString& Text, bool Down) {
    // Going through the bar makes a different text count as a changed search, while repeating the
    // same text continues the old one.
    Bar().SetSearchText(Text);
    return Window->Search()->SearchText(Down);
  }
  void ShowDialog(const QString& FindWhat, const QString& ReplaceWith) {
    // Opening the dialog can fill in the selected text, so the fields are set afterwards.
    Window->TBXItem45Click();
    Dialog().FindWhat()->setEditText(FindWhat);
    Dialog().ReplaceWith()->setEditText(ReplaceWith);
  }

  // Closes the dialog after Ms, which stops a Replace all that would not end.
  std::unique_ptr<QTimer> StopAfter(int Ms) {
    // The caller must keep the result: destroying the timer cancels it, and a discarded return
    // value would leave the test without its stop.
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, [this] { Dialog().close(); });
    timer->start(Ms);
    return timer;
  }

  std::string File;
};

TEST_F(SearchTest, EntireScopeStartsANewTextAtTheNoteStartAndGoesOnAfterwards) {
  Open({u"cat and cat", u"ab ab"});
  Select(1);
  // 11 is the end of the note, so a downward search from the caret would find nothing. Selecting 0
  // to 3 shows that the new text started at the top.
  Caret(11);
  Bar().ChkEntireScope()->setChecked(true);
  ASSERT_TRUE(Search("cat", true));
  EXPECT_EQ(Selection(), std::make_pair(0, 3));
  ASSERT_TRUE(Search("cat", true)) << "the same text goes on from the caret";
  EXPECT_EQ(Selection(), std::make_pair(8, 11));
  // After the second find the caret is at 11 again; the unchanged text does not start over from
  // the top.
  EXPECT_FALSE(Search("cat", true));
  // A changed text searched upwards starts at the end of the note.
  Caret(0);
  ASSERT_TRUE(Search("and", false));
  EXPECT_EQ(Selection(), std::make_pair(4, 7));
  // Without "entire scope" a search starts at the caret.
  Bar().ChkEntireScope()->setChecked(false);
  // The text changes here too, from "and" to "cat". With the box still checked the search would
  // start at the end and select 8 to 11; 0 to 3 shows that the caret at 5 was the start.
  Caret(5);
  EXPECT_FALSE(Search("cat", false) && Selection().first != 0);
  EXPECT_EQ(Selection(), std::make_pair(0, 3));
}

TEST_F(SearchTest, TheWalkWrapsToAnEarlierNoteAndComesRoundWithMessage4) {
  TVornQuillbox& w = Open({u"alpha", u"beta", u"gamma", u"delta"});
  Select(3);
  Bar().ChkWholeTree()->setChecked(true);
  Bar().SetSearchText("alpha");
  w.btnSearchDownClick();
  EXPECT_EQ(Current(), 1) << "past the last note, on from the first";
  EXPECT_EQ(Editor().textCursor().selectedText(), "alpha");
  EXPECT_NE(Message(), 4);
  // A walk that ends with a find leaves the flag false; one that comes round without a find, like
  // "omega" below, leaves it true.
  EXPECT_FALSE(w.SearchAborted);
  // Upwards from the first note: the top item, then the last note.
  Bar().SetSearchText("delta");
  w.btnSearchUpClick();
  EXPECT_EQ(Current(), 4);
  EXPECT_EQ(Editor().textCursor().selectedText(), "delta");
  // A text of no note ends on the starting note, with message 4.
  Select(2);
  Bar().SetSearchText("omega");
  w.btnSearchDownClick();
  EXPECT_EQ(Current(), 2);
  EXPECT_EQ(Message(), 4);
  EXPECT_TRUE(w.SearchAborted);
  w.btnSearchUpClick();
  EXPECT_EQ(Current(), 2);
  EXPECT_EQ(Message(), 4);
  // The next find takes the message away.
  Bar().SetSearchText("gamma");
  w.btnSearchDownClick();
  EXPECT_EQ(Current(), 3);
  EXPECT_NE(Message(), 4);
}

TEST_F(SearchTest, AWalkFromTheTopItemEndsOnItAfterOneRound) {
  TVornQuillbox& w = Open({u"one", u"two"});
  Select(0);
  Bar().ChkWholeTree()->setChecked(true);
  // The start is the top item, position 0, and not a note. In both directions the walk has to
  // recognise it as the place to end.
  for (bool down : {true, false}) {
    EXPECT_FALSE(Search("three", down)) << down;
    EXPECT_EQ(Current(), 0) << down;
    EXPECT_TRUE(w.SearchAborted);
  }
  // The flag is still true from the failed walks and must not keep a new search from running.
  ASSERT_TRUE(Search("two", true));
  EXPECT_EQ(Current(), 2);
}

TEST_F(SearchTest, TheWalkStoresNoCaretsButKeepsTheChangedDocumentItLeaves) {
  TVornQuillbox& w = Open({u"first", u"second", u"third target", u"fourth"});
  Select(1);
  // 5 differs from the stored caret 1, so a walk that stored carets would show in CP below. The
  // insertion at 5, right after "first", makes the text "first edited".
  Caret(5);
  QTextCursor c = Editor().textCursor();
  c.insertText(" edited");
  ASSERT_TRUE(Editor().Modified());
  Bar().ChkWholeTree()->setChecked(true);
  ASSERT_TRUE(Search("target", true));
  EXPECT_EQ(Current(), 3);
  // The note switch stores what leaving the found note stores.
  Select(4);
  const std::vector<TNoteRecords::TNote> notes = Stored(4);
  EXPECT_EQ(test::TextOf(notes[0].Data), u"first edited");
  EXPECT_EQ(notes[0].CP, 1) << "the note the walk began in keeps its stored caret";
  EXPECT_EQ(notes[1].CP, 2) << "a note the walk passed keeps its stored caret";
  // "target" covers 6 to 12 in its note, and the end of that selection replaces the stored caret
  // 3.
  EXPECT_EQ(notes[2].CP, 12) << "the found note, left by the user, stores its caret";
  EXPECT_EQ(test::TextOf(notes[1].Data), u"second");
  (void)w;
}

TEST_F(SearchTest, EscDuringAWalkStopsItWithMessage4AndHidesTheBar) {
  // No note holds the text, so a walk left alone would come back to note 1; ending on note 2
  // proves that it was stopped.
  std::vector<std::u16string> texts(30, u"nothing here");
  TVornQuillbox& w = Open(texts);
  Select(1);
  // Clears earlier messages, so that the 4 checked below can only come from this walk.
  w.HideInfoMsg(0);
  w.TBXItem47Click();
  ASSERT_TRUE(Bar().isVisibleTo(&w));
  Bar().ChkWholeTree()->setChecked(true);
  Bar().SetSearchText("needle");
  // The key waits in the queue until the walk lets the event loop run.
  QCoreApplication::postEvent(&w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  w.btnSearchDownClick();
  EXPECT_EQ(Current(), 2) << "stopped after its first step";
  EXPECT_EQ(Message(), 4);
  EXPECT_FALSE(Bar().isVisibleTo(&w));
}

TEST_F(SearchTest, AClickInTheTreeAndClosingTheBaseStopAWalk) {
  TVornQuillbox& w = Open({u"a"});
  // No walk is running; the flag is cleared by hand so that the click, and later the closing, can
  // be seen to set it.
  w.SearchAborted = false;
  QTest::mouseClick(w.Tree()->viewport(), Qt::LeftButton);
  EXPECT_TRUE(w.SearchAborted);
  w.SearchAborted = false;
  w.Search()->NewSearch = false;
  w.CloseDatabaseClick();
  EXPECT_TRUE(w.SearchAborted);
  EXPECT_TRUE(w.Search()->NewSearch);
}

TEST_F(SearchTest, FindPutsTheFirstSelectedLineIntoTheBarAndFindNextSearches) {
  TVornQuillbox& w = Open({u"x"});
  Select(1);
  EXPECT_TRUE(w.Action("TBXItem47")->isEnabled());
  EXPECT_TRUE(w.Action("TBXItem46")->isEnabled());
  EXPECT_TRUE(w.Action("TBXItem45")->isEnabled());
  // The lines cover 0 to 10, 11 to 22 and 23 to 33, so the text of the first line occurs twice, at
  // 0 and at 23.
  Editor().setPlainText("first line\nsecond line\nfirst line");
  Editor().selectAll();
  w.Action("TBXItem47")->trigger();
  EXPECT_TRUE(Bar().isVisibleTo(&w));
  EXPECT_EQ(Bar().SearchText(), "first line");
  // Find Next goes on from the selection's end.
  w.Action("TBXItem46")->trigger();
  // Everything was selected, so the search went on from 33, the end of the text, and found
  // nothing.
  EXPECT_EQ(Message(), 4);
  Caret(0);
  w.Action("TBXItem46")->trigger();
  EXPECT_EQ(Selection(), std::make_pair(0, 10));
  w.Action("TBXItem46")->trigger();
  EXPECT_EQ(Selection(), std::make_pair(23, 33));
  // Several searches for the same text leave a single entry, and the dialog's own list receives it
  // as well.
  EXPECT_EQ(Bar().History(), QStringList{"first line"});
  EXPECT_EQ(Dialog().FindWhat()->itemText(0), "first line");
  // Find Next without a text opens the bar; the close button hides it.
  w.btnSearchCloseClick();
  EXPECT_FALSE(Bar().isVisibleTo(&w));
  Bar().SetSearchText("");
  w.TBXItem70Click();
  EXPECT_TRUE(Bar().isVisibleTo(&w));
}

TEST_F(SearchTest, EnterInTheSearchTextSearchesDown) {
  TVornQuillbox& w = Open({u"one two two"});
  Select(1);
  Caret(0);
  w.TBXItem47Click();
  Bar().SearchCombo()->setEditText("two");
  auto enter = [this] {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Sent straight to the line edit, where the bar's filter is installed, so the test does not
    // depend on keyboard focus. The event can live on the stack because sendEvent returns only
    // after it was handled.
    QCoreApplication::sendEvent(Bar().SearchCombo()->lineEdit(), &key);
    return key.isAccepted();
  };
  enter();
  EXPECT_EQ(Selection(), std::make_pair(4, 7));
  enter();
  EXPECT_EQ(Selection(), std::make_pair(8, 11));
  EXPECT_EQ(Bar().SearchCombo()->count(), 1) << "Enter adds nothing to the history itself";
  // Esc in the search text reaches the window, which hides the bar.
  w.HideInfoMsg(0);
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(Bar().SearchCombo()->lineEdit(), &esc);
  EXPECT_FALSE(Bar().isVisibleTo(&w));
  EXPECT_TRUE(w.SearchAborted);
}

TEST_F(SearchTest, ReplaceTakesOnlyAnExactSelectionAndSearchesOn) {
  Open({u"Cat cat cat"});
  Select(1);
  QTextCursor c = Editor().textCursor();
  c.setPosition(0);
  c.setPosition(3, QTextCursor::KeepAnchor);
  Editor().setTextCursor(c);
  ShowDialog("cat", "dog");
  // Up is checked on purpose: with the selection starting at 0, an upward search would find
  // nothing, so a find at 4 shows that Replace ignores the direction.
  Dialog().Up()->setChecked(true);
  Dialog().TBXButton3Click();
  EXPECT_EQ(Editor().toPlainText(), "Cat cat cat") << "a selection of other letter case stays";
  EXPECT_EQ(Selection(), std::make_pair(4, 7)) << "Replace goes on downwards";
  Dialog().TBXButton3Click();
  EXPECT_EQ(Editor().toPlainText(), "Cat dog cat");
  EXPECT_EQ(Selection(), std::make_pair(8, 11));
  // Replaces the occurrence at 8 to 11 and then finds no other below it, which gives message 4.
  // The "Cat" at the start is not reached, as the search does not wrap.
  Dialog().TBXButton3Click();
  EXPECT_EQ(Editor().toPlainText(), "Cat dog dog");
  EXPECT_EQ(Message(), 4);
  EXPECT_EQ(Dialog().ReplaceWith()->itemText(0), "dog");
  EXPECT_EQ(Bar().History(), QStringList{"cat"});
}

TEST_F(SearchTest, ReplaceAllBackwardsFromTheCaretCountsAndDoesNotFindItsOwnText) {
  TVornQuillbox& w = Open({u"a1 a2 a3"});
  Select(1);
  // The occurrences are at 0, 3 and 6. Upwards from 5 the ones at 3 and 0 are replaced and the one
  // at 6 stays, which makes 2.
  Caret(5);
  ShowDialog("a", "aa");
  Dialog().Up()->setChecked(true);
  // The new text "aa" contains the old "a", so a search that went back into its own insertion
  // would never finish; the timer then ends the run and the test fails instead of hanging.
  const auto stop = StopAfter(3000);
  Dialog().TBXButton4Click();
  EXPECT_EQ(Editor().toPlainText(), "aa1 aa2 a3");
  EXPECT_EQ(w.Search()->ReplaceCount, 2);
  EXPECT_EQ(Message(), 5);
  EXPECT_EQ(w.InfoText().trimmed(), "There were 2 replacements made");
  // Onwards, the case of the text found is not compared.
  Caret(0);
  ShowDialog("AA", "b");
  Dialog().Down()->setChecked(true);
  Dialog().TBXButton4Click();
  EXPECT_EQ(Editor().toPlainText(), "b1 b2 a3");
  // The count begins anew with each run: 2 again, not 4.
  EXPECT_EQ(w.InfoText().trimmed(), "There were 2 replacements made");
  // Nothing replaced: no message.
  w.HideInfoMsg(0);
  Dialog().TBXButton4Click();
  EXPECT_EQ(w.Search()->ReplaceCount, 0);
  EXPECT_EQ(Message(), 0);
}

TEST_F(SearchTest, ReplaceAllThroughTheNotesStoresEachChangedNoteAndEndsAtItsStart) {
  TVornQuillbox& w = Open({u"x one", u"none", u"two x x", u"three"});
  // Note 2 holds no "x", so the three replacements, one in note 1 and two in note 3, all happen in
  // notes that the walk itself opens and leaves.
  Select(2);
  Caret(0);
  ShowDialog("x", "xx");
  Dialog().AllSections()->setChecked(true);
  const auto stop = StopAfter(3000);
  Dialog().TBXButton4Click();
  EXPECT_EQ(w.Search()->ReplaceCount, 3) << "each occurrence once, though the new text holds the old";
  EXPECT_EQ(Current(), 2);
  EXPECT_TRUE(Bar().WholeTree()) << "the dialog's options are the bar's";
  // Read back from the file, which shows that the changed notes were stored although the user
  // never switched to them.
  const std::vector<TNoteRecords::TNote> notes = Stored(4);
  EXPECT_EQ(test::TextOf(notes[0].Data), u"xx one");
  EXPECT_EQ(test::TextOf(notes[1].Data), u"none");
  EXPECT_EQ(test::TextOf(notes[2].Data), u"two xx xx");
  EXPECT_EQ(test::TextOf(notes[3].Data), u"three");
}

TEST_F(SearchTest, AReadOnlyBaseIsSearchedButNotChanged) {
  TVornQuillbox& w = Open({u"keep keep"});
  w.SpTBXItem20Click();
  ASSERT_TRUE(w.ReadOnlyMode);
  Select(1);
  EXPECT_TRUE(w.Action("TBXItem47")->isEnabled());
  EXPECT_FALSE(w.Action("TBXItem45")->isEnabled());
  Caret(0);
  // The action is disabled, but this calls its handler directly, so the dialog's own handling of a
  // read-only base is tested too.
  ShowDialog("keep", "lose");
  Dialog().TBXButton4Click();
  EXPECT_EQ(Editor().toPlainText(), "keep keep");
  EXPECT_EQ(w.Search()->ReplaceCount, 0);
  Dialog().TBXButton3Click();
  // The first call selects 0 to 4. The second finds exactly the searched text selected, where a
  // writable base would replace it, and only moves on to 5 to 9.
  Dialog().TBXButton3Click();
  EXPECT_EQ(Editor().toPlainText(), "keep keep");
  EXPECT_EQ(Selection(), std::make_pair(5, 9)) << "Replace still searches on";
}

TEST_F(SearchTest, TheDialogTakesTheSelectionAndClosingItStopsAndHidesTheMessages) {
  TVornQuillbox& w = Open({u"x"});
  Select(1);
  Editor().setPlainText("find me\nnot me");
  // The bar is shown first, so that its being hidden by the dialog can be observed.
  w.TBXItem47Click();
  Editor().selectAll();
  w.TBXItem45Click();
  EXPECT_TRUE(Dialog().isVisible());
  EXPECT_FALSE(Bar().isVisibleTo(&w)) << "the dialog hides the search bar";
  EXPECT_EQ(Dialog().FindWhat()->currentText(), "find me");
  EXPECT_EQ(Bar().SearchText(), "find me");
  EXPECT_TRUE(Dialog().windowFlags() & Qt::WindowStaysOnTopHint);
  Dialog().FindWhat()->setEditText("absent");
  Dialog().TBXButton1Click();
  EXPECT_EQ(Message(), 4);
  EXPECT_EQ(Bar().SearchText(), "absent");
  // Esc closes it.
  QTest::keyClick(Dialog().FindWhat(), Qt::Key_Escape);
  EXPECT_FALSE(Dialog().isVisible());
  EXPECT_NE(Message(), 4);
  EXPECT_TRUE(w.SearchAborted);
  // Enter finds.
  w.TBXItem45Click();
  Dialog().FindWhat()->setEditText("me");
  // Drops the selection made earlier and puts the start before both occurrences, at 5 to 7 and 12
  // to 14; Enter must select the nearer one.
  Caret(0);
  QTest::keyClick(Dialog().FindWhat(), Qt::Key_Return);
  EXPECT_EQ(Selection(), std::make_pair(5, 7));
  EXPECT_TRUE(Dialog().isVisible());
  Dialog().close();
}

TEST_F(SearchTest, LockingClosesTheDialog) {
  const std::string file = MakeBase("locked.vqx", 1, "secret");
  // The answer has to be in place before OpenBase, which asks for the password.
  Answers = {{TEnterPsw::TChoice::Apply, "secret"}};
  TVornQuillbox& w = Make();
  ASSERT_TRUE(w.OpenBase(file));
  w.TBXItem45Click();
  ASSERT_TRUE(Dialog().isVisible());
  // Cleared by hand, so that the true value below is the work of the locking.
  w.SearchAborted = false;
  w.LockBase();
  ASSERT_TRUE(w.BaseLocked);
  EXPECT_FALSE(Dialog().isVisible());
  EXPECT_TRUE(w.SearchAborted);
}

TEST_F(SearchTest, TheCommandsHaveTheirShortcuts) {
  // No base is opened here, so the checks see the window as it is at start.
  TVornQuillbox& w = Make();
  EXPECT_EQ(w.Action("TBXItem47")->shortcut(), QKeySequence("Ctrl+F"));
  EXPECT_EQ(w.Action("TBXItem46")->shortcut(), QKeySequence("F3"));
  EXPECT_EQ(w.Action("TBXItem45")->shortcut(), QKeySequence("Ctrl+H"));
  EXPECT_FALSE(Bar().isVisibleTo(&w)) << "the bar is hidden at start";
  EXPECT_FALSE(Bar().MatchCase() || Bar().WholeWords() || Bar().EntireScope() || Bar().WholeTree());
  EXPECT_FALSE(w.Action("TBXItem47")->isEnabled()) << "no note is shown";
}

TEST_F(SearchTest, TheTextsFollowTheLanguage) {
  TVornQuillbox& w = Make();
  EXPECT_EQ(Bar().ChkMatchCase()->text(), "Match case");
  EXPECT_EQ(Bar().ChkWholeTree()->text(), "Whole database");
  EXPECT_EQ(Bar().BtnSearchDown()->toolTip(), "Search down");
  w.TBXItem45Click();
  EXPECT_EQ(Dialog().windowTitle(), "Replace");
  EXPECT_EQ(Dialog().Button(4)->text(), "Replace all");
  EXPECT_EQ(Dialog().Group(2)->title(), " origin ");
  // The dialog takes its texts when it is shown, so each change of language needs it closed and
  // opened again. The bar changes only when SetTexts is called.
  Dialog().close();
  w.Languages().UILanguage = LangRussian;
  Bar().SetTexts(LangRussian);
  w.TBXItem45Click();
  EXPECT_EQ(Dialog().windowTitle(), QString::fromUtf8("Замена"));
  EXPECT_EQ(Dialog().Label(2)->text(), QString::fromUtf8("Заменить на:"));
  EXPECT_EQ(Dialog().Group(1)->title(), QString::fromUtf8(" направление "));
  Dialog().close();
  // A language file gives the dialog's 16 texts; the group captions take a
  // blank on each side. The bar keeps the texts it had.
  w.Languages().UILanguage = LangFile;
  // Each text carries its own key, so the checks below show which key ends up in which control.
  for (int32_t key = 11001; key <= 11016; ++key) w.Languages().LangStrings.Set(key, "t" + std::to_string(key));
  Bar().SetTexts(LangFile);
  EXPECT_EQ(Bar().ChkMatchCase()->text(), QString::fromUtf8("Учитывать регистр"));
  w.TBXItem45Click();
  EXPECT_EQ(Dialog().windowTitle(), "t11001");
  EXPECT_EQ(Dialog().MatchCase()->text(), "t11005");
  EXPECT_EQ(Dialog().Button(2)->text(), "t11008");
  EXPECT_EQ(Dialog().Group(1)->title(), " t11011 ");
  EXPECT_EQ(Dialog().Group(2)->title(), " t11014 ");
  EXPECT_EQ(Dialog().EntireScope()->text(), "t11016");
  Dialog().close();
}

}  // namespace
}  // namespace qbx
