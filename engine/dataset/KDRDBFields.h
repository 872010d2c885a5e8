// Field objects of our data-access framework: one object per column of an
// open dataset, reading and writing the column of the dataset's current
// record buffer through the dataset's GetFieldData and SetFieldData, with the
// typed accessors (AsString, AsInteger, ...), null handling and the
// conversion errors. A field keeps no value of its own: the dataset decides
// which record buffer a read or write touches (by its state).
//
// Native value forms in a record buffer, as the dataset hands them to a field:
//   string, fixed char, GUID  Size ANSI bytes and a terminating 0 (Size + 1)
//   wide string               Size UTF-16 units and a terminating 0 ((Size + 1) * 2)
//   smallint, word            int16 / uint16
//   integer, autoinc          int32
//   largeint                  int64
//   boolean                   int16, 0 false, else true
//   float, currency           double
//   BCD                       int64, the value scaled by 10,000
//   date                      int32 days, day 1 = 0001-01-01
//   time                      int32 milliseconds of the day
//   date-time                 double milliseconds since 0001-01-01 00:00
//   time stamp                int16 year, uint16 month, day, hour, minute,
//                             second, uint32 fraction (milliseconds): 16 bytes
//   bytes                     Size bytes
//   var bytes                 uint16 length, then Size bytes
//   BLOB, memo, wide memo     no bytes: the value moves through a BLOB stream
// Multi-byte numbers are in the machine's order (little-endian).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/dataset/KDRDBComponent.h"
#include "platform/Currency.h"
#include "platform/DateTime.h"
#include "platform/FieldTypes.h"
#include "platform/Streams.h"
#include "platform/Variant.h"

namespace plat {

class TDataSet;
class TField;

enum class TFieldKind : uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

enum class TBlobStreamMode : uint8_t { bmRead, bmWrite, bmReadWrite };

using TFieldNotifyEvent = std::function<void(TField* Sender)>;

// The time-stamp form of ftTimeStamp fields.
struct TSQLTimeStamp {
  int16_t Year = 0;
  uint16_t Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  uint32_t Fractions = 0;  // milliseconds
  friend bool operator==(const TSQLTimeStamp&, const TSQLTimeStamp&) = default;
};
TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime Value);
TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& Value);

// Days between 0001-01-01 (day 1) and the date-time origin 1899-12-30.
inline constexpr int32_t DateDelta = 693594;

class TField {
public:
  TField(TFieldType DataType, int32_t DataSize);
  virtual ~TField();
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  // Identity and layout.
  const std::string& GetFieldName() const { return FFieldName; }
  void SetFieldName(const std::string& Value);
  // The display label when one is set, else the field name.
  const std::string& GetDisplayName() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
  void SetDisplayLabel(const std::string& Value) { FDisplayLabel = Value; }
  TFieldType GetDataType() const { return FDataType; }
  int32_t GetSize() const { return FSize; }
  // The size of a sized type (string, bytes); other types refuse a size.
  virtual void SetSize(int32_t Value);
  // Bytes of the native form in a record buffer.
  int32_t GetDataSize() const { return FDataSize; }
  int32_t GetFieldNo() const { return FFieldNo; }  // 1-based number in the field definitions, 0 for calculated
  void SetFieldNo(int32_t Value) { FFieldNo = Value; }
  int32_t GetOffset() const { return FOffset; }  // place in the calculated area
  void SetOffset(int32_t Value) { FOffset = Value; }
  TFieldKind GetFieldKind() const { return FFieldKind; }
  void SetFieldKind(TFieldKind Value);
  bool IsCalculated() const { return FFieldKind == TFieldKind::fkCalculated || FFieldKind == TFieldKind::fkLookup; }
  bool GetRequired() const { return FRequired; }
  void SetRequired(bool Value) { FRequired = Value; }
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value) { FVisible = Value; }
  virtual bool IsBlob() const { return false; }

  // The dataset the field belongs to (not owned: the dataset's field list owns the field).
  TDataSet* GetDataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* Value) { FDataSet = Value; }

  // Lookup fields: the value of LookupResultField in LookupDataSet where
  // LookupKeyFields equal this dataset's KeyFields.
  TDataSet* LookupDataSet = nullptr;  // not owned
  std::string KeyFields, LookupKeyFields, LookupResultField;

  // Events.
  TFieldNotifyEvent OnChange;
  TFieldNotifyEvent OnValidate;

  // The native form of the value in the dataset's state buffer; false when null.
  // Buffer may be nil to ask only for the null state.
  bool GetData(void* Buffer) const;
  // Stores the native form (nil stores null) into the state buffer.
  void SetData(const void* Buffer);

  bool IsNull() const;
  void Clear() { SetData(nullptr); }
  // The modified flag of BLOB fields, set when a BLOB stream wrote into the field.
  bool GetModified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }

  // Typed access. Reading a null value gives the type's zero ("" for text);
  // a type the field cannot convert raises "Cannot access field '%s' as type %s".
  virtual std::string GetAsString() const;
  virtual void SetAsString(const std::string& Value);
  virtual std::u16string GetAsWideString() const;
  virtual void SetAsWideString(const std::u16string& Value);
  virtual int32_t GetAsInteger() const;
  virtual void SetAsInteger(int32_t Value);
  virtual int64_t GetAsLargeInt() const;
  virtual void SetAsLargeInt(int64_t Value);
  virtual double GetAsFloat() const;
  virtual void SetAsFloat(double Value);
  virtual Currency GetAsCurrency() const;
  virtual void SetAsCurrency(Currency Value);
  virtual bool GetAsBoolean() const;
  virtual void SetAsBoolean(bool Value);
  virtual TDateTime GetAsDateTime() const;
  virtual void SetAsDateTime(TDateTime Value);
  virtual TBytes GetAsBytes() const;
  virtual void SetAsBytes(const TBytes& Value);
  // The value as a variant: Null when null, else of the field's natural kind.
  virtual Variant GetAsVariant() const;
  // Null and empty clear the field; other kinds convert to the field's type.
  virtual void SetAsVariant(const Variant& Value);
  Variant GetValue() const { return GetAsVariant(); }
  void SetValue(const Variant& Value) { SetAsVariant(Value); }

  // Copies the value of another field through the variant form (BLOB fields
  // override it to copy their content).
  virtual void Assign(const TField& Source);

  // Called by the dataset after a change of the field's value.
  void Change();
  // Called by SetData before a value is stored: runs OnValidate.
  void Validate(const void* Buffer);

