// LinePropsForm: the properties dialog of a horizontal line in the note:
// its thickness, its style (plain, rectangle, 3D, dotted, dashed) and its
// colour, the thickness in the measurement unit of the setting Units.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>

#include "app/editing/LineProps.h"
#include "app/editing/MeasureUnits.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace qbx {

class TColorButton;
class TLanguages;
class TLengthSpinBox;

class TLinePropsForm : public QDialog {
  Q_OBJECT
public:
  // Languages: not owned, outlives the dialog.
  explicit TLinePropsForm(const TLanguages& Languages, QWidget* Parent = nullptr);

  // The controls show Props, the thickness in Unit.
  void Fill(const TLineProps& Props, TMeasureUnit Unit);
  // Props as the controls give them, the thickness in pixels.
  TLineProps Choice() const;
  // The colour dialog the colour button runs, from a colour: the colour
  // confirmed, or -1.
  void SetChooseColor(const std::function<int32_t(int32_t)>& Choose);

  TLengthSpinBox* WidthEdit() const { return FWidth; }
  QComboBox* StyleCombo() const { return FStyle; }
  TColorButton* ColorButton() const { return FColor; }

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void SetTexts();

  const TLanguages& FLanguages;
  TLineProps FProps;
  QLabel *FWidthLabel, *FStyleLabel, *FColorLabel;
  TLengthSpinBox* FWidth;
  QComboBox* FStyle;
  TColorButton* FColor;
  QPushButton *FButton1, *FButton2;
};

}  // namespace qbx
