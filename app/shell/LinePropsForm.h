// LinePropsForm: the properties dialog of a horizontal line in the note:
// its thickness, its style (plain, rectangle, 3D, dotted, dashed) and its
// colour.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>

#include "app/editing/LineProps.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace qbx {

class TColorButton;
class TLanguages;

class TLinePropsForm : public QDialog {
  Q_OBJECT
public:
  // Languages: not owned, outlives the dialog.
  explicit TLinePropsForm(const TLanguages& Languages, QWidget* Parent = nullptr);

  void Fill(const TLineProps& Props);
  // Props as the controls give them.
  TLineProps Choice() const;
  // The colour dialog the colour button runs, from a colour: the colour
  // confirmed, or -1.
  void SetChooseColor(const std::function<int32_t(int32_t)>& Choose);

  QSpinBox* WidthEdit() const { return FWidth; }
  QComboBox* StyleCombo() const { return FStyle; }
  TColorButton* ColorButton() const { return FColor; }

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void SetTexts();

  const TLanguages& FLanguages;
  TLineProps FProps;
  QLabel *FWidthLabel, *FStyleLabel, *FColorLabel;
  QSpinBox* FWidth;
  QComboBox* FStyle;
  TColorButton* FColor;
  QPushButton *FButton1, *FButton2;
};

}  // namespace qbx
