// Tests of the main window (offscreen): its first start, make-up, closing
// without a tray, the exit sequence and what it saves, the hotkey settings,
// an unsaved note at Exit, deactivation and the automatic lock, the tray's
// Lock rule and images, backups at their moments, floating toolbars while
// inactive, the own wheel, translucency, and the temporary folder.
#include "app/shell/Main.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <algorithm>

#include <QAction>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>
#include <QSystemTrayIcon>
#include <signal.h>
#include "app/editing/EditorCommands.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/NoteFormatting.h"
#include "app/editing/NoteStream.h"
#include "app/shell/FastIniFile.h"
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QClipboard>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include "app/editing/EditorFormatting.h"
#include "app/shell/PassgenForm.h"
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

#include "app/shell/InfoBar.h"
#include "app/shell/MainWindowTestUtil.h"
#include "app/shell/ShellTestUtil.h"

// Runs the real main window in the test process: a test prepares a settings file or sets Settings
// fields, makes the window, triggers actions, keys or handlers, and reads the outcome from the
// window, the info bar and the recorded messages. Where a note base matters, TRecordingNoteBase
// takes its role, and its Calls list shows what the window asked for and in which order. Later
// windows of a test pick up what earlier ones stored, since the fixture's folders are shared.
// Tests on X11Test skip themselves without an X server. The function here hands LeakSanitizer its
// suppressions.
extern "C" const char* __lsan_default_suppressions() { return QBX_LSAN_SYSTEM_LIBRARY_SUPPRESSIONS; }

namespace qbx {
namespace {

namespace fs = std::filesystem;

// Most tests pass (false, true, ""): a normal start that opens no base by itself, so that a test
// can attach and open its own at the moment it chooses.
TStartFlags Flags(bool startup, bool noDB, std::string file) {
  TStartFlags f;
  f.CmdStartup = startup;
  f.CmdNoDB = noDB;
  f.CommandLineFile = std::move(file);
  return f;
}

// A note base as the window sees it, recording what it is asked.
class TRecordingNoteBase : public TNoteBaseLink {
public:
  // Opening never fails and never touches the disk, so paths such as /x/notes.vqx need not exist.
  // Tests also call this directly, and then the first entry of Calls is their own "open" and not a
  // request of the window.
  bool OpenBase(const std::string& FileName, bool, bool) override {
    Name = FileName;
    Open = true;
    Calls.push_back("open");
    return true;
  }
  bool IsOpen() const override { return Open; }
  void CreateNewBase(const std::string& FileName) override {
    Name = FileName;
    Open = true;
    Calls.push_back("create");
  }
  bool OpenedElsewhere() const override { return false; }
  // Kept in a list of its own, so the exact sequences that tests compare with Calls are not
  // changed by it.
  void SetReadOnly(bool On) override { ReadOnlySet.push_back(On); }
  void StoreReadOnly(bool On) override { Calls.push_back(On ? "store read-only" : "store writable"); }
  void CheckDatabaseLost() override { Calls.push_back("check lost"); }
  std::string FileName() const override { return Name; }
  bool HasUnsavedNote() const override { return Unsaved; }
  void SaveCurrentNote() override { Calls.push_back("save note"); }
  // Succeeds when the test lets retries store, or when nothing was unsaved in the first place.
  // Unsaved itself is left as it is, so a base set up as unsaved keeps answering so.
  bool RetryUnsavedNote() override {
    Calls.push_back("retry");
    return RetryStores || !Unsaved;
  }
  bool SaveCommand() override {
    Calls.push_back("save command");
    return true;
  }
  bool ResolveUnsavedNote(bool SaveToFile) override {
    Calls.push_back(SaveToFile ? "resolve to file" : "resolve by discarding");
    return ResolveWorks;
  }
  // The call is recorded before the exception, so a failed attempt still shows in Calls. The text
  // "disk full" is what the tests look for in the exit log and in the message to the user.
  void SaveBaseState() override {
    Calls.push_back("save state");
    if (FailState) throw std::runtime_error("disk full");
  }
  void CloseBase() override {
    Calls.push_back("close");
    Open = false;
  }
  bool HasPassword() const override { return Password; }
  bool IsReadOnly() const override { return ReadOnly; }
  void FlushBuffers() override { Calls.push_back("flush"); }
  // Unlike DropBase, closing for the lock keeps Name: the locked window still shows the base's
  // name in its tray tooltip and can open the tables again.
  void CloseForLock() override {
    Calls.push_back("close for lock");
    Open = false;
  }
  // Open follows the result, so after a refused reopening the base stays closed, which is the
  // state in which the window then drops it.
  bool ReopenTables() override {
    Calls.push_back("reopen");
    Open = ReopenWorks;
    return ReopenWorks;
  }
  void DropBase() override {
    Calls.push_back("drop");
    Name.clear();
  }
  void ReloadCurrentNote() override { Calls.push_back("reload note"); }
  std::string Name;
  bool Open = false, Unsaved = false, FailState = false;
  bool Password = false, ReadOnly = false, ReopenWorks = true;
  bool RetryStores = false, ResolveWorks = true;
  std::vector<std::string> Calls;
  std::vector<bool> ReadOnlySet;
};

// Messages to the user are recorded and not shown: a message box would hold up a test, and several
// tests count the messages or search their text.
class MainWindowTest : public test::TMainWindowFixture {
protected:
  std::unique_ptr<TVornQuillbox> Make(TStartFlags flags = {}) {
    return NewWindow(std::move(flags), test::TWindowMessages::Recorded);
  }
};

TEST_F(MainWindowTest, FirstStartShowsCentredWindowWithMenusToolbarsAndTree) {
  auto w = Make();
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  EXPECT_EQ(w->width(), 700);
  EXPECT_EQ(w->height(), 600);
  // The window is centred on the whole screen, not on the work area. On a screen of 800 by 800 a
  // window of 700 by 600 would stand at x = (800 - 700) / 2 = 50 and y = (800 - 600) / 2 = 100.
  QRect desktop = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(w->x(), (desktop.width() - 700) / 2);
  EXPECT_EQ(w->y(), (desktop.height() - 600) / 2);
  EXPECT_EQ(w->windowTitle(), "Vorn Quillbox");
  QStringList menus;
  // The ampersands mark the access keys of the menus and would spoil the comparison with the plain
  // names.
  for (QAction* a : w->menuBar()->actions()) menus << a->text().remove('&');
  EXPECT_EQ(menus, (QStringList{"File", "Edit", "Font", "Paragraph", "Insert", "Table", "Toolbars", "Tree"}));
  for (const char* name : {"Toolbar1", "Toolbar2", "Toolbar3", "Toolbar4", "Toolbar5", "Toolbar7", "Toolbar8",
                           "Toolbar9"})
    EXPECT_TRUE(w->findChild<QToolBar*>(name)->isVisible()) << name;
  EXPECT_FALSE(w->findChild<QToolBar*>("Toolbar6")->isVisible());
  ASSERT_EQ(w->Tree()->topLevelItemCount(), 1);
  EXPECT_EQ(w->Tree()->topLevelItem(0)->text(0), "Quillbox");
  // No base: the tree and its add items are off, message 1 shows.
  EXPECT_FALSE(w->Tree()->isEnabled());
  EXPECT_FALSE(w->Action("TBXItem2")->isEnabled());
  EXPECT_TRUE(w->InfoBarVisible());
  EXPECT_EQ(w->InfoText(), " You don't have an opened database. Please create a new one or open it from the File menu.");
  // The Preferences, Exit and About items work.
  for (const char* prefs : {"TBXItem43", "TBXItem59", "TBXItem154"}) EXPECT_TRUE(w->Action(prefs)->isEnabled()) << prefs;
  for (const char* about : {"TBXItem42", "TBXItem58", "TBXItem152"}) EXPECT_TRUE(w->Action(about)->isEnabled()) << about;
  for (const char* exit : {"TBXItem44", "TBXItem57", "TBXItem155"}) EXPECT_TRUE(w->Action(exit)->isEnabled()) << exit;
  EXPECT_FALSE(w->Action("InsVideoItem")->isVisible());
  EXPECT_FALSE(w->findChild<QLabel*>("PortableItem")->isVisible());
}

TEST_F(MainWindowTest, DontStoreRecentOffersPlainOpenInsteadOfRecent) {
  for (bool dontStore : {false, true}) {
    // The folder has to be made first, because an ofstream creates a file but not its parent
    // folders; without it the setting would silently not be written. The file must be in place
    // before Make, since the settings are read while the window is made. The flag goes out as 0 or
    // 1.
    fs::create_directories(fs::path(FPlaces.UserStoreFile()).parent_path());
    std::ofstream(FPlaces.UserStoreFile()) << "[Main]\r\nDontStoreRecent=" << dontStore << "\r\n";
    auto w = Make(Flags(false, true, ""));
    EXPECT_EQ(w->Action("TBXItem184")->isVisible(), dontStore);
    EXPECT_EQ(w->findChild<QMenu*>("RecentMenu")->menuAction()->isVisible(), !dontStore);
  }
}

TEST_F(MainWindowTest, CloseWithoutTrayMinimizesAndNeverHides) {
  auto w = Make();
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  ASSERT_FALSE(w->TrayAvailable());  // the offscreen platform has no notification area
  // close() returns false when the window refuses the close event. Closing is thus not the exit:
  // the window lives on, minimized, and no exit step has run.
  EXPECT_FALSE(w->close());
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->isMinimized());
  EXPECT_FALSE(w->ExitSequenceDone());
}

TEST_F(MainWindowTest, ExitRunsStepsInOrderAndRestartFindsSettings) {
  // Declared before the window, here and in the other tests, so that it is destroyed after it: the
  // window goes on using the base it was given through SetNoteBase until its exit sequence has
  // closed it.
  TRecordingNoteBase base;
  {
    auto w = Make();
    w->SetNoteBase(&base);
    base.OpenBase("/x/notes.vqx", false, false);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->resize(820, 640);
    w->move(40, 50);
    w->Settings.OnlyOne = true;
    w->Settings.HotKey = 0x51;
    // Path() ends with a slash, so file names are appended to it directly.
    std::string tmp = w->TempFolder().Path();
    ASSERT_FALSE(tmp.empty());
    std::ofstream(tmp + "scratch") << "x";
    // A link to a folder outside is the risky content here: a removal that went through the link
    // would empty the program folder, so the test checks afterwards that this folder is still
    // there.
    fs::create_symlink(FPlaces.ProgramFolder, tmp + "link");
    w->Action("TBXItem44")->trigger();
    EXPECT_TRUE(w->ExitSequenceDone());
    // The order carries the meaning. The note and the base's state are saved while the base is
    // still open, the preferences are saved after the base has closed, and the temporary folder
    // goes last, when nothing of the base is in use any more. A step added or moved in the exit
    // sequence has to be entered here as well.
    EXPECT_EQ(w->ExitLog(), (std::vector<std::string>{
                                "drop close handler", "disable tray icon", "closing down", "ignore activation",
                                "disable tree", "unregister hotkey", "store attempt counter", "save current note",
                                "save base state", "close database", "clear clipboard", "save preferences",
                                "remove temporary folder"}));
    // "open" is the test's own call; the other three come from the exit. There is no "retry",
    // because HasUnsavedNote is false here.
    EXPECT_EQ(base.Calls, (std::vector<std::string>{"open", "save note", "save state", "close"}));
    EXPECT_FALSE(fs::exists(tmp));
    EXPECT_TRUE(fs::exists(FPlaces.ProgramFolder)) << "links in the temporary folder are not followed";
  }
  // The first window is gone by now, so these values can only have come from the files its exit
  // wrote.
  auto again = Make();
  EXPECT_TRUE(again->Settings.OnlyOne);
  EXPECT_EQ(again->Settings.HotKey, 0x51);
  EXPECT_EQ(again->Settings.MainWindowSizeX, 820);
  EXPECT_EQ(again->Settings.MainWindowSizeY, 640);
  EXPECT_EQ(again->width(), 820);
  EXPECT_EQ(again->Settings.MainWindowX, 40);
  struct stat st {};
  ASSERT_EQ(::stat(FPlaces.UserStoreFile().c_str(), &st), 0);
  // The settings file is readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(MainWindowTest, FailingExitStepDoesNotStopTheRest) {
  TRecordingNoteBase base;
  base.FailState = true;
  auto w = Make();
  w->SetNoteBase(&base);
  base.OpenBase("/x/notes.vqx", false, false);
  // Two steps fail in different ways: this one because the test names it, and "save base state"
  // because the base itself throws. Both must be caught step by step.
  w->FailExitStepForTest = "unregister hotkey";
  w->Settings.OnlyOne = true;
  w->Action("TBXItem44")->trigger();
  const auto& log = w->ExitLog();
  // A failed step still leaves one entry, so the log has the same 13 entries as a good exit and
  // the indexes match its order: 5 is the hotkey, 8 the base's state, 9 the closing and 11 the
  // preferences. The log entry of a failure is the step's name with the reason added.
  ASSERT_EQ(log.size(), 13u);
  EXPECT_EQ(log[5].rfind("unregister hotkey: failed", 0), 0u);
  EXPECT_EQ(log[8], "save base state: failed: disk full");
  EXPECT_EQ(log[9], "close database");
  EXPECT_EQ(log[11], "save preferences");
  // A fresh store reads the file again, which proves that the preferences reached the disk and not
  // just the window's memory.
  TSettingsStore store(FPlaces);
  TSettings loaded;
  store.Load(loaded);
  EXPECT_TRUE(loaded.OnlyOne);
}

TEST_F(MainWindowTest, ExitWithUnsavedNoteCanBeCancelled) {
  TRecordingNoteBase base;
  base.Unsaved = true;
  auto w = Make();
  w->SetNoteBase(&base);
  base.OpenBase("/x/notes.vqx", false, false);
  // Hidden on purpose: the window has to come forward by itself before it asks, which the hook
  // below checks at the moment of the question.
  w->hide();
  int asked = 0;
  w->OnAskUnsavedNote = [&] {
    ++asked;
    EXPECT_TRUE(w->isVisible()) << "the note is shown before the question";
    // Both results are made int, since a conditional needs one type and the hook returns a number.
    // The first question is cancelled, the second answered with Save.
    return asked == 1 ? int(QMessageBox::Cancel) : int(QMessageBox::Save);
  };
  w->Action("TBXItem44")->trigger();
  EXPECT_FALSE(w->ExitSequenceDone());
  // Cancel must leave nothing of the first attempt behind. ExitRequested is false again, and the
  // second trigger runs the whole way anew, question included, which makes asked 2.
  EXPECT_FALSE(w->ExitRequested);
  w->Action("TBXItem44")->trigger();
  EXPECT_TRUE(w->ExitSequenceDone());
  EXPECT_EQ(asked, 2);
}

// Exit with a note whose save failed: a retry first; the question only when
// that fails too, and the answer is carried out before the exit goes on.
TEST_F(MainWindowTest, ExitSettlesAnUnsavedNoteFirst) {
  struct TCase {
    const char* Name;
    bool RetryStores;
    int Answer;
    bool ResolveWorks;
    bool Asked;
    const char* Resolved;  // nullptr: not resolved
    bool Exits;
  };
  // The first row answers Cancel although no question is expected: if one came, the exit would
  // stop and the row would fail. In the third row the file cannot be written, so the exit must
  // stop, as going on would lose the note.
  const TCase kCases[] = {
      {"the retry stores it", true, QMessageBox::Cancel, true, false, nullptr, true},
      {"to a file", false, QMessageBox::Save, true, true, "resolve to file", true},
      {"file not written", false, QMessageBox::Save, false, true, "resolve to file", false},
      {"discarded", false, QMessageBox::Discard, true, true, "resolve by discarding", true},
  };
  for (const TCase& c : kCases) {
    TRecordingNoteBase base;
    base.Unsaved = true;
    base.RetryStores = c.RetryStores;
    base.ResolveWorks = c.ResolveWorks;
    auto w = Make();
    w->SetNoteBase(&base);
    base.OpenBase("/x/notes.vqx", false, false);
    bool asked = false;
    w->OnAskUnsavedNote = [&] {
      asked = true;
      return c.Answer;
    };
    w->Action("TBXItem44")->trigger();
    EXPECT_EQ(asked, c.Asked) << c.Name;
    // Entry 0 is the test's own "open", so entry 1 is the window's first request: the retry comes
    // before anything else, also when it is going to fail.
    EXPECT_EQ(base.Calls[1], "retry") << c.Name;
    // "-" is never recorded, so for the row without a resolution the search finds nothing and
    // resolved is false.
    const bool resolved = std::find(base.Calls.begin(), base.Calls.end(), c.Resolved ? c.Resolved : "-") != base.Calls.end();
    EXPECT_EQ(resolved, c.Resolved != nullptr) << c.Name;
    EXPECT_EQ(w->ExitSequenceDone(), c.Exits) << c.Name;
  }
}

TEST_F(MainWindowTest, FailedSettingsSaveAtExitIsReported) {
  auto w = Make();
  // A folder of the same name makes the save fail for every user, while missing write permission
  // would not stop root. It is made after the window, so the start itself still goes well.
  fs::create_directories(FPlaces.UserStoreFile());  // a folder where the file would go
  w->Action("TBXItem44")->trigger();
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find("could not be saved"), std::string::npos);
}

