// Tests of the index page bytes, the raw entry operations and the checks
// made on index pages taken from the page store.
#include "engine/tables/KDRBTreePages.h"

#include <gtest/gtest.h>

#include "engine/tables/KDRBTreeTestUtil.h"

namespace kdr {
namespace {

using testutil::NativeCode;
using testutil::TIntKeyRef;

// Pins down the exact bytes, sizes and error codes of index pages, using an in-memory page manager
// with 4096-byte pages and a key reference for 5-byte keys. A test makes a root leaf with NewRoot,
// fills it through AppendEntry and compares the accessors or the raw bytes with worked-out
// numbers. A taken page is handed back when its pointer leaves scope, and the last test depends on
// that before it applies changes and damages the stored page. The fixture's page manager and key
// reference outlive the page pointers, which are locals of the test bodies.
class KDRBTreePageTest : public ::testing::Test {
protected:
  // With 5-byte keys a leaf entry takes 5 + 6 = 11 bytes and a node entry 5 + 4 = 9; the numbers
  // in the tests below rest on these sizes.
  KDRBTreePageTest() : PageManager(4096), KeyRef(5) {}

  // AddIndexPage runs Init alone, which leaves the key size 0 and the leaf flag off, so InitAsRoot
  // has to follow before entries can be laid out.
  TKDRBTreePagePtr NewRoot() {
    TKDRBTreePagePtr page = TKDRBTreePage::AddIndexPage(&PageManager, &KeyRef, 0);
    page->InitAsRoot();
    return page;
  }
  static void Reference(uint8_t* r, int32_t PageNo, uint16_t Item) { testutil::StoreRecordID(r, {PageNo, Item}); }
  // Puts the entry behind the last one without comparing keys, so callers pass rising keys when
  // order matters. The key also serves as the page number of the reference.
  void AppendEntry(TKDRBTreePage& Page, int32_t Key) {
    uint8_t key[5] = {}, ref[6];
    le::StoreI32(key, Key);
    Reference(ref, Key, 0);
    Page.InsertEntryAt(Page.GetEntryCount(), key, ref);
  }

