// Tests of the tree's editing commands through the main window and the real
// session (offscreen): the toolbar's Add child on a new base and Add node
// after a note, Delete with its warning question, the Tree menu, toolbar
// and tree popup following the focused item and read-only mode, the keys
// Insert, Alt+Insert and Delete, and the moving flag clear after a move;
// the popup's Database submenu on the base itself only.
#include "app/shell/Main.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include "app/editing/ColorMenu.h"
#include "app/editing/NoteEditor.h"
#include "app/shell/MainBaseTestUtil.h"
#include "app/shell/NodeOpts.h"

namespace qbx {
namespace {

using TreeCommandsTest = test::TBaseWindowFixture;

TEST_F(TreeCommandsTest, TheToolbarAddsTheFirstNoteOfANewBaseAndDeleteAsksFirst) {
  TVornQuillbox& w = Make(test::NoBaseFlags());
  w.Settings.RenameNew = false;
  Chosen = Dir / "notes";
  w.Action("TBXItem185")->trigger();
  ASSERT_TRUE(Session->IsOpen());
  // The toolbar holds the Tree menu's own items.
  auto* bar = w.findChild<QToolBar*>("Toolbar1");
  for (const char* name : {"TBXItem2", "TBXItem84", "TBXItemDelete"})
    EXPECT_TRUE(bar->actions().contains(w.Action(name))) << name;
  // The base itself is focused: a child only.
  EXPECT_EQ(w.Tree()->currentItem(), w.Tree()->topLevelItem(0));
  EXPECT_TRUE(Enabled("TBXItem84"));
  w.Action("TBXItem84")->trigger();
  EXPECT_EQ(Message(), 0) << "message 2 is withdrawn";
  ASSERT_EQ(w.Tree()->topLevelItem(0)->childCount(), 1);
  QTreeWidgetItem* first = w.Tree()->topLevelItem(0)->child(0);
  EXPECT_TRUE(first->text(0).startsWith("New Node ["));
  EXPECT_EQ(PositionOf(*first), 1);
  EXPECT_EQ(TagOf(*first), 1);

  Select(1);
  for (const char* name : {"TBXItem2", "TBXItem84", "TBXItemDelete", "TBXItemMoveUp", "TBXItemMoveDown"})
    EXPECT_TRUE(Enabled(name)) << name;
  w.Action("TBXItem2")->trigger();
  ASSERT_EQ(w.Tree()->topLevelItem(0)->childCount(), 2);
  EXPECT_EQ(TagOf(*w.Tree()->topLevelItem(0)->child(1)), 2);

  // Delete asks with the warning box; No keeps the note.
  Replace = false;
  w.Action("TBXItemDelete")->trigger();
  ASSERT_EQ(Warnings.size(), 1u);
  EXPECT_EQ(Warnings[0],
            "Are you sure you want to delete selected node and all subnodes ?\n\r"
            "All data from these nodes will be lost !");
  EXPECT_EQ(w.Tree()->topLevelItem(0)->childCount(), 2);
  Replace = true;
  w.Action("TBXItemDelete")->trigger();
  ASSERT_EQ(w.Tree()->topLevelItem(0)->childCount(), 1);
  EXPECT_EQ(TagOf(*w.Tree()->topLevelItem(0)->child(0)), 2);
  EXPECT_EQ(PositionOf(*w.Tree()->topLevelItem(0)->child(0)), 1);
}

TEST_F(TreeCommandsTest, TheMenusFollowTheFocusAndReadOnlyMode) {
  const std::string file = MakeBase("notes.vqx");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  ASSERT_TRUE(w.OpenBase(file));
  const char* notes[] = {"TreeMoveDownItem", "TreeMoveUpItem", "TreeAddItem", "TreeDeleteItem", "SpTBXItem43",
                         "TreePropertiesItem"};
  QAction* database = w.findChild<QMenu*>("DatabaseMenu")->menuAction();
  ASSERT_TRUE(w.TreePopupMenu()->actions().contains(database));
  Select(0);
  Q_EMIT w.TreePopupMenu()->aboutToShow();
  EXPECT_TRUE(database->isVisible());
  for (const char* name : notes) EXPECT_FALSE(Enabled(name)) << name;
  EXPECT_TRUE(Enabled("SpTBXItem62"));
  EXPECT_FALSE(w.Action("SpTBXItem39")->isVisible());
  EXPECT_FALSE(Enabled("TBXItem2"));
  EXPECT_FALSE(Enabled("TBXItemDelete"));
  EXPECT_TRUE(Enabled("TBXItem84"));

  Select(2);
  Q_EMIT w.TreePopupMenu()->aboutToShow();
  for (const char* name : notes) EXPECT_TRUE(Enabled(name)) << name;
  EXPECT_TRUE(w.Action("SpTBXItem39")->isVisible());
  // On a note the popup has no Database submenu; the File menu has it again
  // once the popup closes.
  EXPECT_FALSE(database->isVisible());
  Q_EMIT w.TreePopupMenu()->aboutToHide();
  EXPECT_TRUE(database->isVisible());
  Q_EMIT w.findChild<QMenu*>("TBXSubmenuItem8")->aboutToShow();
  for (const char* name : {"TBXItem2", "TBXItem84", "TBXItemDelete", "TBXItemMoveUp", "TBXItemMoveDown"})
    EXPECT_TRUE(Enabled(name)) << name;
  // The node properties dialog is offered on a note.
  EXPECT_TRUE(Enabled("TreePropertiesItem"));
  EXPECT_TRUE(Enabled("TBXItemNodeProps"));

  // Read-only: the popup's note commands are off; the Tree menu keeps what
  // read-only mode set, and the commands change nothing.
  w.Action("SpTBXItem20")->trigger();
  ASSERT_TRUE(Session->IsReadOnly());
  Q_EMIT w.TreePopupMenu()->aboutToShow();
  for (const char* name : notes) EXPECT_FALSE(Enabled(name)) << name;
  EXPECT_FALSE(Enabled("SpTBXItem62"));
  Q_EMIT w.findChild<QMenu*>("TBXSubmenuItem8")->aboutToShow();
  for (const char* name : {"TBXItem2", "TBXItemDelete", "TBXItemMoveUp", "TBXItemMoveDown", "TBXItemNodeProps"})
    EXPECT_FALSE(Enabled(name)) << name;
  QTest::keyClick(w.Tree(), Qt::Key_Delete);
  QTest::keyClick(w.Tree(), Qt::Key_Insert);
  EXPECT_TRUE(Warnings.empty());
  EXPECT_EQ(ItemAtListIndex(*w.Tree(), 4), nullptr);

  // Writable again: the keys add a note, a child and delete.
  w.Action("SpTBXItem20")->trigger();
  ASSERT_FALSE(Session->IsReadOnly());
  w.Settings.RenameNew = false;
  Select(3);
  QTest::keyClick(w.Tree(), Qt::Key_Insert);
  ASSERT_NE(ItemAtListIndex(*w.Tree(), 4), nullptr);
  EXPECT_EQ(ItemAtListIndex(*w.Tree(), 4)->parent(), w.Tree()->topLevelItem(0));
  QTest::keyClick(w.Tree(), Qt::Key_Insert, Qt::AltModifier);
  ASSERT_NE(ItemAtListIndex(*w.Tree(), 4), nullptr);
  EXPECT_EQ(ItemAtListIndex(*w.Tree(), 4)->parent(), ItemAtListIndex(*w.Tree(), 3));
  EXPECT_EQ(TagOf(*ItemAtListIndex(*w.Tree(), 4)), 15);
  Replace = true;
  QTest::keyClick(w.Tree(), Qt::Key_Delete);
  EXPECT_EQ(Warnings.size(), 1u);
  EXPECT_EQ(ItemAtListIndex(*w.Tree(), 4), nullptr);
  EXPECT_FALSE(w.IgnoreActivation);
}

}  // namespace
}  // namespace qbx

