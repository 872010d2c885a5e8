/*
 * Unit tests that pin the exact results of the memory, file and temporary streams, of the copies
 * between them and of the transfer routines: sizes, positions, capacities, native error codes and
 * message texts. Streams are filled from Pattern and read back whole through Contents, which puts
 * the position back so that position checks can follow it. TCappedStream forces short writes to
 * reach the error paths. Tests that touch the disk use the TempFolder fixture, which redirects
 * TMPDIR for the whole process and lists what the streams leave in the folder.
 */
#include "engine/codecs/KDRCompressionStreams.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/foundation/KDRTestUtil.h"

namespace kdr {
namespace {

using testutil::NativeErrorOf;

// Multiplying by 31 alone would repeat every 256 bytes; adding i >> 8 shifts each 256-byte page by
// one, so a block copied to the wrong page is noticed. With seed 1, byte 0 is 1, byte 1 is 32 and
// byte 256 is 2. The sequence repeats only after 65536 bytes.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed = 1) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 31 + (i >> 8));
  return v;
}

// Reads the whole stream with a single Read, so the size must fit in 32 bits. A short read is
// reported without ending the test, and the vector still has the stream's full size.
std::vector<uint8_t> Contents(plat::TStream& s) {
  const int64_t position = s.GetPosition();
  std::vector<uint8_t> v(static_cast<size_t>(s.GetSize()));
  s.SetPosition(0);
  EXPECT_EQ(s.Read(v.data(), static_cast<int32_t>(v.size())), static_cast<int32_t>(v.size()));
  s.SetPosition(position);
  return v;
}

// The stream has no accessor for its capacity, so the memory manager is asked for the size of the
// block behind the buffer. The tests call this only while the stream holds a buffer.
int64_t CapacityOf(const TKDRMemoryStream& s) { return KDRMemoryManager->GetMemoryBufferSize(s.GetBuffer()); }

// A memory stream that takes at most Cap bytes in all; further writes are short.
class TCappedStream : public TKDRMemoryStream {
public:
  explicit TCappedStream(int32_t Cap) : FLeft(Cap) {}
  using TKDRMemoryStream::Write;
  // The cap is a budget of bytes passed through, not a limit on size: overwriting old bytes uses
  // it up too, and shrinking gives nothing back. With 3 left, a write of 5 stores 3 and returns 3;
  // the next one returns 0.
  int32_t Write(const void* Buffer, int32_t Count) override {
    const int32_t n = std::min(Count, FLeft);
    FLeft -= n;
    return TKDRMemoryStream::Write(Buffer, n);
  }

private:
  int32_t FLeft;
};

// Points the temporary folder at a fresh private folder for one test.
class TempFolder : public ::testing::Test {
protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    // The value is copied because the pointer from getenv may become invalid once setenv changes
    // the variable. The flag tells an unset variable from an empty one, so that TearDown can
    // restore either state.
    if (old) FOldTmpDir = old, FHadTmpDir = true;
    FDir.emplace("kdrstreams");
    FPath = FDir->Path();
    ASSERT_FALSE(FPath.empty());
    setenv("TMPDIR", FPath.c_str(), 1);
  }
  void TearDown() override {
    // The variable is restored before the folder is deleted, so TMPDIR never names a folder that
    // is gone.
    if (FHadTmpDir)
      setenv("TMPDIR", FOldTmpDir.c_str(), 1);
    else
      unsetenv("TMPDIR");
    FDir.reset();
  }
  // Names in the folder.
  std::vector<std::string> Entries() const { return FDir->Names(); }
  std::string Path(const std::string& name) const { return *FDir / name; }

  std::optional<testutil::TempDir> FDir;
  std::string FPath;
  std::string FOldTmpDir;
  bool FHadTmpDir = false;
};

// ------------------------------------------------------------ memory stream

