// Navigation, record counts and record numbers of the table core on random
// data, under filters, ranges and a record filter callback, in index and
// physical order, against a brute-force model of the visible records; also
// after inserts, updates and deletes that the cursor's record bitmap must
// follow.
#include "engine/tables/KDRBaseTableNavigation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "engine/tables/KDRMemEngine.h"
#include "engine/tables/KDRNavTestUtil.h"

namespace kdr {
namespace {

using namespace testutil;

// Checks the table core by keeping a plain vector of records beside the real table and asking both
// the same questions. Insert, Update and Delete change the table through one cursor and then the
// vector, so the two stay equal. Expected filters and sorts the vector by the view and the
// cursor's active index, and CheckView compares that list with the cursor's steps, counts and
// record numbers. The order of calls matters: UseIndex first, then Apply, which picks the range
// field from the active index, then CheckView.
constexpr int32_t FId = 0, FX = 1, FY = 2;

struct TRec {
  int32_t Id, X, Y;
  // Taken from the cursor right after the insert. StandOn uses it to return to the record, and its
  // page number breaks ties in Expected.
  TKDRPageItemID RecordID;
};

// A view of the test: what the cursor applies and what the model keeps.
struct TView {
  const char* Name;
  bool Filter = false;       // X >= 5 and Y < 30
  // Counts under ByX or ByY alone: Expected ignores it for other orders, and CheckEverything skips
  // such views in physical order.
  bool Range = false;        // on the active index: X in [4, 12) or Y in [10, 40]
  bool FilterRecord = false;  // Id not a multiple of 3
};

class TableNavigation : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterDatasetStandIns();
    AddIntField(Fields, "ID");
    AddIntField(Fields, "X");
    AddIntField(Fields, "Y");
    AddIndex(Indexes, "ByX", {"X"});
    AddIndex(Indexes, "ByY", {"Y"});
    AddIndex(Indexes, "ById", {"ID"}, true);
    Cursor = std::make_unique<TTableCursor>(&Session, "navigation");
    Table = KDRMemoryDatabaseData().FindOrCreateTableData(Cursor.get());
    Table->CreateTable(Cursor.get(), &Fields, &Indexes, nullptr);
    Cursor->OpenTable(Table);
  }
  void TearDown() override {
    // The cursor is closed and destroyed before the table is deleted, which is why DeleteTable
    // gets no cursor.
    Cursor->CloseTable();
    Cursor.reset();
    Table->DeleteTable(nullptr, false);
  }

  // Builds the record in the cursor's current record buffer, overwriting what was there. A failed
  // insert leaves the helper before the model grows, so the model never holds a record the table
  // refused.
  void Insert(int32_t Id, int32_t X, int32_t Y) {
    Cursor->InternalInitRecord(Cursor->FCurrentRecordBuffer, true);
    WriteInt(*Cursor, FId, Id);
    WriteInt(*Cursor, FX, X);
    WriteInt(*Cursor, FY, Y);
    ASSERT_TRUE(Table->InsertRecord(Cursor.get()));
    Model.push_back({Id, X, Y, Cursor->CurrentRecordID});
  }

  // Positions the cursor on the model record and reads it.
  void StandOn(const TRec& Rec) {
    // A flag left set would make the next step start from an end of the table instead of this
    // record, and GetRecNo would answer -1.
    Cursor->FirstPosition = Cursor->LastPosition = false;
    Cursor->CurrentRecordID = Rec.RecordID;
    ASSERT_EQ(Cursor->GetRecordBuffer(grmCurrent), grrOK);
  }

  // ModelNo is a place in Model, not an ID. The view is cleared first because a current read of a
  // record the filter hides answers grrError, and StandOn would fail. The caller has to apply its
  // view again afterwards.
  void Update(size_t ModelNo, int32_t X, int32_t Y) {
    TRec& rec = Model[ModelNo];
    const std::string index = Cursor->GetIndexName();
    ClearView();
    StandOn(rec);
    if (!Cursor->FEditRecordBuffer) Cursor->FEditRecordBuffer = Cursor->AllocateRecordBuffer();
    // The edit buffer starts as a copy of the stored record, so the ID carries over and just X and
    // Y differ.
    std::memcpy(Cursor->FEditRecordBuffer, Cursor->FCurrentRecordBuffer, static_cast<size_t>(Cursor->FRecordBufferSize));
    WriteInt(*Cursor, FX, X);
    WriteInt(*Cursor, FY, Y);
    ASSERT_TRUE(Table->UpdateRecord(Cursor.get()));
    // The model keeps the old RecordID, so later checks rely on an update leaving the record where
    // it was.
    rec.X = X;
    rec.Y = Y;
  }

