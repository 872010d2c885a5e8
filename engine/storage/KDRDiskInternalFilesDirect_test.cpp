// Tests of direct internal files: opening and the usable size, position
// mapping across pages, bounds, closed objects, damaged chains, and byte locks
// as another process sees them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/KDRDiskCatalogTestUtil.h"
#include "engine/storage/KDRDiskInternalFiles.h"

namespace kdr {
namespace {

using testutil::NativeErrorOf;

class DirectFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    FName = FDir / "direct.kdr";
    testutil::CreateEmptyDatabase(FName);
    testutil::OpenShared(FPM, FName);
  }
  // A chain of the given pages and size, written into the open file.
  void Chain(const std::vector<int32_t>& Pages, int32_t Size, uint16_t PageType = ptTableLocks) {
    testutil::WriteDirectChain(FPM, Pages, PageType, Size);
  }

  testutil::TempDir FDir;
  std::string FName;
  TKDRDiskPageManager FPM;
};

TEST_F(DirectFileTest, SmallFileOnOnePageUsesTheWholeDataArea) {
  Chain({2}, 500);
  TKDRInternalDBDirectAccessFile file(&FPM, ptTableLocks);
  file.OpenFile(2);
  EXPECT_EQ(file.GetSize(), 500);
  EXPECT_EQ(file.GetFileSize(), 4046);
  ASSERT_EQ(file.GetFilePages().ItemCount, 1);
  // The whole usable size can be written, one byte more cannot.
  std::vector<uint8_t> bytes(4046, 0xA5);
  file.WriteBuffer(bytes.data(), 4046, 0);
  EXPECT_EQ(NativeErrorOf([&] { file.WriteBuffer(bytes.data(), 1, 4046); }), 20158);
}

TEST_F(DirectFileTest, PositionsMapAcrossPagesInChainOrder) {
  // Pages out of number order: the chain decides.
  Chain({5, 3, 7}, 9000);
  TKDRInternalDBDirectAccessFile file(&FPM, ptTableLocks);
  file.OpenFile(5);
  EXPECT_EQ(file.GetFileSize(), 9000);
  ASSERT_EQ(file.GetFilePages().ItemCount, 3);
  EXPECT_EQ(file.GetFilePages().Items[1], 3);

  // Position PageDataSize - 10 is offset 40 of the second page.
  const uint8_t marker = 0x5C;
  file.WriteBuffer(&marker, 1, 4056 - 10);
  uint8_t raw = 0;
  FPM.ReadPageRegion(&raw, 3, 40, 1);
  EXPECT_EQ(raw, marker);

  // A record across the end of the second page is split and read back whole.
  const uint8_t record[6] = {1, 2, 3, 4, 5, 6};
  const int32_t position = 2 * 4056 - 10 - 2;
  file.WriteBuffer(record, 6, position);
  uint8_t tail[2], head[4];
  FPM.ReadPageRegion(tail, 3, 4094, 2);
  FPM.ReadPageRegion(head, 7, 40, 4);
  EXPECT_EQ(tail[0], 1);
  EXPECT_EQ(tail[1], 2);
  EXPECT_EQ(head[0], 3);
  EXPECT_EQ(head[3], 6);
  uint8_t back[6] = {};
  file.ReadBuffer(back, 6, position);
  EXPECT_EQ(std::memcmp(back, record, 6), 0);

  // The file header stays as written: the record never reached it.
  EXPECT_EQ(file.GetSize(), 9000);
}

TEST_F(DirectFileTest, BoundsAreChecked) {
  Chain({2, 3}, 5000);
  TKDRInternalDBDirectAccessFile file(&FPM, ptTableLocks);
  file.OpenFile(2);
  uint8_t b[8] = {};
  EXPECT_EQ(NativeErrorOf([&] { file.WriteBuffer(b, 8, 4993); }), 20158);
  EXPECT_EQ(NativeErrorOf([&] { file.ReadBuffer(b, 1, 5001); }), 20159);
  EXPECT_EQ(NativeErrorOf([&] { file.ReadBuffer(b, 1, -1); }), 20159);
  EXPECT_EQ(NativeErrorOf([&] { file.LockByte(5001); }), 20159);
  EXPECT_EQ(NativeErrorOf([&] { file.IsRegionLocked(4999, 3); }), 20159);
  EXPECT_FALSE(file.IsRegionLocked(0, 0));
  file.WriteBuffer(b, 8, 4992);
}

TEST(DirectFileClosed, EveryOperationNamesItself) {
  TKDRDiskPageManager pm;
  TKDRInternalDBDirectAccessFile file(&pm, ptTableLocks);
  uint8_t b[1] = {};
  const std::vector<std::pair<std::string, std::function<void()>>> cases = {
      {"GetSize", [&] { file.GetSize(); }},
      {"DirectReadBuffer", [&] { file.ReadBuffer(b, 1, 0); }},
      {"DirectWriteBuffer", [&] { file.WriteBuffer(b, 1, 0); }},
      {"LockFile", [&] { file.LockFile(); }},
      {"UnlockFile", [&] { file.UnlockFile(); }},
      {"LockByte", [&] { file.LockByte(0); }},
      {"UnlockByte", [&] { file.UnlockByte(0); }},
      {"IsByteLocked", [&] { file.IsByteLocked(0); }},
      {"IsRegionLocked", [&] { file.IsRegionLocked(0, 1); }},
  };
  for (const auto& [name, action] : cases) {
    std::string message;
    EXPECT_EQ(NativeErrorOf(action, &message), 20156) << name;
    EXPECT_NE(message.find("Cannot perform this operation (" + name + ") on closed internal file"),
              std::string::npos)
        << message;
  }
}

