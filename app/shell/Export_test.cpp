// Tests of the Export submenu in the main window over a real note base
// (offscreen): its items, their enabling with the editor and the base, and
// an export of the current note through an item's click.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QTextCursor>

#include <filesystem>
#include <map>

#include "app/editing/NoteEditor.h"
#include "app/export/ExportMenu.h"
#include "app/export/ChmDocument.h"
#include "app/export/ChmTestUtil.h"
#include "app/shell/ChmForm.h"
#include "app/shell/MainBaseTestUtil.h"

namespace qbx {
namespace {

using ExportWindowTest = test::TBaseWindowFixture;

// A file that cannot be opened reads as an empty string, so a missing export fails at the check
// that looks for its text. Binary mode keeps "\r\n" as written, which the text export's check
// depends on.
std::string ReadAll(const std::string& File) {
  std::ifstream in(File, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Flattens the menu into one list of strings, so a single comparison covers order, separators,
// tags and captions.
TEST_F(ExportWindowTest, SubmenuHoldsTheItemsInOrderWithTheirTags) {
  TVornQuillbox& w = Make(test::NoBaseFlags());
  auto* menu = w.findChild<QMenu*>("ExportMenu");
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> items;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) {
      items.push_back("-");
      continue;
    }
    const std::string caption = a->text().toStdString();
    // The part from the tab on is cut, so tag 1 with "RTF File\t.rtf" becomes "1 RTF File".
    // Without a tab, find gives npos and the caption stays whole; the two headings hold no data
    // and so get no number.
    items.push_back((a->data().isValid() ? std::to_string(a->data().toInt()) + " " : std::string()) +
                    caption.substr(0, caption.find('\t')));
  }
  EXPECT_EQ(items, (std::vector<std::string>{"current document", "-", "1 RTF File", "2 Text File",
                                             "3 Text File - Unicode", "10 Microsoft Word 2010", "7 RichView File",
                                             "9 Adobe PDF", "4 HTML File", "5 HTML - Simplified", "6 Web Archive",
                                             "8 XML File", "-", "whole database", "-", "11 Vorn Quillbox Database",
                                             "12 Compiled HTML Help File", "15 Adobe PDF",
                                             "13 Set of RTF Files without tree", "14 Set of HTML Files with tree"}));
  EXPECT_EQ(ExportItem(*menu, 1)->text(), "RTF File\t.rtf");
  // No Office converters here: none are listed, and none are offered for import.
  EXPECT_EQ(ExportItem(*menu, 201), nullptr);
  EXPECT_EQ(w.ImportConverterFilter, "");
}

// Walks through three states: no base, a note shown, and the top item selected. The popup handler
// is called directly, since it does the enabling that opening the menu would trigger.
TEST_F(ExportWindowTest, ItemsFollowTheEditorAndTheBase) {
  const std::string file = MakeBase("notes.vqx");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  auto* menu = w.findChild<QMenu*>("ExportMenu");
  w.TBXSubmenuItem4Popup();
  EXPECT_FALSE(menu->isEnabled());
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  ASSERT_TRUE(w.OpenBase(file));
  Select(2);
  ASSERT_TRUE(w.Editor()->NoteShown());
  w.TBXSubmenuItem4Popup();
  EXPECT_TRUE(menu->isEnabled());
  // Covers the document items 1 to 10 and the whole-base items 11 to 15, which ExportDocumentItems
  // treats by two separate routes.
  for (int32_t tag : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})
    EXPECT_TRUE(ExportItem(*menu, tag)->isEnabled()) << tag;
  EXPECT_FALSE(w.Action("SpTBXItem45")->isEnabled());
  EXPECT_FALSE(w.Action("SpTBXItem54")->isEnabled());
  // The top item shows no note: the document's items go off.
  Select(0);
  // This is checked without another popup call: the change of selection itself has to switch the
  // document items off.
  EXPECT_FALSE(ExportItem(*menu, 1)->isEnabled());
}

TEST_F(ExportWindowTest, AnItemWritesTheCurrentNote) {
  const std::string file = MakeBase("notes.vqx");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  ASSERT_TRUE(w.OpenBase(file));
  Select(3);
  const std::string target = FDir.Path() + "/third.htm";
  std::vector<TSaveDialogState> asked;
  // Stands in for the save dialog: it keeps a copy of each request for the checks below and
  // answers with a fixed path.
  w.OnExecuteSaveDialog = [&](TSaveDialogState& State) {
    asked.push_back(State);
    return target;
  };
  auto* menu = w.findChild<QMenu*>("ExportMenu");
  ExportItem(*menu, 4)->trigger();
  // Checked before asked[0] is read; the fatal form ends the test when no dialog was requested.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].Filter, "HTML File (*.htm;*.html)|*.htm;*.html");
  EXPECT_EQ(asked[0].Title, "Export current document to HTML");
  EXPECT_EQ(asked[0].FileName, "Untitled");
  const std::string html = ReadAll(target);
  EXPECT_NE(html.find("third note"), std::string::npos);
  // The page title is the note's name as the tree shows it, not the file name.
  EXPECT_NE(html.find("<title>Note</title>"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(FDir.Path() + "/third_files"));
  EXPECT_TRUE(Messages.empty());
  // Written from what the editor shows, also before it is stored.
  w.Editor()->setPlainText("changed text");
  const std::string text = FDir.Path() + "/third.txt";
  w.OnExecuteSaveDialog = [&](TSaveDialogState&) { return text; };
  ExportItem(*menu, 2)->trigger();
  // The single line of the editor gets a "\r\n" at its end in the file.
  EXPECT_EQ(ReadAll(text), "changed text\r\n");
}

TEST_F(ExportWindowTest, TheWebArchiveItemWritesTheNoteAsOneMhtFile) {
  const std::string file = MakeBase("notes.vqx");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  ASSERT_TRUE(w.OpenBase(file));
  Select(3);
  const std::string target = FDir.Path() + "/third.mht";
  std::vector<TSaveDialogState> asked;
  w.OnExecuteSaveDialog = [&](TSaveDialogState& State) {
    asked.push_back(State);
    return target;
  };
  ExportItem(*w.findChild<QMenu*>("ExportMenu"), 6)->trigger();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].Filter, "Web Archive (*.mht)|*.mht");
  const std::string mht = ReadAll(target);
  // Searching backwards from position 0 can match just at the start, so this tests that the file
  // begins with these headers.
  EXPECT_EQ(mht.rfind("From: <Created by Vorn Quillbox>\r\nSubject: Note\r\n", 0), 0u);
  // The marker is 10 characters long, so the encoded page starts at body + 10 and runs to the next
  // blank line. The text must be decoded before it can be searched, as base64 hides the note's
  // words.
  const size_t body = mht.find("base64\r\n\r\n");
  ASSERT_NE(body, std::string::npos);
  const size_t end = mht.find("\r\n\r\n", body + 12);
  const QByteArray html = QByteArray::fromBase64(QByteArray::fromStdString(mht.substr(body + 10, end - body - 10)));
  EXPECT_TRUE(html.contains("third note"));
  EXPECT_TRUE(Messages.empty());
  // No place to write it: info message 15, no file.
  const std::string missing = FDir.Path() + "/no/such/folder/x.mht";
  w.OnExecuteSaveDialog = [&](TSaveDialogState&) { return missing; };
  // The bar's text is remembered, so the last check proves that this export changed it.
  const QString before = w.InfoText();
  ExportItem(*w.findChild<QMenu*>("ExportMenu"), 6)->trigger();
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_TRUE(w.InfoBarVisible());
  EXPECT_NE(w.InfoText(), before);
}

