// KDRCopyTFieldValue: copies the value of one field object into another of
// possibly another type, as the SQL and dataset layers do when they copy
// records between tables of different structure. BLOB contents move between
// the two BLOB streams in blocks, so a value of any size costs a few blocks
// of memory.
#pragma once

#include "engine/dataset/KDRDBFields.h"

namespace kdr {

// A null source clears the destination. Conversion failures of the fields
// pass unchanged.
void KDRCopyTFieldValue(const plat::TField& Source, plat::TField& Dest);

// The block size of the BLOB stream copy.
inline constexpr int32_t KDRFieldCopyBlockSize = 64 * 1024;

}  // namespace kdr
