// Thin codec over libbzip2 for compression algorithm 2: whole-buffer compress
// and decompress into buffers taken from the platform heap (std::malloc; the
// caller releases them with KDRMemoryManager->FreeMem). The output is a plain bzip2 stream.
#pragma once

#include <cstdint>

#include "platform/SysUtils.h"

namespace kdr {

// Base class of the bzip2 codec's failures ("Compression Error %d" for an
// internal error of the library).
class EBZip2Error : public plat::Exception {
public:
  using plat::Exception::Exception;
};

// A negative libbzip2 result while compressing: "error %d".
class EBZCompressionError : public EBZip2Error {
public:
  using EBZip2Error::EBZip2Error;
};

// A negative libbzip2 result while decompressing: "error %d".
class EBZDecompressionError : public EBZip2Error {
public:
  using EBZip2Error::EBZip2Error;
};

// Output capacity of BZCompressBuf: round(InSize * 1.01) + 600, rounding half to
// even; -1 when it would not fit a signed 32-bit count.
int64_t BZCompressCapacity(int32_t InSize);
// Growth step (and first capacity without an expected size) of BZDecompressBuf:
// InSize * 10 rounded up to a multiple of 65,536; -1 when it would overflow.
int64_t BZDecompressIncrement(int32_t InSize);

// Compresses InSize bytes with blockSize100k = BlockSize100k (1 to 9, else the
// library refuses), verbosity 0, workFactor 0. Raises EBZCompressionError (or
// std::bad_alloc) on failure, leaving OutBuf nullptr and OutSize 0.
void BZCompressBuf(const void* InBuf, int32_t InSize, int BlockSize100k, void*& OutBuf, int32_t& OutSize);

// Restores a bzip2 stream; OutEstimate is the expected size (0: unknown). While
// the output does not fit, the capacity grows by the increment and the whole
// stream is decoded again. Raises EBZDecompressionError on a library error, on
// damaged or truncated data and when the output would pass 2^31 - 1 bytes.
// OutLimit >= 0 bounds the output as well (see KDRDecompressionCapacity):
// more bytes than OutLimit raise EBZDecompressionError.
void BZDecompressBuf(const void* InBuf, int32_t InSize, int32_t OutEstimate, void*& OutBuf, int32_t& OutSize,
                     int32_t OutLimit = -1);

}  // namespace kdr
