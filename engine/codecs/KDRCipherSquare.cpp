// Square: state rows are little-endian words (byte j of word i is the state
// byte in row i, column j). A round of the standard is theta (each row times
// c(x) = 2 + x + x^2 + 3x^3 modulo 1 + x^4), gamma (the S-box on each byte),
// pi (transposition) and the round key; the cipher starts with the inverse
// of theta and the first round key.
//
// Since theta is linear, the cipher is computed in the equivalent form
//   x := P xor theta(k0);  7 times x := theta(pi(gamma(x))) xor theta(k_t);
//   C := pi(gamma(x)) xor k8,
// whose rounds are four table lookups per word. Deciphering has the same form
// with the inverse S-box and theta's inverse:
//   x := C xor k8;  7 times x := inv_theta(pi(inv_gamma(x))) xor k_t (t = 7..1);
//   P := pi(inv_gamma(x)) xor theta(k0).
#include "engine/codecs/KDRCipherSquare.h"

#include <cstring>

#include "engine/codecs/KDRCipherBlocksWords.h"

namespace kdr::square {

using namespace kdr::cipherblocks;

namespace {

// The S-box of the standard.
constexpr uint8_t kSe[256] = {
    0xB1, 0xCE, 0xC3, 0x95, 0x5A, 0xAD, 0xE7, 0x02, 0x4D, 0x44, 0xFB, 0x91, 0x0C, 0x87, 0xA1, 0x50,
    0xCB, 0x67, 0x54, 0xDD, 0x46, 0x8F, 0xE1, 0x4E, 0xF0, 0xFD, 0xFC, 0xEB, 0xF9, 0xC4, 0x1A, 0x6E,
    0x5E, 0xF5, 0xCC, 0x8D, 0x1C, 0x56, 0x43, 0xFE, 0x07, 0x61, 0xF8, 0x75, 0x59, 0xFF, 0x03, 0x22,
    0x8A, 0xD1, 0x13, 0xEE, 0x88, 0x00, 0x0E, 0x34, 0x15, 0x80, 0x94, 0xE3, 0xED, 0xB5, 0x53, 0x23,
    0x4B, 0x47, 0x17, 0xA7, 0x90, 0x35, 0xAB, 0xD8, 0xB8, 0xDF, 0x4F, 0x57, 0x9A, 0x92, 0xDB, 0x1B,
    0x3C, 0xC8, 0x99, 0x04, 0x8E, 0xE0, 0xD7, 0x7D, 0x85, 0xBB, 0x40, 0x2C, 0x3A, 0x45, 0xF1, 0x42,
    0x65, 0x20, 0x41, 0x18, 0x72, 0x25, 0x93, 0x70, 0x36, 0x05, 0xF2, 0x0B, 0xA3, 0x79, 0xEC, 0x08,
    0x27, 0x31, 0x32, 0xB6, 0x7C, 0xB0, 0x0A, 0x73, 0x5B, 0x7B, 0xB7, 0x81, 0xD2, 0x0D, 0x6A, 0x26,
    0x9E, 0x58, 0x9C, 0x83, 0x74, 0xB3, 0xAC, 0x30, 0x7A, 0x69, 0x77, 0x0F, 0xAE, 0x21, 0xDE, 0xD0,
    0x2E, 0x97, 0x10, 0xA4, 0x98, 0xA8, 0xD4, 0x68, 0x2D, 0x62, 0x29, 0x6D, 0x16, 0x49, 0x76, 0xC7,
    0xE8, 0xC1, 0x96, 0x37, 0xE5, 0xCA, 0xF4, 0xE9, 0x63, 0x12, 0xC2, 0xA6, 0x14, 0xBC, 0xD3, 0x28,
    0xAF, 0x2F, 0xE6, 0x24, 0x52, 0xC6, 0xA0, 0x09, 0xBD, 0x8C, 0xCF, 0x5D, 0x11, 0x5F, 0x01, 0xC5,
    0x9F, 0x3D, 0xA2, 0x9B, 0xC9, 0x3B, 0xBE, 0x51, 0x19, 0x1F, 0x3F, 0x5C, 0xB2, 0xEF, 0x4A, 0xCD,
    0xBF, 0xBA, 0x6F, 0x64, 0xD9, 0xF3, 0x3E, 0xB4, 0xAA, 0xDC, 0xD5, 0x06, 0xC0, 0x7E, 0xF6, 0x66,
    0x6C, 0x84, 0x71, 0x38, 0xB9, 0x1D, 0x7F, 0x9D, 0x48, 0x8B, 0x2A, 0xDA, 0xA5, 0x33, 0x82, 0x39,
    0xD6, 0x78, 0x86, 0xFA, 0xE4, 0x2B, 0xA9, 0x1E, 0x89, 0x60, 0x6B, 0xEA, 0x55, 0x4C, 0xF7, 0xE2};

constexpr unsigned kPoly = 0x1F5;

constexpr uint8_t Mul(uint8_t a, uint8_t b) {
  unsigned x = a, r = 0;
  while (b) {
    if (b & 1) r ^= x;
    x <<= 1;
    if (x & 0x100) x ^= kPoly;
    b >>= 1;
  }
  return uint8_t(r);
}

// c(x) of theta, lowest coefficient first.
constexpr uint8_t kC[4] = {2, 1, 1, 3};

struct Coefficients {
  uint8_t D[4];  // d(x) with c(x) d(x) = 1 modulo 1 + x^4
};

// Inverts the circulant matrix of c(x) by Gauss-Jordan elimination; the first
// column of the inverse holds the coefficients of d(x).
constexpr Coefficients InverseTheta() {
  uint8_t m[4][8]{};
  for (int k = 0; k < 4; ++k) {
    for (int j = 0; j < 4; ++j) m[k][j] = kC[(k - j + 4) & 3];
    m[k][4 + k] = 1;
  }
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    while (m[pivot][col] == 0) ++pivot;
    for (int j = 0; j < 8; ++j) {
      const uint8_t t = m[col][j];
      m[col][j] = m[pivot][j];
      m[pivot][j] = t;
    }
    uint8_t inv = 1;
    while (Mul(inv, m[col][col]) != 1) ++inv;
    for (int j = 0; j < 8; ++j) m[col][j] = Mul(m[col][j], inv);
    for (int row = 0; row < 4; ++row) {
      if (row == col || m[row][col] == 0) continue;
      const uint8_t f = m[row][col];
      for (int j = 0; j < 8; ++j) m[row][j] ^= Mul(f, m[col][j]);
    }
  }
  Coefficients c{};
  for (int k = 0; k < 4; ++k) c.D[k] = m[k][4];
  return c;
}

constexpr Coefficients kInv = InverseTheta();

constexpr uint32_t Word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return uint32_t(b0) | uint32_t(b1) << 8 | uint32_t(b2) << 16 | uint32_t(b3) << 24;
}