namespace qbx {
namespace {

using NodePropertiesTest = test::TBaseWindowFixture;

TEST_F(NodePropertiesTest, TheDialogAddsACustomIconAndApplyStoresTheNotesCaptionIconAndFont) {
  const std::string file = MakeBase("notes.vqx");
  QImage red(20, 20, QImage::Format_ARGB32);
  red.fill(0xFFFF0000);
  const QString picture = QString::fromStdString(Dir / "red.png");
  ASSERT_TRUE(red.save(picture));
  TVornQuillbox& w = Make(test::NoBaseFlags());
  w.OnChoosePictures = [&](const QString&) { return QStringList{picture}; };
  ASSERT_TRUE(w.OpenBase(file));
  Select(2);
  bool ran = false;
  QTimer::singleShot(0, &w, [&] {
    TNodeOpt* d = w.NodeOpt();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->isVisible());
    EXPECT_EQ(d->findChild<QLabel*>("SpTBXLabel1")->text(), "ID: 12");
    d->ShowCustomPalette();
    QTest::keyClick(d, Qt::Key_Insert);
    auto* custom = d->findChild<QListWidget*>("SpTBXToolbar2");
    EXPECT_EQ(custom->count(), 1);
    if (custom->count() == 1) emit custom->itemClicked(custom->item(0));
    d->findChild<QLineEdit*>("SpTBXEdit1")->setText("renamed");
    d->findChild<QToolButton*>("TBXItem2")->setChecked(true);
    d->findChild<QComboBox*>("FontSizeCombo")->setEditText("14");
    ran = true;
    d->Apply();
  });
  w.Action("TBXItemNodeProps")->trigger();
  ASSERT_TRUE(ran);
  EXPECT_NE(Message(), 24);
  w.CloseDatabaseClick();
  // The record holds what was applied, and the icon came with the base.
  test::TComponents c("Reader", file);
  c.Data.SetIndexName("Primary");
  c.Data.Open();
  c.Data.SetRecNo(2);
  EXPECT_EQ(c.Data.FieldByName("Name")->GetAsString(), "renamed");
  EXPECT_EQ(c.Data.FieldByName("Pic")->GetAsInteger(), BuiltInIconCount);
  EXPECT_EQ(c.Data.FieldByName("FSize")->GetAsInteger(), 14);
  EXPECT_EQ(c.Data.FieldByName("FStyle")->GetAsInteger() & 0xF, 2);
  EXPECT_EQ(c.Data.FieldByName("BColor")->GetAsInteger(), 0x1FFFFFFF);
  c.Icons.Open();
  EXPECT_EQ(c.Icons.GetRecordCount(), 1);
}

TEST_F(NodePropertiesTest, TheColourButtonsOpenTheColourMenuAndApplyStoresTheCaptionColours) {
  const std::string file = MakeBase("notes.vqx");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  ASSERT_TRUE(w.OpenBase(file));
  w.Settings.TreeFontColor = 0x123456;
  Select(2);
  bool ran = false;
  QTimer::singleShot(0, &w, [&] {
    TNodeOpt* d = w.NodeOpt();
    ASSERT_NE(d, nullptr);
    auto* text = d->findChild<QToolButton*>("TBXSubmenuItem1");
    auto* back = d->findChild<QToolButton*>("TBXSubmenuItem2");
    ASSERT_TRUE(text && back && text->menu() && back->menu());
    EXPECT_TRUE(text->isEnabled());
    EXPECT_TRUE(back->isEnabled());
    TColorMenu& m = *w.ColorMenu();
    EXPECT_TRUE(text->menu()->actions().contains(m.AutoItem()));
    // The text colour: a palette pick goes to the dialog and shows on its button.
    const QImage plain = text->icon().pixmap(16, 16).toImage();
    emit text->menu()->aboutToShow();
    EXPECT_EQ(m.ColorMode, 11);
    EXPECT_FALSE(m.BackgroundItem()->isVisible());
    emit m.StandardPalette()->Picked(0x0000FF);
    EXPECT_EQ(d->NodeFontColor, 0x0000FF);
    const QImage painted = text->icon().pixmap(16, 16).toImage();
    EXPECT_NE(painted, plain);
    EXPECT_EQ(painted.pixel(8, 8) & 0xFFFFFF, 0xFF0000u);  // red, in blue-green-red order 0x0000FF
    // "Auto" of the text colour is the tree's font colour.
    emit text->menu()->aboutToShow();
    m.AutoItem()->trigger();
    EXPECT_EQ(d->NodeFontColor, 0x123456);
    emit text->menu()->aboutToShow();
    EXPECT_TRUE(m.AutoItem()->isChecked());
    // The background colour.
    emit back->menu()->aboutToShow();
    EXPECT_EQ(m.ColorMode, 19);
    EXPECT_TRUE(m.AutoItem()->isChecked());  // no background yet
    emit m.StandardPalette()->Picked(0x00FF00);
    EXPECT_EQ(d->NodeBkColor, 0x00FF00);
    ran = true;
    d->Apply();
  });
  w.Action("TBXItemNodeProps")->trigger();
  ASSERT_TRUE(ran);
  w.CloseDatabaseClick();
  test::TComponents c("Reader", file);
  c.Data.SetIndexName("Primary");
  c.Data.Open();
  c.Data.SetRecNo(2);
  EXPECT_EQ(c.Data.FieldByName("FColor")->GetAsInteger(), 0x123456);
  EXPECT_EQ(c.Data.FieldByName("BColor")->GetAsInteger(), 0x00FF00);
}

}  // namespace
}  // namespace qbx
