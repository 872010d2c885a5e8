// SettingsCipher: the cipher of the two enciphered settings values (the decoy
// password and the proxy password). RC5 with 32-bit words, 12 rounds and a
// 16-byte key; the key is the MD5 digest of the passphrase's UTF-16LE bytes;
// 8-bit cipher feedback over the value's UTF-16LE bytes, starting from the
// default initial block, which is eight 0xFF bytes enciphered once with the
// key; the enciphered bytes are kept as Base64 text.
//
// This only keeps the values from being read at a glance: the passphrases are
// part of the build, so anyone with the program can decipher them. The
// settings files are therefore written readable by their owner alone.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qbx {

// RC5-32/12 on one 8-byte block (words little-endian).
class TRC5 {
public:
  explicit TRC5(const uint8_t* Key, size_t KeySize);
  void EncryptECB(const uint8_t In[8], uint8_t Out[8]) const;

private:
  static constexpr int NumRounds = 12;
  std::array<uint32_t, 2 * NumRounds + 2> FKeyData{};
};

// The value enciphered as Base64 text; empty when Value or Passphrase is empty.
std::string EncryptSetting(const std::string& Value, const std::string& Passphrase);
// The reverse; a value enciphered with another passphrase gives unreadable text.
std::string DecryptSetting(const std::string& Value, const std::string& Passphrase);

// The two passphrases of this build (12 characters each).
const std::string& SettingsPassphrase1();
const std::string& SettingsPassphrase2();

}  // namespace qbx
