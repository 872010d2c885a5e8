// Tests of transacted internal files: sizes and page counts, growing and
// shrinking chains, compressed content, reopening, rollback, closed objects,
// damaged chains and headers; and the creation and deletion of direct files
// through the page cache.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <numeric>
#include <memory>
#include <string>
#include <vector>

#include "engine/codecs/KDRCompression.h"
#include "engine/codecs/KDRCompressionStreams.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/storage/KDRDiskCatalogTestUtil.h"
#include "engine/storage/KDRDiskInternalFiles.h"
#include "engine/storage/KDRPageManager.h"

namespace kdr {
namespace {

using testutil::NativeErrorOf;

// Session under which the fixture's tests create, write, commit and cancel transacted files.
constexpr int32_t Session = 3;
constexpr int32_t DataSize = 4096 - 40;  // PageDataSize of 4096-byte pages

// The i * 7 part repeats after 256 bytes, so i >> 9 shifts the values by one in each further 512
// bytes. With Seed 1, bytes 0 and 256 are both 1 but byte 512 is 2. Content read back from the
// wrong offset or page therefore compares unequal.
std::vector<uint8_t> Pattern(size_t Size, uint8_t Seed = 1) {
  std::vector<uint8_t> bytes(Size);
  for (size_t i = 0; i < Size; ++i) bytes[i] = static_cast<uint8_t>(Seed + i * 7 + (i >> 9));
  return bytes;
}

// Each test gets its own directory and a new database with 4096-byte pages. FDir is declared
// before FPM, so the page manager is destroyed before the directory.
class TransactedFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    FName = FDir / "transacted.kdr";
    FPM->CreateAndOpenDatabase(FName, testutil::NoPassword, 4096, 8);
  }
  // The chain's page numbers in order, read through the cache.
  std::vector<int32_t> ChainPages(int32_t StartPageNo) {
    std::vector<int32_t> pages;
    // A next page number of -1 ends the chain. The limit of 100 pages ends the walk on a chain
    // that loops, so a damaged chain gives a long list instead of a hang.
    for (int32_t pageNo = StartPageNo; pageNo != -1 && pages.size() < 100;) {
      pages.push_back(pageNo);
      // The same call with 255 fetches pages of several types in these tests. Each page fetched is
      // handed back with PutPage, after its next page number has been read.
      TKDRPage* page = FPM->GetPage(Session, pageNo, 255, true);
      pageNo = page->GetNextPageNo();
      FPM->PutPage(page);
    }
    return pages;
  }
  // Changes a page header field through the cache and commits it.
  void Damage(int32_t PageNo, const std::function<void(TKDRPage*)>& Change) {
    // The change is committed for Session, the session the tests write under. A test whose write
    // has just failed calls CancelChanges first, so that nothing left of that write is committed
    // together with the damage.
    TKDRPage* page = FPM->GetPage(Session, PageNo, 255, true);
    Change(page);
    page->SetIsDirty(true);
    FPM->PutPage(page);
    FPM->ApplyChanges(Session);
  }
  // File objects made earlier still hold the pointer to the manager destroyed here. After this
  // call a test must go on with new objects built from the current FPM.get().
  void Reopen() {
    // A new page manager: nothing cached survives, every page comes from the file.
    FPM = std::make_unique<TKDRDiskPageManager>();
    testutil::OpenShared(*FPM, FName, false);
  }

  testutil::TempDir FDir;
  std::string FName;
  std::unique_ptr<TKDRDiskPageManager> FPM = std::make_unique<TKDRDiskPageManager>();
};

