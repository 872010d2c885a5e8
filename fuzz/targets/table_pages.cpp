// Fuzz target: the pages of a disk table read from arbitrary bytes — a record
// page with its presence bitmap, a page shared by small BLOBs, and the pages
// of a large BLOB with its page list. Reading either works or raises an engine
// error, and what is read must agree with itself: the record walk forwards
// and backwards, record numbers and slots, BLOB entries before and after one
// is added and removed again, a large BLOB's stored form of the size its head
// gives.
//
// Input layout (little-endian):
//   0   1  kind, modulo 3: 0 record page, 1 small BLOB page, 2 large BLOB
//   1   2  page size, folded to 41 .. 4096 (every size a database file may have)
//   3   4  record size (kind 0, folded to 0 .. page size) or first page (kind 2)
//   7   4  seed of the bytes written
//   11  .. the pages, page size bytes each (a short last page is zero-filled)
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "FuzzPageStore.h"
#include "FuzzTarget.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/storage/KDRPage.h"
#include "engine/storage/KDRPageManager.h"
#include "engine/tables/KDRDiskBLOBPages.h"
#include "engine/tables/KDRDiskRecordPages.h"

using namespace kdr;
using qbxfuzz::Bytes;
using qbxfuzz::Check;
using qbxfuzz::EngineAccepts;
using qbxfuzz::TFuzzPageStore;
using qbxfuzz::kMinPageSize;

namespace {

constexpr int32_t kSession = 1;

struct TParams {
  uint8_t Kind = 0;
  uint16_t PageSize = 0;
  int32_t Param = 0;
  uint32_t Seed = 0;

