// The cursor interface: one open table (or query result) seen by one session,
// with its own position, record buffers, index, range, filter and projection.
// The table core takes a cursor in nearly every record operation; the
// dataset layer's local cursor implements the operations that have no body
// here. Also the navigation request in which a cursor asks its table for a
// record.
//
// A saved position (SavePosition) holds an 8-byte block of the engine memory
// manager:
//   offset 0, 1 byte   FirstPosition (0 or 1)
//   offset 1, 1 byte   LastPosition (0 or 1)
//   offset 2, 4 bytes  CurrentRecordID.PageNo (int32, little-endian)
//   offset 6, 2 bytes  CurrentRecordID.PageItemNo (uint16, little-endian)
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/codecs/KDRCompression.h"
#include "engine/codecs/KDRCompressionStreams.h"
#include "engine/codecs/KDRSecurity.h"
#include "engine/foundation/KDRBaseConditions.h"
#include "engine/foundation/KDRBaseDefLists.h"
#include "engine/foundation/KDRExpressionServices.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/foundation/KDRPageItemID.h"

namespace plat {
class Variant;
}  // namespace plat

namespace kdr {

class TKDRVariant;
class TKDRBaseSession;
class TKDRBaseDataSet;
class TKDRRecordBitmap;        // the set of visible records (table layer)
class TKDRIndexPositionCache;  // a cached position in the active index
class TKDRIndexPosition;       // a position in an index (table layer)

// Table lock kinds (ltIS 0, ltS 1, ltSIRW 2, ltXIRW 3, ltRW 4, ltU 5, ltX 6),
// defined with the lock manager.
enum TKDRLockType : uint8_t;
// The operators of expression nodes, defined by the expression layer.
enum TKDRDataOperator : uint8_t;

// Which record a navigation request wants, relative to the position it names.
enum TKDRGetRecordMode : uint8_t { grmCurrent, grmNext, grmPrior };
// The answer: a record was reached, the beginning or the end was passed, or an error.
enum TKDRGetRecordResult : uint8_t { grrOK, grrBOF, grrEOF, grrError };
// How a BLOB field is opened.
enum TKDRBLOBOpenMode : uint8_t { bomWrite, bomRead, bomReadWrite };

// A cursor's request for a record and the table's answer.
struct TKDRNavigationInfo {
  TKDRGetRecordMode GetRecordMode = grmCurrent;
  int32_t IndexID = -1;              // index whose order applies, -1 for physical order
  TKDRPageItemID RecordID;           // the position to move from; on return the record reached
  uint8_t* RecordBuffer = nullptr;   // where the record is copied; nil asks only for the position
  bool FirstPosition = false;        // the cursor stands before the first record
  bool LastPosition = false;         // the cursor stands after the last record
  TKDRGetRecordResult GetRecordResult = grrOK;
};

// BLOB compression settings given by the dataset layer.
struct TKDRCompression {
  TKDRCompressionAlgorithm CompressionAlgorithm = acaNone;
  TKDRCompressionMode CompressionMode = 0;
  uint8_t CompressionLevel = 0;
};

// The dataset layer's record filter: whether the record in RecordBuffer is accepted.
using TKDRFilterRecordEvent = std::function<bool(uint8_t* RecordBuffer, TKDRBaseDataSet* Dataset)>;

// How the cursor clears its record bitmap. The table layer, which defines
// TKDRRecordBitmap, installs it; without that layer no bitmap exists.
void KDRRegisterRecordBitmapClear(std::function<void(TKDRRecordBitmap& Bitmap)> Clear);

// A position saved by TKDRCursor::SavePosition: owns its block (layout above),
// which goes with the handle or with FreePosition. An empty handle restores nothing.
class TKDRCursorPosition {
public:
  TKDRCursorPosition() = default;
  bool IsEmpty() const { return !FBlock; }
  // The block's 8 bytes, nullptr when empty.
  const uint8_t* GetBlock() const { return FBlock.Get(); }

private:
  friend class TKDRCursor;
  explicit TKDRCursorPosition(TKDRMemBlock<uint8_t> Block) : FBlock(std::move(Block)) {}
  TKDRMemBlock<uint8_t> FBlock;
};

class TKDRCursor {
public:
  // Closed, no table, no buffers, no index (IndexID -1), empty definition lists.
  TKDRCursor();
  // Frees the record, key and edit buffers and the filter expressions.
  virtual ~TKDRCursor();
  TKDRCursor(const TKDRCursor&) = delete;
  TKDRCursor& operator=(const TKDRCursor&) = delete;

