// Field objects: native forms, typed accessors and conversions.
#include "engine/dataset/KDRDBFields.h"

#include <cfenv>
#include <cmath>
#include <cstring>

#include "engine/dataset/KDRDBDataSet.h"
#include "engine/dataset/KDRDBError.h"
#include "engine/dataset/KDRDBVariantConvert.h"
#include "platform/AnsiText.h"
#include "platform/Locale.h"
#include "platform/NumText.h"
#include "platform/WideText.h"

namespace plat {

namespace {

// Converts between the native bytes a dataset keeps for a field and the typed values callers ask
// for. Setters of ordinary fields build the native form and pass it to SetData, which checks that
// writing is allowed, runs OnValidate and hands the bytes to the dataset; getters decode what
// ReadNative fetched. BLOB fields stream their content through the dataset's CreateBlobStream
// instead. The base class refuses the basic conversions, and derived classes override those they
// support. TFields owns the fields and keeps a map of folded names beside the list, so a rename
// has to go through SetFieldName to keep both in step.
template <typename T>
T LoadAs(const std::vector<uint8_t>& Buffer) {
  T v{};
  // Copying the bytes, rather than casting the pointer, works at any alignment. The buffer must
  // hold at least sizeof(T) bytes, so T has to fit the field's data type.
  std::memcpy(&v, Buffer.data(), sizeof(T));
  return v;
}

// Bytes of the native form. With Size 10, ftString takes 11 (a terminating zero), ftWideString 22
// (two bytes a unit, terminator included) and ftVarBytes 12 (a two-byte length comes first).
// Fixed-width types ignore Size, and a type not listed gives 0.
int32_t FieldDataSize(TFieldType DataType, int32_t Size) {
  switch (DataType) {
    case ftString:
    case ftFixedChar:
    case ftGuid:
      return Size + 1;
    case ftWideString:
      return (Size + 1) * 2;
    case ftSmallint:
    case ftWord:
    case ftBoolean:
      return 2;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime:
      return 4;
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDateTime:
      return 8;
    case ftTimeStamp:
      // Six two-byte parts and four bytes of fractions, packed in the order TDateTimeField reads
      // and writes them.
      return 16;
    case ftBytes:
      return Size;
    case ftVarBytes:
      return Size + 2;
    default:
      return 0;
  }
}

// Integer ranges of the integer field types.
void IntegerRange(TFieldType DataType, int64_t& Min, int64_t& Max) {
  switch (DataType) {
    case ftSmallint:
      Min = INT16_MIN, Max = INT16_MAX;
      return;
    case ftWord:
      Min = 0, Max = UINT16_MAX;
      return;
    // Every type but the two 16-bit ones gets the 32-bit range, so ftAutoInc follows ftInteger.
    default:
      Min = INT32_MIN, Max = INT32_MAX;
      return;
  }
}

// TBooleanField::SetAsString accepts both words, so the text can be read back.
std::string BoolText(bool Value) { return Value ? "True" : "False"; }

}  // namespace

TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime Value) {
  TSQLTimeStamp r;
  const TDecodedDateTime d = DecodeDateTime(Value);
  r.Year = int16_t(d.Year);
  r.Month = uint16_t(d.Month);
  r.Day = uint16_t(d.Day);
  r.Hour = uint16_t(d.Hour);
  r.Minute = uint16_t(d.Min);
  r.Second = uint16_t(d.Sec);
  // Fractions carries whole milliseconds here, and SQLTimeStampToDateTime reads it the same way.
  r.Fractions = uint32_t(d.MSec);
  return r;
}

TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& Value) {
  // An all-zero date gives 0 whatever the time parts hold. Without this test it would go to
  // TryEncodeDate with month 0, which no calendar has.
  if (Value.Year == 0 && Value.Month == 0 && Value.Day == 0) return 0;
  TDateTime Date = 0, Time = 0;
  if (!TryEncodeDate(Value.Year, Value.Month, Value.Day, Date) ||
      !TryEncodeTime(Value.Hour, Value.Minute, Value.Second, int32_t(Value.Fractions), Time))
    throw EConvertError("Invalid time stamp value");
  return ComposeDateTime(Date, Time);
}

// ---------------------------------------------------------------- TField

TField::TField(TFieldType DataType, int32_t DataSize) : FDataType(DataType), FDataSize(DataSize) {}

TField::~TField() = default;

void TField::SetFieldName(const std::string& Value) {
  if (Value == FFieldName) return;
  // Renamed needs the old name, since the collection's map still files the field under it. By the
  // time it is called the field already answers with the new one.
  const std::string Old = FFieldName;
  FFieldName = Value;
  if (FDataSet) FDataSet->GetFields().Renamed(this, Old);
}

void TField::SetSize(int32_t Value) {
  // Fixed-width types accept only 0; the classes with a variable size override this.
  if (Value != 0) DatabaseErrorFmt("Invalid field size", {}, nullptr);
}

void TField::SetFieldKind(TFieldKind Value) {
  // The kind may change while the dataset is closed, or before the field has one.
  if (FDataSet && FDataSet->GetActive()) DatabaseError("Cannot perform this operation on an open dataset", FDataSet);
  FFieldKind = Value;
}

// A false result means the value is null. IsNull passes a null Buffer to ask just that, so the
// dataset's GetFieldData has to accept one.
bool TField::GetData(void* Buffer) const {
  if (!FDataSet) DatabaseErrorFmt("Field '%s' has no dataset", {GetDisplayName()});
  return FDataSet->GetFieldData(this, Buffer);
}

void TField::CheckCanWrite() {
  if (!FDataSet) DatabaseErrorFmt("Field '%s' has no dataset", {GetDisplayName()});
  const TDataSetState State = FDataSet->GetState();
  // ReadOnly does not bind in the states that build search keys, filters, calculated or new
  // values, and it does not bind a lookup field in any state. A missing dataset was refused above,
  // so callers may use the dataset freely after this check.
  if (FReadOnly && FFieldKind != TFieldKind::fkLookup && State != TDataSetState::dsSetKey &&
      State != TDataSetState::dsCalcFields && State != TDataSetState::dsFilter &&
      State != TDataSetState::dsNewValue && State != TDataSetState::dsInternalCalc)
    DatabaseErrorFmt("Field '%s' cannot be modified", {GetDisplayName()}, FDataSet);
}

void TField::SetData(const void* Buffer) {
  // The order matters: a refused write or an exception from OnValidate ends the call before this
  // value reaches the dataset. CheckCanWrite also makes sure FDataSet is not null for the last
  // step.
  CheckCanWrite();
  Validate(Buffer);
  FDataSet->SetFieldData(this, Buffer);
}

