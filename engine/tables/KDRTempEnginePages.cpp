// The page store of temporary indexes: memory pages first, then a spill file.
#include "engine/tables/KDRTempEnginePages.h"

#include <algorithm>
#include <limits>

#include "engine/foundation/KDRExcept.h"
#include "engine/storage/KDRPage.h"

namespace kdr {

namespace {

// Hands out index pages of 4096 bytes, numbered in one sequence across memory and a temporary
// file. An inner memory page manager takes pages until the count of numbers handed out reaches the
// limit set at construction; later pages go to the file at page number times 4096. With temporary
// files disabled, memory takes them all. A shared bit map records which numbers are in use, and
// reads and writes refuse a page whose bit is not set.
constexpr int32_t TemporaryPageSize = 4096;
constexpr const char* NotReleasedText = "Page allocation not released";
constexpr const char* WriteText =
    "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d";

}  // namespace

TKDRTemporaryPageManager::TKDRTemporaryPageManager(bool DisableTempFiles, int64_t FreeMemorySize)
    : FMemoryPageManager(std::make_unique<TKDRMemoryPageManager>()), FDisableTempFiles(DisableTempFiles) {
  FPageSize = TemporaryPageSize;
  FPageHeaderSize = 0;
  FPageDataSize = TemporaryPageSize;
  // A tenth of the free memory, in whole pages: 1073741824 bytes give 26214 pages. A negative
  // measure counts as 0, which sends every page to the file if files are allowed.
  const int64_t pages = std::max<int64_t>(0, FreeMemorySize) / 10 / TemporaryPageSize;
  FMaxMemoryPageCount = static_cast<int32_t>(std::min<int64_t>(pages, std::numeric_limits<int32_t>::max()));
}

TKDRTemporaryPageManager::~TKDRTemporaryPageManager() = default;

bool TKDRTemporaryPageManager::IsAllocated(int32_t PageNo) const {
  // The range tests come first, since the map has no bit for a number it has not grown to.
  return PageNo >= 0 && PageNo < FAllocatedPageMap.GetSize() && FAllocatedPageMap.GetBit(PageNo);
}

void TKDRTemporaryPageManager::SetAllocated(int32_t PageNo, bool Value) {
  if (PageNo >= FAllocatedPageMap.GetSize()) FAllocatedPageMap.SetSize(PageNo + 1);
  FAllocatedPageMap.SetBit(PageNo, Value);
}

TKDRFileStream& TKDRTemporaryPageManager::TempPageFile() {
  if (!FTempPageFile) FTempPageFile = std::make_unique<TKDRFileStream>(KDRGetTempFileName(), fmCreate, true);
  return *FTempPageFile;
}

void TKDRTemporaryPageManager::InternalAddPage(TKDRPage* aPage) {
  if (!FDisableTempFiles && FAllocatedPageCount >= FMaxMemoryPageCount) {
    if (FAllocatedPageCount == std::numeric_limits<int32_t>::max()) throw EKDRException(20064, "Invalid page number");
    TKDRFileStream& file = TempPageFile();
    const int32_t pageNo = FAllocatedPageCount;
    SetAllocated(pageNo, true);
    ++FAllocatedPageCount;
    ++FPageCount;
    const int64_t needed = int64_t{FAllocatedPageCount} * TemporaryPageSize;
    // The file grows by half more than needed, so that not each new page resizes it. Page 100
    // needs 101 * 4096 = 413696 bytes and sets the size to 620544.
    if (file.GetSize() < needed) file.SetSize(needed + needed / 2);
    aPage->SetPageNo(pageNo);
    // A buffer the page does not own may belong to someone else, so the page gets its own before
    // file data is read into it.
    if (aPage->GetPageBuffer() == nullptr || !aPage->GetOwnBuffer()) {
      aPage->SetPageBuffer(nullptr, true);
      aPage->AllocPageBuffer();
    }
    return;
  }
  FMemoryPageManager->InternalAddPage(aPage);
  const int32_t pageNo = aPage->GetPageNo();
  // The inner manager chooses the number and may return a lower one, so the count is only ever
  // raised.
  if (pageNo >= FAllocatedPageCount) FAllocatedPageCount = pageNo + 1;
  SetAllocated(pageNo, true);
  ++FPageCount;
}

void TKDRTemporaryPageManager::InternalRemovePage(int32_t PageNo) {
  // A page number that is not in use is not counted off twice.
  if (!IsAllocated(PageNo)) return;
  --FPageCount;
  FAllocatedPageMap.SetBit(PageNo, false);
  // A file page needs only its bit cleared; the file keeps its size.
  if (IsMemoryPage(PageNo)) FMemoryPageManager->InternalRemovePage(PageNo);
}

bool TKDRTemporaryPageManager::InternalReadPage(TKDRPage* aPage) {
  const int32_t pageNo = aPage->GetPageNo();
  if (!IsAllocated(pageNo)) throw EKDRException(10396, NotReleasedText);
  if (IsMemoryPage(pageNo)) return FMemoryPageManager->InternalReadPage(aPage);
  if (!FTempPageFile) throw EKDRException(30482, "Invalid pointer");
  if (aPage->GetPageBuffer() == nullptr || !aPage->GetOwnBuffer()) {
    aPage->SetPageBuffer(nullptr, true);
    aPage->AllocPageBuffer();
  }
  const int64_t position = int64_t{pageNo} * TemporaryPageSize;
  FTempPageFile->SetPosition(position);
  if (FTempPageFile->GetPosition() != position) return false;
  return FTempPageFile->Read(aPage->GetPageBuffer(), TemporaryPageSize) == TemporaryPageSize;
}

void TKDRTemporaryPageManager::InternalWritePage(TKDRPage* aPage) {
  const int32_t pageNo = aPage->GetPageNo();
  if (!IsAllocated(pageNo)) throw EKDRException(10397, NotReleasedText);
  if (IsMemoryPage(pageNo)) {
    FMemoryPageManager->InternalWritePage(aPage);
    return;
  }
  TKDRFileStream& file = TempPageFile();
  const int64_t position = int64_t{pageNo} * TemporaryPageSize;
  file.SetPosition(position);
  // A failed seek counts as 0 bytes written, so both failures end in the same error.
  const int32_t written = file.GetPosition() == position ? file.Write(aPage->GetPageBuffer(), TemporaryPageSize) : 0;
  if (written != TemporaryPageSize)
    throw EKDRException(10397, WriteText, {position, file.GetSize(), TemporaryPageSize, written});
}

}  // namespace kdr
