// Tests of the Toolbars menu (offscreen): its items and their status-bar
// mirrors against their toolbars and panels, a toolbar closed elsewhere,
// "Show all", the main menu's Ctrl+M with its info message, "Lock" across a
// restart, and the calendar's looks.
#include <gtest/gtest.h>

#include <QAction>
#include <QCalendarWidget>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include "app/shell/CalendarLooks.h"
#include "app/shell/CalendarMenu.h"
#include "app/shell/InfoBar.h"
#include "app/shell/Main.h"
#include "app/shell/MainWindowTestUtil.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

// Drives the window's toolbar actions by object name and compares, after each step, the action's
// check mark with the state of the widget it controls and, where two actions share a target, with
// the check of the other one. Make builds the window without a note base, drops its messages and
// shows it, because a child widget counts as visible only while its window is shown. The lock test
// makes two windows in turn over the same folders, so that the second starts from what
// SavePreferences stored. The calendar tests check the table of looks first and then the submenu
// that offers them.
class ToolbarsTest : public test::TMainWindowFixture {
protected:
  std::unique_ptr<TVornQuillbox> Make() {
    auto w = NewWindow(test::NoBaseFlags(), test::TWindowMessages::Dropped);
    w->show();
    return w;
  }
  static bool Checked(TVornQuillbox& W, const char* Name) { return W.Action(Name)->isChecked(); }
};

TEST_F(ToolbarsTest, EveryItemShowsAndHidesItsTarget) {
  auto w = Make();
  struct TCase {
    const char* Item;
    const char* Target;
  } cases[] = {{"TBXItem139", "Toolbar2"},    {"TBXItem138", "Toolbar3"},  {"TBXItem137", "Toolbar4"},
               {"TBXItem136", "Toolbar5"},    {"TBXItem135", "Toolbar7"},  {"TBXItem134", "Toolbar9"},
               {"TBXItem133", "Toolbar6"},    {"TBXItem132", "Toolbar8"},  {"TBXItem131", "Toolbar1"},
               {"TBXItem183", "Calculator"},  {"SpTBXItem130", "Toolbar10"}, {"SpTBXItem105", "Calendar"},
               {"SpTBXItem106", "TreeBar"},   {"SpTBXItem128", "Calendar"}, {"SpTBXItem129", "TreeBar"}};
  // Each row triggers its item twice and so leaves the target as it found it. The rows depend on
  // that: Calendar and TreeBar both come up a second time under their status-bar items.
  for (const TCase& c : cases) {
    QWidget* target = w->findChild<QWidget*>(c.Target);
    ASSERT_NE(target, nullptr) << c.Target;
    QAction* item = w->Action(c.Item);
    ASSERT_NE(item, nullptr) << c.Item;
    EXPECT_EQ(item->isChecked(), !target->isHidden()) << c.Item;
    const bool shown = !target->isHidden();
    item->trigger();
    // isHidden tells the widget's own state. For a target shown at first, shown is true: one
    // trigger must make isHidden true and the check false, and the second trigger must undo both.
    EXPECT_EQ(target->isHidden(), shown) << c.Item;
    EXPECT_EQ(item->isChecked(), !shown) << c.Item;
    item->trigger();
    EXPECT_EQ(target->isHidden(), !shown) << c.Item;
  }
  // A panel's menu item and its status-bar mirror keep one check.
  w->Action("SpTBXItem128")->trigger();
  EXPECT_EQ(Checked(*w, "SpTBXItem105"), Checked(*w, "SpTBXItem128"));
  w->Action("TBXItem160")->trigger();
  EXPECT_FALSE(w->statusBar()->isVisible());
  EXPECT_FALSE(Checked(*w, "SpTBXItem126"));
}

TEST_F(ToolbarsTest, AToolbarClosedElsewhereUnchecksItsItemAndShowAllBringsItBack) {
  auto w = Make();
  ASSERT_TRUE(Checked(*w, "TBXItem138"));
  // Qt's own view action of the toolbar hides it here, not the menu item, so the item can lose its
  // check only by following the toolbar.
  w->findChild<QToolBar*>("Toolbar3")->toggleViewAction()->trigger();
  EXPECT_FALSE(Checked(*w, "TBXItem138"));
  // Hiding the whole window unchecks nothing.
  w->hide();
  EXPECT_TRUE(Checked(*w, "TBXItem139"));
  w->show();
  w->Action("TBXItem158")->trigger();
  EXPECT_TRUE(w->findChild<QToolBar*>("Toolbar3")->isVisible());
  EXPECT_TRUE(Checked(*w, "TBXItem138"));
  EXPECT_TRUE(w->findChild<QToolBar*>("Toolbar6")->isVisible());
  EXPECT_TRUE(w->findChild<QToolBar*>("Calculator")->isVisible());
  EXPECT_TRUE(Checked(*w, "TBXItem165"));
  // The Tools toolbar and the panels stay as they were.
  EXPECT_FALSE(w->findChild<QToolBar*>("Toolbar10")->isVisible());
  EXPECT_FALSE(w->findChild<QDockWidget*>("Calendar")->isVisible());
}

