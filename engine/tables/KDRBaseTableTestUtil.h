// Stand-ins for the tests of the table core, its index manager and its
// constraint manager: a session, pages and records kept in memory, a database
// core, a table variant over them, the dataset layer's local cursor and its
// services, and filter expressions given as predicates. The table variant is
// a test fixture, not a storage variant of the engine: it keeps its records in
// a std::map and leaves navigation and search to the table core.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/KDRBaseUtils.h"
#include "engine/foundation/KDRCursor.h"
#include "engine/foundation/KDRCursorSession.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRExpressionServices.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/foundation/KDRSessionServices.h"
#include "engine/foundation/KDRVariant.h"
#include "engine/storage/KDRPageManager.h"
#include "engine/tables/KDRBaseConstraintManager.h"
#include "engine/tables/KDRBaseDatabase.h"
#include "engine/tables/KDRBaseFieldManager.h"
#include "engine/tables/KDRBaseIndexManager.h"
#include "engine/tables/KDRBaseIndexPositionCache.h"
#include "engine/tables/KDRBaseRecordBitmap.h"
#include "engine/tables/KDRBaseTable.h"
#include "engine/tables/KDRDatasetDoublesTestUtil.h"
#include "engine/dataset/KDRDefinitionConverters.h"

namespace kdr::tabletest {

// The code and message of the engine error a call raises; 0 and "" when none.
struct TRaised {
  int32_t Code = 0;
  std::string Message;
};
template <class F>
TRaised Raised(F&& Call) {
  try {
    Call();
  } catch (const EKDRException& e) {
    return {e.NativeError, e.what()};
  }
  return {};
}

[[noreturn]] inline void Unused() { throw std::logic_error("not used by the table core tests"); }

using testutil::TTestSession;

// Pages in memory. AddPage can be made to fail after a number of pages, so
// that a change that needs a new page fails part of the way.
class TTestPageManager : public TKDRPageManager {
public:
  explicit TTestPageManager(uint16_t PageSize = 1024) {
    FPageSize = PageSize;
    FPageHeaderSize = KDRDiskPageHeaderSize;
    FPageDataSize = static_cast<uint16_t>(PageSize - KDRDiskPageHeaderSize);
  }
  void InternalAddPage(TKDRPage* aPage) override {
    if (FailAddPageAfter == 0) throw EKDRException(29999, "No page can be added");
    if (FailAddPageAfter > 0) --FailAddPageAfter;
    aPage->SetPageNo(FPageCount++);
    aPage->AllocPageBuffer();
  }
  void InternalRemovePage(int32_t PageNo) override { FStored.erase(PageNo); }
  bool InternalReadPage(TKDRPage* aPage) override {
    auto it = FStored.find(aPage->GetPageNo());
    if (it == FStored.end()) return false;
    if (aPage->GetPageBuffer() == nullptr) aPage->AllocPageBuffer();
    std::memcpy(aPage->GetPageBuffer(), it->second.data(), it->second.size());
    return true;
  }
  void InternalWritePage(TKDRPage* aPage) override {
    FStored[aPage->GetPageNo()].assign(aPage->GetPageBuffer(), aPage->GetPageBuffer() + GetPageSize());
  }

  int32_t FailAddPageAfter = -1;  // -1: never
  std::map<int32_t, std::vector<uint8_t>> FStored;
};

// Records in a std::map by slot; the record ID of slot n is {n, 0}. A store
// can be made to answer false or to raise.
class TMapRecordManager : public TKDRBaseRecordManager {
public:
  explicit TMapRecordManager(int32_t RecordBufferSize) { FRecordBufferSize = RecordBufferSize; }

