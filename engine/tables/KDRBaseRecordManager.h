// The record store behind a table: TKDRBaseRecordManager declares what each
// storage variant's record manager does (store, overwrite, remove and read
// memory record buffers in physical order) and keeps the count of live
// records and the table's change counter, TableState, which record bitmaps
// and index position caches compare to see that the table changed under them.
#pragma once

#include <cstdint>
#include <exception>

#include "engine/foundation/KDRCursor.h"
#include "engine/storage/KDRPage.h"

namespace kdr {

class TKDRBaseRecordManager {
public:
  TKDRBaseRecordManager() = default;
  virtual ~TKDRBaseRecordManager();
  TKDRBaseRecordManager(const TKDRBaseRecordManager&) = delete;
  TKDRBaseRecordManager& operator=(const TKDRBaseRecordManager&) = delete;

  // Removes all records; RecordCount becomes 0.
  virtual void Empty(int32_t SessionID) = 0;
  // Stores a copy of the memory record buffer and returns its new record ID;
  // RecordCount and TableState go up by one. False when the record is not stored.
  virtual bool AddRecord(int32_t SessionID, const uint8_t* RecordBuffer, TKDRPageItemID& RecordID) = 0;
  // Overwrites the record; TableState goes up by one. False for a record ID
  // outside the stored records.
  virtual bool UpdateRecord(int32_t SessionID, const uint8_t* RecordBuffer, const TKDRPageItemID& RecordID) = 0;
  // Removes the record; RecordCount goes down, TableState up by one. False for
  // a record ID outside the stored records or already deleted.
  virtual bool DeleteRecord(int32_t SessionID, TKDRPageItemID& RecordID) = 0;
  // Physical-order read: grmCurrent reads the record at RecordID; grmNext and
  // grmPrior move from RecordID, or from before the first record when
  // FirstPosition is set, or after the last when LastPosition is set, to the
  // next or prior live record. The record is copied into RecordBuffer,
  // RecordID updated, the position flag that was used cleared, and the
  // outcome (grrOK, grrBOF, grrEOF, grrError) put in GetRecordResult.
  virtual void GetRecordBuffer(int32_t SessionID, TKDRNavigationInfo& NavigationInfo) = 0;
  // -1, 0 or 1 by physical order.
  virtual int32_t CompareRecordID(const TKDRPageItemID& RecordID1, const TKDRPageItemID& RecordID2) = 0;
  // An estimate of the record's 1-based position in physical order; -1 when
  // the record ID lies outside the stored records.
  virtual int64_t GetApproximateRecNo(int32_t SessionID, const TKDRPageItemID& RecordID) = 0;

  // Why the last AddRecord, UpdateRecord or DeleteRecord that answered false
  // failed: the error it met (an exhausted memory limit, a write error...),
  // or nullptr when it only found nothing to change or no room by its rules.
  std::exception_ptr GetFailureReason() const { return FFailureReason; }

  int64_t GetRecordCount() const { return FRecordCount; }
  int32_t GetTableState() const { return FTableState; }
  int32_t GetRecordBufferSize() const { return FRecordBufferSize; }

protected:
  // For the catch blocks of the three answers: keeps the error being handled and answers false.
  bool FailWithCurrentError() {
    FFailureReason = std::current_exception();
    return false;
  }

  std::exception_ptr FFailureReason;
  int64_t FRecordCount = 0;       // live records
  int32_t FTableState = 0;        // change counter, one up on every add, update and delete
  int32_t FRecordBufferSize = 0;  // bytes of one memory record buffer
};

}  // namespace kdr
