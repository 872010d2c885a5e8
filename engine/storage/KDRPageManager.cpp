// The page store: sorted page lists, the shared page cache, per-session dirty
// lists, commit and rollback, and the page object's buffer growth and table
// states.
#include "engine/storage/KDRPageManager.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/storage/KDRPage.h"

namespace kdr {

// ---------------------------------------------------------------------------
// TKDRPageUseChain

void TKDRPageUseChain::Unlink(TKDRPage* Page) {
  if (FWalkNext == Page) FWalkNext = Page->FLRUNext;
  (Page->FLRUPrior ? Page->FLRUPrior->FLRUNext : FFirst) = Page->FLRUNext;
  (Page->FLRUNext ? Page->FLRUNext->FLRUPrior : FLast) = Page->FLRUPrior;
  Page->FLRUPrior = Page->FLRUNext = nullptr;
}

void TKDRPageUseChain::Append(TKDRPage* Page) {
  Page->FLRUPrior = FLast;
  Page->FLRUNext = nullptr;
  (FLast ? FLast->FLRUNext : FFirst) = Page;
  FLast = Page;
}

TKDRPage* TKDRPageUseChain::First() {
  FWalkNext = FFirst;
  return Next();
}

TKDRPage* TKDRPageUseChain::Next() {
  TKDRPage* page = FWalkNext;
  if (page) FWalkNext = page->FLRUNext;
  return page;
}

// ---------------------------------------------------------------------------
// TKDRSortedPageList

TKDRSortedPageList::TKDRSortedPageList(int32_t Size) {
  SetSize(Size);
  ItemCount = 0;
}

void TKDRSortedPageList::SetSize(int32_t newSize) {
  if (newSize < 0) throw std::out_of_range("TKDRSortedPageList::SetSize: negative size");
  if (newSize > AllocItemCount) {
    AllocBy = static_cast<int32_t>(std::min<int64_t>(int64_t{AllocBy} * 2, MaxAllocBy));
    AllocItemCount = (static_cast<int64_t>(AllocItemCount) + AllocBy > newSize) ? AllocItemCount + AllocBy : newSize;
    KeyItems.resize(static_cast<size_t>(AllocItemCount));
    ValueItems.resize(static_cast<size_t>(AllocItemCount));
  } else if (newSize < ItemCount && deAllocBy < AllocItemCount - newSize) {
    deAllocBy = static_cast<int32_t>(std::min<int64_t>(int64_t{deAllocBy} * 2, MaxAllocBy));
    AllocItemCount = newSize;
    KeyItems.resize(static_cast<size_t>(AllocItemCount));
    ValueItems.resize(static_cast<size_t>(AllocItemCount));
    KeyItems.shrink_to_fit();
    ValueItems.shrink_to_fit();
  }
  ItemCount = newSize;
}

int32_t TKDRSortedPageList::LowerBound(int32_t PageNo) const {
  // Without branches on the comparisons: every lookup of the cache runs
  // through here, and the page numbers it looks for follow no pattern a
  // branch predictor could learn.
  if (ItemCount <= 0) return 0;
  const int32_t* first = KeyItems.data();
  const int32_t* base = first;
  for (int32_t n = ItemCount; n > 1;) {
    const int32_t half = n / 2;
    base = base[half] < PageNo ? base + half : base;
    n -= half;
  }
  return static_cast<int32_t>(base - first) + (*base < PageNo ? 1 : 0);
}


void TKDRSortedPageList::Insert(TKDRPage* Page) {
  ++LRUCount;
  const int32_t pageNo = Page->GetPageNo();
  const int32_t pos = LowerBound(pageNo);
  SetSize(ItemCount + 1);
  const auto at = static_cast<std::ptrdiff_t>(pos), end = static_cast<std::ptrdiff_t>(ItemCount - 1);
  std::move_backward(KeyItems.begin() + at, KeyItems.begin() + end, KeyItems.begin() + end + 1);
  std::move_backward(ValueItems.begin() + at, ValueItems.begin() + end, ValueItems.begin() + end + 1);
  KeyItems[static_cast<size_t>(pos)] = pageNo;
  ValueItems[static_cast<size_t>(pos)] = {Page, LRUCount};
  Page->FLRUCount = LRUCount;
  FUse.Append(Page);
  FNumbers.Add(pageNo, Page);
}

TKDRPage* TKDRSortedPageList::Find(int32_t PageNo) const { return FNumbers.Find(PageNo); }

void TKDRSortedPageList::Delete(int32_t PageNo) {
  if (ItemCount == 0) throw EKDRException(20165, "TSortedPageList.Delete - no elements in array!");
  const int32_t pos = LowerBound(PageNo);
  if (pos >= ItemCount || KeyItems[static_cast<size_t>(pos)] != PageNo)
    throw EKDRException(20166, "TSortedPageList.Delete - element not found, key = %d, itemCount = %d",
                        {PageNo, ItemCount});
  FUse.Unlink(ValueItems[static_cast<size_t>(pos)].Page);
  FNumbers.Remove(PageNo);
  const auto at = static_cast<std::ptrdiff_t>(pos), end = static_cast<std::ptrdiff_t>(ItemCount);
  std::move(KeyItems.begin() + at + 1, KeyItems.begin() + end, KeyItems.begin() + at);
  std::move(ValueItems.begin() + at + 1, ValueItems.begin() + end, ValueItems.begin() + at);
  SetSize(ItemCount - 1);
}

void TKDRSortedPageList::DeleteFirst(int32_t Count) {
  if (Count < 0 || Count > ItemCount)
    throw EKDRException(20166, "TSortedPageList.Delete - element not found, key = %d, itemCount = %d",
                        {Count, ItemCount});
  for (int32_t i = 0; i < Count; ++i) {
    FUse.Unlink(ValueItems[static_cast<size_t>(i)].Page);
    FNumbers.Remove(KeyItems[static_cast<size_t>(i)]);
  }
  const auto end = static_cast<std::ptrdiff_t>(ItemCount);
  std::move(KeyItems.begin() + Count, KeyItems.begin() + end, KeyItems.begin());
  std::move(ValueItems.begin() + Count, ValueItems.begin() + end, ValueItems.begin());
  SetSize(ItemCount - Count);
}

void TKDRSortedPageList::Replace(TKDRPage* Old, TKDRPage* New) {
  const int32_t from = LowerBound(Old->GetPageNo());
  if (from >= ItemCount || ValueItems[static_cast<size_t>(from)].Page != Old)
    throw EKDRException(20166, "TSortedPageList.Delete - element not found, key = %d, itemCount = %d",
                        {Old->GetPageNo(), ItemCount});
  MoveInto(from, New);
}

void TKDRSortedPageList::Renumber(int32_t OldPageNo, TKDRPage* Page) {
  const int32_t from = LowerBound(OldPageNo);
  if (from >= ItemCount || KeyItems[static_cast<size_t>(from)] != OldPageNo ||
      ValueItems[static_cast<size_t>(from)].Page != Page)
    throw EKDRException(20166, "TSortedPageList.Delete - element not found, key = %d, itemCount = %d",
                        {OldPageNo, ItemCount});
  MoveInto(from, Page);
}

void TKDRSortedPageList::MoveInto(int32_t From, TKDRPage* New) {
  TKDRPage* old = ValueItems[static_cast<size_t>(From)].Page;
  const int32_t oldNo = KeyItems[static_cast<size_t>(From)];
  // New's place once the old element has left: the elements between the
  // two places move one step towards the old one's.
  const int32_t pageNo = New->GetPageNo();
  int32_t to = LowerBound(pageNo);
  if (to > From) --to;
  const auto keys = KeyItems.begin();
  const auto values = ValueItems.begin();
  if (to > From) {
    std::move(keys + From + 1, keys + to + 1, keys + From);
    std::move(values + From + 1, values + to + 1, values + From);
  } else if (to < From) {
    std::move_backward(keys + to, keys + From, keys + From + 1);
    std::move_backward(values + to, values + From, values + From + 1);
  }
  FUse.Unlink(old);
  FNumbers.Remove(oldNo);
  KeyItems[static_cast<size_t>(to)] = pageNo;
  ValueItems[static_cast<size_t>(to)] = {New, ++LRUCount};
  New->FLRUCount = LRUCount;
  FUse.Append(New);
  FNumbers.Add(pageNo, New);
}

void TKDRSortedPageList::UpdateLRU(TKDRPage* Page) {
  const int32_t pos = LowerBound(Page->GetPageNo());
  if (pos >= ItemCount || ValueItems[static_cast<size_t>(pos)].Page != Page)
    throw EKDRException(20167, "Page not found");
  ValueItems[static_cast<size_t>(pos)].LRUCount = ++LRUCount;
  Page->FLRUCount = LRUCount;
  FUse.Unlink(Page);
  FUse.Append(Page);
}

TKDRPage* TKDRSortedPageList::FirstByLRU() {
  TKDRPage* page = FUse.First();
  if (page) LRULastFound = page->FLRUCount;
  return page;
}

TKDRPage* TKDRSortedPageList::NextByLRU() {
  TKDRPage* page = FUse.Next();
  if (page) LRULastFound = page->FLRUCount;
  return page;
}

void TKDRSortedPageList::Clear() {
  // The pages may be freed already: their links are not touched.
  FUse.Clear();
  FNumbers.Clear();
  SetSize(0);
}

// ---------------------------------------------------------------------------
// Hashing of page numbers

namespace {

// Fibonacci hashing of a page number onto Bits bits: consecutive numbers,
// the common case, spread over the table.
size_t HashPageNo(int32_t PageNo, size_t Mask) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(PageNo)) * 0x9E3779B97F4A7C15ull >> 32) & Mask;
}

