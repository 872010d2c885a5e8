// The SQL layer next to SQLite on the same data and statements, on real
// files in a fresh temporary folder: t holds 100,000 rows (Idx integer under
// a unique index, Owner of 1,000 values under an index of its own, Name a
// string of up to 30 characters, Val an integer), u 1,000 rows keyed by
// Owner with a Title. Each step runs both sides and reports engine_ms,
// sqlite_ms and their ratio engine/sqlite as counters; each statement is
// parsed and planned anew on both sides, and every row of every result is
// read:
//   Point     10,000 SELECTs of one row by Idx
//   RangeDesc 100 ranges of 1,000 rows by Idx, ORDER BY Idx DESC
//   GroupBy   GROUP BY Owner with COUNT(*), SUM(Val) and AVG(Val)
//   Join      t joined with u on Owner, for the 10,000 rows of an Idx range
//   Distinct  DISTINCT Owner over the whole of t
// and the data-change steps, each on fresh copies of both files, counting the
// changed rows in place of read ones:
//   InsertValues 10,000 INSERT ... VALUES of new rows in one transaction
//   InsertSelect INSERT INTO c (empty, t's columns and indexes) SELECT of
//                all 100,000 rows of t
//   Update       UPDATE of Val and Name for the 10% of t WHERE Owner < 100
//   Delete       DELETE of the 10% of t WHERE Owner < 100
// Page size is 4,096 bytes on both sides; each side keeps its default cache.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchTempFolder.h"
#include "engine/dataset/KDRLocalEngineSessionList.h"
#include "engine/dataset/KDRLocalEngineStart.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRMainSession.h"
#include "engine/dataset/KDRTable.h"
#include "engine/foundation/KDRSessionServices.h"
#include "engine/query/KDRSQLProcessor.h"
#include "platform/WideText.h"

namespace {

constexpr int32_t kRows = 100000, kOwners = 1000;
constexpr int32_t kPointQueries = 10000, kRanges = 100, kRangeRows = 1000, kJoinRows = 10000;
constexpr int32_t kInsertRows = 10000;

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point Start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}

int32_t OwnerOf(int32_t Idx) { return Idx % kOwners; }
int32_t ValOf(int32_t Idx) { return (Idx * 7919) % 10007; }
std::string NameOf(int32_t Idx) { return "name " + std::to_string(Idx); }

// The statements of each step, the same text on both sides.
std::vector<std::string> PointStatements() {
  std::mt19937 rng(38);
  std::vector<std::string> texts;
  for (int32_t k = 0; k < kPointQueries; ++k)
    texts.push_back("SELECT Idx, Owner, Name, Val FROM t WHERE Idx = " + std::to_string(1 + rng() % kRows));
  return texts;
}
std::vector<std::string> RangeStatements() {
  std::mt19937 rng(83);
  std::vector<std::string> texts;
  for (int32_t k = 0; k < kRanges; ++k) {
    const int32_t low = 1 + static_cast<int32_t>(rng() % (kRows - kRangeRows));
    texts.push_back("SELECT Idx, Name FROM t WHERE Idx >= " + std::to_string(low) + " AND Idx < " +
                    std::to_string(low + kRangeRows) + " ORDER BY Idx DESC");
  }
  return texts;
}
const char* const kGroupBy = "SELECT Owner, COUNT(*), SUM(Val), AVG(Val) FROM t GROUP BY Owner";
const std::string kJoin = "SELECT t.Idx, u.Title FROM t JOIN u ON t.Owner = u.Owner WHERE t.Idx <= " +
                          std::to_string(kJoinRows);
const char* const kDistinct = "SELECT DISTINCT Owner FROM t";

// The data-change steps' statements.
std::vector<std::string> InsertValuesStatements() {
  std::vector<std::string> texts{"START TRANSACTION"};
  for (int32_t k = kRows + 1; k <= kRows + kInsertRows; ++k)
    texts.push_back("INSERT INTO t (Idx, Owner, Name, Val) VALUES (" + std::to_string(k) + ", " +
                    std::to_string(OwnerOf(k)) + ", '" + NameOf(k) + "', " + std::to_string(ValOf(k)) + ")");
  texts.push_back("COMMIT");
  return texts;
}
const char* const kInsertSelect = "INSERT INTO c SELECT Idx, Owner, Name, Val FROM t";
const char* const kUpdate = "UPDATE t SET Val = Val + 1, Name = 'changed' WHERE Owner < 100";
const char* const kDelete = "DELETE FROM t WHERE Owner < 100";