  testutil::TMemoryPageManager PageManager;
  TIntKeyRef KeyRef;
};

TEST_F(KDRBTreePageTest, ANewTreeIsOneRootLeaf) {
  TKDRBTreePagePtr root = NewRoot();
  // Init further down writes the same buffer in place, so this pointer is used again after it.
  const uint8_t* d = root->GetPageData();
  EXPECT_EQ(d[0], 1);                  // IsRoot
  EXPECT_EQ(d[1], 1);                  // IsLeaf
  EXPECT_EQ(le::LoadI32(d + 2), -1);   // LeftPageNo
  EXPECT_EQ(le::LoadI32(d + 6), -1);   // RightPageNo
  EXPECT_EQ(d[10], 1);                 // HasKeys
  EXPECT_EQ(d[11], 0);                 // HasSuffixes
  EXPECT_EQ(le::Load16(d + 12), 5);    // KeyPrefixSize
  EXPECT_EQ(le::Load16(d + 14), 0);    // EntryCount
  EXPECT_EQ(le::Load16(d + 16), 0);    // PagePrefixSize
  EXPECT_EQ(root->GetEntriesOffset(), 18);
  EXPECT_EQ(root->GetPKey(0), root->GetPageData() + 18);
  EXPECT_EQ(root->GetEntrySize(), 11);
  EXPECT_EQ(root->GetPage()->GetPageType(), ptTableIndex);
  // Init clears the flags again.
  root->Init();
  EXPECT_EQ(d[0], 0);
  EXPECT_EQ(d[1], 0);
  EXPECT_EQ(d[10], 0);
  EXPECT_EQ(le::Load16(d + 12), 0);
}

TEST_F(KDRBTreePageTest, EntryLayoutFollowsTheHeaderFields) {
  TKDRBTreePagePtr page = NewRoot();
  EXPECT_EQ(page->GetReferenceSize(), 6);
  // Sizes are worked out from the header on each call, so flipping the leaf byte is enough to turn
  // this page without entries into a node.
  page->SetIsLeaf(false);
  EXPECT_EQ(page->GetReferenceSize(), 4);
  EXPECT_EQ(page->GetEntrySize(), 9);
  page->SetHasSuffixes(true);
  EXPECT_EQ(page->GetEntrySize(), 15);
  page->SetPagePrefixSize(7);
  EXPECT_EQ(page->GetEntriesOffset(), 25);
  // The prefix moves the entries to 18 + 7 = 25, two 15-byte entries take 30 more, and the
  // reference follows the 5 key bytes: offset 60.
  EXPECT_EQ(page->GetPReference(2), page->GetPageData() + 25 + 2 * 15 + 5);
}

TEST_F(KDRBTreePageTest, CapacityOfTheExampleSizesAndTheOverflowingInsert) {
  // 4,096-byte pages, a 40-byte page header, 5-byte keys: 367 leaf entries, 448 node entries.
  TKDRBTreePagePtr leaf = NewRoot();
  ASSERT_EQ(leaf->GetPageDataSize(), 4056);
  // The 367 entries end at 18 + 367 * 11 = 4055 of 4056 bytes, so one more cannot fit.
  for (int32_t i = 0; i < 367; ++i) {
    ASSERT_TRUE(leaf->HasRoomForEntry()) << i;
    AppendEntry(*leaf, i);
    ASSERT_FALSE(leaf->IsOverflow());
  }
  EXPECT_FALSE(leaf->HasRoomForEntry());
  // The insert into a full page still succeeds because the buffer grows first. The last and first
  // keys are read back to show that growing kept the old entries.
  AppendEntry(*leaf, 367);
  EXPECT_TRUE(leaf->IsOverflow());
  EXPECT_EQ(leaf->GetEntryCount(), 368);
  EXPECT_EQ(le::LoadI32(leaf->GetPKey(367)), 367);
  EXPECT_EQ(le::LoadI32(leaf->GetPKey(0)), 0);

  TKDRBTreePagePtr node = NewRoot();
  node->SetIsLeaf(false);
  uint8_t key[5] = {}, child[4] = {};
  // 448 entries end at 18 + 448 * 9 = 4050; one more would need 4059 bytes.
  for (int32_t i = 0; i < 448; ++i) node->InsertEntryAt(i, key, child);
  EXPECT_FALSE(node->IsOverflow());
  EXPECT_FALSE(node->HasRoomForEntry());
}

TEST_F(KDRBTreePageTest, InsertAndDeleteKeepEntriesPacked) {
  TKDRBTreePagePtr page = NewRoot();
  for (int32_t k : {10, 30}) AppendEntry(*page, k);
  uint8_t key[5] = {}, ref[6];
  le::StoreI32(key, 20);
  Reference(ref, 2, 7);
  // Entry 30 has to move up for this insert, and the next one at position 0 moves all three
  // entries.
  page->InsertEntryAt(1, key, ref);
  page->InsertEntryAt(0, nullptr, ref);  // without a key the key bytes are zero
  ASSERT_EQ(page->GetEntryCount(), 4);
  EXPECT_EQ(le::LoadI32(page->GetPKey(0)), 0);
  EXPECT_EQ(le::LoadI32(page->GetPKey(1)), 10);
  EXPECT_EQ(le::LoadI32(page->GetPKey(2)), 20);
  EXPECT_EQ(testutil::LoadRecordID(page->GetPReference(2)), (TKDRPageItemID{2, 7}));
  EXPECT_EQ(le::LoadI32(page->GetPKey(3)), 30);
  page->DeleteEntryAt(1);
  ASSERT_EQ(page->GetEntryCount(), 3);
  EXPECT_EQ(le::LoadI32(page->GetPKey(1)), 20);
  EXPECT_EQ(le::LoadI32(page->GetPKey(2)), 30);
  // The key buffer still holds 20, so two neighbouring entries now carry the same key: UpdateKey
  // writes bytes and keeps no order.
  page->UpdateKey(0, key);
  Reference(ref, 9, 9);
  page->UpdateReference(0, ref);
  EXPECT_EQ(le::LoadI32(page->GetPKey(0)), 20);
  EXPECT_EQ(testutil::LoadRecordID(page->GetPReference(0)), (TKDRPageItemID{9, 9}));
}

TEST_F(KDRBTreePageTest, DeletingFromAnEmptyPageRaisesAndChangesNothing) {
  TKDRBTreePagePtr page = NewRoot();
  std::vector<uint8_t> before(page->GetPageData(), page->GetPageData() + page->GetPageDataSize());
  EXPECT_EQ(NativeCode([&] { page->DeleteEntryAt(0); }), 20025);
  EXPECT_EQ(std::vector<uint8_t>(page->GetPageData(), page->GetPageData() + page->GetPageDataSize()), before);
}

TEST_F(KDRBTreePageTest, CopyAppendAndInsertFromAnotherPage) {
  TKDRBTreePagePtr source = NewRoot();
  for (int32_t k = 0; k < 6; ++k) AppendEntry(*source, k);
  source->SetLeftPageNo(71);
  source->SetRightPageNo(72);
  TKDRBTreePagePtr copy = TKDRBTreePage::AddIndexPage(&PageManager, &KeyRef, 0);
  // The header comes along with the entries, including the root flag and both neighbour numbers.
  // 71 and 72 are only stored here, and no page with those numbers is taken.
  copy->CopyFrom(*source, 2, 3);
  EXPECT_TRUE(copy->GetIsRoot());
  EXPECT_TRUE(copy->GetIsLeaf());
  EXPECT_EQ(copy->GetLeftPageNo(), 71);
  EXPECT_EQ(copy->GetRightPageNo(), 72);
  EXPECT_EQ(copy->GetKeyPrefixSize(), 5);
  ASSERT_EQ(copy->GetEntryCount(), 3);
  EXPECT_EQ(le::LoadI32(copy->GetPKey(0)), 2);
  EXPECT_EQ(le::LoadI32(copy->GetPKey(2)), 4);
  // The copy holds 2, 3, 4; appending 5 and putting 0, 1 in front restores the whole run.
  copy->AppendFrom(*source, 5, 1);
  copy->InsertFrom(*source, 0, 2);
  ASSERT_EQ(copy->GetEntryCount(), 6);
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(le::LoadI32(copy->GetPKey(i)), i);
  // Entries of another size are not mixed in.
  TKDRBTreePagePtr node = NewRoot();
  node->SetIsLeaf(false);
  // The entry sizes are 11 and 9 bytes. The count is 0, so the refusal does not depend on entries
  // being copied.
  EXPECT_EQ(NativeCode([&] { copy->AppendFrom(*node, 0, 0); }), 20028);
}

TEST_F(KDRBTreePageTest, UnderflowAndMergeFitAtTheirBorders) {
  // Entry area 4038 bytes, half 2019: 183 leaf entries (2013 bytes) underflow, 184 (2024) do not.
  TKDRBTreePagePtr page = NewRoot();
  for (int32_t k = 0; k < 183; ++k) AppendEntry(*page, k);
  EXPECT_TRUE(page->IsUnderflow());
  AppendEntry(*page, 183);
  EXPECT_FALSE(page->IsUnderflow());
  // Fit: 18 + (own + neighbour's entries) * 11 < 4056.
  TKDRBTreePagePtr other = NewRoot();
  for (int32_t k = 0; k < 183; ++k) AppendEntry(*other, k);
  EXPECT_TRUE(other->FitsForMerge(*page));  // 18 + 367 * 11 = 4055 < 4056
  AppendEntry(*other, 183);
  EXPECT_FALSE(other->FitsForMerge(*page));  // 4066
  // A page without entries always goes into its neighbour.
  TKDRBTreePagePtr empty = NewRoot();
  // The page already holds 184 entries; 183 more bring it to its limit of 367.
  for (int32_t k = 184; k < 367; ++k) AppendEntry(*page, k);
  EXPECT_FALSE(page->HasRoomForEntry());
  EXPECT_TRUE(empty->FitsForMerge(*page));
}

TEST_F(KDRBTreePageTest, NodeOperationsOnALeafAreInternalErrors) {
  TKDRBTreePagePtr leaf = NewRoot();
  TKDRKeyPath path;
  uint8_t key[5] = {}, ref[4] = {};
  EXPECT_EQ(NativeCode([&] { leaf->InsertNodeEntry(0, key, ref, path); }), 20020);
  EXPECT_EQ(NativeCode([&] { leaf->DeleteNodeEntry(0, path, true); }), 20024);
  EXPECT_FALSE(leaf->FindByCondition(0, true, key, TKDRSearchCondition::scNone, path));
}

TEST_F(KDRBTreePageTest, DamagedPagesAreRefusedWhenTaken) {
  int32_t rootNo;
  {
    // The inner scope hands the root back before the changes are applied.
    TKDRBTreePagePtr root = NewRoot();
    rootNo = root->GetPageNo();
    AppendEntry(*root, 1);
  }
  PageManager.ApplyChanges(0);
  // The returned pointer is dropped at once, so a successful take leaves no page taken.
  auto take = [&] { TKDRBTreePage::GetIndexPage(&PageManager, &KeyRef, 0, rootNo); };
  EXPECT_EQ(NativeCode(take), 0);
  // Edits go to the same page and stay there, so each later edit first puts right the field
  // damaged before it.
  auto edit = [&](const std::function<void(uint8_t*)>& Change) {
    testutil::TRawPage page(PageManager, rootNo);
    Change(page.Data());
  };
  // An entry count of 40,000 is read unsigned and lies past the page.
  edit([](uint8_t* d) { le::Store16(d + 14, 40000); });
  {
    testutil::TRawPage raw(PageManager, rootNo);
    // Wrapping the raw page directly skips the layout check of GetIndexPage, so the damaged count
    // can be read.
    TKDRBTreePage view(&PageManager, &KeyRef, raw.operator->());
    EXPECT_EQ(view.GetEntryCount(), 40000);
  }
  EXPECT_EQ(NativeCode(take), 20028);
  edit([](uint8_t* d) {
    le::Store16(d + 14, 1);
    // One entry of this size would still lie inside the page, so it is the mismatch with the
    // tree's 5-byte key that is refused.
    le::Store16(d + 12, 4);  // a key size other than the tree's
  });
  EXPECT_EQ(NativeCode(take), 20028);
  edit([](uint8_t* d) {
    le::Store16(d + 12, 5);
    // 18 + 4050 = 4068 is already past the 4056 bytes of page data.
    le::Store16(d + 16, 4050);  // a page prefix that pushes the entries past the page
  });
  EXPECT_EQ(NativeCode(take), 20028);
  edit([](uint8_t* d) {
    le::Store16(d + 16, 0);
    d[1] = 0;  // a node without entries
    le::Store16(d + 14, 0);
  });
  EXPECT_EQ(NativeCode(take), 20028);
  edit([](uint8_t* d) { d[1] = 1; });
  EXPECT_EQ(NativeCode(take), 0);
  // A page of another type read from the store.
  (*PageManager.Stored)[rootNo][pagehdr::PageType] = ptTableRecord;
  // The type byte was changed in the store itself, so a second manager opened on that store has to
  // read it from there.
  testutil::TMemoryPageManager reopened(4096, PageManager.Stored);
  EXPECT_EQ(NativeCode([&] { TKDRBTreePage::GetIndexPage(&reopened, &KeyRef, 0, rootNo); }), 20153);
  // Nothing stays taken.
  EXPECT_EQ(NativeCode([&] { PageManager.ApplyChanges(0); }), 0);
}

}  // namespace
}  // namespace kdr
