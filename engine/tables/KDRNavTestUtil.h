// Stand-ins of the layers above the table core for the tests of navigation,
// search and the memory and temporary tables: a session, a local cursor that
// drives a table core as the dataset layer's does, the local BLOB stream, an
// expression made of comparisons of integer fields with constants (which
// proposes index conditions the way the expression layer does), and table
// definitions built from a few lines.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/codecs/KDRCompressedBLOB.h"
#include "engine/dataset/KDRLocalEngineStart.h"
#include "engine/foundation/KDRBaseConditions.h"
#include "engine/foundation/KDRBaseDefLists.h"
#include "engine/foundation/KDRBaseUtils.h"
#include "engine/foundation/KDRCursor.h"
#include "engine/foundation/KDRCursorSession.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/foundation/KDRSessionServices.h"
#include "engine/foundation/KDRTestUtil.h"
#include "engine/tables/KDRBTreeRecordIndex.h"
#include "engine/foundation/KDRBaseEngineFields.h"
#include "engine/tables/KDRBaseFieldManager.h"
#include "engine/tables/KDRBaseIndexManager.h"
#include "engine/tables/KDRBaseIndexPositionCache.h"
#include "engine/tables/KDRBaseRecordBitmap.h"
#include "engine/tables/KDRBaseTable.h"
#include "engine/tables/KDRDatasetDoublesTestUtil.h"

namespace kdr::testutil {

// The local cursor as far as the table core needs it: it opens on a table
// core, lays out its buffers from the table's fields (a 6-byte bookmark after
// the record), owns its record bitmap and index position cache, and forwards
// navigation, counts, record numbers and key searches to the table core.
class TTableCursor : public TKDRBaseLocalCursor {
public:
  TTableCursor() = default;
  // Only records the session and the name; the table core is attached later by OpenTable.
  TTableCursor(TKDRBaseSession* Session, std::string TableName) {
    FSession = Session;
    FTableName = std::move(TableName);
  }
  // Frees the cursor's own memory but does not sign off from the table core. A cursor that was
  // opened should go through CloseTable first, while the table still exists.
  ~TTableCursor() override { Release(); }

