// The in-memory page store of memory-table indexes and its stream form.
#include "engine/tables/KDRMemEnginePages.h"

#include <cstring>

#include "engine/codecs/KDRCompressionStreams.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/storage/KDRPage.h"

namespace kdr {

namespace {

// Stores index pages as separately allocated 4096-byte buffers, found by page number in FDataPtrs,
// with a bit map telling which numbers are in use. Adding or reading a page lends it the stored
// buffer itself, so edits land in the store directly and writing copies only from a page with a
// buffer of its own. Removing a page frees its number but keeps the buffer for the next page that
// gets it. The whole store can be saved to a stream and loaded back; a load checks and reads
// everything before it replaces the current pages.
constexpr uint16_t MemoryPageSize = 4096;
constexpr const char* NotReleasedText = "Page allocation not released";
constexpr const char* ReadText =
    "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d";

void PutI32(uint8_t* p, int32_t v) { le::StoreI32(p, v); }

// Code is the error code for a failed read; callers pass a different one for each field, so an
// error tells which field was cut short.
int32_t ReadI32(plat::TStream& Stream, int32_t Code) {
  uint8_t b[4];
  KDRReadStreamBuffer(b, 4, Stream, Code);
  return le::LoadI32(b);
}

uint16_t ReadU16(plat::TStream& Stream, int32_t Code) {
  uint8_t b[2];
  KDRReadStreamBuffer(b, 2, Stream, Code);
  return le::Load16(b);
}

}  // namespace

TKDRMemoryPageManager::TKDRMemoryPageManager() {
  // Memory pages carry no header, so all 4096 bytes are data.
  FPageHeaderSize = 0;
  FPageSize = MemoryPageSize;
  FPageDataSize = MemoryPageSize;
}

TKDRMemoryPageManager::~TKDRMemoryPageManager() { FreeBuffers(FDataPtrs); }

// An exception from one buffer does not stop the loop, which matters to the destructor and to the
// load's clean-up. The vector ends up empty.
void TKDRMemoryPageManager::FreeBuffers(std::vector<uint8_t*>& Buffers) {
  for (uint8_t*& buffer : Buffers) {
    if (buffer == nullptr) continue;
    try {
      KDRMemoryManager->FreeAndNillMem(buffer);
    } catch (...) {
      // A damaged guard is reported when the block is freed; the rest are freed all the same.
      buffer = nullptr;
    }
  }
  Buffers.clear();
}

// The range tests come first, so GetBit and later uses of FDataPtrs get an index that exists in
// both.
bool TKDRMemoryPageManager::IsAllocated(int32_t PageNo) const {
  return PageNo >= 0 && PageNo < FAllocatedPageMap.GetSize() && PageNo < static_cast<int32_t>(FDataPtrs.size()) &&
         FAllocatedPageMap.GetBit(PageNo);
}

// Takes a free number from the map if there is one, otherwise the number after the last. With 10
// pages all in use and FAllocateBy 10, the new page is 10 and the map grows to 20 bits.
void TKDRMemoryPageManager::InternalAddPage(TKDRPage* aPage) {
  int32_t pageNo = 0;
  if (!FAllocatedPageMap.FindBit(false, pageNo)) {
    pageNo = LastAllocatedPageNo + 1;
    if (pageNo >= FAllocatedPageCount) {
      FAllocatedPageMap.SetSize(FAllocatedPageCount + FAllocateBy);
      FAllocatedPageCount += FAllocateBy;
    }
  }
  if (FAllocatedPageMap.GetBit(pageNo)) throw EKDRException(20037, NotReleasedText);
  if (pageNo >= static_cast<int32_t>(FDataPtrs.size())) {
    // Grows by a whole step, but at least as far as pageNo: 10 buffers, a step of 10 and page 10
    // give max(20, 11) = 20.
    const size_t newLength = std::max(FDataPtrs.size() + static_cast<size_t>(FAllocateBy), static_cast<size_t>(pageNo) + 1);
    // With the space reserved, push_back cannot throw and lose a buffer just allocated. Growing
    // the vector moves the pointers, not the buffers, so pages already lent out stay valid.
    FDataPtrs.reserve(newLength);
    while (FDataPtrs.size() < newLength)
      FDataPtrs.push_back(static_cast<uint8_t*>(KDRMemoryManager->AllocMem(FPageSize)));
  }
  // Counted and marked only after the buffers exist; a failed allocation above leaves the page
  // unused.
  ++FPageCount;
  FAllocatedPageMap.SetBit(pageNo, true);
  if (pageNo > LastAllocatedPageNo) LastAllocatedPageNo = pageNo;
  // A reused number's buffer still holds its old page: a new page starts
  // cleared, as a new disk page does.
  uint8_t* buffer = FDataPtrs[static_cast<size_t>(pageNo)];
  std::memset(buffer, 0, FPageSize);
  aPage->SetPageNo(pageNo);
  aPage->SetPageBuffer(buffer, false);
}

void TKDRMemoryPageManager::InternalRemovePage(int32_t PageNo) {
  // A page number that is not in use is not counted off twice.
  if (!IsAllocated(PageNo)) return;
  --FPageCount;
  // LastAllocatedPageNo is not lowered, so it can lie above the highest page in use.
  FAllocatedPageMap.SetBit(PageNo, false);
}

// The page borrows the stored buffer and must not free it. A number that is not in use is an
// error, not an empty page.
bool TKDRMemoryPageManager::InternalReadPage(TKDRPage* aPage) {
  const int32_t pageNo = aPage->GetPageNo();
  if (!IsAllocated(pageNo)) throw EKDRException(10392, NotReleasedText);
  aPage->SetPageBuffer(FDataPtrs[static_cast<size_t>(pageNo)], false);
  return true;
}

void TKDRMemoryPageManager::InternalWritePage(TKDRPage* aPage) {
  const int32_t pageNo = aPage->GetPageNo();
  if (!IsAllocated(pageNo)) throw EKDRException(10393, NotReleasedText);
  uint8_t* stored = FDataPtrs[static_cast<size_t>(pageNo)];
  // A borrowed buffer is the stored one, so there is nothing to copy.
  if (aPage->GetOwnBuffer() && aPage->GetPageBuffer() != stored)
    std::memcpy(stored, aPage->GetPageBuffer(), FPageSize);
}

// Writes a 20-byte head, the bit map, then one page for each of the FAllocatedPageCount numbers,
// used or not; 10 numbers make 40960 bytes of pages. LoadFromStream reads in the same order, so
// the two must change together.
void TKDRMemoryPageManager::SaveToStream(plat::TStream& Stream) {
  // The zero page for pages without a buffer is the memory manager's, taken
  // before anything is written.
  TKDRMemBlock<uint8_t> zeros;
  // Stops at the first page without a buffer, as one zero page serves them all.
  for (int32_t i = 0; i < FAllocatedPageCount && !zeros; ++i)
    if (i >= static_cast<int32_t>(FDataPtrs.size()) || FDataPtrs[static_cast<size_t>(i)] == nullptr)
      zeros = TKDRMemBlock<uint8_t>::Zeroed(FPageSize);
  uint8_t head[20];
  PutI32(head + 0, FAllocatedPageCount);
  PutI32(head + 4, LastAllocatedPageNo);
  PutI32(head + 8, FAllocateBy);
  le::Store16(head + 12, FPageSize);
  le::Store16(head + 14, static_cast<uint16_t>(FPageHeaderSize));
  PutI32(head + 16, FPageCount);
  KDRWriteStreamBuffer(head + 0, 4, Stream, 10362);
  KDRWriteStreamBuffer(head + 4, 4, Stream, 10363);
  KDRWriteStreamBuffer(head + 8, 4, Stream, 10364);
  KDRWriteStreamBuffer(head + 12, 2, Stream, 10365);
  KDRWriteStreamBuffer(head + 14, 2, Stream, 10366);
  KDRWriteStreamBuffer(head + 16, 4, Stream, 10367);
  FAllocatedPageMap.SaveToStream(Stream);
  for (int32_t i = 0; i < FAllocatedPageCount; ++i) {
    // Page numbers the map covers always have a buffer; one that has none
    // (never handed out) is written as zeros.
    const uint8_t* buffer = i < static_cast<int32_t>(FDataPtrs.size()) ? FDataPtrs[static_cast<size_t>(i)] : nullptr;
    KDRWriteStreamBuffer(buffer ? buffer : zeros.Get(), FPageSize, Stream, 10368);
  }
}

// Works on local variables until the stream has proved complete and consistent, so an exception
// before the swap leaves the current pages as they were.
void TKDRMemoryPageManager::LoadFromStream(plat::TStream& Stream) {
  // Pages in the cache borrow the buffers that a load replaces: no session
  // may hold one, and the cached copies go.
  for (const auto& session : FSessions)
    if (session->DirtyPages.GetItemCount() > 0) throw EKDRException(20152, "Some session pages not released");
  for (int32_t i = 0; i < FSharedPages.GetItemCount(); ++i)
    if (FSharedPages.GetPage(i)->GetUseCount() > 0) throw EKDRException(20152, "Some session pages not released");

  const int32_t allocatedPageCount = ReadI32(Stream, 10369);
  if (allocatedPageCount < 0) throw EKDRException(10369, "Invalid allocated page count = %d", {allocatedPageCount});
  const int32_t lastAllocatedPageNo = ReadI32(Stream, 10370);
  // -1 is valid and stands for a store that has handed out no page yet.
  if (lastAllocatedPageNo < -1 || lastAllocatedPageNo >= allocatedPageCount)
    throw EKDRException(10370, "Invalid last allocated page number = %d", {lastAllocatedPageNo});
  const int32_t allocateBy = ReadI32(Stream, 10371);
  if (allocateBy <= 0) throw EKDRException(10371, "Invalid page allocation step = %d", {allocateBy});
  const uint16_t pageSize = ReadU16(Stream, 10372);
  if (pageSize != MemoryPageSize) throw EKDRException(10372, "Invalid page size = %d", {static_cast<int32_t>(pageSize)});
  const uint16_t pageHeaderSize = ReadU16(Stream, 10373);
  if (pageHeaderSize != 0)
    throw EKDRException(10373, "Invalid page header size = %d", {static_cast<int32_t>(pageHeaderSize)});
  const int32_t pageCount = ReadI32(Stream, 10374);
  if (pageCount < 0 || pageCount > allocatedPageCount)
    throw EKDRException(10374, "Invalid page count = %d", {pageCount});

  TKDRBitsArray map;
  map.LoadFromStream(Stream);
  if (map.GetSize() != allocatedPageCount)
    throw EKDRException(10369, "Invalid allocated page count = %d", {allocatedPageCount});
  // The map and the count in the head state the same fact twice and must agree.
  if (map.GetNonZeroBitCount() != pageCount) throw EKDRException(10374, "Invalid page count = %d", {pageCount});
  int32_t highest = -1;
  if (pageCount > 0) map.Find(true, false, 0, highest);
  // The highest page in use may lie below the last allocated number, after removals, but not above
  // it.
  if (highest > lastAllocatedPageNo)
    throw EKDRException(10370, "Invalid last allocated page number = %d", {lastAllocatedPageNo});

  // Widened before multiplying: 600000 pages make 2457600000 bytes, more than an int32 holds.
  const int64_t bytes = int64_t{allocatedPageCount} * pageSize;
  const int64_t position = Stream.GetPosition();
  const int64_t size = Stream.GetSize();
  // A stream that is too short fails here, before memory for its pages is taken.
  if (size - position < bytes) throw EKDRException(10375, ReadText, {position, size, bytes, int64_t{0}});
  std::vector<uint8_t*> buffers;
  try {
    buffers.reserve(static_cast<size_t>(allocatedPageCount));
    for (int32_t i = 0; i < allocatedPageCount; ++i) {
      // Pushed before it is read into, so that the handler below also frees the buffer whose read
      // failed.
      buffers.push_back(static_cast<uint8_t*>(KDRMemoryManager->AllocMem(pageSize)));
      KDRReadStreamBuffer(buffers.back(), pageSize, Stream, 10375);
    }
  } catch (...) {
    FreeBuffers(buffers);
    throw;
  }

  while (FSharedPages.GetItemCount() > 0) DropSharedPage(FSharedPages.GetPage(0));
  FreeBuffers(FDataPtrs);
  FDataPtrs = std::move(buffers);
  FAllocatedPageCount = allocatedPageCount;
  LastAllocatedPageNo = lastAllocatedPageNo;
  FAllocateBy = allocateBy;
  FPageCount = pageCount;
  // Shrinking to 0 first drops the old bits; otherwise pages of the former store could stay marked
  // as in use.
  FAllocatedPageMap.SetSize(0);
  FAllocatedPageMap.SetSize(allocatedPageCount);
  for (int32_t i = 0; i < allocatedPageCount; ++i)
    if (map.GetBit(i)) FAllocatedPageMap.SetBit(i, true);
}

}  // namespace kdr
