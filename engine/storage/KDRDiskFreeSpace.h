// KDRDiskFreeSpace: the free-space maps of a database file and
// TKDRDatabaseFreeSpaceManager, which hands out free pages, records which
// pages are in use, grows the file when no page is free and cuts free pages
// off its end. Map pages are read and written directly, outside the page
// cache and outside any session: a change of free space reaches the file at
// once.
//
// With D = page data size (page size - 40), C = pages per extent,
// P = D * 8 (pages one PFS page covers), X = D * 4 (extents one EAM page
// covers) and E = X * C (pages one EAM page covers):
//
// PFS page n (page type 3) sits at page n * P and covers pages
// n * P .. (n + 1) * P - 1, itself included. Its data:
//   byte i, bit k (least significant first)   1 when page n * P + 8i + k is in use
//
// EAM page m (page type 2) sits at page m * E, or at m * E + 1 when m * E is a
// PFS page. It covers extents m * X .. (m + 1) * X - 1; extent x holds pages
// x * C .. (x + 1) * C - 1. Its data:
//   byte i, bits 2j and 2j + 1 (j = 0..3)      state of extent m * X + 4i + j:
//                                              0 empty, 1 partly used, 3 full
//
// PFS and EAM pages are the system pages: never handed out, freed or
// enciphered. A new file has PFS page 0, EAM page 1, and hands out page 2
// first. Map bytes beyond what has been written read as zero.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kdr {

class TKDRDiskPageManager;
class TKDRPage;

// Bit access on the data of map pages.
namespace fsmap {

inline constexpr uint8_t ExtentEmpty = 0;
inline constexpr uint8_t ExtentPartlyUsed = 1;
inline constexpr uint8_t ExtentFull = 3;

bool GetPFSBit(const uint8_t* Data, int32_t BitNo);
void SetPFSBit(uint8_t* Data, int32_t BitNo, bool Used);
uint8_t GetEAMEntry(const uint8_t* Data, int32_t EntryNo);
void SetEAMEntry(uint8_t* Data, int32_t EntryNo, uint8_t State);
// The first clear bit: bytes in order, 0xFF bytes skipped, bits from the
// least significant; -1 when every bit is set.
int32_t FindFirstClearBit(const uint8_t* Data, int32_t DataSize);
// The first extent entry that is empty or partly used, in the same order;
// -1 when there is none.
int32_t FindFirstNotFullEntry(const uint8_t* Data, int32_t DataSize);

}  // namespace fsmap

class TKDRDatabaseFreeSpaceManager {
public:
  // aPageManager: the owner, not owned; its header gives the extent size and
  // the counters, its page data size the coverage of the map pages.
  explicit TKDRDatabaseFreeSpaceManager(TKDRDiskPageManager* aPageManager);
  TKDRDatabaseFreeSpaceManager(const TKDRDatabaseFreeSpaceManager&) = delete;
  TKDRDatabaseFreeSpaceManager& operator=(const TKDRDatabaseFreeSpaceManager&) = delete;

  // The number of a page that is now recorded as in use. The argument does
  // not steer the choice (callers pass -1).
  int32_t GetPage(int32_t DesiredStartPageNo);
  // Records the page as free, finds the last page in use and cuts free pages
  // off the end of the file.
  void FreePage(int32_t PageNo);
  // Whether the PFS records the page as in use.
  bool GetPageUsageFromPFS(int32_t PageNo);
  // Raises 30434 for a PFS or EAM page number. Every page a session takes
  // is checked here: the run of pages between two map pages that held the
  // last page checked is remembered, and a page inside it passes without
  // the divisions of IsSystemPage.
  void CheckPageNoForSystemPages(int32_t PageNo) const;
  bool IsSystemPage(int32_t PageNo) const;

  int32_t GetAddPagesStep() const;
  int32_t GetDelPagesStep() const;
  bool GetSuppressDBHeaderErrors() const { return FSuppressDBHeaderErrors; }
  void SetSuppressDBHeaderErrors(bool Value) { FSuppressDBHeaderErrors = Value; }

  // Geometry of the maps.
  int32_t GetPageCountInExtent() const { return FPageCountInExtent; }
  int32_t GetPFSPagesAddressed() const { return FPFSPage_PagesAddressed; }
  int32_t GetEAMExtentsAddressed() const { return FEAMPage_ExtentsAddressed; }
  int64_t GetEAMPagesAddressed() const { return FEAMPage_PagesAddressed; }
  // Page numbers of PFS page n and EAM page m.
  int64_t PFSPageNo(int64_t n) const { return n * FPFSPage_PagesAddressed; }
  int64_t EAMPageNo(int64_t m) const;

  // The working copies of the header's counters, as the last operation left them.
  int32_t GetLastUsedPageNo() const { return FLastUsedPageNo; }
  int32_t GetTotalPageCount() const { return FTotalPageCount; }

private:
  class TMapPage;

  void SetPageUsageInPFS(int32_t PageNo, bool Used);
  void UpdateExtentInEAM(int32_t PageNo);
  void SetPageUsage(int32_t PageNo, bool Used);
  int32_t FindFreePage();
  bool TryEAMPage(int64_t m, int32_t& PageNo);
  int32_t AddPagesAndGetPage();
  int32_t FindLastUsedPage();
  void TruncateFreePages();
  // Writes a fresh map page: the type and its first data byte 1.
  void InitMapPage(int64_t PageNo, uint16_t PageType);
  // GetPageUsageFromPFS reusing the PFS page read last for the same range.
  bool PageUsage(int32_t PageNo, std::unique_ptr<TMapPage>& Cached);
  // Takes the header lock (polled; LockErrorCode when it cannot be had) and
  // refreshes the counters from the file's header.
  void BeginHeaderWork(int32_t LockErrorCode);
  // Stores changed counters into the header, writes it and unlocks.
  void EndHeaderWork();
  // Single-user: the map pages as this process last read or wrote them
  // (whole page buffers by page number), as nobody else writes the file.
  bool KeepsMapImages() const;
  // Fills Page from its kept image; false when there is none.
  bool TakeMapImage(TKDRPage& Page) const;
  void KeepMapImage(const TKDRPage& Page);
  // Writes a map page to the file and keeps its image.
  void WriteMapPage(TKDRPage& Page);

  // The run of non-map pages around PageNo, a page that is no map page, as
  // From << 32 | To for [From, To).
  uint64_t PlainRunAround(int32_t PageNo) const;

  TKDRDiskPageManager* LPageManager;  // owner, not owned
  // What CheckPageNoForSystemPages remembers (see PlainRunAround); one word,
  // as sessions of several threads check pages at once. 0: nothing.
  mutable std::atomic<uint64_t> FPlainRun{0};
  int32_t FPageCountInExtent;
  int32_t FPFSPage_PagesAddressed;
  int32_t FEAMPage_ExtentsAddressed;
  int64_t FEAMPage_PagesAddressed;
  int32_t FLastUsedPageNo;
  int32_t FTotalPageCount;
  bool FSuppressDBHeaderErrors = false;
  // The counters as the header held them when the current operation began.
  int32_t FHeaderLastUsedPageNo = -1;
  int32_t FHeaderTotalPageCount = 0;
  std::unordered_map<int64_t, std::vector<uint8_t>> FMapImages;
};

}  // namespace kdr
