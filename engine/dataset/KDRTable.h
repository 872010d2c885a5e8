// TKDRTable: the dataset component over one named table of a database. It
// opens a local cursor on the table (with the component's flags), chooses the
// active index by name or by a list of fields, keeps the table's three
// descriptions (the framework's FieldDefs and IndexDefs, the advanced lists
// and the engine's definitions handed to the cursor), passes a few operations
// straight to the cursor, and dispatches the progress events of its long
// operations, with the engine's wait form as their default.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/KDRBatchMove.h"
#include "engine/dataset/KDRDBDataSource.h"
#include "engine/dataset/KDRDataSet.h"
#include "engine/dataset/KDRDlgWait.h"
#include "engine/dataset/KDRExportToSqlOptions.h"
#include "engine/dataset/KDRUIHooks.h"

namespace kdr {

class TKDRLocalCursor;

// How long the table component waits for its table locks: the shared lock
// around repositioning after a search 900 tries, the exclusive lock of
// AddIndex 50 tries, 100 ms apart; tests shorten them.
struct TKDRTableWaits {
  int32_t SharedTries = 900, SharedDelay = 100;
  int32_t ExclusiveTries = 50, ExclusiveDelay = 100;
};
extern TKDRTableWaits KDRTableWaits;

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

  // --- structure (KDRTableStructure.cpp) ----------------------------------------------------
  // None but EmptyTable runs while the database has a transaction open; each
  // then fails with its own code (20175 to 20183).

  // Makes the closed table from the advanced definitions when there are any,
  // else from the framework's (with GUIDs of size 38): sizes of unsized
  // types dropped, defaults and bounds in the column's type, an unnamed
  // column refused (30499), a sized column without size (30453), a
  // compressed BLOB column whose mode is not 1 to 9 (20257). An existing
  // table of that name is refused (20184) unless ReplaceExisting, which
  // drops it with its records first; the check and the creation run under
  // the database's lock.
  void CreateTable(bool ReplaceExisting = false);
  // Closes an open table first.
  void DeleteTable();
  // Deletes every record of the closed table.
  void EmptyTable();
  // Renames the closed table, and TableName with it.
  void RenameTable(const std::string& NewTableName);
  // Opens the table exclusively for the rename and closes it again.
  void RenameField(const std::string& FieldName, const std::string& NewFieldName);
  // Builds an index over the records, through the open cursor or one of its
  // own, under an exclusive table lock (20228 when another connection keeps
  // the table open). An empty name fails with 20046, empty fields with 20047,
  // before any lock is sought.
  void AddIndex(const std::string& Name, const std::string& Fields, plat::TIndexOptions Options,
                const std::string& DescFields = "", const std::string& CaseInsFields = "");
  void DeleteIndex(const std::string& Name);
  void DeleteAllIndexes();

  // --- restructure (KDRTableRestructure.cpp) ------------------------------------------------

  // Gives the closed table the structure of RestructureFieldDefs and
  // RestructureIndexDefs, keeping its records: a column keeps its values
  // through its object id, else through its name. The new table is filled
  // under a temporary name while the table keeps its own, and takes the name
  // only when complete; the old table is then dropped. A structure that
  // cannot be created, or a copy stopped through OnRestructureProgress,
  // leaves the table as it was, with false and (for the first) a line in
  // Log; a record that cannot be copied raises with the table as it was. An
  // old table that cannot be dropped stays under "OLD_<name>_<GUID>": false,
  // with its line in Log. Progress runs from 0 to 99.
  bool RestructureTable(std::string& Log);
  bool RestructureTable();

  // --- whole-table copies (KDRTableCopy.cpp) ------------------------------------------------
  // Each appends a line to Log per problem; the record work is the record
  // copier's, with its own log lines.

