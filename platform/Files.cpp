// Files: file handles with share modes and byte locks, deleting, renaming and
// temporary names (the scheme is described in Files.h).
#include "platform/Files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace plat {

const int ErrorSharingViolation = EBUSY;
const int ErrorLockViolation = EAGAIN;
const int ErrorNotLocked = ENOLCK;
const int ErrorInvalidHandle = EBADF;

namespace {

thread_local int tLastError = 0;

bool Fail(int code) {
  tLastError = code;
  return false;
}

int64_t FailCount(int code) {
  tLastError = code;
  return -1;
}

// Moves Count bytes in calls of at most 1 GiB, Step(done, n) moving n bytes
// from offset done of the caller's buffer and returning what the system call
// returns. Interrupted calls are repeated; a failure gives -1 with its error.
// A call that moves nothing ends the loop: the end of the file when reading, a
// full disk (ENOSPC) when writing. Gives the bytes moved.
template <class Step>
int64_t TransferAll(size_t Count, bool Writing, Step step) {
  size_t done = 0;
  while (done < Count) {
    ssize_t n = step(done, std::min<size_t>(Count - done, 1u << 30));
    if (n < 0) {
      if (errno == EINTR) continue;
      return FailCount(errno);
    }
    if (n == 0) {
      if (Writing) tLastError = ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

// Offsets of the share-mode locks (see Files.h).
constexpr int64_t ShareOpen = ShareLockBase + 0;
constexpr int64_t ShareAccessRead = ShareLockBase + 1;
constexpr int64_t ShareAccessWrite = ShareLockBase + 2;
constexpr int64_t ShareDenyRead = ShareLockBase + 3;
constexpr int64_t ShareDenyWrite = ShareLockBase + 4;

// How often an opener, deleter or renamer starts over when the path was
// replaced between its open() and taking the gate.
constexpr int ReplacedPathRetries = 100;

// Sets or clears an open-file-description lock; 0 or the errno value.
int OfdSetLock(int fd, short type, int64_t offset, int64_t count) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = count;
  fl.l_pid = 0;
  while (fcntl(fd, F_OFD_SETLK, &fl) == -1) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Whether another open file description holds any lock on the range; false
// with the error set when the test itself fails.
bool OfdHeldByOthers(int fd, int64_t offset, int64_t count, bool& held) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = count;
  fl.l_pid = 0;
  while (fcntl(fd, F_OFD_GETLK, &fl) == -1) {
    if (errno != EINTR) return Fail(errno);
  }
  held = fl.l_type != F_UNLCK;
  return true;
}

bool IsConflict(int code) { return code == EAGAIN || code == EACCES; }

// The gate: a short exclusive flock() on the file under which share-mode tests
// and emulated byte locks run, so that they are atomic between handles.
class Gate {
public:
  explicit Gate(int fd) : FFd(fd) {
    while (flock(FFd, LOCK_EX) == -1 && errno == EINTR) {
    }
  }
  ~Gate() { flock(FFd, LOCK_UN); }
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

private:
  int FFd;
};

// Whether the path still names the file open on fd.
bool PathNamesFile(const std::string& path, int fd) {
  struct stat byPath {}, byFd {};
  if (stat(path.c_str(), &byPath) != 0 || fstat(fd, &byFd) != 0) return false;
  return byPath.st_dev == byFd.st_dev && byPath.st_ino == byFd.st_ino;
}

void CloseQuietly(int fd) {
  int saved = errno;
  close(fd);
  errno = saved;
}

// Opens FileName for the check before deleting or renaming it and runs Action
// under the gate when no handle holds the file open. Files that cannot be
// opened for the check (symbolic links, unreadable files, folders) are not
// held by any handle of ours and go straight to Action.
template <class ActionT>
bool WithFreeFile(const std::string& fileName, ActionT action) {
  for (int attempt = 0; attempt < ReplacedPathRetries; ++attempt) {
    int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
      if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG) return Fail(errno);
      return action();
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      CloseQuietly(fd);
      return action();
    }
    bool result = false;
    bool replaced = false;
    {
      Gate gate(fd);
      bool held = false;
      if (!PathNamesFile(fileName, fd)) {
        replaced = true;
      } else if (!OfdHeldByOthers(fd, ShareOpen, 1, held)) {
        result = false;
      } else if (held) {
        result = Fail(ErrorSharingViolation);
      } else {
        result = action();
      }
    }
    CloseQuietly(fd);
    if (replaced) continue;
    return result;
  }
  return Fail(ENOENT);
}

}  // namespace

