// Calendar arithmetic of the platform date-time and its locale text forms.
#include "platform/DateTime.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/Locale.h"

namespace plat {

namespace {

// Days from 1970-01-01 to the given proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day comes last, where it shifts no other month.
  y -= m <= 2;
  // Rounds down for negative years too, which keeps yoe within 0 to 399. One era is 400 years, or
  // 146097 days.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // The 153/5 term yields the days before each month counted from March: 0 for March, 31 for
  // April, 61 for May.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the distance from 0000-03-01 to 1970-01-01. For 1970-01-01 itself era is 4 and doe
  // 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, with the same March-based years and 400-year eras.
void CivilFromDays(int64_t z, int32_t& Year, int32_t& Month, int32_t& Day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes out the leap days gathered so far before dividing by 365; otherwise the last days of a
  // long era would land in a later year.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  Day = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
  Month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
  // January and February go back to the following calendar year, undoing the shift made in
  // DaysFromCivil.
  Year = static_cast<int32_t>(yoe + era * 400 + (Month <= 2));
}

// Day 0 of the platform date-time, counted from 1970-01-01.
constexpr int64_t DayZeroFromUnix = -25569;

// Splits a value into its day number and the milliseconds of that day.
void SplitDateTime(TDateTime Value, int64_t& Days, int32_t& MSecs) {
  // Rejects NaN and infinities too, before the casts below; the bound also keeps the resulting
  // year well inside int32_t.
  if (!std::isfinite(Value) || std::fabs(Value) >= 2147483648.0) throw EConvertError("Invalid date-time value");
  const double whole = std::trunc(Value);
  Days = static_cast<int64_t>(whole);
  // The fraction counts forward from midnight whatever the sign of the value: -1.25 is day -1 at
  // 06:00, not 18:00 of the day before.
  int64_t ms = static_cast<int64_t>(std::nearbyint(std::fabs(Value - whole) * MSecsPerDay));
  // Rounding can reach a full day, as with 1.999999999999. That is midnight of the next day, and
  // the increment is right for negative days too: day -1 at 24:00 is day 0.
  if (ms >= MSecsPerDay) {
    ms = 0;
    ++Days;
  }
  MSecs = static_cast<int32_t>(ms);
}

// Blanks at both ends removed.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool StartsWithNoCase(std::string_view s, size_t pos, std::string_view word) {
  // An empty word never matches, so a locale without AM and PM strings finds no marker. pos must
  // not exceed the size of s, or the unsigned subtraction wraps.
  if (word.empty() || s.size() - pos < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (UpperAscii(s[pos + i]) != UpperAscii(word[i])) return false;
  return true;
}

// Reads up to MaxDigits digits at Pos; false when there are none.
bool ReadNumber(std::string_view s, size_t& Pos, int32_t& Value, size_t MaxDigits, size_t* Digits = nullptr) {
  size_t n = 0;
  int32_t v = 0;
  // Digits past MaxDigits are left at Pos for the caller to meet. The callers ask for at most
  // four, so v cannot overflow.
  while (Pos + n < s.size() && IsDigit(s[Pos + n]) && n < MaxDigits) {
    v = v * 10 + (s[Pos + n] - '0');
    ++n;
  }
  if (n == 0) return false;
  Pos += n;
  Value = v;
  if (Digits) *Digits = n;
  return true;
}

std::string Padded(int64_t value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  // The width covers the digits alone and the sign comes on top: -5 at width 4 gives "-0005".
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
  return value < 0 ? "-" + digits : digits;
}

// Writes one date-time by a format string. The constructor decodes the value once, so nested
// formats work from the same fields, and Write calls itself through Nested for the specifiers that
// stand for a whole locale format.
class TDateTimeWriter {
public:
  explicit TDateTimeWriter(TDateTime Value) : FSettings(FormatSettings()), FValue(DecodeDateTime(Value)) {
    FYear = FValue.Year;
    FMonth = FValue.Month;
    FDay = FValue.Day;
    // The time is kept as one count of milliseconds since midnight, from which Hour, Minute and
    // Second are derived; zero means exactly midnight.
    FMSecs = ((FValue.Hour * 60 + FValue.Min) * 60 + FValue.Sec) * 1000 + FValue.MSec;
  }

