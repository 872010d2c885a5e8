// TKDRDataSet: the three ways of narrowing the records a dataset shows (the
// Filter text, which the cursor compiles into an expression; the
// OnFilterRecord handler, which the table search calls for each candidate
// record; an SQL layer's filter expression), all of them applied by the table
// core's visibility test; Locate, Lookup and FindFirst .. FindLast; and the
// hooks through which the SQL layer drives a dataset: its projection onto a
// select list and engine values in and out of its fields.
#include <vector>

#include "engine/dataset/KDRDataSet.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRTypes.h"
#include "engine/foundation/KDRVariant.h"
#include "engine/storage/KDRPage.h"

namespace kdr {

namespace {

constexpr const char* NilPointerText = "Nil pointer occured";

// The cursor's callback for each candidate record: the filter handler of the
// dataset that owns the cursor.
bool FilterRecordOfDataSet(uint8_t* Buffer, TKDRBaseDataSet* Dataset) {
  auto* dataset = dynamic_cast<TKDRDataSet*>(Dataset);
  return dataset == nullptr || dataset->InternalFilterRecord(Buffer);
}

}  // namespace

// ---------------------------------------------------------------- filters

bool TKDRDataSet::HasFilterCallback() const {
  return (GetFiltered() || FFindingRecord) && static_cast<bool>(GetOnFilterRecord());
}

void TKDRDataSet::ActivateFilters() {
  TKDRCursor& cursor = Cursor(10269);
  const plat::TFilterOptions options = GetFilterOptions();
  if (!GetFilter().empty())
    cursor.ActivateFilters(GetFilter(), (options & plat::foCaseInsensitive) != 0,
                           (options & plat::foNoPartialCompare) == 0);
  else
    cursor.DeactivateFilters();
  if (GetOnFilterRecord())
    cursor.FilterRecord = FilterRecordOfDataSet;
  else
    cursor.FilterRecord = nullptr;
}

void TKDRDataSet::DeactivateFilters() { Cursor(10270).DeactivateFilters(); }

void TKDRDataSet::SetFilterData(const std::string& Text, plat::TFilterOptions Options) {
  if (GetActive()) {
    CheckBrowseMode();
    Cursor(10266);
  }
  const std::string oldText = GetFilter();
  const plat::TFilterOptions oldOptions = GetFilterOptions();
  plat::TDataSet::SetFilterText(Text);
  plat::TDataSet::SetFilterOptions(Options);
  if (!GetActive() || !GetFiltered()) return;
  try {
    ActivateFilters();
  } catch (...) {
    // The cursor keeps the filter in force; the text and options say so.
    plat::TDataSet::SetFilterText(oldText);
    plat::TDataSet::SetFilterOptions(oldOptions);
    throw;
  }
  First();
}

void TKDRDataSet::SetFilterText(const std::string& Value) { SetFilterData(Value, GetFilterOptions()); }

void TKDRDataSet::SetFilterOptions(plat::TFilterOptions Value) { SetFilterData(GetFilter(), Value); }

void TKDRDataSet::SetFiltered(bool Value) {
  if (!GetActive()) {
    plat::TDataSet::SetFiltered(Value);
    return;
  }
  CheckBrowseMode();
  Cursor(10267);
  if (Value != GetFiltered()) {
    if (Value)
      ActivateFilters();
    else
      DeactivateFilters();
    plat::TDataSet::SetFiltered(Value);
  }
  if (Value)
    First();
  else
    Refresh();
}

void TKDRDataSet::SetOnFilterRecord(const plat::TFilterRecordEvent& Value) {
  if (!GetActive()) {
    plat::TDataSet::SetOnFilterRecord(Value);
    return;
  }
  TKDRCursor& cursor = Cursor(10275);
  CheckBrowseMode();
  const bool had = static_cast<bool>(GetOnFilterRecord());
  plat::TDataSet::SetOnFilterRecord(Value);
  if (had != static_cast<bool>(Value)) {
    if (GetFiltered())
      ActivateFilters();
    else
      DeactivateFilters();
  }
  if (GetFiltered()) {
    // Another handler may judge the records otherwise than the one before.
    cursor.DisableRecordBitmap();
    First();
  }
}

bool TKDRDataSet::InternalFilterRecord(uint8_t* Buffer) {
  if (!HasFilterCallback()) return true;
  bool accept = true;
  const plat::TDataSetState previous = SetTempState(plat::TDataSetState::dsFilter);
  uint8_t* previousBuffer = FFilterBuffer;
  FFilterBuffer = Buffer;
  try {
    // A handler that raises judges nothing by itself: its exception goes to
    // the application's handler and Accept counts as it stands.
    CallHandled([&] { GetOnFilterRecord()(this, accept); });
  } catch (...) {
    // Nothing the handler raises leaves the record search.
  }
  FFilterBuffer = previousBuffer;
  RestoreState(previous);
  return accept;
}

// ---------------------------------------------------------------- search

bool TKDRDataSet::FindRecord(bool Restart, bool GoForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  TKDRCursor& cursor = Cursor(10268);
  UpdateCursorPos();
  CursorPosChanged();
  // Unfiltered, the Filter text and the handler say what is searched for,
  // for the search only.
  const bool searchOnly = !GetFiltered();
  if (searchOnly) {
    ActivateFilters();
    FFindingRecord = true;
  }
  uint8_t* const previousCurrent = cursor.FCurrentRecordBuffer;
  plat::TRecordBuffer buffer = nullptr;
  bool found = false;
  auto cleanUp = [&] {
    cursor.FCurrentRecordBuffer = previousCurrent;
    if (buffer != nullptr) FreeRecordBuffer(buffer);
    if (searchOnly) {
      FFindingRecord = false;
      DeactivateFilters();
    }
  };
  try {
    buffer = AllocRecordBuffer();
    if (GoForward) {
      if (Restart) InternalFirst();
      found = GetRecord(buffer, plat::TGetMode::gmNext, false) == plat::TGetResult::grOK;
    } else {
      if (Restart) InternalLast();
      found = GetRecord(buffer, plat::TGetMode::gmPrior, false) == plat::TGetResult::grOK;
    }
  } catch (...) {
    cleanUp();
    throw;
  }
  cleanUp();
  if (found) {
    Resync(plat::rmExact | plat::rmCenter);
    SetFound(true);
    DoAfterScroll();
  }
  return found;
}

bool TKDRDataSet::LocateRecord(const std::string& KeyFields, const plat::Variant& KeyValues,
                               plat::TLocateOptions Options) {
  if (FHandle == nullptr) throw EKDRException(10271, "Cannot perform LOCATE on a closed dataset");
  CheckBrowseMode();
  CursorPosChanged();
  TKDRCursor& cursor = *FHandle;
  const plat::TDataSetState previous = SetTempState(plat::TDataSetState::dsFilter);
  uint8_t* const previousFilterBuffer = FFilterBuffer;
  plat::TRecordBuffer spare = SpareBuffer();
  FFilterBuffer = spare;
  cursor.FCurrentRecordBuffer = spare;
  bool found = false;
  try {
    found = cursor.Locate(KeyFields, KeyValues, (Options & plat::loCaseInsensitive) != 0,
                          (Options & plat::loPartialKey) != 0);
  } catch (...) {
    FFilterBuffer = previousFilterBuffer;
    RestoreState(previous);
    throw;
  }
  FFilterBuffer = previousFilterBuffer;
  RestoreState(previous);
  if (found) {
    // The found record in the spare buffer, marked as a fetched one.
    le::StoreI32(spare + cursor.FBookmarkOffset, cursor.CurrentRecordID.PageNo);
    le::Store16(spare + cursor.FBookmarkOffset + 4, cursor.CurrentRecordID.PageItemNo);
    spare[cursor.FBookmarkOffset + 6] = static_cast<uint8_t>(plat::TBookmarkFlag::bfCurrent);
  }
  return found;
}

bool TKDRDataSet::Locate(const std::string& KeyFields, const plat::Variant& KeyValues, plat::TLocateOptions Options) {
  DoBeforeScroll();
  const bool found = LocateRecord(KeyFields, KeyValues, Options);
  if (found) {
    Resync(plat::rmExact | plat::rmCenter);
    DoAfterScroll();
  }
  return found;
}

plat::Variant TKDRDataSet::Lookup(const std::string& KeyFields, const plat::Variant& KeyValues,
                                  const std::string& ResultFields) {
  if (!LocateRecord(KeyFields, KeyValues, 0)) return plat::Variant::Null();
  plat::TRecordBuffer spare = SpareBuffer();
  const plat::TDataSetState previous = SetTempState(plat::TDataSetState::dsCalcFields);
  const plat::TRecordBuffer previousCalc = SetCalcBuffer(spare);
  plat::Variant result;
  try {
    if (GetCalcFieldsSize() > 0) CalculateFields(spare);
    result = GetFieldValues(ResultFields);
  } catch (...) {
    SetCalcBuffer(previousCalc);
    RestoreState(previous);
    throw;
  }
  SetCalcBuffer(previousCalc);
  RestoreState(previous);
  return result;
}

// ---------------------------------------------------------------- the SQL layer's hooks

void TKDRDataSet::SetSQLFilter(std::unique_ptr<TKDRBaseExpression> FilterExpr, TKDRAO* ParentQueryAO,
                               TKDRCursor* ParentCursor) {
  Cursor(10300).SetSQLFilter(std::move(FilterExpr), ParentQueryAO, ParentCursor);
}

bool TKDRDataSet::IsDistinctApplied() const { return Cursor(10326).IsDistinctApplied(); }

void TKDRDataSet::ApplyProjection(const std::vector<std::string>& FieldNamesList,
                                  const std::vector<std::string>& AliasList) {
  TKDRCursor& cursor = Cursor(10320);
  // A list the cursor refuses raises here, with the dataset still open as it was.
  cursor.ApplyProjection(FieldNamesList, AliasList);
  struct TFinally {
    TKDRDataSet& DataSet;
    TKDRCursor& Cursor;
    ~TFinally() {
      Cursor.FSettingProjection = false;
      DataSet.FExternalHandle = nullptr;
    }
  } finally{*this, cursor};
  cursor.FSettingProjection = true;
  FExternalHandle = &cursor;
  cursor.FirstPosition = true;
  // The cursor outlives the close as the external handle; opening again
  // rebuilds the field objects from its projected fields.
  Close();
  FExternalHandle = &cursor;
  try {
    Open();
    if (FDatabase != nullptr) cursor.FSession = FDatabase->GetHandle();
  } catch (...) {
    Close();
    cursor.FSettingProjection = false;
    FExternalHandle = &cursor;
    Open();
    throw;
  }
}

namespace {

// The field object of cursor field FieldNo: with DirectAccess the visible
// field whose physical field is FieldNo, else (or when none is) the field of
// that visible number.
plat::TField* FieldObjectOf(const plat::TDataSet& DataSet, const TKDRCursor& Cursor, int32_t FieldNo,
                            bool DirectAccess) {
  int32_t visible = FieldNo;
  if (DirectAccess && Cursor.GetVisibleFieldDefs() != nullptr) {
    const TKDRFieldDefs& defs = *Cursor.GetVisibleFieldDefs();
    for (int32_t i = 0; i < defs.GetCount(); ++i)
      if (defs.GetDef(i)->GetFieldNoReference() == FieldNo) {
        visible = i;
        break;
      }
  }
  return DataSet.FieldByNumber(visible + 1);
}

// The base type of cursor field FieldNo, or bftUnknown when it has none.
TKDRBaseFieldType BaseTypeOf(const TKDRCursor& Cursor, int32_t FieldNo, bool DirectAccess) {
  const TKDRFieldDefs* defs = DirectAccess ? Cursor.GetFieldDefs() : Cursor.GetVisibleFieldDefs();
  if (defs == nullptr || FieldNo < 0 || FieldNo >= defs->GetCount()) return bftUnknown;
  return defs->GetDef(FieldNo)->GetBaseFieldType();
}

bool IsBlobBaseType(TKDRBaseFieldType Type) { return Type == bftBlob || Type == bftClob || Type == bftWideClob; }

}  // namespace

void TKDRDataSet::GetFieldValue(TKDRVariant& Value, int32_t FieldNo, bool DirectAccess) {
  TKDRCursor& cursor = Cursor(10315);
  cursor.FCurrentRecordBuffer = CurrentStateBuffer();
  const TKDRBaseFieldType type = BaseTypeOf(cursor, FieldNo, DirectAccess);
  if (!IsBlobBaseType(type)) {
    cursor.GetFieldValue(Value, FieldNo, DirectAccess);
    return;
  }
  Value.Clear(type);
  auto* field = dynamic_cast<plat::TBlobField*>(FieldObjectOf(*this, cursor, FieldNo, DirectAccess));
  if (field == nullptr) return;
  const plat::TBytes bytes = field->GetAsBytes();
  if (!bytes.empty()) Value.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), type, true);
}

