// TableSizeForm: the drop-down size grid of the Insert toolbar's table
// button (TRVTableSizeFrm): a borderless pop-up of 5 x 4 cells of 30
// pixels over a panel that shows the chosen size ("rows x columns") or the
// cancel text. Dragging past the grid's right or lower edge grows it; a
// release on the grid chooses, a release outside it or on the panel, Esc,
// or a click elsewhere cancels. OnClosed reports the choice once, as the
// form closes; it deletes itself then.
#pragma once

#include <QWidget>

#include <functional>

namespace qbx {

class TRVTableSizeFrm : public QWidget {
  Q_OBJECT
public:
  static constexpr int kCellSize = 30;
  static constexpr int kPanelHeight = 25;

  explicit TRVTableSizeFrm(QWidget* Parent = nullptr);

  // The panel's cancel text and font.
  void Init(const QString& CancelCaption, const QString& FontName);
  // Shows the form under Rect (screen coordinates), or above it when it
  // would pass the screen's bottom, aligned to its right when it would pass
  // the right edge; never at negative coordinates.
  void PopupAt(const QRect& Rect);

  // Cancelled, then the rows and columns chosen.
  std::function<void(bool, int, int)> OnClosed;

  int GridCols() const { return FCols; }
  int GridRows() const { return FRows; }
  bool NoSelection() const { return FNoSelection; }
  QString PanelText() const { return FPanelText; }

protected:
  void paintEvent(QPaintEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

private:
  int GridHeight() const { return FRows * kCellSize; }
  void Resize();
  void SetNoSelection();
  void SelectCell(int Row, int Col);
  void Finish(bool Cancelled);

  int FCols = 5, FRows = 4;
  int FSelRow = 0, FSelCol = 0;
  bool FNoSelection = false, FCancelled = false, FSelected = false, FJustShown = true;
  bool FReported = false;
  QString FCancelCaption = QStringLiteral("cancel");
  QString FPanelText = QStringLiteral("1 x 1");
};

}  // namespace qbx
