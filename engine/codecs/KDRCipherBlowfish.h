// Blowfish with 16 rounds: key schedule and one-block transforms.
//
// Key-schedule area (4168 bytes, words in machine order):
//   offset    0, 4096 bytes: the four key-dependent S-boxes, 256 words each
//   offset 4096,   72 bytes: the P-array, 18 words
// Blocks are two big-endian words (left half first), as the published
// vectors give them.
#pragma once

#include <cstdint>

namespace kdr::blowfish {

inline constexpr int32_t kBlockSize = 8;
inline constexpr int32_t kMaxKeySize = 56;
inline constexpr int32_t kUserSize = 4168;
inline constexpr int32_t kPArrayOffset = 4096;

// The standard initial P-array and S-boxes (digits of pi).
extern const uint32_t kInitialP[18];
extern const uint32_t kInitialS[4][256];

// Builds the key schedule from Size key bytes (1..56), used cyclically.
void ExpandKey(const uint8_t* Key, int32_t Size, uint8_t* User);

// One 8-byte block in place.
void EncryptBlock(const uint8_t* User, uint8_t* Block);
void DecryptBlock(const uint8_t* User, uint8_t* Block);

}  // namespace kdr::blowfish
