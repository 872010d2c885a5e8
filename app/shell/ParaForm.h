// ParaForm: the "Paragraph" dialog of the Paragraph menu's "Paragraph..."
// command and of a right click on the ruler: the alignment, the left, right
// and first-line indents, the spacing before and after and the line spacing
// of the caret's paragraph, the lengths in the measurement unit of the
// setting Units.
#pragma once

#include <QDialog>

#include "app/editing/MeasureUnits.h"
#include "app/editing/NoteDocument.h"

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace qbx {

class TLanguages;

class TParaForm : public QDialog {
  Q_OBJECT
public:
  // Languages: not owned, outlives the dialog.
  explicit TParaForm(const TLanguages& Languages, QWidget* Parent = nullptr);

  // The controls show Style with its lengths in Unit.
  void Fill(const TParaStyle& Style, TMeasureUnit Unit);
  // Style as the controls set it, lengths back in pixels; a value the
  // user left as it was filled keeps its pixels exactly.
  TParaStyle Choice() const;

  QComboBox* AlignmentBox() const { return FAlignment; }
  QDoubleSpinBox* LengthBox(int Index) const { return FLengths[Index]; }  // left, right, first, before, after
  QSpinBox* LineSpacingBox() const { return FLineSpacing; }

  // The texts of the current language; run at every show.
  void SetTexts();

protected:
  void showEvent(QShowEvent* Event) override;

private:
  const TLanguages& FLanguages;  // not owned
  TParaStyle FFilled;
  TMeasureUnit FUnit = TMeasureUnit::Pixels;
  double FShown[5] = {};  // the lengths as filled, in the unit
  QComboBox* FAlignment;
  QDoubleSpinBox* FLengths[5];
  QSpinBox* FLineSpacing;
  QGroupBox *FIndents, *FSpacing;
  QLabel* FLabels[7];
  QPushButton *FOk, *FCancel;
};

}  // namespace qbx
