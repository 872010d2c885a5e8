// ChmForm: the CHM Parameters dialog's make-up, texts and keys.
#include "app/shell/ChmForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/shell/ChmLanguages.h"
#include "app/shell/DialogButtons.h"
#include "app/shell/Languages.h"
#include "app/shell/Settings.h"

namespace qbx {
namespace {

// The dialog's texts under keys 15001 to 15021 of a language file.
constexpr TBuiltInText kTexts[] = {
    {15001, "CHM Parameters", "Параметры CHM"},
    {15002, "Ok", "Ok"},
    {15003, "Cancel", "Отмена"},
    {15004, " window ", " окно "},
    {15005, " buttons ", " кнопки "},
    {15006, " icons ", " иконки "},
    {15007, "Language:", "Язык:"},
    {15008, "Menu", "Меню"},
    {15009, "Toolbar", "Инструменты"},
    {15010, "Captions", "Подписи"},
    {15011, "Always on Top", "Всегда впереди"},
    {15012, "Maximized", "Развёрнутое"},
    {15013, "Remember", "Запоминать"},
    {15014, "Hide/Show", "Скрыть/показать"},
    {15015, "Back", "Назад"},
    {15016, "Forward", "Вперёд"},
    {15017, "Stop", "Остановить"},
    {15018, "Refresh", "Обновить"},
    {15019, "Home", "Домой"},
    {15020, "Print", "Печать"},
    {15021, "Options", "Параметры"},
};
// The rows of the three group captions, which take a blank on each side of
// a language file's text.
constexpr size_t kGroupRows[] = {3, 4, 5};

// The check boxes' states at program start.
constexpr bool kChecked[14] = {false, true, true, false, false, true,  // window
                               true,  true, true, false, false, false, true, true};  // buttons
// The buttons of check boxes 7 to 14.
constexpr TChmButton kButtons[8] = {TChmButton::cbExpand,  TChmButton::cbBack, TChmButton::cbForward,
                                    TChmButton::cbStop,    TChmButton::cbRefresh, TChmButton::cbHome,
                                    TChmButton::cbPrint,   TChmButton::cbOptions};

// The two icon styles of the contents tree, 32 by 16: a closed and an open
// folder, or the viewer's book and page.
QPixmap IconStyle(bool Folders) {
  QPixmap p(32, 16);
  // A new pixmap's contents are undefined, so it must be filled before painting.
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setPen(QColor(64, 64, 64));
  if (Folders) {
    // An outline covers one pixel more than the width given, so the folders take columns 1 to 14
    // and 17 to 30, each within its own half of 16.
    for (int x : {1, 17}) {
      g.setBrush(QColor(240, 200, 80));
      g.drawRect(x, 4, 13, 10);
      g.drawRect(x, 2, 5, 2);
    }
  } else {
    g.setBrush(QColor(60, 90, 170));
    g.drawRect(2, 2, 10, 12);
    g.setBrush(Qt::white);
    g.drawRect(19, 1, 10, 14);
    for (int y = 4; y < 14; y += 3) g.drawLine(21, y, 27, y);
  }
  return p;
}

}  // namespace

// Builds the controls first and sets their texts after, since SetTexts touches nearly all of them.
// The saved language is not read here but each time the dialog is shown.
TChmFrm::TChmFrm(TSettings& Settings, const TLanguages& Languages, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      FSettings(Settings),
      FLanguages(Languages) {
  setObjectName("TChmFrm");
  setModal(true);
  FLabel1 = new QLabel(this);
  FLabel1->setObjectName("Label1");
  FCombo = new QComboBox(this);
  FCombo->setObjectName("ComboBox1");
  // The rows must stay in the order of ChmLanguage: the combo's index is used directly as the
  // language index, here and in the settings.
  for (int32_t i = 0; i < kChmLanguageCount; ++i) FCombo->addItem(QString::fromUtf8(ChmLanguage(i).Name));
  FCombo->setCurrentIndex(57);
  FLabel1->setBuddy(FCombo);
  for (int i = 0; i < 3; ++i) {
    FGroups[i] = new QGroupBox(this);
    FGroups[i]->setObjectName(QString("GroupBox%1").arg(i + 1));
  }
  auto* windowGrid = new QGridLayout(FGroups[0]);
  auto* buttonGrid = new QGridLayout(FGroups[1]);
  for (int i = 0; i < 14; ++i) {
    // The index ties four things together: the start state, the text, the button and the grid
    // cell. Boxes 0 to 5 go into the window group, 6 to 13 into the buttons group; index 9 lands
    // in row 1, column 1 of the second grid.
    FChecks[i] = new QCheckBox(FGroups[i < 6 ? 0 : 1]);
    FChecks[i]->setObjectName(QString("CheckBox%1").arg(i + 1));
    FChecks[i]->setChecked(kChecked[i]);
    if (i < 6)
      windowGrid->addWidget(FChecks[i], i / 2, i % 2);
    else
      buttonGrid->addWidget(FChecks[i], (i - 6) / 2, (i - 6) % 2);
  }
  // Both radio buttons have the same parent, which makes Qt keep them exclusive; FolderImages can
  // therefore ask the first one alone.
  FRadio1 = new QRadioButton(FGroups[2]);
  FRadio1->setObjectName("RadioButton1");
  FRadio1->setChecked(true);
  FRadio2 = new QRadioButton(FGroups[2]);
  FRadio2->setObjectName("RadioButton2");
  FImage1 = new QLabel(FGroups[2]);
  FImage1->setObjectName("Image1");
  FImage1->setPixmap(IconStyle(true));
  FImage2 = new QLabel(FGroups[2]);
  FImage2->setObjectName("Image2");
  FImage2->setPixmap(IconStyle(false));
  FImage1->installEventFilter(this);
  FImage2->installEventFilter(this);
  auto* icons = new QHBoxLayout(FGroups[2]);
  icons->addWidget(FRadio1);
  icons->addWidget(FImage1);
  icons->addSpacing(16);
  icons->addWidget(FRadio2);
  icons->addWidget(FImage2);
  icons->addStretch();

  const TDialogButtons buttons = MakeDialogButtons(this);
  FButton1 = buttons.Button1;
  FButton2 = buttons.Button2;
  connect(FButton1, &QPushButton::clicked, this, &QDialog::accept);

  auto* language = new QHBoxLayout;
  language->addWidget(FLabel1);
  language->addWidget(FCombo, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(language);
  for (QGroupBox* g : FGroups) layout->addWidget(g);
  layout->addLayout(buttons.Row);
  // A single border: the dialog keeps the size of its contents.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  SetTexts();
  // The form sees the keys first, whichever control has the focus.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

// With nothing selected the index is -1; row 0, "None" with id 0, is taken then, so the table is
// never read out of range.
uint32_t TChmFrm::LanguageId() const {
  const int index = FCombo->currentIndex();
  return ChmLanguage(index < 0 ? 0 : index).Id;
}

// Width, Height and PaneWidth keep the defaults of TChmWindowChoice, as the dialog has no controls
// for them. Button i belongs to check box 6 + i: index 12 gives cbPrint.
TChmWindowChoice TChmFrm::WindowChoice() const {
  TChmWindowChoice c;
  c.Menu = FChecks[0]->isChecked();
  c.Toolbar = FChecks[1]->isChecked();
  c.Captions = FChecks[2]->isChecked();
  c.OnTop = FChecks[3]->isChecked();
  c.Maximized = FChecks[4]->isChecked();
  c.Remember = FChecks[5]->isChecked();
  for (int i = 0; i < 8; ++i)
    if (FChecks[6 + i]->isChecked()) c.Buttons.Include(kButtons[i]);
  c.LanguageId = LanguageId();
  return c;
}

bool TChmFrm::FolderImages() const { return FRadio1->isChecked(); }

void TChmFrm::SetTexts() {
  QString texts[std::size(kTexts)];
  for (size_t i = 0; i < std::size(kTexts); ++i) {
    texts[i] = QString::fromStdString(DialogText(FLanguages, kTexts[i]));
    // The built-in captions already carry their blanks, as in " window ", so adding them for every
    // language would double them.
    if (FLanguages.UILanguage == LangFile)
      for (size_t row : kGroupRows)
        if (row == i) texts[i] = " " + texts[i] + " ";
  }
  setWindowTitle(texts[0]);
  FButton1->setText(texts[1]);
  FButton2->setText(texts[2]);
  for (int i = 0; i < 3; ++i) FGroups[i]->setTitle(texts[3 + i]);
  FLabel1->setText(texts[6]);
  // Text rows 7 to 20 follow the check boxes: index 0 takes "Menu" and index 13 "Options". A row
  // inserted into kTexts shifts every caption after it.
  for (int i = 0; i < 14; ++i) FChecks[i]->setText(texts[7 + i]);
}

// Runs at each showing, so a change of the interface language or of the setting since the last
// time is picked up. Row 0 is worded by the interface language; the other rows keep their fixed
// names.
void TChmFrm::showEvent(QShowEvent* Event) {
  SetTexts();
  FCombo->setItemText(0, QString::fromStdString(FLanguages.Text(TxtNone)));
  const int32_t index = FSettings.CHMDefaultLang;
  // A saved index outside the list selects nothing; LanguageId then answers as for "None".
  FCombo->setCurrentIndex(index >= 0 && index < kChmLanguageCount ? index : -1);
  QDialog::showEvent(Event);
}

// Accepting and rejecting both end here, so the chosen language is remembered even after Cancel or
// Escape. An empty selection is stored as -1, which showEvent turns into no selection again.
void TChmFrm::done(int Result) {
  FSettings.CHMDefaultLang = FCombo->currentIndex();
  QDialog::done(Result);
}

// A press on a picture acts as a click on its radio button, because a QLabel has no click of its
// own. Returning true ends the event here; the rest goes on to the base class.
bool TChmFrm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::MouseButtonPress) {
    if (Watched == FImage1) {
      FRadio1->click();
      return true;
    }
    if (Watched == FImage2) {
      FRadio2->click();
      return true;
    }
  }
  if (Event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(Event)->key();
    if (key == Qt::Key_Escape) {
      reject();
      return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Enter confirms whichever control has the focus, even the second button, because the filter
      // takes the key before the control sees it.
      FButton1->click();
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

}  // namespace qbx
