// Fuzz target: a database file made of arbitrary bytes, opened through the
// disk database and disk table layer the way the dataset layer opens it, and
// read as far as it goes: every table of the table list opened, every record
// walked forward and backward in physical order and reached by its record
// number, each field read and each BLOB read whole through its BLOB stream
// (and once more from its middle), then every index walked and checked, and
// the record-page index validated. The file is opened read-only once and
// then writable in single-user mode (which writes the session slot). Each step
// either works or raises an engine error; anything else is a finding, and
// so is a database core left in the process's shared list once its session
// is gone (the next input would find it).
//
// Input: the whole file. The seeds are databases made by the engine: one
// table of an integer key, a wide string and a bzip2 and a zlib BLOB field in
// small blocks, with a primary and a secondary index and a few records
// whose BLOBs are empty, small, several pages and several blocks long;
// plain and enciphered under kPassword.
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "engine/dataset/KDRLocalEngineTestUtil.h"
#include "engine/tables/KDRBTreeRecordIndex.h"
#include "engine/tables/KDRBaseConstraintManager.h"
#include "engine/tables/KDRBaseFieldManager.h"
#include "engine/tables/KDRBaseIndexManager.h"
#include "platform/AnsiText.h"

using namespace kdr;
using qbxfuzz::Bytes;
using qbxfuzz::kPassword;
using qbxfuzz::ReadFileBytes;
using qbxfuzz::WriteFileBytes;
using qbxfuzz::Check;
using qbxfuzz::EngineAccepts;
using TDiskCursor = localtest::TTableCursor;
using TDiskSession = localtest::TFileSession;

namespace {

constexpr uint16_t kPageSize = 512;
// The most tables, records per walk and BLOB bytes read per value in one
// opening: enough for every seed, and a damaged count cannot make a run long.
constexpr size_t kTableLimit = 8;
constexpr int64_t kRecordLimit = 64;
constexpr int64_t kBlobByteLimit = 1 << 20;

TKDRPassword Password() { return {kPassword, TKDRCryptoAlgorithm::craRijndael_128}; }

// Reads the BLOB of field FieldNo of the cursor's record through a BLOB
// stream: whole (up to kBlobByteLimit bytes), then from its middle.
void ReadBlob(TDiskCursor& Cursor, int32_t FieldNo) {
  TKDRDiskTableData* table = Cursor.Table();
  EngineAccepts([&] {
    std::unique_ptr<TKDRStream> stream = table->InternalCreateBlobStream(&Cursor, false, FieldNo, bomRead);
    const int64_t size = stream->GetSize();
    Check(size >= 0, "a BLOB stream has no negative size");
    std::vector<uint8_t> chunk(4096);
    stream->SetPosition(0);
    int64_t done = 0;
    while (done < std::min(size, kBlobByteLimit)) {
      const int32_t n = stream->Read(chunk.data(), static_cast<int32_t>(chunk.size()));
      Check(n > 0 && n <= static_cast<int32_t>(chunk.size()), "a BLOB stream reads up to its size or raises");
      done += n;
    }
    if (size > 1) {
      stream->SetPosition(size / 2);
      const int32_t n = stream->Read(chunk.data(), static_cast<int32_t>(chunk.size()));
      Check(n > 0 && n <= size - size / 2, "a BLOB stream reads from its middle or raises");
    }
  });
  EngineAccepts([&] { table->ClearBLOBFieldInRecordBuffer(Cursor.FCurrentRecordBuffer, FieldNo); });
}

// Every field of the record the cursor has read.
void ReadRecord(TDiskCursor& Cursor) {
  TKDRFieldDefs* fields = Cursor.GetFieldDefs();
  for (int32_t i = 0; i < fields->GetCount(); ++i) {
    const TKDRFieldDef* def = fields->GetDef(i);
    if (IsBlobFieldType(def->GetBaseFieldType())) {
      ReadBlob(Cursor, i);
      continue;
    }
    std::vector<uint8_t> value(static_cast<size_t>(std::max(def->GetMemoryDataSize(), 0)) + 16);
    EngineAccepts([&] { (void)Cursor.GetFieldData(i, value.data(), Cursor.FCurrentRecordBuffer); });
  }
}

// Walks the records in the cursor's current order, from the first forward
// and from the last backward.
void WalkRecords(TDiskCursor& Cursor) {
  for (const TKDRGetRecordMode mode : {grmNext, grmPrior}) {
    Cursor.FirstPosition = mode == grmNext;
    Cursor.LastPosition = mode == grmPrior;
    for (int64_t n = 0; n < kRecordLimit; ++n) {
      TKDRGetRecordResult result = grrError;
      if (!EngineAccepts([&] { result = Cursor.GetRecordBuffer(mode); }) || result != grrOK) break;
      ReadRecord(Cursor);
    }
  }
}

void ReadTable(TDiskSession& Session, const std::string& Name) {
  TDiskCursor cursor(&Session, Name);
  if (!EngineAccepts([&] { cursor.Open(); })) return;
  TKDRDiskTableData* table = cursor.Table();
  WalkRecords(cursor);
  int64_t count = 0;
  if (EngineAccepts([&] { count = cursor.GetRecordCount(); })) {
    Check(count >= 0, "a record count is not negative");
    for (int64_t recNo = 1; recNo <= std::min(count, kRecordLimit); ++recNo)
      EngineAccepts([&] {
        table->SetRecNo(&cursor, recNo);
        if (cursor.GetRecordBuffer(grmCurrent) == grrOK) ReadRecord(cursor);
      });
  }
  std::vector<std::string> indexNames;
  std::vector<int32_t> indexIDs;
  TKDRIndexDefs* indexes = table->GetIndexManager()->GetIndexDefs();
  for (int32_t i = 0; i < indexes->GetCount(); ++i) {
    indexNames.push_back(indexes->GetDef(i)->GetName());
    indexIDs.push_back(indexes->GetDef(i)->GetObjectID());
  }
  for (size_t i = 0; i < indexNames.size(); ++i) {
    if (!EngineAccepts([&] { cursor.UseIndex(indexNames[i]); })) continue;
    WalkRecords(cursor);
    EngineAccepts([&] {
      auto* index = static_cast<TKDRBTreeRecordIndex*>(table->GetIndexManager()->OpenIndex(indexIDs[i]));
      if (index) index->CheckIntegrity(cursor.Session());
    });
  }
  EngineAccepts([&] { cursor.UseIndex(""); });
  EngineAccepts([&] { table->GetDiskRecordManager()->ValidateRecordPageIndex(cursor.Session()); });
  EngineAccepts([&] { cursor.CloseTable(); });
}

// One opening of the file: every table read, then the session disconnected.
void ReadDatabase(const std::string& FileName, bool ReadOnly) {
  if (ReadOnly) {
    // The session finds this core by the file name and connects to it, so
    // the file opens read-only.
    auto* database = new TKDRDiskDatabaseData();
    database->SetDatabaseName(FileName);
    database->SetMaxSessionCount(16);
    database->SetPassword(Password());
    database->SetPageSize(kPageSize);
    database->SetPageCountInExtent(8);
    database->SetReadOnly(true);
    KDRSharedDatabaseDataList->Add(database);
  }
  {
    TDiskSession session(FileName, false, Password(), kPageSize);
    if (EngineAccepts([&] { session.SetConnected(true); })) {
      std::vector<std::string> tables;
      if (EngineAccepts([&] { session.GetTablesList(tables); }))
        for (size_t i = 0; i < std::min(tables.size(), kTableLimit); ++i) ReadTable(session, tables[i]);
      EngineAccepts([&] { session.SetConnected(false); });
    }
  }
  Check(localtest::OnlyBuiltInDatabasesListed(),
        "the database core leaves the shared list once its session is disconnected");
}

}  // namespace

