// Tests of the backups' names and folder and of the pruning of old
// backups: the base name without extension (or whole), the date in the
// locale's short form with its separators made dots, the three naming
// modes with the numbers of mode 1 after the date, the folder that must
// exist, and pruning between Days + 1 and Days + 100 days that touches only
// this base's dated backups.
#include "app/notebase/NoteBackup.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "engine/foundation/KDRTestUtil.h"

namespace qbx {
namespace {

const QLocale kUS(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);

void Touch(const std::string& File) { std::ofstream(File) << "x"; }

std::vector<std::string> Sorted(std::vector<std::string> Names) {
  std::sort(Names.begin(), Names.end());
  return Names;
}

TEST(NoteBackup, TheBaseNameIsTheFileNameWithoutFolderAndExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/notes/work.vqx", "work"},
      {"/notes/work", "work"},
      {"/notes/my.work.vqx", "my.work"},
      {"/no.tes/work", "work"},
      {"work.vqx", "work"},
      {"/notes/.vqx", ""},
  };
  for (auto [file, name] : cases) EXPECT_EQ(BackupBaseName(file), name) << file;
}

TEST(NoteBackup, TheDateIsTheLocalesShortDateWithDotsForItsSeparators) {
  const QDate day(2026, 3, 7);
  const std::string us = BackupDate(day, kUS);
  EXPECT_EQ(us, kUS.toString(day, QLocale::ShortFormat).replace('/', '.').toStdString());
  EXPECT_TRUE(std::all_of(us.begin(), us.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; })) << us;
  EXPECT_NE(us.find('3'), std::string::npos);
  EXPECT_NE(us.find('7'), std::string::npos);
  const std::string german = BackupDate(day, kGerman);
  EXPECT_TRUE(german == "07.03.26" || german == "07.03.2026") << german;
  EXPECT_NE(BackupDate(day.addDays(-1), kGerman), german);
}

TEST(NoteBackup, AMonthNameIsWrittenAsItsNumber) {
  // The C locale's short form names the month ("7 Mar 2026"); by name the
  // dates of one day of every month would all read "7.....2026".
  const QLocale c(QLocale::C);
  EXPECT_EQ(BackupDate(QDate(2026, 3, 7), c), "7.03.2026");
  EXPECT_NE(BackupDate(QDate(2026, 3, 7), c), BackupDate(QDate(2026, 4, 7), c));
  // So pruning in that locale leaves today's backup and last month's.
  kdr::testutil::TempDir dir("qbxbackup");
  const QDate today(2026, 12, 19);
  const std::vector<std::string> kept = {"work " + BackupDate(today, c) + ".vqx",
                                         "work " + BackupDate(today.addDays(-30), c) + ".vqx"};
  for (const std::string& name : kept) Touch(dir / name);
  Touch(dir / ("work " + BackupDate(today.addDays(-60), c) + ".vqx"));
  PruneOldBackups(dir.Path(), "work", 45, today, c);
  EXPECT_EQ(Sorted(dir.Names()), Sorted(kept));
}

TEST(NoteBackup, NamesOfTheThreeModes) {
  kdr::testutil::TempDir dir("qbxbackup");
  const std::string folder = dir.Path();
  EXPECT_EQ(BackupFileName(folder, "work", BackupDaily, "19.12.26", "_copy"), dir / "work 19.12.26.vqx");
  EXPECT_EQ(BackupFileName(folder, "work", BackupFixed, "19.12.26", "_copy"), dir / "work_copy.vqx");
  EXPECT_EQ(BackupFileName(folder, "work", BackupNumbered, "19.12.26", "_copy"), dir / "work 19.12.26.vqx");
  Touch(dir / "work 19.12.26.vqx");
  EXPECT_EQ(BackupFileName(folder, "work", BackupNumbered, "19.12.26", "_copy"), dir / "work 19.12.26_1.vqx");
  // The number follows the date, never another number.
  Touch(dir / "work 19.12.26_1.vqx");
  EXPECT_EQ(BackupFileName(folder, "work", BackupNumbered, "19.12.26", "_copy"), dir / "work 19.12.26_2.vqx");
  // Mode 2 names the day's file whether or not it exists.
  EXPECT_EQ(BackupFileName(folder, "work", BackupDaily, "19.12.26", "_copy"), dir / "work 19.12.26.vqx");
}

TEST(NoteBackup, TheBackupFolderIsTheChosenOneOnlyWhenItExists) {
  kdr::testutil::TempDir dir("qbxbackup");
  const std::string base = "/notes/work.vqx";
  EXPECT_EQ(BackupFolder(base, true, dir.Path()), dir.Path());
  EXPECT_EQ(BackupFolder(base, false, dir.Path()), "/notes");
  EXPECT_EQ(BackupFolder(base, true, dir / "missing"), "/notes");
  EXPECT_EQ(BackupFolder(base, true, ""), "/notes");
}

TEST(NoteBackup, PruningDeletesThisBasesDatedBackupsOfTheHundredDaysBeyondTheLimit) {
  kdr::testutil::TempDir dir("qbxbackup");
  const QDate today(2026, 12, 19);
  auto dated = [&](const std::string& Base, int32_t DaysAgo, const std::string& Tail = "") {
    return Base + " " + BackupDate(today.addDays(-DaysAgo), kGerman) + Tail + ".vqx";
  };
  const std::vector<std::string> deleted = {dated("work", 15), dated("work", 15, "_1"), dated("work", 114),
                                            dated("work", 40, "_12")};
  const std::vector<std::string> kept = {dated("work", 14),  dated("work", 0),      dated("work", 115),
                                         dated("work", 120), dated("other", 15),    dated("work", 15) + ".bak",
                                         "work_copy.vqx",    dated("worker", 15)};
  for (const auto& names : {deleted, kept})
    for (const std::string& name : names) Touch(dir / name);
  PruneOldBackups(dir.Path(), "work", 14, today, kGerman);
  EXPECT_EQ(Sorted(dir.Names()), Sorted(kept));
  // Without a base name nothing goes.
  PruneOldBackups(dir.Path(), "", 0, today, kGerman);
  EXPECT_EQ(Sorted(dir.Names()), Sorted(kept));
}

TEST(NoteBackup, ABaseNameIsMatchedAsItIsNeverAsAWildcard) {
  kdr::testutil::TempDir dir("qbxbackup");
  const QDate today(2026, 12, 19);
  const std::string date = BackupDate(today.addDays(-20), kGerman);
  const std::vector<std::string> kept = {"ab " + date + ".vqx", "aX " + date + ".vqx", "a" + date + ".vqx"};
  for (const std::string& name : kept) Touch(dir / name);
  Touch(dir / ("a* " + date + "_3.vqx"));
  PruneOldBackups(dir.Path(), "a*", 14, today, kGerman);
  PruneOldBackups(dir.Path(), "a?", 14, today, kGerman);
  EXPECT_EQ(Sorted(dir.Names()), Sorted(kept));
}

TEST(NoteBackup, DeletingByMaskLeavesFoldersAndOtherFiles) {
  kdr::testutil::TempDir dir("qbxbackup");
  Touch(dir / "work 1.vqx");
  Touch(dir / "work 1.vqx.txt");
  std::filesystem::create_directory(dir / "work 2.vqx");
  DeleteFilesByMask(dir.Path(), "work ", ".vqx");
  EXPECT_EQ(Sorted(dir.Names()), Sorted({"work 1.vqx.txt", "work 2.vqx"}));
  // A folder that cannot be listed is no failure.
  DeleteFilesByMask(dir / "missing", "work ", ".vqx");
}

}  // namespace
}  // namespace qbx