  // Clears the view for the same reason as Update. Erasing moves later records down by one, so a
  // model number drawn before a delete may name another record after it.
  void Delete(size_t ModelNo) {
    ClearView();
    StandOn(Model[ModelNo]);
    ASSERT_TRUE(Table->DeleteRecord(Cursor.get()));
    Model.erase(Model.begin() + static_cast<std::ptrdiff_t>(ModelNo));
  }

  // Leaves the active index, the distinct field count and the record bitmap alone; Apply drops the
  // bitmap itself.
  void ClearView() {
    Cursor->FFilterExpression.reset();
    Cursor->FilterRecord = nullptr;
    Cursor->ResetRange();
  }

  // Applies the view on the cursor's active index.
  void Apply(const TView& View) {
    ClearView();
    if (View.Filter)
      Cursor->FFilterExpression = std::make_unique<TComparisonExpression>(
          *Cursor->GetFieldDefs(),
          std::vector<TComparison>{{FX, TKDRSearchCondition::scGreaterEqual, 5}, {FY, TKDRSearchCondition::scLower, 30}});
    if (View.FilterRecord) {
      const TKDRFieldDefs* fields = Cursor->GetFieldDefs();
      // True keeps the record: ID 4 is seen, 6 is hidden. The callback holds a copy of the field
      // definitions pointer, which must stay valid while the callback is set.
      Cursor->FilterRecord = [fields](uint8_t* Buffer, TKDRBaseDataSet*) {
        int32_t id = 0;
        GetRecordFieldData(FId, *fields, &id, Buffer);
        return id % 3 != 0;
      };
    }
    if (View.Range) {
      // Each bound is a whole record image with one key field filled in.
      Cursor->InternalInitRecord(RangeStart.data(), false);
      Cursor->InternalInitRecord(RangeEnd.data(), false);
      const bool byX = Cursor->GetIndexName() == "ByX";
      const int32_t field = byX ? FX : FY;
      const int32_t low = byX ? 4 : 10, high = byX ? 12 : 40;
      SetRecordFieldData(field, *Cursor->GetFieldDefs(), &low, RangeStart.data());
      SetRecordFieldData(field, *Cursor->GetFieldDefs(), &high, RangeEnd.data());
      // The last flag makes the upper bound exclusive for ByX alone, as the model has it: X 12 is
      // outside its range, while Y 40 is inside.
      Cursor->ApplyRange(RangeStart.data(), RangeEnd.data(), 1, 1, false, byX);
    }
    // Bits collected under the previous view would count and number the wrong records.
    Cursor->DisableRecordBitmap();
  }

  // The visible records of the view in the cursor's order.
  std::vector<TRec> Expected(const TView& View) const {
    std::vector<TRec> visible;
    const std::string index = Cursor->GetIndexName();
    for (const TRec& r : Model) {
      // These conditions must mirror Apply; a change to one needs the same change in the other.
      if (View.Filter && !(r.X >= 5 && r.Y < 30)) continue;
      if (View.FilterRecord && r.Id % 3 == 0) continue;
      if (View.Range && index == "ByX" && !(r.X >= 4 && r.X < 12)) continue;
      if (View.Range && index == "ByY" && !(r.Y >= 10 && r.Y <= 40)) continue;
      visible.push_back(r);
    }
    // Physical order gives each record the key 0, so the page number alone decides there.
    const auto key = [&](const TRec& r) {
      return index == "ByX" ? r.X : index == "ByY" ? r.Y : index == "ById" ? r.Id : 0;
    };
    // Equal keys are expected in page order: two records with X 7 on pages 12 and 9 come out with
    // page 9 first.
    std::stable_sort(visible.begin(), visible.end(), [&](const TRec& a, const TRec& b) {
      if (key(a) != key(b)) return key(a) < key(b);
      return a.RecordID.PageNo < b.RecordID.PageNo;
    });
    return visible;
  }

  // A failed read is reported but still returns -1, which matches no inserted ID, since those
  // start at 1.
  int32_t CurrentId() {
    int32_t id = -1;
    EXPECT_TRUE(ReadInt(*Cursor, FId, id));
    return id;
  }

