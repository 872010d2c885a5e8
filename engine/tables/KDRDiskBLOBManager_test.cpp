// Tests of the disk BLOB manager on a database file: shared versus own pages
// at the size boundary, item numbers and page removal, the caches of record
// buffers, the round trip through a compressed BLOB stream, empty values,
// references with item number 255, emptying and damaged references.
#include "engine/tables/KDRDiskBLOBManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/codecs/KDRCompressedBLOB.h"
#include "engine/foundation/KDRBaseUtils.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/storage/KDRDiskFreeSpace.h"
#include "engine/storage/KDRDiskPageManagerTestUtil.h"
#include "engine/tables/KDRBaseFieldManager.h"
#include "engine/tables/KDRDiskRecordManager.h"
#include "engine/tables/KDRDiskTablesTestUtil.h"
#include "engine/tables/KDRDatasetDoublesTestUtil.h"

namespace kdr {
namespace {

using testutil::NativeErrorOf;

// Runs the manager on real pages and checks the references left in record buffers, the space
// counted in the BLOB-page index, the pages in use and the bytes read back. The fixture builds a
// table of two fields. Its helpers build on each other: SetStored installs a modified cache, Store
// also writes it to pages, and Stored reads it back through a buffer without a cache. Session
// changes are applied before page usage is checked, and the fixture releases the caches left in
// its buffers when a test ends.
constexpr int32_t Session = 0;
// Field numbers count from 0, so this is the second field and its null flag is bit 1.
constexpr int32_t DataField = 1;

// The same size and seed give the same bytes, so a test can build the expected value again without
// keeping it.
std::vector<uint8_t> Pattern(int64_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // The 1 added keeps seed 0, which the emptying test uses, from starting at 0, where the shifts
  // below would yield nothing but zeros.
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return bytes;
}

// A table of Key (integer) and Data (BLOB) on a database file of 4,096-byte pages.
struct BlobManagerFixture : ::testing::Test {
  // Members are destroyed from the last to the first, so the managers go before the fields and
  // pages they point to, and the directory goes last.
  pagetest::TempDir dir;
  test::TIndexFailingPages pages;
  TKDRBaseFieldManager fields{nullptr};
  std::unique_ptr<TKDRDiskRecordManager> records;
  std::unique_ptr<TKDRDiskBlobManager> blobs;
  std::vector<std::vector<uint8_t>> buffers;

