// Tests of the maintenance commands through the main window and the real
// session (offscreen): Compact keeps the note on screen and shrinks the
// file, Repair reopens an enciphered base without asking for its password
// and brings its attachments in line, /repair repairs the base opened at
// start, each with the progress window's text; and the Database menu's
// figures of a plain and an enciphered base.
#include "app/shell/Main.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QTextCursor>

#include <filesystem>
#include <random>

#include "app/editing/NoteEditor.h"
#include "app/shell/BaseFigures.h"
#include "app/shell/MainBaseTestUtil.h"
#include "app/shell/ProgressForm.h"
#include "engine/dataset/KDRMainDatabase.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;

// The caption of every showing of the progress window.
class TProgressWatch : public QObject {
public:
  // Only showings after this point are recorded, so a test makes the watch before it starts the
  // operation.
  explicit TProgressWatch(TProgress& Progress) : FProgress(Progress) { Progress.installEventFilter(this); }
  std::vector<std::string> Shown;
  bool eventFilter(QObject*, QEvent* Event) override {
    // The caption is read at the moment of showing, so the list also proves that the text was set
    // before the window appeared.
    if (Event->type() == QEvent::Show) Shown.push_back(FProgress.Caption().toStdString());
    // The watch only listens: false lets the window handle the event as usual.
    return false;
  }

private:
  TProgress& FProgress;
};

