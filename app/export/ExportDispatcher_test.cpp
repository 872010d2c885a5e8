/*
 * Drives TExportDispatcher through fake hooks and checks the dialog settings it asks for, the
 * files it writes and the messages it shows. The fake save dialog records its state in FDialogs
 * and answers with FChoice; messages land in FEvents as text. A test sets its extra hooks first
 * and then calls Dispatcher(), which builds the object from a copy of FHooks on first use, so
 * later hook changes count only after FDispatcher is reset. Note formats write real files under
 * FDir that are read back, while the PDF, CHM, folder and converter writers are fakes that note
 * their calls.
 */
#include "app/export/ExportDispatcher.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include "app/editing/NoteStream.h"
#include "app/export/ExportTestUtil.h"
#include "app/export/RtfTestReader.h"
#include "app/shell/Languages.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

// The lambdas capture the fixture and read FChoice, FFilterIndex and FBaseFile when they are
// called, so a test can change these between clicks without building a new dispatcher.
class ExportDispatcherTest : public ::testing::Test {
protected:
  void SetUp() override {
    test::App();
    FHooks.ExecuteSaveDialog = [this](TSaveDialogState& State) {
      // Recorded before the answer is filled in, so FDialogs holds what the dispatcher asked for.
      // FileName is not changed to the choice, as the hook's contract would have it.
      FDialogs.push_back(State);
      State.FilterIndex = FFilterIndex;
      return FChoice;
    };
    FHooks.CurrentDocument = [] { return test::SampleNote(); };
    FHooks.NoteName = [] { return std::string("My note"); };
    FHooks.Palette = [] { return QGuiApplication::palette(); };
    FHooks.BaseFileName = [this] { return FBaseFile; };
    // Both kinds of message share one list, which lets a test check their order as well: message
    // 15 becomes "info 15", an error text gets "error " in front.
    FHooks.ShowInfoMsg = [this](int N) { FEvents.push_back("info " + std::to_string(N)); };
    FHooks.ShowError = [this](const std::string& Message) { FEvents.push_back("error " + Message); };
  }
  TExportDispatcher& Dispatcher() {
    // Building late gives the test time to add hooks, since the constructor takes FHooks by value.
    if (!FDispatcher) FDispatcher = std::make_unique<TExportDispatcher>(FLanguages, FHooks);
    return *FDispatcher;
  }
  std::string File(const std::string& Name) const { return FDir.Path() + "/" + Name; }

  test::TTestDir FDir;
  TLanguages FLanguages;
  TExportHooks FHooks;
  std::unique_ptr<TExportDispatcher> FDispatcher;
  std::vector<TSaveDialogState> FDialogs;
  std::vector<std::string> FEvents;
  // Empty stands for a cancelled dialog.
  std::string FChoice;
  int32_t FFilterIndex = 1;
  // Only the name matters in most tests: "work" is offered for CHM and "work_copy" for a copy of
  // the base. The file need not exist.
  std::string FBaseFile = "/data/work.vqx";
};

TEST_F(ExportDispatcherTest, RtfDialogAndFile) {
  FChoice = File("note.rtf");
  Dispatcher().ExportItemClick(etRtf, "RTF File\t.rtf");
  ASSERT_EQ(FDialogs.size(), 1u);
  // The part of the caption before the TAB, followed by the table row's tail.
  EXPECT_EQ(FDialogs[0].Filter, "RTF File (*.rtf)|*.rtf");
  EXPECT_EQ(FDialogs[0].Title, "Export current document to RTF");
  EXPECT_EQ(FDialogs[0].DefaultExt, "rtf");
  EXPECT_EQ(FDialogs[0].FileName, "Untitled");
  const test::TRtfDocument rtf = test::TRtfReader(test::ReadFileText(FChoice)).Read();
  EXPECT_TRUE(rtf.Ok);
  // Depends on the number of paragraphs the reader finds for test::SampleNote, so a change to that
  // sample changes this count.
  EXPECT_EQ(rtf.Paras.size(), 12u);
  EXPECT_TRUE(FEvents.empty());
  // The dialog keeps its extension for the next use.
  EXPECT_EQ(Dispatcher().SaveDialog().DefaultExt, "rtf");
}