TEST_F(TransactedFileTest, NewFileIsOnePageOfSizeZero) {
  TKDRInternalDBTransactedAccessFile file(FPM.get(), ptTableMetaData);
  file.CreateFile(Session);
  // The starting values -1, 9 and true all differ from what is expected below, so the checks pass
  // only if GetFileSize sets every one of its outputs.
  int32_t size = -1, decompressed = -1;
  uint8_t algorithm = 9;
  bool changed = true;
  file.GetFileSize(Session, size, decompressed, algorithm, changed, true);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(decompressed, 0);
  EXPECT_EQ(algorithm, 0);
  EXPECT_FALSE(changed);  // the session's own new page, never read from the file
  EXPECT_EQ(ChainPages(file.GetStartPageNo()).size(), 1u);
  std::string message;
  // An object that already has a start page refuses a second CreateFile, and the message names the
  // page it holds.
  EXPECT_EQ(NativeErrorOf([&] { file.CreateFile(Session); }, &message), 30383);
  EXPECT_NE(message.find("StartPageNo=" + std::to_string(file.GetStartPageNo())), std::string::npos);
}

TEST_F(TransactedFileTest, ChainGrowsAndShrinksWithTheContent) {
  TKDRInternalDBTransactedAccessFile file(FPM.get(), ptTableMetaData);
  file.CreateFile(Session);
  const int32_t start = file.GetStartPageNo();

  // A page holds its data area less the 10 header bytes.
  const std::vector<uint8_t> full = Pattern(DataSize - 10);
  // 4096 - 40 - 10 = 4046 bytes fill the first page exactly; the 4047 bytes written next need a
  // second one.
  file.WriteFile(Session, full.data(), static_cast<int32_t>(full.size()), 0, 0);
  EXPECT_EQ(ChainPages(start).size(), 1u);
  const std::vector<uint8_t> more = Pattern(DataSize - 9);
  file.WriteFile(Session, more.data(), static_cast<int32_t>(more.size()), 0, 0);
  EXPECT_EQ(ChainPages(start).size(), 2u);

  // 2 * 4056 + 100 = 8212 bytes are more than the 8112 data bytes of two pages, so the chain needs
  // a third.
  const std::vector<uint8_t> three = Pattern(2 * DataSize + 100, 5);
  file.WriteFile(Session, three.data(), static_cast<int32_t>(three.size()), 0, 0);
  const std::vector<int32_t> threePages = ChainPages(start);
  ASSERT_EQ(threePages.size(), 3u);
  std::vector<uint8_t> back(three.size());
  file.ReadFile(Session, back.data(), static_cast<int32_t>(back.size()), true);
  EXPECT_EQ(back, three);

  const std::vector<uint8_t> one = Pattern(20, 9);
  file.WriteFile(Session, one.data(), 20, 0, 0);
  // The start page stays the same however the chain grows or shrinks, so a stored start page
  // number remains valid after a write.
  EXPECT_EQ(ChainPages(start), std::vector<int32_t>{start});
  EXPECT_EQ(file.GetSize(Session), 20);
  FPM->ApplyChanges(Session);

  // The pages cut off went back to free space: they are handed out again.
  TKDRInternalDBTransactedAccessFile other(FPM.get(), ptTableMetaData);
  other.CreateFile(Session);
  // Either of the two pages cut off is accepted, because the order in which free pages are handed
  // out is not fixed here.
  EXPECT_TRUE(other.GetStartPageNo() == threePages[1] || other.GetStartPageNo() == threePages[2])
      << other.GetStartPageNo();
  FPM->ApplyChanges(Session);
}

TEST_F(TransactedFileTest, ReadsCheckTheSizeAndReturnThePrefix) {
  TKDRInternalDBTransactedAccessFile file(FPM.get(), ptTableMetaData);
  file.CreateFile(Session);
  const std::vector<uint8_t> content = Pattern(10000, 3);
  // The second round overwrites the plain content with compressed content in the same file. In
  // both rounds the read size is checked against the 10000 content bytes, not against the number
  // of bytes stored.
  for (uint8_t algorithm : {uint8_t(acaNone), uint8_t(acaZLIB)}) {
    file.WriteFile(Session, content.data(), static_cast<int32_t>(content.size()), algorithm, 6);
    std::vector<uint8_t> prefix(100);
    file.ReadFile(Session, prefix.data(), 100, true);
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), content.begin())) << int(algorithm);
    // The buffer has one byte more than the content, so the refused read of 10001 bytes is still
    // given a buffer of that size.
    std::vector<uint8_t> whole(content.size() + 1);
    std::string message;
    EXPECT_EQ(NativeErrorOf([&] { file.ReadFile(Session, whole.data(), 10001, true); }, &message), 30387);
    EXPECT_NE(message.find("FileSize=10000. ReadSize=10001"), std::string::npos) << message;
  }
}

