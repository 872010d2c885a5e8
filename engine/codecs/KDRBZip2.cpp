// bzip2 codec of the engine (see KDRBZip2.h): libbzip2's one-shot buffer
// calls, made on a stream whose working memory and output come from the
// engine memory manager.
#include "engine/codecs/KDRBZip2.h"

#include "engine/codecs/KDRCodecMemory.h"
#include "engine/codecs/KDRCompression.h"
#include "engine/foundation/KDRMemory.h"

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

bz_stream NewStream() {
  bz_stream strm{};
  strm.bzalloc = KDRBZipAlloc;
  strm.bzfree = KDRBZipFree;
  return strm;
}

// BZ2_bzBuffToBuffCompress on a stream of the engine's memory.
int BuffToBuffCompress(char* Dest, unsigned int* DestLen, char* Source, unsigned int SourceLen, int BlockSize100k) {
  bz_stream strm = NewStream();
  int rc = BZ2_bzCompressInit(&strm, BlockSize100k, 0, 0);
  if (rc != BZ_OK) return rc;
  strm.next_in = Source;
  strm.avail_in = SourceLen;
  strm.next_out = Dest;
  strm.avail_out = *DestLen;
  rc = BZ2_bzCompress(&strm, BZ_FINISH);
  if (rc == BZ_STREAM_END) *DestLen -= strm.avail_out;
  BZ2_bzCompressEnd(&strm);
  if (rc == BZ_FINISH_OK) return BZ_OUTBUFF_FULL;
  return rc == BZ_STREAM_END ? BZ_OK : rc;
}

// BZ2_bzBuffToBuffDecompress on a stream of the engine's memory.
int BuffToBuffDecompress(char* Dest, unsigned int* DestLen, char* Source, unsigned int SourceLen) {
  bz_stream strm = NewStream();
  int rc = BZ2_bzDecompressInit(&strm, 0, 0);
  if (rc != BZ_OK) return rc;
  strm.next_in = Source;
  strm.avail_in = SourceLen;
  strm.next_out = Dest;
  strm.avail_out = *DestLen;
  rc = BZ2_bzDecompress(&strm);
  if (rc == BZ_STREAM_END) *DestLen -= strm.avail_out;
  const unsigned int roomLeft = strm.avail_out;
  BZ2_bzDecompressEnd(&strm);
  if (rc == BZ_OK) return roomLeft > 0 ? BZ_UNEXPECTED_EOF : BZ_OUTBUFF_FULL;
  return rc == BZ_STREAM_END ? BZ_OK : rc;
}

// An output block of the engine memory manager, freed unless handed out.
class TOutput {
public:
  explicit TOutput(int64_t Size) : FData(KDRMemoryManager->GetMem(Size)) {}
  ~TOutput() { KDRCodecFree(FData); }
  TOutput(const TOutput&) = delete;
  TOutput& operator=(const TOutput&) = delete;
  char* Get() const { return static_cast<char*>(FData); }
  // A larger block in place of this one; the bytes are not kept (every try
  // starts over), so the two never count against the limit together.
  void Renew(int64_t Size) {
    KDRCodecFree(FData);
    FData = nullptr;
    FData = KDRMemoryManager->GetMem(Size);
  }
  void* Release() {
    void* p = FData;
    FData = nullptr;
    return p;
  }

private:
  void* FData;
};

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
  TOutput out(capacity);
  unsigned int destLen = static_cast<unsigned int>(capacity);
  const int rc = BuffToBuffCompress(out.Get(), &destLen, static_cast<char*>(const_cast<void*>(InBuf)),
                                    static_cast<unsigned int>(InSize), BlockSize100k);
  if (rc < 0) throw EBZCompressionError(ErrorText(rc));
  OutBuf = out.Release();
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
  TOutput out(capacity);
  for (;;) {
    unsigned int destLen = static_cast<unsigned int>(capacity);
    const int rc = BuffToBuffDecompress(out.Get(), &destLen, static_cast<char*>(const_cast<void*>(InBuf)),
                                        static_cast<unsigned int>(InSize));
    if (rc == BZ_OUTBUFF_FULL) {
      // Bounded, a full room of OutLimit + 1 bytes means the data restores
      // to more than its stated size.
      const int64_t next = bounded ? KDRDecompressionCapacity(capacity, OutEstimate, increment, OutLimit)
                                   : capacity + increment;
      if (next > kMaxBuffer || next <= capacity) throw EBZDecompressionError(ErrorText(rc));
      capacity = next;
      out.Renew(capacity);
      continue;
    }
    if (rc < 0) throw EBZDecompressionError(ErrorText(rc));
    if (bounded && static_cast<int64_t>(destLen) > OutLimit) throw EBZDecompressionError(ErrorText(BZ_OUTBUFF_FULL));
    OutBuf = out.Release();
    OutSize = static_cast<int32_t>(destLen);
    return;
  }
}

}  // namespace kdr