  BlobManagerFixture() {
    pages.CreateAndOpenDatabase(dir / "db", TKDRPassword{}, 4096, 8);
    TKDRFieldDefs defs;
    TKDRFieldDef* key = defs.AddCreated();
    key->SetName("Key");
    key->SetFieldDefDataType(aftInteger, 0);
    TKDRFieldDef* data = defs.AddCreated();
    data->SetName("Data");
    data->SetFieldDefDataType(aftBlob, 0);
    data->SetBLOBBlockSize(1024);
    data->SetBLOBCompressionAlgorithm(acaBZIP);
    data->SetBLOBCompressionMode(7);
    fields.GetFieldDefs()->Assign(defs);
    // The offsets are worked out before the record manager is given the buffer sizes below.
    fields.RecalcFieldOffsets();
    fields.InitLastAutoIncValues();
    records = std::make_unique<TKDRDiskRecordManager>(&pages, &fields, nullptr, 9);
    records->Init(fields.GetFieldDefs()->GetMemoryRecordBufferSize(),
                  fields.GetFieldDefs()->GetDiskRecordBufferSize(), 2);
    records->CreateRecordPageIndex();
    blobs = std::make_unique<TKDRDiskBlobManager>(&pages, &fields, records.get());
    blobs->CreateBlobPageIndex();
    // The BLOB-page index is created for session -2, so its pages are applied for that session and
    // not for the one the tests use.
    pages.ApplyChanges(-2);
  }
  ~BlobManagerFixture() override {
    // Forced, because a test may end with a modified cache, which an unforced clear would keep.
    for (auto& b : buffers) blobs->ClearBlobInRecordBuffer(b.data(), DataField, true);
  }
  // A new memory record buffer with the Data field null.
  uint8_t* NewRecord() {
    // The zeros matter: page number 0 means no stored BLOB, and the cache pointer is null. The
    // pointer returned stays valid when the outer vector grows, since moving an inner vector keeps
    // its storage.
    buffers.emplace_back(static_cast<size_t>(fields.GetFieldDefs()->GetMemoryRecordBufferSize()), 0);
    // Bit 1 marks Data as null and bit 0 leaves Key not null.
    buffers.back()[0] = 0x02;
    return buffers.back().data();
  }
  // Gives the record's Data field a new stored form of those bytes.
  void SetStored(uint8_t* record, const std::vector<uint8_t>& stored, int64_t uncompressed = -1) {
    TKDRPartialTemporaryBLOBDescriptor d;
    d.NumBlocks = 1;
    // Without a given size the value claims one byte more than its stored form, which keeps it
    // above 0; WriteBlob would store nothing for 0.
    d.UncompressedSize = uncompressed < 0 ? static_cast<int64_t>(stored.size()) + 1 : uncompressed;
    d.CompressedSize = static_cast<int64_t>(stored.size());
    blobs->SetDirectBlobInfoFromRecordBuffer(Session, record, DataField, d, stored.data());
  }
  TKDRPageItemID Ref(const uint8_t* record) const {
    const uint8_t* p = record + fields.GetFieldDefs()->GetDef(DataField)->GetMemoryOffset();
    return {le::LoadI32(p), le::Load16(p + 4)};
  }
  void SetRef(uint8_t* record, TKDRPageItemID ref) const {
    uint8_t* p = record + fields.GetFieldDefs()->GetDef(DataField)->GetMemoryOffset();
    le::StoreI32(p, ref.PageNo);
    le::Store16(p + 4, ref.PageItemNo);
  }
  // Posts a new stored form and returns the record's reference.
  TKDRPageItemID Store(uint8_t* record, const std::vector<uint8_t>& stored) {
    SetStored(record, stored);
    blobs->WriteBlobs(Session, record);
    // Writing a modified cache frees it, so the field must have none afterwards.
    EXPECT_EQ(blobs->GetCache(record, DataField), nullptr);
    return Ref(record);
  }
  // The stored form of a record read through a fresh copy of its buffer.
  std::vector<uint8_t> Stored(const uint8_t* record) {
    uint8_t* copy = NewRecord();
    std::memcpy(copy, record, buffers.back().size());
    // The copied cache pointer is wiped, so that the value has to come from the pages and not from
    // a cache the original may still have.
    std::memset(copy + fields.GetFieldDefs()->GetDef(DataField)->GetMemoryOffset() + 6, 0, 8);
    TKDRMemoryStream out;
    TKDRBLOBDescriptor d;
    blobs->CopyBlobFromRecordBufferToStream(Session, copy, DataField, d, out);
    // Releases the cache that the read left on the copy, so the cache counts in the tests are not
    // disturbed.
    blobs->ClearBlobInRecordBuffer(copy, DataField, true);
    std::vector<uint8_t> bytes(static_cast<size_t>(out.GetSize()));
    out.SetPosition(0);
    if (!bytes.empty()) out.Read(bytes.data(), static_cast<int32_t>(bytes.size()));
    return bytes;
  }
  bool PageInUse(int32_t pageNo) { return pages.GetFreeSpaceManager()->GetPageUsageFromPFS(pageNo); }
};

TEST_F(BlobManagerFixture, SharedPageUpTo4031BytesOwnPagesFrom4032) {
  uint8_t* small = NewRecord();
  uint8_t* large = NewRecord();
  const auto s4031 = Pattern(4031, 1), s4032 = Pattern(4032, 2);
  // 4,031 bytes and the 22-byte entry head make the 4,053 bytes expected from the index below.
  const TKDRPageItemID a = Store(small, s4031);
  const TKDRPageItemID b = Store(large, s4032);
  EXPECT_EQ(a.PageItemNo, 0);
  EXPECT_EQ(b.PageItemNo, 0xFFFF);
  EXPECT_EQ(blobs->GetBlobPageIndex()->GetBlobPageAllocatedSpace(Session, a.PageNo), 4053);
  // Large BLOB pages are not in the BLOB-page index.
  EXPECT_EQ(blobs->GetBlobPageIndex()->GetBlobPageAllocatedSpace(Session, b.PageNo), -1);
  pages.ApplyChanges(Session);
  EXPECT_EQ(Stored(small), s4031);
  EXPECT_EQ(Stored(large), s4032);
  EXPECT_EQ(blobs->GetCacheCount(), 0u);
}

TEST_F(BlobManagerFixture, SmallBlobsShareAPageAndTheLastOneTakesItAway) {
  uint8_t* r[4] = {NewRecord(), NewRecord(), NewRecord(), NewRecord()};
  TKDRPageItemID ids[3];
  // The stored forms have 100, 101 and 102 bytes, and each has its own seed, so entries mixed up
  // on the page would show.
  for (int i = 0; i < 3; ++i) ids[i] = Store(r[i], Pattern(100 + i, 10 + i));
  EXPECT_EQ(ids[1].PageNo, ids[0].PageNo);
  EXPECT_EQ(ids[2].PageNo, ids[0].PageNo);
  EXPECT_EQ(ids[0].PageItemNo, 0);
  EXPECT_EQ(ids[1].PageItemNo, 1);
  EXPECT_EQ(ids[2].PageItemNo, 2);
  const int32_t page = ids[0].PageNo;
  // Three heads and 100 + 101 + 102 bytes make 369.
  EXPECT_EQ(blobs->GetBlobPageIndex()->GetBlobPageAllocatedSpace(Session, page), 3 * 22 + 303);

  blobs->DeleteBlob(Session, r[1], DataField);
  EXPECT_EQ(Ref(r[1]), (TKDRPageItemID{-1, 0xFFFF}));
  // The 101-byte entry and its head are gone: 369 - 123 = 246.
  EXPECT_EQ(blobs->GetBlobPageIndex()->GetBlobPageAllocatedSpace(Session, page), 2 * 22 + 202);
  const TKDRPageItemID next = Store(r[3], Pattern(50, 4));
  // The new entry is numbered 3, after the highest one left, and does not take over the freed
  // number 1.
  EXPECT_EQ(next, (TKDRPageItemID{page, 3}));
  EXPECT_EQ(Stored(r[2]), Pattern(102, 12));
  EXPECT_EQ(Stored(r[0]), Pattern(100, 10));
  pages.ApplyChanges(Session);

  for (uint8_t* rec : {r[0], r[2], r[3]}) blobs->DeleteBlobs(Session, rec);
  // With its last entry removed the page is no longer in the index, which answers -1.
  EXPECT_EQ(blobs->GetBlobPageIndex()->GetBlobPageAllocatedSpace(Session, page), -1);
  pages.ApplyChanges(Session);
  EXPECT_FALSE(PageInUse(page));
}

TEST_F(BlobManagerFixture, ASmallBlobTheBlobPageIndexCannotCountLeavesItsPageAsItWas) {
  uint8_t* a = NewRecord();
  const TKDRPageItemID first = Store(a, Pattern(100, 1));
  auto endOffset = [&] {
    // The page is taken and put back within the lambda, so no hold on it remains when the manager
    // works on it.
    TKDRPage* page = pages.GetPage(Session, first.PageNo, ptTableBlob, true);
    const int32_t end = TKDRSmallBlobPage(page).GetBlobsEndOffset();
    pages.PutPage(page);
    return end;
  };
  const int32_t before = endOffset();
  // The second value takes its place on the shared page, then the page index
  // fails to count it: the value leaves the page again.
  uint8_t* b = NewRecord();
  SetStored(b, Pattern(100, 2));
  // Arms a single failure in the page manager double; it is set only after the value is cached, so
  // it strikes during the write.
  pages.FailIndexAfter = ptTableBlob;
  // The error leaves WriteBlob before the cache is freed, so the record still has its modified
  // cache, and the fixture releases it at the end.
  EXPECT_EQ(NativeErrorOf([&] { blobs->WriteBlobs(Session, b); }), 29996);
  EXPECT_EQ(pages.FailIndexAfter, test::TIndexFailingPages::Never);  // the failure was met
  EXPECT_EQ(endOffset(), before);
  EXPECT_EQ(blobs->GetBlobPageIndex()->GetBlobPageAllocatedSpace(Session, first.PageNo), 22 + 100);
  EXPECT_EQ(Stored(a), Pattern(100, 1));
  // The next value goes where the failed one was.
  uint8_t* c = NewRecord();
  EXPECT_EQ(Store(c, Pattern(100, 3)).PageNo, first.PageNo);
  EXPECT_EQ(Stored(c), Pattern(100, 3));
  // Two entries of 122 bytes, 244 in all; the failed value has left nothing in the count.
  EXPECT_EQ(blobs->GetBlobPageIndex()->GetBlobPageAllocatedSpace(Session, first.PageNo), 2 * (22 + 100));
}

TEST_F(BlobManagerFixture, AFullSharedPageSendsTheNextBlobToANewOne) {
  uint8_t* a = NewRecord();
  uint8_t* b = NewRecord();
  const TKDRPageItemID first = Store(a, Pattern(4000, 1));  // 4,022 bytes allocated
  const TKDRPageItemID second = Store(b, Pattern(40, 2));   // 4,022 + 62 does not fit
  EXPECT_NE(second.PageNo, first.PageNo);
  EXPECT_EQ(second.PageItemNo, 0);
  // Room is looked for from the last page on.
  uint8_t* c = NewRecord();
  // Adds 27 bytes to the 62 in use on the second page, which makes 89.
  EXPECT_EQ(Store(c, Pattern(5, 3)), (TKDRPageItemID{second.PageNo, 1}));
  uint8_t* d = NewRecord();
  // The entry needs 3,992 bytes. With the 89 in use on the second page that would be 4,081, which
  // is too much, and the first page has even less room.
  const TKDRPageItemID third = Store(d, Pattern(3970, 4));  // fits neither
  EXPECT_NE(third.PageNo, first.PageNo);
  EXPECT_NE(third.PageNo, second.PageNo);
}

TEST_F(BlobManagerFixture, ReplacingAValueDeletesTheOldStoredForm) {
  uint8_t* r = NewRecord();
  // 20,000 bytes are far above the limit for a shared page, so this value gets its own pages.
  const TKDRPageItemID big = Store(r, Pattern(20000, 7));
  pages.ApplyChanges(Session);
  EXPECT_TRUE(PageInUse(big.PageNo));
  // The record still refers to the large value, and writing the small one has to find and delete
  // it through that reference.
  const TKDRPageItemID small = Store(r, Pattern(10, 8));
  EXPECT_EQ(small.PageItemNo, 0);
  pages.ApplyChanges(Session);
  EXPECT_FALSE(PageInUse(big.PageNo));
  EXPECT_EQ(Stored(r), Pattern(10, 8));

  // An empty value: the old form goes, nothing is stored, the field is null.
  SetStored(r, {}, 0);
  // The field turns null when the empty value is installed; the old stored form goes only with the
  // write that follows.
  EXPECT_TRUE(KDRGetBit(DataField, r));
  blobs->WriteBlobs(Session, r);
  EXPECT_EQ(Ref(r), (TKDRPageItemID{-1, 0xFFFF}));
  EXPECT_TRUE(KDRGetBit(DataField, r));
  // The 10-byte value was the only entry, so its page went with it.
  EXPECT_EQ(blobs->GetBlobPageIndex()->GetBlobPageAllocatedSpace(Session, small.PageNo), -1);
  TKDRMemoryStream out;
  TKDRBLOBDescriptor d;
  // Starting values other than 0 show that the call really resets both members for a null field.
  d.NumBlocks = 5;
  d.UncompressedSize = 5;
  blobs->CopyBlobFromRecordBufferToStream(Session, r, DataField, d, out);
  EXPECT_EQ(d.NumBlocks, 0);
  EXPECT_EQ(d.UncompressedSize, 0);
  EXPECT_EQ(out.GetSize(), 0);
}

TEST_F(BlobManagerFixture, CachesBelongToTheManagerThatMadeThem) {
  uint8_t* r = NewRecord();
  SetStored(r, Pattern(30, 1));
  TKDRDiskBLOBCache* cache = blobs->GetCache(r, DataField);
  ASSERT_NE(cache, nullptr);
  EXPECT_TRUE(cache->Modified);
  EXPECT_FALSE(KDRGetBit(DataField, r));
  // A modified cache survives a clear that is not forced.
  blobs->ClearBlobInRecordBuffer(r, DataField, false);
  EXPECT_EQ(blobs->GetCache(r, DataField), cache);
  try {
    blobs->CheckCachesReleased();
    FAIL();
  } catch (const EKDRException& e) {
    EXPECT_EQ(e.NativeError, 20150);
    EXPECT_NE(std::string(e.what()).find("Blob cache not released"), std::string::npos);
  }
  // A copy of the buffer keeps a pointer that no longer counts once freed.
  std::vector<uint8_t> copy(r, r + buffers.back().size());
  blobs->ClearBlobInRecordBuffer(r, DataField, true);
  EXPECT_EQ(blobs->GetCache(r, DataField), nullptr);
  // The copy still holds the old address, but no live cache matches it, so the address is never
  // followed.
  EXPECT_EQ(blobs->GetCache(copy.data(), DataField), nullptr);
  EXPECT_NO_THROW(blobs->CheckCachesReleased());
  // The manager frees what is left when it goes.
  SetStored(r, Pattern(30, 1));
  blobs.reset();
  // The fixture's destructor clears each buffer through the manager, which is gone by now, so it
  // must find no buffers.
  buffers.clear();
}

TEST_F(BlobManagerFixture, CompressedStreamRoundTrip) {
  uint8_t* r = NewRecord();
  const auto data = Pattern(5000, 3);
  auto written = testutil::TTestBLOBStream::CreateNew(acaBZIP, 7, 1024);
  written->Write(data.data(), static_cast<int32_t>(data.size()));
  written->SetModified(true);
  blobs->CopyBlobFromStreamToRecordBuffer(r, DataField, written.get());
  EXPECT_FALSE(KDRGetBit(DataField, r));
  TKDRDiskBLOBCache* cache = blobs->GetCache(r, DataField);
  ASSERT_NE(cache, nullptr);
  // 5,000 bytes in blocks of 1,024 are four full blocks and one of 904.
  EXPECT_EQ(cache->NumBlocks, 5);
  EXPECT_EQ(cache->UncompressedSize, 5000);
  // The stream goes before the value is written, which shows that the cache holds its own copy of
  // the compressed bytes.
  written.reset();
  blobs->WriteBlobs(Session, r);
  pages.ApplyChanges(Session);

  TKDRMemoryStream holding;
  TKDRBLOBDescriptor d;
  // The manager fills in only the block count and the uncompressed size, so the rest of what the
  // reader needs is set here to match the writer.
  d.BlockSize = 1024;
  d.CompressionAlgorithm = acaBZIP;
  d.CompressionMode = 7;
  blobs->CopyBlobFromRecordBufferToStream(Session, r, DataField, d, holding);
  EXPECT_EQ(d.NumBlocks, 5);
  EXPECT_EQ(d.UncompressedSize, 5000);
  // The copy leaves the position behind the last byte written.
  holding.SetPosition(0);
  TKDRCompressedBLOBStream reader(holding, d, false, false);
  std::vector<uint8_t> back(5000);
  EXPECT_EQ(reader.Read(back.data(), 5000), 5000);
  EXPECT_EQ(back, data);
  // An unforced clear is enough, because a cache that was only read is not modified.
  blobs->ClearBlobInRecordBuffer(r, DataField, false);
  EXPECT_EQ(blobs->GetCacheCount(), 0u);

  // A stream that was not written changes nothing; an empty one makes the field null.
  auto untouched = testutil::TTestBLOBStream::CreateNew(acaBZIP, 7, 1024);
  blobs->CopyBlobFromStreamToRecordBuffer(r, DataField, untouched.get());
  EXPECT_EQ(blobs->GetCache(r, DataField), nullptr);
  // Sets only the flag, without writing a byte, so the stream counts as changed and is still
  // empty.
  untouched->SetModified(true);
  blobs->CopyBlobFromStreamToRecordBuffer(r, DataField, untouched.get());
  EXPECT_TRUE(KDRGetBit(DataField, r));
  ASSERT_NE(blobs->GetCache(r, DataField), nullptr);
  EXPECT_EQ(blobs->GetCache(r, DataField)->BlobData, nullptr);
}

TEST_F(BlobManagerFixture, DirectAccessLendsTheStoredForm) {
  uint8_t* r = NewRecord();
  TKDRPartialTemporaryBLOBDescriptor d{9, 9, 9};
  // Any address but null will do; it shows that the call sets the pointer for a null field.
  uint8_t* p = reinterpret_cast<uint8_t*>(&d);
  blobs->GetDirectBlobInfoFromRecordBuffer(Session, r, DataField, d, p);
  EXPECT_EQ(d.NumBlocks, 0);
  EXPECT_EQ(d.UncompressedSize, 0);
  EXPECT_EQ(d.CompressedSize, 0);
  EXPECT_EQ(p, nullptr);

  Store(r, Pattern(6000, 5));
  blobs->GetDirectBlobInfoFromRecordBuffer(Session, r, DataField, d, p);
  EXPECT_EQ(d.NumBlocks, 1);
  EXPECT_EQ(d.UncompressedSize, 6001);
  EXPECT_EQ(d.CompressedSize, 6000);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 6000), Pattern(6000, 5));
  // The same address, not just equal bytes: the caller gets the cache's memory and no copy.
  EXPECT_EQ(p, blobs->GetCache(r, DataField)->BlobData);

