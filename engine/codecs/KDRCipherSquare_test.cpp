// Square core: the S-box against its algebraic form, and the published known
// answers of the reference implementation.
#include "engine/codecs/KDRCipherSquare.h"

#include <gtest/gtest.h>

#include "engine/codecs/KDRCipherBlocksTestUtil.h"

namespace kdr::square {
namespace {

using namespace kdr::cipherblocks::test;

uint8_t Inverse(uint8_t x) {
  if (x == 0) return 0;
  for (int y = 1; y < 256; ++y)
    if (GMul(x, uint8_t(y)) == 1) return uint8_t(y);
  return 0;
}

// The S-box is inversion in GF(2^8) followed by an affine map: so
// x -> S(inverse(x)) xor S(0) is linear over GF(2). A single wrong table entry
// breaks that.
TEST(SquareCore, SBoxIsAnAffineMapOfTheInverse) {
  uint8_t linear[256];
  for (int x = 0; x < 256; ++x) linear[x] = ForwardS(Inverse(uint8_t(x))) ^ ForwardS(0);
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) ASSERT_EQ(linear[a ^ b], linear[a] ^ linear[b]) << a << " " << b;
  for (int x = 0; x < 256; ++x) EXPECT_EQ(InverseS(ForwardS(uint8_t(x))), x);
}

class SquareKat : public ::testing::TestWithParam<Kat> {};

TEST_P(SquareKat, EnciphersAndDeciphers) {
  const Kat& k = GetParam();
  std::vector<uint8_t> key = Hex(k.key), block = Hex(k.plain);
  uint8_t user[kUserSize];
  ExpandKey(key.data(), int32_t(key.size()), user);
  EncryptBlock(user, block.data());
  EXPECT_EQ(ToHex(block), Norm(k.cipher));
  DecryptBlock(user, block.data());
  EXPECT_EQ(ToHex(block), Norm(k.plain));
}

INSTANTIATE_TEST_SUITE_P(
    Published, SquareKat,
    ::testing::Values(Kat{"000102030405060708090A0B0C0D0E0F", "000102030405060708090A0B0C0D0E0F",
                          "7C3491D94994E70F0EC2E7A5CCB5A14F"},
                      Kat{"80000000000000000000000000000000", "0F1E2D3C4B5A69788796A5B4C3D2E1F0",
                          "FFD90E8A92A1B025108168714F7923F7"},
                      Kat{"80000000000000000000000000000000", "00000000000000000000000000000000",
                          "05F8AAFDEFB4F5F9C751E5B36C8A37D8"}));

}  // namespace
}  // namespace kdr::square
