// Tests of the paste rules in the main window (offscreen): plain paste,
// HTML through the importer, Word's HTML by the editor's own rules, HTML as
// text, bitmaps as PNG or by the editor's rules; the Paste As items follow
// the clipboard and paste in their format; Clear clipboard empties it; while
// web pictures arrive the tree is disabled, the busy item shows and the
// status bar counts them.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTreeWidget>

#include "app/editing/NoteEditor.h"
#include "app/editing/NoteInsert.h"
#include "app/editing/PasteRules.h"
#include "app/shell/ClipboardOwner.h"
#include "app/shell/HttpTestUtil.h"
#include "app/shell/Main.h"
#include "app/shell/MainWindowTestUtil.h"
#include "app/shell/ShellTestUtil.h"
#include "app/shell/WebPictures.h"

namespace qbx {
namespace {

// Puts data on the real clipboard, pastes through the window's editor or its Paste As actions, and
// reads the note back as text and as a saved document. Bold serves as the tracer: the plain text
// is the same whichever way the data entered, so only the styles tell whether formatting survived.
// Settings and Owner are changed between pastes in one window, so tests load an empty note before
// a paste that must stand alone. The last tests check how the clipboard owner's process name is
// found.
class MainPasteTest : public test::TMainWindowFixture {
protected:
  void SetUp() override {
    W = NewWindow(test::NoBaseFlags(), test::TWindowMessages::MessageBox);
    // The hook reads Owner at each paste, so a test can pose as another program by assigning the
    // member.
    W->OnClipboardOwnerExe = [this] { return Owner; };
    // A note is shown and may be edited.
    W->Editor()->EnableEditor(true, false);
    W->Editor()->LoadDocument(DefaultNoteDocument(TEditorDefaults{}));
  }
  void TearDown() override {
    // The clipboard belongs to the whole process and would carry this test's data into the next
    // one.
    QGuiApplication::clipboard()->clear();
    W.reset();
  }
  // Empty arguments leave their format out altogether, which matters because the Paste As items
  // follow the formats present. The clipboard takes ownership of the data object.
  static void SetClipboard(const QString& Html, const QString& Text, const QImage& Image = QImage()) {
    auto* data = new QMimeData;
    if (!Html.isEmpty()) data->setHtml(Html);
    if (!Text.isEmpty()) data->setText(Text);
    if (!Image.isNull()) data->setImageData(Image);
    QGuiApplication::clipboard()->setMimeData(data);
  }
  // Looks at the first block only, which must be a paragraph; a note without blocks, or one
  // starting with another kind, throws and fails the test. Each item's StyleNo is an index into
  // the document's text styles.
  bool AnyBold() const {
    const TNoteDocument doc = W->Editor()->SaveDocument(false);
    for (const TNoteItem& i : std::get<TNoteParagraph>(doc.Blocks.at(0).Value).Items)
      if (doc.Styles.TextStyles.at(static_cast<size_t>(i.StyleNo)).FontStyle & fsBold) return true;
    return false;
  }
  std::vector<std::string> ShownPasteAsItems() {
    auto* menu = W->findChild<QMenu*>("PasteAsMenu");
    // Emitting the signal runs the handler that sets the items' visibility, without opening a
    // menu.
    emit menu->aboutToShow();
    std::vector<std::string> names;
    for (QAction* a : menu->actions())
      if (a->isVisible()) names.push_back(a->objectName().toStdString());
    return names;
  }

