// The memory a compact takes for a large attachment: a base whose table
// "attach" holds one record with a 200 MB BLOB (bzip2 at mode 9, as the
// application stores attachments) is compacted, and the heap in use is
// sampled throughout. The table core keeps a BLOB's stored form in its BLOB
// cache while a record is read or written, so its own cost is measured first:
// reading the value once through a cursor's stream, and writing it once into
// a new record. The compact reads the value from one table and writes it
// into another; it may hold what those two caches hold, and no more than a
// few copy blocks beside them (the run fails past 8 blocks of 100 KB).
// Counters: PeakExtraBytes of the compact, ReadCacheBytes and
// WriteCacheBytes of the table core alone, and OverCachesBytes, the
// compact's peak beyond the two.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchTempFolder.h"
#include "engine/dataset/KDRLocalEngineTestUtil.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRMainSession.h"

namespace {

constexpr int64_t kBlobSize = int64_t(200) << 20;
constexpr int32_t kChunk = 1 << 16;

size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// The highest heap in use while it runs, sampled every 200 microseconds.
class TPeakSampler {
public:
  TPeakSampler() : FBase(HeapInUse()), FPeak(FBase) {
    FThread = std::thread([this] {
      while (!FStop.load()) {
        const size_t now = HeapInUse();
        size_t peak = FPeak.load();
        while (now > peak && !FPeak.compare_exchange_weak(peak, now)) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  ~TPeakSampler() { Stop(); }
  // The peak above the heap in use at the start.
  size_t Stop() {
    if (FThread.joinable()) {
      FStop = true;
      FThread.join();
    }
    const size_t peak = std::max(FPeak.load(), HeapInUse());
    return peak > FBase ? peak - FBase : 0;
  }

private:
  size_t FBase;
  std::atomic<size_t> FPeak;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

uint8_t ByteAt(int64_t Pos) { return uint8_t((Pos * 131) ^ (Pos >> 11)); }

void MakeAttachTable(kdr::TKDRBaseSession* Session) {
  kdr::TKDRFieldDefs fields;
  kdr::localtest::AddFieldDef(fields, "Idx", kdr::aftInteger);
  kdr::localtest::AddBlobFieldDef(fields, "Data", kdr::acaBZIP, 9, 102400);
  kdr::TKDRIndexDefs indexes;
  kdr::localtest::AddIndexDef(indexes, "Primary", "Idx", 20, true);
  kdr::localtest::TTableCursor(Session, "attach").CreateTable(&fields, &indexes, nullptr);
}

// Writes the attachment into a new record Idx of "attach" in chunks.
void AppendAttachment(kdr::localtest::TTableCursor& Cursor, int32_t Idx) {
  Cursor.NewRecord();
  Cursor.SetInt(0, Idx);
  kdr::TKDRStream* stream = Cursor.InternalCreateBlobStream(true, false, 1, kdr::bomWrite, false);
  if (stream == nullptr) throw std::runtime_error("no BLOB stream");
  std::vector<uint8_t> chunk(kChunk);
  for (int64_t done = 0; done < kBlobSize; done += kChunk) {
    for (int32_t i = 0; i < kChunk; ++i) chunk[size_t(i)] = ByteAt(done + i);
    if (stream->Write(chunk.data(), kChunk) != kChunk) throw std::runtime_error("short BLOB write");
  }
  stream->SetModified(true);
  Cursor.InternalCloseBLOB(1);
  if (!Cursor.Post(true)) throw std::runtime_error("attachment not stored");
}

// Reads the attachment of the current record in chunks; its size.
int64_t ReadAttachment(kdr::localtest::TTableCursor& Cursor) {
  kdr::TKDRStream* stream = Cursor.InternalCreateBlobStream(false, false, 1, kdr::bomRead, true);
  if (stream == nullptr) throw std::runtime_error("no BLOB stream");
  std::vector<uint8_t> chunk(kChunk);
  int64_t total = 0;
  for (;;) {
    const int32_t n = stream->Read(chunk.data(), kChunk);
    if (n <= 0) break;
    total += n;
  }
  Cursor.InternalCloseBLOB(1);
  return total;
}

void BM_CompactWithLargeAttachment(benchmark::State& State) {
  kdr::KDRStopEngine();
  kdr::KDRRegisterSessionComponents();
  kdr::localtest::StartEngine();
  kdrbench::TempFolder folder;
  const std::string file = folder / "attachment.vqx";
  size_t readCache = 0, writeCache = 0;
  {
    kdr::localtest::TFileSession maker(file);
    maker.CreateDatabase();
    kdr::localtest::TFileSession session(file);
    session.SetConnected(true);
    MakeAttachTable(&session);
    kdr::localtest::TTableCursor cursor(&session, "attach");
    cursor.Open();
    {
      TPeakSampler sampler;
      AppendAttachment(cursor, 1);
      writeCache = sampler.Stop();
    }
    cursor.UseIndex("Primary");
    if (!cursor.FindInt(0, 1)) throw std::runtime_error("attachment not found");
    TPeakSampler sampler;
    if (ReadAttachment(cursor) != kBlobSize) throw std::runtime_error("attachment lost bytes");
    readCache = sampler.Stop();
  }
  size_t worst = 0;
  for (auto _ : State) {
    kdr::TKDRDatabase database;
    database.SetDatabaseName("Compacted");
    database.SetDatabaseFileName(file);
    database.SetSilentMode(true);
    TPeakSampler sampler;
    if (!database.CompactDatabase()) throw std::runtime_error("compact failed");
    worst = std::max(worst, sampler.Stop());
  }
  {
    kdr::localtest::TFileSession session(file);
    session.SetConnected(true);
    kdr::localtest::TTableCursor cursor(&session, "attach");
    cursor.Open();
    cursor.UseIndex("Primary");
    if (!cursor.FindInt(0, 1) || ReadAttachment(cursor) != kBlobSize) State.SkipWithError("the compact lost bytes");
  }
  const size_t caches = readCache + writeCache;
  const size_t over = worst > caches ? worst - caches : 0;
  if (over > 8 * size_t(102400)) State.SkipWithError("the compact held more than its BLOB caches and 8 blocks");
  State.counters["PeakExtraBytes"] = double(worst);
  State.counters["ReadCacheBytes"] = double(readCache);
  State.counters["WriteCacheBytes"] = double(writeCache);
  State.counters["OverCachesBytes"] = double(over);
}
BENCHMARK(BM_CompactWithLargeAttachment)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
