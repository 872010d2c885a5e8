// The group-by operator.
#include "engine/query/KDRRelationalGroupBy.h"

#include <algorithm>

#include "engine/dataset/KDRTable.h"
#include "engine/foundation/KDRCursor.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRTypes.h"
#include "engine/query/KDRExpressionObject.h"
#include "engine/query/KDRExpressionsAggregates.h"
#include "platform/SysUtils.h"

namespace kdr {

bool KDRGroupByOneCursor = true;

namespace {

bool SameName(const std::string& A, const std::string& B) { return plat::UpperCase(A) == plat::UpperCase(B); }

// The aggregate nodes of Node's tree (an aggregate's argument is not searched).
void CollectAggregates(TKDRExprNode* Node, std::vector<TKDRExprNodeAggregated*>& Found) {
  if (Node == nullptr) return;
  if (auto* aggregate = dynamic_cast<TKDRExprNodeAggregated*>(Node)) {
    Found.push_back(aggregate);
    return;
  }
  for (const TKDRExprNodePtr& child : Node->Children) CollectAggregates(child.get(), Found);
}

}  // namespace

TKDRAOGroupBy::TKDRAOGroupBy(std::unique_ptr<TKDRAO> Child, const TKDRFields* FieldList,
                             const std::vector<TKDRSelectListItem>& FieldRefs)
    : TKDRAO(std::move(Child), nullptr, "", "") {
  FAllFields = FieldList == nullptr || FieldList->ItemCount() == 0;
  FIsAOGroupBy = true;
  FIsMaterialized = false;
  for (int32_t i = 0; i < FLeftAO->GetFieldCount(); ++i) {
    // The child's columns, hidden here; the select list shows what it names.
    TKDRFieldLink link = ChildLink(*FLeftAO, i);
    link.IsHidden = true;
    link.FieldPrecision = 0;
    FFieldLinks.push_back(std::move(link));
    ++FFieldCount;
  }
  if (FAllFields) return;
  std::vector<std::string> names;
  for (int32_t i = 0; i < FieldList->ItemCount(); ++i) {
    const TKDRSelectListItem& item = FieldList->Items[static_cast<size_t>(i)];
    int32_t n = FieldExists(item.FieldName, item.TableName, true, &FFields, false, false);
    if (n == 0) {
      // The AS name of a select-list item, unless that item is an aggregate.
      for (const TKDRSelectListItem& ref : FieldRefs) {
        if (!SameName(ref.Pseudonym, item.FieldName)) continue;
        const bool aggregate = ref.IsExpression && ref.ValueExpr && ref.ValueExpr->IsAggregated();
        if (!aggregate && !ref.FieldName.empty())
          n = FieldExists(ref.FieldName, ref.TableName, true, &FFields, false, false);
        break;
      }
    }
    if (n <= 0)
      throw EKDRException(
          20245, "Invalid field for 'GROUP BY.' Table name = '%s', FieldName = '%s', i = %d, FieldExists = %d",
          {item.TableName, item.FieldName, i, n});
    names.push_back(FFieldLinks.at(static_cast<size_t>(FFields.back())).FieldName);
  }
  for (size_t i = 0; i < names.size(); ++i) GroupByFields += (i > 0 ? ";" : "") + names[i];
  FLeftAO->SetIndex(GroupByFields, "", "");
}

TKDRAOGroupBy::~TKDRAOGroupBy() { FreeLookAheadDataset(); }

// --- the select list -----------------------------------------------------------------------

void TKDRAOGroupBy::SetResultFields(std::vector<TKDRSelectListItem>& FieldRefs, bool) {
  TKDRAO::SetResultFields(FieldRefs, false);
  if (FieldRefs.empty()) return;
  for (const TKDRFieldLink& link : FFieldLinks) {
    if (!link.IsExpression || link.IsHidden || !link.Expr || link.Expr->CanBeUsedInGroupBy(GroupByFields)) continue;
    throw EKDRException(20269,
                        "Expression (Name=\"%s\", DisplayName=\"%s\") cannot be used with GROUP BY. Possibly "
                        "expression is not aggregate, but it uses fields not included into group fields",
                        {link.FieldName, link.DisplayName});
  }
  for (const TKDRSelectListItem& item : FieldRefs) {
    if (item.IsExpression) continue;
    const std::string name = item.AllFields ? std::string("*") : item.FieldName;
    std::vector<int32_t> found;
    if (FieldExists(name, item.TableName, false, &found, false, false) == 0 || found.empty())
      throw EKDRException(10341, "Cannot find field %s in table %s", {name, item.TableName});
    for (int32_t no : found) {
      if (std::find(FFields.begin(), FFields.end(), no) != FFields.end()) continue;
      throw EKDRException(10342,
                          "Field is not included in GROUP BY list. Table name = '%s', Field name = '%s', "
                          "FieldNo = %d, Found field name = '%s'",
                          {item.TableName, name, no, FFieldLinks.at(static_cast<size_t>(no)).FieldName});
    }
  }
}

// --- the look-ahead dataset ------------------------------------------------------------------

bool TKDRAOGroupBy::CanWalkOneCursor() const {
  if (!FLeftAO->GetIsMaterialized() || FLeftAO->GetResultDataset()->IsDistinctApplied()) return false;
  for (int32_t no : FFields) {
    const TKDRAdvancedFieldType type = FFieldLinks.at(static_cast<size_t>(no)).FieldType;
    if (type == aftUnknown || IsBlobFieldType(AdvancedToBaseFieldType(type))) return false;
  }
  return true;
}

void TKDRAOGroupBy::OpenLookAheadDataset() {
  if (FAllFields || FTempDataset || FOneCursor || !FLeftAO) return;
  if (KDRGroupByOneCursor && CanWalkOneCursor()) {
    FOneCursor = true;
    return;
  }
  TKDRTable& child = *FLeftAO->GetResultDataset();
  auto lookAhead = std::make_unique<TKDRTable>();
  lookAhead->SetDatabaseName(child.GetDatabaseName());
  lookAhead->SetSessionName(child.GetSessionName());
  lookAhead->SetTableName(child.GetTableName());
  lookAhead->SetInMemory(child.GetInMemory());
  lookAhead->SetTemporary(child.GetTemporary());
  lookAhead->SetReadOnly(true);
  try {
    lookAhead->Open();
  } catch (const std::exception&) {
    throw EKDRException(10304, "Cannot open table %s, InMemory = %d",
                        {lookAhead->GetTableName(), lookAhead->GetInMemory() ? 1 : 0});
  }
  if (child.IsDistinctApplied())
    lookAhead->ApplyDistinct(child);
  else
    lookAhead->SetIndexName(child.GetIndexName());
  FTempDataset = std::move(lookAhead);
  // A table child's SQL filter is one object: it goes to whichever of the
  // two datasets moves next.
  FFilterHolder = nullptr;
  if (FLeftAO->IsAOTable() && child.GetHandle() != nullptr && child.GetHandle()->FSQLFilterExpression)
    FFilterHolder = &child;
}

void TKDRAOGroupBy::FreeLookAheadDataset() {
  if (FFilterHolder != nullptr && FLeftAO && FFilterHolder != FLeftAO->GetResultDataset()) {
    // The filter goes back to the table it came from.
    try {
      MoveFilterTo(*FLeftAO->GetResultDataset());
    } catch (const std::exception&) {
      // The filter is lost with the look-ahead dataset; the table is
      // not read again.
    }
  }
  FFilterHolder = nullptr;
  if (!FTempDataset) return;
  try {
    FTempDataset->Close();
  } catch (const std::exception&) {
    // Freed all the same.
  }
  FTempDataset.reset();
}

void TKDRAOGroupBy::MoveFilterTo(TKDRDataSet& DataSet) {
  if (FFilterHolder == nullptr || FFilterHolder == &DataSet) return;
  std::unique_ptr<TKDRBaseExpression> filter = std::move(FFilterHolder->GetHandle()->FSQLFilterExpression);
  FFilterHolder = &DataSet;
  DataSet.SetSQLFilter(std::move(filter), nullptr, nullptr);
}

void TKDRAOGroupBy::StepChild(bool ToFirst) {
  MoveFilterTo(*FLeftAO->GetResultDataset());
  if (ToFirst)
    FLeftAO->First();
  else
    FLeftAO->Next();
}

void TKDRAOGroupBy::StepLookAhead(bool ToFirst) {
  MoveFilterTo(*FTempDataset);
  if (ToFirst)
    FTempDataset->First();
  else
    FTempDataset->Next();
}

// --- aggregates ------------------------------------------------------------------------------

void TKDRAOGroupBy::InitAggregates() {
  if (FFilterExpr) FFilterExpr->Init();
  if (!FExpressionsExists) return;
  for (TKDRFieldLink& link : FFieldLinks)
    if (link.IsAggregate && link.Expr) link.Expr->Init();
}

void TKDRAOGroupBy::AccumulateAggregates() {
  if (FFilterExpr) FFilterExpr->Accumulate();
  if (!FExpressionsExists) return;
  for (TKDRFieldLink& link : FFieldLinks)
    if (link.IsAggregate && link.Expr) link.Expr->Accumulate();
}

bool TKDRAOGroupBy::AnswerCountsFromRecordCount() {
  bool any = false;
  for (TKDRFieldLink& link : FFieldLinks) {
    if (!link.IsAggregate || !link.Expr) continue;
    if (!link.Expr->IsAggregatedCountAll()) return false;
    any = true;
  }
  if (!any) return false;
  // HAVING has aggregates of its own: the count answers them only when they
  // are all COUNT(*); otherwise the rows are read for them.
  std::vector<TKDRExprNodeAggregated*> having;
  if (FFilterExpr) CollectAggregates(FFilterExpr->GetRoot(), having);
  for (TKDRExprNodeAggregated* node : having)
    if (!node->IsAggregatedCountAll()) return false;
  const int32_t count = FLeftAO->GetRecordCount();
  for (TKDRFieldLink& link : FFieldLinks)
    if (link.IsAggregate && link.Expr) link.Expr->SetCountAll(count);
  for (TKDRExprNodeAggregated* node : having) node->SetCountAll(count);
  return true;
}

template <class TCompareOne>
void TKDRAOGroupBy::CompareGroupFieldsBy(TCompareOne&& CompareOne) {
  FCompareResult = cmprEqual;
  for (size_t i = 0; i < FFields.size(); ++i) {
    const TKDRFieldLink& link = FFieldLinks.at(static_cast<size_t>(FFields[i]));
    try {
      FCompareResult = CompareOne(i, link);
    } catch (const EKDRException& e) {
      throw EKDRException(10340, "Cannot compare values for fields: %s, %s. Error: %s",
                          {link.FieldName, link.FieldName, std::string(e.what())});
    }
    if (FCompareResult != cmprEqual && FCompareResult != cmprBothNull) break;
  }
  FValue.SetNull();
  FLookAheadValue.SetNull();
  switch (FCompareResult) {
    case cmprBothNull: FCompareResult = cmprEqual; break;
    case cmprLeftNull: FCompareResult = cmprLower; break;
    case cmprRightNull: FCompareResult = cmprGreater; break;
    default: break;
  }
}

void TKDRAOGroupBy::CompareGroupFields() {
  CompareGroupFieldsBy([this](size_t, const TKDRFieldLink& Link) {
    FLeftAO->GetFieldValue(FValue, Link.FieldNo, false, false);
    FTempDataset->GetFieldValue(FLookAheadValue, FLeftAO->GetFieldLink(Link.FieldNo).FieldNo, true);
    return FValue.Compare(FLookAheadValue, false, false, false);
  });
}

void TKDRAOGroupBy::KeepGroupValues() {
  while (FGroupValues.size() < FFields.size()) FGroupValues.push_back(std::make_unique<TKDRVariant>());
  for (size_t i = 0; i < FFields.size(); ++i) {
    const TKDRFieldLink& link = FFieldLinks.at(static_cast<size_t>(FFields[i]));
    FLeftAO->GetFieldValue(FValue, link.FieldNo, false, false);
    KDRCopyValue(*FGroupValues[i], FValue);
  }
  FValue.SetNull();
}

void TKDRAOGroupBy::CompareWithKeptValues(bool SameRow) {
  CompareGroupFieldsBy([this, SameRow](size_t I, const TKDRFieldLink& Link) {
    const TKDRVariant& kept = *FGroupValues[I];
    if (SameRow) return kept.Compare(kept, false, false, false);
    FLeftAO->GetFieldValue(FValue, Link.FieldNo, false, false);
    return kept.Compare(FValue, false, false, false);
  });
}

// --- navigation ------------------------------------------------------------------------------

void TKDRAOGroupBy::InternalFirst() {
  FEOF = false;
  StepChild(true);
  if (FOneCursor) {
    FEOF = FLeftAO->GetEof();
  } else if (!FAllFields) {
    StepLookAhead(true);
    FEOF = FTempDataset->GetEOF();
  }
  FFirstTimeCalled = true;
  InternalNext();
}

void TKDRAOGroupBy::InternalNext() {
  if (FAllFields)
    InternalNextAllRows();
  else if (FOneCursor)
    InternalNextGroupOneCursor();
  else
    InternalNextGroup();
}

void TKDRAOGroupBy::InternalNextAllRows() {
  // There is exactly one row.
  if (!FFirstTimeCalled) {
    FEOF = true;
    return;
  }
  FFirstTimeCalled = false;
  if (AnswerCountsFromRecordCount()) return;
  InitAggregates();
  for (; !FLeftAO->GetEof(); StepChild(false)) AccumulateAggregates();
  StepChild(true);
}

void TKDRAOGroupBy::InternalNextGroup() {
  if (FFirstTimeCalled) {
    FFirstTimeCalled = false;
    InitAggregates();
    if (FLeftAO->GetEof()) {
      if (!FExpressionsExists) FEOF = true;
      return;
    }
    StepLookAhead(false);
    if (FTempDataset->GetEOF()) {
      // The single row is the whole group.
      AccumulateAggregates();
      return;
    }
  } else {
    StepChild(false);
    StepLookAhead(false);
    InitAggregates();
    if (FLeftAO->GetEof()) {
      FEOF = true;
      return;
    }
  }
  // The look-ahead dataset keeps its last row when it steps past the end, so
  // the input's last row compares equal to itself and joins its group.
  do {
    CompareGroupFields();
    AccumulateAggregates();
    if (FCompareResult != cmprEqual) return;  // the child stays on the group's last row
    StepChild(false);
    StepLookAhead(false);
  } while (!FLeftAO->GetEof());
}

// The same groups as InternalNextGroup, with the child's cursor alone: each
// row's group values are kept before the step to the next row, which is
// compared with them; where the next row starts another group the cursor
// steps back onto the group's last row. A group costs one step back and one
// forward again in place of a second cursor reading every row. The input's
// last row compares its values with themselves, as the look-ahead's does.
void TKDRAOGroupBy::InternalNextGroupOneCursor() {
  if (FFirstTimeCalled) {
    FFirstTimeCalled = false;
    InitAggregates();
    if (FLeftAO->GetEof()) {
      if (!FExpressionsExists) FEOF = true;
      return;
    }
  } else {
    StepChild(false);
    InitAggregates();
    if (FLeftAO->GetEof()) {
      FEOF = true;
      return;
    }
  }
  for (;;) {
    KeepGroupValues();
    AccumulateAggregates();
    StepChild(false);
    const bool atEnd = FLeftAO->GetEof();
    CompareWithKeptValues(atEnd);
    if (atEnd) return;  // the child stays on the input's last row
    if (FCompareResult != cmprEqual) {
      FLeftAO->GetResultDataset()->Prior();  // back onto the group's last row
      return;
    }
  }
}

}  // namespace kdr
