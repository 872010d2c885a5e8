// Tests of the Preferences dialog (offscreen): closing in every way applies
// and saves alike, the controls that write at once and those copied at
// close, the update check after the new-version option, the proxy, the
// backup folder, the dialog's size limits, the transparency preview, the
// language list, the Styles page with the colour menu, the dictionaries'
// panel, the autostart entry, and "Apply this to all nodes" on a real base.
#include "app/shell/Prefs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

#include "app/editing/ColorMenu.h"
#include "app/shell/CommandLine.h"
#include "app/shell/HotKeyEdit.h"
#include "app/shell/Languages.h"
#include "app/shell/Main.h"
#include "app/shell/MainBaseTestUtil.h"
#include "app/shell/PrefsStyles.h"
#include "app/shell/MainWindowTestUtil.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;

// The dialog on its own, with its hooks recorded.
class PrefsTest : public ::testing::Test {
protected:
  // Makes the application object first, since Qt allows no widget without one, then fills the
  // three folders before the store that is handed them is made.
  void SetUp() override {
    test::App();
    Places.ProgramFolder = Dir.Sub("prog");
    Places.DocumentsFolder = Dir.Sub("docs");
    Places.ConfigFolder = Dir.Sub("config");
    Store = std::make_unique<TSettingsStore>(Places);
  }
  // Each hook set here captures the fixture and notes its call in a field, so a test reads from
  // the counters and strings what the dialog asked for. SavePreferences also writes S through
  // Store, which is what lets Stored() read the result back.
  TPrefsHooks Hooks() {
    TPrefsHooks h;
    h.SavePreferences = [this] {
      ++Saves;
      Store->Save(S);
    };
    h.StartUpdateCheck = [this] { ++UpdateChecks; };
    // Joined as server, port, user and password with colons between, so an empty user leaves two
    // colons side by side, as in "proxy.example:3128::s3cret".
    h.SetProxy = [this](const std::string& Server, int32_t Port, const std::string& User, const std::string& Pass) {
      Proxy = Server + ":" + std::to_string(Port) + ":" + User + ":" + Pass;
    };
    h.SetHotkey = [this] { ++HotkeySets; };
    // Answers with ChosenFolder without opening a window; leaving that string empty plays a
    // cancelled folder dialog.
    h.ChooseFolder = [this](const QString&, const QString& Start) {
      FolderStart = Start.toStdString();
      return ChosenFolder;
    };
    h.TransparentChecked = [this] { return MainTransparent; };
    h.SetMainAlpha = [this](int32_t Alpha) { MainAlpha = Alpha; };
    return h;
  }
  // Builds a dialog over the fixture's S and puts it in Dialog, which destroys the one before. A
  // reference from an earlier Make() dangles after the next call.
  TPrefsForm& Make() {
    Dialog = std::make_unique<TPrefsForm>(S, *Store, Languages, Hooks(), nullptr);
    return *Dialog;
  }
  template <typename T>
  T* Find(const char* Name) {
    // Looks a control up by object name and type. findChild gives null when either differs, and
    // the tests use the result unchecked, so a renamed control shows up as a crash of its test.
    return Dialog->findChild<T*>(Name);
  }
  // The settings as the store holds them now.
  TSettings Stored() {
    // Reads through a second store over the same places into fresh settings, so a value found here
    // must have been saved and not merely set in S.
    TSettings loaded;
    TSettingsStore(Places).Load(loaded);
    return loaded;
  }

  test::TTestDir Dir;
  TSettingsPlaces Places;
  std::unique_ptr<TSettingsStore> Store;
  TSettings S;
  TLanguages Languages;
  // Declared after Store, S and Languages, which it is handed. Members are destroyed in reverse
  // order, so the dialog goes before them.
  std::unique_ptr<TPrefsForm> Dialog;
  int Saves = 0, UpdateChecks = 0, HotkeySets = 0;
  std::string Proxy, FolderStart, ChosenFolder;
  bool MainTransparent = false;
  // -1 means that no level has reached the main window.
  int32_t MainAlpha = -1;
};

