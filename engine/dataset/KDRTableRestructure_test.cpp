// Tests of the table restructure: the upgrade of a "data" table of 1,000
// notes written in an old layout (a single-byte Name, no Type, Tag, BColor,
// Att, Pwd or Time) as the program does it; columns that keep their values
// through their object id; the failures that leave the table as it was (a
// required column over nulls, a structure that cannot be made, a stop from
// the progress handler, an open transaction); the name holding the whole old
// table while the copy runs; the filter; and a restructure killed at random
// points, after which "data" is whole in the old layout or the new one.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/dataset/KDRLocalEngineErrors.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"
#include "engine/foundation/KDRCursorSession.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/tables/KDRTwoProcessTestUtil.h"

namespace kdr {
namespace {

using datasettest::ReadBlob;
using datasettest::WriteBlob;
using localtest::RaisedCode;
using plat::TBlobStreamMode;
using plat::TIndexOption;

std::string Body(int32_t K) { return "body of note " + std::to_string(K) + std::string(size_t(K % 7) * 40, 'x'); }

std::u16string WideText(const std::string& Ascii) { return std::u16string(Ascii.begin(), Ascii.end()); }

std::vector<std::string> FieldNames(TKDRTable& Table) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < Table.GetFieldCount(); ++i) names.push_back(Table.GetFields().GetField(i)->GetFieldName());
  return names;
}

// The columns of "data" as an old version of the program made them.
struct TOldColumn {
  const char* Name;
  TKDRAdvancedFieldType Type;
  int32_t Size;
};
const TOldColumn kOldColumns[] = {{"Idx", aftInteger, 0},   {"Level", aftInteger, 0}, {"Pic", aftInteger, 0},
                                  {"Name", aftString, 100}, {"Exp", aftBoolean, 0},   {"Data", aftBlob, 0},
                                  {"CP", aftInteger, 0},    {"SP", aftInteger, 0},    {"FName", aftString, 50},
                                  {"FSize", aftInteger, 0}, {"FStyle", aftByte, 0},   {"FColor", aftInteger, 0}};
const std::vector<std::string> kOldLayout = {"Idx", "Level", "Pic",   "Name",  "Exp",    "Data",
                                             "CP",  "SP",    "FName", "FSize", "FStyle", "FColor"};

struct TableRestructure : datasettest::TNoteBaseFixture {
  void SetUp() override {
    datasettest::TNoteBaseFixture::SetUp();
    Database->Open();
  }
  std::unique_ptr<TKDRTable> NewTable(const std::string& Name = "data") {
    auto t = std::make_unique<TKDRTable>();
    t->SetDatabaseName("Notes");
    t->SetTableName(Name);
    return t;
  }
  // "data", opened and closed again, so that its working copy holds its structure.
  std::unique_ptr<TKDRTable> DataWithWorkingCopy() {
    auto data = NewTable();
    data->Open();
    data->Close();
    return data;
  }
  // "data" as an old version of the program wrote it, with Count notes:
  // Name "Note k", Level k mod 5 (null on every 10th note), a body in Data.
  void MakeOldData(int32_t Count) {
    auto data = NewTable();
    for (const TOldColumn& c : kOldColumns) data->GetAdvFieldDefs().Add(c.Name, c.Type, c.Size);
    data->GetAdvFieldDefs().Find("Data")->SetBLOBCompressionAlgorithm(caBZIP);
    data->GetAdvFieldDefs().Find("Data")->SetBLOBCompressionMode(7);
    data->CreateTable();
    data->AddIndex("Primary", "Idx", TIndexOption::ixPrimary | TIndexOption::ixUnique);
    data->Open();
    Database->StartTransaction();
    for (int32_t k = 1; k <= Count; ++k) {
      data->Append();
      data->FieldByName("Idx")->SetAsInteger(k);
      if (k % 10 != 0) data->FieldByName("Level")->SetAsInteger(k % 5);
      data->FieldByName("Name")->SetAsString("Note " + std::to_string(k));
      data->FieldByName("FName")->SetAsString("Tahoma");
      WriteBlob(*data, "Data", Body(k));
      data->Post();
    }
    Database->Commit();
    data->Close();
  }
  // Every table of the database but "data".
  std::vector<std::string> OtherTables() {
    std::vector<std::string> names, other;
    Database->GetTablesList(names);
    for (const std::string& n : names)
      if (n != "data") other.push_back(n);
    return other;
  }
  // Reads every note of "data" in Idx order and checks what an old note held.
  void ExpectOldValues(TKDRTable& Data, int32_t Count, const std::string& LevelField = "Level") {
    Data.SetIndexName("Primary");
    ASSERT_EQ(Data.GetRecordCount(), Count);
    int32_t k = 0;
    for (Data.First(); !Data.GetEOF(); Data.Next()) {
      ++k;
      ASSERT_EQ(Data.FieldByName("Idx")->GetAsInteger(), k);
      if (k % 10 == 0) ASSERT_TRUE(Data.FieldByName(LevelField)->IsNull()) << k;
      else ASSERT_EQ(Data.FieldByName(LevelField)->GetAsInteger(), k % 5) << k;
      ASSERT_EQ(ReadBlob(Data, "Data"), Body(k)) << k;
      ASSERT_EQ(Data.FieldByName("FName")->GetAsString(), "Tahoma");
    }
    EXPECT_EQ(k, Count);
  }
};

