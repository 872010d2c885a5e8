// The engine's dataset over a note base of 10,000 notes, each measured
// against the bare cursor doing the same reads: Next from the first to the
// last note reading Idx and Name (at most 1.2 times the cursor loop), 10,000
// random RecNo jumps (at most 1.2 times the cursor's own jumps) and RecNo 1
// to 10,000 in order (at most twice First and Next through the dataset);
// posting 10,000 notes with 10 KB bodies written through the dataset's BLOB
// stream (at most 1.15 times the cursor's own inserts) and reading those
// bodies back through the BLOB stream (at most 1.1 times the cursor's reads).
// The bodies are stored uncompressed, so that the times are the dataset's and
// the cursor's rather than the compressor's. The run reports both times and
// their ratio and fails past the bound.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/dataset/KDRLocalEngineStart.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRMainSession.h"
#include "engine/dataset/KDRNoteBaseTestUtil.h"
#include "engine/dataset/KDRTable.h"
#include "engine/foundation/KDRBaseDefs.h"
#include "platform/Files.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kNotes = 10'000;

double MsOf(const std::function<void()>& Work) {
  const Clock::time_point start = Clock::now();
  Work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The engine, the base file and a database component "Notes" on it, made once.
kdr::TKDRDatabase& NoteBase() {
  static const std::string file = plat::GetTempPath() + "qbx_table_bench_" + std::to_string(::getpid()) + ".vqx";
  static std::unique_ptr<kdr::TKDRDatabase> database = [] {
    kdr::KDRStopEngine();
    kdr::KDRRegisterSessionComponents();
    kdr::localtest::StartEngine();
    std::filesystem::remove(file);
    auto d = std::make_unique<kdr::TKDRDatabase>();
    d->SetDatabaseName("Notes");
    d->SetDatabaseFileName(file);
    d->CreateDatabase();
    d->Open();
    kdr::datasettest::CreateNotes(d->GetHandle(), kNotes);
    return d;
  }();
  static const struct TRemove {
    ~TRemove() {
      database.reset();
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
    }
  } remove;
  return *database;
}

std::unique_ptr<kdr::TKDRTable> OpenNotes() {
  NoteBase();
  auto table = std::make_unique<kdr::TKDRTable>();
  table->SetDatabaseName("Notes");
  table->SetTableName("data");
  table->SetIndexName("Primary");
  table->Open();
  return table;
}

std::unique_ptr<kdr::localtest::TTableCursor> OpenCursor() {
  auto cursor = std::make_unique<kdr::localtest::TTableCursor>(NoteBase().GetHandle(), "data");
  cursor->Open();
  cursor->UseIndex("Primary");
  return cursor;
}

std::vector<int32_t> RandomRecNos() {
  std::mt19937 random(24);
  std::vector<int32_t> recNos(kNotes);
  for (int32_t& r : recNos) r = 1 + int32_t(random() % kNotes);
  return recNos;
}

// Times both sides in alternating halves (so that neither always runs on a
// warm cache), reports them and fails the run when the dataset's side takes
// more than Bound times the other.
void Compare(benchmark::State& State, const std::function<void()>& DataSetSide,
             const std::function<void()>& OtherSide, double Bound, const char* Message) {
  double dataset = 0, other = 0;
  for (auto _ : State) {
    other += MsOf(OtherSide);
    dataset += MsOf(DataSetSide);
    dataset += MsOf(DataSetSide);
    other += MsOf(OtherSide);
  }
  State.counters["dataset_ms"] = dataset / (2.0 * double(State.iterations()));
  State.counters["other_ms"] = other / (2.0 * double(State.iterations()));
  State.counters["ratio"] = dataset / other;
  if (dataset > Bound * other) State.SkipWithError(Message);
}

void BM_DatasetNext_VsCursor(benchmark::State& State) {
  auto table = OpenNotes();
  auto cursor = OpenCursor();
  plat::TField* idx = table->FieldByName("Idx");
  plat::TField* name = table->FieldByName("Name");
  std::vector<char16_t> slot(202);
  int64_t sum = 0;
  auto throughDataSet = [&] {
    for (table->First(); !table->GetEOF(); table->Next()) {
      int32_t v = 0;
      idx->GetData(&v);
      name->GetData(slot.data());
      sum += v + slot[5];
    }
  };
  auto throughCursor = [&] {
    cursor->InternalFirst();
    while (cursor->Fetch(kdr::grmNext) == kdr::grrOK) {
      int32_t v = 0;
      cursor->GetFieldData(kdr::datasettest::nfIdx, &v, cursor->FCurrentRecordBuffer);
      cursor->GetFieldData(kdr::datasettest::nfName, slot.data(), cursor->FCurrentRecordBuffer);
      sum += v + slot[5];
    }
  };
  Compare(State, throughDataSet, throughCursor, 1.2,
          "Next through the dataset takes more than 1.2 times the cursor loop");
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_DatasetNext_VsCursor)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_DatasetRandomRecNo_VsCursor(benchmark::State& State) {
  auto table = OpenNotes();
  auto cursor = OpenCursor();
  const std::vector<int32_t> recNos = RandomRecNos();
  plat::TField* idx = table->FieldByName("Idx");
  int64_t sum = 0;
  auto throughDataSet = [&] {
    for (int32_t r : recNos) {
      table->SetRecNo(r);
      sum += idx->GetAsInteger();
    }
  };
  auto throughCursor = [&] {
    for (int32_t r : recNos) {
      cursor->GoToRecNo(r);
      sum += cursor->GetInt(kdr::datasettest::nfIdx);
    }
  };
  Compare(State, throughDataSet, throughCursor, 1.2, "random RecNo jumps take more than 1.2 times the cursor's own");
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_DatasetRandomRecNo_VsCursor)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_DatasetRecNoInOrder_VsNext(benchmark::State& State) {
  auto table = OpenNotes();
  plat::TField* idx = table->FieldByName("Idx");
  int64_t sum = 0;
  auto byRecNo = [&] {
    for (int32_t r = 1; r <= kNotes; ++r) {
      table->SetRecNo(r);
      sum += idx->GetAsInteger();
    }
  };
  auto byNext = [&] {
    for (table->First(); !table->GetEOF(); table->Next()) sum += idx->GetAsInteger();
  };
  Compare(State, byRecNo, byNext, 2.0, "RecNo 1 to n takes more than twice First and Next");
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_DatasetRecNoInOrder_VsNext)->Iterations(3)->Unit(benchmark::kMillisecond);

// A 10 KB note body that differs from note to note.
std::vector<uint8_t> NoteBody(int32_t K) {
  std::vector<uint8_t> body(10 * 1024);
  uint32_t x = 2463534242u + static_cast<uint32_t>(K);
  for (uint8_t& b : body) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return body;
}

// A new empty table of the note fields and index "Primary", its bodies
// stored uncompressed.
std::string NewBodyTable() {
  static int32_t made = 0;
  const std::string name = "bodies" + std::to_string(++made);
  kdr::TKDRFieldDefs fields;
  kdr::datasettest::AddNoteFields(fields);
  fields.GetDef(kdr::datasettest::nfData)->SetBLOBCompressionAlgorithm(kdr::acaNone);
  kdr::TKDRIndexDefs indexes;
  kdr::localtest::AddIndexDef(indexes, "Primary", "Idx", 20, true);
  kdr::datasettest::CreateTable(NoteBase().GetHandle(), name, fields, indexes);
  return name;
}

std::unique_ptr<kdr::TKDRTable> OpenTable(const std::string& Name) {
  NoteBase();
  auto table = std::make_unique<kdr::TKDRTable>();
  table->SetDatabaseName("Notes");
  table->SetTableName(Name);
  table->SetIndexName("Primary");
  table->Open();
  return table;
}

void PostThroughDataSet(const std::string& Name, const std::vector<std::vector<uint8_t>>& Bodies) {
  auto table = OpenTable(Name);
  plat::TField* idx = table->FieldByName("Idx");
  plat::TField* noteName = table->FieldByName("Name");
  plat::TField* data = table->FieldByName("Data");
  for (int32_t k = 1; k <= kNotes; ++k) {
    table->Append();
    idx->SetAsInteger(k);
    noteName->SetAsString("Note " + std::to_string(k));
    {
      auto stream = table->CreateBlobStream(data, plat::TBlobStreamMode::bmWrite);
      const std::vector<uint8_t>& body = Bodies[static_cast<size_t>(k - 1)];
      if (stream->Write(body.data(), static_cast<int32_t>(body.size())) != static_cast<int32_t>(body.size()))
        throw std::runtime_error("the dataset's BLOB stream took fewer bytes than given");
    }
    table->Post();
  }
}

void PostThroughCursor(const std::string& Name, const std::vector<std::vector<uint8_t>>& Bodies) {
  kdr::localtest::TTableCursor cursor(NoteBase().GetHandle(), Name);
  cursor.Open();
  for (int32_t k = 1; k <= kNotes; ++k) {
    cursor.NewRecord();
    cursor.SetInt(kdr::datasettest::nfIdx, k);
    cursor.SetWide(kdr::datasettest::nfName, kdr::datasettest::NoteName(k));
    cursor.WriteBlob(kdr::datasettest::nfData, Bodies[static_cast<size_t>(k - 1)]);
    if (!cursor.Post(true)) throw std::runtime_error("posting note " + std::to_string(k) + " failed");
  }
}

std::vector<std::vector<uint8_t>> NoteBodies() {
  std::vector<std::vector<uint8_t>> bodies;
  for (int32_t k = 1; k <= kNotes; ++k) bodies.push_back(NoteBody(k));
  return bodies;
}

void BM_DatasetPostBodies_VsCursor(benchmark::State& State) {
  const std::vector<std::vector<uint8_t>> bodies = NoteBodies();
  Compare(
      State, [&] { PostThroughDataSet(NewBodyTable(), bodies); }, [&] { PostThroughCursor(NewBodyTable(), bodies); },
      1.15, "Posting notes with bodies through the dataset takes more than 1.15 times the cursor");
}
BENCHMARK(BM_DatasetPostBodies_VsCursor)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DatasetReadBodies_VsCursor(benchmark::State& State) {
  static const std::string name = [] {
    const std::string n = NewBodyTable();
    PostThroughCursor(n, NoteBodies());
    return n;
  }();
  auto table = OpenTable(name);
  kdr::localtest::TTableCursor cursor(NoteBase().GetHandle(), name);
  cursor.Open();
  cursor.UseIndex("Primary");
  plat::TField* data = table->FieldByName("Data");
  std::vector<uint8_t> buffer;
  int64_t sum = 0;
  auto throughDataSet = [&] {
    for (table->First(); !table->GetEOF(); table->Next()) {
      auto stream = table->CreateBlobStream(data, plat::TBlobStreamMode::bmRead);
      buffer.resize(static_cast<size_t>(stream->GetSize()));
      size_t done = 0;
      while (done < buffer.size()) {
        const int32_t n = stream->Read(buffer.data() + done, static_cast<int32_t>(buffer.size() - done));
        if (n <= 0) throw std::runtime_error("the dataset's BLOB stream ended before its size");
        done += static_cast<size_t>(n);
      }
      sum += buffer[done / 2];
    }
  };
  auto throughCursor = [&] {
    cursor.InternalFirst();
    while (cursor.Fetch(kdr::grmNext) == kdr::grrOK) {
      const std::vector<uint8_t> bytes = cursor.ReadBlob(kdr::datasettest::nfData);
      sum += bytes[bytes.size() / 2];
    }
  };
  Compare(State, throughDataSet, throughCursor, 1.1,
          "Reading the bodies through the dataset's BLOB stream takes more than 1.1 times the cursor");
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_DatasetReadBodies_VsCursor)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
