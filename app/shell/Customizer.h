// Customizer: the toolbar customizer's dialog. Its pages: "Toolbars" (each
// toolbar with its visibility, the text and icon options of its buttons,
// and the skin of the program), "Commands" (the window's commands by menu,
// dragged onto a toolbar to become buttons, and buttons dragged back to
// leave it) and "Shortcuts" (the items offered for a keyboard shortcut and
// the change of one). "Default Options" puts the built-in layout back. The
// dialog is made anew at every opening and deletes itself when closed.
#pragma once

#include <QDialog>
#include <QKeySequence>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QMainWindow;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace qbx {

class TLanguages;
class TToolbarDragDrop;
class TToolbarLayout;

class TCustomizer : public QDialog {
  Q_OBJECT

public:
  // Window, Layout and Languages outlive the dialog.
  TCustomizer(QMainWindow& Window, TToolbarLayout& Layout, const TLanguages& Languages);
  ~TCustomizer() override;

  // The skins offered and the one in use.
  void SetSkins(const std::vector<std::string>& Names, const std::string& Current);
  // The user picked another skin (CustomizerSkinChange).
  std::function<void(const std::string&)> OnSkinChange;
  // A toolbar of the list was shown or hidden.
  std::function<void(QWidget&)> OnVisibilityChanged;
  // The dialog closed (CustomizerClose).
  std::function<void()> OnClose;
  // The new shortcut for Command (none when cancelled), and the question
  // whether a shortcut in use moves; replaceable for tests.
  std::function<std::optional<QKeySequence>(const QString& Title, const QKeySequence& Current)> OnAskShortcut;
  std::function<bool(const QString& Question)> OnConfirm;

  // The texts in the current language (CustomizerShow); keeps the selected
  // entries of the option lists.
  void CustomizerShow();
  // Gives Item of the shortcut list (by the command's name) a new shortcut,
  // asking first when another command holds it.
  void ChangeShortcutOf(const QString& Command);
  // The shortcut list's command names in order, for tests.
  QStringList ShortcutNames() const;
  // The shortcut shown in the list for Command.
  QString ShortcutShown(const QString& Command) const;
  TToolbarDragDrop& DragDrop() const { return *FDragDrop; }

protected:
  void closeEvent(QCloseEvent* Event) override;
  void done(int Result) override;

private:
  void BuildToolbarsPage(QWidget& Page);
  void BuildCommandsPage(QWidget& Page);
  void BuildShortcutsPage(QWidget& Page);
  void FillToolbars();
  void FillCommands();
  void FillShortcuts();
  void ToolbarSelected();
  QWidget* SelectedBar() const;
  void ResetClick();

  QMainWindow& FWindow;
  TToolbarLayout& FLayout;
  const TLanguages& FLanguages;
  std::unique_ptr<TToolbarDragDrop> FDragDrop;
  bool FClosed = false;
  bool FFilling = false;

  QTabWidget* FTabs = nullptr;
  QListWidget* FToolbarList = nullptr;
  QCheckBox* FVisible = nullptr;
  QComboBox* FTextOption = nullptr;
  QComboBox* FIconOption = nullptr;
  QLabel* FTextLabel = nullptr;
  QLabel* FIconLabel = nullptr;
  QComboBox* FSkins = nullptr;
  QWidget* FOptionsBox = nullptr;
  QWidget* FSkinsBox = nullptr;
  QLabel* FCommandsHelp = nullptr;
  QTreeWidget* FCommands = nullptr;
  QTreeWidget* FShortcuts = nullptr;
  QPushButton* FChange = nullptr;
  QPushButton* FClose = nullptr;
  QPushButton* FReset = nullptr;
  std::vector<QPointer<QWidget>> FBars;  // the toolbars of the list, in its order
};

}  // namespace qbx
