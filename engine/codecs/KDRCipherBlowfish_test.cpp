// Blowfish core: the initial boxes against published words of pi, and the
// published known answers of the algorithm's author (ECB table and the
// variable key length table).
#include "engine/codecs/KDRCipherBlowfish.h"

#include <gtest/gtest.h>

#include "engine/codecs/KDRCipherBlocksTestUtil.h"

namespace kdr::blowfish {
namespace {

using namespace kdr::cipherblocks::test;

// Both ends of the P-array and of the S-box table are sampled, so a word dropped or inserted
// inside either one shows up as a wrong last entry. A single wrong word in between is left to the
// known answers below.
TEST(BlowfishCore, InitialBoxesAreTheDigitsOfPi) {
  EXPECT_EQ(kInitialP[0], 0x243F6A88u);
  EXPECT_EQ(kInitialP[1], 0x85A308D3u);
  EXPECT_EQ(kInitialP[17], 0x8979FB1Bu);
  EXPECT_EQ(kInitialS[0][0], 0xD1310BA6u);
  EXPECT_EQ(kInitialS[3][255], 0x3AC372E6u);
}

class BlowfishKat : public ::testing::TestWithParam<Kat> {};

// The block is transformed in place: deciphering starts from the ciphertext that EncryptBlock left
// there and must give back the plaintext under the same schedule. A failed first check therefore
// does not stop the round trip from being tested.
TEST_P(BlowfishKat, EnciphersAndDeciphers) {
  const Kat& k = GetParam();
  std::vector<uint8_t> key = Hex(k.key), block = Hex(k.plain);
  std::vector<uint8_t> user(kUserSize);
  // The key length comes from the hex text, so the same body serves keys of 1 to 24 bytes.
  // ExpandKey repeats short keys: F0 alone gives 0xF0F0F0F0 for each P word, while F0E1D2 gives
  // 0xF0E1D2F0, then 0xE1D2F0E1.
  ExpandKey(key.data(), int32_t(key.size()), user.data());
  EncryptBlock(user.data(), block.data());
  EXPECT_EQ(ToHex(block), Norm(k.cipher));
  DecryptBlock(user.data(), block.data());
  EXPECT_EQ(ToHex(block), Norm(k.plain));
}

// These keys have 8 bytes, so the 72 bytes of the P-array take exactly nine passes over the key.
INSTANTIATE_TEST_SUITE_P(
    EcbTable, BlowfishKat,
    ::testing::Values(Kat{"0000000000000000", "0000000000000000", "4EF997456198DD78"},
                      Kat{"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
                      Kat{"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
                      Kat{"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
                      Kat{"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
                      Kat{"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"}));

// Variable key length: data FEDCBA9876543210 under the leading bytes of
// F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677.
INSTANTIATE_TEST_SUITE_P(
    KeyLengths, BlowfishKat,
    ::testing::Values(Kat{"F0", "FEDCBA9876543210", "F9AD597C49DB005E"},
                      Kat{"F0E1D2", "FEDCBA9876543210", "E9C2B70A1BC65CF3"},
                      Kat{"F0E1D2C3B4A59687", "FEDCBA9876543210", "E87A244E2CC85E82"},
                      Kat{"F0E1D2C3B4A5968778695A", "FEDCBA9876543210", "3A833C9AFFC537F6"},
                      Kat{"F0E1D2C3B4A5968778695A4B3C2D1E0F", "FEDCBA9876543210",
                          "93142887EE3BE15C"},
                      Kat{"F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677", "FEDCBA9876543210",
                          "05044B62FA52D080"}));

}  // namespace
}  // namespace kdr::blowfish