TEST(TKDRMemoryStream, GrowsToExactlyTheFirstSizeThenToTwiceTheRequest) {
  // Taken as a baseline because the manager's total covers the whole process; only the difference
  // belongs to this stream.
  const int64_t before = KDRMemoryManager->GetTotalMemAllocated();
  TKDRMemoryStream s;
  EXPECT_EQ(s.GetBuffer(), nullptr);
  EXPECT_EQ(KDRMemoryManager->GetTotalMemAllocated(), before);
  const auto data = Pattern(11);
  EXPECT_EQ(s.Write(data.data(), 10), 10);
  EXPECT_EQ(CapacityOf(s), 10);
  EXPECT_EQ(s.Write(data.data() + 10, 1), 1);
  // Byte 11 does not fit in the 10 reserved, so the new block is twice the size needed: 2 * 11 =
  // 22. The size itself stays 11.
  EXPECT_EQ(CapacityOf(s), 22);
  EXPECT_EQ(s.GetSize(), 11);
  EXPECT_EQ(s.GetPosition(), 11);
  EXPECT_EQ(Contents(s), data);
  // Size 0 gives the block back instead of keeping the capacity, which the allocation total below
  // confirms.
  s.SetSize(int64_t(0));
  EXPECT_EQ(s.GetBuffer(), nullptr);
  EXPECT_EQ(s.GetPosition(), 0);
  EXPECT_EQ(KDRMemoryManager->GetTotalMemAllocated(), before);
}

TEST(TKDRMemoryStream, WriteBeyondTheEndExtendsTheSize) {
  TKDRMemoryStream s;
  const auto data = Pattern(10);
  s.Write(data.data(), 10);
  EXPECT_EQ(s.Seek(int64_t(100), plat::TSeekOrigin::soBeginning), 100);
  EXPECT_EQ(s.GetSize(), 10) << "a position beyond the end is kept without growing";
  uint8_t b = 7;
  EXPECT_EQ(s.Write(&b, 1), 1);
  // The new size is the write position plus the count, 100 + 1, not the old size plus the count.
  EXPECT_EQ(s.GetSize(), 101);
  EXPECT_EQ(s.GetPosition(), 101);
}

TEST(TKDRMemoryStream, ReadsUpToTheEndAndNothingThere) {
  TKDRMemoryStream s;
  const auto data = Pattern(8);
  s.Write(data.data(), 8);
  uint8_t out[16] = {};
  s.SetPosition(5);
  // Only 8 - 5 = 3 bytes remain, so the read is short and stops at the end. Further reads there,
  // or from a position past the end, give 0 and leave the position alone.
  EXPECT_EQ(s.Read(out, 16), 3);
  EXPECT_EQ(std::memcmp(out, data.data() + 5, 3), 0);
  EXPECT_EQ(s.GetPosition(), 8);
  EXPECT_EQ(s.Read(out, 1), 0);
  EXPECT_EQ(s.GetPosition(), 8);
  s.SetPosition(20);
  EXPECT_EQ(s.Read(out, 1), 0);
  EXPECT_EQ(s.GetPosition(), 20);
  s.SetPosition(0);
  EXPECT_EQ(s.Read(out, 0), 0);
  EXPECT_EQ(s.Read(out, -4), 0);
  EXPECT_EQ(s.GetPosition(), 0);
}

TEST(TKDRMemoryStream, TakesOverAGivenBlockAndFreesIt) {
  const int64_t before = KDRMemoryManager->GetTotalMemAllocated();
  {
    auto* block = static_cast<uint8_t*>(KDRMemoryManager->GetMem(6));
    std::memcpy(block, "abcdef", 6);
    // No size is passed: the stream learns the 6 from the memory manager. From here on it owns the
    // block, so the test must not free it.
    TKDRMemoryStream s(block);
    EXPECT_EQ(s.GetBuffer(), block);
    EXPECT_EQ(s.GetSize(), 6);
    EXPECT_EQ(s.GetPosition(), 0);
    char out[6];
    EXPECT_EQ(s.Read(out, 6), 6);
    EXPECT_EQ(std::memcmp(out, "abcdef", 6), 0);
  }
  {
    TKDRMemoryStream reserved(nullptr, 50);
    EXPECT_EQ(reserved.GetSize(), 0);
    EXPECT_EQ(CapacityOf(reserved), 50);
    const auto data = Pattern(40);
    reserved.Write(data.data(), 40);
    EXPECT_EQ(CapacityOf(reserved), 50) << "writes within the capacity keep the block";
  }
  // Both streams are out of scope, so an equal total proves that the adopted block and the
  // reserved one were freed.
  EXPECT_EQ(KDRMemoryManager->GetTotalMemAllocated(), before);
  int notABlock = 0;
  // The address of a local variable is not a block of the memory manager, so the constructor
  // raises instead of adopting it.
  EXPECT_EQ(NativeErrorOf([&] { TKDRMemoryStream s(&notABlock); }), 30005);
}

