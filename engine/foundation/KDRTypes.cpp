// Lookups in the SQL data-type table, the type predicates and the storage size
// of each base type.
#include "engine/foundation/KDRTypes.h"

#include <cstring>
#include <limits>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"

namespace kdr {

namespace {

// Answers questions about base and advanced type codes in two ways: conversions and names come
// from the first matching row of SQLFieldTypes, while most predicates compare the code with ranges
// of the enumerations. Reordering the rows or renumbering the codes therefore changes results
// here. GetDataTypeSize turns a base type into a byte width, and CopyValueToNewMemory relies on it
// for types that are not zero-terminated text.
const char* const UnknownTypeName = "Unknown";

// The first row for which Match is true, or nullptr.
template <typename Pred>
const TSQLFieldType* FindFirstRow(Pred Match) {
  // The returned pointer refers to the constant table itself, so it stays valid and must not be
  // freed.
  for (const TSQLFieldType& row : SQLFieldTypes)
    if (Match(row)) return &row;
  return nullptr;
}

}  // namespace

TKDRBaseFieldType AdvancedToBaseFieldType(TKDRAdvancedFieldType AdvancedFieldType) {
  const TSQLFieldType* row = FindFirstRow([&](const TSQLFieldType& r) { return r.AdvancedFieldType == AdvancedFieldType; });
  return row ? row->BaseFieldType : bftUnknown;
}

// Several advanced types share one base type, so the way back loses detail: bftSignedInt32 gives
// aftInteger even for an AUTOINC column, and aftGuid, held as bftChar, comes back as aftChar.
TKDRAdvancedFieldType BaseToAdvancedFieldType(TKDRBaseFieldType BaseFieldType) {
  const TSQLFieldType* row = FindFirstRow([&](const TSQLFieldType& r) { return r.BaseFieldType == BaseFieldType; });
  return row ? row->AdvancedFieldType : aftUnknown;
}

// Row order settles shared platform types: ftWideString gives aftWideChar, because WIDECHAR
// precedes WIDESTRING, and ftLargeint gives aftLargeint although CARDINAL uses it too.
TKDRAdvancedFieldType FieldTypeToAdvancedFieldType(plat::TFieldType FieldType) {
  const TSQLFieldType* row = FindFirstRow([&](const TSQLFieldType& r) { return r.FieldType == FieldType; });
  if (!row || row->AdvancedFieldType == aftUnknown)
    throw EKDRException(30289, "Unknown DataType: '%s'", {std::to_string(static_cast<int>(FieldType))});
  return row->AdvancedFieldType;
}

// aftDouble gives ftFloat, as its ftFloat row stands before the ftBCD one.
plat::TFieldType AdvancedToFieldType(TKDRAdvancedFieldType AdvancedFieldType) {
  const TSQLFieldType* row = FindFirstRow([&](const TSQLFieldType& r) { return r.AdvancedFieldType == AdvancedFieldType; });
  return row ? row->FieldType : plat::ftUnknown;
}

std::string GetAdvancedFieldTypeName(TKDRAdvancedFieldType AdvancedFieldType) {
  const TSQLFieldType* row = FindFirstRow([&](const TSQLFieldType& r) { return r.AdvancedFieldType == AdvancedFieldType; });
  return row ? std::string(row->SqlName) : UnknownTypeName;
}

// The name is the first SQL synonym of the base type, for example "STRING" for bftVarchar.
// bftBFile has no row and yields "Unknown".
std::string GetBaseFieldTypeName(TKDRBaseFieldType BaseFieldType) {
  const TSQLFieldType* row = FindFirstRow([&](const TSQLFieldType& r) { return r.BaseFieldType == BaseFieldType; });
  return row ? std::string(row->SqlName) : UnknownTypeName;
}

bool IsStringFieldType(TKDRBaseFieldType DataType) { return DataType >= bftChar && DataType <= bftWideVarchar; }

bool IsWideStringFieldType(TKDRBaseFieldType DataType) {
  return DataType == bftWideChar || DataType == bftWideVarchar;
}

bool IsBlobFieldType(TKDRBaseFieldType DataType) { return DataType >= bftBlob && DataType <= bftWideClob; }

// bftCurrency (22) needs its own test because it lies outside the run from 5 to 14, with date,
// BLOB and logical types in between.
bool IsNumericFieldType(TKDRBaseFieldType DataType) {
  return (DataType >= bftSignedInt8 && DataType <= bftExtended) || DataType == bftCurrency;
}

bool IsDateTimeFieldType(TKDRBaseFieldType DataType) { return DataType >= bftDate && DataType <= bftDateTime; }

// aftGuid counts as a string because its values are held as bftChar.
bool IsStringAdvancedFieldType(TKDRAdvancedFieldType DataType) {
  return DataType == aftChar || DataType == aftString || DataType == aftWideChar || DataType == aftWideString ||
         DataType == aftGuid;
}

bool IsWideStringAdvancedFieldType(TKDRAdvancedFieldType DataType) {
  return DataType == aftWideChar || DataType == aftWideString;
}

bool IsBlobAdvancedFieldType(TKDRAdvancedFieldType DataType) {
  return DataType >= aftBlob && DataType <= aftWideMemo;
}

bool IsBytesAdvancedFieldType(TKDRAdvancedFieldType DataType) {
  return DataType == aftBytes || DataType == aftVarBytes;
}

bool IsAutoincAdvancedFieldType(TKDRAdvancedFieldType DataType) {
  return DataType >= aftAutoInc && DataType <= aftAutoIncCardinal;
}

// Going through the base type makes the auto-increment types numeric as well, since their rows
// have integer base types.
bool IsNumericAdvancedFieldType(TKDRAdvancedFieldType DataType) {
  return IsNumericFieldType(AdvancedToBaseFieldType(DataType));
}

bool IsDateTimeAdvancedFieldType(TKDRAdvancedFieldType DataType) {
  return IsDateTimeFieldType(AdvancedToBaseFieldType(DataType));
}

// aftGuid is left out although it is a string type.
bool IsSizedAdvancedFieldType(TKDRAdvancedFieldType DataType) {
  return DataType == aftChar || DataType == aftString || DataType == aftWideChar || DataType == aftWideString ||
         DataType == aftBytes || DataType == aftVarBytes;
}

// The gap between the two ranges excludes the byte types, aftBlob and aftGraphic (29 to 32);
// aftGuid (36) and aftUnknown also fall outside.
bool IsComparableAdvancedFieldType(TKDRAdvancedFieldType DataType) {
  return (DataType >= aftChar && DataType <= aftTimeStamp) || (DataType >= aftMemo && DataType <= aftWideMemo);
}

int32_t GetDataTypeSize(TKDRBaseFieldType DataType, int32_t Size) {
  // 64 bits keep the sums below from overflowing before the range check. For wide text the largest
  // accepted Size is 1073741822, which gives 2147483646 bytes; one more gives 2147483648 and is
  // refused.
  int64_t width;
  switch (DataType) {
    case bftChar:
    case bftVarchar:
    case bftBytes:
    case bftVarBytes:
      width = static_cast<int64_t>(Size) + 1;
      break;
    case bftWideChar:
    case bftWideVarchar:
      // The added character is counted before doubling, so a Size of 20 gives 42 bytes, against 21
      // for the single-byte types.
      width = (static_cast<int64_t>(Size) + 1) * 2;
      break;
    case bftSignedInt8:
    case bftUnsignedInt8:
      // Fixed-width types return directly and so skip the check of Size, which may hold anything
      // for them.
      return 1;
    case bftSignedInt16:
    case bftUnsignedInt16:
    case bftLogical:
      return 2;
    case bftSignedInt32:
    case bftUnsignedInt32:
    case bftSingle:
    case bftDate:
    case bftTime:
      return 4;
    case bftSignedInt64:
    case bftDouble:
    case bftExtended:
    case bftDateTime:
    case bftCurrency:
      return 8;
    case bftBlob:
    case bftClob:
    case bftWideClob:
      return 14;
    default:
      throw EKDRException(30050, "Unknown DataType: '%s'", {GetBaseFieldTypeName(DataType)});
  }
  // A declared size that gives no valid width is refused like an unknown type.
  if (Size < 0 || width > std::numeric_limits<int32_t>::max())
    throw EKDRException(30050, "Unknown DataType: '%s'",
                        {GetBaseFieldTypeName(DataType) + "(" + std::to_string(Size) + ")"});
  return static_cast<int32_t>(width);
}

void CopyValueToNewMemory(TKDRBaseFieldType DataType, const void* Source, void*& Buffer, int32_t& Size) {
  // Both outputs are cleared first and Size is set only after the copy, so a failure leaves
  // nullptr and 0.
  Buffer = nullptr;
  Size = 0;
  int64_t size;
  try {
    const auto* bytes = static_cast<const uint8_t*>(Source);
    if (DataType == bftChar || DataType == bftVarchar) {
      size = static_cast<int64_t>(std::strlen(reinterpret_cast<const char*>(bytes))) + 1;
    } else if (DataType == bftWideChar || DataType == bftWideVarchar) {
      // The text may sit at an odd address: read its units bytewise.
      int64_t units = 0;
      while (bytes[units * 2] != 0 || bytes[units * 2 + 1] != 0) ++units;
      // A unit ends the text only when both its bytes are zero, since "A" has one zero byte too.
      // "abc" measures 3 units, so 8 bytes are copied with the terminator.
      size = (units + 1) * 2;
    } else {
      // With a Size of 0, bftBytes and bftVarBytes values are copied as a single byte.
      size = GetDataTypeSize(DataType, 0);
    }
    Buffer = KDRMemoryManager->GetMem(size);
  } catch (const plat::Exception&) {
    // No block was made: the failure is not reported, the caller sees nullptr.
    Buffer = nullptr;
    return;
  }
  // Copying the measured bytes into the block cannot fail, so the engine error
  // 30054 "Cannot copy data into new memory" of a failed copy never arises.
  std::memcpy(Buffer, Source, static_cast<size_t>(size));
  Size = static_cast<int32_t>(size);
}

}  // namespace kdr