// Makes the same changes three times, closes the dialog another way each time, and compares what
// reached the store. It mixes controls that write at once with those read at close, so a way of
// closing that left out the copying would show.
TEST_F(PrefsTest, EveryWayOfClosingAppliesAndSavesAlike) {
  enum class TWay { Esc, Apply, TitleBar };
  std::vector<TSettings> results;
  for (TWay way : {TWay::Esc, TWay::Apply, TWay::TitleBar}) {
    // Each round starts from default settings and a zero save count, or the rounds could not be
    // compared.
    S = TSettings();
    Saves = 0;
    TPrefsForm& d = Make();
    d.show();
    // Resized after showing, so that the size stored at close is the one set here and not the one
    // the dialog opened with.
    d.resize(640, 480);
    Find<QCheckBox>("TBXCheckBox1")->click();      // at once
    Find<QCheckBox>("TBXCheckBox8")->click();      // at close
    Find<QCheckBox>("TBXCheckBox14")->click();     // Firefox, at close
    Find<QLineEdit>("SpTBXEdit14")->setText("/usr/bin/firefox");
    Find<QCheckBox>("BackupCheckBox1")->click();   // at close
    Find<QLineEdit>("BackupPathButtonEdit1")->setText("/backups");
    Find<QCheckBox>("chkUseProxy")->click();
    Find<QLineEdit>("edtServer")->setText("proxy.example");
    Find<QLineEdit>("edtPort")->setText("3128");
    Find<QLineEdit>("edtPassword")->setText("s3cret");
    switch (way) {
      case TWay::Esc: QTest::keyClick(&d, Qt::Key_Escape); break;
      case TWay::Apply: Find<QPushButton>("ApplyButton")->click(); break;
      case TWay::TitleBar: d.close(); break;
    }
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(Saves, 1);
    EXPECT_EQ(HotkeySets > 0, true);
    TSettings stored = Stored();
    // The option is on by default, so a single click turns it off. The other boxes checked below
    // start off and end on.
    EXPECT_FALSE(stored.MinimizeTray);
    EXPECT_TRUE(stored.ShowBrowsers);
    EXPECT_TRUE(stored.ShowFirefox);
    EXPECT_EQ(stored.DirFirefox, "/usr/bin/firefox");
    EXPECT_TRUE(stored.AutoBackup);
    EXPECT_EQ(stored.DirBackup, "/backups");
    EXPECT_EQ(stored.ProxyServer, "proxy.example");
    EXPECT_EQ(stored.ProxyPort, 3128);
    EXPECT_EQ(stored.ProxyPassword, "s3cret");
    EXPECT_EQ(stored.ConfigWindowSizeX, 640);
    EXPECT_EQ(stored.ConfigWindowSizeY, 480);
    // No user was typed, hence the empty place between port and password.
    EXPECT_EQ(Proxy, "proxy.example:3128::s3cret");
    results.push_back(stored);
    // The dialog goes before the loop's next round replaces S, so none is open over the settings
    // while they are reset.
    Dialog.reset();
  }
  // Compares the whole settings, which also catches a field that the single checks above do not
  // name.
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[0], results[2]);
}

// Looks at S between the clicks while the dialog is still open: a changed value there means the
// control writes at once, an unchanged one that it waits for the close.
TEST_F(PrefsTest, ControlsWriteAtOnceOrAtClose) {
  TPrefsForm& d = Make();
  d.show();
  Find<QCheckBox>("TBXCheckBox2")->click();
  EXPECT_FALSE(S.CloseTray);
  Find<QCheckBox>("SpTBXCheckBox3")->click();  // Ignore words in UPPERCASE, Tag 3
  EXPECT_TRUE(S.IgnoreUpcase);
  Find<QRadioButton>("BackupRadioButton3")->click();
  EXPECT_EQ(S.OverwriteBackup, 3);
  Find<QComboBox>("SpTBXComboBox3")->setCurrentIndex(2);
  // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
  // sends the signal itself.
  emit Find<QComboBox>("SpTBXComboBox3")->activated(2);
  EXPECT_EQ(S.DoubleClick, 2);
  // The backup events follow "Create backup database:" at once, the
  // setting only at close.
  EXPECT_FALSE(Find<QCheckBox>("BackupCheckBox2")->isEnabled());
  Find<QCheckBox>("BackupCheckBox1")->click();
  EXPECT_TRUE(Find<QCheckBox>("BackupCheckBox2")->isEnabled());
  // The box is checked, yet S still holds the old value; the same box gives true after the close
  // below.
  EXPECT_FALSE(S.AutoBackup);
  Find<QCheckBox>("BackupCheckBox4")->click();
  EXPECT_TRUE(S.BackupOnLock);
  // The path field is enabled while its box is checked.
  EXPECT_FALSE(Find<QLineEdit>("BackupPathButtonEdit1")->isEnabled());
  Find<QCheckBox>("BackupPathCheckBox1")->click();
  EXPECT_TRUE(S.UseBackupDir);
  EXPECT_TRUE(Find<QLineEdit>("BackupPathButtonEdit1")->isEnabled());
  // Browsers: the group enables each browser, its path only with its box.
  EXPECT_FALSE(Find<QCheckBox>("TBXCheckBox11")->isEnabled());
  // This box is the group's switch: checking it enables the browsers' boxes while S.ShowBrowsers
  // is still false.
  Find<QCheckBox>("TBXCheckBox8")->click();
  EXPECT_FALSE(S.ShowBrowsers);
  EXPECT_TRUE(Find<QCheckBox>("TBXCheckBox11")->isEnabled());
  EXPECT_FALSE(Find<QLineEdit>("SpTBXEdit11")->isEnabled());
  Find<QCheckBox>("TBXCheckBox11")->click();
  EXPECT_TRUE(Find<QLineEdit>("SpTBXEdit11")->isEnabled());
  EXPECT_FALSE(S.ShowOpera);
  // Closing copies the three boxes that were checked above but had not reached S.
  d.close();
  EXPECT_TRUE(S.AutoBackup);
  EXPECT_TRUE(S.ShowBrowsers);
  EXPECT_TRUE(S.ShowOpera);
}

