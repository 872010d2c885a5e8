// TKDRTable: the dataset component over one named table of a database. It
// opens a local cursor on the table (with the component's flags), chooses the
// active index by name or by a list of fields, keeps the table's three
// descriptions (the framework's FieldDefs and IndexDefs, the advanced lists
// and the engine's definitions handed to the cursor), passes a few operations
// straight to the cursor, and dispatches the progress events of its long
// operations, with the engine's wait form as their default.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/KDRDataSet.h"
#include "engine/dataset/KDRDlgWait.h"
#include "engine/dataset/KDRUIHooks.h"

namespace kdr {

class TKDRLocalCursor;

class TKDRTable : public TKDRDataSet {
public:
  explicit TKDRTable(plat::TComponent* AOwner = nullptr);
  ~TKDRTable() override;

  // --- properties ---------------------------------------------------------------------

  const std::string& GetTableName() const { return FTableName; }
  // While closed; the same name (compared exactly) does nothing.
  void SetTableName(const std::string& Value);
  bool GetExclusive() const { return FExclusive; }
  void SetExclusive(bool Value) { FExclusive = Value; }
  bool GetTemporary() const { return FTemporary; }
  // While closed; true also makes DatabaseName "TEMP".
  void SetTemporary(bool Value);
  bool GetDisableTempFiles() const { return FDisableTempFiles; }
  void SetDisableTempFiles(bool Value) { FDisableTempFiles = Value; }
  // Whether the database has the table; false on any error on the way (an
  // empty DatabaseName, a file that cannot be opened).
  bool GetExists();
  // The active index by name (empty while chosen by fields).
  std::string GetIndexName() const { return FFieldsIndex ? std::string() : FIndexName; }
  void SetIndexName(const std::string& Value) { ChangeIndex(Value, false); }
  // The active index by its ";"-separated columns (empty while chosen by
  // name); an empty list is the default order. Fields that no index covers
  // fail and keep the previous index.
  std::string GetIndexFieldNames() const { return FFieldsIndex ? FIndexName : std::string(); }
  void SetIndexFieldNames(const std::string& Value) { ChangeIndex(Value, !Value.empty()); }
  int32_t GetIndexFieldCount() const { return FIndexFieldCount; }

  // --- operations passed to the cursor --------------------------------------------------

  // Lists of equal length: field names, "ASC" or "DESC", "CASE" or "NO_CASE".
  std::string FindOrCreateIndex(const std::vector<std::string>& FieldNamesList,
                                const std::vector<std::string>& AscDescList,
                                const std::vector<std::string>& CaseSensitivityList, bool& IsCreated);
  bool IndexExists(const std::vector<std::string>& FieldNamesList, const std::vector<std::string>& AscDescList,
                   const std::vector<std::string>& CaseSensitivityList);
  // DISTINCT over those columns through a temporary index, which becomes the
  // table's index.
  void ApplyDistinct(const std::vector<std::string>& FieldNamesList, const std::vector<std::string>& AscDescList,
                     const std::vector<std::string>& CaseSensitivityList);
  // Takes over the distinct state of another open dataset.
  void ApplyDistinct(TKDRDataSet& DataSet);
  // Whether another session locks the current record; false when closed.
  bool IsRecordLocked();
  int64_t LastAutoincValue(int32_t FieldIndex);
  int64_t LastAutoincValue(const std::string& FieldName);
  // Opens the table once in repair mode and closes it again.
  void OpenForRepair();

  // --- progress of the long operations ----------------------------------------------------

  TKDRDataSetNotifyEvent BeforeCopy, AfterCopy, BeforeImport, AfterImport, BeforeExport, AfterExport;
  TKDRDataSetNotifyEvent BeforeRestructure, AfterRestructure, BeforeBatchMove, AfterBatchMove;
  TKDRProgressEvent OnCopyProgress, OnImportProgress, OnExportProgress, OnRestructureProgress, OnBatchMoveProgress;

  // An assigned event answers; otherwise, unless the database is silent or
  // the table temporary, the wait form shows the work's message, follows its
  // progress (Continue becomes false when the user stops it) and closes.
  void InternalBeforeCopy(plat::TComponent* Sender);
  void InternalOnCopyProgress(plat::TComponent* Sender, int32_t PercentDone, bool& Continue);
  void InternalAfterCopy(plat::TComponent* Sender);
  void InternalBeforeImport(plat::TComponent* Sender);
  void InternalOnImportProgress(plat::TComponent* Sender, int32_t PercentDone, bool& Continue);
  void InternalAfterImport(plat::TComponent* Sender);
  void InternalBeforeExport(plat::TComponent* Sender);
  void InternalOnExportProgress(plat::TComponent* Sender, int32_t PercentDone, bool& Continue);
  void InternalAfterExport(plat::TComponent* Sender);
  void InternalBeforeRestructure(plat::TComponent* Sender);
  void InternalOnRestructureProgress(plat::TComponent* Sender, int32_t PercentDone, bool& Continue);
  void InternalAfterRestructure(plat::TComponent* Sender);
  void InternalBeforeBatchMove(plat::TComponent* Sender);
  void InternalOnBatchMoveProgress(plat::TComponent* Sender, int32_t PercentDone, bool& Continue);
  void InternalAfterBatchMove(plat::TComponent* Sender);
  // The wait form while a default progress report runs; nil otherwise.
  TfrmWait* GetWaitForm() const { return frmWait.get(); }

  // --- definitions ------------------------------------------------------------------------

  // Without a cursor the table is opened for its definitions only.
  void InitFieldDefs() override;
  void UpdateIndexDefs() override;
  void DataEvent(plat::TDataEvent Event, intptr_t Info) override;
  void DefChanged() override { SetStoreDefs(true); }

protected:
  // The external handle when one was given, else a local cursor on the
  // table; then the index definitions and the chosen index.
  TKDRCursor* CreateCursorHandle() override;

private:
  // "Missing TableName property" for a blank name.
  void CheckTableNameSet() const;
  // A local cursor on the table with the component's flags, open; freed again on failure.
  std::unique_ptr<TKDRLocalCursor> OpenLocalCursor();
  // The index a name or a field list stands for ("" for none).
  std::string ResolveIndexName(const std::string& Name, bool FieldsIndex);
  void ChangeIndex(const std::string& Value, bool FieldsIndex);
  bool QuietProgress() const;
  void ProgressBefore(const TKDRDataSetNotifyEvent& Event, plat::TComponent* Sender, const std::string& Message);
  void ProgressStep(const TKDRProgressEvent& Event, plat::TComponent* Sender, int32_t PercentDone, bool& Continue);
  void ProgressAfter(const TKDRDataSetNotifyEvent& Event, plat::TComponent* Sender);

  std::string FTableName;
  std::string FIndexName;  // an index name, or a field list while FFieldsIndex
  bool FFieldsIndex = false;
  bool FExclusive = false;
  bool FTemporary = false;
  bool FDisableTempFiles = false;
  bool FIsRepairing = false;
  std::unique_ptr<TfrmWait> frmWait;
};

}  // namespace kdr
