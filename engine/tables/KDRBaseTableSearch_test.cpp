// The record search of the table core: condition merging, empty
// intersections found before any record is read, the access path chosen by
// rule and by cost (seen in the records read), Locate and FindKey.
#include "engine/tables/KDRBaseTableSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/tables/KDRBaseIndex.h"
#include "engine/tables/KDRMemEngine.h"
#include "engine/tables/KDRNavTestUtil.h"

namespace kdr {
namespace {

using namespace testutil;
using SC = TKDRSearchCondition;

// Field numbers follow the order of the AddIntField calls in SetUp (ID, X, Y), so adding or moving
// a field there means changing these too.
constexpr int32_t FId = 0, FX = 1, FY = 2;

// Counts the records read from the record store.
class TCountingRecordManager : public TKDRMemoryRecordManager {
public:
  using TKDRMemoryRecordManager::TKDRMemoryRecordManager;
  // The base call runs first because it sets GetRecordResult. A read that does not end in grrOK is
  // not counted, so a failed or end-of-table read leaves the number unchanged.
  void GetRecordBuffer(int32_t SessionID, TKDRNavigationInfo& NavigationInfo) override {
    TKDRMemoryRecordManager::GetRecordBuffer(SessionID, NavigationInfo);
    if (NavigationInfo.GetRecordResult == grrOK) ++Reads;
  }
  // Runs on over the whole life of the manager and is not reset, so tests take the value before a
  // search and compare the difference.
  int64_t Reads = 0;
};

// Puts the counting record manager into an otherwise ordinary memory table, so a test can tell
// which access path a search took from the number of records it read.
class TCountingMemoryTable : public TKDRMemoryTableData {
public:
  using TKDRMemoryTableData::TKDRMemoryTableData;
  std::unique_ptr<TKDRBaseRecordManager> CreateRecordManager() override {
    // The raw pointer is taken before ownership passes to the caller. Counter therefore stays
    // usable only as long as the returned manager lives.
    auto records = std::make_unique<TCountingRecordManager>(GetRecordBufferSize(), 1000);
    Counter = records.get();
    return records;
  }
  // Not owned, and null until CreateRecordManager has run. The fixture's Reads() dereferences it,
  // so it may be called only on a table that has its record manager.
  TCountingRecordManager* Counter = nullptr;
};

// Gives the tests a table of 400 records with reproducible contents and an open cursor with no
// index selected. Xs and Ys hold the same values outside the table, so expected results are
// computed without using the search under test.
class TableSearch : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterDatasetStandIns();
    AddIntField(Fields, "ID");
    AddIntField(Fields, "X");
    AddIntField(Fields, "Y");
    AddIndex(Indexes, "ByX", {"X"});
    AddIndex(Indexes, "ByY", {"Y"});
    AddIndex(Indexes, "ById", {"ID"}, true);
    Cursor = std::make_unique<TTableCursor>(&Session, "search");
    // The database owns the table object; DeleteTable has it freed.
    Table = static_cast<TCountingMemoryTable*>(KDRMemoryDatabaseData().AddTableData(
        std::make_unique<TCountingMemoryTable>(&KDRMemoryDatabaseData(), 1000)));
    Table->CreateTable(Cursor.get(), &Fields, &Indexes, nullptr);
    Cursor->OpenTable(Table);
    // The fixed seed gives the same records on each run. The tests still derive the records they
    // expect from Xs and Ys rather than from literal IDs.
    std::mt19937 rng(11);
    for (int32_t id = 1; id <= 400; ++id) {
      Cursor->InternalInitRecord(Cursor->FCurrentRecordBuffer, true);
      // X lies in 0..99 and Y in 0..39, so values such as Y = 1000 are sure to match nothing. X is
      // drawn before Y; changing the order or the number of draws changes the whole data set.
      const int32_t x = static_cast<int32_t>(rng() % 100), y = static_cast<int32_t>(rng() % 40);
      WriteInt(*Cursor, FId, id);
      WriteInt(*Cursor, FX, x);
      WriteInt(*Cursor, FY, y);
      ASSERT_TRUE(Table->InsertRecord(Cursor.get()));
      // IDs start at 1 and the vectors at 0: the record with ID n has its values at Xs[n - 1] and
      // Ys[n - 1]. The tests convert between the two with this offset.
      Xs.push_back(x);
      Ys.push_back(y);
    }
    Cursor->InternalFirst();
  }
  // The order matters: the cursor works on the table, so it is closed and freed before DeleteTable
  // has the table object freed.
  void TearDown() override {
    Cursor->CloseTable();
    Cursor.reset();
    Table->DeleteTable(nullptr, false);
  }

