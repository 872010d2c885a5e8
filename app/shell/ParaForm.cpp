// ParaForm: the paragraph dialog's controls and their texts.
#include "app/shell/ParaForm.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "app/shell/Languages.h"

namespace qbx {
namespace {

// English and Russian texts, in the editor actions' language; a language
// file has none of this dialog (Id 0).
constexpr TBuiltInText kTexts[] = {
    {0, "Paragraph", "Абзац"},
    {0, "Alignment:", "Выравнивание:"},
    {0, "Left", "По левому краю"},
    {0, "Right", "По правому краю"},
    {0, "Center", "По центру"},
    {0, "Justify", "По ширине"},
    {0, "Indents", "Отступы"},
    {0, "Left:", "Слева:"},
    {0, "Right:", "Справа:"},
    {0, "First line:", "Первая строка:"},
    {0, "Spacing", "Интервал"},
    {0, "Before:", "Перед:"},
    {0, "After:", "После:"},
    {0, "Line spacing:", "Междустрочный:"},
    {0, "OK", "OK"},
    {0, "Cancel", "Отмена"},
};

// The widest length a box takes, in pixels (a little over 10 inches).
constexpr double kMaxLengthPixels = 1000;

}  // namespace

// Builds the controls in the fixed index order the other methods rely on: lengths 0 to 4 are left,
// right, first line, before and after; label 0 belongs to the alignment, 1 to 3 to the indents, 4
// to 6 to the spacing. No captions are set here except through SetTexts at the end.
TParaForm::TParaForm(const TLanguages& Languages, QWidget* Parent) : QDialog(Parent), FLanguages(Languages) {
  setObjectName("ParaForm");
  auto* top = new QVBoxLayout(this);
  auto* alignRow = new QHBoxLayout;
  FLabels[0] = new QLabel(this);
  FAlignment = new QComboBox(this);
  FAlignment->setObjectName("AlignmentComboBox");
  // In the order of the alignment's numbers.
  for (int i = 0; i < 4; ++i) FAlignment->addItem(QString());
  alignRow->addWidget(FLabels[0]);
  alignRow->addWidget(FAlignment, 1);
  top->addLayout(alignRow);

  // Each box starts as a child of the dialog; adding it to a group's grid below hands it to that
  // group box. Range, decimals and suffix wait for Fill, since they depend on the unit.
  auto lengthBox = [this](const char* Name) {
    auto* box = new QDoubleSpinBox(this);
    box->setObjectName(Name);
    return box;
  };
  // The order must match the px arrays in Fill and Choice, which address the boxes by index alone.
  static constexpr const char* kNames[5] = {"LeftIndentEdit", "RightIndentEdit", "FirstIndentEdit", "SpaceBeforeEdit",
                                            "SpaceAfterEdit"};
  for (int i = 0; i < 5; ++i) FLengths[i] = lengthBox(kNames[i]);
  FIndents = new QGroupBox(this);
  auto* ig = new QGridLayout(FIndents);
  for (int i = 0; i < 3; ++i) {
    FLabels[1 + i] = new QLabel(FIndents);
    ig->addWidget(FLabels[1 + i], i, 0);
    ig->addWidget(FLengths[i], i, 1);
  }
  top->addWidget(FIndents);
  FSpacing = new QGroupBox(this);
  auto* sg = new QGridLayout(FSpacing);
  // The spacing rows continue both arrays: row 0 uses label 4 and length 3, row 1 uses label 5 and
  // length 4.
  for (int i = 0; i < 2; ++i) {
    FLabels[4 + i] = new QLabel(FSpacing);
    sg->addWidget(FLabels[4 + i], i, 0);
    sg->addWidget(FLengths[3 + i], i, 1);
  }
  FLabels[6] = new QLabel(FSpacing);
  FLineSpacing = new QSpinBox(FSpacing);
  FLineSpacing->setObjectName("LineSpacingEdit");
  // Choice clamps with the same 50 and 500 to tell whether the user changed the value, so the two
  // places must change together.
  FLineSpacing->setRange(50, 500);
  FLineSpacing->setSingleStep(10);
  FLineSpacing->setSuffix(" %");
  sg->addWidget(FLabels[6], 2, 0);
  sg->addWidget(FLineSpacing, 2, 1);
  top->addWidget(FSpacing);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  FOk = new QPushButton(this);
  FOk->setObjectName("OkButton");
  FOk->setDefault(true);
  FCancel = new QPushButton(this);
  FCancel->setObjectName("CancelButton");
  buttons->addWidget(FOk);
  buttons->addWidget(FCancel);
  top->addLayout(buttons);
  // The buttons only close the dialog with a result; the edited style is read through Choice.
  connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Comes last because it writes to every label, group and button, which must exist by then.
  SetTexts();
}

// Texts are taken by their position in kTexts, so a row added or moved there shifts the indexes
// here: 2 to 5 are the alignments, 7 to 9 the indent labels, 11 to 13 the spacing labels.
void TParaForm::SetTexts() {
  std::array<QString, std::size(kTexts)> t;
  for (size_t i = 0; i < std::size(kTexts); ++i) t[i] = QString::fromStdString(ActionDialogText(FLanguages, kTexts[i]));
  setWindowTitle(t[0]);
  FLabels[0]->setText(t[1]);
  // Renaming the entries in place keeps the selected alignment, which clearing and refilling the
  // list would lose.
  for (int i = 0; i < 4; ++i) FAlignment->setItemText(i, t[2 + static_cast<size_t>(i)]);
  FIndents->setTitle(t[6]);
  for (int i = 0; i < 3; ++i) FLabels[1 + i]->setText(t[7 + static_cast<size_t>(i)]);
  FSpacing->setTitle(t[10]);
  FLabels[4]->setText(t[11]);
  FLabels[5]->setText(t[12]);
  FLabels[6]->setText(t[13]);
  FOk->setText(t[14]);
  FCancel->setText(t[15]);
}

void TParaForm::showEvent(QShowEvent* Event) {
  SetTexts();
  QDialog::showEvent(Event);
}

// Remembers the style and, for each length, what its box really shows, so that Choice can tell an
// edited length from one that was only rounded for display.
void TParaForm::Fill(const TParaStyle& Style, TMeasureUnit Unit) {
  FFilled = Style;
  FUnit = Unit;
  // The alignment's number serves directly as the row of the list; Choice casts the row back.
  FAlignment->setCurrentIndex(static_cast<int>(Style.Alignment));
  const int32_t px[5] = {Style.LeftIndent, Style.RightIndent, Style.FirstIndent, Style.SpaceBefore, Style.SpaceAfter};
  const double limit = PixelsToUnits(kMaxLengthPixels, Unit);
  for (int i = 0; i < 5; ++i) {
    QDoubleSpinBox* box = FLengths[i];
    box->setDecimals(UnitDecimals(Unit));
    box->setSingleStep(UnitStep(Unit));
    box->setSuffix(QString(" ") + UnitSuffix(Unit));
    // Only the first line may start left of the others.
    box->setRange(i == 2 ? -limit : 0, limit);
    // Decimals and range have to be set first, because setValue rounds to the one and clamps to
    // the other.
    box->setValue(PixelsToUnits(px[i], Unit));
    // Read back from the box, not taken from the conversion: with two decimals, 1.234 shows as
    // 1.23, and comparing with 1.234 would make an untouched box look edited.
    FShown[i] = box->value();
  }
  // The box clamps what it cannot show: a spacing of 600 appears as 500. Choice clamps the filled
  // 600 to 500 too, finds no change and returns 600.
  FLineSpacing->setValue(Style.LineSpacing);
}

// Starts from the filled style, so whatever the dialog has no control for passes through
// unchanged, and overwrites only the lengths whose boxes differ from FShown.
TParaStyle TParaForm::Choice() const {
  TParaStyle s = FFilled;
  // A combo box without a selection reports -1, which becomes the first alignment.
  s.Alignment = static_cast<TParaAlign>(std::max(FAlignment->currentIndex(), 0));
  int32_t* px[5] = {&s.LeftIndent, &s.RightIndent, &s.FirstIndent, &s.SpaceBefore, &s.SpaceAfter};
  for (int i = 0; i < 5; ++i)
    if (FLengths[i]->value() != FShown[i]) *px[i] = UnitsToPixels(FLengths[i]->value(), FUnit);
  // A line spacing outside the box's range keeps its value until changed.
  if (FLineSpacing->value() != std::clamp(FFilled.LineSpacing, 50, 500)) s.LineSpacing = FLineSpacing->value();
  return s;
}

}  // namespace qbx