TEST_F(TransactedFileTest, CompressedContentIsStoredSmallerAndSurvivesReopen) {
  std::vector<uint8_t> content(50000);
  // The text has nine characters, and i % 9 picks them in turn without reaching the terminating
  // zero. Such a short repeating run compresses from 50000 bytes to under 2000, which fits one
  // page.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>("metadata "[i % 9]);
  int32_t startCompressed, startPlain;
  {
    // The block destroys both file objects before Reopen replaces the page manager they point to;
    // only the start page numbers are carried over.
    TKDRInternalDBTransactedAccessFile compressed(FPM.get(), ptTableMetaData);
    compressed.CreateFile(Session);
    compressed.WriteFile(Session, content.data(), static_cast<int32_t>(content.size()), acaZLIB, 9);
    startCompressed = compressed.GetStartPageNo();
    int32_t size, decompressed;
    uint8_t algorithm;
    bool changed;
    compressed.GetFileSize(Session, size, decompressed, algorithm, changed, true);
    // GetFileSize reports the stored size and the content size separately, whereas GetSize below
    // gives 50000 for the compressed file too.
    EXPECT_LT(size, 2000);
    EXPECT_EQ(decompressed, 50000);
    EXPECT_EQ(algorithm, acaZLIB);
    EXPECT_EQ(ChainPages(startCompressed).size(), 1u);

    TKDRInternalDBTransactedAccessFile plain(FPM.get(), ptTableMostUpdated);
    plain.CreateFile(Session);
    plain.WriteFile(Session, content.data(), static_cast<int32_t>(content.size()), 0, 0);
    startPlain = plain.GetStartPageNo();
    // One commit covers both files, as they were written under the same session.
    FPM->ApplyChanges(Session);
  }
  Reopen();
  for (auto [start, type] : {std::pair{startCompressed, ptTableMetaData}, std::pair{startPlain, ptTableMostUpdated}}) {
    TKDRInternalDBTransactedAccessFile file(FPM.get(), type);
    file.OpenFile(start);
    // Session 7 reads what session 3 committed, so the content does not depend on the session that
    // wrote it.
    ASSERT_EQ(file.GetSize(7), 50000);
    std::vector<uint8_t> back(content.size());
    file.ReadFile(7, back.data(), static_cast<int32_t>(back.size()), true);
    EXPECT_EQ(back, content);
  }
}

TEST_F(TransactedFileTest, RollbackKeepsTheCommittedContent) {
  TKDRInternalDBTransactedAccessFile file(FPM.get(), ptTableList);
  file.CreateFile(Session);
  const std::vector<uint8_t> first = Pattern(300, 1);
  file.WriteFile(Session, first.data(), 300, 0, 0);
  FPM->ApplyChanges(Session);
  // 9000 bytes spread over three pages, so the rollback has to undo a longer chain as well as new
  // content.
  const std::vector<uint8_t> second = Pattern(9000, 2);
  file.WriteFile(Session, second.data(), 9000, 0, 0);
  EXPECT_EQ(file.GetSize(Session), 9000);
  FPM->CancelChanges(Session);
  // The same file object reports 300 again after the rollback, so callers need not reopen a file
  // after CancelChanges.
  EXPECT_EQ(file.GetSize(Session), 300);
  std::vector<uint8_t> back(300);
  file.ReadFile(Session, back.data(), 300, true);
  EXPECT_EQ(back, first);
  EXPECT_EQ(ChainPages(file.GetStartPageNo()).size(), 1u);
}

