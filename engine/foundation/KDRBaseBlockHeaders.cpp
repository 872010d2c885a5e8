// The growable array of compressed BLOB block headers and its position search.
#include "engine/foundation/KDRBaseBlockHeaders.h"

#include <algorithm>
#include <stdexcept>

namespace kdr {

TKDRCompressedStreamBlockHeadersArray::TKDRCompressedStreamBlockHeadersArray() { SetSize(0); }

// Resizes both vectors together. Size 0 releases the storage, but the steps keep the values they
// have grown to.
void TKDRCompressedStreamBlockHeadersArray::SetSize(int64_t NewSize) {
  if (NewSize < 0) throw std::out_of_range("TKDRCompressedStreamBlockHeadersArray::SetSize: negative size");
  if (NewSize == 0) {
    ItemCount = 0;
    AllocItemCount = 0;
    Items.clear();
    Items.shrink_to_fit();
    Positions.clear();
    Positions.shrink_to_fit();
    return;
  }
  if (NewSize > AllocItemCount) {
    // The step doubles before use, so the first growth from 10 allocates 20. A size beyond the
    // stepped allocation is taken exactly.
    AllocBy = std::min(AllocBy * 2, MaxAllocBy);
    AllocItemCount = AllocItemCount + AllocBy > NewSize ? AllocItemCount + AllocBy : NewSize;
    Items.resize(static_cast<size_t>(AllocItemCount));
    Positions.resize(static_cast<size_t>(AllocItemCount));
  } else if (NewSize < ItemCount && DeAllocBy < AllocItemCount - NewSize) {
    DeAllocBy = std::min(DeAllocBy * 2, MaxAllocBy);
    AllocItemCount = NewSize;
    Items.resize(static_cast<size_t>(AllocItemCount));
    Positions.resize(static_cast<size_t>(AllocItemCount));
  }
  ItemCount = NewSize;
}

void TKDRCompressedStreamBlockHeadersArray::AppendItem(const TKDRCompressedStreamBlockHeader& Value, int64_t Pos) {
  // SetSize raises ItemCount first, so the new item is at ItemCount - 1. The order of Pos is not
  // checked here, though FindPosition depends on it.
  SetSize(ItemCount + 1);
  Items[static_cast<size_t>(ItemCount - 1)] = Value;
  Positions[static_cast<size_t>(ItemCount - 1)] = Pos;
}

int32_t TKDRCompressedStreamBlockHeadersArray::FindPosition(int64_t Pos) const {
  // Halving search for the last start not above Pos.
  int64_t low = 0, high = ItemCount - 1, found = 0;
  while (low <= high) {
    const int64_t mid = low + (high - low) / 2;
    if (Positions[static_cast<size_t>(mid)] <= Pos) {
      found = mid;
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  return static_cast<int32_t>(found);
}

}  // namespace kdr
