// SortTableForm: the "Sort" dialog of the table's rows.
#include "app/shell/SortTableForm.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/shell/InsTableForm.h"
#include "app/shell/Languages.h"

namespace qbx {
namespace {

// The dialog's texts, in the editor actions' language; no language file
// gives them.
constexpr TBuiltInText kTexts[] = {
    {0, "Sort", "Сортировка"},
    {0, "Sort by column:", "Сортировать по столбцу:"},
    {0, " order ", " порядок "},
    {0, "Ascending", "По возрастанию"},
    {0, "Descending", "По убыванию"},
    {0, " compare ", " сравнивать "},
    {0, "As text", "Как текст"},
    {0, "As numbers", "Как числа"},
    {0, "Column %1", "Столбец %1"},
    {0, "Sort", "Сортировать"},
    {0, "Cancel", "Отмена"},
};

// The parent matters: Qt makes radio buttons with the same parent exclude each other, so each
// group box holds a choice of its own.
QRadioButton* Radio(QWidget* Parent, const char* Name) {
  auto* b = new QRadioButton(Parent);
  b->setObjectName(Name);
  return b;
}

}  // namespace

// Builds the widgets without texts and leaves those to SetTexts at the end, once all of them
// exist. The starting choices, ascending and as text, are set only here, so a later Fill leaves
// the user's last choice alone.
TSortTableDlg::TSortTableDlg(const TLanguages& Languages, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), FLanguages(Languages) {
  setObjectName("TSortTableDlg");
  setModal(true);
  FLabel1 = new QLabel(this);
  FLabel1->setObjectName("Label1");
  FComboBox1 = new QComboBox(this);
  FComboBox1->setObjectName("ComboBox1");
  FLabel1->setBuddy(FComboBox1);
  FGroup1 = new QGroupBox(this);
  FGroup1->setObjectName("GroupBox1");
  FRadioButton1 = Radio(FGroup1, "RadioButton1");
  FRadioButton1->setChecked(true);
  FRadioButton2 = Radio(FGroup1, "RadioButton2");
  auto* order = new QVBoxLayout(FGroup1);
  order->addWidget(FRadioButton1);
  order->addWidget(FRadioButton2);
  FGroup2 = new QGroupBox(this);
  FGroup2->setObjectName("GroupBox2");
  FRadioButton3 = Radio(FGroup2, "RadioButton3");
  FRadioButton3->setChecked(true);
  FRadioButton4 = Radio(FGroup2, "RadioButton4");
  auto* kind = new QVBoxLayout(FGroup2);
  kind->addWidget(FRadioButton3);
  kind->addWidget(FRadioButton4);
  auto* column = new QHBoxLayout;
  column->addWidget(FLabel1);
  column->addWidget(FComboBox1, 1);
  auto* groups = new QHBoxLayout;
  groups->addWidget(FGroup1);
  groups->addWidget(FGroup2);
  QLayout* buttons = TableDialogButtons(*this, FButton1, FButton2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(column);
  layout->addLayout(groups);
  layout->addLayout(buttons);
  // The dialog keeps to its size hint, so it grows or shrinks when a language change alters the
  // length of the texts.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  SetTexts();
}

// Texts are taken by their position in kTexts, so a row added or moved there has to be matched by
// the indexes here.
void TSortTableDlg::SetTexts() {
  QString t[std::size(kTexts)];
  for (size_t i = 0; i < std::size(kTexts); ++i) t[i] = QString::fromStdString(ActionDialogText(FLanguages, kTexts[i]));
  setWindowTitle(t[0]);
  FLabel1->setText(t[1]);
  FGroup1->setTitle(t[2]);
  FRadioButton1->setText(t[3]);
  FRadioButton2->setText(t[4]);
  FGroup2->setTitle(t[5]);
  FRadioButton3->setText(t[6]);
  FRadioButton4->setText(t[7]);
  // Column 3 with the heading "  Unit   price " becomes "Column 3 - Unit price": runs of white
  // space shrink to one space and at most 40 characters stay. An empty or absent heading leaves
  // the number alone.
  for (int i = 0; i < FComboBox1->count(); ++i) {
    QString entry = t[8].arg(i + 1);
    const QString heading = i < FHeadings.size() ? FHeadings[i].simplified().left(40) : QString();
    if (!heading.isEmpty()) entry += " - " + heading;
    FComboBox1->setItemText(i, entry);
  }
  FButton1->setText(t[9]);
  FButton2->setText(t[10]);
}

void TSortTableDlg::showEvent(QShowEvent* Event) {
  SetTexts();
  QDialog::showEvent(Event);
}

// Adds blank entries and lets SetTexts name them from FHeadings, which is kept so that a language
// change can name them again.
void TSortTableDlg::Fill(int32_t Cols, const QStringList& Headings, int32_t Col) {
  FHeadings = Headings;
  FComboBox1->clear();
  for (int32_t i = 0; i < std::max(Cols, 1); ++i) FComboBox1->addItem(QString());
  // The list has at least one entry, so the upper bound is never below 0, as std::clamp requires.
  // Cols 0 with Col 5 gives one entry, chosen at index 0.
  FComboBox1->setCurrentIndex(std::clamp(Col, 0, FComboBox1->count() - 1));
  SetTexts();
}

TSortOptions TSortTableDlg::Options() const {
  TSortOptions o;
  // A list not filled yet has the current index -1, which becomes column 0.
  o.Col = std::max(FComboBox1->currentIndex(), 0);
  o.Descending = FRadioButton2->isChecked();
  o.Numbers = FRadioButton4->isChecked();
  return o;
}

}  // namespace qbx
