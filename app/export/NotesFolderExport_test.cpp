// Tests of the folder export (offscreen): the numbering of pages and files,
// the escaping of names in the tree data, local links as pages, the tree
// script's colour lines, the site's fixed files and connector pictures, the
// tree data of a small base, shared styles, RTF files, an empty base, and a
// note that cannot be read or a folder that cannot be made.
#include "app/export/NotesFolderExport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>

#include <sstream>

#include "app/editing/ColorPalette.h"
#include "app/editing/NoteStream.h"
#include "app/export/ExportTestUtil.h"
#include "app/export/SiteResources.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;

// Splits at LF and expects a CR before each one. The check does not stop the test, so the CR is
// removed only if it is really there.
std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> out;
  std::istringstream in(Text);
  for (std::string line; std::getline(in, line);) {
    EXPECT_TRUE(!line.empty() && line.back() == '\r') << "CR LF after: " << line;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

// The fixture keeps a whole base in memory: the hooks read Notes and Data, and Lost, Messages and
// the icon files record what the export reported or asked for.
class NotesFolderExportTest : public ::testing::Test {
protected:
  NotesFolderExportTest() {
    test::App();
    // The file need not exist; its stem, "My Notes", becomes the name of the tree's root.
    Settings.BaseFileName = "/somewhere/My Notes.vqx";
    Settings.TreeWidth = 190;
    Settings.TreeColor = clWindow;
    Settings.TreeFontColor = 0x00336699;
    Settings.TreeFontSize = 9;
    Hooks.ReadNotes = [this] { return Notes; };
    Hooks.ReadNoteData = [this](int32_t Position) {
      // Positions start at 1, so the default FailAt of 0 lets every read through.
      if (Position == FailAt) throw std::runtime_error("read failed");
      return Data.at(static_cast<size_t>(Position - 1));
    };
    Hooks.CheckDatabaseLost = [this] { ++Lost; };
    Hooks.ShowInfoMsg = [this](int N) { Messages.push_back(N); };
    Hooks.SaveIcon = [this](int32_t Pic, const std::string& File) {
      // The text in place of a picture shows which icon number was asked for, so "icon 5" in
      // i1.png proves that the first note's Pic was used.
      test::WriteFile(File, "icon " + std::to_string(Pic));
    };
  }
  void Add(int32_t Level, const std::string& Name, TNoteDocument Doc = test::EmptyNote(), bool Exp = false,
           int32_t Pic = 0) {
    const auto n = static_cast<int32_t>(Notes.size()) + 1;
    Notes.push_back(TFolderNote{Level, 100 + n, Pic, Exp, Name});
    // The document is stored as a stream, so each export also goes through reading it back.
    Data.push_back(WriteNoteStream(Doc));
  }
  std::string Read(const std::string& Name) const { return test::ReadFileText(Out / Name); }
  void Export(int32_t Mode) { ExportNotesToFolder(Mode, Out.string(), Settings, Hooks); }

  test::TTestDir FDir;
  // Made from FDir, which must therefore be declared above it.
  fs::path Out = FDir.Sub("out");
  TFolderExportSettings Settings;
  TFolderExportHooks Hooks;
  std::vector<TFolderNote> Notes;
  std::vector<std::vector<uint8_t>> Data;
  int32_t FailAt = 0;
  int Lost = 0;
  std::vector<int> Messages;
};

TEST(NotesFolderNames, NumbersTakeTheWidthOfTheBase) {
  // The pairs stand on both sides of the bounds at 99 and 999 notes; the five-digit ones show that
  // the width is a minimum and cuts nothing.
  const std::tuple<int32_t, int32_t, const char*> cases[] = {
      {1, 9, "01"},     {9, 9, "09"},     {99, 99, "99"},     {1, 100, "001"},    {120, 120, "120"},
      {5, 1000, "0005"}, {999, 1000, "0999"}, {10000, 10000, "10000"}, {12345, 20000, "12345"},
  };
  for (auto [i, count, expected] : cases) EXPECT_EQ(NoteNumber(i, count), expected) << i << " of " << count;
}

TEST(NotesFolderNames, NamesAreEscapedForTheScriptWhole) {
  EXPECT_EQ(EscapeJsString("O'Neil's"), "O\\'Neil\\'s");
  // Three characters need escaping here, the backslash, the apostrophe and the double quote, and
  // each gets a backslash of its own.
  EXPECT_EQ(EscapeJsString("a\\'b\"c"), "a\\\\\\'b\\\"c");
  std::string cyrillic;
  // Two hundred letters of two bytes each must come out unchanged, neither shortened nor with any
  // of their bytes taken for a quote.
  for (int i = 0; i < 200; ++i) cyrillic += "Ж";
  ASSERT_EQ(cyrillic.size(), 400u);
  EXPECT_EQ(EscapeJsString(cyrillic), cyrillic);
}

TEST(NotesFolderNames, LocalLinksBecomePages) {
  // One note is known, tag 12 at position 7; every other tag gives 0, the sign for none.
  auto page = [](int32_t Tag) { return Tag == 12 ? 7 : 0; };
  const std::pair<const char*, const char*> cases[] = {
      {"local://12", "07.htm"},
      {"LOCAL://12", "07.htm"},
      {"local://12#Part 2", "07.htm#Part 2"},
      {"local://99", "01.htm"},  // no such note: the first page
      {"local://abc", "abc"},
      {"local://0", "0"},
      {"local://", ""},
      {"http://example.org/", "http://example.org/"},
      {"local:/", "local:/"},
  };
  // A base of 20 notes has two-digit pages. "local:/" has seven characters, one too few for the
  // scheme, and so stays as it is.
  for (auto [target, expected] : cases) EXPECT_EQ(SitePageTarget(target, 20, page), expected) << target;
  // The same link in a base of 120 notes takes three digits, as the page's file name does.
  EXPECT_EQ(SitePageTarget("local://12", 120, page), "007.htm");
}

TEST(NotesFolderNames, ColorsInHex) {
  EXPECT_EQ(ColorToHex(clNone), "FFFFFF");
  EXPECT_EQ(ColorToHex(clWindow), "FFFFFF");
  // The colour value holds red in its lowest byte while the text puts red first, so 0x00332211
  // becomes "112233".
  EXPECT_EQ(ColorToHex(0x000000FF), "FF0000");
  EXPECT_EQ(ColorToHex(0x00332211), "112233");
  EXPECT_EQ(ColorToHex(static_cast<int32_t>(0xFF000012)), "120000");  // not resolved
}

TEST(NotesFolderNames, TheScriptsColourLinesAreReplaced) {
  const std::string script = *SiteResource("SCRIPT");
  std::vector<std::string> lines;
  std::istringstream in(TreeScriptWithColors(script, 0x000000FF, 0x00336699, 11));
  // Each line ends in CR LF; getline takes the LF and substr the CR.
  for (std::string l; std::getline(in, l);) lines.push_back(l.substr(0, l.size() - 1));
  ASSERT_GT(lines.size(), 14u);
  std::vector<std::string> replaced;
  // The replacement is confined to the first 14 lines, so only these are searched for the six
  // appearance lines.
  for (size_t i = 0; i < 14; ++i) {
    if (lines[i].find("Colour") != std::string::npos || lines[i].find("TreeViewFontSize") != std::string::npos)
      replaced.push_back(lines[i]);
  }
  EXPECT_EQ(replaced, (std::vector<std::string>{"   bgColour = '#FF0000';", "   lColour = '#996633';",
                                                "   alColour = '#996633';", "   vlColour = '#996633';",
                                                "   tColour = '#996633';", "   TreeViewFontSize = '11pt';"}));
  // The rest is the script as it is.
  std::istringstream original(script);
  // Counts the lines of the original and compares those from index 14 on, the fifteenth line, with
  // the result.
  size_t n = 0;
  for (std::string l; std::getline(original, l); ++n) {
    if (n >= 14) {
      EXPECT_EQ(lines.at(n), l);
    }
  }
  // Equal counts mean that lines were replaced in place, none added or dropped.
  EXPECT_EQ(n, lines.size());
  const std::string defaults = TreeScriptWithColors(script, clWindow, 0, 8);
  // clWindow is a system colour and must arrive in the script as a plain hex value.
  EXPECT_NE(defaults.find("   bgColour = '#FFFFFF';\r\n"), std::string::npos);
}

TEST(NotesFolderNames, TheConnectorPicturesAreGifsOfTheirShapes) {
  // tv-blank, tv-closed-cont, tv-closed-end, tv-line, tv-link-cont, tv-link-end, tv-open-cont, tv-open-end
  struct TShape {
    bool Up, Down, Right, Box, Plus;
  };
  // Each row tells which strokes a picture has. The third, tv-closed-end, has a line from above
  // and to the right but none downwards, and a box with a plus in it.
  const TShape shapes[8] = {{false, false, false, false, false}, {true, true, true, true, true},
                            {true, false, true, true, true},     {true, true, false, false, false},
                            {true, true, true, false, false},    {true, false, true, false, false},
                            {true, true, true, true, false},     {true, false, true, true, false}};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i + 1);
    const std::string gif = *SiteResource("GIF" + std::to_string(i + 1));
    QImage image;
    // Qt's own GIF reader decodes the data, so the pictures are checked by something other than
    // the code that made them.
    ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(gif.data()), static_cast<int>(gif.size()), "GIF"));
    ASSERT_EQ(image.size(), QSize(19, 16));
    auto black = [&](int X, int Y) { return qGray(image.pixel(X, Y)) < 128; };
    // Column 9 is the middle of the 19, so its top and bottom pixels show whether the line joins
    // the rows above and below; column 18 is the right edge, where the line meets the icon.
    EXPECT_EQ(black(9, 0), shapes[i].Up);
    EXPECT_EQ(black(9, 15), shapes[i].Down);
    EXPECT_EQ(black(18, 8), shapes[i].Right);
    EXPECT_EQ(black(5, 8), shapes[i].Box);
    EXPECT_EQ(black(9, 6), shapes[i].Box ? shapes[i].Plus : shapes[i].Up);  // inside a box only a plus is drawn
    EXPECT_FALSE(black(0, 0));
  }
  // There are eight pictures, and a name beyond them gives no resource.
  EXPECT_FALSE(SiteResource("GIF9"));
  // A picture larger than the code table, so that the encoder starts it again.
  std::vector<uint8_t> pixels(100 * 100);
  // Stripes of 7 pixels run on across the row ends. As 100 is no multiple of 14, the pattern
  // shifts by 2 pixels from row to row, so the rows are not all alike.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i / 7) % 2);
  const std::string big = EncodeTwoColorGif(100, 100, pixels);
  QImage image;
  ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(big.data()), static_cast<int>(big.size()), "GIF"));
  // A sample of rows and columns is enough: once the decoder lost step with the codes, the pixels
  // after that point would be wrong.
  for (int y = 0; y < 100; y += 13)
    for (int x = 0; x < 100; x += 7) EXPECT_EQ(qGray(image.pixel(x, y)) < 128, pixels[static_cast<size_t>(y * 100 + x)] == 1);
}