TEST_F(TableRestructure, OldNoteBaseIsUpgradedKeepingEveryNote) {
  MakeOldData(1000);
  auto data = NewTable();

  // The Name upgrade: the single-byte Name moves aside, a wide Name and Type
  // join, the values are carried over, and the old column goes.
  data->RenameField("Name", "Name1");
  data->Open();
  data->Close();
  data->GetRestructureFieldDefs().Add("Name", aftWideString, 200);
  data->GetRestructureFieldDefs().Add("Type", aftByte);
  std::string log;
  ASSERT_TRUE(data->RestructureTable(log)) << log;
  EXPECT_EQ(log, "");
  data->Open();
  data->SetIndexName("Primary");
  for (data->First(); !data->GetEOF(); data->Next()) {
    data->Edit();
    data->FieldByName("Name")->SetAsWideString(data->FieldByName("Name1")->GetAsWideString());
    data->FieldByName("Type")->SetAsInteger(1);
    data->Post();
  }
  data->Close();
  data->GetRestructureFieldDefs().DeleteFieldDef("Name1");
  ASSERT_TRUE(data->RestructureTable(log)) << log;

  // The later fields, in their historical order, with their values.
  data->GetRestructureFieldDefs().Add("Tag", aftInteger);
  data->GetRestructureFieldDefs().Add("BColor", aftInteger);
  data->GetRestructureFieldDefs().Add("Att", aftBoolean);
  data->GetRestructureFieldDefs().Add("Pwd", aftBoolean);
  data->GetRestructureFieldDefs().Add("Time", aftDateTime);
  ASSERT_TRUE(data->RestructureTable(log)) << log;
  data->Open();
  data->SetIndexName("Primary");
  for (data->First(); !data->GetEOF(); data->Next()) {
    data->Edit();
    data->FieldByName("Tag")->SetAsInteger(data->FieldByName("Idx")->GetAsInteger());
    data->FieldByName("BColor")->SetAsInteger(0x1FFFFFFF);
    data->FieldByName("Att")->SetAsBoolean(false);
    data->FieldByName("Pwd")->SetAsBoolean(false);
    data->FieldByName("Time")->SetAsDateTime(46000.5);
    data->Post();
  }
  data->Close();

  auto check = NewTable();
  check->Open();
  EXPECT_EQ(FieldNames(*check),
            (std::vector<std::string>{"Idx", "Level", "Pic", "Exp", "Data", "CP", "SP", "FName", "FSize", "FStyle",
                                      "FColor", "Name", "Type", "Tag", "BColor", "Att", "Pwd", "Time"}));
  EXPECT_EQ(check->GetAdvFieldDefs().Find("Name")->GetDataType(), aftWideString);
  EXPECT_EQ(check->GetAdvFieldDefs().Find("Name")->GetSize(), 200);
  EXPECT_EQ(check->GetAdvFieldDefs().Find("Data")->GetBLOBCompressionAlgorithm(), caBZIP);
  EXPECT_EQ(check->GetIndexDefs().Find("Primary").Fields, "Idx");
  ExpectOldValues(*check, 1000);
  int32_t k = 0;
  for (check->First(); !check->GetEOF(); check->Next()) {
    ++k;
    ASSERT_EQ(check->FieldByName("Name")->GetAsWideString(), WideText("Note " + std::to_string(k)));
    ASSERT_EQ(check->FieldByName("Type")->GetAsInteger(), 1);
    ASSERT_EQ(check->FieldByName("Tag")->GetAsInteger(), k);
    ASSERT_EQ(check->FieldByName("BColor")->GetAsInteger(), 0x1FFFFFFF);
  }
  EXPECT_TRUE(OtherTables().empty());
}

