// DES rounds and key schedule. Bits are numbered as in FIPS 46-3: bit 1 is the
// most significant bit of the first byte. The initial and final permutations
// are done with one table per input byte; the round function uses eight
// tables that combine each S-box with the permutation P, fed directly from
// rotations of the right half (the expansion E is the pattern of those
// rotations: S-box j reads bits 4j-1 .. 4j+4 of the half, cyclically).
#include "engine/codecs/KDRCipherDES.h"

#include "engine/codecs/KDRCipherBlocksWords.h"

namespace kdr::des {

using namespace kdr::cipherblocks;

namespace {

// Entry i names the input bit that becomes output bit i+1. The first entry, 58, is the
// second-highest bit of the last input byte.
constexpr uint8_t kIP[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

// Same convention on the 32 bits that the S-boxes put out together: output bit 1 takes bit 16, the
// lowest bit of S4's nibble.
constexpr uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                            2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

// The multiples of 8 do not occur here, which is how the parity bits drop out of the key. The
// first 28 entries fill C and the other 28 fill D.
constexpr uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                              10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                              63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                              14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// Positions count through C and D joined. The first 24 entries stay within 1..28, so groups 1-4
// come from C, and groups 5-8 come from D.
constexpr uint8_t kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
                              23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
                              41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
                              44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// The shifts add up to 28, so C and D are back at their starting value after the last round.
constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// S-boxes S1..S8, each as 4 rows of 16 entries.
constexpr uint8_t kS[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,
     0,  15, 7,  4, 14, 2,  13, 1,  10, 6,  12, 11, 9,  5,  3, 8,
     4,  1,  14, 8, 13, 6,  2,  11, 15, 12, 9,  7,  3,  10, 5, 0,
     15, 12, 8,  2, 4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6, 13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0, 5,  10,
     3,  13, 4,  7,  15, 2,  8,  14, 12, 0, 1,  10, 6,  9, 11, 5,
     0,  14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,  9,  3, 2,  15,
     13, 8,  10, 1,  3,  15, 4,  2,  11, 6, 7,  12, 0,  5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,
     13, 7,  0,  9,  3, 4,  6,  10, 2,  8,  5,  14, 12, 11, 15, 1,
     13, 6,  4,  9,  8, 15, 3,  0,  11, 1,  2,  12, 5,  10, 14, 7,
     1,  10, 13, 0,  6, 9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8, 5,  11, 12, 4,  15,
     13, 8,  11, 5, 6,  15, 0,  3,  4,  7, 2, 12, 1,  10, 14, 9,
     10, 6,  9,  0, 12, 11, 7,  13, 15, 1, 3, 14, 5,  2,  8,  4,
     3,  15, 0,  6, 10, 1,  13, 8,  9,  4, 5, 11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,
     14, 11, 2,  12, 4,  7,  13, 1,  5,  0,  15, 10, 3,  9, 8,  6,
     4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,  6,  3, 0,  14,
     11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4, 5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11,
     10, 15, 4,  2,  7, 12, 9,  5,  6,  1,  13, 14, 0,  11, 3,  8,
     9,  14, 15, 5,  2, 8,  12, 3,  7,  0,  4,  10, 1,  13, 11, 6,
     4,  3,  2,  12, 9, 5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0, 8,  13, 3,  12, 9, 7,  5,  10, 6, 1,
     13, 0,  11, 7,  4,  9, 1,  10, 14, 3,  5, 12, 2,  15, 8, 6,
     1,  4,  11, 13, 12, 3, 7,  14, 10, 15, 6, 8,  0,  5,  9, 2,
     6,  11, 13, 8,  1,  4, 10, 7,  9,  5,  0, 15, 14, 2,  3, 12},
    {13, 2,  8,  4, 6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,
     1,  15, 13, 8, 10, 3,  7,  4,  12, 5,  6,  11, 0,  14, 9,  2,
     7,  11, 4,  1, 9,  12, 14, 2,  0,  6,  10, 13, 15, 3,  5,  8,
     2,  1,  14, 7, 4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11}};

// For Ip and Fp, each entry holds the output bits that one value of one input byte sets. Output
// bits of different input bytes never overlap, so a permutation is the OR of eight entries.
struct Tables {
  uint64_t Ip[8][256];  // initial permutation, by input byte
  uint64_t Fp[8][256];  // final permutation (inverse of IP), by input byte
  uint32_t Sp[8][64];   // S-box j followed by P, by 6-bit input
};

constexpr Tables MakeTables() {
  Tables t{};
  uint8_t fp[64]{};
  // Inverts kIP: if output bit i+1 takes input bit kIP[i], the way back puts bit i+1 into place
  // kIP[i]. With kIP[0] = 58, fp[57] becomes 1.
  for (int i = 0; i < 64; ++i) fp[kIP[i] - 1] = uint8_t(i + 1);
  for (int i = 0; i < 64; ++i) {
    // Output bit i+1 takes input bit kIP[i] (resp. fp[i]).
    const uint64_t out = uint64_t(1) << (63 - i);
    for (int pass = 0; pass < 2; ++pass) {
      const int src = (pass == 0 ? kIP[i] : fp[i]) - 1;
      // Turns a bit number into a byte index and a mask: bit 58 gives src 57, byte 7 and mask
      // 0x40.
      const int byte = src / 8, mask = 0x80 >> (src % 8);
      for (int v = 0; v < 256; ++v)
        if (v & mask) (pass == 0 ? t.Ip : t.Fp)[byte][v] |= out;
    }
  }
  for (int j = 0; j < 8; ++j) {
    for (int v = 0; v < 64; ++v) {
      // The outer two of the six bits choose the row and the middle four the column. For v = 27
      // (011011) that is row 1, column 13, where S1 holds 5.
      const int row = ((v >> 4) & 2) | (v & 1), col = (v >> 1) & 15;
      // S1 owns the top nibble and S8 the lowest, so the 5 from S1 becomes 0x50000000.
      const uint32_t s = uint32_t(kS[j][16 * row + col]) << (28 - 4 * j);
      uint32_t p = 0;
      // P is applied to this nibble alone, with the other 28 bits zero. In 0x50000000 bits 2 and 4
      // are set; P sends them to bits 17 and 31, so Sp[0][27] is 0x00008002.
      for (int i = 0; i < 32; ++i)
        if (s & (uint32_t(1) << (32 - kP[i]))) p |= uint32_t(1) << (31 - i);
      t.Sp[j][v] = p;
    }
  }
  return t;
}

// Being constexpr, the tables are built during compilation, so no start-up code has to run before
// the first block.
constexpr Tables T = MakeTables();

uint64_t Permute64(const uint64_t (&table)[8][256], uint64_t x) {
  uint64_t r = 0;
  for (int b = 0; b < 8; ++b) r |= table[b][uint8_t(x >> (56 - 8 * b))];
  return r;
}

// Rotating by 5 brings bits 32, 1, 2, 3, 4, 5 of the half into the low six bits, the input of S1;
// rotating by 9 brings bits 4 to 9 there for S2. The other boxes find their bits 8, 16 and 24
// places higher, and the mask 63 removes the two bits between groups. The eight outputs occupy
// different bits, so XOR merely joins them.
uint32_t Round(uint32_t r, const uint8_t* key) {
  const uint32_t t = Rol32(r, 5) ^ Load32(key);
  const uint32_t u = Rol32(r, 9) ^ Load32(key + 4);
  return T.Sp[0][t & 63] ^ T.Sp[2][(t >> 24) & 63] ^ T.Sp[4][(t >> 16) & 63] ^
         T.Sp[6][(t >> 8) & 63] ^ T.Sp[1][u & 63] ^ T.Sp[3][(u >> 24) & 63] ^
         T.Sp[5][(u >> 16) & 63] ^ T.Sp[7][(u >> 8) & 63];
}

}  // namespace

void MakeSchedules(const uint8_t* Key, uint8_t* EncryptSchedule, uint8_t* DecryptSchedule) {
  uint64_t k = 0;
  for (int i = 0; i < 8; ++i) k = k << 8 | Key[i];
  // PC-1 gives C (bits 1-28) and D (bits 29-56) of a 56-bit value.
  uint64_t cd = 0;
  for (int i = 0; i < 56; ++i) cd = cd << 1 | ((k >> (64 - kPC1[i])) & 1);
  uint32_t c = uint32_t(cd >> 28) & 0x0FFFFFFF, d = uint32_t(cd) & 0x0FFFFFFF;
  for (int round = 0; round < 16; ++round) {
    for (int s = 0; s < kShifts[round]; ++s) {
      // The bit leaving at the top re-enters at the bottom through the shift by 27. The mask keeps
      // the register at 28 bits; a stray higher bit of d would run into c when the two are joined.
      c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
      d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
    }
    const uint64_t joined = uint64_t(c) << 28 | d;
    uint8_t group[8] = {};
    for (int i = 0; i < 48; ++i) {
      // Bit 1 of the joined value is its bit 55, hence the subtraction from 56. Six successive
      // bits go into one group, the earliest ending up highest, as the S-box index in MakeTables
      // expects.
      const unsigned bit = unsigned((joined >> (56 - kPC2[i])) & 1);
      group[i / 6] = uint8_t(group[i / 6] << 1 | bit);
    }
    // Group order 1, 7, 5, 3 from the low byte up must match the lookups on t in Round, as the
    // order in the odd word must match those on u. Change both places together.
    const uint32_t even = uint32_t(group[0]) | uint32_t(group[6]) << 8 | uint32_t(group[4]) << 16 |
                          uint32_t(group[2]) << 24;
    const uint32_t odd = uint32_t(group[1]) | uint32_t(group[7]) << 8 | uint32_t(group[5]) << 16 |
                         uint32_t(group[3]) << 24;
    Store32(EncryptSchedule + 8 * round, even);
    Store32(EncryptSchedule + 8 * round + 4, odd);
    // The key of round 0 goes to offset 120 here, so CryptBlock can walk either schedule forwards.
    Store32(DecryptSchedule + 8 * (15 - round), even);
    Store32(DecryptSchedule + 8 * (15 - round) + 4, odd);
  }
}

void CryptBlock(const uint8_t* Schedule, uint8_t* Block) {
  uint64_t x = uint64_t(Load32BE(Block)) << 32 | Load32BE(Block + 4);
  x = Permute64(T.Ip, x);
  uint32_t l = uint32_t(x >> 32), r = uint32_t(x);
  for (int round = 0; round < 16; round += 2) {
    // Two rounds per pass let the halves trade roles by name, so nothing is swapped inside the
    // loop. Round keys are 8 bytes apart, which makes 8 * round a byte offset.
    l ^= Round(r, Schedule + 8 * round);
    r ^= Round(l, Schedule + 8 * round + 8);
  }
  // The halves leave the last round exchanged: R16 L16.
  x = Permute64(T.Fp, uint64_t(r) << 32 | l);
  Store32BE(Block, uint32_t(x >> 32));
  Store32BE(Block + 4, uint32_t(x));
}

}  // namespace kdr::des