protected:
  [[noreturn]] void AccessError(const std::string& TypeName) const;
  [[noreturn]] void RangeError(double Value, double Min, double Max) const;
  // The native form read into a buffer of the field's data size; false when null.
  bool ReadNative(std::vector<uint8_t>& Buffer) const;
  void WriteNative(const void* Buffer) { SetData(Buffer); }
  void SetDataSize(int32_t Value) { FDataSize = Value; }
  void CheckCanWrite();

  int32_t FSize = 0;

private:
  TDataSet* FDataSet = nullptr;  // not owned
  std::string FFieldName;
  std::string FDisplayLabel;
  TFieldType FDataType;
  int32_t FDataSize;
  int32_t FFieldNo = 0;
  int32_t FOffset = 0;
  TFieldKind FFieldKind = TFieldKind::fkData;
  bool FRequired = false;
  bool FReadOnly = false;
  bool FVisible = true;
  bool FModified = false;
  bool FValidating = false;
};

// ANSI text (string, fixed char); Size is the number of characters.
class TStringField : public TField {
public:
  explicit TStringField(TFieldType DataType = ftString, int32_t Size = 20);
  void SetSize(int32_t Value) override;
  std::string GetAsString() const override;
  void SetAsString(const std::string& Value) override;
  std::u16string GetAsWideString() const override;
  void SetAsWideString(const std::u16string& Value) override;
  int32_t GetAsInteger() const override;
  void SetAsInteger(int32_t Value) override;
  int64_t GetAsLargeInt() const override;
  void SetAsLargeInt(int64_t Value) override;
  double GetAsFloat() const override;
  void SetAsFloat(double Value) override;
  bool GetAsBoolean() const override;
  void SetAsBoolean(bool Value) override;
  TDateTime GetAsDateTime() const override;
  void SetAsDateTime(TDateTime Value) override;
  Variant GetAsVariant() const override;
  void SetAsVariant(const Variant& Value) override;
  // The raw ANSI bytes.
  AnsiString GetAsAnsiString() const;
  void SetAsAnsiString(AnsiStringView Value);
};

// A GUID in its braced text form, 38 characters.
class TGuidField : public TStringField {
public:
  TGuidField();
};

