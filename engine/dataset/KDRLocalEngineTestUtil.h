// Test utilities over the engine's real handles: the engine started once per
// process, a local session on a database file, and a local cursor driven the
// way the dataset components drive it (record, edit and key buffers of its
// own, the record id written into the buffer after each read, BLOB values
// through the cursor's BLOB streams, record changes reported by FErrorCode),
// the damage of a table's first record page, and builders of field and index
// definitions.
#pragma once

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/dataset/KDRLocalEngineCursor.h"
#include "engine/dataset/KDRLocalEngineSession.h"
#include "engine/dataset/KDRLocalEngineStart.h"
#include "engine/foundation/KDRBaseDefLists.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/storage/KDRPage.h"
#include "engine/tables/KDRBaseDatabase.h"
#include "engine/tables/KDRDiskDatabase.h"
#include "engine/tables/KDRMemEngine.h"
#include "engine/tables/KDRTempEngine.h"
#include "engine/storage/KDRDiskFilePageManager.h"
#include "engine/tables/KDRDiskRecordManager.h"
#include "engine/tables/KDRDiskTable.h"

namespace kdr::localtest {

// Starts the engine once per process and registers its routines again, as a
// test before may have installed stand-ins of its own.
inline void StartEngine() {
  KDRStartEngine();
  KDRRegisterLocalEngineServices();
}

// Whether the shared list holds the built-in databases and nothing else (no
// core of a file is left once its sessions are gone).
inline bool OnlyBuiltInDatabasesListed() {
  for (TKDRDatabaseData* item : KDRSharedDatabaseDataList->GetItems())
    if (item != KDRMemoryDatabase && item != KDRTemporaryDatabase) return false;
  return true;
}

// The code of the engine error a call raises; 0 when none.
template <class F>
int32_t RaisedCode(F&& Call) {
  try {
    Call();
  } catch (const EKDRException& e) {
    return e.NativeError;
  }
  return 0;
}

// A local session on one database file, with the settings a database
// component gives it: 8 pages per extent and 16 connections for a new file.
class TFileSession : public TKDRLocalSession {
public:
  explicit TFileSession(std::string FileName, bool MultiUser = false, TKDRPassword Password = {},
                        int32_t PageSize = 4096) {
    FDatabaseFileName = std::move(FileName);
    FDatabaseName = FDatabaseFileName;
    FMultiUser = MultiUser;
    FPassword = std::move(Password);
    FPageSize = PageSize;
    FPageCountInExtent = 8;
    FMaxSessionCount = 16;
  }
  TKDRDiskDatabaseData* Database() const { return GetDiskDatabaseData(); }
};

// A local cursor on one table, with the buffers a dataset would give it.
class TTableCursor : public TKDRLocalCursor {
public:
  TTableCursor() = default;
  TTableCursor(TKDRBaseSession* Session, std::string TableName) {
    FSession = Session;
    FTableName = std::move(TableName);
  }
  ~TTableCursor() override {
    try {
      CloseTable();
    } catch (const std::exception&) {
      // The cursor's own destructor tells it.
    }
  }

  TKDRDiskDatabaseData* Database() const { return dynamic_cast<TKDRLocalSession*>(FSession)->GetDiskDatabaseData(); }
  TKDRDiskTableData* Table() const { return GetDiskTableData(); }
  int32_t Session() const { return FSession->GetSessionID(); }

  // Opens the table with its field definitions and buffers.
  void Open(bool Exclusive = false) {
    FExclusive = Exclusive;
    OpenTableByFieldDefs(nullptr, nullptr, nullptr);
    try {
      InternalInitFieldDefs();
      FCurrentRecordBuffer = AllocateRecordBuffer();
      FEditRecordBuffer = AllocateRecordBuffer();
      FKeyBuffer = AllocateRecordBuffer();
    } catch (...) {
      CloseTable();
      throw;
    }
  }
  // The buffers' BLOB caches go with the buffers, before the table closes.
  void CloseTable() override {
    if (FTableData != nullptr) ClearBLOBStreams(false);
    FreeRecordBuffer(FCurrentRecordBuffer);
    FreeRecordBuffer(FEditRecordBuffer);
    FreeRecordBuffer(FKeyBuffer);
    TKDRLocalCursor::CloseTable();
  }

  // --- reading -------------------------------------------------------------------------