TEST(TKDRMemoryStream, ShrinkingPullsThePositionBack) {
  TKDRMemoryStream s;
  const auto data = Pattern(30);
  s.Write(data.data(), 30);
  s.SetSize(int32_t(12));
  EXPECT_EQ(s.GetSize(), 12);
  EXPECT_EQ(s.GetPosition(), 12);
  EXPECT_EQ(Contents(s), std::vector<uint8_t>(data.begin(), data.begin() + 12));
  s.SetPosition(4);
  s.SetSize(int64_t(100));  // grows with the content kept
  EXPECT_EQ(s.GetPosition(), 4);
  EXPECT_EQ(s.GetSize(), 100);
  // The first write reserved exactly 30 bytes, so 100 forces a new block of 2 * 100.
  EXPECT_EQ(CapacityOf(s), 200);
  // A negative size acts like 0 and releases the block.
  s.SetSize(int32_t(-5));
  EXPECT_EQ(s.GetSize(), 0);
  EXPECT_EQ(s.GetBuffer(), nullptr);
}

TEST(TKDRMemoryStream, SeekOrigins) {
  TKDRMemoryStream s;
  const auto data = Pattern(10);
  s.Write(data.data(), 10);
  struct Case {
    int64_t start, offset;
    int origin;
    int64_t expected;
  };
  // Each row holds start, offset, origin and expected position in a stream of 10 bytes. From the
  // end, -3 gives 10 - 3 = 7 and 4 gives 14, which is allowed. A refused seek returns the
  // unchanged start, 5. In the last row, adding the size to INT64_MAX would overflow 64 bits, so
  // the range must be checked without relying on that sum.
  const Case cases[] = {
      {5, 3, 0, 3},   {5, 3, 1, 8},    {5, -3, 2, 7},  {5, 4, 2, 14}, {5, 0, 1, 5},
      {5, 9, 7, 5},   // an unknown origin leaves the position
      {5, -1, 0, 5},  // before the beginning: refused
      {5, -6, 1, 5},
      {5, int64_t(1) << 32, 0, 5},  // beyond 32 bits: refused, never cut to 0
      {5, INT64_MAX, 2, 5},
  };
  for (const Case& c : cases) {
    s.SetPosition(c.start);
    // The 32-bit form can be tried only with offsets that fit its parameter; the larger ones go to
    // the 64-bit form alone.
    if (c.offset >= INT32_MIN && c.offset <= INT32_MAX) {
      EXPECT_EQ(s.Seek(static_cast<int32_t>(c.offset), static_cast<uint16_t>(c.origin)), c.expected)
          << c.offset << " from " << c.origin;
      // Rows with origin 1 count from the current position, so the first seek has to be undone: 3
      // from 5 is 8, but a second 3 from there would be 11.
      s.SetPosition(c.start);
    }
    // Origin 7 has no TSeekOrigin value, so only the form with a plain number is tested with it.
    if (c.origin <= 2) {
      EXPECT_EQ(s.Seek(c.offset, static_cast<plat::TSeekOrigin>(c.origin)), c.expected) << c.offset << " from " << c.origin;
    }
  }
}

TEST(TKDRMemoryStream, SizesBeyond32BitsAreRefusedNotTruncated) {
  TKDRMemoryStream s;
  const auto data = Pattern(4);
  s.Write(data.data(), 4);
  std::string message;
  // Cut to 32 bits, this size would be 2 and would silently shrink the stream; it must raise and
  // leave the 4 bytes in place.
  EXPECT_EQ(NativeErrorOf([&] { s.SetSize((int64_t(1) << 32) + 2); }, &message), 30004);
  EXPECT_EQ(message, "Memory limit exceeded (Limit = 2147483647 bytes) - Native error: 30004");
  EXPECT_EQ(s.GetSize(), 4);
  // Seeking here is allowed, but 2147483640 + 10 is 2147483650, 3 more than the limit, so the
  // write raises before it changes size or content.
  s.SetPosition(2147483640);
  EXPECT_EQ(NativeErrorOf([&] { s.Write(data.data(), 10); }), 30004);
  EXPECT_EQ(s.GetSize(), 4);
  EXPECT_EQ(Contents(s), data);
}

