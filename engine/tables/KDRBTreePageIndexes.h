// The two page-number indexes of a disk table: B-trees over the table's record
// pages (count: records on the page) and over its BLOB pages (count: bytes
// allocated on the page). They find a page with room for a new record or BLOB,
// walk the record pages in physical order and turn physical record numbers
// into (page, record on page) and back.
//
// Entries use the index page format with 4-byte keys: a leaf entry is the
// page number (int32) followed by the count (uint16); a node entry is the
// page number followed by the child page number (int32). Each page number
// occurs once; entries are in ascending page-number order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/storage/KDRPageManager.h"
#include "engine/tables/KDRBTreeCounts.h"
#include "engine/tables/KDRBTreeKeys.h"
#include "engine/tables/KDRBTreePages.h"

namespace kdr {

// The leaf entry through which FindPageWithSpace found a page with room, so
// that adding to that page right after need not search the tree for it again.
struct TKDRFoundPageEntry {
  int32_t PageNo = -1;      // the page found
  int32_t LeafPageNo = -1;  // the leaf of the index that names it
  int32_t EntryNo = -1;     // its entry on that leaf
};

class TKDRBTreePageIndex {
public:
  // PageManager: the table's page manager, not owned. No tree yet (RootPageNo -1).
  explicit TKDRBTreePageIndex(TKDRPageManager* PageManager);
  virtual ~TKDRBTreePageIndex();
  TKDRBTreePageIndex(const TKDRBTreePageIndex&) = delete;
  TKDRBTreePageIndex& operator=(const TKDRBTreePageIndex&) = delete;

  // Whether a page whose count is CurrentCount takes AddCount more.
  virtual bool CanAddItems(int32_t CurrentCount, int32_t AddCount) = 0;

  // A new empty tree: one root leaf, dirty, handed back.
  void CreateIndex(int32_t SessionID);
  // Frees every page of the tree, the root included; RootPageNo -1.
  void DropIndex(int32_t SessionID);
  // Frees every page but the root, which starts over as an empty tree.
  void EmptyIndex(int32_t SessionID);
  // Attaches to a stored tree; nothing is read.
  void OpenIndex(int32_t RootPageNo) { FRootPageNo = RootPageNo; }

  int32_t GetRootPageNo() const { return FRootPageNo; }
  TKDRPageKeyRef* GetKeyRef() const { return FKeyRef.get(); }
  TKDRPageManager* GetPageManager() const { return LPageManager; }

protected:
  // First and last entry (20115, 20116 "Index error: invalid page number"
  // without a tree); false when the tree is empty.
  bool GetFirstIndexPosition(int32_t SessionID, TKDRKeyPath& Position);
  bool GetLastIndexPosition(int32_t SessionID, TKDRKeyPath& Position);
  // Next and prior entry (20099 / 20101 for an empty path, 20100 / 20102 for
  // a broken level link).
  bool MoveToNextPosition(int32_t SessionID, TKDRKeyPath& Position);
  bool MoveToPriorPosition(int32_t SessionID, TKDRKeyPath& Position);
  // The page's entry (20117 without a tree); false when the page is not in the index.
  bool FindPagePosition(int32_t SessionID, int32_t PageNo, TKDRKeyPath& Position);
  // The count and page number of the entry a position names (20107, 20103
  // for an empty path); SetItemCountAt overwrites the count (20108).
  int32_t GetItemCountAt(int32_t SessionID, const TKDRKeyPath& Position);
  void SetItemCountAt(int32_t SessionID, const TKDRKeyPath& Position, int32_t Count);
  int32_t GetPageNoAt(int32_t SessionID, const TKDRKeyPath& Position);
  // A page that takes Add more, looked for in the last leaf from its end and
  // then in the first leaf from its start; false when neither has one. Found,
  // when given, is told the leaf entry that names the page.
  bool FindPageWithSpace(int32_t SessionID, int32_t Add, int32_t& PageNo, TKDRFoundPageEntry* Found = nullptr);
  // Adds Add to the page's count (20106 when it does not take them), or
  // enters the page with count Add (20118 without a tree). Found, the entry
  // FindPageWithSpace gave for the page, is used while it still names the
  // page; else the page's entry is looked up.
  void AddItems(int32_t SessionID, int32_t Add, int32_t PageNo, const TKDRFoundPageEntry* Found = nullptr);
  // The page's count becomes NewCount, or with NewCount < 0 drops by Remove
  // (20112 on a count of 0); a count of 0 takes the page out of the index.
  // 20110 without a tree, 20111 for a page not in the index.
  void RemoveItems(int32_t SessionID, int32_t Remove, int32_t PageNo, int32_t NewCount);
  // The two changes themselves, run inside Changing.
  void AddItemsTo(int32_t SessionID, int32_t Add, int32_t PageNo, const TKDRFoundPageEntry* Found);
  void RemoveItemsFrom(int32_t SessionID, int32_t Remove, int32_t PageNo, int32_t NewCount);
  // Calls Visit(page number, count) for every entry in page order until it
  // returns false. A leaf chain that runs longer than the file raises 20100.
  template <class F>
  void ForEachEntry(int32_t SessionID, F&& Visit);
  // Raises Code "Invalid page number" without a tree.
  void CheckTree(int32_t Code) const;
  TKDRBTreePagePtr Root(int32_t SessionID);
  // Runs Change, a change of the tree, so that the counts (when kept) forget
  // the pages it touched.
  template <class F>
  void Changing(F&& Change);

