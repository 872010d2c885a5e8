// The bits of a record bitmap: a bit set numbered by 64-bit bit numbers, with
// the count of set bits, rank and select. A record bitmap's bits stand for
// table slots or for index positions numbered by key path (digits in base
// entries-per-page + 1 per tree level), and those numbers pass 2^31 in deep
// trees while staying sparse. So the bits are kept in chunks of ChunkBits
// bits, each a TKDRBitsArray, and only chunks that hold a set bit exist; the
// size is a 64-bit number that costs nothing until bits below it are set.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/KDRBaseArrays.h"

namespace kdr {

class TKDRRecordBitmapBits {
public:
  // Bits per chunk; a chunk covers bit numbers [k * ChunkBits, (k + 1) * ChunkBits).
  static constexpr int64_t ChunkBits = 65536;

  TKDRRecordBitmapBits() = default;
  TKDRRecordBitmapBits(const TKDRRecordBitmapBits&) = delete;
  TKDRRecordBitmapBits& operator=(const TKDRRecordBitmapBits&) = delete;

  int64_t GetSize() const { return FSize; }
  // New bits are clear; bits at or beyond a smaller size are dropped. A
  // negative size fails like the bits array's (std::out_of_range).
  void SetSize(int64_t Value);
  int64_t GetNonZeroBitCount() const { return FNonZeroBitCount; }

  // Bit numbers outside 0 .. size - 1 fail with the bits array's errors:
  // 10394 (GetBit) and 10395 (SetBit) "Invalid bit no = %d, number of bits = %d".
  bool GetBit(int64_t BitNo) const;
  void SetBit(int64_t BitNo, bool Value);
  // Sets every bit below the size.
  void SetAllBits();

  // Select: the number of the set bit whose 0-based rank among the set bits is
  // BitPosition (outside 0 .. count - 1: 10428).
  int64_t GetBitNoByBitPosition(int64_t BitPosition) const;
  // Rank: (number of set bits among bits 0 to BitNo) - 1; for a clear bit the
  // rank of the nearest set bit before it, -1 when there is none (outside
  // 0 .. size - 1: 10429).
  int64_t GetBitPositionByBitNo(int64_t BitNo) const;

  // With Restart the first set bit (GoForward) or the last; else the next set
  // bit after CurBitNo or the prior one before it. CurBitNo may lie outside
  // the bits: going backward from beyond the size finds the last set bit,
  // going forward from below 0 the first.
  bool Find(bool Restart, bool GoForward, int64_t CurBitNo, int64_t& FoundBitNo) const;

private:
  struct TChunk {
    int64_t No;                           // chunk number: first bit number / ChunkBits
    std::unique_ptr<TKDRBitsArray> Bits;  // ChunkBits bits; bits at or beyond FSize stay clear
  };

  static int64_t ChunkOf(int64_t BitNo) { return BitNo / ChunkBits; }
  static int32_t OffsetOf(int64_t BitNo) { return static_cast<int32_t>(BitNo % ChunkBits); }
  // First chunk index whose number is not below ChunkNo.
  size_t LowerChunk(int64_t ChunkNo) const;
  // Set bits in the chunks before chunk index i (the prefix sums are
  // rebuilt after any change of a count).
  int64_t SetBitsBefore(size_t i) const;
  void BuildPrefix() const;
  // The first (GoForward) or last set bit of chunk i at or after / at or
  // before offset From; -1 when there is none.
  int32_t FindInChunk(size_t i, bool GoForward, int32_t From) const;

  std::vector<TChunk> FChunks;  // ascending chunk numbers, each with at least one set bit
  mutable std::vector<int64_t> FPrefix;
  mutable bool FPrefixValid = true;
  int64_t FSize = 0;
  int64_t FNonZeroBitCount = 0;
};

}  // namespace kdr