// With no TAB the description comes out empty, and the filter is just the row's tail with its
// leading blank.
TEST_F(ExportDispatcherTest, CaptionWithoutTabGivesFilterFromTheBlank) {
  FChoice = File("a.txt");
  Dispatcher().ExportItemClick(etText, "Text File");
  ASSERT_EQ(FDialogs.size(), 1u);
  EXPECT_EQ(FDialogs[0].Filter, " (*.txt)|*.txt");
}

TEST_F(ExportDispatcherTest, EachDocumentFormatWritesItsFile) {
  struct TCase {
    int32_t Tag;
    const char* Ext;
    const char* Title;
    // The first bytes expected in the file. Left empty for RVF, which is checked by reading the
    // stream back.
    std::string Start;
  };
  // The Unicode entry gives its length, 5, because a string built from the bare literal would end
  // at the zero byte. It covers the UTF-16 little-endian byte order mark, the two bytes of "P" and
  // the first byte of "l". DOCX starts with the ZIP signature.
  const TCase kCases[] = {
      {etRtf, "rtf", "Export current document to RTF", "{\\rtf1"},
      {etText, "txt", "Export current document to TXT", "Plain bold"},
      {etUnicodeText, "txt", "Export current document to TXT Unicode", std::string("\xFF\xFEP\0l", 5)},
      {etHtml, "htm", "Export current document to HTML", "<!DOCTYPE html>"},
      {etSimpleHtml, "htm", "Export current document to HTML", "<!DOCTYPE html>"},
      {etRvf, "rvf", "Export current document to RVF", ""},
      {etXml, "xml", "Export current document to XML", "<?xml"},
      {etDocx, "docx", "Export current document to DOCX", "PK\x03\x04"},
  };
  for (const TCase& c : kCases) {
    // The Tag in the name keeps formats with the same extension apart. It also gives the HTML
    // pages separate folders, "out4_files" and "out5_files"; with a shared one the second page
    // would report an error and the final check on FEvents would fail.
    FChoice = File("out" + std::to_string(c.Tag) + "." + c.Ext);
    Dispatcher().ExportItemClick(c.Tag, "Item\t." + std::string(c.Ext));
    EXPECT_EQ(FDialogs.back().DefaultExt, c.Ext);
    EXPECT_EQ(FDialogs.back().Title, c.Title);
    const std::string bytes = test::ReadFileText(FChoice);
    EXPECT_EQ(bytes.compare(0, c.Start.size(), c.Start), 0) << c.Tag;
    if (c.Tag == etRvf) {
      // The editor's own stream: the document whole.
      EXPECT_EQ(ReadNoteStream(std::vector<uint8_t>(bytes.begin(), bytes.end()), TEditorDefaults{}), test::SampleNote());
    }
  }
  // One dialog runs per case, so index 3 is the fourth case, etHtml.
  EXPECT_EQ(FDialogs[3].Filter, "Item (*.htm;*.html)|*.htm;*.html");
  EXPECT_TRUE(FEvents.empty());
}

