// Sub-allocator of the PPM coder (see KDRPPMSubAlloc.h for the free block layout).
#include "engine/codecs/KDRPPMSubAlloc.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "engine/codecs/KDRCodecMemory.h"

namespace kdr {

namespace {

constexpr uint16_t kFreeStamp = 0xFFFF;

// Block sizes of the 38 classes: 1-4 in steps of 1, 6-12 in steps of 2,
// 15-24 in steps of 3, 28-128 in steps of 4.
constexpr std::array<uint8_t, TKDRPPMSubAllocator::IndexCount> MakeIndexToUnits() {
  std::array<uint8_t, TKDRPPMSubAllocator::IndexCount> t{};
  int i = 0, units = 0;
  for (int step = 1; step <= 4; ++step) {
    const int count = step < 4 ? 4 : 26;
    for (int k = 0; k < count; ++k) t[i++] = static_cast<uint8_t>(units += step);
  }
  return t;
}

constexpr std::array<uint8_t, TKDRPPMSubAllocator::IndexCount> kIndexToUnits = MakeIndexToUnits();
static_assert(kIndexToUnits[TKDRPPMSubAllocator::IndexCount - 1] == 128);

// The smallest class holding NU units, indexed by NU - 1.
constexpr std::array<uint8_t, 128> MakeUnitsToIndex() {
  std::array<uint8_t, 128> t{};
  int index = 0;
  for (int nu = 1; nu <= 128; ++nu) {
    if (kIndexToUnits[index] < nu) ++index;
    t[nu - 1] = static_cast<uint8_t>(index);
  }
  return t;
}

constexpr std::array<uint8_t, 128> kUnitsToIndex = MakeUnitsToIndex();

constexpr uint32_t UnitsToBytes(uint32_t NU) { return NU * TKDRPPMSubAllocator::UnitSize; }

}  // namespace

uint32_t TKDRPPMSubAllocator::IndexToUnits(int Index) { return kIndexToUnits[Index]; }

int TKDRPPMSubAllocator::UnitsToIndex(uint32_t NU) { return kUnitsToIndex[NU - 1]; }

bool TKDRPPMSubAllocator::Start(uint32_t Size) {
  Stop();
  // One guard unit past the end: gluing looks at the unit after each free
  // block, and the guard's zero stamp stops it at the end of the heap.
  FHeap = static_cast<uint8_t*>(KDRCodecAlloc(static_cast<int64_t>(Size) + UnitSize));
  if (!FHeap) return false;
  std::memset(FHeap + Size, 0, UnitSize);
  FSize = Size;
  return true;
}

void TKDRPPMSubAllocator::Stop() {
  KDRCodecFree(FHeap);
  FHeap = nullptr;
  FSize = 0;
}

void TKDRPPMSubAllocator::Init() {
  std::memset(FFreeList, 0, sizeof(FFreeList));
  FText = 0;
  FHiUnit = FSize;
  // Seven eighths of the heap, in whole units, hold the units; the rest is text.
  const uint32_t unitBytes = UnitSize * (FSize / 8 / UnitSize * 7);
  FLoUnit = FUnitsStart = FHiUnit - unitBytes;
  FGlueCount = 0;
}

uint16_t TKDRPPMSubAllocator::Stamp(uint32_t Ptr) const {
  uint16_t v;
  std::memcpy(&v, FHeap + Ptr, 2);
  return v;
}

uint16_t TKDRPPMSubAllocator::BlockUnits(uint32_t Ptr) const {
  uint16_t v;
  std::memcpy(&v, FHeap + Ptr + 2, 2);
  return v;
}

uint32_t TKDRPPMSubAllocator::NextBlock(uint32_t Ptr) const {
  uint32_t v;
  std::memcpy(&v, FHeap + Ptr + 4, 4);
  return v;
}

uint32_t TKDRPPMSubAllocator::PrevBlock(uint32_t Ptr) const {
  uint32_t v;
  std::memcpy(&v, FHeap + Ptr + 12, 4);
  return v;
}

void TKDRPPMSubAllocator::SetStamp(uint32_t Ptr, uint16_t Value) { std::memcpy(FHeap + Ptr, &Value, 2); }

void TKDRPPMSubAllocator::SetBlockUnits(uint32_t Ptr, uint16_t Value) { std::memcpy(FHeap + Ptr + 2, &Value, 2); }

void TKDRPPMSubAllocator::SetNextBlock(uint32_t Ptr, uint32_t Value) { std::memcpy(FHeap + Ptr + 4, &Value, 4); }

void TKDRPPMSubAllocator::SetPrevBlock(uint32_t Ptr, uint32_t Value) { std::memcpy(FHeap + Ptr + 12, &Value, 4); }

void TKDRPPMSubAllocator::InsertNode(uint32_t Ptr, int Index) {
  SetNextBlock(Ptr, FFreeList[Index]);
  FFreeList[Index] = Ptr;
}

uint32_t TKDRPPMSubAllocator::RemoveNode(int Index) {
  const uint32_t ptr = FFreeList[Index];
  FFreeList[Index] = NextBlock(ptr);
  return ptr;
}

// Keeps the first IndexToUnits(NewIndex) units of a block of class OldIndex
// and files the rest as one or two free blocks.
void TKDRPPMSubAllocator::SplitBlock(uint32_t Ptr, int OldIndex, int NewIndex) {
  uint32_t diff = kIndexToUnits[OldIndex] - kIndexToUnits[NewIndex];
  uint32_t p = Ptr + UnitsToBytes(kIndexToUnits[NewIndex]);
  int i = kUnitsToIndex[diff - 1];
  if (kIndexToUnits[i] != diff) {
    --i;
    InsertNode(p, i);
    p += UnitsToBytes(kIndexToUnits[i]);
    diff -= kIndexToUnits[i];
  }
  InsertNode(p, kUnitsToIndex[diff - 1]);
}

// Gathers every free block into one list, merges each with the free blocks
// that follow it in memory, and files the merged blocks anew by size.
void TKDRPPMSubAllocator::GlueFreeBlocks() {
  // The unit at the low end of the unused gap must not look free.
  if (FLoUnit != FHiUnit) FHeap[FLoUnit] = 0;

  // The glue list: head is the first block, 0 ends the list and stands for the
  // head in a block's previous reference.
  uint32_t head = 0;
  auto unlink = [&](uint32_t p) {
    const uint32_t next = NextBlock(p), prev = PrevBlock(p);
    if (prev) SetNextBlock(prev, next); else head = next;
    if (next) SetPrevBlock(next, prev);
  };

  for (int i = 0; i < IndexCount; ++i) {
    while (FFreeList[i]) {
      const uint32_t p = RemoveNode(i);
      SetNextBlock(p, head);
      SetPrevBlock(p, 0);
      if (head) SetPrevBlock(head, p);
      head = p;
      SetStamp(p, kFreeStamp);
      SetBlockUnits(p, kIndexToUnits[i]);
    }
  }

  for (uint32_t p = head; p; p = NextBlock(p)) {
    for (;;) {
      const uint32_t p1 = p + UnitsToBytes(BlockUnits(p));
      if (Stamp(p1) != kFreeStamp || uint32_t{BlockUnits(p)} + BlockUnits(p1) >= 0x10000) break;
      unlink(p1);
      SetBlockUnits(p, static_cast<uint16_t>(BlockUnits(p) + BlockUnits(p1)));
    }
  }

  while (head) {
    uint32_t p = head;
    unlink(p);
    uint32_t sz = BlockUnits(p);
    for (; sz > 128; sz -= 128, p += UnitsToBytes(128)) InsertNode(p, IndexCount - 1);
    int i = kUnitsToIndex[sz - 1];
    if (kIndexToUnits[i] != sz) {
      const uint32_t k = sz - kIndexToUnits[--i];
      InsertNode(p + UnitsToBytes(sz - k), static_cast<int>(k) - 1);
    }
    InsertNode(p, i);
  }
}

uint32_t TKDRPPMSubAllocator::AllocUnitsRare(int Index) {
  if (FGlueCount == 0) {
    FGlueCount = 255;
    GlueFreeBlocks();
    if (FFreeList[Index]) return RemoveNode(Index);
  }
  int i = Index;
  do {
    if (++i == IndexCount) {
      // No larger free block: take the units from the room above the text.
      --FGlueCount;
      const uint32_t bytes = UnitsToBytes(kIndexToUnits[Index]);
      if (FUnitsStart - FText > bytes) return FUnitsStart -= bytes;
      return 0;
    }
  } while (!FFreeList[i]);
  const uint32_t p = RemoveNode(i);
  SplitBlock(p, i, Index);
  return p;
}

uint32_t TKDRPPMSubAllocator::AllocContext() {
  if (FHiUnit != FLoUnit) return FHiUnit -= UnitSize;
  if (FFreeList[0]) return RemoveNode(0);
  return AllocUnitsRare(0);
}

uint32_t TKDRPPMSubAllocator::AllocUnits(uint32_t NU) {
  const int index = kUnitsToIndex[NU - 1];
  if (FFreeList[index]) return RemoveNode(index);
  const uint32_t bytes = UnitsToBytes(kIndexToUnits[index]);
  if (FHiUnit - FLoUnit >= bytes) {
    const uint32_t p = FLoUnit;
    FLoUnit += bytes;
    return p;
  }
  return AllocUnitsRare(index);
}

uint32_t TKDRPPMSubAllocator::ExpandUnits(uint32_t OldPtr, uint32_t OldNU) {
  const int i0 = kUnitsToIndex[OldNU - 1], i1 = kUnitsToIndex[OldNU];
  if (i0 == i1) return OldPtr;
  const uint32_t p = AllocUnits(OldNU + 1);
  if (p) {
    std::memcpy(FHeap + p, FHeap + OldPtr, UnitsToBytes(OldNU));
    InsertNode(OldPtr, i0);
  }
  return p;
}

uint32_t TKDRPPMSubAllocator::ShrinkUnits(uint32_t OldPtr, uint32_t OldNU, uint32_t NewNU) {
  const int i0 = kUnitsToIndex[OldNU - 1], i1 = kUnitsToIndex[NewNU - 1];
  if (i0 == i1) return OldPtr;
  if (FFreeList[i1]) {
    const uint32_t p = RemoveNode(i1);
    std::memcpy(FHeap + p, FHeap + OldPtr, UnitsToBytes(NewNU));
    InsertNode(OldPtr, i0);
    return p;
  }
  SplitBlock(OldPtr, i0, i1);
  return OldPtr;
}

void TKDRPPMSubAllocator::FreeUnits(uint32_t Ptr, uint32_t NU) { InsertNode(Ptr, kUnitsToIndex[NU - 1]); }

}  // namespace kdr
