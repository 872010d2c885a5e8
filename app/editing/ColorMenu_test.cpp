// Tests of the colour menu: the modes' targets and automatic values, the
// split buttons' own parts, what a submenu shows when it opens, the custom
// palette read from the setting Palette and the "More Colors..." path.
#include "app/editing/ColorMenu.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenu>

#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

// Records the last call of OnApply and counts the calls of OnApply and SetModified separately, so
// a test can tell that nothing happened from the same colour being applied again.
struct TApplied {
  int Mode = 0;
  int32_t Color = 0;
  int Count = 0, Modified = 0;
};

// A menu wired to recording callbacks, with a caret and picture state that tests can change. The
// callbacks capture this, so a fixture must stay where it was built and not be copied.
struct TMenuFixture {
  TColorMenu Menu;
  TApplied Applied;
  // Indexed by mode, with entry 0 unused: the caret has red text, no text background and a green
  // paragraph background.
  int32_t Caret[4] = {0, 0x0000FF, clNone, 0x00FF00};
  bool Picture = false;

  TMenuFixture() {
    Menu.CaretColor = [this](int Mode) { return Caret[Mode]; };
    Menu.HasBackgroundPicture = [this] { return Picture; };
    Menu.OnApply = [this](int Mode, int32_t Color) {
      Applied.Mode = Mode;
      Applied.Color = Color;
      ++Applied.Count;
    };
    Menu.SetModified = [this] { ++Applied.Modified; };
  }
};

// No submenu is opened first: ButtonClick sets the mode itself and applies LastTextColor, which is
// still clNone. An automatic colour counts as a change, so SetModified runs too.
TEST(ColorMenu, TheFontColorButtonBeforeAnyPickAppliesTheAutomaticColour) {
  test::App();
  TMenuFixture f;
  f.Menu.ButtonClick(1);
  EXPECT_EQ(f.Applied.Mode, 1);
  EXPECT_EQ(f.Applied.Color, clNone);
  EXPECT_EQ(f.Applied.Modified, 1);
}

// Each mode from 1 to 3 remembers its own last colour, so the pick in mode 3 must not disturb the
// one made in mode 2.
TEST(ColorMenu, APalettePickGoesToTheModeSetLastAndTheButtonRepeatsIt) {
  test::App();
  TMenuFixture f;
  f.Menu.Popup(2);
  f.Menu.PaletteChange(0x00FFFF);
  EXPECT_EQ(f.Applied.Mode, 2);
  EXPECT_EQ(f.Menu.LastHighlightColor, 0x00FFFF);
  EXPECT_EQ(f.Menu.LastTextColor, clNone);
  f.Menu.Popup(3);
  f.Menu.PaletteChange(0x808080);
  EXPECT_EQ(f.Menu.LastParaColor, 0x808080);
  // The FontBgColor button's own part applies its last colour in mode 2.
  f.Menu.ButtonClick(2);
  EXPECT_EQ(f.Menu.ColorMode, 2);
  EXPECT_EQ(f.Applied.Mode, 2);
  EXPECT_EQ(f.Applied.Color, 0x00FFFF);
  // Two palette picks and one button click, each passing through ApplyColor once.
  EXPECT_EQ(f.Applied.Modified, 3);
}

TEST(ColorMenu, APaletteChangeWhileTheMenuIsBeingSetUpAppliesNothing) {
  test::App();
  TMenuFixture f;
  // Set by hand, because Popup clears the flag again before it returns.
  f.Menu.UpdatingControls = true;
  f.Menu.PaletteChange(0x00FFFF);
  EXPECT_EQ(f.Applied.Count, 0);
  EXPECT_EQ(f.Applied.Modified, 0);
}

