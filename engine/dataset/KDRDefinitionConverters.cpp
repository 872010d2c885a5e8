// Conversions of field and index definitions between the platform's lists,
// the advanced lists and the engine's schema definitions.
#include "engine/dataset/KDRDefinitionConverters.h"

#include "engine/foundation/KDRBaseDefs.h"
#include "engine/foundation/KDRExcept.h"
#include "platform/NumText.h"
#include "platform/WideText.h"

namespace kdr {

namespace {

// The platform's trimming: blanks and control characters at both ends go.
std::string Trim(const std::string& Text) {
  // Half-open range [a, b). The cast keeps the bytes of multi-byte UTF-8 characters above ' ',
  // since a signed char would make them negative and trim them. Because b stops at a, text made up
  // only of blanks gives an empty string.
  size_t a = 0, b = Text.size();
  while (a < b && static_cast<unsigned char>(Text[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(Text[b - 1]) <= ' ') --b;
  return Text.substr(a, b - a);
}

// Both names are widened before they are compared, so letters beyond ASCII count as characters,
// not as single bytes. The last argument makes the comparison ignore case.
bool SameText(const std::string& A, const std::string& B) {
  return plat::CompareWideText(plat::Utf8ToWide(A), plat::Utf8ToWide(B), true) == 0;
}

// An empty list contains no name, so a caller for which an empty list means "not specified" has to
// test for that first, as FillKDRIndexDef does.
bool ListHasName(const std::vector<std::string>& List, const std::string& Name) {
  for (const std::string& s : List)
    if (SameText(s, Name)) return true;
  return false;
}

// The separator goes before each entry except the first, so {"200", "50"} gives "200;50" and an
// empty list gives "". SplitFieldList reads the result back.
std::string JoinNames(const std::vector<std::string>& Names) {
  std::string r;
  for (size_t i = 0; i < Names.size(); ++i) r += (i ? ";" : "") + Names[i];
  return r;
}

// The position of the visible definition that shows physical field FieldNo;
// -1 when the field is not shown.
int32_t VisibleDefOf(const TKDRFieldDefs& VisibleDefs, int32_t FieldNo) {
  // The first match wins. If a cursor showed the same physical field twice, only the earlier
  // definition would be found.
  for (int32_t i = 0; i < VisibleDefs.GetCount(); ++i)
    if (VisibleDefs.GetDef(i)->GetFieldNoReference() == FieldNo) return i;
  return -1;
}

}  // namespace

// ---------------------------------------------------------------- fields

void FieldDefsToKDRFieldDefs(const plat::TFieldDefs& FieldDefs, TKDRFieldDefs& KDRFieldDefs) {
  // The platform's Required flag is dropped here: an engine field definition is given no such
  // flag, and this conversion has no constraint list to put it in.
  KDRFieldDefs.Clear();
  for (int32_t i = 0; i < FieldDefs.GetCount(); ++i) {
    const plat::TFieldDef& d = FieldDefs[i];
    TKDRFieldDef* def = KDRFieldDefs.AddCreated();
    def->SetName(d.Name);
    def->SetFieldDefDataType(FieldTypeToAdvancedFieldType(d.DataType), d.Size);
  }
}

void FieldDefsToAdvFieldDefs(const plat::TFieldDefs& FieldDefs, TKDRAdvFieldDefs& AdvFieldDefs) {
  AdvFieldDefs.Clear();
  for (int32_t i = 0; i < FieldDefs.GetCount(); ++i) {
    const plat::TFieldDef& d = FieldDefs[i];
    // The platform definition has no autoincrement, BLOB, default or range settings to copy, so
    // those stay as Add creates them.
    AdvFieldDefs.Add(d.Name, FieldTypeToAdvancedFieldType(d.DataType), d.Size, d.Required);
  }
}

void AdvFieldDefsToFieldDefs(const TKDRAdvFieldDefs& AdvFieldDefs, plat::TFieldDefs& FieldDefs) {
  FieldDefs.Clear();
  for (int32_t i = 0; i < AdvFieldDefs.GetCount(); ++i) {
    const TKDRAdvFieldDef* d = AdvFieldDefs.GetDef(i);
    // Size and Required are passed on as they stand for each type, autoincrement included.
    // KDRFieldDefsToFieldDefs differs here: it zeroes the size of unsized types and leaves
    // platform autoincrement fields not required.
    FieldDefs.Add(d->GetName(), AdvancedToFieldType(d->GetDataType()), d->GetSize(), d->GetRequired());
  }
}

void AdvFieldDefsToKDRDefs(const TKDRAdvFieldDefs& AdvFieldDefs, TKDRFieldDefs& KDRFieldDefs,
                           const TKDRIndexDefs& KDRIndexDefs, TKDRConstraintDefs& KDRConstraintDefs, bool Temporary) {
  // Both output lists are emptied, but KDRIndexDefs is input and must be filled before the call,
  // because the key constraints at the end are built from it.
  KDRFieldDefs.Clear();
  KDRConstraintDefs.Clear();
  for (int32_t i = 0; i < AdvFieldDefs.GetCount(); ++i) {
    const TKDRAdvFieldDef* d = AdvFieldDefs.GetDef(i);
    TKDRFieldDef* def = KDRFieldDefs.AddCreated();
    def->SetName(d->GetName());
    def->SetFieldDefDataType(d->GetDataType(), d->GetSize());
    // This cast goes by number, so both enumerations must keep the same values for the same
    // algorithms. The way back goes through the switch in ToCompressionAlgorithm instead.
    def->SetBLOBCompressionAlgorithm(static_cast<TKDRCompressionAlgorithm>(d->GetBLOBCompressionAlgorithm()));
    def->SetBLOBCompressionMode(d->GetBLOBCompressionMode());
    def->SetBLOBBlockSize(d->GetBLOBBlockSize() > 0 ? d->GetBLOBBlockSize() : KDRDefaultBLOBBlockSize);
    def->SetAutoincIncrement(d->GetAutoincIncrement());
    def->SetAutoincInitialValue(d->GetAutoincInitialValue());
    def->SetAutoincMinValue(d->GetAutoincMinValue());
    def->SetAutoincMaxValue(d->GetAutoincMaxValue());
    def->SetAutoincCycled(d->GetAutoincCycled());
    def->GetDefaultValue()->Assign(*d->GetDefaultValue(), true);
    // Called after the assignment so that it works on the default value just copied.
    def->RebuildDefaultValueExpr();
    // This skips only the column constraints. The index loop below still runs, so a temporary
    // table keeps its primary and unique keys.
    if (Temporary) continue;
    // Column constraints are set up with the column's name alone. FColumnObjectID is not filled
    // here, yet KDRFieldDefsToAdvFieldDefs finds columns by that id, so ids must have been
    // assigned before these constraints can be read back.
    if (d->GetRequired()) KDRConstraintDefs.AddNotNull()->SetColumnName(d->GetName());
    // One bound is enough to create the check; the other is then copied as null. A bound of 0 is
    // not null and counts as a bound.
    if (!d->GetMinValue()->GetIsNull() || !d->GetMaxValue()->GetIsNull()) {
      TKDRConstraintDefCheck* check = KDRConstraintDefs.AddCheck();
      check->SetColumnName(d->GetName());
      check->GetMinValue()->Assign(*d->GetMinValue(), true);
      check->GetMaxValue()->Assign(*d->GetMaxValue(), true);
    }
  }
  // Keys come after all column constraints, in index order. The returned pointer is ignored
  // because a plain index gives nullptr.
  for (int32_t i = 0; i < KDRIndexDefs.GetCount(); ++i)
    KDRAddConstraintDefFromIndexDef(*KDRIndexDefs.GetIndexDef(i), KDRConstraintDefs);
}

void KDRFieldDefsToAdvFieldDefs(const TKDRFieldDefs& VisibleDefs, const TKDRFieldDefs& PhysicalDefs,
                                const TKDRConstraintDefs& ConstraintDefs, TKDRAdvFieldDefs& AdvFieldDefs) {
  // Works in two passes. The first adds exactly one advanced definition per visible one, in the
  // same order; the second relies on that, using a position in VisibleDefs as an index into
  // AdvFieldDefs.
  AdvFieldDefs.Clear();
  for (int32_t i = 0; i < VisibleDefs.GetCount(); ++i) {
    const TKDRFieldDef* def = VisibleDefs.GetDef(i);
    TKDRAdvFieldDef* d = AdvFieldDefs.AddFieldDef();
    d->SetName(def->GetName());
    d->SetObjectID(def->GetObjectID());
    d->SetDataType(def->GetAdvancedFieldType());
    // The engine definition may hold a size for a GUID, such as 38, but the advanced definition
    // reports 0.
    d->SetSize(def->GetAdvancedFieldType() == aftGuid ? 0 : def->GetFieldSize());
    d->SetAutoincIncrement(def->GetAutoincIncrement());
    d->SetAutoincInitialValue(def->GetAutoincInitialValue());
    d->SetAutoincMinValue(def->GetAutoincMinValue());
    d->SetAutoincMaxValue(def->GetAutoincMaxValue());
    d->SetAutoincCycled(def->GetAutoincCycled());
    d->SetBLOBCompressionAlgorithm(ToCompressionAlgorithm(def->GetBLOBCompressionAlgorithm()));
    d->SetBLOBCompressionMode(def->GetBLOBCompressionMode());
    d->SetBLOBBlockSize(def->GetBLOBBlockSize());
    d->GetDefaultValue()->Assign(*def->GetDefaultValue(), true);
  }
  for (int32_t i = 0; i < ConstraintDefs.GetCount(); ++i) {
    const TKDRConstraintDef* c = ConstraintDefs.GetDef(i);
    const TKDRConstraintType type = c->GetConstraintType();
    // Keys belong to indexes, not to a single column, and have no place in a field definition.
    if (type == ctPK || type == ctUnique) continue;
    // This test must come before the cast below: past it the constraint is NOT NULL or CHECK, and
    // those two are column constraints with an FColumnObjectID.
    if (type != ctNotNull && type != ctCheck) throw EKDRException(30039, "Not implemented yet");
    const auto* column = static_cast<const TKDRColumnConstraintDef*>(c);
    // The id is looked up among the physical fields first, which separates an id that no field has
    // (an error) from a column the cursor merely does not show (skipped below).
    const int32_t fieldNo = PhysicalDefs.GetDefNumberByObjectId(column->FColumnObjectID);
    if (fieldNo < 0)
      throw EKDRException(type == ctNotNull ? 30032 : 30031, "Field #%d not found", {column->FColumnObjectID});
    // Translates a physical position into a visible one. When the cursor shows Type and Idx in
    // that order, a constraint on Idx goes from physical 0 to visible 1.
    const int32_t visible = VisibleDefOf(VisibleDefs, fieldNo);
    if (visible < 0) continue;
    TKDRAdvFieldDef* d = AdvFieldDefs.GetDef(visible);
    if (type == ctNotNull) {
      d->SetRequired(true);
    } else {
      // Both bounds are assigned together, so if a column had several CHECK constraints, the last
      // one in the list would decide the range.
      const auto* check = static_cast<const TKDRConstraintDefCheck*>(c);
      d->GetMinValue()->Assign(*check->GetMinValue(), true);
      d->GetMaxValue()->Assign(*check->GetMaxValue(), true);
    }
  }
}

void KDRFieldDefsToFieldDefs(const TKDRFieldDefs& VisibleDefs, const TKDRConstraintDefs& ConstraintDefs,
                             plat::TFieldDefs& FieldDefs) {
  FieldDefs.Clear();
  for (int32_t i = 0; i < VisibleDefs.GetCount(); ++i) {
    const TKDRFieldDef* def = VisibleDefs.GetDef(i);
    const TKDRAdvancedFieldType type = def->GetAdvancedFieldType();
    // Required starts out false for each field; the constraint loop below switches it on where
    // needed.
    FieldDefs.Add(def->GetName(), AdvancedToFieldType(type), IsSizedAdvancedFieldType(type) ? def->GetFieldSize() : 0,
                  false);
  }
  for (int32_t i = 0; i < ConstraintDefs.GetCount(); ++i) {
    const TKDRConstraintDef* c = ConstraintDefs.GetDef(i);
    // Other kinds, foreign keys included, are passed over here, whereas KDRFieldDefsToAdvFieldDefs
    // refuses a foreign key.
    if (c->GetConstraintType() != ctNotNull) continue;
    const auto* column = static_cast<const TKDRColumnConstraintDef*>(c);
    // The search goes straight to the visible definitions, which must therefore carry the object
    // ids of their physical fields. With no physical list at hand, an unknown id looks the same as
    // a hidden column, and both are skipped.
    const TKDRMetaObjectDef* visible = VisibleDefs.GetDefByObjectId(column->FColumnObjectID);
    if (!visible) continue;
    plat::TFieldDef* d = FieldDefs.FindDef(visible->GetName());
    // The test is on the platform type, not the engine type. A 64-bit autoincrement is shown as
    // ftLargeint and so does become required, while a 32-bit one is shown as ftAutoInc and does
    // not.
    if (d && d->DataType != plat::ftAutoInc) d->Required = true;
  }
}

TKDRConstraintDef* KDRAddConstraintDefFromIndexDef(const TKDRIndexDef& IndexDef, TKDRConstraintDefs& ConstraintDefs) {
  TKDRConstraintDefUnique* constraint = nullptr;
  std::string name;
  // Primary is tested first, so an index that is both primary and unique yields a single
  // primary-key constraint and no extra unique one.
  if (IndexDef.GetPrimary()) {
    constraint = ConstraintDefs.AddPK();
    name = "C_PK";
  } else if (IndexDef.GetUnique()) {
    constraint = ConstraintDefs.AddUnique();
    name = "C_Unique";
  } else {
    return nullptr;
  }
  constraint->SetIndexName(IndexDef.GetName());
  // Copies the id the index has at this moment; an id given to the index later does not reach the
  // constraint.
  constraint->FIndexObjectID = IndexDef.GetObjectID();
  for (int32_t i = 0; i < IndexDef.GetColumnCount(); ++i) {
    const std::string& field = IndexDef.GetIndexColumn(i)->GetFieldName();
    TKDRConstraintColumn column;
    column.ColumnName = KDRToShortString(field);
    constraint->Columns.push_back(column);
    // Cutting at each step gives the same result as one cut at the end, because text beyond 255 is
    // dropped either way. Two columns of 200 characters make 5 + 200 = 205, then 205 + 1 + 200 =
    // 406, cut to 255.
    name = KDRCutTo255(name + "$" + field);
  }
  constraint->SetName(name);
  return constraint;
}

// ---------------------------------------------------------------- indexes

void IndexDefsToAdvIndexDefs(const plat::TIndexDefs& IndexDefs, TKDRAdvIndexDefs& AdvIndexDefs) {
  AdvIndexDefs.Clear();
  for (int32_t i = 0; i < IndexDefs.GetCount(); ++i) {
    const plat::TIndexDef& d = IndexDefs[i];
    // A platform index has no temporary flag and no indexed sizes, hence false and "".
    // FillKDRIndexDef later reads the empty size list as 20 for each column.
    AdvIndexDefs.Add(d.Name, d.Fields, d.Options, false, d.DescFields, d.CaseInsFields, "");
  }
}

void AdvIndexDefsToIndexDefs(const TKDRAdvIndexDefs& AdvIndexDefs, plat::TIndexDefs& IndexDefs) {
  IndexDefs.Clear();
  for (int32_t i = 0; i < AdvIndexDefs.GetCount(); ++i) {
    const TKDRAdvIndexDef* d = AdvIndexDefs.GetDef(i);
    plat::TIndexOptions options = d->GetOptions();
    const std::string fields = Trim(d->GetFields());
    // The two lists are compared as whole texts, not name by name. " name;fname " matches
    // "Name;FName", but the same names in another order, or separated by a comma, do not. An
    // option that was already set stays set.
    if (SameText(fields, Trim(d->GetDescFields()))) options = options | plat::TIndexOption::ixDescending;
    if (SameText(fields, Trim(d->GetCaseInsFields()))) options = options | plat::TIndexOption::ixCaseInsensitive;
    plat::TIndexDef& def = IndexDefs.Add(d->GetName(), d->GetFields(), options);
    def.DescFields = d->GetDescFields();
    def.CaseInsFields = d->GetCaseInsFields();
  }
}

void AdvIndexDefsToKDRIndexDefs(const TKDRAdvIndexDefs& AdvIndexDefs, TKDRIndexDefs& KDRIndexDefs,
                                const plat::TFieldDefs& FieldDefs) {
  KDRIndexDefs.Clear();
  for (int32_t i = 0; i < AdvIndexDefs.GetCount(); ++i)
    AdvIndexDefToKDRIndexDef(*AdvIndexDefs.GetDef(i), *KDRIndexDefs.AddCreated(), FieldDefs);
}

void AdvIndexDefToKDRIndexDef(const TKDRAdvIndexDef& AdvIndexDef, TKDRIndexDef& KDRIndexDef,
                              const plat::TFieldDefs& FieldDefs) {
  FillKDRIndexDef(KDRIndexDef, AdvIndexDef.GetName(), AdvIndexDef.GetFields(), AdvIndexDef.GetOptions(),
                  AdvIndexDef.GetTemporary(), AdvIndexDef.GetDescFields(), AdvIndexDef.GetCaseInsFields(),
                  AdvIndexDef.GetMaxIndexedSizes(), FieldDefs);
}

void FillKDRIndexDef(TKDRIndexDef& KDRIndexDef, const std::string& Name, const std::string& Fields,
                     plat::TIndexOptions Options, bool Temporary, const std::string& DescFields,
                     const std::string& CaseInsFields, const std::string& MaxIndexedSizes,
                     const plat::TFieldDefs& FieldDefs) {
  // These two checks come before the first write, so an empty name or field list leaves
  // KDRIndexDef as it was. The errors raised in the column loop below come after it has been
  // changed.
  if (Name.empty()) throw EKDRException(20048, "Invalid index name '%s'", {std::string()});
  if (Fields.empty()) throw EKDRException(20049, "Cannot find index field '%s'", {std::string()});
  KDRIndexDef.SetName(Name);
  KDRIndexDef.SetIndexType(itBTree);
  KDRIndexDef.SetUnique(plat::HasOption(Options, plat::TIndexOption::ixUnique));
  KDRIndexDef.SetPrimary(plat::HasOption(Options, plat::TIndexOption::ixPrimary));
  KDRIndexDef.SetTemporary(Temporary);
  std::vector<std::string> names, descNames, caseInsNames, sizes;
  SplitFieldList(&names, Fields);
  SplitFieldList(&descNames, DescFields);
  SplitFieldList(&caseInsNames, CaseInsFields);
  SplitFieldList(&sizes, MaxIndexedSizes);
  const bool allDescending = plat::HasOption(Options, plat::TIndexOption::ixDescending);
  const bool allCaseInsensitive = plat::HasOption(Options, plat::TIndexOption::ixCaseInsensitive);
  // Going through 0 drops the old columns, so none of their settings survive into the new ones
  // when a definition is filled a second time.
  KDRIndexDef.SetColumnCount(0);
  KDRIndexDef.SetColumnCount(int32_t(names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (!FieldDefsContainName(FieldDefs, name)) throw EKDRException(20050, "Cannot find index field '%s'", {name});
    TKDRIndexColumn* column = KDRIndexDef.GetIndexColumn(int32_t(i));
    column->SetFieldName(KDRCutTo255(name));
    // A non-empty list overrides the option for all columns: with the descending option and
    // DescFields "owner", Owner is descending and Idx ascending. A name in the list that is not an
    // index column has no effect.
    column->SetDescending(descNames.empty() ? allDescending : ListHasName(descNames, name));
    column->SetCaseInsensitive(caseInsNames.empty() ? allCaseInsensitive : ListHasName(caseInsNames, name));
    // Sizes are matched by position, not by name, so "10;;30" gives 10, 20 and 30. The index is
    // checked first because the list may be shorter than the columns.
    column->SetMaxIndexedSize(i < sizes.size() && !sizes[i].empty() ? plat::StrToInt(sizes[i]) : 20);
  }
}

void KDRIndexDefsToAdvIndexDefs(const TKDRIndexDefs& KDRIndexDefs, TKDRAdvIndexDefs& AdvIndexDefs) {
  AdvIndexDefs.Clear();
  for (int32_t i = 0; i < KDRIndexDefs.GetCount(); ++i)
    KDRIndexDefToAdvIndexDef(*KDRIndexDefs.GetIndexDef(i), *AdvIndexDefs.AddIndexDef());
}

void KDRIndexDefToAdvIndexDef(const TKDRIndexDef& KDRIndexDef, TKDRAdvIndexDef& AdvIndexDef) {
  std::vector<std::string> fields, descFields, caseInsFields, sizes;
  for (int32_t i = 0; i < KDRIndexDef.GetColumnCount(); ++i) {
    const TKDRIndexColumn* column = KDRIndexDef.GetIndexColumn(i);
    fields.push_back(column->GetFieldName());
    // Only flagged columns are listed. An empty list is unambiguous on the way back, because the
    // options set below leave out descending and case-insensitive, so FillKDRIndexDef then makes
    // all columns ascending and case-sensitive.
    if (column->GetDescending()) descFields.push_back(column->GetFieldName());
    if (column->GetCaseInsensitive()) caseInsFields.push_back(column->GetFieldName());
    // Each column writes its size, the default included, because the entries are matched to the
    // columns by position.
    sizes.push_back(std::to_string(column->GetMaxIndexedSize()));
  }
  plat::TIndexOptions options = 0;
  if (KDRIndexDef.GetUnique()) options = options | plat::TIndexOption::ixUnique;
  if (KDRIndexDef.GetPrimary()) options = options | plat::TIndexOption::ixPrimary;
  AdvIndexDef.SetName(KDRIndexDef.GetName());
  AdvIndexDef.SetFields(JoinNames(fields));
  AdvIndexDef.SetDescFields(JoinNames(descFields));
  AdvIndexDef.SetCaseInsFields(JoinNames(caseInsFields));
  AdvIndexDef.SetMaxIndexedSizes(JoinNames(sizes));
  AdvIndexDef.SetOptions(options);
  AdvIndexDef.SetTemporary(KDRIndexDef.GetTemporary());
}

// ---------------------------------------------------------------- helpers

void SplitFieldList(std::vector<std::string>* List, const std::string& Text) {
  if (!List) return;
  std::string text = Text;
  for (char& c : text)
    if (c == ',') c = ';';
  size_t pos = 0;
  // For "10;;30" the passes take positions 0-2, 3-3 and 4-6, giving "10", "" and "30". After a
  // trailing separator pos equals the size and the loop ends without another name; in "Idx; " the
  // blank still counts as an entry and is trimmed to "".
  while (pos < text.size()) {
    size_t end = text.find(';', pos);
    if (end == std::string::npos) end = text.size();
    List->push_back(Trim(text.substr(pos, end - pos)));
    pos = end + 1;
  }
}

bool FieldDefsContainName(const plat::TFieldDefs& FieldDefs, const std::string& Name) {
  return FieldDefs.IndexOf(Name) >= 0;
}

TCompressionAlgorithm ToCompressionAlgorithm(TKDRCompressionAlgorithm Algorithm) {
  // The default covers acaNone as well as numbers outside the enumeration, which a cast can
  // produce.
  switch (Algorithm) {
    case acaZLIB:
      return caZLIB;
    case acaBZIP:
      return caBZIP;
    case acaPPM:
      return caPPM;
    default:
      return caNone;
  }
}

}  // namespace kdr
