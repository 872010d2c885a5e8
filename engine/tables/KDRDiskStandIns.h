// Stand-ins of the dataset layer over the disk table core, for the tests,
// the benchmarks and the fuzz targets (the dataset layer is built later): a
// local session that finds or makes the shared disk database core of its file
// and connects to it, and a local cursor that creates, opens, reads and posts
// through the disk table core the way the dataset layer does (table locks
// around posts in multi-user mode, BLOB values through BLOB streams), with the
// services the engine asks of that layer. A check that fails raises.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/codecs/KDRCompressedBLOB.h"
#include "engine/foundation/KDRBaseUtils.h"
#include "engine/foundation/KDRCursorTestUtil.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/foundation/KDRSessionServices.h"
#include "engine/tables/KDRBTreeRecordIndex.h"
#include "engine/tables/KDRBaseConstraintManager.h"
#include "engine/tables/KDRBaseDatabase.h"
#include "engine/tables/KDRBaseFieldManager.h"
#include "engine/tables/KDRBaseIndexManager.h"
#include "engine/tables/KDRBaseIndexPositionCache.h"
#include "engine/tables/KDRBaseRecordBitmap.h"
#include "engine/tables/KDRDiskDatabase.h"
#include "engine/tables/KDRDiskTable.h"
#include "engine/tables/KDRDiskTablesTestUtil.h"

namespace kdr::standin {

// A session of the dataset layer on one database file.
class TDiskSession : public TKDRBaseSession {
public:
  explicit TDiskSession(std::string FileName, bool MultiUser = false, TKDRPassword Password = {},
                        uint16_t PageSize = 4096) {
    FDatabaseFileName = std::move(FileName);
    FDatabaseName = FDatabaseFileName;
    FMultiUser = MultiUser;
    FPassword = std::move(Password);
    FPageSize = PageSize;
    FMaxSessionCount = 16;
  }
  ~TDiskSession() override {
    if (FConnected) SetConnected(false);
  }

  bool GetConnected() override { return FConnected; }
  // Connecting finds the process's core of the file or makes one.
  void SetConnected(bool Value) override {
    if (Value == FConnected) return;
    if (!Value) {
      TKDRDiskDatabaseData* database = FDatabase;
      FDatabase = nullptr;
      FConnected = false;
      // A core no session holds any more goes, even when disconnecting failed.
      try {
        database->DisconnectSession(this);
      } catch (...) {
        if (database->GetSessionList().empty()) database->FreeIfNoSessionsConnected();
        throw;
      }
      if (database->GetSessionList().empty()) database->FreeIfNoSessionsConnected();
      return;
    }
    TKDRDiskDatabaseData* database = nullptr;
    for (TKDRDatabaseData* d : KDRSharedDatabaseDataList->GetItems())
      if (d->GetDatabaseName() == FDatabaseFileName) database = dynamic_cast<TKDRDiskDatabaseData*>(d);
    if (!database) {
      database = new TKDRDiskDatabaseData();
      Configure(*database);
      KDRSharedDatabaseDataList->Add(database);
    }
    try {
      database->ConnectSession(this);
    } catch (...) {
      if (database->GetSessionList().empty()) database->FreeIfNoSessionsConnected();
      throw;
    }
    FDatabase = database;
    FConnected = true;
    FReadOnly = database->GetReadOnly();
    if (database->GetEncrypted() && database->GetPassword() != FPassword.Password) {
      SetConnected(false);
      throw EKDRException(20298, "Database password is invalid.");
    }
  }
  bool GetSuppressDBHeaderErrors() override { return FDatabase && FDatabase->GetSuppressDBHeaderErrors(); }
  void SetSuppressDBHeaderErrors(bool Value) override {
    if (FDatabase) FDatabase->SetSuppressDBHeaderErrors(Value);
  }
  // A new file with 8 pages per extent.
  void CreateDatabase() override {
    TKDRDiskDatabaseData database;
    Configure(database);
    database.CreateDatabase();
  }
  void DeleteDatabase() override {}
  void RenameDatabase(const std::string&) override {}
  void GetTablesList(std::vector<std::string>& List) override { FDatabase->GetTablesList(List); }
  bool TableExists(const std::string& TableName) override { return FDatabase->TableExists(TableName); }
  void StartTransaction() override { FInTransaction = true; }
  void Commit(bool DoFlushBuffers) override {
    FDatabase->Commit(FSessionID, DoFlushBuffers);
    FInTransaction = false;
  }
  void Rollback() override {
    FDatabase->Rollback(FSessionID);
    FInTransaction = false;
  }
  void FlushBuffers() override { FDatabase->FlushBuffers(); }