void TField::Validate(const void*) {
  // A handler that assigns to its own field comes back here through SetData. FValidating lets that
  // inner write pass without calling the handler again, which would otherwise recurse without end.
  if (!OnValidate || FValidating) return;
  FValidating = true;
  try {
    OnValidate(this);
  } catch (...) {
    // The flag must be reset on this path too, or one failed validation would switch OnValidate
    // off for the rest of the field's life.
    FValidating = false;
    throw;
  }
  FValidating = false;
}

void TField::Change() {
  if (OnChange) OnChange(this);
}

bool TField::IsNull() const { return !GetData(nullptr); }

bool TField::ReadNative(std::vector<uint8_t>& Buffer) const {
  // Even a data size of 0 gives a buffer of two bytes, so the pointer passed on is not null and
  // the call is not mistaken for a null test. Callers use the content only after a true result.
  Buffer.assign(size_t(FDataSize) + 2, 0);  // room for a terminating unit
  return GetData(Buffer.data());
}

void TField::AccessError(const std::string& TypeName) const {
  DatabaseErrorFmt("Cannot access field '%s' as type %s", {GetDisplayName(), TypeName});
}

void TField::RangeError(double Value, double Min, double Max) const {
  DatabaseErrorFmt("%g is not a valid value for field '%s'. The allowed range is %g to %g",
                   {Value, GetDisplayName(), Min, Max});
}

// The conversions that call AccessError are what a class without its own override offers. The
// other defaults build on them: wide text goes through UTF-8 text, large integers through Integer
// and currency through Float. Overriding GetAsString alone therefore gives a class GetAsWideString
// as well.
std::string TField::GetAsString() const { AccessError("String"); }
void TField::SetAsString(const std::string&) { AccessError("String"); }
std::u16string TField::GetAsWideString() const { return Utf8ToWide(GetAsString()); }
void TField::SetAsWideString(const std::u16string& Value) { SetAsString(WideToUtf8(Value)); }
int32_t TField::GetAsInteger() const { AccessError("Integer"); }
void TField::SetAsInteger(int32_t) { AccessError("Integer"); }
int64_t TField::GetAsLargeInt() const { return GetAsInteger(); }
void TField::SetAsLargeInt(int64_t Value) {
  // The default target has 32 bits, so 3000000000 raises here instead of being cut to its low bits
  // by the cast below.
  if (Value < INT32_MIN || Value > INT32_MAX) RangeError(double(Value), INT32_MIN, INT32_MAX);
  SetAsInteger(int32_t(Value));
}
double TField::GetAsFloat() const { AccessError("Float"); }
void TField::SetAsFloat(double) { AccessError("Float"); }
Currency TField::GetAsCurrency() const { return DoubleToCurrency(GetAsFloat()); }
void TField::SetAsCurrency(Currency Value) { SetAsFloat(Value.ToDouble()); }
bool TField::GetAsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
TDateTime TField::GetAsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTime(TDateTime) { AccessError("DateTime"); }
TBytes TField::GetAsBytes() const { AccessError("Bytes"); }
void TField::SetAsBytes(const TBytes&) { AccessError("Bytes"); }
Variant TField::GetAsVariant() const { AccessError("Variant"); }
void TField::SetAsVariant(const Variant&) { AccessError("Variant"); }

void TField::Assign(const TField& Source) {
  // Null is carried over as null; a typed getter would turn it into an empty or zero value. Other
  // values travel as a Variant, so the two fields may be of different types as long as both
  // support Variant access.
  if (Source.IsNull()) Clear();
  else SetAsVariant(Source.GetAsVariant());
}

// ---------------------------------------------------------------- strings

TStringField::TStringField(TFieldType DataType, int32_t Size) : TField(DataType, FieldDataSize(DataType, Size)) {
  FSize = Size;
}

void TStringField::SetSize(int32_t Value) {
  if (Value < 0) DatabaseError("Invalid field size");
  // FSize and the data size have to change together: readers and writers limit the text by FSize
  // but allocate by the data size.
  FSize = Value;
  SetDataSize(FieldDataSize(GetDataType(), Value));
}

AnsiString TStringField::GetAsAnsiString() const {
  std::vector<uint8_t> b;
  if (!ReadNative(b)) return {};
  // The search stops at FSize, so a value that fills the field without a terminating zero is read
  // whole and no further.
  const size_t Len = strnlen(reinterpret_cast<const char*>(b.data()), size_t(FSize));
  return AnsiFromBytes(b.data(), Len);
}

void TStringField::SetAsAnsiString(AnsiStringView Value) {
  std::vector<uint8_t> b(size_t(GetDataSize()), 0);
  const std::string_view Bytes = AnsiBytes(Value);
  // Longer text is cut without an error: with size 5, "ABCDEFG" is stored as "ABCDE". The limit
  // counts ANSI bytes, and the zeroed buffer supplies the terminator.
  std::memcpy(b.data(), Bytes.data(), std::min(Bytes.size(), size_t(FSize)));
  SetData(b.data());
}

std::string TStringField::GetAsString() const { return AnsiToUtf8(GetAsAnsiString()); }
void TStringField::SetAsString(const std::string& Value) { SetAsAnsiString(Utf8ToAnsi(Value)); }
std::u16string TStringField::GetAsWideString() const { return AnsiToWide(GetAsAnsiString()); }
void TStringField::SetAsWideString(const std::u16string& Value) { SetAsAnsiString(WideToAnsi(Value)); }
// A null value arrives at StrToInt as empty text, unlike in TIntegerField, where null reads as 0.
int32_t TStringField::GetAsInteger() const { return StrToInt(GetAsString()); }
void TStringField::SetAsInteger(int32_t Value) { SetAsString(std::to_string(Value)); }
int64_t TStringField::GetAsLargeInt() const { return StrToInt64(GetAsString()); }
void TStringField::SetAsLargeInt(int64_t Value) { SetAsString(std::to_string(Value)); }
// The separator comes from the current FormatSettings, so how a stored "1,5" is read depends on
// them.
double TStringField::GetAsFloat() const { return StrToFloat(GetAsString(), FormatSettings().DecimalSeparator); }
void TStringField::SetAsFloat(double Value) { SetAsString(FloatToStr(Value)); }
bool TStringField::GetAsBoolean() const {
  const std::string s = GetAsString();
  if (s.empty()) return false;
  // Only the first letter decides: "True", "yes" and "Total" are true, while "1" and "on" are
  // false. Nothing raises, unlike in TBooleanField.
  const char c = s[0];
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}
void TStringField::SetAsBoolean(bool Value) { SetAsString(Value ? "T" : "F"); }
TDateTime TStringField::GetAsDateTime() const { return StrToDateTime(GetAsString()); }
void TStringField::SetAsDateTime(TDateTime Value) { SetAsString(DateTimeToStr(Value)); }
Variant TStringField::GetAsVariant() const {
  // Tested separately because GetAsAnsiString gives empty text both for null and for an empty
  // value.
  if (IsNull()) return Variant::Null();
  return Variant::FromAnsi(GetAsAnsiString());
}
void TStringField::SetAsVariant(const Variant& Value) {
  if (Value.IsNull() || Value.IsEmpty()) return Clear();
  // ANSI text is stored directly, without a detour through UTF-8 and back. Other variants become
  // text first.
  if (IsVariantAnsi(Value)) return SetAsAnsiString(Value.GetAnsi());
  SetAsString(VariantToUtf8(Value));
}

