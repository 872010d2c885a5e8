// The engine's crypto algorithms: the enumeration that a database file records
// in one byte, the password record that travels with it, the algorithms'
// display names, and the cipher and key-hash class of each algorithm.
#pragma once

#include <cstdint>
#include <string>

namespace kdr {

struct TCipherClassInfo;
struct THashClassInfo;

enum class TKDRCryptoAlgorithm : uint8_t {
  craRijndael_128,
  craRijndael_256,
  craDES_Single,
  craDES_Triple,
  craBlowfish,
  craTwofish_128,
  craTwofish_256,
  craSquare,
  craNone
};

// A database's password and crypto algorithm. The password holds the bytes
// of the user's password in the system's ANSI code page; a database is
// enciphered only when it is not empty.
struct TKDRPassword {
  std::string Password;
  TKDRCryptoAlgorithm CryptoAlgorithm = TKDRCryptoAlgorithm::craRijndael_128;
};

// Display names of the algorithms 0 to 7 (craNone has none).
inline constexpr const char* KDRCryptoAlgorithmNames[8] = {
    "Rijndael_128", "Rijndael_256", "DES_Single",  "DES_Triple",
    "Blowfish",     "Twofish_128",  "Twofish_256", "Square"};

// The cipher class and the hash class that makes its key from the password,
// for the algorithms 0 to 7. False, with both set to none, for craNone and
// any other value (such data is not enciphered).
bool KDRGetCryptoClasses(TKDRCryptoAlgorithm Algorithm, const TCipherClassInfo*& CipherClass,
                         const THashClassInfo*& HashClass);

// A password typed as UTF-8 in the bytes the database file keys its cipher
// from (the ANSI code page). A character the code page cannot hold would turn
// into "?", so that different passwords opened one file: such a password is
// refused with 30491 "Password contains a character that the database code
// page cannot hold".
std::string KDRPasswordToAnsi(const std::string& Password);

// Overwrites the bytes of a secret before it is released, then empties it.
void KDRWipeSecret(std::string& Secret) noexcept;
void KDRWipePassword(TKDRPassword& Password) noexcept;

}  // namespace kdr