TEST_F(TransactedFileTest, CompressionFailureLeavesTheFileAlone) {
  TKDRInternalDBTransactedAccessFile file(FPM.get(), ptTableMetaData);
  file.CreateFile(Session);
  const std::vector<uint8_t> content = Pattern(100);
  file.WriteFile(Session, content.data(), 100, 0, 0);
  // An algorithm the codec does not know.
  EXPECT_EQ(NativeErrorOf([&] { file.WriteFile(Session, content.data(), 100, 7, 1); }), 20187);
  EXPECT_EQ(file.GetSize(Session), 100);
}

// No database is opened here, so the start page of -1 has to be noticed before a page is needed.
// The names are those in the error messages: SetFileSize reports itself as SetSize.
TEST(TransactedFileClosed, EveryOperationNamesItself) {
  TKDRDiskPageManager pm;
  TKDRInternalDBTransactedAccessFile file(&pm, ptTableMetaData);
  EXPECT_EQ(file.GetStartPageNo(), -1);
  uint8_t b[4] = {};
  const std::vector<std::pair<std::string, std::function<void()>>> cases = {
      {"SetSize", [&] { file.SetFileSize(1, 1, 1, 0); }},
      {"GetSize", [&] { file.GetSize(1); }},
      {"ReadFile", [&] { file.ReadFile(1, b, 1, true); }},
      {"WriteFile", [&] { file.WriteFile(1, b, 1, 0, 0); }},
      {"LockFile", [&] { file.LockFile(); }},
      {"UnlockFile", [&] { file.UnlockFile(); }},
  };
  for (const auto& [name, action] : cases) {
    std::string message;
    EXPECT_EQ(NativeErrorOf(action, &message), 30389) << name;
    // The parentheses are part of the match, so a name that merely occurs elsewhere in the message
    // does not count.
    EXPECT_NE(message.find("(" + name + ")"), std::string::npos) << message;
  }
  // InitFileHeader has an error code of its own for a file without a start page.
  EXPECT_EQ(NativeErrorOf([&] { file.InitFileHeader(1); }), 20301);
}