int GetLastOSError() { return tLastError; }
void SetLastOSError(int code) { tLastError = code; }

std::string SysErrorMessage(int code) {
  char buffer[256];
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return text ? std::string(text) : std::string();
}

// ---------------------------------------------------------------------------
// File

File::~File() {
  if (FFd >= 0) close(FFd);
}

File::File(File&& other) noexcept
    : FFd(std::exchange(other.FFd, -1)),
      FFileName(std::move(other.FFileName)),
      FAccess(other.FAccess),
      FShare(other.FShare),
      FKernelWriteLocks(other.FKernelWriteLocks),
      FLocks(std::move(other.FLocks)) {
  other.FLocks.clear();
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (FFd >= 0) close(FFd);
    FFd = std::exchange(other.FFd, -1);
    FFileName = std::move(other.FFileName);
    FAccess = other.FAccess;
    FShare = other.FShare;
    FKernelWriteLocks = other.FKernelWriteLocks;
    FLocks = std::move(other.FLocks);
    other.FLocks.clear();
  }
  return *this;
}

bool File::Open(const std::string& FileName, FileAccess Access, FileShare Share, FileCreation Creation,
                FileFlags Flags) {
  if (FFd >= 0) return Fail(EINVAL);
  if (FileName.empty()) return Fail(ENOENT);
  const bool wantRead = (static_cast<uint8_t>(Access) & 1) != 0;
  const bool wantWrite = (static_cast<uint8_t>(Access) & 2) != 0;
  const bool shareRead = (static_cast<uint8_t>(Share) & 1) != 0;
  const bool shareWrite = (static_cast<uint8_t>(Share) & 2) != 0;
  const bool deleteOnClose = HasFlag(Flags, FileFlags::DeleteOnClose);
  // A descriptor is always readable (the share locks are read locks); it is
  // writable when the handle writes or the open may empty the file.
  const bool writable = wantWrite || Creation != FileCreation::OpenExisting || deleteOnClose;
  const int baseFlags = O_CLOEXEC | O_NOCTTY | (writable ? O_RDWR : O_RDONLY);

  for (int attempt = 0; attempt < ReplacedPathRetries; ++attempt) {
    int fd = -1;
    bool created = false;
    switch (Creation) {
      case FileCreation::CreateNew:
        fd = open(FileName.c_str(), baseFlags | O_CREAT | O_EXCL, 0666);
        created = fd >= 0;
        break;
      case FileCreation::CreateAlways:
        fd = open(FileName.c_str(), baseFlags | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
          created = true;
        } else if (errno == EEXIST) {
          fd = open(FileName.c_str(), baseFlags);
          if (fd < 0 && errno == ENOENT) continue;  // deleted in between: create it
        }
        break;
      case FileCreation::OpenExisting:
        fd = open(FileName.c_str(), baseFlags);
        break;
    }
    if (fd < 0) return Fail(errno);

    struct stat st {};
    if (fstat(fd, &st) != 0) {
      int code = errno;
      close(fd);
      return Fail(code);
    }
    if (!S_ISREG(st.st_mode)) {
      close(fd);
      return Fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }

    int failure = 0;
    bool replaced = false;
    // Emptying an existing file needs it free of every other handle.
    const bool replacing = Creation == FileCreation::CreateAlways && !created;
    {
      Gate gate(fd);
      if (!PathNamesFile(FileName, fd)) {
        replaced = true;
      } else {
        bool heldOpen = false, heldRead = false, heldWrite = false, deniedRead = false, deniedWrite = false;
        if (!OfdHeldByOthers(fd, ShareOpen, 1, heldOpen) || !OfdHeldByOthers(fd, ShareAccessRead, 1, heldRead) ||
            !OfdHeldByOthers(fd, ShareAccessWrite, 1, heldWrite) ||
            !OfdHeldByOthers(fd, ShareDenyRead, 1, deniedRead) ||
            !OfdHeldByOthers(fd, ShareDenyWrite, 1, deniedWrite)) {
          failure = tLastError;
        } else if ((wantRead && deniedRead) || (wantWrite && deniedWrite) || (!shareRead && heldRead) ||
                   (!shareWrite && heldWrite) || ((deleteOnClose || replacing) && heldOpen)) {
          failure = ErrorSharingViolation;
        } else {
          const int64_t mine[] = {ShareOpen, wantRead ? ShareAccessRead : -1, wantWrite ? ShareAccessWrite : -1,
                                  shareRead ? -1 : ShareDenyRead, shareWrite ? -1 : ShareDenyWrite};
          for (int64_t offset : mine) {
            if (offset >= 0 && failure == 0) failure = OfdSetLock(fd, F_RDLCK, offset, 1);
          }
          if (failure == 0 && replacing && ftruncate(fd, 0) != 0)
            failure = errno;
          if (failure == 0 && deleteOnClose && unlink(FileName.c_str()) != 0) failure = errno;
        }
      }
    }
    if (replaced) {
      close(fd);
      continue;
    }
    if (failure != 0) {
      close(fd);
      return Fail(failure);
    }
    if (HasFlag(Flags, FileFlags::SequentialScan)) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    FFd = fd;
    FFileName = FileName;
    FAccess = Access;
    FShare = Share;
    FKernelWriteLocks = writable;
    FLocks.clear();
    return true;
  }
  return Fail(ENOENT);
}