  // Makes this closed table anew with the structure of SourceTable (an
  // engine dataset gives its advanced definitions, without temporary
  // indexes; any other its FieldDefs and the entries of aIndexDefs that
  // have fields) and copies every record into it; the table is closed
  // afterwards. True when nothing was appended to Log.
  bool ImportTable(plat::TDataSet& SourceTable, std::string& Log, const plat::TIndexDefs* aIndexDefs = nullptr);
  bool ImportTable(plat::TDataSet& SourceTable);
  // Gives DestinationTable this table's definitions, lets CreateTablePointer
  // create its table, opens it with every field optional and copies every
  // record into it. This table is left open or closed as it was, on its
  // record. True when nothing was appended to Log.
  bool ExportTable(plat::TDataSet& DestinationTable, const std::function<void()>& CreateTablePointer,
                   std::string& Log);
  bool ExportTable(plat::TDataSet& DestinationTable, const std::function<void()>& CreateTablePointer);
  // Copies this table under NewTableName into its own database (an empty
  // DestDatabaseFileName), the in-memory one ("MEMORY") or another database
  // file, with its fields and, with CopyIndexes, its lasting indexes, then
  // every record, reporting progress between MinProgress and MaxProgress.
  // Refused: a copy onto itself (30447), a field definition without field
  // object (20297, always raised), an existing table unless
  // OverwriteExistingTable (30448; 10515 in memory), a table the
  // destination will not create (30450), a destination file that will not
  // open; with IgnoreErrors each but 20297 is a line in Log and false.
  // True once the new table was made and the records copied: records that
  // failed show only in Log, a stop only as Continue false. This table is
  // left open or closed as it was, on its record.
  bool CopyTable(const std::string& NewTableName, std::string& Log, bool& Continue,
                 const std::string& DestDatabaseFileName, const std::string& DestDatabasePassword, bool IgnoreErrors,
                 bool OverwriteExistingTable, bool CopyIndexes, int32_t MinProgress, int32_t MaxProgress);
  bool CopyTable(const std::string& NewTableName, const std::string& DestDatabaseFileName = "",
                 const std::string& DestDatabasePassword = "");

  // --- key search and ranges (KDRTableKeys.cpp) ---------------------------------------------

  // Key editing: the field objects write the index columns into a key
  // buffer; Post keeps it, Cancel puts the buffer back as it was. Set*
  // clear the buffer first, Edit* keep it.
  void SetKey();
  void EditKey();
  void SetRangeStart();
  void SetRangeEnd();
  void EditRangeStart();
  void EditRangeEnd();
  // The edited key's Exclusive flag and column count (0: every column of the
  // index); only while a key is edited ("Dataset not in edit or insert mode").
  bool GetKeyExclusive() const;
  void SetKeyExclusive(bool Value);
  int32_t GetKeyFieldCount() const;
  void SetKeyFieldCount(int32_t Value);
  // The first record whose leading index columns equal the values; false
  // (nothing moves) when there is none.
  bool FindKey(const std::vector<plat::Variant>& KeyValues);
  // The first record at or after the values (after them with KeyExclusive),
  // else the last record.
  void FindNearest(const std::vector<plat::Variant>& KeyValues);
  bool GotoKey();
  void GotoNearest();
  // Shows only the records between the two keys, both included.
  void SetRange(const std::vector<plat::Variant>& StartValues, const std::vector<plat::Variant>& EndValues);
  // Applies the edited bounds; unchanged bounds move nothing.
  void ApplyRange();
  void CancelRange();
  // The field object of index column Index ("Field index out of range").
  plat::TField* GetIndexField(int32_t Index) const;
  void SetIndexField(int32_t Index, const plat::TField& Value);
  // End a key edit after the framework's own step.
  void Post() override;
  void Cancel() override;

  // --- master-detail (KDRTableKeys.cpp) ---------------------------------------------------
  // The table shows only the records whose leading index columns equal the
  // master's fields MasterFields (";"-separated, matched in order), follows
  // the master as it moves, and gives new records those values.
  plat::TDataSource* GetMasterSource() { return FMasterLink.GetDataSource(); }
  // "Circular datalinks are not allowed" when Value already depends on this table.
  void SetMasterSource(plat::TDataSource* Value);
  std::string GetMasterFields() const { return FMasterLink.GetFieldNames(); }
  void SetMasterFields(const std::string& Value) { FMasterLink.SetFieldNames(Value); }
  plat::TDataSource* GetDataSource() override { return FMasterLink.GetDataSource(); }
  // The master range applies after every open.
  void CursorOpened() override { ApplyMasterRange(); }

  // --- batch move (KDRTableBatchMove.cpp) ---------------------------------------------------
  // Brings the records of SourceTableOrQuery into this table by MoveType
  // (KDRBatchMove.h), matching them through IndexName when given, else the
  // first primary index, else a temporary index over the fields both have
  // (dropped afterwards). Fields are copied by name without case; a table
  // that does not exist, or any table under bmtCopy, is made anew from the
  // source's definitions. Progress goes through the BatchMove events with
  // the source as Sender. A failed insert is cancelled and the move goes on;
  // when any failed, the move raises 20066 at its end.
  TKDRBatchMoveResult BatchMove(TKDRDataSet& SourceTableOrQuery, TKDRBatchMoveType MoveType,
                                const std::string& DstTableIndexNameToIdentifyEqualRecords = "");