// Covers three showings of one dialog: nothing touched, the option clicked twice, and nothing
// touched again. Only the second may start a check.
TEST_F(PrefsTest, ToggledNewVersionOptionStartsTheCheckAtCloseEvenWhenSetBack) {
  TPrefsForm& d = Make();
  d.show();
  d.close();
  EXPECT_EQ(UpdateChecks, 0);
  d.show();
  // Two clicks bring the box back to its first state. The flag records that it was touched, not
  // that its value differs, so the check still runs.
  Find<QCheckBox>("TBXCheckBox4")->click();
  Find<QCheckBox>("TBXCheckBox4")->click();
  EXPECT_TRUE(d.ChkNewVersChanged);
  d.close();
  EXPECT_EQ(UpdateChecks, 1);
  // Every showing starts afresh.
  d.show();
  EXPECT_FALSE(d.ChkNewVersChanged);
  d.close();
  // Still 1 after the third close: the flag was cleared on showing, so the earlier toggle does not
  // count twice.
  EXPECT_EQ(UpdateChecks, 1);
}

// Follows the port field through typing, clearing and reopening, with the proxy switched off on
// the way.
TEST_F(PrefsTest, AnEmptyPortStoresZeroAndTheProxyOffGivesTheDownloaderNone) {
  S.UseProxyServer = true;
  S.ProxyServer = "proxy.example";
  S.ProxyUsername = "me";
  S.ProxyPassword = "pw";
  TPrefsForm& d = Make();
  d.show();
  EXPECT_EQ(Find<QLineEdit>("edtPort")->text(), "8080");
  EXPECT_EQ(Find<QLineEdit>("edtPassword")->echoMode(), QLineEdit::Password);
  Find<QLineEdit>("edtPort")->clear();
  // The field drops the letter and stops at five digits: "12a34567" leaves "12345".
  QTest::keyClicks(Find<QLineEdit>("edtPort"), "12a34567");
  EXPECT_EQ(Find<QLineEdit>("edtPort")->text(), "12345");
  Find<QLineEdit>("edtPort")->clear();
  // The proxy was on in S, so this click switches it off.
  Find<QCheckBox>("chkUseProxy")->click();
  d.close();
  EXPECT_EQ(S.ProxyPort, 0);
  EXPECT_FALSE(S.UseProxyServer);
  // With the proxy off the hook receives empty server, user and password and port 8080, though
  // S.ProxyPort has just become 0. Joined by the hook, that reads ":8080::".
  EXPECT_EQ(Proxy, ":8080::");
  // A stored port of 0 shows an empty field.
  Dialog.reset();
  Make();
  EXPECT_EQ(Find<QLineEdit>("edtPort")->text(), "");
}

// Uses the button twice, once with a folder to return and once with none.
TEST_F(PrefsTest, CancellingTheBackupFolderDialogEmptiesThePath) {
  S.UseBackupDir = true;
  S.DirBackup = "/old/backups";
  TPrefsForm& d = Make();
  d.show();
  ChosenFolder = "/new/backups";
  Find<QToolButton>("BackupPathButton")->click();
  // The folder dialog is told to start at the path the field showed before the click.
  EXPECT_EQ(FolderStart, "/old/backups");
  EXPECT_EQ(Find<QLineEdit>("BackupPathButtonEdit1")->text(), "/new/backups");
  // An empty answer is written into the field like any other, so the old path is lost, and the
  // close then stores the empty one.
  ChosenFolder.clear();
  Find<QToolButton>("BackupPathButton")->click();
  EXPECT_EQ(Find<QLineEdit>("BackupPathButtonEdit1")->text(), "");
  d.close();
  EXPECT_EQ(S.DirBackup, "");
}

// Each row holds a stored size and the size the dialog should open with. In these rows a size is
// kept whole or replaced whole by 600 by 600: 1199 by 401 stays, while 1200 by 300 and 500 by 400
// are both replaced.
TEST_F(PrefsTest, TheStoredSizeIsTakenOnlyWithinItsLimits) {
  struct TCase {
    int32_t X, Y;
    int Width, Height;
  } cases[] = {{700, 500, 700, 500}, {1200, 300, 600, 600}, {500, 400, 600, 600}, {1199, 401, 1199, 401}};
  for (const TCase& c : cases) {
    S.ConfigWindowSizeX = c.X;
    S.ConfigWindowSizeY = c.Y;
    // The size is taken while the dialog is being made, so S has to hold it before this call. The
    // dialog need not be shown.
    TPrefsForm& d = Make();
    EXPECT_EQ(d.width(), c.Width) << c.X;
    EXPECT_EQ(d.height(), c.Height) << c.Y;
  }
}

// Presses, moves and releases the bar twice, first with the main window opaque and then with its
// transparency on, and checks which of the two windows shows the level.
TEST_F(PrefsTest, DraggingTheTransparencyBarPreviewsOnTheDialogUnlessTheWindowIsTransparent) {
  TPrefsForm& d = Make();
  d.show();
  auto* bar = Find<QSlider>("TrackBar1");
  EXPECT_EQ(bar->value(), 100);
  // The handlers are called directly in place of a mouse drag; the preview lasts from the press to
  // the release.
  d.TrackBarPressed();
  // The level counts out of 255, so 100 gives about 0.39. The tolerance allows for rounding of the
  // opacity.
  EXPECT_NEAR(d.windowOpacity(), 100 / 255.0, 0.01);
  bar->setValue(50);
  // The level is stored while dragging, without waiting for the release.
  EXPECT_EQ(S.TranspLevel, 50);
  EXPECT_NEAR(d.windowOpacity(), 50 / 255.0, 0.01);
  // The main window has not been given a level, since its hook reported that it is not
  // transparent.
  EXPECT_EQ(MainAlpha, -1);
  d.TrackBarReleased();
  EXPECT_DOUBLE_EQ(d.windowOpacity(), 1.0);
  // With the window's Transparent command on, the window shows the level.
  MainTransparent = true;
  d.TrackBarPressed();
  bar->setValue(70);
  EXPECT_EQ(MainAlpha, 70);
  // This time the dialog stays opaque and only the main window changes.
  EXPECT_DOUBLE_EQ(d.windowOpacity(), 1.0);
  d.TrackBarReleased();
}

