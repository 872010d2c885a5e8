// Tests of the main window (offscreen): its first start, make-up, closing
// without a tray, the exit sequence and what it saves, the hotkey settings,
// an unsaved note at Exit, and the temporary folder.
#include "app/shell/Main.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QElapsedTimer>
#include <QSystemTrayIcon>
#include <signal.h>
#include "app/shell/FastIniFile.h"
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

#include "app/shell/InfoBar.h"
#include "app/shell/ShellTestUtil.h"

extern "C" const char* __lsan_default_suppressions() { return QBX_LSAN_SYSTEM_LIBRARY_SUPPRESSIONS; }

namespace qbx {
namespace {

namespace fs = std::filesystem;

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
  bool OpenBase(const std::string& FileName, bool, bool) override {
    Name = FileName;
    Open = true;
    Calls.push_back("open");
    return true;
  }
  bool IsOpen() const override { return Open; }
  std::string FileName() const override { return Name; }
  bool HasUnsavedNote() const override { return Unsaved; }
  void SaveCurrentNote() override { Calls.push_back("save note"); }
  void SaveBaseState() override {
    Calls.push_back("save state");
    if (FailState) throw std::runtime_error("disk full");
  }
  void CloseBase() override {
    Calls.push_back("close");
    Open = false;
  }
  std::string Name;
  bool Open = false, Unsaved = false, FailState = false;
  std::vector<std::string> Calls;
};

class MainWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    test::App();
    FPlaces.ProgramFolder = FDir.Sub("prog");
    FPlaces.DocumentsFolder = FDir.Sub("docs");
    FPlaces.ConfigFolder = FDir.Sub("config");
  }
  std::unique_ptr<TVornQuillbox> Make(TStartFlags flags = {}) {
    FStore = std::make_unique<TSettingsStore>(FPlaces);
    auto w = std::make_unique<TVornQuillbox>(*FStore, std::move(flags), FDir.Sub("tmp"));
    w->LanguagesFolder = FDir.Sub("prog/Languages");
    w->OnUserMessage = [this](const QString& m) { Messages.push_back(m.toStdString()); };
    w->FormCreate();
    return w;
  }
  test::TTestDir FDir;
  TSettingsPlaces FPlaces;
  std::unique_ptr<TSettingsStore> FStore;
  std::vector<std::string> Messages;
};

TEST_F(MainWindowTest, FirstStartShowsCentredWindowWithMenusToolbarsAndTree) {
  auto w = Make();
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  EXPECT_EQ(w->width(), 700);
  EXPECT_EQ(w->height(), 600);
  QRect desktop = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(w->x(), (desktop.width() - 700) / 2);
  EXPECT_EQ(w->y(), (desktop.height() - 600) / 2);
  EXPECT_EQ(w->windowTitle(), "Vorn Quillbox");
  QStringList menus;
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
  // Items of later features exist disabled; the Exit items work.
  EXPECT_FALSE(w->Action("TBXItem43")->isEnabled());
  EXPECT_FALSE(w->Action("TBXItem42")->isEnabled());
  for (const char* exit : {"TBXItem44", "TBXItem57", "TBXItem155"}) EXPECT_TRUE(w->Action(exit)->isEnabled()) << exit;
  EXPECT_FALSE(w->Action("InsVideoItem")->isVisible());
  EXPECT_FALSE(w->findChild<QLabel*>("PortableItem")->isVisible());
}

TEST_F(MainWindowTest, CloseWithoutTrayMinimizesAndNeverHides) {
  auto w = Make();
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  ASSERT_FALSE(w->TrayAvailable());  // the offscreen platform has no notification area
  EXPECT_FALSE(w->close());
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->isMinimized());
  EXPECT_FALSE(w->ExitSequenceDone());
}

