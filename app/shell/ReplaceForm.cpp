// ReplaceForm: the Find/Replace dialog's make-up, texts, keys and buttons.
#include "app/shell/ReplaceForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/editing/NoteEditor.h"
#include "app/editing/TextSearch.h"
#include "app/shell/Languages.h"
#include "app/shell/NoteSearch.h"
#include "app/shell/SearchBar.h"

namespace qbx {
namespace {

// The dialog's texts in the order of keys 11001 to 11016 of a language file.
struct TReplaceText {
  const char* English;
  const char* Russian;
};
// The order is fixed: row i belongs to key 11001 + i, and SetTexts picks the rows by number. Row
// 9, "Replace all", has key 11010 and goes to FButton4. A row inserted in the middle would shift
// every text after it.
constexpr TReplaceText kTexts[] = {
    {"Replace", "Замена"},
    {"Find what:", "Что искать:"},
    {"Replace with:", "Заменить на:"},
    {"Match whole word only", "Только целые слова"},
    {"Match case", "Учитывать регистр"},
    {"Search in all sections", "Во всех разделах"},
    {"Find", "Искать"},
    {"Cancel", "Отмена"},
    {"Replace", "Заменить"},
    {"Replace all", "Все"},
    {" direction ", " направление "},
    {"Up", "Вверх"},
    {"Down", "Вниз"},
    {" origin ", " границы "},
    {"From cursor", "От курсора"},
    {"Entire scope", "Во всём тексте"},
};
constexpr int32_t kFirstKey = 11001;
// The rows of the two group captions, which take a blank on each side of a
// language file's text.
constexpr int kGroupRows[] = {10, 13};

// An editable list that does not add typed text by itself; entries come through AddToComboHistory
// alone.
QComboBox* HistoryCombo(QWidget* Parent, const char* Name) {
  auto* c = new QComboBox(Parent);
  c->setObjectName(Name);
  c->setEditable(true);
  c->setInsertPolicy(QComboBox::NoInsert);
  c->setMinimumWidth(220);
  return c;
}

}  // namespace

// Makes the controls, lays them out, sets the texts and only then installs the key filter, because
// findChildren finds just the controls that exist by then. The bar and the editor are used in
// later events, so they have to outlive the dialog.
TReplace::TReplace(const TLanguages& Languages, TNoteSearch& Search, TSearchBar& Bar, TNoteEditor& Editor,
                   bool& Aborted, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      FLanguages(Languages),
      FSearch(Search),
      FBar(Bar),
      FEditor(Editor),
      FAborted(Aborted) {
  setObjectName("TReplace");
  // Not modal, so the editor can be used while the dialog is open.
  setModal(false);
  FLabel1 = new QLabel(this);
  FLabel1->setObjectName("TBXLabel1");
  FLabel2 = new QLabel(this);
  FLabel2->setObjectName("TBXLabel2");
  FCombo1 = HistoryCombo(this, "SpTBXComboBox1");
  FCombo2 = HistoryCombo(this, "SpTBXComboBox2");
  FLabel1->setBuddy(FCombo1);
  FLabel2->setBuddy(FCombo2);
  // A change of the text to find is a new search.
  connect(FCombo1, &QComboBox::editTextChanged, this, [this] { FSearch.NewSearch = true; });
  FCheck1 = new QCheckBox(this);
  FCheck1->setObjectName("TBXCheckBox1");
  FCheck2 = new QCheckBox(this);
  FCheck2->setObjectName("TBXCheckBox2");
  FCheck3 = new QCheckBox(this);
  FCheck3->setObjectName("TBXCheckBox3");
  FGroup1 = new QGroupBox(this);
  FGroup1->setObjectName("SpTBXGroupBox1");
  FRadio1 = new QRadioButton(FGroup1);
  FRadio1->setObjectName("TBXRadioButton1");
  FRadio2 = new QRadioButton(FGroup1);
  FRadio2->setObjectName("TBXRadioButton2");
  FRadio2->setChecked(true);
  auto* direction = new QVBoxLayout(FGroup1);
  direction->addWidget(FRadio1);
  direction->addWidget(FRadio2);
  FGroup2 = new QGroupBox(this);
  FGroup2->setObjectName("SpTBXGroupBox2");
  FRadio3 = new QRadioButton(FGroup2);
  FRadio3->setObjectName("TBXRadioButton3");
  FRadio3->setChecked(true);
  FRadio4 = new QRadioButton(FGroup2);
  FRadio4->setObjectName("TBXRadioButton4");
  auto* origin = new QVBoxLayout(FGroup2);
  origin->addWidget(FRadio3);
  origin->addWidget(FRadio4);
  auto button = [this](const char* Name) {
    auto* b = new QPushButton(this);
    b->setObjectName(Name);
    // Otherwise QDialog could make one of the buttons react to Enter, which eventFilter gives to
    // Find.
    b->setAutoDefault(false);
    return b;
  };
  FButton1 = button("TBXButton1");
  FButton3 = button("TBXButton3");
  FButton4 = button("TBXButton4");
  FButton2 = button("TBXButton2");
  connect(FButton1, &QPushButton::clicked, this, &TReplace::TBXButton1Click);
  connect(FButton3, &QPushButton::clicked, this, &TReplace::TBXButton3Click);
  connect(FButton4, &QPushButton::clicked, this, &TReplace::TBXButton4Click);
  connect(FButton2, &QPushButton::clicked, this, &TReplace::TBXButton2Click);

  auto* fields = new QGridLayout;
  fields->addWidget(FLabel1, 0, 0);
  fields->addWidget(FCombo1, 0, 1);
  fields->addWidget(FLabel2, 1, 0);
  fields->addWidget(FCombo2, 1, 1);
  auto* boxes = new QVBoxLayout;
  for (QCheckBox* b : {FCheck1, FCheck2, FCheck3}) boxes->addWidget(b);
  auto* groups = new QHBoxLayout;
  groups->addWidget(FGroup1);
  groups->addWidget(FGroup2);
  auto* left = new QVBoxLayout;
  left->addLayout(fields);
  left->addLayout(boxes);
  left->addLayout(groups);
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {FButton1, FButton3, FButton4, FButton2}) buttons->addWidget(b);
  buttons->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left);
  layout->addLayout(buttons);
  // A single border: the dialog keeps the size of its contents.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  SetTexts();
  // The form sees the keys first (Esc and Enter), whichever control has the focus.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

// N is the number in the button's object name, not its place in the column. Any number other than
// 1 to 3 gives FButton4.
QPushButton* TReplace::Button(int N) const {
  switch (N) {
    case 1: return FButton1;
    case 2: return FButton2;
    case 3: return FButton3;
    default: return FButton4;
  }
}

// Fills all texts from the language file, the Russian column or the English one. It runs in the
// constructor and again at each showing, which picks up a language changed in between.
void TReplace::SetTexts() {
  const bool file = FLanguages.UILanguage == LangFile;
  const bool ru = FLanguages.UILanguage == LangRussian;
  QString texts[std::size(kTexts)];
  for (size_t i = 0; i < std::size(kTexts); ++i) {
    if (file) {
      texts[i] = QString::fromStdString(FLanguages.LangStrings.Get(kFirstKey + static_cast<int32_t>(i)));
      // The built-in captions already have their blanks. From a file, row 10 (key 11011) with
      // "Richtung" becomes " Richtung ".
      for (int row : kGroupRows)
        if (static_cast<size_t>(row) == i) texts[i] = " " + texts[i] + " ";
    } else {
      texts[i] = QString::fromUtf8(ru ? kTexts[i].Russian : kTexts[i].English);
    }
  }
  setWindowTitle(texts[0]);
  FLabel1->setText(texts[1]);
  FLabel2->setText(texts[2]);
  FCheck1->setText(texts[3]);
  FCheck2->setText(texts[4]);
  FCheck3->setText(texts[5]);
  FButton1->setText(texts[6]);
  FButton2->setText(texts[7]);
  FButton3->setText(texts[8]);
  FButton4->setText(texts[9]);
  FGroup1->setTitle(texts[10]);
  FRadio1->setText(texts[11]);
  FRadio2->setText(texts[12]);
  FGroup2->setTitle(texts[13]);
  FRadio3->setText(texts[14]);
  FRadio4->setText(texts[15]);
}

// Takes over from the search bar: hides it, clears the abort flag that done() raised, and copies
// its options and the editor's selection into the dialog.
void TReplace::showEvent(QShowEvent* Event) {
  FBar.hide();
  FAborted = false;
  SetTexts();
  // The options as the search bar has them.
  FCheck1->setChecked(FBar.WholeWords());
  FCheck2->setChecked(FBar.MatchCase());
  FCheck3->setChecked(FBar.WholeTree());
  (FBar.EntireScope() ? FRadio4 : FRadio3)->setChecked(true);
  QDialog::showEvent(Event);
  // Centred on the screen when first shown; later it comes back where it was.
  if (!FPlaced && !Event->spontaneous()) {
    FPlaced = true;
    if (QScreen* screen = QGuiApplication::primaryScreen())
      move(screen->availableGeometry().center() - rect().center());
  }
  if (FEditor.isVisible()) FEditor.setFocus();
  if (FEditor.textCursor().hasSelection()) {
    // Only the first line of a selection becomes the text to find. It goes to the bar and the
    // dialog alike, and a changed text in FCombo1 also marks a new search. Without a selection the
    // previous text stays.
    const QString first = SelectionFirstLine(FEditor);
    FBar.SetSearchText(first);
    FCombo1->setEditText(first);
  }
  FCombo1->setFocus();
}

// Qt leads close() through reject() to here, so Esc and the title bar end the dialog the same way.
// The flag stays raised until the next showing.
void TReplace::done(int Result) {
  // The hook may be unset, and calling an empty std::function would throw.
  if (HideInfoMsg) {
    HideInfoMsg(4);
    HideInfoMsg(5);
  }
  FAborted = true;
  QDialog::done(Result);
}

// Returning true keeps the key from the control that has the focus. Enter therefore starts a
// search even when the focus is on one of the other buttons.
bool TReplace::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(Event)->key();
    if (key == Qt::Key_Escape) {
      close();
      return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      TBXButton1Click();
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

void TReplace::AddToFindHistory(const QString& Text) { AddToComboHistory(*FCombo1, Text); }

// Copies the options and the text into the search bar before a search or replacement starts. The
// direction is not among them: SearchAndReport and ReplaceAll take it as an argument.
void TReplace::HandOver() {
  FBar.ChkWholeWords()->setChecked(FCheck1->isChecked());
  FBar.ChkMatchCase()->setChecked(FCheck2->isChecked());
  FBar.ChkWholeTree()->setChecked(FCheck3->isChecked());
  FBar.ChkEntireScope()->setChecked(FRadio4->isChecked());
  FBar.SetSearchText(FCombo1->currentText());
}

// The text to find goes into the bar's history as well, so it can be picked there after the dialog
// is closed.
void TReplace::AddHistories() {
  AddToComboHistory(*FCombo2, FCombo2->currentText());
  AddToComboHistory(*FCombo1, FCombo1->currentText());
  FBar.AddToHistory(FCombo1->currentText());
}

// Does nothing for an empty text or while a search is running; a second click or Enter in that
// time is simply dropped. The argument of SearchAndReport is true for "Down".
void TReplace::TBXButton1Click() {
  if (FCombo1->currentText().isEmpty() || FSearch.Running()) return;
  HandOver();
  FSearch.SearchAndReport(FRadio2->isChecked());
}

// The bar gets the current options and text before Replace runs, as for Find. No direction is
// passed here.
void TReplace::TBXButton3Click() {
  if (FCombo1->currentText().isEmpty() || FSearch.Running()) return;
  AddHistories();
  HandOver();
  FSearch.Replace(FCombo1->currentText(), FCombo2->currentText());
}

// Running is tested first, so a click during a run cannot reset that run's count.
void TReplace::TBXButton4Click() {
  if (FSearch.Running()) return;
  if (FCombo1->currentText().isEmpty()) {
    // With nothing to find, the count goes to 0 so that the number of an earlier run does not
    // remain.
    FSearch.ReplaceCount = 0;
    return;
  }
  AddHistories();
  HandOver();
  FSearch.ReplaceAll(FCombo1->currentText(), FCombo2->currentText(), FRadio2->isChecked());
}

}  // namespace qbx
