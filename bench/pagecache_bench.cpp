// Cost of the page cache on its own: taking and putting back pages in a
// random order from a store held in memory, so that a miss costs the cache's
// own work and a copy of the page but no system call. The cache holds 1,000
// pages (the engine's largest cache); the store holds Arg times as many, so
// Arg 1 is all hits after the first round and Arg 10 mostly misses, each
// evicting the least recently used page and reading into its object.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "engine/storage/KDRPage.h"
#include "engine/storage/KDRPageManager.h"

namespace {

constexpr int32_t kCapacity = 1000;
constexpr uint16_t kPageSize = 4096;

// Pages of one type in a flat buffer; reading a page copies it.
class TMemoryPages : public kdr::TKDRPageManager {
public:
  explicit TMemoryPages(int32_t PageCount) : FStore(static_cast<size_t>(PageCount) * kPageSize) {
    FPageSize = kPageSize;
    FPageHeaderSize = kdr::KDRDiskPageHeaderSize;
    FPageDataSize = kPageSize - kdr::KDRDiskPageHeaderSize;
    FCacheCapacity = kCapacity;
    kdr::TKDRDiskPageHeader header;
    header.PageType = kdr::ptTableRecord;
    for (int32_t no = 0; no < PageCount; ++no) header.Store(FStore.data() + static_cast<size_t>(no) * kPageSize);
  }
  void InternalAddPage(kdr::TKDRPage*) override { throw std::logic_error("the store takes no new pages"); }
  void InternalRemovePage(int32_t) override {}
  bool InternalReadPage(kdr::TKDRPage* aPage) override {
    if (!aPage->GetPageBuffer()) aPage->AllocPageBuffer();
    std::memcpy(aPage->GetPageBuffer(), FStore.data() + static_cast<size_t>(aPage->GetPageNo()) * kPageSize,
                kPageSize);
    aPage->SetReloaded(true);
    return true;
  }
  void InternalWritePage(kdr::TKDRPage*) override {}

private:
  std::vector<uint8_t> FStore;
};

void BM_PageCacheRandomPages(benchmark::State& State) {
  const auto pages = static_cast<int32_t>(State.range(0)) * kCapacity;
  TMemoryPages store(pages);
  std::mt19937 rng(5);
  std::vector<int32_t> order(1 << 16);
  for (int32_t& no : order) no = static_cast<int32_t>(rng() % static_cast<uint32_t>(pages));
  size_t step = 0;
  for (auto _ : State) {
    kdr::TKDRPage* page = store.GetPage(1, order[step++ & (order.size() - 1)], kdr::ptTableRecord, true);
    benchmark::DoNotOptimize(page->GetPageData()[0]);
    store.PutPage(page);
  }
  State.SetItemsProcessed(static_cast<int64_t>(State.iterations()));
  State.counters["cached"] = store.GetSharedPages().GetItemCount();
}
BENCHMARK(BM_PageCacheRandomPages)->Arg(1)->Arg(10);

}  // namespace
