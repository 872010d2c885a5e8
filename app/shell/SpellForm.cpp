// SpellForm: the spelling dialog's make-up, texts and answers.
#include "app/shell/SpellForm.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/editing/SpellCheckRun.h"
#include "app/shell/Languages.h"
#include "platform/SpellChecker.h"

namespace qbx {
namespace {

// The dialog's texts under keys 12001 to 12011 of a language file.
constexpr TBuiltInText kTexts[] = {
    {12001, "Spelling", "Орфография"},
    {12002, "Ignore", "Пропустить"},
    {12003, "Ignore All", "Пропустить все"},
    {12004, "Change", "Заменить"},
    {12005, "Change All", "Заменить все"},
    {12006, "Add", "Добавить"},
    {12007, "Auto-Correct", "Автозамена"},
    {12008, "Undo", "Вернуть"},
    {12009, "Cancel", "Отмена"},
    {12010, "Replace with:", "Заменить на:"},
    {12011, "Suggestions:", "Варианты:"},
};

}  // namespace

// Takes over the run and builds the window, but shows and searches nothing; StartCheck does both.
TSpelling::TSpelling(const TLanguages& Languages, plat::TSpellChecker& Checker, std::unique_ptr<TSpellCheckRun> Run,
                     QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::WindowStaysOnTopHint),
      FLanguages(Languages),
      FChecker(Checker),
      FRun(std::move(Run)) {
  setObjectName("TSpelling");
  setMinimumSize(330, 400);
  setSizeGripEnabled(true);
  setWindowModality(Qt::ApplicationModal);
  auto* grid = new QGridLayout(this);
  FLabel1 = new QLabel(this);
  FLabel1->setObjectName("SpTBXLabel1");
  FEdit1 = new QLineEdit(this);
  FEdit1->setObjectName("SpTBXEdit1");
  FEdit1->setReadOnly(true);
  FLabel2 = new QLabel(this);
  FLabel2->setObjectName("SpTBXLabel2");
  FEdit2 = new QLineEdit(this);
  FEdit2->setObjectName("SpTBXEdit2");
  FLabel3 = new QLabel(this);
  FLabel3->setObjectName("SpTBXLabel3");
  FList = new QListWidget(this);
  FList->setObjectName("SpTBXListBox1");
  auto* buttons = new QVBoxLayout;
  // Button i is named SpTBXButton(i + 1) and has text i + 1 of kTexts: index 2 is SpTBXButton3,
  // "Change". The other methods use these indexes, so the order is fixed. Gaps follow the fourth
  // and sixth buttons.
  for (int i = 0; i < 8; ++i) {
    FButtons[i] = new QPushButton(this);
    FButtons[i]->setObjectName(QString("SpTBXButton%1").arg(i + 1));
    // Buttons in a QDialog are auto-default, so Enter in the edit would otherwise press one of
    // them.
    FButtons[i]->setAutoDefault(false);
    buttons->addWidget(FButtons[i]);
    if (i == 3 || i == 5) buttons->addSpacing(8);
  }
  buttons->addStretch(1);
  grid->addWidget(FLabel1, 0, 0);
  grid->addWidget(FEdit1, 1, 0);
  grid->addWidget(FLabel2, 2, 0);
  grid->addWidget(FEdit2, 3, 0);
  grid->addWidget(FLabel3, 4, 0);
  grid->addWidget(FList, 5, 0);
  grid->addLayout(buttons, 0, 1, 6, 1);
  grid->setRowStretch(5, 1);

  connect(FButtons[0], &QPushButton::clicked, this, &TSpelling::SpTBXButton1Click);
  connect(FButtons[1], &QPushButton::clicked, this, &TSpelling::SpTBXButton2Click);
  connect(FButtons[2], &QPushButton::clicked, this, &TSpelling::SpTBXButton3Click);
  connect(FButtons[3], &QPushButton::clicked, this, &TSpelling::SpTBXButton4Click);
  connect(FButtons[4], &QPushButton::clicked, this, &TSpelling::SpTBXButton5Click);
  connect(FButtons[5], &QPushButton::clicked, this, &TSpelling::SpTBXButton6Click);
  connect(FButtons[6], &QPushButton::clicked, this, &TSpelling::SpTBXButton7Click);
  connect(FButtons[7], &QPushButton::clicked, this, &TSpelling::SpTBXButton8Click);
  connect(FEdit2, &QLineEdit::textChanged, this, [this] { ReplacementChanged(); });
  connect(FList, &QListWidget::itemClicked, this, [this](QListWidgetItem* Item) { FEdit2->setText(Item->text()); });
  // The text goes into the edit first, because SpTBXButton3Click takes the replacement from there.
  connect(FList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* Item) {
    FEdit2->setText(Item->text());
    SpTBXButton3Click();
  });
  SetTexts();
}

// Defined here, where TSpellCheckRun is a complete type, as the unique_ptr needs to delete the
// run.
TSpelling::~TSpelling() = default;

