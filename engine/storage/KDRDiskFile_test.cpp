// Tests of TKDRDatabaseFile: state checks and messages, transfers, mapped reads
// of a file held alone, retry after a lost handle, byte locks and critical
// errors, and the header signature search.
#include "engine/storage/KDRDiskFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRTestUtil.h"

namespace kdr {
namespace {

using testutil::NativeErrorOf;
using testutil::TempDir;
using testutil::WriteFileBytes;

// Expects Action to raise EKDRException with Code; returns its message.
std::string Raises(int32_t code, const std::function<void()>& action) {
  std::string message;
  const int32_t raised = NativeErrorOf(action, &message);
  // NativeErrorOf returns -1 when nothing was thrown. That case gets a failure text of its own,
  // since the message would be empty.
  if (raised == -1)
    ADD_FAILURE() << "no exception, expected code " << code;
  else
    EXPECT_EQ(raised, code) << message;
  return message;
}

// Searching backwards from position 0 can match just at the start, so the rest of a long message
// is not scanned.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

TEST(KDRDatabaseFile, StateChecksNameTheOperation) {
  TempDir dir("qbxdisk");
  TKDRDatabaseFile file;
  char byte = 0;
  EXPECT_EQ(Raises(30376, [&] { file.GetSize(); }),
            "Cannot perform this operation (GetSize) on a closed file - Native error: 30376");
  // The caller's own code, 123, must not appear: the check for a closed file comes before the
  // transfer and raises 30376 instead.
  Raises(30376, [&] { file.ReadBuffer(&byte, 1, 0, 123); });
  Raises(30376, [&] { file.WriteBuffer(&byte, 1, 0, 123); });
  Raises(30376, [&] { file.LockByte(0, 1); });
  Raises(30376, [&] { file.CloseFile(); });
  Raises(30376, [&] { file.FlushFileBuffers(); });
  Raises(30376, [&] { file.FlushFileData(); });
  EXPECT_EQ(Raises(30374, [&] { file.CreateAndOpenFile(""); }),
            "Cannot create file with blank FileName - Native error: 30374");
  file.CreateAndOpenFile(dir / "db");
  EXPECT_TRUE(file.GetIsOpened());
  EXPECT_EQ(file.GetAccessMode(), amReadWrite);
  EXPECT_EQ(file.GetShareMode(), smExclusive);
  // The refusals while open must leave the file open and usable. The CloseFile below would itself
  // raise 30376 if one of them had closed it.
  EXPECT_EQ(Raises(30377, [&] { file.OpenFile(dir / "db", amReadOnly, smShareDenyNone); }),
            "Cannot perform this operation (OpenFile) on a opened file - Native error: 30377");
  Raises(30377, [&] { file.CreateAndOpenFile(dir / "db"); });
  Raises(30377, [&] { file.DeleteFile(dir / "db"); });
  file.CloseFile();
  EXPECT_FALSE(file.GetIsOpened());
  EXPECT_LT(file.GetHandle(), 0);
}

TEST(KDRDatabaseFile, OpenFailuresCarryTheSystemError) {
  TempDir dir("qbxdisk");
  TKDRDatabaseFile file;
  EXPECT_EQ(Raises(30364, [&] { file.OpenFile(dir / "missing", amReadWrite, smShareDenyNone); }),
            "Cannot open file:'" + (dir / "missing") +
                "' Error code: 2. ErrorMessage: No such file or directory - Native error: 30364");
  // The file must exist for the next two cases, so that the unknown access or share mode is the
  // sole reason to fail.
  WriteFileBytes(dir / "db", {1, 2, 3});
  Raises(30366, [&] { file.OpenFile(dir / "db", static_cast<TKDRAccessMode>(7), smExclusive); });
  EXPECT_EQ(Raises(30367, [&] { file.OpenFile(dir / "db", amReadOnly, static_cast<TKDRShareMode>(9)); }),
            "Unknown Share mode: '9' - Native error: 30367");
  // A failed open leaves the object closed. That lets one object serve for this whole series of
  // attempts.
  EXPECT_FALSE(file.GetIsOpened());
  Raises(30362, [&] { file.DeleteFile(dir / "missing"); });
  Raises(30378, [&] { file.RenameFile(dir / "missing", dir / "other"); });
}

TEST(KDRDatabaseFile, ShareModesAndCreatingOverAFileInUse) {
  TempDir dir("qbxdisk");
  WriteFileBytes(dir / "db", {9, 9, 9});
  TKDRDatabaseFile first, second;
  first.OpenFile(dir / "db", amReadWrite, smShareDenyNone);
  second.OpenFile(dir / "db", amReadOnly, smShareDenyNone);
  second.CloseFile();
  // Exclusive access fails because another handle exists at all. The next line asks to deny
  // writing and fails because that handle has write access.
  Raises(30364, [&] { second.OpenFile(dir / "db", amReadWrite, smExclusive); });
  Raises(30364, [&] { second.OpenFile(dir / "db", amReadOnly, smShareDenyWrite); });
  // Creating over the file in use neither deletes nor empties it.
  Raises(30361, [&] { second.CreateAndOpenFile(dir / "db"); });
  Raises(30378, [&] { TKDRDatabaseFile().RenameFile(dir / "db", dir / "moved"); });
  // Three bytes are still there, so the refused creation did not truncate the file before noticing
  // that it was in use.
  EXPECT_EQ(first.GetSize(), 3);
  first.CloseFile();

  // A free file, even a read-only one, is replaced by an empty one.
  ASSERT_EQ(chmod((dir / "db").c_str(), 0444), 0);
  second.CreateAndOpenFile(dir / "db");
  EXPECT_EQ(second.GetSize(), 0);
  EXPECT_FALSE(plat::FileIsReadOnly(dir / "db"));
  // The new file is held exclusively by its creator, so even a reader that denies nothing is
  // turned away.
  Raises(30364, [&] { first.OpenFile(dir / "db", amReadOnly, smShareDenyNone); });
  // Renaming and deleting work by name and need the file closed. DeleteFile raises 30377 on an
  // object that has a file open.
  second.CloseFile();
  second.RenameFile(dir / "db", dir / "moved");
  second.DeleteFile(dir / "moved");
  EXPECT_FALSE(plat::FileExists(dir / "moved"));
}

TEST(KDRDatabaseFile, PositionedTransfersSizeAndPosition) {
  TempDir dir("qbxdisk");
  TKDRDatabaseFile file;
  file.CreateAndOpenFile(dir / "db");
  const char text[] = "page data";
  // Nine bytes leave out the terminating zero of the literal. Written at 380 they end at 389,
  // which becomes both the size and the position.
  file.WriteBuffer(text, 9, 380, 10001);
  EXPECT_EQ(file.GetSize(), 389);
  EXPECT_EQ(file.GetPosition(), 389);
  char back[16];
  std::memset(back, '#', sizeof back);
  file.ReadBuffer(back, 9, 380, 10002);
  EXPECT_EQ(std::string(back, 9), "page data");
  // Past the end: success with the bytes that exist; the rest stays.
  std::memset(back, '#', sizeof back);
  // The file ends at 389, so a read of 16 bytes from 385 gets 4. Callers that need the full count
  // must check it themselves, since true does not promise it.
  EXPECT_TRUE(file.ReadBuffer(back, 16, 385));
  EXPECT_EQ(std::string(back, 6), "data##");
  // A read leaves the position behind the bytes it got, as a seek and a read would.
  EXPECT_EQ(file.GetPosition(), 389);
  // Starts wholly behind the end and still does not raise: a read of nothing counts as success,
  // whatever code the caller passed.
  file.ReadBuffer(back, 16, 5000, 10003);
  file.SetSize(100);
  EXPECT_EQ(file.GetSize(), 100);
  file.SetSize(4096);
  EXPECT_EQ(file.GetSize(), 4096);
  // Sets up the message below. The failed move to -5 must report the position 17 and the size 4096
  // that were in force before it.
  file.SetPosition(17);
  EXPECT_EQ(file.GetPosition(), 17);
  EXPECT_EQ(Raises(30372, [&] { file.SetPosition(-5); }),
            "Cannot Set File Position to -5. FileName='" + (dir / "db") +
                "'. FilePosition = 17, FileSize = 4096 - Native error: 30372");
  // A code given by the caller replaces the general one. With 0 the failing step keeps its own,
  // here 30372 from setting the position.
  Raises(777, [&] { file.WriteBuffer(text, 1, -5, 777); });
  Raises(30372, [&] { file.WriteBuffer(text, 1, -5, 0); });
  file.FlushFileBuffers();
  file.FlushFileData();
}

// Bytes I * 13 + Seed, Count of them.
std::vector<uint8_t> Pattern(size_t Count, uint8_t Seed) {
  // Values wrap at 256: with seed 1 the bytes run 1, 14, 27, and index 20 gives 261 - 256 = 5. Two
  // patterns of the same length with different seeds differ in every byte, so stale data cannot
  // pass for new.
  std::vector<uint8_t> bytes(Count);
  for (size_t i = 0; i < Count; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + Seed);
  return bytes;
}

std::vector<uint8_t> ReadAt(TKDRDatabaseFile& file, size_t Count, int64_t Position) {
  // Filled with 0xEE first, so bytes that a short read leaves alone show up as a mismatch in the
  // caller's comparison.
  std::vector<uint8_t> bytes(Count, 0xEE);
  file.ReadBuffer(bytes.data(), static_cast<int32_t>(Count), Position, 10002);
  return bytes;
}

TEST(KDRDatabaseFile, MappedReadsGiveTheBytesOfPlainReads) {
  TempDir dir("qbxdisk");
  TKDRDatabaseFile file;
  file.CreateAndOpenFile(dir / "db");
  EXPECT_TRUE(file.GetMappedReads());  // created, so held exclusively
  const std::vector<uint8_t> bytes = Pattern(3 * 4096 + 380, 1);
  file.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), 0, 10001);
  EXPECT_EQ(file.GetMappedLength(), 0);  // mapped on the first read
  EXPECT_EQ(ReadAt(file, bytes.size(), 0), bytes);
  // The mapping may reach beyond the end of the file, so the test asks for at least the file's
  // length.
  EXPECT_GE(file.GetMappedLength(), static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(file.GetPosition(), static_cast<int64_t>(bytes.size()));
  // Kept from before the overwrite. Its first byte is index 4476 of the pattern, (4476 * 13 + 1)
  // mod 256 = 77, and the replacement starts with 78. The two differ by one throughout, so a
  // single stale byte would be noticed.
  const std::vector<uint8_t> page = ReadAt(file, 4096, 380 + 4096);
  // An overwrite through the handle is what the next mapped read sees.
  const std::vector<uint8_t> other = Pattern(4096, 78);
  file.WriteBuffer(other.data(), 4096, 380 + 4096, 10001);
  EXPECT_EQ(ReadAt(file, 4096, 380 + 4096), other);
  // Turning mapped reads off drops the mapping at once. The same ranges must then come back
  // through the handle, which shows that both ways agree on the overwritten page and on its
  // neighbour.
  file.SetMappedReads(false);
  EXPECT_EQ(file.GetMappedLength(), 0);
  EXPECT_EQ(ReadAt(file, 4096, 380 + 4096), other);
  EXPECT_EQ(ReadAt(file, 4096, 380), std::vector<uint8_t>(bytes.begin() + 380, bytes.begin() + 380 + 4096));
  EXPECT_NE(page, other);
  file.SetMappedReads(true);
  EXPECT_EQ(ReadAt(file, 4096, 380), std::vector<uint8_t>(bytes.begin() + 380, bytes.begin() + 380 + 4096));
  EXPECT_GT(file.GetMappedLength(), 0);
  file.CloseFile();

  // Opened again: mapped when exclusive, through the handle when shared.
  file.OpenFile(dir / "db", amReadWrite, smExclusive);
  // Reading through a mapping depends on holding the file alone, because another opener could
  // shorten it underneath. The share mode decides this at each open, and closing discards the
  // mapping.
  EXPECT_TRUE(file.GetMappedReads());
  EXPECT_EQ(ReadAt(file, 4096, 380 + 4096), other);
  EXPECT_GT(file.GetMappedLength(), 0);
  file.CloseFile();
  EXPECT_EQ(file.GetMappedLength(), 0);
  file.OpenFile(dir / "db", amReadWrite, smShareDenyNone);
  EXPECT_FALSE(file.GetMappedReads());
  EXPECT_EQ(ReadAt(file, 4096, 380 + 4096), other);
  EXPECT_EQ(file.GetMappedLength(), 0);
}

TEST(KDRDatabaseFile, GrowingAndCuttingTheFileRemapsItsReads) {
  TempDir dir("qbxdisk");
  TKDRDatabaseFile file;
  file.CreateAndOpenFile(dir / "db");
  const std::vector<uint8_t> start = Pattern(8192, 3);
  file.WriteBuffer(start.data(), 8192, 0, 10001);
  EXPECT_EQ(ReadAt(file, 8192, 0), start);
  // Taken from the object because the mapping's length is its own choice. The offsets below are
  // measured from it, so they lie outside the first mapping whatever that length is.
  const int64_t firstLength = file.GetMappedLength();
  ASSERT_GE(firstLength, 8192);

  // Grown by a write and by a size change well past the mapping.
  const std::vector<uint8_t> far = Pattern(4096, 9);
  // The write ends at firstLength + 10000 + 4096, which is the 14096 expected below. A read there
  // must extend the mapping first.
  file.WriteBuffer(far.data(), 4096, firstLength + 10000, 10001);
  EXPECT_EQ(ReadAt(file, 4096, firstLength + 10000), far);
  EXPECT_GE(file.GetMappedLength(), firstLength + 14096);
  // firstLength is at least 8192, so four times that exceeds firstLength + 14096 and the file
  // grows again. The added bytes must read as zeros.
  file.SetSize(4 * firstLength);
  EXPECT_EQ(ReadAt(file, 16, 4 * firstLength - 16), std::vector<uint8_t>(16, 0));
  EXPECT_EQ(ReadAt(file, 8192, 0), start);

  // Cut, the file reads short past its new end, as a plain read does, and
  // grown again it shows the new bytes, not the old ones.
  file.SetSize(4096);
  // The mapping has to go before the next read, since touching mapped pages that lie wholly beyond
  // the end of the file raises SIGBUS.
  EXPECT_EQ(file.GetMappedLength(), 0);
  std::vector<uint8_t> back(8192, 0xEE);
  // Starts at -1 so that a count the read did not set cannot be taken for a result.
  int32_t done = -1;
  EXPECT_TRUE(file.ReadBuffer(back.data(), 8192, 0, &done));
  EXPECT_EQ(done, 4096);
  EXPECT_TRUE(std::equal(start.begin(), start.begin() + 4096, back.begin()));
  // The first byte behind the 4096 that exist keeps its filler: a short read does not clear the
  // rest of the buffer.
  EXPECT_EQ(back[4096], 0xEE);
  file.SetSize(8192);
  EXPECT_EQ(ReadAt(file, 4096, 4096), std::vector<uint8_t>(4096, 0));
  const std::vector<uint8_t> again = Pattern(4096, 200);
  // Written after the regrown range has been read as zeros, so a mapping may already cover it. The
  // new bytes must show there too.
  file.WriteBuffer(again.data(), 4096, 4096, 10001);
  EXPECT_EQ(ReadAt(file, 4096, 4096), again);
  EXPECT_GT(file.GetMappedLength(), 0);
}

TEST(KDRDatabaseFile, SpansAndZerosGrowTheFileAsMappedReadsSeeIt) {
  TempDir dir("qbxdisk");
  TKDRDatabaseFile file;
  file.CreateAndOpenFile(dir / "db");
  const std::vector<uint8_t> start = Pattern(4096, 3);
  file.WriteBuffer(start.data(), 4096, 0, 10001);
  EXPECT_EQ(ReadAt(file, 4096, 0), start);
  const int64_t firstLength = file.GetMappedLength();
  ASSERT_GE(firstLength, 4096);

  // Grown by zeros well past the mapping, then pages written into the zeros
  // and past them in one vectored write.
  file.GrowWithZeros(firstLength + 3 * 65536 + 100, 10001);
  EXPECT_EQ(file.GetSize(), firstLength + 3 * 65536 + 100);
  EXPECT_EQ(ReadAt(file, 4096, 4096), std::vector<uint8_t>(4096, 0));
  EXPECT_EQ(ReadAt(file, 100, firstLength + 3 * 65536), std::vector<uint8_t>(100, 0));
  EXPECT_EQ(ReadAt(file, 4096, 0), start);
  const std::vector<uint8_t> a = Pattern(4096, 7), b = Pattern(4096, 8);
  const plat::WriteSpan spans[] = {{a.data(), a.size()}, {b.data(), b.size()}};
  // Placed so that the first span overwrites the last 4096 zeros and the second one lies wholly
  // behind the old end. The file therefore grows by 4096, to at + 8192.
  const int64_t at = file.GetSize() - 4096;
  file.WriteBuffers(spans, 2, at, 10001);
  EXPECT_EQ(file.GetSize(), at + 8192);
  EXPECT_EQ(file.GetPosition(), at + 8192);
  EXPECT_EQ(ReadAt(file, 4096, at), a);
  EXPECT_EQ(ReadAt(file, 4096, at + 4096), b);
  EXPECT_GE(file.GetMappedLength(), at + 8192);  // read through the mapping
  // Growing to a size the file has already writes nothing.
  file.GrowWithZeros(4096, 10001);
  EXPECT_EQ(ReadAt(file, 4096, at + 4096), b);
}

TEST(KDRDatabaseFile, AFileShortenedBehindItsBackReadsShortWithoutACrash) {
  TempDir dir("qbxdisk");
  TKDRDatabaseFile file;
  file.CreateAndOpenFile(dir / "db");
  const std::vector<uint8_t> bytes = Pattern(4 * 4096, 5);
  file.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), 0, 10001);
  // This read creates the mapping. Without it the cut below would meet plain reads and the case
  // would not be tested.
  EXPECT_EQ(ReadAt(file, 4096, 3 * 4096), std::vector<uint8_t>(bytes.begin() + 3 * 4096, bytes.end()));
  ASSERT_GT(file.GetMappedLength(), 0);
  // Another program cuts the file, past every share mode.
  ASSERT_EQ(truncate((dir / "db").c_str(), 4096 + 100), 0);
  std::vector<uint8_t> back(4096, 0xEE);
  int32_t done = -1;
  // The file now ends at 4196. A read at 12288 gets nothing and one at 4096 gets 100 bytes, both
  // reported as success. Copying from the mapping beyond the new end would raise SIGBUS, which
  // must not reach the program.
  EXPECT_TRUE(file.ReadBuffer(back.data(), 4096, 3 * 4096, &done));
  EXPECT_EQ(done, 0);
  EXPECT_TRUE(file.ReadBuffer(back.data(), 4096, 4096, &done));
  EXPECT_EQ(done, 100);
  EXPECT_TRUE(std::equal(bytes.begin() + 4096, bytes.begin() + 4196, back.begin()));
  // The file is read through its handle from then on.
  EXPECT_FALSE(file.GetMappedReads());
  EXPECT_EQ(file.GetMappedLength(), 0);
  // Data before the cut is still readable, so losing the mapping does not make the object
  // unusable.
  EXPECT_EQ(ReadAt(file, 100, 0), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100));
}