  // A read as the dataset makes it: the record id goes into the buffer; a
  // record that cannot be read is 10026 "Cannot retrieve record".
  TKDRGetRecordResult Fetch(TKDRGetRecordMode Mode) {
    const TKDRGetRecordResult result = GetRecordBuffer(Mode);
    if (result == grrError) throw EKDRException(10026, "Cannot retrieve record");
    if (result == grrOK) {
      le::StoreI32(FCurrentRecordBuffer + FBookmarkOffset, CurrentRecordID.PageNo);
      le::Store16(FCurrentRecordBuffer + FBookmarkOffset + 4, CurrentRecordID.PageItemNo);
      FCurrentRecordBuffer[FBookmarkOffset + 6] = 0;
    }
    return result;
  }
  // Positions on record number RecNo and reads it.
  void GoToRecNo(int64_t RecNo) {
    SetRecNo(RecNo);
    if (Fetch(grmCurrent) != grrOK) throw std::runtime_error("no record at record number " + std::to_string(RecNo));
  }
  void UseIndex(const std::string& Name) {
    SetIndexName(Name);
    FirstPosition = true;
    LastPosition = false;
  }
  // Finds the key written into the key buffer over the index's first column
  // and reads the record found.
  bool FindFirstKey(TKDRSearchCondition SearchCondition) {
    FKeyFieldCount = 1;
    if (!FindKey(SearchCondition)) return false;
    return Fetch(grmCurrent) == grrOK;
  }
  bool FindInt(int32_t FieldNo, int32_t Value) {
    InternalInitKeyBuffer(FKeyBuffer);
    SetFieldData(FieldNo, &Value, FKeyBuffer);
    return FindFirstKey(TKDRSearchCondition::scEqual);
  }
  // The field's values of every record in the cursor's order.
  std::vector<int32_t> AllInts(int32_t FieldNo) {
    std::vector<int32_t> values;
    InternalFirst();
    while (Fetch(grmNext) == grrOK) values.push_back(GetInt(FieldNo));
    return values;
  }
  int32_t GetInt(int32_t FieldNo) const {
    int32_t value = -1;
    return GetFieldData(FieldNo, &value, FCurrentRecordBuffer) ? value : -1;
  }
  std::u16string GetWide(int32_t FieldNo) const {
    const TKDRFieldDef* def = FFieldDefs->GetDef(FieldNo);
    std::vector<char16_t> slot(static_cast<size_t>(def->GetMemoryDataSize() / 2) + 1, u'\0');
    if (!GetFieldData(FieldNo, slot.data(), FCurrentRecordBuffer)) return {};
    return std::u16string(slot.data());
  }
  // The value of a BLOB field of the current record, read through a stream.
  std::vector<uint8_t> ReadBlob(int32_t FieldNo) {
    std::vector<uint8_t> bytes;
    TKDRStream* stream = InternalCreateBlobStream(false, false, FieldNo, bomRead, true);
    if (stream == nullptr) throw std::runtime_error("no BLOB stream");
    try {
      bytes.resize(static_cast<size_t>(stream->GetSize()));
      stream->SetPosition(0);
      size_t done = 0;
      while (done < bytes.size()) {
        const int32_t n = stream->Read(bytes.data() + done, static_cast<int32_t>(bytes.size() - done));
        if (n <= 0) throw std::runtime_error("the BLOB stream ended before its size");
        done += static_cast<size_t>(n);
      }
    } catch (...) {
      InternalCloseBLOB(FieldNo);
      throw;
    }
    InternalCloseBLOB(FieldNo);
    return bytes;
  }

  // --- writing -------------------------------------------------------------------------

