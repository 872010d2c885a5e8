// Aggregate nodes: SUM, AVG, MIN, MAX, COUNT(value) and COUNT(*) over the rows
// of one group. The grouping operator calls Init at the start of a group,
// Accumulate once per row while the argument is bound to that row, and then
// reads GetDataValue; for a COUNT(*) at the root of a select-list expression
// it may hand over the row count with SetCountAll instead.
//
// Nulls are skipped. Integer sums are kept in 64 bits whatever the width of
// the argument. MIN and MAX compare text without regard to case, the first of
// two values equal but for case staying. With DISTINCT a value equal to one
// already taken in the group (by the same comparison) is skipped.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "engine/query/KDRExpressions.h"

namespace kdr {

class TKDRExprNodeAggregated : public TKDRExprNode {
public:
  // COUNT(*), without argument.
  explicit TKDRExprNodeAggregated(TKDRDataOperator Op);
  // The other aggregates over Node, with DISTINCT when aDistinct.
  TKDRExprNodeAggregated(TKDRDataOperator Op, bool aDistinct, TKDRExprNodePtr Node);

  bool IsAggregated() override { return true; }
  bool IsAggregatedCountAll() override { return Operator == doCOUNTALL; }
  bool CanBeUsedInGroupBy(const std::string&) override { return true; }
  // Only a grouping operator evaluates an aggregate; its argument is read
  // from the rows of the group, so it is looked up among all the
  // operator's columns, also for HAVING.
  bool CanBeAssigned(TKDRAO* AO, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor, bool ForHavingClause) override;
  void Init() override;
  // SUM over a value that is not a number: 30132, AVG: 30133 ("Not numeric
  // argument in numeric operator '%s'"); another operator: 30134 "Unknown
  // operator: '%s'". A count past 2147483647 raises plat::EIntOverflow.
  void Accumulate() override;
  void SetCountAll(int32_t RecordCount) override { count = RecordCount; }
  // The group's result: null when no value was taken, except COUNT (0).
  // Reading it twice gives the same value.
  TKDRVariant* GetDataValue() override;
  TKDRAdvancedFieldType GetDataType() override;
  int32_t GetDataSize() override;

  int32_t count = 0;  // rows counted, or values summed by AVG
  bool distinct = false;
  TKDRVariant AvgSum;  // the sum of AVG

private:
  // Orders the values taken under DISTINCT by the node's comparison.
  struct TValueLess {
    bool CaseInsensitive;
    bool operator()(const std::unique_ptr<TKDRVariant>& a, const std::unique_ptr<TKDRVariant>& b) const;
  };
  // Under DISTINCT: false for a value already taken in the group, which is
  // then kept as taken.
  bool TakeDistinct(const TKDRVariant& Item);

  std::set<std::unique_ptr<TKDRVariant>, TValueLess> FTaken;  // the group's values under DISTINCT
};

}  // namespace kdr
