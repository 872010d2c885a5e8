// zlib codec of the engine (see KDRZlib.h). The library is called as it is:
// deflateInit_ at the level, deflate with Z_FINISH in 256-byte growth steps,
// inflateInit_ and inflate without flushing. The library's working memory
// and the output come from the engine memory manager.
#include "engine/codecs/KDRZlib.h"

#include "engine/codecs/KDRCodecMemory.h"
#include "engine/codecs/KDRCompression.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace kdr {

namespace {

constexpr int64_t kMaxBuffer = std::numeric_limits<int32_t>::max();

// Owns a block of the engine memory manager until released to the caller.
class THeapBlock {
public:
  ~THeapBlock() { KDRCodecFree(FData); }
  uint8_t* Data() const { return static_cast<uint8_t*>(FData); }
  void Allocate(int64_t size, bool zeroed) {
    FData = zeroed ? KDRMemoryManager->AllocMem(size) : KDRMemoryManager->GetMem(size);
  }
  void Resize(int64_t size) { KDRMemoryManager->ReallocMem(FData, size, false); }
  // The final cut to the bytes made: when the limit leaves no room for the
  // smaller copy, the block stays as it is.
  void Shrink(int64_t size) {
    try {
      Resize(size);
    } catch (const EKDRException&) {
    }
  }
  void* Release() {
    void* p = FData;
    FData = nullptr;
    return p;
  }

private:
  void* FData = nullptr;
};

std::string ZlibResultText(int result, const z_stream& strm) {
  std::string text = "error " + std::to_string(result);
  if (strm.msg) text += std::string(" (") + strm.msg + ")";
  return text;
}

}  // namespace

int64_t ZlibCompressCapacity(int32_t InSize) {
  if (InSize < 0) return -1;
  int64_t n = (static_cast<int64_t>(InSize) + InSize / 10 + 12 + 255) & ~int64_t{255};
  return n > kMaxBuffer ? -1 : n;
}

int64_t ZlibDecompressIncrement(int32_t InSize) {
  if (InSize < 0) return -1;
  int64_t n = (static_cast<int64_t>(InSize) + 255) & ~int64_t{255};
  return n > kMaxBuffer ? -1 : n;
}

void ZlibCompressBuf(const void* InBuf, int32_t InSize, int Level, void*& OutBuf, int32_t& OutSize) {
  OutBuf = nullptr;
  OutSize = 0;
  int64_t capacity = ZlibCompressCapacity(InSize);
  if (capacity <= 0) throw ECompressionError("error " + std::to_string(Z_BUF_ERROR));
  THeapBlock out;
  out.Allocate(capacity, true);

  z_stream strm;
  std::memset(&strm, 0, sizeof(strm));
  strm.zalloc = KDRZlibAlloc;
  strm.zfree = KDRZlibFree;
  strm.next_in = static_cast<Bytef*>(const_cast<void*>(InBuf));
  strm.avail_in = static_cast<uInt>(InSize);
  strm.next_out = out.Data();
  strm.avail_out = static_cast<uInt>(capacity);

  int rc = deflateInit_(&strm, Level, ZLIB_VERSION, static_cast<int>(sizeof(z_stream)));
  if (rc < 0) throw ECompressionError(ZlibResultText(rc, strm));
  try {
    for (;;) {
      rc = deflate(&strm, Z_FINISH);
      if (rc < 0) throw ECompressionError(ZlibResultText(rc, strm));
      if (rc == Z_STREAM_END) break;
      // Stopped short: give the library 256 more bytes of room.
      if (capacity + 256 > kMaxBuffer) throw ECompressionError("error " + std::to_string(Z_BUF_ERROR));
      out.Resize(capacity + 256);
      capacity += 256;
      strm.next_out = out.Data() + strm.total_out;
      strm.avail_out = static_cast<uInt>(capacity - static_cast<int64_t>(strm.total_out));
    }
  } catch (...) {
    deflateEnd(&strm);
    throw;
  }
  rc = deflateEnd(&strm);
  if (rc < 0) throw ECompressionError(ZlibResultText(rc, strm));
  const int64_t total = static_cast<int64_t>(strm.total_out);
  out.Shrink(total > 0 ? total : 1);
  OutBuf = out.Release();
  OutSize = static_cast<int32_t>(total);
}

bool ZlibDecompressBuf(const void* InBuf, int32_t InSize, int32_t OutEstimate, void*& OutBuf,
                       int32_t& OutSize, std::string& Reason, int32_t OutLimit) {
  OutBuf = nullptr;
  OutSize = 0;
  const int64_t increment = ZlibDecompressIncrement(InSize);
  if (increment <= 0 || OutEstimate < 0) {
    Reason = "invalid buffer size";
    return false;
  }
  const bool bounded = OutLimit >= 0;
  int64_t capacity = bounded ? KDRDecompressionCapacity(0, OutEstimate, increment, OutLimit)
                             : (OutEstimate != 0 ? OutEstimate : increment);
  try {
    THeapBlock out;
    out.Allocate(capacity, false);
    z_stream strm;
    std::memset(&strm, 0, sizeof(strm));
    strm.zalloc = KDRZlibAlloc;
    strm.zfree = KDRZlibFree;
    strm.next_in = static_cast<Bytef*>(const_cast<void*>(InBuf));
    strm.avail_in = static_cast<uInt>(InSize);
    strm.next_out = out.Data();
    strm.avail_out = static_cast<uInt>(capacity);
    int rc = inflateInit_(&strm, ZLIB_VERSION, static_cast<int>(sizeof(z_stream)));
    if (rc < 0) {
      Reason = ZlibResultText(rc, strm);
      return false;
    }
    for (;;) {
      rc = inflate(&strm, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) break;
      // Z_NEED_DICT is positive but can never be satisfied here (no dictionary
      // is ever used): treating it as "give more room" would loop without end.
      if (rc < 0 || rc == Z_NEED_DICT) {
        Reason = ZlibResultText(rc == Z_NEED_DICT ? Z_DATA_ERROR : rc, strm);
        inflateEnd(&strm);
        return false;
      }
      // Bounded, the room of OutLimit + 1 bytes is full: the data restores to
      // more than its stated size.
      const int64_t next = bounded ? KDRDecompressionCapacity(capacity, OutEstimate, increment, OutLimit)
                                   : capacity + increment;
      if (next > kMaxBuffer || next <= capacity) {
        Reason = bounded ? "decompressed data larger than stated" : "decompressed data too large";
        inflateEnd(&strm);
        return false;
      }
      try {
        out.Resize(next);
      } catch (...) {
        inflateEnd(&strm);
        throw;
      }
      capacity = next;
      strm.next_out = out.Data() + strm.total_out;
      strm.avail_out = static_cast<uInt>(capacity - static_cast<int64_t>(strm.total_out));
    }
    rc = inflateEnd(&strm);
    if (rc < 0) {
      Reason = ZlibResultText(rc, strm);
      return false;
    }
    const int64_t total = static_cast<int64_t>(strm.total_out);
    if (total == 0) {
      Reason = "no data";
      return false;
    }
    if (bounded && total > OutLimit) {
      Reason = "decompressed data larger than stated";
      return false;
    }
    out.Shrink(total);
    OutBuf = out.Release();
    OutSize = static_cast<int32_t>(total);
    return true;
  } catch (const std::bad_alloc&) {
    Reason = "out of memory";
    return false;
  }
}

}  // namespace kdr
