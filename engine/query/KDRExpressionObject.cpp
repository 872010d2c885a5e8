// The expression object: entry points that build a tree, binding and
// evaluation passed to the root, and the cutting and mending of a condition
// for index scans.
#include "engine/query/KDRExpressionObject.h"

#include <algorithm>

#include "engine/foundation/KDRBaseConditions.h"
#include "engine/foundation/KDRBaseDefLists.h"
#include "engine/foundation/KDRBaseDefs.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRSessionServices.h"
#include "engine/foundation/KDRVariant.h"
#include "engine/query/KDRExpressionParser.h"
#include "engine/query/KDRExpressionsConditions.h"
#include "engine/query/KDRExpressionsLeaves.h"
#include "engine/query/KDRLexer.h"
#include "engine/query/KDRLexerReservedWords.h"

namespace kdr {

TKDRAdvancedFieldType SQLNameToAdvancedFieldType(std::string_view Name) {
  std::string upper(Name);
  // The letters are folded by hand, so the result does not depend on the locale and bytes outside
  // a to z stay as they are. The rows are then compared exactly, so a table name holding a
  // lower-case letter could never match.
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const TSQLFieldType& row : SQLFieldTypes)
    if (row.SqlName == upper) return row.AdvancedFieldType;
  return aftUnknown;
}

TKDRExpression::TKDRExpression() = default;

TKDRExpression::TKDRExpression(TKDRExprNodePtr RootNode) : FRootExprNode(std::move(RootNode)) {}

TKDRExpression::~TKDRExpression() = default;

// Only the tree goes. The cursor, the flags, the database and session names and the nodes held in
// FExtractedNodes outlive the call.
void TKDRExpression::Clear() { FRootExprNode.reset(); }

// --- entry points ---------------------------------------------------------------

namespace {

// A constant for a key value compared with Field: a number given for a date
// or time field is a date-time (days since 1899-12-30), anything else is
// stored as it stands.
TKDRExprNodePtr KeyConstant(const TKDRExprNodeField& Field, const plat::Variant& Key) {
  auto node = std::make_unique<TKDRExprNodeConst>();
  const TKDRBaseFieldType base = Field.FBaseFieldType;
  const bool dateField = base == bftDate || base == bftTime || base == bftDateTime;
  // Only these two number types are converted: the integer key 2 against a date field becomes
  // 1900-01-01, and a double keeps its fraction as the time of day. A key of another type, a
  // string for instance, is left for AdjustConstantsToFieldTypes.
  if (dateField && Key.GetVarType() == plat::varInteger)
    node->Value.SetAsVariant(plat::Variant::FromDate(static_cast<double>(Key.GetInt())));
  else if (dateField && Key.GetVarType() == plat::varDouble)
    node->Value.SetAsVariant(plat::Variant::FromDate(Key.GetReal()));
  else
    node->Value.SetAsVariant(Key);
  return node;
}

}  // namespace

