// Tests of the compiled help export over notes given in memory: the page
// names and their width, the links between notes, the two sitemaps line by
// line, the pictures beside the pages, the help file's settings, and the
// ways the export stops.
#include "app/shell/ChmExport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "app/editing/NoteStream.h"
#include "app/editing/PictureTestUtil.h"
#include "app/export/ChmTestUtil.h"
#include "app/shell/ChmLanguages.h"
#include "app/shell/ShellTestUtil.h"
#include "platform/ChmContainer.h"
#include "platform/Graphics.h"
#include "platform/WideText.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The Tag sits beside the note's fields because TNote has none: the export can reach it through
// FindTag alone.
struct TFakeNote {
  int32_t Level = 1;
  std::u16string Name;
  int32_t Tag = 0;
  Bytes Data;
};

// An in-memory stand for the base. ReadNote raises for the chosen FailAt and for a position
// outside 1 to RecordCount, so a wrong First or Last shows up as a failed read and not as an
// access past the vector.
class TFakeSource : public TChmNoteSource {
public:
  std::vector<TFakeNote> Notes;  // position n is Notes[n - 1]
  // Positions start at 1, so the default 0 matches none and every note in range can be read.
  int32_t FailAt = 0;
  int32_t RecordCount() override { return static_cast<int32_t>(Notes.size()); }
  TNote ReadNote(int32_t Position) override {
    if (Position == FailAt || Position < 1 || Position > RecordCount()) throw std::runtime_error("read failed");
    const TFakeNote& n = Notes[static_cast<size_t>(Position - 1)];
    return {n.Level, n.Name, n.Data};
  }
  int32_t FindTag(int32_t Tag) override {
    // The first match wins, so a test that changes a Tag must pick one that no earlier note
    // carries. Source hands out Tags from 101 up, which leaves 12 free.
    for (size_t i = 0; i < Notes.size(); ++i)
      if (Notes[i].Tag == Tag) return static_cast<int32_t>(i + 1);
    return 0;
  }
};

// Encodes a note as the export will read it back: one paragraph with a text item, which carries
// Link when given, and after it a picture item when Picture is set. Shown is ignored unless
// Picture is true.
Bytes NoteData(const std::u16string& Text, const std::string& Link = "", bool Picture = false,
               const TNotePicture& Shown = {"PNG", test::SmallPng()}) {
  TNoteDocument doc = DefaultNoteDocument(TEditorDefaults{});
  TNoteItem item;
  item.Text = Text;
  item.Link = Link;
  // The default document must open with a paragraph, or std::get raises. The items are held by
  // reference, so what is pushed here ends up in the stream written below.
  auto& items = std::get<TNoteParagraph>(doc.Blocks[0].Value).Items;
  items.push_back(item);
  if (Picture) {
    doc.Pictures.push_back(Shown);
    TNoteItem p;
    p.Kind = TNoteItemKind::Picture;
    items.push_back(p);
  }
  return WriteNoteStream(doc);
}

// A base of Count notes, each at level 1 unless Levels says otherwise.
TFakeSource Source(int32_t Count, const std::map<int32_t, int32_t>& Levels = {}) {
  TFakeSource s;
  for (int32_t i = 1; i <= Count; ++i) {
    TFakeNote n;
    n.Level = Levels.count(i) ? Levels.at(i) : 1;
    n.Name = u"Note " + std::u16string(plat::Utf8ToWide(std::to_string(i)));
    n.Tag = 100 + i;
    n.Data = NoteData(n.Name);
    s.Notes.push_back(n);
  }
  return s;
}

class ChmExportTest : public ::testing::Test {
protected:
  void SetUp() override { test::App(); }

  // A job with working settings that each test then bends at one point. Neither the help file nor
  // the build folder exists yet, and a language that is not set stays 1033.
  TChmExportJob Job(int32_t First, int32_t Last) {
    TChmExportJob job;
    job.FileName = Dir.Path() + "/out.chm";
    job.BuildFolder = Dir.Path() + "/VQXTemp1";
    job.First = First;
    job.Last = Last;
    job.Title = "Notes";
    job.Look.TreeFontName = "Tahoma";
    job.Look.TreeFontSize = 8;
    // The colours hold blue in the high byte and red in the low one, while the sitemap wants red
    // first: 0x00FFEECC comes out as 0xCCEEFF and 0x00000080 as 0x800000.
    job.Look.TreeColor = 0x00FFEECC;
    job.Look.TreeFontColor = 0x00000080;
    // Errors go into ec and do not raise. With RemoveFolder the answer is whether the folder is
    // gone; without it a folder that does not exist yields an empty iteration, so the first export
    // of a test passes through here with nothing to wipe.
    job.WipeFolder = [](const std::string& Folder, bool RemoveFolder) {
      std::error_code ec;
      if (RemoveFolder) return fs::remove_all(Folder, ec), !fs::exists(Folder);
      for (const auto& e : fs::directory_iterator(Folder, ec)) fs::remove_all(e.path(), ec);
      return true;
    };
    return job;
  }

