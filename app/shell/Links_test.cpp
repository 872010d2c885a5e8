// Tests of the link commands through the main window and the real session
// (offscreen): Ctrl+click on links to notes, bookmarks, web addresses and
// files; Open Link, the browsers of "Open link in" and Copy Link; making and
// editing links through the hyperlink dialog with its prefixes, note tree
// and bookmark list; the editor's key hook; the popup's link items. Nothing
// is opened or started: the window's opener records what it would do.
#include <gtest/gtest.h>

#include <filesystem>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "app/editing/EditorFormatting.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/NoteStream.h"
#include "app/notebase/NoteBaseLife.h"
#include "app/notebase/NoteBaseTables.h"
#include "app/shell/HyperLinkForm.h"
#include "app/shell/MainBaseTestUtil.h"

namespace qbx {
namespace {

// Builds a small note base on disk, opens it in the main window and follows, copies or edits links
// there by mouse, by keys or by calling the window's handlers. Results are read from the tree's
// current note, from the saved document turned into short strings, and from the lists that the
// opener's hooks fill. Tests that need the hyperlink dialog answer it through a hook on the
// window, which sets the controls and returns true for OK. Caret positions count characters of the
// note, whose text starts with "see ", so a first link begins at position 4.
TNoteItem Text(int32_t Style, std::u16string T, std::string Link = {}, std::vector<std::string> Anchors = {}) {
  return TNoteItem{TNoteItemKind::Text, Style, std::move(T), std::move(Link), std::move(Anchors), 0, 0, 0};
}

// A document of paragraphs of Items; text style 1 is a link style.
TNoteDocument Document(std::vector<std::vector<TNoteItem>> Paragraphs) {
  TNoteDocument doc = DefaultNoteDocument(TEditorDefaults{});
  TTextStyle link = doc.Styles.TextStyles[0];
  link.Jump = true;
  link.FontStyle |= fsUnderline;
  // Items with style 1 count on this copy landing at index 1, right behind the default text style.
  doc.Styles.TextStyles.push_back(link);
  doc.Blocks.clear();
  for (auto& items : Paragraphs) {
    TNoteParagraph p;
    p.Items = std::move(items);
    doc.Blocks.push_back(TNoteBlock{p});
  }
  return doc;
}

// Opened and Started grow through a whole test and are not cleared between steps, so the tests
// compare running totals. Open must come before the helpers that use the editor or the tree.
class LinksTest : public test::TBaseWindowFixture {
protected:
  // Three notes at level 1 with stable numbers 11 to 13: the first holds
  // the links, the third two bookmarks in its second and third paragraphs.
  TVornQuillbox& Open(const std::vector<TNoteItem>& Links) {
    File = Dir / "links.vqx";
    {
      // The block ends the maker's life before the window opens the same file.
      test::TComponents c("Base maker", File);
      CreateBaseFile(c.Base(), File);
      // Position and number differ on purpose: the note at position 3 has number 13, and links
      // name the number while Current gives the position.
      for (int32_t i = 1; i <= 3; ++i) test::AddNote(c.Data, i, 1, 10 + i, u"note");
      TTableNoteRecords records(c.Base());
      std::vector<TNoteItem> first = {Text(0, u"see ")};
      first.insert(first.end(), Links.begin(), Links.end());
      records.WriteData(1, 11, WriteNoteStream(Document({first})));
      records.WriteData(3, 13, WriteNoteStream(Document({{Text(0, u"top")},
                                                          {Text(0, u"Sub part", {}, {"Sub"})},
                                                          {Text(0, u"end", {}, {"Other"})}})));
    }
    TVornQuillbox& w = Make();
    // Shown first, as the program is: the first showing without a last
    // base would disable the tree.
    w.show();
    EXPECT_TRUE(w.OpenBase(File));
    w.ShellOpen().OnOpenUrl = [this](const QUrl& Url) { Opened.push_back(Url.toString().toStdString()); };
    w.ShellOpen().OnStartProgram = [this](const QString& Program, const QStringList& Arguments) {
      // A start with an empty argument or none at all is recorded as the program's path with a
      // trailing blank.
      Started.push_back(Program.toStdString() + " " + Arguments.join("|").toStdString());
    };
    Select(1);
    return w;
  }
  TNoteEditor& Editor() { return *Window->Editor(); }
  int32_t Current() { return PositionOf(*Window->Tree()->currentItem()); }
  void Caret(int Position) {
    QTextCursor c = Editor().textCursor();
    c.setPosition(Position);
    Editor().setTextCursor(c);
  }
  // A Ctrl+click on the character at Position.
  void CtrlClick(int Position) {
    QTextCursor c(Editor().document());
    c.setPosition(Position);
    // The cursor's rectangle stands at the left edge of the character, so two pixels to the right
    // put the click on the character itself and not on the border to the one before.
    QPoint at = Editor().cursorRect(c).center() + QPoint(2, 0);
    QTest::mouseClick(Editor().viewport(), Qt::LeftButton, Qt::ControlModifier, at);
  }
  // The first paragraph's items as "text|target", plain items as "text".
  std::vector<std::string> Items(size_t Paragraph = 0) {
    std::vector<std::string> out;
    // The items come from the document as it would be saved, so the checks cover what ends up in
    // the note and not just how the editor looks.
    const TNoteDocument doc = Editor().SaveDocument(false);
    for (const TNoteItem& i : std::get<TNoteParagraph>(doc.Blocks.at(Paragraph).Value).Items) {
      std::string s = i.Kind == TNoteItemKind::Picture ? "[picture]" : QString::fromStdU16String(i.Text).toStdString();
      if (!i.Link.empty()) s += "|" + i.Link;
      // The star marks a link style independently of the target, so a style left behind after its
      // target is gone would show up.
      if (Editor().Styles().TextStyles.at(static_cast<size_t>(i.StyleNo)).Jump) s += "*";
      out.push_back(s);
    }
    return out;
  }

