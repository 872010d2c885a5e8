// Rijndael (AES) key expansion and the block transforms: table-driven, and
// through the processor's AES round instructions where it has them. In the
// table-driven transforms the state is four little-endian words, one per
// column, so byte r of word c is the state byte in row r, column c as
// FIPS-197 lays it out.
#include "engine/codecs/KDRCipherAES.h"

#include <algorithm>
#include <cstring>

#include "engine/codecs/KDRCipherBlocksWords.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define KDR_AES_ROUND_INSTRUCTIONS 1
#endif

namespace kdr::rijndael {

using namespace kdr::cipherblocks;

namespace {

// GF(2^8) with the polynomial x^8 + x^4 + x^3 + x + 1.
constexpr uint8_t XTime(uint8_t a) { return uint8_t((a << 1) ^ ((a & 0x80) ? 0x1B : 0)); }

constexpr uint8_t GMul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = XTime(a);
    b >>= 1;
  }
  return r;
}

constexpr uint32_t Word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return uint32_t(b0) | uint32_t(b1) << 8 | uint32_t(b2) << 16 | uint32_t(b3) << 24;
}

struct Tables {
  uint8_t S[256];
  uint8_t Si[256];
  uint32_t Te[4][256];  // SubBytes, ShiftRows and MixColumns of one state byte
  uint32_t Td[4][256];  // InvSubBytes, InvShiftRows and InvMixColumns of one state byte
};

constexpr Tables MakeTables() {
  Tables t{};
  // Powers and logarithms of the generator 3 give the multiplicative inverses.
  uint8_t exp[256]{}, log[256]{};
  uint8_t x = 1;
  for (int i = 0; i < 255; ++i) {
    exp[i] = x;
    log[x] = uint8_t(i);
    x = GMul(x, 3);
  }
  for (int a = 0; a < 256; ++a) {
    uint8_t inv = a == 0 ? 0 : exp[(255 - log[a]) % 255];
    // Affine transform of FIPS-197 5.1.1.
    uint8_t s = inv;
    for (int k = 1; k <= 4; ++k) s ^= uint8_t((inv << k) | (inv >> (8 - k)));
    s ^= 0x63;
    t.S[a] = s;
    t.Si[s] = uint8_t(a);
  }
  for (int a = 0; a < 256; ++a) {
    uint8_t s = t.S[a], si = t.Si[a];
    uint32_t e = Word(GMul(s, 2), s, s, GMul(s, 3));
    uint32_t d = Word(GMul(si, 14), GMul(si, 9), GMul(si, 13), GMul(si, 11));
    for (int k = 0; k < 4; ++k) {
      t.Te[k][a] = Rol32(e, 8 * k);
      t.Td[k][a] = Rol32(d, 8 * k);
    }
  }
  return t;
}

constexpr Tables T = MakeTables();

// InvMixColumns of one column word.
uint32_t InvMixColumn(uint32_t w) {
  uint8_t a0 = ByteOf(w, 0), a1 = ByteOf(w, 1), a2 = ByteOf(w, 2), a3 = ByteOf(w, 3);
  return Word(GMul(a0, 14) ^ GMul(a1, 11) ^ GMul(a2, 13) ^ GMul(a3, 9),
              GMul(a0, 9) ^ GMul(a1, 14) ^ GMul(a2, 11) ^ GMul(a3, 13),
              GMul(a0, 13) ^ GMul(a1, 9) ^ GMul(a2, 14) ^ GMul(a3, 11),
              GMul(a0, 11) ^ GMul(a1, 13) ^ GMul(a2, 9) ^ GMul(a3, 14));
}

}  // namespace

int32_t RoundsForKeySize(int32_t Size) {
  if (Size <= 16) return 10;
  if (Size <= 24) return 12;
  return 14;
}

uint32_t SubWord(uint32_t W) {
  return Word(T.S[ByteOf(W, 0)], T.S[ByteOf(W, 1)], T.S[ByteOf(W, 2)], T.S[ByteOf(W, 3)]);
}

