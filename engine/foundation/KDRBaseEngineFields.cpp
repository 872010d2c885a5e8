// The record field routines (buffer forms in KDRBaseEngineFields.h).
#include "engine/foundation/KDRBaseEngineFields.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/foundation/KDRBaseUtils.h"
#include "engine/foundation/KDRExcept.h"

namespace kdr {

namespace {

// Reads a Stored value from Field and writes it to Buffer as the wider Wide
// type the record field routines hand out.
template <class Stored, class Wide>
void CopyWidened(const uint8_t* Field, void* Buffer) {
  // Both copies go through memcpy into locals, so neither Field nor Buffer has to be aligned for
  // its type.
  Stored stored;
  std::memcpy(&stored, Field, sizeof stored);
  // The conversion keeps the value, not the bit pattern: an int8_t -5 is sign-extended to an
  // int16_t -5, while a uint32_t 4000000000 stays positive in an int64_t.
  const Wide value = stored;
  std::memcpy(Buffer, &value, sizeof value);
}

// Null fields of these types still read, as zero bytes.
bool ReadsWhenNull(TKDRAdvancedFieldType Type) {
  switch (Type) {
    case aftChar:
    case aftString:
    case aftWideChar:
    case aftWideString:
    case aftBytes:
    case aftVarBytes:
    case aftBlob:
    case aftGraphic:
      return true;
    default:
      return false;
  }
}

// The three memo types are listed here but not in ReadsWhenNull, so a null memo reports no data
// while a null aftBlob reports data.
bool IsBlobAdvanced(TKDRAdvancedFieldType Type) {
  return Type == aftBlob || Type == aftGraphic || Type == aftMemo || Type == aftFormattedMemo || Type == aftWideMemo;
}

// The float nearest to Value; beyond the float range the infinity of its sign
// (the conversion itself is undefined there).
float NarrowToSingle(double Value) {
  // NaN fails both comparisons and takes the plain cast below, which keeps it a NaN.
  if (Value > std::numeric_limits<float>::max() || Value < -std::numeric_limits<float>::max()) {
    // Values that round to the largest float still do so.
    const double limit = static_cast<double>(std::numeric_limits<float>::max());
    // Floats just below 2^128 lie 2^104 apart, so half a step is 2^103. A double less than that
    // above the largest float still rounds down to it; the exact midpoint goes to infinity, as
    // round-half-to-even would have it.
    const double halfUlp = std::ldexp(1.0, 127 - 24);
    if (Value > 0) return Value < limit + halfUlp ? std::numeric_limits<float>::max() : std::numeric_limits<float>::infinity();
    return Value > -limit - halfUlp ? -std::numeric_limits<float>::max() : -std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(Value);
}

}  // namespace

bool GetRecordFieldData(int32_t FieldNo, const TKDRFieldDefs& FieldDefs, void* Buffer, const uint8_t* RecordBuffer) {
  if (RecordBuffer == nullptr) throw EKDRException(10003, "Nil pointer occured");
  // The field number is checked before the definition is looked at.
  if (FieldNo < 0 || FieldNo >= FieldDefs.GetCount())
    throw EKDRException(10000, "Invalid field number - FieldNo = %d, FieldCount = %d", {FieldNo, FieldDefs.GetCount()});
  const TKDRFieldDef& def = *FieldDefs.GetDef(FieldNo);
  // FieldNo is also the bit index of the null flag at the front of the record.
  const bool isNull = KDRGetBit(FieldNo, RecordBuffer);
  // This return leaves Buffer as it was, so the caller must look at the result before using it.
  if (isNull && !ReadsWhenNull(def.FAdvancedFieldType)) return false;
  if (Buffer == nullptr || IsBlobAdvanced(def.FAdvancedFieldType)) return true;

  const uint8_t* field = RecordBuffer + def.FMemoryOffset;
  // A null field gets this far only if ReadsWhenNull lists its type, so the four special forms
  // never meet one and only the default branch tests isNull.
  switch (def.FAdvancedFieldType) {
    case aftShortint:
      CopyWidened<int8_t, int16_t>(field, Buffer);
      break;
    case aftCardinal:
      CopyWidened<uint32_t, int64_t>(field, Buffer);
      break;
    case aftSingle:
      CopyWidened<float, double>(field, Buffer);
      break;
    case aftExtended:
      std::memcpy(Buffer, field, 8);
      break;
    default:
      // Setting a field to null leaves its old bytes in the record, so they must not be copied out
      // here.
      if (isNull)
        std::memset(Buffer, 0, static_cast<size_t>(def.FMemoryDataSize));
      else
        std::memcpy(Buffer, field, static_cast<size_t>(def.FMemoryDataSize));
      break;
  }
  return true;
}

void SetRecordFieldData(int32_t FieldNo, const TKDRFieldDefs& FieldDefs, const void* Buffer, uint8_t* RecordBuffer) {
  // The field number is checked before the record, the reverse of GetRecordFieldData; when both
  // are bad, this message wins.
  if (FieldNo < 0 || FieldNo >= FieldDefs.GetCount())
    throw EKDRException(10004, "Invalid field number - FieldNo = %d, FieldCount = %d", {FieldNo, FieldDefs.GetCount()});
  if (RecordBuffer == nullptr) throw EKDRException(10004, "Nil pointer occured");
  const TKDRFieldDef& def = *FieldDefs.GetDef(FieldNo);
  const TKDRAdvancedFieldType type = def.FAdvancedFieldType;

  bool makeNull = Buffer == nullptr;
  // Testing makeNull first keeps a nil Buffer from being dereferenced.
  if (!makeNull && (type == aftChar || type == aftString || type == aftGuid))
    makeNull = *static_cast<const uint8_t*>(Buffer) == 0;
  if (!makeNull && (type == aftWideChar || type == aftWideString)) {
    uint16_t first;
    std::memcpy(&first, Buffer, 2);
    makeNull = first == 0;
  }
  if (makeNull) {
    KDRSetBit(true, FieldNo, RecordBuffer);
    return;
  }

  KDRSetBit(false, FieldNo, RecordBuffer);
  uint8_t* field = RecordBuffer + def.FMemoryOffset;
  switch (type) {
    case aftShortint:
      // Takes the first byte of the 16-bit value, the low one on a little-endian machine: -5 is FB
      // FF and FB is stored. Only -128..127 reads back unchanged.
      std::memcpy(field, Buffer, 1);
      break;
    case aftCardinal:
      // Likewise the low four bytes of the 64-bit value, so 0..4294967295 survives the round trip.
      std::memcpy(field, Buffer, 4);
      break;
    case aftSingle: {
      double value;
      std::memcpy(&value, Buffer, sizeof value);
      const float stored = NarrowToSingle(value);
      std::memcpy(field, &stored, sizeof stored);
      break;
    }
    case aftExtended:
      std::memcpy(field, Buffer, 8);
      break;
    default:
      // Copies the whole slot whatever the length of the text, so Buffer must be readable for
      // FMemoryDataSize bytes.
      std::memcpy(field, Buffer, static_cast<size_t>(def.FMemoryDataSize));
      break;
  }
}

}  // namespace kdr
