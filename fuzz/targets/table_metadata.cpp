// Fuzz target: the metadata file (field, index and constraint definitions and
// the roots of the record-page and BLOB-page indexes) and the MostUpdated file
// (last autoincrement values, table state, record count) of a disk table,
// made of arbitrary bytes and loaded by the table layer as it opens the
// table. A database made by the engine is copied for each input; the input's
// bytes become the content of one table's two files, committed, and the
// table is opened and its records walked. Each step either works or raises
// an engine error. What opens is saved by the table's managers, that form
// stored as the files' content and the table opened again: it must save the
// same bytes once more.
//
// Input layout:
//   0   1  table, taken modulo the number of tables (kTables below)
//   1   4  n, the size of the metadata content (cut to the bytes there are)
//   5   n  the metadata file's content (uncompressed)
//   5+n .. the MostUpdated file's content
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "engine/codecs/KDRCompressionStreams.h"
#include "engine/dataset/KDRLocalEngineTestUtil.h"
#include "engine/tables/KDRBTreeRecordIndex.h"
#include "engine/tables/KDRBaseConstraintManager.h"
#include "engine/tables/KDRBaseFieldManager.h"
#include "engine/tables/KDRBaseIndexManager.h"
#include "platform/AnsiText.h"

using namespace kdr;
using qbxfuzz::Bytes;
using qbxfuzz::ReadFileBytes;
using qbxfuzz::WriteFileBytes;
using qbxfuzz::Check;
using qbxfuzz::EngineAccepts;
using TDiskCursor = localtest::TTableCursor;
using TDiskSession = localtest::TFileSession;

namespace {

constexpr uint16_t kPageSize = 512;
constexpr int32_t kEngineSession = -2;
const char* const kTables[] = {"notes", "numbers"};
constexpr int64_t kRecordLimit = 32;

// The database every input starts from: "notes" (an autoincrement key with a
// primary index, a title with a default, a NOT NULL constraint and a unique
// index, a zlib BLOB) and "numbers" (one integer and one double field, no
// index, no BLOB), a few records each.
Bytes MakeTemplate(const std::string& FileName) {
  std::remove(FileName.c_str());
  TDiskSession session(FileName, false, {}, kPageSize);
  session.CreateDatabase();
  session.SetConnected(true);
  {
    TKDRFieldDefs fields;
    TKDRFieldDef* id = fields.AddCreated();
    id->SetName("ID");
    id->SetFieldDefDataType(aftAutoIncInteger, 0);
    TKDRFieldDef* title = fields.AddCreated();
    title->SetName("Title");
    title->SetFieldDefDataType(aftWideString, 16);
    title->GetDefaultValue()->SetAsWideString(u"untitled");
    TKDRFieldDef* body = fields.AddCreated();
    body->SetName("Body");
    body->SetFieldDefDataType(aftBlob, 0);
    body->SetBLOBCompressionAlgorithm(acaZLIB);
    body->SetBLOBCompressionMode(6);
    body->SetBLOBBlockSize(1024);
    TKDRIndexDefs indexes;
    TKDRIndexDef* primary = indexes.AddCreated();
    primary->SetName("Primary");
    primary->SetPrimary(true);
    primary->SetUnique(true);
    primary->AssignByNames({"ID"}, {"ASC"}, {""});
    TKDRIndexDef* byTitle = indexes.AddCreated();
    byTitle->SetName("ByTitle");
    byTitle->SetUnique(true);
    byTitle->AssignByNames({"Title"}, {"DESC"}, {"NO_CASE"});
    TKDRConstraintDefs constraints;
    TKDRConstraintDefNotNull* notNull = constraints.AddNotNull();
    notNull->SetName("NN_Title");
    notNull->SetNames("Title", "notes", "");
    TDiskCursor creator(&session, "notes");
    creator.CreateTable(&fields, &indexes, &constraints);
  }
  {
    TKDRFieldDefs fields;
    TKDRFieldDef* count = fields.AddCreated();
    count->SetName("Count");
    count->SetFieldDefDataType(aftInteger, 0);
    TKDRFieldDef* value = fields.AddCreated();
    value->SetName("Value");
    value->SetFieldDefDataType(aftDouble, 0);
    TDiskCursor creator(&session, "numbers");
    creator.CreateTable(&fields, nullptr, nullptr);
  }
  {
    TDiskCursor c(&session, "notes");
    c.Open();
    for (int k = 0; k < 3; ++k) {
      c.NewRecord();
      c.SetWide(1, u"note " + plat::AnsiToWide(plat::Utf8ToAnsi(std::to_string(k))));
      if (k > 0) c.WriteBlob(2, std::vector<uint8_t>(static_cast<size_t>(300 * k), static_cast<uint8_t>('a' + k)));
      if (!c.Post(true)) qbxfuzz::Fail("a template record is not stored");
    }
    c.CloseTable();
  }
  {
    TDiskCursor c(&session, "numbers");
    c.Open();
    for (int k = 0; k < 3; ++k) {
      c.NewRecord();
      c.SetInt(0, k * 7);
      if (!c.Post(true)) qbxfuzz::Fail("a template record is not stored");
    }
    c.CloseTable();
  }
  session.SetConnected(false);
  return ReadFileBytes(FileName);
}

const Bytes& Template() {
  static const Bytes bytes = MakeTemplate(qbxfuzz::PrivateFolder() + "/metadata-template");
  return bytes;
}

// The table's two files given new content in one commit.
bool StoreFiles(TDiskSession& Session, const std::string& Table, const Bytes& Metadata, const Bytes& MostUpdated) {
  TKDRDiskDatabaseData* database = Session.Database();
  TKDRDiskPageManager* pages = database->GetDiskPageManager();
  int32_t id = 0, metadataPageNo = -1, mostUpdatedPageNo = -1, locksPageNo = -1;
  database->GetTableFilePages(plat::Utf8ToAnsi(Table), id, metadataPageNo, mostUpdatedPageNo, locksPageNo);
  TKDRInternalDBTransactedAccessFile metadata(pages, ptTableMetaData);
  metadata.OpenFile(metadataPageNo);
  metadata.WriteFile(kEngineSession, Metadata.data(), static_cast<int32_t>(Metadata.size()), acaNone, 0);
  TKDRInternalDBTransactedAccessFile mostUpdated(pages, ptTableMostUpdated);
  mostUpdated.OpenFile(mostUpdatedPageNo);
  mostUpdated.WriteFile(kEngineSession, MostUpdated.data(), static_cast<int32_t>(MostUpdated.size()), acaNone, 0);
  pages->ApplyChanges(kEngineSession);
  return true;
}

struct TSavedForms {
  Bytes Metadata;
  Bytes MostUpdated;
};

// The two files' content as the open table's managers save it.
TSavedForms SaveForms(TKDRDiskTableData& Table) {
  TSavedForms forms;
  TKDRMemoryStream stream;
  Table.GetFieldManager()->SaveMetadata(stream);
  Table.GetIndexManager()->SaveMetadata(stream);
  Table.GetConstraintManager()->SaveMetadata(stream);
  Table.GetDiskRecordManager()->SaveMetadata(stream);
  Table.GetBlobManager()->SaveMetadata(stream);
  const uint8_t* bytes = static_cast<const uint8_t*>(stream.GetBuffer());
  forms.Metadata.assign(bytes, bytes + stream.GetSize());
  const int32_t size = 32 * Table.GetFieldManager()->GetFieldDefs()->GetCount() + 32;
  forms.MostUpdated.assign(static_cast<size_t>(size), 0);
  int32_t offset = 0;
  Table.GetFieldManager()->SaveMostUpdated(forms.MostUpdated.data(), size, offset);
  Table.GetDiskRecordManager()->SaveMostUpdated(forms.MostUpdated.data(), size, offset);
  forms.MostUpdated.resize(static_cast<size_t>(offset));
  return forms;
}

// Opens the table, walks some records and gives the saved forms; false when
// the opening raised an engine error.
bool OpenAndSave(TDiskSession& Session, const std::string& Table, TSavedForms& Forms) {
  TDiskCursor cursor(&Session, Table);
  if (!EngineAccepts([&] { cursor.Open(); })) return false;
  cursor.FirstPosition = true;
  for (int64_t n = 0; n < kRecordLimit; ++n) {
    TKDRGetRecordResult result = grrError;
    if (!EngineAccepts([&] { result = cursor.GetRecordBuffer(grmNext); }) || result != grrOK) break;
  }
  const bool saved = EngineAccepts([&] { Forms = SaveForms(*cursor.Table()); });
  EngineAccepts([&] { cursor.CloseTable(); });
  return saved;
}

}  // namespace