// Runs every mode but 11 through the table. Mode 11 is tested apart, since its automatic value is
// not fixed but follows mode 7.
TEST(ColorMenu, AutoPicksEachModesAutomaticValue) {
  test::App();
  TMenuFixture f;
  int32_t treeFont = 0x123456;
  // Redirects mode 7 to a local variable, so that the test sees the write and can later change the
  // colour behind the menu's back.
  f.Menu.Targets[7] = &treeFont;
  struct TCase {
    int Mode;
    int32_t Auto;
  } cases[] = {{1, clNone},       {2, clNone},  {3, clNone},      {4, clNone},           {5, clWindow},
               {6, clWindow},     {7, clBtnText}, {8, clHighlight}, {9, clHighlight},    {10, clHighlightText},
               {12, clNone}, {13, clNone},     {14, 0xFF0000},        {15, clNone},
               {16, 0xFF0000},    {17, clNone}, {18, clBtnText},  {19, clNone}};
  for (const TCase& c : cases) {
    f.Menu.Popup(c.Mode);
    f.Menu.AutoClick();
    EXPECT_EQ(f.Applied.Mode, c.Mode);
    EXPECT_EQ(f.Applied.Color, c.Auto) << "mode " << c.Mode;
    EXPECT_TRUE(f.Menu.AutoItem()->isChecked());
  }
  // Mode 7 wrote the tree font colour through its target; mode 11's
  // automatic value is the tree font colour as it is now.
  EXPECT_EQ(treeFont, clBtnText);
  // Changed directly, without the menu, to show that mode 11 reads the variable at the moment of
  // opening and holds no copy of it.
  treeFont = 0x123456;
  f.Menu.Popup(11);
  EXPECT_EQ(f.Menu.AutoItem()->data().toInt(), 0x123456);
  f.Menu.AutoClick();
  EXPECT_EQ(f.Applied.Color, 0x123456);
}

// Covers both places a value can live: mode 5 writes through a target, mode 14 has none and falls
// back to Store.
TEST(ColorMenu, ModesFiveToNineteenStoreIntoTheirVariables) {
  test::App();
  TMenuFixture f;
  int32_t treeColor = clWindow;
  f.Menu.Targets[5] = &treeColor;
  f.Menu.Popup(5);
  f.Menu.PaletteChange(0x0000FF);
  EXPECT_EQ(treeColor, 0x0000FF);
  f.Menu.Popup(14);
  EXPECT_TRUE(f.Menu.AutoItem()->isChecked());  // LinkColor starts blue, its automatic value
  f.Menu.PaletteChange(0x00FF00);
  EXPECT_EQ(f.Menu.CurrentValue(14), 0x00FF00);
  f.Menu.Popup(14);
  // The stored green no longer equals the automatic blue, so reopening moves the mark from "Auto"
  // to the palette.
  EXPECT_FALSE(f.Menu.AutoItem()->isChecked());
  EXPECT_EQ(f.Menu.StandardPalette()->Selected(), 0x00FF00);
}

// The first opening has an explicit colour at the caret, the second has none, so the marks left by
// the first must be cleared by the second.
TEST(ColorMenu, OpeningASubmenuShowsItsTargetsColour) {
  test::App();
  TMenuFixture f;
  f.Menu.Popup(1);  // text colour 0x0000FF at the caret
  EXPECT_EQ(f.Menu.ColorMode, 1);
  EXPECT_FALSE(f.Menu.AutoItem()->isChecked());
  EXPECT_EQ(f.Menu.StandardPalette()->Selected(), 0x0000FF);
  // The custom palette gets its mark at the very end of Popup, as a copy of the standard
  // palette's.
  EXPECT_EQ(f.Menu.CustomPalette()->Selected(), 0x0000FF);
  EXPECT_EQ(f.Menu.AutoItem()->data().toInt(), clBtnText);
  EXPECT_FALSE(f.Menu.BackgroundItem()->isVisible());
  EXPECT_FALSE(f.Menu.UpdatingControls);
  f.Menu.Popup(2);  // no text background at the caret
  EXPECT_TRUE(f.Menu.AutoItem()->isChecked());
  EXPECT_EQ(f.Menu.StandardPalette()->Selected(), clNone);
  // The item shows the window colour although picking it would apply clNone.
  EXPECT_EQ(f.Menu.AutoItem()->data().toInt(), clWindow);
}

