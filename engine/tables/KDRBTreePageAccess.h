// Stand-in page store for the B-tree while the shared page cache is being
// built: pages with a growable buffer and a store that adds, gives out, takes
// back and removes them. Replaced by the page cache's page manager.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "engine/foundation/KDRExcept.h"
#include "engine/storage/KDRPage.h"

namespace kdr {

// One page in memory: header and data share one buffer, with the page type stored inside the
// header. UseCount is kept by the page manager, which raises it in AddPage and GetPage and lowers
// it in PutPage.
class TKDRBTreeCachedPage {
public:
  TKDRBTreeCachedPage(int32_t PageNo, uint16_t PageSize, int16_t HeaderSize)
      : FPageNo(PageNo), FPageSize(PageSize), FHeaderSize(HeaderSize), FBuffer(PageSize, 0) {}
  int32_t GetPageNo() const { return FPageNo; }
  bool GetIsDirty() const { return FIsDirty; }
  void SetIsDirty(bool Value) { FIsDirty = Value; }
  uint8_t* GetPageBuffer() { return FBuffer.data(); }
  uint8_t* GetPageData() { return FBuffer.data() + FHeaderSize; }
  int32_t GetPageDataSize() const { return FPageSize - FHeaderSize; }
  int32_t GetPageSize() const { return FPageSize; }
  uint16_t GetPageType() const { return le::Load16(FBuffer.data() + pagehdr::PageType); }
  void SetPageType(uint16_t Value) { le::Store16(FBuffer.data() + pagehdr::PageType, Value); }
  // Gives a page room beyond its disk size. A size below the page size is refused, and one below
  // the current buffer changes nothing, so the buffer never shrinks. Growing may move the bytes:
  // pointers from GetPageBuffer or GetPageData must be fetched again afterwards. GetPageSize and
  // GetPageDataSize keep reporting the disk size.
  void EnlargePageBuffer(int32_t NewSize) {
    if (NewSize < FPageSize) throw EKDRException(20039, "Invalid page modification");
    if (static_cast<size_t>(NewSize) > FBuffer.size()) FBuffer.resize(static_cast<size_t>(NewSize), 0);
  }
  int32_t UseCount = 0;
  int32_t SessionID = 0;

private:
  int32_t FPageNo;
  uint16_t FPageSize;
  int16_t FHeaderSize;
  bool FIsDirty = false;
  std::vector<uint8_t> FBuffer;
};

class TKDRBTreePageManager {
public:
  explicit TKDRBTreePageManager(uint16_t PageSize, int16_t HeaderSize = KDRDiskPageHeaderSize)
      : FPageSize(PageSize), FHeaderSize(HeaderSize) {}
  virtual ~TKDRBTreePageManager() = default;

  uint16_t GetPageSize() const { return FPageSize; }
  int16_t GetPageHeaderSize() const { return FHeaderSize; }
  uint16_t GetPageDataSize() const { return static_cast<uint16_t>(FPageSize - FHeaderSize); }
  int32_t GetPageCount() const { return FNextPageNo; }
  bool GetIgnoreCRCErrors() const { return false; }

  // The new page comes back dirty and already in use once, so the caller owes one PutPage. The map
  // owns the page; the pointer is only lent. Numbers start at 1 and are not given out again after
  // a removal.
  TKDRBTreeCachedPage* AddPage(int32_t SessionID, uint16_t PageType) {
    auto page = std::make_unique<TKDRBTreeCachedPage>(FNextPageNo++, FPageSize, FHeaderSize);
    page->SetPageType(PageType);
    page->SetIsDirty(true);
    page->UseCount = 1;
    page->SessionID = SessionID;
    auto* result = page.get();
    FPages[result->GetPageNo()] = std::move(page);
    return result;
  }
  // Every successful call adds one use and needs its own PutPage. The type check catches a link
  // that leads to a page of another kind; type 255 accepts whatever is found.
  TKDRBTreeCachedPage* GetPage(int32_t SessionID, int32_t PageNo, uint16_t PageType, bool) {
    auto it = FPages.find(PageNo);
    if (it == FPages.end())
      throw EKDRException(20299, "Error reading database file page. Page No: %d, type %d",
                          {PageNo, static_cast<int>(PageType)});
    if (PageType != 255 && it->second->GetPageType() != PageType)
      throw EKDRException(20153, "Invalid page type. Possible data corruption. Expecting type %d, but found %d",
                          {static_cast<int>(PageType), static_cast<int>(it->second->GetPageType())});
    ++it->second->UseCount;
    return it->second.get();
  }
  void PutPage(TKDRBTreeCachedPage* aPage) { --aPage->UseCount; }
  // Only notes the number. The page can still be fetched until ApplyChanges destroys it, after
  // which pointers to it are dead.
  void RemovePage(int32_t SessionID, int32_t PageNo) { FRemoved.push_back(PageNo); }
  // Drops the pages recorded as removed.
  void ApplyChanges(int32_t) {
    for (int32_t no : FRemoved) FPages.erase(no);
    FRemoved.clear();
  }

  std::map<int32_t, std::unique_ptr<TKDRBTreeCachedPage>> FPages;
  std::vector<int32_t> FRemoved;

private:
  uint16_t FPageSize;
  int16_t FHeaderSize;
  int32_t FNextPageNo = 1;
};

}  // namespace kdr