TEST_F(MainWindowTest, DamagedSettingsGiveDefaultsAMessageAndAreKept) {
  // 0xC3 begins a two-byte UTF-8 character, but the parenthesis after it (0x28) is not a
  // continuation byte, so the text is not valid UTF-8. The explicit length sets how many bytes of
  // the literal are used.
  const std::string damaged("[Main]\r\nMainWindowSizeX=900\r\n\xC3(\r\n", 31);
  fs::create_directories(fs::path(FPlaces.UserStoreFile()).parent_path());
  std::ofstream(FPlaces.UserStoreFile(), std::ios::binary) << damaged;
  auto w = Make();
  // The readable line before the damage is not used either: the width is the default 700 and not
  // 900, so a damaged file counts as a whole.
  EXPECT_EQ(w->Settings.MainWindowSizeX, 700);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find("damaged"), std::string::npos);
  w->Action("TBXItem44")->trigger();
  std::ifstream in(FPlaces.UserStoreFile(), std::ios::binary);
  std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The exit ran with defaults in memory, yet the file is the same byte for byte: saving must not
  // replace settings that could not be read.
  EXPECT_EQ(after, damaged);
}

TEST_F(MainWindowTest, HotkeyOutsideModifierRangeOrWithoutXShowsMessage9) {
  // Offscreen there is no X server, so every registration is refused (as
  // under Wayland); HotKeyShift 8 is refused everywhere.
  for (int shift : {8, 2}) {
    fs::create_directories(fs::path(FPlaces.UserStoreFile()).parent_path());
    std::ofstream(FPlaces.UserStoreFile()) << "[Main]\r\nHotKeyShift=" << shift << "\r\n";
    auto w = Make(Flags(false, true, ""));
    EXPECT_EQ(w->Infobar()->InfoMsgNo, 9) << shift;
    EXPECT_EQ(w->InfoText(), " The hotkeys combination you selected cannot be assigned");
  }
  // The refused modifier value 8 is still there, but with the hotkey switched off nothing is
  // registered, and so no message comes.
  std::ofstream(FPlaces.UserStoreFile()) << "[Main]\r\nUseHotkey=0\r\nHotKeyShift=8\r\n";
  auto off = Make();
  EXPECT_NE(off->Infobar()->InfoMsgNo, 9);
}

TEST_F(MainWindowTest, CommandLineFileReplacesLastBaseAndNoDbEmptiesIt) {
  TRecordingNoteBase base;
  std::string file = FDir.Sub("bases") + "/named.vqx";
  std::ofstream(file) << "x";
  {
    auto w = Make(Flags(false, false, file));
    // The base is attached only after Make has run the window's creation. The named file can
    // therefore be opened no earlier than the first show, which is what this test relies on.
    w->SetNoteBase(&base);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    EXPECT_EQ(base.Name, file);
    EXPECT_EQ(w->windowTitle(), "named - Vorn Quillbox");
    w->hide();
    w->show();
    EXPECT_EQ(std::count(base.Calls.begin(), base.Calls.end(), "open"), 1) << "opened once, at the first show";
  }
  TRecordingNoteBase none;
  // The file is named here too, but the flag for no base wins: the base gets no call at all, and
  // message 1 says that none is open.
  auto w = Make(Flags(false, true, file));
  w->SetNoteBase(&none);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  EXPECT_TRUE(none.Calls.empty());
  EXPECT_EQ(w->Infobar()->InfoMsgNo, 1);
}