// UTF-16 text; Size is the number of units.
class TWideStringField : public TField {
public:
  explicit TWideStringField(int32_t Size = 20);
  void SetSize(int32_t Value) override;
  std::string GetAsString() const override;
  void SetAsString(const std::string& Value) override;
  std::u16string GetAsWideString() const override;
  void SetAsWideString(const std::u16string& Value) override;
  int32_t GetAsInteger() const override;
  void SetAsInteger(int32_t Value) override;
  int64_t GetAsLargeInt() const override;
  void SetAsLargeInt(int64_t Value) override;
  double GetAsFloat() const override;
  void SetAsFloat(double Value) override;
  bool GetAsBoolean() const override;
  void SetAsBoolean(bool Value) override;
  TDateTime GetAsDateTime() const override;
  void SetAsDateTime(TDateTime Value) override;
  Variant GetAsVariant() const override;
  void SetAsVariant(const Variant& Value) override;
};

// Integers up to 32 bits: smallint, integer, word, autoinc.
class TIntegerField : public TField {
public:
  explicit TIntegerField(TFieldType DataType = ftInteger);
  int64_t GetMinValue() const { return FMinRange; }
  int64_t GetMaxValue() const { return FMaxRange; }
  std::string GetAsString() const override;
  void SetAsString(const std::string& Value) override;
  int32_t GetAsInteger() const override;
  void SetAsInteger(int32_t Value) override;
  int64_t GetAsLargeInt() const override;
  void SetAsLargeInt(int64_t Value) override;
  double GetAsFloat() const override;
  void SetAsFloat(double Value) override;
  Currency GetAsCurrency() const override;
  void SetAsCurrency(Currency Value) override;
  bool GetAsBoolean() const override;
  void SetAsBoolean(bool Value) override;
  Variant GetAsVariant() const override;
  void SetAsVariant(const Variant& Value) override;

private:
  bool ReadValue(int64_t& Value) const;
  void WriteValue(int64_t Value);
  int64_t FMinRange;
  int64_t FMaxRange;
};

class TSmallintField : public TIntegerField {
public:
  TSmallintField() : TIntegerField(ftSmallint) {}
};
class TWordField : public TIntegerField {
public:
  TWordField() : TIntegerField(ftWord) {}
};
class TAutoIncField : public TIntegerField {
public:
  TAutoIncField() : TIntegerField(ftAutoInc) {}
};

class TLargeintField : public TField {
public:
  TLargeintField();
  std::string GetAsString() const override;
  void SetAsString(const std::string& Value) override;
  int32_t GetAsInteger() const override;
  void SetAsInteger(int32_t Value) override;
  int64_t GetAsLargeInt() const override;
  void SetAsLargeInt(int64_t Value) override;
  double GetAsFloat() const override;
  void SetAsFloat(double Value) override;
  bool GetAsBoolean() const override;
  void SetAsBoolean(bool Value) override;
  Variant GetAsVariant() const override;
  void SetAsVariant(const Variant& Value) override;
};

class TBooleanField : public TField {
public:
  TBooleanField();
  std::string GetAsString() const override;  // "True" / "False"
  void SetAsString(const std::string& Value) override;
  bool GetAsBoolean() const override;
  void SetAsBoolean(bool Value) override;
  int32_t GetAsInteger() const override;
  void SetAsInteger(int32_t Value) override;
  Variant GetAsVariant() const override;
  void SetAsVariant(const Variant& Value) override;
};

// Double values (float and currency); a BCD field keeps a scaled currency value.
class TFloatField : public TField {
public:
  explicit TFloatField(TFieldType DataType = ftFloat);
  std::string GetAsString() const override;
  void SetAsString(const std::string& Value) override;
  int32_t GetAsInteger() const override;
  void SetAsInteger(int32_t Value) override;
  int64_t GetAsLargeInt() const override;
  void SetAsLargeInt(int64_t Value) override;
  double GetAsFloat() const override;
  void SetAsFloat(double Value) override;
  Currency GetAsCurrency() const override;
  void SetAsCurrency(Currency Value) override;
  Variant GetAsVariant() const override;
  void SetAsVariant(const Variant& Value) override;
};
class TCurrencyField : public TFloatField {
public:
  TCurrencyField() : TFloatField(ftCurrency) {}
};
class TBCDField : public TFloatField {
public:
  TBCDField() : TFloatField(ftBCD) {}
};

// Date, time and date-time; the platform value is a TDateTime.
class TDateTimeField : public TField {
public:
  explicit TDateTimeField(TFieldType DataType = ftDateTime);
  std::string GetAsString() const override;
  void SetAsString(const std::string& Value) override;
  double GetAsFloat() const override;
  void SetAsFloat(double Value) override;
  TDateTime GetAsDateTime() const override;
  void SetAsDateTime(TDateTime Value) override;
  Variant GetAsVariant() const override;
  void SetAsVariant(const Variant& Value) override;
};
class TDateField : public TDateTimeField {
public:
  TDateField() : TDateTimeField(ftDate) {}
};
class TTimeField : public TDateTimeField {
public:
  TTimeField() : TDateTimeField(ftTime) {}
};
class TSQLTimeStampField : public TDateTimeField {
public:
  TSQLTimeStampField() : TDateTimeField(ftTimeStamp) {}
};