  // Appends to Out and walks the format run by run. Letters match in either case, and every branch
  // moves i forward itself before it continues.
  void Write(std::string_view Format, std::string& Out, int Depth = 0) {
    // Looked up ahead because the marker usually follows the hour it affects. The answer holds for
    // this format alone; a nested one is scanned for itself.
    const bool twelveHour = HasAmPm(Format);
    bool lastWasHour = false;
    size_t i = 0;
    while (i < Format.size()) {
      const char c = Format[i];
      const char u = UpperAscii(c);
      const size_t count = RunLength(Format, i);
      switch (u) {
        case '"':
        case '\'': {
          size_t end = Format.find(c, i + 1);
          // An unclosed quote runs to the end of the format; i then lands past the end and the
          // loop stops.
          if (end == std::string_view::npos) end = Format.size();
          Out.append(Format.substr(i + 1, end - i - 1));
          i = end + 1;
          continue;
        }
        case 'C':
          Nested(FSettings.ShortDateFormat, Out, Depth);
          // The time is left out at exactly midnight, so a plain date prints without a time.
          if (FMSecs != 0) {
            Out += ' ';
            Nested(FSettings.LongTimeFormat, Out, Depth);
          }
          i += 1;
          lastWasHour = false;
          continue;
        case 'D':
          switch (count) {
            case 1: Out += std::to_string(FDay); break;
            case 2: Out += Padded(FDay, 2); break;
            case 3: Out += FSettings.ShortDayNames[DayOfWeekIndex()]; break;
            case 4: Out += FSettings.LongDayNames[DayOfWeekIndex()]; break;
            case 5: Nested(FSettings.ShortDateFormat, Out, Depth); break;
            default: Nested(FSettings.LongDateFormat, Out, Depth); break;
          }
          // Takes at most six letters; what is left of a longer run is read as a new specifier.
          // The other letters cap their runs in the same way.
          i += count > 6 ? 6 : count;
          lastWasHour = false;
          continue;
        case 'M':
          // One or two m's after an hour mean minutes: "hh:mm" gives hour and minute, "dd/mm" day
          // and month. Separators and literal text leave lastWasHour set; the other specifiers
          // clear it.
          if (lastWasHour && count <= 2) {
            Out += count == 1 ? std::to_string(Minute()) : Padded(Minute(), 2);
            i += count;
            lastWasHour = false;
            continue;
          }
          switch (count) {
            case 1: Out += std::to_string(FMonth); break;
            case 2: Out += Padded(FMonth, 2); break;
            case 3: Out += FSettings.ShortMonthNames[FMonth - 1]; break;
            default: Out += FSettings.LongMonthNames[FMonth - 1]; break;
          }
          i += count > 4 ? 4 : count;
          lastWasHour = false;
          continue;
        case 'Y':
          // The double remainder keeps the two-digit form non-negative for years before 0: -5
          // gives 95.
          Out += count <= 2 ? Padded(((FYear % 100) + 100) % 100, 2) : Padded(FYear, 4);
          i += count <= 2 ? count : (count > 4 ? 4 : count);
          lastWasHour = false;
          continue;
        case 'H': {
          int32_t hour = Hour();
          // Hours 0 and 12 both show as 12, and 13 shows as 1.
          if (twelveHour) hour = hour % 12 == 0 ? 12 : hour % 12;
          Out += count == 1 ? std::to_string(hour) : Padded(hour, 2);
          i += count > 2 ? 2 : count;
          lastWasHour = true;
          continue;
        }
        case 'N':
          Out += count == 1 ? std::to_string(Minute()) : Padded(Minute(), 2);
          i += count > 2 ? 2 : count;
          lastWasHour = false;
          continue;
        case 'S':
          Out += count == 1 ? std::to_string(Second()) : Padded(Second(), 2);
          i += count > 2 ? 2 : count;
          lastWasHour = false;
          continue;
        case 'Z':
          // Up to two z's write the plain number and three pad it: 7 milliseconds give "7" or
          // "007".
          Out += count < 3 ? std::to_string(FMSecs % 1000) : Padded(FMSecs % 1000, 3);
          i += count < 3 ? count : 3;
          lastWasHour = false;
          continue;
        case 'T':
          Nested(count == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat, Out, Depth);
          i += count > 2 ? 2 : count;
          lastWasHour = false;
          continue;
        case 'A':
          if (StartsWithNoCase(Format, i, "AMPM")) {
            Out += Hour() >= 12 ? FSettings.TimePMString : FSettings.TimeAMString;
            i += 4;
          } else if (StartsWithNoCase(Format, i, "AM/PM")) {
            // Copies the letters from the format itself, so their case is kept: at 15:00 "am/pm"
            // gives "pm". AMPM above takes the locale's strings instead.
            Out.append(Format.substr(Hour() >= 12 ? i + 3 : i, 2));
            i += 5;
          } else if (StartsWithNoCase(Format, i, "A/P")) {
            Out += Format[Hour() >= 12 ? i + 2 : i];
            i += 3;
          } else {
            Out += c;
            i += 1;
          }
          continue;
        case '/':
          Out += FSettings.DateSeparator;
          i += 1;
          continue;
        case ':':
          Out += FSettings.TimeSeparator;
          i += 1;
          continue;
        default:
          Out += c;
          i += 1;
          continue;
      }
    }
  }

private:
  static size_t RunLength(std::string_view s, size_t i) {
    size_t n = 1;
    while (i + n < s.size() && UpperAscii(s[i + n]) == UpperAscii(s[i])) ++n;
    return n;
  }