  std::string File;
  std::vector<std::string> Opened, Started;
};

TEST_F(LinksTest, CtrlClickGoesToTheLinkedNoteAndItsBookmark) {
  TVornQuillbox& w = Open({Text(1, u"third", "local://13#sub")});
  w.show();
  // "third" covers positions 4 to 8, so 5 is inside it.
  CtrlClick(5);
  EXPECT_EQ(Current(), 3);
  // The bookmark's letter case does not matter; the caret stands at it.
  EXPECT_EQ(Editor().textCursor().block().text(), "Sub part");
  EXPECT_TRUE(Opened.empty());
  // A click without Ctrl only moves the caret.
  Select(1);
  QTextCursor c(Editor().document());
  c.setPosition(5);
  QTest::mouseClick(Editor().viewport(), Qt::LeftButton, Qt::NoModifier, Editor().cursorRect(c).center());
  EXPECT_EQ(Current(), 1);
}

TEST_F(LinksTest, LinksToNotesThatDoNotExistLeaveTheTreeAsItIs) {
  TVornQuillbox& w = Open({});
  // The three targets fail in different ways: a number no note has, a text that is no number, and
  // nothing at all.
  for (const char* target : {"local://99", "local://x#Sub", "local://"}) {
    w.RichViewEdit1Jump(target);
    EXPECT_EQ(Current(), 1) << target;
  }
  EXPECT_TRUE(Opened.empty());
}

TEST_F(LinksTest, AddressesAndFilesGoToTheDesktopAndRelativeFilesLieBesideTheBase) {
  TVornQuillbox& w = Open({Text(1, u"web", "http://example.org/a b"), Text(0, u" "),
                           Text(1, u"doc", "file://docs\\a.txt")});
  w.show();
  CtrlClick(5);
  // "web" covers positions 4 to 6 and the blank 7, so 9 is inside "doc".
  CtrlClick(9);
  const std::string folder = std::filesystem::path(File).parent_path().string();
  ASSERT_EQ(Opened.size(), 2u);
  EXPECT_EQ(Opened[0], "http://example.org/a b");
  // A click resolves the relative path against the base's folder and turns the backslash into a
  // slash: docs\a.txt becomes folder/docs/a.txt.
  EXPECT_EQ(Opened[1], QUrl::fromLocalFile(QString::fromStdString(folder + "/docs/a.txt")).toString().toStdString());
  // Open Link hands the file link over as it stands.
  Caret(9);
  w.OpenLinkItem2Click();
  ASSERT_EQ(Opened.size(), 3u);
  EXPECT_EQ(Opened[2], TShellOpen::UrlOf("file://docs\\a.txt", false).toString().toStdString());
  EXPECT_EQ(TShellOpen::UrlOf("www.example.org", false).toString(), "http://www.example.org");
  // Away from a link Open Link does nothing.
  Caret(1);
  w.OpenLinkItem2Click();
  EXPECT_EQ(Opened.size(), 3u);
}

TEST_F(LinksTest, OpenLinkInShowsTheChosenBrowsersAndStartsThemWithTheTarget) {
  TVornQuillbox& w = Open({Text(1, u"web", "http://example.org/"), Text(0, u" "), Text(1, u"bad", "--kiosk"),
                           Text(0, u" "), Text(1, u"note", "local://12")});
  w.Settings.ShowBrowsers = true;
  w.Settings.ShowFirefox = true;
  w.Settings.ShowChrome = true;
  w.Settings.DirFirefox = "/opt/firefox/firefox";
  // The entries' visibility is worked out when the submenu is about to open, so the handler is
  // called again after each change of the settings.
  w.OpenLinkSubmenuItem2Popup();
  auto* menu = w.Editor()->findChild<QMenu*>("OpenLinkSubmenuItem2");
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> shown;
  for (QAction* a : menu->actions())
    if (a->isVisible()) shown.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  EXPECT_EQ(shown, (std::vector<std::string>{"&Default Browser", "-", "Mozilla Firefox", "Google Chrome"}));
  Caret(5);
  // Item 5 starts Firefox from the path in DirFirefox, with the link at the caret as its argument.
  w.TBXItem172Click(5);
  // A target that a browser would take for one of its options is not passed.
  Caret(9);
  w.TBXItem172Click(5);
  // The second start ends in a blank: the browser still starts, but "--kiosk" is withheld.
  ASSERT_EQ(Started, (std::vector<std::string>{"/opt/firefox/firefox http://example.org/", "/opt/firefox/firefox "}));
  // A link to a note is followed in the program.
  Caret(14);
  w.TBXItem172Click(9);
  EXPECT_EQ(Current(), 2);
  EXPECT_EQ(Started.size(), 2u);
  // Without any browser chosen only Default shows.
  w.Settings.ShowFirefox = w.Settings.ShowChrome = false;
  w.OpenLinkSubmenuItem2Popup();
  shown.clear();
  for (QAction* a : menu->actions())
    if (a->isVisible()) shown.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  // The separator goes as well, as there is nothing left below it.
  EXPECT_EQ(shown, std::vector<std::string>{"&Default Browser"});
}

TEST_F(LinksTest, CopyLinkPutsTheTargetWithoutMailtoOnTheClipboard) {
  TVornQuillbox& w = Open({Text(1, u"mail", "mailto:me@example.org"), Text(0, u" "), Text(1, u"up", "MAILTO:x@y.z")});
  Caret(6);
  w.CopyLinkItem2Click();
  EXPECT_EQ(QApplication::clipboard()->text(), "me@example.org");
  // "mail" covers 4 to 7 and the blank 8, so 10 is between the two letters of "up".
  Caret(10);
  w.CopyLinkItem2Click();
  EXPECT_EQ(QApplication::clipboard()->text(), "MAILTO:x@y.z");  // letter case is exact
}

TEST_F(LinksTest, ThePopupOffersTheLinkItemsOnALinkWithoutSelection) {
  TVornQuillbox& w = Open({Text(1, u"web", "http://example.org/")});
  auto* popup = w.Editor()->findChild<QMenu*>("EditorPopup");
  // Looks for the action's own name or that of its submenu. A name that isn't found fails the test
  // instead of counting as hidden, so a misspelt name can't satisfy an EXPECT_FALSE.
  auto visible = [&](const char* Name) {
    for (QAction* a : popup->actions())
      if (a->objectName() == Name || (a->menu() && a->menu()->objectName() == Name)) return a->isVisible();
    ADD_FAILURE() << Name;
    return false;
  };
  auto open = [&] {
    // Sending the signal by hand runs the code that sets the items' visibility without putting the
    // menu on the screen.
    QMetaObject::invokeMethod(popup, "aboutToShow");
  };
  Caret(6);
  open();
  EXPECT_TRUE(visible("CopyLinkItem2"));
  EXPECT_TRUE(visible("OpenLinkItem2"));
  EXPECT_FALSE(visible("OpenLinkSubmenuItem2"));
  // With browsers switched on, the submenu takes the place of the single Open Link item.
  w.Settings.ShowBrowsers = true;
  open();
  EXPECT_FALSE(visible("OpenLinkItem2"));
  EXPECT_TRUE(visible("OpenLinkSubmenuItem2"));
  Caret(2);
  open();
  EXPECT_FALSE(visible("CopyLinkItem2"));
  EXPECT_FALSE(visible("OpenLinkSubmenuItem2"));
  QTextCursor c = Editor().textCursor();
  c.setPosition(4);
  // The selection lies wholly inside the link, so it is the selection itself that hides Copy Link.
  c.setPosition(6, QTextCursor::KeepAnchor);
  Editor().setTextCursor(c);
  open();
  EXPECT_FALSE(visible("CopyLinkItem2"));
  EXPECT_TRUE(visible("InsLinkItem"));
}

TEST_F(LinksTest, ANewLinkToANotesBookmarkIsPickedInTheDialogsTree) {
  TVornQuillbox& w = Open({});
  Caret(4);
  std::vector<std::string> bookmarks;
  // The dialog is shown inside the hook because its tree can't report itself visible while the
  // dialog is hidden.
  w.OnShowHyperLink = [&](THyperLink& D) {
    D.show();
    EXPECT_TRUE(D.TextEdit()->isEnabled());
    EXPECT_TRUE(D.LinkEdit()->text().isEmpty());
    EXPECT_FALSE(D.Tree()->isVisible());
    D.TextEdit()->setText("go there");
    D.TreeButton()->click();
    EXPECT_TRUE(D.Tree()->isVisible());
    QTreeWidgetItem* root = D.Tree()->topLevelItem(0);
    EXPECT_EQ(root->childCount(), 3);
    // The notes hang under one root item; the third has its number in column 1, and that number
    // goes into the target.
    EXPECT_EQ(root->child(2)->text(1), "13");
    D.Tree()->setCurrentItem(root->child(2));
    EXPECT_EQ(D.LinkEdit()->text(), "local://13");
    for (int i = 0; i < D.BookmarksCombo()->count(); ++i) bookmarks.push_back(D.BookmarksCombo()->itemText(i).toStdString());
    // Entry 0 is the blank one for no bookmark, so index 2 is "Other", which is joined to the
    // target as #Other.
    D.BookmarksCombo()->setCurrentIndex(2);
    D.hide();
    return true;
  };
  w.Action("InsLinkItem")->trigger();
  EXPECT_EQ(bookmarks, (std::vector<std::string>{"", "Sub", "Other"}));
  EXPECT_EQ(Items(), (std::vector<std::string>{"see ", "go there|local://13#Other*"}));
  EXPECT_TRUE(Editor().Modified());
  // Followed, the link leads there.
  Caret(6);
  // The new text covers positions 4 to 11, so the caret at 6 is inside the link just made.
  w.OpenLinkItem2Click();
  EXPECT_EQ(Current(), 3);
  EXPECT_EQ(Editor().textCursor().block().text(), "end");
}

TEST_F(LinksTest, EditingALinkShowsItsTargetAndBookmarkAndAnEmptyLinkRemovesIt) {
  TVornQuillbox& w = Open({Text(1, u"one", "local://13#Sub"), Text(1, u"two", "http://two/"), Text(0, u" tail")});
  Caret(5);  // inside "one"; the selection grows over both links
  QString shownText, shownLink, bookmark;
  bool textEnabled = true;
  w.OnShowHyperLink = [&](THyperLink& D) {
    D.show();
    shownText = D.TextEdit()->text();
    textEnabled = D.TextEdit()->isEnabled();
    shownLink = D.LinkEdit()->text();
    bookmark = D.BookmarksCombo()->currentText();
    D.hide();
    D.LinkEdit()->clear();
    // The bookmark is chosen apart from the link field, so both are emptied to leave no target at
    // all.
    D.BookmarksCombo()->setCurrentIndex(0);
    return true;
  };
  w.InsLinkItemClick();
  EXPECT_EQ(shownText, "one");
  EXPECT_FALSE(textEnabled);
  EXPECT_EQ(shownLink, "local://13");
  EXPECT_EQ(bookmark, "Sub");
  // "one" is plain text now, in the plain variant of the link's style.
  EXPECT_EQ(Items(), (std::vector<std::string>{"see ", "one", "two|http://two/*", " tail"}));
  // One undo step brings the link back.
  Editor().document()->undo();
  // The target, the bookmark and the link style all return in a single step.
  EXPECT_EQ(Items(), (std::vector<std::string>{"see ", "one|local://13#Sub*", "two|http://two/*", " tail"}));
}

TEST_F(LinksTest, ASelectionOverTwoLinksIsEditedWithTheFirstTarget) {
  TVornQuillbox& w = Open({Text(1, u"one", "http://one/"), Text(1, u"two", "http://two/")});
  QTextCursor c = Editor().textCursor();
  c.setPosition(5);
  // Positions 5 to 8 cover "ne" and "t", the end of one link and the start of the next.
  c.setPosition(8, QTextCursor::KeepAnchor);
  Editor().setTextCursor(c);
  QString shown;
  w.OnShowHyperLink = [&](THyperLink& D) {
    shown = D.LinkEdit()->text();
    D.ApplyPrefix(5);  // ftp: in place of the known prefix
    return true;
  };
  w.InsLinkItemClick();
  EXPECT_EQ(shown, "http://one/");
  // Both links were widened to their full text and merged into a single item, although the
  // selection touched just parts of them.
  EXPECT_EQ(Items(), (std::vector<std::string>{"see ", "onetwo|ftp://one/*"}));
}

TEST_F(LinksTest, AHotPictureBecomesAPlainPictureWithoutItsTarget) {
  TVornQuillbox& w = Open({});
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(Qt::red);
  // The picture is registered under the same name the image format uses below; the document finds
  // an image by that name.
  Editor().document()->addResource(QTextDocument::ImageResource, QUrl("qbxpic:test"), image);
  QTextImageFormat pic;
  pic.setName("qbxpic:test");
  QTextCursor c = Editor().textCursor();
  c.setPosition(4);
  c.insertImage(pic);
  Caret(4);
  w.OnShowHyperLink = [](THyperLink& D) {
    D.LinkEdit()->setText("http://pic/");
    return true;
  };
  w.InsLinkItemClick();
  std::vector<std::string> items = Items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1], "[picture]|http://pic/*");
  Caret(4);
  w.OnShowHyperLink = [](THyperLink& D) {
    EXPECT_EQ(D.LinkEdit()->text(), "http://pic/");
    D.LinkEdit()->clear();
    return true;
  };
  w.InsLinkItemClick();
  items = Items();
  ASSERT_EQ(items.size(), 2u);
  // Neither the bar nor the star is left, so the target and the link style are both gone.
  EXPECT_EQ(items[1], "[picture]");
}

