// Comparison of two raw values of base field types with null handling: the
// order of B-tree keys, constraint checks and the comparison operators of the
// SQL layer. Text is compared by the engine's one collation (platform/WideText.h),
// so the order never depends on the machine's locale.
#pragma once

#include <cstdint>

#include "engine/foundation/KDRTypes.h"

namespace kdr {

enum TKDRCompareResult : uint8_t {
  cmprEqual = 0,
  cmprLower = 1,
  cmprGreater = 2,
  cmprLeftNull = 3,
  cmprRightNull = 4,
  cmprBothNull = 5,
};

// Compares Left with Right, nulls first. Values of different types (and CLOB
// values) are compared in their common type (GetResultBaseFieldType with
// DateTimeWins). Length limits both texts to that many characters (-1: whole
// texts). Integers of any two integer types compare as numbers; NaN is lower
// than every other float and equal to NaN, so that the order is total.
TKDRCompareResult CompareValues(const void* Left, const void* Right, TKDRBaseFieldType LeftType,
                                TKDRBaseFieldType RightType, bool LeftIsNull, bool RightIsNull, int32_t Length,
                                bool CaseInsensitive);

// CompareValues folded for sorting with nulls first: -1, 0 or 1.
int CompareValuesOrder(const void* Left, const void* Right, TKDRBaseFieldType LeftType, TKDRBaseFieldType RightType,
                       bool LeftIsNull, bool RightIsNull, int32_t Length, bool CaseInsensitive);

}  // namespace kdr