// The fixed seed gives the same bytes in each run. Random bytes hardly compress, so an attachment
// takes about Size bytes in the file even in a base with compression.
std::string Noise(size_t Size) {
  std::mt19937 random(7);
  std::string bytes(Size, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  return bytes;
}

struct MaintenanceTest : test::TBaseWindowFixture {
  // Attachments of File (enciphered with Password) belonging to Owners.
  void AddAttachments(const std::string& File, const std::vector<int32_t>& Owners, const std::string& Password = "",
                      size_t Size = 100) {
    // Writes to the file directly, past the window's session. The tests therefore call it before
    // the window opens the base or after it has closed it.
    test::TComponents c("Attacher", File);
    // The password must be set before the table is opened, or an enciphered base can't be read.
    c.Database.SetPassword(Password);
    c.Attach.Open();
    for (size_t i = 0; i < Owners.size(); ++i) {
      c.Attach.Append();
      // The numbers start at 1 again in each call. The start-up repair test can add to its base
      // twice because the repair has by then removed number 1 and kept number 2.
      c.Attach.FieldByName("Idx")->SetAsInteger(static_cast<int32_t>(i) + 1);
      c.Attach.FieldByName("Owner")->SetAsInteger(Owners[i]);
      c.Attach.FieldByName("FName")->SetAsWideString(u"file.bin");
      kdr::datasettest::WriteBlob(c.Attach, "Data", Noise(Size));
      c.Attach.Post();
    }
  }
  int32_t AttachmentCount(const std::string& File, const std::string& Password = "") {
    test::TComponents c("Counter", File);
    c.Database.SetPassword(Password);
    c.Attach.Open();
    return c.Attach.GetRecordCount();
  }
  // The state after a finished operation on an open, writable base. It doesn't suit a closed or
  // read-only one, where the two commands are disabled.
  void ExpectIdle(TVornQuillbox& W) {
    EXPECT_TRUE(W.isEnabled());
    EXPECT_FALSE(W.LongOperationRunning);
    EXPECT_FALSE(W.Progress()->isVisible());
    EXPECT_TRUE(W.findChild<QMenu*>("DatabaseMenu")->isEnabled());
    EXPECT_TRUE(Enabled("SpTBXItem4"));
    EXPECT_TRUE(Enabled("SpTBXItem24"));
  }
};

TEST_F(MaintenanceTest, CompactShrinksTheFileAndKeepsTheNoteOnScreen) {
  const std::string file = MakeBase("notes.vqx");
  // Attachments deleted before one that stays leave free pages inside the file.
  AddAttachments(file, {11, 11, 11, 12}, "", 300'000);
  {
    test::TComponents c("Deleter", file);
    c.Attach.Open();
    // After a deletion the next record becomes the current one, so three calls remove the three
    // attachments of owner 11 and leave that of 12.
    for (int i = 0; i < 3; ++i) c.Attach.Delete();
  }
  // Four attachments of 300,000 bytes make about 1.2 million, and the deletions don't shrink the
  // file. After compaction about 300,000 remain, well below the half that is tested.
  const auto before = fs::file_size(file);
  TVornQuillbox& w = Make(test::NoBaseFlags());
  TProgressWatch watch(*w.Progress());
  ASSERT_TRUE(w.OpenBase(file));
  Select(2);
  QTextCursor cursor = w.Editor()->textCursor();
  // The text is only in the editor so far; nothing but the compaction gives the reason to store
  // it.
  cursor.insertText("typed ");

  w.Action("SpTBXItem4")->trigger();
  // A single entry also shows that the plain opening above brought up no progress window.
  EXPECT_EQ(watch.Shown, std::vector<std::string>{"...compacting database..."});
  EXPECT_LT(fs::file_size(file), before / 2);
  ExpectIdle(w);
  EXPECT_TRUE(Messages.empty());
  // The note stays current and its change was stored before the file was copied.
  EXPECT_EQ(Session->Switch().CurrentPosition(), 2);
  // Going to another note and back makes the editor load the text from the base instead of showing
  // what was still in it.
  Select(3);
  Select(2);
  EXPECT_EQ(w.Editor()->toPlainText().toStdString(), "typed second note");
  w.CloseDatabaseClick();
  // With the window's session closed, the note is read once more from the file itself, so the
  // check doesn't depend on anything held in memory.
  test::TComponents c("Reader", file);
  c.Data.Open();
  c.Data.SetIndexName("Primary");
  c.Data.SetRecNo(2);
  auto body = c.Data.CreateBlobStream(c.Data.FieldByName("Data"), plat::TBlobStreamMode::bmRead);
  std::vector<uint8_t> bytes(static_cast<size_t>(body->GetSize()));
  body->Read(bytes.data(), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(test::TextOf(bytes), u"typed second note");
}

TEST_F(MaintenanceTest, AFailedCompactionIsReportedWithTheBaseOpenOnItsNote) {
  const std::string file = MakeBase("notes.vqx");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  ASSERT_TRUE(w.OpenBase(file));
  Select(3);
  // No room for the copy on the file system.
  kdr::KDRSetDiskFreeSpaceQueryForTests([](const std::string&) -> int64_t { return 0; });
  w.SpTBXItem4Click();
  kdr::KDRSetDiskFreeSpaceQueryForTests(nullptr);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find("20303"), std::string::npos) << Messages[0];
  ExpectIdle(w);
  EXPECT_TRUE(Session->IsOpen());
  EXPECT_EQ(Session->Switch().CurrentPosition(), 3);
  // Loading another note shows that the base can still be read after the failure, not just that it
  // counts as open.
  Select(1);
  EXPECT_EQ(w.Editor()->toPlainText().toStdString(), "first note");
}

TEST_F(MaintenanceTest, RepairReopensAnEncipheredBaseWithoutAskingAgainAndDropsOrphans) {
  const std::string file = MakeBase("safe.vqx", 1, "pw");
  // Notes have "Tag" 11, 12 and 13; 99 is no note's.
  AddAttachments(file, {12, 99, 99, 13}, "pw");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  TProgressWatch watch(*w.Progress());
  // One answer is enough for the opening. The repair opens the file again, and the count of
  // prompts must still be one after it.
  Answers = {{TEnterPsw::TChoice::Apply, "pw"}};
  ASSERT_TRUE(w.OpenBase(file));
  ASSERT_EQ(Prompts.size(), 1u);
  Select(3);

  w.Action("SpTBXItem24")->trigger();
  EXPECT_EQ(Prompts.size(), 1u) << "the base's password was kept";
  EXPECT_EQ(watch.Shown, std::vector<std::string>{"...repairing database..."});
  ASSERT_TRUE(Session->IsOpen());
  EXPECT_TRUE(Session->HasPassword());
  // The tree has been filled again after the reopening.
  EXPECT_EQ(w.Tree()->topLevelItem(0)->childCount(), 2);
  ExpectIdle(w);
  w.CloseDatabaseClick();
  // Of the owners 12, 99, 99 and 13 the two orphans are gone, which leaves two attachments.
  EXPECT_EQ(AttachmentCount(file, "pw"), 2);
}

TEST_F(MaintenanceTest, TheRepairSwitchRepairsTheBaseOpenedAtStartOnce) {
  const std::string file = MakeBase("notes.vqx");
  AddAttachments(file, {99, 11});
  // The fourth flag is the repair switch and the last value is the base to open, which
  // OpenLastBase below picks up.
  TVornQuillbox& w = Make(TStartFlags{false, false, false, true, file});
  TProgressWatch watch(*w.Progress());
  w.OpenLastBase();
  ASSERT_TRUE(Session->IsOpen());
  EXPECT_EQ(watch.Shown, std::vector<std::string>{"...repairing database..."});
  EXPECT_TRUE(w.isEnabled());
  EXPECT_FALSE(w.LongOperationRunning);
  w.CloseDatabaseClick();
  // Owner 99 is dropped and 11 stays, so one attachment is left.
  EXPECT_EQ(AttachmentCount(file), 1);
  // The switch is spent: the next opening repairs nothing.
  AddAttachments(file, {98});
  ASSERT_TRUE(w.OpenBase(file));
  w.CloseDatabaseClick();
  // The one that was kept and the new orphan of owner 98 make two; a second repair would have
  // brought the count back to one.
  EXPECT_EQ(AttachmentCount(file), 2);
  EXPECT_EQ(watch.Shown.size(), 1u);
}

TEST_F(MaintenanceTest, TheRepairSwitchAsksForAnEncipheredBasesPasswordOnce) {
  const std::string file = MakeBase("safe.vqx", 1, "pw");
  AddAttachments(file, {99, 11}, "pw");
  TVornQuillbox& w = Make(TStartFlags{false, false, false, true, file});
  Answers = {{TEnterPsw::TChoice::Apply, "pw"}};
  w.OpenLastBase();
  ASSERT_TRUE(Session->IsOpen());
  // The list has a single entry, although the base is both opened and repaired.
  EXPECT_EQ(Prompts, std::vector<std::string>{"3"});
  EXPECT_TRUE(Session->HasPassword());
  w.CloseDatabaseClick();
  EXPECT_EQ(AttachmentCount(file, "pw"), 1);
}

TEST_F(MaintenanceTest, TheTreePopupOffersTheDatabaseMenu) {
  TVornQuillbox& w = Make(test::NoBaseFlags());
  auto* database = w.findChild<QMenu*>("DatabaseMenu");
  // A submenu stands in its parent as its menu action, so finding that action proves that it is
  // the same menu and not a copy.
  EXPECT_TRUE(w.TreePopupMenu()->actions().contains(database->menuAction()));
}

TEST_F(MaintenanceTest, TheDatabaseMenuShowsTheOpenBasesFigures) {
  // Texts by item, after the menu opened.
  auto figures = [this] {
    // The texts are filled in only when the menu is about to show, so the handler is called
    // directly. They come back in the order of kBaseFigureItems, on which the indexes below rest.
    Window->SpTBXSubmenuItem6Popup();
    std::vector<std::string> out;
    for (const char* name : kBaseFigureItems) out.push_back(Window->Action(name)->text().toStdString());
    return out;
  };
  const std::string plain = MakeBase("plain.vqx");
  AddAttachments(plain, {11, 12});
  TVornQuillbox& w = Make(test::NoBaseFlags());
  ASSERT_TRUE(w.OpenBase(plain));
  const std::vector<std::string> shown = figures();
  ASSERT_EQ(shown.size(), 8u);
  EXPECT_EQ(shown[0], "Nodes: 3");
  EXPECT_EQ(shown[1], "Compression: 7");
  EXPECT_EQ(shown[2], "Attachments: 2");
  EXPECT_EQ(shown[3], "Icons: 0");
  // The expected size is taken from the file while the base is open and goes through the same
  // formatting as the menu's text.
  EXPECT_EQ(shown[4], "Filesize: " + FormatFileSize(static_cast<int64_t>(fs::file_size(plain))));
  // The time differs in each run, so the test only checks that there is one in place of the dash.
  EXPECT_NE(shown[5], "Last modified: -");
  EXPECT_EQ(shown[6], "Maximum users: 1");
  EXPECT_EQ(shown[7], "Encryption: None");
  w.CloseDatabaseClick();

  // The 30 and the password given here are what items 6 and 7 must show.
  const std::string safe = MakeBase("safe.vqx", 30, "pw");
  Answers = {{TEnterPsw::TChoice::Apply, "pw"}};
  ASSERT_TRUE(w.OpenBase(safe));
  const std::vector<std::string> enciphered = figures();
  EXPECT_EQ(enciphered[6], "Maximum users: 30");
  EXPECT_EQ(enciphered[7], "Encryption: Rijndael (AES), 128 bit");
}

TEST_F(MaintenanceTest, ReadOnlyModeDisablesCompactAndRepair) {
  const std::string file = MakeBase("notes.vqx");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  ASSERT_TRUE(w.OpenBase(file));
  EXPECT_TRUE(Enabled("SpTBXItem4"));
  w.SpTBXItem20Click();
  EXPECT_FALSE(Enabled("SpTBXItem4"));
  EXPECT_FALSE(Enabled("SpTBXItem24"));
  // The bytes are taken after the switch to read-only, so that only the two calls below could
  // change them.
  const std::vector<uint8_t> before = kdr::testutil::ReadFileBytes(file);
  // Called directly, past the disabled menu items, so that the methods' own check of the read-only
  // mode is what is tested.
  w.SpTBXItem4Click();
  w.RepairBase(true);
  EXPECT_EQ(kdr::testutil::ReadFileBytes(file), before);
  w.SpTBXItem20Click();
  EXPECT_TRUE(Enabled("SpTBXItem4"));
  EXPECT_TRUE(Enabled("SpTBXItem24"));
}

}  // namespace
}  // namespace qbx
