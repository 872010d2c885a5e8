// Tests of the page cache over a page store in memory: what sessions see,
// taking and putting back, commit order, rollback, eviction, type checks,
// failed reads, refusals, the sorted page list and the shared cache's table.
#include "engine/storage/KDRPageManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/foundation/KDRTestUtil.h"
#include "engine/storage/KDRPage.h"

namespace kdr {
namespace {

using testutil::NativeErrorOf;

// The page numbers the shared cache holds, ascending.
std::vector<int32_t> CachedNumbers(const TKDRPageManager& m) {
  std::vector<int32_t> numbers;
  for (int32_t i = 0; i < m.GetSharedPages().GetItemCount(); ++i) numbers.push_back(m.GetSharedPages().GetPage(i)->GetPageNo());
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// Pages in memory: numbers handed out from 0 (freed ones first), written
// pages kept by number, and a log of every write and free.
class MemoryStore : public TKDRPageManager {
public:
  explicit MemoryStore(int32_t capacity = 1000) {
    FPageSize = 128;
    FPageHeaderSize = 40;
    FPageDataSize = 88;
    FCacheCapacity = capacity;
  }
  void InternalAddPage(TKDRPage* aPage) override {
    if (NoNumbers) return;
    int32_t no = Next;
    if (!Free.empty()) {
      no = *Free.begin();
      Free.erase(Free.begin());
    } else {
      ++Next;
    }
    aPage->SetPageNo(no);
    aPage->AllocPageBuffer();
  }
  void InternalRemovePage(int32_t PageNo) override {
    Free.insert(PageNo);
    Log.push_back("free " + std::to_string(PageNo));
  }
  bool InternalReadPage(TKDRPage* aPage) override {
    ++Reads;
    if (!aPage->GetPageBuffer()) aPage->AllocPageBuffer();
    auto it = Stored.find(aPage->GetPageNo());
    if (it == Stored.end() || FailReads.count(aPage->GetPageNo())) {
      aPage->SetState(KDRPageStateInvalid);
      return false;
    }
    std::copy(it->second.begin(), it->second.end(), aPage->GetPageBuffer());
    aPage->SetReloaded(true);
    return true;
  }
  void InternalWritePage(TKDRPage* aPage) override {
    aPage->SetState(KDRNextPageState(aPage->GetState()));
    Stored[aPage->GetPageNo()].assign(aPage->GetPageBuffer(), aPage->GetPageBuffer() + FPageSize);
    Log.push_back("write " + std::to_string(aPage->GetPageNo()));
  }

  uint8_t StoredValue(int32_t no) { return Stored.at(no)[40]; }
  int32_t StoredState(int32_t no) { return le::LoadI32(Stored.at(no).data() + 4); }

  std::map<int32_t, std::vector<uint8_t>> Stored;
  std::set<int32_t> Free;
  std::set<int32_t> FailReads;
  std::vector<std::string> Log;
  int32_t Next = 0;
  int32_t Reads = 0;
  bool NoNumbers = false;
};

constexpr uint16_t RecordPage = ptTableRecord;

// Takes the page, stores Value as its first data byte and puts it back dirty.
void Change(TKDRPageManager& m, int32_t session, int32_t no, uint8_t value) {
  TKDRPage* page = m.GetPage(session, no, RecordPage, true);
  page->GetPageData()[0] = value;
  page->SetIsDirty(true);
  m.PutPage(page);
}

uint8_t Read(TKDRPageManager& m, int32_t session, int32_t no) {
  TKDRPage* page = m.GetPage(session, no, RecordPage, true);
  const uint8_t value = page->GetPageData()[0];
  m.PutPage(page);
  return value;
}

// Count committed pages holding the value 10 + page number.
void Seed(MemoryStore& m, int count) {
  for (int i = 0; i < count; ++i) {
    TKDRPage* page = m.AddPage(1, RecordPage);
    page->GetPageData()[0] = static_cast<uint8_t>(10 + page->GetPageNo());
    m.PutPage(page);
  }
  m.ApplyChanges(1);
  m.Log.clear();
}

TEST(KDRPageManager, SessionSeesItsChangeOthersTheCommittedPage) {
  MemoryStore m;
  Seed(m, 3);
  Change(m, 1, 1, 99);
  EXPECT_EQ(Read(m, 1, 1), 99);
  EXPECT_EQ(Read(m, 2, 1), 11);  // read from the store, not from session 1
  EXPECT_EQ(m.StoredValue(1), 11);
  m.ApplyChanges(1);
  // Session 2's older copy in the cache gave way to the committed one.
  EXPECT_EQ(Read(m, 2, 1), 99);
  EXPECT_EQ(m.GetSharedPages().GetItemCount(), 3);
}

TEST(KDRPageManager, SessionsOfOneProcessShareSessionZero) {
  // Single-user: every session of the process pages as session 0, so one
  // session sees another's changes and one commit writes them all.
  MemoryStore m;
  Seed(m, 2);
  const int32_t first = 0, second = 0;
  Change(m, first, 0, 50);
  EXPECT_EQ(Read(m, second, 0), 50);
  Change(m, second, 1, 51);
  m.ApplyChanges(first);
  EXPECT_EQ(m.StoredValue(0), 50);
  EXPECT_EQ(m.StoredValue(1), 51);
  EXPECT_EQ(m.FindSession(0)->DirtyPages.GetItemCount(), 0);
}

TEST(KDRPageManager, PageTakenByAnotherSessionIsRefusedUntilPutBack) {
  MemoryStore m;
  Seed(m, 1);
  TKDRPage* held = m.GetPage(1, 0, RecordPage, true);
  EXPECT_EQ(NativeErrorOf([&] { m.GetPage(2, 0, RecordPage, true); }), 20090);
  TKDRPage* again = m.GetPage(1, 0, RecordPage, true);  // the holder may take it twice
  EXPECT_EQ(again, held);
  EXPECT_EQ(held->GetUseCount(), 2);
  m.PutPage(again);
  m.PutPage(held);
  TKDRPage* other = m.GetPage(2, 0, RecordPage, true);
  EXPECT_EQ(other->GetSessionID(), 2);
  m.PutPage(other);
  EXPECT_EQ(NativeErrorOf([&] { m.GetPage(-1, 0, RecordPage, true); }), 20186);
}

TEST(KDRPageManager, AddedPageIsTypedDirtyAndTheSessionsOwn) {
  MemoryStore m;
  TKDRPage* page = m.AddPage(4, ptTableBlob);
  EXPECT_EQ(page->GetPageType(), ptTableBlob);
  EXPECT_LT(page->GetState(), KDRPageStateRandomLimit);
  EXPECT_TRUE(page->GetIsDirty());
  EXPECT_EQ(page->GetUseCount(), 1);
  EXPECT_EQ(page->GetParentList(), &m.FindSession(4)->DirtyPages);
  EXPECT_EQ(m.FindSession(4)->AddedPageNumbers.ItemCount, 1);
  EXPECT_EQ(m.GetSharedPages().GetItemCount(), 0);
  const int32_t state = page->GetState();
  m.PutPage(page);
  m.ApplyChanges(4);
  EXPECT_EQ(m.StoredState(0), state + 1);
  EXPECT_EQ(m.FindSession(4)->AddedPageNumbers.ItemCount, 0);

  m.NoNumbers = true;
  EXPECT_EQ(NativeErrorOf([&] { m.AddPage(4, ptTableBlob); }), 20064);
}

TEST(KDRPageManager, CommitWritesInPageNumberOrderAndFreesRemovedPagesAfterwards) {
  MemoryStore m;
  Seed(m, 6);
  const int32_t before3 = m.StoredState(3);
  Change(m, 1, 4, 1);
  Change(m, 1, 1, 1);
  Change(m, 1, 2, 1);  // changed, then removed: never written
  Change(m, 1, 3, 1);
  m.RemovePage(1, 2);
  m.RemovePage(1, 0);
  m.RemovePage(1, 0);  // recorded once
  m.ApplyChanges(1);
  EXPECT_EQ(m.Log, (std::vector<std::string>{"write 1", "write 3", "write 4", "free 2", "free 0"}));
  EXPECT_EQ(m.StoredState(3), before3 + 1);
  // Written pages are clean in the cache; the removed ones are gone.
  EXPECT_EQ(m.GetSharedPages().Find(2), nullptr);
  EXPECT_EQ(m.GetSharedPages().Find(0), nullptr);
  EXPECT_FALSE(m.GetSharedPages().Find(3)->GetIsDirty());
  m.Log.clear();
  m.ApplyChanges(1);  // nothing left to do
  EXPECT_TRUE(m.Log.empty());
}

TEST(KDRPageManager, RollbackDropsChangesAndReturnsAddedPages) {
  MemoryStore m;
  Seed(m, 3);
  Change(m, 1, 1, 77);
  TKDRPage* added = m.AddPage(1, RecordPage);
  const int32_t addedNo = added->GetPageNo();
  m.PutPage(added);
  m.RemovePage(1, 2);
  m.CancelChanges(1);
  EXPECT_EQ(m.Log, (std::vector<std::string>{"free " + std::to_string(addedNo)}));
  EXPECT_EQ(Read(m, 1, 1), 11);  // the committed content again
  // The removal was forgotten with the rest.
  m.Log.clear();
  Change(m, 1, 0, 5);
  m.ApplyChanges(1);
  EXPECT_EQ(m.Log, (std::vector<std::string>{"write 0"}));
  EXPECT_EQ(NativeErrorOf([&] { m.CancelChanges(9); }), -1);
}

TEST(KDRPageManager, CacheEvictsTheLeastRecentlyUsedFreePage) {
  MemoryStore m(1000);
  Seed(m, 1001);
  // Commit fills the cache up to its capacity; the last page was not kept.
  ASSERT_EQ(m.GetSharedPages().GetItemCount(), 1000);
  ASSERT_EQ(m.GetSharedPages().Find(1000), nullptr);
  // Page 0 is the least recently used but another session holds it.
  TKDRPage* held = m.GetPage(2, 0, RecordPage, true);
  EXPECT_EQ(Read(m, 1, 1000), static_cast<uint8_t>(10 + 1000));
  EXPECT_EQ(m.GetSharedPages().GetItemCount(), 1000);
  EXPECT_NE(m.GetSharedPages().Find(0), nullptr);
  EXPECT_EQ(m.GetSharedPages().Find(1), nullptr);  // next in line
  EXPECT_NE(m.GetSharedPages().Find(1000), nullptr);
  m.PutPage(held);
  // Putting back a cached page makes it the most recently used.
  const int32_t reads = m.Reads;
  Read(m, 1, 2);
  Read(m, 1, 1);  // read again, evicting page 3, the least recently used now
  EXPECT_EQ(m.Reads, reads + 1);
  EXPECT_NE(m.GetSharedPages().Find(2), nullptr);
  EXPECT_EQ(m.GetSharedPages().Find(3), nullptr);
}

TEST(KDRPageManager, StoredTypeMustMatchUnlessAnyOrIgnored) {
  MemoryStore seeded;
  Seed(seeded, 1);
  MemoryStore m;  // the same pages, none of them cached yet
  m.Stored = seeded.Stored;
  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { m.GetPage(1, 0, ptTableIndex, true); }, &message), 20153);
  EXPECT_NE(message.find("Expecting type 12, but found 10"), std::string::npos) << message;
  // The wrongly typed page was not kept: asking again reads again.
  const int32_t reads = m.Reads;
  EXPECT_EQ(NativeErrorOf([&] { m.GetPage(1, 0, ptTableIndex, true); }), 20153);
  EXPECT_EQ(m.Reads, reads + 1);
  TKDRPage* any = m.GetPage(1, 0, KDRAnyPageType, true);
  m.PutPage(any);
  // Once cached (read under any type), the page is still not handed out as
  // another type: a damaged chain leading into it could change it and commit
  // over the structure it belongs to.
  ASSERT_NE(m.GetSharedPages().Find(0), nullptr);
  EXPECT_EQ(NativeErrorOf([&] { m.GetPage(1, 0, ptTableIndex, true); }), 20153);
  TKDRPage* typed = m.GetPage(1, 0, RecordPage, true);
  EXPECT_EQ(typed->GetUseCount(), 1);
  m.PutPage(typed);
  // A session's own changed copy is checked as well.
  TKDRPage* changing = m.GetPage(1, 0, RecordPage, true);
  changing->SetIsDirty(true);
  m.PutPage(changing);
  EXPECT_EQ(NativeErrorOf([&] { m.GetPage(1, 0, ptTableIndex, true); }), 20153);
  m.CancelChanges(1);
  // Ignoring checksum errors ignores a wrong type as well.
  MemoryStore fresh;
  fresh.Stored = m.Stored;
  fresh.SetIgnoreCRCErrors(true);
  TKDRPage* ignored = fresh.GetPage(1, 0, ptTableIndex, true);
  EXPECT_EQ(ignored->GetPageType(), RecordPage);
  fresh.PutPage(ignored);
}

TEST(KDRPageManager, FailedReadRaisesAndIsNotKept) {
  MemoryStore seeded;
  Seed(seeded, 8);
  MemoryStore m;
  m.Stored = seeded.Stored;
  m.FailReads.insert(7);
  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { m.GetPage(3, 7, RecordPage, true); }, &message), 20299);
  EXPECT_NE(message.find("Error reading database file page. Page No: 7, type 10"), std::string::npos) << message;
  EXPECT_EQ(m.GetSharedPages().Find(7), nullptr);
  m.FailReads.clear();
  EXPECT_EQ(Read(m, 3, 7), 17);
}

