// Schema definitions of a table: the root definition (name and object id), the
// index definition with its columns and the constraint definitions (NOT NULL,
// CHECK, UNIQUE, PRIMARY KEY). Each copies itself from another definition of
// its class (Assign) and writes itself to and reads itself from a stream; the
// definition lists store these stream forms in every note base file.
//
// Stream forms (little-endian; a flag byte is written as held, 0 false, any
// other value true):
//
// Head of every definition:
//   1 byte   n, length of Name
//   n bytes  Name (ANSI)
//   4 bytes  ObjectID (int32)
//
// Field definition, after the head:
//   1 byte   BaseFieldType
//   1 byte   AdvancedFieldType
//   4 bytes  FieldSize (int32)
//   only for a BLOB base type (bftBlob, bftClob, bftWideClob):
//     1 byte   BLOBCompressionAlgorithm
//     1 byte   BLOBCompressionMode
//     4 bytes  BLOBBlockSize (int32)
//   8 bytes  AutoincIncrement (int64)
//   8 bytes  AutoincInitialValue (int64)
//   8 bytes  AutoincMinValue (int64)
//   8 bytes  AutoincMaxValue (int64)
//   1 byte   AutoincCycled flag
//   2 or more bytes  DefaultValue in the value's stream form (KDRVariant.h)
//
// Index column (no head):
//   1 byte   n, length of FieldName in ANSI
//   n bytes  FieldName (ANSI)
//   1 byte   Descending flag
//   1 byte   CaseInsensitive flag
//   4 bytes  MaxIndexedSize (int32)
//
// Index definition, after the head:
//   1 byte   IndexType
//   1 byte   Unique flag
//   1 byte   Primary flag
//   4 bytes  c, column count (int32)
//   4 bytes  RootPageNo (int32)
//   c index columns as above
//
// NOT NULL constraint, after the head (CHECK: the same, then MinValue and
// MaxValue in the value's stream form):
//   4 bytes  TableSchemaObjectID
//   4 bytes  TableObjectID
//   4 bytes  ColumnObjectID
//   1 byte   n + 1 for TableSchemaName, then its length byte n and n characters
//   1 byte   n + 1 for TableName, then its length byte and characters
//   1 byte   n + 1 for ColumnName, then its length byte and characters
//
// UNIQUE and PRIMARY KEY constraints, after the head:
//   4 bytes  TableSchemaObjectID
//   4 bytes  TableObjectID
//   4 bytes  IndexObjectID
//   4 bytes  n + 1 (int32) for TableSchemaName, then its length byte and characters
//   4 bytes  n + 1 (int32) for TableName, then its length byte and characters
//   4 bytes  n + 1 (int32) for IndexName, then its length byte and characters
//   4 bytes  k, column count (int32)
//   k times: 4 bytes ColumnObjectID, 4 bytes n + 1 (int32), length byte and
//            n characters of ColumnName
//
// Names held as short strings keep at most 255 ANSI characters; setting a
// longer one keeps its first 255.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/codecs/KDRCompression.h"
#include "engine/foundation/KDRTypes.h"
#include "engine/foundation/KDRVariant.h"
#include "platform/AnsiText.h"
#include "platform/Streams.h"

namespace kdr {

class TKDRBaseExpression;

// The most characters a short string holds.
inline constexpr size_t KDRShortStringMaxLength = 255;

// UTF-8 text as a short string: converted to the ANSI code page and cut to
// 255 characters.
plat::AnsiString KDRToShortString(std::string_view Text);
// UTF-8 text cut to its first 255 UTF-16 characters.
std::string KDRCutTo255(std::string_view Text);
// The byte held for a flag set from a truth value: 255 for true, 0 for false.
constexpr uint8_t KDRFlagByte(bool Value) { return Value ? 255 : 0; }

// Names of tables, fields, indexes and session objects are compared without
// regard to case: two names are the same when their upper-case forms (the
// engine's case mapping of their wide text) are equal. The key of a name is
// that upper-case form.
std::u16string KDRNameKey(std::string_view Name);
std::u16string KDRNameKey(plat::AnsiStringView Name);

// Base of every definition: name and object id, and the schema it belongs to.
class TKDRMetaObjectDef {
public:
  // Empty name, ObjectID -1, empty schema name, SchemaID -1.
  TKDRMetaObjectDef();
  virtual ~TKDRMetaObjectDef();
  TKDRMetaObjectDef(const TKDRMetaObjectDef&) = delete;
  TKDRMetaObjectDef& operator=(const TKDRMetaObjectDef&) = delete;

