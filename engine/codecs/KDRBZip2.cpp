// bzip2 codec of the engine (see KDRBZip2.h), calling libbzip2's one-shot
// buffer routines.
#include "engine/codecs/KDRBZip2.h"

#include "engine/codecs/KDRCompression.h"

#include <bzlib.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>

namespace kdr {

namespace {

constexpr int64_t kMaxBuffer = std::numeric_limits<int32_t>::max();

// Inputs whose tenfold plus 0xFFFF would pass 2^31 - 1 are refused before any call.
constexpr int32_t kMaxDecompressInput = 214741812;

std::string ErrorText(int result) { return plat::Format("error %d", {result}); }

}  // namespace

int64_t BZCompressCapacity(int32_t InSize) {
  if (InSize < 0) return -1;
  // nearbyint rounds in the default mode, to nearest with ties to even.
  const double scaled = std::nearbyint(static_cast<double>(InSize) * 1.01);
  const int64_t n = static_cast<int64_t>(scaled) + 600;
  return n > kMaxBuffer ? -1 : n;
}

int64_t BZDecompressIncrement(int32_t InSize) {
  if (InSize < 0 || InSize >= kMaxDecompressInput) return -1;
  return (static_cast<int64_t>(InSize) * 10 + 0xFFFF) & ~int64_t{0xFFFF};
}

void BZCompressBuf(const void* InBuf, int32_t InSize, int BlockSize100k, void*& OutBuf, int32_t& OutSize) {
  OutBuf = nullptr;
  OutSize = 0;
  const int64_t capacity = BZCompressCapacity(InSize);
  if (capacity <= 0) throw EBZCompressionError(ErrorText(BZ_PARAM_ERROR));
  void* out = std::malloc(static_cast<size_t>(capacity));
  if (!out) throw std::bad_alloc();
  unsigned int destLen = static_cast<unsigned int>(capacity);
  const int rc = BZ2_bzBuffToBuffCompress(static_cast<char*>(out), &destLen,
                                          static_cast<char*>(const_cast<void*>(InBuf)),
                                          static_cast<unsigned int>(InSize), BlockSize100k, 0, 0);
  if (rc < 0) {
    std::free(out);
    throw EBZCompressionError(ErrorText(rc));
  }
  OutBuf = out;
  OutSize = static_cast<int32_t>(destLen);
}

void BZDecompressBuf(const void* InBuf, int32_t InSize, int32_t OutEstimate, void*& OutBuf, int32_t& OutSize,
                     int32_t OutLimit) {
  OutBuf = nullptr;
  OutSize = 0;
  const int64_t increment = BZDecompressIncrement(InSize);
  if (increment <= 0 || OutEstimate < 0) throw EBZDecompressionError(ErrorText(BZ_PARAM_ERROR));
  const bool bounded = OutLimit >= 0;
  int64_t capacity = bounded ? KDRDecompressionCapacity(0, OutEstimate, increment, OutLimit)
                             : (OutEstimate != 0 ? OutEstimate : increment);
  void* out = std::malloc(static_cast<size_t>(capacity));
  if (!out) throw std::bad_alloc();
  for (;;) {
    unsigned int destLen = static_cast<unsigned int>(capacity);
    const int rc = BZ2_bzBuffToBuffDecompress(static_cast<char*>(out), &destLen,
                                              static_cast<char*>(const_cast<void*>(InBuf)),
                                              static_cast<unsigned int>(InSize), 0, 0);
    if (rc == BZ_OUTBUFF_FULL) {
      // Bounded, a full room of OutLimit + 1 bytes means the data restores
      // to more than its stated size.
      const int64_t next = bounded ? KDRDecompressionCapacity(capacity, OutEstimate, increment, OutLimit)
                                   : capacity + increment;
      if (next > kMaxBuffer || next <= capacity) {
        std::free(out);
        throw EBZDecompressionError(ErrorText(rc));
      }
      capacity = next;
      void* grown = std::realloc(out, static_cast<size_t>(capacity));
      if (!grown) {
        std::free(out);
        throw std::bad_alloc();
      }
      out = grown;
      continue;
    }
    if (rc < 0) {
      std::free(out);
      throw EBZDecompressionError(ErrorText(rc));
    }
    if (bounded && static_cast<int64_t>(destLen) > OutLimit) {
      std::free(out);
      throw EBZDecompressionError(ErrorText(BZ_OUTBUFF_FULL));
    }
    OutBuf = out;
    OutSize = static_cast<int32_t>(destLen);
    return;
  }
}

}  // namespace kdr