void TKDRDataSet::SetFieldValue(const TKDRVariant& Value, int32_t FieldNo, bool DirectAccess) {
  TKDRCursor& cursor = Cursor(10316);
  cursor.FCurrentRecordBuffer = CurrentStateBuffer();
  if (!IsBlobBaseType(BaseTypeOf(cursor, FieldNo, DirectAccess)) || Value.GetIsNull()) {
    cursor.SetFieldValue(Value, FieldNo, DirectAccess);
    return;
  }
  auto* field = dynamic_cast<plat::TBlobField*>(FieldObjectOf(*this, cursor, FieldNo, DirectAccess));
  if (field == nullptr) throw EKDRException(10316, NilPointerText);
  const uint8_t* data = Value.GetPData();
  field->SetAsBytes(plat::TBytes(data, data + Value.GetDataSize()));
}

void TKDRDataSet::CopyFieldValue(int32_t SrcFieldNo, bool UseDirectFieldAccess, int32_t DestFieldNo,
                                 TKDRDataSet* DestDataset) {
  TKDRCursor& cursor = Cursor(10500);
  if (DestDataset == nullptr) throw EKDRException(10503, NilPointerText);
  TKDRCursor& dest = DestDataset->Cursor(10504);
  cursor.FCurrentRecordBuffer = CurrentStateBuffer();
  dest.FCurrentRecordBuffer = DestDataset->CurrentStateBuffer();
  cursor.CopyFieldValue(SrcFieldNo, UseDirectFieldAccess, DestFieldNo, &dest);
}

}  // namespace kdr