// A miss in a full cache reads into the page object it evicts, which
// carries nothing of the page it held: not its content, table states or
// write settings, nor its place under the old number.
TEST(KDRPageManager, AMissInAFullCacheReadsIntoTheEvictedPageAsIntoANewOne) {
  MemoryStore m(4);
  Seed(m, 8);  // pages 0 to 3 cached, 0 the least recently used
  TKDRPage* first = m.GetPage(1, 0, RecordPage, true);
  first->SetTableState(1, 33);
  first->SetEncryptionEnabled(false);
  m.PutPage(first);
  for (int32_t no : {1, 2, 3}) Read(m, 1, no);
  TKDRPage* page = m.GetPage(1, 5, RecordPage, true);
  EXPECT_EQ(page, first);  // the evicted object, reused
  EXPECT_EQ(page->GetPageNo(), 5);
  EXPECT_EQ(page->GetPageData()[0], 15);
  int32_t state = 0;
  EXPECT_FALSE(page->GetTableState(1, state));
  EXPECT_TRUE(page->GetEncryptionEnabled());
  EXPECT_FALSE(page->GetIsDirty());
  EXPECT_EQ(page->GetUseCount(), 1);
  EXPECT_EQ(page->GetParentList(), &m.GetSharedPages());
  m.PutPage(page);
  EXPECT_EQ(CachedNumbers(m), (std::vector<int32_t>{1, 2, 3, 5}));
  EXPECT_EQ(Read(m, 1, 0), 10);  // read again, into the page of 1
  EXPECT_EQ(m.GetSharedPages().Find(1), nullptr);
}