bool File::Close() {
  if (FFd < 0) return Fail(ErrorInvalidHandle);
  int fd = std::exchange(FFd, -1);
  FLocks.clear();
  if (close(fd) != 0 && errno != EINTR) return Fail(errno);
  return true;
}

int64_t File::Read(void* Buffer, size_t Count) {
  if (FFd < 0 || !CanRead()) return FailCount(ErrorInvalidHandle);
  auto* p = static_cast<uint8_t*>(Buffer);
  return TransferAll(Count, false, [&](size_t done, size_t n) { return read(FFd, p + done, n); });
}

int64_t File::Write(const void* Buffer, size_t Count) {
  if (FFd < 0 || !CanWrite()) return FailCount(ErrorInvalidHandle);
  const auto* p = static_cast<const uint8_t*>(Buffer);
  return TransferAll(Count, true, [&](size_t done, size_t n) { return write(FFd, p + done, n); });
}

int64_t File::ReadAt(void* Buffer, size_t Count, int64_t Offset) {
  if (FFd < 0 || !CanRead()) return FailCount(ErrorInvalidHandle);
  if (Offset < 0) return FailCount(EINVAL);
  auto* p = static_cast<uint8_t*>(Buffer);
  return TransferAll(Count, false, [&](size_t done, size_t n) {
    return pread(FFd, p + done, n, Offset + static_cast<int64_t>(done));
  });
}

int64_t File::WriteAt(const void* Buffer, size_t Count, int64_t Offset) {
  if (FFd < 0 || !CanWrite()) return FailCount(ErrorInvalidHandle);
  if (Offset < 0) return FailCount(EINVAL);
  const auto* p = static_cast<const uint8_t*>(Buffer);
  return TransferAll(Count, true, [&](size_t done, size_t n) {
    return pwrite(FFd, p + done, n, Offset + static_cast<int64_t>(done));
  });
}

int64_t File::WriteSpansAt(const WriteSpan* Spans, size_t Count, int64_t Offset) {
  if (FFd < 0 || !CanWrite()) return FailCount(ErrorInvalidHandle);
  if (Offset < 0) return FailCount(EINVAL);
  constexpr size_t MaxVector = 64;
  int64_t done = 0;
  size_t first = 0;      // the span the next call starts with
  size_t firstDone = 0;  // bytes of it already written
  for (;;) {
    while (first < Count && Spans[first].Size == firstDone) {
      ++first;
      firstDone = 0;
    }
    if (first == Count) break;
    iovec vector[MaxVector];
    size_t n = 0;
    for (size_t i = first; i < Count && n < MaxVector; ++i, ++n) {
      const size_t skip = i == first ? firstDone : 0;
      vector[n].iov_base = const_cast<uint8_t*>(static_cast<const uint8_t*>(Spans[i].Data) + skip);
      vector[n].iov_len = Spans[i].Size - skip;
    }
    const ssize_t written = pwritev(FFd, vector, static_cast<int>(n), Offset + done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return FailCount(errno);
    }
    if (written == 0) {
      tLastError = ENOSPC;
      break;
    }
    done += written;
    // Passes over the spans the call wrote whole; a short write resumes
    // inside the span it ended in.
    size_t left = static_cast<size_t>(written);
    while (first < Count && left >= Spans[first].Size - firstDone) {
      left -= Spans[first].Size - firstDone;
      ++first;
      firstDone = 0;
    }
    firstDone += left;
  }
  return done;
}

