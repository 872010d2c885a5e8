// The relational operators a SELECT runs as. TKDRAO is the base of every
// operator of the tree: it describes its columns by an array of field links,
// resolves column names through the tree, reads column values through the
// links, and carries the filter, the row limit, DISTINCT and the ORDER BY
// lists the parsers set on it. An operator with children copies the rows it
// produces, once, into a result table of its own ("TEMPORARY_TABLE_" and a
// GUID in the temporary database, deleted with the operator, or the INTO
// target), which the dataset layer can navigate, and answers from it from
// then on. TKDRAOTable is the leaf over one base table of a FROM clause: its
// result dataset is the base table itself, narrowed by an index, a distinct
// view, an SQL filter and a projection; it never copies rows.
// TKDRAOTableExpr copies the rows of one child; TKDRAOSQLTopRowCount carries
// a query's TOP.
//
// A link's value comes, in this order of preference, from its expression,
// from column FieldNo of its dataset, or from column FieldNo of its child
// operator. The result order lists the link numbers of the output columns in
// select-list order; an empty order means every visible link in link order.
//
// Calling order: build the tree bottom-up; SetResultFields, SetFilter,
// ApplyDistinct, SetIndex and SetTopRowCount as the parser chooses; then
// LockTables, Execute on the root, read ResultDataset, UnlockTables, free
// the root.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/KDRAdvDefs.h"
#include "engine/foundation/KDRTypes.h"
#include "engine/foundation/KDRVariant.h"
#include "engine/query/KDRSQLCommand.h"

namespace kdr {

class TKDRCursor;
class TKDRDatabase;
class TKDRDataSet;
class TKDRExpression;
class TKDRTable;

// One column of an operator.
struct TKDRFieldLink {
  TKDRFieldLink();
  ~TKDRFieldLink();
  TKDRFieldLink(TKDRFieldLink&&) noexcept;
  TKDRFieldLink& operator=(TKDRFieldLink&&) noexcept;

  std::string FieldName;    // the column's name at this operator
  std::string DisplayName;  // the output name (AS name or the name used in the select list); empty when none
  TKDRAdvancedFieldType FieldType = aftUnknown;
  int32_t FieldPrecision = 0;
  int32_t FieldSize = 0;
  TCompressionAlgorithm BLOBCompressionAlgorithm{};
  uint8_t BLOBCompressionMode = 0;
  int32_t BLOBBlockSize = 0;
  TKDRAO* AO = nullptr;          // the operator that delivers the value; not owned
  TKDRDataSet* Dataset = nullptr;  // the dataset that stores the value; not owned
  bool IsHidden = false;         // present, but not part of the operator's output
  int32_t FieldNo = 0;           // the column in AO's links or in Dataset
  bool IsExpression = false;     // the value is computed by Expr
  bool IsAggregate = false;      // Expr is an aggregate
  std::unique_ptr<TKDRExpression> Expr;
};

// Target becomes a copy of Source, as Target.Assign(Source, true) makes it,
// reusing Target's own buffer when it has the size Source needs.
void KDRCopyValue(TKDRVariant& Target, const TKDRVariant& Source);

class TKDRAO {
public:
  virtual ~TKDRAO();
  TKDRAO(const TKDRAO&) = delete;
  TKDRAO& operator=(const TKDRAO&) = delete;

  // --- navigation of an operator that is not materialized ---------------------------
  virtual void InternalFirst() {}
  virtual void InternalNext() {}
  virtual bool InternalEof() { return false; }
  virtual int32_t InternalGetRecordCount();
  // --- navigation: the result dataset once materialized --------------------------------
  virtual void First();
  virtual void Next();
  virtual bool GetEof();
  virtual int32_t GetRecordCount();

  // Refreshes every link's name from its source and makes the names unique
  // (ID, ID_1, ID_12, ...).
  virtual void RefreshFieldLinkNames();
  // Executes the subtree; ParentQueryAO and ParentCursor are the enclosing
  // query's operator and cursor for correlated subqueries (nil at top level).
  virtual void Execute(bool IsRootAO, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor);
  // TOP TopRowCount from row FirstRowNo (1-based; negative: 1); ignored once
  // DISTINCT or an ORDER BY list is set.
  virtual void SetTopRowCount(int32_t FirstRowNo, int32_t TopRowCount);
  // The select list: its items become the result columns (an empty list:
  // every column). Expression items are taken over (their ValueExpr goes to
  // the link); a non-aggregate one is turned into a reference to its column.
  virtual void SetResultFields(std::vector<TKDRSelectListItem>& FieldRefs, bool bDistinct);
  // The number of links a (possibly qualified) name denotes, their numbers
  // appended to FieldNumbers (which may be nil); Unhide makes them visible
  // (UnhideChildrenOnly: only in the descendants); ScanOnlyVisibleFields
  // restricts this operator's own matches to visible links.
  virtual int32_t FieldExists(const std::string& FieldName, const std::string& TableName, bool Unhide,
                              std::vector<int32_t>* FieldNumbers, bool UnhideChildrenOnly,
                              bool ScanOnlyVisibleFields);
  // ORDER BY: three ";"-separated lists of names.
  virtual void SetIndex(const std::string& IndexFieldNames, const std::string& DescFields,
                        const std::string& CaseInsensitiveFields);