TEST_F(MainWindowTest, StartupFlagOpensBaseAtOnceAndStaysOffScreen) {
  TRecordingNoteBase base;
  std::string file = FDir.Sub("bases") + "/s.vqx";
  std::ofstream(file) << "x";
  // Built by hand because Make would run FormCreate before a base could be attached. With the
  // startup flag the base is opened inside FormCreate, so SetNoteBase has to come first.
  // FirstShowDone is then already true without any show.
  FStore = std::make_unique<TSettingsStore>(FPlaces);
  TVornQuillbox w(*FStore, Flags(true, false, file), FDir.Sub("tmp"));
  w.SetNoteBase(&base);
  w.FormCreate();
  EXPECT_TRUE(w.FirstShowDone);
  EXPECT_EQ(base.Calls, std::vector<std::string>{"open"});
  // No notification area: minimized, never hidden.
  EXPECT_TRUE(w.isMinimized());
}

TEST_F(MainWindowTest, WindowBeyondWorkAreaIsPulledBack) {
  fs::create_directories(fs::path(FPlaces.UserStoreFile()).parent_path());
  std::ofstream(FPlaces.UserStoreFile()) << "[Main]\r\nMainWindowX=5000\r\nMainWindowY=4000\r\n";
  auto w = Make(Flags(false, true, ""));
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  // The stored corner (5000, 4000) lies outside the screen. The window then goes to (10, 10) with
  // 60 taken off the work area each way: a work area of 800 by 800 would give 740 by 740.
  QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(w->x(), 10);
  EXPECT_EQ(w->y(), 10);
  EXPECT_EQ(w->width(), work.width() - 60);
  EXPECT_EQ(w->height(), work.height() - 60);
}

TEST_F(MainWindowTest, EscapeHidesInfoBarFirstThenMinimizes) {
  auto w = Make(Flags(false, true, ""));
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  ASSERT_TRUE(w->InfoBarVisible());
  // The first Esc is used up by the info bar, and only the next one, with no bar left, minimizes
  // the window. SearchAborted is set even though no search is running.
  QTest::keyClick(w.get(), Qt::Key_Escape);
  EXPECT_TRUE(w->SearchAborted);
  EXPECT_FALSE(w->InfoBarVisible());
  EXPECT_FALSE(w->isMinimized());
  QTest::keyClick(w.get(), Qt::Key_Escape);
  EXPECT_TRUE(w->isMinimized());  // no notification area offscreen
  EXPECT_TRUE(w->isVisible());
  // On a disabled window Esc is noted in EscWhileDisabled instead.
  w->setEnabled(false);
  QTest::keyClick(w.get(), Qt::Key_Escape);
  EXPECT_TRUE(w->EscWhileDisabled);
}

// A window with an open base that has a password; the automatic lock's
// minutes last a millisecond.
class LockTest : public MainWindowTest {
protected:
  // The start flags keep the window from opening anything, and the base is opened directly, before
  // it is attached. Calls is cleared after that, so the sequences in the tests begin with what the
  // window asks. EXPECT is used for the wait because ASSERT can only stand in a function that
  // returns nothing.
  std::unique_ptr<TVornQuillbox> MakeWithBase() {
    auto w = Make(Flags(false, true, ""));
    FBase.Password = true;
    FBase.OpenBase("/x/safe.vqx", false, false);
    FBase.Calls.clear();
    w->SetNoteBase(&FBase);
    // AutoLockTime counts units of this length. With 1, a lock time of 20 arms the timer for 20 ms
    // instead of 20 minutes.
    w->AutoLockMinuteMs = 1;
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    return w;
  }
  // A member of the fixture, so it outlives the window that a test body holds, and a test that
  // makes several windows uses the same base for each.
  TRecordingNoteBase FBase;
};

TEST_F(LockTest, DeactivationSavesArmsTheLockAndActivationDisarms) {
  auto w = MakeWithBase();
  w->Settings.AutoLockTime = 20;
  // The handler is called directly, so the test does not depend on the platform reporting a change
  // of the active application. Deactivation saves the note before it flushes, since a flush first
  // would miss the note just written. IgnoreActivation is false once the handler is done.
  w->WMActivateApp(false);
  EXPECT_TRUE(w->AppInactive);
  EXPECT_TRUE(w->Timer1()->isActive());
  EXPECT_EQ(w->Timer1()->interval(), 20);
  EXPECT_EQ(FBase.Calls, (std::vector<std::string>{"save note", "flush"}));
  EXPECT_FALSE(w->IgnoreActivation);
  w->WMActivateApp(true);
  EXPECT_FALSE(w->AppInactive);
  EXPECT_FALSE(w->Timer1()->isActive());
  // A read-only base is not flushed; a lock time of 0 arms nothing.
  FBase.ReadOnly = true;
  FBase.Calls.clear();
  w->Settings.AutoLockTime = 0;
  w->WMActivateApp(false);
  EXPECT_EQ(FBase.Calls, std::vector<std::string>{"save note"});
  EXPECT_FALSE(w->Timer1()->isActive());
}

TEST_F(LockTest, DeactivationDuringLongOperationDoesNothingAndLaterWorks) {
  auto w = MakeWithBase();
  // With a long operation running, the whole deactivation is left out: AppInactive stays false,
  // nothing is saved and no lock is armed, so the base is not closed under the operation. Nothing
  // is remembered either; the next deactivation after the flag is cleared does the full work.
  w->LongOperationRunning = true;
  w->WMActivateApp(false);
  EXPECT_FALSE(w->Timer1()->isActive());
  EXPECT_FALSE(w->AppInactive);
  EXPECT_TRUE(FBase.Calls.empty());
  EXPECT_FALSE(w->IgnoreActivation);
  w->LongOperationRunning = false;
  w->WMActivateApp(false);
  EXPECT_TRUE(w->Timer1()->isActive());
  EXPECT_EQ(FBase.Calls, (std::vector<std::string>{"save note", "flush"}));
  // While IgnoreActivation is set (nodes moving, the exit) nothing happens.
  w->WMActivateApp(true);
  FBase.Calls.clear();
  w->IgnoreActivation = true;
  w->WMActivateApp(false);
  EXPECT_FALSE(w->Timer1()->isActive());
  EXPECT_TRUE(FBase.Calls.empty());
}

TEST_F(LockTest, TimerLocksOnlyWithAutoLockAndRestoringUnlocks) {
  auto w = MakeWithBase();
  w->Settings.AutoLockTime = 5;
  w->Settings.AutoLock = false;
  // The timer's firing is made here: the real activation of the test
  // process may disarm it at any moment, and running on its own it would
  // lock again while the test waits for the unlock.
  w->AutoLockMinuteMs = 60000;
  w->WMActivateApp(false);
  ASSERT_TRUE(w->Timer1()->isActive());
  // QTimer's timeout is a private signal that other code cannot emit, so it is invoked by name.
  // The timer is armed even with AutoLock off; the setting is looked at only when it fires.
  QMetaObject::invokeMethod(w->Timer1(), "timeout");
  EXPECT_FALSE(w->BaseLocked) << "AutoLock off";
  w->WMActivateApp(true);
  w->Settings.AutoLock = true;
  w->AttemptCounter = 2;
  FBase.Calls.clear();
  w->WMActivateApp(false);
  ASSERT_TRUE(w->Timer1()->isActive());
  QMetaObject::invokeMethod(w->Timer1(), "timeout");
  ASSERT_TRUE(w->BaseLocked);
  // The first two calls come from the deactivation and the last three from the lock, which saves
  // the note again by itself and then the base's state before it closes the tables.
  EXPECT_EQ(FBase.Calls, (std::vector<std::string>{"save note", "flush", "save note", "save state", "close for lock"}));
  // Locking starts the count of password attempts afresh: the 2 set above is gone.
  EXPECT_EQ(w->AttemptCounter, 0);
  EXPECT_TRUE(w->isMinimized()) << "no notification area offscreen: minimized, never hidden";
  EXPECT_EQ(w->TrayIcon()->toolTip(), "safe - Vorn Quillbox - locked");
  // Coming back from the taskbar unlocks: the tables open again.
  FBase.Calls.clear();
  w->showNormal();
  // The unlock is not finished when showNormal returns, so the test lets the event loop run until
  // it is. The tables have to be open before the note can be read again, hence "reopen" before
  // "reload note".
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w->BaseLocked; }, 2000));
  EXPECT_EQ(FBase.Calls, (std::vector<std::string>{"reopen", "reload note"}));
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->isMinimized());
}

TEST_F(LockTest, FailedUnlockDropsTheBase) {
  auto w = MakeWithBase();
  // Gives the root a child, so that the check for an emptied tree below means something.
  w->Tree()->topLevelItem(0)->addChild(new QTreeWidgetItem(QStringList{"note"}));
  w->LockBase();
  ASSERT_TRUE(w->BaseLocked);
  FBase.ReopenWorks = false;
  FBase.Calls.clear();
  // The double click asks for the tables, gets a refusal and leaves the window as if no base had
  // ever been open: the root stays in the tree but has no children, the title loses the base's
  // name and message 1 shows. BaseLocked is false as well, since there is no base left to lock.
  w->TrayIcon1DblClick();
  EXPECT_FALSE(w->BaseLocked);
  EXPECT_EQ(FBase.Calls, (std::vector<std::string>{"reopen", "drop"}));
  EXPECT_FALSE(w->Tree()->isEnabled());
  ASSERT_EQ(w->Tree()->topLevelItemCount(), 1);
  EXPECT_EQ(w->Tree()->topLevelItem(0)->childCount(), 0);
  EXPECT_TRUE(w->NoNoteLoaded);
  EXPECT_EQ(w->Infobar()->InfoMsgNo, 1);
  EXPECT_EQ(w->windowTitle(), "Vorn Quillbox");
}

