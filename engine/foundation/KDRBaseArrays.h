// Growable arrays the engine layers share: TKDRIntegerArray (32-bit integers,
// page-number lists and the like) and TKDRBitsArray (a bit set with a count of
// set bits and rank/select, the storage of record bitmaps and page maps).
//
// Stream form of a bits array (little-endian):
//   offset 0, 4 bytes  FBitCount (int32)
//   offset 4, 4 bytes  FNonZeroBitCount (int32)
//   offset 8, ceil(FBitCount / 8) bytes  the bit bytes, only when FBitCount > 0;
//                      bit n is bit (n mod 8) of byte (n div 8)
#pragma once

#include <cstdint>
#include <vector>

namespace plat {
class TStream;
}  // namespace plat

namespace kdr {

// Growable array of int32. The allocation grows by a step that doubles up to
// MaxAllocBy on each growth, and shrinks only when the unused tail exceeds the
// shrink step (which doubles likewise).
class TKDRIntegerArray {
public:
  TKDRIntegerArray(int32_t size, int32_t DefaultAllocBy, int32_t MaximumAllocBy);

  void SetSize(int32_t newSize);
  void Assign(const TKDRIntegerArray& v);
  void Append(int32_t value);
  // Inserts value before ItemNo; an ItemNo at or after the end appends.
  void Insert(int32_t ItemNo, int32_t value);
  void Delete(int32_t ItemNo);
  bool IsValueExists(int32_t value) const;
  // Position of the first item equal to value, -1 when there is none.
  int32_t IndexOf(int32_t value) const;

  std::vector<int32_t> Items;  // AllocItemCount elements; the first ItemCount are in use
  int32_t ItemCount = 0;
  int32_t AllocBy = 0;
  int32_t deAllocBy = 0;
  int32_t MaxAllocBy = 0;
  int32_t AllocItemCount = 0;
};

// Bit set of FBitCount bits in a buffer of the engine memory manager, with the
// number of set bits kept up to date. Bits at or beyond the size in the last
// byte are always clear, so that shrinking and growing again never brings back
// old bits.
class TKDRBitsArray {
public:
  TKDRBitsArray();
  ~TKDRBitsArray();
  TKDRBitsArray(const TKDRBitsArray&) = delete;
  TKDRBitsArray& operator=(const TKDRBitsArray&) = delete;

  int32_t GetSize() const { return FBitCount; }
  void SetSize(int32_t Value);
  int32_t GetNonZeroBitCount() const { return FNonZeroBitCount; }

  void LoadFromStream(plat::TStream& Stream);
  void SaveToStream(plat::TStream& Stream) const;

  bool GetBit(int32_t BitNo) const;
  void SetBit(int32_t BitNo, bool Value);
  void SetAllBits();

  // Select: the number of the set bit whose 0-based rank among the set bits is BitPosition.
  int32_t GetBitNoByBitPosition(int32_t BitPosition) const;
  // Rank: (number of set bits among bits 0 to BitNo) - 1; for a clear bit the
  // rank of the nearest set bit before it, -1 when there is none.
  int32_t GetBitPositionByBitNo(int32_t BitNo) const;

  // First bit from 0 equal to Value.
  bool FindBit(bool Value, int32_t& BitNo) const;
  // Next set bit forward or backward from CurBitNo (exclusive), or from the
  // first or last bit when Restart.
  bool Find(bool Restart, bool GoForward, int32_t CurBitNo, int32_t& FoundBitNo) const;

  // The bit bytes (nil when the size is 0).
  const uint8_t* GetBits() const { return FBits; }

private:
  int32_t ByteCount() const { return (FBitCount + 7) / 8; }
  void ClearBitsBeyondSize();
  int32_t CountSetBits(const uint8_t* Bits, int32_t Bytes) const;

  uint8_t* FBits = nullptr;
  int32_t FBitCount = 0;
  int32_t FNonZeroBitCount = 0;
  uint8_t FBitsTable[256];
};

}  // namespace kdr
