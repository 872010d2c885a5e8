// The page store of temporary indexes: TKDRTemporaryPageManager keeps pages in
// an in-memory page store up to a tenth of the free memory (measured when the
// manager is made) and every page beyond in a delete-on-close spill file.
// Pages are 4096 bytes without a page header.
//
// Spill file: page n at byte n * 4096, 4096 bytes; page numbers below
// FMaxMemoryPageCount are memory pages and never written there, so the
// file's start is a hole.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/codecs/KDRCompressionStreams.h"
#include "engine/foundation/KDRBaseArrays.h"
#include "engine/storage/KDRPageManager.h"
#include "engine/tables/KDRMemEnginePages.h"

namespace kdr {

class TKDRTemporaryPageManager : public TKDRPageManager {
public:
  // FreeMemorySize: the engine memory manager's GetFreeMemorySize, measured
  // by the caller. With DisableTempFiles every page stays in memory.
  TKDRTemporaryPageManager(bool DisableTempFiles, int64_t FreeMemorySize);
  ~TKDRTemporaryPageManager() override;

  // A memory page while the memory share lasts (or temp files are
  // disabled), else the next page number of the spill file.
  void InternalAddPage(TKDRPage* aPage) override;
  // Spill-file page numbers are not reused.
  void InternalRemovePage(int32_t PageNo) override;
  // A page number not in use: 10396 / 10397 "Page allocation not released";
  // reading a spill page without a spill file: 30482 "Invalid pointer".
  bool InternalReadPage(TKDRPage* aPage) override;
  void InternalWritePage(TKDRPage* aPage) override;

  int32_t GetMaxMemoryPageCount() const { return FMaxMemoryPageCount; }
  int32_t GetAllocatedPageCount() const { return FAllocatedPageCount; }
  // The spill file, nil until the first page beyond the memory share.
  TKDRFileStream* GetTempPageFile() const { return FTempPageFile.get(); }

private:
  bool IsAllocated(int32_t PageNo) const;
  bool IsMemoryPage(int32_t PageNo) const { return FDisableTempFiles || PageNo < FMaxMemoryPageCount; }
  void SetAllocated(int32_t PageNo, bool Value);
  TKDRFileStream& TempPageFile();

  TKDRBitsArray FAllocatedPageMap;  // bit set: page allocated
  int32_t FAllocatedPageCount = 0;  // page numbers handed out so far
  std::unique_ptr<TKDRFileStream> FTempPageFile;
  int32_t FMaxMemoryPageCount;
  std::unique_ptr<TKDRMemoryPageManager> FMemoryPageManager;
  bool FDisableTempFiles;
};

}  // namespace kdr