  void Read(qbxfuzz::TFuzzReader& r) {
    Kind = r.U8() % 3;
    PageSize = static_cast<uint16_t>(kMinPageSize + r.U16() % (4096 - kMinPageSize + 1));
    Param = r.I32();
    Seed = r.U32();
  }
  Bytes Write(const Bytes& Pages) const {
    qbxfuzz::TFuzzWriter w;
    w.U8(Kind).U16(static_cast<uint16_t>(PageSize - kMinPageSize)).I32(Param).U32(Seed).Append(Pages);
    return w.Result();
  }
};

// A page object holding page 0 of the store.
std::unique_ptr<TKDRPage> FirstPage(TFuzzPageStore& Store) {
  auto page = std::make_unique<TKDRPage>(&Store);
  page->AllocPageBuffer();
  std::memcpy(page->GetPageBuffer(), Store.Image(0).data(), Store.GetPageSize());
  page->SetPageNo(0);
  return page;
}

void RecordPage(TFuzzPageStore& Store, const TParams& p, std::mt19937& rng) {
  const int32_t recordSize = static_cast<int32_t>(static_cast<uint32_t>(p.Param) % (Store.GetPageSize() + 1u));
  const int32_t slots = KDRCalcMaxRecordsOnPage(Store.GetPageDataSize(), recordSize);
  std::unique_ptr<TKDRPage> page = FirstPage(Store);
  std::unique_ptr<TKDRSmallRecordPage> view;
  if (!EngineAccepts([&] { view = std::make_unique<TKDRSmallRecordPage>(page.get(), recordSize, slots); })) return;
  const int64_t count = view->GetRecordCount();
  Check(count >= 0 && count <= slots, "records on a page: at most its slots");

  // Forwards, then backwards: the same used slots, inside the slot range.
  std::vector<uint16_t> used;
  TKDRPageItemID id;
  if (EngineAccepts([&] { view->GetFirstRecordID(id); })) {
    do {
      Check(id.PageItemNo < slots && view->IsSlotUsed(id.PageItemNo), "a walked record is in a used slot");
      Check(used.empty() || id.PageItemNo > used.back(), "the walk goes up");
      used.push_back(id.PageItemNo);
    } while (static_cast<int64_t>(used.size()) <= count && view->GetNextRecordID(id));
  }
  Check(static_cast<int64_t>(used.size()) == count, "the walk finds every record");
  if (count > 0) {
    TKDRPageItemID last;
    Check(EngineAccepts([&] { view->GetLastRecordID(last); }) && last.PageItemNo == used.back(),
          "the last record is the walk's last");
    size_t back = 1;
    while (back <= used.size() && view->GetPriorRecordID(last)) ++back;
    Check(back == used.size(), "the walk back finds every record");
  }
  Bytes buffer(static_cast<size_t>(recordSize) + 1);
  for (size_t n = 0; n < used.size() && n < 64; ++n) {
    const TKDRPageItemID slot{0, used[n]};
    Check(view->GetRecordBuffer(slot, buffer.data()), "a used slot gives its record");
    int32_t recNo = -1;
    view->GetRecNoOnPage(slot, recNo);
    Check(recNo == static_cast<int32_t>(n), "record number of a slot");
    TKDRPageItemID byNumber;
    Check(EngineAccepts([&] { view->GetRecordID(static_cast<int32_t>(n), byNumber); }) &&
              byNumber.PageItemNo == used[n],
          "slot of a record number");
  }
  // A record added and removed again.
  if (count < slots && recordSize > 0) {
    Bytes record(static_cast<size_t>(recordSize));
    for (uint8_t& b : record) b = static_cast<uint8_t>(rng());
    TKDRPageItemID added;
    Check(EngineAccepts([&] { view->AddRecord(record.data(), added); }), "a page with a free slot takes a record");
    Check(added.PageItemNo < slots && !std::count(used.begin(), used.end(), added.PageItemNo),
          "a new record goes to a free slot");
    Check(view->GetRecordCount() == count + 1, "one record more");
    Check(view->GetRecordBuffer(added, buffer.data()) && std::equal(record.begin(), record.end(), buffer.begin()),
          "the added record reads back");
    Check(view->DeleteRecord(added) && view->GetRecordCount() == count, "the added record goes again");
  }
}

struct TEntry {
  uint16_t ItemNo;
  int32_t NumBlocks;
  int64_t UncompressedSize;
  Bytes Stored;
  bool operator==(const TEntry&) const = default;
};

// The entries that ReadBlob finds for item numbers 0 .. Last.
bool ReadEntries(const TKDRSmallBlobPage& View, uint16_t Last, std::vector<TEntry>& Entries) {
  Entries.clear();
  return EngineAccepts([&] {
    for (uint32_t itemNo = 0; itemNo <= Last; ++itemNo) {
      TKDRDiskBLOBCache cache;
      if (!View.ReadBlob(cache, TKDRPageItemID{0, static_cast<uint16_t>(itemNo)})) continue;
      const int64_t size = cache.BlobData ? KDRMemoryManager->GetMemoryBufferSize(cache.BlobData) : 0;
      const auto* data = static_cast<const uint8_t*>(cache.BlobData);
      Entries.push_back({static_cast<uint16_t>(itemNo), cache.NumBlocks, cache.UncompressedSize,
                         Bytes(data, data + size)});
      if (cache.BlobData) KDRMemoryManager->FreeAndNillMem(cache.BlobData);
      Check(!cache.Modified, "a read BLOB is not modified");
    }
  });
}

void SmallBlobPage(TFuzzPageStore& Store, std::mt19937& rng) {
  std::unique_ptr<TKDRPage> page = FirstPage(Store);
  TKDRSmallBlobPage view(page.get());
  const uint16_t count = view.GetBlobCount();
  int32_t end = 0;
  if (!EngineAccepts([&] { end = view.GetBlobsEndOffset(); })) return;
  Check(end >= KDRBlobCountSize && end <= Store.GetPageDataSize(), "the entries end inside the page");
  const uint16_t last = static_cast<uint16_t>(std::min<int>(count + 2, 300));
  std::vector<TEntry> before;
  if (!ReadEntries(view, last, before)) return;
  Check(before.size() <= count, "no more entries than the count");

  // One entry added, read back and removed: the others stay as they were.
  const int32_t stored = static_cast<int32_t>(1 + rng() % 40);
  TKDRDiskBLOBCache cache;
  cache.NumBlocks = 1;
  cache.UncompressedSize = stored * 3;
  cache.BlobData = KDRMemoryManager->GetMem(stored);
  for (int32_t i = 0; i < stored; ++i) static_cast<uint8_t*>(cache.BlobData)[i] = static_cast<uint8_t>(rng());
  const Bytes content(static_cast<uint8_t*>(cache.BlobData), static_cast<uint8_t*>(cache.BlobData) + stored);
  TKDRPageItemID added;
  const bool fits = EngineAccepts([&] { view.AddBlob(cache, added); });
  KDRMemoryManager->FreeAndNillMem(cache.BlobData);
  if (!fits) return;
  Check(view.GetBlobCount() == count + 1, "one entry more");
  TKDRDiskBLOBCache back;
  Check(view.ReadBlob(back, added), "the added entry reads back");
  Check(back.BlobData && KDRMemoryManager->GetMemoryBufferSize(back.BlobData) == stored &&
            std::memcmp(back.BlobData, content.data(), static_cast<size_t>(stored)) == 0 &&
            back.UncompressedSize == stored * 3 && back.NumBlocks == 1,
        "the added entry holds what was added");
  KDRMemoryManager->FreeAndNillMem(back.BlobData);
  int32_t removed = 0;
  Check(EngineAccepts([&] { view.DeleteBlob(added, removed); }) && removed == KDRBlobEntryHeadSize + stored,
        "the added entry goes again");
  std::vector<TEntry> after;
  Check(ReadEntries(view, last, after) && after == before, "the other entries are as they were");
}

void LargeBlob(TFuzzPageStore& Store, const TParams& p, std::mt19937& rng) {
  const int32_t first = static_cast<int32_t>(static_cast<uint32_t>(p.Param) % static_cast<uint32_t>(Store.PageCount()));
  TKDRLargeBlobPages pages(&Store);
  EngineAccepts([&] { (void)pages.IsPlausible(kSession, first); });
  TKDRDiskBLOBCache cache;
  if (EngineAccepts([&] { pages.Read(kSession, first, cache); })) {
    Check(!cache.Modified, "a read BLOB is not modified");
    if (cache.BlobData) KDRMemoryManager->FreeAndNillMem(cache.BlobData);
    EngineAccepts([&] { pages.Delete(kSession, first); });
  }
  EngineAccepts([&] { Store.CancelChanges(kSession); });

  // A large BLOB written beside the damaged pages reads back.
  const int64_t size = Store.GetPageDataSize() * 2 + rng() % Store.GetPageDataSize();
  TKDRDiskBLOBCache written;
  written.NumBlocks = 0;
  written.UncompressedSize = size;
  written.BlobData = KDRMemoryManager->GetMem(size);
  for (int64_t i = 0; i < size; ++i) static_cast<uint8_t*>(written.BlobData)[i] = static_cast<uint8_t>(rng());
  TKDRPageItemID id;
  const bool stored = EngineAccepts([&] { id = pages.Write(kSession, written); });
  if (Store.GetPageDataSize() < KDRLargeBlobDataOffset) {
    // Pages too small for the first page's head take no large BLOB.
    Check(!stored, "a large BLOB needs room for its head");
    KDRMemoryManager->FreeAndNillMem(written.BlobData);
    EngineAccepts([&] { Store.CancelChanges(kSession); });
    return;
  }
  Check(stored, "a large BLOB is written");
  TKDRDiskBLOBCache back;
  Check(EngineAccepts([&] { pages.Read(kSession, id.PageNo, back); }), "the written BLOB reads back");
  Check(back.BlobData && KDRMemoryManager->GetMemoryBufferSize(back.BlobData) == size &&
            std::memcmp(back.BlobData, written.BlobData, static_cast<size_t>(size)) == 0 && back.UncompressedSize == size,
        "the written BLOB holds what was written");
  KDRMemoryManager->FreeAndNillMem(back.BlobData);
  KDRMemoryManager->FreeAndNillMem(written.BlobData);
  EngineAccepts([&] { Store.CancelChanges(kSession); });
}

}  // namespace