TEST_F(TableRestructure, ColumnsPairByObjectIdThenByName) {
  MakeOldData(50);
  auto data = DataWithWorkingCopy();
  TKDRAdvFieldDefs& defs = data->GetRestructureFieldDefs();
  // Renamed: keeps its values. Dropped: gone. Added: empty. A new column
  // named like a dropped one is paired by name.
  defs.Find("Level")->SetName("Depth");
  defs.DeleteFieldDef("Pic");
  defs.Add("Extra", aftInteger);
  defs.DeleteFieldDef("CP");
  defs.Add("CP", aftLargeint);
  std::string log;
  ASSERT_TRUE(data->RestructureTable(log)) << log;
  EXPECT_EQ(data->GetTableName(), "data");

  data->Open();
  EXPECT_EQ(data->FindField("Level"), nullptr);
  EXPECT_EQ(data->FindField("Pic"), nullptr);
  ExpectOldValues(*data, 50, "Depth");
  for (data->First(); !data->GetEOF(); data->Next()) ASSERT_TRUE(data->FieldByName("Extra")->IsNull());
  // Opening refilled the working copy from the new structure.
  EXPECT_EQ(data->GetRestructureFieldDefs().Find("Depth")->GetObjectID(),
            data->GetAdvFieldDefs().Find("Depth")->GetObjectID());
  data->Close();
  EXPECT_TRUE(OtherTables().empty());
}

TEST_F(TableRestructure, RequiredColumnOverNullsLeavesTheTableAsItWas) {
  MakeOldData(40);
  auto data = DataWithWorkingCopy();
  data->GetRestructureFieldDefs().Find("Level")->SetRequired(true);
  std::string log;
  // Note 10 is the first whose Level is null.
  EXPECT_THROW(data->RestructureTable(log), plat::Exception);
  EXPECT_EQ(log.rfind("Error copying table \"data\". Record #10 was not imported due to error: ", 0), 0u) << log;
  EXPECT_EQ(data->GetTableName(), "data");
  EXPECT_FALSE(data->GetActive());
  EXPECT_TRUE(OtherTables().empty());

  auto check = NewTable();
  check->Open();
  EXPECT_EQ(FieldNames(*check), kOldLayout);
  EXPECT_FALSE(check->GetAdvFieldDefs().Find("Level")->GetRequired());
  ExpectOldValues(*check, 40);
}

TEST_F(TableRestructure, StructureThatCannotBeMadeGivesFalseAndOneLine) {
  MakeOldData(20);
  auto data = DataWithWorkingCopy();
  data->GetRestructureFieldDefs().Add("Caption", aftString, 0);
  std::string log = "earlier\r\n";
  EXPECT_FALSE(data->RestructureTable(log));
  const std::string prefix = "earlier\r\nError restructuring table. Cannot create table due to error: ";
  EXPECT_EQ(log.rfind(prefix, 0), 0u) << log;
  EXPECT_NE(log.find("30453"), std::string::npos) << log;
  EXPECT_EQ(log.find("\r\n", prefix.size()), log.size() - 2) << log;
  EXPECT_EQ(data->GetTableName(), "data");
  EXPECT_TRUE(OtherTables().empty());
  auto check = NewTable();
  check->Open();
  EXPECT_EQ(FieldNames(*check), kOldLayout);
  ExpectOldValues(*check, 20);
}

