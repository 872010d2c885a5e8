// Small helpers of the table core's own units: the session a cursor works in
// and the table's lock held for a scope.
#pragma once

#include <cstdint>

#include "engine/foundation/KDRCursor.h"
#include "engine/foundation/KDRCursorSession.h"
#include "engine/tables/KDRBaseTable.h"

namespace kdr::tablescopes {

// The session ID of the cursor's session; -2 (work outside any session)
// without a cursor or session.
inline int32_t SessionOf(const TKDRCursor* Cursor) {
  return Cursor != nullptr && Cursor->FSession != nullptr ? Cursor->FSession->GetSessionID() : -2;
}

// Whether the cursor's session is in a transaction.
inline bool InTransactionOf(const TKDRCursor* Cursor) {
  return Cursor != nullptr && Cursor->FSession != nullptr && Cursor->FSession->GetInTransaction();
}

// Holds the table's lock (its database core's) for its lifetime.
class TTableLock {
public:
  explicit TTableLock(TKDRTableData& TableData) : FTableData(TableData) { FTableData.Lock(); }
  ~TTableLock() { FTableData.Unlock(); }
  TTableLock(const TTableLock&) = delete;
  TTableLock& operator=(const TTableLock&) = delete;

private:
  TKDRTableData& FTableData;
};

}  // namespace kdr::tablescopes
