// PdfSecurity: the standard security handler of PDF with 256-bit AES
// (ISO 32000-2, revision 6): the encryption dictionary made from a user
// and an owner password and the permissions, the enciphering of strings and
// streams, and for reading back, opening such a dictionary with a password.
//
// The encryption dictionary (all strings as bytes):
//   /Filter /Standard  /V 5  /R 6  /Length 256
//   /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >>
//   /StmF /StdCF  /StrF /StdCF
//   /U  48 bytes: hash(user password, validation salt) (32), validation salt (8), key salt (8)
//   /UE 32 bytes: the file key enciphered with hash(user password, key salt), AES-256-CBC, zero IV
//   /O  48 bytes: hash(owner password, validation salt, U) (32), validation salt (8), key salt (8)
//   /OE 32 bytes: the file key enciphered with hash(owner password, key salt, U)
//   /P  the permission bits as a signed 32-bit integer
//   /Perms 16 bytes, AES-256-ECB with the file key: P (4, little-endian),
//          FF FF FF FF, "T" or "F" for EncryptMetadata, "adb", 4 random bytes
//   /EncryptMetadata true or false
// A string or stream is stored as a random 16-byte IV followed by its bytes
// enciphered with AES-256-CBC under the file key, padded as PKCS #7.
//
// Passwords are UTF-8, cut to their first 127 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pdf/PdfObjects.h"

namespace plat::pdf {

// The permission bits of /P (bit 1 is the lowest).
enum TPdfPermission : uint32_t {
  pdfPrint = 1u << 2,             // bit 3
  pdfModifyContents = 1u << 3,    // bit 4
  pdfCopy = 1u << 4,              // bit 5
  pdfModifyAnnotations = 1u << 5, // bit 6
  pdfFillForms = 1u << 8,         // bit 9
  pdfExtract = 1u << 9,           // bit 10
  pdfAssemble = 1u << 10,         // bit 11
  pdfPrintHigh = 1u << 11,        // bit 12
};
inline constexpr uint32_t kPdfAllPermissions = pdfPrint | pdfModifyContents | pdfCopy | pdfModifyAnnotations |
                                               pdfFillForms | pdfExtract | pdfAssemble | pdfPrintHigh;

class TPdfSecurity {
public:
  // A new handler with a fresh random file key. Permissions: TPdfPermission
  // bits; the bits the format reserves are set as it asks.
  static TPdfSecurity Create(std::string_view UserPassword, std::string_view OwnerPassword, uint32_t Permissions,
                             bool EncryptMetadata = true);
  // Opens the handler of an encryption dictionary with Password, tried as
  // the user's and then as the owner's; nullopt when it is neither or the
  // dictionary is not one of revision 6. Owner tells which one it was.
  static std::optional<TPdfSecurity> Open(const TPdfObject& Dictionary, std::string_view Password, bool& Owner);

  TPdfObject Dictionary() const;
  // P as stored: the permissions with the reserved bits.
  int32_t P() const { return static_cast<int32_t>(FP); }
  std::string Encrypt(std::string_view Plain) const;
  // Raises TPdfError when Stored is not a whole enciphered value.
  std::string Decrypt(std::string_view Stored) const;

private:
  std::array<uint8_t, 32> FKey{};
  std::string FU, FUE, FO, FOE, FPerms;
  uint32_t FP = 0;
  bool FEncryptMetadata = true;
};

// The hash of revision 6 (algorithm 2.B): Password with Salt and, for the
// owner's, the 48 bytes of U; 32 bytes.
std::string PdfHashR6(std::string_view Password, std::string_view Salt, std::string_view UserKey);

}  // namespace plat::pdf
