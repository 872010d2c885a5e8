// Tests of the disk page manager's cache side: the commit's header marks and
// page states, commits without changes, content across reopening (plain and
// enciphered), rollback and removal through the free-space maps, interrupted
// commits, and multi-user cache validity across handles and processes.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/KDRDiskFreeSpace.h"
#include "engine/storage/KDRDiskPageManagerTestUtil.h"
#include "engine/storage/KDRPage.h"

namespace kdr {
namespace {

using pagetest::OpenDB;
using testutil::NativeErrorOf;
using pagetest::ReadStoredHeader;
using pagetest::ReadStoredPage;
using pagetest::TempDir;

constexpr uint16_t DataType = ptTableRecord;

int32_t StoredState(TKDRDiskPageManager& m, int32_t pageNo) { return le::LoadI32(ReadStoredPage(m, pageNo).data() + 4); }

std::vector<uint8_t> FileThroughHandle(TKDRDiskPageManager& m) {
  std::vector<uint8_t> bytes(static_cast<size_t>(m.GetDatabaseFile().GetSize()));
  m.GetDatabaseFile().ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), 0, 1);
  return bytes;
}

// Runs Write through a page manager of its own in a child process that opens
// the file multi-user, as another program would, closes the file after it and
// checks that the child got that far.
void WriteInAnotherProcess(const std::string& name, const TKDRPassword& password,
                           const std::function<void(TKDRDiskPageManager&)>& write) {
  const pid_t pid = fork();
  if (pid == 0) {
    int status = 1;
    try {
      TKDRDiskPageManager writer;
      if (OpenDB(writer, name, true, password).MultiUser) {
        write(writer);
        writer.CloseDatabase();
        status = 0;
      }
    } catch (...) {
      status = 2;
    }
    _exit(status);
  }
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
}

// New pages holding Value in every data byte; their numbers.
std::vector<int32_t> AddPages(TKDRPageManager& m, int32_t session, int count, uint8_t value) {
  std::vector<int32_t> numbers;
  for (int i = 0; i < count; ++i) {
    TKDRPage* page = m.AddPage(session, DataType);
    std::memset(page->GetPageData(), value, page->GetPageDataSize());
    numbers.push_back(page->GetPageNo());
    m.PutPage(page);
  }
  return numbers;
}

void SetValue(TKDRPageManager& m, int32_t session, int32_t no, uint8_t value) {
  TKDRPage* page = m.GetPage(session, no, DataType, true);
  std::memset(page->GetPageData(), value, page->GetPageDataSize());
  page->SetIsDirty(true);
  m.PutPage(page);
}

uint8_t Value(TKDRPageManager& m, int32_t session, int32_t no) {
  TKDRPage* page = m.GetPage(session, no, DataType, true);
  const uint8_t value = page->GetPageData()[page->GetPageDataSize() - 1];
  m.PutPage(page);
  return value;
}

// Records the data pages the commit writes and whether the header lock byte
// was held meanwhile; fails the n-th of them when asked, as a full disk
// would, after writing the pages of its run in front of it.
class WatchedWrites : public TKDRDiskPageManager {
public:
  void InternalWritePages(TKDRPage* const* Pages, int32_t Count) override {
    for (int32_t i = 0; i < Count; ++i) {
      if (Pages[i]->GetPageType() != DataType) continue;
      if (FailAt >= 0 && FailAt-- == 0) {
        TKDRDiskPageManager::InternalWritePages(Pages, i);
        throw EKDRException(10469, "Cannot Write to file");
      }
      Written.push_back(Pages[i]->GetPageNo());
      HeaderLocked.push_back(GetDatabaseFile().IsByteLocked(GetOffsetToLockedBytes() + KDRDBHeaderByteOffset));
      Marks.push_back(pagetest::ReadStoredHeader(*this).WriteChangesState);
    }
    TKDRDiskPageManager::InternalWritePages(Pages, Count);
  }
  int FailAt = -1;
  std::vector<int32_t> Written;
  std::vector<bool> HeaderLocked;
  std::vector<uint8_t> Marks;
};

class DiskCache : public ::testing::Test {
protected:
  std::string Name() const { return FDir / "cache.kdr"; }
  void Create(TKDRDiskPageManager& m, const TKDRPassword& password = TKDRPassword{}) {
    m.CreateAndOpenDatabase(Name(), password, 512, 8);
  }
  // A new file of eight pages whose data byte b of page i is b * Step + i;
  // their page numbers.
  std::vector<int32_t> CreatePatternPages(const TKDRPassword& Password, int32_t Step) {
    TKDRDiskPageManager m;
    Create(m, Password);
    std::vector<int32_t> pages = AddPages(m, 0, 8, 0x00);
    for (size_t i = 0; i < pages.size(); ++i) {
      TKDRPage* page = m.GetPage(0, pages[i], DataType, true);
      for (int32_t b = 0; b < page->GetPageDataSize(); ++b)
        page->GetPageData()[b] = static_cast<uint8_t>(b * Step + static_cast<int32_t>(i));
      page->SetIsDirty(true);
      m.PutPage(page);
    }
    m.ApplyChanges(0);
    return pages;
  }
  TempDir FDir;
};

