// MeasureUnits: the measurement units in which the ruler, the paragraph
// dialog and page setup show lengths (the setting Units): 0 inches,
// 1 centimetres, 2 millimetres, 3 picas, 4 pixels, 5 points. A note keeps
// its lengths in pixels of the screen at 96 per inch; these convert them
// for showing and back.
#pragma once

#include <cstdint>

namespace qbx {

enum class TMeasureUnit : uint8_t { Inches = 0, Centimetres = 1, Millimetres = 2, Picas = 3, Pixels = 4, Points = 5 };

// The unit of a setting's number; a number outside 0..5 is pixels.
TMeasureUnit MeasureUnitOf(int32_t Number);

// Pixels of one unit (96 to the inch, 6 picas or 72 points to the inch).
double PixelsPerUnit(TMeasureUnit Unit);
double PixelsToUnits(double Pixels, TMeasureUnit Unit);
// Units to the nearest whole pixel.
int32_t UnitsToPixels(double Value, TMeasureUnit Unit);

// The decimals a length is shown with, and the step of a spin box. At
// these decimals every whole pixel shows as a number of its own that
// converts back to that pixel.
int UnitDecimals(TMeasureUnit Unit);
double UnitStep(TMeasureUnit Unit);
// The short name shown after a number: "in", "cm", "mm", "pc", "px", "pt".
const char* UnitSuffix(TMeasureUnit Unit);

// The ruler's scale: a number every LabelStep units, and Ticks marks to
// each labelled step (the smallest step a dragged marker snaps to).
struct TRulerScale {
  double LabelStep;
  int Ticks;
};
TRulerScale RulerScaleOf(TMeasureUnit Unit);

}  // namespace qbx