TEST(TKDRMemoryStream, ByteArrayFormsCheckTheirRange) {
  TKDRMemoryStream s;
  plat::TBytes bytes = {1, 2, 3, 4, 5};
  EXPECT_EQ(s.Write(bytes, 1, 3), 3);
  // The arguments are start index and count. 3 + 3 = 6 exceeds the 5 bytes of the array, so
  // nothing is moved, not even the part that would fit.
  EXPECT_EQ(s.Write(bytes, 3, 3), 0);
  EXPECT_EQ(s.Write(bytes, -1, 2), 0);
  s.SetPosition(0);
  plat::TBytes out(4, 0);
  EXPECT_EQ(s.Read(out, 2, 3), 0);
  // Three bytes can still be read because the refused read before it did not move the position.
  // They land at index 1, so out[0] keeps its 0.
  EXPECT_EQ(s.Read(out, 1, 3), 3);
  EXPECT_EQ(out, (plat::TBytes{0, 2, 3, 4}));
}

// ------------------------------------------------------------- bulk copies

TEST(TKDRStream, SaveToStreamCopiesBlockWiseAndRestoresPositions) {
  TKDRMemoryStream source;
  const auto data = Pattern(250000);
  source.Write(data.data(), static_cast<int32_t>(data.size()));
  source.SetPosition(77);
  TKDRMemoryStream target;
  target.Write("XYZ", 3);
  std::vector<double> progress;
  source.SetOnProgress([&](TKDRStream* sender, double percent) {
    EXPECT_EQ(sender, &source);
    progress.push_back(percent);
  });
  // The copy starts at byte 0 of the source although its position is 77, and lands after XYZ
  // because the target stands at 3.
  source.SaveToStream(target);
  EXPECT_EQ(source.GetPosition(), 77);
  EXPECT_EQ(target.GetPosition(), 3);
  auto expected = data;
  expected.insert(expected.begin(), {'X', 'Y', 'Z'});
  EXPECT_EQ(Contents(target), expected);
  // The default block is 102400 bytes, so 250000 bytes take three: 102400 / 250000 is 40.96
  // percent, 204800 is 81.92 and the last, short block reaches 100. One call before the first
  // block and one after the last add the outer 0 and 100.
  const std::vector<double> expectedProgress = {0, 40.96, 81.92, 100, 100};
  ASSERT_EQ(progress.size(), expectedProgress.size());
  for (size_t i = 0; i < progress.size(); ++i) EXPECT_NEAR(progress[i], expectedProgress[i], 1e-9) << i;
}

TEST(TKDRStream, SaveOfAnEmptyStreamReportsStartAndEndOnly) {
  TKDRMemoryStream source;
  TKDRMemoryStream target;
  target.Write("ab", 2);
  target.SetPosition(1);
  std::vector<double> progress;
  source.SetOnProgress([&](TKDRStream*, double percent) { progress.push_back(percent); });
  source.SaveToStream(target);
  // With no block to copy, no percentage is computed, so the source's size of 0 is never a
  // divisor.
  EXPECT_EQ(progress, (std::vector<double>{0, 100}));
  EXPECT_EQ(target.GetSize(), 2);
  EXPECT_EQ(target.GetPosition(), 1);
  EXPECT_EQ(source.GetPosition(), 0);
}

TEST(TKDRStream, LoadFromStreamWithPositionTakesTheRange) {
  TKDRMemoryStream source;
  const auto data = Pattern(20);
  source.Write(data.data(), 20);
  source.SetPosition(9);
  TKDRMemoryStream target;
  const auto old = Pattern(50, 9);
  target.Write(old.data(), 50);
  target.SetPosition(40);
  // The loading stream's block size governs the copy, not the source's.
  target.SetBlockSize(3);  // several blocks, the last one short
  std::vector<double> progress;
  target.SetOnProgress([&](TKDRStream*, double percent) { progress.push_back(percent); });
  target.LoadFromStreamWithPosition(source, 3, 7);
  EXPECT_EQ(Contents(target), std::vector<uint8_t>(data.begin() + 3, data.begin() + 10));
  EXPECT_EQ(target.GetPosition(), 40) << "the old position even though the content is new";
  EXPECT_EQ(source.GetPosition(), 9);
  // Progress follows the position in the source against the source's full size of 20, not against
  // the 7 bytes requested. Blocks end at 6, 9 and 10, so the calls report 0, 30, 45, 50 and 100.
  ASSERT_EQ(progress.size(), 5u);
  EXPECT_EQ(progress.front(), 0);
  EXPECT_NEAR(progress[1], 6.0 / 20 * 100, 1e-9);
  EXPECT_NEAR(progress[3], 10.0 / 20 * 100, 1e-9);
  EXPECT_EQ(progress.back(), 100);

  target.LoadFromStreamWithPosition(source, 5, 0);
  EXPECT_EQ(target.GetSize(), 0);
  // The source still stands at 9, yet all 20 bytes arrive: the plain load ignores the source's
  // position.
  target.LoadFromStream(source);
  EXPECT_EQ(Contents(target), data);
}

