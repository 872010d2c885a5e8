// The table core: TKDRTableData, the storage-independent object of one open
// table, shared by every cursor of the process on that table. It owns the
// table's field, index, constraint and record managers, lists the cursors that
// have the table open, does what does not depend on where records live (index
// and constraint upkeep, the record flow of inserts, updates and deletes,
// renaming, filter and range tests) and declares as virtual operations what
// the storage variants (disk, memory, temporary) supply.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/codecs/KDRCompressionStreams.h"
#include "engine/foundation/KDRBaseDefLists.h"
#include "engine/foundation/KDRCursor.h"
#include "engine/storage/KDRPage.h"
#include "engine/tables/KDRBaseRecordManager.h"
#include "engine/tables/KDRReusedBlock.h"

namespace kdr {

class TKDRDatabaseData;
class TKDRBaseFieldManager;
class TKDRBaseIndexManager;
class TKDRBaseConstraintManager;

// The engine-wide design-mode flag: false at start; the dataset layer sets it
// while its components are in design state. A table may then be made without
// fields.
extern bool KDRDesignMode;

// How a BLOB's stored (compressed) bytes are described when they are handed
// out or taken over directly.
struct TKDRPartialTemporaryBLOBDescriptor {
  int32_t NumBlocks = 0;
  int64_t UncompressedSize = 0;
  int64_t CompressedSize = 0;  // the stored size
};

// Byte-wise equality of Length bytes (true for Length 0 or less); a nil
// Buffer1 fails with 10122, a nil Buffer2 with 10123, both "Nil pointer occured".
bool BuffersEqual(const void* Buffer1, const void* Buffer2, int32_t Length);

// What a storage variant adds to the shared record flow of TKDRTableData.
struct TKDRRecordFlowSteps {
  // Raised with "Nil pointer occured" for a missing record manager and a
  // missing current record buffer of the cursor.
  int32_t NoRecordManagerCode = 0;
  int32_t NoRecordBufferCode = 0;
  // Insert and update: store the BLOBs the variant keeps apart, before the record.
  std::function<void()> WriteBLOBs;
  // Insert: right after the record manager stored the record.
  std::function<void()> AfterStore;
  // Delete: clear the record's BLOBs; before the search for the cursor's
  // next place when ClearBLOBsFirst, else after it.
  std::function<void()> ClearBLOBs;
  bool ClearBLOBsFirst = false;
  // Apply the session's changes at the end (outside a transaction or a batch
  // update, as the variant decides).
  bool ApplyChanges = false;
};

class TKDRTableData {
public:
  // aDatabaseData: the database core whose table list will own the object
  // (AddTableData), not owned. Empty cursor list, no managers.
  explicit TKDRTableData(TKDRDatabaseData* aDatabaseData);
  // Frees the field, index, constraint and record managers. The database
  // core frees a table data object (FreeTableData), never the object itself.
  virtual ~TKDRTableData();
  TKDRTableData(const TKDRTableData&) = delete;
  TKDRTableData& operator=(const TKDRTableData&) = delete;

  // --- virtual operations, in slot order --------------------------------------

