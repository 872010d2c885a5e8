// Field and index definition lists.
#include "engine/dataset/KDRDBDefs.h"

#include "engine/dataset/KDRDBDataSet.h"
#include "engine/dataset/KDRDBError.h"
#include "platform/WideText.h"

namespace plat {

namespace {

// The field list with blanks around the names dropped, for comparing lists.
std::string NormalizedFields(const std::string& Fields) {
  std::string r;
  // Going through SplitFieldNames makes "Name; Idx" and "Name;Idx" the same text, and a list of
  // only blanks and semicolons becomes empty.
  for (const std::string& Name : SplitFieldNames(Fields)) {
    if (!r.empty()) r += ';';
    r += Name;
  }
  return r;
}

}  // namespace

bool SameDefName(const std::string& A, const std::string& B) {
  return CompareWideText(Utf8ToWide(A), Utf8ToWide(B), true) == 0;
}

void NotifyDefChanged(TDataSet* DataSet) {
  // While the dataset is loading, changes pass silently; a free list has no dataset to tell.
  if (DataSet && !DataSet->IsLoading()) DataSet->DefChanged();
}

bool NameInList(const std::string& Name, const std::string& List) {
  for (const std::string& n : SplitFieldNames(List))
    if (SameDefName(n, Name)) return true;
  return false;
}

std::vector<std::string> SplitFieldNames(const std::string& Names) {
  std::vector<std::string> r;
  size_t Start = 0;
  // The bound includes Names.size(), so an empty tail is visited too and dropped below. With no
  // further semicolon End is the size and Start moves past it, which ends the loop.
  while (Start <= Names.size()) {
    size_t End = Names.find(';', Start);
    if (End == std::string::npos) End = Names.size();
    size_t a = Start, b = End;
    while (a < b && (Names[a] == ' ' || Names[a] == '\t')) ++a;
    while (b > a && (Names[b - 1] == ' ' || Names[b - 1] == '\t')) --b;
    if (b > a) r.push_back(Names.substr(a, b - a));
    Start = End + 1;
  }
  return r;
}

std::unique_ptr<TField> TFieldDef::CreateField() const {
  std::unique_ptr<TField> f = CreateFieldOfType(DataType);
  if (!f) DatabaseErrorFmt("Field '%s' is of an unknown type", {Name});
  f->SetFieldName(Name);
  // These types take their size even when it is 0, replacing the one the new field started with.
  // For the others 0 leaves the class's own size alone, such as the 38 of TGuidField, and a
  // nonzero size on a fixed-width type raises in TField::SetSize.
  if (Size != 0 || DataType == ftString || DataType == ftWideString || DataType == ftFixedChar ||
      DataType == ftBytes || DataType == ftVarBytes)
    f->SetSize(Size);
  f->SetRequired(Required);
  f->SetReadOnly(ReadOnly);
  f->SetFieldNo(FieldNo);
  if (InternalCalcField) f->SetFieldKind(TFieldKind::fkInternalCalc);
  return f;
}

// ---------------------------------------------------------------- field definitions

TFieldDef& TFieldDefs::Add(const std::string& Name, TFieldType DataType, int32_t Size, bool Required) {
  if (Name.empty()) DatabaseError("Field name missing");
  if (IndexOf(Name) >= 0) DatabaseErrorFmt("Duplicate field name '%s'", {Name});
  TFieldDef& d = AddFieldDef();
  d.Name = Name;
  d.DataType = DataType;
  d.Size = Size;
  d.Required = Required;
  return d;
}

TFieldDef& TFieldDefs::AddFieldDef() {
  TFieldDef& d = AppendNew();
  // The new item is already counted here, so the first one gets 1.
  d.FieldNo = GetCount();
  return d;
}

void TFieldDefs::Assign(const TFieldDefs& Source) {
  CopyItems(Source);
  // Copied numbers are replaced by the positions in this list, from 1 up.
  for (int32_t i = 0; i < GetCount(); ++i) GetItem(i).FieldNo = i + 1;
}

TFieldDef& TFieldDefs::Find(const std::string& Name) const {
  TFieldDef* d = FindDef(Name);
  if (!d) DatabaseErrorFmt("Field '%s' not found", {Name}, FDataSet);
  return *d;
}

void TFieldDefs::Update() {
  if (FUpdated || !FDataSet) return;
  Filling([this] { FDataSet->InitFieldDefs(); });
  // Set only after the fill returns: if InitFieldDefs throws, the list stays stale and the next
  // Update tries again.
  FUpdated = true;
}

// ---------------------------------------------------------------- index definitions

TIndexDef& TIndexDefs::Add(const std::string& Name, const std::string& Fields, TIndexOptions Options) {
  // Unlike a field, an index may have an empty name, but a second empty one counts as a duplicate.
  if (IndexOf(Name) >= 0) DatabaseErrorFmt("Duplicate index name '%s'", {Name});
  TIndexDef& d = AddIndexDef();
  d.Name = Name;
  d.Fields = Fields;
  d.Options = Options;
  return d;
}

TIndexDef& TIndexDefs::AddIndexDef() { return AppendNew(); }

void TIndexDefs::Assign(const TIndexDefs& Source) { CopyItems(Source); }

TIndexDef& TIndexDefs::Find(const std::string& Name) const {
  TIndexDef* d = FindDef(Name);
  if (!d) DatabaseErrorFmt("Index '%s' not found", {Name}, FDataSet);
  return *d;
}

TIndexDef* TIndexDefs::GetIndexForFields(const std::string& Fields, bool CaseInsensitive) {
  Update();
  const std::string Wanted = NormalizedFields(Fields);
  if (Wanted.empty()) return nullptr;
  const size_t WantedCount = SplitFieldNames(Wanted).size();
  // Pass 0 takes only lists of the same length, pass 1 longer ones too. For "Name", an index on
  // "Name;Idx" is skipped in pass 0 and matched in pass 1, so an exact index wins wherever it
  // stands in the list.
  for (int Pass = 0; Pass < 2; ++Pass) {
    for (const auto& d : FItems) {
      if (HasOption(d->Options, TIndexOption::ixDescending) || HasOption(d->Options, TIndexOption::ixExpression))
        continue;
      if (CaseInsensitive && !HasOption(d->Options, TIndexOption::ixCaseInsensitive)) continue;
      const std::vector<std::string> Cols = SplitFieldNames(d->Fields);
      // Shorter lists are skipped in both passes, or Cols[i] below would run past the end.
      if (Pass == 0 ? Cols.size() != WantedCount : Cols.size() < WantedCount) continue;
      std::string Lead;
      for (size_t i = 0; i < WantedCount; ++i) Lead += (i ? ";" : "") + Cols[i];
      // Whole names are joined and compared, so "Na" does not match "Name"; case is ignored.
      if (SameDefName(Lead, Wanted)) return d.get();
    }
  }
  return nullptr;
}

TIndexDef& TIndexDefs::FindIndexForFields(const std::string& Fields) {
  TIndexDef* d = GetIndexForFields(Fields, false);
  if (!d) DatabaseErrorFmt("No index for fields '%s'", {Fields}, FDataSet);
  return *d;
}

void TIndexDefs::Update() {
  if (FUpdated || !FDataSet) return;
  Filling([this] { FDataSet->UpdateIndexDefs(); });
  FUpdated = true;
}

}  // namespace plat
