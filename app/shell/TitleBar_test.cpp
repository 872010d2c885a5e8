// Tests of the skinned title bar (offscreen): its caption and buttons, the
// room it takes, moving by the bar, resizing by the border, maximizing by a
// double-click, closing, the dialogs that take it as they show, and the main
// window's setting read at creation.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "app/shell/Main.h"
#include "app/shell/ShellTestUtil.h"
#include "app/shell/TitleBar.h"

namespace qbx {
namespace {

class TitleBarTest : public ::testing::Test {
protected:
  void SetUp() override { test::App(); }
};

TEST_F(TitleBarTest, TheBarShowsTheCaptionAndTakesItsRoomAboveTheContents) {
  QWidget window;
  window.setWindowTitle("Notes[*]");
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* content = new QLabel("content", &window);
  layout->addWidget(content);
  window.resize(300, 200);
  TTitleBar* bar = TTitleBar::Install(window);
  ASSERT_EQ(TTitleBar::Install(window), bar);  // once only
  window.show();
  EXPECT_TRUE(window.windowHandle()->flags() & Qt::FramelessWindowHint);
  EXPECT_EQ(bar->Caption(), "Notes");
  window.setWindowTitle("Other");
  EXPECT_EQ(bar->Caption(), "Other");
  // The contents start below the bar, inside the border.
  const int b = TTitleBar::kBorder;
  EXPECT_EQ(bar->geometry(), QRect(b, b, window.width() - 2 * b, bar->height()));
  EXPECT_GE(content->geometry().top(), bar->geometry().bottom());
  EXPECT_EQ(content->geometry().left(), b);
  window.resize(400, 250);
  EXPECT_EQ(bar->width(), 400 - 2 * b);
  // A window of its own has all three buttons.
  for (const char* name : {"TitleBar1Minimize", "TitleBar1Maximize", "TitleBar1Close"})
    EXPECT_TRUE(bar->findChild<QToolButton*>(name)->isVisibleTo(bar)) << name;
}

TEST_F(TitleBarTest, DraggingTheBarMovesAndTheBorderResizesTheWindow) {
  QWidget window;
  window.setMinimumSize(150, 100);
  window.setGeometry(100, 100, 300, 200);
  TTitleBar* bar = TTitleBar::Install(window);
  window.show();
  const QPoint start = window.pos();
  // The offscreen system moves nothing itself: the window follows the mouse.
  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(60, 5));
  QMouseEvent move(QEvent::MouseMove, QPointF(90, 25), bar->mapToGlobal(QPointF(90, 25)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(bar, &move);
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(90, 25));
  EXPECT_EQ(window.pos(), start + QPoint(30, 20));

  // The right border drags the width, never below the minimum.
  const QSize before = window.size();
  const QPoint edge(window.width() - 1, window.height() / 2);
  QTest::mousePress(&window, Qt::LeftButton, {}, edge);
  QMouseEvent wider(QEvent::MouseMove, QPointF(edge + QPoint(50, 0)), window.mapToGlobal(QPointF(edge + QPoint(50, 0))),
                    Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &wider);
  EXPECT_EQ(window.size(), before + QSize(50, 0));
  QMouseEvent narrow(QEvent::MouseMove, QPointF(edge - QPoint(400, 0)),
                     window.mapToGlobal(QPointF(edge - QPoint(400, 0))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &narrow);
  EXPECT_EQ(window.width(), 150);
  QTest::mouseRelease(&window, Qt::LeftButton, {}, edge);
  // Over the border the cursor tells which way it drags.
  QMouseEvent hover(QEvent::MouseMove, QPointF(window.width() - 1, window.height() / 2),
                    window.mapToGlobal(QPointF(window.width() - 1, window.height() / 2)), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &hover);
  EXPECT_EQ(window.cursor().shape(), Qt::SizeHorCursor);
}

TEST_F(TitleBarTest, ADoubleClickMaximizesAndRestoresAndCloseCloses) {
  QWidget window;
  window.resize(300, 200);
  TTitleBar* bar = TTitleBar::Install(window);
  window.show();
  QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(50, 5));
  EXPECT_TRUE(window.isMaximized());
  // Maximized, the window keeps no border to drag.
  EXPECT_EQ(bar->geometry().topLeft(), QPoint(0, 0));
  QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(50, 5));
  EXPECT_FALSE(window.isMaximized());
  bar->findChild<QToolButton*>("TitleBar1Maximize")->click();
  EXPECT_TRUE(window.isMaximized());
  bar->findChild<QToolButton*>("TitleBar1Maximize")->click();
  EXPECT_FALSE(window.isMaximized());
  bar->findChild<QToolButton*>("TitleBar1Close")->click();
  EXPECT_FALSE(window.isVisible());
}

TEST_F(TitleBarTest, ADialogOfFixedSizeGrowsByTheBarAndCannotBeMaximized) {
  QDialog dialog;
  dialog.setFixedSize(200, 120);
  TTitleBar* bar = TTitleBar::Install(dialog);
  dialog.show();
  EXPECT_EQ(dialog.width(), 200 + 2);
  EXPECT_EQ(dialog.height(), 120 + bar->height() + 2);
  EXPECT_FALSE(bar->findChild<QToolButton*>("TitleBar1Minimize")->isVisibleTo(bar));
  EXPECT_FALSE(bar->findChild<QToolButton*>("TitleBar1Maximize")->isVisibleTo(bar));
  QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(20, 5));
  EXPECT_FALSE(dialog.isMaximized());
  // The close button cancels the dialog.
  bool rejected = false;
  QObject::connect(&dialog, &QDialog::rejected, [&] { rejected = true; });
  bar->findChild<QToolButton*>("TitleBar1Close")->click();
  EXPECT_TRUE(rejected);
}

TEST_F(TitleBarTest, TheProgramsDialogsTakeTheBarAsTheyShowButTheStandardBoxesDoNot) {
  auto skinned = std::make_unique<TSkinnedDialogs>();
  QWidget owner;
  auto* dialog = new QDialog(&owner);
  dialog->setWindowTitle("Options");
  dialog->show();
  ASSERT_NE(TTitleBar::Of(*dialog), nullptr);
  EXPECT_EQ(TTitleBar::Of(*dialog)->Caption(), "Options");
  EXPECT_TRUE(dialog->windowHandle()->flags() & Qt::FramelessWindowHint);
  // A modal run keeps going while the bar goes on.
  auto* modal = new QDialog(&owner);
  QTimer::singleShot(0, modal, [modal] {
    EXPECT_NE(TTitleBar::Of(*modal), nullptr);
    modal->accept();
  });
  EXPECT_EQ(modal->exec(), QDialog::Accepted);
  auto* box = new QMessageBox(&owner);
  box->show();
  EXPECT_EQ(TTitleBar::Of(*box), nullptr);
  EXPECT_FALSE(TSkinnedDialogs::Takes(owner));
  skinned.reset();
  auto* later = new QDialog(&owner);
  later->show();
  EXPECT_EQ(TTitleBar::Of(*later), nullptr);
}

}  // namespace
}  // namespace qbx
