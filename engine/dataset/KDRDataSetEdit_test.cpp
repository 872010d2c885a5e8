// Tests of the dataset's write side on a note base: insert, edit, post and
// delete reach the table; a post that breaks the unique index stays in edit
// with the record as it was and Cancel brings it back; closing while
// inserting discards; the read-only refusals; the before image handed to the
// cursor is the cursor's own copy.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/KDRDataSet.h"
#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/dataset/KDRLocalEngineErrors.h"
#include "engine/foundation/KDRExcept.h"

namespace kdr {
namespace {

using datasettest::nfIdx;
using datasettest::TCursorDataSet;
using localtest::RaisedCode;
using plat::TDataSetState;

// A note dataset that shows its record as editing began.
class TEditDataSet : public TCursorDataSet {
public:
  using TKDRDataSet::FEditRecordBuffer;
};

struct DataSetEditing : datasettest::TNoteBaseFixture {
  std::unique_ptr<TEditDataSet> Notes() {
    auto ds = std::make_unique<TEditDataSet>();
    ds->SetDatabaseName("Notes");
    ds->TableName = "data";
    ds->IndexName = "Primary";
    ds->Open();
    return ds;
  }
  static std::vector<int32_t> Idxs(TKDRDataSet& Ds) {
    std::vector<int32_t> values;
    Ds.First();
    while (!Ds.GetEOF()) {
      values.push_back(Ds.FieldByName("Idx")->GetAsInteger());
      Ds.Next();
    }
    return values;
  }
  // The engine error code a call raises; 0 when it raises none.
  template <class F>
  static int32_t EngineErrorOf(F&& Call) {
    try {
      Call();
    } catch (const EKDREngineError& e) {
      return e.FErrorCode;
    }
    return 0;
  }
};

TEST_F(DataSetEditing, InsertedEditedAndDeletedRecordsReachTheTable) {
  MakeNotes(3);
  {
    auto ds = Notes();
    ds->Append();
    ds->FieldByName("Idx")->SetAsInteger(4);
    ds->FieldByName("Name")->SetAsWideString(u"Fourth");
    ds->Post();
    ds->SetRecNo(2);
    ds->Edit();
    ds->FieldByName("Name")->SetAsWideString(u"Second, renamed");
    ds->Post();
    ds->SetRecNo(1);
    ds->Delete();
    ds->AppendRecord({plat::Variant::FromInteger(5)});
  }
  auto ds = Notes();
  EXPECT_EQ(Idxs(*ds), (std::vector<int32_t>{2, 3, 4, 5}));
  ds->SetRecNo(1);
  EXPECT_EQ(ds->FieldByName("Name")->GetAsWideString(), u"Second, renamed");
  ds->SetRecNo(3);
  EXPECT_EQ(ds->FieldByName("Name")->GetAsWideString(), u"Fourth");
}

TEST_F(DataSetEditing, APostBreakingTheUniqueIndexStaysInEditAndCancelRestores) {
  MakeNotes(3);
  auto ds = Notes();
  ds->SetRecNo(2);
  ds->Edit();
  ds->FieldByName("Idx")->SetAsInteger(1);
  EXPECT_EQ(EngineErrorOf([&] { ds->Post(); }), -8);
  EXPECT_EQ(ds->GetState(), TDataSetState::dsEdit);
  EXPECT_EQ(ds->FieldByName("Idx")->GetAsInteger(), 1);
  // The record as editing began is still there.
  ASSERT_NE(ds->FEditRecordBuffer, nullptr);
  int32_t before = 0;
  ASSERT_TRUE(ds->GetHandle()->GetFieldData(nfIdx, &before, ds->FEditRecordBuffer));
  EXPECT_EQ(before, 2);

  ds->Cancel();
  EXPECT_EQ(ds->GetState(), TDataSetState::dsBrowse);
  EXPECT_EQ(ds->FEditRecordBuffer, nullptr);
  EXPECT_EQ(ds->FieldByName("Idx")->GetAsInteger(), 2);
  EXPECT_EQ(Idxs(*ds), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(DataSetEditing, AFailedPostCanBeMendedAndPostedAgain) {
  MakeNotes(3);
  auto ds = Notes();
  ds->SetRecNo(3);
  ds->Edit();
  ds->FieldByName("Idx")->SetAsInteger(2);
  EXPECT_EQ(EngineErrorOf([&] { ds->Post(); }), -8);
  ds->FieldByName("Idx")->SetAsInteger(30);
  ds->Post();
  EXPECT_EQ(ds->FEditRecordBuffer, nullptr);
  EXPECT_EQ(Idxs(*ds), (std::vector<int32_t>{1, 2, 30}));
}

TEST_F(DataSetEditing, ClosingWhileInsertingOrEditingDiscards) {
  MakeNotes(2);
  auto ds = Notes();
  ds->Append();
  ds->FieldByName("Idx")->SetAsInteger(99);
  ds->Close();
  ds->Open();
  ds->SetRecNo(1);
  ds->Edit();
  ds->FieldByName("Idx")->SetAsInteger(77);
  ds->Close();
  ds->Open();
  EXPECT_EQ(Idxs(*ds), (std::vector<int32_t>{1, 2}));
}

// The cursor receives the before image of every post as a copy of its own:
// the dataset frees its buffer after the post, the cursor its buffer when it
// goes. Run under the address sanitizer, a shared buffer is a double free.
TEST_F(DataSetEditing, TheCursorsBeforeImageIsItsOwnCopy) {
  MakeNotes(3);
  auto ds = Notes();
  for (int32_t round = 1; round <= 3; ++round) {
    ds->SetRecNo(2);
    ds->Edit();
    ds->FieldByName("Level")->SetAsInteger(10 + round);
    uint8_t* datasetsImage = ds->FEditRecordBuffer;
    ds->Post();
    EXPECT_EQ(ds->FEditRecordBuffer, nullptr);
    ASSERT_NE(ds->GetHandle()->FEditRecordBuffer, nullptr);
    EXPECT_NE(ds->GetHandle()->FEditRecordBuffer, datasetsImage);
    int32_t before = 0;
    ASSERT_TRUE(ds->GetHandle()->GetFieldData(datasettest::nfLevel, &before, ds->GetHandle()->FEditRecordBuffer));
    EXPECT_EQ(before, round == 1 ? datasettest::NoteLevel(2) : 9 + round);
  }
  ds.reset();
  auto again = Notes();
  again->SetRecNo(2);
  EXPECT_EQ(again->FieldByName("Level")->GetAsInteger(), 13);
}

TEST_F(DataSetEditing, AReadOnlyDatasetRefusesChanges) {
  MakeNotes(2);
  auto ds = Notes();
  ds->SetRecNo(1);
  ds->Edit();
  ds->FieldByName("Level")->SetAsInteger(9);
  // Made read only while editing: the post is refused and nothing is stored.
  ds->SetReadOnly(true);
  EXPECT_EQ(RaisedCode([&] { ds->Post(); }), 10032);
  ds->Cancel();
  EXPECT_EQ(RaisedCode([&] { ds->Delete(); }), 10069);
  EXPECT_THROW(ds->Edit(), plat::EDatabaseError);
  ds->SetReadOnly(false);
  EXPECT_EQ(ds->FieldByName("Level")->GetAsInteger(), datasettest::NoteLevel(1));
  EXPECT_EQ(Idxs(*ds), (std::vector<int32_t>{1, 2}));
}

}  // namespace
}  // namespace kdr
