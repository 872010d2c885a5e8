// Sub-allocator of the PPM coder: one heap block of the model memory, split
// into a text area growing up from the bottom (the raw symbols that stand for
// contexts not yet built) and an area of 20-byte units at the top, handed out
// in blocks of 1 to 128 units from 38 size classes with free lists. Contexts
// come from the top end, symbol tables from the bottom end of the unit area.
// When both ends meet, free blocks are glued together and split anew; when
// nothing fits, units are taken from the free room above the text. A result of
// 0 means the memory is exhausted, which makes the model restart.
//
// Every reference into the heap is a byte offset from its start; offset 0 is
// never a unit, so it serves as the null reference.
//
// Free block (one or more units; only the first unit holds the header):
//   offset 0, 2   stamp, 0xFFFF while the block waits to be glued
//   offset 2, 2   the block's size in units, while it waits to be glued
//   offset 4, 8   reference to the next block (free list or glue list)
//   offset 12, 8  reference to the previous block (glue list only)
#pragma once

#include <cstdint>

namespace kdr {

class TKDRPPMSubAllocator {
public:
  // Size of one unit: a context record takes one unit, two symbol states one.
  static constexpr uint32_t UnitSize = 20;
  // Number of block size classes; the largest block is 128 units.
  static constexpr int IndexCount = 38;

  TKDRPPMSubAllocator() = default;
  TKDRPPMSubAllocator(const TKDRPPMSubAllocator&) = delete;
  TKDRPPMSubAllocator& operator=(const TKDRPPMSubAllocator&) = delete;
  ~TKDRPPMSubAllocator() { Stop(); }

  // Takes a heap of Size bytes (plus one guard unit); false when the memory
  // cannot be had.
  bool Start(uint32_t Size);
  // Releases the heap.
  void Stop();
  // Empties the heap: no units in use, an empty text area.
  void Init();

  uint8_t* GetHeap() const { return FHeap; }

  // One unit for a context record, from the top end; 0 when exhausted.
  uint32_t AllocContext();
  // A block of at least NU (1 to 128) units; 0 when exhausted.
  uint32_t AllocUnits(uint32_t NU);
  // Grows a block of OldNU units to OldNU + 1, moving it when its size class
  // changes; 0 when exhausted (the old block then stays as it was).
  uint32_t ExpandUnits(uint32_t OldPtr, uint32_t OldNU);
  // Shrinks a block of OldNU units to NewNU, moving it to a free block of the
  // new class when there is one, else splitting off the rest.
  uint32_t ShrinkUnits(uint32_t OldPtr, uint32_t OldNU, uint32_t NewNU);
  // Returns a block of NU units to its free list.
  void FreeUnits(uint32_t Ptr, uint32_t NU);

  // The text area: the next free text byte, and the bottom of the unit area.
  uint32_t GetText() const { return FText; }
  void SetText(uint32_t Text) { FText = Text; }
  uint32_t GetUnitsStart() const { return FUnitsStart; }

  static uint32_t IndexToUnits(int Index);
  static int UnitsToIndex(uint32_t NU);

private:
  void InsertNode(uint32_t Ptr, int Index);
  uint32_t RemoveNode(int Index);
  void SplitBlock(uint32_t Ptr, int OldIndex, int NewIndex);
  void GlueFreeBlocks();
  uint32_t AllocUnitsRare(int Index);

  uint16_t Stamp(uint32_t Ptr) const;
  uint16_t BlockUnits(uint32_t Ptr) const;
  uint32_t NextBlock(uint32_t Ptr) const;
  uint32_t PrevBlock(uint32_t Ptr) const;
  void SetStamp(uint32_t Ptr, uint16_t Value);
  void SetBlockUnits(uint32_t Ptr, uint16_t Value);
  void SetNextBlock(uint32_t Ptr, uint32_t Value);
  void SetPrevBlock(uint32_t Ptr, uint32_t Value);

  uint8_t* FHeap = nullptr;  // owned, FSize + UnitSize bytes
  uint32_t FSize = 0;
  uint32_t FText = 0;
  uint32_t FUnitsStart = 0;
  uint32_t FLoUnit = 0;
  uint32_t FHiUnit = 0;
  uint32_t FGlueCount = 0;
  uint32_t FFreeList[IndexCount] = {};
};

}  // namespace kdr
