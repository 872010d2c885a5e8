// Copying a note base by the query, as the application copies a base and
// makes its backups, beside the table component's CopyTable of the same
// tables. The source is an enciphered base (AES-128) made once through the
// application's own table definitions: 10,000 notes with bodies of about
// 2 KB (bzip2 at mode 7), 500 attachments of 20 KB (mode 9), the "config"
// record and 20 icons.
//
// Each run copies into a new empty file of the same settings, made untimed.
// The query side sends "SELECT * INTO <t> FROM '<file>'.<t> PASSWORD :pw"
// for each of the four tables through one query on the new base; the
// CopyTable side copies each table into the new file, without indexes as
// the query does. The run fails when a copy misses records or when the
// query takes more than 1.5 times as long as CopyTable. Counters: query_ms,
// copytable_ms and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/notebase/NoteBaseSchema.h"
#include "bench/BenchTempFolder.h"
#include "engine/dataset/KDRLocalEngineTestUtil.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRMainSession.h"
#include "engine/dataset/KDRQuery.h"
#include "engine/dataset/KDRTable.h"
#include "platform/SysUtils.h"
#include "platform/WideText.h"

namespace {

constexpr int32_t kNotes = 10000;
constexpr int32_t kAttachments = 500;
constexpr int32_t kIcons = 20;
constexpr double kMaxRatio = 1.5;
const char* const kPassword = "bench pass";
const std::vector<std::string> kTables = {"data", "config", "attach", "icons"};

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point Start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}

// Size bytes of text-like content that compresses as notes do.
std::string Content(size_t Size, int32_t K) {
  static const char* const words[] = {"note ", "tree ", "branch ", "meeting ", "idea ", "list ", "todo ", "link "};
  std::string s;
  for (int32_t i = 0; s.size() < Size; ++i) s += words[size_t(K * 7 + i * 3 + i / 5) % 8] + std::to_string(K + i);
  s.resize(Size);
  return s;
}

void WriteBlob(kdr::TKDRTable& Table, const std::string& Field, const std::string& Bytes) {
  auto s = Table.CreateBlobStream(Table.FieldByName(Field), plat::TBlobStreamMode::bmWrite);
  if (s->Write(Bytes.data(), int32_t(Bytes.size())) != int32_t(Bytes.size())) throw std::runtime_error("blob write");
}

std::unique_ptr<kdr::TKDRDatabase> NewDatabase(const std::string& Name, const std::string& File) {
  auto db = std::make_unique<kdr::TKDRDatabase>();
  db->SetDatabaseName(Name);
  db->SetDatabaseFileName(File);
  db->SetPassword(kPassword);
  db->SetCryptoAlgorithm(kdr::TKDRCryptoAlgorithm::craRijndael_128);
  db->SetSilentMode(true);
  return db;
}

std::unique_ptr<kdr::TKDRTable> NewTable(const std::string& Database, const std::string& Name) {
  auto t = std::make_unique<kdr::TKDRTable>();
  t->SetDatabaseName(Database);
  t->SetTableName(Name);
  return t;
}

// The source base, made once.
struct TSource {
  kdrbench::TempFolder Folder;
  std::string File = Folder / "source.vqx";

