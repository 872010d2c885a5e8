// TKDRPageChainMarks: for enciphered pages whose whole data this process has
// checked against its checksum, the chaining values of the page's CTS chain
// in front of a few fixed offsets of the data (the marks), so that a read of
// part of such a page deciphers from the nearest mark before the part
// instead of xoring every stored block in front of it, and copies only the
// stored bytes from that mark on. Held in memory only, never stored: one
// block of the memory manager with room for a bounded number of pages,
// placed by page number modulo the room (a page takes the place of the one
// held there).
//
// An entry in the block (EntrySize bytes, native byte order):
//   offset size          field
//   0      4             PageNo     int32, -1 for a free entry
//   4      1             Algorithm  the cipher id the values are for
//   5      1             BlockSize  bytes of each value, 1..MaxBlockSize
//   6      2             unused
//   8      Count x B     the chaining values in front of data offsets
//                        Spacing, 2 Spacing, ... Count Spacing, B bytes each
#pragma once

#include <cstdint>

#include "engine/foundation/KDRMemory.h"

namespace kdr {

class TKDRPageChainMarks {
public:
  // The largest block of a page cipher, and the marks of a page at most:
  // its data falls into eight stretches of Spacing bytes.
  static constexpr int32_t MaxBlockSize = 16;
  static constexpr int32_t MaxCount = 7;

  TKDRPageChainMarks() = default;
  TKDRPageChainMarks(const TKDRPageChainMarks&) = delete;
  TKDRPageChainMarks& operator=(const TKDRPageChainMarks&) = delete;

  // Marks for pages of DataSize data bytes, for up to MaxPages pages at
  // once (0: none); drops every entry and frees the block.
  void Configure(int32_t DataSize, int32_t MaxPages);
  // Drops every entry and frees the block; the configuration stays.
  void Clear();

  // The distance of the marks (a multiple of 32 bytes, so of every block
  // size) and their number on a page; 0 and 0 before Configure.
  int32_t GetSpacing() const { return FSpacing; }
  int32_t GetCount() const { return FCount; }
  // Bytes of the block now held.
  int64_t GetMemorySize() const { return static_cast<int64_t>(FCapacity) * EntrySize; }

  // The values of PageNo for the cipher Algorithm with blocks of BlockSize
  // bytes, GetCount() of them one after the other; nullptr when none are
  // held.
  const uint8_t* Find(int32_t PageNo, uint8_t Algorithm, int32_t BlockSize) const;
  // Keeps GetCount() values of BlockSize bytes for PageNo, in the place of
  // the page held there. False, keeping nothing, for a negative PageNo, a
  // BlockSize outside 1..MaxBlockSize, without room configured, or when the
  // memory manager refuses the block.
  bool Put(int32_t PageNo, uint8_t Algorithm, int32_t BlockSize, const uint8_t* Values);
  // Starts loading the place of PageNo into the processor's cache, for a
  // Find soon after.
  void Prefetch(int32_t PageNo) const;
  // Forgets the values of PageNo, if held.
  void Drop(int32_t PageNo);

  static constexpr int32_t EntrySize = 8 + MaxCount * MaxBlockSize;

private:
  // The entry PageNo would take; the block must be held.
  uint8_t* EntryOf(int32_t PageNo) const;
  // Room for PageNo: the block grows by doubling up to FMaxPages entries,
  // the entries held moving to their new places. False when the memory
  // manager refuses.
  bool MakeRoom(int32_t PageNo);

  TKDRMemBlock<uint8_t> FEntries;
  int32_t FCapacity = 0;  // entries in FEntries
  int32_t FMaxPages = 0;
  int32_t FSpacing = 0;
  int32_t FCount = 0;
};

}  // namespace kdr
