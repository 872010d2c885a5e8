// The record flow of inserts, updates and deletes that the storage variants
// share: the record manager stores the change, every index follows, the
// cursor's record bitmap and position follow, and a failure part of the way
// undoes what was done.
#include <algorithm>
#include <exception>
#include <utility>

#include "engine/foundation/KDRCursorSession.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/tables/KDRBaseIndexManager.h"
#include "engine/tables/KDRBaseRecordBitmap.h"
#include "engine/tables/KDRBaseTable.h"
#include "engine/tables/KDRBaseTableScopes.h"
#include "engine/tables/KDRBaseTableScratch.h"

namespace kdr {

using tablescopes::InTransactionOf;
using tablescopes::SessionOf;
using tablescopes::TTableLock;

namespace {

constexpr const char* NilPointerText = "Nil pointer occured";

// Whether Failure reports a damaged index or record-page structure (the
// index integrity codes and the damage the record-page index and index
// entries are checked for).
bool IsStructureDamage(const std::exception_ptr& Failure) {
  if (!Failure) return false;
  try {
    std::rethrow_exception(Failure);
  } catch (const EKDRException& e) {
    const int32_t code = e.NativeError;
    return (code >= 20028 && code <= 20034) || code == 20194 || (code >= 20940 && code <= 20945);
  } catch (...) {
  }
  return false;
}

}  // namespace

// After a change failed part of the way: outside a transaction or batch the
// session's page changes are this change's alone, and dropping them also
// takes back what undoing step by step could not (a page an index left half
// changed when it failed). A failure of the drop must not hide the first
// error, which goes on to the caller; it is kept as the repair reason. A
// change that failed on a damaged index or record page leaves the damage in
// the file: that error is the repair reason.
void TKDRTableData::EndFailedChange(TKDRCursor* Cursor, const TKDRRecordFlowSteps& Steps) {
  const std::exception_ptr failure = std::current_exception();
  if (IsStructureDamage(failure)) {
    if (!FRepairReason) FRepairReason = failure;
    if (Cursor != nullptr && Cursor->FSession != nullptr) Cursor->FSession->SetRepairNeeded(true);
  }
  bool dropped = false;
  if (Steps.ApplyChanges) {
    try {
      CancelChanges(SessionOf(Cursor), InTransactionOf(Cursor));
      dropped = true;
    } catch (...) {
      NoteFailedUndo();
    }
  }
  std::exception_ptr failedUndo = std::exchange(FFailedUndo, nullptr);
  if (!failedUndo || dropped) return;
  if (!FRepairReason) FRepairReason = failedUndo;
  if (Cursor != nullptr && Cursor->FSession != nullptr) Cursor->FSession->SetRepairNeeded(true);
}

void TKDRTableData::ShowOrHideInBitmap(TKDRCursor* Cursor) {
  TKDRRecordBitmap* bitmap = Cursor->FRecordBitmap;
  if (bitmap == nullptr || !bitmap->GetActive()) return;
  // The bitmap only caches what the cursor sees: when the record's filters
  // cannot be evaluated it is dropped (the next count or move rebuilds it and
  // meets the failure there) rather than failing a change already stored.
  try {
    if (RecordPassesFilters(Cursor))
      bitmap->ShowRecord(Cursor->CurrentRecordID);
    else
      bitmap->HideRecord(Cursor->CurrentRecordID);
  } catch (...) {
    bitmap->Clear();
  }
}

void TKDRTableData::CheckRecordFlow(TKDRCursor* Cursor, const TKDRRecordFlowSteps& Steps) const {
  if (FRecordManager == nullptr) throw EKDRException(Steps.NoRecordManagerCode, NilPointerText);
  if (Cursor->FCurrentRecordBuffer == nullptr) throw EKDRException(Steps.NoRecordBufferCode, NilPointerText);
}

bool TKDRTableData::RunInsertRecord(TKDRCursor* Cursor, const TKDRRecordFlowSteps& Steps) {
  TTableLock lock(*this);
  CheckRecordFlow(Cursor, Steps);
  const int32_t sessionID = SessionOf(Cursor);
  bool stored = false;
  try {
    if (Steps.WriteBLOBs) Steps.WriteBLOBs();
    stored = FRecordManager->AddRecord(sessionID, Cursor->FCurrentRecordBuffer, Cursor->CurrentRecordID);
    if (stored) {
      try {
        if (Steps.AfterStore) Steps.AfterStore();
        ShowOrHideInBitmap(Cursor);
        FIndexManager->InsertRecord(Cursor);  // takes its own entries back when it fails
      } catch (...) {
        TKDRPageItemID recordID = Cursor->CurrentRecordID;
        try {
          FRecordManager->DeleteRecord(sessionID, recordID);
        } catch (...) {
          NoteFailedUndo();
        }
        if (Cursor->FRecordBitmap != nullptr && Cursor->FRecordBitmap->GetActive()) Cursor->FRecordBitmap->Clear();
        throw;
      }
      Cursor->FirstPosition = false;
      Cursor->LastPosition = false;
    }
  } catch (...) {
    EndFailedChange(Cursor, Steps);
    throw;
  }
  if (Steps.ApplyChanges) ApplyChanges(sessionID, InTransactionOf(Cursor));
  return stored;
}

bool TKDRTableData::RunUpdateRecord(TKDRCursor* Cursor, const TKDRRecordFlowSteps& Steps) {
  TTableLock lock(*this);
  CheckRecordFlow(Cursor, Steps);
  const int32_t sessionID = SessionOf(Cursor);
  bool stored = false;
  try {
    const int32_t indexCount = FIndexManager->GetIndexDefs()->GetCount();
    FIndexManager->UpdateRecord(Cursor, true);  // puts its old entries back when it fails
    try {
      if (Steps.WriteBLOBs) Steps.WriteBLOBs();
      stored = FRecordManager->UpdateRecord(sessionID, Cursor->FCurrentRecordBuffer, Cursor->CurrentRecordID);
    } catch (...) {
      FIndexManager->UndoUpdateRecord(Cursor, indexCount, true);
      throw;
    }
    if (!stored) {
      // The record keeps its old contents, so the indexes keep its old entries.
      FIndexManager->UndoUpdateRecord(Cursor, indexCount, true);
      if (FFailedUndo) EndFailedChange(Cursor, Steps);
    } else {
      try {
        FIndexManager->UpdateRecord(Cursor, false);  // takes its new entries out when it fails
      } catch (...) {
        if (Cursor->FEditRecordBuffer != nullptr) {
          try {
            FRecordManager->UpdateRecord(sessionID, Cursor->FEditRecordBuffer, Cursor->CurrentRecordID);
          } catch (...) {
            NoteFailedUndo();
          }
        }
        FIndexManager->UndoUpdateRecord(Cursor, indexCount, true);
        throw;
      }
      ShowOrHideInBitmap(Cursor);
    }
  } catch (...) {
    EndFailedChange(Cursor, Steps);
    throw;
  }
  if (Steps.ApplyChanges) ApplyChanges(sessionID, InTransactionOf(Cursor));
  return stored;
}

bool TKDRTableData::RunDeleteRecord(TKDRCursor* Cursor, const TKDRRecordFlowSteps& Steps) {
  TTableLock lock(*this);
  CheckRecordFlow(Cursor, Steps);
  const int32_t sessionID = SessionOf(Cursor);
  bool deleted = false;
  try {
    if (Steps.ClearBLOBsFirst && Steps.ClearBLOBs) Steps.ClearBLOBs();

    // Where the cursor goes afterwards: the next record, else the prior one,
    // else the beginning. The reads go into a scratch buffer; the cursor's own
    // buffer and position are put back.
    bool foundPlace = false;
    TKDRPageItemID nextRecordID;
    {
      auto scratch =
          tablescratch::NewRecordBuffer(std::max(Cursor->FRecordBufferSize, FRecordManager->GetRecordBufferSize()));
      uint8_t* ownBuffer = Cursor->FCurrentRecordBuffer;
      tablescratch::TSavedPosition position(Cursor);
      Cursor->FCurrentRecordBuffer = scratch.Get();
      try {
        if (GetRecordBuffer(Cursor, grmNext) == grrOK) {
          foundPlace = true;
        } else {
          position.Restore();
          foundPlace = GetRecordBuffer(Cursor, grmPrior) == grrOK;
        }
        if (foundPlace) nextRecordID = Cursor->CurrentRecordID;
      } catch (...) {
        Cursor->FCurrentRecordBuffer = ownBuffer;
        position.Restore();
        throw;
      }
      Cursor->FCurrentRecordBuffer = ownBuffer;
      position.Restore();
    }

    if (!Steps.ClearBLOBsFirst && Steps.ClearBLOBs) Steps.ClearBLOBs();
    const bool removedEntries = FIndexManager->DeleteRecordEntries(Cursor);  // puts its entries back when it fails
    const int32_t notedTableState = FRecordManager->GetTableState();
    TKDRPageItemID recordID = Cursor->CurrentRecordID;
    try {
      deleted = FRecordManager->DeleteRecord(sessionID, recordID);
    } catch (...) {
      if (removedEntries) FIndexManager->UndoDeleteRecord(Cursor, FIndexManager->GetIndexDefs()->GetCount());
      throw;
    }
    if (!deleted) {
      if (removedEntries) FIndexManager->UndoDeleteRecord(Cursor, FIndexManager->GetIndexDefs()->GetCount());
    } else {
      TKDRRecordBitmap* bitmap = Cursor->FRecordBitmap;
      if (bitmap != nullptr && bitmap->GetActive()) {
        bitmap->HideRecord(Cursor->CurrentRecordID);
        if (bitmap->GetTableState() == notedTableState && !Cursor->IsDistinctApplied())
          bitmap->SetTableState(FRecordManager->GetTableState());
      }
      if (foundPlace) {
        Cursor->CurrentRecordID = nextRecordID;
        Cursor->FirstPosition = false;
        Cursor->LastPosition = false;
      } else {
        Cursor->FirstPosition = true;
        Cursor->LastPosition = false;
      }
    }
  } catch (...) {
    EndFailedChange(Cursor, Steps);
    throw;
  }
  if (Steps.ApplyChanges) ApplyChanges(sessionID, InTransactionOf(Cursor));
  return deleted;
}

}  // namespace kdr
