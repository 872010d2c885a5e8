// KDRPageManager: the page store the storage variants share. It hands out page
// objects by page number, keeps one cache of clean pages for all sessions of a
// database, keeps each session's changed and new pages in a dirty list of its
// own until the session commits or rolls back, and writes them on commit. The
// variants supply page input and output (InternalAddPage .. InternalWritePage).
// Also the sorted page lists.
//
// A page object lives in exactly one list, its parent list: the shared cache
// when it is clean, else the dirty list of the session that changed or added
// it. The list that holds a page owns it. A page that must leave the shared
// cache while another session still holds it is detached (no parent list) and
// freed when it is put back. The dirty lists are sorted by page number, as a
// commit writes them in that order; the shared cache is a hash table, whose
// every step takes constant time.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/foundation/KDRBaseArrays.h"

namespace plat {
class TStream;
}  // namespace plat

namespace kdr {

class TKDRPage;

// GetPage with this page type accepts any stored type.
inline constexpr uint16_t KDRAnyPageType = 255;

struct TKDRPageElement {
  TKDRPage* Page = nullptr;
  int64_t LRUCount = 0;
};

// What a page's parent list is: the common type of the page lists.
class TKDRPageList {
protected:
  TKDRPageList() = default;
  ~TKDRPageList() = default;
};

// Pages of a list chained in order of last use, through links kept in the
// page objects; a walk from the least recently used may go on after any page
// of the chain, the one it returned included, left it.
class TKDRPageUseChain {
public:
  // Appends the page as the most recently used.
  void Append(TKDRPage* Page);
  void Unlink(TKDRPage* Page);
  TKDRPage* First();
  TKDRPage* Next();
  // Forgets every page without touching them (they may be freed already).
  void Clear() { FFirst = FLast = FWalkNext = nullptr; }

private:
  TKDRPage* FFirst = nullptr;     // least recently used
  TKDRPage* FLast = nullptr;      // most recently used
  TKDRPage* FWalkNext = nullptr;  // what Next returns
};

// Pages by page number in a hash table (open addressing, linear probing, at
// most half the slots in use): lookup, insert and removal in constant time.
// The table only points at the pages.
class TKDRPageNumberTable {
public:
  // The page held under PageNo, nullptr when there is none.
  TKDRPage* Find(int32_t PageNo) const;
  // Holds Page under PageNo, a number the table does not hold.
  void Add(int32_t PageNo, TKDRPage* Page);
  // Forgets the page held under PageNo and returns it; nullptr when there is none.
  TKDRPage* Remove(int32_t PageNo);
  // Forgets every page, keeping the slots.
  void Clear();

private:
  // The slot holding PageNo, or the empty slot where it would go.
  size_t SlotOf(int32_t PageNo) const;
  // Empties the slot, moving back the pages that probed past it.
  void ClearSlot(size_t Slot);

  // A page under the number it is held by (the page object may carry
  // another one already while it is being reused).
  struct TSlot {
    int32_t PageNo = 0;
    TKDRPage* Page = nullptr;  // nullptr: a free slot
  };
  std::vector<TSlot> FSlots;  // a power of two of them
  size_t FCount = 0;
};

// Pages sorted by page number, each with the value of the list's clock at its
// last use. Lookups by number go through a hash table; places in the order
// are found by binary search. The pages are also chained in order
// of last use, so that the walk by use takes constant time per step: the
// clock advances with every insert and use, so the chain's order is the order
// of the counters.
class TKDRSortedPageList : public TKDRPageList {
public:
  explicit TKDRSortedPageList(int32_t Size = 0);
  TKDRSortedPageList(const TKDRSortedPageList&) = delete;
  TKDRSortedPageList& operator=(const TKDRSortedPageList&) = delete;

