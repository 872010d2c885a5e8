// Locate on a disk table shaped as the application's attachments (Idx with
// index "Primary", Owner without an index, a file name), on real files in a
// fresh temporary folder. A Locate by Idx takes its key range from the index,
// so its time grows with the depth of the B-tree only: the run reports the
// time per Locate on 1,000 and on 100,000 records and their ratio, and fails
// when the larger table takes more than 3 times as long.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchTempFolder.h"
#include "engine/dataset/KDRLocalEngineTestUtil.h"

namespace {

using TDiskCursor = kdr::localtest::TTableCursor;
using TDiskSession = kdr::localtest::TFileSession;
using Clock = std::chrono::steady_clock;

constexpr int32_t IdxField = 0, OwnerField = 1, NameField = 2;
constexpr double kMaxRatio = 3.0;

// A file with table "attach" of Count records, Idx 1 .. Count, open on a
// cursor with index "Primary" active.
struct TAttachTable {
  kdrbench::TempFolder Folder;
  std::unique_ptr<TDiskSession> Session;
  std::unique_ptr<TDiskCursor> Cursor;

  explicit TAttachTable(int32_t Count) {
    kdr::localtest::StartEngine();
    const std::string file = Folder / "notes.qbx";
    TDiskSession(file, false, {}, 4096).CreateDatabase();
    Session = std::make_unique<TDiskSession>(file, false, kdr::TKDRPassword{}, 4096);
    Session->SetConnected(true);
    kdr::TKDRFieldDefs fields;
    kdr::localtest::AddFieldDef(fields, "Idx", kdr::aftInteger);
    kdr::localtest::AddFieldDef(fields, "Owner", kdr::aftInteger);
    kdr::localtest::AddFieldDef(fields, "FName", kdr::aftWideString, 250);
    kdr::TKDRIndexDefs indexes;
    kdr::localtest::AddIndexDef(indexes, "Primary", "Idx", 20, true);
    TDiskCursor(Session.get(), "attach").CreateTable(&fields, &indexes, nullptr);
    Cursor = std::make_unique<TDiskCursor>(Session.get(), "attach");
    Cursor->Open();
    Session->StartTransaction();
    for (int32_t k = 1; k <= Count; ++k) {
      Cursor->NewRecord();
      Cursor->SetInt(IdxField, k);
      Cursor->SetInt(OwnerField, k % 997);
      Cursor->SetWide(NameField, u"attachment.txt");
      if (!Cursor->Post(true)) throw std::runtime_error("the engine did not insert key " + std::to_string(k));
    }
    Session->Commit(true);
    Cursor->UseIndex("Primary");
  }
  ~TAttachTable() {
    Cursor->CloseTable();
    Cursor.reset();
    Session.reset();
  }
};

// Microseconds per Locate of Rounds random keys of 1 .. Count on Idx.
double MicrosPerLocate(TAttachTable& Table, int32_t Count, int32_t Rounds) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int32_t> key(1, Count);
  const Clock::time_point start = Clock::now();
  for (int32_t i = 0; i < Rounds; ++i) {
    const int32_t k = key(rng);
    if (!Table.Cursor->Locate("Idx", plat::Variant::FromInteger(k), false, false))
      throw std::runtime_error("Locate did not find key " + std::to_string(k));
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / Rounds;
}

// The two tables are timed in turns and each keeps the median of its rounds,
// so that the load of a shared machine weighs on both alike.
void BM_LocateByIdxSmallAndLarge(benchmark::State& state) {
  TAttachTable small(1000), large(100000);
  constexpr int32_t Rounds = 9, PerRound = 4000;
  double smallUs = 0, largeUs = 0;
  for (auto _ : state) {
    std::vector<double> smallRounds, largeRounds;
    for (int32_t r = 0; r < Rounds; ++r) {
      smallRounds.push_back(MicrosPerLocate(small, 1000, PerRound));
      largeRounds.push_back(MicrosPerLocate(large, 100000, PerRound));
    }
    std::sort(smallRounds.begin(), smallRounds.end());
    std::sort(largeRounds.begin(), largeRounds.end());
    smallUs = smallRounds[Rounds / 2];
    largeUs = largeRounds[Rounds / 2];
  }
  state.counters["us_1000"] = smallUs;
  state.counters["us_100000"] = largeUs;
  state.counters["ratio"] = largeUs / smallUs;
  if (largeUs > kMaxRatio * smallUs) state.SkipWithError("Locate by Idx on 100,000 records took over 3 times as long");
}
BENCHMARK(BM_LocateByIdxSmallAndLarge)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
