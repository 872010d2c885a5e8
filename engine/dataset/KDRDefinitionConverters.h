// Converters between the vocabularies of table definitions. Here the one the
// table core calls while it builds a table's constraints from its indexes.
#pragma once

#include "engine/foundation/KDRBaseDefLists.h"

namespace kdr {

// For a primary index appends a primary-key constraint, for another unique
// index a unique constraint, else nothing (nil). The constraint names the
// index (name and object id), has one column per index column with the
// column's field name, and is called "C_PK" or "C_Unique" followed by "$"
// and each column's field name in order, cut to 255 characters at each step:
// a primary index on Owner and Idx gives C_PK$Owner$Idx.
TKDRConstraintDef* KDRAddConstraintDefFromIndexDef(const TKDRIndexDef& IndexDef, TKDRConstraintDefs& ConstraintDefs);

}  // namespace kdr