  // Advances the clock and inserts the page at its number's position.
  void Insert(TKDRPage* Page);
  // The page of that number, nullptr when there is none.
  TKDRPage* Find(int32_t PageNo) const;
  // Removes the page of that number (the page object is not freed).
  void Delete(int32_t PageNo);
  // Removes the Count pages of the lowest numbers (not freed), shifting the
  // rest once.
  void DeleteFirst(int32_t Count);
  // Advances the clock and puts New, whose number the list does not hold, in
  // the place of Old, which leaves the list (not freed): Delete and Insert in
  // one shift of the pages between the two places. 20166 when Old is not in
  // the list.
  void Replace(TKDRPage* Old, TKDRPage* New);
  // Advances the clock and moves Page, which the list holds under
  // OldPageNo, to the place of the number it carries now, whose number the
  // list does not hold otherwise: the page object is reused for another
  // page. 20166 when Page is not held under OldPageNo.
  void Renumber(int32_t OldPageNo, TKDRPage* Page);
  // Advances the clock and stores it as the page's last use.
  void UpdateLRU(TKDRPage* Page);
  // The elements in ascending order of last use. The walk may go on after
  // any page of the list, the one it returned included, was deleted.
  TKDRPage* FirstByLRU();
  TKDRPage* NextByLRU();
  // Empties the list without freeing its pages.
  void Clear();
  // Sets the item count, growing or shrinking the allocation by its steps.
  void SetSize(int32_t newSize);

  // The Index-th page in ascending page-number order.
  TKDRPage* GetPage(int32_t Index) const { return ValueItems[static_cast<size_t>(Index)].Page; }
  int32_t GetItemCount() const { return ItemCount; }

  std::vector<int32_t> KeyItems;  // page numbers, ascending; AllocItemCount entries
  int32_t ItemCount = 0;
  int32_t AllocBy = 1000;
  int32_t deAllocBy = 1000;
  int32_t MaxAllocBy = 10000;
  int32_t AllocItemCount = 0;
  int64_t LRUCount = 0;      // the list's clock
  int64_t LRULastFound = 0;  // last use of the element the LRU walk returned last
  std::vector<TKDRPageElement> ValueItems;  // parallel to KeyItems

private:
  // First position whose page number is not below PageNo.
  int32_t LowerBound(int32_t PageNo) const;
  // The element at From leaves and New takes the place of its own number,
  // the elements between the two places shifting once; New is the most
  // recently used.
  void MoveInto(int32_t From, TKDRPage* New);
  TKDRPageUseChain FUse;
  TKDRPageNumberTable FNumbers;
};

// The shared cache's pages, found by page number through a hash table of
// their own (open addressing, linear probing) and chained in order of last
// use. Lookup, insert, delete, renumbering and use each take constant time;
// nothing shifts. The pages are held in no particular order.
class TKDRPageCache : public TKDRPageList {
public:
  TKDRPageCache() = default;
  TKDRPageCache(const TKDRPageCache&) = delete;
  TKDRPageCache& operator=(const TKDRPageCache&) = delete;

  // Inserts the page, whose number the cache does not hold, as the most
  // recently used.
  void Insert(TKDRPage* Page);
  // The page of that number, nullptr when there is none.
  TKDRPage* Find(int32_t PageNo) const;
  // Removes the page of that number (the page object is not freed); 20165
  // on an empty cache, 20166 when it holds no such page.
  void Delete(int32_t PageNo);
  // Page, which the cache holds under OldPageNo, is held under the number it
  // carries now, which the cache does not hold otherwise, as the most
  // recently used: the page object is reused for another page. 20166 when
  // Page is not held under OldPageNo.
  void Renumber(int32_t OldPageNo, TKDRPage* Page);
  // Makes the page the most recently used; 20167 when the cache does not hold it.
  void UpdateLRU(TKDRPage* Page);
  // The pages in ascending order of last use; the walk may go on after any
  // page, the one it returned included, was deleted.
  TKDRPage* FirstByLRU() { return FUse.First(); }
  TKDRPage* NextByLRU() { return FUse.Next(); }
  // Empties the cache without freeing its pages.
  void Clear();

