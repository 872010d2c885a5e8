// The record store of an in-memory table: TKDRMemoryRecordManager keeps all
// record slots in one block of the engine memory manager, slot n at byte
// n * RecordBufferSize, with a delete-flag bitmap beside it (bit n mod 8 of
// byte n div 8, set = deleted). A record ID is {PageNo = slot, PageItemNo = 0}.
// New records go after the last live slot; the slots of deleted records are
// not reused until the table is empty again.
#pragma once

#include <cstdint>

#include "engine/tables/KDRBaseRecordManager.h"

namespace kdr {

class TKDRMemoryRecordManager : public TKDRBaseRecordManager {
public:
  // RecordBufferSize 0 fails with 10011 "Invalid record size = 0" unless
  // KDRDesignMode is set.
  TKDRMemoryRecordManager(int32_t RecordBufferSize, int32_t AllocRecordsBy);
  ~TKDRMemoryRecordManager() override;

  void Empty(int32_t SessionID) override;
  bool AddRecord(int32_t SessionID, const uint8_t* RecordBuffer, TKDRPageItemID& RecordID) override;
  bool UpdateRecord(int32_t SessionID, const uint8_t* RecordBuffer, const TKDRPageItemID& RecordID) override;
  bool DeleteRecord(int32_t SessionID, TKDRPageItemID& RecordID) override;
  void GetRecordBuffer(int32_t SessionID, TKDRNavigationInfo& NavigationInfo) override;
  int32_t CompareRecordID(const TKDRPageItemID& RecordID1, const TKDRPageItemID& RecordID2) override;
  int64_t GetApproximateRecNo(int32_t SessionID, const TKDRPageItemID& RecordID) override;

  // The slot of the RecNo-th live record (1-based), -1 when there is none.
  int32_t GetSlotNoByRecNo(int64_t RecNo) const;
  // The number of live slots from 0 to SlotNo, both included; -1 for a slot
  // not below the allocated count.
  int64_t GetRecNoBySlotNo(int32_t SlotNo) const;

  int32_t GetAllocatedRecordCount() const { return FAllocatedRecordCount; }
  int32_t GetFirstRecordID() const { return FFirstRecordID; }
  int32_t GetLastRecordID() const { return FLastRecordID; }
  bool GetNoRecordsDeleted() const { return FNoRecordsDeleted != 0; }

private:
  bool IsDeleted(int32_t SlotNo) const;
  void SetDeleted(int32_t SlotNo, bool Value);
  // The next live slot after SlotNo up to the last slot, or before it down to
  // the first slot; -1 when there is none.
  int32_t NextLiveSlot(int32_t SlotNo) const;
  int32_t PriorLiveSlot(int32_t SlotNo) const;
  bool IsLiveSlot(int32_t SlotNo) const;

  uint8_t* FRecordBuffer = nullptr;      // all slots; engine memory manager
  uint8_t* FDeleteFlagBuffer = nullptr;  // one bit per slot; engine memory manager
  int32_t FAllocatedRecordCount = 0;
  int32_t FAllocRecordsBy;
  int32_t FFirstRecordID = 0;  // slot of the first live record
  int32_t FLastRecordID = 0;   // slot of the last live record
  uint8_t FBitsTable[256];     // for each byte value, its bits that are 0 (live slots)
  uint8_t FNoRecordsDeleted = 255;  // no record was ever deleted
};

}  // namespace kdr