  // --- configuration ------------------------------------------------------------------

  // Takes FilterExpr over; a second filter becomes one more conjunct.
  void SetFilter(std::unique_ptr<TKDRExpression> FilterExpr);
  void SetResultTable(bool InMemory, bool Immediate, const std::string& TableName, const std::string& DatabaseName);
  // DISTINCT over the ";"-separated columns.
  void ApplyDistinct(const std::string& DistinctFields);

  // --- the tables of the subtree ----------------------------------------------------------

  virtual bool LockTables();
  virtual bool UnlockTables();
  virtual bool OpenTables();
  virtual bool CloseTables();

  // --- field links ------------------------------------------------------------------------

  // The first link whose FieldName or DisplayName is FieldName (any case).
  bool FindFieldInFieldLinks(const std::string& FieldName, int32_t& FieldNo) const;
  std::string GetFieldName(int32_t FieldNo, bool ApplyOrderBy) const;
  std::string GetFieldNameByColumnName(const std::string& ColumnName) const;
  std::string GetFieldNameByColumnNo(int32_t ColumnNo) const;
  // The display name of result column VisibleFieldNo (0-based), counted in
  // the result order or, without one, among the visible links; past the
  // last column 20243 with the 1-based number.
  std::string GetFieldNameByVisibleNumber(int32_t VisibleFieldNo) const;
  int32_t GetFieldNoByVisibleNumber(int32_t VisibleFieldNo) const;
  // Value := the link's value (null for an empty dataset and for the
  // missing side of an outer-join row). bCopy copies the data.
  void GetFieldValue(TKDRVariant& Value, int32_t FieldNo, bool bCopy, bool AccessToHidden);
  TKDRAdvancedFieldType GetFieldType(int32_t FieldNo) const;
  int32_t GetFieldSize(int32_t FieldNo) const;
  int32_t GetFieldPrecision(int32_t FieldNo) const;
  // Follows the links from column FieldNo down to the dataset that stores
  // the value; false when the value is null (the missing side of an outer
  // join) or no dataset holds it.
  bool GetFieldDatsetAndFieldNo(TKDRDataSet*& SrcFieldDatset, int32_t& SrcFieldDatasetFieldNo);
  // Appends a link to column FieldNo of the left child; a hidden column of a
  // child that has set its result fields is skipped when SkipHidden.
  void AddFieldLinkFromLeft(int32_t FieldNo, bool SkipHidden);
  // A link to column FieldNo of Child under the child's name, with its
  // type, size, precision, visibility and BLOB settings.
  static TKDRFieldLink ChildLink(TKDRAO& Child, int32_t FieldNo);

  // --- properties ----------------------------------------------------------------------------

  bool GetIsMaterialized() const { return FIsMaterialized; }
  int32_t GetFieldCount() const { return FFieldCount; }
  TKDRTable* GetResultDataset() const { return FResultDataset.get(); }
  const std::string& GetTableAlias() const { return FTableAlias; }
  void SetTableAlias(const std::string& Value) { FTableAlias = Value; }
  bool IsAOTable() const { return FIsAOTable; }
  bool IsAOGroupBy() const { return FIsAOGroupBy; }
  bool HasSetResultFields() const { return FHasSetResultFields; }
  const std::vector<int32_t>& GetResultFieldsOrder() const { return FResultFieldsOrder; }
  const TKDRFieldLink& GetFieldLink(int32_t FieldNo) const { return FFieldLinks.at(static_cast<size_t>(FieldNo)); }
  int64_t GetTopRowCount() const { return FTopRowCount; }
  int64_t GetFirstRowNo() const { return FFirstRowNo; }
  bool GetDistinctApplied() const { return FDistinctApplied; }
  const std::vector<int32_t>& GetDistinctFieldsMap() const { return FDistinctFieldsMap; }
  bool HasIndexLists() const { return FResultIndexFieldsList != nullptr; }
  const std::vector<std::string>* GetResultIndexFieldsList() const { return FResultIndexFieldsList.get(); }
  const std::vector<std::string>* GetResultIndexAscDescFieldsList() const {
    return FResultIndexAscDescFieldsList.get();
  }
  const std::vector<std::string>* GetResultIndexCaseInsFieldsList() const {
    return FResultIndexCaseInsFieldsList.get();
  }
  TKDRExpression* GetFilterExpr() const { return FFilterExpr.get(); }
  const std::string& GetResultTableName() const { return FResultTableName; }
  TKDRAO* GetLeftAO() const { return FLeftAO.get(); }
  TKDRAO* GetRightAO() const { return FRightAO.get(); }

