// Subtree counts of a B-tree, made from its pages and kept in memory.
#include "engine/tables/KDRBTreeCounts.h"

#include <algorithm>

#include "engine/foundation/KDRExcept.h"

namespace kdr {

// Answers position questions about a B-tree from a map of page number to subtree total that is
// filled on demand. FindLeaf, Total, CountBefore and CountBeforeEntry call Validate first, which
// may empty the map, and then Node, which recurses into a page's children, so the first question
// at a root reads the whole tree and later ones are map lookups. Node also records each child's
// parent in FParents, and Forget climbs those links to drop a page with its ancestors. TChange
// gathers touched pages through the observer and has them forgotten when the outermost change
// ends.
TKDRBTreeCounts::TKDRBTreeCounts(TKDRPageManager* PageManager, TKDRBTreeKeyRef* KeyRef, TLeafTotal LeafTotal,
                                 int32_t DamageCode)
    : LPageManager(PageManager), LKeyRef(KeyRef), FLeafTotal(std::move(LeafTotal)), FDamageCode(DamageCode) {}

// FLeafTotal stays empty here. A set FEntryCount is what makes Node count entry by entry and lets
// FindEntry and CountBeforeEntry answer; after the other constructor both return false.
TKDRBTreeCounts::TKDRBTreeCounts(TKDRPageManager* PageManager, TKDRBTreeKeyRef* KeyRef, TEntryCount EntryCount,
                                 int32_t DamageCode)
    : LPageManager(PageManager), LKeyRef(KeyRef), FEntryCount(std::move(EntryCount)), FDamageCode(DamageCode) {}

void TKDRBTreeCounts::Clear() {
  // FTouched and FChangeDepth are left alone, so clearing in the middle of a change does not end
  // it.
  FNodes.clear();
  FParents.clear();
  FValid = false;
}

void TKDRBTreeCounts::Validate(int32_t SessionID) {
  const uint64_t foreign = LPageManager->GetForeignChangeCount(SessionID);
  if (FValid && FSessionID == SessionID && FForeignChanges == foreign) return;
  Clear();
  // An empty map is already valid: Node fills it page by page for this session and this change
  // count.
  FValid = true;
  FSessionID = SessionID;
  FForeignChanges = foreign;
}

const TKDRBTreeCounts::TNode& TKDRBTreeCounts::Node(int32_t SessionID, int32_t PageNo, int32_t Depth) {
  if (auto it = FNodes.find(PageNo); it != FNodes.end()) return it->second;
  // A path of a tree has at most MaxLevels pages; a deeper descent goes round a loop.
  if (Depth >= TKDRKeyPath::MaxLevels) throw EKDRException(FDamageCode, "Index error: invalid page number");
  TNode node;
  {
    TKDRBTreePagePtr page = TKDRBTreePage::GetIndexPage(LPageManager, LKeyRef, SessionID, PageNo);
    node.IsLeaf = page->GetIsLeaf();
    if (node.IsLeaf && FEntryCount) {
      node.Before.resize(static_cast<size_t>(page->GetEntryCount()));
      node.Children.resize(node.Before.size());
      for (size_t i = 0; i < node.Before.size(); ++i) {
        const TEntryItems entry = FEntryCount(*page, static_cast<int32_t>(i));
        // Counts 3, 0 and 4 give Before 0, 3, 3 and Total 7; an entry without items shares its
        // start with the next one.
        node.Before[i] = node.Total;
        node.Total += entry.Count;
        node.Children[i] = entry.Value;
      }
      return FNodes.emplace(PageNo, std::move(node)).first->second;
    }
    if (node.IsLeaf) {
      node.Total = FLeafTotal(*page);
    } else {
      node.Children.resize(static_cast<size_t>(page->GetEntryCount()));
      for (size_t i = 0; i < node.Children.size(); ++i) node.Children[i] = page->GetChildPageNo(static_cast<int32_t>(i));
    }
  }
  // The children are counted after the page is handed back, so that a
  // descent holds one page at a time.
  node.Before.reserve(node.Children.size());
  for (int32_t child : node.Children) {
    node.Before.push_back(node.Total);
    // A page enters FNodes only after its children, so a loop among the pages is not cut short by
    // the lookup above and runs into the depth check.
    node.Total += Node(SessionID, child, Depth + 1).Total;
    FParents[child] = PageNo;
  }
  // References to elements of an unordered_map survive later inserts, so a caller may hold the
  // result until the page is forgotten or the map is cleared.
  return FNodes.emplace(PageNo, std::move(node)).first->second;
}

bool TKDRBTreeCounts::FindLeaf(int32_t SessionID, int32_t RootPageNo, int64_t Index, int32_t& LeafPageNo,
                               int64_t& Before) {
  Validate(SessionID);
  if (Index < 0) return false;
  int32_t pageNo = RootPageNo;
  Before = 0;
  for (int32_t depth = 0; depth < TKDRKeyPath::MaxLevels; ++depth) {
    const TNode& node = Node(SessionID, pageNo, 0);
    // A node without children has Total 0 and ends here, so the search below has at least one
    // running sum to work on.
    if (Index >= node.Total) return false;
    if (node.IsLeaf) {
      LeafPageNo = pageNo;
      return true;
    }
    // The last child whose items start at or before Index; children without
    // items are passed over.
    const auto at = std::upper_bound(node.Before.begin(), node.Before.end(), Index) - 1;
    // With Before 0, 5, 5, 9 and Index 5, upper_bound stops at the 9 and the step back gives child
    // 2, past the empty child 1; the descent goes on with Index 0. The first running sum is 0 and
    // Index is not negative, so the step back stays inside the vector.
    const size_t child = static_cast<size_t>(at - node.Before.begin());
    Before += *at;
    Index -= *at;
    pageNo = node.Children[child];
  }
  throw EKDRException(FDamageCode, "Index error: invalid page number");
}

bool TKDRBTreeCounts::FindEntry(int32_t SessionID, int32_t RootPageNo, int64_t Index, int32_t& LeafPageNo,
                                int32_t& EntryNo, int32_t& Value, int64_t& Before) {
  if (!FEntryCount || !FindLeaf(SessionID, RootPageNo, Index, LeafPageNo, Before)) return false;
  const TNode& leaf = FNodes.at(LeafPageNo);
  // As in a node: the last entry whose items start at or before Index, past
  // entries without items. FindLeaf found Index below the leaf's total, so
  // the leaf has such an entry.
  const int64_t inLeaf = Index - Before;
  const auto at = std::upper_bound(leaf.Before.begin(), leaf.Before.end(), inLeaf) - 1;
  EntryNo = static_cast<int32_t>(at - leaf.Before.begin());
  Value = leaf.Children[static_cast<size_t>(EntryNo)];
  Before += *at;
  return true;
}

bool TKDRBTreeCounts::CountBeforeEntry(int32_t SessionID, int32_t LeafPageNo, int32_t EntryNo, int64_t& Before) {
  if (!FEntryCount || EntryNo < 0) return false;
  Validate(SessionID);
  const TNode& leaf = Node(SessionID, LeafPageNo, 0);
  if (!leaf.IsLeaf) return false;
  const auto entry = static_cast<size_t>(EntryNo);
  if (entry > leaf.Before.size()) return false;
  // An entry number equal to the entry count asks for the whole leaf: counts 3, 0 and 4 give 7 for
  // entry 3.
  Before = entry == leaf.Before.size() ? leaf.Total : leaf.Before[entry];
  return true;
}

int64_t TKDRBTreeCounts::Total(int32_t SessionID, int32_t RootPageNo) {
  Validate(SessionID);
  return Node(SessionID, RootPageNo, 0).Total;
}

bool TKDRBTreeCounts::CountBefore(int32_t SessionID, const TKDRKeyPath& Path, int64_t& Before) {
  Validate(SessionID);
  Before = 0;
  for (int32_t level = 0; level + 1 < Path.Count; ++level) {
    const TKDRKeyPathItem& item = Path.Items[static_cast<size_t>(level)];
    const TNode& node = Node(SessionID, item.PageNo, 0);
    const auto entry = static_cast<size_t>(item.EntryNo);
    // A path taken before the tree changed can name another child than the counted one, and the
    // sum would then belong to a different leaf.
    if (node.IsLeaf || item.EntryNo < 0 || entry >= node.Children.size() ||
        node.Children[entry] != Path.Items[static_cast<size_t>(level + 1)].PageNo)
      return false;
    Before += node.Before[entry];
  }
  // A path of one level is a root that is itself a leaf: true, with nothing before it. An empty
  // path gives false.
  return Path.Count > 0;
}

void TKDRBTreeCounts::Forget(int32_t PageNo) {
  // Bounded like a descent: parent links of a damaged tree may form a loop.
  for (int32_t depth = 0; depth <= TKDRKeyPath::MaxLevels; ++depth) {
    // The links are erased on the way up. A second touched page below the same node stops at that
    // node, whose ancestors the first one has already dropped.
    FNodes.erase(PageNo);
    const auto parent = FParents.find(PageNo);
    if (parent == FParents.end()) return;
    PageNo = parent->second;
    FParents.erase(parent);
  }
}

// Forgetting waits for the end of the change, so a page that is counted again half way through is
// dropped too. Duplicates do no harm.
void TKDRBTreeCounts::PageTouched(int32_t PageNo) { FTouched.push_back(PageNo); }

TKDRBTreeCounts::TChange::TChange(TKDRBTreeCounts& Counts)
    : FCounts(Counts), FKeyRef(Counts.LKeyRef), FPriorObserver(FKeyRef ? FKeyRef->GetPageObserver() : nullptr) {
  // Only the outermost change installs the observer. The key reference is remembered, so the prior
  // observer goes back to the same one even if SetKeyRef is called meanwhile.
  if (FCounts.FChangeDepth++ == 0 && FKeyRef) FKeyRef->SetPageObserver(&FCounts);
}

TKDRBTreeCounts::TChange::~TChange() {
  if (--FCounts.FChangeDepth > 0) return;
  if (FKeyRef) FKeyRef->SetPageObserver(FPriorObserver);
  for (int32_t pageNo : FCounts.FTouched) FCounts.Forget(pageNo);
  FCounts.FTouched.clear();
}

}  // namespace kdr