// Fixed-size and variable-size byte strings.
class TBytesField : public TField {
public:
  explicit TBytesField(TFieldType DataType = ftBytes, int32_t Size = 16);
  void SetSize(int32_t Value) override;
  std::string GetAsString() const override;  // the bytes as they are
  void SetAsString(const std::string& Value) override;
  TBytes GetAsBytes() const override;
  void SetAsBytes(const TBytes& Value) override;
  Variant GetAsVariant() const override;  // an array of byte values
  void SetAsVariant(const Variant& Value) override;
};
class TVarBytesField : public TBytesField {
public:
  TVarBytesField() : TBytesField(ftVarBytes) {}
};

// BLOB, graphic, memo, formatted memo and wide memo fields: the value moves
// through the dataset's BLOB stream, whole for the accessors and in blocks
// for LoadFromStream and SaveToStream.
class TBlobField : public TField {
public:
  explicit TBlobField(TFieldType DataType = ftBlob);
  bool IsBlob() const override { return true; }
  void SetSize(int32_t Value) override { FSize = Value; }
  // Size of the value in bytes.
  int64_t GetBlobSize() const;
  std::string GetAsString() const override;  // BLOB: the bytes; memo: ANSI text as UTF-8
  void SetAsString(const std::string& Value) override;
  std::u16string GetAsWideString() const override;
  void SetAsWideString(const std::u16string& Value) override;
  TBytes GetAsBytes() const override;
  void SetAsBytes(const TBytes& Value) override;
  Variant GetAsVariant() const override;
  void SetAsVariant(const Variant& Value) override;
  void Assign(const TField& Source) override;
  // Block-wise copies from and to a stream.
  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream) const;
  bool IsWide() const { return GetDataType() == ftWideMemo; }
  bool IsMemo() const { return GetDataType() == ftMemo || GetDataType() == ftFmtMemo || IsWide(); }

  // The block size of the stream copies.
  static constexpr int32_t CopyBlockSize = 64 * 1024;

private:
  TBytes ReadAll() const;
  void WriteAll(const void* Data, size_t Size);
};
class TMemoField : public TBlobField {
public:
  TMemoField() : TBlobField(ftMemo) {}
};
class TWideMemoField : public TBlobField {
public:
  TWideMemoField() : TBlobField(ftWideMemo) {}
};
class TGraphicField : public TBlobField {
public:
  TGraphicField() : TBlobField(ftGraphic) {}
};

// The field class of a field type: a new field object, or nil for the types
// that have no field class here.
std::unique_ptr<TField> CreateFieldOfType(TFieldType DataType);
// Whether DataType has a field class.
bool HasFieldClass(TFieldType DataType);
// The name of a field type in messages ("String", "Integer", ...).
std::string FieldTypeName(TFieldType DataType);

// The fields of a dataset, in column order, owned; found by name without case
// through a map kept beside the list.
class TFields {
public:
  explicit TFields(TDataSet* DataSet) : FDataSet(DataSet) {}
  TFields(const TFields&) = delete;
  TFields& operator=(const TFields&) = delete;

  int32_t GetCount() const { return int32_t(FList.size()); }
  TField* GetField(int32_t Index) const { return FList.at(size_t(Index)).get(); }
  TField* operator[](int32_t Index) const { return GetField(Index); }
  // Adds the field to the end; a second field of the same name raises
  // "Duplicate field name '%s'".
  TField* Add(std::unique_ptr<TField> Field);
  // Removes and frees the field.
  void Remove(TField* Field);
  void Clear();
  int32_t IndexOf(const TField* Field) const;
  // The field of that name (without case), nil when none.
  TField* FindField(const std::string& FieldName) const;
  // The same, raising "Field '%s' not found".
  TField* FieldByName(const std::string& FieldName) const;
  // The data field with FieldNo (1-based), nil when none.
  TField* FindFieldByNumber(int32_t FieldNo) const;
  // Keeps the name map up to date after a field was renamed.
  void Renamed(TField* Field, const std::string& OldName);

private:
  static std::u16string Key(const std::string& Name);

  TDataSet* FDataSet;  // back-pointer: the dataset that owns this list
  std::vector<std::unique_ptr<TField>> FList;
  std::unordered_map<std::u16string, TField*> FByName;
};

}  // namespace plat
