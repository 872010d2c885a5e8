// PdfSecurity: the AES-256 standard security handler, on OpenSSL's digests
// and AES and its random source.
#include "platform/pdf/PdfSecurity.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace plat::pdf {
namespace {

// Derives keys from passwords and enciphers PDF values with them. One random file key serves all
// strings and streams; a password merely unwraps it. Each password is hashed with two salts, one
// hash to check it and the other to wrap the key. Create wraps the key for both passwords and Open
// recovers it from either, so Encrypt and Decrypt need a handler that came from one of these.
// Failures of OpenSSL are raised as TPdfError.
constexpr size_t kMaxPassword = 127;
// Bits 7, 8 and 13 to 32 are set, bits 1 and 2 clear (revision 6).
constexpr uint32_t kReservedBits = 0xFFFFF0C0u;

// Counts bytes, not characters, so a UTF-8 character may be split; as creating and opening both
// hash through here, the cut is the same on both sides.
std::string Cut(std::string_view Password) { return std::string(Password.substr(0, kMaxPassword)); }

// Raises rather than hand out the zero-filled buffer as a key, salt or IV.
std::string Random(size_t Count) {
  std::string out(Count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(Count)) != 1)
    throw TPdfError("no random bytes for the PDF encryption");
  return out;
}

// The result is as long as the digest: 32, 48 or 64 bytes for the three that PdfHashR6 uses.
std::string Digest(const EVP_MD* Md, std::string_view Data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(Data.data(), Data.size(), out, &size, Md, nullptr) != 1) throw TPdfError("PDF digest failed");
  return std::string(reinterpret_cast<char*>(out), size);
}

// Lets unique_ptr free the context on the paths that throw, too.
struct TCtxFree {
  void operator()(EVP_CIPHER_CTX* C) const { EVP_CIPHER_CTX_free(C); }
};

// AES on Data with Key and Iv (empty for ECB); Padding as PKCS #7.
std::string Aes(const EVP_CIPHER* Cipher, bool Encrypt, std::string_view Key, std::string_view Iv,
                std::string_view Data, bool Padding) {
  std::unique_ptr<EVP_CIPHER_CTX, TCtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx ||
      EVP_CipherInit_ex(ctx.get(), Cipher, nullptr, reinterpret_cast<const unsigned char*>(Key.data()),
                        Iv.empty() ? nullptr : reinterpret_cast<const unsigned char*>(Iv.data()), Encrypt ? 1 : 0) != 1)
    throw TPdfError("PDF cipher set-up failed");
  // With padding off, Data must be a multiple of 16 bytes long, or the final step fails.
  EVP_CIPHER_CTX_set_padding(ctx.get(), Padding ? 1 : 0);
  // Padding adds at most one block of 16 bytes, so 32 spare bytes are enough.
  std::string out(Data.size() + 32, '\0');
  int n = 0, tail = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  // The final step can write a block that the update held back, hence the offset n and the size n
  // + tail. When deciphering with padding, it also fails on padding that is not valid.
  if (EVP_CipherUpdate(ctx.get(), o, &n, reinterpret_cast<const unsigned char*>(Data.data()),
                       static_cast<int>(Data.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), o + n, &tail) != 1)
    throw TPdfError("PDF value could not be enciphered or deciphered");
  out.resize(static_cast<size_t>(n + tail));
  return out;
}

// Min guards the fixed positions that Open cuts from these strings; a longer string is accepted
// and trimmed there.
std::string Bytes(const TPdfObject& Dict, std::string_view Key, size_t Min) {
  const TPdfObject* v = Dict.Get(Key);
  if (!v || v->Kind != TPdfKind::String || v->Text.size() < Min) throw TPdfError("PDF encryption entry missing");
  return v->Text;
}

}  // namespace

