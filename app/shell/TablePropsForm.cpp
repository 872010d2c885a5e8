// TablePropsForm: the "Table Properties" dialog.
#include "app/shell/TablePropsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

#include "app/shell/ColorButton.h"
#include "app/shell/InsTableForm.h"
#include "app/shell/Languages.h"
#include "app/shell/LengthSpinBox.h"
#include "app/shell/Settings.h"

namespace qbx {
namespace {

// The dialog's texts, in the editor actions' language; no language file
// gives them.
enum : size_t {
  // These are positions in kTexts, so both lists must keep the same order and length. SetTexts
  // reaches two runs by adding an index, so their members must stay adjacent: xDefault to xBottom
  // follow the alignment combo's items (xDefault + 2 is xMiddle), and xLeftSide to xBottomSide
  // follow kSides.
  xTitle, xTablePage, xCellsPage, xWidth, xAuto, xCustom, xPercent, xBorders, xBorderWidth,
  xBorderColor, xCellBorder, xSpacingGroup, xPadding, xSpacing, xTableColor, xHeading, xCellColor, xVAlign,
  xDefault, xTop, xMiddle, xBottom, xSides, xLeftSide, xTopSide, xRightSide, xBottomSide, xColWidth, xNone,
  xMore, xOk, xCancel,
};
// Equal English texts cannot share an entry, as their Russian may differ: "Top" is one text as an
// alignment and another as a border side.
constexpr TBuiltInText kTexts[] = {
    {0, "Table Properties", "Свойства таблицы"},
    {0, "Table", "Таблица"},
    {0, "Cells", "Ячейки"},
    {0, " width ", " ширина "},
    {0, "Autosize", "Автоматически"},
    {0, "Custom:", "Указанная:"},
    {0, "percent", "процентов"},
    {0, " borders ", " рамки "},
    {0, "Border width:", "Толщина рамки:"},
    {0, "Border color:", "Цвет рамки:"},
    {0, "Cell border width:", "Толщина рамки ячеек:"},
    {0, " spacing ", " отступы "},
    {0, "Cell padding:", "Поля ячеек:"},
    {0, "Cell spacing:", "Интервал между ячейками:"},
    {0, "Background color:", "Цвет фона:"},
    {0, "Heading rows:", "Строк заголовка:"},
    {0, "Background color:", "Цвет фона:"},
    {0, "Vertical alignment:", "Вертикальное выравнивание:"},
    {0, "Default", "По умолчанию"},
    {0, "Top", "По верхнему краю"},
    {0, "Middle", "По центру"},
    {0, "Bottom", "По нижнему краю"},
    {0, " borders ", " рамки "},
    {0, "Left", "Слева"},
    {0, "Top", "Сверху"},
    {0, "Right", "Справа"},
    {0, "Bottom", "Снизу"},
    {0, " column width ", " ширина столбца "},
    {0, "None", "Нет"},
    {0, "More Colors...", "Другие цвета..."},
    {0, "OK", "OK"},
    {0, "Cancel", "Отмена"},
};
// The order matches FSides, the object names in the constructor and the side captions, so one
// index serves them all.
constexpr uint8_t kSides[4] = {cbLeft, cbTop, cbRight, cbBottom};

// A spin box of 0 to Max: a QSpinBox for a count, a TLengthSpinBox for a
// length.
template <class TSpin>
TSpin* LineSpin(QWidget* Parent, const char* Name, int32_t Max) {
  auto* s = new TSpin(Parent);
  s->setObjectName(Name);
  s->setRange(0, Max);
  s->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return s;
}

// The buddy is passed in ready made, so the constructor creates each field before its label. The
// text stays empty until SetTexts.
QLabel* Label(QWidget* Parent, const char* Name, QWidget* Buddy) {
  auto* l = new QLabel(Parent);
  l->setObjectName(Name);
  l->setBuddy(Buddy);
  return l;
}

TColorButton* ColorButton(QWidget* Parent, const char* Name) {
  auto* b = new TColorButton(Parent);
  b->setObjectName(Name);
  return b;
}

}  // namespace

// Builds one set of width controls; the dialog has two, for the table and for the column, and
// Prefix keeps their object names apart. Parent owns the widgets and receives the grid layout, so
// it must not have a layout yet. The returned struct only carries pointers, which is why the
// lambda copies the Value pointer instead of referring to the local w.
TTablePropsDlg::TWidthControls TTablePropsDlg::WidthControls(QWidget* Parent, const char* Prefix) {
  TWidthControls w;
  w.Auto = new QRadioButton(Parent);
  w.Auto->setObjectName(QString(Prefix) + "Auto");
  w.Custom = new QRadioButton(Parent);
  w.Custom->setObjectName(QString(Prefix) + "Custom");
  w.Value = new TLengthSpinBox(Parent);
  w.Value->setObjectName(QString(Prefix) + "Value");
  // Starts at 1 because a width code of 0 means autosize.
  w.Value->setRange(1, 3000);
  w.Value->setValue(100);
  w.Unit = new QComboBox(Parent);
  w.Unit->setObjectName(QString(Prefix) + "Unit");
  // Two blank items make indexes 0 (percent) and 1 (length) exist; SetTexts names them later.
  w.Unit->addItems({QString(), QString()});
  // Percent is a bare number; a length shows in the dialog's unit.
  QObject::connect(w.Unit, &QComboBox::currentIndexChanged, Parent,
                   [this, v = w.Value](int Index) { SetValueMode(*v, Index); });
  auto* grid = new QGridLayout(Parent);
  grid->addWidget(w.Auto, 0, 0, 1, 3);
  grid->addWidget(w.Custom, 1, 0);
  grid->addWidget(w.Value, 1, 1);
  grid->addWidget(w.Unit, 1, 2);
  return w;
}

// Value and unit can be edited only under Custom; with Auto, or with neither button checked, they
// are disabled.
void TTablePropsDlg::WidthClick(TWidthControls& W) {
  const bool custom = W.Custom->isChecked();
  W.Value->setEnabled(custom);
  W.Unit->setEnabled(custom);
}

void TTablePropsDlg::SetValueMode(TLengthSpinBox& Value, int UnitIndex) const {
  if (UnitIndex == 0) Value.SetPlain(true);
  else Value.SetUnit(FUnit);
}

// Shows a width code: 0 is autosize, a negative number a percentage, a positive one a length, and
// no value means the widths differ. So -50 checks Custom with 50 percent, and 250 checks Custom
// with a length of 250. WidthOf reads the controls back into a code.
void TTablePropsDlg::SetWidth(TWidthControls& W, std::optional<int32_t> Code) {
  // Differing widths check neither button; the radio buttons of a group
  // cannot be unchecked while they exclude each other.
  W.Auto->setAutoExclusive(false);
  W.Custom->setAutoExclusive(false);
  W.Auto->setChecked(Code && *Code == 0);
  W.Custom->setChecked(Code && *Code != 0);
  // Exclusion returns only after both buttons have their state, so that neither setChecked call is
  // overruled by it.
  W.Auto->setAutoExclusive(true);
  W.Custom->setAutoExclusive(true);
  if (Code && *Code != 0) {
    W.Unit->setCurrentIndex(*Code > 0 ? 1 : 0);
    // Widened to 64 bits first, as the lowest int32_t has no positive counterpart in 32 bits. The
    // result is capped at the spin box's maximum.
    W.Value->setValue(static_cast<int>(std::min<int64_t>(std::llabs(int64_t{*Code}), 3000)));
  } else {
    // With no custom width to show, the disabled fields get a starting value of 100 percent, ready
    // for when the user checks Custom.
    W.Unit->setCurrentIndex(0);
    W.Value->setValue(100);
  }
  // The combo signals only when its index changes, so the mode is set here as well; this also
  // brings in a new FUnit when the index stays at length. WidthClick is called for the same
  // reason, since unchanged buttons send no toggled signal.
  SetValueMode(*W.Value, W.Unit->currentIndex());
  WidthClick(W);
}

// The reverse of SetWidth. No value means neither button is checked, so the user has left
// differing widths alone.
std::optional<int32_t> TTablePropsDlg::WidthOf(const TWidthControls& W) {
  if (W.Auto->isChecked()) return 0;
  if (!W.Custom->isChecked()) return std::nullopt;
  const int32_t v = W.Value->value();
  // A percentage becomes negative: 50 gives -50. The maximum keeps the code from going below
  // kFullWidthCode, however large the number typed. A length is returned as it is.
  return W.Unit->currentIndex() == 0 ? std::max(-v, kFullWidthCode) : v;
}

// Builds both pages with blank captions, then fills them from a default TTableProps, so the
// controls and FProps hold a consistent state before the first real Fill. Object names are set
// throughout so that the widgets can be found by name.
TTablePropsDlg::TTablePropsDlg(const TLanguages& Languages, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), FLanguages(Languages) {
  setObjectName("TTablePropsDlg");
  setModal(true);
  FPages = new QTabWidget(this);
  FPages->setObjectName("PageControl1");

  // The Table page.
  FTablePage = new QWidget(FPages);
  FTablePage->setObjectName("TablePage");
  FWidthGroup = new QGroupBox(FTablePage);
  FWidthGroup->setObjectName("WidthGroup");
  FWidth = WidthControls(FWidthGroup, "Width");
  FBorderGroup = new QGroupBox(FTablePage);
  FBorderGroup->setObjectName("BorderGroup");
  FBorderWidth = LineSpin<TLengthSpinBox>(FBorderGroup, "BorderWidth", kMaxTableLine);
  FBorderColor = ColorButton(FBorderGroup, "BorderColor");
  FCellBorder = LineSpin<TLengthSpinBox>(FBorderGroup, "CellBorderWidth", kMaxTableLine);
  FBorderWidthLabel = Label(FBorderGroup, "BorderWidthLabel", FBorderWidth);
  FBorderColorLabel = Label(FBorderGroup, "BorderColorLabel", FBorderColor);
  FCellBorderLabel = Label(FBorderGroup, "CellBorderWidthLabel", FCellBorder);
  auto* borders = new QGridLayout(FBorderGroup);
  borders->addWidget(FBorderWidthLabel, 0, 0);
  borders->addWidget(FBorderWidth, 0, 1);
  borders->addWidget(FBorderColorLabel, 1, 0);
  borders->addWidget(FBorderColor, 1, 1);
  borders->addWidget(FCellBorderLabel, 2, 0);
  borders->addWidget(FCellBorder, 2, 1);
  FSpacingGroup = new QGroupBox(FTablePage);
  FSpacingGroup->setObjectName("SpacingGroup");
  FPadding = LineSpin<TLengthSpinBox>(FSpacingGroup, "CellPadding", kMaxTableLine);
  FSpacing = LineSpin<TLengthSpinBox>(FSpacingGroup, "CellSpacing", kMaxTableLine);
  FPaddingLabel = Label(FSpacingGroup, "CellPaddingLabel", FPadding);
  FSpacingLabel = Label(FSpacingGroup, "CellSpacingLabel", FSpacing);
  auto* spacing = new QGridLayout(FSpacingGroup);
  spacing->addWidget(FPaddingLabel, 0, 0);
  spacing->addWidget(FPadding, 0, 1);
  spacing->addWidget(FSpacingLabel, 1, 0);
  spacing->addWidget(FSpacing, 1, 1);
  FTableColor = ColorButton(FTablePage, "TableColor");
  // The maximum of 1 is provisional; Fill replaces it with the table's number of rows.
  FHeadingRows = LineSpin<QSpinBox>(FTablePage, "HeadingRows", 1);
  FTableColorLabel = Label(FTablePage, "TableColorLabel", FTableColor);
  FHeadingLabel = Label(FTablePage, "HeadingRowsLabel", FHeadingRows);
  auto* rest = new QGridLayout;
  rest->addWidget(FTableColorLabel, 0, 0);
  rest->addWidget(FTableColor, 0, 1);
  rest->addWidget(FHeadingLabel, 1, 0);
  rest->addWidget(FHeadingRows, 1, 1);
  auto* tablePage = new QVBoxLayout(FTablePage);
  tablePage->addWidget(FWidthGroup);
  tablePage->addWidget(FBorderGroup);
  tablePage->addWidget(FSpacingGroup);
  tablePage->addLayout(rest);
  tablePage->addStretch();

  // The Cells page.
  FCellsPage = new QWidget(FPages);
  FCellsPage->setObjectName("CellsPage");
  FCellColor = ColorButton(FCellsPage, "CellColor");
  FVAlign = new QComboBox(FCellsPage);
  FVAlign->setObjectName("VAlign");
  // Four blank items, one for each alignment, which SetTexts can then name by index.
  FVAlign->addItems({QString(), QString(), QString(), QString()});
  FCellColorLabel = Label(FCellsPage, "CellColorLabel", FCellColor);
  FVAlignLabel = Label(FCellsPage, "VAlignLabel", FVAlign);
  auto* cellTop = new QGridLayout;
  cellTop->addWidget(FCellColorLabel, 0, 0);
  cellTop->addWidget(FCellColor, 0, 1);
  cellTop->addWidget(FVAlignLabel, 1, 0);
  cellTop->addWidget(FVAlign, 1, 1);
  FCellSidesGroup = new QGroupBox(FCellsPage);
  FCellSidesGroup->setObjectName("SidesGroup");
  auto* sides = new QGridLayout(FCellSidesGroup);
  const char* sideNames[4] = {"LeftSide", "TopSide", "RightSide", "BottomSide"};
  // Two columns: left and top in the first row, right and bottom in the second.
  for (int i = 0; i < 4; ++i) {
    FSides[i] = new QCheckBox(FCellSidesGroup);
    FSides[i]->setObjectName(sideNames[i]);
    sides->addWidget(FSides[i], i / 2, i % 2);
  }
  FColWidthGroup = new QGroupBox(FCellsPage);
  FColWidthGroup->setObjectName("ColWidthGroup");
  FColWidth = WidthControls(FColWidthGroup, "ColWidth");
  auto* cellsPage = new QVBoxLayout(FCellsPage);
  cellsPage->addLayout(cellTop);
  cellsPage->addWidget(FCellSidesGroup);
  cellsPage->addWidget(FColWidthGroup);
  cellsPage->addStretch();

  FPages->addTab(FTablePage, QString());
  FPages->addTab(FCellsPage, QString());
  // The lambda keeps a pointer to the member struct, not to a copy, so FWidth and FColWidth must
  // be complete by now. Switching from one button to the other sends two signals; that does no
  // harm, as WidthClick just reads the present state.
  for (TWidthControls* w : {&FWidth, &FColWidth})
    for (QRadioButton* b : {w->Auto, w->Custom})
      connect(b, &QRadioButton::toggled, this, [w] { WidthClick(*w); });

  // Sets FButton1 and FButton2, which SetTexts uses, so it has to run before the Fill below.
  QLayout* buttons = TableDialogButtons(*this, FButton1, FButton2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FPages);
  layout->addLayout(buttons);
  // Ties the dialog to its layout's size hint, so it resizes itself when captions in another
  // language need more or less room.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  Fill(TTableProps{}, TMeasureUnit::Pixels);
  SetTexts();
}

// Gives the three color buttons the same chooser.
void TTablePropsDlg::SetChooseColor(const std::function<int32_t(int32_t)>& Choose) {
  for (TColorButton* b : {FBorderColor, FTableColor, FCellColor}) b->ChooseColor = Choose;
}

// Puts every caption in the current language while leaving the user's choices alone. It runs at
// each show and at the end of Fill, because the name of the length unit depends on FUnit.
void TTablePropsDlg::SetTexts() {
  QString t[std::size(kTexts)];
  for (size_t i = 0; i < std::size(kTexts); ++i) t[i] = QString::fromStdString(ActionDialogText(FLanguages, kTexts[i]));
  setWindowTitle(t[xTitle]);
  FPages->setTabText(0, t[xTablePage]);
  FPages->setTabText(1, t[xCellsPage]);
  FWidthGroup->setTitle(t[xWidth]);
  FColWidthGroup->setTitle(t[xColWidth]);
  for (TWidthControls* w : {&FWidth, &FColWidth}) {
    w->Auto->setText(t[xAuto]);
    w->Custom->setText(t[xCustom]);
    // Restored after the items are renamed; an index of -1, no choice, becomes 0, which is
    // percent.
    const int unit = std::max(w->Unit->currentIndex(), 0);
    w->Unit->setItemText(0, t[xPercent]);
    w->Unit->setItemText(1, LengthUnitName(FLanguages, FUnit));
    w->Unit->setCurrentIndex(unit);
  }
  FBorderGroup->setTitle(t[xBorders]);
  FBorderWidthLabel->setText(t[xBorderWidth]);
  FBorderColorLabel->setText(t[xBorderColor]);
  FCellBorderLabel->setText(t[xCellBorder]);
  FSpacingGroup->setTitle(t[xSpacingGroup]);
  FPaddingLabel->setText(t[xPadding]);
  FSpacingLabel->setText(t[xSpacing]);
  FTableColorLabel->setText(t[xTableColor]);
  FHeadingLabel->setText(t[xHeading]);
  FCellColorLabel->setText(t[xCellColor]);
  FVAlignLabel->setText(t[xVAlign]);
  // Unlike the unit above, -1 is kept here, because it stands for cells whose alignments differ.
  const int align = FVAlign->currentIndex();
  for (int i = 0; i < 4; ++i) FVAlign->setItemText(i, t[xDefault + static_cast<size_t>(i)]);
  FVAlign->setCurrentIndex(align);
  FCellSidesGroup->setTitle(t[xSides]);
  for (size_t i = 0; i < 4; ++i) FSides[i]->setText(t[xLeftSide + i]);
  for (TColorButton* b : {FBorderColor, FTableColor, FCellColor}) b->SetTexts(t[xNone], t[xMore]);
  FButton1->setText(t[xOk]);
  FButton2->setText(t[xCancel]);
}

void TTablePropsDlg::showEvent(QShowEvent* Event) {
  SetTexts();
  QDialog::showEvent(Event);
}

// Loads the controls and keeps a copy of Props, which Look uses as its base and CellChanges as the
// state to compare with. FUnit must be set before the SetWidth calls, which pass it on to the
// length boxes.
void TTablePropsDlg::Fill(const TTableProps& Props, TMeasureUnit Unit) {
  FProps = Props;
  FUnit = Unit;
  for (TLengthSpinBox* box : {FBorderWidth, FCellBorder, FPadding, FSpacing}) box->SetUnit(Unit);
  const TNoteTable& t = Props.Table;
  SetWidth(FWidth, t.BestWidth);
  FBorderWidth->setValue(t.BorderWidth);
  FBorderColor->SetColor(t.BorderColor);
  FCellBorder->setValue(t.CellBorderWidth);
  FPadding->setValue(t.CellPadding);
  FSpacing->setValue(t.CellSpacing);
  FTableColor->SetColor(t.BackColor);
  // The range comes before the value, since a spin box clamps to its present range: with the old
  // maximum, 3 heading rows could turn into 1.
  FHeadingRows->setRange(0, std::max(t.Rows, 0));
  FHeadingRows->setValue(t.HeadingRows);
  FCellColor->SetColor(Props.CellBackColor);
  // An index of -1 leaves the combo blank when the cells have no common alignment.
  FVAlign->setCurrentIndex(Props.CellVAlign ? static_cast<int>(*Props.CellVAlign) : -1);
  for (size_t i = 0; i < 4; ++i) {
    const bool all = (Props.BordersAll & kSides[i]) != 0, any = (Props.BordersAny & kSides[i]) != 0;
    // A side that some but not all cells have shows as partially checked, and the third state is
    // offered just in that case, so the user can go back to leaving it alone. A side with an even
    // state gets a plain two-state box.
    FSides[i]->setTristate(any && !all);
    FSides[i]->setCheckState(all ? Qt::Checked : any ? Qt::PartiallyChecked : Qt::Unchecked);
  }
  SetWidth(FColWidth, Props.ColumnWidth);
  SetTexts();
}

// Starts from the table given to Fill, so whatever has no control here comes back unchanged. A
// width or color without a value falls back to the original one.
TNoteTable TTablePropsDlg::Look() const {
  TNoteTable t = FProps.Table;
  t.BestWidth = WidthOf(FWidth).value_or(t.BestWidth);
  t.BorderWidth = FBorderWidth->value();
  t.BorderColor = FBorderColor->Color().value_or(t.BorderColor);
  t.CellBorderWidth = FCellBorder->value();
  t.CellPadding = FPadding->value();
  t.CellSpacing = FSpacing->value();
  t.BackColor = FTableColor->Color().value_or(t.BackColor);
  t.HeadingRows = FHeadingRows->value();
  return t;
}

// Reports only what differs from the state given to Fill, so accepting the dialog untouched does
// not flatten cells that differ from one another.
TCellChanges TTablePropsDlg::CellChanges() const {
  TCellChanges c;
  if (FCellColor->Chosen()) c.BackColor = FCellColor->Color();
  const int align = FVAlign->currentIndex();
  // With a common alignment, picking the same one again is no change; without one, any pick
  // counts, as it makes the cells alike.
  if (align >= 0 && (!FProps.CellVAlign || align != static_cast<int>(*FProps.CellVAlign)))
    c.VAlign = static_cast<TCellVAlign>(align);
  for (size_t i = 0; i < 4; ++i) {
    const bool all = (FProps.BordersAll & kSides[i]) != 0, any = (FProps.BordersAny & kSides[i]) != 0;
    const Qt::CheckState state = FSides[i]->checkState();
    // A side that some cells have goes into BordersOn when checked and into BordersOff when
    // cleared. Left partially checked, it goes into neither, and each cell keeps its own border.
    if (state == Qt::Checked && !all) c.BordersOn |= kSides[i];
    if (state == Qt::Unchecked && any) c.BordersOff |= kSides[i];
  }
  const std::optional<int32_t> width = WidthOf(FColWidth);
  // When the columns differed, FProps.ColumnWidth is empty, so any width entered counts as a
  // change.
  if (width && width != FProps.ColumnWidth) c.ColumnWidth = width;
  return c;
}

}  // namespace qbx