void ExpandEncryptionKey(const uint8_t* Key, int32_t Size, int32_t Rounds, uint8_t* User) {
  uint8_t padded[32] = {};
  if (Size > 32) Size = 32;
  if (Size > 0) std::memcpy(padded, Key, size_t(Size));
  const int nk = Rounds - 6;
  uint32_t tk[8];
  for (int j = 0; j < 8; ++j) tk[j] = Load32LE(padded + 4 * j);

  const int total = 4 * (Rounds + 1);
  int filled = 0;
  auto emit = [&]() {
    for (int j = 0; j < nk && filled < total; ++j, ++filled) Store32LE(User + 4 * filled, tk[j]);
  };
  emit();
  uint8_t rcon = 1;
  while (filled < total) {
    // RotWord of a little-endian word is a right rotation by one byte.
    tk[0] ^= SubWord(Ror32(tk[nk - 1], 8)) ^ rcon;
    if (nk != 8) {
      for (int j = 1; j < nk; ++j) tk[j] ^= tk[j - 1];
    } else {
      // Eight key words: all seven words chain first, then the fifth word
      // takes the substituted fourth, and the last three chain again.
      for (int j = 1; j < 8; ++j) tk[j] ^= tk[j - 1];
      tk[4] ^= SubWord(tk[3]);
      for (int j = 5; j < 8; ++j) tk[j] ^= tk[j - 1];
    }
    emit();
    rcon = XTime(rcon);
  }
  std::memset(padded, 0, sizeof padded);
  for (uint32_t& w : tk) w = 0;
}

void MakeDecryptionKey(uint8_t* User, int32_t Rounds) {
  const uint8_t* ek = User;
  uint8_t* dk = User + kDecryptionKeyOffset;
  for (int r = 0; r <= Rounds; ++r) {
    const uint8_t* src = ek + 16 * (Rounds - r);
    for (int c = 0; c < 4; ++c) {
      uint32_t w = Load32LE(src + 4 * c);
      if (r != 0 && r != Rounds) w = InvMixColumn(w);
      Store32LE(dk + 16 * r + 4 * c, w);
    }
  }
}

void EncryptBlockWithTables(const uint8_t* User, int32_t Rounds, uint8_t* Block) {
  const uint8_t* rk = User;
  uint32_t s0 = Load32LE(Block) ^ Load32LE(rk);
  uint32_t s1 = Load32LE(Block + 4) ^ Load32LE(rk + 4);
  uint32_t s2 = Load32LE(Block + 8) ^ Load32LE(rk + 8);
  uint32_t s3 = Load32LE(Block + 12) ^ Load32LE(rk + 12);
  for (int r = 1; r < Rounds; ++r) {
    rk += 16;
    uint32_t t0 = T.Te[0][ByteOf(s0, 0)] ^ T.Te[1][ByteOf(s1, 1)] ^ T.Te[2][ByteOf(s2, 2)] ^
                  T.Te[3][ByteOf(s3, 3)] ^ Load32LE(rk);
    uint32_t t1 = T.Te[0][ByteOf(s1, 0)] ^ T.Te[1][ByteOf(s2, 1)] ^ T.Te[2][ByteOf(s3, 2)] ^
                  T.Te[3][ByteOf(s0, 3)] ^ Load32LE(rk + 4);
    uint32_t t2 = T.Te[0][ByteOf(s2, 0)] ^ T.Te[1][ByteOf(s3, 1)] ^ T.Te[2][ByteOf(s0, 2)] ^
                  T.Te[3][ByteOf(s1, 3)] ^ Load32LE(rk + 8);
    uint32_t t3 = T.Te[0][ByteOf(s3, 0)] ^ T.Te[1][ByteOf(s0, 1)] ^ T.Te[2][ByteOf(s1, 2)] ^
                  T.Te[3][ByteOf(s2, 3)] ^ Load32LE(rk + 12);
    s0 = t0; s1 = t1; s2 = t2; s3 = t3;
  }
  rk += 16;
  auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, int k) {
    return Word(T.S[ByteOf(a, 0)], T.S[ByteOf(b, 1)], T.S[ByteOf(c, 2)], T.S[ByteOf(d, 3)]) ^
           Load32LE(rk + 4 * k);
  };
  uint32_t o0 = last(s0, s1, s2, s3, 0), o1 = last(s1, s2, s3, s0, 1);
  uint32_t o2 = last(s2, s3, s0, s1, 2), o3 = last(s3, s0, s1, s2, 3);
  Store32LE(Block, o0);
  Store32LE(Block + 4, o1);
  Store32LE(Block + 8, o2);
  Store32LE(Block + 12, o3);
}