TEST_F(TransactedFileTest, DamagedChainsAreEngineErrors) {
  TKDRInternalDBTransactedAccessFile file(FPM.get(), ptTableMetaData);
  file.CreateFile(Session);
  // 3 * 4056 - 100 = 12068 bytes fill three pages almost completely. The damage below is done
  // mainly to the middle page, so both a page before it and a page after it are affected.
  const std::vector<uint8_t> content = Pattern(3 * DataSize - 100, 4);
  file.WriteFile(Session, content.data(), static_cast<int32_t>(content.size()), 0, 0);
  FPM->ApplyChanges(Session);
  const std::vector<int32_t> pages = ChainPages(file.GetStartPageNo());
  ASSERT_EQ(pages.size(), 3u);
  std::vector<uint8_t> back(content.size());
  const int32_t count = static_cast<int32_t>(back.size());

  // A loop back to the first page.
  Damage(pages[1], [&](TKDRPage* p) { p->SetNextPageNo(pages[0]); });
  EXPECT_EQ(NativeErrorOf([&] { file.ReadFile(Session, back.data(), count, true); }), 20300);
  // The extra 1000 bytes exceed what three pages hold, so the write has to extend the chain and
  // meets the loop while following it.
  EXPECT_EQ(NativeErrorOf([&] { file.WriteFile(Session, content.data(), count + 1000, 0, 0); }), 20300);
  // Drops whatever the failed write left pending; the next Damage would otherwise commit it.
  FPM->CancelChanges(Session);
  EXPECT_EQ(NativeErrorOf([&] { file.DeleteFile(Session, -1); }), 20300);
  EXPECT_EQ(file.GetStartPageNo(), pages[0]);  // nothing was given up

  // A chain shorter than the header says.
  Damage(pages[1], [&](TKDRPage* p) { p->SetNextPageNo(-1); });
  // The header still states 12068 bytes while only two pages can be reached, so the read runs out
  // of pages.
  EXPECT_EQ(NativeErrorOf([&] { file.ReadFile(Session, back.data(), count, true); }), 30388);
  // Growing is refused as well: the existing chain does not match the header, so no pages are
  // added to it.
  EXPECT_EQ(NativeErrorOf([&] { file.SetFileSize(Session, 5 * DataSize, 5 * DataSize, 0); }), 20300);
  FPM->CancelChanges(Session);

  // A page of another type in the chain.
  Damage(pages[1], [&](TKDRPage* p) {
    // The link to the third page is restored so that the wrong page type is the only damage left.
    p->SetNextPageNo(pages[2]);
    p->SetPageType(ptTableIndex);
  });
  Reopen();  // the type is checked as the page is read from the file
  TKDRInternalDBTransactedAccessFile reopened(FPM.get(), ptTableMetaData);
  reopened.OpenFile(pages[0]);
  // Opening at the first page succeeds; the error comes when the read reaches the second page.
  EXPECT_EQ(NativeErrorOf([&] { reopened.ReadFile(Session, back.data(), count, true); }), 20153);

  // A header whose sizes disagree with the chain, uncompressed and compressed.
  Damage(pages[1], [&](TKDRPage* p) { p->SetPageType(ptTableMetaData); });
  // Offset 1 of the first page's data holds the stored size. 100 is far below the 12068 content
  // bytes the header still gives for this uncompressed file.
  Damage(pages[0], [&](TKDRPage* p) { le::StoreI32(p->GetPageData() + 1, 100); });
  EXPECT_EQ(NativeErrorOf([&] { reopened.ReadFile(Session, back.data(), count, true); }), 30388);
  Damage(pages[0], [&](TKDRPage* p) {
    // 0x7FFFFFF0 is 15 below the largest int32_t, so rounding it up to whole pages in 32 bits
    // would overflow. The three pages hold less than 12168 bytes, so even a read of 10 bytes must
    // fail.
    le::StoreI32(p->GetPageData() + 1, 0x7FFFFFF0);
    p->GetPageData()[9] = acaZLIB;
  });
  EXPECT_EQ(NativeErrorOf([&] { reopened.ReadFile(Session, back.data(), 10, true); }), 30388);
  // 200 stored bytes are within the chain, so the length check passes. The algorithm byte still
  // says ZLIB from the step before, and decompressing the plain pattern then fails with 20189.
  Damage(pages[0], [&](TKDRPage* p) { le::StoreI32(p->GetPageData() + 1, 200); });
  EXPECT_EQ(NativeErrorOf([&] { reopened.ReadFile(Session, back.data(), 10, true); }), 20189);
}

