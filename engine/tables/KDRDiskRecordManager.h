// KDRDiskRecordManager: the record store of a disk table. Records live in
// fixed-size slots of record pages (KDRDiskRecordPages.h); the table's
// record-page index keeps the record count of every record page, so that a
// page with a free slot and physical record numbers are found without
// reading record pages. Pages come from the page cache under the caller's
// session.
//
// Stored here (the owner places them in its files):
//   metadata:    offset 0, 4 bytes  root page number of the record-page index, int32
//   MostUpdated: offset 0, 4 bytes  TableState, int32
//                offset 4, 4 bytes  record count, low 32 bits, uint32 (read zero-extended)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/KDRCursor.h"
#include "engine/storage/KDRPage.h"
#include "engine/storage/KDRPageManager.h"
#include "engine/tables/KDRBaseRecordManager.h"
#include "engine/tables/KDRBTreePageIndexes.h"
#include "engine/tables/KDRDiskTablePageHold.h"

namespace plat {
class TStream;
}

namespace kdr {

class TKDRBaseFieldManager;
class TKDRDiskPageManager;
class TKDRInternalDBTransactedAccessFile;

class TKDRDiskRecordManager : public TKDRBaseRecordManager {
public:
  // The three are not owned; the record-page index is made on PageManager.
  // TableID: the object ID of the owning table, written into its record pages.
  TKDRDiskRecordManager(TKDRPageManager* PageManager, TKDRBaseFieldManager* FieldManager,
                        TKDRInternalDBTransactedAccessFile* MostUpdatedFile, int32_t TableID);
  ~TKDRDiskRecordManager() override;

  // Sizes, the work buffer and the slots per page; 20174 when a record does not fit a page.
  void Init(int32_t RecordBufferSize, int32_t DiskRecordBufferSize, int32_t FieldCount);
  void LoadMetadata(plat::TStream& Stream);
  void SaveMetadata(plat::TStream& Stream);
  // TableState and the record count at Buf + Offset within BufSize bytes;
  // Offset moves behind them. 20164 "Invalid table header data" when they do not fit.
  void LoadMostUpdated(const uint8_t* Buf, int32_t BufSize, int32_t& Offset);
  void SaveMostUpdated(uint8_t* Buf, int32_t BufSize, int32_t& Offset) const;
  // The root page of a new table's record-page index, for session -2.
  void CreateRecordPageIndex();
  // Removes every record page and empties the index.
  void Empty(int32_t SessionID) override;
  // Empty, then drops the index.
  void Delete(int32_t SessionID);

  // Any failure on the way (a full page, the cache, the index) gives false.
  bool AddRecord(int32_t SessionID, const uint8_t* RecordBuffer, TKDRPageItemID& RecordID) override;
  // False when the slot holds no record or the page is not a record page of
  // this table.
  bool UpdateRecord(int32_t SessionID, const uint8_t* RecordBuffer, const TKDRPageItemID& RecordID) override;
  bool DeleteRecord(int32_t SessionID, TKDRPageItemID& RecordID) override;
  void GetRecordBuffer(int32_t SessionID, TKDRNavigationInfo& NavigationInfo) override;
  int32_t CompareRecordID(const TKDRPageItemID& RecordID1, const TKDRPageItemID& RecordID2) override;
  int64_t GetApproximateRecNo(int32_t SessionID, const TKDRPageItemID& RecordID) override;

  // Physical record numbers, 1-based.
  void SetRecNo(int32_t SessionID, int64_t RecNo, TKDRPageItemID& RecordID);
  void GetRecNo(int32_t SessionID, const TKDRPageItemID& RecordID, int64_t& RecNo);
  // Rebuilds the index and the record count from the record pages of the file.
  void RebuildRecordPageIndex(int32_t SessionID);
  // The pages the last rebuild passed over because they could not be read
  // as record pages, each with the error met (a page of another type, a
  // read or checksum error), in page order.
  struct TSkippedPage {
    int32_t PageNo;
    std::string Reason;
  };
  const std::vector<TSkippedPage>& GetRebuildSkippedPages() const { return FRebuildSkippedPages; }
  // 20292 when the index's counts do not add up to the record count, 20940
  // when an indexed page is not a live record page of this table, 20941
  // when a page holds another number of records than the index says.
  void ValidateRecordPageIndex(int32_t SessionID);
  // Only the first check of ValidateRecordPageIndex: reads the index, no
  // record page.
  void ValidateRecordCount(int32_t SessionID);
  // The record count was read again, changed (another process's commit), and
  // is checked against the record-page index by the next record number asked
  // for, whose descent counts the index anyway (20292 when they differ).
  void MarkRecordCountUnchecked() { FRecordCountChecked = false; }