TEST_F(LockTest, LockFollowsThePasswordAndLockedDisablesPreferences) {
  struct Case {
    bool password;
    bool lockShown;
  };
  for (Case c : {Case{false, false}, Case{true, true}}) {
    auto w = MakeWithBase();
    // MakeWithBase sets a password each time, so the case's own value is put in after it.
    FBase.Password = c.password;
    FBase.Open = true;
    int prefs = 0;
    w->OnShowPreferences = [&] { ++prefs; };
    // Emitting aboutToShow runs the handler that updates the items without opening the menu, which
    // would otherwise take the input.
    Q_EMIT w->TrayPopupMenu()->aboutToShow();
    QAction* trayLock = w->Action("TrayLock");
    EXPECT_EQ(trayLock->isVisible(), c.lockShown) << c.password;
    EXPECT_EQ(trayLock->isEnabled(), c.lockShown) << c.password;
    QList<QAction*> items = w->TrayPopupMenu()->actions();
    // The separator is found by its place, directly after the Lock item. The two go together so
    // that the tray menu does not show a line with nothing above it to part.
    QAction* after = items[items.indexOf(trayLock) + 1];
    EXPECT_TRUE(after->isSeparator());
    EXPECT_EQ(after->isVisible(), c.lockShown) << "the separator follows the Lock item";
    w->TBXSubmenuItem4Popup();
    EXPECT_EQ(w->Action("TBXItemLock")->isEnabled(), c.lockShown);
    EXPECT_TRUE(w->Action("TBXItem154")->isEnabled());
    w->Action("TBXItem43")->trigger();
    EXPECT_EQ(prefs, 1);
    // Without a password this trigger must have no effect, as anyone could open the base again
    // anyway. The rest of the round needs a locked base and is left out for that case.
    w->Action("TBXItemLock")->trigger();
    EXPECT_EQ(w->BaseLocked, c.password) << "a base without a password is never locked";
    if (!c.password) continue;
    // While locked, the tray menu offers no second lock, and the three Preferences items are off
    // along with the Lock item. The double click on the tray icon unlocks and gives Preferences
    // back.
    Q_EMIT w->TrayPopupMenu()->aboutToShow();
    EXPECT_FALSE(trayLock->isVisible());
    for (const char* name : {"TBXItem43", "TBXItem59", "TBXItem154", "TBXItemLock"})
      EXPECT_FALSE(w->Action(name)->isEnabled()) << name;
    w->TrayIcon1DblClick();
    EXPECT_FALSE(w->BaseLocked);
    EXPECT_TRUE(w->Action("TBXItem154")->isEnabled());
  }
}

TEST_F(LockTest, FailingNoteSaveLeavesTheBaseOpen) {
  auto w = MakeWithBase();
  // SaveBaseState now throws, and that comes before the tables are closed. The lock has to stop
  // there: the base stays open and unlocked, and the user gets the exception's text in one
  // message.
  FBase.FailState = true;
  w->LockBase();
  EXPECT_FALSE(w->BaseLocked);
  EXPECT_TRUE(FBase.IsOpen());
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find("disk full"), std::string::npos);
}

TEST_F(MainWindowTest, BackupsAtTheMomentsTheSettingsName) {
  struct Case {
    const char* name;
    bool autoBackup, onMinimize, onClose, onLock, onExit;
    int atClose, atMinimize, atEscape, atLock, atExit;
  };
  // Five settings, then the expected number of backups for five actions. In the "minimize" row
  // closing counts too, because without a notification area it minimizes the window. In the
  // "close" row it does not count: that setting means the closing of the base, which happens at
  // the exit.
  const Case cases[] = {
      {"off", false, true, true, true, true, 0, 0, 0, 0, 0},
      {"minimize", true, true, false, false, false, 1, 1, 0, 0, 0},
      {"close", true, false, true, false, false, 0, 0, 0, 0, 1},
      {"lock", true, false, false, true, false, 0, 0, 0, 1, 0},
      {"exit", true, false, false, false, true, 0, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    TRecordingNoteBase base;
    base.Password = true;
    auto w = Make(Flags(false, true, ""));
    w->SetNoteBase(&base);
    base.OpenBase("/x/b.vqx", false, false);
    w->Settings.AutoBackup = c.autoBackup;
    w->Settings.BackupOnMinimize = c.onMinimize;
    w->Settings.BackupOnClose = c.onClose;
    w->Settings.BackupOnLock = c.onLock;
    w->Settings.BackupOnExit = c.onExit;
    int backups = 0;
    w->OnMakeBackup = [&] { ++backups; };
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    // Counts the backups of one action alone. The first wait lets changes of the window's state
    // arrive through the event loop; showNormal then brings the window back, so that each action
    // starts from a normal window, and the second wait catches what the restoring sets off.
    auto count = [&](const std::function<void()>& action) {
      backups = 0;
      action();
      QTest::qWait(10);
      w->showNormal();
      QTest::qWait(10);
      return backups;
    };
    EXPECT_EQ(count([&] { w->close(); }), c.atClose) << c.name;
    EXPECT_EQ(count([&] { w->setWindowState(Qt::WindowMinimized); }), c.atMinimize) << c.name << ": the user's minimize";
    EXPECT_EQ(count([&] { QTest::keyClick(w.get(), Qt::Key_Escape); }), c.atEscape) << c.name << ": Esc is no minimize";
    EXPECT_EQ(count([&] { w->LockBase(); }), c.atLock) << c.name;
    // The lock closed the base. It is set open here so that the exit has a base to back up,
    // whatever the unlock has done by now.
    base.Open = true;
    EXPECT_EQ(count([&] { w->TBXItem44Click(); }), c.atExit) << c.name;
    if (c.atExit) {
      const auto& log = w->ExitLog();
      auto at = std::find(log.begin(), log.end(), "make backup");
      ASSERT_NE(at, log.end());
      // The step is in the log only when a backup is made. It sits after the state is saved, so
      // the copy holds the latest data, and before the base is closed.
      EXPECT_EQ(*(at - 1), "save base state");
      EXPECT_EQ(*(at + 1), "close database");
    }
  }
}

TEST_F(MainWindowTest, TrayImagesCycleWhenDontHideIconIsOn) {
  for (bool cycle : {false, true}) {
    auto w = Make(Flags(false, true, ""));
    w->Settings.DontHideIcon = cycle;
    w->ShowTrayIcon();
    EXPECT_EQ(w->TrayIconCycling(), cycle);
    QTimer* timer = w->findChild<QTimer*>("TrayCycleTimer");
    EXPECT_EQ(timer->interval(), 250);
    // cacheKey names an icon's content: copies of one icon share it, so comparing keys tells
    // whether the same image is shown without comparing pixels.
    qint64 first = w->TrayIcon()->icon().cacheKey();
    QMetaObject::invokeMethod(timer, "timeout");
    qint64 second = w->TrayIcon()->icon().cacheKey();
    EXPECT_NE(first, second);
    // One step was made above, and three more make four, after which the first image is back.
    // Further images are fine only as long as the cycle comes round in four steps.
    for (int i = 0; i < 3; ++i) QMetaObject::invokeMethod(timer, "timeout");
    EXPECT_EQ(w->TrayIcon()->icon().cacheKey(), first) << "the images come round again";
    w->ShowLockedTrayIcon();
    EXPECT_NE(w->TrayIcon()->icon().cacheKey(), first) << "locked has images of its own";
    // No base is open, so the place of its name before the dash is empty.
    EXPECT_EQ(w->TrayIcon()->toolTip(), " - Vorn Quillbox - locked");
    w->TrayIcon1DblClick();
    EXPECT_FALSE(w->TrayIconCycling()) << "no cycling while the icon is hidden";
  }
}

TEST_F(MainWindowTest, FloatingPanelsHideWhileInactive) {
  for (bool hide : {true, false}) {
    fs::create_directories(fs::path(FPlaces.UserStoreFile()).parent_path());
    std::ofstream(FPlaces.UserStoreFile()) << "[Main]\r\nHideInstruments=" << hide << "\r\n";
    auto w = Make(Flags(false, true, ""));
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    auto* tree = w->findChild<QDockWidget*>("TreeBar");
    auto* attachments = w->findChild<QDockWidget*>("Attachments");
    tree->setFloating(true);
    attachments->setFloating(true);
    // Closed before the window goes inactive. The window has to remember which panels it hid
    // itself, because showing all floating panels on activation would bring this one back too.
    attachments->hide();
    ASSERT_TRUE(tree->isVisible());
    w->WMActivateApp(false);
    EXPECT_EQ(tree->isVisible(), !hide);
    EXPECT_TRUE(w->findChild<QToolBar*>("Toolbar1")->isVisible()) << "docked toolbars stay";
    w->WMActivateApp(true);
    EXPECT_TRUE(tree->isVisible());
    EXPECT_FALSE(attachments->isVisible()) << "a panel the user closed stays closed";
  }
}

// A wheel turn over Target at its centre, as the window system delivers it.
void Wheel(QWidget* Target, int Delta) {
  QPoint local = Target->rect().center();
  // The turn is given as an angle, 120 for one notch of a usual wheel, and the pixel distance is
  // left empty. sendEvent delivers at once, so the caller can read the scroll bar right after
  // this.
  QWheelEvent e(local, Target->mapToGlobal(local), QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(Target, &e);
}

TEST_F(MainWindowTest, OwnMouseWheelScrollsTheControlUnderTheMouse) {
  auto w = Make(Flags(false, true, ""));
  // Without a base the tree is disabled and would not take the wheel, so it is switched on by
  // hand. The 300 children and list rows and the 500 lines give each scroll bar a range long
  // enough for the moves below.
  w->Tree()->setEnabled(true);
  for (int i = 0; i < 300; ++i) w->Tree()->topLevelItem(0)->addChild(new QTreeWidgetItem(QStringList{"n"}));
  w->Tree()->expandAll();
  QStandardItemModel* rows = w->Attachments()->Model();
  for (int i = 0; i < 300; ++i) rows->appendRow(new QStandardItem("a"));
  QAbstractScrollArea* list = w->Attachments()->CurrentView();
  w->findChild<QDockWidget*>("Attachments")->show();
  QTextEdit* editor = w->Editor();  // shown as for a loaded note
  editor->setPlainText(QString("line\n").repeated(500));
  editor->resize(300, 200);
  editor->show();
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  struct Case {
    QAbstractScrollArea* area;
    int delta;
    int steps;  // single steps moved with the own wheel
  };
  // A negative delta scrolls down. The tree moves one step for each 120, so -240 gives 2. The
  // editor moves 8 steps for each turn, also for the small -30, and the list moves one step even
  // for -360: for these two only the direction counts.
  const Case cases[] = {
      {w->Tree(), -120, 1}, {w->Tree(), -240, 2}, {w->Tree(), 120, -1},
      {editor, -120, 8},    {editor, -30, 8},     {editor, 120, -8},
      {list, -360, 1},      {list, 120, -1},
  };
  for (bool own : {false, true}) {
    w->Settings.OwnMouseWheel = own;
    for (const Case& c : cases) {
      QScrollBar* bar = c.area->verticalScrollBar();
      // Starts 100 steps down, so that a move up has room too and is not cut off at the top.
      bar->setValue(100 * bar->singleStep());
      int before = bar->value();
      Wheel(c.area->viewport(), c.delta);
      int moved = bar->value() - before;
      if (own) {
        EXPECT_EQ(moved, c.steps * bar->singleStep()) << c.area->objectName().toStdString() << " " << c.delta;
      } else if (c.area != editor || c.delta != -30) {
        EXPECT_NE(moved, c.steps * bar->singleStep()) << "the platform's own";
      }
    }
  }
}

TEST_F(MainWindowTest, TranslucencyTakesTheAlpha) {
  auto w = Make(Flags(false, true, ""));
  // The alpha runs from 0 to 255 and is held to that range: 128 gives 128 / 255, about 0.502,
  // while 300 counts as 255 and -5 as 0. The tolerance of 0.01 covers rounding to one of 256
  // levels, which are about 0.004 apart.
  SetTransparentForm(w.get(), 128);
  EXPECT_NEAR(w->windowOpacity(), 128 / 255.0, 0.01);
  SetTransparentForm(w.get(), 300);
  EXPECT_NEAR(w->windowOpacity(), 1.0, 0.01);
  SetTransparentForm(w.get(), -5);
  EXPECT_NEAR(w->windowOpacity(), 0.0, 0.01);
}

TEST_F(MainWindowTest, AttemptCounterReadAtStartAndStoredAsZeroAtExit) {
  TAttemptCounterStore store(FPlaces.RegistryKeyFile("Software\\Microsoft\\Windows\\Windows Error Reporting"));
  // Twice K would be a regular multiple; the 1 on top makes the window report the value as
  // tampered with, and it then starts with the counter at 3.
  ASSERT_TRUE(store.Store(TAttemptCounterStore::K * 2 + 1));
  auto w = Make(Flags(false, true, ""));
  EXPECT_TRUE(w->AttemptsTampered);
  EXPECT_EQ(w->AttemptCounter, 3);
  w->TBXItem44Click();
  // Both variables start with values other than the expected ones, so a Read that set neither
  // would fail the test.
  int32_t counter = -1;
  bool tampered = true;
  store.Read(3, counter, tampered);
  EXPECT_EQ(counter, 0);
  EXPECT_FALSE(tampered);
  EXPECT_TRUE(fs::exists(store.GetFileName()));
}

TEST_F(MainWindowTest, PasswordDropDownGeneratesOnceAndItsItemsInsertAtTheCaret) {
  auto w = Make();
  QAction* item = w->Action("InsPasswordItem");
  ASSERT_NE(item, nullptr);
  EXPECT_FALSE(item->isEnabled()) << "no note is shown";
  auto* button = w->findChild<QToolButton*>("InsPasswordButton");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->menu(), w->PassPopupMenu());
  EXPECT_EQ(button->defaultAction(), item);

  // The first opening generates; the next shows the same passwords.
  QMenu* menu = w->PassPopupMenu();
  EXPECT_TRUE(menu->actions().isEmpty());
  // The menu is filled only when it is about to open. The handler is called directly, which fills
  // it without showing it, and a second call must keep the passwords, since one of them may
  // already be in use.
  w->InsPasswordItemPopup();
  ASSERT_EQ(menu->actions().size(), 14);
  const QString third = menu->actions()[2]->data().toString();
  w->InsPasswordItemPopup();
  EXPECT_EQ(menu->actions()[2]->data().toString(), third);

  w->Editor()->setPlainText("ab");
  w->Editor()->SetCaretPosition(1);
  // The caret stands between a and b and moves behind each insert, so the second copy follows the
  // first and b stays last. Using an item sets its check mark and puts its password on the
  // clipboard.
  menu->actions()[2]->trigger();
  menu->actions()[2]->trigger();
  EXPECT_EQ(w->Editor()->toPlainText(), "a" + third + third + "b");
  EXPECT_TRUE(menu->actions()[2]->isChecked()) << "the sign of use";
  EXPECT_FALSE(menu->actions()[3]->isChecked());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), third);
  EXPECT_FALSE(w->FormatControls()->UpdatingControls);

  // Without the clipboard setting the clipboard keeps what it had.
  QGuiApplication::clipboard()->setText("kept");
  w->Settings.PassGenToClipboard = false;
  menu->actions()[0]->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
}

