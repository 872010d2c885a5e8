// Tests of the B-tree record index on a table of the table core: navigation
// in index order and at its ends, exact record numbers both ways, uniqueness,
// updates, scans between conditions, range estimates, positions by number,
// damaged pages, and a randomized run with nulls, duplicates, descending,
// case-insensitive and cut columns against a sorted model.
#include "engine/tables/KDRBTreeRecordIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>

#include "engine/foundation/KDRBaseConditions.h"
#include "engine/foundation/KDRVariantCompare.h"
#include "engine/tables/KDRBTreeRecordTestUtil.h"
#include "engine/tables/KDRBTreeTestUtil.h"
#include "engine/tables/KDRBaseIndexPositionCache.h"
#include "engine/tables/KDRBaseRecordBitmap.h"

namespace kdr {
namespace {

using testutil::AddIndexColumn;
using testutil::NativeCode;
using testutil::TRecordTable;

// Builds a small table through TRecordTable and holds what the B-tree returns against an order
// worked out from the stored records themselves. Most tests share a fixture: InsertNum puts in a
// record and its index entries, InOrder walks an index from one end, and IdOf and StoredRecord
// lead from a record ID back to the bytes in the store. One test lays out its tree page by page,
// and another overwrites bytes of a page to see how reading fails. Failures are compared by native
// error code. The randomized run stands outside the fixture and keeps its own list of live record
// IDs.
enum { fId, fName, fNum, fCode };

// The order must match the enum above, whose values are used as field numbers when a record is
// filled and when a field's memory offset is looked up.
const std::vector<testutil::TFieldSpec> Fields = {
    {"Id", aftInteger}, {"Name", aftString, 60}, {"Num", aftInteger}, {"Code", aftInteger}};

// AddCreated leaves the new definition in Defs, so the pointer returned here stays usable as long
// as Defs does. The columns are added by the caller, in key order.
TKDRIndexDef* AddIndex(TKDRIndexDefs& Defs, const char* Name, bool Unique = false) {
  TKDRIndexDef* def = Defs.AddCreated();
  def->SetName(Name);
  def->SetUnique(Unique);
  return def;
}

// Table R with the indexes ByNum (Num), ByName (Name, cut at 8 characters,
// case-insensitive) and UniqueCode (Code, unique).
class KDRRecordIndexTest : public ::testing::Test {
protected:
  // The definitions are a function-local static, so the tests of one process share them and the
  // constructor can pass them on while it initializes the table.
  static TKDRIndexDefs* Indexes() {
    static TKDRIndexDefs defs;
    // The list outlives a single test. Without this check the second fixture would add the same
    // three indexes again under the same names.
    if (defs.GetCount() == 0) {
      AddIndexColumn(*AddIndex(defs, "ByNum"), "Num");
      AddIndexColumn(*AddIndex(defs, "ByName"), "Name", false, true, 8);
      AddIndexColumn(*AddIndex(defs, "UniqueCode", true), "Code");
    }
    return &defs;
  }
  KDRRecordIndexTest() : table(Fields, Indexes()) {}

  // A null pointer leaves the field as NewRecord made it, which is null. The Id is set for every
  // record, so that IdOf can tell the records apart.
  std::vector<uint8_t> Record(int32_t Id, const std::string* Name, const int32_t* Num, const int32_t* Code) {
    auto r = table.NewRecord();
    table.SetInt(r, fId, Id);
    if (Name) table.SetText(r, fName, *Name);
    if (Num) table.SetInt(r, fNum, *Num);
    if (Code) table.SetInt(r, fCode, *Code);
    return r;
  }
  // The Id doubles as Code because UniqueCode refuses equal codes, so a test may repeat Num freely
  // but must pass a different Id on every call. Name stays null.
  TKDRPageItemID InsertNum(int32_t Id, int32_t Num) {
    const int32_t code = Id;
    return table.Insert(Record(Id, nullptr, &Num, &code));
  }
  // The Id of the record at RecordID.
  int32_t IdOf(const TKDRPageItemID& RecordID) {
    // Records are looked up by page number alone, and at() throws for a page the store does not
    // have.
    const auto& record = table.Table->Records().FRecords.at(RecordID.PageNo);
    return le::LoadI32(&record[static_cast<size_t>(table.Fields().GetDef(fId)->GetMemoryOffset())]);
  }
  // The pointer leads into the stored bytes and is not a copy of them, so it must not be kept
  // across a change or deletion of that record.
  const uint8_t* StoredRecord(const TKDRPageItemID& RecordID) {
    return table.Table->Records().FRecords.at(RecordID.PageNo).data();
  }
  // Record IDs in the order of an index, read by navigation from its start.
  std::vector<TKDRPageItemID> InOrder(TKDRBTreeRecordIndex& Index, bool Forward = true) {
    // The loop keeps one info and one cache for the whole walk, so that each call goes on from the
    // record the last one left there. FirstPosition or LastPosition only picks the end to start
    // from. The loop does not clear the flag itself and relies on GetRecordBuffer doing so, as it
    // would otherwise get the same end record again.
    std::vector<TKDRPageItemID> ids;
    std::vector<uint8_t> buffer(static_cast<size_t>(table.RecordSize()));
    TKDRIndexPositionCache cache;
    TKDRNavigationInfo info;
    info.RecordBuffer = buffer.data();
    info.FirstPosition = Forward;
    info.LastPosition = !Forward;
    info.GetRecordMode = Forward ? grmNext : grmPrior;
    for (;;) {
      Index.GetRecordBuffer(0, info, &cache, 1);
      if (info.GetRecordResult != grrOK) break;
      ids.push_back(info.RecordID);
      // A chain of leaves that leads back into itself would keep the walk going without end. The
      // tests insert at most 2000 records, so the limit does not cut a sound walk short.
      if (ids.size() > 100000) break;
    }
    return ids;
  }

