// Tests of the whole-table copies: CopyTable within the database, into
// memory and into another file, with its refusals and progress range;
// ImportTable from a dataset of rows with and without index entries and
// from a table; ExportTable into a table the caller creates.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/KDRDBTestDataSet.h"
#include "engine/dataset/KDRTableTestUtil.h"
#include "engine/dataset/KDRLocalEngineTestUtil.h"
#include "engine/dataset/KDRTable.h"
#include "platform/AnsiText.h"

namespace kdr {
namespace {

using localtest::RaisedCode;
using plat::Variant;

// Gives each test a table "data" with 40 notes in database "Notes", held by a component that is
// still closed. Tests that need it open do so themselves, which lets them check that a copy gives
// back either state.
struct TableCopy : datasettest::TNoteBaseFixture {
  static constexpr int32_t Count = 40;
  void SetUp() override {
    datasettest::TNoteBaseFixture::SetUp();
    MakeNotes(Count);
    Data = datasettest::NewTable("Notes", "data");
  }
  void TearDown() override {
    // The table component goes first, before the base fixture takes down what it works on.
    Data.reset();
    datasettest::TNoteBaseFixture::TearDown();
  }
  // Idx and Name of every record of a table, sorted.
  static std::vector<std::string> Rows(TKDRTable& Table) {
    // A closed table is opened and closed again. An open one is left at its end, so a test that
    // depends on the current record must set it again. Sorting makes the result independent of the
    // active index.
    const bool wasOpen = Table.GetActive();
    if (!wasOpen) Table.Open();
    std::vector<std::string> rows;
    for (Table.First(); !Table.GetEOF(); Table.Next())
      rows.push_back(Table.FieldByName("Idx")->GetAsString() + ":" + Table.FieldByName("Name")->GetAsString());
    if (!wasOpen) Table.Close();
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  static std::vector<std::string> IndexNames(TKDRTable& Table) {
    // Marking the definitions as not up to date makes Update read them from the table again
    // instead of keeping the list it has.
    Table.GetIndexDefs().SetUpdated(false);
    Table.GetIndexDefs().Update();
    std::vector<std::string> names;
    for (int32_t i = 0; i < Table.GetIndexDefs().GetCount(); ++i) names.push_back(Table.GetIndexDefs()[i].Name);
    return names;
  }

  std::unique_ptr<TKDRTable> Data;
};

// Covers the open half of the place-keeping: the source is closed and reopened during the copy,
// yet must come back to record 10. With "Primary" active, record number 10 is also the note with
// Idx 10, so the field value proves the position.
TEST_F(TableCopy, AnOpenTableStaysOnItsRecordAndTheCopyHasItsRecordsAndLastingIndexes) {
  Data->SetIndexName("Primary");
  Data->Open();
  bool created = false;
  Data->FindOrCreateIndex({"Name"}, {"ASC"}, {"CASE"}, created);
  ASSERT_TRUE(created);
  Data->SetIndexName("Primary");
  Data->SetRecNo(10);
  ASSERT_EQ(Data->FieldByName("Idx")->GetAsInteger(), 10);
  const std::vector<std::string> expected = Rows(*Data);
  // Reading the rows moved the table to its end, so the position is set once more before the copy.
  Data->SetRecNo(10);

  EXPECT_TRUE(Data->CopyTable("data2"));
  EXPECT_TRUE(Data->GetActive());
  EXPECT_EQ(Data->FieldByName("Idx")->GetAsInteger(), 10);

  auto copy = datasettest::NewTable("Notes", "data2");
  EXPECT_EQ(Rows(*copy), expected);
  // The temporary index made on the source is not copied.
  EXPECT_EQ(IndexNames(*copy), (std::vector<std::string>{"Primary", "ByLevel"}));
}

// The closed half: the source is opened for the copy and must be closed afterwards. CopyIndexes is
// false here, so the copy has all 40 records but no index.
TEST_F(TableCopy, AClosedTableStaysClosed) {
  std::string log;
  bool cont = true;
  EXPECT_TRUE(Data->CopyTable("data2", log, cont, "", "", false, false, false, 0, 100));
  EXPECT_FALSE(Data->GetActive());
  EXPECT_EQ(log, "");
  auto copy = datasettest::NewTable("Notes", "data2");
  EXPECT_TRUE(IndexNames(*copy).empty());
  copy->Open();
  EXPECT_EQ(copy->GetRecordCount(), Count);
}

// The table in the way has other fields and one record, 777, so its record count shows whether it
// was touched. The three calls cover the raised error, the refusal as log text and the overwrite.
TEST_F(TableCopy, AnExistingTableIsRefusedUntouchedUnlessOverwritten) {
  auto other = datasettest::NewTable("Notes", "data2");
  other->GetAdvFieldDefs().Add("Idx", aftInteger);
  other->GetAdvFieldDefs().Add("Name", aftWideString, 20);
  other->CreateTable();
  other->Open();
  other->AppendRecord({Variant::FromInteger(777), Variant::FromUString(u"kept")});
  other->Close();

  EXPECT_EQ(RaisedCode([&] { Data->CopyTable("data2"); }), 30448);
  other->Open();
  // Still one record: the refusal comes before anything is deleted or created.
  EXPECT_EQ(other->GetRecordCount(), 1);
  other->Close();

  std::string log;
  bool cont = true;
  EXPECT_FALSE(Data->CopyTable("data2", log, cont, "", "", true, false, true, 0, 100));
  EXPECT_EQ(log, "Table '" + FileName + ".data' already exists");

  log.clear();
  EXPECT_TRUE(Data->CopyTable("data2", log, cont, "", "", false, true, true, 0, 100));
  // The 40 copied records have replaced the single one, and the same component reads them after
  // reopening.
  EXPECT_EQ(Rows(*other).size(), size_t(Count));
}

// The same table is reached in two ways: by the name in another case with no file given, and by
// the full file name, which goes through a temporary database component. Both must be recognised,
// and all 40 records must still be there.
TEST_F(TableCopy, ACopyOntoItselfIsRefused) {
  EXPECT_EQ(RaisedCode([&] { Data->CopyTable("DATA"); }), 30447);
  std::string log;
  bool cont = true;
  EXPECT_FALSE(Data->CopyTable("Data", log, cont, FileName, "", true, false, true, 0, 100));
  EXPECT_EQ(log, "Cannot copy table '" + FileName + ".data' into it self");
  EXPECT_EQ(Rows(*Data).size(), size_t(Count));
}

TEST_F(TableCopy, IntoMemory) {
  EXPECT_TRUE(Data->CopyTable("memcopy", "MEMORY"));
  auto mem = std::make_unique<TKDRTable>();
  mem->SetDatabaseName("MEMORY");
  mem->SetTableName("memcopy");
  mem->Open();
  EXPECT_EQ(mem->GetRecordCount(), Count);
  mem->Close();
  // The second copy meets the table made by the first. In memory this has a code of its own, 10515
  // instead of 30448.
  EXPECT_EQ(RaisedCode([&] { Data->CopyTable("memcopy", "MEMORY"); }), 10515);
  // The table is removed by hand, since it belongs to the memory database and not to the fixture's
  // file.
  mem->DeleteTable();
}

// The other file is encrypted with a password, so the copy only succeeds if the password reaches
// the temporary component. The table name may equal the source's because the files differ.
TEST_F(TableCopy, IntoAnotherDatabaseFile) {
  const std::string other = Dir / "other.vqx";
  CreateFile(other, "secret", TKDRCryptoAlgorithm::craTwofish_256);
  EXPECT_TRUE(Data->CopyTable("data", other, "secret"));

  auto d = maintest::TEngineFixture::Database("Other", other, "secret");
  d->Open();
  auto copy = datasettest::NewTable("Other", "data");
  EXPECT_EQ(Rows(*copy), Rows(*Data));
  d->Close();

  // A file that will not open: the error, or with IgnoreErrors a line.
  const std::string missing = Dir / "missing.vqx";
  EXPECT_EQ(maintest::RaisedMessage([&] { Data->CopyTable("data", missing, ""); }),
            "Database file '" + missing + "' does not exist");
  std::string log;
  bool cont = true;
  // The file exists but the password is wrong. Only the start of the message is compared, as the
  // rest is the engine's own error text.
  EXPECT_FALSE(Data->CopyTable("data", log, cont, other, "wrong", true, false, true, 0, 100));
  EXPECT_EQ(log.rfind("Cannot open database '" + other + "': '", 0), 0u) << log;
  // An early return also goes through the closing object, so the source is closed again as it was
  // before the call.
  EXPECT_FALSE(Data->GetActive());
}

// The handler stops the copy at its third call. Three values seen in total prove that it is not
// called again after that, and each has to lie between 40 and 60.
TEST_F(TableCopy, ProgressStaysWithinItsRangeAndAStopStillMakesTheTable) {
  std::vector<int32_t> seen;
  Data->OnCopyProgress = [&](plat::TComponent* Sender, int32_t Percent, bool& Continue) {
    EXPECT_EQ(Sender, Data.get());
    seen.push_back(Percent);
    if (seen.size() == 3) Continue = false;
  };
  std::string log;
  bool cont = true;
  // The result is true despite the stop, because the table was made. The caller learns of the stop
  // from cont and the log.
  EXPECT_TRUE(Data->CopyTable("data2", log, cont, "", "", false, false, true, 40, 60));
  EXPECT_FALSE(cont);
  EXPECT_EQ(log, "Terminated by User.\r\n");
  ASSERT_EQ(seen.size(), 3u);
  for (int32_t p : seen) {
    EXPECT_GE(p, 40);
    EXPECT_LE(p, 60);
  }
  auto copy = datasettest::NewTable("Notes", "data2");
  EXPECT_TRUE(copy->GetExists());
}

TEST_F(TableCopy, ADefinitionWithoutFieldObjectIsRefusedBeforeAnythingIsMade) {
  // Persistent fields that leave all but Idx out.
  Data->GetFieldDefs().Update();
  // With one field object added by hand the others are not made on opening, so "Name" has a
  // definition but no field object, which is the case refused with 20297.
  Data->AddField(Data->GetFieldDefs().Find("Idx").CreateField());
  bool beforeCalled = false;
  Data->BeforeCopy = [&](plat::TComponent*) { beforeCalled = true; };
  EXPECT_EQ(RaisedCode([&] { Data->CopyTable("data2"); }), 20297);
  EXPECT_FALSE(beforeCalled);
  EXPECT_FALSE(datasettest::NewTable("Notes", "data2")->GetExists());
}

// A dataset of rows with three fields.
void FillRows(plat::testing::TVectorDataSet& Rows, int32_t Count) {
  Rows.Columns().Add("Id", plat::ftInteger);
  Rows.Columns().Add("Title", plat::ftString, 30);
  Rows.Columns().Add("Weight", plat::ftFloat);
  for (int32_t i = 1; i <= Count; ++i)
    Rows.AddRow({Variant::FromInteger(i), Variant::FromAnsi(plat::Utf8ToAnsi("row " + std::to_string(i))),
                 Variant::FromDouble(i / 4.0)});
  Rows.Open();
}

// No index entries are passed, so the table gets none. The log starts with text to show that only
// a change to it counts as failure.
TEST_F(TableCopy, ImportFromADatasetOfRows) {
  plat::testing::TVectorDataSet rows;
  FillRows(rows, 25);
  auto t = datasettest::NewTable("Notes", "imported");
  std::string log = "before";
  EXPECT_TRUE(t->ImportTable(rows, log));
  EXPECT_EQ(log, "before");
  EXPECT_FALSE(t->GetActive());
  EXPECT_TRUE(IndexNames(*t).empty());
  t->Open();
  ASSERT_EQ(t->GetFieldCount(), 3);
  EXPECT_EQ(t->GetFields()[1]->GetFieldName(), "Title");
  EXPECT_EQ(t->GetRecordCount(), 25);
  t->Last();
  EXPECT_EQ(t->FieldByName("Title")->GetAsString(), "row 25");
  // The last row has Id 25, and its weight is 25 / 4.0 = 6.25, which a double holds exactly.
  EXPECT_DOUBLE_EQ(t->FieldByName("Weight")->GetAsFloat(), 6.25);
}

// One entry for each path: no name, no fields, and a complete descending one. The entry without
// fields makes the result false, but the other two indexes and all five rows are there.
TEST_F(TableCopy, ImportSkipsAnIndexEntryWithoutFieldsAndNamesAnUnnamedOne) {
  plat::testing::TVectorDataSet rows;
  FillRows(rows, 5);
  plat::TIndexDefs indexes(nullptr);
  indexes.Add("", "Id", plat::TIndexOption::ixPrimary | plat::TIndexOption::ixUnique);
  indexes.Add("ByExpr", "", 0);
  indexes.Add("ByTitle", "Title", uint8_t(plat::TIndexOption::ixDescending)).DescFields = "Title";
  auto t = datasettest::NewTable("Notes", "imported");
  std::string log;
  EXPECT_FALSE(t->ImportTable(rows, log, &indexes));
  EXPECT_EQ(log, "Cannot import index 'ByExpr'. Index type is not supported, index skipped");
  EXPECT_EQ(IndexNames(*t), (std::vector<std::string>{"idxPrimaryKey", "ByTitle"}));
  t->SetIndexName("ByTitle");
  t->Open();
  EXPECT_EQ(t->GetRecordCount(), 5);
  // Descending by title puts "row 5" first. With single-digit numbers, text order and number order
  // agree.
  EXPECT_EQ(t->FieldByName("Title")->GetAsString(), "row 5");
}

TEST_F(TableCopy, ImportFromATableTakesItsStructureAndAFailingCreateIsALine) {
  auto t = datasettest::NewTable("Notes", "imported");
  Data->Open();
  EXPECT_TRUE(t->ImportTable(*Data));
  EXPECT_EQ(IndexNames(*t), (std::vector<std::string>{"Primary", "ByLevel"}));
  EXPECT_EQ(Rows(*t), Rows(*Data));

  // The same name again: the table exists, so the create fails.
  std::string log;
  // The first import closed the table at its end, so this one gets as far as the create, which
  // fails on the existing name.
  EXPECT_FALSE(t->ImportTable(*Data, log));
  EXPECT_EQ(log.rfind("Error importing table. Cannot create table due to error: ", 0), 0u) << log;
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
}

// The first export checks that the source returns to record 7 and that the rows arrive. The second
// has a create function that throws, which must become one log line and not an exception.
TEST_F(TableCopy, ExportIntoATableTheCallerCreates) {
  Data->SetIndexName("Primary");
  Data->Open();
  Data->SetRecNo(7);
  auto dest = datasettest::NewTable("Notes", "exported");
  std::string log;
  EXPECT_TRUE(Data->ExportTable(*dest, [&] { dest->CreateTable(); }, log));
  EXPECT_EQ(log, "");
  EXPECT_EQ(Data->FieldByName("Idx")->GetAsInteger(), 7);
  // The export leaves the destination open. Closing it makes Rows open it afresh and read what was
  // stored.
  dest->Close();
  EXPECT_EQ(Rows(*dest), Rows(*Data));

  auto refused = datasettest::NewTable("Notes", "exported2");
  EXPECT_FALSE(Data->ExportTable(*refused, [] { throw plat::Exception("no room"); }, log));
  EXPECT_EQ(log, "Error exporting table. Cannot create table due to error: no room\r\n");
  EXPECT_TRUE(Data->GetActive());
}

}  // namespace
}  // namespace kdr
