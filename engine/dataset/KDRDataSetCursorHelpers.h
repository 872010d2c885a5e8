// Small helpers of the dataset's work with its cursor: the record id in a
// record buffer (PageNo int32, then PageItemNo uint16, little-endian, at the
// cursor's FBookmarkOffset), and scope guards that put back the cursor's
// position and its current record buffer or hold its table data.
#pragma once

#include <cstdint>

#include "engine/foundation/KDRCursor.h"
#include "engine/storage/KDRPage.h"

namespace kdr {

inline TKDRPageItemID KDRRecordIDAt(const uint8_t* Buffer) {
  return TKDRPageItemID{le::LoadI32(Buffer), le::Load16(Buffer + 4)};
}

inline void KDRStoreRecordID(uint8_t* Buffer, const TKDRPageItemID& ID) {
  le::StoreI32(Buffer, ID.PageNo);
  le::Store16(Buffer + 4, ID.PageItemNo);
}

// Puts the cursor's saved position back and frees it when the scope ends.
class TKDRCursorPositionGuard {
public:
  explicit TKDRCursorPositionGuard(TKDRCursor& Cursor) : FCursor(Cursor), FPosition(Cursor.SavePosition()) {}
  TKDRCursorPositionGuard(const TKDRCursorPositionGuard&) = delete;
  TKDRCursorPositionGuard& operator=(const TKDRCursorPositionGuard&) = delete;
  ~TKDRCursorPositionGuard() {
    FCursor.RestorePosition(FPosition);
    FCursor.FreePosition(FPosition);
  }

private:
  TKDRCursor& FCursor;
  TKDRCursorPosition FPosition;
};

// Points the cursor at Buffer and back at its previous buffer when the scope ends.
class TKDRCursorBufferGuard {
public:
  TKDRCursorBufferGuard(TKDRCursor& Cursor, uint8_t* Buffer) : FCursor(Cursor), FSaved(Cursor.FCurrentRecordBuffer) {
    Cursor.FCurrentRecordBuffer = Buffer;
  }
  TKDRCursorBufferGuard(const TKDRCursorBufferGuard&) = delete;
  TKDRCursorBufferGuard& operator=(const TKDRCursorBufferGuard&) = delete;
  ~TKDRCursorBufferGuard() { FCursor.FCurrentRecordBuffer = FSaved; }

private:
  TKDRCursor& FCursor;
  uint8_t* FSaved;
};

// Holds the cursor's table data (LockTableData) for a scope.
class TKDRTableDataLock {
public:
  explicit TKDRTableDataLock(TKDRCursor& Cursor) : FCursor(Cursor) { FCursor.LockTableData(); }
  ~TKDRTableDataLock() { FCursor.UnlockTableData(); }
  TKDRTableDataLock(const TKDRTableDataLock&) = delete;
  TKDRTableDataLock& operator=(const TKDRTableDataLock&) = delete;

private:
  TKDRCursor& FCursor;
};

}  // namespace kdr
