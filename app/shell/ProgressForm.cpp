// ProgressForm: the progress window's make-up and its bar.
#include "app/shell/ProgressForm.h"

#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace qbx {

// Shows a caption and a percentage on a single bar in a borderless window. Start sets the caption
// and 0 before showing, so no old state appears, and showing centres the window over its parent.
// Later SetPosition calls repaint the bar directly.
TProgress::TProgress(QWidget* Parent)
    : QWidget(Parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("TProgress");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  FBar = new QProgressBar(this);
  FBar->setObjectName("ProgressBar1");
  FBar->setRange(0, 100);
  FBar->setValue(0);
  FBar->setAlignment(Qt::AlignCenter);
  FBar->setTextVisible(true);
  FBar->setStyleSheet("QProgressBar { color: red; font-weight: bold; }");
  layout->addWidget(FBar);
  resize(360, 34);
  SetCaption(QString());
}

void TProgress::SetCaption(const QString& Caption) {
  FCaption = Caption;
  // "%p" is where the bar puts its percentage.
  FBar->setFormat(Caption.isEmpty() ? "%p%" : Caption + "  %p%");
}

void TProgress::SetPosition(int Percent) {
  FBar->setValue(std::clamp(Percent, 0, 100));
  // While hidden, the bar only keeps the value.
  if (isVisible()) FBar->repaint();
}

int TProgress::Position() const { return FBar->value(); }

void TProgress::Start(const QString& Caption) {
  SetCaption(Caption);
  SetPosition(0);
  show();
  raise();
  repaint();
}

void TProgress::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  if (QWidget* main = parentWidget()) {
    // A window is moved in screen coordinates, so the parent's centre is mapped to them first.
    const QPoint centre = main->mapToGlobal(main->rect().center());
    move(centre.x() - width() / 2, centre.y() - height() / 2);
  }
}

}  // namespace qbx
