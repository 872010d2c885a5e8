// Buffer codec, algorithm names and CRC-32 of the engine (see KDRCompression.h).
#include "engine/codecs/KDRCompression.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <exception>
#include <mutex>

#include "engine/codecs/KDRBZip2.h"
#include "engine/codecs/KDRCodecMemory.h"
#include "engine/codecs/KDRPPM.h"
#include "engine/codecs/KDRZlib.h"
#include "engine/foundation/KDRExcept.h"
#include "platform/SysUtils.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KDR_CRC32_CARRYLESS 1
#endif

namespace kdr {

namespace {

// The last failure text of the zlib path. Codecs may run on several threads,
// so the text is guarded.
std::mutex LastErrorLock;
std::string LastCompressionError;

void RecordCompressionError(std::string text) {
  std::lock_guard<std::mutex> guard(LastErrorLock);
  LastCompressionError = std::move(text);
}

// A failed or empty result holds nothing: the output is released and its size
// zeroed. Gives false, the codec's answer for that case.
bool DropOutput(void*& OutBuf, int32_t& OutSize) {
  KDRCodecFree(OutBuf);
  OutBuf = nullptr;
  OutSize = 0;
  return false;
}

}  // namespace

namespace {

// Tables for eight bytes per step: entry k of byte b is the register change of
// b followed by k zero bytes. The result is the byte-wise one exactly.
constexpr std::array<std::array<uint32_t, 256>, 8> MakeCrc32SliceTables() {
  std::array<std::array<uint32_t, 256>, 8> t{};
  t[0] = Crc32Table;
  for (int k = 1; k < 8; ++k)
    for (int i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ Crc32Table[t[k - 1][i] & 0xFF];
  return t;
}

constexpr auto kCrc32Slices = MakeCrc32SliceTables();

}  // namespace

#if KDR_CRC32_CARRYLESS

namespace {

// The register over whole 16-byte lanes by carry-less multiplication: four
// lanes run side by side, each folded 64 bytes ahead onto the next data by
// the pair k1, k2 (powers of x modulo the polynomial), then folded into one
// lane 16 bytes at a time by k3, k4, cut to 64 bits by k4 and to 32 by k5,
// and reduced by Barrett's method with the polynomial and its quotient. All
// constants are 33-bit values in the reflected bit order of the table. Len
// is at least 64 and a multiple of 16.
__attribute__((target("pclmul,sse4.1"))) inline __m128i LoadLane(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i FoldLane(__m128i Lane, __m128i Keys) {
  return _mm_xor_si128(_mm_clmulepi64_si128(Lane, Keys, 0x00), _mm_clmulepi64_si128(Lane, Keys, 0x11));
}

// Four lanes (x1 first in the data) of the register's state over the data up
// to p, folded into one and on over the Len bytes left, 16 at a time, then cut
// to the 32-bit register.
__attribute__((target("pclmul,sse4.1"))) uint32_t ReduceLanes(__m128i x1, __m128i x2, __m128i x3, __m128i x4,
                                                            const uint8_t* p, uint32_t Len) {
  const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  x1 = _mm_xor_si128(FoldLane(x1, k3k4), x2);
  x1 = _mm_xor_si128(FoldLane(x1, k3k4), x3);
  x1 = _mm_xor_si128(FoldLane(x1, k3k4), x4);
  for (; Len >= 16; p += 16, Len -= 16) x1 = _mm_xor_si128(FoldLane(x1, k3k4), LoadLane(p));
  // 128 to 64 bits by k4, 64 to 32 by k5.
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(k3k4, x1, 0x01));
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
  const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00));
  // Barrett: the quotient (high half of the pair) times the low 32 bits,
  // times the polynomial (low half), taken off.
  const __m128i polynomial = _mm_set_epi64x(0x1f7011641, 0x1db710641);
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), polynomial, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), polynomial, 0x00);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

__attribute__((target("pclmul,sse4.1"))) uint32_t UpdateCrc32Folded(uint32_t Crc, const uint8_t* p, uint32_t Len) {
  __m128i x1 = _mm_xor_si128(LoadLane(p), _mm_cvtsi32_si128(static_cast<int>(Crc)));
  __m128i x2 = LoadLane(p + 16), x3 = LoadLane(p + 32), x4 = LoadLane(p + 48);
  p += 64;
  Len -= 64;
  const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  for (; Len >= 64; p += 64, Len -= 64) {
    x1 = _mm_xor_si128(FoldLane(x1, k1k2), LoadLane(p));
    x2 = _mm_xor_si128(FoldLane(x2, k1k2), LoadLane(p + 16));
    x3 = _mm_xor_si128(FoldLane(x3, k1k2), LoadLane(p + 32));
    x4 = _mm_xor_si128(FoldLane(x4, k1k2), LoadLane(p + 48));
  }
  return ReduceLanes(x1, x2, x3, x4, p, Len);
}

