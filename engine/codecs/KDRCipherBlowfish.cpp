// Blowfish key schedule and Feistel rounds over the key-dependent S-boxes and
// P-array kept in the key-schedule area.
#include "engine/codecs/KDRCipherBlowfish.h"

#include "engine/codecs/KDRCipherBlocksWords.h"

namespace kdr::blowfish {

using namespace kdr::cipherblocks;

namespace {

inline uint32_t F(const uint8_t* s, uint32_t x) {
  const uint32_t a = Load32(s + 4 * (x >> 24));
  const uint32_t b = Load32(s + 1024 + 4 * ((x >> 16) & 0xFF));
  const uint32_t c = Load32(s + 2048 + 4 * ((x >> 8) & 0xFF));
  const uint32_t d = Load32(s + 3072 + 4 * (x & 0xFF));
  return ((a + b) ^ c) + d;
}

inline void Encipher(const uint8_t* user, uint32_t& left, uint32_t& right) {
  const uint8_t* p = user + kPArrayOffset;
  uint32_t l = left, r = right;
  for (int i = 0; i < 16; i += 2) {
    l ^= Load32(p + 4 * i);
    r ^= F(user, l);
    r ^= Load32(p + 4 * (i + 1));
    l ^= F(user, r);
  }
  left = r ^ Load32(p + 4 * 17);
  right = l ^ Load32(p + 4 * 16);
}

inline void Decipher(const uint8_t* user, uint32_t& left, uint32_t& right) {
  const uint8_t* p = user + kPArrayOffset;
  uint32_t l = left, r = right;
  for (int i = 17; i > 1; i -= 2) {
    l ^= Load32(p + 4 * i);
    r ^= F(user, l);
    r ^= Load32(p + 4 * (i - 1));
    l ^= F(user, r);
  }
  left = r ^ Load32(p);
  right = l ^ Load32(p + 4);
}

}  // namespace

void ExpandKey(const uint8_t* Key, int32_t Size, uint8_t* User) {
  for (int box = 0; box < 4; ++box)
    for (int i = 0; i < 256; ++i) Store32(User + 1024 * box + 4 * i, kInitialS[box][i]);
  uint8_t* p = User + kPArrayOffset;
  int32_t next = 0;
  for (int i = 0; i < 18; ++i) {
    uint32_t w = 0;
    for (int k = 0; k < 4; ++k) {
      w = w << 8 | Key[next];
      if (++next == Size) next = 0;
    }
    Store32(p + 4 * i, kInitialP[i] ^ w);
  }
  // The all-zero block, enciphered again and again, replaces the P-array and
  // then the S-boxes two words at a time. The S-boxes follow the P-array in
  // this order but precede it in the area.
  uint32_t l = 0, r = 0;
  for (int i = 0; i < 18; i += 2) {
    Encipher(User, l, r);
    Store32(p + 4 * i, l);
    Store32(p + 4 * i + 4, r);
  }
  for (int i = 0; i < 1024; i += 2) {
    Encipher(User, l, r);
    Store32(User + 4 * i, l);
    Store32(User + 4 * i + 4, r);
  }
}

void EncryptBlock(const uint8_t* User, uint8_t* Block) {
  uint32_t l = Load32BE(Block), r = Load32BE(Block + 4);
  Encipher(User, l, r);
  Store32BE(Block, l);
  Store32BE(Block + 4, r);
}

void DecryptBlock(const uint8_t* User, uint8_t* Block) {
  uint32_t l = Load32BE(Block), r = Load32BE(Block + 4);
  Decipher(User, l, r);
  Store32BE(Block, l);
  Store32BE(Block + 4, r);
}

}  // namespace kdr::blowfish
