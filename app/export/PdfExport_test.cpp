// Tests of the PDF export of notes, read back from the files: pages, the
// outline that follows the tree, separator pages, the page size, the
// passwords, and the failures.
#include "app/export/PdfExport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <filesystem>
#include <stdexcept>

#include "app/export/ExportTestUtil.h"
#include "app/shell/ShellTestUtil.h"
#include "platform/pdf/PdfTestUtil.h"


namespace qbx {
namespace {

using plat::pdf::TPdfFile;
using plat::pdf::TPdfKind;
using plat::pdf::TPdfObject;
using plat::pdf::test::OutlineOf;
using plat::pdf::test::ReadPdfFile;
using plat::pdf::test::TOutlineEntry;

// A note of Lines paragraphs of text.
TExportNote Note(const std::string& Name, int32_t Level, int Lines = 3, bool Exp = true) {
  TExportNote n;
  n.Name = Name;
  n.Level = Level;
  n.Exp = Exp;
  n.FName = "DejaVu Sans";
  n.Doc = test::SampleNote();
  // The sample supplies the rest of the document; only its blocks are replaced, so the length of
  // the note depends on Lines alone.
  n.Doc.Blocks.clear();
  // The name is widened character by character, which is right for ASCII names only.
  for (int i = 0; i < Lines; ++i)
    n.Doc.Blocks.push_back(test::Para(test::psLeft, {test::Run(test::tsBig, u"line of " + std::u16string(
                                                                               Name.begin(), Name.end()))}));
  return n;
}

class PdfExportTest : public ::testing::Test {
protected:
  void SetUp() override {
    test::App();
    // The process number and the test's name keep the folders of tests that run at the same time
    // apart.
    FDir = std::filesystem::temp_directory_path() /
           ("qbx_pdfexport_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
    Job.FileName = (FDir / "out.pdf").string();
    Job.Title = "Title";
    Job.BaseName = "notes";
    // Positions count from 1, as in the job. Both exceptions derive from std::exception, so the
    // exporter turns either into NoteUnreadable.
    Source.ReadNote = [this](int32_t Position) {
      if (Position < 1 || Position > static_cast<int32_t>(Notes.size())) throw std::out_of_range("no such note");
      if (Position == Unreadable) throw std::runtime_error("body read short");
      return Notes[static_cast<size_t>(Position - 1)];
    };
    // Every icon number gives the same picture, so an image on a page marks it as a separator
    // page.
    Source.Icon = [](int32_t) {
      QImage icon(16, 16, QImage::Format_ARGB32);
      icon.fill(Qt::blue);
      return icon;
    };
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }

  // Covers all of Notes, with First left at 1. It expects success, so tests of failures call
  // ExportNotesToPdf themselves and set Job.Last where they need more than one note.
  TPdfFile Export(bool Several) {
    Job.Several = Several;
    Job.Last = static_cast<int32_t>(Notes.size());
    EXPECT_EQ(ExportNotesToPdf(Job, Source), TPdfExportResult::Written);
    return ReadPdfFile(Job.FileName);
  }
  // Whether page Index (from 0) draws an image.
  static bool PageHasImage(const TPdfFile& F, size_t Index) {
    // The resources and the objects in them may be indirect references, hence Resolve at each
    // step. at() throws when the page does not exist.
    const TPdfObject* resources = F.Resolve(F.Find(F.PageNumbers().at(Index))->Value.Get("Resources"));
    const TPdfObject* xobjects = resources ? F.Resolve(resources->Get("XObject")) : nullptr;
    if (!xobjects) return false;
    // An XObject can be something other than an image, for example a form, so the subtype decides.
    for (const auto& [name, ref] : xobjects->Entries) {
      const TPdfObject* x = F.Resolve(ref);
      if (x && x->Get("Subtype") && x->Get("Subtype")->IsName("Image")) return true;
    }
    return false;
  }

  std::filesystem::path FDir;
  std::vector<TExportNote> Notes;
  // The position whose reading fails; 0 matches none, as positions begin at 1.
  int32_t Unreadable = 0;
  TPdfExportJob Job;
  TPdfExportSource Source;
};

TEST_F(PdfExportTest, OneNoteHasNoOutlineAndBeginsOnTheFirstPage) {
  Notes = {Note("only", 1)};
  TPdfFile f = Export(false);
  EXPECT_EQ(f.PageNumbers().size(), 1u);
  EXPECT_EQ(f.Catalog()->Get("Outlines"), nullptr);
  EXPECT_FALSE(PageHasImage(f, 0));
  EXPECT_EQ(f.Info()->Get("Title")->Text, "Title");
  EXPECT_EQ(f.Info()->Get("Creator")->Text, "Vorn Quillbox");
  EXPECT_EQ(f.Info()->Get("Keywords")->Text, "notes");
}

TEST_F(PdfExportTest, WholeBaseWithoutSeparatorsLeavesTheFirstPageEmpty) {
  Notes = {Note("one", 1), Note("two", 1), Note("three", 1)};
  TPdfFile f = Export(true);
  EXPECT_EQ(f.PageNumbers().size(), 4u);
  // An entry holds its depth, title, page index from 0 and count of entries shown below it. The
  // first note starts on index 1, because index 0 is the page left empty.
  EXPECT_EQ(OutlineOf(f), (std::vector<TOutlineEntry>{
                              {1, "notes", 0, 3}, {2, "one", 1, 0}, {2, "two", 2, 0}, {2, "three", 3, 0}}));
  int status = 0;
  // This second opinion is taken only when PdfInfo returns a text; otherwise the test rests on the
  // checks above.
  if (auto info = plat::pdf::test::PdfInfo(Job.FileName, "", status)) {
    EXPECT_EQ(status, 0) << *info;
    EXPECT_NE(info->find("Pages: 4"), std::string::npos) << *info;
  }
}

TEST_F(PdfExportTest, SeparatorPagesShowEachNoteBeforeItsContent) {
  Notes = {Note("one", 1), Note("two", 1), Note("three", 1)};
  Job.Options.Separators = true;
  TPdfFile f = Export(true);
  ASSERT_EQ(f.PageNumbers().size(), 6u);
  // Separator pages have the indexes 0, 2 and 4, and the entries point past them to the content on
  // 1, 3 and 5.
  EXPECT_EQ(OutlineOf(f), (std::vector<TOutlineEntry>{
                              {1, "notes", 0, 3}, {2, "one", 1, 0}, {2, "two", 3, 0}, {2, "three", 5, 0}}));
  // The icons are on the separator pages only.
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(PageHasImage(f, i), i % 2 == 0) << "page " << i + 1;
}

TEST_F(PdfExportTest, BranchOnLevelThreeIsTheFirstChildOfTheTopEntry) {
  // Levels 3, 4, 4, 5, 4: the first goes directly under the top entry in spite of its level, and
  // the last climbs from b1 back beside b.
  Notes = {Note("branch", 3), Note("a", 4), Note("b", 4, 3, false), Note("b1", 5), Note("c", 4)};
  TPdfFile f = Export(true);
  // A closed entry has a negative count, and what it hides is not counted above it: b has -1 for
  // b1, branch has 3 for a, b and c, and notes has 4 for branch and those three.
  EXPECT_EQ(OutlineOf(f), (std::vector<TOutlineEntry>{{1, "notes", 0, 4},
                                                     {2, "branch", 1, 3},
                                                     {3, "a", 2, 0},
                                                     {3, "b", 3, -1},
                                                     {4, "b1", 4, 0},
                                                     {3, "c", 5, 0}}));
}

TEST_F(PdfExportTest, LongNoteTakesSeveralPagesAndTheNextEntryFollowsThem) {
  Notes = {Note("long", 1, 80), Note("next", 1), Note("child", 2)};
  TPdfFile f = Export(true);
  const size_t pages = f.PageNumbers().size();
  // The least that proves a break inside the long note: one empty page, two for the long note and
  // one each for the other two make 5.
  ASSERT_GT(pages, 4u);
  const std::vector<TOutlineEntry> outline = OutlineOf(f);
  ASSERT_EQ(outline.size(), 4u);
  EXPECT_EQ(outline[1].PageIndex, 1);
  // How many pages 80 lines take depends on the font, so the places of the two short notes are
  // counted from the end.
  EXPECT_EQ(outline[2].PageIndex, static_cast<int>(pages) - 2);
  EXPECT_EQ(outline[3], (TOutlineEntry{3, "child", static_cast<int>(pages) - 1, 0}));
  EXPECT_EQ(outline[2].Count, 1);
}

TEST_F(PdfExportTest, PagesTakeTheChosenSizeAndOrientation) {
  Notes = {Note("one", 1), Note("two", 1)};
  Job.Options.PaperSize = 0;  // Letter
  Job.Options.Landscape = true;
  Job.Options.Separators = true;
  TPdfFile f = Export(true);
  // Two notes with separators give pages from every source: the one BeginDoc makes, separator
  // pages and content pages.
  for (int32_t page : f.PageNumbers()) {
    const TPdfObject* box = f.Resolve(f.Find(page)->Value.Get("MediaBox"));
    ASSERT_NE(box, nullptr);
    // Letter is 8.5 by 11 inches, 612 by 792 points at 72 an inch, and landscape swaps the two.
    // The box is in points whatever Job.Ppi is.
    EXPECT_EQ(std::lround(std::stod(box->Items[2].Text)), 792);
    EXPECT_EQ(std::lround(std::stod(box->Items[3].Text)), 612);
  }
}

TEST_F(PdfExportTest, MarginsWiderThanThePageLeaveAPrintableAreaOf50) {
  Notes = {Note("one", 1, 5)};
  // At 96 pixels an inch these are 567 and 756 pixels a side, so 1134 across and 1512 down.
  Job.Options.MarginLeft = Job.Options.MarginRight = 150;
  Job.Options.MarginTop = Job.Options.MarginBottom = 200;
  TPdfFile f = Export(false);
  // Fifty pixels high hold one line of the note at a time.
  EXPECT_GE(f.PageNumbers().size(), 5u);
}

TEST_F(PdfExportTest, OwnerPasswordEncryptsWithTheCheckedPermissions) {
  Notes = {Note("one", 1)};
  Job.Options.OwnerPasswordOn = true;
  Job.Options.OwnerPassword = "boss";
  Job.Options.Allow = {true, true, false, false, false, false, false, false};  // copy, print
  Job.Options.OpenPasswordOn = true;
  Job.Options.OpenPassword = "reader";
  TPdfFile f = Export(false);
  const TPdfObject* dict = f.Resolve(f.Trailer.Get("Encrypt"));
  ASSERT_NE(dict, nullptr);
  // The constant has the bits of P that the PDF standard fixes at 1, with the permissions clear;
  // the two ticked ones are added. P is a signed 32-bit number, hence the cast.
  EXPECT_EQ(dict->Get("P")->AsInt(), static_cast<int32_t>(0xFFFFF0C0u | plat::pdf::pdfCopy | plat::pdf::pdfPrint));
  bool owner = false;
  EXPECT_TRUE(plat::pdf::TPdfSecurity::Open(*dict, "reader", owner));
  // With a password for opening set, the empty one must not open the file.
  EXPECT_FALSE(plat::pdf::TPdfSecurity::Open(*dict, "", owner));
  EXPECT_TRUE(plat::pdf::TPdfSecurity::Open(*dict, "boss", owner));
  int status = 0;
  if (auto info = plat::pdf::test::PdfInfo(Job.FileName, "-upw reader", status)) {
    EXPECT_EQ(status, 0) << *info;
    EXPECT_NE(info->find("print:yes copy:yes change:no addNotes:no"), std::string::npos) << *info;
  }
}

TEST_F(PdfExportTest, UncheckedOrEmptyPasswordsLeaveTheDocumentPlain) {
  Notes = {Note("one", 1)};
  Job.Options.OwnerPasswordOn = true;
  Job.Options.OwnerPassword = "boss";
  // Three exports to the same path: a ticked box with a password encrypts, the same password with
  // the box unticked does not, and a ticked box with an empty password does not either.
  EXPECT_NE(Export(false).Trailer.Get("Encrypt"), nullptr);
  Job.Options.OwnerPasswordOn = false;
  EXPECT_EQ(Export(false).Trailer.Get("Encrypt"), nullptr);
  Job.Options.OwnerPasswordOn = Job.Options.OpenPasswordOn = true;
  Job.Options.OwnerPassword.clear();
  EXPECT_EQ(Export(false).Trailer.Get("Encrypt"), nullptr);
}

TEST_F(PdfExportTest, OpeningViewIsTheChosenOne) {
  Notes = {Note("one", 1)};
  const char* modes[] = {"UseNone", "UseThumbs", "UseOutlines", "FullScreen"};
  // The index of the view is the number the exporter casts to TPDFViewerMode, so the order of
  // modes has to follow that enumeration.
  for (int view = 0; view < 4; ++view) {
    Job.Options.View = view;
    EXPECT_TRUE(Export(false).Catalog()->Get("PageMode")->IsName(modes[view])) << view;
  }
}

TEST_F(PdfExportTest, UnreadableNoteEndsTheFileWithThePagesBeforeIt) {
  Notes = {Note("one", 1), Note("two", 1), Note("three", 1)};
  Unreadable = 3;
  Job.Several = true;
  Job.Last = 3;
  EXPECT_EQ(ExportNotesToPdf(Job, Source), TPdfExportResult::NoteUnreadable);
  TPdfFile f = ReadPdfFile(Job.FileName);
  // The empty first page and a page each for the two notes read; the outline likewise has the top
  // entry and two more.
  EXPECT_EQ(f.PageNumbers().size(), 3u);
  EXPECT_EQ(OutlineOf(f).size(), 3u);
}

TEST_F(PdfExportTest, FileThatCannotBeMadeWritesNothing) {
  Notes = {Note("one", 1)};
  // The parent folders are missing, so BeginDoc fails, and the export must not create them.
  Job.FileName = (FDir / "no" / "such" / "x.pdf").string();
  EXPECT_EQ(ExportNotesToPdf(Job, Source), TPdfExportResult::NotBegun);
  EXPECT_FALSE(std::filesystem::exists(FDir / "no"));
}

TEST(PdfMarginTest, MillimetresBecomeScreenPixels) {
  // Millimetres times pixels an inch over 25.4, rounded to the nearest: 254 mm are 10 inches, at
  // 120 an inch 1200.
  EXPECT_EQ(MarginPixels(10, 96), 38);   // 37.8
  EXPECT_EQ(MarginPixels(20, 96), 76);   // 75.6
  EXPECT_EQ(MarginPixels(0, 96), 0);
  EXPECT_EQ(MarginPixels(254, 120), 1200);
}

}  // namespace
}  // namespace qbx
