// ChmStorage: the storage object over ChmContainer's file layout.
#include "platform/ChmStorage.h"

#include <cerrno>
#include <new>
#include <stdexcept>

namespace plat {
namespace {

// The result code of the last failing file call.
int32_t FileError(bool Writing) {
  // The sharing violation is answered before the errno cases, so that it keeps a code of its own
  // and never ends in the fallback.
  const int e = GetLastOSError();
  if (e == ErrorSharingViolation) return StgESharingViolation;
  switch (e) {
    case ENOENT:
    case ENOTDIR: return StgEFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return StgEAccessDenied;
    case EMFILE:
    case ENFILE: return StgETooManyOpenFiles;
    case ENOMEM: return StgEInsufficientMemory;
    case ENOSPC:
    case EDQUOT: return StgEMediumFull;
    // Writing matters only here: an unlisted error becomes a write or a read fault, while ENOSPC
    // gives StgEMediumFull either way.
    default: return Writing ? StgEWriteFault : StgEReadFault;
  }
}

// Refuses only 3, the one value of the two access bits with no flag; read (0) passes, so callers
// that must write test for 0 themselves.
bool ValidAccess(uint32_t Mode) { return (Mode & 0x3) != 0x3; }

}  // namespace

std::string StgSystemMessage(int32_t Code) {
  // Codes are negative as int32_t; the cast restores the bit pattern of the labels, so -2147287011
  // matches 0x8003001D.
  switch (static_cast<uint32_t>(Code)) {
    case 0x8003001Du: return "A disk error occurred during a write operation";
    case 0x8003001Eu: return "A disk error occurred during a read operation";
    case 0x80030070u: return "There is insufficient disk space to complete the operation";
    case 0x800300FBu: return "The file is not a valid compiled help file";
    default: return std::string();
  }
}

int32_t TChmStream::Write(const void* Buffer, size_t Count, size_t* Written) {
  if (Written) *Written = 0;
  if (Count == 0) return StgOk;
  if (!Buffer) return StgEInvalidParameter;
  try {
    // The stream is looked up by index at each write, because CreateStream may move the elements
    // of FStreams as it grows.
    std::vector<uint8_t>& data = FRoot->FStreams[FIndex].Data;
    const uint8_t* p = static_cast<const uint8_t*>(Buffer);
    data.insert(data.end(), p, p + Count);
  } catch (const std::bad_alloc&) {
    return StgEInsufficientMemory;
  }
  FRoot->FDirty = true;
  if (Written) *Written = Count;
  return StgOk;
}

TChmRootStorage::~TChmRootStorage() {
  // The result is dropped here, so a caller that must know whether the write worked calls Commit
  // first; success clears FDirty and nothing is written again.
  if (FWritable && FDirty) Commit();
}

int32_t TChmRootStorage::CreateStream(const std::string& Name, uint32_t Mode, std::unique_ptr<TChmStream>& Stream) {
  Stream.reset();
  // StgmWrite with StgmShareExclusive is 0x11 and passes; 0x10 lacks write access, 0x01 lacks the
  // sharing flag, and StgmCreate is outside the mask.
  if ((Mode & ~0x13u) != 0 || (Mode & 0x3) == 0 || (Mode & 0x3) == 0x3 || (Mode & StgmShareExclusive) == 0)
    return StgEInvalidFlag;
  if (!FWritable) return StgEAccessDenied;
  // The added 1 counts the "/" put in front below, so the longest name accepted has
  // kChmMaxNameLength - 1 bytes.
  if (Name.empty() || Name.size() + 1 > kChmMaxNameLength || Name.find('\0') != std::string::npos ||
      Name.compare(0, 1, ":") == 0 || Name.compare(0, 1, "/") == 0)
    return StgEInvalidName;
  const std::string path = "/" + Name;
  for (const TChmEntry& s : FStreams)
    if (ChmSameName(s.Name, path)) return StgEFileAlreadyExists;
  FStreams.push_back({path, {}});
  FDirty = true;
  Stream.reset(new TChmStream(this, FStreams.size() - 1));
  return StgOk;
}

int32_t TChmRootStorage::Commit() {
  if (!FWritable) return StgEAccessDenied;
  std::vector<uint8_t> bytes;
  try {
    // The container is built whole in memory before the file is touched, so a failed build leaves
    // the file's bytes as they were.
    bytes = BuildChmContainer(FStreams);
  } catch (const std::bad_alloc&) {
    return StgEInsufficientMemory;
  } catch (const std::length_error&) {
    return StgEInvalidName;
  }
  if (FFile.WriteAt(bytes.data(), bytes.size(), 0) != static_cast<int64_t>(bytes.size())) {
    // A short write that set no error is taken as a full medium; FileError would call it a write
    // fault.
    const int32_t error = GetLastOSError() == 0 ? StgEMediumFull : FileError(true);
    return error;
  }
  // Cuts off what is left of a longer earlier content. FDirty is cleared only after this, so after
  // a failure the destructor tries once more.
  if (FFile.Seek(static_cast<int64_t>(bytes.size()), SeekOrigin::Begin) < 0 || !FFile.SetEndOfFile())
    return FileError(true);
  FDirty = false;
  return StgOk;
}

int32_t TChmStorage::StgCreateDocfile(const std::string& FileName, uint32_t Mode,
                                      std::unique_ptr<TChmRootStorage>& Root) {
  Root.reset();
  if ((Mode & ~0x1013u) != 0 || (Mode & StgmCreate) == 0 || (Mode & 0x3) == 0 || !ValidAccess(Mode) ||
      (Mode & StgmShareExclusive) == 0)
    return StgEInvalidFlag;
  if (FileName.empty()) return StgEInvalidName;
  std::unique_ptr<TChmRootStorage> root(new TChmRootStorage());
  SetLastOSError(0);
  if (!root->FFile.Open(FileName, FileAccess::ReadWrite, FileShare::None, FileCreation::CreateAlways))
    return FileError(true);
  // Set only once the file is open: a root dropped on the failure path above has both flags false
  // and its destructor writes nothing.
  root->FWritable = true;
  root->FDirty = true;  // an empty file becomes an empty container
  Root = std::move(root);
  return StgOk;
}

int32_t TChmStorage::StgOpenStorage(const std::string& FileName, uint32_t Mode, std::unique_ptr<TChmRootStorage>& Root) {
  Root.reset();
  if ((Mode & ~0x13u) != 0 || !ValidAccess(Mode) || (Mode & StgmShareExclusive) == 0) return StgEInvalidFlag;
  if (FileName.empty()) return StgEInvalidName;
  std::unique_ptr<TChmRootStorage> root(new TChmRootStorage());
  const bool writable = (Mode & 0x3) != 0;
  SetLastOSError(0);
  // Write-only access also opens the file for reading, since its present streams must be read in
  // before the whole is written back.
  if (!root->FFile.Open(FileName, writable ? FileAccess::ReadWrite : FileAccess::Read, FileShare::None,
                        FileCreation::OpenExisting))
    return FileError(false);
  const int64_t size = root->FFile.GetSize();
  if (size < 0) return FileError(false);
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return StgEInsufficientMemory;
  }
  if (size > 0 && root->FFile.ReadAt(bytes.data(), bytes.size(), 0) != size) return FileError(false);
  std::string error;
  if (!ReadChmContainer(bytes.data(), bytes.size(), root->FStreams, error)) return StgEInvalidHeader;
  // FDirty stays false, so a file opened for writing to which nothing is added is not rewritten on
  // release.
  root->FWritable = writable;
  Root = std::move(root);
  return StgOk;
}

}  // namespace plat
