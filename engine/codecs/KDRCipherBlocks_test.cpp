// The block cipher classes: their sizes, the published known answers through
// Init and the block transforms, the library's departures from the standards
// pinned by fixed ciphertexts, key extension and cutting, and the page
// store's use of each class with its hashes.
//
// Cases without a published vector (regression values of this library,
// computed with an independent implementation of the same rules):
//   - TCipher_Rijndael with keys of more than 24 bytes (own expansion step);
//   - TCipher_Rijndael with a 20-byte key (the AES-192 of the zero-extended key);
//   - TCipher_3TDES (the 24-byte block construction);
//   - TCipher_3DES with a 16-byte key (K3 all zero);
//   - TCipher_Twofish with any key (own odd round subkeys);
//   - the page store's whole sequence per crypto algorithm (PinnedOutput).
#include "engine/codecs/KDRCipherBlocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/codecs/KDRCipherBlocksTestUtil.h"
#include "engine/codecs/KDRCipherBlocksWords.h"

namespace kdr {
namespace {

using namespace kdr::cipherblocks::test;

template <class T>
std::shared_ptr<T> WithKey(const std::vector<uint8_t>& key) {
  auto c = std::make_shared<T>();
  c->Init(key.data(), int32_t(key.size()), nullptr);
  return c;
}

template <class T>
std::string Encode(const std::string& keyHex, const std::string& plainHex) {
  auto c = WithKey<T>(Hex(keyHex));
  std::vector<uint8_t> block = Hex(plainHex);
  EXPECT_EQ(int32_t(block.size()), c->GetBufSize());
  c->EncodeBlock(block.data());
  std::vector<uint8_t> back = block;
  c->DecodeBlock(back.data());
  EXPECT_EQ(ToHex(back), Norm(plainHex)) << "DecodeBlock does not restore the block";
  return ToHex(block);
}

// ---- sizes and class operations ----

struct ClassCase {
  TCipherClass cls;
  int32_t block, key, user;
  const char* testVectorText;
};

void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.cls->ClassName; }

class CipherClasses : public ::testing::TestWithParam<ClassCase> {};

TEST_P(CipherClasses, ReportTheirSizes) {
  const ClassCase& c = GetParam();
  int32_t b = -1, k = -1, u = -1;
  c.cls->GetCipherSizes(b, k, u);
  EXPECT_EQ(b, c.block);
  EXPECT_EQ(k, c.key);
  EXPECT_EQ(u, c.user);
  auto obj = c.cls->Create("");
  EXPECT_EQ(obj->GetBufSize(), c.block);
  EXPECT_EQ(obj->GetKeySize(), c.key);
  EXPECT_EQ(obj->GetUserSize(), c.user);
  EXPECT_EQ(obj->ClassType(), c.cls);
}

TEST_P(CipherClasses, TestVectorRaisesItsText) {
  const ClassCase& c = GetParam();
  try {
    c.cls->TestVector();
    FAIL() << "no exception";
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), c.testVectorText);
  }
}