TEST_F(MainWindowTest, ExitRunsStepsInOrderAndRestartFindsSettings) {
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
    std::string tmp = w->TempFolder().Path();
    ASSERT_FALSE(tmp.empty());
    std::ofstream(tmp + "scratch") << "x";
    fs::create_symlink(FPlaces.ProgramFolder, tmp + "link");
    w->Action("TBXItem44")->trigger();
    EXPECT_TRUE(w->ExitSequenceDone());
    EXPECT_EQ(w->ExitLog(), (std::vector<std::string>{
                                "drop close handler", "disable tray icon", "closing down", "ignore activation",
                                "disable tree", "unregister hotkey", "save current note", "save base state",
                                "close database", "clear clipboard", "save preferences", "remove temporary folder"}));
    EXPECT_EQ(base.Calls, (std::vector<std::string>{"open", "save note", "save state", "close"}));
    EXPECT_FALSE(fs::exists(tmp));
    EXPECT_TRUE(fs::exists(FPlaces.ProgramFolder)) << "links in the temporary folder are not followed";
  }
  auto again = Make();
  EXPECT_TRUE(again->Settings.OnlyOne);
  EXPECT_EQ(again->Settings.HotKey, 0x51);
  EXPECT_EQ(again->Settings.MainWindowSizeX, 820);
  EXPECT_EQ(again->Settings.MainWindowSizeY, 640);
  EXPECT_EQ(again->width(), 820);
  EXPECT_EQ(again->Settings.MainWindowX, 40);
  struct stat st {};
  ASSERT_EQ(::stat(FPlaces.UserStoreFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(MainWindowTest, FailingExitStepDoesNotStopTheRest) {
  TRecordingNoteBase base;
  base.FailState = true;
  auto w = Make();
  w->SetNoteBase(&base);
  base.OpenBase("/x/notes.vqx", false, false);
  w->FailExitStepForTest = "unregister hotkey";
  w->Settings.OnlyOne = true;
  w->Action("TBXItem44")->trigger();
  const auto& log = w->ExitLog();
  ASSERT_EQ(log.size(), 12u);
  EXPECT_EQ(log[5].rfind("unregister hotkey: failed", 0), 0u);
  EXPECT_EQ(log[7], "save base state: failed: disk full");
  EXPECT_EQ(log[8], "close database");
  EXPECT_EQ(log[10], "save preferences");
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
  w->hide();
  int asked = 0;
  w->OnAskUnsavedNote = [&] {
    ++asked;
    EXPECT_TRUE(w->isVisible()) << "the note is shown before the question";
    return asked == 1 ? int(QMessageBox::Cancel) : int(QMessageBox::Save);
  };
  w->Action("TBXItem44")->trigger();
  EXPECT_FALSE(w->ExitSequenceDone());
  EXPECT_FALSE(w->ExitRequested);
  w->Action("TBXItem44")->trigger();
  EXPECT_TRUE(w->ExitSequenceDone());
  EXPECT_EQ(asked, 2);
}

TEST_F(MainWindowTest, FailedSettingsSaveAtExitIsReported) {
  auto w = Make();
  fs::create_directories(FPlaces.UserStoreFile());  // a folder where the file would go
  w->Action("TBXItem44")->trigger();
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find("could not be saved"), std::string::npos);
}

TEST_F(MainWindowTest, DamagedSettingsGiveDefaultsAMessageAndAreKept) {
  const std::string damaged("[Main]\r\nMainWindowSizeX=900\r\n\xC3(\r\n", 31);
  fs::create_directories(fs::path(FPlaces.UserStoreFile()).parent_path());
  std::ofstream(FPlaces.UserStoreFile(), std::ios::binary) << damaged;
  auto w = Make();
  EXPECT_EQ(w->Settings.MainWindowSizeX, 700);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find("damaged"), std::string::npos);
  w->Action("TBXItem44")->trigger();
  std::ifstream in(FPlaces.UserStoreFile(), std::ios::binary);
  std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
  QTest::keyClick(w.get(), Qt::Key_Escape);
  EXPECT_TRUE(w->SearchAborted);
  EXPECT_FALSE(w->InfoBarVisible());
  EXPECT_FALSE(w->isMinimized());
  QTest::keyClick(w.get(), Qt::Key_Escape);
  EXPECT_TRUE(w->isMinimized());  // no notification area offscreen
  EXPECT_TRUE(w->isVisible());
  w->setEnabled(false);
  QTest::keyClick(w.get(), Qt::Key_Escape);
  EXPECT_TRUE(w->EscWhileDisabled);
}