// --- the engine side ----------------------------------------------------------

// The query component as the SQL commands see it.
class TBenchQuery : public kdr::TKDRBaseDataSet {
public:
  kdr::TKDRCursor* GetHandle() const override { return nullptr; }
  std::string GetDatabaseName() const override { return "bench"; }
  std::string GetSessionName() const override {
    return dynamic_cast<kdr::TKDRSession&>(*kdr::KDRDefaultSession).GetSessionName();
  }
  bool GetInMemory() const override { return false; }
};

struct TEngineSide {
  std::unique_ptr<kdr::TKDRDatabase> Database;
  TBenchQuery Query;
  std::unique_ptr<kdr::TKDRSQLProcessor> Processor;

  void Open(const std::string& File, bool Create) {
    kdr::KDRRegisterSessionComponents();
    kdr::KDRStartEngine();
    kdr::KDRRegisterLocalEngineServices();
    Database = std::make_unique<kdr::TKDRDatabase>();
    Database->SetDatabaseName("bench");
    Database->SetDatabaseFileName(File);
    Database->SetSilentMode(true);
    if (Create) {
      Database->SetPageSize(4096);
      Database->CreateDatabase();
    }
    Database->Open();
    Processor = std::make_unique<kdr::TKDRSQLProcessor>(&Query);
  }
  // Runs Text and reads every row of its result; the number of rows. Kept
  // out of line so that a profiler can count the engine's side on its own
  // (valgrind --tool=callgrind --toggle-collect='*TEngineSide::Rows*').
  [[gnu::noinline]] int64_t Rows(const std::string& Text) {
    Processor->PrepareStatement(plat::Utf8ToWide(Text));
    Processor->OpenQuery();
    auto* result = dynamic_cast<kdr::TKDRDataSet*>(Processor->GetCommand()->GetResultDataset());
    if (result == nullptr) throw std::runtime_error("no result: " + Text);
    int64_t rows = 0;
    for (result->First(); !result->GetEOF(); result->Next()) {
      for (int32_t i = 0; i < result->GetFieldCount(); ++i) benchmark::DoNotOptimize(result->GetFields().GetField(i)->GetAsString());
      ++rows;
    }
    return rows;
  }
  // Runs Text, which has no result; the number of rows it changed.
  int64_t Changes(const std::string& Text) {
    Processor->PrepareStatement(plat::Utf8ToWide(Text));
    Processor->ExecuteQuery();
    return Processor->GetRowsAffected();
  }
};

// Table Name with t's columns and indexes, empty.
void CreateEngineTable(const std::string& Name) {
  auto t = std::make_unique<kdr::TKDRTable>();
  t->SetDatabaseName("bench");
  t->SetTableName(Name);
  t->GetAdvFieldDefs().Add("Idx", kdr::aftInteger);
  t->GetAdvFieldDefs().Add("Owner", kdr::aftInteger);
  t->GetAdvFieldDefs().Add("Name", kdr::aftWideString, 30);
  t->GetAdvFieldDefs().Add("Val", kdr::aftInteger);
  t->CreateTable();
  t->AddIndex("Primary", "Idx", plat::TIndexOption::ixPrimary | plat::TIndexOption::ixUnique);
  t->AddIndex("ByOwner", "Owner", {});
}

void FillEngine(const std::string& File) {
  TEngineSide side;
  side.Open(File, true);
  CreateEngineTable("t");
  CreateEngineTable("c");
  auto t = std::make_unique<kdr::TKDRTable>();
  t->SetDatabaseName("bench");
  t->SetTableName("t");
  t->Open();
  side.Database->StartTransaction();
  for (int32_t k = 1; k <= kRows; ++k) {
    t->Append();
    t->FieldByName("Idx")->SetAsInteger(k);
    t->FieldByName("Owner")->SetAsInteger(OwnerOf(k));
    t->FieldByName("Name")->SetAsString(NameOf(k));
    t->FieldByName("Val")->SetAsInteger(ValOf(k));
    t->Post();
  }
  side.Database->Commit();
  t->Close();
  auto u = std::make_unique<kdr::TKDRTable>();
  u->SetDatabaseName("bench");
  u->SetTableName("u");
  u->GetAdvFieldDefs().Add("Owner", kdr::aftInteger);
  u->GetAdvFieldDefs().Add("Title", kdr::aftWideString, 30);
  u->CreateTable();
  u->AddIndex("Primary", "Owner", plat::TIndexOption::ixPrimary | plat::TIndexOption::ixUnique);
  u->Open();
  for (int32_t k = 0; k < kOwners; ++k) {
    u->Append();
    u->FieldByName("Owner")->SetAsInteger(k);
    u->FieldByName("Title")->SetAsString("owner " + std::to_string(k));
    u->Post();
  }
  u->Close();
}

