// The chunked 64-bit bit set of record bitmaps.
#include "engine/tables/KDRBaseRecordBitmapBits.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "engine/foundation/KDRExcept.h"

namespace kdr {

namespace {

// Keeps a sorted vector of fixed-size chunks and answers get, set, rank, select and neighbour
// searches on it. A call splits a bit number into chunk number and offset, finds the chunk with
// LowerChunk and hands the offset to that chunk's bits array. SetBit, SetSize and SetAllBits keep
// the total count current, drop chunks left without a set bit and mark the prefix sums stale. Rank
// and select rebuild those sums on first use after a change, so these const calls can write the
// mutable cache.
constexpr int32_t ChunkBytes = static_cast<int32_t>(TKDRRecordBitmapBits::ChunkBits / 8);

// The copy avoids an unaligned or wrongly typed read. On a little-endian machine byte k lands in
// bits 8k to 8k + 7 of the word, so bit order runs on across bytes.
uint64_t LoadWord(const uint8_t* Bits, int32_t WordNo) {
  uint64_t w;
  std::memcpy(&w, Bits + static_cast<size_t>(WordNo) * 8, 8);
  return w;
}

}  // namespace

// With chunks 0, 3 and 7, asking for 4 gives index 2, which is chunk 7. Callers must therefore
// compare the number, and on a mismatch the index is the place to insert.
size_t TKDRRecordBitmapBits::LowerChunk(int64_t ChunkNo) const {
  const auto it = std::lower_bound(FChunks.begin(), FChunks.end(), ChunkNo,
                                   [](const TChunk& c, int64_t No) { return c.No < No; });
  return static_cast<size_t>(it - FChunks.begin());
}

// Chunks with 2, 5 and 1 set bits give 0, 2, 7, 8. The extra last entry is the total, so an index
// one past the last chunk is valid too.
void TKDRRecordBitmapBits::BuildPrefix() const {
  FPrefix.resize(FChunks.size() + 1);
  int64_t sum = 0;
  for (size_t i = 0; i < FChunks.size(); ++i) {
    FPrefix[i] = sum;
    sum += FChunks[i].Bits->GetNonZeroBitCount();
  }
  FPrefix[FChunks.size()] = sum;
  FPrefixValid = true;
}

int64_t TKDRRecordBitmapBits::SetBitsBefore(size_t i) const {
  // The size test catches a new object, whose flag is true while its prefix vector is still empty.
  if (!FPrefixValid || FPrefix.size() != FChunks.size() + 1) BuildPrefix();
  return FPrefix[i];
}

void TKDRRecordBitmapBits::SetSize(int64_t Value) {
  if (Value < 0) throw std::out_of_range("TKDRRecordBitmapBits::SetSize: negative size");
  if (Value < FSize) {
    // Chunks wholly beyond the new size go; the chunk that the new size cuts
    // loses its bits beyond it (the bits array clears them when it shrinks).
    const int64_t firstGone = (Value + ChunkBits - 1) / ChunkBits;
    // Rounding up spares a chunk that is cut in the middle: size 65636 gives 2, so chunk 1 stays,
    // while size 65536 gives 1 and chunk 1 goes.
    const size_t keep = LowerChunk(firstGone);
    for (size_t i = keep; i < FChunks.size(); ++i) FNonZeroBitCount -= FChunks[i].Bits->GetNonZeroBitCount();
    FChunks.resize(keep);
    if (Value % ChunkBits != 0 && !FChunks.empty() && FChunks.back().No == ChunkOf(Value)) {
      TKDRBitsArray& bits = *FChunks.back().Bits;
      const int32_t before = bits.GetNonZeroBitCount();
      // Shrinking drops the bits past the cut; widening again restores the full chunk length that
      // FindInChunk reads.
      bits.SetSize(OffsetOf(Value));
      bits.SetSize(static_cast<int32_t>(ChunkBits));
      FNonZeroBitCount -= before - bits.GetNonZeroBitCount();
      // The cut may have taken the chunk's last set bit, and Find relies on there being no empty
      // chunk.
      if (bits.GetNonZeroBitCount() == 0) FChunks.pop_back();
    }
    FPrefixValid = false;
  }
  FSize = Value;
}

bool TKDRRecordBitmapBits::GetBit(int64_t BitNo) const {
  if (BitNo < 0 || BitNo >= FSize)
    throw EKDRException(10394, "Invalid bit no = %d, number of bits = %d", {BitNo, FSize});
  const size_t i = LowerChunk(ChunkOf(BitNo));
  if (i == FChunks.size() || FChunks[i].No != ChunkOf(BitNo)) return false;
  return FChunks[i].Bits->GetBit(OffsetOf(BitNo));
}

void TKDRRecordBitmapBits::SetBit(int64_t BitNo, bool Value) {
  if (BitNo < 0 || BitNo >= FSize)
    throw EKDRException(10395, "Invalid bit no = %d, number of bits = %d", {BitNo, FSize});
  const int64_t chunkNo = ChunkOf(BitNo);
  size_t i = LowerChunk(chunkNo);
  const bool exists = i < FChunks.size() && FChunks[i].No == chunkNo;
  if (!exists) {
    // Clearing a bit in an absent chunk changes nothing, and creating the chunk would leave an
    // empty one behind.
    if (!Value) return;
    auto bits = std::make_unique<TKDRBitsArray>();
    bits->SetSize(static_cast<int32_t>(ChunkBits));
    FChunks.insert(FChunks.begin() + static_cast<std::ptrdiff_t>(i), TChunk{chunkNo, std::move(bits)});
  }
  TKDRBitsArray& bits = *FChunks[i].Bits;
  const int32_t before = bits.GetNonZeroBitCount();
  bits.SetBit(OffsetOf(BitNo), Value);
  const int32_t after = bits.GetNonZeroBitCount();
  if (after == before) return;
  FNonZeroBitCount += after - before;
  FPrefixValid = false;
  // This destroys the array that the local reference names, so it has to stay the last step.
  if (after == 0) FChunks.erase(FChunks.begin() + static_cast<std::ptrdiff_t>(i));
}

void TKDRRecordBitmapBits::SetAllBits() {
  // Without this exit, -1 / ChunkBits truncates to 0 and the loop would build chunk 0 without a
  // set bit.
  if (FSize == 0) return;
  const int64_t lastChunk = ChunkOf(FSize - 1);
  std::vector<TChunk> chunks;
  chunks.reserve(static_cast<size_t>(lastChunk + 1));
  for (int64_t k = 0; k <= lastChunk; ++k) {
    auto bits = std::make_unique<TKDRBitsArray>();
    // The last chunk is sized to the bits below the size first, so that the
    // bits array sets none beyond it, then widened with clear bits.
    const int64_t inChunk = std::min(ChunkBits, FSize - k * ChunkBits);
    bits->SetSize(static_cast<int32_t>(inChunk));
    bits->SetAllBits();
    bits->SetSize(static_cast<int32_t>(ChunkBits));
    chunks.push_back(TChunk{k, std::move(bits)});
  }
  FChunks = std::move(chunks);
  FNonZeroBitCount = FSize;
  FPrefixValid = false;
}

int64_t TKDRRecordBitmapBits::GetBitNoByBitPosition(int64_t BitPosition) const {
  if (BitPosition < 0 || BitPosition >= FNonZeroBitCount)
    throw EKDRException(10428, "Invalid bit no = %d, number of bits = %d", {BitPosition, FNonZeroBitCount});
  // Called for its side effect: it brings FPrefix up to date before the direct search below.
  SetBitsBefore(0);
  // The last chunk whose prefix is not above BitPosition holds the bit.
  const auto it = std::upper_bound(FPrefix.begin(), FPrefix.begin() + static_cast<std::ptrdiff_t>(FChunks.size()),
                                   BitPosition);
  // With prefix 0, 2, 7 and BitPosition 4 the search stops at the 7, so i is 1 and the rank inside
  // that chunk is 2. FPrefix[0] is 0, so the subtraction cannot go below the first chunk.
  const size_t i = static_cast<size_t>(it - FPrefix.begin()) - 1;
  const int32_t inChunk = static_cast<int32_t>(BitPosition - FPrefix[i]);
  return FChunks[i].No * ChunkBits + FChunks[i].Bits->GetBitNoByBitPosition(inChunk);
}

int64_t TKDRRecordBitmapBits::GetBitPositionByBitNo(int64_t BitNo) const {
  if (BitNo < 0 || BitNo >= FSize)
    throw EKDRException(10429, "Invalid bit no = %d, number of bits = %d", {BitNo, FSize});
  const int64_t chunkNo = ChunkOf(BitNo);
  const size_t i = LowerChunk(chunkNo);
  const int64_t before = SetBitsBefore(i);
  // The nearest set bit before an absent chunk is the last one of the chunks in front, with rank
  // before - 1, or -1 when there are none.
  if (i == FChunks.size() || FChunks[i].No != chunkNo) return before - 1;
  return before + FChunks[i].Bits->GetBitPositionByBitNo(OffsetOf(BitNo));
}

int32_t TKDRRecordBitmapBits::FindInChunk(size_t i, bool GoForward, int32_t From) const {
  const uint8_t* bits = FChunks[i].Bits->GetBits();
  constexpr int32_t words = ChunkBytes / 8;
  int32_t w = From / 64;
  const int32_t b = From % 64;
  if (GoForward) {
    // The mask removes the bits below the start: From 70 is word 1, bit 6, so bits 0 to 5 of that
    // word are ignored.
    uint64_t word = LoadWord(bits, w) & (~uint64_t{0} << b);
    for (;;) {
      if (word != 0) return w * 64 + std::countr_zero(word);
      if (++w == words) return -1;
      word = LoadWord(bits, w);
    }
  }
  // Bit 63 needs its own case because a shift by 64 is undefined.
  uint64_t word = LoadWord(bits, w) & (b == 63 ? ~uint64_t{0} : ((uint64_t{1} << (b + 1)) - 1));
  for (;;) {
    if (word != 0) return w * 64 + 63 - std::countl_zero(word);
    if (--w < 0) return -1;
    word = LoadWord(bits, w);
  }
}

bool TKDRRecordBitmapBits::Find(bool Restart, bool GoForward, int64_t CurBitNo, int64_t& FoundBitNo) const {
  if (FNonZeroBitCount == 0) return false;
  int64_t from;
  if (Restart) {
    from = GoForward ? 0 : FSize - 1;
  } else if (GoForward) {
    if (CurBitNo >= FSize - 1) return false;
    from = CurBitNo < 0 ? 0 : CurBitNo + 1;
  } else {
    if (CurBitNo <= 0) return false;
    from = CurBitNo > FSize ? FSize - 1 : CurBitNo - 1;
  }
  // Every chunk holds a set bit, so the search looks into the chunk of
  // `from` and otherwise takes the first bit of the next chunk (or the last
  // of the prior one).
  const int64_t chunkNo = ChunkOf(from);
  size_t i = LowerChunk(chunkNo);
  if (i < FChunks.size() && FChunks[i].No == chunkNo) {
    const int32_t found = FindInChunk(i, GoForward, OffsetOf(from));
    if (found >= 0) {
      FoundBitNo = chunkNo * ChunkBits + found;
      return true;
    }
    // An absent chunk already left i at the next higher one, so the step is needed just when the
    // chunk exists but has nothing further on.
    if (GoForward) ++i;
  }
  if (GoForward) {
    if (i == FChunks.size()) return false;
  } else {
    if (i == 0) return false;
    --i;
  }
  // With bits 5 and 200000 set, a forward search after 5 finds nothing more in chunk 0, moves to
  // chunk 3 and gets offset 3392, which is 196608 + 3392 = 200000.
  const int32_t found = FindInChunk(i, GoForward, GoForward ? 0 : static_cast<int32_t>(ChunkBits - 1));
  FoundBitNo = FChunks[i].No * ChunkBits + found;
  return true;
}

}  // namespace kdr