// A read that fails into an evicted page takes it out of the cache: its old
// content is gone, so neither number may serve it.
TEST(KDRPageManager, AFailedReadIntoAnEvictedPageTakesItOutOfTheCache) {
  MemoryStore m(4);
  Seed(m, 8);  // pages 0 to 3 cached, 0 the least recently used
  const int32_t reads = m.Reads;
  // A page of another type than asked for, read into the page of 0.
  EXPECT_EQ(NativeErrorOf([&] { m.GetPage(1, 7, ptTableIndex, true); }), 20153);
  EXPECT_EQ(m.GetSharedPages().GetItemCount(), 3);
  EXPECT_EQ(m.GetSharedPages().Find(0), nullptr);
  EXPECT_EQ(m.GetSharedPages().Find(7), nullptr);
  EXPECT_EQ(Read(m, 1, 0), 10);  // the cache is full again, 1 the oldest
  // A read that fails, into the page of 1.
  m.FailReads.insert(6);
  EXPECT_EQ(NativeErrorOf([&] { m.GetPage(1, 6, RecordPage, true); }), 20299);
  EXPECT_EQ(m.GetSharedPages().GetItemCount(), 3);
  EXPECT_EQ(m.GetSharedPages().Find(1), nullptr);
  EXPECT_EQ(m.GetSharedPages().Find(6), nullptr);
  m.FailReads.clear();
  EXPECT_EQ(Read(m, 1, 6), 16);
  EXPECT_EQ(Read(m, 1, 7), 17);
  EXPECT_EQ(Read(m, 1, 1), 11);
  EXPECT_EQ(m.Reads, reads + 6);
}