  std::map<std::string, std::string> Read(const std::string& File) { return test::ReadChmFile(File); }

  // Splits at CR LF and drops the marks. For "a\r\nb\r\n" start moves from 0 to 3 to 6, the text's
  // size; a last line without its CR LF would leave start short of it. The check is an EXPECT
  // because an ASSERT cannot stand in a function that returns a value.
  static std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = Text.find("\r\n", start)) != std::string::npos; start = at + 2)
      lines.push_back(Text.substr(start, at - start));
    EXPECT_EQ(start, Text.size()) << "every line ends with CR LF";
    return lines;
  }

  test::TTestDir Dir;
};

TEST(ChmPageNames, WidthFollowsTheRecordCount) {
  EXPECT_EQ(FormatNoteNumber(2, 7), "07");
  // The width is a minimum: a number with more digits is written whole, not cut.
  EXPECT_EQ(FormatNoteNumber(3, 1234), "1234");
  // The counts stand on both sides of each step. An empty base still gets width 2, and the width
  // stops growing at 5, so in a base of 250000 the positions from 100000 on simply have longer
  // names.
  const std::pair<int32_t, uint8_t> cases[] = {{0, 2},    {99, 2},    {100, 3},   {999, 3},
                                               {1000, 4}, {9999, 4}, {10000, 5}, {250000, 5}};
  for (const auto& [count, width] : cases) EXPECT_EQ(NotePageWidth(count), width) << count;
  EXPECT_EQ(NotePageName(99, 1), "01.htm");
  EXPECT_EQ(NotePageName(99, 99), "99.htm");
  EXPECT_EQ(NotePageName(100, 1), "001.htm");
  EXPECT_EQ(NotePageName(100, 100), "100.htm");
  EXPECT_EQ(NotePageName(10000, 42), "00042.htm");
}

TEST(ChmLinks, LocalLinksBecomePages) {
  TFakeSource s = Source(20);
  // Tag 12 is also a valid position among the 20 notes, so taking the Tag for a position would
  // give "12.htm" and fail.
  s.Notes[6].Tag = 12;  // position 7
  // Three outcomes beside the plain hit: "abc" and 0 after the prefix lose just the prefix, an
  // unknown Tag such as 999 leads to the first page and keeps its bookmark, and a target without
  // the whole prefix, "local:/" included, is left alone.
  const std::pair<const char*, const char*> cases[] = {
      {"local://12", "07.htm"}, {"LOCAL://12", "07.htm"},    {"Local://12", "07.htm"},
      {"local://abc", "abc"},   {"local://0", "0"},          {"local://999", "01.htm"},
      {"local://12#top", "07.htm#top"}, {"local://999#top", "01.htm#top"}, {"https://example.org/a", "https://example.org/a"},
      {"file:///tmp/a.txt", "file:///tmp/a.txt"}, {"local:/", "local:/"},
  };
  for (const auto& [target, written] : cases) EXPECT_EQ(ChmLinkTarget(target, s), written) << target;
  // The same link gets three digits here because the page width depends on the number of records:
  // 150 notes give "007.htm".
  TFakeSource big = Source(150);
  big.Notes[6].Tag = 12;
  EXPECT_EQ(ChmLinkTarget("local://12", big), "007.htm");
}

