// Opening a 1,000-note base: through the database component (session lock,
// handle, password conversion, the file's settings read back) and through a
// bare local session with the same settings. Each round opens the base,
// opens its table "data", counts the notes and closes everything; the
// component must stay within 1.1 times the bare session (the run reports
// both times and their ratio as counters).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/dataset/KDRLocalEngineStart.h"
#include "engine/dataset/KDRLocalEngineTestUtil.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRMainSession.h"
#include "platform/Files.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kNotes = 1000;
constexpr int kRounds = 50;

double MsSince(Clock::time_point Start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}

// The base: a note per record with its index, a name and a small document.
const std::string& BaseFile() {
  static const std::string File = [] {
    const std::string Name = plat::GetTempPath() + "qbx_open_bench_" + std::to_string(::getpid()) + ".vqx";
    kdr::KDRStopEngine();
    kdr::KDRRegisterSessionComponents();
    kdr::localtest::StartEngine();
    std::filesystem::remove(Name);
    kdr::localtest::TFileSession Maker(Name);
    Maker.CreateDatabase();
    kdr::localtest::TFileSession Session(Name);
    Session.SetConnected(true);
    kdr::TKDRFieldDefs Fields;
    kdr::localtest::AddFieldDef(Fields, "Idx", kdr::aftInteger);
    kdr::localtest::AddFieldDef(Fields, "Name", kdr::aftWideString, 30);
    kdr::localtest::AddBlobFieldDef(Fields, "Data", kdr::acaBZIP, 7, 102400);
    kdr::TKDRIndexDefs Indexes;
    kdr::localtest::AddIndexDef(Indexes, "Primary", "Idx", 20, true);
    kdr::localtest::TTableCursor Creator(&Session, "data");
    Creator.CreateTable(&Fields, &Indexes, nullptr);
    kdr::localtest::TTableCursor Cursor(&Session, "data");
    Cursor.Open();
    Session.StartTransaction();
    const std::vector<uint8_t> Document(512, 'n');
    for (int32_t k = 1; k <= kNotes; ++k) {
      Cursor.NewRecord();
      Cursor.SetInt(0, k);
      Cursor.SetWide(1, u"note " + std::u16string(1, char16_t(u'a' + k % 26)));
      Cursor.WriteBlob(2, Document);
      if (!Cursor.Post(true)) throw std::runtime_error("note not stored");
    }
    Session.Commit(true);
    return Name;
  }();
  // The file goes when the benchmarks end.
  static const struct TRemove {
    ~TRemove() {
      std::error_code Ignored;
      std::filesystem::remove(File, Ignored);
    }
  } Remove;
  return File;
}

int64_t CountNotes(kdr::TKDRBaseSession* Session) {
  kdr::localtest::TTableCursor Cursor(Session, "data");
  Cursor.Open();
  const int64_t Count = Cursor.GetRecordCount();
  if (Count != kNotes) throw std::runtime_error("wrong note count");
  return Count;
}

double ThroughSession() {
  const Clock::time_point Start = Clock::now();
  for (int r = 0; r < kRounds; ++r) {
    kdr::localtest::TFileSession Session(BaseFile());
    Session.SetConnected(true);
    benchmark::DoNotOptimize(CountNotes(&Session));
    Session.SetConnected(false);
  }
  return MsSince(Start);
}

double ThroughComponent() {
  const Clock::time_point Start = Clock::now();
  for (int r = 0; r < kRounds; ++r) {
    kdr::TKDRDatabase Database;
    Database.SetDatabaseName("Database1");
    Database.SetDatabaseFileName(BaseFile());
    Database.Open();
    benchmark::DoNotOptimize(CountNotes(Database.GetHandle()));
    Database.Close();
  }
  return MsSince(Start);
}

void BM_OpenBase_ComponentVsSession(benchmark::State& State) {
  BaseFile();
  double Session = 0, Component = 0;
  for (auto _ : State) {
    // Alternating halves, so that neither side always runs on a warm cache.
    Session += ThroughSession();
    Component += ThroughComponent();
    Component += ThroughComponent();
    Session += ThroughSession();
  }
  State.counters["session_ms"] = Session / (2.0 * kRounds * double(State.iterations()));
  State.counters["component_ms"] = Component / (2.0 * kRounds * double(State.iterations()));
  State.counters["ratio"] = Component / Session;
  if (Component > 1.1 * Session) State.SkipWithError("the component takes more than 1.1 times the bare session");
}

BENCHMARK(BM_OpenBase_ComponentVsSession)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