TEST(KDRDatabaseFile, ReadOnlyAccessRefusesWrites) {
  TempDir dir("qbxdisk");
  WriteFileBytes(dir / "db", {1, 2, 3, 4});
  TKDRDatabaseFile file;
  file.OpenFile(dir / "db", amReadOnly, smShareDenyNone);
  uint8_t byte = 7;
  // The caller's 4242 comes back as the error code. The prefix check stops at ErrorCode because
  // the system's number and text are not what this test is about.
  std::string message = Raises(4242, [&] { file.WriteBuffer(&byte, 1, 0, 4242); });
  EXPECT_TRUE(StartsWith(message, "Cannot Write to file: '" + (dir / "db") +
                                      "' Position = 0, Count = 1, FilePosition = 0, FileSize = 4, ErrorCode:"))
      << message;
  Raises(30370, [&] { file.SetSize(1); });
  // A refused write and a refused size change leave the handle fit for reading: the last byte, 4,
  // replaces the 7.
  file.ReadBuffer(&byte, 1, 3, 1);
  EXPECT_EQ(byte, 4);
}

TEST(KDRDatabaseFile, LostHandleIsReopenedAndTheCallRetried) {
  TempDir dir("qbxdisk");
  TKDRDatabaseFile file;
  file.CreateAndOpenFile(dir / "db");
  file.WriteBuffer("abcdef", 6, 0, 1);
  file.CloseFile();
  // Opened shared, the file is read through its handle. Held exclusively it would be mapped, and a
  // read could succeed without noticing the closed descriptor.
  file.OpenFile(dir / "db", amReadWrite, smShareDenyNone);
  // The descriptor goes bad behind the object's back, as when a share drops.
  close(file.GetHandle());
  char back[6] = {};
  file.ReadBuffer(back, 6, 0, 1);
  EXPECT_EQ(std::string(back, 6), "abcdef");
  // The handle is asked for again before each close because the reopened file may have another
  // number. A remembered one could close a descriptor that belongs to something else.
  close(file.GetHandle());
  file.WriteBuffer("XY", 2, 2, 2);
  close(file.GetHandle());
  EXPECT_EQ(file.GetSize(), 6);
  close(file.GetHandle());
  file.FlushFileBuffers();
  close(file.GetHandle());
  // The lock is retried on a new handle like the transfers. The flag checked below stays clear,
  // since a handle that could be reopened is no critical error.
  EXPECT_TRUE(file.LockByte(1, 1));
  file.ReadBuffer(back, 6, 0, 1);
  EXPECT_EQ(std::string(back, 6), "abXYef");
  EXPECT_FALSE(file.GetWasCriticalError());
  // The reopened handle still keeps its share mode.
  TKDRDatabaseFile other;
  // Had the retry reopened the file without its share mode, this exclusive open would succeed
  // beside it.
  Raises(30364, [&] { other.OpenFile(dir / "db", amReadWrite, smExclusive); });
}

