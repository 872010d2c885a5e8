// Buffer entry points of the PPM coder: the level table, the stream header
// word, the output buffers and the process-wide PPM lock (the stream layout
// is in KDRPPM.h).
#include "engine/codecs/KDRPPM.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>

#include "engine/codecs/KDRCodecMemory.h"
#include "engine/codecs/KDRPPMModel.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"

namespace kdr {

namespace {

// Serialises every PPM call of the process.
std::recursive_mutex PPMLock;

struct TPPMLevel {
  int Order;
  int MemoryMiB;
};

constexpr TPPMLevel kPPMLevels[9] = {{2, 2},   {3, 3},   {4, 7},    {5, 16},  {7, 22},
                                     {8, 25},  {10, 40}, {13, 100}, {16, 100}};

constexpr uint32_t kVariantG = 0x6000;

const char* const kCompressionError = "PPM Compression error";
const char* const kDecompressionError = "PPM Decompression error";

uint32_t HeaderWord(int Order, int MemoryMiB) {
  return static_cast<uint32_t>(Order - 1) | (static_cast<uint32_t>(MemoryMiB - 1) << 4) | kVariantG;
}

// Owns a zeroed block of the engine memory manager (nullptr when refused)
// until it is handed to the caller.
class TOutputBlock {
public:
  explicit TOutputBlock(size_t Size) : FData(static_cast<uint8_t*>(KDRCodecAlloc(static_cast<int64_t>(Size)))) {
    if (FData) std::memset(FData, 0, Size);
  }
  ~TOutputBlock() { KDRCodecFree(FData); }
  uint8_t* Get() const { return FData; }
  // Gives up ownership, shrinking the block to Size bytes where the limit
  // leaves room for the smaller copy.
  void* Release(size_t Size) {
    void* data = FData;
    try {
      KDRMemoryManager->ReallocMem(data, static_cast<int64_t>(Size), false);
    } catch (const EKDRException&) {
    }
    FData = nullptr;
    return data;
  }

private:
  uint8_t* FData;
};

// Encoder of one call: the header word, then the coded bytes and the flush.
// Returns the number of bytes written; 0 or less on failure.
int32_t RunEncoder(const uint8_t* In, int32_t InSize, uint8_t* Out, int32_t Capacity, int Order, int MemoryMiB) {
  const uint32_t header = HeaderWord(Order, MemoryMiB);
  for (int i = 0; i < 4; ++i) Out[i] = static_cast<uint8_t>(header >> (8 * i));
  auto model = std::make_unique<TKDRPPMModel>();
  const int32_t coded = model->EncodeBuffer(In, InSize, Out + 4, Capacity - 4, Order, MemoryMiB);
  return coded <= 0 ? coded : coded + 4;
}

// Decoder of one call: checks the header word, then decodes. Returns the
// number of bytes decoded; 0 or less on failure.
int32_t RunDecoder(const uint8_t* In, int32_t InSize, uint8_t* Out, int32_t Capacity) {
  if (InSize < 4) return 0;
  uint32_t header = 0;
  for (int i = 0; i < 4; ++i) header |= static_cast<uint32_t>(In[i]) << (8 * i);
  if (header < kVariantG || header > (kVariantG | 0xFFF)) return 0;
  const int order = static_cast<int>(header & 0xF) + 1;
  const int memoryMiB = static_cast<int>((header >> 4) & 0xFF) + 1;
  auto model = std::make_unique<TKDRPPMModel>();
  return model->DecodeBuffer(In + 4, InSize - 4, Out, Capacity, order, memoryMiB);
}

}  // namespace

void PPMCompressBuf(const void* InBuf, int32_t InSize, void*& OutBuf, int32_t& OutSize, int Level) {
  OutBuf = nullptr;
  OutSize = 0;
  if (InSize < 0 || (InSize > 0 && !InBuf)) throw plat::Exception(kCompressionError);
  const int64_t capacity = int64_t{InSize} + InSize / 20 + 50;
  if (capacity > std::numeric_limits<int32_t>::max()) throw plat::Exception(kCompressionError);
  const TPPMLevel& level = kPPMLevels[(Level < 1 ? 1 : Level > 9 ? 9 : Level) - 1];

  std::lock_guard<std::recursive_mutex> lock(PPMLock);
  int32_t result = 0;
  TOutputBlock out(static_cast<size_t>(capacity));
  try {
    if (out.Get())
      result = RunEncoder(static_cast<const uint8_t*>(InBuf), InSize, out.Get(), static_cast<int32_t>(capacity),
                          level.Order, level.MemoryMiB);
  } catch (const std::bad_alloc&) {
    result = 0;
  }
  if (result <= 0) throw plat::Exception(kCompressionError);
  OutBuf = out.Release(static_cast<size_t>(result));
  OutSize = result;
}

void PPMDecompressBuf(const void* InBuf, int32_t InSize, void*& OutBuf, int32_t& OutSize) {
  const int32_t expected = OutSize;
  OutBuf = nullptr;
  OutSize = 0;
  if (expected <= 0) throw plat::Exception("PPM DecpmpressBuf: OutSize must be set");
  if (InSize < 0 || (InSize > 0 && !InBuf)) throw plat::Exception(kDecompressionError);

  std::lock_guard<std::recursive_mutex> lock(PPMLock);
  int32_t result = 0;
  TOutputBlock out(static_cast<size_t>(expected));
  try {
    if (out.Get()) result = RunDecoder(static_cast<const uint8_t*>(InBuf), InSize, out.Get(), expected);
  } catch (const std::bad_alloc&) {
    result = 0;
  }
  if (result <= 0) throw plat::Exception(kDecompressionError);
  OutBuf = out.Release(static_cast<size_t>(result));
  OutSize = result;
}

}  // namespace kdr
