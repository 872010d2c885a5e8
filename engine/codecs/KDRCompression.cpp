// Buffer codec, algorithm names and CRC-32 of the engine (see KDRCompression.h).
#include "engine/codecs/KDRCompression.h"

#include <cstdlib>
#include <exception>
#include <mutex>

#include "engine/codecs/KDRBZip2.h"
#include "engine/codecs/KDRZlib.h"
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

void ReleaseOutput(void*& OutBuf) {
  std::free(OutBuf);
  OutBuf = nullptr;
}

}  // namespace

uint32_t UpdateCrc32(uint32_t Crc, const void* Buffer, uint32_t Len) {
  const uint8_t* p = static_cast<const uint8_t*>(Buffer);
  for (uint32_t i = 0; i < Len; ++i) Crc = (Crc >> 8) ^ Crc32Table[(Crc ^ p[i]) & 0xFF];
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
      default:
        return false;
    }
  } catch (...) {
    ReleaseOutput(OutBuf);
    OutSize = 0;
    return false;
  }
  if (OutSize <= 0) {
    ReleaseOutput(OutBuf);
    OutSize = 0;
    return false;
  }
  return true;
}

bool DecompressBuffer(uint8_t CompressionAlgorithm, const void* InBuf, int32_t InSize, void*& OutBuf,
                      int32_t& OutSize) {
  if (CompressionAlgorithm == acaNone || InSize <= 0 || !InBuf) {
    OutBuf = nullptr;
    return false;
  }
  const int32_t expected = OutSize;
  OutBuf = nullptr;
  OutSize = 0;
  if (CompressionAlgorithm > acaPPM) return false;
  try {
    switch (CompressionAlgorithm) {
      case acaZLIB: {
        std::string reason;
        if (!ZlibDecompressBuf(InBuf, InSize, expected, OutBuf, OutSize, reason)) {
          RecordCompressionError(reason);
          return false;
        }
        break;
      }
      case acaBZIP:
        BZDecompressBuf(InBuf, InSize, expected, OutBuf, OutSize);
        break;
      default:
        return false;
    }
  } catch (...) {
    ReleaseOutput(OutBuf);
    OutSize = 0;
    return false;
  }
  if (OutSize <= 0) {
    ReleaseOutput(OutBuf);
    OutSize = 0;
    return false;
  }
  return true;
}

}  // namespace kdr