TEST(KDRDatabaseFile, CriticalLockErrorReportsSuccessAndTheReadRaises) {
  TempDir dir("qbxdisk");
  WriteFileBytes(dir / "db", std::vector<uint8_t>(100, 1));
  TKDRDatabaseFile file;
  file.OpenFile(dir / "db", amReadWrite, smShareDenyNone);
  // A descriptor that still answers for the file's size but can neither lock
  // nor read: the handle looks alive and the calls fail with a critical error.
  int pathOnly = open((dir / "db").c_str(), O_PATH | O_CLOEXEC);
  ASSERT_GE(pathOnly, 0);
  // dup2 puts the O_PATH descriptor under the number the object already holds, so the object goes
  // on using it unaware. The original is then closed, as the copy keeps the file open.
  ASSERT_EQ(dup2(pathOnly, file.GetHandle()), file.GetHandle());
  close(pathOnly);
  // True here does not mean that the byte is locked. A caller that must know has to look at
  // GetWasCriticalError, or rely on the next read, which raises with the system error 9.
  EXPECT_TRUE(file.LockByte(360, 1));
  EXPECT_TRUE(file.GetWasCriticalError());
  EXPECT_TRUE(file.UnlockByte(360, 1));
  uint8_t buffer[10];
  std::string message = Raises(10464, [&] { file.ReadBuffer(buffer, 10, 20, 10464); });
  EXPECT_TRUE(StartsWith(message, "Cannot Read from file: '" + (dir / "db") + "' Position = 20, Count = 10, "))
      << message;
  EXPECT_NE(message.find("ErrorCode:9. ErrorMessage: Bad file descriptor"), std::string::npos) << message;
  // Another handle's real lock is still reported as a conflict.
  TKDRDatabaseFile holder;
  holder.OpenFile(dir / "db", amReadOnly, smShareDenyNone);
  ASSERT_TRUE(holder.LockByte(50, 1));
  EXPECT_TRUE(holder.IsByteLocked(50));
}

