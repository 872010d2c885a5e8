// Twofish core: the keyed tables and the block transforms with subkeys
// composed by the standard's rule (K[2i+1] = ROL(A + 2B, 9)) against the
// published known answers, and the published subkeys of the zero key.
#include "engine/codecs/KDRCipherTwofish.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/codecs/KDRCipherBlocksWords.h"
#include "engine/codecs/KDRCipherBlocksTestUtil.h"

namespace kdr::twofish {
namespace {

using namespace kdr::cipherblocks::test;
using kdr::cipherblocks::Load32;
using kdr::cipherblocks::Rol32;
using kdr::cipherblocks::Store32;

// The standard key schedule, built here from the core's parts so that
// the tables, h and the rounds can be checked against published results.
std::vector<uint8_t> StandardSchedule(const std::vector<uint8_t>& key) {
  std::vector<uint8_t> user(kUserSize);
  const int32_t n = int32_t(key.size());
  MakeTables(key.data(), n, user.data());
  for (int i = 0; i < 20; ++i) {
    uint32_t a, b;
    SubkeyHalves(key.data(), n, i, a, b);
    Store32(user.data() + 8 * i, a + b);
    Store32(user.data() + 8 * i + 4, Rol32(a + 2 * b, 9));
  }
  return user;
}

class TwofishStandardKat : public ::testing::TestWithParam<Kat> {};

TEST_P(TwofishStandardKat, EnciphersAndDeciphers) {
  const Kat& k = GetParam();
  std::vector<uint8_t> key = Hex(k.key), block = Hex(k.plain);
  std::vector<uint8_t> user = StandardSchedule(key);
  EncryptBlock(user.data(), block.data());
  EXPECT_EQ(ToHex(block), Norm(k.cipher));
  DecryptBlock(user.data(), block.data());
  EXPECT_EQ(ToHex(block), Norm(k.plain));
}

// The Twofish paper's ecb_ival and ecb_tbl files.
INSTANTIATE_TEST_SUITE_P(
    Published, TwofishStandardKat,
    ::testing::Values(
        Kat{"00000000000000000000000000000000", "00000000000000000000000000000000",
            "9F589F5CF6122C32B6BFEC2F2AE8C35A"},
        Kat{"9F589F5CF6122C32B6BFEC2F2AE8C35A", "D491DB16E7B1C39E86CB086B789F5419",
            "019F9809DE1711858FAAC3A3BA20FBC3"},
        Kat{"000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
            "EFA71F788965BD4453F860178FC19101"},
        Kat{"0123456789ABCDEFFEDCBA98765432100011223344556677", "00000000000000000000000000000000",
            "CFD1D2E5A9BE9CDF501F13B892BD2248"},
        Kat{"88B2B2706B105E36B446BB6D731A1E88EFA71F788965BD44", "39DA69D6BA4997D585B6DC073CA341B2",
            "182B02D81497EA45F9DAACDC29193A65"},
        Kat{"0000000000000000000000000000000000000000000000000000000000000000",
            "00000000000000000000000000000000", "57FF739D4DC92C1BD7FC01700CC8216F"},
        Kat{"0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF",
            "00000000000000000000000000000000", "37527BE0052334B89F0CFCCAE87CFA20"}));

TEST(TwofishCore, ZeroKeySubkeysMatchThePublishedValues) {
  std::vector<uint8_t> user = StandardSchedule(std::vector<uint8_t>(16, 0));
  const uint32_t published[8] = {0x52C54DDE, 0x11F0626D, 0x7CAC9D4A, 0x4D1B4AAA,
                                 0xB7B83A10, 0x1E7D0BEB, 0xEE9C341F, 0xCFE14BE4};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Load32(user.data() + 4 * i), published[i]) << "K[" << i << "]";
}

TEST(TwofishCore, KeyLengthsRoundUpToTheThreeSizes) {
  EXPECT_EQ(KeyLengthFor(0), 16);
  EXPECT_EQ(KeyLengthFor(16), 16);
  EXPECT_EQ(KeyLengthFor(17), 24);
  EXPECT_EQ(KeyLengthFor(24), 24);
  EXPECT_EQ(KeyLengthFor(25), 32);
  EXPECT_EQ(KeyLengthFor(32), 32);
}

}  // namespace
}  // namespace kdr::twofish
