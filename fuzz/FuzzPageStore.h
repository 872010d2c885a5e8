// A page manager over page images in memory, for targets that read pages of
// the table layer without a database file: the images come from the input,
// cut into pages, and pages added later go behind them. Pages are read and
// written through the shared cache and the sessions' dirty lists like those
// of any other page manager.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "FuzzTarget.h"
#include "engine/storage/KDRPage.h"
#include "engine/storage/KDRPageManager.h"

namespace qbxfuzz {

using kdr::TKDRPage;

// The smallest page size a database file may have: a header and one data byte.
constexpr uint16_t kMinPageSize = kdr::KDRDiskPageHeaderSize + 1;

// The input's page images (at most PageLimit, a short last one zero-filled;
// at least one page), new pages appended behind them.
class TFuzzPageStore : public kdr::TKDRPageManager {
public:
  static constexpr size_t PageLimit = 64;

  TFuzzPageStore(uint16_t PageSize, const uint8_t* Data, size_t Size) {
    FPageSize = PageSize;
    FPageHeaderSize = kdr::KDRDiskPageHeaderSize;
    FPageDataSize = static_cast<uint16_t>(PageSize - kdr::KDRDiskPageHeaderSize);
    for (size_t at = 0; at < Size && FImages.size() < PageLimit; at += PageSize) {
      Bytes image(PageSize, 0);
      std::memcpy(image.data(), Data + at, std::min<size_t>(PageSize, Size - at));
      FImages.push_back(std::move(image));
    }
    if (FImages.empty()) FImages.emplace_back(PageSize, 0);
    FPageCount = static_cast<int32_t>(FImages.size());
  }
  ~TFuzzPageStore() override = default;

  int32_t PageCount() const { return static_cast<int32_t>(FImages.size()); }
  const Bytes& Image(int32_t PageNo) const { return FImages[static_cast<size_t>(PageNo)]; }

  void InternalAddPage(TKDRPage* aPage) override {
    aPage->SetPageNo(PageCount());
    FImages.emplace_back(FPageSize, 0);
    FPageCount = PageCount();
    aPage->AllocPageBuffer();
  }
  void InternalRemovePage(int32_t) override {}
  bool InternalReadPage(TKDRPage* aPage) override {
    const int32_t pageNo = aPage->GetPageNo();
    if (pageNo < 0 || pageNo >= PageCount()) return false;
    if (!aPage->GetPageBuffer()) aPage->AllocPageBuffer();
    std::memcpy(aPage->GetPageBuffer(), Image(pageNo).data(), FPageSize);
    return true;
  }
  void InternalWritePage(TKDRPage* aPage) override {
    const int32_t pageNo = aPage->GetPageNo();
    Check(pageNo >= 0 && pageNo < PageCount(), "a page written is a page of the store");
    std::memcpy(FImages[static_cast<size_t>(pageNo)].data(), aPage->GetPageBuffer(), FPageSize);
  }

private:
  std::vector<Bytes> FImages;
};

}  // namespace qbxfuzz