TEST(KDRDatabaseFile, VanishedFileRaisesAfterThreeReopenAttempts) {
  TempDir dir("qbxdisk");
  WriteFileBytes(dir / "db", std::vector<uint8_t>(100, 1));
  TKDRDatabaseFile file;
  file.OpenFile(dir / "db", amReadWrite, smShareDenyNone);
  close(file.GetHandle());
  // Removing the name after closing the descriptor makes each reopening by name fail, so the
  // retries run out instead of recovering.
  ASSERT_EQ(unlink((dir / "db").c_str()), 0);
  EXPECT_TRUE(file.LockByte(360, 1));  // the broken handle does not stop a polling loop
  uint8_t buffer[4];
  auto started = std::chrono::steady_clock::now();
  // The retries end in the caller's code, 10465, and the usual read message, so a lost file looks
  // to callers like any other failed read.
  std::string message = Raises(10465, [&] { file.ReadBuffer(buffer, 4, 0, 10465); });
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(StartsWith(message, "Cannot Read from file: '" + (dir / "db") + "' Position = 0, Count = 4, "))
      << message;
  // Three attempts, two pauses of a second between them.
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 2000);
}

TEST(KDRDatabaseFile, ByteLocksBetweenHandles) {
  TempDir dir("qbxdisk");
  WriteFileBytes(dir / "db", std::vector<uint8_t>(400, 0));
  TKDRDatabaseFile a, b;
  a.OpenFile(dir / "db", amReadWrite, smShareDenyNone);
  b.OpenFile(dir / "db", amReadOnly, smShareDenyNone);
  EXPECT_TRUE(a.LockByte(360, 1));
  EXPECT_FALSE(b.LockByte(360, 1));
  EXPECT_TRUE(b.IsByteLocked(360));
  // The region runs from 355 to 364 and contains the held byte 360. One locked byte is enough for
  // the whole region to count as locked.
  EXPECT_TRUE(b.IsRegionLocked(355, 10));
  EXPECT_TRUE(a.IsByteLocked(360));  // this handle's own lock counts as well
  EXPECT_FALSE(a.GetWasCriticalError());
  // A free range is reported free and stays free.
  EXPECT_FALSE(b.IsRegionLocked(361, 15));
  EXPECT_TRUE(a.LockByte(361, 15));
  // A handle cannot release what another one holds. The unlock by a that follows still succeeds,
  // so the failed attempt did not disturb the lock.
  EXPECT_FALSE(b.UnlockByte(361, 15));
  EXPECT_TRUE(a.UnlockByte(361, 15));
  EXPECT_FALSE(a.UnlockByte(361, 15));
  // Closing an unrelated handle of the same file keeps a's lock.
  {
    // Traditional POSIX record locks belong to the process and vanish when it closes any
    // descriptor of the file. Locks here must belong to the handle, or closing this one would
    // silently free byte 360.
    TKDRDatabaseFile c;
    c.OpenFile(dir / "db", amReadOnly, smShareDenyNone);
    c.CloseFile();
  }
  EXPECT_TRUE(b.IsByteLocked(360));
  // Closing releases what the handle still holds, so an opener that ends without unlocking does
  // not block the others.
  a.CloseFile();
  EXPECT_FALSE(b.IsByteLocked(360));
  EXPECT_TRUE(b.LockByte(360, 1));
}