constexpr size_t MinCacheSlots = 64;

}  // namespace

// ---------------------------------------------------------------------------
// TKDRPageNumberTable

size_t TKDRPageNumberTable::SlotOf(int32_t PageNo) const {
  const size_t mask = FSlots.size() - 1;
  size_t slot = HashPageNo(PageNo, mask);
  while (FSlots[slot].Page && FSlots[slot].PageNo != PageNo) slot = (slot + 1) & mask;
  return slot;
}

TKDRPage* TKDRPageNumberTable::Find(int32_t PageNo) const {
  if (FCount == 0) return nullptr;
  return FSlots[SlotOf(PageNo)].Page;
}

void TKDRPageNumberTable::Add(int32_t PageNo, TKDRPage* Page) {
  if ((FCount + 1) * 2 > FSlots.size()) {
    // Grown to keep at most half the slots in use; every page is placed anew.
    std::vector<TSlot> slots(std::max(MinCacheSlots, FSlots.size() * 2));
    FSlots.swap(slots);
    for (const TSlot& old : slots)
      if (old.Page) FSlots[SlotOf(old.PageNo)] = old;
  }
  TSlot& slot = FSlots[SlotOf(PageNo)];
  if (!slot.Page) ++FCount;
  slot = {PageNo, Page};
}

