// Tests of the link routines in the editor (offscreen): typed addresses
// becoming links with their delimiters left out, typing after a link, the
// link at the caret and the targets of a selection, the dialog's prefixes,
// where following a target leads, and bookmarks.
#include "app/editing/HyperLinks.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "app/editing/EditorFormatting.h"
#include "app/editing/NoteDocumentTestUtil.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/ParagraphTestUtil.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

using test::Para;
using test::Select;
using test::TAppFirst;

TNoteItem Text(int32_t Style, std::u16string T, std::string Link = {}, std::vector<std::string> Anchors = {}) {
  return TNoteItem{TNoteItemKind::Text, Style, std::move(T), std::move(Link), std::move(Anchors), 0, 0, 0};
}

// A document of one paragraph of Items; style 1 is the link variant of style 0.
TNoteDocument LinkDocument(std::vector<TNoteItem> Items) {
  TNoteDocument doc = DefaultNoteDocument(test::Defaults());
  TTextStyle link = doc.Styles.TextStyles[0];
  link.Jump = true;
  link.FontStyle |= fsUnderline;
  link.Color = 0xFF0000;
  doc.Styles.TextStyles.push_back(link);
  TNoteParagraph p;
  p.Items = std::move(Items);
  doc.Blocks = {TNoteBlock{p}};
  return doc;
}

class HyperLinksTest : public ::testing::Test {
protected:
  HyperLinksTest() {
    Editor.ResetEditor(test::Defaults());
    Editor.show();
  }
  // Types Text, then Key as the key hook does: the address check first.
  void Type(const QString& Text, Qt::Key Key) {
    Editor.insertPlainText(Text);
    DetectHyperlink(Editor, Settings);
    LeaveLinkStyle(Editor);
    QTest::keyClick(&Editor, Key);
  }
  // The first paragraph's items as "text|target", plain items as "text".
  std::vector<std::string> Items() {
    std::vector<std::string> out;
    const TNoteDocument doc = Editor.SaveDocument(false);
    for (const TNoteItem& i : Para(doc, 0).Items) {
      std::string s = QString::fromStdU16String(i.Text).toStdString();
      if (!i.Link.empty()) s += "|" + i.Link;
      out.push_back(s);
    }
    return out;
  }
  bool StyleIsLink(const TNoteItem& I) { return Editor.Styles().TextStyles.at(static_cast<size_t>(I.StyleNo)).Jump; }

  TAppFirst FApp;
  TNoteEditor Editor;
  TFormatSettings Settings;
};

struct TTypedCase {
  const char* Typed;
  Qt::Key Key;
  std::vector<std::string> Items;  // of the first paragraph afterwards
};

TEST_F(HyperLinksTest, TypedAddressesBecomeLinksWithoutTheirDelimiters) {
  const TTypedCase cases[] = {
      // The full stop stays outside; the caret ends after it, so the space follows it.
      {"see www.example.com.", Qt::Key_Space, {"see ", "www.example.com|www.example.com", ". "}},
      {"(http://a.org)", Qt::Key_Return, {"(", "http://a.org|http://a.org", ")"}},
      {"write me@mail.org", Qt::Key_Space, {"write ", "me@mail.org|mailto:me@mail.org", " "}},
      {"mailto:me@x.org,", Qt::Key_Tab, {"mailto:me@x.org|mailto:me@x.org", ",\t"}},
      {"\u201cftp.site.net\u201d", Qt::Key_Space, {"\u201c", "ftp.site.net|ftp.site.net", "\u201d "}},
      {"[www.a.bc]", Qt::Key_Space, {"[", "www.a.bc|www.a.bc", "] "}},
      {"{local://12}", Qt::Key_Space, {"{", "local://12|local://12", "} "}},
      // A closing bracket with its opening one inside is part of the address.
      {"http://w.org/a_(b)", Qt::Key_Space, {"http://w.org/a_(b)|http://w.org/a_(b)", " "}},
      // A word with "@" but no full stop after it stays text; so does a bare prefix.
      {"me@host", Qt::Key_Space, {"me@host "}},
      {"a.b@host", Qt::Key_Space, {"a.b@host "}},
      {"http://", Qt::Key_Space, {"http:// "}},
      // Only a space ends the word: a tab before the address belongs to it.
      {"x\twww.a.org", Qt::Key_Space, {"x\twww.a.org "}},
      {"plain", Qt::Key_Space, {"plain "}},
  };
  for (const TTypedCase& c : cases) {
    SCOPED_TRACE(c.Typed);
    Editor.ResetEditor(test::Defaults());
    Type(QString::fromUtf8(c.Typed), c.Key);
    EXPECT_EQ(Items(), c.Items);
    const TNoteDocument doc = Editor.SaveDocument(false);
    for (const TNoteItem& i : Para(doc, 0).Items) EXPECT_EQ(StyleIsLink(i), !i.Link.empty());
  }
}

