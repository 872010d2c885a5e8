// DicEditForm: the editor TDicEdit of the active custom dictionary, opened
// from the Preferences dialog. Three pages list the dictionary's added
// words (sorted), its auto-correct pairs (shown as word "|" replacement, in
// two columns) and its excluded words; each page adds an entry typed into
// its fields and deletes the one selected. Closing it, by OK or otherwise,
// saves the dictionary and enables the Preferences dialog again.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace plat {
class TCustomDictionary;
class TSpellChecker;
}

namespace qbx {

class TLanguages;

class TDicEdit : public QDialog {
  Q_OBJECT
public:
  // Languages and Checker: not owned; they outlive the dialog.
  TDicEdit(const TLanguages& Languages, plat::TSpellChecker& Checker, QWidget* Parent);

  // Shows the editor over Prefs (not owned; disabled while the editor is
  // open) for the custom dictionary of file name DicCustom, with Caption.
  void ShowFor(QWidget* Prefs, const std::string& DicCustom, const QString& Caption);

  // Saves the dictionary; a failure goes to UserMessage.
  std::function<bool(plat::TCustomDictionary&)> SaveDictionary;

  // The page's field test: Add and Delete of page Page (0..2) from its
  // fields; Enter in a field presses Add when it is enabled.
  void FieldChanged(int Page);
  void AddClick(int Page);
  void DeleteClick(int Page);
  void ListClick(int Page);

  QTabWidget* Tabs() const { return FTabs; }
  QListWidget* List(int Page) const { return FLists[Page]; }
  QLineEdit* Edit(int N) const { return FEdits[N - 1]; }
  QPushButton* AddButton(int Page) const { return FAdd[Page]; }
  QPushButton* DeleteButton(int Page) const { return FDelete[Page]; }
  QPushButton* OkButton(int Page) const { return FOk[Page]; }
  QLabel* CountLabel(int Page) const { return FCount[Page]; }
  plat::TCustomDictionary* Dictionary() const { return FDictionary; }

  void done(int Result) override;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

private:
  void SetTexts();
  void Fill();
  void UpdateCount(int Page);
  // The entry the fields of Page make ("" when a needed field is empty).
  QString FieldText(int Page) const;
  void SizePairFields();

  const TLanguages& FLanguages;    // not owned
  plat::TSpellChecker& FChecker;   // not owned
  plat::TCustomDictionary* FDictionary = nullptr;  // the checker's; not owned
  QWidget* FPrefs = nullptr;       // the Preferences dialog; not owned
  QTabWidget* FTabs = nullptr;
  QListWidget* FLists[3] = {};
  QLineEdit* FEdits[4] = {};       // SpTBXEdit1 .. SpTBXEdit4
  QPushButton* FAdd[3] = {};
  QPushButton* FDelete[3] = {};
  QPushButton* FOk[3] = {};
  QLabel* FCount[3] = {};
  QLabel* FWordsLabels[3] = {};
  QLabel* FLabels[7] = {};         // SpTBXLabel1, 2, 5, 9, 6, 10, 11
};

}  // namespace qbx