// The same lanes four to a 512-bit register, sixteen side by side: each
// register is folded 256 bytes ahead by the pair for that distance
// (x^2080 and x^2016), the four are folded into one 64 bytes at a time, and
// the last 64-byte steps and the cut are as above. Len is at least 256 and a
// multiple of 16.
#define KDR_CRC32_WIDE_TARGET "avx512f,avx512vl,vpclmulqdq,pclmul,sse4.1"

__attribute__((target(KDR_CRC32_WIDE_TARGET))) inline __m512i FoldWide(__m512i Lanes, __m512i Keys, __m512i Data) {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(Lanes, Keys, 0x00),
                                   _mm512_clmulepi64_epi128(Lanes, Keys, 0x11), Data, 0x96);
}

__attribute__((target(KDR_CRC32_WIDE_TARGET))) uint32_t UpdateCrc32Wide(uint32_t Crc, const uint8_t* p,
                                                                        uint32_t Len) {
  __m512i z0 = _mm512_xor_si512(_mm512_loadu_si512(p), _mm512_set_epi32(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                          static_cast<int>(Crc)));
  __m512i z1 = _mm512_loadu_si512(p + 64), z2 = _mm512_loadu_si512(p + 128), z3 = _mm512_loadu_si512(p + 192);
  p += 256;
  Len -= 256;
  const __m512i far = _mm512_set_epi64(0x1322d1430, 0x11542778a, 0x1322d1430, 0x11542778a, 0x1322d1430, 0x11542778a,
                                       0x1322d1430, 0x11542778a);
  for (; Len >= 256; p += 256, Len -= 256) {
    z0 = FoldWide(z0, far, _mm512_loadu_si512(p));
    z1 = FoldWide(z1, far, _mm512_loadu_si512(p + 64));
    z2 = FoldWide(z2, far, _mm512_loadu_si512(p + 128));
    z3 = FoldWide(z3, far, _mm512_loadu_si512(p + 192));
  }
  const __m512i near = _mm512_set_epi64(0x1c6e41596, 0x154442bd4, 0x1c6e41596, 0x154442bd4, 0x1c6e41596, 0x154442bd4,
                                        0x1c6e41596, 0x154442bd4);
  z0 = FoldWide(z0, near, z1);
  z0 = FoldWide(z0, near, z2);
  z0 = FoldWide(z0, near, z3);
  for (; Len >= 64; p += 64, Len -= 64) z0 = FoldWide(z0, near, _mm512_loadu_si512(p));
  __m128i x[4];
  _mm512_storeu_si512(x, z0);
  return ReduceLanes(x[0], x[1], x[2], x[3], p, Len);
}

bool HasCarrylessMultiply() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return has;
}

// The 512-bit forms; the AVX-512 check includes the operating system's saving
// of the registers.
bool HasWideCarrylessMultiply() {
  static const bool has = HasCarrylessMultiply() && __builtin_cpu_supports("avx512f") &&
                          __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("vpclmulqdq");
  return has;
}

}  // namespace

#endif

namespace crc32 {

#if KDR_CRC32_CARRYLESS
bool HasFolding() { return HasCarrylessMultiply(); }
bool HasWideFolding() { return HasWideCarrylessMultiply(); }
uint32_t UpdateFolded(uint32_t Crc, const void* Buffer, uint32_t Len) {
  return UpdateCrc32Folded(Crc, static_cast<const uint8_t*>(Buffer), Len);
}
uint32_t UpdateWide(uint32_t Crc, const void* Buffer, uint32_t Len) {
  return UpdateCrc32Wide(Crc, static_cast<const uint8_t*>(Buffer), Len);
}
#else
bool HasFolding() { return false; }
bool HasWideFolding() { return false; }
uint32_t UpdateFolded(uint32_t Crc, const void* Buffer, uint32_t Len) { return UpdateCrc32WithTables(Crc, Buffer, Len); }
uint32_t UpdateWide(uint32_t Crc, const void* Buffer, uint32_t Len) { return UpdateCrc32WithTables(Crc, Buffer, Len); }
#endif

}  // namespace crc32

uint32_t UpdateCrc32(uint32_t Crc, const void* Buffer, uint32_t Len) {
#if KDR_CRC32_CARRYLESS
  if (Len >= 64 && HasCarrylessMultiply()) {
    const auto* p = static_cast<const uint8_t*>(Buffer);
    const uint32_t lanes = Len & ~15u;
    const uint32_t crc = lanes >= 256 && HasWideCarrylessMultiply() ? UpdateCrc32Wide(Crc, p, lanes)
                                                                    : UpdateCrc32Folded(Crc, p, lanes);
    return UpdateCrc32WithTables(crc, p + lanes, Len - lanes);
  }
#endif
  return UpdateCrc32WithTables(Crc, Buffer, Len);
}

