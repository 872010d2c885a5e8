// The data-access framework: scrolling a dataset through its window of
// record buffers, and copying a 200 MB BLOB between two datasets with
// KDRCopyTFieldValue, which must add no more than a few copy blocks to the
// heap in use (reported as PeakExtraBytes; the run fails past 8 blocks).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstring>

#include "engine/dataset/KDRDBTestDataSet.h"
#include "engine/dataset/KDRFieldCopy.h"

namespace {

using namespace plat;
using plat::testing::TVectorDataSet;

size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// A BLOB of Size bytes made up while it is read: no storage behind it.
class TGeneratedBlob : public TStream {
public:
  explicit TGeneratedBlob(int64_t Size) : FSize(Size) {}
  using TStream::Read;
  using TStream::Seek;
  using TStream::SetSize;
  using TStream::Write;
  void SetSize(int64_t) override {}
  int32_t Read(void* Buffer, int32_t Count) override {
    const int64_t n = std::max<int64_t>(0, std::min<int64_t>(Count, FSize - FPos));
    auto* p = static_cast<uint8_t*>(Buffer);
    for (int64_t i = 0; i < n; ++i) p[i] = uint8_t((FPos + i) * 31);
    FPos += n;
    return int32_t(n);
  }
  int32_t Write(const void*, int32_t) override { return 0; }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    FPos = Origin == TSeekOrigin::soBeginning ? Offset : Origin == TSeekOrigin::soCurrent ? FPos + Offset : FSize + Offset;
    return FPos;
  }

private:
  int64_t FSize;
  int64_t FPos = 0;
};

// A BLOB that keeps only a count and a checksum of what is written, and
// samples the heap in use at every write.
class TMeasuringSink : public TStream {
public:
  explicit TMeasuringSink(size_t& Peak) : FPeak(Peak) {}
  using TStream::Read;
  using TStream::Seek;
  using TStream::SetSize;
  using TStream::Write;
  void SetSize(int64_t) override {}
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void* Buffer, int32_t Count) override {
    FPeak = std::max(FPeak, HeapInUse());
    const auto* p = static_cast<const uint8_t*>(Buffer);
    for (int32_t i = 0; i < Count; ++i) Sum = Sum * 131 + p[i];
    Written += Count;
    return Count;
  }
  int64_t Seek(int64_t Offset, TSeekOrigin) override { return Offset; }
  int64_t Written = 0;
  uint64_t Sum = 0;

private:
  size_t& FPeak;
};

void BM_CopyBlobBetweenDataSets(benchmark::State& state) {
  const int64_t Size = state.range(0) << 20;
  TVectorDataSet Src, Dst;
  Src.Columns().Add("Data", ftBlob);
  Dst.Columns().Add("Data", ftBlob);
  Src.AddRow({Variant::FromAnsi("x"_ansi)});
  Src.BlobStreamFactory = [Size](TVectorDataSet&, TField*, TBlobStreamMode) {
    return std::make_unique<TGeneratedBlob>(Size);
  };
  size_t Peak = 0;
  int64_t Written = 0;
  Dst.BlobStreamFactory = [&Peak, &Written](TVectorDataSet&, TField*, TBlobStreamMode) {
    struct Counted : TMeasuringSink {
      Counted(size_t& p, int64_t& w) : TMeasuringSink(p), FWritten(w) {}
      ~Counted() override { FWritten = Written; }
      int64_t& FWritten;
    };
    return std::make_unique<Counted>(Peak, Written);
  };
  Src.Open();
  Dst.Open();
  Dst.Append();
  size_t WorstExtra = 0;
  for (auto _ : state) {
    const size_t Before = HeapInUse();
    Peak = Before;
    kdr::KDRCopyTFieldValue(*Src.FieldByName("Data"), *Dst.FieldByName("Data"));
    WorstExtra = std::max(WorstExtra, Peak > Before ? Peak - Before : 0);
  }
  if (Written != Size) state.SkipWithError("the copy lost bytes");
  const size_t Limit = 8 * size_t(kdr::KDRFieldCopyBlockSize);
  if (WorstExtra > Limit) state.SkipWithError("the copy took more than 8 blocks of memory");
  state.counters["PeakExtraBytes"] = double(WorstExtra);
  state.SetBytesProcessed(state.iterations() * Size);
}
BENCHMARK(BM_CopyBlobBetweenDataSets)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(2);

// Next through 100,000 rows shown in a window of BufferCount buffers.
void BM_DataSetScroll(benchmark::State& state) {
  TVectorDataSet ds;
  ds.Columns().Add("Id", ftInteger);
  for (int i = 0; i < 100000; ++i) {
    TVectorDataSet::TRow r;
    r.Id = i + 1;
    std::vector<uint8_t> v(4);
    std::memcpy(v.data(), &i, 4);
    r.Values.emplace_back(std::move(v));
    ds.Rows().push_back(std::move(r));
  }
  ds.SetBufferCount(int32_t(state.range(0)));
  ds.Open();
  int64_t Sum = 0;
  for (auto _ : state) {
    for (ds.First(); !ds.GetEOF(); ds.Next()) Sum += ds.FieldByName("Id")->GetAsInteger();
  }
  benchmark::DoNotOptimize(Sum);
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_DataSetScroll)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