void TKDRExpression::ParseForLocate(TKDRCursor* Cursor, const std::string& FieldNames, const plat::Variant& KeyValues,
                                    bool CaseInsensitive, bool PartialKey) {
  // Clearing comes before the count check, so a failed call leaves an empty expression and not the
  // conditions of an earlier search.
  Clear();
  LCursor = Cursor;
  F3ValueLogic = false;
  std::vector<std::string> names;
  SplitFieldNamesList(names, FieldNames);
  const bool isArray = plat::VarIsArray(KeyValues);
  // Both bounds are inclusive, so an array from 0 to 2 counts 3 values.
  const int32_t count = isArray ? plat::VarArrayHighBound(KeyValues) - plat::VarArrayLowBound(KeyValues) + 1 : 1;
  // This check also keeps the indexing below in range: a single value demands exactly one name,
  // which makes names[0] valid, and an array demands one name per element.
  if (static_cast<int32_t>(names.size()) != count)
    throw EKDRException(30112, "Count of FieldNames (%d) not equal counts of KeyValues (%d)",
                        {static_cast<int32_t>(names.size()), count});
  auto equality = [&](const std::string& Name, const plat::Variant& Key) -> TKDRExprNodePtr {
    auto field = std::make_unique<TKDRExprNodeField>(LCursor, Name, "");
    // The constant must be made while field still owns its node, because KeyConstant reads the
    // field's type and the next statement moves the node away.
    TKDRExprNodePtr constant = KeyConstant(*field, Key);
    return std::make_unique<TKDRExprNodeComparison>(doEQ, std::move(field), std::move(constant), F3ValueLogic,
                                                    CaseInsensitive, PartialKey);
  };
  if (!isArray) {
    FRootExprNode = equality(names[0], KeyValues);
  } else {
    auto root = std::make_unique<TKDRExprNodeBoolean>(doAND, true, false, u"");
    // Names count from 0 but the array may start elsewhere. With bounds 1 to 2, names[0] pairs
    // with element 1 and names[1] with element 2.
    const int32_t low = plat::VarArrayLowBound(KeyValues);
    for (int32_t i = 0; i < count; ++i)
      root->AddChild(equality(names[static_cast<size_t>(i)], KeyValues.GetArrayElement(low + i)));
    FRootExprNode = std::move(root);
  }
  // Without a cursor the constants keep the types they were given; AssignCursor,
  // AssignCursorBuffer and AssignAO repeat the adjustment once the fields are bound.
  if (LCursor != nullptr) FRootExprNode->AdjustConstantsToFieldTypes();
}

void TKDRExpression::ParseForFilter(TKDRCursor* Cursor, const std::u16string& Filter, bool CaseInsensitive,
                                    bool PartialKey) {
  // The cursor and both flags are set before parsing because the parser is handed this expression
  // and no separate arguments for them. A blank filter throws before ParseForBooleanExpression
  // clears the tree, so the old tree then remains with the new settings.
  LCursor = Cursor;
  FCaseInsensitive = CaseInsensitive;
  FPartialKey = PartialKey;
  TKDRLexer lexer(Filter, nullptr, false);
  if (lexer.NumCommands == 0) throw EKDRException(30119, "Blank SQL command");
  lexer.GetNextCommand();
  ParseForBooleanExpression(nullptr, &lexer);
}

void TKDRExpression::ParseForIsAnyRecordMatchCondition(TKDRCursor* Cursor, const std::string& FieldName,
                                                       TKDRDataOperator Operator, const TKDRVariant& Value) {
  Clear();
  LCursor = Cursor;
  F3ValueLogic = false;
  auto field = std::make_unique<TKDRExprNodeField>(LCursor, FieldName, "");
  auto constant = std::make_unique<TKDRExprNodeConst>();
  constant->Value.Assign(Value, true);
  // The last three arguments switch off three-valued logic, case-insensitive matching and partial
  // keys, whatever the members of this expression say.
  FRootExprNode =
      std::make_unique<TKDRExprNodeComparison>(Operator, std::move(field), std::move(constant), false, false, false);
  if (LCursor != nullptr) FRootExprNode->AdjustConstantsToFieldTypes();
}

void TKDRExpression::ParseForBooleanExpression(TKDRBaseDataSet* Dataset, TKDRLexer* Lexer) {
  Clear();
  LDataset = Dataset;
  TKDRExpressionParser parser(*this, *Lexer);
  FRootExprNode = parser.ParseBooleanExpressionRoot();
  // Flattening puts every conjunct directly under the root, which is as deep as
  // RemoveExtractedNodes and AddNode look for a node.
  MoveAndNodesToRoot();
  if (LCursor != nullptr) FRootExprNode->AdjustConstantsToFieldTypes();
}

void TKDRExpression::ParseForValueExpression(TKDRBaseDataSet* Dataset, TKDRLexer* Lexer) {
  LDataset = Dataset;
  // LAST_AUTOINC nodes look up the table in the dataset's database and session.
  if (Dataset != nullptr) {
    FDatabaseName = Dataset->GetDatabaseName();
    FSessionName = Dataset->GetSessionName();
  }
  TKDRExpressionParser parser(*this, *Lexer);
  FRootExprNode = parser.ParseValueExpressionRoot();
}