int64_t File::Seek(int64_t Offset, SeekOrigin Origin) {
  if (FFd < 0) return FailCount(ErrorInvalidHandle);
  int whence = Origin == SeekOrigin::Begin ? SEEK_SET : Origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
  off_t result = lseek(FFd, Offset, whence);
  if (result < 0) return FailCount(errno);
  return result;
}

int64_t File::GetSize() {
  if (FFd < 0) return FailCount(ErrorInvalidHandle);
  struct stat st {};
  if (fstat(FFd, &st) != 0) return FailCount(errno);
  return st.st_size;
}

bool File::SetEndOfFile() {
  if (FFd < 0 || !CanWrite()) return Fail(ErrorInvalidHandle);
  off_t position = lseek(FFd, 0, SEEK_CUR);
  if (position < 0) return Fail(errno);
  while (ftruncate(FFd, position) != 0) {
    if (errno != EINTR) return Fail(errno);
  }
  return true;
}

bool File::Flush() {
  if (FFd < 0) return Fail(ErrorInvalidHandle);
  while (fsync(FFd) != 0) {
    if (errno != EINTR) return Fail(errno);
  }
  return true;
}

bool File::FlushData() {
  if (FFd < 0) return Fail(ErrorInvalidHandle);
  while (fdatasync(FFd) != 0) {
    if (errno != EINTR) return Fail(errno);
  }
  return true;
}

bool File::LockRange(int64_t Offset, int64_t Count) {
  if (FFd < 0) return Fail(ErrorInvalidHandle);
  if (Offset < 0 || Count <= 0 || Offset > ShareLockBase - Count) return Fail(EINVAL);
  for (const auto& [start, count] : FLocks) {
    if (start < Offset + Count && Offset < start + count) return Fail(ErrorLockViolation);
  }
  int code;
  if (FShare == FileShare::None) {
    // No other handle can be open on the file: the table is the lock.
    code = 0;
  } else if (FKernelWriteLocks) {
    code = OfdSetLock(FFd, F_WRLCK, Offset, Count);
  } else {
    // A read-only descriptor cannot hold a write lock: a read lock that nobody
    // else shares is taken under the gate instead.
    Gate gate(FFd);
    bool held = false;
    if (!OfdHeldByOthers(FFd, Offset, Count, held)) return false;
    code = held ? EAGAIN : OfdSetLock(FFd, F_RDLCK, Offset, Count);
  }
  if (code != 0) return Fail(IsConflict(code) ? ErrorLockViolation : code);
  FLocks.emplace_back(Offset, Count);
  return true;
}

bool File::UnlockRange(int64_t Offset, int64_t Count) {
  if (FFd < 0) return Fail(ErrorInvalidHandle);
  auto it = std::find(FLocks.begin(), FLocks.end(), std::make_pair(Offset, Count));
  if (it == FLocks.end()) return Fail(ErrorNotLocked);
  int code = FShare == FileShare::None ? 0 : OfdSetLock(FFd, F_UNLCK, Offset, Count);
  if (code != 0) return Fail(code);
  FLocks.erase(it);
  return true;
}

// ---------------------------------------------------------------------------
// Names

bool DeleteFile(const std::string& FileName) {
  if (FileName.empty()) return Fail(ENOENT);
  return WithFreeFile(FileName, [&] { return unlink(FileName.c_str()) == 0 || Fail(errno); });
}