  void Empty(int32_t) override {
    FRecords.clear();
    FRecordCount = 0;
  }
  bool AddRecord(int32_t, const uint8_t* RecordBuffer, TKDRPageItemID& RecordID) override {
    if (RefuseNextStore) return RefuseNextStore = false;
    const int32_t slot = FNextSlot++;
    FRecords[slot].assign(RecordBuffer, RecordBuffer + FRecordBufferSize);
    RecordID = {slot, 0};
    ++FRecordCount;
    ++FTableState;
    return true;
  }
  bool UpdateRecord(int32_t, const uint8_t* RecordBuffer, const TKDRPageItemID& RecordID) override {
    if (RaiseOnNextUpdate) {
      RaiseOnNextUpdate = false;
      throw EKDRException(29998, "Record cannot be written");
    }
    if (RefuseNextStore) return RefuseNextStore = false;
    auto it = FRecords.find(RecordID.PageNo);
    if (it == FRecords.end()) return false;
    it->second.assign(RecordBuffer, RecordBuffer + FRecordBufferSize);
    ++FTableState;
    return true;
  }
  bool DeleteRecord(int32_t, TKDRPageItemID& RecordID) override {
    if (RaiseOnNextDelete) {
      RaiseOnNextDelete = false;
      throw EKDRException(29997, "Record cannot be deleted");
    }
    auto it = FRecords.find(RecordID.PageNo);
    if (it == FRecords.end()) return false;
    FRecords.erase(it);
    --FRecordCount;
    ++FTableState;
    return true;
  }
  void GetRecordBuffer(int32_t, TKDRNavigationInfo& Info) override {
    std::map<int32_t, std::vector<uint8_t>>::iterator it;
    switch (Info.GetRecordMode) {
      case grmCurrent:
        it = FRecords.find(Info.RecordID.PageNo);
        if (it == FRecords.end()) {
          Info.GetRecordResult = grrError;
          return;
        }
        break;
      case grmNext:
        it = Info.FirstPosition ? FRecords.begin() : FRecords.upper_bound(Info.RecordID.PageNo);
        Info.FirstPosition = false;
        if (it == FRecords.end()) {
          Info.GetRecordResult = grrEOF;
          Info.LastPosition = true;
          return;
        }
        break;
      case grmPrior:
        it = Info.LastPosition ? FRecords.end() : FRecords.lower_bound(Info.RecordID.PageNo);
        Info.LastPosition = false;
        if (it == FRecords.begin()) {
          Info.GetRecordResult = grrBOF;
          Info.FirstPosition = true;
          return;
        }
        --it;
        break;
    }
    if (Info.RecordBuffer != nullptr) std::memcpy(Info.RecordBuffer, it->second.data(), it->second.size());
    Info.RecordID = {it->first, 0};
    Info.GetRecordResult = grrOK;
  }
  int32_t CompareRecordID(const TKDRPageItemID& RecordID1, const TKDRPageItemID& RecordID2) override {
    return RecordID1.PageNo < RecordID2.PageNo ? -1 : RecordID1.PageNo > RecordID2.PageNo ? 1 : 0;
  }
  int64_t GetApproximateRecNo(int32_t, const TKDRPageItemID& RecordID) override {
    auto it = FRecords.find(RecordID.PageNo);
    if (it == FRecords.end()) return -1;
    return std::distance(FRecords.begin(), it) + 1;
  }

  std::map<int32_t, std::vector<uint8_t>> FRecords;
  int32_t FNextSlot = 0;
  bool RefuseNextStore = false;
  bool RaiseOnNextUpdate = false;
  bool RaiseOnNextDelete = false;
};

class TTestTable;

// A database core of test tables; object ids count up from 1.
class TTestDatabase : public TKDRDatabaseData {
public:
  TKDRTableData* CreateTableData(TKDRCursor* Cursor) override;
  int32_t GetNewObjectId() override { return ++FLastObjectId; }

  int32_t FLastObjectId = 0;
};

// The table variant of the tests.
class TTestTable : public TKDRTableData {
public:
  explicit TTestTable(TKDRDatabaseData* aDatabaseData) : TKDRTableData(aDatabaseData) {
    FPageManager = &FPages;
  }
  ~TTestTable() override {
    // The managers use the page managers; they go first.
    FIndexManager.reset();
  }