TEST_F(TableRestructure, ProgressStaysBelowOneHundredAndAStopChangesNothing) {
  MakeOldData(300);
  auto data = DataWithWorkingCopy();
  data->GetRestructureFieldDefs().Add("Tag", aftInteger);
  std::vector<int32_t> percents;
  std::vector<plat::TComponent*> senders;
  int32_t stopAt = 0;
  data->BeforeRestructure = [&](plat::TComponent* Sender) { senders.push_back(Sender); };
  data->AfterRestructure = [&](plat::TComponent* Sender) { senders.push_back(Sender); };
  data->OnRestructureProgress = [&](plat::TComponent*, int32_t Percent, bool& Continue) {
    percents.push_back(Percent);
    if (int32_t(percents.size()) == stopAt) Continue = false;
  };

  stopAt = 3;
  std::string log;
  EXPECT_FALSE(data->RestructureTable(log));
  EXPECT_EQ(log, "Terminated by User.\r\n");
  EXPECT_EQ(percents.size(), 3u);
  EXPECT_EQ(senders, (std::vector<plat::TComponent*>{data.get(), data.get()}));
  EXPECT_TRUE(OtherTables().empty());
  {
    auto check = NewTable();
    check->Open();
    EXPECT_EQ(FieldNames(*check), kOldLayout);
    ExpectOldValues(*check, 300);
  }

  percents.clear();
  stopAt = 0;
  log.clear();
  // The working copy was kept: the same call now completes.
  ASSERT_TRUE(data->RestructureTable(log)) << log;
  ASSERT_FALSE(percents.empty());
  EXPECT_GE(*std::min_element(percents.begin(), percents.end()), 0);
  EXPECT_LE(*std::max_element(percents.begin(), percents.end()), 99);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  data->Open();
  EXPECT_NE(data->FindField("Tag"), nullptr);
}

TEST_F(TableRestructure, NameHoldsTheWholeOldTableWhileTheCopyRuns) {
  MakeOldData(200);
  auto data = DataWithWorkingCopy();
  data->GetRestructureFieldDefs().Add("Tag", aftInteger);
  int32_t calls = 0;
  data->OnRestructureProgress = [&](plat::TComponent*, int32_t, bool&) {
    if (++calls != 5) return;
    // Another component looking at "data" half way through sees all of it.
    auto other = NewTable();
    other->Open();
    EXPECT_EQ(FieldNames(*other), kOldLayout);
    EXPECT_EQ(other->GetRecordCount(), 200);
  };
  std::string log;
  ASSERT_TRUE(data->RestructureTable(log)) << log;
  EXPECT_GT(calls, 5);
}

TEST_F(TableRestructure, FilteredTableCopiesEveryRecord) {
  MakeOldData(30);
  auto data = NewTable();
  data->SetFilter("Idx > 25");
  data->SetFiltered(true);
  data->Open();
  ASSERT_EQ(data->GetRecordCount(), 5);
  data->Close();
  data->GetRestructureFieldDefs().Add("Tag", aftInteger);
  ASSERT_TRUE(data->RestructureTable());
  EXPECT_TRUE(data->GetFiltered());
  data->Open();
  EXPECT_EQ(data->GetRecordCount(), 5);
  data->Close();
  data->SetFiltered(false);
  data->Open();
  EXPECT_EQ(data->GetRecordCount(), 30);
}

TEST_F(TableRestructure, RefusalsBeforeAnythingChanges) {
  MakeOldData(10);
  auto data = NewTable();
  data->Open();
  EXPECT_ANY_THROW(data->RestructureTable());
  data->Close();
  Database->StartTransaction();
  EXPECT_EQ(RaisedCode([&] { data->RestructureTable(); }), 20181);
  Database->Rollback();
  EXPECT_TRUE(OtherTables().empty());
}

// How a file looked to a new process after a killed restructure.
enum TCrashOutcome { ocOldLayout = 10, ocNewLayout = 11, ocRepairNeeded = 12 };

