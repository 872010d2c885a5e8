// LinePropsForm: the properties dialog of a horizontal line.
#include "app/shell/LinePropsForm.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

#include "app/shell/ColorButton.h"
#include "app/shell/DialogButtons.h"
#include "app/shell/Languages.h"
#include "app/shell/LengthSpinBox.h"

namespace qbx {

namespace {

// The dialog's texts, in the editor actions' language; no language file
// gives them.
enum : size_t { xTitle, xWidth, xStyle, xColor, xPlain, xRectangle, xThreeD, xDotted, xDashed, xMore, xOk, xCancel };
// Rows are looked up by the enum's values, so a row added or moved here must move in the enum too.
// The five style names must also stay together and in the order of TLineStyle, because SetTexts
// takes them as xPlain + i: i = 2 gives xThreeD, "3D".
constexpr TBuiltInText kTexts[] = {
    {0, "Line Properties", "Свойства линии"},
    {0, "&Thickness:", "&Толщина:"},
    {0, "&Style:", "&Стиль:"},
    {0, "&Color:", "&Цвет:"},
    {0, "Line", "Линия"},
    {0, "Rectangle", "Прямоугольник"},
    {0, "3D", "Объёмная"},
    {0, "Dotted", "Точечная"},
    {0, "Dashed", "Пунктирная"},
    {0, "More Colors...", "Другие цвета..."},
    {0, "OK", "OK"},
    {0, "Cancel", "Отмена"},
};
// The style list's entries, in the order of TLineStyle.
constexpr int kStyleCount = kLastLineStyle + 1;

}  // namespace

TLinePropsForm::TLinePropsForm(const TLanguages& Languages, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), FLanguages(Languages) {
  setObjectName("LinePropsForm");
  setModal(true);
  FWidth = new TLengthSpinBox(this);
  FWidth->setObjectName("WidthEdit");
  FWidth->setRange(1, kMaxLineWidth);
  FWidthLabel = new QLabel(this);
  FWidthLabel->setBuddy(FWidth);
  FStyle = new QComboBox(this);
  FStyle->setObjectName("StyleCombo");
  // The entries are added blank because SetTexts only renames entries by index; it can't add one
  // that isn't there yet.
  for (int i = 0; i < kStyleCount; ++i) FStyle->addItem(QString());
  FStyleLabel = new QLabel(this);
  FStyleLabel->setBuddy(FStyle);
  FColor = new TColorButton(this);
  FColor->setObjectName("LineColor");
  // A line is always drawn in a colour: there is no "none" to choose.
  FColor->NoneItem()->setVisible(false);
  FColorLabel = new QLabel(this);
  FColorLabel->setBuddy(FColor);
  const TDialogButtons buttons = MakeDialogButtons(this);
  FButton1 = buttons.Button1;
  FButton2 = buttons.Button2;
  connect(FButton1, &QPushButton::clicked, this, &QDialog::accept);
  auto* form = new QFormLayout;
  form->addRow(FWidthLabel, FWidth);
  form->addRow(FStyleLabel, FStyle);
  form->addRow(FColorLabel, FColor);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons.Row);
  // The dialog follows the layout's size hint, so it resizes itself when SetTexts puts in longer
  // or shorter texts.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  SetTexts();
}

void TLinePropsForm::SetChooseColor(const std::function<int32_t(int32_t)>& Choose) { FColor->ChooseColor = Choose; }

// Runs at the end of the constructor, when all the controls it writes to exist, and again at each
// showing, so a language changed between two showings is picked up.
void TLinePropsForm::SetTexts() {
  QString t[std::size(kTexts)];
  for (size_t i = 0; i < std::size(kTexts); ++i) t[i] = QString::fromStdString(ActionDialogText(FLanguages, kTexts[i]));
  setWindowTitle(t[xTitle]);
  FWidthLabel->setText(t[xWidth]);
  FStyleLabel->setText(t[xStyle]);
  FColorLabel->setText(t[xColor]);
  for (int i = 0; i < kStyleCount; ++i) FStyle->setItemText(i, t[xPlain + static_cast<size_t>(i)]);
  FColor->SetTexts(QString(), t[xMore]);
  FButton1->setText(t[xOk]);
  FButton2->setText(t[xCancel]);
}

void TLinePropsForm::showEvent(QShowEvent* Event) {
  SetTexts();
  QDialog::showEvent(Event);
}

// Props is kept whole in FProps, and Choice later starts from that copy, so whatever the controls
// don't set comes back unchanged.
void TLinePropsForm::Fill(const TLineProps& Props, TMeasureUnit Unit) {
  FProps = Props;
  FWidth->SetUnit(Unit);
  // A thickness outside the range is pulled to its nearest end: 0 shows as 1 pixel.
  FWidth->setValue(std::clamp(Props.Width, 1, kMaxLineWidth));
  const int style = static_cast<int>(Props.Style);
  // A style number past the list, such as 9 with five styles, falls back to entry 0, the plain
  // line.
  FStyle->setCurrentIndex(style < kStyleCount ? style : 0);
  FColor->SetColor(Props.Color);
}

TLineProps TLinePropsForm::Choice() const {
  TLineProps p = FProps;
  p.Width = FWidth->value();
  // The combo box gives -1 when nothing is selected; the clamp turns that into style 0.
  p.Style = static_cast<TLineStyle>(std::clamp(FStyle->currentIndex(), 0, kStyleCount - 1));
  // While the button holds no colour, the one given to Fill stays.
  if (FColor->Color()) p.Color = *FColor->Color();
  return p;
}

}  // namespace qbx