  int32_t IndexID(const char* Name) { return Cursor->GetIndexDefs()->GetIndexDefByName(Name)->GetObjectID(); }

  // A condition on the first column of an index with key Value.
  std::unique_ptr<TKDRScanSearchCondition> Condition(const char* Index, int32_t FieldNo, SC Op, int32_t Value,
                                                     int32_t KeyFieldCount = 1) {
    // The key is a whole record image in which only FieldNo is filled in; KeyFieldCount then says
    // how many leading index columns take part in the comparison. FieldNo must be the first column
    // of Index for the key to mean anything.
    std::vector<uint8_t> key(static_cast<size_t>(Cursor->FRecordBufferSize));
    Cursor->InternalInitRecord(key.data(), false);
    SetRecordFieldData(FieldNo, *Cursor->GetFieldDefs(), &Value, key.data());
    auto c = std::make_unique<TKDRScanSearchCondition>();
    c->SetKeyRecordBuffer(key.data(), Cursor->FRecordSize);
    c->Condition = Op;
    c->KeyFieldCount = KeyFieldCount;
    c->IndexID = IndexID(Index);
    return c;
  }

  // The reverse of Condition: takes the field's value back out of the key record, so a test can
  // see which of two merged keys survived.
  int32_t KeyOf(const TKDRScanSearchCondition& C, int32_t FieldNo) {
    int32_t v = 0;
    GetRecordFieldData(FieldNo, *Cursor->GetFieldDefs(), &v, C.KeyRecordBuffer);
    return v;
  }

  int64_t Reads() const { return Table->Counter->Reads; }

  // Reads the cursor's record buffer, not its position. After a call that only moves the position,
  // the old ID is returned until GetRecordBuffer has loaded the new record. The ID starts as -1,
  // which no record has.
  int32_t CurrentId() {
    int32_t id = -1;
    ReadInt(*Cursor, FId, id);
    return id;
  }

  TTestSession Session{0};
  TKDRFieldDefs Fields;
  TKDRIndexDefs Indexes;
  std::unique_ptr<TTableCursor> Cursor;
  TCountingMemoryTable* Table = nullptr;
  std::vector<int32_t> Xs, Ys;
};