TEST_F(ExportWindowTest, TheWholeBaseGoesIntoAFolderAsASiteOrAsRtfFilesWithTheCurrentNoteStoredFirst) {
  const std::string file = MakeBase("notes.vqx");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  ASSERT_TRUE(w.OpenBase(file));
  Select(3);
  // Typing through a cursor at the end marks the editor as modified, which the check below
  // confirms before the export starts.
  QTextCursor edit(w.Editor()->document());
  edit.movePosition(QTextCursor::End);
  edit.insertText(", changed");
  ASSERT_TRUE(w.Editor()->Modified());
  const std::string site = FDir.Sub("site"), rtf = FDir.Sub("rtf");
  std::vector<std::string> titles;
  // The handler holds chosen by reference, so one handler serves three exports: the site, the RTF
  // files and, once chosen is empty, a cancel.
  std::string chosen = site;
  w.OnBrowseFolder = [&](const std::string& Title) {
    titles.push_back(Title);
    return chosen;
  };
  auto* menu = w.findChild<QMenu*>("ExportMenu");
  ExportItem(*menu, 14)->trigger();
  EXPECT_EQ(titles, std::vector<std::string>{"Export whole database to HTML"});
  const std::string data = ReadAll(site + "/treeview/treedata.js");
  // The tree data carries the nesting: node n2 hangs below n1 and opens page 02.htm, numbered by
  // the note's position in the tree.
  EXPECT_NE(data.find("new Node('n2', 'n1', 'i2.png', 'i2.png', -1, 'Note', '02.htm', 'mainFrame', 16, 16)"),
            std::string::npos);
  // The page of note 3 holds the text added above, so the editor's changes must be stored before
  // the notes are read.
  EXPECT_NE(ReadAll(site + "/03.htm").find("third note, changed"), std::string::npos);
  EXPECT_NE(ReadAll(site + "/01.htm").find("first note"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(site + "/0 - Index.htm"));
  EXPECT_TRUE(std::filesystem::exists(site + "/treeview/i3.png"));
  EXPECT_TRUE(QImage(QString::fromStdString(site + "/treeview/root.png")).size() == QSize(16, 16));
  // The window has to accept input again and the busy label has to be gone once the export
  // returns.
  EXPECT_TRUE(w.isEnabled());
  EXPECT_FALSE(w.findChild<QLabel*>("BusyItem")->isVisible());
  // The editor keeps the current note, stored.
  EXPECT_EQ(PositionOf(*w.Tree()->currentItem()), 3);
  EXPECT_EQ(w.Editor()->toPlainText(), "third note, changed");
  // Storing the note for the export also clears the editor's modified state.
  EXPECT_FALSE(w.Editor()->Modified());
  chosen = rtf;
  ExportItem(*menu, 13)->trigger();
  EXPECT_NE(ReadAll(rtf + "/02. Note.rtf").find("second note"), std::string::npos);
  // The folder of RTF files gets a style sheet as well, beside one numbered file for each note.
  EXPECT_TRUE(std::filesystem::exists(rtf + "/styles.css"));
  EXPECT_TRUE(Messages.empty());
  // A cancelled folder dialog writes nothing.
  chosen.clear();
  const std::string other = FDir.Sub("other");
  ExportItem(*menu, 14)->trigger();
  EXPECT_TRUE(std::filesystem::is_empty(other));
}

// Runs three exports with the same handlers at first: the whole base, the branch of the first
// note, and one cancelled in the options form.
TEST_F(ExportWindowTest, TheBaseAndABranchAsCompiledHelp) {
  const std::string file = MakeBase("notes.vqx");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  ASSERT_TRUE(w.OpenBase(file));
  Select(2);
  const std::string target = FDir.Path() + "/notes.chm";
  std::vector<TSaveDialogState> asked;
  w.OnExecuteSaveDialog = [&](TSaveDialogState& State) {
    asked.push_back(State);
    // The request is passed by reference, so a handler can write the chosen filter back as the
    // dialog would.
    State.FilterIndex = 2;
    return target;
  };
  int shown = 0;
  // The form is filled in and closed without being shown; it returns the same result that it sets
  // on the form.
  w.OnShowChmFrm = [&](TChmFrm& Form) {
    ++shown;
    Form.CheckBox(5)->setChecked(true);
    Form.done(QDialog::Accepted);
    return QDialog::Accepted;
  };
  // The note shown has changes: they are in the help file.
  w.Editor()->setPlainText("second, changed");
  // The modified flag is set by hand after the text is replaced, so the export meets a note with
  // changes to store.
  w.Editor()->SetModified(true);
  auto* menu = w.findChild<QMenu*>("ExportMenu");
  ExportItem(*menu, 12)->trigger();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].Filter, "Compiled HTML Help File (*.chm)|*.chm");
  EXPECT_EQ(shown, 1);
  // The help file is unpacked into a map from entry name to content, so pages and internal tables
  // can be checked alike.
  std::map<std::string, std::string> chm = test::ReadChmFile(target);
  for (const char* page : {"01.htm", "02.htm", "03.htm", "index.hhc", "index.hhk", "#SYSTEM"})
    EXPECT_TRUE(chm.count(page)) << page;
  // The page itself is printed on a failure, since the name of the missing text alone would say
  // little.
  EXPECT_NE(chm["02.htm"].find("second, changed"), std::string::npos) << chm["02.htm"];
  EXPECT_NE(chm["03.htm"].find("third note"), std::string::npos);
  const TChmWindowsHeader h = TChmWindowsHeader::Read(reinterpret_cast<const uint8_t*>(chm["#WINDOWS"].data()));
  EXPECT_EQ(h.ShowState, 3u);
  // The help window takes its width from the main window as it stands at the export.
  EXPECT_EQ(h.Width, static_cast<uint32_t>(w.width()));
  // The window is back as it was, on the same note, and the build folder is gone.
  EXPECT_TRUE(w.isEnabled());
  EXPECT_TRUE(w.Editor()->isVisible());
  EXPECT_FALSE(ItemShown("BusyItem"));
  EXPECT_EQ(w.Editor()->toPlainText(), "second, changed");
  EXPECT_FALSE(std::filesystem::exists(w.TempFolder().Path() + "VQXTemp1"));
  EXPECT_TRUE(Messages.empty());

  // "Save as" on the first note: its branch, notes 1 and 2.
  Select(1);
  // The earlier file is removed first, so what is read next can come from this export alone.
  std::filesystem::remove(target);
  w.SpTBXItem39Click();
  chm = test::ReadChmFile(target);
  EXPECT_TRUE(chm.count("01.htm"));
  EXPECT_TRUE(chm.count("02.htm"));
  // Note 3 lies outside the first note's branch, so its page must be missing.
  EXPECT_FALSE(chm.count("03.htm"));

  // Cancelled: nothing is written, the language is still stored.
  std::filesystem::remove(target);
  w.OnShowChmFrm = [&](TChmFrm& Form) {
    // The language is changed before the form is rejected; the last check expects this index in
    // the settings although no file was made.
    Form.ComboBox1()->setCurrentIndex(131);
    Form.done(QDialog::Rejected);
    return QDialog::Rejected;
  };
  ExportItem(*menu, 12)->trigger();
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(w.Settings.CHMDefaultLang, 131);
}

