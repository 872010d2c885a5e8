// KDRDiskRecordManager: records in slots of record pages, found through the
// table's record-page index.
#include "engine/tables/KDRDiskRecordManager.h"

#include <cstring>

#include "engine/codecs/KDRCompressionStreams.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/storage/KDRDiskFilePageManager.h"
#include "engine/storage/KDRDiskFileHeader.h"
#include "engine/storage/KDRDiskFreeSpace.h"
#include "engine/tables/KDRBaseFieldManager.h"
#include "engine/tables/KDRDiskRecordPages.h"
#include "engine/tables/KDRDiskTablePageHold.h"

namespace kdr {

namespace {

// Records of one fixed size are kept in slots of record pages, and a B-tree index finds the pages
// and counts the records on each. A write converts the caller's record into a shared disk buffer,
// puts it into a slot, then updates the index where the count changes, and last the record count
// and table state. Reads go the other way. Init must come first, since it sets the sizes and the
// buffer; then the index is created or opened by LoadMetadata. The buffer and the read page are
// shared by all calls, so calls must not overlap.
constexpr int32_t WriteRootCode = 20132;
constexpr int32_t ReadRootCode = 20133;

}  // namespace

// Only the index made here is owned; the managers and the file are borrowed and must outlive this
// object. LDiskPageManager is null when the page manager is of another kind, so each use of it
// needs a test first.
TKDRDiskRecordManager::TKDRDiskRecordManager(TKDRPageManager* PageManager, TKDRBaseFieldManager* FieldManager,
                                             TKDRInternalDBTransactedAccessFile* MostUpdatedFile,
                                             int32_t TableID)
    : FRecordPageIndex(std::make_unique<TKDRBTreeRecordPageIndex>(PageManager)),
      LPageManager(PageManager),
      LDiskPageManager(dynamic_cast<TKDRDiskPageManager*>(PageManager)),
      LFieldManager(FieldManager),
      LMostUpdatedFile(MostUpdatedFile),
      FTableID(TableID) {}

TKDRDiskRecordManager::~TKDRDiskRecordManager() {
  if (FTempDiskRecordBuffer) KDRMemoryManager->FreeAndNillMem(FTempDiskRecordBuffer);
}

// May be called again: the old buffer is freed and the counters go back to zero, so
// LoadMostUpdated has to run after Init and not before it.
void TKDRDiskRecordManager::Init(int32_t RecordBufferSize, int32_t DiskRecordBufferSize, int32_t FieldCount) {
  FRecordBufferSize = RecordBufferSize;
  FDiskRecordBufferSize = DiskRecordBufferSize;
  if (FTempDiskRecordBuffer) KDRMemoryManager->FreeAndNillMem(FTempDiskRecordBuffer);
  // The record must fit a page before its buffer is taken: definitions read
  // from a damaged metadata file may sum to any size.
  FMaxRecordsOnPage = KDRCalcMaxRecordsOnPage(LPageManager->GetPageDataSize(), DiskRecordBufferSize);
  // Zero means that not even one record fits a page. The old buffer is already gone here, so after
  // this error the object needs a successful Init before it can handle records.
  if (FMaxRecordsOnPage == 0)
    throw EKDRException(20174,
                        "Cannot create table. Record is too large to fit in current database page. Please increase "
                        "page size of database file or decrease record size");
  FTempDiskRecordBuffer = static_cast<uint8_t*>(KDRMemoryManager->AllocMem(DiskRecordBufferSize));
  // The index must work with the same limit as the page views, or its idea of a page with room
  // would differ from theirs.
  FRecordPageIndex->SetMaxRecordsOnPage(FMaxRecordsOnPage);
  FRecordCount = 0;
  FTableState = 0;
  FLastAutoIncValues.assign(static_cast<size_t>(FieldCount > 0 ? FieldCount : 0), 0);
}

// The root page number is all that the metadata stores of the index, as 4 bytes; the rest is
// reached from that page. SaveMetadata writes the same 4 bytes.
void TKDRDiskRecordManager::LoadMetadata(plat::TStream& Stream) {
  uint8_t bytes[4];
  KDRReadStreamBuffer(bytes, 4, Stream, ReadRootCode);
  FRecordPageIndex->OpenIndex(le::LoadI32(bytes));
}

void TKDRDiskRecordManager::SaveMetadata(plat::TStream& Stream) {
  uint8_t bytes[4];
  le::StoreI32(bytes, FRecordPageIndex->GetRootPageNo());
  KDRWriteStreamBuffer(bytes, 4, Stream, WriteRootCode);
}

void TKDRDiskRecordManager::LoadMostUpdated(const uint8_t* Buf, int32_t BufSize, int32_t& Offset) {
  // Eight bytes must remain: with a buffer of 20, offset 12 passes and 13 fails. Testing for a
  // negative offset first keeps the subtraction from overflowing.
  if (Offset < 0 || BufSize - Offset < 8) throw EKDRException(20164, "Invalid table header data");
  FTableState = le::LoadI32(Buf + Offset);
  // The count is read as unsigned, so a stored 0xFFFFFFFF becomes 4294967295 and not -1.
  FRecordCount = static_cast<int64_t>(le::Load32(Buf + Offset + 4));
  Offset += 8;
}

void TKDRDiskRecordManager::SaveMostUpdated(uint8_t* Buf, int32_t BufSize, int32_t& Offset) const {
  if (Offset < 0 || BufSize - Offset < 8) throw EKDRException(20164, "Invalid table header data");
  le::StoreI32(Buf + Offset, FTableState);
  // Only the low 32 bits of the count are stored, which is why the checks further down cut
  // FRecordCount to 32 bits before they compare it.
  le::Store32(Buf + Offset + 4, static_cast<uint32_t>(FRecordCount));
  Offset += 8;
}

void TKDRDiskRecordManager::CreateRecordPageIndex() {
  // No session is given here, so the index is made under the number -2; a rebuild makes it under
  // its caller's session instead.
  FRecordPageIndex->CreateIndex(-2);
}

// The index is the list of the pages to remove, so it is emptied only after the walk. Until then
// it can still name the page that follows one already removed.
void TKDRDiskRecordManager::Empty(int32_t SessionID) {
  int32_t pageNo = -1;
  if (FRecordPageIndex->GetFirstRecordPage(SessionID, pageNo)) {
    do {
      LPageManager->RemovePage(SessionID, pageNo);
    } while (FRecordPageIndex->GetNextRecordPage(SessionID, pageNo, pageNo));
  }
  FRecordPageIndex->EmptyIndex(SessionID);
  FTableState = 0;
  FRecordCount = 0;
}

void TKDRDiskRecordManager::Delete(int32_t SessionID) {
  // The record pages go first: once the index is dropped, nothing here could find them any more.
  Empty(SessionID);
  FRecordPageIndex->DropIndex(SessionID);
}

bool TKDRDiskRecordManager::IsLiveRecordPage(TKDRPage* Page) const {
  // The repair flag and the header version are facts of the database file
  // that only the disk page manager has; the disk table always gives this
  // manager one, while its unit tests give it a page manager of memory
  // pages, for which the rule on the page's own fields alone applies.
  if (TKDRDiskPageManager* disk = LDiskPageManager) {
    if (disk->GetFreeSpaceManager() && disk->GetFreeSpaceManager()->GetSuppressDBHeaderErrors()) return true;
    if (disk->GetDBHeader().Version < KDRMinimumCleanVersion) return true;
  }
  // The object ID ties the page to this table, so a record ID that points to a page now used by
  // another table is turned down.
  return Page->GetState() <= 0x7FFFFFFD && Page->GetPageType() == ptTableRecord &&
         Page->GetObjectID() == FTableID;
}

// For pages that the index itself named. There a wrong page means that index and pages disagree,
// which is an error, while a stale record ID from a caller only makes the read, update or delete
// fail quietly.
void TKDRDiskRecordManager::CheckIndexedPage(TKDRPage* Page) const {
  if (!IsLiveRecordPage(Page))
    throw EKDRException(20940, "Invalid record page. PageNo=%d, ObjectID=%d, TableID=%d",
                        {Page->GetPageNo(), Page->GetObjectID(), FTableID});
}

// Unlike UpdateRecord and DeleteRecord, this lets no exception out: any failure is turned into the
// result of FailWithCurrentError.
bool TKDRDiskRecordManager::AddRecord(int32_t SessionID, const uint8_t* RecordBuffer, TKDRPageItemID& RecordID) {
  FFailureReason = nullptr;
  try {
    int32_t pageNo = -1;
    bool added = false;
    TKDRPageHold page;
    TKDRFoundPageEntry found;
    // What the search learns is kept in found and handed to the index's AddRecord below. That
    // holds because nothing between the two calls changes the index.
    if (FRecordPageIndex->FindPageForNewRecord(SessionID, pageNo, &found)) {
      page = TKDRPageHold(LPageManager, LPageManager->GetPage(SessionID, pageNo, ptTableRecord, true));
    } else {
      page = TKDRPageHold(LPageManager, LPageManager->AddPage(SessionID, ptTableRecord));
      // Without the table's ID the new page would later fail IsLiveRecordPage, and its records
      // could not be read.
      page->SetObjectID(FTableID);
      added = true;
    }
    LFieldManager->MemRecordBufferToDiskRecordBuffer(RecordBuffer, FTempDiskRecordBuffer);
    TKDRSmallRecordPage view(page.Get(), FDiskRecordBufferSize, FMaxRecordsOnPage);
    TKDRPageItemID id;
    view.AddRecord(FTempDiskRecordBuffer, id);
    try {
      FRecordPageIndex->AddRecord(SessionID, page->GetPageNo(), 1, &found);
    } catch (...) {
      // The index does not know the record: the slot is given up again, and
      // a page added for it goes back.
      view.DeleteRecord(id);
      if (added) LPageManager->RemovePage(SessionID, page->GetPageNo());
      throw;
    }
    // The counters and the caller's RecordID change only when both page and index have taken the
    // record, so a failed add leaves them as they were.
    ++FRecordCount;
    ++FTableState;
    RecordID = id;
    page.Put();
    return true;
  } catch (...) {
    return FailWithCurrentError();
  }
}

// The record stays in its slot and the page's count stays the same, so neither the index nor
// FRecordCount is touched. False means that the page is not a live one of this table or that the
// page view refused the slot.
bool TKDRDiskRecordManager::UpdateRecord(int32_t SessionID, const uint8_t* RecordBuffer,
                                         const TKDRPageItemID& RecordID) {
  FFailureReason = nullptr;
  TKDRPageHold page(LPageManager, LPageManager->GetPage(SessionID, RecordID.PageNo, ptTableRecord, true));
  if (!IsLiveRecordPage(page.Get())) return false;
  LFieldManager->MemRecordBufferToDiskRecordBuffer(RecordBuffer, FTempDiskRecordBuffer);
  TKDRSmallRecordPage view(page.Get(), FDiskRecordBufferSize, FMaxRecordsOnPage);
  const bool updated = view.UpdateRecord(FTempDiskRecordBuffer, RecordID);
  if (updated) ++FTableState;
  page.Put();
  return updated;
}

bool TKDRDiskRecordManager::DeleteRecord(int32_t SessionID, TKDRPageItemID& RecordID) {
  FFailureReason = nullptr;
  TKDRPageHold page(LPageManager, LPageManager->GetPage(SessionID, RecordID.PageNo, ptTableRecord, true));
  if (!IsLiveRecordPage(page.Get())) return false;
  TKDRSmallRecordPage view(page.Get(), FDiskRecordBufferSize, FMaxRecordsOnPage);
  const bool deleted = view.DeleteRecord(RecordID);
  if (deleted) {
    --FRecordCount;
    ++FTableState;
    const int64_t left = view.GetRecordCount();
    // An emptied page is removed at once. The navigation relies on this: it takes the first or
    // last record of an indexed page without asking whether there is one.
    if (left == 0) LPageManager->RemovePage(SessionID, RecordID.PageNo);
    // The index is told how many records are left, not how many went: deleting one of 7 passes 6,
    // deleting the last one passes 0. AddRecord on the index takes the number added instead.
    FRecordPageIndex->DeleteRecord(SessionID, RecordID.PageNo, static_cast<int32_t>(left));
  }
  page.Put();
  return deleted;
}

void TKDRDiskRecordManager::ReadAnswer(TKDRPage* Page, TKDRNavigationInfo& Info, const TKDRPageItemID& ID,
                                       int32_t EmptySlotCode) {
  // Without a buffer the caller wants only the position, and the record is not copied.
  if (Info.RecordBuffer) {
    TKDRSmallRecordPage view(Page, FDiskRecordBufferSize, FMaxRecordsOnPage);
    // Thrown before Info is changed, so a failed read leaves the cursor's position as it was. The
    // code tells which kind of move met the empty slot.
    if (!view.GetRecordBuffer(ID, FTempDiskRecordBuffer)) throw EKDRException(EmptySlotCode, "Record not found");
    LFieldManager->DiskRecordBufferToMemRecordBuffer(FTempDiskRecordBuffer, Info.RecordBuffer);
  }
  Info.RecordID = ID;
  Info.GetRecordResult = grrOK;
  // The cursor now stands on a record, so the next call must start from RecordID and not from an
  // edge of the table.
  Info.FirstPosition = false;
  Info.LastPosition = false;
}

void TKDRDiskRecordManager::NavigateFromEdge(int32_t SessionID, TKDRNavigationInfo& Info, bool First) {
  int32_t pageNo = -1;
  const bool found = First ? FRecordPageIndex->GetFirstRecordPage(SessionID, pageNo)
                           : FRecordPageIndex->GetLastRecordPage(SessionID, pageNo);
  // GetRecordBuffer has already answered for a table without records, so a count above zero with
  // no indexed page is reported as an error and not as the end.
  if (!found) {
    Info.GetRecordResult = grrError;
    return;
  }
  // Any page type is accepted here, which leaves the verdict to CheckIndexedPage and its message
  // with the page and table numbers.
  TKDRPageHold page(LPageManager, LPageManager->GetPage(SessionID, pageNo, KDRAnyPageType, true));
  CheckIndexedPage(page.Get());
  TKDRSmallRecordPage view(page.Get(), FDiskRecordBufferSize, FMaxRecordsOnPage);
  TKDRPageItemID id;
  if (First) view.GetFirstRecordID(id);
  else view.GetLastRecordID(id);
  ReadAnswer(page.Get(), Info, id, First ? 20146 : 20148);
  page.Put();
}

TKDRPagePart TKDRDiskRecordManager::BitmapPart() const {
  // One bit for each slot, rounded up to whole bytes: 20 slots take 3 bytes, right after the page
  // header.
  return {LPageManager->GetPageHeaderSize(), (FMaxRecordsOnPage + 7) / 8};
}

TKDRPagePart TKDRDiskRecordManager::SlotPart(int32_t Slot) const {
  // Slots follow the bitmap without gaps. With a header of 32 bytes, 20 slots and records of 100
  // bytes, slot 2 would start at 32 + 3 + 200 = 235.
  return {LPageManager->GetPageHeaderSize() + (FMaxRecordsOnPage + 7) / 8 + Slot * FDiskRecordBufferSize,
          FDiskRecordBufferSize};
}

// Gives either FReadPage, filled only with the header, the bitmap and the slot asked for, or a
// whole page that Hold keeps. Callers must not look at other slots, must keep Hold while they use
// the page, and lose the contents of FReadPage with the next call.
TKDRPage* TKDRDiskRecordManager::PageForRead(int32_t SessionID, int32_t PageNo, uint16_t PageType, int32_t Slot,
                                             TKDRPageHold& Hold) {
  if (!LDiskPageManager) {
    Hold = TKDRPageHold(LPageManager, LPageManager->GetPage(SessionID, PageNo, PageType, true));
    return Hold.Get();
  }
  if (!FReadPage) FReadPage = std::make_unique<TKDRPage>(LPageManager);
  // A slot number outside the page gives an empty part, so a bad record ID cannot make the copy
  // reach past the page.
  const TKDRPagePart slot = Slot >= 0 && Slot < FMaxRecordsOnPage ? SlotPart(Slot) : TKDRPagePart{};
  // What an earlier read copied of this very page is what the file holds
  // while the file is unchanged: a read by number copies the header and
  // bitmap, and the read of its record that follows needs them again.
  TKDRDatabaseFile& file = LDiskPageManager->GetDatabaseFile();
  const bool held = FReadPageNo == PageNo && FReadPageChanges == file.GetChangeCount();
  // After SetRecNo has copied slot 4 of page 9, reading that record finds both parts present and
  // asks for none. Reading slot 5 next asks for that slot alone.
  const bool slotWanted = slot.Count > 0 && !(held && slot.Offset == FReadPageSlot.Offset);
  TKDRPagePart parts[2] = {};
  int32_t partCount = 0;
  if (!held) parts[partCount++] = BitmapPart();
  if (slotWanted) parts[partCount++] = slot;
  // Besides the header and bitmap the buffer holds zeros but for one slot:
  // a slot of another page, or another slot of this one, goes first.
  if ((!held || slotWanted) && FReadPageSlot.Count > 0 && FReadPage->GetPageBuffer()) {
    std::memset(FReadPage->GetPageBuffer() + FReadPageSlot.Offset, 0, static_cast<size_t>(FReadPageSlot.Count));
    FReadPageSlot = {};
  }
  // Noted before the read, so that the slot's bytes are cleared next time even if the read fails
  // halfway.
  if (slotWanted) FReadPageSlot = slot;
  // Until the read succeeds the buffer counts as holding no page. If GetPageForRead throws or
  // answers with another page, the next call copies everything anew.
  FReadPageNo = -1;
  TKDRPage* page =
      LDiskPageManager->GetPageForRead(SessionID, PageNo, PageType, FReadPage.get(), parts, partCount, held);
  if (page == FReadPage.get()) {
    FReadPageNo = PageNo;
    FReadPageChanges = file.GetChangeCount();
  } else {
    Hold = TKDRPageHold(LPageManager, page);
  }
  return page;
}

void TKDRDiskRecordManager::GetRecordBuffer(int32_t SessionID, TKDRNavigationInfo& Info) {
  // An empty table answers grrEOF in every mode, also when the caller asks for the prior record.
  if (FRecordCount == 0) {
    Info.GetRecordResult = grrEOF;
    return;
  }
  // Before the first record, next gives the first record, prior gives grrBOF, and current is an
  // error because there is no record to read. The position after the last record mirrors this.
  if (Info.FirstPosition) {
    if (Info.GetRecordMode == grmNext) NavigateFromEdge(SessionID, Info, true);
    else Info.GetRecordResult = Info.GetRecordMode == grmPrior ? grrBOF : grrError;
    return;
  }
  if (Info.LastPosition) {
    if (Info.GetRecordMode == grmPrior) NavigateFromEdge(SessionID, Info, false);
    else Info.GetRecordResult = Info.GetRecordMode == grmNext ? grrEOF : grrError;
    return;
  }
  if (Info.GetRecordMode == grmCurrent) {
    // The record itself is all this read needs of its page.
    const TKDRPageItemID id = Info.RecordID;
    TKDRPageHold hold;
    TKDRPage* page = PageForRead(SessionID, id.PageNo, KDRAnyPageType, id.PageItemNo, hold);
    TKDRSmallRecordPage view(page, FDiskRecordBufferSize, FMaxRecordsOnPage);
    if (IsLiveRecordPage(page) && view.IsSlotUsed(id.PageItemNo)) ReadAnswer(page, Info, id, 20145);
    else Info.GetRecordResult = grrError;
    hold.Put();
    return;
  }
  TKDRPageHold page(LPageManager, LPageManager->GetPage(SessionID, Info.RecordID.PageNo, KDRAnyPageType, true));
  const bool live = IsLiveRecordPage(page.Get());
  TKDRSmallRecordPage view(page.Get(), FDiskRecordBufferSize, FMaxRecordsOnPage);
  // The search moves a copy. Info.RecordID changes only in ReadAnswer, so a cursor that meets the
  // end still names its last record.
  TKDRPageItemID id = Info.RecordID;
  switch (Info.GetRecordMode) {
    case grmNext: {
      // Set in advance: each way out of this case without a record means the end, and ReadAnswer
      // replaces the result when there is one.
      Info.GetRecordResult = grrEOF;
      if (!live) break;
      if (view.GetNextRecordID(id)) {
        ReadAnswer(page.Get(), Info, id, 20145);
        break;
      }
      int32_t nextPageNo = -1;
      // The page has no later record, so the index gives the page that follows it in index order,
      // and the walk goes on with that page's first record.
      if (!FRecordPageIndex->GetNextRecordPage(SessionID, Info.RecordID.PageNo, nextPageNo)) break;
      TKDRPageHold next(LPageManager, LPageManager->GetPage(SessionID, nextPageNo, ptTableRecord, true));
      CheckIndexedPage(next.Get());
      TKDRSmallRecordPage nextView(next.Get(), FDiskRecordBufferSize, FMaxRecordsOnPage);
      nextView.GetFirstRecordID(id);
      ReadAnswer(next.Get(), Info, id, 20146);
      next.Put();
      break;
    }
    case grmPrior: {
      // The two directions differ when the record's page is no longer live: next reports the end,
      // while prior starts again from the last record of the table.
      if (!live) {
        page.Put();
        NavigateFromEdge(SessionID, Info, false);
        return;
      }
      Info.GetRecordResult = grrBOF;
      if (view.GetPriorRecordID(id)) {
        ReadAnswer(page.Get(), Info, id, 20147);
        break;
      }
      int32_t priorPageNo = -1;
      if (!FRecordPageIndex->GetPriorRecordPage(SessionID, Info.RecordID.PageNo, priorPageNo)) break;
      TKDRPageHold prior(LPageManager, LPageManager->GetPage(SessionID, priorPageNo, ptTableRecord, true));
      CheckIndexedPage(prior.Get());
      TKDRSmallRecordPage priorView(prior.Get(), FDiskRecordBufferSize, FMaxRecordsOnPage);
      priorView.GetLastRecordID(id);
      ReadAnswer(prior.Get(), Info, id, 20148);
      prior.Put();
      break;
    }
    case grmCurrent:  // read above
      break;
  }
  page.Put();
}

// Orders by page number and then by slot, so page 3 slot 9 comes before page 4 slot 0.
int32_t TKDRDiskRecordManager::CompareRecordID(const TKDRPageItemID& RecordID1, const TKDRPageItemID& RecordID2) {
  if (RecordID1.PageNo != RecordID2.PageNo) return RecordID1.PageNo < RecordID2.PageNo ? -1 : 1;
  if (RecordID1.PageItemNo != RecordID2.PageItemNo) return RecordID1.PageItemNo < RecordID2.PageItemNo ? -1 : 1;
  return 0;
}

// Half the record count for whichever record is asked about; no page is read. GetRecNo finds the
// exact number.
int64_t TKDRDiskRecordManager::GetApproximateRecNo(int32_t, const TKDRPageItemID&) { return FRecordCount / 2; }

void TKDRDiskRecordManager::CheckRecordCountIfAsked(int32_t SessionID) {
  // Numbering depends on the counts in the index, so they are compared with the stored count once.
  // A mismatch raises and leaves the flag unset, so the next call checks again.
  if (FRecordCountChecked) return;
  const int64_t counted = FRecordPageIndex->GetCountedRecordCount(SessionID);
  const int64_t stored = static_cast<int64_t>(static_cast<uint32_t>(FRecordCount));
  if (counted != stored) TKDRBTreeRecordPageIndex::RaiseRecordCountMismatch(counted, stored);
  FRecordCountChecked = true;
}

void TKDRDiskRecordManager::SetRecNo(int32_t SessionID, int64_t RecNo, TKDRPageItemID& RecordID) {
  CheckRecordCountIfAsked(SessionID);
  int32_t pageNo = -1;
  int32_t recNoOnPage = 0;
  // Record numbers start at 1 for callers and at 0 in the index. With pages of 5 and 8 records,
  // number 7 becomes 6, which is record 1 of the second page, also counted from 0.
  FRecordPageIndex->GetRecordByRecNo(SessionID, RecNo - 1, pageNo, recNoOnPage);
  // The header and presence bitmap are all this needs of the page. The
  // record is read next, most often, and most likely lies in slot n as the
  // n-th record of the page (a page without gaps in its slots): where the
  // page is read from the file's mapping, that slot is copied with them,
  // and all three start loading while the cache is asked for the page.
  const TKDRPagePart bitmap = BitmapPart();
  const int32_t likelySlot = recNoOnPage;
  if (LDiskPageManager) {
    LDiskPageManager->PrefetchPagePart(pageNo, {0, bitmap.Offset + bitmap.Count});
    // The guess can lie past the last slot only if index and page disagree; the test keeps the
    // prefetch inside the page.
    if (likelySlot < FMaxRecordsOnPage) LDiskPageManager->PrefetchPagePart(pageNo, SlotPart(likelySlot));
  }
  TKDRPageHold hold;
  TKDRPage* page = PageForRead(SessionID, pageNo, ptTableRecord, likelySlot, hold);
  CheckIndexedPage(page);
  TKDRSmallRecordPage view(page, FDiskRecordBufferSize, FMaxRecordsOnPage);
  view.GetRecordID(recNoOnPage, RecordID);
  // With slots 0, 2 and 3 in use, record 2 lies in slot 3 while slot 2 was copied. Only loading is
  // started here; the read that follows copies the right slot. A page from the cache is whole and
  // needs none of this.
  if (page == FReadPage.get() && RecordID.PageItemNo != likelySlot)
    LDiskPageManager->PrefetchPagePart(pageNo, SlotPart(RecordID.PageItemNo));
  hold.Put();
}

// The reverse of SetRecNo: the page tells how many records precede this one on it, and the index
// adds those of the pages before. With pages of 5 and 8 records, record 1 of the second page gives
// 5 + 1, and so number 7.
void TKDRDiskRecordManager::GetRecNo(int32_t SessionID, const TKDRPageItemID& RecordID, int64_t& RecNo) {
  CheckRecordCountIfAsked(SessionID);
  TKDRPageHold page(LPageManager, LPageManager->GetPage(SessionID, RecordID.PageNo, ptTableRecord, true));
  TKDRSmallRecordPage view(page.Get(), FDiskRecordBufferSize, FMaxRecordsOnPage);
  int32_t onPage = 0;
  view.GetRecNoOnPage(RecordID, onPage);
  page.Put();
  int64_t position = 0;
  FRecordPageIndex->GetRecNoByRecord(SessionID, RecordID.PageNo, onPage, position);
  RecNo = position + 1;
}

// Finds the records by reading the pages of the file, not through the old index, which is replaced
// unread. FRecordCount is counted anew on the way, so it agrees with the new index at the end.
void TKDRDiskRecordManager::RebuildRecordPageIndex(int32_t SessionID) {
  FRecordPageIndex = std::make_unique<TKDRBTreeRecordPageIndex>(LPageManager);
  FRecordPageIndex->SetMaxRecordsOnPage(FMaxRecordsOnPage);
  FRecordPageIndex->CreateIndex(SessionID);
  FRecordCount = 0;
  FRebuildSkippedPages.clear();
  TKDRDiskPageManager* disk = LDiskPageManager;  // see IsLiveRecordPage
  // Read once, after the index was created, so pages appended while the index grows are not
  // visited.
  const int32_t pageCount = LPageManager->GetPageCount();
  for (int32_t pageNo = 1; pageNo < pageCount; ++pageNo) {
    TKDRPageHold page;
    try {
      page = TKDRPageHold(LPageManager, LPageManager->GetPage(SessionID, pageNo, ptTableRecord, true));
    } catch (const std::exception& e) {
      // One page that cannot be fetched as a record page must not end the rebuild; it is listed
      // with its error text for the caller, and the scan goes on.
      FRebuildSkippedPages.push_back({pageNo, e.what()});
      continue;
    } catch (...) {
      FRebuildSkippedPages.push_back({pageNo, "unknown error"});
      continue;
    }
    // The ID is compared here as well because IsLiveRecordPage accepts any page while header
    // errors are suppressed, and records of other tables would then be counted in.
    if (page->GetObjectID() != FTableID || !IsLiveRecordPage(page.Get())) continue;
    // A page given back may still carry old records and this table's ID, so the usage map has to
    // confirm that it is in use.
    if (disk && disk->GetFreeSpaceManager() && !disk->GetFreeSpaceManager()->GetPageUsageFromPFS(pageNo)) continue;
    TKDRSmallRecordPage view(page.Get(), FDiskRecordBufferSize, FMaxRecordsOnPage);
    const int64_t count = view.GetRecordCount();
    // Empty pages stay out of the index, which keeps the rule that an indexed page has at least
    // one record.
    if (count == 0) continue;
    FRecordPageIndex->AddRecord(SessionID, pageNo, static_cast<int32_t>(count));
    FRecordCount += count;
  }
}

// The thorough check: besides the total, the index calls back for its pages, and each is fetched
// and its own count compared with the one in the index.
void TKDRDiskRecordManager::ValidateRecordPageIndex(int32_t SessionID) {
  FRecordPageIndex->Validate(SessionID, static_cast<int64_t>(static_cast<uint32_t>(FRecordCount)),
                             [&](int32_t PageNo, int32_t Count) {
                               TKDRPageHold page(LPageManager,
                                                 LPageManager->GetPage(SessionID, PageNo, KDRAnyPageType, true));
                               CheckIndexedPage(page.Get());
                               const int64_t onPage =
                                   TKDRSmallRecordPage(page.Get(), FDiskRecordBufferSize, FMaxRecordsOnPage)
                                       .GetRecordCount();
                               page.Put();
                               if (onPage != Count)
                                 throw EKDRException(20941,
                                                     "Invalid record page count. PageNo=%d, "
                                                     "RecordPageIndex.RecordCount=%d, Page.RecordCount=%d",
                                                     {PageNo, Count, static_cast<long long>(onPage)});
                             });
}

// The cheaper check, which compares only the index and the stored count and fetches no record page
// here. Once it has passed, SetRecNo and GetRecNo need not repeat it.
void TKDRDiskRecordManager::ValidateRecordCount(int32_t SessionID) {
  FRecordPageIndex->Validate(SessionID, static_cast<int64_t>(static_cast<uint32_t>(FRecordCount)));
  FRecordCountChecked = true;
}

}  // namespace kdr