// --- the SQLite side ------------------------------------------------------------

void Exec(sqlite3* Db, const std::string& Text) {
  char* error = nullptr;
  if (sqlite3_exec(Db, Text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "unknown";
    sqlite3_free(error);
    throw std::runtime_error("sqlite: " + message);
  }
}

struct TSQLiteSide {
  sqlite3* Db = nullptr;
  void Open(const std::string& File) {
    if (sqlite3_open(File.c_str(), &Db) != SQLITE_OK) throw std::runtime_error("cannot open " + File);
  }
  ~TSQLiteSide() { sqlite3_close(Db); }
  int64_t Rows(const std::string& Text) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(Db, Text.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(Db));
    int64_t rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(statement); ++i)
        benchmark::DoNotOptimize(sqlite3_column_text(statement, i));
      ++rows;
    }
    sqlite3_finalize(statement);
    return rows;
  }
  // Runs Text, which has no result; the number of rows it changed.
  int64_t Changes(const std::string& Text) {
    const int before = sqlite3_total_changes(Db);
    Exec(Db, Text);
    return sqlite3_total_changes(Db) - before;
  }
};

void FillSQLite(const std::string& File) {
  TSQLiteSide side;
  side.Open(File);
  Exec(side.Db, "PRAGMA page_size=4096");
  Exec(side.Db, "CREATE TABLE t (Idx INTEGER, Owner INTEGER, Name VARCHAR(30), Val INTEGER)");
  Exec(side.Db, "CREATE UNIQUE INDEX tPrimary ON t (Idx)");
  Exec(side.Db, "CREATE INDEX tByOwner ON t (Owner)");
  Exec(side.Db, "CREATE TABLE c (Idx INTEGER, Owner INTEGER, Name VARCHAR(30), Val INTEGER)");
  Exec(side.Db, "CREATE UNIQUE INDEX cPrimary ON c (Idx)");
  Exec(side.Db, "CREATE INDEX cByOwner ON c (Owner)");
  Exec(side.Db, "CREATE TABLE u (Owner INTEGER, Title VARCHAR(30))");
  Exec(side.Db, "CREATE UNIQUE INDEX uPrimary ON u (Owner)");
  Exec(side.Db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(side.Db, "INSERT INTO t VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
  for (int32_t k = 1; k <= kRows; ++k) {
    const std::string name = NameOf(k);
    sqlite3_bind_int(insert, 1, k);
    sqlite3_bind_int(insert, 2, OwnerOf(k));
    sqlite3_bind_text(insert, 3, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 4, ValOf(k));
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  for (int32_t k = 0; k < kOwners; ++k)
    Exec(side.Db, "INSERT INTO u VALUES (" + std::to_string(k) + ", 'owner " + std::to_string(k) + "')");
  Exec(side.Db, "COMMIT");
}

// --- the steps --------------------------------------------------------------------

struct TFiles {
  kdrbench::TempFolder Folder;
  std::string Engine = Folder / "bench.vqx";
  std::string SQLite = Folder / "bench.sqlite";
  TFiles() {
    FillEngine(Engine);
    FillSQLite(SQLite);
  }
};

TFiles& Files() {
  static TFiles files;
  return files;
}

// Runs Texts on the engine's side, then on SQLite's, each summing what its
// Run gives for a text (rows read or changed), into the times of both sides;
// false, with the step skipped, when the engine refuses a text or the sums
// differ.
template <class TEngineRun, class TSQLiteRun>
bool TimeBothSides(benchmark::State& State, const std::vector<std::string>& Texts, TEngineRun&& EngineRun,
                   TSQLiteRun&& SQLiteRun, double& EngineMs, double& SQLiteMs) {
  int64_t engineRows = 0, sqliteRows = 0;
  Clock::time_point start = Clock::now();
  try {
    for (const std::string& text : Texts) engineRows += EngineRun(text);
  } catch (const std::exception& e) {
    State.SkipWithError((std::string("the engine refused the step: ") + e.what()).c_str());
    return false;
  }
  EngineMs = MsSince(start);
  start = Clock::now();
  for (const std::string& text : Texts) sqliteRows += SQLiteRun(text);
  SQLiteMs = MsSince(start);
  if (engineRows != sqliteRows) {
    State.SkipWithError(
        ("row counts differ: " + std::to_string(engineRows) + " against " + std::to_string(sqliteRows)).c_str());
    return false;
  }
  return true;
}

void ReportTimes(benchmark::State& State, double EngineMs, double SQLiteMs) {
  State.counters["engine_ms"] = EngineMs;
  State.counters["sqlite_ms"] = SQLiteMs;
  State.counters["ratio"] = SQLiteMs > 0 ? EngineMs / SQLiteMs : 0;
}

void RunStep(benchmark::State& State, const std::vector<std::string>& Texts) {
  TFiles& files = Files();
  TEngineSide engine;
  engine.Open(files.Engine, false);
  TSQLiteSide sqlite;
  sqlite.Open(files.SQLite);
  double engineMs = 0, sqliteMs = 0;
  for (auto _ : State) {
    if (!TimeBothSides(
            State, Texts, [&](const std::string& Text) { return engine.Rows(Text); },
            [&](const std::string& Text) { return sqlite.Rows(Text); }, engineMs, sqliteMs))
      return;
  }
  ReportTimes(State, engineMs, sqliteMs);
}

// A data-change step: each side runs Texts on fresh copies of the files,
// which go when the step ends. The engine names its transaction START
// TRANSACTION, SQLite BEGIN.
void RunChangeStep(benchmark::State& State, const std::vector<std::string>& Texts) {
  TFiles& files = Files();
  kdrbench::TempFolder folder;
  const std::string engineFile = folder / "bench.vqx", sqliteFile = folder / "bench.sqlite";
  double engineMs = 0, sqliteMs = 0;
  for (auto _ : State) {
    std::filesystem::copy_file(files.Engine, engineFile, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(files.SQLite, sqliteFile, std::filesystem::copy_options::overwrite_existing);
    TEngineSide engine;
    engine.Open(engineFile, false);
    TSQLiteSide sqlite;
    sqlite.Open(sqliteFile);
    if (!TimeBothSides(
            State, Texts, [&](const std::string& Text) { return engine.Changes(Text); },
            [&](const std::string& Text) { return sqlite.Changes(Text == "START TRANSACTION" ? "BEGIN" : Text); },
            engineMs, sqliteMs))
      return;
  }
  ReportTimes(State, engineMs, sqliteMs);
}

void BM_SqlVsSQLite_Point(benchmark::State& State) { RunStep(State, PointStatements()); }
void BM_SqlVsSQLite_RangeDesc(benchmark::State& State) { RunStep(State, RangeStatements()); }
void BM_SqlVsSQLite_GroupBy(benchmark::State& State) { RunStep(State, {kGroupBy}); }
void BM_SqlVsSQLite_Join(benchmark::State& State) { RunStep(State, {kJoin}); }
void BM_SqlVsSQLite_Distinct(benchmark::State& State) { RunStep(State, {kDistinct}); }
void BM_SqlVsSQLite_InsertValues(benchmark::State& State) { RunChangeStep(State, InsertValuesStatements()); }
void BM_SqlVsSQLite_InsertSelect(benchmark::State& State) { RunChangeStep(State, {kInsertSelect}); }
void BM_SqlVsSQLite_Update(benchmark::State& State) { RunChangeStep(State, {kUpdate}); }
void BM_SqlVsSQLite_Delete(benchmark::State& State) { RunChangeStep(State, {kDelete}); }

}  // namespace

BENCHMARK(BM_SqlVsSQLite_Point)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqlVsSQLite_RangeDesc)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqlVsSQLite_GroupBy)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqlVsSQLite_Join)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqlVsSQLite_Distinct)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqlVsSQLite_InsertValues)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqlVsSQLite_InsertSelect)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqlVsSQLite_Update)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqlVsSQLite_Delete)->Unit(benchmark::kMillisecond)->Iterations(1);
