// The operator base (configuration, navigation, execution, the tables of a
// subtree), its field links and name resolution, and the table leaf.
#include "engine/query/KDRRelationalAlgebra.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "engine/dataset/KDRAdvDefs.h"
#include "engine/dataset/KDRDBDefs.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"
#include "engine/foundation/KDRBaseUtils.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/query/KDRExpressionObject.h"
#include "engine/query/KDRExpressions.h"
#include "engine/query/KDRRelationalDistinctKeys.h"
#include "engine/query/KDRRelationalGroupBy.h"
#include "engine/storage/KDRDiskLocks.h"
#include "platform/SysUtils.h"

namespace kdr {

namespace {

// Names of fields, tables and aliases compare without regard to case; both sides are upper-cased
// for the test and neither is changed.
bool SameName(const std::string& A, const std::string& B) { return plat::UpperCase(A) == plat::UpperCase(B); }

// The ";"-separated names of S, trimmed and upper-cased; empty pieces kept.
std::vector<std::string> SplitNames(const std::string& S) {
  std::vector<std::string> names;
  SplitFieldNamesList(names, S);
  return names;
}

// The match is exact, so case counts. BuildIndexOptionLists can rely on it because both of its
// sides come from SplitNames and are already upper-cased.
bool Contains(const std::vector<std::string>& List, const std::string& Name) {
  return std::find(List.begin(), List.end(), Name) != List.end();
}

// Puts back together what SplitNames takes apart. An empty list gives an empty string, and an
// empty element keeps its place: A, nothing, B gives "A;;B".
std::string Join(const std::vector<std::string>& List) {
  std::string s;
  for (size_t i = 0; i < List.size(); ++i) {
    if (i > 0) s += ';';
    s += List[i];
  }
  return s;
}

}  // namespace

void KDRCopyValue(TKDRVariant& Target, const TKDRVariant& Source) {
  // Source and Target may be the same object; copying a variant's own buffer onto itself is
  // avoided here.
  if (&Target == &Source) return;
  // A null or zero-length value has no bytes to hand to SetData, so Assign carries it over
  // instead.
  if (Source.GetIsNull() || Source.GetDataSize() <= 0) {
    Target.Assign(Source, true);
    return;
  }
  Target.SetData(Source.GetPData(), Source.GetDataSize(), Source.GetDataType(), true);
}

TKDRFieldLink::TKDRFieldLink() = default;
TKDRFieldLink::~TKDRFieldLink() = default;
// The move is noexcept so that a growing FFieldLinks vector may move its links, each with the
// expression it owns.
TKDRFieldLink::TKDRFieldLink(TKDRFieldLink&&) noexcept = default;
TKDRFieldLink& TKDRFieldLink::operator=(TKDRFieldLink&&) noexcept = default;

// --- construction ----------------------------------------------------------------------

TKDRAO::TKDRAO(std::unique_ptr<TKDRAO> LeftAO, std::unique_ptr<TKDRAO> RightAO, const std::string& TableName,
               const std::string& TableAlias)
    : FTableName(TableName), FTableAlias(TableAlias), FResultDataset(std::make_unique<TKDRTable>()),
      FLeftAO(std::move(LeftAO)), FRightAO(std::move(RightAO)) {
  // Both children pass their settings up. When both name a session, the right child's name
  // replaces the left one's, and a single child that forbids temporary files forbids them for this
  // operator too.
  for (TKDRAO* child : {FLeftAO.get(), FRightAO.get()}) {
    if (child == nullptr) continue;
    if (child->FResultDataset && !child->FResultDataset->GetSessionName().empty())
      FResultDataset->SetSessionName(child->FResultDataset->GetSessionName());
    FDisableTempFiles = FDisableTempFiles || child->FDisableTempFiles;
  }
}

TKDRAO::~TKDRAO() {
  // The links own expressions and point into tables, so they are dropped before the result table
  // is closed.
  FFieldLinks.clear();
  if (FResultDataset) {
    try {
      FResultDataset->Close();
      // Only a result table made under a temporary name is deleted. A table leaf holds a stored
      // table of the database, and a named result was marked as not temporary in
      // CreateResultTable; both must survive the operator.
      if (!FIsAOTable && FResultDataset->GetTemporary() && !FResultDataset->GetTableName().empty())
        FResultDataset->DeleteTable();
    } catch (const std::exception&) {
      // A result table that cannot be closed or deleted is freed all the same.
    }
  }
}

// --- navigation --------------------------------------------------------------------------

int32_t TKDRAO::InternalGetRecordCount() { return FIsMaterialized ? FResultDataset->GetRecordCount() : 0; }

// Navigation has two sources: before materialization the operator works out its rows through the
// Internal methods, afterwards it reads its result table. A parent can therefore loop over a child
// without knowing which state it is in.
void TKDRAO::First() {
  if (FIsMaterialized)
    FResultDataset->First();
  else
    InternalFirst();
}

void TKDRAO::Next() {
  if (FIsMaterialized)
    FResultDataset->Next();
  else
    InternalNext();
}

bool TKDRAO::GetEof() { return FIsMaterialized ? FResultDataset->GetEOF() : InternalEof(); }

// With the base InternalGetRecordCount this is 0 until the operator is materialized, so a zero
// here does not prove that there are no rows.
int32_t TKDRAO::GetRecordCount() {
  return FIsMaterialized ? FResultDataset->GetRecordCount() : InternalGetRecordCount();
}

// --- execution ---------------------------------------------------------------------------

void TKDRAO::Execute(bool IsRootAO, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor) {
  // Must be set before Materialize: CreateResultTable keeps a requested table name, and
  // RelinkToResultTable numbers the fields, according to this flag.
  FIsRootAO = IsRootAO;
  // The filter is bound to this operator before any row is read, because FillResultTable evaluates
  // it for the current row. A table leaf is left out, since its filter goes to the dataset
  // instead.
  if (!FIsAOTable && FFilterExpr) FFilterExpr->AssignAO(this, ParentQueryAO, ParentCursor);
  // Children run first, so their rows can be read when this operator fills its own table. They are
  // never the root, but they get the same outer query and cursor.
  if (FLeftAO) FLeftAO->Execute(false, ParentQueryAO, ParentCursor);
  if (FRightAO) FRightAO->Execute(false, ParentQueryAO, ParentCursor);
  // The fill loop reads through the look-ahead rows, so they are opened after the child has run
  // and before Materialize. RelinkToResultTable releases them.
  if (FIsAOGroupBy) static_cast<TKDRAOGroupBy*>(this)->OpenLookAheadDataset();
  // With a row limit the child is read in ORDER BY order, so that the limit
  // keeps the first rows of that order.
  if (FTopRowCount > 0 && HasIndexLists() && FLeftAO) {
    bool created = false;
    TKDRTable* child = FLeftAO->FResultDataset.get();
    child->SetIndexName(child->FindOrCreateIndex(*FResultIndexFieldsList, *FResultIndexAscDescFieldsList,
                                                 *FResultIndexCaseInsFieldsList, created));
  }
  // A leaf has no children and is not materialized; its rows stay in its own table.
  if (FLeftAO || FRightAO) Materialize();
  // This does nothing if an index was already chosen while the result table was created or
  // relinked.
  if (HasIndexLists()) ApplyResultIndex(true);
}

// --- materialization ---------------------------------------------------------------------

void TKDRAO::Materialize() {
  // A second call is harmless. The steps below cannot change places: filling needs the created
  // table and the living children, and relinking frees those children.
  if (FIsMaterialized) return;
  std::vector<std::string> names, displayNames;
  CreateResultTable(names, displayNames);
  FillResultTable();
  RelinkToResultTable(names, displayNames);
}

// Builds the empty result table. FieldNames and DisplayNames come back as parallel lists, which
// RelinkToResultTable uses for the projection; the stored columns are the visible links in link
// order, whatever order the select list has.
void TKDRAO::CreateResultTable(std::vector<std::string>& FieldNames, std::vector<std::string>& DisplayNames) {
  TKDRTable& result = *FResultDataset;
  result.GetFieldDefs().Clear();
  result.GetIndexDefs().Clear();
  result.GetAdvFieldDefs().Clear();
  result.GetAdvIndexDefs().Clear();
  auto addColumn = [&](const TKDRFieldLink& Link, TKDRAdvancedFieldType Type) {
    TKDRAdvFieldDef* def = result.GetAdvFieldDefs().Add(Link.FieldName, Type, Link.FieldSize, false,
                                                        Link.BLOBCompressionAlgorithm, Link.BLOBCompressionMode);
    def->SetBLOBBlockSize(Link.BLOBBlockSize);
  };
  if (!FResultFieldsOrder.empty()) {
    // With a select list, only a root whose result was asked for at once keeps the requested table
    // name. Any other operator writes to a temporary table, so an inner step cannot take the name
    // meant for the final result.
    if (!(FIsRootAO && FResultImmediate)) {
      FResultTableName.clear();
      FResultDatabaseName.clear();
    }
    for (int32_t no : FResultFieldsOrder) {
      const TKDRFieldLink& link = FFieldLinks.at(static_cast<size_t>(no));
      // A selected column has to be visible, because only visible links get a column in the table
      // created below.
      if (link.IsHidden) RaiseHiddenField(10312, no);
      if (!link.DisplayName.empty()) {
        FieldNames.push_back(link.FieldName);
        DisplayNames.push_back(link.DisplayName);
      }
    }
    // A plain autoincrement source column is stored as an integer, since the result takes over
    // values that already exist.
    for (const TKDRFieldLink& link : FFieldLinks)
      if (!link.IsHidden) addColumn(link, link.FieldType == aftAutoInc ? aftInteger : link.FieldType);
  } else {
    for (const TKDRFieldLink& link : FFieldLinks) {
      if (link.IsHidden) continue;
      TKDRAdvancedFieldType type = link.FieldType;
      // This range test depends on the order of the enumeration: all types from aftAutoInc to
      // aftAutoIncCardinal are mapped through their base type to an ordinary column type.
      if (type >= aftAutoInc && type <= aftAutoIncCardinal)
        type = BaseToAdvancedFieldType(AdvancedToBaseFieldType(type));
      addColumn(link, type);
      FieldNames.push_back(link.FieldName);
      // The empty display name keeps the two lists the same length and tells RelinkToResultTable
      // that there is no other name to translate for this column.
      DisplayNames.emplace_back();
    }
  }
  // Under a row limit the sort index is part of the table definition, so it exists before the
  // first row is inserted. Without a limit it is added after the fill.
  if (FTopRowCount >= 0 && HasIndexLists()) result.SetIndexName(CreateResultIndex(true));
  if (!FResultTableName.empty()) {
    result.SetDatabaseName(FResultDatabaseName);
    result.SetTableName(FResultTableName);
    result.SetInMemory(FResultInMemory);
    // Marks the named table as one to keep; the destructor deletes temporary tables only.
    result.SetTemporary(false);
  } else {
    result.SetInMemory(false);
    result.SetTemporary(true);
    result.SetDisableTempFiles(FDisableTempFiles);
    // A generated name is tried until no table of that name exists, so CreateTable does not meet
    // an older table.
    do {
      result.SetTableName(KDRGetUniqueName("TEMPORARY_TABLE_"));
    } while (result.GetExists());
  }
  // The unique index over the DISTINCT fields has to be defined before CreateTable.
  // FillResultTable filters repeated rows out before they reach it.
  if (FDistinctApplied)
    result.GetAdvIndexDefs().Add(KDRGetUniqueName("TEMPORARY_INDEX_"), FDistinctFields,
                                 static_cast<plat::TIndexOptions>(plat::TIndexOption::ixUnique));
  result.CreateTable();
  result.Open();
}

// Makes an index from the three ORDER BY lists and returns its generated name. As a definition it
// needs a table that is not yet created; otherwise it is added to the existing result table.
std::string TKDRAO::CreateResultIndex(bool AsDefinition) {
  std::string fields, desc, caseIns;
  IndexOptionListsToStrings(*FResultIndexFieldsList, *FResultIndexAscDescFieldsList,
                            *FResultIndexCaseInsFieldsList, fields, desc, caseIns);
  const std::string name = KDRGetUniqueName("TEMPORARY_INDEX_");
  if (AsDefinition)
    FResultDataset->GetAdvIndexDefs().Add(name, fields, 0, false, desc, caseIns);
  else
    FResultDataset->AddIndex(name, fields, 0, desc, caseIns);
  return name;
}

void TKDRAO::FillResultTable() {
  TKDRTable& result = *FResultDataset;
  std::vector<std::unique_ptr<TKDRVariant>> previous;
  // One slot for each DISTINCT field holds the values of the last row that passed the filter, for
  // comparison with the next one.
  if (FDistinctApplied)
    for (int32_t i = 0; i < FDistinctFieldCount; ++i) previous.push_back(std::make_unique<TKDRVariant>());
  else
    FDistinctFieldCount = 0;
  TKDRVariant value;
  TKDRDistinctKeys posted;
  int64_t counter = 0;
  for (First(); !GetEof(); Next()) {
    ++counter;
    // The limit counts rows already posted, not rows read, and a negative limit means none. With
    // first row 3, limit 2 and no filter, rows 1 and 2 are skipped, 3 and 4 are posted, and the
    // loop ends on reading row 5. A limit of 0 ends it at the first row.
    if (FTopRowCount >= 0 && result.GetRecordCount() >= FTopRowCount) break;
    // The first-row number counts every input row, before the filter.
    if (FFirstRowNo >= 0 && counter < FFirstRowNo) continue;
    if (FFilterExpr && !FFilterExpr->GetResult()) continue;
    if (FDistinctApplied) {
      // Stays true only while each DISTINCT field equals the one in the previous row. The result
      // table's GetBOF test covers the start, when the slots hold no earlier row to compare with.
      bool same = true;
      posted.BeginRow();
      for (int32_t i = 0; i < FDistinctFieldCount; ++i) {
        GetFieldValue(value, FDistinctFieldsMap[static_cast<size_t>(i)], false, true);
        if (!result.GetBOF() && value.Compare(*previous[static_cast<size_t>(i)], false, false, false) != cmprEqual)
          same = false;
        // Runs for each field, even once a difference is found. Leaving the loop early would mix
        // values of two rows in the slots and make both the next comparison and the key in posted
        // wrong.
        KDRCopyValue(*previous[static_cast<size_t>(i)], value);
        posted.AddValue(*previous[static_cast<size_t>(i)]);
      }
      // Neighbouring duplicates are dropped by the comparison alone; duplicates that lie further
      // apart are caught by the lookup in posted.
      if (same && !result.GetBOF()) continue;
      // A row equal to one already posted would fail the unique index.
      if (posted.IsKnown()) continue;
    }
    result.Insert();
    // Counts visible links only and so follows the column order of CreateResultTable. With links
    // A, hidden B and C, A goes to column 0 and C to column 1.
    int32_t dest = 0;
    for (int32_t k = 0; k < FFieldCount; ++k)
      if (!FFieldLinks[static_cast<size_t>(k)].IsHidden) CopyFieldValue(k, dest++);
    if (!FDistinctApplied) {
      result.Post();
    } else if (result.GetHandle()->CheckConstraints(true)) {
      result.Post();
      // The key is recorded only after Post has returned. A row that fails its constraints is
      // cancelled and must not make a later equal row look like a duplicate.
      posted.RowPosted();
    } else
      result.Cancel();
  }
  // The limit has been used up. RelinkToResultTable tests this value afterwards, so with an ORDER
  // BY it enters its sorting branch, where the index set by CreateResultTable keeps it from adding
  // a second one.
  if (FTopRowCount >= 0) FTopRowCount = -1;
}

// Copies one column of the current source row into the inserted result row. The two numbers differ
// as soon as a hidden link comes before the column.
void TKDRAO::CopyFieldValue(int32_t SrcFieldNo, int32_t DestFieldNo) {
  const TKDRFieldLink& link = FFieldLinks.at(static_cast<size_t>(SrcFieldNo));
  TKDRDataSet* source = nullptr;
  int32_t sourceNo = SrcFieldNo;
  // When the link leads down to a stored field, the value goes from dataset to dataset without
  // passing through a variant. sourceNo goes in as a link number and comes back as a field number
  // of that dataset.
  if (!link.IsHidden && !link.IsExpression && GetFieldDatsetAndFieldNo(source, sourceNo)) {
    source->CopyFieldValue(sourceNo, true, DestFieldNo, FResultDataset.get());
    return;
  }
  // Expressions, and columns of a side that is currently null, have no stored field to copy from
  // and are read through GetFieldValue.
  GetFieldValue(FValue, SrcFieldNo, false, true);
  FResultDataset->SetFieldValue(FValue, DestFieldNo, false);
  // FValue is a member used again for each field; clearing it leaves no value behind between
  // calls.
  FValue.SetNull();
}

// Switches the operator from computing rows to reading its result table: it settles the sort
// index, applies the select list as a projection, points the links at the table and then frees the
// children.
void TKDRAO::RelinkToResultTable(std::vector<std::string>& FieldNames, std::vector<std::string>& DisplayNames) {
  TKDRTable& result = *FResultDataset;
  if (HasIndexLists() && FTopRowCount < 0 && !FDistinctApplied) {
    // ORDER BY may name a column by its display name: it orders by the column.
    for (size_t i = 0; i < DisplayNames.size(); ++i) {
      // A real column name wins over an equal display name. If column PRICE is shown as COST and
      // no column is called COST, ORDER BY COST is turned into ORDER BY PRICE.
      if (DisplayNames[i].empty() || Contains(FieldNames, DisplayNames[i])) continue;
      for (std::string& name : *FResultIndexFieldsList)
        if (SameName(name, DisplayNames[i])) name = FieldNames[i];
    }
    // Skipped when the table already has a current index. The index is built on the filled table
    // under the stored column names, before the projection brings in the display names.
    if (!FResultIndexFieldsList->empty() && result.GetIndexName().empty())
      result.SetIndexName(CreateResultIndex(false));
  }
  result.ApplyProjection(FieldNames, DisplayNames);
  // After this a link reads a stored column. Expr has to go and the expression flag has to be
  // cleared, because GetFieldValue would otherwise evaluate the expression again instead of
  // reading its saved result.
  auto rebind = [&](TKDRFieldLink& Link, int32_t FieldNo) {
    Link.FieldNo = FieldNo;
    Link.AO = nullptr;
    Link.Dataset = &result;
    Link.IsExpression = false;
    Link.IsAggregate = false;
    Link.Expr.reset();
  };
  // In the root, a field number is the position in the select list: with the order 2, 0, link 2
  // gets field 0 and link 0 gets field 1. A link listed twice ends with its last position.
  // Elsewhere the visible links are numbered in link order, as they were stored.
  if (!FResultFieldsOrder.empty() && FIsRootAO) {
    for (size_t j = 0; j < FResultFieldsOrder.size(); ++j) {
      const int32_t no = FResultFieldsOrder[j];
      if (FFieldLinks.at(static_cast<size_t>(no)).IsHidden) RaiseHiddenField(10314, no);
      rebind(FFieldLinks[static_cast<size_t>(no)], static_cast<int32_t>(j));
    }
  } else {
    int32_t next = 0;
    for (TKDRFieldLink& link : FFieldLinks)
      if (!link.IsHidden) rebind(link, next++);
  }
  // From here on First, Next and GetEof read the result table, so it is set only once the links
  // have been rebound.
  FIsMaterialized = true;
  // The look-ahead rows go before the child that owns their table.
  if (FIsAOGroupBy) static_cast<TKDRAOGroupBy*>(this)->FreeLookAheadDataset();
  // The rows are now held in the result table, so the children and the tables they own can go.
  FLeftAO.reset();
  FRightAO.reset();
}

// Chooses the sort index of the result, taking a fitting one if it exists. With FreeLists the
// ORDER BY lists are given up afterwards; the early return below leaves them in place.
void TKDRAO::ApplyResultIndex(bool FreeLists) {
  if (!FResultDataset) throw EKDRException(10308, "Nil pointer occured");
  if (!HasIndexLists() || FResultIndexFieldsList->empty() || !FResultDataset->GetIndexName().empty()) return;
  // The lists are arguments of FindOrCreateIndex, so they can be freed only after it. The guard
  // does that on leaving the method, also when the call throws.
  struct TFreeLists {
    TKDRAO* AO;
    bool Free;
    ~TFreeLists() {
      if (Free) AO->FreeIndexLists();
    }
  } freeLists{this, FreeLists};
  bool created = false;
  FResultDataset->SetIndexName(FResultDataset->FindOrCreateIndex(
      *FResultIndexFieldsList, *FResultIndexAscDescFieldsList, *FResultIndexCaseInsFieldsList, created));
}

// The three lists describe the same fields position by position, so they are dropped together and
// never one alone.
void TKDRAO::FreeIndexLists() {
  FResultIndexFieldsList.reset();
  FResultIndexAscDescFieldsList.reset();
  FResultIndexCaseInsFieldsList.reset();
}

// --- configuration -----------------------------------------------------------------------

void TKDRAO::SetTopRowCount(int32_t FirstRowNo, int32_t TopRowCount) {
  // The limit is ignored once DISTINCT or an ORDER BY has been set. A caller who wants a limit
  // together with one of them must set the limit first.
  if (FDistinctApplied || (HasIndexLists() && !FResultIndexFieldsList->empty())) return;
  FTopRowCount = TopRowCount;
  // Rows are counted from 1. A negative first row becomes 1, and 0 is kept but skips nothing,
  // since the counter is already 1 at the first row.
  FFirstRowNo = FirstRowNo < 0 ? 1 : FirstRowNo;
}

void TKDRAO::SetFilter(std::unique_ptr<TKDRExpression> FilterExpr) {
  // The first filter is taken over whole. A later one gives up its nodes to the filter already
  // held and is destroyed empty on return; a null one then changes nothing.
  if (!FFilterExpr) {
    FFilterExpr = std::move(FilterExpr);
    return;
  }
  if (FilterExpr) FFilterExpr->AddAndMoveNodesFromExpression(*FilterExpr);
}

void TKDRAO::SetResultTable(bool InMemory, bool Immediate, const std::string& TableName,
                            const std::string& DatabaseName) {
  // These are requests only. CreateResultTable acts on them, and it discards the names when there
  // is a select list and this is not a root with an immediate result.
  FResultInMemory = InMemory;
  FResultImmediate = Immediate;
  FResultTableName = TableName;
  FResultDatabaseName = DatabaseName;
}

void TKDRAO::ApplyDistinct(const std::string& DistinctFields) {
  const std::vector<std::string> names = SplitNames(DistinctFields);
  // A list without names switches DISTINCT off again and leaves the other DISTINCT members as they
  // were.
  FDistinctApplied = !names.empty();
  if (!FDistinctApplied) return;
  FDistinctFields = DistinctFields;
  FDistinctFieldCount = static_cast<int32_t>(names.size());
  FDistinctFieldsMap.assign(names.size(), 0);
  // Turns names into link numbers once, so the fill loop need not search for each row. SplitNames
  // has upper-cased the wanted names, so only the link's name is converted, and the first link
  // that matches is taken.
  for (size_t i = 0; i < names.size(); ++i)
    for (int32_t k = 0; k < FFieldCount; ++k)
      if (plat::UpperCase(FFieldLinks[static_cast<size_t>(k)].FieldName) == names[i]) {
        FDistinctFieldsMap[i] = k;
        break;
      }
}

void TKDRAO::SetIndex(const std::string& IndexFieldNames, const std::string& DescFields,
                      const std::string& CaseInsensitiveFields) {
  // A new ORDER BY replaces the old one completely; nothing is added to earlier lists.
  FResultIndexFieldsList = std::make_unique<std::vector<std::string>>();
  FResultIndexAscDescFieldsList = std::make_unique<std::vector<std::string>>();
  FResultIndexCaseInsFieldsList = std::make_unique<std::vector<std::string>>();
  BuildIndexOptionLists(IndexFieldNames, DescFields, CaseInsensitiveFields, *FResultIndexFieldsList,
                        *FResultIndexAscDescFieldsList, *FResultIndexCaseInsFieldsList);
  // The DISTINCT field numbers are looked up again against the links as they are now. The method
  // gets its own member as argument, which is harmless because assigning a std::string to itself
  // keeps its content.
  if (FDistinctApplied) ApplyDistinct(FDistinctFields);
}

void TKDRAO::BuildIndexOptionLists(const std::string& IndexFieldNames, const std::string& DescFields,
                                   const std::string& CaseInsensitiveFields, std::vector<std::string>& FieldNames,
                                   std::vector<std::string>& AscDesc, std::vector<std::string>& CaseIns) {
  // Adds one entry per index field to each output list, so the three stay parallel. Fields "a;b"
  // with descending "B" give A, B with ASC, DESC and CASE, CASE. A descending name that is not an
  // index field has no effect.
  const std::vector<std::string> desc = SplitNames(DescFields);
  const std::vector<std::string> caseIns = SplitNames(CaseInsensitiveFields);
  for (std::string& name : SplitNames(IndexFieldNames)) {
    AscDesc.push_back(Contains(desc, name) ? "DESC" : "ASC");
    CaseIns.push_back(Contains(caseIns, name) ? "NO_CASE" : "CASE");
    // The name is moved out last, because the two lookups above still read it.
    FieldNames.push_back(std::move(name));
  }
}

void TKDRAO::IndexOptionListsToStrings(const std::vector<std::string>& FieldNames,
                                       const std::vector<std::string>& AscDesc,
                                       const std::vector<std::string>& CaseIns, std::string& IndexFieldNames,
                                       std::string& DescFields, std::string& CaseInsensitiveFields) {
  // The reverse of BuildIndexOptionLists. A field whose entry is missing from a shorter option
  // list counts as ascending and case-sensitive. A, B with ASC, DESC give the fields "A;B" and the
  // descending list "B".
  std::vector<std::string> desc, caseIns;
  for (size_t i = 0; i < FieldNames.size(); ++i) {
    if (i < AscDesc.size() && AscDesc[i] == "DESC") desc.push_back(FieldNames[i]);
    if (i < CaseIns.size() && CaseIns[i] == "NO_CASE") caseIns.push_back(FieldNames[i]);
  }
  IndexFieldNames = Join(FieldNames);
  DescFields = Join(desc);
  CaseInsensitiveFields = Join(caseIns);
}

// --- the tables of the subtree --------------------------------------------------------------

// An inner operator answers for its children: the left one, then the right
// one when the left succeeded.
bool TKDRAO::ForChildren(bool (TKDRAO::*Operation)()) {
  // An operator without children succeeds. If the left side fails, the right side is not tried,
  // and what the left side has already done is not undone here.
  bool ok = true;
  if (FLeftAO) ok = (FLeftAO.get()->*Operation)();
  if (ok && FRightAO) ok = (FRightAO.get()->*Operation)();
  return ok;
}

// These four calls only travel down the tree; the work is done at the leaves, where TKDRAOTable
// supplies its own versions.
bool TKDRAO::LockTables() { return ForChildren(&TKDRAO::LockTables); }
bool TKDRAO::UnlockTables() { return ForChildren(&TKDRAO::UnlockTables); }
bool TKDRAO::OpenTables() { return ForChildren(&TKDRAO::OpenTables); }
bool TKDRAO::CloseTables() { return ForChildren(&TKDRAO::CloseTables); }

// --- field links -----------------------------------------------------------------------------

void TKDRAO::CheckFieldNo(int32_t FieldNo, int32_t Code) const {
  // Valid numbers run from 0 to FFieldCount - 1. The caller passes its own error code, so the
  // message shows which access was refused.
  if (FieldNo < 0 || FieldNo >= FFieldCount)
    throw EKDRException(Code, "Invalid field number - FieldNo = %d, FieldCount = %d", {FieldNo, FFieldCount});
}

// Does not return. The field number must already be valid, since the link is read to fill in the
// message.
void TKDRAO::RaiseHiddenField(int32_t Code, int32_t FieldNo) const {
  const TKDRFieldLink& link = FFieldLinks.at(static_cast<size_t>(FieldNo));
  throw EKDRException(Code,
                      "Cannot access hidden field: table name = %s, field name = %s, display name = %s, FieldNo = %d",
                      {FTableName, link.FieldName, link.DisplayName, FieldNo});
}

// Turns the select list into FResultFieldsOrder, a list of link numbers in output order. Computed
// items get a new link at the end; plain ones are looked up, which also makes them visible here
// and in the children.
void TKDRAO::SetResultFields(std::vector<TKDRSelectListItem>& FieldRefs, bool bDistinct) {
  if (FieldRefs.empty()) {
    // An empty select list stands for all columns.
    FieldExists("*", "", true, &FResultFieldsOrder, false, false);
  } else {
    for (TKDRSelectListItem& item : FieldRefs) {
      // An aggregate outside a grouping operator is not computed here. It falls through to the
      // search by name below, as a column that a child already delivers.
      if (item.IsExpression && item.ValueExpr && (FIsAOGroupBy || !item.ValueExpr->IsAggregated())) {
        TKDRFieldLink link;
        link.Expr = std::move(item.ValueExpr);
        link.Expr->AssignAO(this, nullptr, nullptr);
        link.FieldName = item.Pseudonym.empty() ? KDRGetUniqueName("Expr") : item.Pseudonym;
        link.DisplayName = link.FieldName;
        link.FieldType = link.Expr->GetDataType();
        link.FieldSize = link.Expr->GetDataSize();
        link.FieldPrecision = link.Expr->GetPrecision();
        // A link that names this operator as its source marks a column computed here. GetFieldName
        // and GetFieldDatsetAndFieldNo end their walk down the tree at such a link.
        link.AO = this;
        link.IsExpression = true;
        link.IsAggregate = link.Expr->IsAggregated();
        FExpressionsExists = true;
        // Both values are saved first, because the link is moved into the vector two lines further
        // on.
        const bool aggregate = link.IsAggregate;
        const std::string name = link.FieldName;
        FFieldLinks.push_back(std::move(link));
        // The count before the increment is the index of the link just added. FFieldCount must
        // keep in step with FFieldLinks, as the loops and range checks rely on it.
        FResultFieldsOrder.push_back(FFieldCount++);
        // The caller's item is rewritten into a plain column reference, so an operator above that
        // gets the same list finds the computed column by name and does not compute it again.
        if (!FIsAOGroupBy && !aggregate) {
          item.IsExpression = false;
          item.FieldName = name;
        }
        continue;
      }
      const std::string name = item.AllFields ? std::string("*") : item.FieldName;
      if (name.empty()) continue;
      // FieldExists appends its matches to FResultFieldsOrder, so n also tells how many numbers at
      // the end of the list belong to this item.
      const int32_t n = FieldExists(name, item.TableName, true, &FResultFieldsOrder, false, false);
      if (n == 0) throw EKDRException(10305, "Cannot find field %s", {name});
      // A star that gives several columns keeps them all. The single alias of the item cannot
      // apply to them, so naming is left to the loop at the end.
      if (n > 1 && name == "*") continue;
      // An ambiguous name: the first match wins.
      if (n > 1) FResultFieldsOrder.resize(FResultFieldsOrder.size() - static_cast<size_t>(n - 1));
      // One match is left at this point, and it is the last number in the list. If it came from a
      // star, it is not given "*" as its display name.
      TKDRFieldLink& link = FFieldLinks.at(static_cast<size_t>(FResultFieldsOrder.back()));
      if (!item.Pseudonym.empty())
        link.DisplayName = item.Pseudonym;
      else if (name != "*")
        link.DisplayName = name;
    }
  }
  std::vector<std::string> distinct;
  for (int32_t no : FResultFieldsOrder) {
    TKDRFieldLink& link = FFieldLinks.at(static_cast<size_t>(no));
    if (bDistinct) distinct.push_back(link.FieldName);
    if (link.DisplayName.empty()) link.DisplayName = link.FieldName;
  }
  // Comes after the whole list is resolved, because the names of all result columns together form
  // the DISTINCT key.
  if (bDistinct) ApplyDistinct(Join(distinct));
  // Tells a parent that this subtree is a complete query: StarColumnsOf and AddFieldLinkFromLeft
  // then offer its result columns instead of everything it reads.
  FHasSetResultFields = true;
}

// Finds the links that match a name or star, appends their numbers to FieldNumbers and returns how
// many were found. With Unhide the matches become visible along the path down to the tables;
// UnhideChildrenOnly leaves this operator's own links as they are.
int32_t TKDRAO::FieldExists(const std::string& FieldName, const std::string& TableName, bool Unhide,
                            std::vector<int32_t>* FieldNumbers, bool UnhideChildrenOnly,
                            bool ScanOnlyVisibleFields) {
  const std::string table = plat::UpperCase(TableName);
  // A leaf answers only to its own table name or alias. Inner operators pass the qualifier on,
  // since the table may lie below them.
  if (FIsAOTable && !table.empty() && table != plat::UpperCase(FTableName) && table != plat::UpperCase(FTableAlias))
    return 0;
  int32_t count = 0;
  auto take = [&](int32_t k, bool MayUnhide) {
    ++count;
    if (FieldNumbers) FieldNumbers->push_back(k);
    if (Unhide && !UnhideChildrenOnly && MayUnhide) FFieldLinks[static_cast<size_t>(k)].IsHidden = false;
  };
  // Translates link numbers of a child into links of this operator. The child's order is kept, and
  // links that already read a dataset or an expression do not count as coming from the child.
  auto fromChild = [&](TKDRAO* Child, const std::vector<int32_t>& ChildNumbers, bool AllFields, bool MayUnhide) {
    if (Child == nullptr) return;
    for (int32_t childNo : ChildNumbers)
      for (int32_t k = 0; k < FFieldCount; ++k) {
        const TKDRFieldLink& link = FFieldLinks[static_cast<size_t>(k)];
        if (link.AO != Child || link.Dataset != nullptr || link.IsExpression || link.FieldNo != childNo) continue;
        if (!AllFields && ScanOnlyVisibleFields && link.IsHidden) continue;
        take(k, MayUnhide);
      }
  };
  if (FieldName == "*") {
    std::vector<int32_t> leftNumbers;
    // The left child's columns are collected first, so that the loop below can tell which of this
    // operator's links belong to the star.
    if (FLeftAO) StarColumnsOf(*FLeftAO, TableName, Unhide, leftNumbers);
    if (FIsAOTable) {
      for (int32_t k = 0; k < FFieldCount; ++k) take(k, true);
    } else {
      // The operator's own expressions, then the left child's columns, in link order.
      for (int32_t k = 0; k < FFieldCount; ++k) {
        const TKDRFieldLink& link = FFieldLinks[static_cast<size_t>(k)];
        const bool own = table == plat::UpperCase(FTableName) && link.IsExpression;
        const bool left = FLeftAO && link.AO == FLeftAO.get() && !link.IsExpression &&
                          std::find(leftNumbers.begin(), leftNumbers.end(), link.FieldNo) != leftNumbers.end();
        // In a grouping operator the star reports these columns but does not make them visible.
        if (own || left) take(k, !FIsAOGroupBy);
      }
    }
    if (FRightAO) {
      std::vector<int32_t> rightNumbers;
      StarColumnsOf(*FRightAO, TableName, Unhide, rightNumbers);
      fromChild(FRightAO.get(), rightNumbers, true, true);
    }
    return count;
  }
  // The children are asked first and also report hidden columns. Whether a hidden column counts is
  // decided here by this operator's own link, in fromChild.
  for (TKDRAO* child : {FLeftAO.get(), FRightAO.get()}) {
    if (child == nullptr) continue;
    std::vector<int32_t> childNumbers;
    child->FieldExists(FieldName, TableName, Unhide, &childNumbers, false, false);
    fromChild(child, childNumbers, false, true);
  }
  const std::string name = plat::UpperCase(FieldName);
  for (int32_t k = 0; k < FFieldCount; ++k) {
    TKDRFieldLink& link = FFieldLinks[static_cast<size_t>(k)];
    if (plat::UpperCase(link.FieldName) != name && plat::UpperCase(link.DisplayName) != name) continue;
    if (!table.empty() && table != plat::UpperCase(FTableName) && table != plat::UpperCase(FTableAlias)) continue;
    if (ScanOnlyVisibleFields && link.IsHidden) continue;
    // A link already found through a child is not counted twice.
    if (FieldNumbers && std::find(FieldNumbers->begin(), FieldNumbers->end(), k) == FieldNumbers->end()) {
      FieldNumbers->push_back(k);
      ++count;
    }
    if (Unhide && !UnhideChildrenOnly) link.IsHidden = false;
    // At most one of the operator's own links is taken by name, the first that fits; further
    // matches can come only through the children.
    break;
  }
  return count;
}

void TKDRAO::StarColumnsOf(TKDRAO& Child, const std::string& TableName, bool Unhide,
                           std::vector<int32_t>& Numbers) {
  // A child that has set its result fields is a complete query, a subquery
  // in FROM: its star is its result columns, not the columns of the tables
  // it reads.
  const std::string table = plat::UpperCase(TableName);
  if (Child.FHasSetResultFields && !Child.FResultFieldsOrder.empty() &&
      (table.empty() || table == plat::UpperCase(Child.FTableName) || table == plat::UpperCase(Child.FTableAlias))) {
    // The numbers are taken in the order of the child's select list. Unhide is not applied on this
    // path.
    Numbers.insert(Numbers.end(), Child.FResultFieldsOrder.begin(), Child.FResultFieldsOrder.end());
    return;
  }
  Child.FieldExists("*", TableName, Unhide, &Numbers, false, false);
}

// Finds the first link whose field name or display name fits. FieldNo is written only on success,
// so a caller's value survives a failed search.
bool TKDRAO::FindFieldInFieldLinks(const std::string& FieldName, int32_t& FieldNo) const {
  for (int32_t k = 0; k < FFieldCount; ++k) {
    const TKDRFieldLink& link = FFieldLinks[static_cast<size_t>(k)];
    if (SameName(link.FieldName, FieldName) || SameName(link.DisplayName, FieldName)) {
      FieldNo = k;
      return true;
    }
  }
  return false;
}

namespace {

// The name in Dataset's field list of its stored field FieldNo, the number
// a link reads with direct access; a table with a projection lists its
// fields in another order and under their AS names.
std::string StoredFieldName(TKDRDataSet& Dataset, int32_t FieldNo) {
  const plat::TFields& fields = Dataset.GetFields();
  const TKDRCursor* cursor = Dataset.GetHandle();
  const TKDRFieldDefs* visible = cursor ? cursor->GetVisibleFieldDefs() : nullptr;
  // Position i in the visible definitions and in the field list is the same column. If a
  // projection lists stored fields 2 and 0, stored field 0 is found at position 1 and the second
  // field's name is returned. Without a match, the number is used as a position directly.
  if (visible != nullptr)
    for (int32_t i = 0; i < fields.GetCount() && i < visible->GetCount(); ++i)
      if (visible->GetDef(i)->GetFieldNoReference() == FieldNo) return fields.GetField(i)->GetFieldName();
  return fields.GetField(FieldNo)->GetFieldName();
}

}  // namespace

std::string TKDRAO::GetFieldName(int32_t FieldNo, bool ApplyOrderBy) const {
  CheckFieldNo(FieldNo, 10306);
  const TKDRFieldLink& link = FFieldLinks[static_cast<size_t>(FieldNo)];
  // A link that reads a table other than this operator's own result takes its name from that
  // table.
  if (link.Dataset != nullptr && link.Dataset != static_cast<TKDRDataSet*>(FResultDataset.get()))
    return StoredFieldName(*link.Dataset, link.FieldNo);
  // The link's own name holds when the value is stored or computed here, or when the caller wants
  // the name for ORDER BY. Otherwise the question goes down to the child that supplies the column.
  if (link.Dataset != nullptr || ApplyOrderBy || link.AO == nullptr || link.AO == this) return link.FieldName;
  return link.AO->GetFieldName(link.FieldNo, false);
}

std::string TKDRAO::GetFieldNameByColumnName(const std::string& ColumnName) const {
  // A column that is not found gives an empty name, not an exception.
  int32_t no = 0;
  return FindFieldInFieldLinks(ColumnName, no) ? FFieldLinks[static_cast<size_t>(no)].FieldName : std::string();
}

std::string TKDRAO::GetFieldNameByColumnNo(int32_t ColumnNo) const {
  return FFieldLinks.at(static_cast<size_t>(ColumnNo)).FieldName;
}

std::string TKDRAO::GetFieldNameByVisibleNumber(int32_t VisibleFieldNo) const {
  // VisibleFieldNo counts from 0 in the select list, which need not be the order of the links.
  if (VisibleFieldNo >= 0 && VisibleFieldNo < static_cast<int32_t>(FResultFieldsOrder.size()))
    return FFieldLinks.at(static_cast<size_t>(FResultFieldsOrder[static_cast<size_t>(VisibleFieldNo)])).DisplayName;
  // Without a result order (a set operation) the columns are the visible
  // links in link order.
  if (FResultFieldsOrder.empty() && VisibleFieldNo >= 0) {
    int32_t visible = 0;
    for (const TKDRFieldLink& link : FFieldLinks) {
      if (link.IsHidden) continue;
      // Hidden links do not use up a number: with A, hidden B and C, number 1 is C.
      if (visible++ == VisibleFieldNo) return link.DisplayName.empty() ? link.FieldName : link.DisplayName;
    }
  }
  // The message counts from 1 as ORDER BY does, so an internal 4 is reported as column 5.
  throw EKDRException(20243, "Invalid field number in ORDER BY clause: %d", {VisibleFieldNo + 1});
}

int32_t TKDRAO::GetFieldNoByVisibleNumber(int32_t VisibleFieldNo) const {
  // Without a select list the number is passed through unchanged. With the order 4, 1, visible
  // number 0 gives link 4.
  if (FResultFieldsOrder.empty()) return VisibleFieldNo;
  return FResultFieldsOrder.at(static_cast<size_t>(VisibleFieldNo));
}

void TKDRAO::GetFieldValue(TKDRVariant& Value, int32_t FieldNo, bool bCopy, bool AccessToHidden) {
  CheckFieldNo(FieldNo, 10307);
  // Null is the default answer. An empty dataset, an expression without a value and a side flagged
  // as null all simply return after this.
  Value.SetNull();
  TKDRFieldLink& link = FFieldLinks[static_cast<size_t>(FieldNo)];
  if (link.Dataset == nullptr && link.AO == nullptr)
    throw EKDRException(10309, "Invalid field link: table name = %s, FieldNo = %d", {FTableName, FieldNo});
  if (!AccessToHidden && link.IsHidden) RaiseHiddenField(10310, FieldNo);
  // The expression is tried before the dataset. Once the operator is materialized, the visible
  // links it has rebound have no expression left and read the stored value.
  if (link.IsExpression && link.Expr) {
    if (TKDRVariant* v = link.Expr->GetValue(true)) Value.Assign(*v, bCopy);
    return;
  }
  if (link.Dataset != nullptr) {
    // Being at both ends at once means that the dataset is empty, so there is no current row to
    // read.
    if (link.Dataset->GetBOF() && link.Dataset->GetEOF()) return;
    link.Dataset->GetFieldValue(Value, link.FieldNo, true);
    return;
  }
  // While a side is flagged as null, its columns read as null and the child is not asked, since
  // its current row does not belong to this result row.
  if ((FLeftAONull && link.AO == FLeftAO.get()) || (FRightAONull && link.AO == FRightAO.get())) return;
  // The call repeats down the tree, one link at a time, until an expression or a dataset supplies
  // the value.
  link.AO->GetFieldValue(Value, link.FieldNo, bCopy, AccessToHidden);
}

// Type, size and precision come from the copy in the link, which was filled when the link was
// made, so these calls need neither the child nor an open table.
TKDRAdvancedFieldType TKDRAO::GetFieldType(int32_t FieldNo) const {
  CheckFieldNo(FieldNo, 10376);
  return FFieldLinks[static_cast<size_t>(FieldNo)].FieldType;
}

int32_t TKDRAO::GetFieldSize(int32_t FieldNo) const {
  CheckFieldNo(FieldNo, 10377);
  return FFieldLinks[static_cast<size_t>(FieldNo)].FieldSize;
}

int32_t TKDRAO::GetFieldPrecision(int32_t FieldNo) const {
  CheckFieldNo(FieldNo, 10378);
  return FFieldLinks[static_cast<size_t>(FieldNo)].FieldPrecision;
}

// Follows a column down to the stored field it comes from. The number passed in is a link number
// of this operator and is replaced by the dataset's field number only on success, so the caller
// can still use it after a false.
bool TKDRAO::GetFieldDatsetAndFieldNo(TKDRDataSet*& SrcFieldDatset, int32_t& SrcFieldDatasetFieldNo) {
  TKDRAO* ao = this;
  int32_t no = SrcFieldDatasetFieldNo;
  while (ao != nullptr && no >= 0 && no < ao->FFieldCount) {
    const TKDRFieldLink& link = ao->FFieldLinks[static_cast<size_t>(no)];
    if (link.Dataset != nullptr) {
      SrcFieldDatset = link.Dataset;
      SrcFieldDatasetFieldNo = link.FieldNo;
      return true;
    }
    // The stored field exists, but its current row must not be used while that side counts as
    // null.
    if ((link.AO == ao->FLeftAO.get() && ao->FLeftAONull) || (link.AO == ao->FRightAO.get() && ao->FRightAONull))
      return false;
    // A computed column has no stored field. The test for the operator itself also keeps the walk
    // from going round in a circle.
    if (link.AO == ao || link.IsExpression) return false;
    ao = link.AO;
    no = link.FieldNo;
  }
  return false;
}

// Takes the names over from the sources again and then makes them unique within this operator,
// because later lookups and the result table go by name.
void TKDRAO::RefreshFieldLinkNames() {
  for (int32_t k = 0; k < FFieldCount; ++k) {
    TKDRFieldLink& link = FFieldLinks[static_cast<size_t>(k)];
    link.FieldName = GetFieldName(k, false);
    if (link.FieldName.empty()) link.FieldName = KDRGetUniqueName("Expr");
  }
  // Each retry appends the next number to the name as it then stands: ID,
  // ID_1, ID_12, ID_123.
  auto makeUnique = [&](int32_t k) {
    TKDRFieldLink& link = FFieldLinks[static_cast<size_t>(k)];
    int32_t suffix = 1;
    for (;;) {
      bool clash = false;
      // Only links with a lower number are compared, so the first owner of a name keeps it. Three
      // links called ID become ID, ID_1 and ID_12: the third clashes as ID and again as ID_1.
      for (int32_t j = 0; j < k && !clash; ++j)
        clash = SameName(FFieldLinks[static_cast<size_t>(j)].FieldName, link.FieldName);
      if (!clash) return;
      link.FieldName += (suffix == 1 ? "_" : "") + std::to_string(suffix);
      ++suffix;
    }
  };
  // Hidden links are renamed first. The second pass then goes through the links in ascending
  // order, so each one is checked against lower names that no longer change.
  for (int32_t k = 0; k < FFieldCount; ++k)
    if (FFieldLinks[static_cast<size_t>(k)].IsHidden) makeUnique(k);
  for (int32_t k = 1; k < FFieldCount; ++k) makeUnique(k);
}

void TKDRAO::AddFieldLinkFromLeft(int32_t FieldNo, bool SkipHidden) {
  const TKDRFieldLink& src = FLeftAO->FFieldLinks.at(static_cast<size_t>(FieldNo));
  // A hidden column of a complete query is not part of its result and is left out. For any other
  // child it gets a link too, so that FieldExists can still make it visible later.
  if (FLeftAO->FHasSetResultFields && src.IsHidden && SkipHidden) return;
  TKDRFieldLink link = ChildLink(*FLeftAO, FieldNo);
  // Outside a subquery its columns are known by their display names, so the alias becomes the
  // field name here.
  if (FLeftAO->FHasSetResultFields && !src.DisplayName.empty()) link.FieldName = src.DisplayName;
  FFieldLinks.push_back(std::move(link));
  ++FFieldCount;
}

TKDRFieldLink TKDRAO::ChildLink(TKDRAO& Child, int32_t FieldNo) {
  const TKDRFieldLink& src = Child.FFieldLinks.at(static_cast<size_t>(FieldNo));
  // Dataset stays unset, so reads go through the child, and FieldNo is a link number of the child,
  // not a field of a table. Type, size and BLOB settings are copied because CreateResultTable
  // builds the column from this link alone.
  TKDRFieldLink link;
  link.AO = &Child;
  link.FieldNo = FieldNo;
  link.IsHidden = src.IsHidden;
  link.FieldName = src.FieldName;
  link.FieldType = src.FieldType;
  link.FieldSize = src.FieldSize;
  link.FieldPrecision = src.FieldPrecision;
  link.BLOBCompressionAlgorithm = src.BLOBCompressionAlgorithm;
  link.BLOBCompressionMode = src.BLOBCompressionMode;
  link.BLOBBlockSize = src.BLOBBlockSize;
  return link;
}

// --- the single-child operators ------------------------------------------------------------

TKDRAOTableExpr::TKDRAOTableExpr(std::unique_ptr<TKDRAO> Child) : TKDRAO(std::move(Child), nullptr, "", "") {
  FIsMaterialized = false;
  // Over a complete query the links follow its select list; over any other child there is one for
  // each of its links, in the same order.
  if (FLeftAO->HasSetResultFields()) {
    for (int32_t no : FLeftAO->GetResultFieldsOrder()) AddFieldLinkFromLeft(no, true);
  } else {
    for (int32_t k = 0; k < FLeftAO->GetFieldCount(); ++k) AddFieldLinkFromLeft(k, true);
  }
}

void TKDRAOTableExpr::PassTopRowCountToChild(int32_t FirstRowNo, int32_t TopRowCount) {
  if (!FLeftAO) return;
  const int32_t first = FirstRowNo < 1 ? 1 : FirstRowNo;
  // The child must also deliver the rows that are skipped here. First row 3 with a limit of 2
  // gives 3 - 1 + 2 = 4, so the child is asked for rows 1 to 4. The sum is 64 bits wide and then
  // capped, because two large values would overflow an int32_t.
  const int64_t last = static_cast<int64_t>(first) - 1 + (TopRowCount < 0 ? 0 : TopRowCount);
  FLeftAO->SetTopRowCount(
      1, TopRowCount < 0 ? TopRowCount : static_cast<int32_t>(std::min<int64_t>(last, INT32_MAX)));
}

void TKDRAOTableExpr::SetTopRowCount(int32_t FirstRowNo, int32_t TopRowCount) {
  TKDRAO::SetTopRowCount(FirstRowNo, TopRowCount);
  // The child is limited only if a limit is in force here. The base method may have refused it
  // because of DISTINCT or an ORDER BY, and cutting the child's rows would then lose rows that
  // belong in the result.
  if (FTopRowCount >= 0) PassTopRowCountToChild(FirstRowNo, TopRowCount);
}

void TKDRAOSQLTopRowCount::SetTopRowCount(int32_t FirstRowNo, int32_t TopRowCount) {
  TKDRAO::SetTopRowCount(FirstRowNo, TopRowCount);
  // Unlike TKDRAOTableExpr, this operator passes the limit on in any case, and a negative one
  // reaches the child as no limit.
  PassTopRowCountToChild(FirstRowNo, TopRowCount);
}

void TKDRAOTableExpr::Execute(bool IsRootAO, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor) {
  // Null when the child is not a table leaf; no sort order is then taken over.
  auto* table = dynamic_cast<TKDRAOTable*>(FLeftAO.get());
  std::vector<std::string> fields, ascDesc, caseIns;
  // If the table has no index that fits the ORDER BY, the sorting moves up here and is done on the
  // result rows. The table's lists then replace any this operator had.
  if (table != nullptr && table->TransferIndexToParentIfNeeded(fields, ascDesc, caseIns)) {
    FResultIndexFieldsList = std::make_unique<std::vector<std::string>>(std::move(fields));
    FResultIndexAscDescFieldsList = std::make_unique<std::vector<std::string>>(std::move(ascDesc));
    FResultIndexCaseInsFieldsList = std::make_unique<std::vector<std::string>>(std::move(caseIns));
    int32_t no = 0;
    // A link made from a table with a select list carries the display name, so a sort field known
    // here only under that name is renamed to it.
    for (std::string& name : *FResultIndexFieldsList)
      if (!FindFieldInFieldLinks(name, no) && table->FindFieldInFieldLinks(name, no) &&
          !table->GetFieldLink(no).DisplayName.empty())
        name = table->GetFieldLink(no).DisplayName;
    // A sort field that still has no link here gets one, even if it is hidden in the table. This
    // must happen before the base Execute, which builds the result table from the links.
    for (const std::string& name : *FResultIndexFieldsList)
      if (!FindFieldInFieldLinks(name, no) && table->FindFieldInFieldLinks(name, no)) AddFieldLinkFromLeft(no, false);
  }
  TKDRAO::Execute(IsRootAO, ParentQueryAO, ParentCursor);
}

// --- the table leaf ------------------------------------------------------------------------------

TKDRAOTable::TKDRAOTable(const std::string& TableName, const std::string& TableAlias, TKDRDatabase* DB,
                         std::unique_ptr<TKDRTable> Table)
    : TKDRAO(nullptr, nullptr, TableName, TableAlias), FDatabase(DB) {
  // Replaces the empty table made by the base constructor; the leaf works directly on the stored
  // table it is given.
  FResultDataset = std::move(Table);
  FDisableTempFiles = FDatabase != nullptr && FDatabase->GetDisableTempFiles();
  FIsAOTable = true;
  try {
    // The table is opened at once because the links below are built from its field definitions.
    FResultDataset->Open();
  } catch (const std::exception& e) {
    throw EKDRException(10303, "Error on opening table \"%s\" (InMemory = %d) in SQL query: %s",
                        {TableName, FResultDataset->GetInMemory() ? 1 : 0, std::string(e.what())});
  }
  TKDRAdvFieldDefs& defs = FResultDataset->GetAdvFieldDefs();
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TKDRAdvFieldDef& def = *defs.GetDef(i);
    TKDRFieldLink link;
    link.Dataset = FResultDataset.get();
    link.FieldNo = i;
    // Columns start out hidden. FieldExists makes visible the ones a query names, and only visible
    // columns are copied into a result table above.
    link.IsHidden = true;
    link.FieldName = def.GetName();
    link.FieldType = def.GetDataType();
    link.FieldSize = def.GetSize();
    link.BLOBCompressionAlgorithm = def.GetBLOBCompressionAlgorithm();
    link.BLOBCompressionMode = def.GetBLOBCompressionMode();
    link.BLOBBlockSize = def.GetBLOBBlockSize();
    FFieldLinks.push_back(std::move(link));
    ++FFieldCount;
  }
}

