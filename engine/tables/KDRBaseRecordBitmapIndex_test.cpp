// The record bitmap over positions of a B-tree index: bits numbered by key
// path, record numbers in index order, finding and hiding positions.
#include "engine/tables/KDRBaseRecordBitmap.h"

#include <gtest/gtest.h>

#include "engine/tables/KDRBaseIndex.h"
#include "engine/tables/KDRMemEngine.h"
#include "engine/tables/KDRNavTestUtil.h"

namespace kdr {
namespace {

using namespace testutil;

// Runs the record bitmap over a real index of an in-memory table. SetUp creates the table with an
// index on X, inserts six rows in mixed order with a duplicate 10 and keeps their record IDs by
// insertion number. PositionOf turns such a number into an index position, which the test shows,
// hides, numbers and searches for. Positions found by the bitmap are turned back into record IDs
// through the index for comparison.
class RecordBitmapOnIndex : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterDatasetStandIns();
    AddIntField(Fields, "X");
    AddIndex(Indexes, "ByX", {"X"});
    Cursor = std::make_unique<TTableCursor>(&Session, "bitmap");
    Table = KDRMemoryDatabaseData().FindOrCreateTableData(Cursor.get());
    Table->CreateTable(Cursor.get(), &Fields, &Indexes, nullptr);
    Cursor->OpenTable(Table);
    for (int32_t x : {50, 10, 40, 20, 30, 10}) {
      Cursor->InternalInitRecord(Cursor->FCurrentRecordBuffer, true);
      WriteInt(*Cursor, 0, x);
      ASSERT_TRUE(Table->InsertRecord(Cursor.get()));
      IDs.push_back(Cursor->CurrentRecordID);
    }
    // The index is opened by object ID, so its definition is first looked up by name through the
    // cursor.
    Index = Table->GetIndexManager()->OpenIndex(Cursor->GetIndexDefs()->GetIndexDefByName("ByX")->GetObjectID());
  }
  void TearDown() override {
    Cursor->CloseTable();
    Cursor.reset();
    Table->DeleteTable(nullptr, false);
  }
  // The position of the record inserted n-th.
  void PositionOf(size_t n, TKDRIndexPosition* Position) {
    // The index lookup takes the record's contents as well as its ID, so the record is read first.
    // The ID tells the two rows with X = 10 apart.
    std::vector<uint8_t> buffer(static_cast<size_t>(Cursor->FRecordBufferSize));
    TKDRNavigationInfo info;
    info.RecordID = IDs[n];
    info.RecordBuffer = buffer.data();
    Table->GetRecordManager()->GetRecordBuffer(0, info);
    ASSERT_TRUE(Index->GetIndexPosition(0, IDs[n], buffer.data(), Position));
  }

  TTestSession Session{0};
  TKDRFieldDefs Fields;
  TKDRIndexDefs Indexes;
  std::unique_ptr<TTableCursor> Cursor;
  TKDRTableData* Table = nullptr;
  TKDRIndex* Index = nullptr;
  std::vector<TKDRPageItemID> IDs;
};

TEST_F(RecordBitmapOnIndex, PositionsNumberRecordsInIndexOrder) {
  const int32_t indexID = Index->GetIndexDef()->GetObjectID();
  TKDRRecordBitmap bitmap(Table);
  bitmap.SetIndexBased(true);
  TKDRIndexPosition* position = Index->CreateIndexPosition();
  // Show X = 50, 20 and the second 10 (inserted 0, 3, 5).
  for (size_t n : {0u, 3u, 5u}) {
    PositionOf(n, position);
    // The bitmap starts at size 0 and grows to reach the bit being shown.
    bitmap.ShowRecord(indexID, position);
    EXPECT_TRUE(bitmap.IsRecordVisible(indexID, position));
  }
  // X = 40 sorts before the shown 50, so its bit is inside the size and the answer comes from a
  // clear bit.
  PositionOf(2, position);
  EXPECT_FALSE(bitmap.IsRecordVisible(indexID, position));
  EXPECT_EQ(bitmap.GetRecordCount(), 3);
  // Index order: 10 (1), 10 (5), 20 (3), 30, 40, 50 (0).
  const std::pair<size_t, int64_t> numbers[] = {{5, 1}, {3, 2}, {0, 3}};
  for (const auto& [n, recNo] : numbers) {
    PositionOf(n, position);
    EXPECT_EQ(bitmap.GetRecNoByIndexPos(indexID, position), recNo);
    // Converting the record number back must give the same record, which checks both directions of
    // the mapping.
    TKDRIndexPosition* back = Index->CreateIndexPosition();
    bitmap.GetIndexPosByRecNo(indexID, recNo, back);
    TKDRPageItemID id;
    Index->GetRecordIDByIndexPosition(0, back, id);
    EXPECT_EQ(id, IDs[n]);
    Index->FreeIndexPosition(back);
  }
  TKDRIndexPosition* found = Index->CreateIndexPosition();
  // A restart does not read the current position, so null is allowed here.
  ASSERT_TRUE(bitmap.FindRecord(true, true, nullptr, found, indexID));
  TKDRPageItemID id;
  Index->GetRecordIDByIndexPosition(0, found, id);
  EXPECT_EQ(id, IDs[5]);
  PositionOf(3, position);
  // From 20 the search must skip the hidden 30 and 40 and stop at 50.
  ASSERT_TRUE(bitmap.FindRecord(false, true, position, found, indexID));
  Index->GetRecordIDByIndexPosition(0, found, id);
  EXPECT_EQ(id, IDs[0]);
  // The position still refers to X = 20, so a visible record is hidden and the count drops from 3
  // to 2.
  bitmap.HideRecord(indexID, position);
  EXPECT_EQ(bitmap.GetRecordCount(), 2);
  Index->FreeIndexPosition(found);
  Index->FreeIndexPosition(position);
}

}  // namespace
}  // namespace kdr
