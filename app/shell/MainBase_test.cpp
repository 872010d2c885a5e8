// Tests of the note base's life cycle through the main window and the real
// session (offscreen): New, Open, the Recent submenu and Close with their
// effects on the tree, the commands and the recent list; read-only mode from
// the base, from the command ReadOnly and from a write-protected file; a
// base file deleted while open; a base another process has open; and
// moving between notes with Back, Forward, the tree's keys and a stable
// number.
#include "app/shell/Main.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextCursor>
#include <QTreeWidget>

#include <filesystem>

#include "app/editing/NoteEditor.h"
#include "app/shell/MainBaseTestUtil.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;

using BaseLifeTest = test::TBaseWindowFixture;

TEST_F(BaseLifeTest, NewMakesAnEmptyBaseAndCloseReturnsToNoBase) {
  TVornQuillbox& w = Make(test::NoBaseFlags());
  EXPECT_FALSE(Enabled("CloseDatabase"));
  Chosen = Dir / "notes";
  w.Action("TBXItem185")->trigger();
  EXPECT_EQ(Dialogs, std::vector<std::string>{"save Create Vorn Quillbox Database NewBase.vqx"});
  const std::string file = Dir / "notes.vqx";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_FALSE(fs::exists(CreationFileName(file)));
  ASSERT_TRUE(Session->IsOpen());
  EXPECT_EQ(Session->FileName(), file);
  EXPECT_EQ(Message(), 2) << "a base without notes";
  EXPECT_EQ(TopCaption(), "notes");
  EXPECT_TRUE(w.Tree()->isEnabled());
  EXPECT_TRUE(Enabled("CloseDatabase"));
  EXPECT_TRUE(Enabled("TBXItem84"));
  EXPECT_EQ(w.findChild<QLabel*>("StatusBarLabel")->text().toStdString(), " " + file);
  EXPECT_EQ(w.windowTitle(), "notes - Vorn Quillbox");
  EXPECT_FALSE(w.InFileDialog);

  w.Action("CloseDatabase")->trigger();
  EXPECT_FALSE(Session->IsOpen());
  EXPECT_EQ(Message(), 1);
  EXPECT_EQ(TopCaption(), "Quillbox");
  EXPECT_EQ(w.Tree()->topLevelItemCount(), 1);
  EXPECT_FALSE(w.Tree()->isEnabled());
  for (const char* name : {"CloseDatabase", "TBXItem2", "TBXItem84"}) EXPECT_FALSE(Enabled(name)) << name;
  EXPECT_TRUE(w.findChild<QLabel*>("StatusBarLabel")->text().isEmpty());
  EXPECT_EQ(w.windowTitle(), "Vorn Quillbox");
  EXPECT_FALSE(w.Editor()->isVisibleTo(&w));
  EXPECT_EQ(w.Settings.RecentFiles, std::vector<std::string>{file}) << "Close lists the base";
}

TEST_F(BaseLifeTest, NewAsksBeforeReplacingAFileItsAppendedNameFinds) {
  const std::string file = MakeBase("kept.vqx");
  const std::vector<uint8_t> before = kdr::testutil::ReadFileBytes(file);
  TVornQuillbox& w = Make(test::NoBaseFlags());
  Chosen = Dir / "kept";
  Replace = false;
  w.TBXItem185Click();
  EXPECT_EQ(Asked, 1);
  EXPECT_FALSE(Session->IsOpen());
  EXPECT_EQ(kdr::testutil::ReadFileBytes(file), before);
  // The name the dialog itself confirmed is not asked about again; a
  // cancelled dialog does nothing.
  Chosen = "";
  w.TBXItem185Click();
  EXPECT_EQ(Asked, 1);
  EXPECT_FALSE(Session->IsOpen());
  Replace = true;
  Chosen = Dir / "kept";
  w.TBXItem185Click();
  EXPECT_EQ(Asked, 2);
  ASSERT_TRUE(Session->IsOpen());
  EXPECT_EQ(Message(), 2) << "the new base has no notes";
}

