// Tests of the append-only temporary record store: cache, spill file, record
// IDs, navigation, and the spill file's removal.
#include "engine/tables/KDRTempEngineRecords.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "engine/foundation/KDRExcept.h"
#include "engine/tables/KDRTempEngineTestUtil.h"

namespace kdr {
namespace {

using testutil::DescriptorOpenOn;

constexpr int32_t RecordSize = 24;

// Byte i is Value * 13 + i modulo 256. Since 13 is odd, two values less than 256 apart differ in
// every byte, so a read from a wrong slot shows at once.
std::vector<uint8_t> RecordOf(int64_t Value) {
  std::vector<uint8_t> r(RecordSize);
  for (int i = 0; i < RecordSize; ++i) r[static_cast<size_t>(i)] = static_cast<uint8_t>(Value * 13 + i);
  return r;
}

// Index matters only when First and Last are both false, because GetRecordBuffer looks at those
// flags before the record ID.
TKDRNavigationInfo Request(TKDRGetRecordMode Mode, int64_t Index, uint8_t* Buffer, bool First = false,
                           bool Last = false) {
  TKDRNavigationInfo nav;
  nav.GetRecordMode = Mode;
  nav.RecordID = KDRTemporaryRecordID(Index);
  nav.RecordBuffer = Buffer;
  nav.FirstPosition = First;
  nav.LastPosition = Last;
  return nav;
}

// Fetches by position with grmCurrent. A failed read is reported with its index but does not end
// the test; the caller then compares a zeroed buffer.
std::vector<uint8_t> Read(TKDRTemporaryRecordManager& Records, int64_t Index) {
  std::vector<uint8_t> buffer(RecordSize);
  TKDRNavigationInfo nav = Request(grmCurrent, Index, buffer.data());
  Records.GetRecordBuffer(0, nav);
  EXPECT_EQ(nav.GetRecordResult, grrOK) << Index;
  return buffer;
}

// The values lie around the sign bit and the 32-bit border: 0x80000000 and 0xFFFFFFFF make PageNo
// negative and must still come back as positive indexes.
TEST(TemporaryRecordManager, RecordIDsHoldA48BitIndex) {
  for (int64_t index : {int64_t{0}, int64_t{1}, int64_t{0x7FFFFFFF}, int64_t{0x80000000}, int64_t{0xFFFFFFFF},
                        int64_t{0x123456789ABC}}) {
    const TKDRPageItemID id = KDRTemporaryRecordID(index);
    EXPECT_EQ(KDRTemporaryRecordIndex(id), index);
  }
  // 0x100000002 is 2^32 + 2, so the low 32 bits hold 2 and the upper 16 bits hold 1.
  EXPECT_EQ(KDRTemporaryRecordID(0x100000002).PageNo, 2);
  EXPECT_EQ(KDRTemporaryRecordID(0x100000002).PageItemNo, 1);
}

TEST(TemporaryRecordManager, ZeroRecordSizeIsRefused) {
  try {
    TKDRTemporaryRecordManager records(0, 10, 1000, false, 1 << 20);
    FAIL();
  } catch (const EKDRException& e) {
    EXPECT_EQ(e.NativeError, 10124);
  }
}

TEST(TemporaryRecordManager, RecordsBeyondATenthOfTheFreeMemorySpillAndReadBack) {
  // Free memory M: the first M div 10 div S records stay in memory.
  const int64_t freeMemory = 10 * RecordSize * 37 + 5;
  // 8885 bytes free make a share of 888 bytes, and 888 / 24 is 37. As 37 is no multiple of the
  // growth step 8, the last growth is cut to 5 records.
  TKDRTemporaryRecordManager records(RecordSize, 10, 8, false, freeMemory);
  ASSERT_EQ(records.GetMaxCachedRecordCount(), 37);
  for (int64_t i = 0; i < 37; ++i) {
    TKDRPageItemID id;
    ASSERT_TRUE(records.AddRecord(0, RecordOf(i).data(), id));
    EXPECT_EQ(KDRTemporaryRecordIndex(id), i);
  }
  EXPECT_EQ(records.GetTempPageFile(), nullptr);
  EXPECT_EQ(records.GetCachedRecordCount(), 37);
  for (int64_t i = 37; i < 100; ++i) {
    TKDRPageItemID id;
    ASSERT_TRUE(records.AddRecord(0, RecordOf(i).data(), id));
    ASSERT_NE(records.GetTempPageFile(), nullptr);
    // Right after it is appended, the record reads back, also while it still
    // waits in the write-behind page.
    EXPECT_EQ(Read(records, i), RecordOf(i));
  }
  EXPECT_EQ(records.GetCachedRecordCount(), 37);
  EXPECT_EQ(records.GetRecordCount(), 100);
  // 63 spilled records of 24 bytes make 1512 bytes. The last one is included because reading it
  // back wrote out the write-behind page.
  EXPECT_EQ(records.GetTempPageFile()->GetSize(), (100 - 37) * RecordSize);
  // Running backwards makes each file read seek, and crosses from the file to the cache between
  // records 37 and 36.
  for (int64_t i = 99; i >= 0; --i) EXPECT_EQ(Read(records, i), RecordOf(i));
}

TEST(TemporaryRecordManager, WithoutTempFilesTheCacheGrowsWithoutLimit) {
  // The limit of 0 does not count without temp files: the cache grows by 8 records at a time and
  // has room for 56 when the 50th is stored.
  TKDRTemporaryRecordManager records(RecordSize, 10, 8, true, 0);
  EXPECT_EQ(records.GetMaxCachedRecordCount(), 0);
  for (int64_t i = 0; i < 50; ++i) {
    TKDRPageItemID id;
    ASSERT_TRUE(records.AddRecord(0, RecordOf(i).data(), id));
  }
  EXPECT_EQ(records.GetTempPageFile(), nullptr);
  for (int64_t i = 0; i < 50; ++i) EXPECT_EQ(Read(records, i), RecordOf(i));
}

TEST(TemporaryRecordManager, NavigationRunsInInsertionOrder) {
  // The cache takes 3 records, so the walks over 9 records cross the border between cache and file
  // in both directions.
  TKDRTemporaryRecordManager records(RecordSize, 10, 4, false, 10 * RecordSize * 3);
  std::vector<uint8_t> buffer(RecordSize);
  // The empty store is checked before the mode, so even grmPrior gives grrEOF and not grrBOF.
  for (TKDRGetRecordMode mode : {grmCurrent, grmNext, grmPrior}) {
    TKDRNavigationInfo nav = Request(mode, 0, buffer.data());
    records.GetRecordBuffer(0, nav);
    EXPECT_EQ(nav.GetRecordResult, grrEOF);
  }
  for (int64_t i = 0; i < 9; ++i) {
    TKDRPageItemID id;
    ASSERT_TRUE(records.AddRecord(0, RecordOf(i).data(), id));
  }
  // The same request runs through the whole loop: the first call uses FirstPosition, and each
  // later one goes on from the RecordID the call before it left.
  TKDRNavigationInfo nav = Request(grmNext, 0, buffer.data(), true);
  for (int64_t i = 0; i < 9; ++i) {
    records.GetRecordBuffer(0, nav);
    ASSERT_EQ(nav.GetRecordResult, grrOK);
    EXPECT_FALSE(nav.FirstPosition);
    EXPECT_EQ(KDRTemporaryRecordIndex(nav.RecordID), i);
    EXPECT_EQ(buffer, RecordOf(i));
  }
  records.GetRecordBuffer(0, nav);
  EXPECT_EQ(nav.GetRecordResult, grrEOF);
  nav = Request(grmPrior, 0, buffer.data(), false, true);
  for (int64_t i = 8; i >= 0; --i) {
    records.GetRecordBuffer(0, nav);
    ASSERT_EQ(nav.GetRecordResult, grrOK);
    EXPECT_EQ(KDRTemporaryRecordIndex(nav.RecordID), i);
  }
  records.GetRecordBuffer(0, nav);
  EXPECT_EQ(nav.GetRecordResult, grrBOF);
  struct Case {
    TKDRGetRecordMode Mode;
    bool First, Last;
    int64_t From;
    TKDRGetRecordResult Result;
  };
  // The first four cases carry the valid index 3, which the position flags override. The last two
  // sit at the end of 9 records: 9 is one past it, and 8 has no successor.
  const Case cases[] = {
      {grmPrior, true, false, 3, grrBOF},  {grmCurrent, true, false, 3, grrError},
      {grmNext, false, true, 3, grrEOF},   {grmCurrent, false, true, 3, grrError},
      {grmCurrent, false, false, 9, grrError}, {grmNext, false, false, 8, grrEOF},
  };
  for (const Case& c : cases) {
    TKDRNavigationInfo n = Request(c.Mode, c.From, buffer.data(), c.First, c.Last);
    records.GetRecordBuffer(0, n);
    EXPECT_EQ(n.GetRecordResult, c.Result);
  }
  // Record numbers count from 1, so index 4 is record 5; index 9 is not stored and gives -1.
  EXPECT_EQ(records.GetApproximateRecNo(0, KDRTemporaryRecordID(4)), 5);
  EXPECT_EQ(records.GetApproximateRecNo(0, KDRTemporaryRecordID(9)), -1);
  // The first ID has PageNo 0 and PageItemNo 1, the second PageNo 5. Comparing PageNo first would
  // order them the wrong way round.
  EXPECT_EQ(records.CompareRecordID(KDRTemporaryRecordID(0x100000000), KDRTemporaryRecordID(5)), 1);
}

TEST(TemporaryRecordManager, RecordsAreNeverChangedOrRemoved) {
  TKDRTemporaryRecordManager records(RecordSize, 10, 4, true, 0);
  TKDRPageItemID id;
  ASSERT_TRUE(records.AddRecord(0, RecordOf(1).data(), id));
  // Read after the append, which changes the state itself; from here on the state must stand
  // still.
  const int32_t state = records.GetTableState();
  EXPECT_FALSE(records.UpdateRecord(0, RecordOf(2).data(), id));
  EXPECT_FALSE(records.DeleteRecord(0, id));
  EXPECT_EQ(records.GetTableState(), state);
  EXPECT_EQ(records.GetRecordCount(), 1);
  EXPECT_EQ(Read(records, 0), RecordOf(1));
}

// Covers both ways a spill file goes: the first file through Empty, the second through the
// destructor at the end of the scope.
TEST(TemporaryRecordManager, TheSpillFileIsGoneAfterEmptyingAndFreeing) {
  std::string name;
  int fd = -1;
  {
    // Two records fit the cache, so records 2 to 4 of the five reach the spill file.
    TKDRTemporaryRecordManager records(RecordSize, 10, 4, false, 10 * RecordSize * 2);
    for (int64_t i = 0; i < 5; ++i) {
      TKDRPageItemID id;
      ASSERT_TRUE(records.AddRecord(0, RecordOf(i).data(), id));
    }
    ASSERT_NE(records.GetTempPageFile(), nullptr);
    // Copied out before Empty destroys the stream they come from.
    name = std::filesystem::path(records.GetTempPageFile()->GetFileName()).filename().string();
    fd = records.GetTempPageFile()->GetHandle();
    EXPECT_EQ(name.rfind("KDR", 0), 0u);
    // A delete-on-close file: no name in the folder, only the open handle.
    EXPECT_FALSE(std::filesystem::exists(records.GetTempPageFile()->GetFileName()));
    EXPECT_TRUE(DescriptorOpenOn(fd, name));
    records.Empty(0);
    EXPECT_EQ(records.GetTempPageFile(), nullptr);
    EXPECT_FALSE(DescriptorOpenOn(fd, name));
    EXPECT_EQ(records.GetRecordCount(), 0);
    // Values 50 to 54 differ from those stored before, so left-over data could not pass for the
    // new records. Indexes start at 0 again, and the third append opens a new spill file.
    for (int64_t i = 0; i < 5; ++i) {
      TKDRPageItemID id;
      ASSERT_TRUE(records.AddRecord(0, RecordOf(i + 50).data(), id));
      EXPECT_EQ(KDRTemporaryRecordIndex(id), i);
    }
    name = std::filesystem::path(records.GetTempPageFile()->GetFileName()).filename().string();
    fd = records.GetTempPageFile()->GetHandle();
    // Index 4 lies beyond the cache, so this value comes from the new file.
    EXPECT_EQ(Read(records, 4), RecordOf(54));
  }
  EXPECT_FALSE(DescriptorOpenOn(fd, name));
}

}  // namespace
}  // namespace kdr