  TKDRDiskDatabaseData* Database() const { return FDatabase; }

private:
  void Configure(TKDRDiskDatabaseData& Database) const {
    Database.SetDatabaseName(FDatabaseFileName);
    Database.SetMaxSessionCount(FMaxSessionCount);
    Database.SetPassword(FPassword);
    Database.SetPageSize(FPageSize);
    Database.SetPageCountInExtent(8);
  }

  bool FConnected = false;
  TKDRPassword FPassword;
  uint16_t FPageSize;
  TKDRDiskDatabaseData* FDatabase = nullptr;  // the shared core, not owned
};

// A local cursor on one disk table.
class TDiskCursor : public testutil::StandInCursor {
public:
  TDiskCursor() = default;
  TDiskCursor(TDiskSession* Session, std::string TableName) {
    FSession = Session;
    FTableName = std::move(TableName);
  }
  ~TDiskCursor() override {
    try {
      if (FIsOpen) CloseTable();
    } catch (const std::exception& e) {
      // A destructor does not raise; the failure is told on the error output.
      std::fprintf(stderr, "closing the cursor failed: %s\n", e.what());
    }
    if (FKeyBuffer) KDRMemoryManager->FreeAndNillMem(FKeyBuffer);
  }

  TKDRDiskDatabaseData* Database() const { return static_cast<TDiskSession*>(FSession)->Database(); }
  TKDRDiskTableData* Table() const { return FTable; }
  int32_t Session() const { return FSession->GetSessionID(); }

  // --- the dataset layer's table operations --------------------------------------

  // Creates the table in one commit; the table object is freed afterwards.
  void CreateTable(TKDRFieldDefs* FieldDefs, TKDRIndexDefs* IndexDefs, TKDRConstraintDefs* ConstraintDefs) override {
    OnTable([&](TKDRDiskTableData* t) { t->CreateTable(this, FieldDefs, IndexDefs, ConstraintDefs); });
  }
  void DeleteTable() override { OnTable([&](TKDRDiskTableData* t) { t->DeleteTable(this, false); }); }
  void EmptyTable() override { OnTable([&](TKDRDiskTableData* t) { t->EmptyTable(this); }); }
  void RenameTable(const std::string& NewTableName) override {
    OnTable([&](TKDRDiskTableData* t) { t->RenameTable(NewTableName, this); });
  }

