// The record-page and BLOB-page indexes of a disk table.
#include "engine/tables/KDRBTreePageIndexes.h"

#include <utility>

#include "engine/foundation/KDRExcept.h"

namespace kdr {

namespace {

// A leaf entry in decoded form: the 4-byte key is the page number, and the 2-byte reference is the
// count, which means records in the record-page index and bytes in the BLOB-page index.
struct TLeafEntry {
  int32_t PageNo;
  int32_t Count;
};

// Copies both values out of the leaf, so the result outlives the page. Position must be below the
// leaf's entry count; it is not checked here.
TLeafEntry EntryOf(const TKDRBTreePage& Leaf, int32_t Position) {
  return {le::LoadI32(Leaf.GetPKey(Position)), le::Load16(Leaf.GetPReference(Position))};
}

}  // namespace

// The key reference belongs to the index and is lent to every page fetched through it, while the
// page manager is borrowed and must outlive the index.
TKDRBTreePageIndex::TKDRBTreePageIndex(TKDRPageManager* PageManager)
    : FKeyRef(std::make_unique<TKDRPageKeyRef>()), LPageManager(PageManager) {}

TKDRBTreePageIndex::~TKDRBTreePageIndex() = default;

// Root page -1 means that no tree exists. The caller passes its own error code, so the message
// tells which operation was tried.
void TKDRBTreePageIndex::CheckTree(int32_t Code) const {
  if (FRootPageNo == -1) throw EKDRException(Code, "Invalid page number");
}

TKDRBTreePagePtr TKDRBTreePageIndex::Root(int32_t SessionID) {
  return TKDRBTreePage::GetIndexPage(LPageManager, FKeyRef.get(), SessionID, FRootPageNo);
}

// Runs a change of the tree together with its cached counts, so that the two do not drift apart.
// FCounts is created by the record-page index; the base constructor leaves it null, and null is
// then passed on.
template <class F>
void TKDRBTreePageIndex::Changing(F&& Change) {
  KDRChangeCountedTree(FCounts.get(), std::forward<F>(Change));
}

void TKDRBTreePageIndex::CreateIndex(int32_t SessionID) {
  // Counts of an earlier tree would be wrong for the new root, so they go first.
  if (FCounts) FCounts->Clear();
  TKDRBTreePagePtr root = TKDRBTreePage::AddIndexPage(LPageManager, FKeyRef.get(), SessionID);
  FRootPageNo = root->GetPageNo();
  root->InitAsRoot();
  root->SetIsDirty(true);
}

// Without a tree this does nothing. The root number is reset last because Root needs it to reach
// the pages being freed.
void TKDRBTreePageIndex::DropIndex(int32_t SessionID) {
  if (FRootPageNo == -1) return;
  if (FCounts) FCounts->Clear();
  Root(SessionID)->FreeAllPages(SessionID, false);
  FRootPageNo = -1;
}

// Unlike DropIndex, this keeps the root page and its number, so a root number stored elsewhere
// stays valid. The true passed to FreeAllPages spares the root, which is then set up again as an
// empty tree.
void TKDRBTreePageIndex::EmptyIndex(int32_t SessionID) {
  if (FRootPageNo == -1) return;
  if (FCounts) FCounts->Clear();
  TKDRBTreePagePtr root = Root(SessionID);
  root->FreeAllPages(SessionID, true);
  root->InitAsRoot();
  root->SetIsDirty(true);
}

// Returns false when the tree has no entries, but raises when there is no tree at all. Clearing
// first matters because the descent appends one item per level to the path.
bool TKDRBTreePageIndex::GetFirstIndexPosition(int32_t SessionID, TKDRKeyPath& Position) {
  if (FRootPageNo == -1) throw EKDRException(20115, "Index error: invalid page number");
  Position.Clear();
  return Root(SessionID)->GetFirstPosition(SessionID, Position);
}

bool TKDRBTreePageIndex::GetLastIndexPosition(int32_t SessionID, TKDRKeyPath& Position) {
  if (FRootPageNo == -1) throw EKDRException(20116, "Index error: invalid page number");
  Position.Clear();
  return Root(SessionID)->GetLastPosition(SessionID, Position);
}

bool TKDRBTreePageIndex::MoveToNextPosition(int32_t SessionID, TKDRKeyPath& Position) {
  // The flag selects the direction: true goes right here, false goes left in MoveToPriorPosition.
  // Each direction brings its own pair of error codes.
  return KDRMoveIndexPosition(LPageManager, FKeyRef.get(), SessionID, Position, true, 20099, 20100);
}

bool TKDRBTreePageIndex::MoveToPriorPosition(int32_t SessionID, TKDRKeyPath& Position) {
  return KDRMoveIndexPosition(LPageManager, FKeyRef.get(), SessionID, Position, false, 20101, 20102);
}

// On success Position ends at the leaf entry of PageNo. After a failed search the path may hold
// the levels visited, so it must be cleared before it is used for another descent.
bool TKDRBTreePageIndex::FindPagePosition(int32_t SessionID, int32_t PageNo, TKDRKeyPath& Position) {
  if (FRootPageNo == -1) throw EKDRException(20117, "Index error: invalid page number");
  uint8_t key[4];
  le::StoreI32(key, PageNo);
  Position.Clear();
  return Root(SessionID)->FindByCondition(SessionID, true, key, TKDRSearchCondition::scEqual, Position);
}

// The last item of the path names the leaf and the entry in it. The path must be fresh: an insert
// or delete in between can shift entries or move them to another leaf.
int32_t TKDRBTreePageIndex::GetItemCountAt(int32_t SessionID, const TKDRKeyPath& Position) {
  if (Position.Count <= 0) throw EKDRException(20107, "Index error: invalid position");
  const TKDRKeyPathItem& item = Position.LastItem();
  return EntryOf(*TKDRBTreePage::GetIndexPage(LPageManager, FKeyRef.get(), SessionID, item.PageNo), item.EntryNo)
      .Count;
}

// Overwrites the 2-byte count in place. The key stays as it is, so the order of the tree is not
// affected and no page splits or merges. Count has to lie within 0..65535. Callers run this inside
// Changing so that the cached counts follow.
void TKDRBTreePageIndex::SetItemCountAt(int32_t SessionID, const TKDRKeyPath& Position, int32_t Count) {
  if (Position.Count <= 0) throw EKDRException(20108, "Index error: invalid position");
  const TKDRKeyPathItem& item = Position.LastItem();
  TKDRBTreePagePtr leaf = TKDRBTreePage::GetIndexPage(LPageManager, FKeyRef.get(), SessionID, item.PageNo);
  le::Store16(leaf->GetPReference(item.EntryNo), static_cast<uint16_t>(Count));
  leaf->SetIsDirty(true);
}

int32_t TKDRBTreePageIndex::GetPageNoAt(int32_t SessionID, const TKDRKeyPath& Position) {
  if (Position.Count <= 0) throw EKDRException(20103, "Index error: invalid position");
  const TKDRKeyPathItem& item = Position.LastItem();
  return EntryOf(*TKDRBTreePage::GetIndexPage(LPageManager, FKeyRef.get(), SessionID, item.PageNo), item.EntryNo)
      .PageNo;
}

// Descends once to the leftmost leaf and then follows the right links, so entries come in
// ascending page-number order. Visit returns false to stop early.
template <class F>
void TKDRBTreePageIndex::ForEachEntry(int32_t SessionID, F&& Visit) {
  TKDRKeyPath position;
  if (!GetFirstIndexPosition(SessionID, position)) return;
  // No chain can have more leaves than the file has pages, so a longer walk means that the links
  // form a loop. With a page count of 10 the twelfth leaf raises the error.
  const int64_t maxPages = LPageManager->GetPageCount();
  int32_t pageNo = position.LastItem().PageNo;
  for (int64_t pages = 0; pageNo != -1; ++pages) {
    if (pages > maxPages) throw EKDRException(20100, "Index error: invalid page number");
    TKDRBTreePagePtr leaf = TKDRBTreePage::GetIndexPage(LPageManager, FKeyRef.get(), SessionID, pageNo);
    for (int32_t i = 0; i < leaf->GetEntryCount(); ++i) {
      const TLeafEntry entry = EntryOf(*leaf, i);
      if (!Visit(entry.PageNo, entry.Count)) return;
    }
    pageNo = leaf->GetRightPageNo();
  }
}

// Looks for room in the last leaf and then in the first. False therefore says only that these two
// leaves offer none; a page listed in a leaf between them may still have space. PageNo and Found
// are written only on success.
bool TKDRBTreePageIndex::FindPageWithSpace(int32_t SessionID, int32_t Add, int32_t& PageNo,
                                           TKDRFoundPageEntry* Found) {
  // The end of the table first, then its start: never the whole index.
  for (const bool last : {true, false}) {
    TKDRKeyPath position;
    if (!(last ? GetLastIndexPosition(SessionID, position) : GetFirstIndexPosition(SessionID, position)))
      return false;
    TKDRBTreePagePtr leaf =
        TKDRBTreePage::GetIndexPage(LPageManager, FKeyRef.get(), SessionID, position.LastItem().PageNo);
    const int32_t n = leaf->GetEntryCount();
    // One entry is left out in each pass, the far end of the leaf. With a single leaf of 5 entries
    // the first pass tries 4, 3, 2, 1 and the second 0, 1, 2, 3, so together they still cover all.
    // A leaf with one entry gets its one check, and k < n skips an empty leaf.
    const int32_t checks = n > 1 ? n - 1 : 1;
    for (int32_t k = 0; k < checks && k < n; ++k) {
      const TLeafEntry entry = EntryOf(*leaf, last ? n - 1 - k : k);
      if (CanAddItems(entry.Count, Add)) {
        PageNo = entry.PageNo;
        // Remembers where the entry was read, which lets a following AddItems go straight to the
        // leaf without a descent from the root.
        if (Found) *Found = {entry.PageNo, leaf->GetPageNo(), last ? n - 1 - k : k};
        return true;
      }
    }
  }
  return false;
}

void TKDRBTreePageIndex::AddItems(int32_t SessionID, int32_t Add, int32_t PageNo, const TKDRFoundPageEntry* Found) {
  CheckTree(20118);
  Changing([&] { AddItemsTo(SessionID, Add, PageNo, Found); });
}

// Tries three ways in turn: the entry named by Found, a search for PageNo, and a new entry. Since
// the insert comes only after a failed search, a page number appears once in the tree.
void TKDRBTreePageIndex::AddItemsTo(int32_t SessionID, int32_t Add, int32_t PageNo,
                                    const TKDRFoundPageEntry* Found) {
  if (Found && Found->PageNo == PageNo && Found->LeafPageNo != -1 && Found->EntryNo >= 0) {
    // The entry the search just read; it is taken only while it is still a
    // leaf entry naming this page.
    TKDRBTreePagePtr leaf = TKDRBTreePage::GetIndexPage(LPageManager, FKeyRef.get(), SessionID, Found->LeafPageNo);
    if (leaf->GetIsLeaf() && Found->EntryNo < leaf->GetEntryCount()) {
      const TLeafEntry entry = EntryOf(*leaf, Found->EntryNo);
      if (entry.PageNo == PageNo) {
        // A full page raises at once and does not fall through to the search, which would arrive
        // at the same entry.
        if (!CanAddItems(entry.Count, Add)) throw EKDRException(20106, "Cannot add data item to page. Page is full");
        le::Store16(leaf->GetPReference(Found->EntryNo), static_cast<uint16_t>(entry.Count + Add));
        leaf->SetIsDirty(true);
        return;
      }
    }
  }
  TKDRKeyPath position;
  if (FindPagePosition(SessionID, PageNo, position)) {
    const int32_t count = GetItemCountAt(SessionID, position);
    if (!CanAddItems(count, Add)) throw EKDRException(20106, "Cannot add data item to page. Page is full");
    SetItemCountAt(SessionID, position, count + Add);
    return;
  }
  // The page is not listed yet, so its entry starts with Add as the count. The failed search may
  // have left levels in the path, and the insert needs it empty.
  uint8_t key[4], reference[2];
  le::StoreI32(key, PageNo);
  le::Store16(reference, static_cast<uint16_t>(Add));
  position.Clear();
  Root(SessionID)->InsertLeafEntry(SessionID, key, reference, position);
}

// A negative NewCount subtracts Remove from the stored count; zero or more replaces the count and
// ignores Remove. With 5 stored and Remove 1, NewCount -1 leaves 4, while NewCount 3 leaves 3.
void TKDRBTreePageIndex::RemoveItems(int32_t SessionID, int32_t Remove, int32_t PageNo, int32_t NewCount) {
  CheckTree(20110);
  Changing([&] { RemoveItemsFrom(SessionID, Remove, PageNo, NewCount); });
}

void TKDRBTreePageIndex::RemoveItemsFrom(int32_t SessionID, int32_t Remove, int32_t PageNo, int32_t NewCount) {
  TKDRKeyPath position;
  if (!FindPagePosition(SessionID, PageNo, position)) throw EKDRException(20111, "Invalid page number");
  const int32_t count = GetItemCountAt(SessionID, position);
  int32_t updated;
  if (NewCount < 0) {
    if (count == 0) throw EKDRException(20112, "Index error: page is empty");
    updated = (count - Remove) & 0xFFFF;
  } else {
    updated = NewCount;
  }
  // A page whose count reaches 0 loses its entry, so searches for space and walks over the pages
  // no longer meet it.
  if (updated != 0) {
    SetItemCountAt(SessionID, position, updated);
    return;
  }
  uint8_t key[4], reference[2];
  le::StoreI32(key, PageNo);
  // The delete gets the old count, since that is what the leaf still holds; the new value 0 was
  // never written.
  le::Store16(reference, static_cast<uint16_t>(count));
  position.Clear();
  if (!Root(SessionID)->DeleteLeafEntry(SessionID, key, reference, position))
    throw EKDRException(20111, "Invalid page number");
}

// ---------------------------------------------------------------------------

TKDRBTreeRecordPageIndex::TKDRBTreeRecordPageIndex(TKDRPageManager* PageManager) : TKDRBTreePageIndex(PageManager) {
  // Weighs every leaf entry by its record count, so that record numbers can be turned into pages
  // and back without walking the leaves. The base constructor has already made FKeyRef, which the
  // counts borrow.
  FCounts = std::make_unique<TKDRBTreeCounts>(
      PageManager, FKeyRef.get(),
      TKDRBTreeCounts::TEntryCount([](const TKDRBTreePage& Leaf, int32_t EntryNo) {
        const TLeafEntry entry = EntryOf(Leaf, EntryNo);
        return TKDRBTreeCounts::TEntryItems{entry.Count, entry.PageNo};
      }),
      20100);
}

// The test is strict: with a limit of 10 records, a page with 9 takes one more and a page with 10
// is refused.
bool TKDRBTreeRecordPageIndex::CanAddItems(int32_t CurrentCount, int32_t) { return CurrentCount < FMaxRecordsOnPage; }

bool TKDRBTreeRecordPageIndex::FindPageForNewRecord(int32_t SessionID, int32_t& PageNo, TKDRFoundPageEntry* Found) {
  return FindPageWithSpace(SessionID, 1, PageNo, Found);
}

void TKDRBTreeRecordPageIndex::AddRecord(int32_t SessionID, int32_t PageNo, int32_t AddCount,
                                         const TKDRFoundPageEntry* Found) {
  AddItems(SessionID, AddCount, PageNo, Found);
}

// A NewItemCount of zero or more becomes the count of the page; a negative one makes the stored
// count go down by one. A result of 0 drops the page from the index.
void TKDRBTreeRecordPageIndex::DeleteRecord(int32_t SessionID, int32_t PageNo, int32_t NewItemCount) {
  RemoveItems(SessionID, 1, PageNo, NewItemCount);
}

bool TKDRBTreeRecordPageIndex::GetFirstRecordPage(int32_t SessionID, int32_t& PageNo) {
  TKDRKeyPath position;
  if (!GetFirstIndexPosition(SessionID, position)) return false;
  PageNo = GetPageNoAt(SessionID, position);
  return true;
}

bool TKDRBTreeRecordPageIndex::GetLastRecordPage(int32_t SessionID, int32_t& PageNo) {
  TKDRKeyPath position;
  if (!GetLastIndexPosition(SessionID, position)) return false;
  PageNo = GetPageNoAt(SessionID, position);
  return true;
}

// Searches for the current page again on each call, so the caller keeps no path that a change
// could spoil. CurrentPageNo must still be listed: deleting its last record removes the entry, so
// step on before doing that. False means that it was the last page, and NextPageNo is then left
// alone.
bool TKDRBTreeRecordPageIndex::GetNextRecordPage(int32_t SessionID, int32_t CurrentPageNo, int32_t& NextPageNo) {
  TKDRKeyPath position;
  if (!FindPagePosition(SessionID, CurrentPageNo, position)) throw EKDRException(20104, "Invalid page number");
  if (!MoveToNextPosition(SessionID, position)) return false;
  NextPageNo = GetPageNoAt(SessionID, position);
  return true;
}

bool TKDRBTreeRecordPageIndex::GetPriorRecordPage(int32_t SessionID, int32_t CurrentPageNo, int32_t& PriorPageNo) {
  TKDRKeyPath position;
  if (!FindPagePosition(SessionID, CurrentPageNo, position)) throw EKDRException(20105, "Invalid page number");
  if (!MoveToPriorPosition(SessionID, position)) return false;
  PriorPageNo = GetPageNoAt(SessionID, position);
  return true;
}

// Finds the page whose records include RecNo and subtracts the records before it. With pages of 3
// and 5 records, RecNo 4 falls on the second page with 3 before it, giving RecNoOnPage 1.
void TKDRBTreeRecordPageIndex::GetRecordByRecNo(int32_t SessionID, int64_t RecNo, int32_t& PageNo,
                                                int32_t& RecNoOnPage) {
  if (FRootPageNo == -1) throw EKDRException(20115, "Index error: invalid page number");
  int32_t leafNo = -1, entryNo = -1;
  int64_t before = 0;
  // The counts keep the page number of each counted entry, read from the
  // leaf when it was counted: the leaf is not read again.
  if (!FCounts->FindEntry(SessionID, FRootPageNo, RecNo, leafNo, entryNo, PageNo, before))
    throw EKDRException(20113, "Cannot set RecNo greater than RecordCount");
  RecNoOnPage = static_cast<int32_t>(RecNo - before);
}

// The reverse of GetRecordByRecNo. The number is the sum of the records in earlier leaves, those
// of earlier entries in the same leaf and the place on the page: 200, 12 and 3 give 215.
void TKDRBTreeRecordPageIndex::GetRecNoByRecord(int32_t SessionID, int32_t PageNo, int32_t RecNoOnPage,
                                                int64_t& RecNo) {
  TKDRKeyPath position;
  if (!FindPagePosition(SessionID, PageNo, position)) throw EKDRException(20114, "Invalid page number");
  int64_t before = 0;
  if (!FCounts->CountBefore(SessionID, position, before)) throw EKDRException(20114, "Invalid page number");
  const TKDRKeyPathItem& item = position.LastItem();
  int64_t inLeaf = 0;
  if (!FCounts->CountBeforeEntry(SessionID, item.PageNo, item.EntryNo, inLeaf))
    throw EKDRException(20114, "Invalid page number");
  RecNo = before + inLeaf + RecNoOnPage;
}

int64_t TKDRBTreeRecordPageIndex::GetCountedRecordCount(int32_t SessionID) {
  if (FRootPageNo == -1) throw EKDRException(20115, "Index error: invalid page number");
  return FCounts->Total(SessionID, FRootPageNo);
}

// Adds up the leaf entries themselves and leaves the cached counts aside, so the stored total is
// checked against the pages. CheckPage may be empty; otherwise it sees each page before its count
// is added. An empty tree sums to 0, and a missing one raises 20115.
void TKDRBTreeRecordPageIndex::Validate(int32_t SessionID, int64_t StoredRecordCount,
                                        const std::function<void(int32_t PageNo, int32_t Count)>& CheckPage) {
  int64_t sum = 0;
  ForEachEntry(SessionID, [&](int32_t PageNo, int32_t Count) {
    if (CheckPage) CheckPage(PageNo, Count);
    sum += Count;
    return true;
  });
  if (sum != StoredRecordCount) RaiseRecordCountMismatch(sum, StoredRecordCount);
}

void TKDRBTreeRecordPageIndex::RaiseRecordCountMismatch(int64_t Counted, int64_t Stored) {
  throw EKDRException(20292,
                      "Invalid table RecordPageIndex or MostUpdated. RecordPageIndex.RecordCount=%d, "
                      "MostUpdated.RecordCount=%d",
                      {static_cast<long long>(Counted), static_cast<long long>(Stored)});
}

// ---------------------------------------------------------------------------

bool TKDRBTreeBlobPageIndex::CanAddItems(int32_t CurrentCount, int32_t AddCount) {
  // Counts here are bytes, and the sum must stay strictly below the data size less 2. With 4000
  // data bytes the limit is 3998: a sum of 3997 fits, 3998 does not.
  return CurrentCount + AddCount < LPageManager->GetPageDataSize() - 2;
}

bool TKDRBTreeBlobPageIndex::FindPageForNewBlob(int32_t SessionID, int32_t BlobSize, int32_t& PageNo,
                                                TKDRFoundPageEntry* Found) {
  return FindPageWithSpace(SessionID, BlobSize, PageNo, Found);
}

void TKDRBTreeBlobPageIndex::AddBlob(int32_t SessionID, int32_t BlobSize, int32_t PageNo,
                                     const TKDRFoundPageEntry* Found) {
  AddItems(SessionID, BlobSize, PageNo, Found);
}

void TKDRBTreeBlobPageIndex::DeleteBlob(int32_t SessionID, int32_t BlobSize, int32_t PageNo) {
  // The -1 selects subtraction, so BlobSize must be the size that AddBlob was given. When the last
  // BLOB of a page goes, the count reaches 0 and the page leaves the index.
  RemoveItems(SessionID, BlobSize, PageNo, -1);
}

int32_t TKDRBTreeBlobPageIndex::GetBlobPageAllocatedSpace(int32_t SessionID, int32_t PageNo) {
  TKDRKeyPath position;
  // A page that is not listed gives -1, which cannot be mistaken for a stored count, as those are
  // not negative.
  if (!FindPagePosition(SessionID, PageNo, position)) return -1;
  return GetItemCountAt(SessionID, position);
}

}  // namespace kdr