  // The record manager for the current field layout.
  virtual std::unique_ptr<TKDRBaseRecordManager> CreateRecordManager() = 0;
  // New object ids for the definitions, then a copy of them in the field
  // manager (which the variant has made), offsets and last autoincrement
  // values set.
  virtual void CreateFieldManager(TKDRFieldDefs& FieldDefs);
  // New object ids, then the definitions into the index manager.
  virtual void CreateIndexManager(TKDRIndexDefs& IndexDefs);
  // New object ids; only NOT NULL, CHECK, UNIQUE and PRIMARY KEY constraints
  // (else 30058 "Not implemented yet"); each gets the table's name; copied
  // into the constraint manager, linked to fields and indexes and named.
  virtual void CreateConstraintManager(TKDRConstraintDefs& ConstraintDefs);
  // The cursor's FieldValuesOffset and RecordSize from the field layout;
  // returns the record size.
  virtual int32_t InitCursorRecordLayout(TKDRCursor* Cursor);
  // Outside a transaction the page manager writes or drops the session's
  // page changes; inside one the database core does it later.
  virtual void ApplyChanges(int32_t SessionID, bool InTransaction);
  virtual void CancelChanges(int32_t SessionID, bool InTransaction);
  virtual void CreateTable(TKDRCursor* Cursor, TKDRFieldDefs* FieldDefs, TKDRIndexDefs* IndexDefs,
                           TKDRConstraintDefs* ConstraintDefs) = 0;
  // Refused outside design mode while any cursor has the table open: 20017.
  virtual void DeleteTable(TKDRCursor* Cursor, bool DesignMode);
  // Restarts the autoincrement values and empties every index.
  virtual void EmptyTable(TKDRCursor* Cursor);
  // Refused while any cursor has the table open: 10150.
  virtual void RenameTable(const std::string& NewTableName, TKDRCursor* Cursor);
  // This table takes the name of Replaced, another table of the database,
  // which goes on as ReplacedNewName; Cursor and ReplacedCursor are the
  // cursors the two tables were found through. Here the two renames run one
  // after the other; a disk table makes them one commit.
  virtual void ReplaceTable(TKDRTableData& Replaced, const std::string& ReplacedNewName, TKDRCursor* Cursor,
                            TKDRCursor* ReplacedCursor);
  virtual void OpenTable(TKDRCursor* Cursor);
  virtual void CloseTable(TKDRCursor* Cursor);
  // Renames a field of the table (30343 when missing, 30344 when the new
  // name is taken) and the index columns on it.
  virtual void RenameField(const std::string& FieldName, const std::string& NewFieldName);
  // Builds a new index (ids and root page go into IndexDef) and, unless the
  // index or the cursor is temporary, the constraint of a primary or unique
  // index. The cursor keeps its position.
  virtual void AddIndex(TKDRIndexDef& IndexDef, TKDRCursor* Cursor);
  // Drops the index and, with a cursor, unless the index or the cursor is
  // temporary, its constraint.
  virtual void DeleteIndex(int32_t IndexID, TKDRCursor* Cursor);
  // Number of record-bitmap slots the table's record IDs map to.
  virtual int64_t GetRecordSlotCount(int32_t SessionID) = 0;
  virtual int64_t RecordIDToSlotNo(const TKDRPageItemID& RecordID) = 0;
  virtual TKDRPageItemID SlotNoToRecordID(int64_t SlotNo) = 0;
  virtual void ClearBlobsCacheInRecordBuffer(uint8_t* Buffer);
  // Navigation and search in the cursor's order and view: the current, next
  // or prior record into its CurrentRecordBuffer; the first record that
  // satisfies an expression or a key condition on the key buffer
  // (KDRBaseTableNavigation.cpp, KDRBaseTableSearch.cpp).
  virtual TKDRGetRecordResult GetRecordBuffer(TKDRCursor* Cursor, TKDRGetRecordMode GetRecordMode);
  virtual bool Locate(TKDRCursor* Cursor, TKDRBaseExpression* SearchExpression);
  virtual bool FindKey(TKDRCursor* Cursor, TKDRSearchCondition SearchCondition);
  // Stores a modified BLOB stream into the cursor's current record buffer.
  virtual void WriteBLOBFieldToRecordBuffer(TKDRCursor* Cursor, int32_t FieldNo, TKDRStream* BLOBStream) = 0;
  virtual void ClearBLOBFieldInRecordBuffer(uint8_t* RecordBuffer, int32_t FieldNo);
  // ClearBLOBFieldInRecordBuffer for every BLOB, CLOB and wide CLOB field.
  virtual void ClearBLOBFieldsInRecordBuffer(uint8_t* RecordBuffer);
  virtual std::unique_ptr<TKDRStream> InternalCreateBlobStream(TKDRCursor* Cursor, bool ToInsert, int32_t FieldNo,
                                                               TKDRBLOBOpenMode OpenMode) = 0;
  // Hand out a BLOB's stored bytes, store such bytes as the field's BLOB,
  // and free what GetDirectBlobData handed out.
  virtual void GetDirectBlobData(TKDRCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                                 TKDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, uint8_t*& pBlobData) = 0;
  virtual void SetDirectBlobData(TKDRCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                                 TKDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, uint8_t*& pBlobData) = 0;
  virtual void FreeDirectBlobData(TKDRCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                                  TKDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, uint8_t*& pBlobData) = 0;
  // Store, remove or overwrite the cursor's current record (the variants run
  // the shared record flow below); false when the record manager did not
  // store the change.
  virtual bool InsertRecord(TKDRCursor* Cursor) = 0;
  virtual bool DeleteRecord(TKDRCursor* Cursor) = 0;
  virtual bool UpdateRecord(TKDRCursor* Cursor) = 0;
  // Position on a 1-based record number of the cursor's view (the record is
  // not read) and tell the number of the current record (-1 when none).
  virtual void SetRecNo(TKDRCursor* Cursor, int64_t RecNo);
  virtual int64_t GetRecNo(TKDRCursor* Cursor);
  // Position on a record number in physical order, tell the number of the
  // current record, and count the table's records.
  virtual void InternalSetRecNo(TKDRCursor* Cursor, int64_t RecNo) = 0;
  virtual int64_t InternalGetRecNo(TKDRCursor* Cursor) = 0;
  virtual int64_t InternalGetRecordCount(TKDRCursor* Cursor) = 0;
  virtual int64_t LastAutoincValue(int32_t FieldNo, TKDRBaseSession* Session);
  // Rebuilds the session's temporary indexes after its changes were dropped.
  virtual void Rollback(int32_t SessionID);