  // --- operations of the implementation, in slot order -----------------------

  // Create the table TableName in the session's database with these definitions.
  virtual void CreateTable(TKDRFieldDefs* FieldDefs, TKDRIndexDefs* IndexDefs, TKDRConstraintDefs* ConstraintDefs) = 0;
  virtual void DeleteTable() = 0;
  // Remove all records, keep the schema.
  virtual void EmptyTable() = 0;
  virtual void RenameTable(const std::string& NewTableName) = 0;
  // Fill the field, visible field, index and constraint lists and the sizes from the open table.
  virtual void InternalInitFieldDefs() = 0;
  // Open the table (nothing when open), creating its table object with these
  // definitions when the database has none yet.
  virtual void OpenTableByFieldDefs(TKDRFieldDefs* FieldDefs, TKDRIndexDefs* IndexDefs,
                                    TKDRConstraintDefs* ConstraintDefs) = 0;
  // Close the table and release the cursor's table objects.
  virtual void CloseTable() = 0;
  // Enter and leave the table's database lock.
  virtual void LockTableData() = 0;
  virtual void UnlockTableData() = 0;
  // Take or release a table lock for the session; true on success.
  virtual bool LockTable(TKDRLockType LockType, int32_t TryCount, int32_t Delay, bool AllowXIRWAfterSIRW) = 0;
  virtual bool UnlockTable(TKDRLockType LockType, bool IgnoreIfNoLock) = 0;
  // Renames a field of the cursor's own field list: the field must exist
  // (else 30345 "Field '%s' not found") and NewFieldName must not (else 30346
  // "Cannot rename field '%s'. Field '%s' already exists"); the new name is
  // cut to 255 characters.
  virtual void RenameField(const std::string& FieldName, const std::string& NewFieldName);
  // FIndexDefs.
  virtual TKDRIndexDefs* GetIndexDefs();
  // Add a stored index to the table and build it.
  virtual void AddIndex(TKDRIndexDef* IndexDef) = 0;
  virtual void DeleteIndex(const std::string& Name) = 0;
  virtual void DeleteAllIndexes() = 0;
  // Find an index over these columns or create a temporary one; IsCreated
  // tells which. The result is the index's name.
  virtual std::string FindOrCreateIndex(const std::vector<std::string>* FieldNamesList,
                                        const std::vector<std::string>* AscDescList,
                                        const std::vector<std::string>* CaseSensitivityList, bool& IsCreated) = 0;
  virtual bool IndexExists(const std::vector<std::string>* FieldNamesList,
                           const std::vector<std::string>* AscDescList,
                           const std::vector<std::string>* CaseSensitivityList) = 0;
  // Copy a field of the current record into a field of DestCursor's current
  // record, converting the type.
  virtual void CopyFieldValue(int32_t SrcFieldNo, bool DirectAccess, int32_t DestFieldNo, TKDRCursor* DestCursor) = 0;
  // Make an empty record: every null flag set (all flag bytes 255), all field
  // bytes 0; for an insert on a table that is not temporary, then the field
  // manager's default values.
  virtual void InternalInitRecord(uint8_t* RecordBuffer, bool InsertMode) = 0;
  // Frees Buffer through the engine memory manager and sets it to nil.
  virtual void FreeRecordBuffer(uint8_t*& Buffer);
  // Records visible through the cursor.
  virtual int64_t GetRecordCount() = 0;
  // Read the current, next or prior record into FCurrentRecordBuffer under the table's lock.
  virtual TKDRGetRecordResult GetRecordBuffer(TKDRGetRecordMode GetRecordMode) = 0;
  // Move to / tell the 1-based record number.
  virtual void SetRecNo(int64_t Value) = 0;
  virtual int64_t GetRecNo() = 0;
  // Order of two records in the cursor's current order (negative, 0, positive).
  virtual int32_t CompareRecordsOrder(const TKDRPageItemID& RecordID1, const TKDRPageItemID& RecordID2) = 0;
  // Stand before the first / after the last record.
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalInsert() = 0;
  // Prepare an edit: lock the record in multi-user mode, keep a copy in FEditRecordBuffer.
  virtual void InternalEdit() = 0;
  // Drop the pending change and its BLOB streams, release a record lock.
  virtual void InternalCancel(bool ToInsert) = 0;
  // Store the pending insert or edit; failures in FErrorCode / FErrorMessage.
  virtual void InternalPost(bool ToInsert) = 0;
  virtual void InternalDelete() = 0;
  // Whether another session holds a lock on the current record.
  virtual bool IsRecordLocked() = 0;
  // Switch to an index over these columns and show only the first record of
  // each run of equal keys.
  virtual void ApplyDistinct(const std::vector<std::string>* FieldNamesList,
                             const std::vector<std::string>* AscDescList,
                             const std::vector<std::string>* CaseSensitivityList) = 0;
  virtual void ActivateFilters(const std::string& FilterText, bool CaseInsensitive, bool PartialKey) = 0;
  virtual void DeactivateFilters() = 0;
  // Find the first record with these values and make it current.
  virtual bool Locate(const std::string& KeyFields, const plat::Variant& KeyValues, bool CaseInsensitive,
                      bool PartialKey) = 0;
  // Key search with the key buffer on the active index.
  virtual bool FindKey(TKDRSearchCondition SearchCondition) = 0;
  // Whether any record satisfies field-operator-value.
  virtual bool IsAnyRecordMatchCondition(const std::string& FieldName, TKDRDataOperator Operator,
                                         const TKDRVariant& Value) = 0;
  // Open a stream on a BLOB field of the current record. The stream belongs
  // to the cursor (InternalCloseBLOB and ClearBLOBStreams free it).
  virtual TKDRStream* InternalCreateBlobStream(bool ToInsert, bool ToEdit, int32_t FieldNo, TKDRBLOBOpenMode OpenMode,
                                               bool CanDoGetRecordBuffer) = 0;
  virtual void InternalCloseBLOB(int32_t FieldNo) = 0;
  // Free the open BLOB streams (only the writing ones when WriteOnly).
  virtual void ClearBLOBStreams(bool WriteOnly) = 0;
  // The session's last autoincrement value of the field.
  virtual int64_t LastAutoincValue(int32_t FieldNo) = 0;
  virtual void BeginBatchUpdate() = 0;
  virtual void EndBatchUpdate() = 0;
  virtual void CancelBatchUpdate() = 0;
  // Check the table's constraints on FCurrentRecordBuffer against
  // FEditRecordBuffer without raising, unique ones included.
  virtual bool CheckConstraints(bool ToInsert) = 0;

