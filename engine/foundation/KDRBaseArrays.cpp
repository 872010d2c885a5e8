// Growable integer array and bits array with rank and select.
#include "engine/foundation/KDRBaseArrays.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "engine/codecs/KDRCompressionStreams.h"
#include "engine/foundation/KDRBaseUtils.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"

namespace kdr {

// ---------------------------------------------------------------------------
// TKDRIntegerArray

TKDRIntegerArray::TKDRIntegerArray(int32_t size, int32_t DefaultAllocBy, int32_t MaximumAllocBy)
    : AllocBy(DefaultAllocBy), deAllocBy(DefaultAllocBy), MaxAllocBy(MaximumAllocBy) {
  // Goes through SetSize, so even the first allocation doubles AllocBy first, and a negative size
  // throws.
  SetSize(size);
}

// Keeps ItemCount, the items in use, apart from AllocItemCount, the length of Items, so that
// repeated small changes seldom reallocate. Size 0 releases the whole buffer but leaves the grown
// AllocBy and deAllocBy as they are. Slots regained without a reallocation still hold their old
// values, so a caller that grows the array writes them itself.
void TKDRIntegerArray::SetSize(int32_t newSize) {
  if (newSize < 0) throw std::out_of_range("TKDRIntegerArray::SetSize: negative size");
  if (newSize == 0) {
    ItemCount = 0;
    AllocItemCount = 0;
    Items.clear();
    Items.shrink_to_fit();
    return;
  }
  if (newSize > AllocItemCount) {
    // The step doubles with each reallocation up to MaxAllocBy. With AllocBy 10, a limit of 1000
    // and nothing allocated, asking for 1 item makes the step 20 and allocates 20; asking for 50
    // allocates exactly 50. The product is taken in 64 bits so that doubling can't overflow.
    AllocBy = static_cast<int32_t>(std::min<int64_t>(int64_t{AllocBy} * 2, MaxAllocBy));
    AllocItemCount = (static_cast<int64_t>(AllocItemCount) + AllocBy > newSize) ? AllocItemCount + AllocBy : newSize;
    Items.resize(static_cast<size_t>(AllocItemCount));
  } else if (newSize < ItemCount) {
    // Memory is given back only when the unused tail exceeds deAllocBy, which then doubles. With
    // 100 allocated and deAllocBy 10, shrinking to 95 keeps the buffer, while shrinking to 85 cuts
    // it to 85 and raises deAllocBy to 20.
    if (deAllocBy < AllocItemCount - newSize) {
      deAllocBy = static_cast<int32_t>(std::min<int64_t>(int64_t{deAllocBy} * 2, MaxAllocBy));
      AllocItemCount = newSize;
      Items.resize(static_cast<size_t>(AllocItemCount));
      Items.shrink_to_fit();
    }
  }
  ItemCount = newSize;
}

void TKDRIntegerArray::Assign(const TKDRIntegerArray& v) {
  // Self-assignment ends here, as there is nothing to copy.
  if (&v == this) return;
  SetSize(v.ItemCount);
  // Copies only the items in use; the spare capacity of v is not taken over.
  std::copy_n(v.Items.begin(), v.ItemCount, Items.begin());
}

void TKDRIntegerArray::Append(int32_t value) {
  SetSize(ItemCount + 1);
  Items[ItemCount - 1] = value;
}

// Grows by one first, then moves the tail up and writes into the gap. An ItemNo at or past the old
// end appends instead of throwing.
void TKDRIntegerArray::Insert(int32_t ItemNo, int32_t value) {
  if (ItemNo < 0) throw std::out_of_range("TKDRIntegerArray::Insert: negative item number");
  SetSize(ItemCount + 1);
  if (ItemCount == 1) {
    Items[0] = value;
  } else if (ItemNo >= ItemCount - 1) {
    Items[ItemCount - 1] = value;
  } else {
    // Copies from the back because source and target overlap; a forward copy would overwrite items
    // not yet moved. Inserting at 1 into 5 6 7 first gives 5 6 6 7, then slot 1 takes the value.
    std::copy_backward(Items.begin() + ItemNo, Items.begin() + ItemCount - 1, Items.begin() + ItemCount);
    Items[ItemNo] = value;
  }
}

void TKDRIntegerArray::Delete(int32_t ItemNo) {
  if (ItemNo < 0 || ItemNo >= ItemCount) throw std::out_of_range("TKDRIntegerArray::Delete: item number out of range");
  // Closes the gap before the size drops, since SetSize may cut the buffer right behind the last
  // item kept.
  std::copy(Items.begin() + ItemNo + 1, Items.begin() + ItemCount, Items.begin() + ItemNo);
  SetSize(ItemCount - 1);
}

bool TKDRIntegerArray::IsValueExists(int32_t value) const { return IndexOf(value) >= 0; }

// Linear search from the front: with duplicates the lowest index is returned, and -1 when the
// value is absent.
int32_t TKDRIntegerArray::IndexOf(int32_t value) const {
  for (int32_t i = 0; i < ItemCount; ++i)
    if (Items[i] == value) return i;
  return -1;
}

}  // namespace kdr

