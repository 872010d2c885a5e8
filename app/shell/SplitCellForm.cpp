// SplitCellForm: the "Split Cells" dialog.
#include "app/shell/SplitCellForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/shell/InsTableForm.h"
#include "app/shell/Languages.h"

namespace qbx {
namespace {

// The dialog's texts in the order of keys 19001 to 19011 of a language file.
constexpr TBuiltInText kTexts[] = {
    {19001, "Split Cells", "Разбиение ячеек"},
    {19002, " split to ", " разбить на "},
    {19003, "Specified number of rows and columns", "Указанное число строк и столбцов"},
    {19004, "Original cells", "Исходные ячейки"},
    {19005, "Number of columns:", "Число столбцов:"},
    {19006, "Number of rows:", "Число строк:"},
    {19007, "Merge before splitting", "Объединить перед разбиением"},
    {19008, "Split to original columns", "Разбить на исходные столбцы"},
    {19009, "Split to original rows", "Разбить на исходные строки"},
    {19010, "Split", "Разбить"},
    {19011, "Cancel", "Отмена"},
};

// The spin box itself holds the value to 1 to 100, so Choice() hands the numbers on without
// checking them.
QSpinBox* Spin(QWidget* Parent, const char* Name) {
  auto* s = new QSpinBox(Parent);
  s->setObjectName(Name);
  s->setRange(1, 100);
  s->setValue(2);
  return s;
}

}  // namespace

// Languages is kept by reference and read again at each showing, so it has to outlive the dialog.
TSplitCells::TSplitCells(const TLanguages& Languages, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), FLanguages(Languages) {
  setObjectName("TSplitCells");
  setModal(true);
  FGroup1 = new QGroupBox(this);
  FGroup1->setObjectName("GroupBox1");
  FRadioButton1 = new QRadioButton(FGroup1);
  FRadioButton1->setObjectName("RadioButton1");
  // Set before the toggled signals are connected, so this does not reach ModeClick(); the
  // constructor calls it once everything is made. The two buttons exclude each other because they
  // share the parent FGroup1.
  FRadioButton1->setChecked(true);
  FRadioButton2 = new QRadioButton(FGroup1);
  FRadioButton2->setObjectName("RadioButton2");
  FLabel1 = new QLabel(FGroup1);
  FLabel1->setObjectName("Label1");
  FSpinEdit1 = Spin(FGroup1, "SpinEdit1");
  FLabel2 = new QLabel(FGroup1);
  FLabel2->setObjectName("Label2");
  FSpinEdit2 = Spin(FGroup1, "SpinEdit2");
  FToolbar1 = TableNumberButtons(FGroup1, "SizeButtons1", FSpinEdit1);
  FToolbar2 = TableNumberButtons(FGroup1, "SizeButtons2", FSpinEdit2);
  FCheckBox1 = new QCheckBox(FGroup1);
  FCheckBox1->setObjectName("CheckBox1");
  FCheckBox2 = new QCheckBox(FGroup1);
  FCheckBox2->setObjectName("CheckBox2");
  FCheckBox3 = new QCheckBox(FGroup1);
  FCheckBox3->setObjectName("CheckBox3");
  // Both modes lie in one grid, rows 1 to 3 for the first and 5 to 6 for the second; hidden
  // controls take no room.
  auto* grid = new QGridLayout(FGroup1);
  grid->addWidget(FRadioButton1, 0, 0, 1, 3);
  grid->addWidget(FLabel1, 1, 0);
  grid->addWidget(FSpinEdit1, 1, 1);
  grid->addWidget(FToolbar1, 1, 2);
  grid->addWidget(FLabel2, 2, 0);
  grid->addWidget(FSpinEdit2, 2, 1);
  grid->addWidget(FToolbar2, 2, 2);
  grid->addWidget(FCheckBox1, 3, 0, 1, 3);
  grid->addWidget(FRadioButton2, 4, 0, 1, 3);
  grid->addWidget(FCheckBox2, 5, 0, 1, 3);
  grid->addWidget(FCheckBox3, 6, 0, 1, 3);
  for (QRadioButton* b : {FRadioButton1, FRadioButton2})
    connect(b, &QRadioButton::toggled, this, [this] { ModeClick(); });

  // Makes the two buttons, so it has to come before SetTexts(), which writes on them.
  QLayout* buttons = TableDialogButtons(*this, FButton1, FButton2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FGroup1);
  layout->addLayout(buttons);
  // Ties the dialog to its size hint, so it grows or shrinks when ModeClick() swaps the controls.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  ModeClick();
  SetTexts();
}

// Hides controls without resetting them, so a box checked in one mode stays checked in the other.
// A switch toggles both radio buttons and calls this twice, with the same result.
void TSplitCells::ModeClick() {
  const bool specified = FRadioButton1->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{FLabel1, FLabel2, FSpinEdit1, FSpinEdit2, FToolbar1, FToolbar2,
                                                    FCheckBox1})
    w->setVisible(specified);
  FCheckBox2->setVisible(!specified);
  FCheckBox3->setVisible(!specified);
}

// Back to the first mode before the second may be disabled, so a disabled choice is never left
// selected. With rows possible and columns not, RadioButton2 and CheckBox3 are enabled and
// CheckBox2 is not. Numbers and check marks stay from the last use.
void TSplitCells::Prepare(bool CanSplitToOrigRows, bool CanSplitToOrigCols) {
  FRadioButton1->setChecked(true);
  FRadioButton2->setEnabled(CanSplitToOrigRows || CanSplitToOrigCols);
  FCheckBox2->setEnabled(CanSplitToOrigCols);
  FCheckBox3->setEnabled(CanSplitToOrigRows);
  // Needed when RadioButton1 was already checked, as no signal comes then.
  ModeClick();
}

bool TSplitCells::Specified() const { return FRadioButton1->isChecked(); }

// Fills in both modes' values whatever the mode; Specified() tells which of them count.
TSplitChoice TSplitCells::Choice() const {
  TSplitChoice c;
  c.Cols = FSpinEdit1->value();
  c.Rows = FSpinEdit2->value();
  c.MergeFirst = FCheckBox1->isChecked();
  // A mark left from an earlier use counts as no when Prepare() has since disabled the box.
  c.ToOrigCols = FCheckBox2->isChecked() && FCheckBox2->isEnabled();
  c.ToOrigRows = FCheckBox3->isChecked() && FCheckBox3->isEnabled();
  return c;
}

void TSplitCells::SetTexts() {
  QString t[std::size(kTexts)];
  for (size_t i = 0; i < std::size(kTexts); ++i) t[i] = QString::fromStdString(DialogText(FLanguages, kTexts[i]));
  // The built-in title has a space on either side; one from a language file is given the same
  // here.
  if (FLanguages.UILanguage == LangFile) t[1] = " " + t[1] + " ";
  setWindowTitle(t[0]);
  FGroup1->setTitle(t[1]);
  FRadioButton1->setText(t[2]);
  FRadioButton2->setText(t[3]);
  FLabel1->setText(t[4]);
  FLabel2->setText(t[5]);
  FCheckBox1->setText(t[6]);
  FCheckBox2->setText(t[7]);
  FCheckBox3->setText(t[8]);
  FButton1->setText(t[9]);
  FButton2->setText(t[10]);
}

void TSplitCells::showEvent(QShowEvent* Event) {
  // Taken anew at each showing, so a language changed since the last one takes effect.
  SetTexts();
  QDialog::showEvent(Event);
}

}  // namespace qbx
