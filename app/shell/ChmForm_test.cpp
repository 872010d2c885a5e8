// Tests of the CHM Parameters dialog (offscreen): its states at start, the
// choices it hands to the export, the language stored however it closes,
// its keys and pictures, and its texts in each language.
#include "app/shell/ChmForm.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QGuiApplication>
#include <QScreen>

#include <fstream>

#include "app/shell/Languages.h"
#include "app/shell/Settings.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

// Drives the real dialog and checks what the export would read from it. Most tests build a TChmFrm
// on the fixture's own Settings and Languages, which gtest makes anew for each test, so a stored
// language cannot leak between tests. Run shows the dialog modally and performs the test's action
// inside its event loop; the expectations then look at the widgets, at LanguageId and
// WindowChoice, or at what closing wrote to Settings.
class ChmFormTest : public ::testing::Test {
protected:
  void SetUp() override { test::App(); }
  // Shows the dialog, lets Act run inside it, and returns its result.
  int Run(TChmFrm& Form, const std::function<void()>& Act) {
    // The zero timer fires once exec has started its event loop, so Act meets a shown dialog. If
    // Act has already closed it, isVisible is false and no second reject replaces its result; if
    // not, reject ends exec, which would otherwise wait forever.
    QTimer::singleShot(0, &Form, [&] {
      Act();
      if (Form.isVisible()) Form.reject();
    });
    return Form.exec();
  }
  TSettings Settings;
  TLanguages Languages;
  test::TTestDir Dir;
};

TEST_F(ChmFormTest, StatesAtStartGiveTheExportsDefaults) {
  TChmFrm form(Settings, Languages, nullptr);
  EXPECT_EQ(form.ComboBox1()->count(), 189);
  // Position 57 of the list is English (United States), whose identifier is 1033. The dialog is
  // never shown here, so these are the states its constructor leaves.
  EXPECT_EQ(form.ComboBox1()->currentIndex(), 57);
  EXPECT_EQ(form.LanguageId(), 1033u);
  const TChmWindowChoice c = form.WindowChoice();
  EXPECT_FALSE(c.Menu);
  EXPECT_TRUE(c.Toolbar);
  EXPECT_TRUE(c.Captions);
  EXPECT_FALSE(c.OnTop);
  EXPECT_FALSE(c.Maximized);
  EXPECT_TRUE(c.Remember);
  // Expand, Back, Forward, Print and Options.
  TChmButtons expected;
  for (TChmButton b : {TChmButton::cbExpand, TChmButton::cbBack, TChmButton::cbForward, TChmButton::cbPrint,
                       TChmButton::cbOptions})
    expected.Include(b);
  EXPECT_EQ(c.Buttons, expected);
  EXPECT_TRUE(form.FolderImages());
}

TEST_F(ChmFormTest, EachBoxGivesItsOption) {
  TChmFrm form(Settings, Languages, nullptr);
  // With every box cleared first, a single checked box must account for the whole result, which
  // catches two boxes wired to the same option.
  for (int i = 1; i <= 14; ++i) form.CheckBox(i)->setChecked(false);
  const TChmButton buttons[8] = {TChmButton::cbExpand,  TChmButton::cbBack,    TChmButton::cbForward,
                                 TChmButton::cbStop,    TChmButton::cbRefresh, TChmButton::cbHome,
                                 TChmButton::cbPrint,   TChmButton::cbOptions};
  for (int i = 7; i <= 14; ++i) {
    form.CheckBox(i)->setChecked(true);
    // Boxes 7 to 14 map to buttons[0] to buttons[7], so box 10 must give cbStop alone.
    EXPECT_EQ(form.WindowChoice().Buttons, TChmButtons().Include(buttons[i - 7])) << i;
    form.CheckBox(i)->setChecked(false);
  }
  // Pointers to members let one loop compare all six flags: for each checked box i, flag j must be
  // true exactly when j equals i.
  bool TChmWindowChoice::*options[6] = {&TChmWindowChoice::Menu,  &TChmWindowChoice::Toolbar,
                                        &TChmWindowChoice::Captions, &TChmWindowChoice::OnTop,
                                        &TChmWindowChoice::Maximized, &TChmWindowChoice::Remember};
  for (int i = 1; i <= 6; ++i) {
    form.CheckBox(i)->setChecked(true);
    const TChmWindowChoice c = form.WindowChoice();
    for (int j = 1; j <= 6; ++j) EXPECT_EQ(c.*options[j - 1], i == j) << i << " " << j;
    form.CheckBox(i)->setChecked(false);
  }
}

