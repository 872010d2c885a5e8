// NodeOpts: the node properties dialog TNodeOpt. It edits the focused
// note's caption, its icon (a built-in one or one of the base's custom
// icons, each palette a list of radio items) and the font of its caption in
// the tree; Apply gives them to the tree item and has the main window store
// them in the note's record. Its custom palette also adds icons from
// picture files and removes them, through the main window.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "app/notebase/NodeIconList.h"
#include "app/notebase/NoteTree.h"

class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QAction;
class QToolButton;
class QTreeWidgetItem;
class QPushButton;

namespace qbx {

class TLanguages;

// A font size text as the dialog keeps it: "8" for a text that is no
// number or is 0.
QString CheckedFontSize(const QString& Text);

// What the dialog asks of the main window.
struct TNodeOptHooks {
  // TVornQuillbox.UpdateBase: the focused item into its record.
  std::function<void()> UpdateBase;
  // TVornQuillbox.FillAttachments.
  std::function<void()> FillAttachments;
  std::function<void(const QString& FileName)> LoadIconFromFile;
  std::function<void(bool All)> DeleteUserIcon;
  // The open dialog of picture files: the chosen files, in its order.
  std::function<QStringList(const QString& Title)> ChoosePictures;
  // Makes Menu a submenu of the main window's colour menu for colour mode
  // Mode: 11 (the caption's text colour) or 19 (its background). The
  // colour menu stores a picked colour in NodeFontColor or NodeBkColor and
  // then calls ColorsChanged. Unset, the colour buttons are disabled.
  std::function<void(QMenu* Menu, int Mode)> AttachColorMenu;
};

class TNodeOpt : public QDialog {
  Q_OBJECT
public:
  // Icons and Languages: the main window's (not owned; outlive the dialog).
  // The built-in palette is filled here, from the icons the list holds.
  TNodeOpt(const TNodeIconList& Icons, const TLanguages& Languages, TNodeOptHooks Hooks, QWidget* Parent);

  // FormShow: reads Item (not owned; it stays while the dialog is shown),
  // Tag is the note's stable number; IconsExist and IconsReadOnly tell of
  // table "icons".
  void Prepare(QTreeWidgetItem& Item, int32_t Tag, bool IconsExist, bool IconsReadOnly);
  // The custom icons of the list changed: the custom palette follows.
  void UserIconsChanged();

  // TBXButton1Click and TBXButton2Click.
  void Apply();
  void Cancel() { reject(); }
  void ShowBuiltInPalette();
  void ShowCustomPalette();
  void AddIcons();
  void RemoveIcon(bool All);

  int32_t ChosenIcon() const { return FChosenIcon; }
  // NodeFontColor or NodeBkColor changed: the colour buttons show them.
  void ColorsChanged() { PaintColourButtons(); }
  int32_t NodeFontColor = 0;
  int32_t NodeBkColor = clNone;

protected:
  void keyPressEvent(QKeyEvent* Event) override;

private:
  void SetTexts();
  void PaletteClicked(QListWidgetItem* Item, bool Custom);
  void PaintColourButtons();
  bool CustomVisible() const;

  const TNodeIconList& FIcons;
  const TLanguages& FLanguages;
  TNodeOptHooks FHooks;
  QTreeWidgetItem* FItem = nullptr;  // the item being edited while shown
  bool FIconsReadOnly = false;
  int32_t FChosenIcon = 0;
  QLineEdit* FEdit1 = nullptr;
  QLabel* FIconLabel1 = nullptr;
  QToolButton* FIconType1 = nullptr;
  QToolButton* FIconType2 = nullptr;
  QListWidget* FToolbar1 = nullptr;
  QListWidget* FToolbar2 = nullptr;
  QMenu* FAddIconPopup = nullptr;
  QAction* FMenuItem1 = nullptr;
  QAction* FMenuItem2 = nullptr;
  QFontComboBox* FFontName = nullptr;
  QComboBox* FFontSize = nullptr;
  QToolButton* FTextColour = nullptr;
  QToolButton* FBackColour = nullptr;
  QToolButton* FStyle[4] = {};
  QLabel* FIdLabel = nullptr;
  QLabel* FPanels[3] = {};
  QPushButton* FApply = nullptr;
  QPushButton* FCancel = nullptr;
  int32_t FTag = 0;
};

}  // namespace qbx