TKDRAOTable::~TKDRAOTable() {
  // The lock has to be released here, while the table is still open; the base destructor closes it
  // afterwards.
  if (FIsLocked && FResultDataset && FResultDataset->GetActive() && FResultDataset->GetHandle() != nullptr) {
    try {
      FResultDataset->GetHandle()->UnlockTable(ltS, true);
    } catch (const std::exception&) {
      // The lock goes with the cursor when the table closes.
    }
  }
}

void TKDRAOTable::SetResultFields(std::vector<TKDRSelectListItem>& FieldRefs, bool bDistinct) {
  if (FieldRefs.empty()) {
    TKDRAO::SetResultFields(FieldRefs, bDistinct);
    return;
  }
  std::vector<std::string> names, aliases;
  for (const TKDRSelectListItem& item : FieldRefs) {
    // A qualified reference must name this table or its alias. An unqualified one is accepted.
    if (!item.TableName.empty() && !SameName(item.TableName, FTableName) && !SameName(item.TableName, FTableAlias))
      throw EKDRException(30327, "Invalid table name in reference. Table name = %s, table alias = %s, tname = %s",
                          {plat::UpperCase(FTableName), plat::UpperCase(FTableAlias), plat::UpperCase(item.TableName)});
    // One star is enough to end the method before the base is called: no result order is set and
    // no projection is applied, so the table keeps its own field list.
    if (item.AllFields) return;
    names.push_back(item.FieldName);
    aliases.push_back(item.Pseudonym);
  }
  TKDRAO::SetResultFields(FieldRefs, bDistinct);
  // The table itself then lists the selected columns under their aliases. The names were collected
  // before the base call, which may rewrite the items.
  FResultDataset->ApplyProjection(names, aliases);
}