TEST(ChmLanguageList, ItemsAndCodePages) {
  // The rows are checked by index because the dialog stores the index in the settings; moving a
  // row would change a saved choice. The id cannot serve instead: rows 137 and 164 share 1072.
  const std::pair<int32_t, std::pair<const char*, uint32_t>> rows[] = {
      {0, {"None", 0}},         {1, {"Afrikaans", 1078}},
      {26, {"Bengali (Bangladesh)", 2117}}, {57, {"English (United States)", 1033}},
      {131, {"Russian", 1049}}, {137, {"Sesotho", 1072}},
      {143, {"Sorbian", 1070}}, {154, {"Spanish (International Sort)", 3082}},
      {161, {"Spanish (Traditional Sort)", 1034}}, {164, {"Sutu", 1072}},
      {188, {"Zulu", 1077}},    {118, {"Mongolian (Cyrillic)", 1104}},
      {119, {"Mongolian (Mongolia)", 2128}}, {182, {"Uzbek", 1091}},
  };
  for (const auto& [index, row] : rows) {
    EXPECT_STREQ(ChmLanguage(index).Name, row.first) << index;
    EXPECT_EQ(ChmLanguage(index).Id, row.second) << index;
  }
  // The code page needs the whole id, not just its primary language in the low ten bits: 3098 and
  // 2074 agree there yet need 1251 and 1250, as do 2052 and 1028 with 936 and 950. An id without a
  // page of its own, 0 among them, falls back to 1252.
  const std::pair<uint32_t, uint16_t> pages[] = {{1033, 1252}, {1049, 1251}, {1029, 1250}, {1032, 1253},
                                                 {1055, 1254}, {1037, 1255}, {1025, 1256}, {1062, 1257},
                                                 {1066, 1258}, {1054, 874},  {1041, 932},  {2052, 936},
                                                 {1042, 949},  {1028, 950},  {3098, 1251}, {2074, 1250},
                                                 {1081, 1252}, {0, 1252}};
  for (const auto& [id, page] : pages) EXPECT_EQ(ChmLanguageCodePage(id), page) << id;
}

