// GUID creation from the system's random source, and the GUID text form.
#include "platform/Guid.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

namespace plat {

TGUID CreateGUID() {
  // One generator for the process, seeded from the system's random source;
  // guarded because any thread may ask for a GUID.
  static std::mutex lock;
  static std::mt19937_64 generator{std::random_device{}()};
  uint64_t hi, lo;
  {
    std::lock_guard<std::mutex> guard(lock);
    hi = generator();
    lo = generator();
  }
  TGUID g;
  g.D1 = static_cast<uint32_t>(hi >> 32);
  g.D2 = static_cast<uint16_t>(hi >> 16);
  g.D3 = static_cast<uint16_t>((hi & 0x0FFF) | 0x4000);  // version 4
  for (int i = 0; i < 8; ++i) g.D4[i] = static_cast<uint8_t>(lo >> (8 * (7 - i)));
  g.D4[0] = static_cast<uint8_t>((g.D4[0] & 0x3F) | 0x80);  // RFC 4122 variant
  return g;
}

std::string GUIDToString(const TGUID& Guid) {
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(Guid.D1), static_cast<unsigned>(Guid.D2),
                static_cast<unsigned>(Guid.D3), Guid.D4[0], Guid.D4[1], Guid.D4[2], Guid.D4[3],
                Guid.D4[4], Guid.D4[5], Guid.D4[6], Guid.D4[7]);
  return std::string(text, 38);
}

}  // namespace plat
