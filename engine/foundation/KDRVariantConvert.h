// The engine's conversion rules between base field types: the common type of
// two operands (GetResultBaseFieldType, GetResultAdvancedFieldType) and the
// conversion of one raw value into another type (ConvertValue). Every field
// assignment, key comparison, constraint check and expression operator goes
// through them, so their text forms, truncation and wrap-around are visible in
// stored data.
#pragma once

#include <cstdint>

#include "engine/foundation/KDRTypes.h"

namespace kdr {

// The base type of the result of a binary operation on Left and Right;
// bftUnknown when the two do not combine. With DateTimeWins (comparisons) a
// string combined with a date or time gives the date or time type.
TKDRBaseFieldType GetResultBaseFieldType(TKDRBaseFieldType Left, TKDRBaseFieldType Right, bool DateTimeWins);

// The advanced type of the result: the left operand's type when the base
// result is its base type, else the right operand's when it is that one's,
// else the advanced type of the base result.
TKDRAdvancedFieldType GetResultAdvancedFieldType(TKDRAdvancedFieldType Left, TKDRAdvancedFieldType Right,
                                                 bool DateTimeWins);

// Converts the value of SourceType at Source into DestType. The result is a new
// buffer of the engine memory manager, owned by the caller, of DestSize bytes
// (strings with their terminator). SourceSize counts for bftClob and
// bftWideClob sources (the text's bytes; -1 when unknown); for a string source
// a non-negative SourceSize bounds the text read. Fails with 30052 "Cannot cast
// from '%s' to '%s'" for a pair without a rule and with 30051 (same text) when
// the rule fails (text that does not parse, a value out of range, an invalid
// date); nothing is left allocated then.
uint8_t* ConvertValue(const void* Source, int32_t SourceSize, TKDRBaseFieldType SourceType,
                      TKDRBaseFieldType DestType, int32_t& DestSize);
uint8_t* ConvertValue(const void* Source, int32_t SourceSize, TKDRBaseFieldType SourceType,
                      TKDRBaseFieldType DestType);

}  // namespace kdr
