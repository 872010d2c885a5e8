// PicturePropsForm: the properties dialog of a picture in the note: the
// width and height it is shown at (kept in the picture's proportions while
// "Keep proportions" is checked), a return to its own size, and the
// alignment of its paragraph. The sizes show in the measurement unit of the
// setting Units.
#pragma once

#include <QDialog>

#include "app/editing/MeasureUnits.h"
#include "app/editing/PictureProps.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace qbx {

class TLanguages;
class TLengthSpinBox;

class TPicturePropsForm : public QDialog {
  Q_OBJECT
public:
  // Languages: not owned, outlives the dialog.
  explicit TPicturePropsForm(const TLanguages& Languages, QWidget* Parent = nullptr);

  // The controls from Props, the sizes in Unit; "Keep proportions" keeps
  // its state.
  void Fill(const TPictureProps& Props, TMeasureUnit Unit);
  // Props as the controls give them, the sizes in pixels.
  TPictureProps Choice() const;

  TLengthSpinBox* WidthEdit() const { return FWidth; }
  TLengthSpinBox* HeightEdit() const { return FHeight; }
  QCheckBox* KeepProportions() const { return FKeep; }
  QComboBox* AlignCombo() const { return FAlign; }

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void SetTexts();
  void WidthChanged(int Width);
  void HeightChanged(int Height);
  void OwnSizeClick();

  const TLanguages& FLanguages;
  TPictureProps FProps;
  bool FFollowing = false;  // one size box is following the other
  QLabel *FWidthLabel, *FHeightLabel, *FAlignLabel, *FOwnLabel;
  TLengthSpinBox *FWidth, *FHeight;
  QCheckBox* FKeep;
  QComboBox* FAlign;
  QPushButton *FOwnButton, *FButton1, *FButton2;
};

}  // namespace qbx
