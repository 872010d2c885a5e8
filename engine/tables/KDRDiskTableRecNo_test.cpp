// Record numbers of a disk table, in physical order and under an index, after
// many inserts and deletes (splits and merges of both trees), a rollback, and
// the changes of another process: every record number names the record a
// walk from the first record meets at that place, and every record's number
// is its place in the walk. Small pages give trees of several levels with few
// records.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

// Idx and Name of the current record.
std::string Current(TDiskCursor& c) {
  const std::u16string name = c.GetWide(NameField);
  return std::to_string(c.GetInt(IdxField)) + "|" + std::string(name.begin(), name.end());
}

// Every record in physical order, read with the next record each time.
std::vector<std::string> Walk(TDiskCursor& c) {
  c.UseIndex("");
  std::vector<std::string> records;
  while (c.Fetch(grmNext) == grrOK) records.push_back(Current(c));
  c.UseIndex("");
  return records;
}

// Every record read by its number, the numbers in a shuffled order.
std::vector<std::string> ByNumber(TDiskCursor& c, size_t Count, uint32_t Seed) {
  std::vector<std::string> records(Count);
  for (int32_t n : Shuffled(1, static_cast<int32_t>(Count), Seed)) {
    c.GoToRecNo(n);
    records[static_cast<size_t>(n - 1)] = Current(c);
  }
  return records;
}

void InsertNamed(TDiskCursor& c, int32_t Key, const std::string& Name) {
  c.NewRecord();
  c.SetInt(IdxField, Key);
  c.SetWide(NameField, std::u16string(Name.begin(), Name.end()));
  ASSERT_TRUE(c.Post(true)) << Key;
}

// A new single-user file whose table holds records of the keys, each named
// after its key, inserted in one transaction.
void CreateNamedRecords(const std::string& File, const std::vector<int32_t>& Keys) {
  TDiskSession session(File, false, {}, SmallPages);
  session.CreateDatabase();
  session.SetConnected(true);
  CreateKeysTable(session);
  TDiskCursor c(&session, "data");
  c.Open();
  session.StartTransaction();
  for (int32_t key : Keys) InsertNamed(c, key, "n" + std::to_string(key));
  session.Commit(true);
}

// Page numbers the shared cache holds, in order.
std::vector<int32_t> CachedPages(TDiskCursor& c) {
  const TKDRPageCache& cache = c.Table()->GetPageManager()->GetSharedPages();
  std::vector<int32_t> pages;
  for (int32_t i = 0; i < cache.GetItemCount(); ++i) pages.push_back(cache.GetPage(i)->GetPageNo());
  std::sort(pages.begin(), pages.end());
  return pages;
}

// A file held alone is read through its mapping, and a read by record number
// of a page a full cache does not hold copies only the bytes it needs,
// leaving the cache as it is. What it reads must be what the cache would
// give: the stored records, the session's own uncommitted changes (its
// changed pages are in its list), the stored records again after a rollback.
TEST(DiskTableRecordNumbers, ReadsOfUncachedPagesAgreeWithAWalk) {
  localtest::StartEngine();
  pagetest::TempDir dir;
  const std::string file = dir / "uncached.qbx";
  constexpr int32_t Count = 3000;
  CreateNamedRecords(file, Shuffled(1, Count, 47));
  TDiskSession session(file, false, {}, SmallPages);
  session.SetConnected(true);
  TDiskCursor c(&session, "data");
  c.Open();
  ASSERT_TRUE(c.Database()->GetDiskPageManager()->GetDatabaseFile().GetMappedReads());
  c.Table()->GetPageManager()->SetCacheCapacity(24);

  // From a cold cache, which fills up; a second round leaves what it holds.
  const std::vector<std::string> byNumber = ByNumber(c, Count, 53);
  const std::vector<int32_t> cached = CachedPages(c);
  EXPECT_EQ(cached.size(), 24u);
  EXPECT_EQ(ByNumber(c, Count, 57), byNumber);
  EXPECT_EQ(CachedPages(c), cached);
  const std::vector<std::string> walk = Walk(c);
  ASSERT_EQ(walk.size(), static_cast<size_t>(Count));
  EXPECT_EQ(byNumber, walk);
  // From the cache that holds all pages.
  c.Table()->GetPageManager()->SetCacheCapacity(1000);
  Walk(c);
  EXPECT_EQ(ByNumber(c, Count, 59), walk);
  c.Table()->GetPageManager()->SetCacheCapacity(24);

  // Uncommitted changes of the session: renamed, deleted and new records.
  session.StartTransaction();
  c.UseIndex("Primary");
  for (int32_t key = 1; key <= Count; key += 7) {
    ASSERT_TRUE(c.FindInt(IdxField, key));
    if (key % 2 == 0) {
      ASSERT_TRUE(c.Delete()) << key;
    } else {
      ASSERT_TRUE(c.Edit()) << key;
      c.SetWide(NameField, u"changed");
      ASSERT_TRUE(c.Post(false)) << key;
    }
  }
  for (int32_t key = Count + 1; key <= Count + 200; ++key) InsertNamed(c, key, "new");
  c.UseIndex("");
  const std::vector<std::string> changed = Walk(c);
  ASSERT_NE(changed, walk);
  EXPECT_EQ(ByNumber(c, changed.size(), 61), changed);
  session.Rollback();
  EXPECT_EQ(ByNumber(c, walk.size(), 67), walk);
  EXPECT_EQ(Walk(c), walk);
}