TEST_F(TableSearch, ConditionsOnOneIndexAreMergedAsTheTableSays) {
  struct Case {
    const char* Name;
    SC A;
    int32_t AValue;
    SC B;
    int32_t BValue;
    bool Empty;
    std::vector<std::pair<SC, int32_t>> Result;
  };
  // Where one condition implies the other, the stricter stays: X>5 and X>=7 leave X>=7. Bounds
  // that meet in one value become an equality, as X<=4 and X>=4 give X=4. A true interval such as
  // X>3 and X<8 cannot be one condition, so both stay in list order. X<4 and X>=4 share the bound
  // 4, but only one side includes it, so nothing can match.
  const Case cases[] = {
      {"X>5 and X>=7", SC::scGreater, 5, SC::scGreaterEqual, 7, false, {{SC::scGreaterEqual, 7}}},
      {"X>=7 and X>5", SC::scGreaterEqual, 7, SC::scGreater, 5, false, {{SC::scGreaterEqual, 7}}},
      {"X<=4 and X>=4", SC::scLowerEqual, 4, SC::scGreaterEqual, 4, false, {{SC::scEqual, 4}}},
      {"X<9 and X<3", SC::scLower, 9, SC::scLower, 3, false, {{SC::scLower, 3}}},
      {"X=6 and X<=8", SC::scEqual, 6, SC::scLowerEqual, 8, false, {{SC::scEqual, 6}}},
      {"X=3 and X=3", SC::scEqual, 3, SC::scEqual, 3, false, {{SC::scEqual, 3}}},
      {"X>3 and X<8", SC::scGreater, 3, SC::scLower, 8, false, {{SC::scGreater, 3}, {SC::scLower, 8}}},
      {"X=1 and X=2", SC::scEqual, 1, SC::scEqual, 2, true, {}},
      {"X<3 and X>8", SC::scLower, 3, SC::scGreater, 8, true, {}},
      {"X<4 and X>=4", SC::scLower, 4, SC::scGreaterEqual, 4, true, {}},
      {"X=5 and X>5", SC::scEqual, 5, SC::scGreater, 5, true, {}},
  };
  TKDRTableSearch search(*Table);
  for (const Case& c : cases) {
    auto list = std::make_unique<TKDRScanSearchConditionArray>();
    list->AddCondition(*Condition("ByX", FX, c.A, c.AValue));
    list->AddCondition(*Condition("ByX", FX, c.B, c.BValue));
    bool empty = false;
    search.OptimizeScanConditions(list, empty);
    EXPECT_EQ(empty, c.Empty) << c.Name;
    // An empty intersection leaves the list as it was, so there is no merged result to compare.
    if (c.Empty) continue;
    // An assertion rather than an expectation, because the loop below indexes the list by the
    // expected count.
    ASSERT_EQ(list->GetCount(), static_cast<int32_t>(c.Result.size())) << c.Name;
    for (size_t i = 0; i < c.Result.size(); ++i) {
      EXPECT_EQ(list->GetItem(static_cast<int32_t>(i))->Condition, c.Result[i].first) << c.Name;
      EXPECT_EQ(KeyOf(*list->GetItem(static_cast<int32_t>(i)), FX), c.Result[i].second) << c.Name;
    }
  }
}

TEST_F(TableSearch, ConditionsOnDifferentIndexesStayApartAndExpressionsComeLast) {
  TKDRTableSearch search(*Table);
  TComparisonExpression expression(*Cursor->GetFieldDefs(), {{FY, SC::scEqual, 3}});
  auto list = std::make_unique<TKDRScanSearchConditionArray>();
  list->AddExpression(&expression);
  list->AddCondition(*Condition("ByX", FX, SC::scGreater, 5));
  list->AddCondition(*Condition("ByY", FY, SC::scGreater, 5));
  list->AddCondition(*Condition("ByX", FX, SC::scGreater, 7));
  bool empty = false;
  search.OptimizeScanConditions(list, empty);
  ASSERT_FALSE(empty);
  // Four entries become three: X>5 and X>7 merge into X>7, which takes the first place in the list
  // ahead of the ByY condition. The expression was added first but moves to the end.
  ASSERT_EQ(list->GetCount(), 3);
  EXPECT_EQ(list->GetItem(0)->IndexID, IndexID("ByX"));
  EXPECT_EQ(KeyOf(*list->GetItem(0), FX), 7);
  EXPECT_EQ(list->GetItem(1)->IndexID, IndexID("ByY"));
  EXPECT_EQ(list->GetItem(2)->Expression, &expression);
}

