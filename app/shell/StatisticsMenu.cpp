// StatisticsMenu: the statistics drop-down of the status bar's line item.
#include "app/shell/StatisticsMenu.h"

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTextEdit>

#include "app/editing/DocumentStatistics.h"
#include "app/shell/Languages.h"

namespace qbx {

// Drops a menu of word, paragraph and character counts from a status bar label. The constructor
// hooks this object into the label's events, and a press on the enabled label pops up the menu.
// The menu's aboutToShow then fills in the captions, which are blank until that moment, so no
// update is needed while the user types. Both this object and the menu are children of the label
// and go with it.
TStatisticsMenu::TStatisticsMenu(QLabel& Item, const QTextEdit& Editor, const TLanguages& Languages)
    : QObject(&Item), FItem(Item), FEditor(Editor), FLanguages(Languages) {
  FMenu = new QMenu(&FItem);
  FMenu->setObjectName("LineNoStatusBarItemMenu");
  FWords = FMenu->addAction(QString());
  FParagraphs = FMenu->addAction(QString());
  FCharacters = FMenu->addAction(QString());
  connect(FMenu, &QMenu::aboutToShow, this, &TStatisticsMenu::LineNoStatusBarItemPopup);
  FItem.installEventFilter(this);
}

void TStatisticsMenu::LineNoStatusBarItemPopup() {
  auto caption = [this](int32_t Text, int32_t Count) {
    return QString::fromStdString(FLanguages.Text(Text)) + ' ' + QString::number(Count);
  };
  const QTextDocument& doc = *FEditor.document();
  FWords->setText(caption(1098, TWordCounter().GetWordCount(FEditor)));
  FParagraphs->setText(caption(1099, ParagraphCount(doc)));
  FCharacters->setText(caption(1100, CharacterCount(doc)));
}

// Returning true consumes the press, so the label does not handle it as well.
bool TStatisticsMenu::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == &FItem && Event->type() == QEvent::MouseButtonPress && FItem.isEnabled()) {
    FMenu->popup(FItem.mapToGlobal(QPoint(0, FItem.height())));
    return true;
  }
  return QObject::eventFilter(Watched, Event);
}

}  // namespace qbx
