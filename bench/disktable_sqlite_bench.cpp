// The disk table engine next to SQLite on one workload, on real files in a
// fresh temporary folder: 10,000 records of an integer key Idx (index
// "Primary"), a wide-string Name and a 10 KB text BLOB compressed with bzip2
// at level 7 (the engine compresses in its BLOB field, 102,400-byte blocks;
// for SQLite this file compresses each BLOB before binding it and
// decompresses it after reading, so both sides do the same codec work).
// Each step is one benchmark that runs both sides and reports engine_ms,
// sqlite_ms and their ratio engine/sqlite as counters:
//   Insert        all 10,000 records in one transaction on each side, from its
//                 start to the file closed after the commit (the engine's
//                 commit flushes the file; SQLite runs its default
//                 synchronous=FULL, journal_mode=DELETE)
//   ReadByRecNo   every record by record number (SQLite: by rowid) with its
//                 row and its BLOB, decompressed
//   FindKey       10,000 random keys on the primary index (SQLite: WHERE
//                 Idx=? through a unique index, so both go index then record),
//                 reading Idx and Name of the record found
//   ReopenCount   closing everything, opening the file again, opening the
//                 table and counting its records, kReopenRounds times
// Page size is 4,096 bytes on both sides; each side keeps its default cache.
//
// Beside them, steps on small rows (Idx and a Name of up to 30 characters),
// SQLite in exclusive locking mode as the engine is single-user, and with the
// engine's cache size (at most 1,000 pages):
//   NoteSave      one note (the workload's record) saved per commit, each
//                 commit made durable: the engine's flushed commits against
//                 SQLite's write-ahead log and its default rollback journal,
//                 both with synchronous=FULL. The three sides take turns in
//                 rounds of a few saves; each save is timed and the medians
//                 are compared, so that a moment of load elsewhere on the
//                 machine does not decide the ratio. The log's checkpoint
//                 after the last save is reported beside, not in the ratio,
//                 and so are the engine with commits that are not flushed and
//                 the log with synchronous=OFF, taking turns with the others:
//                 what a save costs without its syncs, and so what the
//                 durable points of each side add to a save. Beside them, the
//                 syncs each durable side asks of the system per save (all
//                 files, counted at the system call) and what one sync costs
//                 it: where the disk's flushes dominate, the ratio follows
//                 the number of syncs, three for a flushed commit (the
//                 "writing" mark, the pages, the clean mark) against the
//                 log's one
//   Growth/N      N rows inserted in one transaction, then random keys found
//                 and random record numbers read (SQLite: by rowid); per
//                 operation in microseconds, with the ratios. The lookups
//                 take turns, 20,000 lookups a turn in a rotating order, and
//                 the median turn of each counts, so that a quiet or loaded
//                 moment does not decide a ratio. Beside N rows, each side
//                 reads record numbers of a table of 1,000 rows in the same
//                 turns: recno_*_growth is N rows against 1,000 on that
//                 side. The engine's record count is a stored counter: its
//                 time is reported beside SQLite's COUNT(*), not as a ratio.
//                 The engine reads a file it holds alone through a memory
//                 mapping, so SQLite's finds and reads are also reported (not
//                 as ratios) with its own memory mapping of the whole file
//                 (PRAGMA mmap_size)
//   Cipher/A      the engine alone with page encryption by algorithm A (-1:
//                 none): small rows inserted and keys found in a table ten
//                 times larger than the cache, against the figures without
//                 encryption; the finds on the plain file and on the
//                 enciphered one take turns on both tables kept open, and
//                 each side's fastest turn is compared (the first turn's
//                 ratio, on files just opened, is reported beside it)
// Each bzip2 call allocates and frees a state of several MB; glibc's dynamic
// thresholds either keep it in the heap or give it back and fault it in again
// on every call, depending on what the side before freed (about 3 s of 10,000
// inserts either way). The thresholds are pinned while these benchmarks run
// (and stay so for the benchmarks after them), so that both sides see the
// same allocator and the figures compare the storage, not the heap history.
// The steps after Insert read the files Insert left (or make them, untimed,
// when Insert was filtered out). Before each side's durable writes the file
// system is flushed, untimed: a sync also waits for whatever the steps
// before left unwritten, and would charge it to whichever side syncs first.
#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <malloc.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "bench/BenchTempFolder.h"
#include "engine/dataset/KDRLocalEngineTestUtil.h"
#include "platform/Files.h"

// The syncs this program asks of the system, counted for the per-note save
// step: fsync and fdatasync here stand in for the C library's, count the
// call and make the system call themselves. SQLite's library and the engine
// call them alike.
namespace {

std::atomic<uint64_t> gSyncCount{0};

uint64_t SyncCount() { return gSyncCount.load(std::memory_order_relaxed); }

}  // namespace

extern "C" int fsync(int fd) {
  gSyncCount.fetch_add(1, std::memory_order_relaxed);
  return static_cast<int>(syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd) {
  gSyncCount.fetch_add(1, std::memory_order_relaxed);
  return static_cast<int>(syscall(SYS_fdatasync, fd));
}

namespace {

using TDiskCursor = kdr::localtest::TTableCursor;
using TDiskSession = kdr::localtest::TFileSession;

constexpr int32_t kRecordCount = 10000;
constexpr size_t kBlobSize = 10240;
constexpr int kBZipLevel = 7;  // the engine's bzip2 mode is libbzip2's block size in 100 KB
constexpr int32_t kReopenRounds = 20;
constexpr int32_t IdxField = 0, NameField = 1, DataField = 2;

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point Start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}

// Flushes the file system that holds Folder (see the top of the file).
void SettleWrites(const std::string& Folder) {
  const int fd = open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + Folder);
  const int rc = syncfs(fd);
  close(fd);
  if (rc != 0) throw std::runtime_error("cannot flush the file system of " + Folder);
}

