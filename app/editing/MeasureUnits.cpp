// MeasureUnits: pixels of each measurement unit and the ruler's scales.
#include "app/editing/MeasureUnits.h"

#include <cmath>

namespace qbx {

TMeasureUnit MeasureUnitOf(int32_t Number) {
  if (Number < 0 || Number > 5) return TMeasureUnit::Pixels;
  return static_cast<TMeasureUnit>(Number);
}

double PixelsPerUnit(TMeasureUnit Unit) {
  switch (Unit) {
    case TMeasureUnit::Inches: return 96.0;
    case TMeasureUnit::Centimetres: return 96.0 / 2.54;
    case TMeasureUnit::Millimetres: return 96.0 / 25.4;
    case TMeasureUnit::Picas: return 16.0;
    case TMeasureUnit::Points: return 96.0 / 72.0;
    case TMeasureUnit::Pixels: break;
  }
  return 1.0;
}

double PixelsToUnits(double Pixels, TMeasureUnit Unit) { return Pixels / PixelsPerUnit(Unit); }

int32_t UnitsToPixels(double Value, TMeasureUnit Unit) {
  const double px = std::round(Value * PixelsPerUnit(Unit));
  // A length of a paragraph or a page is never near the limits; clamp so
  // that a typed number cannot overflow.
  if (px > 1e9) return 1000000000;
  if (px < -1e9) return -1000000000;
  return static_cast<int32_t>(px);
}

int UnitDecimals(TMeasureUnit Unit) {
  // Fine enough that the last decimal is less than a pixel, so that every
  // pixel has a text of its own that reads back as that pixel (a pica is
  // 16 pixels: one decimal would not do).
  switch (Unit) {
    case TMeasureUnit::Inches: return 2;
    case TMeasureUnit::Centimetres: return 2;
    case TMeasureUnit::Millimetres: return 1;
    case TMeasureUnit::Picas: return 2;
    case TMeasureUnit::Points: return 1;
    case TMeasureUnit::Pixels: break;
  }
  return 0;
}

double UnitStep(TMeasureUnit Unit) {
  switch (Unit) {
    case TMeasureUnit::Inches: return 0.1;
    case TMeasureUnit::Centimetres: return 0.1;
    case TMeasureUnit::Millimetres: return 1.0;
    case TMeasureUnit::Picas: return 0.5;
    case TMeasureUnit::Points: return 1.0;
    case TMeasureUnit::Pixels: break;
  }
  return 1.0;
}

const char* UnitSuffix(TMeasureUnit Unit) {
  switch (Unit) {
    case TMeasureUnit::Inches: return "in";
    case TMeasureUnit::Centimetres: return "cm";
    case TMeasureUnit::Millimetres: return "mm";
    case TMeasureUnit::Picas: return "pc";
    case TMeasureUnit::Points: return "pt";
    case TMeasureUnit::Pixels: break;
  }
  return "px";
}

TRulerScale RulerScaleOf(TMeasureUnit Unit) {
  switch (Unit) {
    case TMeasureUnit::Inches: return {1.0, 8};
    case TMeasureUnit::Centimetres: return {1.0, 4};
    case TMeasureUnit::Millimetres: return {10.0, 5};
    case TMeasureUnit::Picas: return {6.0, 6};
    case TMeasureUnit::Points: return {72.0, 6};
    case TMeasureUnit::Pixels: break;
  }
  return {100.0, 10};
}

}  // namespace qbx