void DecryptBlockWithTables(const uint8_t* User, int32_t Rounds, uint8_t* Block) {
  const uint8_t* rk = User + kDecryptionKeyOffset;
  uint32_t s0 = Load32LE(Block) ^ Load32LE(rk);
  uint32_t s1 = Load32LE(Block + 4) ^ Load32LE(rk + 4);
  uint32_t s2 = Load32LE(Block + 8) ^ Load32LE(rk + 8);
  uint32_t s3 = Load32LE(Block + 12) ^ Load32LE(rk + 12);
  for (int r = 1; r < Rounds; ++r) {
    rk += 16;
    uint32_t t0 = T.Td[0][ByteOf(s0, 0)] ^ T.Td[1][ByteOf(s3, 1)] ^ T.Td[2][ByteOf(s2, 2)] ^
                  T.Td[3][ByteOf(s1, 3)] ^ Load32LE(rk);
    uint32_t t1 = T.Td[0][ByteOf(s1, 0)] ^ T.Td[1][ByteOf(s0, 1)] ^ T.Td[2][ByteOf(s3, 2)] ^
                  T.Td[3][ByteOf(s2, 3)] ^ Load32LE(rk + 4);
    uint32_t t2 = T.Td[0][ByteOf(s2, 0)] ^ T.Td[1][ByteOf(s1, 1)] ^ T.Td[2][ByteOf(s0, 2)] ^
                  T.Td[3][ByteOf(s3, 3)] ^ Load32LE(rk + 8);
    uint32_t t3 = T.Td[0][ByteOf(s3, 0)] ^ T.Td[1][ByteOf(s2, 1)] ^ T.Td[2][ByteOf(s1, 2)] ^
                  T.Td[3][ByteOf(s0, 3)] ^ Load32LE(rk + 12);
    s0 = t0; s1 = t1; s2 = t2; s3 = t3;
  }
  rk += 16;
  auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, int k) {
    return Word(T.Si[ByteOf(a, 0)], T.Si[ByteOf(b, 1)], T.Si[ByteOf(c, 2)], T.Si[ByteOf(d, 3)]) ^
           Load32LE(rk + 4 * k);
  };
  uint32_t o0 = last(s0, s3, s2, s1, 0), o1 = last(s1, s0, s3, s2, 1);
  uint32_t o2 = last(s2, s1, s0, s3, 2), o3 = last(s3, s2, s1, s0, 3);
  Store32LE(Block, o0);
  Store32LE(Block + 4, o1);
  Store32LE(Block + 8, o2);
  Store32LE(Block + 12, o3);
}

void EncryptChainedWithTables(const uint8_t* User, int32_t Rounds, const uint8_t* Source, uint8_t* Dest,
                              int32_t Count, uint8_t* Feedback) {
  for (int32_t i = 0; i < Count; ++i) {
    const size_t at = size_t(kBlockSize) * size_t(i);
    uint8_t* c = Dest + at;
    for (int32_t k = 0; k < kBlockSize; ++k) c[k] = Source[at + k] ^ Feedback[k];
    EncryptBlockWithTables(User, Rounds, c);
    for (int32_t k = 0; k < kBlockSize; ++k) Feedback[k] ^= c[k];
  }
}

// Each block is copied before it is deciphered, as Dest may be Source.
void DecryptChainedWithTables(const uint8_t* User, int32_t Rounds, const uint8_t* Source, uint8_t* Dest,
                              int32_t Count, uint8_t* Feedback) {
  uint8_t f[kBlockSize], c[kBlockSize];
  std::memcpy(f, Feedback, kBlockSize);
  for (int32_t i = 0; i < Count; ++i) {
    const size_t at = size_t(kBlockSize) * size_t(i);
    std::memcpy(c, Source + at, kBlockSize);
    uint8_t* p = Dest + at;
    std::memcpy(p, c, kBlockSize);
    DecryptBlockWithTables(User, Rounds, p);
    for (int32_t k = 0; k < kBlockSize; ++k) {
      p[k] ^= f[k];
      f[k] ^= c[k];
    }
  }
  std::memcpy(Feedback, f, kBlockSize);
}

