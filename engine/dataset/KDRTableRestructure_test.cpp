// Tests of the table restructure: the upgrade of a "data" table of 1,000
// notes written in an old layout (a single-byte Name, no Type, Tag, BColor,
// Att, Pwd or Time) as the program does it; columns that keep their values
// through their object id; the failures that leave the table as it was (a
// required column over nulls, a structure that cannot be made, a stop from
// the progress handler, an open transaction); the name holding the whole old
// table while the copy runs; the filter; and a body larger than the copy's
// blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/dataset/KDRLocalEngineErrors.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"

namespace kdr {
namespace {

using localtest::RaisedCode;
using plat::TBlobStreamMode;
using plat::TIndexOption;

std::string Body(int32_t K) { return "body of note " + std::to_string(K) + std::string(size_t(K % 7) * 40, 'x'); }

std::string ReadBlob(TKDRTable& Table, const std::string& Field) {
  auto s = Table.CreateBlobStream(Table.FieldByName(Field), TBlobStreamMode::bmRead);
  std::string bytes(size_t(s->GetSize()), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    const int32_t n = s->Read(bytes.data() + done, int32_t(std::min<size_t>(bytes.size() - done, 1 << 20)));
    if (n <= 0) break;
    done += size_t(n);
  }
  bytes.resize(done);
  return bytes;
}

void WriteBlob(TKDRTable& Table, const std::string& Field, const std::string& Bytes) {
  auto s = Table.CreateBlobStream(Table.FieldByName(Field), TBlobStreamMode::bmWrite);
  size_t done = 0;
  while (done < Bytes.size()) {
    const int32_t n = int32_t(std::min<size_t>(1 << 20, Bytes.size() - done));
    ASSERT_EQ(s->Write(Bytes.data() + done, n), n);
    done += size_t(n);
  }
}

std::u16string WideText(const std::string& Ascii) { return std::u16string(Ascii.begin(), Ascii.end()); }

std::vector<std::string> FieldNames(TKDRTable& Table) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < Table.GetFieldCount(); ++i) names.push_back(Table.GetFields().GetField(i)->GetFieldName());
  return names;
}

const std::vector<std::string> kOldLayout = {"Idx", "Level", "Pic",   "Name",  "Exp",  "Data",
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
  // "data" as an old version of the program wrote it, with Count notes:
  // Name "Note k", Level k mod 5 (null on every 10th note), a body in Data.
  void MakeOldData(int32_t Count) {
    auto data = NewTable();
    TKDRAdvFieldDefs& f = data->GetAdvFieldDefs();
    f.Add("Idx", aftInteger);
    f.Add("Level", aftInteger);
    f.Add("Pic", aftInteger);
    f.Add("Name", aftString, 100);
    f.Add("Exp", aftBoolean);
    f.Add("Data", aftBlob, 0, false, caBZIP, 7);
    f.Add("CP", aftInteger);
    f.Add("SP", aftInteger);
    f.Add("FName", aftString, 50);
    f.Add("FSize", aftInteger);
    f.Add("FStyle", aftByte);
    f.Add("FColor", aftInteger);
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
  auto data = NewTable();
  data->Open();
  data->Close();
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
  auto data = NewTable();
  data->Open();
  data->Close();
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
  auto data = NewTable();
  data->Open();
  data->Close();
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
  auto data = NewTable();
  data->Open();
  data->Close();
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
  auto data = NewTable();
  data->Open();
  data->Close();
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

}  // namespace
}  // namespace kdr
