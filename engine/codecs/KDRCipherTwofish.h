// Twofish with 16 rounds: keyed tables, round subkeys and one-block transforms.
//
// Key-schedule area (4256 bytes, words in machine order):
//   offset   0,  160 bytes: the 40 round subkeys K[0..39]
//   offset 160, 4096 bytes: four 256-word tables, table j giving the keyed
//                           S-box j of the function g multiplied by column j
//                           of the MDS matrix
// Blocks are four little-endian words, as in the Twofish standard.
//
// The library's key schedule departs from the standard in the odd
// subkeys: K[2i+1] = ROL(A + (B >> 1), 9) where the standard has
// ROL(A + 2B, 9); the even subkeys and the tables are the standard's.
#pragma once

#include <cstdint>

namespace kdr::twofish {

inline constexpr int32_t kBlockSize = 16;
inline constexpr int32_t kMaxKeySize = 32;
inline constexpr int32_t kUserSize = 4256;
inline constexpr int32_t kTablesOffset = 160;

// Key length in bytes for a key of Size bytes: 16, 24 or 32.
int32_t KeyLengthFor(int32_t Size);

// Fills the four keyed tables of the area from the N (16, 24, 32) bytes at Key.
void MakeTables(const uint8_t* Key, int32_t N, uint8_t* User);

// The two halves of subkey pair I (0..19) for the N bytes at Key:
// A = h(2I * 0x01010101, Me) and B = ROL(h((2I + 1) * 0x01010101, Mo), 8).
void SubkeyHalves(const uint8_t* Key, int32_t N, int32_t I, uint32_t& A, uint32_t& B);

// The library's key schedule from Size key bytes (0..32), extended with zero
// bytes to KeyLengthFor(Size).
void ExpandKey(const uint8_t* Key, int32_t Size, uint8_t* User);

// One 16-byte block in place.
void EncryptBlock(const uint8_t* User, uint8_t* Block);
void DecryptBlock(const uint8_t* User, uint8_t* Block);

}  // namespace kdr::twofish
