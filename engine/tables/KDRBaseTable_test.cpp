// Tests of the table core: one table core shared by the cursors of the
// process, table-level operations and their refusals, object ids, index and
// constraint upkeep through the core, and the range and filter tests.
#include "engine/tables/KDRBaseTable.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/KDRExcept.h"
#include "engine/tables/KDRBaseTableTestFixture.h"

namespace kdr::tabletest {
namespace {

// The third argument counts the bytes to compare: three bytes agree, while the fourth differs (4
// against 5). A length of zero or below leaves nothing to compare and counts as equal, so callers
// may pass a computed length without testing it first.
TEST(KDRBaseTable, BuffersEqualComparesLengthBytes) {
  const uint8_t a[] = {1, 2, 3, 4};
  const uint8_t b[] = {1, 2, 3, 5};
  EXPECT_TRUE(BuffersEqual(a, b, 3));
  EXPECT_FALSE(BuffersEqual(a, b, 4));
  EXPECT_TRUE(BuffersEqual(a, b, 0));
  EXPECT_TRUE(BuffersEqual(a, b, -5));
}

// The nil checks come before the length is looked at, and the first buffer is checked before the
// second: with both nil the code is 10122, not 10123.
TEST(KDRBaseTable, BuffersEqualRefusesNilBuffers) {
  const uint8_t a[] = {1};
  EXPECT_EQ(Raised([&] { BuffersEqual(nullptr, a, 1); }).Code, 10122);
  EXPECT_EQ(Raised([&] { BuffersEqual(a, nullptr, 1); }).Code, 10123);
  // Even with nothing to compare.
  EXPECT_EQ(Raised([&] { BuffersEqual(nullptr, nullptr, 0); }).Code, 10122);
  EXPECT_EQ(Raised([&] { BuffersEqual(a, nullptr, 0); }).Message, "Nil pointer occured - Native error: 10123");
}

// Common setup for the table core tests. The order of the definitions in CreateFull matters,
// because the tests below address constraints by position and expect object ids in list order.
class TableCoreTest : public TableTest {
protected:
  // Table "T" with a primary index on Idx (and its constraint), a unique
  // index on Name and a plain one on Val, and NOT NULL on Name.
  void CreateFull() {
    TKDRIndexDefs indexes;
    AddIndexDef(indexes, "Primary", {"Idx"}, true);
    AddIndexDef(indexes, "ByName", {"Name"}, false, true);
    AddIndexDef(indexes, "ByVal", {"Val"});
    TKDRConstraintDefs constraints;
    // Positions in this list are relied on later: 0 is the primary key, 1 the unique constraint on
    // Name, 2 the NOT NULL.
    AddKeyConstraint(constraints, true, "Primary", {"Idx"}, "PK");
    AddKeyConstraint(constraints, false, "ByName", {"Name"}, "UName");
    AddNotNull(constraints, "Name");
    Create(&indexes, &constraints);
  }
  // Row i holds Idx i, Name "n" + i and Val i * 10, so row 3 is (3, "n3", 30). A failed ASSERT
  // here leaves only this helper; the calling test runs on.
  void Fill(int32_t Count) {
    for (int32_t i = 1; i <= Count; ++i) ASSERT_TRUE(Insert(i, ("n" + std::to_string(i)).c_str(), i * 10));
  }
};

// --- table operations ---------------------------------------------------------

TEST_F(TableCoreTest, CursorsOfTheProcessShareOneTableCore) {
  CreateFull();
  EXPECT_EQ(A->FTable, B->FTable);  // "T" and "t"
  // The list keeps the order in which the cursors were opened, and closing B takes out B alone.
  EXPECT_EQ(Table().GetCursorList(), (std::vector<TKDRCursor*>{A.get(), B.get()}));
  EXPECT_EQ(A->FRecordSize, Table().GetFieldManager()->GetFieldDefs()->GetMemoryRecordBufferSize());
  EXPECT_EQ(A->FFieldValuesOffset, 1);  // behind one byte of null flags
  B->CloseTable();
  EXPECT_EQ(Table().GetCursorList(), (std::vector<TKDRCursor*>{A.get()}));
}

TEST_F(TableCoreTest, DeleteAndRenameAreRefusedWhileCursorsAreOpen) {
  CreateFull();
  EXPECT_EQ(Raised([&] { Table().DeleteTable(A.get(), false); }).Message,
            "Cannot delete table 'T'. Table is open by another dataset - Native error: 20017");
  // The same call with true goes through although both cursors are still open; the flag alone
  // lifts the refusal. The core object stays usable, which the rename below depends on.
  EXPECT_EQ(Raised([&] { Table().DeleteTable(A.get(), true); }).Code, 0);
  EXPECT_EQ(Raised([&] { Table().RenameTable("U", A.get()); }).Message,
            "Cannot rename table 'T'. Table is open by another dataset - Native error: 10150");
  // A refused rename must leave the old name in place.
  EXPECT_EQ(Table().GetTableName(), "T");
  A->CloseTable();
  B->CloseTable();
  EXPECT_EQ(Raised([&] { Table().DeleteTable(nullptr, false); }).Code, 0);
  Table().RenameTable("U", nullptr);
  EXPECT_EQ(Table().GetTableName(), "U");
}

TEST_F(TableCoreTest, RenamingAFieldRenamesItsIndexColumnsAndKeepsItsConstraints) {
  CreateFull();
  Fill(2);
  EXPECT_EQ(Raised([&] { Table().RenameField("Nope", "X"); }).Message, "Field 'Nope' not found - Native error: 30343");
  // Field names are compared without regard to case, so "val" collides with Val. The successful
  // rename below finds its field as "name" in the same way.
  EXPECT_EQ(Raised([&] { Table().RenameField("Name", "val"); }).Message,
            "Cannot rename field 'Name'. Field 'val' already exists - Native error: 30344");
  // The reference is taken before the rename and read after it, so the rename has to change the
  // definitions in place.
  const TKDRFieldDefs& fields = *Table().GetFieldManager()->GetFieldDefs();
  EXPECT_EQ(fields.GetDef(fName)->GetName(), "Name");
  Table().RenameField("name", "Title");
  EXPECT_EQ(fields.GetDef(fName)->GetName(), "Title");
  EXPECT_EQ(IndexDef("ByName")->GetIndexColumn(0)->GetFieldName(), "Title");
  const TKDRConstraintDefs& constraints = *Table().GetConstraintManager()->GetConstraintDefs();
  // The casts are unchecked and rest on the list order of CreateFull: 1 is the unique constraint,
  // 2 the NOT NULL.
  EXPECT_EQ(static_cast<const TKDRConstraintDefUnique&>(*constraints.GetDef(1)).Columns[0].ColumnName,
            KDRToShortString("Title"));
  EXPECT_EQ(static_cast<const TKDRColumnConstraintDef&>(*constraints.GetDef(2)).GetColumnName(), "Title");
  Table().GetConstraintManager()->LinkObjectIds();  // as a stored table is opened again
  // Idx 3 is still free after Fill(2), so only the name can be at fault: "n1" already belongs to
  // row 1, and the null name in the next call breaks NOT NULL.
  EXPECT_EQ(Raised([&] { Insert(3, "n1", 1); }).Code, 30320);
  EXPECT_EQ(Raised([&] { Insert(3, nullptr, 1); }).Code, 30026);
}

TEST_F(TableCoreTest, ATableWithoutFieldsNeedsDesignMode) {
  TKDRFieldDefs none;
  A = std::make_unique<TTestCursor>();
  A->FTableName = "Empty";
  A->FSession = &SessionA;
  auto* table = static_cast<TTestTable*>(Database.FindOrCreateTableData(A.get()));
  EXPECT_EQ(Raised([&] { table->CreateTable(A.get(), &none, nullptr, nullptr); }).Message,
            "Error creating table - no fields were specified - Native error: 10131");
  KDRDesignMode = true;
  // Raised turns an engine error into a value, so such an error cannot skip the line that switches
  // design mode off again. The result is checked only after that.
  const TRaised raised = Raised([&] { table->CreateTable(A.get(), &none, nullptr, nullptr); });
  KDRDesignMode = false;
  EXPECT_EQ(raised.Code, 0);
  // Without fields there are no null flags either, so the values start at 0 and the record has no
  // bytes.
  EXPECT_EQ(A->FFieldValuesOffset, 0);
  EXPECT_EQ(A->FRecordSize, 0);
}

TEST_F(TableCoreTest, NewDefinitionsGetObjectIdsOfTheDatabaseInListOrder) {
  // Ids are checked relative to the counter's value before creation. Starting from 0, the four
  // fields get 1 to 4, the three indexes 5 to 7 and the first constraint 8.
  const int32_t before = Database.FLastObjectId;
  CreateFull();
  const TKDRFieldDefs& fields = *Table().GetFieldManager()->GetFieldDefs();
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(fields.GetDef(i)->GetObjectID(), before + 1 + i);
  EXPECT_EQ(IndexID("Primary"), before + 5);
  EXPECT_EQ(IndexID("ByVal"), before + 7);
  EXPECT_EQ(Table().GetConstraintManager()->GetConstraintDefs()->GetDef(0)->GetObjectID(), before + 8);
}

TEST_F(TableCoreTest, EmptyingATableEmptiesEveryIndex) {
  CreateFull();
  Fill(3);
  Table().EmptyTable(A.get());
  for (const char* name : {"Primary", "ByName", "ByVal"}) EXPECT_TRUE(InIndexOrder(IndexID(name)).empty()) << name;
}

TEST_F(TableCoreTest, AddingAnIndexFillsItAndKeepsTheCursorsPlace) {
  CreateFull();
  Fill(4);
  ASSERT_TRUE(GoTo(*A, 3));
  const TKDRPageItemID place = A->CurrentRecordID;
  // The definition is built in a list of its own, outside the table. AddIndex writes the new
  // object id and root page back into it, as the checks below show.
  TKDRIndexDefs scratch;
  AddIndexDef(scratch, "ByValDesc", {"Val"}, false, false, {"DESC"});
  Table().AddIndex(*scratch.GetIndexDef(0), A.get());
  // Filling the new index reads through the whole table, yet the caller's cursor must still stand
  // on row 3 afterwards.
  EXPECT_EQ(A->CurrentRecordID, place);
  EXPECT_FALSE(A->FirstPosition);
  // Val runs 10, 20, 30, 40 over rows 1 to 4, so descending order gives row 4 first.
  EXPECT_EQ(InIndexOrder(IndexID("ByValDesc")), (std::vector<int32_t>{4, 3, 2, 1}));
  EXPECT_EQ(scratch.GetIndexDef(0)->GetObjectID(), IndexID("ByValDesc"));
  EXPECT_EQ(scratch.GetIndexDef(0)->GetRootPageNo(), IndexDef("ByValDesc")->GetRootPageNo());
  Table().DeleteAllIndexes(A.get());
  EXPECT_EQ(Table().GetIndexManager()->GetIndexDefs()->GetCount(), 0);
  // The primary key and unique constraints go together with their indexes.
  EXPECT_EQ(Table().GetConstraintManager()->GetConstraintDefs()->GetCount(), 1);  // NOT NULL stays
}

TEST_F(TableCoreTest, FindOrCreateIndexNamesTheIndexAndAFailedOneLeavesNothing) {
  CreateFull();
  Fill(2);
  // Parallel lists with one entry per index column: field, direction and case sensitivity.
  const std::vector<std::string> fields{"Val"}, asc{"ASC"}, desc{"DESC"}, sensitivity{"CASE"};
  // Starts as true so that the false expected below proves the call has set it.
  bool created = true;
  EXPECT_EQ(Table().FindOrCreateIndex(A.get(), &fields, &asc, &sensitivity, created), "ByVal");
  EXPECT_FALSE(created);
  const int32_t count = Table().GetIndexManager()->GetIndexDefs()->GetCount();
  // With 0 the very first page request raises 29999, so the build of the index fails after its
  // definition was asked for. The count below shows that no definition is left behind.
  Table().TemporaryPages().FailAddPageAfter = 0;
  EXPECT_EQ(Raised([&] { Table().FindOrCreateIndex(A.get(), &fields, &desc, &sensitivity, created); }).Code, 29999);
  EXPECT_EQ(Table().GetIndexManager()->GetIndexDefs()->GetCount(), count);
  Table().TemporaryPages().FailAddPageAfter = -1;
  const std::string name = Table().FindOrCreateIndex(A.get(), &fields, &desc, &sensitivity, created);
  EXPECT_TRUE(created);
  EXPECT_EQ(name.substr(0, 16), "TEMPORARY_INDEX_");
  EXPECT_EQ(InIndexOrder(IndexID(name)), (std::vector<int32_t>{2, 1}));
}

// --- range and filters --------------------------------------------------------

TEST_F(TableCoreTest, RangesAreTestedThroughTheActiveIndex) {
  CreateFull();
  uint8_t* low = A->AllocateRecordBuffer();
  uint8_t* high = A->AllocateRecordBuffer();
  // A bound is a whole record buffer. All fields start as null and only Idx is filled in, giving
  // the bounds 2 and 4.
  A->InternalInitRecord(low, false);
  A->InternalInitRecord(high, false);
  const int32_t two = 2, four = 4;
  A->SetFieldData(fIdx, &two, low);
  A->SetFieldData(fIdx, &four, high);
  A->FIndexID = IndexID("Primary");
  // Each case gives the two bounds with their exclusive flags, then the Idx values from 1 to 5
  // expected inside. With an exclusive low and an inclusive high bound, 2 drops out and 4 stays:
  // {3, 4}.
  struct {
    bool HasLow, LowExclusive, HasHigh, HighExclusive;
    std::vector<int32_t> InRange;
  } const cases[] = {
      {true, false, true, false, {2, 3, 4}}, {true, true, true, false, {3, 4}},   {true, false, true, true, {2, 3}},
      {true, true, true, true, {3}},         {true, false, false, false, {2, 3, 4, 5}}, {false, false, true, true, {1, 2, 3}},
      {false, false, false, false, {1, 2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    // A null buffer leaves that side of the range open.
    A->ApplyRange(c.HasLow ? low : nullptr, c.HasHigh ? high : nullptr, 1, 1, c.LowExclusive, c.HighExclusive);
    std::vector<int32_t> inRange;
    for (int32_t idx = 1; idx <= 5; ++idx) {
      // The records are never stored: RecordInRange judges what is in the cursor's current buffer.
      A->NewRecord();
      A->SetInt(fIdx, idx);
      if (Table().RecordInRange(A.get())) inRange.push_back(idx);
    }
    EXPECT_EQ(inRange, c.InRange);
  }
  // The range is reset before its bound buffers are freed, so it is not active without them.
  A->ResetRange();
  A->FreeRecordBuffer(low);
  A->FreeRecordBuffer(high);
}

TEST_F(TableCoreTest, FiltersAreTestedInTurnAfterTheRange) {
  CreateFull();
  std::vector<std::string> calls;
  const int32_t offset = Table().GetFieldManager()->GetFieldDefs()->GetDef(fVal)->GetMemoryOffset();
  // Makes a predicate that reads Val straight from the record buffer. Offset and Min are captured
  // by value because the returned lambda outlives this call.
  auto valAtLeast = [offset](int32_t Min) {
    return [offset, Min](const uint8_t* Buffer) {
      int32_t v = 0;
      std::memcpy(&v, Buffer + offset, 4);
      return v >= Min;
    };
  };
  // Each filter logs its name before it decides, so the log shows both the order of the tests and
  // where they stopped.
  A->FFilterExpression = std::make_unique<TPredicateExpression>([&, f = valAtLeast(10)](const uint8_t* b) {
    calls.push_back("filter");
    return f(b);
  });
  A->FSQLFilterExpression = std::make_unique<TPredicateExpression>([&, f = valAtLeast(20)](const uint8_t* b) {
    calls.push_back("sql");
    return f(b);
  });
  A->FilterRecord = [&](uint8_t* RecordBuffer, TKDRBaseDataSet*) {
    calls.push_back("callback");
    return (RecordBuffer[0] & 0x0F) == 0;  // Idx, Name, Val and Code all set
  };
  // A filter that refuses ends the chain: Val 5 fails the minimum of 10 at once, 15 passes that
  // but fails 20, and 25 reaches the callback. Code -1 means the field is left null, which the
  // callback refuses.
  struct {
    int32_t Val, Code;
    bool Passes;
    std::vector<std::string> Calls;
  } const cases[] = {
      {5, 1, false, {"filter"}},
      {15, 1, false, {"filter", "sql"}},
      {25, -1, false, {"filter", "sql", "callback"}},
      {25, 1, true, {"filter", "sql", "callback"}},
  };
  for (const auto& c : cases) {
    // The log is shared by all cases and has to start empty for each.
    calls.clear();
    A->NewRecord();
    A->SetInt(fIdx, 1);
    A->SetText(fName, "a");
    A->SetInt(fVal, c.Val);
    if (c.Code >= 0) A->SetInt(fCode, c.Code);
    EXPECT_EQ(Table().RecordPassesFilters(A.get()), c.Passes) << c.Val;
    EXPECT_EQ(calls, c.Calls) << c.Val;
  }
}

}  // namespace
}  // namespace kdr::tabletest