  // Runs under the table's lock, which is released on both ways out. The order matters: field
  // definitions are copied first, the record layout gives the sizes from them, and buffers can be
  // allocated and initialised only once the sizes are known.
  void OpenTable(TKDRTableData* aTableData) override {
    aTableData->Lock();
    try {
      aTableData->OpenTable(this);
      // Set only after the table core has accepted the cursor, so after an earlier failure
      // CloseTable finds nothing to sign off from.
      FTableData = aTableData;
      FirstPosition = true;
      LastPosition = false;
      FFieldDefs->Assign(*aTableData->GetFieldManager()->GetFieldDefs());
      // Offsets are computed before the visible definitions are copied, so both lists start out
      // with the same layout.
      FFieldDefs->RecalcFieldOffsets();
      FVisibleFieldDefs->Assign(*FFieldDefs);
      // Visible field i stands for field i; this cursor hides and reorders nothing.
      for (int32_t i = 0; i < FVisibleFieldDefs->GetCount(); ++i) FVisibleFieldDefs->GetDef(i)->FFieldNoReference = i;
      FIndexDefs->Assign(*aTableData->GetIndexManager()->GetIndexDefs());
      FRecordSize = aTableData->InitCursorRecordLayout(this);
      // The bookmark follows the record directly: with a record of 20 bytes it starts at 20 and
      // the buffer takes 26.
      FBookmarkOffset = FRecordSize;
      FRecordBufferSize = FRecordSize + 6;
      FKeyBufferSize = FRecordSize;
      FCurrentRecordBuffer = AllocateRecordBuffer();
      InternalInitRecord(FCurrentRecordBuffer, true);
      // The key buffer has the layout of a record, so key values are set with the same field
      // routines as record values.
      FKeyBuffer = AllocateRecordBuffer();
      InternalInitRecord(FKeyBuffer, false);
      FRecordBitmap = new TKDRRecordBitmap(aTableData);
      FIndexPositionCache = new TKDRIndexPositionCache();
      FIsOpen = true;
    } catch (...) {
      aTableData->Unlock();
      throw;
    }
    aTableData->Unlock();
  }
  TKDRTableData* GetTableData() const override { return FTableData; }
  // Closing twice is harmless because Release clears FTableData and the second call returns at
  // once. For the same reason Unlock has to come before Release.
  void CloseTable() override {
    if (!FTableData) return;
    FTableData->Lock();
    FTableData->CloseTable(this);
    FTableData->Unlock();
    Release();
  }
  // Does nothing on a cursor without a table, so callers need not check whether it is open.
  void LockTableData() override {
    if (FTableData) FTableData->Lock();
  }
  void UnlockTableData() override {
    if (FTableData) FTableData->Unlock();
  }
  // Like the other forwarding calls, this needs an open cursor; FTableData is used without a
  // check.
  int64_t GetRecordCount() override { return FTableData->GetRecordCount(this); }
  // Holds the table's lock for the whole read and gives it back on an exception too, before
  // passing the exception on. Without that, a failed read would leave the table locked.
  TKDRGetRecordResult GetRecordBuffer(TKDRGetRecordMode Mode) override {
    LockTableData();
    try {
      const TKDRGetRecordResult result = FTableData->GetRecordBuffer(this, Mode);
      UnlockTableData();
      return result;
    } catch (...) {
      UnlockTableData();
      throw;
    }
  }
  void SetRecNo(int64_t Value) override { FTableData->SetRecNo(this, Value); }
  int64_t GetRecNo() override { return FTableData->GetRecNo(this); }
  // Moves nothing by itself: it only marks the position before the first record, and the next
  // GetRecordBuffer call does the reading.
  void InternalFirst() override {
    FirstPosition = true;
    LastPosition = false;
  }
  void InternalLast() override {
    FirstPosition = false;
    LastPosition = true;
  }
  // The key is taken from FKeyBuffer and FKeyFieldCount, which the caller fills beforehand.
  // Finding only positions the cursor; the record is loaded by a GetRecordBuffer call.
  bool FindKey(TKDRSearchCondition SearchCondition) override { return FTableData->FindKey(this, SearchCondition); }
  // A set bit in the leading flag bytes means null, so 255 makes every field null. Everything
  // behind them, the bookmark included, becomes zero. It relies on FFieldDefs and
  // FRecordBufferSize, so it cannot run before OpenTable has set both.
  void InternalInitRecord(uint8_t* RecordBuffer, bool) override {
    const int32_t flags = KDRNullFlagsSize(FFieldDefs->GetCount());
    std::memset(RecordBuffer, 255, static_cast<size_t>(flags));
    std::memset(RecordBuffer + flags, 0, static_cast<size_t>(FRecordBufferSize - flags));
  }
  // The cursor owns the stream and returns a plain pointer, which is valid until ClearBLOBStreams
  // or the closing of the cursor. Callers must not delete it.
  TKDRStream* InternalCreateBlobStream(bool ToInsert, bool, int32_t FieldNo, TKDRBLOBOpenMode OpenMode,
                                       bool) override {
    FBLOBStreams.push_back(FTableData->InternalCreateBlobStream(this, ToInsert, FieldNo, OpenMode));
    return FBLOBStreams.back().get();
  }
  void ClearBLOBStreams(bool) override { FBLOBStreams.clear(); }
  // Makes the named index active (empty: physical order).
  void UseIndex(const std::string& Name) {
    SetIndexName(Name);
    DisableRecordBitmap();
  }

