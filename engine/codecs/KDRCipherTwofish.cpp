// Twofish: the permutations q0 and q1 built from their 4-bit tables, the MDS
// and Reed-Solomon matrices, the function h, and the Feistel rounds over the
// keyed tables in the key-schedule area.
#include "engine/codecs/KDRCipherTwofish.h"

#include <cstring>

#include "engine/codecs/KDRCipherBlocksWords.h"

namespace kdr::twofish {

using namespace kdr::cipherblocks;

namespace {

// The 4-bit tables t0..t3 of q0 and of q1.
constexpr uint8_t kQt[2][4][16] = {
    {{0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
     {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
     {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
     {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}},
    {{0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
     {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
     {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
     {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}}};

constexpr uint8_t kMds[4][4] = {
    {0x01, 0xEF, 0x5B, 0x5B}, {0x5B, 0xEF, 0xEF, 0x01}, {0xEF, 0x5B, 0x01, 0xEF}, {0xEF, 0x01, 0xEF, 0x5B}};

constexpr uint8_t kRs[4][8] = {{0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
                               {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
                               {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
                               {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03}};

// Which permutation (0 = q0, 1 = q1) byte j of h passes at each stage. Stage 0
// is followed by the xor with key word 3 (four key words only), stage 1 by key
// word 2 (three or more), stage 2 by word 1, stage 3 by word 0; stage 4 is last.
constexpr uint8_t kStageQ[4][5] = {{1, 1, 0, 0, 1}, {0, 1, 1, 0, 0}, {0, 0, 0, 1, 1}, {1, 0, 1, 1, 0}};

// Multiplication in GF(2^8) modulo the given polynomial (with its x^8 term).
constexpr uint8_t GMul(uint8_t a, uint8_t b, unsigned poly) {
  unsigned x = a, r = 0;
  while (b) {
    if (b & 1) r ^= x;
    x <<= 1;
    if (x & 0x100) x ^= poly;
    b >>= 1;
  }
  return uint8_t(r);
}

constexpr unsigned kMdsPoly = 0x169;  // x^8 + x^6 + x^5 + x^3 + 1
constexpr unsigned kRsPoly = 0x14D;   // x^8 + x^6 + x^3 + x^2 + 1

struct Tables {
  uint8_t Q[2][256];
  uint32_t MdsColumn[4][256];  // column j of the MDS matrix times a byte
};

constexpr uint8_t Ror4(uint8_t x) { return uint8_t(((x >> 1) | (x << 3)) & 0xF); }

constexpr Tables MakeConstTables() {
  Tables t{};
  for (int q = 0; q < 2; ++q) {
    for (int x = 0; x < 256; ++x) {
      uint8_t a = uint8_t(x >> 4), b = uint8_t(x & 0xF);
      for (int half = 0; half < 2; ++half) {
        const uint8_t a1 = a ^ b;
        const uint8_t b1 = uint8_t((a ^ Ror4(b) ^ (8 * a)) & 0xF);
        a = kQt[q][2 * half][a1];
        b = kQt[q][2 * half + 1][b1];
      }
      t.Q[q][x] = uint8_t(b << 4 | a);
    }
  }
  for (int j = 0; j < 4; ++j)
    for (int v = 0; v < 256; ++v) {
      uint32_t w = 0;
      for (int i = 0; i < 4; ++i) w |= uint32_t(GMul(kMds[i][j], uint8_t(v), kMdsPoly)) << (8 * i);
      t.MdsColumn[j][v] = w;
    }
  return t;
}

constexpr Tables T = MakeConstTables();

// Byte j of h for input byte x, with k key words L[0..k-1].
inline uint8_t KeyedByte(int j, uint8_t x, const uint32_t* L, int k) {
  int stage = 4 - k;
  for (; stage < 4; ++stage) x = T.Q[kStageQ[j][stage]][x] ^ ByteOf(L[3 - stage], j);
  return T.Q[kStageQ[j][4]][x];
}

uint32_t H(uint32_t X, const uint32_t* L, int k) {
  uint32_t r = 0;
  for (int j = 0; j < 4; ++j) r ^= T.MdsColumn[j][KeyedByte(j, ByteOf(X, j), L, k)];
  return r;
}

// The key words M[0..2k-1] of a key of n bytes.
void KeyWords(const uint8_t* key, int n, uint32_t* m) {
  for (int i = 0; i < n / 4; ++i) m[i] = Load32LE(key + 4 * i);
}

inline uint32_t G(const uint8_t* tables, uint32_t x) {
  return Load32(tables + 4 * ByteOf(x, 0)) ^ Load32(tables + 1024 + 4 * ByteOf(x, 1)) ^
         Load32(tables + 2048 + 4 * ByteOf(x, 2)) ^ Load32(tables + 3072 + 4 * ByteOf(x, 3));
}

}  // namespace

int32_t KeyLengthFor(int32_t Size) {
  if (Size <= 16) return 16;
  if (Size <= 24) return 24;
  return 32;
}

void MakeTables(const uint8_t* Key, int32_t N, uint8_t* User) {
  const int k = N / 8;
  // Each 8-byte group i of the key gives the word S_i through the
  // Reed-Solomon matrix; g uses them in reverse order (S_{k-1} first).
  uint32_t s[4] = {};
  for (int i = 0; i < k; ++i) {
    uint32_t w = 0;
    for (int row = 0; row < 4; ++row) {
      uint8_t acc = 0;
      for (int col = 0; col < 8; ++col) acc ^= GMul(kRs[row][col], Key[8 * i + col], kRsPoly);
      w |= uint32_t(acc) << (8 * row);
    }
    s[k - 1 - i] = w;
  }
  uint8_t* tables = User + kTablesOffset;
  for (int j = 0; j < 4; ++j)
    for (int x = 0; x < 256; ++x)
      Store32(tables + 1024 * j + 4 * x, T.MdsColumn[j][KeyedByte(j, uint8_t(x), s, k)]);
  for (uint32_t& w : s) w = 0;
}

void SubkeyHalves(const uint8_t* Key, int32_t N, int32_t I, uint32_t& A, uint32_t& B) {
  const int k = N / 8;
  uint32_t m[8] = {}, me[4] = {}, mo[4] = {};
  KeyWords(Key, N, m);
  for (int i = 0; i < k; ++i) {
    me[i] = m[2 * i];
    mo[i] = m[2 * i + 1];
  }
  constexpr uint32_t rho = 0x01010101;
  A = H(uint32_t(2 * I) * rho, me, k);
  B = Rol32(H(uint32_t(2 * I + 1) * rho, mo, k), 8);
  for (int i = 0; i < 8; ++i) m[i] = 0;
  for (int i = 0; i < 4; ++i) me[i] = mo[i] = 0;
}

void ExpandKey(const uint8_t* Key, int32_t Size, uint8_t* User) {
  uint8_t padded[32] = {};
  if (Size > 32) Size = 32;
  if (Size > 0) std::memcpy(padded, Key, size_t(Size));
  const int32_t n = KeyLengthFor(Size);
  MakeTables(padded, n, User);
  for (int i = 0; i < 20; ++i) {
    uint32_t a, b;
    SubkeyHalves(padded, n, i, a, b);
    Store32(User + 8 * i, a + b);
    Store32(User + 8 * i + 4, Rol32(a + (b >> 1), 9));
  }
  std::memset(padded, 0, sizeof padded);
}

void EncryptBlock(const uint8_t* User, uint8_t* Block) {
  const uint8_t* k = User;
  const uint8_t* tables = User + kTablesOffset;
  uint32_t x0 = Load32LE(Block) ^ Load32(k), x1 = Load32LE(Block + 4) ^ Load32(k + 4);
  uint32_t x2 = Load32LE(Block + 8) ^ Load32(k + 8), x3 = Load32LE(Block + 12) ^ Load32(k + 12);
  for (int r = 0; r < 16; r += 2) {
    const uint8_t* rk = k + 4 * (2 * r + 8);
    uint32_t t0 = G(tables, x0), t1 = G(tables, Rol32(x1, 8));
    x2 = Ror32(x2 ^ (t0 + t1 + Load32(rk)), 1);
    x3 = Rol32(x3, 1) ^ (t0 + 2 * t1 + Load32(rk + 4));
    t0 = G(tables, x2);
    t1 = G(tables, Rol32(x3, 8));
    x0 = Ror32(x0 ^ (t0 + t1 + Load32(rk + 8)), 1);
    x1 = Rol32(x1, 1) ^ (t0 + 2 * t1 + Load32(rk + 12));
  }
  Store32LE(Block, x2 ^ Load32(k + 16));
  Store32LE(Block + 4, x3 ^ Load32(k + 20));
  Store32LE(Block + 8, x0 ^ Load32(k + 24));
  Store32LE(Block + 12, x1 ^ Load32(k + 28));
}

void DecryptBlock(const uint8_t* User, uint8_t* Block) {
  const uint8_t* k = User;
  const uint8_t* tables = User + kTablesOffset;
  uint32_t x2 = Load32LE(Block) ^ Load32(k + 16), x3 = Load32LE(Block + 4) ^ Load32(k + 20);
  uint32_t x0 = Load32LE(Block + 8) ^ Load32(k + 24), x1 = Load32LE(Block + 12) ^ Load32(k + 28);
  for (int r = 14; r >= 0; r -= 2) {
    const uint8_t* rk = k + 4 * (2 * r + 8);
    uint32_t t0 = G(tables, x2), t1 = G(tables, Rol32(x3, 8));
    x0 = Rol32(x0, 1) ^ (t0 + t1 + Load32(rk + 8));
    x1 = Ror32(x1 ^ (t0 + 2 * t1 + Load32(rk + 12)), 1);
    t0 = G(tables, x0);
    t1 = G(tables, Rol32(x1, 8));
    x2 = Rol32(x2, 1) ^ (t0 + t1 + Load32(rk));
    x3 = Ror32(x3 ^ (t0 + 2 * t1 + Load32(rk + 4)), 1);
  }
  Store32LE(Block, x0 ^ Load32(k));
  Store32LE(Block + 4, x1 ^ Load32(k + 4));
  Store32LE(Block + 8, x2 ^ Load32(k + 8));
  Store32LE(Block + 12, x3 ^ Load32(k + 12));
}

}  // namespace kdr::twofish
