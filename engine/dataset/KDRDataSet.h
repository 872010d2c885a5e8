// TKDRDataSet: the engine's dataset component. Its records live in an engine
// cursor (TKDRCursor, in practice the local cursor); the table and query
// components derive from it and supply the cursor (CreateCursorHandle), the
// base does the rest: it binds the dataset to a database component of a
// session while it needs one, opens and closes the cursor, hands out the
// record buffers the framework asks for, moves field values between the field
// objects and the record buffers (KDRDataSet.cpp), keeps the key buffers and
// the map of the active index's columns, and answers the framework's record
// fetching, bookmarks and record numbers through the cursor
// (KDRDataSetNavigation.cpp).
//
// Record buffer: the cursor's record image (KDRLocalEngineCursor.h: null
// flags, field values, the 6-byte record id at FBookmarkOffset and the
// bookmark flag at FBookmarkOffset + 6) followed by the calculated area at
// the cursor's FCalculatedFieldsOffset, where every calculated or lookup
// field has, at its field offset, one flag byte (1 = has a value) and then
// its value in the framework's native form (a wide string inline, so that no
// value outlives its buffer).
//
// Bookmark: 7 bytes, the record id (PageNo int32, PageItemNo uint16,
// little-endian) and a spare 0 byte. It names the record whatever index or
// filter is active.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/KDRAdvDefs.h"
#include "engine/dataset/KDRDBDataSet.h"
#include "engine/dataset/KDRUIHooks.h"
#include "engine/foundation/KDRBaseDefLists.h"
#include "engine/foundation/KDRCursor.h"
#include "engine/foundation/KDRSessionServices.h"

namespace kdr {

class TKDRDatabase;
class TKDRSession;

// Why a dataset holds its database component (TKDRDataSet::SetDatabaseUseFlag).
inline constexpr int32_t dbfOpened = 0;       // the dataset is open
inline constexpr int32_t dbfStructure = 3;    // the table component changes the table's structure
inline constexpr int32_t dbfFieldDefs = 4;    // the table component reads its field definitions
inline constexpr int32_t dbfIndexDefs = 5;    // the table component reads its index definitions
inline constexpr int32_t dbfProvider = 10;    // a provider transaction runs
inline constexpr int32_t dbfRepair = 11;      // the table component opens a table for repair

// Key buffers of a dataset: 3 and 4 hold the start and end of the range in force.
// Key buffers of a dataset, by role: the lookup key, the range bounds being
// edited, the range bounds in force, and the saved copy of the buffer being
// edited.
inline constexpr int32_t KDRKeyBufferCount = 6;
inline constexpr int32_t kiLookup = 0;
inline constexpr int32_t kiRangeStartEdit = 1;
inline constexpr int32_t kiRangeEndEdit = 2;
inline constexpr int32_t kiRangeStart = 3;
inline constexpr int32_t kiRangeEnd = 4;
inline constexpr int32_t kiSaved = 5;

class TKDRDataSet : public plat::TDataSet, public TKDRBaseDataSet {
public:
  explicit TKDRDataSet(plat::TComponent* AOwner = nullptr);
  // Closes the dataset (the cursor and the database component are released).
  ~TKDRDataSet() override;

  // --- operations the descendants extend ----------------------------------------------

  // Closes the dataset; the database component calls it for its datasets.
  virtual void CloseDataSet() { Close(); }
  // Holds (Value true) or releases one reason (0..15) to be attached to the
  // database component: the first reason opens the component and joins its
  // dataset list, the last one leaves the list and closes it in its session.
  virtual void SetDatabaseUseFlag(int32_t Flag, bool Value);
  // The cursor of an opening dataset (a descendant keeps its own cursor in
  // FOwnedHandle); nil here, so a bare dataset cannot open.
  virtual TKDRCursor* CreateCursorHandle() { return nullptr; }
  // Frees the cursor unless it was handed in from outside.
  virtual void FreeCursorHandle();
  // The last step of opening; nothing here.
  virtual void CursorOpened() {}

  // --- properties ---------------------------------------------------------------------