TEST_F(DiskCache, CommitMarksTheHeaderAndRaisesEachWrittenPageState) {
  WatchedWrites m;
  Create(m);
  std::vector<int32_t> pages;
  std::vector<int32_t> states;
  for (int i = 0; i < 3; ++i) {
    TKDRPage* page = m.AddPage(0, DataType);
    pages.push_back(page->GetPageNo());
    states.push_back(page->GetState());
    m.PutPage(page);
  }
  EXPECT_EQ(pages, (std::vector<int32_t>{2, 3, 4}));
  m.ApplyChanges(0);
  TKDRDBHeader header = ReadStoredHeader(m);
  EXPECT_EQ(header.State, 1);
  EXPECT_EQ(header.WriteChangesState, KDRWriteChangesClean);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(StoredState(m, pages[i]), states[i] + 1);
    EXPECT_EQ(m.GetSharedPages().Find(pages[i])->GetState(), states[i] + 1);
  }
  // Written in page-number order under the header lock, inside the mark.
  EXPECT_EQ(m.Written, pages);
  EXPECT_EQ(m.HeaderLocked, std::vector<bool>(3, true));
  EXPECT_EQ(m.Marks, std::vector<uint8_t>(3, KDRWriteChangesWriting));
  EXPECT_FALSE(m.GetDatabaseFile().IsByteLocked(m.GetOffsetToLockedBytes() + KDRDBHeaderByteOffset));
  SetValue(m, 0, 4, 8);
  SetValue(m, 0, 3, 7);
  SetValue(m, 0, 4, 7);
  m.Written.clear();
  m.ApplyChanges(0);
  EXPECT_EQ(m.Written, (std::vector<int32_t>{3, 4}));
  header = ReadStoredHeader(m);
  EXPECT_EQ(header.State, 2);
  EXPECT_EQ(StoredState(m, 3), states[1] + 2);
  EXPECT_EQ(StoredState(m, 4), states[2] + 2);  // once per commit, however often changed
  EXPECT_EQ(StoredState(m, 2), states[0] + 1);  // unchanged pages are not written
}

TEST_F(DiskCache, CommitWithoutChangesWritesNothing) {
  TKDRDiskPageManager m;
  Create(m);
  AddPages(m, 0, 2, 1);
  m.ApplyChanges(0);
  EXPECT_EQ(Value(m, 0, 2), 1);  // reading alone changes nothing
  const std::vector<uint8_t> before = FileThroughHandle(m);
  m.ApplyChanges(0);
  m.ApplyChanges(5);  // a session that never asked for a page
  EXPECT_EQ(FileThroughHandle(m), before);
  EXPECT_EQ(ReadStoredHeader(m).State, 1);
}

class DiskCacheCipher : public DiskCache, public ::testing::WithParamInterface<bool> {};

TEST_P(DiskCacheCipher, CommittedContentSurvivesReopening) {
  const TKDRPassword password = GetParam() ? TKDRPassword{"pw", TKDRCryptoAlgorithm::craBlowfish} : TKDRPassword{};
  std::vector<int32_t> pages;
  {
    TKDRDiskPageManager m;
    Create(m, password);
    pages = AddPages(m, 0, 5, 0xA5);
    m.ApplyChanges(0);
    SetValue(m, 0, pages[2], 0x3C);
    m.ApplyChanges(0);
    // The cached copy stays plain; the file holds the page enciphered or not.
    const std::vector<uint8_t> stored = ReadStoredPage(m, pages[2]);
    EXPECT_EQ(stored[511] == 0x3C, !GetParam());
  }
  TKDRDiskPageManager m;
  EXPECT_FALSE(OpenDB(m, Name(), false, password).RepairNeeded);
  for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(Value(m, 0, pages[i]), i == 2 ? 0x3C : 0xA5);
}

// A commit of more consecutive pages than one write takes, with gaps where
// the free-space map pages lie and where unchanged pages stay: every page
// lands at its own place with its own state.
TEST_P(DiskCacheCipher, RunsOfPagesLandInTheirPlaces) {
  const TKDRPassword password = GetParam() ? TKDRPassword{"pw", TKDRCryptoAlgorithm::craBlowfish} : TKDRPassword{};
  std::vector<int32_t> pages;
  std::vector<int32_t> states;
  {
    TKDRDiskPageManager m;
    Create(m, password);
    for (int i = 0; i < 200; ++i) pages.push_back(AddPages(m, 0, 1, static_cast<uint8_t>(i))[0]);
    m.ApplyChanges(0);
    for (size_t i = 0; i < pages.size(); i += 3) SetValue(m, 0, pages[i], static_cast<uint8_t>(0xF0 ^ i));
    m.ApplyChanges(0);
    for (int32_t p : pages) states.push_back(m.GetSharedPages().Find(p)->GetState());
  }
  TKDRDiskPageManager m;
  EXPECT_FALSE(OpenDB(m, Name(), false, password).RepairNeeded);
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(Value(m, 0, pages[i]), static_cast<uint8_t>(i % 3 == 0 ? 0xF0 ^ i : i)) << "page " << pages[i];
    EXPECT_EQ(StoredState(m, pages[i]), states[i]) << "page " << pages[i];
  }
}

