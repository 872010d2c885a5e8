// Tests of the record page view: slots per page, the bitmap and slot layout,
// slot reuse, navigation on a page and its failures.
#include "engine/tables/KDRDiskRecordPages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRTestUtil.h"
#include "engine/tables/KDRDiskTablesTestUtil.h"

namespace kdr {
namespace {

// Gives each test its own page in memory, numbered 7, with 4056 bytes of page data. The tests lay
// a record page view over it and compare what the view reports with the raw bytes, or write bitmap
// bytes straight into the page and ask the view about them. Tests that add records count on the
// bitmap starting out empty, so that the first record gets slot 0. The page must have its buffer
// before a view is made or its data is touched.
struct RecordPageFixture : ::testing::Test {
  test::TGeometryPageManager manager{4096};
  TKDRPage page{&manager};
  RecordPageFixture() {
    page.AllocPageBuffer();
    page.SetPageNo(7);
    page.SetPageType(ptTableRecord);
  }
  static std::vector<uint8_t> Record(int32_t size, uint8_t fill) { return std::vector<uint8_t>(size, fill); }
};

TEST(KDRRecordPageSlots, SlotsPerPageFollowTheFormula) {
  struct Case {
    int32_t pageDataSize, recordSize, slots;
  };
  // The pair 4054 and 4055 marks the edge: 4055 / 4054.125 is just above 1, 4055 / 4055.125 just
  // below. The smaller page gives 983 / 33.125 = 29.67, so 29.
  const Case cases[] = {
      {4056, 100, 40}, {4056, 4054, 1}, {4056, 4055, 0}, {4056, 5000, 0},
      {4056, 1, 3604},  // 4055 / 1.125 = 3604.4
      {4056, 7, 569},   {984, 33, 29},  {4056, 0, 0},
  };
  for (const Case& c : cases) {
    const int32_t m = KDRCalcMaxRecordsOnPage(c.pageDataSize, c.recordSize);
    EXPECT_EQ(m, c.slots) << c.recordSize;
    // Slots and bitmap never pass the page data.
    if (m > 0) {
      // One-byte records come closest to the limit through their bitmap: 3604 + 451 = 4055 bytes.
      EXPECT_LE(static_cast<int64_t>(m) * c.recordSize + (m + 7) / 8, c.pageDataSize);
    }
  }
}

TEST_F(RecordPageFixture, ExampleLayoutOfOneHundredByteRecords) {
  TKDRSmallRecordPage view(&page, 100, KDRCalcMaxRecordsOnPage(4056, 100));
  EXPECT_EQ(view.GetMaxRecordsOnPage(), 40);
  // 40 slots need 40 bits, so the first slot starts after 5 bitmap bytes.
  EXPECT_EQ(view.GetRecordDataOffset(), 5);
  for (int i = 0; i < 40; ++i) {
    TKDRPageItemID id;
    // Each record is filled with its slot number plus one, so no slot can be mistaken for another
    // or for zeroed bytes.
    const auto rec = Record(100, static_cast<uint8_t>(i + 1));
    view.AddRecord(rec.data(), id);
    EXPECT_EQ(id, (TKDRPageItemID{7, static_cast<uint16_t>(i)}));
  }
  EXPECT_EQ(view.GetRecordCount(), 40);
  const uint8_t* data = page.GetPageData();
  for (int b = 0; b < 5; ++b) EXPECT_EQ(data[b], 0xFF) << b;
  for (int i = 0; i < 40; ++i) {
    // The first and last byte of each slot are checked, which would show a slot shifted or
    // overwritten by its neighbour.
    EXPECT_EQ(data[5 + i * 100], i + 1) << i;
    EXPECT_EQ(data[5 + i * 100 + 99], i + 1) << i;
  }
  // The last slot starts at 5 + 39 * 100 = 3905.
  EXPECT_EQ(data[3905], 40);
  TKDRPageItemID id;
  const auto rec = Record(100, 0);
  try {
    view.AddRecord(rec.data(), id);
    FAIL();
  } catch (const EKDRException& e) {
    EXPECT_EQ(e.NativeError, 20141);
    EXPECT_NE(std::string(e.what()).find("Cannot add record to page. Page is full"), std::string::npos);
  }
}

TEST_F(RecordPageFixture, TheLowestFreeSlotIsTakenAndBitsPastTheLastSlotDoNotCount) {
  // 20 slots: the bitmap's third byte holds slots 16 to 19 in its low bits.
  struct TCase {
    std::vector<uint8_t> Bitmap;
    int32_t Expected;  // -1: full
  };
  // In the second case 0xFD has bit 1 clear, so slot 8 + 1 = 9. In the third, 0x0D also lacks bit
  // 1, giving 16 + 1 = 17. 0x0F has its first clear bit at slot 20, past the end, so the page is
  // full; 0xF7 frees slot 19, the last one.
  const std::vector<TCase> cases = {
      {{0x00, 0x00, 0x00}, 0},  {{0xFF, 0xFD, 0x00}, 9},  {{0xFF, 0xFF, 0x0D}, 17},
      {{0xFF, 0xFF, 0x0F}, -1}, {{0xFF, 0xFF, 0xFF}, -1}, {{0xFF, 0xFF, 0xF7}, 19},
  };
  for (const TCase& c : cases) {
    std::memcpy(page.GetPageData(), c.Bitmap.data(), c.Bitmap.size());
    TKDRSmallRecordPage view(&page, 10, 20);
    EXPECT_EQ(view.FirstFreeSlot(), c.Expected);
    const auto rec = Record(10, 0x11);
    TKDRPageItemID id;
    // AddRecord must agree with FirstFreeSlot, so a full page has to raise.
    if (c.Expected < 0) {
      EXPECT_THROW(view.AddRecord(rec.data(), id), EKDRException);
      continue;
    }
    view.AddRecord(rec.data(), id);
    EXPECT_EQ(id.PageItemNo, c.Expected);
    EXPECT_TRUE(view.IsSlotUsed(c.Expected));
  }
}

TEST_F(RecordPageFixture, SlotsThatDoNotFitAreRefused) {
  // The largest single record: 4054 bytes and one bitmap byte make 4055.
  EXPECT_NO_THROW(TKDRSmallRecordPage(&page, 4054, 1));
  try {
    TKDRSmallRecordPage(&page, 100, 41);  // 4100 + 6 bytes
    FAIL();
  } catch (const EKDRException& e) {
    EXPECT_EQ(e.NativeError, 20140);
    EXPECT_NE(std::string(e.what()).find("Invalid number of records on page"), std::string::npos);
  }
  // The record alone would fill the page data; the bitmap byte takes it to 4057.
  EXPECT_THROW(TKDRSmallRecordPage(&page, 4056, 1), EKDRException);
  // The computed size is negative here and would fit, so this is refused for its sign.
  EXPECT_THROW(TKDRSmallRecordPage(&page, 10, -1), EKDRException);
}

// Twenty slots of 10 bytes follow a 3-byte bitmap, so slot 3 starts at byte 33. Record i is filled
// with i, which shows whether a deletion or reuse disturbs the other slots.
TEST_F(RecordPageFixture, FreedSlotIsReusedAndOthersKeepTheirIDs) {
  TKDRSmallRecordPage view(&page, 10, 20);
  for (int i = 0; i < 6; ++i) {
    TKDRPageItemID id;
    const auto rec = Record(10, static_cast<uint8_t>(i));
    view.AddRecord(rec.data(), id);
  }
  // The additions left the page dirty; clearing the flag ties the next check to DeleteRecord.
  page.SetIsDirty(false);
  EXPECT_TRUE(view.DeleteRecord({7, 3}));
  EXPECT_TRUE(page.GetIsDirty());
  // The bit is already clear, so a second deletion finds no record.
  EXPECT_FALSE(view.DeleteRecord({7, 3}));
  EXPECT_EQ(view.GetRecordCount(), 5);
  // The slot's bytes stay; only the bit is cleared.
  EXPECT_EQ(page.GetPageData()[3 + 30], 3);
  std::vector<uint8_t> out(10);
  EXPECT_FALSE(view.GetRecordBuffer({7, 3}, out.data()));

  TKDRPageItemID id;
  const auto rec = Record(10, 0xAB);
  view.AddRecord(rec.data(), id);
  EXPECT_EQ(id.PageItemNo, 3);
  for (int i : {0, 1, 2, 4, 5}) {
    ASSERT_TRUE(view.GetRecordBuffer({7, static_cast<uint16_t>(i)}, out.data()));
    EXPECT_EQ(out, Record(10, static_cast<uint8_t>(i)));
  }
  ASSERT_TRUE(view.GetRecordBuffer({7, 3}, out.data()));
  EXPECT_EQ(out, rec);

  const auto upd = Record(10, 0x5C);
  page.SetIsDirty(false);
  EXPECT_TRUE(view.UpdateRecord(upd.data(), {7, 5}));
  EXPECT_TRUE(page.GetIsDirty());
  ASSERT_TRUE(view.GetRecordBuffer({7, 5}, out.data()));
  EXPECT_EQ(out, upd);
  // Slot 6 exists on the page but was never filled.
  EXPECT_FALSE(view.UpdateRecord(upd.data(), {7, 6}));
}

TEST_F(RecordPageFixture, NavigationOnThePage) {
  TKDRSmallRecordPage view(&page, 10, 20);
  const auto rec = Record(10, 1);
  for (int i = 0; i < 8; ++i) {
    TKDRPageItemID id;
    view.AddRecord(rec.data(), id);
  }
  for (uint16_t i : {0, 1, 4, 5, 7}) view.DeleteRecord({7, i});  // used: 2, 3, 6

  // Starts with page number 0 to show that the call fills in the page's own number.
  TKDRPageItemID id{0, 0};
  view.GetFirstRecordID(id);
  EXPECT_EQ(id, (TKDRPageItemID{7, 2}));
  view.GetLastRecordID(id);
  EXPECT_EQ(id, (TKDRPageItemID{7, 6}));

  id = {7, 3};
  EXPECT_TRUE(view.GetNextRecordID(id));
  EXPECT_EQ(id.PageItemNo, 6);
  // A failed step leaves the item number at 6.
  EXPECT_FALSE(view.GetNextRecordID(id));
  id = {7, 6};
  EXPECT_TRUE(view.GetPriorRecordID(id));
  EXPECT_EQ(id.PageItemNo, 3);
  EXPECT_TRUE(view.GetPriorRecordID(id));
  EXPECT_EQ(id.PageItemNo, 2);
  EXPECT_FALSE(view.GetPriorRecordID(id));
  // From a slot number beyond the page's slots.
  id = {7, 60000};
  EXPECT_TRUE(view.GetPriorRecordID(id));
  EXPECT_EQ(id.PageItemNo, 6);
  // Set again because the successful step down changed it to 6.
  id = {7, 60000};
  EXPECT_FALSE(view.GetNextRecordID(id));

  const uint16_t slots[] = {2, 3, 6};
  for (int32_t n = 0; n < 3; ++n) {
    view.GetRecordID(n, id);
    // Number to slot and back must meet: 0, 1 and 2 stand for slots 2, 3 and 6.
    EXPECT_EQ(id, (TKDRPageItemID{7, slots[n]}));
    int32_t recNo = -1;
    view.GetRecNoOnPage(id, recNo);
    EXPECT_EQ(recNo, n);
  }
  int32_t recNo = -1;
  // The item number is cut to the 20 slots, so all three records are counted.
  view.GetRecNoOnPage({7, 60000}, recNo);
  EXPECT_EQ(recNo, 3);
  try {
    view.GetRecordID(3, id);
    FAIL();
  } catch (const EKDRException& e) {
    EXPECT_EQ(e.NativeError, 20146);
  }
  EXPECT_THROW(view.GetRecordID(-1, id), EKDRException);
  // A slot number beyond the page's slots holds nothing.
  std::vector<uint8_t> out(10);
  // Slot 20 is the first past the end; 65535 is the largest item number a record ID can hold.
  EXPECT_FALSE(view.GetRecordBuffer({7, 20}, out.data()));
  EXPECT_FALSE(view.DeleteRecord({7, 65535}));
  EXPECT_FALSE(view.UpdateRecord(out.data(), {7, 65535}));
}

TEST_F(RecordPageFixture, EmptyPageHasNoFirstOrLastRecord) {
  TKDRSmallRecordPage view(&page, 10, 20);
  TKDRPageItemID id;
  try {
    view.GetFirstRecordID(id);
    FAIL();
  } catch (const EKDRException& e) {
    EXPECT_EQ(e.NativeError, 20143);
    EXPECT_NE(std::string(e.what()).find("Record not found. PageNo=7, PageRecordCount=0"), std::string::npos)
        << e.what();
  }
  try {
    view.GetLastRecordID(id);
    FAIL();
  } catch (const EKDRException& e) {
    EXPECT_EQ(e.NativeError, 20144);
  }
}

// The n-th used slot against a count slot by slot, for pages whose slot
// count ends inside a bitmap byte and on its edge, random bitmaps with the
// bits beyond the slots set too.
TEST_F(RecordPageFixture, RecordNumbersOnAPageNameTheNthUsedSlot) {
  // A fixed seed makes the same bitmaps on every run, so a failure can be repeated.
  std::mt19937 rng(71);
  for (int32_t slots : {1, 7, 8, 9, 16, 20, 61, 200}) {
    // One view serves all rounds, as it reads the bitmap anew on each call.
    TKDRSmallRecordPage view(&page, 10, slots);
    for (int round = 0; round < 20; ++round) {
      // One byte past the bitmap is filled too, so a search that runs on into the slot data would
      // find false records.
      for (int32_t b = 0; b < (slots + 7) / 8 + 1; ++b) page.GetPageData()[b] = static_cast<uint8_t>(rng());
      // The first round has every slot used; 32 bytes cover the largest bitmap here, 25 bytes for
      // 200 slots.
      if (round == 0) std::memset(page.GetPageData(), 0xFF, 32);
      std::vector<uint16_t> used;
      for (int32_t i = 0; i < slots; ++i)
        if ((page.GetPageData()[i / 8] >> (i % 8)) & 1) used.push_back(static_cast<uint16_t>(i));
      // Runs from one below the first number to two past the last, so both ends are tried outside
      // the range, even with no slot used.
      for (int32_t n = -1; n <= static_cast<int32_t>(used.size()) + 1; ++n) {
        TKDRPageItemID id;
        if (n >= 0 && n < static_cast<int32_t>(used.size())) {
          view.GetRecordID(n, id);
          EXPECT_EQ(id, (TKDRPageItemID{7, used[static_cast<size_t>(n)]})) << slots << " slots, number " << n;
        } else {
          EXPECT_EQ(testutil::NativeErrorOf([&] { view.GetRecordID(n, id); }), 20146) << slots << " slots, number " << n;
        }
      }
    }
  }
}

TEST_F(RecordPageFixture, BitsBeyondTheSlotsAreNotCounted) {
  // Damaged bitmap: the unused bits of the last bitmap byte are set.
  TKDRSmallRecordPage view(&page, 10, 10);
  // Byte 0 stays zero, so slots 8 and 9 are the only records.
  page.GetPageData()[1] = 0xFF;  // slots 8, 9 and six bits beyond
  EXPECT_EQ(view.GetRecordCount(), 2);
  TKDRPageItemID id;
  // The search starts down from slot 9, not from the top bit of the byte, which would be slot 15.
  view.GetLastRecordID(id);
  EXPECT_EQ(id.PageItemNo, 9);
}

}  // namespace
}  // namespace kdr
