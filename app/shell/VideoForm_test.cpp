// Tests of the "Insert Video" dialog: its five texts in English, Russian and
// from a language file in the order of its keys; the field is cleared at
// each show; Enter inserts the field's text and closes, Esc closes without.
#include "app/shell/VideoForm.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <fstream>

#include "app/shell/Languages.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

TEST(VideoForm, TextsFollowTheInterfaceLanguage) {
  test::App();
  test::TTestDir dir;
  TLanguages l;
  TVideoForm form(l, nullptr);
  // The lambda reads the widgets anew at each call, in the order of keys 22001 to 22005, so one
  // helper serves before and after each language change.
  auto texts = [&] {
    return std::vector<std::string>{form.windowTitle().toStdString(),
                                    form.findChild<QPushButton*>("Button1")->text().toStdString(),
                                    form.findChild<QPushButton*>("Button2")->text().toStdString(),
                                    form.findChild<QLabel*>("Label1")->text().toStdString(),
                                    form.findChild<QLabel*>("Label2")->text().toStdString()};
  };
  // SetTexts has not been called by the test yet: these texts come from the constructor.
  EXPECT_EQ(texts(), (std::vector<std::string>{"Insert Video", "Insert", "Cancel",
                                               "Paste link here to insert flash video from Internet:",
                                               "You can insert complete embed code from the following services:"}));
  l.UILanguage = LangRussian;
  // Changing the language alone leaves the widgets as they are; an unshown dialog needs this call
  // to follow.
  form.SetTexts();
  EXPECT_EQ(texts()[0], "Вставка видео");
  EXPECT_EQ(texts()[2], "Отменить");
  // The stream is a temporary, destroyed at the end of the statement, so the file is written out
  // and closed before the language list reads the folder.
  std::ofstream(dir.Path() + "/x.lng", std::ios::binary)
      << "[Info]\r\nLanguage=X\r\n[Data]\r\n22001=Video\r\n22002=Rein\r\n22003=Nein\r\n22004=Adresse:\r\n"
         "22005=Dienste:\r\n";
  l.ListLanguageFiles(dir.Path());
  l.LoadLanguageFile(dir.Path(), 1);
  l.UILanguage = LangFile;
  form.SetTexts();
  EXPECT_EQ(texts(), (std::vector<std::string>{"Video", "Rein", "Nein", "Adresse:", "Dienste:"}));
  for (int i = 1; i <= 12; ++i) EXPECT_NE(form.findChild<QLabel*>(QString("Image%1").arg(i)), nullptr) << i;
}

TEST(VideoForm, EnterInsertsTheFieldAndEachShowStartsEmpty) {
  test::App();
  TLanguages l;
  TVideoForm form(l, nullptr);
  std::vector<std::string> inserted;
  form.OnInsert = [&](const QString& Text) { inserted.push_back(Text.toStdString()); };
  form.show();
  QTest::keyClicks(form.Edit1(), "http://youtu.be/x");
  // The key goes to the field, not to the button, which tests that Return reaches Insert from
  // where the user types.
  QTest::keyClick(form.Edit1(), Qt::Key_Return);
  EXPECT_EQ(inserted, (std::vector<std::string>{"http://youtu.be/x"}));
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Accepted);
  // The field still holds the first link until this second show clears it.
  form.show();
  EXPECT_TRUE(form.Edit1()->text().isEmpty());
  QTest::keyClicks(form.Edit1(), "abc");
  // QDialog answers Esc with reject, which bypasses Button1Click, so "abc" is not handed on and
  // the count stays 1.
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(inserted.size(), 1u);
}

}  // namespace
}  // namespace qbx
