// SymbolPalette: the Insert toolbar's drop-down of special characters, a
// grid of 4 x 4 cells (cell index = column + row * 4). A click on a cell
// reports its index; the palette keeps no selection.
#pragma once

#include <QWidgetAction>

namespace qbx {

class TSymbolPaletteAction : public QWidgetAction {
  Q_OBJECT
public:
  explicit TSymbolPaletteAction(QObject* Parent);

signals:
  void CellClick(int Index);

protected:
  // Each menu showing the action gets a grid of its own, named ToolPalette1,
  // whose cells are buttons named Cell0 .. Cell15.
  QWidget* createWidget(QWidget* Parent) override;
};

}  // namespace qbx
