// Tests of the free-space maps: bit access, the first pages of a new file,
// freeing and truncation, the growth step, refusals, and random allocation
// and freeing with reopening checked against a model of the used pages.
#include "engine/storage/KDRDiskFreeSpace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "engine/storage/KDRDiskPageManagerTestUtil.h"
#include "engine/storage/KDRPage.h"

namespace kdr {
namespace {

using pagetest::OpenDB;
using testutil::NativeErrorOf;
using pagetest::ReadStoredHeader;
using pagetest::ReadStoredPage;
using pagetest::TempDir;

TEST(KDRDiskFreeSpaceBits, PFSBitsRunLeastSignificantFirst) {
  uint8_t data[4] = {};
  fsmap::SetPFSBit(data, 0, true);
  fsmap::SetPFSBit(data, 9, true);
  fsmap::SetPFSBit(data, 31, true);
  EXPECT_EQ(data[0], 0x01);
  EXPECT_EQ(data[1], 0x02);
  EXPECT_EQ(data[3], 0x80);
  EXPECT_TRUE(fsmap::GetPFSBit(data, 9));
  EXPECT_FALSE(fsmap::GetPFSBit(data, 8));
  fsmap::SetPFSBit(data, 9, false);
  EXPECT_EQ(data[1], 0x00);

  const uint8_t partly[3] = {0xFF, 0xF7, 0x00};
  EXPECT_EQ(fsmap::FindFirstClearBit(partly, 3), 11);
  const uint8_t full[2] = {0xFF, 0xFF};
  EXPECT_EQ(fsmap::FindFirstClearBit(full, 2), -1);
}

TEST(KDRDiskFreeSpaceBits, EAMEntriesAreTwoBitsFromTheLowEnd) {
  uint8_t data[2] = {};
  fsmap::SetEAMEntry(data, 0, fsmap::ExtentPartlyUsed);
  fsmap::SetEAMEntry(data, 3, fsmap::ExtentFull);
  fsmap::SetEAMEntry(data, 5, fsmap::ExtentFull);
  EXPECT_EQ(data[0], 0xC1);
  EXPECT_EQ(data[1], 0x0C);
  EXPECT_EQ(fsmap::GetEAMEntry(data, 3), fsmap::ExtentFull);
  fsmap::SetEAMEntry(data, 3, fsmap::ExtentEmpty);
  EXPECT_EQ(data[0], 0x01);

  // Full bytes are skipped; the first empty or partly used entry wins.
  const uint8_t entries[3] = {0xFF, 0xFF & ~0x30, 0x00};  // byte 1: entry 2 empty
  EXPECT_EQ(fsmap::FindFirstNotFullEntry(entries, 3), 6);
  const uint8_t allFull[1] = {0xFF};
  EXPECT_EQ(fsmap::FindFirstNotFullEntry(allFull, 1), -1);
}

class FreeSpaceFile : public ::testing::Test {
protected:
  void Create(uint16_t pageSize, uint16_t extent) {
    FName = FDir / "fsm.kdr";
    FManager.CreateAndOpenDatabase(FName, TKDRPassword{}, pageSize, extent);
  }
  void Reopen() {
    FManager.CloseDatabase();
    OpenDB(FManager, FName);
  }
  TKDRDatabaseFreeSpaceManager& Fsm() { return *FManager.GetFreeSpaceManager(); }
  std::vector<uint8_t> StoredData(int32_t pageNo) {
    std::vector<uint8_t> page = ReadStoredPage(FManager, pageNo);
    return std::vector<uint8_t>(page.begin() + 40, page.end());
  }
  uint16_t StoredType(int32_t pageNo) { return TKDRDiskPageHeader::Load(ReadStoredPage(FManager, pageNo).data()).PageType; }

