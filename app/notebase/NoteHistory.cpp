// NoteHistory: recording visits and stepping through them.
#include "app/notebase/NoteHistory.h"

#include <algorithm>

namespace qbx {

// Reset, Record, Back and Forward keep 0 <= FCurrent <= FLast <= kLastEntry, so their unchecked
// indexing of FEntries stays in range.
void TNoteHistory::Reset(int32_t Position) {
  FEntries.fill(0);
  FCurrent = FLast = 0;
  FEntries[0] = Position;
}

void TNoteHistory::Record(int32_t Position) {
  if (FCurrent == kLastEntry)
    std::copy(FEntries.begin() + 1, FEntries.end(), FEntries.begin());
  else
    ++FCurrent;
  // Either branch leaves the entry that was current at FCurrent - 1, so a repeated visit steps
  // back onto it: with entries 1, 2, Record(2) moves FCurrent to 2 and back to 1.
  if (FCurrent > 0 && FEntries[static_cast<size_t>(FCurrent - 1)] == Position) --FCurrent;
  FLast = FCurrent;
  FEntries[static_cast<size_t>(FCurrent)] = Position;
}

int32_t TNoteHistory::Back() {
  if (FCurrent > 0) --FCurrent;
  return FEntries[static_cast<size_t>(FCurrent)];
}

int32_t TNoteHistory::Forward() {
  if (FCurrent < FLast) ++FCurrent;
  return FEntries[static_cast<size_t>(FCurrent)];
}

bool TNoteHistory::BackEnabled(bool Previous) const {
  if (FCurrent <= 0) return false;
  if (FCurrent <= FLast) return true;
  return Previous;
}

bool TNoteHistory::ForwardEnabled(bool Previous) const {
  if (FCurrent < FLast) return true;
  if (FCurrent > FLast) return Previous;
  return false;
}

}  // namespace qbx
