// SymbolPalette: the grids of the Insert toolbar's drop-downs (see
// SymbolPalette.h).
#include "app/editing/SymbolPalette.h"

#include <QGridLayout>
#include <QMenu>
#include <QToolButton>

#include <utility>

#include "app/editing/InsertedObjects.h"

namespace qbx {

// Builds a grid of buttons for each menu that shows the action and turns a click into CellClick
// with the cell's index. The constructor only stores the grid's measures and the dressing
// function; the buttons come into being when Qt calls createWidget. Columns must not be 0, as
// cells are placed by dividing by it.
TCellPaletteAction::TCellPaletteAction(QObject* Parent, const QString& GridName, int Columns, int Count, TDress Dress)
    : QWidgetAction(Parent), FGridName(GridName), FColumns(Columns), FCount(Count), FDress(std::move(Dress)) {}

QWidget* TCellPaletteAction::createWidget(QWidget* Parent) {
  auto* grid = new QWidget(Parent);
  grid->setObjectName(FGridName);
  auto* layout = new QGridLayout(grid);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(1);
  for (int i = 0; i < FCount; ++i) {
    auto* cell = new QToolButton(grid);
    cell->setObjectName(QString("Cell%1").arg(i));
    cell->setAutoRaise(true);
    // An empty function is allowed and leaves the cell plain.
    if (FDress) FDress(i, *cell);
    // The walk up the parents starts at this grid, so the menu closed is the nearest one around
    // the cell clicked.
    connect(cell, &QToolButton::clicked, this, [this, i, grid] {
      // The menu closes as after a plain item, then the cell's content goes in.
      for (QWidget* w = grid->parentWidget(); w; w = w->parentWidget())
        if (auto* menu = qobject_cast<QMenu*>(w)) {
          menu->close();
          break;
        }
      emit CellClick(i);
    });
    // Cells fill row by row: with 4 columns cell 6 goes to row 1, column 2.
    layout->addWidget(cell, i / FColumns, i % FColumns);
  }
  return grid;
}

TSymbolPaletteAction::TSymbolPaletteAction(QObject* Parent)
    : TCellPaletteAction(Parent, "ToolPalette1", kSymbolPaletteColumns, kSymbolPaletteCells, [](int I, QToolButton& Cell) {
        Cell.setText(SymbolPaletteChar(I));
        Cell.setFixedSize(24, 24);
      }) {}

}  // namespace qbx