struct Tables {
  uint8_t Sd[256];
  uint32_t Te[4][256];  // theta(pi(gamma)) contribution of byte j of a row
  uint32_t Td[4][256];  // the same with the inverse S-box and inverse theta
};

constexpr Tables MakeTables() {
  Tables t{};
  for (int a = 0; a < 256; ++a) t.Sd[kSe[a]] = uint8_t(a);
  for (int a = 0; a < 256; ++a) {
    const uint8_t s = kSe[a], si = t.Sd[a];
    const uint32_t e = Word(Mul(s, kC[0]), Mul(s, kC[1]), Mul(s, kC[2]), Mul(s, kC[3]));
    const uint32_t d = Word(Mul(si, kInv.D[0]), Mul(si, kInv.D[1]), Mul(si, kInv.D[2]), Mul(si, kInv.D[3]));
    for (int j = 0; j < 4; ++j) {
      t.Te[j][a] = Rol32(e, 8 * j);
      t.Td[j][a] = Rol32(d, 8 * j);
    }
  }
  return t;
}

constexpr Tables T = MakeTables();

// theta of one row word: b_k = sum over j of c_{k-j} a_j.
uint32_t Theta(uint32_t w) {
  uint32_t r = 0;
  for (int j = 0; j < 4; ++j) {
    const uint8_t a = ByteOf(w, j);
    r ^= Rol32(Word(Mul(a, kC[0]), Mul(a, kC[1]), Mul(a, kC[2]), Mul(a, kC[3])), 8 * j);
  }
  return r;
}