  void NewRecord() { InternalInitRecord(FCurrentRecordBuffer, true); }
  // Starts editing the current record; false with the code in FErrorCode.
  bool Edit() {
    std::memcpy(FEditRecordBuffer, FCurrentRecordBuffer, static_cast<size_t>(FRecordSize));
    InternalEdit();
    return FErrorCode == 0;
  }
  void SetInt(int32_t FieldNo, int32_t Value) { SetFieldData(FieldNo, &Value, FCurrentRecordBuffer); }
  void SetWide(int32_t FieldNo, const std::u16string& Value) {
    const TKDRFieldDef* def = FFieldDefs->GetDef(FieldNo);
    std::vector<char16_t> slot(static_cast<size_t>(def->GetMemoryDataSize() / 2), u'\0');
    std::memcpy(slot.data(), Value.data(), std::min(Value.size(), slot.size() - 1) * 2);
    SetFieldData(FieldNo, slot.data(), FCurrentRecordBuffer);
  }
  // Writes the bytes through a BLOB stream into the current record.
  void WriteBlob(int32_t FieldNo, const std::vector<uint8_t>& Bytes) {
    TKDRStream* stream = InternalCreateBlobStream(true, false, FieldNo, bomWrite, false);
    if (stream == nullptr) throw std::runtime_error("no BLOB stream");
    size_t done = 0;
    while (done < Bytes.size()) {
      const int32_t chunk = static_cast<int32_t>(std::min<size_t>(65536, Bytes.size() - done));
      if (stream->Write(Bytes.data() + done, chunk) != chunk)
        throw std::runtime_error("the BLOB stream took fewer bytes than given");
      done += static_cast<size_t>(chunk);
    }
    // An empty value is written too: it makes the field null.
    stream->SetModified(true);
    InternalCloseBLOB(FieldNo);
  }
  // Posts the pending insert or edit; false with the code in FErrorCode.
  bool Post(bool ToInsert) {
    InternalPost(ToInsert);
    return FErrorCode == 0;
  }
  bool Delete() {
    InternalDelete();
    return FErrorCode == 0;
  }
  void Cancel(bool ToInsert) { InternalCancel(ToInsert); }
};

// Makes the first (Last: the last) record page of TableName in the database file FileName
// (single-user, no session open on it) name another object than its table:
// the owner id at byte 22 of the page header. Reading that page then fails.
inline void DamageRecordPage(const std::string& FileName, const std::string& TableName, bool Last) {
  int32_t firstPage = -1;
  int64_t pageOffset = 0;
  {
    TFileSession session(FileName);
    session.SetConnected(true);
    TTableCursor c(&session, TableName);
    c.Open();
    auto* pageIndex = c.Table()->GetDiskRecordManager()->GetRecordPageIndex();
    if (!(Last ? pageIndex->GetLastRecordPage(c.Session(), firstPage)
               : pageIndex->GetFirstRecordPage(c.Session(), firstPage)))
      throw std::runtime_error("table " + TableName + " has no record page");
    const TKDRDiskPageManager* pages = c.Database()->GetDiskPageManager();
    pageOffset = pages->GetOffsetToFirstPage() + static_cast<int64_t>(firstPage) * pages->GetPageSize();
  }
  std::fstream f(FileName, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(pageOffset + 22);
  const char other[4] = {0x7f, 0, 0, 0};
  f.write(other, 4);
  if (!f) throw std::runtime_error("cannot damage " + FileName);
}

inline void DamageFirstRecordPage(const std::string& FileName, const std::string& TableName) {
  DamageRecordPage(FileName, TableName, false);
}

// --- definition builders --------------------------------------------------------------

inline TKDRFieldDef* AddFieldDef(TKDRFieldDefs& Fields, const std::string& Name, TKDRAdvancedFieldType Type,
                                 int32_t Size = 0) {
  TKDRFieldDef* def = Fields.AddCreated();
  def->SetName(Name);
  def->SetFieldDefDataType(Type, Size);
  return def;
}
inline TKDRFieldDef* AddBlobFieldDef(TKDRFieldDefs& Fields, const std::string& Name,
                                     TKDRCompressionAlgorithm Algorithm, uint8_t Mode, int32_t BlockSize) {
  TKDRFieldDef* def = AddFieldDef(Fields, Name, aftBlob);
  def->SetBLOBCompressionAlgorithm(Algorithm);
  def->SetBLOBCompressionMode(Mode);
  def->SetBLOBBlockSize(BlockSize);
  return def;
}
// An index over one column; a primary index is unique too.
inline TKDRIndexDef* AddIndexDef(TKDRIndexDefs& Indexes, const std::string& Name, const std::string& FieldName,
                                 int32_t MaxIndexedSize, bool Primary = false) {
  TKDRIndexDef* def = Indexes.AddCreated();
  def->SetName(Name);
  if (Primary) {
    def->SetPrimary(true);
    def->SetUnique(true);
  }
  def->SetColumnCount(1);
  def->GetIndexColumn(0)->SetFieldName(FieldName);
  def->GetIndexColumn(0)->SetMaxIndexedSize(MaxIndexedSize);
  return def;
}

}  // namespace kdr::localtest
