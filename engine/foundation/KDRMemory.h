// The engine's memory manager: every engine buffer is a framed block of
// TKDRMemoryManager, which detects foreign pointers and writes past the end of
// a block, keeps the total of live bytes and can enforce a limit on it. Also
// KDRMoveMemory, the overlap-safe move used to shift entries inside pages.
//
// Block layout (little-endian, offsets from the start of the raw allocation;
// the caller's pointer is raw + 9, so it is not aligned):
//   0      4  size        N, the data size, signed 32-bit
//   4      1  method      allocation method of the block: 0, the run-time heap
//   5      4  head guard  0xACCACCAC
//   9      N  data
//   9 + N  4  tail guard  0xACCEACCE
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/Sync.h"

namespace kdr {

class TKDRMemoryManager {
public:
  // Bytes of framing around the data of every block.
  static constexpr int64_t BlockOverhead = 13;
  // The most data bytes one block can hold (its size field is 32 bits wide).
  static constexpr int64_t MaxBlockSize = 2147483647;

  // Without a limit.
  TKDRMemoryManager();
  // With a limit on the total of live block sizes; 0 means no limit.
  explicit TKDRMemoryManager(int64_t MaxMemorySize);
  // Live blocks are not touched.
  ~TKDRMemoryManager();
  TKDRMemoryManager(const TKDRMemoryManager&) = delete;
  TKDRMemoryManager& operator=(const TKDRMemoryManager&) = delete;

  int64_t GetMaxMemorySize() const { return FMaxMemorySize.load(std::memory_order_relaxed); }
  // The program's setting of the limit (0, or a negative value, for none).
  // Live blocks stay; a limit below the total already allocated refuses
  // every request until enough blocks are freed.
  void SetMaxMemorySize(int64_t Value);
  int64_t GetTotalMemAllocated();

  // A framed block of BufferSize data bytes; the data are undefined.
  void* GetMem(int64_t BufferSize);
  // A framed block of BufferSize data bytes, all zero.
  void* AllocMem(int64_t BufferSize);
  // Frees the block and sets Buffer to nullptr; a damaged tail guard is
  // reported after the block has been freed.
  void FreeAndNillMem(void*& Buffer);
  template <class T>
  void FreeAndNillMem(T*& Buffer) {
    void* p = Buffer;
    try {
      FreeAndNillMem(p);
    } catch (...) {
      Buffer = static_cast<T*>(p);
      throw;
    }
    Buffer = nullptr;
  }
  // Frees the block; the caller's variable keeps its value.
  void FreeMem(void* Buffer);
  // Moves the data into a new block of BufferSize bytes and stores it in
  // Buffer. With ClearTail the bytes beyond the old size are zeroed.
  void ReallocMem(void*& Buffer, int64_t BufferSize, bool ClearTail);
  template <class T>
  void ReallocMem(T*& Buffer, int64_t BufferSize, bool ClearTail) {
    void* p = Buffer;
    try {
      ReallocMem(p, BufferSize, ClearTail);
    } catch (...) {
      Buffer = static_cast<T*>(p);
      throw;
    }
    Buffer = static_cast<T*>(p);
  }
  template <class T>
  void ReallocMemAndClearTail(T*& Buffer, int64_t BufferSize) {
    ReallocMem(Buffer, BufferSize, true);
  }
  // Data size of the block; 0 for nullptr.
  int64_t GetMemoryBufferSize(const void* Buffer);
  // Available physical memory, capped by the limit when one is set.
  int64_t GetFreeMemorySize();

private:
  struct TBlockInfo {
    int32_t Size;
    uint8_t Method;
  };

  // The live blocks of a manager, so that a pointer is checked without
  // reading memory the manager did not hand out: an open-addressing table
  // keyed by the complement of the raw block address. The table holds no
  // pointer to a block, so a block the engine forgot to free still shows up
  // as a leak under leak checkers.
  class TBlockRegistry {
  public:
    // Adds a block; may raise std::bad_alloc while the table grows.
    void Insert(uintptr_t Raw, TBlockInfo Info);
    // The entry of a live block, or nullptr.
    const TBlockInfo* Find(uintptr_t Raw) const;
    // Removes a live block.
    void Erase(uintptr_t Raw);

