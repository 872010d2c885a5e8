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

class TFieldDefs {
public:
  explicit TFieldDefs(TDataSet* DataSet) : FDataSet(DataSet) {}
  TFieldDefs(const TFieldDefs&) = delete;
  TFieldDefs& operator=(const TFieldDefs&) = delete;

  int32_t GetCount() const { return int32_t(FItems.size()); }
  TFieldDef& GetItem(int32_t Index) const { return *FItems.at(size_t(Index)); }
  TFieldDef& operator[](int32_t Index) const { return GetItem(Index); }
  TFieldDef& Add(const std::string& Name, TFieldType DataType, int32_t Size = 0, bool Required = false);
  TFieldDef& AddFieldDef();
  void Clear();
  void Assign(const TFieldDefs& Source);
  // Position of the definition of that name (without case), -1 when none.
  int32_t IndexOf(const std::string& Name) const;
  TFieldDef* FindDef(const std::string& Name) const;
  // The same, raising "Field '%s' not found".
  TFieldDef& Find(const std::string& Name) const;

  bool GetUpdated() const { return FUpdated; }
  void SetUpdated(bool Value) { FUpdated = Value; }
  // Fills the list from the dataset unless it is up to date.
  void Update();

private:
  void Renumber();

  TDataSet* FDataSet;  // back-pointer: the dataset that owns the list (nil for a free list)
  std::vector<std::unique_ptr<TFieldDef>> FItems;
  bool FUpdated = false;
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

class TIndexDefs {
public:
  explicit TIndexDefs(TDataSet* DataSet) : FDataSet(DataSet) {}
  TIndexDefs(const TIndexDefs&) = delete;
  TIndexDefs& operator=(const TIndexDefs&) = delete;

  int32_t GetCount() const { return int32_t(FItems.size()); }
  TIndexDef& GetItem(int32_t Index) const { return *FItems.at(size_t(Index)); }
  TIndexDef& operator[](int32_t Index) const { return GetItem(Index); }
  TIndexDef& Add(const std::string& Name, const std::string& Fields, TIndexOptions Options);
  TIndexDef& AddIndexDef();
  void Clear();
  void Assign(const TIndexDefs& Source);
  // Position of the index of that name (without case), -1 when none.
  int32_t IndexOf(const std::string& Name) const;
  TIndexDef* FindDef(const std::string& Name) const;
  // The same, raising "Index '%s' not found".
  TIndexDef& Find(const std::string& Name) const;
  // The index that orders by Fields: first one whose column list is Fields,
  // else one whose leading columns are Fields; descending and expression
  // indexes never count, and with CaseInsensitive only case-insensitive ones
  // do. Nil when none.
  TIndexDef* GetIndexForFields(const std::string& Fields, bool CaseInsensitive);
  // The same, raising "No index for fields '%s'" when none.
  TIndexDef& FindIndexForFields(const std::string& Fields);

  bool GetUpdated() const { return FUpdated; }
  void SetUpdated(bool Value) { FUpdated = Value; }
  // Fills the list from the dataset unless it is up to date.
  void Update();

private:
  TDataSet* FDataSet;  // back-pointer: the dataset that owns the list (nil for a free list)
  std::vector<std::unique_ptr<TIndexDef>> FItems;
  bool FUpdated = false;
};

// Splits a ";"-separated list of names, dropping blanks around each name and
// empty entries.
std::vector<std::string> SplitFieldNames(const std::string& Names);

}  // namespace plat