  TSource() {
    kdr::KDRStopEngine();
    kdr::KDRRegisterSessionComponents();
    kdr::localtest::StartEngine();
    auto db = NewDatabase("Source", File);
    db->CreateDatabase();
    db->Open();
    auto data = NewTable("Source", "data");
    auto config = NewTable("Source", "config");
    auto attach = NewTable("Source", "attach");
    auto icons = NewTable("Source", "icons");
    const qbx::TNoteBaseComponents base{db.get(), data.get(), config.get(), attach.get(), icons.get()};
    qbx::CreateDataTable(*data);
    qbx::CreateConfigTable(base, false);
    qbx::CreateAttachTable(base, false);
    qbx::CreateIconsTable(base, false);

    for (int32_t k = 1; k <= kNotes; ++k) {
      data->Append();
      data->FieldByName("Idx")->SetAsInteger(k);
      data->FieldByName("Level")->SetAsInteger(1 + k % 5);
      data->FieldByName("Name")->SetAsWideString(plat::Utf8ToWide("Note " + std::to_string(k)));
      data->FieldByName("Type")->SetAsInteger(1);
      data->FieldByName("Time")->SetAsDateTime(45000.0 + k / 100.0);
      WriteBlob(*data, "Data", Content(1500 + size_t(k % 1000), k));
      data->FieldByName("Tag")->SetAsInteger(k);
      data->Post();
    }
    for (int32_t a = 1; a <= kAttachments; ++a) {
      attach->Append();
      attach->FieldByName("Idx")->SetAsInteger(a);
      attach->FieldByName("Owner")->SetAsInteger(a * 17 % kNotes + 1);
      attach->FieldByName("FName")->SetAsWideString(plat::Utf8ToWide("file" + std::to_string(a) + ".txt"));
      attach->FieldByName("Size")->SetAsLargeInt(20480);
      WriteBlob(*attach, "Data", Content(20480, a));
      attach->Post();
    }
    for (int32_t i = 1; i <= kIcons; ++i) {
      icons->Append();
      icons->FieldByName("Idx")->SetAsInteger(i);
      WriteBlob(*icons, "Img", Content(1000, i));
      icons->Post();
    }
    for (auto* t : {data.get(), config.get(), attach.get(), icons.get()}) t->Close();
    db->Close();
  }
};

TSource& Source() {
  static TSource source;
  return source;
}

// A new empty base of the source's settings under File.
void MakeTarget(const std::string& File) {
  std::filesystem::remove(File);
  NewDatabase("maker", File)->CreateDatabase();
}

// Fails the run when table Name of File does not hold Count records.
void CheckCount(const std::string& File, const std::string& Name, int32_t Count) {
  auto db = NewDatabase("Check", File);
  db->Open();
  auto t = NewTable("Check", Name);
  t->Open();
  if (t->GetRecordCount() != Count)
    throw std::runtime_error(Name + " holds " + std::to_string(t->GetRecordCount()) + " records");
}

void CheckCopy(const std::string& File) {
  CheckCount(File, "data", kNotes);
  CheckCount(File, "config", 1);
  CheckCount(File, "attach", kAttachments);
  CheckCount(File, "icons", kIcons);
}

void BM_CopyBaseByQueryVsCopyTable(benchmark::State& State) {
  TSource& source = Source();
  const std::string byQuery = source.Folder / "query copy.vqx";
  const std::string byTable = source.Folder / "table copy.vqx";
  double queryMs = 0, tableMs = 0;
  for (auto _ : State) {
    State.PauseTiming();
    MakeTarget(byQuery);
    MakeTarget(byTable);
    State.ResumeTiming();

    auto start = Clock::now();
    {
      auto target = NewDatabase("temp_db", byQuery);
      target->Open();
      kdr::TKDRQuery query;
      query.SetDatabaseName("temp_db");
      for (const std::string& table : kTables) {
        query.SetSQLText("SELECT * INTO " + table + " FROM " + plat::QuotedStr(source.File) + "." + table +
                         " PASSWORD :pw");
        query.ParamByName("pw").SetAsString(kPassword);
        query.ExecSQL();
      }
    }
    queryMs += MsSince(start);

    start = Clock::now();
    {
      auto db = NewDatabase("Source", source.File);
      db->Open();
      for (const std::string& table : kTables) {
        auto t = NewTable("Source", table);
        std::string log;
        bool go = true;
        if (!t->CopyTable(table, log, go, byTable, kPassword, false, true, false, 0, 100))
          throw std::runtime_error("CopyTable of " + table + ": " + log);
      }
    }
    tableMs += MsSince(start);

    State.PauseTiming();
    CheckCopy(byQuery);
    CheckCopy(byTable);
    State.ResumeTiming();
  }
  const double n = double(State.iterations());
  State.counters["query_ms"] = queryMs / n;
  State.counters["copytable_ms"] = tableMs / n;
  State.counters["ratio"] = queryMs / tableMs;
  if (queryMs > kMaxRatio * tableMs)
    State.SkipWithError(("the query copy takes " + std::to_string(queryMs / tableMs) + " times CopyTable").c_str());
}
BENCHMARK(BM_CopyBaseByQueryVsCopyTable)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