TEST(TKDRStream, ZeroBlockSizeIsRefused) {
  TKDRMemoryStream a, b;
  // The setter takes any value; the check comes when a copy starts. Both streams are empty, so it
  // does not depend on there being data to move. Saving and loading raise different codes.
  a.SetBlockSize(0);
  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { a.SaveToStream(b); }, &message), 10418);
  EXPECT_EQ(message, "Stream block size = 0 is not allowed - Native error: 10418");
  EXPECT_EQ(NativeErrorOf([&] { a.LoadFromStream(b); }), 10419);
  a.SetBlockSize(-1);
  EXPECT_EQ(NativeErrorOf([&] { a.SaveToStream(b); }), 10418);
}

TEST(TKDRStream, ShortTransfersOfACopyNameTheirSite) {
  const auto data = Pattern(8);
  TKDRMemoryStream source;
  source.Write(data.data(), 8);
  source.SetBlockSize(5);
  std::string message;

  TCappedStream smallTarget(3);
  EXPECT_EQ(NativeErrorOf([&] { source.SaveToStream(smallTarget); }, &message), 10147);
  // The position in the message is the one before the transfer, while the size is read after it:
  // the block began at 0 and the 3 bytes that fitted already count.
  EXPECT_EQ(message, "Cannot write to stream. Position = 0, Stream size = 3, Block size = 5, Bytes Write = 3 - Native error: 10147");

  TKDRMemoryStream target;
  target.SetBlockSize(5);
  // The source has 8 bytes but 12 are asked for. The first block takes 5, and the second asks for
  // 5 at position 5 and gets 3.
  EXPECT_EQ(NativeErrorOf([&] { target.LoadFromStreamWithPosition(source, 0, 12); }, &message), 10148);
  EXPECT_EQ(message, "Cannot read from stream. Position = 5, Stream size = 8, Block size = 5, Bytes Read = 3 - Native error: 10148");

  TCappedStream smallSelf(4);
  smallSelf.SetBlockSize(5);
  // Here the loading stream itself is the short writer, which has its own code, apart from the
  // read failure above.
  EXPECT_EQ(NativeErrorOf([&] { smallSelf.LoadFromStream(source); }, &message), 10149);
  EXPECT_EQ(message, "Cannot write to stream. Position = 0, Stream size = 4, Block size = 5, Bytes Write = 4 - Native error: 10149");
}

TEST(TKDRStream, LockIsReentrant) {
  TKDRMemoryStream s;
  s.Lock();
  // A lock that the same thread could not enter twice would hang here rather than fail. Each Lock
  // needs its own Unlock.
  s.Lock();
  s.Unlock();
  s.Unlock();
  EXPECT_FALSE(s.GetModified());
  s.SetModified(true);
  EXPECT_TRUE(s.GetModified());
  EXPECT_EQ(s.GetBlockSize(), DefaultStreamBlockSize);
}

// ------------------------------------------------------- transfer routines

TEST(KDRStreamRoutines, ExactTransfersRaiseTheCallersCode) {
  TKDRMemoryStream s;
  const auto data = Pattern(3);
  KDRWriteStreamBuffer(data.data(), 3, s, 11111);
  // A count of 0 succeeds without touching the buffer, so a null pointer is allowed.
  KDRWriteStreamBuffer(nullptr, 0, s, 11111);
  KDRSeekStream(s, 1, 11113);
  uint8_t out[5];
  KDRReadStreamBuffer(out, 0, s, 11112);
  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { KDRReadStreamBuffer(out, 5, s, 11112); }, &message), 11112);
  EXPECT_EQ(message, "Cannot read from stream. Position = 1, Stream size = 3, Block size = 5, Bytes Read = 2 - Native error: 11112");
  KDRSeekStream(s, 50, 11113);  // a memory stream accepts a position beyond its end
  // The stream refuses -1 and stays at 50; the routine raises because the position is not the one
  // asked for.
  EXPECT_EQ(NativeErrorOf([&] { KDRSeekStream(s, -1, 11113); }, &message), 11113);
  EXPECT_EQ(message, "Cannot set stream position to -1. Position = 50, Size = 3 - Native error: 11113");
  TCappedStream capped(2);
  EXPECT_EQ(NativeErrorOf([&] { KDRWriteStreamBuffer(data.data(), 3, capped, 11114); }, &message), 11114);
  EXPECT_EQ(message, "Cannot write to stream. Position = 0, Stream size = 2, Block size = 3, Bytes Write = 2 - Native error: 11114");
}

