// The pairs of cipher and key hash of the crypto algorithms (see KDRSecurity.h).
#include "engine/codecs/KDRSecurity.h"

#include "engine/codecs/KDRCipher.h"
#include "engine/codecs/KDRCipherBlocks.h"
#include "engine/codecs/KDRCipherHash.h"
#include "engine/foundation/KDRExcept.h"
#include "platform/AnsiText.h"
#include "platform/WideText.h"

namespace kdr {

// Maps a crypto algorithm to its cipher class and key-hash class, and prepares and erases the
// password bytes they work on. The cipher choice fixes the block function, while the hash choice
// sets how much key material the password yields, so one cipher can serve two algorithms. Password
// conversion works unit by unit and shares the wiping routine with the password record, so a
// refused password is overwritten before the exception leaves.
bool KDRGetCryptoClasses(TKDRCryptoAlgorithm Algorithm, TCipherClass& CipherClass,
                         THashClass& HashClass) {
  // Cleared before the switch, so the default branch returns false with both outputs null whatever
  // the caller passed in.
  CipherClass = nullptr;
  HashClass = nullptr;
  switch (Algorithm) {
    case TKDRCryptoAlgorithm::craRijndael_128:
      CipherClass = TCipher_Rijndael::Class();
      HashClass = THash_RipeMD128::Class();
      break;
    case TKDRCryptoAlgorithm::craRijndael_256:
      // Same cipher as craRijndael_128; the longer RipeMD256 digest is what makes the key 32 bytes
      // instead of 16.
      CipherClass = TCipher_Rijndael::Class();
      HashClass = THash_RipeMD256::Class();
      break;
    case TKDRCryptoAlgorithm::craDES_Single:
      CipherClass = TCipher_1DES::Class();
      HashClass = THash_RipeMD128::Class();
      break;
    case TKDRCryptoAlgorithm::craDES_Triple:
      CipherClass = TCipher_3TDES::Class();
      HashClass = THash_RipeMD128::Class();
      break;
    case TKDRCryptoAlgorithm::craBlowfish:
      CipherClass = TCipher_Blowfish::Class();
      HashClass = THash_RipeMD256::Class();
      break;
    case TKDRCryptoAlgorithm::craTwofish_128:
      CipherClass = TCipher_Twofish::Class();
      HashClass = THash_RipeMD128::Class();
      break;
    case TKDRCryptoAlgorithm::craTwofish_256:
      CipherClass = TCipher_Twofish::Class();
      HashClass = THash_RipeMD256::Class();
      break;
    case TKDRCryptoAlgorithm::craSquare:
      CipherClass = TCipher_Square::Class();
      HashClass = THash_RipeMD128::Class();
      break;
    default:
      return false;
  }
  return true;
}

std::string KDRPasswordToAnsi(const std::string& Password) {
  const std::u16string Wide = plat::Utf8ToWide(Password);
  std::string Result;
  // Each UTF-16 unit gives at most one byte, so push_back never has to reallocate and leave a
  // partial password in a freed buffer.
  Result.reserve(Wide.size());
  for (char16_t Unit : Wide) {
    plat::AnsiChar Byte;
    if (!plat::TryWideToAnsiChar(Unit, Byte)) {
      KDRWipeSecret(Result);
      throw EKDRException(30491, "Password contains a character that the database code page cannot hold");
    }
    Result.push_back(char(uint8_t(Byte)));
  }
  return Result;
}

void KDRWipeSecret(std::string& Secret) noexcept {
  // Written through a volatile pointer so that the stores are not dropped as
  // dead before the buffer is released.
  volatile char* Bytes = Secret.data();
  // Must run before clear(), which sets the size to 0 and would leave this loop nothing to
  // overwrite.
  for (size_t i = 0; i < Secret.size(); ++i) Bytes[i] = 0;
  Secret.clear();
}

void KDRWipePassword(TKDRPassword& Password) noexcept { KDRWipeSecret(Password.Password); }

}  // namespace kdr
