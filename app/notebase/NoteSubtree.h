// NoteSubtree: where the branch of a note ends in "data". The records of
// "data" in the order of index "Primary" are the tree's pre-order, so the
// branch of the note at position P is that note and the notes after it
// whose "Level" is greater than its own, up to the first note whose "Level"
// is not: it occupies positions P to its end.
#pragma once

#include <cstdint>

namespace kdr {
class TKDRTable;
}

namespace qbx {

// The position of the last note of the branch at position P of Data (open
// on index "Primary"): P itself for a note without children or the last
// note. Data is back on the record it stood on afterwards. -1 when a read of
// the table failed or there is no note at P; the caller decides whether the
// base was lost.
int32_t GetSubtreeEnd(kdr::TKDRTable& Data, int32_t P);

}  // namespace qbx