  // Opens the cursor's table, shared with the other cursors of the process.
  void Open(bool Exclusive = false) {
    FExclusive = Exclusive;
    TKDRDiskDatabaseData* database = Database();
    database->Lock();
    auto* table = static_cast<TKDRDiskTableData*>(database->FindOrCreateTableData(this));
    try {
      OpenTable(table);
    } catch (...) {
      table->CloseTable(this);
      table->FreeIfNoCursorsConnected();
      FTable = nullptr;
      database->Unlock();
      throw;
    }
    database->Unlock();
  }
  void OpenTable(TKDRTableData* aTableData) override {
    FTable = static_cast<TKDRDiskTableData*>(aTableData);
    FTable->Lock();
    try {
      FTable->OpenTable(this);
      FirstPosition = true;
      LastPosition = false;
      FIndexDefs->Assign(*FTable->GetIndexManager()->GetIndexDefs());
      FFieldDefs->Assign(*FTable->GetFieldManager()->GetFieldDefs());
      FFieldDefs->RecalcFieldOffsets();
      FVisibleFieldDefs->Assign(*FFieldDefs);
      for (int32_t i = 0; i < FVisibleFieldDefs->GetCount(); ++i) FVisibleFieldDefs->GetDef(i)->FFieldNoReference = i;
      FRecordSize = FTable->InitCursorRecordLayout(this);
      FRecordBufferSize = FRecordSize;
      FKeyBufferSize = FRecordSize;
      FCurrentRecordBuffer = AllocateRecordBuffer();
      FEditRecordBuffer = AllocateRecordBuffer();
      FKeyBuffer = AllocateRecordBuffer();
      FRecordBitmapOwned = std::make_unique<TKDRRecordBitmap>(FTable);
      FRecordBitmap = FRecordBitmapOwned.get();
      FIndexPositionCacheOwned = std::make_unique<TKDRIndexPositionCache>();
      FIndexPositionCache = FIndexPositionCacheOwned.get();
      FIsOpen = true;
    } catch (...) {
      FTable->Unlock();
      throw;
    }
    FTable->Unlock();
  }
  void CloseTable() override {
    if (!FTable) return;
    TKDRDiskTableData* table = FTable;
    table->Lock();
    FreeRecordBuffer(FCurrentRecordBuffer);
    FreeRecordBuffer(FEditRecordBuffer);
    FreeRecordBuffer(FKeyBuffer);
    FRecordBitmap = nullptr;
    FRecordBitmapOwned.reset();
    FIndexPositionCache = nullptr;
    FIndexPositionCacheOwned.reset();
    FIsOpen = false;
    FTable = nullptr;
    // Taken first: freeing the table object ends it.
    ThenRelease(table, table->GetDatabaseData(), [&] { table->CloseTable(this); });
  }
  void FreeRecordBuffer(uint8_t*& Buffer) override {
    if (!Buffer) return;
    if (FTable) FTable->ClearBlobsCacheInRecordBuffer(Buffer);
    KDRMemoryManager->FreeAndNillMem(Buffer);
  }
  void LockTableData() override {
    if (FTable) FTable->Lock();
  }
  void UnlockTableData() override {
    if (FTable) FTable->Unlock();
  }
  // Every null flag set, every field byte zero; for an insert the defaults.
  void InternalInitRecord(uint8_t* RecordBuffer, bool InsertMode) override {
    const int32_t flags = KDRNullFlagsSize(FFieldDefs->GetCount());
    std::memset(RecordBuffer, 255, static_cast<size_t>(flags));
    std::memset(RecordBuffer + flags, 0, static_cast<size_t>(FRecordSize - flags));
    if (InsertMode && FTable) FTable->GetFieldManager()->ApplyDefaultValuesToRecordBuffer(FSession, RecordBuffer);
  }

  // --- reading ----------------------------------------------------------------------

  TKDRGetRecordResult GetRecordBuffer(TKDRGetRecordMode GetRecordMode) override {
    LockTableData();
    TKDRGetRecordResult result;
    try {
      result = FTable->GetRecordBuffer(this, GetRecordMode);
    } catch (...) {
      UnlockTableData();
      throw;
    }
    UnlockTableData();
    return result;
  }
  // Positions on record number RecNo and reads it.
  void SetRecNo(int64_t Value) override {
    FTable->SetRecNo(this, Value);
    if (GetRecordBuffer(grmCurrent) != grrOK)
      throw std::runtime_error("no record at record number " + std::to_string(Value));
  }
  int64_t GetRecNo() override { return FTable->GetRecNo(this); }
  int64_t GetRecordCount() override { return FTable->InternalGetRecordCount(this); }
  void UseIndex(const std::string& Name) {
    SetIndexName(Name);
    FirstPosition = true;
    LastPosition = false;
  }
  // Finds the key written into the key buffer over the index's first column
  // and reads the record found.
  bool FindKey(TKDRSearchCondition SearchCondition) override {
    FKeyFieldCount = 1;
    if (!FTable->FindKey(this, SearchCondition)) return false;
    return GetRecordBuffer(grmCurrent) == grrOK;
  }
  bool FindInt(int32_t FieldNo, int32_t Value) {
    InternalInitKeyBuffer(FKeyBuffer);
    SetFieldData(FieldNo, &Value, FKeyBuffer);
    return FindKey(TKDRSearchCondition::scEqual);
  }
  std::vector<int32_t> AllInts(int32_t FieldNo) {
    std::vector<int32_t> values;
    FirstPosition = true;
    LastPosition = false;
    while (GetRecordBuffer(grmNext) == grrOK) values.push_back(GetInt(FieldNo));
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
    try {
      std::unique_ptr<TKDRStream> stream = FTable->InternalCreateBlobStream(this, false, FieldNo, bomRead);
      bytes.resize(static_cast<size_t>(stream->GetSize()));
      stream->SetPosition(0);
      size_t done = 0;
      while (done < bytes.size()) {
        const int32_t n = stream->Read(bytes.data() + done, static_cast<int32_t>(bytes.size() - done));
        if (n <= 0) throw std::runtime_error("the BLOB stream ended before its size");
        done += static_cast<size_t>(n);
      }
    } catch (...) {
      // The record's BLOB cache goes with a failed read too, so that the
      // table can still be closed.
      FTable->ClearBLOBFieldInRecordBuffer(FCurrentRecordBuffer, FieldNo);
      throw;
    }
    FTable->ClearBLOBFieldInRecordBuffer(FCurrentRecordBuffer, FieldNo);
    return bytes;
  }