// ------------------------------------------------------------- file stream

using TKDRFileStreamTest = TempFolder;

TEST_F(TKDRFileStreamTest, CreateWriteReopenAndResize) {
  const std::string name = Path("data.bin");
  const auto data = Pattern(1000);
  {
    TKDRFileStream f(name, fmCreate);
    EXPECT_GE(f.GetHandle(), 0);
    EXPECT_EQ(f.GetMode(), fmCreate);
    EXPECT_FALSE(f.GetIsTemporary());
    EXPECT_EQ(f.GetFileName(), name);
    KDRWriteStreamBuffer(data.data(), 1000, f, 1);
    EXPECT_EQ(f.GetSize(), 1000);
    f.SetPosition(900);
    // Cutting the file below the position of 900 pulls the position back to the new end, as in the
    // memory stream. Growing it later leaves the position at 100.
    f.SetSize(int64_t(400));
    EXPECT_EQ(f.GetSize(), 400);
    EXPECT_EQ(f.GetPosition(), 400);
    f.SetPosition(100);
    f.SetSize(int32_t(600));
    EXPECT_EQ(f.GetSize(), 600);
    EXPECT_EQ(f.GetPosition(), 100);
    EXPECT_EQ(f.Seek(int32_t(-10), plat::soFromEnd), 590);
  }
  {
    // The block above had to end first: a file opened with fmCreate is not shared, so a second
    // open would fail while it was still held.
    TKDRFileStream f(name, fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(f.GetSize(), 600);
    auto back = Contents(f);
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 400), std::vector<uint8_t>(data.begin(), data.begin() + 400));
    // Byte 500 held pattern data before the cut to 400, so a zero also proves that shrinking
    // dropped the old bytes.
    EXPECT_EQ(back[500], 0) << "the extended part reads as zeros";
    // A read-only handle takes no bytes: the exact routine raises.
    EXPECT_EQ(NativeErrorOf([&] { KDRWriteStreamBuffer(data.data(), 1, f, 2); }), 2);
  }
  {
    TKDRFileStream f(name, fmCreate);  // an existing file is emptied
    EXPECT_EQ(f.GetSize(), 0);
  }
}

TEST_F(TKDRFileStreamTest, OpenFailuresNameFileAndMode) {
  std::string message;
  const std::string missing = Path("missing.bin");
  // 0x20 is fmOpenRead with fmShareDenyWrite; the message prints the mode in decimal, as 32.
  EXPECT_EQ(NativeErrorOf([&] { TKDRFileStream f(missing, 0x20); }, &message), 10105);
  EXPECT_EQ(message, "Cannot open file. FileName = " + missing + ", Mode = 32 - Native error: 10105");
  // Creating a file does not create its folders, so the missing parent makes it fail. This message
  // carries no mode.
  const std::string nowhere = Path("no/such/folder.bin");
  EXPECT_EQ(NativeErrorOf([&] { TKDRFileStream f(nowhere, fmCreate); }, &message), 10104);
  EXPECT_EQ(message, "Cannot create file. FileName = " + nowhere + " - Native error: 10104");
}

TEST_F(TKDRFileStreamTest, ShareModesOfTheModeWord) {
  const std::string name = Path("shared.bin");
  { TKDRFileStream create(name, fmCreate); }
  struct Case {
    uint16_t first, second;
    bool secondOpens;
  };
  // The first open stays in force while the second is tried, so a second open fails when it wants
  // an access the first denies. Both happen in one process, so sharing must hold between two
  // handles and not only between processes.
  const Case cases[] = {
      {fmOpenRead | fmShareExclusive, fmOpenRead | fmShareDenyNone, false},
      {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyNone, true},
      {fmOpenRead | fmShareDenyWrite, fmOpenReadWrite | fmShareDenyNone, false},
      {fmOpenWrite | fmShareDenyRead, fmOpenRead | fmShareDenyNone, false},
      {fmOpenReadWrite | fmShareDenyNone, fmOpenReadWrite | fmShareDenyNone, true},
      {fmOpenRead, fmOpenRead | fmShareDenyNone, false},  // compatibility mode shares nothing
  };
  for (const Case& c : cases) {
    TKDRFileStream first(name, c.first);
    const int32_t code = NativeErrorOf([&] { TKDRFileStream second(name, c.second); });
    // NativeErrorOf gives -1 when nothing was raised, which here means that the second open
    // succeeded.
    EXPECT_EQ(code, c.secondOpens ? -1 : 10105) << std::hex << c.first << " then " << c.second;
  }
  // The file exists and nothing holds it, so the mode word alone is refused: access bits of 3 and
  // a sharing value of 0x50 match none of the defined constants.
  EXPECT_EQ(NativeErrorOf([&] { TKDRFileStream f(name, 0x0003); }), 10105);
  EXPECT_EQ(NativeErrorOf([&] { TKDRFileStream f(name, 0x0050); }), 10105);
}

