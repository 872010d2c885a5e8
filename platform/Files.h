// Files: the operating-system file services of the engine — file handles with the
// share modes and byte-range locks of the system the engine was written for,
// deleting, renaming, the temporary folder, unique temporary names and
// delete-on-close files.
//
// How the Windows semantics are kept on Linux (local file systems):
//
// * One handle is one open() (always O_CLOEXEC), that is one open file
//   description. All locks below are open-file-description locks (F_OFD_SETLK),
//   so they belong to the handle, never to the process: closing another
//   descriptor of the same file keeps them, two handles of one process conflict
//   with each other exactly like handles of two processes, and the kernel drops
//   them when the handle is closed or its process dies.
//
// * Share modes. Every open handle holds shared (read) locks on a reserved
//   byte range at the far end of the lock space (ShareLockBase, beyond any real
//   file offset):
//     ShareLockBase + 0  the handle is open
//     ShareLockBase + 1  the handle has read access
//     ShareLockBase + 2  the handle has write access
//     ShareLockBase + 3  the handle denies read access to others
//     ShareLockBase + 4  the handle denies write access to others
//   A new handle may open the file when nobody denies an access it asks for and
//   it denies no access that somebody has; the test is F_OFD_GETLK with a write
//   lock, which sees every lock of every other open file description. The test
//   and the taking of the share locks run under a short exclusive flock() on the
//   file (the "gate"), so two openers cannot both pass; after taking the gate
//   the opener makes sure the path still names the inode it opened (a delete or
//   rename may have run in between) and starts over otherwise.
//
// * Deleting, renaming, creating over a file and opening delete-on-close need
//   the file free of every other handle (handles never grant delete sharing):
//   under the gate, any lock on ShareLockBase + 0 makes them fail with
//   ErrorSharingViolation; a file in use is never unlinked, replaced or
//   emptied, whatever share modes its handles grant. Create-always over an
//   existing free file truncates it in place.
//
// * A child made by fork() shares the parent's open file descriptions, and so
//   their locks, until it execs; every descriptor is close-on-exec.
//
// * Byte locks (LockRange/UnlockRange) are exclusive and never wait. A handle
//   keeps a table of the ranges it holds: a range overlapping one it already
//   holds fails with ErrorLockViolation (the kernel would merge it silently),
//   and unlocking fails with ErrorNotLocked unless exactly that range is held.
//   A handle without write access cannot take a kernel write lock; it takes a
//   read lock instead, after testing under the gate that nobody else holds any
//   lock on the range, which is as exclusive as a write lock against every
//   other handle. A handle that shares nothing is the only handle on its file,
//   so its table alone holds its byte locks, without kernel locks (a file
//   opened exclusively pays no system call for them). Locks are advisory:
//   reading and writing locked bytes through other handles is not refused.
//
// * Delete-on-close files are unlinked right after they are opened, so they
//   never outlive the handle, even when the process is killed.
//
// * Failures return false (or -1) and leave the operating-system error code
//   (an errno value) for GetLastOSError, like the system's last-error value.
//
// A handle is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace plat {

// Operating-system error codes given by GetLastOSError in the cases that the
// engine tells apart.
extern const int ErrorSharingViolation;  // the file is open through a handle that forbids this
extern const int ErrorLockViolation;     // the range is locked through another handle (or this one)
extern const int ErrorNotLocked;         // unlocking a range that the handle does not hold
extern const int ErrorInvalidHandle;     // the operation needs an open handle

// The error code of the last failing call of this thread; SetLastOSError sets it.
int GetLastOSError();
void SetLastOSError(int code);
// The system's message text of an error code.
std::string SysErrorMessage(int code);

