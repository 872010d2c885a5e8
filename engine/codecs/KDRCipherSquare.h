// Square (the 1997 block cipher of Daemen, Knudsen and Rijmen), 8 rounds:
// key schedule and table-driven one-block transforms.
//
// Key-schedule area (288 bytes, words in machine order):
//   offset   0, 144 bytes: the 9 encryption round keys, 4 words each
//   offset 144, 144 bytes: the 9 decryption round keys, 4 words each
// A block is four little-endian words, word i being row i of the state.
#pragma once

#include <cstdint>

namespace kdr::square {

inline constexpr int32_t kBlockSize = 16;
inline constexpr int32_t kKeySize = 16;
inline constexpr int32_t kUserSize = 288;
inline constexpr int32_t kDecryptionKeyOffset = 144;
inline constexpr int kRounds = 8;

// The substitution of the standard and its inverse.
uint8_t ForwardS(uint8_t X);
uint8_t InverseS(uint8_t X);

// Multiplication in GF(2^8) modulo x^8 + x^7 + x^6 + x^5 + x^4 + x^2 + 1.
uint8_t GMul(uint8_t A, uint8_t B);

// Builds both key schedules from Size key bytes (0..16), extended with zero bytes.
void ExpandKey(const uint8_t* Key, int32_t Size, uint8_t* User);

// One 16-byte block in place.
void EncryptBlock(const uint8_t* User, uint8_t* Block);
void DecryptBlock(const uint8_t* User, uint8_t* Block);

}  // namespace kdr::square
