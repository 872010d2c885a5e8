// TKDRPageChainMarks: the chaining values of checked enciphered pages at
// fixed offsets, in a bounded block of the memory manager placed by page
// number.
#include "engine/storage/KDRPageChainMarks.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/foundation/KDRExcept.h"

namespace kdr {

namespace {

constexpr int32_t FreeEntry = -1;
// A block starts with room for this many pages, or for the page asked for.
constexpr int32_t FirstCapacity = 256;

int32_t LoadPageNo(const uint8_t* Entry) {
  int32_t pageNo;
  std::memcpy(&pageNo, Entry, 4);
  return pageNo;
}

void StorePageNo(uint8_t* Entry, int32_t PageNo) { std::memcpy(Entry, &PageNo, 4); }

// Every entry of Count free.
void FreeEntries(uint8_t* Entries, int32_t Count) {
  for (int32_t i = 0; i < Count; ++i)
    StorePageNo(Entries + static_cast<size_t>(i) * TKDRPageChainMarks::EntrySize, FreeEntry);
}

}  // namespace

void TKDRPageChainMarks::Configure(int32_t DataSize, int32_t MaxPages) {
  Clear();
  FSpacing = 0;
  FCount = 0;
  FMaxPages = 0;
  if (DataSize <= 0 || MaxPages <= 0) return;
  // Eight stretches, each a whole number of 32-byte steps, so that a mark
  // starts a block of every cipher.
  constexpr int32_t Step = 32;
  FSpacing = ((DataSize + 7) / 8 + Step - 1) / Step * Step;
  FCount = std::min(MaxCount, (DataSize - 1) / FSpacing);
  if (FCount > 0) FMaxPages = MaxPages;
}

void TKDRPageChainMarks::Clear() {
  FEntries.Reset();
  FCapacity = 0;
}

uint8_t* TKDRPageChainMarks::EntryOf(int32_t PageNo) const {
  return FEntries.Get() + static_cast<size_t>(PageNo % FCapacity) * EntrySize;
}

const uint8_t* TKDRPageChainMarks::Find(int32_t PageNo, uint8_t Algorithm, int32_t BlockSize) const {
  if (FCapacity == 0 || PageNo < 0) return nullptr;
  const uint8_t* entry = EntryOf(PageNo);
  if (LoadPageNo(entry) != PageNo || entry[4] != Algorithm || entry[5] != BlockSize) return nullptr;
  return entry + 8;
}

void TKDRPageChainMarks::Prefetch(int32_t PageNo) const {
  if (FCapacity == 0 || PageNo < 0) return;
  const uint8_t* entry = EntryOf(PageNo);
  for (int32_t at = 0; at < EntrySize; at += 64) __builtin_prefetch(entry + at);
  __builtin_prefetch(entry + EntrySize - 1);
}

bool TKDRPageChainMarks::MakeRoom(int32_t PageNo) {
  if (PageNo < FCapacity || FCapacity >= FMaxPages) return FCapacity > 0;
  int64_t capacity = FCapacity == 0 ? FirstCapacity : 2 * static_cast<int64_t>(FCapacity);
  while (capacity <= PageNo && capacity < FMaxPages) capacity *= 2;
  capacity = std::min<int64_t>(capacity, FMaxPages);
  TKDRMemBlock<uint8_t> entries;
  try {
    entries = TKDRMemBlock<uint8_t>::Uninitialized(capacity * EntrySize);
  } catch (const EKDRException&) {
    return FCapacity > 0;  // the block held goes on as it is
  } catch (const std::bad_alloc&) {
    return FCapacity > 0;
  }
  FreeEntries(entries.Get(), static_cast<int32_t>(capacity));
  for (int32_t i = 0; i < FCapacity; ++i) {
    const uint8_t* from = FEntries.Get() + static_cast<size_t>(i) * EntrySize;
    const int32_t pageNo = LoadPageNo(from);
    if (pageNo != FreeEntry)
      std::memcpy(entries.Get() + static_cast<size_t>(pageNo % capacity) * EntrySize, from, EntrySize);
  }
  FEntries = std::move(entries);
  FCapacity = static_cast<int32_t>(capacity);
  return true;
}

bool TKDRPageChainMarks::Put(int32_t PageNo, uint8_t Algorithm, int32_t BlockSize, const uint8_t* Values) {
  if (PageNo < 0 || BlockSize <= 0 || BlockSize > MaxBlockSize || !Values || !MakeRoom(PageNo)) return false;
  uint8_t* entry = EntryOf(PageNo);
  StorePageNo(entry, PageNo);
  entry[4] = Algorithm;
  entry[5] = static_cast<uint8_t>(BlockSize);
  entry[6] = entry[7] = 0;
  std::memcpy(entry + 8, Values, static_cast<size_t>(FCount) * static_cast<size_t>(BlockSize));
  return true;
}

void TKDRPageChainMarks::Drop(int32_t PageNo) {
  if (FCapacity == 0 || PageNo < 0) return;
  uint8_t* entry = EntryOf(PageNo);
  if (LoadPageNo(entry) == PageNo) StorePageNo(entry, FreeEntry);
}

}  // namespace kdr
