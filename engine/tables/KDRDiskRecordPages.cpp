// KDRDiskRecordPages: slot arithmetic and the presence bitmap of record pages.
#include "engine/tables/KDRDiskRecordPages.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "engine/foundation/KDRExcept.h"

namespace kdr {

// Works out how many fixed-size records fit on a page and reads and changes the bitmap that tells
// which slots are taken. The view keeps no copy of the bitmap: each call goes to the page's bytes,
// so views of one page see each other's changes. Record IDs come out of the add and navigation
// methods and go back into the read, update and delete methods, which test the slot's bit before
// they touch its bytes. A stored change also marks the page dirty.
int32_t KDRCalcMaxRecordsOnPage(int32_t PageDataSize, int32_t RecordBufferSize) {
  if (PageDataSize < 1 || RecordBufferSize < 1) return 0;
  // A record costs its bytes plus one bitmap bit, 1/8 byte. The byte held back pays for rounding
  // the bitmap up to whole bytes, at most 7/8 byte more. With 4056 and 100, 4055 / 100.125 gives
  // 40, which takes 4000 + 5 bytes.
  return static_cast<int32_t>(std::trunc(static_cast<double>(PageDataSize - 1) / (RecordBufferSize + 0.125)));
}

TKDRSmallRecordPage::TKDRSmallRecordPage(TKDRPage* Page, int32_t RecordBufferSize, int32_t MaxRecordsOnPage)
    : LPage(Page), FRecordBufferSize(RecordBufferSize), FMaxRecordsOnPage(MaxRecordsOnPage) {
  FRecordDataOffset = MaxRecordsOnPage > 0 ? (MaxRecordsOnPage + 7) / 8 : 0;
  // Taken in 64 bits, so that a large size times a large count cannot overflow and pass the check.
  const int64_t used = static_cast<int64_t>(RecordBufferSize) * MaxRecordsOnPage + FRecordDataOffset;
  // Negative values are tested by themselves, as they could make the sum small enough to fit. Zero
  // slots are accepted: such a page counts as full and empty at once.
  if (MaxRecordsOnPage < 0 || RecordBufferSize < 0 || used > Page->GetPageDataSize())
    throw EKDRException(20140, "Invalid number of records on page");
}

// Does no range check; callers pass a slot from FirstFreeSlot or one that IsSlotUsed has
// confirmed.
uint8_t* TKDRSmallRecordPage::SlotData(int32_t SlotNo) const {
  return LPage->GetPageData() + FRecordDataOffset + static_cast<int64_t>(SlotNo) * FRecordBufferSize;
}

// The range check here is what lets update, delete and read take any item number. Slot 10 is bit 2
// of byte 1.
bool TKDRSmallRecordPage::IsSlotUsed(int32_t SlotNo) const {
  if (SlotNo < 0 || SlotNo >= FMaxRecordsOnPage) return false;
  return (LPage->GetPageData()[SlotNo / 8] >> (SlotNo % 8)) & 1;
}

// Neither checks the range nor marks the page dirty; both are left to the caller.
void TKDRSmallRecordPage::SetSlotUsed(int32_t SlotNo, bool Used) {
  uint8_t& b = LPage->GetPageData()[SlotNo / 8];
  const uint8_t mask = static_cast<uint8_t>(1u << (SlotNo % 8));
  b = Used ? static_cast<uint8_t>(b | mask) : static_cast<uint8_t>(b & ~mask);
}

int64_t TKDRSmallRecordPage::GetRecordCount() const {
  int64_t count = 0;
  for (int32_t i = 0; i < FMaxRecordsOnPage; ++i)
    if (IsSlotUsed(i)) ++count;
  return count;
}

int32_t TKDRSmallRecordPage::FirstFreeSlot() const {
  // Eight slots a byte: full bytes are passed over whole.
  const uint8_t* bitmap = LPage->GetPageData();
  const int32_t bytes = (FMaxRecordsOnPage + 7) / 8;
  for (int32_t b = 0; b < bytes; ++b) {
    if (bitmap[b] == 0xFF) continue;
    // The run of low one bits ends at the first free slot: 0xFD in byte 1 has one, giving slot 9.
    const int32_t slot = b * 8 + std::countr_one(bitmap[b]);
    // Only the last byte can give a slot past the end, so nothing is left to search. With 20
    // slots, 0x0F in byte 2 gives 16 + 4 = 20, hence -1.
    return slot < FMaxRecordsOnPage ? slot : -1;
  }
  return -1;
}

void TKDRSmallRecordPage::AddRecord(const uint8_t* RecordBuffer, TKDRPageItemID& RecordID) {
  const int32_t i = FirstFreeSlot();
  if (i >= 0) {
    std::memcpy(SlotData(i), RecordBuffer, static_cast<size_t>(FRecordBufferSize));
    SetSlotUsed(i, true);
    LPage->SetIsDirty(true);
    RecordID.PageNo = LPage->GetPageNo();
    RecordID.PageItemNo = static_cast<uint16_t>(i);
    return;
  }
  throw EKDRException(20141, "Cannot add record to page. Page is full");
}

// RecordID.PageNo is not compared with the page; the caller must hold the view of the right page.
bool TKDRSmallRecordPage::UpdateRecord(const uint8_t* RecordBuffer, const TKDRPageItemID& RecordID) {
  if (!IsSlotUsed(RecordID.PageItemNo)) return false;
  std::memcpy(SlotData(RecordID.PageItemNo), RecordBuffer, static_cast<size_t>(FRecordBufferSize));
  LPage->SetIsDirty(true);
  return true;
}

bool TKDRSmallRecordPage::DeleteRecord(const TKDRPageItemID& RecordID) {
  if (!IsSlotUsed(RecordID.PageItemNo)) return false;
  SetSlotUsed(RecordID.PageItemNo, false);
  LPage->SetIsDirty(true);
  return true;
}

bool TKDRSmallRecordPage::GetRecordBuffer(const TKDRPageItemID& RecordID, uint8_t* RecordBuffer) const {
  if (!IsSlotUsed(RecordID.PageItemNo)) return false;
  std::memcpy(RecordBuffer, SlotData(RecordID.PageItemNo), static_cast<size_t>(FRecordBufferSize));
  return true;
}

void TKDRSmallRecordPage::GetFirstRecordID(TKDRPageItemID& RecordID) const {
  RecordID.PageNo = LPage->GetPageNo();
  for (int32_t i = 0; i < FMaxRecordsOnPage; ++i) {
    if (IsSlotUsed(i)) {
      RecordID.PageItemNo = static_cast<uint16_t>(i);
      return;
    }
  }
  throw EKDRException(20143, "Record not found. PageNo=%d, PageRecordCount=%d",
                      {LPage->GetPageNo(), GetRecordCount()});
}

void TKDRSmallRecordPage::GetLastRecordID(TKDRPageItemID& RecordID) const {
  RecordID.PageNo = LPage->GetPageNo();
  for (int32_t i = FMaxRecordsOnPage - 1; i >= 0; --i) {
    if (IsSlotUsed(i)) {
      RecordID.PageItemNo = static_cast<uint16_t>(i);
      return;
    }
  }
  throw EKDRException(20144, "Record not found");
}

bool TKDRSmallRecordPage::GetNextRecordID(TKDRPageItemID& RecordID) const {
  // Set even when the search fails, while PageItemNo then keeps its value.
  RecordID.PageNo = LPage->GetPageNo();
  for (int32_t i = static_cast<int32_t>(RecordID.PageItemNo) + 1; i < FMaxRecordsOnPage; ++i) {
    if (IsSlotUsed(i)) {
      RecordID.PageItemNo = static_cast<uint16_t>(i);
      return true;
    }
  }
  return false;
}

bool TKDRSmallRecordPage::GetPriorRecordID(TKDRPageItemID& RecordID) const {
  RecordID.PageNo = LPage->GetPageNo();
  int32_t start = static_cast<int32_t>(RecordID.PageItemNo) - 1;
  // Spares a walk down through slots that do not exist. Item number 0 gives -1 and the loop does
  // not run.
  if (start >= FMaxRecordsOnPage) start = FMaxRecordsOnPage - 1;
  for (int32_t i = start; i >= 0; --i) {
    if (IsSlotUsed(i)) {
      RecordID.PageItemNo = static_cast<uint16_t>(i);
      return true;
    }
  }
  return false;
}

void TKDRSmallRecordPage::GetRecordID(int32_t RecNoOnPage, TKDRPageItemID& RecordID) const {
  RecordID.PageNo = LPage->GetPageNo();
  // Eight slots a byte: a byte whose used slots all come before the one
  // asked for is counted whole; bits beyond the last slot count for nothing.
  const uint8_t* bitmap = LPage->GetPageData();
  int32_t left = RecNoOnPage;
  // A negative number skips the loop and ends in the exception.
  for (int32_t first = 0; left >= 0 && first < FMaxRecordsOnPage; first += 8) {
    unsigned bits = bitmap[first / 8];
    if (FMaxRecordsOnPage - first < 8) bits &= (1u << (FMaxRecordsOnPage - first)) - 1u;
    const int32_t used = std::popcount(bits);
    if (left >= used) {
      left -= used;
      continue;
    }
    // Since left < used, a set bit always remains. With slots 2, 3 and 6 used and left = 2, 0x4C
    // becomes 0x48, then 0x40, whose lowest bit is 6.
    for (; left > 0; --left) bits &= bits - 1u;  // drops the lowest used slot
    RecordID.PageItemNo = static_cast<uint16_t>(first + std::countr_zero(bits));
    return;
  }
  throw EKDRException(20146, "Record not found");
}

// The inverse of GetRecordID for a used slot. The slot itself is not tested, so a free one gives
// the number a record there would have.
void TKDRSmallRecordPage::GetRecNoOnPage(const TKDRPageItemID& RecordID, int32_t& RecNoOnPage) const {
  RecNoOnPage = 0;
  const int32_t end = RecordID.PageItemNo < FMaxRecordsOnPage ? RecordID.PageItemNo : FMaxRecordsOnPage;
  for (int32_t i = 0; i < end; ++i)
    if (IsSlotUsed(i)) ++RecNoOnPage;
}

}  // namespace kdr