TEST_F(TableSearch, OneConditionOnEachIndexKeepsItsKeyAndOrderBeforeTheExpressions) {
  TKDRTableSearch search(*Table);
  TComparisonExpression expression(*Cursor->GetFieldDefs(), {{FY, SC::scEqual, 3}});
  auto list = std::make_unique<TKDRScanSearchConditionArray>();
  list->AddExpression(&expression);
  // ByY is added before ByX although the table defines ByX first, so the checks below distinguish
  // the order of adding from the order of the index definitions.
  list->AddCondition(*Condition("ByY", FY, SC::scLower, 9));
  list->AddCondition(*Condition("ByX", FX, SC::scGreater, 5));
  bool empty = false;
  search.OptimizeScanConditions(list, empty);
  ASSERT_FALSE(empty);
  ASSERT_EQ(list->GetCount(), 3);
  EXPECT_EQ(list->GetItem(0)->IndexID, IndexID("ByY"));
  EXPECT_EQ(list->GetItem(0)->Condition, SC::scLower);
  EXPECT_EQ(KeyOf(*list->GetItem(0), FY), 9);
  EXPECT_EQ(list->GetItem(1)->IndexID, IndexID("ByX"));
  EXPECT_EQ(KeyOf(*list->GetItem(1), FX), 5);
  EXPECT_EQ(list->GetItem(2)->Expression, &expression);
}

// Both equalities are on X, which has an index, so the contradiction between 1 and 2 can be found
// by comparing keys alone. Zero evaluations show that the expression was not tried on a record
// either.
TEST_F(TableSearch, AnEmptyIntersectionReadsNoRecord) {
  TComparisonExpression impossible(*Cursor->GetFieldDefs(),
                                   {{FX, SC::scEqual, 1}, {FX, SC::scEqual, 2}});
  const int64_t before = Reads();
  EXPECT_FALSE(Table->Locate(Cursor.get(), &impossible));
  EXPECT_EQ(Reads(), before);
  EXPECT_EQ(impossible.Evaluations, 0);

  // As a filter: nothing visible, and still no record read.
  Cursor->FFilterExpression =
      std::make_unique<TComparisonExpression>(*Cursor->GetFieldDefs(), std::vector<TComparison>{
                                                                            {FX, SC::scEqual, 1}, {FX, SC::scEqual, 2}});
  Cursor->DisableRecordBitmap();
  EXPECT_EQ(Cursor->GetRecordCount(), 0);
  Cursor->InternalFirst();
  EXPECT_EQ(Cursor->GetRecordBuffer(grmNext), grrEOF);
  // The count is still compared with the value taken before the Locate, so this one check covers
  // the Locate, the record count and the navigation under the filter.
  EXPECT_EQ(Reads(), before);
}

TEST_F(TableSearch, LocateTakesTheCheapestScan) {
  // An equality on the unique one-column index is taken by rule.
  TComparisonExpression byId(*Cursor->GetFieldDefs(), {{FId, SC::scEqual, 250}});
  int64_t before = Reads();
  ASSERT_TRUE(Table->Locate(Cursor.get(), &byId));
  EXPECT_EQ(CurrentId(), 250);
  // Leaves room for one read beyond the record itself, yet is far below the 250 reads that a table
  // scan up to ID 250 would need.
  EXPECT_LE(Reads() - before, 2);

  // A selective equality on X goes through index ByX and reads only the
  // record found; without index conditions the table is read up to it.
  const int32_t x = Xs[300];
  int32_t firstId = 0;
  // The search for x must end with a hit, since x was taken from Xs[300]; firstId is therefore
  // between 1 and 301.
  for (size_t i = 0; i < Xs.size(); ++i)
    if (Xs[i] == x) {
      firstId = static_cast<int32_t>(i) + 1;
      break;
    }
  TComparisonExpression byX(*Cursor->GetFieldDefs(), {{FX, SC::scEqual, x}});
  before = Reads();
  ASSERT_TRUE(Table->Locate(Cursor.get(), &byX));
  // Several records may share this X. With no index selected the cursor's order is that of the
  // table, so the one with the lowest ID is expected even though it is found through ByX.
  EXPECT_EQ(CurrentId(), firstId);
  EXPECT_LE(Reads() - before, 2);

  TComparisonExpression scanned(*Cursor->GetFieldDefs(), {{FX, SC::scEqual, x}});
  // The same condition, now kept from offering an index. The cursor already stands on firstId, so
  // finding it again also shows that Locate starts from the beginning and not after the current
  // record.
  scanned.ProposeIndexConditions = false;
  before = Reads();
  ASSERT_TRUE(Table->Locate(Cursor.get(), &scanned));
  EXPECT_EQ(CurrentId(), firstId);
  // A scan from the start passes the records 1 to firstId, which makes firstId the least possible
  // number of reads.
  EXPECT_GE(Reads() - before, firstId);
}