// --- the workload's data ------------------------------------------------------

// Note-like text from which each record's BLOB is a 10 KB window.
const std::vector<uint8_t>& TextPool() {
  static const std::vector<uint8_t> pool = [] {
    static const char* words[] = {"note ",  "tree ",  "keeper ", "storage ", "engine ",      "block ",
                                  "page ",  "quill ", "box ",    "table ",   "attachment ", "\r\n"};
    std::mt19937 rng(2024);
    std::vector<uint8_t> text;
    while (text.size() < (1u << 20)) {
      for (const char* c = words[rng() % 12]; *c; ++c) text.push_back(static_cast<uint8_t>(*c));
      if (rng() % 8 == 0) {
        const std::string number = std::to_string(rng() % 100000) + " ";
        text.insert(text.end(), number.begin(), number.end());
      }
    }
    return text;
  }();
  return pool;
}

const uint8_t* BlobOf(int32_t k) {
  const size_t span = TextPool().size() - kBlobSize;
  return TextPool().data() + (static_cast<size_t>(k) * 1031u) % span;
}

std::u16string NameOf(int32_t k) {
  const std::string digits = std::to_string(k);
  return u"note " + std::u16string(digits.begin(), digits.end());
}

// The sum of the key and the bytes of a BLOB read back, compared between sides.
uint64_t Checksum(int32_t Key, const uint8_t* Bytes, size_t Size) {
  return std::accumulate(Bytes, Bytes + Size, static_cast<uint64_t>(Key) << 32);
}

// The two files the steps share.
struct TWorkloadFiles {
  kdrbench::TempFolder Folder;
  std::string Engine = Folder / "notes.qbx";
  std::string SQLite = Folder / "notes.sqlite";
  bool Filled = false;
};

TWorkloadFiles& Files() {
  static TWorkloadFiles files;
  return files;
}

// --- the engine side ----------------------------------------------------------

void CreateEngineTable(TDiskSession& Session) {
  kdr::TKDRFieldDefs fields;
  kdr::localtest::AddFieldDef(fields, "Idx", kdr::aftInteger);
  kdr::localtest::AddFieldDef(fields, "Name", kdr::aftWideString, 30);
  kdr::localtest::AddBlobFieldDef(fields, "Data", kdr::acaBZIP, kBZipLevel, 102400);
  kdr::TKDRIndexDefs indexes;
  kdr::localtest::AddIndexDef(indexes, "Primary", "Idx", 20, true);
  TDiskCursor c(&Session, "data");
  c.CreateTable(&fields, &indexes, nullptr);
}

// An open session and cursor on the engine's file.
struct TEngineTable {
  std::unique_ptr<TDiskSession> Session;
  std::unique_ptr<TDiskCursor> Cursor;

  void Open(const std::string& File, const kdr::TKDRPassword& Password = {}) {
    Session = std::make_unique<TDiskSession>(File, false, Password, 4096);
    Session->SetConnected(true);
    Cursor = std::make_unique<TDiskCursor>(Session.get(), "data");
    Cursor->Open();
  }
  void Close() {
    if (Cursor) Cursor->CloseTable();
    Cursor.reset();
    Session.reset();
  }
  ~TEngineTable() {
    try {
      Close();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "closing the engine's table failed: %s\n", e.what());
    }
  }
};

// A new file with one empty table "data" made by CreateTable, open and
// flushed.
void CreateEngineFile(TEngineTable& Table, const std::string& File, const kdr::TKDRPassword& Password,
                      void (*CreateTable)(TDiskSession&)) {
  kdr::localtest::StartEngine();
  std::filesystem::remove(File);
  {
    TDiskSession session(File, false, Password, 4096);
    session.CreateDatabase();
  }
  Table.Session = std::make_unique<TDiskSession>(File, false, Password, 4096);
  Table.Session->SetConnected(true);
  CreateTable(*Table.Session);
  Table.Cursor = std::make_unique<TDiskCursor>(Table.Session.get(), "data");
  Table.Cursor->Open();
  // SQLite's CREATE statements are durable commits of their own: the new
  // file is made durable here too, so that the first timed flushed commit
  // pays for its own writes only.
  Table.Session->FlushBuffers();
}

// Inserts note k with its 10 KB BLOB (copied into Blob first) and posts it.
void EnginePostNote(TDiskCursor& Cursor, int32_t k, std::vector<uint8_t>& Blob) {
  std::memcpy(Blob.data(), BlobOf(k), kBlobSize);
  Cursor.NewRecord();
  Cursor.SetInt(IdxField, k);
  Cursor.SetWide(NameField, NameOf(k));
  Cursor.WriteBlob(DataField, Blob);
  if (!Cursor.Post(true)) throw std::runtime_error("the engine did not insert key " + std::to_string(k));
}

double EngineInsert(const std::string& File) {
  TEngineTable t;
  CreateEngineFile(t, File, {}, CreateEngineTable);
  std::vector<uint8_t> blob(kBlobSize);
  SettleWrites(std::filesystem::path(File).parent_path());
  const Clock::time_point start = Clock::now();
  t.Session->StartTransaction();
  for (int32_t k = 1; k <= kRecordCount; ++k) EnginePostNote(*t.Cursor, k, blob);
  t.Session->Commit(true);
  t.Close();
  return MsSince(start);
}

// --- the SQLite side ----------------------------------------------------------

void Check(sqlite3* Db, int Rc, const char* What) {
  if (Rc != SQLITE_OK && Rc != SQLITE_ROW && Rc != SQLITE_DONE)
    throw std::runtime_error(std::string("SQLite: ") + What + ": " + (Db ? sqlite3_errmsg(Db) : sqlite3_errstr(Rc)));
}