TEST(KDRPageManager, CommitAndRollbackRefuseTakenOrCleanPages) {
  MemoryStore m;
  Seed(m, 2);
  TKDRPage* taken = m.GetPage(1, 0, RecordPage, true);
  EXPECT_EQ(NativeErrorOf([&] { m.ApplyChanges(1); }), 20152);
  m.PutPage(taken);

  TKDRPage* added = m.AddPage(1, RecordPage);  // still taken
  EXPECT_EQ(NativeErrorOf([&] { m.ApplyChanges(1); }), 20086);
  EXPECT_EQ(NativeErrorOf([&] { m.CancelChanges(1); }), 20088);
  EXPECT_TRUE(m.Log.empty());  // refused before anything was written
  added->SetIsDirty(false);
  m.PutPage(added);
  EXPECT_EQ(NativeErrorOf([&] { m.ApplyChanges(1); }), 20085);
  EXPECT_EQ(NativeErrorOf([&] { m.CancelChanges(1); }), 20087);
  added->SetIsDirty(true);
  m.CancelChanges(1);
}

TEST(KDRPageManager, CommittedPageReplacesACopyStillHeldByAnotherSession) {
  MemoryStore m;
  Seed(m, 1);
  Change(m, 1, 0, 42);
  TKDRPage* old = m.GetPage(2, 0, RecordPage, true);  // the committed copy, read anew
  EXPECT_EQ(old->GetPageData()[0], 10);
  m.ApplyChanges(1);
  // The old copy stays usable until its holder puts it back.
  EXPECT_EQ(old->GetPageData()[0], 10);
  EXPECT_EQ(m.GetSharedPages().Find(0)->GetPageData()[0], 42);
  m.PutPage(old);
  EXPECT_EQ(Read(m, 2, 0), 42);
}