TEST_F(TableSearch, LocateFollowsTheCursorsOrderAndView) {
  // The first record with Y = 7 in the order of index ByX among those with X >= 50.
  int32_t bestId = -1;
  for (size_t i = 0; i < Xs.size(); ++i) {
    if (Ys[i] != 7 || Xs[i] < 50) continue;
    // The strict comparison keeps the lower ID when two records have the same X, which is the
    // order expected of equal keys in ByX.
    if (bestId < 0 || Xs[i] < Xs[static_cast<size_t>(bestId - 1)]) bestId = static_cast<int32_t>(i) + 1;
  }
  ASSERT_GT(bestId, 0);
  Cursor->UseIndex("ByX");
  Cursor->FFilterExpression = std::make_unique<TComparisonExpression>(
      *Cursor->GetFieldDefs(), std::vector<TComparison>{{FX, SC::scGreaterEqual, 50}});
  TComparisonExpression y7(*Cursor->GetFieldDefs(), {{FY, SC::scEqual, 7}});
  // The condition on Y could be served by index ByY, but the answer has to be first in the order
  // of ByX and also pass the filter on X. A search that returned the first match in ByY's order
  // could give a different record.
  ASSERT_TRUE(Table->Locate(Cursor.get(), &y7));
  EXPECT_EQ(CurrentId(), bestId);
  EXPECT_FALSE(Cursor->FirstPosition);
}

TEST_F(TableSearch, LocateThatFindsNothingLeavesTheCursorWhereItWas) {
  Cursor->SetRecNo(10);
  ASSERT_EQ(Cursor->GetRecordBuffer(grmCurrent), grrOK);
  // Both the position and the loaded record are compared afterwards, so the record is read first
  // to have the two agree on ID 10.
  const TKDRPageItemID at = Cursor->CurrentRecordID;
  TComparisonExpression none(*Cursor->GetFieldDefs(), {{FY, SC::scEqual, 1000}});
  EXPECT_FALSE(Table->Locate(Cursor.get(), &none));
  EXPECT_EQ(Cursor->CurrentRecordID, at);
  EXPECT_EQ(CurrentId(), 10);
  // A nil expression is an error with code 10272, not a search that finds nothing.
  EXPECT_EQ(testutil::NativeErrorOf([&] { Table->Locate(Cursor.get(), nullptr); }), 10272);
}

