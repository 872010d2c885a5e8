// The table core's navigation: reads in index or physical order, steps under a
// restricted view, record counts and record numbers, and the upkeep of the
// cursor's record bitmap. Also the bodies of TKDRTableData::GetRecordBuffer,
// GetRecordCount, SetRecNo and GetRecNo.
#include "engine/tables/KDRBaseTableNavigation.h"

#include <memory>

#include "engine/foundation/KDRCursorSession.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/tables/KDRBaseIndex.h"
#include "engine/tables/KDRBaseIndexManager.h"
#include "engine/tables/KDRBaseRecordBitmap.h"
#include "engine/tables/KDRBaseTable.h"
#include "engine/tables/KDRBaseTableScopes.h"
#include "engine/tables/KDRBaseTableScratch.h"
#include "engine/tables/KDRBaseTableSearch.h"

namespace kdr {

using namespace tablescratch;
using tablescopes::SessionOf;
using tablescopes::TTableLock;

namespace {

constexpr const char* NilPointerText = "Nil pointer occured";

// The cursor's record bitmap, or one made for this call when the cursor has
// none (the dataset layer gives every cursor one; without it counts and
// numbers under a restriction still come out right, only nothing is kept).
class TViewBitmap {
public:
  TViewBitmap(TKDRTableData& TableData, TKDRCursor* Cursor) {
    if (Cursor->FRecordBitmap) {
      FBitmap = Cursor->FRecordBitmap;
    } else {
      FOwn = std::make_unique<TKDRRecordBitmap>(&TableData);
      FBitmap = FOwn.get();
    }
  }
  TKDRRecordBitmap& operator*() const { return *FBitmap; }
  TKDRRecordBitmap* operator->() const { return FBitmap; }

private:
  std::unique_ptr<TKDRRecordBitmap> FOwn;
  TKDRRecordBitmap* FBitmap = nullptr;
};

}  // namespace

void TKDRTableNavigation::ReadRecord(int32_t SessionID, TKDRNavigationInfo& NavigationInfo,
                                     TKDRIndexPositionCache* IndexPositionCache, int32_t TableState) {
  TKDRBaseRecordManager* records = FTableData.GetRecordManager();
  TKDRBaseIndexManager* indexes = FTableData.GetIndexManager();
  if (records == nullptr) throw EKDRException(10015, NilPointerText);
  if (indexes == nullptr) throw EKDRException(10380, NilPointerText);
  if (NavigationInfo.RecordBuffer == nullptr) throw EKDRException(10016, NilPointerText);
  const TKDRGetRecordMode mode = NavigationInfo.GetRecordMode;
  if (NavigationInfo.IndexID != -1 && (mode == grmNext || mode == grmPrior))
    indexes->GetRecordBuffer(SessionID, NavigationInfo, IndexPositionCache, TableState);
  else
    records->GetRecordBuffer(SessionID, NavigationInfo);
}

TKDRGetRecordResult TKDRTableNavigation::NavigateCursor(TKDRCursor* Cursor, TKDRGetRecordMode GetRecordMode,
                                                        bool FillBitmap) {
  const int32_t sessionID = SessionOf(Cursor);
  TKDRBaseRecordManager* records = FTableData.GetRecordManager();
  if (records == nullptr) throw EKDRException(10015, NilPointerText);

  // Before the first record nothing lies behind, after the last nothing
  // ahead, in every order: a search restarted there, or an index asked for
  // its end, would turn round and answer the other end.
  if (GetRecordMode == grmPrior && Cursor->FirstPosition) return grrBOF;
  if (GetRecordMode == grmNext && Cursor->LastPosition) return grrEOF;

  if ((GetRecordMode == grmNext || GetRecordMode == grmPrior) && Cursor->IsViewRestricted()) {
    const bool forward = GetRecordMode == grmNext;
    TKDRPageItemID found;
    const bool restart = Cursor->FirstPosition || Cursor->LastPosition;
    if (!TKDRTableSearch(FTableData).SearchRecord(Cursor, nullptr, nullptr, restart, forward, &found,
                                                  Cursor->FRecordBitmap, FillBitmap))
      return forward ? grrEOF : grrBOF;
    TKDRNavigationInfo info;
    info.GetRecordMode = grmCurrent;
    info.IndexID = -1;
    info.RecordID = found;
    info.RecordBuffer = Cursor->FCurrentRecordBuffer;
    records->GetRecordBuffer(sessionID, info);
    Cursor->CurrentRecordID = info.RecordID;
    Cursor->FirstPosition = info.FirstPosition;
    Cursor->LastPosition = info.LastPosition;
    return info.GetRecordResult;
  }

  TKDRNavigationInfo info;
  info.GetRecordMode = GetRecordMode;
  info.IndexID = Cursor->FIndexID;
  info.RecordID = Cursor->CurrentRecordID;
  info.RecordBuffer = Cursor->FCurrentRecordBuffer;
  info.FirstPosition = Cursor->FirstPosition;
  info.LastPosition = Cursor->LastPosition;
  ReadRecord(sessionID, info, Cursor->FIndexPositionCache, records->GetTableState());
  if (info.GetRecordResult == grrOK && Cursor->IsViewRestricted() && !FTableData.RecordPassesFilters(Cursor))
    return grrError;
  Cursor->CurrentRecordID = info.RecordID;
  Cursor->FirstPosition = info.FirstPosition;
  Cursor->LastPosition = info.LastPosition;
  return info.GetRecordResult;
}

void TKDRTableNavigation::ResetRecordBitmap(TKDRRecordBitmap& Bitmap, int32_t IndexID) {
  Bitmap.Clear();
  TKDRBaseRecordManager* records = FTableData.GetRecordManager();
  if (records != nullptr) Bitmap.SetTableState(records->GetTableState());
  Bitmap.SetIndexBased(IndexID != -1);
}

void TKDRTableNavigation::UpdateRecordBitmap(TKDRCursor* Cursor) {
  TViewBitmap bitmap(FTableData, Cursor);
  // A bitmap made for the other order (the cursor switched between an index
  // and physical order) no longer numbers the cursor's records.
  const bool otherOrder = bitmap->GetIndexBased() != (Cursor->FIndexID != -1);
  if ((bitmap->GetActive() && (bitmap->GetOutdated() || otherOrder)) ||
      (!bitmap->GetActive() && Cursor->IsViewRestricted()))
    BuildRecordBitmap(Cursor, &*bitmap);
}

void TKDRTableNavigation::BuildRecordBitmap(TKDRCursor* Cursor, TKDRRecordBitmap* Bitmap) {
  TTableLock lock(FTableData);
  TKDRRecordBitmap& bitmap = Bitmap ? *Bitmap : *Cursor->FRecordBitmap;
  bitmap.Clear();
  TKDRBaseRecordManager* records = FTableData.GetRecordManager();
  if (records == nullptr || records->GetRecordCount() == 0) return;

  // The search starts before the first record and reads into buffers of its
  // own; the cursor gets back its position and record buffer whatever happens.
  struct TRestore {
    TKDRCursor* Cursor;
    uint8_t* Buffer;
    TSavedPosition Position;
    ~TRestore() {
      Position.Restore();
      Cursor->FCurrentRecordBuffer = Buffer;
    }
  } restore{Cursor, Cursor->FCurrentRecordBuffer, TSavedPosition(Cursor)};
  Cursor->FCurrentRecordBuffer = nullptr;
  Cursor->FirstPosition = true;
  Cursor->LastPosition = false;
  TKDRTableSearch(FTableData).SearchRecord(Cursor, nullptr, nullptr, true, true, nullptr, &bitmap, true);
}

int64_t TKDRTableNavigation::IndexPositionToSlotNo(int32_t IndexID, TKDRIndexPosition* IndexPos) {
  return KDRIndexPositionToSlotNo(FTableData, IndexID, IndexPos);
}

void TKDRTableNavigation::SlotNoToIndexPosition(int32_t IndexID, int64_t SlotNo, TKDRIndexPosition* IndexPos) {
  KDRSlotNoToIndexPosition(FTableData, IndexID, SlotNo, IndexPos);
}

bool TKDRTableNavigation::GetIndexPositionByRecordID(int32_t SessionID, int32_t IndexID,
                                                     const TKDRPageItemID& RecordID, TKDRIndexPosition* IndexPos) {
  TKDRBaseRecordManager* records = FTableData.GetRecordManager();
  if (records == nullptr) throw EKDRException(10015, NilPointerText);
  auto buffer = NewRecordBuffer(records->GetRecordBufferSize());
  TKDRNavigationInfo info;
  info.GetRecordMode = grmCurrent;
  info.IndexID = -1;
  info.RecordID = RecordID;
  info.RecordBuffer = buffer.Get();
  records->GetRecordBuffer(SessionID, info);
  if (info.GetRecordResult != grrOK) return false;
  return FTableData.GetIndexManager()->OpenIndex(IndexID)->GetIndexPosition(SessionID, RecordID, buffer.Get(),
                                                                            IndexPos);
}

void TKDRTableNavigation::GetRecordIDByIndexPosition(int32_t SessionID, int32_t IndexID, TKDRIndexPosition* IndexPos,
                                                     TKDRPageItemID& RecordID) {
  FTableData.GetIndexManager()->OpenIndex(IndexID)->GetRecordIDByIndexPosition(SessionID, IndexPos, RecordID);
}

bool TKDRTableNavigation::FindRecordInBitmap(int32_t SessionID, bool Restart, bool GoForward,
                                             const TKDRPageItemID& CurRecordID, TKDRPageItemID& FoundRecordID,
                                             TKDRRecordBitmap& Bitmap, int32_t IndexID) {
  if (!Bitmap.GetIndexBased()) return Bitmap.FindRecord(Restart, GoForward, CurRecordID, FoundRecordID);
  TKDRBaseRecordManager* records = FTableData.GetRecordManager();
  if (records == nullptr) throw EKDRException(10015, NilPointerText);
  TKDRIndex* index = FTableData.GetIndexManager()->OpenIndex(IndexID);
  const int32_t tableState = records->GetTableState();
  // A step on from the record the last step found starts at its bit; from
  // any other record, the record's place in the index is found first.
  int64_t current = 0;
  if (!Restart && !Bitmap.NotedBitOf(IndexID, CurRecordID, tableState, current)) {
    TIndexPosition position(index);
    if (!GetIndexPositionByRecordID(SessionID, IndexID, CurRecordID, position.Get())) return false;
    current = IndexPositionToSlotNo(IndexID, position.Get());
  }
  int64_t foundBit = 0;
  if (!Bitmap.FindBit(Restart, GoForward, current, foundBit)) return false;
  TIndexPosition found(index);
  SlotNoToIndexPosition(IndexID, foundBit, found.Get());
  GetRecordIDByIndexPosition(SessionID, IndexID, found.Get(), FoundRecordID);
  Bitmap.NoteFoundBit(IndexID, FoundRecordID, foundBit, tableState);
  return true;
}

// ---------------------------------------------------------------------------
// The table core's navigation operations

TKDRGetRecordResult TKDRTableData::GetRecordBuffer(TKDRCursor* Cursor, TKDRGetRecordMode GetRecordMode) {
  if (FRecordManager == nullptr) throw EKDRException(10015, NilPointerText);
  if (FRecordManager->GetRecordCount() == 0) return grrEOF;

  // Under a distinct the step skips every record whose distinct columns equal
  // the current one's; the search reads them from DistinctRecordBuffer, which
  // lives for this call only.
  struct TDistinctBuffer {
    TKDRCursor* Cursor;
    ~TDistinctBuffer() {
      if (Cursor->FDistinctRecordBuffer == nullptr) return;
      try {
        KDRMemoryManager->FreeAndNillMem(Cursor->FDistinctRecordBuffer);
      } catch (...) {
        Cursor->FDistinctRecordBuffer = nullptr;
      }
    }
  } distinct{Cursor};
  if (Cursor->IsDistinctApplied() && (GetRecordMode == grmNext || GetRecordMode == grmPrior) &&
      !Cursor->FirstPosition && !Cursor->LastPosition) {
    if (Cursor->FDistinctRecordBuffer) KDRMemoryManager->FreeAndNillMem(Cursor->FDistinctRecordBuffer);
    const int32_t size = std::max(Cursor->FRecordBufferSize, FRecordManager->GetRecordBufferSize());
    Cursor->FDistinctRecordBuffer = static_cast<uint8_t*>(KDRMemoryManager->AllocMem(std::max(size, 1)));
    TKDRNavigationInfo info;
    info.GetRecordMode = grmCurrent;
    info.IndexID = -1;
    info.RecordID = Cursor->CurrentRecordID;
    info.RecordBuffer = Cursor->FDistinctRecordBuffer;
    FRecordManager->GetRecordBuffer(SessionOf(Cursor), info);
    if (info.GetRecordResult != grrOK) return grrError;
  }
  TKDRTableNavigation navigation(*this);
  // Searching backward, the distinct condition would stop at the last record
  // of the prior run of equal keys, while the bitmap keeps the first of each
  // run: a step back answers from the complete bitmap, so that both
  // directions see the same records.
  if (Cursor->IsDistinctApplied() && GetRecordMode == grmPrior && Cursor->FRecordBitmap)
    navigation.UpdateRecordBitmap(Cursor);
  return navigation.NavigateCursor(Cursor, GetRecordMode, false);
}

int64_t TKDRTableData::GetRecordCount(TKDRCursor* Cursor) {
  TTableLock lock(*this);
  if (!Cursor->IsViewRestricted()) return InternalGetRecordCount(Cursor);
  TViewBitmap bitmap(*this, Cursor);
  TKDRTableNavigation navigation(*this);
  if (Cursor->FRecordBitmap)
    navigation.UpdateRecordBitmap(Cursor);
  else
    navigation.BuildRecordBitmap(Cursor, &*bitmap);
  return bitmap->GetRecordCount();
}

void TKDRTableData::SetRecNo(TKDRCursor* Cursor, int64_t RecNo) {
  TTableLock lock(*this);
  TViewBitmap bitmap(*this, Cursor);
  TKDRTableNavigation navigation(*this);
  const bool restricted = Cursor->IsViewRestricted();
  int64_t count;
  if (restricted && !Cursor->FRecordBitmap) {
    navigation.BuildRecordBitmap(Cursor, &*bitmap);
    count = bitmap->GetRecordCount();
  } else {
    count = GetRecordCount(Cursor);
  }
  if (count <= 0) return;
  if (RecNo >= count) RecNo = count;
  Cursor->FirstPosition = false;
  Cursor->LastPosition = false;
  const int32_t sessionID = SessionOf(Cursor);
  const int32_t indexID = Cursor->FIndexID;
  if (restricted) {
    // The bitmap numbers its records from 1; a number below that names the first.
    if (RecNo < 1) RecNo = 1;
    if (indexID != -1) {
      TIndexPosition position(FIndexManager->OpenIndex(indexID));
      bitmap->GetIndexPosByRecNo(indexID, RecNo, position.Get());
      navigation.GetRecordIDByIndexPosition(sessionID, indexID, position.Get(), Cursor->CurrentRecordID);
    } else {
      Cursor->CurrentRecordID = bitmap->GetRecordIDByRecNo(RecNo);
    }
  } else if (indexID != -1) {
    Cursor->CurrentRecordID = FIndexManager->OpenIndex(indexID)->GetRecordIDByRecNo(sessionID, RecNo);
  } else {
    InternalSetRecNo(Cursor, RecNo);
  }
}

int64_t TKDRTableData::GetRecNo(TKDRCursor* Cursor) {
  TTableLock lock(*this);
  if (Cursor->FirstPosition || Cursor->LastPosition) return -1;
  TViewBitmap bitmap(*this, Cursor);
  TKDRTableNavigation navigation(*this);
  const bool restricted = Cursor->IsViewRestricted();
  if (restricted && !Cursor->FRecordBitmap) {
    navigation.BuildRecordBitmap(Cursor, &*bitmap);
    if (bitmap->GetRecordCount() == 0) return -1;
  } else {
    if (GetRecordCount(Cursor) == 0) return -1;
    navigation.UpdateRecordBitmap(Cursor);
  }
  const int32_t sessionID = SessionOf(Cursor);
  const int32_t indexID = Cursor->FIndexID;
  if (indexID != -1) {
    if (FRecordManager == nullptr) throw EKDRException(10015, NilPointerText);
    auto buffer = NewRecordBuffer(FRecordManager->GetRecordBufferSize());
    TKDRNavigationInfo info;
    info.GetRecordMode = grmCurrent;
    info.IndexID = -1;
    info.RecordID = Cursor->CurrentRecordID;
    info.RecordBuffer = buffer.Get();
    FRecordManager->GetRecordBuffer(sessionID, info);
    if (info.GetRecordResult != grrOK) return -1;
    TKDRIndex* index = FIndexManager->OpenIndex(indexID);
    if (restricted) {
      TIndexPosition position(index);
      if (!navigation.GetIndexPositionByRecordID(sessionID, indexID, Cursor->CurrentRecordID, position.Get()))
        return -1;
      return bitmap->GetRecNoByIndexPos(indexID, position.Get());
    }
    return index->GetRecNoByRecordID(sessionID, Cursor->CurrentRecordID, buffer.Get());
  }
  if (restricted) return bitmap->GetRecNoByRecordID(Cursor->CurrentRecordID);
  return InternalGetRecNo(Cursor);
}

}  // namespace kdr