TGuidField::TGuidField() : TStringField(ftGuid, 38) {}

TWideStringField::TWideStringField(int32_t Size) : TField(ftWideString, FieldDataSize(ftWideString, Size)) {
  FSize = Size;
}

void TWideStringField::SetSize(int32_t Value) {
  if (Value < 0) DatabaseError("Invalid field size");
  FSize = Value;
  SetDataSize(FieldDataSize(ftWideString, Value));
}

std::u16string TWideStringField::GetAsWideString() const {
  std::vector<uint8_t> b;
  if (!ReadNative(b)) return {};
  std::u16string r;
  // Reading ends at the first zero unit or after FSize units, so a full field needs no terminator.
  // Size counts UTF-16 units: a character stored as a surrogate pair uses up two.
  for (int32_t i = 0; i < FSize; ++i) {
    char16_t c;
    std::memcpy(&c, b.data() + size_t(i) * 2, 2);
    if (c == 0) break;
    r.push_back(c);
  }
  return r;
}

void TWideStringField::SetAsWideString(const std::u16string& Value) {
  std::vector<uint8_t> b(size_t(GetDataSize()), 0);
  // The limit is in units and the copy in bytes, hence the factor 2. With size 3 the buffer has 8
  // bytes; "ABCD" fills 6 of them with "ABC" and the last two stay zero.
  std::memcpy(b.data(), Value.data(), std::min(Value.size(), size_t(FSize)) * 2);
  SetData(b.data());
}

std::string TWideStringField::GetAsString() const { return WideToUtf8(GetAsWideString()); }
void TWideStringField::SetAsString(const std::string& Value) { SetAsWideString(Utf8ToWide(Value)); }
int32_t TWideStringField::GetAsInteger() const { return StrToInt(GetAsString()); }
void TWideStringField::SetAsInteger(int32_t Value) { SetAsString(std::to_string(Value)); }
int64_t TWideStringField::GetAsLargeInt() const { return StrToInt64(GetAsString()); }
void TWideStringField::SetAsLargeInt(int64_t Value) { SetAsString(std::to_string(Value)); }
double TWideStringField::GetAsFloat() const { return StrToFloat(GetAsString(), FormatSettings().DecimalSeparator); }
void TWideStringField::SetAsFloat(double Value) { SetAsString(FloatToStr(Value)); }
bool TWideStringField::GetAsBoolean() const {
  const std::u16string s = GetAsWideString();
  // The same first-letter rule as in TStringField; null and empty text read as false.
  return !s.empty() && (s[0] == u'T' || s[0] == u't' || s[0] == u'Y' || s[0] == u'y');
}
void TWideStringField::SetAsBoolean(bool Value) { SetAsString(Value ? "T" : "F"); }
TDateTime TWideStringField::GetAsDateTime() const { return StrToDateTime(GetAsString()); }
void TWideStringField::SetAsDateTime(TDateTime Value) { SetAsString(DateTimeToStr(Value)); }
Variant TWideStringField::GetAsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant::FromUString(GetAsWideString());
}
void TWideStringField::SetAsVariant(const Variant& Value) {
  if (Value.IsNull() || Value.IsEmpty()) return Clear();
  SetAsWideString(VariantToWide(Value));
}

// ---------------------------------------------------------------- integers

TIntegerField::TIntegerField(TFieldType DataType) : TField(DataType, FieldDataSize(DataType, 0)) {
  // Fixed once from the type; WriteValue and SetAsFloat both check against these limits.
  IntegerRange(DataType, FMinRange, FMaxRange);
}

bool TIntegerField::ReadValue(int64_t& Value) const {
  std::vector<uint8_t> b;
  if (!ReadNative(b)) {
    // Getters that ignore the result rely on this 0 for null; GetAsString and GetAsVariant test
    // the result to tell null from a real 0.
    Value = 0;
    return false;
  }
  // The type decides sign and width: the bytes FF FF read as -1 in an ftSmallint field and as
  // 65535 in an ftWord field.
  switch (GetDataType()) {
    case ftSmallint: Value = LoadAs<int16_t>(b); break;
    case ftWord: Value = LoadAs<uint16_t>(b); break;
    default: Value = LoadAs<int32_t>(b); break;
  }
  return true;
}

void TIntegerField::WriteValue(int64_t Value) {
  // The check has to come before the narrowing casts. Without it, 70000 written to an ftWord field
  // would be stored as 4464.
  if (Value < FMinRange || Value > FMaxRange) RangeError(double(Value), double(FMinRange), double(FMaxRange));
  // The 16-bit types fill the first two bytes, which is their whole data size; the others use all
  // four.
  uint8_t b[4] = {};
  if (GetDataType() == ftSmallint) {
    const int16_t v = int16_t(Value);
    std::memcpy(b, &v, 2);
  } else if (GetDataType() == ftWord) {
    const uint16_t v = uint16_t(Value);
    std::memcpy(b, &v, 2);
  } else {
    const int32_t v = int32_t(Value);
    std::memcpy(b, &v, 4);
  }
  SetData(b);
}

