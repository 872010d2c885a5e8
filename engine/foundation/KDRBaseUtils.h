// Small routines the engine layers share: the bit routines that address the
// null flags of record buffers, unique names for temporary objects, and a
// flag set for a scope.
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

// Sets a flag for the scope and gives it back its old value at the end, also
// when the scope ends by an exception.
class TFlagGuard {
public:
  TFlagGuard(bool& Flag, bool Value) : FFlag(Flag), FOld(Flag) { FFlag = Value; }
  ~TFlagGuard() { FFlag = FOld; }
  TFlagGuard(const TFlagGuard&) = delete;
  TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
  bool& FFlag;
  bool FOld;
};

}  // namespace kdr
