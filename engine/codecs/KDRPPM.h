// The engine's PPM coder, compression algorithm 3: PPMd variant G (prediction
// by partial matching with information inheritance) applied to one whole
// buffer at a time, with the engine's level table and stream framing. Every
// call runs under one process-wide lock, because the coder keeps its model in
// unit-wide state that each call initialises afresh.
//
// PPM stream (the complete output for one buffer):
//   offset 0, 4 bytes   header word, unsigned 32-bit little-endian:
//                       bits 0-3 order - 1, bits 4-11 model memory in MiB - 1,
//                       bits 12-15 the variant code 6 (G), bits 16-31 zero
//   offset 4, n bytes   the range coder's output
//   offset 4 + n, 4     the range coder's final flush: its low register,
//                       most significant byte first
// The coded symbols are the input bytes followed by the end symbol, which
// escapes through every context; the decoder stops when it decodes it.
#pragma once

#include <cstdint>

#include "platform/SysUtils.h"

namespace kdr {

// Compresses InSize bytes (InSize > 0) at a PPM level; levels below 1 count as
// 1, above 9 as 9. On success OutBuf (taken with std::malloc; the caller
// releases it with KDRMemoryManager->FreeMem) holds the OutSize bytes of the PPM stream.
// Raises plat::Exception "PPM Compression error" when the stream would not fit
// InSize + InSize div 20 + 50 bytes, when that size overflows, or when the
// model memory cannot be had; on failure OutBuf is nullptr and OutSize 0.
void PPMCompressBuf(const void* InBuf, int32_t InSize, void*& OutBuf, int32_t& OutSize, int Level);

// Restores a PPM stream. On entry OutSize is the expected decompressed size,
// which is required. On success OutBuf (a block of the engine memory manager)
// holds OutSize restored bytes, at most the expected size. Raises
// plat::Exception "PPM DecpmpressBuf: OutSize must be set" for an expected size
// of 0 or less, and "PPM Decompression error" when the header is not variant G,
// the model memory cannot be had, nothing was decoded, or the stream would
// decode to more than the expected size; on failure OutBuf is nullptr and
// OutSize 0. A damaged stream never makes the decoder read or write out of
// bounds; one with a valid header may decode into wrong bytes.
void PPMDecompressBuf(const void* InBuf, int32_t InSize, void*& OutBuf, int32_t& OutSize);

}  // namespace kdr