  std::unique_ptr<TKDRBaseRecordManager> CreateRecordManager() override {
    return std::make_unique<TMapRecordManager>(GetRecordBufferSize());
  }
  void CreateFieldManager(TKDRFieldDefs& FieldDefs) override {
    FFieldManager = std::make_unique<TKDRBaseFieldManager>(this);
    TKDRTableData::CreateFieldManager(FieldDefs);
  }
  void CreateIndexManager(TKDRIndexDefs& IndexDefs) override {
    FIndexManager = std::make_unique<TKDRBaseIndexManager>(this, &FTemporaryPages);
    TKDRTableData::CreateIndexManager(IndexDefs);
  }
  void CreateConstraintManager(TKDRConstraintDefs& ConstraintDefs) override {
    FConstraintManager = std::make_unique<TKDRBaseConstraintManager>(this);
    TKDRTableData::CreateConstraintManager(ConstraintDefs);
  }
  void CreateTable(TKDRCursor* Cursor, TKDRFieldDefs* FieldDefs, TKDRIndexDefs* IndexDefs,
                   TKDRConstraintDefs* ConstraintDefs) override {
    TKDRIndexDefs noIndexes;
    TKDRConstraintDefs noConstraints;
    FTableName = Cursor->FTableName;
    CreateFieldManager(*FieldDefs);
    CreateIndexManager(IndexDefs != nullptr ? *IndexDefs : noIndexes);
    CreateConstraintManager(ConstraintDefs != nullptr ? *ConstraintDefs : noConstraints);
    FRecordManager = CreateRecordManager();
    InitCursorRecordLayout(Cursor);
    FIndexManager->CreateIndexesByIndexDefs(Cursor);
    ApplyChanges(Cursor->FSession->GetSessionID(), Cursor->FSession->GetInTransaction());
  }
  // The pages of temporary indexes are written and dropped with the table's.
  void ApplyChanges(int32_t SessionID, bool InTransaction) override {
    TKDRTableData::ApplyChanges(SessionID, InTransaction);
    if (!InTransaction) FTemporaryPages.ApplyChanges(SessionID);
  }
  void CancelChanges(int32_t SessionID, bool InTransaction) override {
    TKDRTableData::CancelChanges(SessionID, InTransaction);
    if (!InTransaction) FTemporaryPages.CancelChanges(SessionID);
  }

  int64_t GetRecordSlotCount(int32_t) override { return Records().FNextSlot; }
  int64_t RecordIDToSlotNo(const TKDRPageItemID& RecordID) override { return RecordID.PageNo; }
  TKDRPageItemID SlotNoToRecordID(int64_t SlotNo) override { return {static_cast<int32_t>(SlotNo), 0}; }

  void WriteBLOBFieldToRecordBuffer(TKDRCursor*, int32_t, TKDRStream*) override { Unused(); }
  std::unique_ptr<TKDRStream> InternalCreateBlobStream(TKDRCursor*, bool, int32_t, TKDRBLOBOpenMode) override {
    Unused();
  }
  void GetDirectBlobData(TKDRCursor*, int32_t, uint8_t*, TKDRPartialTemporaryBLOBDescriptor&, uint8_t*&) override {
    Unused();
  }
  void SetDirectBlobData(TKDRCursor*, int32_t, uint8_t*, TKDRPartialTemporaryBLOBDescriptor&, uint8_t*&) override {
    Unused();
  }
  void FreeDirectBlobData(TKDRCursor*, int32_t, uint8_t*, TKDRPartialTemporaryBLOBDescriptor&, uint8_t*&) override {
    Unused();
  }
  bool InsertRecord(TKDRCursor* Cursor) override { return RunInsertRecord(Cursor, Steps(Cursor, 1)); }
  bool DeleteRecord(TKDRCursor* Cursor) override { return RunDeleteRecord(Cursor, Steps(Cursor, 3)); }
  bool UpdateRecord(TKDRCursor* Cursor) override { return RunUpdateRecord(Cursor, Steps(Cursor, 2)); }
  void InternalSetRecNo(TKDRCursor*, int64_t) override { Unused(); }
  int64_t InternalGetRecNo(TKDRCursor*) override { Unused(); }
  int64_t InternalGetRecordCount(TKDRCursor*) override { return FRecordManager->GetRecordCount(); }