TEST_F(BaseLifeTest, OpenAndRecentSwitchBasesAndKeepTheRecentRules) {
  const std::string a = MakeBase("a.b.vqx"), b = MakeBase("base"), gone = MakeBase("gone.vqx");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  EXPECT_EQ(RecentMenu(), std::vector<std::string>{"[None]"});

  // The plain Open item is hidden while the submenu shows; the submenu's
  // first entry opens the dialog in its place.
  EXPECT_FALSE(w.Action("TBXItem184")->isVisible());
  QAction* open = w.findChild<QMenu*>("RecentMenu")->actions().value(0);
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(open->isVisible());
  EXPECT_TRUE(open->isEnabled());
  EXPECT_EQ(open->text(), w.Action("TBXItem184")->text());
  Chosen = a;
  open->trigger();
  EXPECT_EQ(Dialogs, std::vector<std::string>{"open Open Vorn Quillbox database *.vqx"});
  ASSERT_TRUE(Session->IsOpen());
  EXPECT_EQ(TopCaption(), "a.b");
  EXPECT_NE(Message(), 1) << "withdrawn";
  EXPECT_TRUE(w.Settings.RecentFiles.empty()) << "nothing was open before";

  Chosen = b;
  w.TBXItem184Click();
  EXPECT_EQ(TopCaption(), "base");
  EXPECT_EQ(w.Settings.RecentFiles, std::vector<std::string>{a});
  Chosen = gone;
  w.TBXItem184Click();
  EXPECT_EQ(w.Settings.RecentFiles, (std::vector<std::string>{b, a}));
  Chosen = a;
  w.TBXItem184Click();
  EXPECT_EQ(w.Settings.RecentFiles, (std::vector<std::string>{gone, b, a}));
  // Opening a listed base leaves it in its place; a name is never twice.
  Chosen = b;
  w.TBXItem184Click();
  EXPECT_EQ(w.Settings.RecentFiles, (std::vector<std::string>{gone, b, a}));

  fs::remove(gone);
  EXPECT_EQ(RecentMenu(), (std::vector<std::string>{"[" + gone + "]", b, a, "-", "Clear this List"}));
  // A recent base opens without entering the list; the one left is not listed either.
  ClickRecent(a);
  EXPECT_EQ(Session->FileName(), a);
  EXPECT_EQ(w.Settings.RecentFiles, (std::vector<std::string>{gone, b, a}));
  // A file gone since the menu opened: message 11, the base stays.
  w.RecentMenuItemClick(gone);
  EXPECT_EQ(Message(), 11);
  EXPECT_EQ(Session->FileName(), a);

  ClickRecent("Clear this List");
  EXPECT_EQ(RecentMenu(), std::vector<std::string>{"[None]"});
}

TEST_F(BaseLifeTest, OpenOfAFileThatIsNoBaseShowsMessage6AndNoBase) {
  const std::string a = MakeBase("a.vqx");
  const std::string junk = Dir / "junk.vqx";
  kdr::testutil::WriteFileBytes(junk, std::vector<uint8_t>(8192, 0x5a));
  TVornQuillbox& w = Make(test::NoBaseFlags());
  Chosen = a;
  w.TBXItem184Click();
  Chosen = junk;
  w.TBXItem184Click();
  EXPECT_EQ(Message(), 6);
  EXPECT_FALSE(Session->IsOpen());
  EXPECT_EQ(TopCaption(), "Quillbox");
  EXPECT_FALSE(w.Tree()->isEnabled());
  EXPECT_FALSE(Enabled("CloseDatabase"));
  EXPECT_EQ(w.Settings.RecentFiles, std::vector<std::string>{a});
  // The next open withdraws the message.
  Chosen = a;
  w.TBXItem184Click();
  EXPECT_TRUE(Session->IsOpen());
  EXPECT_NE(Message(), 6);
}

