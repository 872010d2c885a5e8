// Tests of the colour commands in the main window (offscreen): the split
// buttons and menu items share the colour menu and follow the editor's
// enabling, a colour picked there reaches the selection's text, its
// background or its paragraphs, the button part repeats the last colour,
// the tree takes its colours, and the custom palette comes from Palette.
#include "app/shell/Main.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QTimer>
#include <QMenu>
#include <QToolBar>
#include <QTreeWidget>

#include "app/editing/ColorMenu.h"
#include "app/editing/EditorCommands.h"
#include "app/editing/NoteColors.h"
#include "app/editing/NoteEditor.h"
#include "app/shell/ColorsForm.h"
#include "app/shell/MainWindowTestUtil.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

class MainColorsTest : public test::TMainWindowFixture {
protected:
  std::unique_ptr<TVornQuillbox> Make() { return NewWindow(test::NoBaseFlags(), test::TWindowMessages::MessageBox); }
  static const TTextStyle& FirstRunStyle(const TNoteDocument& Doc) {
    const auto& p = std::get<TNoteParagraph>(Doc.Blocks.at(0).Value);
    return Doc.Styles.TextStyles.at(static_cast<size_t>(p.Items.at(0).StyleNo));
  }
};

TEST_F(MainColorsTest, TheColourItemsShareOneMenuAndFollowTheEditor) {
  auto w = Make();
  auto* bar = w->findChild<QToolBar*>("Toolbar4");
  ASSERT_NE(bar, nullptr);
  for (const char* name : {"TBXSubmenuItem1", "TBXSubmenuItem3", "TBXSubmenuItem2", "TBXSubmenuItem21"}) {
    QAction* a = w->Action(name);
    ASSERT_NE(a, nullptr) << name;
    EXPECT_TRUE(bar->actions().contains(a)) << name;
  }
  const char* items[] = {"TBXSubmenuItem1", "TBXSubmenuItem3",  "TBXSubmenuItem2",   "TBXSubmenuItem21",
                         "TBXSubmenuItem10", "FontBgColorSubmenu", "TBXSubmenuItem11", "TBXSubmenuItem22"};
  for (const char* name : items) {
    ASSERT_NE(w->Action(name)->menu(), nullptr) << name;
    EXPECT_TRUE(w->Action(name)->menu()->actions().contains(w->ColorMenu()->AutoItem())) << name;
    EXPECT_FALSE(w->Action(name)->isEnabled()) << name;
  }
  w->EditorCommands()->EnableEditor(true);
  for (const char* name : items) EXPECT_TRUE(w->Action(name)->isEnabled()) << name;
  // Each submenu sets its own mode as it opens.
  const int tags[] = {1, 2, 3, 4, 1, 2, 3, 4};
  for (size_t i = 0; i < std::size(items); ++i) {
    emit w->Action(items[i])->menu()->aboutToShow();
    EXPECT_EQ(w->ColorMenu()->ColorMode, tags[i]) << items[i];
  }
}