  // The Index-th page, in no particular order.
  TKDRPage* GetPage(int32_t Index) const { return FPages[static_cast<size_t>(Index)]; }
  int32_t GetItemCount() const { return static_cast<int32_t>(FPages.size()); }

private:
  // Takes the page out of the dense list and the use chain.
  void RemovePage(TKDRPage* Page);

  TKDRPageNumberTable FNumbers;
  std::vector<TKDRPage*> FPages;  // every page once; a page knows its place (FCacheIndex)
  TKDRPageUseChain FUse;
};

// What one session has changed: its dirty pages and the page numbers it
// added and removed since its last commit or rollback.
struct TKDRSessionPageInfo {
  explicit TKDRSessionPageInfo(int32_t aSessionID) : SessionID(aSessionID) {}

  int32_t SessionID;
  TKDRSortedPageList DirtyPages;
  TKDRIntegerArray AddedPageNumbers{0, 10, 100};
  TKDRIntegerArray RemovedPageNumbers{0, 10, 100};
  // Commits of this session that wrote or freed pages, and its rollbacks of changes.
  uint64_t Commits = 0;
  uint64_t Rollbacks = 0;

  bool HasChanges() const {
    return DirtyPages.GetItemCount() > 0 || AddedPageNumbers.ItemCount > 0 || RemovedPageNumbers.ItemCount > 0;
  }
};

class TKDRPageManager {
public:
  TKDRPageManager();
  // Frees every page object. Changes no session committed are lost: they are
  // never written.
  virtual ~TKDRPageManager();
  TKDRPageManager(const TKDRPageManager&) = delete;
  TKDRPageManager& operator=(const TKDRPageManager&) = delete;

  uint16_t GetPageSize() const { return FPageSize; }
  int16_t GetPageHeaderSize() const { return FPageHeaderSize; }
  uint16_t GetPageDataSize() const { return FPageDataSize; }
  bool GetMultiUser() const { return FMultiUser; }
  void SetMultiUser(bool Value) { FMultiUser = Value; }
  bool GetIgnoreCRCErrors() const { return FIgnoreCRCErrors; }
  void SetIgnoreCRCErrors(bool Value) { FIgnoreCRCErrors = Value; }
  // The most clean pages the shared cache keeps: what the memory free at the
  // start allows, at most 1,000. Tests set fewer.
  int32_t GetCacheCapacity() const { return FCacheCapacity; }
  void SetCacheCapacity(int32_t Value) { FCacheCapacity = Value; }

  // A new page for the session: numbered by the variant, dirty, taken once.
  TKDRPage* AddPage(int32_t SessionID, uint16_t PageType);
  // Returns a page taken by GetPage or AddPage; every taken page is put back
  // exactly once.
  void PutPage(TKDRPage* aPage);
  // Rollback: the session's changes are dropped and its new pages go back to
  // free space.
  void CancelChanges(int32_t SessionID);

