// KDRDiskBLOBPages: the BLOB pages of a disk table (page type 11), the BLOB
// cache of a record buffer, the view TKDRSmallBlobPage of a page shared by
// small BLOBs, and the head and page geometry of a large BLOB.
//
// A BLOB field's disk form is a TKDRPageItemID (6 bytes): PageNo 0 or -1 for
// no stored BLOB; item number 0 .. 0xFFFE (not 255) for a small BLOB on a
// shared page; 0xFFFF for a large BLOB (its first page); 255 for either,
// told apart by KDRIsPlausibleLargeBlob.
//
// Shared (small) BLOB page data, after the 40-byte page header:
//   offset  size  field
//   0       2     BlobCount, uint16: number of entries
//   2       ...   the entries, packed in the order they were added
//   after the last entry: free
// Entry: a 22-byte head, then the stored form:
//   0   2  item number, uint16, unique on the page, never 0xFFFF
//   2   4  NumBlocks, int32
//   6   8  stored size S, int64
//   14  8  UncompressedSize, int64
//   22  S  the stored form
//
// Large BLOB, first page data:
//   0   2  0xFFFF (not read)
//   2   4  NumBlocks, int32
//   6   8  stored size S, int64
//   14  8  UncompressedSize, int64
//   22  4  list page: page where the page list begins, int32
//   26  2  list offset: offset of the list in that page's data, uint16
//   28  4  list count: number of data pages, the first included, int32
//   32  PageDataSize - 32: the first part of the stored form
// Further data pages hold the next PageDataSize bytes each from offset 0.
// The page list (list count int32 page numbers of the data pages in order)
// begins right after the data on the last data page, or at offset 0 of a new
// page when the data fills that page exactly; a list page holds
// Trunc((PageDataSize - offset) / 4) numbers and the list goes on at offset 0
// of the page named in its header's NextPageNo.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/KDRPage.h"
#include "engine/storage/KDRPageManager.h"

namespace kdr {

// The BLOB manager's copy of one BLOB field's stored form, referred to from
// the 8 bytes after the field's reference in a memory record buffer.
struct TKDRDiskBLOBCache {
  int32_t NumBlocks = 0;          // blocks of the stored form, 0 without compression
  int64_t UncompressedSize = 0;   // size of the BLOB's data
  bool Modified = false;          // a new value not yet stored
  void* BlobData = nullptr;       // the stored form, an engine memory block; nullptr when empty
};

inline constexpr int32_t KDRBlobEntryHeadSize = 22;
inline constexpr int32_t KDRBlobCountSize = 2;
inline constexpr int32_t KDRLargeBlobDataOffset = 32;
inline constexpr uint16_t KDRLargeBlobItemNo = 0xFFFF;
inline constexpr uint16_t KDRAmbiguousBlobItemNo = 255;

// Whether a stored form of StoredSize bytes shares a page with other small
// BLOBs: its entry and the page's count must fit with room to spare.
inline bool KDRIsSmallBlob(int64_t StoredSize, int32_t PageDataSize) { return StoredSize + 24 < PageDataSize; }

// The 22-byte head of a small BLOB entry and of a large BLOB's first page.
struct TKDRBlobEntryHead {
  uint16_t ItemNo = 0;
  int32_t NumBlocks = 0;
  int64_t StoredSize = 0;
  int64_t UncompressedSize = 0;

  static TKDRBlobEntryHead Load(const uint8_t* Buffer);
  void Store(uint8_t* Buffer) const;
};

// The page-list fields of a large BLOB's first page (offset 22).
struct TKDRLargeBlobListInfo {
  int32_t ListPageNo = -1;
  uint16_t ListOffset = 0;
  int32_t ListCount = 0;

  static TKDRLargeBlobListInfo Load(const uint8_t* Buffer);
  void Store(uint8_t* Buffer) const;
};

// Whether a page whose head and list fields say ListCount data pages and
// StoredSize bytes can be the first page of a large BLOB.
bool KDRIsPlausibleLargeBlob(int32_t ListCount, int64_t StoredSize, int32_t PageDataSize);

// Where the stored form of a large BLOB of StoredSize bytes lies: how many
// data pages it takes, what each holds, and where its page list begins.
class TKDRLargeBlobLayout {
public:
  TKDRLargeBlobLayout(int32_t PageDataSize, int64_t StoredSize);

