// How a cursor moves over a table: the table core's navigation steps behind
// TKDRTableData::GetRecordBuffer, GetRecordCount, SetRecNo and GetRecNo (their
// bodies are in KDRBaseTableNavigation.cpp). In the order of the cursor's
// active index or in physical order, and, when a filter, a range or a
// distinct restricts the view, only over the records the cursor may see: a
// step then searches for the next visible record (KDRBaseTableSearch.h), and
// counts and record numbers come from the cursor's record bitmap, which a
// full search fills and the table's changes keep current.
#pragma once

#include <cstdint>

#include "engine/foundation/KDRCursor.h"
#include "engine/storage/KDRPage.h"

namespace kdr {

class TKDRTableData;
class TKDRRecordBitmap;
class TKDRIndexPosition;
class TKDRIndexPositionCache;

class TKDRTableNavigation {
public:
  // aTableData: the table moved over, not owned.
  explicit TKDRTableNavigation(TKDRTableData& aTableData) : FTableData(aTableData) {}

  // One read: grmNext and grmPrior with an index through the index manager
  // (index order), everything else through the record manager (physical
  // order, or the record at RecordID). No record manager: 10015, no index
  // manager: 10380, no record buffer in the request: 10016, all "Nil pointer
  // occured".
  void ReadRecord(int32_t SessionID, TKDRNavigationInfo& NavigationInfo, TKDRIndexPositionCache* IndexPositionCache,
                  int32_t TableState);
  // One step of the cursor honouring its view; the cursor stays where it was
  // when nothing is found or the record read does not pass the view.
  TKDRGetRecordResult NavigateCursor(TKDRCursor* Cursor, TKDRGetRecordMode GetRecordMode, bool FillBitmap);

  // Clears the bitmap, takes the record manager's TableState and makes the
  // bitmap index-based when IndexID is not -1.
  void ResetRecordBitmap(TKDRRecordBitmap& Bitmap, int32_t IndexID);
  // Rebuilds the cursor's bitmap when it is active but outdated, or inactive
  // while the view is restricted (or index-based for a cursor in physical
  // order, or the other way round).
  void UpdateRecordBitmap(TKDRCursor* Cursor);
  // Fills Bitmap (the cursor's when nil) with every visible record by one
  // complete search; the cursor's position and record buffer stay.
  void BuildRecordBitmap(TKDRCursor* Cursor, TKDRRecordBitmap* Bitmap = nullptr);

  // The bit number of an index position: its key path number with the
  // index's entries per page as base - 1; and back.
  int64_t IndexPositionToSlotNo(int32_t IndexID, TKDRIndexPosition* IndexPos);
  void SlotNoToIndexPosition(int32_t IndexID, int64_t SlotNo, TKDRIndexPosition* IndexPos);
  // The record's position in the index (the record is read to make its key);
  // false when it cannot be read or is not in the index.
  bool GetIndexPositionByRecordID(int32_t SessionID, int32_t IndexID, const TKDRPageItemID& RecordID,
                                  TKDRIndexPosition* IndexPos);
  void GetRecordIDByIndexPosition(int32_t SessionID, int32_t IndexID, TKDRIndexPosition* IndexPos,
                                  TKDRPageItemID& RecordID);
  // The next or prior (first or last with Restart) record of a valid bitmap.
  bool FindRecordInBitmap(int32_t SessionID, bool Restart, bool GoForward, const TKDRPageItemID& CurRecordID,
                          TKDRPageItemID& FoundRecordID, TKDRRecordBitmap& Bitmap, int32_t IndexID);

private:
  TKDRTableData& FTableData;
};

}  // namespace kdr