  static bool HasAmPm(std::string_view Format) {
    for (size_t i = 0; i < Format.size(); ++i)
      if (StartsWithNoCase(Format, i, "AMPM") || StartsWithNoCase(Format, i, "AM/PM") ||
          StartsWithNoCase(Format, i, "A/P"))
        return true;
    return false;
  }

  // The locale's formats never name themselves; the depth guard keeps a format
  // that did from recursing without end.
  void Nested(const std::string& Format, std::string& Out, int Depth) {
    // The caller's format has depth 0, so two levels of nesting are written; at depth 2 a further
    // nested format adds nothing.
    if (Depth < 2) Write(Format, Out, Depth + 1);
  }

  // DayOfWeek runs from 1 for Sunday to 7 for Saturday, so the name tables are read with Sunday at
  // index 0.
  int32_t DayOfWeekIndex() const { return FValue.DayOfWeek - 1; }
  int32_t Hour() const { return FMSecs / 3'600'000; }
  int32_t Minute() const { return FMSecs / 60'000 % 60; }
  int32_t Second() const { return FMSecs / 1000 % 60; }

  const TFormatSettings& FSettings;
  TDecodedDateTime FValue;
  int32_t FMSecs;
  int32_t FYear, FMonth, FDay;
};

// Reads a date by the locale; Pos ends after the date.
bool ScanDate(std::string_view s, size_t& Pos, TDateTime& Result) {
  const TFormatSettings& fs = FormatSettings();
  // The order of day, month and year in the short date format.
  char order[3];
  int found = 0;
  for (char c : fs.ShortDateFormat) {
    const char u = UpperAscii(c);
    if (u != 'D' && u != 'M' && u != 'Y') continue;
    bool seen = false;
    for (int k = 0; k < found; ++k) seen = seen || order[k] == u;
    // Only the first appearance of each letter counts: "dd/mm/yyyy" gives D, M, Y. A format
    // lacking one of the three cannot be used for reading.
    if (!seen && found < 3) order[found++] = u;
  }
  if (found != 3) return false;
  int32_t year = 0, month = 0, day = 0;
  size_t yearDigits = 0;
  size_t p = Pos;
  for (int part = 0; part < 3; ++part) {
    if (part > 0) {
      // The separator must stand directly between the numbers; blanks around it make the scan
      // fail.
      if (p >= s.size() || s[p] != fs.DateSeparator) return false;
      ++p;
    }
    int32_t v;
    size_t digits;
    if (!ReadNumber(s, p, v, order[part] == 'Y' ? 4 : 2, &digits)) return false;
    if (order[part] == 'Y') {
      year = v;
      yearDigits = digits;
    } else if (order[part] == 'M') {
      month = v;
    } else {
      day = v;
    }
  }
  // Goes by the digits typed, not the value: "49" is 2049 and "50" is 1950, but "0049" stays the
  // year 49.
  if (yearDigits <= 2) year += year < 50 ? 2000 : 1900;
  if (!TryEncodeDate(year, month, day, Result)) return false;
  // Pos moves only once the whole date is valid, so after a failure the caller can try the same
  // place as a time.
  Pos = p;
  return true;
}

// Reads a time by the locale; Pos ends after the time.
bool ScanTime(std::string_view s, size_t& Pos, TDateTime& Result) {
  const TFormatSettings& fs = FormatSettings();
  size_t p = Pos;
  int32_t hour = 0, minute = 0, second = 0, msec = 0;
  if (!ReadNumber(s, p, hour, 2)) return false;
  bool hasMinutes = false;
  if (p < s.size() && s[p] == fs.TimeSeparator) {
    ++p;
    if (!ReadNumber(s, p, minute, 2)) return false;
    hasMinutes = true;
    if (p < s.size() && s[p] == fs.TimeSeparator) {
      ++p;
      if (!ReadNumber(s, p, second, 2)) return false;
      if (p < s.size() && s[p] == fs.DecimalSeparator) {
        ++p;
        size_t digits;
        if (!ReadNumber(s, p, msec, 3, &digits)) return false;
        // The digits are a decimal fraction of a second: ".5" is 500 ms and ".05" is 50 ms.
        for (; digits < 3; ++digits) msec *= 10;
      }
    }
  }
  // Looks past the blanks with a second position, so they count as read only when an AM or PM
  // marker follows.
  size_t q = p;
  while (q < s.size() && s[q] == ' ') ++q;
  int ampm = 0;  // 0 none, 1 AM, 2 PM
  if (StartsWithNoCase(s, q, fs.TimeAMString)) {
    ampm = 1;
    p = q + fs.TimeAMString.size();
  } else if (StartsWithNoCase(s, q, fs.TimePMString)) {
    ampm = 2;
    p = q + fs.TimePMString.size();
  }
  // A lone number is too ambiguous to accept: "5" fails, while "5 PM" and "5:00" pass.
  if (ampm == 0 && !hasMinutes) return false;
  if (ampm != 0) {
    if (hour < 1 || hour > 12) return false;
    // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
    hour = hour % 12 + (ampm == 2 ? 12 : 0);
  }
  if (!TryEncodeTime(hour, minute, second, msec, Result)) return false;
  Pos = p;
  return true;
}

}  // namespace

bool IsLeapYear(int32_t Year) { return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0); }

int32_t DaysInMonth(int32_t Year, int32_t Month) {
  static const int32_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // No day passes a limit of 0, so a bad month also fails a check against this result.
  if (Month < 1 || Month > 12) return 0;
  return Month == 2 && IsLeapYear(Year) ? 29 : days[Month - 1];
}

bool TryEncodeDate(int32_t Year, int32_t Month, int32_t Day, TDateTime& Result) {
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInMonth(Year, Month)) return false;
  // Subtracting the negative DayZeroFromUnix adds 25569: 1970-01-01 becomes 25569 and 1899-12-30
  // becomes 0.
  Result = static_cast<double>(DaysFromCivil(Year, Month, Day) - DayZeroFromUnix);
  return true;
}