  // --- concrete operations -----------------------------------------------------

  // Field access by visible position through the table's record field
  // routines; FieldNo beyond the visible fields fails with 10005 (get) or
  // 10006 (set) "Invalid field number - FieldNo = %d, FieldCount = %d".
  bool GetFieldData(int32_t FieldNo, void* Buffer, const uint8_t* RecordBuffer) const;
  // A nil Buffer makes the field null.
  void SetFieldData(int32_t FieldNo, const void* Buffer, uint8_t* RecordBuffer);
  // Zeroes the unused bytes of string fields (the whole slot of a null one),
  // so that record buffers compare byte for byte.
  void ClearStringFieldsGarbage(uint8_t* RecordBuffer) const;
  // The field's value in FCurrentRecordBuffer: null (bftUnknown) for a null
  // field, else borrowing the field's bytes. With DirectAccess FieldNo counts
  // in FFieldDefs (beyond: 20191), else in FVisibleFieldDefs (10317).
  void GetFieldValue(TKDRVariant& Value, int32_t FieldNo, bool DirectAccess) const;
  // Stores Value in the field of RecordBuffer (nil: FCurrentRecordBuffer): a
  // null value sets only the null flag; any other is cast to the field's type
  // and copied into its slot (more data than the slot holds: 20056). Range
  // failures 20192 (direct) and 20193 (visible).
  void SetFieldValue(const TKDRVariant& Value, int32_t FieldNo, bool DirectAccess, uint8_t* RecordBuffer = nullptr);
  // A new zero-filled buffer of FRecordBufferSize bytes.
  uint8_t* AllocateRecordBuffer() const;
  // A new buffer of FKeyBufferSize bytes, not zeroed.
  uint8_t* AllocateKeyRecordBuffer() const;
  // Zero-fills FKeyBufferSize bytes, then InternalInitRecord(RecordBuffer, false).
  void InternalInitKeyBuffer(uint8_t* RecordBuffer);
  // The position flags and current record ID in a new block (layout above);
  // the record buffers are not touched.
  TKDRCursorPosition SavePosition() const;
  void RestorePosition(const TKDRCursorPosition& Pos);
  // Frees the block now and leaves Pos empty; a damaged block guard is reported.
  void FreePosition(TKDRCursorPosition& Pos) const;
  // Clears the record bitmap when there is one (it is rebuilt on demand).
  void DisableRecordBitmap();
  // Makes the visible fields copies of the named fields (case-insensitive)
  // in that order, renamed to their aliases (made unique with "_1", "_2"...).
  // Lists of other lengths fail with 10321, an empty list with 10322, a
  // missing field with 10323; on failure the visible fields stay as they were.
  void ApplyProjection(const std::vector<std::string>& FieldNamesList, const std::vector<std::string>& AliasList);
  bool IsIndexApplied() const { return FIndexID != -1; }
  bool IsDistinctApplied() const { return FDistinctFieldCount > 0; }
  bool IsFilterApplied() const { return FFilterExpression || FilterRecord || FSQLFilterExpression; }
  bool IsRangeApplied() const { return FRangeStartBuffer != nullptr || FRangeEndBuffer != nullptr; }
  bool IsViewRestricted() const { return IsFilterApplied() || IsRangeApplied() || IsDistinctApplied(); }
  // Forgets the range buffers (they belong to the caller) and disables the bitmap.
  void ResetRange();
  // Stores the range and disables the bitmap; the buffers stay the caller's.
  void ApplyRange(uint8_t* StartBuffer, uint8_t* EndBuffer, int32_t StartKeyFieldCount, int32_t EndKeyFieldCount,
                  bool StartExclusive, bool EndExclusive);
  // Takes over FilterExpr as the SQL filter and binds it to this cursor.
  void SetSQLFilter(std::unique_ptr<TKDRBaseExpression> FilterExpr, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor);

