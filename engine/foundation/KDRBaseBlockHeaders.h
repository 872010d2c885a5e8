// TKDRCompressedStreamBlockHeadersArray: the block headers of a compressed BLOB
// with the uncompressed position at which each block starts, in a growable
// array that follows the same growth rule as TKDRIntegerArray, and the search
// for the block that holds an uncompressed position.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/codecs/KDRCompressedBLOBFormat.h"

namespace kdr {

class TKDRCompressedStreamBlockHeadersArray {
public:
  // Steps 10, cap 10,000, no items.
  TKDRCompressedStreamBlockHeadersArray();

  // Items and Positions keep the same length.
  void SetSize(int64_t NewSize);
  // Appends a header and the uncompressed position at which its block starts.
  void AppendItem(const TKDRCompressedStreamBlockHeader& Value, int64_t Pos);
  // The number of the last block whose start is not above Pos (positions are
  // ascending); 0 when there are no blocks or Pos lies before the second block.
  int32_t FindPosition(int64_t Pos) const;

  int64_t AllocBy = 10;
  int64_t DeAllocBy = 10;
  int64_t MaxAllocBy = 10000;
  int64_t AllocItemCount = 0;
  std::vector<TKDRCompressedStreamBlockHeader> Items;  // AllocItemCount elements; ItemCount in use
  std::vector<int64_t> Positions;                      // likewise
  int64_t ItemCount = 0;
};

}  // namespace kdr
