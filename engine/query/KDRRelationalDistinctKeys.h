// The rows a DISTINCT result table already holds, by the exact values of
// their distinct columns, so that a repeated row is passed over without an
// insert and a unique-index probe of the result table. A key is the values'
// types and bytes one after another:
//   per value: type (1 byte), data size (4 bytes, little-endian), data bytes
// Only values whose equal bytes always compare equal in the result table's
// unique index make a key: integers, strings, dates, times and logicals that
// are not null. A row with any other value (null, floating point, which may
// be NaN, BLOBs) makes no key and goes the whole way through the index.
#pragma once

#include <string>
#include <unordered_set>

#include "engine/foundation/KDRVariant.h"

namespace kdr {

class TKDRDistinctKeys {
public:
  // Starts the key of a new row.
  void BeginRow();
  // Adds one distinct column's value to the row's key.
  void AddValue(const TKDRVariant& Value);
  // True when the row's key is known to be in the result table already.
  bool IsKnown() const;
  // The row went into the result table: its key is remembered.
  void RowPosted();

private:
  std::unordered_set<std::string> FPosted;
  std::string FKey;
  bool FUsable = true;
};

}  // namespace kdr
