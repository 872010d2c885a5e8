// SymbolPalette: the grid of special characters (see SymbolPalette.h).
#include "app/editing/SymbolPalette.h"

#include <QGridLayout>
#include <QMenu>
#include <QToolButton>

#include "app/editing/InsertedObjects.h"

namespace qbx {

TSymbolPaletteAction::TSymbolPaletteAction(QObject* Parent) : QWidgetAction(Parent) {}

QWidget* TSymbolPaletteAction::createWidget(QWidget* Parent) {
  auto* grid = new QWidget(Parent);
  grid->setObjectName("ToolPalette1");
  auto* layout = new QGridLayout(grid);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(1);
  for (int i = 0; i < kSymbolPaletteCells; ++i) {
    auto* cell = new QToolButton(grid);
    cell->setObjectName(QString("Cell%1").arg(i));
    cell->setText(SymbolPaletteChar(i));
    cell->setAutoRaise(true);
    cell->setFixedSize(24, 24);
    connect(cell, &QToolButton::clicked, this, [this, i, grid] {
      // The menu closes as after a plain item, then the character goes in.
      for (QWidget* w = grid->parentWidget(); w; w = w->parentWidget())
        if (auto* menu = qobject_cast<QMenu*>(w)) {
          menu->close();
          break;
        }
      emit CellClick(i);
    });
    layout->addWidget(cell, i / kSymbolPaletteColumns, i % kSymbolPaletteColumns);
  }
  return grid;
}

}  // namespace qbx
