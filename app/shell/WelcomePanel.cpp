// WelcomePanel: the labels of the hints shown while no note is, their
// groups one after another, and the line whose picture stands after the
// text of "Press".
#include "app/shell/WelcomePanel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace qbx {

namespace {

constexpr int kLeft = 24;           // the labels' left edge
constexpr int kPictureGap = 30;     // from Label2's text width, and to Label3
constexpr int kPictureSize = 24;
constexpr int kGroupSpace = 14;     // between the groups of hints

QLabel* NewLabel(const char* Name, QWidget* Parent) {
  auto* label = new QLabel(Parent);
  label->setObjectName(Name);
  return label;
}

}  // namespace

TWelcomePanel::TWelcomePanel(const QIcon& AddNodeIcon, QWidget* Parent) : QWidget(Parent) {
  setObjectName("WelcomePanel");
  // The hints take the room the editor leaves and are cut where it is too
  // small: they never widen the window or narrow its docks.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  layout->setContentsMargins(kLeft, 24, 12, 12);
  layout->setSpacing(2);
  QLabel* title = NewLabel("Label0", this);
  QFont bold = title->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  title->setFont(bold);
  layout->addWidget(title);
  layout->addSpacing(kGroupSpace);
  layout->addWidget(NewLabel("Label1", this));

  // "Press" [the add button] "button to add ...": placed by Arrange.
  FPressLine = new QWidget(this);
  FLabel2 = NewLabel("Label2", FPressLine);
  FImage1 = NewLabel("Image1", FPressLine);
  FImage1->setPixmap(AddNodeIcon.pixmap(kPictureSize, kPictureSize));
  FImage1->setFixedSize(kPictureSize, kPictureSize);
  FLabel3 = NewLabel("Label3", FPressLine);
  layout->addWidget(FPressLine);

  auto group = [&](std::initializer_list<const char*> Names) {
    layout->addSpacing(kGroupSpace);
    for (const char* name : Names) layout->addWidget(NewLabel(name, this));
  };
  group({"Label4", "Label5"});
  group({"Label6"});
  group({"Label8", "Label9", "Label10"});
  group({"Label11"});
  group({"Label12", "Label13"});
  layout->addStretch(1);
}

void TWelcomePanel::Arrange() {
  // The line's own left edge is the labels' edge: the picture's offset
  // from the panel's left counts it in.
  const QFontMetrics metrics(FLabel2->font());
  const int height = std::max(metrics.height(), kPictureSize);
  FLabel2->adjustSize();
  FLabel3->adjustSize();
  const int picture = metrics.horizontalAdvance(FLabel2->text()) + kPictureGap - kLeft;
  FLabel2->move(0, (height - FLabel2->height()) / 2);
  FImage1->move(picture, (height - kPictureSize) / 2);
  FLabel3->move(picture + kPictureGap, (height - FLabel3->height()) / 2);
  FPressLine->setMinimumSize(FLabel3->x() + FLabel3->width(), height);
}

void TWelcomePanel::FollowEditor(QWidget& Editor) {
  Editor.installEventFilter(this);
  setVisible(!Editor.isVisibleTo(Editor.parentWidget()));
}

bool TWelcomePanel::eventFilter(QObject* Watched, QEvent* Event) {
  // The editor's own showing and hiding, also while the window is hidden;
  // not the window's.
  if (Event->type() == QEvent::ShowToParent) hide();
  else if (Event->type() == QEvent::HideToParent) show();
  return QWidget::eventFilter(Watched, Event);
}

}  // namespace qbx
