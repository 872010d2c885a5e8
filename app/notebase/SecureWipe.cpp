// SecureWipe: overwriting, renaming and deleting files and folder trees.
#include "app/notebase/SecureWipe.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <random>

#include "platform/Files.h"

namespace qbx {
namespace {

// The program's generator of wipe bytes: seeded once, on first use. The
// bytes need to be unpredictable to nobody; they only have to differ from
// what was there.
class TWipeRandom {
public:
  static TWipeRandom& Instance() {
    static TWipeRandom instance;
    return instance;
  }
  // Fills Buffer with values from 0 to 254, each equally likely.
  void Fill(std::vector<uint8_t>& Buffer) {
    std::lock_guard<std::mutex> hold(FMutex);
    size_t i = 0;
    while (i < Buffer.size()) {
      uint64_t word = FEngine();
      for (int k = 0; k < 8 && i < Buffer.size(); ++k, word >>= 8) {
        const uint8_t b = static_cast<uint8_t>(word);
        if (b != 255) Buffer[i++] = b;
      }
    }
  }

private:
  TWipeRandom() : FEngine(std::random_device{}()) {}
  std::mutex FMutex;
  std::mt19937_64 FEngine;
};

bool Exists(const std::string& Name) {
  struct stat st {};
  return ::lstat(Name.c_str(), &st) == 0;
}

bool SameInode(const struct stat& A, const struct stat& B) { return A.st_dev == B.st_dev && A.st_ino == B.st_ino; }

// Whether the handle is open on a regular file, and on the very one listed
// when a listing named it (not one a link swapped in since).
bool OpenedAsListed(const plat::File& F, const struct stat* Listed) {
  struct stat st {};
  if (::fstat(F.GetHandle(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return !Listed || SameInode(st, *Listed);
}

// Everything up to and including the last '/', empty when there is none.
std::string FolderPart(const std::string& Name) {
  const size_t slash = Name.find_last_of('/');
  return slash == std::string::npos ? std::string() : Name.substr(0, slash + 1);
}

std::string WithoutTrailingSlash(std::string Name) {
  while (Name.size() > 1 && Name.back() == '/') Name.pop_back();
  return Name;
}

std::string FileNameFor(const std::string& Folder, int N) {
  return Folder + "vsfile" + (N == 1 ? std::string() : std::to_string(N)) + ".tmp";
}

std::string FolderNameFor(const std::string& Parent, int N) {
  return Parent + "tmpDIR" + (N == 0 ? std::string() : std::to_string(N));
}

// The first free name of the sequence, from First on.
std::string FirstFree(const std::function<std::string(int)>& MakeName, int First) {
  for (int n = First;; ++n) {
    std::string name = MakeName(n);
    if (!Exists(name)) return name;
  }
}

}  // namespace

TSecureWipe::TSecureWipe() : FBuffer(BlockSize) {}

std::string TSecureWipe::NeutralFileName(const std::string& FileName) {
  const std::string folder = FolderPart(FileName);
  return FirstFree([&](int n) { return FileNameFor(folder, n); }, 1);
}

std::string TSecureWipe::NeutralFolderName(const std::string& Folder) {
  const std::string parent = FolderPart(WithoutTrailingSlash(Folder));
  return FirstFree([&](int n) { return FolderNameFor(parent, n); }, 0);
}

void TSecureWipe::FillBuffer() { TWipeRandom::Instance().Fill(FBuffer); }

std::string TSecureWipe::MoveToNeutral(const std::string& From, const std::function<std::string(int)>& MakeName,
                                       int First) {
  // A name taken between the look and the rename is passed over; the rename
  // never replaces it.
  for (int n = First, collisions = 0; collisions < 100; ++n) {
    const std::string name = MakeName(n);
    if (Exists(name)) continue;
    if (plat::RenameFile(From, name)) {
      if (OnRenamed) OnRenamed(From, name);
      return name;
    }
    if (plat::GetLastOSError() != EEXIST) return std::string();
    ++collisions;
  }
  return std::string();
}

void TSecureWipe::OverwritePass(const std::string& FileName, const struct stat* Listed) {
  plat::File f;
  if (!f.Open(FileName, plat::FileAccess::ReadWrite, plat::FileShare::None, plat::FileCreation::OpenExisting))
    return;
  if (!OpenedAsListed(f, Listed)) return;
  const int64_t size = std::max<int64_t>(f.GetSize(), 0);
  for (int64_t block = 0; block < size / static_cast<int64_t>(BlockSize); ++block) {
    FillBuffer();
    if (f.Write(FBuffer.data(), BlockSize) != static_cast<int64_t>(BlockSize)) break;
    ProcessMessages();
  }
  FillBuffer();
  const size_t tail = static_cast<size_t>(size % static_cast<int64_t>(BlockSize));
  if (tail > 0) f.Write(FBuffer.data(), tail);
  f.Flush();
  ProcessMessages();
  f.Close();
}

void TSecureWipe::CutToZero(const std::string& FileName, const struct stat* Listed) {
  plat::File f;
  if (!f.Open(FileName, plat::FileAccess::Write, plat::FileShare::None, plat::FileCreation::OpenExisting)) return;
  if (!OpenedAsListed(f, Listed)) return;
  if (f.Seek(0, plat::SeekOrigin::Begin) == 0) f.SetEndOfFile();
  f.Close();
}

bool TSecureWipe::WipeFile(const std::string& FileName, uint8_t Passes) {
  return WipeEntry(FileName, Passes, nullptr);
}

bool TSecureWipe::WipeEntry(const std::string& FileName, uint8_t Passes, const struct stat* Listed) {
  struct stat st {};
  // A folder is no file: it is neither renamed nor touched.
  if (!Listed && ::lstat(FileName.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
  // Only regular files are opened: what a link in a listing leads to, a
  // fifo or a device is never written.
  const bool overwrite = Passes > 0 && (Listed ? S_ISREG(Listed->st_mode) : plat::FileExists(FileName));
  if (overwrite) {
    for (int pass = 0; pass < Passes; ++pass) OverwritePass(FileName, Listed);
    CutToZero(FileName, Listed);
  }
  const std::string folder = FolderPart(FileName);
  const std::string neutral = MoveToNeutral(FileName, [&](int n) { return FileNameFor(folder, n); }, 1);
  // After a failed rename the file is deleted under its own name: the
  // neutral name then belongs to somebody else.
  return plat::DeleteFile(neutral.empty() ? FileName : neutral);
}

bool TSecureWipe::WipeFolder(const std::string& Folder, bool RemoveFolder, uint8_t Passes) {
  return WipeTree(WithoutTrailingSlash(Folder), RemoveFolder, Passes, nullptr);
}

bool TSecureWipe::WipeTree(const std::string& Folder, bool RemoveFolder, uint8_t Passes, const struct stat* Listed) {
  struct stat self {};
  if (!Listed && (::stat(Folder.c_str(), &self) != 0 || !S_ISDIR(self.st_mode))) return false;
  bool result = true;
  ProcessMessages();

  // The listing is read whole first: renaming entries while reading it
  // could make it show them again.
  // A subfolder is entered only as the real folder it was listed as.
  const int fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (Listed ? O_NOFOLLOW : 0));
  if (fd < 0) return Listed ? false : result;
  if (Listed && (::fstat(fd, &self) != 0 || !SameInode(self, *Listed))) {
    ::close(fd);
    return false;
  }
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return Listed ? false : result;
  }
  std::vector<std::string> names;
  bool listedAll = false;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      listedAll = errno == 0;
      break;
    }
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }

  const std::string prefix = Folder == "/" ? Folder : Folder + "/";
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // Gone since the listing: nothing of it is left to wipe.
      if (errno != ENOENT) result = false;
      continue;
    }
    const std::string path = prefix + name;
    if (S_ISDIR(st.st_mode)) {
      if (!WipeTree(path, true, Passes, &st)) result = false;
    } else if (S_ISREG(st.st_mode)) {
      if (plat::FileIsReadOnly(path)) plat::ClearFileReadOnly(path);
      if (!WipeEntry(path, Passes, &st)) result = false;
    } else {
      // A link, fifo, socket or device goes by its own name only.
      if (!WipeEntry(path, 0, &st)) result = false;
    }
  }
  ::closedir(dir);

  if (!RemoveFolder || !result || !listedAll) return result;
  // A root of the file system is never removed.
  if (Folder == "/") return result;
  // A link named as the folder stays, and so does the folder it leads to.
  struct stat named {};
  if (!Listed && (::lstat(Folder.c_str(), &named) != 0 || S_ISLNK(named.st_mode))) return result;

  const std::string parent = FolderPart(Folder);
  const std::string neutral = MoveToNeutral(Folder, [&](int n) { return FolderNameFor(parent, n); }, 0);
  if (!neutral.empty()) return ::rmdir(neutral.c_str()) == 0 && result;
  // The rename failed: the folder is removed under its own name.
  return ::rmdir(Folder.c_str()) == 0 && result;
}

}  // namespace qbx
