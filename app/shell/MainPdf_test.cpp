// Tests of the PDF export and printing in the main window over a real note
// base (offscreen): the Export items and the tree's "Save as" through the
// options dialog into a file read back, and Print and the preview of the
// current note on a PDF printer.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QTextCursor>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>

#include "app/editing/NoteEditor.h"
#include "app/export/ExportMenu.h"
#include "app/export/PdfOptions.h"
#include "app/export/PrintPreview.h"
#include "app/shell/MainBaseTestUtil.h"
#include "platform/pdf/PdfTestUtil.h"

namespace qbx {
namespace {

using plat::pdf::test::OutlineOf;
using plat::pdf::test::ReadPdfFile;
using plat::pdf::test::TOutlineEntry;

// Drives export, printing and preview through the window's own actions and click handlers, with
// hooks in place of the modal dialogs. Open makes the base and the window, then installs the hooks
// for the options and save dialogs. Those hooks read Target, FilterIndex, Confirm and Configure
// when a command runs, so a test may change them after Open, and they record what they were shown
// in Shown, SeveralGroup and Filters. The tests then read the written PDF back or look at the
// editor's page breaks. Open comes first in each test, since the other helpers work on the window
// it makes.
class PdfWindowTest : public test::TBaseWindowFixture {
protected:
  TVornQuillbox& Open() {
    const std::string file = MakeBase("notes.vqx");
    TVornQuillbox& w = Make(test::NoBaseFlags());
    w.show();
    // These are EXPECT checks because gtest's ASSERT macros return without a value, which a
    // function returning a reference cannot do.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(w.OpenBase(file));
    w.OnShowPdfOptions = [this](TPdfFrm& Frm) {
      ++Shown;
      // Read before Configure runs, so it records the state the window gave the dialog and not a
      // change made by the test.
      SeveralGroup = Frm.GroupBox6()->isEnabled();
      if (Configure) Configure(Frm);
      return Confirm;
    };
    w.OnExecuteSaveDialog = [this](TSaveDialogState& State) {
      Filters.push_back(State.Filter);
      State.FilterIndex = FilterIndex;
      return Target;
    };
    return w;
  }
  // Neither the window nor the menu found in it is checked for null, so Open must have run.
  QAction* Item(int32_t Tag) { return ExportItem(*Window->findChild<QMenu*>("ExportMenu"), Tag); }

