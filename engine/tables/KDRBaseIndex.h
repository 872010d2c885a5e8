// The index base class of the table layer: TKDRIndex, the operations every
// index object of a table offers to its index manager and to the table core
// (navigation in index order, record numbers, key searches, uniqueness tests,
// keeping entries in step with records), and TKDRIndexPosition, the base of
// the position objects an index hands out. The one index kind is the B-tree
// record index, whose positions are key paths.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/KDRBaseDefs.h"
#include "engine/foundation/KDRCursor.h"
#include "engine/storage/KDRPage.h"

namespace kdr {

class TKDRBaseIndexManager;
class TKDRIndexPositionCache;
class TKDRRecordBitmap;
class TKDRScanSearchCondition;

// A place in one index, made by the index's CreateIndexPosition and freed by
// its FreeIndexPosition.
class TKDRIndexPosition {
public:
  virtual ~TKDRIndexPosition();
};

// The state an index keeps between the steps of one FindRecord scan; each
// index kind derives its own.
class TKDRIndexSearchInfo {
public:
  virtual ~TKDRIndexSearchInfo();
};

class TKDRIndex {
public:
  // aIndexManager: the owning manager, not owned. No definition yet.
  explicit TKDRIndex(TKDRBaseIndexManager* aIndexManager);
  virtual ~TKDRIndex();
  TKDRIndex(const TKDRIndex&) = delete;
  TKDRIndex& operator=(const TKDRIndex&) = delete;

  // Unless aIndexDef is the object's own definition, the object takes a new
  // copy of it. An index kind calls this first, then builds its storage,
  // writes the new root page number into aIndexDef and its own copy, and with
  // a cursor fills the index from all records of the cursor's table.
  virtual void CreateIndex(TKDRCursor* Cursor, TKDRIndexDef& aIndexDef);
  // Frees the index's storage.
  virtual void DropIndex(int32_t SessionID) = 0;
  // Removes every entry and keeps the index.
  virtual void EmptyIndex(int32_t SessionID) = 0;
  // The object takes a new copy of aIndexDef; an index kind then attaches to
  // the stored index at its root page.
  virtual void OpenIndex(const TKDRIndexDef& aIndexDef);
  // Refills a temporary index from the table's current records.
  virtual void RebuildTemporaryIndex(TKDRCursor* Cursor) = 0;
  // Forgets what the index keeps in memory about its pages: another process
  // may have changed them.
  virtual void DropCachedCounts() {}
  // Moves by NavigationInfo's mode from the record or end it names, in index
  // order, and fills its RecordBuffer, RecordID and GetRecordResult.
  virtual void GetRecordBuffer(int32_t SessionID, TKDRNavigationInfo& NavigationInfo,
                               TKDRIndexPositionCache* IndexPositionCache, int32_t TableState) = 0;
  // The same when the starting record no longer exists: starts from the
  // place its key would have.
  virtual void GetClosestRecordBuffer(int32_t SessionID, TKDRNavigationInfo& NavigationInfo,
                                      TKDRIndexPositionCache* IndexPositionCache, int32_t TableState) = 0;
  virtual TKDRIndexPosition* CreateIndexPosition() = 0;
  // Frees the position (when given) and clears the variable.
  virtual void FreeIndexPosition(TKDRIndexPosition*& IndexPosition) = 0;
  // Fills IndexPosition with the place of that record; false when the record
  // is not in the index.
  virtual bool GetIndexPosition(int32_t SessionID, const TKDRPageItemID& RecordID, const uint8_t* RecordBuffer,
                                TKDRIndexPosition* IndexPosition) = 0;
  // Order of two positions: negative, 0 or positive.
  virtual int32_t CompareRecordPositionsInIndex(TKDRIndexPosition* RecordPosition1,
                                                TKDRIndexPosition* RecordPosition2) = 0;
  // 1-based number of the record in index order.
  virtual int64_t GetRecNoByRecordID(int32_t SessionID, const TKDRPageItemID& RecordID,
                                     const uint8_t* RecordBuffer) = 0;
  // The record at a 1-based number.
  virtual TKDRPageItemID GetRecordIDByRecNo(int32_t SessionID, int64_t RecNo) = 0;
  // Clears in Bitmap every record whose first DistinctFieldCount key columns
  // equal those of the record before it in index order.
  virtual void ApplyDistinctToRecordBitmap(int32_t SessionID, TKDRRecordBitmap* Bitmap,
                                           int32_t DistinctFieldCount) = 0;
  // The state of a FindRecord scan; it goes with its handle.
  virtual std::unique_ptr<TKDRIndexSearchInfo> CreateSearchInfo() = 0;
  // The next record of a scan between the two conditions in the given
  // direction. SearchInfo is one this index made.
  virtual bool FindRecord(int32_t SessionID, bool Restart, bool GoForward, TKDRScanSearchCondition* StartScanCondition,
                          TKDRScanSearchCondition* EndScanCondition, uint8_t* RecordBuffer, TKDRPageItemID& RecordID,
                          TKDRIndexSearchInfo* SearchInfo) = 0;
  // Compares two memory records by their first IndexFieldCount key columns.
  virtual int32_t CompareRecordBuffersByIndex(const uint8_t* Buffer1, const uint8_t* Buffer2,
                                              int32_t IndexFieldCount) = 0;
  // Compares two scan conditions' keys.
  virtual int32_t CompareConditions(TKDRScanSearchCondition* Condition1, TKDRScanSearchCondition* Condition2) = 0;
  // Estimate of the records between two conditions.
  virtual int64_t GetApproxRangeRecordCount(int32_t SessionID, int64_t TableRecordCount,
                                            TKDRScanSearchCondition* RangeCondition1,
                                            TKDRScanSearchCondition* RangeCondition2) = 0;
  // A unique index has no entry with the key of RecordBuffer.
  virtual bool CanInsertRecord(int32_t SessionID, const uint8_t* RecordBuffer) = 0;
  // The same for a record changed from OldRecordBuffer to NewRecordBuffer.
  virtual bool CanUpdateRecord(int32_t SessionID, const uint8_t* OldRecordBuffer,
                               const uint8_t* NewRecordBuffer) = 0;
  // Adds the cursor's current record (FCurrentRecordBuffer, CurrentRecordID).
  virtual void InsertRecord(TKDRCursor* Cursor) = 0;
  // Removes the cursor's current record.
  virtual void DeleteRecord(TKDRCursor* Cursor) = 0;
  // Moves the record's entry to its new key; called once before and once
  // after the new record is stored.
  virtual void UpdateRecord(TKDRCursor* Cursor, bool BeforeNewRecordIsStored) = 0;
  // Entries that fit one index page.
  virtual int32_t GetMaxEntriesPerPage() = 0;
  // The record of a position.
  virtual void GetRecordIDByIndexPosition(int32_t SessionID, TKDRIndexPosition* IndexPos,
                                          TKDRPageItemID& RecordID) = 0;

  // The index's own copy of its definition (nil before CreateIndex or OpenIndex).
  TKDRIndexDef* GetIndexDef() const { return FIndexDef.get(); }
  TKDRBaseIndexManager* GetIndexManager() const { return FIndexManager; }

protected:
  std::unique_ptr<TKDRIndexDef> FIndexDef;
  TKDRBaseIndexManager* FIndexManager;  // the owning manager, not owned
};

}  // namespace kdr
