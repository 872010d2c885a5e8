// LengthSpinBox: a pixel value shown and typed in a measurement unit.
#include "app/shell/LengthSpinBox.h"

#include <QLineEdit>
#include <QLocale>
#include <QStyle>

#include <algorithm>
#include <cmath>

#include "app/shell/Languages.h"

namespace qbx {

namespace {

QString NumberText(const QLocale& Locale, int32_t Pixels, TMeasureUnit Unit) {
  if (Unit == TMeasureUnit::Pixels) return QString::number(Pixels);
  QString s = Locale.toString(PixelsToUnits(Pixels, Unit), 'f', UnitDecimals(Unit));
  // A grouped "1,000.00" would not read back as one number.
  s.remove(Locale.groupSeparator());
  return s;
}

// In the order of TMeasureUnit.
constexpr TBuiltInText kUnitNames[] = {
    {0, "inches", "дюймов"},      {0, "centimeters", "сантиметров"}, {0, "millimeters", "миллиметров"},
    {0, "picas", "пик"},          {0, "pixels", "точек"},             {0, "points", "пунктов"},
};

}  // namespace

QString LengthUnitName(const TLanguages& Languages, TMeasureUnit Unit) {
  return QString::fromStdString(ActionDialogText(Languages, kUnitNames[static_cast<size_t>(Unit)]));
}

QString FormatLength(int32_t Pixels, TMeasureUnit Unit) { return NumberText(QLocale(), Pixels, Unit); }

TLengthSpinBox::TLengthSpinBox(QWidget* Parent) : QSpinBox(Parent) { UpdateSuffix(); }

void TLengthSpinBox::SetUnit(TMeasureUnit Unit) {
  FUnit = Unit;
  FPlain = false;
  UpdateSuffix();
}

void TLengthSpinBox::SetPlain(bool Plain) {
  FPlain = Plain;
  UpdateSuffix();
}

void TLengthSpinBox::UpdateSuffix() {
  // Setting the suffix also redraws the number and renews the size hint,
  // which the unit's texts change.
  setSuffix(FPlain ? QString() : QString(" ") + UnitSuffix(FUnit));
}

QString TLengthSpinBox::textFromValue(int Value) const {
  if (FPlain) return QSpinBox::textFromValue(Value);
  return NumberText(locale(), Value, FUnit);
}

bool TLengthSpinBox::ParseUnits(const QString& Text, double& Units) const {
  QString s = Text;
  if (!suffix().isEmpty() && s.endsWith(suffix())) s.chop(suffix().size());
  s = s.trimmed();
  if (s.isEmpty()) return false;
  bool ok = false;
  Units = locale().toDouble(s, &ok);
  // A point or a comma is taken as the decimal mark whatever the locale.
  if (!ok) Units = QLocale::c().toDouble(QString(s).replace(',', '.'), &ok);
  return ok && std::isfinite(Units);
}

int TLengthSpinBox::valueFromText(const QString& Text) const {
  if (FPlain || FUnit == TMeasureUnit::Pixels) return QSpinBox::valueFromText(Text);
  double units = 0;
  if (!ParseUnits(Text, units)) return value();
  return std::clamp(UnitsToPixels(units, FUnit), minimum(), maximum());
}

QValidator::State TLengthSpinBox::validate(QString& Input, int& Pos) const {
  if (FPlain || FUnit == TMeasureUnit::Pixels) return QSpinBox::validate(Input, Pos);
  QString s = Input;
  if (!suffix().isEmpty() && s.endsWith(suffix())) s.chop(suffix().size());
  s = s.trimmed();
  const QLocale l = locale();
  for (QChar c : s)
    if (!c.isDigit() && c != '.' && c != ',' && c != '-' && c != '+' && c != l.decimalPoint().front())
      return QValidator::Invalid;
  double units = 0;
  if (!ParseUnits(s, units)) return QValidator::Intermediate;
  const int32_t px = UnitsToPixels(units, FUnit);
  return px >= minimum() && px <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
}

void TLengthSpinBox::stepBy(int Steps) {
  if (FPlain || FUnit == TMeasureUnit::Pixels || Steps == 0) {
    QSpinBox::stepBy(Steps);
    return;
  }
  // To the next multiple of the step in the direction of the steps; a
  // step always moves by at least one pixel.
  const double step = UnitStep(FUnit);
  const double q = PixelsToUnits(value(), FUnit) / step;
  double target = Steps > 0 ? std::floor(q + 1e-6) + Steps : std::ceil(q - 1e-6) + Steps;
  int32_t px = UnitsToPixels(target * step, FUnit);
  if (px == value()) px = UnitsToPixels((target + (Steps > 0 ? 1 : -1)) * step, FUnit);
  setValue(std::clamp(px, minimum(), maximum()));
  if (style()->styleHint(QStyle::SH_SpinBox_SelectOnStep, nullptr, this, nullptr)) selectAll();
}

}  // namespace qbx