void TSpelling::SetTexts() {
  auto text = [this](int I) { return QString::fromStdString(DialogText(FLanguages, kTexts[I])); };
  setWindowTitle(text(0));
  for (int i = 0; i < 8; ++i) FButtons[i]->setText(text(i + 1));
  FLabel2->setText(text(9));
  FLabel3->setText(text(10));
  FLabel1->setText(QString::fromStdString(FLanguages.Text(TxtNotFound)));
}

QLabel* TSpelling::Label(int N) const { return N == 1 ? FLabel1 : N == 2 ? FLabel2 : FLabel3; }

bool TSpelling::HasCustomDictionary() const { return FChecker.ActiveCustomDictionary() != nullptr; }

// Searches before showing, so a text with nothing to report never flashes a window. In that case
// done still runs and calls the completion hooks, and false tells the caller to delete the dialog.
bool TSpelling::StartCheck() {
  if (!FRun->FindNext()) {
    FCompleted = true;
    done(QDialog::Accepted);
    return false;
  }
  // Centred on the main window.
  if (QWidget* w = parentWidget()) {
    // The size is settled first, since the centring works from rect().
    adjustSize();
    move(w->frameGeometry().center() - rect().center());
  }
  // Shown before the prompt because KeepClearOfSelection does nothing while the dialog is hidden.
  show();
  PromptWord(FRun->Word(), FRun->Repeated());
  return true;
}

// Moves the dialog only when it covers the word, and only up or down. With a selection from 700 to
// 720, a frame 400 high and a screen ending at 1079, below would be 728, but 1128 is past the end,
// so it goes above, to 700 - 8 - 400 = 292.
void TSpelling::KeepClearOfSelection() {
  if (!SelectionRect || !isVisible()) return;
  const QRect selection = SelectionRect();
  if (selection.isEmpty() || !frameGeometry().intersects(selection)) return;
  const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
  const int gap = 8;
  int y = selection.bottom() + gap;
  if (!screen.isEmpty() && y + frameGeometry().height() > screen.bottom())
    y = selection.top() - gap - frameGeometry().height();
  // Without room above either, the top of the screen is the limit, so the title bar stays within
  // reach.
  if (!screen.isEmpty()) y = std::max(y, screen.top());
  move(x(), y);
}

// Covers the edit, the list and the first four buttons; Add, Auto-Correct and Undo have conditions
// of their own, which the callers apply.
void TSpelling::EnableAnswers(bool On) {
  FEdit2->setEnabled(On);
  FList->setEnabled(On);
  for (int i : {0, 1, 2, 3}) FButtons[i]->setEnabled(On);
}

// Sets what can be answered from three things: whether the window is active, whether the word is a
// repetition and whether a custom dictionary exists. A repetition leaves only Ignore and Change,
// besides Undo where there is a step to take back.
void TSpelling::SetActive(bool Active) {
  FActive = Active;
  EnableAnswers(Active && !FRepeated);
  if (Active && FRepeated) {
    FButtons[0]->setEnabled(true);
    FButtons[2]->setEnabled(true);
  }
  FButtons[4]->setEnabled(Active && !FRepeated && HasCustomDictionary());
  FButtons[5]->setEnabled(Active && !FRepeated && HasCustomDictionary() && !FEdit2->text().isEmpty());
  FButtons[6]->setEnabled(Active && FRun->CanUndo());
  // Comes last, to switch Change and Change All off again when the replacement is empty.
  if (Active && !FRepeated) ReplacementChanged();
}

void TSpelling::changeEvent(QEvent* Event) {
  QDialog::changeEvent(Event);
  if (Event->type() == QEvent::ActivationChange && isVisible()) SetActive(isActiveWindow());
}

void TSpelling::PromptWord(const QString& Word, bool Repeated) {
  KeepClearOfSelection();
  FEdit1->setText(Word);
  FLabel1->setText(QString::fromStdString(FLanguages.Text(TxtNotFound)));
  FList->clear();
  // The answers switch over only when the kind of prompt changes; FRepeated is updated first, as
  // SetActive and ReplacementChanged go by it.
  if (Repeated != FRepeated) {
    FRepeated = Repeated;
    EnableAnswers(!Repeated);
    if (Repeated) {
      FButtons[0]->setEnabled(true);
      FButtons[2]->setEnabled(true);
    }
  }
  if (Repeated) FLabel1->setText(QString::fromStdString(FLanguages.Text(TxtRepeatedWord)));
  FButtons[6]->setEnabled(FRun->CanUndo());
  if (Repeated) {
    FButtons[4]->setEnabled(false);
    FButtons[5]->setEnabled(false);
    // The replacement of a repetition is the single word.
    FEdit2->blockSignals(true);
    // Word holds both occurrences: "the the" has 7 characters, and 7 / 2 = 3 leaves "the", the
    // space being lost in the whole-number division.
    FEdit2->setText(Word.left(Word.size() / 2));
    FEdit2->blockSignals(false);
    return;
  }
  FButtons[4]->setEnabled(HasCustomDictionary());
  FButtons[5]->setEnabled(HasCustomDictionary());
  const std::vector<std::string> suggestions = FChecker.Suggestions(Word.toStdString());
  if (!suggestions.empty()) {
    for (const std::string& s : suggestions) FList->addItem(QString::fromStdString(s));
    FList->setEnabled(true);
    // The first suggestion is chosen and copied to the edit, so Change at once applies it.
    FList->setCurrentRow(0);
    FEdit2->setText(FList->item(0)->text());
  } else {
    FEdit2->clear();
    FList->addItem(QString::fromStdString(FLanguages.Text(TxtNoSuggestions)));
    // The disabled list also tells ReportPick that this row is a message and not a suggestion.
    FList->setEnabled(false);
  }
  // Called outright because setText gives no signal when the text stays the same, for example when
  // the edit was already empty.
  ReplacementChanged();
}

