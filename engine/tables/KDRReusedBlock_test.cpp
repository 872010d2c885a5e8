// The kept scratch block: taken again by later uses, zeroed for each, made
// anew when the size changes, and never shared by two uses at once.
#include "engine/tables/KDRReusedBlock.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/foundation/KDRExcept.h"

namespace kdr {
namespace {

// Tests that one owner hands the same block to uses that follow each other and a separate block to
// a use opened inside another. The braces matter: a use gives the kept block back in its
// destructor, so each inner scope marks when the owner is free again. The memory manager's totals
// show whether a block was made, kept or freed.
bool AllZero(const uint8_t* Buffer, size_t Size) {
  return std::all_of(Buffer, Buffer + Size, [](uint8_t b) { return b == 0; });
}

TEST(ReusedBlock, LaterUsesTakeTheKeptBlockZeroed) {
  TKDRReusedBlock owner;
  uint8_t* first = nullptr;
  {
    TKDRReusedBlock::TUse use(owner, 40);
    first = use.Get();
    ASSERT_TRUE(AllZero(first, 40));
    std::fill(first, first + 40, uint8_t{0x5A});
  }
  // Taken with no use open, so the total still includes the 40 bytes the owner keeps.
  const int64_t kept = KDRMemoryManager->GetTotalMemAllocated();
  {
    TKDRReusedBlock::TUse use(owner, 40);
    EXPECT_EQ(use.Get(), first);
    EXPECT_TRUE(AllZero(use.Get(), 40));
    EXPECT_EQ(KDRMemoryManager->GetTotalMemAllocated(), kept);
  }
  {
    TKDRReusedBlock::TUse use(owner, 100);
    EXPECT_EQ(KDRMemoryManager->GetMemoryBufferSize(use.Get()), 100);
    EXPECT_TRUE(AllZero(use.Get(), 100));
  }
}

TEST(ReusedBlock, AUseDuringAnotherGetsABlockOfItsOwn) {
  TKDRReusedBlock owner;
  TKDRReusedBlock::TUse outer(owner, 16);
  std::fill(outer.Get(), outer.Get() + 16, uint8_t{0x11});
  const int64_t before = KDRMemoryManager->GetTotalMemAllocated();
  {
    TKDRReusedBlock::TUse inner(owner, 16);
    EXPECT_NE(inner.Get(), outer.Get());
    EXPECT_TRUE(AllZero(inner.Get(), 16));
    EXPECT_EQ(KDRMemoryManager->GetTotalMemAllocated(), before + 16);
  }
  EXPECT_EQ(KDRMemoryManager->GetTotalMemAllocated(), before);
  EXPECT_EQ(outer.Get()[15], 0x11);
}

TEST(ReusedBlock, AFailedFirstUseLeavesTheOwnerFree) {
  TKDRReusedBlock owner;
  // Only 8 bytes remain, so the 64-byte request throws before the owner is marked in use.
  KDRMemoryManager->SetMaxMemorySize(KDRMemoryManager->GetTotalMemAllocated() + 8);
  EXPECT_THROW(TKDRReusedBlock::TUse(owner, 64), EKDRException);
  KDRMemoryManager->SetMaxMemorySize(0);
  TKDRReusedBlock::TUse use(owner, 64);
  EXPECT_TRUE(AllZero(use.Get(), 64));
}

}  // namespace
}  // namespace kdr