// Runs the cipher form of the file comment over Block with nine round keys,
// the round tables and the S-box of one direction.
void Crypt(const uint8_t* keys, const uint32_t (&tab)[4][256], const uint8_t* sbox, uint8_t* block) {
  uint32_t x[4], y[4];
  for (int i = 0; i < 4; ++i) x[i] = Load32LE(block + 4 * i) ^ Load32(keys + 4 * i);
  for (int round = 1; round < kRounds; ++round) {
    const uint8_t* rk = keys + 16 * round;
    // New row i gathers byte i of every old row (pi), substituted (gamma) and
    // mixed (theta) through the tables.
    for (int i = 0; i < 4; ++i)
      y[i] = tab[0][ByteOf(x[0], i)] ^ tab[1][ByteOf(x[1], i)] ^ tab[2][ByteOf(x[2], i)] ^
             tab[3][ByteOf(x[3], i)] ^ Load32(rk + 4 * i);
    for (int i = 0; i < 4; ++i) x[i] = y[i];
  }
  const uint8_t* rk = keys + 16 * kRounds;
  for (int i = 0; i < 4; ++i) {
    const uint32_t w = Word(sbox[ByteOf(x[0], i)], sbox[ByteOf(x[1], i)], sbox[ByteOf(x[2], i)],
                            sbox[ByteOf(x[3], i)]);
    Store32LE(block + 4 * i, w ^ Load32(rk + 4 * i));
  }
}

}  // namespace

uint8_t ForwardS(uint8_t X) { return kSe[X]; }
uint8_t InverseS(uint8_t X) { return T.Sd[X]; }
uint8_t GMul(uint8_t A, uint8_t B) { return Mul(A, B); }

void ExpandKey(const uint8_t* Key, int32_t Size, uint8_t* User) {
  uint8_t padded[16] = {};
  if (Size > 16) Size = 16;
  if (Size > 0) std::memcpy(padded, Key, size_t(Size));
  // k[t] for t = 0..8: k[0] is the key; each next key of the schedule is
  // row 0 xor the previous row 3 rotated one byte to the left xor C_t, and
  // each further row xor the new row before it. C_1 = 1, C_t = 2 * C_{t-1}.
  uint32_t k[kRounds + 1][4];
  for (int i = 0; i < 4; ++i) k[0][i] = Load32LE(padded + 4 * i);
  uint8_t c = 1;
  for (int t = 1; t <= kRounds; ++t) {
    // Moving byte j+1 to position j of a little-endian word is a right rotation.
    k[t][0] = k[t - 1][0] ^ Ror32(k[t - 1][3], 8) ^ c;
    for (int i = 1; i < 4; ++i) k[t][i] = k[t - 1][i] ^ k[t][i - 1];
    c = Mul(c, 2);
  }
  uint8_t* ek = User;
  uint8_t* dk = User + kDecryptionKeyOffset;
  for (int i = 0; i < 4; ++i) {
    for (int t = 0; t < kRounds; ++t) Store32(ek + 16 * t + 4 * i, Theta(k[t][i]));
    Store32(ek + 16 * kRounds + 4 * i, k[kRounds][i]);
    Store32(dk + 4 * i, k[kRounds][i]);
    for (int r = 1; r < kRounds; ++r) Store32(dk + 16 * r + 4 * i, k[kRounds - r][i]);
    Store32(dk + 16 * kRounds + 4 * i, Theta(k[0][i]));
  }
  std::memset(padded, 0, sizeof padded);
  std::memset(k, 0, sizeof k);
}

void EncryptBlock(const uint8_t* User, uint8_t* Block) { Crypt(User, T.Te, kSe, Block); }

void DecryptBlock(const uint8_t* User, uint8_t* Block) {
  Crypt(User + kDecryptionKeyOffset, T.Td, T.Sd, Block);
}

}  // namespace kdr::square
