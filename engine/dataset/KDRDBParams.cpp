// Parameters and the scan for colon references.
#include "engine/dataset/KDRDBParams.h"

#include <cmath>

#include "engine/dataset/KDRDBError.h"
#include "engine/dataset/KDRDBVariantConvert.h"
#include "platform/AnsiText.h"
#include "platform/WideText.h"

namespace plat {

namespace {

// Picks a type for a parameter that has none yet. Small kinds widen to ftInteger, while
// varLongWord needs ftLargeint because a value such as 3000000000 doesn't fit a signed 32-bit
// integer. A kind that is neither listed nor text gives ftUnknown, which leaves the type open for
// a later value.
TFieldType FieldTypeOfVariant(const Variant& V) {
  switch (V.GetVarType()) {
    case varSmallint: return ftSmallint;
    case varInteger:
    case varShortInt:
    case varByte: return ftInteger;
    case varWord: return ftWord;
    case varLongWord:
    case varInt64:
    case varUInt64: return ftLargeint;
    case varSingle:
    case varDouble: return ftFloat;
    case varCurrency: return ftCurrency;
    case varDate: return ftDateTime;
    case varBoolean: return ftBoolean;
    case varOleStr:
    case varUString: return ftWideString;
    default: return IsVariantText(V) ? ftString : ftUnknown;
  }
}

// These characters end an unquoted name: in ":A,:B" the comma ends A.
bool IsNameDelimiter(char c) {
  return c == ' ' || c == '\r' || c == '\n' || c == ',' || c == ';' || c == ')';
}

bool IsQuote(char c) { return c == '\'' || c == '"' || c == '`'; }

}  // namespace

// ---------------------------------------------------------------- TParam

void TParam::Clear() { FValue = Variant::Null(); }

// A type that is already set stays, even when the value is of another kind. The typed setters rely
// on this and set DataType first. Null counts as a given value and sets Bound; an Empty variant
// resets it.
void TParam::SetValue(const Variant& Value) {
  if (DataType == ftUnknown) DataType = FieldTypeOfVariant(Value);
  FValue = Value;
  Bound = !Value.IsEmpty();
}

std::string TParam::GetAsString() const { return IsNull() ? std::string() : VariantToUtf8(FValue); }
// The text is stored as a wide variant, which on its own would suggest ftWideString, so ftString
// must be set before SetValue runs.
void TParam::SetAsString(const std::string& Value) {
  DataType = ftString;
  SetValue(Variant::FromUString(Utf8ToWide(Value)));
}
std::u16string TParam::GetAsWideString() const { return IsNull() ? std::u16string() : VariantToWide(FValue); }
void TParam::SetAsWideString(const std::u16string& Value) {
  DataType = ftWideString;
  SetValue(Variant::FromUString(Value));
}
int32_t TParam::GetAsInteger() const {
  const int64_t v = IsNull() ? 0 : VariantToInt64(FValue);
  // The check runs on the 64-bit value, so 3000000000 throws instead of wrapping to a negative
  // number.
  if (v < INT32_MIN || v > INT32_MAX) throw EVariantTypeCastError("Could not convert variant to the type wanted");
  return int32_t(v);
}
void TParam::SetAsInteger(int32_t Value) {
  DataType = ftInteger;
  SetValue(Variant::FromInteger(Value));
}
int64_t TParam::GetAsLargeInt() const { return IsNull() ? 0 : VariantToInt64(FValue); }
void TParam::SetAsLargeInt(int64_t Value) {
  DataType = ftLargeint;
  SetValue(Variant::FromInt64(Value));
}
double TParam::GetAsFloat() const { return IsNull() ? 0 : VariantToDouble(FValue); }
void TParam::SetAsFloat(double Value) {
  DataType = ftFloat;
  SetValue(Variant::FromDouble(Value));
}
bool TParam::GetAsBoolean() const { return !IsNull() && VariantToBool(FValue); }
void TParam::SetAsBoolean(bool Value) {
  DataType = ftBoolean;
  SetValue(Variant::FromBoolean(Value));
}
TDateTime TParam::GetAsDateTime() const {
  if (IsNull()) return 0;
  // Text is parsed as a date; other kinds are taken as a day number.
  if (IsVariantText(FValue)) return StrToDateTime(VariantToUtf8(FValue));
  return VariantToDouble(FValue);
}
void TParam::SetAsDateTime(TDateTime Value) {
  DataType = ftDateTime;
  SetValue(Variant::FromDate(Value));
}
// Date, time and date with time share one variant kind, so DataType alone tells them apart.
void TParam::SetAsDate(TDateTime Value) {
  DataType = ftDate;
  SetValue(Variant::FromDate(Value));
}
void TParam::SetAsTime(TDateTime Value) {
  DataType = ftTime;
  SetValue(Variant::FromDate(Value));
}

// ANSI content is returned byte for byte and must be tested first, since the text conversion at
// the end could change binary data. Array elements are cut to their low eight bits, so 258 becomes
// 2.
TBytes TParam::GetAsBlob() const {
  if (IsNull()) return {};
  if (IsVariantAnsi(FValue)) {
    const std::string_view b = AnsiBytes(FValue.GetAnsi());
    return TBytes(b.begin(), b.end());
  }
  if (FValue.IsArray()) {
    TBytes r;
    for (const Variant& v : FValue.GetArray()) r.push_back(uint8_t(VariantToInt64(v)));
    return r;
  }
  const std::string s = VariantToUtf8(FValue);
  return TBytes(s.begin(), s.end());
}
void TParam::SetAsBlob(const TBytes& Value) {
  DataType = ftBlob;
  SetValue(Variant::FromAnsi(AnsiFromBytes(Value.data(), Value.size())));
}
AnsiString TParam::GetAsMemo() const {
  if (IsNull()) return {};
  if (IsVariantAnsi(FValue)) return FValue.GetAnsi();
  return WideToAnsi(VariantToWide(FValue));
}
void TParam::SetAsMemo(AnsiStringView Value) {
  DataType = ftMemo;
  SetValue(Variant::FromAnsi(Value));
}
void TParam::SetAsWideMemo(const std::u16string& Value) {
  DataType = ftWideMemo;
  SetValue(Variant::FromUString(Value));
}

// Reads from the stream's current position in 64 KB blocks until Read returns zero or less; a
// short block doesn't end the loop.
void TParam::LoadFromStream(TStream& Stream, TFieldType BlobType) {
  TBytes b;
  uint8_t Block[64 * 1024];
  for (;;) {
    const int32_t n = Stream.Read(Block, int32_t(sizeof Block));
    if (n <= 0) break;
    b.insert(b.end(), Block, Block + n);
  }
  SetAsBlob(b);
  // SetAsBlob has just set ftBlob, so the wanted type must be assigned after it.
  DataType = BlobType;
}

void TParam::AssignFieldValue(const TField& Field, const Variant& Value) {
  DataType = Field.GetDataType();
  // Empty is stored as Null, so a field's missing value has one form here.
  if (Value.IsNull() || Value.IsEmpty()) FValue = Variant::Null();
  else FValue = Value;
}

void TParam::AssignField(const TField& Field) {
  // The cast below is valid only for BLOB fields. A null BLOB takes the last branch and arrives as
  // a Null variant.
  if (Field.IsBlob() && !Field.IsNull()) {
    const TBlobField& Blob = static_cast<const TBlobField&>(Field);
    if (Blob.IsWide()) AssignFieldValue(Field, Variant::FromUString(Blob.GetAsWideString()));
    else {
      const TBytes b = Blob.GetAsBytes();
      AssignFieldValue(Field, Variant::FromAnsi(AnsiFromBytes(b.data(), b.size())));
    }
  } else {
    AssignFieldValue(Field, Field.GetAsVariant());
  }
  // Set even for a null field, because null is then the value given.
  Bound = true;
}

void TParam::Assign(const TParam& Source) { *this = Source; }

void TParam::AssignToField(TField& Field) const {
  if (IsNull()) return Field.Clear();
  // Narrow BLOB fields get raw bytes, the counterpart of what AssignField stores; wide ones take
  // the variant as text.
  if (Field.IsBlob() && !static_cast<const TBlobField&>(Field).IsWide()) return Field.SetAsBytes(GetAsBlob());
  Field.SetAsVariant(FValue);
}

// ---------------------------------------------------------------- TParams

TParam& TParams::CreateParam(TFieldType DataType, const std::string& Name, TParamType ParamType) {
  // Each parameter has its own allocation, so references handed out earlier stay valid when the
  // vector grows.
  FItems.push_back(std::make_unique<TParam>(Name, DataType, ParamType));
  return *FItems.back();
}

TParam& TParams::AddParam() {
  FItems.push_back(std::make_unique<TParam>());
  return *FItems.back();
}

TParam* TParams::FindParam(const std::string& Name) const {
  const std::u16string w = Utf8ToWide(Name);
  for (const auto& p : FItems)
    if (CompareWideText(Utf8ToWide(p->Name), w, true) == 0) return p.get();
  return nullptr;
}

TParam& TParams::ParamByName(const std::string& Name) const {
  TParam* p = FindParam(Name);
  if (!p) DatabaseErrorFmt("Parameter '%s' not found", {Name});
  return *p;
}

void TParams::Assign(const TParams& Source) {
  // Without this check, clearing the list would destroy the source before it is copied.
  if (&Source == this) return;
  FItems.clear();
  for (const auto& p : Source.FItems) FItems.push_back(std::make_unique<TParam>(*p));
}

void TParams::AssignValues(const TParams& Source) {
  for (const auto& p : FItems)
    if (const TParam* s = Source.FindParam(p->Name)) {
      // Assign overwrites the name too. Restoring it keeps this list's own spelling, since the
      // match ignores case.
      const std::string Name = p->Name;
      p->Assign(*s);
      p->Name = Name;
    }
}

// Compares position by position. Unlike FindParam, names must match in case as well.
bool TParams::IsEqual(const TParams& Other) const {
  if (Other.GetCount() != GetCount()) return false;
  for (size_t i = 0; i < FItems.size(); ++i) {
    const TParam& a = *FItems[i];
    const TParam& b = *Other.FItems[i];
    if (a.Name != b.Name || a.DataType != b.DataType || a.ParamType != b.ParamType || a.Bound != b.Bound ||
        a.IsNull() != b.IsNull() || (!a.IsNull() && !VariantsEqual(a.GetValue(), b.GetValue(), false, false)))
      return false;
  }
  return true;
}

std::string TParams::GetParamNames() const {
  std::string r;
  for (const auto& p : FItems) r += (r.empty() ? "" : ";") + p->Name;
  return r;
}

// A single pass with Quote holding the open quote character, or 0 outside quotes. "a = :X and b =
// ':Y'" becomes "a = ? and b = ':Y'" with one parameter, X. New parameters are appended to those
// already in the list.
std::string TParams::ParseSQL(const std::string& SQL, bool DoCreate) {
  std::string Out;
  Out.reserve(SQL.size());
  char Quote = 0;
  size_t i = 0;
  while (i < SQL.size()) {
    const char c = SQL[i];
    if (Quote) {
      // A doubled quote as in 'it''s' closes and reopens at once, so the text after it still
      // counts as quoted.
      if (c == Quote) Quote = 0;
      Out += c;
      ++i;
      continue;
    }
    if (IsQuote(c)) {
      Quote = c;
      Out += c;
      ++i;
      continue;
    }
    if (c != ':') {
      Out += c;
      ++i;
      continue;
    }
    if (i + 1 < SQL.size() && SQL[i + 1] == ':') {  // "::" is one literal colon
      Out += ':';
      i += 2;
      continue;
    }
    std::string Name;
    size_t j = i + 1;
    if (j < SQL.size() && IsQuote(SQL[j])) {
      const size_t End = SQL.find(SQL[j], j + 1);
      // With no closing quote, the rest of the text becomes the name and the scan ends.
      if (End == std::string::npos) {
        Name = SQL.substr(j + 1);
        i = SQL.size();
      } else {
        // For :"a b" the colon is at 0 and the closing quote at 5, so the name is the three
        // characters from 2 and the scan resumes at 6.
        Name = SQL.substr(j + 1, End - j - 1);
        i = End + 1;
      }
    } else {
      while (j < SQL.size() && !IsNameDelimiter(SQL[j])) ++j;
      Name = SQL.substr(i + 1, j - i - 1);
      // The delimiter isn't consumed; the next turn copies it to the output.
      i = j;
    }
    // ftUnknown lets the first SetValue choose the type from its value.
    if (DoCreate) CreateParam(ftUnknown, Name, TParamType::ptInput);
    Out += '?';
  }
  return Out;
}

}  // namespace plat