  // --- public operations --------------------------------------------------------

  // Enter and leave the database core's lock.
  void Lock();
  void Unlock();
  // Under the lock: the index manager empties the index.
  void EmptyIndex(int32_t IndexID, int32_t SessionID);
  // DeleteIndex of the first index until none is left.
  void DeleteAllIndexes(TKDRCursor* Cursor);
  void EmptyAllIndexes(int32_t SessionID);
  // An index over the columns, found or made temporary for the cursor's
  // session; returns its name. The session's page changes are applied on
  // success and dropped on failure.
  std::string FindOrCreateIndex(TKDRCursor* Cursor, const std::vector<std::string>* FieldNamesList,
                                const std::vector<std::string>* AscDescList,
                                const std::vector<std::string>* CaseSensitivityList, bool& IsCreated);
  bool IndexExists(TKDRCursor* Cursor, const std::vector<std::string>* FieldNamesList,
                   const std::vector<std::string>* AscDescList,
                   const std::vector<std::string>* CaseSensitivityList);
  // Whether the unique index IndexID already holds the key of NewRecordBuffer
  // (for an update: a key that differs from OldRecordBuffer's); false on an
  // empty table. CurrentRecordID is not consulted.
  bool IsUniqueConstraintFailed(int32_t SessionID, int32_t IndexID, const uint8_t* NewRecordBuffer,
                                const uint8_t* OldRecordBuffer, bool ToInsert, const TKDRPageItemID& CurrentRecordID);
  // SynchronizeTemporaryIndexes for every open cursor of the session.
  void RebuildTemporaryIndexes(int32_t SessionID);
  // The number of records the cursor sees (KDRBaseTableNavigation.cpp).
  int64_t GetRecordCount(TKDRCursor* Cursor);

  // --- properties ---------------------------------------------------------------

  bool GetIsRepairing() const { return FIsRepairing; }
  void SetIsRepairing(bool Value) { FIsRepairing = Value; }
  TKDRPageManager* GetPageManager() const { return FPageManager; }
  TKDRDatabaseData* GetDatabaseData() const { return FDatabaseData; }
  const std::string& GetTableName() const { return FTableName; }
  void SetTableName(std::string Value) { FTableName = std::move(Value); }
  TKDRBaseFieldManager* GetFieldManager() const { return FFieldManager.get(); }
  TKDRBaseConstraintManager* GetConstraintManager() const { return FConstraintManager.get(); }
  TKDRBaseIndexManager* GetIndexManager() const { return FIndexManager.get(); }
  TKDRBaseRecordManager* GetRecordManager() const { return FRecordManager.get(); }
  const std::vector<TKDRCursor*>& GetCursorList() const { return FCursorList; }
  bool GetDisableTempFiles() const { return FDisableTempFiles; }
  // Whether a failed change could not be taken back whole, so that the
  // table's records and indexes may disagree until it is repaired, or a
  // change failed on damage of an index or record page; the session of the
  // change is then marked as needing repair too.
  bool GetRepairNeeded() const { return static_cast<bool>(FRepairReason); }
  // The error of the first undo step that failed or the damage a change
  // failed on, nullptr while there was none.
  std::exception_ptr GetRepairReason() const { return FRepairReason; }
  // Called in the catch block of an undo step that failed while a change is
  // being taken back; the first such error is kept.
  void NoteFailedUndo() {
    if (!FFailedUndo) FFailedUndo = std::current_exception();
  }

protected:
  // The navigation and the search of the table core test records with
  // RecordPassesFilters.
  friend class TKDRTableNavigation;
  friend class TKDRTableSearch;

