// TablePropsForm: the "Table Properties" dialog (TTablePropsDlg). Its Table
// page sets the table's width, background, border width and colour, cell
// border width, cell padding and spacing and its heading rows; its Cells
// page the background, vertical alignment, border sides and column width
// of the selected cells. Where the selected cells differ a control shows no
// value, and the cells keep what they have unless the user sets one. Lengths
// show in the measurement unit of the setting Units and are kept in pixels.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>

#include "app/editing/MeasureUnits.h"
#include "app/editing/TableCommands.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace qbx {

class TColorButton;
class TLanguages;
class TLengthSpinBox;

class TTablePropsDlg : public QDialog {
  Q_OBJECT
public:
  // Languages: not owned, outlives the dialog.
  explicit TTablePropsDlg(const TLanguages& Languages, QWidget* Parent = nullptr);

  // The colour dialog for the colour buttons (start colour in, the colour
  // confirmed or -1 out).
  void SetChooseColor(const std::function<int32_t(int32_t)>& Choose);

  // The controls from the table at the caret and its selected cells, the
  // lengths in Unit.
  void Fill(const TTableProps& Props, TMeasureUnit Unit);
  // The table-wide look the Table page sets: Fill's table with the page's
  // fields.
  TNoteTable Look() const;
  // What the Cells page changes: only the values the user set.
  TCellChanges CellChanges() const;

  // The texts of the current language; run at every show.
  void SetTexts();

protected:
  void showEvent(QShowEvent* Event) override;

private:
  struct TWidthControls {
    QRadioButton *Auto, *Custom;
    TLengthSpinBox* Value;
    QComboBox* Unit;
  };
  TWidthControls WidthControls(QWidget* Parent, const char* Prefix);
  void SetWidth(TWidthControls& W, std::optional<int32_t> Code);
  // A width's number: bare for percent (entry 0), else a length in FUnit.
  void SetValueMode(TLengthSpinBox& Value, int UnitIndex) const;
  static std::optional<int32_t> WidthOf(const TWidthControls& W);
  static void WidthClick(TWidthControls& W);

  const TLanguages& FLanguages;
  TTableProps FProps;  // as filled
  TMeasureUnit FUnit = TMeasureUnit::Pixels;
  QTabWidget* FPages;
  QWidget *FTablePage, *FCellsPage;
  QGroupBox *FWidthGroup, *FBorderGroup, *FSpacingGroup, *FCellSidesGroup, *FColWidthGroup;
  TWidthControls FWidth, FColWidth;
  QLabel *FBorderWidthLabel, *FBorderColorLabel, *FCellBorderLabel, *FPaddingLabel, *FSpacingLabel,
      *FTableColorLabel, *FHeadingLabel, *FCellColorLabel, *FVAlignLabel;
  TLengthSpinBox *FBorderWidth, *FCellBorder, *FPadding, *FSpacing;
  QSpinBox* FHeadingRows;
  TColorButton *FBorderColor, *FTableColor, *FCellColor;
  QComboBox* FVAlign;
  QCheckBox* FSides[4];  // left, top, right, bottom
  QPushButton *FButton1, *FButton2;
};

}  // namespace qbx