TEST_F(ChmExportTest, WholeBaseWithSitemapsAndSettings) {
  // The levels run 1, 2, 1, so the contents tree has to open a nested list and close it again.
  TFakeSource s = Source(3, {{2, 2}});
  s.Notes[1].Data = NoteData(u"see the first", "local://101");
  TChmExportJob job = Job(1, 3);
  job.Window.LanguageId = 1049;
  job.Window.Width = 800;
  job.Window.Height = 600;
  job.Window.PaneWidth = 210;
  job.Window.Buttons.Include(TChmButton::cbPrint).Include(TChmButton::cbOptions);
  job.Window.Maximized = true;
  ASSERT_EQ(RunChmExport(job, s), TChmExportResult::Written);
  EXPECT_FALSE(fs::exists(job.BuildFolder));
  const std::map<std::string, std::string> chm = Read(job.FileName);
  for (const char* name : {"01.htm", "02.htm", "03.htm", "index.hhc", "index.hhk", "#SYSTEM", "#STRINGS",
                           "#WINDOWS", "#IDXHDR", "#TOPICS", "#URLSTR", "#URLTBL", "$OBJINST"})
    EXPECT_TRUE(chm.count(name)) << name;
  // Three pages, two sitemaps and eight internal files. The exact count catches anything else that
  // slips in from the build folder.
  EXPECT_EQ(chm.size(), 13u);
  EXPECT_NE(chm.at("02.htm").find("href=\"01.htm\""), std::string::npos) << chm.at("02.htm");
  EXPECT_NE(chm.at("02.htm").find("<title>Note 2</title>"), std::string::npos);

  // The index is flat: note 2 gets no list of its own although it is at level 2.
  EXPECT_EQ(Lines(chm.at("index.hhk")),
            (std::vector<std::string>{"<HTML>", "<OBJECT type=\"text/site properties\">",
                                      "<param name=\"SiteType\" value=\"index\">",
                                      "<param name=\"Font\" value=\"Tahoma,8,0\">", "</OBJECT>", "<UL>",
                                      "<LI> <OBJECT type=\"text/sitemap\">", "<param name=\"Name\" value=\"Note 1\">",
                                      "<param name=\"Local\" value=\"01.htm\">", "</OBJECT>",
                                      "<LI> <OBJECT type=\"text/sitemap\">", "<param name=\"Name\" value=\"Note 2\">",
                                      "<param name=\"Local\" value=\"02.htm\">", "</OBJECT>",
                                      "<LI> <OBJECT type=\"text/sitemap\">", "<param name=\"Name\" value=\"Note 3\">",
                                      "<param name=\"Local\" value=\"03.htm\">", "</OBJECT>", "</UL>", "</HTML>"}));
  // Here the level shows: a second list opens between notes 1 and 2 and closes before note 3,
  // which is back at level 1.
  EXPECT_EQ(Lines(chm.at("index.hhc")),
            (std::vector<std::string>{"<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">", "<HTML>",
                                      "<OBJECT type=\"text/site properties>",
                                      "<param name=\"Background\" value=\"0xCCEEFF\">",
                                      "<param name=\"Foreground\" value=\"0x800000\">",
                                      "<param name=\"Window Styles\" value=\"0x801227\">",
                                      "<param name=\"ImageType\" value=\"Folder\">",
                                      "<param name=\"Font\" value=\"Tahoma,8,0\">", "</OBJECT>", "<UL>",
                                      "<LI> <OBJECT type=\"text/sitemap\">", "<param name=\"Name\" value=\"Note 1\">",
                                      "<param name=\"Local\" value=\"01.htm\">", "</OBJECT>", "<UL>",
                                      "<LI> <OBJECT type=\"text/sitemap\">", "<param name=\"Name\" value=\"Note 2\">",
                                      "<param name=\"Local\" value=\"02.htm\">", "</OBJECT>", "</UL>",
                                      "<LI> <OBJECT type=\"text/sitemap\">", "<param name=\"Name\" value=\"Note 3\">",
                                      "<param name=\"Local\" value=\"03.htm\">", "</OBJECT>", "</UL>", "</BODY>",
                                      "</HTML>"}));

  const std::string& strings = chm.at("#STRINGS");
  // The length is given because the text holds zeros, at which a plain literal would end: 35 bytes
  // up to the sitemap names and 7 for each page name. The literal is split before "01.htm" because
  // "\0" followed by "01" would be read as one octal escape.
  EXPECT_EQ(strings, std::string("\0Pradlix\0Notes\0index.hhc\0index.hhk\0" "01.htm\0" "01.htm\0", 49));
  const Bytes win(chm.at("#WINDOWS").begin(), chm.at("#WINDOWS").end());
  const TChmWindowsHeader h = TChmWindowsHeader::Read(win.data());
  // The job has no field for the window's place, so Left and Top are the export's own 50, while
  // the sizes below come from the job.
  EXPECT_EQ(h.Left, 50u);
  EXPECT_EQ(h.Top, 50u);
  EXPECT_EQ(h.Width, 800u);
  EXPECT_EQ(h.Height, 600u);
  EXPECT_EQ(h.PaneWidth, 210u);
  EXPECT_EQ(h.Buttons, 0x3000u);
  EXPECT_EQ(h.ShowState, 3u);
  EXPECT_EQ(h.ExStyle, 0x200u);
  // Favourites tab, remembered position, no menu, toolbar with captions.
  EXPECT_EQ(h.Props, 0x120u | 0x1000u | 0x40000u);
  const std::string& sys = chm.at("#SYSTEM");
  // The length of 14 takes the closing zero into the search, so a longer name that merely begins
  // this way does not match.
  EXPECT_NE(sys.find(std::string("Vorn Quillbox\0", 14)), std::string::npos);
  // Code 4 follows the version and the compiler entry: its first word is the language.
  EXPECT_EQ(static_cast<uint8_t>(sys[26]) | static_cast<uint8_t>(sys[27]) << 8, 1049);
}

