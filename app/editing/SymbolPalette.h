// SymbolPalette: the Insert toolbar's drop-downs of ready-made content: a
// grid of cells, each a button showing a character or a picture. A click on
// a cell closes the menu and reports the cell's index (column + row times
// the number of columns); the palette keeps no selection. The symbol
// palette is a grid of 4 x 4 special characters.
#pragma once

#include <QString>
#include <QWidgetAction>

#include <functional>

class QToolButton;

namespace qbx {

class TCellPaletteAction : public QWidgetAction {
  Q_OBJECT
public:
  // Dresses cell Index (its text or icon, its size).
  using TDress = std::function<void(int Index, QToolButton& Cell)>;
  // Each menu showing the action gets a grid of its own named GridName,
  // whose cells are buttons named Cell0 .. Cell<Count - 1>.
  TCellPaletteAction(QObject* Parent, const QString& GridName, int Columns, int Count, TDress Dress);

signals:
  void CellClick(int Index);

protected:
  QWidget* createWidget(QWidget* Parent) override;

private:
  QString FGridName;
  int FColumns, FCount;
  TDress FDress;
};

// The symbol palette, a grid named ToolPalette1.
class TSymbolPaletteAction : public TCellPaletteAction {
public:
  explicit TSymbolPaletteAction(QObject* Parent);
};

}  // namespace qbx
