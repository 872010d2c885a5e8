// Helpers for the tests of expression nodes: constant and operator nodes in
// one call, a memory table with a cursor over it whose current record the
// field nodes read, and an expression made of a list of conditions that the
// table core can scan and filter with (it takes index scan conditions from the
// nodes as the expression object does).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/KDRBaseConditions.h"
#include "engine/foundation/KDRTestUtil.h"
#include "engine/query/KDRExpressions.h"
#include "engine/query/KDRExpressionsConditions.h"
#include "engine/query/KDRExpressionsLeaves.h"
#include "engine/tables/KDRMemEngine.h"
#include "engine/tables/KDRNavTestUtil.h"

namespace kdr::testutil {

inline TKDRExprNodePtr Int(int32_t V) {
  auto node = std::make_unique<TKDRExprNodeConst>();
  node->Value.SetAsInteger(V);
  return node;
}

inline TKDRExprNodePtr Int64(int64_t V) {
  auto node = std::make_unique<TKDRExprNodeConst>();
  node->Value.SetAsInt64(V);
  return node;
}

inline TKDRExprNodePtr Dbl(double V) {
  auto node = std::make_unique<TKDRExprNodeConst>();
  node->Value.SetAsDouble(V);
  return node;
}

// ANSI text from UTF-8.
inline TKDRExprNodePtr Str(const std::string& V) {
  auto node = std::make_unique<TKDRExprNodeConst>();
  node->Value.SetAsAnsiString(plat::Utf8ToAnsi(V));
  return node;
}

inline TKDRExprNodePtr WStr(const std::u16string& V) {
  auto node = std::make_unique<TKDRExprNodeConst>();
  node->Value.SetAsWideString(V);
  return node;
}

inline TKDRExprNodePtr Null(TKDRBaseFieldType Type = bftSignedInt32) {
  auto node = std::make_unique<TKDRExprNodeConst>();
  node->Value.Clear(Type);
  return node;
}

inline TKDRExprNodePtr Bool(bool V) {
  auto node = std::make_unique<TKDRExprNodeConst>();
  node->Value.SetAsBoolean(V);
  return node;
}

inline TKDRExprNodePtr Cmp(TKDRDataOperator Op, TKDRExprNodePtr A, TKDRExprNodePtr B, bool ThreeValued = false,
                           bool CaseInsensitive = true) {
  return std::make_unique<TKDRExprNodeComparison>(Op, std::move(A), std::move(B), ThreeValued, CaseInsensitive, false);
}

inline TKDRExprNodePtr Logic(TKDRDataOperator Op, std::vector<TKDRExprNodePtr> Children,
                             bool CaseInsensitive = false) {
  auto node = std::make_unique<TKDRExprNodeBoolean>(Op, CaseInsensitive, false, u"");
  for (auto& child : Children) node->AddChild(std::move(child));
  return node;
}

template <class Node>
TKDRExprNodePtr Op(TKDRDataOperator Operator, std::vector<TKDRExprNodePtr> Children) {
  auto node = std::make_unique<Node>(Operator, true, false);
  for (auto& child : Children) node->AddChild(std::move(child));
  return node;
}

// std::vector of move-only nodes from a list of arguments.
template <class... N>
std::vector<TKDRExprNodePtr> Nodes(N&&... Args) {
  std::vector<TKDRExprNodePtr> list;
  (list.push_back(std::forward<N>(Args)), ...);
  return list;
}

// The evaluated value's state in one comparable word: "null", "true",
// "false", or the text of the value.
inline std::string Show(TKDRExprNode& Node) {
  TKDRVariant* v = Node.GetDataValue();
  if (v->GetIsNull()) return "null";
  if (v->GetDataType() == bftLogical) return v->GetAsBoolean() ? "true" : "false";
  return plat::AnsiToUtf8(v->GetAsAnsiString());
}

// A node that answers a fixed value and counts its evaluations.
class TCountingNode : public TKDRExprNode {
public:
  explicit TCountingNode(TKDRExprNodePtr Answer) : TKDRExprNode(true, false) { AddChild(std::move(Answer)); }
  TKDRVariant* GetDataValue() override {
    ++Evaluations;
    return GetChild(0)->GetDataValue();
  }
  int Evaluations = 0;
};

// An AND of conditions that the table core filters and searches with. Each
// condition is asked for an index scan condition on the first column of
// every index; a condition taken for a scan is no longer evaluated per record
// until it is given back.
class TNodeExpression : public TKDRBaseExpression {
public:
  explicit TNodeExpression(std::vector<TKDRExprNodePtr> Conditions) : FAll(std::move(Conditions)) {
    for (auto& c : FAll) FLive.push_back(c.get());
  }
  bool ParseForDefaultValueExpression(const std::u16string&) override { return false; }
  TKDRVariant* GetValue(bool) override { return nullptr; }
  void AssignCursor(TKDRCursor* Cursor, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor) override {
    for (auto& c : FAll) c->AssignCursor(Cursor, ParentQueryAO, ParentCursor);
  }
  void AssignCursorBuffer(uint8_t* Buffer, bool ApplyToParentQueryFields) override {
    for (auto& c : FAll) c->AssignCursorBuffer(Buffer, ApplyToParentQueryFields);
  }
  bool GetResult() override {
    for (TKDRExprNode* c : FLive) {
      const TKDRVariant* v = c->GetDataValue();
      if (v->GetIsNull() || !v->GetAsBoolean()) return false;
    }
    return true;
  }
  bool IsEmpty() const override { return FLive.empty(); }
  void CreateIndexScanConditions(const TKDRIndexDefs* IndexDefs, TKDRScanSearchConditionArray& ScanConditions,
                                 int32_t SessionID) override {
    if (IndexDefs == nullptr) return;
    for (TKDRExprNode* c : FLive)
      for (int32_t i = 0; i < IndexDefs->GetCount(); ++i) {
        const TKDRIndexDef* def = IndexDefs->GetIndexDef(i);
        if (c->CanUseIndex(0, TKDRSearchCondition::scNone, def, SessionID))
          c->AddAsIndexScanCondition(ScanConditions, def, this);
      }
  }
  bool ExtendMultiFieldIndexCondition(TKDRScanSearchCondition&, const TKDRIndexDef*) override { return false; }
  void RemoveExtractedNodes(TKDRScanSearchConditionArray& ScanConditions, int32_t ScanConditionNo,
                            int32_t ScanEndConditionNo) override {
    for (int32_t no : {ScanConditionNo, ScanEndConditionNo}) {
      if (no < 0 || no > 255 || no >= ScanConditions.GetCount()) continue;
      const TKDRScanSearchCondition& c = *ScanConditions.GetItem(no);
      for (size_t j = 0; j < c.ParentExpressions.size() && j < c.ParentExpressionNodes.size(); ++j)
        if (c.ParentExpressions[j] == this) std::erase(FLive, c.ParentExpressionNodes[j]);
    }
  }
  void AddNode(TKDRExprNode* Node) override { FLive.push_back(Node); }

private:
  std::vector<TKDRExprNodePtr> FAll;
  std::vector<TKDRExprNode*> FLive;
};

// A memory table with a cursor over it. Fields and indexes are added before
// Open; Insert takes one value per field (nil: null).
class MemoryTableFixture : public ::testing::Test {
protected:
  void SetUp() override { RegisterDatasetStandIns(); }
  void TearDown() override {
    if (Cursor) Cursor->CloseTable();
    Cursor.reset();
    if (Table) Table->DeleteTable(nullptr, false);
  }

