// CalendarMenu: the calendar and its popup of date items.
#include "app/shell/CalendarMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QCalendarWidget>
#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QVBoxLayout>

#include "app/shell/CalendarLooks.h"
#include "app/shell/MainTexts.h"

namespace qbx {

// Builds the calendar panel with its footer and popup menu, and turns the selected date into text
// for the editor. The date formats are fixed at construction, while the captions are written each
// time the popup opens, and a click passes on the caption it finds. The footer follows a property
// of the calendar through an event filter. Looks are chosen through a callback and take effect
// when ApplyCalendarStyle is called. The weekday is removed longest pattern first; with the bare
// "dddd" first, its comma and blank would stay behind.
QString LongDateWithoutWeekday(QString Format) {
  for (const char* part : {"dddd, ", "dddd,", "dddd"}) Format.remove(QString::fromLatin1(part));
  return Format;
}

TCalendarMenu::TCalendarMenu(QWidget& Parent, const QLocale& Locale)
    : QObject(&Parent),
      FShortFormat(Locale.dateFormat(QLocale::ShortFormat)),
      FLongFormat(Locale.dateFormat(QLocale::LongFormat)),
      FLongNoWeekday(LongDateWithoutWeekday(Locale.dateFormat(QLocale::LongFormat))) {
  FPanel = new QWidget(&Parent);
  auto* layout = new QVBoxLayout(FPanel);
  layout->setContentsMargins(0, 0, 0, 0);
  FCalendar = new QCalendarWidget(FPanel);
  FCalendar->setObjectName("Calendar1");
  FCalendar->setLocale(Locale);
  FCalendar->setProperty(kFooterProperty, QString("Today: "));
  // Installed only after the footer property is set: setting it sends the change event at once,
  // and ShowFooter would then use FFooter while it is still null.
  FCalendar->installEventFilter(this);
  layout->addWidget(FCalendar);
  FFooter = new QLabel(FPanel);
  FFooter->setObjectName("CalendarFooter");
  FFooter->setAlignment(Qt::AlignCenter);
  layout->addWidget(FFooter);
  // Needs the calendar's locale, its footer property and the label, so it comes after all three.
  ShowFooter();
  FMenu = new QMenu(FCalendar);
  FMenu->setObjectName("CalendarPopupMenu");
  QAction* heading = FMenu->addAction("Insert date");
  heading->setObjectName("SpTBXItem109");
  heading->setEnabled(false);
  FMenu->addSeparator();
  for (int i = 0; i < 3; ++i) {
    // The captions stay empty here; CalendarPopupMenuPopup fills them. The three items share one
    // handler, which is told the item clicked.
    QAction* item = FMenu->addAction(QString());
    item->setObjectName(QString("SpTBXItem%1").arg(111 + i));
    connect(item, &QAction::triggered, this, [this, item] { SpTBXItem111Click(*item); });
    FDateItems[i] = item;
  }
  FMenu->addSeparator();
  FStyleMenu = FMenu->addMenu("Style");
  FStyleMenu->setObjectName("CalendarStyleMenu");
  FStyleMenu->menuAction()->setObjectName("SpTBXSubmenuItem18");
  // An action group is exclusive by default, so a click on one look unchecks the one before.
  auto* looks = new QActionGroup(FStyleMenu);
  for (size_t i = 0; i < kCalendarLookCount; ++i) {
    QAction* item = FStyleMenu->addAction(kCalendarLooks[i].Caption);
    item->setObjectName(QString("CalendarStyle%1").arg(kCalendarLooks[i].Value));
    item->setCheckable(true);
    item->setProperty("Tag", kCalendarLooks[i].Value);
    looks->addAction(item);
    connect(item, &QAction::triggered, this, [this, item] {
      if (OnStyleChosen) OnStyleChosen(item->property("Tag").toInt());
    });
  }
  // Runs before each showing of the menu, so the items match the date selected at that moment.
  connect(FMenu, &QMenu::aboutToShow, this, &TCalendarMenu::CalendarPopupMenuPopup);
  FCalendar->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FCalendar, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& At) { FMenu->popup(FCalendar->mapToGlobal(At)); });
}

void TCalendarMenu::ShowFooter() {
  FFooter->setText(FCalendar->property(kFooterProperty).toString() +
                   FCalendar->locale().toString(QDate::currentDate(), FShortFormat));
}

bool TCalendarMenu::eventFilter(QObject* Watched, QEvent* Event) {
  // Answers to every dynamic property, so the StyleNumber set with a look redraws the footer as
  // well. The event is then handed on and still reaches the calendar.
  if (Watched == FCalendar && Event->type() == QEvent::DynamicPropertyChange) ShowFooter();
  return QObject::eventFilter(Watched, Event);
}

void TCalendarMenu::ApplyCalendarStyle(int32_t Value) {
  const TCalendarLook& look = CalendarLook(Value);
  ApplyCalendarLook(*FCalendar, look.Value);
  // Compares with the value of the look found, not with Value: for 40 the first look is drawn and
  // its item is checked. setChecked does not emit triggered, so OnStyleChosen is not run from
  // here.
  for (QAction* item : FStyleMenu->actions()) item->setChecked(item->property("Tag").toInt() == look.Value);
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
  // Undoes the doubling made for the menu: a caption kept as "A && B" is inserted as "A & B".
  caption.replace("&&", "&");
  InsertText(caption + ' ');
}

}  // namespace qbx