INSTANTIATE_TEST_SUITE_P(PlainAndEnciphered, DiskCacheCipher, ::testing::Bool());

// Single-user and exclusive opens read their pages through a mapping of the
// file, multi-user ones through the handle; every way reads the same pages,
// and a commit of one is what the next read of the other finds.
TEST_F(DiskCache, PagesReadTheSameMappedAndThroughTheHandle) {
  std::vector<int32_t> pages;
  {
    TKDRDiskPageManager m;
    Create(m);
    pages = AddPages(m, 0, 6, 0x11);
    m.ApplyChanges(0);
  }
  for (const bool multiUser : {false, true}) {
    SCOPED_TRACE(multiUser ? "multi-user" : "single-user");
    TKDRDiskPageManager m;
    OpenDB(m, Name(), multiUser);
    EXPECT_EQ(m.GetDatabaseFile().GetMappedReads(), !multiUser);
    for (int32_t p : pages) EXPECT_EQ(Value(m, 0, p), p == pages[3] ? (multiUser ? 0x33 : 0x11) : 0x11);
    EXPECT_EQ(m.GetDatabaseFile().GetMappedLength() > 0, !multiUser);
    SetValue(m, 0, pages[3], 0x33);
    m.ApplyChanges(0);
  }
  TKDRDiskPageManager m;
  bool readOnly = false, repair = false, multiUser = false;
  m.OpenDatabase(Name(), TKDRPassword{}, readOnly, repair, true, multiUser);
  EXPECT_TRUE(m.GetDatabaseFile().GetMappedReads());
  for (int32_t p : pages) EXPECT_EQ(Value(m, 0, p), p == pages[3] ? 0x33 : 0x11);
}