  TKDRCursor* GetHandle() const override { return FHandle; }
  TKDRDatabase* GetDatabase() const { return FDatabase; }
  // The attached database component's session, else the one SessionName
  // names, else the default session.
  TKDRSession* GetDBSession() const;
  std::string GetDatabaseName() const override { return FDatabaseName; }
  // While the component is read only the name is stored; otherwise a change
  // needs an inactive dataset and no attached database ("Cannot perform this
  // operation on an open database"). InMemory follows the name ("MEMORY").
  void SetDatabaseName(const std::string& Value);
  std::string GetSessionName() const override { return FSessionName; }
  void SetSessionName(const std::string& Value);
  bool GetInMemory() const override { return FInMemory; }
  // True also makes DatabaseName "MEMORY".
  void SetInMemory(bool Value);
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  // Always "7.90 "; a written value is kept but never read.
  std::string GetCurrentVersion() const { return "7.90 "; }
  void SetCurrentVersion(const std::string& Value) { FCurrentVersion = Value; }
  bool GetStoreDefs() const { return FStoreDefs; }
  void SetStoreDefs(bool Value) { FStoreDefs = Value; }
  int32_t GetKeySize() const { return FKeySize; }
  // The engine's definitions of the open table's visible fields and indexes.
  const TKDRFieldDefs& GetKDRFieldDefs() const { return *FKDRFieldDefs; }
  const TKDRIndexDefs& GetKDRIndexDefs() const { return *FKDRIndexDefs; }
  // The advanced definitions of the table, and their working copy for a
  // restructure (overwritten whenever the definitions are read again).
  TKDRAdvFieldDefs& GetAdvFieldDefs() { return FAdvFieldDefs; }
  TKDRAdvIndexDefs& GetAdvIndexDefs() { return FAdvIndexDefs; }
  TKDRAdvFieldDefs& GetRestructureFieldDefs() { return FRestructureFieldDefs; }
  TKDRAdvIndexDefs& GetRestructureIndexDefs() { return FRestructureIndexDefs; }
  // Do not pass the design-mode flag to the cursor.
  bool FIgnoreDesignMode = false;

  // --- database binding -----------------------------------------------------------------

  // The database component named DatabaseName, opened for this dataset's
  // owner through the session SessionName names (20002 for an unknown one).
  TKDRDatabase* OpenDatabase();
  void CloseDatabase(TKDRDatabase* Database);
  // When the session SessionName names has no database component
  // DatabaseName but the default session has one, that component moves to
  // the session its own SessionName names.
  void ResolveDatabaseSession();
  // The DatabaseName of every database component of the dataset's session.
  void GetDatabaseNameList(std::vector<std::string>& List) const;

  // --- framework operations answered through the cursor --------------------------------------

  bool GetFieldData(const plat::TField* Field, void* Buffer) override;
  void SetFieldData(plat::TField* Field, const void* Buffer) override;
  bool GetCanModify() override { return plat::TDataSet::GetCanModify() && !FReadOnly; }
  bool GetIsIndexField(const plat::TField* Field) override;
  int32_t GetRecordCount() override;
  int32_t GetRecNo() override;
  void SetRecNo(int32_t Value) override;
  bool BookmarkValid(const plat::TBookmark& Bookmark) override;

  // --- editing and BLOB access (KDRDataSetEdit.cpp) ---------------------------------------

  // Closing while a record is edited or inserted cancels it at the cursor first.
  void SetActive(bool Value) override;
  // A TKDRBLOBStream on Field of the state buffer's record; a writing mode on
  // a read-only dataset fails with 10107. When the cursor gives no engine
  // stream (the record cannot be read: another connection deleted or changed
  // it), a reading stream comes back empty and the dataset is refreshed once;
  // a writing one fails with 10109, so that a value is never dropped unseen.
  std::unique_ptr<plat::TStream> CreateBlobStream(plat::TField* Field, plat::TBlobStreamMode Mode) override;
  // The cursor's engine stream on Field of the state buffer's record, nil when
  // it gives none. Writing modes need the edit or insert state (10111).
  TKDRStream* CreateCursorBlobStream(plat::TField* Field, plat::TBlobStreamMode Mode);
  // Closes the cursor's streams on Field; a written value goes into the state buffer.
  void CloseBlob(plat::TField* Field) override;
  int32_t CompareBookmarks(const plat::TBookmark& Bookmark1, const plat::TBookmark& Bookmark2) override;

  // --- filters, search and the SQL layer's hooks (KDRDataSetFilters.cpp) ------------------

