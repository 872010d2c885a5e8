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

uint32_t UpdateCrc32(uint32_t Crc, const void* Buffer, uint32_t Len) {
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