TEST_F(MainWindowTest, PasswordCommandShowsTheGeneratorAndItsInsertReachesTheNote) {
  auto w = Make();
  w->Editor()->setPlainText("");
  bool updating = false;
  // The command shows the dialog and returns only when it is closed. The timer fires in the event
  // loop that runs meanwhile, so this code works the open dialog and ends it with the Insert
  // button.
  QTimer::singleShot(0, w.get(), [&] {
    TPassGen* d = w->PassGen();
    // Taken while the dialog is open and checked after it: the flag is on during the dialog and
    // must be off again once the insert is done.
    updating = w->FormatControls()->UpdatingControls;
    EXPECT_TRUE(d->isVisible());
    d->GenerateButton()->click();
    // The selection is emptied first, so that exactly entries 1 and 3 are chosen. They are not
    // neighbours, which shows that the one between them is left out.
    d->SpTBXListBox1()->clearSelection();
    d->SpTBXListBox1()->item(1)->setSelected(true);
    d->SpTBXListBox1()->item(3)->setSelected(true);
    d->InsertButton()->click();
  });
  // With no note shown the action is off, and triggering a disabled action does nothing, so it is
  // enabled by hand.
  w->Action("InsPasswordItem")->setEnabled(true);
  w->Action("InsPasswordItem")->trigger();
  EXPECT_TRUE(updating);
  EXPECT_FALSE(w->FormatControls()->UpdatingControls);
  const QStringList p = w->PassGen()->Passwords();
  ASSERT_EQ(p.size(), 14);
  // Line feed and carriage return each make a paragraph of the note.
  EXPECT_EQ(w->Editor()->toPlainText(), p[1] + "\n\n" + p[3]);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), p[1] + "\n\r" + p[3]);
  // The drop-down holds the dialog's passwords.
  ASSERT_EQ(w->PassPopupMenu()->actions().size(), 14);
  EXPECT_EQ(w->PassPopupMenu()->actions()[1]->data().toString(), p[1]);
}

TEST_F(MainWindowTest, InsertDateTwiceGivesTwoDatesEachFollowedByOneBlank) {
  auto w = Make();
  EXPECT_FALSE(w->Action("InsDateItem")->isEnabled()) << "no note is shown";
  EXPECT_EQ(w->Action("InsDateItem")->shortcut(), QKeySequence("Ctrl+Shift+D"));
  EXPECT_EQ(w->Action("InsTimeItem")->shortcut(), QKeySequence("Ctrl+Shift+T"));
  EXPECT_EQ(w->Action("InsDateTimeItem")->shortcut(), QKeySequence("Ctrl+Shift+J"));
  w->Editor()->setPlainText("ab");
  w->Editor()->SetCaretPosition(1);
  const QString date = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
  // The second date goes in after the blank that followed the first, so the result is a, date,
  // blank, date, blank, b: the blank is part of the insert and is not doubled.
  w->InsDateItemClick();
  w->InsDateItemClick();
  EXPECT_EQ(w->Editor()->toPlainText(), "a" + date + " " + date + " b");
  EXPECT_FALSE(w->FormatControls()->UpdatingControls);
  w->Editor()->setPlainText("");
  w->InsDateTimeItemClick();
  const QString text = w->Editor()->toPlainText();
  EXPECT_TRUE(text.startsWith(date + " ")) << text.toStdString();
  // The time's form is not fixed here; only the date in front and the single blank at the end are.
  EXPECT_TRUE(text.endsWith(" ") && !text.endsWith("  ")) << text.toStdString();
}

TEST_F(MainWindowTest, SymbolPaletteCellInsertsItsCharacterAtTheCaret) {
  auto w = Make();
  auto* button = w->findChild<QToolButton*>("InsSymbolButton");
  ASSERT_NE(button, nullptr);
  ASSERT_NE(button->defaultAction()->menu(), nullptr);
  w->Editor()->setPlainText("xy");
  w->Editor()->SetCaretPosition(1);
  // The grid a menu shows: its cell 11 is the ellipsis.
  QMenu* menu = button->defaultAction()->menu();
  menu->popup(QPoint(0, 0));
  // The grid is looked up by name after the menu has popped up, and its cells are named by their
  // number from 0.
  auto* grid = menu->findChild<QWidget*>("ToolPalette1");
  ASSERT_NE(grid, nullptr);
  auto* cell = grid->findChild<QToolButton*>("Cell11");
  ASSERT_NE(cell, nullptr);
  cell->click();
  // click() works on a button that is no longer visible, so it does not matter whether the first
  // pick has already closed the menu. The caret is behind the ellipsis by then, and so the euro
  // sign follows it.
  grid->findChild<QToolButton*>("Cell0")->click();
  EXPECT_EQ(w->Editor()->toPlainText(), QString::fromUtf8("x…€y"));
  EXPECT_FALSE(menu->isVisible());
}


TEST_F(MainWindowTest, TemplateSubmenuListsTheFolderAndItsItemsInsertTheirFiles) {
  {
    auto w = Make();
    EXPECT_FALSE(w->Action("InsTemplateSubmenu")->isVisible()) << "no templates folder";
  }
  const fs::path folder = fs::path(FPlaces.DocumentsFolder) / "Vorn Quillbox" / "Templates";
  fs::create_directories(folder);
  std::ofstream(folder / "Signature.txt", std::ios::binary) << "Regards";
  std::ofstream(folder / "Broken.rvf", std::ios::binary) << "not a note";
  // A new window is made after the folder is filled, since the one above found no folder. The
  // entries carry the file names without their endings, sorted by name.
  auto w = Make();
  QAction* item = w->Action("InsTemplateSubmenu");
  EXPECT_TRUE(item->isVisible());
  ASSERT_NE(item->menu(), nullptr);
  const QList<QAction*> entries = item->menu()->actions();
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0]->text(), "Broken");
  EXPECT_EQ(entries[1]->text(), "Signature");
  w->Editor()->setPlainText("");
  entries[1]->trigger();
  EXPECT_EQ(w->Editor()->toPlainText(), "Regards");
  EXPECT_FALSE(w->FormatControls()->UpdatingControls);
  // "not a note" cannot be read as a note in that format: message 17 shows, and the text already
  // in the editor stays untouched.
  entries[0]->trigger();
  EXPECT_EQ(w->Infobar()->InfoMsgNo, 17);
  EXPECT_EQ(w->Editor()->toPlainText(), "Regards");
}

