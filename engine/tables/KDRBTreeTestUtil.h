// Helpers of the B-tree tests: a key reference over plain integer keys, a
// tree over an in-memory page store, and a structural check of a whole tree
// that does not rely on the tree's own code (levels, links across parents,
// separators, order, entry counts, pages in use).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/KDRCursorSession.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/storage/KDRPageManager.h"
#include "engine/tables/KDRBTreeControllers.h"
#include "engine/tables/KDRBTreePages.h"

namespace kdr::testutil {

// Keys of KeySize bytes whose first 4 bytes hold a signed integer; only that
// integer is compared. References are 6-byte record IDs. After CutBy(Divisor)
// the keys behave as a column cut in the short key: a compare that may not
// use full keys sees only the integer divided by Divisor (rounded down), so
// keys of one quotient compare equal in nodes, and leaves decide by the whole
// integer.
class TIntKeyRef : public TKDRBTreeKeyRef {
public:
  explicit TIntKeyRef(int32_t KeySize = 4) {
    SetPartCount(1);
    Parts[0].ShortSize = KeySize;
    Parts[0].FullSize = KeySize;
    Parts[0].DataType = bftSignedInt32;
    FShortKeySize = KeySize;
    FFullKeySize = KeySize;
    FReferenceSize = 6;
    FCompareFieldCount = 1;
  }
  void CutBy(int32_t Divisor) {
    FCutDivisor = Divisor;
    FFullKeySize = FShortKeySize + 2;
  }
  int CompareShortKeys(uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2, bool MayUseFullKeys, int32_t,
                       const uint8_t*, const uint8_t*) override {
    ++Compares;
    int32_t a = le::LoadI32(KeyBuffer1), b = le::LoadI32(KeyBuffer2);
    if (FCutDivisor > 0 && !MayUseFullKeys) {
      a = Quotient(a);
      b = Quotient(b);
    }
    return a < b ? -1 : (a > b ? 1 : 0);
  }
  int CompareFullKeys(uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2) override {
    return CompareShortKeys(KeyBuffer1, KeyBuffer2, true, 0, nullptr, nullptr);
  }
  int64_t Compares = 0;

private:
  int32_t Quotient(int32_t Value) const {
    return Value >= 0 ? Value / FCutDivisor : -((-(Value + 1)) / FCutDivisor) - 1;
  }
  int32_t FCutDivisor = 0;  // 0: no cut
};

// One leaf entry as the model sees it: key, then record ID.
struct TEntry {
  int32_t Key = 0;
  TKDRPageItemID RecordID;
  friend bool operator<(const TEntry& a, const TEntry& b) {
    if (a.Key != b.Key) return a.Key < b.Key;
    if (a.RecordID.PageNo != b.RecordID.PageNo) return a.RecordID.PageNo < b.RecordID.PageNo;
    return a.RecordID.PageItemNo < b.RecordID.PageItemNo;
  }
  friend bool operator==(const TEntry& a, const TEntry& b) { return a.Key == b.Key && a.RecordID == b.RecordID; }
};

inline void StoreRecordID(uint8_t* Reference, const TKDRPageItemID& RecordID) {
  le::StoreI32(Reference, RecordID.PageNo);
  le::Store16(Reference + 4, RecordID.PageItemNo);
}

inline TKDRPageItemID LoadRecordID(const uint8_t* Reference) {
  return {le::LoadI32(Reference), le::Load16(Reference + 4)};
}

// Stored pages of a memory page manager by page number.
using TPageStore = std::map<int32_t, std::vector<uint8_t>>;

// A page manager whose "file" is a map of page images: pages live in the
// shared page cache and the sessions' dirty lists like any other, and a
// commit writes them into the map.
class TMemoryPageManager : public TKDRPageManager {
public:
  // CacheCapacity: clean pages the shared cache keeps (0: as many as there are).
  explicit TMemoryPageManager(uint16_t PageSize, std::shared_ptr<TPageStore> Store = nullptr,
                              int32_t CacheCapacity = 0)
      : Stored(Store ? std::move(Store) : std::make_shared<TPageStore>()) {
    if (CacheCapacity > 0) FCacheCapacity = CacheCapacity;
    else FCacheCapacity = 1 << 30;
    FPageSize = PageSize;
    FPageHeaderSize = KDRDiskPageHeaderSize;
    FPageDataSize = static_cast<uint16_t>(PageSize - KDRDiskPageHeaderSize);
    FPageCount = Stored->empty() ? 1 : Stored->rbegin()->first + 1;
  }
  void InternalAddPage(TKDRPage* aPage) override {
    aPage->SetPageNo(FPageCount++);
    aPage->AllocPageBuffer();
  }
  void InternalRemovePage(int32_t PageNo) override { Stored->erase(PageNo); }
  bool InternalReadPage(TKDRPage* aPage) override {
    auto it = Stored->find(aPage->GetPageNo());
    if (it == Stored->end()) return false;
    if (!aPage->GetPageBuffer()) aPage->AllocPageBuffer();
    std::memcpy(aPage->GetPageBuffer(), it->second.data(), FPageSize);
    return true;
  }
  void InternalWritePage(TKDRPage* aPage) override {
    (*Stored)[aPage->GetPageNo()].assign(aPage->GetPageBuffer(), aPage->GetPageBuffer() + FPageSize);
  }
  // Page numbers session 0 has removed since its last commit.
  std::vector<int32_t> RemovedPages() const {
    const TKDRSessionPageInfo* session = FindSession(0);
    if (!session) return {};
    const auto& removed = session->RemovedPageNumbers;
    return std::vector<int32_t>(removed.Items.begin(), removed.Items.begin() + removed.ItemCount);
  }

