// Tests of enciphered databases: the password check of the crypto header and
// page encipherment with each of the eight crypto algorithms, checksums that
// catch a changed byte, and the pages that stay plain.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/codecs/KDRCompression.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRTestUtil.h"
#include "engine/storage/KDRDiskFilePageManager.h"

namespace kdr {
namespace {

using testutil::NativeErrorOf;
using testutil::ReadFileBytes;
using testutil::TempDir;

void PatchByte(const std::string& name, int64_t offset, uint8_t xorWith) {
  plat::File file;
  ASSERT_TRUE(file.Open(name, plat::FileAccess::ReadWrite, plat::FileShare::ReadWrite,
                        plat::FileCreation::OpenExisting));
  uint8_t b = 0;
  ASSERT_EQ(file.ReadAt(&b, 1, offset), 1);
  b ^= xorWith;
  ASSERT_EQ(file.WriteAt(&b, 1, offset), 1);
}

void OpenWith(TKDRDiskPageManager& manager, const std::string& name, const TKDRPassword& password) {
  bool readOnly = false, repair = false, multiUser = false;
  manager.OpenDatabase(name, password, readOnly, repair, false, multiUser);
}

using A = TKDRCryptoAlgorithm;
const A AllAlgorithms[] = {A::craRijndael_128, A::craRijndael_256, A::craDES_Single,  A::craDES_Triple,
                           A::craBlowfish,     A::craTwofish_128,  A::craTwofish_256, A::craSquare};

constexpr uint16_t PageSize = 512;
constexpr int32_t DataSize = PageSize - 40;

int64_t PageStart(int32_t pageNo) { return 380 + static_cast<int64_t>(pageNo) * PageSize; }

// Writes a page of the given number with data made from Seed.
void WritePage(TKDRDiskPageManager& manager, int32_t pageNo, uint8_t seed, bool encryptionEnabled = true) {
  TKDRPage page(&manager);
  page.AllocPageBuffer();
  page.SetPageNo(pageNo);
  page.SetPageType(ptTableRecord);
  page.SetEncryptionEnabled(encryptionEnabled);
  for (int i = 0; i < DataSize; ++i) page.GetPageData()[i] = static_cast<uint8_t>(seed + i * 7);
  std::vector<uint8_t> plain(page.GetPageData(), page.GetPageData() + DataSize);
  manager.InternalWritePage(&page);
  // The cached page stays plain.
  ASSERT_EQ(std::vector<uint8_t>(page.GetPageData(), page.GetPageData() + DataSize), plain);
}

std::vector<uint8_t> PlainData(uint8_t seed) {
  std::vector<uint8_t> data(DataSize);
  for (int i = 0; i < DataSize; ++i) data[i] = static_cast<uint8_t>(seed + i * 7);
  return data;
}

class EncipheredDatabase : public ::testing::TestWithParam<A> {};

TEST_P(EncipheredDatabase, PagesAreEncipheredCheckedAndPlainWhereTheyMustBe) {
  const A algorithm = GetParam();
  const TKDRPassword password{"s3cret pass", algorithm};
  TempDir dir("qbxcrypt");
  {
    TKDRDiskPageManager manager;
    manager.CreateAndOpenDatabase(dir / "db", password, PageSize, 8);
    EXPECT_TRUE(manager.GetEncrypted());
    manager.ExtendFile(6);
    manager.WriteDBHeader();
    WritePage(manager, 2, 11);
    WritePage(manager, 0, 22);         // PFS page
    WritePage(manager, 1, 33);         // EAM page
    WritePage(manager, 3, 44, false);  // a direct-file page
    WritePage(manager, 4, 55);
  }
  std::vector<uint8_t> file = ReadFileBytes(dir / "db");
  ASSERT_EQ(file.size(), static_cast<size_t>(PageStart(6)));

  // Crypto header: the algorithm, and a control block that deciphers to bytes
  // 0..254 with the stored checksum.
  EXPECT_EQ(file[43], 0xFF);
  EXPECT_EQ(file[76 + 2], static_cast<uint8_t>(algorithm));
  std::vector<uint8_t> control(file.begin() + 80, file.begin() + 80 + 256);
  const uint32_t storedCRC = le::Load32(file.data() + 76 + 260);
  EXPECT_NE(UpdateCrc32(0, control.data(), 256), storedCRC);
  ASSERT_TRUE(KDRDecryptPageData(algorithm, control.data(), 256, password.Password));
  EXPECT_EQ(UpdateCrc32(0, control.data(), 256), storedCRC);
  EXPECT_TRUE(std::all_of(control.begin(), control.end(), [](uint8_t b) { return b <= 254; }));

  // Page 2: plain header with the algorithm and the checksum of the plain data,
  // enciphered data of the same length.
  const uint8_t* page2 = file.data() + PageStart(2);
  TKDRDiskPageHeader header = TKDRDiskPageHeader::Load(page2);
  EXPECT_EQ(std::string(header.Signature, 4), "VORN");
  EXPECT_EQ(header.PageType, ptTableRecord);
  EXPECT_EQ(header.Cipherype, static_cast<uint8_t>(algorithm));
  const std::vector<uint8_t> plain2 = PlainData(11);
  EXPECT_EQ(header.CRC32, UpdateCrc32(0, plain2.data(), DataSize));
  std::vector<uint8_t> stored2(page2 + 40, page2 + PageSize);
  EXPECT_NE(stored2, plain2);
  // Map pages and pages with encipherment switched off are plain.
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + PageStart(0) + 40, file.begin() + PageStart(1)), PlainData(22));
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + PageStart(1) + 40, file.begin() + PageStart(2)), PlainData(33));
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + PageStart(3) + 40, file.begin() + PageStart(4)), PlainData(44));
  EXPECT_EQ(TKDRDiskPageHeader::Load(file.data() + PageStart(3)).Cipherype, 0);
  EXPECT_EQ(TKDRDiskPageHeader::Load(file.data() + PageStart(3)).CRC32, 0u);

  {
    // The right password, given with another algorithm: the file's algorithm wins.
    TKDRDiskPageManager manager;
    const A other = algorithm == A::craSquare ? A::craBlowfish : A::craSquare;
    OpenWith(manager, dir / "db", {password.Password, other});
    EXPECT_EQ(manager.GetPassword().CryptoAlgorithm, algorithm);
    for (int32_t pageNo : {2, 4, 0, 1}) {
      TKDRPage page(&manager);
      page.SetPageNo(pageNo);
      ASSERT_TRUE(manager.InternalReadPage(&page)) << pageNo;
      const uint8_t seed = pageNo == 2 ? 11 : pageNo == 4 ? 55 : pageNo == 0 ? 22 : 33;
      EXPECT_EQ(std::vector<uint8_t>(page.GetPageData(), page.GetPageData() + DataSize), PlainData(seed)) << pageNo;
    }
  }
  for (const std::string wrong : {"s3cret pasS", "", "s3cret pass "}) {
    TKDRDiskPageManager manager;
    std::string message;
    EXPECT_EQ(NativeErrorOf([&] { OpenWith(manager, dir / "db", {wrong, algorithm}); }, &message), 30445) << wrong;
    EXPECT_EQ(message, "Cannot open database - incorrect password - Native error: 30445");
  }

  // One changed byte of stored page data is caught on reading, naming the page.
  PatchByte(dir / "db", PageStart(4) + 40 + 100, 0x01);
  TKDRDiskPageManager manager;
  OpenWith(manager, dir / "db", password);
  TKDRPage page(&manager);
  page.SetPageNo(4);
  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { manager.InternalReadPage(&page); }, &message), 30446);
  EXPECT_EQ(message, "Decrypt page error. Check CRC failed. PageNo: 4 - Native error: 30446");
  manager.SetIgnoreCRCErrors(true);
  EXPECT_TRUE(manager.InternalReadPage(&page));
  manager.SetIgnoreCRCErrors(false);
  TKDRPage intact(&manager);
  intact.SetPageNo(2);
  EXPECT_TRUE(manager.InternalReadPage(&intact));
}

