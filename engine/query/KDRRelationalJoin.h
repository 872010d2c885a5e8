// The join operator: cross, inner, left outer, right outer and full outer
// joins of two child operators. Rows are paired by a merge over both
// inputs, each ordered on the key columns through an index of its result
// table, with a bookmark to rewind the scanned side over runs of equal keys;
// only a join without key columns walks nested loops that test the join
// condition. A row of an outer join that finds no partner comes out once
// with the other side's columns null. Like every inner operator the join
// copies its rows into its own result table when executed.
//
// The join's links are the left child's columns followed by the right
// child's; the key pairs are link numbers of the join (FFields1 on the left
// child, FFields2 on the right one).
//
// A key pair whose two columns are ordered differently by their own types
// than by the type they are compared in (text '10' sorts before '9', the
// integer 10 after 9) would let the merge miss matches. Such a child is read
// through a TKDRAOKeyCast that carries the key column converted into the
// compared type as an extra column, and the child is ordered on that column.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/KDRDBDataSet.h"
#include "engine/query/KDRRelationalAlgebra.h"

namespace kdr {

class TKDRAOJoin : public TKDRAO {
public:
  // Takes both children and the condition over; the field lists stay the
  // caller's. Key lists of unequal lengths: 10330; a key name that does not
  // denote exactly one column: 10331 (left list), 10332 (right list); both
  // columns of a pair from one input: 10334.
  TKDRAOJoin(std::unique_ptr<TKDRAO> LeftChild, std::unique_ptr<TKDRAO> RightChild, TKDRJoinType JoinType,
             bool IsNatural, const TKDRFields* FieldList1, const TKDRFields* FieldList2,
             std::unique_ptr<TKDRExpression> JoinCondition);
  ~TKDRAOJoin() override;

  void InternalFirst() override;
  void InternalNext() override;
  bool InternalEof() override;
  int32_t InternalGetRecordCount() override;
  // Binds the condition, executes the children (each materialized in key
  // order), puts the smaller input of an inner or full outer join on the
  // left and materializes the join.
  void Execute(bool IsRootAO, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor) override;

  bool GetOuterJoin() const { return FOuterJoin; }
  TKDRJoinType GetJoinType() const { return FJoinType; }
  const std::vector<int32_t>& GetFields1() const { return FFields1; }
  const std::vector<int32_t>& GetFields2() const { return FFields2; }

private:
  // The result of comparing the current left keys with the current right
  // keys, nulls kept apart (cmprLeftNull, cmprRightNull, cmprBothNull);
  // 10328 when two values cannot be compared.
  void CompareJoinFields();
  bool JoinConditionHolds();
  // The key values of the current row of one side are lower than the
  // other's, or that side's key is null.
  bool LeftBelow() const {
    return FCompareResult == cmprLower || FCompareResult == cmprLeftNull || FCompareResult == cmprBothNull;
  }
  bool RightBelow() const {
    return FCompareResult == cmprGreater || FCompareResult == cmprRightNull || FCompareResult == cmprBothNull;
  }
  // The scanned side has passed the driving row's key (or its end).
  bool ScannedPastDriving() const;
  TKDRAO& Driving() const { return FWalkType == ajtRightOuter ? *FRightAO : *FLeftAO; }
  TKDRAO& Scanned() const { return FWalkType == ajtRightOuter ? *FLeftAO : *FRightAO; }
  // The walk has passed its last row.
  bool WalkEnded() { return FEof || (FLeftAO->GetEof() && FRightAO->GetEof()); }
  void StorePosition(TKDRAO& Side, plat::TBookmark& Bookmark);
  // Goes back to Bookmark; without one to the first row, except in a full
  // outer join.
  void Rewind(TKDRAO& Side, const plat::TBookmark& Bookmark);

  void CrossStep();
  void DrivenStep();
  void FullOuterStep();
  // A full outer join with a join condition: every row of the left join,
  // then the right rows that no left row partners.
  void ConditionalFullOuterStep();
  bool ConditionalFullOuter() const { return FJoinType == ajtFullOuter && FJoinCondition != nullptr; }
  void AdvanceFullOuter();
  bool StartEqualRun();
  bool ContinueEqualRun();

  // Reads a child whose key column of pair Pair must be compared in Type
  // through a TKDRAOKeyCast, and points the pair at the converted column.
  void CastKeyColumns();

  bool FDekart = false;
  bool FOuterJoin = false;
  bool FInnerJoin = false;
  TKDRJoinType FJoinType = ajtInner;
  // The walk under way: the join's own type, or for a full outer join with
  // a condition the left join (its first part) and the right join (its
  // second part).
  TKDRJoinType FWalkType = ajtInner;
  std::vector<int32_t> FFields1, FFields2;
  std::unique_ptr<TKDRExpression> FJoinCondition;
  TKDRCompareResult FCompareResult = cmprEqual;
  bool FEqualStarted = false;
  bool FFirstTimeCalled = true;
  bool FEof = false;
  plat::TBookmark FRightBeginBookmark, FRightEndBookmark;
  bool FBothNullsStarted = false;
  int32_t FLinkCount = 0;
  bool FFieldsLink = false;
  // Which children moved in the last full-outer advance.
  bool FLeftMoved = false, FRightMoved = false;
  TKDRVariant FLeftValue, FRightValue;
};

// One child of a join or set operation read with some of its columns
// converted: every link of the child, one to one, then one extra column per
// converted key holding that column's value in the compared type.
class TKDRAOKeyCast : public TKDRAO {
public:
  explicit TKDRAOKeyCast(std::unique_ptr<TKDRAO> Child);

  // Adds the column ChildFieldNo of the child converted into Type and
  // returns its link number.
  int32_t AddCastColumn(int32_t ChildFieldNo, TKDRAdvancedFieldType Type);
  // The child's columns only: the converted ones are no column of a query.
  int32_t FieldExists(const std::string& FieldName, const std::string& TableName, bool Unhide,
                      std::vector<int32_t>* FieldNumbers, bool UnhideChildrenOnly,
                      bool ScanOnlyVisibleFields) override;

  void InternalFirst() override { FLeftAO->First(); }
  void InternalNext() override { FLeftAO->Next(); }
  bool InternalEof() override { return FLeftAO->GetEof(); }
  int32_t InternalGetRecordCount() override { return FLeftAO->GetRecordCount(); }

private:
  int32_t FChildFieldCount = 0;  // links below this number mirror the child's
};

// The type two columns are compared in when it orders them differently
// from one of their own types; aftUnknown when both sides already sort as
// they compare.
TKDRAdvancedFieldType KDRKeyCastType(TKDRAdvancedFieldType Left, TKDRAdvancedFieldType Right);

}  // namespace kdr