bool RenameFile(const std::string& OldName, const std::string& NewName) {
  if (OldName.empty() || NewName.empty()) return Fail(ENOENT);
  return WithFreeFile(OldName, [&] {
    if (renameat2(AT_FDCWD, OldName.c_str(), AT_FDCWD, NewName.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return Fail(errno);
    // A file system without the no-replace rename: a hard link refuses an
    // existing target just as well.
    if (link(OldName.c_str(), NewName.c_str()) != 0) return Fail(errno);
    if (unlink(OldName.c_str()) != 0) {
      int code = errno;
      unlink(NewName.c_str());
      return Fail(code);
    }
    return true;
  });
}

bool ReplaceFile(const std::string& OldName, const std::string& NewName) {
  if (OldName.empty() || NewName.empty()) return Fail(ENOENT);
  return WithFreeFile(OldName, [&] {
    auto move = [&] { return rename(OldName.c_str(), NewName.c_str()) == 0 || Fail(errno); };
    // A target in use is never replaced; a missing one is simply made.
    if (WithFreeFile(NewName, move)) return true;
    if (GetLastOSError() != ENOENT) return false;
    return move();
  });
}

namespace {

// The folder part of a path: everything before its last '/', "/" for a name
// in the root, "." for a bare name.
std::string FolderOf(const std::string& FileName) {
  const size_t slash = FileName.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return FileName.substr(0, slash);
}

}  // namespace

bool FlushFolder(const std::string& FileName) {
  if (FileName.empty()) return Fail(ENOENT);
  const int fd = open(FolderOf(FileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(errno);
  const bool ok = fsync(fd) == 0;
  const int code = errno;
  close(fd);
  return ok || Fail(code);
}

int64_t GetDiskFreeSpace(const std::string& Path) {
  if (Path.empty()) return FailCount(ENOENT);
  struct statvfs st {};
  if (statvfs(Path.c_str(), &st) != 0) {
    if (errno != ENOENT || statvfs(FolderOf(Path).c_str(), &st) != 0) return FailCount(errno);
  }
  const uint64_t bytes = uint64_t(st.f_bavail) * uint64_t(st.f_frsize);
  return bytes > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(bytes);
}

bool FileExists(const std::string& FileName) {
  struct stat st {};
  return !FileName.empty() && stat(FileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FileIsReadOnly(const std::string& FileName) {
  struct stat st {};
  if (FileName.empty() || stat(FileName.c_str(), &st) != 0) return false;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  return access(FileName.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS);
}

bool ClearFileReadOnly(const std::string& FileName) {
  struct stat st {};
  if (FileName.empty() || stat(FileName.c_str(), &st) != 0) return Fail(errno ? errno : ENOENT);
  if (chmod(FileName.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) return Fail(errno);
  return true;
}

std::string GetTempPath() {
  std::string path;
  const char* env = std::getenv("TMPDIR");
  struct stat st {};
  if (env && *env && stat(env, &st) == 0 && S_ISDIR(st.st_mode)) {
    path = env;
  } else {
    path = "/tmp";
  }
  if (path.back() != '/') path += '/';
  return path;
}

std::string GetTempFileName(const std::string& Path, const std::string& Prefix) {
  std::string folder = Path;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string prefix = Prefix.substr(0, 3);
  std::random_device seed;
  const unsigned start = seed() & 0xFFFF;
  for (unsigned i = 0; i < 0x10000; ++i) {
    unsigned unique = (start + i) & 0xFFFF;
    if (unique == 0) continue;
    char digits[8];
    snprintf(digits, sizeof digits, "%04X", unique);
    std::string name = folder + prefix + digits + ".tmp";
    int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      return name;
    }
    if (errno != EEXIST) {
      Fail(errno);
      return std::string();
    }
  }
  Fail(EEXIST);
  return std::string();
}

bool SameFile(const std::string& A, const std::string& B) {
  if (A == B) return true;
  std::error_code ec;
  return std::filesystem::equivalent(A, B, ec) && !ec;
}

bool SetFileSize(const std::string& FileName, int64_t Size) {
  if (Size < 0) return false;
  std::error_code ec;
  std::filesystem::resize_file(FileName, static_cast<uintmax_t>(Size), ec);
  return !ec;
}

std::unique_ptr<std::iostream> OpenFileStream(const std::string& FileName, FileStreamMode Mode) {
  std::ios::openmode mode = std::ios::in | std::ios::binary;
  if (Mode != FileStreamMode::Read) mode |= std::ios::out;
  if (Mode == FileStreamMode::Create) mode |= std::ios::trunc;
  errno = 0;
  auto stream = std::make_unique<std::fstream>(FileName, mode);
  if (!stream->is_open()) {
    if (errno == 0) errno = ENOENT;
    return nullptr;
  }
  return stream;
}

}  // namespace plat
