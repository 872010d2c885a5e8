// Tests of the password prompt over real enciphered note bases (offscreen):
// the answers and what they lead to as a table (right and wrong passwords,
// the limit with and without SaveData, Cancel, the decoy password, another
// base opened or created instead), the stored attempt counter, a start in
// the notification area, locking and unlocking, and the prompt dialog's
// own texts and keys.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include <filesystem>

#include "app/shell/EnterPsw.h"
#include "app/shell/MainBaseTestUtil.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;
using TChoice = TEnterPsw::TChoice;

// Drives the real window through its password event with scripted replies in place of the modal
// prompt. A test queues replies in Answers, sets the settings the event handler reads, and calls
// OpenBase or restores the window from the tray. Each call returns only when the prompts have
// ended and the chosen action has run, so the checks follow directly. Prompts, PromptedFile and
// Terminations then tell what was asked, while files on disk and the stored counter tell what was
// done. The last test leaves the window out and works the dialog itself.
class PasswordTest : public test::TBaseWindowFixture {
protected:
  // The stored attempt counter as the start reads it back.
  int32_t StoredCounter(bool* Tampered = nullptr) {
    // A store of its own is read here, not the window's AttemptCounter, so the result is what a
    // later start would find.
    TAttemptCounterStore store(FPlaces.RegistryKeyFile("Software\\Microsoft\\Windows\\Windows Error Reporting"));
    int32_t counter = 0;
    bool tampered = false;
    store.Read(3, counter, tampered);
    if (Tampered) *Tampered = tampered;
    return counter;
  }
};