// Calls the link callback directly. A link to a note becomes the page at that note's position: 12
// is the second note and gives 02.htm.
TEST_F(ExportWindowTest, TheHyperlinkEventNamesTheLinkedNotesPage) {
  const std::string file = MakeBase("notes.vqx");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  EXPECT_EQ(w.WriteHyperlink("local://12"), "local://12");  // no base open
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  ASSERT_TRUE(w.OpenBase(file));
  Select(3);
  EXPECT_EQ(w.WriteHyperlink("local://12"), "02.htm");
  // The scheme is matched without regard to case.
  EXPECT_EQ(w.WriteHyperlink("LOCAL://13"), "03.htm");
  // A number that no note has leads to the first page, so the link still opens something in the
  // exported set.
  EXPECT_EQ(w.WriteHyperlink("local://99"), "01.htm");
  EXPECT_EQ(w.WriteHyperlink("https://example.org"), "https://example.org");
  // The table stays on the note shown.
  EXPECT_EQ(w.Editor()->toPlainText(), "third note");
}

// The export is called without its dialogs, to reach the failure of creating the file. Exactly one
// message is expected, and the window must be usable again afterwards.
TEST_F(ExportWindowTest, AHelpFileThatCannotBeMadeIsReported) {
  const std::string file = MakeBase("notes.vqx");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  ASSERT_TRUE(w.OpenBase(file));
  Select(1);
  const std::string target = FDir.Path() + "/no/such/notes.chm";
  w.ExportChm(target, false);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0],
            "Create storage \"" + target + "\": The object with the specified name does not exist");
  EXPECT_TRUE(w.isEnabled());
  EXPECT_TRUE(w.Editor()->isVisible());
}