TEST_F(MainWindowTest, SaveTemplateWritesTheNoteAsAStreamFromTheTemplatesFolder) {
  auto w = Make();
  w->Editor()->setPlainText("Minutes");
  const std::string target = FDir.Sub("out") + "/meeting.rvf";
  std::vector<TSaveDialogState> asked;
  // This hook takes the dialog's part: it keeps the state the dialog would open with and returns
  // the file the user would have chosen.
  w->OnExecuteSaveDialog = [&](TSaveDialogState& State) {
    asked.push_back(State);
    return target;
  };
  w->SaveTemplateItemClick();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].DefaultExt, "rvf");
  EXPECT_EQ(asked[0].Filter, "RichView File (*.rvf)|*.rvf");
  EXPECT_EQ(asked[0].Title, "Export current document to RVF");
  EXPECT_EQ(asked[0].InitialDir, (fs::path(FPlaces.DocumentsFolder) / "Vorn Quillbox" / "Templates" / "").string());
  // The templates folder is given to this one dialog only; the state shared by the exports stays
  // without a start folder.
  EXPECT_TRUE(w->Export().SaveDialog().InitialDir.empty()) << "later exports start where they did";
  std::ifstream in(target, std::ios::binary);
  // The written file is read back with the program's own stream reader, so the test covers the
  // content as the program would load it: one paragraph with the text that was in the editor.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const TNoteDocument doc = ReadNoteStream(bytes, TEditorDefaults{});
  ASSERT_EQ(doc.Blocks.size(), 1u);
  EXPECT_EQ(std::get<TNoteParagraph>(doc.Blocks[0].Value).Items.at(0).Text, u"Minutes");
}

TEST_F(MainWindowTest, AClickOnTheStatusBarsInsertItemSwitchesToOverwriteAndBack) {
  auto w = Make();
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  auto* item = w->findChild<QLabel*>("InsertStatusBarItem");
  ASSERT_NE(item, nullptr);
  // The click goes to the label itself. Its text has to follow the editor's mode both ways, or the
  // status bar would tell the wrong one.
  QTest::mouseClick(item, Qt::LeftButton);
  EXPECT_TRUE(w->Editor()->overwriteMode());
  EXPECT_EQ(item->text(), "Overwrite");
  QTest::mouseClick(item, Qt::LeftButton);
  EXPECT_FALSE(w->Editor()->overwriteMode());
  EXPECT_EQ(item->text(), "Insert");
}

TEST(TempFolder, OwnerOnlyAndForeignFolderNotTaken) {
  test::TTestDir dir;
  TTempFolder t(dir.Path());
  std::string p = t.Path();
  ASSERT_FALSE(p.empty());
  // Path() ends with a slash, which is taken off so that the folder itself is examined.
  EXPECT_TRUE(IsPrivateFolder(p.substr(0, p.size() - 1)));
  EXPECT_TRUE(t.Wipe());
  // The usual name taken by a link to elsewhere: a fresh folder instead, and
  // wiping leaves the link's target alone.
  std::string target = dir.Sub("target");
  std::ofstream(target + "/keep") << "x";
  // The usual name ends with the effective user's number. The first folder was wiped above, so the
  // name is free for the link, and the link has to be there before the second object asks for its
  // path.
  fs::create_symlink(target, dir.Path() + "/$VQXTMP$-" + std::to_string(::geteuid()));
  TTempFolder u(dir.Path());
  std::string q = u.Path();
  ASSERT_FALSE(q.empty());
  EXPECT_EQ(q.find(target), std::string::npos);
  EXPECT_TRUE(IsPrivateFolder(q.substr(0, q.size() - 1)));
  EXPECT_TRUE(u.Wipe());
  EXPECT_TRUE(fs::exists(target + "/keep"));
}

TEST(TempFolder, WipeRemovesItsTreeWithoutOverwriting) {
  test::TTestDir dir;
  TTempFolder t(dir.Path());
  const std::string p = t.Path();
  ASSERT_FALSE(p.empty());
  fs::create_directories(p + "sub/deeper");
  std::ofstream(p + "sub/deeper/picture.png") << "png";
  std::ofstream(p + "note.rtf") << "rtf";
  // A second name outside: the temporary files are deleted, not overwritten.
  fs::create_hard_link(p + "note.rtf", dir.Path() + "/seen");
  EXPECT_TRUE(t.Wipe());
  EXPECT_FALSE(fs::exists(p));
  std::ifstream seen(dir.Path() + "/seen");
  std::string text;
  seen >> text;
  EXPECT_EQ(text, "rtf");
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir.Path()), {}),
            std::vector<fs::path>{dir.Path() + "/seen"})
      << "nothing is left under a neutral name";
}

TEST(TempFolder, MakeTempFileNameGivesAFreshNameInTheFolder) {
  test::TTestDir dir;
  TTempFolder t(dir.Path());
  const std::string png = t.MakeTempFileName("im", ".png");
  const std::string folder = t.Path();
  ASSERT_EQ(png.rfind(folder + "im", 0), 0u) << png;
  EXPECT_EQ(png.substr(png.size() - 4), ".png");
  // What is left after taking off the folder, the prefix im (2 characters) and .png (4
  // characters), hence the 6. The bound 0x3FFFFFFFF is 17179869183, the largest number of 34 bits,
  // so the digits are read as a 64-bit value.
  const std::string digits = png.substr(folder.size() + 2, png.size() - folder.size() - 6);
  ASSERT_FALSE(digits.empty());
  EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << digits;
  EXPECT_LE(std::stoull(digits), 0x3FFFFFFFull);
  // An extension that could name a folder or a stream is dropped; one
  // without its dot is appended as given.
  for (const char* ext : {".a:b", "x/../y", "a\\b", "*", "\"q\"", "'"}) {
    const std::string name = t.MakeTempFileName("p", ext);
    EXPECT_EQ(fs::path(name).parent_path().string() + "/", folder) << ext;
    // The search starts behind the folder and the one-letter prefix p. Only digits may follow up
    // to the end, so a refused extension is dropped as a whole and not in part.
    EXPECT_EQ(name.find_first_not_of("0123456789", folder.size() + 1), std::string::npos) << ext;
  }
  EXPECT_EQ(t.MakeTempFileName("p", "tmp").substr(0, folder.size() + 1), folder + "p");
  // Names already taken are passed over.
  for (int i = 0; i < 20; ++i) {
    // Each name is made into a file before the next is asked for, so 20 files have to be told
    // apart.
    const std::string name = t.MakeTempFileName("n", "");
    EXPECT_FALSE(fs::exists(name));
    std::ofstream(name) << i;
  }
  EXPECT_TRUE(t.Wipe());
  // The parent folder does not exist, so no temporary folder can be made. Constructing the object
  // is still fine; the error comes when a name is asked for.
  TTempFolder none(dir.Path() + "/missing/deeper");
  EXPECT_THROW(none.MakeTempFileName("p", ".txt"), std::runtime_error);
}

}  // namespace
}  // namespace qbx

// Under a real X server (xvfb-run): the hotkey, and the notification area of
// a tray host.
namespace qbx {
namespace {

bool OnX11() { return QGuiApplication::platformName() == "xcb"; }

// Looks again every 20 ms and lets the event loop run in between, without which no hotkey, tray or
// window event would arrive. The condition is tested once more at the end, so one that came true
// during the last wait still counts.
bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QTest::qWait(20);
  return done();
}

// Sends Ctrl and the backtick key to the X server through xdotool, as a user's key press would
// come. A failed ASSERT leaves only this function, not the calling test.
void PressHotkey() { ASSERT_EQ(QProcess::execute("xdotool", {"key", "ctrl+grave"}), 0); }

class X11Test : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // A skip in SetUp keeps the test body from running, but TearDown still runs, which is why it
    // looks at the tray host's state first.
    if (!OnX11()) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
  }
  void StartTrayHost() {
    // A running process is not yet a notification area: the host has to announce itself on the X
    // server first, so the wait for Qt to see it follows.
    FTray.start("trayer", {"--edge", "bottom", "--widthtype", "pixel", "--width", "120"});
    ASSERT_TRUE(FTray.waitForStarted());
    ASSERT_TRUE(WaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
  }
  void TearDown() override {
    if (FTray.state() != QProcess::NotRunning) {
      FTray.terminate();
      FTray.waitForFinished(3000);
      // Qt learns of the lost notification area only from its event loop;
      // until then it still says a tray is there, and the next test's wait
      // for its own tray host would return at once, before that host runs.
      WaitFor([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, 3000);
    }
  }
  QProcess FTray;
};

TEST_F(X11Test, HotkeyHidesToTrayAndRestores) {
  StartTrayHost();
  auto w = Make(Flags(false, true, ""));
  ASSERT_NE(w->Infobar()->InfoMsgNo, 9) << "Ctrl+` registers on X11";
  w->show();
  w->activateWindow();
  // The first press is meant for a window in front, so the test waits until it is really active
  // and not just exposed.
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  PressHotkey();
  ASSERT_TRUE(WaitFor([&] { return !w->isVisible(); }));
  EXPECT_TRUE(w->TrayIconVisible());
  PressHotkey();
  ASSERT_TRUE(WaitFor([&] { return w->isVisible(); }));
  EXPECT_FALSE(w->TrayIconVisible());
}

TEST_F(X11Test, CloseHidesToTrayAndSecondStartRestoresFromTray) {
  StartTrayHost();
  auto w = Make(Flags(false, true, ""));
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  // As without a tray, the close is refused and no exit runs, but now the window hides and the
  // tray icon takes its place.
  EXPECT_FALSE(w->close());
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(w->TrayIconVisible());
  EXPECT_FALSE(w->ExitSequenceDone());
  w->RestoreFromOtherInstance();  // what the running instance does on a second start
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->TrayIconVisible());
}