std::string PdfHashR6(std::string_view Password, std::string_view Salt, std::string_view UserKey) {
  const std::string pw = Cut(Password);
  std::string k = Digest(EVP_sha256(), pw + std::string(Salt) + std::string(UserKey));
  std::string e;
  // At least 64 rounds, then on until the last byte of E is at most i - 32. After 64 rounds a last
  // byte of 32 ends the loop and 33 does not; at i = 287 the bound is 255, so it always ends. The
  // test of i comes first because e is still empty at the start.
  for (int i = 0; i < 64 || static_cast<unsigned char>(e.back()) > i - 32; ++i) {
    std::string once = pw + k + std::string(UserKey);
    std::string k1;
    k1.reserve(once.size() * 64);
    // 64 copies make the length a multiple of 64 whatever the password's length, so AES can run
    // without padding.
    for (int r = 0; r < 64; ++r) k1 += once;
    // The first half of these 32 bytes is the key and the second the IV; k is never shorter, as
    // SHA-256 is the smallest digest used.
    e = Aes(EVP_aes_128_cbc(), true, std::string_view(k).substr(0, 16), std::string_view(k).substr(16, 16), k1, false);
    // The first 16 bytes of E as a number modulo 3: 256 is 1 modulo 3, so the sum of the bytes.
    unsigned sum = 0;
    for (int b = 0; b < 16; ++b) sum += static_cast<unsigned char>(e[static_cast<size_t>(b)]);
    // A sum of 383, for example, leaves 2 and picks SHA-512.
    const EVP_MD* md = sum % 3 == 0 ? EVP_sha256() : sum % 3 == 1 ? EVP_sha384() : EVP_sha512();
    k = Digest(md, e);
  }
  // The last digest may have 48 or 64 bytes; an AES-256 key takes 32.
  return k.substr(0, 32);
}

TPdfSecurity TPdfSecurity::Create(std::string_view UserPassword, std::string_view OwnerPassword, uint32_t Permissions,
                                  bool EncryptMetadata) {
  TPdfSecurity s;
  const std::string key = Random(32);
  std::copy(key.begin(), key.end(), s.FKey.begin());
  s.FEncryptMetadata = EncryptMetadata;
  // Bits outside the known permissions are dropped before the reserved ones are set: pdfPrint
  // alone, 4, gives 0xFFFFF0C4.
  s.FP = (Permissions & kPdfAllPermissions) | kReservedBits;
  const std::string zeroIv(16, '\0');

  const std::string uSalts = Random(16);
  // 32 bytes of hash and 16 of salts make the 48 of U; the first salt is for checking the
  // password.
  s.FU = PdfHashR6(UserPassword, uSalts.substr(0, 8), "") + uSalts;
  // The second salt gives another hash, so the one stored in U does not reveal the key that wraps
  // the file key. The 32 bytes of key are two whole blocks and need no padding.
  s.FUE = Aes(EVP_aes_256_cbc(), true, PdfHashR6(UserPassword, uSalts.substr(8, 8), ""), zeroIv, key, false);

  const std::string oSalts = Random(16);
  // U goes into the owner's hashes, so FU must be complete before this and may not change
  // afterwards.
  s.FO = PdfHashR6(OwnerPassword, oSalts.substr(0, 8), s.FU) + oSalts;
  s.FOE = Aes(EVP_aes_256_cbc(), true, PdfHashR6(OwnerPassword, oSalts.substr(8, 8), s.FU), zeroIv, key, false);

  std::string perms(16, '\0');
  // Lowest byte first: 0xFFFFF0C4 is stored as C4 F0 FF FF.
  for (int i = 0; i < 4; ++i) perms[static_cast<size_t>(i)] = static_cast<char>((s.FP >> (8 * i)) & 0xFF);
  for (int i = 4; i < 8; ++i) perms[static_cast<size_t>(i)] = '\xFF';
  perms[8] = EncryptMetadata ? 'T' : 'F';
  perms.replace(9, 3, "adb");
  perms.replace(12, 4, Random(4));
  s.FPerms = Aes(EVP_aes_256_ecb(), true, key, "", perms, false);
  return s;
}

