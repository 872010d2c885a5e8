// TKDRIndexPositionCache: where a cursor last stood in an index, kept between
// navigation steps so that the next step starts from that key path instead of
// a search from the root. The index that fills it uses it only while the
// index and the table's change counter (TableState) both still match.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/storage/KDRPage.h"

namespace kdr {

class TKDRKeyPath;

class TKDRIndexPositionCache {
public:
  // A new empty key path, IndexID -1, TableState -1.
  TKDRIndexPositionCache();
  ~TKDRIndexPositionCache();
  TKDRIndexPositionCache(const TKDRIndexPositionCache&) = delete;
  TKDRIndexPositionCache& operator=(const TKDRIndexPositionCache&) = delete;

  std::unique_ptr<TKDRKeyPath> Position;  // owned
  int32_t IndexID = -1;
  TKDRPageItemID RecordID;
  int32_t TableState = -1;
};

}  // namespace kdr
