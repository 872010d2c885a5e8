// The group-by operator: one row per group of its child's rows, with the
// group columns and the aggregates (COUNT, SUM, AVG, MIN, MAX) of the select
// list, filtered by HAVING. The child is ordered on the group columns by an
// index; the operator walks it with two cursors, the child itself and a
// read-only look-ahead table component on the same rows that stays one row
// ahead, and closes a group where the look-ahead row has other group values.
// So grouping needs one ordered pass and neither sorts nor hashes in memory.
//
// Each group gives one row: the group columns are read from the group's last
// row, the aggregates from their expressions, which are reset at the start
// of the group and fed every row of it. Without a GROUP BY list all rows form
// one group, and aggregates that are all COUNT(*) are answered from the
// child's record count without reading rows.
//
// Links: first one per child link (same number, name and type, hidden until
// named), then one per select-list expression.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/KDRVariant.h"
#include "engine/query/KDRRelationalAlgebra.h"

namespace kdr {

class TKDRExprNodeAggregated;

// Whether a child that can step back walks its groups with its own cursor
// alone (the default); tests turn it off to compare with the look-ahead walk.
extern bool KDRGroupByOneCursor;

class TKDRAOGroupBy : public TKDRAO {
public:
  // FieldList: the GROUP BY items (nil or empty: one group over all rows);
  // FieldRefs: the select list, whose AS names a GROUP BY item may use.
  // An item naming no column, or the AS name of an aggregate, raises 20245.
  // The child is asked to order its rows by the group columns.
  TKDRAOGroupBy(std::unique_ptr<TKDRAO> Child, const TKDRFields* FieldList,
                const std::vector<TKDRSelectListItem>& FieldRefs);
  ~TKDRAOGroupBy() override;

  void InternalFirst() override;
  void InternalNext() override;
  bool InternalEof() override { return FEOF; }
  int32_t InternalGetRecordCount() override { return FLeftAO->GetRecordCount(); }
  // The base rule without DISTINCT (the groups are distinct already); then
  // every expression must be usable with the grouping (20269) and every
  // plain column must be a group column (10341 not found, 10342 not
  // grouped).
  void SetResultFields(std::vector<TKDRSelectListItem>& FieldRefs, bool bDistinct) override;

  // Opens the look-ahead table component on the child's executed result
  // (the same table, index or distinct view); 10304 when it does not open.
  // Nothing without a GROUP BY list or when it is open already.
  void OpenLookAheadDataset();
  // Frees the look-ahead table component (before the child's table goes).
  void FreeLookAheadDataset();

  const std::string& GetGroupByFields() const { return GroupByFields; }

private:
  void InternalNextAllRows();
  void InternalNextGroup();
  void InternalNextGroupOneCursor();
  // True when the child's own cursor can walk the groups alone: a
  // materialized child without a distinct view, grouped on columns whose
  // values compare without fail (no BLOBs).
  bool CanWalkOneCursor() const;
  // The group values of the child's row into FGroupValues; then their
  // comparison with the child's row (SameRow: with themselves) into
  // FCompareResult, as CompareGroupFields gives it.
  void KeepGroupValues();
  void CompareWithKeptValues(bool SameRow);
  // Init (Accumulate) of the HAVING filter and of every aggregate link.
  void InitAggregates();
  void AccumulateAggregates();
  // Compares the group values of the child's row and the look-ahead row
  // into FCompareResult; two nulls are equal. 10340 when they cannot be
  // compared.
  void CompareGroupFields();
  // The loop of both comparisons: CompareOne(i, link) compares group column
  // i, until a column differs; errors become 10340, nulls are ordered first.
  template <class TCompareOne>
  void CompareGroupFieldsBy(TCompareOne&& CompareOne);
  // Gives the child's record count to every COUNT(*) of the select list and
  // of HAVING, when those are the only aggregates there are; false (nothing
  // given) otherwise.
  bool AnswerCountsFromRecordCount();
  // The child's result dataset and the look-ahead one step; the SQL filter
  // of a table-leaf child goes to the one about to move.
  void StepChild(bool ToFirst);
  void StepLookAhead(bool ToFirst);
  void MoveFilterTo(TKDRDataSet& DataSet);

  std::unique_ptr<TKDRTable> FTempDataset;  // the look-ahead rows; only with a GROUP BY list
  TKDRDataSet* FFilterHolder = nullptr;     // the dataset holding a table child's SQL filter; not owned
  bool FFirstTimeCalled = false;            // the next step is the first after positioning
  bool FAllFields = false;                  // no GROUP BY list: one group over all rows
  std::vector<int32_t> FFields;             // link numbers of the group columns
  TKDRCompareResult FCompareResult = cmprEqual;
  bool FEOF = false;
  std::string GroupByFields;                // ";" list of the group columns' link names
  TKDRVariant FLookAheadValue;              // scratch value of CompareGroupFields
  bool FOneCursor = false;                  // the groups are walked by the child's cursor alone
  std::vector<std::unique_ptr<TKDRVariant>> FGroupValues;  // the group values of the row before
};

}  // namespace kdr
