// Tests of the backups through the main window and the real session
// (offscreen): the command Make Backup writes a copy of the base named by
// the settings, in the backup folder or beside the base; the opening of a
// base makes one when the settings ask for it; a base in read-only mode
// gets none; a failed backup shows info message 12 and keeps the backup it
// was to replace; old backups are pruned after a backup; and while the copy
// runs the busy item shows, the cursor waits and the tray icon ignores
// clicks; the focused note's branch copies into a new base; and the
// export of the whole base and the tree's "Save as" make their copies.
#include "app/shell/Main.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "app/export/ExportMenu.h"
#include "app/notebase/NoteBackup.h"
#include "app/shell/MainBaseTestUtil.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;

class BackupTest : public test::TBaseWindowFixture {
protected:
  static std::string DaysAgo(int32_t Days) {
    return BackupDate(QDate::currentDate().addDays(-Days), QLocale::system());
  }
  // The texts of the notes of the base File, in tree order.
  std::vector<std::u16string> NoteTexts(const std::string& File) {
    test::TComponents c("Reader", File);
    c.Data.Open();
    c.Data.SetIndexName("Primary");
    std::vector<std::u16string> texts;
    for (c.Data.First(); !c.Data.GetEOF(); c.Data.Next()) {
      auto s = c.Data.CreateBlobStream(c.Data.FieldByName("Data"), plat::TBlobStreamMode::bmRead);
      std::vector<uint8_t> bytes(static_cast<size_t>(s->GetSize()));
      s->Read(bytes.data(), static_cast<int32_t>(bytes.size()));
      texts.push_back(test::TextOf(bytes));
    }
    return texts;
  }
  const std::vector<std::u16string> ThreeNotes = {u"first note", u"second note", u"third note"};
};

TEST_F(BackupTest, MakeBackupWritesACopyNamedAsTheSettingsSay) {
  const std::string file = MakeBase("work.vqx");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  ASSERT_TRUE(w.OpenBase(file));
  ASSERT_TRUE(Enabled("SpTBXItem37"));
  w.Action("SpTBXItem37")->trigger();
  const std::string daily = Dir / ("work " + DaysAgo(0) + ".vqx");
  ASSERT_TRUE(fs::exists(daily));
  EXPECT_EQ(NoteTexts(daily), ThreeNotes);
  EXPECT_NE(Message(), 12);

  // Into the backup folder, one fixed file.
  const std::string folder = FDir.Sub("backups");
  w.Settings.UseBackupDir = true;
  w.Settings.DirBackup = folder;
  w.Settings.OverwriteBackup = BackupFixed;
  w.MakeBackup();
  EXPECT_EQ(NoteTexts(folder + "/work_copy.vqx"), ThreeNotes);
  // A mode out of range is taken as one file a day.
  w.Settings.OverwriteBackup = 7;
  w.MakeBackup();
  EXPECT_EQ(w.Settings.OverwriteBackup, BackupDaily);
  EXPECT_TRUE(fs::exists(folder + "/work " + DaysAgo(0) + ".vqx"));
  // Numbered ones follow the day's file.
  w.Settings.OverwriteBackup = BackupNumbered;
  w.MakeBackup();
  w.MakeBackup();
  EXPECT_TRUE(fs::exists(folder + "/work " + DaysAgo(0) + "_1.vqx"));
  EXPECT_TRUE(fs::exists(folder + "/work " + DaysAgo(0) + "_2.vqx"));
  // A backup folder that is gone leaves the backups beside the base.
  fs::remove_all(folder);
  w.Settings.OverwriteBackup = BackupFixed;
  w.MakeBackup();
  EXPECT_TRUE(fs::exists(Dir / "work_copy.vqx"));
}

