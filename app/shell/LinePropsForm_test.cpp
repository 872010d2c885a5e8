// Tests of the line properties dialog: it shows a line's thickness, style
// and colour and gives back what the controls then hold, in English and in
// Russian, and shows whole on the screen.
#include "app/shell/LinePropsForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>

#include "app/shell/ColorButton.h"
#include "app/shell/Languages.h"
#include "app/shell/LengthSpinBox.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

// Checks the dialog as a round trip: Fill puts a line's properties into the controls, the test
// changes the controls directly, and Choice reads them back. The first two tests never show the
// form, since its texts are already set when it is constructed. The last one needs a real X
// server, because it measures the window and its controls on the screen.
TEST(LinePropsForm, FillsFromTheLineAndGivesWhatTheControlsHold) {
  test::App();
  TLanguages l;
  TLinePropsForm form(l, nullptr);
  form.Fill(TLineProps{7, TLineStyle::ThreeD, 0x00FF00}, TMeasureUnit::Pixels);
  EXPECT_EQ(form.WidthEdit()->value(), 7);
  // ThreeD is the third style after Line and Rectangle, hence index 2.
  EXPECT_EQ(form.StyleCombo()->currentIndex(), 2);
  EXPECT_EQ(form.ColorButton()->Color(), 0x00FF00);
  EXPECT_EQ(form.Choice(), (TLineProps{7, TLineStyle::ThreeD, 0x00FF00})) << "untouched";
  EXPECT_EQ(form.WidthEdit()->minimum(), 1);
  EXPECT_EQ(form.WidthEdit()->maximum(), kMaxLineWidth);
  const TLineStyle styles[] = {TLineStyle::Line, TLineStyle::Rectangle, TLineStyle::ThreeD, TLineStyle::Dotted,
                               TLineStyle::Dashed};
  ASSERT_EQ(form.StyleCombo()->count(), 5);
  // The loop ends with Dashed selected, and the check of the whole choice further down counts on
  // that.
  for (int i = 0; i < 5; ++i) {
    form.StyleCombo()->setCurrentIndex(i);
    EXPECT_EQ(form.Choice().Style, styles[i]) << i;
  }
  // The colour comes from the colour dialog the button runs; a cancelled
  // dialog keeps the colour.
  int32_t started = -1, answer = 0x123456;
  // The lambda holds answer by reference, so setting it to -1 later makes the same hook act as a
  // cancelled dialog.
  form.SetChooseColor([&](int32_t Start) {
    started = Start;
    return answer;
  });
  EXPECT_FALSE(form.ColorButton()->NoneItem()->isVisible()) << "a line always has a colour";
  form.ColorButton()->MoreItem()->trigger();
  EXPECT_EQ(started, 0x00FF00);
  EXPECT_EQ(form.Choice().Color, 0x123456);
  answer = -1;
  form.ColorButton()->MoreItem()->trigger();
  EXPECT_EQ(form.Choice().Color, 0x123456);
  form.WidthEdit()->setValue(40);
  // Each part comes from an earlier step: 40 was just set, Dashed is left from the loop, and the
  // colour is the last one confirmed.
  EXPECT_EQ(form.Choice(), (TLineProps{40, TLineStyle::Dashed, 0x123456}));
  // Out-of-range values from a damaged note still fill sane controls.
  form.Fill(TLineProps{0, static_cast<TLineStyle>(9), clWindowText}, TMeasureUnit::Pixels);
  // Width 0 is raised to 1 and style 9 becomes entry 0, while the colour passes through unchanged.
  EXPECT_EQ(form.Choice(), (TLineProps{1, TLineStyle::Line, clWindowText}));
}

TEST(LinePropsForm, TextsAreEnglishOrRussian) {
  test::App();
  TLanguages l;
  {
    TLinePropsForm form(l, nullptr);
    EXPECT_EQ(form.windowTitle(), "Line Properties");
    EXPECT_EQ(form.StyleCombo()->itemText(4), "Dashed");
    EXPECT_EQ(form.findChild<QPushButton*>("Button2")->text(), "Cancel");
  }
  // Set before the second form is made, because the constructor already reads the texts in the
  // language of that moment.
  l.UILanguage = LangRussian;
  TLinePropsForm form(l, nullptr);
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Свойства линии"));
  EXPECT_EQ(form.StyleCombo()->itemText(0), QString::fromUtf8("Линия"));
  EXPECT_EQ(form.ColorButton()->MoreItem()->text(), QString::fromUtf8("Другие цвета..."));
}

TEST(X11LinePropsForm, ShowsWholeOnTheScreen) {
  test::App();
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (run under xvfb-run)";
  for (uint8_t language : {LangEnglish, LangRussian}) {
    TLanguages l;
    l.UILanguage = language;
    TLinePropsForm form(l, nullptr);
    form.Fill(TLineProps{100, TLineStyle::Rectangle, 0x0000FF}, TMeasureUnit::Pixels);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::qWait(100);
    EXPECT_TRUE(form.screen()->geometry().contains(form.frameGeometry())) << int(language);
    for (QWidget* w : form.findChildren<QWidget*>()) {
      // Other children, such as the line edit inside the spin box, are skipped: geometry() is
      // relative to a widget's own parent, so comparing it with the form's rectangle makes sense
      // for direct children.
      if (!qobject_cast<QPushButton*>(w) && !qobject_cast<QSpinBox*>(w) && !qobject_cast<QComboBox*>(w) &&
          !qobject_cast<QLabel*>(w) && !qobject_cast<TColorButton*>(w))
        continue;
      EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
      // A control narrower than its size hint would cut its text off, which is why both languages
      // are measured.
      EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString() << " " << int(language);
      EXPECT_TRUE(form.rect().contains(w->geometry())) << w->objectName().toStdString();
    }
    form.hide();
  }
}

}  // namespace
}  // namespace qbx
