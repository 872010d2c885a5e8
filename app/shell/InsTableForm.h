// InsTableForm: the "Insert Table" dialog (TInsTable): the number of
// columns and rows, the layout (autosize, fit window, custom width in
// percent or pixels) and whether the dimensions are remembered for new
// tables; a width in pixels shows in the measurement unit of the setting
// Units. The window's Insert Table command fills it from the settings of
// [Tables] and reads the table to insert back (InsertTableDialogPath).
#pragma once

#include <QDialog>

#include <cstdint>

#include "app/editing/MeasureUnits.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLayout;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace qbx {

class TLanguages;
class TLengthSpinBox;

// A row of buttons "1".."6", named Name_1 .. Name_6, that set Spin; the
// table dialogs' quick sizes. (Their rows are not named Toolbar1 and
// Toolbar2: the window finds its toolbars by those names.)
QWidget* TableNumberButtons(QWidget* Parent, const char* Name, QSpinBox* Spin);
// The default button (Button1, accepts) and the cancel button (Button2) of
// a table dialog, in a row to the right.
QLayout* TableDialogButtons(QDialog& Dialog, QPushButton*& Button1, QPushButton*& Button2);

// What the dialog gives: the table's size and width code, and the layout
// setting that goes with the code (1 autosize, 2 fit window, 3 custom).
struct TInsTableChoice {
  int32_t Cols = 2, Rows = 2;
  int32_t WidthCode = 0;
  int32_t Layout = 1;
  bool Remember = false;
};

class TInsTable : public QDialog {
  Q_OBJECT
public:
  // Languages: not owned, outlives the dialog.
  explicit TInsTable(const TLanguages& Languages, QWidget* Parent = nullptr);

  // The controls from the settings: layout 2 Fit, 3 Custom, anything else
  // Auto; the unit pixels for a width of 0 or more, else percent; the
  // custom width without its sign, a width in pixels shown in Unit. The
  // remember box keeps its state.
  void Fill(int32_t Cols, int32_t Rows, int32_t Layout, int32_t Width, TMeasureUnit Unit);
  // The controls' choice: Auto gives 0, Fit -100, Custom minus the width
  // for percent and the width for pixels; a code below -100 becomes -100.
  TInsTableChoice Choice() const;

  // The texts of the current language; run at every show.
  void SetTexts();

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void LayoutClick();
  void UnitClick();

  const TLanguages& FLanguages;
  TMeasureUnit FUnit = TMeasureUnit::Pixels;
  QGroupBox *FGroup1, *FGroup2, *FGroup3;
  QLabel *FLabel1, *FLabel2;
  QSpinBox *FSpinEdit1, *FSpinEdit2;
  TLengthSpinBox* FSpinEdit3;
  QRadioButton *FRadioButton1, *FRadioButton2, *FRadioButton3;
  QComboBox* FComboBox1;
  QCheckBox* FCheckBox1;
  QPushButton *FButton1, *FButton2;
};

}  // namespace qbx
