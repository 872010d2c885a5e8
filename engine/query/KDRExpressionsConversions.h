// Nodes that convert values: the date functions (SYSDATE, CURRENT_DATE,
// CURRENT_TIME, TODATE, TOSTRING, EXTRACT), CAST(value AS type [size]), simple
// and searched CASE and COALESCE (one class), and MIMETOBIN (Base64 text to a
// BLOB value).
//
// CASE and COALESCE bring their branches to one type: on the first size
// request every branch of another type is put under a CAST node to the
// folded type, for good.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/KDRDateFormat.h"
#include "engine/query/KDRExpressions.h"

namespace kdr {

// The part of a date or time that EXTRACT takes.
enum TKDRDateTimeExtractField : uint8_t { dtefYear, dtefMonth, dtefDay, dtefHour, dtefMinute, dtefSecond };

class TKDRExprNodeDateFunction : public TKDRExprNode {
public:
  // SYSDATE, CURRENT_DATE, CURRENT_TIME: no argument.
  explicit TKDRExprNodeDateFunction(TKDRDataOperator Op);
  // TODATE and TOSTRING: the argument and the date pattern.
  TKDRExprNodeDateFunction(TKDRDataOperator Op, TKDRExprNodePtr Node, std::u16string_view FormatStr);
  // EXTRACT: the part and the date or time it is taken from.
  TKDRExprNodeDateFunction(TKDRDataOperator Op, TKDRDateTimeExtractField ExtractField,
                           TKDRExprNodePtr ExtractSource);

  // Another operator: 30130 "Unknown operator: '%s'".
  TKDRVariant* GetDataValue() override;
  // Another operator: 30287 "Unknown operator: '%s'".
  TKDRAdvancedFieldType GetDataType() override;
  int32_t GetDataSize() override;

  std::unique_ptr<TDateFormater> DateFormater;  // TODATE and TOSTRING only
  TKDRDateTimeExtractField ExtractDateTimeField = dtefYear;
};

class TKDRExprNodeCast : public TKDRExprNode {
public:
  // CastSizeNode, optional, becomes the second child.
  TKDRExprNodeCast(TKDRExprNodePtr Node, TKDRAdvancedFieldType CastType, TKDRExprNodePtr CastSizeNode);

  // A copy of the value converted to the type; a text longer than the size
  // (without size node 4096) is cut to it.
  TKDRVariant* GetDataValue() override;
  TKDRAdvancedFieldType GetDataType() override { return FCastType; }
  // The size node's value, else for a string type the width of the cast
  // value's type as text; a value of unknown type: 30466 "Unsupported data
  // type '%s'".
  int32_t GetDataSize() override;

  TKDRAdvancedFieldType FCastType;
  TKDRExprNode* LCastSizeNode = nullptr;  // the second child when given; owned through Children
};

class TKDRExprNodeCase : public TKDRExprNode {
public:
  // A simple CASE over InputExpression (the first child).
  static std::unique_ptr<TKDRExprNodeCase> CreateSimpleCase(TKDRExprNodePtr InputExpression);
  static std::unique_ptr<TKDRExprNodeCase> CreateSearchedCase();
  // COALESCE of the nodes, which become the children in order.
  static std::unique_ptr<TKDRExprNodeCase> CreateCoalesce(std::vector<TKDRExprNodePtr> Nodes);

  // Each also appends the node to the children, which own it.
  void AddWhenExpression(TKDRExprNodePtr Node);
  void AddResultExpression(TKDRExprNodePtr Node);
  void SetElseResultExpression(TKDRExprNodePtr Node);

  // Borrows the chosen branch's value; only that branch is evaluated.
  TKDRVariant* GetDataValue() override;
  // The THEN and ELSE (or COALESCE) operands' types folded; aftUnknown when
  // there is no THEN operand.
  TKDRAdvancedFieldType GetDataType() override;
  // The largest branch size, after the branches are brought to one type.
  int32_t GetDataSize() override;

  std::vector<TKDRExprNode*> FWhenExpressions;    // not owning
  std::vector<TKDRExprNode*> FResultExpressions;  // not owning; parallel to FWhenExpressions
  TKDRExprNode* FElseResultExpression = nullptr;  // not owning
  TKDRExprNode* FInputExpression = nullptr;       // not owning; a simple CASE's input
  std::vector<TKDRExprNode*> FCoalesceNodes;      // not owning
  bool FIsCoalesceExpression = false;

private:
  TKDRExprNodeCase();
  // Replaces Branch (in the children and in Slot) by a CAST of it to Type
  // unless it has that type or already is a CAST.
  void CastBranch(TKDRExprNode*& Slot, TKDRAdvancedFieldType Type);
};

// MIMETOBIN: the argument's text decoded from Base64 into a BLOB value; an
// empty result is null. Declared as a string of size 0.
class TKDRExprNodeBlob : public TKDRExprNode {
public:
  explicit TKDRExprNodeBlob(TKDRExprNodePtr Node);

  TKDRVariant* GetDataValue() override;
  TKDRAdvancedFieldType GetDataType() override { return aftString; }
  int32_t GetDataSize() override { return 0; }
};

}  // namespace kdr
