// The page store of an in-memory table's indexes: TKDRMemoryPageManager keeps
// one 4096-byte buffer per page number (memory pages have no page header) and
// a bit per page number in use; pages reach the cache without copying, as
// they borrow the stored buffers. Its stream form saves and restores every
// page.
//
// Memory-table page stream (little-endian, no padding):
//   offset  size  field
//   0       4     FAllocatedPageCount, int32: page numbers covered by the map
//   4       4     LastAllocatedPageNo, int32: highest page number handed out, -1 for none
//   8       4     FAllocateBy, int32: page numbers added when the map grows
//   12      2     FPageSize, uint16 (4096)
//   14      2     FPageHeaderSize, uint16 (0)
//   16      4     FPageCount, int32: pages in use
//   20      var   FAllocatedPageMap in the bits array's stream form (KDRBaseArrays.h)
//   then          FAllocatedPageCount * FPageSize bytes: every page buffer in
//                 page-number order, free ones included
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/KDRBaseArrays.h"
#include "engine/storage/KDRPageManager.h"

namespace kdr {

class TKDRMemoryPageManager : public TKDRPageManager {
public:
  // Empty: no pages, page size 4096, no page header, growth by 50.
  TKDRMemoryPageManager();
  // Frees every page buffer.
  ~TKDRMemoryPageManager() override;

  // The stream form above. Loading checks every stored count against the
  // memory geometry and the bytes left before it allocates anything, and
  // replaces the pages only once all of them are read; it is refused with
  // 20152 "Some session pages not released" while a session holds pages.
  void LoadFromStream(plat::TStream& Stream) override;
  void SaveToStream(plat::TStream& Stream) override;
  // The lowest free page number (the map grows by FAllocateBy when none is
  // free); the page borrows that number's buffer, cleared.
  void InternalAddPage(TKDRPage* aPage) override;
  // The page number becomes free; its buffer stays for reuse.
  void InternalRemovePage(int32_t PageNo) override;
  // The page borrows the stored buffer (a page number not in use: 10392).
  bool InternalReadPage(TKDRPage* aPage) override;
  // A page with a buffer of its own is copied into the stored one (a page
  // number not in use: 10393).
  void InternalWritePage(TKDRPage* aPage) override;

  int32_t GetAllocatedPageCount() const { return FAllocatedPageCount; }
  int32_t GetLastAllocatedPageNo() const { return LastAllocatedPageNo; }
  const TKDRBitsArray& GetAllocatedPageMap() const { return FAllocatedPageMap; }

private:
  bool IsAllocated(int32_t PageNo) const;
  void FreeBuffers(std::vector<uint8_t*>& Buffers);

  TKDRBitsArray FAllocatedPageMap;  // bit set: page number in use
  int32_t FAllocatedPageCount = 0;
  int32_t FAllocateBy = 50;
  int32_t LastAllocatedPageNo = -1;
  std::vector<uint8_t*> FDataPtrs;  // one buffer per page number, engine memory manager
};

}  // namespace kdr
