// The platform date-time: a double counting days from 1899-12-30 (day 0). The
// integer part is the day, also for negative values, and the fraction is the
// time of that day: -1.25 is 1899-12-29 06:00, not 1899-12-29 18:00. Dates run
// by the proleptic Gregorian calendar. Also the text forms of dates and times
// by the system's locale (Locale.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/SysUtils.h"

namespace plat {

using TDateTime = double;

inline constexpr int32_t HoursPerDay = 24;
inline constexpr int32_t MinsPerHour = 60;
inline constexpr int32_t SecsPerMin = 60;
inline constexpr int32_t MSecsPerSec = 1000;
inline constexpr int32_t MSecsPerDay = 86'400'000;

bool IsLeapYear(int32_t Year);
// Days of Month (1 to 12) in Year; 0 for a month out of range.
int32_t DaysInMonth(int32_t Year, int32_t Month);

// Year 1 to 9999, month 1 to 12, a day of that month. The failing forms raise
// EConvertError "Invalid argument to date encode".
bool TryEncodeDate(int32_t Year, int32_t Month, int32_t Day, TDateTime& Result);
TDateTime EncodeDate(int32_t Year, int32_t Month, int32_t Day);
// Hour 0 to 23, minute and second 0 to 59, millisecond 0 to 999. The failing
// form raises EConvertError "Invalid argument to time encode".
bool TryEncodeTime(int32_t Hour, int32_t Min, int32_t Sec, int32_t MSec, TDateTime& Result);
TDateTime EncodeTime(int32_t Hour, int32_t Min, int32_t Sec, int32_t MSec);

// A date (an integral value) and a time of day (0 <= Time < 1) as one value:
// Date + Time, or Date - Time when the date lies before day 0.
TDateTime ComposeDateTime(TDateTime Date, TDateTime Time);

// The calendar date and the time of day of a value, the time rounded to the
// millisecond (a time that rounds up to midnight moves to the next day).
// Raises EConvertError "Invalid date-time value" for a value that is not a
// number, infinite or beyond 2^31 days either side of day 0.
struct TDecodedDateTime {
  int32_t Year, Month, Day, Hour, Min, Sec, MSec;
  int32_t DayOfWeek;  // 1 for Sunday to 7 for Saturday
  int32_t DayOfYear;  // 1 to 366
};
TDecodedDateTime DecodeDateTime(TDateTime Value);
void DecodeDate(TDateTime Value, int32_t& Year, int32_t& Month, int32_t& Day);
void DecodeTime(TDateTime Value, int32_t& Hour, int32_t& Min, int32_t& Sec, int32_t& MSec);
// The local date and time now, to the millisecond.
TDateTime Now();

// 1 for Sunday to 7 for Saturday.
int32_t DayOfWeek(TDateTime Value);
// 1 to 366.
int32_t DayOfTheYear(TDateTime Value);

// Text of a value by a format of specifiers (case-insensitive):
//   c        short date, then a blank and the long time unless the time is 0
//   d dd     day without / with leading zero; ddd dddd short / long day name;
//            ddddd short date format; dddddd long date format
//   m mm     month without / with leading zero; mmm mmmm short / long month
//            name; right after an hour specifier m and mm are the minutes
//   yy yyyy  year in two / four digits
//   h hh     hour without / with leading zero, 12-hour clock when the format
//            holds ampm, am/pm or a/p
//   n nn     minute; s ss second; z zzz millisecond without / with padding
//   t tt     short / long time format
//   ampm     the locale's AM or PM word; am/pm and a/p: those letters
//   / :      the locale's date and time separators
//   "x" 'x'  literal text; any other character stands for itself
std::string FormatDateTime(std::string_view Format, TDateTime Value);
// The locale's short date, long time, and short date plus long time.
std::string DateToStr(TDateTime Value);
std::string TimeToStr(TDateTime Value);
std::string DateTimeToStr(TDateTime Value);

// Reading by the locale. A date is three numbers in the order of the short
// date format, separated by the date separator; a year of one or two digits
// is 2000 to 2049 for 0 to 49, else 1950 to 1999. A time is the hour, then
// optionally ":" minutes, ":" seconds and "." milliseconds, then optionally
// the AM or PM word (any case), which makes the hour one of a 12-hour clock;
// an hour alone needs the word. A date and time is a date, a time, or a date,
// blanks and a time. Blanks may surround the text. The raising forms raise
// EConvertError "'%s' is not a valid date" / "... time" / "... date and time".
bool TryStrToDate(std::string_view Text, TDateTime& Result);
bool TryStrToTime(std::string_view Text, TDateTime& Result);
bool TryStrToDateTime(std::string_view Text, TDateTime& Result);
TDateTime StrToDate(std::string_view Text);
TDateTime StrToTime(std::string_view Text);
TDateTime StrToDateTime(std::string_view Text);

}  // namespace plat
