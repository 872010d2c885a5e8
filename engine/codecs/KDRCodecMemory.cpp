// Codec memory from the engine memory manager (see KDRCodecMemory.h).
#include "engine/codecs/KDRCodecMemory.h"

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"

namespace kdr {

namespace {

// The last refusal of this thread since its watch began.
struct TRefusal {
  bool Refused = false;
  int64_t Limit = 0;
};
thread_local TRefusal LastRefusal;

}  // namespace

void* KDRCodecAlloc(int64_t Size) noexcept {
  if (Size <= 0) return nullptr;
  try {
    return KDRMemoryManager->GetMem(Size);
  } catch (const EKDRException& e) {
    if (e.NativeError == 30004) LastRefusal = {true, KDRMemoryManager->GetMaxMemorySize()};
  } catch (...) {
  }
  return nullptr;
}

void KDRCodecFree(void* Block) noexcept {
  if (Block == nullptr) return;
  try {
    KDRMemoryManager->FreeMem(Block);
  } catch (...) {
    // A damaged guard is reported after the block is freed; a C library's
    // free cannot pass the report on.
  }
}

void* KDRZlibAlloc(void*, unsigned Items, unsigned Size) noexcept {
  return KDRCodecAlloc(static_cast<int64_t>(Items) * Size);
}

void KDRZlibFree(void*, void* Block) noexcept { KDRCodecFree(Block); }

void* KDRBZipAlloc(void*, int Count, int Size) noexcept {
  if (Count < 0 || Size < 0) return nullptr;
  return KDRCodecAlloc(static_cast<int64_t>(Count) * Size);
}

void KDRBZipFree(void*, void* Block) noexcept { KDRCodecFree(Block); }

TKDRCodecMemoryWatch::TKDRCodecMemoryWatch() noexcept { LastRefusal = {}; }

void TKDRCodecMemoryWatch::RaiseIfRefused() const {
  if (LastRefusal.Refused)
    throw EKDRException(30004, "Memory limit exceeded (Limit = %d bytes)", {LastRefusal.Limit});
}

}  // namespace kdr
