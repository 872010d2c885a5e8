// Engine date and time numbers, the fixed-form parsers and TDateFormater.
#include "engine/foundation/KDRDateFormat.h"

#include <cmath>

#include "engine/foundation/KDRExcept.h"
#include "platform/Locale.h"
#include "platform/WideText.h"

namespace kdr {

namespace {

// Held as a double so that dividing an integer millisecond count by it keeps the fraction of the
// day.
constexpr double MSecsPerDay = plat::MSecsPerDay;

// Token words of the kinds dfYYYY to dfAMPM, in the order they are tried.
constexpr std::u16string_view TokenWords[26] = {
    u"YYYY", u"YY", u"YEAR", u"Q", u"MONTH", u"MON", u"MM", u"M", u"RM", u"DDD", u"DD", u"DAY", u"DY",
    u"DW", u"D", u"HH12", u"HH24", u"HH", u"H12", u"H24", u"H", u"NN", u"N", u"SS", u"S", u"AMPM",
};
// Length of MONTH, the longest entry in TokenWords. The pattern scan tries no longer piece of
// text, so a longer word added to the table would go unmatched until this is raised.
constexpr size_t LongestTokenWord = 5;

constexpr const char16_t* RomanMonths[12] = {u"I",   u"II", u"III", u"IV", u"V",  u"VI",
                                             u"VII", u"VIII", u"IX", u"X",  u"XI", u"XII"};

// Both range tests rely on the enum order: date kinds come first, up to dfD, then time kinds up to
// dfAMPM, then dfText. A new kind must be placed inside its range and at the same index in
// TokenWords.
bool IsDateKind(TDateFormatType Kind) { return Kind <= dfD; }
bool IsTimeKind(TDateFormatType Kind) { return Kind >= dfHH12 && Kind <= dfAMPM; }

// Changes ASCII letters only, one character for one, so an uppercased piece has the same length as
// the text it came from.
char16_t UpperAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The width counts digits only and the sign is added afterwards: -5 with width 4 gives "-0005".
// Widening to 64 bits before negating keeps the smallest int32_t from overflowing. Longer numbers
// are not cut.
std::u16string Padded(int32_t value, size_t width) {
  std::u16string digits = plat::Utf8ToWide(std::to_string(value < 0 ? -static_cast<int64_t>(value) : value));
  if (digits.size() < width) digits.insert(0, width - digits.size(), u'0');
  return value < 0 ? u"-" + digits : digits;
}

std::u16string Number(int32_t value) { return Padded(value, 0); }

// The platform's integer parse: optional leading blanks, an optional sign and
// decimal digits, nothing after them.
int32_t StrToInt(std::u16string_view Text) {
  size_t i = 0;
  while (i < Text.size() && Text[i] == u' ') ++i;
  bool negative = false;
  if (i < Text.size() && (Text[i] == u'+' || Text[i] == u'-')) negative = Text[i++] == u'-';
  const size_t first = i;
  int64_t value = 0;
  for (; i < Text.size() && IsDigit(Text[i]); ++i) {
    value = value * 10 + (Text[i] - u'0');
    // Stops before the 64-bit value can overflow. The digit just read stays unconsumed, so i is
    // short of the end and the check below raises.
    if (value > 2'147'483'648LL) break;
  }
  // The negative limit is one larger, so -2147483648 is accepted while 2147483648 raises. Empty
  // text, a lone sign and trailing blanks raise as well.
  if (i == first || i != Text.size() || value > (negative ? 2'147'483'648LL : 2'147'483'647LL))
    throw plat::EConvertError(
        plat::Format("'%s' is not a valid integer value", {plat::WideToUtf8(Text)}));
  return static_cast<int32_t>(negative ? -value : value);
}

// Shared by the three fixed-form parsers: reads the groups of Widths digits.
template <size_t N>
bool ParseDigitGroups(std::u16string_view Text, const size_t (&Widths)[N], int32_t (&Values)[N]) {
  size_t pos = 0;
  for (size_t g = 0; g < N; ++g) {
    size_t digits = 0;
    int32_t value = 0;
    while (pos < Text.size() && IsDigit(Text[pos])) {
      // Digits beyond the width are counted but not added, so a long run of digits cannot overflow
      // value; the count then fails the width test. With widths 4-2-2, "20240301" is rejected
      // because its first run has eight digits.
      if (digits < Widths[g]) value = value * 10 + (Text[pos] - u'0');
      ++digits;
      ++pos;
    }
    if (digits != Widths[g]) return false;
    Values[g] = value;
    if (g + 1 < N) {
      // Step over the one separating character.
      if (pos >= Text.size()) return false;
      ++pos;
    }
  }
  // pos never passes the end, so the unsigned subtraction cannot wrap. One leftover character of
  // any sort is tolerated, though not a digit, since the last group would have taken it.
  return Text.size() - pos <= 1;
}

}  // namespace

plat::TDateTime KDRDateToDateTime(int32_t Date) { return static_cast<double>(Date) - KDRDateDelta; }

int32_t DateTimeToKDRDate(plat::TDateTime DateTime) {
  const double day = std::trunc(DateTime) + KDRDateDelta;
  // Written as a negated range test so that NaN, which fails every comparison, also raises. The
  // check must come before the cast, which is undefined for values outside int32_t.
  if (!(day >= -2147483648.0 && day <= 2147483647.0)) throw plat::EConvertError("Invalid date-time value");
  return static_cast<int32_t>(day);
}

plat::TDateTime KDRTimeToDateTime(int32_t Time) {
  const double days = Time / MSecsPerDay;
  // Drops whole days, so a count of 86,400,000 or more wraps: 129,600,000 is 1.5 days and gives
  // 0.5.
  return days - std::trunc(days);
}

int32_t DateTimeToKDRTime(plat::TDateTime DateTime) {
  if (!std::isfinite(DateTime)) throw plat::EConvertError("Invalid date-time value");
  // For -1.25 the fraction is -0.25, whose magnitude gives 21,600,000, or 06:00. Rounding absorbs
  // the small error a binary fraction carries.
  const double ms = std::nearbyint(std::fabs(DateTime - std::trunc(DateTime)) * MSecsPerDay);
  // Wraps to midnight without reporting a day change. Callers that need the matching day should
  // use DateTimeToKDRDateTime, which carries it.
  return ms >= MSecsPerDay ? 0 : static_cast<int32_t>(ms);
}

plat::TDateTime KDRDateTimeToDateTime(const TKDRDateTime& DateTime) {
  return plat::ComposeDateTime(KDRDateToDateTime(DateTime.Date), KDRTimeToDateTime(DateTime.Time));
}

TKDRDateTime DateTimeToKDRDateTime(plat::TDateTime DateTime) {
  // DateTimeToKDRDate runs first and raises on NaN and infinities, so the fraction taken below is
  // from a finite number. Time stays 0 if the rounding carries into the next day.
  TKDRDateTime result{DateTimeToKDRDate(DateTime), 0};
  const double ms = std::nearbyint(std::fabs(DateTime - std::trunc(DateTime)) * MSecsPerDay);
  if (ms >= MSecsPerDay) {
    // Rounds up to midnight: the first moment of the next day.
    if (result.Date == 2'147'483'647) throw plat::EConvertError("Invalid date-time value");
    ++result.Date;
  } else {
    result.Time = static_cast<int32_t>(ms);
  }
  return result;
}

bool TryParseKDRDate(std::u16string_view Text, plat::TDateTime& Result) {
  static constexpr size_t widths[3] = {4, 2, 2};
  int32_t v[3];
  // Result is left untouched when the form does not match. Once it matches, a bad month or day
  // raises from EncodeDate instead of returning false.
  if (!ParseDigitGroups(Text, widths, v)) return false;
  Result = plat::EncodeDate(v[0], v[1], v[2]);
  return true;
}

bool TryParseKDRTime(std::u16string_view Text, plat::TDateTime& Result) {
  static constexpr size_t widths[3] = {2, 2, 2};
  int32_t v[3];
  if (!ParseDigitGroups(Text, widths, v)) return false;
  Result = plat::EncodeTime(v[0], v[1], v[2], 0);
  return true;
}

bool TryParseKDRTimestamp(std::u16string_view Text, plat::TDateTime& Result) {
  // The date and time are separated like any other two groups, so both "2024-03-01 13:45:00" and
  // "2024-03-01T13:45:00" match. A trailing ".123" leaves four characters and fails.
  static constexpr size_t widths[6] = {4, 2, 2, 2, 2, 2};
  int32_t v[6];
  if (!ParseDigitGroups(Text, widths, v)) return false;
  Result = plat::ComposeDateTime(plat::EncodeDate(v[0], v[1], v[2]), plat::EncodeTime(v[3], v[4], v[5], 0));
  return true;
}

bool TryParseKDRDate(plat::AnsiStringView Text, plat::TDateTime& Result) {
  // The wide conversion selects the other overload, so narrow text follows exactly the same rules.
  return TryParseKDRDate(plat::AnsiToWide(Text), Result);
}
bool TryParseKDRTime(plat::AnsiStringView Text, plat::TDateTime& Result) {
  return TryParseKDRTime(plat::AnsiToWide(Text), Result);
}
bool TryParseKDRTimestamp(plat::AnsiStringView Text, plat::TDateTime& Result) {
  return TryParseKDRTimestamp(plat::AnsiToWide(Text), Result);
}

TDateFormater::TDateFormater(std::u16string_view DateFormat) {
  std::u16string literal;
  // Ends the pending literal as one dfText element; empty literals add nothing. The clear is
  // needed because a moved-from string has an unspecified value.
  auto flush = [&] {
    if (!literal.empty()) FDateFormat.push_back({dfText, std::move(literal)});
    literal.clear();
  };
  size_t i = 0;
  while (i < DateFormat.size()) {
    const char16_t c = DateFormat[i];
    if (c == u'\'' || c == u'"') {
      flush();
      size_t end = DateFormat.find(c, i + 1);
      // An unclosed quote runs to the end of the pattern. A quote character cannot appear inside
      // its own kind of quotes, but the other kind can enclose it.
      if (end == std::u16string_view::npos) end = DateFormat.size();
      // The quoted text stays pending, so plain characters after it join the same element: 'de'
      // followed by a blank and YYYY gives the literal "de " and then the token.
      literal.append(DateFormat.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    bool matched = false;
    // Longest first, so MONTH is not split into MON, T and H, and HH24 is not read as HH. Unquoted
    // words are searched too: "today" becomes the literal "to" and a DAY token.
    for (size_t len = std::min(LongestTokenWord, DateFormat.size() - i); len > 0 && !matched; --len) {
      std::u16string upper(DateFormat.substr(i, len));
      for (char16_t& u : upper) u = UpperAscii(u);
      for (size_t k = 0; k < std::size(TokenWords); ++k) {
        if (TokenWords[k] == upper) {
          flush();
          // The table index is used directly as the kind, so TokenWords and TDateFormatType must
          // keep the same order.
          FDateFormat.push_back({static_cast<TDateFormatType>(k), std::u16string(DateFormat.substr(i, len))});
          i += len;
          matched = true;
          break;
        }
      }
    }
    if (!matched) literal += DateFormat[i++];
  }
  flush();
}

plat::TDateTime TDateFormater::ToDate(std::u16string_view str) const {
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  enum { NoWord, AmWord, PmWord } ampm = NoWord;
  size_t pos = 0;
  // Count characters from pos (fewer at the end of the text).
  auto take = [&](size_t count) {
    // pos can lie beyond the text after earlier steps, where substr would throw. An empty part is
    // returned instead, which StrToInt then rejects for numeric tokens.
    const std::u16string_view part = pos < str.size() ? str.substr(pos, count) : std::u16string_view();
    pos += count;
    return part;
  };
  // One or two characters: two when the one after the current is a digit,
  // judged by its low 8 bits.
  auto takeOneOrTwo = [&] {
    const bool two = pos + 1 < str.size() && IsDigit(static_cast<char16_t>(str[pos + 1] & 0xFF));
    return StrToInt(take(two ? 2 : 1));
  };
  for (const TDateFormatElement& e : FDateFormat) {
    switch (e.Kind) {
      case dfYYYY:
      case dfYEAR: year = StrToInt(take(4)); break;
      case dfYY: {
        const int32_t n = StrToInt(take(2));
        // Two-digit years pivot at 30: 29 gives 2029 and 30 gives 1930.
        year = n < 30 ? 2000 + n : 1900 + n;
        break;
      }
      // A quarter stands for its first month: 3 gives (3 - 1) * 3 + 1 = 7. It sets no day, so the
      // pattern must supply one for a date to result.
      case dfQ: month = (StrToInt(take(1)) - 1) * 3 + 1; break;
      case dfMM: month = StrToInt(take(2)); break;
      case dfDD: day = StrToInt(take(2)); break;
      case dfHH24: hour = StrToInt(take(2)); break;
      case dfNN: minute = StrToInt(take(2)); break;
      case dfSS: second = StrToInt(take(2)); break;
      case dfM: month = takeOneOrTwo(); break;
      case dfD: day = takeOneOrTwo(); break;
      case dfHH12:
      case dfHH:
      case dfH24: hour = takeOneOrTwo(); break;
      case dfN: minute = takeOneOrTwo(); break;
      case dfS: second = takeOneOrTwo(); break;
      case dfAMPM: {
        std::u16string word(take(2));
        for (char16_t& u : word) u = UpperAscii(u);
        if (word == u"PM") {
          ampm = PmWord;
        } else if (word == u"AM") {
          ampm = AmWord;
        } else {
          throw EKDRException(30129, "AM/PM word expected, but '%s' found", {plat::WideToUtf8(word)});
        }
        break;
      }
      // Literal text is stepped over by its length and not compared with the input, so other
      // separators of the same length are accepted.
      case dfText: pos += e.Text.size(); break;
      default: pos += e.Text.size(); break;  // names, Roman month, day of year or week, H12, H: not read
    }
  }
  // The AM/PM word applies to the hour wherever the hour stands in the
  // pattern; 12 AM is midnight and 12 PM noon.
  if (ampm == PmWord && hour != 12) hour += 12;
  if (ampm == AmWord && hour == 12) hour = 0;
  // Without all three parts the date is day 0, so a time-only pattern yields just a time of day.
  const plat::TDateTime date = (year == 0 || month == 0 || day == 0) ? 0.0 : plat::EncodeDate(year, month, day);
  return plat::ComposeDateTime(date, plat::EncodeTime(hour, minute, second, 0));
}

std::u16string TDateFormater::ToString(plat::TDateTime dt) const {
  const plat::TDecodedDateTime d = plat::DecodeDateTime(dt);
  const plat::TFormatSettings& fs = plat::FormatSettings();
  // Noon and midnight both become 0. ToDate reverses this with the AM/PM word: hour 0 with PM
  // becomes 12, and with AM stays 0.
  const int32_t hour12 = d.Hour % 12;
  std::u16string out;
  for (const TDateFormatElement& e : FDateFormat) {
    switch (e.Kind) {
      case dfYYYY:
      case dfYEAR: out += Padded(d.Year, 4); break;
      // The remainder takes the sign of the year in C++, so 100 is added and reduced again to keep
      // the result within 0 to 99.
      case dfYY: out += Padded(((d.Year % 100) + 100) % 100, 2); break;
      case dfQ: out += Number((d.Month - 1) / 3 + 1); break;
      case dfMONTH: out += plat::Utf8ToWide(fs.LongMonthNames[d.Month - 1]); break;
      case dfMON: out += plat::Utf8ToWide(fs.ShortMonthNames[d.Month - 1]); break;
      case dfMM: out += Padded(d.Month, 2); break;
      case dfM: out += Number(d.Month); break;
      case dfRM: out += RomanMonths[d.Month - 1]; break;
      case dfDDD: out += plat::Utf8ToWide(fs.ShortDayNames[d.DayOfWeek - 1]); break;
      case dfDD: out += Padded(d.Day, 2); break;
      case dfDAY: out += plat::Utf8ToWide(fs.LongDayNames[d.DayOfWeek - 1]); break;
      case dfDY: out += Number(d.DayOfYear); break;
      // DayOfWeek counts from Sunday as 1: Sunday gives (1 + 5) % 7 + 1 = 7 and Monday gives (2 +
      // 5) % 7 + 1 = 1.
      case dfDW: out += Number((d.DayOfWeek + 5) % 7 + 1); break;  // Monday 1 to Sunday 7
      case dfD: out += Number(d.Day); break;
      case dfHH12:
      case dfHH: out += Padded(hour12, 2); break;
      case dfHH24: out += Padded(d.Hour, 2); break;
      case dfH12:
      case dfH: out += Number(hour12); break;
      case dfH24: out += Number(d.Hour); break;
      case dfNN: out += Padded(d.Min, 2); break;
      case dfN: out += Number(d.Min); break;
      case dfSS: out += Padded(d.Sec, 2); break;
      case dfS: out += Number(d.Sec); break;
      case dfAMPM: out += d.Hour >= 12 ? u"PM" : u"AM"; break;
      case dfText: out += e.Text; break;
      default: throw plat::Exception("Unknown DateFormatType");
    }
  }
  return out;
}

// Adds a fixed width for each kind and the actual length of literals: DD.MM.YYYY gives 2 + 1 + 2 +
// 1 + 4 = 10.
int32_t TDateFormater::GetStringMaxSize() const {
  int32_t size = 0;
  for (const TDateFormatElement& e : FDateFormat) {
    switch (e.Kind) {
      case dfYYYY:
      case dfYEAR:
      case dfRM:
      case dfDY: size += 4; break;
      case dfQ: size += 1; break;
      case dfMONTH: size += 9; break;
      case dfMON:
      case dfDDD: size += 3; break;
      case dfDAY: size += 12; break;
      case dfText: size += static_cast<int32_t>(e.Text.size()); break;
      default:
        // dfText is the last enumerator, so a larger value is no known kind. The kinds that reach
        // this point otherwise are the two-character ones.
        if (e.Kind > dfText) throw plat::Exception("Unknown DateFormatType");
        size += 2;
        break;
    }
  }
  return size;
}

TKDRAdvancedFieldType TDateFormater::GetDataType() const {
  bool hasDate = false, hasTime = false;
  for (const TDateFormatElement& e : FDateFormat) {
    hasDate = hasDate || IsDateKind(e.Kind);
    hasTime = hasTime || IsTimeKind(e.Kind);
  }
  if (hasTime && !hasDate) return aftTime;
  if (hasDate && !hasTime) return aftDate;
  // Reached when both sorts of token are present, and also when there are none, as in an empty or
  // purely literal pattern.
  return aftDateTime;
}

std::string TDateFormater::DebugGetTotenList() const {
  std::string out;
  int number = 1;
  for (const TDateFormatElement& e : FDateFormat) {
    out += std::to_string(number++);
    // dfText has no entry in TokenWords and would index past its end, so its name is spelled out
    // here. The pattern "dd." lists 1 <dfDD> = 'dd' and 2 <dfText> = '.', each on its own line.
    out += e.Kind == dfText ? std::string(" <dfText> = '")
                            : " <df" + plat::WideToUtf8(TokenWords[e.Kind]) + "> = '";
    out += plat::WideToUtf8(e.Text);
    out += "'\r\n";
  }
  return out;
}

}  // namespace kdr