INSTANTIATE_TEST_SUITE_P(AllCryptoAlgorithms, EncipheredDatabase, ::testing::ValuesIn(AllAlgorithms),
                         [](const ::testing::TestParamInfo<A>& info) {
                           return std::string(KDRCryptoAlgorithmNames[static_cast<int>(info.param)]);
                         });

TEST(KDRPageData, EveryAlgorithmRoundTripsAnyLength) {
  for (A algorithm : AllAlgorithms) {
    for (int32_t size : {1, 7, 8, 16, 17, 23, 24, 25, 256, 4056}) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(algorithm) << " size " << size);
      std::vector<uint8_t> plain(size);
      for (int32_t i = 0; i < size; ++i) plain[i] = static_cast<uint8_t>(i * 31 + 5);
      std::vector<uint8_t> data = plain;
      ASSERT_TRUE(KDREncryptPageData(algorithm, data.data(), size, "key"));
      if (size >= 8) {
        EXPECT_NE(data, plain);
      }
      std::vector<uint8_t> other = plain;
      ASSERT_TRUE(KDREncryptPageData(algorithm, other.data(), size, "kez"));
      if (size >= 8) {
        EXPECT_NE(other, data);
      }
      ASSERT_TRUE(KDRDecryptPageData(algorithm, data.data(), size, "key"));
      EXPECT_EQ(data, plain);
    }
  }
  // No cipher: the data stays as it is.
  std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_TRUE(KDREncryptPageData(A::craNone, data.data(), 9, "key"));
  EXPECT_TRUE(KDREncryptPageData(static_cast<A>(200), data.data(), 9, "key"));
  EXPECT_EQ(data, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// Kept ciphers code every page as a cipher made for that page alone does, in
// any order of pages, directions, lengths (with and without a tail) and
// algorithms; a new password keys them again.
TEST(KDRPageData, KeptCiphersCodeEachPageAsAFreshCipher) {
  TKDRPageCiphers kept;
  kept.SetPassword("quill secret");
  uint32_t x = 7;
  for (int round = 0; round < 3; ++round) {
    for (TKDRCryptoAlgorithm algorithm : AllAlgorithms) {
      for (int32_t size : {4056, 1000, 256, 13, 4056}) {
        std::vector<uint8_t> data(static_cast<size_t>(size));
        for (uint8_t& b : data) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
        std::vector<uint8_t> fresh = data, reused = data;
        ASSERT_TRUE(KDREncryptPageData(algorithm, fresh.data(), size, "quill secret"));
        ASSERT_TRUE(kept.Encrypt(algorithm, reused.data(), size));
        ASSERT_EQ(reused, fresh) << "algorithm " << int(algorithm) << ", " << size << " bytes";
        ASSERT_TRUE(kept.Decrypt(algorithm, reused.data(), size));
        ASSERT_EQ(reused, data);
        // Deciphering bytes that were never enciphered matches too.
        std::vector<uint8_t> freshPlain = data, reusedPlain = data;
        ASSERT_TRUE(KDRDecryptPageData(algorithm, freshPlain.data(), size, "quill secret"));
        ASSERT_TRUE(kept.Decrypt(algorithm, reusedPlain.data(), size));
        ASSERT_EQ(reusedPlain, freshPlain);
      }
    }
  }
  std::vector<uint8_t> data(64, 0x5A), fresh = data;
  kept.SetPassword("kez");
  ASSERT_TRUE(kept.Encrypt(TKDRCryptoAlgorithm::craRijndael_128, data.data(), 64));
  ASSERT_TRUE(KDREncryptPageData(TKDRCryptoAlgorithm::craRijndael_128, fresh.data(), 64, "kez"));
  EXPECT_EQ(data, fresh);
}

// Rijndael codes page data to fixed bytes, whichever of the processor's ways
// deciphers it: the checksums of the output of known data, for the data size
// of 4 KB and 16 KB pages, a size with a partial last block, and sizes below
// one step of the wide ways and below one block.
TEST(KDRPageData, RijndaelCodesPagesToKnownBytes) {
  struct Case {
    A Algorithm;
    int32_t Size;
    uint32_t Deciphered, Enciphered;
  };
  const Case cases[] = {
      {A::craRijndael_128, 4056, 0xDDB9F85D, 0x8D9535F2}, {A::craRijndael_128, 16344, 0x63FBD006, 0x6DAA8058},
      {A::craRijndael_128, 1000, 0xEA00A814, 0x6A6B2997}, {A::craRijndael_128, 255, 0xF7C57674, 0xD9DE2C58},
      {A::craRijndael_128, 13, 0x479F0CE4, 0x479F0CE4},   {A::craRijndael_256, 4056, 0xCAAF66B3, 0x03EBD46C},
      {A::craRijndael_256, 16344, 0x0AA198D3, 0x1B7F47B1}, {A::craRijndael_256, 1000, 0x6125EE88, 0x6980C7E3},
      {A::craRijndael_256, 255, 0x4A38E6C3, 0x0C0A494D},  {A::craRijndael_256, 13, 0xEF8C4DBC, 0xEF8C4DBC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "algorithm " << int(c.Algorithm) << ", " << c.Size << " bytes");
    std::vector<uint8_t> data(static_cast<size_t>(c.Size));
    uint32_t x = 7;
    for (uint8_t& b : data) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
    std::vector<uint8_t> deciphered = data, enciphered = data;
    ASSERT_TRUE(KDRDecryptPageData(c.Algorithm, deciphered.data(), c.Size, "quill secret"));
    ASSERT_TRUE(KDREncryptPageData(c.Algorithm, enciphered.data(), c.Size, "quill secret"));
    EXPECT_EQ(UpdateCrc32(0, deciphered.data(), static_cast<uint32_t>(c.Size)), c.Deciphered);
    EXPECT_EQ(UpdateCrc32(0, enciphered.data(), static_cast<uint32_t>(c.Size)), c.Enciphered);
    ASSERT_TRUE(KDRDecryptPageData(c.Algorithm, enciphered.data(), c.Size, "quill secret"));
    EXPECT_EQ(enciphered, data);
  }
}

TEST(KDRPageData, UnencipheredDatabaseChecksNothing) {
  TempDir dir("qbxcrypt");
  TKDRDiskPageManager manager;
  manager.CreateAndOpenDatabase(dir / "db", {"", A::craBlowfish}, PageSize, 8);
  EXPECT_FALSE(manager.GetEncrypted());
  manager.ExtendFile(6);
  WritePage(manager, 2, 9);
  manager.CloseDatabase();
  std::vector<uint8_t> file = ReadFileBytes(dir / "db");
  EXPECT_EQ(file[76 + 2], 0);  // no algorithm recorded
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + PageStart(2) + 40, file.begin() + PageStart(3)), PlainData(9));
  PatchByte(dir / "db", PageStart(2) + 50, 0x80);
  OpenWith(manager, dir / "db", {"whatever", A::craSquare});
  TKDRPage page(&manager);
  page.SetPageNo(2);
  EXPECT_TRUE(manager.InternalReadPage(&page));
}

}  // namespace
}  // namespace kdr