// A connection and its prepared statements, finalized and closed on Close.
struct TSQLiteTable {
  sqlite3* Db = nullptr;
  std::vector<sqlite3_stmt*> Statements;

  void Open(const std::string& File) {
    const int rc = sqlite3_open_v2(File.c_str(), &Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
      const std::string message = Db ? sqlite3_errmsg(Db) : sqlite3_errstr(rc);
      sqlite3_close(Db);
      Db = nullptr;
      throw std::runtime_error("SQLite: open: " + message);
    }
  }
  sqlite3_stmt* Prepare(const char* Sql) {
    sqlite3_stmt* statement = nullptr;
    Check(Db, sqlite3_prepare_v2(Db, Sql, -1, &statement, nullptr), Sql);
    Statements.push_back(statement);
    return statement;
  }
  void Exec(const char* Sql) { Check(Db, sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr), Sql); }
  void Close() {
    for (sqlite3_stmt* s : Statements) sqlite3_finalize(s);
    Statements.clear();
    if (Db) {
      const int rc = sqlite3_close(Db);
      Db = nullptr;
      Check(nullptr, rc, "close");
    }
  }
  ~TSQLiteTable() {
    try {
      Close();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "closing SQLite failed: %s\n", e.what());
    }
  }
};

// Compresses note k's BLOB into Packed and runs Insert (Idx, Name, Data) for it.
void SQLiteInsertNote(sqlite3* Db, sqlite3_stmt* Insert, int32_t k, std::vector<char>& Packed) {
  unsigned int packedSize = static_cast<unsigned int>(Packed.size());
  const int bz = BZ2_bzBuffToBuffCompress(Packed.data(), &packedSize,
                                          reinterpret_cast<char*>(const_cast<uint8_t*>(BlobOf(k))),
                                          static_cast<unsigned int>(kBlobSize), kBZipLevel, 0, 0);
  if (bz != BZ_OK) throw std::runtime_error("bzip2 compression failed: " + std::to_string(bz));
  const std::u16string name = NameOf(k);
  Check(Db, sqlite3_bind_int(Insert, 1, k), "bind Idx");
  Check(Db, sqlite3_bind_text16(Insert, 2, name.data(), static_cast<int>(name.size() * 2), SQLITE_STATIC), "bind Name");
  Check(Db, sqlite3_bind_blob(Insert, 3, Packed.data(), static_cast<int>(packedSize), SQLITE_STATIC), "bind Data");
  Check(Db, sqlite3_step(Insert), "insert");
  Check(Db, sqlite3_reset(Insert), "reset");
}

double SQLiteInsert(const std::string& File) {
  std::filesystem::remove(File);
  TSQLiteTable t;
  t.Open(File);
  t.Exec("PRAGMA page_size=4096");
  t.Exec("CREATE TABLE data(Idx INTEGER NOT NULL, Name TEXT, Data BLOB)");
  t.Exec("CREATE UNIQUE INDEX \"Primary\" ON data(Idx)");
  sqlite3_stmt* insert = t.Prepare("INSERT INTO data(Idx, Name, Data) VALUES(?, ?, ?)");
  std::vector<char> packed(kBlobSize + kBlobSize / 100 + 600);
  SettleWrites(std::filesystem::path(File).parent_path());
  const Clock::time_point start = Clock::now();
  t.Exec("BEGIN");
  for (int32_t k = 1; k <= kRecordCount; ++k) SQLiteInsertNote(t.Db, insert, k, packed);
  t.Exec("COMMIT");
  t.Close();
  return MsSince(start);
}

// --- the steps ----------------------------------------------------------------

void EnsureFilled() {
  if (Files().Filled) return;
  EngineInsert(Files().Engine);
  SQLiteInsert(Files().SQLite);
  Files().Filled = true;
}

// The 10,000 random keys of FindKey, the same for both sides.
const std::vector<int32_t>& RandomKeys() {
  static const std::vector<int32_t> keys = [] {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> pick(1, kRecordCount);
    std::vector<int32_t> k(kRecordCount);
    for (int32_t& key : k) key = pick(rng);
    return k;
  }();
  return keys;
}

void PinHeapThresholds() {
  static const bool pinned = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    return true;
  }();
  (void)pinned;
}

struct TTimes {
  double Engine = 0, SQLite = 0;
};

void Report(benchmark::State& State, const TTimes& Times) {
  using benchmark::Counter;
  State.counters["engine_ms"] = Counter(Times.Engine, Counter::kAvgIterations);
  State.counters["sqlite_ms"] = Counter(Times.SQLite, Counter::kAvgIterations);
  State.counters["engine/sqlite"] = Times.SQLite > 0 ? Times.Engine / Times.SQLite : 0;
}

// Runs Body on every iteration, after making the files first (outside the
// benchmark's time) when the step reads them; an error of either side ends
// the benchmark with its message.
template <class F>
void RunSteps(benchmark::State& State, bool ReadsFiles, F&& Body) {
  PinHeapThresholds();
  TTimes times;
  try {
    if (ReadsFiles) EnsureFilled();
    for (auto _ : State) Body(times);
  } catch (const std::exception& e) {
    State.SkipWithError(e.what());
    return;
  }
  Report(State, times);
}

void BM_DiskVsSQLite_Insert(benchmark::State& State) {
  RunSteps(State, false, [](TTimes& times) {
    times.Engine += EngineInsert(Files().Engine);
    times.SQLite += SQLiteInsert(Files().SQLite);
    Files().Filled = true;
  });
}

