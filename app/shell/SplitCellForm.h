// SplitCellForm: the "Split Cells" dialog (TSplitCells): split the selected
// cells into a given number of columns and rows (optionally merging them
// first), or back into their original cells, by columns and by rows.
#pragma once

#include <QDialog>

#include "app/editing/TableCommands.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace qbx {

class TLanguages;

class TSplitCells : public QDialog {
  Q_OBJECT
public:
  // Languages: not owned, outlives the dialog.
  explicit TSplitCells(const TLanguages& Languages, QWidget* Parent = nullptr);

  // Before each show: "Specified" checked, "Original cells" enabled when the
  // selection has a cell spanning rows or columns, and the two original-cell
  // boxes enabled by which.
  void Prepare(bool CanSplitToOrigRows, bool CanSplitToOrigCols);
  // Whether "Specified number of rows and columns" is chosen (command 9,
  // else 10).
  bool Specified() const;
  // The choices, the original-cell boxes counting only when enabled.
  TSplitChoice Choice() const;

  void SetTexts();

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void ModeClick();

  const TLanguages& FLanguages;
  QGroupBox* FGroup1;
  QRadioButton *FRadioButton1, *FRadioButton2;
  QLabel *FLabel1, *FLabel2;
  QSpinBox *FSpinEdit1, *FSpinEdit2;
  QWidget *FToolbar1, *FToolbar2;
  QCheckBox *FCheckBox1, *FCheckBox2, *FCheckBox3;
  QPushButton *FButton1, *FButton2;
};

}  // namespace qbx