  // The Filter text, the filter options, Filtered and OnFilterRecord are only
  // stored while the dataset is closed. On an open one (browse mode) a change
  // takes effect at once and moves to the first record; Filtered false
  // refreshes instead. A Filter text that does not parse raises, with the
  // text, the options and the filter in force left as they were.
  void SetFilterText(const std::string& Value) override;
  void SetFilterOptions(plat::TFilterOptions Value) override;
  void SetFiltered(bool Value) override;
  void SetOnFilterRecord(const plat::TFilterRecordEvent& Value) override;
  // Moves to the first visible record whose KeyFields hold KeyValues, found
  // by the cursor through the table search (an index over the fields gives
  // it a key range); false when there is none, the current record kept.
  // 10271 "Cannot perform LOCATE on a closed dataset".
  bool Locate(const std::string& KeyFields, const plat::Variant& KeyValues, plat::TLocateOptions Options) override;
  // The values of ResultFields in the first record whose KeyFields hold
  // KeyValues, Null when none does; the current record does not move.
  plat::Variant Lookup(const std::string& KeyFields, const plat::Variant& KeyValues,
                       const std::string& ResultFields) override;
  // The cursor's judgement of one candidate record by the OnFilterRecord
  // handler, in force while Filtered is set (or a FindFirst .. FindLast
  // searches); true without one. The handler reads the record's fields in
  // the filtering state; what it raises goes to the application's handler
  // and never out of here.
  bool InternalFilterRecord(uint8_t* Buffer);
  // The SQL layer's filter: the cursor takes FilterExpr over and binds it to
  // itself, the parent query operator and the parent cursor; nil removes it.
  // 10300 without a cursor.
  void SetSQLFilter(std::unique_ptr<TKDRBaseExpression> FilterExpr, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor);
  // Restricts the open dataset to the named fields, in that order, under the
  // aliases: the cursor projects its fields (a list it refuses raises with
  // the dataset untouched), then the dataset closes and opens again on the
  // same cursor so that its field objects are those of the projection.
  void ApplyProjection(const std::vector<std::string>& FieldNamesList, const std::vector<std::string>& AliasList);
  bool IsDistinctApplied() const;
  // Engine values of the state buffer's fields; FieldNo counts the cursor's
  // physical fields with DirectAccess, its visible fields otherwise. BLOB,
  // CLOB and wide CLOB fields go through the dataset's BLOB streams (a whole
  // value at a time), the others through the cursor.
  void GetFieldValue(TKDRVariant& Value, int32_t FieldNo, bool DirectAccess);
  void SetFieldValue(const TKDRVariant& Value, int32_t FieldNo, bool DirectAccess);
  void CopyFieldValue(int32_t SrcFieldNo, bool UseDirectFieldAccess, int32_t DestFieldNo, TKDRDataSet* DestDataset);

  // --- record copier (KDRRecordCopier.cpp) -------------------------------------------------

  // Inserts and posts one Destination record for every Source record, from
  // the first to the end, and puts the Source back on its record. Fields pair
  // by name (or, with MatchByObjectID between two tables, by the column's
  // object id through the Source's restructure definitions); values convert
  // through KDRCopyTFieldValue, BLOBs block by block. Each failure appends
  // its line to Log; with IgnoreErrors the copy goes on, otherwise the
  // failure passes on after being logged. OnProgress (Sender: Source) gets
  // percentages from MinProgress to MaxProgress and stops the copy by
  // clearing Continue. True when every record and field was copied without a
  // logged failure and nobody stopped the copy. This dataset only names the
  // operation in the log.
  bool CopyRecords(plat::TDataSet& Source, plat::TDataSet& Destination, std::string& Log, bool& Continue,
                   bool IgnoreErrors, bool MatchByObjectID, const TKDRProgressEvent& OnProgress,
                   int32_t MinProgress, int32_t MaxProgress);

protected:
  // Framework operations (contracts in KDRDBDataSet.h).
  void OpenCursor(bool InfoQuery) override;
  void CloseCursor() override;
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  bool IsCursorOpen() const override { return FHandle != nullptr; }
  plat::TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(plat::TRecordBuffer& Buffer) override;
  int32_t GetRecordSize() override;
  void ClearCalcFields(plat::TRecordBuffer Buffer) override;
  plat::TGetResult GetRecord(plat::TRecordBuffer Buffer, plat::TGetMode GetMode, bool DoCheck) override;
  bool GetCurrentRecord(plat::TRecordBuffer Buffer) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalSetToRecord(plat::TRecordBuffer Buffer) override;
  void InternalGotoBookmark(const plat::TBookmark& Bookmark) override;
  void GetBookmarkData(plat::TRecordBuffer Buffer, plat::TBookmark& Data) override;
  void SetBookmarkData(plat::TRecordBuffer Buffer, const plat::TBookmark& Data) override;
  plat::TBookmarkFlag GetBookmarkFlag(plat::TRecordBuffer Buffer) override;
  void SetBookmarkFlag(plat::TRecordBuffer Buffer, plat::TBookmarkFlag Value) override;
  void InitRecord(plat::TRecordBuffer Buffer) override;
  void InternalInitRecord(plat::TRecordBuffer Buffer) override;
  void InternalRefresh() override;
  // Editing (KDRDataSetEdit.cpp): each hands the state buffer to the cursor
  // and raises what the cursor reports as EKDREngineError.
  void InternalInsert() override;
  void InternalEdit() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalPost() override;
  void InternalAddRecord(plat::TRecordBuffer Buffer, bool Append) override;