std::string TIntegerField::GetAsString() const {
  int64_t v;
  return ReadValue(v) ? std::to_string(v) : std::string();
}
void TIntegerField::SetAsString(const std::string& Value) {
  // Empty text means null, the reverse of GetAsString, which gives empty text for null.
  if (Value.empty()) return Clear();
  int64_t v;
  // Parsing in 64 bits lets a number such as 3000000000 through to WriteValue, which reports it as
  // out of range rather than as not being an integer.
  if (!TryStrToInt64(Value, v))
    DatabaseErrorFmt("'%s' is not a valid integer value for field '%s'", {Value, GetDisplayName()});
  WriteValue(v);
}
int32_t TIntegerField::GetAsInteger() const {
  int64_t v;
  ReadValue(v);
  // The cast loses nothing, since ReadValue loads at most a 32-bit signed or a 16-bit unsigned
  // value.
  return int32_t(v);
}
void TIntegerField::SetAsInteger(int32_t Value) { WriteValue(Value); }
int64_t TIntegerField::GetAsLargeInt() const {
  int64_t v;
  ReadValue(v);
  return v;
}
void TIntegerField::SetAsLargeInt(int64_t Value) { WriteValue(Value); }
double TIntegerField::GetAsFloat() const { return double(GetAsLargeInt()); }
void TIntegerField::SetAsFloat(double Value) {
  // Written as a negated test so that NaN, which fails both comparisons, is refused too. The
  // limits apply before rounding, so 32767.4 is out of range for an ftSmallint field.
  if (!(Value >= double(FMinRange) && Value <= double(FMaxRange))) RangeError(Value, double(FMinRange), double(FMaxRange));
  // In the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
  WriteValue(int64_t(std::nearbyint(Value)));
}
// Scaling the integer itself keeps the amount exact, with no double in between.
Currency TIntegerField::GetAsCurrency() const { return Currency::FromScaled(GetAsLargeInt() * Currency::Scale); }
void TIntegerField::SetAsCurrency(Currency Value) { SetAsFloat(Value.ToDouble()); }
bool TIntegerField::GetAsBoolean() const { return GetAsLargeInt() != 0; }
void TIntegerField::SetAsBoolean(bool Value) { WriteValue(Value ? 1 : 0); }
Variant TIntegerField::GetAsVariant() const {
  int64_t v;
  if (!ReadValue(v)) return Variant::Null();
  // The Variant keeps the field's own width and sign instead of widening everything to Integer.
  switch (GetDataType()) {
    case ftSmallint: return Variant::FromSmallint(int16_t(v));
    case ftWord: return Variant::FromWord(uint16_t(v));
    default: return Variant::FromInteger(int32_t(v));
  }
}
void TIntegerField::SetAsVariant(const Variant& Value) {
  if (Value.IsNull() || Value.IsEmpty()) return Clear();
  // Text comes first so that bad input gets the message naming the field, and reals go through
  // SetAsFloat to be rounded. What is left is read as 64 bits, and WriteValue checks its range.
  if (IsVariantText(Value)) return SetAsString(VariantToUtf8(Value));
  if (IsVariantReal(Value)) return SetAsFloat(Value.GetReal());
  WriteValue(VariantToInt64(Value));
}

TLargeintField::TLargeintField() : TField(ftLargeint, 8) {}

int64_t TLargeintField::GetAsLargeInt() const {
  std::vector<uint8_t> b;
  // Null reads as 0 here; GetAsString and GetAsVariant ask IsNull first to keep the two apart.
  return ReadNative(b) ? LoadAs<int64_t>(b) : 0;
}
// The native form is the 64-bit integer itself, and every int64_t is valid, so no range test is
// needed.
void TLargeintField::SetAsLargeInt(int64_t Value) { SetData(&Value); }
std::string TLargeintField::GetAsString() const { return IsNull() ? std::string() : std::to_string(GetAsLargeInt()); }
void TLargeintField::SetAsString(const std::string& Value) {
  if (Value.empty()) return Clear();
  int64_t v;
  if (!TryStrToInt64(Value, v))
    DatabaseErrorFmt("'%s' is not a valid integer value for field '%s'", {Value, GetDisplayName()});
  SetAsLargeInt(v);
}
int32_t TLargeintField::GetAsInteger() const {
  const int64_t v = GetAsLargeInt();
  // A stored value beyond 32 bits raises on reading as Integer; GetAsLargeInt still returns it.
  if (v < INT32_MIN || v > INT32_MAX) RangeError(double(v), INT32_MIN, INT32_MAX);
  return int32_t(v);
}
void TLargeintField::SetAsInteger(int32_t Value) { SetAsLargeInt(Value); }
double TLargeintField::GetAsFloat() const { return double(GetAsLargeInt()); }
void TLargeintField::SetAsFloat(double Value) {
  // The limits are -2^63 and 2^63. The upper test is strict because 2^63 itself does not fit an
  // int64_t, and the negated form refuses NaN. Converting such values would be undefined
  // behaviour.
  if (!(Value >= -9.2233720368547758e18 && Value < 9.2233720368547758e18))
    RangeError(Value, -9.2233720368547758e18, 9.2233720368547758e18);
  SetAsLargeInt(int64_t(std::nearbyint(Value)));
}
bool TLargeintField::GetAsBoolean() const { return GetAsLargeInt() != 0; }
void TLargeintField::SetAsBoolean(bool Value) { SetAsLargeInt(Value ? 1 : 0); }
Variant TLargeintField::GetAsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant::FromInt64(GetAsLargeInt());
}
void TLargeintField::SetAsVariant(const Variant& Value) {
  if (Value.IsNull() || Value.IsEmpty()) return Clear();
  if (IsVariantText(Value)) return SetAsString(VariantToUtf8(Value));
  if (IsVariantReal(Value)) return SetAsFloat(Value.GetReal());
  SetAsLargeInt(VariantToInt64(Value));
}

// ---------------------------------------------------------------- Boolean

TBooleanField::TBooleanField() : TField(ftBoolean, 2) {}

bool TBooleanField::GetAsBoolean() const {
  std::vector<uint8_t> b;
  // Any nonzero 16-bit value counts as true, although SetAsBoolean stores 1. Null reads as false.
  return ReadNative(b) && LoadAs<int16_t>(b) != 0;
}
void TBooleanField::SetAsBoolean(bool Value) {
  const int16_t v = Value ? 1 : 0;
  SetData(&v);
}
std::string TBooleanField::GetAsString() const { return IsNull() ? std::string() : BoolText(GetAsBoolean()); }
void TBooleanField::SetAsString(const std::string& Value) {
  if (Value.empty()) return Clear();
  const std::u16string w = Utf8ToWide(Value);
  // Just these four words are accepted, in any case. "Yes" or "1" raises here, though a string
  // field would read "Yes" as true.
  if (CompareWideText(w, u"True", true) == 0 || CompareWideText(w, u"T", true) == 0) return SetAsBoolean(true);
  if (CompareWideText(w, u"False", true) == 0 || CompareWideText(w, u"F", true) == 0) return SetAsBoolean(false);
  DatabaseErrorFmt("'%s' is not a valid boolean value for field '%s'", {Value, GetDisplayName()});
}
int32_t TBooleanField::GetAsInteger() const { return GetAsBoolean() ? 1 : 0; }
void TBooleanField::SetAsInteger(int32_t Value) { SetAsBoolean(Value != 0); }
Variant TBooleanField::GetAsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant::FromBoolean(GetAsBoolean());
}
void TBooleanField::SetAsVariant(const Variant& Value) {
  if (Value.IsNull() || Value.IsEmpty()) return Clear();
  if (IsVariantText(Value)) return SetAsString(VariantToUtf8(Value));
  SetAsBoolean(VariantToBool(Value));
}

// ---------------------------------------------------------------- floats

TFloatField::TFloatField(TFieldType DataType) : TField(DataType, 8) {}