TEST_F(TableSearch, FindKeyPositionsWithoutReading) {
  // Must come before UseIndex: a key search without a selected index raises 20258.
  EXPECT_EQ(testutil::NativeErrorOf([&] { Table->FindKey(Cursor.get(), SC::scEqual); }), 20258);
  Cursor->UseIndex("ById");
  Cursor->InternalInitRecord(Cursor->FKeyBuffer, false);
  const int32_t key = 123;
  SetRecordFieldData(FId, *Cursor->GetFieldDefs(), &key, Cursor->FKeyBuffer);
  Cursor->FKeyFieldCount = 1;
  // Loads record 5 so that the buffer differs from the key sought; otherwise it could not be seen
  // that FindKey leaves the buffer alone.
  Cursor->SetRecNo(5);
  ASSERT_EQ(Cursor->GetRecordBuffer(grmCurrent), grrOK);
  ASSERT_TRUE(Table->FindKey(Cursor.get(), SC::scEqual));
  EXPECT_EQ(CurrentId(), 5);  // the record buffer is not read
  ASSERT_EQ(Cursor->GetRecordBuffer(grmCurrent), grrOK);
  EXPECT_EQ(CurrentId(), 123);
  // The highest ID is 400, so no key is at or above 1000 and the position must stay on record 123.
  const int32_t beyond = 1000;
  SetRecordFieldData(FId, *Cursor->GetFieldDefs(), &beyond, Cursor->FKeyBuffer);
  const TKDRPageItemID at = Cursor->CurrentRecordID;
  EXPECT_FALSE(Table->FindKey(Cursor.get(), SC::scGreaterEqual));
  EXPECT_EQ(Cursor->CurrentRecordID, at);
  const int32_t above = 398;
  SetRecordFieldData(FId, *Cursor->GetFieldDefs(), &above, Cursor->FKeyBuffer);
  // The strict condition has to step over the equal key: above 398 comes 399, while scGreaterEqual
  // would stop at 398 itself.
  ASSERT_TRUE(Table->FindKey(Cursor.get(), SC::scGreater));
  ASSERT_EQ(Cursor->GetRecordBuffer(grmCurrent), grrOK);
  EXPECT_EQ(CurrentId(), 399);
}

// A record filter runs outside the table core while the search goes on and
// may change the cursor's key (a dataset's handler can set another key):
// the search keeps to the key it started with.
TEST_F(TableSearch, FindKeyKeepsItsKeyWhenTheRecordFilterChangesTheCursorsKey) {
  int32_t x = -1, lastId = -1;
  // Finds an X held by at least three records and the highest ID among them. One must exist,
  // because 400 records share at most 100 values, so some value occurs four times or more.
  for (size_t i = 0; i < Xs.size() && lastId < 0; ++i) {
    const int32_t count = static_cast<int32_t>(std::count(Xs.begin(), Xs.end(), Xs[i]));
    if (count < 3) continue;
    x = Xs[i];
    for (size_t j = 0; j < Xs.size(); ++j)
      if (Xs[j] == x) lastId = static_cast<int32_t>(j) + 1;
  }
  ASSERT_GT(lastId, 0);
  Cursor->UseIndex("ByX");
  Cursor->InternalInitRecord(Cursor->FKeyBuffer, false);
  SetRecordFieldData(FX, *Cursor->GetFieldDefs(), &x, Cursor->FKeyBuffer);
  Cursor->FKeyFieldCount = 1;
  const TKDRFieldDefs& fields = *Cursor->GetFieldDefs();
  uint8_t* key = Cursor->FKeyBuffer;
  int32_t calls = 0;
  Cursor->FilterRecord = [&](uint8_t* Buffer, TKDRBaseDataSet*) {
    ++calls;
    const int32_t other = x + 1000;
    // Changes the key from the first call on. The value x + 1000 lies above every stored X, so a
    // search that read the cursor's key again would find no further match and fail before it
    // reached lastId.
    SetRecordFieldData(FX, fields, &other, key);
    int32_t id = 0;
    GetRecordFieldData(FId, fields, &id, Buffer);
    return id == lastId;
  };
  ASSERT_TRUE(Table->FindKey(Cursor.get(), SC::scEqual));
  // The callback refers to local variables of this test, so it is removed before they go out of
  // scope and TearDown closes the cursor. It also keeps the read below unfiltered.
  Cursor->FilterRecord = nullptr;
  // The records with this X that come before lastId are each rejected first, so at least three
  // calls are needed. Fewer would mean the key was not changed while the search still had records
  // to pass.
  EXPECT_GE(calls, 3);
  ASSERT_EQ(Cursor->GetRecordBuffer(grmCurrent), grrOK);
  EXPECT_EQ(CurrentId(), lastId);
}

}  // namespace
}  // namespace kdr
