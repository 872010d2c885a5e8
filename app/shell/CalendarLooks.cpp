// CalendarLooks: the table of looks and drawing the calendar in one.
#include "app/shell/CalendarLooks.h"

#include <QCalendarWidget>
#include <QColor>
#include <QPalette>
#include <QTextCharFormat>
#include <QToolButton>
#include <QWidget>

namespace qbx {

// Holds the looks as one table and paints a calendar widget from a row of it. CalendarLook turns a
// setting's value into a row by position, so the rows must stay in the order of Value, starting at
// 1 and without gaps. ApplyCalendarLook takes its row from there and spreads the three colours
// over the month bar, the day grid and the row of weekday names.
const TCalendarLook kCalendarLooks[] = {
    {1, "Office 2003 (Blue)", 0, 0x7BA2E7, 0xE3EFFF, 0x000000},
    {2, "Office 2003 (Olive)", 1, 0xB7C791, 0xF4F7DE, 0x000000},
    {3, "Office 2003 (Silver)", 2, 0xB1B0C8, 0xF3F3F7, 0x000000},
    {4, "Office 2003 (Classic)", 3, 0xD4D0C8, 0xFFFFFF, 0x000000},
    {5, "Office 2007 (Luna)", 4, 0xBFDBFF, 0xE7F0FA, 0x15428B},
    {6, "Office 2007 (Obsidian)", 5, 0x535353, 0xEBEBEB, 0x000000},
    {7, "Office 2007 (Silver)", 9, 0xD0D4DD, 0xF2F3F5, 0x000000},
    {8, "Office 2010 (Blue)", 13, 0xCFDDEE, 0xF3F7FB, 0x1E395B},
    {9, "Office 2010 (Silver)", 14, 0xE9ECEE, 0xFFFFFF, 0x3B3B3B},
    {10, "Office 2010 (Black)", 15, 0x444444, 0xD9D9D9, 0x000000},
    {11, "Windows XP", 6, 0x316AC5, 0xFFFFFF, 0x000000},
    {12, "Windows Vista", 10, 0xC5DCF2, 0xFFFFFF, 0x1E3287},
    {13, "Windows 7", 11, 0xDAE6F4, 0xFFFFFF, 0x1E3287},
    {14, "Terminal", 12, 0x000000, 0x000000, 0x00FF00},
    {15, "Windows 8", 16, 0x2B579A, 0xFFFFFF, 0x000000},
    {16, "Office 2013 (White)", 17, 0xFFFFFF, 0xFFFFFF, 0x444444},
    {17, "Office 2013 (Light Gray)", 18, 0xF3F3F3, 0xFFFFFF, 0x444444},
    {18, "Office 2013 (Gray)", 19, 0xD5D5D5, 0xFFFFFF, 0x262626},
    {19, "Windows 10", 20, 0x0078D7, 0xFFFFFF, 0x000000},
    {20, "Office 2016 (White)", 21, 0xFFFFFF, 0xFFFFFF, 0x262626},
    {21, "Office 2016 (Gray)", 22, 0x666666, 0xD4D4D4, 0x000000},
    {22, "Office 2016 (Black)", 23, 0x262626, 0x444444, 0xF0F0F0},
};
// Computed from the table, so an added row is counted by itself; other files see the array without
// its size and need this number.
const size_t kCalendarLookCount = sizeof kCalendarLooks / sizeof kCalendarLooks[0];

// Value 15 reads index 14, "Windows 8"; 0, -3 and 23 all fall back to the first row, so the index
// stays inside the table.
const TCalendarLook& CalendarLook(int32_t Value) {
  if (Value < 1 || Value > static_cast<int32_t>(kCalendarLookCount)) Value = 1;
  return kCalendarLooks[Value - 1];
}

void ApplyCalendarLook(QCalendarWidget& Calendar, int32_t Value) {
  const TCalendarLook& look = CalendarLook(Value);
  Calendar.setProperty("StyleNumber", look.StyleNumber);
  // The table's values have no alpha part; QColor ignores alpha in a QRgb, so the colours come out
  // opaque. For the bar's text, header 0x535353 has lightness 83 and gets white, 0xD4D0C8 has 206
  // and gets black.
  const QColor header(QRgb(look.Header)), body(QRgb(look.Body)), text(QRgb(look.Text));
  // The month bar on top; its text in black or white, whichever reads.
  const QColor barText = header.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black);
  // The bar is a child that Qt itself makes and names; if none is found under this name, only the
  // bar's colours are skipped.
  if (QWidget* bar = Calendar.findChild<QWidget*>("qt_calendar_navigationbar")) {
    QPalette p = bar->palette();
    p.setColor(QPalette::Window, header);
    p.setColor(QPalette::WindowText, barText);
    p.setColor(QPalette::ButtonText, barText);
    // A child widget does not paint its own Window colour unless this is set.
    bar->setAutoFillBackground(true);
    bar->setPalette(p);
    for (QToolButton* b : bar->findChildren<QToolButton*>()) b->setPalette(p);
  }
  // Starts from the calendar's present palette, so the roles not set here keep their colours.
  QPalette p = Calendar.palette();
  p.setColor(QPalette::Base, body);
  p.setColor(QPalette::AlternateBase, body);
  p.setColor(QPalette::Text, text);
  Calendar.setPalette(p);
  QTextCharFormat weekday;
  weekday.setForeground(text);
  weekday.setBackground(body);
  // Saturday and Sunday are left out and keep their own format, which Qt draws in red by default.
  for (Qt::DayOfWeek day : {Qt::Monday, Qt::Tuesday, Qt::Wednesday, Qt::Thursday, Qt::Friday})
    Calendar.setWeekdayTextFormat(day, weekday);
  QTextCharFormat headerDays;
  headerDays.setForeground(barText);
  headerDays.setBackground(header);
  // The row of weekday names takes the month bar's colours, so the two read as one header.
  Calendar.setHeaderTextFormat(headerDays);
}

}  // namespace qbx
