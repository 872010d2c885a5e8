// Stored form of the compressed BLOB block header (see KDRCompressedBLOBFormat.h).
#include "engine/codecs/KDRCompressedBLOBFormat.h"

#include "engine/codecs/KDRCompressionStreams.h"

namespace kdr {

namespace {

// Shifting instead of copying memory makes the stored order independent of the host: 0x01020304
// with bytes = 4 gives 04 03 02 01.
void PutLE(uint8_t* p, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t GetLE(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  // Widening before the shift matters: a byte promoted to int could not be shifted by the 32 to 56
  // bits that an 8-byte field needs.
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

}  // namespace

void WriteCompressedStreamBlockHeader(const TKDRCompressedStreamBlockHeader& Header, uint8_t* Dest) {
  PutLE(Dest + 0, static_cast<uint32_t>(Header.CompressedSize), 4);
  PutLE(Dest + 4, static_cast<uint32_t>(Header.UncompressedSize), 4);
  PutLE(Dest + 8, Header.Crc32, 4);
  // This field starts at 12, unaligned and without padding, so the struct's memory layout cannot
  // stand in for the stored form.
  PutLE(Dest + 12, static_cast<uint64_t>(Header.OffsetToNextHeader), 8);
}

TKDRCompressedStreamBlockHeader ReadCompressedStreamBlockHeader(const uint8_t* Source) {
  TKDRCompressedStreamBlockHeader h;
  // Nothing is range-checked here; stored bytes FF FF FF FF come back as -1.
  h.CompressedSize = static_cast<int32_t>(static_cast<uint32_t>(GetLE(Source + 0, 4)));
  h.UncompressedSize = static_cast<int32_t>(static_cast<uint32_t>(GetLE(Source + 4, 4)));
  h.Crc32 = static_cast<uint32_t>(GetLE(Source + 8, 4));
  h.OffsetToNextHeader = static_cast<int64_t>(GetLE(Source + 12, 8));
  return h;
}

int32_t GetDefaultBLOBBlockSize(uint8_t CompressionMode) {
  if (CompressionMode == 0) return DefaultStreamBlockSize;
  if (CompressionMode <= 3) return 0x80000;
  if (CompressionMode <= 6) return 0x100000;
  // Modes above 9 land here too.
  return 0x180000;
}

}  // namespace kdr
