// Tests of the BLOB page formats: entries of shared pages, item numbers,
// compaction, the choice between small and large, the geometry of large
// BLOBs and damaged shared pages.
#include "engine/tables/KDRDiskBLOBPages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/storage/KDRDiskFreeSpace.h"
#include "engine/storage/KDRDiskPageManagerTestUtil.h"
#include "engine/tables/KDRDiskTablesTestUtil.h"

namespace kdr {
namespace {

// A cache whose stored form is Size bytes of Fill.
struct OwnedCache {
  // Bytes and the destructor both work on this cache's BlobData. A size of 0 allocates nothing and
  // leaves the pointer null, so Bytes is meant for caches that hold data.
  TKDRDiskBLOBCache cache;
  // An uncompressed size of 0 stands for "the same as size". Tests that want to tell the two
  // stored fields apart pass a different value, such as 10 bytes stored for 100 uncompressed.
  OwnedCache(int64_t size, uint8_t fill, int32_t numBlocks = 1, int64_t uncompressed = 0) {
    cache.NumBlocks = numBlocks;
    cache.UncompressedSize = uncompressed ? uncompressed : size;
    if (size > 0) {
      cache.BlobData = KDRMemoryManager->GetMem(size);
      std::memset(cache.BlobData, fill, static_cast<size_t>(size));
    }
  }
  // The buffer came from KDRMemoryManager, so it must go back there and not to free or delete.
  ~OwnedCache() {
    if (cache.BlobData) KDRMemoryManager->FreeAndNillMem(cache.BlobData);
  }
  // The length comes from the memory manager, not from the cache, which has no field for its
  // stored size. Comparisons with these bytes therefore check the size of a buffer as well as its
  // content.
  std::vector<uint8_t> Bytes() const {
    const auto* p = static_cast<const uint8_t*>(cache.BlobData);
    return std::vector<uint8_t>(p, p + KDRMemoryManager->GetMemoryBufferSize(cache.BlobData));
  }
};

// One shared BLOB page in memory, without a database file. A 4096-byte page leaves 4056 bytes for
// data, the figure the offsets in these tests are worked out from.
struct BlobPageFixture : ::testing::Test {
  test::TGeometryPageManager manager{4096};
  TKDRPage page{&manager};
  BlobPageFixture() {
    page.AllocPageBuffer();
    // The page number becomes the first half of each item ID handed out here, so the tests expect
    // {12, n}.
    page.SetPageNo(12);
    page.SetPageType(ptTableBlob);
  }
};

// A small BLOB needs 2 bytes for the page's count, 22 for its head and its own bytes, and the sum
// must stay below the data size. 4031 gives 4055 of 4056 and is small; 4032 gives exactly 4056 and
// is already large. With 984 data bytes the same sum puts the limit at 959.
TEST(KDRBlobForm, SmallOrLargeAtTheBoundary) {
  EXPECT_TRUE(KDRIsSmallBlob(4031, 4056));
  EXPECT_FALSE(KDRIsSmallBlob(4032, 4056));
  EXPECT_TRUE(KDRIsSmallBlob(0, 4056));
  EXPECT_TRUE(KDRIsSmallBlob(959, 984));
  EXPECT_FALSE(KDRIsSmallBlob(960, 984));
}

// The first page loses 32 bytes to the 22-byte head and the 10-byte list fields, so it holds 4024
// bytes and the second holds 4056. 10000 - 4024 - 4056 leaves 1920 on the third, and the list of
// page numbers starts right there.
TEST(KDRBlobForm, LargeBlobOfTenThousandBytes) {
  TKDRLargeBlobLayout layout(4056, 10000);
  ASSERT_EQ(layout.GetDataPageCount(), 3);
  EXPECT_EQ(layout.GetDataOffset(0), 32);
  EXPECT_EQ(layout.GetDataBytes(0), 4024);
  EXPECT_EQ(layout.GetDataOffset(1), 0);
  EXPECT_EQ(layout.GetDataBytes(1), 4056);
  EXPECT_EQ(layout.GetDataBytes(2), 1920);
  EXPECT_FALSE(layout.GetListOnNewPage());
  EXPECT_EQ(layout.GetListOffset(), 1920);
  // (4056 - 1920) / 4 = 534 page numbers of 4 bytes fit behind the data.
  EXPECT_EQ(TKDRLargeBlobLayout::ListEntriesOnPage(4056, 1920), 534);
  EXPECT_TRUE(KDRIsPlausibleLargeBlob(3, 10000, 4056));
}

TEST(KDRBlobForm, LargeBlobGeometryCases) {
  struct Case {
    int64_t size;
    int32_t pages;
    bool newListPage;
    uint16_t listOffset;
  };
  const Case cases[] = {
      {4032, 2, false, 8},       // the smallest large BLOB
      {8080, 2, true, 0},        // 4024 + 4056: the data fills its last page exactly
      {8081, 3, false, 1},
      {4024 + 4056 * 5, 6, true, 0},
      {4024 + 4056 * 5 - 1, 6, false, 4055},
  };
  for (const Case& c : cases) {
    TKDRLargeBlobLayout layout(4056, c.size);
    EXPECT_EQ(layout.GetDataPageCount(), c.pages) << c.size;
    EXPECT_EQ(layout.GetListOnNewPage(), c.newListPage) << c.size;
    EXPECT_EQ(layout.GetListOffset(), c.listOffset) << c.size;
    // Whatever the split, the parts must be non-empty, stay inside their pages and add up to the
    // BLOB's size, with no byte lost or counted twice.
    int64_t total = 0;
    for (int32_t i = 0; i < layout.GetDataPageCount(); ++i) {
      EXPECT_GT(layout.GetDataBytes(i), 0);
      EXPECT_LE(layout.GetDataOffset(i) + layout.GetDataBytes(i), 4056);
      total += layout.GetDataBytes(i);
    }
    EXPECT_EQ(total, c.size);
    EXPECT_TRUE(KDRIsPlausibleLargeBlob(c.pages, c.size, 4056)) << c.size;
  }
  // Entries are whole 4-byte numbers: the one byte behind offset 4055 holds none, while an empty
  // page holds 4056 / 4 = 1014.
  EXPECT_EQ(TKDRLargeBlobLayout::ListEntriesOnPage(4056, 4055), 0);
  EXPECT_EQ(TKDRLargeBlobLayout::ListEntriesOnPage(4056, 0), 1014);
  // 10000 bytes need exactly 3 data pages, so counts of 1 and 5 are both refused. A count of 0
  // with size 0 is refused too.
  EXPECT_FALSE(KDRIsPlausibleLargeBlob(1, 10000, 4056));
  EXPECT_FALSE(KDRIsPlausibleLargeBlob(5, 10000, 4056));
  EXPECT_FALSE(KDRIsPlausibleLargeBlob(0, 0, 4056));
}

// Pins the stored bytes, because existing files depend on them: little-endian fields without
// padding. The head has the item number at 0, the block count at 2, the stored size at 6 and the
// uncompressed size at 14; the list fields follow at 22 with page number, offset at 26 and count
// at 28.
TEST(KDRBlobForm, HeadAndListFieldsLayout) {
  uint8_t buf[32] = {};
  TKDRBlobEntryHead head{0xFFFF, 3, 0x0102030405LL, 0x0A0B0C0D0E0FLL};
  head.Store(buf);
  TKDRLargeBlobListInfo list{0x11223344, 0x5566, 7};
  list.Store(buf + 22);
  const uint8_t expected[32] = {0xFF, 0xFF, 3, 0, 0, 0, 0x05, 0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0x0F, 0x0E,
                                0x0D, 0x0C, 0x0B, 0x0A, 0, 0, 0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 7, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 32), std::vector<uint8_t>(expected, expected + 32));
  const TKDRBlobEntryHead h2 = TKDRBlobEntryHead::Load(buf);
  EXPECT_EQ(h2.ItemNo, 0xFFFF);
  EXPECT_EQ(h2.NumBlocks, 3);
  EXPECT_EQ(h2.StoredSize, 0x0102030405LL);
  EXPECT_EQ(h2.UncompressedSize, 0x0A0B0C0D0E0FLL);
  const TKDRLargeBlobListInfo l2 = TKDRLargeBlobListInfo::Load(buf + 22);
  EXPECT_EQ(l2.ListPageNo, 0x11223344);
  EXPECT_EQ(l2.ListOffset, 0x5566);
  EXPECT_EQ(l2.ListCount, 7);
}

TEST_F(BlobPageFixture, EntriesAreNumberedPackedAndCompacted) {
  TKDRSmallBlobPage view(&page);
  OwnedCache a(10, 0xA1, 1, 100), b(20, 0xB2, 2, 200), c(30, 0xC3, 3, 300);
  TKDRPageItemID ia, ib, ic;
  view.AddBlob(a.cache, ia);
  view.AddBlob(b.cache, ib);
  view.AddBlob(c.cache, ic);
  EXPECT_EQ(ia, (TKDRPageItemID{12, 0}));
  EXPECT_EQ(ib, (TKDRPageItemID{12, 1}));
  EXPECT_EQ(ic, (TKDRPageItemID{12, 2}));
  EXPECT_EQ(view.GetBlobCount(), 3);
  // 2 bytes of count, three heads of 22 and 10 + 20 + 30 data bytes make 128.
  EXPECT_EQ(view.GetBlobsEndOffset(), 2 + 3 * 22 + 60);
  // The second entry's head sits right after the first entry.
  const uint8_t* d = page.GetPageData();
  // The first entry takes 22 + 10 = 32 bytes behind the 2-byte count, so the second head starts at
  // offset 34.
  EXPECT_EQ(le::Load16(d + 2 + 32), 1);
  EXPECT_EQ(le::LoadI32(d + 2 + 32 + 2), 2);
  EXPECT_EQ(le::Load64(d + 2 + 32 + 6), 20u);
  EXPECT_EQ(le::Load64(d + 2 + 32 + 14), 200u);
  EXPECT_EQ(d[2 + 32 + 22], 0xB2);

  // Adding has already marked the page dirty; clearing the flag lets the check below see that
  // DeleteBlob sets it by itself.
  page.SetIsDirty(false);
  int32_t size = 0;
  view.DeleteBlob(ib, size);
  // The size reported is that of the whole entry, 22 for the head plus 20 data bytes, which is the
  // room the page gains.
  EXPECT_EQ(size, 42);
  EXPECT_TRUE(page.GetIsDirty());
  EXPECT_EQ(view.GetBlobCount(), 2);
  EXPECT_EQ(view.GetBlobsEndOffset(), 2 + 2 * 22 + 40);
  // The third entry moved down behind the first.
  EXPECT_EQ(le::Load16(d + 2 + 32), 2);

  TKDRPageItemID id;
  OwnedCache e(5, 0xE5);
  view.AddBlob(e.cache, id);
  EXPECT_EQ(id.PageItemNo, 3);  // the count is 2 and number 2 is in use

  // After the delete and the new entry, the older references must still lead to their own data,
  // wherever compaction has put it.
  for (const auto& [ref, src] : {std::pair{ia, &a}, std::pair{ic, &c}, std::pair{id, &e}}) {
    TKDRDiskBLOBCache got;
    // Set beforehand so that the check shows ReadBlob clearing the flag: a cache just read equals
    // what is stored.
    got.Modified = true;
    ASSERT_TRUE(view.ReadBlob(got, ref));
    EXPECT_FALSE(got.Modified);
    EXPECT_EQ(got.NumBlocks, src->cache.NumBlocks);
    EXPECT_EQ(got.UncompressedSize, src->cache.UncompressedSize);
    const auto* p = static_cast<const uint8_t*>(got.BlobData);
    EXPECT_EQ(std::vector<uint8_t>(p, p + KDRMemoryManager->GetMemoryBufferSize(p)), src->Bytes());
    // ReadBlob allocates the buffer and leaves it to the caller to free.
    KDRMemoryManager->FreeAndNillMem(got.BlobData);
  }
}

TEST_F(BlobPageFixture, UnknownItemNumbers) {
  TKDRSmallBlobPage view(&page);
  OwnedCache a(10, 1);
  TKDRPageItemID ia;
  view.AddBlob(a.cache, ia);
  TKDRDiskBLOBCache got;
  // A marker value: a failed lookup must leave the caller's cache as it was, not half filled.
  got.NumBlocks = 77;
  // For a number not on the page, reading answers false while deleting raises an error, and
  // neither changes the page.
  EXPECT_FALSE(view.ReadBlob(got, {12, 5}));
  EXPECT_EQ(got.NumBlocks, 77);
  EXPECT_EQ(got.BlobData, nullptr);
  int32_t size = 0;
  try {
    view.DeleteBlob({12, 5}, size);
    FAIL();
  } catch (const EKDRException& e) {
    EXPECT_EQ(e.NativeError, 20171);
    EXPECT_NE(std::string(e.what()).find("Cannot find blob field"), std::string::npos);
  }
  EXPECT_EQ(view.GetBlobCount(), 1);
}

TEST_F(BlobPageFixture, FullPageAndTheLargestSmallBlob) {
  TKDRSmallBlobPage view(&page);
  OwnedCache big(4031, 7);
  TKDRPageItemID id;
  view.AddBlob(big.cache, id);  // 2 + 22 + 4031 = 4055 of 4056
  EXPECT_EQ(view.GetBlobsEndOffset(), 4055);
  // Even an empty BLOB needs a 22-byte head: 4055 + 22 = 4077 passes the 4056 data bytes, so
  // AddBlob must refuse it and keep the count at 1.
  OwnedCache empty(0, 0);
  try {
    view.AddBlob(empty.cache, id);
    FAIL();
  } catch (const EKDRException& e) {
    EXPECT_EQ(e.NativeError, 20290);
    EXPECT_NE(std::string(e.what()).find("BlobCount=1, BlobOffset=4055, BlobSize=22, PageDataSize=4056"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(view.GetBlobCount(), 1);
}

TEST_F(BlobPageFixture, NoItemNumberAfterTheLast) {
  TKDRSmallBlobPage view(&page);
  // Only the count is raised, without any entries. 0xFFFF is the item number that references to
  // large BLOBs carry, so it cannot be given to an entry of a shared page.
  view.SetBlobCount(0xFFFF);
  try {
    view.GetNewItemNo();
    FAIL();
  } catch (const EKDRException& e) {
    EXPECT_EQ(e.NativeError, 20172);
    EXPECT_NE(std::string(e.what()).find("Invalid blob field ID"), std::string::npos);
  }
}

// Damage must surface as the error of the operation under way: 20162 for reading, 20171 for
// deleting and 20290 for adding. Callers can thus tell what failed without knowing the page
// format.
TEST_F(BlobPageFixture, DamagedPagesRaiseTheOperationsError) {
  TKDRSmallBlobPage view(&page);
  OwnedCache a(10, 1);
  TKDRPageItemID ia;
  view.AddBlob(a.cache, ia);
  auto expectCode = [&](int32_t code) {
    TKDRDiskBLOBCache got;
    try {
      // Number 99 is not on the page, so the search cannot stop early at a match and has to get
      // past the damaged entry.
      view.ReadBlob(got, {12, 99});
      ADD_FAILURE() << "read";
    } catch (const EKDRException& e) {
      EXPECT_EQ(e.NativeError, 20162);
    }
    // A failed read must not leave a buffer behind, since the caller would not know to free it.
    EXPECT_EQ(got.BlobData, nullptr);
    int32_t size = 0;
    try {
      view.DeleteBlob({12, 99}, size);
      ADD_FAILURE() << "delete";
    } catch (const EKDRException& e) {
      EXPECT_EQ(e.NativeError, 20171);
    }
    TKDRPageItemID id;
    try {
      view.AddBlob(a.cache, id);
      ADD_FAILURE() << "add";
    } catch (const EKDRException& e) {
      EXPECT_EQ(e.NativeError, code);
    }
  };
  // A stored size that passes the page end.
  le::Store64(page.GetPageData() + 2 + 6, 5000);
  expectCode(20290);
  // A negative stored size.
  le::Store64(page.GetPageData() + 2 + 6, static_cast<uint64_t>(-1));
  expectCode(20290);
  // A count naming more entries than the page can hold.
  le::Store64(page.GetPageData() + 2 + 6, 10);
  view.SetBlobCount(500);
  expectCode(20290);
}

}  // namespace
}  // namespace kdr

// --- large BLOBs on the pages of a database file ------------------------------

namespace kdr {
namespace {

struct LargeBlobFixture : ::testing::Test {
  pagetest::TempDir dir;
  TKDRDiskPageManager manager;
  static constexpr int32_t Session = 0;

  void Create(uint16_t pageSize) { manager.CreateAndOpenDatabase(dir / "db", TKDRPassword{}, pageSize, 8); }
  // Closing and opening again makes later reads come from the file instead of the pages held in
  // memory. The manager object stays the same, so a TKDRLargeBlobPages made before remains usable.
  void Reopen() {
    manager.CloseDatabase();
    pagetest::OpenDB(manager, dir / "db");
  }
  // The i / 251 term keeps the bytes from repeating every 256. Bytes one full page of 4056 apart
  // differ by 248 or 249 modulo 256, so pages swapped or read twice show up in a comparison.
  static std::vector<uint8_t> Pattern(int64_t size) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
  }
  // The cache must have been made with at least bytes.size() bytes, as the copy does not check.
  static void Fill(OwnedCache& c, const std::vector<uint8_t>& bytes) {
    std::memcpy(c.cache.BlobData, bytes.data(), bytes.size());
  }
  // Copies the data before PutPage gives the page back, so callers hold no pointer into a page
  // they no longer have.
  std::vector<uint8_t> PageData(int32_t pageNo) {
    TKDRPage* page = manager.GetPage(Session, pageNo, ptTableBlob, true);
    std::vector<uint8_t> data(page->GetPageData(), page->GetPageData() + page->GetPageDataSize());
    manager.PutPage(page);
    return data;
  }
  int32_t NextPageNo(int32_t pageNo) {
    TKDRPage* page = manager.GetPage(Session, pageNo, ptTableBlob, true);
    const int32_t next = page->GetNextPageNo();
    manager.PutPage(page);
    return next;
  }
  // The buffer is copied and freed here, but the other fields of got stay set for the caller to
  // check.
  std::vector<uint8_t> ReadBack(TKDRLargeBlobPages& pages, int32_t firstPageNo, TKDRDiskBLOBCache& got) {
    pages.Read(Session, firstPageNo, got);
    const auto* p = static_cast<const uint8_t*>(got.BlobData);
    std::vector<uint8_t> bytes(p, p + KDRMemoryManager->GetMemoryBufferSize(p));
    KDRMemoryManager->FreeAndNillMem(got.BlobData);
    return bytes;
  }
};

TEST_F(LargeBlobFixture, TenThousandBytesOnThreePagesWithTheListOnTheThird) {
  Create(4096);
  const auto bytes = Pattern(10000);
  OwnedCache c(10000, 0, 4, 123456);
  Fill(c, bytes);
  TKDRLargeBlobPages pages(&manager);
  const TKDRPageItemID ref = pages.Write(Session, c.cache);
  EXPECT_EQ(ref.PageItemNo, 0xFFFF);
  manager.ApplyChanges(Session);

  const auto first = PageData(ref.PageNo);
  const TKDRBlobEntryHead head = TKDRBlobEntryHead::Load(first.data());
  EXPECT_EQ(head.NumBlocks, 4);
  EXPECT_EQ(head.StoredSize, 10000);
  EXPECT_EQ(head.UncompressedSize, 123456);
  const TKDRLargeBlobListInfo list = TKDRLargeBlobListInfo::Load(first.data() + 22);
  EXPECT_EQ(list.ListCount, 3);
  EXPECT_EQ(list.ListOffset, 1920);
  EXPECT_EQ(std::vector<uint8_t>(first.begin() + 32, first.end()), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4024));
  const auto third = PageData(list.ListPageNo);
  // The list names the data pages in order, the first page included, as 4-byte numbers from offset
  // 1920. The third data page carries the list itself, which is why numbers[2] equals ListPageNo.
  const int32_t numbers[3] = {le::LoadI32(third.data() + 1920), le::LoadI32(third.data() + 1924),
                              le::LoadI32(third.data() + 1928)};
  EXPECT_EQ(numbers[0], ref.PageNo);
  EXPECT_EQ(numbers[2], list.ListPageNo);
  EXPECT_EQ(std::vector<uint8_t>(third.begin(), third.begin() + 1920),
            std::vector<uint8_t>(bytes.begin() + 4024 + 4056, bytes.end()));
  EXPECT_EQ(std::vector<uint8_t>(PageData(numbers[1])), std::vector<uint8_t>(bytes.begin() + 4024, bytes.begin() + 8080));
  EXPECT_TRUE(pages.IsPlausible(Session, ref.PageNo));

  Reopen();
  TKDRDiskBLOBCache got;
  got.Modified = true;
  EXPECT_EQ(ReadBack(pages, ref.PageNo, got), bytes);
  EXPECT_EQ(got.NumBlocks, 4);
  EXPECT_EQ(got.UncompressedSize, 123456);
  EXPECT_FALSE(got.Modified);

  pages.Delete(Session, ref.PageNo);
  manager.ApplyChanges(Session);
  // Deleting must release each data page; the list page is one of them here.
  for (int32_t n : numbers) EXPECT_FALSE(manager.GetFreeSpaceManager()->GetPageUsageFromPFS(n)) << n;
}

TEST_F(LargeBlobFixture, DataEndingAtAPageEndPutsTheListOnANewPage) {
  Create(4096);
  const auto bytes = Pattern(8080);
  OwnedCache c(8080, 0);
  Fill(c, bytes);
  TKDRLargeBlobPages pages(&manager);
  const TKDRPageItemID ref = pages.Write(Session, c.cache);
  manager.ApplyChanges(Session);
  // 4024 + 4056 = 8080 leaves no room behind the data, so the list begins at offset 0 of a page of
  // its own. That page is not named in the list, which counts just the 2 data pages.
  const TKDRLargeBlobListInfo list = TKDRLargeBlobListInfo::Load(PageData(ref.PageNo).data() + 22);
  EXPECT_EQ(list.ListCount, 2);
  EXPECT_EQ(list.ListOffset, 0);
  const auto listPage = PageData(list.ListPageNo);
  EXPECT_EQ(le::LoadI32(listPage.data()), ref.PageNo);
  const int32_t second = le::LoadI32(listPage.data() + 4);
  EXPECT_NE(second, list.ListPageNo);
  TKDRDiskBLOBCache got;
  EXPECT_EQ(ReadBack(pages, ref.PageNo, got), bytes);

  pages.Delete(Session, ref.PageNo);
  manager.ApplyChanges(Session);
  // Three pages have to be released although the list names two; the separate list page is easy to
  // miss.
  for (int32_t n : {ref.PageNo, second, list.ListPageNo})
    EXPECT_FALSE(manager.GetFreeSpaceManager()->GetPageUsageFromPFS(n)) << n;
}

TEST_F(LargeBlobFixture, LongListContinuesOnLinkedPages) {
  Create(1024);  // 984 data bytes, 246 numbers on a list page of its own
  // 295300 bytes: 952 on the first page, 299 full pages of 984 and 132 on the last make 301 data
  // pages, with the list starting at offset 132.
  const int64_t size = 300 * 984 + 100;
  const auto bytes = Pattern(size);
  OwnedCache c(size, 0);
  Fill(c, bytes);
  TKDRLargeBlobPages pages(&manager);
  const TKDRPageItemID ref = pages.Write(Session, c.cache);
  manager.ApplyChanges(Session);
  const TKDRLargeBlobListInfo list = TKDRLargeBlobListInfo::Load(PageData(ref.PageNo).data() + 22);
  const TKDRLargeBlobLayout layout(984, size);
  EXPECT_EQ(list.ListCount, layout.GetDataPageCount());
  // The list starts behind the data and needs two more linked pages.
  int32_t listPages = 1;
  // List pages are chained by their next page number, and -1 ends the chain.
  for (int32_t p = NextPageNo(list.ListPageNo); p != -1; p = NextPageNo(p)) ++listPages;
  const int32_t onFirst = TKDRLargeBlobLayout::ListEntriesOnPage(984, list.ListOffset);
  // Rounds up the numbers that do not fit behind the data. 213 fit on the first list page, which
  // leaves 88, and (88 + 245) / 246 = 1 further page.
  EXPECT_EQ(listPages, 1 + (list.ListCount - onFirst + 245) / 246);
  EXPECT_GE(listPages, 2);
  TKDRDiskBLOBCache got;
  EXPECT_EQ(ReadBack(pages, ref.PageNo, got), bytes);
  const int32_t usedBefore = manager.GetFreeSpaceManager()->GetLastUsedPageNo();
  EXPECT_GT(usedBefore, list.ListCount);
  pages.Delete(Session, ref.PageNo);
  manager.ApplyChanges(Session);
  EXPECT_FALSE(manager.GetFreeSpaceManager()->GetPageUsageFromPFS(ref.PageNo));
  EXPECT_FALSE(manager.GetFreeSpaceManager()->GetPageUsageFromPFS(list.ListPageNo));
}

TEST_F(LargeBlobFixture, DamagedListsAreReportedNotFollowed) {
  Create(4096);
  OwnedCache c(10000, 0x3C);
  TKDRLargeBlobPages pages(&manager);
  const TKDRPageItemID ref = pages.Write(Session, c.cache);
  manager.ApplyChanges(Session);
  // Overwrites one 32-bit field on the first page. The change must be marked dirty before PutPage,
  // and it stays uncommitted, so CancelChanges can drop it at the end.
  auto patch = [&](int offset, int32_t value) {
    TKDRPage* page = manager.GetPage(Session, ref.PageNo, ptTableBlob, true);
    le::StoreI32(page->GetPageData() + offset, value);
    page->SetIsDirty(true);
    manager.PutPage(page);
  };
  auto expectDamage = [&](const char* what) {
    TKDRDiskBLOBCache got;
    EXPECT_EQ(testutil::NativeErrorOf([&] { pages.Read(Session, ref.PageNo, got); }), 20162) << what;
    EXPECT_EQ(got.BlobData, nullptr);
    EXPECT_EQ(testutil::NativeErrorOf([&] { pages.Delete(Session, ref.PageNo); }), 20171) << what;
  };
  // 10000 bytes need 3 pages, so a count of 7 contradicts the stored size and is caught from the
  // first page alone.
  patch(28, 7);  // list count
  expectDamage("count");
  EXPECT_FALSE(pages.IsPlausible(Session, ref.PageNo));
  patch(28, 3);
  // The 64-bit stored size starts at offset 6 and is patched in two halves: -5 below and -1 above
  // together read as -5.
  patch(6, -5);  // stored size, low half
  patch(10, -1);
  expectDamage("size");
  patch(6, 10000);
  patch(10, 0);
  TKDRDiskBLOBCache got;
  // With both fields restored the BLOB reads again, which also shows that the refused deletes
  // above left its pages intact.
  EXPECT_NO_THROW(pages.Read(Session, ref.PageNo, got));
  KDRMemoryManager->FreeAndNillMem(got.BlobData);
  // The list's first number must be the first page.
  const TKDRLargeBlobListInfo list = TKDRLargeBlobListInfo::Load(PageData(ref.PageNo).data() + 22);
  TKDRPage* listPage = manager.GetPage(Session, list.ListPageNo, ptTableBlob, true);
  // The head stays consistent here; the fault is in the list, whose first entry now names the list
  // page instead of the first page.
  le::StoreI32(listPage->GetPageData() + list.ListOffset, list.ListPageNo);
  listPage->SetIsDirty(true);
  manager.PutPage(listPage);
  expectDamage("list");
  manager.CancelChanges(Session);
}

}  // namespace
}  // namespace kdr