TEST_F(BaseLifeTest, ReadOnlyComesFromTheBaseAndTheCommandStoresIt) {
  const std::string file = MakeBase("notes.vqx");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  ASSERT_TRUE(w.OpenBase(file));
  EXPECT_FALSE(w.ReadOnlyMode);
  EXPECT_FALSE(ItemShown("ReadOnlyItem"));
  // On: stored, no message.
  w.Action("SpTBXItem20")->trigger();
  EXPECT_TRUE(w.ReadOnlyMode);
  EXPECT_TRUE(Session->IsReadOnly());
  EXPECT_TRUE(ItemShown("ReadOnlyItem"));
  EXPECT_TRUE(w.Action("SpTBXItem20")->isChecked());
  EXPECT_NE(Message(), 10);
  w.CloseDatabaseClick();

  // The base opens read-only as stored; its notes are not written.
  ASSERT_TRUE(w.OpenBase(file));
  EXPECT_TRUE(w.ReadOnlyMode);
  EXPECT_TRUE(ItemShown("ReadOnlyItem"));
  EXPECT_NE(Message(), 10);
  const std::vector<uint8_t> before = kdr::testutil::ReadFileBytes(file);
  Select(1);
  QTextCursor c = w.Editor()->textCursor();
  c.insertText("changed ");
  Select(3);
  EXPECT_EQ(kdr::testutil::ReadFileBytes(file), before);
  // Off: stored false, and the next opening is writable.
  w.SpTBXItem20Click();
  EXPECT_FALSE(w.ReadOnlyMode);
  EXPECT_FALSE(ItemShown("ReadOnlyItem"));
  EXPECT_FALSE(Session->IsReadOnly());
  w.CloseDatabaseClick();
  ASSERT_TRUE(w.OpenBase(file));
  EXPECT_FALSE(w.ReadOnlyMode);
  w.CloseDatabaseClick();

  // /ro opens the first base read-only without storing it.
  TVornQuillbox& ro = Make(TStartFlags{false, true, false, false, file});
  ASSERT_TRUE(ro.OpenBase(file));
  EXPECT_TRUE(ro.ReadOnlyMode);
  ro.CloseDatabaseClick();
  ASSERT_TRUE(ro.OpenBase(file));
  EXPECT_FALSE(ro.ReadOnlyMode) << "the switch applies once";
}

// In read-only mode no command that adds a note is offered, whichever item
// is focused and whenever the Tree menu opens; leaving the mode offers
// them again as the focused item allows.
TEST_F(BaseLifeTest, ReadOnlyModeOffersNoCommandThatAddsANote) {
  const std::string file = MakeBase("notes.vqx");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  ASSERT_TRUE(w.OpenBase(file));
  Select(1);
  w.TBXSubmenuItem8Popup();
  ASSERT_TRUE(Enabled("TBXItem2"));
  ASSERT_TRUE(Enabled("TBXItem84"));
  w.SpTBXItem20Click();
  ASSERT_TRUE(w.ReadOnlyMode);
  for (int32_t position : {1, 3, 0}) {
    Select(position);
    w.TBXSubmenuItem8Popup();
    EXPECT_FALSE(Enabled("TBXItem2")) << position;
    EXPECT_FALSE(Enabled("TBXItem84")) << position;
  }
  w.SpTBXItem20Click();
  Select(1);
  w.TBXSubmenuItem8Popup();
  EXPECT_TRUE(Enabled("TBXItem2"));
  EXPECT_TRUE(Enabled("TBXItem84"));
}

TEST_F(BaseLifeTest, AWriteProtectedFileOpensReadOnlyWithMessage10AndStaysUnchanged) {
  const std::string file = MakeBase("locked.vqx");
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
  const std::vector<uint8_t> before = kdr::testutil::ReadFileBytes(file);
  TVornQuillbox& w = Make(test::NoBaseFlags());
  ASSERT_TRUE(w.OpenBase(file));
  EXPECT_TRUE(w.ReadOnlyMode);
  EXPECT_TRUE(ItemShown("ReadOnlyItem"));
  EXPECT_EQ(Message(), 10);
  Select(1);
  EXPECT_EQ(w.Editor()->toPlainText(), "first note");
  QTextCursor c = w.Editor()->textCursor();
  c.insertText("changed ");
  Select(2);
  w.CloseDatabaseClick();
  EXPECT_EQ(kdr::testutil::ReadFileBytes(file), before);
}

TEST_F(BaseLifeTest, ABaseFileDeletedWhileOpenGivesMessage14AndNoBase) {
  const std::string file = MakeBase("vanishing.vqx");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  ASSERT_TRUE(w.OpenBase(file));
  Select(1);
  fs::remove(file);
  Select(3);
  EXPECT_EQ(Message(), 14);
  EXPECT_FALSE(Session->IsOpen());
  EXPECT_TRUE(Session->FileName().empty());
  // The tree is rebuilt once the selection's event has returned.
  QTest::qWait(0);
  QCoreApplication::processEvents();
  EXPECT_EQ(w.Tree()->topLevelItemCount(), 1);
  EXPECT_EQ(TopCaption(), "Quillbox");
  EXPECT_FALSE(w.Tree()->isEnabled());
  EXPECT_FALSE(Enabled("CloseDatabase"));
  EXPECT_FALSE(fs::exists(file)) << "nothing made anew";
}

