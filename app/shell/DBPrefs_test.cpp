// Tests of the note base properties dialog through the main window and the
// real session (offscreen): what it shows of a plain and an enciphered
// base, the enabling by the cipher list, the unit words, the password
// checks that change nothing, Apply without changes storing the settings
// only, "None" deciphering the base, and a failed restructure that leaves
// the window without a base.
#include "app/shell/DBPrefs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QSpinBox>

#include "app/editing/NoteEditor.h"
#include "app/shell/Languages.h"
#include "app/shell/MainBaseTestUtil.h"
#include "engine/dataset/KDRTable.h"

namespace qbx {
namespace {

// Plays the user against a real main window. Each dialog test makes a base file, opens it, and
// drives the controls from the callback that the window hands the dialog to, then checks the
// session, the settings and the messages afterwards. Password answers must be queued before an
// enciphered base is opened. Counters on the engine's compaction and password events show whether
// Apply touched the file at all. The plural test needs no window and compares words only.
TEST(DBPrefsUnitWord, EnglishAndRussianPlurals) {
  struct Case {
    uint8_t lang;
    int32_t id;
    const char* word;
    int32_t count;
    const char* shown;
  };
  // The last digit decides the Russian form except in the teens: 21 takes the form of 1 and 22
  // that of 2, while 11, 12 and 14 fall back to the general form. The LangFile row shows a word
  // left alone even for a count of 1.
  const Case cases[] = {
      {LangEnglish, TxtTimes, "time", 1, "time"},     {LangEnglish, TxtTimes, "time", 3, "times"},
      {LangEnglish, TxtMinutes, "minute", 1, "minute"}, {LangEnglish, TxtMinutes, "minute", 20, "minutes"},
      {LangRussian, TxtTimes, "раз", 1, "раз"},       {LangRussian, TxtTimes, "раз", 3, "раза"},
      {LangRussian, TxtTimes, "раз", 12, "раз"},      {LangRussian, TxtTimes, "раз", 5, "раз"},
      {LangRussian, TxtMinutes, "минут", 1, "минуту"}, {LangRussian, TxtMinutes, "минут", 11, "минут"},
      {LangRussian, TxtMinutes, "минут", 21, "минуту"}, {LangRussian, TxtMinutes, "минут", 22, "минуты"},
      {LangRussian, TxtMinutes, "минут", 14, "минут"}, {LangRussian, TxtMinutes, "минут", 25, "минут"},
      {LangFile, TxtMinutes, "Minuten", 1, "Minuten"},
  };
  for (const Case& c : cases) EXPECT_EQ(DBPrefsUnitWord(c.lang, c.id, c.word, c.count), c.shown) << c.count;
}

struct DBPrefsTest : test::TBaseWindowFixture {
  // Opens the dialog through the Database menu; Act plays the user.
  void OpenDialog(const std::function<void(TDBPrefs&)>& Act) {
    // Proves that the menu entry really reached the dialog; otherwise the checks inside Act would
    // be skipped and the test would still pass.
    bool shown = false;
    // The lambda refers to this call's locals, so it is only good for the trigger below; each
    // OpenDialog sets it anew.
    Window->OnShowDBPrefs = [&](TDBPrefs& D) {
      shown = true;
      // Fills the controls from the base and the settings before Act reads or changes them.
      D.FormShow();
      Act(D);
    };
    Window->Action("SpTBXSubmenuItem6")->trigger();
    EXPECT_TRUE(shown);
  }
  // True only if all six controls are enabled, so a false result means that at least one is
  // disabled, not that all are. Edits 2 and 4 are not looked at.
  static bool PasswordPartEnabled(TDBPrefs& D) {
    return D.Edit(1)->isEnabled() && D.Edit(3)->isEnabled() && D.SpinEdit1()->isEnabled() &&
           D.SpinEdit2()->isEnabled() && D.CheckBox(1)->isEnabled() && D.CheckBox(2)->isEnabled();
  }
};

TEST_F(DBPrefsTest, ItShowsTheBaseAndTheSettingsAndEnablesByTheCipher) {
  // The 30 connections are what check box 4 is expected to show as checked further down.
  const std::string safe = MakeBase("safe.vqx", 30, "pw");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  w.Settings.FakePassword = "decoy";
  // Attempts of 4 and a lock time of 1 cover both word forms: "times" for the first and "minute"
  // for the second.
  w.Settings.Attempts = 4;
  w.Settings.AutoLockTime = 1;
  Answers = {{TEnterPsw::TChoice::Apply, "pw"}};
  ASSERT_TRUE(w.OpenBase(safe));
  OpenDialog([&](TDBPrefs& D) {
    EXPECT_EQ(D.windowTitle().toStdString(), "Database Properties");
    EXPECT_EQ(D.ComboBox2()->currentIndex(), 1);
    EXPECT_EQ(D.ComboBox2()->itemText(0).toStdString(), "None");
    EXPECT_EQ(D.ComboBox2()->itemText(8).toStdString(), "Square");
    EXPECT_EQ(D.TrackBar1()->value(), 7);
    EXPECT_EQ(D.Label10()->text().toStdString(), "7");
    EXPECT_TRUE(D.CheckBox(4)->isChecked()) << "30 connections";
    EXPECT_FALSE(D.CheckBox(3)->isEnabled());
    EXPECT_EQ(D.Edit(1)->text().toStdString(), "pw");
    EXPECT_EQ(D.Edit(2)->text().toStdString(), "pw");
    EXPECT_EQ(D.Edit(3)->text().toStdString(), "decoy");
    EXPECT_EQ(D.SpinEdit1()->value(), 4);
    EXPECT_EQ(D.TimesLabel()->text().toStdString(), "times");
    EXPECT_EQ(D.MinutesLabel()->text().toStdString(), "minute");
    EXPECT_TRUE(PasswordPartEnabled(D));
    // Entry 0 is "None", which turns the password controls off; any cipher, here entry 5, turns
    // them on again.
    D.ComboBox2()->setCurrentIndex(0);
    EXPECT_FALSE(PasswordPartEnabled(D));
    D.ComboBox2()->setCurrentIndex(5);
    EXPECT_TRUE(PasswordPartEnabled(D));
    D.TrackBar1()->setValue(3);
    EXPECT_EQ(D.Label10()->text().toStdString(), "3");
    D.reject();
    EXPECT_TRUE(D.Edit(1)->text().isEmpty()) << "closing empties the edits";
  });
  // The cipher and the compression level were changed before the reject, yet the base keeps its
  // password.
  EXPECT_TRUE(Session->HasPassword());
}

TEST_F(DBPrefsTest, MismatchingPasswordsShowAMessageAndChangeNothing) {
  const std::string file = MakeBase("notes.vqx");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  ASSERT_TRUE(w.OpenBase(file));
  int compactions = 0;
  Session->Components().Database->BeforeCompact = [&](plat::TComponent*) { ++compactions; };
  struct Case {
    const char *e1, *e2, *e3, *e4, *message;
  };
  // Each row passes the checks of the rows before it: first the base passwords differ, then they
  // agree but the decoys differ, then both pairs agree but are the same word.
  const Case cases[] = {
      {"a", "b", "", "", "Passwords entered do not match. Please try again."},
      {"a", "a", "x", "y", "Fake passwords do not match. Please try again."},
      {"a", "a", "a", "a", "Database and fake passwords cannot be equal. Please change them."},
  };
  for (const Case& c : cases) {
    // Emptied for each row, so the comparison below also proves that exactly one message came.
    Messages.clear();
    OpenDialog([&](TDBPrefs& D) {
      D.ComboBox2()->setCurrentIndex(1);
      D.Edit(1)->setText(c.e1);
      D.Edit(2)->setText(c.e2);
      D.Edit(3)->setText(c.e3);
      D.Edit(4)->setText(c.e4);
      D.SpinEdit1()->setValue(9);
      D.Button1Click();
      // Read before the reject, since a closed dialog would also give 0 for a rejection.
      EXPECT_EQ(D.result(), 0) << "the dialog stays";
      D.reject();
    });
    EXPECT_EQ(Messages, std::vector<std::string>{c.message});
    // The dialog held 9 when Apply was pressed, so a 3 here shows that the settings were not
    // written before the passwords were checked.
    EXPECT_EQ(w.Settings.Attempts, 3) << "nothing is stored";
    EXPECT_FALSE(Session->HasPassword());
  }
  EXPECT_EQ(compactions, 0);
}

TEST_F(DBPrefsTest, ApplyWithoutChangesStoresOnlyThePasswordSettings) {
  const std::string file = MakeBase("notes.vqx");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  ASSERT_TRUE(w.OpenBase(file));
  int compactions = 0;
  Session->Components().Database->BeforeCompact = [&](plat::TComponent*) { ++compactions; };
  // Both events feed one counter, so a zero at the end rules out a compaction as well as a
  // password change.
  Session->Components().Database->BeforeChangePassword = [&](plat::TComponent*) { ++compactions; };
  OpenDialog([&](TDBPrefs& D) {
    // A cipher is chosen but edits 1 and 2 stay empty, and the base had no password, so Apply has
    // nothing to change in the file.
    D.ComboBox2()->setCurrentIndex(1);
    // 120 characters go in and 100 are expected in the settings.
    D.Edit(3)->setText(QString(120, 'f'));
    D.Edit(4)->setText(QString(120, 'f'));
    D.CheckBox(1)->setChecked(true);
    D.CheckBox(2)->setChecked(true);
    D.SpinEdit1()->setValue(7);
    D.SpinEdit2()->setValue(45);
    D.Button1Click();
    EXPECT_EQ(D.result(), int(QDialog::Accepted));
  });
  EXPECT_EQ(compactions, 0) << "no rewrite, no compaction";
  EXPECT_EQ(w.Settings.FakePassword, std::string(100, 'f'));
  EXPECT_TRUE(w.Settings.SaveData);
  EXPECT_TRUE(w.Settings.AutoLock);
  EXPECT_EQ(w.Settings.Attempts, 7);
  EXPECT_EQ(w.Settings.AutoLockTime, 45);
  EXPECT_TRUE(Session->IsOpen());
}

TEST_F(DBPrefsTest, NoneDeciphersTheBaseAndTheWindowCarriesOn) {
  const std::string safe = MakeBase("safe.vqx", 1, "pw");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  Answers = {{TEnterPsw::TChoice::Apply, "pw"}};
  ASSERT_TRUE(w.OpenBase(safe));
  Select(3);
  OpenDialog([&](TDBPrefs& D) {
    D.ComboBox2()->setCurrentIndex(0);
    D.Button1Click();
    // Asks whether the bar itself is hidden; isVisible would be false anyway once the dialog is
    // closed.
    EXPECT_FALSE(D.ProgressBar1()->isVisibleTo(&D));
  });
  EXPECT_FALSE(Session->HasPassword());
  // The rewrite must leave the window usable again, with the long operation ended.
  EXPECT_TRUE(w.isEnabled());
  EXPECT_FALSE(w.LongOperationRunning);
  EXPECT_TRUE(Enabled("SpTBXItem4"));
  Select(1);
  EXPECT_EQ(w.Editor()->toPlainText().toStdString(), "first note");
  w.CloseDatabaseClick();
  // The file opens without a password now, with nothing asked.
  ASSERT_TRUE(w.OpenBase(safe));
  // The one prompt is from the first opening, so the second asked for nothing.
  EXPECT_EQ(Prompts.size(), 1u);
  EXPECT_EQ(w.Tree()->topLevelItem(0)->childCount(), 2);
}

TEST_F(DBPrefsTest, AFailedRestructureLeavesTheWindowWithoutABase) {
  const std::string file = MakeBase("shared.vqx", 30);
  // Another process keeps the file open, which denies the restructure its exclusive lock. Its
  // "open" must arrive before the test goes on, or the lock might be free.
  auto other = HoldOpenElsewhere(file);
  ASSERT_EQ(other->Receive(), "open");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  // The exclusive lock the restructure wants is tried a few times only.
  struct TShortWaits {
    TShortWaits() { kdr::KDRTableWaits.ExclusiveTries = 3, kdr::KDRTableWaits.ExclusiveDelay = 1; }
    // Puts the default waits back even when an ASSERT leaves the test early, so later tests are
    // not affected.
    ~TShortWaits() { kdr::KDRTableWaits = {}; }
  } shortWaits;
  ASSERT_TRUE(w.OpenBase(file));
  OpenDialog([&](TDBPrefs& D) {
    // The new compression level is what makes Apply restructure the base.
    D.TrackBar1()->setValue(1);
    D.Button1Click();
  });
  EXPECT_FALSE(Session->IsOpen());
  EXPECT_EQ(Message(), 1);
  EXPECT_FALSE(w.Tree()->isEnabled());
  EXPECT_FALSE(w.findChild<QMenu*>("DatabaseMenu")->isEnabled());
  // Only the parts that need a base are disabled; the window itself stays enabled so that another
  // base can be opened.
  EXPECT_TRUE(w.isEnabled());
  // The other process must let go and end before the file is opened again to count its notes.
  other->Send("done");
  EXPECT_EQ(other->Wait(), 0);
  ASSERT_TRUE(w.OpenBase(file));
  EXPECT_EQ(w.Tree()->topLevelItem(0)->childCount(), 2) << "nothing was lost";
}

TEST_F(DBPrefsTest, NothingOpensWhileTheBaseIsReadOnly) {
  const std::string file = MakeBase("notes.vqx");
  TVornQuillbox& w = Make(TStartFlags{false, true, true, false, ""});
  ASSERT_TRUE(w.OpenBase(file));
  // Without this check, a base opened for writing would make the test miss its subject.
  ASSERT_TRUE(w.ReadOnlyMode);
  bool shown = false;
  w.OnShowDBPrefs = [&](TDBPrefs&) { shown = true; };
  // Called directly because a disabled menu entry ignores trigger(), which would leave the
  // handler's own refusal untested.
  w.SpTBXSubmenuItem6Click();
  EXPECT_FALSE(shown);
}

}  // namespace
}  // namespace qbx
