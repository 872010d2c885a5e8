// Internal files: byte sequences that the engine keeps inside the database file
// as chains of pages of one page type, linked through the NextPageNo field of
// the page header. TKDRInternalDBTransactedAccessFile goes through the page
// cache on behalf of a session, so its changes are committed or dropped with
// the session's other page changes, and may be stored compressed (system
// directory, table list, per-table metadata and MostUpdated files).
// TKDRInternalDBDirectAccessFile is fixed in size and read and written in place
// in the file, bypassing the page cache, so that its single bytes can carry
// byte-range locks between processes (session slots, table locks files).
//
// Stored layout, common to every internal file. The file's bytes run through
// the data areas of its pages (PageDataSize bytes each, after the 40-byte page
// header) in chain order; the first 10 bytes of the first page's data area are
// the file header, so file position p is stream offset s = p + 10, found in the
// chain page with index s div PageDataSize at data offset s mod PageDataSize.
// A file of Size bytes takes Ceil((Size + 10) / PageDataSize) pages, at least
// one; the last page has NextPageNo -1. Little-endian.
//
// Header of a transacted file (first page, data offset 0):
//   0  1  tag                   always 10
//   1  4  Size                  int32, stored bytes (the compressed size when compressed)
//   5  4  DecompressedSize      int32, size of the content (Size when not compressed)
//   9  1  CompressionAlgorithm  0 none, 1 zlib, 2 bzip2, 3 PPM
//
// Header of a direct file (first page, data offset 0):
//   0  1  tag       always 10
//   1  4  Size      int32, the file's size in bytes, fixed at creation
//   5  5  reserved  not written
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/KDRBaseArrays.h"
#include "engine/storage/KDRDiskFilePageManager.h"

namespace kdr {

class TKDRMemoryStream;  // engine/codecs/KDRCompressionStreams.h

inline constexpr int32_t KDRInternalFileHeaderSize = 10;
inline constexpr uint8_t KDRInternalFileHeaderTag = 10;

// Pages that a file of Size bytes takes with data areas of PageDataSize bytes.
int32_t KDRInternalFilePageCount(int64_t Size, int32_t PageDataSize);

namespace detail {

// Raises 20300 for a chain that ends early, runs in a circle or no longer
// matches the page list loaded when the file was opened.
[[noreturn]] void KDRInternalFileChainBroken(int32_t PageIndex);

// The most bytes a chain of the file's pages can hold: the data areas of the
// pages that the header counts and the file really holds.
int64_t KDRInternalFileCapacity(TKDRDiskPageManager& PageManager);

// Puts a page taken from the page manager back on every path.
class TKDRPageHold {
public:
  TKDRPageHold(TKDRPageManager* PageManager, TKDRPage* Page) : LPageManager(PageManager), FPage(Page) {}
  ~TKDRPageHold() { LPageManager->PutPage(FPage); }
  TKDRPageHold(const TKDRPageHold&) = delete;
  TKDRPageHold& operator=(const TKDRPageHold&) = delete;
  TKDRPage* operator->() const { return FPage; }
  TKDRPage* Get() const { return FPage; }

private:
  TKDRPageManager* LPageManager;  // not owned
  TKDRPage* FPage;                // taken from LPageManager, put back here
};

}  // namespace detail

class TKDRInternalDBTransactedAccessFile {
public:
  // PageManager: the page store of the database file, not owned. The object
  // starts closed (not bound to a file).
  TKDRInternalDBTransactedAccessFile(TKDRDiskPageManager* PageManager, uint16_t PageTypeID);
  TKDRInternalDBTransactedAccessFile(const TKDRInternalDBTransactedAccessFile&) = delete;
  TKDRInternalDBTransactedAccessFile& operator=(const TKDRInternalDBTransactedAccessFile&) = delete;

  // A new empty file of one page for the session; refused when bound.
  void CreateFile(int32_t SessionID);
  // Binds the object to the chain at StartPageNo; -1 leaves it unchanged.
  void OpenFile(int32_t StartPageNo);
  // Removes every page of the chain at StartPageNo (-1: the bound one) for the
  // session; the object ends closed.
  void DeleteFile(int32_t SessionID, int32_t StartPageNo);

  // The header; FileWasChanged says that the first page was read again from
  // the file because the cached copy was no longer valid for the session.
  void GetFileSize(int32_t SessionID, int32_t& Size, int32_t& DecompressedSize, uint8_t& CompressionAlgorithm,
                   bool& FileWasChanged, bool SyncronizeAllowed);
  // The content size.
  int32_t GetSize(int32_t SessionID);
  // Resizes the chain for NewSize stored bytes and writes the header.
  void SetFileSize(int32_t SessionID, int32_t NewSize, int32_t DecompressedSize, uint8_t CompressionAlgorithm);
  // The first Count content bytes, decompressed when the file is compressed.
  void ReadFile(int32_t SessionID, void* Buffer, int32_t Count, bool SynchronizeAllowed);
  // The whole content (DecompressedSize bytes) into Content, positioned at
  // its start, for readers that would size their buffer by the header: the
  // stored bytes are read first, taken page by page from the chain (a stored
  // size that the chain does not hold, or one short of the content size of
  // an uncompressed file, fails with 30388), then decompressed with the
  // content size as the bound (other output fails with 20189), so a damaged
  // header never makes the reader take its stated size. All of it is memory
  // of the memory manager.
  void ReadContent(int32_t SessionID, bool SynchronizeAllowed, TKDRMemoryStream& Content);
  // Replaces the whole content, compressed with Algorithm at CompressionMode
  // unless Algorithm is 0.
  void WriteFile(int32_t SessionID, const void* Buffer, int32_t Count, uint8_t Algorithm, uint8_t CompressionMode);
  // Makes the first page an empty file's page again, even when its checksum is bad.
  void InitFileHeader(int32_t SessionID);

