// Cutting a condition into the pieces a query's operators take: the conjuncts
// each relational operator can evaluate, pushed down to it as its filter, and
// the equalities between two operators, taken out as a join's key pairs.
// Both work on the direct children of an AND root only: an AND below an OR or
// a NOT is never cut.
#include <vector>

#include "engine/query/KDRExpressionObject.h"
#include "engine/query/KDRExpressionsConditions.h"
#include "engine/query/KDRExpressionsLeaves.h"
#include "engine/query/KDRRelationalAlgebra.h"
#include "engine/query/KDRRelationalJoin.h"
#include "engine/query/KDRSQLCommand.h"

namespace kdr {

namespace {

bool IsAndNode(const TKDRExprNode* Node) {
  return Node && Node->Operator == doAND && dynamic_cast<const TKDRExprNodeBoolean*>(Node) != nullptr;
}

}  // namespace

void TKDRExpression::ApplyFilterParts(TKDRAO* AO, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor,
                                      bool AllowRecurse, bool ForHavingClause) {
  if (AO == nullptr) return;
  if (auto* join = dynamic_cast<TKDRAOJoin*>(AO); AllowRecurse && join && join->GetOuterJoin()) AllowRecurse = false;
  if (AllowRecurse) {
    // The deepest operators take their parts first.
    if (AO->GetLeftAO()) ApplyFilterParts(AO->GetLeftAO(), ParentQueryAO, ParentCursor, true, ForHavingClause);
    if (AO->GetRightAO()) ApplyFilterParts(AO->GetRightAO(), ParentQueryAO, ParentCursor, true, ForHavingClause);
  }
  if (!FRootExprNode) return;
  TKDRExprNodePtr piece;
  if (IsAndNode(FRootExprNode.get())) {
    std::vector<TKDRExprNodePtr>& children = FRootExprNode->Children;
    // Every child is asked first, so that a child whose test raises (a
    // subquery on a missing table) leaves the tree as it was rather than
    // with the conjuncts before it moved out and gone.
    std::vector<bool> assignable(children.size(), false);
    for (size_t i = 0; i < children.size(); ++i)
      assignable[i] = children[i]->CanBeAssigned(AO, ParentQueryAO, ParentCursor, ForHavingClause);
    std::vector<TKDRExprNodePtr> kept;
    for (size_t i = 0; i < children.size(); ++i) {
      TKDRExprNodePtr& child = children[i];
      if (!assignable[i]) {
        kept.push_back(std::move(child));
        continue;
      }
      if (!piece)
        piece = std::move(child);
      else if (IsAndNode(piece.get()))
        piece->AddChild(std::move(child));
      else
        piece = std::make_unique<TKDRExprNodeBoolean>(doAND, std::move(piece), std::move(child), true, false);
    }
    children = std::move(kept);
  } else if (FRootExprNode->CanBeAssigned(AO, ParentQueryAO, ParentCursor, ForHavingClause)) {
    piece = std::move(FRootExprNode);
  }
  if (piece) {
    auto filter = std::make_unique<TKDRExpression>(std::move(piece));
    filter->LCursor = LCursor;
    filter->LDataset = LDataset;
    filter->FCaseInsensitive = FCaseInsensitive;
    filter->FPartialKey = FPartialKey;
    filter->F3ValueLogic = F3ValueLogic;
    filter->FInMemory = FInMemory;
    filter->FDatabaseName = FDatabaseName;
    filter->FSessionName = FSessionName;
    AO->SetFilter(std::move(filter));
  }
  // An AND root emptied of its conjuncts goes; a lone node of another kind
  // stays for the operator that can serve it.
  if (IsAndNode(FRootExprNode.get()) && FRootExprNode->Children.empty()) FRootExprNode.reset();
}

int32_t TKDRExpression::ExtractJoinConditions(TKDRAO* AO1, TKDRAO* AO2, TKDRFields& FieldList1,
                                              TKDRFields& FieldList2) {
  if (!FRootExprNode) return 0;
  auto take = [&](TKDRExprNode& Equality) {
    TKDRSelectListItem item1, item2;
    static_cast<TKDRExprNodeField*>(Equality.GetChild(0))->FillItem(item1);
    static_cast<TKDRExprNodeField*>(Equality.GetChild(1))->FillItem(item2);
    FieldList1.Append(std::move(item1));
    FieldList2.Append(std::move(item2));
  };
  if (IsAndNode(FRootExprNode.get())) {
    // Every taken child is found first, so that an ambiguous reference
    // raised on a later child leaves the tree as it was.
    std::vector<bool> taken(FRootExprNode->Children.size(), false);
    int32_t count = 0;
    for (size_t i = 0; i < taken.size(); ++i)
      if (FRootExprNode->Children[i]->IsJoinCondition(AO1, AO2)) {
        taken[i] = true;
        ++count;
      }
    std::vector<TKDRExprNodePtr> kept;
    for (size_t i = 0; i < taken.size(); ++i) {
      TKDRExprNodePtr& child = FRootExprNode->Children[i];
      if (taken[i])
        take(*child);
      else
        kept.push_back(std::move(child));
    }
    FRootExprNode->Children = std::move(kept);
    if (FRootExprNode->Children.empty()) FRootExprNode.reset();
    return count;
  }
  if (dynamic_cast<TKDRExprNodeComparison*>(FRootExprNode.get()) && FRootExprNode->Operator == doEQ &&
      FRootExprNode->IsJoinCondition(AO1, AO2)) {
    take(*FRootExprNode);
    FRootExprNode.reset();
    return 1;
  }
  return 0;
}

}  // namespace kdr
