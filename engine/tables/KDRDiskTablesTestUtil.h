// Test helpers of the disk table tests: a page manager that only gives page
// geometry, for views that work on a page buffer alone.
#pragma once

#include <cstdint>

#include "engine/storage/KDRPage.h"

namespace kdr::test {

class TGeometryPageManager : public TKDRPageManager {
public:
  explicit TGeometryPageManager(uint16_t PageSize) {
    FPageSize = PageSize;
    FPageHeaderSize = KDRDiskPageHeaderSize;
    FPageDataSize = static_cast<uint16_t>(PageSize - KDRDiskPageHeaderSize);
  }
  void InternalAddPage(TKDRPage*) override {}
  void InternalRemovePage(int32_t) override {}
  bool InternalReadPage(TKDRPage*) override { return false; }
  void InternalWritePage(TKDRPage*) override {}
};

}  // namespace kdr::test
