// ColorMenu: colour modes, the shared menu's items and ApplyColor.
#include "app/editing/ColorMenu.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include "app/editing/NoteColors.h"
#include "app/editing/NoteDocument.h"

namespace qbx {

namespace {

// Colour numbers keep red in the lowest byte and blue in the highest of the three, the reverse of
// RRGGBB text.
constexpr int32_t kBlue = 0xFF0000;

// Modes count from 1, so entry 0 of Targets and Store stands for no mode.
bool ValidMode(int Mode) { return Mode >= 1 && Mode <= kColorModes; }

}  // namespace

TPaletteAction::TPaletteAction(int Columns, QObject* Parent)
    : QWidgetAction(Parent), FColumns(Columns), FSelected(clNone) {}

// The colours are kept as well as passed on, because a menu may ask for its grid later and
// createWidget fills that grid from these fields. Grids that exist already are updated here, so
// all of them stay alike.
void TPaletteAction::SetColors(std::vector<int32_t> Colors, int Rows) {
  FColors = std::move(Colors);
  FRows = Rows;
  for (QWidget* w : createdWidgets())
    if (auto* grid = qobject_cast<TColorGrid*>(w)) grid->SetColors(FColors, FRows);
}

void TPaletteAction::SetSelected(int32_t Color) {
  FSelected = Color;
  for (QWidget* w : createdWidgets())
    if (auto* grid = qobject_cast<TColorGrid*>(w)) grid->SetSelected(Color);
}

// Called by Qt once for each container the action is added to, so one action can have several
// grids. A new grid starts from the stored colours and mark.
QWidget* TPaletteAction::createWidget(QWidget* Parent) {
  auto* grid = new TColorGrid(FColumns, 18, Parent);
  grid->SetColors(FColors, FRows);
  grid->SetSelected(FSelected);
  // A menu lays out and shows the grids of its visible palettes only; the
  // grid of a hidden one would show with the menu at its top left corner,
  // over the first items.
  if (!isVisible()) grid->hide();
  // Picked is emitted before the menus close, so the colour has been handled by the time the chain
  // goes away. With a parent that is not a QMenu only the signal is sent.
  connect(grid, &TColorGrid::Picked, this, [this, Parent](int32_t Color) {
    emit Picked(Color);
    if (auto* menu = qobject_cast<QMenu*>(Parent)) {
      // A pick closes the whole menu chain, as a menu item's click does.
      for (QWidget* w = menu; w; w = w->parentWidget())
        if (auto* m = qobject_cast<QMenu*>(w)) m->close();
    }
  });
  return grid;
}

bool TPaletteAction::event(QEvent* Event) {
  // A palette hidden while its menus exist hides its grids in them too.
  if (Event->type() == QEvent::ActionChanged && !isVisible())
    for (QWidget* w : createdWidgets()) w->hide();
  return QWidgetAction::event(Event);
}

// Builds the one set of actions that all submenus share. Both custom palette items start hidden
// and stay so until FillCustomColorPalette gets a text that is not empty.
TColorMenu::TColorMenu(QObject* Parent) : QObject(Parent) {
  FAuto = new QAction("Auto", this);
  FAuto->setObjectName("TBXColorItem1");
  FAuto->setCheckable(true);
  FAuto->setData(clBtnText);
  FStandard = new TPaletteAction(8, this);
  FStandard->setObjectName("ColorPalette1");
  FStandard->SetColors(StandardPaletteColors(), 5);
  FCustomSeparator = new QAction(this);
  FCustomSeparator->setSeparator(true);
  FCustomSeparator->setVisible(false);
  FCustom = new TPaletteAction(8, this);
  FCustom->setObjectName("ColorPalette2");
  FCustom->setVisible(false);
  FMore = new QAction("More Colors...", this);
  FMore->setObjectName("TBXItem19");
  FBackgroundSeparator = new QAction(this);
  FBackgroundSeparator->setSeparator(true);
  FBackground = new QAction("Image...", this);
  FBackground->setObjectName("BackgroundItem1");
  FBackground->setCheckable(true);
  // The click has already toggled this checkable action; AutoClick sets the check again, so
  // choosing "Auto" twice leaves it checked.
  connect(FAuto, &QAction::triggered, this, [this] { AutoClick(); });
  connect(FStandard, &TPaletteAction::Picked, this, [this](int32_t c) { PaletteChange(c); });
  connect(FCustom, &TPaletteAction::Picked, this, [this](int32_t c) { PaletteChange(c); });
  connect(FMore, &QAction::triggered, this, [this] { MoreColorsClick(); });
  connect(FBackground, &QAction::triggered, this, [this] {
    FBackground->setChecked(HasBackgroundPicture());  // the check follows the editor, not the click
    if (OnChooseBackground) OnChooseBackground();
  });
  // No target is set yet, so the defaults land in Store. The ascending order matters: the default
  // of mode 11 is read from mode 7, which must be filled first.
  for (int mode = 5; mode <= kColorModes; ++mode) Store[static_cast<size_t>(mode)] = AutoColor(mode);
}

// The same actions go into every submenu, so their checks, marks and visibility belong to
// whichever was opened last. That is why aboutToShow runs Popup with this submenu's Tag each time.
void TColorMenu::Attach(QMenu* Submenu, int Tag) {
  Submenu->addAction(FAuto);
  Submenu->addSeparator();
  Submenu->addAction(FStandard);
  Submenu->addAction(FCustomSeparator);
  Submenu->addAction(FCustom);
  Submenu->addSeparator();
  Submenu->addAction(FMore);
  Submenu->addAction(FBackgroundSeparator);
  Submenu->addAction(FBackground);
  connect(Submenu, &QMenu::aboutToShow, this, [this, Tag] { Popup(Tag); });
}

// Gives the window's own variable where Targets has one, otherwise the entry in Store. The index
// is not checked, so callers must pass a valid mode; modes 1 to 4 keep their values elsewhere and
// must not come here.
int32_t& TColorMenu::Variable(int Mode) {
  auto i = static_cast<size_t>(Mode);
  return Targets[i] ? *Targets[i] : Store[i];
}

int32_t TColorMenu::Variable(int Mode) const {
  auto i = static_cast<size_t>(Mode);
  return Targets[i] ? *Targets[i] : Store[i];
}

// The value that is stored and applied for "Auto", and that Popup compares with the current one to
// decide the check. clNone here means that no explicit colour is set.
int32_t TColorMenu::AutoColor(int Mode) const {
  switch (Mode) {
    case 5: case 6: return clWindow;
    case 7: case 18: return clBtnText;
    case 8: case 9: return clHighlight;
    case 10: return clHighlightText;
    case 11: return Variable(7);  // the current tree font colour
    case 14: case 16: return kBlue;
    default: return clNone;
  }
}

// The colour painted on the "Auto" item, which differs from AutoColor where that gives clNone:
// mode 2 applies clNone but shows clWindow, and mode 1 shows clBtnText. Mode 19 shows no colour at
// all.
int32_t TColorMenu::AutoImageColor(int Mode) const {
  switch (Mode) {
    case 1: case 7: case 12: case 18: return clBtnText;
    case 8: case 9: return clHighlight;
    case 10: return clHighlightText;
    case 11: return Variable(7);
    case 14: case 16: return kBlue;
    case 19: return clNone;
    default: return clWindow;
  }
}

int32_t TColorMenu::CurrentValue(int Mode) const {
  // Modes 1 to 3 describe the text at the caret, not the colour last applied through the menu;
  // without a CaretColor callback they read as clNone.
  if (Mode >= 1 && Mode <= 3) return CaretColor ? CaretColor(Mode) : clNone;
  if (Mode == 4) return EditorBackColor;
  return ValidMode(Mode) ? Variable(Mode) : clNone;
}

void TColorMenu::RepaintAuto() {
  FAuto->setIcon(ColorButtonIcon(0, FAuto->data().toInt(), QIcon(), QPalette()));
}

// Brings the shared items into line with mode Tag before its submenu shows. While it runs,
// UpdatingControls makes PaletteChange ignore palette picks.
void TColorMenu::Popup(int Tag) {
  UpdatingControls = true;
  struct TEnd {
    TColorMenu& M;
    // Runs on every way out, the early return for an invalid Tag included. It needs the data of
    // FAuto and the mark of FStandard in their final state, and copies that mark to the custom
    // palette.
    ~TEnd() {
      M.RepaintAuto();
      M.FCustom->SetSelected(M.FStandard->Selected());
      M.UpdatingControls = false;
    }
  } end{*this};
  ColorMode = Tag;
  FAuto->setChecked(false);
  FStandard->SetSelected(clNone);
  FBackground->setVisible(Tag == 4);
  FBackgroundSeparator->setVisible(Tag == 4);
  FAuto->setData(AutoImageColor(Tag));
  if (!ValidMode(Tag)) return;
  int32_t current = CurrentValue(Tag);
  // Exactly one of the two is marked: "Auto" when the value equals the automatic one, otherwise
  // the cell of the palette.
  if (current == AutoColor(Tag))
    FAuto->setChecked(true);
  else
    FStandard->SetSelected(current);
  if (Tag == 4) {
    bool picture = HasBackgroundPicture();
    FBackground->setChecked(picture);
    // A picture takes the place of the background colour, so "Auto" loses its check even when
    // EditorBackColor is automatic.
    if (picture) FAuto->setChecked(false);
  }
}

// Every pick ends here, whether from a palette, "Auto", the dialog or a split button. The colour
// is stored first, so OnApply and the receivers of ButtonColorChanged already read the new value.
void TColorMenu::ApplyColor() {
  int mode = ColorMode;
  int32_t c = SelectedColor;
  if (mode == 1) LastTextColor = c;
  if (mode == 2) LastHighlightColor = c;
  if (mode == 3) LastParaColor = c;
  if (mode == 4) EditorBackColor = c;
  if (mode >= 5 && ValidMode(mode)) Variable(mode) = c;
  if (OnApply && ValidMode(mode)) OnApply(mode, c);
  if (mode >= 1 && mode <= 3) emit ButtonColorChanged(mode);
  if (SetModified) SetModified();
}

// Sets ColorMode itself, as no submenu need have been opened. Any Mode other than 1 and 2 takes
// the paragraph colour.
void TColorMenu::ButtonClick(int Mode) {
  ColorMode = Mode;
  SelectedColor = Mode == 1 ? LastTextColor : Mode == 2 ? LastHighlightColor : LastParaColor;
  ApplyColor();
}

void TColorMenu::AutoClick() {
  // Asks AutoColor and not the action's data, which holds the colour shown on the item.
  SelectedColor = AutoColor(ColorMode);
  FAuto->setChecked(true);
  ApplyColor();
}

void TColorMenu::PaletteChange(int32_t Color) {
  if (UpdatingControls) return;
  FAuto->setChecked(false);
  SelectedColor = Color;
  ApplyColor();
}

int32_t TColorMenu::CustomPaletteColor(int ACol, int ARow) const {
  if (ACol < 0 || ARow < 0) return 0xFFFFFF;
  size_t i = static_cast<size_t>(ARow) * static_cast<size_t>(FCustom->Columns()) + static_cast<size_t>(ACol);
  return i < CustomPaletteColors.size() ? CustomPaletteColors[i] : 0xFFFFFF;
}

// Palette text gives the colours row by row, eight to a row. An empty text only hides the palette
// and its separator.
void TColorMenu::FillCustomColorPalette(const std::string& Palette) {
  if (Palette.empty()) {
    FCustom->setVisible(false);
    FCustomSeparator->setVisible(false);
    return;
  }
  CustomPaletteColors = ParsePalette(Palette);
  int count = static_cast<int>(CustomPaletteColors.size());
  // Rounds up: 8 colours give 1 row, 9 give 1 + 1 = 2. The 8 must match the column count FCustom
  // was created with.
  int rows = count / 8 + (count % 8 > 0 ? 1 : 0);
  FCustom->SetColors(CustomPaletteColors, rows);
  FCustom->setVisible(true);
  FCustomSeparator->setVisible(true);
}

// Does nothing without a dialog callback. The custom palette is read again even after a cancel,
// since the dialog may have changed it, and the swatch callback also runs either way for modes
// from 5 up.
void TColorMenu::MoreColorsClick() {
  if (!OnRunDialog) return;
  int mode = ColorMode;
  // Mode 11 starts from the colour the dialog started from last time.
  if (mode != 11) ColorDialogColor = CurrentValue(mode);
  SelectedColor = OnRunDialog(ColorDialogColor);
  if (PaletteSetting) FillCustomColorPalette(PaletteSetting());
  // -1 means the dialog was cancelled; SelectedColor keeps it, but nothing is applied.
  if (SelectedColor >= 0) ApplyColor();
  if (OnSwatchChanged && mode >= 5) OnSwatchChanged(mode);
}

QIcon ColorButtonIcon(int Kind, int32_t Color, const QIcon& Base, const QPalette& Palette) {
  QPixmap pix(16, 16);
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  QColor c = ResolveColor(Color, Palette);
  // Without a drawable colour the icon is Base alone, or fully transparent when Base is null too.
  if (!c.isValid()) {
    if (!Base.isNull()) Base.paint(&p, pix.rect());
    p.end();
    return QIcon(pix);
  }
  const int left = 0, top = 0, right = 16, bottom = 16;
  switch (Kind) {
    case 1:
      p.setPen(Palette.color(QPalette::ButtonText));
      p.drawText(QRect(left, top, right, 12), Qt::AlignCenter, "A");
      // A rectangle built from two points includes both corners, hence the - 1: the stripe fills
      // rows 12 to 15, just below the 12 rows given to the letter.
      p.fillRect(QRect(QPoint(left, top + 12), QPoint(right - 1, bottom - 1)), c);
      break;
    case 2:
      p.fillRect(QRect(QPoint(left + 1, top + 12), QPoint(left + 4, bottom - 1)), c);
      p.fillRect(QRect(QPoint(left + 4, top + 11), QPoint(left + 6, bottom - 3)), c);
      p.setPen(c);
      p.drawLine(left, top + 13, left, top + 15);
      p.drawLine(left + 5, top + 10, left + 8, top + 13);
      p.drawLine(left + 8, top + 13, left + 4, top + 15);
      break;
    case 3:
      p.fillRect(QRect(QPoint(left + 6, top + 8), QPoint(left + 8, bottom - 5)), c);
      break;
    default:
      // Covers pixels 3 to 12 each way, a swatch of 10 by 10.
      p.fillRect(QRect(QPoint(left + 3, top + 3), QPoint(right - 4, bottom - 4)), c);
      break;
  }
  // The painter must let go of the pixmap before the icon takes it.
  p.end();
  return QIcon(pix);
}

}  // namespace qbx
