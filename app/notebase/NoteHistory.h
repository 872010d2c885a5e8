// NoteHistory: the notes visited, for Back and Forward. It holds the
// position numbers of 101 visits (entries 0 to 100), the current index and
// the last index (the newest entry Forward can reach); both start at 0.
// Entries are position numbers, not stable numbers: after notes were added,
// deleted or moved an entry may lead to another note.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qbx {

class TNoteHistory {
public:
  static constexpr int32_t kLastEntry = 100;

  // A fresh history whose entry 0 is Position (0: no note focused).
  void Reset(int32_t Position);
  // A visit of the note at Position (callers record only positions above 0).
  // At the last entry the oldest is dropped; a visit of the note of the
  // entry before replaces nothing but steps back onto it; the entries
  // beyond become unreachable.
  void Record(int32_t Position);
  // One step back or forward where there is one; the entry now current,
  // which the caller selects.
  int32_t Back();
  int32_t Forward();

  // Whether Back and Forward are enabled. Back: enabled when the current
  // index is above 0 and not above the last, disabled at 0 or below, and
  // otherwise left as it was (Previous); Forward likewise, enabled exactly
  // when the current index is below the last.
  bool BackEnabled(bool Previous) const;
  bool ForwardEnabled(bool Previous) const;

  int32_t Current() const { return FCurrent; }
  int32_t Last() const { return FLast; }
  int32_t Entry(int32_t I) const { return FEntries[static_cast<size_t>(I)]; }

private:
  std::array<int32_t, kLastEntry + 1> FEntries{};
  int32_t FCurrent = 0;
  int32_t FLast = 0;
};

}  // namespace qbx
