// Tests of the PDF options dialog: its first choices, the password boxes
// switching their edits and the permissions, the whole-database group, the
// pictures choosing the orientation, and the language texts.
#include "app/export/PdfOptions.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "app/shell/Languages.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

// Languages lives in the fixture and so outlives the dialogs the tests make on the stack, which
// keep a reference to it. Each test gets a new fixture, so a language set in one does not carry
// over to another.
class PdfOptionsTest : public ::testing::Test {
protected:
  // Qt needs an application object before the first widget is made, so this comes before any
  // dialog.
  void SetUp() override { test::App(); }
  TLanguages Languages;
};

TEST_F(PdfOptionsTest, StartsWithA4PortraitTheMarginsAndEveryPermission) {
  TPdfFrm f(Languages, nullptr);
  const TPdfOptions o = f.Options();
  EXPECT_EQ(f.windowTitle(), "PDF Parameters");
  EXPECT_EQ(f.ComboBox1()->count(), 19);
  EXPECT_EQ(f.ComboBox1()->currentText(), "A4");
  // Index 18 is the last of the 19 entries, so this and the count together pin the end of the
  // list.
  EXPECT_EQ(f.ComboBox1()->itemText(18), "Envelope #11");
  EXPECT_EQ(f.ComboBox2()->currentText(), "Normal");
  EXPECT_FALSE(o.Landscape);
  EXPECT_EQ(o.PaperSize, 1);
  // The order is left, right, top, bottom; the bottom margin alone starts at 20.
  EXPECT_EQ((std::vector<int32_t>{o.MarginLeft, o.MarginRight, o.MarginTop, o.MarginBottom}),
            (std::vector<int32_t>{10, 10, 10, 20}));
  EXPECT_EQ(o.View, 0);
  EXPECT_FALSE(o.OpenPasswordOn);
  EXPECT_FALSE(o.OwnerPasswordOn);
  for (bool a : o.Allow) EXPECT_TRUE(a);
  EXPECT_FALSE(o.Separators);
  // Both password boxes start unchecked, so their edits and the permissions start disabled.
  EXPECT_FALSE(f.Edit1()->isEnabled());
  EXPECT_FALSE(f.Edit2()->isEnabled());
  EXPECT_FALSE(f.PermissionsGroup()->isEnabled());
  EXPECT_EQ(f.Edit1()->maxLength(), 60);
  EXPECT_EQ(f.Edit2()->echoMode(), QLineEdit::Password);
}

TEST_F(PdfOptionsTest, PasswordBoxesSwitchTheirEditsAndEmptyThem) {
  TPdfFrm f(Languages, nullptr);
  // A simulated click sends the clicked signal as a user's click does; setChecked would not.
  QTest::mouseClick(f.CheckBox(10), Qt::LeftButton);
  EXPECT_TRUE(f.Edit2()->isEnabled());
  // Box 10 switches Edit2 alone; Edit1 waits for box 1.
  EXPECT_FALSE(f.Edit1()->isEnabled());
  f.Edit2()->setText("reader");
  QTest::mouseClick(f.CheckBox(1), Qt::LeftButton);
  EXPECT_TRUE(f.Edit1()->isEnabled());
  EXPECT_TRUE(f.PermissionsGroup()->isEnabled());
  // isEnabled is also false while a parent is disabled, so this covers the group as well as the
  // boxes.
  for (int i = 2; i <= 9; ++i) EXPECT_TRUE(f.CheckBox(i)->isEnabled());
  f.Edit1()->setText("owner");
  // Boxes 2 to 9 stand for Allow[0] to Allow[7], so box 3 is Allow[3 - 2], the print permission.
  f.CheckBox(3)->setChecked(false);
  TPdfOptions o = f.Options();
  EXPECT_TRUE(o.OpenPasswordOn && o.OwnerPasswordOn);
  EXPECT_EQ(o.OpenPassword, "reader");
  EXPECT_EQ(o.OwnerPassword, "owner");
  EXPECT_FALSE(o.Allow[1]);

  // The second clicks uncheck both boxes; the texts typed above must then be gone from the
  // options.
  QTest::mouseClick(f.CheckBox(1), Qt::LeftButton);
  QTest::mouseClick(f.CheckBox(10), Qt::LeftButton);
  o = f.Options();
  EXPECT_EQ(o.OwnerPassword, "");
  EXPECT_EQ(o.OpenPassword, "");
  EXPECT_FALSE(f.PermissionsGroup()->isEnabled());
  EXPECT_FALSE(f.CheckBox(2)->isEnabled());
}

TEST_F(PdfOptionsTest, WholeDatabaseGroupOnlyForSeveralNotes) {
  TPdfFrm f(Languages, nullptr);
  f.SetSeveral(false);
  EXPECT_FALSE(f.GroupBox6()->isEnabled());
  // The same dialog is switched back on, since it is used again for later exports.
  f.SetSeveral(true);
  EXPECT_TRUE(f.GroupBox6()->isEnabled());
}

TEST_F(PdfOptionsTest, PicturesChooseTheOrientationAndChoicesStay) {
  TPdfFrm f(Languages, nullptr);
  f.Image2Click();
  EXPECT_TRUE(f.Options().Landscape);
  f.Image1Click();
  EXPECT_FALSE(f.Options().Landscape);
  // FormShow runs after these changes and must keep them; 2 and 0 differ from the starting view 0
  // and bottom margin 20.
  f.ComboBox2()->setCurrentIndex(2);
  f.SpinEdit(4)->setValue(0);
  f.FormShow();
  EXPECT_EQ(f.Options().View, 2);
  EXPECT_EQ(f.Options().MarginBottom, 0);
}

TEST_F(PdfOptionsTest, TextsFollowTheLanguage) {
  Languages.UILanguage = LangRussian;
  TPdfFrm f(Languages, nullptr);
  f.FormShow();
  EXPECT_EQ(f.windowTitle(), "Параметры PDF");
  EXPECT_EQ(f.ComboBox2()->itemText(3), "Во весь экран");
  EXPECT_EQ(f.ComboBox1()->itemText(1), "A4");  // the page sizes are not translated

  // The same dialog changes language here: FormShow fetches the texts again each time.
  Languages.UILanguage = LangFile;
  Languages.LangStrings.Set(17001, "PDF-Optionen");
  Languages.LangStrings.Set(17002, "Ausrichtung");
  f.FormShow();
  EXPECT_EQ(f.windowTitle(), "PDF-Optionen");
  // The first group box found is the orientation group; its title carries a space on each side of
  // the language file's text.
  EXPECT_EQ(f.findChildren<QGroupBox*>().at(0)->title(), " Ausrichtung ");
  EXPECT_EQ(f.RadioButton(1)->text(), "");  // a key the file lacks
}

}  // namespace
}  // namespace qbx