// A file of Size bytes of filler with database headers (signature, HeaderSize)
// written at the given offsets.
std::vector<uint8_t> Container(size_t size, const std::vector<std::pair<size_t, int16_t>>& headers) {
  std::vector<uint8_t> bytes(size);
  // The filler runs through the lowercase letters a to w, so it cannot imitate the uppercase
  // signature. A match can come only from a header placed below.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>('a' + i % 23);
  for (auto [offset, headerSize] : headers) {
    // Bounds are checked byte by byte so that a header may be cut off by the end of the file,
    // which several cases need. The size follows the signature low byte first: 76 becomes 0x4C and
    // 0.
    for (int i = 0; i < 16 && offset + i < size; ++i) bytes[offset + i] = KDRDatabaseSignature[i];
    if (offset + 16 < size) bytes[offset + 16] = static_cast<uint8_t>(headerSize & 0xFF);
    if (offset + 17 < size) bytes[offset + 17] = static_cast<uint8_t>(headerSize >> 8);
  }
  return bytes;
}

// The headers are pairs of offset and header size. A case that finds nothing expects the offset
// -1, the value the caller's variable had before the search.
struct SignatureCase {
  const char* what;
  size_t fileSize;
  std::vector<std::pair<size_t, int16_t>> headers;
  bool found;
  int64_t offset;
};

