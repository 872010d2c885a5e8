// TKDRDatabaseFile: the one object through which the storage engine touches its
// database file — create, open, close, positioned reads and writes, size
// changes, flushing, single-byte range locks seen by other processes, and the
// search for the database header behind foreign bytes. Every operation checks
// the open state and retries once after reopening a handle that has gone bad.
//
// A file that this process holds alone (opened exclusively, or used by a
// single user) changes size only through this object, so its reads go
// through a read-only mapping of the file as far as this object knows it to
// reach, without a system call. A read beyond that, a file shared with other
// users, and a mapping that fails or finds the file shortened behind its back
// read through the handle. (A file shortened behind this object's back to
// the middle of a memory page reads as zeros up to that page's end.)
#pragma once

#include <cstdint>
#include <string>

#include "platform/FileMapping.h"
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
  // of the buffer keeps its content. Done, when given, gets the bytes read.
  bool ReadBuffer(void* Buffer, int32_t Count, int64_t Position, int32_t* Done = nullptr);
  // The same, raising ErrorCode on failure after the retries.
  void ReadBuffer(void* Buffer, int32_t Count, int64_t Position, int32_t ErrorCode);
  void WriteBuffer(const void* Buffer, int32_t Count, int64_t Position, int32_t ErrorCode);
  // Writes the spans one after the other from Position, in as few system
  // calls as the system allows; fails as WriteBuffer does.
  void WriteBuffers(const plat::WriteSpan* Spans, int32_t Count, int64_t Position, int32_t ErrorCode);
  // Both flushes skip the system call on a file held alone (see
  // GetMappedReads) that this object has neither written nor resized since
  // its last successful flush: no other process writes it, so nothing of it
  // waits for the disk.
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
  // Lengthens the file to NewSize by writing zeros, so that the file system
  // allocates the new blocks now: later writes into them change no metadata
  // and their syncs need no journal commit. Fails as WriteBuffer does.
  void GrowWithZeros(int64_t NewSize, int32_t ErrorCode);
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
  // Whether reads may go through a mapping: the file is held alone. On by
  // default for a file opened exclusively; off when closed.
  void SetMappedReads(bool Value);
  bool GetMappedReads() const { return FKnownSize >= 0; }
  // Count bytes at Position through the mapping alone: false, with nothing
  // to trust in Buffer, when reads are not mapped or the bytes lie outside
  // the size the file is known to have (ReadBuffer then tells why).
  bool ReadMappedOnly(void* Buffer, int32_t Count, int64_t Position);
  // Calls Use with the Count bytes at Position as the file's mapping holds
  // them, to work on them in place (see plat::FileMapping::Use for what Use
  // may do): false, with Use not called or ended at a fault, when reads are
  // not mapped or the bytes lie outside the size the file is known to have;
  // after a fault the file is read through the handle.
  bool UseMappedOnly(int32_t Count, int64_t Position, void (*Use)(const uint8_t* Bytes, void* Context),
                     void* Context);
  template <class UseT>
  bool UseMappedOnly(int32_t Count, int64_t Position, UseT& Use) {
    return UseMappedOnly(
        Count, Position, [](const uint8_t* Bytes, void* Context) { (*static_cast<UseT*>(Context))(Bytes); }, &Use);
  }
  // Starts loading mapped bytes into the processor's cache for a read that
  // follows (see FileMapping::Prefetch); nothing when reads are not mapped.
  void PrefetchMapped(int32_t Count, int64_t Position) const;
  // How far reads are mapped now (0 when they go through the handle).
  int64_t GetMappedLength() const { return FMapping.GetLength(); }
  // Grows with every write, size change, new handle and start or stop of
  // mapped reads (tried or done): bytes read from the file are what it
  // holds for as long as the count is unchanged and the file is held alone.
  uint64_t GetChangeCount() const { return FChangeCount; }

private:
  void CheckOpened(const char* Operation) const;
  void CheckClosed(const char* Operation) const;
  bool OpenHandle();
  // Runs Call once and, after a failure and a successful reopen, once more.
  template <class CallT>
  bool WithRetry(CallT Call);
  // A sync: retried after a reopen only when the handle itself was lost.
  template <class CallT>
  bool FlushCall(CallT Call);
  // The lock and unlock calls with the handling of critical errors.
  template <class CallT>
  bool LockCall(CallT Call);
  [[noreturn]] void ThrowFlushError();
  // Whether a flush has nothing to make durable (see FlushFileBuffers).
  bool AllSynced() const { return !FUnsynced && FKnownSize >= 0; }
  [[noreturn]] void ThrowWriteError(int32_t ErrorCode, int64_t Position, int64_t Count, int Error);
  // Reads mapped from nothing, with the file known to hold KnownSize bytes
  // (none for a negative size).
  void StartMappedReads(int64_t KnownSize);
  void StopMappedReads();
  // A read wholly inside the size the file is known to have, through the
  // mapping (made or grown first when it is too short); false when the read
  // must go through the handle.
  bool ReadMapped(void* Buffer, int32_t Count, int64_t Position);
  // Whether Count bytes at Position lie wholly inside the size the file is
  // known to have and in the mapping, made or grown first when it is too
  // short.
  bool MapFor(int32_t Count, int64_t Position);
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
  // While the file is held exclusively: its size as this object's own writes
  // and size changes left it (-1 otherwise), and the mapping reads use.
  int64_t FKnownSize = -1;
  plat::FileMapping FMapping;
  // Set by every write and size change (before it is tried, as a failed one
  // may have done part of it) and by every new handle; cleared by a
  // successful flush.
  bool FUnsynced = true;
  uint64_t FChangeCount = 0;  // see GetChangeCount
};

// Whether a failing lock call's error means the file itself is broken (as
// opposed to an ordinary conflict).
bool KDRIsCriticalFileError(int ErrorCode);

}  // namespace kdr
