// Tests of the info bar: its messages in each language, the slide-in, hiding
// and the click.
#include "app/shell/InfoBar.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/shell/Languages.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

// Drives a real TInfoBar inside a shown window and checks its caption, visibility, label height
// and page callback. The tests share a fixture whose language object feeds the bar, so changing
// UILanguage or loading a language file alters what the next ShowInfoMsg writes. The slide-in is
// stepped by calling Timer4Timer directly, so no test waits for real time. Languages is declared
// before Window and is therefore destroyed after it, which keeps the bar's reference valid to the
// end.
struct InfoBarTest : ::testing::Test {
  InfoBarTest() {
    // Qt needs its application object before the first widget is made.
    test::App();
    Window = std::make_unique<QWidget>();
    Bar = new TInfoBar(Languages, Window.get());
    Window->show();
  }
  // A language file with the given [Data] lines, loaded and in use.
  void UseLanguageFile(const std::string& Data) {
    // Binary mode keeps each "\r\n" as written on every platform. The stream is a temporary that
    // closes at the end of this statement, so the file is complete before it is listed and loaded.
    std::ofstream(Dir.Path() + "/x.lng", std::ios::binary) << "[Info]\r\nLanguage=X\r\n[Data]\r\n" << Data;
    Languages.ListLanguageFiles(Dir.Path());
    Languages.LoadLanguageFile(Dir.Path(), 1);
    Languages.UILanguage = LangFile;
  }
  std::string Caption() const { return Bar->Caption().toStdString(); }
  bool Visible() const { return Bar->isVisibleTo(Window.get()); }

  test::TTestDir Dir;
  TLanguages Languages;
  std::unique_ptr<QWidget> Window;
  TInfoBar* Bar = nullptr;  // owned by Window
};

// Message 5 is missing from the table because its text depends on a count and has its own test.
// Message 21 needs the version set first, which appears between the two shared texts.
TEST_F(InfoBarTest, EachMessageShowsItsTextAfterABlank) {
  Bar->NewVersionText = "2.6";
  const std::pair<uint8_t, const char*> cases[] = {
      {1, " You don't have an opened database. Please create a new one or open it from the File menu."},
      {2, " Your database doesn't have any nodes. To create a node select menu Tree - Add Node."},
      {3, " Press Ctrl+M to show main menu again."},
      {4, " Search string not found"},
      {6, " Error opening database. May be file is corrupted or opened in another copy of Vorn Quillbox."},
      {10, " Error writing database - going to read only mode"},
      {11, " The file you're trying to open does not exist."},
      {13, " The program has found a corruption in your database! Use File -> Database -> Repair database to fix it."},
      {14, " Your database file can not be found! Please check it and open again."},
      {18, " Some errors in your database were found and fixed"},
      {19, " Problem downloading image"},
      {20, " There was an error trying to attach file"},
      {21, " A new version of Vorn Quillbox is available - 2.6 (Left click here to get more information...)"},
      {24, " Error occured when trying to import image"},
      {25, " Database already opened in another instance"},
  };
  for (const auto& [no, text] : cases) {
    Bar->ShowInfoMsg(no);
    EXPECT_EQ(Caption(), text) << int(no);
    EXPECT_EQ(Bar->InfoMsgNo, no);
    EXPECT_TRUE(Visible());
  }
  // A number without a message keeps the caption but is shown as the current one.
  Bar->ShowInfoMsg(26);
  // The last case was message 25, so its caption must still be there after the unknown number 26.
  EXPECT_EQ(Caption(), cases[std::size(cases) - 1].second);
  EXPECT_EQ(Bar->InfoMsgNo, 26);
}

TEST_F(InfoBarTest, TheSlideInGrowsFrom2To20InNineSteps) {
  auto* timer = Bar->findChild<QTimer*>("Timer4");
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), 50);
  EXPECT_FALSE(Bar->SlideRunning());
  Bar->ShowInfoMsg(4);
  EXPECT_EQ(Bar->LabelHeight(), 2);
  for (int step = 1; step <= 9; ++step) {
    // Checked before each step: the timer must still run ahead of the ninth one, which takes the
    // height from 18 to 20 and stops it.
    EXPECT_TRUE(Bar->SlideRunning()) << step;
    Bar->Timer4Timer();
    EXPECT_EQ(Bar->LabelHeight(), 2 + 2 * step);
  }
  EXPECT_FALSE(Bar->SlideRunning());
  // A second message during the slide-in starts it again from 2.
  Bar->ShowInfoMsg(4);
  // Two steps bring the height to 6, so a fall back to 2 proves that message 7 restarted the
  // slide.
  Bar->Timer4Timer();
  Bar->Timer4Timer();
  Bar->ShowInfoMsg(7);
  EXPECT_EQ(Bar->LabelHeight(), 2);
  EXPECT_TRUE(Bar->SlideRunning());
}

TEST_F(InfoBarTest, HidingTakesOnlyTheCurrentMessageOrAny) {
  Bar->ShowInfoMsg(5);
  // Withdrawing message 4 must not remove message 5, which has taken its place.
  Bar->HideInfoMsg(4);
  EXPECT_TRUE(Visible());
  Bar->HideInfoMsg(5);
  EXPECT_FALSE(Visible());
  EXPECT_FALSE(Bar->SlideRunning());
  Bar->ShowInfoMsg(8);
  Bar->HideInfoMsg(0);
  EXPECT_FALSE(Visible());
}