  std::shared_ptr<TPageStore> Stored;
};

// A page of the cache taken for editing its bytes in place, handed back on
// leaving scope.
class TRawPage {
public:
  TRawPage(TKDRPageManager& PageManager, int32_t PageNo)
      : FPageManager(PageManager), FPage(PageManager.GetPage(0, PageNo, KDRAnyPageType, false)) {}
  ~TRawPage() { FPageManager.PutPage(FPage); }
  TRawPage(const TRawPage&) = delete;
  TRawPage& operator=(const TRawPage&) = delete;
  TKDRPage* operator->() const { return FPage; }
  uint8_t* Data() const { return FPage->GetPageData(); }

private:
  TKDRPageManager& FPageManager;
  TKDRPage* FPage;
};

// The native code of the engine error Action raised, 0 when none.
inline int32_t NativeCode(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const EKDRException& e) {
    return e.NativeError;
  }
  return 0;
}

// A record-index-shaped tree over integer keys in an in-memory page store.
class TIntTree {
public:
  explicit TIntTree(uint16_t PageSize, int32_t KeySize = 4, int32_t CacheCapacity = 0)
      : PageManager(PageSize, nullptr, CacheCapacity), KeyRef(KeySize) {
    TKDRBTreePagePtr root = TKDRBTreePage::AddIndexPage(&PageManager, &KeyRef, 0);
    root->InitAsRoot();
    root->SetIsDirty(true);
    RootPageNo = root->GetPageNo();
  }
  // The tree stored by Other, read afresh through a page manager of its own.
  TIntTree(const TIntTree& Other, int32_t KeySize)
      : PageManager(Other.PageManager.GetPageSize(), Other.PageManager.Stored),
        KeyRef(KeySize),
        RootPageNo(Other.RootPageNo) {}
  void Commit() { PageManager.ApplyChanges(0); }

  TKDRBTreePagePtr Page(int32_t PageNo) { return TKDRBTreePage::GetIndexPage(&PageManager, &KeyRef, 0, PageNo); }
  TKDRBTreePagePtr Root() { return Page(RootPageNo); }

  std::vector<uint8_t> Key(int32_t Value) const {
    std::vector<uint8_t> key(static_cast<size_t>(KeyRef.GetShortKeySize()), 0);
    le::StoreI32(key.data(), Value);
    return key;
  }
  void Insert(const TEntry& Entry) {
    auto key = Key(Entry.Key);
    uint8_t reference[6];
    StoreRecordID(reference, Entry.RecordID);
    TKDRKeyPath path;
    Root()->InsertLeafEntry(0, key.data(), reference, path);
  }
  bool Delete(const TEntry& Entry) {
    auto key = Key(Entry.Key);
    uint8_t reference[6];
    StoreRecordID(reference, Entry.RecordID);
    TKDRKeyPath path;
    return Root()->DeleteLeafEntry(0, key.data(), reference, path);
  }
  bool Find(const TEntry& Entry, TKDRKeyPath& Path) {
    auto key = Key(Entry.Key);
    uint8_t reference[6];
    StoreRecordID(reference, Entry.RecordID);
    Path.Clear();
    return Root()->FindEntry(0, key.data(), reference, Path);
  }
  // The entry a path names.
  TEntry EntryAt(const TKDRKeyPath& Path) {
    const TKDRKeyPathItem& item = Path.LastItem();
    TKDRBTreePagePtr page = Page(item.PageNo);
    return {le::LoadI32(page->GetPKey(item.EntryNo)), LoadRecordID(page->GetPReference(item.EntryNo))};
  }
  bool FindByCondition(bool First, int32_t Value, TKDRSearchCondition Operator, TEntry& Found) {
    auto key = Key(Value);
    TKDRKeyPath path;
    if (!Root()->FindByCondition(0, First, key.data(), Operator, path)) return false;
    Found = EntryAt(path);
    return true;
  }
  // Page numbers per level, root first, each level left to right as reached
  // through the parents.
  std::vector<std::vector<int32_t>> LevelsByParents() {
    std::vector<std::vector<int32_t>> levels{{RootPageNo}};
    for (;;) {
      std::vector<int32_t> next;
      bool leaves = false;
      for (int32_t no : levels.back()) {
        TKDRBTreePagePtr page = Page(no);
        if (page->GetIsLeaf()) {
          leaves = true;
          continue;
        }
        for (int32_t i = 0; i < page->GetEntryCount(); ++i) next.push_back(page->GetChildPageNo(i));
      }
      if (leaves) break;
      levels.push_back(next);
    }
    return levels;
  }
  // Levels on the leftmost path.
  int32_t Depth() {
    int32_t depth = 1;
    for (TKDRBTreePagePtr page = Root(); !page->GetIsLeaf(); ++depth) page = Page(page->GetChildPageNo(0));
    return depth;
  }
  std::vector<TEntry> LeafEntries() {
    std::vector<TEntry> entries;
    const auto levels = LevelsByParents();
    for (int32_t no : levels.back()) {
      TKDRBTreePagePtr page = Page(no);
      for (int32_t i = 0; i < page->GetEntryCount(); ++i)
        entries.push_back({le::LoadI32(page->GetPKey(i)), LoadRecordID(page->GetPReference(i))});
    }
    return entries;
  }

