// TKDRDatabaseFreeSpaceManager: page allocation and freeing on the PFS and
// EAM maps, growth and truncation of the file. The map layout is given in
// KDRDiskFreeSpace.h.
#include "engine/storage/KDRDiskFreeSpace.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/foundation/KDRExcept.h"
#include "engine/storage/KDRDiskFilePageManager.h"
#include "engine/storage/KDRPage.h"

namespace kdr {

namespace fsmap {

bool GetPFSBit(const uint8_t* Data, int32_t BitNo) { return (Data[BitNo >> 3] >> (BitNo & 7)) & 1; }

void SetPFSBit(uint8_t* Data, int32_t BitNo, bool Used) {
  const uint8_t mask = static_cast<uint8_t>(1u << (BitNo & 7));
  if (Used) {
    Data[BitNo >> 3] |= mask;
  } else {
    Data[BitNo >> 3] &= static_cast<uint8_t>(~mask);
  }
}

uint8_t GetEAMEntry(const uint8_t* Data, int32_t EntryNo) { return (Data[EntryNo >> 2] >> (2 * (EntryNo & 3))) & 3; }

void SetEAMEntry(uint8_t* Data, int32_t EntryNo, uint8_t State) {
  const int shift = 2 * (EntryNo & 3);
  uint8_t& b = Data[EntryNo >> 2];
  b = static_cast<uint8_t>((b & ~(3u << shift)) | ((State & 3u) << shift));
}

int32_t FindFirstClearBit(const uint8_t* Data, int32_t DataSize) {
  for (int32_t i = 0; i < DataSize; ++i) {
    if (Data[i] == 0xFF) continue;
    for (int k = 0; k < 8; ++k)
      if (!((Data[i] >> k) & 1)) return i * 8 + k;
  }
  return -1;
}

int32_t FindFirstNotFullEntry(const uint8_t* Data, int32_t DataSize) {
  for (int32_t i = 0; i < DataSize; ++i) {
    if (Data[i] == 0xFF) continue;
    for (int j = 0; j < 4; ++j) {
      const uint8_t state = (Data[i] >> (2 * j)) & 3;
      if (state == ExtentEmpty || state == ExtentPartlyUsed) return i * 4 + j;
    }
  }
  return -1;
}

}  // namespace fsmap

namespace {

constexpr int32_t LockPollTries = 4500;
constexpr uint32_t LockPollDelayMS = 20;

// Pages a file without pages grows and shrinks by.
constexpr int32_t NewFileStep = 6;

[[noreturn]] void NotAddressable(int32_t Code, int64_t PageNo, int32_t TotalPageCount) {
  throw EKDRException(Code, "Page: %d cannot be addressed. TotalPageCount=%d",
                      {static_cast<int64_t>(PageNo), TotalPageCount});
}

}  // namespace

// A map page read into a page object of its own (session -2), checked for its
// type, and written back only when one of its bytes changed. In single-user
// work the page comes from the images the manager keeps of the map pages it
// read or wrote, and its writes are kept there too.
class TKDRDatabaseFreeSpaceManager::TMapPage {
public:
  TMapPage(TKDRDatabaseFreeSpaceManager& Owner, int64_t PageNo, uint16_t PageType, int32_t ErrorCode)
      : FOwner(Owner), FPage(std::make_unique<TKDRPage>(Owner.LPageManager)) {
    FPage->SetPageNo(static_cast<int32_t>(PageNo));
    FPage->SetSessionID(-2);
    // A page that cannot be read keeps the initial header, whose type is
    // none of the map types, so the type check reports it.
    const bool kept = Owner.TakeMapImage(*FPage);
    if (!kept) Owner.LPageManager->InternalReadPage(FPage.get());
    KDRCheckPageType(FPage->GetPageType(), PageType, ErrorCode);
    if (!kept) Owner.KeepMapImage(*FPage);
    FOriginal.assign(FPage->GetPageData(), FPage->GetPageData() + FPage->GetPageDataSize());
  }

  int64_t GetPageNo() const { return FPage->GetPageNo(); }
  uint8_t* Data() { return FPage->GetPageData(); }
  int32_t DataSize() const { return FPage->GetPageDataSize(); }

