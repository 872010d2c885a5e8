// The table core's one record search, behind navigation under a restricted
// view, the build of record bitmaps, Locate and FindKey (the bodies of
// TKDRTableData::Locate and FindKey are in KDRBaseTableSearch.cpp).
//
// A search gathers every condition of the cursor's view (filter and SQL filter
// expressions, range, distinct) with an optional search expression or key
// condition into one list, lets the expressions propose index conditions,
// merges the conditions on each index and detects a list that no record can
// satisfy before any record is read, chooses an access path (a condition or
// a pair of bounds on one index, or a full scan) by fixed rules and then by
// the estimated pages read, and runs one of four scans: the whole table, the
// active index, another index in physical order, or another index in the
// active index's order.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/KDRBaseConditions.h"
#include "engine/foundation/KDRCursor.h"
#include "engine/storage/KDRPage.h"

namespace kdr {

class TKDRTableData;
class TKDRRecordBitmap;
class TKDRIndex;

class TKDRTableSearch {
public:
  // aTableData: the table searched, not owned.
  explicit TKDRTableSearch(TKDRTableData& aTableData) : FTableData(aTableData) {}

  // The first (Restart) or next record after the cursor's current one, going
  // forward or backward, that satisfies the cursor's view and the search
  // expression or key condition (either may be nil); FoundRecordID (may be
  // nil) receives it. With Bitmap (the cursor's) a complete scan leaves the
  // visible records in it; with FillBitmap every match is shown in Bitmap
  // and the result is false. Under the table's lock; false without records.
  bool SearchRecord(TKDRCursor* Cursor, TKDRBaseExpression* SearchExpression,
                    const TKDRScanSearchCondition* KeyCondition, bool Restart, bool GoForward,
                    TKDRPageItemID* FoundRecordID, TKDRRecordBitmap* Bitmap, bool FillBitmap);

  // --- the steps of a search --------------------------------------------------

  // Adds the key condition (an index is required: 20258), the search, filter
  // and SQL filter expressions, the range bounds and the distinct condition.
  void CollectScanConditions(TKDRCursor* Cursor, TKDRScanSearchConditionArray& List,
                             const TKDRScanSearchCondition* KeyCondition, TKDRBaseExpression* SearchExpression,
                             bool GoForward);
  // Merges the conditions on each index. Empty: no record can satisfy them;
  // the list then stays as it was.
  void OptimizeScanConditions(std::unique_ptr<TKDRScanSearchConditionArray>& List, bool& Empty);
  static bool CanIntersectConditions(const TKDRScanSearchCondition& A, const TKDRScanSearchCondition& B);
  // Merges B into A (same index) where the two conditions allow: true when A
  // took B in; Empty when no record satisfies both.
  bool IntersectConditions(TKDRScanSearchCondition& A, const TKDRScanSearchCondition& B, bool& Empty);
  bool ConditionsEqual(const TKDRScanSearchCondition& A, const TKDRScanSearchCondition& B);
  void RemoveDuplicateConditions(TKDRScanSearchConditionArray& List);
  // The conditions the scan starts and ends with (-1: none; StartNo -1 is a
  // full scan).
  void ChooseScanConditions(TKDRCursor* Cursor, TKDRScanSearchConditionArray& List, const TKDRPageItemID& CurRecordID,
                            bool GoForward, int32_t& StartNo, int32_t& EndNo);
  // An index that holds each key at most once: unique, primary, or on an
  // autoincrement field.
  bool IsUniqueIndex(TKDRCursor* Cursor, int32_t IndexID);
  // Whether records found through conditions StartNo and EndNo must still be
  // read to check the rest.
  static bool NeedRecordCheck(const TKDRScanSearchConditionArray& List, int32_t StartNo, int32_t EndNo,
                              const TKDRFilterRecordEvent& FilterRecord);
  // Every condition but StartNo and EndNo holds for the record, and the
  // FilterRecord callback accepts it.
  bool RecordMatchesConditions(const TKDRScanSearchConditionArray& List, int32_t StartNo, int32_t EndNo,
                               const TKDRFilterRecordEvent& FilterRecord, TKDRBaseDataSet* Dataset,
                               const uint8_t* RecordBuffer, const TKDRPageItemID& RecordID);
  bool RecordMatchesCondition(const TKDRScanSearchCondition& Condition, const uint8_t* RecordBuffer);

private:
  // What a scan works with.
  struct TScan {
    int32_t SessionID = -2;
    TKDRScanSearchConditionArray* List = nullptr;
    int32_t StartNo = -1;
    int32_t EndNo = -1;
    int32_t ActiveIndexID = -1;
    TKDRFilterRecordEvent FilterRecord;
    TKDRBaseDataSet* Dataset = nullptr;
    TKDRPageItemID CurRecordID;
    bool Restart = false;
    bool GoForward = true;
    TKDRPageItemID* FoundRecordID = nullptr;
    TKDRRecordBitmap* Bitmap = nullptr;
    bool FillBitmap = false;
  };

  // Estimated pages read by an index scan over conditions s .. e, and by
  // reading the rest of the table from CurRecordID.
  double IndexScanCost(TKDRCursor* Cursor, TKDRScanSearchConditionArray& List, int32_t s, int32_t e);
  double TableScanCost(TKDRCursor* Cursor, const TKDRPageItemID& CurRecordID);

  bool ScanForRecord(TScan& Scan);
  bool ScanTable(TScan& Scan);
  bool ScanActiveIndex(TScan& Scan);
  bool ScanIndexPhysicalOrder(TScan& Scan);
  bool ScanIndexOtherOrder(TScan& Scan);
  // Binds every expression condition to Buffer.
  static void BindExpressions(const TKDRScanSearchConditionArray& List, uint8_t* Buffer);
  // Reads the record RecordID in physical order into Buffer; false when it
  // cannot be read.
  bool ReadRecordByID(int32_t SessionID, const TKDRPageItemID& RecordID, uint8_t* Buffer);

  TKDRIndex* IndexOf(int32_t IndexID);

  TKDRTableData& FTableData;
};

}  // namespace kdr
