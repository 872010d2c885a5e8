// PassgenForm: the password generator dialog TPassGen. It makes 14
// passwords at a time by the [PassGen] settings, lists them, and inserts the
// chosen ones into the note at the caret, also onto the clipboard when the
// settings say so. Each control is bound to its setting and writes it the
// moment it changes. The same list fills the main window's password submenu.
#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

#include "app/shell/PassGen.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSpinBox;

namespace qbx {

class TLanguages;
struct TSettings;

class TPassGen : public QDialog {
  Q_OBJECT
public:
  // Settings and Languages: the main window's (not owned; outlive the dialog).
  TPassGen(TSettings& Settings, const TLanguages& Languages, QWidget* Parent);

  // Inserts text into the note at the caret.
  std::function<void(const QString&)> OnInsertText;
  // Puts plain text on the clipboard; the system's clipboard by default.
  std::function<void(const QString&)> OnSetClipboard;
  // The main window's password submenu (not owned) and the handler of its items.
  void SetPassPopupMenu(QMenu* Menu, std::function<void(QAction*)> OnItemClick);

  // Generate: 14 new passwords into the list and the submenu; with no
  // character to draw from the list stays empty and the submenu as it was.
  void SpTBXButton1Click();
  // The submenu anew from the list: item i shows password i, with Tag
  // 101 + i; the password itself is the item's data.
  void FillPassPopupMenu();
  // Insert: the selected passwords, in list order, joined by LF CR.
  void SpTBXButton2Click();
  // A double click or Enter in the list: the current password.
  void SpTBXListBox1DblClick();

  // The passwords of the last generation, in list order.
  QStringList Passwords() const;
  QListWidget* SpTBXListBox1() const { return FList; }
  // The check boxes 1 to 8 (upper case .. clipboard), the own set, the length.
  QCheckBox* CheckBox(int N) const { return FChecks[N - 1]; }
  QLineEdit* SpTBXEdit1() const { return FOtherSet; }
  QSpinBox* SpTBXSpinEdit1() const { return FLength; }
  QPushButton* GenerateButton() const { return FGenerate; }
  QPushButton* InsertButton() const { return FInsert; }
  // The source of the draws; tests give their own.
  void SetDraw(TPasswordGenerator::TDraw Draw) { FGenerator = TPasswordGenerator(std::move(Draw)); }

protected:
  void showEvent(QShowEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void LoadControls();
  void SetTexts();
  void CheckBoxClick();
  void InsertAndClose(const QString& Text);

  TSettings& FSettings;          // not owned
  const TLanguages& FLanguages;  // not owned
  TPasswordGenerator FGenerator;
  QPointer<QMenu> FPassMenu;  // not owned; the main window's submenu
  std::function<void(QAction*)> FOnItemClick;
  // Mutes the change handlers while the controls are loaded from the settings.
  bool FLoading = false;

  QCheckBox* FChecks[8] = {};
  QLineEdit* FOtherSet = nullptr;
  QSpinBox* FLength = nullptr;
  QListWidget* FList = nullptr;
  QLabel* FResultsLabel = nullptr;
  QLabel* FParametersLabel = nullptr;
  QLabel* FLengthLabel = nullptr;
  QPushButton* FGenerate = nullptr;
  QPushButton* FInsert = nullptr;
};

}  // namespace qbx