  int32_t GetDataPageCount() const { return FDataPageCount; }
  // Offset in the page data where data page Index (0 = the first page) starts.
  int32_t GetDataOffset(int32_t Index) const { return Index == 0 ? KDRLargeBlobDataOffset : 0; }
  // Bytes of the stored form on data page Index.
  int32_t GetDataBytes(int32_t Index) const;
  // True when the data fills the last data page exactly, so the list begins
  // at offset 0 of a page of its own.
  bool GetListOnNewPage() const { return FListOnNewPage; }
  // Offset of the list's first number in the page where it begins.
  uint16_t GetListOffset() const { return FListOffset; }
  // Numbers of the list that a list page holds when the list starts at Offset.
  static int32_t ListEntriesOnPage(int32_t PageDataSize, int32_t Offset) { return (PageDataSize - Offset) / 4; }

private:
  int32_t FPageDataSize;
  int64_t FStoredSize;
  int32_t FDataPageCount;
  bool FListOnNewPage;
  uint16_t FListOffset;
};

// View of a shared BLOB page while it is taken from the page cache. Entries
// are read with their sizes checked against the page; a page whose entries do
// not fit it raises the calling operation's error.
class TKDRSmallBlobPage {
public:
  // Page: the cached page, not owned.
  explicit TKDRSmallBlobPage(TKDRPage* Page) : LPage(Page) {}

  uint16_t GetBlobCount() const;
  void SetBlobCount(uint16_t Value);

  // Offset behind the last entry, where the next entry goes. A damaged page
  // raises 20290.
  int32_t GetBlobsEndOffset() const;
  // The item number a new entry gets: from BlobCount upwards, skipping those
  // in use (after 0xFFFE comes 0); 20172 when none can be given.
  uint16_t GetNewItemNo() const;
  // Appends an entry holding the cache's stored form (its block's data size
  // is S) under a new item number; returns (page, item number). 20290 when
  // the entry does not fit behind the last one.
  void AddBlob(const TKDRDiskBLOBCache& BlobCache, TKDRPageItemID& PageItemID);
  // Removes the entry, moving the entries behind it down; BlobSize := 22 + S.
  // 20171 when the page holds no entry of that number.
  void DeleteBlob(const TKDRPageItemID& PageItemID, int32_t& BlobSize);
  // Fills the cache from the entry (Modified false, BlobData a new engine
  // memory block of S bytes, nullptr for S = 0); false, with the cache left
  // as it is, when the page holds no entry of that number. A damaged page
  // raises 20162.
  bool ReadBlob(TKDRDiskBLOBCache& BlobCache, const TKDRPageItemID& PageItemID) const;

private:
  // The offset of the entry with that item number, -1 when there is none;
  // when EndOffset is given it receives the offset behind the last entry.
  // Entries that do not fit the page data raise DamageCode.
  int32_t FindEntry(int32_t ItemNo, int32_t DamageCode, int32_t* EndOffset) const;

  TKDRPage* LPage;  // the cached page, not owned
};

// The pages of large BLOBs in a page manager, taken for one session. A
// stored form read back is checked against its pages: a stored size, list
// count, list position or page chain that does not agree with the layout is
// damage and raises the operation's error (20162 reading, 20171 deleting).
class TKDRLargeBlobPages {
public:
  // PageManager: not owned.
  explicit TKDRLargeBlobPages(TKDRPageManager* PageManager) : LPageManager(PageManager) {}

  // Stores the cache's stored form on new pages and returns the reference
  // (first page, 0xFFFF).
  TKDRPageItemID Write(int32_t SessionID, const TKDRDiskBLOBCache& BlobCache);
  // Fills the cache (Modified false) with the large BLOB whose first page is
  // FirstPageNo; BlobData is a new engine memory block of the stored size.
  void Read(int32_t SessionID, int32_t FirstPageNo, TKDRDiskBLOBCache& BlobCache);
  // Removes every data page and every page of the list.
  void Delete(int32_t SessionID, int32_t FirstPageNo);
  // Whether FirstPageNo can be the first page of a large BLOB (by its list
  // count and stored size); false when the page cannot be read.
  bool IsPlausible(int32_t SessionID, int32_t FirstPageNo);

private:
  struct TListing {
    TKDRBlobEntryHead Head;
    TKDRLargeBlobListInfo List;
    std::vector<int32_t> DataPages;  // in order, the first page first
    std::vector<int32_t> ListPages;  // in order
  };
  // Reads the head, the list fields and the page list; damage raises DamageCode.
  TListing ReadListing(int32_t SessionID, int32_t FirstPageNo, int32_t DamageCode);

  TKDRPageManager* LPageManager;  // not owned
};

}  // namespace kdr
