// SpellForm: the spelling dialog TSpelling of a check. It shows each word
// the check reports (a misspelling or a repeated word), its suggestions and
// the replacement, and answers through the check's run: Ignore, Ignore All,
// Change, Change All, Add, Auto-Correct, Undo and Cancel. It is made for one
// check and freed after it; while it is shown the main window takes no
// input (the dialog is modal to the application, without a loop of its own).
#pragma once

#include <QDialog>
#include <QRect>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace plat {
class TSpellChecker;
}

namespace qbx {

class TLanguages;
class TSpellCheckRun;

class TSpelling : public QDialog {
  Q_OBJECT
public:
  // Languages and Checker: not owned; they outlive the dialog. Run: the
  // check it answers, owned by the dialog.
  TSpelling(const TLanguages& Languages, plat::TSpellChecker& Checker, std::unique_ptr<TSpellCheckRun> Run,
            QWidget* Parent);
  ~TSpelling() override;

  // Where the selection stands on the screen, for the dialog to keep clear
  // of it; an empty rectangle when unknown.
  std::function<QRect()> SelectionRect;

  // Shows the first word: false (and nothing is shown) when the check has
  // nothing to report, which completes it at once.
  bool StartCheck();

  // Before each change of the document and after it (the editor's state
  // is refreshed then); when the check completes (it was not cancelled);
  // when the dialog is gone, completed or cancelled.
  std::function<void(bool)> SetUpdatingControls;
  std::function<void()> EditorChanged;
  std::function<void()> CheckCompleted;
  std::function<void()> Finished;
  // After Add and Auto-Correct changed the custom dictionary.
  std::function<void()> DictionaryChanged;
  // Before Change, Change All or Auto-Correct puts one of the suggestions
  // listed in place of the misspelt Word (not for a word typed in).
  std::function<void(const QString& Word, const QString& Choice)> SuggestionPicked;

  // The checker's prompt for Word.
  void PromptWord(const QString& Word, bool Repeated);
  // Activation enables the answers, deactivation disables them.
  void SetActive(bool Active);

  // The buttons.
  void SpTBXButton1Click();  // Ignore
  void SpTBXButton2Click();  // Ignore All
  void SpTBXButton3Click();  // Change
  void SpTBXButton4Click();  // Change All
  void SpTBXButton5Click();  // Add
  void SpTBXButton6Click();  // Auto-Correct
  void SpTBXButton7Click();  // Undo
  void SpTBXButton8Click();  // Cancel

  QLabel* Label(int N) const;
  QLineEdit* Edit(int N) const { return N == 1 ? FEdit1 : FEdit2; }
  QListWidget* Suggestions() const { return FList; }
  QPushButton* Button(int N) const { return FButtons[N - 1]; }
  TSpellCheckRun& Run() { return *FRun; }

  void done(int Result) override;

protected:
  void changeEvent(QEvent* Event) override;

private:
  void SetTexts();
  void ReplacementChanged();
  void EnableAnswers(bool On);
  // After an answer: the next word, or the check completes.
  void Continue();
  // A change of the document, with the editor's controls held meanwhile.
  void Changing(const std::function<void()>& Work);
  bool HasCustomDictionary() const;
  // Tells SuggestionPicked when the replacement is a suggestion of the list.
  void ReportPick();
  // Moves the dialog under the selection, or above it when there is no room
  // below, when it covers the selection.
  void KeepClearOfSelection();

  const TLanguages& FLanguages;    // not owned
  plat::TSpellChecker& FChecker;   // not owned
  std::unique_ptr<TSpellCheckRun> FRun;
  bool FRepeated = false;
  bool FActive = true;
  bool FCompleted = false;
  bool FFinished = false;
  QLabel* FLabel1 = nullptr;
  QLabel* FLabel2 = nullptr;
  QLabel* FLabel3 = nullptr;
  QLineEdit* FEdit1 = nullptr;
  QLineEdit* FEdit2 = nullptr;
  QListWidget* FList = nullptr;
  QPushButton* FButtons[8] = {};
};

}  // namespace qbx
