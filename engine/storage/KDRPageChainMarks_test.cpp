// Tests of the chain marks of checked pages: their spacing for page sizes,
// what is found after puts, drops, displacement and growth, and a memory
// limit that refuses the block.
#include "engine/storage/KDRPageChainMarks.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/foundation/KDRMemory.h"

namespace kdr {
namespace {

std::vector<uint8_t> Values(int32_t Count, int32_t BlockSize, uint8_t Seed) {
  std::vector<uint8_t> v(static_cast<size_t>(Count * BlockSize));
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(Seed + i * 3);
  return v;
}

bool Holds(const TKDRPageChainMarks& m, int32_t PageNo, uint8_t Algorithm, int32_t BlockSize, uint8_t Seed) {
  const uint8_t* found = m.Find(PageNo, Algorithm, BlockSize);
  const std::vector<uint8_t> want = Values(m.GetCount(), BlockSize, Seed);
  return found && std::equal(want.begin(), want.end(), found);
}

TEST(KDRPageChainMarks, EightStretchesOfWholeStepsOfThePageData) {
  struct Case {
    int32_t DataSize, Spacing, Count;
  };
  // 4 KB, 512-byte, 1 KB and 64 KB pages less their 40-byte header; a page
  // too small for a mark has none.
  for (const Case c : {Case{4056, 512, 7}, Case{472, 64, 7}, Case{984, 128, 7}, Case{65495, 8192, 7},
                       Case{100, 32, 3}, Case{32, 32, 0}}) {
    TKDRPageChainMarks m;
    m.Configure(c.DataSize, 100);
    EXPECT_EQ(m.GetSpacing(), c.Spacing) << c.DataSize;
    EXPECT_EQ(m.GetCount(), c.Count) << c.DataSize;
    // Every mark starts a block of every cipher and lies inside the data.
    EXPECT_EQ(m.GetSpacing() % 32, 0);
    EXPECT_LT(m.GetSpacing() * m.GetCount(), c.DataSize);
    EXPECT_EQ(m.Put(3, 0, 16, Values(7, 16, 1).data()), c.Count > 0) << c.DataSize;
  }
}

TEST(KDRPageChainMarks, FindsWhatWasPutForThatPageAndCipherUntilDroppedOrDisplaced) {
  TKDRPageChainMarks m;
  m.Configure(4056, 300);
  EXPECT_EQ(m.Find(5, 0, 16), nullptr);
  ASSERT_TRUE(m.Put(5, 0, 16, Values(7, 16, 10).data()));
  ASSERT_TRUE(m.Put(6, 4, 8, Values(7, 8, 20).data()));
  EXPECT_TRUE(Holds(m, 5, 0, 16, 10));
  EXPECT_TRUE(Holds(m, 6, 4, 8, 20));
  // Values of another cipher or block size are not those asked for.
  EXPECT_EQ(m.Find(5, 1, 16), nullptr);
  EXPECT_EQ(m.Find(6, 4, 16), nullptr);
  EXPECT_EQ(m.Find(7, 0, 16), nullptr);
  // Put again, the new values count.
  ASSERT_TRUE(m.Put(5, 0, 16, Values(7, 16, 30).data()));
  EXPECT_TRUE(Holds(m, 5, 0, 16, 30));
  m.Drop(5);
  EXPECT_EQ(m.Find(5, 0, 16), nullptr);
  EXPECT_TRUE(Holds(m, 6, 4, 8, 20));
  // Dropping a page that is not held leaves the one in its place.
  const int32_t room = static_cast<int32_t>(m.GetMemorySize() / TKDRPageChainMarks::EntrySize);
  m.Drop(6 + room);
  EXPECT_TRUE(Holds(m, 6, 4, 8, 20));
  // Refused: a negative page, a block size outside 1..16, no values.
  EXPECT_FALSE(m.Put(-1, 0, 16, Values(7, 16, 1).data()));
  EXPECT_FALSE(m.Put(8, 0, 0, Values(7, 16, 1).data()));
  EXPECT_FALSE(m.Put(8, 0, 32, Values(7, 32, 1).data()));
  EXPECT_FALSE(m.Put(8, 0, 16, nullptr));
  EXPECT_EQ(m.Find(-1, 0, 16), nullptr);
  m.Clear();
  EXPECT_EQ(m.Find(6, 4, 8), nullptr);
  EXPECT_EQ(m.GetMemorySize(), 0);
}

// The block grows with the page numbers put, keeping what it holds, up to
// room for the pages configured; past that a page takes the place of the
// one its number falls on.
TEST(KDRPageChainMarks, GrowsUpToItsRoomThenPagesTakeTheirPlaces) {
  constexpr int32_t maxPages = 1000;
  TKDRPageChainMarks m;
  m.Configure(4056, maxPages);
  ASSERT_TRUE(m.Put(1, 0, 16, Values(7, 16, 1).data()));
  EXPECT_LT(m.GetMemorySize(), int64_t{maxPages} * TKDRPageChainMarks::EntrySize);
  for (int32_t no = 0; no < maxPages; no += 7) ASSERT_TRUE(m.Put(no, 0, 16, Values(7, 16, uint8_t(no)).data()));
  EXPECT_EQ(m.GetMemorySize(), int64_t{maxPages} * TKDRPageChainMarks::EntrySize);
  for (int32_t no = 0; no < maxPages; ++no)
    EXPECT_EQ(m.Find(no, 0, 16) != nullptr, no % 7 == 0 || no == 1) << no;
  for (int32_t no = 0; no < maxPages; no += 7) EXPECT_TRUE(Holds(m, no, 0, 16, uint8_t(no))) << no;
  // Page 1001 falls on page 1's place.
  ASSERT_TRUE(m.Put(maxPages + 1, 0, 16, Values(7, 16, 99).data()));
  EXPECT_EQ(m.GetMemorySize(), int64_t{maxPages} * TKDRPageChainMarks::EntrySize);
  EXPECT_TRUE(Holds(m, maxPages + 1, 0, 16, 99));
  EXPECT_EQ(m.Find(1, 0, 16), nullptr);
  EXPECT_TRUE(Holds(m, 7, 0, 16, 7));
  // Configured again, it holds nothing.
  m.Configure(4056, maxPages);
  EXPECT_EQ(m.Find(7, 0, 16), nullptr);
  EXPECT_EQ(m.GetMemorySize(), 0);
}

// The block comes from the memory manager: a limit that refuses it leaves
// the marks without room, and what a smaller block held stays when a larger
// one is refused.
TEST(KDRPageChainMarks, AMemoryLimitRefusesTheBlock) {
  TKDRPageChainMarks m;
  m.Configure(4056, 100000);
  const int64_t before = KDRMemoryManager->GetTotalMemAllocated();
  KDRMemoryManager->SetMaxMemorySize(before + 1000);
  EXPECT_FALSE(m.Put(1, 0, 16, Values(7, 16, 1).data()));
  EXPECT_EQ(m.Find(1, 0, 16), nullptr);
  KDRMemoryManager->SetMaxMemorySize(0);
  ASSERT_TRUE(m.Put(1, 0, 16, Values(7, 16, 1).data()));
  const int64_t held = m.GetMemorySize();
  KDRMemoryManager->SetMaxMemorySize(KDRMemoryManager->GetTotalMemAllocated() + 1000);
  // No room for page 50,000 in a larger block: it takes its place in the
  // block held.
  EXPECT_TRUE(m.Put(50000, 0, 16, Values(7, 16, 2).data()));
  KDRMemoryManager->SetMaxMemorySize(0);
  EXPECT_EQ(m.GetMemorySize(), held);
  EXPECT_TRUE(Holds(m, 50000, 0, 16, 2));
}

}  // namespace
}  // namespace kdr