  // The virtual operations, in the order of the page manager's table.
  virtual int32_t GetPageCount() { return FPageCount; }
  virtual bool IsPageValidForSession(int32_t SessionID, TKDRPage* Page);
  virtual void AssignPageTableState(int32_t SessionID, TKDRPage* Page);
  virtual void LoadFromStream(plat::TStream& Stream);
  virtual void SaveToStream(plat::TStream& Stream);
  // Gives aPage a page number and a buffer.
  virtual void InternalAddPage(TKDRPage* aPage) = 0;
  // Returns the page to free space.
  virtual void InternalRemovePage(int32_t PageNo) = 0;
  // False when the page cannot be read.
  virtual bool InternalReadPage(TKDRPage* aPage) = 0;
  virtual void InternalWritePage(TKDRPage* aPage) = 0;
  // Writes Count pages of consecutive page numbers, lowest first, as
  // InternalWritePage would one by one (which is what this one does); a
  // variant may move them in one transfer.
  virtual void InternalWritePages(TKDRPage* const* Pages, int32_t Count);
  // Records the page for freeing at the session's commit.
  virtual void RemovePage(int32_t SessionID, int32_t PageNo);
  // The session's own changed copy first, else the cached or the stored page.
  virtual TKDRPage* GetPage(int32_t SessionID, int32_t PageNo, uint16_t PageType, bool SynchronizeAllowed);
  // The page as GetPage takes it when one of the cache's lists holds it;
  // nullptr, with nothing read and nothing taken, when none does.
  TKDRPage* GetCachedPage(int32_t SessionID, int32_t PageNo, uint16_t PageType, bool SynchronizeAllowed);
  // Commit: the session's dirty pages are written in page-number order, then
  // the pages it removed are freed.
  virtual void ApplyChanges(int32_t SessionID);

  // The shared cache of clean pages.
  const TKDRPageCache& GetSharedPages() const { return FSharedPages; }
  // The session's entry, nullptr when the session has asked for no page yet.
  TKDRSessionPageInfo* FindSession(int32_t SessionID) const;
  // Grows whenever what the session sees of the pages may have changed other
  // than by its own changes: another session committed changes, or this one
  // rolled its changes back. Knowledge drawn from pages stays good while it
  // is unchanged.
  uint64_t GetForeignChangeCount(int32_t SessionID) const;

protected:
  // The session's entry, made on first use.
  TKDRSessionPageInfo& SessionInfo(int32_t SessionID);
  // The checks a commit makes before anything is written: no page of the
  // session is still taken (20152, 20086), every page of its dirty list is
  // dirty (20085).
  void CheckSessionPagesForCommit(const TKDRSessionPageInfo& Session) const;
  // Takes a page out of the shared cache for good: freed when nobody holds
  // it, else detached and freed when it is put back.
  void DropSharedPage(TKDRPage* Page);
  // Frees unused shared pages, least recently used first, until the cache
  // holds at most FCacheCapacity pages.
  void EvictSharedPages();
  // The shared page that is held by nobody and was used least recently;
  // nullptr when every shared page is held.
  TKDRPage* LeastRecentlyUsedFreePage();
  // Reads page PageNo for the shared cache into Page, a new page object or
  // one being reused, and checks its type; raises 20299 when it cannot be
  // read.
  void ReadSharedPage(TKDRPage* Page, int32_t SessionID, int32_t PageNo, uint16_t PageType);
  // The session's own changed copy, else the shared page brought up to date
  // (20090 when another session holds it); nullptr when neither list has it.
  // Nothing is taken.
  TKDRPage* FindCachedPage(TKDRSessionPageInfo& Session, int32_t PageNo, bool SynchronizeAllowed);
  // Takes a page found or read for the session, after the checks every
  // taken page passes: not held by another session (20090), of the type asked
  // for (20153).
  TKDRPage* TakePage(TKDRPage* Page, int32_t SessionID, uint16_t PageType);
  // A page of another type than the one asked for is damage (20153), unless
  // any type is asked for, the pages have no header or CRC errors are ignored.
  void CheckPageType(TKDRPage* Page, uint16_t PageType) const;

  // Exists for the owner's use; the page operations run under the database's
  // lock and do not enter it.
  std::recursive_mutex FCSect;
  int32_t FCacheCapacity = 0;
  TKDRPageCache FSharedPages;
  std::vector<std::unique_ptr<TKDRSessionPageInfo>> FSessions;
  uint16_t FPageSize = 0;
  int16_t FPageHeaderSize = 0;
  uint16_t FPageDataSize = 0;
  int32_t FPageCount = 0;
  bool FMultiUser = false;
  bool FIgnoreCRCErrors = false;
  uint64_t FCommits = 0;  // commits of all sessions that wrote or freed pages
};

}  // namespace kdr
