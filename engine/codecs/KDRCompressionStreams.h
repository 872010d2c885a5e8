// The engine's stream classes: the common base TKDRStream with block-wise
// copying, the memory stream over one memory-manager block, the file stream
// over an operating-system handle, and the temporary stream that moves from
// memory into a delete-on-close file once it grows past its limit. Also the
// temporary-file name routine and the exact transfer routines, which read,
// write or position a stream exactly or raise with the caller's native code.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Files.h"
#include "platform/Streams.h"
#include "platform/Sync.h"

namespace kdr {

// Initial BlockSize of every engine stream.
constexpr int32_t DefaultStreamBlockSize = 0x19000;
// Initial MemoryLimit of a TKDRTemporaryStream.
constexpr int32_t TemporaryStreamMemoryLimit = 0x100000;

// File mode words: access in the low two bits, sharing in bits 0x70, and the
// special value fmCreate.
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;
constexpr uint16_t fmCreate = 0xFF00;

class TKDRStream;

// Progress of a copy, 0 to 100; it cannot cancel the copy.
using TKDRNoCancelProgressEvent = std::function<void(TKDRStream* Sender, double PercentDone)>;

class TKDRStream : public plat::TStream {
public:
  TKDRStream();
  ~TKDRStream() override;

  using plat::TStream::Read;
  using plat::TStream::Seek;
  using plat::TStream::SetSize;
  using plat::TStream::Write;

  // Enter and leave the stream's own lock, for users that share the stream.
  virtual void Lock();
  virtual void Unlock();

  int32_t GetBlockSize() const { return FBlockSize; }
  void SetBlockSize(int32_t Value) { FBlockSize = Value; }
  const TKDRNoCancelProgressEvent& GetOnProgress() const { return FOnProgress; }
  void SetOnProgress(TKDRNoCancelProgressEvent Value) { FOnProgress = std::move(Value); }
  bool GetModified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }

  // Copies the whole of this stream into Stream at Stream's position; both
  // positions are restored afterwards.
  void SaveToStream(plat::TStream& Stream);
  // Replaces the content of this stream by the whole of Stream.
  void LoadFromStream(plat::TStream& Stream);
  // Replaces the content of this stream by StreamSize bytes of Stream from
  // FromPosition; both positions are restored afterwards.
  void LoadFromStreamWithPosition(plat::TStream& Stream, int64_t FromPosition, int64_t StreamSize);
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName);

protected:
  void DoProgress(double PercentDone);

  plat::TCriticalSection FCSect;
  int32_t FBlockSize;
  TKDRNoCancelProgressEvent FOnProgress;
  bool FModified;
};

// A stream over one block of the engine memory manager, which it owns. Sizes
// and positions are 32-bit.
class TKDRMemoryStream : public TKDRStream {
public:
  // With a Buffer (a memory-manager block), the stream takes it over and its
  // size is the block's size; else a non-zero DefaultAllocatedSize reserves
  // that capacity for an empty stream.
  explicit TKDRMemoryStream(void* Buffer = nullptr, int64_t DefaultAllocatedSize = 0);
  ~TKDRMemoryStream() override;

  using TKDRStream::Read;
  using TKDRStream::Seek;
  using TKDRStream::SetSize;
  using TKDRStream::Write;

  void SetSize(int32_t NewSize) override;
  void SetSize(int64_t NewSize) override;
  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  int32_t Seek(int32_t Offset, uint16_t Origin) override;
  int64_t Seek(int64_t Offset, plat::TSeekOrigin Origin) override;

  // The data; nullptr while the stream has no buffer.
  void* GetBuffer() const { return FBuffer; }

private:
  int64_t SeekTo(int64_t Offset, int Origin);

  void* FBuffer = nullptr;
  int32_t FBufferSize = 0;
  int32_t FAllocatedBufferSize = 0;
  int32_t FPosition = 0;
};

// A stream over an operating-system file.
class TKDRFileStream : public TKDRStream {
public:
  // Mode fmCreate creates the file (emptying an existing one) for reading and
  // writing without sharing, delete-on-close when IsTemporary; any other mode
  // opens an existing file with the mode's access and sharing.
  TKDRFileStream(const std::string& FileName, uint16_t Mode, bool IsTemporary = false);
  ~TKDRFileStream() override;

  using TKDRStream::Read;
  using TKDRStream::Seek;
  using TKDRStream::SetSize;
  using TKDRStream::Write;

  void SetSize(int32_t NewSize) override;
  void SetSize(int64_t NewSize) override;
  // Read and Write give 0 when the operating system call fails.
  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  int32_t Seek(int32_t Offset, uint16_t Origin) override;
  int64_t Seek(int64_t Offset, plat::TSeekOrigin Origin) override;

  // The file handle; negative when there is no file.
  int32_t GetHandle() const { return FFile.GetHandle(); }
  const std::string& GetFileName() const { return FFileName; }
  uint16_t GetMode() const { return FMode; }
  bool GetIsTemporary() const { return FIsTemporary; }

private:
  plat::File FFile;
  std::string FFileName;
  uint16_t FMode;
  bool FIsTemporary;
};

// A stream in memory until a write would take it past MemoryLimit; then it
// moves, once, into a delete-on-close temporary file ("KDR" prefix in the
// temporary folder).
class TKDRTemporaryStream : public TKDRStream {
public:
  // With DisableTempFiles the stream never leaves memory.
  explicit TKDRTemporaryStream(bool DisableTempFiles = false);
  ~TKDRTemporaryStream() override;

  using TKDRStream::Read;
  using TKDRStream::Seek;
  using TKDRStream::SetSize;
  using TKDRStream::Write;

  void SetSize(int32_t NewSize) override;
  void SetSize(int64_t NewSize) override;
  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  int32_t Seek(int32_t Offset, uint16_t Origin) override;
  int64_t Seek(int64_t Offset, plat::TSeekOrigin Origin) override;

  int32_t GetMemoryLimit() const { return FMemoryLimit; }
  void SetMemoryLimit(int32_t Value) { FMemoryLimit = Value; }
  // The in-memory store; nullptr once on disk.
  TKDRMemoryStream* GetMemoryStream() const { return FMemoryStream.get(); }
  // The file store; nullptr while in memory.
  TKDRFileStream* GetFileStream() const { return FFileStream.get(); }
  // Name of the temporary file; empty while in memory.
  const std::string& GetFileName() const { return FFileName; }
  bool GetInMemory() const { return FInMemory; }

private:
  TKDRStream& Store();
  void MoveToDisk();

  int32_t FMemoryLimit;
  std::unique_ptr<TKDRMemoryStream> FMemoryStream;
  std::unique_ptr<TKDRFileStream> FFileStream;
  std::string FFileName;
  bool FInMemory;
  bool FDisableTempFiles;
};

// A new unique file name with the prefix "KDR" in the user's temporary
// folder; the empty file exists when the name is returned.
std::string KDRGetTempFileName();

// Write or read exactly Count bytes at the stream's position, or raise
// NativeErrorCode naming the position, the stream's size, Count and the bytes
// moved.
void KDRWriteStreamBuffer(const void* Buffer, int32_t Count, plat::TStream& Stream, int32_t NativeErrorCode);
void KDRReadStreamBuffer(void* Buffer, int32_t Count, plat::TStream& Stream, int32_t NativeErrorCode);
// Sets the stream's position to NewPosition, or raises NativeErrorCode when
// the stream does not take it.
void KDRSeekStream(plat::TStream& Stream, int64_t NewPosition, int32_t NativeErrorCode);

}  // namespace kdr
