// TableSizeForm: the drop-down size grid of the table button.
#include "app/shell/TableSizeForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace qbx {

TRVTableSizeFrm::TRVTableSizeFrm(QWidget* Parent) : QWidget(Parent, Qt::Popup | Qt::FramelessWindowHint) {
  setObjectName("TRVTableSizeFrm");
  setAttribute(Qt::WA_DeleteOnClose);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  Resize();
}

void TRVTableSizeFrm::Init(const QString& CancelCaption, const QString& FontName) {
  FCancelCaption = CancelCaption;
  QFont f = font();
  f.setFamily(FontName);
  setFont(f);
}

void TRVTableSizeFrm::Resize() { setFixedSize(FCols * kCellSize + 1, GridHeight() + kPanelHeight + 1); }

void TRVTableSizeFrm::PopupAt(const QRect& Rect) {
  QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
  if (QScreen* s = QGuiApplication::screenAt(Rect.center())) screen = s->geometry();
  int left = Rect.left(), top = Rect.bottom() + 1;
  if (top + height() > screen.bottom()) top = Rect.top() - height();
  if (left + width() > screen.right()) left = Rect.right() - width();
  move(std::max(left, 0), std::max(top, 0));
  show();
}

void TRVTableSizeFrm::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // Shown by a release (a click): the next release is the user's own. Shown
  // while the button is held, the press goes on as a drag in the grid.
  if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) FJustShown = false;
  setFocus();
}

void TRVTableSizeFrm::SetNoSelection() {
  const bool first = !FNoSelection;
  FNoSelection = true;
  if (first) {
    FPanelText = FCancelCaption;
    update();
  }
}

void TRVTableSizeFrm::SelectCell(int Row, int Col) {
  FSelRow = Row;
  FSelCol = Col;
  if (!FNoSelection) FPanelText = QString("%1 x %2").arg(FSelRow + 1).arg(FSelCol + 1);
  update();
}

void TRVTableSizeFrm::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint p = Event->position().toPoint();
  const bool dragging = Event->buttons() & Qt::LeftButton;
  if (p.x() < 0 || p.y() < 0 || (!dragging && (p.y() >= GridHeight() || p.x() >= width()))) {
    // Left of or above the grid, or over the panel.
    SetNoSelection();
    return;
  }
  FJustShown = false;
  FNoSelection = false;
  const int col = p.x() / kCellSize, row = p.y() / kCellSize;
  bool grew = false;
  while (col >= FCols) ++FCols, grew = true;
  while (row >= FRows) ++FRows, grew = true;
  if (grew) Resize();
  if (row != FSelRow || col != FSelCol || FPanelText == FCancelCaption || grew) SelectCell(row, col);
}

void TRVTableSizeFrm::mousePressEvent(QMouseEvent* Event) {
  const QPoint p = Event->position().toPoint();
  if (!rect().contains(p)) {
    // A click elsewhere: the form loses its place without a choice.
    Finish(true);
    return;
  }
  if (p.y() >= GridHeight() && Event->button() == Qt::LeftButton) Finish(true);  // the panel or its frame
}

void TRVTableSizeFrm::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  if (FJustShown) {
    FJustShown = false;  // the release that ends the click on the button
    return;
  }
  Finish(FNoSelection);
}

void TRVTableSizeFrm::keyPressEvent(QKeyEvent* Event) {
  switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (FNoSelection)
        QApplication::beep();
      else
        Finish(false);
      return;
    case Qt::Key_Escape: Finish(true); return;
    case Qt::Key_Left: SelectCell(FSelRow, std::max(FSelCol - 1, 0)); return;
    case Qt::Key_Right: SelectCell(FSelRow, std::min(FSelCol + 1, FCols - 1)); return;
    case Qt::Key_Up: SelectCell(std::max(FSelRow - 1, 0), FSelCol); return;
    case Qt::Key_Down: SelectCell(std::min(FSelRow + 1, FRows - 1), FSelCol); return;
    default: QWidget::keyPressEvent(Event);
  }
}

void TRVTableSizeFrm::Finish(bool Cancelled) {
  FCancelled = Cancelled;
  FSelected = true;
  close();
}

void TRVTableSizeFrm::closeEvent(QCloseEvent* Event) {
  // Closing without a choice (a click elsewhere, losing activation) cancels.
  if (!FSelected) FCancelled = true;
  if (!FReported) {
    FReported = true;
    if (OnClosed) OnClosed(FCancelled, FSelRow + 1, FSelCol + 1);
  }
  QWidget::closeEvent(Event);
}

void TRVTableSizeFrm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  p.fillRect(rect(), pal.color(QPalette::Window));
  const QColor shadow = pal.color(QPalette::Dark);
  p.setPen(shadow);
  for (int r = 0; r < FRows; ++r)
    for (int c = 0; c < FCols; ++c) {
      const bool on = !FNoSelection && r <= FSelRow && c <= FSelCol;
      p.setBrush(on ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
      p.drawRect(QRect(c * kCellSize, r * kCellSize, kCellSize, kCellSize).adjusted(1, 1, -2, -2));
    }
  // The panel in tool-tip colours with its frame.
  const QRect panel(0, GridHeight(), width() - 1, kPanelHeight);
  p.setBrush(pal.color(QPalette::ToolTipBase));
  p.drawRect(panel);
  p.setPen(pal.color(QPalette::ToolTipText));
  p.drawText(panel, Qt::AlignCenter, FPanelText);
}

}  // namespace qbx
