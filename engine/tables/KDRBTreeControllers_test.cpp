// Tests of the B-tree algorithms: splits, merges across parents, root
// collapse, duplicates, positioning by condition, damaged trees, and a
// randomized run against std::multimap with a structural check after every
// batch. QBX_BTREE_RANDOM_OPS sets the number of random operations.
#include "engine/tables/KDRBTreeControllers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include "engine/tables/KDRBTreeTestUtil.h"

namespace kdr {
namespace {

using testutil::NativeCode;
using testutil::TEntry;
using testutil::TIntTree;
using testutil::TRawPage;

// 138-byte pages: 98 data bytes, 8 leaf entries (10 bytes) or 10 node entries
// (8 bytes) of 4-byte keys; a page underflows below 4 entries and two pages
// merge when they hold at most 7 entries together.
constexpr uint16_t SmallPage = 138;

std::vector<TEntry> Ascending(int32_t Count, int32_t Step = 10) {
  std::vector<TEntry> entries;
  for (int32_t i = 0; i < Count; ++i) entries.push_back({i * Step, {i, 0}});
  return entries;
}

TEST(KDRBTreeControllers, TheFullRootLeafOfTheExampleSizesSplitsUnderANewRootNode) {
  TIntTree tree(4096, 5);
  std::vector<TEntry> model;
  for (int32_t i = 0; i < 367; ++i) {
    model.push_back({i, {1, static_cast<uint16_t>(i)}});
    tree.Insert(model.back());
  }
  ASSERT_TRUE(tree.Root()->GetIsLeaf());
  ASSERT_EQ(tree.Root()->GetEntryCount(), 367);
  model.push_back({367, {1, 367}});
  tree.Insert(model.back());
  TKDRBTreePagePtr root = tree.Root();
  EXPECT_EQ(root->GetPageNo(), tree.RootPageNo);
  EXPECT_TRUE(root->GetIsRoot());
  EXPECT_FALSE(root->GetIsLeaf());
  ASSERT_EQ(root->GetEntryCount(), 2);
  for (int b = 0; b < 5; ++b) EXPECT_EQ(root->GetPKey(0)[b], 0);
  TKDRBTreePagePtr left = tree.Page(root->GetChildPageNo(0)), right = tree.Page(root->GetChildPageNo(1));
  EXPECT_EQ(left->GetEntryCount(), 184);
  EXPECT_EQ(right->GetEntryCount(), 184);
  EXPECT_EQ(le::LoadI32(root->GetPKey(1)), 184);
  EXPECT_EQ(left->GetRightPageNo(), right->GetPageNo());
  EXPECT_EQ(right->GetLeftPageNo(), left->GetPageNo());
  EXPECT_EQ(left->GetLeftPageNo(), -1);
  EXPECT_EQ(right->GetRightPageNo(), -1);
  EXPECT_FALSE(left->GetIsRoot());
  EXPECT_EQ(left->GetKeyPrefixSize(), 5);
  left.reset();
  right.reset();
  root.reset();
  tree.CheckTree(model);
}

TEST(KDRBTreeControllers, InsertingIntoAnEmptyTreeFillsTheRootLeafAndGivesThePath) {
  TIntTree tree(SmallPage);
  auto key = tree.Key(5);
  uint8_t reference[6];
  testutil::StoreRecordID(reference, {3, 1});
  TKDRKeyPath path;
  tree.Root()->InsertLeafEntry(0, key.data(), reference, path);
  ASSERT_EQ(path.Count, 1);
  EXPECT_EQ(path.Items[0].PageNo, tree.RootPageNo);
  EXPECT_EQ(path.Items[0].EntryNo, 0);
  EXPECT_EQ(path.Items[0].EntryCount, 1);
  TEntry found;
  EXPECT_TRUE(tree.FindByCondition(true, 5, TKDRSearchCondition::scEqual, found));
  EXPECT_EQ(found, (TEntry{5, {3, 1}}));
}

TEST(KDRBTreeControllers, DuplicatesLieInRecordIDOrderAndDeleteRemovesExactlyOne) {
  TIntTree tree(SmallPage);
  std::vector<TEntry> model;
  // 40 duplicates of one key inserted in scrambled record-ID order, spread over several leaves.
  std::mt19937 random(7);
  std::vector<uint16_t> items(40);
  for (uint16_t i = 0; i < 40; ++i) items[i] = i;
  std::shuffle(items.begin(), items.end(), random);
  for (uint16_t item : items) tree.Insert({77, {2, item}});
  for (uint16_t i = 0; i < 40; ++i) model.push_back({77, {2, i}});
  tree.Insert({10, {9, 9}});
  tree.Insert({90, {0, 0}});
  model.insert(model.begin(), TEntry{10, {9, 9}});
  model.push_back({90, {0, 0}});
  tree.CheckTree(model);
  EXPECT_FALSE(tree.Delete({77, {2, 40}}));
  EXPECT_FALSE(tree.Delete({78, {2, 5}}));
  EXPECT_TRUE(tree.Delete({77, {2, 17}}));
  model.erase(std::find(model.begin(), model.end(), TEntry{77, {2, 17}}));
  tree.CheckTree(model);
  TKDRKeyPath path;
  EXPECT_FALSE(tree.Find({77, {2, 17}}, path));
  for (uint16_t i : {0, 16, 18, 39}) {
    ASSERT_TRUE(tree.Find({77, {2, i}}, path)) << i;
    EXPECT_EQ(tree.EntryAt(path), (TEntry{77, {2, i}}));
  }
}

TEST(KDRBTreeControllers, DeletingDownCollapsesTheRootAndLeavesAnEmptyRootLeaf) {
  TIntTree tree(SmallPage);
  std::vector<TEntry> model = Ascending(200);
  for (const TEntry& e : model) tree.Insert(e);
  const size_t depth = tree.LevelsByParents().size();
  ASSERT_GE(depth, 3u);
  tree.CheckTree(model);
  while (!model.empty()) {
    const TEntry victim = model[model.size() / 2];
    ASSERT_TRUE(tree.Delete(victim));
    model.erase(model.begin() + static_cast<std::ptrdiff_t>(model.size() / 2));
    const auto levels = tree.LevelsByParents();
    ASSERT_LE(levels.size(), depth);
    ASSERT_EQ(levels[0][0], tree.RootPageNo);
    if (model.size() % 17 == 0) tree.CheckTree(model);
  }
  tree.CheckTree(model);
  TKDRBTreePagePtr root = tree.Root();
  EXPECT_TRUE(root->GetIsRoot());
  EXPECT_TRUE(root->GetIsLeaf());
  EXPECT_EQ(root->GetEntryCount(), 0);
  EXPECT_EQ(root->GetLeftPageNo(), -1);
  EXPECT_EQ(root->GetRightPageNo(), -1);
  root.reset();
  tree.Commit();
  EXPECT_EQ(tree.PageManager.Stored->size(), 1u);
}

// 45 ascending keys in small pages give a root over two nodes P (leaves 0..4)
// and Q (leaves 5..10), every leaf but the last holding 4 entries.
class KDRBTreeMergeTest : public ::testing::Test {
protected:
  KDRBTreeMergeTest() : tree(SmallPage) {}
  void SetUp() override {
    model = Ascending(45);
    for (const TEntry& e : model) tree.Insert(e);
    levels = tree.LevelsByParents();
    ASSERT_EQ(levels.size(), 3u);
    ASSERT_EQ(levels[1].size(), 2u);
    ASSERT_EQ(levels[2].size(), 11u);
    ASSERT_EQ(tree.Page(levels[1][0])->GetEntryCount(), 5);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(tree.Page(levels[2][i])->GetEntryCount(), 4) << i;
  }
  int32_t KeyAt(int32_t PageNo, int32_t Entry) { return le::LoadI32(tree.Page(PageNo)->GetPKey(Entry)); }
  void Remove(const TEntry& e) {
    ASSERT_TRUE(tree.Delete(e));
    model.erase(std::find(model.begin(), model.end(), e));
  }