TEST_F(NotesFolderExportTest, TheSiteHasItsFramesScriptTreeDataPagesAndIcons) {
  TNoteDocument first = test::SampleNote();  // with a picture and a link
  TNoteDocument linked = test::EmptyNote();
  std::get<TNoteParagraph>(linked.Blocks[0].Value).Items = {test::Run(0, u"to third")};
  // Tag 103 belongs to the third note added below, so the link must become "03.htm#Sub", with its
  // target being the anchor set on that note.
  std::get<TNoteParagraph>(linked.Blocks[0].Value).Items[0].Link = "local://103#Sub";
  TNoteDocument third = test::EmptyNote();
  std::get<TNoteParagraph>(third.Blocks[0].Value).Items = {test::Run(0, u"here")};
  std::get<TNoteParagraph>(third.Blocks[0].Value).Items[0].Anchors = {"Sub"};
  // All three notes are marked as expanded, but only the first has a child: the tree data must
  // give it state 1 and the others -1.
  Add(1, "First", first, true, 5);
  Add(2, "O'Neil's", linked, true, 7);
  Add(1, "Third", third, true, 9);
  Export(2);
  EXPECT_TRUE(Messages.empty());
  EXPECT_EQ(Lost, 0);
  // The tree's column is 200 wide, the 190 of the settings plus 10.
  EXPECT_EQ(Lines(Read("0 - Index.htm")),
            (std::vector<std::string>{
                "<HTML><HEAD>", "<TITLE>Vorn Quillbox</TITLE>",
                "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">",
                "<SCRIPT LANGUAGE=\"JavaScript1.2\" SRC=\"treeview/treeview.js\"></SCRIPT>",
                "<SCRIPT LANGUAGE=\"JavaScript1.2\" SRC=\"treeview/treedata.js\"></SCRIPT>", "</HEAD>",
                "<FRAMESET ROWS=\"*\" COLS=\"200,1*\" FRAMEBORDER=\"1\" BORDER=\"1\" FRAMESPACING=\"0\" "
                "onLoad=\"InitTreeView();loadTreeData();drawTreeView();\">",
                "<FRAME NAME=\"navFrame\" SCROLLING=\"AUTO\" src=\"navframe.htm\">",
                "<FRAME NAME=\"mainFrame\" SRC=\"homeframe.htm\" SCROLLING=\"AUTO\">",
                "</FRAMESET><NOFRAMES><BODY></BODY></NOFRAMES></HTML>"}));
  EXPECT_EQ(Lines(Read("navframe.htm")),
            (std::vector<std::string>{
                "<HTML>", "<HEAD><TITLE>Navigation Page</TITLE></HEAD><BODY BGCOLOR=\"#FFFFFF\" BACKGROUND=\"\"></BODY>",
                "</HTML>"}));
  EXPECT_EQ(Read("homeframe.htm"), *SiteResource("HOMEHTML"));
  EXPECT_NE(Read("homeframe.htm").find("Created by Vorn Quillbox"), std::string::npos);
  // TreeScriptWithColors has its own test above; here it supplies the expected text, so this
  // checks that the settings reach it.
  EXPECT_EQ(Read("treeview/treeview.js"), TreeScriptWithColors(*SiteResource("SCRIPT"), clWindow, 0x00336699, 9));
  // The temporary copy of the script must be gone once treeview.js is written.
  EXPECT_FALSE(fs::exists(Out / "treeview" / "treeview.tmp"));
  for (const char* gif : {"tv-blank.gif", "tv-closed-cont.gif", "tv-closed-end.gif", "tv-line.gif",
                          "tv-link-cont.gif", "tv-link-end.gif", "tv-open-cont.gif", "tv-open-end.gif"})
    EXPECT_TRUE(fs::exists(Out / "treeview" / gif)) << gif;
  EXPECT_EQ(Lines(Read("treeview/treedata.js")),
            (std::vector<std::string>{
                "function loadTreeData()", "{",
                "TreeViewData.add(new Node('root', '', 'root.png', 'root.png', -1, 'My Notes', '', 16, 16));",
                "TreeViewData.add(new Node('n1', 'root', 'i1.png', 'i1.png', 1, 'First', '01.htm', 'mainFrame', 16, 16));",
                "TreeViewData.add(new Node('n2', 'n1', 'i2.png', 'i2.png', -1, 'O\\'Neil\\'s', '02.htm', 'mainFrame', 16, 16));",
                "TreeViewData.add(new Node('n3', 'root', 'i3.png', 'i3.png', -1, 'Third', '03.htm', 'mainFrame', 16, 16));",
                "}"}));
  EXPECT_EQ(Read("treeview/root.png"), "icon 0");
  EXPECT_EQ(Read("treeview/i1.png"), "icon 5");
  EXPECT_EQ(Read("treeview/i3.png"), "icon 9");
  // The pages: their pictures under images, the shared style sheet linked,
  // a link between notes as the page of its note with the bookmark.
  const std::string page1 = Read("01.htm");
  EXPECT_NE(page1.find("<title>First</title>"), std::string::npos);
  EXPECT_NE(page1.find("href=\"styles.css\""), std::string::npos);
  EXPECT_EQ(page1.find(".ts0 {"), std::string::npos) << "the classes stand in the style sheet only";
  EXPECT_NE(page1.find("src=\"images/01_image1.png\""), std::string::npos);
  EXPECT_TRUE(fs::exists(Out / "images" / "01_image1.png"));
  EXPECT_NE(Read("02.htm").find("href=\"03.htm#Sub\""), std::string::npos);
  EXPECT_NE(Read("03.htm").find("name=\"Sub\""), std::string::npos);
  // Every class a page uses is in the style sheet with the look of its style.
  const std::string css = Read("styles.css");
  const QRegularExpression used("class=\"(ts\\d+)\"");
  for (const char* page : {"01.htm", "02.htm", "03.htm"}) {
    // Collects every text class the pages name and looks each up in the common sheet; a page
    // written with its own style numbers could name one that is not there.
    auto it = used.globalMatch(QString::fromStdString(Read(page)));
    while (it.hasNext()) {
      const std::string cls = it.next().captured(1).toStdString();
      EXPECT_NE(css.find("." + cls + " {"), std::string::npos) << page << " " << cls;
    }
  }
  EXPECT_NE(css.find("font-weight: bold"), std::string::npos);
}