TKDRPage* TKDRPageNumberTable::Remove(int32_t PageNo) {
  if (FCount == 0) return nullptr;
  const size_t slot = SlotOf(PageNo);
  TKDRPage* page = FSlots[slot].Page;
  if (!page) return nullptr;
  ClearSlot(slot);
  --FCount;
  return page;
}

void TKDRPageNumberTable::ClearSlot(size_t Slot) {
  // Backward-shift deletion: each page after the hole that would not be
  // found past it any more moves into it.
  const size_t mask = FSlots.size() - 1;
  size_t hole = Slot;
  for (size_t next = (hole + 1) & mask; FSlots[next].Page; next = (next + 1) & mask) {
    const size_t home = HashPageNo(FSlots[next].PageNo, mask);
    // The page at next stays when its home lies cyclically in (hole, next].
    const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
    if (stays) continue;
    FSlots[hole] = FSlots[next];
    hole = next;
  }
  FSlots[hole] = TSlot();
}

void TKDRPageNumberTable::Clear() {
  std::fill(FSlots.begin(), FSlots.end(), TSlot());
  FCount = 0;
}

// ---------------------------------------------------------------------------
// TKDRPageCache

TKDRPage* TKDRPageCache::Find(int32_t PageNo) const { return FNumbers.Find(PageNo); }

void TKDRPageCache::Insert(TKDRPage* Page) {
  FNumbers.Add(Page->FPageNo, Page);
  Page->FCacheIndex = static_cast<int32_t>(FPages.size());
  FPages.push_back(Page);
  FUse.Append(Page);
}

void TKDRPageCache::RemovePage(TKDRPage* Page) {
  // The last page takes the place the page leaves.
  TKDRPage* last = FPages.back();
  FPages[static_cast<size_t>(Page->FCacheIndex)] = last;
  last->FCacheIndex = Page->FCacheIndex;
  FPages.pop_back();
  Page->FCacheIndex = -1;
  FUse.Unlink(Page);
}

