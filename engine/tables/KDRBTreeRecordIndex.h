// The B-tree record index, the engine's one index kind: a B-tree of index
// pages whose leaf entries pair a record's short key with its record ID. It
// navigates in index order, turns exact record numbers into record IDs and
// back, searches by key and condition, estimates range sizes, tests
// uniqueness and keeps its entries in step with the records.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/tables/KDRBTreeCounts.h"
#include "engine/tables/KDRBTreeKeys.h"
#include "engine/tables/KDRBTreePages.h"
#include "engine/tables/KDRBaseIndex.h"
#include "engine/tables/KDRReusedBlock.h"

namespace kdr {

class TKDRBTreeRecordIndex : public TKDRIndex {
public:
  // aIndexManager: the owning manager, not owned. No definition and no key
  // reference until CreateIndex or OpenIndex.
  explicit TKDRBTreeRecordIndex(TKDRBaseIndexManager* aIndexManager);
  ~TKDRBTreeRecordIndex() override;

  // A new empty tree (its root page goes into aIndexDef and the own copy),
  // filled from all records of the cursor's table when a cursor is given.
  void CreateIndex(TKDRCursor* Cursor, TKDRIndexDef& aIndexDef) override;
  // Frees every page, the root included (20119 without a tree).
  void DropIndex(int32_t SessionID) override;
  // Frees every page but the root, which becomes an empty tree (20120).
  void EmptyIndex(int32_t SessionID) override;
  // Copies the definition and lays out the keys; no page is read.
  void OpenIndex(const TKDRIndexDef& aIndexDef) override;
  void RebuildTemporaryIndex(TKDRCursor* Cursor) override;
  // One step in index order from the record or end NavigationInfo names:
  // grmCurrent is refused (20053), a missing tree raises 20123.
  void GetRecordBuffer(int32_t SessionID, TKDRNavigationInfo& NavigationInfo,
                       TKDRIndexPositionCache* IndexPositionCache, int32_t TableState) override;
  // The record after (grmNext) or before the key of NavigationInfo's record
  // buffer, which need not exist (20293 without a tree).
  void GetClosestRecordBuffer(int32_t SessionID, TKDRNavigationInfo& NavigationInfo,
                              TKDRIndexPositionCache* IndexPositionCache, int32_t TableState) override;
  // Positions are key paths.
  TKDRIndexPosition* CreateIndexPosition() override;
  void FreeIndexPosition(TKDRIndexPosition*& IndexPosition) override;
  bool GetIndexPosition(int32_t SessionID, const TKDRPageItemID& RecordID, const uint8_t* RecordBuffer,
                        TKDRIndexPosition* IndexPosition) override;
  int32_t CompareRecordPositionsInIndex(TKDRIndexPosition* RecordPosition1,
                                        TKDRIndexPosition* RecordPosition2) override;
  // The exact 1-based number of the record in index order; -1 when the
  // record is not in the index. Record numbers both ways descend the tree
  // with the entry counts of its subtrees, which are kept in memory.
  int64_t GetRecNoByRecordID(int32_t SessionID, const TKDRPageItemID& RecordID,
                             const uint8_t* RecordBuffer) override;
  // The record at an exact 1-based number: 20074 on an empty index, 20075
  // "Cannot set RecNo greater than RecordCount" past the last entry and for
  // numbers below 1.
  TKDRPageItemID GetRecordIDByRecNo(int32_t SessionID, int64_t RecNo) override;
  void ApplyDistinctToRecordBitmap(int32_t SessionID, TKDRRecordBitmap* Bitmap, int32_t DistinctFieldCount) override;
  std::unique_ptr<TKDRIndexSearchInfo> CreateSearchInfo() override;
  bool FindRecord(int32_t SessionID, bool Restart, bool GoForward, TKDRScanSearchCondition* StartScanCondition,
                  TKDRScanSearchCondition* EndScanCondition, uint8_t* RecordBuffer, TKDRPageItemID& RecordID,
                  TKDRIndexSearchInfo* SearchInfo) override;
  int32_t CompareRecordBuffersByIndex(const uint8_t* Buffer1, const uint8_t* Buffer2,
                                      int32_t IndexFieldCount) override;
  int32_t CompareConditions(TKDRScanSearchCondition* Condition1, TKDRScanSearchCondition* Condition2) override;
  int64_t GetApproxRangeRecordCount(int32_t SessionID, int64_t TableRecordCount,
                                    TKDRScanSearchCondition* RangeCondition1,
                                    TKDRScanSearchCondition* RangeCondition2) override;
  bool CanInsertRecord(int32_t SessionID, const uint8_t* RecordBuffer) override;
  bool CanUpdateRecord(int32_t SessionID, const uint8_t* OldRecordBuffer, const uint8_t* NewRecordBuffer) override;
  void InsertRecord(TKDRCursor* Cursor) override;
  // 20027 when the cursor's record has no entry.
  void DeleteRecord(TKDRCursor* Cursor) override;
  void UpdateRecord(TKDRCursor* Cursor, bool BeforeNewRecordIsStored) override;
  int32_t GetMaxEntriesPerPage() override;
  void GetRecordIDByIndexPosition(int32_t SessionID, TKDRIndexPosition* IndexPos, TKDRPageItemID& RecordID) override;