  // Splits three ";"-separated lists into trimmed, upper-case names (empty
  // pieces kept), with "DESC" or "ASC" and "NO_CASE" or "CASE" per name of
  // IndexFieldNames.
  static void BuildIndexOptionLists(const std::string& IndexFieldNames, const std::string& DescFields,
                                    const std::string& CaseInsensitiveFields, std::vector<std::string>& FieldNames,
                                    std::vector<std::string>& AscDesc, std::vector<std::string>& CaseIns);
  // The inverse: the names joined with ";", and those whose entry is exactly
  // "DESC" and exactly "NO_CASE".
  static void IndexOptionListsToStrings(const std::vector<std::string>& FieldNames,
                                        const std::vector<std::string>& AscDesc,
                                        const std::vector<std::string>& CaseIns, std::string& IndexFieldNames,
                                        std::string& DescFields, std::string& CaseInsensitiveFields);

protected:
  // An operator over LeftAO and RightAO (either may be nil), owning them.
  // The result dataset is a new table component, in the session of a
  // child's result dataset when one names a session (the right one's wins).
  TKDRAO(std::unique_ptr<TKDRAO> LeftAO, std::unique_ptr<TKDRAO> RightAO, const std::string& TableName,
         const std::string& TableAlias);

  // Orders the result dataset by the ORDER BY lists unless it already has
  // an index (10308 without a result dataset); FreeLists drops the lists
  // after that index step.
  void ApplyResultIndex(bool FreeLists);
  // Copies the rows of the subtree into a result table of this operator's
  // own and reads from it from then on; the children are freed.
  void Materialize();
  // The result table's columns (every visible link; autoincrement columns
  // come out as their plain type), its indexes and name ("TEMPORARY_TABLE_"
  // and a GUID in the temporary database unless it is the INTO target the
  // root fills directly); created and opened. FieldNames and DisplayNames
  // receive the projection the result dataset shows.
  void CreateResultTable(std::vector<std::string>& FieldNames, std::vector<std::string>& DisplayNames);
  // Every input row, from the first-row number on, that passes the filter
  // and is no duplicate under DISTINCT, until the result holds the row limit.
  void FillResultTable();
  void RelinkToResultTable(std::vector<std::string>& FieldNames, std::vector<std::string>& DisplayNames);
  // The ORDER BY index of the result table, as a definition before it is
  // created (AsDefinition) or added afterwards; its name.
  std::string CreateResultIndex(bool AsDefinition);
  // Link SrcFieldNo's value into column DestFieldNo of the result dataset.
  void CopyFieldValue(int32_t SrcFieldNo, int32_t DestFieldNo);
  void FreeIndexLists();
  // Operation on the left child, then on the right one while it succeeds.
  bool ForChildren(bool (TKDRAO::*Operation)());
  [[noreturn]] void RaiseHiddenField(int32_t Code, int32_t FieldNo) const;
  // The numbers of Child's columns that "*" (qualified by TableName) names,
  // appended to Numbers.
  static void StarColumnsOf(TKDRAO& Child, const std::string& TableName, bool Unhide, std::vector<int32_t>& Numbers);
  void CheckFieldNo(int32_t FieldNo, int32_t Code) const;

