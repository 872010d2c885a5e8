// The record field routines of the table core and the cursor: one field of a
// memory record buffer read into or written from a caller's buffer, with the
// field's null flag (the record layout is in KDRBaseDefLists.h). They need
// nothing but the field definitions, so they live beside them, below the
// cursor interface and the table core that both use them.
//
// The caller's buffer holds the field's value in the form the dataset layer
// uses, which differs from the record's for four advanced types:
//   aftShortint   2 bytes, a signed 16-bit integer (the record holds 1 byte)
//   aftCardinal   8 bytes, a signed 64-bit integer (the record holds 4 bytes)
//   aftSingle     8 bytes, a double (the record holds a 4-byte float)
//   aftExtended   8 bytes, a double
// every other type: the field's memory data size in bytes.
#pragma once

#include <cstdint>

#include "engine/foundation/KDRBaseDefLists.h"

namespace kdr {

// Reads field FieldNo of RecordBuffer into Buffer. True when the field has
// data: its null flag is clear, or it is a null field of a character, bytes
// or BLOB advanced type (aftChar, aftString, aftWideChar, aftWideString,
// aftBytes, aftVarBytes, aftBlob, aftGraphic), which reads as zero bytes. A
// nil Buffer only asks whether there is data; BLOB types (aftBlob, aftGraphic,
// aftMemo, aftFormattedMemo, aftWideMemo) copy nothing. A nil RecordBuffer
// fails with 10003 "Nil pointer occured", a FieldNo outside the list with
// 10000 "Invalid field number - FieldNo = %d, FieldCount = %d".
bool GetRecordFieldData(int32_t FieldNo, const TKDRFieldDefs& FieldDefs, void* Buffer, const uint8_t* RecordBuffer);

// Writes Buffer into field FieldNo of RecordBuffer. The field becomes null
// (flag set, bytes untouched) for a nil Buffer, for an ANSI character type
// (aftChar, aftString, aftGuid) whose first byte is 0 and for a wide one
// (aftWideChar, aftWideString) whose first unit is 0; otherwise its flag is
// cleared and the value stored. A FieldNo outside the list fails with 10004
// "Invalid field number - FieldNo = %d, FieldCount = %d", a nil RecordBuffer
// with 10004 "Nil pointer occured".
void SetRecordFieldData(int32_t FieldNo, const TKDRFieldDefs& FieldDefs, const void* Buffer, uint8_t* RecordBuffer);

}  // namespace kdr
