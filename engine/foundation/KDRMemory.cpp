// The engine memory manager and KDRMoveMemory (see KDRMemory.h for the block
// layout).
#include "engine/foundation/KDRMemory.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "engine/foundation/KDRExcept.h"
#include "platform/SysInfo.h"

namespace kdr {
namespace {

constexpr uint32_t HeadGuard = 0xACCACCAC;
constexpr uint32_t TailGuard = 0xACCEACCE;
constexpr int64_t DataOffset = 9;
constexpr int64_t MethodOffset = 4;
constexpr int64_t HeadGuardOffset = 5;

constexpr const char* LimitText = "Memory limit exceeded (Limit = %d bytes)";

// Which allocation method serves a block of a given framed size: the first
// row whose bound is at least the framed size; past the last bound, the
// method of the last row. The table names method 0 only, the run-time heap:
// the whole-page and fixed-global methods (1 and 2) of the block format are
// never chosen, so this manager does not serve them, and a table row asking
// for any method but 0 fails the allocation with 30340.
struct TGetMemMethodRow {
  int64_t MaxFramedSize;
  uint8_t Method;
};
constexpr TGetMemMethodRow GetMemMethods[] = {{2147483647, 0}};
constexpr uint8_t HeapMethod = 0;

uint8_t ChooseGetMemMethod(int64_t FramedSize) {
  for (const TGetMemMethodRow& row : GetMemMethods)
    if (row.MaxFramedSize >= FramedSize) return row.Method;
  return GetMemMethods[std::size(GetMemMethods) - 1].Method;
}

void StoreLE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t LoadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

// ------------------------------------------------------------ block registry

size_t TKDRMemoryManager::TBlockRegistry::Home(uintptr_t Key) const {
  // Fibonacci hashing onto a power-of-two table.
  return static_cast<size_t>((static_cast<uint64_t>(Key) * 0x9E3779B97F4A7C15ull) >> FShift);
}

size_t TKDRMemoryManager::TBlockRegistry::IndexOf(uintptr_t Key) const {
  if (FSlots.empty()) return 0;
  const size_t mask = FSlots.size() - 1;
  for (size_t i = Home(Key);; i = (i + 1) & mask) {
    if (FSlots[i].Key == Key) return i;
    if (FSlots[i].Key == 0) return FSlots.size();
  }
}

void TKDRMemoryManager::TBlockRegistry::Grow() {
  const size_t capacity = FSlots.empty() ? 64 : FSlots.size() * 2;
  std::vector<TSlot> old(capacity, TSlot{0, {0, 0}});
  old.swap(FSlots);
  FShift = 64 - std::countr_zero(capacity);
  const size_t mask = capacity - 1;
  for (const TSlot& slot : old) {
    if (slot.Key == 0) continue;
    size_t i = Home(slot.Key);
    while (FSlots[i].Key != 0) i = (i + 1) & mask;
    FSlots[i] = slot;
  }
}

void TKDRMemoryManager::TBlockRegistry::Insert(uintptr_t Raw, TBlockInfo Info) {
  if ((FCount + 1) * 2 > FSlots.size()) Grow();  // at most half full
  const size_t mask = FSlots.size() - 1;
  const uintptr_t key = ~Raw;
  size_t i = Home(key);
  while (FSlots[i].Key != 0) i = (i + 1) & mask;
  FSlots[i] = TSlot{key, Info};
  ++FCount;
}

const TKDRMemoryManager::TBlockInfo* TKDRMemoryManager::TBlockRegistry::Find(uintptr_t Raw) const {
  const size_t i = IndexOf(~Raw);
  return i < FSlots.size() ? &FSlots[i].Info : nullptr;
}

void TKDRMemoryManager::TBlockRegistry::Erase(uintptr_t Raw) {
  size_t i = IndexOf(~Raw);
  if (i >= FSlots.size()) return;
  // Backward-shift deletion: later entries of the probe run move up into the
  // gap when that does not put them before their home slot.
  const size_t mask = FSlots.size() - 1;
  for (size_t j = (i + 1) & mask; FSlots[j].Key != 0; j = (j + 1) & mask) {
    const size_t home = Home(FSlots[j].Key);
    if (((j - home) & mask) >= ((j - i) & mask)) {
      FSlots[i] = FSlots[j];
      i = j;
    }
  }
  FSlots[i].Key = 0;
  --FCount;
}

// ----------------------------------------------------------- memory manager

TKDRMemoryManager::TKDRMemoryManager() : TKDRMemoryManager(0) {}

TKDRMemoryManager::TKDRMemoryManager(int64_t MaxMemorySize) : FMaxMemorySize(std::max<int64_t>(MaxMemorySize, 0)) {}

TKDRMemoryManager::~TKDRMemoryManager() = default;

void TKDRMemoryManager::SetMaxMemorySize(int64_t Value) {
  std::lock_guard<plat::TCriticalSection> guard(MMLock);
  FMaxMemorySize.store(std::max<int64_t>(Value, 0), std::memory_order_relaxed);
}

int64_t TKDRMemoryManager::GetTotalMemAllocated() {
  std::lock_guard<plat::TCriticalSection> guard(MMLock);
  return FTotalMemAllocated;
}

void* TKDRMemoryManager::GetMem(int64_t BufferSize) {
  if (BufferSize == 0) throw EKDRException(30286, "Cannot allocate 0 bytes");
  // The size field of a block is 32 bits wide: a larger (or negative) request
  // is refused rather than recorded with a truncated size.
  const bool outOfBlockRange = BufferSize < 0 || BufferSize > MaxBlockSize;
  {
    // The limit test and the addition happen under one lock, so concurrent
    // requests can never pass the limit together, nor pass a limit being set.
    std::lock_guard<plat::TCriticalSection> guard(MMLock);
    const int64_t limit = FMaxMemorySize.load(std::memory_order_relaxed);
    if (limit > 0 && BufferSize > limit - FTotalMemAllocated) throw EKDRException(30004, LimitText, {limit});
    if (outOfBlockRange) throw EKDRException(30004, LimitText, {MaxBlockSize});
    // Counted now, so that the limit holds while the block is being made.
    FTotalMemAllocated += BufferSize;
  }
  auto undoReservation = [&] {
    std::lock_guard<plat::TCriticalSection> guard(MMLock);
    FTotalMemAllocated -= BufferSize;
  };

  const int64_t framedSize = BufferSize + BlockOverhead;
  const uint8_t method = ChooseGetMemMethod(framedSize);
  if (method != HeapMethod) {
    undoReservation();
    throw EKDRException(30340, "Unknown GetMem method type: %d", {static_cast<int>(method)});
  }
  auto* raw = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(framedSize)));
  if (!raw) {
    undoReservation();
    throw std::bad_alloc();
  }
  StoreLE32(raw, static_cast<uint32_t>(BufferSize));
  raw[MethodOffset] = method;
  StoreLE32(raw + HeadGuardOffset, HeadGuard);
  StoreLE32(raw + DataOffset + BufferSize, TailGuard);
  try {
    std::lock_guard<plat::TCriticalSection> guard(MMLock);
    FBlocks.Insert(reinterpret_cast<uintptr_t>(raw), TBlockInfo{static_cast<int32_t>(BufferSize), method});
  } catch (...) {
    std::free(raw);
    undoReservation();
    throw;
  }
  return raw + DataOffset;
}

