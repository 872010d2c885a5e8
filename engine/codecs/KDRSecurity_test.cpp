// The crypto algorithms: names, the cipher and key hash of each, and each
// algorithm enciphering and deciphering buffers as the page store does.
#include "engine/codecs/KDRSecurity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/codecs/KDRCipher.h"
#include "engine/codecs/KDRCipherHash.h"
#include "engine/foundation/KDRExcept.h"

namespace kdr {
namespace {

using Bytes = std::vector<uint8_t>;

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

// --- The cipher and key hash of each algorithm ---

struct AlgorithmRow {
  int id;
  const char* cipher;
  int32_t block;
  THashClass (*hash)();
  int32_t keyLength;
};

const AlgorithmRow kAlgorithms[] = {
    {0, "TCipher_Rijndael", 16, THash_RipeMD128::Class, 16},
    {1, "TCipher_Rijndael", 16, THash_RipeMD256::Class, 32},
    {2, "TCipher_1DES", 8, THash_RipeMD128::Class, 8},
    {3, "TCipher_3TDES", 24, THash_RipeMD128::Class, 16},
    {4, "TCipher_Blowfish", 8, THash_RipeMD256::Class, 32},
    {5, "TCipher_Twofish", 16, THash_RipeMD128::Class, 16},
    {6, "TCipher_Twofish", 16, THash_RipeMD256::Class, 32},
    {7, "TCipher_Square", 16, THash_RipeMD128::Class, 16},
};

TEST(KDRSecurity, CipherAndKeyHashOfEachAlgorithm) {
  for (const AlgorithmRow& row : kAlgorithms) {
    SCOPED_TRACE(row.id);
    TCipherClass cipher = nullptr;
    THashClass hash = nullptr;
    ASSERT_TRUE(KDRGetCryptoClasses(static_cast<TKDRCryptoAlgorithm>(row.id), cipher, hash));
    EXPECT_STREQ(cipher->ClassName, row.cipher);
    EXPECT_EQ(cipher->BufSize, row.block);
    EXPECT_EQ(hash, row.hash());
    EXPECT_EQ(std::min(hash->DigestKeySize(), cipher->MaxKeySize()), row.keyLength);
  }
}

TEST(KDRSecurity, NoCipherForNoneAndUnknownIds) {
  for (int id : {8, 9, 200, 255}) {
    TCipherClass cipher = TCipher::Class();
    THashClass hash = THash::Class();
    EXPECT_FALSE(KDRGetCryptoClasses(static_cast<TKDRCryptoAlgorithm>(id), cipher, hash)) << id;
    EXPECT_EQ(cipher, nullptr);
    EXPECT_EQ(hash, nullptr);
  }
}

// --- Enciphering as the page store does ---

// Create the cipher with the password, set the key hash, InitKey with the
// object's own vector, then one buffer in place in the default mode.
Bytes PageCode(int id, const std::string& password, Bytes data, bool encode) {
  TCipherClass cipherClass = nullptr;
  THashClass hashClass = nullptr;
  EXPECT_TRUE(KDRGetCryptoClasses(static_cast<TKDRCryptoAlgorithm>(id), cipherClass, hashClass));
  std::shared_ptr<TCipher> cipher = cipherClass->Create(password);
  cipher->SetHashClass(hashClass);
  cipher->InitKey(password, cipher->GetVector());
  EXPECT_EQ(cipher->GetMode(), TCipherMode::cmCTS);
  if (encode)
    cipher->EncodeBuffer(data.data(), data.data(), static_cast<int32_t>(data.size()));
  else
    cipher->DecodeBuffer(data.data(), data.data(), static_cast<int32_t>(data.size()));
  return data;
}

// The page data of every page size (page size - 40 bytes; 4096 is the
// default), the crypto header's 256-byte control block, and short buffers.
const size_t kPageStoreLengths[] = {1, 7, 15, 23, 256, 472, 984, 2008, 4056, 8152, 16344, 65495};

TEST(KDRSecurity, EveryAlgorithmRoundTripsEveryBufferLength) {
  std::mt19937 rng(20240);
  for (const AlgorithmRow& row : kAlgorithms) {
    for (size_t n : kPageStoreLengths) {
      SCOPED_TRACE(::testing::Message() << "algorithm " << row.id << ", " << n << " bytes");
      Bytes plain(n);
      for (uint8_t& b : plain) b = static_cast<uint8_t>(rng());
      const Bytes coded = PageCode(row.id, "correct horse", plain, true);
      ASSERT_EQ(coded.size(), n);
      EXPECT_NE(coded, plain);
      EXPECT_EQ(PageCode(row.id, "correct horse", plain, true), coded);  // depends only on P and A
      EXPECT_EQ(PageCode(row.id, "correct horse", coded, false), plain);
    }
  }
}

TEST(KDRSecurity, AWrongPasswordOrAlgorithmNeverRestoresTheData) {
  const std::string wrong[] = {"Correct horse", "correct hors", "correct horse ", "", "x"};
  for (const AlgorithmRow& row : kAlgorithms) {
    for (size_t n : {size_t{5}, size_t{256}, size_t{4056}}) {
      SCOPED_TRACE(::testing::Message() << "algorithm " << row.id << ", " << n << " bytes");
      Bytes plain(n);
      for (size_t i = 0; i < n; ++i) plain[i] = static_cast<uint8_t>(i * 7);
      const Bytes coded = PageCode(row.id, "correct horse", plain, true);
      for (const std::string& password : wrong)
        EXPECT_NE(PageCode(row.id, password, coded, false), plain) << '"' << password << '"';
      for (const AlgorithmRow& other : kAlgorithms) {
        if (other.id != row.id) {
          EXPECT_NE(PageCode(other.id, "correct horse", coded, false), plain) << other.id;
        }
      }
    }
  }
}

std::string Hex(const Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t v : b) {
    s += digits[v >> 4];
    s += digits[v & 15];
  }
  return s;
}

// Fixed outputs of the whole sequence for the password "Quillbox" over the 40
// bytes 00 01 .. 27: two full blocks and an 8-byte tail for the 16-byte
// ciphers, five blocks for the 8-byte ones, one block and a 16-byte tail for
// the 24-byte triple DES. The outputs of algorithms 0 and 2 were computed
// apart from this code, with a published AES-128 and DES implementation as
// the block function and the key RIPEMD-128("Quillbox") =
// eb68c9de313a4d97e599402e1d0d04cf. The others have no published vector: the
// chaining of cmCTS is the library's own, and algorithms 1, 3, 5 and 6 use the
// library's own cipher variants; they are pinned here so that stored pages
// stay readable.
TEST(KDRSecurity, FixedOutputsOfThePageStoreSequence) {
  const char* expected[8] = {
      "22a3604644c39eaedca2f3e26c81f05befed1672357f6e4ba61ac967a3181b1d999694b78081e1a1",
      "bd02d01e97cc00b03b1c99ca41ff627892e43a57ec259e4d4501525cc43ef25ba314269f5ee8afb9",
      "e7a5db0cedb7fc0d910f081596fb9be5f973e2ed63d6f9698775bfde46b0873ff0a6d3fec84647b3",
      "840feb8f4caa69d3280b1588cbeace74975a859605e4e820449f35a9f8e07bb9da8a056598e7d540",
      "22f5824ee1745e77878fd27fd1589cc7cb755accae5dddac9dd3f0b3f0bb9a42f2e4aa6f4619542f",
      "446d08a2eed8318806d47bea68f9d2d4e2e496e8438d89e7685cfbf8482778786e133a573db50c00",
      "f554772c84c13312421fa357f0a8fa968d24274a82780a98284ba9c2d4d00dd4f2b5854fa07e1a53",
      "0bb7e03310ba83e71f0b2907ee94d4b7bd739c747c019d6f083b5311fbd95b4c5f6dc90c1693e0eb"};
  Bytes plain(40);
  for (int i = 0; i < 40; ++i) plain[i] = static_cast<uint8_t>(i);
  for (int id = 0; id < 8; ++id) {
    SCOPED_TRACE(id);
    const Bytes coded = PageCode(id, "Quillbox", plain, true);
    EXPECT_EQ(Hex(coded), expected[id]);
    EXPECT_EQ(PageCode(id, "Quillbox", coded, false), plain);
  }
}

// Passwords reach the cipher as code page bytes: one that the code page
// cannot hold is refused rather than turned into "?", which would let
// "пароль" and "??????" open the same file.
TEST(KDRSecurity, PasswordsOutsideTheCodePageAreRefused) {
  struct Case {
    const char* utf8;
    const char* ansi;  // nullptr: refused
  } cases[] = {{"", ""},
               {"secret", "secret"},
               {"Gr\xC3\xBC\xC3\x9F" "e", "Gr\xFC\xDF" "e"},    // Grüße: in the code page
               {"\xE2\x82\xAC" "5", "\x80" "5"},                // the euro sign is byte 0x80
               {"\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C", nullptr},  // Cyrillic
               {"a\xF0\x9F\x94\x91", nullptr},                 // a key emoji (surrogate pair)
               {"??????", "??????"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    if (c.ansi) {
      EXPECT_EQ(KDRPasswordToAnsi(c.utf8), std::string(c.ansi));
      continue;
    }
    try {
      (void)KDRPasswordToAnsi(c.utf8);
      ADD_FAILURE() << "accepted";
    } catch (const EKDRException& e) {
      EXPECT_EQ(e.NativeError, 30491);
    }
  }
}

TEST(KDRSecurity, WipedSecretsAreEmpty) {
  TKDRPassword Password{"long enough to live on the heap, not in the string", TKDRCryptoAlgorithm::craBlowfish};
  KDRWipePassword(Password);
  EXPECT_TRUE(Password.Password.empty());
  EXPECT_EQ(Password.CryptoAlgorithm, TKDRCryptoAlgorithm::craBlowfish);
}

}  // namespace
}  // namespace kdr