TEST_F(NotesFolderExportTest, RtfFilesAreNamedByNumberAndUsableName) {
  // Twenty notes keep the numbers at two digits. The seventh has characters that are not allowed
  // in file names: the colon becomes "-", the slash and the question mark become "_".
  for (int i = 1; i <= 20; ++i) Add(1, i == 7 ? "Plan: A/B?" : "Note " + std::to_string(i));
  Export(1);
  EXPECT_TRUE(fs::exists(Out / "07. Plan- A_B_.rtf"));
  // rfind from position 0 returns 0 only if the text begins with the RTF header.
  EXPECT_EQ(Read("20. Note 20.rtf").rfind("{\\rtf", 0), 0u);
  EXPECT_TRUE(fs::exists(Out / "styles.css"));
  EXPECT_FALSE(fs::exists(Out / "treeview"));
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(Out)) files += e.is_regular_file() ? 1 : 0;
  // Twenty notes and the style sheet.
  EXPECT_EQ(files, 21u);
}

TEST_F(NotesFolderExportTest, RtfFilesOfLongNamesFitTheFileSystemAndTheNotesAfterThemAreWritten) {
  std::string cyrillic;
  for (int i = 0; i < 200; ++i) cyrillic += "\xD0\x96";  // 400 bytes, 200 characters
  Add(1, cyrillic);
  Add(1, std::string(300, 'n'));
  Add(1, "after");
  Export(1);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Out)) names.push_back(e.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted; the digits put the notes
  // before styles.css.
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 4u);
  // 123 whole letters: the next would take the name past 255 bytes.
  EXPECT_EQ(names[0], "01. " + cyrillic.substr(0, 246) + ".rtf");
  // Here the limit is met exactly: 4 bytes of number, 247 letters and 4 of ".rtf" make 255.
  EXPECT_EQ(names[1], "02. " + std::string(247, 'n') + ".rtf");
  EXPECT_EQ(names[2], "03. after.rtf");
  EXPECT_EQ(names[3], "styles.css");
}

