// Tests of the record flow the table variants share: one table core serving
// every cursor of the process, each cursor's view kept by its own filter and
// range, the cursor's place after a delete, the session's changes applied
// outside a transaction, and failed changes that leave the table and every
// index as they were.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/foundation/KDRExcept.h"
#include "engine/tables/KDRBaseTable.h"
#include "engine/tables/KDRBaseTableTestFixture.h"

namespace kdr::tabletest {
namespace {

class RecordFlowTest : public TableTest {
protected:
  // Table "T" with a primary index on Idx (and its constraint), a unique
  // index on Name and a plain one on Val, and NOT NULL on Name.
  void CreateFull() {
    TKDRIndexDefs indexes;
    AddIndexDef(indexes, "Primary", {"Idx"}, true);
    AddIndexDef(indexes, "ByName", {"Name"}, false, true);
    AddIndexDef(indexes, "ByVal", {"Val"});
    TKDRConstraintDefs constraints;
    AddKeyConstraint(constraints, true, "Primary", {"Idx"}, "PK");
    AddKeyConstraint(constraints, false, "ByName", {"Name"}, "UName");
    AddNotNull(constraints, "Name");
    Create(&indexes, &constraints);
  }
  void Fill(int32_t Count) {
    for (int32_t i = 1; i <= Count; ++i) ASSERT_TRUE(Insert(i, ("n" + std::to_string(i)).c_str(), i * 10));
  }
};

// --- the record flow --------------------------------------------------------------

TEST_F(RecordFlowTest, AChangeThroughOneCursorIsSeenAtOnceThroughAnother) {
  CreateFull();
  Fill(3);
  EXPECT_EQ(B->Visible(), (std::vector<int32_t>{1, 2, 3}));
  ASSERT_TRUE(Insert(4, "n4", 40, -1, B.get()));
  EXPECT_EQ(A->Visible(), (std::vector<int32_t>{1, 2, 3, 4}));
  ASSERT_TRUE(GoTo(*B, 2));
  B->Edit();
  B->SetInt(fIdx, 9);
  ASSERT_TRUE(B->Post(false));
  EXPECT_EQ(A->Visible(), (std::vector<int32_t>{1, 9, 3, 4}));
  A->FIndexID = IndexID("Primary");
  EXPECT_EQ(A->Visible(), (std::vector<int32_t>{1, 3, 4, 9}));
  ASSERT_TRUE(GoTo(*A, 3));
  ASSERT_TRUE(Table().DeleteRecord(A.get()));
  EXPECT_EQ(B->Visible(), (std::vector<int32_t>{1, 9, 4}));
  EXPECT_EQ(Table().GetRecordManager()->GetRecordCount(), 3);
}

TEST_F(RecordFlowTest, EachCursorsViewShowsOrHidesTheChangedRecordByItsOwnFilterAndRange) {
  CreateFull();
  Fill(3);
  // A sees records with Val >= 25, B the Idx range 2 .. 5 of the primary index.
  FilterValAtLeast(*A, 25);
  uint8_t* low = B->AllocateRecordBuffer();
  uint8_t* high = B->AllocateRecordBuffer();
  B->InternalInitRecord(low, false);
  B->InternalInitRecord(high, false);
  const int32_t two = 2, five = 5;
  B->SetFieldData(fIdx, &two, low);
  B->SetFieldData(fIdx, &five, high);
  B->FIndexID = IndexID("Primary");
  B->ApplyRange(low, high, 1, 1, false, false);
  EXPECT_EQ(A->Visible(), (std::vector<int32_t>{3}));
  EXPECT_EQ(B->Visible(), (std::vector<int32_t>{2, 3}));

  // A's record count fills its bitmap with its view and leaves it valid.
  TKDRRecordBitmap& bitmap = *A->FRecordBitmap;
  EXPECT_EQ(Table().GetRecordCount(A.get()), 1);
  ASSERT_TRUE(bitmap.GetActive());
  ASSERT_TRUE(Insert(4, "n4", 40));  // A's filter passes it
  const TKDRPageItemID shown = A->CurrentRecordID;
  EXPECT_TRUE(bitmap.IsRecordVisible(shown));
  EXPECT_EQ(Table().GetRecordCount(A.get()), 2);
  ASSERT_TRUE(Insert(5, "n5", 5));  // A's filter hides it
  const TKDRPageItemID hidden = A->CurrentRecordID;
  EXPECT_FALSE(bitmap.IsRecordVisible(hidden));
  EXPECT_EQ(bitmap.GetRecordCount(), 2);
  EXPECT_FALSE(B->FRecordBitmap->GetActive());  // only the posting cursor's bitmap follows at once
  EXPECT_EQ(A->Visible(), (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(B->Visible(), (std::vector<int32_t>{2, 3, 4, 5}));
  EXPECT_EQ(Table().GetRecordCount(B.get()), 4);

  // An update through B moves the record out of A's view and out of B's range.
  ASSERT_TRUE(GoTo(*B, 4));
  B->Edit();
  B->SetInt(fIdx, 6);
  B->SetInt(fVal, 1);
  ASSERT_TRUE(B->Post(false));
  const TKDRPageItemID moved = B->CurrentRecordID;
  EXPECT_EQ(moved, shown);
  EXPECT_FALSE(B->FRecordBitmap->IsRecordVisible(moved));
  EXPECT_EQ(A->Visible(), (std::vector<int32_t>{3}));
  EXPECT_EQ(B->Visible(), (std::vector<int32_t>{2, 3, 5}));
  EXPECT_EQ(Table().GetRecordCount(A.get()), 1);
  EXPECT_EQ(Table().GetRecordCount(B.get()), 3);
  // A, put on that record by its ID, brings it back into its view.
  A->CurrentRecordID = moved;
  A->FirstPosition = false;
  A->LastPosition = false;
  A->Edit();
  A->SetInt(fVal, 30);
  ASSERT_TRUE(A->Post(false));
  EXPECT_TRUE(bitmap.IsRecordVisible(shown));
  EXPECT_EQ(A->Visible(), (std::vector<int32_t>{3, 6}));

  // A delete through A keeps A's valid bitmap valid.
  ASSERT_TRUE(GoTo(*A, 6));
  EXPECT_EQ(Table().GetRecordCount(A.get()), 2);
  ASSERT_TRUE(bitmap.GetActive());
  ASSERT_TRUE(Table().DeleteRecord(A.get()));
  EXPECT_FALSE(bitmap.IsRecordVisible(shown));
  EXPECT_EQ(bitmap.GetTableState(), Table().GetRecordManager()->GetTableState());
  EXPECT_FALSE(bitmap.GetOutdated());
  EXPECT_EQ(Table().GetRecordCount(A.get()), 1);
  B->ResetRange();
  B->FreeRecordBuffer(low);
  B->FreeRecordBuffer(high);
}

TEST_F(RecordFlowTest, ADeleteMovesTheCursorToTheNextPlaceOfItsView) {
  CreateFull();
  Fill(3);
  A->FIndexID = IndexID("Primary");
  // Next record when there is one.
  ASSERT_TRUE(GoTo(*A, 2));
  ASSERT_TRUE(Table().DeleteRecord(A.get()));
  ASSERT_FALSE(A->FirstPosition);
  ASSERT_EQ(A->GetRecordBuffer(grmCurrent), grrOK);
  EXPECT_EQ(A->GetInt(fIdx), 3);
  // Else the prior one.
  ASSERT_TRUE(Table().DeleteRecord(A.get()));
  ASSERT_FALSE(A->FirstPosition);
  ASSERT_EQ(A->GetRecordBuffer(grmCurrent), grrOK);
  EXPECT_EQ(A->GetInt(fIdx), 1);
  // Else the beginning.
  ASSERT_TRUE(Table().DeleteRecord(A.get()));
  EXPECT_TRUE(A->FirstPosition);
  EXPECT_FALSE(A->LastPosition);
  EXPECT_EQ(Table().GetRecordManager()->GetRecordCount(), 0);
  EXPECT_EQ(Table().BLOBClears, 3);
}

TEST_F(RecordFlowTest, ADeleteLeavesAnOutdatedOrDistinctBitmapOutdated) {
  CreateFull();
  Fill(3);
  TKDRRecordBitmap& bitmap = *A->FRecordBitmap;
  bitmap.SetSize(3);
  bitmap.SetAllBits();
  bitmap.SetActive(true);
  bitmap.SetTableState(Table().GetRecordManager()->GetTableState() - 1);  // outdated already
  ASSERT_TRUE(GoTo(*A, 1));
  ASSERT_TRUE(Table().DeleteRecord(A.get()));
  EXPECT_TRUE(bitmap.GetOutdated());
  bitmap.SetTableState(Table().GetRecordManager()->GetTableState());
  A->FDistinctFieldCount = 1;
  ASSERT_TRUE(GoTo(*A, 2));
  ASSERT_TRUE(Table().DeleteRecord(A.get()));
  EXPECT_TRUE(bitmap.GetOutdated());
  EXPECT_EQ(bitmap.GetRecordCount(), 1);
  A->FDistinctFieldCount = 0;
}

TEST_F(RecordFlowTest, ChangesAreAppliedOutsideATransactionOnly) {
  CreateFull();
  Fill(1);
  const auto stored = Table().Pages().FStored;
  SessionA.FInTransaction = true;
  ASSERT_TRUE(Insert(2, "n2", 20));
  EXPECT_EQ(Table().Pages().FStored, stored);  // the index pages wait in the session's dirty list
  SessionA.FInTransaction = false;
  Table().ApplyChanges(0, false);
  EXPECT_NE(Table().Pages().FStored, stored);
  EXPECT_EQ(Table().BLOBWrites, 2);
}

TEST_F(RecordFlowTest, AnInsertClearsTheCursorsEndFlags) {
  CreateFull();
  A->FirstPosition = true;
  A->LastPosition = true;
  ASSERT_TRUE(Insert(1, "n1", 10));
  EXPECT_FALSE(A->FirstPosition);
  EXPECT_FALSE(A->LastPosition);
}

TEST_F(RecordFlowTest, TheRecordFlowRefusesAMissingRecordBuffer) {
  CreateFull();
  uint8_t* buffer = A->FCurrentRecordBuffer;
  A->FCurrentRecordBuffer = nullptr;
  EXPECT_EQ(Raised([&] { Table().InsertRecord(A.get()); }).Message, "Nil pointer occured - Native error: 29011");
  EXPECT_EQ(Raised([&] { Table().UpdateRecord(A.get()); }).Code, 29012);
  EXPECT_EQ(Raised([&] { Table().DeleteRecord(A.get()); }).Code, 29013);
  A->FCurrentRecordBuffer = buffer;
}

// --- failed changes ---------------------------------------------------------------

TEST_F(RecordFlowTest, AConstraintViolationOrDuplicateKeyLeavesEverythingAsBefore) {
  CreateFull();
  Fill(3);
  const TSnapshot before = Snapshot();
  const auto stored = Table().Pages().FStored;
  EXPECT_EQ(Raised([&] { Insert(4, nullptr, 40); }).Code, 30026);
  EXPECT_EQ(Raised([&] { Insert(2, "new", 40); }).Code, 30319);
  EXPECT_EQ(Raised([&] { Insert(4, "n1", 40); }).Code, 30320);
  ASSERT_TRUE(GoTo(*A, 3));
  A->Edit();
  A->SetInt(fIdx, 1);
  EXPECT_EQ(Raised([&] { A->Post(false); }).Code, 30319);
  A->Edit();
  A->SetText(fName, "n2");
  EXPECT_EQ(Raised([&] { A->Post(false); }).Code, 30320);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(Table().Pages().FStored, stored);
}

TEST_F(RecordFlowTest, ARecordTheRecordManagerDoesNotStoreChangesNoIndex) {
  CreateFull();
  Fill(3);
  const TSnapshot before = Snapshot();
  Table().Records().RefuseNextStore = true;
  EXPECT_FALSE(Insert(4, "n4", 40));
  EXPECT_EQ(Snapshot(), before);
  ASSERT_TRUE(GoTo(*A, 2));
  A->Edit();
  A->SetInt(fIdx, 7);
  A->SetText(fName, "seven");
  A->SetInt(fVal, 70);
  Table().Records().RefuseNextStore = true;
  EXPECT_FALSE(A->Post(false));
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(RecordFlowTest, AnIndexSplitWithoutANewPageLeavesEverythingAsBefore) {
  CreateFull();
  Fill(3);
  // Insert until some index needs a new page for a split, with the page store
  // refusing every new page; that insert must leave everything as it was.
  bool refused = false;
  for (int32_t idx = 4; idx < 4000 && !refused; ++idx) {
    const TSnapshot before = Snapshot();
    const auto stored = Table().Pages().FStored;
    Table().Pages().FailAddPageAfter = 0;
    const std::string name = "n" + std::to_string(idx);
    try {
      Insert(idx, name.c_str(), idx * 10);
    } catch (const EKDRException& e) {
      EXPECT_EQ(e.NativeError, 29999);
      refused = true;
      EXPECT_EQ(Snapshot(), before);
      EXPECT_EQ(Table().Pages().FStored, stored);
    }
    Table().Pages().FailAddPageAfter = -1;
  }
  ASSERT_TRUE(refused);
  ASSERT_TRUE(Insert(5000, "n5000", 50000));
}

TEST_F(RecordFlowTest, AnIndexThatFailsDuringAnInsertLeavesEverythingAsBefore) {
  CreateFull();
  Fill(3);
  // The last index cannot count another change: its insert fails after the
  // record and the first two entries were stored.
  IndexDef("ByVal")->SetTableState(std::numeric_limits<int32_t>::max());
  const TSnapshot before = Snapshot();
  try {
    Insert(4, "n4", 40);
    ADD_FAILURE() << "the insert did not fail";
  } catch (const plat::EIntOverflow&) {
  }
  EXPECT_EQ(Snapshot(), before);
  IndexDef("ByVal")->SetTableState(0);
  ASSERT_TRUE(Insert(4, "n4", 40));
  EXPECT_EQ(InIndexOrder(IndexID("ByName")), (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST_F(RecordFlowTest, AFailedChangeOutsideATransactionLeavesNoPageChangesBehind) {
  CreateFull();
  Fill(3);
  auto failedUpdate = [&] {
    ASSERT_TRUE(GoTo(*A, 2));
    A->Edit();
    A->SetInt(fIdx, 8);
    Table().Records().RaiseOnNextUpdate = true;
    EXPECT_EQ(Raised([&] { A->Post(false); }).Code, 29998);
  };
  auto dirtyPages = [&] {
    TKDRSessionPageInfo* session = Table().Pages().FindSession(0);
    return session != nullptr ? session->DirtyPages.GetItemCount() : 0;
  };
  // The index pages the update changed and the undo changed back are dropped
  // with the session's changes, which were this change's alone.
  const auto stored = Table().Pages().FStored;
  failedUpdate();
  EXPECT_EQ(dirtyPages(), 0);
  EXPECT_EQ(Table().Pages().FStored, stored);
  // Inside a transaction the session's earlier changes stay; the entries are
  // put back one by one.
  SessionA.FInTransaction = true;
  ASSERT_TRUE(Insert(4, "n4", 40));
  const TSnapshot before = Snapshot();
  const int32_t pending = dirtyPages();
  EXPECT_GT(pending, 0);
  failedUpdate();
  EXPECT_EQ(Snapshot(), before);
  EXPECT_GE(dirtyPages(), pending);
  SessionA.FInTransaction = false;
  Table().ApplyChanges(0, false);
  EXPECT_EQ(InIndexOrder(IndexID("Primary")), (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST_F(RecordFlowTest, AChangeThatCannotBeTakenBackInATransactionMarksTheTableForRepair) {
  CreateFull();
  Fill(3);
  // The last index fails after the record and two entries were stored, and
  // removing the stored record again fails too.
  auto failedInsert = [&](int32_t Idx) {
    IndexDef("ByVal")->SetTableState(std::numeric_limits<int32_t>::max());
    Table().Records().RaiseOnNextDelete = true;
    const std::string name = "n" + std::to_string(Idx);
    EXPECT_THROW(Insert(Idx, name.c_str(), Idx * 10), plat::EIntOverflow);  // the first error goes on
    IndexDef("ByVal")->SetTableState(0);
    Table().Records().RaiseOnNextDelete = false;
  };
  // Outside a transaction the session's page changes are dropped, which takes
  // back what the undo could not: nothing needs repair.
  failedInsert(4);
  EXPECT_FALSE(Table().GetRepairNeeded());
  EXPECT_FALSE(SessionA.GetRepairNeeded());
  // Inside one the record stays behind the indexes' back: the table and the
  // session say so, with the error of the undo.
  SessionA.FInTransaction = true;
  failedInsert(5);
  EXPECT_TRUE(Table().GetRepairNeeded());
  EXPECT_TRUE(SessionA.GetRepairNeeded());
  try {
    std::rethrow_exception(Table().GetRepairReason());
  } catch (const EKDRException& e) {
    EXPECT_EQ(e.NativeError, 29997);
  }
  SessionA.FInTransaction = false;
}

TEST_F(RecordFlowTest, AnUpdateThatFailsAtAnyStepLeavesEverythingAsBefore) {
  CreateFull();
  Fill(3);
  auto edit = [&] {
    ASSERT_TRUE(GoTo(*A, 2));
    A->Edit();
    A->SetInt(fIdx, 8);
    A->SetText(fName, "eight");
    A->SetInt(fVal, 80);
  };
  // The record manager fails to write the record.
  TSnapshot before = Snapshot();
  edit();
  Table().Records().RaiseOnNextUpdate = true;
  EXPECT_EQ(Raised([&] { A->Post(false); }).Code, 29998);
  EXPECT_EQ(Snapshot(), before);
  // The last index fails to take its new entry after the record was written.
  IndexDef("ByVal")->SetTableState(std::numeric_limits<int32_t>::max());
  before = Snapshot();
  edit();
  EXPECT_THROW(A->Post(false), plat::EIntOverflow);
  EXPECT_EQ(Snapshot(), before);
  IndexDef("ByVal")->SetTableState(0);
  edit();
  ASSERT_TRUE(A->Post(false));
  EXPECT_EQ(InIndexOrder(IndexID("ByName")), (std::vector<int32_t>{8, 1, 3}));
}

TEST_F(RecordFlowTest, AFilterThatCannotBeEvaluatedDropsTheBitmapButNotTheChange) {
  CreateFull();
  Fill(1);
  A->FFilterExpression = std::make_unique<TPredicateExpression>(
      [](const uint8_t*) -> bool { throw EKDRException(30110, "Value is Null"); });
  TKDRRecordBitmap& bitmap = *A->FRecordBitmap;
  bitmap.SetSize(1);
  bitmap.SetActive(true);
  ASSERT_TRUE(Insert(2, "n2", 20));
  EXPECT_FALSE(bitmap.GetActive());
  A->FFilterExpression.reset();
  EXPECT_EQ(InIndexOrder(IndexID("Primary")), (std::vector<int32_t>{1, 2}));
}

}  // namespace
}  // namespace kdr::tabletest
