// Test helpers of the disk table tests: a page manager that only gives page
// geometry, for views that work on a page buffer alone, and a database
// file's page manager that fails an index at a chosen point.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/codecs/KDRCompressedBLOB.h"
#include "engine/foundation/KDRSessionServices.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/storage/KDRDiskFilePageManager.h"
#include "engine/storage/KDRPage.h"
#include "engine/storage/KDRPageManager.h"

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

// The database file's page manager, which can fail the next read of an
// index page (29996) once a page of the type FailIndexAfter was taken or
// added: a record or BLOB manager then meets the failure of its page index
// after the new item took its place on the page.
class TIndexFailingPages : public TKDRDiskPageManager {
public:
  static constexpr uint16_t Never = 0xFFFF;

  TKDRPage* GetPage(int32_t SessionID, int32_t PageNo, uint16_t PageType, bool SynchronizeAllowed) override {
    if (FailIndexAfter != Never && PageType == FailIndexAfter) FArmed = true;
    if (FArmed && PageType == ptTableIndex) {
      FArmed = false;
      FailIndexAfter = Never;
      throw EKDRException(29996, "Index page cannot be read");
    }
    return TKDRDiskPageManager::GetPage(SessionID, PageNo, PageType, SynchronizeAllowed);
  }
  // A new page: the item that needed it goes there next.
  void InternalAddPage(TKDRPage* aPage) override {
    if (FailIndexAfter != Never) FArmed = true;
    TKDRDiskPageManager::InternalAddPage(aPage);
  }

  uint16_t FailIndexAfter = Never;

private:
  bool FArmed = false;
};

}  // namespace kdr::test
