// Key references and key paths of the B-trees.
#include "engine/tables/KDRBTreeKeys.h"

#include <cstring>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/storage/KDRPage.h"

namespace kdr {

void TKDRBTreeKeyRef::SetPartCount(int32_t Value) { Parts.resize(static_cast<size_t>(Value < 0 ? 0 : Value)); }

uint8_t* TKDRBTreeKeyRef::AllocShortKeyBuffer() const {
  return static_cast<uint8_t*>(KDRMemoryManager->AllocMem(FShortKeySize));
}

uint8_t* TKDRBTreeKeyRef::AllocFullKeyBuffer() const {
  return static_cast<uint8_t*>(KDRMemoryManager->AllocMem(FFullKeySize));
}

void TKDRBTreeKeyRef::FreeAndNilKeyBuffer(uint8_t*& Buffer) {
  if (Buffer) KDRMemoryManager->FreeAndNillMem(Buffer);
}

int TKDRBTreeKeyRef::CompareReferences(const uint8_t* Reference1, const uint8_t* Reference2, int32_t Size) {
  if (Size == 6) {
    const int32_t page1 = le::LoadI32(Reference1), page2 = le::LoadI32(Reference2);
    if (page1 != page2) return page1 < page2 ? -1 : 1;
    const uint16_t item1 = le::Load16(Reference1 + 4), item2 = le::Load16(Reference2 + 4);
    if (item1 != item2) return item1 < item2 ? -1 : 1;
    return 0;
  }
  for (int32_t i = 0; i < Size; ++i)
    if (Reference1[i] != Reference2[i]) return Reference1[i] < Reference2[i] ? -1 : 1;
  return 0;
}

TKDRPageKeyRef::TKDRPageKeyRef() {
  SetPartCount(1);
  TKDRKeyPart& part = Parts[0];
  part.ShortSize = 4;
  part.FullSize = 4;
  part.DataType = bftSignedInt32;
  FShortKeySize = 4;
  FFullKeySize = 4;
  FReferenceSize = 2;
  FCompareFieldCount = 1;
}

int TKDRPageKeyRef::CompareShortKeys(uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2, bool, int32_t, const uint8_t*,
                                     const uint8_t*) {
  const int32_t a = le::LoadI32(KeyBuffer1), b = le::LoadI32(KeyBuffer2);
  return a < b ? -1 : (a > b ? 1 : 0);
}

int TKDRPageKeyRef::CompareFullKeys(uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2) {
  return CompareShortKeys(KeyBuffer1, KeyBuffer2, false, 0, nullptr, nullptr);
}

void TKDRKeyPath::Clear() {
  Count = 0;
  ItemNo = 0;
}

void TKDRKeyPath::Assign(const TKDRKeyPath& KeyPath) {
  Count = KeyPath.Count;
  ItemNo = KeyPath.ItemNo;
  PositionType = KeyPath.PositionType;
  IndexState = KeyPath.IndexState;
  for (int32_t i = 0; i < Count && i < MaxLevels; ++i) Items[i] = KeyPath.Items[i];
}

void TKDRKeyPath::AddItem(int32_t aPageNo, int32_t aEntryNo, int32_t aEntryCount) {
  if (ItemNo < 0 || ItemNo >= MaxLevels) throw EKDRException(20051, "Invalid index key path");
  Items[ItemNo] = {aPageNo, aEntryNo, aEntryCount};
  ++ItemNo;
  ++Count;
}

void TKDRKeyPath::DeleteLastItem() {
  --ItemNo;
  --Count;
}

bool TKDRKeyPath::PageExists(int32_t aPageNo) const {
  for (int32_t i = 0; i < Count && i < MaxLevels; ++i)
    if (Items[i].PageNo == aPageNo) return true;
  return false;
}

int TKDRKeyPath::Compare(const TKDRKeyPath& aKeyPath) const {
  if (Count != aKeyPath.Count) throw EKDRException(20051, "Invalid index key path");
  for (int32_t i = 0; i < Count && i < MaxLevels; ++i) {
    if (Items[i].PageNo != aKeyPath.Items[i].PageNo) throw EKDRException(20052, "Invalid index key path");
    if (Items[i].EntryNo < aKeyPath.Items[i].EntryNo) return -1;
    if (Items[i].EntryNo > aKeyPath.Items[i].EntryNo) return 1;
  }
  return 0;
}

double TKDRKeyPath::GetApproxRecNoInPercents() const {
  double a = 1, b = 0;
  for (int32_t i = (Count < MaxLevels ? Count : MaxLevels) - 1; i >= 0; --i) {
    b += a * Items[i].EntryNo;
    a *= Items[i].EntryCount;
  }
  return a == 0 ? 0 : b / a;
}

int64_t TKDRKeyPath::GetBitmapRecNoByIndexPosition(int32_t MaxEntriesPerPage) const {
  // Unsigned arithmetic: a number past the 64-bit range wraps instead of
  // being undefined.
  const uint64_t base = static_cast<uint64_t>(static_cast<int64_t>(MaxEntriesPerPage) + 1);
  uint64_t result = 0;
  for (int32_t k = 0; k < Count && k < MaxLevels; ++k)
    result = result * base + static_cast<uint64_t>(static_cast<int64_t>(Items[k].EntryNo) + 1);
  return static_cast<int64_t>(result);
}

void TKDRKeyPath::FillItemsByBitmapRecNo(int64_t RecordNo, int32_t MaxEntriesPerPage) {
  Clear();
  const int64_t base = static_cast<int64_t>(MaxEntriesPerPage) + 1;
  if (base < 2) throw EKDRException(20051, "Invalid index key path");
  int32_t digits = 0;
  for (int64_t n = RecordNo; n > 0; n /= base) ++digits;
  if (digits > MaxLevels) throw EKDRException(20051, "Invalid index key path");
  Count = digits;
  for (int32_t level = digits - 1; level >= 0 && RecordNo > 0; --level) {
    Items[level] = {-1, static_cast<int32_t>(RecordNo % base) - 1, 0};
    RecordNo /= base;
  }
}

int32_t TKDRKeyPath::GetCurrentPageNo() const {
  if (ItemNo < 0 || ItemNo >= MaxLevels) throw EKDRException(20051, "Invalid index key path");
  return Items[ItemNo].PageNo;
}

void TKDRKeyPath::SetCurrentPageNo(int32_t Value) { CurrentItem().PageNo = Value; }

TKDRKeyPathItem& TKDRKeyPath::CurrentItem() {
  if (ItemNo < 0 || ItemNo >= MaxLevels) throw EKDRException(20051, "Invalid index key path");
  return Items[ItemNo];
}

TKDRKeyPathItem& TKDRKeyPath::LastItem() {
  if (Count < 1 || Count > MaxLevels) throw EKDRException(20051, "Invalid index key path");
  return Items[Count - 1];
}

const TKDRKeyPathItem& TKDRKeyPath::LastItem() const {
  if (Count < 1 || Count > MaxLevels) throw EKDRException(20051, "Invalid index key path");
  return Items[Count - 1];
}

}  // namespace kdr
