// TKDRLocalCursor: the engine handle behind every open table or query result.
// It implements the cursor interface by delegating to the table core that its
// session's database core hands out, under the lock each step needs:
// table-level steps under the database core's lock, record-level steps under
// the table's lock (KDRLocalEngineCursor.cpp: tables, indexes, record buffers,
// navigation; KDRLocalEngineCursorEdit.cpp: editing under the lock protocol of
// multi-user files, locks, search, BLOB streams).
//
// Record buffer of a cursor, fixed when the field definitions are loaded:
//   offset 0                  ceil(n / 8)  null flags: bit i (bit i mod 8 of byte i div 8) set = field i null
//   FFieldValuesOffset        ...          the field values, each at its definition's memory offset
//   FBookmarkOffset           6            record id: PageNo int32, PageItemNo uint16 (little-endian)
//   FBookmarkOffset + 6       1            the dataset's bookmark flag, 3 = inserted
//   FCalculatedFieldsOffset   ...          the dataset's calculated fields (FRecordBufferSize grows by them)
// FBookmarkOffset = memory offset of the last field + its memory size (0
// without fields); FKeyOffset = FBookmarkOffset; FKeyBufferSize =
// FBookmarkOffset + 6; FRecordSize = FRecordBufferSize =
// FCalculatedFieldsOffset = FBookmarkOffset + 7.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/KDRCursor.h"
#include "engine/foundation/KDRSessionServices.h"

namespace kdr {

class TKDRDatabaseData;
class TKDRTableData;
class TKDRDiskTableData;
class TKDRLocalSession;
class TKDRRecordBitmap;
class TKDRIndexPositionCache;

// How long the cursor waits for the table and record locks of another
// process: tries and the pause between them in milliseconds. The defaults
// wait about 90 seconds for a table lock and 1.5 seconds for a record lock;
// tests shorten them through KDRLocalCursorWaits.
struct TKDRLocalCursorWaits {
  int32_t EditTableTries = 900, EditTableDelay = 100;
  int32_t RecordTries = 15, RecordDelay = 100;
  int32_t PostTableTries = 2250, PostTableDelay = 40;
  int32_t DeleteTableTries = 900, DeleteTableDelay = 100;
  int32_t BlobTableTries = 2250, BlobTableDelay = 40;
};
extern TKDRLocalCursorWaits KDRLocalCursorWaits;

class TKDRLocalCursor : public TKDRBaseLocalCursor {
public:
  // Closed, no index, an index-position cache of its own.
  TKDRLocalCursor();
  // Closes the table; a failure on the way is not raised.
  ~TKDRLocalCursor() override;

  // --- tables (KDRLocalEngineCursor.cpp) ------------------------------------------

  // Under the database core's lock: closes the cursor, drops an existing table
  // of the name (with FKeepExistingTable refuses it instead: 20184 "Table %s
  // already exists"), creates the table; the cursor is closed afterwards.
  void CreateTable(TKDRFieldDefs* FieldDefs, TKDRIndexDefs* IndexDefs, TKDRConstraintDefs* ConstraintDefs) override;
  // CreateTable leaves an existing table of the name alone and fails.
  bool FKeepExistingTable = false;
  // 20132 "Table '%s' not found" for a missing table; the session's named
  // objects of the table's fields go with it.
  void DeleteTable() override;
  // 20133 for a missing table.
  void EmptyTable() override;
  // 20134 for a missing table, 30451 when another table has the new name,
  // 30452 for the same name; a change of letter case alone is allowed.
  void RenameTable(const std::string& NewTableName) override;
  // This cursor's table takes the name of Replaced's table, which goes on as
  // ReplacedNewName, in one step of the table core (one commit on disk); both
  // cursors are closed and follow their tables' names. 20134 for a missing
  // table, 30451 when ReplacedNewName is taken.
  void ReplaceTable(TKDRLocalCursor& Replaced, const std::string& ReplacedNewName);
  // Copies of the table's field and constraint definitions and the record layout above.
  void InternalInitFieldDefs() override;
  // Nothing when open. A memory or temporary table that does not exist is
  // 10028 "Table not found, table name = %s" outside design mode.
  void OpenTableByFieldDefs(TKDRFieldDefs* FieldDefs, TKDRIndexDefs* IndexDefs,
                            TKDRConstraintDefs* ConstraintDefs) override;
  // Used by the table core on a table it has open; also loads the field definitions.
  void OpenTable(TKDRTableData* aTableData) override;
  // Closes the BLOB streams, then the table for this cursor; a disk table no
  // cursor uses any more is freed.
  void CloseTable() override;
  void RenameField(const std::string& FieldName, const std::string& NewFieldName) override;