void TKDRPageCache::Delete(int32_t PageNo) {
  if (FPages.empty()) throw EKDRException(20165, "TSortedPageList.Delete - no elements in array!");
  TKDRPage* page = FNumbers.Remove(PageNo);
  if (!page)
    throw EKDRException(20166, "TSortedPageList.Delete - element not found, key = %d, itemCount = %d",
                        {PageNo, GetItemCount()});
  RemovePage(page);
}

void TKDRPageCache::Renumber(int32_t OldPageNo, TKDRPage* Page) {
  if (FNumbers.Find(OldPageNo) != Page)
    throw EKDRException(20166, "TSortedPageList.Delete - element not found, key = %d, itemCount = %d",
                        {OldPageNo, GetItemCount()});
  FNumbers.Remove(OldPageNo);
  FNumbers.Add(Page->FPageNo, Page);
  FUse.Unlink(Page);
  FUse.Append(Page);
}

void TKDRPageCache::UpdateLRU(TKDRPage* Page) {
  if (Find(Page->FPageNo) != Page) throw EKDRException(20167, "Page not found");
  FUse.Unlink(Page);
  FUse.Append(Page);
}

void TKDRPageCache::Clear() {
  // The pages may be freed already: they are not touched.
  FUse.Clear();
  FPages.clear();
  FNumbers.Clear();
}

// ---------------------------------------------------------------------------
// TKDRPage: buffer growth and table states

void TKDRPage::EnlargePageBuffer(int32_t NewSize) {
  if (!FPageBuffer) throw EKDRException(20038, "Invalid page buffer. Buffer is Nil");
  if (NewSize < LPageManager->GetPageSize()) throw EKDRException(20039, "Invalid page modification");
  if (FOwnBuffer) {
    KDRMemoryManager->ReallocMemAndClearTail(FPageBuffer, NewSize);
    return;
  }
  // A borrowed buffer holds at least a page; its owner keeps it.
  auto* own = static_cast<uint8_t*>(KDRMemoryManager->AllocMem(NewSize));
  std::memcpy(own, FPageBuffer, LPageManager->GetPageSize());
  FPageBuffer = own;
  FOwnBuffer = true;
}

void TKDRPage::Reuse(int32_t PageNo, int32_t SessionID) {
  if (!FOwnBuffer) {
    FPageBuffer = nullptr;
    FOwnBuffer = true;
  }
  FPageNo = PageNo;
  FSessionID = SessionID;
  FIsDirty = false;
  FUseCount = 0;
  FReloaded = false;
  FEncryptionEnabled = true;
  FTableStates.clear();
}

bool TKDRPage::GetTableState(int32_t SessionID, int32_t& TableState) const {
  const int64_t index = int64_t{SessionID} + 2;
  if (index < 0 || index >= static_cast<int64_t>(FTableStates.size())) return false;
  const TTableStateEntry& entry = FTableStates[static_cast<size_t>(index)];
  if (!entry.Valid) return false;
  TableState = entry.State;
  return true;
}

void TKDRPage::SetTableState(int32_t SessionID, int32_t TableState) {
  const int64_t index = int64_t{SessionID} + 2;
  if (index < 0) throw EKDRException(20186, "Invalid Session ID");
  if (index >= static_cast<int64_t>(FTableStates.size())) FTableStates.resize(static_cast<size_t>(index + 1));
  FTableStates[static_cast<size_t>(index)] = {TableState, 1};
}

// ---------------------------------------------------------------------------
// TKDRPageManager

namespace {

constexpr int64_t BytesPerCachedPage = 65536;
constexpr int32_t MaxCachedPages = 1000;

// Frees the pages of a list and empties it.
template <class ListT>
void FreeListPages(ListT& List) {
  for (int32_t i = 0; i < List.GetItemCount(); ++i) delete List.GetPage(i);
  List.Clear();
}

}  // namespace

TKDRPageManager::TKDRPageManager() {
  FCacheCapacity =
      static_cast<int32_t>(std::min<int64_t>(KDRMemoryManager->GetFreeMemorySize() / BytesPerCachedPage, MaxCachedPages));
}

TKDRPageManager::~TKDRPageManager() {
  for (auto& session : FSessions) FreeListPages(session->DirtyPages);
  FreeListPages(FSharedPages);
}

TKDRSessionPageInfo* TKDRPageManager::FindSession(int32_t SessionID) const {
  for (const auto& session : FSessions)
    if (session->SessionID == SessionID) return session.get();
  return nullptr;
}

