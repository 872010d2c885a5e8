// The advanced field and index definitions: the dataset layer's own lists of
// what the engine keeps about a column or an index and the platform's field
// and index definitions cannot say (engine types, BLOB compression,
// autoincrement sequences, value ranges, descending and case-insensitive
// columns, indexed prefix sizes). A table component's lists describe the
// table to create or restructure; an open dataset keeps them as the
// description of its table. The converters in KDRDefinitionConverters.h turn
// them into the engine's schema definitions and back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/KDRDBDefs.h"
#include "engine/foundation/KDRTypes.h"
#include "engine/foundation/KDRVariant.h"
#include "platform/AnsiText.h"
#include "platform/SysUtils.h"

namespace plat {
class TDataSet;
}  // namespace plat

namespace kdr {

// Compression of a BLOB column as the dataset layer names it; the ordinals are
// those of the engine's TKDRCompressionAlgorithm.
enum TCompressionAlgorithm : uint8_t { caNone = 0, caZLIB = 1, caBZIP = 2, caPPM = 3 };

// The BLOB block size of a new definition, the engine's default.
inline constexpr int32_t KDRDefaultBLOBBlockSize = 102400;

// One column: its declared type and size, NOT NULL, the value range of a
// CHECK, the default, the autoincrement sequence and the BLOB settings.
class TKDRAdvFieldDef {
public:
  // Empty name, ObjectID -1 (a new column), aftUnknown, size 0, not
  // required, null values of unknown type, autoincrement step 1 over
  // 0 .. the largest int64 from 0 without cycling, no compression, mode 0,
  // blocks of 102,400 bytes.
  TKDRAdvFieldDef();
  ~TKDRAdvFieldDef();
  TKDRAdvFieldDef(const TKDRAdvFieldDef&) = delete;
  TKDRAdvFieldDef& operator=(const TKDRAdvFieldDef&) = delete;

  // Copies every field; the three values by content.
  void Assign(const TKDRAdvFieldDef& Source);

  const std::string& GetName() const { return FName; }
  void SetName(std::string Value) { FName = std::move(Value); }
  // The engine object id of an existing column (it survives renames); -1 for
  // a column still to be made.
  int32_t GetObjectID() const { return FObjectID; }
  void SetObjectID(int32_t Value) { FObjectID = Value; }
  TKDRAdvancedFieldType GetDataType() const { return FDataType; }
  void SetDataType(TKDRAdvancedFieldType Value) { FDataType = Value; }
  bool GetRequired() const { return FRequired; }
  void SetRequired(bool Value) { FRequired = Value; }
  // Characters of the string types, bytes of the byte types.
  int32_t GetSize() const { return FSize; }
  void SetSize(int32_t Value) { FSize = Value; }
  // The three values are owned by the definition; null means none.
  TKDRVariant* GetDefaultValue() const { return FDefaultValue.get(); }
  TKDRVariant* GetMinValue() const { return FMinValue.get(); }
  TKDRVariant* GetMaxValue() const { return FMaxValue.get(); }
  int64_t GetAutoincIncrement() const { return FAutoincIncrement; }
  void SetAutoincIncrement(int64_t Value) { FAutoincIncrement = Value; }
  int64_t GetAutoincInitialValue() const { return FAutoincInitialValue; }
  void SetAutoincInitialValue(int64_t Value) { FAutoincInitialValue = Value; }
  int64_t GetAutoincMinValue() const { return FAutoincMinValue; }
  void SetAutoincMinValue(int64_t Value) { FAutoincMinValue = Value; }
  int64_t GetAutoincMaxValue() const { return FAutoincMaxValue; }
  void SetAutoincMaxValue(int64_t Value) { FAutoincMaxValue = Value; }
  bool GetAutoincCycled() const { return FAutoincCycled; }
  void SetAutoincCycled(bool Value) { FAutoincCycled = Value; }
  TCompressionAlgorithm GetBLOBCompressionAlgorithm() const { return FBLOBCompressionAlgorithm; }
  void SetBLOBCompressionAlgorithm(TCompressionAlgorithm Value) { FBLOBCompressionAlgorithm = Value; }
  uint8_t GetBLOBCompressionMode() const { return FBLOBCompressionMode; }
  void SetBLOBCompressionMode(uint8_t Value) { FBLOBCompressionMode = Value; }
  int32_t GetBLOBBlockSize() const { return FBLOBBlockSize; }
  void SetBLOBBlockSize(int32_t Value) { FBLOBBlockSize = Value; }

private:
  std::string FName;
  int32_t FObjectID = -1;
  TKDRAdvancedFieldType FDataType = aftUnknown;
  bool FRequired = false;
  int32_t FSize = 0;
  std::unique_ptr<TKDRVariant> FDefaultValue;
  std::unique_ptr<TKDRVariant> FMinValue;
  std::unique_ptr<TKDRVariant> FMaxValue;
  int64_t FAutoincIncrement = 1;
  int64_t FAutoincInitialValue = 0;
  int64_t FAutoincMinValue = 0;
  int64_t FAutoincMaxValue = INT64_MAX;
  bool FAutoincCycled = false;
  TCompressionAlgorithm FBLOBCompressionAlgorithm = caNone;
  uint8_t FBLOBCompressionMode = 0;
  int32_t FBLOBBlockSize = KDRDefaultBLOBBlockSize;
};

// The list part both advanced lists share: owned definitions reached by
// position, and the lookup by name that deleting and finding use.
template <class TDef>
class TKDRAdvDefList {
public:
  TKDRAdvDefList() = default;
  TKDRAdvDefList(const TKDRAdvDefList&) = delete;
  TKDRAdvDefList& operator=(const TKDRAdvDefList&) = delete;