void BM_DiskVsSQLite_ReadByRecNo(benchmark::State& State) {
  RunSteps(State, true, [](TTimes& times) {
    uint64_t engineSum = 0, sqliteSum = 0;
    {
      TEngineTable t;
      t.Open(Files().Engine);
      const Clock::time_point start = Clock::now();
      for (int32_t k = 1; k <= kRecordCount; ++k) {
        t.Cursor->GoToRecNo(k);
        const int32_t key = t.Cursor->GetInt(IdxField);
        benchmark::DoNotOptimize(t.Cursor->GetWide(NameField));
        const std::vector<uint8_t> blob = t.Cursor->ReadBlob(DataField);
        if (blob.size() != kBlobSize) throw std::runtime_error("the engine read a BLOB of a wrong size");
        engineSum += Checksum(key, blob.data(), blob.size());
      }
      times.Engine += MsSince(start);
    }
    {
      TSQLiteTable t;
      t.Open(Files().SQLite);
      sqlite3_stmt* select = t.Prepare("SELECT Idx, Name, Data FROM data WHERE rowid = ?");
      std::vector<uint8_t> blob(kBlobSize);
      const Clock::time_point start = Clock::now();
      for (int32_t k = 1; k <= kRecordCount; ++k) {
        Check(t.Db, sqlite3_bind_int(select, 1, k), "bind rowid");
        if (sqlite3_step(select) != SQLITE_ROW) throw std::runtime_error("SQLite: no row " + std::to_string(k));
        const int32_t key = sqlite3_column_int(select, 0);
        const auto* name = static_cast<const char16_t*>(sqlite3_column_text16(select, 1));
        benchmark::DoNotOptimize(std::u16string(name, static_cast<size_t>(sqlite3_column_bytes16(select, 1)) / 2));
        const void* packed = sqlite3_column_blob(select, 2);
        unsigned int size = static_cast<unsigned int>(blob.size());
        const int bz = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(blob.data()), &size,
                                                  static_cast<char*>(const_cast<void*>(packed)),
                                                  static_cast<unsigned int>(sqlite3_column_bytes(select, 2)), 0, 0);
        if (bz != BZ_OK || size != kBlobSize) throw std::runtime_error("SQLite: a BLOB does not decompress");
        sqliteSum += Checksum(key, blob.data(), size);
        Check(t.Db, sqlite3_reset(select), "reset");
      }
      times.SQLite += MsSince(start);
    }
    if (engineSum != sqliteSum) throw std::runtime_error("the two sides read different records");
  });
}

void BM_DiskVsSQLite_FindKey(benchmark::State& State) {
  RunSteps(State, true, [](TTimes& times) {
    const std::vector<int32_t>& keys = RandomKeys();
    uint64_t expected = 0, engineSum = 0, sqliteSum = 0;
    for (int32_t key : keys) expected += static_cast<uint64_t>(key);
    {
      TEngineTable t;
      t.Open(Files().Engine);
      t.Cursor->UseIndex("Primary");
      const Clock::time_point start = Clock::now();
      for (int32_t key : keys) {
        if (!t.Cursor->FindInt(IdxField, key)) throw std::runtime_error("the engine did not find key " + std::to_string(key));
        engineSum += static_cast<uint64_t>(t.Cursor->GetInt(IdxField));
        benchmark::DoNotOptimize(t.Cursor->GetWide(NameField));
      }
      times.Engine += MsSince(start);
    }
    {
      TSQLiteTable t;
      t.Open(Files().SQLite);
      sqlite3_stmt* select = t.Prepare("SELECT Idx, Name FROM data WHERE Idx = ?");
      const Clock::time_point start = Clock::now();
      for (int32_t key : keys) {
        Check(t.Db, sqlite3_bind_int(select, 1, key), "bind Idx");
        if (sqlite3_step(select) != SQLITE_ROW) throw std::runtime_error("SQLite did not find key " + std::to_string(key));
        sqliteSum += static_cast<uint64_t>(sqlite3_column_int(select, 0));
        const auto* name = static_cast<const char16_t*>(sqlite3_column_text16(select, 1));
        benchmark::DoNotOptimize(std::u16string(name, static_cast<size_t>(sqlite3_column_bytes16(select, 1)) / 2));
        Check(t.Db, sqlite3_reset(select), "reset");
      }
      times.SQLite += MsSince(start);
    }
    if (engineSum != expected || sqliteSum != expected) throw std::runtime_error("a side found wrong records");
  });
}

void BM_DiskVsSQLite_ReopenCount(benchmark::State& State) {
  RunSteps(State, true, [](TTimes& times) {
    {
      TEngineTable t;
      t.Open(Files().Engine);
      const Clock::time_point start = Clock::now();
      for (int32_t round = 0; round < kReopenRounds; ++round) {
        t.Close();
        t.Open(Files().Engine);
        if (t.Cursor->GetRecordCount() != kRecordCount) throw std::runtime_error("the engine counted wrong");
      }
      times.Engine += MsSince(start);
    }
    {
      TSQLiteTable t;
      t.Open(Files().SQLite);
      const Clock::time_point start = Clock::now();
      for (int32_t round = 0; round < kReopenRounds; ++round) {
        t.Close();
        t.Open(Files().SQLite);
        sqlite3_stmt* count = t.Prepare("SELECT COUNT(*) FROM data");
        if (sqlite3_step(count) != SQLITE_ROW || sqlite3_column_int64(count, 0) != kRecordCount)
          throw std::runtime_error("SQLite counted wrong");
      }
      times.SQLite += MsSince(start);
    }
  });
  State.SetLabel(std::to_string(kReopenRounds) + " reopens");
}

}  // namespace

// --- small rows: growth, per-note saves, ciphers --------------------------------

constexpr int32_t kCachePages = 1000;  // the engine's largest cache, in pages
// The per-note save step: rounds of a few saves on each side in turn.
constexpr int32_t kNoteSaveRounds = 30;
constexpr int32_t kNoteSavesPerRound = 10;
constexpr int32_t kProbeCount = 20000;