  // Copies Name, ObjectID, SchemaName and SchemaID.
  virtual void Assign(const TKDRMetaObjectDef& Source);
  // Read and write the head of the definition (name and object id).
  virtual void LoadFromStream(plat::TStream& Stream);
  virtual void SaveToStream(plat::TStream& Stream) const;

  std::string GetName() const { return plat::AnsiToUtf8(FName); }
  void SetName(std::string_view Value) { FName = KDRToShortString(Value); }
  const plat::AnsiString& GetAnsiName() const { return FName; }
  void SetAnsiName(plat::AnsiStringView Value) { FName = Value.substr(0, KDRShortStringMaxLength); }
  int32_t GetObjectID() const { return FObjectID; }
  void SetObjectID(int32_t Value) { FObjectID = Value; }
  const std::string& GetSchemaName() const { return FSchemaName; }
  void SetSchemaName(std::string Value) { FSchemaName = std::move(Value); }
  int32_t GetSchemaID() const { return FSchemaID; }
  void SetSchemaID(int32_t Value) { FSchemaID = Value; }

protected:
  // For the classes that start with ObjectID 0 and SchemaID 0 instead of -1.
  struct ZeroIds {};
  explicit TKDRMetaObjectDef(ZeroIds);

  plat::AnsiString FName;  // short string
  int32_t FObjectID;
  std::string FSchemaName;  // never streamed
  int32_t FSchemaID;        // never streamed
};

// One field of a table.
class TKDRFieldDef : public TKDRMetaObjectDef {
public:
  // Name empty, ObjectID -1, types unknown, sizes and offsets 0, a null
  // default, no BLOB compression with blocks of 102,400 bytes, autoincrement
  // step 1 from 0 with the largest int64 as maximum, not cycled.
  TKDRFieldDef();
  ~TKDRFieldDef() override;

  // Source must be a TKDRFieldDef (else plat::EInvalidCast). Copies all but
  // FieldNoReference; the default value gets a buffer of its own and the
  // default expression is rebuilt from it.
  void Assign(const TKDRMetaObjectDef& Source) override;
  // Loading sets the default to null of the loaded base type before reading
  // it, keeps the BLOB settings the object had for a non-BLOB type, then
  // rebuilds the default expression and the data sizes. Offsets are not
  // stored; the owning list sets them.
  void LoadFromStream(plat::TStream& Stream) override;
  void SaveToStream(plat::TStream& Stream) const override;

  // Sets the advanced type and derives the base type; a type without a base
  // type fails with 30007 "Unsupported data type '%s'" (the old size stays).
  // Else stores FieldSize and derives the data sizes.
  void SetFieldDefDataType(TKDRAdvancedFieldType AdvancedFieldType, int32_t FieldSize);
  // Sets the base type and derives the advanced type; a type without one
  // fails with 30008 "Unsupported data type '%s'" (the old size stays). Else
  // stores FieldSize and derives the data sizes.
  void SetFieldDefDataType(TKDRBaseFieldType BaseFieldType, int32_t FieldSize);
  // MemoryDataSize = GetDataTypeSize of the base type and size; DiskDataSize
  // is 6 for a BLOB base type (the stored BLOB reference), else the same.
  void RecalcDataSizes();
  // Drops the default expression and, when the expression layer calls the
  // default computed (IsComputedDefaultValue), parses the default's text into
  // a new one.
  void RebuildDefaultValueExpr();

