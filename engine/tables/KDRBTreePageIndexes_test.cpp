// Tests of the record-page and BLOB-page indexes: pages with room, physical
// record numbers, page order, their errors, and a random run against a map.
#include "engine/tables/KDRBTreePageIndexes.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "engine/tables/KDRBTreeTestUtil.h"

namespace kdr {
namespace {

using testutil::NativeCode;
using testutil::TMemoryPageManager;

// 100-byte pages: 60 data bytes, 7 leaf entries (6 bytes) or 5 node entries (8 bytes).
constexpr uint16_t TinyPage = 100;

// The page manager is declared before the index because the index keeps a pointer to it: it is
// built first and destroyed last. The limit of 10 records a page keeps counts small enough to work
// out by hand, and derived fixtures change the page size through the constructor.
class KDRRecordPageIndexTest : public ::testing::Test {
protected:
  explicit KDRRecordPageIndexTest(uint16_t PageSize = 4096) : PageManager(PageSize), Index(&PageManager) {
    Index.SetMaxRecordsOnPage(10);
    Index.CreateIndex(0);
  }
  // Walks the index in page order and pairs a page with the number of its first record, not with
  // its count. Pages 4, 5 and 6 holding 3, 5 and 2 records give (4, 0), (5, 3), (6, 8), so a wrong
  // count shows up in the pairs of the pages after it.
  std::vector<std::pair<int32_t, int32_t>> Pages() {
    std::vector<std::pair<int32_t, int32_t>> pages;
    int32_t page;
    // The same variable is the current page and the result; this works because the current page
    // number is taken by value.
    for (bool more = Index.GetFirstRecordPage(0, page); more; more = Index.GetNextRecordPage(0, page, page)) {
      int64_t recNo;
      Index.GetRecNoByRecord(0, page, 0, recNo);
      pages.push_back({page, static_cast<int32_t>(recNo)});
    }
    return pages;
  }