void TKDRExpression::ParseForRowSubqueryExpression(TKDRBaseDataSet* Dataset, TKDRLexer* Lexer) {
  // The test has to come first, since the dataset's names are read right below.
  // ParseForValueExpression, by contrast, accepts a null dataset and then leaves the names as they
  // were.
  if (Dataset == nullptr) throw EKDRException(30199, "Nil pointer occured");
  LDataset = Dataset;
  FDatabaseName = Dataset->GetDatabaseName();
  FSessionName = Dataset->GetSessionName();
  TKDRExpressionParser parser(*this, *Lexer);
  FRootExprNode = parser.ParseRowSubqueryRoot();
}

bool TKDRExpression::ParseForDefaultValueExpression(const std::u16string& DefaultValue) {
  try {
    TKDRLexer lexer(DefaultValue, nullptr, true);
    if (lexer.NumCommands == 0) return false;
    lexer.GetNextCommand();
    ParseForValueExpression(nullptr, &lexer);
    TToken rest;
    // The whole text must be one value: a second command, no tree, or a token left after the value
    // all mean false. The tree is not cleared in those cases, so it is meaningful only after true.
    return lexer.NumCommands == 1 && FRootExprNode != nullptr && !lexer.GetCurrentToken(rest);
  } catch (const plat::Exception&) {
    return false;
  }
}

// --- evaluation -------------------------------------------------------------------

TKDRVariant* TKDRExpression::GetValue(bool TrueFalseNullLogic) {
  if (!FRootExprNode) return nullptr;
  TKDRVariant* value = FRootExprNode->GetDataValue();
  // The replacement is written into the variant the root returned, not into a copy, so whoever
  // reads that variant afterwards sees false where NULL stood.
  if (value->GetIsNull() && !TrueFalseNullLogic) value->SetAsBoolean(false);
  return value;
}

bool TKDRExpression::GetResult() {
  TKDRVariant* value = GetValue(false);
  // A NULL result does not get here, as GetValue(false) has turned it into false. Only an
  // expression without a root raises this error.
  if (value == nullptr) throw EKDRException(30110, "Value is Null");
  return value->GetAsBoolean();
}

// --- binding ------------------------------------------------------------------------

void TKDRExpression::AssignCursor(TKDRCursor* Cursor, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor) {
  if (!FRootExprNode) return;
  // The cursor goes to the nodes only; LCursor keeps the one given for parsing.
  FRootExprNode->AssignCursor(Cursor, ParentQueryAO, ParentCursor);
  // The adjustment follows the binding because a constant is fitted to the type of the field it is
  // compared with, and that field may only now have its cursor.
  FRootExprNode->AdjustConstantsToFieldTypes();
}

void TKDRExpression::AssignCursorBuffer(uint8_t* Buffer, bool ApplyToParentQueryFields) {
  if (!FRootExprNode) return;
  FRootExprNode->AssignCursorBuffer(Buffer, ApplyToParentQueryFields);
  FRootExprNode->AdjustConstantsToFieldTypes();
}

void TKDRExpression::AssignAO(TKDRAO* AO, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor) {
  if (!FRootExprNode) return;
  FRootExprNode->AssignAO(AO, ParentQueryAO, ParentCursor);
  FRootExprNode->AdjustConstantsToFieldTypes();
}

// --- passed to the root -----------------------------------------------------------

void TKDRExpression::ResetSubqueryFieldValues() {
  if (FRootExprNode) FRootExprNode->ResetSubqueryFieldValues();
}

TKDRVariant* TKDRExpression::GetSubqueryFieldValue(int32_t FieldNo) {
  return FRootExprNode ? FRootExprNode->GetSubqueryFieldValue(FieldNo) : nullptr;
}

bool TKDRExpression::IsAggregated() { return FRootExprNode && FRootExprNode->IsAggregated(); }

bool TKDRExpression::IsAggregatedCountAll() { return FRootExprNode && FRootExprNode->IsAggregatedCountAll(); }

void TKDRExpression::Init() {
  if (FRootExprNode) FRootExprNode->Init();
}

void TKDRExpression::Accumulate() {
  if (FRootExprNode) FRootExprNode->Accumulate();
}

void TKDRExpression::SetCountAll(int32_t RecordCount) {
  if (FRootExprNode) FRootExprNode->SetCountAll(RecordCount);
}