  // A non-null field without a stored form cannot be read.
  uint8_t* broken = NewRecord();
  // Clears the null flag while the reference says that nothing is stored, a state the two reading
  // calls report with different error numbers.
  broken[0] = 0;
  SetRef(broken, {-1, 0xFFFF});
  EXPECT_EQ(NativeErrorOf([&] { blobs->GetDirectBlobInfoFromRecordBuffer(Session, broken, DataField, d, p); }), 20291);
  TKDRMemoryStream out;
  TKDRBLOBDescriptor bd;
  EXPECT_EQ(NativeErrorOf([&] { blobs->CopyBlobFromRecordBufferToStream(Session, broken, DataField, bd, out); }), 20162);
}

TEST_F(BlobManagerFixture, ItemNumber255IsToldApartByThePage) {
  // A small BLOB entry numbered 255 and a large BLOB, both referred to with 255.
  uint8_t* small = NewRecord();
  const TKDRPageItemID s = Store(small, Pattern(70, 1));
  TKDRPage* page = pages.GetPage(Session, s.PageNo, ptTableBlob, true);
  // Renumbers the page's first entry directly, and the record's reference is then changed to
  // match.
  le::Store16(page->GetPageData() + 2, 255);
  // The page was changed behind the manager's back, so it has to be marked as changed by hand.
  page->SetIsDirty(true);
  pages.PutPage(page);
  SetRef(small, {s.PageNo, 255});
  EXPECT_EQ(Stored(small), Pattern(70, 1));

  uint8_t* large = NewRecord();
  const TKDRPageItemID l = Store(large, Pattern(9000, 2));
  // For the large value only the reference changes; its pages stay as they were written.
  SetRef(large, {l.PageNo, 255});
  EXPECT_EQ(Stored(large), Pattern(9000, 2));
  pages.ApplyChanges(Session);
  blobs->DeleteBlobs(Session, large);
  blobs->DeleteBlobs(Session, small);
  pages.ApplyChanges(Session);
  EXPECT_FALSE(PageInUse(l.PageNo));
  EXPECT_FALSE(PageInUse(s.PageNo));
}

