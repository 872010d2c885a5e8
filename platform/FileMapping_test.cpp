// Tests of read-only file mappings: the bytes they copy against the file's,
// writes seen through them, growing a mapping, and a file shortened behind the
// mapping's back, whose lost part fails the copy instead of killing the process.
#include "platform/FileMapping.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/KDRTestUtil.h"

namespace plat {
namespace {

using kdr::testutil::TempDir;

// A descriptor open for reading and writing on a new file of Size bytes,
// byte i holding i * 7.
class MappedFile : public ::testing::Test {
protected:
  void SetUp() override {
    FFd = open((FDir / "mapped").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(FFd, 0);
    std::vector<uint8_t> bytes(Size);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    ASSERT_EQ(pwrite(FFd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }
  void TearDown() override {
    if (FFd >= 0) close(FFd);
  }

  static constexpr size_t Size = 3 * 4096 + 100;
  TempDir FDir;
  int FFd = -1;
};

TEST_F(MappedFile, CopiesTheFileBytesAndSeesLaterWrites) {
  FileMapping mapping;
  EXPECT_FALSE(mapping.IsMapped());
  ASSERT_TRUE(mapping.Map(FFd, 1 << 20));  // beyond the file's end
  EXPECT_EQ(mapping.GetLength(), 1 << 20);
  std::vector<uint8_t> mapped(Size), read(Size);
  ASSERT_TRUE(mapping.Read(mapped.data(), Size, 0));
  ASSERT_EQ(pread(FFd, read.data(), Size, 0), static_cast<ssize_t>(Size));
  EXPECT_EQ(mapped, read);
  // A write through the descriptor shows in the mapping at once.
  const char text[] = "written later";
  ASSERT_EQ(pwrite(FFd, text, sizeof text, 5000), static_cast<ssize_t>(sizeof text));
  char back[sizeof text] = {};
  ASSERT_TRUE(mapping.Read(back, sizeof back, 5000));
  EXPECT_STREQ(back, text);
  // Outside the mapped length nothing is copied.
  uint8_t byte = 0xAB;
  EXPECT_FALSE(mapping.Read(&byte, 1, 1 << 20));
  EXPECT_FALSE(mapping.Read(&byte, 2, (1 << 20) - 1));
  EXPECT_FALSE(mapping.Read(&byte, 1, -1));
  EXPECT_EQ(byte, 0xAB);
  mapping.Unmap();
  EXPECT_FALSE(mapping.IsMapped());
  EXPECT_FALSE(mapping.Read(&byte, 1, 0));
}

TEST_F(MappedFile, GrowingTheMappingKeepsWhatItShowed) {
  FileMapping mapping;
  ASSERT_TRUE(mapping.Map(FFd, 4096));
  uint8_t first[16];
  ASSERT_TRUE(mapping.Read(first, sizeof first, 4080));
  EXPECT_FALSE(mapping.Read(first, sizeof first, 4090));
  ASSERT_TRUE(mapping.Map(FFd, Size));
  uint8_t across[16];
  ASSERT_TRUE(mapping.Read(across, sizeof across, 4090));
  for (size_t i = 0; i < sizeof across; ++i) EXPECT_EQ(across[i], static_cast<uint8_t>((4090 + i) * 7));
  EXPECT_FALSE(mapping.Map(FFd, 0));
  EXPECT_FALSE(mapping.IsMapped());
}

TEST_F(MappedFile, AFileShortenedBehindTheMappingFailsTheCopy) {
  FileMapping mapping;
  ASSERT_TRUE(mapping.Map(FFd, Size));
  std::vector<uint8_t> page(4096);
  ASSERT_TRUE(mapping.Read(page.data(), page.size(), 2 * 4096));
  // Someone else cuts the file to its first page.
  ASSERT_EQ(ftruncate(FFd, 4096), 0);
  std::memset(page.data(), 0x5A, page.size());
  EXPECT_FALSE(mapping.Read(page.data(), page.size(), 2 * 4096));
  EXPECT_FALSE(mapping.Read(page.data(), 200, 4000));  // starting inside, ending in the lost part
  // What is left still reads, and the guard keeps working after a failure.
  ASSERT_TRUE(mapping.Read(page.data(), 100, 3996));
  EXPECT_EQ(page[0], static_cast<uint8_t>(3996 * 7));
  EXPECT_FALSE(mapping.Read(page.data(), 1, 3 * 4096));
}

// Work on the mapped bytes in place: a sum of them, as a caller would
// decipher them straight out of the mapping. Seen counts the bytes added,
// stored at each byte, so that it tells where a fault ended the work.
struct TSum {
  explicit TSum(size_t Count) : Count(Count) {}
  const size_t Count;
  uint64_t Total = 0;
  volatile size_t Seen = 0;
  static void Add(const uint8_t* Bytes, void* Context) {
    auto* sum = static_cast<TSum*>(Context);
    for (size_t i = 0; i < sum->Count; ++i) {
      sum->Total += Bytes[i];
      sum->Seen = i + 1;
    }
  }
};

TEST_F(MappedFile, UseWorksOnTheMappedBytesUnderTheGuard) {
  FileMapping mapping;
  TSum unmapped(300);
  EXPECT_FALSE(mapping.Use(0, unmapped.Count, TSum::Add, &unmapped));
  ASSERT_TRUE(mapping.Map(FFd, Size));
  TSum sum(300);
  ASSERT_TRUE(mapping.Use(4000, sum.Count, TSum::Add, &sum));
  uint64_t want = 0;
  for (size_t i = 4000; i < 4300; ++i) want += static_cast<uint8_t>(i * 7);
  EXPECT_EQ(sum.Total, want);
  // Outside the mapped length Use is not called.
  TSum outside(1);
  EXPECT_FALSE(mapping.Use(Size, 1, TSum::Add, &outside));
  EXPECT_FALSE(mapping.Use(-1, 1, TSum::Add, &outside));
  EXPECT_EQ(outside.Seen, 0u);
  // Cut behind the mapping's back: Use ends at the first lost byte, and the
  // guard goes on working.
  ASSERT_EQ(ftruncate(FFd, 4096), 0);
  TSum across(400);
  EXPECT_FALSE(mapping.Use(3900, across.Count, TSum::Add, &across));
  EXPECT_EQ(across.Seen, 196u);
  TSum left(96);
  EXPECT_TRUE(mapping.Use(4000, left.Count, TSum::Add, &left));
  EXPECT_EQ(left.Seen, 96u);
}

}  // namespace
}  // namespace plat
