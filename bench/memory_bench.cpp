// Cost of the engine memory manager (framed allocation and free, alone and
// from several threads, against the bare heap) and of memory stream writes
// and reads.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "engine/codecs/KDRCompressionStreams.h"
#include "engine/foundation/KDRMemory.h"

static void BM_KDRGetMemFreeMem(benchmark::State& state) {
  const int64_t size = state.range(0);
  for (auto _ : state) {
    void* p = kdr::KDRMemoryManager->GetMem(size);
    benchmark::DoNotOptimize(p);
    kdr::KDRMemoryManager->FreeMem(p);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KDRGetMemFreeMem)->Arg(16)->Arg(256)->Arg(4096)->Arg(65536);
BENCHMARK(BM_KDRGetMemFreeMem)->Arg(256)->Threads(4)->UseRealTime();

// The bare heap, for comparison with the framed blocks above.
static void BM_MallocFree(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = std::malloc(size);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MallocFree)->Arg(16)->Arg(256)->Arg(4096)->Arg(65536);

// Many live blocks at once: the registry of live blocks is large.
static void BM_KDRGetMemManyLive(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  std::vector<void*> blocks(count);
  for (auto _ : state) {
    for (auto& p : blocks) p = kdr::KDRMemoryManager->GetMem(64);
    for (auto& p : blocks) kdr::KDRMemoryManager->FreeAndNillMem(p);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}
BENCHMARK(BM_KDRGetMemManyLive)->Arg(1000)->Arg(100000);

static void BM_KDRReallocGrow(benchmark::State& state) {
  for (auto _ : state) {
    void* p = kdr::KDRMemoryManager->GetMem(16);
    for (int64_t size = 32; size <= 65536; size *= 2) kdr::KDRMemoryManager->ReallocMem(p, size, false);
    kdr::KDRMemoryManager->FreeMem(p);
  }
}
BENCHMARK(BM_KDRReallocGrow);

// Appending Total bytes in chunks of Chunk bytes to a new memory stream.
static void BM_MemoryStreamWrite(benchmark::State& state) {
  const int32_t total = static_cast<int32_t>(state.range(0));
  const int32_t chunk = static_cast<int32_t>(state.range(1));
  std::vector<uint8_t> data(static_cast<size_t>(chunk), 0x5A);
  for (auto _ : state) {
    kdr::TKDRMemoryStream s;
    for (int32_t done = 0; done < total; done += chunk) s.Write(data.data(), chunk);
    benchmark::DoNotOptimize(s.GetBuffer());
  }
  state.SetBytesProcessed(state.iterations() * total);
}
BENCHMARK(BM_MemoryStreamWrite)->Args({1 << 20, 16})->Args({1 << 20, 4096})->Args({16 << 20, 65536});

static void BM_MemoryStreamRead(benchmark::State& state) {
  const int32_t total = static_cast<int32_t>(state.range(0));
  const int32_t chunk = static_cast<int32_t>(state.range(1));
  kdr::TKDRMemoryStream s;
  std::vector<uint8_t> data(static_cast<size_t>(total), 0x5A);
  s.Write(data.data(), total);
  for (auto _ : state) {
    s.SetPosition(0);
    for (int32_t done = 0; done < total; done += chunk) kdr::KDRReadStreamBuffer(data.data(), chunk, s, 1);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(state.iterations() * total);
}
BENCHMARK(BM_MemoryStreamRead)->Args({1 << 20, 16})->Args({1 << 20, 4096})->Args({16 << 20, 65536});

// A whole-stream copy through SaveToStream in the default block size.
static void BM_MemoryStreamSaveToStream(benchmark::State& state) {
  const int32_t total = static_cast<int32_t>(state.range(0));
  kdr::TKDRMemoryStream source;
  std::vector<uint8_t> data(static_cast<size_t>(total), 0x5A);
  source.Write(data.data(), total);
  for (auto _ : state) {
    kdr::TKDRMemoryStream target;
    source.SaveToStream(target);
    benchmark::DoNotOptimize(target.GetBuffer());
  }
  state.SetBytesProcessed(state.iterations() * total);
}
BENCHMARK(BM_MemoryStreamSaveToStream)->Arg(16 << 20);
