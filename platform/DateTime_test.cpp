// Tests of the platform date-time: calendar, decoding, locale text.
#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace plat {
namespace {

// Each row is checked both ways: the date must encode to the day number, and the day number must
// decode to the date. Packing the decoded fields as year * 10000 + month * 100 + day lets one
// comparison cover all three, so 2024-03-01 is compared as 20240301.
TEST(DateTime, EncodeDateCountsFromDayZero) {
  struct Case {
    int32_t Y, M, D;
    double Expected;
  };
  // 1900 has no leap day, so 1900-03-01 is 2 + 31 + 28 = 61; counting a February 29 there would
  // give 62. Years 1 and 9999 are the ends of the accepted range.
  const Case cases[] = {
      {1899, 12, 30, 0},      {1899, 12, 31, 1},       {1899, 12, 29, -1},  {1900, 1, 1, 2},
      {1900, 3, 1, 61},       {2000, 2, 29, 36585},    {2024, 3, 1, 45352}, {1, 1, 1, -693593},
      {9999, 12, 31, 2958465}, {1600, 3, 1, -109511},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeDate(c.Y, c.M, c.D), c.Expected) << c.Y << "-" << c.M << "-" << c.D;
    int32_t y, m, d;
    DecodeDate(c.Expected, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, c.Y * 10000 + c.M * 100 + c.D);
  }
}

TEST(DateTime, EncodeRefusesValuesOutOfRange) {
  TDateTime r;
  // 2023 is a common year, 1900 is divisible by 100 but not by 400, and 2000 is divisible by 400,
  // so only the last has a February 29.
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29, r));
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, r));
  EXPECT_TRUE(TryEncodeDate(2000, 2, 29, r));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, r));
  EXPECT_FALSE(TryEncodeDate(10000, 1, 1, r));
  EXPECT_FALSE(TryEncodeDate(2024, 13, 1, r));
  EXPECT_FALSE(TryEncodeDate(2024, 4, 31, r));
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, r));
  EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, r));
  EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, r));
  EXPECT_FALSE(TryEncodeTime(-1, 0, 0, 0, r));
  try {
    EncodeDate(2024, 13, 1);
    // Reached only when nothing was thrown. The catch is written out because the message is
    // compared too, which EXPECT_THROW cannot do.
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Invalid argument to date encode");
  }
  EXPECT_THROW(EncodeTime(25, 0, 0, 0), EConvertError);
  // Halves and quarters of a day are exact in binary, so comparing doubles for equality holds
  // here.
  EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
}

TEST(DateTime, FractionIsTheTimeOfTheDayAlsoBeforeDayZero) {
  // 1899-12-29 06:00 is -1.25: the day -1 and a quarter of a day.
  const TDateTime value = ComposeDateTime(EncodeDate(1899, 12, 29), EncodeTime(6, 0, 0, 0));
  // The date is -1 and the time 0.25, so composing subtracts: -1 - 0.25. A plain sum would give
  // -0.75, which is day 0 at 18:00.
  EXPECT_EQ(value, -1.25);
  const TDecodedDateTime d = DecodeDateTime(value);
  EXPECT_EQ(d.Year, 1899);
  EXPECT_EQ(d.Month, 12);
  EXPECT_EQ(d.Day, 29);
  EXPECT_EQ(d.Hour, 6);
  EXPECT_EQ(ComposeDateTime(2, 0.75), 2.75);
  // Between -1 and 0 the day is day 0 itself.
  EXPECT_EQ(DecodeDateTime(-0.5).Day, 30);
  // The integer part is 0 and the fraction counts by its size, so -0.5 and 0.5 both mean noon of
  // day 0.
  EXPECT_EQ(DecodeDateTime(-0.5).Hour, 12);
}

