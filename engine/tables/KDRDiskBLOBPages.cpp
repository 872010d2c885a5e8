// KDRDiskBLOBPages: entries of shared BLOB pages and the geometry of large BLOBs.
#include "engine/tables/KDRDiskBLOBPages.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/tables/KDRDiskTablePageHold.h"

namespace kdr {

namespace {

// Stores BLOB values in pages in two forms: small entries packed together on a shared page, or one
// large value spread over pages of its own with a list of their numbers. Adding, reading and
// deleting a small entry go through FindEntry, which walks and checks the whole page before an
// offset is used. For large values TKDRLargeBlobLayout derives the same geometry from page size
// and stored size when writing and when reading, so ReadListing can test what a first page claims
// before Read copies or Delete removes pages.
const char* DamageText(int32_t Code) {
  switch (Code) {
    case 20171:
      return "Cannot find blob field";
    case 20162:
      return "Cannot read BLOB field value";
    default:
      return "Cannot add blob. Page is full: BlobCount=%d, BlobOffset=%d, BlobSize=%d, PageDataSize=%d, "
             "SizeInBlobPageIndex=%d";
  }
}

}  // namespace

// Fields are read one by one at fixed offsets because the 22 bytes on the page have no padding,
// unlike the struct in memory. The sizes are signed, so a damaged head can yield a negative one;
// callers must check StoredSize before using it.
TKDRBlobEntryHead TKDRBlobEntryHead::Load(const uint8_t* Buffer) {
  TKDRBlobEntryHead h;
  h.ItemNo = le::Load16(Buffer);
  h.NumBlocks = le::LoadI32(Buffer + 2);
  h.StoredSize = static_cast<int64_t>(le::Load64(Buffer + 6));
  h.UncompressedSize = static_cast<int64_t>(le::Load64(Buffer + 14));
  return h;
}

void TKDRBlobEntryHead::Store(uint8_t* Buffer) const {
  le::Store16(Buffer, ItemNo);
  le::StoreI32(Buffer + 2, NumBlocks);
  le::Store64(Buffer + 6, static_cast<uint64_t>(StoredSize));
  le::Store64(Buffer + 14, static_cast<uint64_t>(UncompressedSize));
}

// Buffer points at the list fields themselves, so callers pass the first page's data plus 22.
TKDRLargeBlobListInfo TKDRLargeBlobListInfo::Load(const uint8_t* Buffer) {
  TKDRLargeBlobListInfo l;
  l.ListPageNo = le::LoadI32(Buffer);
  l.ListOffset = le::Load16(Buffer + 4);
  l.ListCount = le::LoadI32(Buffer + 6);
  return l;
}

void TKDRLargeBlobListInfo::Store(uint8_t* Buffer) const {
  le::StoreI32(Buffer, ListPageNo);
  le::Store16(Buffer + 4, ListOffset);
  le::StoreI32(Buffer + 6, ListCount);
}

// With n data pages the stored size is at most n * PageDataSize - 32, and for n > 1 it exceeds (n
// - 2) * PageDataSize, because the first page holds 32 bytes less than the others. For 1000-byte
// pages and 2500 stored bytes n is 3, and 1000 < 2500 < 3000 holds.
bool KDRIsPlausibleLargeBlob(int32_t ListCount, int64_t StoredSize, int32_t PageDataSize) {
  return StoredSize < static_cast<int64_t>(ListCount) * PageDataSize &&
         static_cast<int64_t>(ListCount - 2) * PageDataSize < StoredSize;
}

TKDRLargeBlobLayout::TKDRLargeBlobLayout(int32_t PageDataSize, int64_t StoredSize)
    : FPageDataSize(PageDataSize), FStoredSize(StoredSize) {
  // The first page gives up 32 bytes to the head and list fields; the rest is divided by full
  // pages, rounded up. With 1000-byte pages, 2500 bytes take 1 + (1532 + 999) / 1000 = 3 pages
  // holding 968, 1000 and 532 bytes. An empty value still takes one page.
  const int64_t first = PageDataSize - KDRLargeBlobDataOffset;
  int64_t pages = 1;
  if (StoredSize > first) pages += (StoredSize - first + PageDataSize - 1) / PageDataSize;
  FDataPageCount = static_cast<int32_t>(pages);
  const int32_t last = FDataPageCount - 1;
  const int32_t end = GetDataOffset(last) + GetDataBytes(last);
  // In the 2500-byte example the data ends at 532 and the list starts there. With 1968 bytes the
  // second page is filled to 1000, so the list starts at offset 0 of a new page.
  FListOnNewPage = end >= PageDataSize;
  FListOffset = FListOnNewPage ? 0 : static_cast<uint16_t>(end);
}

int32_t TKDRLargeBlobLayout::GetDataBytes(int32_t Index) const {
  const int64_t first = FPageDataSize - KDRLargeBlobDataOffset;
  if (Index == 0) return static_cast<int32_t>(std::min(FStoredSize, first));
  // Bytes held by all pages before this one: the shorter first page plus Index - 1 full pages.
  const int64_t before = first + static_cast<int64_t>(Index - 1) * FPageDataSize;
  return static_cast<int32_t>(std::clamp<int64_t>(FStoredSize - before, 0, FPageDataSize));
}

uint16_t TKDRSmallBlobPage::GetBlobCount() const { return le::Load16(LPage->GetPageData()); }

// Does not mark the page dirty; AddBlob and DeleteBlob do that after calling it.
void TKDRSmallBlobPage::SetBlobCount(uint16_t Value) { le::Store16(LPage->GetPageData(), Value); }

// Entries have no directory, so each offset comes from adding up the sizes before it: stored sizes
// 10 and 5 put the entries at 2 and 34 and the end at 61. The walk goes on after a match, so
// damage further back is still noticed and EndOffset is correct. If a number occurs twice, the
// first entry wins.
int32_t TKDRSmallBlobPage::FindEntry(int32_t ItemNo, int32_t DamageCode, int32_t* EndOffset) const {
  const uint8_t* data = LPage->GetPageData();
  const int64_t size = LPage->GetPageDataSize();
  const uint16_t count = GetBlobCount();
  int64_t offset = KDRBlobCountSize;
  int32_t found = -1;
  for (uint16_t i = 0; i < count; ++i) {
    if (offset + KDRBlobEntryHeadSize > size) {
      offset = size + 1;  // the count names more entries than the page holds
      break;
    }
    const TKDRBlobEntryHead head = TKDRBlobEntryHead::Load(data + offset);
    // The size is compared with the space left instead of being added to offset first, so a huge
    // damaged value cannot overflow the sum.
    if (head.StoredSize < 0 || head.StoredSize > size - offset - KDRBlobEntryHeadSize) {
      offset = size + 1;
      break;
    }
    if (found < 0 && head.ItemNo == ItemNo) found = static_cast<int32_t>(offset);
    offset += KDRBlobEntryHeadSize + head.StoredSize;
  }
  // Both breaks set offset to size + 1, which marks damage; an intact page may end exactly at
  // size.
  if (offset > size) {
    if (DamageCode == 20290)
      throw EKDRException(20290, DamageText(20290), {static_cast<int32_t>(count), -1, -1, static_cast<int32_t>(size), -1});
    throw EKDRException(DamageCode, DamageText(DamageCode));
  }
  if (EndOffset) *EndOffset = static_cast<int32_t>(offset);
  return found;
}

int32_t TKDRSmallBlobPage::GetBlobsEndOffset() const {
  int32_t end = 0;
  // Item numbers are unsigned 16-bit values, so -1 matches no entry and the call only checks the
  // page and measures it.
  FindEntry(-1, 20290, &end);
  return end;
}

// Starting at the count usually hits a free number at once. If entries 0, 1 and 2 lose number 1,
// the count is 2, which is taken, so the next entry gets 3. The search ends because fewer than
// 0xFFFF entries cannot use up all numbers from 0 to 0xFFFE.
uint16_t TKDRSmallBlobPage::GetNewItemNo() const {
  uint16_t itemNo = GetBlobCount();
  if (itemNo == KDRLargeBlobItemNo) throw EKDRException(20172, "Invalid blob field ID");
  while (FindEntry(itemNo, 20290, nullptr) >= 0) itemNo = itemNo >= 0xFFFE ? 0 : static_cast<uint16_t>(itemNo + 1);
  return itemNo;
}

void TKDRSmallBlobPage::AddBlob(const TKDRDiskBLOBCache& BlobCache, TKDRPageItemID& PageItemID) {
  const int64_t storedSize = KDRMemoryManager->GetMemoryBufferSize(BlobCache.BlobData);
  const int32_t offset = GetBlobsEndOffset();
  const int32_t pageDataSize = LPage->GetPageDataSize();
  // Checked before the first write, so a page that is too full is left unchanged.
  if (offset + KDRBlobEntryHeadSize + storedSize > pageDataSize)
    throw EKDRException(20290, DamageText(20290),
                        {static_cast<int32_t>(GetBlobCount()), offset,
                         static_cast<int64_t>(storedSize + KDRBlobEntryHeadSize), pageDataSize, -1});
  TKDRBlobEntryHead head;
  // The number must be chosen while the count still describes the old entries; raising the count
  // first would make FindEntry read the new, unfinished entry.
  head.ItemNo = GetNewItemNo();
  head.NumBlocks = BlobCache.NumBlocks;
  head.StoredSize = storedSize;
  head.UncompressedSize = BlobCache.UncompressedSize;
  uint8_t* entry = LPage->GetPageData() + offset;
  head.Store(entry);
  if (storedSize > 0) std::memcpy(entry + KDRBlobEntryHeadSize, BlobCache.BlobData, static_cast<size_t>(storedSize));
  SetBlobCount(static_cast<uint16_t>(GetBlobCount() + 1));
  LPage->SetIsDirty(true);
  PageItemID.PageNo = LPage->GetPageNo();
  PageItemID.PageItemNo = head.ItemNo;
}

void TKDRSmallBlobPage::DeleteBlob(const TKDRPageItemID& PageItemID, int32_t& BlobSize) {
  int32_t end = 0;
  const int32_t offset = FindEntry(PageItemID.PageItemNo, 20171, &end);
  if (offset < 0) throw EKDRException(20171, "Cannot find blob field");
  uint8_t* data = LPage->GetPageData();
  const int64_t storedSize = TKDRBlobEntryHead::Load(data + offset).StoredSize;
  // The freed length covers head and data, and is also the distance the tail moves. Removing an
  // entry at 34 with 5 stored bytes gives 27, so the bytes from 61 on move to 34.
  BlobSize = static_cast<int32_t>(KDRBlobEntryHeadSize + storedSize);
  // Everything behind the entry, to the end of the page data, moves down.
  KDRMoveMemory(data + offset + BlobSize, data + offset, LPage->GetPageDataSize() - offset - BlobSize);
  // The remaining entries keep their item numbers although their offsets change, so references to
  // them stay valid.
  SetBlobCount(static_cast<uint16_t>(GetBlobCount() - 1));
  LPage->SetIsDirty(true);
}

bool TKDRSmallBlobPage::ReadBlob(TKDRDiskBLOBCache& BlobCache, const TKDRPageItemID& PageItemID) const {
  const int32_t offset = FindEntry(PageItemID.PageItemNo, 20162, nullptr);
  if (offset < 0) return false;
  const uint8_t* entry = LPage->GetPageData() + offset;
  const TKDRBlobEntryHead head = TKDRBlobEntryHead::Load(entry);
  void* data = nullptr;
  // The new block is allocated and filled before the old one is freed, so a failed allocation
  // leaves the cache as it was.
  if (head.StoredSize > 0) {
    data = KDRMemoryManager->GetMem(head.StoredSize);
    std::memcpy(data, entry + KDRBlobEntryHeadSize, static_cast<size_t>(head.StoredSize));
  }
  if (BlobCache.BlobData) KDRMemoryManager->FreeAndNillMem(BlobCache.BlobData);
  BlobCache.NumBlocks = head.NumBlocks;
  BlobCache.UncompressedSize = head.UncompressedSize;
  BlobCache.Modified = false;
  BlobCache.BlobData = data;
  return true;
}

// Writes the data pages first, collecting their numbers, then the list, and last the list fields
// on the first page, which is therefore held until the end.
TKDRPageItemID TKDRLargeBlobPages::Write(int32_t SessionID, const TKDRDiskBLOBCache& BlobCache) {
  const int32_t pageDataSize = LPageManager->GetPageDataSize();
  const int64_t storedSize = KDRMemoryManager->GetMemoryBufferSize(BlobCache.BlobData);
  // Pages whose data cannot hold the first page's head and list fields take
  // no large BLOB.
  if (pageDataSize < KDRLargeBlobDataOffset)
    throw EKDRException(20290, DamageText(20290), {0, 0, static_cast<int64_t>(KDRLargeBlobDataOffset), pageDataSize, -1});
  const auto* source = static_cast<const uint8_t*>(BlobCache.BlobData);
  const TKDRLargeBlobLayout layout(pageDataSize, storedSize);
  const int32_t count = layout.GetDataPageCount();

  TKDRPageHold first(LPageManager, LPageManager->AddPage(SessionID, ptTableBlob));
  TKDRBlobEntryHead head;
  head.ItemNo = KDRLargeBlobItemNo;
  head.NumBlocks = BlobCache.NumBlocks;
  head.StoredSize = storedSize;
  head.UncompressedSize = BlobCache.UncompressedSize;
  head.Store(first->GetPageData());

  // The data, page by page; the last data page stays taken for the list.
  std::vector<int32_t> dataPages;
  dataPages.reserve(static_cast<size_t>(count));
  // Stays empty when there is only one data page; the list then goes behind the data on the first
  // page.
  TKDRPageHold last;
  int64_t done = 0;
  for (int32_t i = 0; i < count; ++i) {
    TKDRPageHold added;
    TKDRPage* page = first.Get();
    if (i > 0) {
      added = TKDRPageHold(LPageManager, LPageManager->AddPage(SessionID, ptTableBlob));
      page = added.Get();
    }
    const int32_t bytes = layout.GetDataBytes(i);
    std::memcpy(page->GetPageData() + layout.GetDataOffset(i), source + done, static_cast<size_t>(bytes));
    done += bytes;
    page->SetIsDirty(true);
    dataPages.push_back(page->GetPageNo());
    if (i == count - 1 && i > 0) last = std::move(added);
    else added.Put();
  }

  // The page list, behind the data or on a page of its own, continued on
  // linked pages.
  TKDRPageHold listHold;
  TKDRPage* listPage = last ? last.Get() : first.Get();
  if (layout.GetListOnNewPage()) {
    listHold = TKDRPageHold(LPageManager, LPageManager->AddPage(SessionID, ptTableBlob));
    listPage = listHold.Get();
  }
  TKDRLargeBlobListInfo list;
  list.ListPageNo = listPage->GetPageNo();
  list.ListOffset = layout.GetListOffset();
  list.ListCount = count;
  int32_t offset = list.ListOffset;
  size_t written = 0;
  for (;;) {
    // Can be 0 when fewer than 4 bytes follow the data. With 1000-byte pages and 2966 stored bytes
    // the data ends at 998, so nothing is written here and the list continues on a linked page,
    // while ListPageNo still names the data page.
    const size_t room = static_cast<size_t>(TKDRLargeBlobLayout::ListEntriesOnPage(pageDataSize, offset));
    for (size_t k = 0; k < room && written < dataPages.size(); ++k, ++written)
      le::StoreI32(listPage->GetPageData() + offset + 4 * k, dataPages[written]);
    listPage->SetIsDirty(true);
    // Tested before another page is added, so a list that exactly fills its page gets no empty
    // successor.
    if (written == dataPages.size()) break;
    TKDRPageHold next(LPageManager, LPageManager->AddPage(SessionID, ptTableBlob));
    listPage->SetNextPageNo(next->GetPageNo());
    // Empty while the list is still on a data page; that page belongs to first or last and is
    // released at the end.
    if (listHold) listHold.Put();
    listHold = std::move(next);
    listPage = listHold.Get();
    offset = 0;
  }
  list.Store(first->GetPageData() + 22);
  first->SetIsDirty(true);
  const TKDRPageItemID reference{first->GetPageNo(), KDRLargeBlobItemNo};
  listHold.Put();
  last.Put();
  first.Put();
  return reference;
}

TKDRLargeBlobPages::TListing TKDRLargeBlobPages::ReadListing(int32_t SessionID, int32_t FirstPageNo,
                                                             int32_t DamageCode) {
  const int32_t pageDataSize = LPageManager->GetPageDataSize();
  auto damaged = [&]() { return EKDRException(DamageCode, DamageText(DamageCode)); };
  // A page too small for the head and list fields is no large BLOB's first page.
  if (pageDataSize < KDRLargeBlobDataOffset) throw damaged();
  TListing listing;
  {
    TKDRPageHold first(LPageManager, LPageManager->GetPage(SessionID, FirstPageNo, ptTableBlob, true));
    listing.Head = TKDRBlobEntryHead::Load(first->GetPageData());
    listing.List = TKDRLargeBlobListInfo::Load(first->GetPageData() + 22);
    first.Put();
  }
  const int64_t storedSize = listing.Head.StoredSize;
  // The size is bounded before the layout is computed from it, because the page count is narrowed
  // to 32 bits there.
  if (storedSize < 0 || storedSize > TKDRMemoryManager::MaxBlockSize) throw damaged();
  const TKDRLargeBlobLayout layout(pageDataSize, storedSize);
  // The count must equal the one derived from the stored size. This also makes it at least 1, so
  // the list is never empty when its front is read below.
  if (listing.List.ListCount != layout.GetDataPageCount() || listing.List.ListOffset > pageDataSize ||
      listing.List.ListPageNo < 0)
    throw damaged();

  // The list pages: the first holds the numbers from its offset on, every
  // further one from offset 0; more pages than the numbers can need is a loop.
  const size_t wanted = static_cast<size_t>(listing.List.ListCount);
  // The extra 2 allow for a first list page with little or no room and for a partly filled last
  // one. The page size check above keeps the divisor from being 0.
  const size_t maxListPages = 2 + wanted / static_cast<size_t>(TKDRLargeBlobLayout::ListEntriesOnPage(pageDataSize, 0));
  int32_t pageNo = listing.List.ListPageNo;
  int32_t offset = listing.List.ListOffset;
  listing.DataPages.reserve(wanted);
  while (listing.DataPages.size() < wanted) {
    if (pageNo < 0 || listing.ListPages.size() >= maxListPages) throw damaged();
    TKDRPageHold page(LPageManager, LPageManager->GetPage(SessionID, pageNo, ptTableBlob, true));
    listing.ListPages.push_back(pageNo);
    const int32_t room = TKDRLargeBlobLayout::ListEntriesOnPage(pageDataSize, offset);
    for (int32_t k = 0; k < room && listing.DataPages.size() < wanted; ++k) {
      const int32_t dataPageNo = le::LoadI32(page->GetPageData() + offset + 4 * k);
      if (dataPageNo < 0) throw damaged();
      listing.DataPages.push_back(dataPageNo);
    }
    pageNo = page->GetNextPageNo();
    page.Put();
    offset = 0;
  }
  // A large BLOB's list names its own first page first, so a different number means the list does
  // not belong to this page.
  if (listing.DataPages.front() != FirstPageNo) throw damaged();
  return listing;
}

void TKDRLargeBlobPages::Read(int32_t SessionID, int32_t FirstPageNo, TKDRDiskBLOBCache& BlobCache) {
  const TListing listing = ReadListing(SessionID, FirstPageNo, 20162);
  const int32_t pageDataSize = LPageManager->GetPageDataSize();
  const TKDRLargeBlobLayout layout(pageDataSize, listing.Head.StoredSize);
  // Data is gathered in a separate block, and the cache is changed only after every page was read;
  // on an error the block is freed and the old value remains.
  void* data = KDRMemoryManager->GetMem(listing.Head.StoredSize);
  try {
    int64_t done = 0;
    for (size_t i = 0; i < listing.DataPages.size(); ++i) {
      TKDRPageHold page(LPageManager, LPageManager->GetPage(SessionID, listing.DataPages[i], ptTableBlob, true));
      const int32_t index = static_cast<int32_t>(i);
      const int32_t bytes = layout.GetDataBytes(index);
      std::memcpy(static_cast<uint8_t*>(data) + done, page->GetPageData() + layout.GetDataOffset(index),
                  static_cast<size_t>(bytes));
      done += bytes;
      page.Put();
    }
  } catch (...) {
    KDRMemoryManager->FreeAndNillMem(data);
    throw;
  }
  if (BlobCache.BlobData) KDRMemoryManager->FreeAndNillMem(BlobCache.BlobData);
  BlobCache.NumBlocks = listing.Head.NumBlocks;
  BlobCache.UncompressedSize = listing.Head.UncompressedSize;
  BlobCache.Modified = false;
  BlobCache.BlobData = data;
}

void TKDRLargeBlobPages::Delete(int32_t SessionID, int32_t FirstPageNo) {
  // The whole listing is read and checked before any page is removed, since the list may lie on a
  // data page and damage must be raised while the pages still exist.
  const TListing listing = ReadListing(SessionID, FirstPageNo, 20171);
  for (int32_t pageNo : listing.DataPages) LPageManager->RemovePage(SessionID, pageNo);
  for (size_t i = 0; i < listing.ListPages.size(); ++i) {
    // The list may begin on the last data page, which is gone already.
    if (i == 0 && listing.ListPages[0] == listing.DataPages.back()) continue;
    LPageManager->RemovePage(SessionID, listing.ListPages[i]);
  }
}

bool TKDRLargeBlobPages::IsPlausible(int32_t SessionID, int32_t FirstPageNo) {
  // Ensures that the head and list fields, 32 bytes together, lie within the page data before they
  // are loaded.
  if (LPageManager->GetPageDataSize() < KDRLargeBlobDataOffset) return false;
  try {
    TKDRPageHold first(LPageManager, LPageManager->GetPage(SessionID, FirstPageNo, ptTableBlob, true));
    const TKDRBlobEntryHead head = TKDRBlobEntryHead::Load(first->GetPageData());
    const TKDRLargeBlobListInfo list = TKDRLargeBlobListInfo::Load(first->GetPageData() + 22);
    first.Put();
    // Compares only the count and the size; the page list itself is not followed, so a true result
    // does not prove that the listing is intact.
    return KDRIsPlausibleLargeBlob(list.ListCount, head.StoredSize, LPageManager->GetPageDataSize());
  } catch (...) {
    return false;
  }
}

}  // namespace kdr