TEST_F(ToolbarsTest, TheRulerItemsKeepTheChoice) {
  auto w = Make();
  // setChecked does not emit triggered, so the click handler is called by hand with the item that
  // was changed. The later trigger() flips the check and runs the handler by itself.
  w->Action("TBXItem165")->setChecked(true);
  w->TBXItem139Click(*w->Action("TBXItem165"));
  EXPECT_TRUE(Checked(*w, "SpTBXItem125"));
  w->Action("SpTBXItem125")->trigger();
  EXPECT_FALSE(Checked(*w, "TBXItem165"));
  EXPECT_FALSE(Checked(*w, "SpTBXItem125"));
}

TEST_F(ToolbarsTest, CtrlMHidesTheMenuBarWithItsMessageAndShowsItAgain) {
  auto w = Make();
  QAction* menu = w->Action("TBXItem157");
  EXPECT_EQ(menu->shortcut(), QKeySequence("Ctrl+M"));
  EXPECT_TRUE(w->actions().contains(menu));
  menu->trigger();
  EXPECT_FALSE(w->menuBar()->isVisible());
  ASSERT_TRUE(w->InfoBarVisible());
  EXPECT_EQ(w->Infobar()->InfoMsgNo, 3);
  menu->trigger();
  EXPECT_TRUE(w->menuBar()->isVisible());
  // The message number is read only while the bar is visible; otherwise 0 is compared, so a number
  // left over in a hidden bar cannot fail the check.
  EXPECT_NE(w->InfoBarVisible() ? w->Infobar()->InfoMsgNo : 0, 3);
  // Without MenuCloseMsg no message shows.
  w->Settings.MenuCloseMsg = false;
  menu->trigger();
  EXPECT_NE(w->InfoBarVisible() ? w->Infobar()->InfoMsgNo : 0, 3);
}

TEST_F(ToolbarsTest, LockKeepsToolbarsAndPanelsInPlaceAcrossARestart) {
  {
    auto w = Make();
    EXPECT_TRUE(w->findChild<QToolBar*>("Toolbar2")->isMovable());
    w->Action("SpTBXItem59")->trigger();
    EXPECT_TRUE(w->Settings.LockToolbars);
    EXPECT_FALSE(w->findChild<QToolBar*>("Toolbar2")->isMovable());
    auto* tree = w->findChild<QDockWidget*>("TreeBar");
    EXPECT_FALSE(tree->features() & QDockWidget::DockWidgetMovable);
    EXPECT_NE(tree->titleBarWidget(), nullptr);
    // The window ends with this block without an exit, so the lock reaches the next window only
    // through this call.
    w->SavePreferences();
  }
  auto w = Make();
  EXPECT_TRUE(w->Action("SpTBXItem59")->isChecked());
  EXPECT_FALSE(w->findChild<QToolBar*>("Toolbar5")->isMovable());
  w->Action("SpTBXItem59")->trigger();
  EXPECT_TRUE(w->findChild<QToolBar*>("Toolbar5")->isMovable());
  EXPECT_EQ(w->findChild<QDockWidget*>("Calendar")->titleBarWidget(), nullptr);
}

TEST(CalendarLooks, AValueOutsideTheTableIsTheFirstLook) {
  // Values count from 1 to 22: 0 and -1 lie below the table, 23 just past its end and 30 further
  // out.
  for (int32_t v : {0, 23, 30, -1}) {
    EXPECT_EQ(CalendarLook(v).Value, 1) << v;
    EXPECT_STREQ(CalendarLook(v).Caption, "Office 2003 (Blue)");
  }
  // A look's value is not its style number: value 7 has style 9, and value 22 has style 23.
  EXPECT_EQ(CalendarLook(7).StyleNumber, 9);
  EXPECT_EQ(CalendarLook(22).StyleNumber, 23);
  EXPECT_EQ(kCalendarLookCount, 22u);
}

TEST_F(ToolbarsTest, TheCalendarStyleSubmenuChoosesTheLook) {
  auto w = Make();
  TCalendarMenu& m = *w->CalendarMenu();
  ASSERT_EQ(m.StyleMenu()->actions().size(), 22);
  // The default look is "Windows 8".
  QAction* first = m.StyleMenu()->actions()[0];
  EXPECT_TRUE(m.StyleMenu()->actions()[14]->isChecked());
  EXPECT_FALSE(first->isChecked());
  EXPECT_EQ(m.Calendar()->property("StyleNumber").toInt(), 16);
  // Entries stand in the order of the values, counted from 0: entry 6 is look 7, which is stored
  // in CalendarStyle, while the calendar gets that look's style number 9.
  QAction* silver = m.StyleMenu()->actions()[6];
  EXPECT_EQ(silver->text(), "Office 2007 (Silver)");
  silver->trigger();
  EXPECT_EQ(w->Settings.CalendarStyle, 7);
  EXPECT_EQ(m.Calendar()->property("StyleNumber").toInt(), 9);
  EXPECT_TRUE(silver->isChecked());
  EXPECT_FALSE(first->isChecked());
  // 30 is outside the table, so the first look is taken, with style number 0, and its entry gets
  // the check.
  m.ApplyCalendarStyle(30);
  EXPECT_TRUE(first->isChecked());
  EXPECT_EQ(m.Calendar()->property("StyleNumber").toInt(), 0);
}

}  // namespace
}  // namespace qbx