uint64_t TKDRPageManager::GetForeignChangeCount(int32_t SessionID) const {
  const TKDRSessionPageInfo* session = FindSession(SessionID);
  return session ? FCommits - session->Commits + session->Rollbacks : FCommits;
}

TKDRSessionPageInfo& TKDRPageManager::SessionInfo(int32_t SessionID) {
  if (TKDRSessionPageInfo* session = FindSession(SessionID)) return *session;
  FSessions.push_back(std::make_unique<TKDRSessionPageInfo>(SessionID));
  return *FSessions.back();
}

bool TKDRPageManager::IsPageValidForSession(int32_t SessionID, TKDRPage* Page) { return false; }

void TKDRPageManager::AssignPageTableState(int32_t SessionID, TKDRPage* Page) {}

void TKDRPageManager::LoadFromStream(plat::TStream& Stream) {}

void TKDRPageManager::SaveToStream(plat::TStream& Stream) {}

void TKDRPageManager::DropSharedPage(TKDRPage* Page) {
  FSharedPages.Delete(Page->GetPageNo());
  if (Page->GetUseCount() == 0) {
    delete Page;
  } else {
    Page->SetParentList(nullptr);
  }
}

TKDRPage* TKDRPageManager::LeastRecentlyUsedFreePage() {
  for (TKDRPage* page = FSharedPages.FirstByLRU(); page; page = FSharedPages.NextByLRU())
    if (page->GetUseCount() == 0) return page;
  return nullptr;
}

void TKDRPageManager::EvictSharedPages() {
  for (TKDRPage* page = FSharedPages.FirstByLRU(); page && FSharedPages.GetItemCount() > FCacheCapacity;
       page = FSharedPages.NextByLRU()) {
    if (page->GetUseCount() != 0) continue;
    FSharedPages.Delete(page->GetPageNo());
    delete page;
  }
}

TKDRPage* TKDRPageManager::AddPage(int32_t SessionID, uint16_t PageType) {
  TKDRSessionPageInfo& session = SessionInfo(SessionID);
  auto page = std::make_unique<TKDRPage>(this);
  InternalAddPage(page.get());
  const int32_t pageNo = page->GetPageNo();
  if (pageNo == -1) throw EKDRException(20064, "Invalid page number");
  page->SetUseCount(page->GetUseCount() + 1);
  page->SetIsDirty(true);
  page->SetReloaded(false);
  if (FPageHeaderSize > 0) {
    page->SetPageType(PageType);
    page->SetState(KDRRandomPageState());
  }
  page->SetParentList(&session.DirtyPages);
  page->SetSessionID(SessionID);
  // A copy of a page that had this number before it was freed.
  if (TKDRPage* old = FSharedPages.Find(pageNo)) DropSharedPage(old);
  session.AddedPageNumbers.Append(pageNo);
  session.DirtyPages.Insert(page.get());
  return page.release();
}

void TKDRPageManager::CheckPageType(TKDRPage* Page, uint16_t PageType) const {
  if (!FIgnoreCRCErrors && FPageHeaderSize > 0 && PageType != KDRAnyPageType && Page->GetPageType() != PageType)
    throw EKDRException(20153, "Invalid page type. Possible data corruption. Expecting type %d, but found %d",
                        {static_cast<int>(PageType), static_cast<int>(Page->GetPageType())});
}

void TKDRPageManager::ReadSharedPage(TKDRPage* Page, int32_t SessionID, int32_t PageNo, uint16_t PageType) {
  // A page that could not be read, or not as the type asked for, is not
  // kept: the next request reads it again.
  if (!InternalReadPage(Page))
    throw EKDRException(20299, "Error reading database file page. Page No: %d, type %d",
                        {PageNo, static_cast<int>(PageType)});
  CheckPageType(Page, PageType);
  AssignPageTableState(SessionID, Page);
}

TKDRPage* TKDRPageManager::FindCachedPage(TKDRSessionPageInfo& Session, int32_t PageNo, bool SynchronizeAllowed) {
  if (TKDRPage* page = Session.DirtyPages.Find(PageNo)) return page;
  TKDRPage* page = FSharedPages.Find(PageNo);
  if (!page) return nullptr;
  // Tested before any re-read, so that a page another session is changing
  // is never read over.
  if (page->GetUseCount() > 0 && page->GetSessionID() != Session.SessionID)
    throw EKDRException(20090, "Page is used by other session");
  if (SynchronizeAllowed && !IsPageValidForSession(Session.SessionID, page)) {
    page->Synchronize();
    AssignPageTableState(Session.SessionID, page);
  }
  page->SetParentList(&FSharedPages);
  return page;
}