// Checks the tree's and the editor's size fields, both by typing and by the handlers that run when
// a field is left.
TEST_F(PrefsTest, FontSizeFieldsTakeDigitsOnlyAndZeroBecomesEight) {
  TPrefsForm& d = Make();
  d.show();
  auto* tree = Find<QComboBox>("FontSizeCombo");
  tree->lineEdit()->clear();
  // The letter is refused while typing, so "1x4" arrives as "14".
  QTest::keyClicks(tree->lineEdit(), "1x4");
  EXPECT_EQ(tree->currentText(), "14");
  QTest::keyClick(tree->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(S.TreeFontSize, 14);
  tree->lineEdit()->setText("0");
  // Calls the handler for leaving the field directly, so the test does not depend on the focus
  // moving in an offscreen run.
  d.TreeFontSizeExit();
  EXPECT_EQ(tree->currentText(), "8");
  EXPECT_EQ(S.TreeFontSize, 8);
  auto* doc = Find<QComboBox>("SpTBXComboBox6");
  // An empty field counts like "0" and also ends as 8.
  doc->lineEdit()->setText("");
  d.EditorFontSizeExit();
  EXPECT_EQ(S.EditorFontSize, 8);
}

// Starts from the default key, switches the hotkey off and on again, then gives the field a new
// key and looks for it in the store.
TEST_F(PrefsTest, TheHotkeyFieldShowsTheStoredKeyAndFollowsUseHotkey) {
  TPrefsForm& d = Make();
  d.show();
  EXPECT_EQ(d.HotKeyField()->text(), "Ctrl + `");
  EXPECT_TRUE(d.HotKeyField()->isEnabled());
  Find<QCheckBox>("TBXCheckBox6")->click();
  EXPECT_FALSE(S.UseHotkey);
  EXPECT_FALSE(d.HotKeyField()->isEnabled());
  Find<QCheckBox>("TBXCheckBox6")->click();
  // The field is entered before the key goes down, the order in which a user's actions would
  // arrive.
  d.HotKeyField()->SpTBXEdit1Enter();
  d.HotKeyField()->SpTBXEdit1KeyDown(116);
  EXPECT_EQ(S.HotKey, 116);
  // No modifier was held, so the stored shift state is cleared together with the change of key.
  EXPECT_EQ(S.HotKeyShift, 0);
  d.close();
  EXPECT_EQ(Stored().HotKey, 116);
}

// Edits style 3 through each kind of field, then moves to style 5. The page numbers its styles
// from 1 and S.UserStyles from 0, so style 3 is UserStyles[2] throughout.
TEST_F(PrefsTest, TheStylesPageStoresWhatItsFieldsShow) {
  S.EditorFontName = "Serif Doc";
  TPrefsForm& d = Make();
  d.show();
  TStylesPage& page = *d.StylesPage();
  EXPECT_EQ(page.NameEdit()->text().toStdString(), S.UserStyles[0].Name);
  page.RadioButton(3)->click();
  EXPECT_EQ(page.CurStyleIndex, 3);
  EXPECT_EQ(page.NameEdit()->text().toStdString(), S.UserStyles[2].Name);
  // "Do not change font" stores "-", and the preview takes the document font.
  page.FontCombo()->setCurrentIndex(0);
  // The first entry of the font list is the "do not change" one, so its "-" stands in the settings
  // where a font name would.
  EXPECT_EQ(S.UserStyles[2].Font, "-");
  EXPECT_EQ(page.StyleLabel(3)->font().family(), "Serif Doc");
  // Every installed font can be stored, the first one too.
  page.FontCombo()->setCurrentIndex(1);
  // Entry 1 is the first real font, because entry 0 is taken.
  EXPECT_EQ(S.UserStyles[2].Font, page.FontCombo()->itemText(1).toStdString());
  page.NameEdit()->setText("Heading");
  EXPECT_EQ(S.UserStyles[2].Name, "Heading");
  EXPECT_EQ(page.StyleLabel(3)->text(), "Heading");
  page.Toggle(1)->click();
  page.Toggle(3)->click();
  // Toggle n sets bit n of the style: toggles 1 and 3 give 2 + 8 = 0xA. The mask leaves the other
  // bits out of the check.
  EXPECT_EQ(S.UserStyles[2].Style & 0xA, 0xA);
  EXPECT_TRUE(page.StyleLabel(3)->font().italic());
  // A size of "0" becomes "8" when the field is left.
  page.SizeCombo()->lineEdit()->setText("0");
  page.SpTBXComboBox7Exit();
  EXPECT_EQ(page.SizeCombo()->currentText(), "8");
  EXPECT_EQ(S.UserStyles[2].Size, 8);
  // Showing another style writes nothing into it.
  const TUserStyle fifth = S.UserStyles[4];
  // A click on a style's preview label selects it as its radio button does. Filling the fields for
  // style 5 must not run their change handlers into the settings, hence the comparison with the
  // copy taken before.
  QTest::mouseClick(page.StyleLabel(5), Qt::LeftButton);
  EXPECT_EQ(page.CurStyleIndex, 5);
  EXPECT_EQ(S.UserStyles[4], fifth);
  EXPECT_EQ(S.UserStyles[2].Name, "Heading");
}

// The font list has no entry for this name, so showing the style cannot select it. Editing another
// field must then leave the stored name alone and not write whatever the list shows.
TEST_F(PrefsTest, AStyleFontThisSystemLacksIsKept) {
  S.UserStyles[1].Font = "No Such Font 7";
  TPrefsForm& d = Make();
  d.show();
  TStylesPage& page = *d.StylesPage();
  page.ShowStyle(2);
  page.NameEdit()->setText("changed");
  EXPECT_EQ(S.UserStyles[1].Font, "No Such Font 7");
}

// Runs the panel over two real folders, one beside the program and one of the user, with hooks
// that stand for the spelling engine. It ticks a main dictionary, creates a custom one, deletes
// one, and ends with a deletion that fails.
TEST_F(PrefsTest, TheDictionaryPanelCreatesAndDeletesCustomDictionaries) {
  const std::string prog = Dir.Sub("prog/Dictionaries"), user = Dir.Sub("user/Dictionaries");
  std::ofstream(prog + "/autocorrect.adu") << "x";
  std::ofstream(user + "/mine.adu") << "x";
  // These locals are captured by reference in the hooks below, so the dialog may call those hooks
  // only while the test's body runs.
  std::vector<std::string> forgotten, active, configured;
  TPrefsHooks h = Hooks();
  TPrefsDictionaries& dic = h.Dictionaries;
  dic.ProgramFolder = prog;
  dic.UserFolder = user;
  dic.AvailableMain = [] {
    return std::vector<TPrefsDictionaries::TMain>{{"american.adm", "English (American)"}, {"russian.adm", "Russian"}};
  };
  dic.ConfiguredMain = [] { return std::vector<std::string>{"american.adm"}; };
  dic.SetConfiguredMain = [&](const std::vector<std::string>& Files) { configured = Files; };
  // Lists both folders afresh on every call, so files created or deleted by the panel show up. The
  // order of a directory listing is unspecified; sorting by file name puts autocorrect.adu before
  // mine.adu.
  dic.AvailableCustom = [&] {
    std::vector<std::string> files;
    for (const std::string& folder : {prog, user})
      for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path().string());
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
      return fs::path(a).filename() < fs::path(b).filename();
    });
    return files;
  };
  dic.SetActiveCustom = [&](const std::string& F) { active.push_back(F); };
  dic.CreateCustom = [&](const std::string& F) { std::ofstream(user + "/" + F) << ""; };
  dic.ForgetCustom = [&](const std::string& F) { forgotten.push_back(F); };
  // Turns slashes into underscores, so a typed path becomes a single file name inside the user's
  // folder.
  h.CheckFilename = [](std::string Name) {
    for (char& c : Name)
      if (c == '/') c = '_';
    return Name;
  };
  // Built here and not by Make(), which would pass the plain hooks without dictionaries.
  Dialog = std::make_unique<TPrefsForm>(S, *Store, Languages, h, nullptr);
  TPrefsForm& d = *Dialog;
  d.show();
  auto* list = Find<QListWidget>("SpTBXCheckListBox1");
  ASSERT_EQ(list->count(), 2);
  // Ticked because ConfiguredMain names it; the Russian one is available but not configured.
  EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
  list->item(1)->setCheckState(Qt::Checked);
  // Ticking one entry hands over the full list of ticked files, not just the new one.
  EXPECT_EQ(configured, (std::vector<std::string>{"american.adm", "russian.adm"}));
  auto* custom = Find<QComboBox>("SpTBXComboBox1");
  ASSERT_EQ(custom->count(), 2);
  EXPECT_EQ(custom->currentText(), "autocorrect.adu");
  // New: the name made a file name, created and made active.
  d.NewDictionaryClick();
  EXPECT_EQ(Find<QLabel>("SpTBXLabel14")->text(), "Create:");
  Find<QLineEdit>("SpTBXEdit16")->setText("../work");
  d.DictionaryOkClick();
  // "../work" becomes ".._work" through CheckFilename, and the panel adds the ".adu".
  EXPECT_TRUE(fs::exists(user + "/.._work.adu"));
  EXPECT_EQ(S.DicCustom, ".._work.adu");
  EXPECT_EQ(custom->count(), 3);
  // Delete: the file beside the program first, else the user's one.
  custom->setCurrentIndex(custom->findText("mine.adu"));
  d.DeleteDictionaryClick();
  EXPECT_EQ(Find<QLabel>("SpTBXLabel14")->text(), "Do you want to delete mine.adu ?");
  // The same OK handler serves both questions; which action it carries out depends on the button
  // pressed before.
  d.DictionaryOkClick();
  EXPECT_FALSE(fs::exists(user + "/mine.adu"));
  EXPECT_TRUE(fs::exists(prog + "/autocorrect.adu"));
  // The engine is told the full path, since the same file name could stand in either folder.
  EXPECT_EQ(forgotten, std::vector<std::string>{user + "/mine.adu"});
  EXPECT_EQ(custom->count(), 2);
  // With the selected file gone, the list falls back to its first entry.
  EXPECT_EQ(custom->currentIndex(), 0);
  // A file that cannot be deleted is reported.
  std::vector<std::string> shown;
  // Replaced on the living dialog, so the messages of the steps above are not recorded.
  d.Hooks().ShowMessage = [&](const QString& T) { shown.push_back(T.toStdString()); };
  custom->setCurrentIndex(custom->findText("autocorrect.adu"));
  fs::remove(prog + "/autocorrect.adu");
  // A directory with something in it takes the file's place. A plain remove refuses a directory
  // that is not empty, so the deletion fails on every system, whatever the user's rights.
  fs::create_directories(prog + "/autocorrect.adu/inner");
  d.DeleteDictionaryClick();
  d.DictionaryOkClick();
  EXPECT_EQ(shown, std::vector<std::string>{"Error in dictionary file!"});
  // Closed while the locals used by the hooks still exist; the dialog itself lives on until the
  // fixture is destroyed.
  d.close();
}

