// TKDRDiskTableData: the table core of one table of a disk database, shared
// by every cursor of the process that has the table open. The table's
// definitions live in its metadata file, its fast-changing counters in its
// MostUpdated file (both transacted internal files); records and BLOBs are
// kept by the disk record and BLOB managers, indexes by the index manager;
// in multi-user mode the table's locks file orders readers and writers
// between processes.
//
// Metadata file (page type 8), stored compressed with zlib at mode 1; its
// content, in order:
//   field definitions        the field list's stream form
//   index definitions        the index list's stream form
//   constraint definitions   the constraint list's stream form
//   4 bytes  int32  root page of the record-page index
//   4 bytes  int32  root page of the BLOB-page index, -1 without BLOB fields
//
// MostUpdated file (page type 9), not compressed, n = the number of fields:
//   offset   size  field
//   0        4     n, int32
//   4        8n    last autoincrement value per field, int64 (0 for other fields)
//   4 + 8n   4     TableState, int32
//   8 + 8n   4     record count, low 32 bits, uint32 (read back zero-extended)
//
// The table locks file is a direct internal file of 12 bytes per session slot.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/storage/KDRDiskInternalFiles.h"
#include "engine/storage/KDRDiskLocks.h"
#include "engine/tables/KDRBaseTable.h"
#include "engine/tables/KDRDiskBLOBManager.h"
#include "engine/tables/KDRDiskRecordManager.h"
#include "engine/tables/KDRDiskTableMostUpdated.h"
#include "engine/tables/KDRTempEnginePages.h"

namespace kdr {

class TKDRDiskDatabaseData;

class TKDRDiskTableData : public TKDRTableData {
public:
  // aDatabaseData: the owning disk database, not owned; its page manager
  // becomes the table's.
  explicit TKDRDiskTableData(TKDRDiskDatabaseData* aDatabaseData);
  ~TKDRDiskTableData() override;

  // --- overridden operations of the table core, in slot order ----------------

  std::unique_ptr<TKDRBaseRecordManager> CreateRecordManager() override;
  void CreateFieldManager(TKDRFieldDefs& FieldDefs) override;
  void CreateIndexManager(TKDRIndexDefs& IndexDefs) override;
  void CreateConstraintManager(TKDRConstraintDefs& ConstraintDefs) override;
  void ApplyChanges(int32_t SessionID, bool InTransaction) override;
  void CancelChanges(int32_t SessionID, bool InTransaction) override;
  void CreateTable(TKDRCursor* Cursor, TKDRFieldDefs* FieldDefs, TKDRIndexDefs* IndexDefs,
                   TKDRConstraintDefs* ConstraintDefs) override;
  void DeleteTable(TKDRCursor* Cursor, bool DesignMode) override;
  void EmptyTable(TKDRCursor* Cursor) override;
  void RenameTable(const std::string& NewTableName, TKDRCursor* Cursor) override;
  // Both names change in the table list, saved and committed once, so that a
  // crash leaves the replaced name on one of the two tables.
  void ReplaceTable(TKDRTableData& Replaced, const std::string& ReplacedNewName, TKDRCursor* Cursor,
                    TKDRCursor* ReplacedCursor) override;
  void OpenTable(TKDRCursor* Cursor) override;
  void CloseTable(TKDRCursor* Cursor) override;
  void RenameField(const std::string& FieldName, const std::string& NewFieldName) override;
  void AddIndex(TKDRIndexDef& IndexDef, TKDRCursor* Cursor) override;
  void DeleteIndex(int32_t IndexID, TKDRCursor* Cursor) override;
  int64_t GetRecordSlotCount(int32_t SessionID) override;
  int64_t RecordIDToSlotNo(const TKDRPageItemID& RecordID) override;
  TKDRPageItemID SlotNoToRecordID(int64_t SlotNo) override;
  void ClearBlobsCacheInRecordBuffer(uint8_t* Buffer) override;
  TKDRGetRecordResult GetRecordBuffer(TKDRCursor* Cursor, TKDRGetRecordMode GetRecordMode) override;
  bool Locate(TKDRCursor* Cursor, TKDRBaseExpression* SearchExpression) override;
  bool FindKey(TKDRCursor* Cursor, TKDRSearchCondition SearchCondition) override;
  void WriteBLOBFieldToRecordBuffer(TKDRCursor* Cursor, int32_t FieldNo, TKDRStream* BLOBStream) override;
  void ClearBLOBFieldInRecordBuffer(uint8_t* RecordBuffer, int32_t FieldNo) override;
  std::unique_ptr<TKDRStream> InternalCreateBlobStream(TKDRCursor* Cursor, bool ToInsert, int32_t FieldNo,
                                                       TKDRBLOBOpenMode OpenMode) override;
  void GetDirectBlobData(TKDRCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                         TKDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, uint8_t*& pBlobData) override;
  void SetDirectBlobData(TKDRCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                         TKDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, uint8_t*& pBlobData) override;
  void FreeDirectBlobData(TKDRCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                          TKDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, uint8_t*& pBlobData) override;
  bool InsertRecord(TKDRCursor* Cursor) override;
  bool DeleteRecord(TKDRCursor* Cursor) override;
  bool UpdateRecord(TKDRCursor* Cursor) override;
  void SetRecNo(TKDRCursor* Cursor, int64_t RecNo) override;
  int64_t GetRecNo(TKDRCursor* Cursor) override;
  void InternalSetRecNo(TKDRCursor* Cursor, int64_t RecNo) override;
  int64_t InternalGetRecNo(TKDRCursor* Cursor) override;
  int64_t InternalGetRecordCount(TKDRCursor* Cursor) override;
  int64_t LastAutoincValue(int32_t FieldNo, TKDRBaseSession* Session) override;
  void Rollback(int32_t SessionID) override;

