// Tests of the picture properties dialog: the sizes follow each other in the
// picture's proportions while asked to, return to the own size, and the
// alignment entries give the paragraph alignments.
#include "app/shell/PicturePropsForm.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>

#include "app/shell/Languages.h"
#include "app/shell/LengthSpinBox.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

TEST(PicturePropsForm, SizesKeepTheProportionsAndReturnToTheOwnSize) {
  test::App();
  TLanguages l;
  TPicturePropsForm form(l, nullptr);
  TPictureProps p;
  p.Width = 80;
  p.Height = 40;
  p.OwnWidth = 40;
  p.OwnHeight = 20;
  p.Align = TParaAlign::Right;
  form.Fill(p, TMeasureUnit::Pixels);
  EXPECT_EQ(form.WidthEdit()->value(), 80) << "filling does not rescale";
  EXPECT_EQ(form.HeightEdit()->value(), 40);
  EXPECT_EQ(form.AlignCombo()->currentIndex(), 2);
  form.HeightEdit()->setValue(10);
  EXPECT_EQ(form.WidthEdit()->value(), 20);
  form.KeepProportions()->setChecked(false);
  form.WidthEdit()->setValue(33);
  EXPECT_EQ(form.HeightEdit()->value(), 10);
  form.findChild<QPushButton*>("OwnSizeButton")->click();
  EXPECT_EQ(form.Choice().Width, 40);
  EXPECT_EQ(form.Choice().Height, 20);
  const TParaAlign aligns[] = {TParaAlign::Left, TParaAlign::Center, TParaAlign::Right, TParaAlign::Justify};
  for (int i = 0; i < 4; ++i) {
    form.AlignCombo()->setCurrentIndex(i);
    EXPECT_EQ(form.Choice().Align, aligns[i]) << i;
  }
  EXPECT_EQ(form.windowTitle(), "Picture Properties");
}

}  // namespace
}  // namespace qbx
