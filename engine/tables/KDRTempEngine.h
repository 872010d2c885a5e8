// The temporary storage variant: the database "TEMP" (one per process) and its
// tables, the query results and work tables of the SQL layer. Records are
// appended and never changed or removed (TKDRTemporaryRecordManager), index
// pages live in a TKDRTemporaryPageManager, and BLOB values are appended to a
// BLOB store per table; records, pages and BLOBs stay in memory up to a share
// of the free memory and go on in delete-on-close temporary files beyond it.
//
// BLOB store (a memory stream of 0x100000 bytes' capacity when temporary
// files are disabled, else a temporary stream); each value appended as:
//   offset 0   4  NumBlocks, int32
//   offset 4   8  UncompressedSize, int64
//   offset 12  8  CompressedSize, int64: bytes that follow
//   offset 20     the compressed BLOB stream's stored bytes (KDRCompressedBLOBFormat.h)
// BLOB field of a temporary record buffer (the first 8 of its 14 bytes):
//   offset 0   8  the value's position in the store, int64 little-endian;
//                 the field's null flag is set for an empty value
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/codecs/KDRCompressionStreams.h"
#include "engine/tables/KDRBaseDatabase.h"
#include "engine/tables/KDROwnPagesTable.h"
#include "engine/tables/KDRTempEnginePages.h"
#include "engine/tables/KDRTempEngineRecords.h"

namespace kdr {

// Where the temporary stores measure the free memory when they are made
// (the engine memory manager's GetFreeMemorySize).
using TKDRFreeMemorySizeFunc = std::function<int64_t()>;

class TKDRTemporaryDatabaseData : public TKDRDatabaseData {
public:
  // Named "TEMP".
  TKDRTemporaryDatabaseData();
  // Deletes every remaining table.
  ~TKDRTemporaryDatabaseData() override;

  // A new temporary table named like the cursor's table: 10 records per
  // write-behind page, the cache grown 1000 records at a time.
  TKDRTableData* CreateTableData(TKDRCursor* Cursor) override;
  // Under the lock: one more than the last.
  int32_t GetNewObjectId() override;

  // Handed to every table made afterwards.
  TKDRFreeMemorySizeFunc FreeMemorySize;

private:
  uint32_t FLastObjectID = 0;
};

// The process's "TEMP" database while the engine runs (KDRStartEngine to
// KDRStopEngine), owned by KDRSharedDatabaseDataList; nil otherwise.
extern TKDRTemporaryDatabaseData* KDRTemporaryDatabase;
// *KDRTemporaryDatabase; 20007 "Database Engine is not initialized" when the
// engine does not run.
TKDRTemporaryDatabaseData& KDRTemporaryDatabaseData();

class TKDRTemporaryTableData : public TKDROwnPagesTableData {
public:
  TKDRTemporaryTableData(TKDRDatabaseData* aDatabaseData, uint32_t RecordsPerPage, uint32_t AllocRecordsBy);
  // Empties the table, drops its indexes and frees its pages.
  ~TKDRTemporaryTableData() override;

  std::unique_ptr<TKDRBaseRecordManager> CreateRecordManager() override;
  void CreateConstraintManager(TKDRConstraintDefs& ConstraintDefs) override;
  // No field definitions: 10132 "Error creating table - no fields were
  // specified". The cursor's FDisableTempFiles decides whether the table may
  // spill to temporary files.
  void CreateTable(TKDRCursor* Cursor, TKDRFieldDefs* FieldDefs, TKDRIndexDefs* IndexDefs,
                   TKDRConstraintDefs* ConstraintDefs) override;
  // Drops the records, the index entries and the BLOB store's content; the
  // table takes BLOBs again afterwards.
  void EmptyTable(TKDRCursor* Cursor) override;
  int64_t GetRecordSlotCount(int32_t SessionID) override;
  int64_t RecordIDToSlotNo(const TKDRPageItemID& RecordID) override;
  TKDRPageItemID SlotNoToRecordID(int64_t SlotNo) override;
  void WriteBLOBFieldToRecordBuffer(TKDRCursor* Cursor, int32_t FieldNo, TKDRStream* BLOBStream) override;
  std::unique_ptr<TKDRStream> InternalCreateBlobStream(TKDRCursor* Cursor, bool ToInsert, int32_t FieldNo,
                                                       TKDRBLOBOpenMode OpenMode) override;
  void GetDirectBlobData(TKDRCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                         TKDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, uint8_t*& pBlobData) override;
  void SetDirectBlobData(TKDRCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                         TKDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, uint8_t*& pBlobData) override;
  void FreeDirectBlobData(TKDRCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                          TKDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, uint8_t*& pBlobData) override;
  bool InsertRecord(TKDRCursor* Cursor) override;
  // Temporary records are never removed or changed: false.
  bool DeleteRecord(TKDRCursor* Cursor) override;
  bool UpdateRecord(TKDRCursor* Cursor) override;
  // Record number RecNo is the record of index RecNo - 1 (the first for RecNo below 2).
  void InternalSetRecNo(TKDRCursor* Cursor, int64_t RecNo) override;
  int64_t InternalGetRecNo(TKDRCursor* Cursor) override;
  int64_t InternalGetRecordCount(TKDRCursor* Cursor) override;

  TKDRTemporaryPageManager* GetTemporaryPageManager() const { return FTemporaryPageManager.get(); }
  // The BLOB store, nil for a table without BLOB fields.
  TKDRStream* GetBLOBFile() const { return FBLOBFile.get(); }

  TKDRFreeMemorySizeFunc FreeMemorySize;

private:
  TKDRBaseRecordManager& Records(int32_t NilPointerCode);
  void CreateBLOBFile();
  // Appends a descriptor and CompressedSize bytes from Source (at its
  // position) to the store; returns the descriptor's position.
  int64_t AppendBLOB(int32_t NumBlocks, int64_t UncompressedSize, int64_t CompressedSize, plat::TStream* Source,
                     const uint8_t* Data, int32_t SeekCode, int32_t WriteCode);
  int64_t MeasureFreeMemory() const;

  std::unique_ptr<TKDRStream> FBLOBFile;
  uint32_t FRecordsPerPage;
  uint32_t FAllocRecordsBy;
  std::unique_ptr<TKDRTemporaryPageManager> FTemporaryPageManager;
};

}  // namespace kdr