// A read that needs only parts of a page: a full cache is left as it is and
// just the header and the parts are copied from the file, in one run where
// they follow on (of an enciphered file the whole page, deciphered and
// checked); a cache with room takes the page; the session's changed copy and
// a cached page come from the cache.
TEST_F(DiskCache, ReadsOfPagePartsCopyOnlyThosePartsWhenTheCacheIsFull) {
  std::vector<int32_t> pages;
  for (const bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted ? "enciphered" : "plain");
    const TKDRPassword password = encrypted ? TKDRPassword{"parts", TKDRCryptoAlgorithm::craRijndael_128} : TKDRPassword{};
    pages = CreatePatternPages(password, 7);
    TKDRDiskPageManager m;
    OpenDB(m, Name(), false, password);
    const std::vector<uint8_t> stored = ReadStoredPage(m, pages[2]);
    TKDRPage scratch(&m);
    scratch.AllocPageBuffer();
    std::memset(scratch.GetPageBuffer(), 0xEE, m.GetPageSize());
    const TKDRPagePart parts[] = {{40, 10}, {50, 6}, {300, 20}};
    m.SetCacheCapacity(m.GetSharedPages().GetItemCount());
    const int32_t cachedBefore = m.GetSharedPages().GetItemCount();
    TKDRPage* page = m.GetPageForRead(0, pages[2], DataType, &scratch, parts, 3);
    if (!encrypted) {
      ASSERT_EQ(page, &scratch);
      EXPECT_EQ(scratch.GetPageNo(), pages[2]);
      EXPECT_EQ(m.GetSharedPages().GetItemCount(), cachedBefore);
      EXPECT_EQ(m.GetSharedPages().Find(pages[2]), nullptr);
      for (int32_t b = 0; b < m.GetPageSize(); ++b) {
        const bool copied = b < 56 || (b >= 300 && b < 320);
        ASSERT_EQ(scratch.GetPageBuffer()[b], copied ? stored[static_cast<size_t>(b)] : 0xEE) << b;
      }
      // Of another type than asked for, as GetPage refuses it.
      EXPECT_EQ(NativeErrorOf([&] { m.GetPageForRead(0, pages[3], ptTableIndex, &scratch, parts, 3); }), 20153);
      // A part outside the page is not read that way.
      const TKDRPagePart outside[] = {{500, 20}};
      TKDRPage* whole = m.GetPageForRead(0, pages[4], DataType, &scratch, outside, 1);
      EXPECT_NE(whole, &scratch);
      m.PutPage(whole);
    } else {
      // An enciphered page is deciphered and checked whole, into the
      // scratch page as well: the cache keeps what it holds.
      ASSERT_EQ(page, &scratch);
      EXPECT_EQ(scratch.GetPageNo(), pages[2]);
      EXPECT_EQ(m.GetSharedPages().GetItemCount(), cachedBefore);
      EXPECT_EQ(m.GetSharedPages().Find(pages[2]), nullptr);
      ASSERT_EQ(std::memcmp(scratch.GetPageBuffer(), stored.data(), 40), 0);
      for (int32_t b = 0; b < scratch.GetPageDataSize(); ++b)
        ASSERT_EQ(scratch.GetPageData()[b], static_cast<uint8_t>(b * 7 + 2)) << b;
      EXPECT_EQ(NativeErrorOf([&] { m.GetPageForRead(0, pages[3], ptTableIndex, &scratch, parts, 3); }), 20153);
      // A stored byte changed behind the engine's back fails the checksum,
      // as the same page read into the cache does.
      {
        const uint8_t was = ReadStoredPage(m, pages[4])[200];
        std::fstream file(Name(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(m.PageNoToPosition(pages[4]) + 200);
        file.put(static_cast<char>(was ^ 0x01));
      }
      std::string message;
      EXPECT_EQ(NativeErrorOf([&] { m.GetPageForRead(0, pages[4], DataType, &scratch, parts, 3); }, &message), 30446)
          << message;
      EXPECT_EQ(m.GetSharedPages().GetItemCount(), cachedBefore);
      EXPECT_EQ(NativeErrorOf([&] { m.PutPage(m.GetPage(0, pages[4], DataType, true)); }), 30446);
    }
    // A cache with room takes the page.
    m.SetCacheCapacity(1000);
    page = m.GetPageForRead(0, pages[5], DataType, &scratch, parts, 3);
    ASSERT_NE(page, &scratch);
    EXPECT_EQ(m.GetSharedPages().Find(pages[5]), page);
    m.PutPage(page);
    // The session's changed copy, with the cache full again.
    SetValue(m, 0, pages[6], 0x42);
    m.SetCacheCapacity(m.GetSharedPages().GetItemCount());
    page = m.GetPageForRead(0, pages[6], DataType, &scratch, parts, 3);
    ASSERT_NE(page, &scratch);
    EXPECT_EQ(page->GetPageData()[300], 0x42);
    m.PutPage(page);
    m.CancelChanges(0);
  }
}

// A scratch page that holds the header of the page asked for gets only the
// parts copied; one that holds another page's header is not trusted. The
// file's change count, which tells whether a copy is still current, grows
// with every write of the file and with nothing else the reads do.
TEST_F(DiskCache, ReadsOfPagePartsKeepAHeaderHeldWhileTheFileIsUnchanged) {
  const std::vector<int32_t> pages = CreatePatternPages({}, 5);
  TKDRDiskPageManager m;
  OpenDB(m, Name(), false);
  const std::vector<uint8_t> stored = ReadStoredPage(m, pages[2]);
  TKDRPage scratch(&m);
  m.SetCacheCapacity(m.GetSharedPages().GetItemCount());
  const TKDRPagePart header[] = {{40, 16}};
  ASSERT_EQ(m.GetPageForRead(0, pages[2], DataType, &scratch, header, 1), &scratch);
  const uint64_t changes = m.GetDatabaseFile().GetChangeCount();
  // Marked in the copy: a held header is left as it is.
  scratch.GetPageBuffer()[3] ^= 0xFF;
  std::memset(scratch.GetPageBuffer() + 56, 0xEE, static_cast<size_t>(m.GetPageSize() - 56));
  const TKDRPagePart slot[] = {{300, 20}};
  ASSERT_EQ(m.GetPageForRead(0, pages[2], DataType, &scratch, slot, 1, true), &scratch);
  for (int32_t b = 0; b < m.GetPageSize(); ++b) {
    const uint8_t expected = b == 3 ? static_cast<uint8_t>(stored[3] ^ 0xFF)
                             : b < 56 || (b >= 300 && b < 320) ? stored[static_cast<size_t>(b)]
                                                               : 0xEE;
    ASSERT_EQ(scratch.GetPageBuffer()[b], expected) << b;
  }
  // Held for another page: read the way it would be without it.
  TKDRPage* other = m.GetPageForRead(0, pages[3], DataType, &scratch, slot, 1, true);
  EXPECT_NE(other, &scratch);
  EXPECT_EQ(other->GetPageData()[0], 3);
  m.PutPage(other);
  EXPECT_EQ(m.GetDatabaseFile().GetChangeCount(), changes);
  SetValue(m, 0, pages[4], 0x42);
  m.ApplyChanges(0);
  EXPECT_GT(m.GetDatabaseFile().GetChangeCount(), changes);
}

// Flips one stored byte of a page behind the engine's back.
void DamageStoredByte(TKDRDiskPageManager& m, const std::string& File, int32_t PageNo, int32_t Offset) {
  const uint8_t was = ReadStoredPage(m, PageNo)[static_cast<size_t>(Offset)];
  std::fstream file(File, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(m.PageNoToPosition(PageNo) + Offset);
  file.put(static_cast<char>(was ^ 0x01));
}

// Once an enciphered page has been deciphered and checked whole, reads of
// its parts decipher those parts alone, with 8- and 16-byte blocks, parts
// in one block or over several and in the tail of the data; writing the
// page or opening the file again has it checked whole again.
TEST_F(DiskCache, PartsOfACheckedEncipheredPageAreDecipheredAlone) {
  for (const TKDRCryptoAlgorithm algorithm : {TKDRCryptoAlgorithm::craRijndael_128, TKDRCryptoAlgorithm::craBlowfish}) {
    SCOPED_TRACE(static_cast<int>(algorithm));
    const TKDRPassword password{"parts", algorithm};
    const std::vector<int32_t> pages = CreatePatternPages(password, 7);
    TKDRDiskPageManager m;
    OpenDB(m, Name(), false, password);
    m.SetCacheCapacity(m.GetSharedPages().GetItemCount());
    const int32_t size = m.GetPageSize();
    const TKDRPagePart parts[] = {{0, 4}, {41, 3}, {50, 30}, {300, 1}, {size - 5, 5}};
    TKDRPage scratch(&m);
    scratch.AllocPageBuffer();
    auto read = [&](int32_t no) {
      std::memset(scratch.GetPageBuffer(), 0xEE, static_cast<size_t>(size));
      return m.GetPageForRead(0, no, DataType, &scratch, parts, 5);
    };
    auto expected = [&](int32_t b) { return static_cast<uint8_t>((b - 40) * 7 + 1); };
    // The first read deciphers the page whole.
    ASSERT_EQ(read(pages[1]), &scratch);
    for (int32_t b = 40; b < size; ++b) ASSERT_EQ(scratch.GetPageBuffer()[b], expected(b)) << b;
    // Later reads decipher the parts and leave the rest as it was.
    const std::vector<uint8_t> stored = ReadStoredPage(m, pages[1]);
    ASSERT_EQ(read(pages[1]), &scratch);
    EXPECT_EQ(m.GetSharedPages().Find(pages[1]), nullptr);
    for (int32_t b = 0; b < size; ++b) {
      bool inPart = false;
      for (const TKDRPagePart& part : parts) inPart = inPart || (b >= part.Offset && b < part.Offset + part.Count);
      const uint8_t want = b < 40 ? stored[static_cast<size_t>(b)] : inPart ? expected(b) : 0xEE;
      ASSERT_EQ(scratch.GetPageBuffer()[b], want) << b;
    }
    // A commit that writes the page has it checked whole again.
    SetValue(m, 0, pages[1], 0x42);
    m.ApplyChanges(0);
    // Reads of the other pages into a cache of one page drive it out.
    m.SetCacheCapacity(1);
    for (int i = 0; i < 30 && m.GetSharedPages().Find(pages[1]); ++i)
      m.PutPage(m.GetPage(0, pages[static_cast<size_t>(i % 2 * 2)], DataType, true));
    ASSERT_EQ(m.GetSharedPages().Find(pages[1]), nullptr);
    DamageStoredByte(m, Name(), pages[1], 400);
    EXPECT_EQ(NativeErrorOf([&] { read(pages[1]); }), 30446);
    // So does opening the file again.
    m.SetCacheCapacity(m.GetSharedPages().GetItemCount());
    ASSERT_EQ(read(pages[3]), &scratch);
    ASSERT_EQ(read(pages[3]), &scratch);
    m.CloseDatabase();
    OpenDB(m, Name(), false, password);
    m.SetCacheCapacity(m.GetSharedPages().GetItemCount());
    DamageStoredByte(m, Name(), pages[3], 400);
    EXPECT_EQ(NativeErrorOf([&] { read(pages[3]); }), 30446);
  }
}

// Reads of a record page's presence bitmap and a slot at every offset of the
// page agree with the page deciphered whole, for 8- and 16-byte blocks and
// both key sizes: from the marks of the page's chain that its first read in
// parts (checked whole) kept, from marks taken by the first read in parts of
// a page checked through the cache, and after the page is written, checked
// again through the cache without marks, and read in parts again. A page
// whose check fails keeps no marks: it fails again.
TEST_F(DiskCache, PartsReadFromTheChainMarksAgreeWithTheWholePageAtEverySlot) {
  for (const TKDRCryptoAlgorithm algorithm : {TKDRCryptoAlgorithm::craRijndael_128,
                                              TKDRCryptoAlgorithm::craRijndael_256, TKDRCryptoAlgorithm::craBlowfish}) {
    SCOPED_TRACE(static_cast<int>(algorithm));
    const TKDRPassword password{"marks", algorithm};
    const std::vector<int32_t> pages = CreatePatternPages(password, 7);
    TKDRDiskPageManager m;
    OpenDB(m, Name(), false, password);
    const int32_t size = m.GetPageSize();
    TKDRPage scratch(&m);
    scratch.AllocPageBuffer();
    // Every slot of 1 to 70 bytes from every offset behind the bitmap.
    auto agreesAtEverySlot = [&](int32_t No, auto Expected) {
      m.SetCacheCapacity(m.GetSharedPages().GetItemCount());
      for (int32_t at = 48; at < size; ++at) {
        const TKDRPagePart parts[] = {{40, 8}, {at, std::min(1 + at % 70, size - at)}};
        std::memset(scratch.GetPageBuffer(), 0xEE, static_cast<size_t>(size));
        if (m.GetPageForRead(0, No, DataType, &scratch, parts, 2) != &scratch) return ::testing::AssertionFailure();
        // Bytes outside the parts are left alone, or deciphered too by a
        // read that checks the page whole.
        for (int32_t b = 40; b < size; ++b) {
          const uint8_t got = scratch.GetPageBuffer()[b];
          const bool inPart = b < 48 || (b >= at && b < at + parts[1].Count);
          if (got != Expected(b) && (inPart || got != 0xEE))
            return ::testing::AssertionFailure() << "slot at " << at << ", byte " << b;
        }
      }
      return ::testing::AssertionSuccess();
    };
    auto pattern = [](int32_t Page) { return [Page](int32_t b) { return static_cast<uint8_t>((b - 40) * 7 + Page); }; };
    // Drives the page out of the cache through reads of two others.
    auto driveOut = [&](int32_t No) {
      m.SetCacheCapacity(1);
      for (int i = 0; i < 30 && m.GetSharedPages().Find(No); ++i)
        m.PutPage(m.GetPage(0, pages[static_cast<size_t>(6 + i % 2)], DataType, true));
      return m.GetSharedPages().Find(No) == nullptr;
    };
    EXPECT_TRUE(agreesAtEverySlot(pages[1], pattern(1)));
    // Checked through the cache first.
    m.SetCacheCapacity(1000);
    m.PutPage(m.GetPage(0, pages[2], DataType, true));
    ASSERT_TRUE(driveOut(pages[2]));
    EXPECT_TRUE(agreesAtEverySlot(pages[2], pattern(2)));
    // Written, then checked again through the cache: marks of the page as
    // it was would decipher the new bytes wrong.
    SetValue(m, 0, pages[1], 0x42);
    m.ApplyChanges(0);
    ASSERT_TRUE(driveOut(pages[1]));
    m.SetCacheCapacity(1000);
    m.PutPage(m.GetPage(0, pages[1], DataType, true));
    ASSERT_TRUE(driveOut(pages[1]));
    EXPECT_TRUE(agreesAtEverySlot(pages[1], [](int32_t) { return uint8_t{0x42}; }));
    // A damaged page fails its check on every read.
    DamageStoredByte(m, Name(), pages[3], 400);
    m.SetCacheCapacity(m.GetSharedPages().GetItemCount());
    const TKDRPagePart parts[] = {{40, 8}, {420, 30}};
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(NativeErrorOf([&] { m.GetPageForRead(0, pages[3], DataType, &scratch, parts, 2); }), 30446) << i;
  }
}

// Sharing the file, no page is taken as checked: after another process has
// committed a page, reads of its parts give the new bytes.
TEST_F(DiskCache, PartsReadSharingTheFileGiveWhatAnotherProcessCommitted) {
  const TKDRPassword password{"shared", TKDRCryptoAlgorithm::craRijndael_128};
  const std::vector<int32_t> pages = CreatePatternPages(password, 3);
  TKDRDiskPageManager m;
  ASSERT_TRUE(OpenDB(m, Name(), true, password).MultiUser);
  TKDRPage scratch(&m);
  scratch.AllocPageBuffer();
  const TKDRPagePart parts[] = {{40, 8}, {300, 70}};
  auto partsRead = [&](uint8_t Value) {
    for (int i = 0; i < 2; ++i) {
      m.SetCacheCapacity(std::max(1, m.GetSharedPages().GetItemCount()));
      TKDRPage* page = m.GetPageForRead(0, pages[1], DataType, &scratch, parts, 2);
      const bool same = page->GetPageData()[0] == Value && page->GetPageData()[300 - 40 + 69] == Value;
      if (page != &scratch) m.PutPage(page);
      if (!same) return false;
      // The page read again from the file, not from the cache.
      m.SetCacheCapacity(1);
      m.PutPage(m.GetPage(0, pages[2], DataType, true));
      m.PutPage(m.GetPage(0, pages[3], DataType, true));
    }
    return true;
  };
  SetValue(m, 0, pages[1], 0x11);
  m.ApplyChanges(0);
  EXPECT_TRUE(partsRead(0x11));
  WriteInAnotherProcess(Name(), password, [&](TKDRDiskPageManager& writer) {
    SetValue(writer, 2, pages[1], 0x22);
    writer.ApplyChanges(2);
  });
  EXPECT_TRUE(partsRead(0x22));
}

// A file cut behind the engine's back while its pages are cached: reading a
// page that is gone gives an engine error, never a crash and never the bytes
// of the page whose object the read took over.
TEST_F(DiskCache, APageCutBehindTheEnginesBackIsAnErrorNotAnotherPage) {
  TKDRDiskPageManager m;
  Create(m);
  const int32_t capacity = m.GetCacheCapacity();
  const std::vector<int32_t> pages = AddPages(m, 0, capacity + 1, 0x5C);
  m.ApplyChanges(0);
  m.CloseDatabase();
  OpenDB(m, Name());
  // Every page but the last is cached (the second pass drives out the map
  // pages the open read), so the last one's read reuses the object and the
  // buffer of the first data page.
  for (int pass = 0; pass < 2; ++pass)
    for (int32_t i = 0; i < capacity; ++i) ASSERT_EQ(Value(m, 0, pages[static_cast<size_t>(i)]), 0x5C);
  ASSERT_EQ(m.GetSharedPages().GetItemCount(), capacity);
  for (int32_t i = 0; i < capacity; ++i) ASSERT_NE(m.GetSharedPages().Find(pages[static_cast<size_t>(i)]), nullptr);
  const int32_t last = pages.back();
  // Cut at a memory page's start, so that the mapping has nothing of the
  // page to show.
  ASSERT_EQ(truncate(Name().c_str(), m.PageNoToPosition(last) / 4096 * 4096), 0);
  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { Value(m, 0, last); }, &message), 20153) << message;
  // The pages still in the file still read.
  EXPECT_EQ(Value(m, 0, pages[0]), 0x5C);
  EXPECT_EQ(Value(m, 0, pages[1]), 0x5C);
}

