// The advanced field and index definition lists.
#include "engine/dataset/KDRAdvDefs.h"

#include "engine/dataset/KDRDBDataSet.h"
#include "engine/foundation/KDRExcept.h"
#include "platform/SysUtils.h"

namespace kdr {

// ---------------------------------------------------------------- fields

TKDRAdvFieldDef::TKDRAdvFieldDef()
    : FDefaultValue(std::make_unique<TKDRVariant>()),
      FMinValue(std::make_unique<TKDRVariant>()),
      FMaxValue(std::make_unique<TKDRVariant>()) {}

TKDRAdvFieldDef::~TKDRAdvFieldDef() = default;

// Copies every setting into an existing definition. The three variants are assigned through their
// pointers, so source and target keep separate value objects and a later change to one does not
// reach the other.
void TKDRAdvFieldDef::Assign(const TKDRAdvFieldDef& Source) {
  if (&Source == this) return;
  FName = Source.FName;
  FObjectID = Source.FObjectID;
  FDataType = Source.FDataType;
  FRequired = Source.FRequired;
  FSize = Source.FSize;
  FDefaultValue->Assign(*Source.FDefaultValue, true);
  FMinValue->Assign(*Source.FMinValue, true);
  FMaxValue->Assign(*Source.FMaxValue, true);
  FAutoincIncrement = Source.FAutoincIncrement;
  FAutoincInitialValue = Source.FAutoincInitialValue;
  FAutoincMinValue = Source.FAutoincMinValue;
  FAutoincMaxValue = Source.FAutoincMaxValue;
  FAutoincCycled = Source.FAutoincCycled;
  FBLOBCompressionAlgorithm = Source.FBLOBCompressionAlgorithm;
  FBLOBCompressionMode = Source.FBLOBCompressionMode;
  FBLOBBlockSize = Source.FBLOBBlockSize;
}

TKDRAdvFieldDefs::TKDRAdvFieldDefs() = default;

TKDRAdvFieldDefs::~TKDRAdvFieldDefs() { Clear(); }

// Appends a definition and fills it through its setters. Default, minimum and maximum values,
// autoincrement settings and BLOB block size are not parameters, so they stay as AddFieldDef left
// them. The list keeps the definition; the returned pointer is for further setup only.
TKDRAdvFieldDef* TKDRAdvFieldDefs::Add(const std::string& Name, TKDRAdvancedFieldType DataType, int32_t Size,
                                       bool Required, TCompressionAlgorithm BLOBCompressionAlgorithm,
                                       uint8_t BLOBCompressionMode) {
  TKDRAdvFieldDef* d = AddFieldDef();
  d->SetName(Name);
  d->SetDataType(DataType);
  d->SetSize(Size);
  d->SetRequired(Required);
  d->SetBLOBCompressionAlgorithm(BLOBCompressionAlgorithm);
  d->SetBLOBCompressionMode(BLOBCompressionMode);
  return d;
}

void TKDRAdvFieldDefs::DeleteFieldDef(const std::string& FieldName) {
  const int32_t i = IndexOfAnsiName(FieldName);
  // Must precede the erase, since an index of -1 would form an iterator before the start of the
  // list.
  if (i < 0) throw EKDRException(30349, "Field '%s' not found", {FieldName});
  FDefsList.erase(FDefsList.begin() + i);
}

// Ignores case by comparing upper-cased names, so "id" finds "ID". The first match in list order
// wins, and an absent name gives nullptr, whereas DeleteFieldDef raises 30349.
TKDRAdvFieldDef* TKDRAdvFieldDefs::Find(const std::string& Name) const {
  const std::string key = plat::UpperCase(Name);
  for (const auto& d : FDefsList)
    if (plat::UpperCase(d->GetName()) == key) return d.get();
  return nullptr;
}

void TKDRAdvFieldDefs::Assign(const TKDRAdvFieldDefs& Source) {
  // Without this test, Clear would empty the source before anything was copied from it.
  if (&Source == this) return;
  Clear();
  for (const auto& d : Source.FDefsList) AddFieldDef()->Assign(*d);
}

// ---------------------------------------------------------------- indexes

void TKDRAdvIndexDef::Assign(const TKDRAdvIndexDef& Source) {
  if (&Source == this) return;
  FName = Source.FName;
  FFields = Source.FFields;
  FDescFields = Source.FDescFields;
  FCaseInsFields = Source.FCaseInsFields;
  FOptions = Source.FOptions;
  FMaxIndexedSizes = Source.FMaxIndexedSizes;
  FTemporary = Source.FTemporary;
}

TKDRAdvIndexDefs::TKDRAdvIndexDefs(plat::TDataSet* ADataSet) : FDataset(ADataSet) {}

TKDRAdvIndexDefs::~TKDRAdvIndexDefs() { Clear(); }

// Appends an index definition that the list keeps, and returns it for further changes. Name is
// stored without a check for duplicates here.
TKDRAdvIndexDef* TKDRAdvIndexDefs::Add(const std::string& Name, const std::string& Fields,
                                       plat::TIndexOptions Options, bool Temporary, const std::string& DescFields,
                                       const std::string& CaseInsFields, const std::string& MaxIndexedSizes) {
  TKDRAdvIndexDef* d = AddIndexDef();
  d->SetName(Name);
  d->SetFields(Fields);
  d->SetOptions(Options);
  d->SetTemporary(Temporary);
  d->SetDescFields(DescFields);
  d->SetCaseInsFields(CaseInsFields);
  d->SetMaxIndexedSizes(MaxIndexedSizes);
  return d;
}

// Raises 20190 for an unknown name. Later definitions move down one position, and pointers to the
// removed one obtained from Add or Find must not be used again.
void TKDRAdvIndexDefs::DeleteIndexDef(const std::string& IndexName) {
  const int32_t i = IndexOfAnsiName(IndexName);
  if (i < 0) throw EKDRException(20190, "Index '%s' not found", {IndexName});
  FDefsList.erase(FDefsList.begin() + i);
}

TKDRAdvIndexDef* TKDRAdvIndexDefs::Find(const std::string& Name) const {
  const int32_t i = IndexOfAnsiName(Name);
  return i < 0 ? nullptr : FDefsList[size_t(i)].get();
}

// Replaces the whole list with copies of the source's definitions in the same order. FDataset is
// left alone, so the list stays tied to its own dataset.
void TKDRAdvIndexDefs::Assign(const TKDRAdvIndexDefs& Source, bool SkipTemporaryIndexes) {
  if (&Source == this) return;
  Clear();
  for (const auto& d : Source.FDefsList) {
    // An index counts as temporary by its flag or by having "TEMPORARY" anywhere in its name, in
    // any case: "MyTemporary1" is skipped even with the flag unset.
    if (SkipTemporaryIndexes &&
        (d->GetTemporary() || plat::UpperCase(d->GetName()).find("TEMPORARY") != std::string::npos))
      continue;
    AddIndexDef()->Assign(*d);
  }
}

void TKDRAdvIndexDefs::Update() {
  // The refresh goes to the dataset's own index definitions; FDefsList is not touched here. A list
  // built with a null dataset does nothing.
  if (FDataset) FDataset->GetIndexDefs().Update();
}

}  // namespace kdr