  int32_t FRootPageNo = -1;
  std::unique_ptr<TKDRPageKeyRef> FKeyRef;
  TKDRPageManager* LPageManager;  // the table's, not owned
  int32_t FMaxRecordsOnPage = 0;
  // The record counts of the subtrees, kept by the record-page index only.
  std::unique_ptr<TKDRBTreeCounts> FCounts;
};

class TKDRBTreeRecordPageIndex : public TKDRBTreePageIndex {
public:
  explicit TKDRBTreeRecordPageIndex(TKDRPageManager* PageManager);

  // Current < MaxRecordsOnPage.
  bool CanAddItems(int32_t CurrentCount, int32_t AddCount) override;

  bool FindPageForNewRecord(int32_t SessionID, int32_t& PageNo, TKDRFoundPageEntry* Found = nullptr);
  void AddRecord(int32_t SessionID, int32_t PageNo, int32_t AddCount, const TKDRFoundPageEntry* Found = nullptr);
  // The page's count becomes NewItemCount; 0 takes the page out of the index.
  void DeleteRecord(int32_t SessionID, int32_t PageNo, int32_t NewItemCount);
  // Page numbers of the first and last entry; false when the index is empty.
  bool GetFirstRecordPage(int32_t SessionID, int32_t& PageNo);
  bool GetLastRecordPage(int32_t SessionID, int32_t& PageNo);
  // The page after (before) CurrentPageNo, which must be in the index (20104,
  // 20105 "Invalid page number"); false after the last (before the first).
  bool GetNextRecordPage(int32_t SessionID, int32_t CurrentPageNo, int32_t& NextPageNo);
  bool GetPriorRecordPage(int32_t SessionID, int32_t CurrentPageNo, int32_t& PriorPageNo);
  // 0-based physical record numbers: the page and the position among the
  // records on it (20113 "Cannot set RecNo greater than RecordCount" past the
  // last record, and for a negative number), and back (20114 "Invalid page
  // number" for a page not in the index). Both descend the tree with the
  // record counts of its subtrees, which are kept in memory.
  void GetRecordByRecNo(int32_t SessionID, int64_t RecNo, int32_t& PageNo, int32_t& RecNoOnPage);
  void GetRecNoByRecord(int32_t SessionID, int32_t PageNo, int32_t RecNoOnPage, int64_t& RecNo);
  // The records the index counts, from the counts kept in memory (read from
  // the pages when they are not kept).
  int64_t GetCountedRecordCount(int32_t SessionID);
  // 20292: the index counts Counted records where the table's count says Stored.
  [[noreturn]] static void RaiseRecordCountMismatch(int64_t Counted, int64_t Stored);
  // The counts must add up to StoredRecordCount (else 20292). CheckPage,
  // when given, is called with every entry's page number and count first.
  void Validate(int32_t SessionID, int64_t StoredRecordCount,
                const std::function<void(int32_t PageNo, int32_t Count)>& CheckPage = {});
  // Forgets the kept record counts: another process may have changed the tree.
  void DropCachedCounts() { FCounts->Clear(); }
  const TKDRBTreeCounts& GetCounts() const { return *FCounts; }

  int32_t GetMaxRecordsOnPage() const { return FMaxRecordsOnPage; }
  void SetMaxRecordsOnPage(int32_t Value) { FMaxRecordsOnPage = Value; }
};

class TKDRBTreeBlobPageIndex : public TKDRBTreePageIndex {
public:
  using TKDRBTreePageIndex::TKDRBTreePageIndex;

  // Current + Add < page data size - 2.
  bool CanAddItems(int32_t CurrentCount, int32_t AddCount) override;

  bool FindPageForNewBlob(int32_t SessionID, int32_t BlobSize, int32_t& PageNo,
                          TKDRFoundPageEntry* Found = nullptr);
  void AddBlob(int32_t SessionID, int32_t BlobSize, int32_t PageNo, const TKDRFoundPageEntry* Found = nullptr);
  // The allocated count drops by BlobSize; at 0 the page leaves the index.
  void DeleteBlob(int32_t SessionID, int32_t BlobSize, int32_t PageNo);
  // The page's allocated bytes, -1 when the page is not in the index.
  int32_t GetBlobPageAllocatedSpace(int32_t SessionID, int32_t PageNo);
};

}  // namespace kdr