  // --- indexes ------------------------------------------------------------------------

  TKDRIndexDefs* GetIndexDefs() override;
  // 20022 "Cannot create index '%s'. Index already exists".
  void AddIndex(TKDRIndexDef* IndexDef) override;
  // 20021 "Cannot delete index '%s'. Index not found".
  void DeleteIndex(const std::string& Name) override;
  void DeleteAllIndexes() override;
  std::string FindOrCreateIndex(const std::vector<std::string>* FieldNamesList,
                                const std::vector<std::string>* AscDescList,
                                const std::vector<std::string>* CaseSensitivityList, bool& IsCreated) override;
  bool IndexExists(const std::vector<std::string>* FieldNamesList, const std::vector<std::string>* AscDescList,
                   const std::vector<std::string>* CaseSensitivityList) override;

  // --- record buffers and navigation ------------------------------------------------

  // 10501 / 10502 "Invalid field number - FieldNo = %d, FieldCount = %d" for
  // a source or destination field out of range.
  void CopyFieldValue(int32_t SrcFieldNo, bool DirectAccess, int32_t DestFieldNo, TKDRCursor* DestCursor) override;
  void InternalInitRecord(uint8_t* RecordBuffer, bool InsertMode) override;
  // The table's BLOB caches of the buffer go first.
  void FreeRecordBuffer(uint8_t*& Buffer) override;
  int64_t GetRecordCount() override;
  // Under the table's lock; the table core's answer unchanged (grrError
  // included: a record that cannot be read is not the end of the table).
  TKDRGetRecordResult GetRecordBuffer(TKDRGetRecordMode GetRecordMode) override;
  void SetRecNo(int64_t Value) override;
  int64_t GetRecNo() override;
  // By the active index, then by page number and item number.
  int32_t CompareRecordsOrder(const TKDRPageItemID& RecordID1, const TKDRPageItemID& RecordID2) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalInsert() override {}

  // --- editing, locks, search, BLOB streams (KDRLocalEngineCursorEdit.cpp) -----------