  TMemoryPageManager PageManager;
  TKDRBTreeRecordPageIndex Index;
};

TEST_F(KDRRecordPageIndexTest, ANewTableHasAnEmptyIndex) {
  int32_t page = -5;
  EXPECT_FALSE(Index.FindPageForNewRecord(0, page));
  EXPECT_FALSE(Index.GetFirstRecordPage(0, page));
  EXPECT_FALSE(Index.GetLastRecordPage(0, page));
  // A search that finds nothing leaves the caller's page number as it was.
  EXPECT_EQ(page, -5);
  Index.Validate(0, 0);
  EXPECT_EQ(NativeCode([&] { Index.Validate(0, 1); }), 20292);
}

TEST_F(KDRRecordPageIndexTest, PhysicalRecordNumbersFollowThePageCounts) {
  Index.AddRecord(0, 30, 3);
  Index.AddRecord(0, 10, 5);  // not first in page order
  Index.AddRecord(0, 50, 2);
  // A negative count goes through AddRecord as well and lowers the page's count; the next line
  // brings it back to 5.
  Index.AddRecord(0, 10, -1);  // 5 - 1 = 4 records
  Index.AddRecord(0, 10, 1);
  // In page-number order: page 10 holds 5, page 30 holds 3, page 50 holds 2.
  const std::vector<std::pair<int64_t, std::pair<int32_t, int32_t>>> cases = {
      {0, {10, 0}}, {4, {10, 4}}, {5, {30, 0}}, {7, {30, 2}}, {8, {50, 0}}, {9, {50, 1}}};
  // The first records of the pages are 0, 5 and 8, so record 7 is at 7 - 5 = 2 on page 30. The
  // cases take both ends of the pages, where an error of one would show, and turn the result back
  // again.
  for (const auto& [recNo, expected] : cases) {
    int32_t page = -1, onPage = -1;
    Index.GetRecordByRecNo(0, recNo, page, onPage);
    EXPECT_EQ(std::make_pair(page, onPage), expected) << recNo;
    int64_t back = -1;
    Index.GetRecNoByRecord(0, page, onPage, back);
    EXPECT_EQ(back, recNo);
  }
  int32_t page, onPage;
  // Ten records have the numbers 0 to 9, so 10 is the first one refused.
  EXPECT_EQ(NativeCode([&] { Index.GetRecordByRecNo(0, 10, page, onPage); }), 20113);
  EXPECT_EQ(NativeCode([&] { Index.GetRecordByRecNo(0, -1, page, onPage); }), 20113);
  int64_t recNo;
  // Page 20 would lie between two pages that are present; the lookup must fail and not settle for
  // a neighbour.
  EXPECT_EQ(NativeCode([&] { Index.GetRecNoByRecord(0, 20, 0, recNo); }), 20114);
  Index.Validate(0, 10);
  EXPECT_EQ(NativeCode([&] { Index.Validate(0, 11); }), 20292);
}

TEST_F(KDRRecordPageIndexTest, RecordNumbersCountAcrossPagesOfThreeFiveAndTwoRecords) {
  Index.AddRecord(0, 4, 3);
  Index.AddRecord(0, 5, 5);
  Index.AddRecord(0, 6, 2);
  auto at = [&](int64_t recNo) {
    int32_t page = -1, onPage = -1;
    Index.GetRecordByRecNo(0, recNo, page, onPage);
    return std::make_pair(page, onPage);
  };
  // The pages start at records 0, 3 and 8: record 3 is the first one past page 4, and record 9 is
  // at 9 - 8 = 1 on page 6.
  EXPECT_EQ(at(0), std::make_pair(4, 0));
  EXPECT_EQ(at(3), std::make_pair(5, 0));
  EXPECT_EQ(at(9), std::make_pair(6, 1));
  int32_t page, onPage;
  EXPECT_EQ(NativeCode([&] { Index.GetRecordByRecNo(0, 10, page, onPage); }), 20113);
  int64_t recNo;
  Index.GetRecNoByRecord(0, 6, 1, recNo);
  EXPECT_EQ(recNo, 9);
}

TEST_F(KDRRecordPageIndexTest, AFullPageIsNotOfferedAndRefusesMore) {
  Index.AddRecord(0, 7, 10);
  int32_t page = -1;
  // With 10 records the test 10 < 10 fails, so the page is passed over here and refused by
  // AddRecord below.
  EXPECT_FALSE(Index.FindPageForNewRecord(0, page));
  EXPECT_EQ(NativeCode([&] { Index.AddRecord(0, 7, 1); }), 20106);
  // The last argument is the count that remains, not the number of records removed: 9 leaves room
  // for one.
  Index.DeleteRecord(0, 7, 9);
  ASSERT_TRUE(Index.FindPageForNewRecord(0, page));
  EXPECT_EQ(page, 7);
}

TEST_F(KDRRecordPageIndexTest, ARecordPageWithoutRecordsLeavesTheIndex) {
  for (int32_t p : {3, 4, 5}) Index.AddRecord(0, p, 2);
  // A count of 0 removes the entry, so pages 3 and 5 become neighbours in both directions.
  Index.DeleteRecord(0, 4, 0);
  int32_t next = -1;
  ASSERT_TRUE(Index.GetNextRecordPage(0, 3, next));
  EXPECT_EQ(next, 5);
  int32_t prior = -1;
  ASSERT_TRUE(Index.GetPriorRecordPage(0, 5, prior));
  EXPECT_EQ(prior, 3);
  EXPECT_FALSE(Index.GetNextRecordPage(0, 5, next));
  EXPECT_FALSE(Index.GetPriorRecordPage(0, 3, prior));
  // A page that has left the index cannot serve as a starting point, even though its neighbours
  // are still there.
  EXPECT_EQ(NativeCode([&] { Index.GetNextRecordPage(0, 4, next); }), 20104);
  EXPECT_EQ(NativeCode([&] { Index.GetPriorRecordPage(0, 4, prior); }), 20105);
  EXPECT_EQ(NativeCode([&] { Index.DeleteRecord(0, 4, 0); }), 20111);
  Index.Validate(0, 4);
}

TEST_F(KDRRecordPageIndexTest, OperationsWithoutATree) {
  // This index shares the fixture's page manager but has no root, as CreateIndex is not called on
  // it.
  TKDRBTreeRecordPageIndex none(&PageManager);
  int32_t page;
  EXPECT_EQ(NativeCode([&] { none.GetFirstRecordPage(0, page); }), 20115);
  EXPECT_EQ(NativeCode([&] { none.GetLastRecordPage(0, page); }), 20116);
  // The lookup of the current page reports the lack of a tree first, so the code is 20117 and not
  // the 20104 of an unknown page.
  EXPECT_EQ(NativeCode([&] { none.GetNextRecordPage(0, 1, page); }), 20117);
  EXPECT_EQ(NativeCode([&] { none.AddRecord(0, 1, 1); }), 20118);
  EXPECT_EQ(NativeCode([&] { none.DeleteRecord(0, 1, 0); }), 20110);
  // The search for room begins at the last leaf, hence the code of the last position.
  EXPECT_EQ(NativeCode([&] { none.FindPageForNewRecord(0, page); }), 20116);
  EXPECT_EQ(none.GetRootPageNo(), -1);
}

TEST_F(KDRRecordPageIndexTest, EmptyAndDropKeepAndFreeTheRoot) {
  for (int32_t p = 1; p <= 2000; ++p) Index.AddRecord(0, p * 3, 1);
  PageManager.ApplyChanges(0);
  const int32_t root = Index.GetRootPageNo();
  // A page has 4056 data bytes, at most 676 entries of 6 bytes, so 2000 entries need at least
  // three leaves and a root above them.
  ASSERT_GT(PageManager.Stored->size(), 3u);
  Index.EmptyIndex(0);
  PageManager.ApplyChanges(0);
  EXPECT_EQ(PageManager.Stored->size(), 1u);
  EXPECT_EQ(Index.GetRootPageNo(), root);
  int32_t page;
  EXPECT_FALSE(Index.GetFirstRecordPage(0, page));
  // The emptied root must take entries again before the tree is dropped.
  Index.AddRecord(0, 9, 1);
  Index.DropIndex(0);
  EXPECT_EQ(Index.GetRootPageNo(), -1);
  PageManager.ApplyChanges(0);
  EXPECT_TRUE(PageManager.Stored->empty());
}

// The same fixture on pages of 7 leaf entries, where a few dozen record pages already make a tree
// of several levels.
class KDRRecordPageIndexTinyTest : public KDRRecordPageIndexTest {
protected:
  KDRRecordPageIndexTinyTest() : KDRRecordPageIndexTest(TinyPage) {}
};

TEST_F(KDRRecordPageIndexTinyTest, RoomIsLookedForInTheLastLeafAndThenInTheFirst) {
  // 40 full pages over several leaves of 7 entries.
  for (int32_t p = 1; p <= 40; ++p) Index.AddRecord(0, p, 10);
  int32_t page = -1;
  EXPECT_FALSE(Index.FindPageForNewRecord(0, page));
  // Room in the middle of the table is not found.
  Index.DeleteRecord(0, 20, 9);
  EXPECT_FALSE(Index.FindPageForNewRecord(0, page));
  // Room on the first page is.
  Index.DeleteRecord(0, 1, 9);
  ASSERT_TRUE(Index.FindPageForNewRecord(0, page));
  EXPECT_EQ(page, 1);
  // Room on the last page comes first.
  Index.DeleteRecord(0, 40, 9);
  // Page 1 still has room too, so this shows the order of the two leaves.
  ASSERT_TRUE(Index.FindPageForNewRecord(0, page));
  EXPECT_EQ(page, 40);
}

TEST_F(KDRRecordPageIndexTinyTest, AddingThroughTheFoundEntryCountsOnThePageFound) {
  // Pages 10, 20, ... 300 over several leaves, full but for the last one.
  for (int32_t p = 10; p <= 300; p += 10) Index.AddRecord(0, p, p == 300 ? 4 : 10);
  int32_t page = -1;
  TKDRFoundPageEntry found;
  ASSERT_TRUE(Index.FindPageForNewRecord(0, page, &found));
  ASSERT_EQ(page, 300);
  EXPECT_EQ(found.PageNo, 300);
  // The entry is current here, and the count of page 300 goes from 4 to 5.
  Index.AddRecord(0, 300, 1, &found);
  // The tree changes between the search and the add: a page entered before
  // page 300 on its leaf moves its entry. The entry found then names another
  // page, and the add looks the page up.
  ASSERT_TRUE(Index.FindPageForNewRecord(0, page, &found));
  Index.AddRecord(0, 295, 10);
  Index.AddRecord(0, 5, 10);
  Index.AddRecord(0, 300, 1, &found);
  // An entry found for one page does not serve another.
  Index.AddRecord(0, 310, 2, &found);
  // Pages 5 to 295 hold 10 records each, page 300 six and page 310 two.
  EXPECT_EQ(Pages().back(), std::make_pair(310, 316));
  Index.Validate(0, 318);
  const std::vector<std::pair<int64_t, std::pair<int32_t, int32_t>>> cases = {
      {309, {295, 9}}, {310, {300, 0}}, {315, {300, 5}}, {316, {310, 0}}};
  for (const auto& [recNo, expected] : cases) {
    int32_t p = -1, onPage = -1;
    Index.GetRecordByRecNo(0, recNo, p, onPage);
    EXPECT_EQ(std::make_pair(p, onPage), expected) << recNo;
  }
}

TEST_F(KDRRecordPageIndexTinyTest, RandomCountsAgreeWithAMap) {
  std::map<int32_t, int32_t> model;
  // The fixed seed repeats the same sequence of steps in each run.
  std::mt19937 random(11);
  for (int step = 0; step < 6000; ++step) {
    const int32_t page = static_cast<int32_t>(random() % 400) + 1;
    auto it = model.find(page);
    // An absent page gains a record, a full one loses some, and the rest do either by chance, so
    // the counts stay between 1 and 10.
    if (it == model.end() || (it->second < 10 && random() % 2 == 0)) {
      Index.AddRecord(0, page, 1);
      ++model[page];
    } else {
      // The remainder is below the current count, so at least one record goes: a count of 3 leaves
      // 0, 1 or 2, and 0 drops the page from index and model alike.
      const int32_t left = static_cast<int32_t>(random() % static_cast<uint32_t>(it->second));
      Index.DeleteRecord(0, page, left);
      if (left == 0)
        model.erase(it);
      else
        it->second = left;
    }
    if (step % 500 == 499) {
      int64_t total = 0;
      std::vector<std::pair<int32_t, int32_t>> expected;
      for (const auto& [p, c] : model) {
        // The total before this page is added is the number of its first record, which is what
        // Pages reports.
        expected.push_back({p, static_cast<int32_t>(total)});
        total += c;
      }
      ASSERT_EQ(Pages(), expected);
      Index.Validate(0, total);
      // Samples every seventh record: the page must be in the model, the position below its count,
      // and the way back must give the same number.
      for (int64_t recNo = 0; recNo < total; recNo += 7) {
        int32_t p, onPage;
        Index.GetRecordByRecNo(0, recNo, p, onPage);
        ASSERT_NE(model.find(p), model.end());
        ASSERT_LT(onPage, model[p]);
        int64_t back;
        Index.GetRecNoByRecord(0, p, onPage, back);
        ASSERT_EQ(back, recNo);
      }
      TKDRKeyPath path;
      // The check starts at the root with an empty path. The page handle is a temporary, so the
      // root is put back before the changes are applied.
      TKDRBTreePage::GetIndexPage(&PageManager, Index.GetKeyRef(), 0, Index.GetRootPageNo())->CheckIntegrity(0, path);
      PageManager.ApplyChanges(0);
    }
  }
}

TEST(KDRBlobPageIndex, RoomByAllocatedBytes) {
  TMemoryPageManager pageManager(4096);
  TKDRBTreeBlobPageIndex index(&pageManager);
  index.CreateIndex(0);
  // The sums below rest on this size: a page must stay under 4056 - 2 = 4054 bytes.
  ASSERT_EQ(pageManager.GetPageDataSize(), 4056);
  index.AddBlob(0, 4000, 12);
  int32_t page = -1;
  ASSERT_TRUE(index.FindPageForNewBlob(0, 53, page));  // 4,053 < 4,054
  EXPECT_EQ(page, 12);
  // 4000 + 54 = 4054 is not below the limit, so one byte more than before is refused.
  EXPECT_FALSE(index.FindPageForNewBlob(0, 54, page));
  EXPECT_EQ(NativeCode([&] { index.AddBlob(0, 54, 12); }), 20106);
  index.AddBlob(0, 53, 12);
  EXPECT_EQ(index.GetBlobPageAllocatedSpace(0, 12), 4053);
  index.DeleteBlob(0, 4000, 12);
  EXPECT_EQ(index.GetBlobPageAllocatedSpace(0, 12), 53);
  index.DeleteBlob(0, 53, 12);  // the last allocation of the page
  EXPECT_EQ(index.GetBlobPageAllocatedSpace(0, 12), -1);
  EXPECT_FALSE(index.FindPageForNewBlob(0, 1, page));
  EXPECT_EQ(NativeCode([&] { index.DeleteBlob(0, 1, 12); }), 20111);
  index.AddBlob(0, 0, 13);  // a page entered with nothing allocated
  // Page 13 is in the index with a count of 0, so the error is the one for an empty count and not
  // 20111 for an unknown page.
  EXPECT_EQ(NativeCode([&] { index.DeleteBlob(0, 1, 13); }), 20112);
}

}  // namespace
}  // namespace kdr