TEST_F(HyperLinksTest, TheCaretEndsAfterADroppedCharacterAndOneUndoTakesTheLinkBack) {
  Editor.insertPlainText("go www.example.com.");
  ASSERT_TRUE(DetectHyperlink(Editor, Settings));
  EXPECT_EQ(Editor.textCursor().position(), 19);
  EXPECT_FALSE(Editor.textCursor().hasSelection());
  EXPECT_FALSE(CurrentStyleIsLink(Editor));
  Editor.document()->undo();
  EXPECT_EQ(Items(), std::vector<std::string>{"go www.example.com."});
}

TEST_F(HyperLinksTest, NoLinkIsMadeInsideALinkOrOverASelection) {
  Editor.LoadDocument(LinkDocument({Text(1, u"www.a.org", "http://other/")}));
  Editor.SetCaretPosition(9);
  EXPECT_FALSE(DetectHyperlink(Editor, Settings));
  Editor.LoadDocument(LinkDocument({Text(0, u"www.a.org")}));
  Select(Editor, 0, 9);
  EXPECT_FALSE(DetectHyperlink(Editor, Settings));
  EXPECT_EQ(Items(), std::vector<std::string>{"www.a.org"});
}

TEST_F(HyperLinksTest, TypingAtTheEndOfALinkContinuesInPlainText) {
  Editor.LoadDocument(LinkDocument({Text(0, u"a "), Text(1, u"link", "local://3")}));
  Editor.SetCaretPosition(6);
  ASSERT_TRUE(CurrentStyleIsLink(Editor));
  QTest::keyClick(&Editor, Qt::Key_Space);  // without the hook the link grows
  EXPECT_EQ(Items(), (std::vector<std::string>{"a ", "link |local://3"}));
  Editor.document()->undo();
  Editor.SetCaretPosition(6);
  LeaveLinkStyle(Editor);
  EXPECT_FALSE(CurrentStyleIsLink(Editor));
  QTest::keyClicks(&Editor, " more");
  EXPECT_EQ(Items(), (std::vector<std::string>{"a ", "link|local://3", " more"}));
  // Inside the link, or with a selection, the style stays.
  Editor.SetCaretPosition(4);
  LeaveLinkStyle(Editor);
  EXPECT_TRUE(CurrentStyleIsLink(Editor));
}

TEST_F(HyperLinksTest, TheLinkAtTheCaretIsSelectedWhole) {
  Editor.LoadDocument(LinkDocument({Text(0, u"ab "), Text(1, u"one", "http://one/"), Text(0, u" cd")}));
  QString target;
  for (int caret : {3, 4, 6}) {  // at its start, inside, at its end
    SCOPED_TRACE(caret);
    Editor.SetCaretPosition(caret);
    ASSERT_TRUE(SelectCurrentLink(Editor, target));
    EXPECT_EQ(Editor.textCursor().selectionStart(), 3);
    EXPECT_EQ(Editor.textCursor().selectionEnd(), 6);
    EXPECT_EQ(target, "http://one/");
    EXPECT_EQ(LinkTargetAtCaret(Editor), "http://one/");
  }
  Editor.SetCaretPosition(1);
  EXPECT_FALSE(SelectCurrentLink(Editor, target));
  EXPECT_TRUE(LinkTargetAtCaret(Editor).isEmpty());
}

