// Tests of the in-memory page store: numbering, borrowing, commit through the
// page cache, and the page stream's round trip and damaged forms.
#include "engine/tables/KDRMemEnginePages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>

#include "engine/codecs/KDRCompressionStreams.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRTestUtil.h"
#include "engine/storage/KDRPage.h"

namespace kdr {
namespace {

using testutil::NativeErrorOf;

// A new page through the page cache, filled with Seed, committed.
int32_t AddFilled(TKDRMemoryPageManager& Pages, uint8_t Seed) {
  // Fills byte i with Seed + i * 3 cut to eight bits, so the pages of two different seeds differ
  // in every byte. The page goes back through PutPage before ApplyChanges, so no page is still
  // held when the number is returned; a held page would make LoadFromStream refuse.
  TKDRPage* page = Pages.AddPage(0, ptTableIndex);
  const int32_t pageNo = page->GetPageNo();
  for (int i = 0; i < 4096; ++i) page->GetPageData()[i] = static_cast<uint8_t>(Seed + i * 3);
  Pages.PutPage(page);
  Pages.ApplyChanges(0);
  return pageNo;
}

bool HoldsSeed(TKDRMemoryPageManager& Pages, int32_t PageNo, uint8_t Seed) {
  TKDRPage* page = Pages.GetPage(0, PageNo, KDRAnyPageType, false);
  bool same = true;
  for (int i = 0; i < 4096 && same; ++i) same = page->GetPageData()[i] == static_cast<uint8_t>(Seed + i * 3);
  Pages.PutPage(page);
  return same;
}

TEST(MemoryPageManager, GeometryHasNoPageHeader) {
  TKDRMemoryPageManager pages;
  EXPECT_EQ(pages.GetPageSize(), 4096);
  EXPECT_EQ(pages.GetPageHeaderSize(), 0);
  EXPECT_EQ(pages.GetPageDataSize(), 4096);
  EXPECT_EQ(pages.GetPageCount(), 0);
}

TEST(MemoryPageManager, NumbersAreReusedLowestFirstAndNewPagesStartCleared) {
  TKDRMemoryPageManager pages;
  std::vector<int32_t> numbers;
  for (int i = 0; i < 120; ++i) numbers.push_back(AddFilled(pages, static_cast<uint8_t>(i)));
  for (int i = 0; i < 120; ++i) EXPECT_EQ(numbers[static_cast<size_t>(i)], i);
  // Pages 0, 50 and 100 each find the map full, so it grows to 50, 100 and then 150 numbers, 30 of
  // them still free.
  EXPECT_EQ(pages.GetAllocatedPageCount(), 150);  // grown 50 at a time
  EXPECT_EQ(pages.GetPageCount(), 120);
  // 70 is freed before 5, so a store that handed out numbers in the order they were freed would
  // answer 70 below instead of 5.
  pages.RemovePage(0, 70);
  pages.RemovePage(0, 5);
  pages.ApplyChanges(0);
  EXPECT_EQ(pages.GetPageCount(), 118);
  TKDRPage* page = pages.AddPage(0, ptTableIndex);
  EXPECT_EQ(page->GetPageNo(), 5);
  EXPECT_FALSE(page->GetOwnBuffer());
  // Number 5 held the pattern of seed 5, and its buffer outlives the removal, so the zeros must
  // come from adding the page.
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(page->GetPageData()[i], 0);
  pages.PutPage(page);
  pages.ApplyChanges(0);
  EXPECT_EQ(AddFilled(pages, 200), 70);
  EXPECT_EQ(AddFilled(pages, 201), 120);
  EXPECT_TRUE(HoldsSeed(pages, 119, 119));
}

TEST(MemoryPageManager, PagesOfUnusedNumbersCannotBeReadOrWritten) {
  TKDRMemoryPageManager pages;
  AddFilled(pages, 1);
  TKDRPage page(&pages);
  // Number 3 lies within the 50 numbers of the map but is not in use, while -1 below lies outside
  // the map; both have to be refused.
  page.SetPageNo(3);
  EXPECT_EQ(NativeErrorOf([&] { pages.InternalReadPage(&page); }), 10392);
  EXPECT_EQ(NativeErrorOf([&] { pages.InternalWritePage(&page); }), 10393);
  page.SetPageNo(-1);
  EXPECT_EQ(NativeErrorOf([&] { pages.InternalReadPage(&page); }), 10392);
}

TEST(MemoryPageManager, AnEnlargedPageIsCopiedBackOnCommit) {
  TKDRMemoryPageManager pages;
  const int32_t pageNo = AddFilled(pages, 9);
  TKDRPage* page = pages.GetPage(0, pageNo, KDRAnyPageType, false);
  page->EnlargePageBuffer(8192);  // now a buffer of its own
  // Byte 17 held 9 + 17 * 3 = 60, so 0xAB can reach the store only by being copied back from the
  // page's own buffer.
  page->GetPageData()[17] = 0xAB;
  page->SetIsDirty(true);
  pages.PutPage(page);
  pages.ApplyChanges(0);
  // A page object of its own reads straight from the store, so the cached page cannot answer in
  // its place.
  TKDRPage reader(&pages);
  reader.SetPageNo(pageNo);
  ASSERT_TRUE(pages.InternalReadPage(&reader));
  EXPECT_EQ(reader.GetPageData()[17], 0xAB);
  EXPECT_EQ(reader.GetPageData()[18], static_cast<uint8_t>(9 + 18 * 3));
}

TEST(MemoryPageManager, PageStreamRoundTrips) {
  std::mt19937 rng(3);
  TKDRMemoryPageManager pages;
  std::map<int32_t, uint8_t> seeds;
  for (int i = 0; i < 75; ++i) {
    const uint8_t seed = static_cast<uint8_t>(rng());
    seeds[AddFilled(pages, seed)] = seed;
  }
  for (int32_t gone : {3, 40, 74}) {
    pages.RemovePage(0, gone);
    seeds.erase(gone);
  }
  pages.ApplyChanges(0);

  TKDRMemoryStream stream;
  pages.SaveToStream(stream);
  // 75 pages made the map grow to 100 numbers: 20 + 8 + 13 bytes come before the buffers, and 100
  // * 4096 = 409600 follow, 409641 in all.
  EXPECT_EQ(stream.GetSize(), 20 + 8 + (100 + 7) / 8 + 100 * 4096);

  TKDRMemoryPageManager copy;
  stream.SetPosition(0);
  copy.LoadFromStream(stream);
  EXPECT_EQ(stream.GetPosition(), stream.GetSize());
  EXPECT_EQ(copy.GetAllocatedPageCount(), pages.GetAllocatedPageCount());
  EXPECT_EQ(copy.GetLastAllocatedPageNo(), 74);
  EXPECT_EQ(copy.GetPageCount(), 72);
  for (const auto& [pageNo, seed] : seeds) EXPECT_TRUE(HoldsSeed(copy, pageNo, seed)) << pageNo;
  // The copy goes on numbering where the original would.
  EXPECT_EQ(AddFilled(copy, 1), 3);
  EXPECT_EQ(AddFilled(copy, 1), 40);
  EXPECT_EQ(AddFilled(copy, 1), 74);
  EXPECT_EQ(AddFilled(copy, 1), 75);

  // Saved again, the copy gives the same bytes as the original once both
  // hold the same pages.
  for (int i = 0; i < 4; ++i) AddFilled(pages, 1);
  TKDRMemoryStream a, b;
  pages.SaveToStream(a);
  copy.SaveToStream(b);
  ASSERT_EQ(a.GetSize(), b.GetSize());
  // Both hold 76 pages here, and the 24 free buffers are compared as well, since the stream
  // carries every buffer.
  EXPECT_EQ(std::memcmp(a.GetBuffer(), b.GetBuffer(), static_cast<size_t>(a.GetSize())), 0);
}

TEST(MemoryPageManager, LoadingReplacesCachedPages) {
  TKDRMemoryPageManager source;
  AddFilled(source, 50);
  TKDRMemoryStream stream;
  source.SaveToStream(stream);

  // Both stores use page number 0, with seeds 7 and 50, so a cached page that outlived the load
  // would show itself by the old seed.
  TKDRMemoryPageManager pages;
  AddFilled(pages, 7);
  EXPECT_TRUE(HoldsSeed(pages, 0, 7));  // now in the cache
  stream.SetPosition(0);
  pages.LoadFromStream(stream);
  EXPECT_TRUE(HoldsSeed(pages, 0, 50));

  TKDRPage* held = pages.GetPage(0, 0, KDRAnyPageType, false);
  stream.SetPosition(0);
  EXPECT_EQ(NativeErrorOf([&] { pages.LoadFromStream(stream); }), 20152);
  pages.PutPage(held);
  EXPECT_TRUE(HoldsSeed(pages, 0, 50));
}

// Replaces Size bytes at Offset of a saved stream.
std::unique_ptr<TKDRMemoryStream> Damaged(TKDRMemoryStream& Saved, int64_t Offset, const std::vector<uint8_t>& Bytes,
                                          int64_t CutTo = -1) {
  // Bytes are written over the copy first and the cut comes after; a CutTo of -1 keeps the full
  // length. Offset plus the size of Bytes must stay within the saved stream.
  auto out = std::make_unique<TKDRMemoryStream>();
  const auto* data = static_cast<const uint8_t*>(Saved.GetBuffer());
  std::vector<uint8_t> copy(data, data + Saved.GetSize());
  for (size_t i = 0; i < Bytes.size(); ++i) copy[static_cast<size_t>(Offset) + i] = Bytes[i];
  if (CutTo >= 0) copy.resize(static_cast<size_t>(CutTo));
  out->Write(copy.data(), static_cast<int32_t>(copy.size()));
  out->SetPosition(0);
  return out;
}

TEST(MemoryPageManager, DamagedPageStreamsAreRefusedAndChangeNothing) {
  TKDRMemoryPageManager source;
  for (int i = 0; i < 3; ++i) AddFilled(source, static_cast<uint8_t>(i));
  TKDRMemoryStream saved;
  source.SaveToStream(saved);
  const auto le32 = [](int32_t v) {
    return std::vector<uint8_t>{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                                static_cast<uint8_t>(v >> 24)};
  };
  struct Case {
    const char* Name;
    int64_t Offset;
    std::vector<uint8_t> Bytes;
    int64_t CutTo;
    int32_t Code;
  };
  // The saved stream covers 50 page numbers, with 2 the last handed out and 3 pages in use. A last
  // number of 50 is therefore one too high, and 1 is too low for three pages. The bytes 0x00, 0x20
  // are a page size of 8192. The page count must equal the bits set in the map, so 2 is refused as
  // well as 51. The cut in the pages leaves ten whole buffers of fifty.
  const Case cases[] = {
      {"cut in the allocated count", 0, {}, 2, 10369},
      {"cut in the last page number", 0, {}, 6, 10370},
      {"cut in the step", 0, {}, 9, 10371},
      {"cut in the page size", 0, {}, 13, 10372},
      {"cut in the header size", 0, {}, 15, 10373},
      {"cut in the page count", 0, {}, 18, 10374},
      {"cut in the map", 0, {}, 24, 10426},
      {"cut in the pages", 0, {}, 20 + 8 + 7 + 4096 * 10, 10375},
      {"negative allocated count", 0, le32(-1), -1, 10369},
      {"last page number beyond the count", 4, le32(50), -1, 10370},
      {"last page number below the pages in use", 4, le32(1), -1, 10370},
      {"zero step", 8, le32(0), -1, 10371},
      {"other page size", 12, {0x00, 0x20}, -1, 10372},
      {"page header", 14, {40, 0}, -1, 10373},
      {"page count beyond the map", 16, le32(51), -1, 10374},
      {"page count other than the map's", 16, le32(2), -1, 10374},
      {"map of another size", 20, le32(49), -1, 10369},
      {"huge allocated count", 0, le32(0x7FFFFFFF), -1, 10369},
  };
  for (const Case& c : cases) {
    // A new store for each case, holding seed 99 where the stream's page 0 holds seed 0, so a load
    // that replaced pages before failing would be noticed.
    TKDRMemoryPageManager pages;
    AddFilled(pages, 99);
    auto stream = Damaged(saved, c.Offset, c.Bytes, c.CutTo);
    EXPECT_EQ(NativeErrorOf([&] { pages.LoadFromStream(*stream); }), c.Code) << c.Name;
    EXPECT_EQ(pages.GetPageCount(), 1) << c.Name;
    EXPECT_TRUE(HoldsSeed(pages, 0, 99)) << c.Name;
  }
}

}  // namespace
}  // namespace kdr