// Random keys of every length up to the largest, random blocks: DecodeBlock
// inverts EncodeBlock, and EncodeBlock changes the block.
TEST_P(CipherClasses, BlockTransformsAreInverse) {
  const ClassCase& c = GetParam();
  std::mt19937 rng(7);
  auto obj = c.cls->Create("");
  for (int32_t size = 1; size <= c.key; ++size) {
    std::vector<uint8_t> key(size), block(c.block);
    for (auto& b : key) b = uint8_t(rng());
    for (auto& b : block) b = uint8_t(rng());
    obj->Init(key.data(), size, nullptr);
    std::vector<uint8_t> work = block;
    obj->EncodeBlock(work.data());
    EXPECT_NE(work, block) << "key size " << size;
    obj->DecodeBlock(work.data());
    EXPECT_EQ(work, block) << "key size " << size;
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, CipherClasses,
    ::testing::Values(
        ClassCase{TCipher_Rijndael::Class(), 16, 32, 480, "TCipher_Rijndael.TestVector not implemented 20"},
        ClassCase{TCipher_Blowfish::Class(), 8, 56, 4168, "TCipher_Blowfish.TestVector not implemented 21"},
        ClassCase{TCipher_1DES::Class(), 8, 8, 256, "TCipher_1DES.TestVector not implemented"},
        ClassCase{TCipher_3DES::Class(), 8, 24, 768, "TCipher_3DES.TestVector not implemented 24"},
        ClassCase{TCipher_3TDES::Class(), 24, 24, 768, "TCipher_3TDES.TestVector not implemented 25"},
        ClassCase{TCipher_Twofish::Class(), 16, 32, 4256, "TCipher_Twofish.TestVector not implemented 26"},
        ClassCase{TCipher_Square::Class(), 16, 16, 288, "TCipher_Square.TestVector not implemented 27"}));

// ---- Rijndael ----

TEST(TCipherRijndael, SixteenAndTwentyFourByteKeysAreAes) {
  EXPECT_EQ(Encode<TCipher_Rijndael>("000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff"),
            Norm("69c4e0d86a7b0430d8cdb78070b4c55a"));
  EXPECT_EQ(Encode<TCipher_Rijndael>("000102030405060708090a0b0c0d0e0f1011121314151617",
                                     "00112233445566778899aabbccddeeff"),
            Norm("dda97ca4864cdfe06eaf70a0ec0d7191"));
}

// No published vector: FIPS-197's AES-256 example gives 8EA2B7CA516745BFEAFC49904B496089.
TEST(TCipherRijndael, ThirtyTwoByteKeysGiveTheLibrarysCipher) {
  const char* key = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
  EXPECT_EQ(Encode<TCipher_Rijndael>(key, "00112233445566778899aabbccddeeff"),
            "7DB8CA4EBC1555CD9B4E8C321B572299");
  EXPECT_EQ(Encode<TCipher_Rijndael>("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
                                     "6bc1bee22e409f96e93d7e117393172a"),
            "65DB8261704A7F0E1E9A5E8D10FDC5CD");
  EXPECT_EQ(WithKey<TCipher_Rijndael>(Hex(key))->GetRounds(), 14);
}

TEST(TCipherRijndael, ShortKeysAreExtendedWithZeroBytesAndLongKeysCut) {
  // 20 bytes: 12 rounds over the key extended to 24 bytes (regression value).
  auto c20 = WithKey<TCipher_Rijndael>(Hex("000102030405060708090a0b0c0d0e0f10111213"));
  EXPECT_EQ(c20->GetRounds(), 12);
  EXPECT_EQ(Encode<TCipher_Rijndael>("000102030405060708090a0b0c0d0e0f10111213", "00112233445566778899aabbccddeeff"),
            "66A6BEF173A90D0CB72A2D01B8010509");
  EXPECT_EQ(Encode<TCipher_Rijndael>("000102030405060708090a0b0c0d0e0f1011121300000000",
                                     "00112233445566778899aabbccddeeff"),
            "66A6BEF173A90D0CB72A2D01B8010509");
  // 33 bytes: cut to 32.
  std::vector<uint8_t> key33(33);
  for (int i = 0; i < 33; ++i) key33[i] = uint8_t(i);
  auto c33 = WithKey<TCipher_Rijndael>(key33);
  EXPECT_EQ(c33->GetRounds(), 14);
  std::vector<uint8_t> block = Hex("00112233445566778899aabbccddeeff");
  c33->EncodeBlock(block.data());
  EXPECT_EQ(ToHex(block), "7DB8CA4EBC1555CD9B4E8C321B572299");
  // 10 bytes: 10 rounds, the AES-128 of the zero-extended key.
  EXPECT_EQ(Encode<TCipher_Rijndael>("000102030405060708090a", "00112233445566778899aabbccddeeff"),
            Encode<TCipher_Rijndael>("000102030405060708090a0000000000", "00112233445566778899aabbccddeeff"));
}

// ---- DES family ----

TEST(TCipher1DES, PublishedAnswersAndShortKeys) {
  EXPECT_EQ(Encode<TCipher_1DES>("0123456789ABCDEF", "4E6F772069732074"), "3FA40E8A984D4815");
  EXPECT_EQ(Encode<TCipher_1DES>("133457799BBCDFF1", "0123456789ABCDEF"), "85E813540F0AB405");
  EXPECT_EQ(Encode<TCipher_1DES>("0123456789", "4E6F772069732074"),
            Encode<TCipher_1DES>("0123456789000000", "4E6F772069732074"));
  // The first 8 bytes of a longer key.
  EXPECT_EQ(Encode<TCipher_1DES>("0123456789ABCDEFFFFF", "4E6F772069732074"), "3FA40E8A984D4815");
}

const char* const kTdeaKey = "0123456789ABCDEF 23456789ABCDEF01 456789ABCDEF0123";

TEST(TCipher3DES, IsThreeKeyTripleDes) {
  // SP 800-67, the three blocks of "The qufck brown fox jump".
  EXPECT_EQ(Encode<TCipher_3DES>(kTdeaKey, "5468652071756663"), "A826FD8CE53B855F");
  EXPECT_EQ(Encode<TCipher_3DES>(kTdeaKey, "6B2062726F776E20"), "CCE21C8112256FE6");
  EXPECT_EQ(Encode<TCipher_3DES>(kTdeaKey, "666F78206A756D70"), "68D5C05DD9B6B900");
}

TEST(TCipher3DES, SixteenByteKeyMakesK3Zero) {
  const char* key16 = "0123456789ABCDEF 23456789ABCDEF01";
  EXPECT_EQ(Encode<TCipher_3DES>(key16, "5468652071756663"),
            Encode<TCipher_3DES>("0123456789ABCDEF 23456789ABCDEF01 0000000000000000", "5468652071756663"));
  // E(K3 = 0) of D(K2) of E(K1), computed with an independent DES.
  EXPECT_EQ(Encode<TCipher_3DES>(key16, "5468652071756663"), "3B69025D6E238C8C");
}

const char* const kQufck = "54686520717566636B2062726F776E20666F78206A756D70";  // "The qufck brown fox jump"

// No published vector: the 24-byte block construction of this library.
TEST(TCipher3TDES, PinnedCiphertexts) {
  EXPECT_EQ(Encode<TCipher_3TDES>(kTdeaKey, kQufck), "3589C812F569375AF6A695076F2808B068D5C05DD9B6B900");
  // A 16-byte key: K3 all zero, as with the zero-extended 24-byte key.
  EXPECT_EQ(Encode<TCipher_3TDES>("0123456789ABCDEF 23456789ABCDEF01", kQufck),
            "087B27C9461E49C8B3B7B9D41C0F9FD79F6B090720BC8B9C");
  EXPECT_EQ(Encode<TCipher_3TDES>("0123456789ABCDEF 23456789ABCDEF01 0000000000000000", kQufck),
            "087B27C9461E49C8B3B7B9D41C0F9FD79F6B090720BC8B9C");
}

TEST(TCipher3TDES, LastPartIsPlainTripleDesAndFirstPartsMixOnlyAmongThemselves) {
  auto c = WithKey<TCipher_3TDES>(Hex(kTdeaKey));
  std::vector<uint8_t> plain = Hex(kQufck), out = plain;
  c->EncodeBlock(out.data());
  // Bytes 16-23: three-key triple DES of input bytes 16-23 alone (SP 800-67 block 3).
  EXPECT_EQ(ToHex(out.data() + 16, 8), "68D5C05DD9B6B900");
  for (int pos = 0; pos < 16; ++pos) {
    std::vector<uint8_t> changed = plain;
    changed[pos] ^= 0x01;
    c->EncodeBlock(changed.data());
    EXPECT_NE(0, std::memcmp(changed.data(), out.data(), 16)) << pos;
    EXPECT_EQ(0, std::memcmp(changed.data() + 16, out.data() + 16, 8)) << pos;
  }
  // Bytes 0-7 reach bytes 8-15 of the output and back (words 1 and 2 are exchanged).
  std::vector<uint8_t> changed = plain;
  changed[0] ^= 0x80;
  c->EncodeBlock(changed.data());
  EXPECT_NE(0, std::memcmp(changed.data() + 8, out.data() + 8, 8));
}

// ---- Blowfish ----

TEST(TCipherBlowfish, PublishedAnswers) {
  EXPECT_EQ(Encode<TCipher_Blowfish>("0000000000000000", "0000000000000000"), "4EF997456198DD78");
  EXPECT_EQ(Encode<TCipher_Blowfish>("F0", "FEDCBA9876543210"), "F9AD597C49DB005E");
  EXPECT_EQ(Encode<TCipher_Blowfish>("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677", "FEDCBA9876543210"),
            "05044B62FA52D080");
}

TEST(TCipherBlowfish, KeysBeyondFiftySixBytesAreCut) {
  std::string key56, key60;
  for (int i = 0; i < 56; ++i) key56 += "A5";
  key60 = key56 + "01020304";
  EXPECT_EQ(Encode<TCipher_Blowfish>(key60, "0123456789ABCDEF"), Encode<TCipher_Blowfish>(key56, "0123456789ABCDEF"));
}

TEST(TCipherBlowfish, AnEmptyKeyLeavesTheObjectWithoutAKey) {
  auto c = WithKey<TCipher_Blowfish>(Hex("0123456789ABCDEF"));
  EXPECT_TRUE(c->GetInitialized());
  c->Init(nullptr, 0, nullptr);
  EXPECT_FALSE(c->GetInitialized());
  uint8_t buf[8] = {};
  try {
    c->EncodeBuffer(buf, buf, 8);
    FAIL() << "no exception";
  } catch (const ECipherException& e) {
    EXPECT_EQ(e.ErrorCode, 3);
  }
}

// ---- Twofish ----

// Gives the test access to the key-schedule area.
struct TwofishProbe : TCipher_Twofish {
  uint32_t Subkey(int i) { return cipherblocks::Load32(User() + 4 * i); }
};

TEST(TCipherTwofish, EvenSubkeysAreStandardOddOnesAreTheLibrarys) {
  TwofishProbe c;
  const uint8_t zero[16] = {};
  c.Init(zero, 16, nullptr);
  // Published subkeys of the zero key: K[0..7] of the Twofish paper's ecb_ival.
  const uint32_t published[8] = {0x52C54DDE, 0x11F0626D, 0x7CAC9D4A, 0x4D1B4AAA,
                                 0xB7B83A10, 0x1E7D0BEB, 0xEE9C341F, 0xCFE14BE4};
  for (int i = 0; i < 8; i += 2) EXPECT_EQ(c.Subkey(i), published[i]) << "K[" << i << "]";
  for (int i = 1; i < 8; i += 2) EXPECT_NE(c.Subkey(i), published[i]) << "K[" << i << "]";
  EXPECT_EQ(c.Subkey(1), 0xC6F169C1u);
  EXPECT_EQ(c.Subkey(3), 0xDF4A3820u);
}

// No published vector: the library's odd subkeys change every result. The
// published ciphertext of the zero block under the zero 128-bit key is
// 9F589F5CF6122C32B6BFEC2F2AE8C35A.
TEST(TCipherTwofish, PinnedCiphertexts) {
  const char* zero = "00000000000000000000000000000000";
  EXPECT_EQ(Encode<TCipher_Twofish>(zero, zero), "9CCCA731B3D900D85D912173155BA26D");
  EXPECT_EQ(Encode<TCipher_Twofish>("0123456789ABCDEFFEDCBA9876543210", zero), "F833D08A8E8540C67A714794ED0D7763");
  EXPECT_EQ(Encode<TCipher_Twofish>("0123456789ABCDEFFEDCBA98765432100011223344556677", zero),
            "57C6FFA7777F7C6D16BA4425932D3121");
  EXPECT_EQ(Encode<TCipher_Twofish>("0000000000000000000000000000000000000000000000000000000000000000", zero),
            "80B70A7BC36430FF520DEF79BC67F700");
  EXPECT_EQ(Encode<TCipher_Twofish>("0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF", zero),
            "DB827BAEB3815CD13D95F2EE56975ABB");
  // A 5-byte key is extended with zero bytes to 16.
  EXPECT_EQ(Encode<TCipher_Twofish>("0123456789", zero), "2A15EF563E9E179A240F437FB80FE7C2");
}

// ---- Square ----

TEST(TCipherSquare, PublishedAnswersAndShortKeys) {
  EXPECT_EQ(Encode<TCipher_Square>("000102030405060708090A0B0C0D0E0F", "000102030405060708090A0B0C0D0E0F"),
            "7C3491D94994E70F0EC2E7A5CCB5A14F");
  EXPECT_EQ(Encode<TCipher_Square>("80", "00000000000000000000000000000000"), "05F8AAFDEFB4F5F9C751E5B36C8A37D8");
}

// ---- use by the page store ----

struct PageCase {
  TCipherClass cipher;
  THashClass hash;
  const char* bytes0to39;  // EncodeBuffer of the bytes 0, 1, ..., 39 under "secret"
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.cipher->ClassName; }

std::vector<uint8_t> Code(const PageCase& c, const std::string& password, std::vector<uint8_t> data, bool encode) {
  auto obj = c.cipher->Create(password);
  obj->SetHashClass(c.hash);
  obj->InitKey(password, obj->GetVector());
  if (encode)
    obj->EncodeBuffer(data.data(), data.data(), int32_t(data.size()));
  else
    obj->DecodeBuffer(data.data(), data.data(), int32_t(data.size()));
  return data;
}

class PageStoreUse : public ::testing::TestWithParam<PageCase> {};

// A page's data area (4056 bytes), the crypto header's control block (256
// bytes) and a buffer shorter than a block round-trip; a wrong password does
// not restore them.
TEST_P(PageStoreUse, BuffersRoundTripUnderThePasswordOnly) {
  std::mt19937 rng(11);
  for (size_t size : {size_t(4056), size_t(256), size_t(5)}) {
    std::vector<uint8_t> page(size);
    for (auto& b : page) b = uint8_t(rng());
    std::vector<uint8_t> enciphered = Code(GetParam(), "secret", page, true);
    EXPECT_NE(enciphered, page) << size;
    EXPECT_EQ(Code(GetParam(), "secret", enciphered, false), page) << size;
    EXPECT_NE(Code(GetParam(), "Secret", enciphered, false), page) << size;
    EXPECT_EQ(Code(GetParam(), "secret", page, true), enciphered) << "the key depends only on the password";
  }
}

// The whole sequence pinned: digest of the password, key length, key schedule,
// the all-0xFF vector and cmCTS with its tail (40 bytes: 2 blocks and 8 bytes
// for 16-byte ciphers, 5 blocks for 8-byte ones, 1 block and 16 bytes for the
// 24-byte triple DES). The values were checked against an independent
// computation from the same digests (published-standard implementations of
// AES-128, DES and Blowfish, separate implementations of the library's own
// variants and of Square from its definition).
TEST_P(PageStoreUse, PinnedOutput) {
  std::vector<uint8_t> data(40);
  for (int i = 0; i < 40; ++i) data[i] = uint8_t(i);
  EXPECT_EQ(ToHex(Code(GetParam(), "secret", data, true)), GetParam().bytes0to39);
}

INSTANTIATE_TEST_SUITE_P(
    CryptoAlgorithms, PageStoreUse,
    ::testing::Values(
        PageCase{TCipher_Rijndael::Class(), THash_RipeMD128::Class(),
                 "A6B33F5FCCDC0EAB3D18D4E4E3B234FBC2878F2F45420C877DC478DE82A584AB3E2B22C603972EC2"},
        PageCase{TCipher_Rijndael::Class(), THash_RipeMD256::Class(),
                 "D7BB848FE046EBED6DDCA47C7F21F5F8DBAE4467901E6A8A7FF3B348DAEE107EDA2391B3BF60481B"},
        PageCase{TCipher_1DES::Class(), THash_RipeMD128::Class(),
                 "842779B1C7F7626D6F0C674F09D24B5A2E2A0C20A609A08D6676355DDD7982DD0675BA680C922CE8"},
        PageCase{TCipher_3TDES::Class(), THash_RipeMD128::Class(),
                 "40E495F8553B54E986B5F8E8FD7E5952949D61956C18D3C4354117B6BE623051D0EC2F34A1491DAF"},
        PageCase{TCipher_Blowfish::Class(), THash_RipeMD256::Class(),
                 "AD94DC38A3013694A80EA96C7F26300C1609AC0DA28DD932E732CBBD46BA9120C3CD482DC70746BB"},
        PageCase{TCipher_Twofish::Class(), THash_RipeMD128::Class(),
                 "DC2E3D8B934C81CE318ACB407639B8AB2AFE35321AE428A620FC81B2F2D2B3F7697833A843966C8B"},
        PageCase{TCipher_Twofish::Class(), THash_RipeMD256::Class(),
                 "33617426E6A26A27DAA332CD092277ABBBABE885243A0DF9DD2079040D427D09B8E181AF81CF1A44"},
        PageCase{TCipher_Square::Class(), THash_RipeMD128::Class(),
                 "ECECF0075886E83A5BD8568B2ECD6C3545ECEC5B49E2E4EB7A7BD4920056DD053EB21C7FDEFFB861"}));

}  // namespace
}  // namespace kdr