void* TKDRMemoryManager::AllocMem(int64_t BufferSize) {
  void* p = GetMem(BufferSize);
  std::memset(p, 0, static_cast<size_t>(BufferSize));
  return p;
}

TKDRMemoryManager::TBlockInfo TKDRMemoryManager::CheckBlock(const void* Buffer, int32_t InvalidPointerCode) {
  const uintptr_t raw = reinterpret_cast<uintptr_t>(Buffer) - DataOffset;
  std::lock_guard<plat::TCriticalSection> guard(MMLock);
  const TBlockInfo* info = FBlocks.Find(raw);
  // The guard is read only once the block is known to be ours.
  if (!info || LoadLE32(reinterpret_cast<const uint8_t*>(raw) + HeadGuardOffset) != HeadGuard)
    throw EKDRException(InvalidPointerCode, "Invalid pointer");
  return *info;
}

void TKDRMemoryManager::ReleaseBlock(void*& Buffer, int32_t InvalidPointerCode) {
  const uintptr_t rawAddress = reinterpret_cast<uintptr_t>(Buffer) - DataOffset;
  TBlockInfo info;
  bool frameIntact;
  {
    std::lock_guard<plat::TCriticalSection> guard(MMLock);
    const TBlockInfo* registered = FBlocks.Find(rawAddress);
    const auto* raw = reinterpret_cast<const uint8_t*>(rawAddress);
    if (!registered || LoadLE32(raw + HeadGuardOffset) != HeadGuard)
      throw EKDRException(InvalidPointerCode, "Invalid pointer");
    info = *registered;
    // The size and method are taken from the registry, so that a damaged
    // header can neither misplace the tail check nor falsify the total; a
    // header that no longer matches counts as an overrun like a damaged tail.
    frameIntact = LoadLE32(raw + DataOffset + info.Size) == TailGuard &&
                  static_cast<int32_t>(LoadLE32(raw)) == info.Size && raw[MethodOffset] == info.Method;
    FBlocks.Erase(rawAddress);
    FTotalMemAllocated -= info.Size;
  }
  std::free(reinterpret_cast<void*>(rawAddress));
  Buffer = nullptr;
  if (!frameIntact) throw EKDRException(30137, "Memory overrun detected");
}

