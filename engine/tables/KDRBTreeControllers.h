// The B-tree algorithms of one index page: search inside the page, descent
// from the root, insertion with splits, deletion with merges and root
// collapse, positioning by a search condition and the integrity check, once
// for leaf pages (entries point to what is indexed) and once for node pages
// (entries point to child pages).
//
// The controllers hold nothing but their page: each index page object has
// one of each kind by value (KDRBTreePages.h), so taking a page makes no
// controller objects. Their forwarders to the page are defined inline with
// the page class.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/KDRBaseConditions.h"
#include "engine/tables/KDRBTreeKeys.h"

namespace kdr {

class TKDRBTreePage;

// Hands a page back to the page manager and frees its object.
struct TKDRBTreePageRelease {
  void operator()(TKDRBTreePage* Page) const noexcept;
};
// A page taken from the cache; handed back when the pointer lets go of it.
using TKDRBTreePagePtr = std::unique_ptr<TKDRBTreePage, TKDRBTreePageRelease>;

class TKDRBTreePageController {
public:
  // aPage: the page worked on, not owned.
  explicit TKDRBTreePageController(TKDRBTreePage* aPage) : FPage(aPage) {}
  virtual ~TKDRBTreePageController() = default;
  TKDRBTreePageController(const TKDRBTreePageController&) = delete;
  TKDRBTreePageController& operator=(const TKDRBTreePageController&) = delete;

  TKDRBTreeKeyRef* GetKeyRef() const;
  uint8_t* GetPKey(int32_t Position) const;
  uint8_t* GetPReference(int32_t Position) const;

  virtual int CompareReferenceWithEntry(bool MayUseFullKeys, int32_t SessionID, uint8_t* Key,
                                        const uint8_t* Reference, int32_t Position) = 0;
  virtual void InsertLeafEntry(int32_t SessionID, uint8_t* Key, const uint8_t* Reference, TKDRKeyPath& KeyPath) = 0;
  virtual bool DeleteLeafEntry(int32_t SessionID, uint8_t* Key, const uint8_t* Reference, TKDRKeyPath& KeyPath) = 0;
  virtual void FreeAllPages(int32_t SessionID, bool KeepRootPage) = 0;
  virtual void CheckIntegrity(int32_t SessionID, TKDRKeyPath& KeyPath) = 0;
  virtual bool FindEntry(int32_t SessionID, uint8_t* Key, const uint8_t* Reference, TKDRKeyPath& Position) = 0;
  virtual bool GetFirstPosition(int32_t SessionID, TKDRKeyPath& Position) = 0;
  virtual bool GetLastPosition(int32_t SessionID, TKDRKeyPath& Position) = 0;
  virtual bool FindByCondition(int32_t SessionID, bool First, uint8_t* Key, TKDRSearchCondition Operator,
                               TKDRKeyPath& Position) = 0;
  virtual void GetFirstKey(int32_t SessionID, uint8_t* Key) = 0;
  virtual void GetLastKey(int32_t SessionID, uint8_t* Key) = 0;
  virtual void GetFirstEntry(int32_t SessionID, uint8_t* Key, uint8_t* Reference) = 0;
  virtual void GetLastEntry(int32_t SessionID, uint8_t* Key, uint8_t* Reference) = 0;

  // Splits the overflowing page: the root into two new children, any other
  // page into itself and a new right neighbour registered in its parent.
  void Split(int32_t SessionID, TKDRKeyPath& KeyPath);

protected:
  // Search directions of SearchKey.
  static constexpr int DirLeftmost = 0, DirRightmost = 1, DirAny = 2;

  // Binary search from entry Low; Found tells how the result relates to Key.
  int32_t SearchKey(bool MayUseFullKeys, int32_t SessionID, uint8_t* Key, const uint8_t* Reference, int32_t Low,
                    TKDRKeyPathPosition& Found, int Direction);
  int CompareKeyAt(bool MayUseFullKeys, int32_t SessionID, uint8_t* Key, int32_t Position) const;
  int CompareReferenceAt(const uint8_t* Reference, int32_t Position) const;
  void SplitRoot(int32_t SessionID);
  void SplitNonRoot(int32_t SessionID, TKDRKeyPath& KeyPath);
  // After an underflow: merges the page into a same-level neighbour when it
  // fits; true when it did (the page is then freed).
  bool TryMerge(int32_t SessionID, TKDRKeyPath& KeyPath);
  bool MergeWithNeighbour(int32_t SessionID, int32_t PageNo, TKDRKeyPath& KeyPath);
  void MergeIntoLeft(int32_t SessionID, TKDRBTreePage& L, TKDRKeyPath& KeyPath);
  void MergeIntoRight(int32_t SessionID, TKDRBTreePage& R, TKDRKeyPath& KeyPath);
  // The first key of this page's subtree (a leaf's entry 0, a node's first leaf entry).
  void CopySubtreeFirstKey(int32_t SessionID, uint8_t* Key);

  TKDRBTreePage* FPage;  // not owned
};

class TKDRBTreeLeafController : public TKDRBTreePageController {
public:
  using TKDRBTreePageController::TKDRBTreePageController;