  // --- writing ----------------------------------------------------------------------

  void NewRecord() { InternalInitRecord(FCurrentRecordBuffer, true); }
  // Starts editing the current record.
  void Edit() {
    std::memcpy(FEditRecordBuffer, FCurrentRecordBuffer, static_cast<size_t>(FRecordSize));
    if (!FTable->LockRecord(Session(), CurrentRecordID, 15, 100)) throw EKDRException(20212, "Record is locked");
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
    std::unique_ptr<TKDRStream> stream = FTable->InternalCreateBlobStream(this, true, FieldNo, bomWrite);
    size_t done = 0;
    while (done < Bytes.size()) {
      const int32_t chunk = static_cast<int32_t>(std::min<size_t>(65536, Bytes.size() - done));
      if (stream->Write(Bytes.data() + done, chunk) != chunk)
        throw std::runtime_error("the BLOB stream took fewer bytes than given");
      done += static_cast<size_t>(chunk);
    }
    stream->SetModified(true);
    FTable->WriteBLOBFieldToRecordBuffer(this, FieldNo, stream.get());
  }
  // Posts the pending insert or edit as the dataset layer does.
  bool Post(bool ToInsert) {
    return WithWriteLock([&] {
      FTable->GetFieldManager()->ApplyAutoincsToRecordBuffer(FSession, FCurrentRecordBuffer);
      FTable->GetConstraintManager()->CheckConstraints(Session(), FCurrentRecordBuffer, FEditRecordBuffer, ToInsert,
                                                      CurrentRecordID, true, true);
      const bool stored = ToInsert ? FTable->InsertRecord(this) : FTable->UpdateRecord(this);
      if (!ToInsert) FTable->UnlockRecord(Session(), CurrentRecordID);
      return stored;
    });
  }
  bool Delete() {
    return WithWriteLock([&] { return FTable->DeleteRecord(this); });
  }
  bool CheckConstraints(bool ToInsert) override {
    return FTable->GetConstraintManager()->CheckConstraints(Session(), FCurrentRecordBuffer, FEditRecordBuffer,
                                                            ToInsert, CurrentRecordID, false, true);
  }

private:
  // Finds or makes the table object for a whole-table operation and frees it
  // again when no cursor has it open.
  template <class F>
  void OnTable(F&& Operation) {
    TKDRDiskDatabaseData* database = Database();
    database->Lock();
    auto* table = static_cast<TKDRDiskTableData*>(database->FindOrCreateTableData(this));
    ThenRelease(table, database, [&] { Operation(table); });
  }
  // Runs Step, then, whether it worked or raised, frees the table object
  // when no cursor has it open and leaves the database's lock.
  template <class F>
  static void ThenRelease(TKDRDiskTableData* Table, TKDRDatabaseData* Database, F&& Step) {
    try {
      Step();
    } catch (...) {
      Table->FreeIfNoCursorsConnected();
      Database->Unlock();
      throw;
    }
    Table->FreeIfNoCursorsConnected();
    Database->Unlock();
  }
  // In multi-user mode the RW lock is taken, one try at a time, for up to
  // 2,250 rounds 40 ms apart, and then the MostUpdated file is read again:
  // read before the lock, another process could change the counters and
  // the last autoincrement values between the reading and the change.
  template <class F>
  bool WithWriteLock(F&& Change) {
    const bool multiUser = FSession->GetMultiUser();
    if (multiUser) {
      bool locked = false;
      for (int round = 0; round < 2250 && !locked; ++round) {
        locked = FTable->LockTable(Session(), ltRW, 1, 0, true);
        if (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(40));
      }
      if (!locked) throw EKDRException(20213, "Table is locked");
      try {
        LockTableData();
        FTable->LoadMostUpdated(Session());
        UnlockTableData();
      } catch (...) {
        UnlockTableData();
        FTable->UnlockTable(Session(), ltRW, false);
        throw;
      }
    }
    bool stored = false;
    try {
      stored = Change();
    } catch (...) {
      if (multiUser) FTable->UnlockTable(Session(), ltRW, false);
      throw;
    }
    if (multiUser) FTable->UnlockTable(Session(), ltRW, false);
    return stored;
  }

