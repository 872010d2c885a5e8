// Tests of the colour dialog (offscreen): the start colour in the previews
// and the field, the hexadecimal field's keys and padding, the pickers kept
// in step, the saved palette's limit of 80 colours and deleting one, "Pick"
// taking the screen's pixel, and the setting Palette written on closing
// however the dialog closes.
#include "app/shell/ColorsForm.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "app/editing/ColorPalette.h"
#include "app/editing/ColorPickers.h"
#include "app/editing/NoteColors.h"
#include "app/shell/Languages.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

struct TDialogFixture {
  std::string Palette;
  TLanguages Languages;
  std::unique_ptr<TColorsDlg> Dlg;
  explicit TDialogFixture(std::string P = "") : Palette(std::move(P)) {
    test::App();
    Dlg = std::make_unique<TColorsDlg>(Palette, Languages, nullptr);
  }
};

TEST(ColorsDlg, TheStartColourFillsThePreviewsAndTheField) {
  TDialogFixture f;
  f.Dlg->Prepare(0x00FF00);
  EXPECT_EQ(f.Dlg->SelectedColor, -1);
  EXPECT_EQ(f.Dlg->Preview1Color(), 0x00FF00);
  EXPECT_EQ(f.Dlg->Preview3Color(), 0x00FF00);
  EXPECT_EQ(f.Dlg->HexEdit()->text(), "00FF00");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.Dlg->Picker(i)->Color(), 0x00FF00) << i;
  EXPECT_EQ(f.Dlg->Tabs()->currentIndex(), 0);
  EXPECT_EQ(f.Dlg->windowTitle(), "Color");
  EXPECT_EQ(f.Dlg->Tabs()->tabText(3), "Saved ");
}

TEST(ColorsDlg, TheHexFieldTakesOnlyHexDigitsAndPadsOnEnter) {
  TDialogFixture f;
  f.Dlg->Prepare(0);
  f.Dlg->HexEdit()->clear();
  f.Dlg->show();
  f.Dlg->HexEdit()->setFocus();
  QTest::keyClicks(f.Dlg->HexEdit(), "xFgF");
  EXPECT_EQ(f.Dlg->HexEdit()->text(), "FF");
  QTest::keyClick(f.Dlg->HexEdit(), Qt::Key_Return);
  EXPECT_EQ(f.Dlg->HexEdit()->text(), "0000FF");
  EXPECT_EQ(f.Dlg->Preview1Color(), 0xFF0000);  // blue as a colour number
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.Dlg->Picker(i)->Color(), 0xFF0000) << i;
  // Enter in the field does not close the dialog.
  EXPECT_TRUE(f.Dlg->isVisible());
  EXPECT_EQ(f.Dlg->SelectedColor, -1);
}

TEST(ColorsDlg, APickerChangeMovesThePreviewTheOtherPickersAndTheField) {
  TDialogFixture f;
  f.Dlg->Prepare(0xFFFFFF);
  f.Dlg->resize(500, 300);
  f.Dlg->show();
  TColorField* slh = f.Dlg->Picker(0);
  QTest::mouseClick(slh, Qt::LeftButton, {}, QPoint(slh->width() - 5, slh->height() / 2));
  int32_t c = slh->Color();
  EXPECT_NE(c, 0xFFFFFF);
  EXPECT_EQ(f.Dlg->Preview1Color(), c);
  EXPECT_EQ(f.Dlg->Picker(1)->Color(), c);
  EXPECT_EQ(f.Dlg->HexEdit()->text().toStdString(), ColorToHex(c));
  // Double-clicking the start preview returns to the start colour.
  f.Dlg->Preview3DblClick();
  EXPECT_EQ(f.Dlg->Preview1Color(), 0xFFFFFF);
  EXPECT_EQ(f.Dlg->Picker(0)->Color(), 0xFFFFFF);
}

TEST(ColorsDlg, TheSavedPaletteRefusesAnEightyFirstColourAndDeletingEnablesSave) {
  std::string full;
  for (int i = 0; i < 79; ++i) full += (i ? "," : "") + ColorToHex(i);
  TDialogFixture f(full);
  EXPECT_EQ(f.Dlg->Saved().size(), 79u);
  EXPECT_TRUE(f.Dlg->SaveButton()->isEnabled());
  f.Dlg->Prepare(0x123456);
  f.Dlg->SaveClick();
  ASSERT_EQ(f.Dlg->Saved().size(), 80u);
  EXPECT_EQ(f.Dlg->Saved().back(), 0x123456);
  EXPECT_FALSE(f.Dlg->SaveButton()->isEnabled());
  f.Dlg->SaveClick();
  EXPECT_EQ(f.Dlg->Saved().size(), 80u);
  f.Dlg->SavedCellClick(3);
  EXPECT_EQ(f.Dlg->Preview1Color(), 3);
  EXPECT_EQ(f.Dlg->HexEdit()->text(), "030000");
  f.Dlg->DeleteSaved(3);
  EXPECT_EQ(f.Dlg->Saved().size(), 79u);
  EXPECT_EQ(f.Dlg->Saved()[3], 4);
  EXPECT_TRUE(f.Dlg->SaveButton()->isEnabled());
}

TEST(ColorsDlg, OkReturnsPreviewOneAndEveryCloseWritesThePalette) {
  TDialogFixture f("FF0000");
  QTimer::singleShot(0, f.Dlg.get(), [&] {
    f.Dlg->SaveClick();
    f.Dlg->OkClick();
  });
  EXPECT_EQ(f.Dlg->Run(0x00FF00), 0x00FF00);
  EXPECT_EQ(f.Palette, "FF0000,00FF00");
  // Esc returns nothing and still writes the palette.
  QTimer::singleShot(0, f.Dlg.get(), [&] {
    f.Dlg->DeleteSaved(0);
    QTest::keyClick(f.Dlg.get(), Qt::Key_Escape);
  });
  EXPECT_EQ(f.Dlg->Run(0x00FF00), -1);
  EXPECT_EQ(f.Palette, "00FF00");
  QTimer::singleShot(0, f.Dlg.get(), [&] {
    f.Dlg->DeleteSaved(0);
    f.Dlg->reject();
  });
  f.Dlg->Run(0);
  EXPECT_EQ(f.Palette, "");
}

TEST(ColorsDlg, PickTakesTheScreensPixelOnRelease) {
  TDialogFixture f;
  f.Dlg->Prepare(0);
  f.Dlg->ScreenPixel = [](const QPoint&) { return 0x345678; };
  f.Dlg->PickStep();
  EXPECT_EQ(f.Dlg->Preview2Color(), 0x345678);
  EXPECT_EQ(f.Dlg->HexEdit()->text(), "785634");
  EXPECT_EQ(f.Dlg->Preview1Color(), 0);
  f.Dlg->PickRelease();
  EXPECT_EQ(f.Dlg->Preview1Color(), 0x345678);
  EXPECT_EQ(f.Dlg->Picker(2)->Color(), 0x345678);
}

}  // namespace
}  // namespace qbx