TEST_F(TKDRFileStreamTest, SaveToFileAndLoadFromFileRoundTrip) {
  const std::string name = Path("round.bin");
  TKDRMemoryStream a;
  // More than two default blocks of 102400 bytes, so saving and loading both run over several
  // blocks with a short last one.
  const auto data = Pattern(300000);
  a.Write(data.data(), static_cast<int32_t>(data.size()));
  a.SaveToFile(name);
  TKDRMemoryStream b;
  b.LoadFromFile(name);
  EXPECT_EQ(Contents(b), data);
}

TEST_F(TKDRFileStreamTest, TemporaryFileIsGoneFromTheFolderWhileOpen) {
  const std::string name = KDRGetTempFileName();
  // rfind with start 0 can match only at the beginning, so this is a prefix test.
  EXPECT_EQ(name.rfind(FPath + "/KDR", 0), 0u) << name;
  EXPECT_TRUE(plat::FileExists(name)) << "the name routine makes the empty file";
  {
    TKDRFileStream f(name, fmCreate, true);
    EXPECT_TRUE(f.GetIsTemporary());
    // The name disappears as soon as the stream opens the file, not when it closes; the data stays
    // usable through the handle.
    EXPECT_TRUE(Entries().empty());
    const auto data = Pattern(64);
    KDRWriteStreamBuffer(data.data(), 64, f, 1);
    EXPECT_EQ(Contents(f), data);
  }
  EXPECT_TRUE(Entries().empty());
}

// -------------------------------------------------------- temporary stream

using TKDRTemporaryStreamTest = TempFolder;

TEST_F(TKDRTemporaryStreamTest, MovesToDiskOnlyPastTheLimit) {
  struct Case {
    int32_t held, written;
    bool inMemory;
  };
  // The limit is 1048576 and only a larger total moves the stream. 1048000 + 1000 = 1049000 goes
  // to disk and 1047576 + 1000 is exactly the limit and stays; the last two rows test one byte
  // over and the limit itself with a single write.
  const Case cases[] = {{1048000, 1000, false}, {1047576, 1000, true}, {0, 1048577, false}, {0, 1048576, true}};
  for (const Case& c : cases) {
    TKDRTemporaryStream t;
    EXPECT_EQ(t.GetMemoryLimit(), TemporaryStreamMemoryLimit);
    const auto data = Pattern(static_cast<size_t>(c.held) + c.written);
    KDRWriteStreamBuffer(data.data(), c.held, t, 1);
    t.SetPosition(c.held / 2);  // the size counts, not the position
    t.SetPosition(c.held);
    KDRWriteStreamBuffer(data.data() + c.held, c.written, t, 2);
    EXPECT_EQ(t.GetInMemory(), c.inMemory) << c.held << " + " << c.written;
    // These checks hold for both outcomes, so the move has to carry content, size and position
    // into the file without the user noticing.
    EXPECT_EQ(t.GetSize(), c.held + c.written);
    EXPECT_EQ(t.GetPosition(), c.held + c.written);
    EXPECT_EQ(Contents(t), data);
    if (c.inMemory) {
      EXPECT_NE(t.GetMemoryStream(), nullptr);
      EXPECT_EQ(t.GetFileStream(), nullptr);
      EXPECT_TRUE(t.GetFileName().empty());
    } else {
      EXPECT_EQ(t.GetMemoryStream(), nullptr);
      ASSERT_NE(t.GetFileStream(), nullptr);
      EXPECT_TRUE(t.GetFileStream()->GetIsTemporary());
      EXPECT_EQ(t.GetFileName().rfind(FPath + "/KDR", 0), 0u) << t.GetFileName();
    }
    EXPECT_TRUE(Entries().empty()) << "a temporary file never shows in the folder";
  }
  EXPECT_TRUE(Entries().empty());
}