  TMapRecordManager& Records() const { return static_cast<TMapRecordManager&>(*FRecordManager); }
  TTestPageManager& Pages() { return FPages; }
  TTestPageManager& TemporaryPages() { return FTemporaryPages; }

  // What the record flow is given; counts how often the BLOB steps ran.
  TKDRRecordFlowSteps Steps(TKDRCursor* Cursor, int32_t Code) {
    TKDRRecordFlowSteps steps;
    steps.NoRecordManagerCode = 29000 + Code;
    steps.NoRecordBufferCode = 29010 + Code;
    steps.WriteBLOBs = [this] { ++BLOBWrites; };
    steps.ClearBLOBs = [this] { ++BLOBClears; };
    steps.ClearBLOBsFirst = true;
    steps.ApplyChanges = !Cursor->FSession->GetInTransaction();
    return steps;
  }

  // Open the protected parts of the core to the tests.
  using TKDRTableData::RecordInRange;
  using TKDRTableData::RecordPassesFilters;

  int32_t BLOBWrites = 0;
  int32_t BLOBClears = 0;

private:
  TTestPageManager FPages;
  TTestPageManager FTemporaryPages;
};

inline TKDRTableData* TTestDatabase::CreateTableData(TKDRCursor* Cursor) {
  auto table = std::make_unique<TTestTable>(this);
  table->SetTableName(Cursor->FTableName);
  return AddTableData(std::move(table));
}

// A filter given as a predicate over the record buffer it is bound to.
class TPredicateExpression : public TKDRBaseExpression {
public:
  explicit TPredicateExpression(std::function<bool(const uint8_t*)> Predicate) : FPredicate(std::move(Predicate)) {}
  bool ParseForDefaultValueExpression(const std::u16string&) override { Unused(); }
  TKDRVariant* GetValue(bool) override { Unused(); }
  void AssignCursor(TKDRCursor*, TKDRAO*, TKDRCursor*) override {}
  void AssignCursorBuffer(uint8_t* Buffer, bool) override { FBuffer = Buffer; }
  bool GetResult() override { return FPredicate(FBuffer); }
  bool IsEmpty() const override { return false; }
  void CreateIndexScanConditions(const TKDRIndexDefs*, TKDRScanSearchConditionArray&, int32_t) override {}
  bool ExtendMultiFieldIndexCondition(TKDRScanSearchCondition&, const TKDRIndexDef*) override { return false; }
  void RemoveExtractedNodes(TKDRScanSearchConditionArray&, int32_t, int32_t) override {}
  void AddNode(TKDRExprNode*) override {}

private:
  std::function<bool(const uint8_t*)> FPredicate;
  uint8_t* FBuffer = nullptr;
};

// The dataset layer's local cursor as far as the table core needs it: bound
// to a table core, its records read through the core, posts checked against
// the constraints first, as the dataset layer posts.
class TTestCursor : public TKDRBaseLocalCursor {
public:
  TTestCursor() = default;
  ~TTestCursor() override {
    if (FTable != nullptr && FIsOpen) FTable->CloseTable(this);
    if (FCurrentRecordBuffer != nullptr) FreeRecordBuffer(FCurrentRecordBuffer);
    if (FEditRecordBuffer != nullptr) FreeRecordBuffer(FEditRecordBuffer);
    delete FRecordBitmap;
    delete FIndexPositionCache;
  }

