// Compression and decompression throughput of the PPM coder at its levels, on
// text-like data and on random (incompressible) data, one whole buffer per
// call as the buffer codec calls it. Each call allocates and frees its model
// memory (up to 100 MiB at levels 8 and 9), which is part of what is measured.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/codecs/KDRPPM.h"
#include "engine/foundation/KDRMemory.h"

namespace {

constexpr size_t kDataSize = 1 << 20;

// Text-like data: words of a vocabulary of a few thousand, with punctuation
// and line breaks.
const std::vector<uint8_t>& TextData() {
  static const std::vector<uint8_t> data = [] {
    std::mt19937 rng(2024);
    std::vector<std::string> vocabulary;
    for (int w = 0; w < 3000; ++w) {
      std::string word;
      for (int k = 0, len = 2 + static_cast<int>(rng() % 8); k < len; ++k) word += static_cast<char>('a' + rng() % 26);
      vocabulary.push_back(word);
    }
    std::vector<uint8_t> d;
    d.reserve(kDataSize + 16);
    while (d.size() < kDataSize) {
      // Zipf-like choice: short ranks are frequent.
      const std::string& w = vocabulary[(rng() % 3000) * (rng() % 3000) / 3000];
      d.insert(d.end(), w.begin(), w.end());
      const uint32_t r = rng() % 14;
      d.push_back(r == 0 ? '.' : r == 1 ? ',' : ' ');
      if (r == 0) d.push_back('\n');
    }
    d.resize(kDataSize);
    return d;
  }();
  return data;
}

const std::vector<uint8_t>& RandomData() {
  static const std::vector<uint8_t> data = [] {
    std::mt19937 rng(7);
    std::vector<uint8_t> d(kDataSize);
    for (auto& b : d) b = static_cast<uint8_t>(rng());
    return d;
  }();
  return data;
}

const std::vector<uint8_t>& Data(int64_t kind) { return kind == 0 ? TextData() : RandomData(); }

void Compress(benchmark::State& state) {
  const std::vector<uint8_t>& data = Data(state.range(0));
  const int level = static_cast<int>(state.range(1));
  int32_t size = 0;
  for (auto _ : state) {
    void* out = nullptr;
    kdr::PPMCompressBuf(data.data(), static_cast<int32_t>(data.size()), out, size, level);
    benchmark::DoNotOptimize(out);
    kdr::KDRMemoryManager->FreeMem(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
  state.counters["ratio"] = static_cast<double>(size) / static_cast<double>(data.size());
}

void Decompress(benchmark::State& state) {
  const std::vector<uint8_t>& data = Data(state.range(0));
  const int level = static_cast<int>(state.range(1));
  void* packed = nullptr;
  int32_t packedSize = 0;
  kdr::PPMCompressBuf(data.data(), static_cast<int32_t>(data.size()), packed, packedSize, level);
  for (auto _ : state) {
    void* out = nullptr;
    int32_t size = static_cast<int32_t>(data.size());
    kdr::PPMDecompressBuf(packed, packedSize, out, size);
    benchmark::DoNotOptimize(out);
    kdr::KDRMemoryManager->FreeMem(out);
  }
  kdr::KDRMemoryManager->FreeMem(packed);
  // Throughput counts the restored bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

// Arguments: data kind (0 text-like, 1 random) and PPM level.
void Levels(benchmark::internal::Benchmark* b) {
  for (int kind = 0; kind <= 1; ++kind)
    for (int level : {1, 3, 5, 7, 9}) b->Args({kind, level});
  b->ArgNames({"random", "level"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(Compress)->Apply(Levels);
BENCHMARK(Decompress)->Apply(Levels);

}  // namespace