  void WriteIfChanged() {
    if (std::memcmp(FOriginal.data(), FPage->GetPageData(), FOriginal.size()) == 0) return;
    FOwner.WriteMapPage(*FPage);
    FOriginal.assign(FPage->GetPageData(), FPage->GetPageData() + FPage->GetPageDataSize());
  }

private:
  TKDRDatabaseFreeSpaceManager& FOwner;
  std::unique_ptr<TKDRPage> FPage;
  std::vector<uint8_t> FOriginal;
};

TKDRDatabaseFreeSpaceManager::TKDRDatabaseFreeSpaceManager(TKDRDiskPageManager* aPageManager)
    : LPageManager(aPageManager) {
  const TKDRDBHeader& header = aPageManager->GetDBHeader();
  FPageCountInExtent = header.PageCountInExtent;
  FLastUsedPageNo = header.LastUsedPageNo;
  FTotalPageCount = header.TotalPageCount;
  const int32_t dataSize = aPageManager->GetPageDataSize();
  FPFSPage_PagesAddressed = dataSize * 8;
  FEAMPage_ExtentsAddressed = dataSize * 4;
  FEAMPage_PagesAddressed = int64_t{FEAMPage_ExtentsAddressed} * FPageCountInExtent;
}

bool TKDRDatabaseFreeSpaceManager::KeepsMapImages() const { return !LPageManager->GetMultiUser(); }

bool TKDRDatabaseFreeSpaceManager::TakeMapImage(TKDRPage& Page) const {
  if (!KeepsMapImages()) return false;
  const auto found = FMapImages.find(Page.GetPageNo());
  if (found == FMapImages.end()) return false;
  if (!Page.GetPageBuffer()) Page.AllocPageBuffer();
  std::memcpy(Page.GetPageBuffer(), found->second.data(), found->second.size());
  return true;
}

void TKDRDatabaseFreeSpaceManager::KeepMapImage(const TKDRPage& Page) {
  if (!KeepsMapImages()) return;
  const uint8_t* buffer = Page.GetPageBuffer();
  FMapImages[Page.GetPageNo()].assign(buffer, buffer + LPageManager->GetPageSize());
}

void TKDRDatabaseFreeSpaceManager::WriteMapPage(TKDRPage& Page) {
  // Until the write is known to have happened, the file's page is not known.
  FMapImages.erase(Page.GetPageNo());
  LPageManager->InternalWritePage(&Page);
  KeepMapImage(Page);
}

int64_t TKDRDatabaseFreeSpaceManager::EAMPageNo(int64_t m) const {
  const int64_t pageNo = m * FEAMPage_PagesAddressed;
  return pageNo % FPFSPage_PagesAddressed == 0 ? pageNo + 1 : pageNo;
}

bool TKDRDatabaseFreeSpaceManager::IsSystemPage(int32_t PageNo) const {
  return KDRIsSystemPageNo(PageNo, LPageManager->GetPageDataSize(), FPageCountInExtent);
}

void TKDRDatabaseFreeSpaceManager::CheckPageNoForSystemPages(int32_t PageNo) const {
  const uint64_t run = FPlainRun.load(std::memory_order_relaxed);
  if (PageNo >= static_cast<int32_t>(run >> 32) && PageNo < static_cast<int32_t>(run & 0xFFFFFFFFu)) return;
  if (IsSystemPage(PageNo)) throw EKDRException(30434, "Cannot delete PFS or EAM page. PageNo=%d", {PageNo});
  if (PageNo >= 0) FPlainRun.store(PlainRunAround(PageNo), std::memory_order_relaxed);
}

uint64_t TKDRDatabaseFreeSpaceManager::PlainRunAround(int32_t PageNo) const {
  // Map pages sit at the multiples of P and of E, and one after a multiple of
  // both: between the last multiple at or below PageNo and the next one
  // above it only that second page can be a map page.
  const int64_t p = PageNo, P = FPFSPage_PagesAddressed, E = FEAMPage_PagesAddressed;
  if (P <= 0 || E <= 0) return 0;
  const int64_t below = std::max(p / P * P, p / E * E);
  const int64_t above = std::min({(p / P + 1) * P, (p / E + 1) * E, int64_t{INT32_MAX}});
  int64_t from = below + 1;
  if (IsSystemPage(static_cast<int32_t>(from))) ++from;
  return static_cast<uint64_t>(from) << 32 | static_cast<uint64_t>(above);
}

int32_t TKDRDatabaseFreeSpaceManager::GetAddPagesStep() const {
  if (FTotalPageCount == 0) return NewFileStep;
  return std::max(FPageCountInExtent, FTotalPageCount / 10);
}

int32_t TKDRDatabaseFreeSpaceManager::GetDelPagesStep() const { return GetAddPagesStep(); }

// ---------------------------------------------------------------------------
// Bits and extents

bool TKDRDatabaseFreeSpaceManager::PageUsage(int32_t PageNo, std::unique_ptr<TMapPage>& Cached) {
  const int64_t pfsPageNo = PFSPageNo(PageNo / FPFSPage_PagesAddressed);
  if (pfsPageNo > FLastUsedPageNo) return false;
  if (!Cached || Cached->GetPageNo() != pfsPageNo)
    Cached = std::make_unique<TMapPage>(*this, pfsPageNo, ptPFS, 30430);
  return fsmap::GetPFSBit(Cached->Data(), static_cast<int32_t>(PageNo - pfsPageNo));
}

bool TKDRDatabaseFreeSpaceManager::GetPageUsageFromPFS(int32_t PageNo) {
  std::unique_ptr<TMapPage> pfs;
  return PageUsage(PageNo, pfs);
}

void TKDRDatabaseFreeSpaceManager::SetPageUsageInPFS(int32_t PageNo, bool Used) {
  if (PageNo < 0 || PageNo >= FTotalPageCount) NotAddressable(30430, PageNo, FTotalPageCount);
  const int64_t pfsPageNo = PFSPageNo(PageNo / FPFSPage_PagesAddressed);
  TMapPage pfs(*this, pfsPageNo, ptPFS, 30424);
  const int32_t bit = static_cast<int32_t>(PageNo - pfsPageNo);
  const bool isUsed = fsmap::GetPFSBit(pfs.Data(), bit);
  if (Used && isUsed) throw EKDRException(30425, "Page: %d already used", {PageNo});
  if (!Used && !isUsed) throw EKDRException(30427, "Page: %d already free", {PageNo});
  fsmap::SetPFSBit(pfs.Data(), bit, Used);
  pfs.WriteIfChanged();
}

void TKDRDatabaseFreeSpaceManager::UpdateExtentInEAM(int32_t PageNo) {
  if (PageNo < 0 || PageNo >= FTotalPageCount) NotAddressable(30431, PageNo, FTotalPageCount);
  const int64_t extent = PageNo / FPageCountInExtent;
  const int64_t m = extent / FEAMPage_ExtentsAddressed;
  TMapPage eam(*this, EAMPageNo(m), ptEAM, 30428);
  bool seenUsed = false, seenFree = false;
  std::unique_ptr<TMapPage> pfs;
  const int64_t first = extent * FPageCountInExtent;
  for (int64_t p = first; p < first + FPageCountInExtent && !(seenUsed && seenFree); ++p) {
    if (PageUsage(static_cast<int32_t>(p), pfs)) {
      seenUsed = true;
    } else {
      seenFree = true;
    }
  }
  const uint8_t state = seenUsed ? (seenFree ? fsmap::ExtentPartlyUsed : fsmap::ExtentFull) : fsmap::ExtentEmpty;
  fsmap::SetEAMEntry(eam.Data(), static_cast<int32_t>(extent - m * FEAMPage_ExtentsAddressed), state);
  eam.WriteIfChanged();
}

void TKDRDatabaseFreeSpaceManager::SetPageUsage(int32_t PageNo, bool Used) {
  SetPageUsageInPFS(PageNo, Used);
  UpdateExtentInEAM(PageNo);
}

void TKDRDatabaseFreeSpaceManager::InitMapPage(int64_t PageNo, uint16_t PageType) {
  TKDRPage page(LPageManager);
  page.SetPageNo(static_cast<int32_t>(PageNo));
  page.SetSessionID(-2);
  page.AllocPageBuffer();
  page.SetPageType(PageType);
  page.GetPageData()[0] = 1;
  WriteMapPage(page);
}

// ---------------------------------------------------------------------------
// Header work

void TKDRDatabaseFreeSpaceManager::BeginHeaderWork(int32_t LockErrorCode) {
  if (!KDRRetryOperation([this] { return LPageManager->LockDBHeader(); }, LockPollTries, LockPollDelayMS))
    throw EKDRException(LockErrorCode, "Database is locked");
  try {
    // Alone on the file, this process wrote the header it holds; with
    // others, the file's header is the current one.
    if (LPageManager->GetMultiUser()) LPageManager->ReadDBHeader();
  } catch (...) {
    LPageManager->UnlockDBHeader();
    throw;
  }
  const TKDRDBHeader& header = LPageManager->GetDBHeader();
  FLastUsedPageNo = FHeaderLastUsedPageNo = header.LastUsedPageNo;
  FTotalPageCount = FHeaderTotalPageCount = header.TotalPageCount;
}

void TKDRDatabaseFreeSpaceManager::EndHeaderWork() {
  try {
    if (FLastUsedPageNo != FHeaderLastUsedPageNo || FTotalPageCount != FHeaderTotalPageCount) {
      TKDRDBHeader& header = LPageManager->DBHeader();
      header.LastUsedPageNo = FLastUsedPageNo;
      header.TotalPageCount = FTotalPageCount;
      LPageManager->WriteDBHeader();
    }
  } catch (...) {
    LPageManager->UnlockDBHeader();
    throw;
  }
  LPageManager->UnlockDBHeader();
}

// ---------------------------------------------------------------------------
// Allocation

int32_t TKDRDatabaseFreeSpaceManager::GetPage(int32_t DesiredStartPageNo) {
  BeginHeaderWork(20231);
  int32_t pageNo;
  try {
    pageNo = FindFreePage();
    if (pageNo == -1) pageNo = AddPagesAndGetPage();
    FLastUsedPageNo = std::max(FLastUsedPageNo, pageNo);
  } catch (...) {
    try {
      EndHeaderWork();
    } catch (...) {
      // The first failure is the one reported.
    }
    throw;
  }
  EndHeaderWork();
  return pageNo;
}

int32_t TKDRDatabaseFreeSpaceManager::FindFreePage() {
  if (FLastUsedPageNo == -1) return -1;
  const int64_t lastEAM = FTotalPageCount < 2 ? 0 : (int64_t{FTotalPageCount} - 1) / FEAMPage_PagesAddressed;
  int32_t pageNo = -1;
  bool found = TryEAMPage(lastEAM, pageNo);
  for (int64_t m = 0; !found && m < lastEAM; ++m) found = TryEAMPage(m, pageNo);
  if (!found) return -1;
  SetPageUsage(pageNo, true);
  return pageNo;
}

bool TKDRDatabaseFreeSpaceManager::TryEAMPage(int64_t m, int32_t& PageNo) {
  int64_t extent;
  {
    TMapPage eam(*this, EAMPageNo(m), ptEAM, 30423);
    const int32_t entry = fsmap::FindFirstNotFullEntry(eam.Data(), eam.DataSize());
    if (entry < 0) return false;
    extent = m * FEAMPage_ExtentsAddressed + entry;
  }
  const int64_t firstPage = extent * FPageCountInExtent;
  const int64_t lastPage = firstPage + FPageCountInExtent - 1;
  int64_t candidate = -1;
  bool anyPFS = false;
  for (int64_t n = firstPage / FPFSPage_PagesAddressed; n <= lastPage / FPFSPage_PagesAddressed; ++n) {
    if (PFSPageNo(n) >= FTotalPageCount) continue;
    anyPFS = true;
    TMapPage pfs(*this, PFSPageNo(n), ptPFS, 30423);
    const int32_t bit = fsmap::FindFirstClearBit(pfs.Data(), pfs.DataSize());
    if (bit >= 0) candidate = PFSPageNo(n) + bit;
  }
  if (!anyPFS || candidate < 0 || candidate >= FTotalPageCount) return false;
  PageNo = static_cast<int32_t>(candidate);
  return true;
}

int32_t TKDRDatabaseFreeSpaceManager::AddPagesAndGetPage() {
  const int32_t oldTotal = FTotalPageCount;
  const bool noneInUse = FLastUsedPageNo == -1 || oldTotal == 0;
  const int64_t lastPFS = noneInUse ? -1 : (int64_t{oldTotal} - 1) / FPFSPage_PagesAddressed;
  const int64_t lastEAM = noneInUse ? -1 : (int64_t{oldTotal} - 1) / FEAMPage_PagesAddressed;

  ++FLastUsedPageNo;
  while (IsSystemPage(FLastUsedPageNo)) ++FLastUsedPageNo;

  int64_t newTotal = int64_t{oldTotal} + GetAddPagesStep();
  if (newTotal - 1 < FLastUsedPageNo) newTotal = int64_t{FLastUsedPageNo} + 1;
  while (IsSystemPage(static_cast<int32_t>(newTotal - 1))) ++newTotal;
  LPageManager->ExtendFile(static_cast<int32_t>(newTotal - oldTotal));
  FTotalPageCount = LPageManager->GetDBHeader().TotalPageCount;

  std::vector<int64_t> newPFS, newEAM;
  for (int64_t n = lastPFS + 1; PFSPageNo(n) < FTotalPageCount; ++n) {
    InitMapPage(PFSPageNo(n), ptPFS);
    newPFS.push_back(PFSPageNo(n));
  }
  for (int64_t m = lastEAM + 1; EAMPageNo(m) < FTotalPageCount; ++m) {
    InitMapPage(EAMPageNo(m), ptEAM);
    newEAM.push_back(EAMPageNo(m));
  }
  for (int64_t eam : newEAM) {
    // An EAM page cut off with the end of the file keeps its bit in a PFS
    // page that stayed, and is an EAM page again now: its bit is set, not
    // refused as already used.
    const int64_t pfsPageNo = PFSPageNo(eam / FPFSPage_PagesAddressed);
    TMapPage pfs(*this, pfsPageNo, ptPFS, 30424);
    fsmap::SetPFSBit(pfs.Data(), static_cast<int32_t>(eam - pfsPageNo), true);
    pfs.WriteIfChanged();
  }
  for (int64_t pfs : newPFS) UpdateExtentInEAM(static_cast<int32_t>(pfs));
  while (IsSystemPage(FLastUsedPageNo)) ++FLastUsedPageNo;
  // Nothing in use lies past the last used page of the header: every
  // allocation that returned wrote the header, and freeing takes the last
  // used page from the highest bit still set. A bit found set here was left
  // by an allocation whose process died between writing the map and writing
  // the header; nothing refers to the page, and it is taken again.
  if (!GetPageUsageFromPFS(FLastUsedPageNo)) SetPageUsageInPFS(FLastUsedPageNo, true);
  UpdateExtentInEAM(FLastUsedPageNo);
  return FLastUsedPageNo;
}

// ---------------------------------------------------------------------------
// Freeing

void TKDRDatabaseFreeSpaceManager::FreePage(int32_t PageNo) {
  BeginHeaderWork(20232);
  try {
    SetPageUsage(PageNo, false);
    FLastUsedPageNo = FindLastUsedPage();
    TruncateFreePages();
  } catch (...) {
    try {
      EndHeaderWork();
    } catch (...) {
      // The first failure is the one reported.
    }
    throw;
  }
  EndHeaderWork();
}

int32_t TKDRDatabaseFreeSpaceManager::FindLastUsedPage() {
  if (FTotalPageCount <= 0) return -1;
  for (int64_t n = (int64_t{FTotalPageCount} - 1) / FPFSPage_PagesAddressed; n >= 0; --n) {
    TMapPage pfs(*this, PFSPageNo(n), ptPFS, 30432);
    const uint8_t* data = pfs.Data();
    for (int32_t i = pfs.DataSize() - 1; i >= 0; --i) {
      if (data[i] == 0) continue;
      for (int k = 7; k >= 0; --k) {
        if (!((data[i] >> k) & 1)) continue;
        const int64_t pageNo = PFSPageNo(n) + int64_t{i} * 8 + k;
        if (!IsSystemPage(static_cast<int32_t>(pageNo))) return static_cast<int32_t>(pageNo);
      }
    }
  }
  return -1;
}

void TKDRDatabaseFreeSpaceManager::TruncateFreePages() {
  const int32_t freeAtEnd = FTotalPageCount - FLastUsedPageNo - 1;
  const int32_t step = GetDelPagesStep();
  if (freeAtEnd < step) return;
  int32_t cut = (freeAtEnd / step) * step;
  // While pages are in use the file never ends with a map page, as when it
  // grows, so the EAM page of the last range exists. (With none in use the
  // maps are made afresh on the next growth.)
  if (FLastUsedPageNo >= 0)
    while (cut > 0 && IsSystemPage(FTotalPageCount - cut - 1)) --cut;
  if (cut <= 0) return;
  // The header written by the cut carries the new last used page as well.
  LPageManager->DBHeader().LastUsedPageNo = FLastUsedPageNo;
  LPageManager->TruncateFile(cut);
  FTotalPageCount = LPageManager->GetDBHeader().TotalPageCount;
  std::erase_if(FMapImages, [this](const auto& Image) { return Image.first >= FTotalPageCount; });
}

}  // namespace kdr