TEST_F(BackupTest, OpeningMakesABackupWhenTheSettingsAskForOneAndNoneInReadOnlyMode) {
  const std::string file = MakeBase("open.vqx");
  const std::string daily = Dir / ("open " + DaysAgo(0) + ".vqx");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  w.Settings.AutoBackup = true;
  w.Settings.BackupOnOpen = false;
  ASSERT_TRUE(w.OpenBase(file));
  EXPECT_FALSE(fs::exists(daily));
  w.CloseDatabaseClick();
  w.Settings.BackupOnOpen = true;
  ASSERT_TRUE(w.OpenBase(file));
  EXPECT_EQ(NoteTexts(daily), ThreeNotes);
  fs::remove(daily);

  w.SpTBXItem20Click();
  ASSERT_TRUE(w.ReadOnlyMode);
  w.MakeBackup();
  EXPECT_FALSE(fs::exists(daily)) << "no backup of a base in read-only mode";
  w.CloseDatabaseClick();
  ASSERT_TRUE(w.OpenBase(file));
  ASSERT_TRUE(w.ReadOnlyMode) << "the base keeps its mode";
  EXPECT_FALSE(fs::exists(daily));
}

TEST_F(BackupTest, AFailedBackupShowsMessage12AndKeepsTheBackupItWasToReplace) {
  const std::string file = MakeBase("kept.vqx");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  ASSERT_TRUE(w.OpenBase(file));
  w.Settings.OverwriteBackup = BackupFixed;
  w.MakeBackup();
  const std::string fixed = Dir / "kept_copy.vqx";
  const std::vector<uint8_t> before = kdr::testutil::ReadFileBytes(fixed);
  ASSERT_FALSE(before.empty());
  {
    test::TFreeSpace full([](const std::string&) -> int64_t { return 0; });
    w.MakeBackup();
  }
  EXPECT_EQ(Message(), 12);
  EXPECT_EQ(kdr::testutil::ReadFileBytes(fixed), before);
  EXPECT_FALSE(fs::exists(CreationFileName(fixed)));
  EXPECT_EQ(NoteTexts(fixed), ThreeNotes);
}

TEST_F(BackupTest, OldBackupsArePrunedAfterABackup) {
  const std::string file = MakeBase("aged.vqx");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  ASSERT_TRUE(w.OpenBase(file));
  const std::string old15 = Dir / ("aged " + DaysAgo(15) + ".vqx");
  const std::string old120 = Dir / ("aged " + DaysAgo(120) + ".vqx");
  const std::string old14 = Dir / ("aged " + DaysAgo(14) + "_3.vqx");
  for (const std::string& f : {old15, old120, old14}) std::ofstream(f) << "old";
  w.Settings.OldBackupsDays = 14;
  w.Settings.DelOldBackups = false;
  w.MakeBackup();
  EXPECT_TRUE(fs::exists(old15)) << "pruning is off";
  w.Settings.DelOldBackups = true;
  w.MakeBackup();
  EXPECT_FALSE(fs::exists(old15));
  EXPECT_TRUE(fs::exists(old120)) << "beyond the hundred days pruned";
  EXPECT_TRUE(fs::exists(old14));
  EXPECT_TRUE(fs::exists(Dir / ("aged " + DaysAgo(0) + ".vqx")));
}