// The plain hooks supply no dictionaries, so the list is empty and there is nothing to choose or
// delete.
TEST_F(PrefsTest, WithoutCustomDictionariesTheirControlsAreDisabled) {
  TPrefsForm& d = Make();
  d.show();
  EXPECT_FALSE(Find<QComboBox>("SpTBXComboBox1")->isEnabled());
  EXPECT_FALSE(Find<QToolButton>("SpTBXButton2")->isEnabled());
  EXPECT_FALSE(Find<QToolButton>("SpTBXButton5")->isEnabled());
}

// Shows the same dialog first in Russian and then with a language file, which also proves that the
// texts are set anew at each showing.
TEST_F(PrefsTest, TextsInRussianAndFromALanguageFile) {
  Languages.UILanguage = LangRussian;
  TPrefsForm& d = Make();
  d.show();
  EXPECT_EQ(d.windowTitle(), "Настройки программы");
  EXPECT_EQ(Find<QTabWidget>("SpTBXTabControl1")->tabText(3), "Безопасность");
  EXPECT_EQ(Find<QCheckBox>("chkDeleteOldDB")->text(), "Удалять резервные копии старше");
  EXPECT_EQ(Find<QComboBox>("UnitsComboBox")->itemText(1), "см");
  EXPECT_EQ(Find<QPushButton>("TBXButton11")->text(), "Ассоциировать файлы .vqx с Vorn Quillbox");
  d.close();
  // A small language file whose [Data] section maps text numbers to texts; it leaves most keys out
  // on purpose, for the checks at the end.
  std::ofstream(Dir.Sub("Languages") + "/test.lng", std::ios::binary)
      << "[Info]\r\nLanguage=Test\r\n[Data]\r\n3001=Einstellungen\r\n3004=Netz\r\n3010=Minimieren\r\n3064=umbenennen\r\n";
  // The files have to be listed before one can be chosen by its number. Entries 0 and 1 are the
  // built-in languages, so 2 is the first file.
  Languages.ListLanguageFiles(Dir.Path() + "/Languages");
  Languages.ChooseEntry(Dir.Path() + "/Languages", 2);
  d.show();
  EXPECT_EQ(d.windowTitle(), "Einstellungen");
  EXPECT_EQ(Find<QTabWidget>("SpTBXTabControl1")->tabText(4), "Netz");
  EXPECT_EQ(Find<QCheckBox>("TBXCheckBox1")->text(), "Minimieren");
  EXPECT_EQ(Find<QComboBox>("SpTBXComboBox3")->itemText(1), "umbenennen");
  // A key the file lacks shows empty; a text without a key stays English.
  EXPECT_EQ(Find<QCheckBox>("TBXCheckBox2")->text(), "");
  EXPECT_EQ(Find<QCheckBox>("chkFullSizeMenu")->text(), "Full size main menu");
  d.close();
}

