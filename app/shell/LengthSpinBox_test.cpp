// Tests of the length spin box: every pixel shows in every unit as a text
// that reads back as that pixel, typed numbers in either decimal mark, the
// arrows stepping to the unit's step, and plain mode for percent.
#include "app/shell/LengthSpinBox.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

// The box with its text conversions in reach.
class TProbe : public TLengthSpinBox {
public:
  using TLengthSpinBox::textFromValue;
  using TLengthSpinBox::valueFromText;
  QLineEdit* Edit() const { return lineEdit(); }
};

constexpr TMeasureUnit kUnits[] = {TMeasureUnit::Inches, TMeasureUnit::Centimetres, TMeasureUnit::Millimetres,
                                   TMeasureUnit::Picas,  TMeasureUnit::Pixels,      TMeasureUnit::Points};

TEST(LengthSpinBox, EveryPixelReadsBackFromItsTextInEveryUnit) {
  test::App();
  TProbe box;
  box.setRange(0, 10000);
  for (TMeasureUnit u : kUnits) {
    box.SetUnit(u);
    for (int px = 0; px <= 10000; ++px) {
      const QString text = box.textFromValue(px);
      ASSERT_EQ(box.valueFromText(text + box.suffix()), px) << int(u) << " " << text.toStdString();
    }
  }
}

TEST(LengthSpinBox, ShowsTheUnitAndKeepsThePixelsWhenTheUnitChanges) {
  test::App();
  TProbe box;
  box.setRange(0, 3000);
  box.setValue(96);
  struct TCase {
    TMeasureUnit Unit;
    const char* Text;
  } cases[] = {{TMeasureUnit::Inches, "1.00 in"}, {TMeasureUnit::Centimetres, "2.54 cm"},
               {TMeasureUnit::Millimetres, "25.4 mm"}, {TMeasureUnit::Picas, "6.00 pc"},
               {TMeasureUnit::Pixels, "96 px"}, {TMeasureUnit::Points, "72.0 pt"}};
  for (const TCase& c : cases) {
    box.SetUnit(c.Unit);
    EXPECT_EQ(box.text(), c.Text);
    EXPECT_EQ(box.value(), 96);
  }
  box.SetPlain(true);
  EXPECT_EQ(box.text(), "96") << "a percent is a bare number";
  EXPECT_TRUE(box.Plain());
  box.SetUnit(TMeasureUnit::Centimetres);
  EXPECT_FALSE(box.Plain());
  EXPECT_EQ(box.text(), "2.54 cm");
}

TEST(LengthSpinBox, TypedNumbersAreReadInTheUnit) {
  test::App();
  TProbe box;
  box.setRange(1, 1000);
  box.SetUnit(TMeasureUnit::Centimetres);
  struct TCase {
    const char* Typed;
    QValidator::State State;
    int Pixels;  // after the text is taken; -1: the value stays
  } cases[] = {
      {"1 cm", QValidator::Acceptable, 38},    {"2.5", QValidator::Acceptable, 94},
      {"2,5 cm", QValidator::Acceptable, 94},  {" 0.03 ", QValidator::Acceptable, 1},
      {"", QValidator::Intermediate, -1},      {"0", QValidator::Intermediate, 1},
      {"99 cm", QValidator::Intermediate, 1000}, {"1x", QValidator::Invalid, -1},
      {"abc", QValidator::Invalid, -1},
  };
  for (const TCase& c : cases) {
    box.setValue(500);
    QString text = c.Typed;
    int pos = 0;
    EXPECT_EQ(box.validate(text, pos), c.State) << c.Typed;
    if (c.State == QValidator::Invalid) continue;
    EXPECT_EQ(box.valueFromText(c.Typed), c.Pixels < 0 ? 500 : c.Pixels) << c.Typed;
  }
  // Typed into the field and taken as focus leaves it.
  box.Edit()->setText("3.00 cm");
  box.interpretText();
  EXPECT_EQ(box.value(), 113);
  EXPECT_EQ(box.text(), "2.99 cm") << "the pixel the note keeps";
}

TEST(LengthSpinBox, ArrowsStepToTheNextMultipleOfTheUnitsStep) {
  test::App();
  TProbe box;
  box.setRange(0, 1000);
  struct TCase {
    TMeasureUnit Unit;
    int From, Steps, To;
  } cases[] = {
      {TMeasureUnit::Millimetres, 10, 1, 11},  // 2.6 mm up to 3 mm
      {TMeasureUnit::Millimetres, 11, -1, 8},  // 2.9 mm down to 2 mm
      {TMeasureUnit::Millimetres, 0, 10, 38},  // ten millimetres
      {TMeasureUnit::Inches, 0, 1, 10},        // 0.1 inch
      {TMeasureUnit::Inches, 96, -1, 86},
      {TMeasureUnit::Picas, 20, 1, 24},  // 1.25 pc up to 1.5 pc
      {TMeasureUnit::Points, 1, 1, 3},   // a step below the pixel still moves
      {TMeasureUnit::Points, 3, -1, 1},
      {TMeasureUnit::Pixels, 7, 1, 8},
      {TMeasureUnit::Centimetres, 999, 1, 1000},  // the range holds
      {TMeasureUnit::Centimetres, 2, -1, 0},
  };
  for (const TCase& c : cases) {
    box.SetUnit(c.Unit);
    box.setValue(c.From);
    box.stepBy(c.Steps);
    EXPECT_EQ(box.value(), c.To) << int(c.Unit) << " from " << c.From;
  }
  box.SetPlain(true);
  box.setValue(50);
  box.stepBy(1);
  EXPECT_EQ(box.value(), 51) << "percent steps by one";
}

}  // namespace
}  // namespace qbx