double TFloatField::GetAsFloat() const {
  std::vector<uint8_t> b;
  if (!ReadNative(b)) return 0;
  // An ftBCD field holds a Currency as a scaled 64-bit integer, while the other types of this
  // class hold a double. Both take 8 bytes, so only the type tells how to read them.
  if (GetDataType() == ftBCD) return Currency::FromScaled(LoadAs<int64_t>(b)).ToDouble();
  return LoadAs<double>(b);
}
void TFloatField::SetAsFloat(double Value) {
  if (GetDataType() == ftBCD) {
    Currency c;
    // The limits are those of a 64-bit integer divided by 10,000, since Currency keeps four
    // decimals. Values outside them, which a double can easily hold, raise.
    if (!TryDoubleToCurrency(Value, c)) RangeError(Value, -922337203685477.5807, 922337203685477.5807);
    return SetData(&c.Value);
  }
  SetData(&Value);
}
Currency TFloatField::GetAsCurrency() const {
  // The scaled integer is taken over directly. A double keeps only some 15 to 17 significant
  // digits and could change a large amount in its last decimals.
  if (GetDataType() == ftBCD) {
    std::vector<uint8_t> b;
    return ReadNative(b) ? Currency::FromScaled(LoadAs<int64_t>(b)) : Currency{};
  }
  return DoubleToCurrency(GetAsFloat());
}
void TFloatField::SetAsCurrency(Currency Value) {
  // The same shortcut for writing: the scaled value is already the native form.
  if (GetDataType() == ftBCD) return SetData(&Value.Value);
  SetAsFloat(Value.ToDouble());
}
std::string TFloatField::GetAsString() const {
  if (IsNull()) return {};
  // CurrToStr works from the exact Currency, so the text shows no error from a conversion to
  // double.
  if (GetDataType() == ftBCD) return CurrToStr(GetAsCurrency());
  return FloatToStr(GetAsFloat());
}
void TFloatField::SetAsString(const std::string& Value) {
  if (Value.empty()) return Clear();
  double v;
  if (!TryStrToFloat(Value, v, FormatSettings().DecimalSeparator))
    DatabaseErrorFmt("'%s' is not a valid floating point value for field '%s'", {Value, GetDisplayName()});
  SetAsFloat(v);
}
int32_t TFloatField::GetAsInteger() const {
  // Rounding comes before the range test here, so 2147483647.4 passes as 2147483647, while
  // 2147483648 raises. NaN fails the negated test.
  const double v = std::nearbyint(GetAsFloat());
  if (!(v >= INT32_MIN && v <= INT32_MAX)) RangeError(v, INT32_MIN, INT32_MAX);
  return int32_t(v);
}
void TFloatField::SetAsInteger(int32_t Value) { SetAsFloat(Value); }
int64_t TFloatField::GetAsLargeInt() const {
  const double v = std::nearbyint(GetAsFloat());
  // Again a strict upper limit, since 2^63 as a double is one more than the largest int64_t.
  if (!(v >= -9.2233720368547758e18 && v < 9.2233720368547758e18))
    RangeError(v, -9.2233720368547758e18, 9.2233720368547758e18);
  return int64_t(v);
}
void TFloatField::SetAsLargeInt(int64_t Value) { SetAsFloat(double(Value)); }
Variant TFloatField::GetAsVariant() const {
  if (IsNull()) return Variant::Null();
  // An ftCurrency field is stored as a double but still leaves as a Currency Variant, so its value
  // is fitted to four decimals on the way.
  if (GetDataType() == ftCurrency || GetDataType() == ftBCD) return Variant::FromCurrency(GetAsCurrency().Value);
  return Variant::FromDouble(GetAsFloat());
}
void TFloatField::SetAsVariant(const Variant& Value) {
  if (Value.IsNull() || Value.IsEmpty()) return Clear();
  if (IsVariantText(Value)) return SetAsString(VariantToUtf8(Value));
  // A Currency Variant holds the scaled integer, so an ftBCD field takes it over without passing
  // through a double.
  if (Value.GetVarType() == varCurrency) return SetAsCurrency(Currency::FromScaled(Value.GetInt()));
  SetAsFloat(VariantToDouble(Value));
}

// ---------------------------------------------------------------- dates

TDateTimeField::TDateTimeField(TFieldType DataType) : TField(DataType, FieldDataSize(DataType, 0)) {}

TDateTime TDateTimeField::GetAsDateTime() const {
  std::vector<uint8_t> b;
  if (!ReadNative(b)) return 0;
  switch (GetDataType()) {
    // A date is stored as a whole number of days, offset by DateDelta from day 0 of TDateTime;
    // SetAsDateTime adds the same offset.
    case ftDate: return double(LoadAs<int32_t>(b)) - DateDelta;
    // A time is stored as milliseconds since midnight: 43200000 gives 0.5, which is noon.
    case ftTime: return double(LoadAs<int32_t>(b)) / MSecsPerDay;
    case ftTimeStamp: {
      TSQLTimeStamp ts;
      // Each part is copied at its own packed offset, so the layout of TSQLTimeStamp in memory
      // does not matter. The offsets must stay equal to those in SetAsDateTime.
      std::memcpy(&ts.Year, b.data(), 2);
      std::memcpy(&ts.Month, b.data() + 2, 2);
      std::memcpy(&ts.Day, b.data() + 4, 2);
      std::memcpy(&ts.Hour, b.data() + 6, 2);
      std::memcpy(&ts.Minute, b.data() + 8, 2);
      std::memcpy(&ts.Second, b.data() + 10, 2);
      std::memcpy(&ts.Fractions, b.data() + 12, 4);
      return SQLTimeStampToDateTime(ts);
    }
    default: {
      // Milliseconds since 0001-01-01 back to days since 1899-12-30, whole days first
      // so that the time of day of a date before 1899-12-30 keeps its sign rule.
      const double ms = LoadAs<double>(b);
      // For 06:00 on 1899-12-29, Days - DateDelta is -1 and the rest is 0.25 of a day, which
      // ComposeDateTime joins to -1.25. Plain subtraction would give -0.75, which means 18:00 on
      // 1899-12-30.
      const double Days = std::floor(ms / MSecsPerDay);
      const double TimeMs = ms - Days * MSecsPerDay;
      return ComposeDateTime(Days - DateDelta, TimeMs / MSecsPerDay);
    }
  }
}

