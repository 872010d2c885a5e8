// TKDRVariant: storage, typed accessors, casts and the stream form.
#include "engine/foundation/KDRVariant.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/codecs/KDRCompressionStreams.h"
#include "engine/foundation/KDRDateFormat.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/foundation/KDRVariantConvert.h"
#include "platform/Currency.h"

namespace kdr {

namespace {

// Bytes a value of a fixed-size type needs; 0 for the types of variable size.
int32_t FixedSize(TKDRBaseFieldType t) {
  switch (t) {
    case bftSignedInt8:
    case bftUnsignedInt8: return 1;
    case bftSignedInt16:
    case bftUnsignedInt16:
    case bftLogical: return 2;
    case bftSignedInt32:
    case bftUnsignedInt32:
    case bftSingle:
    case bftDate:
    case bftTime: return 4;
    case bftSignedInt64:
    case bftDouble:
    // Extended values are kept as an 8-byte double, as SetAsExtended writes them.
    case bftExtended:
    case bftDateTime:
    case bftCurrency: return 8;
    // Text, byte and blob types land here, and so does any unknown code read from a stream.
    // Callers take 0 to mean that there is no fixed size to check or pad to.
    default: return 0;
  }
}


}  // namespace

// Returns either the value's own buffer or a padded copy held in Scratch, so that readers can take
// a full fixed-size value or run to a terminator. The pointer is usable only while Scratch lives
// and the value is unchanged.
const void* TKDRVariant::ReadableData(std::vector<uint8_t>& Scratch) const {
  const uint8_t* p = FPData;
  const int32_t size = FDataSize;
  const TKDRBaseFieldType t = FDataType;
  const int32_t fixed = FixedSize(t);
  if (fixed > 0) {
    if (size >= fixed) return p;
    // A block shorter than its type is filled up with zeros at the end: an integer of 4 bytes
    // stored as 05 00 becomes 05 00 00 00.
    Scratch.assign(static_cast<size_t>(fixed), 0);
    if (size > 0) std::memcpy(Scratch.data(), p, static_cast<size_t>(size));
    return Scratch.data();
  }
  const int unit = IsWideStringFieldType(t) || t == bftWideClob ? 2 : 1;
  // Wide text is checked in whole pairs from the start, so the zero high byte of one character and
  // the low byte of the next are never taken together as a terminator.
  for (int32_t i = 0; i + unit <= size; i += unit)
    if (p[i] == 0 && (unit == 1 || p[i + 1] == 0)) return p;
  Scratch.assign(p, p + (size > 0 ? size : 0));
  // No terminator was found, so zeros are added after rounding down to whole characters. With 5
  // bytes of wide text the size becomes 5 - 1 + 4 = 8: the odd byte turns into a character with a
  // zero high byte, and bytes 6 and 7 end the text. Three narrow bytes become 5.
  Scratch.resize(Scratch.size() - Scratch.size() % unit + 2 * unit, 0);
  return Scratch.data();
}

TKDRVariant::TKDRVariant(TKDRBaseFieldType DataType) : FDataType(DataType) {}

TKDRVariant::~TKDRVariant() {
  try {
    ReleaseData();
  } catch (...) {
    // A damaged block is still freed by the memory manager; a destructor must not throw.
  }
}

// Frees the buffer only if the value owns it. The size, link flag and null flag are left as they
// were, so each caller must set them to match whatever it stores next.
void TKDRVariant::ReleaseData() {
  if (FPData && !FIsDataLinked) KDRMemoryManager->FreeAndNillMem(FPData);
  FPData = nullptr;
}

void TKDRVariant::Clear(TKDRBaseFieldType DataType) {
  // This has to come before the link flag is reset, because the flag decides whether the buffer
  // may be freed. The other order would free a buffer that belongs to someone else.
  ReleaseData();
  FDataType = DataType;
  FDataSize = 0;
  FIsDataLinked = false;
  FIsNull = 255;
}

// Only the flag changes; the parameter is ignored, and type, buffer and size stay. A later write
// of the same fixed-size type can thus reuse the buffer in WriteValue.
void TKDRVariant::SetNull(TKDRBaseFieldType) { FIsNull = 255; }

void TKDRVariant::Assign(const TKDRVariant& Source, bool CopyDataFlag) {
  // Without this check, Clear would release the very data that is about to be copied.
  if (&Source == this) return;
  // From here the value is null with the source's type, and it stays so if the source is null or
  // the allocation fails. Size and null flag are set only once the data is in place.
  Clear(Source.FDataType);
  if (Source.GetIsNull()) return;
  if (CopyDataFlag) {
    if (Source.FDataSize <= 0) return;  // nothing to copy: stays null
    FPData = static_cast<uint8_t*>(KDRMemoryManager->GetMem(Source.FDataSize));
    std::memcpy(FPData, Source.FPData, static_cast<size_t>(Source.FDataSize));
  } else {
    // The pointer stays good only as long as Source keeps this buffer, so the source has to
    // outlive the link and must not be cleared or rewritten meanwhile.
    FPData = Source.FPData;  // borrowed: never written nor freed here
    FIsDataLinked = true;
  }
  FDataSize = Source.FDataSize;
  FIsNull = 0;
}

// Stores the bytes under the given type without converting them, in contrast to the SetAs methods,
// which keep the value's present type.
void TKDRVariant::SetData(const void* Buffer, int32_t Size, TKDRBaseFieldType DataType, bool CopyDataFlag) {
  auto* source = static_cast<uint8_t*>(const_cast<void*>(Buffer));
  if (!CopyDataFlag) {
    // Borrowing: the buffer stays its owner's. (Handing the value its own
    // buffer back changes nothing about who frees it.)
    const bool own = source == FPData && !FIsDataLinked;
    if (source != FPData) ReleaseData();
    FPData = source;
    // If the value already owned this buffer it goes on owning it. Marking it as linked would
    // leave nobody to free it.
    FIsDataLinked = !own;
  } else {
    // The own buffer is reused when it has exactly Size bytes; the new one is
    // filled before the old one goes, so Buffer may lie inside the old one.
    uint8_t* target = (FPData && !FIsDataLinked && FDataSize == Size)
                          ? FPData
                          : static_cast<uint8_t*>(KDRMemoryManager->GetMem(Size));
    // memmove is used because the source may overlap the buffer that is being reused.
    if (target != source) std::memmove(target, source, static_cast<size_t>(Size));
    if (target != FPData) {
      // ReleaseData must still see the old link flag here, since that flag describes the old
      // buffer. It is cleared only afterwards, for the new one.
      ReleaseData();
      FPData = target;
    }
    FIsDataLinked = false;
  }
  FDataType = DataType;
  FDataSize = Size;
  FIsNull = 0;
}

// Returns true only if data was copied. A null value leaves Buffer untouched, while an empty text
// clears it and also returns false. MaxSize -1 means that the room is unknown, so neither the size
// check nor the zero filling behind the text applies.
bool TKDRVariant::CopyDataToAddress(void* Buffer, int32_t MaxSize) const {
  if (GetIsNull()) return false;
  if (MaxSize != -1 && MaxSize < FDataSize) throw EKDRException(20056, "Buffer size exceeded");
  const bool text = IsStringFieldType(FDataType);
  if (text && FDataSize <= 1) {
    // The empty string copies nothing, but it leaves no bytes of an earlier
    // text in the slot either.
    const int32_t clear = MaxSize == -1 ? FDataSize : MaxSize;
    if (clear > 0) std::memset(Buffer, 0, static_cast<size_t>(clear));
    return false;
  }
  std::memcpy(Buffer, FPData, static_cast<size_t>(FDataSize));
  // The rest of the slot is cleared behind a short text: "abc" takes 4 bytes, so with a MaxSize of
  // 10 the bytes 4 to 9 become zero.
  if (text && MaxSize > FDataSize)
    std::memset(static_cast<uint8_t*>(Buffer) + FDataSize, 0, static_cast<size_t>(MaxSize - FDataSize));
  return true;
}

// Changes the type and converts the data with it. If the conversion throws, the value keeps its
// old type and data; SetDataType builds on this and turns such a failure into null.
void TKDRVariant::Cast(TKDRBaseFieldType NewDataType) {
  if (FDataType == NewDataType) return;
  if (GetIsNull()) {
    Clear(NewDataType);
    return;
  }
  if (FDataType == bftClob && NewDataType == bftVarchar) {
    // The CLOB's bytes become the text: one more byte for the terminator. A
    // borrowed buffer is copied, never resized.
    auto* buffer = static_cast<uint8_t*>(KDRMemoryManager->GetMem(int64_t{FDataSize} + 1));
    std::memcpy(buffer, FPData, static_cast<size_t>(FDataSize));
    buffer[FDataSize] = 0;
    // The terminator counts as part of a text's size: a CLOB of 5 bytes becomes a bftVarchar of 6,
    // for which StrLen gives 5.
    const int32_t size = FDataSize + 1;
    ReleaseData();
    FPData = buffer;
    FDataSize = size;
    FDataType = bftVarchar;
    FIsDataLinked = false;
    FIsNull = 0;
    return;
  }
  std::vector<uint8_t> scratch;
  const void* source = ReadableData(scratch);
  int32_t size = 0;
  // The source may point into the present buffer, so the result goes to a block of its own first
  // and the old data is released after that. Until Release hands it over, the block owns the
  // result and frees it if something throws.
  TKDRMemBlock<uint8_t> converted(ConvertValue(source, FDataSize, FDataType, NewDataType, size));
  ReleaseData();
  FPData = converted.Release();
  FDataSize = size;
  FDataType = NewDataType;
  FIsDataLinked = false;
  FIsNull = 0;
}

void TKDRVariant::SetDataType(TKDRBaseFieldType Value) {
  if (GetIsNull()) {
    // With no buffer only the type needs changing, which keeps a null byte that LoadFromStream has
    // stored. Clear would replace that byte with 255.
    if (FPData)
      Clear(Value);
    else
      FDataType = Value;
    return;
  }
  try {
    Cast(Value);
  } catch (const EKDRException&) {
    // A value that can't be converted is given up and becomes null in the new type. Exceptions of
    // other kinds pass through.
    Clear(Value);
  }
}

// The length comes from the stored size, not from a search for the terminator: 8 bytes of wide
// text give 8 / 2 - 1 = 3 characters. A null value or one that isn't text gives -1, which differs
// from an empty text.
int32_t TKDRVariant::StrLen() const {
  if (!IsStringFieldType(FDataType) || GetIsNull()) return -1;
  return IsWideStringFieldType(FDataType) ? FDataSize / 2 - 1 : FDataSize - 1;
}

void TKDRVariant::TryToReduceWideStringToAnsiString() {
  if (!IsWideStringFieldType(FDataType)) return;
  const std::u16string wide = GetAsWideString();
  const plat::AnsiString ansi = plat::WideToAnsi(wide);
  // The text is converted back and compared, so a value with characters that the narrow form can't
  // hold stays wide.
  if (plat::AnsiToWide(ansi) != wide) return;
  // The type has to be dropped first. WriteValue converts into whatever type the value has, so
  // with the wide type still set the narrow text would be turned straight back. A null wide value
  // ends up as a null bftVarchar.
  Clear(bftUnknown);
  SetAsAnsiString(ansi);
}

// ---------------------------------------------------------------------------
// Writing and reading typed values

void TKDRVariant::WriteValue(const void* Source, int32_t Size, TKDRBaseFieldType T) {
  // 1. A value of the same fixed-size type overwrites its own buffer.
  if (FPData && !FIsDataLinked && FDataType == T && !IsStringFieldType(T) && FDataSize == Size) {
    // Text is kept off this shortcut so that an empty string still reaches step 3 and makes the
    // value null.
    std::memcpy(FPData, Source, static_cast<size_t>(Size));
    FIsNull = 0;
    return;
  }
  // 2. Otherwise the old data goes; a value without a type takes T.
  if (FPData || FIsDataLinked) Clear(FDataType);
  // The value stays null until the new data is stored, so a conversion that throws below leaves a
  // null of the same type and not a half-written value.
  FIsNull = 255;
  if (FDataType == bftUnknown) FDataType = T;
  // 3. An empty string leaves the value null.
  if (IsStringFieldType(T) && Size <= (IsWideStringFieldType(T) ? 2 : 1)) return;
  // 4. The data as it is, or converted into the value's type.
  int32_t size = Size;
  uint8_t* buffer;
  if (T == FDataType) {
    buffer = static_cast<uint8_t*>(KDRMemoryManager->GetMem(Size));
    std::memcpy(buffer, Source, static_cast<size_t>(Size));
  } else {
    // ConvertValue reports the length of its result through size, which may differ from the length
    // that came in.
    buffer = ConvertValue(Source, Size, T, FDataType, size);
  }
  FPData = buffer;
  FDataSize = size;
  FIsNull = 0;
  FIsDataLinked = false;
}

void TKDRVariant::ReadValue(TKDRBaseFieldType T, void* Dest, int32_t DestSize) const {
  // Numeric, date and boolean getters all pass through here and so raise this error on null,
  // whereas the two string getters return an empty text.
  if (GetIsNull()) throw EKDRException(30016, "Value is Null");
  std::vector<uint8_t> scratch;
  const void* source = ReadableData(scratch);
  if (T == FDataType) {
    // ReadableData guarantees only the fixed size of the type, so DestSize must not be larger than
    // that.
    std::memcpy(Dest, source, static_cast<size_t>(DestSize));
    return;
  }
  int32_t size = 0;
  TKDRMemBlock<uint8_t> converted(ConvertValue(source, FDataSize, FDataType, T, size));
  // A result shorter than Dest fills just its start, and the rest keeps what the caller put there.
  // ReadAs relies on this by starting from a zeroed variable.
  std::memcpy(Dest, converted.Get(), static_cast<size_t>(std::min(size, DestSize)));
}

// V must have the same width as the storage of T, because the bytes are copied straight into it.
template <class V>
V TKDRVariant::ReadAs(TKDRBaseFieldType T) const {
  V v{};
  ReadValue(T, &v, sizeof v);
  return v;
}

// In these pairs the bft constant names the type of the C++ argument, not the type that the value
// ends up with. A value of type bftVarchar stays bftVarchar after SetAsInteger and holds converted
// text; only a bftUnknown value takes the setter's type.
int8_t TKDRVariant::GetAsShortint() const { return ReadAs<int8_t>(bftSignedInt8); }
void TKDRVariant::SetAsShortint(int8_t Value) { WriteValue(&Value, sizeof Value, bftSignedInt8); }
int16_t TKDRVariant::GetAsSmallint() const { return ReadAs<int16_t>(bftSignedInt16); }
void TKDRVariant::SetAsSmallint(int16_t Value) { WriteValue(&Value, sizeof Value, bftSignedInt16); }
int32_t TKDRVariant::GetAsInteger() const { return ReadAs<int32_t>(bftSignedInt32); }
void TKDRVariant::SetAsInteger(int32_t Value) { WriteValue(&Value, sizeof Value, bftSignedInt32); }
int64_t TKDRVariant::GetAsInt64() const { return ReadAs<int64_t>(bftSignedInt64); }
void TKDRVariant::SetAsInt64(int64_t Value) { WriteValue(&Value, sizeof Value, bftSignedInt64); }
uint8_t TKDRVariant::GetAsByte() const { return ReadAs<uint8_t>(bftUnsignedInt8); }
void TKDRVariant::SetAsByte(uint8_t Value) { WriteValue(&Value, sizeof Value, bftUnsignedInt8); }
uint16_t TKDRVariant::GetAsWord() const { return ReadAs<uint16_t>(bftUnsignedInt16); }
void TKDRVariant::SetAsWord(uint16_t Value) { WriteValue(&Value, sizeof Value, bftUnsignedInt16); }
uint32_t TKDRVariant::GetAsCardinal() const { return ReadAs<uint32_t>(bftUnsignedInt32); }
void TKDRVariant::SetAsCardinal(uint32_t Value) { WriteValue(&Value, sizeof Value, bftUnsignedInt32); }
float TKDRVariant::GetAsSingle() const { return ReadAs<float>(bftSingle); }
void TKDRVariant::SetAsSingle(float Value) { WriteValue(&Value, sizeof Value, bftSingle); }
double TKDRVariant::GetAsDouble() const { return ReadAs<double>(bftDouble); }
void TKDRVariant::SetAsDouble(double Value) { WriteValue(&Value, sizeof Value, bftDouble); }
double TKDRVariant::GetAsExtended() const { return ReadAs<double>(bftExtended); }
void TKDRVariant::SetAsExtended(double Value) { WriteValue(&Value, sizeof Value, bftExtended); }
int32_t TKDRVariant::GetAsKDRDate() const { return ReadAs<int32_t>(bftDate); }
void TKDRVariant::SetAsKDRDate(int32_t Value) { WriteValue(&Value, sizeof Value, bftDate); }
int32_t TKDRVariant::GetAsKDRTime() const { return ReadAs<int32_t>(bftTime); }
void TKDRVariant::SetAsKDRTime(int32_t Value) { WriteValue(&Value, sizeof Value, bftTime); }
double TKDRVariant::GetAsCurrency() const { return ReadAs<double>(bftCurrency); }
void TKDRVariant::SetAsCurrency(double Value) { WriteValue(&Value, sizeof Value, bftCurrency); }

// The stored form is 8 bytes, date first and time at offset 4. The fields are copied one by one so
// that the layout of the struct in memory plays no part.
TKDRDateTime TKDRVariant::GetAsKDRDateTime() const {
  uint8_t raw[8];
  ReadValue(bftDateTime, raw, 8);
  TKDRDateTime v;
  std::memcpy(&v.Date, raw, 4);
  std::memcpy(&v.Time, raw + 4, 4);
  return v;
}

void TKDRVariant::SetAsKDRDateTime(const TKDRDateTime& Value) {
  uint8_t raw[8];
  std::memcpy(raw, &Value.Date, 4);
  std::memcpy(raw + 4, &Value.Time, 4);
  WriteValue(raw, 8, bftDateTime);
}

double TKDRVariant::GetAsTDate() const { return KDRDateToDateTime(GetAsKDRDate()); }
void TKDRVariant::SetAsTDate(double Value) { SetAsKDRDate(DateTimeToKDRDate(Value)); }
double TKDRVariant::GetAsTTime() const { return KDRTimeToDateTime(GetAsKDRTime()); }
void TKDRVariant::SetAsTTime(double Value) { SetAsKDRTime(DateTimeToKDRTime(Value)); }
double TKDRVariant::GetAsTDateTime() const { return KDRDateTimeToDateTime(GetAsKDRDateTime()); }
void TKDRVariant::SetAsTDateTime(double Value) { SetAsKDRDateTime(DateTimeToKDRDateTime(Value)); }

// Any nonzero word reads as true, so data that uses 1 for true works as well as the -1 written
// below.
bool TKDRVariant::GetAsBoolean() const { return ReadAs<int16_t>(bftLogical) != 0; }
void TKDRVariant::SetAsBoolean(bool Value) {
  const int16_t raw = Value ? -1 : 0;  // true is all bits set
  WriteValue(&raw, sizeof raw, bftLogical);
}

plat::AnsiString TKDRVariant::GetAsAnsiString() const {
  if (GetIsNull()) return {};
  std::vector<uint8_t> scratch;
  const void* source = ReadableData(scratch);
  // Text of this type is read up to its first zero byte, which ReadableData makes sure exists.
  // Other types, bftChar among them, go through ConvertValue, and there the length is the result's
  // size less the terminator.
  if (FDataType == bftVarchar) return plat::AnsiString(static_cast<const plat::AnsiChar*>(source));
  int32_t size = 0;
  TKDRMemBlock<uint8_t> converted(ConvertValue(source, FDataSize, FDataType, bftVarchar, size));
  return plat::AnsiString(reinterpret_cast<const plat::AnsiChar*>(converted.Get()), static_cast<size_t>(size - 1));
}

void TKDRVariant::SetAsAnsiString(plat::AnsiStringView Value) {
  // The extra zero byte is the terminator and is counted in the size. An empty text thus arrives
  // in WriteValue with size 1 and leaves the value null.
  std::vector<uint8_t> raw(Value.size() + 1, 0);
  if (!Value.empty()) std::memcpy(raw.data(), Value.data(), Value.size());
  WriteValue(raw.data(), static_cast<int32_t>(raw.size()), bftVarchar);
}

std::u16string TKDRVariant::GetAsWideString() const {
  if (GetIsNull()) return {};
  std::vector<uint8_t> scratch;
  const uint8_t* p;
  size_t units;
  // Declared outside the branch because p may point into this block until the characters have been
  // copied out.
  TKDRMemBlock<uint8_t> converted;
  if (FDataType == bftWideVarchar) {
    p = static_cast<const uint8_t*>(ReadableData(scratch));
    units = 0;
    while (p[2 * units] != 0 || p[2 * units + 1] != 0) ++units;
  } else {
    int32_t size = 0;
    converted.Reset(ConvertValue(ReadableData(scratch), FDataSize, FDataType, bftWideVarchar, size));
    p = converted.Get();
    units = static_cast<size_t>(size / 2 - 1);
  }
  std::u16string text(units, u'\0');
  // Characters are put together from single bytes, low byte first, so the buffer needs no
  // alignment: 41 04 becomes 0x0441.
  for (size_t i = 0; i < units; ++i) text[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  return text;
}

void TKDRVariant::SetAsWideString(std::u16string_view Value) {
  // Room for the characters and a two-byte terminator: 3 characters need (3 + 1) * 2 = 8 bytes.
  std::vector<uint8_t> raw((Value.size() + 1) * 2, 0);
  for (size_t i = 0; i < Value.size(); ++i) {
    raw[2 * i] = static_cast<uint8_t>(Value[i]);
    raw[2 * i + 1] = static_cast<uint8_t>(Value[i] >> 8);
  }
  WriteValue(raw.data(), static_cast<int32_t>(raw.size()), bftWideVarchar);
}

// ---------------------------------------------------------------------------
// The platform's variant

plat::Variant TKDRVariant::GetAsVariant() const {
  // Null has to be handled first, since the numeric getters below would raise an error on it.
  if (GetIsNull()) return plat::Variant::Null();
  switch (FDataType) {
    case bftChar:
    case bftVarchar: return plat::Variant::FromAnsi(GetAsAnsiString());
    case bftWideChar:
    case bftWideVarchar: return plat::Variant::FromOleStr(GetAsWideString());
    case bftSignedInt8: return plat::Variant::FromShortInt(GetAsShortint());
    case bftSignedInt16: return plat::Variant::FromSmallint(GetAsSmallint());
    case bftSignedInt32: return plat::Variant::FromInteger(GetAsInteger());
    case bftSignedInt64: return plat::Variant::FromInt64(GetAsInt64());
    case bftUnsignedInt8: return plat::Variant::FromByte(GetAsByte());
    case bftUnsignedInt16: return plat::Variant::FromWord(GetAsWord());
    case bftUnsignedInt32: return plat::Variant::FromLongWord(GetAsCardinal());
    case bftSingle: return plat::Variant::FromDouble(GetAsSingle());
    case bftDouble: return plat::Variant::FromDouble(GetAsDouble());
    case bftExtended: return plat::Variant::FromDouble(GetAsExtended());
    // Date, time and date-time values all leave as the same kind of variant, so the receiver can't
    // tell from the kind which one it was.
    case bftDate: return plat::Variant::FromDate(GetAsTDate());
    case bftTime: return plat::Variant::FromDate(GetAsTTime());
    case bftDateTime: return plat::Variant::FromDate(GetAsTDateTime());
    case bftLogical: return plat::Variant::FromBoolean(GetAsBoolean());
    case bftCurrency: return plat::Variant::FromDouble(GetAsCurrency());
    case bftBlob: return plat::Variant::FromAnsi(GetAsAnsiString());  // no rule: the read fails
    default:
      // Types with no case of their own, such as bftClob, bftWideClob and the byte types, are
      // refused by name.
      throw EKDRException(30114, "Unsupported Variant Type %s", {GetBaseFieldTypeName(FDataType)});
  }
}

void TKDRVariant::SetAsVariant(const plat::Variant& Value) {
  const plat::TVarType kind = Value.GetVarType();
  switch (kind) {
    case plat::varEmpty:
    // Empty and null variants set the flag only, so the value keeps the type it had.
    case plat::varNull: SetNull(); return;
    case plat::varSmallint: SetAsSmallint(static_cast<int16_t>(Value.GetInt())); return;
    case plat::varInteger: SetAsInteger(static_cast<int32_t>(Value.GetInt())); return;
    case plat::varSingle: SetAsSingle(static_cast<float>(Value.GetReal())); return;
    case plat::varDouble: SetAsDouble(Value.GetReal()); return;
    // The variant holds currency as a scaled integer, which has to be turned into a real number
    // before it is stored.
    case plat::varCurrency: SetAsCurrency(plat::Currency::FromScaled(Value.GetInt()).ToDouble()); return;
    // A date variant is always handed on as date and time. An untyped value therefore becomes
    // bftDateTime, while one of type bftDate keeps its type and gets the converted date.
    case plat::varDate: SetAsTDateTime(Value.GetReal()); return;
    case plat::varOleStr:
    case plat::varUString: SetAsWideString(Value.GetWide()); return;
    case plat::varBoolean: SetAsBoolean(Value.GetInt() != 0); return;
    case plat::varShortInt: SetAsShortint(static_cast<int8_t>(Value.GetInt())); return;
    case plat::varByte: SetAsByte(static_cast<uint8_t>(Value.GetInt())); return;
    case plat::varWord: SetAsWord(static_cast<uint16_t>(Value.GetInt())); return;
    case plat::varLongWord: SetAsCardinal(static_cast<uint32_t>(Value.GetInt())); return;
    case plat::varInt64: SetAsInt64(Value.GetInt()); return;
    default:
      // Narrow string kinds form a range rather than one constant, so they are tested here.
      // varUString has its own case above and never gets this far.
      if (kind >= plat::varString && kind <= plat::varLastStringKind) {
        SetAsAnsiString(Value.GetAnsi());
        return;
      }
      throw EKDRException(30113, "Unsupported Variant Type %s", {std::to_string(kind)});
  }
}

// ---------------------------------------------------------------------------
// Stream form

void TKDRVariant::SaveToStream(plat::TStream& Stream) const {
  const uint8_t type = FDataType;
  // A null byte read from a stored definition is written back as it was read,
  // so that loading and saving a definition gives the same bytes.
  const uint8_t isNull = FIsNull != 0 ? FIsNull : (GetIsNull() ? 255 : 0);
  // The stream form is a type byte, a null byte, then a 4-byte size and the data. A null value
  // ends after two bytes. Each part has its own error code, which tells where a failed write
  // stopped.
  KDRWriteStreamBuffer(&type, 1, Stream, 10179);
  KDRWriteStreamBuffer(&isNull, 1, Stream, 10180);
  if (isNull) return;
  uint8_t size[4];
  // The size is written low byte first whatever the machine's byte order: 300 becomes 2C 01 00 00.
  for (int i = 0; i < 4; ++i) size[i] = static_cast<uint8_t>(static_cast<uint32_t>(FDataSize) >> (8 * i));
  KDRWriteStreamBuffer(size, 4, Stream, 10181);
  KDRWriteStreamBuffer(FPData, FDataSize, Stream, 10182);
}

void TKDRVariant::LoadFromStream(plat::TStream& Stream) {
  // The old value is gone before anything is read, so a load that fails leaves a null of type
  // bftUnknown with no buffer.
  Clear(bftUnknown);
  uint8_t type = 0, isNull = 0;
  KDRReadStreamBuffer(&type, 1, Stream, 10183);
  KDRReadStreamBuffer(&isNull, 1, Stream, 10184);
  const auto dataType = static_cast<TKDRBaseFieldType>(type);
  if (isNull != 0) {
    FDataType = dataType;
    // The byte is kept exactly as read, even if it isn't 255, because SaveToStream writes it out
    // again.
    FIsNull = isNull;
    return;
  }
  uint8_t raw[4];
  KDRReadStreamBuffer(raw, 4, Stream, 10185);
  // The top byte is widened to unsigned before the shift, since moving it into the sign bit of an
  // int could overflow. Four FF bytes give -1, which the check below refuses.
  const int32_t size = static_cast<int32_t>(raw[0] | (raw[1] << 8) | (raw[2] << 16) | (uint32_t{raw[3]} << 24));
  // A size that no value of the type can have is damage; so is one beyond
  // what the stream still holds, refused before anything is allocated.
  const int32_t fixed = FixedSize(dataType);
  // A bftSignedInt32 with size 3 is refused, while a type of variable size needs only one byte or
  // more.
  if (size <= 0 || (fixed > 0 && size < fixed))
    throw EKDRException(10185, "Invalid value size = %d, data type = '%s'", {size, GetBaseFieldTypeName(dataType)});
  const int64_t position = Stream.GetPosition();
  const int64_t streamSize = Stream.GetSize();
  if (streamSize - position < size)
    throw EKDRException(10186,
                        "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                        {position, streamSize, size, 0});
  auto* data = static_cast<uint8_t*>(KDRMemoryManager->GetMem(size));
  try {
    KDRReadStreamBuffer(data, size, Stream, 10186);
  } catch (...) {
    // The block isn't part of the value yet, so nothing else would free it if the read fails.
    KDRMemoryManager->FreeAndNillMem(data);
    throw;
  }
  // The fields are set only after the whole block has been read. The link flag is already false
  // from Clear, which makes the value the owner of the buffer.
  FPData = data;
  FDataType = dataType;
  FDataSize = size;
  FIsNull = 0;
}

}  // namespace kdr
