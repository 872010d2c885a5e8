// The common type of two operands and the conversion of raw values between
// base field types.
#include "engine/foundation/KDRVariantConvert.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/foundation/KDRDateFormat.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "platform/AnsiText.h"
#include "platform/Currency.h"
#include "platform/DateTime.h"
#include "platform/Locale.h"
#include "platform/NumText.h"
#include "platform/WideText.h"

namespace kdr {

// ---------------------------------------------------------------------------
// Result type of two operands

namespace {

// Short names that keep the table below readable. The first 17 entries of its rows and columns
// must follow the enumeration from bftChar to bftDateTime, because ResultTableIndex finds them by
// subtraction.
constexpr TKDRBaseFieldType Ch = bftChar, WCh = bftWideChar, VCh = bftVarchar, WVC = bftWideVarchar,
                            I8 = bftSignedInt8, I16 = bftSignedInt16, I32 = bftSignedInt32, I64 = bftSignedInt64,
                            U8 = bftUnsignedInt8, U16 = bftUnsignedInt16, U32 = bftUnsignedInt32, Sgl = bftSingle,
                            Dbl = bftDouble, Ext = bftExtended, Dat = bftDate, Tim = bftTime, DT = bftDateTime,
                            Log = bftLogical, Cur = bftCurrency, Unk = bftUnknown;

// Rows: the left operand, columns: the right one, both in the order Ch, WCh,
// VCh, WVC, I8, I16, I32, I64, U8, U16, U32, Sgl, Dbl, Ext, Dat, Tim, DT, Clb,
// WCl, Log, Cur (with DateTimeWins false).
constexpr TKDRBaseFieldType ResultTypes[21][21] = {
    /* Ch  */ { Ch, WCh, VCh, WVC,  Ch,  Ch,  Ch,  Ch,  Ch,  Ch,  Ch,  Ch,  Ch,  Ch,  Ch,  Ch,  Ch,  Ch, WCh,  Ch,  Ch},
    /* WCh */ {WCh, WCh, WCh, WVC, WCh, WCh, WCh, WCh, WCh, WCh, WCh, WCh, WCh, WCh, WCh, WCh, WCh, WCh, WCh, WCh, WCh},
    /* VCh */ {VCh, WCh, VCh, WVC, VCh, VCh, VCh, VCh, VCh, VCh, VCh, VCh, VCh, VCh, VCh, VCh, VCh, VCh, WVC, VCh, VCh},
    /* WVC */ {WVC, WVC, WVC, WVC, WVC, WVC, WVC, WVC, WVC, WVC, WVC, WVC, WVC, WVC, WVC, WVC, WVC, WVC, WVC, WVC, WVC},
    /* I8  */ { Ch, WCh, VCh, WVC,  I8, I16, I32, I64, I16, U16, U32, Sgl, Dbl, Ext, Dat, Tim,  DT, Unk, Unk,  I8, Cur},
    /* I16 */ { Ch, WCh, VCh, WVC, I16, I16, I32, I64, I16, U16, U32, Sgl, Dbl, Ext, Dat, Tim,  DT, Unk, Unk, I16, Cur},
    /* I32 */ { Ch, WCh, VCh, WVC, I32, I32, I32, I64, I32, I32, I64, Sgl, Dbl, Ext, Dat, Tim,  DT, Unk, Unk, I32, Cur},
    /* I64 */ { Ch, WCh, VCh, WVC, I64, I64, I64, I64, I64, I64, I64, Sgl, Dbl, Ext, Dat, Tim,  DT, Unk, Unk, I64, Cur},
    /* U8  */ { Ch, WCh, VCh, WVC, I16, I16, I32, I64,  U8, U16, U32, Sgl, Dbl, Ext, Dat, Tim,  DT, Unk, Unk,  U8, Cur},
    /* U16 */ { Ch, WCh, VCh, WVC, I32, I32, I32, I64, U16, U16, U32, Sgl, Dbl, Ext, Dat, Tim,  DT, Unk, Unk, U16, Cur},
    /* U32 */ { Ch, WCh, VCh, WVC, I64, I64, I64, I64, U32, U32, U32, Sgl, Dbl, Ext, Dat, Tim,  DT, Unk, Unk, U32, Cur},
    /* Sgl */ { Ch, WCh, VCh, WVC, Sgl, Sgl, Sgl, Sgl, Sgl, Sgl, Sgl, Sgl, Dbl, Ext, Dat, Tim,  DT, Unk, Unk, Sgl, Cur},
    /* Dbl */ { Ch, WCh, VCh, WVC, Dbl, Dbl, Dbl, Dbl, Dbl, Dbl, Dbl, Dbl, Dbl, Ext, Dat, Tim,  DT, Unk, Unk, Dbl, Cur},
    /* Ext */ { Ch, WCh, VCh, WVC, Ext, Ext, Ext, Ext, Ext, Ext, Ext, Ext, Ext, Ext, Dat, Tim,  DT, Unk, Unk, Ext, Cur},
    /* Dat */ { Ch, WCh, VCh, WVC, Dat, Dat, Dat, Dat, Dat, Dat, Dat, Dat, Dat, Dat, Dat,  DT,  DT, Unk, Unk, Unk, Unk},
    /* Tim */ { Ch, WCh, VCh, WVC, Tim, Tim, Tim, Tim, Tim, Tim, Tim, Tim, Tim, Tim,  DT, Tim,  DT, Unk, Unk, Unk, Unk},
    /* DT  */ { Ch, WCh, VCh, WVC,  DT,  DT,  DT,  DT,  DT,  DT,  DT,  DT,  DT,  DT,  DT,  DT,  DT, Unk, Unk, Unk, Unk},
    /* Clb */ { Ch, WCh, VCh, WVC, Unk, Unk, Unk, Unk, Unk, Unk, Unk, Unk, Unk, Unk, Unk, Unk, Unk,  Ch, WCh, Unk, Unk},
    /* WCl */ {WCh, WCh, WVC, WVC, Unk, Unk, Unk, Unk, Unk, Unk, Unk, Unk, Unk, Unk, Unk, Unk, Unk, WCh, WCh, Unk, Unk},
    /* Log */ { Ch, WCh, VCh, WVC,  I8, I16, I32, I64,  U8, U16, U32, Sgl, Dbl, Ext, Unk, Unk, Unk, Unk, Unk, Log, Unk},
    /* Cur */ { Ch, WCh, VCh, WVC, Cur, Cur, Cur, Cur, Cur, Cur, Cur, Sgl, Dbl, Ext, Unk, Unk, Unk, Unk, Unk, Unk, Cur},
};

// Position of a type in the table; -1 for the types that combine with nothing.
int ResultTableIndex(TKDRBaseFieldType t) {
  if (t >= bftChar && t <= bftDateTime) return t - bftChar;  // Ch .. DT: 0 .. 16
  switch (t) {
    case bftClob: return 17;
    case bftWideClob: return 18;
    case bftLogical: return 19;
    case bftCurrency: return 20;
    // BLOBs and byte types, for example.
    default: return -1;
  }
}

}  // namespace

// The order of the operands matters, as the table is not symmetric: bftSignedInt8 with
// bftUnsignedInt16 gives bftUnsignedInt16, the other way round bftSignedInt32.
TKDRBaseFieldType GetResultBaseFieldType(TKDRBaseFieldType Left, TKDRBaseFieldType Right, bool DateTimeWins) {
  const int l = ResultTableIndex(Left), r = ResultTableIndex(Right);
  // Must come before the table is read, as -1 is no valid index. Two operands of the same type
  // also give bftUnknown when that type has no row.
  if (l < 0 || r < 0) return bftUnknown;
  if (DateTimeWins) {
    // The table lets text win: bftVarchar with bftDate gives bftVarchar there. With DateTimeWins
    // the result is bftDate, so that a date written as text compares as a date.
    if (IsStringFieldType(Left) && IsDateTimeFieldType(Right)) return Right;
    if (IsDateTimeFieldType(Left) && IsStringFieldType(Right)) return Left;
  }
  return ResultTypes[l][r];
}

// Works out the result on the base types and then goes back to an advanced type.
TKDRAdvancedFieldType GetResultAdvancedFieldType(TKDRAdvancedFieldType Left, TKDRAdvancedFieldType Right,
                                                 bool DateTimeWins) {
  const TKDRBaseFieldType result =
      GetResultBaseFieldType(AdvancedToBaseFieldType(Left), AdvancedToBaseFieldType(Right), DateTimeWins);
  // An operand's own advanced type is kept when its base type is the result, the left one first.
  // Only a result that matches neither side, such as date with time giving date-time, is mapped
  // back from the base type.
  if (result == AdvancedToBaseFieldType(Left)) return Left;
  if (result == AdvancedToBaseFieldType(Right)) return Right;
  return BaseToAdvancedFieldType(result);
}

// ---------------------------------------------------------------------------
// Conversion

namespace {

// 24 * 60 * 60 * 1000.
constexpr int32_t MSecsPerDay = 86'400'000;

// Raised inside the conversion when a pair has no rule (becomes 30052); every
// other failure inside becomes 30051.
struct TNoConversionRule {};

// The type tests here compare ranges, so they depend on the order of the enumeration.
bool IsSignedIntegerType(TKDRBaseFieldType t) { return t >= bftSignedInt8 && t <= bftSignedInt64; }
bool IsUnsignedIntegerType(TKDRBaseFieldType t) { return t >= bftUnsignedInt8 && t <= bftUnsignedInt32; }
bool IsIntegerType(TKDRBaseFieldType t) { return IsSignedIntegerType(t) || IsUnsignedIntegerType(t); }
// bftCurrency is not included, which is why the conversions below name it separately.
bool IsFloatType(TKDRBaseFieldType t) { return t >= bftSingle && t <= bftExtended; }
// CLOB types do not count as text here; ConvertValue refuses them as destinations before any
// conversion starts.
bool IsAnsiTextType(TKDRBaseFieldType t) { return t == bftChar || t == bftVarchar; }
bool IsWideTextType(TKDRBaseFieldType t) { return t == bftWideChar || t == bftWideVarchar; }

template <class T>
T ReadRaw(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The destination value in its stored form, little-endian.
class TOut {
public:
  // The destination type is fixed for the life of the object. The conversion functions read it to
  // choose their rule, and the Put methods to choose the stored width.
  explicit TOut(TKDRBaseFieldType Dest) : FDest(Dest) {}

  TKDRBaseFieldType Dest() const { return FDest; }
  const std::vector<uint8_t>& Bytes() const { return FBytes; }

  // Replaces the earlier content. The stored size is the size of T, so a caller must cast to the
  // destination's exact type first.
  template <class T>
  void Put(T v) {
    FBytes.resize(sizeof v);
    std::memcpy(FBytes.data(), &v, sizeof v);
  }
  // The terminator is part of the stored bytes, so empty text still gives one byte.
  void PutAnsi(plat::AnsiStringView text) {
    FBytes.assign(reinterpret_cast<const uint8_t*>(text.data()),
                  reinterpret_cast<const uint8_t*>(text.data()) + text.size());
    FBytes.push_back(0);
  }
  // Each unit is written low byte first, and the terminator takes two bytes: "ab" becomes six
  // bytes.
  void PutWide(std::u16string_view text) {
    FBytes.clear();
    FBytes.reserve((text.size() + 1) * 2);
    for (char16_t c : text) {
      FBytes.push_back(static_cast<uint8_t>(c));
      FBytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    FBytes.push_back(0);
    FBytes.push_back(0);
  }
  // Text into an ANSI or a wide destination, from UTF-8 made by the platform's
  // formatting routines.
  void PutText(const std::string& utf8) {
    // Every destination that is not wide gets ANSI text, so callers must have checked that the
    // destination is text at all.
    if (IsWideTextType(FDest))
      PutWide(plat::Utf8ToWide(utf8));
    else
      PutAnsi(plat::Utf8ToAnsi(utf8));
  }
  // An integer cut to the destination's width (two's complement wrap).
  void PutInteger(int64_t v) {
    // A number that is too large does not fail: 300 put into bftUnsignedInt8 is stored as 44, and
    // -1 put into bftUnsignedInt16 as 65535.
    switch (FDest) {
      case bftSignedInt8: Put(static_cast<int8_t>(v)); break;
      case bftSignedInt16: Put(static_cast<int16_t>(v)); break;
      case bftSignedInt32: Put(static_cast<int32_t>(v)); break;
      case bftSignedInt64: Put(v); break;
      case bftUnsignedInt8: Put(static_cast<uint8_t>(v)); break;
      case bftUnsignedInt16: Put(static_cast<uint16_t>(v)); break;
      case bftUnsignedInt32: Put(static_cast<uint32_t>(v)); break;
      default: throw TNoConversionRule{};
    }
  }
  // A number into a float or currency destination; a single that cannot hold
  // the value overflows.
  void PutReal(double v) {
    if (FDest == bftSingle) {
      // Only finite numbers can overflow; infinity and NaN exist in a single and pass through. The
      // value 1e39 fails here, as a single ends near 3.4e38.
      if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max())
        throw plat::Exception("Floating point overflow");
      Put(static_cast<float>(v));
    } else if (FDest == bftDouble || FDest == bftExtended || FDest == bftCurrency) {
      Put(v);
    } else {
      throw TNoConversionRule{};
    }
  }
  // True is stored as -1, with all bits set, in 16 bits. Readers test for "not 0".
  void PutLogical(bool v) { Put(static_cast<int16_t>(v ? -1 : 0)); }
  // The day goes into the first four bytes and the milliseconds into the next four, the layout
  // that Convert and CompareValues read.
  void PutDateTime(int32_t Date, int32_t Time) {
    FBytes.resize(8);
    std::memcpy(FBytes.data(), &Date, 4);
    std::memcpy(FBytes.data() + 4, &Time, 4);
  }

private:
  TKDRBaseFieldType FDest;
  // Holds the result until ConvertValue copies it, so a conversion that throws leaves no engine
  // memory behind.
  std::vector<uint8_t> FBytes;
};

// Truncation toward zero into a 64-bit integer; a value outside its range (or
// not a number) cannot be truncated.
int64_t Trunc64(double v) {
  // Casting a double outside the range is undefined, hence the test before it. Written as a
  // negated "inside" test it catches NaN too, since comparisons with NaN are false. The upper
  // bound is strict because 2^63 is itself a double but no longer fits.
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0))
    throw plat::Exception("Invalid floating point operation");
  return static_cast<int64_t>(v);
}

// --- from text --------------------------------------------------------------

// A text source: ANSI (bftChar, bftVarchar, bftClob) or wide.
struct TTextSource {
  // Tells which of the two strings below is filled; the other stays empty.
  bool Wide = false;
  bool Clob = false;  // bftClob or bftWideClob: the fixed date forms are not tried
  plat::AnsiString Ansi;
  std::u16string WideText;

