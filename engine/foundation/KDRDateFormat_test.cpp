// Tests of the engine's day and millisecond numbers, the fixed-form parsers and date-format patterns.
#include "engine/foundation/KDRDateFormat.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/foundation/KDRExcept.h"
#include "platform/WideText.h"

namespace kdr {
namespace {

using plat::ComposeDateTime;
using plat::EncodeDate;
using plat::EncodeTime;
using plat::TDateTime;

// The two day counts differ by a constant: 2024-03-01 is 45352 in the platform's numbering, and
// 45352 + 693594 gives 738946. The engine counts 0001-01-01 as day 1, so KDRDateDelta is the
// engine's number for platform day 0, 1899-12-30.
TEST(KDRDateFormat, DayAndMillisecondNumbers) {
  EXPECT_EQ(DateTimeToKDRDate(EncodeDate(2024, 3, 1)), 738946);
  EXPECT_EQ(DateTimeToKDRDate(0), KDRDateDelta);
  EXPECT_EQ(KDRDateToDateTime(1), EncodeDate(1, 1, 1));
  EXPECT_EQ(KDRDateToDateTime(738946), EncodeDate(2024, 3, 1));
  // The time of day is cut off, not rounded: at 0.99 of a day the date is still 1 March.
  EXPECT_EQ(DateTimeToKDRDate(EncodeDate(2024, 3, 1) + 0.99), 738946);
  EXPECT_EQ(DateTimeToKDRTime(EncodeTime(12, 0, 0, 0)), 43200000);
  EXPECT_EQ(DateTimeToKDRTime(EncodeDate(2024, 3, 1) + EncodeTime(23, 59, 59, 999)), 86399999);
  // The last millisecond of a day must stay below 1.0, or adding it to a date would give the next
  // day. 86399999 / 86400000 is about 0.999999988.
  EXPECT_LT(KDRTimeToDateTime(86399999), 1.0);
  EXPECT_GT(KDRTimeToDateTime(86399999), 0.99999998);
  EXPECT_EQ(KDRTimeToDateTime(43200000), 0.5);
  const TKDRDateTime noon{738946, 43200000};
  EXPECT_EQ(KDRDateTimeToDateTime(noon), EncodeDate(2024, 3, 1) + 0.5);
  EXPECT_EQ(DateTimeToKDRDateTime(EncodeDate(2024, 3, 1) + 0.5), noon);
  // Values without a day number raise instead of giving an arbitrary integer. 3e9 is above
  // 2147483647, the largest signed 32-bit number.
  EXPECT_THROW(DateTimeToKDRDate(std::numeric_limits<double>::quiet_NaN()), plat::EConvertError);
  EXPECT_THROW(DateTimeToKDRDate(3e9), plat::EConvertError);
}

TEST(KDRDateFormat, DatesBeforeDayZeroKeepTheirTimeOfDay) {
  // 1899-12-29 06:00 and 1850-07-04 18:30:15.250 as the platform defines them.
  const TDateTime early = ComposeDateTime(EncodeDate(1899, 12, 29), EncodeTime(6, 0, 0, 0));
  // Before day 0 the whole part counts days backwards while the fraction still counts the time
  // forwards, so 06:00 on day -1 is -1 - 0.25, not -1 + 0.25. Plain flooring of -1.25 would give
  // the wrong day and 18:00.
  EXPECT_EQ(early, -1.25);
  const TKDRDateTime e = DateTimeToKDRDateTime(early);
  EXPECT_EQ(e.Date, KDRDateDelta - 1);
  EXPECT_EQ(e.Time, 6 * 3600000);  // never negative milliseconds
  EXPECT_EQ(DateTimeToKDRTime(early), 6 * 3600000);
  EXPECT_EQ(KDRDateTimeToDateTime(e), early);

  const TDateTime old = ComposeDateTime(EncodeDate(1850, 7, 4), EncodeTime(18, 30, 15, 250));
  const TKDRDateTime o = DateTimeToKDRDateTime(old);
  // 18:30:15.250 comes to 66615250 milliseconds since midnight, counted forwards although the day
  // is negative.
  EXPECT_EQ(o.Time, ((18 * 60 + 30) * 60 + 15) * 1000 + 250);
  EXPECT_EQ(KDRDateToDateTime(o.Date), EncodeDate(1850, 7, 4));
  EXPECT_EQ(KDRDateTimeToDateTime(o), old);
  // Every millisecond count of a day before 1899 survives the round trip.
  for (int32_t ms : {0, 1, 999, 43200000, 86399999}) {
    // The day lies 20000 days before platform day 0. The counts cover both ends of the day, where
    // a wrong sign or a rounding slip would move the value to a neighbouring day.
    const TKDRDateTime v{KDRDateDelta - 20000, ms};
    EXPECT_EQ(DateTimeToKDRDateTime(KDRDateTimeToDateTime(v)), v) << ms;
  }
}

TEST(KDRDateFormat, TimeRoundingUpToMidnightMovesToTheNextDay) {
  // 0.9999999999 of a day is 86399999.99 milliseconds, which rounds to 86400000, one more than a
  // time of day may hold. The excess is carried into the date, here across the end of a leap
  // February.
  const TKDRDateTime v = DateTimeToKDRDateTime(EncodeDate(2024, 2, 29) + 0.9999999999);
  EXPECT_EQ(v.Date, DateTimeToKDRDate(EncodeDate(2024, 3, 1)));
  EXPECT_EQ(v.Time, 0);
  // The time-only conversion has no date to carry into, so it wraps to 0.
  EXPECT_EQ(DateTimeToKDRTime(0.9999999999), 0);
}

TEST(KDRDateFormat, FixedFormParsers) {
  struct Case {
    const char16_t* Text;
    bool Ok;
  };
  // The separators may be any character, and one extra character at the end is tolerated, but not
  // two. "20240-03-01" and "2024--03-01" are also eleven characters long, yet both have "-0" where
  // the month digits belong.
  const Case dates[] = {
      {u"2024-03-01", true}, {u"2024/03/01", true}, {u"2024-03-01 ", true}, {u"2024x03y01", true},
      {u"24-03-01", false},  {u"2024-3-01", false}, {u"2024-03-01xy", false}, {u"2024-03", false},
      {u"20240-03-01", false}, {u"", false},        {u"2024--03-01", false},
  };
  for (const Case& c : dates) {
    // Starting from -1 makes sure that the checked date was written by the parser. After a refusal
    // only the returned false is checked, not r.
    TDateTime r = -1;
    EXPECT_EQ(TryParseKDRDate(std::u16string_view(c.Text), r), c.Ok) << plat::WideToUtf8(c.Text);
    if (c.Ok) {
      EXPECT_EQ(r, EncodeDate(2024, 3, 1));
    }
  }
  TDateTime r;
  ASSERT_TRUE(TryParseKDRTime(std::u16string_view(u"13:45:07"), r));
  EXPECT_EQ(r, EncodeTime(13, 45, 7, 0));
  EXPECT_FALSE(TryParseKDRTime(std::u16string_view(u"13:45"), r));
  ASSERT_TRUE(TryParseKDRTimestamp(std::u16string_view(u"2024-03-01 13:45:07"), r));
  EXPECT_EQ(r, EncodeDate(2024, 3, 1) + EncodeTime(13, 45, 7, 0));
  ASSERT_TRUE(TryParseKDRTimestamp(std::u16string_view(u"1899-12-29T06:00:00"), r));
  // The date and time parts are composed by the platform's rule for negative days. A plain sum
  // would give -1 + 0.25 = -0.75, which is 18:00 on platform day 0. The "T" shows that the
  // separator need not be a blank.
  EXPECT_EQ(r, -1.25);
  // A date without a time is refused rather than read as midnight.
  EXPECT_FALSE(TryParseKDRTimestamp(std::u16string_view(u"2024-03-01"), r));
  // Numbers out of range fail in the encoding, which raises.
  EXPECT_THROW(TryParseKDRDate(std::u16string_view(u"2024-13-01"), r), plat::EConvertError);
  EXPECT_THROW(TryParseKDRTime(std::u16string_view(u"25:00:00"), r), plat::EConvertError);
  // ANSI text.
  ASSERT_TRUE(TryParseKDRDate(plat::AnsiStringView(plat::Utf8ToAnsi("2024-03-01")), r));
  // The ANSI overload must give the same day as the wide one.
  EXPECT_EQ(DateTimeToKDRDate(r), 738946);
}

TEST(KDRDateFormat, PatternParsing) {
  struct Case {
    const char16_t* Pattern;
    const char* Listing;
  };
  // The longest code wins at each position: "MONTH" is one token, while "MONDAY" splits into MON
  // and DAY. Codes match in either letter case and keep their spelling. Quotes of either kind are
  // dropped, the other kind inside them is kept, and quoted text joins the plain text after it, as
  // in 'it's '. An unclosed quote runs to the end of the pattern.
  const Case cases[] = {
      {u"mm/dd/yyyy", "1 <dfMM> = 'mm'\r\n2 <dfText> = '/'\r\n3 <dfDD> = 'dd'\r\n4 <dfText> = '/'\r\n"
                      "5 <dfYYYY> = 'yyyy'\r\n"},
      {u"MONTH", "1 <dfMONTH> = 'MONTH'\r\n"},
      {u"MONDAY", "1 <dfMON> = 'MON'\r\n2 <dfDAY> = 'DAY'\r\n"},
      {u"'Q'Q-YYYY", "1 <dfText> = 'Q'\r\n2 <dfQ> = 'Q'\r\n3 <dfText> = '-'\r\n4 <dfYYYY> = 'YYYY'\r\n"},
      {u"\"it's\" hh24", "1 <dfText> = 'it's '\r\n2 <dfHH24> = 'hh24'\r\n"},
      {u"HH12HH", "1 <dfHH12> = 'HH12'\r\n2 <dfHH> = 'HH'\r\n"},
      {u"ddd dd d", "1 <dfDDD> = 'ddd'\r\n2 <dfText> = ' '\r\n3 <dfDD> = 'dd'\r\n4 <dfText> = ' '\r\n"
                    "5 <dfD> = 'd'\r\n"},
      {u"Year: YEAR", "1 <dfYEAR> = 'Year'\r\n2 <dfText> = ': '\r\n3 <dfYEAR> = 'YEAR'\r\n"},
      {u"'open", "1 <dfText> = 'open'\r\n"},
      {u"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TDateFormater(c.Pattern).DebugGetTotenList(), c.Listing);
}

TEST(KDRDateFormat, Formatting) {
  const TDateTime date = EncodeDate(2024, 3, 1);  // a Friday, day 61 of the year
  struct Case {
    const char16_t* Pattern;
    TDateTime Value;
    const char16_t* Expected;
  };
  // DW counts from Monday, so Friday is 5 and Sunday 7. The twelve-hour codes run from 0 to 11:
  // noon prints as 00 for HH12 and as 0 for H12 and H, not as 12. With AMPM in the pattern, hh
  // turns 15:05 into 03:05.
  const Case cases[] = {
      {u"dd.mm.yyyy", date, u"01.03.2024"},
      {u"'Q'Q-YYYY", date, u"Q1-2024"},
      {u"YY YEAR Q", EncodeDate(1999, 11, 30), u"99 1999 4"},
      {u"MONTH MON MM M RM", EncodeDate(2024, 9, 5), u"September Sep 09 9 IX"},
      {u"DAY DDD DD D DY DW", date, u"Friday Fri 01 1 61 5"},
      {u"DW", EncodeDate(2024, 3, 3), u"7"},
      {u"hh:nn AMPM", date + EncodeTime(15, 5, 0, 0), u"03:05 PM"},
      {u"HH12 HH24 H12 H24 H", date + EncodeTime(12, 7, 9, 0), u"00 12 0 12 0"},
      {u"HH:NN:SS N S AMPM", EncodeTime(0, 7, 9, 0), u"00:07:09 7 9 AM"},
      {u"dd.mm.yyyy hh24:nn", ComposeDateTime(EncodeDate(1899, 12, 29), EncodeTime(6, 30, 0, 0)),
       u"29.12.1899 06:30"},
      {u"YYYY-MM-DD", EncodeDate(7, 1, 2), u"0007-01-02"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TDateFormater(c.Pattern).ToString(c.Value), c.Expected) << plat::WideToUtf8(c.Pattern);
}

TEST(KDRDateFormat, Reading) {
  struct Case {
    const char16_t* Pattern;
    const char16_t* Text;
    TDateTime Expected;
  };
  // A date results only when year, month and day have all been read; otherwise the date part is 0
  // and only a time remains. Q gives the first month of its quarter, so 3 becomes (3 - 1) * 3 + 1
  // = 7. Two-digit years up to 29 fall in the 2000s and 30 in the 1900s. AMPM works before or
  // after the hour, in either letter case, and 12 AM is hour 0.
  const Case cases[] = {
      {u"dd.mm.yyyy", u"01.03.2024", EncodeDate(2024, 3, 1)},
      {u"DD.Q.YYYY", u"01.3.2024", EncodeDate(2024, 7, 1)},
      {u"MM-YYYY", u"03-2024", 0},  // the day stays 0: 1899-12-30
      {u"hh:nn AMPM", u"03:05 PM", EncodeTime(15, 5, 0, 0)},
      {u"hh:nn AMPM", u"03:05 am", EncodeTime(3, 5, 0, 0)},
      {u"hh:nn AMPM", u"12:30 AM", EncodeTime(0, 30, 0, 0)},
      {u"hh:nn AMPM", u"12:30 PM", EncodeTime(12, 30, 0, 0)},
      {u"AMPM hh:nn", u"PM 03:05", EncodeTime(15, 5, 0, 0)},
      {u"D/M/YY", u"5/11/29", EncodeDate(2029, 11, 5)},
      {u"D/M/YY", u"15/1/30", EncodeDate(1930, 1, 15)},
      {u"YYYY-MM-DD HH24:NN:SS", u"1850-07-04 18:30:15",
       ComposeDateTime(EncodeDate(1850, 7, 4), EncodeTime(18, 30, 15, 0))},
      {u"DDD, DD MON YYYY", u"Fri, 01 Mar 2024", 0},  // names are skipped, so the month stays 0
      {u"DDD, DD.MM.YYYY", u"Fri, 01.03.2024", EncodeDate(2024, 3, 1)},
      {u"yyyy'T'hh24", u"2024X07", EncodeTime(7, 0, 0, 0)},   // literal text is not compared
      {u"H:N", u"9:5", EncodeTime(0, 5, 0, 0)},               // H is not read
  };
  for (const Case& c : cases)
    EXPECT_EQ(TDateFormater(c.Pattern).ToDate(c.Text), c.Expected)
        << plat::WideToUtf8(c.Pattern) << " / " << plat::WideToUtf8(c.Text);
}

TEST(KDRDateFormat, ReadingFailures) {
  try {
    TDateFormater(u"hh:nn AMPM").ToDate(u"03:05 XM");
    // Reached only when ToDate returns normally; without it a missing exception would pass
    // unnoticed.
    ADD_FAILURE();
  } catch (const EKDRException& e) {
    EXPECT_EQ(e.NativeError, 30129);
    EXPECT_STREQ(e.what(), "AM/PM word expected, but 'XM' found - Native error: 30129");
  }
  try {
    TDateFormater(u"dd.mm.yyyy").ToDate(u"01.ab.2024");
    ADD_FAILURE();
  } catch (const plat::EConvertError& e) {
    // Letters in a digit group surface as the platform's integer conversion error, not as an
    // EKDRException.
    EXPECT_STREQ(e.what(), "'ab' is not a valid integer value");
  }
  EXPECT_THROW(TDateFormater(u"dd.mm.yyyy").ToDate(u"01.03."), plat::EConvertError);   // empty group
  // Each group is a valid number here; it is the combination, 31 February, that is refused.
  EXPECT_THROW(TDateFormater(u"dd.mm.yyyy").ToDate(u"31.02.2024"), plat::EConvertError);
  EXPECT_THROW(TDateFormater(u"hh24:nn").ToDate(u"25:00"), plat::EConvertError);
  // An hour of 13 beside PM is refused rather than taken as 13:00.
  EXPECT_THROW(TDateFormater(u"hh:nn AMPM").ToDate(u"13:00 PM"), plat::EConvertError);
  // A cut-off group reads as far as it goes.
  EXPECT_EQ(TDateFormater(u"dd.mm.yyyy").ToDate(u"01.03.24"), EncodeDate(24, 3, 1));
}

TEST(KDRDateFormat, SizeAndDataType) {
  // The size is an upper bound for reserving space, not the exact length of a result. In the next
  // pattern DY counts as 4, although a day of the year has at most three digits.
  EXPECT_EQ(TDateFormater(u"DAY, DD MONTH YYYY").GetStringMaxSize(), 31);
  EXPECT_EQ(TDateFormater(u"RM DY Q MON DDD HH24").GetStringMaxSize(), 4 + 1 + 4 + 1 + 1 + 1 + 3 + 1 + 3 + 1 + 2);
  EXPECT_EQ(TDateFormater(u"").GetStringMaxSize(), 0);
  // Time codes alone give aftTime and date codes alone aftDate. A mixture gives aftDateTime, and
  // so does a pattern with neither kind, such as pure text or an empty one. AMPM by itself counts
  // as a time code.
  EXPECT_EQ(TDateFormater(u"HH24:NN").GetDataType(), aftTime);
  EXPECT_EQ(TDateFormater(u"AMPM").GetDataType(), aftTime);
  EXPECT_EQ(TDateFormater(u"YYYY-MM-DD").GetDataType(), aftDate);
  EXPECT_EQ(TDateFormater(u"YYYY-MM-DD HH24:NN").GetDataType(), aftDateTime);
  EXPECT_EQ(TDateFormater(u"'just text'").GetDataType(), aftDateTime);
  EXPECT_EQ(TDateFormater(u"").GetDataType(), aftDateTime);
}

}  // namespace
}  // namespace kdr