#if KDR_AES_ROUND_INSTRUCTIONS

// The processor's round instructions take the round keys as stored, in the
// byte order of FIPS-197, and the decryption keys in the order of the
// equivalent inverse cipher, as MakeDecryptionKey lays them out.
namespace {

__attribute__((target("aes,sse2"))) __m128i RoundKey(const uint8_t* User, int32_t Index) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(User + 16 * Index));
}

}  // namespace

bool HasRoundInstructions() {
  static const bool has = __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse2");
  return has;
}

__attribute__((target("aes,sse2"))) void EncryptBlockWithInstructions(const uint8_t* User, int32_t Rounds,
                                                                       uint8_t* Block) {
  __m128i s = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Block)), RoundKey(User, 0));
  for (int32_t r = 1; r < Rounds; ++r) s = _mm_aesenc_si128(s, RoundKey(User, r));
  s = _mm_aesenclast_si128(s, RoundKey(User, Rounds));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(Block), s);
}

__attribute__((target("aes,sse2"))) void DecryptBlockWithInstructions(const uint8_t* User, int32_t Rounds,
                                                                       uint8_t* Block) {
  const uint8_t* dk = User + kDecryptionKeyOffset;
  __m128i s = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Block)), RoundKey(dk, 0));
  for (int32_t r = 1; r < Rounds; ++r) s = _mm_aesdec_si128(s, RoundKey(dk, r));
  s = _mm_aesdeclast_si128(s, RoundKey(dk, Rounds));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(Block), s);
}

// Blocks that do not depend on each other go through the rounds eight at a
// time, so that the instructions of one round overlap; the two to seven
// blocks after the last eight go through them together as well (a part of
// a page read alone is a few blocks).
__attribute__((target("aes,sse2"))) void DecryptBlocksWithInstructions(const uint8_t* User, int32_t Rounds,
                                                                        uint8_t* Blocks, int32_t Count) {
  constexpr int32_t Lanes = 8;
  const uint8_t* dk = User + kDecryptionKeyOffset;
  int32_t i = 0;
  for (; i + Lanes <= Count; i += Lanes) {
    auto* at = reinterpret_cast<__m128i*>(Blocks + kBlockSize * i);
    __m128i s[Lanes];
    const __m128i first = RoundKey(dk, 0);
    for (int32_t l = 0; l < Lanes; ++l) s[l] = _mm_xor_si128(_mm_loadu_si128(at + l), first);
    for (int32_t r = 1; r < Rounds; ++r) {
      const __m128i key = RoundKey(dk, r);
      for (int32_t l = 0; l < Lanes; ++l) s[l] = _mm_aesdec_si128(s[l], key);
    }
    const __m128i last = RoundKey(dk, Rounds);
    for (int32_t l = 0; l < Lanes; ++l) _mm_storeu_si128(at + l, _mm_aesdeclast_si128(s[l], last));
  }
  const int32_t rest = Count - i;
  if (rest == 1) {
    DecryptBlockWithInstructions(User, Rounds, Blocks + kBlockSize * i);
  } else if (rest > 1) {
    auto* at = reinterpret_cast<__m128i*>(Blocks + kBlockSize * i);
    __m128i s[Lanes];
    const __m128i first = RoundKey(dk, 0);
    for (int32_t l = 0; l < rest; ++l) s[l] = _mm_xor_si128(_mm_loadu_si128(at + l), first);
    for (int32_t r = 1; r < Rounds; ++r) {
      const __m128i key = RoundKey(dk, r);
      for (int32_t l = 0; l < rest; ++l) s[l] = _mm_aesdec_si128(s[l], key);
    }
    const __m128i last = RoundKey(dk, Rounds);
    for (int32_t l = 0; l < rest; ++l) _mm_storeu_si128(at + l, _mm_aesdeclast_si128(s[l], last));
  }
}