void CreateSmallRowsTable(TDiskSession& Session) {
  kdr::TKDRFieldDefs fields;
  kdr::localtest::AddFieldDef(fields, "Idx", kdr::aftInteger);
  kdr::localtest::AddFieldDef(fields, "Name", kdr::aftWideString, 30);
  kdr::TKDRIndexDefs indexes;
  kdr::localtest::AddIndexDef(indexes, "Primary", "Idx", 20, true);
  TDiskCursor c(&Session, "data");
  c.CreateTable(&fields, &indexes, nullptr);
}

// Keys 1..Count in a fixed pseudo-random order; Count values drawn from 1..Range.
std::vector<int32_t> ShuffledKeys(int32_t Count) {
  std::vector<int32_t> keys(static_cast<size_t>(Count));
  std::iota(keys.begin(), keys.end(), 1);
  std::shuffle(keys.begin(), keys.end(), std::mt19937(11));
  return keys;
}
std::vector<int32_t> Probes(int32_t Count, int32_t Range) {
  std::mt19937 rng(13);
  std::uniform_int_distribution<int32_t> pick(1, Range);
  std::vector<int32_t> probes(static_cast<size_t>(Count));
  for (int32_t& p : probes) p = pick(rng);
  return probes;
}

double UsEach(Clock::time_point Start, size_t Count) { return MsSince(Start) * 1000.0 / static_cast<double>(Count); }

double Median(std::vector<double> Values) {
  if (Values.empty()) return 0;
  const auto middle = Values.begin() + static_cast<std::ptrdiff_t>(Values.size() / 2);
  std::nth_element(Values.begin(), middle, Values.end());
  return *middle;
}

// The engine's small-rows insert and finds, per operation in microseconds.
struct TEngineSmallRows {
  double Insert = 0, Find = 0;
};

// Each key of Probes found on the primary index of an open small-rows table,
// reading the Name of the record found; microseconds a find.
double EngineFinds(TEngineTable& Table, const std::vector<int32_t>& Probes) {
  Table.Cursor->UseIndex("Primary");
  const Clock::time_point start = Clock::now();
  for (int32_t key : Probes) {
    if (!Table.Cursor->FindInt(IdxField, key))
      throw std::runtime_error("the engine did not find key " + std::to_string(key));
    benchmark::DoNotOptimize(Table.Cursor->GetWide(NameField));
  }
  const double us = UsEach(start, Probes.size());
  Table.Cursor->UseIndex("");
  return us;
}

// Small rows (keys in ShuffledKeys order) inserted in one transaction into a
// new engine file, committed with a flush; microseconds a row.
double EngineInsertSmallRows(const std::string& File, int32_t Rows, const kdr::TKDRPassword& Password) {
  const std::vector<int32_t> keys = ShuffledKeys(Rows);
  TEngineTable e;
  CreateEngineFile(e, File, Password, CreateSmallRowsTable);
  SettleWrites(std::filesystem::path(File).parent_path());
  const Clock::time_point start = Clock::now();
  e.Session->StartTransaction();
  for (int32_t k : keys) {
    e.Cursor->NewRecord();
    e.Cursor->SetInt(IdxField, k);
    e.Cursor->SetWide(NameField, NameOf(k));
    if (!e.Cursor->Post(true)) throw std::runtime_error("the engine did not insert key " + std::to_string(k));
  }
  e.Session->Commit(true);
  return UsEach(start, keys.size());
}

// Each record number of Probes read with the record's Idx and Name;
// microseconds a read.
double EngineRecNos(TEngineTable& Table, const std::vector<int32_t>& Probes) {
  const Clock::time_point start = Clock::now();
  for (int32_t n : Probes) {
    Table.Cursor->GoToRecNo(n);
    benchmark::DoNotOptimize(Table.Cursor->GetInt(IdxField));
    benchmark::DoNotOptimize(Table.Cursor->GetWide(NameField));
  }
  return UsEach(start, Probes.size());
}

TEngineSmallRows EngineSmallRows(const std::string& File, int32_t Rows, const kdr::TKDRPassword& Password) {
  TEngineSmallRows t;
  t.Insert = EngineInsertSmallRows(File, Rows, Password);
  TEngineTable e;
  e.Open(File, Password);
  t.Find = EngineFinds(e, Probes(std::min(kProbeCount, Rows), Rows));
  return t;
}

// SQLite with the engine's page size, cache size and, as the engine is alone
// on its file, exclusive locking.
void OpenSQLiteLikeTheEngine(TSQLiteTable& Table, const std::string& File) {
  Table.Open(File);
  Table.Exec("PRAGMA page_size=4096");
  Table.Exec(("PRAGMA cache_size=" + std::to_string(kCachePages)).c_str());
  Table.Exec("PRAGMA locking_mode=EXCLUSIVE");
}

// The SQLite side of EngineInsertSmallRows, into a new file opened like the
// engine's, which stays open in Table.
double SQLiteInsertSmallRows(TSQLiteTable& Table, const std::string& File, int32_t Rows) {
  const std::vector<int32_t> keys = ShuffledKeys(Rows);
  std::filesystem::remove(File);
  OpenSQLiteLikeTheEngine(Table, File);
  Table.Exec("CREATE TABLE data(Idx INTEGER NOT NULL, Name TEXT)");
  Table.Exec("CREATE UNIQUE INDEX \"Primary\" ON data(Idx)");
  sqlite3_stmt* insert = Table.Prepare("INSERT INTO data(Idx, Name) VALUES(?, ?)");
  SettleWrites(std::filesystem::path(File).parent_path());
  const Clock::time_point start = Clock::now();
  Table.Exec("BEGIN");
  for (int32_t k : keys) {
    const std::u16string name = NameOf(k);
    Check(Table.Db, sqlite3_bind_int(insert, 1, k), "bind Idx");
    Check(Table.Db, sqlite3_bind_text16(insert, 2, name.data(), static_cast<int>(name.size() * 2), SQLITE_STATIC),
          "bind Name");
    Check(Table.Db, sqlite3_step(insert), "insert");
    Check(Table.Db, sqlite3_reset(insert), "reset");
  }
  Table.Exec("COMMIT");
  return UsEach(start, keys.size());
}