  TKDRDiskTableData* FTable = nullptr;  // while open; the database core's
  std::unique_ptr<TKDRRecordBitmap> FRecordBitmapOwned;
  std::unique_ptr<TKDRIndexPositionCache> FIndexPositionCacheOwned;
};

// Definition builders for the tables made through the stand-ins.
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

// The constraint the dataset layer adds for a primary or unique index: "C_PK"
// or "C_Unique" followed by "$" and each column's name.
inline TKDRConstraintDef* AddConstraintDefFromIndexDef(const TKDRIndexDef& IndexDef,
                                                       TKDRConstraintDefs& ConstraintDefs) {
  TKDRConstraintDefUnique* constraint = nullptr;
  std::string name;
  if (IndexDef.GetPrimary()) {
    constraint = ConstraintDefs.AddPK();
    name = "C_PK";
  } else if (IndexDef.GetUnique()) {
    constraint = ConstraintDefs.AddUnique();
    name = "C_Unique";
  } else {
    return nullptr;
  }
  constraint->SetIndexName(IndexDef.GetName());
  constraint->FIndexObjectID = IndexDef.GetObjectID();
  for (int32_t i = 0; i < IndexDef.GetColumnCount(); ++i) {
    TKDRConstraintColumn column;
    column.ColumnName = KDRToShortString(IndexDef.GetIndexColumn(i)->GetFieldName());
    constraint->Columns.push_back(column);
    name += "$" + IndexDef.GetIndexColumn(i)->GetFieldName();
  }
  constraint->SetName(name);
  return constraint;
}

// The dataset layer's services as the stand-ins make them: local cursors (the
// B-tree fills a new index through one), BLOB streams over compressed BLOB
// streams, and the constraint of a primary or unique index. The B-tree is
// the index kind.
inline void InstallDiskServices() {
  TKDRDatasetServices services;
  services.CreateLocalCursor = [] { return std::unique_ptr<TKDRBaseLocalCursor>(new TDiskCursor()); };
  services.CreateLocalBLOBStream = [](std::unique_ptr<TKDRCompressedBLOBStream> TemporaryStream, TKDRCursor*,
                                      TKDRBLOBOpenMode, int32_t) -> std::unique_ptr<TKDRBaseLocalBLOBStream> {
    std::unique_ptr<plat::TStream> holding(&TemporaryStream->GetCompressedStream());
    return std::make_unique<test::TStandInBLOBStream>(std::move(TemporaryStream), std::move(holding));
  };
  services.AddConstraintDefFromIndexDef = AddConstraintDefFromIndexDef;
  KDRRegisterDatasetServices(std::move(services));
  KDRRegisterBTreeRecordIndex();
}

// The same, once per process, for callers that would otherwise install them
// on every run.
inline void InstallDiskServicesOnce() {
  static const bool installed = [] {
    InstallDiskServices();
    return true;
  }();
  (void)installed;
}

}  // namespace kdr::standin