void TDateTimeField::SetAsDateTime(TDateTime Value) {
  // Large enough for ftTimeStamp, the longest form; shorter forms fill it from the start.
  uint8_t b[16] = {};
  switch (GetDataType()) {
    case ftDate: {
      // Truncation towards zero drops the time and keeps the right day on both sides of day 0:
      // 2.75 gives 2, and -1.25 gives -1.
      const int32_t v = int32_t(std::trunc(Value)) + DateDelta;
      std::memcpy(b, &v, 4);
      break;
    }
    case ftTime: {
      // The fraction of a negative TDateTime still counts forward from midnight, so its sign is
      // dropped: -1.25 gives 0.25, or 21600000 milliseconds.
      double Frac = std::fabs(Value - std::trunc(Value));
      const int32_t v = int32_t(std::nearbyint(Frac * MSecsPerDay));
      std::memcpy(b, &v, 4);
      break;
    }
    case ftTimeStamp: {
      const TSQLTimeStamp ts = DateTimeToSQLTimeStamp(Value);
      std::memcpy(b, &ts.Year, 2);
      std::memcpy(b + 2, &ts.Month, 2);
      std::memcpy(b + 4, &ts.Day, 2);
      std::memcpy(b + 6, &ts.Hour, 2);
      std::memcpy(b + 8, &ts.Minute, 2);
      std::memcpy(b + 10, &ts.Second, 2);
      std::memcpy(b + 12, &ts.Fractions, 4);
      break;
    }
    default: {
      const double Days = std::trunc(Value);
      // Whole milliseconds remove the small errors of a binary fraction. Day and time are split
      // first, as for ftTime, so -1.25 is stored as day -1 plus 21600000 milliseconds, which
      // GetAsDateTime turns back into -1.25.
      const double TimeMs = std::nearbyint(std::fabs(Value - Days) * MSecsPerDay);
      const double ms = (Days + DateDelta) * MSecsPerDay + TimeMs;
      std::memcpy(b, &ms, 8);
      break;
    }
  }
  SetData(b);
}

std::string TDateTimeField::GetAsString() const {
  if (IsNull()) return {};
  const TDateTime v = GetAsDateTime();
  switch (GetDataType()) {
    case ftDate: return DateToStr(v);
    case ftTime: return TimeToStr(v);
    default: return DateTimeToStr(v);
  }
}
void TDateTimeField::SetAsString(const std::string& Value) {
  if (Value.empty()) return Clear();
  TDateTime v;
  bool Ok;
  // The type picks the parser, and v is used only when that parser succeeded.
  switch (GetDataType()) {
    case ftDate: Ok = TryStrToDate(Value, v); break;
    case ftTime: Ok = TryStrToTime(Value, v); break;
    default: Ok = TryStrToDateTime(Value, v); break;
  }
  if (!Ok) DatabaseErrorFmt("'%s' is not a valid date and time for field '%s'", {Value, GetDisplayName()});
  SetAsDateTime(v);
}
double TDateTimeField::GetAsFloat() const { return GetAsDateTime(); }
void TDateTimeField::SetAsFloat(double Value) { SetAsDateTime(Value); }
Variant TDateTimeField::GetAsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant::FromDate(GetAsDateTime());
}
void TDateTimeField::SetAsVariant(const Variant& Value) {
  if (Value.IsNull() || Value.IsEmpty()) return Clear();
  if (IsVariantText(Value)) return SetAsString(VariantToUtf8(Value));
  // Any other Variant is read as a number of days in TDateTime form, with the time of day as its
  // fraction.
  SetAsDateTime(VariantToDouble(Value));
}

// ---------------------------------------------------------------- bytes

TBytesField::TBytesField(TFieldType DataType, int32_t Size) : TField(DataType, FieldDataSize(DataType, Size)) {
  FSize = Size;
}

void TBytesField::SetSize(int32_t Value) {
  if (Value < 0) DatabaseError("Invalid field size");
  // Must stay in step with the data size: for ftVarBytes the buffer needs two bytes more than
  // FSize.
  FSize = Value;
  SetDataSize(FieldDataSize(GetDataType(), Value));
}

TBytes TBytesField::GetAsBytes() const {
  std::vector<uint8_t> b;
  if (!ReadNative(b)) return {};
  if (GetDataType() == ftVarBytes) {
    // The first two bytes hold the length, and a length above FSize is cut to it, which keeps the
    // copy below inside the buffer.
    const uint16_t Len = std::min<uint16_t>(LoadAs<uint16_t>(b), uint16_t(FSize));
    return TBytes(b.begin() + 2, b.begin() + 2 + Len);
  }
  // An ftBytes value has no stored length, so the result is always FSize bytes long: three bytes
  // written to a field of size 5 come back with two zeros after them.
  return TBytes(b.begin(), b.begin() + FSize);
}

void TBytesField::SetAsBytes(const TBytes& Value) {
  std::vector<uint8_t> b(size_t(GetDataSize()), 0);
  // Longer input is cut to the field's size without an error.
  const size_t n = std::min(Value.size(), size_t(FSize));
  if (GetDataType() == ftVarBytes) {
    const uint16_t Len = uint16_t(n);
    std::memcpy(b.data(), &Len, 2);
    std::memcpy(b.data() + 2, Value.data(), n);
  } else {
    std::memcpy(b.data(), Value.data(), n);
  }
  SetData(b.data());
}

std::string TBytesField::GetAsString() const {
  const TBytes b = GetAsBytes();
  // The bytes pass into the string unchanged, with no character set conversion; SetAsString takes
  // them back the same way.
  return std::string(b.begin(), b.end());
}
void TBytesField::SetAsString(const std::string& Value) { SetAsBytes(TBytes(Value.begin(), Value.end())); }
Variant TBytesField::GetAsVariant() const {
  if (IsNull()) return Variant::Null();
  std::vector<Variant> Items;
  for (uint8_t c : GetAsBytes()) Items.push_back(Variant::FromByte(c));
  // The Variant is an array with one Byte element for each byte, a form SetAsVariant accepts
  // again.
  return VarArrayOf(std::move(Items));
}
void TBytesField::SetAsVariant(const Variant& Value) {
  if (Value.IsNull() || Value.IsEmpty()) return Clear();
  // A value that is not an array is taken as text and stored as its UTF-8 bytes.
  if (!Value.IsArray()) return SetAsString(VariantToUtf8(Value));
  TBytes b;
  for (const Variant& v : Value.GetArray()) b.push_back(uint8_t(VariantToInt64(v)));
  SetAsBytes(b);
}

// ---------------------------------------------------------------- BLOBs

TBlobField::TBlobField(TFieldType DataType) : TField(DataType, 0) {}

