// The append-only record store of temporary tables: a memory cache up to a
// tenth of the free memory, the rest in a delete-on-close spill file.
#include "engine/tables/KDRTempEngineRecords.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"

namespace kdr {

// The cast to uint32_t keeps the sign of PageNo out of the upper bits: PageNo -1 stands for
// 4294967295, not for a negative index.
int64_t KDRTemporaryRecordIndex(const TKDRPageItemID& RecordID) {
  return static_cast<int64_t>(static_cast<uint32_t>(RecordID.PageNo)) |
         (static_cast<int64_t>(RecordID.PageItemNo) << 32);
}

// The inverse of KDRTemporaryRecordIndex. Bits from 48 up are dropped, so index 2^48 would get the
// ID of record 0.
TKDRPageItemID KDRTemporaryRecordID(int64_t RecordIndex) {
  return {static_cast<int32_t>(static_cast<uint32_t>(RecordIndex & 0xFFFFFFFF)),
          static_cast<uint16_t>((RecordIndex >> 32) & 0xFFFF)};
}

// Counts below 1 are raised to 1, so the write-behind page holds a record and each growth of the
// cache gains room. Only that page is allocated here; the cache waits for the first AddRecord.
TKDRTemporaryRecordManager::TKDRTemporaryRecordManager(int32_t RecordBufferSize, int32_t RecordsPerPage,
                                                       int32_t AllocRecordsBy, bool DisableTempFiles,
                                                       int64_t FreeMemorySize)
    : FRecordsPerPage(RecordsPerPage < 1 ? 1 : RecordsPerPage),
      FAllocRecordsBy(AllocRecordsBy < 1 ? 1 : AllocRecordsBy),
      FDisableTempFiles(DisableTempFiles) {
  // Must come first, since the size is a divisor below.
  if (RecordBufferSize <= 0) throw EKDRException(10124, "Invalid record size = 0");
  FRecordBufferSize = RecordBufferSize;
  // The write-behind page must fit one memory block.
  const int64_t maxPerPage = TKDRMemoryManager::MaxBlockSize / RecordBufferSize;
  if (FRecordsPerPage > maxPerPage) FRecordsPerPage = static_cast<int32_t>(std::max<int64_t>(1, maxPerPage));
  FPageSize = FRecordsPerPage * RecordBufferSize;
  // Negative free memory counts as none. With 1000000 bytes free and 100-byte records, the cache
  // limit is 100000 / 100 = 1000 records.
  const int64_t maxCached = std::max<int64_t>(0, FreeMemorySize) / 10 / RecordBufferSize;
  FMaxCachedRecordCount = static_cast<int32_t>(std::min<int64_t>(maxCached, std::numeric_limits<int32_t>::max()));
  FTempPage = static_cast<uint8_t*>(KDRMemoryManager->AllocMem(FPageSize));
}

// Empty releases the cache and the spill file but keeps the write-behind page, which is therefore
// freed here.
TKDRTemporaryRecordManager::~TKDRTemporaryRecordManager() {
  try {
    Empty(-2);
    KDRMemoryManager->FreeAndNillMem(FTempPage);
  } catch (...) {
    // A damaged block guard is reported when the block is freed; a destructor must not throw.
  }
}

// Leaves the limits and the write-behind page in place, so the manager can be filled again and the
// next record gets index 0.
void TKDRTemporaryRecordManager::Empty(int32_t SessionID) {
  FRecordCount = 0;
  FTempPageRecordCount = 0;
  FCachedRecordCount = 0;
  // Has to fall to 0 together with the cache, or AddRecord would see room and copy into a freed
  // block.
  FAllocatedRecordCount = 0;
  // Record bitmaps compare the table state: after emptying, a bitmap made
  // before must not count the records that went.
  ++FTableState;
  FTempPageFile.reset();
  if (FCache) KDRMemoryManager->FreeAndNillMem(FCache);
}

void TKDRTemporaryRecordManager::WriteTempPage() {
  if (FTempPageRecordCount == 0) return;
  if (FTempPageRecordCount > FRecordsPerPage)
    throw EKDRException(10126, "Invalid record count = %d. Limit is %d", {FTempPageRecordCount, FRecordsPerPage});
  // FRecordCount already includes the waiting records, so they are taken off to find where the
  // first one belongs. With 37 cached, 40 in all and 1 waiting, record 39 goes to slot 2, byte 48
  // for 24-byte records.
  const int64_t position =
      (FRecordCount - FMaxCachedRecordCount - FTempPageRecordCount) * static_cast<int64_t>(FRecordBufferSize);
  KDRSeekStream(*FTempPageFile, position, 10128);
  const int32_t bytes = FTempPageRecordCount * FRecordBufferSize;
  if (FTempPageFile->Write(FTempPage, bytes) != bytes) throw EKDRException(10125, "Error writing to stream");
  // Reset only after a full write: when the seek or write fails, the records stay waiting and a
  // later call computes the same position.
  FTempPageRecordCount = 0;
}

// Tries free cache room first, then cache growth, then the spill file. FRecordCount rises only
// after the copy, so a failed append uses up no record ID. Plain refusals leave FFailureReason
// null; exceptions go through FailWithCurrentError.
bool TKDRTemporaryRecordManager::AddRecord(int32_t SessionID, const uint8_t* RecordBuffer, TKDRPageItemID& RecordID) {
  FFailureReason = nullptr;
  try {
    if (RecordBuffer == nullptr) return false;
    if (FRecordCount >= (int64_t{1} << 48)) return false;  // no more record IDs
    bool toCache = true;
    if (FCachedRecordCount < FAllocatedRecordCount) {
      // Room in the cache.
    } else if (FDisableTempFiles || FAllocatedRecordCount < FMaxCachedRecordCount) {
      // Summed in 64 bits, as the count plus the step may exceed int32_t. With a step of 8 and a
      // limit of 37 the cache grows to 8, 16, 24, 32 and then 37 rather than 40.
      int64_t allocated = int64_t{FAllocatedRecordCount} + FAllocRecordsBy;
      if (!FDisableTempFiles) allocated = std::min<int64_t>(allocated, FMaxCachedRecordCount);
      const int64_t bytes = allocated * FRecordBufferSize;
      if (allocated > std::numeric_limits<int32_t>::max() || bytes > TKDRMemoryManager::MaxBlockSize) return false;
      if (FCache)
        KDRMemoryManager->ReallocMem(FCache, bytes, false);
      else
        FCache = static_cast<uint8_t*>(KDRMemoryManager->GetMem(bytes));
      // Set once the block exists, so an allocation that throws never leaves room recorded that is
      // not there.
      FAllocatedRecordCount = static_cast<int32_t>(allocated);
    } else {
      toCache = false;
      if (!FTempPageFile) FTempPageFile = std::make_unique<TKDRFileStream>(KDRGetTempFileName(), fmCreate, true);
      WriteTempPage();
      std::memcpy(FTempPage + int64_t{FTempPageRecordCount} * FRecordBufferSize, RecordBuffer,
                  static_cast<size_t>(FRecordBufferSize));
      ++FTempPageRecordCount;
    }
    if (toCache) {
      // FRecordCount serves as the cache slot: until the first spill all records are cached, and
      // after it none goes to the cache until Empty.
      std::memcpy(FCache + FRecordCount * FRecordBufferSize, RecordBuffer, static_cast<size_t>(FRecordBufferSize));
      ++FCachedRecordCount;
    }
    RecordID = KDRTemporaryRecordID(FRecordCount);
    ++FRecordCount;
    ++FTableState;
    return true;
  } catch (...) {
    return FailWithCurrentError();
  }
}

// Clears the reason so that one from an earlier failed call is not taken for this refusal.
bool TKDRTemporaryRecordManager::UpdateRecord(int32_t, const uint8_t*, const TKDRPageItemID&) {
  FFailureReason = nullptr;
  return false;
}

bool TKDRTemporaryRecordManager::DeleteRecord(int32_t, TKDRPageItemID&) {
  FFailureReason = nullptr;
  return false;
}

void TKDRTemporaryRecordManager::ReadRecord(int64_t RecordIndex, uint8_t* Buffer) {
  if (FDisableTempFiles || RecordIndex < FMaxCachedRecordCount) {
    if (RecordIndex < 0 || RecordIndex >= FCachedRecordCount || FCache == nullptr)
      throw EKDRException(10127, "Error retrieving record");
    std::memcpy(Buffer, FCache + RecordIndex * FRecordBufferSize, static_cast<size_t>(FRecordBufferSize));
    return;
  }
  if (!FTempPageFile) throw EKDRException(10127, "Error retrieving record");
  // The wanted record may still wait in the write-behind page, so that page is written out before
  // the file is read.
  WriteTempPage();
  KDRSeekStream(*FTempPageFile, (RecordIndex - FMaxCachedRecordCount) * static_cast<int64_t>(FRecordBufferSize),
                10129);
  KDRReadStreamBuffer(Buffer, FRecordBufferSize, *FTempPageFile, 10130);
}

// RecordID moves only on grrOK. After grrEOF or grrBOF it still names the last record reached, so
// the caller can turn round from there. An empty store answers grrEOF in every mode.
void TKDRTemporaryRecordManager::GetRecordBuffer(int32_t SessionID, TKDRNavigationInfo& NavigationInfo) {
  TKDRNavigationInfo& nav = NavigationInfo;
  if (FRecordCount == 0) {
    nav.GetRecordResult = grrEOF;
    return;
  }
  int64_t index = -1;
  TKDRGetRecordResult result = grrOK;
  // FirstPosition stands before record 0, so only grmNext finds a record. Clearing the flag makes
  // the next step count from RecordID.
  if (nav.FirstPosition) {
    if (nav.GetRecordMode == grmNext) {
      index = 0;
      nav.FirstPosition = false;
    } else {
      result = nav.GetRecordMode == grmPrior ? grrBOF : grrError;
    }
  } else if (nav.LastPosition) {
    if (nav.GetRecordMode == grmPrior) {
      index = FRecordCount - 1;
      nav.LastPosition = false;
    } else {
      result = nav.GetRecordMode == grmNext ? grrEOF : grrError;
    }
  } else {
    const int64_t from = KDRTemporaryRecordIndex(nav.RecordID);
    switch (nav.GetRecordMode) {
      case grmCurrent:
        if (from < FRecordCount)
          index = from;
        else
          result = grrError;
        break;
      case grmNext:
        // An ID beyond the end also gives grrEOF here, not grrError.
        if (from >= FRecordCount - 1)
          result = grrEOF;
        else
          index = from + 1;
        break;
      case grmPrior:
        // With 9 records, index 9 steps back to 8, while index 10 gives grrError because record 9
        // does not exist.
        if (from <= 0)
          result = grrBOF;
        else if (from - 1 >= FRecordCount)
          result = grrError;
        else
          index = from - 1;
        break;
    }
  }
  // A null buffer moves the position without reading the record.
  if (result == grrOK && nav.RecordBuffer != nullptr) {
    try {
      ReadRecord(index, nav.RecordBuffer);
    } catch (const EKDRException&) {
      result = grrError;
    }
  }
  nav.GetRecordResult = result;
  if (result == grrOK) nav.RecordID = KDRTemporaryRecordID(index);
}

int32_t TKDRTemporaryRecordManager::CompareRecordID(const TKDRPageItemID& RecordID1,
                                                    const TKDRPageItemID& RecordID2) {
  const int64_t a = KDRTemporaryRecordIndex(RecordID1), b = KDRTemporaryRecordIndex(RecordID2);
  if (a == b) return 0;
  return a > b ? 1 : -1;
}

int64_t TKDRTemporaryRecordManager::GetApproximateRecNo(int32_t SessionID, const TKDRPageItemID& RecordID) {
  const int64_t index = KDRTemporaryRecordIndex(RecordID);
  return index < FRecordCount ? index + 1 : -1;
}

}  // namespace kdr
