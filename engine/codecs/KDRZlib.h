// Thin codec over zlib for compression algorithm 1: whole-buffer compress and
// decompress into buffers taken from the platform heap (std::malloc; the caller
// releases them with KDRMemoryManager->FreeMem). The output is a plain zlib stream (RFC 1950).
#pragma once

#include <cstdint>
#include <string>

#include "platform/SysUtils.h"

namespace kdr {

// Base class of the zlib codec's failures.
class EZlibError : public plat::Exception {
public:
  using plat::Exception::Exception;
};

// A negative zlib result while compressing: "error " and the result.
class ECompressionError : public EZlibError {
public:
  using EZlibError::EZlibError;
};

// First output capacity of ZlibCompressBuf: InSize + InSize div 10 + 12, rounded
// up to a multiple of 256; -1 when it would not fit a signed 32-bit count.
int64_t ZlibCompressCapacity(int32_t InSize);
// Growth step (and first capacity without an expected size) of ZlibDecompressBuf:
// InSize rounded up to a multiple of 256; -1 when it would overflow.
int64_t ZlibDecompressIncrement(int32_t InSize);

// Compresses InSize bytes at the deflate level Level. On success OutBuf holds
// OutSize bytes; on failure raises ECompressionError (or std::bad_alloc) after
// releasing everything, with OutBuf nullptr and OutSize 0.
void ZlibCompressBuf(const void* InBuf, int32_t InSize, int Level, void*& OutBuf, int32_t& OutSize);

// Restores a zlib stream. OutEstimate is the expected size (0: unknown). Never
// raises: returns false with OutBuf nullptr, OutSize 0 and the reason in Reason
// when the library reports an error, the data is damaged or truncated, or the
// output would pass 2^31 - 1 bytes. OutLimit >= 0 bounds the output as well
// (see KDRDecompressionCapacity): more bytes than OutLimit fail.
bool ZlibDecompressBuf(const void* InBuf, int32_t InSize, int32_t OutEstimate, void*& OutBuf,
                       int32_t& OutSize, std::string& Reason, int32_t OutLimit = -1);

}  // namespace kdr
