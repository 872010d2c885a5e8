// Tests of the repair and the compaction of an open note base: the
// attachment bookkeeping (orphans side by side and at the end deleted,
// "Att" set from the attachments that remain), a damaged table reported
// with message 18, a failed rebuild of the file settings shown and passed
// over, a failed repair passed on, and a compaction, done or failed, that
// opens the tables again on the record "data" was on.
#include "app/notebase/NoteBaseMaintenance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/notebase/NoteBaseTestUtil.h"
#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/dataset/KDRMainDatabaseTestUtil.h"
#include "engine/dataset/KDRTableTestUtil.h"

namespace qbx {
namespace {

using namespace kdr;

using test::TFreeSpace;

// What the maintenance told the window.
struct TSeen {
  std::vector<int> Messages;
  std::vector<std::string> Errors;
  int RepairsRan = 0;
  // The progress window: "show <text>" and "close".
  std::vector<std::string> Progress;
  TBaseMaintenanceHooks Hooks() {
    TBaseMaintenanceHooks h;
    h.ShowProgress = [this](int32_t TextId) { Progress.push_back("show " + std::to_string(TextId)); };
    h.CloseProgress = [this] { Progress.push_back("close"); };
    h.ShowInfoMsg = [this](int N) { Messages.push_back(N); };
    h.ShowError = [this](const std::string& Log) { Errors.push_back(Log); };
    h.RepairRan = [this] { ++RepairsRan; };
    return h;
  }
};

// Size bytes that do not compress.
std::string Noise(size_t Size, uint32_t Seed) {
  std::mt19937 random(Seed);
  std::string bytes(Size, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  return bytes;
}

struct NoteBaseMaintenance : maintest::TEngineFixture {
  // A base made by New: notes with "Tag" 1, 2, ... and "Att" as given, and
  // attachments numbered from 1 belonging to Owners.
  void MakeBase(const std::vector<bool>& Att, const std::vector<int32_t>& Owners) {
    test::TComponents c("Maker", FileName);
    CreateBaseFile(c.Base(), FileName);
    for (size_t i = 0; i < Att.size(); ++i) {
      const int32_t n = static_cast<int32_t>(i) + 1;
      test::AddNote(c.Data, n, 1, n, u"note");
      c.Data.Edit();
      c.Data.FieldByName("Att")->SetAsBoolean(Att[i]);
      c.Data.Post();
    }
    for (size_t i = 0; i < Owners.size(); ++i) {
      c.Attach.Append();
      c.Attach.FieldByName("Idx")->SetAsInteger(static_cast<int32_t>(i) + 1);
      c.Attach.FieldByName("Owner")->SetAsInteger(Owners[i]);
      c.Attach.FieldByName("FName")->SetAsWideString(u"file.bin");
      datasettest::WriteBlob(c.Attach, "Data", datasettest::Body(20'000, static_cast<int32_t>(i)));
      c.Attach.Post();
    }
  }
  // The components on the base with "data" open, as the window has them.
  std::unique_ptr<test::TComponents> OpenData() {
    auto c = std::make_unique<test::TComponents>("Quillbox", FileName);
    c->Data.Open();
    c->Data.SetIndexName("Primary");
    c->Attach.SetIndexName("Primary");
    return c;
  }
  static std::vector<bool> AttOf(TKDRTable& Data) {
    std::vector<bool> att;
    Data.Open();
    for (Data.First(); !Data.GetEOF(); Data.Next()) att.push_back(Data.FieldByName("Att")->GetAsBoolean());
    return att;
  }
  // The attachments left, as pairs of "Idx" and "Owner".
  static std::vector<std::pair<int32_t, int32_t>> AttachmentsOf(TKDRTable& Attach) {
    std::vector<std::pair<int32_t, int32_t>> left;
    Attach.Open();
    for (Attach.First(); !Attach.GetEOF(); Attach.Next())
      left.emplace_back(Attach.FieldByName("Idx")->GetAsInteger(), Attach.FieldByName("Owner")->GetAsInteger());
    return left;
  }

  std::string FileName = Dir / "notes.vqx";
  TSeen Seen;
};

TEST_F(NoteBaseMaintenance, RepairDeletesEveryOrphanAttachmentAndSetsAttFromThoseThatRemain) {
  // Note 1 has an attachment but no "Att"; note 2 believes it has some, but
  // they all belong to the lost notes 99 and 77; note 3 has one. The
  // orphans stand side by side at the start, in the middle and last.
  MakeBase({false, true, true}, {99, 99, 1, 77, 77, 3, 77});
  auto c = OpenData();
  const TRepairLogs logs = RepairBase(c->Base(), Seen.Hooks());
  EXPECT_EQ(logs.Settings, "");
  EXPECT_EQ(logs.Repair, "");
  EXPECT_FALSE(logs.SettingsFailed);
  EXPECT_TRUE(c->Database.GetConnected());
  EXPECT_FALSE(c->Data.GetActive());
  EXPECT_FALSE(c->Attach.GetActive());
  EXPECT_EQ(Seen.RepairsRan, 1);
  EXPECT_TRUE(Seen.Messages.empty()) << "nothing was wrong with the file";
  EXPECT_TRUE(Seen.Errors.empty());
  EXPECT_EQ(Seen.Progress, (std::vector<std::string>{"show 1039", "close"})) << "...repairing database...";

  EXPECT_EQ(AttOf(c->Data), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(AttachmentsOf(c->Attach), (std::vector<std::pair<int32_t, int32_t>>{{3, 1}, {6, 3}}));
  c->Attach.SetRecNo(2);
  EXPECT_EQ(datasettest::ReadBlob(c->Attach, "Data"), datasettest::Body(20'000, 5)) << "a kept file is whole";
}

TEST_F(NoteBaseMaintenance, ATableLostToDamageIsReportedWithMessage18AndTheRestIsKept) {
  MakeBase({true, false}, {1, 5});
  maintest::DamageTableMetadata(FileName, "icons");
  auto c = OpenData();
  const TRepairLogs logs = RepairBase(c->Base(), Seen.Hooks());
  EXPECT_NE(logs.Settings.find("'icons'"), std::string::npos) << logs.Settings;
  EXPECT_FALSE(logs.SettingsFailed) << "a table skipped past errors is no failure";
  EXPECT_TRUE(Seen.Errors.empty());
  EXPECT_EQ(Seen.Messages, std::vector<int>{18});
  EXPECT_TRUE(std::filesystem::exists(FileName + ".bak")) << "the file as it was is kept";
  EXPECT_FALSE(c->Database.TableExists("icons"));
  EXPECT_EQ(AttOf(c->Data), (std::vector<bool>{true, false}));
  EXPECT_EQ(AttachmentsOf(c->Attach), (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));
}

TEST_F(NoteBaseMaintenance, AFailedSettingsRebuildIsShownAndTheRepairGoesOn) {
  MakeBase({false}, {1, 2});
  auto c = OpenData();
  // The rebuild finds no room; the repair's copy after it is not refused.
  int queries = 0;
  TFreeSpace space([&](const std::string&) -> int64_t { return queries++ == 0 ? 0 : -1; });
  const TRepairLogs logs = RepairBase(c->Base(), Seen.Hooks());
  EXPECT_TRUE(logs.SettingsFailed);
  ASSERT_EQ(Seen.Errors.size(), 1u);
  EXPECT_NE(Seen.Errors[0].find("not enough free space"), std::string::npos) << Seen.Errors[0];
  EXPECT_EQ(queries, 2) << "the engine's repair ran";
  EXPECT_EQ(Seen.Messages, std::vector<int>{18});
  EXPECT_EQ(AttOf(c->Data), std::vector<bool>{true}) << "the bookkeeping ran";
  EXPECT_EQ(AttachmentsOf(c->Attach), (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));
}

TEST_F(NoteBaseMaintenance, AFailedRepairPassesOnWithTheBaseConnectedAndNothingDeleted) {
  MakeBase({false}, {1, 2});
  auto c = OpenData();
  {
    TFreeSpace space([](const std::string&) -> int64_t { return 0; });
    EXPECT_THROW(RepairBase(c->Base(), Seen.Hooks()), std::exception);
  }
  EXPECT_TRUE(c->Database.GetConnected());
  EXPECT_EQ(Seen.RepairsRan, 1) << "the switch /repair is cleared whatever happened";
  EXPECT_TRUE(Seen.Messages.empty()) << "no errors were fixed";
  EXPECT_EQ(Seen.Progress, (std::vector<std::string>{"show 1039", "close"}));
  EXPECT_EQ(AttOf(c->Data), std::vector<bool>{false});
  EXPECT_EQ(AttachmentsOf(c->Attach).size(), 2u);
}

TEST_F(NoteBaseMaintenance, CompactGivesBackFreedPagesAndReopensTheTablesOnTheRecord) {
  {
    test::TComponents c("Maker", FileName);
    CreateBaseFile(c.Base(), FileName);
    for (int32_t n = 1; n <= 40; ++n) {
      test::AddNote(c.Data, n, 1, n, u"note");
      c.Data.Edit();
      datasettest::WriteBlob(c.Data, "Data", Noise(8'000, static_cast<uint32_t>(n)));
      c.Data.Post();
    }
    // The first 30 go: their pages are free inside the file, not at its end.
    c.Data.First();
    while (c.Data.FieldByName("Idx")->GetAsInteger() <= 30) c.Data.Delete();
    c.Icons.Close();
    c.Icons.DeleteTable();
  }
  const auto before = std::filesystem::file_size(FileName);
  auto c = OpenData();

  c->Config.Open();
  c->Data.SetRecNo(7);
  CompactBase(c->Base(), Seen.Hooks());
  EXPECT_EQ(Seen.Progress, (std::vector<std::string>{"show 1038", "close"})) << "...compacting database...";
  EXPECT_LT(std::filesystem::file_size(FileName) + 30 * 7'000, before) << "the 30 bodies' pages are given back";
  ASSERT_TRUE(c->Data.GetActive());
  EXPECT_EQ(c->Data.GetRecNo(), 7);
  EXPECT_EQ(c->Data.FieldByName("Idx")->GetAsInteger(), 37);
  EXPECT_EQ(datasettest::ReadBlob(c->Data, "Data"), Noise(8'000, 37));
  EXPECT_TRUE(c->Config.GetActive());
  EXPECT_TRUE(c->Attach.GetActive()) << "opened because the base has it";
  EXPECT_FALSE(c->Icons.GetActive());
  EXPECT_FALSE(c->Database.TableExists("icons")) << "a missing table is not made";
}

TEST_F(NoteBaseMaintenance, AFailedCompactStillReopensTheTablesBeforeItsErrorPassesOn) {
  MakeBase({false, false, false}, {1});
  auto c = OpenData();
  c->Data.SetRecNo(2);
  {
    TFreeSpace space([](const std::string&) -> int64_t { return 0; });
    EXPECT_EQ(localtest::RaisedCode([&] { CompactBase(c->Base(), Seen.Hooks()); }), 20303);
  }
  EXPECT_EQ(Seen.Progress, (std::vector<std::string>{"show 1038", "close"})) << "closed before the error passes on";
  for (TKDRTable* t : {&c->Data, &c->Config, &c->Attach, &c->Icons}) EXPECT_TRUE(t->GetActive()) << t->GetTableName();
  EXPECT_EQ(c->Data.GetRecNo(), 2);
  EXPECT_EQ(c->Data.GetRecordCount(), 3);
  EXPECT_FALSE(std::filesystem::exists(FileName + ".tmp"));
}

}  // namespace
}  // namespace qbx
