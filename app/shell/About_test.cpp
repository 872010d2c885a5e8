// Tests of the about box: the version label in English and Russian, the
// translator shown only with a language file (also when it names none),
// the links opening their sites, and Esc closing the box.
#include "app/shell/About.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <fstream>

#include "app/shell/Languages.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

// Checks the box in two ways: by calling FormShow directly for each language, without opening the
// window, and by clicks and a key press on a box that is open. One box serves all the languages of
// the first test, so a text or label left over from the case before would be noticed.
TEST(About, VersionCaptionAndTranslatorFollowTheLanguage) {
  test::App();
  test::TTestDir dir;
  const std::string folder = dir.Sub("Languages");
  std::ofstream(folder + "/a.lng") << "[Info]\r\nVersion=2.5\r\nLanguage=Deutsch\r\nTranslator=\r\n"
                                      "[Data]\r\n1024=Fassung\r\n5001=Info\r\n";
  // Same as the first file but for the translator, so only that can make the two cases differ.
  std::ofstream(folder + "/b.lng") << "[Info]\r\nVersion=2.5\r\nLanguage=Deutsch\r\nTranslator=A. Translator\r\n"
                                      "[Data]\r\n1024=Fassung\r\n5001=Info\r\n";
  TLanguages l;
  l.ListLanguageFiles(folder);
  ASSERT_EQ(l.LangFiles.size(), 2u);
  TAboutForm box(l, nullptr);
  struct Case {
    uint8_t lang;
    const char* translator;  // of the language file
    const char *caption, *version;
    bool translatorShown;
  };
  const Case cases[] = {
      {LangEnglish, "", "About", "Version 2.5 (64-bit)", false},
      {LangRussian, "", "О программе", "Версия 2.5 (64-bit)", false},
      {LangFile, "", "Info", "Fassung 2.5 (64-bit)", true},
      {LangFile, "A. Translator", "Info", "Fassung 2.5 (64-bit)", true},
  };
  for (const Case& c : cases) {
    l.UILanguage = c.lang;
    l.LangFileIndex = 0;
    if (c.lang == LangFile) {
      // Relies on a.lng being listed first: index 1 is the file with no translator, 2 the one that
      // names one.
      l.LangFileIndex = std::string(c.translator).empty() ? 1 : 2;
      l.LoadLanguageFile(folder, l.LangFileIndex);
    }
    box.FormShow();
    EXPECT_EQ(box.windowTitle().toStdString(), c.caption);
    EXPECT_EQ(box.VersionLabel()->text().toStdString(), c.version);
    // isVisibleTo tells whether the label would show if the box did; isVisible would be false
    // throughout, as the box is never opened here.
    EXPECT_EQ(box.TranslatorLabel()->isVisibleTo(&box), c.translatorShown) << int(c.lang);
    EXPECT_EQ(box.TranslatorLabel()->text().toStdString(), c.translatorShown ? c.translator : "");
  }
}

TEST(About, TheLinksOpenTheirSitesAndEscCloses) {
  test::App();
  TLanguages l;
  TAboutForm box(l, nullptr);
  std::vector<std::string> opened;
  // Replaces the default opener, so the clicks record addresses instead of starting a browser.
  box.OnOpenUrl = [&](const QString& Url) { opened.push_back(Url.toStdString()); };
  box.show();
  EXPECT_EQ(box.ProgramLink()->text().toStdString(), "quillbox.vorn.example");
  EXPECT_EQ(box.MakerLink()->text().toStdString(), "www.vorn.example");
  QTest::mouseClick(box.ProgramLink(), Qt::LeftButton);
  QTest::mouseClick(box.MakerLink(), Qt::LeftButton);
  EXPECT_EQ(opened, (std::vector<std::string>{kProgramSite, kMakerSite}));
  QTest::keyClick(&box, Qt::Key_Escape);
  EXPECT_FALSE(box.isVisible());
}

}  // namespace
}  // namespace qbx