TEST_F(InfoBarTest, ShowingAgainRetranslatesOnlyAVisibleBar) {
  Bar->ShowInfoMsg(4);
  Bar->HideInfoMsg(4);
  // The number 4 is still remembered, yet a hidden bar must not come back just because the
  // language is refreshed.
  Bar->ShowInfoMsg(0);
  EXPECT_FALSE(Visible());
  EXPECT_EQ(Bar->InfoMsgNo, 4);

  Bar->ShowInfoMsg(4);
  Languages.UILanguage = LangRussian;
  Bar->ShowInfoMsg(0);
  EXPECT_EQ(Caption(), " Искомая строка не найдена");
  EXPECT_EQ(Bar->InfoMsgNo, 4);
  // Key 1027 is the text of message 4, so the visible bar switches from the built-in Russian to
  // the file's text.
  UseLanguageFile("1027=Suchtext nicht gefunden\r\n");
  Bar->ShowInfoMsg(0);
  EXPECT_EQ(Caption(), " Suchtext nicht gefunden");
  Languages.UILanguage = LangEnglish;
  Bar->ShowInfoMsg(0);
  EXPECT_EQ(Caption(), " Search string not found");
}

// The Russian cases cover three endings: 21 takes the singular, 22 the form for few and 25 the
// form for many. 12 also takes the form for many although it ends in 2. In English 0 counts as
// plural.
TEST_F(InfoBarTest, TheReplacementCountTakesTheLanguagesEnding) {
  const std::tuple<uint8_t, int32_t, const char*> cases[] = {
      {LangEnglish, 1, " There were 1 replacement made"},  {LangEnglish, 0, " There were 0 replacements made"},
      {LangEnglish, 12, " There were 12 replacements made"}, {LangRussian, 21, " Сделано 21 замена"},
      {LangRussian, 22, " Сделано 22 замены"},             {LangRussian, 25, " Сделано 25 замен"},
      {LangRussian, 12, " Сделано 12 замен"},
  };
  for (const auto& [lang, count, text] : cases) {
    Languages.UILanguage = lang;
    Bar->ReplaceCount = count;
    Bar->ShowInfoMsg(5);
    EXPECT_EQ(Caption(), text) << count;
  }
}

// The expected caption shows that the quotes around the value are dropped on loading and that "%s"
// becomes empty for a file language. "%d" gives 3 and "%%" one "%", while "%x", "%n" and the last
// "%" stay.
TEST_F(InfoBarTest, AFilesReplacementTextIsFilledWithoutFormatting) {
  UseLanguageFile("1028=\"%s%d Ersetzungen %x %n 100%% %\"\r\n");
  Bar->ReplaceCount = 3;
  Bar->ShowInfoMsg(5);
  EXPECT_EQ(Caption(), " 3 Ersetzungen %x %n 100% %");
}

// Messages 19, 20 and 25 take their texts from named constants instead of numbered keys and stay
// English here. Message 1 has a key that this file does not define, so only the leading blank is
// left.
TEST_F(InfoBarTest, MessagesWithoutAKeyStayEnglishUnderALanguageFile) {
  UseLanguageFile("1027=Suchtext nicht gefunden\r\n");
  const std::pair<uint8_t, const char*> cases[] = {
      {19, " Problem downloading image"},
      {20, " There was an error trying to attach file"},
      {25, " Database already opened in another instance"},
      {4, " Suchtext nicht gefunden"},
      {1, " "},  // a key the file lacks
  };
  for (const auto& [no, text] : cases) {
    Bar->ShowInfoMsg(no);
    EXPECT_EQ(Caption(), text) << int(no);
  }
}

TEST_F(InfoBarTest, AClickHidesTheBarAndALeftClickOnANewVersionOpensThePage) {
  int opened = 0;
  Bar->OnOpenMakerPage = [&] { ++opened; };
  auto* label = Bar->findChild<QLabel*>("InfobarLabel1");
  ASSERT_NE(label, nullptr);
  struct Case {
    uint8_t Message;
    Qt::MouseButton Button;
    int Opened;
  } cases[] = {{21, Qt::RightButton, 0}, {21, Qt::LeftButton, 1}, {4, Qt::LeftButton, 0}, {21, Qt::MiddleButton, 0}};
  for (const Case& c : cases) {
    // The count and the bar are reset for each case, because the click before has hidden the bar
    // and may have called the callback.
    opened = 0;
    Bar->ShowInfoMsg(c.Message);
    ASSERT_TRUE(Visible());
    // The click goes to the label, which covers the bar; a plain QLabel ignores the release, so Qt
    // passes it on to the bar's handler.
    QTest::mouseClick(label, c.Button);
    EXPECT_FALSE(Visible()) << int(c.Message) << " " << c.Button;
    EXPECT_EQ(opened, c.Opened) << int(c.Message) << " " << c.Button;
  }
}

// The function needs no widget, so this test runs without the fixture. The cases include repeated
// marks, a lone "%" and an empty text.
TEST(InfoBarText, ReplacementFill) {
  const std::tuple<const char*, const char*> cases[] = {
      {"%d replacement%s", "7 replacements"}, {"%s-%s-%d", "s-s-7"}, {"50%% %", "50% %"},
      {"%", "%"},                             {"%1", "%1"},          {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(FillReplaceCount(in, 7, "s"), out) << in;
}

}  // namespace
}  // namespace qbx
