// Little-endian reading and writing of the integers, flag bytes and counted
// ANSI names of the schema streams, each through the exact transfer routines
// with the native code of its site, so that a short read or write names the
// item that failed.
//
// Counted names (the short strings of the constraint forms):
//   count    1 or 4 bytes  m = n + 1 (n = the name's length)
//   name     m bytes       the length byte n, then the n characters
#pragma once

#include <cstdint>

#include "platform/AnsiText.h"
#include "platform/Streams.h"

namespace kdr::defio {

void WriteUInt8(plat::TStream& Stream, uint8_t Value, int32_t NativeErrorCode);
void WriteInt32(plat::TStream& Stream, int32_t Value, int32_t NativeErrorCode);
void WriteInt64(plat::TStream& Stream, int64_t Value, int32_t NativeErrorCode);
uint8_t ReadUInt8(plat::TStream& Stream, int32_t NativeErrorCode);
int32_t ReadInt32(plat::TStream& Stream, int32_t NativeErrorCode);
int64_t ReadInt64(plat::TStream& Stream, int32_t NativeErrorCode);

// Writes Text's bytes (none for an empty text).
void WriteAnsiChars(plat::TStream& Stream, plat::AnsiStringView Text, int32_t NativeErrorCode);
// Reads Count bytes as ANSI text.
plat::AnsiString ReadAnsiChars(plat::TStream& Stream, int32_t Count, int32_t NativeErrorCode);

// Bytes left between the stream's position and its end (0 when none).
int64_t RemainingBytes(plat::TStream& Stream);

// Refuses with CountCode a name whose count does not fit a count of
// CountWidth bytes (1 or 4): 255 characters and more in the one-byte form,
// where n + 1 would wrap to 0, and more than 255 in the four-byte form, where
// the length byte would wrap.
void CheckCountedName(plat::AnsiStringView Name, int CountWidth, int32_t CountCode);
// A name in the counted form with a count of CountWidth bytes (1 or 4); a name
// that does not fit is refused (CheckCountedName) before anything is written.
void WriteCountedName(plat::TStream& Stream, plat::AnsiStringView Name, int CountWidth, int32_t CountCode,
                      int32_t NameCode);
// Reads a counted name. A count outside 1..256, or a length byte that does not
// match the count, is a damaged stream and fails with NameCode.
plat::AnsiString ReadCountedName(plat::TStream& Stream, int CountWidth, int32_t CountCode, int32_t NameCode);

}  // namespace kdr::defio
