// The B-tree record index.
#include "engine/tables/KDRBTreeRecordIndex.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include "engine/foundation/KDRBaseConditions.h"
#include "engine/foundation/KDRCursorSession.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/foundation/KDRSessionServices.h"
#include "engine/tables/KDRBaseFieldManager.h"
#include "engine/tables/KDRBaseIndexManager.h"
#include "engine/tables/KDRBaseIndexPositionCache.h"
#include "engine/tables/KDRBaseRecordBitmap.h"
#include "engine/tables/KDRBaseTable.h"

namespace kdr {

namespace {

// Keeps a table's records in key order in a B-tree whose leaf entries pair a short key with a
// 6-byte record ID, and answers lookups, steps, range scans and record numbers from it. An
// operation makes a key from a record buffer, loads the root and lets it descend; the result is a
// path of page and entry numbers that later steps move along. CreateIndex or OpenIndex must run
// first, since they build the key reference and the counts. Compare settings live in that one key
// reference, so a search sets them in a scope that resets them. Inserts and deletes run inside
// Changing together with the cached counts.
int32_t SessionOf(const TKDRCursor* Cursor) {
  return Cursor && Cursor->FSession ? Cursor->FSession->GetSessionID() : -2;
}

// Four bytes of page number and two of item number make the 6 bytes that MakeKeyRef sets as the
// reference size. LoadRecordID must read the same layout.
void StoreRecordID(uint8_t* Reference, const TKDRPageItemID& RecordID) {
  le::StoreI32(Reference, RecordID.PageNo);
  le::Store16(Reference + 4, RecordID.PageItemNo);
}

TKDRPageItemID LoadRecordID(const uint8_t* Reference) { return {le::LoadI32(Reference), le::Load16(Reference + 4)}; }

// A short or full key buffer of a key reference, freed on leaving scope.
// Zero-filled, as the key reference's own buffers are. Every insert, delete
// and search makes one: a key that fits InlineSize bytes stays on the stack
// instead of passing through the memory manager's registry and its lock.
class TKey {
public:
  TKey(const TKDRBTreeKeyRef& KeyRef, bool Full) {
    // A negative size counts as 0, so it cannot turn into a huge unsigned value.
    const size_t size = static_cast<size_t>(std::max(Full ? KeyRef.GetFullKeySize() : KeyRef.GetShortKeySize(), 0));
    if (size > InlineSize) {
      // make_unique clears the array, so the heap buffer starts zeroed just as the inline one
      // does.
      FHeap = std::make_unique<uint8_t[]>(size);
      FBuffer = FHeap.get();
    } else {
      std::memset(FInline, 0, size);
    }
  }
  // A copy's FBuffer would point into the inline bytes of the object it came from.
  TKey(const TKey&) = delete;
  TKey& operator=(const TKey&) = delete;
  uint8_t* Get() const { return FBuffer; }

private:
  static constexpr size_t InlineSize = 256;
  uint8_t FInline[InlineSize];
  std::unique_ptr<uint8_t[]> FHeap;
  uint8_t* FBuffer = FInline;
};

// Sets the key reference's column count for a scope and puts it back to all
// columns, partial compare off, when the scope ends.
class TCompareScope {
public:
  // The count is not saved: the end of any scope goes back to all columns, even inside another
  // scope. Do not open one within another whose column count is still needed.
  TCompareScope(TKDRRecordKeyRef& KeyRef, int32_t FieldCount) : FKeyRef(KeyRef) {
    FKeyRef.SetCompareFieldCount(FieldCount);
  }
  // Runs on exceptions too. Partial compare refers to a caller's record buffer, so it must not
  // stay set after the search that used it.
  ~TCompareScope() {
    FKeyRef.SetPartialCompare(nullptr, false);
    FKeyRef.SetCompareFieldCount(FKeyRef.GetPartCount());
  }
  TCompareScope(const TCompareScope&) = delete;
  TCompareScope& operator=(const TCompareScope&) = delete;

private:
  TKDRRecordKeyRef& FKeyRef;
};

// Gives null both for a null pointer and for a position of another kind, so callers test the
// result once for both.
TKDRKeyPath* PathOf(TKDRIndexPosition* Position) { return dynamic_cast<TKDRKeyPath*>(Position); }

}  // namespace

// The state of one scan between FindRecord calls. Current is the entry the scan stands on, End the
// last entry it may deliver in its direction; a null End means no limit, or one still to be looked
// up while EndPending is set. Started turns true only once a record has been delivered, and
// GoForward keeps the direction of that first call for the late lookup of End.
struct TKDRBTreeRecordIndex::TSearchInfo : TKDRIndexSearchInfo {
  bool GoForward = false;
  bool Started = false;
  // The end of an equality scan restarted from its first match is looked up
  // only when the scan steps on: a single find of a key never needs it.
  bool EndPending = false;
  std::unique_ptr<TKDRKeyPath> End;
  std::unique_ptr<TKDRKeyPath> Current = std::make_unique<TKDRKeyPath>();
};

TKDRBTreeRecordIndex::TKDRBTreeRecordIndex(TKDRBaseIndexManager* aIndexManager) : TKDRIndex(aIndexManager) {}

TKDRBTreeRecordIndex::~TKDRBTreeRecordIndex() = default;

TKDRPageManager* TKDRBTreeRecordIndex::PageManager() const { return FIndexManager->GetPageManager(this); }

TKDRTableData* TKDRBTreeRecordIndex::TableData() const { return FIndexManager->GetTableData(); }

int32_t TKDRBTreeRecordIndex::RootPageNo() const { return FIndexDef ? FIndexDef->GetRootPageNo() : -1; }

// Stops an operation on an index that has no root page yet or was never created or opened. The
// caller chooses the code.
void TKDRBTreeRecordIndex::CheckRoot(int32_t Code) const {
  if (RootPageNo() == -1 || !FKeyRef) throw EKDRException(Code, "Invalid page number");
}

// Needs FIndexDef to be set. The new key reference is filled before it replaces the old one, so a
// failing Assign leaves the old one in place. The counts are handed a raw pointer to the key
// reference and are therefore made anew each time it is replaced.
void TKDRBTreeRecordIndex::MakeKeyRef() {
  auto keyRef = std::make_unique<TKDRRecordKeyRef>();
  keyRef->Assign(*FIndexDef, TableData());
  keyRef->SetReferenceSize(6);
  FKeyRef = std::move(keyRef);
  // A leaf weighs as much as it has entries, so the sums over leaves are record numbers.
  FCounts = std::make_unique<TKDRBTreeCounts>(
      PageManager(), FKeyRef.get(), [](const TKDRBTreePage& Leaf) { return int64_t{Leaf.GetEntryCount()}; }, 20070);
}

// Does nothing before the index is created or opened, when there are no counts yet.
void TKDRBTreeRecordIndex::DropCachedCounts() {
  if (FCounts) FCounts->Clear();
}

template <class F>
void TKDRBTreeRecordIndex::Changing(F&& Change) {
  KDRChangeCountedTree(FCounts.get(), std::forward<F>(Change));
}

TKDRBTreePagePtr TKDRBTreeRecordIndex::NewIndexPage(int32_t SessionID) {
  return TKDRBTreePage::AddIndexPage(PageManager(), FKeyRef.get(), SessionID);
}

// The page is checked when taken and handed back when the pointer goes. In a chained call the
// temporary pointer holds the page until the whole statement ends.
TKDRBTreePagePtr TKDRBTreeRecordIndex::LoadIndexPage(int32_t SessionID, int32_t PageNo) {
  return TKDRBTreePage::GetIndexPage(PageManager(), FKeyRef.get(), SessionID, PageNo);
}

void TKDRBTreeRecordIndex::CreateIndex(TKDRCursor* Cursor, TKDRIndexDef& aIndexDef) {
  // The base call has to come first, because MakeKeyRef reads FIndexDef.
  TKDRIndex::CreateIndex(Cursor, aIndexDef);
  MakeKeyRef();
  const int32_t session = SessionOf(Cursor);
  {
    TKDRBTreePagePtr root = NewIndexPage(session);
    root->InitAsRoot();
    root->SetIsDirty(true);
    // The root number goes into the caller's definition and into the index's own; InsertRecord
    // below finds the root through the latter.
    aIndexDef.SetRootPageNo(root->GetPageNo());
    FIndexDef->SetRootPageNo(root->GetPageNo());
  }
  // Without a cursor there is no table to read, and the tree stays an empty root leaf.
  if (!Cursor) return;
  // Fill the tree from the table, read through a local cursor of its own.
  std::unique_ptr<TKDRBaseLocalCursor> local = KDRCreateLocalCursor();
  local->FSession = Cursor->FSession;
  local->FTableName = Cursor->FTableName;
  // Declared after the cursor, so it runs before the cursor is destroyed, also when an insert
  // throws. The record buffer is given back while the table is still open.
  struct TLocalCleanup {
    TKDRBaseLocalCursor& Local;
    ~TLocalCleanup() {
      if (Local.FCurrentRecordBuffer) Local.FreeRecordBuffer(Local.FCurrentRecordBuffer);
      if (Local.FIsOpen) Local.CloseTable();
    }
  } cleanup{*local};
  local->OpenTable(TableData());
  // Opening may already have supplied a buffer; a second one would leave the first without an
  // owner.
  if (!local->FCurrentRecordBuffer) local->FCurrentRecordBuffer = local->AllocateRecordBuffer();
  while (local->GetRecordBuffer(grmNext) == grrOK) InsertRecord(local.get());
}

void TKDRBTreeRecordIndex::DropIndex(int32_t SessionID) {
  CheckRoot(20119);
  // The totals describe pages that are about to be freed, so they go first.
  FCounts->Clear();
  LoadIndexPage(SessionID, RootPageNo())->FreeAllPages(SessionID, false);
}

// Keeps the root page, so the root number in the definition stays valid, and makes it an empty
// leaf again.
void TKDRBTreeRecordIndex::EmptyIndex(int32_t SessionID) {
  CheckRoot(20120);
  FCounts->Clear();
  TKDRBTreePagePtr root = LoadIndexPage(SessionID, RootPageNo());
  root->FreeAllPages(SessionID, true);
  root->InitAsRoot();
  // InitAsRoot alone does not record the change here; the dirty flag marks the page as one to be
  // written.
  root->SetIsDirty(true);
}

void TKDRBTreeRecordIndex::OpenIndex(const TKDRIndexDef& aIndexDef) {
  TKDRIndex::OpenIndex(aIndexDef);
  // No page is read here, so a damaged root shows up at the first operation that loads it.
  MakeKeyRef();
}

// The old pages are freed through the old root number, so the drop must come before CreateIndex
// stores a new one.
void TKDRBTreeRecordIndex::RebuildTemporaryIndex(TKDRCursor* Cursor) {
  DropIndex(SessionOf(Cursor));
  CreateIndex(Cursor, *FIndexDef);
}

// Reads the leaf named by the last path item and ignores the levels above it. Leaf kind and entry
// range are checked because GetPReference checks nothing: with 3 entries, entry number 3 raises
// 20068.
TKDRPageItemID TKDRBTreeRecordIndex::GetReferenceAtPosition(int32_t SessionID, const TKDRKeyPath& Position) {
  if (Position.Count <= 0) throw EKDRException(20068, "Index error: invalid position");
  const TKDRKeyPathItem& item = Position.LastItem();
  TKDRBTreePagePtr leaf = LoadIndexPage(SessionID, item.PageNo);
  if (!leaf->GetIsLeaf() || item.EntryNo < 0 || item.EntryNo >= leaf->GetEntryCount())
    throw EKDRException(20068, "Index error: invalid position");
  return LoadRecordID(leaf->GetPReference(item.EntryNo));
}

// A broken neighbour link raises 20070 going forward and 20071 going back, so the code tells the
// direction.
bool TKDRBTreeRecordIndex::MoveToNextPosition(int32_t SessionID, TKDRKeyPath& Position) {
  return KDRMoveIndexPosition(PageManager(), FKeyRef.get(), SessionID, Position, true, 20069, 20070);
}

bool TKDRBTreeRecordIndex::MoveToPriorPosition(int32_t SessionID, TKDRKeyPath& Position) {
  return KDRMoveIndexPosition(PageManager(), FKeyRef.get(), SessionID, Position, false, 20069, 20071);
}

// The path is cleared first so that nothing from an earlier search remains in it. The result is
// false for an empty tree.
bool TKDRBTreeRecordIndex::GetFirstIndexPosition(int32_t SessionID, TKDRKeyPath& Position) {
  CheckRoot(20121);
  Position.Clear();
  return LoadIndexPage(SessionID, RootPageNo())->GetFirstPosition(SessionID, Position);
}

bool TKDRBTreeRecordIndex::GetLastIndexPosition(int32_t SessionID, TKDRKeyPath& Position) {
  CheckRoot(20122);
  Position.Clear();
  return LoadIndexPage(SessionID, RootPageNo())->GetLastPosition(SessionID, Position);
}

// The common end of GetRecordBuffer and GetClosestRecordBuffer. It takes the record ID from the
// entry, reads and checks the record when a buffer is given, and fills the cache last, so a record
// that fails its check is not remembered.
void TKDRBTreeRecordIndex::DeliverRecord(int32_t SessionID, TKDRNavigationInfo& NavigationInfo,
                                         const TKDRKeyPath& Position, TKDRIndexPositionCache* IndexPositionCache,
                                         int32_t TableState) {
  NavigationInfo.GetRecordResult = grrOK;
  NavigationInfo.FirstPosition = false;
  NavigationInfo.LastPosition = false;
  NavigationInfo.RecordID = GetReferenceAtPosition(SessionID, Position);
  if (NavigationInfo.RecordBuffer) {
    TKDRBaseRecordManager* records = TableData() ? TableData()->GetRecordManager() : nullptr;
    if (!records) throw EKDRException(20170, "Cannot retrieve record for index");
    const TKDRGetRecordMode mode = NavigationInfo.GetRecordMode;
    // The position is already final, so the record manager must read this very record and not step
    // again. The caller's mode is put back on both the normal and the failing way out.
    NavigationInfo.GetRecordMode = grmCurrent;
    try {
      records->GetRecordBuffer(SessionID, NavigationInfo);
    } catch (...) {
      NavigationInfo.GetRecordMode = mode;
      throw;
    }
    NavigationInfo.GetRecordMode = mode;
    CheckEntryRecord(SessionID, Position, NavigationInfo);
  }
  if (IndexPositionCache) {
    // GetRecordBuffer uses the cached path only if index, table state and record ID all match, so
    // the three are stored along with it.
    IndexPositionCache->IndexID = FIndexDef->GetObjectID();
    IndexPositionCache->TableState = TableState;
    IndexPositionCache->RecordID = NavigationInfo.RecordID;
    if (!IndexPositionCache->Position) IndexPositionCache->Position = std::make_unique<TKDRKeyPath>();
    // The path is a local of the caller, so it is copied.
    IndexPositionCache->Position->Assign(Position);
  }
}

// Entries change with their records under the database lock, so an entry
// whose record is not there, or whose key is not the record's, is damage: a
// walk would end early or hand out another record in its place.
void TKDRBTreeRecordIndex::CheckEntryRecord(int32_t SessionID, const TKDRKeyPath& Position,
                                            const TKDRNavigationInfo& NavigationInfo) {
  const TKDRPageItemID& id = NavigationInfo.RecordID;
  if (NavigationInfo.GetRecordResult != grrOK)
    throw EKDRException(20942, "Index error: entry refers to a missing record. PageNo=%d PageItemNo=%d",
                        {id.PageNo, int(id.PageItemNo)});
  const TKDRKeyPathItem& item = Position.LastItem();
  TKDRBTreePagePtr leaf = LoadIndexPage(SessionID, item.PageNo);
  // The whole key has to match, so all columns are compared whatever an earlier search used.
  TCompareScope scope(*FKeyRef, FKeyRef->GetPartCount());
  TKey key(*FKeyRef, false);
  FKeyRef->MakeShortKeyFromRecordBuffer(NavigationInfo.RecordBuffer, key.Get());
  // No references are passed: what is compared is the key made from the record and the key stored
  // in the entry.
  if (FKeyRef->CompareShortKeys(key.Get(), leaf->GetPKey(item.EntryNo), false, SessionID, nullptr, nullptr) != 0)
    throw EKDRException(20943, "Index error: entry key differs from its record. PageNo=%d PageItemNo=%d",
                        {id.PageNo, int(id.PageItemNo)});
}

// Finds the current entry, then steps once. The entry comes from the first or last position, from
// the cached path when it still applies, or from a search for the record ID and key, in which case
// RecordBuffer must still hold the current record's values.
void TKDRBTreeRecordIndex::GetRecordBuffer(int32_t SessionID, TKDRNavigationInfo& NavigationInfo,
                                           TKDRIndexPositionCache* IndexPositionCache, int32_t TableState) {
  if (NavigationInfo.GetRecordMode == grmCurrent)
    throw EKDRException(20053, "Invalid 'get record' mode for index: grmCurrent");
  CheckRoot(20123);
  TKDRKeyPath position;
  // The first and last entries are themselves the answer, so those two cases switch the step off.
  bool found, step = true;
  if (NavigationInfo.FirstPosition) {
    found = GetFirstIndexPosition(SessionID, position);
    step = false;
  } else if (NavigationInfo.LastPosition) {
    found = GetLastIndexPosition(SessionID, position);
    step = false;
  } else if (IndexPositionCache && IndexPositionCache->Position &&
             IndexPositionCache->IndexID == FIndexDef->GetObjectID() &&
             IndexPositionCache->RecordID == NavigationInfo.RecordID && IndexPositionCache->TableState == TableState) {
    position.Assign(*IndexPositionCache->Position);
    found = position.Count > 0;
  } else {
    found = GetIndexPosition(SessionID, NavigationInfo.RecordID, NavigationInfo.RecordBuffer, &position);
  }
  if (!found) {
    // The starting record is not in the index, which is told apart from running off either end.
    NavigationInfo.GetRecordResult = grrError;
    return;
  }
  if (step) {
    // Any mode other than grmNext steps backwards.
    const bool next = NavigationInfo.GetRecordMode == grmNext;
    if (!(next ? MoveToNextPosition(SessionID, position) : MoveToPriorPosition(SessionID, position))) {
      NavigationInfo.GetRecordResult = next ? grrEOF : grrBOF;
      // At the end of the index LastPosition is set, so a following grmPrior call with the same
      // info delivers the last entry rather than the one before it. FirstPosition does the same at
      // the beginning.
      NavigationInfo.FirstPosition = !next;
      NavigationInfo.LastPosition = next;
      return;
    }
  }
  DeliverRecord(SessionID, NavigationInfo, position, IndexPositionCache, TableState);
}

// Starts from the key in the buffer and needs no entry for that record. Keys equal to it are
// passed over: with 10, 20, 30 and key 20, grmNext delivers 30 and any other mode delivers 10.
void TKDRBTreeRecordIndex::GetClosestRecordBuffer(int32_t SessionID, TKDRNavigationInfo& NavigationInfo,
                                                  TKDRIndexPositionCache* IndexPositionCache, int32_t TableState) {
  CheckRoot(20293);
  if (!NavigationInfo.RecordBuffer) throw EKDRException(20076, "Pointer is nil");
  const bool next = NavigationInfo.GetRecordMode == grmNext;
  // No compare scope is needed, since the key reference stands at all columns between scopes.
  TKey key(*FKeyRef, false);
  FKeyRef->MakeShortKeyFromRecordBuffer(NavigationInfo.RecordBuffer, key.Get());
  TKDRKeyPath position;
  if (!LoadIndexPage(SessionID, RootPageNo())
           ->FindByCondition(SessionID, next, key.Get(),
                             next ? TKDRSearchCondition::scGreater : TKDRSearchCondition::scLower, position)) {
    NavigationInfo.GetRecordResult = next ? grrEOF : grrBOF;
    NavigationInfo.FirstPosition = !next;
    NavigationInfo.LastPosition = next;
    return;
  }
  DeliverRecord(SessionID, NavigationInfo, position, IndexPositionCache, TableState);
}

// The caller owns the position and gives it back through FreeIndexPosition, which also clears the
// caller's pointer.
TKDRIndexPosition* TKDRBTreeRecordIndex::CreateIndexPosition() { return new TKDRKeyPath(); }

void TKDRBTreeRecordIndex::FreeIndexPosition(TKDRIndexPosition*& IndexPosition) {
  delete IndexPosition;
  IndexPosition = nullptr;
}

// Fills the path to the entry of this record ID. The ID is part of the search, so among records
// with equal keys the right one is found.
bool TKDRBTreeRecordIndex::GetIndexPosition(int32_t SessionID, const TKDRPageItemID& RecordID,
                                            const uint8_t* RecordBuffer, TKDRIndexPosition* IndexPosition) {
  CheckRoot(20124);
  TKDRKeyPath* path = PathOf(IndexPosition);
  if (!path) throw EKDRException(10384, "Nil pointer occured");
  path->Clear();
  uint8_t reference[6];
  StoreRecordID(reference, RecordID);
  TKey key(*FKeyRef, false);
  // Without the record's buffer the leaves are searched for the record ID alone.
  if (RecordBuffer) FKeyRef->MakeShortKeyFromRecordBuffer(RecordBuffer, key.Get());
  return LoadIndexPage(SessionID, RootPageNo())
      ->FindEntry(SessionID, RecordBuffer ? key.Get() : nullptr, reference, *path);
}

// Only the paths are compared and no page is loaded here, so both must come from the tree as it is
// now. The two codes tell which argument was null or of another kind.
int32_t TKDRBTreeRecordIndex::CompareRecordPositionsInIndex(TKDRIndexPosition* RecordPosition1,
                                                            TKDRIndexPosition* RecordPosition2) {
  TKDRKeyPath* path1 = PathOf(RecordPosition1);
  if (!path1) throw EKDRException(10384, "Nil pointer occured");
  TKDRKeyPath* path2 = PathOf(RecordPosition2);
  if (!path2) throw EKDRException(10385, "Nil pointer occured");
  return path1->Compare(*path2);
}

// Record numbers start at 1, and -1 means the record has no entry.
int64_t TKDRBTreeRecordIndex::GetRecNoByRecordID(int32_t SessionID, const TKDRPageItemID& RecordID,
                                                 const uint8_t* RecordBuffer) {
  TKDRKeyPath path;
  if (!GetIndexPosition(SessionID, RecordID, RecordBuffer, &path)) return -1;
  int64_t before = 0;
  if (!FCounts->CountBefore(SessionID, path, before)) throw EKDRException(20070, "Index error: invalid page number");
  // With 367 entries in the leaves before and entry number 4 in this leaf, the result is 367 + 4 +
  // 1 = 372.
  return before + path.LastItem().EntryNo + 1;
}

// The reverse of GetRecNoByRecordID: record number 372 becomes index 371, and with 367 entries
// before the leaf it is entry 4.
TKDRPageItemID TKDRBTreeRecordIndex::GetRecordIDByRecNo(int32_t SessionID, int64_t RecNo) {
  TKDRKeyPath path;
  if (!GetFirstIndexPosition(SessionID, path)) throw EKDRException(20074, "Cannot retrieve record from empty index");
  // Tested before the lookup, because RecNo - 1 must not be negative there.
  if (RecNo < 1) throw EKDRException(20075, "Cannot set RecNo greater than RecordCount");
  int32_t leafNo = -1;
  int64_t before = 0;
  if (!FCounts->FindLeaf(SessionID, RootPageNo(), RecNo - 1, leafNo, before))
    throw EKDRException(20075, "Cannot set RecNo greater than RecordCount");
  TKDRBTreePagePtr leaf = LoadIndexPage(SessionID, leafNo);
  const int64_t entry = RecNo - 1 - before;
  // The leaf's total was counted from this very page.
  if (entry >= leaf->GetEntryCount()) throw EKDRException(20075, "Cannot set RecNo greater than RecordCount");
  return LoadRecordID(leaf->GetPReference(static_cast<int32_t>(entry)));
}

// Hides every visible record whose first DistinctFieldCount columns equal those of the last one
// kept. Index order puts equal values side by side, so one remembered key is enough: of (1,a),
// (1,b), (2,a) with one column, the second is hidden.
void TKDRBTreeRecordIndex::ApplyDistinctToRecordBitmap(int32_t SessionID, TKDRRecordBitmap* Bitmap,
                                                       int32_t DistinctFieldCount) {
  if (!Bitmap) throw EKDRException(20076, "Pointer is nil");
  // Has to cover the whole walk, since each comparison below depends on the column count.
  TCompareScope scope(*FKeyRef, DistinctFieldCount);
  TKDRKeyPath position;
  if (!GetFirstIndexPosition(SessionID, position)) return;
  const int32_t indexID = FIndexDef->GetObjectID();
  TKey remembered(*FKeyRef, false);
  uint8_t rememberedReference[6];
  bool haveRemembered = false;
  do {
    // In a do-while loop continue goes to the condition, so the walk still moves on. Records
    // hidden before are neither compared nor remembered.
    if (!Bitmap->IsRecordVisible(indexID, &position)) continue;
    const TKDRKeyPathItem& item = position.LastItem();
    TKDRBTreePagePtr leaf = LoadIndexPage(SessionID, item.PageNo);
    uint8_t* key = leaf->GetPKey(item.EntryNo);
    const uint8_t* reference = leaf->GetPReference(item.EntryNo);
    if (haveRemembered &&
        FKeyRef->CompareShortKeys(remembered.Get(), key, true, SessionID, rememberedReference, reference) == 0) {
      Bitmap->HideRecord(indexID, &position);
    } else {
      // Copied rather than pointed to, because the leaf is handed back at the end of this pass.
      std::memcpy(remembered.Get(), key, static_cast<size_t>(FKeyRef->GetShortKeySize()));
      std::memcpy(rememberedReference, reference, 6);
      haveRemembered = true;
    }
  } while (MoveToNextPosition(SessionID, position));
}

// One object serves one scan: FindRecord refuses other kinds and refuses to restart a scan that
// has begun.
std::unique_ptr<TKDRIndexSearchInfo> TKDRBTreeRecordIndex::CreateSearchInfo() {
  return std::make_unique<TSearchInfo>();
}

// Finds the first or last entry that meets the condition. A negative FieldCount takes the
// condition's own number of columns; another value lets two searches compare the same columns.
bool TKDRBTreeRecordIndex::FindByScanCondition(int32_t SessionID, bool First, const TKDRScanSearchCondition& Condition,
                                               bool PartialCompare, TKDRKeyPath& Position, int32_t FieldCount) {
  if (!Condition.KeyRecordBuffer) throw EKDRException(20077, "Pointer is nil");
  TCompareScope scope(*FKeyRef, FieldCount < 0 ? Condition.KeyFieldCount : FieldCount);
  TKDRReusedBlock::TUse key(FScanKey, FKeyRef->GetShortKeySize());
  FKeyRef->MakeShortKeyFromRecordBuffer(Condition.KeyRecordBuffer, key.Get());
  // Set after the scope is opened, so the scope clears it again. The condition's record buffer
  // must stay valid until the search returns.
  FKeyRef->SetPartialCompare(Condition.KeyRecordBuffer, PartialCompare);
  Position.Clear();
  return LoadIndexPage(SessionID, RootPageNo())->FindByCondition(SessionID, First, key.Get(), Condition.Condition, Position);
}

// Delivers one record per call and returns false at the end. The first call finds a start and, if
// there is a condition, an end; later calls with the same SearchInfo step once and test against
// that end. With Restart off on the first call, the scan goes on behind the given record.
bool TKDRBTreeRecordIndex::FindRecord(int32_t SessionID, bool Restart, bool GoForward,
                                      TKDRScanSearchCondition* StartScanCondition,
                                      TKDRScanSearchCondition* EndScanCondition, uint8_t* RecordBuffer,
                                      TKDRPageItemID& RecordID, TKDRIndexSearchInfo* SearchInfo) {
  if (!SearchInfo) throw EKDRException(20077, "Pointer is nil");
  auto* info = dynamic_cast<TSearchInfo*>(SearchInfo);
  if (!info) throw EKDRException(20078, "Index error: invalid params");
  if (Restart && info->Started) throw EKDRException(20078, "Index error: invalid params");
  TKDRKeyPath& current = *info->Current;
  // A restarted scan answers with the match itself; all other calls move on from the current
  // entry.
  bool step = !Restart;
  // Also taken by a first call without Restart, which has no position in Current yet.
  if (Restart || !info->Started) {
    if (!StartScanCondition) {
      const bool found = Restart ? (GoForward ? GetFirstIndexPosition(SessionID, current)
                                             : GetLastIndexPosition(SessionID, current))
                                 : GetIndexPosition(SessionID, RecordID, RecordBuffer, &current);
      if (!found) return false;
    } else {
      CheckRoot(20123);
      if (!FindByScanCondition(SessionID, GoForward, *StartScanCondition, StartScanCondition->PartialCompare,
                               current))
        return false;
      if (!Restart) {
        // The given record when it lies at or beyond the condition's first
        // match in the scan direction; else the step below lands on that match.
        TKDRKeyPath record;
        const bool found = GetIndexPosition(SessionID, RecordID, RecordBuffer, &record);
        // A record without an entry counts as lying before the match in the scan direction, so the
        // scan starts at the match.
        const int order = found ? record.Compare(current) : (GoForward ? -1 : 1);
        // For keys 10, 20, 30 and the condition "at least 20" going forward, a given record 30 is
        // kept and the step goes past it. For a given record 10 the position moves back from 20 to
        // 10, and the step lands on 20.
        if (GoForward ? order >= 0 : order <= 0) {
          current.Assign(record);
        } else if (!(GoForward ? MoveToPriorPosition(SessionID, current) : MoveToNextPosition(SessionID, current))) {
          step = false;  // the match is the first entry in the scan direction: it is the answer itself
        }
      }
    }
  }
  // Looks up the far end of the matches, hence the opposite of the scan direction. Without an end
  // condition the start condition bounds the scan on both sides, so StartScanCondition must not be
  // null here.
  const auto findEnd = [&](bool Forward) {
    info->End = std::make_unique<TKDRKeyPath>();
    const TKDRScanSearchCondition& end = EndScanCondition ? *EndScanCondition : *StartScanCondition;
    return FindByScanCondition(SessionID, !Forward, end, StartScanCondition->PartialCompare, *info->End);
  };
  if (!info->Started && StartScanCondition) {
    // Restarted on an equality with no end of its own, the match found is at
    // or before the last equal entry in the scan direction, so it is within
    // the end that a second descent would find.
    const bool endOfMatch = !EndScanCondition || EndScanCondition == StartScanCondition;
    if (Restart && endOfMatch && StartScanCondition->Condition == TKDRSearchCondition::scEqual) {
      info->EndPending = true;
    } else if (!findEnd(GoForward)) {
      return false;
    }
  } else if (info->EndPending) {
    // The postponed lookup needs the start condition again, so callers have to pass it on the
    // second call too.
    if (!StartScanCondition) throw EKDRException(20078, "Index error: invalid params");
    info->EndPending = false;
    // Uses the direction the scan began with, since the end belongs to that scan even if this call
    // passes another one.
    if (!findEnd(info->GoForward)) return false;
  }
  if (step && !(GoForward ? MoveToNextPosition(SessionID, current) : MoveToPriorPosition(SessionID, current)))
    return false;
  // Without a start condition no end was set, and the scan runs to the edge of the index.
  if (info->End) {
    const int order = current.Compare(*info->End);
    // The end entry itself is still delivered; only entries beyond it stop the scan.
    if (GoForward ? order > 0 : order < 0) return false;
  }
  RecordID = GetReferenceAtPosition(SessionID, current);
  // Set only after success, so a first call that found nothing leaves the scan not started.
  if (!info->Started) {
    info->GoForward = GoForward;
    info->Started = true;
  }
  return true;
}

// Both sides come from record buffers, so full keys can be made and the tree is not needed. The
// scope lasts until the comparison is done and then goes back to all columns.
int32_t TKDRBTreeRecordIndex::CompareRecordBuffersByIndex(const uint8_t* Buffer1, const uint8_t* Buffer2,
                                                          int32_t IndexFieldCount) {
  TKey key1(*FKeyRef, true), key2(*FKeyRef, true);
  FKeyRef->MakeFullKeyFromRecordBuffer(Buffer1, key1.Get());
  FKeyRef->MakeFullKeyFromRecordBuffer(Buffer2, key2.Get());
  TCompareScope scope(*FKeyRef, IndexFieldCount);
  return FKeyRef->CompareFullKeys(key1.Get(), key2.Get());
}

// Returns -1 when Condition1 bounds a range from below, 1 when from above, and 0 for other
// conditions or none.
int32_t TKDRBTreeRecordIndex::CompareConditions(TKDRScanSearchCondition* Condition1, TKDRScanSearchCondition*) {
  if (!Condition1) return 0;
  switch (Condition1->Condition) {
    case TKDRSearchCondition::scGreater:
    case TKDRSearchCondition::scGreaterEqual:
      return -1;
    case TKDRSearchCondition::scLower:
    case TKDRSearchCondition::scLowerEqual:
      return 1;
    default:
      return 0;
  }
}

// Estimates the size of a range from two descents without counting entries: the share of the index
// before the last match minus the share before the first, times the record count. Shares 0.25 and
// 0.75 of 1000 records give 500.
int64_t TKDRBTreeRecordIndex::GetApproxRangeRecordCount(int32_t SessionID, int64_t TableRecordCount,
                                                        TKDRScanSearchCondition* RangeCondition1,
                                                        TKDRScanSearchCondition* RangeCondition2) {
  CheckRoot(20125);
  if (!RangeCondition1 || !RangeCondition2 || TableRecordCount <= 0) return 0;
  // The conditions may come in either order; this sorts them so that the subtraction runs from the
  // lower to the upper one.
  const bool firstIsLower = CompareConditions(RangeCondition1, RangeCondition2) < 0;
  TKDRScanSearchCondition& lower = firstIsLower ? *RangeCondition1 : *RangeCondition2;
  TKDRScanSearchCondition& upper = firstIsLower ? *RangeCondition2 : *RangeCondition1;
  // Both searches compare the lower condition's number of columns.
  TKDRKeyPath path;
  if (!FindByScanCondition(SessionID, true, lower, false, path)) return 0;
  const double p1 = path.GetApproxRecNoInPercents();
  if (!FindByScanCondition(SessionID, false, upper, false, path, lower.KeyFieldCount)) return 0;
  const double p2 = path.GetApproxRecNoInPercents();
  const double estimate = std::nearbyint((p2 - p1) * static_cast<double>(TableRecordCount));
  // Written as a negation so that a value that is not a number also gives 0.
  if (!(estimate > 0)) return 0;
  // Caps the estimate before the cast, so the cast cannot overflow.
  if (estimate >= static_cast<double>(TableRecordCount)) return TableRecordCount;
  return static_cast<int64_t>(estimate);
}

// Asks the tree only for a primary or unique index. One entry with an equal key is enough to
// refuse the record.
bool TKDRBTreeRecordIndex::CanInsertRecord(int32_t SessionID, const uint8_t* RecordBuffer) {
  CheckRoot(20126);
  if (!FIndexDef->GetPrimary() && !FIndexDef->GetUnique()) return true;
  TKey key(*FKeyRef, false);
  FKeyRef->MakeShortKeyFromRecordBuffer(RecordBuffer, key.Get());
  TKDRKeyPath path;
  return !LoadIndexPage(SessionID, RootPageNo())
              ->FindByCondition(SessionID, true, key.Get(), TKDRSearchCondition::scEqual, path);
}

bool TKDRBTreeRecordIndex::CanUpdateRecord(int32_t SessionID, const uint8_t* OldRecordBuffer,
                                           const uint8_t* NewRecordBuffer) {
  // Must come first: with an unchanged key the search would find the record's own entry and refuse
  // the update.
  if (CompareRecordBuffersByIndex(OldRecordBuffer, NewRecordBuffer, FKeyRef->GetPartCount()) == 0) return true;
  return CanInsertRecord(SessionID, NewRecordBuffer);
}

// Adds the entry for the cursor's current buffer and record ID, so both must be set before the
// call. No unique check is made in this method; CanInsertRecord answers that question.
void TKDRBTreeRecordIndex::InsertRecord(TKDRCursor* Cursor) {
  CheckRoot(20127);
  if (!Cursor || !Cursor->FCurrentRecordBuffer) throw EKDRException(20076, "Pointer is nil");
  const int32_t session = SessionOf(Cursor);
  TKey key(*FKeyRef, false);
  FKeyRef->MakeShortKeyFromRecordBuffer(Cursor->FCurrentRecordBuffer, key.Get());
  uint8_t reference[6];
  StoreRecordID(reference, Cursor->CurrentRecordID);
  TKDRKeyPath path;
  Changing([&] { LoadIndexPage(session, RootPageNo())->InsertLeafEntry(session, key.Get(), reference, path); });
}

// The entry is looked up by key and record ID together, so the current buffer must still hold the
// values under which the record was indexed.
void TKDRBTreeRecordIndex::DeleteRecord(TKDRCursor* Cursor) {
  if (!Cursor || !Cursor->FCurrentRecordBuffer) throw EKDRException(20076, "Pointer is nil");
  if (RootPageNo() == -1 || !FKeyRef) throw EKDRException(20027, "Index error: cannot delete entry. Entry not found");
  const int32_t session = SessionOf(Cursor);
  TKey key(*FKeyRef, false);
  FKeyRef->MakeShortKeyFromRecordBuffer(Cursor->FCurrentRecordBuffer, key.Get());
  uint8_t reference[6];
  StoreRecordID(reference, Cursor->CurrentRecordID);
  TKDRKeyPath path;
  // Set inside the change and tested after it, so the error for a missing entry is raised outside
  // Changing.
  bool deleted = false;
  Changing([&] { deleted = LoadIndexPage(session, RootPageNo())->DeleteLeafEntry(session, key.Get(), reference, path); });
  if (!deleted) throw EKDRException(20027, "Index error: cannot delete entry. Entry not found");
}

// Runs in two halves around the storing of the record: the first call deletes the entry made from
// FEditRecordBuffer, the old values, and the second inserts one made from FCurrentRecordBuffer.
// For a key changed from 5 to 9, entry 5 goes first and entry 9 comes later, both with the same
// record ID.
void TKDRBTreeRecordIndex::UpdateRecord(TKDRCursor* Cursor, bool BeforeNewRecordIsStored) {
  if (!Cursor || !Cursor->FCurrentRecordBuffer || !Cursor->FEditRecordBuffer)
    throw EKDRException(20076, "Pointer is nil");
  // An unchanged key leaves the tree alone in both halves, so both calls have to see the same two
  // buffers.
  if (CompareRecordBuffersByIndex(Cursor->FEditRecordBuffer, Cursor->FCurrentRecordBuffer, FKeyRef->GetPartCount()) ==
      0)
    return;
  const int32_t session = SessionOf(Cursor);
  CheckRoot(20127);
  TKey key(*FKeyRef, false);
  uint8_t reference[6];
  StoreRecordID(reference, Cursor->CurrentRecordID);
  TKDRKeyPath path;
  if (BeforeNewRecordIsStored) {
    FKeyRef->MakeShortKeyFromRecordBuffer(Cursor->FEditRecordBuffer, key.Get());
    bool deleted = false;
    Changing([&] { deleted = LoadIndexPage(session, RootPageNo())->DeleteLeafEntry(session, key.Get(), reference, path); });
    // Here the old entry must exist; its absence means index and table no longer agree.
    if (!deleted) throw EKDRException(20250, "Index error: cannot delete entry. Entry not found");
  } else {
    FKeyRef->MakeShortKeyFromRecordBuffer(Cursor->FCurrentRecordBuffer, key.Get());
    Changing([&] { LoadIndexPage(session, RootPageNo())->InsertLeafEntry(session, key.Get(), reference, path); });
  }
}

// A rough upper figure, as the 18 header bytes are not taken off: 5-byte keys and 4056 bytes of
// page data give 4056 / 9 = 450, while 448 node entries fit.
int32_t TKDRBTreeRecordIndex::GetMaxEntriesPerPage() {
  return PageManager()->GetPageDataSize() / (FKeyRef->GetShortKeySize() + 4);
}

// Walks down from the root by the entry numbers in the path and does not use its page numbers.
void TKDRBTreeRecordIndex::GetRecordIDByIndexPosition(int32_t SessionID, TKDRIndexPosition* IndexPos,
                                                      TKDRPageItemID& RecordID) {
  TKDRKeyPath* path = PathOf(IndexPos);
  // The upper limit on Count keeps the loop inside the Items array.
  if (!path || path->Count <= 0 || path->Count > TKDRKeyPath::MaxLevels)
    throw EKDRException(20068, "Index error: invalid position");
  CheckRoot(20121);
  TKDRBTreePagePtr page = LoadIndexPage(SessionID, RootPageNo());
  for (int32_t level = 0; level < path->Count; ++level) {
    const int32_t entry = path->Items[level].EntryNo;
    const bool last = level == path->Count - 1;
    // A leaf must come exactly at the last level; a leaf earlier or a node at the end means the
    // path does not fit this tree.
    if (entry < 0 || entry >= page->GetEntryCount() || page->GetIsLeaf() != last)
      throw EKDRException(20068, "Index error: invalid position");
    if (last) {
      RecordID = LoadRecordID(page->GetPReference(entry));
      return;
    }
    // The child is loaded before the assignment hands the parent back, so the child number is
    // still read from a taken page.
    page = LoadIndexPage(SessionID, page->GetChildPageNo(entry));
  }
}

// Checks the tree's own structure first, so that the walk over its entries afterwards can follow
// its links, then compares the entries with the records.
void TKDRBTreeRecordIndex::CheckIntegrity(int32_t SessionID) {
  CheckRoot(20121);
  TKDRKeyPath path;
  LoadIndexPage(SessionID, RootPageNo())->CheckIntegrity(SessionID, path);
  TKDRBaseRecordManager* records = TableData() ? TableData()->GetRecordManager() : nullptr;
  // Without a record manager only the structure can be checked.
  if (!records) return;
  // Every entry's record is read and its key made again; each record is
  // listed once and every record is listed.
  const TKDRMemBlock<> record = TKDRMemBlock<>::Zeroed(std::max(records->GetRecordBufferSize(), 1));
  std::set<std::pair<int32_t, uint16_t>> seen;
  int64_t entries = 0;
  TKDRKeyPath position;
  if (GetFirstIndexPosition(SessionID, position)) {
    do {
      TKDRNavigationInfo info;
      info.GetRecordMode = grmCurrent;
      info.IndexID = -1;
      info.RecordID = GetReferenceAtPosition(SessionID, position);
      info.RecordBuffer = record.Get();
      records->GetRecordBuffer(SessionID, info);
      // The record read gets info by reference, so the ID is taken from the entry again before it
      // is checked and counted.
      info.RecordID = GetReferenceAtPosition(SessionID, position);
      CheckEntryRecord(SessionID, position, info);
      // emplace reports false when the ID is already in the set, meaning two entries refer to one
      // record.
      if (!seen.emplace(info.RecordID.PageNo, info.RecordID.PageItemNo).second)
        throw EKDRException(20944, "Index error: record listed twice. PageNo=%d PageItemNo=%d",
                            {info.RecordID.PageNo, int(info.RecordID.PageItemNo)});
      ++entries;
    } while (MoveToNextPosition(SessionID, position));
  }
  // Every entry has been matched to an existing record and none came twice, so equal counts prove
  // that no record is missing from the index.
  if (entries != records->GetRecordCount())
    throw EKDRException(20945, "Index error: index holds %d entries for %d records",
                        {static_cast<long long>(entries), static_cast<long long>(records->GetRecordCount())});
}

// Hands the index manager a maker for this index kind; the constant below calls it during static
// initialisation.
void KDRRegisterBTreeRecordIndex() {
  KDRRegisterIndexMaker(
      [](TKDRBaseIndexManager* IndexManager) { return std::make_unique<TKDRBTreeRecordIndex>(IndexManager); });
}

namespace {

// The B-tree is the index kind from the start.
const bool BTreeRecordIndexInstalled = (KDRRegisterBTreeRecordIndex(), true);

}  // namespace

}  // namespace kdr
