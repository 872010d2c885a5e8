// Stored form of a compressed BLOB and the description the table layer hands
// to the BLOB stream (KDRCompressedBLOB.h).
//
// Stored form, from StartPosition of the holding stream: NumBlocks times a
// 20-byte block header followed by the block's compressed data (the complete
// output of CompressBuffer). Block header, little-endian:
//   offset 0   4  CompressedSize      signed 32-bit, compressed bytes after the header
//   offset 4   4  UncompressedSize    signed 32-bit, bytes of the block once decompressed
//   offset 8   4  Crc32               unsigned 32-bit, UpdateCrc32 from 0 of those bytes
//   offset 12  8  OffsetToNextHeader  signed 64-bit, from this header to the next one;
//                                     written as 20 + CompressedSize, read as given
// Every block but the last holds exactly BlockSize uncompressed bytes, the last
// 1 to BlockSize. An empty BLOB has no blocks and no bytes. Without compression
// the stored form is the bytes themselves.
#pragma once

#include <cstdint>

#include "engine/codecs/KDRCompression.h"

namespace kdr {

// The block header stored before every block.
struct TKDRCompressedStreamBlockHeader {
  int32_t CompressedSize = 0;
  int32_t UncompressedSize = 0;
  uint32_t Crc32 = 0;
  int64_t OffsetToNextHeader = 0;
};

// Bytes of a stored block header.
constexpr int32_t CompressedStreamBlockHeaderSize = 20;

// Writes the header's 20 stored bytes into Dest.
void WriteCompressedStreamBlockHeader(const TKDRCompressedStreamBlockHeader& Header, uint8_t* Dest);
// Reads a header from its 20 stored bytes.
TKDRCompressedStreamBlockHeader ReadCompressedStreamBlockHeader(const uint8_t* Source);

// What the table layer hands to the stream and reads back after writing.
struct TKDRBLOBDescriptor {
  int32_t BlockSize = 0;  // uncompressed bytes per block; 0 on creation: the mode's default
  int64_t NumBlocks = 0;
  int64_t UncompressedSize = 0;
  int64_t StartPosition = 0;  // where the stored form begins in the holding stream
  TKDRCompressionAlgorithm CompressionAlgorithm = acaNone;
  uint8_t CompressionMode = 0;
  uint8_t Reserved[2] = {0, 0};
};

// Block size of a new BLOB created with BlockSize 0, by compression mode.
int32_t GetDefaultBLOBBlockSize(uint8_t CompressionMode);

// The most bytes one BLOB holds.
constexpr int64_t MaxBLOBSize = 2147483647;

}  // namespace kdr