void TKDRAOTable::Execute(bool IsRootAO, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor) {
  // With DISTINCT the lists must outlive this call, because ApplyTableDistinct still needs the
  // sort fields; they are freed after it.
  if (HasIndexLists() && !FResultIndexFieldsList->empty()) ApplyResultIndex(!FDistinctApplied);
  if (FDistinctApplied) {
    ApplyTableDistinct();
    FreeIndexLists();
  }
  // The leaf's filter is handed to the dataset, which from then on owns it, together with the
  // outer query and cursor it may refer to.
  FResultDataset->SetSQLFilter(std::move(FFilterExpr), ParentQueryAO, ParentCursor);
  TKDRAO::Execute(IsRootAO, ParentQueryAO, ParentCursor);
}

void TKDRAOTable::ApplyTableDistinct() {
  std::vector<std::string> fields, ascDesc, caseIns;
  // The ORDER BY fields come first and keep their direction, so the rows still come out in that
  // order. DISTINCT fields not among them follow as ascending and case-sensitive: ORDER BY B DESC
  // with distinct A;B gives B DESC, A ASC.
  if (HasIndexLists()) {
    fields = *FResultIndexFieldsList;
    ascDesc = *FResultIndexAscDescFieldsList;
    caseIns = *FResultIndexCaseInsFieldsList;
  }
  for (const std::string& name : SplitNames(FDistinctFields)) {
    bool present = false;
    for (const std::string& f : fields) present = present || SameName(f, name);
    if (present) continue;
    fields.push_back(name);
    ascDesc.push_back("ASC");
    caseIns.push_back("CASE");
  }
  FResultDataset->ApplyDistinct(fields, ascDesc, caseIns);
}