  // The maps, the header and the file size agree with the set of pages in use.
  void Check(const std::set<int32_t>& used) {
    const TKDRDBHeader header = ReadStoredHeader(FManager);
    const int32_t total = header.TotalPageCount;
    const int32_t expectedLast = used.empty() ? -1 : *used.rbegin();
    ASSERT_EQ(header.LastUsedPageNo, expectedLast);
    ASSERT_EQ(FManager.GetDatabaseFile().GetSize(), 380 + int64_t{total} * FManager.GetPageSize());
    if (total == 0) return;
    TKDRDatabaseFreeSpaceManager& fsm = Fsm();
    if (!used.empty()) {
      ASSERT_FALSE(fsm.IsSystemPage(total - 1)) << "the file ends with a map page";
    }
    const int32_t P = fsm.GetPFSPagesAddressed();
    const int32_t C = fsm.GetPageCountInExtent();
    auto inUse = [&](int64_t p) { return p < total && (used.count(static_cast<int32_t>(p)) || fsm.IsSystemPage(static_cast<int32_t>(p))); };
    for (int64_t n = 0; fsm.PFSPageNo(n) < total; ++n) {
      const int32_t pfs = static_cast<int32_t>(fsm.PFSPageNo(n));
      ASSERT_EQ(StoredType(pfs), ptPFS) << pfs;
      const std::vector<uint8_t> data = StoredData(pfs);
      for (int32_t bit = 0; bit < P && pfs + bit < total; ++bit)
        ASSERT_EQ(fsmap::GetPFSBit(data.data(), bit), inUse(pfs + bit)) << "page " << pfs + bit;
    }
    for (int64_t m = 0; fsm.EAMPageNo(m) < total; ++m) {
      const int32_t eam = static_cast<int32_t>(fsm.EAMPageNo(m));
      ASSERT_EQ(StoredType(eam), ptEAM) << eam;
      const std::vector<uint8_t> data = StoredData(eam);
      for (int32_t e = 0; e < fsm.GetEAMExtentsAddressed(); ++e) {
        const int64_t first = (m * fsm.GetEAMExtentsAddressed() + e) * C;
        if (first >= total) break;
        bool anyFree = false;
        for (int64_t p = first; p < first + C; ++p) anyFree |= !inUse(p);
        // A full mark on an extent with a free page would hide that page.
        if (anyFree) {
          ASSERT_NE(fsmap::GetEAMEntry(data.data(), e), fsmap::ExtentFull) << "extent at " << first;
        }
      }
    }
  }