TEST(DateTime, DecodeRoundsToTheMillisecondAndCarries) {
  const TDecodedDateTime a = DecodeDateTime(EncodeDate(2024, 3, 1) + EncodeTime(13, 45, 30, 250));
  // The fields are packed into one number: 13 hours, 45 minutes, 30 seconds and 250 milliseconds
  // make 134530250. The sum of date and time need not be exact in a double, so the rounding has to
  // bring back 250.
  EXPECT_EQ(a.Hour * 10000000 + a.Min * 100000 + a.Sec * 1000 + a.MSec, 134530250);
  // 23:59:59.9999 rounds up to midnight of the next day.
  const TDecodedDateTime b = DecodeDateTime(EncodeDate(2024, 2, 29) + 0.99999999999);
  // The time is about a microsecond short of midnight. The carry must go through the calendar,
  // from February 29 to March 1, not just raise the day field.
  EXPECT_EQ(b.Month * 100 + b.Day, 301);
  EXPECT_EQ(b.Hour + b.Min + b.Sec + b.MSec, 0);
  const TDecodedDateTime c = DecodeDateTime(-1.99999999999);  // 1899-12-29 at the end of the day
  // Before day 0 the carry still goes forward in time, from day -1 to day 0. Rounding the number
  // itself to -2 would land on 1899-12-28.
  EXPECT_EQ(c.Month * 100 + c.Day, 1230);
  EXPECT_THROW(DecodeDateTime(std::numeric_limits<double>::quiet_NaN()), EConvertError);
  EXPECT_THROW(DecodeDateTime(std::numeric_limits<double>::infinity()), EConvertError);
  EXPECT_THROW(DecodeDateTime(1e12), EConvertError);
}

TEST(DateTime, WeekdayAndDayOfYear) {
  EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7);  // Saturday
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 1)), 6);    // Friday
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 3)), 1);    // Sunday
  // This is day -693593, whose remainder by 7 is negative in C++, so it checks that weekdays hold
  // far before day 0.
  EXPECT_EQ(DayOfWeek(EncodeDate(1, 1, 1)), 2);       // Monday
  EXPECT_EQ(DayOfTheYear(EncodeDate(2024, 3, 1)), 61);
  EXPECT_EQ(DayOfTheYear(EncodeDate(2023, 12, 31)), 365);
  EXPECT_EQ(DayOfTheYear(EncodeDate(2024, 12, 31) + 0.5), 366);
}

TEST(DateTime, FormatBySpecifiers) {
  const TDateTime value = EncodeDate(2024, 3, 1) + EncodeTime(15, 5, 9, 7);
  // The value has month 3 and minute 5, so the rows show which one mm means: 03 after yyyy, 05
  // after an hour specifier. Likewise the hour is 15 without an AM/PM marker and 3 with one.
  const std::pair<const char*, const char*> cases[] = {
      {"yyyy-mm-dd hh:nn:ss.zzz", "2024-03-01 15:05:09.007"},
      {"d/m/yy", "1/3/24"},
      {"ddd dddd mmm mmmm", "Fri Friday Mar March"},
      {"h:mm AMPM", "3:05 PM"},
      {"hh:mm am/pm", "03:05 pm"},
      {"h a/p", "3 p"},
      {"H:N:S Z", "15:5:9 7"},
      {"'yyyy' \"mm\" yyyy", "yyyy mm 2024"},
      {"ddddd", "3/1/2024"},
      {"dddddd", "Friday, March 1, 2024"},
      {"t", "3:05 PM"},
      {"tt", "3:05:09 PM"},
      {"c", "3/1/2024 3:05:09 PM"},
      {"[x]", "[x]"},
  };
  for (const auto& [format, expected] : cases) EXPECT_EQ(FormatDateTime(format, value), expected) << format;
  // On the 12-hour clock both hour 0 and hour 12 are written as 12; only the marker tells them
  // apart.
  EXPECT_EQ(FormatDateTime("h:nn AMPM", EncodeTime(0, 30, 0, 0)), "12:30 AM");
  EXPECT_EQ(FormatDateTime("h:nn AMPM", EncodeTime(12, 0, 0, 0)), "12:00 PM");
  EXPECT_EQ(FormatDateTime("yyyy", EncodeDate(5, 1, 1)), "0005");
}