TKDRAdvancedFieldType TKDRExpression::GetDataType() {
  return FRootExprNode ? FRootExprNode->GetDataType() : aftUnknown;
}

int32_t TKDRExpression::GetDataSize() { return FRootExprNode ? FRootExprNode->GetDataSize() : 0; }

int32_t TKDRExpression::GetPrecision() { return FRootExprNode ? FRootExprNode->GetPrecision() : 0; }

// --- shape ---------------------------------------------------------------------------

bool TKDRExpression::IsEmpty() const {
  if (!FRootExprNode) return true;
  // A boolean root without children also counts as empty: RemoveExtractedNodes may take the last
  // conjunct out of an AND and leave the bare AND standing.
  return dynamic_cast<const TKDRExprNodeBoolean*>(FRootExprNode.get()) != nullptr &&
         FRootExprNode->Children.empty();
}

bool TKDRExpression::IsField() const {
  return dynamic_cast<const TKDRExprNodeField*>(FRootExprNode.get()) != nullptr;
}

bool TKDRExpression::IsFieldsExpression() const {
  if (!FRootExprNode) return false;
  if (IsField()) return true;
  // Fields deeper in the tree are not noticed, and a root without children, such as a constant,
  // gives false.
  return std::any_of(FRootExprNode->Children.begin(), FRootExprNode->Children.end(), [](const TKDRExprNodePtr& c) {
    return dynamic_cast<const TKDRExprNodeField*>(c.get()) != nullptr;
  });
}

void TKDRExpression::GetFieldInfo(std::string& TableName, std::string& FieldName) const {
  const auto* field = dynamic_cast<const TKDRExprNodeField*>(FRootExprNode.get());
  // An expression without a root fails here too, since the cast of a null pointer is null. Both
  // output strings are then untouched.
  if (field == nullptr) throw EKDRException(30198, "Node is not a field");
  TableName = field->FTableName;
  FieldName = field->FFieldName;
}

bool TKDRExpression::CanBeUsedInGroupBy(const std::string& GroupByFields) {
  return !FRootExprNode || FRootExprNode->CanBeUsedInGroupBy(GroupByFields);
}

void TKDRExpression::MoveAndNodesToRoot() {
  // Under any other root, an OR for example, nested ANDs must stay where they are, because their
  // children are not conjuncts of the whole condition.
  if (!FRootExprNode || FRootExprNode->Operator != doAND) return;
  std::vector<TKDRExprNodePtr>& children = FRootExprNode->Children;
  size_t i = 0;
  while (i < children.size()) {
    if (children[i]->Operator != doAND) {
      ++i;
      continue;
    }
    // Taking ownership first keeps the nested node alive through the erase. The index stays put
    // because the next child slides into its place, and the appended grandchildren are reached
    // later in the same loop, so any depth is flattened without recursion. For example, a, AND(b,
    // AND(c, d)), e becomes a, e, b, AND(c, d) and then a, e, b, c, d; the order of conjuncts can
    // change.
    TKDRExprNodePtr nested = std::move(children[i]);
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
    for (TKDRExprNodePtr& grandchild : nested->Children) children.push_back(std::move(grandchild));
    nested->Children.clear();
  }
}

// --- pieces for index scans -----------------------------------------------------------

void TKDRExpression::AddNode(TKDRExprNode* Node) {
  if (Node == nullptr) return;
  TKDRExprNodePtr owned;
  // A node cut out by RemoveExtractedNodes is still owned by this list. Its owning pointer must be
  // reused, as a second owner made from the raw pointer would free the node twice.
  auto held = std::find_if(FExtractedNodes.begin(), FExtractedNodes.end(),
                           [Node](const TKDRExprNodePtr& p) { return p.get() == Node; });
  if (held != FExtractedNodes.end()) {
    owned = std::move(*held);
    FExtractedNodes.erase(held);
  } else {
    // A node that is already in the tree (given back twice because it served
    // two chosen conditions) stays where it is.
    if (FRootExprNode.get() == Node) return;
    if (FRootExprNode)
      for (const TKDRExprNodePtr& c : FRootExprNode->Children)
        if (c.get() == Node) return;
    // A node found neither in the list nor in the tree is taken over from the caller, who must not
    // free it afterwards.
    owned.reset(Node);
  }
  // If the whole tree had been extracted, the node becomes the root again. Otherwise it goes to
  // the end: p, q, r with q taken out and given back reads p, r, q.
  if (FRootExprNode)
    FRootExprNode->AddChild(std::move(owned));
  else
    FRootExprNode = std::move(owned);
}

