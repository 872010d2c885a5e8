// SortTableForm: the "Sort" dialog (TSortTableDlg) of the table's rows: the
// column to sort by, ascending or descending, and whether the cells compare
// as texts or as the numbers they begin with. It keeps the order and the
// kind between uses; the column starts at the caret's.
#pragma once

#include <QDialog>

#include <cstdint>

#include "app/editing/TableSort.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace qbx {

class TLanguages;

class TSortTableDlg : public QDialog {
  Q_OBJECT
public:
  // Languages: not owned, outlives the dialog.
  explicit TSortTableDlg(const TLanguages& Languages, QWidget* Parent = nullptr);

  // The column list: one entry per column, each named by its number and,
  // where the table has one, its heading (Headings may be shorter than
  // Cols); Col is chosen.
  void Fill(int32_t Cols, const QStringList& Headings, int32_t Col);
  TSortOptions Options() const;

  // The texts of the current language; run at every show.
  void SetTexts();

protected:
  void showEvent(QShowEvent* Event) override;

private:
  const TLanguages& FLanguages;
  QStringList FHeadings;
  QLabel* FLabel1;
  QComboBox* FComboBox1;
  QGroupBox *FGroup1, *FGroup2;
  QRadioButton *FRadioButton1, *FRadioButton2, *FRadioButton3, *FRadioButton4;
  QPushButton *FButton1, *FButton2;
};

}  // namespace qbx