  // --- public operations -----------------------------------------------------

  // When no cursor has the object open, the database, which owns it, frees
  // it: its last user calls this as the last thing it does with the object.
  void FreeIfNoCursorsConnected();
  // Reads the MostUpdated file into the field and record managers.
  void LoadMostUpdated(int32_t SessionID);
  // Writes the counters that the session's transaction kept in memory to the
  // MostUpdated file; the database calls it before the session commits.
  void WritePendingMostUpdated(int32_t SessionID);
  // Under the lock, with BLOB fields: frees every BLOB cache of the buffer,
  // modified ones included (an edit is cancelled).
  void ClearModifiedBLOBFieldsInRecordBuffer(uint8_t* RecordBuffer);
  // Table and record locks; in a single-user database they succeed at once
  // (IsRecordLocked answers true) without touching the locks file.
  bool LockTable(int32_t SessionID, TKDRLockType LockType, int32_t TryCount, int32_t Delay, bool AllowXIRWAfterSIRW);
  bool UnlockTable(int32_t SessionID, TKDRLockType LockType, bool IgnoreIfNoLock);
  bool LockRecord(int32_t SessionID, const TKDRPageItemID& RecordID, int32_t TryCount, int32_t Delay);
  bool UnlockRecord(int32_t SessionID, const TKDRPageItemID& RecordID);
  bool IsRecordLocked(int32_t SessionID, const TKDRPageItemID& RecordID);

  int32_t GetTableID() const { return FTableID; }
  bool GetExclusive() const { return FExclusive; }
  TKDRDiskBlobManager* GetBlobManager() const { return FBlobManager.get(); }
  TKDRDiskRecordManager* GetDiskRecordManager() const;
  TKDRInternalDBTransactedAccessFile* GetMetadataFile() const { return FTableMetadataFile.get(); }
  TKDRInternalDBTransactedAccessFile* GetMostUpdatedFile() const { return FTableMostUpdatedFile.get(); }
  TKDRTableLocksFile* GetTableLocksFile() const { return FTableLocksFile.get(); }

  // Tries and pauses of the table locks this class takes itself.
  static constexpr int32_t ReadLockTryCount = 2250;
  static constexpr int32_t ReadLockDelay = 40;
  static constexpr int32_t OpenLockTryCount = 50;
  static constexpr int32_t OpenLockDelay = 100;

private:
  TKDRDiskDatabaseData* DiskDatabase() const { return LDiskDatabaseData; }
  TKDRDiskPageManager* DiskPageManager() const;
  bool IsMultiUser() const;
  int32_t SessionIDOf(TKDRCursor* Cursor) const;

  // The metadata and MostUpdated files' content.
  void SaveMetadata(int32_t SessionID);
  // From the database core's open cache when it holds for the session (see
  // OpenCacheHolds), else from the metadata file.
  void LoadMetadata(int32_t SessionID);
  // Whether the database core's open cache may serve the session (see
  // TKDRDiskTableOpenCache) and, when it may, the file's change count now.
  bool OpenCacheHolds(int32_t SessionID, uint64_t& FileChanges) const;
  // Writes the counters of the field and record managers. With
  // UntilCommit, a single-user table keeps them in memory for the session
  // and writes them before it commits.
  void SaveMostUpdated(int32_t SessionID, bool UntilCommit = false);
  // Reads the MostUpdated file; CountersOnly leaves the last autoincrement
  // values alone and takes the table state and record count. A single-user
  // table takes what it last read or wrote for the session while that holds.
  void ReadMostUpdated(int32_t SessionID, bool CountersOnly);
  // Writes the content kept in memory for another session than SessionID,
  // before SessionID's use of the counters replaces it.
  void WriteOtherPendingMostUpdated(int32_t SessionID);
  // The page manager's count of changes by others for the session.
  uint64_t ForeignChangesOf(int32_t SessionID) const;
  // First open by a repairing cursor: the counters and the record-page index
  // are checked and, when they disagree, rebuilt from the record pages.
  void LoadOrRepair(int32_t SessionID);
  // Frees the managers and the file objects of an open table.
  void FreeTableObjects();
  // The multi-user read wrapper around Operation: under the lock, an S lock
  // (OnLockFailure answers when it is not obtained), the MostUpdated file,
  // the session's work with the table for the cache validity and, with
  // SyncTemporaryIndexes, the temporary indexes. In a single-user database
  // Operation runs alone.
  template <class F, class L>
  auto ReadWrapped(TKDRCursor* Cursor, bool SyncTemporaryIndexes, F&& Operation, L&& OnLockFailure)
      -> decltype(Operation());

  TKDRDiskDatabaseData* LDiskDatabaseData;  // the owning database, not owned
  int32_t FTableID = -1;
  std::unique_ptr<TKDRTableLocksFile> FTableLocksFile;
  std::unique_ptr<TKDRInternalDBTransactedAccessFile> FTableMetadataFile;
  std::unique_ptr<TKDRInternalDBTransactedAccessFile> FTableMostUpdatedFile;
  // Single-user: the MostUpdated content last read or written, for one session.
  TKDRMostUpdatedCopy FMostUpdatedCopy;
  std::unique_ptr<TKDRDiskBlobManager> FBlobManager;
  std::unique_ptr<TKDRTemporaryPageManager> FTemporaryPageManager;
  bool FExclusive = false;
  bool FIsChangingTableList = false;
};

}  // namespace kdr
