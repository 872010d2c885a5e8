// Record numbers of a disk table, in physical order and under an index, after
// many inserts and deletes (splits and merges of both trees), a rollback, and
// the changes of another process: every record number names the record a
// walk from the first record meets at that place, and every record's number
// is its place in the walk. Small pages give trees of several levels with few
// records.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/KDRDiskPageManagerTestUtil.h"
#include "engine/tables/KDRBTreeRecordIndex.h"
#include "engine/tables/KDRDiskTableTestUtil.h"
#include "engine/tables/KDRTwoProcessTestUtil.h"

namespace kdr {
namespace {

using disktest::TDiskCursor;
using disktest::TDiskSession;

constexpr int32_t IdxField = 0, NameField = 1;
constexpr uint16_t SmallPages = 512;

void CreateKeysTable(TDiskSession& Session) {
  TKDRFieldDefs fields;
  localtest::AddFieldDef(fields, "Idx", aftInteger);
  localtest::AddFieldDef(fields, "Name", aftWideString, 12);
  TKDRIndexDefs indexes;
  localtest::AddIndexDef(indexes, "Primary", "Idx", 20, true);
  TDiskCursor c(&Session, "data");
  c.CreateTable(&fields, &indexes, nullptr);
}

void Insert(TDiskCursor& c, int32_t Key) {
  c.NewRecord();
  c.SetInt(IdxField, Key);
  c.SetWide(NameField, u"k" + std::u16string(1, static_cast<char16_t>(u'a' + Key % 26)));
  ASSERT_TRUE(c.Post(true)) << Key;
}

void Delete(TDiskCursor& c, int32_t Key) {
  c.UseIndex("Primary");
  ASSERT_TRUE(c.FindInt(IdxField, Key)) << Key;
  ASSERT_TRUE(c.Delete()) << Key;
  c.UseIndex("");
}

// Physical order and index order: the walk, then every number both ways.
void CheckRecordNumbers(TDiskCursor& c, size_t ExpectedCount, const std::string& When) {
  SCOPED_TRACE(When);
  for (const char* index : {"", "Primary"}) {
    SCOPED_TRACE(std::string("index '") + index + "'");
    c.UseIndex(index);
    const std::vector<int32_t> walk = c.AllInts(IdxField);
    ASSERT_EQ(walk.size(), ExpectedCount);
    ASSERT_EQ(c.GetRecordCount(), static_cast<int64_t>(ExpectedCount));
    for (size_t n = 1; n <= walk.size(); ++n) {
      c.GoToRecNo(static_cast<int64_t>(n));
      ASSERT_EQ(c.GetInt(IdxField), walk[n - 1]) << "record number " << n;
      ASSERT_EQ(c.GetRecNo(), static_cast<int64_t>(n)) << "key " << walk[n - 1];
    }
    // A number past the end names the last record.
    c.GoToRecNo(static_cast<int64_t>(walk.size()) + 5);
    EXPECT_EQ(c.GetInt(IdxField), walk.back());
  }
  c.UseIndex("");
}

// Levels of a tree, counted down its first children.
int32_t Levels(TKDRPageManager* Pages, TKDRBTreeKeyRef* KeyRef, int32_t RootPageNo) {
  int32_t levels = 1;
  for (TKDRBTreePagePtr page = TKDRBTreePage::GetIndexPage(Pages, KeyRef, 0, RootPageNo); !page->GetIsLeaf(); ++levels)
    page = TKDRBTreePage::GetIndexPage(Pages, KeyRef, 0, page->GetChildPageNo(0));
  return levels;
}

// Keys 1..Count in a shuffled order.
std::vector<int32_t> Shuffled(int32_t First, int32_t Count, uint32_t Seed) {
  std::vector<int32_t> keys(static_cast<size_t>(Count));
  std::iota(keys.begin(), keys.end(), First);
  std::shuffle(keys.begin(), keys.end(), std::mt19937(Seed));
  return keys;
}

TEST(DiskTableRecordNumbers, FollowInsertsDeletesAndARollback) {
  localtest::StartEngine();
  pagetest::TempDir dir;
  const std::string file = dir / "recno.qbx";
  TDiskSession session(file, false, {}, SmallPages);
  session.CreateDatabase();
  session.SetConnected(true);
  CreateKeysTable(session);
  TDiskCursor c(&session, "data");
  c.Open();

  std::vector<int32_t> present;
  const std::vector<int32_t> keys = Shuffled(1, 2400, 19);
  for (size_t i = 0; i < keys.size(); ++i) {
    Insert(c, keys[i]);
    present.push_back(keys[i]);
    if (i == 0 || i == 150 || i + 1 == keys.size()) CheckRecordNumbers(c, present.size(), "inserting");
  }
  // Both trees have node levels, so the numbers go through counted nodes.
  TKDRBTreeRecordPageIndex* pageIndex = c.Table()->GetDiskRecordManager()->GetRecordPageIndex();
  EXPECT_GE(Levels(c.Table()->GetPageManager(), pageIndex->GetKeyRef(), pageIndex->GetRootPageNo()), 2);
  auto* primary = static_cast<TKDRBTreeRecordIndex*>(
      c.Table()->GetIndexManager()->OpenIndex(c.Table()->GetIndexManager()->GetIndexDefs()->GetDef(0)->GetObjectID()));
  EXPECT_GE(Levels(c.Table()->GetPageManager(), primary->GetKeyRef(), primary->GetIndexDef()->GetRootPageNo()), 3);
  // Deleting most records merges pages of both trees; numbers are asked
  // between the deletes, so that what is kept of the trees must follow them.
  std::shuffle(present.begin(), present.end(), std::mt19937(23));
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 550; ++i) {
      Delete(c, present.back());
      present.pop_back();
    }
    c.GoToRecNo(1);
    CheckRecordNumbers(c, present.size(), "deleting, round " + std::to_string(round));
  }
  for (int32_t key : Shuffled(5000, 300, 29)) {
    Insert(c, key);
    present.push_back(key);
  }
  CheckRecordNumbers(c, present.size(), "inserting again");

