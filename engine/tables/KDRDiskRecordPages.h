// KDRDiskRecordPages: the record page of a disk table (page type 10) and
// TKDRSmallRecordPage, the short-lived view that reads and changes one such
// page while it is taken from the page cache.
//
// Record page data (after the 40-byte page header; PageType 10, ObjectID the
// table's object ID), with R the disk record size and M the slots per page:
//   offset     size            content
//   0          B = ceil(M/8)   presence bitmap: bit i (bit i mod 8 of byte
//                              i div 8, least significant first) is 1 when
//                              slot i holds a record
//   B + i*R    R               slot i (i = 0 .. M-1): a disk record buffer;
//                              undefined while its bit is 0
//   B + M*R    the rest        not used
// M = Trunc((PageDataSize - 1) / (R + 0.125)) in double precision.
#pragma once

#include <cstdint>

#include "engine/storage/KDRPage.h"

namespace kdr {

// Slots per record page for a disk record of RecordBufferSize bytes; 0 when
// not even one record fits (or the sizes make no sense).
int32_t KDRCalcMaxRecordsOnPage(int32_t PageDataSize, int32_t RecordBufferSize);

class TKDRSmallRecordPage {
public:
  // Page: the cached page, not owned. Fails with 20140 when M slots of
  // RecordBufferSize bytes and their bitmap do not fit the page data.
  TKDRSmallRecordPage(TKDRPage* Page, int32_t RecordBufferSize, int32_t MaxRecordsOnPage);

  // Stores the disk record in the lowest free slot; 20141 when the page is full.
  void AddRecord(const uint8_t* RecordBuffer, TKDRPageItemID& RecordID);
  // The lowest slot without a record, -1 when every slot holds one.
  int32_t FirstFreeSlot() const;
  // False when the slot holds no record.
  bool UpdateRecord(const uint8_t* RecordBuffer, const TKDRPageItemID& RecordID);
  // Clears the slot's bit (its bytes stay); false when it held no record.
  bool DeleteRecord(const TKDRPageItemID& RecordID);
  // Copies the slot out; false when it holds no record.
  bool GetRecordBuffer(const TKDRPageItemID& RecordID, uint8_t* RecordBuffer) const;

  // The lowest used slot; 20143 when the page holds none.
  void GetFirstRecordID(TKDRPageItemID& RecordID) const;
  // The highest used slot; 20144 when the page holds none.
  void GetLastRecordID(TKDRPageItemID& RecordID) const;
  // The next used slot above RecordID.PageItemNo; false when there is none.
  bool GetNextRecordID(TKDRPageItemID& RecordID) const;
  // The next used slot below RecordID.PageItemNo; false when there is none.
  bool GetPriorRecordID(TKDRPageItemID& RecordID) const;
  // The slot of the RecNoOnPage-th used slot (0-based); 20146 when there are
  // not that many records on the page.
  void GetRecordID(int32_t RecNoOnPage, TKDRPageItemID& RecordID) const;
  // The number of used slots below RecordID.PageItemNo.
  void GetRecNoOnPage(const TKDRPageItemID& RecordID, int32_t& RecNoOnPage) const;

  // The number of used slots among the M.
  int64_t GetRecordCount() const;
  // Whether slot SlotNo holds a record; false for a slot beyond the M.
  bool IsSlotUsed(int32_t SlotNo) const;

  int32_t GetMaxRecordsOnPage() const { return FMaxRecordsOnPage; }
  int32_t GetRecordDataOffset() const { return FRecordDataOffset; }

private:
  uint8_t* SlotData(int32_t SlotNo) const;
  void SetSlotUsed(int32_t SlotNo, bool Used);

  TKDRPage* LPage;  // the cached page, not owned
  int32_t FRecordBufferSize;
  int32_t FMaxRecordsOnPage;
  int32_t FRecordDataOffset;
};

}  // namespace kdr
