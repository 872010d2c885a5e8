// TKDRPageHold: a page taken from the page cache by the disk table's
// managers, returned to the cache when the hold ends, on every path.
#pragma once

#include "engine/storage/KDRPage.h"
#include "engine/storage/KDRPageManager.h"

namespace kdr {

class TKDRPageHold {
public:
  TKDRPageHold() = default;
  // Page: taken from Manager (GetPage or AddPage), returned by this hold.
  TKDRPageHold(TKDRPageManager* Manager, TKDRPage* Page) : FManager(Manager), FPage(Page) {}
  ~TKDRPageHold() { Release(); }
  TKDRPageHold(TKDRPageHold&& Other) noexcept : FManager(Other.FManager), FPage(Other.FPage) { Other.FPage = nullptr; }
  TKDRPageHold& operator=(TKDRPageHold&& Other) noexcept {
    if (this != &Other) {
      Release();
      FManager = Other.FManager;
      FPage = Other.FPage;
      Other.FPage = nullptr;
    }
    return *this;
  }
  TKDRPageHold(const TKDRPageHold&) = delete;
  TKDRPageHold& operator=(const TKDRPageHold&) = delete;

  TKDRPage* Get() const { return FPage; }
  TKDRPage* operator->() const { return FPage; }
  explicit operator bool() const { return FPage != nullptr; }

  // Returns the page now; a failure of the cache passes on.
  void Put() {
    TKDRPage* page = FPage;
    FPage = nullptr;
    if (page) FManager->PutPage(page);
  }

private:
  // Returns the page at the end of the hold; a failure here must not replace
  // an error that is already on its way.
  void Release() noexcept {
    if (!FPage) return;
    TKDRPage* page = FPage;
    FPage = nullptr;
    try {
      FManager->PutPage(page);
    } catch (...) {
    }
  }

  TKDRPageManager* FManager = nullptr;  // not owned
  TKDRPage* FPage = nullptr;
};

}  // namespace kdr