  TKDRBaseFieldType GetBaseFieldType() const { return FBaseFieldType; }
  void SetBaseFieldType(TKDRBaseFieldType Value) { FBaseFieldType = Value; }
  TKDRAdvancedFieldType GetAdvancedFieldType() const { return FAdvancedFieldType; }
  void SetAdvancedFieldType(TKDRAdvancedFieldType Value) { FAdvancedFieldType = Value; }
  int32_t GetFieldSize() const { return FFieldSize; }
  void SetFieldSize(int32_t Value) { FFieldSize = Value; }
  int32_t GetDiskDataSize() const { return FDiskDataSize; }
  void SetDiskDataSize(int32_t Value) { FDiskDataSize = Value; }
  int32_t GetMemoryDataSize() const { return FMemoryDataSize; }
  void SetMemoryDataSize(int32_t Value) { FMemoryDataSize = Value; }
  int32_t GetDiskOffset() const { return FDiskOffset; }
  void SetDiskOffset(int32_t Value) { FDiskOffset = Value; }
  int32_t GetMemoryOffset() const { return FMemoryOffset; }
  void SetMemoryOffset(int32_t Value) { FMemoryOffset = Value; }
  int32_t GetFieldNoReference() const { return FFieldNoReference; }
  void SetFieldNoReference(int32_t Value) { FFieldNoReference = Value; }
  // The default value, owned by the definition; null means no default.
  TKDRVariant* GetDefaultValue() const { return FDefaultValue.get(); }
  // The parsed default expression of a computed default; nil otherwise.
  TKDRBaseExpression* GetDefaultValueExpr() const { return FDefaultValueExpr.get(); }
  TKDRCompressionAlgorithm GetBLOBCompressionAlgorithm() const { return FBLOBCompressionAlgorithm; }
  void SetBLOBCompressionAlgorithm(TKDRCompressionAlgorithm Value) { FBLOBCompressionAlgorithm = Value; }
  uint8_t GetBLOBCompressionMode() const { return FBLOBCompressionMode; }
  void SetBLOBCompressionMode(uint8_t Value) { FBLOBCompressionMode = Value; }
  int32_t GetBLOBBlockSize() const { return FBLOBBlockSize; }
  void SetBLOBBlockSize(int32_t Value) { FBLOBBlockSize = Value; }
  int64_t GetAutoincIncrement() const { return FAutoincIncrement; }
  void SetAutoincIncrement(int64_t Value) { FAutoincIncrement = Value; }
  int64_t GetAutoincInitialValue() const { return FAutoincInitialValue; }
  void SetAutoincInitialValue(int64_t Value) { FAutoincInitialValue = Value; }
  int64_t GetAutoincMinValue() const { return FAutoincMinValue; }
  void SetAutoincMinValue(int64_t Value) { FAutoincMinValue = Value; }
  int64_t GetAutoincMaxValue() const { return FAutoincMaxValue; }
  void SetAutoincMaxValue(int64_t Value) { FAutoincMaxValue = Value; }
  bool GetAutoincCycled() const { return FAutoincCycled != 0; }
  void SetAutoincCycled(bool Value) { FAutoincCycled = KDRFlagByte(Value); }

  TKDRBaseFieldType FBaseFieldType = bftUnknown;              // byte, kept as read
  TKDRAdvancedFieldType FAdvancedFieldType = aftUnknown;      // byte, kept as read
  int32_t FFieldSize = 0;
  int32_t FDiskDataSize = 0;
  int32_t FMemoryDataSize = 0;
  int32_t FDiskOffset = 0;
  int32_t FMemoryOffset = 0;
  int32_t FFieldNoReference = 0;  // in a cursor's visible field list: the table's field number
  std::unique_ptr<TKDRVariant> FDefaultValue;
  std::unique_ptr<TKDRBaseExpression> FDefaultValueExpr;
  TKDRCompressionAlgorithm FBLOBCompressionAlgorithm = acaNone;  // byte, kept as read
  uint8_t FBLOBCompressionMode = 0;
  int32_t FBLOBBlockSize = 102400;
  int64_t FAutoincIncrement = 1;
  int64_t FAutoincInitialValue = 0;
  int64_t FAutoincMinValue = 0;
  int64_t FAutoincMaxValue = std::numeric_limits<int64_t>::max();
  uint8_t FAutoincCycled = 0;  // flag byte, kept as read
};

// One column of an index.
class TKDRIndexColumn {
public:
  TKDRIndexColumn() = default;

  // The stream form of the header comment. A field name longer than 255 ANSI
  // characters cannot be stored and fails with 10354.
  void LoadFromStream(plat::TStream& Stream);
  void SaveToStream(plat::TStream& Stream) const;

  const std::string& GetFieldName() const { return FFieldName; }
  void SetFieldName(std::string Value) { FFieldName = std::move(Value); }
  bool GetDescending() const { return FDescending != 0; }
  void SetDescending(bool Value) { FDescending = KDRFlagByte(Value); }
  bool GetCaseInsensitive() const { return FCaseInsensitive != 0; }
  void SetCaseInsensitive(bool Value) { FCaseInsensitive = KDRFlagByte(Value); }
  int32_t GetMaxIndexedSize() const { return FMaxIndexedSize; }
  void SetMaxIndexedSize(int32_t Value) { FMaxIndexedSize = Value; }

  std::string FFieldName;
  uint8_t FDescending = 0;       // flag byte, kept as read
  uint8_t FCaseInsensitive = 0;  // flag byte, kept as read
  int32_t FMaxIndexedSize = 0;
};

// Kind of index; only itBTree is built.
enum TKDRIndexType : uint8_t { itBTree = 0, itAnotherOne = 1 };

class TKDRIndexDef : public TKDRMetaObjectDef {
public:
  // Empty name, ObjectID 0, SchemaID 0, no columns, RootPageNo -1, SessionID -1.
  TKDRIndexDef();
  ~TKDRIndexDef() override;