// As DecryptBlocksWithInstructions, eight blocks at a time, with the chain
// applied while the blocks are in registers: all eight are loaded before any
// is stored, so Dest may be Source.
__attribute__((target("aes,sse2"))) void DecryptChainedWithInstructions(const uint8_t* User, int32_t Rounds,
                                                                         const uint8_t* Source, uint8_t* Dest,
                                                                         int32_t Count, uint8_t* Feedback) {
  constexpr int32_t Lanes = 8;
  const uint8_t* dk = User + kDecryptionKeyOffset;
  const __m128i first = RoundKey(dk, 0), last = RoundKey(dk, Rounds);
  __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Feedback));
  int32_t i = 0;
  for (; i + Lanes <= Count; i += Lanes) {
    const auto* in = reinterpret_cast<const __m128i*>(Source + kBlockSize * i);
    auto* out = reinterpret_cast<__m128i*>(Dest + kBlockSize * i);
    __m128i c[Lanes], s[Lanes];
    for (int32_t l = 0; l < Lanes; ++l) {
      c[l] = _mm_loadu_si128(in + l);
      s[l] = _mm_xor_si128(c[l], first);
    }
    for (int32_t r = 1; r < Rounds; ++r) {
      const __m128i key = RoundKey(dk, r);
      for (int32_t l = 0; l < Lanes; ++l) s[l] = _mm_aesdec_si128(s[l], key);
    }
    for (int32_t l = 0; l < Lanes; ++l) {
      _mm_storeu_si128(out + l, _mm_xor_si128(_mm_aesdeclast_si128(s[l], last), f));
      f = _mm_xor_si128(f, c[l]);
    }
  }
  for (; i < Count; ++i) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Source + kBlockSize * i));
    __m128i s = _mm_xor_si128(c, first);
    for (int32_t r = 1; r < Rounds; ++r) s = _mm_aesdec_si128(s, RoundKey(dk, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Dest + kBlockSize * i),
                     _mm_xor_si128(_mm_aesdeclast_si128(s, last), f));
    f = _mm_xor_si128(f, c);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(Feedback), f);
}

namespace {

// Each block depends on the one before, so the blocks go one at a time; the
// round keys stay in registers for the whole run.
template <int32_t Rounds>
__attribute__((target("aes,sse2"))) void EncryptChainedRounds(const uint8_t* User, const uint8_t* Source,
                                                               uint8_t* Dest, int32_t Count, uint8_t* Feedback) {
  __m128i key[Rounds + 1];
  for (int32_t r = 0; r <= Rounds; ++r) key[r] = RoundKey(User, r);
  __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Feedback));
  for (int32_t i = 0; i < Count; ++i) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Source + kBlockSize * i));
    __m128i s = _mm_xor_si128(_mm_xor_si128(p, f), key[0]);
    for (int32_t r = 1; r < Rounds; ++r) s = _mm_aesenc_si128(s, key[r]);
    s = _mm_aesenclast_si128(s, key[Rounds]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Dest + kBlockSize * i), s);
    f = _mm_xor_si128(f, s);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(Feedback), f);
}

}  // namespace

void EncryptChainedWithInstructions(const uint8_t* User, int32_t Rounds, const uint8_t* Source, uint8_t* Dest,
                                    int32_t Count, uint8_t* Feedback) {
  switch (Rounds) {
    case 10: return EncryptChainedRounds<10>(User, Source, Dest, Count, Feedback);
    case 12: return EncryptChainedRounds<12>(User, Source, Dest, Count, Feedback);
    case 14: return EncryptChainedRounds<14>(User, Source, Dest, Count, Feedback);
    default: return EncryptChainedWithTables(User, Rounds, Source, Dest, Count, Feedback);
  }
}

// The wide forms are in leaf 7 of the processor's identification (ECX bit
// 9); the 256-bit registers also need AVX2, whose check includes the
// operating system's saving of them.
bool HasWideRoundInstructions() {
  static const bool has = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!HasRoundInstructions() || !__builtin_cpu_supports("avx2")) return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return (c >> 9 & 1) != 0;
  }();
  return has;
}

