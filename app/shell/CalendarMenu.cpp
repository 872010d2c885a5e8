// CalendarMenu: the calendar and its popup of date items.
#include "app/shell/CalendarMenu.h"

#include <QAction>
#include <QCalendarWidget>
#include <QLocale>
#include <QMenu>

namespace qbx {

QString LongDateWithoutWeekday(QString Format) {
  for (const char* part : {"dddd, ", "dddd,", "dddd"}) Format.remove(QString::fromLatin1(part));
  return Format;
}

TCalendarMenu::TCalendarMenu(QWidget& Panel, const QLocale& Locale)
    : QObject(&Panel),
      FShortFormat(Locale.dateFormat(QLocale::ShortFormat)),
      FLongFormat(Locale.dateFormat(QLocale::LongFormat)),
      FLongNoWeekday(LongDateWithoutWeekday(Locale.dateFormat(QLocale::LongFormat))) {
  FCalendar = new QCalendarWidget(&Panel);
  FCalendar->setObjectName("Calendar1");
  FCalendar->setLocale(Locale);
  FMenu = new QMenu(FCalendar);
  FMenu->setObjectName("CalendarPopupMenu");
  QAction* heading = FMenu->addAction("Insert date");
  heading->setObjectName("SpTBXItem109");
  heading->setEnabled(false);
  FMenu->addSeparator();
  for (int i = 0; i < 3; ++i) {
    QAction* item = FMenu->addAction(QString());
    item->setObjectName(QString("SpTBXItem%1").arg(111 + i));
    connect(item, &QAction::triggered, this, [this, item] { SpTBXItem111Click(*item); });
    FDateItems[i] = item;
  }
  connect(FMenu, &QMenu::aboutToShow, this, &TCalendarMenu::CalendarPopupMenuPopup);
  FCalendar->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FCalendar, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& At) { FMenu->popup(FCalendar->mapToGlobal(At)); });
}

void TCalendarMenu::CalendarPopupMenuPopup() {
  const QDate date = FCalendar->selectedDate();
  const QLocale locale = FCalendar->locale();
  // Captions are shown as they are: a date holds no accelerator mark.
  auto plain = [](QString S) { return S.replace('&', "&&"); };
  FDateItems[0]->setText(plain(locale.toString(date, FShortFormat)));
  FDateItems[1]->setText(plain(locale.toString(date, FLongNoWeekday)));
  FDateItems[2]->setText(plain(locale.toString(date, FLongFormat)));
}

void TCalendarMenu::SpTBXItem111Click(const QAction& Item) {
  if (!InsertText) return;
  QString caption = Item.text();
  caption.replace("&&", "&");
  InsertText(caption + ' ');
}

}  // namespace qbx