  // Source must be a TKDRIndexDef (else plat::EInvalidCast).
  void Assign(const TKDRMetaObjectDef& Source) override;
  // Loading always gives Temporary false; SessionID, TableState and
  // NeedRebuild keep their values.
  void LoadFromStream(plat::TStream& Stream) override;
  void SaveToStream(plat::TStream& Stream) const override;

  int32_t GetColumnCount() const { return static_cast<int32_t>(FIndexColumns.size()); }
  // Grows with new columns or frees the columns beyond Value.
  void SetColumnCount(int32_t Value);
  // The column at Index (outside: plat::EListError).
  TKDRIndexColumn* GetIndexColumn(int32_t Index) const;

  // Replaces the columns from three parallel lists: the field names, "DESC"
  // for a descending column and "NO_CASE" for a case-insensitive one (exact
  // texts; anything else gives false). Lists of other lengths fail with 10278
  // (AscDescList) or 10279 (CaseSensitivityList) and change nothing.
  void AssignByNames(const std::vector<std::string>& FieldNames, const std::vector<std::string>& AscDescList,
                     const std::vector<std::string>& CaseSensitivityList);

  TKDRIndexType GetIndexType() const { return FIndexType; }
  void SetIndexType(TKDRIndexType Value) { FIndexType = Value; }
  bool GetUnique() const { return FUnique != 0; }
  void SetUnique(bool Value) { FUnique = KDRFlagByte(Value); }
  bool GetPrimary() const { return FPrimary != 0; }
  void SetPrimary(bool Value) { FPrimary = KDRFlagByte(Value); }
  int32_t GetRootPageNo() const { return FRootPageNo; }
  void SetRootPageNo(int32_t Value) { FRootPageNo = Value; }
  bool GetTemporary() const { return FTemporary != 0; }
  void SetTemporary(bool Value) { FTemporary = KDRFlagByte(Value); }
  int32_t GetSessionID() const { return FSessionID; }
  void SetSessionID(int32_t Value) { FSessionID = Value; }
  int32_t GetTableState() const { return FTableState; }
  void SetTableState(int32_t Value) { FTableState = Value; }
  bool GetNeedRebuild() const { return FNeedRebuild != 0; }
  void SetNeedRebuild(bool Value) { FNeedRebuild = KDRFlagByte(Value); }

  TKDRIndexType FIndexType = itBTree;  // byte, kept as read
  std::vector<std::unique_ptr<TKDRIndexColumn>> FIndexColumns;
  uint8_t FUnique = 0;   // flag byte, kept as read
  uint8_t FPrimary = 0;  // flag byte, kept as read
  int32_t FRootPageNo = -1;
  uint8_t FTemporary = 0;  // never streamed
  int32_t FSessionID = -1;
  int32_t FTableState = 0;
  uint8_t FNeedRebuild = 0;
};

enum TKDRConstraintType : uint8_t { ctPK = 0, ctFK = 1, ctUnique = 2, ctNotNull = 3, ctCheck = 4 };

// Base of the constraint definitions.
class TKDRConstraintDef : public TKDRMetaObjectDef {
public:
  // Copies the base part and the constraint type.
  void Assign(const TKDRMetaObjectDef& Source) override;

  TKDRConstraintType GetConstraintType() const { return FConstraintType; }

  TKDRConstraintType FConstraintType;

protected:
  TKDRConstraintDef(TKDRConstraintType ConstraintType);
  TKDRConstraintDef(TKDRConstraintType ConstraintType, ZeroIds);
};

// The part that NOT NULL and CHECK share: the table and the column they
// constrain. Names of 255 characters do not fit the one-byte counts of the
// stored form and fail with the count's write code; names of up to 254
// characters round-trip.
class TKDRColumnConstraintDef : public TKDRConstraintDef {
public:
  // Column name and table name (each cut to 255 characters) and the schema
  // name, cut to 255 characters, as SchemaName; TableSchemaName stays.
  void SetNames(std::string_view ColumnName, std::string_view TableName, std::string_view SchemaName);

  std::string GetTableSchemaName() const { return plat::AnsiToUtf8(FTableSchemaName); }
  void SetTableSchemaName(std::string_view Value) { FTableSchemaName = KDRToShortString(Value); }
  std::string GetTableName() const { return plat::AnsiToUtf8(FTableName); }
  void SetTableName(std::string_view Value) { FTableName = KDRToShortString(Value); }
  std::string GetColumnName() const { return plat::AnsiToUtf8(FColumnName); }
  void SetColumnName(std::string_view Value) { FColumnName = KDRToShortString(Value); }

