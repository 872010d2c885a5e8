// Search, insertion with splits, deletion with merges, positioning and the
// integrity check of the B-trees, for leaf and node pages.
#include "engine/tables/KDRBTreeControllers.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "engine/foundation/KDRExcept.h"
#include "engine/tables/KDRBTreePages.h"

namespace kdr {

namespace {

// A short-key buffer of KeyRef, freed on every path.
TKDRMemBlock<uint8_t> NewKeyBuffer(const TKDRBTreeKeyRef* KeyRef) {
  return TKDRMemBlock<uint8_t>(KeyRef->AllocShortKeyBuffer());
}

// A record-reference buffer of KeyRef, freed on every path.
TKDRMemBlock<uint8_t> NewReferenceBuffer(const TKDRBTreeKeyRef* KeyRef) {
  // A reference size of zero still asks for one byte, so the block is not empty. Its bytes start
  // undefined: GetFirstEntry or GetLastEntry has to fill them before they are compared.
  return TKDRMemBlock<uint8_t>::Uninitialized(std::max<int64_t>(KeyRef->GetReferenceSize(), 1));
}

// Does not return, so callers use it as a plain guard and go on as if the condition held.
[[noreturn]] void RaiseIntegrity(int32_t Code, int32_t PageNo, int32_t EntryNo) {
  throw EKDRException(Code, "Index integrity error. PageNo=%d EntryNo=%d", {PageNo, EntryNo});
}

[[noreturn]] void RaiseCircular(int32_t PageNo, int32_t EntryNo) {
  throw EKDRException(20032, "Index integrity error. Circular links. PageNo=%d EntryNo=%d", {PageNo, EntryNo});
}

// The child page of entry Position of a node page.
TKDRBTreePagePtr OpenChildOf(const TKDRBTreePage& Page, int32_t SessionID, int32_t Position) {
  // The range check also catches an empty node: asked for its last child, DescendToLeaf passes -1
  // and ends here instead of reading a child number from a missing entry.
  if (Position < 0 || Position >= Page.GetEntryCount()) RaiseIntegrity(20028, Page.GetPageNo(), Position);
  return Page.GetIndexPage(SessionID, Page.GetChildPageNo(Position));
}

// The first (First) or last leaf below a node page.
TKDRBTreePagePtr DescendToLeaf(const TKDRBTreePage& Node, int32_t SessionID, bool First) {
  // Every page on the way must have at least one entry, or OpenChildOf raises.
  TKDRBTreePagePtr page = OpenChildOf(Node, SessionID, First ? 0 : Node.GetEntryCount() - 1);
  // Node counts as level 1, so its child is level 2. A path deeper than TKDRKeyPath::MaxLevels is
  // taken for a loop in the links, which would otherwise keep this descent running forever.
  for (int32_t level = 2; !page->GetIsLeaf(); ++level) {
    if (level > TKDRKeyPath::MaxLevels) RaiseCircular(page->GetPageNo(), 0);
    page = OpenChildOf(*page, SessionID, First ? 0 : page->GetEntryCount() - 1);
  }
  return page;
}

// When the short key leaves out part of the full key, two equal short keys do not prove equal full
// keys. Range searches and integrity checks have to be more lenient then.
bool HasCutColumns(const TKDRBTreeKeyRef* KeyRef) { return KeyRef->GetShortKeySize() != KeyRef->GetFullKeySize(); }

// Frees Page and, for a node, every page below it, each page once.
void FreeTree(TKDRBTreePage& Page, int32_t SessionID, bool KeepRootPage, std::set<int32_t>& Visited,
              int32_t Level) {
  // The children go first, because their numbers are read from this page. The recursion passes
  // KeepRootPage as false, so the flag can spare the top page alone.
  if (Page.GetPageNo() == -1) return;
  if (Level > TKDRKeyPath::MaxLevels) RaiseCircular(Page.GetPageNo(), 0);
  if (!Page.GetIsLeaf()) {
    for (int32_t i = 0; i < Page.GetEntryCount(); ++i) {
      // The number is recorded before the child is opened. A page linked twice, or a link back to
      // the top page, raises here and is not freed a second time.
      if (!Visited.insert(Page.GetChildPageNo(i)).second) RaiseCircular(Page.GetPageNo(), i);
      TKDRBTreePagePtr child = OpenChildOf(Page, SessionID, i);
      FreeTree(*child, SessionID, false, Visited, Level + 1);
    }
  }
  // A kept root is left as it is, with its entries still in it; emptying it is up to the caller.
  if (!(Page.GetIsRoot() && KeepRootPage)) Page.RemoveIndexPage(SessionID, Page.GetPageNo());
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared steps

int32_t TKDRBTreePageController::SearchKey(bool MayUseFullKeys, int32_t SessionID, uint8_t* Key,
                                           const uint8_t* Reference, int32_t Low, TKDRKeyPathPosition& Found,
                                           int Direction) {
  // Binary search over entries Low to count - 1; leaves pass 0, nodes pass 1. Without a match the
  // result is the first entry above Key: among 10, 20, 30 the key 25 gives 2 with kppBeforeKey. A
  // key above all entries gives count, also with kppBeforeKey; kppEOF is reported just for an
  // empty page.
  const int32_t count = FPage->GetEntryCount();
  if (count == 0) {
    Found = kppEOF;
    return 0;
  }
  int32_t lo = Low, hi = count - 1, mid = 0;
  // A node with one entry has nothing to search: entry 0 keeps no key and is
  // never compared.
  if (lo > hi) {
    // With Low 1 and one entry the result is 1. Node callers step back by one on kppBeforeKey and
    // so arrive at child 0.
    Found = kppBeforeKey;
    return lo;
  }
  bool onKey = false;
  do {
    mid = (lo + hi) / 2;
    int c = CompareKeyAt(MayUseFullKeys, SessionID, Key, mid);
    // The reference orders entries whose keys are equal. Without one, the search stops at
    // whichever equal key it meets first.
    if (c == 0 && Reference) c = CompareReferenceWithEntry(MayUseFullKeys, SessionID, Key, Reference, mid);
    if (c < 0) {
      hi = mid - 1;
    } else if (c > 0) {
      lo = mid + 1;
    } else {
      onKey = true;
      break;
    }
  } while (lo <= hi);
  if (!onKey) {
    Found = kppBeforeKey;
    return lo;
  }
  Found = kppOnKey;
  int32_t result = mid;
  // The search may stop anywhere in a run of equal keys, so the ends are found by walking. For 5,
  // 7, 7, 7, 9 and key 7 it stops at 2; leftmost gives 1, rightmost 3. The walk compares keys
  // alone, so with a Reference it can move off the entry that matched it.
  if (Direction == DirLeftmost) {
    for (int32_t p = mid - 1; p >= Low && CompareKeyAt(MayUseFullKeys, SessionID, Key, p) == 0; --p) result = p;
  } else if (Direction == DirRightmost) {
    for (int32_t p = mid + 1; p < count && CompareKeyAt(MayUseFullKeys, SessionID, Key, p) == 0; ++p) result = p;
  }
  return result;
}

// A root makes room below itself and needs no parent. Any other page hands a new right neighbour
// to its parent, which it finds through KeyPath; that can overflow the parent and carry the split
// further up.
void TKDRBTreePageController::Split(int32_t SessionID, TKDRKeyPath& KeyPath) {
  if (FPage->GetIsRoot())
    SplitRoot(SessionID);
  else
    SplitNonRoot(SessionID, KeyPath);
}

void TKDRBTreePageController::SplitRoot(int32_t SessionID) {
  const int32_t count = FPage->GetEntryCount();
  // An odd count leaves the larger part on the right: 5 entries become 2 and 3.
  const int32_t half = count / 2;
  // Both pages are obtained and filled before the root is changed, since the root is the source of
  // both copies.
  TKDRBTreePagePtr left = FPage->AddIndexPage(SessionID);
  TKDRBTreePagePtr right = FPage->AddIndexPage(SessionID);
  left->CopyFrom(*FPage, 0, half);
  right->CopyFrom(*FPage, half, count - half);
  left->SetIsRoot(false);
  right->SetIsRoot(false);
  left->SetRightPageNo(right->GetPageNo());
  right->SetLeftPageNo(left->GetPageNo());
  left->SetIsDirty(true);
  right->SetIsDirty(true);
  // The root becomes a node over the two halves and keeps its page number.
  FPage->SetIsLeaf(false);
  // The entries are dropped only now that both halves hold them. The page is already a node here,
  // because the two inserts below store child page numbers in place of record references.
  FPage->SetEntryCount(0);
  uint8_t reference[4];
  le::StoreI32(reference, left->GetPageNo());
  // Entry 0 gets no key: searches in nodes start at entry 1 and take entry 0 for everything below
  // the first separator.
  FPage->InsertEntryAt(0, nullptr, reference);
  le::StoreI32(reference, right->GetPageNo());
  // The first entry of the right half was entry half of the old page, not its entry 0, so it still
  // carries a real key, even when the page split was a node.
  FPage->InsertEntryAt(1, right->GetPKey(0), reference);
  FPage->SetIsDirty(true);
}

void TKDRBTreePageController::SplitNonRoot(int32_t SessionID, TKDRKeyPath& KeyPath) {
  const int32_t count = FPage->GetEntryCount();
  const int32_t half = count / 2;
  TKDRBTreePagePtr right = FPage->AddIndexPage(SessionID);
  // The upper half is copied out before SetEntryCount cuts it off below.
  right->CopyFrom(*FPage, half, count - half);
  // The new page takes over the old right link before this page's own link is changed. Splitting
  // page 5 in the chain 5, 9 with new page 12 gives 5, 12, 9, and page 9 has its left link set to
  // 12.
  right->SetRightPageNo(FPage->GetRightPageNo());
  right->SetLeftPageNo(FPage->GetPageNo());
  right->SetIsDirty(true);
  if (right->GetRightPageNo() != -1) {
    TKDRBTreePagePtr next = FPage->GetIndexPage(SessionID, right->GetRightPageNo());
    next->SetLeftPageNo(right->GetPageNo());
    next->SetIsDirty(true);
  }
  FPage->SetRightPageNo(right->GetPageNo());
  FPage->SetEntryCount(half);
  FPage->SetIsDirty(true);

  // KeyPath stands at this page's level on entry; one step up is the parent that recorded the
  // child taken on the way down.
  KeyPath.DecLevel();
  {
    TKDRBTreePagePtr parent = FPage->GetIndexPage(SessionID, KeyPath.GetCurrentPageNo());
    uint8_t reference[4];
    le::StoreI32(reference, right->GetPageNo());
    // The parent may overflow and split in turn. Each such split steps KeyPath up and back down,
    // so the level is the same again after the call.
    parent->InsertNodeEntry(SessionID, right->GetPKey(0), reference, KeyPath);
    parent->SetIsDirty(true);
  }
  KeyPath.IncLevel();
}

// A result of true means this page has been removed from the tree and must not be used any more.
// The neighbours come from the sibling links, so they may hang under a different parent;
// DeleteNodeEntry corrects the separators for that case.
bool TKDRBTreePageController::TryMerge(int32_t SessionID, TKDRKeyPath& KeyPath) {
  if (FPage->GetIsRoot()) return false;
  if (FPage->GetLeftPageNo() != -1 && MergeWithNeighbour(SessionID, FPage->GetLeftPageNo(), KeyPath)) return true;
  if (FPage->GetRightPageNo() != -1 && MergeWithNeighbour(SessionID, FPage->GetRightPageNo(), KeyPath)) return true;
  return false;
}

bool TKDRBTreePageController::MergeWithNeighbour(int32_t SessionID, int32_t PageNo, TKDRKeyPath& KeyPath) {
  {
    TKDRBTreePagePtr neighbour = FPage->GetIndexPage(SessionID, PageNo);
    // Refused before anything is changed, so the caller can still try the other side.
    if (!FPage->FitsForMerge(*neighbour)) return false;
    if (PageNo == FPage->GetLeftPageNo())
      MergeIntoLeft(SessionID, *neighbour, KeyPath);
    else
      MergeIntoRight(SessionID, *neighbour, KeyPath);
  }
  // Removed last, when the parent and both neighbours no longer lead to this page. The block above
  // has closed the neighbour by then.
  FPage->RemoveIndexPage(SessionID, FPage->GetPageNo());
  return true;
}

// Needs at least one entry. A node's own entry 0 has no usable key, so the key comes from the
// first leaf below it.
void TKDRBTreePageController::CopySubtreeFirstKey(int32_t SessionID, uint8_t* Key) {
  if (FPage->GetIsLeaf())
    std::memcpy(Key, FPage->GetPKey(0), static_cast<size_t>(FPage->GetKeyPrefixSize()));
  else
    FPage->GetFirstKey(SessionID, Key);
}

void TKDRBTreePageController::MergeIntoLeft(int32_t SessionID, TKDRBTreePage& L, TKDRKeyPath& KeyPath) {
  // Takes this page out of the sibling chain: its right neighbour now points back to L, and L gets
  // this page's right link further down.
  if (FPage->GetRightPageNo() != -1) {
    TKDRBTreePagePtr next = FPage->GetIndexPage(SessionID, FPage->GetRightPageNo());
    next->SetLeftPageNo(FPage->GetLeftPageNo());
    next->SetIsDirty(true);
  }
  // Moves KeyPath up to the parent and leaves it there. DeleteNodeEntry relies on the current item
  // being the parent's, and a further merge goes up from that level.
  KeyPath.DecLevel();
  TKDRBTreePagePtr parent = FPage->GetIndexPage(SessionID, KeyPath.GetCurrentPageNo());
  if (!FPage->GetIsLeaf() && FPage->GetEntryCount() > 0) {
    // Entry 0 stops being first: it is given the first key of its subtree.
    auto key = NewKeyBuffer(GetKeyRef());
    // In L this entry stands between others and needs a real separator. If L has separator 20 and
    // this node has separator 40 over a subtree starting at 30, L ends up with 20, 30, 40.
    FPage->GetFirstKey(SessionID, key.Get());
    FPage->UpdateKey(0, key.Get());
  }
  L.AppendFrom(*FPage, 0, FPage->GetEntryCount());
  L.SetRightPageNo(FPage->GetRightPageNo());
  L.SetIsDirty(true);
  // L still starts with the same entry, so no moved first key has to be passed on.
  parent->DeleteNodeEntry(SessionID, KeyPath, true);
}

// The mirror image of MergeIntoLeft, with one difference: R now starts with lower keys than
// before, so the separator leading to R must be lowered as well.
void TKDRBTreePageController::MergeIntoRight(int32_t SessionID, TKDRBTreePage& R, TKDRKeyPath& KeyPath) {
  if (FPage->GetLeftPageNo() != -1) {
    TKDRBTreePagePtr prior = FPage->GetIndexPage(SessionID, FPage->GetLeftPageNo());
    prior->SetRightPageNo(FPage->GetRightPageNo());
    prior->SetIsDirty(true);
  }
  KeyPath.DecLevel();
  TKDRBTreePagePtr parent = FPage->GetIndexPage(SessionID, KeyPath.GetCurrentPageNo());
  auto movedFirstKey = NewKeyBuffer(GetKeyRef());
  const bool moved = FPage->GetEntryCount() > 0;
  // Taken from this page before its entries go to R. The parent uses it when the deleted child was
  // its entry 0, which has no separator to hand on.
  if (moved) CopySubtreeFirstKey(SessionID, movedFirstKey.Get());
  if (!R.GetIsLeaf() && R.GetEntryCount() > 0) {
    // R's entry 0 stops being first: it is given the first key of R's subtree.
    auto key = NewKeyBuffer(GetKeyRef());
    R.GetFirstKey(SessionID, key.Get());
    R.UpdateKey(0, key.Get());
  }
  // The entries go in front of R's own, which keeps the order. An empty page adds nothing; R then
  // starts as before and its separator stays.
  R.InsertFrom(*FPage, 0, FPage->GetEntryCount());
  R.SetLeftPageNo(FPage->GetLeftPageNo());
  R.SetIsDirty(true);
  parent->DeleteNodeEntry(SessionID, KeyPath, false, moved ? movedFirstKey.Get() : nullptr, moved);
}

// ---------------------------------------------------------------------------
// Leaf pages

void TKDRBTreeLeafController::CheckNotEmpty() const {
  // Guards the reads of the first and last entry, which do not exist on an empty page.
  if (FPage->GetEntryCount() == 0) throw EKDRException(20025, "Index error: page is empty");
}

// A leaf stores the record reference in the entry itself, so no other page and no key is needed to
// settle a tie.
int TKDRBTreeLeafController::CompareReferenceWithEntry(bool, int32_t, uint8_t*, const uint8_t* Reference,
                                                       int32_t Position) {
  return CompareReferenceAt(Reference, Position);
}

// The search result is used only as a place: an entry with the same key and reference does not
// stop the insertion, and the new one goes in front of it. Refusing duplicates is up to the
// caller.
void TKDRBTreeLeafController::InsertLeafEntry(int32_t SessionID, uint8_t* Key, const uint8_t* Reference,
                                              TKDRKeyPath& KeyPath) {
  TKDRKeyPathPosition found;
  const int32_t pos = SearchKey(true, SessionID, Key, Reference, 0, found, DirAny);
  // Checked before the insertion, so a raised error leaves the leaf unchanged.
  CheckPlaceAmongNeighbours(SessionID, Key, Reference, pos);
  FPage->InsertEntryAt(pos, Key, Reference);
  // Dirty before a split: when the split cannot get its new pages, the
  // rollback must still drop this page's changed copy.
  FPage->SetIsDirty(true);
  // After a split no leaf item is added to KeyPath, since the new entry may now be in either half.
  if (FPage->IsOverflow())
    Split(SessionID, KeyPath);
  else
    KeyPath.AddItem(FPage->GetPageNo(), pos, FPage->GetEntryCount());
}

void TKDRBTreeLeafController::CheckPlaceAmongNeighbours(int32_t SessionID, uint8_t* Key, const uint8_t* Reference,
                                                         int32_t Pos) {
  // Inside the leaf the search compared the entries on both sides of Pos. At
  // either end the neighbouring leaf holds the entry on the other side: a
  // descent sent here by a damaged separator would store the entry out of
  // order, where searches after later splits and merges no longer find it.
  const int32_t count = FPage->GetEntryCount();
  // An empty leaf with two neighbours meets both conditions; only the left neighbour is compared
  // then.
  const bool atStart = Pos == 0 && FPage->GetLeftPageNo() != -1;
  const bool atEnd = Pos == count && FPage->GetRightPageNo() != -1;
  if (!atStart && !atEnd) return;
  TKDRBTreePagePtr neighbour =
      FPage->GetIndexPage(SessionID, atStart ? FPage->GetLeftPageNo() : FPage->GetRightPageNo());
  if (!neighbour->GetIsLeaf()) RaiseIntegrity(20028, FPage->GetPageNo(), Pos);
  const int32_t other = neighbour->GetEntryCount();
  // An empty neighbour has no entry to compare with, so the place is accepted.
  if (other == 0) return;
  const int32_t at = atStart ? other - 1 : 0;
  int c = neighbour->CompareKeyAt(true, SessionID, Key, at);
  if (c == 0 && Reference) c = neighbour->CompareReferenceAt(Reference, at);
  // The sign is that of the new entry against the neighbour's. If the left leaf ends with 40, a
  // new key 35 at position 0 gives c < 0 and raises. An equal entry passes on either side.
  if (atStart ? c < 0 : c > 0) RaiseIntegrity(20028, FPage->GetPageNo(), Pos);
}

// The separators above are left alone: deleting the first entry can only raise the lowest key
// here, and a separator may be lower than the first key of its subtree.
bool TKDRBTreeLeafController::DeleteLeafEntry(int32_t SessionID, uint8_t* Key, const uint8_t* Reference,
                                              TKDRKeyPath& KeyPath) {
  int32_t pos = 0;
  if (!FindExactEntry(SessionID, Key, Reference, pos)) return false;
  FPage->DeleteEntryAt(pos);
  FPage->SetIsDirty(true);
  // The result is not needed: if neither neighbour has room, the leaf stays underfull and the
  // entry is deleted all the same.
  if (FPage->IsUnderflow()) TryMerge(SessionID, KeyPath);
  return true;
}

void TKDRBTreeLeafController::FreeAllPages(int32_t SessionID, bool KeepRootPage) {
  // Starting with this page's number makes a child link back to it count as a repeat.
  std::set<int32_t> visited{FPage->GetPageNo()};
  FreeTree(*FPage, SessionID, KeepRootPage, visited, 1);
}

void TKDRBTreeLeafController::CheckIntegrity(int32_t SessionID, TKDRKeyPath& KeyPath) {
  // With cut columns, entries with equal short keys may be ordered by the part cut off, so their
  // references need not ascend.
  const bool exact = !HasCutColumns(GetKeyRef());
  for (int32_t i = 0; i + 1 < FPage->GetEntryCount(); ++i) {
    // Compares the stored short keys only, without full keys. Keys may repeat but not descend; for
    // equal exact keys the references must rise strictly, so key 5 with reference 3 stored twice
    // is an error.
    const int k = CompareKeyAt(false, -1, FPage->GetPKey(i), i + 1);
    const int r = CompareReferenceAt(FPage->GetPReference(i), i + 1);
    if (k > 0 || (exact && k == 0 && r >= 0)) RaiseIntegrity(20028, FPage->GetPageNo(), i);
  }
}

bool TKDRBTreeLeafController::FindExactEntry(int32_t SessionID, uint8_t* Key, const uint8_t* Reference,
                                             int32_t& Pos) {
  const int32_t count = FPage->GetEntryCount();
  // Without a key there is no order to search by, so the leaf is scanned for the reference.
  if (!Key) {
    if (!Reference) return false;
    for (Pos = 0; Pos < count; ++Pos)
      if (CompareReferenceAt(Reference, Pos) == 0) return true;
    return false;
  }
  TKDRKeyPathPosition found;
  // Starts at the first of the equal keys, so the walk below passes the whole run. Without a
  // reference that first entry is the answer.
  Pos = SearchKey(true, SessionID, Key, Reference, 0, found, DirLeftmost);
  if (found != kppOnKey) return false;
  if (!Reference) return true;
  while (CompareReferenceAt(Reference, Pos) != 0) {
    ++Pos;
    // The run ends at the first different short key or at the end of this leaf. A run that goes on
    // in the next leaf is followed by the node above, which tries its children in turn.
    if (Pos >= count || CompareKeyAt(false, SessionID, Key, Pos) != 0) return false;
  }
  return true;
}

// Position gets an item only on success, so a node that tries several children has just its own
// item to take back.
bool TKDRBTreeLeafController::FindEntry(int32_t SessionID, uint8_t* Key, const uint8_t* Reference,
                                        TKDRKeyPath& Position) {
  int32_t pos = 0;
  if (!FindExactEntry(SessionID, Key, Reference, pos)) return false;
  Position.AddItem(FPage->GetPageNo(), pos, FPage->GetEntryCount());
  return true;
}

bool TKDRBTreeLeafController::GetFirstPosition(int32_t, TKDRKeyPath& Position) {
  if (FPage->GetEntryCount() == 0) return false;
  Position.AddItem(FPage->GetPageNo(), 0, FPage->GetEntryCount());
  return true;
}

bool TKDRBTreeLeafController::GetLastPosition(int32_t, TKDRKeyPath& Position) {
  if (FPage->GetEntryCount() == 0) return false;
  Position.AddItem(FPage->GetPageNo(), FPage->GetEntryCount() - 1, FPage->GetEntryCount());
  return true;
}

// Finds the lowest entry that meets the operator. For the keys 10, 20, 20, 30 and Key 20: scEqual
// and scGreaterEqual give 1, scGreater gives 3, scLower and scLowerEqual give 0.
bool TKDRBTreeLeafController::FindFirstByCondition(int32_t SessionID, uint8_t* Key, TKDRSearchCondition Operator,
                                                   int32_t& Pos) {
  const int32_t count = FPage->GetEntryCount();
  TKDRKeyPathPosition found = kppUnknown;
  switch (Operator) {
    case TKDRSearchCondition::scNone:
      Pos = 0;
      return count > 0;
    case TKDRSearchCondition::scEqual:
      Pos = SearchKey(true, SessionID, Key, nullptr, 0, found, DirLeftmost);
      return found == kppOnKey;
    case TKDRSearchCondition::scLower:
      Pos = SearchKey(true, SessionID, Key, nullptr, 0, found, DirLeftmost);
      // Leftmost is the first entry not below Key. If that is entry 0, nothing is lower; otherwise
      // entry 0 is the lowest match.
      if (found == kppEOF || Pos - 1 < 0) return false;
      Pos = 0;
      return true;
    case TKDRSearchCondition::scGreater:
      Pos = SearchKey(true, SessionID, Key, nullptr, 0, found, DirRightmost);
      // On a match, the entry after the last equal one is the first greater; without a match the
      // search already points at it.
      if (found == kppOnKey) ++Pos;
      return found != kppEOF && Pos < count;
    case TKDRSearchCondition::scLowerEqual:
      Pos = SearchKey(true, SessionID, Key, nullptr, 0, found, DirLeftmost);
      // Without a match the position is the first entry above Key, so the one before it decides
      // whether any entry is low enough.
      if (found == kppBeforeKey) --Pos;
      if (found == kppEOF || Pos < 0) return false;
      Pos = 0;
      return true;
    case TKDRSearchCondition::scGreaterEqual:
      Pos = SearchKey(true, SessionID, Key, nullptr, 0, found, DirLeftmost);
      return found != kppEOF && Pos < count;
  }
  return false;
}

// The counterpart for the highest match. For the keys 10, 20, 20, 30 and Key 20: scLower gives 0,
// scEqual and scLowerEqual give 2, scGreater and scGreaterEqual give 3.
bool TKDRBTreeLeafController::FindLastByCondition(int32_t SessionID, uint8_t* Key, TKDRSearchCondition Operator,
                                                  int32_t& Pos) {
  const int32_t count = FPage->GetEntryCount();
  TKDRKeyPathPosition found = kppUnknown;
  switch (Operator) {
    case TKDRSearchCondition::scNone:
      Pos = count - 1;
      return count > 0;
    case TKDRSearchCondition::scEqual:
      Pos = SearchKey(true, SessionID, Key, nullptr, 0, found, DirRightmost);
      return found == kppOnKey;
    case TKDRSearchCondition::scLower:
      Pos = SearchKey(true, SessionID, Key, nullptr, 0, found, DirLeftmost) - 1;
      return found != kppEOF && Pos >= 0;
    case TKDRSearchCondition::scGreater:
      Pos = SearchKey(true, SessionID, Key, nullptr, 0, found, DirRightmost);
      if (found == kppOnKey) ++Pos;
      if (found == kppEOF || Pos >= count) return false;
      Pos = count - 1;
      return true;
    case TKDRSearchCondition::scLowerEqual:
      Pos = SearchKey(true, SessionID, Key, nullptr, 0, found, DirRightmost);
      if (found == kppBeforeKey) --Pos;
      return found != kppEOF && Pos >= 0;
    case TKDRSearchCondition::scGreaterEqual:
      // Any of the equal entries will do: the position only shows whether an entry at or above Key
      // exists, and the last entry is then the answer.
      Pos = SearchKey(true, SessionID, Key, nullptr, 0, found, DirAny);
      if (found == kppEOF || Pos >= count) return false;
      Pos = count - 1;
      return true;
  }
  return false;
}

bool TKDRBTreeLeafController::FindByCondition(int32_t SessionID, bool First, uint8_t* Key,
                                              TKDRSearchCondition Operator, TKDRKeyPath& Position) {
  // A null Key turns every operator into scNone, so the first or last entry matches and the key is
  // not read.
  if (!Key) Operator = TKDRSearchCondition::scNone;
  int32_t pos = 0;
  const bool ok = First ? FindFirstByCondition(SessionID, Key, Operator, pos)
                        : FindLastByCondition(SessionID, Key, Operator, pos);
  if (ok) Position.AddItem(FPage->GetPageNo(), pos, FPage->GetEntryCount());
  return ok;
}

void TKDRBTreeLeafController::GetFirstKey(int32_t, uint8_t* Key) {
  CheckNotEmpty();
  std::memcpy(Key, FPage->GetPKey(0), static_cast<size_t>(FPage->GetKeyPrefixSize()));
}

void TKDRBTreeLeafController::GetLastKey(int32_t, uint8_t* Key) {
  CheckNotEmpty();
  std::memcpy(Key, FPage->GetPKey(FPage->GetEntryCount() - 1), static_cast<size_t>(FPage->GetKeyPrefixSize()));
}

void TKDRBTreeLeafController::GetFirstEntry(int32_t SessionID, uint8_t* Key, uint8_t* Reference) {
  // Raises on an empty leaf, so the reference copy below can rely on entry 0. GetLastEntry depends
  // on GetLastKey in the same way.
  GetFirstKey(SessionID, Key);
  std::memcpy(Reference, FPage->GetPReference(0), GetKeyRef()->GetReferenceSize());
}

void TKDRBTreeLeafController::GetLastEntry(int32_t SessionID, uint8_t* Key, uint8_t* Reference) {
  GetLastKey(SessionID, Key);
  std::memcpy(Reference, FPage->GetPReference(FPage->GetEntryCount() - 1), GetKeyRef()->GetReferenceSize());
}

// ---------------------------------------------------------------------------
// Node pages

TKDRBTreePagePtr TKDRBTreeNodeController::OpenChild(int32_t SessionID, int32_t Position) const {
  return OpenChildOf(*FPage, SessionID, Position);
}

// A node entry holds a child page number, not a record reference. A tie with a separator is
// settled by the first leaf entry below that child, at the cost of a descent to the leaf.
int TKDRBTreeNodeController::CompareReferenceWithEntry(bool, int32_t SessionID, uint8_t* Key,
                                                       const uint8_t* Reference, int32_t Position) {
  TKDRBTreeKeyRef* keyRef = GetKeyRef();
  auto firstKey = NewKeyBuffer(keyRef);
  auto firstReference = NewReferenceBuffer(keyRef);
  {
    TKDRBTreePagePtr child = OpenChild(SessionID, Position);
    child->GetFirstEntry(SessionID, firstKey.Get(), firstReference.Get());
  }
  const int r = keyRef->CompareShortKeys(Key, firstKey.Get(), true, SessionID, Reference, firstReference.Get());
  // The keys can still differ here, because after deletions the first key of the subtree may be
  // higher than its separator.
  if (r != 0) return r;
  return TKDRBTreeKeyRef::CompareReferences(Reference, firstReference.Get(), keyRef->GetReferenceSize());
}

void TKDRBTreeNodeController::InsertLeafEntry(int32_t SessionID, uint8_t* Key, const uint8_t* Reference,
                                              TKDRKeyPath& KeyPath) {
  TKDRKeyPathPosition found;
  // Starts at 1, past the keyless entry 0. Without a match the result is the first separator above
  // Key, and the child before it covers Key: with separators 20 and 40 at entries 1 and 2, key 30
  // gives 2 and so child 1, key 10 gives 1 and so child 0.
  int32_t pos = SearchKey(false, SessionID, Key, Reference, 1, found, DirAny);
  if (found == kppBeforeKey) --pos;
  // Recorded before going down, because a split below looks up its parent and the place for the
  // new entry here.
  KeyPath.AddItem(FPage->GetPageNo(), pos, FPage->GetEntryCount());
  TKDRBTreePagePtr child = OpenChild(SessionID, pos);
  child->InsertLeafEntry(SessionID, Key, Reference, KeyPath);
}

bool TKDRBTreeNodeController::DeleteLeafEntry(int32_t SessionID, uint8_t* Key, const uint8_t* Reference,
                                              TKDRKeyPath& KeyPath) {
  TKDRKeyPathPosition found;
  int32_t pos = SearchKey(false, SessionID, Key, Reference, 1, found, DirAny);
  if (found == kppBeforeKey) --pos;
  // A merge below needs this item to find the entry to delete. The recorded entry count later
  // tells DeleteNodeEntry whether the path ran through the last child.
  KeyPath.AddItem(FPage->GetPageNo(), pos, FPage->GetEntryCount());
  TKDRBTreePagePtr child = OpenChild(SessionID, pos);
  return child->DeleteLeafEntry(SessionID, Key, Reference, KeyPath);
}

void TKDRBTreeNodeController::InsertNodeEntry(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference,
                                              TKDRKeyPath& KeyPath) {
  const int32_t count = FPage->GetEntryCount();
  // The new right half belongs directly after the child that was split, whose entry KeyPath has
  // recorded.
  const int32_t pos = count > 1 ? KeyPath.CurrentItem().EntryNo + 1 : count;
  if (pos < 0 || pos > count) RaiseIntegrity(20028, FPage->GetPageNo(), pos);
  FPage->InsertEntryAt(pos, Key, Reference);
  FPage->SetIsDirty(true);  // before a split, as for a leaf
  if (FPage->IsOverflow()) Split(SessionID, KeyPath);
}

void TKDRBTreeNodeController::DeleteNodeEntry(int32_t SessionID, TKDRKeyPath& KeyPath, bool MergeWithLeft,
                                              const uint8_t* MovedFirstKey, bool EntriesMoved) {
  const int32_t count = FPage->GetEntryCount();
  // A copy, because a merge of this page moves KeyPath on. The check below makes sure the path
  // really leads through this page before any key is changed.
  const TKDRKeyPathItem current = KeyPath.CurrentItem();
  const int32_t entryNo = current.EntryNo;
  if (current.PageNo != FPage->GetPageNo() || entryNo < 0 || entryNo >= count)
    RaiseIntegrity(20028, FPage->GetPageNo(), entryNo);
  if (MergeWithLeft) {
    // The child's entries went to the end of its left neighbour. When it was
    // the first child, the subtree now starts with entry 1: its key becomes
    // the separator in the nearest ancestor that does not run through entry 0.
    if (entryNo == 0 && count >= 2) {
      // An ancestor passed through entry 0 has no separator for this subtree, so the search goes
      // on upwards. If all of them were, the subtree is the leftmost of the tree and no key needs
      // changing.
      for (int32_t level = KeyPath.ItemNo - 1; level >= 0; --level) {
        const TKDRKeyPathItem item = KeyPath.Items[level];
        if (item.EntryNo >= 1) {
          TKDRBTreePagePtr ancestor = FPage->GetIndexPage(SessionID, item.PageNo);
          if (item.EntryNo >= ancestor->GetEntryCount()) RaiseIntegrity(20028, item.PageNo, item.EntryNo);
          ancestor->UpdateKey(item.EntryNo, FPage->GetPKey(1));
          ancestor->SetIsDirty(true);
          break;
        }
      }
    }
  } else if (EntriesMoved) {
    // The child's entries went to the front of its right neighbour, whose
    // separator becomes the deleted child's: in this page when the child was
    // not the last one, else in the nearest ancestor not at its last entry.
    // Entry 0 keeps no key of its own; then the first moved key stands in.
    const uint8_t* separator = (entryNo >= 1 || !MovedFirstKey) ? FPage->GetPKey(entryNo) : MovedFirstKey;
    // Without the change, searches would miss the moved entries. Take separators 20 and 40 at
    // entries 1 and 2, with child 1 merged into child 2: key 25 would now go to child 0. So entry
    // 2 gets key 20 before entry 1 is deleted.
    for (int32_t level = KeyPath.ItemNo; level >= 0; --level) {
      const TKDRKeyPathItem item = KeyPath.Items[level];
      // Ancestors are judged by the count recorded on the way down, this page by its present one.
      const int32_t itemCount = level == KeyPath.ItemNo ? count : item.EntryCount;
      if (item.EntryNo == itemCount - 1) continue;
      if (level == KeyPath.ItemNo) {
        FPage->UpdateKey(item.EntryNo + 1, separator);
      } else {
        TKDRBTreePagePtr ancestor = FPage->GetIndexPage(SessionID, item.PageNo);
        if (item.EntryNo + 1 >= ancestor->GetEntryCount()) RaiseIntegrity(20028, item.PageNo, item.EntryNo);
        ancestor->UpdateKey(item.EntryNo + 1, separator);
        ancestor->SetIsDirty(true);
      }
      break;
    }
  }
  // Comes after the separator updates, since the keys they copy may lie in this page and entry
  // numbers shift with the deletion.
  FPage->DeleteEntryAt(entryNo);
  FPage->SetIsDirty(true);
  // The order of the conditions matters: after a successful merge this page is gone and must not
  // be asked anything. A root does not merge; left with a single child, it takes that child's
  // place and the tree loses a level.
  if (FPage->IsUnderflow() && !TryMerge(SessionID, KeyPath) && FPage->GetIsRoot() && FPage->GetEntryCount() == 1)
    CollapseRoot(SessionID);
}

void TKDRBTreeNodeController::CollapseRoot(int32_t SessionID) {
  int32_t childNo;
  {
    TKDRBTreePagePtr child = OpenChild(SessionID, 0);
    childNo = child->GetPageNo();
    // The child's contents move up so that the root keeps its page number. The root flag is set
    // again after the copy, and the child is closed before its page is removed.
    FPage->CopyFrom(*child, 0, child->GetEntryCount());
  }
  FPage->SetIsRoot(true);
  FPage->SetIsDirty(true);
  FPage->RemoveIndexPage(SessionID, childNo);
}

void TKDRBTreeNodeController::FreeAllPages(int32_t SessionID, bool KeepRootPage) {
  std::set<int32_t> visited{FPage->GetPageNo()};
  FreeTree(*FPage, SessionID, KeepRootPage, visited, 1);
}

void TKDRBTreeNodeController::CheckIntegrity(int32_t SessionID, TKDRKeyPath& KeyPath) {
  TKDRBTreeKeyRef* keyRef = GetKeyRef();
  const int32_t pageNo = FPage->GetPageNo();
  const int32_t count = FPage->GetEntryCount();
  for (int32_t i = 0; i < count; ++i) {
    // Tested before this page's own item is added, so a hit means the page is already on the path
    // from the root and the links form a loop.
    if (KeyPath.PageExists(pageNo)) RaiseCircular(pageNo, i);
    KeyPath.AddItem(pageNo, i, count);
    {
      TKDRBTreePagePtr child = OpenChild(SessionID, i);
      // The children's sibling links must follow the order of their entries here. Links that lead
      // to children of another parent are not compared.
      if (i > 0 && child->GetLeftPageNo() != FPage->GetChildPageNo(i - 1))
        throw EKDRException(20033, "Index integrity error. Invlaid leaf link. PageNo=%d EntryNo=%d", {pageNo, i});
      if (i < count - 1 && child->GetRightPageNo() != FPage->GetChildPageNo(i + 1))
        throw EKDRException(20034, "Index integrity error. Invlaid leaf link. PageNo=%d EntryNo=%d", {pageNo, i});
      // Children are checked before the separators of this page, so the descents below run through
      // subtrees that have already passed.
      child->CheckIntegrity(SessionID, KeyPath);
    }
    KeyPath.DeleteLastItem();
  }
  const bool exact = !HasCutColumns(keyRef);
  auto lastKey = NewKeyBuffer(keyRef), firstKey = NewKeyBuffer(keyRef);
  auto lastReference = NewReferenceBuffer(keyRef), firstReference = NewReferenceBuffer(keyRef);
  // With four children, i is 1 and 2. Round 1 checks the end of child 0 against separator 1 and
  // the start of child 2 against separator 2; round 2 does the same for child 1 with separator 2
  // and child 3 with separator 3.
  for (int32_t i = 1; i <= count - 2; ++i) {
    if (keyRef->CompareShortKeys(FPage->GetPKey(i), FPage->GetPKey(i + 1), false, SessionID, nullptr, nullptr) > 0)
      RaiseIntegrity(20029, pageNo, i);
    // A key equal to the separator is allowed on its left, as a run of equal keys can be split
    // between two pages.
    OpenChild(SessionID, i - 1)->GetLastEntry(SessionID, lastKey.Get(), lastReference.Get());
    if (keyRef->CompareShortKeys(lastKey.Get(), FPage->GetPKey(i), false, SessionID, nullptr, nullptr) > 0)
      RaiseIntegrity(20030, pageNo, i);
    OpenChild(SessionID, i + 1)->GetFirstEntry(SessionID, firstKey.Get(), firstReference.Get());
    if (keyRef->CompareShortKeys(firstKey.Get(), FPage->GetPKey(i + 1), false, SessionID, nullptr, nullptr) < 0)
      RaiseIntegrity(20031, pageNo, i);
    // Equal keys in the children on both sides of child i must still have ascending references,
    // which can be demanded only when no columns are cut.
    if (exact &&
        keyRef->CompareShortKeys(lastKey.Get(), firstKey.Get(), false, SessionID, nullptr, nullptr) == 0 &&
        TKDRBTreeKeyRef::CompareReferences(lastReference.Get(), firstReference.Get(),
                                           keyRef->GetReferenceSize()) >= 0)
      RaiseIntegrity(20194, pageNo, i);
  }
  // The loop takes separators in pairs: the first separator against its own
  // child and the last one against the child left of it are left, and a
  // node of two entries would have none of its separator checked.
  if (count >= 2) {
    // In a node of two entries both checks use separator 1: the start of child 1 must not be below
    // it, the end of child 0 not above it.
    OpenChild(SessionID, 1)->GetFirstEntry(SessionID, firstKey.Get(), firstReference.Get());
    if (keyRef->CompareShortKeys(firstKey.Get(), FPage->GetPKey(1), false, SessionID, nullptr, nullptr) < 0)
      RaiseIntegrity(20031, pageNo, 0);
    OpenChild(SessionID, count - 2)->GetLastEntry(SessionID, lastKey.Get(), lastReference.Get());
    if (keyRef->CompareShortKeys(lastKey.Get(), FPage->GetPKey(count - 1), false, SessionID, nullptr, nullptr) > 0)
      RaiseIntegrity(20030, pageNo, count - 1);
  }
}

// Narrows the children to those that may hold a match; a child in the range can still turn out to
// have none. Without a key, or for scNone, the range is all children. The examples below use
// separators 20, 20, 40 at entries 1 to 3 and Key 20.
bool TKDRBTreeNodeController::GetChildRange(int32_t SessionID, uint8_t* Key, TKDRSearchCondition Operator,
                                            int32_t& Lo, int32_t& Hi) {
  const int32_t count = FPage->GetEntryCount();
  Lo = 0;
  Hi = count - 1;
  if (Key && Operator != TKDRSearchCondition::scNone) {
    // With cut columns, separators equal to Key on the cut may stand for
    // keys on either side of it: such ranges take in all equal separators.
    const bool cut = HasCutColumns(GetKeyRef());
    TKDRKeyPathPosition found;
    int32_t p;
    switch (Operator) {
      case TKDRSearchCondition::scEqual:
        p = SearchKey(false, SessionID, Key, nullptr, 1, found, DirLeftmost);
        if (found == kppOnKey) {
          // Equal keys may begin at the end of the child left of the first equal separator. The
          // range here is children 0 to 2.
          Lo = p > 0 ? p - 1 : 0;
          Hi = SearchKey(false, SessionID, Key, nullptr, 1, found, DirRightmost);
        } else {
          // Key lies strictly between two separators, so a single child can hold it.
          Lo = p - 1;
          Hi = Lo;
        }
        break;
      case TKDRSearchCondition::scLower:
        // Exact keys give Hi = 0, since child 1 starts at 20 or higher. With cut columns, children
        // 1 and 2 may hold full keys below the one sought, so Hi is 2.
        if (cut) {
          p = SearchKey(false, SessionID, Key, nullptr, 1, found, DirRightmost);
          Hi = found == kppOnKey ? p : p - 1;
        } else {
          Hi = SearchKey(false, SessionID, Key, nullptr, 1, found, DirLeftmost) - 1;
        }
        break;
      case TKDRSearchCondition::scGreater:
        // Exact keys give Lo = 2, since the children before it end at 20 or lower. With cut
        // columns, a greater full key may already be in child 0.
        if (cut) {
          Lo = SearchKey(false, SessionID, Key, nullptr, 1, found, DirLeftmost) - 1;
        } else {
          p = SearchKey(false, SessionID, Key, nullptr, 1, found, DirRightmost);
          Lo = found == kppBeforeKey ? p - 1 : p;
        }
        break;
      case TKDRSearchCondition::scLowerEqual:
        p = SearchKey(false, SessionID, Key, nullptr, 1, found, DirRightmost);
        Hi = found == kppBeforeKey ? p - 1 : p;
        break;
      case TKDRSearchCondition::scGreaterEqual:
        // Child 0 may end with keys equal to 20, so the range starts one child before the first
        // equal separator.
        Lo = SearchKey(false, SessionID, Key, nullptr, 1, found, DirLeftmost) - 1;
        break;
      case TKDRSearchCondition::scNone:
        break;
    }
  }
  // Brings the limits back inside the page. For an empty node Hi stays -1, the range is empty and
  // the result is false.
  if (Lo < 0) Lo = 0;
  if (Hi > count - 1) Hi = count - 1;
  return Lo <= Hi;
}

bool TKDRBTreeNodeController::FindEntryInChildren(int32_t SessionID, uint8_t* Key, const uint8_t* Reference,
                                                  int32_t Lo, int32_t Hi, TKDRKeyPath& Position) {
  for (int32_t c = Lo; c <= Hi; ++c) {
    // The item is added before going down, so Position lists the pages from the top to the leaf.
    // It is removed again when the child has no match, which leaves Position unchanged on failure.
    Position.AddItem(FPage->GetPageNo(), c, FPage->GetEntryCount());
    bool found;
    {
      TKDRBTreePagePtr child = OpenChild(SessionID, c);
      found = child->FindEntry(SessionID, Key, Reference, Position);
    }
    if (found) return true;
    Position.DeleteLastItem();
  }
  return false;
}

bool TKDRBTreeNodeController::FindEntry(int32_t SessionID, uint8_t* Key, const uint8_t* Reference,
                                        TKDRKeyPath& Position) {
  int32_t lo, hi;
  // A null Key makes the range all children, so a search by reference alone may go through the
  // whole tree.
  if (!GetChildRange(SessionID, Key, TKDRSearchCondition::scEqual, lo, hi)) return false;
  return FindEntryInChildren(SessionID, Key, Reference, lo, hi, Position);
}

bool TKDRBTreeNodeController::GetFirstPosition(int32_t SessionID, TKDRKeyPath& Position) {
  Position.AddItem(FPage->GetPageNo(), 0, FPage->GetEntryCount());
  return OpenChild(SessionID, 0)->GetFirstPosition(SessionID, Position);
}

bool TKDRBTreeNodeController::GetLastPosition(int32_t SessionID, TKDRKeyPath& Position) {
  // For an empty node this is -1, which OpenChild refuses with an integrity error.
  const int32_t last = FPage->GetEntryCount() - 1;
  Position.AddItem(FPage->GetPageNo(), last, FPage->GetEntryCount());
  return OpenChild(SessionID, last)->GetLastPosition(SessionID, Position);
}

bool TKDRBTreeNodeController::FindByConditionInChildren(int32_t SessionID, bool First, uint8_t* Key,
                                                        TKDRSearchCondition Operator, int32_t Lo, int32_t Hi,
                                                        TKDRKeyPath& Position) {
  for (int32_t i = 0; i <= Hi - Lo; ++i) {
    // Starts at the end where the wanted match lies, so the first hit is the answer. For the range
    // 2 to 4, First tries 2, 3, 4, otherwise 4, 3, 2.
    const int32_t c = First ? Lo + i : Hi - i;
    Position.AddItem(FPage->GetPageNo(), c, FPage->GetEntryCount());
    bool found;
    {
      TKDRBTreePagePtr child = OpenChild(SessionID, c);
      found = child->FindByCondition(SessionID, First, Key, Operator, Position);
    }
    if (found) return true;
    Position.DeleteLastItem();
  }
  return false;
}

bool TKDRBTreeNodeController::FindByCondition(int32_t SessionID, bool First, uint8_t* Key,
                                              TKDRSearchCondition Operator, TKDRKeyPath& Position) {
  int32_t lo, hi;
  if (!GetChildRange(SessionID, Key, Operator, lo, hi)) return false;
  return FindByConditionInChildren(SessionID, First, Key, Operator, lo, hi, Position);
}

void TKDRBTreeNodeController::GetFirstKey(int32_t SessionID, uint8_t* Key) {
  // The key is read from the leaf, because entry 0 of a node has none. The leaf page stays open
  // until the call on it has copied the key.
  DescendToLeaf(*FPage, SessionID, true)->GetFirstKey(SessionID, Key);
}

void TKDRBTreeNodeController::GetLastKey(int32_t SessionID, uint8_t* Key) {
  DescendToLeaf(*FPage, SessionID, false)->GetLastKey(SessionID, Key);
}

void TKDRBTreeNodeController::GetFirstEntry(int32_t SessionID, uint8_t* Key, uint8_t* Reference) {
  // Key and reference come from one descent, so they belong to the same entry.
  DescendToLeaf(*FPage, SessionID, true)->GetFirstEntry(SessionID, Key, Reference);
}

void TKDRBTreeNodeController::GetLastEntry(int32_t SessionID, uint8_t* Key, uint8_t* Reference) {
  DescendToLeaf(*FPage, SessionID, false)->GetLastEntry(SessionID, Key, Reference);
}

}  // namespace kdr
