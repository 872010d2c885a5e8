// ColorMenu: the one colour menu that serves every colour of the program.
//
// Each colour submenu (text colour, text background, paragraph background,
// the editor's background, and the dialogs' colours) carries a Tag, its
// colour mode. Opening it sets the mode and shows the shared items: "Auto",
// the standard palette, the custom palette of the setting Palette, "More
// Colors..." and, for the editor's background, "Background". A colour picked
// there goes to the target of the mode set last (ApplyColor).
//
// Modes: 1 text colour, 2 text background, 3 paragraph background, 4 the
// editor's background, 5 TreeColor, 6 EditorDefColor, 7 TreeFontColor,
// 8 TreeTrackColor, 9 TreeSelColor, 10 TreeSelFntColor, 11 NodeFontColor,
// 12 StyleFontColor, 13 StyleBkColor, 14 LinkColor, 15 LinkBkColor,
// 16 LinkHoverColor, 17 LinkHoverBkColor, 18 DefTextColor, 19 NodeBkColor.
#pragma once

#include <QIcon>
#include <QObject>
#include <QWidgetAction>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/editing/ColorPalette.h"
#include "app/editing/NoteDocument.h"

class QAction;
class QMenu;

namespace qbx {

inline constexpr int kColorModes = 19;

// A palette grid for menus: each menu that shows the action gets a grid of
// its own, all showing the same colours and mark.
class TPaletteAction : public QWidgetAction {
  Q_OBJECT
public:
  TPaletteAction(int Columns, QObject* Parent);
  void SetColors(std::vector<int32_t> Colors, int Rows);
  const std::vector<int32_t>& Colors() const { return FColors; }
  int Columns() const { return FColumns; }
  int Rows() const { return FRows; }
  void SetSelected(int32_t Color);
  int32_t Selected() const { return FSelected; }

signals:
  void Picked(int32_t Color);

protected:
  QWidget* createWidget(QWidget* Parent) override;
  bool event(QEvent* Event) override;

private:
  int FColumns, FRows = 1;
  std::vector<int32_t> FColors;
  int32_t FSelected;
};

class TColorMenu : public QObject {
  Q_OBJECT
public:
  explicit TColorMenu(QObject* Parent = nullptr);

  // The target of the next picked colour, 1 to kColorModes.
  int ColorMode = 1;
  // The colour last picked; clNone for automatic, -1 after a colour dialog
  // closed without "Ok".
  int32_t SelectedColor = clNone;
  int32_t LastTextColor = clNone, LastHighlightColor = clNone, LastParaColor = clNone;
  int32_t EditorBackColor = clNone;
  // The colour the colour dialog starts from.
  int32_t ColorDialogColor = 0;
  std::vector<int32_t> CustomPaletteColors;
  bool UpdatingControls = false;

  // The variables of modes 5 to 19 (index = mode); the window points the
  // ones it keeps at its settings, the rest live in Store.
  std::array<int32_t*, kColorModes + 1> Targets{};
  std::array<int32_t, kColorModes + 1> Store{};

  // The colours at the caret: modes 1 to 3 (text colour, text background,
  // paragraph background).
  std::function<int32_t(int Mode)> CaretColor;
  // Whether the editor shows a background picture.
  std::function<bool()> HasBackgroundPicture = [] { return false; };
  // The effect of a colour applied in Mode, after it was stored.
  std::function<void(int Mode, int32_t Color)> OnApply;
  // Sets the editor's Modified flag.
  std::function<void()> SetModified;
  // Runs the colour dialog from Start; the colour confirmed, or -1.
  std::function<int32_t(int32_t Start)> OnRunDialog;
  // After the colour dialog: the setting Palette as it left it.
  std::function<std::string()> PaletteSetting;
  // "Background": chooses the editor's background picture.
  std::function<void()> OnChooseBackground;
  // The colour swatch of the dialog that opened Mode's submenu is repainted.
  std::function<void(int Mode)> OnSwatchChanged;

  // Shared items of the menu.
  QAction* AutoItem() const { return FAuto; }
  TPaletteAction* StandardPalette() const { return FStandard; }
  TPaletteAction* CustomPalette() const { return FCustom; }
  QAction* CustomSeparator() const { return FCustomSeparator; }
  QAction* MoreColorsItem() const { return FMore; }
  QAction* BackgroundItem() const { return FBackground; }
  QAction* BackgroundSeparator() const { return FBackgroundSeparator; }

  // Makes Submenu a colour submenu of mode Tag: it shows the shared items,
  // and opening it runs Popup(Tag).
  void Attach(QMenu* Submenu, int Tag);

  // The value "Auto" stands for in Mode.
  int32_t AutoColor(int Mode) const;
  // The current value of Mode's target.
  int32_t CurrentValue(int Mode) const;
  // The colour "Auto" shows for Mode (its Tag).
  int32_t AutoImageColor(int Mode) const;

  void Popup(int Tag);
  void ApplyColor();
  // The own part of the Font Color (1), FontBgColor (2) and Background (3)
  // split buttons: the colour last applied in that mode is applied again.
  void ButtonClick(int Mode);
  void AutoClick();
  void PaletteChange(int32_t Color);
  // Entry ARow * columns + ACol of CustomPaletteColors; white beyond them.
  int32_t CustomPaletteColor(int ACol, int ARow) const;
  // Rebuilds the custom palette from the setting Palette.
  void FillCustomColorPalette(const std::string& Palette);
  void MoreColorsClick();

signals:
  // A split button's stripe colour changed (Mode 1 to 3).
  void ButtonColorChanged(int Mode);

private:
  int32_t& Variable(int Mode);
  int32_t Variable(int Mode) const;
  void RepaintAuto();

  QAction* FAuto;
  TPaletteAction* FStandard;
  QAction* FCustomSeparator;
  TPaletteAction* FCustom;
  QAction* FMore;
  QAction* FBackgroundSeparator;
  QAction* FBackground;
};

// The images of the split buttons and of "Auto", drawn over Base (16 by 16
// pixels): Kind 1 the Font Color stripe, 2 the highlighter, 3 the paragraph
// background bar, 0 the "Auto" swatch. Base is drawn unless a colour is
// drawn; clNone draws only Base.
QIcon ColorButtonIcon(int Kind, int32_t Color, const QIcon& Base, const QPalette& Palette);

}  // namespace qbx
