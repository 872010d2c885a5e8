// Word helpers shared by the block ciphers: loads and stores of 32-bit words
// in a stated byte order from unaligned byte buffers, and rotations.
// The key-schedule areas hold words in the machine's own order (Load32/Store32);
// blocks are read in the order each algorithm's standard gives (LE or BE).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace kdr::cipherblocks {

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

inline uint32_t Load32LE(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void Store32LE(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

inline uint32_t Load32BE(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void Store32BE(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

inline constexpr uint32_t Rol32(uint32_t v, int n) { return std::rotl(v, n); }
inline constexpr uint32_t Ror32(uint32_t v, int n) { return std::rotr(v, n); }

// Byte n (0 = least significant) of a word.
inline constexpr uint8_t ByteOf(uint32_t v, int n) { return uint8_t(v >> (8 * n)); }

}  // namespace kdr::cipherblocks
