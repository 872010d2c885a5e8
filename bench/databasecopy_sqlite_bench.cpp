// Compacting a note base next to SQLite's VACUUM of the same data, on real
// files in a fresh temporary folder: 10,000 notes of an integer key Idx
// (index "Primary"), a wide-string Name and a 10 KB body, after which every
// other note was deleted, so that both files have half their records' room
// to give back. The bodies are stored uncompressed on both sides, so that the
// figures compare the copies, not the compressor.
//
// Each run starts from a fresh copy of the file that the setup made
// (untimed); the timed step is the engine's CompactDatabase (every table
// copied into a new file, put on disk and moved over the file) against
// SQLite's VACUUM (synchronous=FULL, journal_mode=DELETE). Counters:
// engine_ms, sqlite_ms, their ratio engine/sqlite, and each side's file size
// before and after in KB.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchTempFolder.h"
#include "engine/dataset/KDRLocalEngineTestUtil.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRMainSession.h"

namespace {

constexpr int32_t kNotes = 10000;
constexpr size_t kBodySize = 10240;

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point Start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}

std::vector<uint8_t> BodyOf(int32_t K) {
  std::vector<uint8_t> body(kBodySize);
  for (size_t i = 0; i < kBodySize; ++i) body[i] = uint8_t(K * 13 + i * 7 + i / 97);
  return body;
}

std::u16string NameOf(int32_t K) {
  std::u16string s = u"Note ";
  for (char c : std::to_string(K)) s += char16_t(c);
  return s;
}

void Check(int Code, sqlite3* Db, const char* What) {
  if (Code != SQLITE_OK && Code != SQLITE_DONE && Code != SQLITE_ROW)
    throw std::runtime_error(std::string(What) + ": " + sqlite3_errmsg(Db));
}

// The two files as the setup leaves them, made once.
struct TSources {
  kdrbench::TempFolder Folder;
  std::string Engine = Folder / "source.vqx";
  std::string SQLite = Folder / "source.sqlite";

  TSources() {
    kdr::KDRStopEngine();
    kdr::KDRRegisterSessionComponents();
    kdr::localtest::StartEngine();
    MakeEngineFile();
    MakeSQLiteFile();
  }

  void MakeEngineFile() {
    kdr::localtest::TFileSession maker(Engine);
    maker.CreateDatabase();
    kdr::localtest::TFileSession session(Engine);
    session.SetConnected(true);
    kdr::TKDRFieldDefs fields;
    kdr::localtest::AddFieldDef(fields, "Idx", kdr::aftInteger);
    kdr::localtest::AddFieldDef(fields, "Name", kdr::aftWideString, 30);
    kdr::localtest::AddBlobFieldDef(fields, "Data", kdr::acaNone, 0, 102400);
    kdr::TKDRIndexDefs indexes;
    kdr::localtest::AddIndexDef(indexes, "Primary", "Idx", 20, true);
    kdr::localtest::TTableCursor(&session, "data").CreateTable(&fields, &indexes, nullptr);
    kdr::localtest::TTableCursor cursor(&session, "data");
    cursor.Open();
    session.StartTransaction();
    for (int32_t k = 1; k <= kNotes; ++k) {
      cursor.NewRecord();
      cursor.SetInt(0, k);
      cursor.SetWide(1, NameOf(k));
      cursor.WriteBlob(2, BodyOf(k));
      if (!cursor.Post(true)) throw std::runtime_error("insert failed");
    }
    session.Commit(true);
    session.StartTransaction();
    cursor.UseIndex("Primary");
    for (int32_t k = 2; k <= kNotes; k += 2)
      if (!cursor.FindInt(0, k) || !cursor.Delete()) throw std::runtime_error("delete failed");
    session.Commit(true);
    if (cursor.GetRecordCount() != kNotes / 2) throw std::runtime_error("wrong note count");
  }

  void MakeSQLiteFile() {
    sqlite3* db = nullptr;
    Check(sqlite3_open(SQLite.c_str(), &db), db, "open");
    Check(sqlite3_exec(db,
                       "PRAGMA page_size=4096; CREATE TABLE data(Idx INTEGER, Name TEXT, Data BLOB);"
                       "CREATE UNIQUE INDEX \"Primary\" ON data(Idx); BEGIN;",
                       nullptr, nullptr, nullptr),
          db, "create");
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO data VALUES(?,?,?)", -1, &insert, nullptr), db, "prepare");
    for (int32_t k = 1; k <= kNotes; ++k) {
      const std::u16string name = NameOf(k);
      const std::vector<uint8_t> body = BodyOf(k);
      sqlite3_bind_int(insert, 1, k);
      sqlite3_bind_text16(insert, 2, name.data(), int(name.size() * 2), SQLITE_TRANSIENT);
      sqlite3_bind_blob(insert, 3, body.data(), int(body.size()), SQLITE_TRANSIENT);
      Check(sqlite3_step(insert), db, "insert");
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Check(sqlite3_exec(db, "COMMIT; DELETE FROM data WHERE Idx % 2 = 0;", nullptr, nullptr, nullptr), db, "delete");
    sqlite3_close(db);
  }
};

TSources& Sources() {
  static TSources sources;
  return sources;
}

double SizeKB(const std::string& File) { return double(std::filesystem::file_size(File)) / 1024.0; }

void BM_CompactVsSQLiteVacuum(benchmark::State& State) {
  TSources& sources = Sources();
  const std::string engineFile = sources.Folder / "compact.vqx";
  const std::string sqliteFile = sources.Folder / "vacuum.sqlite";
  double engineMs = 0, sqliteMs = 0;
  for (auto _ : State) {
    State.PauseTiming();
    std::filesystem::copy_file(sources.Engine, engineFile, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(sources.SQLite, sqliteFile, std::filesystem::copy_options::overwrite_existing);
    State.ResumeTiming();

    auto start = Clock::now();
    {
      kdr::TKDRDatabase database;
      database.SetDatabaseName("Compacted");
      database.SetDatabaseFileName(engineFile);
      database.SetSilentMode(true);
      if (!database.CompactDatabase()) throw std::runtime_error("compact failed");
    }
    engineMs += MsSince(start);

    start = Clock::now();
    sqlite3* db = nullptr;
    Check(sqlite3_open(sqliteFile.c_str(), &db), db, "open");
    Check(sqlite3_exec(db, "PRAGMA synchronous=FULL; VACUUM;", nullptr, nullptr, nullptr), db, "vacuum");
    sqlite3_close(db);
    sqliteMs += MsSince(start);
  }
  const double n = double(State.iterations());
  State.counters["engine_ms"] = engineMs / n;
  State.counters["sqlite_ms"] = sqliteMs / n;
  State.counters["ratio"] = engineMs / sqliteMs;
  State.counters["engine_kb_before"] = SizeKB(sources.Engine);
  State.counters["engine_kb_after"] = SizeKB(engineFile);
  State.counters["sqlite_kb_before"] = SizeKB(sources.SQLite);
  State.counters["sqlite_kb_after"] = SizeKB(sqliteFile);
}
BENCHMARK(BM_CompactVsSQLiteVacuum)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