  TRecordTable table;
};

TEST_F(KDRRecordIndexTest, NavigationInIndexOrderAndAtItsEnds) {
  TKDRBTreeRecordIndex& index = table.Index("ByNum");
  std::vector<uint8_t> buffer(static_cast<size_t>(table.RecordSize()));
  TKDRNavigationInfo info;
  info.RecordBuffer = buffer.data();
  info.FirstPosition = true;
  info.GetRecordMode = grmNext;
  // The cache may be left out: a null pointer with size 0 goes with single steps, while InOrder
  // passes a cache and 1.
  index.GetRecordBuffer(0, info, nullptr, 0);
  EXPECT_EQ(info.GetRecordResult, grrError);  // an empty index
  info.GetRecordMode = grmCurrent;
  // With the same empty index, a step reports its failure in GetRecordResult, but asking for the
  // current record raises an error.
  EXPECT_EQ(NativeCode([&] { index.GetRecordBuffer(0, info, nullptr, 0); }), 20053);

  const int32_t nums[] = {50, 10, 40, 10, 30, 20};
  std::vector<TKDRPageItemID> ids;
  // Ids follow the positions in nums. Sorted by Num this gives 10 (Id 1), 10 (Id 3), 20 (Id 5), 30
  // (Id 4), 40 (Id 2) and 50 (Id 0), the order expected below.
  for (int32_t i = 0; i < 6; ++i) ids.push_back(InsertNum(i, nums[i]));
  std::vector<int32_t> order;
  for (const TKDRPageItemID& id : InOrder(index)) order.push_back(IdOf(id));
  EXPECT_EQ(order, (std::vector<int32_t>{1, 3, 5, 4, 2, 0}));  // duplicates of 10 in record-ID order
  std::vector<int32_t> backwards;
  for (const TKDRPageItemID& id : InOrder(index, false)) backwards.push_back(IdOf(id));
  EXPECT_EQ(backwards, (std::vector<int32_t>{0, 2, 4, 5, 3, 1}));

  // Next from the last entry, prior from the first.
  info = {};
  info.RecordBuffer = buffer.data();
  info.RecordID = ids[0];  // Num 50, the last
  // The record to step from is given twice, as its ID and as its bytes in the buffer. Both must
  // belong to the same record, so they are replaced together here and again for the first entry.
  std::memcpy(buffer.data(), StoredRecord(ids[0]), buffer.size());
  info.GetRecordMode = grmNext;
  index.GetRecordBuffer(0, info, nullptr, 0);
  EXPECT_EQ(info.GetRecordResult, grrEOF);
  EXPECT_TRUE(info.LastPosition);
  EXPECT_FALSE(info.FirstPosition);
  info.RecordID = ids[1];  // Num 10, the first
  std::memcpy(buffer.data(), StoredRecord(ids[1]), buffer.size());
  info.GetRecordMode = grmPrior;
  // The step past the end left LastPosition true. It is cleared so that this call starts from the
  // given record, and the check below then shows that stepping off the front does not set it.
  info.LastPosition = false;
  index.GetRecordBuffer(0, info, nullptr, 0);
  EXPECT_EQ(info.GetRecordResult, grrBOF);
  EXPECT_TRUE(info.FirstPosition);
  EXPECT_FALSE(info.LastPosition);
  // A record that is not in the index.
  info = {};
  info.RecordBuffer = buffer.data();
  info.RecordID = {777, 0};
  info.GetRecordMode = grmNext;
  index.GetRecordBuffer(0, info, nullptr, 0);
  EXPECT_EQ(info.GetRecordResult, grrError);
  // The closest record to a key that is not there.
  auto probe = Record(99, nullptr, nullptr, nullptr);
  const int32_t fifteen = 15;
  // 15 falls between the two records with Num 10 and the one with Num 20. A search forwards must
  // land on 20, and a search backwards on the later of the two tens, which is Id 3.
  table.SetInt(probe, fNum, fifteen);
  info = {};
  info.RecordBuffer = probe.data();
  info.GetRecordMode = grmNext;
  index.GetClosestRecordBuffer(0, info, nullptr, 0);
  ASSERT_EQ(info.GetRecordResult, grrOK);
  EXPECT_EQ(IdOf(info.RecordID), 5);  // Num 20
  info.RecordBuffer = probe.data();
  // The info's record buffer is the probe itself, so the call before may have put the found record
  // there. The key is set again before the next search.
  table.SetInt(probe, fNum, fifteen);
  info.GetRecordMode = grmPrior;
  index.GetClosestRecordBuffer(0, info, nullptr, 0);
  ASSERT_EQ(info.GetRecordResult, grrOK);
  EXPECT_EQ(IdOf(info.RecordID), 3);  // the last Num 10
  // 5 lies below the smallest Num, and GetRecordMode is still grmPrior, so there is no record to
  // land on and the search ends at the front.
  table.SetInt(probe, fNum, 5);
  info.RecordBuffer = probe.data();
  index.GetClosestRecordBuffer(0, info, nullptr, 0);
  EXPECT_EQ(info.GetRecordResult, grrBOF);
  EXPECT_TRUE(info.FirstPosition);
}

TEST_F(KDRRecordIndexTest, RecordNumbersOnLeavesOfThreeFourAndTwo) {
  // The tree is laid out by hand: a root over three leaves of 3, 4 and 2 entries.
  TKDRBTreeRecordIndex& index = table.Index("ByNum");
  std::vector<TKDRPageItemID> ids;
  for (int32_t i = 0; i < 9; ++i) {
    const int32_t num = i;
    // Store keeps the record without making index entries, in contrast to Insert, so the index
    // stays empty for the pages built below. It also lets all nine records have a null Code, which
    // the unique index would refuse.
    ids.push_back(table.Store(Record(i, nullptr, &num, nullptr)));
  }
  TKDRPageManager* pages = table.Table->GetPageManager();
  TKDRRecordKeyRef* keyRef = index.GetKeyRef();
  // The uneven sizes rule out finding a record by multiplying with a fixed page size. The leaves
  // get ids 0 to 2, 3 to 6 and 7 to 8, so number 5 is found by passing over 3 entries and taking
  // the second one of the next leaf.
  const int32_t sizes[] = {3, 4, 2};
  std::vector<int32_t> leafNos;
  {
    // The page pointers live in a block of their own and are given up before the index reads the
    // tree.
    std::vector<TKDRBTreePagePtr> leaves;
    std::vector<uint8_t> key(static_cast<size_t>(keyRef->GetShortKeySize()));
    int32_t next = 0;
    for (int32_t size : sizes) {
      leaves.push_back(TKDRBTreePage::AddIndexPage(pages, keyRef, 0));
      TKDRBTreePage& leaf = *leaves.back();
      leaf.InitAsRoot();
      // InitAsRoot gives an empty page that is ready for entries, but it also marks the page as a
      // root. The mark is taken off because these pages become children.
      leaf.SetIsRoot(false);
      for (int32_t e = 0; e < size; ++e, ++next) {
        // The keys are added in rising Num order, since InsertEntryAt places an entry at the given
        // position and leaves the sorting to the caller.
        keyRef->MakeShortKeyFromRecordBuffer(StoredRecord(ids[next]), key.data());
        leaf.InsertEntryAt(e, key.data(), testutil::ReferenceOf(ids[next]).data());
      }
      leaf.SetIsDirty(true);
      leafNos.push_back(leaf.GetPageNo());
    }
    // The neighbours are linked in a second pass because a leaf's right neighbour has no page
    // number until it has been created. -1 ends the chain on both sides.
    for (size_t l = 0; l < 3; ++l) {
      leaves[l]->SetLeftPageNo(l == 0 ? -1 : leafNos[l - 1]);
      leaves[l]->SetRightPageNo(l == 2 ? -1 : leafNos[l + 1]);
    }
    // The root keeps its page, because the index definition refers to it by number. It is made an
    // inner page and emptied before the children go in, since its entries now carry a child page
    // number of 4 bytes instead of a record reference.
    TKDRBTreePagePtr root = TKDRBTreePage::GetIndexPage(pages, keyRef, 0, index.GetIndexDef()->GetRootPageNo());
    root->SetIsLeaf(false);
    root->SetEntryCount(0);
    uint8_t child[4];
    for (int32_t l = 0; l < 3; ++l) {
      le::StoreI32(child, leafNos[static_cast<size_t>(l)]);
      // The first child has no key, as whatever sorts below the second child's key belongs to it.
      // The other two are separated by the first key of their leaf, here Num 3 and Num 7.
      root->InsertEntryAt(l, l == 0 ? nullptr : leaves[static_cast<size_t>(l)]->GetPKey(0), child);
    }
    root->SetIsDirty(true);
  }
  // Shows that the pages built by hand form a valid tree, so that a failure further down points at
  // the counting and not at the layout.
  index.CheckIntegrity(0);
  EXPECT_EQ(index.GetRecordIDByRecNo(0, 5), ids[4]);  // entry 1 of the second leaf
  EXPECT_EQ(index.GetRecNoByRecordID(0, ids[4], StoredRecord(ids[4])), 5);
  for (int32_t n = 1; n <= 9; ++n) {
    EXPECT_EQ(index.GetRecordIDByRecNo(0, n), ids[static_cast<size_t>(n - 1)]);
    EXPECT_EQ(index.GetRecNoByRecordID(0, ids[static_cast<size_t>(n - 1)], StoredRecord(ids[n - 1])), n);
  }
  EXPECT_EQ(NativeCode([&] { index.GetRecordIDByRecNo(0, 10); }), 20075);
  // Numbers start at 1, so 0 is out of range in the same way as 10 is for nine entries.
  EXPECT_EQ(NativeCode([&] { index.GetRecordIDByRecNo(0, 0); }), 20075);
  const TKDRPageItemID missing{555, 0};
  auto probe = Record(0, nullptr, nullptr, nullptr);
  // A record that is not in the index gives -1 here and no error, unlike a record number out of
  // range.
  EXPECT_EQ(index.GetRecNoByRecordID(0, missing, probe.data()), -1);
}

TEST_F(KDRRecordIndexTest, ExactRecordNumbersForEveryEntry) {
  TKDRBTreeRecordIndex& index = table.Index("ByNum");
  // An empty index has an error code of its own, 20074, which differs from the 20075 for a number
  // beyond the end of a filled one.
  EXPECT_EQ(NativeCode([&] { index.GetRecordIDByRecNo(0, 1); }), 20074);
  std::mt19937 random(5);
  // The fixed seed makes each run insert the same values. 1500 records over 100 values give about
  // 15 duplicates per Num, so numbering has to tell equal keys apart by record ID.
  for (int32_t i = 0; i < 1500; ++i) InsertNum(i, static_cast<int32_t>(random() % 100));
  const std::vector<TKDRPageItemID> order = InOrder(index);
  ASSERT_EQ(order.size(), 1500u);
  // Guards the purpose of the test: with few pages the numbers would hardly have to be added up
  // across leaves.
  ASSERT_GE(table.Table->GetPageManager()->GetPageCount(), 10);  // several leaves
  for (size_t n = 0; n < order.size(); ++n) {
    ASSERT_EQ(index.GetRecordIDByRecNo(0, static_cast<int64_t>(n + 1)), order[n]) << n;
    // The two directions are checked against the same walk, so a wrong count cannot be hidden by
    // an equal mistake in the way back.
    ASSERT_EQ(index.GetRecNoByRecordID(0, order[n], StoredRecord(order[n])), static_cast<int64_t>(n + 1)) << n;
    // Duplicates follow each other in record-ID order.
    if (n > 0 && le::LoadI32(StoredRecord(order[n]) + table.Fields().GetDef(fNum)->GetMemoryOffset()) ==
                     le::LoadI32(StoredRecord(order[n - 1]) + table.Fields().GetDef(fNum)->GetMemoryOffset())) {
      ASSERT_LT(order[n - 1].PageNo, order[n].PageNo);
    }
  }
  EXPECT_EQ(NativeCode([&] { index.GetRecordIDByRecNo(0, 1501); }), 20075);
  // Positions by number: every position has its own number and leads back to its record.
  const int32_t perPage = index.GetMaxEntriesPerPage();
  // An entry is counted as its short key plus a 4-byte child page number. For Num the short key
  // takes 5 bytes, the null flag and the integer, which makes 9 bytes per entry.
  EXPECT_EQ(perPage, table.Table->GetPageManager()->GetPageDataSize() / (index.GetKeyRef()->GetShortKeySize() + 4));
  int64_t last = 0;
  for (size_t n = 0; n < order.size(); n += 37) {
    TKDRKeyPath path;
    ASSERT_TRUE(index.GetIndexPosition(0, order[n], StoredRecord(order[n]), &path));
    // This number is made from the path through the tree and the page capacity, so it rises with
    // the index order but need not equal the record number. FillItemsByBitmapRecNo turns it back
    // into a path and must be given the same capacity.
    const int64_t number = path.GetBitmapRecNoByIndexPosition(perPage);
    ASSERT_GT(number, last);
    last = number;
    TKDRKeyPath byNumber;
    byNumber.FillItemsByBitmapRecNo(number, perPage);
    TKDRPageItemID id;
    index.GetRecordIDByIndexPosition(0, &byNumber, id);
    ASSERT_EQ(id, order[n]);
  }
  TKDRKeyPath bad;
  // Any number can be turned into a path, even one the tree has no entry for. The mistake shows
  // only when the path is followed.
  bad.FillItemsByBitmapRecNo(999999999, perPage);
  TKDRPageItemID id;
  EXPECT_EQ(NativeCode([&] { index.GetRecordIDByIndexPosition(0, &bad, id); }), 20068);
}

TEST_F(KDRRecordIndexTest, UniqueIndexRefusesEqualKeysNullsIncluded) {
  TKDRBTreeRecordIndex& unique = table.Index("UniqueCode");
  TKDRBTreeRecordIndex& plain = table.Index("ByNum");
  const int32_t seven = 7;
  auto first = Record(1, nullptr, &seven, &seven);
  // CanInsertRecord only asks and adds nothing. The record has to be inserted before the second
  // one can collide with it.
  EXPECT_TRUE(unique.CanInsertRecord(0, first.data()));
  table.Insert(first);
  auto second = Record(2, nullptr, &seven, &seven);
  EXPECT_FALSE(unique.CanInsertRecord(0, second.data()));
  // The second record repeats Num as well as Code, but ByNum is not unique and accepts it.
  EXPECT_TRUE(plain.CanInsertRecord(0, second.data()));
  EXPECT_TRUE(unique.CanUpdateRecord(0, first.data(), second.data()));  // the key stays
  const int32_t eight = 8;
  auto third = Record(3, nullptr, &seven, &eight);
  // Code changes from 7 to 8, and no entry has 8 yet.
  EXPECT_TRUE(unique.CanUpdateRecord(0, first.data(), third.data()));
  auto nullCode = Record(4, nullptr, &seven, nullptr);
  EXPECT_TRUE(unique.CanInsertRecord(0, nullCode.data()));
  table.Insert(nullCode);
  auto nullAgain = Record(5, nullptr, &seven, nullptr);
  // For uniqueness a null equals another null. The first null Code was accepted above, and the
  // second one is refused.
  EXPECT_FALSE(unique.CanInsertRecord(0, nullAgain.data()));
}

TEST_F(KDRRecordIndexTest, AnUpdateOfOtherColumnsLeavesTheTreeAlone) {
  for (int32_t i = 0; i < 50; ++i) InsertNum(i, i % 5);
  // Brings the page store up to date first, so that a later difference in it comes from the edits
  // alone.
  table.Table->ApplyChanges(0, false);
  tabletest::TTestCursor& cursor = *table.Cursor;
  // An edit goes through the cursor in a fixed order: choose the record, call Edit, set the field,
  // update. The ASSERT inside leaves only this lambda, so after a failure the test goes on with
  // the next statement.
  auto edit = [&](const TKDRPageItemID& id, int32_t FieldNo, int32_t Value) {
    cursor.CurrentRecordID = id;
    cursor.Edit();
    table.Cursor->SetInt(FieldNo, Value);
    ASSERT_TRUE(table.Table->UpdateRecord(&cursor));
  };
  // Each Num from 0 to 4 has ten records, so number 17 is the seventh one with Num 1. Changing it
  // to 4 later moves its entry to another key.
  const TKDRPageItemID id = table.Index("ByNum").GetRecordIDByRecNo(0, 17);
  // The lambda returns the stored pages by value. The copy in before therefore stays as it was
  // while the store changes.
  auto stored = [&] { return table.Table->Pages().FStored; };
  const auto before = stored();
  edit(id, fId, 1000);  // no index has Id: no index page is written
  EXPECT_EQ(stored(), before);
  edit(id, fNum, 4);  // the entry moves
  EXPECT_NE(stored(), before);
  const std::vector<TKDRPageItemID> order = InOrder(table.Index("ByNum"));
  std::vector<TKDRPageItemID> expected = order;
  const int32_t numOffset = table.Fields().GetDef(fNum)->GetMemoryOffset();
  // The expected order is the walk's own result sorted again, so it proves the order but not that
  // the right records are present. The count of 50 and the integrity check add to that.
  std::sort(expected.begin(), expected.end(), [&](const TKDRPageItemID& a, const TKDRPageItemID& b) {
    const int32_t na = le::LoadI32(StoredRecord(a) + numOffset), nb = le::LoadI32(StoredRecord(b) + numOffset);
    return na != nb ? na < nb : a.PageNo < b.PageNo;
  });
  ASSERT_EQ(order.size(), 50u);
  EXPECT_EQ(order, expected);
  table.Index("ByNum").CheckIntegrity(0);
}

TEST_F(KDRRecordIndexTest, ScansBetweenConditions) {
  TKDRBTreeRecordIndex& index = table.Index("ByNum");
  std::map<int32_t, std::vector<TKDRPageItemID>> byNum;
  // Every Num from 0 to 39 gets ten records. Each list is in insertion order, which is also the
  // order of equal keys in the index.
  for (int32_t i = 0; i < 400; ++i) byNum[i % 40].push_back(InsertNum(i, i % 40));
  auto condition = [&](TKDRSearchCondition Op, int32_t Num) {
    auto c = std::make_unique<TKDRScanSearchCondition>();
    auto r = table.NewRecord();
    table.SetInt(r, fNum, Num);
    c->SetKeyRecordBuffer(r.data(), static_cast<int32_t>(r.size()));
    c->Condition = Op;
    c->KeyFieldCount = 1;
    return c;
  };
  auto start = condition(TKDRSearchCondition::scGreaterEqual, 10);
  auto end = condition(TKDRSearchCondition::scLowerEqual, 19);
  std::vector<TKDRPageItemID> expected;
  // Both bounds are inclusive, so the range has 10 values with 10 records each, 100 in all.
  for (int32_t n = 10; n <= 19; ++n) expected.insert(expected.end(), byNum[n].begin(), byNum[n].end());
  for (const bool forward : {true, false}) {
    // The search info carries the scan from one call to the next, so each direction gets a new
    // one. Restart is true for the first call only, as the scan would otherwise begin again.
    const std::unique_ptr<TKDRIndexSearchInfo> info = index.CreateSearchInfo();
    std::vector<TKDRPageItemID> found;
    TKDRPageItemID id;
    bool restart = true;
    // Forward the scan starts at the start condition and ends at the end
    // condition; backward the roles of the two change.
    while (index.FindRecord(0, restart, forward, forward ? start.get() : end.get(), forward ? end.get() : start.get(),
                            nullptr, id, info.get())) {
      found.push_back(id);
      restart = false;
    }
    // Once a scan has run to its end, its search info cannot be used to start another one, not
    // even with restart set.
    EXPECT_EQ(
        NativeCode([&] { index.FindRecord(0, true, forward, start.get(), end.get(), nullptr, id, info.get()); }),
        20078);
    if (!forward) std::reverse(found.begin(), found.end());
    EXPECT_EQ(found, expected) << forward;
  }
  TKDRPageItemID id;
  EXPECT_EQ(NativeCode([&] { index.FindRecord(0, true, true, nullptr, nullptr, nullptr, id, nullptr); }), 20077);
  // Without conditions from a given record to the end.
  std::unique_ptr<TKDRIndexSearchInfo> info = index.CreateSearchInfo();
  id = byNum[39][7];
  std::vector<TKDRPageItemID> tail;
  // FindRecord overwrites id with each hit, so the starting record is kept in a variable of its
  // own. The scan begins behind that record: from the eighth of the ten with Num 39, the last
  // value, two are left.
  TKDRPageItemID from = id;
  while (index.FindRecord(0, false, true, nullptr, nullptr, const_cast<uint8_t*>(StoredRecord(from)), id, info.get()))
    tail.push_back(id);
  EXPECT_EQ(tail, (std::vector<TKDRPageItemID>{byNum[39][8], byNum[39][9]}));
  // Equal keys of one value, both ways, at the ends of the index and for a
  // missing value; the end of the run is found only once the scan steps on.
  for (const int32_t num : {25, 0, 39, 40, -1}) {
    for (const bool forward : {true, false}) {
      for (const bool endIsStart : {false, true}) {
        auto equal = condition(TKDRSearchCondition::scEqual, num);
        info = index.CreateSearchInfo();
        std::vector<TKDRPageItemID> same;
        bool restart = true;
        while (index.FindRecord(0, restart, forward, equal.get(), endIsStart ? equal.get() : nullptr, nullptr, id,
                                info.get())) {
          same.push_back(id);
          restart = false;
        }
        if (!forward) std::reverse(same.begin(), same.end());
        // Asking count first keeps operator[] from adding an empty list to the map for 40 and -1.
        EXPECT_EQ(same, byNum.count(num) ? byNum[num] : std::vector<TKDRPageItemID>{}) << num << forward;
      }
    }
  }
}

TEST_F(KDRRecordIndexTest, RangeEstimatesStayWithinTheTable) {
  TKDRBTreeRecordIndex& index = table.Index("ByNum");
  for (int32_t i = 0; i < 2000; ++i) InsertNum(i, i);
  auto condition = [&](TKDRSearchCondition Op, int32_t Num) {
    auto c = std::make_unique<TKDRScanSearchCondition>();
    auto r = table.NewRecord();
    table.SetInt(r, fNum, Num);
    c->SetKeyRecordBuffer(r.data(), static_cast<int32_t>(r.size()));
    c->Condition = Op;
    c->KeyFieldCount = 1;
    return c;
  };
  auto from = condition(TKDRSearchCondition::scGreaterEqual, 500);
  auto to = condition(TKDRSearchCondition::scLowerEqual, 1499);
  // The result tells which condition bounds the lower end, so the two can be put in order
  // whichever way they are passed.
  EXPECT_EQ(index.CompareConditions(from.get(), to.get()), -1);
  EXPECT_EQ(index.CompareConditions(to.get(), from.get()), 1);
  const int64_t estimate = index.GetApproxRangeRecordCount(0, 2000, from.get(), to.get());
  // Num runs from 0 to 1999 without gaps, so 500 to 1499 covers exactly 1000 records. The count is
  // an estimate and may be off by 100.
  EXPECT_NEAR(static_cast<double>(estimate), 1000.0, 100.0);
  EXPECT_EQ(index.GetApproxRangeRecordCount(0, 2000, to.get(), from.get()), estimate);
  // More records claimed than the table holds, or a range past the end.
  EXPECT_LE(index.GetApproxRangeRecordCount(0, 5, from.get(), to.get()), 5);
  auto beyond = condition(TKDRSearchCondition::scGreater, 5000);
  EXPECT_EQ(index.GetApproxRangeRecordCount(0, 2000, beyond.get(), to.get()), 0);
  auto reversed = condition(TKDRSearchCondition::scLowerEqual, 100);
  // At least 500 and at most 100 exclude each other. This differs from the swapped call above,
  // where the same two conditions still describe a range.
  EXPECT_EQ(index.GetApproxRangeRecordCount(0, 2000, from.get(), reversed.get()), 0);
}

TEST_F(KDRRecordIndexTest, ANewIndexIsFilledFromTheTable) {
  // Num falls from 300 to 1 as the Id rises, so a descending index on Num lists the Ids from 0
  // upwards.
  for (int32_t i = 0; i < 300; ++i) InsertNum(i, 300 - i);
  TKDRIndexDef def;
  def.SetName("Late");
  AddIndexColumn(def, "Num", true);
  // The records are already in the table, so the new index has to take its entries from them and
  // not from later inserts.
  table.Table->AddIndex(def, table.Cursor.get());
  TKDRBTreeRecordIndex& late = table.Index("Late");
  const std::vector<TKDRPageItemID> order = InOrder(late);
  ASSERT_EQ(order.size(), 300u);
  for (size_t n = 0; n < order.size(); ++n) EXPECT_EQ(IdOf(order[n]), static_cast<int32_t>(n)) << n;
  late.CheckIntegrity(0);
  // Emptying keeps the root; dropping frees it.
  const int32_t root = late.GetIndexDef()->GetRootPageNo();
  late.EmptyIndex(0);
  EXPECT_TRUE(InOrder(late).empty());
  EXPECT_EQ(late.GetIndexDef()->GetRootPageNo(), root);
  late.DropIndex(0);
  // The drop is applied before the page store is looked at for the old root page.
  table.Table->ApplyChanges(0, false);
  EXPECT_EQ(table.Table->Pages().FStored.count(root), 0u);
}

TEST_F(KDRRecordIndexTest, DeletingAMissingEntryAndDamagedPagesAreEngineErrors) {
  for (int32_t i = 0; i < 400; ++i) InsertNum(i, i);
  table.Table->ApplyChanges(0, false);
  TKDRBTreeRecordIndex& index = table.Index("ByNum");
  // An entry the index does not have.
  const int32_t num = 5;
  // The cursor's buffer and record ID are filled by hand. Num 5 does exist in the index, but under
  // another record ID, so finding the key alone must not be enough to delete an entry.
  std::memcpy(table.Cursor->FCurrentRecordBuffer, Record(5, nullptr, &num, nullptr).data(),
              static_cast<size_t>(table.RecordSize()));
  table.Cursor->CurrentRecordID = {9999, 0};
  EXPECT_EQ(NativeCode([&] { index.DeleteRecord(table.Cursor.get()); }), 20027);
  // A child page of the wrong type, and one whose entry count runs past the page.
  TKDRPageManager* pages = table.Table->GetPageManager();
  int32_t child;
  {
    TKDRBTreePagePtr root = TKDRBTreePage::GetIndexPage(pages, index.GetKeyRef(), 0, index.GetIndexDef()->GetRootPageNo());
    // 400 entries must have split the root, otherwise there would be no child page to damage.
    ASSERT_FALSE(root->GetIsLeaf());
    child = root->GetChildPageNo(1);
  }
  {
    testutil::TRawPage raw(*pages, child);
    // The entry count is a 16-bit value at offset 14 of the page. The integrity check, the walk
    // and the search by number must each reject the page and not read beyond it.
    le::Store16(raw.Data() + 14, 60000);
  }
  EXPECT_EQ(NativeCode([&] { index.CheckIntegrity(0); }), 20028);
  EXPECT_EQ(NativeCode([&] { InOrder(index); }), 20028);
  EXPECT_EQ(NativeCode([&] { index.GetRecordIDByRecNo(0, 400); }), 20028);
  // A leaf that names itself as its right neighbour and holds fewer entries:
  // a record number is found by a descent, which does not follow the link,
  // and the tree now holds fewer than 400 entries.
  {
    testutil::TRawPage raw(*pages, child);
    le::Store16(raw.Data() + 14, 3);
    // Offset 6 holds the page number of the right neighbour. A search that followed this link
    // would come back to the same leaf again and again.
    le::StoreI32(raw.Data() + 6, child);
  }
  EXPECT_EQ(NativeCode([&] { index.GetRecordIDByRecNo(0, 400); }), 20075);
  // A node that names the root as its child makes the tree endless: the
  // descent that counts the entries stops at the depth of a key path.
  {
    TKDRBTreePagePtr root = TKDRBTreePage::GetIndexPage(pages, index.GetKeyRef(), 0, index.GetIndexDef()->GetRootPageNo());
    le::StoreI32(root->GetPReference(1), root->GetPageNo());
  }
  // Counts remembered from earlier calls would let the search answer without meeting the loop.
  // Record 1 lies below the first child, so the error comes from counting the tree and not from
  // the way to that record.
  index.DropCachedCounts();
  EXPECT_EQ(NativeCode([&] { index.GetRecordIDByRecNo(0, 1); }), 20070);
}

TEST_F(KDRRecordIndexTest, DistinctHidesAllButTheFirstOfEachKey) {
  TKDRBTreeRecordIndex& index = table.Index("ByNum");
  std::vector<TKDRPageItemID> ids;
  // 7 and 13 have no common factor, so the values run through all of 0 to 12, and 200 records give
  // each value 15 or 16 entries.
  for (int32_t i = 0; i < 200; ++i) ids.push_back(InsertNum(i, (i * 7) % 13));
  const int32_t indexID = index.GetIndexDef()->GetObjectID();
  TKDRRecordBitmap bitmap(table.Table);
  // The bitmap is addressed by position in the index, so showing and asking for a record both take
  // the index's object ID and a key path.
  bitmap.SetIndexBased(true);
  bitmap.SetActive(true);
  const std::vector<TKDRPageItemID> order = InOrder(index);
  // Every entry visible but the first one of Num 3, which is skipped and
  // never remembered: the second one of Num 3 stays.
  const int32_t numOffset = table.Fields().GetDef(fNum)->GetMemoryOffset();
  std::map<int32_t, std::vector<TKDRPageItemID>> groups;
  // The groups are filled in index order, so the first element of a group is the entry that comes
  // first in the index among its equals.
  for (const TKDRPageItemID& id : order) groups[le::LoadI32(StoredRecord(id) + numOffset)].push_back(id);
  for (const TKDRPageItemID& id : order) {
    TKDRKeyPath path;
    ASSERT_TRUE(index.GetIndexPosition(0, id, StoredRecord(id), &path));
    if (!(id == groups[3][0])) bitmap.ShowRecord(indexID, &path);
  }
  EXPECT_EQ(NativeCode([&] { index.ApplyDistinctToRecordBitmap(0, nullptr, 1); }), 20076);
  index.ApplyDistinctToRecordBitmap(0, &bitmap, 1);
  // One entry is left for each of the 13 values. Num 3 is among them, since its second entry takes
  // the place of the hidden first one.
  EXPECT_EQ(bitmap.GetRecordCount(), 13);
  for (const TKDRPageItemID& id : order) {
    TKDRKeyPath path;
    ASSERT_TRUE(index.GetIndexPosition(0, id, StoredRecord(id), &path));
    const std::vector<TKDRPageItemID>& group = groups[le::LoadI32(StoredRecord(id) + numOffset)];
    // Only the group of Num 3 starts with the hidden record, so only there is the second entry
    // expected to stay visible.
    const TKDRPageItemID& first = group[0] == groups[3][0] ? group[1] : group[0];
    EXPECT_EQ(bitmap.IsRecordVisible(indexID, &path), id == first);
  }
}

// --- randomized run --------------------------------------------------------

int64_t RandomOps() {
  const char* text = std::getenv("QBX_BTREE_RANDOM_OPS");
  // The variable sets the length of the run, with 100000 as the default and 1000 as the least.
  // Text that is not a number makes atoll return 0 and so also gives 1000.
  return text ? std::max<int64_t>(1000, std::atoll(text)) : 100000;
}

TEST(KDRRecordIndexRandom, MixedColumnsAgreeWithASortedModel) {
  // Index Mixed: Num descending (nulls last), Name cut at 6 characters and
  // case-insensitive (nulls first), Code ascending; many duplicates.
  TKDRIndexDefs defs;
  TKDRIndexDef* mixed = AddIndex(defs, "Mixed");
  AddIndexColumn(*mixed, "Num", true);
  AddIndexColumn(*mixed, "Name", false, true, 6);
  AddIndexColumn(*mixed, "Code");
  TRecordTable table(Fields, &defs);
  TKDRBTreeRecordIndex& index = table.Index("Mixed");
  const TKDRFieldDefs& fields = table.Fields();

  // The model's order: whole values column by column, then the record ID.
  auto less = [&](const TKDRPageItemID& a, const TKDRPageItemID& b) {
    const uint8_t* ra = table.Table->Records().FRecords.at(a.PageNo).data();
    const uint8_t* rb = table.Table->Records().FRecords.at(b.PageNo).data();
    for (int32_t c = 0; c < mixed->GetColumnCount(); ++c) {
      const TKDRIndexColumn* column = mixed->GetIndexColumn(c);
      const int32_t fieldNo = fields.GetDefNumberByName(column->GetFieldName());
      const TKDRFieldDef* field = fields.GetDef(fieldNo);
      int r = CompareValuesOrder(ra + field->GetMemoryOffset(), rb + field->GetMemoryOffset(),
                                 field->GetBaseFieldType(), field->GetBaseFieldType(), KDRGetBit(fieldNo, ra),
                                 KDRGetBit(fieldNo, rb), -1, column->GetCaseInsensitive());
      // The result is turned round after nulls have been compared too, which is what moves them to
      // the end of a descending column.
      if (column->GetDescending()) r = -r;
      if (r != 0) return r < 0;
    }
    return a.PageNo < b.PageNo;
  };

  std::mt19937 random(2024);
  const char* stems[] = {"apple", "applesauce", "APPLESAUCE", "applet", "banana", "Banana split", "bananarama",
                         "cherry", "cherrypick", "CherryPicker"};
  std::vector<TKDRPageItemID> live;
  int32_t nextId = 0;
  const int64_t total = RandomOps() / 4;
  // By default 25000 operations are done and the table grows towards 4166 records. At the shortest
  // length there are 250 operations, which cannot reach the target of 500, so the table stays in
  // its growing phase.
  const int64_t target = std::max<int64_t>(500, total / 6);
  bool growing = true;
  std::vector<uint8_t> record;
  for (int64_t done = 0; done < total;) {
    for (int i = 0; i < 1000 && done < total; ++i, ++done) {
      if (growing && static_cast<int64_t>(live.size()) >= target) growing = false;
      if (!growing && live.empty()) growing = true;
      // While growing, 65 of 100 steps insert, and while shrinking, 35 do. An empty list forces an
      // insert, which also keeps the modulo in the delete branch from dividing by zero.
      if (live.empty() || random() % 100 < (growing ? 65u : 35u)) {
        record = table.NewRecord();
        table.SetInt(record, fId, nextId++);
        if (random() % 10 != 0) table.SetInt(record, fNum, static_cast<int32_t>(random() % 8));
        if (random() % 12 != 0) {
          std::string name = stems[random() % 10];
          // The extra letter makes names that differ only behind the cut. Each draw advances the
          // same generator, so adding or moving one changes the rest of the run.
          if (random() % 3 == 0) name += static_cast<char>('a' + random() % 26);
          if (random() % 4 == 0) name[0] = static_cast<char>(name[0] ^ 0x20);  // other case
          table.SetText(record, fName, name);
        }
        table.SetInt(record, fCode, static_cast<int32_t>(random() % 3));
        live.push_back(table.Insert(record));
      } else {
        const size_t at = random() % live.size();
        table.Delete(live[at]);
        // The last ID fills the gap, which avoids shifting the list. Its order does not matter, as
        // a sorted copy is made for each comparison.
        live[at] = live.back();
        live.pop_back();
      }
    }
    std::vector<TKDRPageItemID> expected = live;
    std::sort(expected.begin(), expected.end(), less);
    const std::vector<TKDRPageItemID> order = [&] {
      std::vector<TKDRPageItemID> ids;
      std::vector<uint8_t> buffer(static_cast<size_t>(table.RecordSize()));
      TKDRIndexPositionCache cache;
      TKDRNavigationInfo info;
      info.RecordBuffer = buffer.data();
      info.FirstPosition = true;
      info.GetRecordMode = grmNext;
      for (;;) {
        index.GetRecordBuffer(0, info, &cache, 1);
        if (info.GetRecordResult != grrOK) break;
        ids.push_back(info.RecordID);
      }
      return ids;
    }();
    ASSERT_EQ(order, expected) << "after " << done << " operations";
    index.CheckIntegrity(0);
    // The step grows with the table, so at most 25 numbers are checked per round: 4166 records
    // give a step of 167. An empty table skips the loop.
    for (size_t n = 0; n < expected.size(); n += 1 + expected.size() / 25) {
      ASSERT_EQ(index.GetRecordIDByRecNo(0, static_cast<int64_t>(n + 1)), expected[n]);
      ASSERT_EQ(index.GetRecNoByRecordID(0, expected[n], table.Table->Records().FRecords.at(expected[n].PageNo).data()),
                static_cast<int64_t>(n + 1));
    }
    // Applied only after the checks, so each round is verified with its latest changes still
    // pending, and the next round goes on from applied pages.
    table.Table->ApplyChanges(0, false);
  }
}

}  // namespace
}  // namespace kdr