TEST_F(ExportDispatcherTest, HtmlPicturesGoIntoTheFilesFolderAndASecondExportReportsIt) {
  FChoice = File("page.htm");
  Dispatcher().ExportItemClick(etHtml, "HTML File\t.htm");
  EXPECT_TRUE(FEvents.empty());
  const std::string html = test::ReadFileText(FChoice);
  EXPECT_NE(html.find("<title>My note</title>"), std::string::npos);
  EXPECT_NE(html.find("src=\"page_files/image1.png\""), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(File("page_files/image1.png")));
  // The second time the folder exists: the page is written again, then the error shows.
  std::filesystem::remove(FChoice);
  // Same target with the other HTML Tag: both go through WriteHtml and so use the same
  // "page_files".
  Dispatcher().ExportItemClick(etSimpleHtml, "HTML - Simplified\t.htm");
  EXPECT_TRUE(std::filesystem::exists(FChoice));
  // A single event shows that the page itself was written without message 15.
  ASSERT_EQ(FEvents.size(), 1u);
  // rfind with position 0 is a prefix test; the rest of the text holds a path that differs between
  // runs.
  EXPECT_EQ(FEvents[0].rfind("error I/O error", 0), 0u) << FEvents[0];
  EXPECT_NE(FEvents[0].find("page_files"), std::string::npos);
}

TEST_F(ExportDispatcherTest, AFileThatCannotBeWrittenIsReported) {
  // HTML is left out of this loop because it reports two events and not one.
  for (int32_t tag : {etRtf, etText, etUnicodeText, etRvf, etXml, etDocx}) {
    FEvents.clear();
    // The folder is not created by the test or by the writers, so opening the file fails and the
    // exception turns into message 15.
    FChoice = File("missing-folder/out.x");
    Dispatcher().ExportItemClick(tag, "x\t.x");
    EXPECT_EQ(FEvents, std::vector<std::string>{"info 15"}) << tag;
  }
  FEvents.clear();
  FChoice = File("missing-folder/page.htm");
  Dispatcher().ExportItemClick(etHtml, "HTML File\t.htm");
  // The missing parent stops both the page and its pictures' folder. The page is reported first,
  // because WriteHtml holds back the folder error until the write has been tried.
  ASSERT_EQ(FEvents.size(), 2u);
  EXPECT_EQ(FEvents[0], "info 15");
  EXPECT_EQ(FEvents[1].rfind("error", 0), 0u);
}

TEST_F(ExportDispatcherTest, CancelledDialogDoesNothing) {
  FChoice.clear();
  for (int32_t tag : {etRtf, etHtml, etDocx}) Dispatcher().ExportItemClick(tag, "x\t.x");
  // The dialog did run for each Tag, so it is the empty answer that stops the export.
  EXPECT_EQ(FDialogs.size(), 3u);
  EXPECT_TRUE(FEvents.empty());
  // Covers the HTML pictures' folder too, which must not be made before a file is chosen.
  EXPECT_TRUE(std::filesystem::is_empty(FDir.Path()));
}

// The fixture sets none of the optional writers. 16 and 200 lie between the fixed Tags and the
// converters, and 201 is the first converter's Tag while the converter list is still empty.
TEST_F(ExportDispatcherTest, TargetsWithoutTheirWriterAndUnknownTagsDoNothing) {
  FChoice = File("x");
  // The element type is spelled out because the list mixes enumerators with plain numbers, from
  // which a braced list cannot deduce one type.
  for (int32_t tag : std::initializer_list<int32_t>{etMht, etPdf, etBase, etChm, etRtfFolder, etHtmlSite, etBasePdf, 16, 200, 201, 0})
    Dispatcher().ExportItemClick(tag, "x\t.x");
  // No dialog at all: availability is tested before the user is asked for a file.
  EXPECT_TRUE(FDialogs.empty());
  for (int32_t tag : std::initializer_list<int32_t>{etMht, etPdf, etBase, etChm, etRtfFolder, etHtmlSite, etBasePdf, 16, 201})
    EXPECT_FALSE(Dispatcher().Available(tag)) << tag;
  for (int32_t tag : {etRtf, etText, etUnicodeText, etHtml, etSimpleHtml, etRvf, etXml, etDocx})
    EXPECT_TRUE(Dispatcher().Available(tag)) << tag;
}