TEST_F(DiskCache, RollbackReturnsAddedPagesToFreeSpace) {
  TKDRDiskPageManager m;
  Create(m);
  AddPages(m, 0, 1, 1);
  m.ApplyChanges(0);
  const std::vector<int32_t> added = AddPages(m, 0, 2, 2);
  TKDRDatabaseFreeSpaceManager& fsm = *m.GetFreeSpaceManager();
  for (int32_t p : added) EXPECT_TRUE(fsm.GetPageUsageFromPFS(p));
  EXPECT_EQ(ReadStoredHeader(m).LastUsedPageNo, 4);
  m.CancelChanges(0);
  for (int32_t p : added) {
    EXPECT_FALSE(fsm.GetPageUsageFromPFS(p));
    EXPECT_EQ(StoredState(m, p), KDRPageStateInvalid);
  }
  EXPECT_EQ(ReadStoredHeader(m).LastUsedPageNo, 2);
  EXPECT_EQ(ReadStoredHeader(m).State, 1);  // a rollback is no commit
}

TEST_F(DiskCache, RemovedPageIsFreedAtCommitAndHandedOutAgain) {
  TKDRDiskPageManager m;
  Create(m);
  AddPages(m, 0, 3, 1);  // 2, 3, 4
  m.ApplyChanges(0);
  m.RemovePage(0, 3);
  TKDRDatabaseFreeSpaceManager& fsm = *m.GetFreeSpaceManager();
  EXPECT_TRUE(fsm.GetPageUsageFromPFS(3));  // until the commit
  m.ApplyChanges(0);
  EXPECT_FALSE(fsm.GetPageUsageFromPFS(3));
  EXPECT_EQ(StoredState(m, 3), KDRPageStateInvalid);
  EXPECT_EQ(m.GetSharedPages().Find(3), nullptr);
  EXPECT_EQ(AddPages(m, 0, 1, 9), (std::vector<int32_t>{3}));
  m.ApplyChanges(0);
  EXPECT_EQ(Value(m, 0, 3), 9);
}