  // The file lock: byte 0 of the first page.
  bool LockFile();
  bool UnlockFile();

  int32_t GetStartPageNo() const { return FStartPageNo; }
  uint16_t GetPageTypeID() const { return FPageTypeID; }

private:
  void CheckOpened(const char* Operation) const;
  // Page number of the chain page with index PageIndex.
  int32_t GetChainPageNo(int32_t SessionID, int32_t PageIndex);
  // Copies Count bytes between Buffer and the chain from the start of the
  // content on; the result is the number of bytes copied (reading stops at
  // the end of the chain).
  int32_t CopyContent(int32_t SessionID, uint8_t* Buffer, int32_t Count, bool Write, bool SynchronizeAllowed);

  TKDRDiskPageManager* LPageManager;  // the database's page store, not owned
  int32_t FStartPageNo = -1;
  uint16_t FPageTypeID;
};

class TKDRInternalDBDirectAccessFile {
public:
  // PageManager: the page store of the database file, not owned.
  TKDRInternalDBDirectAccessFile(TKDRDiskPageManager* PageManager, uint16_t PageTypeID);
  TKDRInternalDBDirectAccessFile(const TKDRInternalDBDirectAccessFile&) = delete;
  TKDRInternalDBDirectAccessFile& operator=(const TKDRInternalDBDirectAccessFile&) = delete;

  // A file of Size bytes on new pages of the engine's own session (-2),
  // never enciphered; they reach the disk when the creator commits session
  // -2. The object is bound, but byte access needs OpenFile.
  void CreateFile(int32_t Size);
  // Binds the object to the chain at StartPageNo (-1 keeps the binding) and
  // loads its page list.
  void OpenFile(int32_t StartPageNo);
  // Removes every page of the chain for session -2; the object ends closed.
  void DeleteFile(int32_t StartPageNo);

  // The stored Size, read from the file on every call.
  int32_t GetSize();
  void ReadBuffer(void* Buffer, int32_t Count, int32_t Position);
  void WriteBuffer(const void* Buffer, int32_t Count, int32_t Position);

  // The file lock: byte 0 of the first page.
  bool LockFile();
  bool UnlockFile();
  bool LockByte(int32_t ByteNo);
  bool UnlockByte(int32_t ByteNo);
  bool IsByteLocked(int32_t ByteNo);
  // Whether any byte of ByteNo .. ByteNo + ByteCount - 1 is locked by anyone.
  bool IsRegionLocked(int32_t ByteNo, int32_t ByteCount);
  // Locks those bytes, one range per page they lie on, or none of them:
  // false, with nothing left locked, when any of them is locked already.
  bool LockRegion(int32_t ByteNo, int32_t ByteCount);
  // Unlocks what LockRegion locked with the same arguments; false when a
  // range was not locked.
  bool UnlockRegion(int32_t ByteNo, int32_t ByteCount);

  int32_t GetStartPageNo() const { return FStartPageNo; }
  uint16_t GetPageTypeID() const { return FPageTypeID; }
  // The usable size in bytes after OpenFile.
  int32_t GetFileSize() const { return FFileSize; }
  const TKDRIntegerArray& GetFilePages() const { return FFilePages; }

private:
  void CheckOpened(const char* Operation) const;
  // Calls Part(PageNo, Offset, Count) for the part of the bytes ByteNo ..
  // ByteNo + ByteCount - 1 on each page they lie on, in order, until it
  // answers false; the number of parts that answered true.
  template <class PartT>
  int32_t ForEachPagePart(int32_t ByteNo, int32_t ByteCount, PartT Part);
  // Page number and in-page offset (header included) of file position Position.
  void PositionToPage(int32_t Position, int32_t& PageIndex, int32_t& PageOffset) const;
  // The page header read in place, with its page type checked.
  TKDRDiskPageHeader ReadCheckedHeader(int32_t PageNo);
  // Reads (Write false) or writes Count bytes at Position page by page.
  void Transfer(uint8_t* Buffer, int32_t Count, int32_t Position, bool Write);

  TKDRDiskPageManager* LPageManager;  // the database's page store, not owned
  int32_t FStartPageNo = -1;
  uint16_t FPageTypeID;
  int32_t FFileSize = 0;
  TKDRIntegerArray FFilePages{0, 10, 100};
};

}  // namespace kdr
