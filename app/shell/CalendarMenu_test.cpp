// Tests of the calendar's popup (offscreen): the long format without the
// weekday, the three date items of the selected date and what a click
// inserts; and the status bar's statistics drop-down.
#include "app/shell/CalendarMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCalendarWidget>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextTable>
#include <QWidget>

#include "app/shell/Languages.h"
#include "app/shell/MainTexts.h"
#include "app/shell/ShellTestUtil.h"
#include "app/shell/StatisticsMenu.h"

namespace qbx {
namespace {

// Checks the calendar panel's dates and footer, and the statistics menu of the status bar. A fixed
// United States locale and a fixed selected date make the long captions predictable, whatever the
// machine's settings. The popup handlers are called directly instead of opening a menu, since they
// fill the captions. What a click inserts is gathered through the InsertText callback.
TEST(CalendarMenu, TheLongFormatLosesItsWeekdayWhereverItStands) {
  struct TCase {
    const char* Format;
    const char* Want;
  } cases[] = {
      {"dddd, MMMM d, yyyy", "MMMM d, yyyy"},
      {"dddd,d MMMM yyyy", "d MMMM yyyy"},
      {"d MMMM yyyy dddd", "d MMMM yyyy "},
      {"dddd, d. MMMM yyyy, dddd", "d. MMMM yyyy, "},
      {"d MMMM yyyy", "d MMMM yyyy"},
  };
  // What surrounds the weekday stays as it is: "d MMMM yyyy dddd" keeps its trailing blank,
  // because a blank is removed only together with the comma after "dddd".
  for (const TCase& c : cases) EXPECT_EQ(LongDateWithoutWeekday(c.Format), c.Want) << c.Format;
}

TEST(CalendarMenu, TheDateItemsShowTheSelectedDateAndInsertItWithABlank) {
  test::App();
  QWidget panel;
  TCalendarMenu menu(panel, QLocale(QLocale::English, QLocale::UnitedStates));
  QStringList inserted;
  menu.InsertText = [&](const QString& Text) { inserted << Text; };
  menu.Calendar()->setSelectedDate(QDate(2026, 3, 7));
  // The date items have no captions until this has run, and a later change of the selected date
  // would not show without another call.
  menu.CalendarPopupMenuPopup();
  QLocale us(QLocale::English, QLocale::UnitedStates);
  // The short form is compared with what QLocale itself writes, since the details of that format
  // come from Qt's locale data.
  EXPECT_EQ(menu.DateItem(0)->text(), us.toString(QDate(2026, 3, 7), QLocale::ShortFormat));
  EXPECT_EQ(menu.DateItem(1)->text(), "March 7, 2026");
  EXPECT_EQ(menu.DateItem(2)->text(), "Saturday, March 7, 2026");
  // Triggering the action tests the connection too, not just the handler.
  menu.DateItem(1)->trigger();
  menu.DateItem(2)->trigger();
  EXPECT_EQ(inserted, (QStringList{"March 7, 2026 ", "Saturday, March 7, 2026 "}));
  // The heading, the separators, the items and the Style submenu, in order.
  QList<QAction*> items = menu.Menu()->actions();
  // One heading, a separator, three dates, a separator and the Style submenu make seven.
  ASSERT_EQ(items.size(), 7);
  EXPECT_FALSE(items[0]->isEnabled());
  EXPECT_TRUE(items[1]->isSeparator());
  EXPECT_EQ(items[2], menu.DateItem(0));
  EXPECT_TRUE(items[5]->isSeparator());
  EXPECT_EQ(items[6], menu.StyleMenu()->menuAction());
}

TEST(CalendarMenu, TheFooterShowsTodayAfterTheLanguagesText) {
  test::App();
  QWidget panel;
  QLocale us(QLocale::English, QLocale::UnitedStates);
  TCalendarMenu menu(panel, us);
  const QString today = us.toString(QDate::currentDate(), QLocale::ShortFormat);
  EXPECT_EQ(menu.Footer()->text(), "Today: " + today);
  // Setting the property is all that happens here; the event filter has to redraw the footer by
  // itself.
  menu.Calendar()->setProperty(kFooterProperty, QString("Сегодня: "));
  EXPECT_EQ(menu.Footer()->text(), "Сегодня: " + today);
}

TEST(StatisticsMenu, TheDropDownCountsTheNoteAsItOpens) {
  test::App();
  QLabel item("Line 1");
  QTextEdit editor;
  TLanguages languages;
  TStatisticsMenu stats(item, editor, languages);
  QTextCursor c(editor.document());
  QTextTable* t = c.insertTable(2, 2);
  const char* words[] = {"one", "two", "three", "four"};
  // Fills the table row by row: i = 2 goes to row 1, column 0, with "three".
  for (int i = 0; i < 4; ++i) t->cellAt(i / 2, i % 2).firstCursorPosition().insertText(words[i]);
  stats.LineNoStatusBarItemPopup();
  QList<QAction*> items = stats.Menu()->actions();
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0]->text(), "Words: 4");
  // The four cells hold one paragraph each, and the text document keeps one before and one after
  // the table, which makes six.
  EXPECT_EQ(items[1]->text(), "Paragraphs: 6");
  // 3 + 3 + 5 + 4 letters; the paragraph ends are not counted.
  EXPECT_EQ(items[2]->text(), "Characters: 15");
  // The language changes after the menu was built, so the captions must be looked up at each
  // opening.
  languages.UILanguage = LangRussian;
  editor.setPlainText("");
  stats.LineNoStatusBarItemPopup();
  EXPECT_EQ(stats.Menu()->actions()[0]->text(), "Слов: 0");
}

}  // namespace
}  // namespace qbx