// The program's path holds a blank and quotation marks, so the entry is right only if its command
// line is both quoted and escaped.
TEST(Autostart, TheEntryRunsTheProgramAtStartupAndGoesAgain) {
  test::TTestDir dir;
  TAssociationPlaces p{dir.Path() + "/data", dir.Path() + "/config", "/opt/Vorn \"Q\"/Quillbox"};
  EXPECT_FALSE(AutostartExists(p));
  ASSERT_TRUE(SetAutostart(p, true));
  ASSERT_TRUE(AutostartExists(p));
  std::ifstream in(AutostartFile(p));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Name=Vorn Quillbox\n"), std::string::npos);
  // The whole path stands in quotes and each quote inside it has a backslash: /opt/Vorn
  // "Q"/Quillbox is written as "/opt/Vorn \"Q\"/Quillbox", with /startup after it.
  EXPECT_NE(text.find("Exec=\"/opt/Vorn \\\"Q\\\"/Quillbox\" /startup\n"), std::string::npos) << text;
  ASSERT_TRUE(SetAutostart(p, false));
  EXPECT_FALSE(AutostartExists(p));
  // Removing an entry that is not there counts as success.
  EXPECT_TRUE(SetAutostart(p, false));
}

// Both calls return 0 on success. The folders are fresh, so nothing is registered at the start.
TEST(Association, TheStateFollowsRegisterAndUnregister) {
  test::TTestDir dir;
  TAssociationPlaces p{dir.Path() + "/data", dir.Path() + "/config", "/opt/Quillbox"};
  EXPECT_FALSE(AssociationExists(p));
  ASSERT_EQ(RegisterAssociation(p), 0);
  EXPECT_TRUE(AssociationExists(p));
  ASSERT_EQ(UnregisterAssociation(p), 0);
  EXPECT_FALSE(AssociationExists(p));
}