  void OpenTable(TKDRTableData* aTableData) override {
    FTable = aTableData;
    FTableName = aTableData->GetTableName();
    aTableData->OpenTable(this);
    FirstPosition = true;
    LastPosition = false;
    FIndexDefs->Assign(*aTableData->GetIndexManager()->GetIndexDefs());
    FFieldDefs->Assign(*aTableData->GetFieldManager()->GetFieldDefs());
    FFieldDefs->RecalcFieldOffsets();
    FVisibleFieldDefs->Assign(*FFieldDefs);
    for (int32_t i = 0; i < FVisibleFieldDefs->GetCount(); ++i) FVisibleFieldDefs->GetDef(i)->FFieldNoReference = i;
    FRecordSize = FFieldDefs->GetMemoryRecordBufferSize();
    FRecordBufferSize = FRecordSize;
    FKeyBufferSize = FRecordSize;
    if (FRecordBitmap == nullptr) FRecordBitmap = new TKDRRecordBitmap(aTableData);
    if (FIndexPositionCache == nullptr) FIndexPositionCache = new TKDRIndexPositionCache();
    FIsOpen = true;
  }
  void CloseTable() override {
    if (FTable != nullptr && FIsOpen) FTable->CloseTable(this);
    FIsOpen = false;
  }
  TKDRGetRecordResult GetRecordBuffer(TKDRGetRecordMode GetRecordMode) override {
    return FTable->GetRecordBuffer(this, GetRecordMode);
  }
  void InternalInitRecord(uint8_t* RecordBuffer, bool) override {
    const int32_t flags = KDRNullFlagsSize(FFieldDefs->GetCount());
    std::memset(RecordBuffer, 255, static_cast<size_t>(flags));
    std::memset(RecordBuffer + flags, 0, static_cast<size_t>(FRecordSize - flags));
  }
  bool CheckConstraints(bool ToInsert) override {
    return FTable->GetConstraintManager()->CheckConstraints(FSession->GetSessionID(), FCurrentRecordBuffer,
                                                            FEditRecordBuffer, ToInsert, CurrentRecordID, false, true);
  }

  // Opens the table for a session of the tests, with current and edit buffers.
  void Bind(TKDRTableData* aTableData, TKDRBaseSession* Session) {
    FSession = Session;
    OpenTable(aTableData);
    if (FCurrentRecordBuffer == nullptr) FCurrentRecordBuffer = AllocateRecordBuffer();
    if (FEditRecordBuffer == nullptr) FEditRecordBuffer = AllocateRecordBuffer();
  }

  // The posting path of the dataset layer: the constraints raise their
  // violation, then the table core stores the record.
  bool Post(bool ToInsert) {
    FTable->GetConstraintManager()->CheckConstraints(FSession->GetSessionID(), FCurrentRecordBuffer,
                                                     FEditRecordBuffer, ToInsert, CurrentRecordID, true, true);
    return ToInsert ? FTable->InsertRecord(this) : FTable->UpdateRecord(this);
  }
  // A new record with the given 32-bit integer fields (others null).
  void NewRecord() { InternalInitRecord(FCurrentRecordBuffer, true); }
  // Starts editing the current record: the stored record goes into the edit buffer.
  void Edit() {
    TKDRNavigationInfo info;
    info.RecordID = CurrentRecordID;
    info.RecordBuffer = FEditRecordBuffer;
    FTable->GetRecordManager()->GetRecordBuffer(FSession->GetSessionID(), info);
    ASSERT_EQ(info.GetRecordResult, grrOK);
    std::memcpy(FCurrentRecordBuffer, FEditRecordBuffer, static_cast<size_t>(FRecordSize));
  }
  void SetInt(int32_t FieldNo, int32_t Value) { SetFieldData(FieldNo, &Value, FCurrentRecordBuffer); }
  // The field takes its whole slot from the buffer: the text goes into one
  // of the field's size, zero-filled behind the text.
  void SetText(int32_t FieldNo, const char* Value) {
    std::vector<char> slot(static_cast<size_t>(FFieldDefs->GetDef(FieldNo)->GetMemoryDataSize()) + 1, '\0');
    std::strncpy(slot.data(), Value, slot.size() - 1);
    SetFieldData(FieldNo, slot.data(), FCurrentRecordBuffer);
  }
  void SetNull(int32_t FieldNo) { SetFieldData(FieldNo, nullptr, FCurrentRecordBuffer); }
  int32_t GetInt(int32_t FieldNo) const {
    int32_t value = 0;
    return GetFieldData(FieldNo, &value, FCurrentRecordBuffer) ? value : -1;
  }
  // The first integer field of every record the cursor sees, in its order.
  std::vector<int32_t> Visible(int32_t FieldNo = 0) {
    std::vector<int32_t> values;
    FirstPosition = true;
    LastPosition = false;
    while (GetRecordBuffer(grmNext) == grrOK) values.push_back(GetInt(FieldNo));
    return values;
  }