TEST_F(TableRestructure, KilledRestructureLeavesTheWholeTableInTheOldOrTheNewLayout) {
  constexpr int32_t kNotes = 100;
  MakeOldData(kNotes);
  Database->Close();
  const std::string base = Dir / "base.vqx";
  std::filesystem::copy_file(FileName, base);
  const uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);

  // Restructures "data" of a fresh copy of the base in a child process: Level
  // becomes Depth and Tag joins. The child kills itself at progress call
  // KillAtCall (0: never); the parent kills it KillAfter after it began
  // (negative: never). The time from start to end comes back.
  auto restructure = [&](const std::string& File, int32_t KillAtCall, std::chrono::microseconds KillAfter) {
    std::filesystem::remove(File);
    std::filesystem::copy_file(base, File);
    int started[2];
    EXPECT_EQ(pipe(started), 0);
    const pid_t pid = twoprocess::StartChild([&] {
      close(started[0]);
      auto writer = maintest::TEngineFixture::Database("Writer", File);
      writer->Open();
      TKDRTable data;
      data.SetDatabaseName("Writer");
      data.SetTableName("data");
      data.Open();
      data.Close();
      data.GetRestructureFieldDefs().Find("Level")->SetName("Depth");
      data.GetRestructureFieldDefs().Add("Tag", aftInteger);
      int32_t calls = 0;
      data.OnRestructureProgress = [&](plat::TComponent*, int32_t, bool&) {
        if (++calls == KillAtCall) raise(SIGKILL);
      };
      char b = 1;
      EXPECT_EQ(write(started[1], &b, 1), 1);
      std::string log;
      EXPECT_TRUE(data.RestructureTable(log)) << log;
    });
    close(started[1]);
    char b = 0;
    EXPECT_EQ(read(started[0], &b, 1), 1);
    close(started[0]);
    const auto begin = std::chrono::steady_clock::now();
    if (KillAfter.count() >= 0) {
      std::this_thread::sleep_for(KillAfter);
      kill(pid, SIGKILL);
    }
    const int status = twoprocess::WaitForChild(pid);
    if (KillAtCall == 0 && KillAfter.count() < 0) {
      EXPECT_EQ(status, 0);
    }
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);
  };
  // Opens the file in a new process: a file that needs repair is reported
  // as such; otherwise "data" must hold every note in one of the two layouts.
  auto outcome = [&](const std::string& File) {
    const pid_t pid = twoprocess::StartChild([&] {
      auto reader = maintest::TEngineFixture::Database("Reader", File);
      reader->SetNoRequestAutoRepair(true);
      reader->Open();
      if (reader->GetHandle()->GetRepairNeeded()) _exit(ocRepairNeeded);
      TKDRTable data;
      data.SetDatabaseName("Reader");
      data.SetTableName("data");
      data.Open();
      const bool isNew = data.FindField("Depth") != nullptr;
      if (isNew) EXPECT_NE(data.FindField("Tag"), nullptr);
      else EXPECT_EQ(FieldNames(data), kOldLayout);
      ExpectOldValues(data, kNotes, isNew ? "Depth" : "Level");
      if (!::testing::Test::HasFailure()) _exit(isNew ? ocNewLayout : ocOldLayout);
    });
    return twoprocess::WaitForChild(pid);
  };

  const std::string file = Dir / "round.vqx";
  const auto whole = restructure(file, 0, std::chrono::microseconds(-1));
  EXPECT_EQ(outcome(file), ocNewLayout);

  // Killed between two records of the copy: the old layout, clean.
  for (int32_t call : {1, 2 + int32_t(random() % 5)}) {
    SCOPED_TRACE("killed at progress call " + std::to_string(call));
    restructure(file, call, std::chrono::microseconds(-1));
    EXPECT_EQ(outcome(file), ocOldLayout);
  }
  // Killed at random moments over the whole run and a little beyond.
  std::uniform_int_distribution<int64_t> moment(0, whole.count() * 11 / 10);
  int32_t seen[3] = {0, 0, 0};
  for (int32_t round = 0; round < 10; ++round) {
    const std::chrono::microseconds at(moment(random));
    SCOPED_TRACE("killed after " + std::to_string(at.count()) + " us of " + std::to_string(whole.count()));
    restructure(file, 0, at);
    const int result = outcome(file);
    ASSERT_TRUE(result == ocOldLayout || result == ocNewLayout || result == ocRepairNeeded) << result;
    ++seen[result - ocOldLayout];
  }
  RecordProperty("old_new_repair", std::to_string(seen[0]) + "/" + std::to_string(seen[1]) + "/" +
                                       std::to_string(seen[2]));
}