// The whole content read back, plain and compressed; headers that state
// sizes the stored bytes cannot give fail before a buffer of the stated
// size is taken.
TEST_F(TransactedFileTest, ReadContentChecksTheHeaderAgainstTheStoredBytes) {
  const std::vector<uint8_t> content = Pattern(2 * DataSize + 300, 6);
  const int32_t count = static_cast<int32_t>(content.size());
  // Reads into a new stream on each call, so no case sees bytes of an earlier one. The position
  // must be 0 afterwards, which lets a caller read the stream from its start without seeking.
  auto readContent = [&](TKDRInternalDBTransactedAccessFile& File) {
    TKDRMemoryStream stream;
    File.ReadContent(Session, true, stream);
    EXPECT_EQ(stream.GetPosition(), 0);
    const uint8_t* data = static_cast<const uint8_t*>(stream.GetBuffer());
    return stream.GetSize() == 0 ? std::vector<uint8_t>() : std::vector<uint8_t>(data, data + stream.GetSize());
  };
  for (const uint8_t algorithm : {uint8_t(acaNone), uint8_t(acaZLIB), uint8_t(acaBZIP)}) {
    TKDRInternalDBTransactedAccessFile file(FPM.get(), ptTableMetaData);
    file.CreateFile(Session);
    // A file that was created but not written yet gives empty content and no error.
    EXPECT_TRUE(readContent(file).empty());
    file.WriteFile(Session, content.data(), count, algorithm, 6);
    FPM->ApplyChanges(Session);
    EXPECT_EQ(readContent(file), content) << int(algorithm);
    const int32_t first = file.GetStartPageNo();
    int32_t stored = 0, decompressed = 0;
    uint8_t storedAlgorithm = 0;
    bool changed = false;
    // Fetches the true sizes, which the cases alter one at a time. For compressed content the
    // stored size is not known beforehand.
    file.GetFileSize(Session, stored, decompressed, storedAlgorithm, changed, true);
    // Code is the expected error, 0 meaning that the read succeeds. For plain files the content
    // size decides how much is read, so a wrong stored size alone can be harmless. For compressed
    // files the stored size must fit the chain and the content size must match the decompressed
    // length exactly.
    struct Case {
      int32_t Size, DecompressedSize;
      int32_t Code;
    } cases[] = {
        {stored, -1, 30387},                // a negative content size
        // More stored bytes than the chain holds; plain, the content is there.
        {0x7FFFFFF0, decompressed, algorithm == acaNone ? 0 : 30388},
        {-5, decompressed, 30388},          // a negative stored size
        // Plain: a content size past the stored bytes; compressed: a content
        // size the data does not restore to, larger or smaller.
        {stored, algorithm == acaNone ? 0x7FFFFFF0 : decompressed + 1, algorithm == acaNone ? 30388 : 20189},
        {stored, algorithm == acaNone ? stored + 1 : 0x7FFFFFF0, algorithm == acaNone ? 30388 : 20189},
        {stored, algorithm == acaNone ? 0 : decompressed - 1, algorithm == acaNone ? 0 : 20189},
    };
    for (const Case& c : cases) {
      // Both size fields are written for every case, so the damage of one case does not carry over
      // into the next. The algorithm byte at offset 9 is left alone.
      Damage(first, [&](TKDRPage* p) {
        le::StoreI32(p->GetPageData() + 1, c.Size);
        le::StoreI32(p->GetPageData() + 5, c.DecompressedSize);
      });
      if (c.Code == 0) {
        const std::vector<uint8_t> read = readContent(file);
        // A plain file whose header states a content size of 0 reads as empty, although its bytes
        // are still in the chain.
        EXPECT_EQ(read, c.DecompressedSize == 0 ? std::vector<uint8_t>() : content) << c.Size;
      } else {
        EXPECT_EQ(NativeErrorOf([&] { (void)readContent(file); }), c.Code)
            << int(algorithm) << " " << c.Size << " " << c.DecompressedSize;
      }
    }
  }
}

// The content is read into memory of the memory manager, stored bytes and
// decompressed ones alike: under a limit that grants nothing more the read
// fails with 30004, and with the limit gone it gives the content.
TEST_F(TransactedFileTest, ReadContentTakesItsMemoryFromTheManager) {
  const std::vector<uint8_t> content = Pattern(2 * DataSize + 300, 7);
  for (const uint8_t algorithm : {uint8_t(acaNone), uint8_t(acaZLIB)}) {
    TKDRInternalDBTransactedAccessFile file(FPM.get(), ptTableMetaData);
    file.CreateFile(Session);
    file.WriteFile(Session, content.data(), static_cast<int32_t>(content.size()), algorithm, 6);
    FPM->ApplyChanges(Session);
    TKDRMemoryStream stream;
    // Setting the limit to what is already allocated makes the next request for more memory fail.
    KDRMemoryManager->SetMaxMemorySize(KDRMemoryManager->GetTotalMemAllocated());
    const int32_t code = NativeErrorOf([&] { file.ReadContent(Session, true, stream); });
    // The limit belongs to the shared memory manager. It is lifted before any check, because a
    // failing ASSERT would leave the test with the limit still in force.
    KDRMemoryManager->SetMaxMemorySize(0);
    EXPECT_EQ(code, 30004) << int(algorithm);
    // The stream of the failed read is used again, so a failure must not leave it unusable or with
    // part of the content in it.
    file.ReadContent(Session, true, stream);
    // ASSERT, because memcmp below reads content.size() bytes from the stream's buffer.
    ASSERT_EQ(stream.GetSize(), static_cast<int64_t>(content.size())) << int(algorithm);
    EXPECT_EQ(std::memcmp(stream.GetBuffer(), content.data(), content.size()), 0) << int(algorithm);
  }
}