void TSpelling::ReplacementChanged() {
  if (FRepeated) return;
  const bool filled = !FEdit2->text().isEmpty();
  FButtons[2]->setEnabled(FActive && filled);
  FButtons[3]->setEnabled(FActive && filled);
  FButtons[5]->setEnabled(FActive && filled && HasCustomDictionary());
}

// The common end of the answers: it prompts for the next word or closes the dialog. FCompleted
// marks a check that reached its end, as opposed to a cancelled one.
void TSpelling::Continue() {
  if (FRun->FindNext()) {
    PromptWord(FRun->Word(), FRun->Repeated());
    return;
  }
  FCompleted = true;
  done(QDialog::Accepted);
}

// Wraps every change of the document: the hook is on while Work runs and off again before
// EditorChanged, so the refresh comes after the update.
void TSpelling::Changing(const std::function<void()>& Work) {
  if (SetUpdatingControls) SetUpdatingControls(true);
  Work();
  if (SetUpdatingControls) SetUpdatingControls(false);
  if (EditorChanged) EditorChanged();
}

void TSpelling::SpTBXButton1Click() {
  FRun->Ignore();
  Continue();
}

void TSpelling::SpTBXButton2Click() {
  FRun->IgnoreAll();
  Continue();
}

// Called before the change, while the run's Word is still the misspelt one. Only a replacement
// that matches a listed suggestion is reported; a word the user typed is not.
void TSpelling::ReportPick() {
  if (FRepeated || !FList->isEnabled() || !SuggestionPicked) return;
  const QString choice = FEdit2->text();
  if (!FList->findItems(choice, Qt::MatchExactly).isEmpty()) SuggestionPicked(FRun->Word(), choice);
}

void TSpelling::SpTBXButton3Click() {
  // Repeats the buttons' conditions because a double click in the list gets here without the
  // button.
  if (!FRepeated && FEdit2->text().isEmpty()) return;
  ReportPick();
  Changing([this] { FRun->Change(FEdit2->text()); });
  Continue();
}

void TSpelling::SpTBXButton4Click() {
  if (FRepeated || FEdit2->text().isEmpty()) return;
  ReportPick();
  Changing([this] { FRun->ChangeAll(FEdit2->text()); });
  Continue();
}

void TSpelling::SpTBXButton5Click() {
  // When Add fails the dialog stays on the same word, and nothing is saved.
  if (FRepeated || !FRun->Add()) return;
  if (DictionaryChanged) DictionaryChanged();
  Continue();
}

void TSpelling::SpTBXButton6Click() {
  if (FRepeated || FEdit2->text().isEmpty() || !HasCustomDictionary()) return;
  ReportPick();
  bool done = false;
  // Changing runs the work before it returns, so capturing the local by reference holds. This done
  // hides the method of that name within the function.
  Changing([this, &done] { done = FRun->AutoCorrect(FEdit2->text()); });
  if (done && DictionaryChanged) DictionaryChanged();
  Continue();
}

void TSpelling::SpTBXButton7Click() {
  if (!FRun->CanUndo()) return;
  Changing([this] { FRun->Undo(); });
  // Called after each undo, whatever the step was, so the dictionary on disk follows the one in
  // memory.
  if (DictionaryChanged) DictionaryChanged();
  Continue();
}

// FCompleted stays false here, so the check ends without the completion message.
void TSpelling::SpTBXButton8Click() { done(QDialog::Rejected); }

// Escape and the close button arrive here too, through QDialog::reject. The flag lets the run
// finish and the hooks fire only once; CheckCompleted comes only after a full check, Finished
// after a cancelled one as well.
void TSpelling::done(int Result) {
  if (FFinished) return;
  FFinished = true;
  FRun->Finish();
  QDialog::done(Result);
  if (FCompleted && CheckCompleted) CheckCompleted();
  if (Finished) Finished();
}

}  // namespace qbx
