// ReplaceForm: the Find/Replace dialog TReplace, non-modal and on top. It
// takes the text to find and its replacement, each with its own history,
// and runs Find, Replace and Replace all through the main window's search
// routine. Its option boxes start as the search bar's boxes each time it is
// shown and are handed back to the bar for each search started here, so the
// dialog's searches run with the options it shows.
#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace qbx {

class TLanguages;
class TNoteEditor;
class TNoteSearch;
class TSearchBar;

class TReplace : public QDialog {
  Q_OBJECT
public:
  // All not owned; they outlive the dialog. Aborted: the window's
  // SearchAborted flag.
  TReplace(const TLanguages& Languages, TNoteSearch& Search, TSearchBar& Bar, TNoteEditor& Editor, bool& Aborted,
           QWidget* Parent);

  // Info messages hidden when the dialog closes.
  std::function<void(int)> HideInfoMsg;

  // Appends Text to the history of "Find what" when it is not there yet.
  void AddToFindHistory(const QString& Text);

  // The buttons: Find, Replace, Replace all, Cancel.
  void TBXButton1Click();
  void TBXButton3Click();
  void TBXButton4Click();
  void TBXButton2Click() { close(); }

  // The controls, for the window's tests.
  QComboBox* FindWhat() const { return FCombo1; }
  QComboBox* ReplaceWith() const { return FCombo2; }
  QCheckBox* WholeWord() const { return FCheck1; }
  QCheckBox* MatchCase() const { return FCheck2; }
  QCheckBox* AllSections() const { return FCheck3; }
  QRadioButton* Up() const { return FRadio1; }
  QRadioButton* Down() const { return FRadio2; }
  QRadioButton* FromCursor() const { return FRadio3; }
  QRadioButton* EntireScope() const { return FRadio4; }
  QLabel* Label(int N) const { return N == 1 ? FLabel1 : FLabel2; }
  QPushButton* Button(int N) const;
  QGroupBox* Group(int N) const { return N == 1 ? FGroup1 : FGroup2; }

  // Closing by Cancel, Esc or the close box: the messages of the searches
  // go and a running walk or Replace all stops.
  void done(int Result) override;

protected:
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void SetTexts();
  // The dialog's options and text onto the search bar, for a search from here.
  void HandOver();
  // The histories of Replace and Replace all.
  void AddHistories();

  const TLanguages& FLanguages;  // not owned
  TNoteSearch& FSearch;          // not owned
  TSearchBar& FBar;              // not owned
  TNoteEditor& FEditor;          // not owned
  bool& FAborted;                // not owned
  QLabel *FLabel1 = nullptr, *FLabel2 = nullptr;
  QComboBox *FCombo1 = nullptr, *FCombo2 = nullptr;
  QCheckBox *FCheck1 = nullptr, *FCheck2 = nullptr, *FCheck3 = nullptr;
  QGroupBox *FGroup1 = nullptr, *FGroup2 = nullptr;
  QRadioButton *FRadio1 = nullptr, *FRadio2 = nullptr, *FRadio3 = nullptr, *FRadio4 = nullptr;
  QPushButton *FButton1 = nullptr, *FButton2 = nullptr, *FButton3 = nullptr, *FButton4 = nullptr;
  bool FPlaced = false;
};

}  // namespace qbx
