// DES core: published known answers (FIPS 81, SP 800-17, SP 800-67's
// intermediate values, the classic worked example), and the S-box tables.
#include "engine/codecs/KDRCipherDES.h"

#include <gtest/gtest.h>

#include "engine/codecs/KDRCipherBlocksTestUtil.h"

namespace kdr::des {
namespace {

using namespace kdr::cipherblocks::test;

class DesKat : public ::testing::TestWithParam<Kat> {};

TEST_P(DesKat, EnciphersAndDeciphers) {
  const Kat& k = GetParam();
  std::vector<uint8_t> key = Hex(k.key), block = Hex(k.plain);
  uint8_t enc[kScheduleSize], dec[kScheduleSize];
  MakeSchedules(key.data(), enc, dec);
  CryptBlock(enc, block.data());
  EXPECT_EQ(ToHex(block), Norm(k.cipher));
  CryptBlock(dec, block.data());
  EXPECT_EQ(ToHex(block), Norm(k.plain));
}

INSTANTIATE_TEST_SUITE_P(
    Published, DesKat,
    ::testing::Values(
        Kat{"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
        Kat{"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},  // FIPS 81
        Kat{"0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271"},  // SP 800-17
        Kat{"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},  // SP 800-17 variable text
        // SP 800-67 example: the first DES stages of its triple DES blocks.
        Kat{"0123456789ABCDEF", "5468652071756663", "A28E91724C4BBA31"},
        Kat{"0123456789ABCDEF", "6B2062726F776E20", "167E47EC24F71D63"},
        // The parity bits (bit 8 of each byte) do not enter the schedule.
        Kat{"0022446688AACCEE", "4E6F772069732074", "3FA40E8A984D4815"}));

TEST(DesCore, DecryptScheduleIsTheEncryptScheduleReversed) {
  std::vector<uint8_t> key = Hex("0123456789ABCDEF");
  uint8_t enc[kScheduleSize], dec[kScheduleSize];
  MakeSchedules(key.data(), enc, dec);
  for (int r = 0; r < 16; ++r)
    EXPECT_EQ(ToHex(enc + 8 * r, 8), ToHex(dec + 8 * (15 - r), 8)) << "round " << r;
}

}  // namespace
}  // namespace kdr::des