// Each row is a full run with its own bases and window: set up, open, check, delete. A row must
// therefore leave no file behind that the next one creates again.
TEST_F(PasswordTest, TheAnswersOfThePromptAndWhatTheyLeadTo) {
  enum class TEnd { Opened, Closed, Terminated };
  struct Case {
    const char* name;
    // Used up in order, one for each prompt. The typed text matters for Apply only; the other
    // choices ignore it.
    std::vector<std::pair<TChoice, std::string>> answers;
    std::string decoy, chosen;  // the decoy password; the name the file dialog gives
    bool saveData;
    // The number is Settings.Attempts minus AttemptCounter, and the mark appears once the counter
    // is above zero. With a limit of 3 the first prompt gives "3", and after one wrong password 3
    // - 1 gives "2!".
    std::vector<std::string> prompts;  // attempts left, "!" after a failed attempt
    TEnd end;
    std::string openFile;  // the base open at the end: "safe", "other", "new"
    // False for the decoy row as well: a file named safe.vqx exists again there, but it is the new
    // empty base.
    bool fileKept;         // safe.vqx still there, enciphered
    // Cancel stores the attempts before it, since the counter has already been raised for the
    // cancelled prompt: at once (1 - 1) * K reads back as 0, after one failure (2 - 1) * K reads
    // back as 1.
    int32_t stored;        // the stored counter; -1 when nothing was stored
  };
  // The limit rows list three prompts, not four: the fourth password event finds the counter at 3,
  // asks nothing and ends the program. In the row with the cancelled file dialog the counter is
  // raised and lowered again, so the second prompt is a plain "3".
  const Case cases[] = {
      {"right at once", {{TChoice::Apply, "pw"}}, "", "", false, {"3"}, TEnd::Opened, "safe", true, -1},
      {"wrong, then right",
       {{TChoice::Apply, "x"}, {TChoice::Apply, "pw"}}, "", "", false, {"3", "2!"}, TEnd::Opened, "safe", true, -1},
      {"the limit ends the program",
       {{TChoice::Apply, "x"}, {TChoice::Apply, "y"}, {TChoice::Apply, "z"}}, "", "", false, {"3", "2!", "1!"},
       TEnd::Terminated, "", true, 0},
      {"the limit with SaveData erases the base",
       {{TChoice::Apply, "x"}, {TChoice::Apply, "y"}, {TChoice::Apply, "z"}}, "", "", true, {"3", "2!", "1!"},
       TEnd::Terminated, "", false, 0},
      {"cancel at once", {{TChoice::Cancel, ""}}, "", "", false, {"3"}, TEnd::Closed, "", true, 0},
      {"cancel after a failed attempt",
       {{TChoice::Apply, "x"}, {TChoice::Cancel, ""}}, "", "", false, {"3", "2!"}, TEnd::Closed, "", true, 1},
      {"the decoy replaces the base by an empty one", {{TChoice::Apply, "Fake"}}, "Fake", "", false, {"3"},
       TEnd::Opened, "safe", false, -1},
      {"the decoy is compared exactly",
       {{TChoice::Apply, "fake"}, {TChoice::Apply, "pw"}}, "Fake", "", false, {"3", "2!"}, TEnd::Opened, "safe", true,
       -1},
      {"an empty decoy never matches",
       {{TChoice::Apply, ""}, {TChoice::Apply, "pw"}}, "", "", false, {"3", "2!"}, TEnd::Opened, "safe", true, -1},
      {"open another base", {{TChoice::Open, ""}}, "", "other.vqx", false, {"3"}, TEnd::Opened, "other", true, -1},
      {"a cancelled open dialog costs no attempt",
       {{TChoice::Open, ""}, {TChoice::Apply, "pw"}}, "", "", false, {"3", "3"}, TEnd::Opened, "safe", true, -1},
      {"create a new base", {{TChoice::Create, ""}}, "", "new", false, {"3"}, TEnd::Opened, "new", true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string safe = MakeBase("safe.vqx", 1, "pw");
    const std::string other = MakeBase("other.vqx");
    // Starts without a base, so that the first prompt comes from OpenBase below, after the
    // settings and answers are in place.
    TVornQuillbox& w = Make(test::NoBaseFlags());
    w.Settings.FakePassword = c.decoy;
    w.Settings.SaveData = c.saveData;
    Answers = c.answers;
    Prompts.clear();
    Terminations = 0;
    // An empty name stands for a cancelled file dialog, which brings the prompt back.
    Chosen = c.chosen.empty() ? "" : Dir / c.chosen;
    // A second name of the base's file shows what was written to it.
    const fs::path observer = Dir / "observer";
    // The link keeps the data reachable after safe.vqx itself is removed; otherwise an overwritten
    // file would look the same as one merely deleted.
    fs::create_hard_link(safe, observer);
    const uintmax_t size = fs::file_size(safe);
    const bool opened = w.OpenBase(safe);
    EXPECT_EQ(Prompts, c.prompts);
    EXPECT_EQ(PromptedFile, safe);
    EXPECT_EQ(Terminations, c.end == TEnd::Terminated ? 1 : 0);
    EXPECT_EQ(w.Terminated(), c.end == TEnd::Terminated);
    // The result tells whether some base is open at the end, so it is also true when the prompt
    // led to another, a new or the decoy's empty base.
    EXPECT_EQ(opened, c.end == TEnd::Opened) << "a base is open afterwards";
    EXPECT_EQ(Session->IsOpen(), c.end == TEnd::Opened);
    if (c.end == TEnd::Opened) {
      EXPECT_EQ(fs::path(Session->FileName()).stem(), c.openFile);
      EXPECT_EQ(w.AttemptCounter, 0);
      EXPECT_NE(Message(), 6);
    }
    if (c.end == TEnd::Closed) {
      // Cancel drops the base, clears the tree and shows this message; the file name and the
      // caption must follow.
      EXPECT_EQ(Message(), 1);
      EXPECT_TRUE(Session->FileName().empty());
      EXPECT_EQ(TopCaption(), "Quillbox");
    }
    // The second condition covers the decoy row, where the file is removed and then created anew
    // under the same name.
    EXPECT_EQ(fs::exists(safe), c.fileKept || c.openFile == "safe");
    if (c.saveData) {
      EXPECT_EQ(fs::file_size(observer), 0u) << "the erased base was overwritten and cut first";
    } else if (c.fileKept) {
      EXPECT_EQ(fs::file_size(observer), size);
    }
    // Creating a hard link fails when its name exists, so the next row needs this one gone.
    fs::remove(observer);
    if (c.fileKept) {
      // Still the enciphered base: a plain opening is refused.
      test::TComponents probe("Probe", safe);
      // The probe gives no password, so an exception here means that the file is still enciphered.
      EXPECT_THROW(probe.Data.Open(), std::exception);
    } else if (c.end == TEnd::Opened) {
      // Only the decoy row gets here: a base is open, yet the original was not kept.
      EXPECT_FALSE(Session->HasPassword()) << "the empty base that replaced it";
      EXPECT_EQ(ItemAtListIndex(*w.Tree(), 1), nullptr);
    }
    if (c.stored >= 0) {
      EXPECT_EQ(StoredCounter(), c.stored);
    }
    if (c.end == TEnd::Opened && c.openFile == "safe" && c.fileKept) {
      EXPECT_TRUE(Session->HasPassword());
      // The popup handler is called by hand, since no menu is shown that would bring its items up
      // to date.
      w.TBXSubmenuItem4Popup();
      EXPECT_TRUE(Enabled("TBXItemLock"));
    }
    // Both are released before the files are deleted and before the next row makes its own window.
    Session.reset();
    Window.reset();
    // Removing a file that does not exist is no error, so one list serves every row.
    for (const char* f : {"safe.vqx", "other.vqx", "new.vqx"}) fs::remove(Dir / f);
  }
}

// With the tamper flag set, running out of attempts stores TamperMark where an ordinary end stores
// 0, so the next start still sees the tampering.
TEST_F(PasswordTest, ATamperedCounterIsKeptWhenTheAttemptsRunOut) {
  const std::string safe = MakeBase("safe.vqx", 1, "pw");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  w.AttemptsTampered = true;
  Answers = {{TChoice::Apply, "x"}, {TChoice::Apply, "y"}, {TChoice::Apply, "z"}};
  EXPECT_FALSE(w.OpenBase(safe));
  EXPECT_EQ(Terminations, 1);
  bool tampered = false;
  StoredCounter(&tampered);
  EXPECT_TRUE(tampered);
  // The ended program runs no exit sequence that would store the counter anew.
  w.TBXItem44Click();
  StoredCounter(&tampered);
  EXPECT_TRUE(tampered);
}

// The startup flag makes the password event set BaseLocked and return before it counts an attempt.
// It also clears the flag, so the next password event asks in the usual way.
TEST_F(PasswordTest, AStartInTheTrayAsksNothingUntilRestoredAndLockClosesTheBase) {
  const std::string safe = MakeBase("safe.vqx", 1, "pw");
  TVornQuillbox& w = Make(TStartFlags{true, false, false, false, safe});
  EXPECT_TRUE(Prompts.empty());
  EXPECT_TRUE(w.BaseLocked);
  EXPECT_FALSE(Session->IsOpen());
  EXPECT_TRUE(w.TrayIcon()->toolTip().endsWith(" - locked"));
  EXPECT_FALSE(w.Action("TBXItem43")->isEnabled());

  Answers = {{TChoice::Apply, "pw"}};
  w.TrayIcon1DblClick();
  // A full "3" without a mark shows that the silent start cost no attempt.
  EXPECT_EQ(Prompts, std::vector<std::string>{"3"});
  EXPECT_FALSE(w.BaseLocked);
  ASSERT_TRUE(Session->IsOpen());
  EXPECT_TRUE(Session->HasPassword());
  ASSERT_NE(ItemAtListIndex(*w.Tree(), 3), nullptr);
  EXPECT_TRUE(Enabled("CloseDatabase"));
  EXPECT_EQ(w.findChild<QLabel*>("StatusBarLabel")->text().toStdString(), " " + safe);

  // Lock forgets the password; restoring asks again.
  w.LockBase();
  EXPECT_TRUE(w.BaseLocked);
  EXPECT_FALSE(Session->IsOpen());
  Answers = {{TChoice::Apply, "wrong"}, {TChoice::Apply, "pw"}};
  Prompts.clear();
  w.TrayIcon1DblClick();
  // Counting begins at 3 again because the successful opening before the lock left no failed
  // attempts.
  EXPECT_EQ(Prompts, (std::vector<std::string>{"3", "2!"}));
  EXPECT_TRUE(Session->IsOpen());
  EXPECT_FALSE(w.BaseLocked);
}

TEST_F(PasswordTest, ThePromptDialogsTextsKeysAndChoices) {
  // Qt needs the application object before the first widget is made.
  test::App();
  TLanguages languages;
  TEnterPsw dialog(languages, nullptr);
  dialog.Prepare("/some/folder/safe.vqx", 2, false);
  EXPECT_EQ(dialog.TBXLabel1()->text(), "Enter password to open database:");
  EXPECT_EQ(dialog.TBXLabel2()->text(), "2");
  EXPECT_EQ(dialog.SpTBXLabelItem1()->text(), " /some/folder/safe.vqx");
  EXPECT_EQ(dialog.SpTBXLabelItem1()->toolTip(), "/some/folder/safe.vqx");
  EXPECT_EQ(dialog.Edit1()->echoMode(), QLineEdit::Password);
  languages.UILanguage = LangRussian;
  // The dialog takes up a changed language when it is prepared, not at the moment of the change.
  dialog.Prepare("safe.vqx", 3, true);
  EXPECT_EQ(dialog.TBXLabel1()->text().toStdString(), "Введите пароль для открытия базы данных:");
  EXPECT_EQ(dialog.findChild<QPushButton*>("TBXButton1")->text().toStdString(), "Применить");
  EXPECT_EQ(dialog.findChild<QPushButton*>("TBXButton2")->text().toStdString(), "Отмена");
  languages.UILanguage = LangEnglish;

  struct Case {
    const char* name;
    std::function<void()> act;
    TChoice choice;
  };
  const Case cases[] = {
      {"Enter", [&] { QTest::keyClick(dialog.Edit1(), Qt::Key_Return); }, TChoice::Apply},
      {"Escape", [&] { QTest::keyClick(dialog.Edit1(), Qt::Key_Escape); }, TChoice::Cancel},
      {"Open", [&] { dialog.findChild<QPushButton*>("TBXButton3")->click(); }, TChoice::Open},
      {"Create", [&] { dialog.findChild<QPushButton*>("TBXButton4")->click(); }, TChoice::Create},
      {"Apply", [&] { dialog.findChild<QPushButton*>("TBXButton1")->click(); }, TChoice::Apply},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialog.Prepare("safe.vqx", 3, false);
    dialog.show();
    QTest::keyClicks(dialog.Edit1(), "secret");
    c.act();
    EXPECT_EQ(dialog.Choice(), c.choice);
    EXPECT_FALSE(dialog.isVisible());
    // The text is handed over whatever the choice was, Escape included; the caller decides by
    // Choice whether to use it. Taking it also empties the field, so no password stays in the
    // dialog, which the window keeps for later prompts.
    EXPECT_EQ(dialog.TakePassword(), "secret");
    EXPECT_EQ(dialog.Edit1()->text(), "");
  }
  // Shown after a failed attempt it shakes, then comes back to its place.
  dialog.Prepare("safe.vqx", 2, true);
  dialog.show();
  const QPoint home = dialog.pos();
  EXPECT_TRUE(dialog.Shaking());
  // The wait runs the event loop, which the animation needs to go on; 700 ms must be enough for it
  // to end.
  QTest::qWait(700);
  EXPECT_FALSE(dialog.Shaking());
  EXPECT_EQ(dialog.pos(), home);
  dialog.findChild<QPushButton*>("TBXButton2")->click();
}

}  // namespace
}  // namespace qbx