QBX_FUZZ_TARGET() {
  qbxfuzz::TFuzzReader reader(Data, Size);
  TParams p;
  p.Read(reader);
  TFuzzPageStore store(p.PageSize, reader.RestData(), reader.RestSize());
  std::mt19937 rng(p.Seed);
  switch (p.Kind) {
    case 0: RecordPage(store, p, rng); break;
    case 1: SmallBlobPage(store, rng); break;
    default: LargeBlob(store, p, rng); break;
  }
  return 0;
}

QBX_FUZZ_SEEDS(table_pages) {
  constexpr uint16_t pageSize = 256;
  auto pagesOf = [](TFuzzPageStore& Store, int32_t From) {
    Bytes all;
    for (int32_t n = From; n < Store.PageCount(); ++n) all.insert(all.end(), Store.Image(n).begin(), Store.Image(n).end());
    return all;
  };
  // Record pages of two record sizes, partly filled with a gap.
  for (const int32_t recordSize : {13, 60}) {
    TFuzzPageStore store(pageSize, nullptr, 0);
    std::unique_ptr<TKDRPage> page = FirstPage(store);
    page->SetPageType(ptTableRecord);
    const int32_t slots = KDRCalcMaxRecordsOnPage(store.GetPageDataSize(), recordSize);
    TKDRSmallRecordPage view(page.get(), recordSize, slots);
    Bytes record(static_cast<size_t>(recordSize));
    for (int32_t i = 0; i < slots - 1; ++i) {
      for (size_t b = 0; b < record.size(); ++b) record[b] = static_cast<uint8_t>(i * 7 + b);
      TKDRPageItemID id;
      view.AddRecord(record.data(), id);
    }
    view.DeleteRecord(TKDRPageItemID{0, 1});
    store.InternalWritePage(page.get());
    TParams p{0, pageSize, recordSize, static_cast<uint32_t>(recordSize)};
    Seeds.Add("record-page-" + std::to_string(recordSize), p.Write(pagesOf(store, 0)));
  }
  // A shared BLOB page with three entries, the middle one removed.
  {
    TFuzzPageStore store(pageSize, nullptr, 0);
    std::unique_ptr<TKDRPage> page = FirstPage(store);
    page->SetPageType(ptTableBlob);
    TKDRSmallBlobPage view(page.get());
    view.SetBlobCount(0);
    for (int i = 0; i < 3; ++i) {
      TKDRDiskBLOBCache cache;
      cache.NumBlocks = i;
      cache.UncompressedSize = 30 + i;
      cache.BlobData = KDRMemoryManager->GetMem(20 + i);
      std::memset(cache.BlobData, 'a' + i, 20 + i);
      TKDRPageItemID id;
      view.AddBlob(cache, id);
      KDRMemoryManager->FreeAndNillMem(cache.BlobData);
    }
    int32_t removed = 0;
    view.DeleteBlob(TKDRPageItemID{0, 1}, removed);
    store.InternalWritePage(page.get());
    Seeds.Add("small-blob-page", TParams{1, pageSize, 0, 5}.Write(pagesOf(store, 0)));
  }
  // Large BLOBs: one whose list follows its data, one whose data fills its
  // last page so that the list takes a page of its own.
  for (const int64_t size : {int64_t{700}, int64_t{pageSize - KDRDiskPageHeaderSize} * 3 - KDRLargeBlobDataOffset}) {
    TFuzzPageStore store(pageSize, nullptr, 0);
    TKDRLargeBlobPages pages(&store);
    TKDRDiskBLOBCache cache;
    cache.UncompressedSize = size;
    cache.BlobData = KDRMemoryManager->GetMem(size);
    for (int64_t i = 0; i < size; ++i) static_cast<uint8_t*>(cache.BlobData)[i] = static_cast<uint8_t>(i * 13);
    const TKDRPageItemID id = pages.Write(kSession, cache);
    KDRMemoryManager->FreeAndNillMem(cache.BlobData);
    store.ApplyChanges(kSession);
    // The store's page 0 is an unused blank page: the BLOB starts at page 1.
    TParams p{2, pageSize, id.PageNo, 9};
    Seeds.Add("large-blob-" + std::to_string(size), p.Write(pagesOf(store, 0)));
  }
}