  void AddField(const std::string& Name, TKDRAdvancedFieldType Type, int32_t Size = 0) {
    TKDRFieldDef* f = Fields.AddCreated();
    f->SetName(Name);
    f->SetFieldDefDataType(Type, Size);
  }
  // Columns "DESC" for descending and "NO_CASE" for case-insensitive.
  void AddIndexDef(const std::string& Name, const std::vector<std::string>& Columns,
                   const std::vector<std::string>& AscDesc = {}, const std::vector<std::string>& Case = {}) {
    TKDRIndexDef* def = Indexes.AddCreated();
    def->SetName(Name);
    def->AssignByNames(Columns, AscDesc.empty() ? std::vector<std::string>(Columns.size()) : AscDesc,
                       Case.empty() ? std::vector<std::string>(Columns.size()) : Case);
  }
  void Open(const std::string& Name = "exprs") {
    Cursor = std::make_unique<TTableCursor>(&Session, Name);
    Table = KDRMemoryDatabaseData().FindOrCreateTableData(Cursor.get());
    Table->CreateTable(Cursor.get(), &Fields, &Indexes, nullptr);
    Cursor->OpenTable(Table);
  }
  // Puts the values into the current record buffer (without storing it).
  void SetRecord(const std::vector<const TKDRVariant*>& Values) {
    Cursor->InternalInitRecord(Cursor->FCurrentRecordBuffer, true);
    for (size_t i = 0; i < Values.size(); ++i) {
      if (Values[i] == nullptr) continue;
      Cursor->SetFieldValue(*Values[i], static_cast<int32_t>(i), true);
    }
  }
  void Insert(const std::vector<const TKDRVariant*>& Values) {
    SetRecord(Values);
    ASSERT_TRUE(Table->InsertRecord(Cursor.get()));
  }
  int32_t IndexID(const std::string& Name) const {
    return Cursor->GetIndexDefs()->GetIndexDefByName(Name)->GetObjectID();
  }
  const TKDRIndexDef* IndexDef(const std::string& Name) const {
    return Cursor->GetIndexDefs()->GetIndexDefByName(Name);
  }
  TKDRExprNodePtr Field(const std::string& Name) { return std::make_unique<TKDRExprNodeField>(Cursor.get(), Name, ""); }

  TTestSession Session{0};
  TKDRFieldDefs Fields;
  TKDRIndexDefs Indexes;
  std::unique_ptr<TTableCursor> Cursor;
  TKDRTableData* Table = nullptr;
};

}  // namespace kdr::testutil
