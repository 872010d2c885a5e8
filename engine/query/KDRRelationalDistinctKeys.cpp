// The exact keys of the rows a DISTINCT result table holds.
#include "engine/query/KDRRelationalDistinctKeys.h"

#include <cstdint>

namespace kdr {

namespace {

// Types whose values are equal in the unique index whenever their bytes are.
bool HasExactKey(TKDRBaseFieldType Type) {
  switch (Type) {
    case bftChar:
    case bftWideChar:
    case bftVarchar:
    case bftWideVarchar:
    case bftSignedInt8:
    case bftSignedInt16:
    case bftSignedInt32:
    case bftSignedInt64:
    case bftUnsignedInt8:
    case bftUnsignedInt16:
    case bftUnsignedInt32:
    case bftDate:
    case bftTime:
    case bftDateTime:
    case bftLogical: return true;
    default: return false;
  }
}

}  // namespace

void TKDRDistinctKeys::BeginRow() {
  FKey.clear();
  FUsable = true;
}

void TKDRDistinctKeys::AddValue(const TKDRVariant& Value) {
  if (!FUsable) return;
  if (Value.GetIsNull() || !HasExactKey(Value.GetDataType()) || Value.GetDataSize() < 0) {
    FUsable = false;
    return;
  }
  const auto size = static_cast<uint32_t>(Value.GetDataSize());
  FKey.push_back(static_cast<char>(Value.GetDataType()));
  for (int shift = 0; shift < 32; shift += 8) FKey.push_back(static_cast<char>((size >> shift) & 0xFF));
  FKey.append(reinterpret_cast<const char*>(Value.GetPData()), size);
}

bool TKDRDistinctKeys::IsKnown() const { return FUsable && FPosted.count(FKey) != 0; }

void TKDRDistinctKeys::RowPosted() {
  if (FUsable) FPosted.insert(FKey);
}

}  // namespace kdr