void TKDRMemoryManager::FreeAndNillMem(void*& Buffer) { ReleaseBlock(Buffer, 30001); }

void TKDRMemoryManager::FreeMem(void* Buffer) { ReleaseBlock(Buffer, 30001); }

void TKDRMemoryManager::ReallocMem(void*& Buffer, int64_t BufferSize, bool ClearTail) {
  const TBlockInfo old = CheckBlock(Buffer, 30002);
  void* fresh = GetMem(BufferSize);
  std::memcpy(fresh, Buffer, static_cast<size_t>(std::min<int64_t>(old.Size, BufferSize)));
  if (ClearTail && old.Size < BufferSize)
    std::memset(static_cast<uint8_t*>(fresh) + old.Size, 0, static_cast<size_t>(BufferSize - old.Size));
  // The caller holds the new block before an overrun of the old one is
  // reported, so nothing leaks.
  void* oldBuffer = Buffer;
  Buffer = fresh;
  ReleaseBlock(oldBuffer, 30001);
}

int64_t TKDRMemoryManager::GetMemoryBufferSize(const void* Buffer) {
  if (!Buffer) return 0;
  return CheckBlock(Buffer, 30005).Size;
}

int64_t TKDRMemoryManager::GetFreeMemorySize() {
  // Measured once per process: every database and table opening asks, and
  // reading the system's figures costs more than the opening's own work.
  const int64_t available = plat::GetAvailablePhysicalMemoryOnce();
  {
    std::lock_guard<plat::TCriticalSection> guard(MMLock);
    FFreeSystemMemorySize = available;
  }
  const int64_t limit = FMaxMemorySize.load(std::memory_order_relaxed);
  return limit > 0 ? std::min(available, limit) : available;
}

TKDRMemoryManager& TKDRMemoryManagerRef::Get() {
  // Never destroyed: blocks may still be freed by destructors of other
  // static objects while the process ends.
  static TKDRMemoryManager* const instance = new TKDRMemoryManager();
  return *instance;
}

void KDRMoveMemory(const void* Source, void* Dest, int32_t Count) {
  if (Count <= 0) return;
  const auto* s = static_cast<const uint8_t*>(Source);
  auto* d = static_cast<uint8_t*>(Dest);
  const auto distance = static_cast<int32_t>(
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(s)));
  if (distance >= 1 && distance <= 3) {
    for (int32_t i = Count; i-- > 0;) d[i] = s[i];
  } else if (distance >= -3 && distance <= -1) {
    for (int32_t i = 0; i < Count; ++i) d[i] = s[i];
  } else {
    std::memmove(d, s, static_cast<size_t>(Count));
  }
}

}  // namespace kdr
