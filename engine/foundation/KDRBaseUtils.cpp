// Bit routines over byte buffers and unique names for temporary objects.
#include "engine/foundation/KDRBaseUtils.h"

#include "platform/Guid.h"

namespace kdr {

bool KDRGetBit(int32_t BitNo, const void* Buffer) {
  const auto* bytes = static_cast<const uint8_t*>(Buffer);
  // The shift by 3 picks the byte and the mask 7 the bit in it: bit 12 is bit 4 of byte 1. Buffer
  // must reach that byte, as no range is checked.
  return (bytes[BitNo >> 3] >> (BitNo & 7)) & 1;
}

void KDRSetBit(bool Value, int32_t BitNo, void* Buffer) {
  auto* bytes = static_cast<uint8_t*>(Buffer);
  const uint8_t mask = static_cast<uint8_t>(1u << (BitNo & 7));
  if (Value)
    bytes[BitNo >> 3] |= mask;
  else
    bytes[BitNo >> 3] &= static_cast<uint8_t>(~mask);
}

std::string KDRGetUniqueName(const std::string& Prefix) {
  return Prefix + plat::GUIDToString(plat::CreateGUID());
}

}  // namespace kdr