  // The rest is not used by the table core.
  void CreateTable(TKDRFieldDefs*, TKDRIndexDefs*, TKDRConstraintDefs*) override {}
  void DeleteTable() override {}
  void EmptyTable() override {}
  void RenameTable(const std::string&) override {}
  void InternalInitFieldDefs() override {}
  void OpenTableByFieldDefs(TKDRFieldDefs*, TKDRIndexDefs*, TKDRConstraintDefs*) override {}
  // Lock requests are always granted, so nothing driven by this cursor meets a lock conflict.
  bool LockTable(TKDRLockType, int32_t, int32_t, bool) override { return true; }
  bool UnlockTable(TKDRLockType, bool) override { return true; }
  void AddIndex(TKDRIndexDef*) override {}
  void DeleteIndex(const std::string&) override {}
  void DeleteAllIndexes() override {}
  std::string FindOrCreateIndex(const std::vector<std::string>*, const std::vector<std::string>*,
                                const std::vector<std::string>*, bool& IsCreated) override {
    IsCreated = false;
    return {};
  }
  bool IndexExists(const std::vector<std::string>*, const std::vector<std::string>*,
                   const std::vector<std::string>*) override {
    return false;
  }
  void CopyFieldValue(int32_t, bool, int32_t, TKDRCursor*) override {}
  // Any two records count as equal in order here, so a caller cannot use the result for sorting.
  int32_t CompareRecordsOrder(const TKDRPageItemID&, const TKDRPageItemID&) override { return 0; }
  void InternalInsert() override {}
  void InternalEdit() override {}
  void InternalCancel(bool) override {}
  void InternalPost(bool) override {}
  void InternalDelete() override {}
  bool IsRecordLocked() override { return false; }
  void ApplyDistinct(const std::vector<std::string>*, const std::vector<std::string>*,
                     const std::vector<std::string>*) override {}
  void ActivateFilters(const std::string&, bool, bool) override {}
  void DeactivateFilters() override {}
  bool Locate(const std::string&, const plat::Variant&, bool, bool) override { return false; }
  bool IsAnyRecordMatchCondition(const std::string&, TKDRDataOperator, const TKDRVariant&) override { return false; }
  void InternalCloseBLOB(int32_t) override {}
  int64_t LastAutoincValue(int32_t) override { return 0; }
  void BeginBatchUpdate() override {}
  void EndBatchUpdate() override {}
  void CancelBatchUpdate() override {}
  bool CheckConstraints(bool) override { return true; }