// ---------------------------------------------------------------------------
// TKDRBitsArray

namespace kdr {

namespace {
// Mask of the bits of the last byte that lie below BitCount.
uint8_t LastByteMask(int32_t BitCount) {
  // For 10 bits, used is 2 and the mask is 0x03. A multiple of 8 fills its last byte, hence 0xFF
  // and not 0.
  const int32_t used = BitCount & 7;
  return used == 0 ? 0xFF : static_cast<uint8_t>((1u << used) - 1);
}

// Writes the lowest byte first whatever the byte order of the machine, so that GetInt32 reads the
// same value back anywhere. The shifts work on the unsigned form, which keeps negative values well
// defined.
void PutInt32(uint8_t* p, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

int32_t GetInt32(const uint8_t* p) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(p[i]) << (8 * i);
  return static_cast<int32_t>(u);
}
}  // namespace

TKDRBitsArray::TKDRBitsArray() {
  // Number of set bits for each byte value, used by counting, rank and select.
  for (int i = 0; i < 256; ++i) FBitsTable[i] = static_cast<uint8_t>(std::popcount(static_cast<unsigned>(i)));
}

TKDRBitsArray::~TKDRBitsArray() {
  if (FBits) {
    try {
      KDRMemoryManager->FreeAndNillMem(FBits);
    } catch (...) {
      // The block is freed even when its guard was damaged; a destructor must not throw.
    }
  }
}

int32_t TKDRBitsArray::CountSetBits(const uint8_t* Bits, int32_t Bytes) const {
  // Whole 8-byte words first, the rest byte by byte through the table.
  int32_t count = 0;
  int32_t i = 0;
  for (; i + 8 <= Bytes; i += 8) {
    uint64_t word;
    // memcpy because Bits need not be aligned for a 64-bit read. The byte order of the word
    // doesn't matter to a bit count.
    std::memcpy(&word, Bits + i, 8);
    count += std::popcount(word);
  }
  for (; i < Bytes; ++i) count += FBitsTable[Bits[i]];
  return count;
}

void TKDRBitsArray::ClearBitsBeyondSize() {
  if (FBitCount > 0) FBits[ByteCount() - 1] &= LastByteMask(FBitCount);
}

// Keeps two rules the other methods rely on: bits of the last byte beyond FBitCount are zero, and
// FNonZeroBitCount equals the number of set bits. Growing leaves that count alone, which is right
// only because added bits are zero. Size 0 frees the block and leaves FBits null.
void TKDRBitsArray::SetSize(int32_t Value) {
  if (Value < 0) throw std::out_of_range("TKDRBitsArray::SetSize: negative size");
  if (Value == 0) {
    if (FBits) KDRMemoryManager->FreeAndNillMem(FBits);
    FBitCount = 0;
    FNonZeroBitCount = 0;
    return;
  }
  // Rounds up to whole bytes, in 64 bits because Value + 7 could overflow: 10 bits take 2 bytes.
  const int32_t newBytes = static_cast<int32_t>((int64_t{Value} + 7) / 8);
  if (!FBits)
    FBits = static_cast<uint8_t*>(KDRMemoryManager->AllocMem(newBytes));
  else if (newBytes != ByteCount())
    KDRMemoryManager->ReallocMem(FBits, newBytes, true);
  // Must be taken before FBitCount changes; the byte comparison above also needs the old count.
  const bool shrinking = Value < FBitCount;
  FBitCount = Value;
  if (shrinking) {
    // The bits beyond the new size are cleared, so that they never come back
    // when the array grows again, and the set bits are counted afresh.
    ClearBitsBeyondSize();
    FNonZeroBitCount = CountSetBits(FBits, newBytes);
  }
}

bool TKDRBitsArray::GetBit(int32_t BitNo) const {
  if (BitNo < 0 || BitNo >= FBitCount)
    throw EKDRException(10394, "Invalid bit no = %d, number of bits = %d", {BitNo, FBitCount});
  return KDRGetBit(BitNo, FBits);
}

void TKDRBitsArray::SetBit(int32_t BitNo, bool Value) {
  if (BitNo < 0 || BitNo >= FBitCount)
    throw EKDRException(10395, "Invalid bit no = %d, number of bits = %d", {BitNo, FBitCount});
  // An unchanged bit must return here, otherwise the count below would drift from the bits.
  if (KDRGetBit(BitNo, FBits) == Value) return;
  KDRSetBit(Value, BitNo, FBits);
  FNonZeroBitCount += Value ? 1 : -1;
}

void TKDRBitsArray::SetAllBits() {
  if (FBitCount == 0) return;
  std::memset(FBits, 0xFF, static_cast<size_t>(ByteCount()));
  // The fill also set the spare bits of the last byte; cleared here, they stay out of later counts
  // and don't appear as set bits after growth.
  ClearBitsBeyondSize();
  FNonZeroBitCount = FBitCount;
}

// Select: returns the number of the set bit that has BitPosition set bits before it. Whole bytes
// are skipped by their table count, then the byte that holds the answer is walked bit by bit. With
// bits 1, 4 and 9 set, position 2 skips byte 0, which holds two, and finds bit 1 of byte 1, so the
// result is 9.
int32_t TKDRBitsArray::GetBitNoByBitPosition(int32_t BitPosition) const {
  if (BitPosition < 0 || BitPosition >= FNonZeroBitCount)
    throw EKDRException(10428, "Invalid bit no = %d, number of bits = %d", {BitPosition, FNonZeroBitCount});
  // When every bit is set, position and bit number are the same, so no scan is needed.
  if (FNonZeroBitCount == FBitCount) return BitPosition;
  const int32_t bytes = ByteCount();
  int32_t count = 0;
  for (int32_t i = 0; i < bytes; ++i) {
    const int32_t inByte = FBitsTable[FBits[i]];
    if (count + inByte <= BitPosition) {
      count += inByte;
      continue;
    }
    const int32_t lastBit = (i == bytes - 1) ? ((FBitCount - 1) & 7) : 7;
    for (int32_t b = 0; b <= lastBit; ++b) {
      if (!((FBits[i] >> b) & 1)) continue;
      if (count == BitPosition) return i * 8 + b;
      ++count;
    }
    break;
  }
  // Only a count of set bits that disagrees with the bits can end here.
  throw EKDRException(10428, "Invalid bit no = %d, number of bits = %d", {BitPosition, FNonZeroBitCount});
}

// Rank, the inverse of GetBitNoByBitPosition for a set bit: counts the set bits up to and
// including BitNo, less one. For a clear bit it gives the position of the nearest set bit below,
// or -1 if there is none.
int32_t TKDRBitsArray::GetBitPositionByBitNo(int32_t BitNo) const {
  if (BitNo < 0 || BitNo >= FBitCount)
    throw EKDRException(10429, "Invalid bit no = %d, number of bits = %d", {BitNo, FBitCount});
  if (FNonZeroBitCount == FBitCount) return BitNo;
  const int32_t byteNo = BitNo >> 3;
  // Mask of bits 0 to BitNo within its byte. With bits 1, 4 and 9 set, BitNo 9 gives mask 0x03,
  // and 2 from byte 0 plus 1 less 1 is position 2.
  const uint8_t upToBit = static_cast<uint8_t>((2u << (BitNo & 7)) - 1);
  return CountSetBits(FBits, byteNo) + FBitsTable[FBits[byteNo] & upToBit] - 1;
}

// Finds the lowest bit equal to Value; BitNo is left untouched when there is none.
bool TKDRBitsArray::FindBit(bool Value, int32_t& BitNo) const {
  const int32_t bytes = ByteCount();
  const uint8_t skip = Value ? 0x00 : 0xFF;  // a byte without any bit equal to Value
  for (int32_t i = 0; i < bytes; ++i) {
    if (FBits[i] == skip) continue;
    for (int32_t b = 0; b < 8; ++b) {
      const int32_t n = i * 8 + b;
      // Spare bits are zero and would pass for clear bits: with 10 bits all set the last byte is
      // 0x03, and a search for a clear bit must stop at 10.
      if (n >= FBitCount) return false;
      if (KDRGetBit(n, FBits) == Value) {
        BitNo = n;
        return true;
      }
    }
  }
  return false;
}

// Finds the next set bit in either direction. The search starts beside CurBitNo, not on it, so
// passing the last result steps through the set bits; Restart ignores CurBitNo and starts at the
// first or last bit. FoundBitNo changes only on success.
bool TKDRBitsArray::Find(bool Restart, bool GoForward, int32_t CurBitNo, int32_t& FoundBitNo) const {
  const int32_t step = GoForward ? 1 : -1;
  // 64 bits, so that stepping past either end of the int32 range can't wrap.
  int64_t n = Restart ? (GoForward ? 0 : int64_t{FBitCount} - 1) : int64_t{CurBitNo} + step;
  for (; n >= 0 && n < FBitCount; n += step) {
    if (KDRGetBit(static_cast<int32_t>(n), FBits)) {
      FoundBitNo = static_cast<int32_t>(n);
      return true;
    }
  }
  return false;
}

// Writes the bit count, the set-bit count and then the bytes, the order LoadFromStream expects.
// Ten bits take 4 + 4 + 2 = 10 bytes; an empty array writes just the two counts.
void TKDRBitsArray::SaveToStream(plat::TStream& Stream) const {
  if (FBitCount > 0 && !FBits) throw EKDRException(10399, "Nil pointer occured");
  uint8_t field[4];
  PutInt32(field, FBitCount);
  KDRWriteStreamBuffer(field, 4, Stream, 10398);
  PutInt32(field, FNonZeroBitCount);
  KDRWriteStreamBuffer(field, 4, Stream, 10427);
  if (FBitCount > 0) KDRWriteStreamBuffer(FBits, ByteCount(), Stream, 10400);
}

void TKDRBitsArray::LoadFromStream(plat::TStream& Stream) {
  uint8_t field[4];
  KDRReadStreamBuffer(field, 4, Stream, 10401);
  const int32_t bitCount = GetInt32(field);
  if (bitCount < 0) throw EKDRException(10401, "Invalid number of bits = %d", {bitCount});
  KDRReadStreamBuffer(field, 4, Stream, 10426);
  const int32_t nonZeroBitCount = GetInt32(field);

  // The bytes are read into a new buffer, so that a short or damaged stream
  // leaves the array as it was; a count beyond the stream's end is refused
  // before anything is allocated.
  uint8_t* bits = nullptr;
  const int32_t bytes = static_cast<int32_t>((int64_t{bitCount} + 7) / 8);
  if (bitCount > 0) {
    const int64_t position = Stream.GetPosition();
    const int64_t size = Stream.GetSize();
    if (size - position < bytes)
      throw EKDRException(10402,
                          "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                          {position, size, bytes, 0});
    bits = static_cast<uint8_t*>(KDRMemoryManager->GetMem(bytes));
    try {
      KDRReadStreamBuffer(bits, bytes, Stream, 10402);
    } catch (...) {
      // The new block belongs to this function until the swap, so each failure after its
      // allocation must free it.
      KDRMemoryManager->FreeAndNillMem(bits);
      throw;
    }
    // Bits beyond the size carry no meaning (a writer that set whole bytes may
    // have stored them); they are cleared so that they never count.
    bits[bytes - 1] &= LastByteMask(bitCount);
  }
  const int32_t actual = bits ? CountSetBits(bits, bytes) : 0;
  // The stored count must match the bits read, because rank and select depend on it. An empty
  // array must have stored 0.
  if (actual != nonZeroBitCount) {
    if (bits) KDRMemoryManager->FreeAndNillMem(bits);
    throw EKDRException(10426, "Invalid number of set bits = %d, number of bits = %d", {nonZeroBitCount, bitCount});
  }
  // After the swap bits holds the old block, or null if the array was empty. It is freed last,
  // when the members already describe the new contents.
  std::swap(FBits, bits);
  FBitCount = bitCount;
  FNonZeroBitCount = nonZeroBitCount;
  if (bits) KDRMemoryManager->FreeAndNillMem(bits);
}

}  // namespace kdr
