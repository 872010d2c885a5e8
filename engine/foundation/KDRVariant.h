// TKDRVariant: the engine's typed value, one value of a base field type or
// null. It owns its data (a block of the engine memory manager) or borrows a
// buffer that belongs to someone else (a record buffer), so that reading a
// field does not copy it. Typed accessors convert between the value's own type
// and the caller's through ConvertValue (KDRVariantConvert.h).
//
// Stream form (little-endian), embedded by definitions for default, minimum
// and maximum values:
//   offset 0, 1 byte   FDataType, the base type's byte value
//   offset 1, 1 byte   FIsNull: 255 null, 0 not null
//   offset 2, 4 bytes  FDataSize, signed 32-bit; only when not null
//   offset 6, FDataSize bytes  the data in its stored form (strings with their
//                      terminator); only when not null
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/KDRTypes.h"
#include "engine/foundation/KDRVariantCompare.h"
#include "platform/AnsiText.h"
#include "platform/Variant.h"

namespace plat {
class TStream;
}  // namespace plat

namespace kdr {

class TKDRVariant {
public:
  explicit TKDRVariant(TKDRBaseFieldType DataType = bftUnknown);
  ~TKDRVariant();
  TKDRVariant(const TKDRVariant&) = delete;
  TKDRVariant& operator=(const TKDRVariant&) = delete;

  // Frees an owned buffer; afterwards null of DataType, without data, not linked.
  void Clear(TKDRBaseFieldType DataType = bftUnknown);
  // Marks the value null; the type and any buffer stay (the argument is not used).
  void SetNull(TKDRBaseFieldType DataType = bftUnknown);
  // A copy of Source: with CopyDataFlag in a new owned buffer, else borrowing
  // Source's buffer (which must then outlive this value's use of it).
  void Assign(const TKDRVariant& Source, bool CopyDataFlag);
  // Raw data of a type: copied into an owned buffer with CopyDataFlag, else borrowed.
  void SetData(const void* Buffer, int32_t Size, TKDRBaseFieldType DataType, bool CopyDataFlag);
  // Copies the data to Buffer; false (nothing copied) for a null value or an
  // empty string. MaxSize is the room at Buffer, -1 when unknown; less room than
  // the data fails with 20056 "Buffer size exceeded". A string leaves no bytes
  // of an earlier, longer text behind within MaxSize.
  bool CopyDataToAddress(void* Buffer, int32_t MaxSize) const;
  // Converts the value to NewDataType in place (a null value only changes type).
  void Cast(TKDRBaseFieldType NewDataType);

  bool IsNumericDataType() const { return IsNumericFieldType(FDataType); }
  bool IsStringDataType() const { return IsStringFieldType(FDataType); }
  bool IsWideStringDataType() const { return IsWideStringFieldType(FDataType); }
  bool IsBlobDataType() const { return IsBlobFieldType(FDataType); }
  bool IsDateTimeDataType() const { return IsDateTimeFieldType(FDataType); }

  // Length in characters of a string value; -1 for a null value or another type.
  int32_t StrLen() const;
  // A wide string that the ANSI code page holds exactly becomes bftVarchar.
  void TryToReduceWideStringToAnsiString();

  void LoadFromStream(plat::TStream& Stream);
  void SaveToStream(plat::TStream& Stream) const;

  // Negation, arithmetic and comparison (KDRVariantArith.cpp).
  void InvertValue();
  void Add(const TKDRVariant& Value);
  void Sub(const TKDRVariant& Value);
  void Mul(const TKDRVariant& Value);
  void Division(const TKDRVariant& Value);
  TKDRCompareResult Compare(const TKDRVariant& Value, bool TrueFalseNullLogic, bool CaseInsensitive,
                            bool PartialKey) const;

