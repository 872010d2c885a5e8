// Index page bytes, page life and the raw entry operations of the B-trees.
#include "engine/tables/KDRBTreePages.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/KDRExcept.h"
#include "engine/tables/KDRBTreeControllers.h"

namespace kdr {

namespace {

// The second number is an entry count at most call sites, 0 where the page is too short for its
// header. A page number of -1 means that no page had been added yet.
[[noreturn]] void RaisePageDamaged(int32_t PageNo, int32_t EntryNo) {
  throw EKDRException(20028, "Index integrity error. PageNo=%d EntryNo=%d", {PageNo, EntryNo});
}

}  // namespace

// The page goes back to the manager before the object is deleted, because both the manager and the
// page are read from the object. This is the counterpart of the AddPage or GetPage that obtained
// the page.
void TKDRBTreePageRelease::operator()(TKDRBTreePage* Page) const noexcept {
  if (!Page) return;
  Page->GetIndexPageManager()->PutPage(Page->GetPage());
  delete Page;
}

// Both controllers are set up whatever the page is, since its kind is a header flag that can
// change while the object lives.
TKDRBTreePage::TKDRBTreePage(TKDRPageManager* PageManager, TKDRBTreeKeyRef* KeyRef, TKDRPage* aPage)
    : TKDRPageController(aPage),
      LKeyRef(KeyRef),
      LPageManager(PageManager),
      FLeafController(this),
      FNodeController(this) {}

TKDRBTreePage::~TKDRBTreePage() = default;

// Hands back a page that is neither root nor leaf and has no entries; the caller sets what it is
// to be. The size is checked before a page is added, so a refusal leaves nothing behind.
TKDRBTreePagePtr TKDRBTreePage::AddIndexPage(TKDRPageManager* PageManager, TKDRBTreeKeyRef* KeyRef,
                                             int32_t SessionID) {
  // Page data shorter than the index header holds no index page.
  if (PageManager->GetPageDataSize() < IndexHeaderSize) RaisePageDamaged(-1, 0);
  TKDRPage* page = PageManager->AddPage(SessionID, ptTableIndex);
  // An observer that keeps data derived from pages, such as subtree record counts, learns here
  // which page number is involved.
  if (TKDRBTreePageObserver* observer = KeyRef->GetPageObserver()) observer->PageTouched(page->GetPageNo());
  TKDRBTreePagePtr result;
  // Until the handle owns the page, a failed allocation would leave it held, so it is put back by
  // hand. From then on the handle's release does that, also when a later step throws.
  try {
    result.reset(new TKDRBTreePage(PageManager, KeyRef, page));
  } catch (...) {
    PageManager->PutPage(page);
    throw;
  }
  result->Init();
  return result;
}

TKDRBTreePagePtr TKDRBTreePage::GetIndexPage(TKDRPageManager* PageManager, TKDRBTreeKeyRef* KeyRef,
                                             int32_t SessionID, int32_t PageNo) {
  // Reads are reported as well as changes: this function does not know what the caller will do
  // with the page.
  if (TKDRBTreePageObserver* observer = KeyRef->GetPageObserver()) observer->PageTouched(PageNo);
  TKDRPage* page = PageManager->GetPage(SessionID, PageNo, ptTableIndex, true);
  TKDRBTreePagePtr result;
  try {
    result.reset(new TKDRBTreePage(PageManager, KeyRef, page));
  } catch (...) {
    PageManager->PutPage(page);
    throw;
  }
  // Runs once the handle owns the page, so a damaged page is put back when this throws, and before
  // a caller can compute entry addresses from its header.
  result->CheckPageLayout();
  return result;
}

// The page removed is the one numbered PageNo, which need not be this one; this object lends its
// manager and key reference.
void TKDRBTreePage::RemoveIndexPage(int32_t SessionID, int32_t PageNo) const {
  if (TKDRBTreePageObserver* observer = LKeyRef->GetPageObserver()) observer->PageTouched(PageNo);
  LPageManager->RemovePage(SessionID, PageNo);
}

// Resets the header fields and leaves the entry bytes alone, as a count of 0 puts them out of use.
// A neighbour of -1 marks the end of a level.
void TKDRBTreePage::Init() {
  SetIsRoot(false);
  SetIsLeaf(false);
  SetLeftPageNo(-1);
  SetRightPageNo(-1);
  SetHasKeys(false);
  SetHasSuffixes(false);
  SetKeyPrefixSize(0);
  SetEntryCount(0);
  SetPagePrefixSize(0);
}

void TKDRBTreePage::InitAsRoot() {
  Init();
  SetIsRoot(true);
  // An empty root has to be a leaf: CheckPageLayout refuses a node without entries.
  SetIsLeaf(true);
  SetHasKeys(true);
  SetHasSuffixes(false);
  SetPagePrefixSize(0);
  // The size is kept in 16 bits and must equal the key reference's short key size, or the page
  // fails CheckPageLayout when it is next fetched.
  SetKeyPrefixSize(LKeyRef->GetShortKeySize() & 0xFFFF);
}

// The length is tested first because the other values are read from the header. A key size that
// differs from the key reference's would put entries at wrong offsets, and a node without entries
// has no child to descend to.
void TKDRBTreePage::CheckPageLayout() const {
  if (GetPageDataSize() < IndexHeaderSize) RaisePageDamaged(GetPageNo(), 0);
  const int32_t count = GetEntryCount();
  // Computed in 64 bits, so that a damaged count cannot wrap around and pass as small.
  const int64_t end = static_cast<int64_t>(GetEntriesOffset()) + static_cast<int64_t>(count) * GetEntrySize();
  if (end > GetPageDataSize() || GetKeyPrefixSize() != LKeyRef->GetShortKeySize() || (!GetIsLeaf() && count == 0))
    RaisePageDamaged(GetPageNo(), count);
}

// Overwrites the key in place; neither the order of the entries nor the count is looked at, so the
// caller must keep the order.
void TKDRBTreePage::UpdateKey(int32_t Position, const uint8_t* Key) {
  std::memcpy(GetPKey(Position), Key, static_cast<size_t>(GetKeyPrefixSize()));
}

void TKDRBTreePage::UpdateReference(int32_t Position, const uint8_t* Reference) {
  std::memcpy(GetPReference(Position), Reference, static_cast<size_t>(GetReferenceSize()));
}

// Makes this page a copy of part of Source: with StartNo 4 and Count 3 it holds entries 4 to 6 of
// Source as its 0 to 2. Flags and neighbour links come along with the header, so a caller that
// wants others must set them afterwards. The size check precedes the first write.
void TKDRBTreePage::CopyFrom(const TKDRBTreePage& Source, int32_t StartNo, int32_t Count) {
  const int32_t headerSize = Source.GetEntriesOffset();
  const int32_t entrySize = Source.GetEntrySize();
  if (StartNo < 0 || Count < 0 || headerSize + static_cast<int64_t>(Count) * entrySize > GetPageDataSize())
    RaisePageDamaged(GetPageNo(), Count);
  // The header goes first because the address of entry 0 on this page depends on it. It also
  // brings the count of Source, which is replaced at the end.
  std::memmove(GetPageData(), Source.GetPageData(), static_cast<size_t>(headerSize));
  std::memmove(GetPKey(0), Source.GetPKey(StartNo), static_cast<size_t>(Count) * entrySize);
  SetEntryCount(Count);
}

// Keeps this page's header and puts the entries behind its own: 3 entries and a Count of 2 fill
// places 3 and 4. Entry sizes must agree, which keeps leaf entries off node pages where the sizes
// differ. Key order is left to the caller, so those of Source must sort after the present ones.
void TKDRBTreePage::AppendFrom(const TKDRBTreePage& Source, int32_t StartNo, int32_t Count) {
  const int32_t entrySize = GetEntrySize();
  const int32_t total = GetEntryCount() + Count;
  if (Source.GetEntrySize() != entrySize || StartNo < 0 || Count < 0 ||
      GetEntriesOffset() + static_cast<int64_t>(total) * entrySize > GetPageDataSize())
    RaisePageDamaged(GetPageNo(), total);
  std::memmove(GetPKey(GetEntryCount()), Source.GetPKey(StartNo), static_cast<size_t>(Count) * entrySize);
  SetEntryCount(total);
}

void TKDRBTreePage::InsertFrom(const TKDRBTreePage& Source, int32_t StartNo, int32_t Count) {
  const int32_t entrySize = GetEntrySize();
  const int32_t total = GetEntryCount() + Count;
  if (Source.GetEntrySize() != entrySize || StartNo < 0 || Count < 0 ||
      GetEntriesOffset() + static_cast<int64_t>(total) * entrySize > GetPageDataSize())
    RaisePageDamaged(GetPageNo(), total);
  // The page's own entries move up before the new ones are written, or they would be overwritten.
  // With 4 entries and a Count of 2, entries 0 to 3 move to 2 to 5, and places 0 and 1 are filled
  // next.
  std::memmove(GetPKey(Count), GetPKey(0), static_cast<size_t>(GetEntryCount()) * entrySize);
  std::memmove(GetPKey(0), Source.GetPKey(StartNo), static_cast<size_t>(Count) * entrySize);
  SetEntryCount(total);
}

// An entry that fills the page to its last byte still fits.
bool TKDRBTreePage::HasRoomForEntry() const {
  return GetPageDataSize() >= IndexHeaderSize + GetPagePrefixSize() + (GetEntryCount() + 1) * GetEntrySize();
}

bool TKDRBTreePage::IsOverflow() const {
  return GetPageDataSize() < IndexHeaderSize + GetPagePrefixSize() + GetEntryCount() * GetEntrySize();
}

// Underflow means that the entries take less than half of the space behind header and prefix,
// rounded down. With 45 bytes of space the half is 22: three entries of 6 bytes (18) are too few,
// four (24) are enough.
bool TKDRBTreePage::IsUnderflow() const {
  return GetEntryCount() * GetEntrySize() < (GetPageDataSize() - GetPagePrefixSize() - IndexHeaderSize) / 2;
}

bool TKDRBTreePage::FitsForMerge(const TKDRBTreePage& Page) const {
  // A page without entries always goes: nothing is moved, and an empty page
  // must not stay in the tree.
  if (GetEntryCount() == 0) return true;
  // The comparison is strict, so two pages that together would fill one exactly are not merged.
  // One entry size is applied to both counts, so the two must be of the same kind.
  return GetEntriesOffset() + (GetEntryCount() + Page.GetEntryCount()) * GetEntrySize() < Page.GetPageDataSize();
}

// Pos may be 0 to the entry count, the latter appending. A full page gets a larger buffer instead
// of an error. With 5 entries and Pos 2, entries 2 to 4 move to 3 to 5.
void TKDRBTreePage::InsertEntryAt(int32_t Pos, const uint8_t* Key, const uint8_t* Reference) {
  const int32_t entrySize = GetEntrySize();
  const int32_t count = GetEntryCount();
  if (!HasRoomForEntry()) {
    const int32_t headerSize = GetPageSize() - GetPageDataSize();
    const int32_t needed = headerSize + GetEntriesOffset() + (count + 1) * entrySize;
    // Grows by at least one entry, and by more if the page header, index header and all entries
    // including the new one need it.
    EnlargePageBuffer(std::max(GetPageSize() + entrySize, needed));
  }
  // Taken after the enlargement, since an address from before could point into a replaced buffer.
  uint8_t* entry = GetPKey(Pos);
  std::memmove(entry + entrySize, entry, static_cast<size_t>(count - Pos) * entrySize);
  // Clearing the place gives an entry without a Key a key of zeros instead of the bytes of the
  // entry that was there.
  std::memset(entry, 0, static_cast<size_t>(entrySize));
  if (Key) std::memcpy(entry, Key, static_cast<size_t>(GetKeyPrefixSize()));
  std::memcpy(entry + GetKeyPrefixSize(), Reference, static_cast<size_t>(GetReferenceSize()));
  SetEntryCount(count + 1);
}

// Closes the gap: with 5 entries and Pos 2, entries 3 and 4 move to 2 and 3. The last place keeps
// its old bytes beyond the count. A page that becomes empty stays where it is; taking it out of
// the tree is not done here.
void TKDRBTreePage::DeleteEntryAt(int32_t Pos) {
  const int32_t count = GetEntryCount();
  if (count <= 0) throw EKDRException(20025, "Index error: page is empty");
  const int32_t entrySize = GetEntrySize();
  uint8_t* entry = GetPKey(Pos);
  std::memmove(entry, entry + entrySize, static_cast<size_t>(count - Pos - 1) * entrySize);
  SetEntryCount(count - 1);
}

int TKDRBTreePage::CompareKeyAt(bool MayUseFullKeys, int32_t SessionID, uint8_t* Key, int32_t Pos) const {
  // A node entry's reference is a child page number, never a record to read.
  return LKeyRef->CompareShortKeys(Key, GetPKey(Pos), MayUseFullKeys, SessionID, nullptr,
                                   GetIsLeaf() ? GetPReference(Pos) : nullptr);
}

// The length depends on the page's kind, so Reference must be of that kind: in the page-number
// indexes 2 bytes on a leaf and 4 on a node.
int TKDRBTreePage::CompareReferenceAt(const uint8_t* Reference, int32_t Pos) const {
  return TKDRBTreeKeyRef::CompareReferences(Reference, GetPReference(Pos), GetReferenceSize());
}

// The flag is read at each call, so a page that turns from leaf to node is handled by the other
// controller from the next call on.
TKDRBTreePageController& TKDRBTreePage::Controller() const {
  if (GetIsLeaf()) return FLeafController;
  return FNodeController;
}

void TKDRBTreePage::InsertLeafEntry(int32_t SessionID, uint8_t* Key, const uint8_t* Reference, TKDRKeyPath& KeyPath) {
  Controller().InsertLeafEntry(SessionID, Key, Reference, KeyPath);
}

bool TKDRBTreePage::DeleteLeafEntry(int32_t SessionID, uint8_t* Key, const uint8_t* Reference, TKDRKeyPath& KeyPath) {
  return Controller().DeleteLeafEntry(SessionID, Key, Reference, KeyPath);
}

bool TKDRBTreePage::FindEntry(int32_t SessionID, uint8_t* Key, const uint8_t* Reference, TKDRKeyPath& Position) {
  return Controller().FindEntry(SessionID, Key, Reference, Position);
}

bool TKDRBTreePage::GetFirstPosition(int32_t SessionID, TKDRKeyPath& Position) {
  return Controller().GetFirstPosition(SessionID, Position);
}

bool TKDRBTreePage::GetLastPosition(int32_t SessionID, TKDRKeyPath& Position) {
  return Controller().GetLastPosition(SessionID, Position);
}

bool TKDRBTreePage::FindByCondition(int32_t SessionID, bool First, uint8_t* Key, TKDRSearchCondition Operator,
                                    TKDRKeyPath& Position) {
  // An empty page, such as the root of a new tree, has no match whatever the condition, and
  // Position is left alone.
  if (GetEntryCount() == 0) return false;
  return Controller().FindByCondition(SessionID, First, Key, Operator, Position);
}

void TKDRBTreePage::FreeAllPages(int32_t SessionID, bool KeepRootPage) {
  Controller().FreeAllPages(SessionID, KeepRootPage);
}

void TKDRBTreePage::CheckIntegrity(int32_t SessionID, TKDRKeyPath& KeyPath) {
  Controller().CheckIntegrity(SessionID, KeyPath);
}

void TKDRBTreePage::GetFirstKey(int32_t SessionID, uint8_t* Key) { Controller().GetFirstKey(SessionID, Key); }

void TKDRBTreePage::GetLastKey(int32_t SessionID, uint8_t* Key) { Controller().GetLastKey(SessionID, Key); }

void TKDRBTreePage::GetFirstEntry(int32_t SessionID, uint8_t* Key, uint8_t* Reference) {
  Controller().GetFirstEntry(SessionID, Key, Reference);
}

void TKDRBTreePage::GetLastEntry(int32_t SessionID, uint8_t* Key, uint8_t* Reference) {
  Controller().GetLastEntry(SessionID, Key, Reference);
}

void TKDRBTreePage::InsertNodeEntry(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference,
                                    TKDRKeyPath& KeyPath) {
  // Asked of the node controller directly, so a leaf has to be turned away here: its references
  // are not child page numbers.
  if (GetIsLeaf()) throw EKDRException(20020, "Internal index error");
  FNodeController.InsertNodeEntry(SessionID, Key, Reference, KeyPath);
}

void TKDRBTreePage::DeleteNodeEntry(int32_t SessionID, TKDRKeyPath& KeyPath, bool MergeWithLeft,
                                    const uint8_t* MovedFirstKey, bool EntriesMoved) {
  if (GetIsLeaf()) throw EKDRException(20024, "Internal index error");
  FNodeController.DeleteNodeEntry(SessionID, KeyPath, MergeWithLeft, MovedFirstKey, EntriesMoved);
}

// Climbs from the leaf to the lowest level whose page has another entry in the wanted direction,
// steps there, and takes the neighbour page on the levels below. From entry 6 of 7 on a leaf under
// entry 2 of 5, a step forward gives entry 3 above and entry 0 of the right neighbour. The caller
// supplies the error codes, so that its errors can be told apart.
bool KDRMoveIndexPosition(TKDRPageManager* PageManager, TKDRBTreeKeyRef* KeyRef, int32_t SessionID,
                          TKDRKeyPath& Position, bool Forward, int32_t EmptyPathCode, int32_t BrokenLinkCode) {
  if (Position.Count <= 0 || Position.Count > TKDRKeyPath::MaxLevels)
    throw EKDRException(EmptyPathCode, "Index error: invalid position");
  int32_t level = Position.Count - 1;
  for (; level >= 0; --level) {
    const TKDRKeyPathItem& item = Position.Items[level];
    // The counts come from the path and not from the pages, so a path taken before a change of the
    // tree must not be moved on.
    if (Forward ? item.EntryNo < item.EntryCount - 1 : item.EntryNo >= 1) break;
  }
  // No level has a further entry: this is the end of the index, and Position still names the last
  // one visited.
  if (level < 0) return false;
  // Position changes from here on; after an exception below it is partly moved and no longer
  // usable.
  Position.Items[level].EntryNo += Forward ? 1 : -1;
  for (int32_t below = level + 1; below < Position.Count; ++below) {
    TKDRKeyPathItem& item = Position.Items[below];
    int32_t next;
    {
      TKDRBTreePagePtr page = TKDRBTreePage::GetIndexPage(PageManager, KeyRef, SessionID, item.PageNo);
      next = Forward ? page->GetRightPageNo() : page->GetLeftPageNo();
    }
    // A level above had another entry, so a neighbour must exist here; a missing one is a broken
    // chain and not the end of the index.
    if (next == -1) throw EKDRException(BrokenLinkCode, "Index error: invalid page number");
    TKDRBTreePagePtr page = TKDRBTreePage::GetIndexPage(PageManager, KeyRef, SessionID, next);
    if (page->GetEntryCount() == 0) throw EKDRException(BrokenLinkCode, "Index error: invalid page number");
    // The new count is stored with the entry because the next move decides by it whether this page
    // is used up.
    item = {next, Forward ? 0 : page->GetEntryCount() - 1, page->GetEntryCount()};
  }
  return true;
}

}  // namespace kdr