  TKDRTableData* FTable = nullptr;

  // The rest of the cursor interface is the dataset layer's and not used here.
  void CreateTable(TKDRFieldDefs*, TKDRIndexDefs*, TKDRConstraintDefs*) override { Unused(); }
  void DeleteTable() override { Unused(); }
  void EmptyTable() override { Unused(); }
  void RenameTable(const std::string&) override { Unused(); }
  void InternalInitFieldDefs() override { Unused(); }
  void OpenTableByFieldDefs(TKDRFieldDefs*, TKDRIndexDefs*, TKDRConstraintDefs*) override { Unused(); }
  void LockTableData() override { FTable->Lock(); }
  void UnlockTableData() override { FTable->Unlock(); }
  bool LockTable(TKDRLockType, int32_t, int32_t, bool) override { Unused(); }
  bool UnlockTable(TKDRLockType, bool) override { Unused(); }
  void AddIndex(TKDRIndexDef*) override { Unused(); }
  void DeleteIndex(const std::string&) override { Unused(); }
  void DeleteAllIndexes() override { Unused(); }
  std::string FindOrCreateIndex(const std::vector<std::string>*, const std::vector<std::string>*,
                                const std::vector<std::string>*, bool&) override {
    Unused();
  }
  bool IndexExists(const std::vector<std::string>*, const std::vector<std::string>*,
                   const std::vector<std::string>*) override {
    Unused();
  }
  void CopyFieldValue(int32_t, bool, int32_t, TKDRCursor*) override { Unused(); }
  int64_t GetRecordCount() override { Unused(); }
  void SetRecNo(int64_t) override { Unused(); }
  int64_t GetRecNo() override { Unused(); }
  int32_t CompareRecordsOrder(const TKDRPageItemID&, const TKDRPageItemID&) override { Unused(); }
  void InternalFirst() override { Unused(); }
  void InternalLast() override { Unused(); }
  void InternalInsert() override { Unused(); }
  void InternalEdit() override { Unused(); }
  void InternalCancel(bool) override { Unused(); }
  void InternalPost(bool) override { Unused(); }
  void InternalDelete() override { Unused(); }
  bool IsRecordLocked() override { Unused(); }
  void ApplyDistinct(const std::vector<std::string>*, const std::vector<std::string>*,
                     const std::vector<std::string>*) override {
    Unused();
  }
  void ActivateFilters(const std::string&, bool, bool) override { Unused(); }
  void DeactivateFilters() override { Unused(); }
  bool Locate(const std::string&, const plat::Variant&, bool, bool) override { Unused(); }
  bool FindKey(TKDRSearchCondition) override { Unused(); }
  bool IsAnyRecordMatchCondition(const std::string&, TKDRDataOperator, const TKDRVariant&) override { Unused(); }
  TKDRStream* InternalCreateBlobStream(bool, bool, int32_t, TKDRBLOBOpenMode, bool) override { Unused(); }
  void InternalCloseBLOB(int32_t) override { Unused(); }
  void ClearBLOBStreams(bool) override { Unused(); }
  int64_t LastAutoincValue(int32_t) override { Unused(); }
  void BeginBatchUpdate() override { FBatchUpdate = true; }
  void EndBatchUpdate() override { FBatchUpdate = false; }
  void CancelBatchUpdate() override { FBatchUpdate = false; }
};

// The dataset layer's services the table layer calls: local cursors (the
// B-tree fills a new index through one) and the constraint of a primary or
// unique index, as that layer makes them.
inline void InstallDatasetServices() {
  TKDRDatasetServices services;
  services.CreateLocalCursor = [] { return std::unique_ptr<TKDRBaseLocalCursor>(new TTestCursor()); };
  services.AddConstraintDefFromIndexDef = KDRAddConstraintDefFromIndexDef;
  KDRRegisterDatasetServices(std::move(services));
}

}  // namespace kdr::tabletest