uint32_t UpdateCrc32WithTables(uint32_t Crc, const void* Buffer, uint32_t Len) {
  const uint8_t* p = static_cast<const uint8_t*>(Buffer);
  const auto& t = kCrc32Slices;
  for (; Len >= 8; Len -= 8, p += 8) {
    const uint32_t lo = Crc ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    Crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][p[4]] ^
          t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  }
  for (; Len > 0; --Len, ++p) Crc = (Crc >> 8) ^ Crc32Table[(Crc ^ *p) & 0xFF];
  return Crc;
}

TKDRCompressionAlgorithm CompressionAlgorithmFromName(std::string_view Name) {
  std::string upper(Name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (uint8_t id = 0; id < 4; ++id)
    if (upper == CompressionAlgorithmNames[id]) return static_cast<TKDRCompressionAlgorithm>(id);
  return acaNone;
}

std::string GetLastCompressionError() {
  std::lock_guard<std::mutex> guard(LastErrorLock);
  return LastCompressionError;
}

bool CompressBuffer(uint8_t CompressionAlgorithm, uint8_t CompressionMode, const void* InBuf, int32_t InSize,
                    void*& OutBuf, int32_t& OutSize) {
  OutBuf = nullptr;
  OutSize = 0;
  if (CompressionAlgorithm == acaNone || CompressionAlgorithm > acaPPM || InSize <= 0 || !InBuf) return false;
  const TKDRCodecMemoryWatch watch;
  try {
    switch (CompressionAlgorithm) {
      case acaZLIB:
        try {
          ZlibCompressBuf(InBuf, InSize, CompressionMode, OutBuf, OutSize);
        } catch (const std::exception& e) {
          RecordCompressionError(e.what());
          throw;
        }
        break;
      case acaBZIP:
        BZCompressBuf(InBuf, InSize, CompressionMode, OutBuf, OutSize);
        break;
      case acaPPM:
        PPMCompressBuf(InBuf, InSize, OutBuf, OutSize, CompressionMode);
        break;
      default:
        return false;
    }
  } catch (const EKDRException&) {
    DropOutput(OutBuf, OutSize);
    throw;
  } catch (...) {
    DropOutput(OutBuf, OutSize);
    watch.RaiseIfRefused();
    return false;
  }
  if (OutSize <= 0) return DropOutput(OutBuf, OutSize);
  return true;
}

int64_t KDRDecompressionCapacity(int64_t Previous, int32_t Expected, int64_t Estimate, int32_t OutLimit) {
  const int64_t room = static_cast<int64_t>(OutLimit) + 1;
  int64_t capacity;
  if (Previous <= 0) capacity = Expected > 0 ? std::min<int64_t>(Expected, KDRBoundedFirstCapacity) : Estimate;
  else capacity = std::max(Previous * 2, Previous + Estimate);
  return std::clamp<int64_t>(capacity, 1, room);
}

bool DecompressBuffer(uint8_t CompressionAlgorithm, const void* InBuf, int32_t InSize, void*& OutBuf,
                      int32_t& OutSize, int32_t OutLimit) {
  if (CompressionAlgorithm == acaNone || InSize <= 0 || !InBuf) {
    OutBuf = nullptr;
    return false;
  }
  const int32_t expected = OutSize;
  OutBuf = nullptr;
  OutSize = 0;
  if (CompressionAlgorithm > acaPPM) return false;
  const TKDRCodecMemoryWatch watch;
  try {
    switch (CompressionAlgorithm) {
      case acaZLIB: {
        std::string reason;
        if (!ZlibDecompressBuf(InBuf, InSize, expected, OutBuf, OutSize, reason, OutLimit)) {
          RecordCompressionError(reason);
          watch.RaiseIfRefused();
          return false;
        }
        break;
      }
      case acaBZIP:
        BZDecompressBuf(InBuf, InSize, expected, OutBuf, OutSize, OutLimit);
        break;
      case acaPPM:
        OutSize = expected;
        PPMDecompressBuf(InBuf, InSize, OutBuf, OutSize);
        break;
      default:
        return false;
    }
  } catch (const EKDRException&) {
    DropOutput(OutBuf, OutSize);
    throw;
  } catch (...) {
    DropOutput(OutBuf, OutSize);
    watch.RaiseIfRefused();
    return false;
  }
  if (OutSize <= 0) return DropOutput(OutBuf, OutSize);
  return true;
}

}  // namespace kdr