// An unsupported revision or a wrong password gives nullopt and leaves Owner as it was; missing or
// short entries and a failed permission check raise TPdfError.
std::optional<TPdfSecurity> TPdfSecurity::Open(const TPdfObject& Dictionary, std::string_view Password, bool& Owner) {
  const TPdfObject* r = Dictionary.Get("R");
  const TPdfObject* v = Dictionary.Get("V");
  if (!r || r->AsInt() != 6 || !v || v->AsInt() != 5) return std::nullopt;
  TPdfSecurity s;
  s.FU = Bytes(Dictionary, "U", 48).substr(0, 48);
  s.FO = Bytes(Dictionary, "O", 48).substr(0, 48);
  s.FUE = Bytes(Dictionary, "UE", 32).substr(0, 32);
  s.FOE = Bytes(Dictionary, "OE", 32).substr(0, 32);
  s.FPerms = Bytes(Dictionary, "Perms", 16).substr(0, 16);
  const TPdfObject* p = Dictionary.Get("P");
  if (!p || !p->AsInt()) throw TPdfError("PDF encryption entry missing");
  // The conversion keeps the low 32 bits, so -4 becomes 0xFFFFFFFC.
  s.FP = static_cast<uint32_t>(*p->AsInt());
  const TPdfObject* meta = Dictionary.Get("EncryptMetadata");
  // A missing entry, or one that is not a boolean, counts as true.
  s.FEncryptMetadata = !meta || meta->Kind != TPdfKind::Bool || meta->Bool;
  const std::string zeroIv(16, '\0');
  std::string key;
  // The owner's hash is tried first, so a password that fits both opens as the owner's.
  if (PdfHashR6(Password, s.FO.substr(32, 8), s.FU) == s.FO.substr(0, 32)) {
    Owner = true;
    key = Aes(EVP_aes_256_cbc(), false, PdfHashR6(Password, s.FO.substr(40, 8), s.FU), zeroIv, s.FOE, false);
  } else if (PdfHashR6(Password, s.FU.substr(32, 8), "") == s.FU.substr(0, 32)) {
    Owner = false;
    key = Aes(EVP_aes_256_cbc(), false, PdfHashR6(Password, s.FU.substr(40, 8), ""), zeroIv, s.FUE, false);
  } else {
    return std::nullopt;
  }
  std::copy(key.begin(), key.end(), s.FKey.begin());
  // Perms must decipher to the stored P and the marker, else the dictionary was altered.
  const std::string perms = Aes(EVP_aes_256_ecb(), false, key, "", s.FPerms, false);
  uint32_t stored = 0;
  // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended over the higher
  // bits.
  for (int i = 0; i < 4; ++i) stored |= static_cast<uint32_t>(static_cast<unsigned char>(perms[static_cast<size_t>(i)])) << (8 * i);
  if (perms.substr(9, 3) != "adb" || stored != s.FP) throw TPdfError("PDF permissions do not match their check");
  return s;
}

TPdfObject TPdfSecurity::Dictionary() const {
  TPdfObject d = TPdfObject::MakeDict();
  d.Set("Filter", TPdfObject::MakeName("Standard"));
  d.Set("V", TPdfObject::MakeInt(5));
  d.Set("R", TPdfObject::MakeInt(6));
  d.Set("Length", TPdfObject::MakeInt(256));
  TPdfObject stdcf = TPdfObject::MakeDict();
  stdcf.Set("AuthEvent", TPdfObject::MakeName("DocOpen"));
  stdcf.Set("CFM", TPdfObject::MakeName("AESV3"));
  stdcf.Set("Length", TPdfObject::MakeInt(32));
  TPdfObject cf = TPdfObject::MakeDict();
  cf.Set("StdCF", std::move(stdcf));
  d.Set("CF", std::move(cf));
  // Streams and strings name the same filter, in line with Encrypt, which has one way for both.
  d.Set("StmF", TPdfObject::MakeName("StdCF"));
  d.Set("StrF", TPdfObject::MakeName("StdCF"));
  d.Set("O", TPdfObject::MakeString(FO, true));
  d.Set("U", TPdfObject::MakeString(FU, true));
  d.Set("OE", TPdfObject::MakeString(FOE, true));
  d.Set("UE", TPdfObject::MakeString(FUE, true));
  // Stored as a signed number, so all permissions, 0xFFFFFFFC, are written as -4.
  d.Set("P", TPdfObject::MakeInt(static_cast<int32_t>(FP)));
  d.Set("Perms", TPdfObject::MakeString(FPerms, true));
  d.Set("EncryptMetadata", TPdfObject::MakeBool(FEncryptMetadata));
  return d;
}

// A fresh IV makes equal texts differ when stored. Decrypt finds it in the first 16 bytes.
std::string TPdfSecurity::Encrypt(std::string_view Plain) const {
  const std::string iv = Random(16);
  const std::string_view key(reinterpret_cast<const char*>(FKey.data()), FKey.size());
  return iv + Aes(EVP_aes_256_cbc(), true, key, iv, Plain, true);
}

std::string TPdfSecurity::Decrypt(std::string_view Stored) const {
  // Padding adds 1 to 16 bytes, so even an empty value takes the IV and one block, 32 bytes.
  if (Stored.size() < 32 || Stored.size() % 16 != 0) throw TPdfError("PDF enciphered value has a wrong length");
  const std::string_view key(reinterpret_cast<const char*>(FKey.data()), FKey.size());
  return Aes(EVP_aes_256_cbc(), false, key, Stored.substr(0, 16), Stored.substr(16), true);
}

}  // namespace plat::pdf