TDateTime EncodeDate(int32_t Year, int32_t Month, int32_t Day) {
  TDateTime result;
  if (!TryEncodeDate(Year, Month, Day, result)) throw EConvertError("Invalid argument to date encode");
  return result;
}

bool TryEncodeTime(int32_t Hour, int32_t Min, int32_t Sec, int32_t MSec, TDateTime& Result) {
  if (Hour < 0 || Hour >= HoursPerDay || Min < 0 || Min >= MinsPerHour || Sec < 0 || Sec >= SecsPerMin || MSec < 0 ||
      MSec >= MSecsPerSec)
    return false;
  // The result is a fraction of a day, from 0 to just under 1: 18:00 gives 0.75.
  Result = (((Hour * 60 + Min) * 60 + Sec) * 1000 + MSec) / static_cast<double>(MSecsPerDay);
  return true;
}

TDateTime EncodeTime(int32_t Hour, int32_t Min, int32_t Sec, int32_t MSec) {
  TDateTime result;
  if (!TryEncodeTime(Hour, Min, Sec, MSec, result)) throw EConvertError("Invalid argument to time encode");
  return result;
}

// Before day 0 the time is subtracted, because the fraction counts away from zero: day -1 at 06:00
// is -1.25, which SplitDateTime takes apart again. Date should be a whole day number.
TDateTime ComposeDateTime(TDateTime Date, TDateTime Time) { return Date < 0 ? Date - Time : Date + Time; }

