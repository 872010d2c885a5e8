// Tests of the reference compare, the page-number key reference and key paths.
#include "engine/tables/KDRBTreeKeys.h"

#include <gtest/gtest.h>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/storage/KDRPage.h"
#include "engine/tables/KDRBTreeTestUtil.h"

namespace kdr {
namespace {

using testutil::NativeCode;

// Builds the reference through StoreRecordID, so the tests compare the stored 6-byte form and not
// a struct in memory.
std::vector<uint8_t> RecordID(int32_t PageNo, uint16_t ItemNo) {
  std::vector<uint8_t> r(6);
  testutil::StoreRecordID(r.data(), {PageNo, ItemNo});
  return r;
}

// Each row separates one rule from the others. In {2, 65535} against {3, 0} the larger item number
// must not outweigh the smaller page. The rows with page -1 or -5 would come out reversed if pages
// were read unsigned, and item 32768 against 1 would if items were read signed.
TEST(KDRBTreeKeyRef, RecordIDsCompareByPageNumberSignedThenItemUnsigned) {
  struct Case {
    int32_t page1;
    uint16_t item1;
    int32_t page2;
    uint16_t item2;
    int expected;
  } cases[] = {
      {2, 65535, 3, 0, -1}, {-1, 0, 0, 0, -1}, {5, 1, 5, 1, 0}, {5, 2, 5, 1, 1},
      {5, 32768, 5, 1, 1},  {-5, 0, 5, 0, -1}, {0, 0, -1, 9, 1},
  };
  for (const Case& c : cases) {
    auto a = RecordID(c.page1, c.item1), b = RecordID(c.page2, c.item2);
    EXPECT_EQ(TKDRBTreeKeyRef::CompareReferences(a.data(), b.data(), 6), c.expected)
        << c.page1 << "/" << c.item1 << " vs " << c.page2 << "/" << c.item2;
  }
}

TEST(KDRBTreeKeyRef, OtherSizesCompareBytesInStorageOrder) {
  // A 2-byte count compares its low byte first: 0x0100 (00 01) is below 0x0001 (01 00).
  const uint8_t count256[] = {0x00, 0x01}, count1[] = {0x01, 0x00};
  EXPECT_EQ(TKDRBTreeKeyRef::CompareReferences(count256, count1, 2), -1);
  EXPECT_EQ(TKDRBTreeKeyRef::CompareReferences(count1, count256, 2), 1);
  EXPECT_EQ(TKDRBTreeKeyRef::CompareReferences(count1, count1, 2), 0);
  // Read as signed bytes, 0xFF would be -1 and sort below 0x7F; the expected 1 pins the unsigned
  // compare.
  const uint8_t high[] = {0xFF}, low[] = {0x7F};
  EXPECT_EQ(TKDRBTreeKeyRef::CompareReferences(high, low, 1), 1);
}

TEST(KDRBTreeKeyRef, KeyBuffersComeZeroFilledFromTheMemoryManager) {
  testutil::TIntKeyRef keyRef(9);
  uint8_t* buffer = keyRef.AllocShortKeyBuffer();
  ASSERT_NE(buffer, nullptr);
  // The manager must know the exact size of the block, which shows that the buffer came from it
  // and has to go back through FreeAndNilKeyBuffer, not through delete.
  EXPECT_EQ(KDRMemoryManager->GetMemoryBufferSize(buffer), 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(buffer[i], 0);
  TKDRBTreeKeyRef::FreeAndNilKeyBuffer(buffer);
  EXPECT_EQ(buffer, nullptr);
}

TEST(KDRPageKeyRef, LayoutAndSignedPageNumberOrder) {
  TKDRPageKeyRef keyRef;
  EXPECT_EQ(keyRef.GetPartCount(), 1);
  EXPECT_EQ(keyRef.GetShortKeySize(), 4);
  EXPECT_EQ(keyRef.GetFullKeySize(), 4);
  // The 2-byte reference is where the page indexes keep the item count of a page.
  EXPECT_EQ(keyRef.GetReferenceSize(), 2);
  EXPECT_FALSE(keyRef.GetKeyIsReference());
  EXPECT_EQ(keyRef.Parts[0].DataType, bftSignedInt32);
  EXPECT_EQ(keyRef.Parts[0].OffsetInShortKeyBuffer, 0);
  EXPECT_FALSE(keyRef.Parts[0].Descending);
  uint8_t a[4], b[4];
  // Page number -1 is stored as four FF bytes, so an unsigned compare would place it above 7. The
  // full compare is called with the buffers swapped and must give the opposite sign.
  le::StoreI32(a, -1);
  le::StoreI32(b, 7);
  EXPECT_EQ(keyRef.CompareShortKeys(a, b, true, 0, nullptr, nullptr), -1);
  EXPECT_EQ(keyRef.CompareFullKeys(b, a), 1);
  EXPECT_EQ(keyRef.CompareShortKeys(b, b, false, 0, nullptr, nullptr), 0);
}

TEST(KDRKeyPath, AddDeleteLevelsAndAssign) {
  TKDRKeyPath path;
  path.AddItem(10, 1, 5);
  path.AddItem(20, 3, 7);
  EXPECT_EQ(path.Count, 2);
  EXPECT_EQ(path.ItemNo, 2);
  EXPECT_TRUE(path.PageExists(20));
  EXPECT_FALSE(path.PageExists(30));
  // AddItem leaves ItemNo at 2, one past the last item, so the level has to go down to 1 before
  // the current page is the one just added.
  path.DecLevel();
  EXPECT_EQ(path.GetCurrentPageNo(), 20);
  path.SetCurrentPageNo(21);
  path.IncLevel();
  path.PositionType = kppOnKey;
  path.IndexState = 42;
  TKDRKeyPath copy;
  copy.Assign(path);
  EXPECT_EQ(copy.Count, 2);
  EXPECT_EQ(copy.ItemNo, 2);
  EXPECT_EQ(copy.PositionType, kppOnKey);
  EXPECT_EQ(copy.IndexState, 42);
  EXPECT_EQ(copy.Items[1].PageNo, 21);
  EXPECT_EQ(copy.Compare(path), 0);
  // The copy shrinks on its own; the items of the two paths are not shared.
  copy.DeleteLastItem();
  EXPECT_EQ(copy.Count, 1);
  EXPECT_FALSE(copy.PageExists(21));
  copy.Clear();
  EXPECT_EQ(copy.Count, 0);
  EXPECT_EQ(copy.ItemNo, 0);
}

TEST(KDRKeyPath, CompareOrdersPositionsAndRefusesOtherShapes) {
  TKDRKeyPath a, b;
  a.AddItem(1, 0, 3);
  a.AddItem(5, 4, 9);
  b.AddItem(1, 1, 3);
  b.AddItem(6, 0, 9);
  // The root entries 0 and 1 already decide the order, so the different child pages 5 and 6 are
  // legal here.
  EXPECT_EQ(a.Compare(b), -1);
  EXPECT_EQ(b.Compare(a), 1);
  TKDRKeyPath c;
  c.AddItem(1, 0, 3);
  c.AddItem(7, 4, 9);
  // Both paths take entry 0 of root page 1 but continue on pages 5 and 7. One entry cannot lead to
  // two children, so the paths cannot belong to one tree.
  EXPECT_EQ(NativeCode([&] { a.Compare(c); }), 20052);
  // With its leaf level gone, c has one level against two in a, which is the other refusal.
  c.DeleteLastItem();
  EXPECT_EQ(NativeCode([&] { a.Compare(c); }), 20051);
}

TEST(KDRKeyPath, ApproximateRecordNumberIsAFraction) {
  TKDRKeyPath path;
  path.AddItem(1, 0, 4);
  EXPECT_DOUBLE_EQ(path.GetApproxRecNoInPercents(), 0.0);
  path.Items[0].EntryNo = 2;
  EXPECT_DOUBLE_EQ(path.GetApproxRecNoInPercents(), 0.5);
  path.AddItem(2, 1, 4);
  // (2 + 1/4) / 4
  EXPECT_DOUBLE_EQ(path.GetApproxRecNoInPercents(), 0.5625);
}

TEST(KDRKeyPath, BitmapNumbersRoundTrip) {
  TKDRKeyPath path;
  EXPECT_EQ(path.GetBitmapRecNoByIndexPosition(9), 0);
  path.AddItem(3, 0, 5);
  path.AddItem(8, 4, 9);
  path.AddItem(12, 2, 7);
  // With at most 9 entries per page the base is 10, and each digit is the entry number plus one:
  // entries 0, 4, 2 give digits 1, 5, 3. The added one keeps a leading entry 0 visible, so the
  // number of levels can be recovered, and leaves 0 for the empty path.
  EXPECT_EQ(path.GetBitmapRecNoByIndexPosition(9), 153);
  TKDRKeyPath back;
  back.FillItemsByBitmapRecNo(153, 9);
  ASSERT_EQ(back.Count, 3);
  EXPECT_EQ(back.ItemNo, 0);
  const int32_t expected[] = {0, 4, 2};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(back.Items[i].EntryNo, expected[i]);
    // The number carries entry numbers only, so page numbers come back as -1 and entry counts as
    // 0.
    EXPECT_EQ(back.Items[i].PageNo, -1);
    EXPECT_EQ(back.Items[i].EntryCount, 0);
  }
  // Numbers grow with the position in index order.
  TKDRKeyPath later;
  // Entries 0, 5, 0 give 161, above 153, although the last digit is smaller: the higher level
  // decides.
  later.AddItem(3, 0, 5);
  later.AddItem(8, 5, 9);
  later.AddItem(13, 0, 7);
  EXPECT_GT(later.GetBitmapRecNoByIndexPosition(9), path.GetBitmapRecNoByIndexPosition(9));
}

TEST(KDRKeyPath, AThirtyThirdLevelIsRefused) {
  TKDRKeyPath path;
  for (int i = 0; i < TKDRKeyPath::MaxLevels; ++i) path.AddItem(i, 0, 1);
  // The refusal must come before anything is written, so the path still holds its 32 levels
  // afterwards.
  EXPECT_EQ(NativeCode([&] { path.AddItem(99, 0, 1); }), 20051);
  EXPECT_EQ(path.Count, TKDRKeyPath::MaxLevels);
}

}  // namespace
}  // namespace kdr
