// The dataset base of our data-access framework. A dataset shows the records
// of some store through a window of record buffers: BufferCount buffers hold
// the records around the current one (the active record), and one more, the
// spare buffer behind them, takes the record being fetched. Moving by one
// record reads exactly one record into the spare buffer and rotates the
// window; Resync refills the window around the store's current record.
//
// The store is reached only through the protected virtual operations below
// (allocate and free buffers, get a record, first and last, post, delete,
// bookmarks, record numbers, field data, BLOB streams): a dataset over the
// engine's cursor or over a vector of rows overrides them. The base keeps the
// states (browse, edit, insert, key editing, calculating, filtering, ...),
// the Before and After events, the edit protocol with its error events and
// retry, required-field checks, calculated fields, the filter state, the
// links to data sources, and DisableControls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/KDRDBComponent.h"
#include "engine/dataset/KDRDBDefs.h"
#include "engine/dataset/KDRDBError.h"
#include "engine/dataset/KDRDBFields.h"
#include "platform/Streams.h"
#include "platform/Variant.h"

namespace plat {

class TDataSource;

enum class TDataSetState : uint8_t {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,
  dsFilter,
  dsNewValue,
  dsOldValue,
  dsCurValue,
  dsBlockRead,
  dsInternalCalc,
  dsOpening,
};

enum class TDataEvent : uint8_t {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
  dePropertyChange,
  deFieldListChange,
  deFocusControl,
  deParentScroll,
  deConnectChange,
  deReconcileError,
  deDisabledStateChange,
};

enum class TGetMode : uint8_t { gmCurrent, gmNext, gmPrior };
enum class TGetResult : uint8_t { grOK, grBOF, grEOF, grError };
// Bookmark flags of a record buffer, in this order.
enum class TBookmarkFlag : uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };
enum class TDataAction : uint8_t { daFail, daAbort, daRetry };

// Resync modes: rmExact (the store's current record must be readable),
// rmCenter (place it in the middle of the window).
using TResyncMode = uint8_t;
inline constexpr TResyncMode rmExact = 1;
inline constexpr TResyncMode rmCenter = 2;

// Locate options and filter options.
using TLocateOptions = uint8_t;
inline constexpr TLocateOptions loCaseInsensitive = 1;
inline constexpr TLocateOptions loPartialKey = 2;
using TFilterOptions = uint8_t;
inline constexpr TFilterOptions foCaseInsensitive = 1;
inline constexpr TFilterOptions foNoPartialCompare = 2;

// A bookmark: the bytes a dataset copies out of a record buffer; empty for none.
using TBookmark = std::vector<uint8_t>;
using TRecordBuffer = uint8_t*;

using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;
using TDataSetErrorEvent = std::function<void(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action)>;
using TFilterRecordEvent = std::function<void(TDataSet* DataSet, bool& Accept)>;

class TDataSet : public TComponent {
public:
  explicit TDataSet(TComponent* AOwner = nullptr);
  // Derived destructors close the dataset themselves (their overrides are gone here).
  ~TDataSet() override;

  // Opening and closing.
  bool GetActive() const { return FState != TDataSetState::dsInactive && FState != TDataSetState::dsOpening; }
  virtual void SetActive(bool Value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState GetState() const { return FState; }

  // Navigation.
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Moves up to Distance records (negative: backwards); the number moved.
  int32_t MoveBy(int32_t Distance);
  bool GetBOF() const { return FBOF; }
  bool GetEOF() const { return FEOF; }
  bool IsEmpty() const { return FActiveRecord >= FRecordCount; }
  // Refills the window around the store's current record.
  void Resync(TResyncMode Mode);
  void Refresh();
  virtual void CheckBrowseMode();
  void CursorPosChanged() { FCurrentRecord = -1; }
  void UpdateCursorPos();

  // Record numbers and count; -1 and 0 where the store has none.
  virtual int32_t GetRecNo() { return -1; }
  virtual void SetRecNo(int32_t) {}
  virtual int32_t GetRecordCount() { return -1; }

  // Bookmarks.
  TBookmark GetBookmark();
  void GotoBookmark(const TBookmark& Bookmark);
  bool BookmarkAvailable();
  virtual bool BookmarkValid(const TBookmark&) { return false; }
  virtual int32_t CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2);