  std::unique_ptr<TVornQuillbox> W;
  std::string Owner;
};

TEST_F(MainPasteTest, TheRulesDecideHowTheClipboardEntersTheNote) {
  struct TCase {
    bool Plain, HtmlAsText;
    const char* Owner;
    bool Bold;  // the HTML's bold came through the importer
  };
  // The last two rows belong together: Word's HTML bypasses the importer and loses its bold here,
  // while another owner's name leaves the importer in charge.
  for (TCase c : {TCase{false, false, "", true}, TCase{true, false, "", false}, TCase{false, true, "", false},
                  TCase{false, false, "WINWORD.EXE", false}, TCase{false, false, "EXCEL.EXE", true}}) {
    // Without a fresh note the second row would find "abab" and the bold of the first.
    W->Editor()->LoadDocument(DefaultNoteDocument(TEditorDefaults{}));
    W->Settings.PlainPaste = c.Plain;
    W->Settings.PasteHTMLasText = c.HtmlAsText;
    Owner = c.Owner;
    SetClipboard("<p>a<b>b</b></p>", "ab");
    W->Editor()->paste();
    EXPECT_EQ(W->Editor()->toPlainText(), "ab") << c.Plain << c.HtmlAsText << c.Owner;
    EXPECT_EQ(AnyBold(), c.Bold) << c.Plain << c.HtmlAsText << c.Owner;
    EXPECT_TRUE(W->Editor()->Modified());
  }
}

TEST_F(MainPasteTest, ABitmapBecomesAPngPictureOrFollowsTheEditorsRules) {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  for (bool png : {true, false}) {
    W->Editor()->LoadDocument(DefaultNoteDocument(TEditorDefaults{}));
    W->Settings.PasteBMPasPNG = png;
    SetClipboard("", "", image);
    W->Editor()->paste();
    const TNoteDocument doc = W->Editor()->SaveDocument(false);
    // Must hold before the picture is indexed below.
    ASSERT_EQ(doc.Pictures.size(), 1u) << png;
    EXPECT_EQ(doc.Pictures[0].Format, png ? "PNG" : "BMP");
    QImage back;
    ASSERT_TRUE(back.loadFromData(PictureBytes(doc.Pictures[0])));
    // Both formats keep colours exactly, so the pixel can be compared without tolerance.
    EXPECT_EQ(back.pixel(1, 1), qRgb(255, 0, 0));
  }
}

TEST_F(MainPasteTest, PasteAsShowsTheHeldFormatsAndPastesInTheChosenOne) {
  SetClipboard("", "\u20AC x \u2603");
  // Text alone offers both text items; they differ only in how characters outside the code page
  // fare.
  EXPECT_EQ(ShownPasteAsItems(), (std::vector<std::string>{"SpTBXItem8", "SpTBXItem9"}));
  W->Action("SpTBXItem8")->trigger();  // ANSI text: the snowman is not in the code page
  EXPECT_EQ(W->Editor()->toPlainText(), "\u20AC x ?");
  W->Action("SpTBXItem9")->trigger();
  // The second paste lands at the caret behind the first, so the two results stand side by side.
  EXPECT_EQ(W->Editor()->toPlainText(), "\u20AC x ?\u20AC x \u2603");

  SetClipboard("<b>h</b>", "h");
  EXPECT_EQ(ShownPasteAsItems(), (std::vector<std::string>{"SpTBXItem8", "SpTBXItem9", "PasteAsHtmlItem"}));
  W->Editor()->LoadDocument(DefaultNoteDocument(TEditorDefaults{}));
  W->Action("PasteAsHtmlItem")->trigger();
  EXPECT_TRUE(AnyBold());

  // A copy of the note offers its own format, which pastes it back.
  W->Editor()->selectAll();
  W->Editor()->copy();
  // The editor's copy offers its own format and text but no HTML, so the HTML item disappears
  // again.
  EXPECT_EQ(ShownPasteAsItems(), (std::vector<std::string>{"SpTBXItem6", "SpTBXItem8", "SpTBXItem9"}));
  W->Editor()->LoadDocument(DefaultNoteDocument(TEditorDefaults{}));
  W->Action("SpTBXItem6")->trigger();
  EXPECT_EQ(W->Editor()->toPlainText(), "h");
  EXPECT_TRUE(AnyBold());

  // Clear clipboard empties it.
  W->Action("SpTBXItem5")->setEnabled(true);
  W->Action("SpTBXItem5")->trigger();
  const QMimeData* left = QGuiApplication::clipboard()->mimeData();
  EXPECT_TRUE(!left || left->formats().isEmpty());
  EXPECT_TRUE(ShownPasteAsItems().empty());
}

TEST_F(MainPasteTest, RtfPastesWithItsLookUnlessPastesArePlain) {
  auto setRtf = [] {
    auto* data = new QMimeData;
    data->setText("ab");
    // The inner group limits bold to the b; the a before it stays plain.
    data->setData(CF_RTF, "{\\rtf1 a{\\b b}}");
    QGuiApplication::clipboard()->setMimeData(data);
  };
  for (bool plain : {false, true}) {
    W->Editor()->LoadDocument(DefaultNoteDocument(TEditorDefaults{}));
    W->Settings.PlainPaste = plain;
    setRtf();
    W->Editor()->paste();
    EXPECT_EQ(W->Editor()->toPlainText(), "ab") << plain;
    EXPECT_EQ(AnyBold(), !plain) << plain;
  }
  // The loop ended with plain pastes switched on.
  W->Settings.PlainPaste = false;
  setRtf();
  EXPECT_EQ(ShownPasteAsItems(), (std::vector<std::string>{"SpTBXItem7", "SpTBXItem8", "SpTBXItem9"}));
  W->Editor()->LoadDocument(DefaultNoteDocument(TEditorDefaults{}));
  W->Action("SpTBXItem7")->trigger();
  EXPECT_EQ(W->Editor()->toPlainText(), "ab");
  EXPECT_TRUE(AnyBold());
}

TEST_F(MainPasteTest, WhileWebPicturesArriveTheTreeWaitsAndTheStatusBarCounts) {
  test::THttpTestServer server;
  QImage image(3, 3, QImage::Format_RGB32);
  image.fill(Qt::blue);
  server.Answer("/a.png", {200, "image/png", PictureBytes(PngPicture(image))});
  server.Answer("/slow.png", {200, "image/png", {}, true});
  // The slow picture never completes, so this limit is what ends its download and leads to the
  // error message checked last.
  W->WebPictures()->TransferTimeoutMs = 500;
  auto* status = W->findChild<QLabel*>("StatusBarLabel");
  auto* busy = W->findChild<QLabel*>("BusyItem");
  SetClipboard("<img src=\"" + server.Url("/a.png") + "\"><img src=\"" + server.Url("/slow.png") + "\">", "");
  W->Editor()->paste();
  // Pasting returns while the downloads are still running, so the busy state can be seen right
  // away.
  EXPECT_FALSE(W->Tree()->isEnabled());
  EXPECT_TRUE(busy->isVisibleTo(W.get()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return status->text().startsWith("Downloading: "); }, 10000));
  EXPECT_EQ(status->text().toStdString(), "Downloading: 1 images...");
  // Ten seconds is only an upper bound; the 500 ms limit should end the wait much sooner.
  ASSERT_TRUE(QTest::qWaitFor([&] { return W->WebPictures()->IsDownloading == 0; }, 10000));
  EXPECT_TRUE(W->Tree()->isEnabled());
  EXPECT_FALSE(busy->isVisibleTo(W.get()));
  // No base is open in this window, so the normal status is blank rather than a file name.
  EXPECT_EQ(status->text(), "");
  EXPECT_EQ(W->InfoText().trimmed().toStdString(), "Problem downloading image");
}

TEST(ClipboardOwner, TheProcessNameOfAPid) {
  EXPECT_EQ(GetProcessExeName(::getpid()), "shell_tests");
  // A process id that cannot be resolved gives an empty name, not an error.
  EXPECT_EQ(GetProcessExeName(0), "");
  EXPECT_EQ(GetProcessExeName(999999999), "");
}

}  // namespace
}  // namespace qbx

namespace qbx {
namespace {

// Under X11 the clipboard's owner is found through its window's process.
TEST(X11ClipboardOwner, ThisProgramOwnsTheClipboardItSet) {
  test::App();
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
  QGuiApplication::clipboard()->setText("x");
  // Ownership is settled with the X server through events, so the loop has to run before the owner
  // is asked for.
  QTest::qWait(50);
  // The owner's name comes in upper case, unlike GetProcessExeName's result above; the paste
  // rules' tests use names such as WINWORD.EXE in the same form.
  EXPECT_EQ(GetClipboardOwnerExe(), "SHELL_TESTS");
  QGuiApplication::clipboard()->clear();
  QTest::qWait(50);
  EXPECT_EQ(GetClipboardOwnerExe(), "");
}

}  // namespace
}  // namespace qbx