TEST_F(MainColorsTest, PickedColoursReachTheSelectionAndTheButtonRepeatsThem) {
  auto w = Make();
  w->EditorCommands()->EnableEditor(true);
  TNoteEditor& e = *w->Editor();
  TColorMenu& m = *w->ColorMenu();
  e.setPlainText("word");
  e.selectAll();
  e.SetModified(false);
  emit w->Action("TBXSubmenuItem10")->menu()->aboutToShow();  // Font menu's Text Color
  m.PaletteChange(0x0000FF);
  EXPECT_TRUE(e.Modified());
  EXPECT_EQ(FirstRunStyle(e.SaveDocument(true)).Color, 0x0000FF);
  emit w->Action("TBXSubmenuItem3")->menu()->aboutToShow();
  m.PaletteChange(0x00FFFF);
  EXPECT_EQ(FirstRunStyle(e.SaveDocument(true)).BackColor, 0x00FFFF);
  emit w->Action("TBXSubmenuItem11")->menu()->aboutToShow();
  m.PaletteChange(0x00FF00);
  TNoteDocument doc = e.SaveDocument(true);
  const auto& p = std::get<TNoteParagraph>(doc.Blocks.at(0).Value);
  EXPECT_EQ(doc.Styles.ParaStyles.at(static_cast<size_t>(p.ParaStyleNo)).BackColor, 0x00FF00);
  // The menu opened on the coloured text shows its colour.
  emit w->Action("TBXSubmenuItem1")->menu()->aboutToShow();
  EXPECT_EQ(m.StandardPalette()->Selected(), 0x0000FF);

  // A fresh selection gets the last text colour from the button's own part.
  e.setPlainText("other");
  e.selectAll();
  w->Action("TBXSubmenuItem1")->trigger();
  EXPECT_EQ(m.ColorMode, 1);
  EXPECT_EQ(FirstRunStyle(e.SaveDocument(true)).Color, 0x0000FF);
  // "Auto" takes the colour away again.
  emit w->Action("TBXSubmenuItem1")->menu()->aboutToShow();
  m.AutoClick();
  EXPECT_EQ(FirstRunStyle(e.SaveDocument(true)).Color, clNone);
  // The editor's background.
  emit w->Action("TBXSubmenuItem22")->menu()->aboutToShow();
  m.PaletteChange(0xEEEEEE);
  EXPECT_EQ(e.BackColor(), 0xEEEEEE);
  EXPECT_EQ(m.EditorBackColor, 0xEEEEEE);
}

TEST_F(MainColorsTest, TheTreeTakesItsColoursAndTheCustomPaletteComesFromTheSetting) {
  auto w = Make();
  TColorMenu& m = *w->ColorMenu();
  m.Popup(5);
  m.PaletteChange(0x00FFFF);  // yellow
  EXPECT_EQ(w->Settings.TreeColor, 0x00FFFF);
  EXPECT_EQ(w->Tree()->palette().color(QPalette::Base), QColor(255, 255, 0));
  m.Popup(7);
  m.PaletteChange(0x000080);
  EXPECT_EQ(w->Tree()->palette().color(QPalette::Text), QColor(128, 0, 0));
  m.Popup(5);
  m.AutoClick();
  EXPECT_EQ(w->Settings.TreeColor, clWindow);

  EXPECT_FALSE(m.CustomPalette()->isVisible());  // Palette is empty at first
  w->Settings.Palette = "FF0000,00FF00";
  m.FillCustomColorPalette(w->Settings.Palette);
  EXPECT_TRUE(m.CustomPalette()->isVisible());
  EXPECT_EQ(m.CustomPaletteColor(1, 0), 0x00FF00);
}

TEST_F(MainColorsTest, MoreColorsRunsTheDialogAndItsPaletteReachesTheMenu) {
  auto w = Make();
  w->EditorCommands()->EnableEditor(true);
  TNoteEditor& e = *w->Editor();
  TColorMenu& m = *w->ColorMenu();
  e.setPlainText("word");
  e.selectAll();
  emit w->Action("TBXSubmenuItem1")->menu()->aboutToShow();
  m.PaletteChange(0x0000FF);
  QTimer::singleShot(0, w.get(), [&] {
    auto* dialog = w->findChild<TColorsDlg*>();
    ASSERT_NE(dialog, nullptr);
    // The dialog starts from the caret's text colour.
    EXPECT_EQ(dialog->Preview3Color(), 0x0000FF);
    dialog->HexEdit()->setText("00FF00");
    dialog->HexEnter();
    dialog->SaveClick();
    dialog->OkClick();
  });
  m.MoreColorsItem()->trigger();
  EXPECT_EQ(FirstRunStyle(e.SaveDocument(true)).Color, 0x00FF00);
  EXPECT_EQ(w->Settings.Palette, "00FF00");
  EXPECT_TRUE(m.CustomPalette()->isVisible());
  EXPECT_EQ(m.CustomPaletteColors, std::vector<int32_t>{0x00FF00});
  // Closed without "Ok": nothing is applied.
  QTimer::singleShot(0, w.get(), [&] { w->findChild<TColorsDlg*>()->reject(); });
  m.MoreColorsItem()->trigger();
  EXPECT_EQ(FirstRunStyle(e.SaveDocument(true)).Color, 0x00FF00);
  EXPECT_EQ(m.SelectedColor, -1);
}

}  // namespace
}  // namespace qbx
