// Field and index definitions of our data-access framework: what a dataset
// says about its columns and indexes before any field object exists. Both
// lists belong to a dataset and fill themselves from it on Update (when they
// are not up to date), the field list through InitFieldDefs, the index list
// through UpdateIndexDefs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/KDRDBFields.h"
#include "platform/FieldTypes.h"

namespace plat {

class TDataSet;

// Names of definitions compare without case.
bool SameDefName(const std::string& A, const std::string& B);
// Tells DataSet (when given) that one of its definition lists was changed.
void NotifyDefChanged(TDataSet* DataSet);

// The list part that field and index definitions share: owned items found by
// name without case, and the up-to-date flag of Update.
template <class TDef>
class TNamedDefs {
public:
  explicit TNamedDefs(TDataSet* DataSet) : FDataSet(DataSet) {}
  TNamedDefs(const TNamedDefs&) = delete;
  TNamedDefs& operator=(const TNamedDefs&) = delete;

  int32_t GetCount() const { return int32_t(FItems.size()); }
  TDef& GetItem(int32_t Index) const { return *FItems.at(size_t(Index)); }
  TDef& operator[](int32_t Index) const { return GetItem(Index); }
  void Clear() {
    FItems.clear();
    Changed();
  }
  // Position of the definition of that name (without case), -1 when none.
  int32_t IndexOf(const std::string& Name) const {
    for (size_t i = 0; i < FItems.size(); ++i)
      if (SameDefName(FItems[i]->Name, Name)) return int32_t(i);
    return -1;
  }
  TDef* FindDef(const std::string& Name) const {
    const int32_t i = IndexOf(Name);
    return i < 0 ? nullptr : FItems[size_t(i)].get();
  }
  bool GetUpdated() const { return FUpdated; }
  void SetUpdated(bool Value) { FUpdated = Value; }

protected:
  TDef& AppendNew() {
    FItems.push_back(std::make_unique<TDef>());
    Changed();
    return *FItems.back();
  }
  void CopyItems(const TNamedDefs& Source) {
    if (&Source == this) return;
    FItems.clear();
    for (const auto& d : Source.FItems) FItems.push_back(std::make_unique<TDef>(*d));
    Changed();
  }
  // A change made by a caller (not while the list fills itself in Update)
  // tells the dataset, which may keep the definitions with itself.
  void Changed() {
    if (FFilling == 0) NotifyDefChanged(FDataSet);
  }
  // Runs Fill as the list's own update: its changes tell the dataset nothing.
  template <class F>
  void Filling(F&& Fill) {
    ++FFilling;
    try {
      Fill();
    } catch (...) {
      --FFilling;
      throw;
    }
    --FFilling;
  }

  TDataSet* FDataSet;  // back-pointer: the dataset that owns the list (nil for a free list)
  std::vector<std::unique_ptr<TDef>> FItems;
  bool FUpdated = false;
  int32_t FFilling = 0;  // nesting of Filling
};

class TFieldDef {
public:
  TFieldDef() = default;
  TFieldDef(const std::string& Name, TFieldType DataType, int32_t Size, bool Required)
      : Name(Name), DataType(DataType), Size(Size), Required(Required) {}

  std::string Name;
  TFieldType DataType = ftUnknown;
  int32_t Size = 0;
  int32_t Precision = 0;
  bool Required = false;
  bool ReadOnly = false;
  bool InternalCalcField = false;
  int32_t FieldNo = 0;  // 1-based position, set by the list

  // A new field object of this definition's type, name, size and flags.
  // A type without field class raises "Field '%s' is of an unknown type".
  std::unique_ptr<TField> CreateField() const;
};

class TFieldDefs : public TNamedDefs<TFieldDef> {
public:
  using TNamedDefs::TNamedDefs;

  TFieldDef& Add(const std::string& Name, TFieldType DataType, int32_t Size = 0, bool Required = false);
  TFieldDef& AddFieldDef();
  void Assign(const TFieldDefs& Source);
  // The definition of that name, raising "Field '%s' not found".
  TFieldDef& Find(const std::string& Name) const;
  // Fills the list from the dataset unless it is up to date.
  void Update();
};

enum class TIndexOption : uint8_t {
  ixPrimary = 1,
  ixUnique = 2,
  ixDescending = 4,
  ixCaseInsensitive = 8,
  ixExpression = 16,
  ixNonMaintained = 32,
};
using TIndexOptions = uint8_t;
inline constexpr TIndexOptions operator|(TIndexOption a, TIndexOption b) { return uint8_t(a) | uint8_t(b); }
inline constexpr TIndexOptions operator|(TIndexOptions a, TIndexOption b) { return a | uint8_t(b); }
inline constexpr bool HasOption(TIndexOptions Set, TIndexOption Option) { return (Set & uint8_t(Option)) != 0; }

class TIndexDef {
public:
  TIndexDef() = default;
  TIndexDef(const std::string& Name, const std::string& Fields, TIndexOptions Options)
      : Name(Name), Fields(Fields), Options(Options) {}

  std::string Name;
  std::string Fields;         // ";"-separated column names
  std::string DescFields;     // the columns sorted descending
  std::string CaseInsFields;  // the columns compared without case
  std::string Expression;
  std::string Source;
  TIndexOptions Options = 0;
  int32_t GroupingLevel = 0;

  void Assign(const TIndexDef& Other) { *this = Other; }
};

class TIndexDefs : public TNamedDefs<TIndexDef> {
public:
  using TNamedDefs::TNamedDefs;

  TIndexDef& Add(const std::string& Name, const std::string& Fields, TIndexOptions Options);
  TIndexDef& AddIndexDef();
  void Assign(const TIndexDefs& Source);
  // The index of that name, raising "Index '%s' not found".
  TIndexDef& Find(const std::string& Name) const;
  // The index that orders by Fields: first one whose column list is Fields,
  // else one whose leading columns are Fields; descending and expression
  // indexes never count, and with CaseInsensitive only case-insensitive ones
  // do. Nil when none.
  TIndexDef* GetIndexForFields(const std::string& Fields, bool CaseInsensitive);
  // The same, raising "No index for fields '%s'" when none.
  TIndexDef& FindIndexForFields(const std::string& Fields);
  // Fills the list from the dataset unless it is up to date.
  void Update();
};

// Splits a ";"-separated list of names, dropping blanks around each name and
// empty entries.
std::vector<std::string> SplitFieldNames(const std::string& Names);
// Whether Name is one of the names of a ";"-separated List (without case).
bool NameInList(const std::string& Name, const std::string& List);

}  // namespace plat