  TKDRBaseFieldType GetDataType() const { return FDataType; }
  // On a null value only the type changes; otherwise Cast, and a value that
  // cannot be cast becomes null of the new type.
  void SetDataType(TKDRBaseFieldType Value);
  int32_t GetDataSize() const { return FDataSize; }
  bool GetIsNull() const { return FIsNull != 0 || FPData == nullptr; }
  uint8_t* GetPData() const { return FPData; }
  bool GetIsDataLinked() const { return FIsDataLinked; }

  // Typed readers fail with 30016 "Value is Null" on a null value, except the
  // string readers, which give the empty string. Writers of another type than
  // the value's convert to the value's type; the first writer of a bftUnknown
  // value fixes its type. An empty string leaves the value null.
  int8_t GetAsShortint() const;
  void SetAsShortint(int8_t Value);
  int16_t GetAsSmallint() const;
  void SetAsSmallint(int16_t Value);
  int32_t GetAsInteger() const;
  void SetAsInteger(int32_t Value);
  int64_t GetAsInt64() const;
  void SetAsInt64(int64_t Value);
  uint8_t GetAsByte() const;
  void SetAsByte(uint8_t Value);
  uint16_t GetAsWord() const;
  void SetAsWord(uint16_t Value);
  uint32_t GetAsCardinal() const;
  void SetAsCardinal(uint32_t Value);
  uint32_t GetAsLongWord() const { return GetAsCardinal(); }
  void SetAsLongWord(uint32_t Value) { SetAsCardinal(Value); }
  float GetAsSingle() const;
  void SetAsSingle(float Value);
  double GetAsDouble() const;
  void SetAsDouble(double Value);
  double GetAsExtended() const;
  void SetAsExtended(double Value);
  plat::AnsiString GetAsAnsiString() const;
  void SetAsAnsiString(plat::AnsiStringView Value);
  std::u16string GetAsWideString() const;
  void SetAsWideString(std::u16string_view Value);
  int32_t GetAsKDRDate() const;
  void SetAsKDRDate(int32_t Value);
  int32_t GetAsKDRTime() const;
  void SetAsKDRTime(int32_t Value);
  TKDRDateTime GetAsKDRDateTime() const;
  void SetAsKDRDateTime(const TKDRDateTime& Value);
  // The platform date-time (days since 1899-12-30) through the engine's forms.
  double GetAsTDate() const;
  void SetAsTDate(double Value);
  double GetAsTTime() const;
  void SetAsTTime(double Value);
  double GetAsTDateTime() const;
  void SetAsTDateTime(double Value);
  bool GetAsBoolean() const;
  void SetAsBoolean(bool Value);
  bool GetAsLogical() const { return GetAsBoolean(); }
  void SetAsLogical(bool Value) { SetAsBoolean(Value); }
  double GetAsCurrency() const;
  void SetAsCurrency(double Value);
  plat::Variant GetAsVariant() const;
  void SetAsVariant(const plat::Variant& Value);

private:
  // Frees an owned buffer and forgets a borrowed one.
  void ReleaseData();
  // Writes Size bytes at Source, a value of type T in its stored form.
  void WriteValue(const void* Source, int32_t Size, TKDRBaseFieldType T);
  // Reads the value as type T into Dest (DestSize bytes), converting when needed.
  void ReadValue(TKDRBaseFieldType T, void* Dest, int32_t DestSize) const;
  template <class V>
  V ReadAs(TKDRBaseFieldType T) const;
  // The data ready to be read as its type: the data itself, or a copy in
  // Scratch when the data is shorter than its type needs or a text lacks its
  // terminator within the data (data set or loaded with an odd size), so that
  // no reader goes past the buffer.
  const void* ReadableData(std::vector<uint8_t>& Scratch) const;

  TKDRBaseFieldType FDataType = bftUnknown;
  int32_t FDataSize = 0;
  uint8_t* FPData = nullptr;
  bool FIsDataLinked = false;
  uint8_t FIsNull = 255;
};

}  // namespace kdr
