// Tests of the page header, page types, state counter, polling helper,
// system-page numbers and the page object's buffer.
#include "engine/storage/KDRPage.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/foundation/KDRExcept.h"

namespace kdr {
namespace {

// A page manager with 40-byte headers and no storage behind it.
class GeometryOnly : public TKDRPageManager {
public:
  // The data size is what the header leaves of the page, so 256 bytes with a 40-byte header give
  // 216, and a header size of 0 makes the whole page data.
  explicit GeometryOnly(uint16_t pageSize, int16_t headerSize = 40) {
    FPageSize = pageSize;
    FPageHeaderSize = headerSize;
    FPageDataSize = static_cast<uint16_t>(pageSize - headerSize);
  }
  // The tests build TKDRPage objects directly on this manager and never ask it for a page, so
  // these hooks do no work and the read just reports failure.
  void InternalAddPage(TKDRPage*) override {}
  void InternalRemovePage(int32_t) override {}
  bool InternalReadPage(TKDRPage*) override { return false; }
  void InternalWritePage(TKDRPage*) override {}
};

TEST(KDRPage, NewPageHasTheInitialHeaderBytes) {
  GeometryOnly manager(256);
  TKDRPage page(&manager);
  EXPECT_EQ(page.GetPageNo(), -1);
  EXPECT_TRUE(page.GetEncryptionEnabled());
  page.AllocPageBuffer();
  // By offset: signature 0, state 4, type 8, next page 10, CRC 14, four one-byte types 18, object
  // ID 22, record ID 26 (four bytes, then two), reserved 32 to 39.
  const uint8_t expected[40] = {'V', 'O', 'R', 'N', 0, 0, 0, 0,                // signature, state
                                0, 0, 0xFF, 0xFF, 0xFF, 0xFF,                  // type, next page -1
                                0, 0, 0, 0, 0, 0, 0, 0,                        // CRC, four types
                                0xFF, 0xFF, 0xFF, 0xFF,                        // object ID -1
                                0xFF, 0xFF, 0xFF, 0xFF, 0, 0,                  // record ID (-1, 0)
                                0, 0, 0, 0, 0, 0, 0, 0};                       // reserved
  EXPECT_EQ(std::vector<uint8_t>(page.GetPageBuffer(), page.GetPageBuffer() + 40),
            std::vector<uint8_t>(expected, expected + 40));
  for (int i = 40; i < 256; ++i) ASSERT_EQ(page.GetPageBuffer()[i], 0) << i;
  EXPECT_EQ(page.GetPageData(), page.GetPageBuffer() + 40);
  EXPECT_EQ(page.GetPageDataSize(), 216);
}

TEST(KDRPage, HeaderFieldsSitAtTheirOffsets) {
  GeometryOnly manager(128);
  TKDRPage page(&manager);
  page.AllocPageBuffer();
  // Most values have a different number in each byte, so a swapped or shifted byte shows up: state
  // 0x01020304 must be stored low byte first, as 04 03 02 01.
  page.SetState(0x01020304);
  page.SetPageType(ptTableIndex);
  page.SetNextPageNo(0x0A0B0C0D);
  page.SetCRC32(0xDEADBEEF);
  // Lands in byte 20, the third of the four one-byte types; its neighbours must stay 0.
  page.SetCipherype(6);
  page.SetObjectID(-2);
  page.SetRecordID({0x11223344, 0x5566});
  const uint8_t* b = page.GetPageBuffer();
  const uint8_t expected[40] = {'V', 'O', 'R', 'N', 0x04, 0x03, 0x02, 0x01, 12, 0,    0x0D, 0x0C, 0x0B, 0x0A,
                                0xEF, 0xBE, 0xAD, 0xDE, 0, 0,    6,    0,    0xFE, 0xFF, 0xFF, 0xFF, 0x44, 0x33,
                                0x22, 0x11, 0x66, 0x55, 0, 0,    0,    0,    0,    0,    0,    0};
  EXPECT_EQ(std::vector<uint8_t>(b, b + 40), std::vector<uint8_t>(expected, expected + 40));

  TKDRDiskPageHeader h = TKDRDiskPageHeader::Load(b);
  EXPECT_EQ(h.State, 0x01020304);
  EXPECT_EQ(h.PageType, ptTableIndex);
  EXPECT_EQ(h.NextPageNo, 0x0A0B0C0D);
  EXPECT_EQ(h.CRC32, 0xDEADBEEFu);
  EXPECT_EQ(h.Cipherype, 6);
  EXPECT_EQ(h.ObjectID, -2);
  EXPECT_EQ(h.RecordID, (TKDRPageItemID{0x11223344, 0x5566}));
  // Left uninitialised on purpose of the comparison below: Store has to write all 40 bytes,
  // signature and reserved ones included, to match.
  uint8_t again[40];
  h.Store(again);
  EXPECT_EQ(std::vector<uint8_t>(again, again + 40), std::vector<uint8_t>(b, b + 40));
}

TEST(KDRPage, PagesWithoutHeaderStayZero) {
  // With no header there is no room for a signature or the -1 defaults, so even byte 0 must be
  // zero.
  GeometryOnly manager(64, 0);
  TKDRPage page(&manager);
  page.AllocPageBuffer();
  for (int i = 0; i < 64; ++i) ASSERT_EQ(page.GetPageBuffer()[i], 0);
  page.FreeAndNilPageBuffer();
  EXPECT_EQ(page.GetPageBuffer(), nullptr);
}

TEST(KDRPage, TypeNamesAndChecks) {
  // Indexed by the numeric page type, so the order here must follow the type values 0 to 12.
  const char* names[] = {"Unknown Page",       "Empty Page",           "EAM Page",
                         "PFS Page",           "FileSystemDirectory Page", "ActiveSessionList Page",
                         "TableList Page",     "TableLocks Page",      "TableMetaData Page",
                         "TableMostUpdated Page", "TableRecord Page",  "TableBlob Page",
                         "TableIndex Page"};
  for (uint16_t t = 0; t <= 12; ++t) EXPECT_EQ(KDRGetPageTypeName(t), names[t]);
  try {
    KDRGetPageTypeName(13);
    ADD_FAILURE();
  } catch (const EKDRException& e) {
    EXPECT_EQ(e.NativeError, 30382);
    EXPECT_STREQ(e.what(), "Unknown Page Type: (13) - Native error: 30382");
  }
  // Equal types return quietly; the third argument is the error number raised on a mismatch.
  KDRCheckPageType(ptPFS, ptPFS, 30430);
  try {
    KDRCheckPageType(ptEAM, ptPFS, 30424);
    ADD_FAILURE();
  } catch (const EKDRException& e) {
    EXPECT_EQ(e.NativeError, 30424);
    EXPECT_STREQ(e.what(), "Wrong page type. Found 'EAM Page', but expecting: 'PFS Page' - Native error: 30424");
  }
  // An unknown type found on disk still raises, with the name error.
  try {
    // Building the mismatch message looks up the name of type 300, and that lookup raises 30382
    // before 30424 can be used.
    KDRCheckPageType(300, ptPFS, 30424);
    ADD_FAILURE();
  } catch (const EKDRException& e) {
    EXPECT_EQ(e.NativeError, 30382);
  }
}

TEST(KDRPage, StateCounterWrapsBeforeTheReservedValues) {
  // 0x7FFFFFFC is the highest state the counter reaches; from there on, and from a negative state,
  // it restarts at 0.
  const std::pair<int32_t, int32_t> cases[] = {
      {0, 1}, {41, 42}, {0x7FFFFFFB, 0x7FFFFFFC}, {0x7FFFFFFC, 0}, {0x7FFFFFFE, 0}, {0x7FFFFFFF, 0}, {-7, 0},
  };
  for (auto [in, out] : cases) EXPECT_EQ(KDRNextPageState(in), out) << in;
  for (int i = 0; i < 1000; ++i) {
    int32_t s = KDRRandomPageState();
    ASSERT_GE(s, 0);
    ASSERT_LT(s, KDRPageStateRandomLimit);
  }
}

TEST(KDRPage, RetryOperationCountsTries) {
  int calls = 0;
  // The operation would succeed only on its 11th call, so all 5 tries are used up.
  EXPECT_FALSE(KDRRetryOperation([&] { return ++calls > 10; }, 5, 0));
  EXPECT_EQ(calls, 5);
  calls = 0;
  EXPECT_TRUE(KDRRetryOperation([&] { return ++calls == 3; }, 5, 1));
  EXPECT_EQ(calls, 3);
  calls = 0;
  // With zero tries the operation is not run at all, though its first call would succeed.
  EXPECT_FALSE(KDRRetryOperation([&] { return ++calls > 0; }, 0, 0));
  EXPECT_EQ(calls, 0);
}

TEST(KDRPage, SystemPageNumbers) {
  // Data size 8: one PFS page covers 64 pages; with 4 pages an extent one EAM
  // page covers 8 * 4 * 4 = 128 pages.
  const int32_t systemPages[] = {0, 1, 64, 128, 129, 192, 256, 257};
  // Pages 2, 130 and 258 directly follow a PFS and EAM pair; a negative number is no system page.
  const int32_t otherPages[] = {2, 63, 65, 127, 130, 191, 193, 255, 258, -1};
  for (int32_t p : systemPages) EXPECT_TRUE(KDRIsSystemPageNo(p, 8, 4)) << p;
  for (int32_t p : otherPages) EXPECT_FALSE(KDRIsSystemPageNo(p, 8, 4)) << p;
  // An odd extent size: EAM pages fall on their own numbers too.
  EXPECT_TRUE(KDRIsSystemPageNo(96, 8, 3));
  // One EAM page now covers 8 * 4 * 3 = 96 pages. Page 96 is no multiple of 64, so the EAM page
  // sits there itself and 97 is ordinary.
  EXPECT_FALSE(KDRIsSystemPageNo(97, 8, 3));
  EXPECT_TRUE(KDRIsSystemPageNo(192, 8, 3));
  // 192 is a multiple of both 64 and 96: the PFS page takes it and the EAM page moves one up, to
  // 193.
  EXPECT_TRUE(KDRIsSystemPageNo(193, 8, 3));
  // A 4096-byte page: pages 0 and 1 are the first maps, page 2 is the first data page.
  EXPECT_TRUE(KDRIsSystemPageNo(0, 4056, 8));
  EXPECT_TRUE(KDRIsSystemPageNo(1, 4056, 8));
  EXPECT_FALSE(KDRIsSystemPageNo(2, 4056, 8));
  // An extent size of 0 must give an answer too, not a division by zero.
  EXPECT_FALSE(KDRIsSystemPageNo(5, 4056, 0));
}

}  // namespace
}  // namespace kdr