TEST(KDRPageManager, PageBufferGrowsKeepingItsContent) {
  MemoryStore m;
  TKDRPage page(&m);
  EXPECT_EQ(NativeErrorOf([&] { page.EnlargePageBuffer(256); }), 20038);
  page.AllocPageBuffer();
  page.GetPageData()[87] = 0x5A;
  EXPECT_EQ(NativeErrorOf([&] { page.EnlargePageBuffer(127); }), 20039);
  page.EnlargePageBuffer(300);
  EXPECT_EQ(page.GetPageData()[87], 0x5A);
  EXPECT_EQ(KDRMemoryManager->GetMemoryBufferSize(page.GetPageBuffer()), 300);
  TKDRPageController controller(&page);
  EXPECT_EQ(controller.GetPageData()[87], 0x5A);
  EXPECT_EQ(controller.GetPageDataSize(), 88);
}

TEST(KDRPageManager, TableStatesArePerSession) {
  MemoryStore m;
  TKDRPage page(&m);
  int32_t state = 0;
  EXPECT_FALSE(page.GetTableState(3, state));
  page.SetTableState(3, 17);
  page.SetTableState(-2, 4);
  ASSERT_TRUE(page.GetTableState(3, state));
  EXPECT_EQ(state, 17);
  EXPECT_FALSE(page.GetTableState(2, state));  // grown, but not valid
  ASSERT_TRUE(page.GetTableState(-2, state));
  EXPECT_EQ(state, 4);
}

// A page object standing for a number only.
struct NumberedPages {
  MemoryStore Store;
  std::vector<std::unique_ptr<TKDRPage>> Pages;
  TKDRPage* Make(int32_t no) {
    Pages.push_back(std::make_unique<TKDRPage>(&Store));
    Pages.back()->SetPageNo(no);
    return Pages.back().get();
  }
};

TEST(KDRSortedPageList, KeepsPagesSortedAndReportsMissingOnes) {
  NumberedPages n;
  TKDRSortedPageList list;
  EXPECT_EQ(NativeErrorOf([&] { list.Delete(1); }), 20165);
  for (int32_t no : {40, 10, 30, 20}) list.Insert(n.Make(no));
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(list.GetPage(i)->GetPageNo(), 10 * (i + 1));
  EXPECT_EQ(list.Find(30)->GetPageNo(), 30);
  EXPECT_EQ(list.Find(35), nullptr);
  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { list.Delete(35); }, &message), 20166);
  EXPECT_NE(message.find("element not found, key = 35, itemCount = 4"), std::string::npos) << message;
  EXPECT_EQ(NativeErrorOf([&] { list.UpdateLRU(n.Make(35)); }), 20167);
  list.Delete(20);
  EXPECT_EQ(list.GetItemCount(), 3);
  EXPECT_EQ(list.Find(20), nullptr);
  list.Clear();
  EXPECT_EQ(list.GetItemCount(), 0);
}