TEST(DateTime, LocaleTextRoundTrips) {
  const TDateTime date = EncodeDate(2024, 3, 1);
  // The milliseconds are 0 because the long time text has no place for them; others would be lost
  // in the round trip.
  const TDateTime time = EncodeTime(15, 5, 9, 0);
  EXPECT_EQ(DateToStr(date), "3/1/2024");
  EXPECT_EQ(TimeToStr(time), "3:05:09 PM");
  EXPECT_EQ(DateTimeToStr(date), "3/1/2024");  // midnight: no time
  EXPECT_EQ(DateTimeToStr(date + time), "3/1/2024 3:05:09 PM");
  // Before day 0 date and time must be composed: a plain -1 + time would read as 08:54:51 on day
  // 0.
  EXPECT_EQ(DateTimeToStr(ComposeDateTime(EncodeDate(1899, 12, 29), time)), "12/29/1899 3:05:09 PM");
  EXPECT_EQ(StrToDate("3/1/2024"), date);
  EXPECT_EQ(StrToTime("3:05:09 PM"), time);
  EXPECT_EQ(StrToDateTime("3/1/2024 3:05:09 PM"), date + time);
  EXPECT_EQ(StrToDateTime(DateTimeToStr(ComposeDateTime(EncodeDate(1899, 12, 29), time))),
            ComposeDateTime(EncodeDate(1899, 12, 29), time));
}

TEST(DateTime, ReadingDatesAndTimes) {
  struct Case {
    const char* Text;
    bool Ok;
    double Expected;
  };
  // The rows marked false leave Expected unused. "13/1/2024" must fail as month 13 and not be read
  // as 13 January.
  const Case dates[] = {
      {"12/31/1999", true, EncodeDate(1999, 12, 31)}, {" 1/2/03 ", true, EncodeDate(2003, 1, 2)},
      {"1/2/75", true, EncodeDate(1975, 1, 2)},       {"2/29/2023", false, 0},
      {"13/1/2024", false, 0},                        {"1/2", false, 0},
      {"1-2-2024", false, 0},                         {"1/2/2024x", false, 0},
      {"", false, 0},
  };
  for (const Case& c : dates) {
    // No row expects -7, so a call that returns true without setting the result is caught, also
    // for "12 am", which expects 0.
    TDateTime r = -7;
    EXPECT_EQ(TryStrToDate(c.Text, r), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_EQ(r, c.Expected) << c.Text;
    }
  }
  // The digits after the point are a fraction of a second, so ".5" is 500 milliseconds, not 5.
  // "13:00 PM" fails since 13 is no hour of a 12-hour clock, and "10" fails for lack of a marker.
  const Case times[] = {
      {"13:45", true, EncodeTime(13, 45, 0, 0)},       {"1:02:03.5", true, EncodeTime(1, 2, 3, 500)},
      {"12 am", true, 0},                              {"12:30 AM", true, EncodeTime(0, 30, 0, 0)},
      {"12:30 PM", true, EncodeTime(12, 30, 0, 0)},    {"3 PM", true, EncodeTime(15, 0, 0, 0)},
      {"11:59:59 pm", true, EncodeTime(23, 59, 59, 0)}, {"13:00 PM", false, 0},
      {"24:00", false, 0},                             {"10", false, 0},
      {"10:", false, 0},                               {"10:61", false, 0},
  };
  for (const Case& c : times) {
    TDateTime r = -7;
    EXPECT_EQ(TryStrToTime(c.Text, r), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_EQ(r, c.Expected) << c.Text;
    }
  }
  TDateTime r;
  EXPECT_TRUE(TryStrToDateTime("14:00", r));
  // A time without a date gives the bare fraction, which is that time on day 0.
  EXPECT_EQ(r, EncodeTime(14, 0, 0, 0));
  // A valid time at the end does not rescue a date followed by stray text.
  EXPECT_FALSE(TryStrToDateTime("3/1/2024x 14:00", r));
  try {
    StrToDate("31.12.2024");
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'31.12.2024' is not a valid date");
  }
  EXPECT_THROW(StrToTime("noon"), EConvertError);
  EXPECT_THROW(StrToDateTime("soon"), EConvertError);
}

}  // namespace
}  // namespace plat
