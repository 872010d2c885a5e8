// Tests of the file layer: transfers, share modes and byte locks between handles
// of this process and against a second process (qbx_file_probe), deleting and
// renaming files in use, delete-on-close files and temporary names.
#include "platform/Files.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/KDRTestUtil.h"

// POSIX leaves this declaration to the program. Probe hands it to posix_spawn, which takes the
// environment as an argument, so the child starts with this process's variables.
extern char** environ;

namespace plat {
namespace {

using kdr::testutil::TempDir;

// The handle shares nothing and creates over the old file, so the call works only while nobody
// else has the file open. The handle closes on return, which leaves the file free for the opens
// that follow. A failing ASSERT leaves this helper but not the calling test.
void WriteWholeFile(const std::string& name, const std::string& content) {
  File file;
  ASSERT_TRUE(file.Open(name, FileAccess::ReadWrite, FileShare::None, FileCreation::CreateAlways));
  ASSERT_EQ(file.Write(content.data(), content.size()), static_cast<int64_t>(content.size()));
}

// Asks for read access and denies nothing, so it can look at a file that another handle still
// holds, provided that handle lets readers in. Any failed open gives "<missing>", a sharing
// violation included, which keeps it apart from the empty text of an empty file.
std::string ReadWholeFile(const std::string& name) {
  File file;
  if (!file.Open(name, FileAccess::Read, FileShare::ReadWrite, FileCreation::OpenExisting)) return "<missing>";
  std::string content(static_cast<size_t>(file.GetSize()), '\0');
  file.Read(content.data(), content.size());
  return content;
}

// The second process: commands go to its standard input, answers come back a
// line each.
class Probe {
public:
  // Connects two pipes to the child's descriptors 0 and 1 and keeps the opposite ends as streams.
  // When a step fails the constructor still returns normally, so a test has to ask Started()
  // before it sends anything.
  Probe() {
    int toChild[2], fromChild[2];
    // Close-on-exec keeps the child from inheriting spare copies of the pipe ends; the dup2
    // actions clear the flag on 0 and 1 alone. If the child held a copy of its own input's write
    // end, it would never see end of input and the wait in the destructor would hang.
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    char* argv[] = {const_cast<char*>(QBX_FILE_PROBE), nullptr};
    // posix_spawn returns the error number itself, and the pid is unspecified after a failure, so
    // it is set back to -1 for Started() and the destructor.
    if (posix_spawn(&FPid, QBX_FILE_PROBE, &actions, nullptr, argv, environ) != 0) FPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends must be closed here. While this process held the write end of the answer
    // pipe, fgets in Send would wait forever after the child's death instead of seeing end of
    // file.
    close(toChild[0]);
    close(fromChild[1]);
    FIn = fdopen(toChild[1], "w");
    FOut = fdopen(fromChild[0], "r");
  }
  // The order matters: closing FIn gives the probe end of input, and the wait relies on the probe
  // ending at that. Waiting first would leave both processes waiting for each other.
  ~Probe() {
    if (FIn) fclose(FIn);
    if (FOut) fclose(FOut);
    if (FPid > 0) waitpid(FPid, nullptr, 0);
  }
  bool Started() const { return FPid > 0 && FIn && FOut; }
  // Sends one command and returns the answer line ("ok ...", "fail <code>").
  std::string Send(const std::string& command) {
    // A stream on a pipe is fully buffered, so without the flush the command would stay in this
    // process and fgets below would block for an answer to a command never sent.
    fprintf(FIn, "%s\n", command.c_str());
    fflush(FIn);
    char line[256];
    // At end of file the caller gets a text that matches no expected answer, so a dead probe shows
    // up as a failed comparison. An answer must fit in 255 characters with its newline; the rest
    // of a longer one would be taken as the answer to the next command.
    if (!fgets(line, sizeof line, FOut)) return "<no answer>";
    std::string answer = line;
    if (!answer.empty() && answer.back() == '\n') answer.pop_back();
    return answer;
  }
  // SIGKILL cannot be caught, so the probe gets no chance to unlock or close anything itself.
  // Waiting for its end means the kernel has released its descriptors and locks when this returns.
  // The pid of -1 keeps the destructor from waiting again; no Send may follow, as nobody reads the
  // pipe any more.
  void Kill() {
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
    FPid = -1;
  }

private:
  // Positive only between a successful spawn and Kill.
  pid_t FPid = -1;
  // The two streams are named from the child's side: this process writes to FIn and reads from
  // FOut.
  FILE* FIn = nullptr;
  FILE* FOut = nullptr;
};

// Builds the probe's answer for a failure, so that error codes from the other process can be
// compared with the constants of this one.
std::string Fails(int code) { return "fail " + std::to_string(code); }

TEST(Files, TransfersLoopAndReportTheBytesMoved) {
  TempDir dir("qbxfiles");
  File file;
  ASSERT_TRUE(file.Open(dir / "data", FileAccess::ReadWrite, FileShare::None, FileCreation::CreateNew));
  std::string block(300000, '\0');
  // As 7 is odd, the pattern runs through all 256 byte values before it repeats, so data moved by
  // anything but a multiple of 256 bytes does not compare equal.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7);
  EXPECT_EQ(file.Write(block.data(), block.size()), 300000);
  EXPECT_EQ(file.GetSize(), 300000);
  // A move by 0 from the current position reads the position without changing it.
  EXPECT_EQ(file.Seek(0, SeekOrigin::Current), 300000);

  // Positioned transfers leave the current position alone.
  EXPECT_EQ(file.WriteAt("XYZ", 3, 1000), 3);
  char three[3];
  EXPECT_EQ(file.ReadAt(three, 3, 1000), 3);
  EXPECT_EQ(std::string(three, 3), "XYZ");
  EXPECT_EQ(file.Seek(0, SeekOrigin::Current), 300000);

  // Reading across the end gives the bytes that exist and keeps the rest of the buffer.
  char tail[10];
  std::memset(tail, '#', sizeof tail);
  // The file has 300000 bytes, so from 299996 just 4 remain. The fifth byte of the buffer must
  // still hold the '#' put there before.
  EXPECT_EQ(file.ReadAt(tail, 10, 299996), 4);
  EXPECT_EQ(std::memcmp(tail, block.data() + 299996, 4), 0);
  EXPECT_EQ(tail[4], '#');
  EXPECT_EQ(file.ReadAt(tail, 10, 400000), 0);

  // Writing past the end grows the file; the end can be set anywhere.
  EXPECT_EQ(file.WriteAt("!", 1, 500000), 1);
  // The byte written at offset 500000 is the last one, so the size is one more, and seeking to -1
  // from the end lands on 500000 again.
  EXPECT_EQ(file.GetSize(), 500001);
  EXPECT_EQ(file.Seek(-1, SeekOrigin::End), 500000);
  EXPECT_EQ(file.Seek(10, SeekOrigin::Begin), 10);
  // The seek above left the position at 10, so the file shrinks from 500001 to 10 bytes, and the
  // read of 20 further down gets those 10.
  EXPECT_TRUE(file.SetEndOfFile());
  EXPECT_EQ(file.GetSize(), 10);
  EXPECT_TRUE(file.Flush());
  EXPECT_TRUE(file.FlushData());
  EXPECT_EQ(file.Seek(0, SeekOrigin::Begin), 0);
  char head[20];
  EXPECT_EQ(file.Read(head, 20), 10);
  EXPECT_EQ(std::memcmp(head, block.data(), 10), 0);
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(file.Close());
  EXPECT_EQ(GetLastOSError(), ErrorInvalidHandle);
  // Reading through a closed handle is an ordinary failure with -1, not a precondition the caller
  // must check.
  EXPECT_EQ(file.Read(head, 1), -1);
}

TEST(Files, SpansAreWrittenOneAfterTheOther) {
  TempDir dir("qbxfiles");
  File file;
  ASSERT_TRUE(file.Open(dir / "data", FileAccess::ReadWrite, FileShare::ReadWrite, FileCreation::CreateNew));
  ASSERT_EQ(file.WriteAt("0123456789", 10, 0), 10);
  // More spans than one system call takes, of varied sizes, empty ones among
  // them, ending past the end of the file.
  std::vector<std::string> pieces;
  std::string expected;
  for (int i = 0; i < 150; ++i) {
    // Lengths run from 1 to 50, with 21 empty pieces among the 150. For i = 4 the length is 1 + 52
    // % 50 = 3, giving "eee"; i = 3 is empty. Even without the empty ones 129 spans remain, which
    // at 64 to a call takes three calls.
    pieces.push_back(i % 7 == 3 ? std::string() : std::string(static_cast<size_t>(1 + i * 13 % 50), static_cast<char>('a' + i % 26)));
    expected += pieces.back();
  }
  std::vector<WriteSpan> spans;
  // The spans point into the strings of pieces, so they are built after that vector has stopped
  // growing. A reallocation would move short strings, whose characters lie inside the string
  // object, and leave the pointers dangling.
  for (const std::string& piece : pieces) spans.push_back({piece.data(), piece.size()});
  EXPECT_EQ(file.WriteSpansAt(spans.data(), spans.size(), 4), static_cast<int64_t>(expected.size()));
  EXPECT_EQ(file.GetSize(), static_cast<int64_t>(4 + expected.size()));
  std::string back(4 + expected.size(), '\0');
  ASSERT_EQ(file.ReadAt(back.data(), back.size(), 0), static_cast<int64_t>(back.size()));
  // Writing from offset 4 keeps "0123" and covers "456789", so nothing but the first four old
  // bytes may show.
  EXPECT_EQ(back, "0123" + expected);
  // No spans is a successful write of nothing, while a negative offset is an error.
  EXPECT_EQ(file.WriteSpansAt(spans.data(), 0, 0), 0);
  EXPECT_EQ(file.WriteSpansAt(spans.data(), 1, -1), -1);

  File reader;
  ASSERT_TRUE(reader.Open(dir / "data", FileAccess::Read, FileShare::ReadWrite, FileCreation::OpenExisting));
  EXPECT_EQ(reader.WriteSpansAt(spans.data(), spans.size(), 0), -1);
}

TEST(Files, AccessOfTheHandleIsEnforced) {
  TempDir dir("qbxfiles");
  WriteWholeFile(dir / "f", "abc");
  File reader;
  ASSERT_TRUE(reader.Open(dir / "f", FileAccess::Read, FileShare::ReadWrite, FileCreation::OpenExisting));
  EXPECT_EQ(reader.WriteAt("x", 1, 0), -1);
  EXPECT_FALSE(reader.SetEndOfFile());
  File writer;
  ASSERT_TRUE(writer.Open(dir / "f", FileAccess::Write, FileShare::ReadWrite, FileCreation::OpenExisting));
  char c;
  EXPECT_EQ(writer.ReadAt(&c, 1, 0), -1);
  EXPECT_EQ(writer.WriteAt("x", 1, 0), 1);
  // The byte written through one handle is seen through the other at once, with no flush or close
  // between them.
  EXPECT_EQ(reader.ReadAt(&c, 1, 0), 1);
  EXPECT_EQ(c, 'x');
}

TEST(Files, CreationDispositions) {
  TempDir dir("qbxfiles");
  File file;
  EXPECT_FALSE(file.Open(dir / "missing", FileAccess::Read, FileShare::ReadWrite, FileCreation::OpenExisting));
  EXPECT_EQ(GetLastOSError(), ENOENT);
  WriteWholeFile(dir / "f", "old content");
  EXPECT_FALSE(file.Open(dir / "f", FileAccess::ReadWrite, FileShare::None, FileCreation::CreateNew));
  EXPECT_EQ(GetLastOSError(), EEXIST);
  ASSERT_TRUE(file.Open(dir / "f", FileAccess::ReadWrite, FileShare::None, FileCreation::CreateAlways));
  EXPECT_EQ(file.GetSize(), 0);
  // The object is still open from the statement before, and Open needs a closed handle, so this
  // returns false. The Close that follows makes it usable for the next case.
  EXPECT_FALSE(file.Open(dir / "f", FileAccess::Read, FileShare::None, FileCreation::OpenExisting));
  file.Close();
  // On Linux a plain read-only open() of a folder succeeds, so this error depends on the file
  // layer turning folders away itself.
  EXPECT_FALSE(file.Open(dir.Path(), FileAccess::Read, FileShare::ReadWrite, FileCreation::OpenExisting));
  EXPECT_EQ(GetLastOSError(), EISDIR);
}

// One pair of opens: the first handle stays open while the second is tried. The second opens when
// neither side asks for an access that the other denies.
struct ShareCase {
  FileAccess firstAccess;
  FileShare firstShare;
  FileAccess secondAccess;
  FileShare secondShare;
  bool secondOpens;
};

TEST(Files, ShareModesBetweenHandlesOfOneProcess) {
  using A = FileAccess;
  using S = FileShare;
  // The rule is tested in both directions. In the fifth row the second handle asks for writing,
  // which the first denies. In the seventh the first grants everything, but the second would deny
  // writing to a handle that already writes, so it is the newcomer that fails.
  const ShareCase cases[] = {
      {A::ReadWrite, S::None, A::Read, S::ReadWrite, false},       // exclusive blocks everything
      {A::Read, S::ReadWrite, A::ReadWrite, S::None, false},       // exclusive needs the file free
      {A::ReadWrite, S::ReadWrite, A::ReadWrite, S::ReadWrite, true},  // deny-none both sides
      {A::ReadWrite, S::Read, A::Read, S::ReadWrite, true},        // deny-write lets readers in
      {A::ReadWrite, S::Read, A::Write, S::ReadWrite, false},      // ... but no writer
      {A::Read, S::Read, A::Read, S::Read, true},                  // two deny-write readers
      {A::ReadWrite, S::ReadWrite, A::Read, S::Read, false},       // cannot deny write to a writer
      {A::Read, S::ReadWrite, A::Read, S::Read, true},             // may deny write to a reader
      {A::ReadWrite, S::Write, A::Write, S::ReadWrite, true},      // deny-read lets writers in
      {A::ReadWrite, S::Write, A::Read, S::ReadWrite, false},      // ... but no reader
  };
  TempDir dir("qbxfiles");
  WriteWholeFile(dir / "f", "x");
  int index = 0;
  for (const ShareCase& c : cases) {
    // Puts the row's index, counted from 0, into failure messages, as the assertions are the same
    // lines for all rows.
    SCOPED_TRACE(index++);
    // Declared inside the loop so that both handles close at the end of a round; otherwise the
    // locks of one row would decide the next.
    File first, second;
    ASSERT_TRUE(first.Open(dir / "f", c.firstAccess, c.firstShare, FileCreation::OpenExisting));
    EXPECT_EQ(second.Open(dir / "f", c.secondAccess, c.secondShare, FileCreation::OpenExisting), c.secondOpens);
    if (!c.secondOpens) {
      EXPECT_EQ(GetLastOSError(), ErrorSharingViolation);
    }
  }
  // Once the handles are closed the file is free again.
  File exclusive;
  EXPECT_TRUE(exclusive.Open(dir / "f", FileAccess::ReadWrite, FileShare::None, FileCreation::OpenExisting));
}

TEST(Files, AFileInUseIsNeitherDeletedNorRenamedNorCreatedOver) {
  TempDir dir("qbxfiles");
  WriteWholeFile(dir / "f", "keep me");
  {
    File user;
    // Sharing reading and writing does not extend to deletion: there is no share mode for it, so
    // even this most generous handle blocks the calls below.
    ASSERT_TRUE(user.Open(dir / "f", FileAccess::Read, FileShare::ReadWrite, FileCreation::OpenExisting));
    EXPECT_FALSE(DeleteFile(dir / "f"));
    EXPECT_EQ(GetLastOSError(), ErrorSharingViolation);
    EXPECT_FALSE(RenameFile(dir / "f", dir / "g"));
    EXPECT_EQ(GetLastOSError(), ErrorSharingViolation);
    File creator;
    EXPECT_FALSE(creator.Open(dir / "f", FileAccess::ReadWrite, FileShare::None, FileCreation::CreateAlways));
    // Not even when the share modes of both sides would allow it.
    EXPECT_FALSE(
        creator.Open(dir / "f", FileAccess::ReadWrite, FileShare::ReadWrite, FileCreation::CreateAlways));
    EXPECT_EQ(GetLastOSError(), ErrorSharingViolation);
    EXPECT_FALSE(creator.Open(dir / "f", FileAccess::ReadWrite, FileShare::ReadWrite, FileCreation::OpenExisting,
                              FileFlags::DeleteOnClose));
    // Read while user is still open, this shows that the refused create-always attempts stopped
    // before emptying the file.
    EXPECT_EQ(ReadWholeFile(dir / "f"), "keep me");
    EXPECT_FALSE(FileExists(dir / "g"));
  }
  WriteWholeFile(dir / "other", "other");
  // Neither file is open now, so the refusal comes from the existing target alone, and the error
  // is EEXIST instead of a sharing violation.
  EXPECT_FALSE(RenameFile(dir / "f", dir / "other"));
  EXPECT_EQ(GetLastOSError(), EEXIST);
  EXPECT_EQ(ReadWholeFile(dir / "other"), "other");
  EXPECT_TRUE(RenameFile(dir / "f", dir / "g"));
  EXPECT_EQ(ReadWholeFile(dir / "g"), "keep me");
  EXPECT_FALSE(FileExists(dir / "f"));
  EXPECT_TRUE(DeleteFile(dir / "g"));
  EXPECT_FALSE(FileExists(dir / "g"));
  EXPECT_FALSE(DeleteFile(dir / "g"));
  EXPECT_EQ(GetLastOSError(), ENOENT);
}

TEST(Files, ReplaceMovesOverAFreeTargetInOneStep) {
  TempDir dir("qbxfiles");
  WriteWholeFile(dir / "new", "new bytes");
  WriteWholeFile(dir / "old", "old bytes");
  {
    // Neither side is replaced or moved while a handle holds it.
    File user;
    ASSERT_TRUE(user.Open(dir / "old", FileAccess::Read, FileShare::ReadWrite, FileCreation::OpenExisting));
    // The target is the busy side here; after the Close and the new Open below it is the source.
    // Both sides have to be free.
    EXPECT_FALSE(ReplaceFile(dir / "new", dir / "old"));
    EXPECT_EQ(GetLastOSError(), ErrorSharingViolation);
    ASSERT_TRUE(user.Close());
    ASSERT_TRUE(user.Open(dir / "new", FileAccess::Read, FileShare::ReadWrite, FileCreation::OpenExisting));
    EXPECT_FALSE(ReplaceFile(dir / "new", dir / "old"));
    EXPECT_EQ(GetLastOSError(), ErrorSharingViolation);
  }
  EXPECT_EQ(ReadWholeFile(dir / "old"), "old bytes");
  EXPECT_EQ(ReadWholeFile(dir / "new"), "new bytes");

  EXPECT_TRUE(ReplaceFile(dir / "new", dir / "old"));
  EXPECT_EQ(ReadWholeFile(dir / "old"), "new bytes");
  EXPECT_FALSE(FileExists(dir / "new"));
  // A missing target is made; a missing source fails and changes nothing.
  EXPECT_TRUE(ReplaceFile(dir / "old", dir / "moved"));
  EXPECT_EQ(ReadWholeFile(dir / "moved"), "new bytes");
  EXPECT_FALSE(ReplaceFile(dir / "old", dir / "moved"));
  EXPECT_EQ(GetLastOSError(), ENOENT);
  EXPECT_EQ(ReadWholeFile(dir / "moved"), "new bytes");
}

TEST(Files, FolderFlushAndFreeSpace) {
  TempDir dir("qbxfiles");
  WriteWholeFile(dir / "f", "x");
  EXPECT_TRUE(FlushFolder(dir / "f"));
  // Just the folder part of the name is used, so the file itself need not exist, but the folder
  // must.
  EXPECT_TRUE(FlushFolder(dir / "not-yet"));
  EXPECT_FALSE(FlushFolder(dir / "no-such-folder/f"));
  EXPECT_EQ(GetLastOSError(), ENOENT);

  const int64_t free = GetDiskFreeSpace(dir.Path());
  EXPECT_GT(free, 0);
  // A file, and a name not made yet, count by the file system they are on.
  EXPECT_GT(GetDiskFreeSpace(dir / "f"), 0);
  EXPECT_GT(GetDiskFreeSpace(dir / "not-yet"), 0);
  // A missing name falls back to its folder one level up; when that is missing too there is no
  // answer.
  EXPECT_EQ(GetDiskFreeSpace(dir / "no-such-folder/f"), -1);
  EXPECT_EQ(GetDiskFreeSpace(""), -1);
}

TEST(Files, DeleteOnCloseFileLeavesTheFolderAtOnce) {
  TempDir dir("qbxfiles");
  // Of the four letters given, three are used. The length checked below adds up as 1 for the
  // slash, 3 for "KDR", 4 hex digits and 4 for ".tmp".
  std::string name = GetTempFileName(dir.Path(), "KDRX");
  ASSERT_FALSE(name.empty());
  // With a start position of 0, rfind can match nowhere but at the beginning, which makes this a
  // prefix test.
  EXPECT_EQ(name.rfind(dir.Path() + "/KDR", 0), 0u) << name;
  EXPECT_EQ(name.size(), dir.Path().size() + 1 + 3 + 4 + 4);
  EXPECT_TRUE(FileExists(name));
  File temp;
  ASSERT_TRUE(temp.Open(name, FileAccess::ReadWrite, FileShare::None, FileCreation::CreateAlways,
                        FileFlags::DeleteOnClose));
  // The name is gone while the handle is still open. The file lives on without a name until its
  // last descriptor closes, so the write and read below still work.
  EXPECT_TRUE(dir.Names().empty());
  EXPECT_EQ(temp.Write("spill", 5), 5);
  char back[5];
  EXPECT_EQ(temp.ReadAt(back, 5, 0), 5);
  EXPECT_EQ(std::string(back, 5), "spill");
}

TEST(Files, TemporaryNamesAreNewFilesInTheTemporaryFolder) {
  std::string folder = GetTempPath();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  TempDir dir("qbxfiles");
  std::string a = GetTempFileName(dir.Path(), "KDR");
  // The folder may be given with or without its final slash; both files end up in the same place.
  std::string b = GetTempFileName(dir.Path() + "/", "KDR");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  // The names come with real files. Creating the file is what reserves the name, so a second call
  // cannot get the same one.
  EXPECT_EQ(dir.Names().size(), 2u);
  EXPECT_EQ(ReadWholeFile(a), "");
  EXPECT_TRUE(GetTempFileName(dir / "no-such-folder", "KDR").empty());
  EXPECT_EQ(GetLastOSError(), ENOENT);
}

TEST(Files, ReadOnlyAttribute) {
  TempDir dir("qbxfiles");
  WriteWholeFile(dir / "f", "x");
  EXPECT_FALSE(FileIsReadOnly(dir / "f"));
  ASSERT_EQ(chmod((dir / "f").c_str(), 0444), 0);
  // The expectation must hold for root too, who may write a 0444 file all the same, so the answer
  // has to come from the permission bits and not from an access attempt.
  EXPECT_TRUE(FileIsReadOnly(dir / "f"));
  EXPECT_TRUE(ClearFileReadOnly(dir / "f"));
  EXPECT_FALSE(FileIsReadOnly(dir / "f"));
  // A missing file also gives false, so false does not mean that the file can be written.
  EXPECT_FALSE(FileIsReadOnly(dir / "missing"));
}

TEST(Files, ByteLocksBelongToTheHandle) {
  TempDir dir("qbxfiles");
  WriteWholeFile(dir / "f", "");
  File a, b;
  ASSERT_TRUE(a.Open(dir / "f", FileAccess::ReadWrite, FileShare::ReadWrite, FileCreation::OpenExisting));
  ASSERT_TRUE(b.Open(dir / "f", FileAccess::ReadWrite, FileShare::ReadWrite, FileCreation::OpenExisting));

  // Covers bytes 100 to 103. So 103 collides, 90 to 109 collides, and 104 is the first free byte
  // after it.
  EXPECT_TRUE(a.LockRange(100, 4));
  // Another handle of the same process conflicts, on any overlap.
  EXPECT_FALSE(b.LockRange(103, 1));
  EXPECT_EQ(GetLastOSError(), ErrorLockViolation);
  EXPECT_FALSE(b.LockRange(90, 20));
  EXPECT_TRUE(b.LockRange(104, 1));  // adjacent bytes are free
  // The same handle cannot take an overlapping range again.
  EXPECT_FALSE(a.LockRange(101, 1));
  EXPECT_EQ(GetLastOSError(), ErrorLockViolation);
  // Bytes 99 and 100 to 103 are now held as two separate entries. The kernel would join such
  // neighbours into one lock, but each range still has to be released as it was taken.
  EXPECT_TRUE(a.LockRange(99, 1));
  // Only a range held exactly can be unlocked.
  EXPECT_FALSE(a.UnlockRange(100, 1));
  EXPECT_EQ(GetLastOSError(), ErrorNotLocked);
  EXPECT_FALSE(a.UnlockRange(104, 1));  // held by b
  EXPECT_FALSE(b.UnlockRange(100, 4));
  EXPECT_TRUE(a.UnlockRange(100, 4));
  EXPECT_FALSE(a.UnlockRange(100, 4));
  EXPECT_TRUE(b.LockRange(100, 4));
  // Locks past the end of the file are fine; ranges into the share-lock area are not.
  EXPECT_TRUE(a.LockRange(1'000'000'000'000, 1));
  // A byte lock in this area would look like the mark of an open handle, so the range is refused
  // as a bad argument, not as a conflict.
  EXPECT_FALSE(a.LockRange(ShareLockBase, 1));
  EXPECT_EQ(GetLastOSError(), EINVAL);
  // For fcntl a length of 0 means everything from the offset onward, which would reach the share
  // locks, so an empty range must be refused.
  EXPECT_FALSE(a.LockRange(5, 0));
  // Closing a handle releases its locks and only its locks.
  EXPECT_TRUE(b.Close());
  File c;
  ASSERT_TRUE(c.Open(dir / "f", FileAccess::ReadWrite, FileShare::ReadWrite, FileCreation::OpenExisting));
  // This needs both ranges that b held, 100 to 103 and 104, while byte 99 still belongs to a.
  EXPECT_TRUE(c.LockRange(100, 5));
  EXPECT_FALSE(c.LockRange(99, 1));
  EXPECT_FALSE(a.LockRange(100, 1));
}

// A handle that shares nothing is alone on its file: its byte locks keep
// every rule of the lock table, and take no kernel lock that another
// descriptor could see.
TEST(Files, ExclusiveHandleKeepsItsByteLocksInItsTable) {
  TempDir dir("qbxfiles");
  WriteWholeFile(dir / "f", "");
  File alone;
  ASSERT_TRUE(alone.Open(dir / "f", FileAccess::ReadWrite, FileShare::None, FileCreation::OpenExisting));
  EXPECT_TRUE(alone.LockRange(360, 1));
  EXPECT_FALSE(alone.LockRange(360, 1));
  EXPECT_EQ(GetLastOSError(), ErrorLockViolation);
  // Bytes 355 to 364 include 360, so the overlap is found although the start and length differ.
  EXPECT_FALSE(alone.LockRange(355, 10));
  EXPECT_TRUE(alone.LockRange(361, 4));
  EXPECT_FALSE(alone.UnlockRange(361, 1));
  EXPECT_EQ(GetLastOSError(), ErrorNotLocked);
  // A plain open() goes past the share check, which would refuse a second File here, and gives an
  // independent view of the kernel's locks.
  int raw = open((dir / "f").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(raw, 0);
  // The braces also zero l_pid, which the F_OFD commands require to be 0.
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  // The query spans offsets 0 to 999. That includes the locked bytes 360 to 364 but stays far
  // below ShareLockBase, where the handle's share locks would be reported.
  probe.l_start = 0;
  probe.l_len = 1000;
  ASSERT_EQ(fcntl(raw, F_OFD_GETLK, &probe), 0);
  // F_UNLCK is the kernel's answer that nothing stands in the way of the lock asked about.
  EXPECT_EQ(probe.l_type, F_UNLCK);
  close(raw);
  EXPECT_TRUE(alone.UnlockRange(360, 1));
  EXPECT_TRUE(alone.LockRange(360, 1));
  // Closed and opened shared, the same ranges are kernel locks again.
  ASSERT_TRUE(alone.Close());
  File a, b;
  ASSERT_TRUE(a.Open(dir / "f", FileAccess::ReadWrite, FileShare::ReadWrite, FileCreation::OpenExisting));
  ASSERT_TRUE(b.Open(dir / "f", FileAccess::ReadWrite, FileShare::ReadWrite, FileCreation::OpenExisting));
  EXPECT_TRUE(a.LockRange(360, 1));
  EXPECT_FALSE(b.LockRange(360, 1));
}

TEST(Files, ReadOnlyHandlesLockExclusivelyToo) {
  TempDir dir("qbxfiles");
  WriteWholeFile(dir / "f", "");
  File reader1, reader2, writer;
  ASSERT_TRUE(reader1.Open(dir / "f", FileAccess::Read, FileShare::ReadWrite, FileCreation::OpenExisting));
  ASSERT_TRUE(reader2.Open(dir / "f", FileAccess::Read, FileShare::ReadWrite, FileCreation::OpenExisting));
  ASSERT_TRUE(writer.Open(dir / "f", FileAccess::ReadWrite, FileShare::ReadWrite, FileCreation::OpenExisting));
  EXPECT_TRUE(reader1.LockRange(10, 2));
  // Two kernel read locks would be granted side by side, so this refusal depends on the extra test
  // that LockRange makes for handles without write access.
  EXPECT_FALSE(reader2.LockRange(11, 1));
  EXPECT_FALSE(writer.LockRange(10, 1));
  EXPECT_TRUE(writer.LockRange(20, 1));
  EXPECT_FALSE(reader2.LockRange(20, 1));
  EXPECT_FALSE(reader1.LockRange(20, 1));
  EXPECT_TRUE(reader1.UnlockRange(10, 2));
  EXPECT_TRUE(reader2.LockRange(10, 1));
  EXPECT_FALSE(writer.LockRange(10, 1));
}

TEST(Files, ClosingAnUnrelatedDescriptorKeepsTheLocks) {
  TempDir dir("qbxfiles");
  WriteWholeFile(dir / "f", "");
  File holder, other;
  ASSERT_TRUE(holder.Open(dir / "f", FileAccess::ReadWrite, FileShare::ReadWrite, FileCreation::OpenExisting));
  ASSERT_TRUE(holder.LockRange(7, 1));
  // With ordinary process-owned fcntl locks, closing this descriptor would drop all of the
  // process's locks on the file, and the last check would then succeed in locking byte 7.
  int raw = open((dir / "f").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(raw, 0);
  close(raw);
  {
    File shortLived;
    ASSERT_TRUE(shortLived.Open(dir / "f", FileAccess::Read, FileShare::ReadWrite, FileCreation::OpenExisting));
  }
  ASSERT_TRUE(other.Open(dir / "f", FileAccess::ReadWrite, FileShare::ReadWrite, FileCreation::OpenExisting));
  EXPECT_FALSE(other.LockRange(7, 1));
}

TEST(Files, MovedHandleKeepsItsFileAndLocks) {
  TempDir dir("qbxfiles");
  WriteWholeFile(dir / "f", "");
  File a;
  ASSERT_TRUE(a.Open(dir / "f", FileAccess::ReadWrite, FileShare::ReadWrite, FileCreation::OpenExisting));
  ASSERT_TRUE(a.LockRange(3, 1));
  File b(std::move(a));
  EXPECT_FALSE(a.IsOpen());
  EXPECT_TRUE(b.IsOpen());
  // The refusal comes from the moved table: for the kernel this is the same open file description,
  // which may lock its own byte again.
  EXPECT_FALSE(b.LockRange(3, 1));
  EXPECT_TRUE(b.UnlockRange(3, 1));
}

// Gives each test its own folder, file and second process. FProbe is declared last and so
// destroyed first, which means the probe has ended before the folder goes away.
class FilesTwoProcesses : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FProbe.Started());
    FName = FDir / "shared";
    WriteWholeFile(FName, "shared data");
  }
  TempDir FDir{"qbxfiles"};
  std::string FName;
  Probe FProbe;
};

TEST_F(FilesTwoProcesses, ExclusiveOpenBlocksASecondOpen) {
  ASSERT_EQ(FProbe.Send("open " + FName + " rw none existing"), "ok 0");
  File mine;
  EXPECT_FALSE(mine.Open(FName, FileAccess::Read, FileShare::ReadWrite, FileCreation::OpenExisting));
  EXPECT_EQ(GetLastOSError(), ErrorSharingViolation);
  EXPECT_FALSE(DeleteFile(FName));
  EXPECT_FALSE(RenameFile(FName, FDir / "moved"));
  ASSERT_EQ(FProbe.Send("close 0"), "ok");
  ASSERT_TRUE(mine.Open(FName, FileAccess::ReadWrite, FileShare::None, FileCreation::OpenExisting));
  EXPECT_EQ(FProbe.Send("open " + FName + " r rw existing"), Fails(ErrorSharingViolation));
  mine.Close();
  ASSERT_TRUE(mine.Open(FName, FileAccess::ReadWrite, FileShare::ReadWrite, FileCreation::OpenExisting));
  // The probe numbers its handles in the order they are opened and does not reuse 0 after its
  // close, so this one is 1.
  EXPECT_EQ(FProbe.Send("open " + FName + " rw rw existing"), "ok 1");
  // The handle here shares everything, yet creating over the file needs it free of all handles;
  // the content read next must be unchanged.
  EXPECT_EQ(FProbe.Send("open " + FName + " rw none always"), Fails(ErrorSharingViolation));
  EXPECT_EQ(ReadWholeFile(FName), "shared data");
}

TEST_F(FilesTwoProcesses, HeldByteIsSeenFromTheOtherProcessAndOtherHandles) {
  File mine, second;
  ASSERT_TRUE(mine.Open(FName, FileAccess::ReadWrite, FileShare::ReadWrite, FileCreation::OpenExisting));
  // Read-only on purpose: it takes the other way of locking, and must see the probe's locks just
  // as the writing handle does.
  ASSERT_TRUE(second.Open(FName, FileAccess::Read, FileShare::ReadWrite, FileCreation::OpenExisting));
  ASSERT_EQ(FProbe.Send("open " + FName + " rw rw existing"), "ok 0");
  ASSERT_EQ(FProbe.Send("open " + FName + " r rw existing"), "ok 1");

  ASSERT_TRUE(mine.LockRange(360, 1));
  EXPECT_EQ(FProbe.Send("lock 0 360 1"), Fails(ErrorLockViolation));
  EXPECT_EQ(FProbe.Send("lock 1 350 20"), Fails(ErrorLockViolation));
  EXPECT_EQ(FProbe.Send("lock 0 361 1"), "ok");

  // The probe's lock is seen by both of this process's handles.
  EXPECT_FALSE(mine.LockRange(361, 1));
  EXPECT_FALSE(second.LockRange(361, 1));
  // A lock of the probe's second handle conflicts with its first.
  EXPECT_EQ(FProbe.Send("lock 1 361 1"), Fails(ErrorLockViolation));
  EXPECT_EQ(FProbe.Send("lock 1 376 1"), "ok");
  EXPECT_FALSE(mine.LockRange(376, 1));

  ASSERT_TRUE(mine.UnlockRange(360, 1));
  EXPECT_EQ(FProbe.Send("lock 1 360 1"), "ok");
  // Byte 360 is held by the probe's other handle, 1. Being in the same process gives handle 0 no
  // right to release it.
  EXPECT_EQ(FProbe.Send("unlock 0 360 1"), Fails(ErrorNotLocked));
  EXPECT_EQ(FProbe.Send("close 1"), "ok");
  // Closing the probe's handle 1 freed 360 and 376 together, without an unlock for either.
  EXPECT_TRUE(second.LockRange(360, 1));
  EXPECT_TRUE(second.LockRange(376, 1));
}

TEST_F(FilesTwoProcesses, KilledProcessReleasesItsLocksAndOpens) {
  // The probe shares reading but denies writing, so the reader below gets in and the writer is
  // refused as long as the probe lives.
  ASSERT_EQ(FProbe.Send("open " + FName + " rw r existing"), "ok 0");
  ASSERT_EQ(FProbe.Send("lock 0 5 1"), "ok");
  File mine;
  ASSERT_TRUE(mine.Open(FName, FileAccess::Read, FileShare::ReadWrite, FileCreation::OpenExisting));
  EXPECT_FALSE(mine.LockRange(5, 1));
  File writer;
  EXPECT_FALSE(writer.Open(FName, FileAccess::ReadWrite, FileShare::ReadWrite, FileCreation::OpenExisting));
  FProbe.Kill();
  // No retry is needed, as Kill has already waited for the process to end.
  EXPECT_TRUE(mine.LockRange(5, 1));
  EXPECT_TRUE(writer.Open(FName, FileAccess::ReadWrite, FileShare::ReadWrite, FileCreation::OpenExisting));
}

TEST_F(FilesTwoProcesses, ClosingAnUnrelatedDescriptorKeepsTheLocks) {
  ASSERT_EQ(FProbe.Send("open " + FName + " rw rw existing"), "ok 0");
  ASSERT_EQ(FProbe.Send("lock 0 42 1"), "ok");
  ASSERT_EQ(FProbe.Send("rawopen " + FName), "ok");
  ASSERT_EQ(FProbe.Send("rawclose"), "ok");
  ASSERT_EQ(FProbe.Send("open " + FName + " r rw existing"), "ok 1");
  ASSERT_EQ(FProbe.Send("close 1"), "ok");
  File mine;
  ASSERT_TRUE(mine.Open(FName, FileAccess::ReadWrite, FileShare::ReadWrite, FileCreation::OpenExisting));
  // The lock was taken, and the other descriptors closed, in the probe, so this checks from
  // outside that the lock outlived those closes. It goes with handle 0 itself.
  EXPECT_FALSE(mine.LockRange(42, 1));
  ASSERT_EQ(FProbe.Send("close 0"), "ok");
  EXPECT_TRUE(mine.LockRange(42, 1));
}

}  // namespace
}  // namespace plat
