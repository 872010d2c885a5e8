// Internal files: byte sequences that the engine keeps inside the database file
// as chains of pages of one page type, linked through the NextPageNo field of
// the page header. TKDRInternalDBDirectAccessFile is fixed in size and read and
// written in place in the file, bypassing the page cache, so that its single
// bytes can carry byte-range locks between processes (session slots, table
// locks files).
//
// Stored layout, common to every internal file. The file's bytes run through
// the data areas of its pages (PageDataSize bytes each, after the 40-byte page
// header) in chain order; the first 10 bytes of the first page's data area are
// the file header, so file position p is stream offset s = p + 10, found in the
// chain page with index s div PageDataSize at data offset s mod PageDataSize.
// A file of Size bytes takes Ceil((Size + 10) / PageDataSize) pages, at least
// one; the last page has NextPageNo -1. Little-endian.
//
// Header of a direct file (first page, data offset 0):
//   0  1  tag       always 10
//   1  4  Size      int32, the file's size in bytes, fixed at creation
//   5  5  reserved  not written
#pragma once

#include <cstdint>

#include "engine/foundation/KDRBaseArrays.h"
#include "engine/storage/KDRDiskFilePageManager.h"

namespace kdr {

inline constexpr int32_t KDRInternalFileHeaderSize = 10;
inline constexpr uint8_t KDRInternalFileHeaderTag = 10;

// Pages that a file of Size bytes takes with data areas of PageDataSize bytes.
int32_t KDRInternalFilePageCount(int64_t Size, int32_t PageDataSize);

class TKDRInternalDBDirectAccessFile {
public:
  // PageManager: the page store of the database file, not owned.
  TKDRInternalDBDirectAccessFile(TKDRDiskPageManager* PageManager, uint16_t PageTypeID);
  TKDRInternalDBDirectAccessFile(const TKDRInternalDBDirectAccessFile&) = delete;
  TKDRInternalDBDirectAccessFile& operator=(const TKDRInternalDBDirectAccessFile&) = delete;

  // Binds the object to the chain at StartPageNo (-1 keeps the binding) and
  // loads its page list.
  void OpenFile(int32_t StartPageNo);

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

  int32_t GetStartPageNo() const { return FStartPageNo; }
  uint16_t GetPageTypeID() const { return FPageTypeID; }
  // The usable size in bytes after OpenFile.
  int32_t GetFileSize() const { return FFileSize; }
  const TKDRIntegerArray& GetFilePages() const { return FFilePages; }

private:
  void CheckOpened(const char* Operation) const;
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