TEST(TempFolder, OwnerOnlyAndForeignFolderNotTaken) {
  test::TTestDir dir;
  TTempFolder t(dir.Path());
  std::string p = t.Path();
  ASSERT_FALSE(p.empty());
  EXPECT_TRUE(IsPrivateFolder(p.substr(0, p.size() - 1)));
  EXPECT_TRUE(t.Wipe());
  // The usual name taken by a link to elsewhere: a fresh folder instead, and
  // wiping leaves the link's target alone.
  std::string target = dir.Sub("target");
  std::ofstream(target + "/keep") << "x";
  fs::create_symlink(target, dir.Path() + "/$VQXTMP$-" + std::to_string(::geteuid()));
  TTempFolder u(dir.Path());
  std::string q = u.Path();
  ASSERT_FALSE(q.empty());
  EXPECT_EQ(q.find(target), std::string::npos);
  EXPECT_TRUE(IsPrivateFolder(q.substr(0, q.size() - 1)));
  EXPECT_TRUE(u.Wipe());
  EXPECT_TRUE(fs::exists(target + "/keep"));
}

}  // namespace
}  // namespace qbx

// Under a real X server (xvfb-run): the hotkey, and the notification area of
// a tray host.
namespace qbx {
namespace {

bool OnX11() { return QGuiApplication::platformName() == "xcb"; }

bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QTest::qWait(20);
  return done();
}

void PressHotkey() { ASSERT_EQ(QProcess::execute("xdotool", {"key", "ctrl+grave"}), 0); }

class X11Test : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (!OnX11()) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
  }
  void StartTrayHost() {
    FTray.start("trayer", {"--edge", "bottom", "--widthtype", "pixel", "--width", "120"});
    ASSERT_TRUE(FTray.waitForStarted());
    ASSERT_TRUE(WaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
  }
  void TearDown() override {
    if (FTray.state() != QProcess::NotRunning) {
      FTray.terminate();
      FTray.waitForFinished(3000);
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
  EXPECT_FALSE(w->close());
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(w->TrayIconVisible());
  EXPECT_FALSE(w->ExitSequenceDone());
  w->RestoreFromOtherInstance();  // what the running instance does on a second start
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->TrayIconVisible());
}

TEST_F(X11Test, HotkeyHeldByAnotherProgramShowsMessage9) {
  // The program, started first on the same X server, holds Ctrl+`.
  QProcess other;
  QProcessEnvironment env = test::HomeEnvironment(FDir);
  env.insert("QT_QPA_PLATFORM", "xcb");
  other.setProcessEnvironment(env);
  other.start(QBX_PROGRAM, {"/nodb"});
  ASSERT_TRUE(other.waitForStarted());
  QTest::qWait(2000);
  auto second = Make(Flags(false, true, ""));
  EXPECT_EQ(second->Infobar()->InfoMsgNo, 9);
  EXPECT_TRUE(second->InfoBarVisible());
  ::kill(static_cast<pid_t>(other.processId()), SIGTERM);
  ASSERT_TRUE(other.waitForFinished(20000));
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
  w->HideInfoMsg(0);
  w->ClosingDown = true;
  w->ShowInfoMsg(4);
  EXPECT_FALSE(w->InfoBarVisible());
  EXPECT_NE(w->Infobar()->InfoMsgNo, 4);
}

TEST_F(MainWindowTest, TransparencyAndStayOnTopKeepTheirTwoItemsAlike) {
  auto w = Make(Flags(false, true, ""));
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
  QObject::connect(timer, &QTimer::timeout, w.get(), [&] { heights.push_back(w->Infobar()->LabelHeight()); });
  w->ShowInfoMsg(4);
  EXPECT_EQ(w->Infobar()->LabelHeight(), 2);
  QTRY_VERIFY_WITH_TIMEOUT(!w->Infobar()->SlideRunning(), 5000);
  EXPECT_EQ(heights, (std::vector<int>{4, 6, 8, 10, 12, 14, 16, 18, 20}));
  QTRY_COMPARE(label->height(), 20);
  // The bar lies along the bottom, above the status bar, across the window.
  QRect bar = w->Infobar()->geometry();
  EXPECT_GE(bar.width(), w->width() - 2);
  EXPECT_LE(bar.bottom(), w->statusBar()->geometry().top());
  EXPECT_GT(bar.top(), w->height() / 2);
}

}  // namespace
}  // namespace qbx
