// Tests of the PDF document: pages in their sizes and orientations, the
// outline, the opening view, the information and the encryption, read back
// from the file written, and through pdfinfo where it is installed.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <QTextDocument>

#include <filesystem>

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfTestUtil.h"

// Fontconfig keeps its caches until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace plat::pdf {
namespace {

using test::OutlineOf;
using test::PdfInfo;
using test::ReadPdfFile;
using test::TOutlineEntry;

// Makes the one application object that painting and fonts need, on the first call, and hands the
// same one to each later test. It is left to live until the process ends. argc and argv are static
// because Qt keeps references to them for as long as the application exists. The platform is
// chosen only when the environment names none, so the tests also run without a display.
QGuiApplication& App() {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "pdf_tests";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  return *app;
}

// Each test gets a folder named after the process and the test, so runs side by side do not write
// over one another's files.
class PdfDocumentTest : public ::testing::Test {
protected:
  void SetUp() override {
    App();
    FDir = std::filesystem::temp_directory_path() /
           ("qbx_pdf_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process numbers come round again, so a folder left by a run that died is cleared before use.
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }
  std::string File(const std::string& Name) const { return (FDir / Name).string(); }

  std::filesystem::path FDir;
};

TEST_F(PdfDocumentTest, PagesTakeTheirOwnSizeAndOrientation) {
  TPDFDocument doc;
  doc.FileName = File("sizes.pdf");
  doc.BeginDoc();
  doc.GetCurrentPage().SetSize(TPDFPageSize::psA4);
  EXPECT_EQ(doc.GetCurrentPage().GetWidth(), 793);  // 595 pt at 96 pixels an inch
  // 842 pt * 96 / 72 = 1122.67, rounded to 1123.
  EXPECT_EQ(doc.GetCurrentPage().GetHeight(), 1123);
  doc.GetCanvas().drawText(QPointF(100, 100), "first");
  doc.NewPage();
  doc.GetCurrentPage().SetSize(TPDFPageSize::psLetter);
  doc.GetCurrentPage().SetOrientation(TPDFPageOrientation::poPageLandscape);
  // Landscape puts the long side of 792 pt across: 792 * 96 / 72 = 1056.
  EXPECT_EQ(doc.GetCurrentPage().GetWidth(), 1056);
  doc.NewPage();
  doc.GetCurrentPage().SetSize(TPDFPageSize::psEnvDL);
  EXPECT_EQ(doc.GetPageNumber(), 3);
  doc.EndDoc();

  TPdfFile f = ReadPdfFile(doc.FileName);
  const std::vector<int32_t> pages = f.PageNumbers();
  ASSERT_EQ(pages.size(), 3u);
  // Items 2 and 3 of a MediaBox are its upper right corner in points, rounded here so that
  // fractions do not matter. A missing box gives an empty string, so the comparison fails without
  // reading through a null pointer.
  auto box = [&](size_t I) {
    const TPdfObject* b = f.Resolve(f.Find(pages[I])->Value.Get("MediaBox"));
    EXPECT_NE(b, nullptr);
    return b ? std::to_string(std::lround(std::stod(b->Items[2].Text))) + "x" +
                   std::to_string(std::lround(std::stod(b->Items[3].Text)))
             : std::string();
  };
  EXPECT_EQ(box(0), "595x842");
  EXPECT_EQ(box(1), "792x612");
  EXPECT_EQ(box(2), "624x312");  // a new page keeps the orientation of the one before
  EXPECT_TRUE(f.Catalog()->Get("PageMode")->IsName("UseNone"));
  EXPECT_TRUE(f.Catalog()->Get("PageLayout")->IsName("SinglePage"));
  EXPECT_EQ(f.Catalog()->Get("Outlines"), nullptr);
  EXPECT_EQ(f.Trailer.Get("Encrypt"), nullptr);
  int status = 0;
  // These checks run only when PdfInfo gives a result; the ones above rest on the project's own
  // reader alone.
  if (auto info = PdfInfo(doc.FileName, "", status)) {
    EXPECT_EQ(status, 0) << *info;
    EXPECT_NE(info->find("Pages: 3"), std::string::npos) << *info;
    EXPECT_NE(info->find("Encrypted: no"), std::string::npos) << *info;
  }
}

TEST_F(PdfDocumentTest, OutlineEntriesGoToTheirPagesWithTheirCounts) {
  TPDFDocument doc;
  doc.FileName = File("outline.pdf");
  doc.ViewerMode = TPDFViewerMode::pmUseOutlines;
  doc.DocumentInfo = {"Заметки", "Vorn Quillbox", "notes"};
  doc.BeginDoc();
  // BeginDoc has already opened the first page, so three more make four, with indexes 0 to 3.
  for (int i = 0; i < 3; ++i) doc.NewPage();
  TPDFOutlines& o = doc.Outlines();
  TPDFOutlineNode* top = o.Add(nullptr, "base", 0);
  top->Expanded = true;
  TPDFOutlineNode* a = o.AddChild(top, "a", 1);
  a->Expanded = true;
  o.AddChild(a, "a1", 2);
  // Add puts the new node beside the one given, so b lands on the level of a, under base. AddChild
  // would put it below a.
  TPDFOutlineNode* b = o.Add(a, "b «b»", 3);
  o.AddChild(b, "b1", 3);  // b is closed
  o.AddChild(top, "c", 99);  // past the last page: goes to the last
  doc.EndDoc();

  TPdfFile f = ReadPdfFile(doc.FileName);
  EXPECT_EQ(f.PageNumbers().size(), 4u);
  // Each entry is level, title, page index and count. An open node counts the entries visible
  // below it: base has a, a1, b and c, so 4. A closed one gives the number it would show as a
  // negative, so b has -1, and a leaf has 0.
  EXPECT_EQ(OutlineOf(f), (std::vector<TOutlineEntry>{{1, "base", 0, 4},
                                                     {2, "a", 1, 1},
                                                     {3, "a1", 2, 0},
                                                     {2, "b «b»", 3, -1},
                                                     {3, "b1", 3, 0},
                                                     {2, "c", 3, 0}}));
  const TPdfObject* root = f.Resolve(f.Catalog()->Get("Outlines"));
  EXPECT_EQ(root->Get("Count")->AsInt(), 5);  // base, a, a1, b, c
  EXPECT_TRUE(f.Catalog()->Get("PageMode")->IsName("UseOutlines"));
  // The Cyrillic title is stored as UTF-16 and has to be decoded; the other two are plain ASCII
  // and compare as they stand.
  EXPECT_EQ(PdfTextToUtf8(f.Info()->Get("Title")->Text), "Заметки");
  EXPECT_EQ(f.Info()->Get("Creator")->Text, "Vorn Quillbox");
  EXPECT_EQ(f.Info()->Get("Keywords")->Text, "notes");
}

TEST_F(PdfDocumentTest, OwnerPasswordEncryptsWithThePermissions) {
  TPDFDocument doc;
  doc.FileName = File("secret.pdf");
  doc.DocumentInfo.Title = "Secret";
  doc.Security = {TPDFSecurityState::ss256AES, "boss", "reader", coPrint | coCopyInformation};
  doc.BeginDoc();
  doc.GetCanvas().drawText(QPointF(50, 50), "the hidden text");
  doc.Outlines().Add(nullptr, "Chapter", 0);
  doc.EndDoc();

  // The raw bytes are searched before any parsing, to show that neither the title nor the outline
  // text stands in the file in the clear.
  const std::string bytes = test::ReadFileBytes(doc.FileName);
  EXPECT_EQ(bytes.find("Secret"), std::string::npos);
  EXPECT_EQ(bytes.find("Chapter"), std::string::npos);
  TPdfFile f = ParsePdf(bytes);
  const TPdfObject* dict = f.Resolve(f.Trailer.Get("Encrypt"));
  ASSERT_NE(dict, nullptr);
  EXPECT_TRUE(dict->Get("Filter")->IsName("Standard"));
  // The high bits make the 32-bit value negative, and P is stored as a signed number, hence the
  // cast.
  EXPECT_EQ(dict->Get("P")->AsInt(), static_cast<int32_t>(0xFFFFF0C0u | pdfPrint | pdfCopy));
  bool owner = false;
  auto s = TPdfSecurity::Open(*dict, "reader", owner);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Decrypt(f.Info()->Get("Title")->Text), "Secret");
  // The outline titles are encrypted too, so the opened security is handed over to decrypt them.
  EXPECT_EQ(OutlineOf(f, &*s).at(0).Title, "Chapter");
  EXPECT_TRUE(TPdfSecurity::Open(*dict, "boss", owner));
  EXPECT_TRUE(owner);