TEST_F(LinksTest, TheFilePrefixTakesThePickedFileAndCancelKeepsTheText) {
  TVornQuillbox& w = Open({});
  std::vector<std::string> titles;
  QString answer = "/home/me/a.txt";
  // Stands in for the file dialog; an empty answer means it was cancelled.
  w.OnPickLinkFile = [&](const QString& Title) {
    titles.push_back(Title.toStdString());
    return answer;
  };
  THyperLink& d = w.HyperLink();
  d.Prepare(true, "", "");
  d.LinkEdit()->setText("http://old/");
  d.ApplyPrefix(4);
  EXPECT_EQ(d.LinkEdit()->text(), "file:///home/me/a.txt");
  answer.clear();
  d.LinkEdit()->setText("ftp://x/");
  d.PrefixButton(4)->click();
  EXPECT_EQ(d.LinkEdit()->text(), "file://x/");
  EXPECT_EQ(titles, (std::vector<std::string>{"Pick a file", "Pick a file"}));
}

TEST_F(LinksTest, ADamagedTargetNoteLeavesTheEmptyBookmarkOnlyAndIsReported) {
  File = Dir / "damaged.vqx";
  {
    test::TComponents c("Base maker", File);
    CreateBaseFile(c.Base(), File);
    test::AddNote(c.Data, 1, 1, 11, u"one");
    test::AddNote(c.Data, 2, 1, 12, u"two");
    TTableNoteRecords records(c.Base());
    // The bytes are plain text and no note stream, so reading this note's bookmarks fails.
    records.WriteData(2, 12, {'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'r', 'e', 'a', 'm'});
  }
  TVornQuillbox& w = Make();
  ASSERT_TRUE(w.OpenBase(File));
  // The sound note is the one in the editor, so the damaged one is met when its bookmarks are
  // asked for.
  Select(1);
  THyperLink& d = w.HyperLink();
  d.FillBookmarks(2);
  EXPECT_TRUE(d.BookmarksCombo()->isEnabled());
  ASSERT_EQ(d.BookmarksCombo()->count(), 1);
  EXPECT_TRUE(d.BookmarksCombo()->itemText(0).isEmpty());
  EXPECT_EQ(Message(), 13);
  // Position 0 stands for no note: the list is emptied and disabled, whereas the damaged note kept
  // an enabled list with its blank entry.
  d.FillBookmarks(0);
  EXPECT_FALSE(d.BookmarksCombo()->isEnabled());
  EXPECT_EQ(d.BookmarksCombo()->count(), 0);
}

TEST_F(LinksTest, TheDialogsTextsFollowTheLanguage) {
  TVornQuillbox& w = Open({});
  THyperLink& d = w.HyperLink();
  w.Languages().UILanguage = LangRussian;
  d.Prepare(true, "", "");
  d.show();
  EXPECT_EQ(d.windowTitle(), "Ссылка");
  EXPECT_EQ(d.TargetLabel()->text(), "Закладка:");
  EXPECT_EQ(d.TreeButton()->text(), "Дерево");
  d.hide();
  // Each key gets a text made from its own number, so the checks below also tell which key a
  // control uses.
  for (int32_t key = 14001; key <= 14012; ++key) w.Languages().LangStrings.Set(key, "t" + std::to_string(key));
  w.Languages().UILanguage = LangFile;
  // Prepare isn't called again here, so the new texts must come from the showing itself.
  d.show();
  EXPECT_EQ(d.windowTitle(), "t14001");
  EXPECT_EQ(d.TreeButton()->text(), "t14009");
  EXPECT_EQ(d.Tree()->headerItem()->text(1), "t14011");
  EXPECT_EQ(d.TargetLabel()->text(), "Закладка:") << "the Target label keeps its caption";
  d.hide();
}

TEST_F(LinksTest, TheKeyHookLinksTypedAddressesAppliesStylesAndTogglesOverwrite) {
  TVornQuillbox& w = Open({});
  w.show();
  Editor().setFocus();
  Caret(4);
  QTest::keyClicks(&Editor(), "(www.example.org)");
  QTest::keyClick(&Editor(), Qt::Key_Return);
  // Return ends the typed word and triggers the linking. The brackets stay outside the link, and
  // the www address is kept as typed.
  EXPECT_EQ(Items(), (std::vector<std::string>{"see (", "www.example.org|www.example.org*", ")"}));
  QTest::keyClicks(&Editor(), "me@example.org");
  QTest::keyClick(&Editor(), Qt::Key_Space);
  // The second address was typed after Return, so it is in paragraph 1; a mail address gets
  // mailto: in front of its target.
  EXPECT_EQ(Items(1), (std::vector<std::string>{"me@example.org|mailto:me@example.org*", " "}));
  // Ctrl+2: user style 2 on the selection.
  QTextCursor c = Editor().textCursor();
  c.setPosition(0);
  c.setPosition(3, QTextCursor::KeepAnchor);
  Editor().setTextCursor(c);
  QTest::keyClick(&Editor(), Qt::Key_2, Qt::ControlModifier);
  EXPECT_EQ(w.FormatControls()->StylesCombo()->currentIndex(), 2);
  // The flag tells whether text was selected when the key went down: true here, and false after
  // Insert is pressed with a bare caret.
  EXPECT_TRUE(w.SelAtKeyDown);
  // Insert switches overwrite mode and the status bar says so.
  Caret(0);
  QTest::keyClick(&Editor(), Qt::Key_Insert);
  EXPECT_TRUE(Editor().overwriteMode());
  EXPECT_EQ(w.findChild<QLabel*>("InsertStatusBarItem")->text(), "Overwrite");
  EXPECT_FALSE(w.SelAtKeyDown);
  QTest::keyClick(&Editor(), Qt::Key_Insert);
  EXPECT_FALSE(Editor().overwriteMode());  // Ctrl+Tab goes to the tree and types nothing.
  const QString before = Editor().toPlainText();
  QTest::keyClick(&Editor(), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(w.focusWidget(), w.Tree());
  EXPECT_EQ(Editor().toPlainText(), before);
}

TEST_F(LinksTest, TheDialogTakesEnterAsOkAndEscAsCancelFromAnyControl) {
  TVornQuillbox& w = Open({});
  THyperLink& d = w.HyperLink();
  for (auto [key, expected] : {std::pair{Qt::Key_Return, true}, std::pair{Qt::Key_Escape, false}}) {
    d.Prepare(true, "", "");
    // Execute blocks in its own event loop, so the key press is queued first and arrives once the
    // dialog runs. The key is captured as key = key because C++17 lambdas can't capture a
    // structured binding directly.
    QTimer::singleShot(0, &d, [&d, key = key] { QTest::keyClick(d.TextEdit(), key); });
    EXPECT_EQ(d.Execute(), expected) << key;
    EXPECT_FALSE(d.isVisible());
  }
  // Shown again, the tree is hidden and its button up.
  d.Prepare(true, "", "");
  QTimer::singleShot(0, &d, [&d] {
    // Leaves the tree open when the dialog is cancelled, so the next run can prove that it starts
    // hidden.
    d.TreeButton()->click();
    QTest::keyClick(d.LinkEdit(), Qt::Key_Escape);
  });
  d.Execute();
  d.Prepare(true, "", "");
  QTimer::singleShot(0, &d, [&d] {
    EXPECT_FALSE(d.Tree()->isVisible());
    EXPECT_FALSE(d.TreeButton()->isChecked());
    EXPECT_TRUE(d.windowFlags() & Qt::WindowStaysOnTopHint);
    d.ApplyPrefix(4);  // the file dialog goes over it: no longer on top
    EXPECT_FALSE(d.windowFlags() & Qt::WindowStaysOnTopHint);
    // Qt hides a window when its flags change, so the dialog has to be shown again after leaving
    // the top.
    EXPECT_TRUE(d.isVisible());
    // Ends the event loop; without it Execute would not return.
    d.reject();
  });
  // Set before Execute, since the queued step asks for a file as soon as the loop runs.
  w.OnPickLinkFile = [](const QString&) { return QString(); };
  d.Execute();
}

TEST_F(LinksTest, ReadOnlyModeMakesNoLinksButLinksCanBeFollowed) {
  TVornQuillbox& w = Open({Text(1, u"third", "local://13")});
  // Returning false alone would go unnoticed, so the hook reports a failure if the dialog is asked
  // for at all.
  w.OnShowHyperLink = [](THyperLink&) {
    ADD_FAILURE() << "the dialog showed";
    return false;
  };
  w.show();
  w.SetReadOnlyMode(false);
  ASSERT_TRUE(Editor().isReadOnly());
  w.InsLinkItemClick();  // no dialog
  // Going to another note and back loads the note afresh, so the disabled action is checked after
  // a change of note too.
  Select(2);
  Select(1);
  EXPECT_FALSE(w.Action("InsLinkItem")->isEnabled());
  Caret(4);
  QTest::keyClicks(&Editor(), "www.a.org");
  QTest::keyClick(&Editor(), Qt::Key_Space);
  // Neither the typed address nor the blank that would have linked it reached the note.
  EXPECT_EQ(Items(), (std::vector<std::string>{"see ", "third|local://13*"}));
  CtrlClick(5);
  EXPECT_EQ(Current(), 3);
}

}  // namespace
}  // namespace qbx