// Sixteen blocks a step in eight registers of two blocks each. In a register
// holding blocks a and b the chain is xored in as (F, F xor Ca), and F moves
// on by Ca xor Cb.
__attribute__((target("aes,vaes,avx2"))) void DecryptChainedWithWideInstructions(const uint8_t* User,
                                                                                  int32_t Rounds,
                                                                                  const uint8_t* Source,
                                                                                  uint8_t* Dest, int32_t Count,
                                                                                  uint8_t* Feedback) {
  constexpr int32_t Lanes = 8;
  constexpr int32_t Step = 2 * Lanes;
  const uint8_t* dk = User + kDecryptionKeyOffset;
  const __m256i first = _mm256_broadcastsi128_si256(RoundKey(dk, 0));
  const __m256i last = _mm256_broadcastsi128_si256(RoundKey(dk, Rounds));
  __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Feedback));
  int32_t i = 0;
  for (; i + Step <= Count; i += Step) {
    const auto* in = reinterpret_cast<const __m256i*>(Source + kBlockSize * i);
    auto* out = reinterpret_cast<__m256i*>(Dest + kBlockSize * i);
    __m256i c[Lanes], s[Lanes];
    for (int32_t l = 0; l < Lanes; ++l) {
      c[l] = _mm256_loadu_si256(in + l);
      s[l] = _mm256_xor_si256(c[l], first);
    }
    for (int32_t r = 1; r < Rounds; ++r) {
      const __m256i key = _mm256_broadcastsi128_si256(RoundKey(dk, r));
      for (int32_t l = 0; l < Lanes; ++l) s[l] = _mm256_aesdec_epi128(s[l], key);
    }
    for (int32_t l = 0; l < Lanes; ++l) {
      const __m128i ca = _mm256_castsi256_si128(c[l]);
      const __m128i cb = _mm256_extracti128_si256(c[l], 1);
      const __m256i chain = _mm256_inserti128_si256(_mm256_castsi128_si256(f), _mm_xor_si128(f, ca), 1);
      _mm256_storeu_si256(out + l, _mm256_xor_si256(_mm256_aesdeclast_epi128(s[l], last), chain));
      f = _mm_xor_si128(f, _mm_xor_si128(ca, cb));
    }
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(Feedback), f);
  if (i < Count) {
    const size_t at = size_t(kBlockSize) * size_t(i);
    DecryptChainedWithInstructions(User, Rounds, Source + at, Dest + at, Count - i, Feedback);
  }
}

// The 512-bit forms need AVX-512 beside the wide round instructions; its
// check includes the operating system's saving of the registers.
bool HasWide512RoundInstructions() {
  static const bool has = HasWideRoundInstructions() && __builtin_cpu_supports("avx512f");
  return has;
}

#define KDR_AES_WIDE512_TARGET "aes,vaes,avx512f"

