// Fuzz target: the page-number indexes of a disk table (B-trees over its
// record pages and its BLOB pages) opened on arbitrary index pages. Walking,
// numbering, validating and changing the tree either work or raise an engine
// error; none may crash, read outside a page or run without end.
//
// Input layout (little-endian):
//   0   1  kind, modulo 2: 0 record page index, 1 BLOB page index
//   1   2  page size, folded to 41 .. 4096 (every size a database file may have)
//   3   4  root page number, taken modulo the number of pages
//   7   2  records per page of the record page index, folded to 1 .. 1024
//   9   4  seed of the changes
//   13  .. the pages, page size bytes each (a short last page is zero-filled)
#include <random>

#include "FuzzPageStore.h"
#include "FuzzTarget.h"
#include "engine/tables/KDRBTreePageIndexes.h"

using namespace kdr;
using qbxfuzz::Bytes;
using qbxfuzz::Check;
using qbxfuzz::EngineAccepts;
using qbxfuzz::TFuzzPageStore;
using qbxfuzz::kMinPageSize;

namespace {

constexpr int32_t kSession = 1;
// The most steps of one walk: more than the entries the pages can hold.
constexpr int32_t kStepLimit = 4096;

struct TParams {
  uint8_t Kind = 0;
  uint16_t PageSize = 0;
  int32_t Root = 0;
  uint16_t RecordsPerPage = 0;
  uint32_t Seed = 0;

  void Read(qbxfuzz::TFuzzReader& r) {
    Kind = r.U8() % 2;
    PageSize = static_cast<uint16_t>(kMinPageSize + r.U16() % (4096 - kMinPageSize + 1));
    Root = r.I32();
    RecordsPerPage = static_cast<uint16_t>(1 + r.U16() % 1024);
    Seed = r.U32();
  }
  Bytes Write(const Bytes& Pages) const {
    qbxfuzz::TFuzzWriter w;
    w.U8(Kind).U16(static_cast<uint16_t>(PageSize - kMinPageSize)).I32(Root).U16(static_cast<uint16_t>(RecordsPerPage - 1));
    w.U32(Seed).Append(Pages);
    return w.Result();
  }
};

void RecordIndex(TFuzzPageStore& Store, const TParams& p, int32_t Root, std::mt19937& rng) {
  TKDRBTreeRecordPageIndex index(&Store);
  index.SetMaxRecordsOnPage(p.RecordsPerPage);
  index.OpenIndex(Root);
  std::vector<int32_t> pages;
  int32_t pageNo = -1;
  if (EngineAccepts([&] {
        if (!index.GetFirstRecordPage(kSession, pageNo)) return;
        pages.push_back(pageNo);
        int32_t next = -1;
        while (static_cast<int32_t>(pages.size()) < kStepLimit && index.GetNextRecordPage(kSession, pageNo, next)) {
          pages.push_back(next);
          pageNo = next;
        }
      })) {
    EngineAccepts([&] {
      int32_t prior = -1;
      for (int32_t steps = 0; steps < kStepLimit && index.GetPriorRecordPage(kSession, pageNo, prior); ++steps)
        pageNo = prior;
    });
  }
  EngineAccepts([&] { (void)index.GetLastRecordPage(kSession, pageNo); });
  for (int i = 0; i < 8; ++i) {
    int32_t onPage = -1, recordPage = -1;
    const int64_t recNo = static_cast<int64_t>(rng() % 2000);
    if (EngineAccepts([&] { index.GetRecordByRecNo(kSession, recNo, recordPage, onPage); })) {
      int64_t back = -1;
      EngineAccepts([&] { index.GetRecNoByRecord(kSession, recordPage, onPage, back); });
    }
  }
  EngineAccepts([&] { index.Validate(kSession, static_cast<int64_t>(rng() % 5000)); });
  // Changes: a record placed, one removed.
  EngineAccepts([&] {
    int32_t target = -1;
    if (!index.FindPageForNewRecord(kSession, target)) target = Store.PageCount() + 1;
    index.AddRecord(kSession, target, 1);
  });
  if (!pages.empty())
    EngineAccepts([&] { index.DeleteRecord(kSession, pages[rng() % pages.size()], 0); });
  EngineAccepts([&] { Store.CancelChanges(kSession); });
}

void BlobIndex(TFuzzPageStore& Store, int32_t Root, std::mt19937& rng) {
  TKDRBTreeBlobPageIndex index(&Store);
  index.OpenIndex(Root);
  for (int i = 0; i < 6; ++i) {
    const int32_t pageNo = static_cast<int32_t>(rng() % (Store.PageCount() + 4));
    EngineAccepts([&] { (void)index.GetBlobPageAllocatedSpace(kSession, pageNo); });
  }
  const int32_t size = static_cast<int32_t>(1 + rng() % Store.GetPageDataSize());
  EngineAccepts([&] {
    int32_t target = -1;
    if (!index.FindPageForNewBlob(kSession, size, target)) target = Store.PageCount() + 2;
    index.AddBlob(kSession, size, target);
    index.DeleteBlob(kSession, size, target);
  });
  EngineAccepts([&] { Store.CancelChanges(kSession); });
}

}  // namespace

QBX_FUZZ_TARGET() {
  qbxfuzz::TFuzzReader reader(Data, Size);
  TParams p;
  p.Read(reader);
  TFuzzPageStore store(p.PageSize, reader.RestData(), reader.RestSize());
  const int32_t root = static_cast<int32_t>(static_cast<uint32_t>(p.Root) % static_cast<uint32_t>(store.PageCount()));
  std::mt19937 rng(p.Seed);
  if (p.Kind == 0)
    RecordIndex(store, p, root, rng);
  else
    BlobIndex(store, root, rng);
  return 0;
}

QBX_FUZZ_SEEDS(page_index) {
  constexpr uint16_t pageSize = 128;  // small pages: a few entries make a tree of several levels
  auto pagesOf = [](TFuzzPageStore& Store) {
    Bytes all;
    for (int32_t n = 0; n < Store.PageCount(); ++n) all.insert(all.end(), Store.Image(n).begin(), Store.Image(n).end());
    return all;
  };
  for (const int entries : {3, 40}) {
    TFuzzPageStore store(pageSize, nullptr, 0);
    TKDRBTreeRecordPageIndex index(&store);
    index.SetMaxRecordsOnPage(20);
    index.CreateIndex(kSession);
    for (int i = 0; i < entries; ++i) index.AddRecord(kSession, 100 + i * 3, 1 + i % 19);
    store.ApplyChanges(kSession);
    TParams p{0, pageSize, index.GetRootPageNo(), 20, static_cast<uint32_t>(entries)};
    Seeds.Add("record-index-" + std::to_string(entries), p.Write(pagesOf(store)));
  }
  TFuzzPageStore store(pageSize, nullptr, 0);
  TKDRBTreeBlobPageIndex index(&store);
  index.CreateIndex(kSession);
  for (int i = 0; i < 30; ++i) index.AddBlob(kSession, 10 + i, 200 + i);
  store.ApplyChanges(kSession);
  TParams p{1, pageSize, index.GetRootPageNo(), 1, 7};
  Seeds.Add("blob-index-30", p.Write(pagesOf(store)));
}