// The submenu as a person sees it, under a real X server (ExportMenu.png).
using X11ExportWindow = test::TBaseWindowFixture;

// Needs a window system that maps popups and allows a screen grab, so it is skipped on any
// platform but xcb.
TEST_F(X11ExportWindow, TheSubmenuOpensFromTheFileMenu) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (run under xvfb-run)";
  const std::string file = MakeBase("notes.vqx");
  TVornQuillbox& w = Make(test::NoBaseFlags());
  w.setGeometry(40, 40, 800, 560);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  ASSERT_TRUE(w.OpenBase(file));
  Select(1);
  // The File menu is found by its place, first in the menu bar.
  auto* fileMenu = w.menuBar()->actions().first()->menu();
  auto* exportMenu = w.findChild<QMenu*>("ExportMenu");
  fileMenu->popup(w.mapToGlobal(QPoint(0, w.menuBar()->height())));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(fileMenu));
  ASSERT_TRUE(exportMenu->isEnabled());
  // The submenu's entry is made active and then opened with the Right key, the way a keyboard user
  // opens it.
  fileMenu->setActiveAction(exportMenu->menuAction());
  QTest::keyClick(fileMenu, Qt::Key_Right);
  QTRY_VERIFY(exportMenu->isVisible());
  // Visible does not yet mean painted; the pause gives the window system time to draw before the
  // grab.
  QTest::qWait(200);
  const QImage shot = w.screen()->grabWindow(0).toImage();
  ASSERT_FALSE(shot.isNull());
  shot.save("ExportMenu.png");
  // The submenu stands beside the File menu, whole on the screen.
  EXPECT_GE(exportMenu->geometry().left(), fileMenu->geometry().left());
  EXPECT_TRUE(w.screen()->geometry().contains(exportMenu->geometry()));
  // The submenu is closed before the menu that opened it.
  exportMenu->close();
  fileMenu->close();
}

}  // namespace
}  // namespace qbx