TEST_F(BaseLifeTest, ABaseAnotherProcessHasOpenShowsMessage25AndTheMultiUserItem) {
  const std::string file = MakeBase("shared.vqx", 5);
  auto other = HoldOpenElsewhere(file);
  ASSERT_EQ(other->Receive(), "open");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  ASSERT_TRUE(w.OpenBase(file));
  EXPECT_EQ(Message(), 25);
  EXPECT_TRUE(ItemShown("MultiUserItem"));
  EXPECT_FALSE(w.ReadOnlyMode);
  // Both write: an edit made here is stored.
  Select(1);
  QTextCursor c = w.Editor()->textCursor();
  c.insertText("shared ");
  Select(2);
  EXPECT_FALSE(w.ReadOnlyMode);
  w.CloseDatabaseClick();
  EXPECT_FALSE(ItemShown("MultiUserItem"));
  other->Send("done");
  EXPECT_EQ(other->Wait(), 0);

  ASSERT_TRUE(w.OpenBase(file));
  EXPECT_FALSE(ItemShown("MultiUserItem"));
  Select(1);
  EXPECT_EQ(w.Editor()->toPlainText(), "shared first note");
}

TEST_F(BaseLifeTest, ABaseForOneConnectionThatAnotherProcessHoldsShowsMessage6) {
  // New makes bases for one connection: a second program cannot join.
  const std::string file = MakeBase("single.vqx");
  auto other = HoldOpenElsewhere(file);
  ASSERT_EQ(other->Receive(), "open");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  EXPECT_FALSE(w.OpenBase(file));
  EXPECT_EQ(Message(), 6);
  EXPECT_FALSE(Session->IsOpen());
  other->Send("done");
  EXPECT_EQ(other->Wait(), 0);
  EXPECT_TRUE(w.OpenBase(file));
}

TEST_F(BaseLifeTest, TheStoredSplitterSetsTheTreePanelsWidth) {
  const std::string file = MakeBase("notes.vqx");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  ASSERT_TRUE(w.OpenBase(file));
  w.SetTreeWidth(260);
  QCoreApplication::processEvents();
  const int32_t stored = w.TreeWidth();
  EXPECT_NEAR(stored, 260, 12);
  w.CloseDatabaseClick();  // stores the base's state
  w.SetTreeWidth(150);
  QCoreApplication::processEvents();
  ASSERT_NE(w.TreeWidth(), stored);
  ASSERT_TRUE(w.OpenBase(file));
  QCoreApplication::processEvents();
  EXPECT_EQ(w.TreeWidth(), stored);
}

// The base open when the program ends opens at the next start on the note
// and at the caret it was left at; a base closed before the end is not
// opened again.
TEST_F(BaseLifeTest, TheBaseOpenAtTheEndOpensAtTheNextStartOnItsNoteAndCaret) {
  const std::string file = MakeBase("notes.vqx");
  {
    TVornQuillbox& w = Make(test::NoBaseFlags());
    ASSERT_TRUE(w.OpenBase(file));
    Select(3);
    QTextCursor caret = w.Editor()->textCursor();
    caret.setPosition(4);
    w.Editor()->setTextCursor(caret);
    w.TBXItem44Click();
  }
  {
    TVornQuillbox& w = Make();
    w.OpenLastBase();
    ASSERT_TRUE(Session->IsOpen());
    EXPECT_EQ(Session->FileName(), file);
    EXPECT_EQ(w.Tree()->currentItem(), ItemAtListIndex(*w.Tree(), 3));
    EXPECT_EQ(w.Editor()->toPlainText().toStdString(), "third note");
    EXPECT_EQ(w.Editor()->textCursor().position(), 4);
    w.CloseDatabaseClick();
    w.TBXItem44Click();
  }
  TVornQuillbox& w = Make();
  w.OpenLastBase();
  EXPECT_FALSE(Session->IsOpen());
  EXPECT_EQ(Message(), 1);
}