// The colour is the same in both openings; only the picture decides whether "Background" or "Auto"
// has the check.
TEST(ColorMenu, TheEditorBackgroundSubmenuChecksBackgroundForAPicture) {
  test::App();
  TMenuFixture f;
  f.Picture = true;
  f.Menu.Popup(4);  // EditorBackColor is none, "Auto" would be checked
  EXPECT_TRUE(f.Menu.BackgroundItem()->isVisible());
  EXPECT_TRUE(f.Menu.BackgroundSeparator()->isVisible());
  EXPECT_TRUE(f.Menu.BackgroundItem()->isChecked());
  EXPECT_FALSE(f.Menu.AutoItem()->isChecked());
  f.Picture = false;
  f.Menu.Popup(4);
  EXPECT_FALSE(f.Menu.BackgroundItem()->isChecked());
  EXPECT_TRUE(f.Menu.AutoItem()->isChecked());
}

TEST(ColorMenu, NineCustomColoursGiveTwoRowsAndTheEmptyCellsAreWhite) {
  test::App();
  TMenuFixture f;
  // Eight colours fill the first row and the ninth starts the second, which is what makes the row
  // count round up.
  f.Menu.FillCustomColorPalette("FF0000,00FF00,0000FF,111111,222222,333333,444444,555555,ABCDEF");
  ASSERT_EQ(f.Menu.CustomPaletteColors.size(), 9u);
  EXPECT_EQ(f.Menu.CustomPalette()->Columns(), 8);
  EXPECT_EQ(f.Menu.CustomPalette()->Rows(), 2);
  EXPECT_TRUE(f.Menu.CustomPalette()->isVisible());
  EXPECT_EQ(f.Menu.CustomPaletteColor(0, 0), 0x0000FF);  // red, as a colour number
  EXPECT_EQ(f.Menu.CustomPaletteColor(2, 0), 0xFF0000);  // blue
  // Column 0 of row 1 is index 1 * 8 + 0 = 8, the ninth entry; ABCDEF becomes 0xEFCDAB because the
  // number has its bytes the other way round.
  EXPECT_EQ(f.Menu.CustomPaletteColor(0, 1), 0xEFCDAB);
  // Indexes 9 to 15 lie beyond the nine colours.
  for (int col = 1; col < 8; ++col) EXPECT_EQ(f.Menu.CustomPaletteColor(col, 1), 0xFFFFFF);
  f.Menu.FillCustomColorPalette("");
  EXPECT_FALSE(f.Menu.CustomPalette()->isVisible());
  EXPECT_FALSE(f.Menu.CustomSeparator()->isVisible());
}

// The fake dialog records its start colour and returns result, which the test changes between the
// two runs: first a cancel, then a confirmed colour.
TEST(ColorMenu, MoreColorsAppliesOnlyAConfirmedColourAndRereadsThePalette) {
  test::App();
  TMenuFixture f;
  int32_t started = 0, result = -1;
  std::string palette = "00FF00";
  f.Menu.OnRunDialog = [&](int32_t Start) {
    started = Start;
    return result;
  };
  f.Menu.PaletteSetting = [&] { return palette; };
  f.Menu.Popup(1);
  f.Menu.MoreColorsClick();
  // The dialog starts from the caret's text colour, as the submenu opened last was that of mode 1.
  EXPECT_EQ(started, 0x0000FF);
  EXPECT_EQ(f.Applied.Count, 0);
  EXPECT_EQ(f.Menu.SelectedColor, -1);
  // The palette was read again although the dialog was cancelled.
  EXPECT_EQ(f.Menu.CustomPaletteColors, std::vector<int32_t>{0x00FF00});
  result = 0x112233;
  f.Menu.MoreColorsClick();
  EXPECT_EQ(f.Applied.Count, 1);
  EXPECT_EQ(f.Menu.LastTextColor, 0x112233);
}

