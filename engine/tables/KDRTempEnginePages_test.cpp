// Tests of the temporary page store: memory pages up to the memory share, then
// pages in a delete-on-close spill file.
#include "engine/tables/KDRTempEnginePages.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRTestUtil.h"
#include "engine/storage/KDRPage.h"
#include "engine/tables/KDRTempEngineTestUtil.h"

namespace kdr {
namespace {

using testutil::DescriptorOpenOn;
using testutil::NativeErrorOf;

// Adds one index page filled from Seed and hands back its number. Byte i is Seed ^ (i * 5) cut to
// 8 bits, so pages of two different seeds differ in every byte. ApplyChanges runs for each page so
// that StoredHoldsSeed finds it in the store.
int32_t AddFilled(TKDRTemporaryPageManager& Pages, uint8_t Seed) {
  TKDRPage* page = Pages.AddPage(0, ptTableIndex);
  // Taken while the page is still held, as PutPage gives the pointer back.
  const int32_t pageNo = page->GetPageNo();
  for (int i = 0; i < 4096; ++i) page->GetPageData()[i] = static_cast<uint8_t>(Seed ^ (i * 5));
  Pages.PutPage(page);
  Pages.ApplyChanges(0);
  return pageNo;
}

// Reads the page straight from the store, past the page cache.
bool StoredHoldsSeed(TKDRTemporaryPageManager& Pages, int32_t PageNo, uint8_t Seed) {
  TKDRPage page(&Pages);
  page.SetPageNo(PageNo);
  if (!Pages.InternalReadPage(&page)) return false;
  for (int i = 0; i < 4096; ++i)
    if (page.GetPageData()[i] != static_cast<uint8_t>(Seed ^ (i * 5))) return false;
  return true;
}

TEST(TemporaryPageManager, PagesBeyondTheMemoryShareGoToASpillFile) {
  std::string name;
  int fd = -1;
  {
    // 122980 bytes free give a share of 12298 bytes, which holds 3 whole pages; the odd 100 bytes
    // show that the count is rounded down.
    TKDRTemporaryPageManager pages(false, 10 * 4096 * 3 + 100);
    ASSERT_EQ(pages.GetMaxMemoryPageCount(), 3);
    EXPECT_EQ(pages.GetPageHeaderSize(), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(AddFilled(pages, static_cast<uint8_t>(i)), i);
    EXPECT_EQ(pages.GetTempPageFile(), nullptr);
    for (int i = 3; i < 12; ++i) EXPECT_EQ(AddFilled(pages, static_cast<uint8_t>(i)), i);
    ASSERT_NE(pages.GetTempPageFile(), nullptr);
    // Offsets follow the page number, not the order of spilling: page 11 ends at 12 * 4096 =
    // 49152.
    EXPECT_GE(pages.GetTempPageFile()->GetSize(), 12 * 4096);
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(StoredHoldsSeed(pages, i, static_cast<uint8_t>(i))) << i;
    EXPECT_EQ(pages.GetPageCount(), 12);

    // Freed memory numbers are not used again once the memory share is
    // spent, and spill numbers never.
    pages.RemovePage(0, 1);
    // Page 0 lies in memory and page 7 in the spill file, so both ways of removal run.
    pages.RemovePage(0, 7);
    pages.ApplyChanges(0);
    EXPECT_EQ(pages.GetPageCount(), 10);
    TKDRPage gone(&pages);
    gone.SetPageNo(7);
    EXPECT_EQ(NativeErrorOf([&] { pages.InternalReadPage(&gone); }), 10396);
    EXPECT_EQ(NativeErrorOf([&] { pages.InternalWritePage(&gone); }), 10397);
    EXPECT_EQ(AddFilled(pages, 99), 12);
    EXPECT_TRUE(StoredHoldsSeed(pages, 12, 99));

    // Name and descriptor are copied because the check after the scope needs them when the stream
    // is gone.
    name = std::filesystem::path(pages.GetTempPageFile()->GetFileName()).filename().string();
    fd = pages.GetTempPageFile()->GetHandle();
    EXPECT_EQ(name.rfind("KDR", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(pages.GetTempPageFile()->GetFileName()));
    EXPECT_TRUE(DescriptorOpenOn(fd, name));
  }
  EXPECT_FALSE(DescriptorOpenOn(fd, name));
}

TEST(TemporaryPageManager, WithoutTempFilesEveryPageStaysInMemory) {
  // The memory page count is 0 here, yet IsMemoryPage holds for each number because it tests
  // FDisableTempFiles first.
  TKDRTemporaryPageManager pages(true, 0);
  EXPECT_EQ(pages.GetMaxMemoryPageCount(), 0);
  for (int i = 0; i < 60; ++i) AddFilled(pages, static_cast<uint8_t>(i));
  EXPECT_EQ(pages.GetTempPageFile(), nullptr);
  pages.RemovePage(0, 10);
  pages.ApplyChanges(0);
  EXPECT_EQ(AddFilled(pages, 200), 10);  // memory numbers are reused
  // Page 10 was removed and handed out again, so it alone carries seed 200.
  for (int i = 0; i < 60; ++i) EXPECT_TRUE(StoredHoldsSeed(pages, i, static_cast<uint8_t>(i == 10 ? 200 : i)));
}

TEST(TemporaryPageManager, WithoutMemoryShareTheFirstPageSpills) {
  TKDRTemporaryPageManager pages(false, 0);
  EXPECT_EQ(AddFilled(pages, 1), 0);  // a spill page at once
  ASSERT_NE(pages.GetTempPageFile(), nullptr);
  EXPECT_TRUE(StoredHoldsSeed(pages, 0, 1));
}

}  // namespace
}  // namespace kdr