TEST_F(X11Test, MinimizeAndLockHideToTheTray) {
  StartTrayHost();
  TRecordingNoteBase base;
  base.Password = true;
  auto w = Make(Flags(false, true, ""));
  w->SetNoteBase(&base);
  base.OpenBase("/x/safe.vqx", false, false);
  w->Settings.AutoBackup = true;
  w->Settings.BackupOnMinimize = true;
  int backups = 0;
  w->OnMakeBackup = [&] { ++backups; };
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  w->setWindowState(Qt::WindowMinimized);
  // Minimizing hides the window only once its state change has come through the event loop, so it
  // is waited for. The lock further down hides the window within the call and needs no wait.
  ASSERT_TRUE(WaitFor([&] { return !w->isVisible(); }));
  EXPECT_TRUE(w->TrayIconVisible());
  EXPECT_EQ(backups, 1);
  w->TrayIcon1DblClick();
  ASSERT_TRUE(WaitFor([&] { return w->isVisible(); }));
  base.Calls.clear();
  w->LockBase();
  EXPECT_TRUE(w->BaseLocked);
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(w->TrayIconVisible());
  EXPECT_EQ(w->TrayIcon()->toolTip(), "safe - Vorn Quillbox - locked");
  w->TrayIcon1DblClick();
  EXPECT_FALSE(w->BaseLocked);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(base.Calls, (std::vector<std::string>{"save note", "save state", "close for lock", "reopen", "reload note"}));
}

TEST_F(X11Test, HotkeyHeldByAnotherProgramShowsMessage9) {
  // The program, started first on the same X server, holds Ctrl+`.
  QProcess other;
  // The other program gets a home folder of the test's own, so that it neither reads nor writes
  // the user's settings, and the platform is set so that it joins this X server.
  QProcessEnvironment env = test::HomeEnvironment(FDir);
  env.insert("QT_QPA_PLATFORM", "xcb");
  other.setProcessEnvironment(env);
  other.start(QBX_PROGRAM, {"/nodb"});
  ASSERT_TRUE(other.waitForStarted());
  // Started does not yet mean that the key is registered; the pause gives the other program time
  // to take it before the window here tries.
  QTest::qWait(2000);
  auto second = Make(Flags(false, true, ""));
  EXPECT_EQ(second->Infobar()->InfoMsgNo, 9);
  EXPECT_TRUE(second->InfoBarVisible());
  // An ended process has no id (0); kill(0) would signal the test runner too.
  ASSERT_GT(other.processId(), 0) << "the first program ended before it was signalled";
  ::kill(static_cast<pid_t>(other.processId()), SIGTERM);
  ASSERT_TRUE(other.waitForFinished(20000));
  // An end by the signal itself would count as a crash. A normal exit with code 0 shows that the
  // program caught the signal and left in its own way.
  EXPECT_EQ(other.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(other.exitCode(), 0);
  // SIGTERM ran the exit sequence: the settings were saved.
  TFastIniFile saved(FDir.Path() + "/home/.config/Vorn Software/Quillbox.ini", TIniEncoding::UTF8);
  EXPECT_EQ(saved.ReadInteger("Main", "MainWindowSizeX", 0), 700);
  // Free again: the combination registers.
  second->SetHotkey();
  EXPECT_FALSE(second->InfoBarVisible());
}

TEST_F(MainWindowTest, TheLanguageAtStartComesFromTheSettingsAndTheListedFiles) {
  std::string langs = FDir.Sub("prog/Languages");
  // The byte 0xF6 is the letter ö in code page 1252. The literal is split behind it because the
  // following letters f are hexadecimal digits and would be read as part of the escape.
  std::ofstream(langs + "/deutsch.lng", std::ios::binary)
      << "[Info]\r\nLanguage=Deutsch\r\nCodepage=1252\r\n[Data]\r\n1012=Keine Datenbank ge\xF6" "ffnet.\r\n";
  struct Case {
    const char* Settings;
    uint8_t UILanguage;
    const char* Message1;
  } cases[] = {
      {"Language=2\r\nLangFilename=deutsch.lng\r\n", LangFile, " Keine Datenbank geöffnet."},
      {"Language=2\r\nLangFilename=deleted.lng\r\n", LangEnglish,
       " You don't have an opened database. Please create a new one or open it from the File menu."},
      {"Language=1\r\n", LangRussian,
       " У вас нет открытой базы данных. Создайте новую или откройте существующую через меню Файл."},
  };
  // Each round writes the program's settings file anew. The second one names a language file that
  // is not there: the window falls back to English and changes the setting too, so the two agree
  // afterwards.
  for (const Case& c : cases) {
    std::ofstream(FPlaces.ProgramFolder + "/Quillbox.ini", std::ios::binary) << "[Main]\r\n" << c.Settings;
    auto w = Make(Flags(false, true, ""));
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    EXPECT_EQ(w->Languages().UILanguage, c.UILanguage) << c.Settings;
    EXPECT_EQ(w->Settings.UILanguage, c.UILanguage) << c.Settings;
    EXPECT_EQ(w->InfoText().toStdString(), c.Message1) << c.Settings;
  }
}

TEST_F(MainWindowTest, NoMessageShowsOnceTheWindowClosesDown) {
  auto w = Make(Flags(false, true, ""));
  // Takes away the message shown at the start, so that a visible bar below could only come from
  // message 4.
  w->HideInfoMsg(0);
  w->ClosingDown = true;
  w->ShowInfoMsg(4);
  EXPECT_FALSE(w->InfoBarVisible());
  EXPECT_NE(w->Infobar()->InfoMsgNo, 4);
}

TEST_F(MainWindowTest, TransparencyAndStayOnTopKeepTheirTwoItemsAlike) {
  auto w = Make(Flags(false, true, ""));
  // 102 of 255 is an opacity of 0.4. The value is set before the window is made translucent, as
  // the command takes it from the settings.
  w->Settings.TranspLevel = 102;
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  w->Action("TBXItem178")->trigger();  // File menu
  EXPECT_TRUE(w->Action("TBXItem177")->isChecked());
  EXPECT_NEAR(w->windowOpacity(), 102 / 255.0, 0.01);
  for (const char* onTop : {"TBXItem179", "TBXItem180"}) {
    w->Action(onTop)->trigger();
    EXPECT_TRUE(w->Action("TBXItem179")->isChecked()) << onTop;
    EXPECT_TRUE(w->Action("TBXItem180")->isChecked()) << onTop;
    // Changing this flag of a shown window makes Qt hide it, so the window has to be shown again
    // and has to keep its opacity, which the next lines check for switching on and off.
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint) << onTop;
    EXPECT_TRUE(w->isVisible()) << onTop;
    EXPECT_NEAR(w->windowOpacity(), 102 / 255.0, 0.01) << onTop;
    w->Action(onTop)->trigger();
    EXPECT_FALSE(w->Action("TBXItem179")->isChecked()) << onTop;
    EXPECT_FALSE(w->windowFlags() & Qt::WindowStaysOnTopHint) << onTop;
    EXPECT_NEAR(w->windowOpacity(), 102 / 255.0, 0.01) << onTop;
  }
  w->Action("TBXItem177")->trigger();  // toolbar
  EXPECT_FALSE(w->Action("TBXItem178")->isChecked());
  EXPECT_DOUBLE_EQ(w->windowOpacity(), 1.0);
  EXPECT_EQ(w->Action("TBXItem178")->shortcut(), QKeySequence("Ctrl+T"));
  EXPECT_EQ(w->Action("TBXItem180")->shortcut(), QKeySequence("Ctrl+W"));
}

TEST_F(X11Test, InfoBarSlidesOpenUnderTheWindowOnItsTimer) {
  auto w = Make(Flags(false, true, ""));
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  auto* label = w->Infobar()->findChild<QLabel*>("InfobarLabel1");
  auto* timer = w->Infobar()->findChild<QTimer*>("Timer4");
  std::vector<int> heights;
  // Slots run in the order they were connected, and the info bar's own comes first, so each entry
  // is the height after that step.
  QObject::connect(timer, &QTimer::timeout, w.get(), [&] { heights.push_back(w->Infobar()->LabelHeight()); });
  w->ShowInfoMsg(4);
  EXPECT_EQ(w->Infobar()->LabelHeight(), 2);
  QTRY_VERIFY_WITH_TIMEOUT(!w->Infobar()->SlideRunning(), 5000);
  // The label starts at 2 and grows by 2 with each timeout until it reaches 20, which makes nine
  // steps.
  EXPECT_EQ(heights, (std::vector<int>{4, 6, 8, 10, 12, 14, 16, 18, 20}));
  // The layout gives the label its real height a little later than the count is done, so this is
  // waited for.
  QTRY_COMPARE(label->height(), 20);
  // The bar lies along the bottom, above the status bar, across the window
  // (inside the border that a skinned title bar keeps around it).
  QRect bar = w->Infobar()->geometry();
  EXPECT_GE(bar.width(), w->contentsRect().width() - 2);
  EXPECT_LE(bar.bottom(), w->statusBar()->geometry().top());
  EXPECT_GT(bar.top(), w->height() / 2);
}

}  // namespace
}  // namespace qbx

namespace qbx {
namespace {

TEST_F(MainWindowTest, EditorCommandsFollowTheEditorState) {
  auto w = Make(Flags(false, true, ""));
  ASSERT_NE(w->Editor(), nullptr);
  EXPECT_FALSE(w->Editor()->NoteShown());
  const char* commands[] = {"TBXItem65", "TBXItem64", "TBXItem63", "TBXItem72", "TBXItem73", "TBXItem68"};
  for (const char* name : commands) EXPECT_FALSE(w->Action(name)->isEnabled()) << name;
  auto* styles = w->findChild<QToolBar*>("Toolbar2")->findChild<QComboBox*>("StylesCombo");
  ASSERT_NE(styles, nullptr);
  EXPECT_FALSE(styles->isEnabled());
  EXPECT_EQ(styles->itemText(0), "(no style)");
  EXPECT_EQ(styles->itemText(2), "Header 1");

  // Turning the editor on enables what needs no selection. Cut and copy style commands come with
  // the selection further down, and printing stays off.
  w->EditorCommands()->EnableEditor(true);
  for (const char* name : {"TBXItem72", "TBXItem73", "TBXItem68"}) EXPECT_TRUE(w->Action(name)->isEnabled()) << name;
  EXPECT_TRUE(styles->isEnabled());
  EXPECT_FALSE(w->Action("TBXItemPrint")->isEnabled());
  w->Editor()->setPlainText("one\ntwo");
  // Positions count the line break as well: the second line begins at 4, so 6 is two characters
  // into it, and with columns counted from 1 that is column 3.
  w->Editor()->SetCaretPosition(6);
  EXPECT_EQ(w->findChild<QLabel*>("LineNoStatusBarItem")->text(), "Line 2 of 2");
  EXPECT_EQ(w->findChild<QLabel*>("ColumnStatusBarItem")->text(), "Column 3");
  w->Action("TBXItem72")->trigger();  // Select All
  // Qt puts a paragraph separator, not a line feed, between the paragraphs of a selected text.
  EXPECT_EQ(w->Editor()->textCursor().selectedText(), QString("one") + QChar::ParagraphSeparator + "two");
  EXPECT_TRUE(w->Action("TBXItem64")->isEnabled());
  EXPECT_TRUE(w->Action("TBXItem65")->isEnabled());
}

}  // namespace
}  // namespace qbx