void TKDRExpression::AddAndMoveNodesFromExpression(TKDRExpression& Expr) {
  if (!Expr.FRootExprNode) return;
  if (!FRootExprNode) {
    FRootExprNode = std::move(Expr.FRootExprNode);
    return;
  }
  // Any other root is wrapped first, so that the new tree is joined to it as a whole: x OR y
  // joined with z gives AND(OR(x, y), z). If Expr's root is itself an AND, the call to
  // MoveAndNodesToRoot below dissolves it into this one.
  if (FRootExprNode->Operator != doAND || dynamic_cast<TKDRExprNodeBoolean*>(FRootExprNode.get()) == nullptr)
    FRootExprNode = std::make_unique<TKDRExprNodeBoolean>(doAND, std::move(FRootExprNode), true, false);
  FRootExprNode->AddChild(std::move(Expr.FRootExprNode));
  MoveAndNodesToRoot();
}

template <class Visit>
bool TKDRExpression::WalkScanCandidates(TKDRExprNode* Node, Visit&& V) {
  // An AND nested in AND nodes is walked with a list of its own rather than
  // by recursion, so that no depth of nesting reaches the call stack.
  std::vector<TKDRExprNode*> pending{Node};
  while (!pending.empty()) {
    TKDRExprNode* node = pending.back();
    pending.pop_back();
    if (dynamic_cast<TKDRExprNodeComparison*>(node) != nullptr) {
      if (V(node)) return true;
      continue;
    }
    // An OR and other boolean nodes are skipped with all they contain. A record can satisfy an OR
    // while failing one of its sides, so a scan limited by that side would miss records.
    if (dynamic_cast<TKDRExprNodeBoolean*>(node) == nullptr) continue;
    if (node->Operator == doISNULL || node->Operator == doISNOTNULL) {
      if (V(node)) return true;
    } else if (node->Operator == doAND) {
      // The list is taken from its end, so pushing the children in reverse visits them from left
      // to right.
      for (auto it = node->Children.rbegin(); it != node->Children.rend(); ++it) pending.push_back(it->get());
    }
  }
  return false;
}

void TKDRExpression::CreateIndexScanConditions(const TKDRIndexDefs* IndexDefs,
                                               TKDRScanSearchConditionArray& ScanConditions, int32_t SessionID) {
  if (!FRootExprNode || IndexDefs == nullptr) return;
  WalkScanCandidates(FRootExprNode.get(), [&](TKDRExprNode* Node) {
    TryCreateIndexScanConditionsFromNode(Node, IndexDefs, ScanConditions, SessionID);
    // Returning false keeps the walk going, so every candidate is offered to the indexes.
    return false;
  });
}

void TKDRExpression::TryCreateIndexScanConditionsFromNode(TKDRExprNode* Node, const TKDRIndexDefs* IndexDefs,
                                                          TKDRScanSearchConditionArray& ScanConditions,
                                                          int32_t SessionID) {
  for (int32_t i = 0; i < IndexDefs->GetCount(); ++i) {
    const TKDRIndexDef* def = IndexDefs->GetIndexDef(i);
    // Position 0 with no condition yet asks whether the node can open a scan on this index. One
    // node may add a condition for several indexes, leaving the choice between them to the caller.
    if (Node->CanUseIndex(0, TKDRSearchCondition::scNone, def, SessionID))
      Node->AddAsIndexScanCondition(ScanConditions, def, this);
  }
}