TEST(KDRSortedPageList, WalksByLastUseAndSurvivesDeletion) {
  NumberedPages n;
  TKDRSortedPageList list;
  TKDRPage* p[5];
  for (int32_t i = 0; i < 5; ++i) list.Insert(p[i] = n.Make(i));
  list.UpdateLRU(p[0]);
  list.UpdateLRU(p[3]);
  std::vector<int32_t> order;
  for (TKDRPage* page = list.FirstByLRU(); page; page = list.NextByLRU()) {
    order.push_back(page->GetPageNo());
    if (page->GetPageNo() == 2) list.Delete(2);
  }
  EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 4, 0, 3}));
  EXPECT_EQ(list.GetItemCount(), 4);
  // The walk goes by use, not by page number, and a page that was used goes
  // last; deleting the page the walk would return next skips it.
  TKDRSortedPageList used;
  TKDRPage* q[4];
  for (int32_t i : {7, 5, 9, 6}) used.Insert(q[used.GetItemCount()] = n.Make(i));
  used.UpdateLRU(q[0]);
  ASSERT_EQ(used.FirstByLRU()->GetPageNo(), 5);
  used.Delete(9);
  EXPECT_EQ(used.NextByLRU()->GetPageNo(), 6);
  EXPECT_EQ(used.NextByLRU()->GetPageNo(), 7);
  EXPECT_EQ(used.NextByLRU(), nullptr);
}

// Replace puts the new page in the old one's place in the order by number,
// wherever the new number falls against the old one, and makes it the most
// recently used; the old page is gone. Renumber does the same with the old
// page object itself, given a new number.
TEST(KDRSortedPageList, ReplaceKeepsTheOrderAndMakesTheNewPageTheMostRecent) {
  struct Case {
    int32_t Old, New;
    std::vector<int32_t> Sorted;
  };
  const Case cases[] = {
      {10, 5, {5, 20, 30, 40, 50}},    // in the old place
      {10, 55, {20, 30, 40, 50, 55}},  // from the front to the end
      {50, 5, {5, 10, 20, 30, 40}},    // from the end to the front
      {20, 45, {10, 30, 40, 45, 50}},  // forwards past some
      {40, 15, {10, 15, 20, 30, 50}},  // backwards past some
      {30, 25, {10, 20, 25, 40, 50}},  // beside the old place
      {30, 35, {10, 20, 35, 40, 50}},
  };
  const std::vector<int32_t> inserted = {30, 10, 50, 20, 40};
  for (const Case& c : cases)
  for (const bool renumber : {false, true}) {
    NumberedPages n;
    TKDRSortedPageList list;
    TKDRPage* old = nullptr;
    for (int32_t no : inserted) {
      TKDRPage* page = n.Make(no);
      list.Insert(page);
      if (no == c.Old) old = page;
    }
    TKDRPage* fresh = old;
    if (renumber) {
      old->SetPageNo(c.New);
      list.Renumber(c.Old, old);
    } else {
      list.Replace(old, fresh = n.Make(c.New));
    }
    std::vector<int32_t> sorted, byUse, expectedByUse;
    for (int32_t i = 0; i < list.GetItemCount(); ++i) sorted.push_back(list.GetPage(i)->GetPageNo());
    for (TKDRPage* page = list.FirstByLRU(); page; page = list.NextByLRU()) byUse.push_back(page->GetPageNo());
    for (int32_t no : inserted)
      if (no != c.Old) expectedByUse.push_back(no);
    expectedByUse.push_back(c.New);
    EXPECT_EQ(sorted, c.Sorted) << c.Old << " -> " << c.New;
    EXPECT_EQ(byUse, expectedByUse) << c.Old << " -> " << c.New;
    EXPECT_EQ(list.Find(c.Old), nullptr);
    EXPECT_EQ(list.Find(c.New), fresh);
  }
  // A page the list does not hold, or not under the number given, is
  // refused, and the list stays as it was.
  NumberedPages n;
  TKDRSortedPageList list;
  TKDRPage* two = nullptr;
  for (int32_t no : {1, 2}) list.Insert(two = n.Make(no));
  EXPECT_EQ(NativeErrorOf([&] { list.Replace(n.Make(3), n.Make(4)); }), 20166);
  EXPECT_EQ(NativeErrorOf([&] { list.Renumber(1, two); }), 20166);
  EXPECT_EQ(NativeErrorOf([&] { list.Renumber(3, n.Make(4)); }), 20166);
  EXPECT_EQ(list.GetItemCount(), 2);
  EXPECT_EQ(list.Find(4), nullptr);
  EXPECT_EQ(list.Find(2), two);
}

