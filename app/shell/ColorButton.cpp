// ColorButton: the swatch button with its colour menu.
#include "app/shell/ColorButton.h"

#include <QMenu>
#include <QPainter>

#include "app/editing/NoteColors.h"
#include "app/shell/Settings.h"

namespace qbx {

// Shows a colour as a drawn icon and lets a menu change it. Both menu items end in Choose, which
// stores the colour, marks it as chosen, repaints and emits Changed; SetColor is the program's way
// in and does neither the marking nor the signal. Each change of state goes through Paint, which
// rebuilds the icon and tooltip from FColor.
TColorButton::TColorButton(QWidget* Parent) : QToolButton(Parent) {
  setPopupMode(QToolButton::InstantPopup);
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  setIconSize(QSize(36, 14));
  auto* menu = new QMenu(this);
  FNone = menu->addAction(QString());
  FNone->setObjectName("NoneItem");
  FMore = menu->addAction(QString());
  FMore->setObjectName("MoreItem");
  setMenu(menu);
  connect(FNone, &QAction::triggered, this, [this] { Choose(clNone); });
  connect(FMore, &QAction::triggered, this, [this] {
    if (!ChooseColor) return;
    // The dialog starts from the drawn colour (a system colour as it shows).
    const QColor drawn = FColor ? ResolveColor(*FColor, palette()) : QColor();
    // White is the start when there is no drawable colour, that is for no colour or for differing
    // ones.
    const int32_t start = drawn.isValid() ? ColorNumber(drawn) : 0xFFFFFF;
    const int32_t picked = ChooseColor(start);
    if (picked != -1) Choose(picked);
  });
  Paint();
}

void TColorButton::SetColor(std::optional<int32_t> Color) {
  FColor = Color;
  // A new value from outside forgets the user's earlier choice.
  FChosen = false;
  Paint();
}

void TColorButton::SetTexts(const QString& None, const QString& More) {
  FNone->setText(None);
  FMore->setText(More);
  Paint();
}

void TColorButton::Choose(int32_t Color) {
  FColor = Color;
  FChosen = true;
  Paint();
  emit Changed();
}

void TColorButton::Paint() {
  QPixmap pm(iconSize());
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  // A one-pixel pen draws a rectangle's right and bottom edges one pixel further out, so the 36 by
  // 14 icon needs a box of 35 by 13.
  const QRect box = pm.rect().adjusted(0, 0, -1, -1);
  const QColor drawn = FColor ? ResolveColor(*FColor, palette()) : QColor();
  p.setPen(palette().color(QPalette::WindowText));
  if (drawn.isValid()) {
    p.setBrush(drawn);
    p.drawRect(box);
  } else if (FColor) {
    // No colour: a crossed-out box.
    p.drawRect(box);
    p.drawLine(box.topLeft(), box.bottomRight());
  } else {
    // Differing colours: a dotted box.
    p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
    p.drawRect(box);
  }
  p.end();
  setIcon(QIcon(pm));
  setToolTip(FColor && *FColor == clNone ? FNone->text().remove('&') : QString());
}

}  // namespace qbx
