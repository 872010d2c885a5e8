// Arithmetic and string function nodes. The operator selects the function,
// the children are its arguments in SQL order and Value receives the result;
// type promotion, overflow, division and concatenation are the engine value's
// own arithmetic.
//
// Arithmetic: + over two or more operands (a - b is + over a and the negation
// of b), unary -, *, / and ABS, ACOS, ASIN, ATAN, CEIL, COS, EXP, FLOOR, LOG,
// POWER, RAND, ROUND, SIGN, SIN, SQR, SQRT. A null numeric operand of the
// operators gives null; the functions that read a number fail on null with
// 30016 "Value is Null" (ABS keeps the null).
//
// Strings: || over two or more operands (a null acts as an empty text),
// UPPER, LOWER, TRIM, LTRIM, RTRIM, LENGTH, POS and SUBSTRING; a number or a
// date argument is first turned into its text.
#pragma once

#include <cstdint>

#include "engine/query/KDRExpressions.h"

namespace kdr {

class TKDRExprNodeArithmetic : public TKDRExprNode {
public:
  using TKDRExprNode::TKDRExprNode;

  // Another operator: 30121 "Unknown operator: '%s'". Functions that give an
  // integer from a floating-point value fail with 30051 "Cannot cast from
  // '%s' to '%s'" for a value without a 32-bit integer (NaN, infinities,
  // numbers past 32 bits).
  TKDRVariant* GetDataValue() override;
  TKDRAdvancedFieldType GetDataType() override;

  // The keyword ids of ROUND's third argument and the rounding modes they
  // select (0, plain rounding, for any other value).
  static uint8_t RoundingModeOfKeyword(int32_t KeywordId);
};

class TKDRExprNodeStringFunction : public TKDRExprNode {
public:
  using TKDRExprNode::TKDRExprNode;

  // Another operator: 30131 "Unknown operator: '%s'".
  TKDRVariant* GetDataValue() override;
  TKDRAdvancedFieldType GetDataType() override;
  // For ||, first brings every operand of another type than the result's
  // under a CAST node to that type (once, kept), then sums their sizes.
  int32_t GetDataSize() override;

private:
  // A copy of child Index's value as text (a string value as it is, any other
  // type cast to bftVarchar); null stays null.
  void PrepareArgument(int32_t Index, TKDRVariant& Result) const;
};

}  // namespace kdr
