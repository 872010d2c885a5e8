// Date function, CAST, CASE and MIMETOBIN nodes.
#include "engine/query/KDRExpressionsConversions.h"

#include <algorithm>
#include <cmath>

#include "engine/codecs/KDRDecUtil.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRVariantConvert.h"
#include "platform/DateTime.h"

namespace kdr {

// ---------------------------------------------------------------------------
// TKDRExprNodeDateFunction

TKDRExprNodeDateFunction::TKDRExprNodeDateFunction(TKDRDataOperator Op) : TKDRExprNode(Op, true, false) {}

// The pattern is parsed into one formatter here and kept for the node's lifetime; GetDataValue,
// GetDataType and GetDataSize all consult it, so TODATE and TOSTRING nodes must be built through
// this constructor.
TKDRExprNodeDateFunction::TKDRExprNodeDateFunction(TKDRDataOperator Op, TKDRExprNodePtr Node,
                                                   std::u16string_view FormatStr)
    : TKDRExprNode(Op, std::move(Node), true, false), DateFormater(std::make_unique<TDateFormater>(FormatStr)) {}

TKDRExprNodeDateFunction::TKDRExprNodeDateFunction(TKDRDataOperator Op, TKDRDateTimeExtractField ExtractField,
                                                   TKDRExprNodePtr ExtractSource)
    : TKDRExprNode(Op, std::move(ExtractSource), true, false), ExtractDateTimeField(ExtractField) {}

// The result lives in the node's own Value and the caller gets a pointer to it, so the next call
// on this node overwrites what an earlier call returned. The operators without an argument return
// from inside the switch; only TODATE, TOSTRING and EXTRACT go on to read child 0.
TKDRVariant* TKDRExprNodeDateFunction::GetDataValue() {
  switch (Operator) {
    case doSYSDATE:
      Value.Clear(bftDateTime);
      Value.SetAsTDateTime(plat::Now());
      return &Value;
    case doCURRENT_DATE:
      Value.Clear(bftDate);
      Value.SetAsTDate(plat::Now());
      return &Value;
    case doCURRENT_TIME:
      Value.Clear(bftTime);
      Value.SetAsTTime(plat::Now());
      return &Value;
    case doTODATE:
    case doTOSTRING:
    case doEXTRACT: break;
    default: RaiseUnknownOperator(30130, Operator);
  }
  TKDRVariant argument;
  argument.Assign(*GetChild(0)->GetDataValue(), false);
  if (Operator == doTODATE) {
    // Each branch below clears Value to its result type before the null test, so a null argument
    // gives a null that still carries the right type.
    Value.Clear(bftDateTime);
    if (argument.GetIsNull()) return &Value;
    const double x = DateFormater->ToDate(plat::AnsiToWide(argument.GetAsAnsiString()));
    Value.SetAsTDateTime(x);
    // A date-time without a day is a time, and one without a time of day a date.
    if (std::trunc(x) == 0) Value.Cast(bftTime);
    // The two tests are independent: 0.25 becomes a time, 45000.0 a date, and 45000.25 stays a
    // date-time. Exactly 0 passes both and ends as a date.
    if (x == std::trunc(x)) Value.Cast(bftDate);
  } else if (Operator == doTOSTRING) {
    Value.Clear(bftVarchar);
    if (argument.GetIsNull()) return &Value;
    Value.SetAsAnsiString(plat::WideToAnsi(DateFormater->ToString(argument.GetAsTDateTime())));
  } else {
    Value.Clear(bftUnsignedInt16);
    if (argument.GetIsNull()) return &Value;
    // Only one of the two decoders below runs, so the parts of the other group keep these zeros.
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    // This relies on the enum order: year, month and day come first, and everything after dtefDay
    // is a time part.
    if (ExtractDateTimeField <= dtefDay)
      plat::DecodeDate(argument.GetAsTDate(), year, month, day);
    else
      plat::DecodeTime(argument.GetAsTTime(), hour, minute, second, ms);
    // The array is indexed by the enum's value and must stay in its order: dtefHour is 3 and picks
    // parts[3], the hour. The min keeps a larger value from reading past the end.
    const int32_t parts[] = {year, month, day, hour, minute, second};
    Value.SetAsWord(static_cast<uint16_t>(parts[std::min<int32_t>(ExtractDateTimeField, dtefSecond)]));
  }
  return &Value;
}

TKDRAdvancedFieldType TKDRExprNodeDateFunction::GetDataType() {
  switch (Operator) {
    case doSYSDATE: return aftDateTime;
    case doCURRENT_DATE: return aftDate;
    case doCURRENT_TIME: return aftTime;
    // The declared type comes from the pattern, so it is known without evaluating the argument.
    case doTODATE: return DateFormater->GetDataType();
    case doTOSTRING: return aftString;
    case doEXTRACT: return aftWord;
    default: RaiseUnknownOperator(30287, Operator);
  }
}

int32_t TKDRExprNodeDateFunction::GetDataSize() {
  return Operator == doTOSTRING && DateFormater ? DateFormater->GetStringMaxSize() : 0;
}

// ---------------------------------------------------------------------------
// TKDRExprNodeCast

namespace {

// Serves both as the cut-off for a CAST to text without a size node and as the assumed width of
// memo operands.
constexpr int32_t DefaultTextSize = 4096;

// The width of Operand's value written as text: its own size for texts,
// bytes and BLOBs, else the widest text of its type.
int32_t TextWidthOf(TKDRExprNode& Operand) {
  const TKDRAdvancedFieldType type = Operand.GetDataType();
  switch (type) {
    case aftChar:
    case aftString:
    case aftWideChar:
    case aftWideString:
    case aftBytes:
    case aftVarBytes:
    case aftBlob:
    case aftGraphic: return Operand.GetDataSize();
    // Signed widths include the minus sign: -128 takes 4 characters, -32768 takes 6 and
    // -2147483648 takes 11. Unsigned types need none, so 65535 takes 5.
    case aftShortint:
    case aftAutoIncShortint: return 4;
    case aftSmallint:
    case aftAutoIncSmallint: return 6;
    case aftInteger:
    case aftAutoInc:
    case aftAutoIncInteger: return 11;
    case aftLargeint:
    case aftAutoIncLargeint: return 20;
    case aftByte:
    case aftAutoIncByte: return 3;
    case aftWord:
    case aftAutoIncWord: return 5;
    case aftCardinal:
    case aftAutoIncCardinal: return 10;
    case aftSingle:
    case aftDouble:
    case aftExtended: return 26;
    case aftBoolean: return 5;
    case aftCurrency: return 21;
    case aftDate:
    case aftTime:
    case aftDateTime:
    case aftTimeStamp: return 26;
    case aftMemo:
    case aftFormattedMemo:
    case aftWideMemo: return DefaultTextSize;
    case aftGuid: return 38;
    // A field type missing from the list above ends here, so a new type needs its own width before
    // it can be cast to text without a size.
    default:
      throw EKDRException(30466, "Unsupported data type '%s'", {GetAdvancedFieldTypeName(type)});
  }
}

}  // namespace

TKDRExprNodeCast::TKDRExprNodeCast(TKDRExprNodePtr Node, TKDRAdvancedFieldType CastType, TKDRExprNodePtr CastSizeNode)
    : TKDRExprNode(doCAST, std::move(Node), true, false), FCastType(CastType) {
  if (CastSizeNode) {
    // The raw pointer is taken before the move empties CastSizeNode. Adding it after the value
    // keeps the value at child 0, where the other methods expect it.
    LCastSizeNode = CastSizeNode.get();
    AddChild(std::move(CastSizeNode));
  }
}

TKDRVariant* TKDRExprNodeCast::GetDataValue() {
  // A real copy is needed because the cast and the cut below change Value in place; the child's
  // own value must stay as it was.
  Value.Assign(*GetChild(0)->GetDataValue(), true);
  Value.Cast(AdvancedToBaseFieldType(FCastType));
  if (!IsStringAdvancedFieldType(FCastType) || Value.GetIsNull()) return &Value;
  const int32_t limit = LCastSizeNode ? LCastSizeNode->GetDataValue()->GetAsInteger() : DefaultTextSize;
  // A negative size counts as 0 and gives an empty text; converted directly to size_t it would
  // become a huge limit and nothing would be cut.
  const size_t keep = limit < 0 ? 0 : static_cast<size_t>(limit);
  if (IsWideStringAdvancedFieldType(FCastType)) {
    // The text is held in a local so that the view passed to the setter does not point into the
    // Value being overwritten. The limit counts UTF-16 code units: size 3 turns "abcdef" into
    // "abc".
    const std::u16string text = Value.GetAsWideString();
    if (text.size() > keep) Value.SetAsWideString(std::u16string_view(text).substr(0, keep));
  } else {
    const plat::AnsiString text = Value.GetAsAnsiString();
    if (text.size() > keep) Value.SetAsAnsiString(plat::AnsiStringView(text).substr(0, keep));
  }
  return &Value;
}

int32_t TKDRExprNodeCast::GetDataSize() {
  // A size node wins for every target type, and it is evaluated again on each request.
  if (LCastSizeNode) return LCastSizeNode->GetDataValue()->GetAsInteger();
  if (!IsStringAdvancedFieldType(FCastType)) return 0;
  return TextWidthOf(*GetChild(0));
}

// ---------------------------------------------------------------------------
// TKDRExprNodeCase

TKDRExprNodeCase::TKDRExprNodeCase() : TKDRExprNode(doUNDEFINED, true, false) {}

std::unique_ptr<TKDRExprNodeCase> TKDRExprNodeCase::CreateSimpleCase(TKDRExprNodePtr InputExpression) {
  // The constructor is private, so std::make_unique cannot reach it.
  std::unique_ptr<TKDRExprNodeCase> node(new TKDRExprNodeCase());
  node->FInputExpression = InputExpression.get();
  node->AddChild(std::move(InputExpression));
  return node;
}

// With FInputExpression left null, GetDataValue reads each WHEN operand as a condition instead of
// comparing it.
std::unique_ptr<TKDRExprNodeCase> TKDRExprNodeCase::CreateSearchedCase() {
  return std::unique_ptr<TKDRExprNodeCase>(new TKDRExprNodeCase());
}

std::unique_ptr<TKDRExprNodeCase> TKDRExprNodeCase::CreateCoalesce(std::vector<TKDRExprNodePtr> Nodes) {
  std::unique_ptr<TKDRExprNodeCase> node(new TKDRExprNodeCase());
  node->FIsCoalesceExpression = true;
  for (TKDRExprNodePtr& argument : Nodes) {
    node->FCoalesceNodes.push_back(argument.get());
    node->AddChild(std::move(argument));
  }
  return node;
}

// WHEN and THEN operands are paired by index alone, so both add methods must be called in the same
// order for the same pairs.
void TKDRExprNodeCase::AddWhenExpression(TKDRExprNodePtr Node) {
  FWhenExpressions.push_back(Node.get());
  AddChild(std::move(Node));
}

void TKDRExprNodeCase::AddResultExpression(TKDRExprNodePtr Node) {
  FResultExpressions.push_back(Node.get());
  AddChild(std::move(Node));
}

void TKDRExprNodeCase::SetElseResultExpression(TKDRExprNodePtr Node) {
  FElseResultExpression = Node.get();
  AddChild(std::move(Node));
}

TKDRVariant* TKDRExprNodeCase::GetDataValue() {
  // This is the result when no WHEN matches and there is no ELSE, or when every COALESCE argument
  // is null.
  Value.Clear(bftUnknown);
  if (FIsCoalesceExpression) {
    // Arguments after the first one that is not null are not evaluated.
    for (TKDRExprNode* argument : FCoalesceNodes) {
      const TKDRVariant* v = argument->GetDataValue();
      if (!v->GetIsNull()) {
        Value.Assign(*v, false);
        break;
      }
    }
    return &Value;
  }
  // The input is evaluated once, before the loop, and the same value is compared with each WHEN
  // operand in turn until one matches.
  const TKDRVariant* input = FInputExpression ? FInputExpression->GetDataValue() : nullptr;
  for (size_t i = 0; i < FWhenExpressions.size(); ++i) {
    const TKDRVariant* when = FWhenExpressions[i]->GetDataValue();
    // A simple CASE compares without three-valued logic, so a null input
    // matches a null WHEN operand; a searched CASE takes only TRUE.
    const bool chosen = input ? input->Compare(*when, false, true, false) == cmprEqual
                              : !when->GetIsNull() && when->GetAsBoolean();
    if (!chosen) continue;
    if (i < FResultExpressions.size()) Value.Assign(*FResultExpressions[i]->GetDataValue(), false);
    return &Value;
  }
  if (FElseResultExpression) Value.Assign(*FElseResultExpression->GetDataValue(), false);
  return &Value;
}

TKDRAdvancedFieldType TKDRExprNodeCase::GetDataType() {
  const std::vector<TKDRExprNode*>& branches = FIsCoalesceExpression ? FCoalesceNodes : FResultExpressions;
  // An ELSE operand alone does not give the node a type.
  if (branches.empty()) return aftUnknown;
  TKDRAdvancedFieldType result = branches.front()->GetDataType();
  for (size_t i = 1; i < branches.size(); ++i)
    result = GetResultAdvancedFieldType(result, branches[i]->GetDataType(), false);
  if (!FIsCoalesceExpression && FElseResultExpression)
    result = GetResultAdvancedFieldType(result, FElseResultExpression->GetDataType(), false);
  return result;
}

void TKDRExprNodeCase::CastBranch(TKDRExprNode*& Slot, TKDRAdvancedFieldType Type) {
  // Leaving existing CAST nodes alone, even those of another type, keeps repeated size requests
  // from stacking one CAST on another.
  if (Slot == nullptr || dynamic_cast<TKDRExprNodeCast*>(Slot) || Slot->GetDataType() == Type) return;
  for (TKDRExprNodePtr& child : Children) {
    if (child.get() != Slot) continue;
    // The old child moves into the new CAST, which takes its place at the same position in
    // Children. Slot must then follow, or evaluation would go straight to the inner node and skip
    // the conversion.
    child = std::make_unique<TKDRExprNodeCast>(std::move(child), Type, nullptr);
    Slot = child.get();
    return;
  }
}

// This call changes the tree: until it has run, GetDataValue returns branch values in their own
// types. The folded type is worked out first, while the branches are still unwrapped.
int32_t TKDRExprNodeCase::GetDataSize() {
  const TKDRAdvancedFieldType type = GetDataType();
  if (type != aftUnknown) {
    // The loops bind references to the list entries so that CastBranch can redirect the stored
    // pointers themselves.
    for (TKDRExprNode*& branch : FResultExpressions) CastBranch(branch, type);
    CastBranch(FElseResultExpression, type);
    for (TKDRExprNode*& argument : FCoalesceNodes) CastBranch(argument, type);
  }
  int32_t size = 0;
  if (FIsCoalesceExpression) {
    for (TKDRExprNode* argument : FCoalesceNodes) size = std::max(size, argument->GetDataSize());
  } else {
    // If an integer and a string of size 5 fold to that string type, the integer's CAST reports 11
    // and the result is 11.
    for (TKDRExprNode* branch : FResultExpressions) size = std::max(size, branch->GetDataSize());
    if (FElseResultExpression) size = std::max(size, FElseResultExpression->GetDataSize());
  }
  return size;
}

// ---------------------------------------------------------------------------
// TKDRExprNodeBlob

TKDRExprNodeBlob::TKDRExprNodeBlob(TKDRExprNodePtr Node) : TKDRExprNode(doMIMETOBIN, std::move(Node), true, false) {}

TKDRVariant* TKDRExprNodeBlob::GetDataValue() {
  const plat::AnsiString text = GetChild(0)->GetDataValue()->GetAsAnsiString();
  // This is a view into text, which therefore has to outlive the decoding.
  const std::string_view raw = plat::AnsiBytes(text);
  const std::string bytes =
      TStringFormat_MIME64::Class()->ToStr(raw.data(), static_cast<int32_t>(raw.size()));
  // Clearing first means that an empty decoding result, which skips SetData, leaves a null BLOB
  // and not the value of an earlier call.
  Value.Clear(bftBlob);
  if (!bytes.empty()) Value.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), bftBlob, true);
  return &Value;
}

}  // namespace kdr