// A session's dirty list against a model through random inserts, deletes,
// replacements, renumbering and deletions from the front (a commit's runs):
// every number is found exactly when the model holds it, the order by number
// is the model's, and the walk by use still sees every page once.
TEST(KDRSortedPageList, FindsWhatItHoldsThroughEveryChange) {
  NumberedPages n;
  TKDRSortedPageList list;
  std::map<int32_t, TKDRPage*> held;
  std::mt19937 rng(17);
  for (int step = 0; step < 3000; ++step) {
    const auto no = static_cast<int32_t>(rng() % 400) + (rng() % 2 ? 0 : 70000);
    const uint32_t op = rng() % 8;
    auto it = held.find(no);
    if (op == 0 && !held.empty()) {
      const auto count = static_cast<int32_t>(rng() % std::min<size_t>(held.size() + 1, 70));
      list.DeleteFirst(count);
      for (int32_t i = 0; i < count; ++i) held.erase(held.begin());
    } else if (it == held.end()) {
      if (op == 1 && !held.empty()) {
        TKDRPage* page = held.rbegin()->second;
        const int32_t old = page->GetPageNo();
        page->SetPageNo(no);
        list.Renumber(old, page);
        held.erase(old);
        held[no] = page;
      } else if (op == 2 && !held.empty()) {
        TKDRPage* fresh = n.Make(no);
        list.Replace(held.begin()->second, fresh);
        held.erase(held.begin());
        held[no] = fresh;
      } else {
        TKDRPage* page = n.Make(no);
        list.Insert(page);
        held[no] = page;
      }
    } else if (op < 5) {
      list.Delete(no);
      held.erase(it);
    }
    ASSERT_EQ(list.GetItemCount(), static_cast<int32_t>(held.size())) << step;
    ASSERT_EQ(list.Find(no), held.count(no) ? held[no] : nullptr) << step;
    if (step % 100 == 0) {
      int32_t i = 0;
      for (const auto& [number, page] : held) {
        ASSERT_EQ(list.GetPage(i++), page) << step;
        ASSERT_EQ(list.Find(number), page) << step;
      }
      size_t walked = 0;
      for (TKDRPage* page = list.FirstByLRU(); page; page = list.NextByLRU()) {
        ASSERT_EQ(held.count(page->GetPageNo()), 1u) << step;
        ++walked;
      }
      ASSERT_EQ(walked, held.size()) << step;
    }
  }
  EXPECT_EQ(NativeErrorOf([&] { list.DeleteFirst(list.GetItemCount() + 1); }), 20166);
  ASSERT_FALSE(held.empty());
  list.Clear();
  EXPECT_EQ(list.Find(held.begin()->first), nullptr);
}