// Back and Forward walk the visited notes with their items enabled as the
// history allows, a note is reached by its stable number, and the tree's
// keys act on the focused note (Ctrl+Left collapses, Ctrl+Right expands) or
// are kept from the control (Ctrl+Down leaves the focus where it is).
TEST_F(BaseLifeTest, BackForwardTheTreesKeysAndAStableNumberMoveBetweenNotes) {
  const std::string file = MakeBase("notes.vqx");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  ASSERT_TRUE(w.OpenBase(file));
  auto current = [&] { return PositionOf(*w.Tree()->currentItem()); };
  auto text = [&] { return w.Editor()->toPlainText().toStdString(); };
  EXPECT_FALSE(Enabled("SpTBXItem29"));
  EXPECT_FALSE(Enabled("SpTBXItem30"));
  for (int32_t position : {1, 3, 2}) Select(position);
  ASSERT_EQ(text(), "second note");
  EXPECT_TRUE(Enabled("SpTBXItem29"));
  EXPECT_FALSE(Enabled("SpTBXItem30"));

  struct TStep {
    const char* Item;
    int32_t Position;
    const char* Text;
    bool Back, Forward;
  };
  const TStep kSteps[] = {{"SpTBXItem29", 3, "third note", true, true},
                          {"SpTBXItem29", 1, "first note", true, true},
                          {"SpTBXItem30", 3, "third note", true, true},
                          {"SpTBXItem30", 2, "second note", true, false}};
  for (const TStep& step : kSteps) {
    SCOPED_TRACE(step.Item + std::string(" to ") + step.Text);
    w.Action(step.Item)->trigger();
    EXPECT_EQ(current(), step.Position);
    EXPECT_EQ(text(), step.Text);
    EXPECT_EQ(Enabled("SpTBXItem29"), step.Back);
    EXPECT_EQ(Enabled("SpTBXItem30"), step.Forward);
  }
  // A visit after going back drops the entries ahead.
  w.Action("SpTBXItem29")->trigger();
  Select(1);
  EXPECT_FALSE(Enabled("SpTBXItem30"));

  // By stable number: note 3 ("Tag" 13) becomes current and is a visit; a
  // number no note has changes nothing.
  EXPECT_TRUE(w.GoToNodeByTag(13, ""));
  EXPECT_EQ(current(), 3);
  EXPECT_EQ(text(), "third note");
  EXPECT_FALSE(w.GoToNodeByTag(99, ""));
  EXPECT_EQ(current(), 3);
  w.Action("SpTBXItem29")->trigger();
  EXPECT_EQ(current(), 1);

  // The keys on note 1, which holds note 2.
  QTreeWidgetItem* first = w.Tree()->currentItem();
  ASSERT_EQ(first->childCount(), 1);
  first->setExpanded(true);
  QTest::keyClick(w.Tree(), Qt::Key_Left, Qt::ControlModifier);
  EXPECT_FALSE(first->isExpanded());
  QTest::keyClick(w.Tree(), Qt::Key_Right, Qt::ControlModifier);
  EXPECT_TRUE(first->isExpanded());
  // Ctrl+Down moves note 1 with its note 2 below note 3, Ctrl+Up back;
  // the note stays current and the control does not move the selection.
  QTest::keyClick(w.Tree(), Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(current(), 2);
  EXPECT_EQ(w.Tree()->currentItem(), first);
  EXPECT_EQ(text(), "first note");
  QTest::keyClick(w.Tree(), Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(current(), 1);
  EXPECT_EQ(w.Tree()->currentItem(), first);
  EXPECT_TRUE(first->isExpanded());

  // The popup's Expand All and Collapse All follow the focus.
  Q_EMIT w.TreePopupMenu()->aboutToShow();
  EXPECT_TRUE(Enabled("SpTBXItem22"));
  EXPECT_TRUE(Enabled("SpTBXItem44"));
  w.Action("SpTBXItem44")->trigger();
  EXPECT_FALSE(first->isExpanded());

  // Without a base nothing is left to go back to.
  w.CloseDatabaseClick();
  EXPECT_FALSE(Enabled("SpTBXItem29"));
  EXPECT_FALSE(Enabled("SpTBXItem30"));
}

TEST_F(BaseLifeTest, TheLockedTrayHintIsALanguageText) {
  const std::string file = MakeBase("safe.vqx");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  ASSERT_TRUE(w.OpenBase(file));
  for (auto [language, hint] : {std::pair{LangEnglish, "safe - Vorn Quillbox - locked"},
                                std::pair{LangRussian, "safe - Vorn Quillbox - заблокирована"}}) {
    w.Languages().UILanguage = language;
    w.ShowLockedTrayIcon();
    EXPECT_EQ(w.TrayIcon()->toolTip().toStdString(), hint);
  }
}

}  // namespace
}  // namespace qbx
