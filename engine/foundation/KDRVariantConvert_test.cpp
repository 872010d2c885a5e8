/*
 * Runs the conversion rules against tables of raw bytes: a row names a source value, the two types
 * and either the expected bytes or the native error code. Small builders put values into their
 * stored form, RunCases hands the rows to Convert, and Convert calls ConvertValue, copies the
 * result out, frees the buffer and turns an engine exception into a code and message. Results are
 * compared as bytes, so width, sign extension, terminators and rounding all count. The expected
 * date and time texts hold only under a locale with M/d/yyyy dates and a 12-hour clock.
 */
#include "engine/foundation/KDRVariantConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "platform/AnsiText.h"

namespace kdr {
namespace {

using Bytes = std::vector<uint8_t>;

// Takes the value's bytes as they lie in memory, so the result has the machine's own byte order
// and exactly sizeof(T) bytes. T must be a plain type that can be copied with memcpy.
template <class T>
Bytes Raw(T v) {
  Bytes b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}
// The parameter type fixes the width: I8(-1) is the single byte FF, I32(-1) is four of them. As
// vectors compare by length too, a conversion that yields the right number in the wrong width
// fails its row.
Bytes I8(int8_t v) { return Raw(v); }
Bytes I16(int16_t v) { return Raw(v); }
Bytes I32(int32_t v) { return Raw(v); }
Bytes I64(int64_t v) { return Raw(v); }
Bytes U8(uint8_t v) { return Raw(v); }
Bytes U16(uint16_t v) { return Raw(v); }
Bytes U32(uint32_t v) { return Raw(v); }
Bytes Sgl(float v) { return Raw(v); }
// Also used for bftExtended and bftCurrency: the rows expect both to be stored as the eight bytes
// of a double.
Bytes Dbl(double v) { return Raw(v); }
// A logical is two bytes, with true as -1 (FF FF) and false as 0. Rows that need another non-zero
// value, such as 5, build it with Raw<int16_t> instead.
Bytes Log(bool v) { return Raw(static_cast<int16_t>(v ? -1 : 0)); }
// Day number first, then the milliseconds of the day, eight bytes together. DT(2, 64800000) is day
// 2 at 18:00, since 64800000 of 86400000 milliseconds is 0.75 of a day.
Bytes DT(int32_t day, int32_t ms) {
  Bytes b = I32(day), t = I32(ms);
  b.insert(b.end(), t.begin(), t.end());
  return b;
}
// Text in its stored form: ANSI (UTF-8 literal converted to the code page) or UTF-16.
Bytes A(const std::string& utf8) {
  const plat::AnsiString a = plat::Utf8ToAnsi(utf8);
  Bytes b(reinterpret_cast<const uint8_t*>(a.data()), reinterpret_cast<const uint8_t*>(a.data()) + a.size());
  // The terminator belongs to the stored form, so A("abc") has four bytes and A("") has one. CLOB
  // rows that pass a size count the text alone, without this byte.
  b.push_back(0);
  return b;
}
// Writes each UTF-16 code unit low byte first and ends with a two-byte terminator: u"x" becomes 78
// 00 00 00. A CLOB row's size for such text is therefore twice its number of code units.
Bytes W(const std::u16string& text) {
  Bytes b;
  for (char16_t c : text) {
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(static_cast<uint8_t>(c >> 8));
  }
  b.push_back(0);
  b.push_back(0);
  return b;
}

// Smallest 32-bit value, the mark for "no date". It is built by subtraction because 2147483648
// does not fit an int, so a plain -2147483648 would have a wider type. Day 0 is not empty: the
// rows for logical results expect true for day 0 and false for this value.
constexpr int32_t EmptyDate = -2147483647 - 1;

// Outcome of one conversion. Data is filled only on success and Message only on failure, so Code
// has to be looked at first.
struct Result {
  int32_t Code = 0;  // 0: converted
  Bytes Data;
  std::string Message;
};

// Runs one conversion and reports a failure as data, so that a table can expect it. Only
// EKDRException is caught; an exception of another kind leaves the function and fails the whole
// test. The default size of -1 means unknown, in which case a text source has to carry its
// terminator.
Result Convert(const Bytes& source, TKDRBaseFieldType from, TKDRBaseFieldType to, int32_t sourceSize = -1) {
  Result r;
  try {
    // Starts at a value that is no valid size, so a DestSize that was not written cannot pass for
    // a correct one.
    int32_t size = -7;
    uint8_t* p = ConvertValue(source.data(), sourceSize, from, to, size);
    // The bytes have to be copied before the FreeMem below, because the buffer belongs to this
    // caller and is gone after it.
    r.Data.assign(p, p + size);
    // The size recorded by the memory manager has to agree with DestSize, so a buffer that is
    // larger than the value it reports also fails.
    EXPECT_EQ(KDRMemoryManager->GetMemoryBufferSize(p), size);
    KDRMemoryManager->FreeMem(p);
  } catch (const EKDRException& e) {
    r.Code = e.NativeError;
    r.Message = e.what();
  }
  return r;
}

// One table row. The members are filled in order and the trailing ones may be left out, so a short
// row expects success with an unknown source size. A row that needs sourceSize must spell out the
// code before it, even when that is 0; a row expecting an error gives {} for the bytes.
struct Case {
  Bytes source;
  TKDRBaseFieldType from, to;
  Bytes expected;      // when code is 0
  int32_t code = 0;
  int32_t sourceSize = -1;
};

// Uses EXPECT and not ASSERT, so one bad row does not hide those after it. The message carries the
// row's index and type names, as the tables have no other labels.
void RunCases(const std::vector<Case>& cases) {
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const Result r = Convert(c.source, c.from, c.to, c.sourceSize);
    EXPECT_EQ(r.Code, c.code) << "case " << i << ": " << GetBaseFieldTypeName(c.from) << " -> "
                              << GetBaseFieldTypeName(c.to) << " " << r.Message;
    // Bytes are compared only if success was both expected and reached. In the other cases the
    // code check above has already decided the row.
    if (c.code == 0 && r.Code == 0) {
      EXPECT_EQ(r.Data, c.expected) << "case " << i << ": " << GetBaseFieldTypeName(c.from) << " -> "
                                    << GetBaseFieldTypeName(c.to);
    }
  }
}

// ---------------------------------------------------------------------------

TEST(GetResultBaseFieldType, TableCellsAndOrder) {
  struct C {
    TKDRBaseFieldType l, r;
    bool dateTimeWins;
    TKDRBaseFieldType expected;
  };
  // The order of the operands matters, so several pairs appear both ways round. A signed 8-bit
  // left with an unsigned 16-bit right gives unsigned 16, while the swapped pair gives signed 32.
  // Between currency and a floating type the right operand's type is the result. Two CLOBs combine
  // into a character type and not into a CLOB.
  const C cases[] = {
      {bftSignedInt8, bftUnsignedInt8, false, bftSignedInt16},
      {bftUnsignedInt8, bftSignedInt8, false, bftSignedInt16},
      {bftSignedInt8, bftUnsignedInt16, false, bftUnsignedInt16},
      {bftUnsignedInt16, bftSignedInt8, false, bftSignedInt32},
      {bftSignedInt16, bftUnsignedInt32, false, bftUnsignedInt32},
      {bftUnsignedInt32, bftSignedInt16, false, bftSignedInt64},
      {bftDouble, bftCurrency, false, bftCurrency},
      {bftCurrency, bftDouble, false, bftDouble},
      {bftCurrency, bftSingle, false, bftSingle},
      {bftVarchar, bftDate, false, bftVarchar},
      {bftVarchar, bftDate, true, bftDate},
      {bftDateTime, bftWideChar, true, bftDateTime},
      {bftTime, bftChar, false, bftChar},
      {bftDate, bftTime, false, bftDateTime},
      {bftClob, bftClob, false, bftChar},
      {bftWideClob, bftClob, false, bftWideChar},
      {bftWideClob, bftVarchar, false, bftWideVarchar},
      {bftClob, bftSignedInt32, false, bftUnknown},
      {bftLogical, bftDate, false, bftUnknown},
      {bftLogical, bftSignedInt32, false, bftSignedInt32},
      {bftSignedInt8, bftLogical, false, bftSignedInt8},
      {bftBlob, bftBlob, false, bftUnknown},
      {bftBytes, bftBytes, false, bftUnknown},
      {bftVarchar, bftVarBytes, false, bftUnknown},
      {bftUnknown, bftSignedInt32, false, bftUnknown},
      {bftBFile, bftVarchar, true, bftUnknown},
  };
  for (const C& c : cases)
    EXPECT_EQ(GetResultBaseFieldType(c.l, c.r, c.dateTimeWins), c.expected)
        << GetBaseFieldTypeName(c.l) << ", " << GetBaseFieldTypeName(c.r) << ", " << c.dateTimeWins;
  // DateTimeWins changes exactly the string/date cells.
  for (int l = bftChar; l <= bftCurrency; ++l)
    for (int r = bftChar; r <= bftCurrency; ++r) {
      const auto L = static_cast<TKDRBaseFieldType>(l), R = static_cast<TKDRBaseFieldType>(r);
      // True for a string paired with a date or time in either order; two strings or two dates
      // give false.
      const bool changes = (IsStringFieldType(L) && IsDateTimeFieldType(R)) || (IsDateTimeFieldType(L) && IsStringFieldType(R));
      // Compares "did the result change" with "should it change", so it catches a mixed pair that
      // ignores the flag as well as another pair that reacts to it.
      EXPECT_EQ(GetResultBaseFieldType(L, R, true) != GetResultBaseFieldType(L, R, false), changes) << l << " " << r;
    }
}

TEST(GetResultAdvancedFieldType, KeepsTheOperandsAdvancedType) {
  // Auto-increment and integer share a base type, so whichever stands on the left is kept, as this
  // row and the next show. In the third row the base result is 32 bits, which is not the
  // smallint's own type, so the right operand's type is taken.
  EXPECT_EQ(GetResultAdvancedFieldType(aftAutoInc, aftInteger, false), aftAutoInc);
  EXPECT_EQ(GetResultAdvancedFieldType(aftInteger, aftAutoInc, false), aftInteger);
  EXPECT_EQ(GetResultAdvancedFieldType(aftSmallint, aftAutoInc, false), aftAutoInc);
  EXPECT_EQ(GetResultAdvancedFieldType(aftShortint, aftByte, false), aftSmallint);  // base result of neither
  EXPECT_EQ(GetResultAdvancedFieldType(aftMemo, aftDate, false), aftUnknown);
}

TEST(ConvertValue, FromText) {
  // Integer text is parsed as signed 32 bits unless the destination is the 64-bit type. Hence
  // 3000000000 fails for an unsigned 32-bit destination although it would fit there. Narrower
  // types keep the low bits: 300 is 12C in hex, and its low byte 2C is 44. Text to logical does
  // not fail here: "yes" and " true", with its leading space, simply give false. A BLOB receives
  // the text together with its terminator.
  RunCases({
      {A("abc"), bftVarchar, bftChar, A("abc")},
      {A("caf\u00e9"), bftVarchar, bftWideVarchar, W(u"caf\u00e9")},
      {W(u"caf\u00e9 \u0416"), bftWideChar, bftVarchar, A("caf\u00e9 ?")},
      {W(u"x"), bftWideVarchar, bftWideChar, W(u"x")},
      {A("-42"), bftVarchar, bftSignedInt32, I32(-42)},
      {A("  17"), bftVarchar, bftSignedInt32, I32(17)},
      {A("$FF"), bftVarchar, bftSignedInt32, I32(255)},
      {A("300"), bftVarchar, bftSignedInt8, I8(44)},            // parsed as 32 bits, then cut
      {A("-1"), bftVarchar, bftUnsignedInt16, U16(65535)},
      {A("3000000000"), bftVarchar, bftSignedInt32, {}, 30051},  // beyond 32 bits
      {A("3000000000"), bftVarchar, bftUnsignedInt32, {}, 30051},
      {A("3000000000"), bftVarchar, bftSignedInt64, I64(3000000000LL)},
      {A("9223372036854775808"), bftVarchar, bftSignedInt64, {}, 30051},
      {A("12a"), bftVarchar, bftSignedInt32, {}, 30051},
      {A(""), bftVarchar, bftSignedInt32, {}, 30051},
      {W(u"123"), bftWideVarchar, bftUnsignedInt8, U8(123)},
      {A("1.5"), bftVarchar, bftDouble, Dbl(1.5)},
      {A(" -2.5e3 "), bftVarchar, bftExtended, Dbl(-2500)},
      {A("1,5"), bftVarchar, bftDouble, {}, 30051},
      {A("abc"), bftVarchar, bftDouble, {}, 30051},
      {A("1e400"), bftVarchar, bftDouble, {}, 30051},
      {A("1e39"), bftVarchar, bftSingle, {}, 30051},
      {A("0.25"), bftVarchar, bftSingle, Sgl(0.25f)},
      {W(u"0.125"), bftWideVarchar, bftDouble, Dbl(0.125)},
      {A("12.34"), bftVarchar, bftCurrency, Dbl(12.34)},
      {A("1.23456"), bftVarchar, bftCurrency, Dbl(1.2346)},
      {A("money"), bftVarchar, bftCurrency, {}, 30051},
      {A("1"), bftVarchar, bftLogical, Log(true)},
      {A("TRUE"), bftVarchar, bftLogical, Log(true)},
      {A("tRuE"), bftVarchar, bftLogical, Log(true)},
      {W(u"true"), bftWideVarchar, bftLogical, Log(true)},
      {A("yes"), bftVarchar, bftLogical, Log(false)},
      {A(" true"), bftVarchar, bftLogical, Log(false)},
      {A("ab"), bftVarchar, bftBlob, A("ab")},
      {W(u"ab"), bftWideVarchar, bftBlob, W(u"ab")},
  });
}

TEST(ConvertValue, TextToDatesAndTimes) {
  // Day numbers count from 1 January of year 1 as day 1, which makes 1 March 2024 day 738946. A
  // date text put into a date and time gets time 0, and a date and time text put into a date loses
  // its time. 18:00 is 18 * 3600 * 1000 = 64800000 milliseconds.
  RunCases({
      // ANSI text: the engine's fixed forms first, whatever the locale says.
      {A("2024-03-01"), bftVarchar, bftDate, I32(738946)},
      {A("2024-03-01 18:00:00"), bftVarchar, bftDate, I32(738946)},
      {A("3/1/2024"), bftVarchar, bftDate, I32(738946)},
      {A("2024-13-01"), bftVarchar, bftDate, {}, 30051},
      {A("someday"), bftVarchar, bftDate, {}, 30051},
      // Wide text: the locale's short date (M/d/yyyy) only.
      {W(u"3/1/2024"), bftWideVarchar, bftDate, I32(738946)},
      {W(u"2024-03-01"), bftWideVarchar, bftDate, {}, 30051},
      {A("18:30:15"), bftVarchar, bftTime, I32((18 * 3600 + 30 * 60 + 15) * 1000)},
      {A("6:30:15 PM"), bftVarchar, bftTime, I32((18 * 3600 + 30 * 60 + 15) * 1000)},
      {W(u"18:30:15"), bftWideChar, bftTime, I32((18 * 3600 + 30 * 60 + 15) * 1000)},
      {A("25:00:00"), bftVarchar, bftTime, {}, 30051},
      {A("2024-03-01 18:00:00"), bftVarchar, bftDateTime, DT(738946, 64800000)},
      {A("2024-03-01"), bftVarchar, bftDateTime, DT(738946, 0)},
      {A("3/1/2024 6:00:00 PM"), bftVarchar, bftDateTime, DT(738946, 64800000)},
      {W(u"2024-03-01 18:00:00"), bftWideVarchar, bftDateTime, {}, 30051},
  });
}

TEST(ConvertValue, FromIntegers) {
  // Narrowing keeps the low bits and reports no error: 200 as a signed byte is 200 - 256 = -56,
  // and 2^40 + 5 cut to 32 bits is 5. Widening follows the sign of the source type, not that of
  // the destination. An integer becomes a date as its day number and a time as its milliseconds;
  // put into a date and time it is the day, with time 0.
  RunCases({
      {I32(-123), bftSignedInt32, bftVarchar, A("-123")},
      {U32(4000000000u), bftUnsignedInt32, bftWideVarchar, W(u"4000000000")},
      {I64(-9223372036854775807LL - 1), bftSignedInt64, bftChar, A("-9223372036854775808")},
      {I16(300), bftSignedInt16, bftSignedInt8, I8(44)},
      {I8(-1), bftSignedInt8, bftUnsignedInt16, U16(65535)},
      {U8(200), bftUnsignedInt8, bftSignedInt8, I8(-56)},
      {U16(65535), bftUnsignedInt16, bftSignedInt64, I64(65535)},  // zero-extended
      {I16(-2), bftSignedInt16, bftUnsignedInt32, U32(4294967294u)},  // sign-extended
      {I64(1LL << 40 | 5), bftSignedInt64, bftSignedInt32, I32(5)},
      {I32(7), bftSignedInt32, bftDouble, Dbl(7)},
      {I32(7), bftSignedInt32, bftSingle, Sgl(7)},
      {I32(-7), bftSignedInt32, bftCurrency, Dbl(-7)},
      {I32(738946), bftSignedInt32, bftDate, I32(738946)},
      {I64(1LL << 33 | 9), bftSignedInt64, bftTime, I32(9)},
      {I32(738946), bftSignedInt32, bftDateTime, DT(738946, 0)},
      {I32(0), bftSignedInt32, bftLogical, Log(false)},
      {U8(3), bftUnsignedInt8, bftLogical, Log(true)},
      {I32(1), bftSignedInt32, bftBlob, {}, 30052},
  });
}

TEST(ConvertValue, FromFloats) {
  // Not a number has no integer value, so its row expects the error and not some arbitrary result.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Fractions are cut toward zero, so -2.7 gives -2 and -3.5 gives day -3. For 1e10 the low 32
  // bits remain: 10000000000 - 2 * 4294967296 = 1410065408. A time keeps the remainder within a
  // day, so two days plus 5 milliseconds give 5. In a date and time the fraction is the time of
  // day: 0.75 * 86400000 = 64800000. Text has at most 15 significant digits.
  RunCases({
      {Dbl(1.5), bftDouble, bftVarchar, A("1.5")},
      {Dbl(-0.0001), bftDouble, bftVarchar, A("-0.0001")},
      {Dbl(1e20), bftDouble, bftWideVarchar, W(u"1E20")},
      {Dbl(1.0 / 3), bftExtended, bftVarchar, A("0.333333333333333")},
      {Sgl(0.5f), bftSingle, bftVarchar, A("0.5")},
      {Dbl(-2.7), bftDouble, bftSignedInt32, I32(-2)},
      {Dbl(2.7), bftDouble, bftUnsignedInt8, U8(2)},
      {Dbl(1e10), bftDouble, bftSignedInt32, I32(1410065408)},  // truncated to 64 bits, then cut
      {Dbl(1e20), bftDouble, bftSignedInt32, {}, 30051},        // beyond the truncation's range
      {Dbl(nan), bftDouble, bftSignedInt64, {}, 30051},
      {Dbl(1e300), bftDouble, bftSingle, {}, 30051},
      {Dbl(0.1), bftDouble, bftSingle, Sgl(0.1f)},
      {Sgl(0.5f), bftSingle, bftExtended, Dbl(0.5)},
      {Dbl(1.25), bftDouble, bftCurrency, Dbl(1.25)},
      {Dbl(738946.9), bftDouble, bftDate, I32(738946)},
      {Dbl(-3.5), bftDouble, bftDate, I32(-3)},
      {Dbl(86400000.0 * 2 + 5), bftDouble, bftTime, I32(5)},
      {Dbl(2.75), bftDouble, bftDateTime, DT(2, 64800000)},
      {Dbl(0), bftDouble, bftLogical, Log(false)},
      {Dbl(-0.5), bftDouble, bftLogical, Log(true)},
      {Dbl(1), bftDouble, bftBlob, {}, 30052},
  });
}

TEST(ConvertValue, FromDatesAndTimes) {
  // A date turned into a time is reduced to one day: 90000001 - 86400000 = 3600001. A time turned
  // into a date and time leaves the day empty, and an empty day counts as 0 in a number, so noon
  // alone is 0.5. Time 0 gives empty text and false. A date and time is false when its day is
  // empty and its time is 0; a single millisecond makes it true. One millisecond is about
  // 0.00000001 of a day, lost in a currency.
  RunCases({
      {I32(738946), bftDate, bftVarchar, A("3/1/2024")},
      {I32(EmptyDate), bftDate, bftVarchar, A("")},
      {I32(EmptyDate), bftDate, bftWideVarchar, W(u"")},
      {I32(738946), bftDate, bftSignedInt16, I16(static_cast<int16_t>(738946))},
      {I32(738946), bftDate, bftDouble, Dbl(738946)},
      {I32(738946), bftDate, bftCurrency, Dbl(738946)},
      {I32(90000001), bftDate, bftTime, I32(3600001)},
      {I32(738946), bftDate, bftDateTime, DT(738946, 0)},
      {I32(EmptyDate), bftDate, bftLogical, Log(false)},
      {I32(0), bftDate, bftLogical, Log(true)},
      {I32(1), bftDate, bftBlob, {}, 30052},
      {I32(0), bftTime, bftVarchar, A("")},
      {I32(43200000), bftTime, bftVarchar, A("12:00:00 PM")},
      {I32(43200000), bftTime, bftSignedInt32, I32(43200000)},
      {I32(43200000), bftTime, bftDouble, Dbl(43200000)},
      {I32(5), bftTime, bftDate, I32(5)},
      {I32(1000), bftTime, bftDateTime, DT(EmptyDate, 1000)},
      {I32(0), bftTime, bftLogical, Log(false)},
      {I32(1), bftTime, bftBlob, {}, 30052},
      {DT(738946, 64800000), bftDateTime, bftVarchar, A("3/1/2024 6:00:00 PM")},
      {DT(738946, 0), bftDateTime, bftVarchar, A("3/1/2024")},
      {DT(EmptyDate, 0), bftDateTime, bftVarchar, A("")},
      {DT(10, 43200000), bftDateTime, bftSingle, Sgl(10.5f)},
      {DT(10, 43200000), bftDateTime, bftDouble, Dbl(10.5)},
      {DT(10, 43200000), bftDateTime, bftExtended, Dbl(10.5)},
      {DT(10, 43200000), bftDateTime, bftCurrency, Dbl(10.5)},
      {DT(10, 1), bftDateTime, bftCurrency, Dbl(10)},  // rounded to four decimals
      {DT(EmptyDate, 43200000), bftDateTime, bftDouble, Dbl(0.5)},
      {DT(2, 64800000), bftDateTime, bftDouble, Dbl(2.75)},
      {DT(738946, 7), bftDateTime, bftSignedInt32, I32(738946)},
      {DT(738946, 7), bftDateTime, bftDate, I32(738946)},
      {DT(738946, 7), bftDateTime, bftTime, I32(7)},
      {DT(EmptyDate, 0), bftDateTime, bftLogical, Log(false)},
      {DT(EmptyDate, 1), bftDateTime, bftLogical, Log(true)},
  });
}

TEST(ConvertValue, FromLogicalAndCurrency) {
  // A logical holding 5 becomes the integer 1, because the conversion asks only whether it is
  // non-zero, whereas logical to logical keeps the bytes. The rules are not symmetric: currency
  // converts to logical, but logical to currency has no rule. Currency is rounded to four decimals
  // when written as text and cut toward zero when it becomes an integer.
  RunCases({
      {Log(true), bftLogical, bftVarchar, A("True")},
      {Log(false), bftLogical, bftWideChar, W(u"False")},
      {Raw<int16_t>(5), bftLogical, bftSignedInt32, I32(1)},
      {Log(false), bftLogical, bftDouble, Dbl(0)},
      {Raw<int16_t>(5), bftLogical, bftLogical, Raw<int16_t>(5)},  // copied as it is
      {Log(true), bftLogical, bftCurrency, {}, 30052},
      {Log(true), bftLogical, bftDate, {}, 30052},
      {Log(true), bftLogical, bftDateTime, {}, 30052},
      {Log(true), bftLogical, bftBlob, {}, 30052},
      {Dbl(1.5), bftCurrency, bftVarchar, A("1.5")},
      {Dbl(1.23456), bftCurrency, bftVarchar, A("1.2346")},
      {Dbl(-2), bftCurrency, bftWideVarchar, W(u"-2")},
      {Dbl(1e300), bftCurrency, bftVarchar, {}, 30051},
      {Dbl(-7.9), bftCurrency, bftSignedInt32, I32(-7)},
      {Dbl(7.9), bftCurrency, bftDouble, Dbl(7.9)},
      {Dbl(0), bftCurrency, bftLogical, Log(false)},
      {Dbl(1), bftCurrency, bftDate, {}, 30052},
      {Dbl(1), bftCurrency, bftTime, {}, 30052},
      {Dbl(1), bftCurrency, bftBlob, {}, 30052},
  });
}

TEST(ConvertValue, FromClobs) {
  const Bytes clob = {'4', '2', '0', '0', '0', '0', '0', '0', '0', '0'};  // 4,200,000,000 without a terminator
  // The last column is the length of the text in bytes, so the six code units of the first wide
  // row count as 12. A given size ends the text even where more follows: size 2 turns "abc" into
  // "ab" plus a new terminator. With the size left at -1 the source's terminator ends it. Unlike
  // ANSI strings, CLOB text is not tried against the fixed year-first date form.
  RunCases({
      {clob, bftClob, bftVarchar, A("4200000000"), 0, 10},
      {{'a', 'b', 'c', 0}, bftClob, bftVarchar, A("ab"), 0, 2},
      {A("abc"), bftClob, bftVarchar, A("abc")},
      {A("abc"), bftClob, bftWideVarchar, W(u"abc"), 0, 3},
      {clob, bftClob, bftSignedInt64, {}, 30051, 10},  // parsed as 32 bits even for a 64-bit destination
      {A("123"), bftClob, bftSignedInt64, I64(123), 0, 3},
      {A("2.5"), bftClob, bftDouble, Dbl(2.5), 0, 3},
      {A("2024-03-01"), bftClob, bftDate, {}, 30051, 10},  // the locale's formats only
      {A("3/1/2024"), bftClob, bftDate, I32(738946), 0, 8},
      {A("abc"), bftClob, bftBlob, {}, 30052, 3},
      {W(u"wide \u0416"), bftWideClob, bftVarchar, A("wide ?"), 0, 12},
      {W(u"wide"), bftWideClob, bftWideVarchar, W(u"wide"), 0, 8},
      {W(u"77"), bftWideClob, bftSignedInt32, I32(77), 0, 4},
  });
}

TEST(ConvertValue, PairsWithoutARule) {
  // The contents do not matter, since these pairs are refused for their types alone.
  const Bytes any(16, 1);
  for (TKDRBaseFieldType from : {bftBlob, bftBytes, bftVarBytes, bftUnknown, bftBFile})
    EXPECT_EQ(Convert(any, from, bftVarchar).Code, 30052) << int(from);
  // bftBlob is left out of this list because text to BLOB does have a rule.
  for (TKDRBaseFieldType to : {bftClob, bftWideClob, bftBytes, bftVarBytes, bftUnknown, bftBFile})
    EXPECT_EQ(Convert(A("1"), bftVarchar, to).Code, 30052) << int(to);
  // Checks the whole message, including the native error that the exception appends. The code
  // tells the two kinds of failure apart: 30052 for a pair without a rule, 30051 for a value its
  // rule rejects.
  const Result r = Convert(A("x"), bftVarchar, bftClob);
  EXPECT_EQ(r.Message, "Cannot cast from 'STRING' to 'MEMO' - Native error: 30052");
  // bftVarchar is named by the first row of the type table that holds it: "STRING".
  const Result n = Convert(A("forty"), bftVarchar, bftSignedInt32);
  EXPECT_EQ(n.Message, "Cannot cast from 'STRING' to 'INTEGER' - Native error: 30051");
}

TEST(ConvertValue, FailuresLeaveNothingAllocated) {
  // The three calls in the loop fail at different points: text that does not parse, a number out
  // of range and a pair without a rule. Convert would also free a buffer after an unexpected
  // success, so this test notices leaks but not a wrong error code.
  const int64_t before = KDRMemoryManager->GetTotalMemAllocated();
  for (int i = 0; i < 10; ++i) {
    Convert(A("bad"), bftVarchar, bftDate);
    Convert(Dbl(1e300), bftDouble, bftSingle);
    Convert(A("x"), bftVarchar, bftBytes);
  }
  EXPECT_EQ(KDRMemoryManager->GetTotalMemAllocated(), before);
}

}  // namespace
}  // namespace kdr
