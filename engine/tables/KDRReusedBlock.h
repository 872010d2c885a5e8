// A scratch block of the engine memory manager that its owner keeps between
// uses: a buffer that a frequent, short operation (a search's record buffer,
// a find's key) needs only while it runs. The first use makes the block and
// later uses of the same size zero it and take it again, so that an
// operation repeated thousands of times does not make and free a block each
// time. A use while another one is still going on (a search run from a
// record filter inside a search) gets a block of its own, freed when it ends.
// The kept block is counted by the memory manager like any other until its
// owner goes.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/foundation/KDRMemory.h"

namespace kdr {

class TKDRReusedBlock {
public:
  TKDRReusedBlock() = default;
  TKDRReusedBlock(const TKDRReusedBlock&) = delete;
  TKDRReusedBlock& operator=(const TKDRReusedBlock&) = delete;

  // Size zeroed bytes (at least one) for the life of the object.
  class TUse {
  public:
    TUse(TKDRReusedBlock& Owner, int64_t Size) {
      if (Size < 1) Size = 1;
      if (Owner.FInUse) {
        FOwn = TKDRMemBlock<uint8_t>::Zeroed(Size);
        FBuffer = FOwn.Get();
        return;
      }
      if (Owner.FSize != Size) {
        Owner.FBlock.Reset();
        Owner.FSize = 0;
        Owner.FBlock = TKDRMemBlock<uint8_t>::Zeroed(Size);
        Owner.FSize = Size;
      } else {
        std::memset(Owner.FBlock.Get(), 0, static_cast<size_t>(Size));
      }
      Owner.FInUse = true;
      FOwner = &Owner;
      FBuffer = Owner.FBlock.Get();
    }
    ~TUse() {
      if (FOwner != nullptr) FOwner->FInUse = false;
    }
    TUse(const TUse&) = delete;
    TUse& operator=(const TUse&) = delete;

    uint8_t* Get() const { return FBuffer; }

  private:
    TKDRReusedBlock* FOwner = nullptr;  // the owner whose block this use holds; nullptr with a block of its own
    TKDRMemBlock<uint8_t> FOwn;
    uint8_t* FBuffer = nullptr;
  };

private:
  TKDRMemBlock<uint8_t> FBlock;
  int64_t FSize = 0;
  bool FInUse = false;
};

}  // namespace kdr
