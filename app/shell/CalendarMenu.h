// CalendarMenu: the calendar panel's calendar and its popup menu, whose three
// date items insert the chosen date as text: in the short date format, in
// the long one without the weekday, and in the long one.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QCalendarWidget;
class QLabel;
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
  // Builds the calendar "Calendar1" and its footer, today's date after the
  // footer's text, into a panel owned by Parent. The dates are written in
  // Locale's formats; its long format without the weekday is taken now, once.
  TCalendarMenu(QWidget& Parent, const QLocale& Locale);

  // Puts a caption at the editor's caret; unset, the items insert nothing.
  std::function<void(const QString&)> InsertText;

  // The popup is about to open: the date items show the selected date.
  void CalendarPopupMenuPopup();
  // A date item: its caption and one blank go to the caret.
  void SpTBXItem111Click(const QAction& Item);
  // The Style submenu (SpTBXSubmenuItem18): one check item per look, its
  // Tag the look's value. A click runs OnStyleChosen with the Tag
  // (CalendarStyleClick); ApplyCalendarStyle draws the calendar in the look
  // of Value (outside 1 to 22: 1) and checks its item.
  std::function<void(int32_t Value)> OnStyleChosen;
  void ApplyCalendarStyle(int32_t Value);
  QMenu* StyleMenu() const { return FStyleMenu; }

  QWidget* Panel() const { return FPanel; }
  QCalendarWidget* Calendar() const { return FCalendar; }
  QLabel* Footer() const { return FFooter; }
  QMenu* Menu() const { return FMenu; }
  QAction* DateItem(int I) const { return FDateItems[I]; }

protected:
  // A new footer text on the calendar (the window's language) redraws the footer.
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void ShowFooter();

  QWidget* FPanel = nullptr;             // owned by the parent
  QCalendarWidget* FCalendar = nullptr;  // owned by the panel
  QLabel* FFooter = nullptr;             // owned by the panel
  QMenu* FMenu = nullptr;                // owned by the calendar
  QAction* FDateItems[3] = {};
  QMenu* FStyleMenu = nullptr;  // owned by FMenu
  QString FShortFormat, FLongFormat, FLongNoWeekday;
};

}  // namespace qbx
