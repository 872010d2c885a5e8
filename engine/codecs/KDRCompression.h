// The engine's compression front end: the numbered compression algorithms and
// their names, the buffer codec that picks zlib, bzip2 or the PPM coder by
// algorithm id and tunes it by the compression mode, and the engine CRC-32.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kdr {

// Stored as one byte beside the compression mode.
enum TKDRCompressionAlgorithm : uint8_t {
  acaNone = 0,
  acaZLIB = 1,
  acaBZIP = 2,
  acaPPM = 3,
};

// Names of the algorithms, indexed by the id.
inline constexpr const char* CompressionAlgorithmNames[4] = {"NONE", "ZLIB", "BZIP", "PPM"};

// The compression mode (0 to 9): the deflate level for zlib, blockSize100k for
// bzip2 (1 to 9; 0 fails), the PPM level for PPM (clamped to 1..9 by the coder).
using TKDRCompressionMode = uint8_t;

// Compresses InSize bytes with the algorithm and mode. True when OutBuf holds
// OutSize > 0 compressed bytes; the caller releases OutBuf, a block of the
// engine memory manager, with KDRMemoryManager->FreeMem. Algorithm 0 or
// above 3, an empty input, a library failure or exhausted memory give false
// with OutBuf nullptr and OutSize 0; a buffer refused by the memory
// manager's limit (the output or the library's working memory) raises 30004.
bool CompressBuffer(uint8_t CompressionAlgorithm, uint8_t CompressionMode, const void* InBuf, int32_t InSize,
                    void*& OutBuf, int32_t& OutSize);

// Restores compressed data. On entry OutSize is the expected decompressed size,
// or 0 when unknown (PPM requires it). True when OutBuf holds OutSize > 0 bytes;
// the caller releases OutBuf with KDRMemoryManager->FreeMem. Damaged or
// truncated data and every other failure give false with OutBuf nullptr (and
// OutSize 0, except for algorithm 0 or an empty input, which leave OutSize as
// it was); a buffer refused by the memory manager's limit raises 30004.
// OutLimit >= 0 is the most bytes the data may restore to, for callers whose
// stored header states the size: zlib and bzip2 output past it is damaged
// data (false), and the codecs never take more than OutLimit + 1 bytes of
// output room, nor more than they need on the way (KDRDecompressionCapacity),
// so a damaged stream or a damaged stated size cannot make them take more.
bool DecompressBuffer(uint8_t CompressionAlgorithm, const void* InBuf, int32_t InSize, void*& OutBuf,
                      int32_t& OutSize, int32_t OutLimit = -1);

// The output room of a bounded decompression (OutLimit >= 0) of zlib and
// bzip2: the first room is the expected size (or, without one, Estimate), but
// not more than KDRBoundedFirstCapacity, so that a damaged stated size is not
// allocated before the data has shown it; each further room doubles the last
// (at least Estimate more); all are cut to OutLimit + 1, the room that shows
// whether the data restores to more than OutLimit bytes.
inline constexpr int64_t KDRBoundedFirstCapacity = int64_t{16} << 20;
int64_t KDRDecompressionCapacity(int64_t Previous, int32_t Expected, int64_t Estimate, int32_t OutLimit);

// The engine CRC-32: the reflected 0xEDB88320 table register updated over Len
// bytes, with no initial and no final complement (callers start at 0). Runs
// of 64 bytes or more go through the processor's carry-less multiplication
// where it has it, with the same result.
uint32_t UpdateCrc32(uint32_t Crc, const void* Buffer, uint32_t Len);
// The same through the tables alone.
uint32_t UpdateCrc32WithTables(uint32_t Crc, const void* Buffer, uint32_t Len);

// The carry-less ways separately: 16-byte lanes four at a time (Len at least
// 64), and sixteen at a time in 512-bit registers (Len at least 256), each a
// multiple of 16 bytes long and only where its check finds the instructions.
// UpdateCrc32 takes the widest the processor has.
namespace crc32 {
bool HasFolding();
bool HasWideFolding();
uint32_t UpdateFolded(uint32_t Crc, const void* Buffer, uint32_t Len);
uint32_t UpdateWide(uint32_t Crc, const void* Buffer, uint32_t Len);
}  // namespace crc32

namespace detail {
constexpr std::array<uint32_t, 256> MakeCrc32Table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[i] = c;
  }
  return table;
}
}  // namespace detail

// The 256-entry table of the reflected CRC-32 polynomial 0xEDB88320.
inline constexpr std::array<uint32_t, 256> Crc32Table = detail::MakeCrc32Table();

// The id of "NONE", "ZLIB", "BZIP" or "PPM" compared without regard to case;
// acaNone for any other name.
TKDRCompressionAlgorithm CompressionAlgorithmFromName(std::string_view Name);

// The text of the last failure recorded on the zlib path (empty at start).
std::string GetLastCompressionError();

}  // namespace kdr