TBytes TBlobField::ReadAll() const {
  TBytes r;
  if (!GetDataSet()) DatabaseErrorFmt("Field '%s' has no dataset", {GetDisplayName()});
  // The cast is needed because CreateBlobStream takes a field it may write to; the stream is
  // opened for reading only. Without a stream the result is empty.
  std::unique_ptr<TStream> s = GetDataSet()->CreateBlobStream(const_cast<TBlobField*>(this), TBlobStreamMode::bmRead);
  if (!s) return r;
  const int64_t Size = s->GetSize();
  // Tested before the resize, so that a huge value raises an error naming the field instead of
  // trying to allocate the memory.
  if (Size > 0x7FFFFFFF) DatabaseErrorFmt("Field '%s' is too large to read whole", {GetDisplayName()});
  r.resize(size_t(Size));
  s->SetPosition(0);
  size_t Done = 0;
  while (Done < r.size()) {
    // A read may return less than was asked for, so the loop goes on from Done until everything
    // has arrived or the stream gives nothing more.
    const int32_t n = s->Read(r.data() + Done, int32_t(std::min<size_t>(r.size() - Done, CopyBlockSize)));
    if (n <= 0) break;
    Done += size_t(n);
  }
  // If the stream ended early, this drops the zeros that the resize left behind the last byte
  // read.
  r.resize(Done);
  return r;
}

void TBlobField::WriteAll(const void* Data, size_t Size) {
  // BLOB content does not pass through SetData, so the write check is made here. It also
  // guarantees the dataset used on the next line.
  CheckCanWrite();
  std::unique_ptr<TStream> s = GetDataSet()->CreateBlobStream(this, TBlobStreamMode::bmWrite);
  if (!s) return;
  const uint8_t* p = static_cast<const uint8_t*>(Data);
  size_t Done = 0;
  // With Size 0 the stream is opened and closed again without a Write call.
  while (Done < Size) {
    const int32_t n = s->Write(p + Done, int32_t(std::min<size_t>(Size - Done, CopyBlockSize)));
    // A short write is continued with the rest, but one that makes no progress has to raise, or
    // the loop would not end.
    if (n <= 0) DatabaseErrorFmt("Cannot write field '%s'", {GetDisplayName()});
    Done += size_t(n);
  }
}

int64_t TBlobField::GetBlobSize() const {
  // IsNull raises when the field has no dataset, so the dataset can be used below without another
  // test.
  if (IsNull()) return 0;
  std::unique_ptr<TStream> s = GetDataSet()->CreateBlobStream(const_cast<TBlobField*>(this), TBlobStreamMode::bmRead);
  return s ? s->GetSize() : 0;
}

std::u16string TBlobField::GetAsWideString() const {
  const TBytes b = ReadAll();
  if (IsWide()) {
    // Two bytes make a unit, and an odd last byte is dropped: 5 bytes give 2 units.
    std::u16string r(b.size() / 2, u'\0');
    std::memcpy(r.data(), b.data(), r.size() * 2);
    return r;
  }
  return AnsiToWide(AnsiFromBytes(b.data(), b.size()));
}

void TBlobField::SetAsWideString(const std::u16string& Value) {
  // Wide content is stored as raw UTF-16 units, while other content is converted to ANSI.
  // GetAsWideString makes the same choice, so the two have to change together.
  if (IsWide()) return WriteAll(Value.data(), Value.size() * 2);
  const AnsiString a = WideToAnsi(Value);
  const std::string_view Bytes = AnsiBytes(a);
  WriteAll(Bytes.data(), Bytes.size());
}

std::string TBlobField::GetAsString() const {
  // Memo content is text and comes back as UTF-8. Content of other types is returned byte for
  // byte, and SetAsString stores it the same way.
  if (IsMemo()) return WideToUtf8(GetAsWideString());
  const TBytes b = ReadAll();
  return std::string(b.begin(), b.end());
}

void TBlobField::SetAsString(const std::string& Value) {
  if (IsMemo()) return SetAsWideString(Utf8ToWide(Value));
  WriteAll(Value.data(), Value.size());
}

TBytes TBlobField::GetAsBytes() const { return ReadAll(); }
void TBlobField::SetAsBytes(const TBytes& Value) { WriteAll(Value.data(), Value.size()); }

Variant TBlobField::GetAsVariant() const {
  if (IsNull()) return Variant::Null();
  if (IsWide()) return Variant::FromUString(GetAsWideString());
  const TBytes b = ReadAll();
  // Content that is not wide, binary data included, travels as an ANSI Variant that holds its
  // bytes.
  return Variant::FromAnsi(AnsiFromBytes(b.data(), b.size()));
}

void TBlobField::SetAsVariant(const Variant& Value) {
  if (Value.IsNull() || Value.IsEmpty()) return Clear();
  // Arrays are taken as raw bytes before any text test.
  if (Value.IsArray()) {
    TBytes b;
    for (const Variant& v : Value.GetArray()) b.push_back(uint8_t(VariantToInt64(v)));
    return SetAsBytes(b);
  }
  // ANSI text goes into a field that is not wide byte for byte, which is the way back for what
  // GetAsVariant returned. The remaining cases are converted through wide text.
  if (IsVariantAnsi(Value) && !IsWide()) {
    const std::string_view Bytes = AnsiBytes(Value.GetAnsi());
    return WriteAll(Bytes.data(), Bytes.size());
  }
  SetAsWideString(VariantToWide(Value));
}

void TBlobField::Assign(const TField& Source) {
  const TBlobField* Blob = dynamic_cast<const TBlobField*>(&Source);
  // Only a BLOB source can be copied by stream; other fields go through a Variant.
  if (!Blob) return TField::Assign(Source);
  if (Source.IsNull()) return Clear();
  // LoadFromStream checks again, but testing here makes a read-only target fail before the source
  // stream is opened.
  CheckCanWrite();
  std::unique_ptr<TStream> In =
      Source.GetDataSet()->CreateBlobStream(const_cast<TBlobField*>(Blob), TBlobStreamMode::bmRead);
  // The copy runs in blocks of CopyBlockSize from stream to stream and converts nothing, so text
  // of one kind of memo is not adapted to another.
  if (In) LoadFromStream(*In);
}

void TBlobField::LoadFromStream(TStream& Stream) {
  CheckCanWrite();
  std::unique_ptr<TStream> Out = GetDataSet()->CreateBlobStream(this, TBlobStreamMode::bmWrite);
  if (!Out) return;
  std::vector<uint8_t> Block(CopyBlockSize);
  for (;;) {
    // Reading starts at the stream's current position, not at its beginning, so the caller has to
    // place it first.
    const int32_t n = Stream.Read(Block.data(), CopyBlockSize);
    if (n <= 0) break;
    // Unlike in WriteAll, a short write is an error here and is not continued.
    if (Out->Write(Block.data(), n) != n) DatabaseErrorFmt("Cannot write field '%s'", {GetDisplayName()});
  }
}

void TBlobField::SaveToStream(TStream& Stream) const {
  std::unique_ptr<TStream> In =
      GetDataSet()->CreateBlobStream(const_cast<TBlobField*>(this), TBlobStreamMode::bmRead);
  if (!In) return;
  std::vector<uint8_t> Block(CopyBlockSize);
  for (;;) {
    const int32_t n = In->Read(Block.data(), CopyBlockSize);
    if (n <= 0) break;
    // A plain Exception rather than a database error, since it is the caller's stream that failed,
    // not the field.
    if (Stream.Write(Block.data(), n) != n) throw Exception("Stream write error");
  }
}

