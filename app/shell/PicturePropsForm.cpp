// PicturePropsForm: the properties dialog of a picture.
#include "app/shell/PicturePropsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "app/shell/DialogButtons.h"
#include "app/shell/Languages.h"
#include "app/shell/LengthSpinBox.h"

namespace qbx {

namespace {

// Edits a copy of a picture's properties: Fill puts them into the controls and Choice reads them
// back over the kept copy, leaving the use of the result to the caller. The two size boxes drive
// each other through their change signals, and FFollowing stops the echo wherever the code sets a
// box itself. SetTexts runs on construction, filling and showing, which keeps the language and the
// own size label current.
constexpr int kMaxPictureSide = 10000;

// The texts, in the editor actions' language; a language file has none of
// this dialog (Id 0).
constexpr TBuiltInText kTexts[] = {
    {0, "Picture Properties", "Свойства рисунка"},
    {0, "&Width:", "&Ширина:"},
    {0, "&Height:", "&Высота:"},
    {0, "&Keep proportions", "&Сохранять пропорции"},
    {0, "&Original size", "&Исходный размер"},
    {0, "&Alignment:", "&Выравнивание:"},
    {0, "Left", "По левому краю"},
    {0, "Center", "По центру"},
    {0, "Right", "По правому краю"},
    {0, "Justify", "По ширине"},
    {0, "OK", "OK"},
    {0, "Cancel", "Отмена"},
};

}  // namespace

// Builds the controls without texts and calls SetTexts last, when each label and button it writes
// to exists. The dialog is the parent of the controls and deletes them with itself.
TPicturePropsForm::TPicturePropsForm(const TLanguages& Languages, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), FLanguages(Languages) {
  setObjectName("PicturePropsForm");
  setModal(true);
  FWidth = new TLengthSpinBox(this);
  FWidth->setObjectName("WidthEdit");
  FHeight = new TLengthSpinBox(this);
  FHeight->setObjectName("HeightEdit");
  // The range also holds for values set by code: a computed partner size below 1 becomes 1, one
  // above 10000 becomes 10000.
  for (TLengthSpinBox* box : {FWidth, FHeight}) box->setRange(1, kMaxPictureSide);
  FWidthLabel = new QLabel(this);
  // The buddy makes the & letter in the label's text move the focus to the box.
  FWidthLabel->setBuddy(FWidth);
  FHeightLabel = new QLabel(this);
  FHeightLabel->setBuddy(FHeight);
  FKeep = new QCheckBox(this);
  FKeep->setObjectName("KeepProportions");
  FKeep->setChecked(true);
  FOwnButton = new QPushButton(this);
  FOwnButton->setObjectName("OwnSizeButton");
  FOwnLabel = new QLabel(this);
  FOwnLabel->setObjectName("OwnSizeLabel");
  FAlign = new QComboBox(this);
  FAlign->setObjectName("AlignCombo");
  // Empty entries hold the four places; SetTexts only renames them, so a change of language keeps
  // the chosen one.
  for (int i = 0; i < 4; ++i) FAlign->addItem(QString());
  FAlignLabel = new QLabel(this);
  FAlignLabel->setBuddy(FAlign);
  const TDialogButtons buttons = MakeDialogButtons(this);
  FButton1 = buttons.Button1;
  FButton2 = buttons.Button2;
  // Connected after setRange, which may correct a box's value and would then run the handlers
  // before a picture is known.
  connect(FWidth, &QSpinBox::valueChanged, this, &TPicturePropsForm::WidthChanged);
  connect(FHeight, &QSpinBox::valueChanged, this, &TPicturePropsForm::HeightChanged);
  connect(FOwnButton, &QPushButton::clicked, this, &TPicturePropsForm::OwnSizeClick);
  connect(FButton1, &QPushButton::clicked, this, &QDialog::accept);
  auto* form = new QFormLayout;
  form->addRow(FWidthLabel, FWidth);
  form->addRow(FHeightLabel, FHeight);
  form->addRow(QString(), FKeep);
  auto* own = new QHBoxLayout;
  own->addWidget(FOwnButton);
  own->addWidget(FOwnLabel, 1);
  form->addRow(QString(), own);
  form->addRow(FAlignLabel, FAlign);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons.Row);
  // Ties the dialog to its layout's size, so it grows or shrinks with the texts of another
  // language.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  SetTexts();
}