namespace qbx {
namespace {

TEST_F(MainWindowTest, FontAndParagraphCommandsConvertStyles) {
  auto w = Make(Flags(false, true, ""));
  for (const char* name : {"FontBold", "SpTBXItem84", "FontGrow", "AlignCenter", "TBXItem96", "TBXItem97",
                           "TBXItem99", "TBXItem100"})
    EXPECT_FALSE(w->Action(name)->isEnabled()) << name;
  w->EditorCommands()->EnableEditor(true);
  TNoteEditor& e = *w->Editor();
  e.setPlainText("word two");
  e.selectAll();
  // All the commands below work on the same selection, which each of them has to leave in place
  // for the next.
  w->Action("FontBold")->trigger();
  w->Action("FontGrow")->trigger();
  w->Action("AlignCenter")->trigger();
  w->Action("TBXItem97")->trigger();  // Numbering
  w->Action("TBXItem99")->trigger();  // Increase Indent
  w->findChild<QMenu*>("CaseSubmenu")->actions().at(1)->trigger();  // UPPER CASE
  TNoteDocument doc = e.SaveDocument(true);
  const auto& p = std::get<TNoteParagraph>(doc.Blocks.at(0).Value);
  // The whole text has to end up as one run with one style; a command that reached only part of it
  // would leave two.
  ASSERT_EQ(p.Items.size(), 1u);
  EXPECT_EQ(p.Items[0].Text, u"WORD TWO");
  const TTextStyle& t = doc.Styles.TextStyles.at(static_cast<size_t>(p.Items[0].StyleNo));
  EXPECT_EQ(t.FontStyle, fsBold);
  EXPECT_GT(t.Size, w->Settings.EditorFontSize);
  EXPECT_EQ(doc.Styles.ParaStyles.at(static_cast<size_t>(p.ParaStyleNo)).Alignment, TParaAlign::Center);
  EXPECT_EQ(doc.Styles.ParaStyles.at(static_cast<size_t>(p.ParaStyleNo)).LeftIndent, kIndentStep);
  ASSERT_EQ(p.ListNo, 0);
  // The list is found in two steps: the paragraph's ListNo 0 picks an entry of Lists, and that
  // entry is the index of the list style.
  EXPECT_EQ(doc.Styles.ListStyles.at(static_cast<size_t>(doc.Lists.at(0))).Kind, TListKind::Decimal);
  // The items follow the caret: plain text unchecks Bold.
  e.ResetEditor(TEditorDefaults{});
  e.insertPlainText("plain");
  e.SetCaretPosition(2);
  EXPECT_FALSE(w->Action("FontBold")->isChecked());
  e.selectAll();
  w->Action("FontBold")->trigger();
  // Moving the caret drops the selection, so the check of Bold now comes from the text around the
  // caret.
  e.SetCaretPosition(2);
  EXPECT_TRUE(w->Action("FontBold")->isChecked());
}

}  // namespace
}  // namespace qbx

namespace qbx {
namespace {

TEST_F(MainWindowTest, EditorPopupStyleSubmenuAppliesTheStyle) {
  auto w = Make(Flags(false, true, ""));
  auto* styles = w->findChild<QMenu*>("StyleSubmenu");
  ASSERT_NE(styles, nullptr);
  EXPECT_FALSE(styles->menuAction()->isEnabled());
  w->EditorCommands()->EnableEditor(true);
  EXPECT_TRUE(styles->menuAction()->isEnabled());
  ASSERT_EQ(styles->actions().size(), 11);
  EXPECT_EQ(styles->actions().at(2)->text(), "Header 1");
  EXPECT_TRUE(styles->actions().at(2)->font().bold());
  TNoteEditor& e = *w->Editor();
  e.insertPlainText("title");
  e.selectAll();
  // Entry 2 of the submenu is user style 1, so the index is one higher here than in UserStyles.
  // The saved text must carry that style's size and colour.
  styles->actions().at(2)->trigger();
  TNoteDocument doc = e.SaveDocument(true);
  const auto& p = std::get<TNoteParagraph>(doc.Blocks.at(0).Value);
  const TTextStyle& t = doc.Styles.TextStyles.at(static_cast<size_t>(p.Items.at(0).StyleNo));
  EXPECT_EQ(t.Size, w->Settings.UserStyles[1].Size);
  EXPECT_EQ(t.Color, w->Settings.UserStyles[1].Color);
}

}  // namespace
}  // namespace qbx

namespace qbx {
namespace {

// The popup's Font, Paragraph, Table and Insert submenus hold the main
// menus' own actions and switch with the editor; "Save image" and its
// separator show only on a picture.
TEST_F(MainWindowTest, EditorPopupSubmenusShareTheMenusCommands) {
  auto w = Make(Flags(false, true, ""));
  auto* popup = w->findChild<QMenu*>("EditorPopup");
  ASSERT_NE(popup, nullptr);
  struct TCase {
    const char* Submenu;
    const char* Menu;
  };
  const TCase kCases[] = {{"PopupFontSubmenu", "FontMenu"},
                          {"PopupParagraphSubmenu", "ParagraphMenu"},
                          {"PopupTableSubmenu", "TableMenu"},
                          {"PopupInsertSubmenu", "InsertMenu"}};
  for (const TCase& c : kCases) {
    auto* sub = w->findChild<QMenu*>(c.Submenu);
    auto* menu = w->findChild<QMenu*>(c.Menu);
    ASSERT_NE(sub, nullptr) << c.Submenu;
    ASSERT_NE(menu, nullptr) << c.Menu;
    // The lists hold pointers, so equality means the very same actions in the same order, not
    // copies with equal texts. That is why a check set through one menu shows in the other.
    EXPECT_EQ(sub->actions(), menu->actions()) << c.Submenu;
    EXPECT_FALSE(sub->menuAction()->isEnabled()) << c.Submenu;
  }
  w->EditorCommands()->EnableEditor(true);
  for (const TCase& c : kCases) EXPECT_TRUE(w->findChild<QMenu*>(c.Submenu)->menuAction()->isEnabled()) << c.Submenu;
  // Bold through the popup's Font submenu is the Font menu's Bold.
  TNoteEditor& e = *w->Editor();
  e.insertPlainText("word");
  e.selectAll();
  for (QAction* a : w->findChild<QMenu*>("PopupFontSubmenu")->actions())
    if (a->objectName() == "FontBold") a->trigger();
  EXPECT_TRUE(w->Action("FontBold")->isChecked());

  QAction* saveImage = w->Action("SpTBXItem64");
  ASSERT_NE(saveImage, nullptr);
  const int at = static_cast<int>(popup->actions().indexOf(saveImage));
  // indexOf gives -1 for an action that is not in the popup, and the separator is taken from the
  // place before it, so anything below 1 has to end the test here.
  ASSERT_GT(at, 0);
  QAction* separator = popup->actions().at(at - 1);
  EXPECT_TRUE(separator->isSeparator());
  // Emitting aboutToShow makes the popup update its items for the caret's place without opening
  // it.
  auto shown = [&] {
    QMetaObject::invokeMethod(popup, "aboutToShow");
    return std::pair{saveImage->isVisible(), separator->isVisible()};
  };
  EXPECT_EQ(shown(), std::pair(false, false));
  // A document with a single picture in its paragraph. Its data is only the first four bytes of a
  // PNG, which is enough because the popup asks what kind of item is at the caret, not what the
  // picture looks like.
  TNoteDocument doc = DefaultNoteDocument(TEditorDefaults{});
  TNoteItem picture;
  picture.Kind = TNoteItemKind::Picture;
  std::get<TNoteParagraph>(doc.Blocks[0].Value).Items.push_back(picture);
  doc.Pictures.push_back(TNotePicture{"PNG", {0x89, 'P', 'N', 'G'}});
  e.LoadDocument(doc);
  e.SetCaretPosition(0);
  EXPECT_EQ(shown(), std::pair(true, true));
}

}  // namespace
}  // namespace qbx

namespace qbx {
namespace {

// Ctrl+S, with Ctrl alone, saves through the base while it is open and
// writable; other modifiers and a read-only base do nothing.
TEST_F(MainWindowTest, CtrlSSavesAWritableBase) {
  struct TCase {
    const char* Name;
    Qt::KeyboardModifiers Modifiers;
    bool ReadOnly, Open, Saves;
  };
  const TCase kCases[] = {
      {"ctrl", Qt::ControlModifier, false, true, true},
      {"ctrl+shift", Qt::ControlModifier | Qt::ShiftModifier, false, true, false},
      {"plain s", Qt::NoModifier, false, true, false},
      {"read-only", Qt::ControlModifier, true, true, false},
      {"no base", Qt::ControlModifier, false, false, false},
  };
  // In the last row a base is attached but not open, so an attached base alone is not enough.
  // ReadOnly is set after the opening, since it is a state of the base that the window asks for at
  // the key press.
  for (const TCase& c : kCases) {
    TRecordingNoteBase base;
    auto w = Make(Flags(false, true, ""));
    w->SetNoteBase(&base);
    if (c.Open) base.OpenBase("/x/notes.vqx", false, false);
    base.ReadOnly = c.ReadOnly;
    QTest::keyClick(w.get(), Qt::Key_S, c.Modifiers);
    const bool saved = std::find(base.Calls.begin(), base.Calls.end(), "save command") != base.Calls.end();
    EXPECT_EQ(saved, c.Saves) << c.Name;
  }
}

}  // namespace
}  // namespace qbx
