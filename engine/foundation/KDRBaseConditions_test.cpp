#include "engine/foundation/KDRBaseConditions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "engine/foundation/KDRExcept.h"

namespace kdr {
namespace {

// A stand-in for the expression layer: a filter is an AND of conjuncts, each a
// predicate over the record buffer (one byte per field here) that may also
// describe itself as an index condition.
struct Conjunct {
  int Field;
  uint8_t Value;
  int32_t IndexID;    // index whose column (ColumnNo) is Field; -1 for none
  int32_t ColumnNo;   // 0: first column of the index
  bool Test(const uint8_t* record) const { return record[Field] == Value; }
};

TKDRExprNode* AsNode(Conjunct* c) { return reinterpret_cast<TKDRExprNode*>(c); }
Conjunct* AsConjunct(TKDRExprNode* n) { return reinterpret_cast<Conjunct*>(n); }

class PredicateExpression : public TKDRBaseExpression {
public:
  explicit PredicateExpression(std::vector<Conjunct*> conjuncts) : Conjuncts(std::move(conjuncts)) {}

  bool ParseForDefaultValueExpression(const std::u16string&) override { return false; }
  TKDRVariant* GetValue(bool) override { return nullptr; }
  void AssignCursor(TKDRCursor*, TKDRAO*, TKDRCursor*) override {}
  void AssignCursorBuffer(uint8_t* Buffer, bool) override { Record = Buffer; }
  bool GetResult() override {
    return std::all_of(Conjuncts.begin(), Conjuncts.end(), [&](Conjunct* c) { return c->Test(Record); });
  }
  bool IsEmpty() const override { return Conjuncts.empty(); }

  void CreateIndexScanConditions(const TKDRIndexDefs*, TKDRScanSearchConditionArray& ScanConditions,
                                 int32_t) override {
    for (Conjunct* c : Conjuncts) {
      if (c->IndexID < 0 || c->ColumnNo != 0) continue;
      TKDRScanSearchCondition condition;
      condition.IndexID = c->IndexID;
      condition.Condition = TKDRSearchCondition::scEqual;
      condition.KeyFieldCount = 1;
      uint8_t key[4] = {0, 0, 0, 0};
      key[c->Field] = c->Value;
      condition.SetKeyRecordBuffer(key, sizeof key);
      condition.CreatedFromExpression = true;
      condition.ParentExpressions.push_back(this);
      condition.ParentExpressionNodes.push_back(AsNode(c));
      ScanConditions.AddCondition(condition);
    }
  }

  bool ExtendMultiFieldIndexCondition(TKDRScanSearchCondition& ScanCondition, const TKDRIndexDef*) override {
    ++ExtendCalls;
    for (Conjunct* c : Conjuncts) {
      if (c->IndexID != ScanCondition.IndexID || c->ColumnNo != ScanCondition.KeyFieldCount) continue;
      ScanCondition.KeyRecordBuffer[c->Field] = c->Value;
      ++ScanCondition.KeyFieldCount;
      ScanCondition.ParentExpressions.push_back(this);
      ScanCondition.ParentExpressionNodes.push_back(AsNode(c));
      return true;
    }
    return false;
  }

  void RemoveExtractedNodes(TKDRScanSearchConditionArray& ScanConditions, int32_t ScanConditionNo,
                            int32_t ScanEndConditionNo) override {
    for (int32_t no : {ScanConditionNo, ScanEndConditionNo}) {
      if (no < 0 || no > 255 || no >= ScanConditions.GetCount()) continue;
      const TKDRScanSearchCondition& sc = *ScanConditions.GetItem(no);
      for (size_t j = 0; j < sc.ParentExpressions.size(); ++j) {
        if (sc.ParentExpressions[j] != this) continue;
        auto it = std::find(Conjuncts.begin(), Conjuncts.end(), AsConjunct(sc.ParentExpressionNodes[j]));
        if (it != Conjuncts.end()) Conjuncts.erase(it);
      }
    }
  }

  void AddNode(TKDRExprNode* Node) override { Conjuncts.push_back(AsConjunct(Node)); }

