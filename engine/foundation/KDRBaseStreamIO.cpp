// Little-endian integers and counted names of the schema streams (see
// KDRBaseStreamIO.h for the counted-name layout).
#include "engine/foundation/KDRBaseStreamIO.h"

#include <type_traits>
#include <vector>

#include "engine/codecs/KDRCompressionStreams.h"
#include "engine/foundation/KDRExcept.h"

namespace kdr::defio {

namespace {

// Shifts take the bytes out of the value, so the stored order does not depend on the host's own
// byte order: the int32_t value 258 is written as 02 01 00 00, and -1 as four FF bytes.
template <class T>
void WriteLE(plat::TStream& Stream, T Value, int32_t NativeErrorCode) {
  uint8_t bytes[sizeof(T)];
  // The conversion to the unsigned type keeps the bit pattern of a negative value and makes the
  // right shifts below fill with zeros.
  auto u = static_cast<std::make_unsigned_t<T>>(Value);
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<uint8_t>(u >> (8 * i));
  KDRWriteStreamBuffer(bytes, sizeof(T), Stream, NativeErrorCode);
}

// Inverse of WriteLE: byte i returns to bits 8*i and up, so 02 01 00 00 gives 258 again.
template <class T>
T ReadLE(plat::TStream& Stream, int32_t NativeErrorCode) {
  uint8_t bytes[sizeof(T)];
  KDRReadStreamBuffer(bytes, sizeof(T), Stream, NativeErrorCode);
  std::make_unsigned_t<T> u = 0;
  // Each byte is widened before the shift. Left as a promoted int, it could not take the shifts of
  // 32 to 56 that an int64_t needs.
  for (size_t i = 0; i < sizeof(T); ++i) u |= static_cast<std::make_unsigned_t<T>>(bytes[i]) << (8 * i);
  return static_cast<T>(u);
}

}  // namespace

void WriteUInt8(plat::TStream& Stream, uint8_t Value, int32_t NativeErrorCode) {
  KDRWriteStreamBuffer(&Value, 1, Stream, NativeErrorCode);
}
void WriteInt32(plat::TStream& Stream, int32_t Value, int32_t NativeErrorCode) {
  WriteLE<int32_t>(Stream, Value, NativeErrorCode);
}
void WriteInt64(plat::TStream& Stream, int64_t Value, int32_t NativeErrorCode) {
  WriteLE<int64_t>(Stream, Value, NativeErrorCode);
}
uint8_t ReadUInt8(plat::TStream& Stream, int32_t NativeErrorCode) {
  uint8_t value = 0;
  KDRReadStreamBuffer(&value, 1, Stream, NativeErrorCode);
  return value;
}
int32_t ReadInt32(plat::TStream& Stream, int32_t NativeErrorCode) { return ReadLE<int32_t>(Stream, NativeErrorCode); }
int64_t ReadInt64(plat::TStream& Stream, int32_t NativeErrorCode) { return ReadLE<int64_t>(Stream, NativeErrorCode); }

void WriteAnsiChars(plat::TStream& Stream, plat::AnsiStringView Text, int32_t NativeErrorCode) {
  KDRWriteStreamBuffer(Text.data(), static_cast<int32_t>(Text.size()), Stream, NativeErrorCode);
}

// Count must not be negative, since the cast to size_t would turn it into a huge vector size.
plat::AnsiString ReadAnsiChars(plat::TStream& Stream, int32_t Count, int32_t NativeErrorCode) {
  // Callers bound Count by the name limits (at most 256 bytes).
  std::vector<uint8_t> bytes(static_cast<size_t>(Count));
  KDRReadStreamBuffer(bytes.data(), Count, Stream, NativeErrorCode);
  return plat::AnsiFromBytes(bytes.data(), bytes.size());
}

int64_t RemainingBytes(plat::TStream& Stream) {
  const int64_t position = Stream.GetPosition();
  const int64_t size = Stream.GetSize();
  // A position past the end also gives 0: size 10 with position 12 does not return -2.
  return size > position ? size - position : 0;
}

void CheckCountedName(plat::AnsiStringView Name, int CountWidth, int32_t CountCode) {
  // The limits apply to the name's length, while the stored count is one more: 254 gives 255, the
  // largest one-byte count, and 255 gives 256, which needs the four-byte form.
  const int64_t maxLength = CountWidth == 1 ? 254 : 255;
  if (static_cast<int64_t>(Name.size()) > maxLength)
    throw EKDRException(CountCode, "Name '%s' is too long to be stored: %d characters, at most %d allowed",
                        {plat::AnsiToUtf8(Name), static_cast<int64_t>(Name.size()), maxLength});
}

void WriteCountedName(plat::TStream& Stream, plat::AnsiStringView Name, int CountWidth, int32_t CountCode,
                      int32_t NameCode) {
  CheckCountedName(Name, CountWidth, CountCode);
  // The count includes the length byte, so with CountWidth 1 the name "abc" is stored as 04 03 and
  // its three characters, and an empty name as 01 00.
  const int64_t count = static_cast<int64_t>(Name.size()) + 1;
  if (CountWidth == 1)
    WriteUInt8(Stream, static_cast<uint8_t>(count), CountCode);
  else
    WriteInt32(Stream, static_cast<int32_t>(count), CountCode);
  // The cast loses nothing, because CheckCountedName has already limited the length to 255.
  WriteUInt8(Stream, static_cast<uint8_t>(Name.size()), NameCode);
  WriteAnsiChars(Stream, Name, NameCode);
}

plat::AnsiString ReadCountedName(plat::TStream& Stream, int CountWidth, int32_t CountCode, int32_t NameCode) {
  const int32_t count = CountWidth == 1 ? ReadUInt8(Stream, CountCode) : ReadInt32(Stream, CountCode);
  // The count is at least 1 because the length byte is part of it. The upper bound can fail only
  // in the four-byte form, as one byte ends at 255.
  if (count < 1 || count > 256)
    throw EKDRException(NameCode, "Damaged name in stored definition: invalid name size %d", {count});
  const uint8_t length = ReadUInt8(Stream, NameCode);
  // The length is stored twice in effect, and both must agree: count 4 requires length 3. The
  // character read below relies on this one-byte value and so stays within 255.
  if (length != count - 1)
    throw EKDRException(NameCode, "Damaged name in stored definition: name length %d does not match name size %d",
                        {static_cast<int32_t>(length), count});
  return ReadAnsiChars(Stream, length, NameCode);
}

}  // namespace kdr::defio