  // Editing.
  void Edit();
  void Insert();
  void Append();
  virtual void Post();
  virtual void Cancel();
  void Delete();
  void UpdateRecord();
  bool GetModified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  // Whether records may be inserted, edited and deleted.
  virtual bool GetCanModify() { return true; }
  // Inserts or appends a record with the given values (fields in order; a null
  // or empty variant leaves the field as initialised) and posts it.
  void InsertRecord(const std::vector<Variant>& Values) { AddRecordValues(Values, false); }
  void AppendRecord(const std::vector<Variant>& Values) { AddRecordValues(Values, true); }

  // Fields and definitions.
  TFields& GetFields() { return FFields; }
  int32_t GetFieldCount() const { return FFields.GetCount(); }
  TField* FieldByName(const std::string& Name) const { return FFields.FieldByName(Name); }
  TField* FindField(const std::string& Name) const { return FFields.FindField(Name); }
  TField* FieldByNumber(int32_t FieldNo) const { return FFields.FindFieldByNumber(FieldNo); }
  // The fields of a ";"-separated name list, in list order; a missing name raises.
  void GetFieldList(std::vector<TField*>& List, const std::string& FieldNames) const;
  // The value of one field, or a variant array of the values of several.
  Variant GetFieldValues(const std::string& FieldNames) const;
  void SetFieldValues(const std::string& FieldNames, const Variant& Value);
  TFieldDefs& GetFieldDefs() { return FFieldDefs; }
  TIndexDefs& GetIndexDefs() { return FIndexDefs; }
  // Adds a field object made by the caller (a persistent field: it stays
  // across close and open); the dataset must be closed.
  TField* AddField(std::unique_ptr<TField> Field);
  // A calculated field of that type and name.
  TField* AddCalculatedField(const std::string& Name, TFieldType DataType, int32_t Size = 0);
  // Fills FieldDefs from the store: with a cursor open its definitions,
  // else the cursor is opened for its definitions only and closed again.
  virtual void InitFieldDefs();
  // Fills IndexDefs from the store; nothing in the base.
  virtual void UpdateIndexDefs() {}
  // A caller changed FieldDefs or IndexDefs (their own filling excepted); nothing in the base.
  virtual void DefChanged() {}
  bool GetDefaultFields() const { return FDefaultFields; }
  int32_t GetCalcFieldsSize() const { return FCalcFieldsSize; }
  bool GetAutoCalcFields() const { return FAutoCalcFields; }
  void SetAutoCalcFields(bool Value) { FAutoCalcFields = Value; }

  // Window of record buffers.
  int32_t GetBufferCount() const { return FBufferCount; }
  // The number of buffers the window holds while open (default 1; data links ask for more).
  void SetBufferCount(int32_t Value);
  int32_t GetBufferedRecordCount() const { return FRecordCount; }
  int32_t GetActiveRecord() const { return FActiveRecord; }
  TRecordBuffer ActiveBuffer() const { return FActiveRecord < int32_t(FBuffers.size()) ? FBuffers[FActiveRecord] : nullptr; }
  // How many records were read from the store since opening (for tests and benchmarks).
  int64_t GetRecordReads() const { return FRecordReads; }

  // Filter state.
  const std::string& GetFilter() const { return FFilterText; }
  void SetFilter(const std::string& Value) { SetFilterText(Value); }
  virtual void SetFilterText(const std::string& Value);
  TFilterOptions GetFilterOptions() const { return FFilterOptions; }
  virtual void SetFilterOptions(TFilterOptions Value);
  bool GetFiltered() const { return FFiltered; }
  virtual void SetFiltered(bool Value);
  const TFilterRecordEvent& GetOnFilterRecord() const { return FOnFilterRecord; }
  virtual void SetOnFilterRecord(const TFilterRecordEvent& Value);
  bool GetFound() const { return FFound; }