  plat::AnsiString FTableSchemaName;  // short string
  int32_t FTableSchemaObjectID = 0;
  plat::AnsiString FTableName;  // short string
  int32_t FTableObjectID = 0;
  plat::AnsiString FColumnName;  // short string
  int32_t FColumnObjectID = 0;

  // The native codes of one stored form, {write, read} per item.
  struct TStreamCodes {
    int32_t SchemaObjectID[2], TableObjectID[2], ColumnObjectID[2];
    int32_t SchemaCount[2], SchemaName[2], TableCount[2], TableName[2], ColumnCount[2], ColumnName[2];
  };

protected:
  // ObjectID 0 and SchemaID 0.
  explicit TKDRColumnConstraintDef(TKDRConstraintType ConstraintType);
  // Base part, type, the three names and the three ids.
  void AssignColumnPart(const TKDRColumnConstraintDef& Source);
  // Head, then the three ids and the three names.
  void LoadColumnPart(plat::TStream& Stream, const TStreamCodes& Codes);
  void SaveColumnPart(plat::TStream& Stream, const TStreamCodes& Codes) const;
};

// NOT NULL on one column. A new one has ObjectID 0 and SchemaID 0.
class TKDRConstraintDefNotNull : public TKDRColumnConstraintDef {
public:
  TKDRConstraintDefNotNull();

  // Source must be a TKDRConstraintDefNotNull (else plat::EInvalidCast).
  void Assign(const TKDRMetaObjectDef& Source) override;
  void LoadFromStream(plat::TStream& Stream) override;
  void SaveToStream(plat::TStream& Stream) const override;
};

// CHECK on one column: bounds for its values. A new one has ObjectID 0 and
// SchemaID 0 and two null bounds of type bftUnknown (null = no bound).
class TKDRConstraintDefCheck : public TKDRColumnConstraintDef {
public:
  TKDRConstraintDefCheck();
  ~TKDRConstraintDefCheck() override;

  // Source must be a TKDRConstraintDefCheck (else plat::EInvalidCast); the
  // bounds are copied into buffers of their own.
  void Assign(const TKDRMetaObjectDef& Source) override;
  void LoadFromStream(plat::TStream& Stream) override;
  void SaveToStream(plat::TStream& Stream) const override;

  TKDRVariant* GetMinValue() const { return FMinValue.get(); }
  TKDRVariant* GetMaxValue() const { return FMaxValue.get(); }

  std::unique_ptr<TKDRVariant> FMinValue;
  std::unique_ptr<TKDRVariant> FMaxValue;
};

// One column of a UNIQUE or PRIMARY KEY constraint.
struct TKDRConstraintColumn {
  plat::AnsiString ColumnName;  // short string
  int32_t ColumnObjectID = 0;
};

// UNIQUE over the columns of one index. A new one has ObjectID -1.
class TKDRConstraintDefUnique : public TKDRConstraintDef {
public:
  TKDRConstraintDefUnique();

  // Source must be a TKDRConstraintDefUnique (else plat::EInvalidCast).
  void Assign(const TKDRMetaObjectDef& Source) override;
  void LoadFromStream(plat::TStream& Stream) override;
  void SaveToStream(plat::TStream& Stream) const override;

  std::string GetTableSchemaName() const { return plat::AnsiToUtf8(FTableSchemaName); }
  void SetTableSchemaName(std::string_view Value) { FTableSchemaName = KDRToShortString(Value); }
  std::string GetTableName() const { return plat::AnsiToUtf8(FTableName); }
  void SetTableName(std::string_view Value) { FTableName = KDRToShortString(Value); }
  std::string GetIndexName() const { return plat::AnsiToUtf8(FIndexName); }
  void SetIndexName(std::string_view Value) { FIndexName = KDRToShortString(Value); }

  plat::AnsiString FTableSchemaName;  // short string
  int32_t FTableSchemaObjectID = 0;
  plat::AnsiString FTableName;  // short string
  int32_t FTableObjectID = 0;
  plat::AnsiString FIndexName;  // short string
  int32_t FIndexObjectID = 0;
  std::vector<TKDRConstraintColumn> Columns;

protected:
  explicit TKDRConstraintDefUnique(TKDRConstraintType ConstraintType);
};

// PRIMARY KEY: a UNIQUE constraint of type ctPK, stored in the same form.
class TKDRConstraintDefPrimary : public TKDRConstraintDefUnique {
public:
  TKDRConstraintDefPrimary();
};

}  // namespace kdr