TEST_F(BlobManagerFixture, AReferenceTheSharedPageDoesNotHoldIsDamage) {
  uint8_t* r = NewRecord();
  const TKDRPageItemID s = Store(r, Pattern(70, 1));
  // The page holds one entry, numbered 0, so nothing on it answers to 7.
  SetRef(r, {s.PageNo, 7});
  EXPECT_EQ(NativeErrorOf([&] { Stored(r); }), 20162);
  // The failed read has removed the cache it had begun.
  EXPECT_EQ(blobs->GetCacheCount(), 0u);
  EXPECT_EQ(NativeErrorOf([&] { blobs->DeleteBlobs(Session, r); }), 20171);
}

TEST_F(BlobManagerFixture, EmptyingDeletesTheBlobsOfEveryRecord) {
  std::vector<int32_t> blobPages;
  for (int32_t k = 0; k < 30; ++k) {
    uint8_t* r = NewRecord();
    le::StoreI32(r + 1, k);
    r[0] = 0;
    // Every third value is large, ten in all. The other twenty take 522 bytes each, and as at most
    // seven fit on a page they need several shared pages.
    Store(r, Pattern(k % 3 == 0 ? 9000 : 500, static_cast<uint32_t>(k)));
    blobPages.push_back(Ref(r).PageNo);
    TKDRPageItemID id;
    // The record is added after its BLOB is written, so the stored record carries the final
    // reference.
    ASSERT_TRUE(records->AddRecord(Session, r, id));
  }
  pages.ApplyChanges(Session);
  // The BLOBs go first, because they are found through the records that the next line removes.
  blobs->Empty(Session);
  records->Empty(Session);
  pages.ApplyChanges(Session);
  for (int32_t p : blobPages) EXPECT_FALSE(PageInUse(p)) << p;
  int32_t any = -1;
  EXPECT_FALSE(blobs->GetBlobPageIndex()->FindPageForNewBlob(Session, 10, any));
  // Empties once more, now with no records to walk, and then drops the index.
  blobs->Delete(Session);
  EXPECT_EQ(blobs->GetBlobPageIndex()->GetRootPageNo(), -1);
}

TEST_F(BlobManagerFixture, MetadataHoldsTheIndexRoot) {
  TKDRMemoryStream stream;
  blobs->SaveMetadata(stream);
  ASSERT_EQ(stream.GetSize(), 4);
  stream.SetPosition(0);
  TKDRDiskBlobManager other(&pages, &fields, records.get());
  // A new manager has no index root until the metadata is loaded.
  EXPECT_EQ(other.GetBlobPageIndex()->GetRootPageNo(), -1);
  other.LoadMetadata(stream);
  EXPECT_EQ(other.GetBlobPageIndex()->GetRootPageNo(), blobs->GetBlobPageIndex()->GetRootPageNo());
  TKDRMemoryStream empty;
  EXPECT_EQ(NativeErrorOf([&] { other.LoadMetadata(empty); }), 20151);
}

}  // namespace
}  // namespace kdr