TEST_F(TKDRTemporaryStreamTest, OnDiskTheFileServesEveryOperation) {
  TKDRTemporaryStream t;
  t.SetMemoryLimit(100);
  const auto data = Pattern(90);
  t.Write(data.data(), 90);
  t.SetPosition(30);
  ASSERT_TRUE(t.GetInMemory());
  const auto more = Pattern(20, 5);
  t.Write(more.data(), 20);  // 90 + 20 > 100: moves, then writes at position 30
  ASSERT_FALSE(t.GetInMemory());
  EXPECT_EQ(t.GetPosition(), 50);
  // The write covered bytes 30 to 49, inside the existing 90, so the size is unchanged. The limit
  // test adds the count to the size even when the write only overlaps old data.
  EXPECT_EQ(t.GetSize(), 90);
  auto expected = data;
  std::copy(more.begin(), more.end(), expected.begin() + 30);
  EXPECT_EQ(Contents(t), expected);
  t.SetSize(int64_t(10));
  EXPECT_EQ(t.GetSize(), 10);
  EXPECT_EQ(t.GetPosition(), 10);
  EXPECT_EQ(t.Seek(int32_t(2), plat::soFromBeginning), 2);
  uint8_t b = 0;
  EXPECT_EQ(t.Read(&b, 1), 1);
  EXPECT_EQ(b, expected[2]);
  // The move happens once: small data stays on disk.
  t.SetSize(int64_t(0));
  // One byte would fit under the limit of 100, but there is no way back into memory.
  t.Write(&b, 1);
  EXPECT_FALSE(t.GetInMemory());
}

TEST_F(TKDRTemporaryStreamTest, DisabledTempFilesStayInMemory) {
  TKDRTemporaryStream t(true);
  // 2097155 bytes, more than twice the default limit, which has no effect when temporary files are
  // disabled.
  const auto data = Pattern(2 * 1048576 + 3);
  KDRWriteStreamBuffer(data.data(), static_cast<int32_t>(data.size()), t, 1);
  EXPECT_TRUE(t.GetInMemory());
  EXPECT_EQ(t.GetFileStream(), nullptr);
  EXPECT_EQ(Contents(t), data);
  EXPECT_TRUE(Entries().empty());
}

TEST_F(TKDRTemporaryStreamTest, KilledProcessLeavesNoFile) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Each process closes the pipe end it does not use. Because the parent drops its write end,
    // its read returns 0 if the child dies early instead of waiting forever.
    close(ready[0]);
    TKDRTemporaryStream t;
    // 1100000 bytes exceed the default limit of 1048576, so this one write moves the stream to
    // disk.
    const auto data = Pattern(1100000);
    t.Write(data.data(), static_cast<int32_t>(data.size()));
    const char flag = t.GetInMemory() ? 'm' : 'd';
    // _exit ends the child at once, without running the exit handlers it inherited from the test
    // program.
    if (write(ready[1], &flag, 1) != 1) _exit(2);
    // The child waits here until it is killed, so the stream's destructor never runs and cannot be
    // what removes the file.
    for (;;) pause();
  }
  close(ready[1]);
  char flag = 0;
  // Waiting for the flag makes sure the file is open before the parent looks at the child's
  // handles.
  ASSERT_EQ(read(ready[0], &flag, 1), 1);
  close(ready[0]);
  EXPECT_EQ(flag, 'd');
  // The child holds the file open, already without a name in the folder.
  bool holdsDeletedTempFile = false;
  const std::string fdDir = "/proc/" + std::to_string(child) + "/fd";
  for (const auto& e : std::filesystem::directory_iterator(fdDir)) {
    std::error_code ec;
    // A link that cannot be read gives an empty path through the error code, which fails the
    // prefix test instead of throwing.
    const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
    // Linux adds "(deleted)" to the link target of an open file whose name has been removed.
    if (target.rfind(FPath + "/KDR", 0) == 0 && target.find("(deleted)") != std::string::npos)
      holdsDeletedTempFile = true;
  }
  EXPECT_TRUE(holdsDeletedTempFile);
  EXPECT_TRUE(Entries().empty());
  ASSERT_EQ(kill(child, SIGKILL), 0);
  int status = 0;
  // Waiting until the child is gone means its handles are closed before the folder is checked for
  // the last time.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Confirms that the signal ended the child, not an exit of its own that could have cleaned up.
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(Entries().empty());
}

}  // namespace
}  // namespace kdr
