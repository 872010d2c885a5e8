// The record ID: a page number and the item on that page. It names a record
// slot, a BLOB entry and, in a page header, the record a page belongs to.
// Stored form, 6 bytes, little-endian:
//   offset 0, 4 bytes  PageNo (int32, -1 for none)
//   offset 4, 2 bytes  PageItemNo (uint16)
#pragma once

#include <cstdint>

namespace kdr {

struct TKDRPageItemID {
  int32_t PageNo = -1;
  uint16_t PageItemNo = 0;
  bool operator==(const TKDRPageItemID&) const = default;
};

}  // namespace kdr