  // Every question the dataset layer asks, answered as the model says.
  void CheckView(const TView& View, bool CountFirst) {
    SCOPED_TRACE(std::string(View.Name) + " index '" + Cursor->GetIndexName() + "'" +
                 (CountFirst ? " count first" : " moves first"));
    const std::vector<TRec> expected = Expected(View);
    const int64_t n = static_cast<int64_t>(expected.size());
    // Counting first builds the bitmap of a restricted view before any step. Otherwise the first
    // step forward runs without one, and the GetRecNo after it builds it.
    if (CountFirst) {
      ASSERT_EQ(Cursor->GetRecordCount(), n);
    }

    Cursor->InternalFirst();
    EXPECT_EQ(Cursor->GetRecNo(), -1);
    for (int64_t k = 0; k < n; ++k) {
      ASSERT_EQ(Cursor->GetRecordBuffer(grmNext), grrOK) << k;
      ASSERT_EQ(CurrentId(), expected[static_cast<size_t>(k)].Id) << k;
      // Record numbers start at 1, so k = 0 expects 1. Asking for the number between steps must
      // not move the cursor.
      ASSERT_EQ(Cursor->GetRecNo(), k + 1) << k;
    }
    EXPECT_EQ(Cursor->GetRecordBuffer(grmNext), grrEOF);

    Cursor->InternalLast();
    EXPECT_EQ(Cursor->GetRecordBuffer(grmNext), grrEOF);
    // Set again so that the backward walk starts from a fresh position after the last record.
    Cursor->InternalLast();
    for (int64_t k = n - 1; k >= 0; --k) {
      ASSERT_EQ(Cursor->GetRecordBuffer(grmPrior), grrOK) << k;
      ASSERT_EQ(CurrentId(), expected[static_cast<size_t>(k)].Id) << k;
    }
    EXPECT_EQ(Cursor->GetRecordBuffer(grmPrior), grrBOF);
    Cursor->InternalFirst();
    EXPECT_EQ(Cursor->GetRecordBuffer(grmPrior), grrBOF);

    ASSERT_EQ(Cursor->GetRecordCount(), n);
    // With n = 10 this tries 1, 3, 6, 10 and 17, and 17 must land on record 10. Small views can
    // yield 0, which is skipped.
    for (int64_t k : {int64_t{1}, n / 3, n / 2 + 1, n, n + 7}) {
      if (k < 1) continue;
      Cursor->SetRecNo(k);
      // SetRecNo returns without moving in an empty view, so there is no record to compare.
      if (n == 0) continue;
      const int64_t at = std::min(k, n);
      ASSERT_EQ(Cursor->GetRecordBuffer(grmCurrent), grrOK) << k;
      ASSERT_EQ(CurrentId(), expected[static_cast<size_t>(at - 1)].Id) << k;
      ASSERT_EQ(Cursor->GetRecNo(), at);
      if (at < n) {
        ASSERT_EQ(Cursor->GetRecordBuffer(grmNext), grrOK);
        ASSERT_EQ(CurrentId(), expected[static_cast<size_t>(at)].Id);
        // Brings the cursor back to the record at this number, where the backward check below
        // starts.
        ASSERT_EQ(Cursor->GetRecordBuffer(grmPrior), grrOK);
      }
      if (at > 1) {
        ASSERT_EQ(Cursor->GetRecordBuffer(grmPrior), grrOK);
        ASSERT_EQ(CurrentId(), expected[static_cast<size_t>(at - 2)].Id);
      }
    }
    if (n == 0) {
      Cursor->InternalFirst();
      EXPECT_EQ(Cursor->GetRecordBuffer(grmNext), grrEOF);
      EXPECT_EQ(Cursor->GetRecNo(), -1);
    }
  }

  // Runs CheckView 30 times: three views without a range in physical order and six under each
  // index, each with and without counting first.
  void CheckEverything() {
    const TView views[] = {
        {"no restriction"},
        {"filter", true},
        {"record filter", false, false, true},
        {"range", false, true},
        {"range and filter", true, true},
        {"all", true, true, true},
    };
    for (const char* index : {"", "ByX", "ByY"}) {
      Cursor->UseIndex(index);
      for (const TView& view : views) {
        if (view.Range && std::string(index).empty()) continue;
        for (bool countFirst : {false, true}) {
          // Applied again for each pass, so that the bitmap of the pass before does not serve this
          // one.
          Apply(view);
          CheckView(view, countFirst);
          // A fatal assertion leaves CheckView alone, so the loops have to stop themselves.
          if (HasFatalFailure()) return;
        }
      }
    }
    ClearView();
    Cursor->UseIndex("");
  }