TEST_F(ChmExportTest, BranchOfALargerBase) {
  // Notes 40 to 45 of 250; the branch's first note is at level 2.
  std::map<int32_t, int32_t> levels;
  // Note 40 is at level 2 and the five after it at level 3; all the others stay at level 1.
  for (int32_t i = 40; i <= 45; ++i) levels[i] = i == 40 ? 2 : 3;
  TFakeSource s = Source(250, levels);
  TChmExportJob job = Job(40, 45);
  job.Look.TreeColor = plat::clNone;
  job.Look.FolderImages = false;
  job.Window.LanguageId = 0;
  ASSERT_EQ(RunChmExport(job, s), TChmExportResult::Written);
  const std::map<std::string, std::string> chm = Read(job.FileName);
  // A page keeps the position and width of the whole base: 250 records give three digits, so the
  // branch starts at "040.htm" and not at "001.htm".
  for (int32_t i = 40; i <= 45; ++i) EXPECT_TRUE(chm.count("0" + std::to_string(i) + ".htm")) << i;
  EXPECT_FALSE(chm.count("039.htm"));
  EXPECT_FALSE(chm.count("046.htm"));
  const std::vector<std::string> hhc = Lines(chm.at("index.hhc"));
  EXPECT_EQ(std::count(hhc.begin(), hhc.end(), "<param name=\"Background\" value=\"0xCCEEFF\">"), 0);
  // The count above looks for one exact line; this search also rejects a background written with
  // any other value, such as clNone itself.
  EXPECT_EQ(std::find_if(hhc.begin(), hhc.end(), [](const std::string& l) { return l.find("Background") != std::string::npos; }),
            hhc.end());
  EXPECT_EQ(std::count(hhc.begin(), hhc.end(), "<param name=\"ImageType\" value=\"Folder\">"), 0);
  // One "<UL>" before the branch's first note at level 2, one more for level 3.
  const auto first = std::find(hhc.begin(), hhc.end(), "<param name=\"Name\" value=\"Note 40\">");
  ASSERT_NE(first, hhc.end());
  // The "<LI>" line stands directly before the name, so the lists opened for this note are two and
  // three lines back. The ASSERT above keeps an end iterator from being stepped back and read.
  EXPECT_EQ(*(first - 2), "<UL>");
  EXPECT_EQ(*(first - 3), "<UL>");
  // One list for the whole tree, one for level 2 and one for level 3. The levels never fall within
  // the branch, so the single close counted next is the one at the end of the file.
  EXPECT_EQ(std::count(hhc.begin(), hhc.end(), "<UL>"), 3);
  EXPECT_EQ(std::count(hhc.begin(), hhc.end(), "</UL>"), 1);
  // The start page is the first one exported, not the first of the base. The length of 16 keeps
  // both zeros in the text searched for.
  EXPECT_NE(chm.at("#STRINGS").find(std::string("040.htm\0" "040.htm\0", 16)), std::string::npos);
  const std::string& sys = chm.at("#SYSTEM");
  EXPECT_EQ(static_cast<uint8_t>(sys[26]) | static_cast<uint8_t>(sys[27]) << 8, 0);
}

// Only note 2 has a picture, so the number in its name must be the note's position. With all pages
// in one folder, that prefix keeps the pictures of different notes apart.
TEST_F(ChmExportTest, PicturesLandBesideThePagesWithTheNotesPrefix) {
  TFakeSource s = Source(2);
  s.Notes[1].Data = NoteData(u"with a picture", "", true);
  TChmExportJob job = Job(1, 2);
  ASSERT_EQ(RunChmExport(job, s), TChmExportResult::Written);
  const std::map<std::string, std::string> chm = Read(job.FileName);
  std::vector<std::string> pictures;
  for (const auto& [name, data] : chm)
    if (name.rfind("img", 0) == 0) pictures.push_back(name);
  // An ASSERT, because the lines below read pictures[0].
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].rfind("img2_", 0), 0u);
  EXPECT_NE(chm.at("02.htm").find(pictures[0]), std::string::npos);
  EXPECT_EQ(chm.at("02.htm").find("img1_"), std::string::npos);
}

TEST_F(ChmExportTest, SvgPicturesAreStoredAsPng) {
  TFakeSource s = Source(1);
  s.Notes[0].Data = NoteData(u"with an SVG", "", true, {"SVG", test::RedBlueSvgBytes()});
  TChmExportJob job = Job(1, 1);
  ASSERT_EQ(RunChmExport(job, s), TChmExportResult::Written);
  const std::map<std::string, std::string> chm = Read(job.FileName);
  ASSERT_EQ(chm.count("img1_1.png"), 1u);
  EXPECT_EQ(chm.count("img1_1.svg"), 0u);
  QImage png;
  // Naming the format makes Qt decode the bytes as PNG, so SVG data merely stored under a ".png"
  // name would fail here.
  ASSERT_TRUE(png.loadFromData(QByteArray::fromStdString(chm.at("img1_1.png")), "PNG"));
  EXPECT_EQ(png.size(), QSize(10, 10));
  EXPECT_NE(chm.at(NotePageName(1, 1)).find("img1_1.png"), std::string::npos);
}