// ---------------------------------------------------------------- classes

std::unique_ptr<TField> CreateFieldOfType(TFieldType DataType) {
  // Types without a field class give null, which TFieldDef::CreateField turns into an error. A new
  // field type must be added here before definitions can create it.
  switch (DataType) {
    case ftString:
    case ftFixedChar: return std::make_unique<TStringField>(DataType);
    case ftGuid: return std::make_unique<TGuidField>();
    case ftWideString: return std::make_unique<TWideStringField>();
    case ftSmallint: return std::make_unique<TSmallintField>();
    case ftInteger: return std::make_unique<TIntegerField>();
    case ftWord: return std::make_unique<TWordField>();
    case ftAutoInc: return std::make_unique<TAutoIncField>();
    case ftLargeint: return std::make_unique<TLargeintField>();
    case ftBoolean: return std::make_unique<TBooleanField>();
    case ftFloat: return std::make_unique<TFloatField>();
    case ftCurrency: return std::make_unique<TCurrencyField>();
    case ftBCD: return std::make_unique<TBCDField>();
    case ftDate: return std::make_unique<TDateField>();
    case ftTime: return std::make_unique<TTimeField>();
    case ftDateTime: return std::make_unique<TDateTimeField>();
    case ftTimeStamp: return std::make_unique<TSQLTimeStampField>();
    case ftBytes: return std::make_unique<TBytesField>();
    case ftVarBytes: return std::make_unique<TVarBytesField>();
    case ftMemo:
    case ftFmtMemo: return std::make_unique<TBlobField>(DataType);
    case ftWideMemo: return std::make_unique<TWideMemoField>();
    case ftGraphic: return std::make_unique<TGraphicField>();
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob: return std::make_unique<TBlobField>(DataType);
    default: return nullptr;
  }
}

// Creating a field and dropping it again costs an allocation, but the answer cannot drift from the
// list above.
bool HasFieldClass(TFieldType DataType) { return CreateFieldOfType(DataType) != nullptr; }

std::string FieldTypeName(TFieldType DataType) {
  // The type's number is the index, so the names must stay in the order of TFieldType; an entry
  // inserted out of place would shift all names after it.
  static const char* const Names[] = {
      "Unknown",     "String",       "SmallInt",     "Integer",   "Word",       "Boolean",   "Float",
      "Currency",    "BCD",          "Date",         "Time",      "DateTime",   "Bytes",     "VarBytes",
      "AutoInc",     "Blob",         "Memo",         "Graphic",   "FmtMemo",    "ParadoxOle", "DBaseOle",
      "TypedBinary", "Cursor",       "FixedChar",    "WideString", "Largeint",  "ADT",       "Array",
      "Reference",   "DataSet",      "OraBlob",      "OraClob",   "Variant",    "Interface", "IDispatch",
      "Guid",        "TimeStamp",    "FMTBcd",       "FixedWideChar", "WideMemo", "OraTimeStamp",
      "OraInterval", "LongWord",     "Shortint",     "Byte",      "Extended",   "Connection", "Params",
      "Stream",      "TimeStampOffset", "Object",    "Single"};
  // The conversion to size_t makes a negative value very large, so it also ends up as "Unknown".
  return size_t(DataType) < std::size(Names) ? Names[DataType] : "Unknown";
}

// ---------------------------------------------------------------- TFields

std::u16string TFields::Key(const std::string& Name) {
  std::u16string k = Utf8ToWide(Name);
  // Folding each unit gives "Name" and "NAME" the same key. Every access to FByName has to use
  // this form.
  for (char16_t& c : k) c = WideCharFold(c);
  return k;
}

TField* TFields::Add(std::unique_ptr<TField> Field) {
  const std::u16string k = Key(Field->GetFieldName());
  // Checked before anything changes, so a duplicate leaves the list as it was, and the rejected
  // field is destroyed with its pointer. Fields without a name are accepted in any number.
  if (!Field->GetFieldName().empty() && FByName.count(k))
    DatabaseErrorFmt("Duplicate field name '%s'", {Field->GetFieldName()}, FDataSet);
  // Taken before the move empties Field. It stays valid when FList grows, because the vector moves
  // the owning pointers and not the fields.
  TField* f = Field.get();
  f->SetDataSet(FDataSet);
  FList.push_back(std::move(Field));
  // Unnamed fields stay out of the map; Renamed enters them once they get a name.
  if (!f->GetFieldName().empty()) FByName[k] = f;
  return f;
}

void TFields::Remove(TField* Field) {
  for (size_t i = 0; i < FList.size(); ++i)
    if (FList[i].get() == Field) {
      auto It = FByName.find(Key(Field->GetFieldName()));
      // The entry goes only if it points to this very field, and before the erase below, which
      // destroys the field along with the name the key is made from.
      if (It != FByName.end() && It->second == Field) FByName.erase(It);
      FList.erase(FList.begin() + std::ptrdiff_t(i));
      return;
    }
}

void TFields::Clear() {
  // The map goes first, so it holds no pointers to destroyed fields at any moment.
  FByName.clear();
  FList.clear();
}

int32_t TFields::IndexOf(const TField* Field) const {
  for (size_t i = 0; i < FList.size(); ++i)
    if (FList[i].get() == Field) return int32_t(i);
  return -1;
}

TField* TFields::FindField(const std::string& FieldName) const {
  auto It = FByName.find(Key(FieldName));
  return It == FByName.end() ? nullptr : It->second;
}

TField* TFields::FieldByName(const std::string& FieldName) const {
  TField* f = FindField(FieldName);
  if (!f) DatabaseErrorFmt("Field '%s' not found", {FieldName}, FDataSet);
  return f;
}

TField* TFields::FindFieldByNumber(int32_t FieldNo) const {
  // Only data fields match, so a calculated or lookup field with the same number is passed over.
  // The search is linear and gives the first match, or null.
  for (const auto& f : FList)
    if (f->GetFieldNo() == FieldNo && f->GetFieldKind() == TFieldKind::fkData) return f.get();
  return nullptr;
}

void TFields::Renamed(TField* Field, const std::string& OldName) {
  auto It = FByName.find(Key(OldName));
  // The old entry is dropped only when it belongs to this field, so another field filed under that
  // name stays reachable.
  if (It != FByName.end() && It->second == Field) FByName.erase(It);
  // A field renamed to empty text leaves the map but stays in the list.
  if (!Field->GetFieldName().empty()) FByName[Key(Field->GetFieldName())] = Field;
}

}  // namespace plat
