// The in-memory copy of a single-user table's MostUpdated content.
#include "engine/tables/KDRDiskTableMostUpdated.h"

#include <cstddef>

namespace kdr {

void TKDRMostUpdatedCopy::Keep(int32_t SessionID, const uint8_t* Content, int32_t Size, bool Pending,
                               uint64_t ForeignChanges) {
  FValid = false;
  FContent.assign(Content, Content + (Size > 0 ? Size : 0));
  FSessionID = SessionID;
  FPending = Pending;
  FForeignChanges = ForeignChanges;
  FValid = true;
}

uint8_t* TKDRMostUpdatedCopy::Rewrite(int32_t Capacity) {
  FValid = false;
  FContent.assign(static_cast<std::size_t>(Capacity > 0 ? Capacity : 0), 0);
  return FContent.data();
}

void TKDRMostUpdatedCopy::Keep(int32_t SessionID, int32_t Size, bool Pending, uint64_t ForeignChanges) {
  FContent.resize(static_cast<std::size_t>(Size > 0 ? Size : 0));
  FSessionID = SessionID;
  FPending = Pending;
  FForeignChanges = ForeignChanges;
  FValid = true;
}

bool TKDRMostUpdatedCopy::HoldsFor(int32_t SessionID, uint64_t ForeignChanges) const {
  if (!FValid || FSessionID != SessionID) return false;
  // Pending content is the newest there is: nobody else changes the
  // counters before it is written.
  return FPending || FForeignChanges == ForeignChanges;
}

void TKDRMostUpdatedCopy::MarkWritten(uint64_t ForeignChanges) {
  FPending = false;
  FForeignChanges = ForeignChanges;
}

}  // namespace kdr