TEST_F(ChmExportTest, NamesAreConvertedAndCannotBreakTheSitemap) {
  TFakeSource s = Source(2);
  s.Notes[0].Name = u"Привет";
  s.Notes[1].Name = u"A \"quoted\" <b> & c";
  TChmExportJob job = Job(1, 2);
  job.Window.LanguageId = 1049;
  ASSERT_EQ(RunChmExport(job, s), TChmExportResult::Written);
  const std::map<std::string, std::string> chm = Read(job.FileName);
  const std::string& hhk = chm.at("index.hhk");
  // In code page 1251.
  EXPECT_NE(hhk.find("value=\"\xCF\xF0\xE8\xE2\xE5\xF2\""), std::string::npos);
  // An unescaped quote would end the value attribute early and leave the rest of the name as
  // markup.
  EXPECT_NE(hhk.find("value=\"A &quot;quoted&quot; &lt;b&gt; &amp; c\""), std::string::npos) << hhk;
  // In English the Cyrillic letters have no place in the page.
  job.Window.LanguageId = 1033;
  // The same job runs again: the first run removed its build folder, and this one replaces the
  // help file, which is why it is read anew.
  ASSERT_EQ(RunChmExport(job, s), TChmExportResult::Written);
  EXPECT_NE(Read(job.FileName).at("index.hhk").find("value=\"??????\""), std::string::npos);
}

// One note gives just "01.htm", so nothing would overwrite "99.htm". Since every file of the
// folder goes into the help file, a skipped wipe would carry it along.
TEST_F(ChmExportTest, OldBuildFilesAreWipedFirst) {
  fs::create_directories(Dir.Path() + "/VQXTemp1");
  // The stream is a temporary, so the file is closed at the end of this statement, before the
  // export looks at the folder.
  std::ofstream(Dir.Path() + "/VQXTemp1/99.htm") << "left over";
  TFakeSource s = Source(1);
  TChmExportJob job = Job(1, 1);
  ASSERT_EQ(RunChmExport(job, s), TChmExportResult::Written);
  EXPECT_FALSE(Read(job.FileName).count("99.htm"));
}

TEST_F(ChmExportTest, ANoteThatCannotBeReadStopsTheExport) {
  TFakeSource s = Source(3);
  s.FailAt = 2;
  TChmExportJob job = Job(1, 3);
  EXPECT_EQ(RunChmExport(job, s), TChmExportResult::NoteFailed);
  EXPECT_FALSE(fs::exists(job.FileName));
  // A document that does not decode stops it the same way.
  s.FailAt = 0;
  // Now the read itself succeeds and the failure comes from decoding these bytes. The job and its
  // folder are reused, so a stopped run must not block the next one.
  s.Notes[2].Data = {1, 2, 3};
  EXPECT_EQ(RunChmExport(job, s), TChmExportResult::NoteFailed);
  EXPECT_FALSE(fs::exists(job.FileName));
}

TEST_F(ChmExportTest, APageThatCannotBeWrittenStopsTheExport) {
  // Something the wipe could not remove stands where a page goes.
  TFakeSource s = Source(2);
  TChmExportJob job = Job(1, 2);
  // Stands in for a wipe that fails: a folder with the page's name cannot be opened as a file.
  // Making it again on a later call does no harm.
  job.WipeFolder = [](const std::string& Folder, bool) {
    fs::create_directories(Folder + "/02.htm");
    return false;
  };
  fs::create_directories(job.BuildFolder);
  EXPECT_EQ(RunChmExport(job, s), TChmExportResult::NoFolder);
  EXPECT_FALSE(fs::exists(job.FileName));
}

TEST_F(ChmExportTest, NoBuildFolderNoExport) {
  TFakeSource s = Source(1);
  TChmExportJob job = Job(1, 1);
  // The export makes the build folder itself in the other tests, but not a missing parent.
  job.BuildFolder = Dir.Path() + "/missing/VQXTemp1";
  EXPECT_EQ(RunChmExport(job, s), TChmExportResult::NoFolder);
  EXPECT_FALSE(fs::exists(job.FileName));
}

TEST_F(ChmExportTest, AContainerFailureRaisesWithItsMessage) {
  TFakeSource s = Source(1);
  TChmExportJob job = Job(1, 1);
  job.FileName = Dir.Path() + "/missing/out.chm";
  // A try block and not EXPECT_THROW, because the message is checked too. Without an exception
  // ADD_FAILURE reports it; an exception of another type passes the catch and fails the test in
  // the framework.
  try {
    RunChmExport(job, s);
    ADD_FAILURE() << "no failure";
  } catch (const plat::Exception& e) {
    EXPECT_EQ(e.GetMessage(), "Create storage \"" + job.FileName + "\": The object with the specified name does not exist");
  }
  // The build folder stays for the next export to wipe.
  EXPECT_TRUE(fs::exists(job.BuildFolder + "/01.htm"));
}

}  // namespace
}  // namespace qbx