  TIntTree tree;
  std::vector<TEntry> model;
  std::vector<std::vector<int32_t>> levels;
};

TEST_F(KDRBTreeMergeTest, AMergeIntoTheLeftCousinRewritesTheRootSeparator) {
  // Leaf 5 is Q's first child; its left neighbour, leaf 4, is P's last.
  const int32_t q = levels[1][1], leaf4 = levels[2][4], leaf5 = levels[2][5];
  const int32_t qEntry1Key = KeyAt(q, 1);
  ASSERT_NE(KeyAt(tree.RootPageNo, 1), qEntry1Key);
  Remove({200, {20, 0}});  // leaf 5 keeps 3 entries and goes into leaf 4
  EXPECT_EQ(tree.Page(leaf4)->GetEntryCount(), 7);
  EXPECT_EQ(tree.Page(leaf4)->GetRightPageNo(), levels[2][6]);
  EXPECT_EQ(tree.PageManager.RemovedPages(), std::vector<int32_t>{leaf5});
  // Q now starts with the old leaf 6, whose separator becomes Q's separator in the root.
  EXPECT_EQ(KeyAt(tree.RootPageNo, 1), qEntry1Key);
  EXPECT_EQ(tree.Page(q)->GetEntryCount(), 5);
  tree.CheckTree(model);
}

TEST_F(KDRBTreeMergeTest, AMergeIntoTheRightCousinRewritesTheRootSeparator) {
  // Leaf 4 is P's last child. Fill its left neighbour, leaf 3, so that leaf 4
  // can only go right, into leaf 5, Q's first child.
  const int32_t p = levels[1][0], leaf3 = levels[2][3], leaf4 = levels[2][4], leaf5 = levels[2][5];
  for (int32_t k : {121, 122, 123, 124}) {
    tree.Insert({k, {k, 1}});
    model.push_back({k, {k, 1}});
  }
  std::sort(model.begin(), model.end());
  ASSERT_EQ(tree.Page(leaf3)->GetEntryCount(), 8);
  const int32_t leaf4Separator = KeyAt(p, 4);
  ASSERT_EQ(leaf4Separator, 160);
  Remove({170, {17, 0}});
  EXPECT_EQ(tree.PageManager.RemovedPages(), std::vector<int32_t>{leaf4});
  EXPECT_EQ(tree.Page(leaf5)->GetEntryCount(), 7);
  EXPECT_EQ(tree.Page(leaf5)->GetLeftPageNo(), leaf3);
  EXPECT_EQ(tree.Page(leaf3)->GetRightPageNo(), leaf5);
  // Leaf 4 was the last entry of P: the separator moves up into the root.
  EXPECT_EQ(KeyAt(tree.RootPageNo, 1), leaf4Separator);
  EXPECT_EQ(tree.Page(p)->GetEntryCount(), 4);
  tree.CheckTree(model);
}

TEST_F(KDRBTreeMergeTest, DeletingTheFirstEntryOfALeafKeepsItsSeparator) {
  const int32_t p = levels[1][0];
  ASSERT_EQ(KeyAt(p, 2), 80);
  tree.Insert({85, {8, 5}});  // 5 entries: one deletion does not underflow
  model.push_back({85, {8, 5}});
  std::sort(model.begin(), model.end());
  Remove({80, {8, 0}});
  EXPECT_EQ(KeyAt(p, 2), 80);
  EXPECT_EQ(KeyAt(levels[2][2], 0), 85);
  tree.CheckTree(model);
  TEntry found;
  ASSERT_TRUE(tree.FindByCondition(true, 80, TKDRSearchCondition::scGreaterEqual, found));
  EXPECT_EQ(found.Key, 85);
}

TEST_F(KDRBTreeMergeTest, ANodeWithOneChildIsSearchedWithoutItsKeylessFirstEntry) {
  // Node P keeps only its first child, leaf 0 with keys 0 to 30, and the
  // bytes of its entry 0, which keeps no key, read as a key above all of them.
  {
    TKDRBTreePagePtr p = tree.Page(levels[1][0]);
    while (p->GetEntryCount() > 1) p->DeleteEntryAt(p->GetEntryCount() - 1);
    const std::vector<uint8_t> above = tree.Key(2000);
    p->UpdateKey(0, above.data());
    p->SetIsDirty(true);
  }
  // Keys below those bytes lie in P's child: P must offer it to the search.
  TEntry found;
  ASSERT_TRUE(tree.FindByCondition(true, 2000, TKDRSearchCondition::scLower, found));
  EXPECT_EQ(found.Key, 0);
}

// 82-byte pages: 2 leaf entries or 3 node entries of 4-byte keys; a page with
// one entry underflows and two pages merge when they hold 2 entries together.
constexpr uint16_t TinyPage = 82;

struct TEmptyMergeCase {
  const char* Name;
  uint16_t PageSize;
  int32_t KeySize;
  std::vector<int32_t> Inserts;  // in this order, record ID (key, 0)
  std::vector<int32_t> Deletes;  // then these, in this order
  std::vector<size_t> LevelWidths;  // pages per level before the last delete
};

void PrintTo(const TEmptyMergeCase& Case, std::ostream* Out) { *Out << Case.Name; }

class KDRBTreeEmptyMergeTest : public ::testing::TestWithParam<TEmptyMergeCase> {};

// A page other than the root that loses its last entry leaves the tree: an
// empty page goes into a neighbour whatever that holds, moves no key and
// gives no separator.
TEST_P(KDRBTreeEmptyMergeTest, AnEmptyPageLeavesTheTree) {
  const TEmptyMergeCase& param = GetParam();
  TIntTree tree(param.PageSize, param.KeySize);
  std::vector<TEntry> model;
  for (int32_t k : param.Inserts) {
    tree.Insert({k, {k, 0}});
    model.push_back({k, {k, 0}});
  }
  std::sort(model.begin(), model.end());
  for (size_t i = 0; i + 1 < param.Deletes.size(); ++i) {
    const TEntry e{param.Deletes[i], {param.Deletes[i], 0}};
    ASSERT_TRUE(tree.Delete(e));
    model.erase(std::find(model.begin(), model.end(), e));
  }
  const auto levels = tree.LevelsByParents();
  ASSERT_EQ(levels.size(), param.LevelWidths.size());
  for (size_t d = 0; d < levels.size(); ++d) ASSERT_EQ(levels[d].size(), param.LevelWidths[d]) << "level " << d;
  const TEntry last{param.Deletes.back(), {param.Deletes.back(), 0}};
  bool deleted = false;
  EXPECT_EQ(NativeCode([&] { deleted = tree.Delete(last); }), 0);
  ASSERT_TRUE(deleted);
  model.erase(std::find(model.begin(), model.end(), last));
  tree.CheckTree(model);
  for (const TEntry& e : model) {
    TKDRKeyPath path;
    ASSERT_TRUE(tree.Find(e, path)) << e.Key;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, KDRBTreeEmptyMergeTest,
    ::testing::Values(
        // Root over nodes [0,20] and [40]; the leaf of 20 and 30 goes into
        // the leaf of 10, so node [40] loses its only child and, empty,
        // goes into its left neighbour.
        TEmptyMergeCase{"EmptyNodeIntoItsLeftNeighbour", TinyPage, 4, {0, 10, 20, 30, 40}, {40, 30}, {1, 2, 3}},
        // Root over nodes [0] and [20,30]; the leaf of 0 and 10, emptied, goes
        // into the leaf of 20, so node [0] is left empty and goes into its
        // right neighbour.
        TEmptyMergeCase{"EmptyNodeIntoItsRightNeighbour", TinyPage, 4, {0, 10, 20, 30, 40}, {0, 10}, {1, 2, 3}},
        // 156-byte pages hold exactly 7 leaf entries of 8-byte keys: the leaf
        // of 80 to 110 empties between two full leaves, which no page with
        // entries would fit into.
        TEmptyMergeCase{"EmptyLeafBetweenFullLeaves",
                        156,
                        8,
                        {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 170, 180, 190, 41,
                         42, 43, 121, 122, 123},
                        {80, 90, 100, 110},
                        {1, 5}}),
    [](const ::testing::TestParamInfo<TEmptyMergeCase>& info) { return std::string(info.param.Name); });

// Root [O, P, Q] over nodes O, P and Q of tiny pages. P keeps one child,
// the leaf [30, 35]; its keyless entry 0 holds bytes above every key, as the
// bytes of an entry that stopped being first may. Deleting 35 sends the leaf
// into Q's first child, the leaf [40]: the root's separator of Q must become
// the first moved key, not the bytes of P's entry 0.
TEST(KDRBTreeControllers, AMergeOfAKeylessOnlyChildIntoItsRightCousinGivesTheMovedKey) {
  TIntTree tree(TinyPage);
  std::vector<TEntry> model;
  auto insert = [&](int32_t k) {
    tree.Insert({k, {k, 0}});
    model.push_back({k, {k, 0}});
    std::sort(model.begin(), model.end());
  };
  auto remove = [&](int32_t k) {
    ASSERT_TRUE(tree.Delete({k, {k, 0}}));
    model.erase(std::find(model.begin(), model.end(), TEntry{k, {k, 0}}));
  };
  for (int32_t k = 0; k < 80; k += 10) insert(k);
  remove(20);  // P = [20, 30] keeps one child, the leaf [30]
  insert(15);  // the leaves left of [30] are full: [0], [10, 15]
  insert(35);
  auto levels = tree.LevelsByParents();
  ASSERT_EQ(levels.size(), 3u);
  ASSERT_EQ(levels[1].size(), 3u);
  const int32_t p = levels[1][1], q = levels[1][2];
  ASSERT_EQ(tree.Page(p)->GetEntryCount(), 1);
  ASSERT_EQ(le::LoadI32(tree.Page(tree.Page(p)->GetChildPageNo(0))->GetPKey(1)), 35);
  {
    TKDRBTreePagePtr page = tree.Page(p);
    const std::vector<uint8_t> above = tree.Key(2000);
    page->UpdateKey(0, above.data());
    page->SetIsDirty(true);
  }
  remove(35);
  levels = tree.LevelsByParents();
  ASSERT_EQ(levels[1].size(), 2u);  // the emptied P went into O
  EXPECT_EQ(levels[1][1], q);
  TKDRBTreePagePtr root = tree.Root();
  EXPECT_EQ(le::LoadI32(root->GetPKey(1)), 30);
  root.reset();
  tree.CheckTree(model);
  TEntry found;
  ASSERT_TRUE(tree.FindByCondition(true, 30, TKDRSearchCondition::scEqual, found));
  EXPECT_EQ(found.Key, 30);
}

// A separator damaged in the file sends an insert to the leaf beside the one
// its key belongs to. Stored there, first or last, the entry would break the
// order of the leaves, and later splits and merges would hide it from
// searches: the insert is refused as index damage and changes nothing, and
// the integrity check finds the separator.
TEST_F(KDRBTreeMergeTest, AnInsertSentToTheWrongLeafByADamagedSeparatorIsRefused) {
  const int32_t p = levels[1][0];
  ASSERT_EQ(KeyAt(p, 2), 80);  // leaf 2 holds 80 to 110, leaf 3 120 to 150
  ASSERT_EQ(KeyAt(p, 3), 120);
  auto setSeparator = [&](int32_t Entry, int32_t Value) {
    TKDRBTreePagePtr page = tree.Page(p);
    const std::vector<uint8_t> key = tree.Key(Value);
    page->UpdateKey(Entry, key.data());
    page->SetIsDirty(true);
  };
  auto check = [&] {
    TKDRKeyPath path;
    tree.Root()->CheckIntegrity(0, path);
  };
  tree.Commit();
  struct Case {
    int32_t Entry, Separator, Insert;
  } cases[] = {
      {2, 95, 85},    // raised: 85 would go last into leaf 1, before leaf 2's 80
      {3, 105, 108},  // lowered: 108 would go first into leaf 3, after leaf 2's 110
  };
  for (const Case& k : cases) {
    setSeparator(k.Entry, k.Separator);
    const std::vector<TEntry> leaves = tree.LeafEntries();
    EXPECT_EQ(NativeCode([&] { tree.Insert({k.Insert, {k.Insert, 1}}); }), 20028) << k.Separator;
    EXPECT_EQ(tree.LeafEntries(), leaves) << k.Separator;
    EXPECT_NE(NativeCode(check), 0) << k.Separator;
    tree.PageManager.CancelChanges(0);
  }
  // The root has two entries: its one separator, Q's, is checked against
  // both of its neighbours.
  ASSERT_EQ(tree.Root()->GetEntryCount(), 2);
  ASSERT_EQ(KeyAt(tree.RootPageNo, 1), 200);
  for (const auto& [separator, code] : std::vector<std::pair<int32_t, int32_t>>{{205, 20031}, {185, 20030}}) {
    {
      TKDRBTreePagePtr root = tree.Root();
      const std::vector<uint8_t> key = tree.Key(separator);
      root->UpdateKey(1, key.data());
      root->SetIsDirty(true);
    }
    EXPECT_EQ(NativeCode(check), code) << separator;
    tree.PageManager.CancelChanges(0);
  }
  // In the sound tree both ends of leaf 2 take new entries.
  for (int32_t k : {75, 115}) {
    tree.Insert({k, {k, 1}});
    model.push_back({k, {k, 1}});
  }
  std::sort(model.begin(), model.end());
  tree.CheckTree(model);
}

TEST(KDRBTreeControllers, ConditionsOnOneLeaf) {
  TIntTree tree(SmallPage);
  TEntry found;
  EXPECT_FALSE(tree.FindByCondition(true, 5, TKDRSearchCondition::scNone, found));  // empty root leaf
  uint16_t item = 0;
  for (int32_t k : {10, 20, 20, 30}) tree.Insert({k, {k, item++}});
  EXPECT_FALSE(tree.FindByCondition(true, 10, TKDRSearchCondition::scLower, found));
  EXPECT_FALSE(tree.FindByCondition(true, 5, TKDRSearchCondition::scLower, found));
  ASSERT_TRUE(tree.FindByCondition(true, 10, TKDRSearchCondition::scLowerEqual, found));
  EXPECT_EQ(found.Key, 10);
  EXPECT_FALSE(tree.FindByCondition(true, 9, TKDRSearchCondition::scLowerEqual, found));
  ASSERT_TRUE(tree.FindByCondition(false, 20, TKDRSearchCondition::scEqual, found));
  EXPECT_EQ(found.RecordID.PageItemNo, 2);
  ASSERT_TRUE(tree.FindByCondition(true, 20, TKDRSearchCondition::scEqual, found));
  EXPECT_EQ(found.RecordID.PageItemNo, 1);
  EXPECT_FALSE(tree.FindByCondition(true, 30, TKDRSearchCondition::scGreater, found));
  EXPECT_FALSE(tree.FindByCondition(false, 31, TKDRSearchCondition::scGreaterEqual, found));
}

// What the model says FindByCondition must find.
bool ModelFind(const std::multimap<int32_t, TKDRPageItemID>& Model, bool First, int32_t Key,
               TKDRSearchCondition Operator, TEntry& Found) {
  if (Model.empty()) return false;
  auto entry = [](auto it) { return TEntry{it->first, it->second}; };
  auto first = Model.begin();
  auto last = std::prev(Model.end());
  switch (Operator) {
    case TKDRSearchCondition::scNone:
      Found = entry(First ? first : last);
      return true;
    case TKDRSearchCondition::scEqual: {
      auto [lo, hi] = Model.equal_range(Key);
      if (lo == hi) return false;
      Found = entry(First ? lo : std::prev(hi));
      return true;
    }
    case TKDRSearchCondition::scLower: {
      auto lo = Model.lower_bound(Key);
      if (lo == Model.begin()) return false;
      Found = entry(First ? first : std::prev(lo));
      return true;
    }
    case TKDRSearchCondition::scLowerEqual: {
      auto hi = Model.upper_bound(Key);
      if (hi == Model.begin()) return false;
      Found = entry(First ? first : std::prev(hi));
      return true;
    }
    case TKDRSearchCondition::scGreater: {
      auto hi = Model.upper_bound(Key);
      if (hi == Model.end()) return false;
      Found = entry(First ? hi : last);
      return true;
    }
    case TKDRSearchCondition::scGreaterEqual: {
      auto lo = Model.lower_bound(Key);
      if (lo == Model.end()) return false;
      Found = entry(First ? lo : last);
      return true;
    }
  }
  return false;
}

std::vector<TEntry> ModelEntries(const std::multimap<int32_t, TKDRPageItemID>& Model) {
  std::vector<TEntry> entries;
  for (const auto& [k, r] : Model) entries.push_back({k, r});
  return entries;
}

int64_t RandomOps() {
  const char* text = std::getenv("QBX_BTREE_RANDOM_OPS");
  return text ? std::max<int64_t>(1000, std::atoll(text)) : 100000;
}

struct TRandomCase {
  uint16_t PageSize;
  int32_t KeySize;
  int32_t KeyRange;  // keys are drawn from -KeyRange .. KeyRange
  int32_t Percent;   // share of the random operations run
  int32_t CacheCapacity = 0;  // clean pages the cache keeps, 0 for all
  std::string Name;
};

void PrintTo(const TRandomCase& Case, std::ostream* Out) { *Out << Case.Name; }

class KDRBTreeRandomTest : public ::testing::TestWithParam<TRandomCase> {};

TEST_P(KDRBTreeRandomTest, AgreesWithAMultimapThroughGrowthAndShrinkage) {
  const TRandomCase param = GetParam();
  TIntTree tree(param.PageSize, param.KeySize, param.CacheCapacity);
  std::multimap<int32_t, TKDRPageItemID> model;
  std::vector<TEntry> live;  // the model's entries, for picking one at random
  std::mt19937 random(param.PageSize * 31 + param.KeyRange);
  std::uniform_int_distribution<int32_t> keys(-param.KeyRange, param.KeyRange);
  uint32_t counter = 0;
  const int64_t total = RandomOps() * param.Percent / 100;
  const int64_t batch = 2500;
  // Grow to about a fifth of the operations, shrink to nothing, grow again.
  const int64_t target = total / 5;
  bool growing = true;
  for (int64_t done = 0; done < total;) {
    for (int64_t i = 0; i < batch && done < total; ++i, ++done) {
      if (growing && static_cast<int64_t>(live.size()) >= target) growing = false;
      if (!growing && live.empty()) growing = true;
      const bool insert = live.empty() || random() % 100 < (growing ? 70u : 30u);
      if (insert) {
        // Record IDs grow with every insert, so the multimap's order within a key is record-ID order.
        ++counter;
        const TEntry e{keys(random), {static_cast<int32_t>(counter >> 6) - 1000, static_cast<uint16_t>(counter & 63)}};
        tree.Insert(e);
        model.emplace(e.Key, e.RecordID);
        live.push_back(e);
      } else {
        const size_t at = random() % live.size();
        const TEntry e = live[at];
        ASSERT_TRUE(tree.Delete(e)) << "op " << done;
        auto [lo, hi] = model.equal_range(e.Key);
        model.erase(std::find_if(lo, hi, [&](const auto& kv) { return kv.second == e.RecordID; }));
        live[at] = live.back();
        live.pop_back();
        if (random() % 8 == 0) {
          ASSERT_FALSE(tree.Delete(e));
        }
      }
      if (i % 50 == 0) {
        const bool first = random() % 2 == 0;
        const auto op = static_cast<TKDRSearchCondition>(random() % 6);
        const int32_t key = keys(random);
        TEntry expected, found;
        const bool want = ModelFind(model, first, key, op, expected);
        ASSERT_EQ(tree.FindByCondition(first, key, op, found), want)
            << "op " << done << " first " << first << " cond " << static_cast<int>(op) << " key " << key;
        if (want) {
          ASSERT_EQ(found, expected) << "op " << done << " cond " << static_cast<int>(op) << " key " << key;
        }
        if (!live.empty()) {
          const TEntry e = live[random() % live.size()];
          TKDRKeyPath path;
          ASSERT_TRUE(tree.Find(e, path));
          ASSERT_EQ(tree.EntryAt(path), e);
          ASSERT_EQ(path.Count, tree.Depth());
        }
      }
    }
    tree.CheckTree(ModelEntries(model));
    if (HasFatalFailure()) return;
    tree.PageManager.ApplyChanges(0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, KDRBTreeRandomTest,
    ::testing::Values(TRandomCase{SmallPage, 4, 300, 100, 0, "ManyDuplicates"},
                      TRandomCase{SmallPage, 4, 50000, 50, 0, "FewDuplicates"},
                      // 18 + 7 * 14 = 116: leaves filled to the last byte
                      TRandomCase{156, 8, 2000, 50, 0, "ExactlyFullLeaves"},
                      TRandomCase{1024, 5, 1000000, 100, 0, "LargePages"},
                      // 2 leaf entries, 3 node entries: deep trees, nodes down to one entry
                      TRandomCase{82, 4, 1000, 20, 0, "DeepTree"},
                      // a cache of 16 clean pages: pages are evicted and read again all the time
                      TRandomCase{SmallPage, 4, 1000, 10, 16, "SmallCache"}),
    [](const ::testing::TestParamInfo<TRandomCase>& info) { return info.param.Name; });

// Keys cut in the short key: nodes see only key / 100, so most separators of
// a tree over 100..179 compare equal to any key of that range, while the
// leaves below them decide by the whole key. Every condition must still find
// the model's entry, in particular the last entry below a key and the first
// above it, which lie under equal separators on the far side of the key.
TEST(KDRBTreeControllers, ConditionsOverCutKeysLookUnderEveryEqualSeparator) {
  TIntTree tree(SmallPage);
  tree.KeyRef.CutBy(100);
  std::multimap<int32_t, TKDRPageItemID> model;
  uint16_t item = 0;
  auto insert = [&](int32_t k) {
    tree.Insert({k, {k, item}});
    model.emplace(k, TKDRPageItemID{k, item});
    ++item;
  };
  for (int32_t k = 0; k < 10; ++k) insert(k);
  for (int32_t k = 100; k < 180; ++k) insert(k);
  for (int32_t k = 200; k < 210; ++k) insert(k);
  ASSERT_EQ(tree.Depth(), 3);
  tree.CheckTree(ModelEntries(model));
  for (int32_t key : {5, 99, 100, 101, 140, 150, 151, 178, 179, 180, 199, 205, 300}) {
    for (bool first : {true, false}) {
      for (int op = 0; op < 6; ++op) {
        const auto condition = static_cast<TKDRSearchCondition>(op);
        TEntry expected, found;
        const bool want = ModelFind(model, first, key, condition, expected);
        ASSERT_EQ(tree.FindByCondition(first, key, condition, found), want)
            << "key " << key << " first " << first << " cond " << op;
        if (want) {
          EXPECT_EQ(found, expected) << "key " << key << " first " << first << " cond " << op;
        }
      }
    }
  }
}

TEST(KDRBTreeControllers, DamagedTreesGiveEngineErrors) {
  TIntTree tree(SmallPage);
  std::vector<TEntry> model = Ascending(45);
  for (const TEntry& e : model) tree.Insert(e);
  tree.Commit();
  auto levels = tree.LevelsByParents();
  ASSERT_EQ(levels.size(), 3u);
  const int32_t q = levels[1][1], leaf5 = levels[2][5], leaf6 = levels[2][6];
  auto find = [](TIntTree& t) {
    return [&t] {
      TKDRKeyPath path;
      t.Find({200, {20, 0}}, path);
    };
  };
  auto check = [&] {
    TKDRKeyPath path;
    tree.Root()->CheckIntegrity(0, path);
  };
  // A child page of another type, read from the store.
  {
    (*tree.PageManager.Stored)[q][pagehdr::PageType] = ptTableBlob;
    TIntTree reopened(tree, 4);
    EXPECT_EQ(NativeCode(find(reopened)), 20153);
    (*tree.PageManager.Stored)[q][pagehdr::PageType] = ptTableIndex;
    TIntTree again(tree, 4);
    EXPECT_EQ(NativeCode(find(again)), 0);
  }
  // A child whose entry count runs past the page.
  {
    TRawPage page(tree.PageManager, leaf5);
    le::Store16(page.Data() + 14, 9);
  }
  EXPECT_EQ(NativeCode(find(tree)), 20028);
  {
    TRawPage page(tree.PageManager, leaf5);
    le::Store16(page.Data() + 14, 4);
  }
  EXPECT_EQ(NativeCode(find(tree)), 0);
  // A node that names the root as its first child: descents stop at the
  // path's depth, the check and the freeing of pages find the loop.
  int32_t qChild0;
  {
    TRawPage page(tree.PageManager, q);
    qChild0 = le::LoadI32(page.Data() + 18 + 4);
    le::StoreI32(page.Data() + 18 + 4, tree.RootPageNo);
  }
  EXPECT_EQ(NativeCode([&] { tree.Insert({205, {1, 1}}); }), 20051);
  EXPECT_NE(NativeCode(check), 0);
  EXPECT_EQ(NativeCode([&] { tree.Root()->FreeAllPages(0, true); }), 20032);
  {
    TRawPage page(tree.PageManager, q);
    le::StoreI32(page.Data() + 18 + 4, qChild0);
  }
  // A broken same-level link.
  {
    TRawPage page(tree.PageManager, leaf6);
    le::StoreI32(page.Data() + 2, 999);
  }
  EXPECT_EQ(NativeCode(check), 20033);
  {
    TRawPage page(tree.PageManager, leaf6);
    le::StoreI32(page.Data() + 2, leaf5);
    le::StoreI32(page.Data() + 18 + 10, 1);  // keys out of order inside a leaf
  }
  EXPECT_EQ(NativeCode(check), 20028);
  // Every page was handed back on every failure.
  tree.PageManager.CancelChanges(0);
  EXPECT_EQ(NativeCode([&] { tree.Commit(); }), 0);
}

TEST(KDRBTreeControllers, FreeAllPagesKeepsOrFreesTheRoot) {
  TIntTree tree(SmallPage);
  for (const TEntry& e : Ascending(60)) tree.Insert(e);
  tree.Commit();
  const size_t pages = tree.PageManager.Stored->size();
  ASSERT_GT(pages, 5u);
  tree.Root()->FreeAllPages(0, true);
  auto removed = tree.PageManager.RemovedPages();
  EXPECT_EQ(removed.size(), pages - 1);
  EXPECT_EQ(std::count(removed.begin(), removed.end(), tree.RootPageNo), 0);
  {
    TKDRBTreePagePtr root = tree.Root();  // the kept root starts over as an empty tree
    root->InitAsRoot();
    root->SetIsDirty(true);
  }
  tree.Commit();
  EXPECT_EQ(tree.PageManager.Stored->size(), 1u);
  tree.Root()->FreeAllPages(0, false);
  EXPECT_EQ(tree.PageManager.RemovedPages(), std::vector<int32_t>{tree.RootPageNo});
}

}  // namespace
}  // namespace kdr