  // Filters and search (KDRDataSetFilters.cpp). ActivateFilters hands a
  // non-empty Filter text to the cursor (an empty one drops the cursor's
  // filter) and hooks the handler's callback when there is a handler.
  void ActivateFilters();
  void DeactivateFilters();
  void SetFilterData(const std::string& Text, plat::TFilterOptions Options);
  bool HasFilterCallback() const;
  // FindFirst .. FindLast: the next (GoForward) or prior visible record from
  // the active one, or from the start or end with Restart; with Filtered off
  // the Filter text and the handler apply to this search only.
  bool FindRecord(bool Restart, bool GoForward) override;
  // The cursor's Locate with the found record in the spare buffer.
  bool LocateRecord(const std::string& KeyFields, const plat::Variant& KeyValues, plat::TLocateOptions Options);

  // --- services of the descendants ---------------------------------------------------

  // The record buffer of the framework's state (nil when none).
  plat::TRecordBuffer CurrentStateBuffer() const;
  // Clears a key buffer through the cursor.
  uint8_t* PrepareKeyBuffer(uint8_t* Buffer);
  void CreateKeyBuffers();
  void ReleaseKeyBuffers();
  // Drops the range in force; true when one was set.
  bool ClearCursorRange();
  // The active index's column count, field map and key size, from the cursor.
  void LoadIndexFieldMap();
  // Switches the cursor to IndexName (the range is dropped).
  void ChangeCursorIndex(const std::string& IndexName);
  bool HasActiveIndex() const { return FHandle != nullptr && FHandle->FIndexID != -1; }
  // The cursor; 10xxx "Nil pointer occured" with Code when there is none.
  TKDRCursor& Cursor(int32_t Code) const;

  TKDRCursor* FHandle = nullptr;                 // the open cursor: FOwnedHandle, or FExternalHandle
  std::unique_ptr<TKDRCursor> FOwnedHandle;      // the cursor this dataset made
  TKDRCursor* FExternalHandle = nullptr;         // a cursor handed in from outside; never freed here
  // The cursor the field definitions were last built from while this open
  // made its cursor (nil when they were not): the open then keeps them
  // instead of building them again from the same cursor. Not owned.
  const TKDRCursor* FFieldDefsBuiltFrom = nullptr;
  TKDRDatabase* FDatabase = nullptr;             // not owned: the attached database component
  uint8_t* FFilterBuffer = nullptr;              // not owned: the buffer a filter callback looks at
  uint8_t* FEditRecordBuffer = nullptr;          // owned (engine memory): the record as editing began
  std::array<uint8_t*, KDRKeyBufferCount> FKeyBuffers{};  // owned (engine memory)
  uint8_t* FKeyBuffer = nullptr;                 // not owned: the key buffer being edited
  int32_t FIndexFieldCount = 0;
  std::vector<int32_t> FIndexFieldMap;           // 1-based physical field numbers of the index columns
  int32_t FKeySize = 0;
  uint16_t FDBFlags = 0;
  std::unique_ptr<TKDRConstraintDefs> FKDRConstraintDefs;
  std::unique_ptr<TKDRFieldDefs> FKDRFieldDefs;
  std::unique_ptr<TKDRIndexDefs> FKDRIndexDefs;
  TKDRAdvFieldDefs FAdvFieldDefs;
  TKDRAdvIndexDefs FAdvIndexDefs;  // linked to this dataset
  TKDRAdvFieldDefs FRestructureFieldDefs;
  TKDRAdvIndexDefs FRestructureIndexDefs;  // linked to this dataset
  std::string FDatabaseName;
  std::string FSessionName;
  std::string FCurrentVersion;
  bool FInMemory = false;
  bool FReadOnly = false;
  bool FStoreDefs = false;
  bool FFindingRecord = false;  // a FindFirst .. FindLast runs with Filtered off
  bool FIsRefreshing = false;  // a refresh of CreateBlobStream is running

private:
  void FreeEditRecordBuffer();
  // The framework's form of a field's value <-> the engine's.
  bool ReadDataField(const plat::TField& Field, void* Buffer, const uint8_t* RecordBuffer);
  void WriteDataField(const plat::TField& Field, const void* Buffer, uint8_t* RecordBuffer);
};

// Holds one reason to be attached to the database for a scope; a failure to
// let go goes to the application's handler.
class TKDRDatabaseUse {
public:
  TKDRDatabaseUse(TKDRDataSet& DataSet, int32_t Flag) : FDataSet(DataSet), FFlag(Flag) {
    FDataSet.SetDatabaseUseFlag(FFlag, true);
  }
  TKDRDatabaseUse(const TKDRDatabaseUse&) = delete;
  TKDRDatabaseUse& operator=(const TKDRDatabaseUse&) = delete;
  ~TKDRDatabaseUse();

private:
  TKDRDataSet& FDataSet;
  int32_t FFlag;
};

}  // namespace kdr