// What a handle may do with the file.
enum class FileAccess : uint8_t { Read = 1, Write = 2, ReadWrite = 3 };
// What other handles may do with the file while this handle is open.
enum class FileShare : uint8_t { None = 0, Read = 1, Write = 2, ReadWrite = 3 };
// What happens when the file does or does not exist.
enum class FileCreation : uint8_t {
  CreateNew,     // create; fails when the file exists
  CreateAlways,  // create, or empty an existing file
  OpenExisting,  // open; fails when the file does not exist
};
// Further properties of a handle.
enum class FileFlags : uint8_t {
  None = 0,
  DeleteOnClose = 1,   // the file disappears with the handle
  SequentialScan = 2,  // reads mostly run from start to end (a hint)
};
constexpr FileFlags operator|(FileFlags a, FileFlags b) {
  return static_cast<FileFlags>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr bool HasFlag(FileFlags set, FileFlags flag) {
  return (static_cast<uint8_t>(set) & static_cast<uint8_t>(flag)) != 0;
}

enum class SeekOrigin : uint8_t { Begin = 0, Current = 1, End = 2 };

// First offset of the lock space that holds the share-mode locks; byte locks
// of callers must end before it.
constexpr int64_t ShareLockBase = INT64_MAX - 63;

// One piece of a vectored write: Size bytes at Data.
struct WriteSpan {
  const void* Data;
  size_t Size;
};

// An operating-system file handle with share modes and byte locks.
class File {
public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  // Opens or creates FileName; the handle must be closed. False on failure
  // (ErrorSharingViolation when the share modes forbid it).
  bool Open(const std::string& FileName, FileAccess Access, FileShare Share, FileCreation Creation,
            FileFlags Flags = FileFlags::None);
  // Closes the handle; its locks go with it. False when it was not open or
  // the close failed (the handle is closed either way).
  bool Close();

  bool IsOpen() const { return FFd >= 0; }
  // The descriptor, negative while closed.
  int GetHandle() const { return FFd; }
  const std::string& GetFileName() const { return FFileName; }
  FileAccess GetAccess() const { return FAccess; }
  FileShare GetShare() const { return FShare; }

  // Reads up to Count bytes at the current position and advances it; fewer
  // bytes only at the end of the file. Result: bytes read, or -1.
  int64_t Read(void* Buffer, size_t Count);
  // Writes Count bytes at the current position and advances it. Result: bytes
  // written (Count unless the device is full), or -1.
  int64_t Write(const void* Buffer, size_t Count);
  // Positioned forms: like Read and Write at Offset; the current position is
  // not moved.
  int64_t ReadAt(void* Buffer, size_t Count, int64_t Offset);
  int64_t WriteAt(const void* Buffer, size_t Count, int64_t Offset);
  // Writes the Count spans one after the other from Offset, in as few system
  // calls as the system allows (one for up to 64 spans). Result: bytes
  // written (their total unless the device is full), or -1.
  int64_t WriteSpansAt(const WriteSpan* Spans, size_t Count, int64_t Offset);
  // Moves the current position; result: the new position, or -1.
  int64_t Seek(int64_t Offset, SeekOrigin Origin);
  // The file's size in bytes, or -1.
  int64_t GetSize();
  // Makes the current position the end of the file.
  bool SetEndOfFile();
  // Forces the file's data and metadata to the storage device (fsync).
  bool Flush();
  // Forces the file's data to the storage device, with the metadata needed to
  // read it back (its size), but not its times (fdatasync).
  bool FlushData();

  // Exclusive lock of Count bytes at Offset; never waits. False with
  // ErrorLockViolation when any part of the range is locked through another
  // handle or already through this one.
  bool LockRange(int64_t Offset, int64_t Count);
  // Releases exactly a range taken by LockRange; ErrorNotLocked otherwise.
  bool UnlockRange(int64_t Offset, int64_t Count);
  // The ranges this handle holds (offset, count).
  const std::vector<std::pair<int64_t, int64_t>>& GetLockedRanges() const { return FLocks; }

private:
  bool CanWrite() const { return (static_cast<uint8_t>(FAccess) & 2) != 0; }
  bool CanRead() const { return (static_cast<uint8_t>(FAccess) & 1) != 0; }

  int FFd = -1;
  std::string FFileName;
  FileAccess FAccess = FileAccess::Read;
  FileShare FShare = FileShare::None;
  bool FKernelWriteLocks = false;  // the descriptor is open for writing
  std::vector<std::pair<int64_t, int64_t>> FLocks;
};

// Deletes a file that no handle holds open (ErrorSharingViolation otherwise).
bool DeleteFile(const std::string& FileName);
// Moves a file that no handle holds open to NewName, which must not exist.
bool RenameFile(const std::string& OldName, const std::string& NewName);
// Moves a file that no handle holds open to NewName in one step, replacing
// NewName when it exists and no handle holds it open (ErrorSharingViolation
// otherwise). At every moment NewName names either its old file or the moved
// one; a failure leaves both names as they were. Both must be on one file
// system.
bool ReplaceFile(const std::string& OldName, const std::string& NewName);
// Forces the folder holding FileName to the storage device, so that files
// created, renamed or deleted in it stay so after a power loss.
bool FlushFolder(const std::string& FileName);
// The bytes available to the caller on the file system that holds Path (a
// file or a folder; a file that does not exist yet counts by its folder), or
// -1.
int64_t GetDiskFreeSpace(const std::string& Path);
// True when FileName names an existing file that is not a folder.
bool FileExists(const std::string& FileName);
// True when the file exists and its permissions forbid writing it.
bool FileIsReadOnly(const std::string& FileName);
// Gives the owner write permission again (the "normal" attributes).
bool ClearFileReadOnly(const std::string& FileName);

// Whether the two names lead to one file: the same text, or one existing
// file reached through both.
bool SameFile(const std::string& A, const std::string& B);
// Cuts or extends the file to Size bytes.
bool SetFileSize(const std::string& FileName, int64_t Size);

// A standard stream over a file, for the code that works on std::iostream.
// Read opens an existing file for reading, ReadWrite for reading and
// writing; Create makes the file empty, new or cut, for both. nullptr, with
// errno telling why, when the file cannot be opened.
enum class FileStreamMode : uint8_t { Read, ReadWrite, Create };
std::unique_ptr<std::iostream> OpenFileStream(const std::string& FileName, FileStreamMode Mode);

// The user's temporary folder, ending with '/': $TMPDIR when it names a
// folder, else /tmp.
std::string GetTempPath();
// Creates a new empty file named Path + Prefix + 4 hex digits + ".tmp" whose
// name was unused and returns its name; empty (with the error set) on failure.
std::string GetTempFileName(const std::string& Path, const std::string& Prefix);

}  // namespace plat
