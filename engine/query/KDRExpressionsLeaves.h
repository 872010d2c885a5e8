// The leaves of expression trees: a field node reads one column of the row
// being evaluated, a constant node holds a literal or parameter value, and a
// system node gives a table column's last autoincrement value (LASTAUTOINC)
// or counts rows (ROWNUM).
//
// A field node bound to a cursor reads from a record buffer of the cursor's
// layout: the cursor's current buffer when bound, or any other buffer handed
// over later (the table core testing candidate records). Bound to a
// relational operator it reads that operator's column of the operator's
// current row. A field of an
// enclosing query, seen from inside a subquery, is flagged as a field from
// the parent; it is then fed by the enclosing row's buffer only, and the index
// logic treats it as a constant.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/query/KDRExpressions.h"

namespace kdr {

class TKDRTable;

class TKDRExprNodeField : public TKDRExprNode {
public:
  // Unbound (FFieldNo -1) unless Cursor is given: then bound to it at once,
  // so that an unknown name fails while the tree is built. Compares strings
  // without regard to case.
  TKDRExprNodeField(TKDRCursor* Cursor, std::string FieldName, std::string TableName);

  // Null for a null field; a CLOB as its whole text; any other type borrows
  // the bytes in the record buffer. Without a buffer, the value of the bound
  // operator's column (copied); bound to neither: 30196 "Dataset and AO not
  // assigned".
  TKDRVariant* GetDataValue() override;
  // The bound field's declared type (the cursor's field or the operator's
  // column); unbound: 30284 "Cannot determine expression type".
  TKDRAdvancedFieldType GetDataType() override;
  // Binds to a column of AO, else of ParentQueryAO, else (a field from the
  // parent) of ParentCursor. Found nowhere: 30197 "Field '%s' not found"
  // with table "." field.
  void AssignAO(TKDRAO* AO, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor) override;
  int32_t GetDataSize() override { return FFieldSize; }
  // Looks the name up in Cursor, then in ParentCursor (a field from the
  // parent only in ParentCursor). Cursor nil: 30202 "Value is Null"; found
  // nowhere: 30115 "Field '%s' not found". A field from the parent found in
  // no parent stays unbound without error.
  void AssignCursor(TKDRCursor* Cursor, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor) override;
  // Takes Buffer only when ApplyToParentQueryFields equals FGetFromParent.
  void AssignCursorBuffer(uint8_t* Buffer, bool ApplyToParentQueryFields) override;
  // Whether the name denotes exactly one column of AO, else one of
  // ParentQueryAO, else a field of ParentCursor; the last two make it a
  // field from the parent. ForHavingClause: the field is later looked up
  // among AO's visible columns only.
  bool CanBeAssigned(TKDRAO* AO, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor, bool ForHavingClause) override;
  // Binds to the first column of AO the name denotes (with its type, size
  // and precision); false, and nothing changed, for nil or no such column.
  bool TryAssignAO(TKDRAO* AOToAssign);
  // The reference as a select-list item's table and field names.
  void FillItem(TKDRSelectListItem& Item) const;
  // True when one of the ";"-separated names is the field's name.
  bool CanBeUsedInGroupBy(const std::string& GroupByFields) override;
  // An alias of a plain select-list item (of the same table, when the
  // reference names one) becomes the item's table and field names.
  void ReplacePseudonyms(const std::vector<TKDRSelectListItem>& SelectList) override;

  // The field's number among all of Cursor's fields: the name (then the name
  // in the operator) among the field definitions, then among the visible
  // ones, which give the field they show. False for nil or when not found.
  bool FindFieldInCursor(const TKDRCursor* Cursor, int32_t& FieldNo) const;

  TKDRCursor* LCursor = nullptr;        // the cursor the field belongs to; not owned
  TKDRAO* LAO = nullptr;                // the relational operator it belongs to; not owned
  uint8_t* LRecordBuffer = nullptr;     // where the value is read; not owned
  std::string FTableName, FFieldName;   // the reference as written
  std::string FFieldNameInAO;           // the column's name inside the operator
  int32_t FFieldNo = -1;                // among the cursor's field definitions; -1 unbound
  int32_t FFieldOffsetInBuffer = 0;
  TKDRAdvancedFieldType FFieldType = aftUnknown;
  TKDRBaseFieldType FBaseFieldType = bftUnknown;
  int32_t FFieldSize = 0;
  int32_t FFieldPrecision = 0;
  bool FGetFromParent = false;             // the field belongs to the enclosing query
  bool FScanOnlyVisibleFieldsInAO = false;  // look among the operator's visible columns only

private:
  // The whole text of a CLOB field of LRecordBuffer, read through the table core.
  void ReadClob();
};

// A literal or parameter value: the node's Value, filled after construction.
class TKDRExprNodeConst : public TKDRExprNode {
public:
  TKDRExprNodeConst() : TKDRExprNode(true, false) {}

  TKDRVariant* GetDataValue() override { return &Value; }
  TKDRAdvancedFieldType GetDataType() override { return BaseToAdvancedFieldType(Value.GetDataType()); }
  // Characters of an ANSI text, twice that of a wide one; 0 for null and
  // for other types.
  int32_t GetDataSize() override;
  bool CanBeAssigned(TKDRAO*, TKDRAO*, TKDRCursor*, bool) override { return true; }

  // For the rewrite of a LIKE into a prefix comparison: the text has at least
  // two characters, its first "%" is its last character and it holds no "_".
  bool IsLikePatternEqualToPartialComparePattern() const;
  // Drops the last character (of the wide or ANSI text as the value is).
  void TruncateForPartialCompare();
  // A text equal to its upper / lower case form; false for other values.
  bool IsUpperCase() const;
  bool IsLowerCase() const;
};

// LASTAUTOINC: the last value a table column's autoincrement produced, read
// through a read-only table component the node opens when made. ROWNUM:
// every evaluation counts one more row, the first giving 1; the counter
// lives as long as the node.
class TKDRExprNodeSystem : public TKDRExprNode {
public:
  // ROWNUM, or another operator without names.
  explicit TKDRExprNodeSystem(TKDRDataOperator Op);
  // For LASTAUTOINC opens TableName of the database and session named and
  // finds ColumnName in it (any case): 30337 "Field '%s' not found" when
  // the table has no such column; errors of the open pass through.
  TKDRExprNodeSystem(TKDRDataOperator Op, const std::string& SessionName, const std::string& DatabaseName,
                     const std::string& TableName, const std::string& ColumnName, bool InMemory);
  ~TKDRExprNodeSystem() override;

  // Another operator than LASTAUTOINC and ROWNUM: 30338 "Unknown operator:
  // '%s'".
  TKDRVariant* GetDataValue() override;
  // The column's type for LASTAUTOINC, aftInteger for ROWNUM, else
  // aftUnknown.
  TKDRAdvancedFieldType GetDataType() override;
  int32_t GetDataSize() override { return 0; }

  std::string FTableName, FColumnName;
  bool FInMemory = false;
  std::unique_ptr<TKDRTable> FTable;  // LASTAUTOINC only
  TKDRAdvancedFieldType FFieldType = aftUnknown;
  int32_t FRowNumValue = 0;
};

}  // namespace kdr
