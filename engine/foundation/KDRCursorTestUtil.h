// A minimal stand-in for the dataset layer's local cursor, for the tests of
// the cursor's concrete operations and of the layers that take a cursor.
// Records live in memory; operations the tests do not need do nothing.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/KDRCursor.h"
#include "engine/foundation/KDRSessionServices.h"

namespace kdr::testutil {

// Gives the base cursor just enough of a table to work on: field definitions, a single record
// buffer and a few state flags. UseFields has to run before anything touches the record, because
// it sets the sizes that buffer allocation and InternalInitRecord depend on. The remaining
// overrides either change inherited state that tests can read back or return a fixed answer such
// as end of file or not found.
class StandInCursor : public TKDRBaseLocalCursor {
public:
  // Takes the table's fields and lays out a record buffer of exactly the
  // memory record (the dataset layer's parts are not needed here).
  void UseFields(const TKDRFieldDefs& Fields) {
    FFieldDefs->Assign(Fields);
    // Offsets are computed before the visible list is copied and the record size is read, since
    // both take over the result.
    FFieldDefs->RecalcFieldOffsets();
    FVisibleFieldDefs->Assign(*FFieldDefs);
    // With no projection the visible fields map one to one: visible position i refers to table
    // field i.
    for (int32_t i = 0; i < FVisibleFieldDefs->GetCount(); ++i) FVisibleFieldDefs->GetDef(i)->FFieldNoReference = i;
    FRecordSize = FFieldDefs->GetMemoryRecordBufferSize();
    FRecordBufferSize = FRecordSize;
    // Key buffers get the full record size, so InternalInitRecord can fill one without running
    // past its end.
    FKeyBufferSize = FRecordSize;
    // On a repeated call the old buffer is freed first, as it was allocated for the previous
    // record size.
    if (FCurrentRecordBuffer) FreeRecordBuffer(FCurrentRecordBuffer);
    FCurrentRecordBuffer = AllocateRecordBuffer();
    // Needs FRecordSize and the new buffer, so it comes last. It also counts as one call in
    // InitRecordCalls.
    InternalInitRecord(FCurrentRecordBuffer, false);
  }

  void OpenTable(TKDRTableData*) override { FIsOpen = true; }
  void CreateTable(TKDRFieldDefs*, TKDRIndexDefs*, TKDRConstraintDefs*) override {}
  void DeleteTable() override {}
  void EmptyTable() override {}
  void RenameTable(const std::string& NewTableName) override { FTableName = NewTableName; }
  void InternalInitFieldDefs() override {}
  void OpenTableByFieldDefs(TKDRFieldDefs*, TKDRIndexDefs*, TKDRConstraintDefs*) override { FIsOpen = true; }
  void CloseTable() override { FIsOpen = false; }
  void LockTableData() override {}
  void UnlockTableData() override {}
  bool LockTable(TKDRLockType, int32_t, int32_t, bool) override { return true; }
  bool UnlockTable(TKDRLockType, bool) override { return true; }
  // Stores a copy in a new definition; the caller keeps its own.
  void AddIndex(TKDRIndexDef* IndexDef) override { FIndexDefs->AddCreated()->Assign(*IndexDef); }
  void DeleteIndex(const std::string&) override {}
  void DeleteAllIndexes() override { FIndexDefs->Clear(); }
  std::string FindOrCreateIndex(const std::vector<std::string>*, const std::vector<std::string>*,
                                const std::vector<std::string>*, bool& IsCreated) override {
    // Reports that nothing was created and returns an empty index name.
    IsCreated = false;
    return {};
  }
  bool IndexExists(const std::vector<std::string>* FieldNamesList, const std::vector<std::string>* AscDescList,
                   const std::vector<std::string>* CaseSensitivityList) override {
    return FIndexDefs->IsIndexExists(FieldNamesList, AscDescList, CaseSensitivityList, 0, FFieldDefs.get());
  }
  void CopyFieldValue(int32_t, bool, int32_t, TKDRCursor*) override {}
  // Every null flag set, every field byte zero.
  void InternalInitRecord(uint8_t* RecordBuffer, bool) override {
    // One bit per field, rounded up to whole bytes: three fields take 1 byte. Filling with 255
    // also sets the unused bits of the last byte.
    const int32_t flags = KDRNullFlagsSize(FFieldDefs->GetCount());
    std::memset(RecordBuffer, 255, static_cast<size_t>(flags));
    std::memset(RecordBuffer + flags, 0, static_cast<size_t>(FRecordSize - flags));
    ++InitRecordCalls;
  }
  int64_t GetRecordCount() override { return 0; }
  TKDRGetRecordResult GetRecordBuffer(TKDRGetRecordMode) override { return grrEOF; }
  void SetRecNo(int64_t) override {}
  int64_t GetRecNo() override { return 0; }
  int32_t CompareRecordsOrder(const TKDRPageItemID& RecordID1, const TKDRPageItemID& RecordID2) override {
    // Orders by page number alone: pages 3 and 5 give -2, and two records on the same page compare
    // as equal.
    return RecordID1.PageNo - RecordID2.PageNo;
  }
  // Sets only its own flag. LastPosition keeps its value, so a test that wants it off has to clear
  // it itself.
  void InternalFirst() override { FirstPosition = true; }
  void InternalLast() override { LastPosition = true; }
  void InternalInsert() override {}
  void InternalEdit() override {}
  void InternalCancel(bool) override {}
  void InternalPost(bool) override {}
  void InternalDelete() override {}
  bool IsRecordLocked() override { return false; }
  void ApplyDistinct(const std::vector<std::string>* FieldNamesList, const std::vector<std::string>*,
                     const std::vector<std::string>*) override {
    // Keeps only the number of fields. The list is dereferenced, so it must not be null.
    FDistinctFieldCount = static_cast<int32_t>(FieldNamesList->size());
  }
  void ActivateFilters(const std::string&, bool, bool) override {}
  // Drops the filter expression; a FilterRecord callback stays in place.
  void DeactivateFilters() override { FFilterExpression.reset(); }
  bool Locate(const std::string&, const plat::Variant&, bool, bool) override { return false; }
  bool FindKey(TKDRSearchCondition) override { return false; }
  bool IsAnyRecordMatchCondition(const std::string&, TKDRDataOperator, const TKDRVariant&) override { return false; }
  TKDRStream* InternalCreateBlobStream(bool, bool, int32_t, TKDRBLOBOpenMode, bool) override { return nullptr; }
  void InternalCloseBLOB(int32_t) override {}
  void ClearBLOBStreams(bool) override { FBLOBStreams.clear(); }
  int64_t LastAutoincValue(int32_t) override { return 0; }
  void BeginBatchUpdate() override { FBatchUpdate = true; }
  void EndBatchUpdate() override { FBatchUpdate = false; }
  void CancelBatchUpdate() override { FBatchUpdate = false; }
  bool CheckConstraints(bool) override { return true; }

  // Lets a test see that another operation went through InternalInitRecord.
  int InitRecordCalls = 0;
};

}  // namespace kdr::testutil