namespace {

// Lane moves and broadcasts through their zero-masking forms with every lane
// kept: the plain forms start from an undefined register, which g++ reports
// as read uninitialized. The instructions are the same.
constexpr __mmask8 kAllQwords = 0xFF;
constexpr __mmask16 kAllDwords = 0xFFFF;

// In a register of four ciphertext blocks C0..C3 the chain values are F,
// F^C0, F^C0^C1 and F^C0^C1^C2: the blocks moved up one lane (a zero block
// coming in) and summed up by lanes in two steps, then F (in all four lanes)
// xored in. Only the last xor waits for F.
__attribute__((target(KDR_AES_WIDE512_TARGET), always_inline)) inline __m512i ChainOfLanes(__m512i C, __m512i F) {
  const __m512i zero = _mm512_setzero_si512();
  __m512i x = _mm512_maskz_alignr_epi64(kAllQwords, C, zero, 6);               // 0, C0, C1, C2
  x = _mm512_xor_si512(x, _mm512_maskz_alignr_epi64(kAllQwords, x, zero, 6));  // 0, C0, C0^C1, C1^C2
  x = _mm512_xor_si512(x, _mm512_maskz_alignr_epi64(kAllQwords, x, zero, 4));  // 0, C0, C0^C1, C0^C1^C2
  return _mm512_xor_si512(x, F);
}

// C0^C1^C2^C3 in all four lanes: what F moves on by over the register.
__attribute__((target(KDR_AES_WIDE512_TARGET), always_inline)) inline __m512i XorOfLanes(__m512i C) {
  const __m512i pairs = _mm512_xor_si512(C, _mm512_maskz_shuffle_i64x2(kAllQwords, C, C, 0xB1));  // lanes 1, 0, 3, 2
  return _mm512_xor_si512(pairs, _mm512_maskz_shuffle_i64x2(kAllQwords, pairs, pairs, 0x4E));     // lanes 2, 3, 0, 1
}

// One step of up to sixteen blocks in four registers. A step of fewer
// (Whole false, Count 1..15) loads and stores only its own blocks under
// masks; the lanes past them hold zeros, which add nothing to F.
template <int32_t Rounds, bool Whole>
__attribute__((target(KDR_AES_WIDE512_TARGET), always_inline)) inline void DecryptChainedStep512(
    const __m512i* Key, const uint8_t* Source, uint8_t* Dest, int32_t Count, __m512i& F) {
  constexpr int32_t Lanes = 4;
  __m512i c[Lanes], s[Lanes];
  __mmask8 mask[Lanes];
  for (int32_t l = 0; l < Lanes; ++l) {
    const int32_t blocks = Whole ? 4 : std::min(std::max(Count - 4 * l, 0), 4);
    mask[l] = static_cast<__mmask8>((1u << (2 * blocks)) - 1);
    c[l] = Whole ? _mm512_loadu_si512(Source + 64 * l) : _mm512_maskz_loadu_epi64(mask[l], Source + 64 * l);
    s[l] = _mm512_xor_si512(c[l], Key[0]);
  }
  for (int32_t r = 1; r < Rounds; ++r) {
    for (int32_t l = 0; l < Lanes; ++l) s[l] = _mm512_aesdec_epi128(s[l], Key[r]);
  }
  for (int32_t l = 0; l < Lanes; ++l) {
    const __m512i p = _mm512_xor_si512(_mm512_aesdeclast_epi128(s[l], Key[Rounds]), ChainOfLanes(c[l], F));
    if (Whole) {
      _mm512_storeu_si512(Dest + 64 * l, p);
    } else {
      _mm512_mask_storeu_epi64(Dest + 64 * l, mask[l], p);
    }
    F = _mm512_xor_si512(F, XorOfLanes(c[l]));
  }
}

// Sixteen blocks a step with all round keys in registers; the blocks after
// the last whole step go through one masked step, so that they too are in
// flight together.
template <int32_t Rounds>
__attribute__((target(KDR_AES_WIDE512_TARGET))) void DecryptChainedRounds512(const uint8_t* User,
                                                                               const uint8_t* Source, uint8_t* Dest,
                                                                               int32_t Count, uint8_t* Feedback) {
  constexpr int32_t Step = 16;
  const uint8_t* dk = User + kDecryptionKeyOffset;
  __m512i key[Rounds + 1];
  for (int32_t r = 0; r <= Rounds; ++r) key[r] = _mm512_maskz_broadcast_i32x4(kAllDwords, RoundKey(dk, r));
  __m512i f = _mm512_maskz_broadcast_i32x4(kAllDwords, _mm_loadu_si128(reinterpret_cast<const __m128i*>(Feedback)));
  int32_t i = 0;
  for (; i + Step <= Count; i += Step) {
    const size_t at = size_t(kBlockSize) * size_t(i);
    DecryptChainedStep512<Rounds, true>(key, Source + at, Dest + at, Step, f);
  }
  if (i < Count) {
    const size_t at = size_t(kBlockSize) * size_t(i);
    DecryptChainedStep512<Rounds, false>(key, Source + at, Dest + at, Count - i, f);
  }
  _mm512_mask_storeu_epi64(Feedback, 0x03, f);  // the first lane
}

}  // namespace

void DecryptChainedWithWide512Instructions(const uint8_t* User, int32_t Rounds, const uint8_t* Source, uint8_t* Dest,
                                           int32_t Count, uint8_t* Feedback) {
  switch (Rounds) {
    case 10: return DecryptChainedRounds512<10>(User, Source, Dest, Count, Feedback);
    case 12: return DecryptChainedRounds512<12>(User, Source, Dest, Count, Feedback);
    case 14: return DecryptChainedRounds512<14>(User, Source, Dest, Count, Feedback);
    default: return DecryptChainedWithWideInstructions(User, Rounds, Source, Dest, Count, Feedback);
  }
}