TKDRPage* TKDRPageManager::TakePage(TKDRPage* Page, int32_t SessionID, uint16_t PageType) {
  if (Page->GetUseCount() > 0 && Page->GetSessionID() != SessionID)
    throw EKDRException(20090, "Page is used by other session");
  // A page already in the cache is checked against the type asked for too: a
  // damaged chain that leads into another structure's page must not get it
  // to change (and commit over) that structure.
  CheckPageType(Page, PageType);
  Page->SetSessionID(SessionID);
  Page->SetUseCount(Page->GetUseCount() + 1);
  return Page;
}

TKDRPage* TKDRPageManager::GetCachedPage(int32_t SessionID, int32_t PageNo, uint16_t PageType,
                                         bool SynchronizeAllowed) {
  if (SessionID == -1) throw EKDRException(20186, "Invalid Session ID");
  TKDRPage* page = FindCachedPage(SessionInfo(SessionID), PageNo, SynchronizeAllowed);
  return page ? TakePage(page, SessionID, PageType) : nullptr;
}

TKDRPage* TKDRPageManager::GetPage(int32_t SessionID, int32_t PageNo, uint16_t PageType, bool SynchronizeAllowed) {
  if (SessionID == -1) throw EKDRException(20186, "Invalid Session ID");
  TKDRSessionPageInfo& session = SessionInfo(SessionID);
  TKDRPage* page = FindCachedPage(session, PageNo, SynchronizeAllowed);
  if (!page) {
    if (TKDRPage* victim = FSharedPages.GetItemCount() >= FCacheCapacity ? LeastRecentlyUsedFreePage() : nullptr) {
      // A full cache hands its least recently used free page over to the
      // new one: the object and its buffer are reused, and the list shifts
      // once between the two places, instead of once for its tail now and
      // again when the page is put back.
      const int32_t victimNo = victim->GetPageNo();
      victim->Reuse(PageNo, SessionID);
      try {
        ReadSharedPage(victim, SessionID, PageNo, PageType);
      } catch (...) {
        // Its old content is gone: it leaves the cache.
        FSharedPages.Delete(victimNo);
        delete victim;
        throw;
      }
      FSharedPages.Renumber(victimNo, victim);
      page = victim;
    } else {
      auto fresh = std::make_unique<TKDRPage>(this);
      fresh->SetPageNo(PageNo);
      fresh->SetSessionID(SessionID);
      ReadSharedPage(fresh.get(), SessionID, PageNo, PageType);
      page = fresh.release();
      FSharedPages.Insert(page);
    }
    page->SetParentList(&FSharedPages);
  }
  return TakePage(page, SessionID, PageType);
}

void TKDRPageManager::PutPage(TKDRPage* aPage) {
  if (aPage->GetUseCount() > 0) {
    aPage->SetUseCount(aPage->GetUseCount() - 1);
    if (aPage->GetUseCount() == 0) aPage->SetReloaded(false);
  }
  TKDRPageList* parent = aPage->GetParentList();
  if (!parent) {
    // Detached from the cache while it was held: it goes with its last holder.
    if (aPage->GetUseCount() == 0) delete aPage;
    return;
  }
  bool inShared = parent == &FSharedPages;
  if (inShared && aPage->GetUseCount() == 0) {
    if (aPage->GetIsDirty()) {
      TKDRSessionPageInfo& session = SessionInfo(aPage->GetSessionID());
      FSharedPages.Delete(aPage->GetPageNo());
      session.DirtyPages.Insert(aPage);
      aPage->SetParentList(&session.DirtyPages);
      inShared = false;
    } else {
      FSharedPages.UpdateLRU(aPage);
    }
  }
  if (inShared && FSharedPages.GetItemCount() > FCacheCapacity) EvictSharedPages();
}

void TKDRPageManager::RemovePage(int32_t SessionID, int32_t PageNo) {
  TKDRIntegerArray& removed = SessionInfo(SessionID).RemovedPageNumbers;
  // Freeing a page twice at commit would fail half way through it.
  if (!removed.IsValueExists(PageNo)) removed.Append(PageNo);
}