TEST(ColorMenu, ASubmenuShowsTheSharedItemsAndSetsItsModeWhenItOpens) {
  test::App();
  TMenuFixture f;
  QMenu sub;
  f.Menu.Attach(&sub, 3);
  EXPECT_TRUE(sub.actions().contains(f.Menu.AutoItem()));
  EXPECT_TRUE(sub.actions().contains(f.Menu.MoreColorsItem()));
  // Emitting the signal by hand runs the connected Popup without putting a menu on the screen.
  emit sub.aboutToShow();
  EXPECT_EQ(f.Menu.ColorMode, 3);
}

// Needs no menu: it checks the text form of palettes, RRGGBB entries joined by commas, against the
// colour numbers with red in the low byte.
TEST(ColorPalette, PaletteTextsRoundTripAndBadEntriesAreSkipped) {
  EXPECT_EQ(ColorToHex(0x0000FF), "FF0000");
  EXPECT_EQ(ColorToHex(0xEFCDAB), "ABCDEF");
  std::vector<int32_t> colors = {0x0000FF, 0x00FF00, 0xFF0000, 0x000000};
  EXPECT_EQ(PaletteText(colors), "FF0000,00FF00,0000FF,000000");
  EXPECT_EQ(ParsePalette(PaletteText(colors)), colors);
  EXPECT_EQ(PaletteText({}), "");
  EXPECT_TRUE(ParsePalette("").empty());
  // Entries longer than six characters are read by their first six;
  // shorter or non-hexadecimal ones are left out.
  EXPECT_EQ(ParsePalette("ff0000zz,12,GG0000,,00ff00"), (std::vector<int32_t>{0x0000FF, 0x00FF00}));
  std::string many;
  for (int i = 0; i < 300; ++i) many += "123456,";
  // A text with more entries is cut at the limit and not rejected.
  EXPECT_EQ(ParsePalette(many).size(), kMaxPaletteColors);
}

// A menu shows the grid of each visible palette only: the custom palette
// without colours draws nothing over "Auto", and shows once the setting
// has colours.
TEST(ColorMenu, OnlyTheVisiblePalettesShowTheirGridsInAnOpenMenu) {
  test::App();
  TMenuFixture f;
  QMenu sub;
  f.Menu.Attach(&sub, 1);
  // Closes the menu and opens it again, so that the layout and the visibility of the grids are
  // worked out afresh, then collects the rectangles of the grids on view. popup returns at once,
  // unlike exec, so pending events are processed before looking.
  auto shownGrids = [&] {
    sub.hide();
    sub.popup(QPoint(0, 0));
    QCoreApplication::processEvents();
    std::vector<QRect> shown;
    for (TColorGrid* g : sub.findChildren<TColorGrid*>())
      if (g->isVisible()) shown.push_back(g->geometry());
    return shown;
  };
  std::vector<QRect> shown = shownGrids();
  // Both palettes belong to the menu, but the custom one is still hidden. Stopping here on a wrong
  // count keeps shown[0] valid below.
  ASSERT_EQ(shown.size(), 1u) << "the standard palette alone";
  EXPECT_FALSE(shown[0].intersects(sub.actionGeometry(f.Menu.AutoItem())));
  f.Menu.FillCustomColorPalette("FF0000");
  EXPECT_EQ(shownGrids().size(), 2u);
  // Hides a palette whose grid has already been shown, a different path from the one at the start,
  // where the grid was hidden from its creation.
  f.Menu.FillCustomColorPalette("");
  shown = shownGrids();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_FALSE(shown[0].intersects(sub.actionGeometry(f.Menu.AutoItem())));
  sub.hide();
}

}  // namespace
}  // namespace qbx
