// Tests of the note base's life cycle through the main window and the real
// session (offscreen): New, Open, the Recent submenu and Close with their
// effects on the tree, the commands and the recent list; read-only mode from
// the base, from the command ReadOnly and from a write-protected file; a
// base file deleted while open; and a base another process has open.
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
#include "app/notebase/NoteBaseTestUtil.h"
#include "app/notebase/NoteTreeWidget.h"
#include "app/shell/InfoBar.h"
#include "app/shell/MainSession.h"
#include "app/shell/ShellTestUtil.h"
#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/storage/KDRDiskCatalogTestUtil.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;

class BaseLifeTest : public kdr::maintest::TEngineFixture {
protected:
  void SetUp() override {
    kdr::maintest::TEngineFixture::SetUp();
    test::App();
    FPlaces.ProgramFolder = FDir.Sub("prog");
    FPlaces.DocumentsFolder = FDir.Sub("docs");
    FPlaces.ConfigFolder = FDir.Sub("config");
  }
  void TearDown() override {
    // The session goes before the window whose tree and editor it uses.
    Session.reset();
    Window.reset();
    kdr::maintest::TEngineFixture::TearDown();
  }
  TVornQuillbox& Make(TStartFlags Flags = {}) {
    Session.reset();
    Window.reset();
    FStore = std::make_unique<TSettingsStore>(FPlaces);
    Window = std::make_unique<TVornQuillbox>(*FStore, std::move(Flags), FDir.Sub("tmp"));
    TVornQuillbox& w = *Window;
    w.LanguagesFolder = FDir.Sub("prog/Languages");
    w.OnUserMessage = [this](const QString& m) { Messages.push_back(m.toStdString()); };
    w.OnGetFileName = [this](bool Save, const QString& Title, const QString&, const QString& Name) {
      Dialogs.push_back((Save ? "save " : "open ") + Title.toStdString() + " " + Name.toStdString());
      return Chosen;
    };
    w.OnConfirm = [this](const QString&) {
      ++Asked;
      return Replace;
    };
    w.OnCreateNoteBase = [this](TVornQuillbox& W) -> TNoteBaseLink* {
      Session = MakeWindowSession(W);
      return Session.get();
    };
    w.FormCreate();
    return w;
  }
  // A base of three notes, the second under the first, for one
  // connection as New makes it, or for more.
  std::string MakeBase(const std::string& Name, int32_t Connections = 1) {
    const std::string file = Dir / Name;
    if (Connections != 1) CreateFile(file, "", kdr::TKDRCryptoAlgorithm::craRijndael_128, 4096, Connections);
    test::TComponents c("Base maker", file);
    if (Connections == 1) {
      CreateBaseFile(c.Base(), file);
    } else {
      c.Database.Open();
      CreateDataTable(c.Data);
      for (auto create : {CreateConfigTable, CreateAttachTable, CreateIconsTable}) create(c.Base(), false);
    }
    test::AddNote(c.Data, 1, 1, 11, u"first note");
    test::AddNote(c.Data, 2, 2, 12, u"second note");
    test::AddNote(c.Data, 3, 1, 13, u"third note");
    return file;
  }
  // Another process with "data" of File open until it is sent a line.
  static std::unique_ptr<kdr::testutil::TChildProcess> HoldOpenElsewhere(const std::string& File) {
    return std::make_unique<kdr::testutil::TChildProcess>([File](kdr::testutil::TChildProcess::Channel& Channel) {
      test::TComponents c("Other", File);
      c.Data.Open();
      Channel.Send("open");
      Channel.Receive();
      return 0;
    });
  }
  int Message() const { return Window->InfoBarVisible() ? Window->Infobar()->InfoMsgNo : 0; }
  QString TopCaption() const { return Window->Tree()->topLevelItem(0)->text(0); }
  bool Enabled(const char* Name) const { return Window->Action(Name)->isEnabled(); }
  bool ItemShown(const char* Name) const { return Window->findChild<QLabel*>(Name)->isVisibleTo(Window.get()); }
  void Select(int32_t Position) { Window->Tree()->setCurrentItem(ItemAtListIndex(*Window->Tree(), Position)); }
  // The Recent submenu as it opens: its entries after Open and the
  // separator, "-" for a separator, a disabled entry in brackets.
  std::vector<std::string> RecentMenu() {
    auto* menu = Window->findChild<QMenu*>("RecentMenu");
    Window->SpTBXSubmenuItem7Popup();
    std::vector<std::string> out;
    const QList<QAction*> items = menu->actions();
    for (qsizetype i = 2; i < items.size(); ++i) {
      QAction* a = items[i];
      std::string text = a->isSeparator() ? "-" : a->text().toStdString();
      out.push_back(a->isEnabled() || a->isSeparator() ? text : "[" + text + "]");
    }
    return out;
  }
  void ClickRecent(const std::string& Name) {
    auto* menu = Window->findChild<QMenu*>("RecentMenu");
    Window->SpTBXSubmenuItem7Popup();
    for (QAction* a : menu->actions())
      if (a->text().toStdString() == Name) return a->trigger();
    ADD_FAILURE() << Name << " not in the Recent submenu";
  }

  test::TTestDir FDir;
  TSettingsPlaces FPlaces;
  std::unique_ptr<TSettingsStore> FStore;
  std::unique_ptr<TVornQuillbox> Window;
  std::unique_ptr<TNoteBaseSession> Session;
  std::vector<std::string> Messages, Dialogs;
  std::string Chosen;
  bool Replace = false;
  int Asked = 0;
};

TEST_F(BaseLifeTest, NewMakesAnEmptyBaseAndCloseReturnsToNoBase) {
  TVornQuillbox& w = Make(TStartFlags{false, false, true, false, ""});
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
  TVornQuillbox& w = Make(TStartFlags{false, false, true, false, ""});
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
  TVornQuillbox& w = Make(TStartFlags{false, false, true, false, ""});
  EXPECT_EQ(RecentMenu(), std::vector<std::string>{"[None]"});

  Chosen = a;
  w.Action("TBXItem184")->trigger();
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
  TVornQuillbox& w = Make(TStartFlags{false, false, true, false, ""});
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
  TVornQuillbox& w = Make(TStartFlags{false, false, true, false, ""});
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

TEST_F(BaseLifeTest, AWriteProtectedFileOpensReadOnlyWithMessage10AndStaysUnchanged) {
  const std::string file = MakeBase("locked.vqx");
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
  const std::vector<uint8_t> before = kdr::testutil::ReadFileBytes(file);
  TVornQuillbox& w = Make(TStartFlags{false, false, true, false, ""});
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
  TVornQuillbox& w = Make(TStartFlags{false, false, true, false, ""});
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
  TVornQuillbox& w = Make(TStartFlags{false, false, true, false, ""});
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
  TVornQuillbox& w = Make(TStartFlags{false, false, true, false, ""});
  EXPECT_FALSE(w.OpenBase(file));
  EXPECT_EQ(Message(), 6);
  EXPECT_FALSE(Session->IsOpen());
  other->Send("done");
  EXPECT_EQ(other->Wait(), 0);
  EXPECT_TRUE(w.OpenBase(file));
}

TEST_F(BaseLifeTest, TheStoredSplitterSetsTheTreePanelsWidth) {
  const std::string file = MakeBase("notes.vqx");
  TVornQuillbox& w = Make(TStartFlags{false, false, true, false, ""});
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

TEST_F(BaseLifeTest, TheLockedTrayHintIsALanguageText) {
  const std::string file = MakeBase("safe.vqx");
  TVornQuillbox& w = Make(TStartFlags{false, false, true, false, ""});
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