  bool FIsRootAO = false;
  bool FIsAOTable = false;
  bool FIsAOGroupBy = false;
  std::unique_ptr<TKDRExpression> FFilterExpr;  // the row filter; HAVING for a group-by operator
  int64_t FTopRowCount = -1;                    // -1: no limit
  int64_t FFirstRowNo = -1;                     // 1-based first input row kept; -1: none
  bool FHasSetResultFields = false;
  std::string FResultTableName;                 // the INTO target; empty: a temporary result table
  bool FResultInMemory = false;
  bool FResultImmediate = false;                // the INTO target is filled directly by the root
  std::string FResultDatabaseName;
  std::string FTableName;                       // the table name (leaves)
  std::string FTableAlias;
  bool FIsMaterialized = true;                  // navigation goes to the result dataset
  std::unique_ptr<TKDRTable> FResultDataset;    // for a leaf, the base table itself
  std::vector<int32_t> FResultFieldsOrder;
  int32_t FFieldCount = 0;
  bool FLeftAONull = false;                     // the current row has no left-side row (outer joins)
  bool FRightAONull = false;
  bool FDistinctApplied = false;
  std::string FDistinctFields;
  int32_t FDistinctFieldCount = 0;
  std::vector<int32_t> FDistinctFieldsMap;
  std::unique_ptr<std::vector<std::string>> FResultIndexFieldsList;  // upper-case ORDER BY names; nil: none
  std::unique_ptr<std::vector<std::string>> FResultIndexAscDescFieldsList;
  std::unique_ptr<std::vector<std::string>> FResultIndexCaseInsFieldsList;
  bool FExpressionsExists = false;
  bool FIsLocked = false;                       // a leaf holds a shared table lock
  bool FDisableTempFiles = false;
  TKDRVariant FValue;                           // scratch value for copying and comparing
  std::vector<TKDRFieldLink> FFieldLinks;
  std::unique_ptr<TKDRAO> FLeftAO, FRightAO;
};

// An operator over one child whose rows are copied into a result table of
// its own: a subquery in FROM, a select list with expressions.
class TKDRAOTableExpr : public TKDRAO {
public:
  explicit TKDRAOTableExpr(std::unique_ptr<TKDRAO> Child);

  void InternalFirst() override { FLeftAO->First(); }
  void InternalNext() override { FLeftAO->Next(); }
  bool InternalEof() override { return FLeftAO->GetEof(); }
  int32_t InternalGetRecordCount() override { return FLeftAO->GetRecordCount(); }
  // The base rule; an accepted limit is passed on to the child as well.
  void SetTopRowCount(int32_t FirstRowNo, int32_t TopRowCount) override;
  // A table child that cannot order its rows by an index hands the ORDER
  // BY over; the columns it names are carried along as extra links.
  void Execute(bool IsRootAO, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor) override;

protected:
  // The limit a child applies on behalf of this operator: the child keeps
  // the rows up to the last one this operator keeps, counted from its first
  // row, and this operator skips the rows before FirstRowNo; so the rows are
  // skipped at one level only.
  void PassTopRowCountToChild(int32_t FirstRowNo, int32_t TopRowCount);
};

// The operator at the top of a query with TOP n [, first].
class TKDRAOSQLTopRowCount : public TKDRAOTableExpr {
public:
  explicit TKDRAOSQLTopRowCount(std::unique_ptr<TKDRAO> Child) : TKDRAOTableExpr(std::move(Child)) {}

  // The base rule on itself; the limit always goes on to the child.
  void SetTopRowCount(int32_t FirstRowNo, int32_t TopRowCount) override;
  void Execute(bool IsRootAO, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor) override {
    TKDRAO::Execute(IsRootAO, ParentQueryAO, ParentCursor);
  }
};

// The leaf over one base table.
class TKDRAOTable : public TKDRAO {
public:
  // Takes Table over (set up by the caller for TableName) and opens it;
  // failing that, 10303 with the table name, its InMemory and the message of
  // the open. DB is the table's database component (may be nil); not owned.
  // Every column starts hidden: resolution makes visible what the query names.
  TKDRAOTable(const std::string& TableName, const std::string& TableAlias, TKDRDatabase* DB,
              std::unique_ptr<TKDRTable> Table);
  // Releases a lock it holds; the table is closed and freed, not deleted.
  ~TKDRAOTable() override;

  // Items of another table: 30327. A "*" item leaves the columns as they
  // are; otherwise the named columns become the table's projection under
  // their aliases.
  void SetResultFields(std::vector<TKDRSelectListItem>& FieldRefs, bool bDistinct) override;
  // The ORDER BY index and DISTINCT go to the base table, the filter becomes
  // its SQL filter.
  void Execute(bool IsRootAO, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor) override;
  bool LockTables() override;
  bool UnlockTables() override;
  bool OpenTables() override;
  bool CloseTables() override;
  // Hands the ORDER BY lists to the caller (true) when the table has no
  // index yet and none matches them, so that the parent orders its own
  // result table instead of the base table getting a temporary index.
  bool TransferIndexToParentIfNeeded(std::vector<std::string>& FieldNamesList, std::vector<std::string>& AscDescList,
                                     std::vector<std::string>& CaseSensitivityList);

private:
  // DISTINCT on the base table: the ORDER BY columns, then each distinct
  // column not among them (ascending, case-sensitive).
  void ApplyTableDistinct();

  TKDRDatabase* FDatabase;  // the table's database component; not owned, may be nil
};

}  // namespace kdr