  // Search.
  bool FindFirst() { return FindRecord(true, true); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  bool FindLast() { return FindRecord(true, false); }
  // The generic forms read the records one by one; a store may search better.
  // Locate moves to the record found; Lookup leaves the current record alone.
  virtual bool Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options);
  virtual Variant Lookup(const std::string& KeyFields, const Variant& KeyValues, const std::string& ResultFields);

  // BLOB access: a stream on the field of the state buffer, owned by the caller.
  virtual std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode);

  // Field data in the state buffer (native forms, see KDRDBFields.h); nil
  // Buffer asks only for the null state (read) or stores null (write).
  virtual bool GetFieldData(const TField* Field, void* Buffer) = 0;
  virtual void SetFieldData(TField* Field, const void* Buffer) = 0;
  virtual bool GetIsIndexField(const TField*) { return false; }

  // Data sources and controls.
  virtual TDataSource* GetDataSource() { return nullptr; }
  // True when this dataset already feeds DataSource through a chain of links.
  bool IsLinkedTo(TDataSource* DataSource) const;
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount != 0; }
  // Tells the data sources (and through them their links) of a change.
  virtual void DataEvent(TDataEvent Event, intptr_t Info);

  // Events.
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
  TDataSetNotifyEvent OnCalcFields, OnNewRecord;
  TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;

  // Internal state for the data sources.
  void AddDataSource(TDataSource* Source);
  void RemoveDataSource(TDataSource* Source);

protected:
  // --- Operations a store overrides ---
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBuffer& Buffer) = 0;
  virtual TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) = 0;
  virtual int32_t GetRecordSize() = 0;
  virtual bool IsCursorOpen() const = 0;
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalInitRecord(TRecordBuffer Buffer) = 0;
  virtual void InternalSetToRecord(TRecordBuffer Buffer) = 0;
  virtual void InternalGotoBookmark(const TBookmark& Bookmark) = 0;
  virtual void GetBookmarkData(TRecordBuffer Buffer, TBookmark& Data) = 0;
  virtual void SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) = 0;
  virtual void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) = 0;
  virtual void InternalHandleException(const std::exception& E);
  virtual void InternalInsert() {}
  virtual void InternalEdit() {}
  virtual void InternalCancel() {}
  virtual void InternalDelete() = 0;
  // The base checks required fields; a store then writes the record.
  virtual void InternalPost();
  virtual void InternalAddRecord(TRecordBuffer Buffer, bool Append) = 0;
  virtual void InternalRefresh() {}
  virtual void CloseBlob(TField*) {}
  virtual void ClearCalcFields(TRecordBuffer) {}
  virtual void InitRecord(TRecordBuffer Buffer);
  virtual bool GetCurrentRecord(TRecordBuffer) { return false; }
  // The dataset's own search step behind FindFirst .. FindLast; the base finds nothing.
  virtual bool FindRecord(bool Restart, bool GoForward);
  virtual void DoOnNewRecord();
  virtual void OpenCursor(bool InfoQuery);
  virtual void CloseCursor();
  virtual void DoBeforeScroll() { Fire(BeforeScroll); }
  virtual void DoAfterScroll() { Fire(AfterScroll); }

  // --- Services for stores ---
  TRecordBuffer GetBuffer(int32_t Index) const { return FBuffers[size_t(Index)]; }
  // The buffer behind the buffered records.
  TRecordBuffer SpareBuffer() const { return FBuffers.empty() ? nullptr : FBuffers[size_t(FRecordCount)]; }
  TRecordBuffer CalcBuffer() const { return FCalcBuffer; }
  // Makes Buffer the one the fields see while calculating; returns the previous one.
  TRecordBuffer SetCalcBuffer(TRecordBuffer Buffer) {
    TRecordBuffer Old = FCalcBuffer;
    FCalcBuffer = Buffer;
    return Old;
  }
  // The buffer the fields read and write in the states the base knows
  // (browse, edit, insert, calculating); nil otherwise or when empty.
  TRecordBuffer GetActiveRecBuf() const;
  void SetState(TDataSetState Value);
  // Enters a temporary state for field access; RestoreState leaves it.
  TDataSetState SetTempState(TDataSetState Value);
  void RestoreState(TDataSetState Value);
  void CheckActive() const;
  void CheckInactive() const;
  // Computes the calculated and lookup fields of Buffer.
  void GetCalcFields(TRecordBuffer Buffer);
  void CalculateFields(TRecordBuffer Buffer);
  void CreateFields();
  void DestroyFields();
  void BindFields(bool Binding);
  void SetFound(bool Value) { FFound = Value; }
  void ClearBuffers();
  // Runs an operation with the error event's retry protocol.
  void CheckOperation(const std::function<void()>& Operation, const TDataSetErrorEvent& ErrorEvent);
  void Fire(const TDataSetNotifyEvent& Event) {
    if (Event) Event(this);
  }
  bool GetNextRecord();
  bool GetPriorRecord();
  int32_t GetNextRecords();
  int32_t GetPriorRecords();
  void SetCurrentRecord(int32_t Index);
  // Calls a handler; an exception goes to the application's handler instead of the caller.
  void CallHandled(const std::function<void()>& Handler);

