// KDRBTreeCounts: how much each page of one B-tree holds in its subtree,
// kept in memory beside the tree, so that the n-th item of the tree is found
// by one descent from the root and an item's number by summing along its
// path, instead of by walking the leaf level. Nothing of it is stored: the
// pages keep their format, and the counts are made again from them whenever
// they may be out of date.
//
// A leaf's total is what the tree's owner counts on it (its entries, or the
// sum of the counts its entries carry); a node's total is the sum of its
// children's, kept with the children's page numbers and the running sum in
// front of each child.
//
// The counts hold for one session's view of the pages:
// - Validate drops them when another session asks or when the page manager
//   reports that what the session sees may have changed by others (another
//   session's commit, a rollback);
// - a change of the tree runs inside a TChange: every page the change touches
//   is forgotten together with the nodes above it, so the counts follow this
//   process's own changes at the cost of the pages changed;
// - the owner calls Clear when another process may have changed the tree.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "engine/tables/KDRBTreeKeys.h"
#include "engine/tables/KDRBTreePages.h"

namespace kdr {

class TKDRBTreeCounts final : public TKDRBTreePageObserver {
public:
  // What a leaf page holds.
  using TLeafTotal = std::function<int64_t(const TKDRBTreePage& Leaf)>;
  // What one entry of a leaf page holds, and the number the entry names
  // (for an index of pages, the page it counts).
  struct TEntryItems {
    int64_t Count = 0;
    int32_t Value = 0;
  };
  using TEntryCount = std::function<TEntryItems(const TKDRBTreePage& Leaf, int32_t EntryNo)>;

  // PageManager and KeyRef: the tree's, not owned. DamageCode is raised
  // ("Index error: invalid page number") for a tree deeper than a key path
  // can be, as a loop among its pages makes it.
  TKDRBTreeCounts(TKDRPageManager* PageManager, TKDRBTreeKeyRef* KeyRef, TLeafTotal LeafTotal, int32_t DamageCode);
  // Counts of a tree whose leaf entries carry counts of their own: a leaf's
  // total is the sum of its entries', and the running sum in front of each
  // entry is kept too, so that the entry of an item is found by a binary
  // search instead of a walk along the leaf; the number each entry names is
  // kept beside it, so that finding an item reads no page of a counted leaf.
  TKDRBTreeCounts(TKDRPageManager* PageManager, TKDRBTreeKeyRef* KeyRef, TEntryCount EntryCount, int32_t DamageCode);
  TKDRBTreeCounts(const TKDRBTreeCounts&) = delete;
  TKDRBTreeCounts& operator=(const TKDRBTreeCounts&) = delete;

  // The key reference changes when an index is opened or created again.
  void SetKeyRef(TKDRBTreeKeyRef* KeyRef) { LKeyRef = KeyRef; }

  // Keeps the counts only when they were made for this session and the page
  // manager's count of changes by others for it is unchanged.
  void Validate(int32_t SessionID);
  void Clear();

  // The leaf that holds item Index (from 0) of the tree below RootPageNo,
  // and how many items lie in the leaves before it. False when the tree
  // holds no more than Index items.
  bool FindLeaf(int32_t SessionID, int32_t RootPageNo, int64_t Index, int32_t& LeafPageNo, int64_t& Before);
  // How many items the tree below RootPageNo holds.
  int64_t Total(int32_t SessionID, int32_t RootPageNo);
  // With entry counts: the leaf entry that holds item Index (from 0), the
  // number it names, and how many items lie in the entries before it, in
  // its leaf and the leaves before. False when the tree holds no more than
  // Index items.
  bool FindEntry(int32_t SessionID, int32_t RootPageNo, int64_t Index, int32_t& LeafPageNo, int32_t& EntryNo,
                 int32_t& Value, int64_t& Before);
  // With entry counts: how many items lie in the entries of leaf LeafPageNo
  // before entry EntryNo (from 0, at most its entry count). False when the
  // page is no leaf or has no such entry.
  bool CountBeforeEntry(int32_t SessionID, int32_t LeafPageNo, int32_t EntryNo, int64_t& Before);
  // How many items lie in the leaves before the leaf a key path names
  // (every level but the last is a node level). False when the path does
  // not follow the counted tree.
  bool CountBefore(int32_t SessionID, const TKDRKeyPath& Path, int64_t& Before);

  // The pages a change of the tree touches are forgotten, with the nodes
  // above them, when the outermost change ends (also by an exception).
  class TChange {
  public:
    explicit TChange(TKDRBTreeCounts& Counts);
    ~TChange();
    TChange(const TChange&) = delete;
    TChange& operator=(const TChange&) = delete;

  private:
    TKDRBTreeCounts& FCounts;
    TKDRBTreeKeyRef* FKeyRef;  // watched, not owned
    TKDRBTreePageObserver* FPriorObserver;
  };

  void PageTouched(int32_t PageNo) override;

  // For tests: whether a page's total is known.
  bool IsCounted(int32_t PageNo) const { return FNodes.count(PageNo) != 0; }

private:
  struct TNode {
    bool IsLeaf = true;
    int64_t Total = 0;
    // Node pages: child page numbers in order. Leaf pages, with entry
    // counts: the number each entry names.
    std::vector<int32_t> Children;
    // Node pages: items in the children before each. Leaf pages, with entry
    // counts: items in the entries before each.
    std::vector<int64_t> Before;
  };

  // The page's counts, reading the pages below it that are not counted yet.
  const TNode& Node(int32_t SessionID, int32_t PageNo, int32_t Depth);
  // Forgets a page and every counted node above it.
  void Forget(int32_t PageNo);

  TKDRPageManager* LPageManager;  // not owned
  TKDRBTreeKeyRef* LKeyRef;       // not owned
  TLeafTotal FLeafTotal;
  TEntryCount FEntryCount;  // set for trees whose entries carry counts
  int32_t FDamageCode;
  std::unordered_map<int32_t, TNode> FNodes;
  std::unordered_map<int32_t, int32_t> FParents;  // counted child -> its node
  bool FValid = false;
  int32_t FSessionID = 0;
  uint64_t FForeignChanges = 0;
  int32_t FChangeDepth = 0;
  std::vector<int32_t> FTouched;
};

// Runs Change, a change of the tree Counts keeps counts of, inside a TChange;
// without counts (nullptr) it just runs it.
template <class F>
void KDRChangeCountedTree(TKDRBTreeCounts* Counts, F&& Change) {
  if (!Counts) {
    Change();
    return;
  }
  TKDRBTreeCounts::TChange change(*Counts);
  Change();
}

}  // namespace kdr
