// What a table's open keeps between opens (its metadata and the check of its
// record count) never stands in for what the file holds: two sessions on one
// file, each table open anew, see each other's committed rows and
// definitions, changes of a transaction while it lasts and none after its
// rollback. On a single-user file the sessions of the process share one core;
// on a multi-user file sessions of two names have cores of their own, as two
// processes have.
#include "engine/tables/KDRDiskTableOpenCache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dataset/KDRLocalEngineTestUtil.h"
#include "engine/foundation/KDRTestUtil.h"

namespace kdr {
namespace {

using localtest::TFileSession;
using localtest::TTableCursor;

constexpr int32_t IdxField = 0, RankField = 1;

// The parameter: the file is multi-user.
struct DiskTableOpenCache : ::testing::TestWithParam<bool> {
  testutil::TempDir Dir;
  std::string File = Dir / "cached.qbx";
  std::unique_ptr<TFileSession> First, Second;

  // Table t (Idx under "Primary", Rank) with the records 1 to 3, and two
  // connected sessions on the file.
  void SetUp() override {
    localtest::StartEngine();
    const bool multiUser = GetParam();
    First = std::make_unique<TFileSession>(File, multiUser);
    if (multiUser) First->SetSessionName("first");
    First->CreateDatabase();
    First->SetConnected(true);
    TKDRFieldDefs fields;
    localtest::AddFieldDef(fields, "Idx", aftInteger);
    localtest::AddFieldDef(fields, "Rank", aftInteger);
    TKDRIndexDefs indexes;
    localtest::AddIndexDef(indexes, "Primary", "Idx", 20, true);
    TTableCursor c(First.get(), "t");
    c.CreateTable(&fields, &indexes, nullptr);
    c.Open();
    for (int32_t k = 1; k <= 3; ++k) Insert(c, k);
    c.CloseTable();
    Second = std::make_unique<TFileSession>(File, multiUser);
    if (multiUser) Second->SetSessionName("second");
    Second->SetConnected(true);
    ASSERT_EQ(First->Database() == Second->Database(), !multiUser);
  }
  void TearDown() override {
    Second.reset();
    First.reset();
  }
  static void Insert(TTableCursor& Cursor, int32_t Idx) {
    Cursor.NewRecord();
    Cursor.SetInt(IdxField, Idx);
    Cursor.SetInt(RankField, 100 - Idx);
    ASSERT_TRUE(Cursor.Post(true));
  }
  // The Idx values of t in Index order, read by a cursor of Session that
  // opens the table for this alone.
  static std::vector<int32_t> Rows(TFileSession& Session, const std::string& Index = "Primary") {
    TTableCursor c(&Session, "t");
    c.Open();
    c.UseIndex(Index);
    return c.AllInts(IdxField);
  }
  // The names of t's indexes as a cursor of Session opening the table sees them.
  static std::vector<std::string> Indexes(TFileSession& Session) {
    TTableCursor c(&Session, "t");
    c.Open();
    std::vector<std::string> names;
    TKDRIndexDefs* defs = c.GetIndexDefs();
    for (int32_t i = 0; i < defs->GetCount(); ++i) names.push_back(defs->GetIndexDef(i)->GetName());
    return names;
  }
};

TEST_P(DiskTableOpenCache, RowsTheOtherSessionCommitsShowAtTheNextOpen) {
  const std::vector<int32_t> before{1, 2, 3};
  EXPECT_EQ(Rows(*First), before);
  Second->StartTransaction();
  {
    TTableCursor c(Second.get(), "t");
    c.Open();
    Insert(c, 4);
  }
  EXPECT_EQ(Rows(*Second), std::vector<int32_t>({1, 2, 3, 4}));
  if (GetParam()) {
    EXPECT_EQ(Rows(*First), before);
  }
  Second->Commit(false);
  EXPECT_EQ(Rows(*First), std::vector<int32_t>({1, 2, 3, 4}));
  EXPECT_EQ(Rows(*Second), std::vector<int32_t>({1, 2, 3, 4}));
}

TEST_P(DiskTableOpenCache, ARollbackLeavesBothSessionsWithTheCommittedRows) {
  EXPECT_EQ(Rows(*First), std::vector<int32_t>({1, 2, 3}));
  Second->StartTransaction();
  {
    TTableCursor c(Second.get(), "t");
    c.Open();
    c.UseIndex("Primary");
    ASSERT_TRUE(c.FindInt(IdxField, 2));
    ASSERT_TRUE(c.Delete());
    Insert(c, 9);
  }
  EXPECT_EQ(Rows(*Second), std::vector<int32_t>({1, 3, 9}));
  if (GetParam()) {
    EXPECT_EQ(Rows(*First), std::vector<int32_t>({1, 2, 3}));
  }
  Second->Rollback();
  EXPECT_EQ(Rows(*Second), std::vector<int32_t>({1, 2, 3}));
  EXPECT_EQ(Rows(*First), std::vector<int32_t>({1, 2, 3}));
}

TEST_P(DiskTableOpenCache, DefinitionsEitherSessionChangesShowAtTheNextOpen) {
  EXPECT_EQ(Indexes(*First), std::vector<std::string>({"Primary"}));
  EXPECT_EQ(Indexes(*Second), std::vector<std::string>({"Primary"}));
  {
    TTableCursor c(Second.get(), "t");
    c.Open(true);
    TKDRIndexDefs defs;
    c.AddIndex(localtest::AddIndexDef(defs, "ByRank", "Rank", 20));
  }
  EXPECT_EQ(Indexes(*First), std::vector<std::string>({"Primary", "ByRank"}));
  EXPECT_EQ(Rows(*First, "ByRank"), std::vector<int32_t>({3, 2, 1}));
  // The session that changed them sees its own change too.
  {
    TTableCursor c(First.get(), "t");
    c.Open(true);
    c.DeleteIndex("ByRank");
  }
  EXPECT_EQ(Indexes(*First), std::vector<std::string>({"Primary"}));
  EXPECT_EQ(Indexes(*Second), std::vector<std::string>({"Primary"}));
}

INSTANTIATE_TEST_SUITE_P(SingleAndMultiUser, DiskTableOpenCache, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                           return Info.param ? "MultiUser" : "SingleUser";
                         });

TEST(DiskTableOpenCacheEntries, HoldOnlyUnderTheChangesTheyWereMadeUnder) {
  TKDRDiskTableOpenCache cache;
  const uint8_t content[] = {1, 2, 3};
  cache.KeepMetadata(7, 40, 5, content, sizeof content);
  cache.NoteRecordCountChecked(7, 40, 5);
  std::vector<uint8_t> copy;
  ASSERT_TRUE(cache.CopyMetadata(7, 40, 5, copy));
  EXPECT_EQ(copy, std::vector<uint8_t>({1, 2, 3}));
  EXPECT_TRUE(cache.GetRecordCountChecked(7, 40, 5));
  // Another file count, another metadata file or another table finds nothing.
  EXPECT_FALSE(cache.CopyMetadata(7, 40, 6, copy));
  EXPECT_FALSE(cache.CopyMetadata(7, 41, 5, copy));
  EXPECT_FALSE(cache.CopyMetadata(8, 40, 5, copy));
  EXPECT_FALSE(cache.GetRecordCountChecked(7, 40, 6));
  // A note under a new count starts the entry afresh.
  cache.NoteRecordCountChecked(7, 40, 6);
  EXPECT_FALSE(cache.CopyMetadata(7, 40, 6, copy));
  EXPECT_FALSE(cache.GetRecordCountChecked(7, 40, 5));
  cache.KeepMetadata(7, 40, 6, content, 2);
  cache.Drop(7);
  EXPECT_FALSE(cache.CopyMetadata(7, 40, 6, copy));
  EXPECT_FALSE(cache.GetRecordCountChecked(7, 40, 6));
}

}  // namespace
}  // namespace kdr
