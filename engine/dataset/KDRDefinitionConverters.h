// Converters between the three vocabularies of table definitions: the
// platform's field and index definitions (what field objects see), the
// advanced definitions (what the application and the SQL layer fill) and the
// engine's schema definitions (what the table core stores). Every converter
// clears its target first and writes the entries in the order of its source;
// one that fails leaves its target partly filled. Names written into engine
// definitions are cut to 255 characters.
#pragma once

#include <string>
#include <vector>

#include "engine/dataset/KDRAdvDefs.h"
#include "engine/dataset/KDRDBDefs.h"
#include "engine/foundation/KDRBaseDefLists.h"

namespace kdr {

// ---------------------------------------------------------------- fields

// Per platform definition an engine one with its name, typed by the mapped
// advanced type and the platform size (an unknown platform type fails with
// 30289, a type without base type with 30007).
void FieldDefsToKDRFieldDefs(const plat::TFieldDefs& FieldDefs, TKDRFieldDefs& KDRFieldDefs);
// Per platform definition an advanced one: name, mapped type, size, required.
void FieldDefsToAdvFieldDefs(const plat::TFieldDefs& FieldDefs, TKDRAdvFieldDefs& AdvFieldDefs);
// Per advanced definition a platform one: name, platform type, size, required.
void AdvFieldDefsToFieldDefs(const TKDRAdvFieldDefs& AdvFieldDefs, plat::TFieldDefs& FieldDefs);
// Per advanced definition an engine field definition with its type and size,
// BLOB settings (a block size of 0 or less becomes 102,400), autoincrement
// sequence and default. Unless Temporary (temporary tables carry no such
// constraints), Required adds a NOT NULL constraint on the column and a
// minimum or maximum a CHECK constraint with both bounds. Then every index of
// KDRIndexDefs adds its key constraint (KDRAddConstraintDefFromIndexDef).
void AdvFieldDefsToKDRDefs(const TKDRAdvFieldDefs& AdvFieldDefs, TKDRFieldDefs& KDRFieldDefs,
                           const TKDRIndexDefs& KDRIndexDefs, TKDRConstraintDefs& KDRConstraintDefs, bool Temporary);
// The advanced definitions of a cursor's visible fields: per visible
// definition its name, object id, type, size (0 for aftGuid), autoincrement
// sequence, BLOB settings and default. NOT NULL and CHECK constraints then set
// Required and the value range of the visible field that shows the physical
// field of the constraint's column id; a column that is not shown is skipped,
// an id no physical field has fails with 30032 (NOT NULL) or 30031 (CHECK)
// "Field #%d not found", a foreign key with 30039 "Not implemented yet".
void KDRFieldDefsToAdvFieldDefs(const TKDRFieldDefs& VisibleDefs, const TKDRFieldDefs& PhysicalDefs,
                                const TKDRConstraintDefs& ConstraintDefs, TKDRAdvFieldDefs& AdvFieldDefs);
// The platform definitions of a cursor's visible fields: name, platform type,
// the size for the sized types (0 for the others and for GUID), required when
// a NOT NULL constraint names the field's object id and the field is no
// platform autoincrement.
void KDRFieldDefsToFieldDefs(const TKDRFieldDefs& VisibleDefs, const TKDRConstraintDefs& ConstraintDefs,
                             plat::TFieldDefs& FieldDefs);

// For a primary index appends a primary-key constraint, for another unique
// index a unique constraint, else nothing (nil). The constraint names the
// index (name and object id), has one column per index column with the
// column's field name, and is called "C_PK" or "C_Unique" followed by "$"
// and each column's field name in order, cut to 255 characters at each step:
// a primary index on Owner and Idx gives C_PK$Owner$Idx.
TKDRConstraintDef* KDRAddConstraintDefFromIndexDef(const TKDRIndexDef& IndexDef, TKDRConstraintDefs& ConstraintDefs);

// ---------------------------------------------------------------- indexes

// Name, field lists and options of each platform index.
void IndexDefsToAdvIndexDefs(const plat::TIndexDefs& IndexDefs, TKDRAdvIndexDefs& AdvIndexDefs);
// Name, field lists and options of each advanced index; a DescFields (or
// CaseInsFields) that names the very columns of Fields (trimmed, upper-cased)
// adds the descending (case-insensitive) option.
void AdvIndexDefsToIndexDefs(const TKDRAdvIndexDefs& AdvIndexDefs, plat::TIndexDefs& IndexDefs);
void AdvIndexDefsToKDRIndexDefs(const TKDRAdvIndexDefs& AdvIndexDefs, TKDRIndexDefs& KDRIndexDefs,
                                const plat::TFieldDefs& FieldDefs);
void AdvIndexDefToKDRIndexDef(const TKDRAdvIndexDef& AdvIndexDef, TKDRIndexDef& KDRIndexDef,
                              const plat::TFieldDefs& FieldDefs);
// Makes KDRIndexDef a B-tree index of that name, unique, primary and
// temporary as told, with one column per name of Fields. A column is
// descending when DescFields names it, or when DescFields is empty and the
// options say descending; case-insensitive likewise; its indexed size is its
// entry of MaxIndexedSizes, 20 when the entry is missing or empty (an entry
// that is no number fails with plat::EConvertError). An empty Name fails with
// 20048 "Invalid index name '%s'", empty Fields with 20049 and a column that
// FieldDefs does not know with 20050 "Cannot find index field '%s'".
void FillKDRIndexDef(TKDRIndexDef& KDRIndexDef, const std::string& Name, const std::string& Fields,
                     plat::TIndexOptions Options, bool Temporary, const std::string& DescFields,
                     const std::string& CaseInsFields, const std::string& MaxIndexedSizes,
                     const plat::TFieldDefs& FieldDefs);
void KDRIndexDefsToAdvIndexDefs(const TKDRIndexDefs& KDRIndexDefs, TKDRAdvIndexDefs& AdvIndexDefs);
// Fields, DescFields, CaseInsFields and MaxIndexedSizes joined with ";" from
// the columns; only the unique and primary options; name and temporary flag.
void KDRIndexDefToAdvIndexDef(const TKDRIndexDef& KDRIndexDef, TKDRAdvIndexDef& AdvIndexDef);

// ---------------------------------------------------------------- helpers

// Appends to List the names of a field list: "," counts as ";", each name is
// trimmed of blanks, an empty name between two separators is kept, a
// separator at the end adds none. A nil List does nothing.
void SplitFieldList(std::vector<std::string>* List, const std::string& Text);
// Whether FieldDefs has a definition of that name, without case.
bool FieldDefsContainName(const plat::TFieldDefs& FieldDefs, const std::string& Name);
// acaZLIB, acaBZIP, acaPPM give caZLIB, caBZIP, caPPM; anything else caNone.
TCompressionAlgorithm ToCompressionAlgorithm(TKDRCompressionAlgorithm Algorithm);

}  // namespace kdr