constexpr const char* kSQLiteFindByKey = "SELECT Idx, Name FROM data WHERE Idx = ?";
constexpr const char* kSQLiteReadByRowid = "SELECT Idx, Name FROM data WHERE rowid = ?";

// Select run once for each of Probes as its one parameter, reading both
// columns of the row; microseconds a lookup.
double SQLiteLookups(sqlite3* Db, sqlite3_stmt* Select, const std::vector<int32_t>& Probes) {
  const Clock::time_point start = Clock::now();
  for (int32_t key : Probes) {
    Check(Db, sqlite3_bind_int(Select, 1, key), "bind");
    if (sqlite3_step(Select) != SQLITE_ROW) throw std::runtime_error("SQLite: no row for " + std::to_string(key));
    benchmark::DoNotOptimize(sqlite3_column_int(Select, 0));
    benchmark::DoNotOptimize(sqlite3_column_text16(Select, 1));
    Check(Db, sqlite3_reset(Select), "reset");
  }
  return UsEach(start, Probes.size());
}

// The growth step compares reads by record number on N rows with the same
// reads on this many rows, both sides, in the same turns.
constexpr int32_t kGrowthBaseRows = 1000;
// The growth step's lookups take turns this many times, kProbeCount
// lookups a turn, in a rotating order; each lookup's median turn counts.
constexpr int32_t kGrowthTurns = 7;

// One kind of lookup of the growth step: Turn runs its probes once and
// gives microseconds a lookup.
struct TGrowthLookup {
  std::string Name;
  std::function<double()> Turn;
};

// Runs the lookups in turns (see kGrowthTurns); the median of each, by name.
std::vector<std::pair<std::string, double>> RunInTurns(const std::vector<TGrowthLookup>& Lookups) {
  std::vector<std::vector<double>> us(Lookups.size());
  for (int32_t turn = 0; turn < kGrowthTurns; ++turn)
    for (size_t i = 0; i < Lookups.size(); ++i) {
      const size_t next = (static_cast<size_t>(turn) + i) % Lookups.size();
      us[next].push_back(Lookups[next].Turn());
    }
  std::vector<std::pair<std::string, double>> medians;
  for (size_t i = 0; i < Lookups.size(); ++i) medians.emplace_back(Lookups[i].Name, Median(us[i]));
  return medians;
}

void BM_DiskVsSQLite_Growth(benchmark::State& State) {
  PinHeapThresholds();
  const auto rows = static_cast<int32_t>(State.range(0));
  const bool withBase = rows > kGrowthBaseRows;
  std::vector<std::pair<std::string, double>> figures;
  try {
    for (auto _ : State) {
      figures.clear();
      const std::string engineFile = Files().Folder / "rows.qbx", sqliteFile = Files().Folder / "rows.sqlite";
      figures.emplace_back("insert_engine", EngineInsertSmallRows(engineFile, rows, {}));
      TSQLiteTable s;
      figures.emplace_back("insert_sqlite", SQLiteInsertSmallRows(s, sqliteFile, rows));
      TEngineTable e, eBase;
      TSQLiteTable sBase;
      e.Open(engineFile);
      if (withBase) {
        const std::string base = Files().Folder / "rows-base";
        EngineInsertSmallRows(base + ".qbx", kGrowthBaseRows, {});
        eBase.Open(base + ".qbx");
        SQLiteInsertSmallRows(sBase, base + ".sqlite", kGrowthBaseRows);
      }
      const std::vector<int32_t> probes = Probes(kProbeCount, rows);
      const std::vector<int32_t> baseProbes = Probes(kProbeCount, kGrowthBaseRows);
      sqlite3_stmt* find = s.Prepare(kSQLiteFindByKey);
      sqlite3_stmt* read = s.Prepare(kSQLiteReadByRowid);
      std::vector<TGrowthLookup> lookups = {
          {"find_engine", [&] { return EngineFinds(e, probes); }},
          {"find_sqlite", [&] { return SQLiteLookups(s.Db, find, probes); }},
          {"recno_engine", [&] { return EngineRecNos(e, probes); }},
          {"recno_sqlite", [&] { return SQLiteLookups(s.Db, read, probes); }}};
      if (withBase) {
        sqlite3_stmt* baseRead = sBase.Prepare(kSQLiteReadByRowid);
        lookups.push_back({"recno_engine_1k", [&] { return EngineRecNos(eBase, baseProbes); }});
        lookups.push_back({"recno_sqlite_1k", [&, baseRead] { return SQLiteLookups(sBase.Db, baseRead, baseProbes); }});
      }
      for (const auto& figure : RunInTurns(lookups)) figures.push_back(figure);

      Clock::time_point start = Clock::now();
      if (e.Cursor->GetRecordCount() != rows) throw std::runtime_error("the engine counted wrong");
      figures.emplace_back("count_engine", UsEach(start, 1));
      sqlite3_stmt* count = s.Prepare("SELECT COUNT(*) FROM data");
      start = Clock::now();
      if (sqlite3_step(count) != SQLITE_ROW || sqlite3_column_int64(count, 0) != rows)
        throw std::runtime_error("SQLite counted wrong");
      figures.emplace_back("count_sqlite", UsEach(start, 1));

      // SQLite opened again with the whole file mapped, as the engine maps a
      // file it holds alone.
      s.Close();
      OpenSQLiteLikeTheEngine(s, sqliteFile);
      s.Exec("PRAGMA mmap_size=1099511627776");
      sqlite3_stmt* mappedFind = s.Prepare(kSQLiteFindByKey);
      sqlite3_stmt* mappedRead = s.Prepare(kSQLiteReadByRowid);
      for (const auto& figure :
           RunInTurns({{"find_sqlite_mmap", [&] { return SQLiteLookups(s.Db, mappedFind, probes); }},
                       {"recno_sqlite_mmap", [&] { return SQLiteLookups(s.Db, mappedRead, probes); }}}))
        figures.push_back(figure);
    }
  } catch (const std::exception& e) {
    State.SkipWithError(e.what());
    return;
  }
  auto figure = [&](const std::string& Name) {
    for (const auto& f : figures)
      if (f.first == Name) return f.second;
    return 0.0;
  };
  auto ratio = [](double Of, double To) { return To > 0 ? Of / To : 0; };
  for (const auto& f : figures) State.counters[f.first + "_us"] = f.second;
  for (const char* step : {"insert", "find", "recno"}) {
    const std::string name = step;
    State.counters[name + "_ratio"] = ratio(figure(name + "_engine"), figure(name + "_sqlite"));
  }
  // How a read by record number grows from 1,000 rows to N, each side
  // against itself.
  if (withBase) {
    State.counters["recno_engine_growth"] = ratio(figure("recno_engine"), figure("recno_engine_1k"));
    State.counters["recno_sqlite_growth"] = ratio(figure("recno_sqlite"), figure("recno_sqlite_1k"));
  }
  State.SetLabel("lookups: median of " + std::to_string(kGrowthTurns) + " turns of " + std::to_string(kProbeCount) +
                 (withBase ? "; *_1k: on 1000 rows in the same turns" : ""));
}