TEST_F(DiskCache, FailedCommitLeavesTheWritingMarkAndTheLockFree) {
  {
    WatchedWrites m;
    Create(m);
    AddPages(m, 0, 3, 1);
    m.FailAt = 1;
    EXPECT_EQ(NativeErrorOf([&] { m.ApplyChanges(0); }), 10469);
    EXPECT_EQ(ReadStoredHeader(m).WriteChangesState, KDRWriteChangesWriting);
    EXPECT_FALSE(m.GetDatabaseFile().IsByteLocked(m.GetOffsetToLockedBytes() + KDRDBHeaderByteOffset));
    // Committing again writes the rest, but the mark of the broken commit stays.
    m.ApplyChanges(0);
    EXPECT_EQ(ReadStoredHeader(m).WriteChangesState, KDRWriteChangesWriting);
  }
  TKDRDiskPageManager m;
  EXPECT_TRUE(OpenDB(m, Name()).RepairNeeded);
}

TEST_F(DiskCache, RefusedCommitLeavesTheFileClean) {
  TKDRDiskPageManager m;
  Create(m);
  TKDRPage* held = m.AddPage(0, DataType);
  EXPECT_EQ(NativeErrorOf([&] { m.ApplyChanges(0); }), 20086);
  EXPECT_EQ(ReadStoredHeader(m).WriteChangesState, KDRWriteChangesClean);
  m.PutPage(held);
  m.ApplyChanges(0);
}