TEST_F(NotesFolderExportTest, ABaseOf120NotesHasThreeDigitPagesAndPlainIconNumbers) {
  for (int i = 1; i <= 120; ++i) Add(1, "n");
  Export(2);
  EXPECT_TRUE(fs::exists(Out / "001.htm"));
  EXPECT_TRUE(fs::exists(Out / "120.htm"));
  EXPECT_FALSE(fs::exists(Out / "01.htm"));
  EXPECT_TRUE(fs::exists(Out / "treeview" / "i9.png"));
  EXPECT_TRUE(fs::exists(Out / "treeview" / "i120.png"));
  // One node shows both kinds of number: the icon's is plain, the page's is padded to three
  // digits.
  EXPECT_NE(Read("treeview/treedata.js").find("'i9.png', 'i9.png', -1, 'n', '009.htm'"), std::string::npos);
}

TEST_F(NotesFolderExportTest, AnEmptyBaseGivesTheFixedFilesOrOnlyTheStyleSheet) {
  Export(1);
  size_t files = 0;
  // The walk is recursive and counts folders too, so an empty treeview or images folder left by
  // mode 1 would be noticed.
  for (const auto& e : fs::recursive_directory_iterator(Out)) {
    ++files;
    EXPECT_EQ(e.path().filename(), "styles.css");
  }
  EXPECT_EQ(files, 1u);
  // The second export goes into the same folder and adds the site's fixed files to the style sheet
  // already there.
  Export(2);
  EXPECT_TRUE(fs::exists(Out / "0 - Index.htm"));
  EXPECT_EQ(Lines(Read("treeview/treedata.js")),
            (std::vector<std::string>{
                "function loadTreeData()", "{",
                "TreeViewData.add(new Node('root', '', 'root.png', 'root.png', -1, 'My Notes', '', 16, 16));", "}"}));
}