// One side of the per-note save step: Save(k) stores note k as one durable
// commit; Us holds the time of each save in microseconds, Syncs the syncs
// its saves asked of the system.
struct TSaveSide {
  std::function<void(int32_t)> Save;
  std::vector<double> Us;
  uint64_t Syncs = 0;
};

void BM_DiskVsSQLite_NoteSave(benchmark::State& State) {
  PinHeapThresholds();
  TSaveSide engine, wal, journal, engineUnsynced, walUnsynced;
  double checkpointMs = 0;
  try {
    for (auto _ : State) {
      TEngineTable engineFiles[2];
      std::vector<uint8_t> blob(kBlobSize);
      for (const bool flushed : {true, false}) {
        TEngineTable& e = engineFiles[flushed ? 0 : 1];
        CreateEngineFile(e, Files().Folder / (flushed ? "saves.qbx" : "saves-unsynced.qbx"), {}, CreateEngineTable);
        (flushed ? engine : engineUnsynced).Save = [&e, &blob, flushed](int32_t k) {
          e.Session->StartTransaction();
          EnginePostNote(*e.Cursor, k, blob);
          e.Session->Commit(flushed);
        };
      }
      TSQLiteTable sqlite[3];
      std::vector<char> packed(kBlobSize + kBlobSize / 100 + 600);
      struct TSQLiteSide {
        const char* File;
        const char* JournalMode;
        const char* Synchronous;
        TSaveSide* Side;
      };
      const TSQLiteSide sqliteSides[] = {{"saves-wal.sqlite", "PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", &wal},
                                         {"saves-journal.sqlite", "PRAGMA journal_mode=DELETE",
                                          "PRAGMA synchronous=FULL", &journal},
                                         {"saves-wal-unsynced.sqlite", "PRAGMA journal_mode=WAL",
                                          "PRAGMA synchronous=OFF", &walUnsynced}};
      for (size_t i = 0; i < 3; ++i) {
        const std::string file = Files().Folder / sqliteSides[i].File;
        std::filesystem::remove(file);
        std::filesystem::remove(file + "-wal");
        TSQLiteTable& s = sqlite[i];
        OpenSQLiteLikeTheEngine(s, file);
        s.Exec(sqliteSides[i].JournalMode);
        s.Exec(sqliteSides[i].Synchronous);
        s.Exec("CREATE TABLE data(Idx INTEGER NOT NULL, Name TEXT, Data BLOB)");
        s.Exec("CREATE UNIQUE INDEX \"Primary\" ON data(Idx)");
        sqlite3_stmt* insert = s.Prepare("INSERT INTO data(Idx, Name, Data) VALUES(?, ?, ?)");
        sqliteSides[i].Side->Save = [&s, &packed, insert](int32_t k) { SQLiteInsertNote(s.Db, insert, k, packed); };
      }
      // Rounds of a few saves per side, the sides taking turns in a rotating
      // order, so that a loaded moment of the machine falls on all of them.
      TSaveSide* sides[] = {&engine, &wal, &journal, &engineUnsynced, &walUnsynced};
      constexpr int32_t sideCount = 5;
      for (int32_t round = 0; round < kNoteSaveRounds; ++round) {
        for (int32_t turn = 0; turn < sideCount; ++turn) {
          TSaveSide& side = *sides[(round + turn) % sideCount];
          SettleWrites(std::filesystem::path(Files().Engine).parent_path());
          for (int32_t i = 1; i <= kNoteSavesPerRound; ++i) {
            const uint64_t syncsBefore = SyncCount();
            const Clock::time_point start = Clock::now();
            side.Save(round * kNoteSavesPerRound + i);
            side.Us.push_back(MsSince(start) * 1000.0);
            side.Syncs += SyncCount() - syncsBefore;
          }
        }
      }
      // What the log leaves for later: copying its pages into the database.
      const Clock::time_point start = Clock::now();
      sqlite[0].Exec("PRAGMA wal_checkpoint(TRUNCATE)");
      checkpointMs += MsSince(start);
    }
  } catch (const std::exception& e) {
    State.SkipWithError(e.what());
    return;
  }
  auto total = [](const TSaveSide& Side) { return std::accumulate(Side.Us.begin(), Side.Us.end(), 0.0) / 1000.0; };
  const double engineUs = Median(engine.Us), walUs = Median(wal.Us), journalUs = Median(journal.Us);
  const double engineUnsyncedUs = Median(engineUnsynced.Us), walUnsyncedUs = Median(walUnsynced.Us);
  using benchmark::Counter;
  State.counters["engine_us"] = engineUs;
  State.counters["wal_us"] = walUs;
  State.counters["journal_us"] = journalUs;
  // Without the syncs, and what the syncs add to a save on each side.
  State.counters["engine_unsynced_us"] = engineUnsyncedUs;
  State.counters["wal_unsynced_us"] = walUnsyncedUs;
  State.counters["engine_sync_us"] = engineUs - engineUnsyncedUs;
  State.counters["wal_sync_us"] = walUs - walUnsyncedUs;
  // The syncs of a save on each side, and what one of them adds to it.
  auto syncs = [](const TSaveSide& Side) {
    return Side.Us.empty() ? 0.0 : static_cast<double>(Side.Syncs) / static_cast<double>(Side.Us.size());
  };
  State.counters["engine_syncs"] = syncs(engine);
  State.counters["wal_syncs"] = syncs(wal);
  State.counters["journal_syncs"] = syncs(journal);
  if (syncs(engine) > 0) State.counters["engine_us_a_sync"] = (engineUs - engineUnsyncedUs) / syncs(engine);
  if (syncs(wal) > 0) State.counters["wal_us_a_sync"] = (walUs - walUnsyncedUs) / syncs(wal);
  State.counters["engine/wal"] = walUs > 0 ? engineUs / walUs : 0;
  State.counters["engine/journal"] = journalUs > 0 ? engineUs / journalUs : 0;
  State.counters["engine_ms"] = Counter(total(engine), Counter::kAvgIterations);
  State.counters["wal_ms"] = Counter(total(wal), Counter::kAvgIterations);
  State.counters["journal_ms"] = Counter(total(journal), Counter::kAvgIterations);
  State.counters["wal_checkpoint_ms"] = Counter(checkpointMs, Counter::kAvgIterations);
  State.SetLabel(std::to_string(kNoteSaveRounds * kNoteSavesPerRound) + " saves a side, median");
}