  TKDRTableData* FTableData = nullptr;  // not owned

private:
  // Shared by CloseTable and the destructor, so it must stand being run twice: each pointer is
  // cleared once its object is freed. It does not contact the table core.
  void Release() {
    FBLOBStreams.clear();
    delete FRecordBitmap;
    FRecordBitmap = nullptr;
    delete FIndexPositionCache;
    FIndexPositionCache = nullptr;
    // The list holds the addresses of the members, so the members themselves become null and not
    // just copies of them.
    for (uint8_t** buffer : {&FCurrentRecordBuffer, &FKeyBuffer, &FEditRecordBuffer})
      if (*buffer) KDRMemoryManager->FreeAndNillMem(*buffer);
    FTableData = nullptr;
    FIsOpen = false;
  }
};

// Starts the engine (its "MEMORY" and "TEMP" databases) and installs the
// stand-ins of the dataset layer's routines in place of the engine's own.
inline void RegisterDatasetStandIns() {
  // The engine starts first so that the routines registered at the end are the ones that stay in
  // force. The memory table tests call this before each test, so all steps have to stand
  // repetition within one process.
  KDRStartEngine();
  KDRRegisterBTreeRecordIndex();
  TKDRDatasetServices services;
  services.CreateLocalCursor = [] { return std::unique_ptr<TKDRBaseLocalCursor>(new TTableCursor()); };
  // Ownership of the compressed stream passes to the wrapper. The cursor and the field number are
  // ignored.
  services.CreateLocalBLOBStream = [](std::unique_ptr<TKDRCompressedBLOBStream> Stream, TKDRCursor*,
                                      TKDRBLOBOpenMode OpenMode, int32_t) {
    return std::unique_ptr<TKDRBaseLocalBLOBStream>(new TTestBLOBStream(std::move(Stream), OpenMode));
  };
  // Returns no definition, so an index never yields a constraint in these tests.
  services.AddConstraintDefFromIndexDef = [](const TKDRIndexDef&, TKDRConstraintDefs&) -> TKDRConstraintDef* {
    return nullptr;
  };
  KDRRegisterDatasetServices(std::move(services));
}

// A comparison of a signed 32-bit field with a constant; a null field never holds.
struct TComparison {
  int32_t FieldNo;
  // Read as field, operator, constant: scLower with Value 5 holds for 4 but not for 5.
  TKDRSearchCondition Op;
  int32_t Value;
};

// An AND of comparisons, evaluated on the bound record buffer. It proposes a
// one-column index condition for every comparison on the first column of an
// index, and gives up and takes back the comparisons behind chosen
// conditions as the expression layer does.
class TComparisonExpression : public TKDRBaseExpression {
public:
  // Keeps a pointer to Fields, which must outlive the expression. FAll owns the comparisons for
  // the whole lifetime, while FLive lists those still to be evaluated, so a comparison can be
  // taken out and put back without its address changing.
  TComparisonExpression(const TKDRFieldDefs& Fields, std::vector<TComparison> Comparisons) : FFields(&Fields) {
    for (const TComparison& c : Comparisons) {
      FAll.push_back(std::make_unique<TComparison>(c));
      FLive.push_back(FAll.back().get());
    }
  }
  bool ParseForDefaultValueExpression(const std::u16string&) override { return false; }
  TKDRVariant* GetValue(bool) override { return nullptr; }
  void AssignCursor(TKDRCursor*, TKDRAO*, TKDRCursor*) override {}
  // Only the pointer is kept; GetResult reads whatever the buffer holds at the time of the call.
  void AssignCursorBuffer(uint8_t* Buffer, bool) override { FBuffer = Buffer; }
  // Stops at the first comparison that fails, and an empty list yields true. Each call counts once
  // however many comparisons it looks at, so a test can tell how many records were actually
  // evaluated.
  bool GetResult() override {
    ++Evaluations;
    for (const TComparison* c : FLive)
      if (!Holds(*c, FBuffer)) return false;
    return true;
  }
  // True once every comparison has been taken over by index conditions, when no record needs
  // evaluating any more.
  bool IsEmpty() const override { return FLive.empty(); }
  void CreateIndexScanConditions(const TKDRIndexDefs* IndexDefs, TKDRScanSearchConditionArray& ScanConditions,
                                 int32_t) override {
    if (!ProposeIndexConditions || IndexDefs == nullptr) return;
    const int32_t size = FFields->GetMemoryRecordBufferSize();
    for (TComparison* c : FLive) {
      const std::string field = FFields->GetDef(c->FieldNo)->GetName();
      for (int32_t i = 0; i < IndexDefs->GetCount(); ++i) {
        const TKDRIndexDef* def = IndexDefs->GetIndexDef(i);
        // Only the leading column counts: an index on A and B serves a comparison on A but not one
        // on B. Two indexes that both start with A give two conditions for the same comparison.
        if (def->GetColumnCount() == 0 || !SameText(def->GetIndexColumn(0)->GetFieldName(), field)) continue;
        std::vector<uint8_t> key(static_cast<size_t>(size), 0);
        // The key starts with all fields null, and then only the compared field receives a value.
        std::memset(key.data(), 255, static_cast<size_t>(KDRNullFlagsSize(FFields->GetCount())));
        SetRecordFieldData(c->FieldNo, *FFields, &c->Value, key.data());
        TKDRScanSearchCondition condition;
        condition.SetKeyRecordBuffer(key.data(), size);
        condition.Condition = c->Op;
        condition.KeyFieldCount = 1;
        condition.IndexID = def->GetObjectID();
        condition.CreatedFromExpression = true;
        condition.ParentExpressions.push_back(this);
        // The node pointer is merely a handle: it really points to a TComparison and must not be
        // used as a TKDRExprNode. RemoveExtractedNodes and AddNode cast it back.
        condition.ParentExpressionNodes.push_back(reinterpret_cast<TKDRExprNode*>(c));
        ScanConditions.AddCondition(condition);
      }
    }
  }
  bool ExtendMultiFieldIndexCondition(TKDRScanSearchCondition&, const TKDRIndexDef*) override { return false; }
  // Drops the comparisons that the chosen start and end conditions already guarantee, so they are
  // not evaluated again for each record. If both numbers name the same condition, the second pass
  // finds nothing left to erase.
  void RemoveExtractedNodes(TKDRScanSearchConditionArray& ScanConditions, int32_t ScanConditionNo,
                            int32_t ScanEndConditionNo) override {
    for (int32_t no : {ScanConditionNo, ScanEndConditionNo}) {
      // Numbers that are negative, above 255 or past the end stand for no condition and are
      // skipped.
      if (no < 0 || no > 255 || no >= ScanConditions.GetCount()) continue;
      const TKDRScanSearchCondition& c = *ScanConditions.GetItem(no);
      for (size_t j = 0; j < c.ParentExpressions.size() && j < c.ParentExpressionNodes.size(); ++j) {
        // A condition can list nodes of several expressions; those of others must be left alone.
        if (c.ParentExpressions[j] != this) continue;
        auto* node = reinterpret_cast<TComparison*>(c.ParentExpressionNodes[j]);
        // Only the entry in FLive goes. The object stays in FAll, so the pointer remains good for
        // a later AddNode.
        std::erase(FLive, node);
      }
    }
  }
  // Takes back a comparison removed earlier. It lands at the end of the list, which does not
  // change the result of an AND. The node must come from this expression.
  void AddNode(TKDRExprNode* Node) override { FLive.push_back(reinterpret_cast<TComparison*>(Node)); }

