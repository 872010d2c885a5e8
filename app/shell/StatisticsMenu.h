// StatisticsMenu: the drop-down of the status bar's line item: the words,
// paragraphs and characters of the current note, counted as it opens.
#pragma once

#include <QObject>

class QAction;
class QLabel;
class QMenu;
class QTextEdit;

namespace qbx {

class TLanguages;

class TStatisticsMenu : public QObject {
  Q_OBJECT

public:
  // Item is the status bar's line item, which a click opens the drop-down
  // from while it is enabled; Editor and Languages belong to the window.
  TStatisticsMenu(QLabel& Item, const QTextEdit& Editor, const TLanguages& Languages);

  // The drop-down is about to open: its three captions, each a language
  // text, a blank and the count.
  void LineNoStatusBarItemPopup();

  QMenu* Menu() const { return FMenu; }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  QLabel& FItem;                 // the window's status bar item
  const QTextEdit& FEditor;      // the window's editor
  const TLanguages& FLanguages;  // the window's languages
  QMenu* FMenu = nullptr;        // owned by FItem
  QAction* FWords = nullptr;
  QAction* FParagraphs = nullptr;
  QAction* FCharacters = nullptr;
};

}  // namespace qbx
