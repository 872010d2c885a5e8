// GUID creation and the GUID text form of the platform run-time: a new random
// (version 4) GUID, and its text as braces around 32 upper-case hexadecimal
// digits in groups of 8-4-4-4-12 separated by hyphens (38 characters).
#pragma once

#include <cstdint>
#include <string>

namespace plat {

struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  uint8_t D4[8] = {};
};

// A new GUID from the system's random source, marked as a random (version 4,
// RFC 4122 variant) GUID.
TGUID CreateGUID();

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; D4 gives the last two groups byte by byte.
std::string GUIDToString(const TGUID& Guid);

}  // namespace plat
