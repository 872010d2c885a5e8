// Write and read throughput of the compressed BLOB stream next to calling
// bzip2 and zlib directly on the same data, cut into the same blocks: the
// direct calls are the physical limit of the stream (the codec does the work),
// so the gap between the two is the stream's own cost (CRC-32, headers,
// buffers, the holding stream).
#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/codecs/KDRCompressedBLOB.h"
#include "engine/codecs/KDRCompressionStreams.h"

namespace {

constexpr int32_t kBlockSize = 102400;  // the field definitions' default block size
constexpr size_t kDataSize = 4 << 20;

// Note-like data: mostly text with repeats, a part of noise (an embedded picture).
const std::vector<uint8_t>& BenchData() {
  static const std::vector<uint8_t> data = [] {
    static const char* words[] = {"note ", "tree ", "keeper ", "storage ", "engine ", "block ",
                                  "page ", "attachment ", "picture ", "table ", "\r\n", "12345 "};
    std::mt19937 rng(2024);
    std::vector<uint8_t> d;
    d.reserve(kDataSize);
    while (d.size() < kDataSize * 3 / 4) {
      for (const char* c = words[rng() % 12]; *c; ++c) d.push_back(static_cast<uint8_t>(*c));
    }
    while (d.size() < kDataSize) d.push_back(static_cast<uint8_t>(rng()));
    d.resize(kDataSize);
    return d;
  }();
  return data;
}

kdr::TKDRBLOBDescriptor Descriptor(int64_t alg, int64_t mode) {
  kdr::TKDRBLOBDescriptor d;
  d.BlockSize = kBlockSize;
  d.CompressionAlgorithm = static_cast<kdr::TKDRCompressionAlgorithm>(alg);
  d.CompressionMode = static_cast<uint8_t>(mode);
  return d;
}

void WriteBLOB(kdr::TKDRCompressedBLOBStream& blob, const std::vector<uint8_t>& data) {
  for (size_t at = 0; at < data.size(); at += kBlockSize) {
    const int32_t n = static_cast<int32_t>(std::min<size_t>(kBlockSize, data.size() - at));
    blob.Write(data.data() + at, n);
  }
}

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(BenchData().size()));
}

// Arguments of all benchmarks: algorithm id (1 zlib, 2 bzip2) and mode.
void Modes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"alg", "mode"})->Args({1, 6})->Args({2, 7})->Args({2, 9})->Unit(benchmark::kMillisecond);
}

void BM_BLOBStreamWrite(benchmark::State& state) {
  const auto& data = BenchData();
  for (auto _ : state) {
    kdr::TKDRMemoryStream holding(nullptr, static_cast<int64_t>(data.size()));
    kdr::TKDRCompressedBLOBStream blob(holding, Descriptor(state.range(0), state.range(1)), true, false);
    WriteBLOB(blob, data);
    benchmark::DoNotOptimize(holding.GetBuffer());
  }
  SetBytes(state);
}
BENCHMARK(BM_BLOBStreamWrite)->Apply(Modes);

void BM_BLOBStreamRead(benchmark::State& state) {
  const auto& data = BenchData();
  kdr::TKDRMemoryStream holding;
  kdr::TKDRBLOBDescriptor stored;
  {
    kdr::TKDRCompressedBLOBStream blob(holding, Descriptor(state.range(0), state.range(1)), true, false);
    WriteBLOB(blob, data);
    stored = blob.GetBLOBDescriptor();
  }
  std::vector<uint8_t> out(kBlockSize);
  for (auto _ : state) {
    holding.SetPosition(0);
    kdr::TKDRCompressedBLOBStream blob(holding, stored, false, false);
    while (blob.Read(out.data(), kBlockSize) > 0) benchmark::DoNotOptimize(out.data());
  }
  SetBytes(state);
}
BENCHMARK(BM_BLOBStreamRead)->Apply(Modes);

// One library call per block of the same size, into buffers the library is
// guaranteed to fit, with nothing else around it.
int64_t DirectCompressBlocks(int64_t alg, int64_t mode, const std::vector<uint8_t>& data,
                             std::vector<std::vector<uint8_t>>& blocks) {
  int64_t total = 0;
  size_t k = 0;
  for (size_t at = 0; at < data.size(); at += kBlockSize, ++k) {
    const size_t n = std::min<size_t>(kBlockSize, data.size() - at);
    std::vector<uint8_t>& out = blocks[k];
    if (alg == 1) {
      uLongf len = compressBound(n);
      out.resize(len);
      compress2(out.data(), &len, data.data() + at, n, static_cast<int>(mode));
      out.resize(len);
    } else {
      unsigned int len = static_cast<unsigned int>(n + n / 100 + 600);
      out.resize(len);
      BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &len,
                               const_cast<char*>(reinterpret_cast<const char*>(data.data() + at)),
                               static_cast<unsigned int>(n), static_cast<int>(mode), 0, 0);
      out.resize(len);
    }
    total += static_cast<int64_t>(out.size());
  }
  return total;
}

size_t BlockCount() { return (BenchData().size() + kBlockSize - 1) / kBlockSize; }

void BM_DirectLibraryCompress(benchmark::State& state) {
  const auto& data = BenchData();
  std::vector<std::vector<uint8_t>> blocks(BlockCount());
  for (auto _ : state) benchmark::DoNotOptimize(DirectCompressBlocks(state.range(0), state.range(1), data, blocks));
  SetBytes(state);
}
BENCHMARK(BM_DirectLibraryCompress)->Apply(Modes);

void BM_DirectLibraryDecompress(benchmark::State& state) {
  const auto& data = BenchData();
  std::vector<std::vector<uint8_t>> blocks(BlockCount());
  DirectCompressBlocks(state.range(0), state.range(1), data, blocks);
  std::vector<uint8_t> out(kBlockSize);
  for (auto _ : state) {
    for (const auto& b : blocks) {
      if (state.range(0) == 1) {
        uLongf len = kBlockSize;
        uncompress(out.data(), &len, b.data(), b.size());
      } else {
        unsigned int len = kBlockSize;
        BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &len,
                                   const_cast<char*>(reinterpret_cast<const char*>(b.data())),
                                   static_cast<unsigned int>(b.size()), 0, 0);
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  SetBytes(state);
}
BENCHMARK(BM_DirectLibraryDecompress)->Apply(Modes);

}  // namespace