// The dialog in the main window.
class PrefsWindowTest : public test::TMainWindowFixture {
protected:
  // Makes a main window and replaces the hooks of its dialog that would reach the system: the
  // association state comes from a field, runs with raised rights are only recorded, and autostart
  // reads as off and ignores changes.
  std::unique_ptr<TVornQuillbox> Make() {
    auto w = NewWindow(test::NoBaseFlags(), test::TWindowMessages::Dropped);
    w->Prefs()->Hooks().IsAssociated = [this] { return Associated; };
    w->Prefs()->Hooks().RunAsAdmin = [this](const std::string& Arg) {
      Runs.push_back(Arg);
      // Plays the outcome of the run: "/registervqx" sets the association, another argument clears
      // it, and the dialog then reads it through IsAssociated.
      Associated = Arg == "/registervqx";
    };
    w->Prefs()->Hooks().AutoStartOn = [] { return false; };
    w->Prefs()->Hooks().SetAutoStart = [](bool) {};
    return w;
  }
  const std::string FLangs = FDir.Sub("prog/Languages");
  bool Associated = false;
  std::vector<std::string> Runs;
};

// Goes through all three entries of the list and checks the window's language state, the settings
// and the dialog's title, then starts a second window from the saved choice.
TEST_F(PrefsWindowTest, TheLanguageListSwitchesTheWindowAndTheDialog) {
  std::ofstream(FLangs + "/test.lng", std::ios::binary)
      << "[Info]\r\nLanguage=Test\r\nCodepage=1250\r\n[Data]\r\n3001=Einstellungen\r\n2079=&Datei\r\n";
  auto w = Make();
  TPrefsForm& d = *w->Prefs();
  d.show();
  auto* list = d.findChild<QComboBox*>("TBXComboBoxItem2");
  // English, Russian and the one file written above, which has to exist before the window is made.
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->itemText(2), "Test");
  list->setCurrentIndex(1);
  emit list->activated(1);
  EXPECT_EQ(w->Languages().UILanguage, LangRussian);
  EXPECT_EQ(w->Settings.UILanguage, 1);
  EXPECT_EQ(d.windowTitle(), "Настройки программы");
  list->setCurrentIndex(2);
  emit list->activated(2);
  EXPECT_EQ(w->Languages().UILanguage, LangFile);
  EXPECT_EQ(w->Settings.UILanguage, 2);
  EXPECT_EQ(w->Settings.LangFilename, "test.lng");
  EXPECT_EQ(d.windowTitle(), "Einstellungen");
  // The window's texts never reach the dialog's controls that share their names.
  list->setCurrentIndex(0);
  emit list->activated(0);
  EXPECT_EQ(d.findChild<QLabel*>("SpTBXLabel1")->text(), "Dictionaries to use:");
  EXPECT_EQ(d.findChild<QToolButton*>("TBXItem6")->text(), "B");
  // Back to the file's entry, so that the close saves something other than the default for the
  // next start to find.
  list->setCurrentIndex(2);
  emit list->activated(2);
  d.close();
  // The choice is saved and the next start shows the dialog at that entry.
  auto again = Make();
  EXPECT_EQ(again->Languages().UILanguage, LangFile);
  EXPECT_EQ(again->Prefs()->findChild<QComboBox*>("TBXComboBoxItem2")->currentIndex(), 2);
}

// Clicks the one button twice. Its text and its argument both follow the current state, so the
// second click undoes the first.
TEST_F(PrefsWindowTest, TheAssociationButtonRunsTheProgramAndFollowsTheState) {
  auto w = Make();
  TPrefsForm& d = *w->Prefs();
  d.show();
  auto* button = d.findChild<QPushButton*>("TBXButton11");
  EXPECT_EQ(button->text(), "Associate .vqx files with Vorn Quillbox");
  button->click();
  EXPECT_EQ(Runs, std::vector<std::string>{"/registervqx"});
  EXPECT_EQ(button->text(), "Clear .vqx files association");
  button->click();
  EXPECT_EQ(Runs.back(), "/unregistervqx");
  EXPECT_EQ(button->text(), "Associate .vqx files with Vorn Quillbox");
  d.close();
}

