#include "engine/codecs/KDRSecurity.h"

#include <gtest/gtest.h>

namespace kdr {
namespace {

TEST(KDRSecurity, AlgorithmValuesAndDisplayNames) {
  struct Case {
    TKDRCryptoAlgorithm value;
    int ordinal;
    const char* name;
  } cases[] = {{TKDRCryptoAlgorithm::craRijndael_128, 0, "Rijndael_128"},
               {TKDRCryptoAlgorithm::craRijndael_256, 1, "Rijndael_256"},
               {TKDRCryptoAlgorithm::craDES_Single, 2, "DES_Single"},
               {TKDRCryptoAlgorithm::craDES_Triple, 3, "DES_Triple"},
               {TKDRCryptoAlgorithm::craBlowfish, 4, "Blowfish"},
               {TKDRCryptoAlgorithm::craTwofish_128, 5, "Twofish_128"},
               {TKDRCryptoAlgorithm::craTwofish_256, 6, "Twofish_256"},
               {TKDRCryptoAlgorithm::craSquare, 7, "Square"}};
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(c.value), c.ordinal);
    EXPECT_STREQ(KDRCryptoAlgorithmNames[c.ordinal], c.name);
  }
  EXPECT_EQ(static_cast<int>(TKDRCryptoAlgorithm::craNone), 8);
  EXPECT_EQ(sizeof(TKDRCryptoAlgorithm), 1u);  // stored in one byte
}

TEST(KDRSecurity, NewPasswordIsEmptyWithAlgorithmZero) {
  TKDRPassword p;
  EXPECT_TRUE(p.Password.empty());
  EXPECT_EQ(p.CryptoAlgorithm, TKDRCryptoAlgorithm::craRijndael_128);
}

}  // namespace
}  // namespace kdr