TEST_F(TransactedFileTest, InitFileHeaderMakesADamagedFirstPageEmptyAgain) {
  TKDRInternalDBTransactedAccessFile file(FPM.get(), ptTableMostUpdated);
  file.CreateFile(Session);
  const std::vector<uint8_t> content = Pattern(5000);
  file.WriteFile(Session, content.data(), 5000, 0, 0);
  FPM->ApplyChanges(Session);
  Damage(file.GetStartPageNo(), [](TKDRPage* p) { p->SetPageType(ptTableRecord); });
  // The start page number is saved because the file object is not used after Reopen.
  const int32_t start = file.GetStartPageNo();
  Reopen();
  TKDRInternalDBTransactedAccessFile reopened(FPM.get(), ptTableMostUpdated);
  reopened.OpenFile(start);
  EXPECT_EQ(NativeErrorOf([&] { reopened.GetSize(Session); }), 20153);
  // The call has to work on the very page that GetSize has just refused for its type. Afterwards
  // CRC errors must not be left ignored for the whole page manager, and the chain is the first
  // page alone although the 5000 bytes had taken two.
  reopened.InitFileHeader(Session);
  EXPECT_FALSE(FPM->GetIgnoreCRCErrors());
  EXPECT_EQ(reopened.GetSize(Session), 0);
  EXPECT_EQ(ChainPages(start).size(), 1u);
  FPM->ApplyChanges(Session);
}

TEST_F(TransactedFileTest, FileLockIsTheFirstByteOfTheFirstPage) {
  TKDRInternalDBTransactedAccessFile file(FPM.get(), ptTableList);
  file.CreateFile(Session);
  FPM->ApplyChanges(Session);
  EXPECT_TRUE(file.LockFile());
  // Only byte 0 is taken, so the other bytes of the first page stay free for locks of other kinds.
  EXPECT_TRUE(FPM->IsPageByteLocked(file.GetStartPageNo(), 0));
  EXPECT_FALSE(FPM->IsPageByteLocked(file.GetStartPageNo(), 1));
  EXPECT_TRUE(file.UnlockFile());
  EXPECT_FALSE(FPM->IsPageByteLocked(file.GetStartPageNo(), 0));
}

TEST_F(TransactedFileTest, DeleteFileGivesEveryPageBack) {
  TKDRInternalDBTransactedAccessFile file(FPM.get(), ptTableMetaData);
  file.CreateFile(Session);
  // 8112 content bytes equal the data areas of two pages; the 10 header bytes push the file onto a
  // third.
  const std::vector<uint8_t> content = Pattern(2 * DataSize);
  file.WriteFile(Session, content.data(), static_cast<int32_t>(content.size()), 0, 0);
  FPM->ApplyChanges(Session);
  const std::vector<int32_t> pages = ChainPages(file.GetStartPageNo());
  ASSERT_EQ(pages.size(), 3u);
  file.DeleteFile(Session, -1);
  // The object is back to the state of one without a file, and the freed pages are looked for only
  // after the commit.
  EXPECT_EQ(file.GetStartPageNo(), -1);
  FPM->ApplyChanges(Session);
  // The freed pages come back first.
  TKDRInternalDBTransactedAccessFile next(FPM.get(), ptTableMetaData);
  next.CreateFile(Session);
  EXPECT_NE(std::find(pages.begin(), pages.end(), next.GetStartPageNo()), pages.end());
  FPM->ApplyChanges(Session);
}

// ---------------------------------------------------------------------------
// Direct files made and removed through the page cache