void TPicturePropsForm::SetTexts() {
  auto t = [this](size_t I) { return QString::fromStdString(ActionDialogText(FLanguages, kTexts[I])); };
  setWindowTitle(t(0));
  FWidthLabel->setText(t(1));
  FHeightLabel->setText(t(2));
  FKeep->setText(t(3));
  FOwnButton->setText(t(4));
  FAlignLabel->setText(t(5));
  for (int i = 0; i < 4; ++i) FAlign->setItemText(i, t(6 + static_cast<size_t>(i)));
  FButton1->setText(t(10));
  FButton2->setText(t(11));
  // The picture's own size in the unit of the size boxes.
  const TMeasureUnit unit = FWidth->Unit();
  FOwnLabel->setText(FProps.OwnWidth > 0 ? QString("%1 x %2 %3")
                                               .arg(FormatLength(FProps.OwnWidth, unit),
                                                    FormatLength(FProps.OwnHeight, unit), UnitSuffix(unit))
                                         : QString());
}

void TPicturePropsForm::showEvent(QShowEvent* Event) {
  SetTexts();
  QDialog::showEvent(Event);
}

void TPicturePropsForm::Fill(const TPictureProps& Props, TMeasureUnit Unit) {
  FProps = Props;
  // Both sizes go in as they are. Without the flag the second setValue would recompute the first
  // box, and a picture stored out of proportion would change just by being opened.
  FFollowing = true;
  for (TLengthSpinBox* box : {FWidth, FHeight}) box->SetUnit(Unit);
  FWidth->setValue(Props.Width);
  FHeight->setValue(Props.Height);
  FFollowing = false;
  // The entries: left, center, right, justify.
  switch (Props.Align) {
    case TParaAlign::Left: FAlign->setCurrentIndex(0); break;
    case TParaAlign::Center: FAlign->setCurrentIndex(1); break;
    case TParaAlign::Right: FAlign->setCurrentIndex(2); break;
    case TParaAlign::Justify: FAlign->setCurrentIndex(3); break;
  }
  FOwnButton->setEnabled(Props.OwnWidth > 0 && Props.OwnHeight > 0);
  SetTexts();
}

TPictureProps TPicturePropsForm::Choice() const {
  // Starting from the filled copy carries the own size through unchanged.
  TPictureProps p = FProps;
  p.Width = FWidth->value();
  p.Height = FHeight->value();
  static constexpr TParaAlign kAligns[] = {TParaAlign::Left, TParaAlign::Center, TParaAlign::Right,
                                           TParaAlign::Justify};
  // The index is -1 when no entry is chosen, which counts as left.
  p.Align = kAligns[std::max(FAlign->currentIndex(), 0)];
  return p;
}

// A set FFollowing means that code changed the box. Answering it would compute the other size
// back, and rounding could alter the number just typed.
void TPicturePropsForm::WidthChanged(int Width) {
  if (FFollowing || !FKeep->isChecked()) return;
  FFollowing = true;
  FHeight->setValue(ProportionalHeight(FProps, Width));
  FFollowing = false;
}

// The mirror of WidthChanged: for a picture of 80 by 40, the height 10 sets the width to 20.
void TPicturePropsForm::HeightChanged(int Height) {
  if (FFollowing || !FKeep->isChecked()) return;
  FFollowing = true;
  FWidth->setValue(ProportionalWidth(FProps, Height));
  FFollowing = false;
}

// Sets both boxes under the flag, so neither own size is recomputed from the other, whether or not
// the proportions are kept. Fill enables the button only when both own sizes are above 0.
void TPicturePropsForm::OwnSizeClick() {
  FFollowing = true;
  FWidth->setValue(FProps.OwnWidth);
  FHeight->setValue(FProps.OwnHeight);
  FFollowing = false;
}

}  // namespace qbx
