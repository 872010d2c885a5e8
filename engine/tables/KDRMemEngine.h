// The in-memory storage variant: the database "MEMORY" (one per process, made
// by the engine start and owned by KDRSharedDatabaseDataList) and its tables,
// whose records live in a TKDRMemoryRecordManager, whose index pages live in
// a TKDRMemoryPageManager of their own, and whose BLOBs live in memory blocks,
// compressed as their field definitions say.
//
// BLOB field of a memory record buffer (the first 8 of its 14 bytes):
//   offset 0  8  block number, uint64 little-endian, 0 for none; the field's
//                null flag says whether there is a value
// A block number names one BLOB block of the table and is never reused, so a
// stale copy of a record buffer can only fail to find its block, never reach
// freed memory or another value. BLOB block (engine memory manager):
//   offset 0   4  NumBlocks, int32: compressed blocks of the BLOB
//   offset 4   8  UncompressedSize, int64
//   offset 12     the compressed BLOB stream's stored bytes (KDRCompressedBLOBFormat.h),
//                 the block's size less 12 bytes
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/tables/KDRBaseDatabase.h"
#include "engine/tables/KDRMemEnginePages.h"
#include "engine/tables/KDRMemEngineRecords.h"
#include "engine/tables/KDROwnPagesTable.h"

namespace kdr {

class TKDRMemoryDatabaseData : public TKDRDatabaseData {
public:
  // Named "MEMORY", no page manager.
  TKDRMemoryDatabaseData();
  // Deletes every table.
  ~TKDRMemoryDatabaseData() override;

  // The session gets SessionID 0.
  void ConnectSession(TKDRBaseSession* Session) override;
  // A new memory table named like the cursor's table, 1000 record slots at a time.
  TKDRTableData* CreateTableData(TKDRCursor* Cursor) override;
  // Under the lock: one more than the last.
  int32_t GetNewObjectId() override;

private:
  int32_t FLastObjectID = 0;
};

// The process's "MEMORY" database while the engine runs (KDRStartEngine to
// KDRStopEngine), owned by KDRSharedDatabaseDataList; nil otherwise.
extern TKDRMemoryDatabaseData* KDRMemoryDatabase;
// *KDRMemoryDatabase; 20007 "Database Engine is not initialized" when the
// engine does not run.
TKDRMemoryDatabaseData& KDRMemoryDatabaseData();

class TKDRMemoryTableData : public TKDROwnPagesTableData {
public:
  // aDatabaseData: the owning database, not owned. A page manager of its own;
  // BLOB streams never spill to temporary files.
  TKDRMemoryTableData(TKDRDatabaseData* aDatabaseData, int32_t AllocRecordsBy);
  // Empties the table, drops its indexes and frees its pages.
  ~TKDRMemoryTableData() override;

  std::unique_ptr<TKDRBaseRecordManager> CreateRecordManager() override;
  // Only NOT NULL, CHECK, UNIQUE and PRIMARY KEY constraints: any other
  // type fails with 30040 "Not implemented yet".
  void CreateConstraintManager(TKDRConstraintDefs& ConstraintDefs) override;
  // No field definitions (outside design mode): 10025 "Error creating table -
  // no fields were specified".
  void CreateTable(TKDRCursor* Cursor, TKDRFieldDefs* FieldDefs, TKDRIndexDefs* IndexDefs,
                   TKDRConstraintDefs* ConstraintDefs) override;
  void EmptyTable(TKDRCursor* Cursor) override;
  // Slots run from 0 to the last live slot.
  int64_t GetRecordSlotCount(int32_t SessionID) override;
  int64_t RecordIDToSlotNo(const TKDRPageItemID& RecordID) override;
  TKDRPageItemID SlotNoToRecordID(int64_t SlotNo) override;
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
  void InternalSetRecNo(TKDRCursor* Cursor, int64_t RecNo) override;
  int64_t InternalGetRecNo(TKDRCursor* Cursor) override;
  int64_t InternalGetRecordCount(TKDRCursor* Cursor) override;
  int64_t LastAutoincValue(int32_t FieldNo, TKDRBaseSession* Session) override;

  TKDRMemoryPageManager* GetMemoryPageManager() const { return FMemoryPageManager.get(); }
  // BLOB blocks the table holds.
  size_t GetBLOBBlockCount() const { return FBLOBBlocks.size(); }

private:
  TKDRMemoryRecordManager& Records(int32_t NilPointerCode);
  bool IsBLOBField(int32_t FieldNo) const;
  uint64_t BlockNoOf(const uint8_t* RecordBuffer, int32_t FieldNo) const;
  void SetBlockNo(uint8_t* RecordBuffer, int32_t FieldNo, uint64_t BlockNo) const;
  uint8_t* BlockOf(uint64_t BlockNo) const;
  uint64_t NewBlock(int64_t Size);
  void FreeBlock(uint64_t BlockNo);
  void FreeAllBlocks();
  // The block numbers of the stored record (0 for fields without a value),
  // one per field; empty when the record is not stored. The record is read
  // into a buffer of the memory manager's.
  std::vector<uint64_t> StoredBlockNos(const TKDRPageItemID& RecordID);
  // The block of the cursor's record buffer that a new value of FieldNo
  // replaces and may free: OldBlockNo when the stored record does not hold
  // it (a block written earlier in the same change), else 0. Asked before
  // the new block is made, since reading the stored record takes memory.
  uint64_t ReplacedBlockToFree(TKDRCursor* Cursor, int32_t FieldNo, uint64_t OldBlockNo);

  std::unique_ptr<TKDRMemoryPageManager> FMemoryPageManager;
  int32_t FAllocRecordsBy;
  std::unordered_map<uint64_t, uint8_t*> FBLOBBlocks;  // engine memory manager blocks
  uint64_t FLastBLOBBlockNo = 0;
};

}  // namespace kdr