bool TKDRExpression::ExtendMultiFieldIndexCondition(TKDRScanSearchCondition& ScanCondition,
                                                    const TKDRIndexDef* IndexDef) {
  if (!FRootExprNode) return false;
  // The walk ends at the first node that fits, so one call extends the condition by at most one
  // node; covering further columns takes further calls.
  return WalkScanCandidates(FRootExprNode.get(), [&](TKDRExprNode* Node) {
    return ExtendMultiFieldIndexConditionFromNode(Node, ScanCondition, IndexDef);
  });
}

bool TKDRExpression::ExtendMultiFieldIndexConditionFromNode(TKDRExprNode* Node,
                                                            TKDRScanSearchCondition& ScanCondition,
                                                            const TKDRIndexDef* IndexDef) {
  // KeyFieldCount is both the number of columns already covered and the position of the next one.
  // For an index of three columns, a count of 1 asks for position 1, and a count of 3 leaves
  // nothing to extend.
  if (ScanCondition.KeyFieldCount >= IndexDef->GetColumnCount()) return false;
  if (!Node->CanUseIndex(ScanCondition.KeyFieldCount, ScanCondition.Condition, IndexDef, -1)) return false;
  Node->ExtendIndexScanCondition(ScanCondition, IndexDef, this);
  return true;
}

void TKDRExpression::RemoveExtractedNodes(TKDRScanSearchConditionArray& ScanConditions, int32_t ScanConditionNo,
                                          int32_t ScanEndConditionNo) {
  auto chosen = [&](int32_t No) {
    // A number outside 0 to 255, such as -1, selects nothing. When both numbers are equal the
    // condition is still handled once, because the loop runs over the conditions.
    return No >= 0 && No <= 255 && (No == ScanConditionNo || No == ScanEndConditionNo);
  };
  for (int32_t i = 0; i < ScanConditions.GetCount(); ++i) {
    if (!chosen(i)) continue;
    const TKDRScanSearchCondition& condition = *ScanConditions.GetItem(i);
    const size_t n = std::min(condition.ParentExpressions.size(), condition.ParentExpressionNodes.size());
    for (size_t j = 0; j < n; ++j) {
      // One scan condition can draw on nodes of several expressions; each expression takes back
      // only its own.
      if (condition.ParentExpressions[j] != this) continue;
      TKDRExprNode* node = condition.ParentExpressionNodes[j];
      if (!FRootExprNode) continue;
      if (FRootExprNode.get() == node) {
        // The node is moved and not destroyed, since the scan condition still points to it and
        // AddNode may return it later.
        FExtractedNodes.push_back(std::move(FRootExprNode));
        continue;
      }
      std::vector<TKDRExprNodePtr>& children = FRootExprNode->Children;
      auto it = std::find_if(children.begin(), children.end(),
                             [node](const TKDRExprNodePtr& c) { return c.get() == node; });
      // A node that served both chosen conditions is already gone from the tree on the second
      // encounter, so it is skipped.
      if (it == children.end()) continue;
      FExtractedNodes.push_back(std::move(*it));
      children.erase(it);
    }
  }
}

// --- the layer's services --------------------------------------------------------------

bool KDRIsComputedDefaultValue(const TKDRVariant& Value) {
  if (!Value.IsStringDataType() || Value.GetIsNull() || Value.GetAsAnsiString().empty()) return false;
  TKDRExpression expression;
  const std::u16string text = Value.GetAsWideString();
  if (!expression.ParseForDefaultValueExpression(text)) return false;
  // This expression has no cursor, so a field in it would have no record to read from; such a text
  // is taken as a plain value.
  if (expression.IsFieldsExpression()) return false;
  try {
    TKDRVariant* result = expression.GetValue(true);
    // A literal evaluates to its own text, while a computed value differs from it: 5 gives 5 and
    // is stored as it stands, 1+1 gives 2 and counts as computed.
    return result != nullptr && result->GetAsWideString() != text;
  } catch (const plat::Exception&) {
    return false;
  }
}

void KDRRegisterExpressionLayer() {
  // Index 0 is a valid place in the reserved-word table, so the test is for a non-negative index.
  KDRRegisterExpressionServices({[] { return std::make_unique<TKDRExpression>(); }, KDRIsComputedDefaultValue,
                                 [](std::string_view Word) { return GetReservedWordIndex(Word) >= 0; }});
}

}  // namespace kdr