  int32_t GetCount() const { return int32_t(FDefsList.size()); }
  // Positions outside the list fail with plat::EListError.
  TDef* GetDef(int32_t Index) const {
    CheckIndex(Index);
    return FDefsList[size_t(Index)].get();
  }
  // Frees the definition at Index and stores Value there.
  void SetDef(int32_t Index, std::unique_ptr<TDef> Value) {
    CheckIndex(Index);
    FDefsList[size_t(Index)] = std::move(Value);
  }
  // Frees all definitions.
  void Clear() { FDefsList.clear(); }

protected:
  TDef* AppendNew() {
    FDefsList.push_back(std::make_unique<TDef>());
    return FDefsList.back().get();
  }
  // The position of the first definition whose name is Name, both compared
  // without case in the ANSI code page; -1 when none.
  int32_t IndexOfAnsiName(const std::string& Name) const {
    const plat::AnsiString key = plat::Utf8ToAnsi(Name);
    for (size_t i = 0; i < FDefsList.size(); ++i)
      if (plat::CompareAnsiText(plat::Utf8ToAnsi(FDefsList[i]->GetName()), key, true) == 0) return int32_t(i);
    return -1;
  }
  void CheckIndex(int32_t Index) const {
    if (Index < 0 || size_t(Index) >= FDefsList.size())
      throw plat::EListError(plat::Format("List index out of bounds (%d)", {Index}));
  }

  std::vector<std::unique_ptr<TDef>> FDefsList;
};

// The columns of a table, in order; the list owns its definitions.
class TKDRAdvFieldDefs : public TKDRAdvDefList<TKDRAdvFieldDef> {
public:
  TKDRAdvFieldDefs();
  ~TKDRAdvFieldDefs();

