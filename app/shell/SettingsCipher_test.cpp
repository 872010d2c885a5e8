// Tests of the settings cipher: RC5 against the published vector, fixed
// vectors of whole enciphered values, and the round trip.
#include "app/shell/SettingsCipher.h"

#include <gtest/gtest.h>

namespace qbx {
namespace {

TEST(SettingsCipher, Rc5ZeroKeyVector) {
  uint8_t key[16] = {}, block[8] = {}, out[8];
  TRC5(key, sizeof key).EncryptECB(block, out);
  const uint8_t expected[8] = {0x21, 0xA5, 0xDB, 0xEE, 0x15, 0x4B, 0x8F, 0x6D};
  EXPECT_EQ(0, memcmp(out, expected, 8));
}

// These fix the key derivation, the default initial block (0xFF bytes
// enciphered once), the feedback and the Base64 text together.
TEST(SettingsCipher, FixedVectors) {
  EXPECT_EQ(EncryptSetting("decoy", "qbx-decoy-k1"), "FTJ9jihlNgn20w==");
  EXPECT_EQ(EncryptSetting("Пароль 1", "passphrase12"), "UKlpcCGZOgpTDcdGjnYQww==");
  EXPECT_EQ(DecryptSetting("UKlpcCGZOgpTDcdGjnYQww==", "passphrase12"), "Пароль 1");
}

TEST(SettingsCipher, RoundTripEmptyAndWrongPassphrase) {
  for (std::string v : {"a", "secret with spaces", "日本語 ünï"}) {
    EXPECT_EQ(DecryptSetting(EncryptSetting(v, SettingsPassphrase2()), SettingsPassphrase2()), v);
    EXPECT_NE(DecryptSetting(EncryptSetting(v, SettingsPassphrase1()), SettingsPassphrase2()), v);
  }
  EXPECT_EQ(EncryptSetting("", "p"), "");
  EXPECT_EQ(EncryptSetting("v", ""), "");
  EXPECT_EQ(DecryptSetting("", "p"), "");
  EXPECT_EQ(SettingsPassphrase1().size(), 12u);
  EXPECT_EQ(SettingsPassphrase2().size(), 12u);
  EXPECT_NE(SettingsPassphrase1(), SettingsPassphrase2());
}

}  // namespace
}  // namespace qbx