  private:
    struct TSlot {
      uintptr_t Key;  // ~raw address; 0 is an empty slot
      TBlockInfo Info;
    };
    size_t Home(uintptr_t Key) const;
    size_t IndexOf(uintptr_t Key) const;  // slot holding Key, or the size when absent
    void Grow();

    std::vector<TSlot> FSlots;
    size_t FCount = 0;
    int FShift = 64;
  };

  // Raises InvalidPointerCode unless Buffer is a live block of this manager
  // with an intact head guard; returns what was registered for it.
  TBlockInfo CheckBlock(const void* Buffer, int32_t InvalidPointerCode);
  void ReleaseBlock(void*& Buffer, int32_t InvalidPointerCode);

  std::atomic<int64_t> FMaxMemorySize;
  int64_t FTotalMemAllocated = 0;
  int64_t FFreeSystemMemorySize = 0;
  // Guards FTotalMemAllocated and FBlocks.
  plat::TCriticalSection MMLock;
  TBlockRegistry FBlocks;
};

// Access to the process-wide manager that all engine code uses:
// KDRMemoryManager->GetMem(n). The instance is made on first use and lives
// until the process ends, after every other user of it.
struct TKDRMemoryManagerRef {
  TKDRMemoryManager* operator->() const { return &Get(); }
  TKDRMemoryManager& operator*() const { return Get(); }
  static TKDRMemoryManager& Get();
};
inline constexpr TKDRMemoryManagerRef KDRMemoryManager{};

// One block of the process-wide manager, owned: freed when the holder goes or
// takes another block; it moves and never copies. Free() frees at once and
// raises on a damaged tail guard (the block is freed all the same); the
// destructor, which must not throw, frees without that report.
template <class T = uint8_t>
class TKDRMemBlock {
public:
  TKDRMemBlock() = default;
  // Takes over Block, a block of KDRMemoryManager or nullptr.
  explicit TKDRMemBlock(T* Block) noexcept : FBlock(Block) {}
  // A new block of Size data bytes, all zero.
  static TKDRMemBlock Zeroed(int64_t Size) { return TKDRMemBlock(static_cast<T*>(KDRMemoryManager->AllocMem(Size))); }
  // A new block of Size data bytes whose contents are undefined.
  static TKDRMemBlock Uninitialized(int64_t Size) {
    return TKDRMemBlock(static_cast<T*>(KDRMemoryManager->GetMem(Size)));
  }
  ~TKDRMemBlock() { Drop(); }
  TKDRMemBlock(TKDRMemBlock&& Other) noexcept : FBlock(std::exchange(Other.FBlock, nullptr)) {}
  TKDRMemBlock& operator=(TKDRMemBlock&& Other) noexcept {
    if (this != &Other) {
      Drop();
      FBlock = std::exchange(Other.FBlock, nullptr);
    }
    return *this;
  }
  TKDRMemBlock(const TKDRMemBlock&) = delete;
  TKDRMemBlock& operator=(const TKDRMemBlock&) = delete;

  T* Get() const noexcept { return FBlock; }
  explicit operator bool() const noexcept { return FBlock != nullptr; }
  // Gives the block up to the caller, who frees it.
  T* Release() noexcept { return std::exchange(FBlock, nullptr); }
  // Frees the block now (nothing when empty).
  void Free() {
    if (FBlock != nullptr) KDRMemoryManager->FreeAndNillMem(FBlock);
  }
  // Frees the held block and takes over Block.
  void Reset(T* Block = nullptr) noexcept {
    Drop();
    FBlock = Block;
  }

private:
  void Drop() noexcept {
    if (FBlock == nullptr) return;
    try {
      KDRMemoryManager->FreeMem(FBlock);
    } catch (...) {
      // The block is freed before a damaged guard is reported; a destructor cannot pass the report on.
    }
    FBlock = nullptr;
  }

  T* FBlock = nullptr;
};

// Copies Count bytes from Source to Dest; the ranges may overlap.
void KDRMoveMemory(const void* Source, void* Dest, int32_t Count);

}  // namespace kdr