  int CompareReferenceWithEntry(bool MayUseFullKeys, int32_t SessionID, uint8_t* Key, const uint8_t* Reference,
                                int32_t Position) override;
  void InsertLeafEntry(int32_t SessionID, uint8_t* Key, const uint8_t* Reference, TKDRKeyPath& KeyPath) override;
  bool DeleteLeafEntry(int32_t SessionID, uint8_t* Key, const uint8_t* Reference, TKDRKeyPath& KeyPath) override;
  void FreeAllPages(int32_t SessionID, bool KeepRootPage) override;
  void CheckIntegrity(int32_t SessionID, TKDRKeyPath& KeyPath) override;
  bool FindEntry(int32_t SessionID, uint8_t* Key, const uint8_t* Reference, TKDRKeyPath& Position) override;
  bool GetFirstPosition(int32_t SessionID, TKDRKeyPath& Position) override;
  bool GetLastPosition(int32_t SessionID, TKDRKeyPath& Position) override;
  bool FindByCondition(int32_t SessionID, bool First, uint8_t* Key, TKDRSearchCondition Operator,
                       TKDRKeyPath& Position) override;
  void GetFirstKey(int32_t SessionID, uint8_t* Key) override;
  void GetLastKey(int32_t SessionID, uint8_t* Key) override;
  void GetFirstEntry(int32_t SessionID, uint8_t* Key, uint8_t* Reference) override;
  void GetLastEntry(int32_t SessionID, uint8_t* Key, uint8_t* Reference) override;

private:
  bool FindExactEntry(int32_t SessionID, uint8_t* Key, const uint8_t* Reference, int32_t& Pos);
  // 20028 when an entry inserted at Pos, the first or last place of this
  // leaf, would not lie between the entries of the neighbouring leaves.
  void CheckPlaceAmongNeighbours(int32_t SessionID, uint8_t* Key, const uint8_t* Reference, int32_t Pos);
  bool FindFirstByCondition(int32_t SessionID, uint8_t* Key, TKDRSearchCondition Operator, int32_t& Pos);
  bool FindLastByCondition(int32_t SessionID, uint8_t* Key, TKDRSearchCondition Operator, int32_t& Pos);
  // Raises 20025 "Index error: page is empty" on a page without entries.
  void CheckNotEmpty() const;
};

class TKDRBTreeNodeController : public TKDRBTreePageController {
public:
  using TKDRBTreePageController::TKDRBTreePageController;

  int CompareReferenceWithEntry(bool MayUseFullKeys, int32_t SessionID, uint8_t* Key, const uint8_t* Reference,
                                int32_t Position) override;
  void InsertLeafEntry(int32_t SessionID, uint8_t* Key, const uint8_t* Reference, TKDRKeyPath& KeyPath) override;
  bool DeleteLeafEntry(int32_t SessionID, uint8_t* Key, const uint8_t* Reference, TKDRKeyPath& KeyPath) override;
  void FreeAllPages(int32_t SessionID, bool KeepRootPage) override;
  void CheckIntegrity(int32_t SessionID, TKDRKeyPath& KeyPath) override;
  bool FindEntry(int32_t SessionID, uint8_t* Key, const uint8_t* Reference, TKDRKeyPath& Position) override;
  bool GetFirstPosition(int32_t SessionID, TKDRKeyPath& Position) override;
  bool GetLastPosition(int32_t SessionID, TKDRKeyPath& Position) override;
  bool FindByCondition(int32_t SessionID, bool First, uint8_t* Key, TKDRSearchCondition Operator,
                       TKDRKeyPath& Position) override;
  void GetFirstKey(int32_t SessionID, uint8_t* Key) override;
  void GetLastKey(int32_t SessionID, uint8_t* Key) override;
  void GetFirstEntry(int32_t SessionID, uint8_t* Key, uint8_t* Reference) override;
  void GetLastEntry(int32_t SessionID, uint8_t* Key, uint8_t* Reference) override;

  // Inserts the entry of a new child behind the entry named by the path's
  // current item, splitting the page when it overflows.
  void InsertNodeEntry(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference, TKDRKeyPath& KeyPath);
  // Deletes the entry named by the path's current item (a child merged into
  // its left or right neighbour), repairing the ancestors' separators first.
  // MovedFirstKey: the first key of the entries that moved, used where the
  // entry's own key bytes are not kept (entry 0). EntriesMoved false: the
  // child was empty, no separator needs repair.
  void DeleteNodeEntry(int32_t SessionID, TKDRKeyPath& KeyPath, bool MergeWithLeft,
                       const uint8_t* MovedFirstKey = nullptr, bool EntriesMoved = true);

private:
  // Candidate children Lo .. Hi for Key and Operator; false when none.
  bool GetChildRange(int32_t SessionID, uint8_t* Key, TKDRSearchCondition Operator, int32_t& Lo, int32_t& Hi);
  bool FindEntryInChildren(int32_t SessionID, uint8_t* Key, const uint8_t* Reference, int32_t Lo, int32_t Hi,
                           TKDRKeyPath& Position);
  bool FindByConditionInChildren(int32_t SessionID, bool First, uint8_t* Key, TKDRSearchCondition Operator,
                                 int32_t Lo, int32_t Hi, TKDRKeyPath& Position);
  void CollapseRoot(int32_t SessionID);
  // The child page of entry Position.
  TKDRBTreePagePtr OpenChild(int32_t SessionID, int32_t Position) const;
};

}  // namespace kdr
