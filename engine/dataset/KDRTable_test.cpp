// Tests of the table component on a note base: the application's walk
// through "data" (First to Eof, RecNo over every note, bookmarks across
// indexes, date-times) and its read of "config", the index chosen by name or
// by fields, the definitions read with and without an open table, Exists,
// the refusals of bad input, OpenForRepair and the progress dispatchers.
#include "engine/dataset/KDRTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/foundation/KDRDateFormat.h"

namespace kdr {
namespace {

using localtest::RaisedCode;
using maintest::RaisedMessage;

// Checks how a table component opens, orders, walks and describes the tables of a note base. Tests
// fill "data" through MakeNotes, "attach" through MakeAttachments and "config" by hand, then look
// at the result through a component from NewTable, which starts closed and may name an index. The
// "attach" and "config" records are written with an engine cursor, so the component is tested on
// data it did not write itself. Several tests also count the data sets attached to the database,
// since a failed open or a mere read of definitions must leave none behind.
struct TableComponent : datasettest::TNoteBaseFixture {
  std::unique_ptr<TKDRTable> NewTable(const std::string& Name, const std::string& Index = "") {
    auto t = std::make_unique<TKDRTable>();
    t->SetDatabaseName("Notes");
    t->SetTableName(Name);
    if (!Index.empty()) t->SetIndexName(Index);
    return t;
  }
  // The order of the result is that of the active index, and the table is left at Eof.
  std::vector<int32_t> Column(TKDRTable& Table, const std::string& Field) {
    std::vector<int32_t> values;
    for (Table.First(); !Table.GetEOF(); Table.Next()) values.push_back(Table.FieldByName(Field)->GetAsInteger());
    return values;
  }
  // Table "attach" with (Owner, Idx) pairs, inserted in the given order,
  // and index "ByOwner" on Owner and Idx.
  void MakeAttachments(const std::vector<std::pair<int32_t, int32_t>>& Rows) {
    // Rows hold Owner before Idx, but the table has Idx as field 0 and Owner as field 1, so the
    // two change places on writing. A failing ASSERT returns only from this helper, not from the
    // test that called it.
    TKDRFieldDefs fields;
    localtest::AddFieldDef(fields, "Idx", aftInteger);
    localtest::AddFieldDef(fields, "Owner", aftInteger);
    localtest::AddFieldDef(fields, "FName", aftWideString, 250);
    TKDRIndexDefs indexes;
    localtest::AddIndexDef(indexes, "Primary", "Idx", 20, true);
    TKDRIndexDef* byOwner = indexes.AddCreated();
    byOwner->SetName("ByOwner");
    // Column order counts: Owner before Idx sorts by owner first, and it is the order in which
    // "Owner;Idx" names the index.
    byOwner->SetColumnCount(2);
    byOwner->GetIndexColumn(0)->SetFieldName("Owner");
    byOwner->GetIndexColumn(1)->SetFieldName("Idx");
    datasettest::CreateTable(Database->GetHandle(), "attach", fields, indexes);
    localtest::TTableCursor cursor(Database->GetHandle(), "attach");
    cursor.Open();
    for (const auto& [owner, idx] : Rows) {
      cursor.NewRecord();
      cursor.SetInt(0, idx);
      cursor.SetInt(1, owner);
      ASSERT_TRUE(cursor.Post(true));
    }
  }
};

TEST_F(TableComponent, TheTreeWalksTenThousandNotesByRecordNumber) {
  constexpr int32_t n = 10'000;
  MakeNotes(n);
  auto table = NewTable("data", "Primary");
  table->Open();
  ASSERT_EQ(table->GetRecordCount(), n);
  // The count has to end at n + 1, because a walk that stopped early would still pass the checks
  // inside the loop.
  int32_t expected = 1;
  for (table->First(); !table->GetEOF(); table->Next())
    ASSERT_EQ(table->FieldByName("Idx")->GetAsInteger(), expected++);
  EXPECT_EQ(expected, n + 1);

  // The field object is fetched once; it gives the value of whichever record is current.
  plat::TField* idx = table->FieldByName("Idx");
  for (int32_t k = 1; k <= n; ++k) {
    table->SetRecNo(k);
    ASSERT_EQ(idx->GetAsInteger(), k);
  }
  // Reading the record number leaves the position.
  for (int32_t k : {1, 2, 4'999, 9'999}) {
    table->SetRecNo(k);
    // The number is read between SetRecNo and Next to see that counting does not move the table:
    // from 4,999 Next must give 5,000. The highest start, 9,999, still has a record after it.
    ASSERT_EQ(table->GetRecNo(), k);
    table->Next();
    EXPECT_EQ(idx->GetAsInteger(), k + 1);
    EXPECT_EQ(table->GetRecNo(), k + 1);
  }
  table->SetRecNo(8'765);
  // The field gives a platform date-time, so it is turned back into the engine's form before it is
  // compared with the note's own time.
  EXPECT_EQ(DateTimeToKDRDateTime(table->FieldByName("Time")->GetAsDateTime()), datasettest::NoteTime(8'765));
  EXPECT_EQ(table->FieldByName("FStyle")->GetAsInteger(), datasettest::NoteStyle(8'765));
  EXPECT_EQ(table->FieldByName("Type")->GetAsInteger(), 1);
}

TEST_F(TableComponent, TheBaseStateIsReadFromConfig) {
  // No notes are made in this test, so it opens the database itself before using the handle.
  Database->Open();
  TKDRFieldDefs fields;
  localtest::AddFieldDef(fields, "RecNo", aftInteger);
  localtest::AddFieldDef(fields, "Splitter", aftInteger);
  localtest::AddFieldDef(fields, "Version", aftDouble);
  localtest::AddFieldDef(fields, "CryptData", aftString, 255);
  TKDRIndexDefs none;
  datasettest::CreateTable(Database->GetHandle(), "config", fields, none);
  {
    // The cursor lives in a block of its own and is gone before the component opens the table.
    // CryptData gets no value here and reads as an empty string below.
    localtest::TTableCursor cursor(Database->GetHandle(), "config");
    cursor.Open();
    cursor.NewRecord();
    cursor.SetInt(0, 42);
    const double version = 2.5;
    // Field 2 is Version; this call takes the address of the double and the record buffer being
    // filled.
    cursor.SetFieldData(2, &version, cursor.FCurrentRecordBuffer);
    ASSERT_TRUE(cursor.Post(true));
  }
  auto config = NewTable("config");
  config->Open();
  EXPECT_EQ(config->GetRecordCount(), 1);
  EXPECT_EQ(config->FieldByName("RecNo")->GetAsInteger(), 42);
  EXPECT_EQ(config->FieldByName("Version")->GetAsFloat(), 2.5);
  EXPECT_EQ(config->FieldByName("CryptData")->GetAsString(), "");
  EXPECT_EQ(config->GetIndexFieldCount(), 0);
}

TEST_F(TableComponent, ABookmarkFindsItsRecordUnderAnotherIndex) {
  MakeNotes(60);
  auto table = NewTable("data", "Primary");
  table->Open();
  table->SetRecNo(33);
  // The mark is taken under Primary and used under ByLevel. The First in between moves off note
  // 33, so that GotoBookmark really has to find it.
  const plat::TBookmark mark = table->GetBookmark();
  table->SetIndexName("ByLevel");
  // Switching keeps the current record.
  EXPECT_EQ(table->FieldByName("Idx")->GetAsInteger(), 33);
  table->First();
  EXPECT_NE(table->FieldByName("Idx")->GetAsInteger(), 33);
  table->GotoBookmark(mark);
  EXPECT_EQ(table->FieldByName("Idx")->GetAsInteger(), 33);
  EXPECT_EQ(table->GetIndexFieldCount(), 1);
  EXPECT_TRUE(table->GetIsIndexField(table->FieldByName("Level")));
  EXPECT_FALSE(table->GetIsIndexField(table->FieldByName("Idx")));
}

TEST_F(TableComponent, IndexFieldNamesChooseTheIndexOverThoseFields) {
  MakeNotes(1);
  MakeAttachments({{3, 1}, {1, 2}, {2, 3}, {1, 4}, {3, 5}, {2, 6}});
  auto table = NewTable("attach");
  table->SetIndexFieldNames("Owner;Idx");
  table->Open();
  // An index chosen by its fields leaves IndexName empty.
  EXPECT_EQ(table->GetIndexName(), "");
  EXPECT_EQ(table->GetIndexFieldNames(), "Owner;Idx");
  EXPECT_EQ(table->GetIndexFieldCount(), 2);
  // Owner 1 has records 2 and 4, owner 2 has 3 and 6, owner 3 has 1 and 5.
  EXPECT_EQ(Column(*table, "Idx"), (std::vector<int32_t>{2, 4, 3, 6, 1, 5}));

  // No index covers FName: the previous index stays.
  EXPECT_FALSE(RaisedMessage([&] { table->SetIndexFieldNames("FName"); }).empty());
  EXPECT_EQ(table->GetIndexFieldNames(), "Owner;Idx");
  EXPECT_EQ(Column(*table, "Idx"), (std::vector<int32_t>{2, 4, 3, 6, 1, 5}));

  table->SetIndexFieldNames("Idx");
  EXPECT_EQ(Column(*table, "Idx"), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  table->SetIndexFieldNames("");
  EXPECT_EQ(table->GetIndexFieldNames(), "");
  EXPECT_EQ(table->GetIndexFieldCount(), 0);
  // Without an index no order is expected, only that all six records are there.
  EXPECT_EQ(Column(*table, "Idx").size(), 6u);
}

TEST_F(TableComponent, FieldsThatNoIndexCoversKeepTheTableClosed) {
  MakeNotes(5);
  auto table = NewTable("data");
  table->SetIndexFieldNames("Name");
  EXPECT_FALSE(RaisedMessage([&] { table->Open(); }).empty());
  EXPECT_FALSE(table->GetActive());
  // The failed Open must also let go of the database, or the table would still be counted here.
  EXPECT_EQ(Database->GetDataSetCount(), 0);
}

TEST_F(TableComponent, SettingTheCurrentIndexAgainReadsNothing) {
  MakeNotes(20);
  auto table = NewTable("data", "Primary");
  table->Open();
  table->SetRecNo(5);
  // The counter is noted after the positioning, so a single read caused by setting the same index
  // would show.
  const int64_t reads = table->GetRecordReads();
  table->SetIndexName("Primary");
  EXPECT_EQ(table->GetRecordReads(), reads);
}

TEST_F(TableComponent, ExistsAnswersWithoutRaising) {
  MakeNotes(2);
  TKDRTable nameless;
  nameless.SetTableName("data");
  // This component has a table name but no database name, which gives false and no exception.
  EXPECT_FALSE(nameless.GetExists());

  EXPECT_TRUE(NewTable("data")->GetExists());
  EXPECT_FALSE(NewTable("nothing")->GetExists());
  auto table = NewTable("data");
  table->Open();
  EXPECT_TRUE(table->GetExists());
  table->Close();

  // A database component on a file that is not there, and a name that no
  // component has (the session tries it as a file name).
  auto missing = maintest::TEngineFixture::Database("Missing", Dir / "none.vqx");
  auto onMissing = std::make_unique<TKDRTable>();
  onMissing->SetDatabaseName("Missing");
  onMissing->SetTableName("data");
  EXPECT_FALSE(onMissing->GetExists());
  onMissing->SetDatabaseName(Dir / "garbage.vqx");
  EXPECT_FALSE(onMissing->GetExists());
}

TEST_F(TableComponent, BadInputIsRefused) {
  MakeNotes(2);
  // Blanks alone count as no name, for Open and for reading the definitions alike.
  auto blank = NewTable("   ");
  EXPECT_NE(RaisedMessage([&] { blank->Open(); }).find("Missing TableName property"), std::string::npos);
  EXPECT_FALSE(blank->GetActive());
  EXPECT_EQ(Database->GetDataSetCount(), 0);
  EXPECT_NE(RaisedMessage([&] { blank->GetFieldDefs().Update(); }).find("Missing TableName property"),
            std::string::npos);

  auto table = NewTable("data");
  table->Open();
  EXPECT_FALSE(RaisedMessage([&] { table->SetTableName("other"); }).empty());
  EXPECT_FALSE(RaisedMessage([&] { table->SetTemporary(true); }).empty());
  table->SetTableName("data");  // the same name while open is nothing
  table->Close();
  // Accepted now that the table is closed; the flag also moves the component to the database named
  // TEMP.
  table->SetTemporary(true);
  EXPECT_EQ(table->GetDatabaseName(), "TEMP");
}

TEST_F(TableComponent, DefinitionsAreReadWithOrWithoutAnOpenTable) {
  MakeNotes(3);
  auto table = NewTable("data");
  table->GetFieldDefs().Update();
  ASSERT_EQ(table->GetFieldDefs().GetCount(), 18);
  // Definitions count from 0, so 3 is the fourth field of "data".
  EXPECT_EQ(table->GetFieldDefs()[3].Name, "Name");
  EXPECT_EQ(table->GetFieldDefs()[3].Size, 200);
  EXPECT_EQ(table->GetAdvFieldDefs().GetCount(), 18);
  EXPECT_EQ(table->GetAdvFieldDefs().Find("Type")->GetDataType(), aftByte);
  table->GetIndexDefs().Update();
  const plat::TIndexDef* primary = table->GetIndexDefs().FindDef("Primary");
  ASSERT_NE(primary, nullptr);
  EXPECT_EQ(primary->Fields, "Idx");
  EXPECT_TRUE(plat::HasOption(primary->Options, plat::TIndexOption::ixPrimary));
  EXPECT_EQ(table->GetAdvIndexDefs().GetCount(), 2);
  EXPECT_FALSE(table->GetActive());
  // Reading the definitions needs the database for a moment only: the table is not active and no
  // data set stays attached.
  EXPECT_EQ(Database->GetDataSetCount(), 0);

  // The working copy of a restructure is the table's own structure again after an open.
  table->GetRestructureFieldDefs().DeleteFieldDef("Pwd");
  table->Open();
  // Pwd was taken out of the working copy before Open, which left 17 fields; 18 shows that the
  // copy was made anew.
  EXPECT_EQ(table->GetRestructureFieldDefs().GetCount(), 18);
  EXPECT_EQ(table->GetRestructureIndexDefs().GetCount(), 2);
}

TEST_F(TableComponent, IndexSearchAndDistinctGoToTheCursor) {
  MakeNotes(40);
  auto table = NewTable("data", "Primary");
  const std::vector<std::string> level{"Level"}, asc{"ASC"}, caseSensitive{"CASE"};
  bool created = false;
  // While the table is closed there is no cursor to ask, so these three raise, each with its own
  // code. IsRecordLocked just answers false.
  EXPECT_EQ(RaisedCode([&] { table->FindOrCreateIndex(level, asc, caseSensitive, created); }), 10311);
  EXPECT_EQ(RaisedCode([&] { table->IndexExists(level, asc, caseSensitive); }), 10514);
  EXPECT_EQ(RaisedCode([&] { table->ApplyDistinct(level, asc, caseSensitive); }), 10319);
  EXPECT_FALSE(table->IsRecordLocked());

  table->Open();
  EXPECT_TRUE(table->IndexExists({"Idx"}, asc, caseSensitive));
  EXPECT_FALSE(table->IndexExists({"Tag"}, asc, caseSensitive));
  // ByLevel already fits and is returned, with created false. No index covers Tag, so the call
  // after it makes one and sets created to true.
  EXPECT_EQ(table->FindOrCreateIndex(level, asc, caseSensitive, created), "ByLevel");
  EXPECT_FALSE(created);
  const std::string byTag = table->FindOrCreateIndex({"Tag"}, asc, caseSensitive, created);
  EXPECT_TRUE(created);
  EXPECT_TRUE(table->IndexExists({"Tag"}, asc, caseSensitive));
  EXPECT_NE(byTag, "");
  EXPECT_FALSE(table->IsRecordLocked());

  // One record per level, in the order of the levels.
  table->ApplyDistinct(level, asc, caseSensitive);
  // The forty notes carry only four levels, so the walk ends after four records.
  EXPECT_EQ(Column(*table, "Level"), (std::vector<int32_t>{1, 2, 3, 4}));
  auto other = NewTable("data", "Primary");
  other->Open();
  // The second table takes over the distinct view of the first together with its index, although
  // it was opened on Primary.
  other->ApplyDistinct(*table);
  EXPECT_EQ(other->GetIndexName(), table->GetIndexName());
  EXPECT_EQ(Column(*other, "Level"), (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST_F(TableComponent, OpenForRepairOpensAndReleasesTheTable) {
  MakeNotes(4);
  auto table = NewTable("data");
  table->OpenForRepair();
  // The table is closed again and detached from its database when the call returns. The same holds
  // below when the table does not exist and the call raises.
  EXPECT_FALSE(table->GetActive());
  EXPECT_EQ(table->GetDatabase(), nullptr);
  auto missing = NewTable("nothing");
  EXPECT_NE(RaisedCode([&] { missing->OpenForRepair(); }), 0);
  EXPECT_EQ(missing->GetDatabase(), nullptr);
  table->Open();
  EXPECT_EQ(table->GetRecordCount(), 4);
}

TEST_F(TableComponent, ProgressUsesTheEventsOrTheWaitForm) {
  MakeNotes(1);
  auto table = NewTable("data");
  table->Open();
  // Default: the wait form follows the work.
  bool more = true;
  // The three steps are called by hand and no restructure runs. The default Before step makes the
  // form, progress sets its position and After removes it.
  table->InternalBeforeRestructure(table.get());
  ASSERT_NE(table->GetWaitForm(), nullptr);
  table->InternalOnRestructureProgress(table.get(), 40, more);
  EXPECT_EQ(table->GetWaitForm()->GetPosition(), 40);
  // The flag went in as true and comes back unchanged: the default progress step does not ask the
  // work to stop.
  EXPECT_TRUE(more);
  table->InternalAfterRestructure(table.get());
  EXPECT_EQ(table->GetWaitForm(), nullptr);

  // Only BeforeCopy assigned: no wait form, and the default steps find none.
  int befores = 0;
  // A handler for Before takes the place of the form, so the default progress and After steps have
  // to cope with there being none.
  table->BeforeCopy = [&](plat::TComponent*) { ++befores; };
  table->InternalBeforeCopy(table.get());
  EXPECT_EQ(table->GetWaitForm(), nullptr);
  table->InternalOnCopyProgress(table.get(), 50, more);
  table->InternalAfterCopy(table.get());
  EXPECT_EQ(befores, 1);
  EXPECT_TRUE(more);

  // Only AfterImport assigned: the wait form shown by the default Before still closes.
  int afters = 0;
  table->AfterImport = [&](plat::TComponent*) { ++afters; };
  table->InternalBeforeImport(table.get());
  ASSERT_NE(table->GetWaitForm(), nullptr);
  // This step has to call the handler and also close the form, which would otherwise stay up after
  // the work.
  table->InternalAfterImport(table.get());
  EXPECT_EQ(afters, 1);
  EXPECT_EQ(table->GetWaitForm(), nullptr);

  // A silent database shows no wait form.
  Database->SetSilentMode(true);
  table->InternalBeforeExport(table.get());
  EXPECT_EQ(table->GetWaitForm(), nullptr);
  // With no form to update, progress still has to leave the flag true so that the work goes on.
  table->InternalOnExportProgress(table.get(), 70, more);
  EXPECT_TRUE(more);
  table->InternalAfterExport(table.get());
}

}  // namespace
}  // namespace kdr
