// Tests of the index base class: the definition copy that CreateIndex and
// OpenIndex give an index object.
#include "engine/tables/KDRBaseIndex.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kdr {
namespace {

// An index kind that only keeps the base's definition copy; the operations
// these tests never reach refuse to run.
class TCopyOnlyIndex : public TKDRIndex {
public:
  using TKDRIndex::TKDRIndex;
  // Because it never returns, the overrides with a result type can call it without a return
  // statement, and a test that reaches one by mistake fails with an exception.
  [[noreturn]] static void Unused() { throw std::logic_error("not used by these tests"); }
  void DropIndex(int32_t) override { Unused(); }
  void EmptyIndex(int32_t) override { Unused(); }
  void RebuildTemporaryIndex(TKDRCursor*) override { Unused(); }
  void GetRecordBuffer(int32_t, TKDRNavigationInfo&, TKDRIndexPositionCache*, int32_t) override { Unused(); }
  void GetClosestRecordBuffer(int32_t, TKDRNavigationInfo&, TKDRIndexPositionCache*, int32_t) override { Unused(); }
  TKDRIndexPosition* CreateIndexPosition() override { Unused(); }
  void FreeIndexPosition(TKDRIndexPosition*&) override { Unused(); }
  bool GetIndexPosition(int32_t, const TKDRPageItemID&, const uint8_t*, TKDRIndexPosition*) override { Unused(); }
  int32_t CompareRecordPositionsInIndex(TKDRIndexPosition*, TKDRIndexPosition*) override { Unused(); }
  int64_t GetRecNoByRecordID(int32_t, const TKDRPageItemID&, const uint8_t*) override { Unused(); }
  TKDRPageItemID GetRecordIDByRecNo(int32_t, int64_t) override { Unused(); }
  void ApplyDistinctToRecordBitmap(int32_t, TKDRRecordBitmap*, int32_t) override { Unused(); }
  std::unique_ptr<TKDRIndexSearchInfo> CreateSearchInfo() override { Unused(); }
  bool FindRecord(int32_t, bool, bool, TKDRScanSearchCondition*, TKDRScanSearchCondition*, uint8_t*, TKDRPageItemID&,
                  TKDRIndexSearchInfo*) override {
    Unused();
  }
  int32_t CompareRecordBuffersByIndex(const uint8_t*, const uint8_t*, int32_t) override { Unused(); }
  int32_t CompareConditions(TKDRScanSearchCondition*, TKDRScanSearchCondition*) override { Unused(); }
  int64_t GetApproxRangeRecordCount(int32_t, int64_t, TKDRScanSearchCondition*, TKDRScanSearchCondition*) override {
    Unused();
  }
  bool CanInsertRecord(int32_t, const uint8_t*) override { Unused(); }
  bool CanUpdateRecord(int32_t, const uint8_t*, const uint8_t*) override { Unused(); }
  void InsertRecord(TKDRCursor*) override { Unused(); }
  void DeleteRecord(TKDRCursor*) override { Unused(); }
  void UpdateRecord(TKDRCursor*, bool) override { Unused(); }
  int32_t GetMaxEntriesPerPage() override { Unused(); }
  void GetRecordIDByIndexPosition(int32_t, TKDRIndexPosition*, TKDRPageItemID&) override { Unused(); }
};

// The name, id and root page vary per test, while the columns stay fixed: Idx ascending and
// case-sensitive, Name descending and case-insensitive. Copies can thus be checked for column
// flags as well as for plain values.
void FillDef(TKDRIndexDef& def, const char* Name, int32_t ObjectID, int32_t RootPageNo) {
  def.SetName(Name);
  def.SetObjectID(ObjectID);
  def.SetRootPageNo(RootPageNo);
  def.SetUnique(true);
  def.AssignByNames({"Idx", "Name"}, {"ASC", "DESC"}, {"CASE", "NO_CASE"});
}

TEST(KDRBaseIndex, NewIndexHasNoDefinitionAndKnowsItsManager) {
  // The address is made up and must never be followed. It works because the constructor only keeps
  // the pointer and GetIndexManager only returns it.
  auto* manager = reinterpret_cast<TKDRBaseIndexManager*>(0x10);
  TCopyOnlyIndex index(manager);
  EXPECT_EQ(index.GetIndexDef(), nullptr);
  EXPECT_EQ(index.GetIndexManager(), manager);
}

TEST(KDRBaseIndex, OpenIndexKeepsAnIndependentCopy) {
  TCopyOnlyIndex index(nullptr);
  TKDRIndexDef def;
  FillDef(def, "Primary", 7, 12);
  index.OpenIndex(def);
  ASSERT_NE(index.GetIndexDef(), nullptr);
  EXPECT_NE(index.GetIndexDef(), &def);
  // The source is changed after the open; a copy that shared data with it would now show 99 and
  // "Changed" instead of 12 and "Primary".
  def.SetRootPageNo(99);
  def.SetName("Changed");
  EXPECT_EQ(index.GetIndexDef()->GetRootPageNo(), 12);
  EXPECT_EQ(index.GetIndexDef()->GetName(), "Primary");
  EXPECT_EQ(index.GetIndexDef()->GetObjectID(), 7);
  ASSERT_EQ(index.GetIndexDef()->GetColumnCount(), 2);
  // Column 1 is Name, whose "DESC" and "NO_CASE" must survive the copy as flags.
  EXPECT_TRUE(index.GetIndexDef()->GetIndexColumn(1)->GetDescending());
  EXPECT_TRUE(index.GetIndexDef()->GetIndexColumn(1)->GetCaseInsensitive());
}

TEST(KDRBaseIndex, OpenIndexWithItsOwnDefinitionKeepsTheValues) {
  TCopyOnlyIndex index(nullptr);
  TKDRIndexDef def;
  FillDef(def, "Primary", 7, 12);
  index.OpenIndex(def);
  // This pointer serves only for the address comparison below; the second open replaces the object
  // behind it, so it must not be followed afterwards.
  const TKDRIndexDef* first = index.GetIndexDef();
  // The argument is the very copy that the call replaces. OpenIndex must finish the new copy
  // before it lets go of the old one, or it would read freed memory.
  index.OpenIndex(*index.GetIndexDef());
  EXPECT_NE(index.GetIndexDef(), first);  // a new copy replaced the old one
  EXPECT_EQ(index.GetIndexDef()->GetName(), "Primary");
  EXPECT_EQ(index.GetIndexDef()->GetColumnCount(), 2);
}

TEST(KDRBaseIndex, CreateIndexCopiesUnlessGivenItsOwnDefinition) {
  TCopyOnlyIndex index(nullptr);
  TKDRIndexDef def;
  FillDef(def, "ByName", 3, -1);
  // The base class only takes over the definition here, so no cursor is needed.
  index.CreateIndex(nullptr, def);
  TKDRIndexDef* own = index.GetIndexDef();
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, &def);
  EXPECT_EQ(own->GetName(), "ByName");
  // With its own definition the object keeps it: an index kind that rebuilds
  // itself from its own definition writes the new root page into it.
  own->SetRootPageNo(40);
  // Unlike OpenIndex, CreateIndex keeps its own definition when given it. The address therefore
  // stays the same, and root page 40, set just before, is still there.
  index.CreateIndex(nullptr, *own);
  EXPECT_EQ(index.GetIndexDef(), own);
  EXPECT_EQ(index.GetIndexDef()->GetRootPageNo(), 40);
  // Another definition replaces the copy.
  TKDRIndexDef other;
  FillDef(other, "Other", 4, -1);
  // The object already holds "ByName"; a definition at another address is not its own, so it is
  // copied and takes the place of the old one.
  index.CreateIndex(nullptr, other);
  EXPECT_EQ(index.GetIndexDef()->GetName(), "Other");
}

}  // namespace
}  // namespace kdr