TEST_F(ChmFormTest, ShowingSelectsTheStoredLanguageAndClosingStoresIt) {
  TChmFrm form(Settings, Languages, nullptr);
  // Set after construction on purpose: the dialog must read the setting when it is shown, not when
  // it is built.
  Settings.CHMDefaultLang = 131;
  EXPECT_EQ(Run(form, [&] {
              EXPECT_EQ(form.ComboBox1()->currentIndex(), 131);
              EXPECT_EQ(form.ComboBox1()->itemText(0).toStdString(), Languages.Text(TxtNone));
              form.ComboBox1()->setCurrentIndex(0);
              QTest::keyClick(form.ComboBox1(), Qt::Key_Escape);
            }),
            QDialog::Rejected);
  // Cancelled, the language is still stored.
  EXPECT_EQ(Settings.CHMDefaultLang, 0);
  EXPECT_EQ(form.LanguageId(), 0u);
  EXPECT_EQ(Run(form, [&] {
              // Position 154 is Spanish (International Sort), identifier 3082. Return is sent to a
              // check box, so accepting must work without the focus on the Ok button.
              form.ComboBox1()->setCurrentIndex(154);
              QTest::keyClick(form.CheckBox(3), Qt::Key_Return);
            }),
            QDialog::Accepted);
  EXPECT_EQ(Settings.CHMDefaultLang, 154);
  EXPECT_EQ(form.LanguageId(), 3082u);
  // A stored index outside the list selects nothing: the export then takes item 0.
  Settings.CHMDefaultLang = 500;
  Run(form, [&] { EXPECT_EQ(form.ComboBox1()->currentIndex(), -1); });
  EXPECT_EQ(form.LanguageId(), 0u);
}

TEST_F(ChmFormTest, ClickingAPictureSelectsItsStyle) {
  TChmFrm form(Settings, Languages, nullptr);
  Run(form, [&] {
    QTest::mouseClick(form.Image(2), Qt::LeftButton);
    EXPECT_TRUE(form.RadioButton(2)->isChecked());
    EXPECT_FALSE(form.FolderImages());
    // The first picture is clicked after the second, since folder images are already on at the
    // start and clicking it alone would prove nothing.
    QTest::mouseClick(form.Image(1), Qt::LeftButton);
    EXPECT_TRUE(form.FolderImages());
  });
}

// Goes through both built-in languages and then a language file on one dialog, so SetTexts must
// replace earlier texts, not just fill empty ones.
TEST_F(ChmFormTest, TextsInEachLanguage) {
  TChmFrm form(Settings, Languages, nullptr);
  form.SetTexts();
  EXPECT_EQ(form.windowTitle(), "CHM Parameters");
  EXPECT_EQ(form.CheckBox(7)->text(), "Hide/Show");
  EXPECT_EQ(form.findChild<QGroupBox*>("GroupBox2")->title(), " buttons ");
  EXPECT_EQ(form.findChild<QLabel*>("Label1")->text(), "Language:");
  EXPECT_EQ(form.Button(1)->text(), "Ok");
  Languages.UILanguage = LangRussian;
  form.SetTexts();
  EXPECT_EQ(form.windowTitle(), "Параметры CHM");
  EXPECT_EQ(form.Button(2)->text(), "Отмена");
  EXPECT_EQ(form.CheckBox(12)->text(), "Домой");
  EXPECT_EQ(form.findChild<QGroupBox*>("GroupBox3")->title(), " иконки ");
  // The unnamed stream is destroyed at the end of this statement, which closes the file before
  // ListLanguageFiles looks for it.
  std::ofstream(Dir.Path() + "/x.lng", std::ios::binary)
      << "[Info]\r\nLanguage=X\r\n[Data]\r\n15001=Hilfe\r\n15004=Fenster\r\n15021=Optionen\r\n";
  Languages.ListLanguageFiles(Dir.Path());
  Languages.LoadLanguageFile(Dir.Path(), 1);
  Languages.UILanguage = LangFile;
  form.SetTexts();
  EXPECT_EQ(form.windowTitle(), "Hilfe");
  EXPECT_EQ(form.findChild<QGroupBox*>("GroupBox1")->title(), " Fenster ");
  EXPECT_EQ(form.CheckBox(14)->text(), "Optionen");
  // The file has no text for this box, and the expected result is an empty caption, not the
  // Russian one left from before.
  EXPECT_EQ(form.CheckBox(1)->text(), "");
}

}  // namespace
}  // namespace qbx

namespace qbx {
namespace {

// The dialog as a person sees it, under a real X server (ChmForm.png).
using X11ChmForm = ChmFormTest;

TEST_F(X11ChmForm, ShowsEveryControlOnTheScreen) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (run under xvfb-run)";
  TChmFrm form(Settings, Languages, nullptr);
  Run(form, [&] {
    // An assertion that fails here leaves just this lambda; Run then still rejects the dialog, so
    // the test ends.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::qWait(200);
    const QImage shot = form.screen()->grabWindow(0).toImage();
    ASSERT_FALSE(shot.isNull());
    shot.save("ChmForm.png");
    EXPECT_TRUE(form.screen()->geometry().contains(form.frameGeometry()));
    for (int i = 1; i <= 14; ++i) {
      EXPECT_TRUE(form.CheckBox(i)->isVisible()) << i;
      // A box narrower than its size hint would cut off its caption.
      EXPECT_GE(form.CheckBox(i)->width(), form.CheckBox(i)->sizeHint().width()) << i;
    }
    EXPECT_TRUE(form.Image(1)->isVisible());
    EXPECT_TRUE(form.Button(1)->isDefault());
  });
}

}  // namespace
}  // namespace qbx