TEST_F(ExportDispatcherTest, WholeBaseCopy) {
  std::vector<std::pair<std::string, bool>> copies;
  bool succeed = true;
  // The file is written whether or not the copy succeeds, so that a failure has something to leave
  // behind. succeed is captured by reference, and changing it later affects the dispatcher already
  // built.
  FHooks.CopyBaseToFile = [&](const std::string& File, bool Branch) {
    copies.emplace_back(File, Branch);
    test::WriteFile(File, "partial");
    return succeed;
  };
  FChoice = File("copy.vqx");
  Dispatcher().ExportItemClick(etBase, "Vorn Quillbox Database\t.vqx");
  ASSERT_EQ(FDialogs.size(), 1u);
  EXPECT_EQ(FDialogs[0].FileName, "work_copy");
  EXPECT_EQ(FDialogs[0].DefaultExt, "vqx");
  // The whole filter comes from the language text; the caption plays no part for this target,
  // which is why "x" will do below.
  EXPECT_EQ(FDialogs[0].Filter, "Vorn Quillbox files (*.vqx)|*.vqx");
  EXPECT_EQ(FDialogs[0].Title, "Save Vorn Quillbox Database as");
  EXPECT_EQ(copies, (std::vector<std::pair<std::string, bool>>{{FChoice, false}}));
  EXPECT_TRUE(std::filesystem::exists(FChoice));
  EXPECT_TRUE(FEvents.empty());
  // A failed copy removes what it left and says so.
  succeed = false;
  Dispatcher().ExportItemClick(etBase, "x");
  EXPECT_FALSE(std::filesystem::exists(FChoice));
  EXPECT_EQ(FEvents, std::vector<std::string>{"info 12"});
  // Never the open base itself.
  FBaseFile = File("work.vqx");
  // Target and open base are now the same file. The fake still fails and writes to it, so message
  // 12 is due again but the file has to stay.
  FChoice = FBaseFile;
  Dispatcher().ExportItemClick(etBase, "x");
  EXPECT_TRUE(std::filesystem::exists(FBaseFile));
}

TEST_F(ExportDispatcherTest, ChmPdfAndFolderTargetsGoToTheirWriters) {
  std::vector<std::string> calls;
  // Read by both options dialogs at the time of the call: false first, to show that a declined
  // dialog keeps the writer from running.
  bool confirm = false;
  FHooks.ShowChmOptions = [&] { return confirm; };
  FHooks.ExportChm = [&](const std::string& F, bool Branch) { calls.push_back("chm " + F + (Branch ? " branch" : "")); };
  // Notes its own call, so the list below shows a declined PDF dialog too. The CHM dialog leaves
  // no entry.
  FHooks.ShowPdfOptions = [&](bool Whole) {
    calls.push_back(Whole ? "pdf dialog whole" : "pdf dialog note");
    return confirm;
  };
  FHooks.ExportBranchToPDF = [&](const std::string& F, bool Several, bool Branch) {
    calls.push_back("pdf " + F + (Several ? " several" : "") + (Branch ? " branch" : ""));
  };
  FHooks.BrowseFolder = [&](const std::string& Title, const std::string& Headline) {
    calls.push_back("folder " + Title + " / " + Headline);
    return std::string("/out");
  };
  FHooks.ExportNotesToFolder = [&](int32_t Mode, const std::string& F) { calls.push_back("notes " + std::to_string(Mode) + " " + F); };
  // Just a text to pass on, since the writers in this test touch no files.
  FChoice = "/t/x";
  Dispatcher().ExportItemClick(etChm, "Compiled HTML Help File\t.chm");
  EXPECT_EQ(FDialogs.back().FileName, "work");
  EXPECT_EQ(FDialogs.back().Filter, "Compiled HTML Help File (*.chm)|*.chm");
  EXPECT_EQ(FDialogs.back().Title, "Export whole database to CHM");
  Dispatcher().ExportItemClick(etPdf, "Adobe PDF\t.pdf");
  confirm = true;
  Dispatcher().ExportItemClick(etChm, "x\t.chm");
  Dispatcher().ExportItemClick(etPdf, "Adobe PDF\t.pdf");
  EXPECT_EQ(FDialogs.back().Title, "Export current document to PDF");
  Dispatcher().ExportItemClick(etBasePdf, "Adobe PDF\t.pdf");
  EXPECT_EQ(FDialogs.back().Title, "Export whole database to PDF");
  // The folder targets use BrowseFolder, so the number of save dialogs must not grow.
  const size_t dialogs = FDialogs.size();
  Dispatcher().ExportItemClick(etRtfFolder, "x");
  Dispatcher().ExportItemClick(etHtmlSite, "x");
  EXPECT_EQ(FDialogs.size(), dialogs);
  // The order is part of the check. The first "pdf dialog note" has no "pdf" entry after it
  // because confirm was false, and the declined CHM click is absent. Only the whole base carries
  // "several", and none of these calls asks for a branch.
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "pdf dialog note", "chm /t/x", "pdf dialog note", "pdf /t/x", "pdf dialog whole",
                       "pdf /t/x several", "folder Export whole database to RTF / Pick a folder where you want to save files:",
                       "notes 1 /out", "folder Export whole database to HTML / Pick a folder where you want to save files:",
                       "notes 2 /out"}));
}

