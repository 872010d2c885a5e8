// The engine's two type codes: the base field type (how a value is held in
// memory, record buffers and keys) and the advanced field type (the declared
// column type), the storage size of each base type, the table of SQL data
// types that ties the type names to both codes and to the platform's dataset
// field types, and the type predicates.
//
// Both enumerations are stored as their byte values in definition and value
// streams; the numbering below is part of the file format.
//
// TKDRDateTime, the stored form of bftDateTime (8 bytes):
//   offset 0, 4 bytes: Date, signed day number (1 January of the year 1 is day 1)
//   offset 4, 4 bytes: Time, signed milliseconds since midnight
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/FieldTypes.h"

namespace kdr {

enum TKDRBaseFieldType : uint8_t {
  bftUnknown = 0,
  bftChar = 1,
  bftWideChar = 2,
  bftVarchar = 3,
  bftWideVarchar = 4,
  bftSignedInt8 = 5,
  bftSignedInt16 = 6,
  bftSignedInt32 = 7,
  bftSignedInt64 = 8,
  bftUnsignedInt8 = 9,
  bftUnsignedInt16 = 10,
  bftUnsignedInt32 = 11,
  bftSingle = 12,
  bftDouble = 13,
  bftExtended = 14,
  bftDate = 15,
  bftTime = 16,
  bftDateTime = 17,
  bftBlob = 18,
  bftClob = 19,
  bftWideClob = 20,
  bftLogical = 21,
  bftCurrency = 22,
  bftBytes = 23,
  bftVarBytes = 24,
  bftBFile = 25,
};

enum TKDRAdvancedFieldType : uint8_t {
  aftUnknown = 0,
  aftChar = 1,
  aftString = 2,
  aftWideChar = 3,
  aftWideString = 4,
  aftShortint = 5,
  aftSmallint = 6,
  aftInteger = 7,
  aftLargeint = 8,
  aftByte = 9,
  aftWord = 10,
  aftCardinal = 11,
  aftAutoInc = 12,
  aftAutoIncShortint = 13,
  aftAutoIncSmallint = 14,
  aftAutoIncInteger = 15,
  aftAutoIncLargeint = 16,
  aftAutoIncByte = 17,
  aftAutoIncWord = 18,
  aftAutoIncCardinal = 19,
  aftSingle = 20,
  aftDouble = 21,
  aftExtended = 22,
  aftBoolean = 23,
  aftCurrency = 24,
  aftDate = 25,
  aftTime = 26,
  aftDateTime = 27,
  aftTimeStamp = 28,
  aftBytes = 29,
  aftVarBytes = 30,
  aftBlob = 31,
  aftGraphic = 32,
  aftMemo = 33,
  aftFormattedMemo = 34,
  aftWideMemo = 35,
  aftGuid = 36,
};

// The engine's date-time: a day number and the milliseconds of that day.
struct TKDRDateTime {
  int32_t Date = 0;
  int32_t Time = 0;
  friend bool operator==(const TKDRDateTime&, const TKDRDateTime&) = default;
};

// One row of the SQL data-type table.
struct TSQLFieldType {
  std::string_view SqlName;
  TKDRAdvancedFieldType AdvancedFieldType;
  TKDRBaseFieldType BaseFieldType;
  plat::TFieldType FieldType;
};

// The SQL data-type table. Every lookup takes the first matching row, so the
// order of the rows decides the results.
inline constexpr std::array<TSQLFieldType, 62> SQLFieldTypes = {{
    {"CHAR", aftChar, bftChar, plat::ftFixedChar},
    {"FIXEDCHAR", aftChar, bftChar, plat::ftFixedChar},
    {"STRING", aftString, bftVarchar, plat::ftString},
    {"VARCHAR", aftString, bftVarchar, plat::ftString},
    {"VARCHAR2", aftString, bftVarchar, plat::ftString},
    {"WIDECHAR", aftWideChar, bftWideChar, plat::ftWideString},
    {"FIXEDWIDECHAR", aftWideChar, bftWideChar, plat::ftWideString},
    {"WIDESTRING", aftWideString, bftWideVarchar, plat::ftWideString},
    {"WIDEVARCHAR", aftWideString, bftWideVarchar, plat::ftWideString},
    {"SMALLINT", aftSmallint, bftSignedInt16, plat::ftSmallint},
    {"SIGNEDINT16", aftSmallint, bftSignedInt16, plat::ftSmallint},
    {"SHORTINT", aftShortint, bftSignedInt8, plat::ftSmallint},
    {"SIGNEDINT8", aftShortint, bftSignedInt8, plat::ftSmallint},
    {"INTEGER", aftInteger, bftSignedInt32, plat::ftInteger},
    {"SIGNEDINT32", aftInteger, bftSignedInt32, plat::ftInteger},
    {"LARGEINT", aftLargeint, bftSignedInt64, plat::ftLargeint},
    {"INT64", aftLargeint, bftSignedInt64, plat::ftLargeint},
    {"SIGNEDINT64", aftLargeint, bftSignedInt64, plat::ftLargeint},
    {"WORD", aftWord, bftUnsignedInt16, plat::ftWord},
    {"UNSIGNEDINT16", aftWord, bftUnsignedInt16, plat::ftWord},
    {"BYTE", aftByte, bftUnsignedInt8, plat::ftWord},
    {"UNSIGNEDINT8", aftByte, bftUnsignedInt8, plat::ftWord},
    {"CARDINAL", aftCardinal, bftUnsignedInt32, plat::ftLargeint},
    {"UNSIGNEDINT32", aftCardinal, bftUnsignedInt32, plat::ftLargeint},
    {"AUTOINC", aftAutoInc, bftSignedInt32, plat::ftAutoInc},
    {"AUTOINCSHORTINT", aftAutoIncShortint, bftSignedInt8, plat::ftAutoInc},
    {"AUTOINCSMALLINT", aftAutoIncSmallint, bftSignedInt16, plat::ftAutoInc},
    {"AUTOINCINTEGER", aftAutoIncInteger, bftSignedInt32, plat::ftAutoInc},
    {"AUTOINCLARGEINT", aftAutoIncLargeint, bftSignedInt64, plat::ftLargeint},
    {"AUTOINCBYTE", aftAutoIncByte, bftUnsignedInt8, plat::ftAutoInc},
    {"AUTOINCWORD", aftAutoIncWord, bftUnsignedInt16, plat::ftAutoInc},
    {"AUTOINCCARDINAL", aftAutoIncCardinal, bftUnsignedInt32, plat::ftAutoInc},
    {"FLOAT", aftDouble, bftDouble, plat::ftFloat},
    {"FLOAT", aftDouble, bftDouble, plat::ftBCD},
    {"SINGLE", aftSingle, bftSingle, plat::ftFloat},
    {"DOUBLE", aftDouble, bftDouble, plat::ftFloat},
    {"EXTENDED", aftExtended, bftExtended, plat::ftFloat},
    {"LOGICAL", aftBoolean, bftLogical, plat::ftBoolean},
    {"BOOLEAN", aftBoolean, bftLogical, plat::ftBoolean},
    {"BOOL", aftBoolean, bftLogical, plat::ftBoolean},
    {"BIT", aftBoolean, bftLogical, plat::ftBoolean},
    {"CURRENCY", aftCurrency, bftCurrency, plat::ftCurrency},
    {"MONEY", aftCurrency, bftCurrency, plat::ftCurrency},
    {"DATE", aftDate, bftDate, plat::ftDate},
    {"TIME", aftTime, bftTime, plat::ftTime},
    {"DATETIME", aftDateTime, bftDateTime, plat::ftDateTime},
    {"TIMESTAMP", aftTimeStamp, bftDateTime, plat::ftTimeStamp},
    {"BYTES", aftBytes, bftBytes, plat::ftBytes},
    {"VARBYTES", aftVarBytes, bftVarBytes, plat::ftVarBytes},
    {"BLOB", aftBlob, bftBlob, plat::ftBlob},
    {"BLOB", aftBlob, bftBlob, plat::ftParadoxOle},
    {"BLOB", aftBlob, bftBlob, plat::ftTypedBinary},
    {"BLOB", aftBlob, bftBlob, plat::ftDBaseOle},
    {"BLOB", aftBlob, bftBlob, plat::ftOraBlob},
    {"BLOB", aftBlob, bftBlob, plat::ftOraClob},
    {"GRAPHIC", aftGraphic, bftBlob, plat::ftGraphic},
    {"MEMO", aftMemo, bftClob, plat::ftMemo},
    {"CLOB", aftMemo, bftClob, plat::ftMemo},
    {"FORMATTEDMEMO", aftFormattedMemo, bftClob, plat::ftFmtMemo},
    {"WIDEMEMO", aftWideMemo, bftWideClob, plat::ftWideMemo},
    {"WIDECLOB", aftWideMemo, bftWideClob, plat::ftWideMemo},
    {"GUID", aftGuid, bftChar, plat::ftGuid},
}};

// First-match lookups in SQLFieldTypes.
TKDRBaseFieldType AdvancedToBaseFieldType(TKDRAdvancedFieldType AdvancedFieldType);  // none: bftUnknown
TKDRAdvancedFieldType BaseToAdvancedFieldType(TKDRBaseFieldType BaseFieldType);      // none: aftUnknown
// None: 30289 "Unknown DataType: '%s'" with the ordinal number of FieldType.
TKDRAdvancedFieldType FieldTypeToAdvancedFieldType(plat::TFieldType FieldType);
plat::TFieldType AdvancedToFieldType(TKDRAdvancedFieldType AdvancedFieldType);  // none: ftUnknown
std::string GetAdvancedFieldTypeName(TKDRAdvancedFieldType AdvancedFieldType);  // none: "Unknown"
std::string GetBaseFieldTypeName(TKDRBaseFieldType BaseFieldType);              // none: "Unknown"

// Type predicates.
bool IsStringFieldType(TKDRBaseFieldType DataType);
bool IsWideStringFieldType(TKDRBaseFieldType DataType);
bool IsBlobFieldType(TKDRBaseFieldType DataType);
bool IsNumericFieldType(TKDRBaseFieldType DataType);
bool IsDateTimeFieldType(TKDRBaseFieldType DataType);
bool IsStringAdvancedFieldType(TKDRAdvancedFieldType DataType);
bool IsWideStringAdvancedFieldType(TKDRAdvancedFieldType DataType);
bool IsBlobAdvancedFieldType(TKDRAdvancedFieldType DataType);
bool IsBytesAdvancedFieldType(TKDRAdvancedFieldType DataType);
bool IsAutoincAdvancedFieldType(TKDRAdvancedFieldType DataType);
bool IsNumericAdvancedFieldType(TKDRAdvancedFieldType DataType);
bool IsDateTimeAdvancedFieldType(TKDRAdvancedFieldType DataType);
bool IsSizedAdvancedFieldType(TKDRAdvancedFieldType DataType);
bool IsComparableAdvancedFieldType(TKDRAdvancedFieldType DataType);

// Bytes one value of DataType occupies in a value or record buffer; Size is the
// declared size (characters for the string types, bytes for bftBytes and
// bftVarBytes) and counts only for those. bftUnknown, bftBFile and any code
// above bftBFile fail with 30050 "Unknown DataType: '%s'" (the type's name); so
// does a negative Size or one whose width would not fit in 32 bits.
int32_t GetDataTypeSize(TKDRBaseFieldType DataType, int32_t Size);

// Copies one value of DataType into a new block of KDRMemoryManager; the caller
// frees Buffer. For bftChar and bftVarchar Source is zero-terminated ANSI text,
// for bftWideChar and bftWideVarchar zero-terminated UTF-16 text (any
// alignment), and the copy holds the characters and the terminator; for every
// other type Source holds GetDataTypeSize(DataType, 0) bytes. When the type has
// no size or the block cannot be had, Buffer is nullptr and Size 0.
void CopyValueToNewMemory(TKDRBaseFieldType DataType, const void* Source, void*& Buffer, int32_t& Size);

}  // namespace kdr