  // --- SQL script (KDRTableSQLScript.cpp) ------------------------------------------------------
  // The closed table as a script of the engine's SQL dialect: the sections
  // ExportToSqlOptions chooses, from the advanced definitions and the
  // records; the table is opened for it and closed again. Names with a
  // blank, a "-" or that are reserved words go between single quotes.
  TKDRExportToSqlOptions& GetExportToSqlOptions() { return FExportToSqlOptions; }
  void SetExportToSqlOptions(const TKDRExportToSqlOptions& Value) { FExportToSqlOptions.Assign(Value); }
  // As ANSI text; a name or value with a character the code page cannot
  // hold raises 20067 naming its field, table or index.
  void ExportToSQL(plat::TStream& Stream);
  // Into a new file (an existing one is overwritten; others may read it
  // meanwhile), as ANSI text.
  void ExportToSQL(const std::string& FileName);
  // As UTF-8 text, every character kept.
  std::string ExportToSQL();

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
  // A new record takes the master's key values, then OnNewRecord runs,
  // then the DEFAULT texts of the BLOB and CLOB fields are written into it
  // (KDRTableDefaults.cpp).
  void DoOnNewRecord() override;

private:
  // "Missing TableName property" for a blank name.
  void CheckTableNameSet() const;
  // The fields of Source that this table's FieldDefs name (without case)
  // into the same-named fields of the record being edited.
  void CopyRecordFrom(plat::TDataSet& Source);
  // Data fields made by the caller that the definitions do not know join them.
  void AddDataFieldsToFieldDefs();
  // FDisableTempFiles of a cursor of this table: always for a memory table,
  // the component's for the temporary database, else the database's.
  void SetDisableTempFilesOf(TKDRLocalCursor& Cursor) const;
  // The restructure's copy of every record into Target (KDRTableRestructure.cpp).
  bool CopyInto(TKDRTable& Target, std::string& Log, bool& Continue);
  // A closed exclusive cursor on the table for the structure operations.
  std::unique_ptr<TKDRLocalCursor> StructureCursor() const;
  // Each column's default and bounds in its base type, except a computed
  // DEFAULT (NOW, CURRENT_DATE ...), which stays text.
  void NormalizeAdvFieldDefs();
  void ValidateAdvFieldDefs();
  // For every BLOB and CLOB field with a DEFAULT: its text, or the value of
  // its computed DEFAULT, through a writing BLOB stream.
  void WriteBlobDefaultValues();
  // Index columns without a size, and columns of unsized types, get 20.
  void FixIndexedColumnSizes();
  // The open cursor, or a cursor of its own kept in Own.
  TKDRCursor& IndexListCursor(std::unique_ptr<TKDRLocalCursor>& Own);
  // The key header of a key buffer (KDRTableKeys.cpp).
  bool KeyModified(const uint8_t* Buffer) const;
  void SetKeyModified(uint8_t* Buffer, bool Value) const;
  bool KeyExclusiveOf(const uint8_t* Buffer) const;
  int32_t KeyFieldCountOf(const uint8_t* Buffer) const;
  void SetKeyFieldCountOf(uint8_t* Buffer, int32_t Value) const;
  void CheckKeyEditing(int32_t Code) const;
  void BeginKeyEdit(int32_t Kind, bool Clear);
  void EndKeyEdit(bool Commit);
  // Writes Values into the index columns of key buffer Kind.
  void FillKeyFields(int32_t Kind, const std::vector<plat::Variant>& Values);
  // The lookup key as the cursor's key, in the cursor's own key buffer.
  void HandLookupKeyToCursor(TKDRCursor& Cursor);
  // Runs Step under a shared table lock when one can be had, else without.
  template <class F>
  void UnderSharedLock(F&& Step);
  // Applies the edited range bounds to the cursor; false when unchanged.
  bool SetCursorRange();
  // Both range bounds become the values of Fields in the index columns.
  void SetMasterKeyRange(const std::vector<plat::TField*>& Fields);
  void MasterLinkChanged();
  void MasterLinkDisabled();
  // With an active master link, its key as the cursor's range (no move).
  void ApplyMasterRange();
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
  plat::TMasterDataLink FMasterLink{this};
  TKDRExportToSqlOptions FExportToSqlOptions;
};

}  // namespace kdr