  // When false, no index condition is proposed and the expression acts purely as a filter.
  bool ProposeIndexConditions = true;
  int64_t Evaluations = 0;

private:
  // Compares without case because an index may spell a column differently from the field. The cast
  // to unsigned char is needed since toupper is undefined for negative values.
  static bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    return true;
  }
  bool Holds(const TComparison& c, const uint8_t* Buffer) const {
    int32_t v = 0;
    // Null is sorted out before the operator is looked at, so even scNone fails for a null field,
    // while it holds for any value.
    if (!GetRecordFieldData(c.FieldNo, *FFields, &v, Buffer)) return false;
    switch (c.Op) {
      case TKDRSearchCondition::scEqual:
        return v == c.Value;
      case TKDRSearchCondition::scLower:
        return v < c.Value;
      case TKDRSearchCondition::scGreater:
        return v > c.Value;
      case TKDRSearchCondition::scLowerEqual:
        return v <= c.Value;
      case TKDRSearchCondition::scGreaterEqual:
        return v >= c.Value;
      case TKDRSearchCondition::scNone:
        break;
    }
    return true;
  }

  const TKDRFieldDefs* FFields;
  std::vector<std::unique_ptr<TComparison>> FAll;
  std::vector<TComparison*> FLive;
  // Null until AssignCursorBuffer is called, which must happen before GetResult while any
  // comparison is live.
  uint8_t* FBuffer = nullptr;
};

// Field definitions: signed 32-bit fields by name, and BLOB fields.
inline void AddIntField(TKDRFieldDefs& Fields, const std::string& Name) {
  // Definitions are appended, so the order of the calls decides the field numbers that the tests
  // use.
  TKDRFieldDef* f = Fields.AddCreated();
  f->SetName(Name);
  f->SetFieldDefDataType(aftInteger, 0);
}

// The algorithm, mode and block size belong to the field and describe how its new BLOB values are
// packed, for example acaBZIP, 9 and 65536.
inline void AddBlobField(TKDRFieldDefs& Fields, const std::string& Name, TKDRCompressionAlgorithm Algorithm,
                         uint8_t Mode, int32_t BlockSize) {
  TKDRFieldDef* f = Fields.AddCreated();
  f->SetName(Name);
  f->SetFieldDefDataType(aftBlob, 0);
  f->SetBLOBCompressionAlgorithm(Algorithm);
  f->SetBLOBCompressionMode(Mode);
  f->SetBLOBBlockSize(BlockSize);
}

inline void AddIndex(TKDRIndexDefs& Indexes, const std::string& Name, const std::vector<std::string>& Columns,
                     bool Unique = false) {
  TKDRIndexDef* def = Indexes.AddCreated();
  def->SetName(Name);
  // The two extra lists must match Columns in length, so each column gets one blank entry in both.
  def->AssignByNames(Columns, std::vector<std::string>(Columns.size()), std::vector<std::string>(Columns.size()));
  def->SetUnique(Unique);
}

// Field FieldNo of the cursor's current record (signed 32-bit); Null when null.
inline bool ReadInt(TKDRCursor& Cursor, int32_t FieldNo, int32_t& Value) {
  return GetRecordFieldData(FieldNo, *Cursor.GetFieldDefs(), &Value, Cursor.FCurrentRecordBuffer);
}

// Changes only the cursor's current buffer; the table sees the value when the record is inserted
// or updated.
inline void WriteInt(TKDRCursor& Cursor, int32_t FieldNo, int32_t Value) {
  SetRecordFieldData(FieldNo, *Cursor.GetFieldDefs(), &Value, Cursor.FCurrentRecordBuffer);
}

}  // namespace kdr::testutil