// Hands the sort order to the caller only when this table cannot serve it from an existing index.
// The output lists are filled only on true; on false the order stays here and Execute applies it.
bool TKDRAOTable::TransferIndexToParentIfNeeded(std::vector<std::string>& FieldNamesList,
                                                std::vector<std::string>& AscDescList,
                                                std::vector<std::string>& CaseSensitivityList) {
  if (!FResultDataset) throw EKDRException(10513, "Nil pointer occured");
  if (!HasIndexLists() || FResultIndexFieldsList->empty() || !FResultDataset->GetIndexName().empty()) return false;
  if (FResultDataset->IndexExists(*FResultIndexFieldsList, *FResultIndexAscDescFieldsList,
                                  *FResultIndexCaseInsFieldsList))
    return false;
  FieldNamesList = std::move(*FResultIndexFieldsList);
  AscDescList = std::move(*FResultIndexAscDescFieldsList);
  CaseSensitivityList = std::move(*FResultIndexCaseInsFieldsList);
  // The moved-from lists are removed, so that Execute does not try to sort this table as well.
  FreeIndexLists();
  return true;
}

bool TKDRAOTable::LockTables() {
  // Cleared first, so a table that is not open, or a failed attempt, reports false and leaves
  // nothing for UnlockTables or the destructor to release.
  FIsLocked = false;
  if (FResultDataset->GetActive() && FResultDataset->GetHandle() != nullptr)
    FIsLocked = FResultDataset->GetHandle()->LockTable(ltS, 2, 20, true);
  return FIsLocked;
}

bool TKDRAOTable::UnlockTables() {
  // Having no lock to release counts as success, which lets ForChildren go on to the other side.
  if (!FIsLocked) return true;
  if (!FResultDataset->GetActive() || FResultDataset->GetHandle() == nullptr) return false;
  const bool ok = FResultDataset->GetHandle()->UnlockTable(ltS, true);
  // If the release fails the flag stays set, so a later call or the destructor tries again.
  FIsLocked = !ok;
  return ok;
}

bool TKDRAOTable::OpenTables() {
  try {
    FResultDataset->Open();
    return true;
  } catch (const std::exception&) {
    // A failed opening is followed by a close, so that the table is not left half open. An error
    // in that close is dropped, as the method reports failure anyway.
    try {
      FResultDataset->Close();
    } catch (const std::exception&) {
    }
    return false;
  }
}

bool TKDRAOTable::CloseTables() {
  // Errors become a false result here, in the form ForChildren expects from its operations.
  try {
    FResultDataset->Close();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace kdr
