// NoteBaseTables: the tree's reads of the note base's tables, "data" (open on
// index "Primary") and "config". Fields that an older base lacks ("BColor",
// "Tag") read as their defaults.
#pragma once

#include <cstdint>

#include "app/notebase/NoteTree.h"

namespace kdr {
class TKDRTable;
}

namespace qbx {

// The records of Data in index order, from its first; Data stays on the
// record read last. Data is not owned and must outlive the reader.
TNoteRowReader DataTableRows(kdr::TKDRTable& Data);

// Record 1 of Config; the defaults when it has no record.
TBaseState ReadBaseState(kdr::TKDRTable& Config);

// The position number of the note whose "Tag" is Tag, found by Locate on
// that field; 0 when no note has it, Tag is 0 or the base has no "Tag".
// Data is back on its record afterwards, also when the search fails.
int32_t FindTagPosition(kdr::TKDRTable& Data, int32_t Tag);

}  // namespace qbx
