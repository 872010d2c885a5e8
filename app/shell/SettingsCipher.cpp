// SettingsCipher: RC5, the key from the passphrase, CFB-8 and Base64.
#include "app/shell/SettingsCipher.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <cstring>

#include "platform/WideText.h"

#ifndef QBX_SETTINGS_PASSPHRASE1
// A build may define this macro itself; the text here is used only when it does not. The tests
// require 12 characters and a value different from the other passphrase.
#define QBX_SETTINGS_PASSPHRASE1 "qbx-decoy-k1"
#endif
#ifndef QBX_SETTINGS_PASSPHRASE2
#define QBX_SETTINGS_PASSPHRASE2 "qbx-proxy-k2"
#endif

namespace qbx {
namespace {

uint32_t Rotl(uint32_t v, uint32_t n) {
  n &= 31;
  // A count of 0 returns early, because shifting a 32-bit value by 32 is undefined in C++.
  return n ? (v << n) | (v >> (32 - n)) : v;
}

uint32_t Load32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Store32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The cipher set up from a passphrase, with its feedback register at the default initial block.
class TSettingsCipher {
public:
  // FCipher is declared before FCV, so the key table is ready when the body enciphers the initial
  // block. The temporary key array lives until the TRC5 constructor has read it.
  explicit TSettingsCipher(const std::string& Passphrase) : FCipher(Key(Passphrase).data(), 16) {
    uint8_t ones[8];
    std::memset(ones, 0xFF, sizeof ones);
    FCipher.EncryptECB(ones, FCV);
  }

  void Encrypt(QByteArray& Data) { Run(Data, true); }
  void Decrypt(QByteArray& Data) { Run(Data, false); }

private:
  static std::array<uint8_t, 16> Key(const std::string& Passphrase) {
    std::u16string wide = plat::Utf8ToWide(Passphrase);
    QByteArray bytes;
    for (char16_t u : wide) {
      // The low byte goes first whatever the host's byte order: "a" gives 61 00.
      bytes.append(static_cast<char>(u & 0xFF));
      bytes.append(static_cast<char>(u >> 8));
    }
    QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
    std::array<uint8_t, 16> key{};
    std::memcpy(key.data(), digest.constData(), 16);
    return key;
  }

  void Run(QByteArray& Data, bool Encrypting) {
    for (qsizetype i = 0; i < Data.size(); ++i) {
      uint8_t block[8];
      // Both directions encipher the register and use its first output byte as the mask, so no RC5
      // decryption is needed.
      FCipher.EncryptECB(FCV, block);
      auto in = static_cast<uint8_t>(Data[i]);
      auto out = static_cast<uint8_t>(in ^ block[0]);
      std::memmove(FCV, FCV + 1, 7);
      // The register takes in the enciphered byte in both directions: the result when enciphering,
      // the input when deciphering. With anything else the two sides would drift apart after the
      // first byte.
      FCV[7] = Encrypting ? out : in;
      Data[i] = static_cast<char>(out);
    }
  }

  TRC5 FCipher;
  uint8_t FCV[8];
};

}  // namespace

TRC5::TRC5(const uint8_t* Key, size_t KeySize) {
  // A 16-byte key gives 4 words; an empty key counts as one zero word, so that j is never reduced
  // modulo 0.
  const size_t words = KeySize == 0 ? 1 : (KeySize + 3) / 4;
  std::array<uint32_t, 64> L{};
  for (size_t i = 0; i < KeySize && i < 256; ++i) L[i / 4] |= uint32_t(Key[i]) << (8 * (i % 4));
  FKeyData[0] = 0xB7E15163u;
  for (size_t i = 1; i < FKeyData.size(); ++i) FKeyData[i] = FKeyData[i - 1] + 0x9E3779B9u;
  const size_t t = FKeyData.size();
  // With 26 table words and 4 key words this is 78 steps: three passes over the table.
  const size_t k = 3 * (words > t ? words : t);
  uint32_t A = 0, B = 0;
  for (size_t s = 0, i = 0, j = 0; s < k; ++s) {
    A = FKeyData[i] = Rotl(FKeyData[i] + A + B, 3);
    B = L[j] = Rotl(L[j] + A + B, A + B);
    i = (i + 1) % t;
    j = (j + 1) % words;
  }
}

void TRC5::EncryptECB(const uint8_t In[8], uint8_t Out[8]) const {
  uint32_t A = Load32(In) + FKeyData[0];
  uint32_t B = Load32(In + 4) + FKeyData[1];
  // Round 1 uses table words 2 and 3, round 12 words 24 and 25. B must use the A just computed.
  for (int i = 1; i <= NumRounds; ++i) {
    A = Rotl(A ^ B, B) + FKeyData[2 * i];
    B = Rotl(B ^ A, A) + FKeyData[2 * i + 1];
  }
  Store32(Out, A);
  Store32(Out + 4, B);
}

std::string EncryptSetting(const std::string& Value, const std::string& Passphrase) {
  if (Value.empty() || Passphrase.empty()) return {};
  std::u16string wide = plat::Utf8ToWide(Value);
  QByteArray data;
  for (char16_t u : wide) {
    data.append(static_cast<char>(u & 0xFF));
    data.append(static_cast<char>(u >> 8));
  }
  // Each value needs a new cipher object, since Run leaves the feedback register changed.
  TSettingsCipher(Passphrase).Encrypt(data);
  return data.toBase64().toStdString();
}

std::string DecryptSetting(const std::string& Value, const std::string& Passphrase) {
  if (Value.empty() || Passphrase.empty()) return {};
  QByteArray data = QByteArray::fromBase64(QByteArray::fromStdString(Value));
  TSettingsCipher(Passphrase).Decrypt(data);
  std::u16string wide;
  // An odd last byte is dropped, as it makes no whole UTF-16 unit.
  for (qsizetype i = 0; i + 1 < data.size(); i += 2)
    wide.push_back(static_cast<char16_t>(static_cast<uint8_t>(data[i]) | static_cast<uint8_t>(data[i + 1]) << 8));
  return plat::WideToUtf8(wide);
}

const std::string& SettingsPassphrase1() {
  static const std::string p = QBX_SETTINGS_PASSPHRASE1;
  return p;
}

const std::string& SettingsPassphrase2() {
  static const std::string p = QBX_SETTINGS_PASSPHRASE2;
  return p;
}

}  // namespace qbx
