// PassgenForm: the password generator dialog's make-up, settings binding,
// texts and keys.
#include "app/shell/PassgenForm.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/shell/Languages.h"
#include "app/shell/Settings.h"

namespace qbx {
namespace {

// The dialog's texts: built in, or keys 13001 to 13014 of a language file.
constexpr TBuiltInText kCaption{13001, "Passwords Generator", "Генератор паролей"};
constexpr TBuiltInText kResults{13002, "Results", "Результаты"};
constexpr TBuiltInText kParameters{13003, "Parameters", "Параметры"};
constexpr TBuiltInText kGenerate{13004, "Generate", "Генерировать"};
constexpr TBuiltInText kInsert{13005, "Insert", "Вставить"};
// The order is shared with the arrays in LoadControls and CheckBoxClick: five character classes,
// then three options. A new entry must take the same place in all of them.
constexpr TBuiltInText kChecks[8] = {
    {13006, "Upper case letters (A..Z)", "Заглавные буквы (A..Z)"},
    {13007, "Lower case letters (a..z)", "Строчные буквы (a..z)"},
    {13008, "Numerals (0..9)", "Цифры (0..9)"},
    {13009, "Special symbols (!@#..)", "Специальные символы (!@#..)"},
    {13010, "Other symbols:", "Другие символы:"},
    {13011, "Pronounceable", "Произносимый пароль"},
    {13012, "Exclude repeating symbols", "Без повторяющихся символов"},
    {13013, "Copy password to clipboard", "Копировать в буфер обмена"},
};
constexpr TBuiltInText kLength{13014, "Password length:", "Длина пароля:"};

// The separator between inserted passwords: line feed, then carriage return.
const QString kSeparator = QStringLiteral("\n\r");
// The first Tag of the submenu's items.
constexpr int kFirstItemTag = 101;

}  // namespace

// The dialog edits Settings in place: each change of a control is written at once, so closing with
// Esc undoes none of them. Generating reads the settings, not the controls.
TPassGen::TPassGen(TSettings& Settings, const TLanguages& Languages, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::WindowStaysOnTopHint), FSettings(Settings), FLanguages(Languages) {
  setObjectName("TPassGen");
  setModal(true);
  // The default writes to the system clipboard; another function can be put in its place.
  OnSetClipboard = [](const QString& Text) { QGuiApplication::clipboard()->setText(Text); };

  FParametersLabel = new QLabel(this);
  for (int i = 0; i < 8; ++i) {
    FChecks[i] = new QCheckBox(this);
    FChecks[i]->setObjectName(QStringLiteral("SpTBXCheckBox%1").arg(i + 1));
    connect(FChecks[i], &QCheckBox::toggled, this, &TPassGen::CheckBoxClick);
  }
  FOtherSet = new QLineEdit(this);
  FOtherSet->setObjectName("SpTBXEdit1");
  connect(FOtherSet, &QLineEdit::textChanged, this, [this](const QString& Text) {
    if (!FLoading) FSettings.PassGenOtherSet = Text.toStdString();
  });
  FLengthLabel = new QLabel(this);
  FLength = new QSpinBox(this);
  FLength->setObjectName("SpTBXSpinEdit1");
  // At most two typed digits.
  FLength->setRange(0, 99);
  // Set before the signal is connected, so this 10 never reaches the settings; LoadControls puts
  // the stored length in.
  FLength->setValue(10);
  connect(FLength, &QSpinBox::valueChanged, this, [this](int Value) {
    if (!FLoading) FSettings.PassGenLength = Value;
  });
  FResultsLabel = new QLabel(this);
  FList = new QListWidget(this);
  FList->setObjectName("SpTBXListBox1");
  FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The filter lets the list take Enter before the key reaches the dialog, where it would press
  // the default button.
  FList->installEventFilter(this);
  connect(FList, &QListWidget::itemDoubleClicked, this, [this] { SpTBXListBox1DblClick(); });
  FGenerate = new QPushButton(this);
  FGenerate->setObjectName("SpTBXButton1");
  FInsert = new QPushButton(this);
  FInsert->setObjectName("SpTBXButton2");
  // Push buttons in a dialog are auto-default unless told otherwise, and a focused one then takes
  // over Enter. With this off, Generate stays the default even while Insert has the focus.
  for (QPushButton* b : {FGenerate, FInsert}) b->setAutoDefault(false);
  // Enter outside the list generates.
  FGenerate->setDefault(true);
  connect(FGenerate, &QPushButton::clicked, this, &TPassGen::SpTBXButton1Click);
  connect(FInsert, &QPushButton::clicked, this, &TPassGen::SpTBXButton2Click);

  // Left the classes and options, right the list, below the two buttons.
  auto* left = new QVBoxLayout;
  left->addWidget(FParametersLabel);
  // The first five boxes are the classes; the edit for the own characters follows directly under
  // the fifth, which switches it on.
  for (int i = 0; i < 5; ++i) left->addWidget(FChecks[i]);
  left->addWidget(FOtherSet);
  for (int i = 5; i < 8; ++i) left->addWidget(FChecks[i]);
  auto* length = new QHBoxLayout;
  length->addWidget(FLengthLabel);
  length->addWidget(FLength);
  length->addStretch();
  left->addLayout(length);
  left->addStretch();
  auto* right = new QVBoxLayout;
  right->addWidget(FResultsLabel);
  right->addWidget(FList, 1);
  auto* panels = new QHBoxLayout;
  panels->addLayout(left);
  panels->addLayout(right, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(FGenerate);
  bottom->addStretch();
  bottom->addWidget(FInsert);
  auto* layout = new QVBoxLayout(this);
  // The texts of every language fit: the dialog grows to them.
  layout->setSizeConstraint(QLayout::SetMinimumSize);
  layout->addLayout(panels, 1);
  layout->addLayout(bottom);

  LoadControls();
  // Runs after the layout is made, because it also activates the layout to fit the new texts.
  SetTexts();
}

// Copies the settings into the controls. FLoading holds back the handlers meanwhile: CheckBoxClick
// copies all eight boxes at once, so the first toggle would otherwise store the states of boxes
// not yet set.
void TPassGen::LoadControls() {
  FLoading = true;
  const bool values[8] = {FSettings.PassGenUpperCase, FSettings.PassGenLowerCase,   FSettings.PassGenNumerals,
                          FSettings.PassGenSpecial,   FSettings.PassGenOther,       FSettings.PassGenPronounceable,
                          FSettings.PassGenNoDoubles, FSettings.PassGenToClipboard};
  for (int i = 0; i < 8; ++i) FChecks[i]->setChecked(values[i]);
  FOtherSet->setText(QString::fromStdString(FSettings.PassGenOtherSet));
  FOtherSet->setEnabled(FSettings.PassGenOther);
  // The box clamps to 99, but with FLoading set the stored number stays as it is until the user
  // changes the box.
  FLength->setValue(FSettings.PassGenLength);
  FLoading = false;
}

void TPassGen::SetTexts() {
  auto text = [this](const TBuiltInText& T) { return QString::fromStdString(DialogText(FLanguages, T)); };
  setWindowTitle(text(kCaption));
  FResultsLabel->setText(text(kResults));
  FParametersLabel->setText(text(kParameters));
  FGenerate->setText(text(kGenerate));
  FInsert->setText(text(kInsert));
  for (int i = 0; i < 8; ++i) FChecks[i]->setText(text(kChecks[i]));
  FLengthLabel->setText(text(kLength));
  // Makes the minimum size follow the new texts at once instead of at the next layout pass.
  if (layout()) layout()->activate();
}

// One handler serves all eight boxes: it stores every state without asking which box was toggled,
// so the pointers must keep the order of FChecks.
void TPassGen::CheckBoxClick() {
  if (FLoading) return;
  bool* targets[8] = {&FSettings.PassGenUpperCase, &FSettings.PassGenLowerCase,   &FSettings.PassGenNumerals,
                      &FSettings.PassGenSpecial,   &FSettings.PassGenOther,       &FSettings.PassGenPronounceable,
                      &FSettings.PassGenNoDoubles, &FSettings.PassGenToClipboard};
  for (int i = 0; i < 8; ++i) *targets[i] = FChecks[i]->isChecked();
  // Only the editing is switched off; the own characters stay in the edit and in the settings for
  // when the class is chosen again.
  FOtherSet->setEnabled(FSettings.PassGenOther);
}

// Only stores the menu and the handler; the items appear with the next successful Generate. A null
// Menu leaves the filling off.
void TPassGen::SetPassPopupMenu(QMenu* Menu, std::function<void(QAction*)> OnItemClick) {
  FPassMenu = Menu;
  FOnItemClick = std::move(OnItemClick);
}

// Replaces the whole list with a new batch. When no class offers a character the list stays empty,
// and the menu is not refilled.
void TPassGen::SpTBXButton1Click() {
  FList->clear();
  const std::vector<std::u32string> passwords = FGenerator.Generate(TPassGenRules::FromSettings(FSettings));
  if (passwords.empty()) return;
  for (const std::u32string& p : passwords) FList->addItem(QString::fromStdU32String(p));
  // Also selects the first password, so Insert or Enter in the list can follow without a click.
  FList->setCurrentRow(0);
  FillPassPopupMenu();
}

// Mirrors the list into the submenu, one action per password, in the same order.
void TPassGen::FillPassPopupMenu() {
  if (!FPassMenu) return;
  // Deletes the earlier actions, since they are owned by the menu.
  FPassMenu->clear();
  for (int i = 0; i < FList->count(); ++i) {
    const QString password = FList->item(i)->text();
    // The caption shows every "&" of the password; the item inserts its data.
    QString caption = password;
    // A single "&" in a menu caption marks a shortcut key. The password "a&b" gets the caption
    // "a&&b", which shows as "a&b", while the data keeps the plain text.
    caption.replace('&', QStringLiteral("&&"));
    auto* item = new QAction(caption, FPassMenu);
    item->setData(password);
    // Tags count up from 101 in list order, so a batch of 14 passwords has 101 to 114.
    item->setProperty("Tag", kFirstItemTag + i);
    item->setEnabled(true);
    // The handler is looked up at the click, so one set later also serves items already in the
    // menu. With the dialog as context, the connection ends when the dialog is destroyed.
    connect(item, &QAction::triggered, this, [this, item] {
      if (FOnItemClick) FOnItemClick(item);
    });
    FPassMenu->addAction(item);
  }
}

QStringList TPassGen::Passwords() const {
  QStringList list;
  for (int i = 0; i < FList->count(); ++i) list << FList->item(i)->text();
  return list;
}

// Inserts the selected passwords in list order, whatever order they were selected in. For "ab" and
// "cd", OnInsertText gets "ab", the separator and "cd" in three calls, while the clipboard gets
// the joined text once. With nothing selected nothing is inserted and the dialog still closes.
void TPassGen::SpTBXButton2Click() {
  QString collected;
  bool first = true;
  for (int i = 0; i < FList->count(); ++i) {
    if (!FList->item(i)->isSelected()) continue;
    // The separator goes before each password but the first, so none trails the last.
    if (!first) {
      collected += kSeparator;
      if (OnInsertText) OnInsertText(kSeparator);
    }
    first = false;
    const QString password = FList->item(i)->text();
    collected += password;
    if (OnInsertText) OnInsertText(password);
  }
  if (FSettings.PassGenToClipboard && OnSetClipboard) OnSetClipboard(collected);
  accept();
}

// Takes the current item alone, even when several are selected. An empty list has no current item,
// and the dialog then stays open.
void TPassGen::SpTBXListBox1DblClick() {
  QListWidgetItem* current = FList->currentItem();
  if (!current) return;
  InsertAndClose(current->text());
}

// Ends as the Insert button does, but for a single text: insert, copy if the setting asks for it,
// then close as accepted.
void TPassGen::InsertAndClose(const QString& Text) {
  if (OnInsertText) OnInsertText(Text);
  if (FSettings.PassGenToClipboard && OnSetClipboard) OnSetClipboard(Text);
  accept();
}

// The texts are set again at every show, so a language changed since the last one takes effect.
// The focus goes to Generate, ready for the keyboard.
void TPassGen::showEvent(QShowEvent* Event) {
  SetTexts();
  QDialog::showEvent(Event);
  FGenerate->setFocus();
}

void TPassGen::keyPressEvent(QKeyEvent* Event) {
  // Esc closes the dialog wherever the focus is.
  if (Event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  QDialog::keyPressEvent(Event);
}

// Gives Enter a second meaning inside the list: it inserts the current password, as a double click
// does.
bool TPassGen::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FList && Event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(Event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      SpTBXListBox1DblClick();
      // The key is consumed even when there was no current item; passed on, it could reach the
      // default button and replace the list with new passwords.
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

}  // namespace qbx