QBX_FUZZ_TARGET() {
  localtest::StartEngine();
  const std::string file = qbxfuzz::PrivateFolder() + "/tables";
  for (const bool readOnly : {true, false}) {
    WriteFileBytes(file, Data, Size);
    ReadDatabase(file, readOnly);
  }
  return 0;
}

QBX_FUZZ_SEEDS(database_tables) {
  localtest::StartEngine();
  const std::string file = qbxfuzz::PrivateFolder() + "/seed-tables";
  constexpr int32_t IdxField = 0, NameField = 1, BzipField = 2, ZlibField = 3;
  // BLOB k of a record: empty, a short text, or bytes that hardly compress
  // over several pages and (bzip2 in 1,024-byte blocks) several blocks.
  auto blobOf = [](int32_t k, size_t Size) {
    std::vector<uint8_t> bytes(Size);
    uint32_t x = static_cast<uint32_t>(k) * 2654435761u + 12345;
    for (size_t i = 0; i < Size; ++i) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      bytes[i] = k % 2 ? static_cast<uint8_t>("a quill, a box and a note; "[x % 27]) : static_cast<uint8_t>(x >> 8);
    }
    return bytes;
  };
  auto makeDatabase = [&](bool Enciphered) {
    std::remove(file.c_str());
    TDiskSession session(file, false, Enciphered ? Password() : TKDRPassword{}, kPageSize);
    session.CreateDatabase();
    session.SetConnected(true);
    {
      TKDRFieldDefs fields;
      localtest::AddFieldDef(fields, "Idx", aftInteger);
      localtest::AddFieldDef(fields, "Name", aftWideString, 12);
      localtest::AddBlobFieldDef(fields, "Packed", acaBZIP, 1, 1024);
      localtest::AddBlobFieldDef(fields, "Deflated", acaZLIB, 6, 1024);
      TKDRIndexDefs indexes;
      localtest::AddIndexDef(indexes, "Primary", "Idx", 20, true);
      localtest::AddIndexDef(indexes, "ByName", "Name", 20);
      TDiskCursor creator(&session, "notes");
      creator.CreateTable(&fields, &indexes, nullptr);
    }
    TDiskCursor c(&session, "notes");
    c.Open();
    const size_t bzipSizes[] = {0, 40, 2600, 0};
    const size_t zlibSizes[] = {30, 0, 700, 1500};
    for (int32_t k = 0; k < 4; ++k) {
      c.NewRecord();
      c.SetInt(IdxField, k + 1);
      c.SetWide(NameField, u"note " + plat::AnsiToWide(plat::Utf8ToAnsi(std::to_string(4 - k))));
      if (bzipSizes[k]) c.WriteBlob(BzipField, blobOf(k, bzipSizes[k]));
      if (zlibSizes[k]) c.WriteBlob(ZlibField, blobOf(k + 1, zlibSizes[k]));
      if (!c.Post(true)) qbxfuzz::Fail("a seed record is not stored");
    }
    c.CloseTable();
    session.SetConnected(false);
    return ReadFileBytes(file);
  };
  Seeds.Add("plain-notes", makeDatabase(false));
  Seeds.Add("enciphered-notes", makeDatabase(true));
}