TEST_F(TableRestructure, BodyTheEngineCannotTakeFailsTheRestructureInsteadOfEmptyingIt) {
  auto attach = NewTable("attach");
  attach->GetAdvFieldDefs().Add("Idx", aftInteger);
  attach->GetAdvFieldDefs().Add("Data", aftBlob);
  attach->CreateTable();
  attach->Open();
  std::string big(size_t(24) << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char((i * 2654435761u) >> 13);
  attach->Append();
  attach->FieldByName("Idx")->SetAsInteger(1);
  WriteBlob(*attach, "Data", big);
  attach->Post();
  attach->Close();
  attach->GetRestructureFieldDefs().Add("Note", aftWideString, 250);

  // The table core holds a body being read and one being written; below
  // that the new record's body is refused, which must fail the copy.
  std::string log;
  KDRMemoryManager->SetMaxMemorySize(KDRMemoryManager->GetTotalMemAllocated() + (int64_t(40) << 20));
  const int32_t code = RaisedCode([&] { attach->RestructureTable(log); });
  KDRMemoryManager->SetMaxMemorySize(0);
  EXPECT_EQ(code, 30004);
  EXPECT_EQ(log.rfind("Error copying table \"attach\". Record #1, field 'Data' was copied with Null value", 0), 0u)
      << log;
  EXPECT_EQ(OtherTables(), std::vector<std::string>{"attach"});
  attach->Open();
  EXPECT_EQ(attach->FindField("Note"), nullptr);
  EXPECT_TRUE(ReadBlob(*attach, "Data") == big);
  attach->Close();

  // Opening refilled the working copy from the table.
  attach->GetRestructureFieldDefs().Add("Note", aftWideString, 250);
  log.clear();
  ASSERT_TRUE(attach->RestructureTable(log)) << log;
  attach->Open();
  EXPECT_NE(attach->FindField("Note"), nullptr);
  EXPECT_TRUE(ReadBlob(*attach, "Data") == big);
}

TEST_F(TableRestructure, MemoryTableIsRestructuredToo) {
  TKDRTable table;
  table.SetInMemory(true);
  table.SetTableName("scratch");
  table.GetAdvFieldDefs().Add("Idx", aftInteger);
  table.GetAdvFieldDefs().Add("Name", aftString, 20);
  table.CreateTable();
  table.Open();
  for (int32_t k = 1; k <= 20; ++k) {
    table.Append();
    table.FieldByName("Idx")->SetAsInteger(k);
    table.FieldByName("Name")->SetAsString("n" + std::to_string(k));
    table.Post();
  }
  table.Close();
  table.GetRestructureFieldDefs().Find("Name")->SetName("Caption");
  table.GetRestructureFieldDefs().Add("Tag", aftInteger);
  std::string log;
  ASSERT_TRUE(table.RestructureTable(log)) << log;
  table.Open();
  EXPECT_EQ(FieldNames(table), (std::vector<std::string>{"Idx", "Caption", "Tag"}));
  EXPECT_EQ(table.GetRecordCount(), 20);
  for (table.First(); !table.GetEOF(); table.Next())
    ASSERT_EQ(table.FieldByName("Caption")->GetAsString(), "n" + std::to_string(table.FieldByName("Idx")->GetAsInteger()));
  table.Close();
  table.DeleteTable();
}

TEST_F(TableRestructure, TableOpenElsewhereKeepsItsNameAndStructure) {
  MakeOldData(30);
  auto data = DataWithWorkingCopy();
  data->GetRestructureFieldDefs().Add("Tag", aftInteger);
  auto reader = NewTable();
  reader->Open();
  reader->SetRecNo(7);
  // The copy runs; the new table cannot take the name of a table in use.
  EXPECT_EQ(RaisedCode([&] { data->RestructureTable(); }), 20242);
  EXPECT_TRUE(OtherTables().empty());
  EXPECT_EQ(reader->GetRecNo(), 7);
  reader->Close();
  reader->Open();
  EXPECT_EQ(FieldNames(*reader), kOldLayout);
  ExpectOldValues(*reader, 30);
}

}  // namespace
}  // namespace kdr
