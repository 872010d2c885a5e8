// Small routines the engine layers share: the bit routines that address the
// null flags of record buffers, and unique names for temporary objects.
#pragma once

#include <cstdint>
#include <string>

namespace kdr {

// Bit (BitNo mod 8) of byte (BitNo div 8) of Buffer, least significant bit first.
bool KDRGetBit(int32_t BitNo, const void* Buffer);

// Sets that bit when Value is true, clears it otherwise.
void KDRSetBit(bool Value, int32_t BitNo, void* Buffer);

// Prefix followed by the text of a new GUID (braces, 32 upper-case hexadecimal
// digits in groups of 8-4-4-4-12 with hyphens: 38 characters).
std::string KDRGetUniqueName(const std::string& Prefix);

}  // namespace kdr
