// Field, constant and system nodes.
#include "engine/query/KDRExpressionsLeaves.h"

#include <limits>
#include <vector>

#include "engine/foundation/KDRBaseDefLists.h"
#include "engine/foundation/KDRBaseUtils.h"
#include "engine/foundation/KDRCursor.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRSessionServices.h"
#include "engine/foundation/KDRStrUtils.h"
#include "engine/dataset/KDRAdvDefs.h"
#include "engine/dataset/KDRTable.h"
#include "engine/query/KDRRelationalAlgebra.h"
#include "engine/query/KDRSQLCommand.h"
#include "engine/tables/KDRBaseTable.h"
#include "platform/SysUtils.h"

namespace kdr {

// ---------------------------------------------------------------------------
// TKDRExprNodeField

TKDRExprNodeField::TKDRExprNodeField(TKDRCursor* Cursor, std::string FieldName, std::string TableName)
    : TKDRExprNode(true, false), FTableName(std::move(TableName)), FFieldName(std::move(FieldName)) {
  // FGetFromParent still has its default false here, so the name is bound as a field of the own
  // query and the node starts out reading the cursor's current record buffer.
  if (Cursor) AssignCursor(Cursor, nullptr, nullptr);
}

bool TKDRExprNodeField::FindFieldInCursor(const TKDRCursor* Cursor, int32_t& FieldNo) const {
  if (Cursor == nullptr) return false;
  const TKDRFieldDefs* fields = Cursor->GetFieldDefs();
  const TKDRFieldDefs* visible = Cursor->GetVisibleFieldDefs();
  // The name as written is tried in both lists before the operator's column name, so it wins over
  // that one. FFieldNameInAO stays empty until TryAssignAO has succeeded once.
  for (const std::string* name : {&FFieldName, &FFieldNameInAO}) {
    int32_t no = fields->GetDefNumberByName(*name);
    if (no >= 0) {
      FieldNo = no;
      return true;
    }
    no = visible->GetDefNumberByName(*name);
    if (no >= 0) {
      // A position in the visible list is not a position among all fields. The reference
      // translates it, because callers use the result to index GetFieldDefs() and the null bits of
      // the record.
      FieldNo = visible->GetDef(no)->GetFieldNoReference();
      return true;
    }
  }
  return false;
}

bool TKDRExprNodeField::TryAssignAO(TKDRAO* AOToAssign) {
  if (AOToAssign == nullptr) return false;
  std::vector<int32_t> numbers;
  numbers.reserve(10);
  // Looking among the visible columns only (HAVING) unhides nothing.
  if (AOToAssign->FieldExists(FFieldName, FTableName, !FScanOnlyVisibleFieldsInAO, &numbers, true,
                              FScanOnlyVisibleFieldsInAO) < 1 ||
      numbers.empty())
    return false;
  // Several matches are accepted here and the first is taken. Refusing an ambiguous name is the
  // job of CanBeAssigned, which insists on a count of exactly one.
  FFieldNo = numbers.front();
  // Kept for a later binding to a cursor, where FindFieldInCursor tries it as the second name.
  FFieldNameInAO = AOToAssign->GetFieldNameByColumnNo(FFieldNo);
  FFieldOffsetInBuffer = 0;
  FFieldType = AOToAssign->GetFieldType(FFieldNo);
  FFieldSize = AOToAssign->GetFieldSize(FFieldNo);
  FFieldPrecision = AOToAssign->GetFieldPrecision(FFieldNo);
  FBaseFieldType = AdvancedToBaseFieldType(FFieldType);
  return true;
}

void TKDRExprNodeField::AssignAO(TKDRAO* AO, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor) {
  // GetDataValue prefers a record buffer to an operator, so a buffer left from an earlier cursor
  // binding would hide the operator bound below.
  LCursor = nullptr;
  LRecordBuffer = nullptr;
  if (TryAssignAO(AO))
    LAO = AO;
  else if (TryAssignAO(ParentQueryAO))
    LAO = ParentQueryAO;
  else if (FGetFromParent)
    AssignCursor(ParentCursor, ParentQueryAO, ParentCursor);
  // AssignCursor returns quietly when a field from the parent is found nowhere, so this check is
  // what reports it. A null ParentCursor does not get this far, as AssignCursor has then thrown
  // 30202.
  if (LAO == nullptr && LCursor == nullptr)
    throw EKDRException(30197, "Field '%s' not found", {FTableName + "." + FFieldName});
}

bool TKDRExprNodeField::CanBeAssigned(TKDRAO* AO, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor,
                                      bool ForHavingClause) {
  // Worked out afresh on each call, so a node checked against other operators does not keep the
  // answer of the previous check.
  FGetFromParent = false;
  // Exactly one column: none is not found and several are ambiguous.
  auto denotesOne = [&](TKDRAO* Op, bool UnhideChildrenOnly) {
    std::vector<int32_t> numbers;
    return Op->FieldExists(FFieldName, FTableName, false, &numbers, UnhideChildrenOnly, false) == 1;
  };
  bool found = AO != nullptr && denotesOne(AO, ForHavingClause);
  // The enclosing query is asked only after the own operator, its operator before its cursor. The
  // flag must be right before binding, since AssignAO, AssignCursor and AssignCursorBuffer all
  // branch on it.
  if (!found && ParentQueryAO != nullptr) {
    found = denotesOne(ParentQueryAO, false);
    FGetFromParent = found;
  }
  if (!found && ParentCursor != nullptr) {
    // Only the fact that the name exists matters here. The number is dropped, and the binding
    // calls look it up again.
    int32_t fieldNo = -1;
    found = FindFieldInCursor(ParentCursor, fieldNo);
    FGetFromParent = found;
  }
  // Written on success only; a failed check leaves the earlier way of looking up columns in force.
  if (found) FScanOnlyVisibleFieldsInAO = ForHavingClause;
  return found;
}

void TKDRExprNodeField::FillItem(TKDRSelectListItem& Item) const {
  Item.TableName = FTableName;
  Item.FieldName = FFieldName;
}

void TKDRExprNodeField::AssignCursor(TKDRCursor* Cursor, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor) {
  if (Cursor == nullptr) throw EKDRException(30202, "Value is Null");
  // For a field from the parent, a side passed as null keeps its earlier binding. A field of the
  // own query has both cleared further down in any case.
  if (ParentQueryAO) LAO = nullptr;
  if (ParentCursor) LCursor = nullptr;
  int32_t fieldNo = -1;
  if (FGetFromParent) {
    // A column of the enclosing query: the enclosing cursor or the enclosing
    // operator holds it; when neither does, the node stays unbound.
    if (FindFieldInCursor(ParentCursor, fieldNo)) {
      LCursor = ParentCursor;
    } else {
      // The return skips the cursor steps below: TryAssignAO has filled in number, type and size
      // itself, and an operator's column has no offset in a record buffer.
      if (TryAssignAO(ParentQueryAO)) LAO = ParentQueryAO;
      return;
    }
  } else {
    LAO = nullptr;
    LCursor = nullptr;
    // The own cursor goes first, so a column of the inner query hides one of the same name in the
    // enclosing query.
    if (FindFieldInCursor(Cursor, fieldNo))
      LCursor = Cursor;
    else if (FindFieldInCursor(ParentCursor, fieldNo))
      LCursor = ParentCursor;
  }
  if (LAO == nullptr && LCursor == nullptr) throw EKDRException(30115, "Field '%s' not found", {FFieldName});
  if (LCursor == nullptr) return;
  const TKDRFieldDef* def = LCursor->GetFieldDefs()->GetDef(fieldNo);
  FFieldNo = fieldNo;
  FFieldOffsetInBuffer = def->GetMemoryOffset();
  FFieldType = def->GetAdvancedFieldType();
  // This is the size in memory, not the declared length: a string field declared with 20 gives 21
  // in the tests.
  FFieldSize = def->GetMemoryDataSize();
  FBaseFieldType = AdvancedToBaseFieldType(FFieldType);
  // Passing the node's own flag makes the comparison in AssignCursorBuffer hold, so the starting
  // buffer is taken for either kind of field.
  AssignCursorBuffer(LCursor->FCurrentRecordBuffer, FGetFromParent);
}

void TKDRExprNodeField::AssignCursorBuffer(uint8_t* Buffer, bool ApplyToParentQueryFields) {
  // A mismatch is ignored without error: with FGetFromParent true, a call with false leaves the
  // enclosing row's buffer in place. Only the pointer is kept, so the buffer must outlive every
  // evaluation that reads it.
  if (ApplyToParentQueryFields == FGetFromParent) LRecordBuffer = Buffer;
}

TKDRVariant* TKDRExprNodeField::GetDataValue() {
  // Leaves a null of the field's type, which is the result handed back when the null bit is set
  // below.
  Value.Clear(FBaseFieldType);
  if (LRecordBuffer == nullptr) {
    if (LAO == nullptr || FFieldNo < 0) throw EKDRException(30196, "Dataset and AO not assigned");
    LAO->GetFieldValue(Value, FFieldNo, true, true);
    return &Value;
  }
  if (FFieldNo < 0) throw EKDRException(30196, "Dataset and AO not assigned");
  // The null bits stand at the start of the record buffer, one per field number, and a set bit
  // means null.
  if (KDRGetBit(FFieldNo, LRecordBuffer)) return &Value;
  // A CLOB's text has to be fetched through a stream. Other types are only linked to the buffer,
  // so their result changes or dies with the record held there.
  if (FBaseFieldType == bftClob || FBaseFieldType == bftWideClob)
    ReadClob();
  else
    Value.SetData(LRecordBuffer + FFieldOffsetInBuffer, FFieldSize, FBaseFieldType, false);
  return &Value;
}

void TKDRExprNodeField::ReadClob() {
  // Only a local cursor leads to a table core. For any other kind the cast gives null and the read
  // ends in 30199.
  auto* local = dynamic_cast<TKDRBaseLocalCursor*>(LCursor);
  TKDRTableData* table = local ? local->GetTableData() : nullptr;
  if (table == nullptr) throw EKDRException(30199, "Nil pointer occured");
  // The table core opens the stream on the cursor's current record buffer:
  // it is pointed at the buffer being read only while the stream is made.
  std::unique_ptr<TKDRStream> stream;
  uint8_t* current = LCursor->FCurrentRecordBuffer;
  LCursor->FCurrentRecordBuffer = LRecordBuffer;
  // The cursor's own pointer is put back on both ways out. Otherwise a failed open would leave the
  // cursor standing on a buffer that belongs to someone else and may soon be freed.
  try {
    stream = table->InternalCreateBlobStream(LCursor, false, FFieldNo, bomRead);
  } catch (...) {
    LCursor->FCurrentRecordBuffer = current;
    throw;
  }
  LCursor->FCurrentRecordBuffer = current;
  try {
    if (!stream) throw EKDRException(30199, "Nil pointer occured");
    const int64_t size = stream->GetSize();
    // A negative size would become a huge vector length, and the upper limit keeps the remaining
    // count within the int32_t that Read takes.
    if (size < 0 || size > std::numeric_limits<int32_t>::max() - 2)
      throw EKDRException(30199, "Nil pointer occured");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    stream->SetPosition(0);
    size_t done = 0;
    // Read may deliver less than asked for, so it is repeated until the text is complete or
    // nothing more comes. The resize below then cuts the text to the bytes really read.
    while (done < bytes.size()) {
      const int32_t n = stream->Read(bytes.data() + done, static_cast<int32_t>(bytes.size() - done));
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    // Drops the CLOB type set by GetDataValue; storing the text then makes the value an ordinary
    // string, bftVarchar or bftWideVarchar in the tests.
    Value.Clear(bftUnknown);
    if (FBaseFieldType == bftClob) {
      Value.SetAsAnsiString(plat::AnsiFromBytes(bytes.data(), bytes.size()));
    } else {
      // Two bytes make one UTF-16 unit, low byte first: 3A 04 gives 0x043A. An odd byte at the end
      // is dropped, so 7 bytes give 3 units just as 6 do.
      std::u16string text(bytes.size() / 2, u'\0');
      for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
      Value.SetAsWideString(text);
    }
  } catch (...) {
    // The same two steps, in the same order, as after a successful read: the stream goes first,
    // then the blob cache of the record buffer.
    stream.reset();
    table->ClearBlobsCacheInRecordBuffer(LRecordBuffer);
    throw;
  }
  stream.reset();
  table->ClearBlobsCacheInRecordBuffer(LRecordBuffer);
}

TKDRAdvancedFieldType TKDRExprNodeField::GetDataType() {
  TKDRAdvancedFieldType result = aftUnknown;
  // The type is asked of the bound cursor or operator, not taken from FFieldType. While a cursor
  // is bound the operator is not consulted, even if the number is out of range.
  if (LCursor && FFieldNo >= 0 && FFieldNo < LCursor->GetFieldDefs()->GetCount())
    result = LCursor->GetFieldDefs()->GetDef(FFieldNo)->GetAdvancedFieldType();
  else if (LCursor == nullptr && LAO && FFieldNo >= 0)
    result = LAO->GetFieldType(FFieldNo);
  if (result == aftUnknown) throw EKDRException(30284, "Cannot determine expression type");
  return result;
}

bool TKDRExprNodeField::CanBeUsedInGroupBy(const std::string& GroupByFields) {
  std::vector<std::string> names;
  SplitFieldNamesList(names, GroupByFields);
  // Only the field's own name is converted, so the match relies on SplitFieldNamesList delivering
  // upper case. The table name plays no part.
  const std::string upper = plat::UpperCase(FFieldName);
  for (const std::string& name : names)
    if (name == upper) return true;
  return false;
}

// Every item is compared, also after a match: a later item may stand for
// the name the reference was just given.
void TKDRExprNodeField::ReplacePseudonyms(const std::vector<TKDRSelectListItem>& SelectList) {
  for (const TKDRSelectListItem& item : SelectList) {
    if (item.IsExpression || plat::UpperCase(FFieldName) != plat::UpperCase(item.Pseudonym)) continue;
    // Compares the table name as an earlier item may already have rewritten it, not necessarily as
    // the query had it.
    if (!FTableName.empty() && plat::UpperCase(FTableName) != plat::UpperCase(item.TableName)) continue;
    // With the items a AS b and c AS a of one table, a reference b becomes a and then c. With the
    // items in the opposite order it stops at a.
    FFieldName = item.FieldName;
    FTableName = item.TableName;
  }
}

// ---------------------------------------------------------------------------
// TKDRExprNodeConst

int32_t TKDRExprNodeConst::GetDataSize() {
  if (Value.GetIsNull() || !Value.IsStringDataType()) return 0;
  if (Value.IsWideStringDataType()) return 2 * static_cast<int32_t>(Value.GetAsWideString().size());
  return static_cast<int32_t>(Value.GetAsAnsiString().size());
}

bool TKDRExprNodeConst::IsLikePatternEqualToPartialComparePattern() const {
  const std::u16string text = Value.GetAsWideString();
  // For "a%b%" the first "%" is at 1 and not at 3, so it is refused. An empty text needs the
  // length test: find gives npos and size() - 1 wraps round to the same value.
  return text.size() >= 2 && text.find(u'%') == text.size() - 1 && text.find(u'_') == std::u16string::npos;
}

// The last character goes whatever it is, so this is to be called once, after the pattern test has
// said yes: a second call would turn "ab" into "a".
void TKDRExprNodeConst::TruncateForPartialCompare() {
  if (Value.GetIsNull()) return;
  if (Value.IsWideStringDataType()) {
    std::u16string text = Value.GetAsWideString();
    if (!text.empty()) text.pop_back();
    Value.SetAsWideString(text);
  } else {
    plat::AnsiString text = Value.GetAsAnsiString();
    if (!text.empty()) text.pop_back();
    Value.SetAsAnsiString(text);
  }
}

// A text without letters, such as "123", equals both of its case forms and so passes this test and
// IsLowerCase alike.
bool TKDRExprNodeConst::IsUpperCase() const {
  if (!Value.IsStringDataType()) return false;
  if (Value.IsWideStringDataType()) {
    const std::u16string text = Value.GetAsWideString();
    return KDRWideUpperCase(text) == text;
  }
  const plat::AnsiString text = Value.GetAsAnsiString();
  return plat::AnsiUpperCase(text) == text;
}

bool TKDRExprNodeConst::IsLowerCase() const {
  if (!Value.IsStringDataType()) return false;
  if (Value.IsWideStringDataType()) {
    const std::u16string text = Value.GetAsWideString();
    return KDRWideLowerCase(text) == text;
  }
  const plat::AnsiString text = Value.GetAsAnsiString();
  return plat::AnsiLowerCase(text) == text;
}

// ---------------------------------------------------------------------------
// TKDRExprNodeSystem

TKDRExprNodeSystem::TKDRExprNodeSystem(TKDRDataOperator Op) : TKDRExprNode(Op, true, false) {}

TKDRExprNodeSystem::TKDRExprNodeSystem(TKDRDataOperator Op, const std::string& SessionName,
                                       const std::string& DatabaseName, const std::string& TableName,
                                       const std::string& ColumnName, bool InMemory)
    : TKDRExprNode(Op, true, false), FTableName(TableName), FColumnName(ColumnName), FInMemory(InMemory) {
  // Other operators just record the names; FTable stays null and no table is opened.
  if (Operator != doLASTAUTOINC) return;
  FTable = std::make_unique<TKDRTable>();
  FTable->SetSessionName(SessionName);
  FTable->SetDatabaseName(DatabaseName);
  FTable->SetTableName(TableName);
  FTable->SetInMemory(InMemory);
  FTable->SetReadOnly(true);
  FTable->Open();
  const TKDRAdvFieldDef* def = FTable->GetAdvFieldDefs().Find(ColumnName);
  // The node's destructor does not run when its constructor throws, but members already built are
  // destroyed, so FTable still frees the opened component.
  if (def == nullptr) throw EKDRException(30337, "Field '%s' not found", {ColumnName});
  FFieldType = def->GetDataType();
}

TKDRExprNodeSystem::~TKDRExprNodeSystem() {
  if (!FTable) return;
  // A destructor is noexcept by default, so an error of Close that got out of here would end the
  // program.
  try {
    FTable->Close();
  } catch (const std::exception&) {
    // The table component is freed all the same.
  }
}

TKDRVariant* TKDRExprNodeSystem::GetDataValue() {
  if (Operator == doLASTAUTOINC) {
    Value.Clear(AdvancedToBaseFieldType(GetDataType()));
    // Asked anew on every evaluation, so rows added since the node was made count. FTable exists
    // only if the node was made by the constructor that takes names.
    Value.SetAsInt64(FTable->LastAutoincValue(FColumnName));
    return &Value;
  }
  if (Operator != doROWNUM) RaiseUnknownOperator(30338, Operator);
  // Raised before it is stored, and per evaluation: reading the node twice for one row uses up two
  // numbers. Nothing in the node sets it back.
  ++FRowNumValue;
  Value.Clear(bftSignedInt32);
  Value.SetAsInteger(FRowNumValue);
  return &Value;
}

TKDRAdvancedFieldType TKDRExprNodeSystem::GetDataType() {
  if (Operator == doLASTAUTOINC) return FFieldType;
  return Operator == doROWNUM ? aftInteger : aftUnknown;
}

}  // namespace kdr
