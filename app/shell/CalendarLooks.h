// CalendarLooks: the calendar's 22 looks (setting CalendarStyle, 1 to 22),
// each with its caption and the calendar component's style number, and the
// colours this system draws it with.
#pragma once

#include <cstddef>
#include <cstdint>

class QCalendarWidget;

namespace qbx {

struct TCalendarLook {
  int32_t Value;        // the setting's value, the menu item's Tag
  const char* Caption;  // the Style submenu's item
  int32_t StyleNumber;  // the calendar component's style number
  uint32_t Header;      // the colour of the month bar, 0xRRGGBB
  uint32_t Body;        // the colour behind the days
  uint32_t Text;        // the colour of the days and the month
};

extern const TCalendarLook kCalendarLooks[];
extern const size_t kCalendarLookCount;

// The look of Value; a value outside 1 to 22 is taken as 1.
const TCalendarLook& CalendarLook(int32_t Value);

// Draws Calendar in the look of Value; its property "StyleNumber" holds the
// look's style number.
void ApplyCalendarLook(QCalendarWidget& Calendar, int32_t Value);

}  // namespace qbx