TEST_F(TransactedFileTest, DirectFileIsCreatedPlainAndOpensAfterCommit) {
  TKDRInternalDBDirectAccessFile small(FPM.get(), ptActiveSessionList);
  small.CreateFile(500);
  // As with transacted files, a second CreateFile on the same object is refused, here with 20157.
  EXPECT_EQ(NativeErrorOf([&] { small.CreateFile(500); }), 20157);
  TKDRInternalDBDirectAccessFile large(FPM.get(), ptTableLocks);
  large.CreateFile(9000);
  // CreateFile of a direct file takes no session. Its pages are committed under session -2, and
  // without that the reopened database would not hold the files.
  FPM->ApplyChanges(-2);
  const int32_t smallStart = small.GetStartPageNo();
  const int32_t largeStart = large.GetStartPageNo();
  Reopen();

  TKDRInternalDBDirectAccessFile slots(FPM.get(), ptActiveSessionList);
  slots.OpenFile(smallStart);
  EXPECT_EQ(slots.GetSize(), 500);
  // GetSize is the size asked for, while GetFileSize gives the whole room of the single page, 4056
  // - 10 = 4046 bytes. For the larger file below it is the 9000 asked for.
  EXPECT_EQ(slots.GetFileSize(), DataSize - 10);
  TKDRInternalDBDirectAccessFile locks(FPM.get(), ptTableLocks);
  locks.OpenFile(largeStart);
  EXPECT_EQ(locks.GetFileSize(), 9000);
  EXPECT_EQ(locks.GetFilePages().ItemCount, 3);
  const uint8_t record[6] = {9, 8, 7, 6, 5, 4};
  // Position 4043 puts three bytes at the end of the first page and three on the second, so the
  // write and the read must each be split at the page border.
  locks.WriteBuffer(record, 6, DataSize - 10 - 3);
  uint8_t back[6] = {};
  locks.ReadBuffer(back, 6, DataSize - 10 - 3);
  EXPECT_EQ(std::memcmp(back, record, 6), 0);

  // Removed for the engine's session; the pages are free after its commit.
  locks.DeleteFile(-1);
  EXPECT_EQ(locks.GetStartPageNo(), -1);
  FPM->ApplyChanges(-2);
  TKDRInternalDBDirectAccessFile again(FPM.get(), ptTableLocks);
  again.CreateFile(100);
  // The first page of the removed file is the first to be used again.
  EXPECT_EQ(again.GetStartPageNo(), largeStart);
  FPM->ApplyChanges(-2);
}

TEST(DirectFileEncrypted, PagesStayPlainInAnEncipheredDatabase) {
  testutil::TempDir dir;
  const std::string name = dir / "secret.kdr";
  TKDRPassword password;
  password.Password = "secret";
  password.CryptoAlgorithm = static_cast<TKDRCryptoAlgorithm>(1);
  int32_t start;
  {
    // The first manager is closed and destroyed before the second opens the database, so the
    // header below is read from the file and not from a cache.
    TKDRDiskPageManager pm;
    pm.CreateAndOpenDatabase(name, password, 4096, 8);
    TKDRInternalDBDirectAccessFile file(&pm, ptTableLocks);
    file.CreateFile(120);
    pm.ApplyChanges(-2);
    start = file.GetStartPageNo();
    pm.CloseDatabase();
  }
  TKDRDiskPageManager pm;
  bool readOnly = false, repair = false, multi = true;
  pm.OpenDatabase(name, password, readOnly, repair, false, multi);
  // The file header is readable in place, byte for byte.
  uint8_t header[10] = {};
  // Offset 40 skips the page header. The size 120 can be read at offset 1 of the file header only
  // if the page was not enciphered along with the database.
  pm.ReadPageRegion(header, start, 40, 10);
  EXPECT_EQ(header[0], 10);
  EXPECT_EQ(le::LoadI32(header + 1), 120);
  TKDRInternalDBDirectAccessFile file(&pm, ptTableLocks);
  file.OpenFile(start);
  EXPECT_EQ(file.GetSize(), 120);
}

}  // namespace
}  // namespace kdr