  TKDRBTreeRecordPageIndex* GetRecordPageIndex() const { return FRecordPageIndex.get(); }
  TKDRInternalDBTransactedAccessFile* GetMostUpdatedFile() const { return LMostUpdatedFile; }
  int32_t GetTableID() const { return FTableID; }
  int32_t GetMaxRecordsOnPage() const { return FMaxRecordsOnPage; }
  int32_t GetDiskRecordBufferSize() const { return FDiskRecordBufferSize; }

private:
  // The check MarkRecordCountUnchecked asks for.
  void CheckRecordCountIfAsked(int32_t SessionID);
  // Whether a page taken from the cache is a record page of this table.
  bool IsLiveRecordPage(TKDRPage* Page) const;
  // A page the record-page index lists must be live: 20940 otherwise, since
  // its records would silently drop out of every walk.
  void CheckIndexedPage(TKDRPage* Page) const;
  // The first or last record of the table through the index (step 2/3 of navigation).
  void NavigateFromEdge(int32_t SessionID, TKDRNavigationInfo& Info, bool First);
  // Where the presence bitmap and slot Slot lie in a record page, from the
  // start of its header.
  TKDRPagePart BitmapPart() const;
  TKDRPagePart SlotPart(int32_t Slot) const;
  // Record page PageNo for a read of its header, presence bitmap and, when
  // Slot is one of the page's slots, that slot: a page of the cache held by
  // Hold, or (a disk page manager reading the file through its mapping)
  // FReadPage with just those bytes copied from the file, outside the
  // cache; what FReadPage already holds of the page, with the file
  // unchanged since, is not copied again. Only those bytes may be read from
  // the page returned.
  TKDRPage* PageForRead(int32_t SessionID, int32_t PageNo, uint16_t PageType, int32_t Slot, TKDRPageHold& Hold);
  // Copies the slot into the caller's record buffer, converted.
  void ReadAnswer(TKDRPage* Page, TKDRNavigationInfo& Info, const TKDRPageItemID& ID, int32_t EmptySlotCode);

  std::unique_ptr<TKDRBTreeRecordPageIndex> FRecordPageIndex;
  TKDRPageManager* LPageManager;                        // not owned
  // LPageManager when it is a disk page manager, else nullptr; see
  // IsLiveRecordPage.
  TKDRDiskPageManager* LDiskPageManager;                // not owned
  TKDRBaseFieldManager* LFieldManager;                  // not owned
  TKDRInternalDBTransactedAccessFile* LMostUpdatedFile; // not owned
  int32_t FMaxRecordsOnPage = 0;
  bool FRecordCountChecked = true;
  std::vector<int64_t> FLastAutoIncValues;
  int32_t FDiskRecordBufferSize = 0;
  uint8_t* FTempDiskRecordBuffer = nullptr;  // owned, engine memory manager
  // The page object PageForRead copies parts of uncached pages into, made on
  // first use; the slot it copied last is cleared before another is copied,
  // so that besides the header, the bitmap and that slot the buffer holds
  // zeros. FReadPageNo is the page they were copied from (-1 when they may
  // be of none), while the file's change count was FReadPageChanges.
  std::unique_ptr<TKDRPage> FReadPage;
  TKDRPagePart FReadPageSlot;
  int32_t FReadPageNo = -1;
  uint64_t FReadPageChanges = 0;
  std::vector<TSkippedPage> FRebuildSkippedPages;
  int32_t FTableID;                          // the owning table's object ID
};

}  // namespace kdr
