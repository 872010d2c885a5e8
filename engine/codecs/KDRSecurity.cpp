// The pairs of cipher and key hash of the crypto algorithms (see KDRSecurity.h).
#include "engine/codecs/KDRSecurity.h"

#include "engine/codecs/KDRCipher.h"
#include "engine/codecs/KDRCipherBlocks.h"
#include "engine/codecs/KDRCipherHash.h"

namespace kdr {

bool KDRGetCryptoClasses(TKDRCryptoAlgorithm Algorithm, TCipherClass& CipherClass,
                         THashClass& HashClass) {
  CipherClass = nullptr;
  HashClass = nullptr;
  switch (Algorithm) {
    case TKDRCryptoAlgorithm::craRijndael_128:
      CipherClass = TCipher_Rijndael::Class();
      HashClass = THash_RipeMD128::Class();
      break;
    case TKDRCryptoAlgorithm::craRijndael_256:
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

}  // namespace kdr
