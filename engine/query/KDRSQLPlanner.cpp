// Turning a parsed query into its tree of relational operators: one table
// operator per FROM table, joins from ON, USING and WHERE equalities, the
// WHERE conditions pushed down to the operators that can test them (a table
// operator hands its part to the table core, which reads only the key range
// an index gives), grouping, ORDER BY, TOP and the final projection.
//
// Building takes the parsed conditions and select-list expressions over into
// the operators. A query command therefore builds from a new parse of its own
// text each time it runs (TKDRSQLUnion::BuildAOTree), and its parsed form
// stays whole.
#include <string>
#include <vector>

#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/query/KDRExpressionObject.h"
#include "engine/query/KDRRelationalAlgebra.h"
#include "engine/query/KDRRelationalGroupBy.h"
#include "engine/query/KDRRelationalJoin.h"
#include "engine/query/KDRRelationalSetOps.h"
#include "engine/query/KDRSQLSelect.h"
#include "engine/query/KDRSQLUnion.h"
#include "platform/SysUtils.h"

namespace kdr {

namespace {

// An operator the planner needs and this build does not have yet.
[[noreturn]] void RaiseNotBuilt() { throw plat::Exception("Abstract Error"); }

// Puts a table-expression operator over Root.
std::unique_ptr<TKDRAO> Over(std::unique_ptr<TKDRAO> Root) {
  return std::make_unique<TKDRAOTableExpr>(std::move(Root));
}

bool IsDecimalNumber(const std::string& Text, int32_t& Number) {
  // Nine digits at most: 999,999,999 still fits an int32_t, while ten digits could make stoi
  // overflow. A sign or a decimal point makes the text a column name, and Number is then left as
  // it was.
  if (Text.empty() || Text.size() > 9) return false;
  for (char c : Text)
    if (c < '0' || c > '9') return false;
  Number = std::stoi(Text);
  return true;
}

}  // namespace

// --- ORDER BY ----------------------------------------------------------------------------

void TKDRSQLCursorCommand::ApplyOrderBy(TKDRAO* AO) {
  // Sorts AO by the ORDER BY items: each is resolved to a field name of AO, and the names go to
  // SetIndex in two lists. ORDER BY 1 DESC, 2 gives two names joined by ';' in fields and the
  // first alone in descending.
  if (OrderBySpecs.empty() || AO == nullptr) return;
  std::string fields, descending;
  std::vector<int32_t> numbers;
  for (const TKDRSortSpecification& sortItem : OrderBySpecs) {
    std::string column = sortItem.ColumnName;
    int32_t position = -1;
    // Positions count from 1 in SQL and from 0 in GetFieldNameByVisibleNumber, so ORDER BY 2 asks
    // for number 1. A qualified item is not read as a position.
    if (sortItem.TableName.empty() && IsDecimalNumber(column, position))
      column = AO->GetFieldNameByVisibleNumber(position - 1);
    numbers.clear();
    AO->FieldExists(column, sortItem.TableName, !AO->IsAOGroupBy(), &numbers, false, false);
    if (numbers.empty())
      throw EKDRException(30195, "Column '%s' from ORDER BY clause not found", {sortItem.ColumnName});
    const std::string name = AO->GetFieldName(numbers.front(), true);
    if (!fields.empty()) fields += ';';
    fields += name;
    if (sortItem.Descending) {
      if (!descending.empty()) descending += ';';
      descending += name;
    }
  }
  AO->SetIndex(fields, descending, "");
}

// --- one SELECT block ------------------------------------------------------------------------

bool TKDRSQLSelect::AllConditionsApplied() const {
  // ApplyFilterParts takes the parts it can place out of a condition, so what is left here after a
  // build is what no operator accepted. A missing condition counts as applied.
  return !FSubqueryHasNotAppliedConditions && (!SearchCondition || SearchCondition->IsEmpty()) &&
         (!HavingCondition || HavingCondition->IsEmpty());
}

bool TKDRSQLSelect::GroupByNamesAComputedColumn() const {
  for (const TKDRSelectListItem& item : SelectList) {
    // Plain fields and aggregates are passed over; what counts is a computed column whose alias
    // GROUP BY uses, compared without case: Sal * 2 AS s with GROUP BY S gives true. One without
    // an alias cannot match.
    if (!item.IsExpression || !item.ValueExpr || item.ValueExpr->IsAggregated() || item.ValueExpr->IsField()) continue;
    for (const TKDRSelectListItem& group : GroupByFields.Items)
      if (!item.Pseudonym.empty() && plat::UpperCase(item.Pseudonym) == plat::UpperCase(group.FieldName)) return true;
  }
  return false;
}

bool TKDRSQLSelect::IsGrouping() {
  // An aggregate groups even without GROUP BY, so SELECT COUNT(*) FROM t gives one row. With
  // AllFields set, GROUP BY alone decides.
  if (GroupByFields.ItemCount() > 0) return true;
  if (AllFields) return false;
  for (TKDRSelectListItem& item : SelectList)
    if (item.ValueExpr && item.ValueExpr->IsAggregated()) return true;
  return false;
}

std::unique_ptr<TKDRAO> TKDRSQLSelect::BuildTableAO(TKDRTableReference& Ref, TKDRBaseDataSet* query) {
  std::unique_ptr<TKDRTable> table;
  const bool inMemory = Ref.InMemory || (query != nullptr && query->GetInMemory());
  OpenExternalTable(query, Ref.DatabaseName, Ref.TableName, Ref.Password, inMemory, table, Ref.ExternalDBToFree);
  // The table moves into the operator, but a database opened for it stays with Ref, which gives
  // out a bare pointer. The parsed reference therefore has to outlive the tree.
  return std::make_unique<TKDRAOTable>(Ref.TableName, Ref.Pseudonym, Ref.ExternalDBToFree.get(), std::move(table));
}

std::unique_ptr<TKDRAO> TKDRSQLSelect::BuildSubQueryAO(TKDRTableReference& Ref, TKDRBaseDataSet* query,
                                                       TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor,
                                                       bool AllowNotAppliedConditions) {
  std::unique_ptr<TKDRAO> ao =
      Ref.SubQuery->BuildAOTree(query, true, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
  if (ao) {
    FSubqueryHasNotAppliedConditions = !Ref.SubQuery->AllConditionsApplied();
    ao->SetTableAlias(Ref.Pseudonym);
  }
  return ao;
}

std::unique_ptr<TKDRAO> TKDRSQLSelect::BuildJoinAO(TKDRTableReference& Ref, TKDRBaseDataSet* query,
                                                   TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor,
                                                   bool AllowNotAppliedConditions) {
  // Both inputs are built first because the search for join keys needs their columns. list1 and
  // list2 run in parallel: the entries at one position form one key pair.
  std::unique_ptr<TKDRAO> left = BuildTableReferenceAO(*Ref.LeftTable, query, true, ParentQueryAO, ParentCursor,
                                                       AllowNotAppliedConditions);
  std::unique_ptr<TKDRAO> right = BuildTableReferenceAO(*Ref.RightTable, query, true, ParentQueryAO, ParentCursor,
                                                        AllowNotAppliedConditions);
  const bool outer =
      Ref.JoinType == ajtLeftOuter || Ref.JoinType == ajtRightOuter || Ref.JoinType == ajtFullOuter;
  TKDRFields list1, list2;
  if (!Ref.NaturalJoin && Ref.JoinType != ajtCross) {
    if (!Ref.UsingFields.empty()) {
      for (const std::string& name : Ref.UsingFields) {
        TKDRSelectListItem item1, item2;
        item1.TableName = Ref.LeftTable->TableName;
        item1.FieldName = name;
        item2.TableName = Ref.RightTable->TableName;
        item2.FieldName = name;
        list1.Append(std::move(item1));
        list2.Append(std::move(item2));
      }
    } else {
      if (Ref.SearchCondition) {
        Ref.SearchCondition->ExtractJoinConditions(left.get(), right.get(), list1, list2);
      } else {
        for (TKDRTableReference* side : {Ref.LeftTable.get(), Ref.RightTable.get()})
          if (side->SearchCondition)
            side->SearchCondition->ExtractJoinConditions(left.get(), right.get(), list1, list2);
      }
      // WHERE equalities may serve as keys for an inner join, where filtering before or after
      // pairing gives the same rows. In an outer join a key decides which rows are filled with
      // NULL, while WHERE would drop those rows, so the two cannot be exchanged.
      if (Ref.JoinType == ajtInner && SearchCondition)
        SearchCondition->ExtractJoinConditions(left.get(), right.get(), list1, list2);
    }
  }
  std::unique_ptr<TKDRExpression> joinCondition;
  // What remains of ON belongs to the matching in an outer join. In u LEFT JOIN t ON u.Owner =
  // t.Owner AND t.Idx < 3, owner 0 has no match and comes out with NULL; the same test made after
  // the join would lose that row.
  if (outer && Ref.SearchCondition && !Ref.SearchCondition->IsEmpty()) joinCondition = std::move(Ref.SearchCondition);
  auto join = std::make_unique<TKDRAOJoin>(std::move(left), std::move(right), Ref.JoinType, Ref.NaturalJoin, &list1,
                                           &list2, std::move(joinCondition));
  if (!outer && Ref.SearchCondition) {
    // For the other joins the rest of ON is an ordinary filter and is pushed down to the inputs.
    // The null parents mean that columns of an enclosing query are not offered to it. A part
    // nobody takes, as t.Idx > nosuch, is an error rather than silently ignored.
    Ref.SearchCondition->ApplyFilterParts(join.get(), nullptr, nullptr, true, false);
    if (!Ref.SearchCondition->IsEmpty()) throw EKDRException(20270, "ON condition for JOIN is not applicable");
  }
  return join;
}

std::unique_ptr<TKDRAO> TKDRSQLSelect::BuildTableReferenceAO(TKDRTableReference& Ref, TKDRBaseDataSet* query,
                                                             bool, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor,
                                                             bool AllowNotAppliedConditions) {
  switch (Ref.TableType) {
    case attTable:
      return BuildTableAO(Ref, query);
    case attJoinedTable:
      return BuildJoinAO(Ref, query, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
    case attSubQuery:
      return BuildSubQueryAO(Ref, query, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
  }
  RaiseNotBuilt();
}

std::unique_ptr<TKDRAO> TKDRSQLSelect::BuildSourcesAO(TKDRBaseDataSet* query, bool RequestLive,
                                                      TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor,
                                                      bool AllowNotAppliedConditions) {
  // The tree grows to the left: FROM a, b, c joins a with b, then the result with c. FromTables
  // must hold at least one entry, as front() needs it.
  std::unique_ptr<TKDRAO> tree = BuildTableReferenceAO(*FromTables.front(), query, RequestLive, ParentQueryAO,
                                                       ParentCursor, AllowNotAppliedConditions);
  for (size_t i = 1; i < FromTables.size(); ++i) {
    std::unique_ptr<TKDRAO> next = BuildTableReferenceAO(*FromTables[i], query, RequestLive, ParentQueryAO,
                                                         ParentCursor, AllowNotAppliedConditions);
    // The WHERE equalities between the tree so far and the next entry are
    // its join keys; without any the two are crossed.
    TKDRFields list1, list2;
    // Done before both trees move into the join, since it reads their columns. t.Owner = u.Owner
    // gives one pair and an inner join; t.Idx <= 2 AND u.Owner < 2 gives none, and the 2 and 2
    // rows left are crossed to 4.
    if (SearchCondition) SearchCondition->ExtractJoinConditions(tree.get(), next.get(), list1, list2);
    const TKDRJoinType type = list1.ItemCount() > 0 ? ajtInner : ajtCross;
    tree = std::make_unique<TKDRAOJoin>(std::move(tree), std::move(next), type, false, &list1, &list2, nullptr);
  }
  return tree;
}

std::unique_ptr<TKDRAO> TKDRSQLSelect::BuildAOTree(TKDRBaseDataSet* query, bool RequestLive, TKDRAO* ParentQueryAO,
                                                   TKDRCursor* ParentCursor, bool AllowNotAppliedConditions) {
  // The steps below depend on their order: WHERE is placed before grouping so that groups hold
  // matching rows alone, the columns are set before ORDER BY so that positions can be resolved,
  // and the sort is set before TOP cuts the rows.
  ResultDataset = query;
  FSubqueryHasNotAppliedConditions = false;
  std::unique_ptr<TKDRAO> tree =
      BuildSourcesAO(query, RequestLive, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);

  const bool grouping = IsGrouping();
  // A HAVING of a block that does not group would go unapplied and every
  // row would pass it.
  if (!grouping && HavingCondition && !HavingCondition->IsEmpty())
    throw EKDRException(20244, "'Having' condition is not applicable");

  // Computed columns are evaluated by an operator over the source, which
  // copies its rows; when grouping, only where a GROUP BY item names one.
  if (grouping || tree->IsAOTable())
    for (const TKDRSelectListItem& item : SelectList)
      if (item.IsExpression && item.ValueExpr && !item.ValueExpr->IsAggregated() &&
          (!item.ValueExpr->IsField() || item.IsDuplicatedField)) {
        if (!grouping) {
          tree = Over(std::move(tree));
        } else if (GroupByNamesAComputedColumn()) {
          tree = Over(std::move(tree));
          // A computed group column has to exist as a field before the grouping operator reads it,
          // so the columns are set here and not later.
          tree->SetResultFields(SelectList, false);
        }
        break;
      }

  // First of two passes: parts that can be tested below the grouping are placed here, and the rest
  // waits until the result columns are known.
  if (SearchCondition) SearchCondition->ApplyFilterParts(tree.get(), ParentQueryAO, ParentCursor, true, false);

  TKDRAO* groupBy = nullptr;
  if (grouping) {
    try {
      tree = std::make_unique<TKDRAOGroupBy>(std::move(tree), &GroupByFields, SelectList);
    } catch (...) {
      // The constructor may have stopped partway through the select list, so the expressions still
      // in it are dropped before the error goes on. A later run works on a new parse.
      for (TKDRSelectListItem& item : SelectList) item.ValueExpr.reset();
      throw;
    }
    groupBy = tree.get();
  }

  // Columns already set, as a subquery in FROM can have them, must not be replaced by the ones of
  // this block.
  if (tree->HasSetResultFields()) tree = Over(std::move(tree));

  // A result that is not live never is the base table itself: the table
  // gets the columns, and an operator over it the projection and DISTINCT.
  const bool lateProjection = !RequestLive && tree->IsAOTable() && TopRowCount < 0;
  tree->SetResultFields(SelectList, lateProjection ? false : Distinct);

  if (groupBy && HavingCondition) {
    HavingCondition->ApplyFilterParts(tree.get(), ParentQueryAO, ParentCursor, false, true);
    HavingCondition->ApplyFilterParts(groupBy, ParentQueryAO, ParentCursor, true, true);
    if (!AllowNotAppliedConditions && !HavingCondition->IsEmpty())
      throw EKDRException(20244, "'Having' condition is not applicable");
  }

  ApplyOrderBy(tree.get());

  if (SearchCondition) {
    // Second pass for what was left over. With AllowNotAppliedConditions a remainder stays in the
    // condition, and the enclosing query learns of it through AllConditionsApplied.
    SearchCondition->ApplyFilterParts(tree.get(), ParentQueryAO, ParentCursor, true, false);
    if (!AllowNotAppliedConditions && !SearchCondition->IsEmpty())
      throw EKDRException(30144, "Search condition is not applicable");
  }

  // A negative count means no TOP, and TOP 0 still limits. TOP 5, 3 asks for five rows from the
  // third on: over Idx that is 3 to 7.
  if (TopRowCount >= 0) {
    tree = std::make_unique<TKDRAOSQLTopRowCount>(std::move(tree));
    tree->SetTopRowCount(FirstRowNo, TopRowCount);
  }

  if (lateProjection) {
    tree = Over(std::move(tree));
    tree->SetResultFields(SelectList, Distinct);
  }
  return tree;
}

// --- a query expression -------------------------------------------------------------------------

std::unique_ptr<TKDRSQLUnion> TKDRSQLUnion::ParseAt(TKDRLexer* Lexer, TKDRBaseDataSet* Query, int32_t CommandNo,
                                                    int32_t TokenNo) {
  // Parses the query again from a given token by moving the lexer there, then puts the lexer back
  // on success and on failure, so a caller finds its own place unchanged.
  const int32_t savedCommand = Lexer->CurrentCommandNo;
  const int32_t savedToken = Lexer->GetCurrentTokenNo();
  TSQLCommand& command = Lexer->Commands.at(static_cast<size_t>(CommandNo));
  const int32_t savedNodes = command.QueryNodes;
  auto restore = [&] {
    command.QueryNodes = savedNodes;
    Lexer->CurrentCommandNo = savedCommand;
    if (savedCommand >= 0) Lexer->SetCurrentTokenNo(savedToken);
  };
  Lexer->CurrentCommandNo = CommandNo;
  Lexer->SetCurrentTokenNo(TokenNo);
  // The text was parsed before: its nodes were counted then.
  command.QueryNodes = 0;
  try {
    std::unique_ptr<TKDRSQLUnion> result = Create<TKDRSQLUnion>(Lexer, Query);
    restore();
    return result;
  } catch (...) {
    restore();
    throw;
  }
}

bool TKDRSQLUnion::AllConditionsApplied() const {
  if (FBuildRoot == nullptr) return true;
  std::vector<const TKDRQueryExprNode*> pending{FBuildRoot};
  while (!pending.empty()) {
    const TKDRQueryExprNode* node = pending.back();
    pending.pop_back();
    if (node == nullptr) continue;
    if (node->SelectCommand && !node->SelectCommand->AllConditionsApplied()) return false;
    pending.push_back(node->Left.get());
    pending.push_back(node->Right.get());
  }
  return true;
}

std::unique_ptr<TKDRAO> TKDRSQLUnion::BuildNodeAO(TKDRQueryExprNode& Node, TKDRBaseDataSet* query, bool RequestLive,
                                                  TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor,
                                                  bool AllowNotAppliedConditions) {
  if (Node.NodeType == qetSelect)
    return Node.SelectCommand->BuildAOTree(ResultDataset, RequestLive, ParentQueryAO, ParentCursor,
                                           AllowNotAppliedConditions);
  // The branches are built as live requests whatever the caller asked.
  std::unique_ptr<TKDRAO> left =
      BuildNodeAO(*Node.Left, query, true, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
  std::unique_ptr<TKDRAO> right =
      BuildNodeAO(*Node.Right, query, true, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
  const TKDRUnionType type =
      Node.NodeType == qetExcept ? autExcept : Node.NodeType == qetIntersect ? autIntersect : autUnion;
  std::unique_ptr<TKDRFields> fields;
  if (!Node.CorrespondingFields.empty()) {
    fields = std::make_unique<TKDRFields>();
    for (const std::string& name : Node.CorrespondingFields) {
      TKDRSelectListItem item;
      item.FieldName = name;
      fields->Append(std::move(item));
    }
  }
  return std::make_unique<TKDRAOUnion>(std::move(left), std::move(right), type, ParentQueryAO, ParentCursor,
                                       Node.Corresponding, !Node.All, fields.get());
}

std::unique_ptr<TKDRAO> TKDRSQLUnion::BuildAOTree(TKDRBaseDataSet* query, bool RequestLive, TKDRAO* ParentQueryAO,
                                                  TKDRCursor* ParentCursor, bool AllowNotAppliedConditions) {
  ResultDataset = query;
  // Set to null before the copy it may point into is freed; if parsing then fails,
  // AllConditionsApplied finds no old tree to walk.
  FBuildRoot = nullptr;
  FBuildCopy.reset();
  // The parse made when the command was created serves its first run; a run
  // after it, whose build would read what the first one used up, parses the
  // text again. A failed first build leaves its parse used all the same.
  if (!FOwnParseUsed && FRootNode) {
    FOwnParseUsed = true;
    FBuildRoot = FRootNode.get();
  } else {
    // Kept as a member because it has to last as long as the operators: FBuildRoot points into it,
    // and its table references own the databases opened for them.
    FBuildCopy = ParseAt(LLex, LQuery, FCommandNo, FTokenNo);
    FBuildRoot = FBuildCopy->FRootNode.get();
  }
  std::unique_ptr<TKDRAO> root =
      BuildNodeAO(*FBuildRoot, query, RequestLive, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
  // For a set operation this sorts the combined rows. The sort items come from this object even
  // when the tree came from the copy, as sorting does not use them up.
  ApplyOrderBy(root.get());
  return root;
}

}  // namespace kdr
