// SearchBar: the search bar's make-up, texts and keys.
#include "app/shell/SearchBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

#include "app/shell/Languages.h"

namespace qbx {
namespace {

// Builds a tool bar from an editable combo box, tool buttons and check boxes, and turns clicks,
// Enter and changes of the text into calls of the hooks that its owner sets. Call skips a hook
// that is empty, so the bar can be used before it is wired up. The bar keeps no search state of
// its own: the getters read the controls at the moment of the call. Captions come in a second step
// through SetTexts; until then the boxes show short English words and the buttons have no hints.
template <class F>
void Call(const F& Hook) {
  if (Hook) Hook();
}

}  // namespace

TSearchBar::TSearchBar(QWidget* Parent) : QToolBar("Search", Parent) {
  setObjectName("SearchToolbar");
  setMovable(true);
  setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
  setFloatable(false);
  FSearchCombo = new QComboBox(this);
  FSearchCombo->setObjectName("SearchCombo");
  FSearchCombo->setEditable(true);
  // The history is the program's own: Enter searches and adds nothing.
  FSearchCombo->setInsertPolicy(QComboBox::NoInsert);
  FSearchCombo->setMaxVisibleItems(10);
  FSearchCombo->setMinimumWidth(200);
  // Keys typed into the combo box go to its inner line edit, so eventFilter must watch that widget
  // to see Enter.
  FSearchCombo->lineEdit()->installEventFilter(this);
  // This signal also comes when code sets the text, so SetSearchText reaches the hook just as
  // typing does.
  connect(FSearchCombo, &QComboBox::editTextChanged, this, [this] { Call(OnTextChange); });
  addWidget(FSearchCombo);

  // The helper also adds the button to the bar, so the order of the calls below is the order on
  // screen.
  auto button = [this](const char* Name, QStyle::StandardPixmap Icon) {
    auto* b = new QToolButton(this);
    b->setObjectName(Name);
    b->setIcon(style()->standardIcon(Icon));
    b->setAutoRaise(true);
    addWidget(b);
    return b;
  };
  FDown = button("btnSearchDown", QStyle::SP_ArrowDown);
  FUp = button("btnSearchUp", QStyle::SP_ArrowUp);
  connect(FDown, &QToolButton::clicked, this, [this] { Call(OnSearchDown); });
  connect(FUp, &QToolButton::clicked, this, [this] { Call(OnSearchUp); });
  auto box = [this](const char* Name, const char* Caption) {
    auto* b = new QCheckBox(Caption, this);
    b->setObjectName(Name);
    addWidget(b);
    return b;
  };
  FMatchCase = box("chkMatchCase", "Case");
  FWholeWords = box("chkWholeWords", "Word");
  FEntireScope = box("chkEntireScope", "Entire");
  FWholeTree = box("chkWholeTree", "All");
  FClose = button("btnSearchClose", QStyle::SP_DialogCloseButton);
  connect(FClose, &QToolButton::clicked, this, [this] { Call(OnClose); });
}

void TSearchBar::SetTexts(uint8_t UILanguage) {
  if (UILanguage != LangEnglish && UILanguage != LangRussian) return;
  const bool ru = UILanguage == LangRussian;
  FDown->setToolTip(ru ? QString::fromUtf8("Искать вниз") : "Search down");
  FUp->setToolTip(ru ? QString::fromUtf8("Искать вверх") : "Search up");
  FClose->setToolTip(ru ? QString::fromUtf8("Закрыть") : "Close");
  FMatchCase->setText(ru ? QString::fromUtf8("Учитывать регистр") : "Match case");
  FWholeWords->setText(ru ? QString::fromUtf8("Целые слова") : "Whole words");
  FEntireScope->setText(ru ? QString::fromUtf8("Во всём тексте") : "Entire scope");
  FWholeTree->setText(ru ? QString::fromUtf8("Во всей базе") : "Whole database");
}

QString TSearchBar::SearchText() const { return FSearchCombo->currentText(); }

void TSearchBar::SetSearchText(const QString& Text) {
  // Setting an equal text again would still move the cursor in the field.
  if (Text != FSearchCombo->currentText()) FSearchCombo->setEditText(Text);
}

void AddToComboHistory(QComboBox& Combo, const QString& Text) {
  // Letter case counts: after "cat", "Cat" becomes a second entry, while another "cat" is dropped.
  if (Text.isEmpty() || Combo.findText(Text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0) return;
  // Adding an item must not replace the text being edited.
  const QString shown = Combo.currentText();
  // The first item of an empty combo box becomes current and overwrites the edit line. The blocker
  // keeps that change and the return to the old text from being reported as edits.
  const QSignalBlocker quiet(&Combo);
  Combo.addItem(Text);
  Combo.setEditText(shown);
}

void TSearchBar::AddToHistory(const QString& Text) { AddToComboHistory(*FSearchCombo, Text); }

// Oldest entry first, since new ones are appended.
QStringList TSearchBar::History() const {
  QStringList out;
  for (int i = 0; i < FSearchCombo->count(); ++i) out << FSearchCombo->itemText(i);
  return out;
}

bool TSearchBar::MatchCase() const { return FMatchCase->isChecked(); }
bool TSearchBar::WholeWords() const { return FWholeWords->isChecked(); }
bool TSearchBar::EntireScope() const { return FEntireScope->isChecked(); }
bool TSearchBar::WholeTree() const { return FWholeTree->isChecked(); }

bool TSearchBar::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FSearchCombo->lineEdit() && Event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(Event)->key();
    // Key_Return is the main key, Key_Enter the one on the keypad.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      Call(OnSearchDown);
      // The key ends here and the combo box never handles it; other keys, Esc among them, go on to
      // the line edit.
      return true;
    }
  }
  return QToolBar::eventFilter(Watched, Event);
}

}  // namespace qbx
