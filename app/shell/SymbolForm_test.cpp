// Tests of the character map: the characters a font lists, the grid's
// choice and what Insert hands on; and the inserted objects' dialogs seen
// on a real screen.
#include "app/shell/SymbolForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>

#include <algorithm>

#include "app/shell/Languages.h"
#include "app/shell/PicturePropsForm.h"
#include "app/shell/ShellTestUtil.h"
#include "app/shell/VideoForm.h"

namespace qbx {
namespace {

// Checks the character list of the application's font, then drives the symbol dialog through its
// public methods and its named child widgets. A recording callback stands in for the editor and
// shows what Insert passes on. The last test shows three dialogs one after another on an X server,
// saves a picture of each and checks that they fit the screen and that their buttons have enough
// room.
TEST(SymbolForm, FontCharactersArePrintableAndInCodeOrder) {
  test::App();
  const std::vector<char32_t> codes = FontCharacters(QApplication::font());
  ASSERT_FALSE(codes.empty());
  EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
  EXPECT_NE(std::find(codes.begin(), codes.end(), U'A'), codes.end());
  // Each value tests an exclusion: blanks, control codes, both ends of the surrogate range, the
  // invisible format characters U+200B and U+FEFF, and U+FFFE, just past the end of the scan.
  for (char32_t none : {U' ', U'\t', U'\n', char32_t(0x7F), char32_t(0xA0), char32_t(0xD800), char32_t(0xDFFF),
                        char32_t(0x200B), char32_t(0xFEFF), char32_t(0xFFFE)})
    EXPECT_EQ(std::find(codes.begin(), codes.end(), none), codes.end()) << uint32_t(none);
}

TEST(SymbolForm, InsertHandsOnTheChosenCharacterAndFont) {
  test::App();
  TLanguages l;
  TInsertSymbolForm form(l, nullptr);
  std::vector<std::pair<std::string, std::string>> inserted;
  form.OnInsert = [&](const QString& Char, const QString& Family) {
    inserted.emplace_back(Char.toStdString(), Family.toStdString());
  };
  form.SetFontFamily(QApplication::font().family());
  // Read back from the form, since the test compares against the family the form itself reports.
  const QString family = form.FontFamily();
  EXPECT_FALSE(form.Selected().isEmpty()) << "the first character is chosen";
  ASSERT_TRUE(form.SelectCharacter(U'A'));
  EXPECT_EQ(form.Selected(), "A");
  EXPECT_EQ(form.findChild<QLabel*>("CodeLabel")->text(), "U+0041");
  form.findChild<QPushButton*>("InsertButton")->click();
  ASSERT_TRUE(form.SelectCharacter(U'z'));
  // The direct call must give the same result as the button click above, as both end in
  // InsertClick.
  form.InsertClick();
  EXPECT_EQ(inserted, (std::vector<std::pair<std::string, std::string>>{{"A", family.toStdString()},
                                                                         {"z", family.toStdString()}}));
  // A space is not in the grid, so the search fails and the earlier choice, "z", must survive.
  EXPECT_FALSE(form.SelectCharacter(U' '));
  EXPECT_EQ(form.Selected(), "z");
  EXPECT_EQ(form.windowTitle(), "Symbol");
  // The form holds a reference to these languages, and showing it sets the texts again, so the
  // change reaches the button without a new form.
  l.UILanguage = LangRussian;
  form.show();
  EXPECT_EQ(form.findChild<QPushButton*>("InsertButton")->text(), QString::fromUtf8("Вставить"));
}

}  // namespace
}  // namespace qbx

namespace qbx {
namespace {

// The inserted objects' dialogs as a person sees them, under a real X server
// (SymbolForm.png, VideoForm.png, PicturePropsForm.png).
TEST(X11ObjectDialogs, ShowWholeOnTheScreen) {
  test::App();
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (run under xvfb-run)";
  TLanguages l;
  TInsertSymbolForm symbols(l, nullptr);
  symbols.SetFontFamily(QApplication::font().family());
  TVideoForm video(l, nullptr);
  TPicturePropsForm picture(l, nullptr);
  TPictureProps p;
  p.Width = p.OwnWidth = 120;
  p.Height = p.OwnHeight = 80;
  picture.Fill(p, TMeasureUnit::Pixels);
  for (auto [dialog, file] : {std::pair<QDialog*, const char*>{&symbols, "SymbolForm.png"},
                              std::pair<QDialog*, const char*>{&video, "VideoForm.png"},
                              std::pair<QDialog*, const char*>{&picture, "PicturePropsForm.png"}}) {
    dialog->show();
    // Grabbing before the window is exposed could save a screen without the dialog; the further
    // 200 ms leave time for painting.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog)) << file;
    QTest::qWait(200);
    const QImage shot = dialog->screen()->grabWindow(0).toImage();
    ASSERT_FALSE(shot.isNull());
    shot.save(file);
    // The frame geometry includes the window's title bar and borders, so these must fit on the
    // screen too.
    EXPECT_TRUE(dialog->screen()->geometry().contains(dialog->frameGeometry())) << file;
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
      EXPECT_TRUE(b->isVisible()) << file;
      // A button narrower than its size hint could cut off its caption.
      EXPECT_GE(b->width(), b->sizeHint().width()) << file;
    }
    // Hidden before the next pass so that this dialog does not cover the next one in its picture.
    dialog->hide();
  }
}

}  // namespace
}  // namespace qbx