  // The whole tree against Model (entries in order). Every page but the root
  // holds entries; all leaves lie on one level; each level is chained left to
  // right across parents exactly in the order the parents name its pages;
  // every separator lies between the largest key left of it and the smallest
  // key of its child; the entries in leaf order equal Model; every page ever
  // added is either in the tree or removed.
  void CheckTree(const std::vector<TEntry>& Model) {
    auto levels = LevelsByParents();
    std::set<int32_t> reachable;
    for (size_t depth = 0; depth < levels.size(); ++depth) {
      const auto& level = levels[depth];
      for (size_t i = 0; i < level.size(); ++i) {
        ASSERT_TRUE(reachable.insert(level[i]).second) << "page " << level[i] << " reached twice";
        TKDRBTreePagePtr page = Page(level[i]);
        ASSERT_EQ(page->GetIsRoot(), depth == 0) << "page " << level[i];
        ASSERT_EQ(page->GetIsLeaf(), depth + 1 == levels.size()) << "page " << level[i];
        ASSERT_EQ(page->GetKeyPrefixSize(), KeyRef.GetShortKeySize());
        if (depth > 0) {
          ASSERT_GT(page->GetEntryCount(), 0) << "empty page " << level[i];
        }
        ASSERT_FALSE(page->IsOverflow());
        ASSERT_EQ(page->GetLeftPageNo(), i == 0 ? -1 : level[i - 1]) << "left link of " << level[i];
        ASSERT_EQ(page->GetRightPageNo(), i + 1 == level.size() ? -1 : level[i + 1]) << "right link of " << level[i];
      }
    }
    // Separators against the subtrees' real keys.
    for (size_t depth = 0; depth + 1 < levels.size(); ++depth) {
      for (int32_t no : levels[depth]) {
        TKDRBTreePagePtr page = Page(no);
        for (int32_t i = 1; i < page->GetEntryCount(); ++i) {
          const int32_t separator = le::LoadI32(page->GetPKey(i));
          auto [lo, hi] = SubtreeRange(page->GetChildPageNo(i));
          auto [leftLo, leftHi] = SubtreeRange(page->GetChildPageNo(i - 1));
          ASSERT_LE(separator, lo) << "separator " << i << " of page " << no;
          ASSERT_GE(separator, leftHi) << "separator " << i << " of page " << no;
        }
      }
    }
    const auto entries = LeafEntries();
    ASSERT_EQ(entries.size(), Model.size());
    for (size_t i = 0; i < entries.size(); ++i) ASSERT_EQ(entries[i], Model[i]) << "leaf entry " << i;
    // The tree's own check agrees.
    {
      TKDRKeyPath path;
      Root()->CheckIntegrity(0, path);
    }
    // The commit finds every page handed back; afterwards exactly the pages
    // of the tree are stored.
    Commit();
    std::set<int32_t> stored;
    for (const auto& [no, image] : *PageManager.Stored) stored.insert(no);
    ASSERT_EQ(stored, reachable);
  }

  // Smallest and largest key below a page.
  std::pair<int32_t, int32_t> SubtreeRange(int32_t PageNo) {
    TKDRBTreePagePtr page = Page(PageNo);
    std::vector<uint8_t> first(static_cast<size_t>(KeyRef.GetShortKeySize())), last(first.size());
    page->GetFirstKey(0, first.data());
    page->GetLastKey(0, last.data());
    return {le::LoadI32(first.data()), le::LoadI32(last.data())};
  }

  TMemoryPageManager PageManager;
  TIntKeyRef KeyRef;
  int32_t RootPageNo = -1;
};

}  // namespace kdr::testutil