TEST_F(DiskCache, MultiUserCommitFindingAnUnfinishedCommitKeepsItsMark) {
  {
    TKDRDiskPageManager m;
    Create(m);
    AddPages(m, 0, 2, 1);
    m.ApplyChanges(0);
  }
  WatchedWrites dying;  // stands for a writer that died between the marks
  TKDRDiskPageManager other;
  ASSERT_TRUE(OpenDB(dying, Name(), true).MultiUser);
  ASSERT_TRUE(OpenDB(other, Name(), true).MultiUser);
  SetValue(dying, 3, 2, 5);
  SetValue(dying, 3, 3, 5);
  dying.FailAt = 1;
  EXPECT_NE(NativeErrorOf([&] { dying.ApplyChanges(3); }), -1);
  // Page 2 holds the new content, page 3 the old one: torn.
  SetValue(other, 4, 3, 6);
  other.ApplyChanges(4);
  const TKDRDBHeader header = ReadStoredHeader(other);
  EXPECT_EQ(header.WriteChangesState, KDRWriteChangesWriting);
  EXPECT_EQ(header.State, 2);
  other.CloseDatabase();
  dying.CancelChanges(3);
  dying.CloseDatabase();
  TKDRDiskPageManager reopened;
  EXPECT_TRUE(OpenDB(reopened, Name()).RepairNeeded);
}

// What a table read does in multi-user mode: under an S lock it loads the
// table state once (from a state page standing for the table's MostUpdated
// file), then takes the table's page as work on that table.
struct TableRead {
  uint8_t Value = 0;
  bool Reloaded = false;
};