TEST_F(HyperLinksTest, ASelectionOverTwoLinksTakesTheFirstTarget) {
  Editor.LoadDocument(LinkDocument(
      {Text(0, u"x "), Text(1, u"one", "http://one/"), Text(1, u"two", "http://two/"), Text(0, u" y")}));
  Select(Editor, 3, 7);  // "ne" and "tw"
  QString target = "unset";
  ASSERT_TRUE(SelectCurrentLink(Editor, target));
  EXPECT_TRUE(target.isEmpty());  // the two differ
  ExpandSelectionToLinks(Editor);
  EXPECT_EQ(Editor.textCursor().selectionStart(), 2);
  EXPECT_EQ(Editor.textCursor().selectionEnd(), 8);
  EXPECT_EQ(GetSelectionTarget(Editor), "http://one/");
  // A plain start: the first non-empty target is still the first link's.
  Select(Editor, 0, 7);
  ExpandSelectionToLinks(Editor);
  EXPECT_EQ(Editor.textCursor().selectionEnd(), 8);
  EXPECT_EQ(GetSelectionTarget(Editor), "http://one/");
}

TEST_F(HyperLinksTest, SettingATargetOnASelectionKeepsBookmarksAndAnEmptyOneClearsIt) {
  Editor.LoadDocument(LinkDocument({Text(1, u"one", "http://one/", {"Mark"}), Text(1, u"two", "http://two/")}));
  Select(Editor, 0, 6);
  SetSelectionTarget(Editor, "local://4#Mark");
  EXPECT_EQ(Items(), (std::vector<std::string>{"one|local://4#Mark", "two|local://4#Mark"}));
  SetSelectionTarget(Editor, "");
  const TNoteParagraph p = Para(Editor.SaveDocument(false), 0);
  ASSERT_EQ(p.Items.size(), 2u);
  EXPECT_TRUE(p.Items[0].Link.empty());
  EXPECT_EQ(p.Items[0].Anchors, std::vector<std::string>{"Mark"});
  EXPECT_TRUE(p.Items[1].Link.empty());
  EXPECT_TRUE(p.Items[1].Anchors.empty());
}

TEST_F(HyperLinksTest, LinksReadIntoTheDocumentLoseTheirLineBreaks) {
  Editor.insertPlainText("ab");
  QTextCursor c = Editor.textCursor();
  c.beginEditBlock();
  QTextCharFormat f = Editor.currentCharFormat();
  f.setAnchor(true);
  f.setAnchorHref("http://a\r\n.org/\nx");
  c.insertText("read", f);
  f.setAnchorHref("local://4");
  c.insertText("kept", f);
  c.endEditBlock();
  ReadHyperlinks(Editor, 2, 10);
  EXPECT_EQ(Items(), (std::vector<std::string>{"ab", "read|http://a.org/x", "kept|local://4"}));
  // One undo step takes the read text and its change back.
  Editor.document()->undo();
  EXPECT_EQ(Items(), std::vector<std::string>{"ab"});
}

TEST(HyperLinkTexts, AddressTests) {
  EXPECT_EQ(EncodeTarget("http://a\r\n/b\nc\r"), "http://a/bc");
  EXPECT_TRUE(IsEmailAddress("a@b.c"));
  EXPECT_FALSE(IsEmailAddress("a.b@c"));
  EXPECT_FALSE(IsEmailAddress("abc"));
  EXPECT_TRUE(IsLinkAddress("WWW.x"));
  EXPECT_TRUE(IsLinkAddress("Local://1"));
  EXPECT_FALSE(IsLinkAddress("www."));
  EXPECT_FALSE(IsLinkAddress("xhttp://a"));
  for (char16_t c : {u'"', u'\'', u'(', u',', u':', u';', u'<', u'>', u'[', u'{', u'\u2018', u'\u2019', u'\u201C',
                     u'\u201D'})
    EXPECT_TRUE(IsLinkDelimiter(QChar(c), false, false)) << int(c);
  EXPECT_TRUE(IsLinkDelimiter(')', true, false));
  EXPECT_FALSE(IsLinkDelimiter(']', false, true));
  EXPECT_TRUE(IsLinkDelimiter('.', false, true));
  EXPECT_FALSE(IsLinkDelimiter('.', true, false));
  EXPECT_FALSE(IsLinkDelimiter('}', true, true));
  EXPECT_FALSE(IsLinkDelimiter('a', true, true));
}

