// Working memory and output buffers of the codecs, taken from the engine
// memory manager so that its limit bounds them too. zlib and bzip2 call
// their allocators through C interfaces that cannot carry an exception: a
// refused request gives them nullptr, they fail with their out-of-memory
// result, and the refusal is kept for the thread until the codec's front
// end raises it as the manager's 30004.
#pragma once

#include <cstdint>

namespace kdr {

// A block of the engine memory manager; nullptr when it is refused.
void* KDRCodecAlloc(int64_t Size) noexcept;
// Frees a block of KDRCodecAlloc (nothing for nullptr).
void KDRCodecFree(void* Block) noexcept;

// The allocator callbacks of zlib (items, size) and bzip2 (count, size).
void* KDRZlibAlloc(void* Opaque, unsigned Items, unsigned Size) noexcept;
void KDRZlibFree(void* Opaque, void* Block) noexcept;
void* KDRBZipAlloc(void* Opaque, int Count, int Size) noexcept;
void KDRBZipFree(void* Opaque, void* Block) noexcept;

// Watches the codec requests of one front-end call on this thread: made at
// its start, it forgets earlier refusals; RaiseIfRefused raises 30004 with
// the limit when a request since then was refused.
class TKDRCodecMemoryWatch {
public:
  TKDRCodecMemoryWatch() noexcept;
  void RaiseIfRefused() const;
};

}  // namespace kdr