#else

bool HasRoundInstructions() { return false; }

bool HasWide512RoundInstructions() { return false; }

void DecryptChainedWithWide512Instructions(const uint8_t* User, int32_t Rounds, const uint8_t* Source, uint8_t* Dest,
                                           int32_t Count, uint8_t* Feedback) {
  DecryptChainedWithTables(User, Rounds, Source, Dest, Count, Feedback);
}

bool HasWideRoundInstructions() { return false; }

void DecryptChainedWithWideInstructions(const uint8_t* User, int32_t Rounds, const uint8_t* Source, uint8_t* Dest,
                                        int32_t Count, uint8_t* Feedback) {
  DecryptChainedWithTables(User, Rounds, Source, Dest, Count, Feedback);
}

void DecryptBlocksWithInstructions(const uint8_t* User, int32_t Rounds, uint8_t* Blocks, int32_t Count) {
  for (int32_t i = 0; i < Count; ++i) DecryptBlockWithTables(User, Rounds, Blocks + kBlockSize * i);
}

void DecryptChainedWithInstructions(const uint8_t* User, int32_t Rounds, const uint8_t* Source, uint8_t* Dest,
                                    int32_t Count, uint8_t* Feedback) {
  DecryptChainedWithTables(User, Rounds, Source, Dest, Count, Feedback);
}

void EncryptChainedWithInstructions(const uint8_t* User, int32_t Rounds, const uint8_t* Source, uint8_t* Dest,
                                    int32_t Count, uint8_t* Feedback) {
  EncryptChainedWithTables(User, Rounds, Source, Dest, Count, Feedback);
}

void EncryptBlockWithInstructions(const uint8_t* User, int32_t Rounds, uint8_t* Block) {
  EncryptBlockWithTables(User, Rounds, Block);
}

void DecryptBlockWithInstructions(const uint8_t* User, int32_t Rounds, uint8_t* Block) {
  DecryptBlockWithTables(User, Rounds, Block);
}

#endif

void EncryptBlock(const uint8_t* User, int32_t Rounds, uint8_t* Block) {
  if (HasRoundInstructions()) {
    EncryptBlockWithInstructions(User, Rounds, Block);
  } else {
    EncryptBlockWithTables(User, Rounds, Block);
  }
}

void DecryptBlock(const uint8_t* User, int32_t Rounds, uint8_t* Block) {
  if (HasRoundInstructions()) {
    DecryptBlockWithInstructions(User, Rounds, Block);
  } else {
    DecryptBlockWithTables(User, Rounds, Block);
  }
}

void DecryptBlocks(const uint8_t* User, int32_t Rounds, uint8_t* Blocks, int32_t Count) {
  if (HasRoundInstructions()) {
    DecryptBlocksWithInstructions(User, Rounds, Blocks, Count);
  } else {
    for (int32_t i = 0; i < Count; ++i) DecryptBlockWithTables(User, Rounds, Blocks + kBlockSize * i);
  }
}

void EncryptChained(const uint8_t* User, int32_t Rounds, const uint8_t* Source, uint8_t* Dest, int32_t Count,
                    uint8_t* Feedback) {
  if (HasRoundInstructions()) {
    EncryptChainedWithInstructions(User, Rounds, Source, Dest, Count, Feedback);
  } else {
    EncryptChainedWithTables(User, Rounds, Source, Dest, Count, Feedback);
  }
}

void DecryptChained(const uint8_t* User, int32_t Rounds, const uint8_t* Source, uint8_t* Dest, int32_t Count,
                    uint8_t* Feedback) {
  if (HasWide512RoundInstructions()) {
    DecryptChainedWithWide512Instructions(User, Rounds, Source, Dest, Count, Feedback);
  } else if (HasWideRoundInstructions()) {
    DecryptChainedWithWideInstructions(User, Rounds, Source, Dest, Count, Feedback);
  } else if (HasRoundInstructions()) {
    DecryptChainedWithInstructions(User, Rounds, Source, Dest, Count, Feedback);
  } else {
    DecryptChainedWithTables(User, Rounds, Source, Dest, Count, Feedback);
  }
}

}  // namespace kdr::rijndael