QBX_FUZZ_TARGET() {
  localtest::StartEngine();
  qbxfuzz::TFuzzReader in(Data, Size);
  const std::string table = kTables[in.U8() % std::size(kTables)];
  const size_t metadataSize = std::min<size_t>(in.U32(), in.RestSize());
  const Bytes metadata(in.RestData(), in.RestData() + metadataSize);
  const Bytes mostUpdated(in.RestData() + metadataSize, in.RestData() + in.RestSize());

  const std::string file = qbxfuzz::PrivateFolder() + "/metadata";
  WriteFileBytes(file, Template());
  {
    TDiskSession session(file, false, {}, kPageSize);
    session.SetConnected(true);
    StoreFiles(session, table, metadata, mostUpdated);
    TSavedForms first;
    if (OpenAndSave(session, table, first)) {
      // The forms saved, stored and loaded again, save as they were.
      StoreFiles(session, table, first.Metadata, first.MostUpdated);
      TSavedForms second;
      Check(OpenAndSave(session, table, second), "a table whose metadata was saved by its managers opens again");
      Check(second.Metadata == first.Metadata, "saved metadata loads and saves the same bytes");
      Check(second.MostUpdated == first.MostUpdated, "a saved MostUpdated file loads and saves the same bytes");
    }
    session.SetConnected(false);
  }
  Check(localtest::OnlyBuiltInDatabasesListed(),
        "the database core leaves the shared list once its session is disconnected");
  return 0;
}

QBX_FUZZ_SEEDS(table_metadata) {
  localtest::StartEngine();
  const std::string file = qbxfuzz::PrivateFolder() + "/seed-metadata";
  WriteFileBytes(file, Template());
  TDiskSession session(file, false, {}, kPageSize);
  session.SetConnected(true);
  for (uint8_t t = 0; t < std::size(kTables); ++t) {
    TSavedForms forms;
    if (!OpenAndSave(session, kTables[t], forms)) qbxfuzz::Fail("a template table does not open");
    qbxfuzz::TFuzzWriter w;
    w.U8(t).U32(static_cast<uint32_t>(forms.Metadata.size())).Append(forms.Metadata).Append(forms.MostUpdated);
    Seeds.Add(kTables[t], w.Result());
  }
  session.SetConnected(false);
}
