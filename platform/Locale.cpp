// The fixed locale: US English.
#include "platform/Locale.h"

namespace plat {

const TFormatSettings& FormatSettings() {
  // The values are matched to the members by position, so their order must follow TFormatSettings.
  // The object is built on the first call and lives on, so callers may keep the reference.
  static const TFormatSettings settings = {
      '.',
      ',',
      '/',
      ':',
      "M/d/yyyy",
      "dddd, mmmm d, yyyy",
      "h:nn AMPM",
      "h:nn:ss AMPM",
      "AM",
      "PM",
      {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
      {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
       "November", "December"},
      {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
      {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
  };
  return settings;
}

}  // namespace plat
