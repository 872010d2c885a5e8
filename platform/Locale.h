// The one locale of the system: the names and formats by which dates, times and
// numbers are written and read as text. It is fixed (US English) so that no
// result depends on the machine's settings; this is the only place to change it.
#pragma once

#include <array>
#include <string>

namespace plat {

struct TFormatSettings {
  char DecimalSeparator;
  char ThousandSeparator;
  char DateSeparator;
  char TimeSeparator;
  // Date and time formats in the specifiers of FormatDateTime (DateTime.h).
  std::string ShortDateFormat;
  std::string LongDateFormat;
  std::string ShortTimeFormat;
  std::string LongTimeFormat;
  std::string TimeAMString;
  std::string TimePMString;
  // January first.
  std::array<std::string, 12> ShortMonthNames;
  std::array<std::string, 12> LongMonthNames;
  // Sunday first.
  std::array<std::string, 7> ShortDayNames;
  std::array<std::string, 7> LongDayNames;
};

// The system's locale settings.
const TFormatSettings& FormatSettings();

}  // namespace plat