TEST_F(DirectFileTest, DamagedChainsAreEngineErrors) {
  struct Case {
    const char* what;
    std::function<void()> damage;
    int32_t code;
  };
  const std::vector<Case> cases = {
      {"page of another type", [&] { Chain({2, 3}, 5000, ptTableList); }, 20155},
      {"second page of another type",
       [&] {
         Chain({2, 3}, 5000);
         testutil::WritePageHeader(FPM, 3, ptTableRecord, -1);
       },
       20155},
      {"loop back to the first page",
       [&] {
         Chain({2, 3, 4}, 9000);
         testutil::WritePageHeader(FPM, 3, ptTableLocks, 2);
       },
       20300},
      {"page linking to itself",
       [&] {
         Chain({2, 3, 4}, 9000);
         testutil::WritePageHeader(FPM, 3, ptTableLocks, 3);
       },
       20300},
      {"chain shorter than its size", [&] { Chain({2, 3}, 9000); }, 20300},
      {"negative size", [&] { Chain({2}, -5); }, 20300},
      {"link beyond the end of the file",
       [&] {
         Chain({2, 3}, 5000);
         testutil::WritePageHeader(FPM, 2, ptTableLocks, 40);
       },
       20155},
      {"huge size", [&] { Chain({2, 3}, 0x7FFFFFF0); }, 20300},
  };
  for (const Case& c : cases) {
    c.damage();
    TKDRInternalDBDirectAccessFile file(&FPM, ptTableLocks);
    EXPECT_EQ(NativeErrorOf([&] { file.OpenFile(2); }), c.code) << c.what;
  }
}

TEST_F(DirectFileTest, ChainChangedAfterOpeningIsAnEngineError) {
  Chain({2, 3, 4}, 9000);
  TKDRInternalDBDirectAccessFile file(&FPM, ptTableLocks);
  file.OpenFile(2);
  testutil::WritePageHeader(FPM, 3, ptTableLocks, 2);
  uint8_t b[16] = {};
  EXPECT_EQ(NativeErrorOf([&] { file.ReadBuffer(b, 16, 2 * 4056 - 10 - 8); }), 20300);
  testutil::WritePageHeader(FPM, 3, ptTableIndex, 4);
  EXPECT_EQ(NativeErrorOf([&] { file.WriteBuffer(b, 1, 4050); }), 20155);
}

TEST_F(DirectFileTest, ByteLocksAreSeenByAnotherProcess) {
  Chain({2, 3}, 5000);
  FPM.CloseDatabase();
  testutil::OpenShared(FPM, FName);
  TKDRInternalDBDirectAccessFile file(&FPM, ptTableLocks);
  file.OpenFile(2);

  testutil::TChildProcess child([&](testutil::TChildProcess::Channel& ch) {
    TKDRDiskPageManager pm;
    testutil::OpenShared(pm, FName);
    TKDRInternalDBDirectAccessFile other(&pm, ptTableLocks);
    other.OpenFile(2);
    // The last byte of a region that reaches into the second page.
    if (!other.LockByte(4100) || !other.LockFile()) return 1;
    ch.Send("locked");
    ch.Receive();
    other.UnlockByte(4100);
    other.UnlockFile();
    ch.Send("released");
    ch.Receive();
    return 0;
  });
  ASSERT_TRUE(child.Started());
  ASSERT_EQ(child.Receive(), "locked");

  EXPECT_TRUE(file.IsByteLocked(4100));
  EXPECT_FALSE(file.IsByteLocked(4099));
  EXPECT_FALSE(file.LockByte(4100));
  EXPECT_FALSE(file.LockFile());
  EXPECT_TRUE(file.IsRegionLocked(4000, 101));   // first page .. the locked last byte
  EXPECT_FALSE(file.IsRegionLocked(4000, 100));  // up to the byte before it
  EXPECT_TRUE(file.IsRegionLocked(4100, 1));
  // The byte is where the mapping puts it: page 3, offset 40 + (4110 - 4056).
  EXPECT_TRUE(FPM.IsPageByteLocked(3, 40 + 4110 - 4056));
  EXPECT_TRUE(FPM.IsPageByteLocked(2, 0));

  child.Send("release");
  ASSERT_EQ(child.Receive(), "released");
  EXPECT_FALSE(file.IsRegionLocked(0, 5000));
  EXPECT_TRUE(file.LockByte(4100));
  EXPECT_TRUE(file.IsByteLocked(4100));  // a probe sees this handle's own lock too
  EXPECT_TRUE(file.UnlockByte(4100));
  child.Send("end");
  EXPECT_EQ(child.Wait(), 0);
}

}  // namespace
}  // namespace kdr