TEST(HyperLinkTexts, APrefixReplacesAnyKnownPrefix) {
  const std::tuple<const char*, int, const char*> cases[] = {
      {"http://www.a.org/x", 5, "ftp://www.a.org/x"},
      {"www.a.org", 1, "http://www.a.org"},
      {"mailto:me@a.org", 4, "file://me@a.org"},
      {"", 3, "local://"},
      {"https://a", 2, "mailto:a"},
      // Letter case is exact: an upper-case prefix stays.
      {"HTTP://a", 5, "ftp://HTTP://a"},
      // Positions 1 to 10 in turn.
      {"http://ftp://a", 1, "http://a"},
  };
  for (auto [text, position, expected] : cases) EXPECT_EQ(ApplyLinkPrefix(text, position), expected) << text;
}

TEST(HyperLinkTexts, FollowingATarget) {
  using K = TLinkAction::TKind;
  struct TCase {
    const char* Target;
    bool Jump;
    K Kind;
    int32_t Tag;
    const char* BookmarkOrTarget;
    bool LocalFile;
  };
  const TCase cases[] = {
      {"local://12", true, K::GoToNote, 12, "", false},
      {"LOCAL://12#Intro#2", false, K::GoToNote, 12, "Intro#2", false},
      {"local://x#a", true, K::GoToNote, 0, "a", false},
      {"local://", true, K::GoToNote, 0, "", false},
      // A relative path lies below the base's folder when clicked ...
      {"file://docs\\a b.txt", true, K::Open, 0, "/base/docs/a b.txt", true},
      {"FILE://\\docs/a.txt", true, K::Open, 0, "/base/docs/a.txt", true},
      // ... and goes to the desktop unchanged by Open Link.
      {"file://docs\\a b.txt", false, K::Open, 0, "file://docs\\a b.txt", false},
      {"file://C:\\a.txt", true, K::Open, 0, "file://C:\\a.txt", false},
      {"file:///tmp/a.txt", true, K::Open, 0, "file:///tmp/a.txt", false},
      {"http://x.org/", true, K::Open, 0, "http://x.org/", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Target);
    TLinkAction a = ResolveLinkTarget(c.Target, "/base", c.Jump);
    EXPECT_EQ(a.Kind, c.Kind);
    if (c.Kind == K::GoToNote) {
      EXPECT_EQ(a.Tag, c.Tag);
      EXPECT_EQ(a.Bookmark, c.BookmarkOrTarget);
    } else {
      EXPECT_EQ(a.Target.toStdString(), c.BookmarkOrTarget);
      EXPECT_EQ(a.LocalFile, c.LocalFile);
    }
  }
}

TEST_F(HyperLinksTest, BookmarksInDocumentOrderTableCellsIncluded) {
  TNoteDocument doc = LinkDocument({Text(0, u"a", {}, {"First"})});
  TNoteTable table;
  table.Rows = 1;
  table.Cols = 1;
  TNoteCell cell;
  TNoteParagraph inCell;
  inCell.Items = {Text(0, u"in cell", {}, {"Cell", "Second name"})};
  cell.Blocks = {TNoteBlock{inCell}};
  table.Cells = {cell};
  TNoteParagraph after;
  after.Items = {Text(0, u"b"), Text(0, u"c", {}, {"Last"})};
  doc.Blocks.push_back(TNoteBlock{table});
  doc.Blocks.push_back(TNoteBlock{after});
  EXPECT_EQ(DocumentBookmarks(doc), (std::vector<std::string>{"First", "Cell", "Second name", "Last"}));
  Editor.LoadDocument(doc);
  ASSERT_TRUE(GoToBookmark(Editor, "cell"));
  EXPECT_EQ(Editor.textCursor().block().text(), "in cell");
  ASSERT_TRUE(GoToBookmark(Editor, "LAST"));
  EXPECT_EQ(Editor.textCursor().block().text(), "bc");
  EXPECT_FALSE(GoToBookmark(Editor, "none"));
}

}  // namespace
}  // namespace qbx