// Joins the styles page with the window's colour menu. The number given to Popup says which colour
// the next PaletteChange sets, and for style colours the style shown on the page is the one
// changed.
TEST_F(PrefsWindowTest, AColourPickedForTheStyleShownChangesThatStyleAtOnce) {
  auto w = Make();
  TPrefsForm& d = *w->Prefs();
  d.show();
  TStylesPage& page = *d.StylesPage();
  page.ShowStyle(4);
  TColorMenu& menu = *w->ColorMenu();
  // The button carries its number in the "Tag" property; the later calls give theirs directly.
  menu.Popup(page.TextColorButton()->property("Tag").toInt());
  menu.PaletteChange(0x0000FF);
  EXPECT_EQ(w->Settings.UserStyles[3].Color, 0x0000FF);
  // Colours hold red in the lowest byte, so 0x0000FF is QColor(0xFF, 0, 0).
  EXPECT_EQ(page.StyleLabel(4)->palette().color(QPalette::WindowText), QColor(0xFF, 0, 0));
  menu.Popup(13);
  menu.PaletteChange(0x00FF00);
  EXPECT_EQ(w->Settings.UserStyles[3].BgColor, 0x00FF00);
  EXPECT_TRUE(page.StyleLabel(4)->autoFillBackground());
  // The other styles are untouched; the tree's colours still reach the tree.
  EXPECT_EQ(w->Settings.UserStyles[2], BuiltInStyle(3));
  menu.Popup(5);
  menu.PaletteChange(0x123456);
  EXPECT_EQ(w->Settings.TreeColor, 0x123456);
  // The tree's colour went to its own setting and left the style's alone, although the style is
  // still shown.
  EXPECT_EQ(w->Settings.UserStyles[3].Color, 0x0000FF);
  d.close();
}

// The tray's double click must close the dialog through its normal way of closing, so the change
// made just before is saved as well.
TEST_F(PrefsWindowTest, TheDialogClosesWhenTheProgramComesBackFromTheTray) {
  auto w = Make();
  TPrefsForm& d = *w->Prefs();
  d.show();
  d.findChild<QCheckBox*>("TBXCheckBox5")->click();
  w->TrayIcon1DblClick();
  EXPECT_FALSE(d.isVisible());
  TSettings stored;
  TSettingsStore(FPlaces).Load(stored);
  EXPECT_FALSE(stored.MenuCloseMsg);
}

using PrefsBaseTest = test::TBaseWindowFixture;

// Gives three notes different background colours, applies a font to all of them through the
// dialog, and reads the records back from the file. Everything but BColor must change.
TEST_F(PrefsBaseTest, ApplyThisToAllNodesWritesTheTreeFontIntoEveryNoteAndKeepsBColor) {
  const std::string file = MakeBase("notes.vqx");
  {
    // The block ends before the window opens the base, so these components have let go of the file
    // by then.
    test::TComponents c("Colourer", file);
    c.Data.SetIndexName("Primary");
    c.Data.Open();
    for (int32_t n = 1; n <= 3; ++n) {
      c.Data.SetRecNo(n);
      c.Data.Edit();
      // A different value for each note, 0x00FF01 to 0x00FF03, so that a colour lost or moved to
      // another note would show at the end.
      c.Data.FieldByName("BColor")->SetAsInteger(0x00FF00 + n);
      c.Data.Post();
    }
  }
  TVornQuillbox& w = Make(test::NoBaseFlags());
  ASSERT_TRUE(w.OpenBase(file));
  w.Settings.TreeFontName = "Courier";
  w.Settings.TreeFontSize = 13;
  w.Settings.TreeFontColor = 0x0000AA;
  // Bits 1 and 8 together make 9; bit 8 is strikeout, as the tree item's font shows below.
  w.Settings.TreeFontStyle = 1 | 8;
  TPrefsForm& d = *w.Prefs();
  d.show();
  auto* button = d.findChild<QPushButton*>("TBXButton8");
  ASSERT_TRUE(button->isEnabled());
  button->click();
  d.close();
  // The nodes on show take the font at once, without the base being opened again.
  const QTreeWidgetItem* top = w.Tree()->topLevelItem(0);
  EXPECT_EQ(top->font(0).pointSize(), 13);
  EXPECT_TRUE(top->child(0)->font(0).strikeOut());
  // Closed first, so the reader below sees what was written to the file and not what the window
  // holds.
  w.CloseDatabaseClick();
  test::TComponents c("Reader", file);
  c.Data.SetIndexName("Primary");
  c.Data.Open();
  for (int32_t n = 1; n <= 3; ++n) {
    c.Data.SetRecNo(n);
    EXPECT_EQ(c.Data.FieldByName("FName")->GetAsString(), "Courier") << n;
    EXPECT_EQ(c.Data.FieldByName("FSize")->GetAsInteger(), 13) << n;
    EXPECT_EQ(c.Data.FieldByName("FColor")->GetAsInteger(), 0x0000AA) << n;
    // Only the low four bits carry the font style tested here; the mask leaves out whatever else
    // the field holds.
    EXPECT_EQ(c.Data.FieldByName("FStyle")->GetAsInteger() & 0xF, 9) << n;
    EXPECT_EQ(c.Data.FieldByName("BColor")->GetAsInteger(), 0x00FF00 + n) << n;
  }
}

// No base has been opened, so there are no notes for the button to work on.
TEST_F(PrefsBaseTest, ApplyThisToAllNodesIsOffWithoutNotes) {
  TVornQuillbox& w = Make(test::NoBaseFlags());
  TPrefsForm& d = *w.Prefs();
  d.show();
  EXPECT_FALSE(d.findChild<QPushButton*>("TBXButton8")->isEnabled());
  d.close();
}

}  // namespace
}  // namespace qbx