  // Changes of a transaction count while it runs and are gone after its rollback.
  session.StartTransaction();
  for (int32_t key : Shuffled(9000, 120, 31)) Insert(c, key);
  for (int i = 0; i < 60; ++i) Delete(c, present[static_cast<size_t>(i)]);
  CheckRecordNumbers(c, present.size() + 60, "in the transaction");
  session.Rollback();
  CheckRecordNumbers(c, present.size(), "after the rollback");
}

// This process has counted both trees when another process inserts and
// deletes records (growing and shrinking the trees); the numbers this
// process gives afterwards are those of the changed table.
TEST(DiskTableRecordNumbers, FollowAnotherProcessesChanges) {
  localtest::StartEngine();
  pagetest::TempDir dir;
  const std::string file = dir / "shared.qbx";
  {
    TDiskSession session(file, true, {}, SmallPages);
    session.CreateDatabase();
    session.SetConnected(true);
    CreateKeysTable(session);
  }
  TDiskSession session(file, true, {}, SmallPages);
  session.SetConnected(true);
  TDiskCursor c(&session, "data");
  c.Open();
  std::vector<int32_t> keys = Shuffled(1, 400, 37);
  for (int32_t key : keys) Insert(c, key);
  CheckRecordNumbers(c, keys.size(), "before the other process");

  // The other process inserts 500 records and deletes 300 of the first ones.
  const int child = twoprocess::RunInChild([&] {
    TDiskSession other(file, true, {}, SmallPages);
    other.SetConnected(true);
    TDiskCursor o(&other, "data");
    o.Open();
    for (int32_t key : Shuffled(1000, 500, 41)) Insert(o, key);
    for (size_t i = 0; i < 300; ++i) Delete(o, keys[i]);
  });
  ASSERT_EQ(child, 0);
  CheckRecordNumbers(c, 600, "after the other process");
  // And this process's own changes still count on top of them.
  for (int32_t key : Shuffled(3000, 100, 43)) Insert(c, key);
  for (size_t i = 300; i < 350; ++i) Delete(c, keys[i]);
  CheckRecordNumbers(c, 650, "after this process's changes");
}

}  // namespace
}  // namespace kdr
