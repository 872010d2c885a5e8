// Tests of the welcome hints of the main window: their texts in the
// language chosen, the add button's picture after "Press", and their place
// while no note is shown.
#include "app/shell/WelcomePanel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>

#include "app/editing/NoteEditor.h"
#include "app/shell/MainWindowTestUtil.h"

namespace qbx {
namespace {

using WelcomePanelTest = test::TMainWindowFixture;

TEST_F(WelcomePanelTest, TheHintsStandInTheEditorsPlaceInTheLanguageChosen) {
  auto w = NewWindow(test::NoBaseFlags(), test::TWindowMessages::Dropped);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  auto* panel = w->findChild<TWelcomePanel*>("WelcomePanel");
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible()) << "no note is shown at start";
  auto text = [&](const char* Name) { return w->findChild<QLabel*>(Name)->text().toStdString(); };
  EXPECT_EQ(text("Label0"), "Welcome to Vorn Quillbox.");
  EXPECT_EQ(text("Label2"), "Press");
  EXPECT_EQ(text("Label9"), "Just click File -> Lock. Vorn Quillbox will minimise to the notification area.");
  EXPECT_EQ(text("Label13"), "Dragging node with Shift pressed down will make it child for the destination node.");
  // The picture at the width of "Press" + 30 from the panel's left, the
  // rest of the line 30 further, none of the three over another.
  auto expectPictureAfterPress = [&](const char* Language) {
    QLabel* press = w->findChild<QLabel*>("Label2");
    QLabel* picture = panel->Picture();
    QLabel* rest = w->findChild<QLabel*>("Label3");
    const int x = picture->mapTo(panel, QPoint()).x();
    EXPECT_EQ(x, QFontMetrics(press->font()).horizontalAdvance(press->text()) + 30) << Language;
    EXPECT_EQ(rest->mapTo(panel, QPoint()).x(), x + 30) << Language;
    EXPECT_FALSE(press->geometry().intersects(picture->geometry())) << Language;
    EXPECT_FALSE(picture->geometry().intersects(rest->geometry())) << Language;
    EXPECT_FALSE(picture->pixmap().isNull()) << Language;
  };
  expectPictureAfterPress("English");
  w->LanguageListChange(1);
  QCoreApplication::processEvents();
  EXPECT_EQ(text("Label0"), "Добро пожаловать в Vorn Quillbox.");
  expectPictureAfterPress("Russian");

  // The hints are cut rather than narrowing the tree's panel.
  w->SetTreeWidth(420);
  QCoreApplication::processEvents();
  EXPECT_NEAR(w->TreeWidth(), 420, 12);

  // A note shown hides the hints; the editor hidden again brings them back.
  w->Editor()->show();
  EXPECT_FALSE(panel->isVisible());
  w->Editor()->hide();
  EXPECT_TRUE(panel->isVisible());
}

}  // namespace
}  // namespace qbx