TEST_F(BackupTest, WhileACopyRunsTheBusyItemShowsTheCursorWaitsAndTheTrayIgnoresClicks) {
  const std::string file = MakeBase("busy.vqx");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  ASSERT_TRUE(w.OpenBase(file));
  auto* busy = w.findChild<QLabel*>("BusyItem");
  ASSERT_NE(busy, nullptr);
  EXPECT_FALSE(busy->isVisibleTo(&w));
  w.hide();
  bool busyShown = false, waiting = false, clicked = false;
  {
    // The copy asks for the disk's room while it runs.
    test::TFreeSpace space([&](const std::string&) -> int64_t {
      busyShown = busy->isVisibleTo(&w);
      waiting = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
      w.TrayIcon1DblClick();
      clicked = w.isVisible();
      return -1;
    });
    EXPECT_TRUE(w.CopyBaseToFile(Dir / "busy copy.vqx", false));
  }
  EXPECT_TRUE(busyShown);
  EXPECT_TRUE(waiting);
  EXPECT_FALSE(clicked) << "the tray icon took a click";
  EXPECT_FALSE(busy->isVisibleTo(&w));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(NoteTexts(Dir / "busy copy.vqx"), ThreeNotes);
  // Without a base nothing is copied, and all is as before.
  w.CloseDatabaseClick();
  EXPECT_FALSE(w.CopyBaseToFile(Dir / "none.vqx", false));
  EXPECT_FALSE(fs::exists(Dir / "none.vqx"));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(BackupTest, TheFocusedNotesBranchCopiesIntoANewBase) {
  const std::string file = MakeBase("tree.vqx");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  ASSERT_TRUE(w.OpenBase(file));
  struct Case {
    int32_t Focused;
    std::vector<std::u16string> Notes;
    std::vector<int32_t> Levels;
  };
  const Case cases[] = {
      {1, {u"first note", u"second note"}, {1, 2}},
      {2, {u"second note"}, {1}},
      {3, {u"third note"}, {1}},
  };
  for (const Case& c : cases) {
    Select(c.Focused);
    const std::string copy = Dir / ("branch " + std::to_string(c.Focused) + ".vqx");
    ASSERT_TRUE(w.CopyBaseToFile(copy, true)) << c.Focused;
    EXPECT_EQ(NoteTexts(copy), c.Notes) << c.Focused;
    test::TComponents read("Reader", copy);
    read.Data.Open();
    read.Data.SetIndexName("Primary");
    std::vector<int32_t> levels;
    for (read.Data.First(); !read.Data.GetEOF(); read.Data.Next())
      levels.push_back(read.Data.FieldByName("Level")->GetAsInteger());
    EXPECT_EQ(levels, c.Levels) << c.Focused;
  }
  // The top item has no branch.
  w.Tree()->setCurrentItem(w.Tree()->topLevelItem(0));
  EXPECT_FALSE(w.CopyBaseToFile(Dir / "top.vqx", true));
  EXPECT_FALSE(fs::exists(Dir / "top.vqx"));
}

TEST_F(BackupTest, TheExportOfTheWholeBaseAndTheTreesSaveAsCopyThroughTheWindow) {
  const std::string file = MakeBase("export.vqx");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  ASSERT_TRUE(w.OpenBase(file));
  Select(1);
  std::vector<std::string> titles;
  std::string target = Dir / "whole.vqx";
  w.OnExecuteSaveDialog = [&](TSaveDialogState& State) {
    titles.push_back(State.Title + " " + State.FileName);
    State.FilterIndex = 1;
    return target;
  };
  w.TBXSubmenuItem4Popup();
  QAction* whole = ExportItem(*w.findChild<QMenu*>("ExportMenu"), 11);
  ASSERT_TRUE(whole->isEnabled());
  whole->trigger();
  EXPECT_EQ(NoteTexts(target), ThreeNotes);

  // The popup offers "Save as" on a note, not on the top item.
  QAction* saveAs = w.Action("SpTBXItem39");
  w.TreePopupMenuPopup();
  ASSERT_TRUE(saveAs->isVisible());
  ASSERT_TRUE(saveAs->isEnabled());
  target = Dir / "branch.vqx";
  saveAs->trigger();
  EXPECT_EQ(NoteTexts(target), (std::vector<std::u16string>{u"first note", u"second note"}));
  EXPECT_EQ(titles, (std::vector<std::string>{"Save Vorn Quillbox Database as export_copy",
                                              "Save selected branch as NewBase"}));
  EXPECT_NE(Message(), 12);
  w.Tree()->setCurrentItem(w.Tree()->topLevelItem(0));
  w.TreePopupMenuPopup();
  EXPECT_FALSE(saveAs->isVisible());
}

}  // namespace
}  // namespace qbx