  // The record buffer of the table's searches, kept between them (a find
  // by key reads through one).
  TKDRReusedBlock FSearchRecordBuffer;

  // Each definition of the list gets a new object id of the database, in order.
  void AssignObjectIds(TKDRMetaObjectDefs& Defs);
  // The field definitions' memory record buffer size; a table without fields
  // fails with 10131 "Error creating table - no fields were specified"
  // unless KDRDesignMode is set.
  int32_t GetRecordBufferSize();
  // Whether the cursor's CurrentRecordBuffer lies within its range on the
  // active index, and whether it also passes the cursor's filters.
  bool RecordInRange(TKDRCursor* Cursor);
  bool RecordPassesFilters(TKDRCursor* Cursor);

  // The record flow the variants share, each under the lock. The record
  // manager's answer is returned; indexes, the cursor's record bitmap and
  // its position change only when the record manager stored the change, and
  // a failure after that undoes the change, so that a failed insert, update
  // or delete leaves the table and every index as before.
  //
  // Insert: WriteBLOBs, the record manager stores the record, AfterStore,
  // the bitmap shows or hides it, every index takes its entry.
  bool RunInsertRecord(TKDRCursor* Cursor, const TKDRRecordFlowSteps& Steps);
  // Update: the old entries leave the indexes whose key changes, WriteBLOBs,
  // the record manager overwrites the record, the new entries go in, the
  // bitmap shows or hides it. FEditRecordBuffer holds the record as stored.
  bool RunUpdateRecord(TKDRCursor* Cursor, const TKDRRecordFlowSteps& Steps);
  // Delete: finds where the cursor goes afterwards (the next record, else
  // the prior one, else the beginning), ClearBLOBs (before that search when
  // ClearBLOBsFirst, else after it), the entries and the record are removed,
  // a valid record bitmap stays valid and the cursor moves.
  bool RunDeleteRecord(TKDRCursor* Cursor, const TKDRRecordFlowSteps& Steps);

  std::recursive_mutex FCSect;  // never entered: all locking goes through the database core
  bool FIsRepairing = false;
  TKDRPageManager* FPageManager = nullptr;  // the variant's, not owned
  TKDRDatabaseData* FDatabaseData;          // the owning database core, not owned
  std::string FTableName;
  std::unique_ptr<TKDRBaseFieldManager> FFieldManager;
  std::unique_ptr<TKDRBaseConstraintManager> FConstraintManager;
  std::unique_ptr<TKDRBaseIndexManager> FIndexManager;
  std::unique_ptr<TKDRBaseRecordManager> FRecordManager;
  std::vector<TKDRCursor*> FCursorList;  // cursors that have the table open, not owned
  bool FDisableTempFiles = false;        // the memory table keeps its BLOB streams in memory

private:
  // The end of a failed change: outside a transaction or batch the
  // session's page changes are dropped; when an undo step failed and the
  // drop did not take everything back, the table and the session are marked
  // as needing repair.
  void EndFailedChange(TKDRCursor* Cursor, const TKDRRecordFlowSteps& Steps);

  std::exception_ptr FFailedUndo;    // an undo step failed in the change being taken back
  std::exception_ptr FRepairReason;  // set once a change could not be taken back or met damage

  // The record manager and the cursor's current record buffer are there.
  void CheckRecordFlow(TKDRCursor* Cursor, const TKDRRecordFlowSteps& Steps) const;
  // The cursor's record bitmap shows or hides its current record by the
  // cursor's range and filters, when the bitmap is active.
  void ShowOrHideInBitmap(TKDRCursor* Cursor);
};

}  // namespace kdr
