// CalendarMenu: the calendar panel's calendar and its popup menu, whose three
// date items insert the chosen date as text: in the short date format, in
// the long one without the weekday, and in the long one.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QCalendarWidget;
class QDate;
class QLocale;
class QMenu;
class QWidget;

namespace qbx {

// The long date format Format without its weekday: every "dddd, ", then
// every "dddd," and then every "dddd" removed.
QString LongDateWithoutWeekday(QString Format);

class TCalendarMenu : public QObject {
  Q_OBJECT

public:
  // Builds the calendar "Calendar1" into Panel (which owns it). The dates are
  // written in Locale's formats; its long format without the weekday is
  // taken now, once.
  TCalendarMenu(QWidget& Panel, const QLocale& Locale);

  // Puts a caption at the editor's caret; unset, the items insert nothing.
  std::function<void(const QString&)> InsertText;

  // The popup is about to open: the date items show the selected date.
  void CalendarPopupMenuPopup();
  // A date item: its caption and one blank go to the caret.
  void SpTBXItem111Click(const QAction& Item);

  QCalendarWidget* Calendar() const { return FCalendar; }
  QMenu* Menu() const { return FMenu; }
  QAction* DateItem(int I) const { return FDateItems[I]; }

private:
  QCalendarWidget* FCalendar = nullptr;  // owned by the panel
  QMenu* FMenu = nullptr;                // owned by the calendar
  QAction* FDateItems[3] = {};
  QString FShortFormat, FLongFormat, FLongNoWeekday;
};

}  // namespace qbx