// Small rows in a table ten times the cache: about 58 rows fill a page.
constexpr int32_t kCipherRows = 10 * kCachePages * 58;
// The finds on the plain and the enciphered file take turns this many times
// (fewer when a turn is slow), and each side's fastest turn counts: on a
// shared machine the load then falls on both sides alike instead of on
// whichever ran in a busy moment.
constexpr int32_t kCipherFindTurns = 5;

std::string CipherFile(int Algorithm) {
  return Files().Folder / (Algorithm < 0 ? "plain.qbx" : "cipher.qbx");
}

void BM_DiskCipher(benchmark::State& State) {
  PinHeapThresholds();
  static TEngineSmallRows plain;
  const int algorithm = static_cast<int>(State.range(0));
  kdr::TKDRPassword password;
  if (algorithm >= 0) {
    password.Password = "quill secret";
    password.CryptoAlgorithm = static_cast<kdr::TKDRCryptoAlgorithm>(algorithm);
  }
  TEngineSmallRows t;
  double findPlain = 0, firstTurn[2] = {0, 0};
  try {
    for (auto _ : State) t = EngineSmallRows(CipherFile(algorithm), kCipherRows, password);
    if (algorithm >= 0 && plain.Insert > 0) {
      const std::vector<int32_t> probes = Probes(kProbeCount, kCipherRows);
      // Both tables stay open from turn to turn, as a table in use does:
      // the first turn finds on files just opened, with empty caches.
      TEngineTable tables[2];
      tables[0].Open(CipherFile(-1));
      tables[1].Open(CipherFile(algorithm), password);
      double best[2] = {0, 0};
      for (int32_t turn = 0; turn < kCipherFindTurns; ++turn) {
        for (int side = 0; side < 2; ++side) {
          const double us = EngineFinds(tables[side], probes);
          if (turn == 0) firstTurn[side] = us;
          best[side] = turn == 0 ? us : std::min(best[side], us);
        }
        if (best[1] * static_cast<double>(probes.size()) > 500000) break;  // over half a second a turn
      }
      findPlain = best[0];
      t.Find = best[1];
    }
  } catch (const std::exception& e) {
    State.SkipWithError(e.what());
    return;
  }
  if (algorithm < 0) plain = t;
  State.counters["insert_us"] = t.Insert;
  State.counters["find_us"] = t.Find;
  if (plain.Insert > 0) {
    State.counters["insert/plain"] = t.Insert / plain.Insert;
    if (algorithm >= 0) {
      State.counters["find_plain_us"] = findPlain;
      State.counters["find/plain"] = t.Find / findPlain;
      if (firstTurn[0] > 0) State.counters["first_turn_find/plain"] = firstTurn[1] / firstTurn[0];
    }
  }
}

// In this order: the later steps read what Insert wrote.
BENCHMARK(BM_DiskVsSQLite_Insert)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiskVsSQLite_ReadByRecNo)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiskVsSQLite_FindKey)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiskVsSQLite_ReopenCount)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiskVsSQLite_NoteSave)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiskVsSQLite_Growth)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
// Plain first: the others are compared with it.
BENCHMARK(BM_DiskCipher)->DenseRange(-1, 7)->Iterations(1)->Unit(benchmark::kMillisecond);
