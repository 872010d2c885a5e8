// The record store of a temporary table: TKDRTemporaryRecordManager appends
// records and never changes or removes one. The first FMaxCachedRecordCount
// records (a tenth of the free memory when the manager is made) live in a
// memory cache; the rest go to a delete-on-close spill file through a
// write-behind page.
//
// Record ID of a temporary record: its 0-based index in insertion order as a
// 48-bit little-endian number over the 6 bytes of TKDRPageItemID:
//   PageNo     (4 bytes)  bits 0 .. 31 of the index
//   PageItemNo (2 bytes)  bits 32 .. 47 of the index
// Spill file: record i (i >= FMaxCachedRecordCount) at byte
// (i - FMaxCachedRecordCount) * RecordBufferSize, RecordBufferSize bytes.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/codecs/KDRCompressionStreams.h"
#include "engine/tables/KDRBaseRecordManager.h"

namespace kdr {

// The record index held in a temporary record ID, and the ID of an index.
int64_t KDRTemporaryRecordIndex(const TKDRPageItemID& RecordID);
TKDRPageItemID KDRTemporaryRecordID(int64_t RecordIndex);

class TKDRTemporaryRecordManager : public TKDRBaseRecordManager {
public:
  // RecordBufferSize 0 fails with 10124 "Invalid record size = 0".
  // FreeMemorySize is the engine memory manager's GetFreeMemorySize, measured
  // by the caller when the manager is made; a tenth of it is the cache.
  TKDRTemporaryRecordManager(int32_t RecordBufferSize, int32_t RecordsPerPage, int32_t AllocRecordsBy,
                             bool DisableTempFiles, int64_t FreeMemorySize);
  ~TKDRTemporaryRecordManager() override;

  // Drops every record, the cache and the spill file.
  void Empty(int32_t SessionID) override;
  // Appends; false when the record could not be stored.
  bool AddRecord(int32_t SessionID, const uint8_t* RecordBuffer, TKDRPageItemID& RecordID) override;
  // Temporary records are never changed or removed: false.
  bool UpdateRecord(int32_t SessionID, const uint8_t* RecordBuffer, const TKDRPageItemID& RecordID) override;
  bool DeleteRecord(int32_t SessionID, TKDRPageItemID& RecordID) override;
  void GetRecordBuffer(int32_t SessionID, TKDRNavigationInfo& NavigationInfo) override;
  int32_t CompareRecordID(const TKDRPageItemID& RecordID1, const TKDRPageItemID& RecordID2) override;
  int64_t GetApproximateRecNo(int32_t SessionID, const TKDRPageItemID& RecordID) override;

  int32_t GetMaxCachedRecordCount() const { return FMaxCachedRecordCount; }
  int32_t GetCachedRecordCount() const { return FCachedRecordCount; }
  // The spill file, nil until the first record beyond the cache.
  TKDRFileStream* GetTempPageFile() const { return FTempPageFile.get(); }

private:
  // Writes the records waiting in the write-behind page to the spill file.
  void WriteTempPage();
  // Copies record RecordIndex into Buffer.
  void ReadRecord(int64_t RecordIndex, uint8_t* Buffer);

  int32_t FRecordsPerPage;
  int32_t FPageSize;  // FRecordsPerPage * record buffer size
  int32_t FCachedRecordCount = 0;
  uint8_t* FCache = nullptr;  // engine memory manager
  int32_t FAllocatedRecordCount = 0;
  uint8_t* FTempPage = nullptr;  // engine memory manager, FPageSize bytes
  int32_t FTempPageRecordCount = 0;
  std::unique_ptr<TKDRFileStream> FTempPageFile;
  int32_t FMaxCachedRecordCount;
  int32_t FAllocRecordsBy;
  bool FDisableTempFiles;
};

}  // namespace kdr