private:
  // Shows Buffer to the fields in the calculating state while it lives.
  class TCalcView {
  public:
    TCalcView(TDataSet& DataSet, TRecordBuffer Buffer)
        : FDataSet(DataSet), FState(DataSet.SetTempState(TDataSetState::dsCalcFields)),
          FBuffer(DataSet.SetCalcBuffer(Buffer)) {}
    TCalcView(const TCalcView&) = delete;
    TCalcView& operator=(const TCalcView&) = delete;
    ~TCalcView() {
      FDataSet.SetCalcBuffer(FBuffer);
      FDataSet.RestoreState(FState);
    }

  private:
    TDataSet& FDataSet;  // not owned
    TDataSetState FState;
    TRecordBuffer FBuffer;
  };

  void DoInternalOpen();
  void OpenCursorComplete();
  void AllocateBuffers();
  void FreeBuffers();
  void MoveBuffer(int32_t CurIndex, int32_t NewIndex);
  void ActivateBuffers();
  void BeginInsertAppend();
  void EndInsertAppend();
  void AddRecordValues(const std::vector<Variant>& Values, bool Append);
  void CheckRequiredFields();
  TGetResult ReadRecord(TRecordBuffer Buffer, TGetMode Mode, bool DoCheck);
  // Reads records into the spare buffer until one matches; true when found.
  bool ScanForRecord(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options);

  TFields FFields;
  TFieldDefs FFieldDefs;
  TIndexDefs FIndexDefs;
  TDataSetState FState = TDataSetState::dsInactive;
  TDataSetState FDisableState = TDataSetState::dsInactive;
  TDataEvent FEnableEvent = TDataEvent::deDataSetChange;
  std::vector<TRecordBuffer> FBuffers;  // BufferCount + 1 buffers while open, owned through FreeRecordBuffer
  TRecordBuffer FCalcBuffer = nullptr;  // not owned: one of FBuffers while calculating
  std::vector<TDataSource*> FDataSources;  // not owned: the sources that show this dataset
  int32_t FBufferCount = 1;
  int32_t FRecordCount = 0;
  int32_t FActiveRecord = 0;
  int32_t FCurrentRecord = -1;
  int32_t FDisableCount = 0;
  int32_t FCalcFieldsSize = 0;
  int64_t FRecordReads = 0;
  std::string FFilterText;
  TFilterOptions FFilterOptions = 0;
  TFilterRecordEvent FOnFilterRecord;
  bool FFiltered = false;
  bool FFound = false;
  bool FBOF = true;
  bool FEOF = true;
  bool FModified = false;
  bool FDefaultFields = false;
  bool FAutoCalcFields = true;
  bool FInternalOpenComplete = false;
};

}  // namespace plat
