// LengthSpinBox: a spin box for a length that the note keeps in pixels,
// shown and typed in a measurement unit of the setting Units. Its value,
// range and signals stay in whole pixels, so a dialog reads and writes
// pixels as before; only the text is in the unit, with the unit's decimals,
// which are fine enough that every pixel has a text of its own and comes
// back from it unchanged. The arrows step by the unit's step, to the next
// multiple of it. In plain mode (a width in percent) the value is a bare
// number.
#pragma once

#include <QSpinBox>

#include <cstdint>

#include "app/editing/MeasureUnits.h"

namespace qbx {

class TLanguages;

class TLengthSpinBox : public QSpinBox {
  Q_OBJECT
public:
  explicit TLengthSpinBox(QWidget* Parent = nullptr);

  // Shows the value in Unit (and leaves plain mode); the pixels stay.
  void SetUnit(TMeasureUnit Unit);
  TMeasureUnit Unit() const { return FUnit; }
  // Plain mode: the value is shown and typed as a whole number of its own.
  void SetPlain(bool Plain);
  bool Plain() const { return FPlain; }

  void stepBy(int Steps) override;
  QValidator::State validate(QString& Input, int& Pos) const override;

protected:
  QString textFromValue(int Value) const override;
  int valueFromText(const QString& Text) const override;

private:
  // Text without the suffix and blanks, read as a number in the unit; false
  // when it is none.
  bool ParseUnits(const QString& Text, double& Units) const;
  void UpdateSuffix();

  TMeasureUnit FUnit = TMeasureUnit::Pixels;
  bool FPlain = false;
};

// Pixels as a number in Unit with the unit's decimals, in the locale's
// form, without the unit's name.
QString FormatLength(int32_t Pixels, TMeasureUnit Unit);
// The unit's name as a width list offers it beside "percent" ("pixels",
// "centimeters", ...), in the editor actions' language.
QString LengthUnitName(const TLanguages& Languages, TMeasureUnit Unit);

}  // namespace qbx
