// InsTableForm: the "Insert Table" dialog.
#include "app/shell/InsTableForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/editing/NoteDocument.h"
#include "app/shell/Languages.h"
#include "app/shell/LengthSpinBox.h"

namespace qbx {
namespace {

// The dialog's texts in the order of keys 18001 to 18014 of a language file.
constexpr TBuiltInText kTexts[] = {
    {18001, "Insert Table", "Вставка таблицы"},
    {18002, " table size ", " размер таблицы "},
    {18003, " table layout ", " ширина таблицы "},
    {18004, " defaults ", " по умолчанию "},
    {18005, "Number of columns:", "Число столбцов:"},
    {18006, "Number of rows:", "Число строк:"},
    {18007, "Autosize", "Автоматически"},
    {18008, "Fit window", "По ширине окна"},
    {18009, "Custom:", "Указанная:"},
    {18010, "Remember dimensions for new tables", "Запомнить размер для новых таблиц"},
    {18011, "percent", "процентов"},
    {18012, "pixels", "точек"},
    {18013, "Insert", "Вставить"},
    {18014, "Cancel", "Отмена"},
};

}  // namespace

// Parent owns the returned widget and, through it, the buttons. Spin must outlive neither: it is
// the context object of each connection, so Qt drops the connections when it is destroyed.
QWidget* TableNumberButtons(QWidget* Parent, const char* Name, QSpinBox* Spin) {
  auto* bar = new QWidget(Parent);
  bar->setObjectName(Name);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(1);
  for (int n = 1; n <= 6; ++n) {
    auto* b = new QToolButton(bar);
    b->setText(QString::number(n));
    b->setObjectName(QString("%1_%2").arg(Name).arg(n));
    // n is captured by value, since the loop variable is gone by the time a button is clicked.
    QObject::connect(b, &QToolButton::clicked, Spin, [Spin, n] { Spin->setValue(n); });
    row->addWidget(b);
  }
  return bar;
}

// The buttons come back without text through the two references, for the caller to label in its
// language. The returned layout has no parent yet, so the caller must add it to the dialog's
// layout, which then owns it.
QLayout* TableDialogButtons(QDialog& Dialog, QPushButton*& Button1, QPushButton*& Button2) {
  Button1 = new QPushButton(&Dialog);
  Button1->setObjectName("Button1");
  Button1->setDefault(true);
  Button2 = new QPushButton(&Dialog);
  Button2->setObjectName("Button2");
  QObject::connect(Button1, &QPushButton::clicked, &Dialog, &QDialog::accept);
  QObject::connect(Button2, &QPushButton::clicked, &Dialog, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(Button1);
  row->addWidget(Button2);
  return row;
}

TInsTable::TInsTable(const TLanguages& Languages, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), FLanguages(Languages) {
  setObjectName("TInsTable");
  setModal(true);
  FGroup1 = new QGroupBox(this);
  FGroup1->setObjectName("GroupBox1");
  FLabel1 = new QLabel(FGroup1);
  FLabel1->setObjectName("Label1");
  FSpinEdit1 = new QSpinBox(FGroup1);
  FSpinEdit1->setObjectName("SpinEdit1");
  FSpinEdit1->setRange(1, 100);
  FSpinEdit1->setValue(2);
  FLabel2 = new QLabel(FGroup1);
  FLabel2->setObjectName("Label2");
  FSpinEdit2 = new QSpinBox(FGroup1);
  FSpinEdit2->setObjectName("SpinEdit2");
  FSpinEdit2->setRange(1, 100);
  FSpinEdit2->setValue(2);
  FLabel1->setBuddy(FSpinEdit1);
  FLabel2->setBuddy(FSpinEdit2);
  auto* size = new QGridLayout(FGroup1);
  size->addWidget(FLabel1, 0, 0);
  size->addWidget(FSpinEdit1, 0, 1);
  size->addWidget(TableNumberButtons(FGroup1, "SizeButtons1", FSpinEdit1), 0, 2);
  size->addWidget(FLabel2, 1, 0);
  size->addWidget(FSpinEdit2, 1, 1);
  size->addWidget(TableNumberButtons(FGroup1, "SizeButtons2", FSpinEdit2), 1, 2);

  FGroup2 = new QGroupBox(this);
  FGroup2->setObjectName("GroupBox2");
  FRadioButton1 = new QRadioButton(FGroup2);
  FRadioButton1->setObjectName("RadioButton1");
  FRadioButton1->setChecked(true);
  FRadioButton2 = new QRadioButton(FGroup2);
  FRadioButton2->setObjectName("RadioButton2");
  FRadioButton3 = new QRadioButton(FGroup2);
  FRadioButton3->setObjectName("RadioButton3");
  FSpinEdit3 = new TLengthSpinBox(FGroup2);
  FSpinEdit3->setObjectName("SpinEdit3");
  FSpinEdit3->setRange(1, 3000);
  FSpinEdit3->setValue(100);
  FComboBox1 = new QComboBox(FGroup2);
  FComboBox1->setObjectName("ComboBox1");
  // Two empty entries fix the meaning of the indexes, 0 percent and 1 pixels or the unit; SetTexts
  // names them later. They are added before the connection, so the move from index -1 to 0 does
  // not call UnitClick.
  FComboBox1->addItems({QString(), QString()});
  connect(FComboBox1, &QComboBox::currentIndexChanged, this, [this] { UnitClick(); });
  auto* layout2 = new QGridLayout(FGroup2);
  layout2->addWidget(FRadioButton1, 0, 0, 1, 3);
  layout2->addWidget(FRadioButton2, 1, 0, 1, 3);
  layout2->addWidget(FRadioButton3, 2, 0);
  layout2->addWidget(FSpinEdit3, 2, 1);
  layout2->addWidget(FComboBox1, 2, 2);
  // Changing the choice toggles two buttons and so runs LayoutClick twice, which is harmless
  // because it only reads the state of the third.
  for (QRadioButton* b : {FRadioButton1, FRadioButton2, FRadioButton3})
    connect(b, &QRadioButton::toggled, this, [this] { LayoutClick(); });
  // The initial state was set before the signals were connected, so both handlers run once by
  // hand.
  UnitClick();
  LayoutClick();

  FGroup3 = new QGroupBox(this);
  FGroup3->setObjectName("GroupBox3");
  FCheckBox1 = new QCheckBox(FGroup3);
  FCheckBox1->setObjectName("CheckBox1");
  (new QVBoxLayout(FGroup3))->addWidget(FCheckBox1);

  QLayout* buttons = TableDialogButtons(*this, FButton1, FButton2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FGroup1);
  layout->addWidget(FGroup2);
  layout->addWidget(FGroup3);
  layout->addLayout(buttons);
  // The dialog follows its size hint, so it grows or shrinks when another language brings longer
  // or shorter texts.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // Last, because it writes to controls of all three groups and to both buttons, which must exist
  // by now.
  SetTexts();
}

void TInsTable::LayoutClick() {
  const bool custom = FRadioButton3->isChecked();
  FSpinEdit3->setEnabled(custom);
  FComboBox1->setEnabled(custom);
}

void TInsTable::UnitClick() {
  // Percent is a bare number; a width in pixels shows in the unit.
  if (FComboBox1->currentIndex() == 0) FSpinEdit3->SetPlain(true);
  else FSpinEdit3->SetUnit(FUnit);
}

// The positions in kTexts decide which control gets which text, so an entry moved or inserted
// there needs the same change here.
void TInsTable::SetTexts() {
  QString t[std::size(kTexts)];
  for (size_t i = 0; i < std::size(kTexts); ++i) t[i] = QString::fromStdString(DialogText(FLanguages, kTexts[i]));
  // The built-in group titles carry a blank on each side; texts from a language file get theirs
  // here.
  if (FLanguages.UILanguage == LangFile)
    for (size_t i : {1, 2, 3}) t[i] = " " + t[i] + " ";
  setWindowTitle(t[0]);
  FGroup1->setTitle(t[1]);
  FGroup2->setTitle(t[2]);
  FGroup3->setTitle(t[3]);
  FLabel1->setText(t[4]);
  FLabel2->setText(t[5]);
  FRadioButton1->setText(t[6]);
  FRadioButton2->setText(t[7]);
  FRadioButton3->setText(t[8]);
  FCheckBox1->setText(t[9]);
  // The unit list in the language, keeping its entry.
  const int unit = std::max(FComboBox1->currentIndex(), 0);
  FComboBox1->setItemText(0, t[10]);
  // Only pixels has a text of its own in kTexts; another unit takes its name from LengthUnitName.
  FComboBox1->setItemText(1, FUnit == TMeasureUnit::Pixels ? t[11] : LengthUnitName(FLanguages, FUnit));
  FComboBox1->setCurrentIndex(unit);
  FButton1->setText(t[12]);
  FButton2->setText(t[13]);
}

// A language changed while the dialog was hidden is picked up before it appears.
void TInsTable::showEvent(QShowEvent* Event) {
  SetTexts();
  QDialog::showEvent(Event);
}

// The unit is stored first, because changing the combo box's index below runs UnitClick, which
// reads it.
void TInsTable::Fill(int32_t Cols, int32_t Rows, int32_t Layout, int32_t Width, TMeasureUnit Unit) {
  FUnit = Unit;
  // The spin boxes limit both numbers to 1 to 100, so 0 columns becomes 1 and 250 becomes 100.
  FSpinEdit1->setValue(Cols);
  FSpinEdit2->setValue(Rows);
  (Layout == 2 ? FRadioButton2 : Layout == 3 ? FRadioButton3 : FRadioButton1)->setChecked(true);
  // The sign chooses the unit: -50 selects percent and 400 selects pixels. The number itself is
  // set without its sign on the next line.
  FComboBox1->setCurrentIndex(Width >= 0 ? 1 : 0);
  // The value is widened before the sign is removed, because the lowest int32_t has no positive
  // counterpart in 32 bits. The limit of 3000 then makes the cast back to int lossless.
  FSpinEdit3->setValue(static_cast<int>(std::min<int64_t>(std::llabs(int64_t{Width}), 3000)));
  // The signals fire only on a real change. If the index stays at 1 but the unit is new, only this
  // call brings it to the spin box.
  UnitClick();
  LayoutClick();
  // The name of the second combo box entry depends on FUnit, so the texts are renewed as well.
  SetTexts();
}

TInsTableChoice TInsTable::Choice() const {
  TInsTableChoice c;
  c.Cols = FSpinEdit1->value();
  c.Rows = FSpinEdit2->value();
  c.Remember = FCheckBox1->isChecked();
  if (FRadioButton2->isChecked()) {
    c.WidthCode = kFullWidthCode;
    c.Layout = 2;
  } else if (FRadioButton3->isChecked()) {
    // 50 in percent gives -50, and 400 in pixels gives 400.
    c.WidthCode = FComboBox1->currentIndex() == 0 ? -FSpinEdit3->value() : FSpinEdit3->value();
    c.Layout = 3;
  } else {
    c.WidthCode = 0;
    c.Layout = 1;
  }
  // Only percent can fall below the limit: 250 percent gives -250 here and is raised to the code
  // for full width. Pixel widths are positive and pass unchanged.
  c.WidthCode = std::max(c.WidthCode, kFullWidthCode);
  return c;
}

}  // namespace qbx