  std::string Target = FDir.Path() + "/out.pdf";
  int32_t FilterIndex = 1;
  bool Confirm = true;
  int Shown = 0;
  bool SeveralGroup = false;
  std::function<void(TPdfFrm&)> Configure;
  std::vector<std::string> Filters;
};

TEST_F(PdfWindowTest, CurrentNoteGoesIntoOneFileWithoutOutline) {
  TVornQuillbox& w = Open();
  Select(3);
  Item(9)->trigger();
  EXPECT_EQ(Shown, 1);
  EXPECT_FALSE(SeveralGroup);
  plat::pdf::TPdfFile f = ReadPdfFile(Target);
  EXPECT_EQ(f.PageNumbers().size(), 1u);
  // A single note is written with no Outlines entry in the catalog at all, not with an empty one.
  EXPECT_EQ(f.Catalog()->Get("Outlines"), nullptr);
  EXPECT_EQ(f.Info()->Get("Title")->Text, "Note");  // the selected item's caption
  EXPECT_TRUE(Messages.empty());
  // The export disables the window while it runs; this checks that it was enabled again.
  EXPECT_TRUE(w.isEnabled());
}

TEST_F(PdfWindowTest, WholeBaseFollowsTheTreeUnderTheBaseName) {
  Open();
  Select(2);
  // Runs inside the options hook, so the box is set before the export reads the dialog's options.
  Configure = [](TPdfFrm& Frm) { Frm.CheckBox(11)->setChecked(true); };
  Item(15)->trigger();
  EXPECT_TRUE(SeveralGroup);
  // The last number of an outline entry follows the PDF Count rule for open entries, the number of
  // visible entries below it. Here "notes" has 3, its two notes and the one child, and the
  // expanded first note has 1.
  const plat::pdf::TPdfFile f = ReadPdfFile(Target);
  EXPECT_EQ(f.PageNumbers().size(), 6u);
  // Every note of this base is called "Note"; the first is expanded since
  // its child was selected.
  EXPECT_EQ(OutlineOf(f), (std::vector<TOutlineEntry>{
                              {1, "notes", 0, 3}, {2, "Note", 1, 1}, {3, "Note", 3, 0}, {2, "Note", 5, 0}}));
}

TEST_F(PdfWindowTest, SaveAsOfABranchTakesTheFocusedNoteAndItsSubtree) {
  Open();
  Select(1);
  // The save hook hands this index back as the filter the user picked; with it the focused branch
  // is exported.
  FilterIndex = 3;
  Window->SpTBXItem39Click();
  // A closed entry has a negative count: -1 for the first note with its one hidden child. That
  // child is not counted further up, so "notes" has 1 and not 2.
  const plat::pdf::TPdfFile f = ReadPdfFile(Target);
  // The first note is collapsed: its entry is closed.
  EXPECT_EQ(OutlineOf(f),
            (std::vector<TOutlineEntry>{{1, "notes", 0, 1}, {2, "Note", 1, -1}, {3, "Note", 2, 0}}));
}

TEST_F(PdfWindowTest, CancelledOptionsWriteNothingAndALockedTargetShowsMessage15) {
  Open();
  Select(1);
  Confirm = false;
  Item(15)->trigger();
  EXPECT_FALSE(std::filesystem::exists(Target));
  Confirm = true;
  // The folder does not exist, so the file cannot be begun; that result, unlike a cancelled
  // dialog, brings up the message.
  Target = FDir.Path() + "/no/such/folder/x.pdf";
  Item(15)->trigger();
  EXPECT_EQ(Message(), 15);
  EXPECT_TRUE(Window->isEnabled());
}

TEST_F(PdfWindowTest, PrintWritesTheNoteOnThePrinterAndAnEmptyNoteBeeps) {
  TVornQuillbox& w = Open();
  Select(3);
  const std::string printed = FDir.Path() + "/printed.pdf";
  // With an output file set, QPrinter writes a PDF there and no real printer is needed.
  w.Printer().setOutputFileName(QString::fromStdString(printed));
  std::vector<TPrintChoice> offered;
  w.OnExecutePrintDialog = [&](TPrintChoice& Choice) {
    offered.push_back(Choice);
    return true;
  };
  int beeps = 0;
  w.OnBeep = [&] { ++beeps; };
  // Triggering a disabled QAction does nothing, so it is enabled first.
  w.Action("TBXItemPrint")->setEnabled(true);
  w.Action("TBXItemPrint")->trigger();
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_FALSE(offered[0].SelectionOffered);
  EXPECT_EQ(offered[0].Max, 1);
  EXPECT_EQ(ReadPdfFile(printed).PageNumbers().size(), 1u);
  EXPECT_EQ(w.Action("TBXItemPrint")->shortcut(), QKeySequence("Ctrl+P"));

  w.Editor()->clear();
  // Calls the handler directly, whatever the action's state. The empty note beeps before any
  // dialog is offered, so the number of offered choices stays at 1.
  w.TBXItem40Click();
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(offered.size(), 1u);
}

TEST_F(PdfWindowTest, PreviewShowsTheNotesPagesAndPrintsFromItsToolbar) {
  TVornQuillbox& w = Open();
  Select(3);
  w.Printer().setOutputFileName(QString::fromStdString(FDir.Path() + "/printed.pdf"));
  int prints = 0;
  w.OnExecutePrintDialog = [&](TPrintChoice&) {
    ++prints;
    // Answers as a cancelled print dialog: the call is counted and nothing is printed.
    return false;
  };
  QRect placed;
  w.OnShowPreview = [&](TPreview& Preview) {
    Preview.show();
    // Taken inside the hook because the preview is a local object of TBXItem39Click and is gone
    // once that returns.
    placed = Preview.geometry();
    EXPECT_EQ(Preview.PageCount(), 1);
    EXPECT_FALSE(Preview.Item(3)->isEnabled());
    EXPECT_FALSE(Preview.PageEdit1()->isEnabled());
    EXPECT_EQ(Preview.LabelItem3()->text(), "of 1");
    Preview.Item(1)->trigger();
    Preview.close();
  };
  w.TBXItem39Click();
  EXPECT_EQ(prints, 1);
  EXPECT_EQ(placed.width(), w.geometry().width() - 20);
}

// A note of Paragraphs short paragraphs in the editor.
void FillEditor(TVornQuillbox& W, int Paragraphs) {
  // A new cursor on a document stands at its start, so the paragraphs go before the text already
  // there. Each line feed begins a new paragraph.
  QTextCursor c(W.Editor()->document());
  for (int i = 1; i <= Paragraphs; ++i) c.insertText(QString("paragraph %1\n").arg(i));
}

TEST_F(PdfWindowTest, PreviewAndPrintMarkWhereThePagesBeginUntilTheNoteChanges) {
  TVornQuillbox& w = Open();
  Select(3);
  w.Printer().setOutputFileName(QString::fromStdString(FDir.Path() + "/printed.pdf"));
  FillEditor(w, 150);
  int32_t pages = 0;
  w.OnShowPreview = [&](TPreview& Preview) {
    Preview.show();  // the showing lays the note out
    pages = Preview.PageCount();
    Preview.close();
  };
  w.TBXItem39Click();
  ASSERT_GE(pages, 3);
  // The first page needs no mark, so 3 pages give 2 breaks.
  EXPECT_EQ(w.Editor()->SoftPageBreaks().size(), static_cast<size_t>(pages - 1));
  w.Editor()->textCursor().insertText("x");
  EXPECT_TRUE(w.Editor()->SoftPageBreaks().empty());

  // The dialog is refused, yet the breaks come back: the pages are laid out before the dialog is
  // answered.
  w.OnExecutePrintDialog = [](TPrintChoice&) { return false; };
  w.TBXItem40Click();
  EXPECT_EQ(w.Editor()->SoftPageBreaks().size(), static_cast<size_t>(pages - 1));
  Select(2);
  EXPECT_TRUE(w.Editor()->SoftPageBreaks().empty()) << "another note";

  Select(3);
  // The preview still lays out its pages, but ShowSoftPageBreaks no longer passes them to the
  // editor.
  w.SoftPageBreaksShown = false;
  w.TBXItem39Click();
  EXPECT_TRUE(w.Editor()->SoftPageBreaks().empty());
}

// The options dialog and the preview as a person sees them, under a real X
// server (PdfFrm.png, Preview.png).
using X11PdfWindow = PdfWindowTest;

TEST_F(X11PdfWindow, DialogAndPreviewShowWholeOnTheScreen) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (run under xvfb-run)";
  TVornQuillbox& w = Open();
  w.setGeometry(40, 40, 900, 640);
  Select(3);
  // Replaces the hook set by Open. Returning false ends the command as a cancelled dialog, so no
  // file is written.
  w.OnShowPdfOptions = [&](TPdfFrm& Frm) {
    Frm.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Frm));
    QTest::qWait(200);
    w.screen()->grabWindow(0).toImage().save("PdfFrm.png");
    // frameGeometry includes the title bar and borders, so the whole window has to fit on the
    // screen.
    EXPECT_TRUE(w.screen()->geometry().contains(Frm.frameGeometry()));
    Frm.hide();
    return false;
  };
  Item(15)->trigger();
  w.OnShowPreview = [&](TPreview& Preview) {
    Preview.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Preview));
    QTest::qWait(300);
    w.screen()->grabWindow(0).toImage().save("Preview.png");
    EXPECT_EQ(Preview.PageCount(), 1);
    Preview.close();
  };
  w.TBXItem39Click();
}

// The editor with the soft page breaks of a long note (SoftPageBreaks.png).
TEST_F(X11PdfWindow, SoftPageBreaksShowInTheEditor) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (run under xvfb-run)";
  TVornQuillbox& w = Open();
  w.setGeometry(40, 40, 900, 640);
  Select(3);
  FillEditor(w, 150);
  // Showing the preview is enough to lay the note out, and the breaks stay in the editor after it
  // closes.
  w.OnShowPreview = [](TPreview& Preview) {
    Preview.show();
    Preview.close();
  };
  w.TBXItem39Click();
  ASSERT_FALSE(w.Editor()->SoftPageBreaks().empty());
  const int y = w.Editor()->SoftPageBreakY(w.Editor()->SoftPageBreaks()[0]);
  // Puts the first break 200 below the top of the view: a break at 900 scrolls to 700, one at 150
  // stays at 0.
  w.Editor()->SetScrollPosition(std::max(0, y - 200));
  QTest::qWait(300);
  w.screen()->grabWindow(0).toImage().save("SoftPageBreaks.png");
}

}  // namespace
}  // namespace qbx