  TempDir FDir;
  std::string FName;
  TKDRDiskPageManager FManager;
};

TEST_F(FreeSpaceFile, NewFileHandsOutPageTwoAndHasSixPages) {
  Create(4096, 8);
  EXPECT_EQ(Fsm().GetPage(-1), 2);
  const TKDRDBHeader header = ReadStoredHeader(FManager);
  EXPECT_EQ(header.TotalPageCount, 6);
  EXPECT_EQ(header.LastUsedPageNo, 2);
  EXPECT_EQ(FManager.GetDatabaseFile().GetSize(), 380 + 6 * 4096);
  EXPECT_EQ(StoredType(0), ptPFS);
  EXPECT_EQ(StoredType(1), ptEAM);
  EXPECT_EQ(StoredData(0)[0], 0x07);  // pages 0, 1 and 2
  EXPECT_EQ(StoredData(1)[0], 0x01);  // extent 0 partly used
  // The next pages follow on; map pages are never handed out.
  EXPECT_EQ(Fsm().GetPage(-1), 3);
  EXPECT_TRUE(Fsm().GetPageUsageFromPFS(3));
  EXPECT_FALSE(Fsm().GetPageUsageFromPFS(4));
}

TEST_F(FreeSpaceFile, FreeingTheLastPageStartsOverAsANewFile) {
  Create(4096, 4);
  std::vector<int32_t> pages;
  for (int i = 0; i < 5; ++i) pages.push_back(Fsm().GetPage(-1));
  EXPECT_EQ(pages, (std::vector<int32_t>{2, 3, 4, 5, 6}));
  EXPECT_EQ(ReadStoredHeader(FManager).TotalPageCount, 10);  // 6, then max(4, 6 div 10) more
  for (int32_t p : pages) Fsm().FreePage(p);
  const TKDRDBHeader header = ReadStoredHeader(FManager);
  EXPECT_EQ(header.LastUsedPageNo, -1);
  // 10 free pages and a step of max(4, 10 div 10) = 4: two steps go.
  EXPECT_EQ(header.TotalPageCount, 2);
  EXPECT_EQ(FManager.GetDatabaseFile().GetSize(), 380 + 2 * 4096);
  EXPECT_EQ(Fsm().GetPage(-1), 2);
  EXPECT_EQ(ReadStoredHeader(FManager).TotalPageCount, 6);
  EXPECT_EQ(StoredData(0)[0], 0x07);
  EXPECT_EQ(StoredData(1)[0], 0x01);
}

TEST_F(FreeSpaceFile, TruncationCutsWholeStepsOnly) {
  Create(4096, 8);
  std::vector<int32_t> pages;
  for (int i = 0; i < 14; ++i) pages.push_back(Fsm().GetPage(-1));
  ASSERT_EQ(pages.back(), 15);
  const int32_t total = ReadStoredHeader(FManager).TotalPageCount;
  ASSERT_EQ(total, 22);  // 6, 8 and 8 more: steps of max(8, total div 10)
  // Free 15 .. 9: 13 free pages at the end, step 8: 8 are cut.
  for (int32_t p = 15; p >= 9; --p) Fsm().FreePage(p);
  const TKDRDBHeader header = ReadStoredHeader(FManager);
  EXPECT_EQ(header.LastUsedPageNo, 8);
  EXPECT_EQ(header.TotalPageCount, 14);
  EXPECT_EQ(FManager.GetDatabaseFile().GetSize(), 380 + 14 * 4096);
}

TEST_F(FreeSpaceFile, FreeingTwiceAndMapPagesAreRefused) {
  Create(4096, 8);
  const int32_t p = Fsm().GetPage(-1);
  Fsm().GetPage(-1);
  Fsm().FreePage(p);
  EXPECT_EQ(NativeErrorOf([&] { Fsm().FreePage(p); }), 30427);
  EXPECT_EQ(NativeErrorOf([&] { Fsm().FreePage(50); }), 30430);  // beyond the file
  EXPECT_EQ(NativeErrorOf([&] { Fsm().CheckPageNoForSystemPages(0); }), 30434);
  EXPECT_EQ(NativeErrorOf([&] { Fsm().CheckPageNoForSystemPages(1); }), 30434);
  EXPECT_EQ(NativeErrorOf([&] { Fsm().CheckPageNoForSystemPages(2); }), -1);
  // The page manager refuses map pages to sessions as well.
  EXPECT_EQ(NativeErrorOf([&] { FManager.GetPage(0, 0, KDRAnyPageType, false); }), 30434);
  EXPECT_EQ(NativeErrorOf([&] { FManager.RemovePage(0, 1); }), 30434);
}

// The check of every page a session takes remembers the run of pages
// between two map pages; in whatever order pages are checked, it refuses
// exactly the map pages, also the one after a multiple of both map spans.
TEST_F(FreeSpaceFile, SystemPageCheckAgreesWithTheMapGeometryInAnyOrder) {
  Create(512, 4);
  const TKDRDatabaseFreeSpaceManager& fsm = Fsm();
  const int32_t P = fsm.GetPFSPagesAddressed();
  const auto E = static_cast<int32_t>(fsm.GetEAMPagesAddressed());
  ASSERT_EQ(E % P, 0) << "the span of both maps must fall on a PFS page for the page after it to count";
  std::vector<int32_t> pages(static_cast<size_t>(2 * E + 3));
  std::iota(pages.begin(), pages.end(), 0);
  std::vector<int32_t> shuffled = pages;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
  for (const std::vector<int32_t>* order : {&pages, &shuffled}) {
    for (int32_t p : *order) {
      const bool system = KDRIsSystemPageNo(p, 512 - 40, 4);
      ASSERT_EQ(NativeErrorOf([&] { fsm.CheckPageNoForSystemPages(p); }), system ? 30434 : -1) << p;
    }
  }
  for (int32_t p : {E, E + 1, 2 * E, 2 * E + 1, P, 2 * P}) EXPECT_EQ(NativeErrorOf([&] { fsm.CheckPageNoForSystemPages(p); }), 30434) << p;
  EXPECT_EQ(NativeErrorOf([&] { fsm.CheckPageNoForSystemPages(E + 2); }), -1);
  EXPECT_EQ(NativeErrorOf([&] { fsm.CheckPageNoForSystemPages(INT32_MAX); }),
            KDRIsSystemPageNo(INT32_MAX, 512 - 40, 4) ? 30434 : -1);
}

TEST_F(FreeSpaceFile, FreedPageIsHandedOutAgain) {
  Create(4096, 8);
  for (int i = 0; i < 4; ++i) Fsm().GetPage(-1);  // 2 .. 5
  Fsm().FreePage(3);
  EXPECT_EQ(Fsm().GetPage(-1), 3);
  EXPECT_EQ(Fsm().GetPage(-1), 6);
}

// A writer that dies between writing the map and writing the header leaves
// the bit of the page past the last used one set; the next allocation at the
// end takes that page instead of failing with "already used".
TEST_F(FreeSpaceFile, PageLeftMarkedByAnAllocationWithoutItsHeaderIsTakenAgain) {
  Create(4096, 8);
  for (int i = 0; i < 3; ++i) Fsm().GetPage(-1);  // 2 .. 4 of 6 pages
  uint8_t bits = 0;
  FManager.ReadPageRegion(&bits, 0, 40, 1);
  ASSERT_EQ(bits, 0x1F);
  bits |= 0x20;  // page 5, as the map write of the dead writer left it
  FManager.WritePageRegion(&bits, 0, 40, 1);
  Reopen();
  ASSERT_EQ(ReadStoredHeader(FManager).LastUsedPageNo, 4);
  EXPECT_EQ(Fsm().GetPage(-1), 5);
  Check({2, 3, 4, 5});
  EXPECT_EQ(Fsm().GetPage(-1), 6);
  Check({2, 3, 4, 5, 6});
}

TEST_F(FreeSpaceFile, GrowthStepIsATenthOnceThatExceedsTheExtent) {
  Create(256, 8);  // 216 data bytes: one PFS page covers 1728 pages
  int32_t lastTotal = 0;
  std::vector<int32_t> steps;
  for (int i = 0; i < 400; ++i) {
    Fsm().GetPage(-1);
    const int32_t total = ReadStoredHeader(FManager).TotalPageCount;
    if (total != lastTotal) steps.push_back(total - lastTotal);
    lastTotal = total;
  }
  ASSERT_GE(steps.size(), 6u);
  EXPECT_EQ(steps[0], 6);
  EXPECT_EQ(steps[1], 8);
  for (size_t i = 1; i < steps.size(); ++i) {
    const int32_t before = std::accumulate(steps.begin(), steps.begin() + static_cast<long>(i), 0);
    EXPECT_EQ(steps[i], std::max(8, before / 10)) << "growth " << i;
  }
}

TEST_F(FreeSpaceFile, MapPagesOfAnEncryptedFileArePlain) {
  FName = FDir / "enc.kdr";
  FManager.CreateAndOpenDatabase(FName, TKDRPassword{"secret", TKDRCryptoAlgorithm::craRijndael_128}, 512, 8);
  EXPECT_EQ(Fsm().GetPage(-1), 2);
  EXPECT_EQ(StoredData(0)[0], 0x07);
  EXPECT_EQ(StoredData(1)[0], 0x01);
  EXPECT_EQ(TKDRDiskPageHeader::Load(ReadStoredPage(FManager, 0).data()).Cipherype, 0);
}

// Pages 2 .. up to Count handed out, then every page above Keep freed, the
// highest last, so that the last used page drops below a map page at once.
std::set<int32_t> AllocateThenDropTo(TKDRDatabaseFreeSpaceManager& fsm, int Count, int32_t Keep) {
  std::set<int32_t> used;
  for (int i = 0; i < Count; ++i) used.insert(fsm.GetPage(-1));
  const int32_t top = *used.rbegin();
  for (int32_t p = top - 1; p > Keep; --p)
    if (used.erase(p)) fsm.FreePage(p);
  used.erase(top);
  fsm.FreePage(top);
  return used;
}

TEST_F(FreeSpaceFile, CutNeverEndsTheFileWithAMapPage) {
  // 48-byte pages, 2 pages an extent: PFS and EAM pages sit in pairs at 64 and 65.
  Create(48, 2);
  std::set<int32_t> used = AllocateThenDropTo(Fsm(), 93, 63);
  ASSERT_EQ(*used.rbegin(), 63);
  // 41 free pages in steps of 10: cutting 40 would end the file with PFS page
  // 64 and cut its EAM page off; the cut stops short of the pair.
  EXPECT_EQ(ReadStoredHeader(FManager).TotalPageCount, 67);
  ASSERT_NO_FATAL_FAILURE(Check(used));
  for (int i = 0; i < 60; ++i) used.insert(Fsm().GetPage(-1));
  ASSERT_NO_FATAL_FAILURE(Check(used));
}

TEST_F(FreeSpaceFile, EAMPageCutOffAndGrownAgain) {
  // 3 pages an extent: EAM page 1 sits at 96, inside the range of PFS page 64.
  Create(48, 3);
  std::set<int32_t> used = AllocateThenDropTo(Fsm(), 96, 70);
  ASSERT_EQ(ReadStoredHeader(FManager).TotalPageCount, 73);
  // Page 96 is gone, its bit in PFS page 64 stays; growing over it again
  // makes it an EAM page once more.
  for (int i = 0; i < 60; ++i) used.insert(Fsm().GetPage(-1));
  ASSERT_NO_FATAL_FAILURE(Check(used));
  Reopen();
  ASSERT_NO_FATAL_FAILURE(Check(used));
}

// Two connections that share the file in multi-user mode allocate and free
// by turns: each sees the maps and the header as the other left them.
TEST_F(FreeSpaceFile, SharedConnectionsSeeEachOthersAllocations) {
  Create(512, 8);
  FManager.CloseDatabase();
  ASSERT_TRUE(OpenDB(FManager, FName, true).MultiUser);
  TKDRDiskPageManager other;
  ASSERT_TRUE(OpenDB(other, FName, true).MultiUser);
  TKDRDatabaseFreeSpaceManager* sides[2] = {FManager.GetFreeSpaceManager(), other.GetFreeSpaceManager()};
  std::set<int32_t> used;
  std::vector<int32_t> order;
  for (int32_t k = 0; k < 300; ++k) {
    const int32_t p = sides[k % 2]->GetPage(-1);
    ASSERT_TRUE(used.insert(p).second) << "page " << p << " handed out twice";
    order.push_back(p);
    if (k % 7 == 6) {
      // Freed by the side that did not take it.
      const int32_t freed = order[static_cast<size_t>(k / 2)];
      if (used.erase(freed)) sides[(k + 1) % 2]->FreePage(freed);
    }
  }
  for (int32_t p : used) {
    EXPECT_TRUE(sides[0]->GetPageUsageFromPFS(p)) << p;
    EXPECT_TRUE(sides[1]->GetPageUsageFromPFS(p)) << p;
  }
  other.CloseDatabase();
  ASSERT_NO_FATAL_FAILURE(Check(used));
}

// Random allocation and freeing against the set of pages the model holds in
// use; the maps, the header and the file size must agree with it after
// every round and after reopening.
struct ModelCase {
  uint16_t PageSize;
  uint16_t Extent;
};

class FreeSpaceModel : public FreeSpaceFile, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(FreeSpaceModel, RandomAllocateFreeAndReopen) {
  Create(GetParam().PageSize, GetParam().Extent);
  std::mt19937 random(GetParam().PageSize * 131 + GetParam().Extent);
  std::set<int32_t> used;
  std::vector<int32_t> usedList;
  for (int round = 0; round < 12; ++round) {
    // Phases that grow and phases that shrink, so that the file is cut and
    // grows again across map page ranges.
    const bool growing = round % 3 != 2;
    for (int step = 0; step < 150; ++step) {
      const bool allocate = usedList.empty() || (random() % 100) < (growing ? 70u : 20u);
      if (allocate) {
        const int32_t p = Fsm().GetPage(-1);
        ASSERT_FALSE(Fsm().IsSystemPage(p)) << p;
        ASSERT_TRUE(used.insert(p).second) << "page " << p << " handed out twice";
        usedList.push_back(p);
      } else {
        const size_t i = random() % usedList.size();
        const int32_t p = usedList[i];
        usedList[i] = usedList.back();
        usedList.pop_back();
        used.erase(p);
        Fsm().FreePage(p);
      }
    }
    ASSERT_NO_FATAL_FAILURE(Check(used)) << "round " << round;
    Reopen();
    ASSERT_NO_FATAL_FAILURE(Check(used)) << "round " << round << " reopened";
  }
  // Freeing everything leaves a file that starts over.
  for (int32_t p : usedList) Fsm().FreePage(p);
  used.clear();
  ASSERT_NO_FATAL_FAILURE(Check(used));
  EXPECT_EQ(Fsm().GetPage(-1), 2);
}

// 64-byte pages: 24 data bytes, so one PFS page covers 192 pages and one EAM
// page 96 extents; odd extents put EAM pages between PFS pages.
INSTANTIATE_TEST_SUITE_P(Geometries, FreeSpaceModel,
                         ::testing::Values(ModelCase{64, 1}, ModelCase{64, 2}, ModelCase{64, 3}, ModelCase{64, 8},
                                           ModelCase{48, 5}, ModelCase{512, 8}),
                         [](const ::testing::TestParamInfo<ModelCase>& info) {
                           return "Page" + std::to_string(info.param.PageSize) + "Extent" +
                                  std::to_string(info.param.Extent);
                         });

}  // namespace
}  // namespace kdr