// The shared cache against a model through many random steps: every number
// is found exactly when the model holds it, under clusters of numbers that
// probe past each other and deletions in their midst, and the walk by use
// follows the model's order.
TEST(KDRPageCache, FindsWhatItHoldsThroughInsertsDeletesAndRenumbering) {
  NumberedPages n;
  TKDRPageCache cache;
  EXPECT_EQ(cache.Find(3), nullptr);
  EXPECT_EQ(NativeErrorOf([&] { cache.Delete(3); }), 20165);
  std::map<int32_t, TKDRPage*> held;
  std::vector<int32_t> byUse;  // oldest first
  auto touch = [&](int32_t no) {
    byUse.erase(std::remove(byUse.begin(), byUse.end(), no), byUse.end());
    byUse.push_back(no);
  };
  uint32_t seed = 99;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int step = 0; step < 5000; ++step) {
    // Numbers in two dense runs, so that neighbours collide and wrap.
    const int32_t no = static_cast<int32_t>(next() % 300) + (next() % 2 ? 0 : 100000);
    const uint32_t op = next() % 4;
    auto it = held.find(no);
    if (it == held.end()) {
      if (op == 0 && !held.empty()) {
        // The most recent page takes the free number, as a miss does.
        TKDRPage* page = held.rbegin()->second;
        const int32_t old = page->GetPageNo();
        page->SetPageNo(no);
        cache.Renumber(old, page);
        held.erase(old);
        held[no] = page;
        byUse.erase(std::remove(byUse.begin(), byUse.end(), old), byUse.end());
        touch(no);
      } else if (held.size() < 250) {
        TKDRPage* page = n.Make(no);
        cache.Insert(page);
        held[no] = page;
        touch(no);
      }
    } else if (op < 2) {
      cache.Delete(no);
      held.erase(it);
      byUse.erase(std::remove(byUse.begin(), byUse.end(), no), byUse.end());
    } else {
      cache.UpdateLRU(it->second);
      touch(no);
    }
    if (step % 50 != 0) continue;
    ASSERT_EQ(cache.GetItemCount(), static_cast<int32_t>(held.size())) << "step " << step;
    for (int32_t probe = 0; probe < 300; ++probe)
      for (int32_t base : {0, 100000}) {
        auto h = held.find(base + probe);
        ASSERT_EQ(cache.Find(base + probe), h == held.end() ? nullptr : h->second) << "step " << step;
      }
    std::set<int32_t> listed;
    for (int32_t i = 0; i < cache.GetItemCount(); ++i) listed.insert(cache.GetPage(i)->GetPageNo());
    ASSERT_EQ(listed.size(), held.size());
    std::vector<int32_t> walked;
    for (TKDRPage* page = cache.FirstByLRU(); page; page = cache.NextByLRU()) walked.push_back(page->GetPageNo());
    ASSERT_EQ(walked, byUse) << "step " << step;
  }
  // Refusals leave the cache as it was.
  const int32_t count = cache.GetItemCount();
  TKDRPage* stranger = n.Make(555);
  EXPECT_EQ(NativeErrorOf([&] { cache.Delete(555); }), 20166);
  EXPECT_EQ(NativeErrorOf([&] { cache.UpdateLRU(stranger); }), 20167);
  EXPECT_EQ(NativeErrorOf([&] { cache.Renumber(556, stranger); }), 20166);
  EXPECT_EQ(cache.GetItemCount(), count);
  cache.Clear();
  EXPECT_EQ(cache.GetItemCount(), 0);
  EXPECT_EQ(cache.FirstByLRU(), nullptr);
  for (const auto& [no, page] : held) EXPECT_EQ(cache.Find(no), nullptr);
}

// Reads in a pseudo-random order through a small cache: after every step the
// cache holds exactly the pages a model of least-recently-used eviction
// holds, also while some pages are held by another session.
TEST(KDRPageManager, EvictionFollowsLeastRecentUseThroughManySteps) {
  constexpr int32_t capacity = 8, pages = 30;
  MemoryStore m(capacity);
  Seed(m, pages);
  // The commit kept the first pages, in ascending order; they are the
  // model's start, oldest first.
  std::vector<int32_t> model = CachedNumbers(m);
  uint32_t seed = 12345;
  TKDRPage* held = nullptr;
  for (int step = 0; step < 2000; ++step) {
    seed = seed * 1103515245u + 12345u;
    const int32_t no = static_cast<int32_t>((seed >> 16) % pages);
    if (step % 97 == 0) {
      // Another session takes (or gives back) a page: it stays cached while held.
      if (held) {
        // Put back, it is the most recently used.
        const int32_t back = held->GetPageNo();
        m.PutPage(held);
        held = nullptr;
        model.erase(std::remove(model.begin(), model.end(), back), model.end());
        model.push_back(back);
      } else {
        held = m.GetPage(2, no, RecordPage, true);
        if (std::find(model.begin(), model.end(), no) == model.end()) model.push_back(no);
        continue;
      }
    } else {
      if (held && held->GetPageNo() == no) continue;
      ASSERT_EQ(Read(m, 1, no), static_cast<uint8_t>(10 + no));
      model.erase(std::remove(model.begin(), model.end(), no), model.end());
      model.push_back(no);
    }
    // The model evicts from the oldest end, skipping the held page.
    for (size_t i = 0; model.size() > static_cast<size_t>(capacity) && i < model.size();) {
      if (held && model[i] == held->GetPageNo()) {
        ++i;
        continue;
      }
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
    }
    std::vector<int32_t> expected = model;
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(CachedNumbers(m), expected) << "step " << step;
  }
  if (held) m.PutPage(held);
}

}  // namespace
}  // namespace kdr
