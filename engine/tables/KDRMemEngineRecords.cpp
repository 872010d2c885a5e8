// The in-memory record store: records in one growing block, a delete flag per
// slot, record numbers counted over live slots eight at a time.
#include "engine/tables/KDRMemEngineRecords.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/tables/KDRBaseTable.h"

namespace kdr {

// A step below 1 becomes 1, so a full store can grow by at least one slot each time. FBitsTable
// gives the live slots of a flag byte: 0x08, one slot deleted, gives 7, and 0xFF gives 0.
TKDRMemoryRecordManager::TKDRMemoryRecordManager(int32_t RecordBufferSize, int32_t AllocRecordsBy)
    : FAllocRecordsBy(AllocRecordsBy < 1 ? 1 : AllocRecordsBy) {
  if (RecordBufferSize == 0 && !KDRDesignMode) throw EKDRException(10011, "Invalid record size = 0");
  FRecordBufferSize = RecordBufferSize;
  for (int b = 0; b < 256; ++b) FBitsTable[b] = static_cast<uint8_t>(8 - std::popcount(static_cast<unsigned>(b)));
}

TKDRMemoryRecordManager::~TKDRMemoryRecordManager() {
  try {
    Empty(-2);
  } catch (...) {
    // A damaged block guard is reported when the block is freed; a destructor must not throw.
  }
}

void TKDRMemoryRecordManager::Empty(int32_t SessionID) {
  FAllocatedRecordCount = 0;
  FRecordCount = 0;
  FFirstRecordID = 0;
  FLastRecordID = 0;
  // Record bitmaps compare the table state: after emptying, a bitmap made
  // before must not count the records that went.
  ++FTableState;
  // Freed pointers become null, which AddRecord takes as the sign to allocate rather than
  // reallocate. FNoRecordsDeleted keeps its value, so after an earlier delete record numbers are
  // still counted from the flags.
  if (FRecordBuffer) KDRMemoryManager->FreeAndNillMem(FRecordBuffer);
  if (FDeleteFlagBuffer) KDRMemoryManager->FreeAndNillMem(FDeleteFlagBuffer);
}

bool TKDRMemoryRecordManager::IsDeleted(int32_t SlotNo) const {
  // Slot 11 is bit 3 of byte 1. The caller must have checked that the slot lies within the
  // allocated ones.
  return (FDeleteFlagBuffer[SlotNo >> 3] >> (SlotNo & 7)) & 1;
}

void TKDRMemoryRecordManager::SetDeleted(int32_t SlotNo, bool Value) {
  const uint8_t mask = static_cast<uint8_t>(1u << (SlotNo & 7));
  if (Value)
    FDeleteFlagBuffer[SlotNo >> 3] |= mask;
  else
    FDeleteFlagBuffer[SlotNo >> 3] &= static_cast<uint8_t>(~mask);
}

bool TKDRMemoryRecordManager::IsLiveSlot(int32_t SlotNo) const {
  // The count is tested first: in an empty store both bounds are 0 and would let slot 0 through,
  // and there may be no flag block to read.
  return FRecordCount > 0 && SlotNo >= FFirstRecordID && SlotNo <= FLastRecordID && !IsDeleted(SlotNo);
}

int32_t TKDRMemoryRecordManager::NextLiveSlot(int32_t SlotNo) const {
  // The position is kept in 64 bits so that stepping past the highest slot number cannot overflow.
  // Callers make sure that the store is not empty.
  int64_t s = SlotNo < FFirstRecordID ? FFirstRecordID : int64_t{SlotNo} + 1;
  while (s <= FLastRecordID) {
    // Whole bytes of deleted slots are passed over at once.
    if ((s & 7) == 0 && FDeleteFlagBuffer[s >> 3] == 0xFF) {
      s += 8;
      continue;
    }
    if (!IsDeleted(static_cast<int32_t>(s))) return static_cast<int32_t>(s);
    ++s;
  }
  return -1;
}

int32_t TKDRMemoryRecordManager::PriorLiveSlot(int32_t SlotNo) const {
  int64_t s = SlotNo > FLastRecordID ? FLastRecordID : int64_t{SlotNo} - 1;
  while (s >= FFirstRecordID) {
    if ((s & 7) == 7 && FDeleteFlagBuffer[s >> 3] == 0xFF) {
      s -= 8;
      continue;
    }
    if (!IsDeleted(static_cast<int32_t>(s))) return static_cast<int32_t>(s);
    --s;
  }
  return -1;
}

bool TKDRMemoryRecordManager::AddRecord(int32_t SessionID, const uint8_t* RecordBuffer, TKDRPageItemID& RecordID) {
  FFailureReason = nullptr;
  try {
    if (RecordBuffer == nullptr && FRecordBufferSize > 0) return false;
    // Deleting the highest live slot moves FLastRecordID back, so the next record can take over a
    // slot that was deleted: with slots 0 to 2 and 2 deleted, the new record goes into slot 2.
    // Deleted slots further down stay unused until the store is empty.
    const int64_t slot = FRecordCount > 0 ? int64_t{FLastRecordID} + 1 : 0;
    if (slot > std::numeric_limits<int32_t>::max()) return false;
    if (slot >= FAllocatedRecordCount) {
      const int64_t allocated = int64_t{FAllocatedRecordCount} + FAllocRecordsBy;
      if (allocated > std::numeric_limits<int32_t>::max()) return false;
      const int64_t recordBytes = allocated * FRecordBufferSize;
      const int64_t flagBytes = (allocated + 7) / 8;
      // Both blocks are grown before anything is counted, so that a failure
      // leaves the manager as it was.
      if (FRecordBuffer)
        KDRMemoryManager->ReallocMem(FRecordBuffer, recordBytes, true);
      else if (recordBytes > 0)
        FRecordBuffer = static_cast<uint8_t*>(KDRMemoryManager->AllocMem(recordBytes));
      if (FDeleteFlagBuffer)
        KDRMemoryManager->ReallocMem(FDeleteFlagBuffer, flagBytes, true);
      else
        FDeleteFlagBuffer = static_cast<uint8_t*>(KDRMemoryManager->AllocMem(flagBytes));
      // If growing the flags fails after the records have grown, this count is still the old one,
      // and the next call asks for the same sizes again.
      FAllocatedRecordCount = static_cast<int32_t>(allocated);
    }
    const int32_t s = static_cast<int32_t>(slot);
    if (FRecordBufferSize > 0)
      std::memcpy(FRecordBuffer + int64_t{s} * FRecordBufferSize, RecordBuffer, static_cast<size_t>(FRecordBufferSize));
    // The flag may still be set from a record deleted here earlier, so it is cleared for the new
    // one.
    SetDeleted(s, false);
    if (FRecordCount == 0) {
      FFirstRecordID = s;
      FLastRecordID = s;
    } else {
      if (s < FFirstRecordID) FFirstRecordID = s;
      if (s > FLastRecordID) FLastRecordID = s;
    }
    ++FRecordCount;
    ++FTableState;
    RecordID = {s, 0};
    return true;
  } catch (...) {
    return FailWithCurrentError();
  }
}

bool TKDRMemoryRecordManager::UpdateRecord(int32_t SessionID, const uint8_t* RecordBuffer,
                                           const TKDRPageItemID& RecordID) {
  FFailureReason = nullptr;
  try {
    // A deleted slot is no stored record: overwriting it would report a
    // change that no reader ever sees.
    if (!IsLiveSlot(RecordID.PageNo)) return false;
    if (RecordBuffer == nullptr && FRecordBufferSize > 0) return false;
    if (FRecordBufferSize > 0)
      std::memcpy(FRecordBuffer + int64_t{RecordID.PageNo} * FRecordBufferSize, RecordBuffer,
                  static_cast<size_t>(FRecordBufferSize));
    ++FTableState;
    return true;
  } catch (...) {
    return FailWithCurrentError();
  }
}

bool TKDRMemoryRecordManager::DeleteRecord(int32_t SessionID, TKDRPageItemID& RecordID) {
  FFailureReason = nullptr;
  RecordID.PageItemNo = 0;
  const int32_t slot = RecordID.PageNo;
  if (!IsLiveSlot(slot)) return false;
  SetDeleted(slot, true);
  --FRecordCount;
  // With no record left both bounds return to 0 and the next record starts at slot 0; the blocks
  // stay allocated.
  if (FRecordCount == 0) {
    FFirstRecordID = 0;
    FLastRecordID = 0;
  } else {
    if (slot == FFirstRecordID) FFirstRecordID = NextLiveSlot(slot);
    // When the last slot goes, the caller's ID moves back to the new last record; otherwise it
    // stays on the deleted slot, from which grmNext and grmPrior still find the neighbours.
    // Another live record exists here, so neither search can answer -1.
    if (slot == FLastRecordID) {
      FLastRecordID = PriorLiveSlot(slot);
      RecordID.PageNo = FLastRecordID;
    }
  }
  FNoRecordsDeleted = 0;
  ++FTableState;
  return true;
}

void TKDRMemoryRecordManager::GetRecordBuffer(int32_t SessionID, TKDRNavigationInfo& NavigationInfo) {
  TKDRNavigationInfo& nav = NavigationInfo;
  if (FRecordCount == 0) {
    nav.GetRecordResult = grrEOF;
    return;
  }
  int32_t slot = -1;
  TKDRGetRecordResult result = grrOK;
  if (nav.FirstPosition) {
    if (nav.GetRecordMode == grmNext) {
      slot = FFirstRecordID;
      // Once the flag is cleared, the next call goes on from RecordID, so one NavigationInfo can
      // be walked through the store.
      nav.FirstPosition = false;
    } else {
      result = nav.GetRecordMode == grmPrior ? grrBOF : grrError;
    }
  } else if (nav.LastPosition) {
    if (nav.GetRecordMode == grmPrior) {
      slot = FLastRecordID;
      nav.LastPosition = false;
    } else {
      result = nav.GetRecordMode == grmNext ? grrEOF : grrError;
    }
  } else {
    const int32_t from = nav.RecordID.PageNo;
    switch (nav.GetRecordMode) {
      case grmCurrent:
        if (IsLiveSlot(from))
          slot = from;
        else
          result = grrError;
        break;
      case grmNext:
        if (int64_t{from} >= int64_t{FAllocatedRecordCount} - 1) {
          result = grrEOF;
        } else {
          slot = NextLiveSlot(from);
          if (slot < 0) result = grrEOF;
        }
        break;
      case grmPrior:
        if (from <= 0) {
          result = grrBOF;
        } else {
          slot = PriorLiveSlot(from);
          if (slot < 0) result = grrBOF;
        }
        break;
    }
  }
  nav.GetRecordResult = result;
  // Without a record the method leaves here, so RecordID and the record buffer keep what they
  // held.
  if (result != grrOK) return;
  nav.RecordID = {slot, 0};
  if (nav.RecordBuffer == nullptr || FRecordBufferSize == 0) return;
  if (slot >= FAllocatedRecordCount || FRecordBuffer == nullptr) throw EKDRException(10019, "Error retrieving record");
  std::memcpy(nav.RecordBuffer, FRecordBuffer + int64_t{slot} * FRecordBufferSize,
              static_cast<size_t>(FRecordBufferSize));
}

int32_t TKDRMemoryRecordManager::CompareRecordID(const TKDRPageItemID& RecordID1, const TKDRPageItemID& RecordID2) {
  if (RecordID1.PageNo == RecordID2.PageNo) return 0;
  return RecordID1.PageNo > RecordID2.PageNo ? 1 : -1;
}

int64_t TKDRMemoryRecordManager::GetApproximateRecNo(int32_t SessionID, const TKDRPageItemID& RecordID) {
  const int32_t slot = RecordID.PageNo;
  if (FRecordCount == 0 || slot < FFirstRecordID || slot > FLastRecordID) return -1;
  if (FRecordCount == 1 || FLastRecordID == FFirstRecordID) return 1;
  // The slot's share of the way from the first to the last live slot, spread
  // over the record numbers 1 .. RecordCount (halves round to even).
  const double share = static_cast<double>(slot - FFirstRecordID) / static_cast<double>(FLastRecordID - FFirstRecordID);
  // With slots 0 to 9 and slot 3 deleted, slot 4 gives 4 / 9 * 8 = 3.56, rounded to 4, so 5, where
  // the exact number is 4. The flags are not read, so a deleted slot between the bounds gets a
  // number too.
  return static_cast<int64_t>(std::nearbyint(share * static_cast<double>(FRecordCount - 1))) + 1;
}

int32_t TKDRMemoryRecordManager::GetSlotNoByRecNo(int64_t RecNo) const {
  const int64_t n = RecNo - 1;
  if (n < 0 || n >= FRecordCount) return -1;
  // Without a delete the live slots run from 0 without gaps, so record n + 1 is in slot n.
  if (FNoRecordsDeleted) return static_cast<int32_t>(n);
  // Live slots counted a byte at a time up to the byte that holds the
  // (n + 1)-th one, then bit by bit from its low bit upward.
  int64_t count = 0;
  const int32_t bytes = (FAllocatedRecordCount + 7) / 8;
  for (int32_t i = 0; i < bytes; ++i) {
    const uint8_t flags = FDeleteFlagBuffer[i];
    // With slot 8 of ten deleted, record 9 has n = 8: the first byte counts 8 live slots and is
    // passed over, bit 0 of the second is deleted, and bit 1 gives slot 9. Unused slots past the
    // last record may count as live, but the wanted one comes before them.
    if (count + FBitsTable[flags] <= n) {
      count += FBitsTable[flags];
      continue;
    }
    for (int b = 0; b < 8; ++b) {
      if ((flags >> b) & 1) continue;
      if (count == n) return i * 8 + b;
      ++count;
    }
  }
  return -1;
}

int64_t TKDRMemoryRecordManager::GetRecNoBySlotNo(int32_t SlotNo) const {
  if (SlotNo < 0 || SlotNo >= FAllocatedRecordCount) return -1;
  if (FNoRecordsDeleted) return int64_t{SlotNo} + 1;
  int64_t count = 0;
  const int32_t byteNo = SlotNo >> 3;
  for (int32_t i = 0; i < byteNo; ++i) count += FBitsTable[FDeleteFlagBuffer[i]];
  // SlotNo itself is counted, so with slot 3 deleted slot 4 gives 4, and slot 3 gives 3, the same
  // as slot 2.
  for (int b = 0; b <= (SlotNo & 7); ++b)
    if (!((FDeleteFlagBuffer[byteNo] >> b) & 1)) ++count;
  return count;
}

}  // namespace kdr
