// TKDRDatabaseFile: the one object through which the storage engine touches its
// database file — create, open, close, positioned reads and writes, size
// changes, flushing, single-byte range locks seen by other processes, and the
// search for the database header behind foreign bytes. Every operation checks
// the open state and retries once after reopening a handle that has gone bad.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Files.h"

namespace kdr {

enum TKDRAccessMode : uint8_t { amReadOnly = 0, amReadWrite = 1 };
enum TKDRShareMode : uint8_t { smExclusive = 0, smShareDenyNone = 1, smShareDenyWrite = 2 };

// The 16 bytes that open every database header.
inline constexpr char KDRDatabaseSignature[] = "VORN_SOFTWARE_DB";
inline constexpr int32_t KDRDatabaseSignatureLength = 16;
// The size of the database header as its HeaderSize field states it.
inline constexpr int16_t KDRDatabaseHeaderSize = 76;

class TKDRDatabaseFile {
public:
  TKDRDatabaseFile();
  ~TKDRDatabaseFile();
  TKDRDatabaseFile(const TKDRDatabaseFile&) = delete;
  TKDRDatabaseFile& operator=(const TKDRDatabaseFile&) = delete;

  // Replaces any file of that name by a new empty one, opened for reading and
  // writing, exclusively.
  void CreateAndOpenFile(const std::string& FileName);
  void OpenFile(const std::string& FileName, TKDRAccessMode AccessMode, TKDRShareMode ShareMode);
  void CloseFile();
  void DeleteFile(const std::string& FileName);
  void RenameFile(const std::string& OldFileName, const std::string& NewFileName);

  // Reads Count bytes at Position; false on an operating-system failure. A
  // read that ends at the end of the file succeeds with fewer bytes; the rest
  // of the buffer keeps its content.
  bool ReadBuffer(void* Buffer, int32_t Count, int64_t Position);
  // The same, raising ErrorCode on failure after the retries.
  void ReadBuffer(void* Buffer, int32_t Count, int64_t Position, int32_t ErrorCode);
  void WriteBuffer(const void* Buffer, int32_t Count, int64_t Position, int32_t ErrorCode);
  void FlushFileBuffers();
  // The file's data made durable, with its size but not its times; what a
  // commit needs between its steps. Fails as FlushFileBuffers does.
  void FlushFileData();

  // Single-byte range locks; they never wait.
  bool LockByte(int64_t Offset, int32_t Count);
  bool UnlockByte(int64_t Offset, int32_t Count);
  // Whether someone else (another process, another handle, or this handle
  // already) holds a lock on the range; leaves no lock behind.
  bool IsByteLocked(int64_t Offset);
  bool IsRegionLocked(int64_t Offset, int32_t Count);

  // Finds the database header; Offset is left alone when there is none.
  bool FindSignature(int64_t& Offset);
  // Makes sure the handle is good, reopening the file when it is not.
  bool ReopenDatabaseFile();

  void SetPosition(int64_t Position);
  int64_t GetPosition();
  void SetSize(int64_t NewSize);
  int64_t GetSize();

  // Opening around each access inside a visual designer (nesting counter).
  void OpenFileForDesignTime();
  void CloseFileForDesignTime();

  const std::string& GetFileName() const { return FFileName; }
  bool GetIsOpened() const { return FIsOpened; }
  TKDRAccessMode GetAccessMode() const { return FAccessMode; }
  TKDRShareMode GetShareMode() const { return FShareMode; }
  bool GetWasCriticalError() const { return FWasCriticalError; }
  // The operating-system descriptor, negative while closed.
  int GetHandle() const { return FHandle.GetHandle(); }

private:
  void CheckOpened(const char* Operation) const;
  void CheckClosed(const char* Operation) const;
  bool OpenHandle();
  // Runs Call once and, after a failure and a successful reopen, once more.
  template <class CallT>
  bool WithRetry(CallT Call);
  // The lock and unlock calls with the handling of critical errors.
  template <class CallT>
  bool LockCall(CallT Call);
  [[noreturn]] void ThrowFlushError();
  // Position and size for failure messages; -1 when unknown.
  int64_t CurrentPosition();
  int64_t CurrentSize();

  std::string FFileName;
  TKDRAccessMode FAccessMode = amReadWrite;
  TKDRShareMode FShareMode = smExclusive;
  plat::FileFlags FAttrFlags = plat::FileFlags::SequentialScan;
  plat::File FHandle;
  bool FIsOpened = false;
  int32_t DesignOpenCount = 0;
  bool FWasCriticalError = false;
  // Reads and writes are positioned and leave the handle's own position
  // alone; the position a seek and a transfer would have left is this, -1
  // when the handle's position is current.
  int64_t FTransferEnd = -1;
};

// Whether a failing lock call's error means the file itself is broken (as
// opposed to an ordinary conflict).
bool KDRIsCriticalFileError(int ErrorCode);

}  // namespace kdr
