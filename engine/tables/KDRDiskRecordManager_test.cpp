// Tests of the disk record manager on a database file: slots per page and
// the page a record goes to, slot reuse, removal of emptied pages,
// navigation in physical order, physical record numbers, the stored
// metadata and MostUpdated values, emptying, rebuilding and validating the
// record-page index.
#include "engine/tables/KDRDiskRecordManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/codecs/KDRCompressionStreams.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/storage/KDRDiskFreeSpace.h"
#include "engine/storage/KDRDiskPageManagerTestUtil.h"
#include "engine/tables/KDRBaseFieldManager.h"
#include "engine/tables/KDRDiskTablesTestUtil.h"

namespace kdr {
namespace {

using testutil::NativeErrorOf;

// Record changes run in this session, while creating an index works in session -2. Each set of
// changes therefore needs its own ApplyChanges call with the matching number.
constexpr int32_t Session = 0;
constexpr int32_t TableID = 77;

// A database file with one table whose records are an int32 key and a
// string that pads the disk record to RecordSize bytes.
struct RecordManagerFixture : ::testing::Test {
  pagetest::TempDir dir;
  // A page manager that can be told to fail an index operation through FailIndexAfter. Unless a
  // test sets that member, it serves as the ordinary page cache.
  test::TIndexFailingPages pages;
  TKDRBaseFieldManager fields{nullptr};
  std::unique_ptr<TKDRDiskRecordManager> records;