  TTestSession Session{0};
  TKDRFieldDefs Fields;
  TKDRIndexDefs Indexes;
  std::unique_ptr<TTableCursor> Cursor;
  TKDRTableData* Table = nullptr;
  std::vector<TRec> Model;
  // Reused by each Apply with a range; 64 bytes must be enough for the cursor's record.
  std::vector<uint8_t> RangeStart = std::vector<uint8_t>(64), RangeEnd = std::vector<uint8_t>(64);
};

TEST_F(TableNavigation, EmptyTableAnswersEOFAndCountsNothing) {
  // Even a step back answers grrEOF here, because an empty table is answered before the mode is
  // looked at.
  for (TKDRGetRecordMode mode : {grmCurrent, grmNext, grmPrior}) EXPECT_EQ(Cursor->GetRecordBuffer(mode), grrEOF);
  EXPECT_EQ(Cursor->GetRecordCount(), 0);
  Cursor->SetRecNo(5);
  EXPECT_EQ(Cursor->GetRecNo(), -1);
  Apply({"filter", true});
  EXPECT_EQ(Cursor->GetRecordCount(), 0);
  Cursor->InternalFirst();
  EXPECT_EQ(Cursor->GetRecordBuffer(grmNext), grrEOF);
}

TEST_F(TableNavigation, RandomDataMatchesTheModelInEveryOrderAndView) {
  std::mt19937 rng(2024);
  // X has 20 possible values for 260 records, so many keys repeat and the order among equal keys
  // is tested too.
  for (int32_t id = 1; id <= 260; ++id) Insert(id, static_cast<int32_t>(rng() % 20), static_cast<int32_t>(rng() % 50));
  // Holes in physical order.
  for (int i = 0; i < 40; ++i) Delete(rng() % Model.size());
  CheckEverything();
}

TEST_F(TableNavigation, TheBitmapFollowsInsertsUpdatesAndDeletes) {
  std::mt19937 rng(99);
  int32_t nextId = 1;
  for (; nextId <= 120; ++nextId) Insert(nextId, static_cast<int32_t>(rng() % 20), static_cast<int32_t>(rng() % 50));
  for (int round = 0; round < 3; ++round) {
    // A view with an active, valid bitmap sees every change.
    for (const char* index : {"", "ByX"}) {
      Cursor->UseIndex(index);
      Apply({"filter", true});
      // This count fills the bitmap, so it is active when the inserts below arrive.
      ASSERT_EQ(Cursor->GetRecordCount(), static_cast<int64_t>(Expected({"filter", true}).size()));
      for (int i = 0; i < 5; ++i) Insert(nextId++, static_cast<int32_t>(rng() % 20), static_cast<int32_t>(rng() % 50));
      for (int i = 0; i < 5; ++i)
        Update(rng() % Model.size(), static_cast<int32_t>(rng() % 20), static_cast<int32_t>(rng() % 50));
      // Update cleared the filter, so it is set again before counting.
      Apply({"filter", true});
      ASSERT_EQ(Cursor->GetRecordCount(), static_cast<int64_t>(Expected({"filter", true}).size()));
      // Five inserts and five deletes per index keep the table at 120 records.
      for (int i = 0; i < 5; ++i) Delete(rng() % Model.size());
    }
    CheckEverything();
    if (HasFatalFailure()) return;
  }
}