TEST_F(ExportDispatcherTest, ConverterItemsAndFilter) {
  const std::vector<TOfficeConverter> converters = {{"Word&Perfect", "*.wpd"}, {"Works", "*.wps"}};
  const std::vector<TConverterItem> items = ConverterMenuItems(converters);
  ASSERT_EQ(items.size(), 2u);
  // The "&" is doubled for the menu only; the filter texts further down keep it single.
  EXPECT_EQ(items[0].Caption, "Word&&Perfect\t.wpd");
  EXPECT_EQ(items[0].Tag, 201);
  EXPECT_EQ(items[0].Position, 11);
  EXPECT_EQ(items[1].Tag, 202);
  EXPECT_EQ(items[1].Position, 12);
  EXPECT_TRUE(ConverterMenuItems({}).empty());
  EXPECT_EQ(ImportConverterFilterText(converters), "Word&Perfect (*.wpd)|*.wpd|Works (*.wps)|*.wps|");
  EXPECT_EQ(ImportConverterFilterText({}), "");

  std::vector<std::pair<std::string, int32_t>> exports;
  // Returning false stands for a converter that failed, which must lead to message 15.
  FHooks.ExportRV = [&](const std::string& F, int32_t Index) {
    exports.emplace_back(F, Index);
    return false;
  };
  // This list is a member of the dispatcher and not a hook, so it is set on the built object,
  // after ExportRV is in place.
  Dispatcher().ExportConverters = converters;
  FChoice = "/t/doc.wpd";
  Dispatcher().ExportItemClick(201, items[0].Caption);
  ASSERT_EQ(FDialogs.size(), 1u);
  EXPECT_EQ(FDialogs[0].DefaultExt, "wpd");
  EXPECT_EQ(FDialogs[0].Filter, "Word&Perfect (*.wpd)|*.wpd");
  EXPECT_EQ(FDialogs[0].Title, "Export current document to Office");
  // Tag 201 reaches the converter as index 0, not as the Tag.
  EXPECT_EQ(exports, (std::vector<std::pair<std::string, int32_t>>{{"/t/doc.wpd", 0}}));
  EXPECT_EQ(FEvents, std::vector<std::string>{"info 15"});
  // 203 would be index 2 in a list of two, so no further dialog opens.
  Dispatcher().ExportItemClick(203, "x");
  EXPECT_EQ(FDialogs.size(), 1u);
}

