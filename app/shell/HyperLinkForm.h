// HyperLinkForm: the hyperlink dialog THyperLink, shown modally to make a
// link or edit the one selected. It takes the link's text (for a new link
// only) and its target, which the prefix buttons start with "http://",
// "mailto:", "local://", "file://" (after picking a file) or "ftp://"; the
// note tree picks a note of the base as a "local://" target and the bookmark
// list one of that note's bookmarks; the four colour buttons open the main
// window's colour menu for the link colours (modes 14 to 17).
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qbx {

class TLanguages;

// What the dialog asks of the main window.
struct THyperLinkHooks {
  // Stores the current note when it was changed (before the tree shows).
  std::function<void()> UpdateCurrentRecord;
  // The stored document ("Data") of the note at Position of "data"; raises
  // when it cannot be read.
  std::function<std::vector<uint8_t>(int32_t Position)> ReadNoteData;
  std::function<void()> CheckDatabaseLost;
  // The file dialog: the chosen file, empty when cancelled.
  std::function<QString(const QString& Title)> PickFile;
  // Makes Menu a colour submenu of the colour menu in Mode; the colour of Mode.
  std::function<void(QMenu* Menu, int Mode)> AttachColorMenu;
  std::function<int32_t(int Mode)> ColorOf;
};

class THyperLink : public QDialog {
  Q_OBJECT
public:
  // Languages and MainTree: the window's (not owned; they outlive the dialog).
  THyperLink(const TLanguages& Languages, QTreeWidget& MainTree, THyperLinkHooks Hooks, QWidget* Parent);

  // Before the dialog shows: a new link (Text empty and enabled) or the
  // link being edited (its Text, shown disabled, and its Link).
  void Prepare(bool NewLink, const QString& Text, const QString& Link);
  // Shows the dialog modally, on top; true for OK.
  bool Execute();

  QString LinkText() const;
  QString Link() const;
  // The chosen bookmark; empty for none.
  QString Bookmark() const;

  // Prefix button N (1 to 5; also 6 to 10 of the known prefixes).
  void ApplyPrefix(int N);
  // The bookmark list for the note at Position of "data"; 0 for none.
  void FillBookmarks(int32_t Position);
  // The "Tree" button: shows the base's notes (copied from the main tree,
  // with each note's Tag in column "ID") or hides them.
  void ToggleTree(bool Show);
  // A note picked in the dialog's tree: its "local://" target.
  void TreeItemSelected(QTreeWidgetItem* Item);
  // A colour of Mode (14 to 17) changed: its button repaints.
  void ColorChanged(int Mode);

  QLineEdit* TextEdit() const { return FTextEdit; }
  QLineEdit* LinkEdit() const { return FLinkEdit; }
  QComboBox* BookmarksCombo() const { return FBookmarksCombo; }
  QTreeWidget* Tree() const { return FTree1; }
  QToolButton* PrefixButton(int N) const { return FPrefix[static_cast<size_t>(N - 1)]; }
  QToolButton* ColorButton(int Mode) const { return FColor[static_cast<size_t>(Mode - 14)]; }
  QPushButton* TreeButton() const { return FTreeButton; }
  QLabel* TargetLabel() const { return FLblTarget; }

protected:
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void SetTexts();

  const TLanguages& FLanguages;
  QTreeWidget& FMainTree;  // not owned
  THyperLinkHooks FHooks;
  QString FFileTitle;
  bool FReshowing = false;  // shown again after the top flag changed
  QLabel *FLblText, *FLblLink, *FLblTarget, *FLblColors, *FLblNormal, *FLblActive;
  QLineEdit *FTextEdit, *FLinkEdit;
  QComboBox* FBookmarksCombo;
  QToolButton* FPrefix[5];
  QToolButton* FColor[4];
  QPushButton *FOk, *FCancel, *FTreeButton;
  QTreeWidget* FTree1;
};

}  // namespace qbx