// A step over a valid index-based bitmap starts from the bit the step before
// found; a cursor put on another record in between steps from that record.
TEST_F(TableNavigation, AStepAfterTheCursorWasPutElsewhereStartsFromThere) {
  std::mt19937 rng(17);
  for (int32_t id = 1; id <= 150; ++id) Insert(id, static_cast<int32_t>(rng() % 20), static_cast<int32_t>(rng() % 50));
  Cursor->UseIndex("ByX");
  const TView view{"filter", true};
  Apply(view);
  const std::vector<TRec> expected = Expected(view);
  // The fixed jumps reach place 15 and the steps one further, so a short list would be read past
  // its end.
  ASSERT_GT(expected.size(), 20u);
  // Fills the bitmap, so that the steps below go from bit to bit.
  ASSERT_EQ(Cursor->GetRecordCount(), static_cast<int64_t>(expected.size()));
  // Pairs of from and to. In the first the walk ends at place 3 and the cursor is put on 12, so
  // the next step must give 13, not 4.
  const size_t jumps[][2] = {{3, 12}, {15, 2}, {7, 7}, {0, expected.size() - 1}, {expected.size() - 2, 1}};
  for (const auto& jump : jumps) {
    SCOPED_TRACE(std::to_string(jump[0]) + " to " + std::to_string(jump[1]));
    const size_t from = jump[0], to = jump[1];
    Cursor->InternalFirst();
    for (size_t k = 0; k <= from; ++k) ASSERT_EQ(Cursor->GetRecordBuffer(grmNext), grrOK);
    ASSERT_EQ(CurrentId(), expected[from].Id);
    StandOn(expected[to]);
    if (to + 1 < expected.size()) {
      ASSERT_EQ(Cursor->GetRecordBuffer(grmNext), grrOK);
      EXPECT_EQ(CurrentId(), expected[to + 1].Id);
      ASSERT_EQ(Cursor->GetRecordBuffer(grmPrior), grrOK);
      EXPECT_EQ(CurrentId(), expected[to].Id);
    }
    StandOn(expected[to]);
    if (to > 0) {
      ASSERT_EQ(Cursor->GetRecordBuffer(grmPrior), grrOK);
      EXPECT_EQ(CurrentId(), expected[to - 1].Id);
    }
  }
}

TEST_F(TableNavigation, AGetOfARecordThatNoLongerPassesTheFilterIsAnErrorAndTheCursorStays) {
  Insert(1, 6, 1);
  Insert(2, 7, 2);
  Apply({"filter", true});
  Cursor->InternalFirst();
  ASSERT_EQ(Cursor->GetRecordBuffer(grmNext), grrOK);
  const TKDRPageItemID at = Cursor->CurrentRecordID;
  // Another cursor's change takes the record out of the view.
  Update(0, 1, 1);
  Apply({"filter", true});
  // Placed by hand because StandOn demands a successful read, and this one must fail.
  Cursor->FirstPosition = Cursor->LastPosition = false;
  Cursor->CurrentRecordID = at;
  EXPECT_EQ(Cursor->GetRecordBuffer(grmCurrent), grrError);
  EXPECT_EQ(Cursor->CurrentRecordID, at);
  // The second record, with X 7 and Y 2, is still visible.
  EXPECT_EQ(Cursor->GetRecordCount(), 1);
}

TEST_F(TableNavigation, ADistinctStepSkipsEqualKeys) {
  std::mt19937 rng(5);
  for (int32_t id = 1; id <= 80; ++id) Insert(id, static_cast<int32_t>(rng() % 9), static_cast<int32_t>(rng() % 50));
  Cursor->UseIndex("ByX");
  Cursor->FDistinctFieldCount = 1;
  Cursor->DisableRecordBitmap();
  std::vector<TRec> all = Expected({"no restriction"});
  std::vector<int32_t> firstIds;
  for (size_t i = 0; i < all.size(); ++i)
    if (i == 0 || all[i].X != all[i - 1].X) firstIds.push_back(all[i].Id);
  Cursor->InternalFirst();
  for (int32_t id : firstIds) {
    ASSERT_EQ(Cursor->GetRecordBuffer(grmNext), grrOK);
    EXPECT_EQ(CurrentId(), id);
  }
  EXPECT_EQ(Cursor->GetRecordBuffer(grmNext), grrEOF);
  // Backward the same records, before any count built the bitmap.
  Cursor->DisableRecordBitmap();
  Cursor->InternalLast();
  for (auto it = firstIds.rbegin(); it != firstIds.rend(); ++it) {
    ASSERT_EQ(Cursor->GetRecordBuffer(grmPrior), grrOK);
    EXPECT_EQ(CurrentId(), *it);
  }
  EXPECT_EQ(Cursor->GetRecordBuffer(grmPrior), grrBOF);
  Cursor->DisableRecordBitmap();
  EXPECT_EQ(Cursor->GetRecordCount(), static_cast<int64_t>(firstIds.size()));
  Cursor->SetRecNo(3);
  ASSERT_EQ(Cursor->GetRecordBuffer(grmCurrent), grrOK);
  // Record numbers count runs here, so number 3 is the first record of the third run.
  EXPECT_EQ(CurrentId(), firstIds[2]);
  // The buffer holding the compared record is freed at the end of each GetRecordBuffer call.
  EXPECT_EQ(Cursor->FDistinctRecordBuffer, nullptr);
  Cursor->FDistinctFieldCount = 0;
}

}  // namespace
}  // namespace kdr