TEST_F(NotesFolderExportTest, ANoteThatCannotBeReadEndsTheExportWithWhatWasWritten) {
  Add(1, "one");
  Add(1, "two");
  Add(1, "three");
  // The first note is written before the failure, the third is never reached.
  FailAt = 2;
  Export(2);
  EXPECT_EQ(Lost, 1);
  EXPECT_TRUE(fs::exists(Out / "01.htm"));
  EXPECT_FALSE(fs::exists(Out / "02.htm"));
  EXPECT_FALSE(fs::exists(Out / "03.htm"));
  const std::vector<std::string> data = Lines(Read("treeview/treedata.js"));
  // The function line, the opening brace, the root, the first note and the closing brace: the tree
  // stays a whole script although the export broke off.
  ASSERT_EQ(data.size(), 5u);
  EXPECT_EQ(data.back(), "}");
  EXPECT_TRUE(fs::exists(Out / "styles.css"));
  // A damaged stored document is a note that cannot be read.
  Data[1] = {1, 2, 3};
  // The hook now succeeds and hands over the three damaged bytes, so this time it is reading the
  // stream that fails; Lost goes from 1 to 2.
  FailAt = 0;
  Export(1);
  EXPECT_EQ(Lost, 2);
  EXPECT_TRUE(fs::exists(Out / "01. one.rtf"));
  EXPECT_FALSE(fs::exists(Out / "02. two.rtf"));
}

