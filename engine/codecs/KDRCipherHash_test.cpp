/*
 * Checks the hash classes against published digests and fixes their behaviour at the edges: split
 * or empty input, padding, reuse of an object and failing calls. The direct tests make an object
 * from a class reference and run Init, Calc and Done in that order before they read DigestKey,
 * with Hex turning the bytes into text. Other tests use the class operations, which do the whole
 * run in one call, or CodeBuffer, where the hash works as a chain link. The RIPEMD-128 digest of
 * "abc" is the shared reference value, so a disturbed state shows up as a different digest.
 */
#include "engine/codecs/KDRCipherHash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/codecs/KDRDecConst2.h"

namespace kdr {
namespace {

// Writes the high half of each byte first, so 0xC1 becomes "c1". The digits are lower case because
// the expected digests are compared as text.
std::string Hex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// DigestKey points into the hash object, so the bytes are copied out as text before the object is
// released on return. The length comes from the class: 16 digest bytes give 32 characters, 32 give
// 64.
std::string Digest(THashClass cls, const std::string& data) {
  auto hash = cls->Create();
  hash->Init();
  hash->Calc(data.data(), static_cast<int32_t>(data.size()));
  hash->Done();
  return Hex(hash->DigestKey(), static_cast<size_t>(cls->DigestKeySize()));
}

// The class is held as a function, so Class() runs inside the test and not while the table is
// being initialized. The message is a std::string because it must carry its own length, up to a
// million bytes here.
struct KnownAnswer {
  const char* name;
  THashClass (*cls)();
  std::string message;
  const char* digest;
};

// These strings must stay above kKnownAnswers: its entries copy them during start-up, and such
// objects are initialized in their order of definition within a source file. Their lengths are 62,
// 80 and 56 bytes, each of which needs a second block once the padding is added.
const std::string kAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
const std::string kDigits80 =
    "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
const std::string kPairs = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

// MD4 from RFC 1320; RIPEMD-128 and RIPEMD-256 from the RIPEMD authors'
// published test messages.
const KnownAnswer kKnownAnswers[] = {
    {"MD4 empty", THash_MD4::Class, "", "31d6cfe0d16ae931b73c59d7e0c089c0"},
    {"MD4 a", THash_MD4::Class, "a", "bde52cb31de33e46245e05fbdbd6fb24"},
    {"MD4 abc", THash_MD4::Class, "abc", "a448017aaf21d8525fc10ae87aa6729d"},
    {"MD4 message digest", THash_MD4::Class, "message digest", "d9130a8164549fe818874806e1c7014b"},
    {"MD4 a-z", THash_MD4::Class, "abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
    {"MD4 alnum", THash_MD4::Class, kAlnum, "043f8582f241db351ce627e153e7f0e4"},
    {"MD4 digits", THash_MD4::Class, kDigits80, "e33b4ddc9c38f2199c3e7b164fcc0536"},

    {"RIPEMD-128 empty", THash_RipeMD128::Class, "", "cdf26213a150dc3ecb610f18f6b38b46"},
    {"RIPEMD-128 a", THash_RipeMD128::Class, "a", "86be7afa339d0fc7cfc785e72f578d33"},
    {"RIPEMD-128 abc", THash_RipeMD128::Class, "abc", "c14a12199c66e4ba84636b0f69144c77"},
    {"RIPEMD-128 message digest", THash_RipeMD128::Class, "message digest",
     "9e327b3d6e523062afc1132d7df9d1b8"},
    {"RIPEMD-128 a-z", THash_RipeMD128::Class, "abcdefghijklmnopqrstuvwxyz",
     "fd2aa607f71dc8f510714922b371834e"},
    {"RIPEMD-128 pairs", THash_RipeMD128::Class, kPairs, "a1aa0689d0fafa2ddc22e88b49133a06"},
    {"RIPEMD-128 alnum", THash_RipeMD128::Class, kAlnum, "d1e959eb179c911faea4624c60c5c702"},
    {"RIPEMD-128 digits", THash_RipeMD128::Class, kDigits80, "3f45ef194732c2dbb2c4a2c769795fa3"},
    {"RIPEMD-128 million a", THash_RipeMD128::Class, std::string(1000000, 'a'),
     "4a7f5723f954eba1216c9d8f6320431f"},

    {"RIPEMD-256 empty", THash_RipeMD256::Class, "",
     "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d"},
    {"RIPEMD-256 a", THash_RipeMD256::Class, "a",
     "f9333e45d857f5d90a91bab70a1eba0cfb1be4b0783c9acfcd883a9134692925"},
    {"RIPEMD-256 abc", THash_RipeMD256::Class, "abc",
     "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
    {"RIPEMD-256 message digest", THash_RipeMD256::Class, "message digest",
     "87e971759a1ce47a514d5c914c392c9018c7c46bc14465554afcdf54a5070c0e"},
    {"RIPEMD-256 a-z", THash_RipeMD256::Class, "abcdefghijklmnopqrstuvwxyz",
     "649d3034751ea216776bf9a18acc81bc7896118a5197968782dd1fd97d8d5133"},
    {"RIPEMD-256 pairs", THash_RipeMD256::Class, kPairs,
     "3843045583aac6c8c8d9128573e7a9809afb2a0f34ccc36ea9e72f16f6368e3f"},
    {"RIPEMD-256 alnum", THash_RipeMD256::Class, kAlnum,
     "5740a408ac16b720b84424ae931cbb1fe363d1d0bf4017f1a89f7ea6de77a0b8"},
    {"RIPEMD-256 digits", THash_RipeMD256::Class, kDigits80,
     "06fdcc7a409548aaf91368c06a6275b553e3f099bf0ea4edfd6778df89a890dd"},
    {"RIPEMD-256 million a", THash_RipeMD256::Class, std::string(1000000, 'a'),
     "ac953744e10e31514c150d4d8d7b677342e33399788296e43ae4850ce4f97978"},
};

// EXPECT_EQ lets the loop go on after a mismatch, and the trace names the entry that failed.
TEST(KDRCipherHash, PublishedDigests) {
  for (const KnownAnswer& k : kKnownAnswers) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(Digest(k.cls(), k.message), k.digest);
  }
}

// The 150 bytes all differ, since 37 is odd and the values therefore do not repeat within 256
// steps, so a lost, repeated or swapped byte alters the input. The message goes in as three pieces
// cut at a and b. With a = 63 and b = 92, the block boundary at 64 falls one byte into the second
// piece and the one at 128 falls 36 bytes into the third. Pieces may be empty, as the first is
// when a is 0 and the second when b equals a.
TEST(KDRCipherHash, CalcSplitAtAnyBoundaryGivesSameDigest) {
  std::string message;
  for (int i = 0; i < 150; ++i) message += static_cast<char>(i * 37 + 11);
  for (THashClass cls : {THash_MD4::Class(), THash_RipeMD128::Class(), THash_RipeMD256::Class()}) {
    SCOPED_TRACE(cls->ClassName);
    const std::string whole = Digest(cls, message);
    for (size_t a = 0; a <= message.size(); a += 7) {
      for (size_t b = a; b <= message.size(); b += 29) {
        auto hash = cls->Create();
        hash->Init();
        hash->Calc(message.data(), static_cast<int32_t>(a));
        hash->Calc(message.data() + a, static_cast<int32_t>(b - a));
        hash->Calc(message.data() + b, static_cast<int32_t>(message.size() - b));
        hash->Done();
        // ASSERT_EQ ends the test at the first bad split, because one fault would otherwise be
        // reported for a great many pairs.
        ASSERT_EQ(Hex(hash->DigestKey(), static_cast<size_t>(cls->DigestKeySize())), whole)
            << "split at " << a << " and " << b;
      }
    }
  }
}

TEST(KDRCipherHash, CalcOfNothingChangesNothing) {
  auto hash = THash_RipeMD128::Class()->Create();
  hash->Init();
  hash->Calc("abc", 3);
  hash->Calc("zzz", 0);
  hash->Calc("zzz", -5);
  // A null pointer is ignored even with a positive size. The 10 must not reach the byte count
  // either, since the padding includes the message length and the digest would change.
  hash->Calc(nullptr, 10);
  hash->Done();
  EXPECT_EQ(Hex(hash->DigestKey(), 16), "c14a12199c66e4ba84636b0f69144c77");
}

// Counts the blocks compressed, to see where the padding needs a second block.
class CountingRipeMD128 : public THash_RipeMD128 {
public:
  int blocks = 0;

protected:
  // The compression is virtual, so blocks of data and blocks of padding both arrive here. The call
  // is passed on to keep the digest state advancing as usual.
  void CompressBlock(const uint8_t* Block) override {
    ++blocks;
    THash_RipeMD128::CompressBlock(Block);
  }
};

// Padding adds one marker byte and an 8-byte length. So 55 bytes fill one block exactly (55 + 1 +
// 8 = 64), while 56 spill into a second; 119 and 120 are the same edge one block later.
TEST(KDRCipherHash, PaddingNeedsSecondBlockFrom56Bytes) {
  struct Case {
    size_t length;
    int blocks;
  } cases[] = {{0, 1}, {55, 1}, {56, 2}, {63, 2}, {64, 2}, {119, 2}, {120, 3}};
  for (const Case& c : cases) {
    // Built directly, because Create returns a pointer to THash, through which the block counter
    // cannot be reached.
    CountingRipeMD128 hash;
    hash.Init();
    std::string message(c.length, 'x');
    hash.Calc(message.data(), static_cast<int32_t>(message.size()));
    hash.Done();
    EXPECT_EQ(hash.blocks, c.blocks) << c.length << " bytes";
  }
}

TEST(KDRCipherHash, ClassOperations) {
  EXPECT_EQ(THash::Class()->DigestKeySize(), 0);
  EXPECT_EQ(THash_MD4::Class()->DigestKeySize(), 16);
  EXPECT_EQ(THash_RipeMD128::Class()->DigestKeySize(), 16);
  EXPECT_EQ(THash_RipeMD256::Class()->DigestKeySize(), 32);

  // TestVector has its own text in the three concrete classes, while THash raises the text that
  // SelfTest raises for all four.
  struct Case {
    THashClass cls;
    const char* text;
  } cases[] = {{THash::Class(), "Not implemented 14"},
               {THash_MD4::Class(), "THash_MD4.TestVector not implemented 28"},
               {THash_RipeMD128::Class(), "THash_RipeMD128.TestVector not implemented 30"},
               {THash_RipeMD256::Class(), "THash_RipeMD256.TestVector not implemented 31"}};
  for (const Case& c : cases) {
    try {
      c.cls->TestVector();
      ADD_FAILURE() << "TestVector returned";
    } catch (const plat::Exception& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
    try {
      c.cls->SelfTest();
      ADD_FAILURE() << "SelfTest returned";
    } catch (const plat::Exception& e) {
      EXPECT_STREQ(e.what(), "Not implemented 14");
    }
  }
  // The class of an object is the class it was made from.
  EXPECT_EQ(THash_RipeMD256::Class()->Create()->ClassType(), THash_RipeMD256::Class());
  // The object's size is read through the class reference it was constructed with, so this also
  // fails if a derived constructor passes on the wrong class.
  EXPECT_EQ(THash_RipeMD256::Class()->Create()->DigestKeySize(), 32);
}

// Init, Calc and Done are empty in THash, so the run itself succeeds and the exception comes only
// when the digest is asked for. CalcString must raise too and not return a text.
TEST(KDRCipherHash, BaseHashHasNoDigest) {
  auto hash = THash::Class()->Create();
  hash->Init();
  hash->Calc("abc", 3);
  hash->Done();
  EXPECT_THROW(hash->DigestKey(), plat::Exception);
  EXPECT_THROW(THash::Class()->CalcString("abc", nullptr, 1), plat::Exception);
}

TEST(KDRCipherHash, DoneDoesNotResetTheDigestInProgress) {
  // A second Done without Init goes on from the state the first one left.
  auto hash = THash_RipeMD128::Class()->Create();
  hash->Init();
  hash->Calc("abc", 3);
  hash->Done();
  hash->Done();
  EXPECT_NE(Hex(hash->DigestKey(), 16), "c14a12199c66e4ba84636b0f69144c77");
  // Init has to clear everything the two Done calls left, the byte count included, so that the
  // same object can be used again.
  hash->Init();
  hash->Calc("abc", 3);
  hash->Done();
  EXPECT_EQ(Hex(hash->DigestKey(), 16), "c14a12199c66e4ba84636b0f69144c77");
}

// Format 1 gives the digest bytes themselves, -1 gives Base64 and 0 gives an empty text. The raw
// string can be built from a literal only because this digest has no zero byte, which would cut it
// short.
TEST(KDRCipherHash, CalcRoutinesGiveTheDigestInAFormat) {
  // RIPEMD-128("abc") as Base64 and as plain bytes.
  const std::string raw = "\xc1\x4a\x12\x19\x9c\x66\xe4\xba\x84\x63\x6b\x0f\x69\x14\x4c\x77";
  THashClass cls = THash_RipeMD128::Class();
  EXPECT_EQ(cls->CalcString("abc", nullptr, 1), raw);
  EXPECT_EQ(cls->CalcBuffer("abc", 3, nullptr, 1), raw);
  EXPECT_EQ(cls->CalcString("abc", nullptr, -1), "wUoSGZxm5LqEY2sPaRRMdw==");
  EXPECT_EQ(cls->CalcString("abc", nullptr, 0), "");

  std::stringstream stream("xxabcyy");
  // Reading starts at the current position, so the two leading characters are skipped, and the
  // size of 3 keeps the trailing "yy" out.
  stream.seekg(2);
  EXPECT_EQ(cls->CalcStream(stream, 3, nullptr, 1), raw);
  std::stringstream whole("abc");
  whole.seekg(2);
  EXPECT_EQ(cls->CalcStream(whole, -1, nullptr, 1), raw);  // negative: all of it from 0
  std::stringstream shortStream("abc");
  EXPECT_EQ(cls->CalcStream(shortStream, 1000, nullptr, 1), raw);  // stops where the stream ends

  auto hash = cls->Create();
  hash->Init();
  hash->Calc("abc", 3);
  hash->Done();
  EXPECT_EQ(hash->DigestStr(-1), "wUoSGZxm5LqEY2sPaRRMdw==");
}

TEST(KDRCipherHash, CalcFileReadsTheWholeFile) {
  const auto path = std::filesystem::temp_directory_path() / "kdr_hash_calcfile.bin";
  std::string content(10000, 'a');
  {
    // The inner scope closes the stream, which flushes the content to disk before CalcFile opens
    // the file.
    std::ofstream out(path, std::ios::binary);
    out << content;
  }
  EXPECT_EQ(THash_RipeMD256::Class()->CalcFile(path.string(), nullptr, 1),
            THash_RipeMD256::Class()->CalcString(content, nullptr, 1));
  std::filesystem::remove(path);
  // The path just removed serves as a missing file, which must raise and not give the digest of
  // empty input.
  EXPECT_THROW(THash_RipeMD256::Class()->CalcFile(path.string(), nullptr, 1), plat::Exception);
}

// The test calls neither Init nor Done, so the chain run has to do both: the digest is complete
// when CodeBuffer returns. The data stays as it was and the result is the number of bytes
// processed.
TEST(KDRCipherHash, ChainCalcDigestsTheData) {
  auto hash = THash_RipeMD128::Class()->Create();
  std::string data = "abc";
  EXPECT_EQ(hash->CodeBuffer(data.data(), 3, TPAction::paCalc), 3);
  EXPECT_EQ(data, "abc");
  EXPECT_EQ(Hex(hash->DigestKey(), 16), "c14a12199c66e4ba84636b0f69144c77");
}

// One object does both runs, so decoding must start from the same digest state as encoding did, or
// the key streams would differ. The length of 100 is three 32-byte digests and 4 bytes over, which
// covers a short tail.
TEST(KDRCipherHash, ChainEncodeAndDecodeRestoreTheData) {
  auto hash = THash_RipeMD256::Class()->Create();
  std::string original;
  for (int i = 0; i < 100; ++i) original += static_cast<char>(i);
  std::string data = original;
  hash->CodeBuffer(data.data(), static_cast<int32_t>(data.size()), TPAction::paEncode);
  EXPECT_NE(data, original);
  hash->CodeBuffer(data.data(), static_cast<int32_t>(data.size()), TPAction::paDecode);
  EXPECT_EQ(data, original);

  // Outside the actions the data passes unchanged.
  TPActions actions = TPActions::All();
  actions.Exclude(TPAction::paEncode);
  hash->SetActions(actions);
  // The data equals the original again after the decode above, so comparing with it shows that
  // this run changed nothing.
  hash->CodeBuffer(data.data(), static_cast<int32_t>(data.size()), TPAction::paEncode);
  EXPECT_EQ(data, original);
}

TEST(KDRCipherHash, ChainScrambleReplacesChunksWithDigests) {
  auto hash = THash_RipeMD128::Class()->Create();
  std::string data = "0123456789abcdefXYZ";  // one 16-byte chunk and a 3-byte one
  hash->CodeBuffer(data.data(), static_cast<int32_t>(data.size()), TPAction::paScramble);
  // The first chunk right after Init becomes its own digest.
  EXPECT_EQ(data.substr(0, 16), THash_RipeMD128::Class()->CalcString("0123456789abcdef", nullptr, 1));
  // Only a change is checked, since this chunk does not come right after Init and so is not
  // compared with a plain digest of "XYZ".
  EXPECT_NE(data.substr(16), "XYZ");
}

TEST(KDRCipherHash, ChainWipeIsNotImplemented) {
  auto hash = THash_RipeMD128::Class()->Create();
  char data[4] = {1, 2, 3, 4};
  try {
    hash->CodeBuffer(data, 4, TPAction::paWipe);
    ADD_FAILURE() << "paWipe returned";
  } catch (const plat::Exception& e) {
    // The text is compared as well as the type, because the other unimplemented operations raise
    // the same exception type with different texts.
    EXPECT_STREQ(e.what(), "Not implemented 12");
  }
}

}  // namespace
}  // namespace kdr