// The decoding behind all the readers and the writer below. It throws EConvertError through
// SplitDateTime for a value that is not finite or is too large.
TDecodedDateTime DecodeDateTime(TDateTime Value) {
  int64_t days;
  int32_t ms;
  SplitDateTime(Value, days, ms);
  TDecodedDateTime r;
  CivilFromDays(days + DayZeroFromUnix, r.Year, r.Month, r.Day);
  r.Hour = ms / 3'600'000;
  r.Min = ms / 60'000 % 60;
  r.Sec = ms / 1000 % 60;
  r.MSec = ms % 1000;
  // Day 0 was a Saturday.
  r.DayOfWeek = static_cast<int32_t>(((days % 7) + 7 + 6) % 7) + 1;
  // Counted from January 1 of the decoded year, which is day 1.
  r.DayOfYear = static_cast<int32_t>(days + DayZeroFromUnix - DaysFromCivil(r.Year, 1, 1)) + 1;
  return r;
}

// DecodeDate and DecodeTime share DecodeDateTime, so they agree on the day when a time rounds up
// to midnight.
void DecodeDate(TDateTime Value, int32_t& Year, int32_t& Month, int32_t& Day) {
  const TDecodedDateTime d = DecodeDateTime(Value);
  Year = d.Year;
  Month = d.Month;
  Day = d.Day;
}

void DecodeTime(TDateTime Value, int32_t& Hour, int32_t& Min, int32_t& Sec, int32_t& MSec) {
  const TDecodedDateTime d = DecodeDateTime(Value);
  Hour = d.Hour;
  Min = d.Min;
  Sec = d.Sec;
  MSec = d.MSec;
}

int32_t DayOfWeek(TDateTime Value) { return DecodeDateTime(Value).DayOfWeek; }

int32_t DayOfTheYear(TDateTime Value) { return DecodeDateTime(Value).DayOfYear; }

std::string FormatDateTime(std::string_view Format, TDateTime Value) {
  std::string out;
  TDateTimeWriter(Value).Write(Format, out);
  return out;
}

std::string DateToStr(TDateTime Value) { return FormatDateTime(FormatSettings().ShortDateFormat, Value); }
std::string TimeToStr(TDateTime Value) { return FormatDateTime(FormatSettings().LongTimeFormat, Value); }
std::string DateTimeToStr(TDateTime Value) { return FormatDateTime("c", Value); }

bool TryStrToDate(std::string_view Text, TDateTime& Result) {
  const std::string_view s = Trim(Text);
  size_t pos = 0;
  TDateTime value;
  // Text left over after the date is a failure, and Result is written only on success.
  // TryStrToTime keeps the same rules.
  if (!ScanDate(s, pos, value) || pos != s.size()) return false;
  Result = value;
  return true;
}

bool TryStrToTime(std::string_view Text, TDateTime& Result) {
  const std::string_view s = Trim(Text);
  size_t pos = 0;
  TDateTime value;
  if (!ScanTime(s, pos, value) || pos != s.size()) return false;
  Result = value;
  return true;
}

bool TryStrToDateTime(std::string_view Text, TDateTime& Result) {
  const std::string_view s = Trim(Text);
  size_t pos = 0;
  TDateTime date = 0, time = 0;
  // The date may be missing, and the text is then read as a time on day 0. Once a date has been
  // read there is no such way back: the rest must be blanks and a valid time.
  if (ScanDate(s, pos, date)) {
    if (pos == s.size()) {
      Result = date;
      return true;
    }
    if (s[pos] != ' ') return false;
    while (pos < s.size() && s[pos] == ' ') ++pos;
  } else {
    pos = 0;
  }
  if (!ScanTime(s, pos, time) || pos != s.size()) return false;
  Result = ComposeDateTime(date, time);
  return true;
}

TDateTime StrToDate(std::string_view Text) {
  TDateTime result;
  if (!TryStrToDate(Text, result)) throw EConvertError(Format("'%s' is not a valid date", {Text}));
  return result;
}

TDateTime StrToTime(std::string_view Text) {
  TDateTime result;
  if (!TryStrToTime(Text, result)) throw EConvertError(Format("'%s' is not a valid time", {Text}));
  return result;
}

TDateTime StrToDateTime(std::string_view Text) {
  TDateTime result;
  if (!TryStrToDateTime(Text, result)) throw EConvertError(Format("'%s' is not a valid date and time", {Text}));
  return result;
}

TDateTime Now() {
  // Seconds and milliseconds come from a single clock reading; two readings could fall on either
  // side of a second.
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  // The fields are local time. A leap second, reported as 60, is held at 59 because EncodeTime
  // would throw on it.
  return ComposeDateTime(EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                         EncodeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                                    static_cast<int32_t>(ms < 0 ? 0 : ms)));
}

}  // namespace plat