constexpr int32_t TableID = 77;

TableRead ReadTable(TKDRDiskPageManager& m, int32_t session, int32_t statePage, int32_t dataPage) {
  TKDRDiskTablePagesCacheManager& cache = m.GetTablePagesCacheManager();
  cache.TableIsSLocked(session, TableID);
  if (!cache.GetIsMostUpdatedLoaded(session, TableID)) {
    TKDRPage* state = m.GetPage(session, statePage, DataType, true);
    cache.SetIsMostUpdatedLoaded(session, TableID, le::LoadI32(state->GetPageData()));
    m.PutPage(state);
  }
  cache.BeginWorkWithTable(session, TableID);
  TKDRPage* page = m.GetPage(session, dataPage, DataType, true);
  TableRead r{page->GetPageData()[0], page->GetReloaded()};
  m.PutPage(page);
  cache.EndWorkWithTable(session, TableID);
  cache.TableIsSUnlocked(session, TableID);
  return r;
}

// Another writer's change of the table: new content and a higher table state.
void ChangeTable(TKDRDiskPageManager& m, int32_t session, int32_t statePage, int32_t dataPage, uint8_t value) {
  SetValue(m, session, dataPage, value);
  TKDRPage* state = m.GetPage(session, statePage, DataType, true);
  le::StoreI32(state->GetPageData(), le::LoadI32(state->GetPageData()) + 1);
  state->SetIsDirty(true);
  m.PutPage(state);
  m.ApplyChanges(session);
}

TEST_F(DiskCache, MultiUserSessionRereadsTablePagesAnotherProcessChanged) {
  int32_t statePage, dataPage;
  {
    TKDRDiskPageManager m;
    Create(m);
    const std::vector<int32_t> pages = AddPages(m, 0, 2, 0);
    statePage = pages[0];
    dataPage = pages[1];
    SetValue(m, 0, dataPage, 10);
    m.ApplyChanges(0);
  }
  TKDRDiskPageManager m;
  ASSERT_TRUE(OpenDB(m, Name(), true).MultiUser);
  const int32_t session = 1;
  TableRead r = ReadTable(m, session, statePage, dataPage);
  EXPECT_EQ(r.Value, 10);
  EXPECT_TRUE(r.Reloaded);  // first read of the page
  r = ReadTable(m, session, statePage, dataPage);
  EXPECT_EQ(r.Value, 10);
  EXPECT_FALSE(r.Reloaded);  // same table state: the cached page is current

  WriteInAnotherProcess(Name(), TKDRPassword{},
                        [&](TKDRDiskPageManager& writer) { ChangeTable(writer, 2, statePage, dataPage, 20); });

  r = ReadTable(m, session, statePage, dataPage);
  EXPECT_EQ(r.Value, 20);
  EXPECT_TRUE(r.Reloaded);  // the table state moved on: read again
  r = ReadTable(m, session, statePage, dataPage);
  EXPECT_EQ(r.Value, 20);
  EXPECT_FALSE(r.Reloaded);
}

TEST_F(DiskCache, MultiUserPageWithoutWorkTableIsCheckedAgainstTheFile) {
  int32_t page;
  {
    TKDRDiskPageManager m;
    Create(m);
    page = AddPages(m, 0, 1, 1)[0];
    m.ApplyChanges(0);
  }
  TKDRDiskPageManager a, b;
  OpenDB(a, Name(), true);
  OpenDB(b, Name(), true);
  EXPECT_EQ(Value(a, 1, page), 1);
  SetValue(b, 1, page, 2);
  b.ApplyChanges(1);
  // No table state known: the page's state in the file decides.
  EXPECT_EQ(Value(a, 1, page), 2);
  TKDRPage* p = a.GetPage(1, page, DataType, true);
  EXPECT_FALSE(p->GetReloaded());  // unchanged in the file: not read again
  a.PutPage(p);
  // Without synchronizing the cached copy is used as it is.
  SetValue(b, 1, page, 3);
  b.ApplyChanges(1);
  p = a.GetPage(1, page, DataType, false);
  EXPECT_EQ(p->GetPageData()[0], 2);
  a.PutPage(p);
}

TEST_F(DiskCache, PageHeldByAnotherSessionIsNotReadOver) {
  int32_t page;
  {
    TKDRDiskPageManager m;
    Create(m);
    page = AddPages(m, 0, 1, 1)[0];
    m.ApplyChanges(0);
  }
  TKDRDiskPageManager a, b;
  OpenDB(a, Name(), true);
  OpenDB(b, Name(), true);
  TKDRPage* held = a.GetPage(1, page, DataType, true);
  held->GetPageData()[0] = 42;  // session 1 is changing it
  SetValue(b, 5, page, 2);
  b.ApplyChanges(5);
  EXPECT_EQ(NativeErrorOf([&] { a.GetPage(2, page, DataType, true); }), 20090);
  EXPECT_EQ(held->GetPageData()[0], 42);
  held->SetIsDirty(true);
  a.PutPage(held);
  a.CancelChanges(1);
}

}  // namespace
}  // namespace kdr