  // The number and date parsers take UTF-8, so both kinds of text meet here.
  std::string Utf8() const { return Wide ? plat::WideToUtf8(WideText) : plat::AnsiToUtf8(Ansi); }
};

// The branches are tried in order and the first that fits the destination decides. A parser that
// rejects the text throws, which ConvertValue turns into error 30051.
void ConvertText(const TTextSource& s, TOut& out) {
  const TKDRBaseFieldType dest = out.Dest();
  if (IsAnsiTextType(dest)) {
    // Text that is already ANSI is passed on as it is; only wide text goes through the character
    // set conversion.
    out.PutAnsi(s.Wide ? plat::WideToAnsi(s.WideText) : s.Ansi);
  } else if (IsWideTextType(dest)) {
    out.PutWide(s.Wide ? s.WideText : plat::AnsiToWide(s.Ansi));
  } else if (dest == bftSignedInt64 && !s.Clob) {
    // Only plain text uses the 64-bit parser; a CLOB with the same destination goes on to the next
    // branch.
    out.PutInteger(plat::StrToInt64(s.Utf8()));
  } else if (IsIntegerType(dest)) {
    // The parsed number is then cut to the destination's width, so "300" for bftUnsignedInt8 gives
    // 44 and no error.
    out.PutInteger(plat::StrToInt(s.Utf8()));
  } else if (IsFloatType(dest)) {
    // The decimal separator is "." whatever the locale says.
    out.PutReal(plat::StrToFloat(s.Utf8(), '.'));
  } else if (dest == bftCurrency) {
    // The text becomes a currency value first and is stored as a double after that.
    out.PutReal(plat::StrToCurr(s.Utf8()).ToDouble());
  } else if (dest == bftLogical) {
    // Only the letters of "TRUE" matter, and no other letter of either
    // character set upper-cases to one of them.
    std::string upper = s.Utf8();
    // Only a to z are changed, so the result does not depend on the locale.
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // All other text is false and raises no error, for example "yes", "-1" or " TRUE" with a
    // leading space.
    out.PutLogical(upper == "1" || upper == "TRUE");
  } else if (dest == bftDate || dest == bftTime || dest == bftDateTime) {
    // ANSI text tries the engine's fixed forms first; wide text and CLOBs use
    // the locale's formats only.
    const bool fixedForms = !s.Wide && !s.Clob;
    plat::TDateTime dt = 0;
    if (dest == bftDate) {
      // A full timestamp is accepted for a date as well. The locale's parser runs only after both
      // fixed forms have failed.
      if (!(fixedForms && (TryParseKDRTimestamp(s.Ansi, dt) || TryParseKDRDate(s.Ansi, dt))))
        dt = plat::StrToDate(s.Utf8());
      out.Put(DateTimeToKDRDate(dt));
    } else if (dest == bftTime) {
      // Only the fixed time form is tried here; a timestamp in the text is left to the locale's
      // parser.
      if (!(fixedForms && TryParseKDRTime(s.Ansi, dt))) dt = plat::StrToTime(s.Utf8());
      out.Put(DateTimeToKDRTime(dt));
    } else {
      // The same two forms as for a date, so text with a date alone is accepted as a date-time.
      if (!(fixedForms && (TryParseKDRTimestamp(s.Ansi, dt) || TryParseKDRDate(s.Ansi, dt))))
        dt = plat::StrToDateTime(s.Utf8());
      const TKDRDateTime v = DateTimeToKDRDateTime(dt);
      out.PutDateTime(v.Date, v.Time);
    }
  } else if (dest == bftBlob && !s.Clob) {
    // The text as it is, with its terminator.
    if (s.Wide)
      out.PutWide(s.WideText);
    else
      out.PutAnsi(s.Ansi);
  } else {
    // A CLOB bound for a BLOB ends here, since the branch above excludes CLOBs.
    throw TNoConversionRule{};
  }
}

// ANSI text at p: up to the terminator, or at most Limit bytes when Limit >= 0.
plat::AnsiString AnsiAt(const void* p, int64_t Limit) {
  const auto* c = static_cast<const char*>(p);
  // With a limit the scan stops there, so the buffer needs no terminator; without one it must have
  // it.
  const size_t n = Limit >= 0 ? strnlen(c, static_cast<size_t>(Limit)) : std::strlen(c);
  return plat::AnsiFromBytes(c, n);
}

// Wide text at p: up to the terminator, or at most Limit units when Limit >= 0.
std::u16string WideAt(const void* p, int64_t Limit) {
  const auto* b = static_cast<const uint8_t*>(p);
  std::u16string text;
  // The limit counts units of two bytes. The 64-bit index keeps 2 * i from overflowing for any
  // 32-bit size.
  for (int64_t i = 0; Limit < 0 || i < Limit; ++i) {
    const char16_t c = static_cast<char16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

// --- from numbers, dates and truth values --------------------------------------

void ConvertInteger(int64_t v, TOut& out) {
  // Unsigned sources arrive already widened to 64 bits, so 4000000000 is still positive here and
  // turns into the right text or float.
  const TKDRBaseFieldType dest = out.Dest();
  // For dates and times the number is taken as it is, cut to 32 bits: as a day, or as
  // milliseconds. A date-time gets the day and midnight, so 5 becomes day 5 at time 0.
  if (IsStringFieldType(dest))
    out.PutText(std::to_string(v));
  else if (IsIntegerType(dest))
    out.PutInteger(v);
  else if (IsFloatType(dest) || dest == bftCurrency)
    out.PutReal(static_cast<double>(v));
  else if (dest == bftDate || dest == bftTime)
    out.Put(static_cast<int32_t>(v));
  else if (dest == bftDateTime)
    out.PutDateTime(static_cast<int32_t>(v), 0);
  else if (dest == bftLogical)
    out.PutLogical(v != 0);
  else
    throw TNoConversionRule{};
}

// All whole-number results go through Trunc64, so a NaN or a value beyond 64 bits fails for them.
// As a truth value a NaN is true, since it is not equal to 0.
void ConvertFloat(double v, TOut& out) {
  const TKDRBaseFieldType dest = out.Dest();
  if (IsStringFieldType(dest)) {
    out.PutText(plat::FloatToStr(v));
  } else if (IsIntegerType(dest)) {
    // Cuts toward zero, then to the destination's width: 2.9 gives 2 and -2.9 gives -2.
    out.PutInteger(Trunc64(v));
  } else if (IsFloatType(dest) || dest == bftCurrency) {
    out.PutReal(v);
  } else if (dest == bftDate) {
    out.Put(static_cast<int32_t>(Trunc64(v)));
  } else if (dest == bftTime) {
    // The number counts milliseconds and whole days are dropped: 86400001.5 gives 1.
    out.Put(static_cast<int32_t>(Trunc64(v) % MSecsPerDay));
  } else if (dest == bftDateTime) {
    // The whole part is the day and the rest a share of a day: 1.25 gives day 1 and 0.25 *
    // 86400000 = 21600000 milliseconds, which is six o'clock.
    const int64_t day = Trunc64(v);
    const double fraction = v - static_cast<double>(day);
    out.PutDateTime(static_cast<int32_t>(day), static_cast<int32_t>(Trunc64(fraction * MSecsPerDay)));
  } else if (dest == bftLogical) {
    out.PutLogical(v != 0);
  } else {
    throw TNoConversionRule{};
  }
}

// KDREmptyDate stands for "no date": it becomes empty text and the truth value false. Number
// destinations get the stored day number without such a check.
void ConvertDate(int32_t day, TOut& out) {
  const TKDRBaseFieldType dest = out.Dest();
  if (IsStringFieldType(dest))
    out.PutText(day == KDREmptyDate ? std::string() : plat::DateToStr(KDRDateToDateTime(day)));
  else if (IsIntegerType(dest))
    out.PutInteger(day);
  else if (IsFloatType(dest) || dest == bftCurrency)
    out.PutReal(day);
  else if (dest == bftTime)
    out.Put(static_cast<int32_t>(day % MSecsPerDay));
  else if (dest == bftDateTime)
    out.PutDateTime(day, 0);
  else if (dest == bftLogical)
    out.PutLogical(day != KDREmptyDate);
  else
    throw TNoConversionRule{};
}

// A time of 0 counts as empty, so midnight becomes empty text and false. In a date-time the day is
// set to KDREmptyDate, which ConvertDateTime recognizes as missing.
void ConvertTime(int32_t ms, TOut& out) {
  const TKDRBaseFieldType dest = out.Dest();
  if (IsStringFieldType(dest))
    out.PutText(ms == 0 ? std::string() : plat::TimeToStr(KDRTimeToDateTime(ms)));
  else if (IsIntegerType(dest))
    out.PutInteger(ms);
  else if (IsFloatType(dest) || dest == bftCurrency)
    out.PutReal(ms);
  else if (dest == bftDate)
    out.Put(ms);
  else if (dest == bftDateTime)
    out.PutDateTime(KDREmptyDate, ms);
  else if (dest == bftLogical)
    out.PutLogical(ms != 0);
  else
    throw TNoConversionRule{};
}

// An integer or date destination gets the day and a time destination the milliseconds; the other
// half is dropped.
void ConvertDateTime(const TKDRDateTime& v, TOut& out) {
  const TKDRBaseFieldType dest = out.Dest();
  // Both halves must be empty. Midnight on a real day is not empty, nor is a time without a day.
  const bool empty = v.Date == KDREmptyDate && v.Time == 0;
  // The day plus the time as a share of a day: day 2 with 21600000 milliseconds gives 2.25. A
  // missing day counts as 0, so that a time alone gives only its share, whatever number marks the
  // empty date.
  const double days = (v.Date == KDREmptyDate ? 0.0 : static_cast<double>(v.Date)) +
                      static_cast<double>(v.Time) / MSecsPerDay;
  if (IsStringFieldType(dest))
    out.PutText(empty ? std::string() : plat::DateTimeToStr(KDRDateTimeToDateTime(v)));
  else if (IsIntegerType(dest))
    out.PutInteger(v.Date);
  else if (IsFloatType(dest))
    out.PutReal(days);
  else if (dest == bftCurrency)
    out.PutReal(plat::DoubleToCurrency(days).ToDouble());
  else if (dest == bftDate)
    out.Put(v.Date);
  else if (dest == bftTime)
    out.Put(v.Time);
  else if (dest == bftLogical)
    out.PutLogical(!empty);
  else
    throw TNoConversionRule{};
}

// Numbers get 1 for true although true is stored as -1. A logical destination gets the stored
// value unchanged, so a 5 stays 5. Dates and currency have no rule, just as the result table has
// no common type for them.
void ConvertLogical(int16_t raw, TOut& out) {
  const TKDRBaseFieldType dest = out.Dest();
  const bool v = raw != 0;
  if (IsStringFieldType(dest))
    out.PutText(v ? "True" : "False");
  else if (IsIntegerType(dest))
    out.PutInteger(v ? 1 : 0);
  else if (IsFloatType(dest))
    out.PutReal(v ? 1 : 0);
  else if (dest == bftLogical)
    out.Put(raw);
  else
    throw TNoConversionRule{};
}

// Differs from ConvertFloat in two points: text is made by the currency formatter, and dates and
// times have no rule.
void ConvertCurrency(double v, TOut& out) {
  const TKDRBaseFieldType dest = out.Dest();
  if (IsStringFieldType(dest))
    out.PutText(plat::CurrToStr(plat::DoubleToCurrency(v)));
  else if (IsIntegerType(dest))
    out.PutInteger(Trunc64(v));
  else if (IsFloatType(dest) || dest == bftCurrency)
    out.PutReal(v);
  else if (dest == bftLogical)
    out.PutLogical(v != 0);
  else
    throw TNoConversionRule{};
}

// Reads the source by its type and hands it to the function for its group. SourceSize matters only
// for text and is given in bytes. For plain text 0 means empty and a negative size means up to the
// terminator; for CLOBs 0 also means up to the terminator.
void Convert(const void* Source, int32_t SourceSize, TKDRBaseFieldType SourceType, TOut& out) {
  switch (SourceType) {
    case bftChar:
    case bftVarchar: {
      TTextSource s;
      s.Ansi = AnsiAt(Source, SourceSize);
      ConvertText(s, out);
      return;
    }
    case bftWideChar:
    case bftWideVarchar: {
      TTextSource s;
      s.Wide = true;
      // Bytes become units and an odd last byte is dropped: 7 bytes give 3 units.
      s.WideText = WideAt(Source, SourceSize >= 0 ? SourceSize / 2 : -1);
      ConvertText(s, out);
      return;
    }
    case bftClob: {
      TTextSource s;
      s.Clob = true;
      // With a size all of its bytes are taken, with no search for a terminator.
      s.Ansi = SourceSize > 0 ? plat::AnsiFromBytes(Source, static_cast<size_t>(SourceSize)) : AnsiAt(Source, -1);
      ConvertText(s, out);
      return;
    }
    case bftWideClob: {
      TTextSource s;
      s.Clob = true;
      s.Wide = true;
      // Unlike the ANSI CLOB, a wide one ends at the first zero unit even when a size is given.
      s.WideText = WideAt(Source, SourceSize > 0 ? SourceSize / 2 : -1);
      ConvertText(s, out);
      return;
    }
    // Each integer is read in its own type before it is widened, which keeps the sign of signed
    // values and makes unsigned ones positive.
    case bftSignedInt8: ConvertInteger(ReadRaw<int8_t>(Source), out); return;
    case bftSignedInt16: ConvertInteger(ReadRaw<int16_t>(Source), out); return;
    case bftSignedInt32: ConvertInteger(ReadRaw<int32_t>(Source), out); return;
    case bftSignedInt64: ConvertInteger(ReadRaw<int64_t>(Source), out); return;
    case bftUnsignedInt8: ConvertInteger(ReadRaw<uint8_t>(Source), out); return;
    case bftUnsignedInt16: ConvertInteger(ReadRaw<uint16_t>(Source), out); return;
    case bftUnsignedInt32: ConvertInteger(ReadRaw<uint32_t>(Source), out); return;
    // Widening a single to a double is exact, so one function serves all float types.
    case bftSingle: ConvertFloat(ReadRaw<float>(Source), out); return;
    case bftDouble:
    case bftExtended: ConvertFloat(ReadRaw<double>(Source), out); return;
    case bftDate: ConvertDate(ReadRaw<int32_t>(Source), out); return;
    case bftTime: ConvertTime(ReadRaw<int32_t>(Source), out); return;
    case bftDateTime: ConvertDateTime({ReadRaw<int32_t>(Source), ReadRaw<int32_t>(static_cast<const uint8_t*>(Source) + 4)}, out); return;
    case bftLogical: ConvertLogical(ReadRaw<int16_t>(Source), out); return;
    case bftCurrency: ConvertCurrency(ReadRaw<double>(Source), out); return;
    default: throw TNoConversionRule{};  // BLOB, bytes, unknown and BFile sources
  }
}

}  // namespace

// Returns a new block from KDRMemoryManager that the caller must free. A pair without a rule
// raises 30052; any other failure, such as text that does not parse or a lack of memory, raises
// 30051 in place of its own message. DestSize is written only on success.
uint8_t* ConvertValue(const void* Source, int32_t SourceSize, TKDRBaseFieldType SourceType,
                      TKDRBaseFieldType DestType, int32_t& DestSize) {
  // Declared outside the try block so that the handler below can see it.
  uint8_t* buffer = nullptr;
  try {
    switch (DestType) {
      case bftClob:
      case bftWideClob:
      case bftBytes:
      case bftVarBytes:
      case bftUnknown:
      case bftBFile:
        throw TNoConversionRule{};
      default:
        // Also refuses numbers beyond the last type handled here.
        if (DestType > bftBFile) throw TNoConversionRule{};
        break;
    }
    // The value is finished in TOut before memory is requested, so a failed conversion has nothing
    // to free. The size is never 0, because even empty text has its terminator.
    TOut out(DestType);
    Convert(Source, SourceSize, SourceType, out);
    const int32_t size = static_cast<int32_t>(out.Bytes().size());
    buffer = static_cast<uint8_t*>(KDRMemoryManager->GetMem(size));
    std::memcpy(buffer, out.Bytes().data(), static_cast<size_t>(size));
    // For text the size includes the terminator.
    DestSize = size;
    return buffer;
  } catch (const TNoConversionRule&) {
    // This exception is thrown only before GetMem is called, so there is no buffer to free.
    throw EKDRException(30052, "Cannot cast from '%s' to '%s'",
                        {GetBaseFieldTypeName(SourceType), GetBaseFieldTypeName(DestType)});
  } catch (...) {
    // Still null when the conversion or GetMem itself failed.
    if (buffer) KDRMemoryManager->FreeMem(buffer);
    throw EKDRException(30051, "Cannot cast from '%s' to '%s'",
                        {GetBaseFieldTypeName(SourceType), GetBaseFieldTypeName(DestType)});
  }
}

// For callers that can do without the size, such as ConvertedSide in the comparison: a fixed type
// implies it and text carries its terminator.
uint8_t* ConvertValue(const void* Source, int32_t SourceSize, TKDRBaseFieldType SourceType,
                      TKDRBaseFieldType DestType) {
  int32_t size;
  return ConvertValue(Source, SourceSize, SourceType, DestType, size);
}

}  // namespace kdr