TEST_F(ExportDispatcherTest, SaveBranchAs) {
  std::vector<std::pair<std::string, bool>> copies;
  FHooks.CopyBaseToFile = [&](const std::string& File, bool Branch) {
    copies.emplace_back(File, Branch);
    return true;
  };
  // Stands for an earlier RTF export. The branch command does not set an extension, so "rtf" must
  // still be there when its dialog opens.
  Dispatcher().SaveDialog().DefaultExt = "rtf";
  FChoice = File("branch.vqx");
  Dispatcher().SpTBXItem39Click();
  ASSERT_EQ(FDialogs.size(), 1u);
  EXPECT_EQ(FDialogs[0].Filter,
            "Vorn Quillbox files (*.vqx)|*.vqx|HTML Help files (*.chm)|*.chm|Adobe PDF files (*.pdf)|*.pdf|");
  EXPECT_EQ(FDialogs[0].FileName, "NewBase");
  EXPECT_EQ(FDialogs[0].Title, "Save selected branch as");
  EXPECT_EQ(FDialogs[0].DefaultExt, "rtf");
  // FFilterIndex is 1, the base entry of the filter, and the true marks the copy as a branch.
  EXPECT_EQ(copies, (std::vector<std::pair<std::string, bool>>{{FChoice, true}}));
  // A failed branch copy: the file removed, message 12.
  FHooks.CopyBaseToFile = [&](const std::string& File, bool) {
    test::WriteFile(File, "partial");
    return false;
  };
  // The dispatcher holds its own copy of the hooks; without the reset the next click would still
  // call the fake that succeeds.
  FDispatcher.reset();
  Dispatcher().SpTBXItem39Click();
  // The base is "/data/work.vqx", a different file, so the partial copy may be removed.
  EXPECT_FALSE(std::filesystem::exists(FChoice));
  EXPECT_EQ(FEvents, std::vector<std::string>{"info 12"});
}

}  // namespace
}  // namespace qbx

namespace qbx {
namespace {

TEST_F(ExportDispatcherTest, LinksPassThroughTheHyperlinkEventExceptInTheNoteStream) {
  FHooks.CurrentDocument = [] {
    TNoteDocument doc = test::SampleNote();
    TNoteItem link;
    link.Text = u"to another note";
    link.Link = "local://12";
    // Needs the sample's first block to be a paragraph; std::get throws otherwise.
    std::get<TNoteParagraph>(doc.Blocks[0].Value).Items.push_back(link);
    return doc;
  };
  std::vector<std::string> asked;
  FHooks.WriteHyperlink = [&](const std::string& Target) {
    asked.push_back(Target);
    // Other targets come back unchanged, so the sample's own link must still be found in the
    // written files.
    return Target == "local://12" ? std::string("07.htm") : Target;
  };
  // Two names for the HTML pages give two pictures' folders. RTF stands for the formats that go
  // through WriteDocument with mapped links.
  const std::pair<int32_t, const char*> written[] = {{etHtml, "a.htm"}, {etSimpleHtml, "b.htm"}, {etRtf, "c.rtf"}};
  for (const auto& [tag, name] : written) {
    FChoice = File(name);
    Dispatcher().ExportItemClick(tag, "File\t.x");
    const std::string text = test::ReadFileText(FChoice);
    EXPECT_NE(text.find("07.htm"), std::string::npos) << name;
    EXPECT_EQ(text.find("local://12"), std::string::npos) << name;
    EXPECT_NE(text.find("example.org"), std::string::npos) << name;
  }
  // One question for each of the three exports, as the added link occurs once in the document.
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "local://12"), 3);
  for (const auto& [tag, name] : {std::pair<int32_t, const char*>{etRvf, "d.rvf"}, {etXml, "e.xml"}}) {
    FChoice = File(name);
    Dispatcher().ExportItemClick(tag, "File\t.x");
    EXPECT_NE(test::ReadFileText(FChoice).find("local://12"), std::string::npos) << name;
  }
  // Still three after RVF and XML: these two do not ask the hook at all, beyond keeping the stored
  // target.
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "local://12"), 3);
}

}  // namespace
}  // namespace qbx