  // Appends a new definition and returns it.
  TKDRAdvFieldDef* AddFieldDef() { return AppendNew(); }
  // Appends a definition with these values, the others as new.
  TKDRAdvFieldDef* Add(const std::string& Name, TKDRAdvancedFieldType DataType, int32_t Size = 0,
                       bool Required = false, TCompressionAlgorithm BLOBCompressionAlgorithm = caNone,
                       uint8_t BLOBCompressionMode = 0);
  // Frees and removes the first definition of that name, compared without
  // case in the ANSI code page; none: 30349 "Field '%s' not found".
  void DeleteFieldDef(const std::string& FieldName);
  // The first definition whose name equals Name with ASCII letters
  // upper-cased on both sides; nil when none.
  TKDRAdvFieldDef* Find(const std::string& Name) const;
  // Clear, then a copy of each of Source's definitions, in order.
  void Assign(const TKDRAdvFieldDefs& Source);
};

// One index: its columns as name lists and its options.
class TKDRAdvIndexDef {
public:
  TKDRAdvIndexDef() = default;
  TKDRAdvIndexDef(const TKDRAdvIndexDef&) = delete;
  TKDRAdvIndexDef& operator=(const TKDRAdvIndexDef&) = delete;

  // Copies the seven properties.
  void Assign(const TKDRAdvIndexDef& Source);

  const std::string& GetName() const { return FName; }
  void SetName(std::string Value) { FName = std::move(Value); }
  // Column names separated by ";" or ",".
  const std::string& GetFields() const { return FFields; }
  void SetFields(std::string Value) { FFields = std::move(Value); }
  // The columns sorted descending.
  const std::string& GetDescFields() const { return FDescFields; }
  void SetDescFields(std::string Value) { FDescFields = std::move(Value); }
  // The columns compared without case.
  const std::string& GetCaseInsFields() const { return FCaseInsFields; }
  void SetCaseInsFields(std::string Value) { FCaseInsFields = std::move(Value); }
  plat::TIndexOptions GetOptions() const { return FOptions; }
  void SetOptions(plat::TIndexOptions Value) { FOptions = Value; }
  // ";"-separated numbers: the indexed prefix size of each column in order.
  const std::string& GetMaxIndexedSizes() const { return FMaxIndexedSizes; }
  void SetMaxIndexedSizes(std::string Value) { FMaxIndexedSizes = std::move(Value); }
  bool GetTemporary() const { return FTemporary; }
  void SetTemporary(bool Value) { FTemporary = Value; }

private:
  std::string FName;
  std::string FFields;
  std::string FDescFields;
  std::string FCaseInsFields;
  plat::TIndexOptions FOptions = 0;
  std::string FMaxIndexedSizes;
  bool FTemporary = false;
};

// The indexes of a table; the list owns its definitions.
class TKDRAdvIndexDefs : public TKDRAdvDefList<TKDRAdvIndexDef> {
public:
  explicit TKDRAdvIndexDefs(plat::TDataSet* ADataSet = nullptr);
  ~TKDRAdvIndexDefs();

  TKDRAdvIndexDef* AddIndexDef() { return AppendNew(); }
  TKDRAdvIndexDef* Add(const std::string& Name, const std::string& Fields, plat::TIndexOptions Options,
                       bool Temporary = false, const std::string& DescFields = "",
                       const std::string& CaseInsFields = "", const std::string& MaxIndexedSizes = "");
  // Frees and removes the first definition of that name, compared without
  // case in the ANSI code page; none: 20190 "Index '%s' not found".
  void DeleteIndexDef(const std::string& IndexName);
  // The first definition of that name, compared as in DeleteIndexDef; nil
  // when none.
  TKDRAdvIndexDef* Find(const std::string& Name) const;
  // Clear, then a copy of each of Source's definitions, in order. With
  // SkipTemporaryIndexes a definition flagged Temporary, or whose upper-cased
  // name contains "TEMPORARY", is left out.
  void Assign(const TKDRAdvIndexDefs& Source, bool SkipTemporaryIndexes);
  // Has the linked dataset, if any, update its platform index definitions.
  void Update();

  plat::TDataSet* GetDataSet() const { return FDataset; }

private:
  plat::TDataSet* FDataset;  // back-pointer: the dataset the list describes (nil for a free list)
};

}  // namespace kdr