  TKDRRecordKeyRef* GetKeyRef() const { return FKeyRef.get(); }
  // Forgets the kept entry counts: another process may have changed the tree.
  void DropCachedCounts() override;
  // The integrity check of the whole tree and of every entry against its
  // record (raises at the first fault): 20942 for an entry whose record is
  // not live, 20943 for a key that is not the record's, 20944 for a record
  // listed twice, 20945 when the entries and the table's records differ in
  // number.
  void CheckIntegrity(int32_t SessionID);

private:
  struct TSearchInfo;

  // The page manager of the index's pages and the table it serves.
  TKDRPageManager* PageManager() const;
  TKDRTableData* TableData() const;
  int32_t RootPageNo() const;
  // Raises Code "Invalid page number" without a tree.
  void CheckRoot(int32_t Code) const;
  void MakeKeyRef();

  TKDRBTreePagePtr NewIndexPage(int32_t SessionID);
  TKDRBTreePagePtr LoadIndexPage(int32_t SessionID, int32_t PageNo);
  static void ReleaseIndexPage(TKDRBTreePagePtr& Page) { Page.reset(); }

  // The record ID of the leaf entry a position names (20068 for an empty path).
  TKDRPageItemID GetReferenceAtPosition(int32_t SessionID, const TKDRKeyPath& Position);
  // Steps along the same-level links (20069 for an empty path, 20070 / 20071
  // for a missing neighbour); false at the last (first) entry.
  bool MoveToNextPosition(int32_t SessionID, TKDRKeyPath& Position);
  bool MoveToPriorPosition(int32_t SessionID, TKDRKeyPath& Position);
  // First and last entry (20121, 20122 without a tree); false when empty.
  bool GetFirstIndexPosition(int32_t SessionID, TKDRKeyPath& Position);
  bool GetLastIndexPosition(int32_t SessionID, TKDRKeyPath& Position);
  // FindByCondition of the root with the condition's key, column count (or
  // FieldCount when not negative) and partial compare; the key reference is
  // set back afterwards.
  bool FindByScanCondition(int32_t SessionID, bool First, const TKDRScanSearchCondition& Condition,
                           bool PartialCompare, TKDRKeyPath& Position, int32_t FieldCount = -1);
  // Step 4 of a successful navigation: the record at Position is read and
  // the cache filled.
  void DeliverRecord(int32_t SessionID, TKDRNavigationInfo& NavigationInfo, const TKDRKeyPath& Position,
                     TKDRIndexPositionCache* IndexPositionCache, int32_t TableState);
  // 20942 when the read of the entry's record at Position did not give it,
  // 20943 when the key made from NavigationInfo's record buffer is not the
  // entry's.
  void CheckEntryRecord(int32_t SessionID, const TKDRKeyPath& Position, const TKDRNavigationInfo& NavigationInfo);
  // Runs Change, a change of the tree, so that the counts forget the pages
  // it touched.
  template <class F>
  void Changing(F&& Change);

  std::unique_ptr<TKDRRecordKeyRef> FKeyRef;
  // Leaf entries below each page; made with the key reference.
  std::unique_ptr<TKDRBTreeCounts> FCounts;
  // The short key of a scan condition, kept between finds.
  TKDRReusedBlock FScanKey;
};

// Installs the B-tree record index as the index kind of every index manager;
// done at start-up, and again by tests that replaced it.
void KDRRegisterBTreeRecordIndex();

}  // namespace kdr
