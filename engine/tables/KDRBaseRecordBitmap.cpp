// The record bitmap of a cursor: visible records by slot or by index position.
#include "engine/tables/KDRBaseRecordBitmap.h"

#include "engine/foundation/KDRCursor.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/tables/KDRBaseTable.h"
#include "engine/tables/KDRBTreeKeys.h"
#include "engine/tables/KDRBaseIndex.h"
#include "engine/tables/KDRBaseIndexManager.h"

namespace kdr {

namespace {

// The cursor clears its bitmap through this when its view changes.
const bool BitmapClearRegistered = [] {
  // Registering a callback at program start lets the cursor's code clear a bitmap without calling
  // this class directly.
  KDRRegisterRecordBitmapClear([](TKDRRecordBitmap& Bitmap) { Bitmap.Clear(); });
  return true;
}();

// The key path behind an index position: the one index kind, the B-tree
// record index, hands out key paths as its positions.
TKDRKeyPath& KeyPathOf(TKDRIndexPosition* IndexPos) {
  // The cast gives nil both for a nil position and for a position of another kind, so both end in
  // the same error 20076.
  auto* path = dynamic_cast<TKDRKeyPath*>(IndexPos);
  if (path == nullptr) throw EKDRException(20076, "Pointer is nil");
  return *path;
}

// The index is opened when it is not open yet, so an id without a definition fails with 20018.
int32_t EntriesPerPage(TKDRTableData& TableData, int32_t IndexID) {
  TKDRBaseIndexManager* indexes = TableData.GetIndexManager();
  if (indexes == nullptr) throw EKDRException(10380, "Nil pointer occured");
  return indexes->OpenIndex(IndexID)->GetMaxEntriesPerPage();
}

}  // namespace

// The bit number depends on the entries per page of this index, so it has a meaning only together
// with the same IndexID.
int64_t KDRIndexPositionToSlotNo(TKDRTableData& TableData, int32_t IndexID, TKDRIndexPosition* IndexPos) {
  return KeyPathOf(IndexPos).GetBitmapRecNoByIndexPosition(EntriesPerPage(TableData, IndexID));
}

// The reverse of KDRIndexPositionToSlotNo. Both must use the same entries per page, or a bit would
// lead to a different entry than the one it was set for.
void KDRSlotNoToIndexPosition(TKDRTableData& TableData, int32_t IndexID, int64_t SlotNo, TKDRIndexPosition* IndexPos) {
  KeyPathOf(IndexPos).FillItemsByBitmapRecNo(SlotNo, EntriesPerPage(TableData, IndexID));
}

TKDRRecordBitmap::TKDRRecordBitmap(TKDRTableData* aTableData) : FTableData(aTableData) {
  if (aTableData == nullptr) throw EKDRException(10425, "Nil pointer occured");
  (void)BitmapClearRegistered;
}

// The bitmap is current only while its stored counter equals the table's. Without a record manager
// there is nothing to compare with, and it counts as outdated.
bool TKDRRecordBitmap::GetOutdated() const {
  const TKDRBaseRecordManager* records = FTableData->GetRecordManager();
  return records == nullptr || FTableState != records->GetTableState();
}

// Bit positions count from 0 and record numbers from 1, so position 0 becomes record 1. A bit
// outside the bitmap, a negative one included, gives -1.
int64_t TKDRRecordBitmap::RecNoOfBit(int64_t BitNo) const {
  if (BitNo < 0 || BitNo >= FBitmap.GetSize()) return -1;
  return FBitmap.GetBitPositionByBitNo(BitNo) + 1;
}

// With size 5, bit 9 first extends the bitmap to size 10; the size never shrinks here.
void TKDRRecordBitmap::SetBitGrowing(int64_t BitNo, bool Value) {
  if (BitNo >= FBitmap.GetSize()) FBitmap.SetSize(BitNo + 1);
  FBitmap.SetBit(BitNo, Value);
}

int64_t TKDRRecordBitmap::GetRecNoByRecordID(const TKDRPageItemID& RecordID) {
  return RecNoOfBit(FTableData->RecordIDToSlotNo(RecordID));
}

int64_t TKDRRecordBitmap::GetRecNoByIndexPos(int32_t IndexID, TKDRIndexPosition* IndexPos) {
  return RecNoOfBit(KDRIndexPositionToSlotNo(*FTableData, IndexID, IndexPos));
}

// Takes off the 1 that RecNoOfBit adds: record 1 is looked up as bit position 0.
TKDRPageItemID TKDRRecordBitmap::GetRecordIDByRecNo(int64_t RecNo) {
  return FTableData->SlotNoToRecordID(FBitmap.GetBitNoByBitPosition(RecNo - 1));
}

void TKDRRecordBitmap::GetIndexPosByRecNo(int32_t IndexID, int64_t RecNo, TKDRIndexPosition* IndexPos) {
  KDRSlotNoToIndexPosition(*FTableData, IndexID, FBitmap.GetBitNoByBitPosition(RecNo - 1), IndexPos);
}

// A slot beyond the end was never marked, so it counts as not visible and the bitmap does not
// grow.
bool TKDRRecordBitmap::IsRecordVisible(const TKDRPageItemID& RecordID) {
  const int64_t slot = FTableData->RecordIDToSlotNo(RecordID);
  return slot >= 0 && slot < FBitmap.GetSize() && FBitmap.GetBit(slot);
}

bool TKDRRecordBitmap::IsRecordVisible(int32_t IndexID, TKDRIndexPosition* IndexPos) {
  const int64_t bit = KDRIndexPositionToSlotNo(*FTableData, IndexID, IndexPos);
  return bit >= 0 && bit < FBitmap.GetSize() && FBitmap.GetBit(bit);
}

void TKDRRecordBitmap::ShowRecord(const TKDRPageItemID& RecordID) {
  // In an index-based bitmap the bits stand for index positions, and a record ID alone does not
  // tell which one. The whole bitmap is therefore dropped instead of setting a wrong bit.
  if (FIndexBased) {
    Clear();
    return;
  }
  SetBitGrowing(FTableData->RecordIDToSlotNo(RecordID), true);
}

// The bit is numbered by index position without a look at FIndexBased, so the caller must use this
// form on a bitmap kept for the same index.
void TKDRRecordBitmap::ShowRecord(int32_t IndexID, TKDRIndexPosition* IndexPos) {
  SetBitGrowing(KDRIndexPositionToSlotNo(*FTableData, IndexID, IndexPos), true);
}

void TKDRRecordBitmap::HideRecord(const TKDRPageItemID& RecordID) {
  if (FIndexBased) {
    Clear();
    return;
  }
  // Hiding grows the bitmap too, so a record past the end gets a bit of its own, set to false.
  SetBitGrowing(FTableData->RecordIDToSlotNo(RecordID), false);
}

void TKDRRecordBitmap::HideRecord(int32_t IndexID, TKDRIndexPosition* IndexPos) {
  SetBitGrowing(KDRIndexPositionToSlotNo(*FTableData, IndexID, IndexPos), false);
}

void TKDRRecordBitmap::Clear() {
  FActive = false;
  FBitmap.SetSize(0);
  // A negative bit makes the remembered lookup invalid, so the other noted fields can stay as they
  // are.
  FNotedBit = -1;
}

// Only the latest lookup is kept; each call overwrites the one before.
void TKDRRecordBitmap::NoteFoundBit(int32_t IndexID, const TKDRPageItemID& RecordID, int64_t BitNo,
                                    int32_t TableState) {
  FNotedIndexID = IndexID;
  FNotedRecordID = RecordID;
  FNotedBit = BitNo;
  FNotedTableState = TableState;
}

bool TKDRRecordBitmap::NotedBitOf(int32_t IndexID, const TKDRPageItemID& RecordID, int32_t TableState,
                                  int64_t& BitNo) const {
  // Index, record and counter must all match, since any change to the table may have moved the
  // entry to another bit. On false, BitNo is left untouched.
  if (FNotedBit < 0 || FNotedIndexID != IndexID || FNotedTableState != TableState || !(FNotedRecordID == RecordID))
    return false;
  BitNo = FNotedBit;
  return true;
}

bool TKDRRecordBitmap::FindRecord(bool Restart, bool GoForward, const TKDRPageItemID& CurRecordID,
                                  TKDRPageItemID& FoundRecordID) {
  // On a restart CurRecordID is not looked at, so it need not name an existing record.
  const int64_t current = Restart ? 0 : FTableData->RecordIDToSlotNo(CurRecordID);
  int64_t found = 0;
  // When no further bit is found, FoundRecordID keeps its old value.
  if (!FBitmap.Find(Restart, GoForward, current, found)) return false;
  FoundRecordID = FTableData->SlotNoToRecordID(found);
  return true;
}

bool TKDRRecordBitmap::FindRecord(bool Restart, bool GoForward, TKDRIndexPosition* CurIndexPos,
                                  TKDRIndexPosition* FoundRecordIndexPos, int32_t IndexID) {
  // On a restart the current position is not converted, so CurIndexPos may be nil; otherwise a nil
  // one fails with 20076.
  const int64_t current = Restart ? 0 : KDRIndexPositionToSlotNo(*FTableData, IndexID, CurIndexPos);
  int64_t found = 0;
  if (!FBitmap.Find(Restart, GoForward, current, found)) return false;
  KDRSlotNoToIndexPosition(*FTableData, IndexID, found, FoundRecordIndexPos);
  return true;
}

}  // namespace kdr