  // The ASSERT below leaves only this function, not the calling test, because gtest's fatal checks
  // just return.
  void Create(int32_t diskRecordSize, uint16_t pageSize = 4096) {
    pages.CreateAndOpenDatabase(dir / "db", TKDRPassword{}, pageSize, 8);
    TKDRFieldDefs defs;
    TKDRFieldDef* key = defs.AddCreated();
    key->SetName("Key");
    key->SetFieldDefDataType(aftInteger, 0);
    TKDRFieldDef* pad = defs.AddCreated();
    pad->SetName("Pad");
    // For a 100-byte disk record the string gets 100 - 1 - 4 - 1 = 94 characters. The size check
    // below catches a change in the field layout that would make this sum wrong.
    pad->SetFieldDefDataType(aftString, diskRecordSize - 1 - 4 - 1);  // flags, key, terminator
    fields.GetFieldDefs()->Assign(defs);
    fields.RecalcFieldOffsets();
    fields.InitLastAutoIncValues();
    ASSERT_EQ(fields.GetFieldDefs()->GetDiskRecordBufferSize(), diskRecordSize);
    records = NewManager();
    records->CreateRecordPageIndex();
    // CreateRecordPageIndex makes the root page in session -2, so applying Session's changes here
    // would leave the root unwritten.
    pages.ApplyChanges(-2);
  }
  // The manager returned has its sizes but no index yet. The caller must follow with
  // CreateRecordPageIndex for a new table or LoadMetadata for a stored one before adding records.
  std::unique_ptr<TKDRDiskRecordManager> NewManager() {
    auto m = std::make_unique<TKDRDiskRecordManager>(&pages, &fields, nullptr, TableID);
    m->Init(fields.GetFieldDefs()->GetMemoryRecordBufferSize(), fields.GetFieldDefs()->GetDiskRecordBufferSize(),
            fields.GetFieldDefs()->GetCount());
    return m;
  }
  std::vector<uint8_t> Record(int32_t key) const {
    std::vector<uint8_t> r(static_cast<size_t>(fields.GetFieldDefs()->GetMemoryRecordBufferSize()), 0);
    // Byte 0 holds the flags, so the key starts at the unaligned offset 1 and the string at 5. Key
    // 100 gives the letter 'w' (100 % 26 = 22), and the zeroed rest ends the string after that one
    // character.
    le::StoreI32(r.data() + 1, key);
    r[5] = static_cast<uint8_t>('a' + key % 26);
    return r;
  }
  static int32_t KeyOf(const std::vector<uint8_t>& r) { return le::LoadI32(r.data() + 1); }
  TKDRPageItemID Add(int32_t key) {
    TKDRPageItemID id;
    const auto r = Record(key);
    // A failed insertion is reported with its key but does not stop the test; the id returned is
    // then whatever AddRecord left in it.
    EXPECT_TRUE(records->AddRecord(Session, r.data(), id)) << key;
    return id;
  }
  // The keys in physical order, walking forwards or backwards.
  std::vector<int32_t> Walk(bool forwards) {
    std::vector<int32_t> keys;
    std::vector<uint8_t> buf = Record(0);
    TKDRNavigationInfo info;
    // The same info goes into every call: RecordID left by one answer is the starting point of the
    // next, so only the edge flags have to be set here.
    info.GetRecordMode = forwards ? grmNext : grmPrior;
    info.FirstPosition = forwards;
    info.LastPosition = !forwards;
    info.RecordBuffer = buf.data();
    for (;;) {
      records->GetRecordBuffer(Session, info);
      if (info.GetRecordResult != grrOK) break;
      // A found record must clear both edge flags. If one stayed set, the next call would start
      // from the edge again and the loop would not end.
      EXPECT_FALSE(info.FirstPosition || info.LastPosition);
      keys.push_back(KeyOf(buf));
    }
    // Walking backwards is meant for tables with records: an empty table answers grrEOF in either
    // direction, which would fail this check for grmPrior.
    EXPECT_EQ(info.GetRecordResult, forwards ? grrEOF : grrBOF);
    return keys;
  }
  // Asks the free-space pages rather than the index, so the tests apply pending changes before
  // they rely on the answer.
  bool PageInUse(int32_t pageNo) { return pages.GetFreeSpaceManager()->GetPageUsageFromPFS(pageNo); }
};

TEST_F(RecordManagerFixture, FortySlotsOfOneHundredBytesAndThe41stRecordOnASecondPage) {
  Create(100);
  // Forty slots need 40 presence bits, or 5 bytes, and 4000 bytes of records. A 41st slot would
  // bring the records alone to 4100 bytes, more than the 4096-byte page.
  EXPECT_EQ(records->GetMaxRecordsOnPage(), 40);
  EXPECT_EQ(records->GetRecordPageIndex()->GetMaxRecordsOnPage(), 40);
  std::vector<TKDRPageItemID> ids;
  for (int32_t k = 0; k < 41; ++k) ids.push_back(Add(k));
  // Slots are handed out from the lowest upwards, so key k lands in slot k of the first page.
  for (int32_t k = 0; k < 40; ++k) EXPECT_EQ(ids[k], (TKDRPageItemID{ids[0].PageNo, static_cast<uint16_t>(k)}));
  EXPECT_NE(ids[40].PageNo, ids[0].PageNo);
  EXPECT_EQ(ids[40].PageItemNo, 0);
  EXPECT_EQ(records->GetRecordCount(), 41);
  // TableState rises by one with each insertion, independently of the record count; deletions and
  // updates raise it too, as later tests show.
  EXPECT_EQ(records->GetTableState(), 41);
  pages.ApplyChanges(Session);
  // The page header names the table; the record sits at its slot.
  TKDRPage* page = pages.GetPage(Session, ids[40].PageNo, ptTableRecord, true);
  EXPECT_EQ(page->GetObjectID(), TableID);
  EXPECT_EQ(page->GetPageData()[0], 1);                      // bitmap: slot 0
  EXPECT_EQ(le::LoadI32(page->GetPageData() + 5 + 1), 40);  // slot 0 after the 5-byte bitmap, flags byte
  // Hands back the page taken by GetPage. The checks above are EXPECT, not ASSERT, so that a
  // failed one still reaches this call.
  pages.PutPage(page);
}

TEST_F(RecordManagerFixture, RecordsTooLargeForAPage) {
  pages.CreateAndOpenDatabase(dir / "db", TKDRPassword{}, 4096, 8);
  // The two sizes sit on either side of the limit: one record needs a one-byte bitmap, so 4054 + 1
  // = 4055 bytes still fit in the page and 4055 + 1 = 4056 do not.
  for (int32_t size : {4054, 4055}) {
    TKDRDiskRecordManager m(&pages, &fields, nullptr, TableID);
    if (size == 4054) {
      m.Init(size, size, 1);
      EXPECT_EQ(m.GetMaxRecordsOnPage(), 1);
    } else {
      try {
        m.Init(size, size, 1);
        FAIL();
      } catch (const EKDRException& e) {
        EXPECT_EQ(e.NativeError, 20174);
        EXPECT_NE(std::string(e.what()).find("Cannot create table. Record is too large to fit in current database "
                                             "page. Please increase page size of database file or decrease record "
                                             "size"),
                  std::string::npos);
      }
    }
  }
}

// Sizes summed from damaged definitions: the record is refused before any
// buffer of its size is taken.
TEST_F(RecordManagerFixture, HugeRecordIsRefusedBeforeItsBufferIsTaken) {
  pages.CreateAndOpenDatabase(dir / "db", TKDRPassword{}, 4096, 8);
  // Each size defeats a different careless check: adding a bitmap byte to 0x7FFFFFFF overflows
  // int32, and -8 passes a plain "larger than the page" comparison.
  for (int32_t size : {2000000000, 0x7FFFFFFF, -8}) {
    TKDRDiskRecordManager m(&pages, &fields, nullptr, TableID);
    // Measured after construction, so the difference covers Init alone. It is compared while the
    // manager is still alive, before its destructor could release a buffer and hide it.
    const int64_t before = KDRMemoryManager->GetTotalMemAllocated();
    try {
      m.Init(size, size, 1);
      FAIL() << size;
    } catch (const EKDRException& e) {
      EXPECT_EQ(e.NativeError, 20174) << size;
    }
    EXPECT_EQ(KDRMemoryManager->GetTotalMemAllocated(), before) << size;
  }
}

TEST_F(RecordManagerFixture, FreedSlotIsTakenAgainAndEmptiedPagesLeave) {
  Create(100);
  std::vector<TKDRPageItemID> ids;
  for (int32_t k = 0; k < 6; ++k) ids.push_back(Add(k));
  // DeleteRecord takes the ID by non-const reference, so a copy is passed and ids keeps the
  // original position for the comparison below.
  TKDRPageItemID id = ids[3];
  EXPECT_TRUE(records->DeleteRecord(Session, id));
  EXPECT_FALSE(records->DeleteRecord(Session, id));
  EXPECT_EQ(records->GetRecordCount(), 5);
  // Six insertions and one deletion make 7; the second deletion, which found no record, does not
  // count.
  EXPECT_EQ(records->GetTableState(), 7);
  EXPECT_EQ(Add(100), ids[3]);
  // Key 100 took the slot of key 3, and the walk follows slots rather than keys or insertion
  // order, so it appears between 2 and 4.
  EXPECT_EQ(Walk(true), (std::vector<int32_t>{0, 1, 2, 100, 4, 5}));

  // A page whose only record goes is removed from the index and the file.
  for (int32_t k = 6; k < 41; ++k) ids.push_back(Add(k));
  const TKDRPageItemID lone = ids[40];
  ASSERT_NE(lone.PageNo, ids[0].PageNo);
  pages.ApplyChanges(Session);
  EXPECT_TRUE(PageInUse(lone.PageNo));
  id = lone;
  EXPECT_TRUE(records->DeleteRecord(Session, id));
  int32_t last = -1;
  // With the second page gone from the index, the first page is also the last one.
  ASSERT_TRUE(records->GetRecordPageIndex()->GetLastRecordPage(Session, last));
  EXPECT_EQ(last, ids[0].PageNo);
  pages.ApplyChanges(Session);
  EXPECT_FALSE(PageInUse(lone.PageNo));
  EXPECT_EQ(records->GetRecordCount(), 40);
  // The page is full, so the next record takes a new page.
  const TKDRPageItemID next = Add(200);
  EXPECT_NE(next.PageNo, ids[0].PageNo);
  EXPECT_EQ(records->GetRecordCount(), 41);
}

TEST_F(RecordManagerFixture, UpdatesReachOnlyStoredRecordsOfTheTable) {
  Create(100);
  const TKDRPageItemID id = Add(1);
  const auto r = Record(55);
  EXPECT_TRUE(records->UpdateRecord(Session, r.data(), id));
  EXPECT_EQ(records->GetTableState(), 2);
  // Slot 5 lies within the page but was never filled. The refused update must leave TableState at
  // 2, where one insertion and one update brought it.
  EXPECT_FALSE(records->UpdateRecord(Session, r.data(), {id.PageNo, 5}));
  EXPECT_EQ(records->GetTableState(), 2);
  EXPECT_EQ(Walk(true), (std::vector<int32_t>{55}));

  // A record page of another table is neither changed nor emptied.
  TKDRDiskRecordManager other(&pages, &fields, nullptr, TableID + 1);
  other.Init(fields.GetFieldDefs()->GetMemoryRecordBufferSize(), 100, 2);
  EXPECT_FALSE(other.UpdateRecord(Session, r.data(), id));
  TKDRPageItemID copy = id;
  EXPECT_FALSE(other.DeleteRecord(Session, copy));
  EXPECT_EQ(records->GetRecordCount(), 1);
}

TEST_F(RecordManagerFixture, NavigationInPhysicalOrderAcrossPages) {
  Create(100);
  std::vector<int32_t> keys;
  // At 40 records a page, 95 records occupy three pages (40, 40 and 15), so each walk crosses two
  // page boundaries.
  for (int32_t k = 0; k < 95; ++k) {
    Add(k);
    keys.push_back(k);
  }
  EXPECT_EQ(Walk(true), keys);
  std::vector<int32_t> backwards(keys.rbegin(), keys.rend());
  EXPECT_EQ(Walk(false), backwards);

  std::vector<uint8_t> buf = Record(0);
  TKDRNavigationInfo info;
  info.RecordBuffer = buf.data();
  // Before the first record there is nothing prior and no current record. The first request is a
  // normal end of the walk (grrBOF), the second an error.
  info.FirstPosition = true;
  info.GetRecordMode = grmPrior;
  records->GetRecordBuffer(Session, info);
  EXPECT_EQ(info.GetRecordResult, grrBOF);
  info.GetRecordMode = grmCurrent;
  records->GetRecordBuffer(Session, info);
  EXPECT_EQ(info.GetRecordResult, grrError);
  info = {};
  info.LastPosition = true;
  info.GetRecordMode = grmNext;
  records->GetRecordBuffer(Session, info);
  EXPECT_EQ(info.GetRecordResult, grrEOF);

  // The current record, and a slot that holds none.
  TKDRPageItemID third;
  // Record numbers start at 1 and slots at 0, so number 3 is slot 2, which holds key 2.
  records->SetRecNo(Session, 3, third);
  info = {};
  info.RecordBuffer = buf.data();
  info.RecordID = third;
  info.GetRecordMode = grmCurrent;
  records->GetRecordBuffer(Session, info);
  ASSERT_EQ(info.GetRecordResult, grrOK);
  EXPECT_EQ(KeyOf(buf), 2);
  TKDRPageItemID gone = third;
  ASSERT_TRUE(records->DeleteRecord(Session, gone));
  // The ID is set back to the emptied slot before each request, since a successful move replaces
  // it with the neighbour's ID.
  info.RecordID = third;
  records->GetRecordBuffer(Session, info);
  EXPECT_EQ(info.GetRecordResult, grrError);
  // Moving on from the deleted record still finds its neighbours.
  info.GetRecordMode = grmNext;
  records->GetRecordBuffer(Session, info);
  ASSERT_EQ(info.GetRecordResult, grrOK);
  EXPECT_EQ(KeyOf(buf), 3);
  info.RecordID = third;
  info.GetRecordMode = grmPrior;
  records->GetRecordBuffer(Session, info);
  ASSERT_EQ(info.GetRecordResult, grrOK);
  EXPECT_EQ(KeyOf(buf), 1);
  // Asking for the position only.
  info.RecordBuffer = nullptr;
  info.GetRecordMode = grmNext;
  records->GetRecordBuffer(Session, info);
  EXPECT_EQ(info.GetRecordResult, grrOK);
  // The position was slot 1, and slot 2 is empty, so the next record is in slot 3. With no record
  // buffer the move still succeeds and reports its ID.
  EXPECT_EQ(info.RecordID.PageItemNo, 3);
}

TEST_F(RecordManagerFixture, EmptyTableAnswersEOFToEveryRequest) {
  Create(100);
  // The edge makes no difference here: even grmPrior at the first position gives grrEOF, where a
  // table with records gives grrBOF.
  for (auto mode : {grmNext, grmPrior, grmCurrent}) {
    for (int pos = 0; pos < 3; ++pos) {
      TKDRNavigationInfo info;
      info.GetRecordMode = mode;
      info.FirstPosition = pos == 1;
      info.LastPosition = pos == 2;
      records->GetRecordBuffer(Session, info);
      EXPECT_EQ(info.GetRecordResult, grrEOF);
    }
  }
}

TEST_F(RecordManagerFixture, PhysicalRecordNumbersBothWays) {
  Create(100);
  std::vector<TKDRPageItemID> ids;
  for (int32_t k = 0; k < 100; ++k) ids.push_back(Add(k));
  // The deletions leave 38, 38 and 19 records on the three pages, with gaps at the start, middle
  // and inside of pages. Number 39 is thus key 40 on the second page, number 40 skips to key 43,
  // and number 77 is key 81.
  for (int32_t k : {5, 17, 41, 42, 80}) {
    TKDRPageItemID id = ids[k];
    ASSERT_TRUE(records->DeleteRecord(Session, id));
  }
  const std::vector<int32_t> keys = Walk(true);
  ASSERT_EQ(keys.size(), 95u);
  for (int64_t n = 1; n <= 95; ++n) {
    TKDRPageItemID id;
    records->SetRecNo(Session, n, id);
    EXPECT_EQ(id, ids[keys[n - 1]]) << n;
    int64_t back = 0;
    records->GetRecNo(Session, id, back);
    EXPECT_EQ(back, n);
  }
  TKDRPageItemID first;
  records->SetRecNo(Session, 1, first);
  EXPECT_EQ(first, ids[0]);
  TKDRPageItemID id;
  // Only 95 records remain, so 96 is the first number past the end.
  EXPECT_EQ(NativeErrorOf([&] { records->SetRecNo(Session, 96, id); }), 20113);
}

TEST_F(RecordManagerFixture, RecordIDOrderAndApproximateRecNo) {
  Create(100);
  // The page number decides before the slot, even with the highest 16-bit slot number on the lower
  // page. Page numbers compare as signed, so -1 comes before 0.
  EXPECT_LT(records->CompareRecordID({5, 65535}, {6, 0}), 0);
  EXPECT_GT(records->CompareRecordID({6, 0}, {5, 65535}), 0);
  EXPECT_GT(records->CompareRecordID({6, 2}, {6, 1}), 0);
  EXPECT_EQ(records->CompareRecordID({6, 1}, {6, 1}), 0);
  EXPECT_LT(records->CompareRecordID({-1, 0}, {0, 0}), 0);
  for (int32_t k = 0; k < 7; ++k) Add(k);
  EXPECT_EQ(records->GetApproximateRecNo(Session, {123, 4}), 3);
}

TEST_F(RecordManagerFixture, MostUpdatedValuesAndTheLow32BitsOfTheCount) {
  Create(100);
  for (int32_t k = 0; k < 3; ++k) Add(k);
  uint8_t buf[12] = {};
  // A start of 4 in a 12-byte buffer leaves exactly the 8 bytes needed; a start of 6 further down
  // would need 14 and is refused for loading and saving alike.
  int32_t offset = 4;
  records->SaveMostUpdated(buf, sizeof buf, offset);
  EXPECT_EQ(offset, 12);
  EXPECT_EQ(le::LoadI32(buf + 4), 3);
  EXPECT_EQ(le::Load32(buf + 8), 3u);
  // A count of 2^32 + 5 is stored as 5 and read back as 5.
  le::StoreI32(buf + 4, -9);
  // All bits set tells zero extension from sign extension: the count must come back as 4294967295,
  // not -1, while TableState beside it keeps its sign.
  le::Store32(buf + 8, 0xFFFFFFFFu);
  offset = 4;
  records->LoadMostUpdated(buf, sizeof buf, offset);
  EXPECT_EQ(records->GetTableState(), -9);
  EXPECT_EQ(records->GetRecordCount(), 0xFFFFFFFFLL);
  offset = 6;
  EXPECT_EQ(NativeErrorOf([&] { records->LoadMostUpdated(buf, sizeof buf, offset); }), 20164);
  EXPECT_EQ(NativeErrorOf([&] { records->SaveMostUpdated(buf, sizeof buf, offset); }), 20164);
}

TEST_F(RecordManagerFixture, StoredTableOpensAgainFromItsMetadataAndCounters) {
  Create(100);
  for (int32_t k = 0; k < 50; ++k) Add(k);
  pages.ApplyChanges(Session);
  TKDRMemoryStream metadata;
  records->SaveMetadata(metadata);
  EXPECT_EQ(metadata.GetSize(), 4);
  uint8_t counters[8];
  int32_t offset = 0;
  records->SaveMostUpdated(counters, 8, offset);
  // The manager works on the page cache, so it goes before the database is closed.
  records.reset();
  pages.CloseDatabase();
  pagetest::OpenDB(pages, dir / "db");

  records = NewManager();
  // Saving left the stream at its end; without going back to the start, the load would find no
  // bytes, like the empty stream below.
  metadata.SetPosition(0);
  records->LoadMetadata(metadata);
  offset = 0;
  records->LoadMostUpdated(counters, 8, offset);
  EXPECT_EQ(records->GetRecordCount(), 50);
  EXPECT_NO_THROW(records->ValidateRecordPageIndex(Session));
  std::vector<int32_t> keys;
  for (int32_t k = 0; k < 50; ++k) keys.push_back(k);
  EXPECT_EQ(Walk(true), keys);

  TKDRMemoryStream truncated;
  EXPECT_EQ(NativeErrorOf([&] { records->LoadMetadata(truncated); }), 20133);
}

TEST_F(RecordManagerFixture, EmptyingRemovesEveryRecordPage) {
  Create(100);
  std::vector<TKDRPageItemID> ids;
  for (int32_t k = 0; k < 90; ++k) ids.push_back(Add(k));
  pages.ApplyChanges(Session);
  records->Empty(Session);
  EXPECT_EQ(records->GetRecordCount(), 0);
  EXPECT_EQ(records->GetTableState(), 0);
  pages.ApplyChanges(Session);
  // At 40 slots a page, records 0, 40 and 89 stand for the three pages the table had.
  for (const auto& id : {ids[0], ids[40], ids[89]}) EXPECT_FALSE(PageInUse(id.PageNo));
  EXPECT_TRUE(Walk(true).empty());
  // Emptying keeps the index usable, so records can be added at once. Delete below also drops the
  // index, which leaves its root page number at -1.
  Add(1);
  EXPECT_EQ(Walk(true), (std::vector<int32_t>{1}));
  records->Delete(Session);
  EXPECT_EQ(records->GetRecordPageIndex()->GetRootPageNo(), -1);
}

TEST_F(RecordManagerFixture, RebuildingTheIndexFromTheRecordPages) {
  Create(100);
  for (int32_t k = 0; k < 130; ++k) Add(k);
  pages.ApplyChanges(Session);
  // A second table's records do not count.
  TKDRDiskRecordManager other(&pages, &fields, nullptr, TableID + 1);
  other.Init(fields.GetFieldDefs()->GetMemoryRecordBufferSize(), 100, 2);
  other.CreateRecordPageIndex();
  pages.ApplyChanges(-2);
  TKDRPageItemID id;
  const auto r = Record(999);
  ASSERT_TRUE(other.AddRecord(Session, r.data(), id));
  pages.ApplyChanges(Session);

  // The stored count disagrees with the index.
  uint8_t counters[8];
  // TableState 5 and count 7 replace the values in memory, while the index still counts 130
  // records.
  le::StoreI32(counters, 5);
  le::Store32(counters + 4, 7);
  int32_t offset = 0;
  records->LoadMostUpdated(counters, 8, offset);
  try {
    records->ValidateRecordPageIndex(Session);
    FAIL();
  } catch (const EKDRException& e) {
    EXPECT_EQ(e.NativeError, 20292);
    EXPECT_NE(std::string(e.what()).find("RecordPageIndex.RecordCount=130, MostUpdated.RecordCount=7"),
              std::string::npos);
  }
  records->RebuildRecordPageIndex(Session);
  EXPECT_EQ(records->GetRecordCount(), 130);
  // A rebuild counts the records anew but leaves TableState as it was loaded.
  EXPECT_EQ(records->GetTableState(), 5);
  // The pages of the two record-page indexes are no record pages: the
  // rebuild names each one it passed over, with the error it met.
  const auto& skipped = records->GetRebuildSkippedPages();
  EXPECT_FALSE(skipped.empty());
  for (const auto& page : skipped) {
    EXPECT_GT(page.PageNo, 0);
    EXPECT_FALSE(page.Reason.empty()) << page.PageNo;
  }
  EXPECT_NO_THROW(records->ValidateRecordPageIndex(Session));
  const std::vector<int32_t> keys = Walk(true);
  ASSERT_EQ(keys.size(), 130u);
  for (int32_t k = 0; k < 130; ++k) EXPECT_EQ(keys[k], k);
  pages.ApplyChanges(Session);
}

TEST_F(RecordManagerFixture, AnInsertTheIndexCannotCountGivesBackItsSlotAndItsNewPage) {
  Create(100);
  const int32_t pageCount = pages.GetPageCount();
  std::vector<bool> usedBefore;
  // The range runs past the present end of the file, so that a page the failed insertion adds
  // there is compared as well. Page p is kept at index p - 1.
  for (int32_t p = 1; p < pageCount + 4; ++p) usedBefore.push_back(PageInUse(p));
  auto failedAdd = [&](int32_t Key) {
    pages.FailIndexAfter = ptTableRecord;
    TKDRPageItemID id;
    const auto r = Record(Key);
    EXPECT_FALSE(records->AddRecord(Session, r.data(), id));
    // The hook returns to Never once it has fired, which proves that the insertion failed for the
    // intended reason.
    EXPECT_EQ(pages.FailIndexAfter, test::TIndexFailingPages::Never);  // the failure was met
  };
  // The first record needs a new page, which goes back with the failure: once
  // the session's changes are written, the page is free again.
  failedAdd(1);
  EXPECT_EQ(records->GetRecordCount(), 0);
  pages.ApplyChanges(Session);
  for (int32_t p = 1; p < pageCount + 4; ++p) EXPECT_EQ(PageInUse(p), usedBefore[p - 1]) << p;
  // On a page with room the slot is given up again: the next record takes it.
  const TKDRPageItemID first = Add(2);
  failedAdd(3);
  // Slot 0 holds key 2 and the failed insertion had slot 1, so key 4 gets slot 1 only if its
  // presence bit was cleared again.
  EXPECT_EQ(Add(4), (TKDRPageItemID{first.PageNo, 1}));
  EXPECT_EQ(Walk(true), (std::vector<int32_t>{2, 4}));
  EXPECT_EQ(records->GetRecordCount(), 2);
  EXPECT_NO_THROW(records->ValidateRecordPageIndex(Session));
  pages.ApplyChanges(Session);
}

TEST_F(RecordManagerFixture, FailedInsertionsReportFalse) {
  Create(100);
  // Init gives this manager its sizes, but no index root is created or loaded, so the insertion
  // cannot find or register a page.
  TKDRDiskRecordManager noIndex(&pages, &fields, nullptr, TableID);
  noIndex.Init(fields.GetFieldDefs()->GetMemoryRecordBufferSize(), 100, 2);
  TKDRPageItemID id{3, 3};
  const auto r = Record(1);
  EXPECT_FALSE(noIndex.AddRecord(Session, r.data(), id));
  // The arbitrary ID {3, 3} shows that a failed insertion leaves the caller's ID untouched.
  EXPECT_EQ(id, (TKDRPageItemID{3, 3}));
  EXPECT_EQ(noIndex.GetRecordCount(), 0);
  EXPECT_EQ(noIndex.GetTableState(), 0);
  // Drops whatever the failed insertion may have left pending in the session.
  pages.CancelChanges(Session);
}

}  // namespace
}  // namespace kdr