TEST(KDRDatabaseFile, FindSignatureBehindForeignBytes) {
  // A signature counts just with the size 76 behind it, so the one at 100 with size 80 is passed
  // over and the search goes on. At 9984 the signature ends at 9999 and its size field starts at
  // 10000; at 9990 the signature itself crosses that boundary. A header at 1000 in a file of 1016
  // bytes has no size byte left, and in 1017 bytes it has one of two.
  const SignatureCase cases[] = {
      {"at the start", 1000, {{0, 76}}, true, 0},
      {"behind a short prefix", 1000, {{5, 76}}, true, 5},
      {"size field behind the first window", 30000, {{9984, 76}}, true, 9984},
      {"signature straddling two windows", 30000, {{9990, 76}}, true, 9990},
      {"straddling the second boundary", 30000, {{19975, 76}}, true, 19975},
      {"in the last short window", 20100, {{20050, 76}}, true, 20050},
      {"wrong header size is skipped", 30000, {{100, 80}, {12000, 76}}, true, 12000},
      {"first of two", 30000, {{700, 76}, {12000, 76}}, true, 700},
      {"none", 25000, {}, false, -1},
      {"only a wrong size", 25000, {{300, 75}}, false, -1},
      {"signature cut off by the end", 1016, {{1000, 76}}, false, -1},
      {"size field cut off by the end", 1017, {{1000, 76}}, false, -1},
      {"empty file", 0, {}, false, -1},
      {"size field cut off at the start", 17, {{0, 76}}, false, -1},
  };
  TempDir dir("qbxdisk");
  for (const SignatureCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(dir / "db", Container(c.fileSize, c.headers));
    TKDRDatabaseFile file;
    file.OpenFile(dir / "db", amReadOnly, smShareDenyNone);
    // An arbitrary place that is neither the start nor the end. The search reads through the file
    // and must put the position back, whether it finds something or not.
    file.SetPosition(3);
    int64_t offset = -1;
    EXPECT_EQ(file.FindSignature(offset), c.found);
    EXPECT_EQ(offset, c.offset);
    EXPECT_EQ(file.GetPosition(), 3);
  }
}

TEST(KDRDatabaseFile, DesignTimeOpeningNests) {
  TempDir dir("qbxdisk");
  TKDRDatabaseFile file;
  file.CreateAndOpenFile(dir / "db");
  file.CloseFile();
  // Takes no file name: the object still knows the one from the creation above, although it has
  // been closed since.
  file.OpenFileForDesignTime();
  file.OpenFileForDesignTime();
  EXPECT_TRUE(file.GetIsOpened());
  // Undoes one of the two openings, so the file stays open for whoever opened it first. The handle
  // goes with the last matching close.
  file.CloseFileForDesignTime();
  EXPECT_TRUE(file.GetIsOpened());
  file.CloseFileForDesignTime();
  EXPECT_FALSE(file.GetIsOpened());
}

}  // namespace
}  // namespace kdr