  int status = 0;
  if (auto info = PdfInfo(doc.FileName, "-upw reader", status)) {
    EXPECT_EQ(status, 0) << *info;
    EXPECT_NE(info->find("Title: Secret"), std::string::npos) << *info;
    EXPECT_NE(info->find("Encrypted: yes (print:yes copy:yes change:no addNotes:no algorithm:AES-256)"),
              std::string::npos)
        << *info;
    // Only the exit status matters from here on: a wrong password has to fail, and the owner
    // password has to open the file as well.
    PdfInfo(doc.FileName, "-upw wrong", status);
    EXPECT_NE(status, 0);
    PdfInfo(doc.FileName, "-opw boss", status);
    EXPECT_EQ(status, 0);
  }
}

TEST_F(PdfDocumentTest, UserPasswordAloneStillProtectsTheDocument) {
  TPDFDocument doc;
  doc.FileName = File("open.pdf");
  doc.Security.UserPassword = "reader";
  doc.BeginDoc();
  doc.EndDoc();
  TPdfFile f = ReadPdfFile(doc.FileName);
  const TPdfObject* dict = f.Resolve(f.Trailer.Get("Encrypt"));
  ASSERT_NE(dict, nullptr);
  // Starting from true shows that Open itself clears the flag for the user password.
  bool owner = true;
  EXPECT_FALSE(TPdfSecurity::Open(*dict, "", owner));
  ASSERT_TRUE(TPdfSecurity::Open(*dict, "reader", owner));
  EXPECT_FALSE(owner);
  // -4 is 0xFFFFFFFC: every bit set but the lowest two.
  EXPECT_EQ(dict->Get("P")->AsInt(), -4);  // every permission
}

TEST_F(PdfDocumentTest, LinksOfATextDocumentBecomeLinkAnnotations) {
  TPDFDocument doc;
  doc.FileName = File("link.pdf");
  doc.BeginDoc();
  QTextDocument text;
  text.setHtml("<p>see <a href=\"https://example.org/notes\">the site</a></p>");
  text.drawContents(&doc.GetCanvas());
  doc.EndDoc();
  const std::string bytes = test::ReadFileBytes(doc.FileName);
  // The address can be searched for as plain bytes because this document is not encrypted.
  EXPECT_NE(bytes.find("https://example.org/notes"), std::string::npos);
  EXPECT_NE(bytes.find("/Link"), std::string::npos);
}

TEST_F(PdfDocumentTest, FileThatCannotBeWrittenFailsAtBegin) {
  TPDFDocument doc;
  // The parent folders are never created, so the file cannot be opened. The error has to come from
  // BeginDoc, before anything is drawn, and leave the document not printing.
  doc.FileName = File("missing/folder/x.pdf");
  EXPECT_THROW(doc.BeginDoc(), std::runtime_error);
  EXPECT_FALSE(doc.Printing());
  EXPECT_FALSE(std::filesystem::exists(doc.FileName));
}

TEST_F(PdfDocumentTest, SeparatorTextAndImageAreDrawn) {
  TPDFDocument doc;
  doc.FileName = File("sep.pdf");
  doc.BeginDoc();
  TPDFPage& page = doc.GetCurrentPage();
  page.SetActiveFont("", 18);
  // Only a lower bound, since the exact width depends on the fonts installed.
  EXPECT_GT(page.GetTextWidth("Title"), 20);
  page.SetTextRenderingMode(2);
  page.TextOut(100, 100, "Title");
  QImage icon(16, 16, QImage::Format_ARGB32);
  icon.fill(Qt::red);
  page.ShowImage(doc.AddImage(icon), 10, 10, 32, 32);
  page.ShowImage(7, 10, 10, 32, 32);  // no such image: nothing drawn
  doc.EndDoc();
  TPdfFile f = ReadPdfFile(doc.FileName);
  bool image = false;
  // Get gives nullptr for anything but a dictionary, so objects of every kind can be asked for
  // their Subtype.
  for (const auto& [num, obj] : f.Objects) {
    const TPdfObject* sub = obj.Value.Get("Subtype");
    if (sub && sub->IsName("Image")) image = true;
  }
  EXPECT_TRUE(image);
}

}  // namespace
}  // namespace plat::pdf