  // --- properties --------------------------------------------------------------

  const std::string& GetIndexName() const { return FIndexName; }
  // Stores the name; FIndexID becomes the ObjectID of the index of that name
  // (case-insensitive), -1 when there is none.
  void SetIndexName(const std::string& Value);
  bool GetInBatchUpdate() const { return FBatchUpdate; }
  TKDRConstraintDefs* GetConstraintDefs() const { return FConstraintDefs.get(); }
  TKDRFieldDefs* GetFieldDefs() const { return FFieldDefs.get(); }
  TKDRFieldDefs* GetVisibleFieldDefs() const { return FVisibleFieldDefs.get(); }

  bool FSettingProjection = false;
  std::string FTableName;
  std::string FIndexName;
  int32_t FIndexID = -1;  // ObjectID of the active index, -1 for physical order
  bool FReadOnly = false;
  bool FExclusive = false;
  bool FInMemory = false;
  bool FTemporary = false;
  TKDRBaseSession* FSession = nullptr;  // the owning session, not owned
  bool FIsOpen = false;
  bool FPhysicalOrder = false;
  TKDRIndexPosition* FCurrentRecordPositionInIndex = nullptr;  // made and freed by the implementation
  uint8_t* FCurrentRecordBuffer = nullptr;   // owned, engine memory manager
  uint8_t* FDistinctRecordBuffer = nullptr;  // owned, engine memory manager
  uint8_t* FEditRecordBuffer = nullptr;      // owned, engine memory manager
  TKDRPassword FPassword;
  std::unique_ptr<TKDRConstraintDefs> FConstraintDefs;
  TKDRCompression FBLOBCompression;
  std::unique_ptr<TKDRFieldDefs> FFieldDefs;
  std::unique_ptr<TKDRFieldDefs> FVisibleFieldDefs;
  std::unique_ptr<TKDRIndexDefs> FIndexDefs;
  std::vector<std::unique_ptr<TKDRStream>> FBLOBStreams;  // open BLOB streams of the current record
  TKDRRecordBitmap* FRecordBitmap = nullptr;              // made and freed by the implementation
  TKDRIndexPositionCache* FIndexPositionCache = nullptr;  // made and freed by the implementation
  bool FTableLockedByCursor = false;
  bool FBatchUpdate = false;
  bool FDisableTempFiles = false;
  bool FIsRepairing = false;
  int32_t FErrorCode = 0;  // 0 success, negative failure codes of the implementation
  std::string FErrorMessage;
  bool FIsDesignMode = false;
  int32_t FRecordBufferSize = 0;
  int32_t FRecordSize = 0;
  int32_t FKeyBufferSize = 0;
  int32_t FKeyOffset = 0;
  int32_t FKeyFieldCount = 0;
  int32_t FFieldValuesOffset = 0;
  int32_t FCalculatedFieldsOffset = 0;
  int32_t FBookmarkOffset = 0;  // the 6-byte record ID of a cursor record buffer
  std::unique_ptr<TKDRBaseExpression> FFilterExpression;
  std::unique_ptr<TKDRBaseExpression> FSQLFilterExpression;
  uint8_t* FKeyBuffer = nullptr;        // owned, engine memory manager
  uint8_t* FRangeStartBuffer = nullptr;  // the caller's; nil = open
  uint8_t* FRangeEndBuffer = nullptr;    // the caller's; nil = open
  bool FRangeStartExclusive = false;
  bool FRangeEndExclusive = false;
  int32_t FRangeStartKeyFieldCount = 0;
  int32_t FRangeEndKeyFieldCount = 0;
  int32_t FDistinctFieldCount = 0;
  TKDRPageItemID CurrentRecordID;
  int32_t CurrentIndexID = -1;
  bool FirstPosition = false;
  bool LastPosition = false;
  TKDRFilterRecordEvent FilterRecord;
  TKDRBaseDataSet* Dataset = nullptr;  // the dataset component that owns the cursor, not owned

private:
  // The definition in FFieldDefs that field FieldNo addresses, or the range
  // failure RangeCode.
  const TKDRFieldDef* FieldOf(int32_t FieldNo, bool DirectAccess, int32_t DirectRangeCode, int32_t VisibleRangeCode,
                              int32_t& PhysicalFieldNo) const;
};

// Holds a cursor's table-data lock for a scope.
class TTableDataLock {
public:
  explicit TTableDataLock(TKDRCursor& Cursor) : FCursor(Cursor) { FCursor.LockTableData(); }
  ~TTableDataLock() { FCursor.UnlockTableData(); }
  TTableDataLock(const TTableDataLock&) = delete;
  TTableDataLock& operator=(const TTableDataLock&) = delete;

private:
  TKDRCursor& FCursor;
};

}  // namespace kdr