TEST_F(NotesFolderExportTest, ASiteWhoseFoldersCannotBeMadeIsReportedAndWritesNoPage) {
  Add(1, "one");
  // A plain file named "images" stands in the way of the folder, so the site's set-up fails at its
  // first step.
  test::WriteFile(Out / "images", "a file where the folder would go");
  Export(2);
  EXPECT_EQ(Messages, std::vector<int>{15});
  EXPECT_FALSE(fs::exists(Out / "01.htm"));
  // A failed set-up leaves at once, unlike a failure inside the loop, after which the style sheet
  // is still written.
  EXPECT_FALSE(fs::exists(Out / "styles.css"));
  EXPECT_EQ(Read("images"), "a file where the folder would go") << "nothing is deleted";
}

TEST_F(NotesFolderExportTest, AFileThatCannotBeWrittenEndsTheLoopQuietly) {
  Add(1, "one");
  Add(1, "two");
  // The name must be exactly the one the export builds for the second note, or its file would be
  // written without trouble.
  fs::create_directories(Out / "02. two.rtf");  // a folder where the file would go
  Export(1);
  // A file that cannot be written shows no message and is not taken for a lost database; the loop
  // just ends, and the first note and the style sheet remain.
  EXPECT_TRUE(Messages.empty());
  EXPECT_EQ(Lost, 0);
  EXPECT_TRUE(fs::exists(Out / "01. one.rtf"));
  EXPECT_TRUE(fs::exists(Out / "styles.css"));
}

}  // namespace
}  // namespace qbx
