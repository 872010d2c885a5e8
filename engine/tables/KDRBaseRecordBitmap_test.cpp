// The record bitmap: slots and index positions, growth, record numbers both
// ways, finding records, validity against the table state, and slot
// numbers far beyond 32 bits.
#include "engine/tables/KDRBaseRecordBitmap.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "engine/foundation/KDRTestUtil.h"
#include "engine/tables/KDRBaseDatabase.h"
#include "engine/tables/KDRBaseRecordManager.h"
#include "engine/tables/KDRBaseTable.h"

namespace kdr {
namespace {

using testutil::NativeErrorOf;

// The database core of the stand-in table.
class TTestDatabase : public TKDRDatabaseData {
public:
  TKDRTableData* CreateTableData(TKDRCursor*) override { return nullptr; }
  // Increments first, so the first ID handed out is 1 and no ID repeats.
  int32_t GetNewObjectId() override { return ++FLast; }

private:
  int32_t FLast = 0;
};

// A record store that only keeps a table state.
class TStateRecords : public TKDRBaseRecordManager {
public:
  void Empty(int32_t) override {}
  bool AddRecord(int32_t, const uint8_t*, TKDRPageItemID&) override {
    // Raising the state is the whole effect of an add. The record pointer is not read and the
    // record ID is not filled, so a test may pass null.
    ++FTableState;
    return true;
  }
  bool UpdateRecord(int32_t, const uint8_t*, const TKDRPageItemID&) override { return false; }
  bool DeleteRecord(int32_t, TKDRPageItemID&) override { return false; }
  void GetRecordBuffer(int32_t, TKDRNavigationInfo& NavigationInfo) override { NavigationInfo.GetRecordResult = grrEOF; }
  int32_t CompareRecordID(const TKDRPageItemID&, const TKDRPageItemID&) override { return 0; }
  int64_t GetApproximateRecNo(int32_t, const TKDRPageItemID&) override { return -1; }
};

// A table core whose slots are numbered as a disk table numbers them, page
// by page with 65536 slots a page, so that slot numbers pass 2^31; only the
// slot mapping is used.
class TWideSlotTable : public TKDRTableData {
public:
  explicit TWideSlotTable(TKDRDatabaseData* Database) : TKDRTableData(Database) {}
  // Optional, because a bitmap whose table has no record manager counts as outdated and one test
  // needs that case.
  void UseRecords() { FRecordManager = std::make_unique<TStateRecords>(); }
  TKDRGetRecordResult GetRecordBuffer(TKDRCursor*, TKDRGetRecordMode) override { return grrEOF; }
  bool Locate(TKDRCursor*, TKDRBaseExpression*) override { return false; }
  bool FindKey(TKDRCursor*, TKDRSearchCondition) override { return false; }
  void SetRecNo(TKDRCursor*, int64_t) override {}
  int64_t GetRecNo(TKDRCursor*) override { return -1; }
  std::unique_ptr<TKDRBaseRecordManager> CreateRecordManager() override { return nullptr; }
  void CreateTable(TKDRCursor*, TKDRFieldDefs*, TKDRIndexDefs*, TKDRConstraintDefs*) override {}
  int64_t GetRecordSlotCount(int32_t) override { return 0; }
  int64_t RecordIDToSlotNo(const TKDRPageItemID& RecordID) override {
    // The page number is widened before the multiplication; page 32768 already gives 2^31, which a
    // 32-bit product could not hold.
    return int64_t{RecordID.PageNo} * 65536 + RecordID.PageItemNo;
  }
  TKDRPageItemID SlotNoToRecordID(int64_t SlotNo) override {
    // The exact inverse of RecordIDToSlotNo: slot 65541 becomes page 1, item 5. The item number
    // must stay below 65536 for the round trip to hold.
    return {static_cast<int32_t>(SlotNo / 65536), static_cast<uint16_t>(SlotNo % 65536)};
  }
  void WriteBLOBFieldToRecordBuffer(TKDRCursor*, int32_t, TKDRStream*) override {}
  std::unique_ptr<TKDRStream> InternalCreateBlobStream(TKDRCursor*, bool, int32_t, TKDRBLOBOpenMode) override {
    return nullptr;
  }
  void GetDirectBlobData(TKDRCursor*, int32_t, uint8_t*, TKDRPartialTemporaryBLOBDescriptor&, uint8_t*&) override {}
  void SetDirectBlobData(TKDRCursor*, int32_t, uint8_t*, TKDRPartialTemporaryBLOBDescriptor&, uint8_t*&) override {}
  void FreeDirectBlobData(TKDRCursor*, int32_t, uint8_t*, TKDRPartialTemporaryBLOBDescriptor&, uint8_t*&) override {}
  bool InsertRecord(TKDRCursor*) override { return false; }
  bool DeleteRecord(TKDRCursor*) override { return false; }
  bool UpdateRecord(TKDRCursor*) override { return false; }
  void InternalSetRecNo(TKDRCursor*, int64_t) override {}
  int64_t InternalGetRecNo(TKDRCursor*) override { return -1; }
  int64_t InternalGetRecordCount(TKDRCursor*) override { return 0; }
};

TEST(RecordBitmap, NewBitmapIsInactiveAndEmpty) {
  TTestDatabase database;
  TWideSlotTable table(&database);
  TKDRRecordBitmap bitmap(&table);
  EXPECT_FALSE(bitmap.GetActive());
  EXPECT_FALSE(bitmap.GetIndexBased());
  EXPECT_EQ(bitmap.GetSize(), 0);
  EXPECT_EQ(bitmap.GetTableState(), -1);
  EXPECT_EQ(bitmap.GetRecordCount(), 0);
  EXPECT_TRUE(bitmap.GetOutdated());  // the table has no record manager
  // The constructor itself must raise the error, so the object is created inside the lambda.
  EXPECT_EQ(NativeErrorOf([] { TKDRRecordBitmap none(nullptr); }), 10425);
}

TEST(RecordBitmap, RecordNumbersOfSlots) {
  TTestDatabase database;
  TWideSlotTable table(&database);
  TKDRRecordBitmap bitmap(&table);
  for (uint16_t slot : {2, 5, 9}) bitmap.ShowRecord(TKDRPageItemID{0, slot});
  // The size grows just far enough for the highest slot shown, 9, and so becomes 10.
  EXPECT_EQ(bitmap.GetSize(), 10);
  EXPECT_EQ(bitmap.GetRecordCount(), 3);
  EXPECT_EQ(bitmap.GetRecordIDByRecNo(2), (TKDRPageItemID{0, 5}));
  EXPECT_EQ(bitmap.GetRecNoByRecordID({0, 9}), 3);
  // Slot 12 lies beyond the size of 10 and gives -1. A clear slot below the size would instead
  // give the number of the visible record before it.
  EXPECT_EQ(bitmap.GetRecNoByRecordID({0, 12}), -1);
  EXPECT_TRUE(bitmap.IsRecordVisible({0, 5}));
  EXPECT_FALSE(bitmap.IsRecordVisible({0, 6}));
  // Slot 40 is beyond the size, where reading the bit directly would raise 10394, yet the
  // visibility check must simply answer false.
  EXPECT_FALSE(bitmap.IsRecordVisible({0, 40}));
  // Hiding a slot beyond the size still grows the bitmap, to 21 here, without changing the count.
  bitmap.HideRecord(TKDRPageItemID{0, 20});
  EXPECT_EQ(bitmap.GetSize(), 21);
  EXPECT_EQ(bitmap.GetRecordCount(), 3);
  // Activated first so that the check after Clear can tell whether the flag was reset.
  bitmap.SetActive(true);
  bitmap.Clear();
  EXPECT_FALSE(bitmap.GetActive());
  EXPECT_EQ(bitmap.GetSize(), 0);
}

TEST(RecordBitmap, SlotsBeyondTwoToThe31MatchAModel) {
  TTestDatabase database;
  TWideSlotTable table(&database);
  TKDRRecordBitmap bitmap(&table);
  std::mt19937 rng(31);
  std::set<int64_t> model;
  for (int i = 0; i < 2000; ++i) {
    // Page numbers run up to 2^31 - 2, so slot numbers reach almost 2^47. The fixed seed makes
    // each run use the same records.
    const TKDRPageItemID id{static_cast<int32_t>(rng() % 0x7FFFFFFF), static_cast<uint16_t>(rng() % 300)};
    // About a quarter of the calls hide a record, often one that was not shown, which must leave
    // the count alone.
    if (rng() % 4 == 0) {
      bitmap.HideRecord(id);
      model.erase(table.RecordIDToSlotNo(id));
    } else {
      bitmap.ShowRecord(id);
      model.insert(table.RecordIDToSlotNo(id));
    }
  }
  // Makes sure the random pages really produced large slot numbers, or the test would prove
  // little.
  ASSERT_GT(*model.rbegin(), int64_t{1} << 40);
  ASSERT_EQ(bitmap.GetRecordCount(), static_cast<int64_t>(model.size()));
  int64_t recNo = 1;
  TKDRPageItemID current;
  // The same variable is passed as start and result, here and in the loop, so FindRecord must have
  // read the start before it stores the result.
  ASSERT_TRUE(bitmap.FindRecord(true, true, current, current));
  for (int64_t slot : model) {
    const TKDRPageItemID id = table.SlotNoToRecordID(slot);
    // Walking the model in ascending slot order gives record numbers 1, 2, 3 and so on, checked in
    // both directions.
    ASSERT_EQ(bitmap.GetRecNoByRecordID(id), recNo);
    ASSERT_EQ(bitmap.GetRecordIDByRecNo(recNo), id);
    ASSERT_TRUE(bitmap.IsRecordVisible(id));
    ASSERT_EQ(current, id);
    const bool more = bitmap.FindRecord(false, true, current, current);
    // The step after the last visible record must fail, and the earlier ones must succeed.
    ASSERT_EQ(more, recNo < static_cast<int64_t>(model.size()));
    ++recNo;
  }
  TKDRPageItemID last;
  ASSERT_TRUE(bitmap.FindRecord(true, false, last, last));
  EXPECT_EQ(table.RecordIDToSlotNo(last), *model.rbegin());
  TKDRPageItemID prior;
  ASSERT_TRUE(bitmap.FindRecord(false, false, last, prior));
  // Two places before the end of the set is the second highest slot, the expected result of one
  // step back from the last.
  EXPECT_EQ(table.RecordIDToSlotNo(prior), *std::prev(model.end(), 2));
}

TEST(RecordBitmap, ByRecordIDAnIndexBasedBitmapEmpties) {
  TTestDatabase database;
  TWideSlotTable table(&database);
  TKDRRecordBitmap bitmap(&table);
  bitmap.ShowRecord(TKDRPageItemID{0, 3});
  // Changing the flag leaves the bits in place, so the bitmap still has size 4 when HideRecord is
  // called.
  bitmap.SetIndexBased(true);
  bitmap.SetActive(true);
  bitmap.HideRecord(TKDRPageItemID{0, 3});
  EXPECT_FALSE(bitmap.GetActive());
  EXPECT_EQ(bitmap.GetSize(), 0);
  // The first Clear switched the bitmap off; it is switched on again so that the effect of
  // ShowRecord can be seen separately.
  bitmap.SetActive(true);
  bitmap.ShowRecord(TKDRPageItemID{0, 4});
  EXPECT_FALSE(bitmap.GetActive());
  EXPECT_EQ(bitmap.GetRecordCount(), 0);
}

TEST(RecordBitmap, ABitmapIsOutdatedOnceTheTableChanges) {
  TTestDatabase database;
  TWideSlotTable table(&database);
  table.UseRecords();
  TKDRRecordBitmap bitmap(&table);
  // Copying the table's current state is what marks the bitmap as up to date.
  bitmap.SetTableState(table.GetRecordManager()->GetTableState());
  EXPECT_FALSE(bitmap.GetOutdated());
  TKDRPageItemID id;
  // One add moves the table's state past the copied value, and that difference alone makes the
  // bitmap outdated.
  table.GetRecordManager()->AddRecord(0, nullptr, id);
  EXPECT_TRUE(bitmap.GetOutdated());
}

}  // namespace
}  // namespace kdr
