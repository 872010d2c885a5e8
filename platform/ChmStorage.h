// ChmStorage: the help system's storage object, which makes and opens
// compiled help files (ChmContainer.h gives the file's bytes). A root
// storage holds the file open, shared with nobody, from its creation on; the
// streams created in it are kept in memory and the whole file is written when
// the root storage is released (or committed). Every call answers with a
// result code: 0 for success, a negative code (the StgE* values) for a
// failure, as the platform's storage interfaces do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ChmContainer.h"
#include "platform/Files.h"

namespace plat {

// Access and creation flags of the storage calls.
constexpr uint32_t StgmRead = 0x0;
constexpr uint32_t StgmWrite = 0x1;
constexpr uint32_t StgmReadWrite = 0x2;
constexpr uint32_t StgmShareExclusive = 0x10;
constexpr uint32_t StgmCreate = 0x1000;

// Result codes.
constexpr int32_t StgOk = 0;
constexpr int32_t StgEFileNotFound = static_cast<int32_t>(0x80030002u);
constexpr int32_t StgETooManyOpenFiles = static_cast<int32_t>(0x80030004u);
constexpr int32_t StgEAccessDenied = static_cast<int32_t>(0x80030005u);
constexpr int32_t StgEInsufficientMemory = static_cast<int32_t>(0x80030008u);
constexpr int32_t StgEWriteFault = static_cast<int32_t>(0x8003001Du);
constexpr int32_t StgEReadFault = static_cast<int32_t>(0x8003001Eu);
constexpr int32_t StgESharingViolation = static_cast<int32_t>(0x80030020u);
constexpr int32_t StgEFileAlreadyExists = static_cast<int32_t>(0x80030050u);
constexpr int32_t StgEInvalidParameter = static_cast<int32_t>(0x80030057u);
constexpr int32_t StgEMediumFull = static_cast<int32_t>(0x80030070u);
constexpr int32_t StgEInvalidHeader = static_cast<int32_t>(0x800300FBu);
constexpr int32_t StgEInvalidName = static_cast<int32_t>(0x800300FCu);
constexpr int32_t StgEInvalidFlag = static_cast<int32_t>(0x800300FFu);

// The system's text for a result code that this storage gives and that a
// caller's own table may lack; empty for other codes.
std::string StgSystemMessage(int32_t Code);

class TChmRootStorage;

// A stream of a root storage, open for writing. It must be released before
// its root storage.
class TChmStream {
public:
  TChmStream(const TChmStream&) = delete;
  TChmStream& operator=(const TChmStream&) = delete;

  // Appends Count bytes; Written (when given) receives how many were taken.
  int32_t Write(const void* Buffer, size_t Count, size_t* Written = nullptr);

private:
  friend class TChmRootStorage;
  TChmStream(TChmRootStorage* Root, size_t Index) : FRoot(Root), FIndex(Index) {}
  TChmRootStorage* FRoot;  // the storage holding the stream; outlives it
  size_t FIndex;           // of the stream in the root's list
};

// The root storage of one file: every stream is directly in it.
class TChmRootStorage {
public:
  // Writes the file when it was opened for writing and not yet committed.
  ~TChmRootStorage();
  TChmRootStorage(const TChmRootStorage&) = delete;
  TChmRootStorage& operator=(const TChmRootStorage&) = delete;

  // A new empty stream Name (UTF-8, without a leading "/"). Mode: StgmWrite
  // or StgmReadWrite with StgmShareExclusive. StgEFileAlreadyExists when a
  // stream of that name (letters compared without case) exists.
  int32_t CreateStream(const std::string& Name, uint32_t Mode, std::unique_ptr<TChmStream>& Stream);
  // Writes the whole file now; later streams are written by a later commit.
  int32_t Commit();

  // The streams as they stand, each named with its leading "/".
  const std::vector<TChmEntry>& Streams() const { return FStreams; }

private:
  friend class TChmStorage;
  friend class TChmStream;
  TChmRootStorage() = default;

  File FFile;
  bool FWritable = false;
  bool FDirty = false;
  std::vector<TChmEntry> FStreams;
};

// The storage object.
class TChmStorage {
public:
  // Creates FileName, replacing an existing file. Mode: StgmCreate, write or
  // read-write access, StgmShareExclusive.
  int32_t StgCreateDocfile(const std::string& FileName, uint32_t Mode, std::unique_ptr<TChmRootStorage>& Root);
  // Opens the existing FileName with the access of Mode (StgmShareExclusive
  // needed); its streams are read in. New streams of a read-write root are
  // written back with the others.
  int32_t StgOpenStorage(const std::string& FileName, uint32_t Mode, std::unique_ptr<TChmRootStorage>& Root);
};

}  // namespace plat
