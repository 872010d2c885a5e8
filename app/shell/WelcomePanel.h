// WelcomePanel: the hints that stand in the editor's place while no note is
// shown: a welcome line, how to make a base and add notes (with the add
// button's picture between "Press" and the rest of its line), links, saving,
// locking, security, finding notes by their first letters and dragging
// with Shift. The labels carry the names the language texts set
// (Label0 .. Label13, Image1); Arrange places the picture after the text
// of "Press" in the current language.
#pragma once

#include <QIcon>
#include <QWidget>

class QLabel;

namespace qbx {

class TWelcomePanel : public QWidget {
  Q_OBJECT
public:
  // AddNodeIcon: the picture of the toolbar's Add node button.
  TWelcomePanel(const QIcon& AddNodeIcon, QWidget* Parent);

  // The picture at the width of Label2's text + 30 from the left, and
  // Label3 30 pixels right of the picture's left edge; after every change
  // of the language.
  void Arrange();

  // Shown exactly while Editor is hidden: the panel follows the editor's
  // own showing and hiding from now on.
  void FollowEditor(QWidget& Editor);

  QLabel* Picture() const { return FImage1; }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  QLabel* FLabel2 = nullptr;
  QLabel* FLabel3 = nullptr;
  QLabel* FImage1 = nullptr;
  QWidget* FPressLine = nullptr;
};

}  // namespace qbx