void TKDRPageManager::CheckSessionPagesForCommit(const TKDRSessionPageInfo& Session) const {
  for (int32_t i = 0; i < FSharedPages.GetItemCount(); ++i) {
    const TKDRPage* page = FSharedPages.GetPage(i);
    if (page->GetUseCount() > 0 && page->GetSessionID() == Session.SessionID)
      throw EKDRException(20152, "Some session pages not released");
  }
  for (int32_t i = 0; i < Session.DirtyPages.GetItemCount(); ++i) {
    const TKDRPage* page = Session.DirtyPages.GetPage(i);
    if (!page->GetIsDirty()) throw EKDRException(20085, "Invalid page");
    if (page->GetUseCount() > 0) throw EKDRException(20086, "Cannot write used page");
  }
}

void TKDRPageManager::ApplyChanges(int32_t SessionID) {
  TKDRSessionPageInfo* session = FindSession(SessionID);
  // A session without an entry has never taken a page.
  if (!session) return;
  CheckSessionPagesForCommit(*session);
  if (session->HasChanges()) {
    ++FCommits;
    ++session->Commits;
  }

  // Copies of removed pages are dropped first, so that they are not written.
  TKDRIntegerArray& removed = session->RemovedPageNumbers;
  for (int32_t i = 0; i < removed.ItemCount; ++i) {
    const int32_t pageNo = removed.Items[static_cast<size_t>(i)];
    if (TKDRPage* page = session->DirtyPages.Find(pageNo)) {
      session->DirtyPages.Delete(pageNo);
      delete page;
    }
    if (TKDRPage* page = FSharedPages.Find(pageNo)) DropSharedPage(page);
  }

  // The new content goes to the file before any page of the old content is
  // freed: interrupted in between, the old pages are still whole and in use.
  // Pages of consecutive numbers go out together; a page counts as written
  // once the write of its run has succeeded.
  constexpr int32_t MaxWriteRun = 64;
  TKDRPage* run[MaxWriteRun];
  while (session->DirtyPages.GetItemCount() > 0) {
    int32_t count = 0;
    do {
      run[count] = session->DirtyPages.GetPage(count);
      ++count;
    } while (count < MaxWriteRun && count < session->DirtyPages.GetItemCount() &&
             session->DirtyPages.GetPage(count)->GetPageNo() == run[count - 1]->GetPageNo() + 1);
    InternalWritePages(run, count);
    // The run leaves the list in one shift instead of one per page, which
    // made a large commit quadratic in its page count.
    session->DirtyPages.DeleteFirst(count);
    for (int32_t i = 0; i < count; ++i) {
      TKDRPage* page = run[i];
      page->SetIsDirty(false);
      // One cached copy per page number: the committed one.
      TKDRPage* old = FSharedPages.Find(page->GetPageNo());
      if (old) DropSharedPage(old);
      if (old || FSharedPages.GetItemCount() < FCacheCapacity) {
        page->SetParentList(&FSharedPages);
        FSharedPages.Insert(page);
      } else {
        delete page;
      }
    }
  }

  while (removed.ItemCount > 0) {
    InternalRemovePage(removed.Items[0]);
    removed.Delete(0);
  }
  session->AddedPageNumbers.SetSize(0);
  session->DirtyPages.Clear();
}

void TKDRPageManager::InternalWritePages(TKDRPage* const* Pages, int32_t Count) {
  for (int32_t i = 0; i < Count; ++i) InternalWritePage(Pages[i]);
}

void TKDRPageManager::CancelChanges(int32_t SessionID) {
  TKDRSessionPageInfo* session = FindSession(SessionID);
  if (!session) return;
  if (session->HasChanges()) ++session->Rollbacks;
  for (int32_t i = 0; i < session->DirtyPages.GetItemCount(); ++i) {
    const TKDRPage* page = session->DirtyPages.GetPage(i);
    if (!page->GetIsDirty()) throw EKDRException(20087, "Invalid index page");
    if (page->GetUseCount() > 0) throw EKDRException(20088, "Cannot remove used page");
  }
  FreeListPages(session->DirtyPages);
  TKDRIntegerArray& added = session->AddedPageNumbers;
  while (added.ItemCount > 0) {
    InternalRemovePage(added.Items[0]);
    added.Delete(0);
  }
  session->RemovedPageNumbers.SetSize(0);
}

}  // namespace kdr
