// Dates and times of the engine: conversions between the engine's day and
// millisecond numbers (TKDRDateTime, KDRTypes.h) and the platform date-time,
// the parsers of the fixed text forms (2024-03-01, 13:45:00, both together),
// and TDateFormater, the date-format pattern behind the SQL conversions between
// dates and text with a user pattern (tokens such as DD, MONTH, YYYY, HH24).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/KDRTypes.h"
#include "platform/AnsiText.h"
#include "platform/DateTime.h"

namespace kdr {

// The engine day number of the platform's day 0, 1899-12-30.
inline constexpr int32_t KDRDateDelta = 693'594;
// The empty date.
inline constexpr int32_t KDREmptyDate = -2'147'483'648;

// Engine date -> platform date-time: Date - 693,594.
plat::TDateTime KDRDateToDateTime(int32_t Date);
// The day of a platform date-time (truncated toward zero) + 693,594. Raises
// EConvertError "Invalid date-time value" when that is no 32-bit day number.
int32_t DateTimeToKDRDate(plat::TDateTime DateTime);
// Engine time -> the fraction of a day (the fractional part of Time / 86,400,000).
plat::TDateTime KDRTimeToDateTime(int32_t Time);
// The time of day of a platform date-time in milliseconds, rounded (ties to
// even); the time of a date before day 0 is the magnitude of its fraction, as
// for any other date. A time that rounds up to 86,400,000 gives 0.
int32_t DateTimeToKDRTime(plat::TDateTime DateTime);
// Day and time together, composed so that dates before day 0 keep their time
// of day (the fraction is subtracted from a negative day).
plat::TDateTime KDRDateTimeToDateTime(const TKDRDateTime& DateTime);
// Day and time of a platform date-time; a time that rounds up to midnight
// moves to the next day.
TKDRDateTime DateTimeToKDRDateTime(plat::TDateTime DateTime);

// Fixed-form parsers: groups of exactly 4-2-2 (date), 2-2-2 (time) or
// 4-2-2-2-2-2 (timestamp) digits, each group followed by any one separating
// character; after the last group at most one character may remain. False when
// the text does not have that form; a number out of range (month 13, hour 25)
// raises the EConvertError of the platform's date or time encoding.
bool TryParseKDRDate(std::u16string_view Text, plat::TDateTime& Result);
bool TryParseKDRTime(std::u16string_view Text, plat::TDateTime& Result);
bool TryParseKDRTimestamp(std::u16string_view Text, plat::TDateTime& Result);
bool TryParseKDRDate(plat::AnsiStringView Text, plat::TDateTime& Result);
bool TryParseKDRTime(plat::AnsiStringView Text, plat::TDateTime& Result);
bool TryParseKDRTimestamp(plat::AnsiStringView Text, plat::TDateTime& Result);

// Kinds of the elements of a date-format pattern; 0 to 14 are date kinds, 15
// to 25 time kinds.
enum TDateFormatType : uint8_t {
  dfYYYY, dfYY, dfYEAR, dfQ, dfMONTH, dfMON, dfMM, dfM, dfRM, dfDDD, dfDD, dfDAY, dfDY, dfDW, dfD,
  dfHH12, dfHH24, dfHH, dfH12, dfH24, dfH, dfNN, dfN, dfSS, dfS, dfAMPM, dfText,
};

// One element of a parsed pattern: a token as written in the pattern (its
// letter case kept), or literal text.
struct TDateFormatElement {
  TDateFormatType Kind;
  std::u16string Text;
};

class TDateFormater {
public:
  // Parses the pattern: quoted parts ('...' or "...") are literal text; outside
  // quotes the longest token word at each position (letters in any case) is a
  // token, anything else literal text.
  explicit TDateFormater(std::u16string_view DateFormat);

  // Reads a date-time from Text by the pattern. Raises 30129 "AM/PM word
  // expected, but '%s' found" at an AMPM token facing anything else, and the
  // platform's EConvertError for digits that are no number and values out of
  // range.
  plat::TDateTime ToDate(std::u16string_view str) const;
  // The text of a date-time by the pattern, with the locale's names.
  std::u16string ToString(plat::TDateTime dt) const;
  // The longest text ToString can give, in characters.
  int32_t GetStringMaxSize() const;
  // aftDate, aftTime or aftDateTime by the kinds the pattern holds.
  TKDRAdvancedFieldType GetDataType() const;
  // One line per element: number, kind and text.
  std::string DebugGetTotenList() const;

  const std::vector<TDateFormatElement>& GetElements() const { return FDateFormat; }

private:
  std::vector<TDateFormatElement> FDateFormat;
};

}  // namespace kdr
