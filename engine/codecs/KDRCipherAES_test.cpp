// Rijndael core: FIPS-197 known answers for 16- and 24-byte keys, the block
// transform with 14 rounds against FIPS-197's AES-256 example (round keys
// expanded here by the standard's rule), and the library's own expansion of
// 32-byte keys.
#include "engine/codecs/KDRCipherAES.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/codecs/KDRCipherBlocksWords.h"
#include "engine/codecs/KDRCipherBlocksTestUtil.h"

namespace kdr::rijndael {
namespace {

using namespace kdr::cipherblocks::test;
using kdr::cipherblocks::Load32LE;
using kdr::cipherblocks::Ror32;
using kdr::cipherblocks::Store32LE;

class RijndaelStandardKat : public ::testing::TestWithParam<Kat> {};

TEST_P(RijndaelStandardKat, EnciphersAndDeciphers) {
  const Kat& k = GetParam();
  std::vector<uint8_t> key = Hex(k.key), block = Hex(k.plain);
  uint8_t user[kUserSize] = {};
  const int32_t rounds = RoundsForKeySize(int32_t(key.size()));
  ExpandEncryptionKey(key.data(), int32_t(key.size()), rounds, user);
  MakeDecryptionKey(user, rounds);
  EncryptBlock(user, rounds, block.data());
  EXPECT_EQ(ToHex(block), Norm(k.cipher));
  DecryptBlock(user, rounds, block.data());
  EXPECT_EQ(ToHex(block), Norm(k.plain));
  // The tables also where the processor's instructions serve the calls above.
  EncryptBlockWithTables(user, rounds, block.data());
  EXPECT_EQ(ToHex(block), Norm(k.cipher));
  DecryptBlockWithTables(user, rounds, block.data());
  EXPECT_EQ(ToHex(block), Norm(k.plain));
}

// FIPS-197 Appendix B and C.1 (AES-128), C.2 (AES-192).
INSTANTIATE_TEST_SUITE_P(
    Fips197, RijndaelStandardKat,
    ::testing::Values(
        Kat{"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
            "3925841d02dc09fbdc118597196a0b32"},
        Kat{"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
            "69c4e0d86a7b0430d8cdb78070b4c55a"},
        Kat{"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
            "dda97ca4864cdfe06eaf70a0ec0d7191"}));

TEST(RijndaelCore, Aes128KeyExpansionMatchesFips197AppendixA1) {
  std::vector<uint8_t> key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
  uint8_t user[kUserSize] = {};
  ExpandEncryptionKey(key.data(), 16, 10, user);
  EXPECT_EQ(ToHex(user, 16), Norm("2b7e151628aed2a6abf7158809cf4f3c"));
  EXPECT_EQ(ToHex(user + 16, 4), "A0FAFE17");  // w[4]
  EXPECT_EQ(ToHex(user + 172, 4), "B6630CA6");  // w[43]
}

// The FIPS-197 expansion of an eight-word key, computed here only to check
// the 14-round block transform against the published AES-256 result.
void StandardAes256Expansion(const uint8_t* key, uint8_t* user) {
  uint32_t w[60];
  for (int i = 0; i < 8; ++i) w[i] = Load32LE(key + 4 * i);
  uint8_t rcon = 1;
  for (int i = 8; i < 60; ++i) {
    uint32_t t = w[i - 1];
    if (i % 8 == 0) {
      t = SubWord(Ror32(t, 8)) ^ rcon;
      rcon = uint8_t((rcon << 1) ^ ((rcon & 0x80) ? 0x1B : 0));
    } else if (i % 8 == 4) {
      t = SubWord(t);
    }
    w[i] = w[i - 8] ^ t;
  }
  for (int i = 0; i < 60; ++i) Store32LE(user + 4 * i, w[i]);
}

const char* const kKey256 = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
const char* const kPlain = "00112233445566778899aabbccddeeff";

TEST(RijndaelCore, FourteenRoundsMatchFips197C3WithStandardRoundKeys) {
  std::vector<uint8_t> key = Hex(kKey256), block = Hex(kPlain);
  uint8_t user[kUserSize] = {};
  StandardAes256Expansion(key.data(), user);
  MakeDecryptionKey(user, 14);
  EncryptBlock(user, 14, block.data());
  EXPECT_EQ(ToHex(block), Norm("8ea2b7ca516745bfeafc49904b496089"));
  DecryptBlock(user, 14, block.data());
  EXPECT_EQ(ToHex(block), Norm(kPlain));
}

TEST(RijndaelCore, ThirtyTwoByteKeysUseTheLibrarysExpansion) {
  std::vector<uint8_t> key = Hex(kKey256);
  uint8_t standard[kUserSize] = {}, library[kUserSize] = {};
  StandardAes256Expansion(key.data(), standard);
  ExpandEncryptionKey(key.data(), 32, 14, library);
  // Round keys 0 and 1 are the key, round key 2 holds the first four new
  // words, which chain as in the standard; the departure shows from round
  // key 3 on.
  EXPECT_EQ(0, std::memcmp(standard, library, 48));
  EXPECT_NE(0, std::memcmp(standard + 48, library + 48, 16));

  std::vector<uint8_t> block = Hex(kPlain);
  MakeDecryptionKey(library, 14);
  EncryptBlock(library, 14, block.data());
  EXPECT_NE(ToHex(block), Norm("8ea2b7ca516745bfeafc49904b496089"));
  DecryptBlock(library, 14, block.data());
  EXPECT_EQ(ToHex(block), Norm(kPlain));
}

// The processor's round instructions give the tables' bytes for keys of
// every size, the library's 32-byte expansion included, both ways.
TEST(RijndaelCore, RoundInstructionsAgreeWithTheTables) {
  if (!HasRoundInstructions()) GTEST_SKIP() << "the processor has no AES round instructions";
  std::mt19937 random(7);
  auto fill = [&](uint8_t* Bytes, int32_t Size) {
    for (int32_t i = 0; i < Size; ++i) Bytes[i] = static_cast<uint8_t>(random());
  };
  for (int32_t size = 0; size <= kMaxKeySize; ++size) {
    uint8_t key[kMaxKeySize] = {}, user[kUserSize] = {};
    fill(key, size);
    const int32_t rounds = RoundsForKeySize(size);
    ExpandEncryptionKey(key, size, rounds, user);
    MakeDecryptionKey(user, rounds);
    for (int trial = 0; trial < 16; ++trial) {
      uint8_t tables[kBlockSize], instructions[kBlockSize];
      fill(tables, kBlockSize);
      std::memcpy(instructions, tables, kBlockSize);
      EncryptBlockWithTables(user, rounds, tables);
      EncryptBlockWithInstructions(user, rounds, instructions);
      ASSERT_EQ(0, std::memcmp(tables, instructions, kBlockSize)) << "enciphering, key of " << size << " bytes";
      fill(tables, kBlockSize);
      std::memcpy(instructions, tables, kBlockSize);
      DecryptBlockWithTables(user, rounds, tables);
      DecryptBlockWithInstructions(user, rounds, instructions);
      ASSERT_EQ(0, std::memcmp(tables, instructions, kBlockSize)) << "deciphering, key of " << size << " bytes";
    }
  }
}

// Deciphering blocks all at once gives each block as deciphering it alone
// does, for counts below, at and past a multiple of the lanes the
// instructions run.
TEST(RijndaelCore, BlocksDecipheredTogetherAreDecipheredEachOnItsOwn) {
  std::mt19937 random(11);
  uint8_t key[24], user[kUserSize] = {};
  for (uint8_t& b : key) b = static_cast<uint8_t>(random());
  const int32_t rounds = RoundsForKeySize(24);
  ExpandEncryptionKey(key, 24, rounds, user);
  MakeDecryptionKey(user, rounds);
  for (int32_t count : {0, 1, 2, 5, 7, 8, 9, 10, 16, 19}) {
    std::vector<uint8_t> together(static_cast<size_t>(count * kBlockSize));
    for (uint8_t& b : together) b = static_cast<uint8_t>(random());
    std::vector<uint8_t> alone = together, instructions = together;
    for (int32_t i = 0; i < count; ++i) DecryptBlockWithTables(user, rounds, alone.data() + kBlockSize * i);
    DecryptBlocks(user, rounds, together.data(), count);
    DecryptBlocksWithInstructions(user, rounds, instructions.data(), count);
    EXPECT_EQ(together, alone) << count << " blocks";
    EXPECT_EQ(instructions, alone) << count << " blocks";
  }
}

// Both key schedules in User for a random key of KeySize bytes; the rounds.
int32_t RandomKeySchedule(std::mt19937& Random, int32_t KeySize, uint8_t* User) {
  uint8_t key[kMaxKeySize];
  for (uint8_t& b : key) b = static_cast<uint8_t>(Random());
  const int32_t rounds = RoundsForKeySize(KeySize);
  ExpandEncryptionKey(key, KeySize, rounds, User);
  MakeDecryptionKey(User, rounds);
  return rounds;
}

// The one-pass chain gives what deciphering each block alone and chaining
// afterwards gives, and leaves the same chaining value, in place and between
// two buffers, with the tables and with the instructions the processor has,
// for each key size's rounds, for every count up to past two steps of
// sixteen blocks and the counts of whole pages, and at the offsets the page
// store deciphers at (its data starts 40 bytes into a page buffer). Bytes
// around the blocks stay untouched.
TEST(RijndaelCore, ChainedDecipheringIsDecipheringThenChaining) {
  std::mt19937 random(13);
  using Chained = void (*)(const uint8_t*, int32_t, const uint8_t*, uint8_t*, int32_t, uint8_t*);
  std::vector<Chained> ways = {DecryptChained, DecryptChainedWithTables};
  if (HasRoundInstructions()) ways.push_back(DecryptChainedWithInstructions);
  if (HasWideRoundInstructions()) ways.push_back(DecryptChainedWithWideInstructions);
  if (HasWide512RoundInstructions()) ways.push_back(DecryptChainedWithWide512Instructions);
  std::vector<int32_t> counts;
  for (int32_t count = 0; count <= 40; ++count) counts.push_back(count);
  for (int32_t count : {63, 64, 65, 253, 254, 255, 256, 1021}) counts.push_back(count);
  constexpr size_t Margin = 64;
  for (int32_t keySize : {16, 24, 32}) {
    uint8_t user[kUserSize] = {};
    const int32_t rounds = RandomKeySchedule(random, keySize, user);
    for (int32_t count : counts) {
      const size_t size = static_cast<size_t>(count * kBlockSize);
      std::vector<uint8_t> cipher(size), start(kBlockSize);
      for (uint8_t& b : cipher) b = static_cast<uint8_t>(random());
      for (uint8_t& b : start) b = static_cast<uint8_t>(random());
      std::vector<uint8_t> expected = cipher, expectedF = start;
      for (size_t at = 0; at < size; at += kBlockSize) {
        DecryptBlockWithTables(user, rounds, expected.data() + at);
        for (int32_t k = 0; k < kBlockSize; ++k) {
          expected[at + k] ^= expectedF[k];
          expectedF[k] ^= cipher[at + k];
        }
      }
      for (size_t way = 0; way < ways.size(); ++way) {
        for (size_t offset : {size_t(0), size_t(8), size_t(40)}) {
          for (bool inPlace : {true, false}) {
            SCOPED_TRACE(::testing::Message() << keySize << "-byte key, " << count << " blocks, way " << way
                                              << ", offset " << offset << (inPlace ? ", in place" : ", apart"));
            // Source and Dest sit Offset bytes into 64-byte aligned areas
            // with Margin bytes of a known filler on either side.
            std::vector<uint8_t> area(2 * size + 7 * Margin, 0xEE);
            const size_t first = (64 - reinterpret_cast<uintptr_t>(area.data()) % 64) % 64;
            uint8_t* source = area.data() + first + Margin + offset;
            uint8_t* apart = source + size + 2 * Margin;
            std::copy(cipher.begin(), cipher.end(), source);
            std::vector<uint8_t> f = start;
            uint8_t* dest = inPlace ? source : apart;
            ways[way](user, rounds, source, dest, count, f.data());
            EXPECT_EQ(std::vector<uint8_t>(dest, dest + size), expected);
            EXPECT_EQ(f, expectedF);
            if (!inPlace) {
              EXPECT_EQ(std::vector<uint8_t>(source, source + size), cipher);
            }
            EXPECT_EQ(std::vector<uint8_t>(dest - offset - Margin, dest), std::vector<uint8_t>(offset + Margin, 0xEE));
            EXPECT_EQ(std::vector<uint8_t>(dest + size, dest + size + Margin), std::vector<uint8_t>(Margin, 0xEE));
          }
        }
      }
    }
  }
}

// Enciphering in one run with the keys in registers gives what enciphering
// block by block with the tables gives, for each key size's rounds, in place
// and between two buffers, and its chaining value deciphers it back.
TEST(RijndaelCore, ChainedEncipheringIsChainingThenEnciphering) {
  std::mt19937 random(17);
  using Chained = void (*)(const uint8_t*, int32_t, const uint8_t*, uint8_t*, int32_t, uint8_t*);
  std::vector<Chained> ways = {EncryptChained, EncryptChainedWithTables};
  if (HasRoundInstructions()) ways.push_back(EncryptChainedWithInstructions);
  for (int32_t keySize : {16, 24, 32}) {
    uint8_t user[kUserSize] = {};
    const int32_t rounds = RandomKeySchedule(random, keySize, user);
    for (int32_t count : {0, 1, 2, 17, 253}) {
      const size_t size = static_cast<size_t>(count * kBlockSize);
      std::vector<uint8_t> plain(size), start(kBlockSize);
      for (uint8_t& b : plain) b = static_cast<uint8_t>(random());
      for (uint8_t& b : start) b = static_cast<uint8_t>(random());
      std::vector<uint8_t> expected = plain, expectedF = start;
      for (size_t at = 0; at < size; at += kBlockSize) {
        for (int32_t k = 0; k < kBlockSize; ++k) expected[at + k] ^= expectedF[k];
        EncryptBlockWithTables(user, rounds, expected.data() + at);
        for (int32_t k = 0; k < kBlockSize; ++k) expectedF[k] ^= expected[at + k];
      }
      for (size_t way = 0; way < ways.size(); ++way) {
        for (bool inPlace : {true, false}) {
          SCOPED_TRACE(::testing::Message() << keySize << "-byte key, " << count << " blocks, way " << way
                                            << (inPlace ? ", in place" : ", apart"));
          std::vector<uint8_t> source = plain, apart(size, 0xEE), f = start;
          uint8_t* dest = inPlace ? source.data() : apart.data();
          ways[way](user, rounds, source.data(), dest, count, f.data());
          EXPECT_EQ(std::vector<uint8_t>(dest, dest + size), expected);
          EXPECT_EQ(f, expectedF);
          std::vector<uint8_t> back(size), backF = start;
          DecryptChained(user, rounds, dest, back.data(), count, backF.data());
          EXPECT_EQ(back, plain);
        }
      }
    }
  }
}

TEST(RijndaelCore, RoundsFollowTheKeySize) {
  EXPECT_EQ(RoundsForKeySize(0), 10);
  EXPECT_EQ(RoundsForKeySize(16), 10);
  EXPECT_EQ(RoundsForKeySize(17), 12);
  EXPECT_EQ(RoundsForKeySize(24), 12);
  EXPECT_EQ(RoundsForKeySize(25), 14);
  EXPECT_EQ(RoundsForKeySize(32), 14);
}

}  // namespace
}  // namespace kdr::rijndael
