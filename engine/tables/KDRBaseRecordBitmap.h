// TKDRRecordBitmap: the set of records a cursor can see while its view is
// restricted by a filter, a range or a distinct. The table core fills it with
// a search and keeps it current on inserts, updates and deletes; while it is
// active and not outdated it answers record counts, record numbers and next
// or prior moves without touching the records.
//
// Bit numbers: in a record-based bitmap bit n is slot n of the table (the
// table's RecordIDToSlotNo and SlotNoToRecordID); in an index-based bitmap bit
// n is the position in the cursor's active index whose key path number is n.
// Record number k (1-based) is the k-th set bit in ascending bit order.
// Key path numbers pass 2^31 in deep trees, so bit numbers, the size and the
// counts are 64-bit throughout (TKDRRecordBitmapBits).
#pragma once

#include <cstdint>

#include "engine/storage/KDRPage.h"
#include "engine/tables/KDRBaseRecordBitmapBits.h"

namespace kdr {

class TKDRTableData;
class TKDRIndexPosition;

// The bit number of a position in index IndexID of the table: the position's
// key path number, with the index's entries per page as base - 1. These
// numbers grow with the index order. And back: the position, as entry numbers
// only, of a bit number.
int64_t KDRIndexPositionToSlotNo(TKDRTableData& TableData, int32_t IndexID, TKDRIndexPosition* IndexPos);
void KDRSlotNoToIndexPosition(TKDRTableData& TableData, int32_t IndexID, int64_t SlotNo, TKDRIndexPosition* IndexPos);

class TKDRRecordBitmap {
public:
  // aTableData: the table whose slots or index positions the bits stand for,
  // not owned; nil fails with 10425 "Nil pointer occured". Inactive, not
  // index-based, size 0, TableState -1.
  explicit TKDRRecordBitmap(TKDRTableData* aTableData);
  TKDRRecordBitmap(const TKDRRecordBitmap&) = delete;
  TKDRRecordBitmap& operator=(const TKDRRecordBitmap&) = delete;

  // Number of set bits.
  int64_t GetRecordCount() const { return FBitmap.GetNonZeroBitCount(); }
  // 1-based number of the record or position among the visible ones; -1
  // when its bit lies at or beyond the size. For a record that is not
  // visible, the number of the nearest visible one before it (0 when none).
  int64_t GetRecNoByRecordID(const TKDRPageItemID& RecordID);
  int64_t GetRecNoByIndexPos(int32_t IndexID, TKDRIndexPosition* IndexPos);
  // The record or position of record number RecNo (outside 1 .. count: the
  // bits' error 10428).
  TKDRPageItemID GetRecordIDByRecNo(int64_t RecNo);
  void GetIndexPosByRecNo(int32_t IndexID, int64_t RecNo, TKDRIndexPosition* IndexPos);
  // Bit below the size and set.
  bool IsRecordVisible(const TKDRPageItemID& RecordID);
  bool IsRecordVisible(int32_t IndexID, TKDRIndexPosition* IndexPos);
  // By record ID on an index-based bitmap: Clear (the record's position is
  // not at hand); otherwise the size grows to the bit when needed and the bit
  // is set or cleared.
  void ShowRecord(const TKDRPageItemID& RecordID);
  void ShowRecord(int32_t IndexID, TKDRIndexPosition* IndexPos);
  void HideRecord(const TKDRPageItemID& RecordID);
  void HideRecord(int32_t IndexID, TKDRIndexPosition* IndexPos);
  // Sets every bit of the current size.
  void SetAllBits() { FBitmap.SetAllBits(); }
  // Inactive and size 0.
  void Clear();
  // The first or last visible record with Restart, else the next one after
  // CurRecordID or the prior one before it.
  bool FindRecord(bool Restart, bool GoForward, const TKDRPageItemID& CurRecordID, TKDRPageItemID& FoundRecordID);
  // The same on positions of index IndexID (CurIndexPos is read only without
  // Restart); a found bit fills FoundRecordIndexPos.
  bool FindRecord(bool Restart, bool GoForward, TKDRIndexPosition* CurIndexPos, TKDRIndexPosition* FoundRecordIndexPos,
                  int32_t IndexID);
  // The same on bit numbers (Current is read only without Restart).
  bool FindBit(bool Restart, bool GoForward, int64_t Current, int64_t& Found) const {
    return FBitmap.Find(Restart, GoForward, Restart ? 0 : Current, Found);
  }

  // The record a step over index IndexID found last and its bit, noted under
  // the table's change counter of that moment: the next step from that record
  // starts at the bit instead of finding the record's place in the index
  // again. A change of the table changes the counter; Clear forgets the note.
  void NoteFoundBit(int32_t IndexID, const TKDRPageItemID& RecordID, int64_t BitNo, int32_t TableState);
  // The noted bit of RecordID when the note is for that index, record and
  // change counter; false otherwise.
  bool NotedBitOf(int32_t IndexID, const TKDRPageItemID& RecordID, int32_t TableState, int64_t& BitNo) const;

  bool GetActive() const { return FActive; }
  void SetActive(bool Value) { FActive = Value; }
  bool GetIndexBased() const { return FIndexBased; }
  void SetIndexBased(bool Value) { FIndexBased = Value; }
  int32_t GetTableState() const { return FTableState; }
  void SetTableState(int32_t Value) { FTableState = Value; }
  int64_t GetSize() const { return FBitmap.GetSize(); }
  void SetSize(int64_t Value) { FBitmap.SetSize(Value); }
  // TableState differs from the table's record manager's (or the table has none).
  bool GetOutdated() const;
  TKDRTableData* GetTableData() const { return FTableData; }
  const TKDRRecordBitmapBits& GetBits() const { return FBitmap; }

private:
  int64_t RecNoOfBit(int64_t BitNo) const;
  void SetBitGrowing(int64_t BitNo, bool Value);

  TKDRRecordBitmapBits FBitmap;
  TKDRTableData* FTableData;  // not owned
  bool FActive = false;
  bool FIndexBased = false;
  int32_t FTableState = -1;
  // See NoteFoundBit; FNotedBit -1 when nothing is noted.
  int32_t FNotedIndexID = -1;
  TKDRPageItemID FNotedRecordID;
  int64_t FNotedBit = -1;
  int32_t FNotedTableState = -1;
};

}  // namespace kdr