  std::vector<Conjunct*> Conjuncts;
  uint8_t* Record = nullptr;
  int ExtendCalls = 0;
};

// The table's index definitions as the stand-in sees them: object ID -> column count.
struct IndexTable {
  std::map<int32_t, int32_t> ColumnCounts;
};

class ScanConditions : public ::testing::Test {
protected:
  void SetUp() override {
    KDRRegisterIndexDefsAccess({
        [](const TKDRIndexDefs* defs, int32_t id) -> const TKDRIndexDef* {
          const auto* table = reinterpret_cast<const IndexTable*>(defs);
          auto it = table->ColumnCounts.find(id);
          return it == table->ColumnCounts.end() ? nullptr : reinterpret_cast<const TKDRIndexDef*>(&it->second);
        },
        [](const TKDRIndexDef* def) { return *reinterpret_cast<const int32_t*>(def); },
    });
  }
  void TearDown() override { KDRRegisterIndexDefsAccess({}); }
  const TKDRIndexDefs* Defs() const { return reinterpret_cast<const TKDRIndexDefs*>(&Indexes); }

  IndexTable Indexes{{{7, 2}, {8, 1}}};
};

TEST_F(ScanConditions, NewConditionAndAssign) {
  TKDRScanSearchCondition c;
  EXPECT_EQ(c.IndexID, -1);
  EXPECT_EQ(c.KeyRecordBuffer, nullptr);
  EXPECT_EQ(c.KeyRecordBufferSize, 0);
  EXPECT_EQ(c.Condition, TKDRSearchCondition::scNone);
  EXPECT_FALSE(c.CreatedFromExpression);
  EXPECT_FALSE(c.PartialCompare);

  // A condition over a key buffer that belongs to someone else ...
  uint8_t external[3] = {1, 2, 3};
  TKDRScanSearchCondition borrowed(true);
  borrowed.KeyRecordBuffer = external;
  borrowed.KeyRecordBufferSize = 3;
  borrowed.KeyFieldCount = 2;
  borrowed.IndexID = 5;
  borrowed.Condition = TKDRSearchCondition::scLowerEqual;
  borrowed.PartialCompare = true;
  borrowed.ParentExpressionNodes.push_back(nullptr);
  borrowed.ParentExpressions.push_back(nullptr);
  // ... is copied into an owned one.
  TKDRScanSearchCondition copy(true);
  copy.Assign(borrowed);
  EXPECT_FALSE(copy.GetExternalKeyRecordBuffer());
  ASSERT_NE(copy.KeyRecordBuffer, external);
  EXPECT_EQ(std::memcmp(copy.KeyRecordBuffer, external, 3), 0);
  EXPECT_EQ(copy.KeyRecordBufferSize, 3);
  EXPECT_EQ(copy.KeyFieldCount, 2);
  EXPECT_EQ(copy.IndexID, 5);
  EXPECT_EQ(copy.Condition, TKDRSearchCondition::scLowerEqual);
  EXPECT_TRUE(copy.PartialCompare);
  EXPECT_EQ(copy.ParentExpressions.size(), 1u);
  EXPECT_EQ(copy.ParentExpressionNodes.size(), 1u);
  // Clearing the borrowed one forgets the buffer without freeing it (the
  // sanitizer would report a foreign free); the copy frees its own.
  borrowed.ClearKeyRecordBuffer();
  EXPECT_EQ(borrowed.KeyRecordBuffer, nullptr);
  EXPECT_EQ(external[2], 3);
}

TEST_F(ScanConditions, AddAndDeleteFailures) {
  TKDRScanSearchConditionArray a;
  try {
    a.Delete(0);
    FAIL();
  } catch (const EKDRException& e) {
    EXPECT_EQ(e.NativeError, 10413);
    EXPECT_STREQ(e.what(), "Invalid item number - ItemNo = 0, ItemCount = 0 - Native error: 10413");
  }
  TKDRScanSearchCondition empty;
  try {
    a.AddCondition(empty);
    FAIL();
  } catch (const EKDRException& e) {
    EXPECT_EQ(e.NativeError, 10388);
    EXPECT_STREQ(e.what(), "Invalid scan condition - indexID = -1, count = 0 - Native error: 10388");
  }
  PredicateExpression expr({});
  a.AddExpression(&expr);
  empty.IndexID = 3;
  a.AddCondition(empty);
  ASSERT_EQ(a.GetCount(), 2);
  EXPECT_EQ(a.GetItem(0)->Expression, &expr);
  EXPECT_EQ(a.GetItem(0)->IndexID, -1);
  EXPECT_EQ(a.GetItem(1)->IndexID, 3);
  EXPECT_THROW(a.Delete(2), EKDRException);
  a.Delete(0);
  EXPECT_EQ(a.GetItem(0)->IndexID, 3);
}

TEST_F(ScanConditions, RemoveUnusedKeepsChosenAndPlainConditions) {
  struct Case {
    std::vector<bool> fromExpression;
    int32_t start, end;
    std::vector<int32_t> keptIds;  // IndexID of each item is its original number
    int32_t newStart, newEnd;
  };
  const Case cases[] = {
      {{true, true, true, true}, 1, 3, {1, 3}, 0, 1},
      {{true, false, true, true}, 3, -1, {1, 3}, 1, -1},
      {{false, true, false}, -1, -1, {0, 2}, -1, -1},
      {{true, true, true}, 2, 2, {2}, 0, 0},
      {{true, true}, 300, 1, {1}, 300, 0},  // 300 names no item and stays as it is
      {{true}, -1, -1, {}, -1, -1},         // the last item is examined too
  };
  for (const Case& c : cases) {
    TKDRScanSearchConditionArray a;
    for (size_t i = 0; i < c.fromExpression.size(); ++i) {
      TKDRScanSearchCondition sc;
      sc.IndexID = static_cast<int32_t>(i);
      sc.CreatedFromExpression = c.fromExpression[i];
      a.AddCondition(sc);
    }
    int32_t start = c.start, end = c.end;
    a.RemoveUnusedConditionsCreatedFromExpressions(start, end);
    std::vector<int32_t> kept;
    for (int32_t i = 0; i < a.GetCount(); ++i) kept.push_back(a.GetItem(i)->IndexID);
    EXPECT_EQ(kept, c.keptIds);
    EXPECT_EQ(start, c.newStart);
    EXPECT_EQ(end, c.newEnd);
  }
}

TEST_F(ScanConditions, PlannedScanTakesChosenConditionsOutAndGivesThemBack) {
  // Filter: f0 = 4 AND f1 = 9 AND f2 = 1 AND f3 = 2, where index 7 is (f0, f1),
  // index 8 is (f2) and f3 has no index.
  Conjunct c0{0, 4, 7, 0}, c1{1, 9, 7, 1}, c2{2, 1, 8, 0}, c3{3, 2, -1, 0};
  PredicateExpression filter({&c3, &c1, &c0, &c2});
  TKDRScanSearchConditionArray a;
  a.AddExpression(&filter);
  a.CreateIndexScanConditionsFromExpressions(Defs(), 0);

  // One condition per first index column; the one on the two-column index was
  // extended by the second column, and offered again until nothing extended it.
  ASSERT_EQ(a.GetCount(), 3);
  const TKDRScanSearchCondition& onIndex7 = *a.GetItem(1);
  const TKDRScanSearchCondition& onIndex8 = *a.GetItem(2);
  EXPECT_EQ(onIndex7.IndexID, 7);
  EXPECT_EQ(onIndex7.KeyFieldCount, 2);
  EXPECT_EQ(onIndex7.KeyRecordBuffer[0], 4);
  EXPECT_EQ(onIndex7.KeyRecordBuffer[1], 9);
  EXPECT_EQ(onIndex7.ParentExpressionNodes.size(), 2u);
  EXPECT_EQ(onIndex8.KeyFieldCount, 1);  // a one-column index is never offered
  EXPECT_EQ(filter.ExtendCalls, 2);

  // The table core chooses index 7 as the start condition and no end condition.
  int32_t start = 1, end = -1;
  a.RemoveUnusedConditionsCreatedFromExpressions(start, end);
  ASSERT_EQ(a.GetCount(), 2);
  EXPECT_EQ(start, 1);
  EXPECT_EQ(a.GetItem(1)->IndexID, 7);

  uint8_t record[4] = {4, 9, 1, 0};  // f3 does not match
  filter.AssignCursorBuffer(record, false);
  EXPECT_FALSE(filter.GetResult());

  a.ExtractChosenConditionsFromExpressions(start, end);
  // What the index covers is no longer tested by the expression.
  EXPECT_EQ(filter.Conjuncts.size(), 2u);
  uint8_t other[4] = {0, 0, 1, 2};
  filter.AssignCursorBuffer(other, false);
  EXPECT_TRUE(filter.GetResult());

  a.ReturnExtractedConditionsToExpressions(start, end);
  EXPECT_EQ(filter.Conjuncts.size(), 4u);
  EXPECT_FALSE(filter.GetResult());
  record[3] = 2;
  filter.AssignCursorBuffer(record, false);
  EXPECT_TRUE(filter.GetResult());
}

TEST_F(ScanConditions, WithoutExpressionsNothingIsOffered) {
  TKDRScanSearchConditionArray a;
  TKDRScanSearchCondition sc;
  sc.IndexID = 7;
  a.AddCondition(sc);
  KDRRegisterIndexDefsAccess({});  // not even looked up
  a.CreateIndexScanConditionsFromExpressions(Defs(), 0);
  EXPECT_EQ(a.GetItem(0)->KeyFieldCount, 0);
}

}  // namespace
}  // namespace kdr