// A read by record number of a page a full cache does not hold copies its
// header, bitmap and most likely slot once, for the read of the record
// that follows and the next reads of that page. Once this process has
// written the file, what was copied is copied again: the page's new bytes
// are read, not the ones kept.
TEST(DiskTableRecordNumbers, ReadsCopyAPageAgainOnceTheFileWasWritten) {
  localtest::StartEngine();
  pagetest::TempDir dir;
  const std::string file = dir / "written.qbx";
  constexpr int32_t Count = 3000;
  std::vector<int32_t> keys(Count);
  std::iota(keys.begin(), keys.end(), 1);
  CreateNamedRecords(file, keys);
  TDiskSession session(file, false, {}, SmallPages);
  session.SetConnected(true);
  TDiskCursor c(&session, "data");
  c.Open();
  TKDRPageManager* pages = c.Table()->GetPageManager();
  pages->SetCacheCapacity(24);
  // The walk leaves the last pages in the full cache; record 1 lies on a
  // page it does not hold.
  ASSERT_EQ(Walk(c).size(), static_cast<size_t>(Count));
  TKDRDiskRecordManager* records = c.Table()->GetDiskRecordManager();
  int32_t pageNo = -1, onPage = -1;
  records->GetRecordPageIndex()->GetRecordByRecNo(c.Session(), 0, pageNo, onPage);
  ASSERT_EQ(pages->GetSharedPages().Find(pageNo), nullptr);
  c.GoToRecNo(1);
  ASSERT_EQ(Current(c), "1|n1");

  // The record's key changed in the stored page, through the page cache and
  // written to the file; the page then leaves the cache again.
  TKDRPage* page = pages->GetPage(c.Session(), pageNo, ptTableRecord, true);
  uint8_t* slot = page->GetPageBuffer() + pages->GetPageHeaderSize() + (records->GetMaxRecordsOnPage() + 7) / 8;
  const int32_t size = records->GetDiskRecordBufferSize();
  const uint8_t one[4] = {1, 0, 0, 0};
  uint8_t* key = std::search(slot, slot + size, one, one + 4);
  ASSERT_NE(key, slot + size);
  key[1] = 2;  // 513
  page->SetIsDirty(true);
  pages->PutPage(page);
  pages->ApplyChanges(c.Session());
  for (int32_t n = Count; n > Count - 600; n -= 20) {
    int32_t other = -1, at = -1;
    records->GetRecordPageIndex()->GetRecordByRecNo(c.Session(), n - 1, other, at);
    pages->PutPage(pages->GetPage(c.Session(), other, ptTableRecord, true));
  }
  ASSERT_EQ(pages->GetSharedPages().Find(pageNo), nullptr);
  ASSERT_EQ(pages->GetSharedPages().GetItemCount(), 24);

  c.GoToRecNo(1);
  EXPECT_EQ(Current(c), "513|n1");
  c.GoToRecNo(2);
  EXPECT_EQ(Current(c), "2|n2");
  c.GoToRecNo(1);
  EXPECT_EQ(Current(c), "513|n1");
}

// A file shortened behind the back of the process that holds it: records on
// the pages cut away give an engine error, never a crash or another record.
TEST(DiskTableRecordNumbers, ReadsOfPagesCutFromTheFileFail) {
  localtest::StartEngine();
  pagetest::TempDir dir;
  const std::string file = dir / "cut.qbx";
  constexpr int32_t Count = 2000;
  std::vector<int32_t> keys(Count);
  std::iota(keys.begin(), keys.end(), 1);
  CreateNamedRecords(file, keys);
  std::vector<std::string> walk;
  {
    TDiskSession session(file, false, {}, SmallPages);
    session.SetConnected(true);
    TDiskCursor c(&session, "data");
    c.Open();
    walk = Walk(c);
  }
  ASSERT_EQ(walk.size(), static_cast<size_t>(Count));
  TDiskSession session(file, false, {}, SmallPages);
  session.SetConnected(true);
  TDiskCursor c(&session, "data");
  c.Open();
  c.Table()->GetPageManager()->SetCacheCapacity(8);
  c.GoToRecNo(1);
  std::filesystem::resize_file(file, std::filesystem::file_size(file) * 6 / 10);
  int32_t failed = 0;
  for (int32_t n = 1; n <= Count; ++n) {
    try {
      c.GoToRecNo(n);
      ASSERT_EQ(Current(c), walk[static_cast<size_t>(n - 1)]) << n;
    } catch (const EKDRException&) {
      ++failed;
    }
  }
  EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace kdr