  // 10260 / 10261 "Nil pointer occured" without a table.
  void LockTableData() override;
  void UnlockTableData() override;
  // 20221 / 20222 "Pointer is nil" without a table; true for tables other than disk tables.
  bool LockTable(TKDRLockType LockType, int32_t TryCount, int32_t Delay, bool AllowXIRWAfterSIRW) override;
  bool UnlockTable(TKDRLockType LockType, bool IgnoreIfNoLock) override;
  // Record-level results go to FErrorCode (0, or -1 to -13) and, for a
  // failed constraint, FErrorMessage; structural failures raise.
  void InternalEdit() override;
  void InternalCancel(bool ToInsert) override;
  void InternalPost(bool ToInsert) override;
  void InternalDelete() override;
  bool IsRecordLocked() override;
  void ApplyDistinct(const std::vector<std::string>* FieldNamesList, const std::vector<std::string>* AscDescList,
                     const std::vector<std::string>* CaseSensitivityList) override;
  // Compiles FilterText into the cursor's filter expression; the new text is
  // parsed first and replaces the old filter only when it parses, so a parse
  // error leaves the filter as it was.
  void ActivateFilters(const std::string& FilterText, bool CaseInsensitive, bool PartialKey) override;
  void DeactivateFilters() override;
  // Moves to the first record, in the order of the active index, whose
  // fields of the ";"-separated KeyFields equal KeyValues (one value, or an
  // array of one per field); the table search takes its key range from an
  // index over those fields where there is one. Not found: false, the
  // position kept. 20151 "Pointer is nil" without a table.
  bool Locate(const std::string& KeyFields, const plat::Variant& KeyValues, bool CaseInsensitive,
              bool PartialKey) override;
  bool FindKey(TKDRSearchCondition SearchCondition) override;
  // Whether a visible record holds FieldName Operator Value; it becomes the
  // current record, as with Locate.
  bool IsAnyRecordMatchCondition(const std::string& FieldName, TKDRDataOperator Operator,
                                 const TKDRVariant& Value) override;
  // A stream on a BLOB field of the current record, owned by the cursor's
  // stream list; nil when a multi-user file's table lock or re-reading the
  // record fails. 10110 for a field out of range, 10115 for a second
  // writing stream on one field.
  TKDRStream* InternalCreateBlobStream(bool ToInsert, bool ToEdit, int32_t FieldNo, TKDRBLOBOpenMode OpenMode,
                                       bool CanDoGetRecordBuffer) override;
  // Writing streams of the field go into the current record buffer; every
  // stream of the field is freed. 10118 for a field out of range.
  void InternalCloseBLOB(int32_t FieldNo) override;
  // Closes the streams (only the writing ones when WriteOnly); a dataset
  // stream attached to one is detached, not freed: it belongs to its caller.
  void ClearBLOBStreams(bool WriteOnly) override;
  int64_t LastAutoincValue(int32_t FieldNo) override;
  void BeginBatchUpdate() override;
  void EndBatchUpdate() override;
  void CancelBatchUpdate() override;
  bool CheckConstraints(bool ToInsert) override;

  TKDRTableData* GetTableData() const override { return FTableData; }
  // The disk table while one is open, else nil.
  TKDRDiskTableData* GetDiskTableData() const;

  TKDRTableData* FTableData = nullptr;        // the open table, the database core's; nil while closed
  TKDRDatabaseData* FDatabaseData = nullptr;  // the session's core, taken by each table-level step; not owned

private:
  // FDatabaseData := the session's core (10027-style failures are the callers').
  TKDRDatabaseData& SessionDatabase();
  TKDRLocalSession* LocalSession() const;
  bool InTransaction() const;
  int32_t SessionID() const;
  // A disk table of a multi-user file: the case with table and record locks.
  bool IsMultiUserDisk() const;
  // Steps 2 and 3 of opening, on FTableData.
  void BindOpenTable(bool InitFieldDefs);
  // The copies of the table's index and constraint definitions.
  void RefreshIndexAndConstraintDefs();
  // The record id at FBookmarkOffset of Buffer.
  TKDRPageItemID RecordIDOf(const uint8_t* Buffer) const;
  void WriteRecordID(uint8_t* Buffer, const TKDRPageItemID& RecordID) const;
  // A copy of the current record buffer (FRecordBufferSize bytes), freed by its holder.
  struct TSavedBuffer;
  // Re-reads the current record; grrOK when it is still there.
  TKDRGetRecordResult ReReadCurrent();
  // The post steps and the delete steps, under the table's lock.
  void PostSteps(bool ToInsert);
  void DeleteSteps();
  // The table lock of a post or delete, one try at a time with the table's
  // lock released between tries.
  bool LockTableReleasing(TKDRLockType LockType, int32_t Tries, int32_t DelayMS);

  std::unique_ptr<TKDRRecordBitmap> FOwnedRecordBitmap;
  std::unique_ptr<TKDRIndexPositionCache> FOwnedIndexPositionCache;
};

}  // namespace kdr
