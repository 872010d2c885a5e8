// Tests of the conversions applied in the editor (offscreen): runs of a
// selection convert once per style and keep their links, the caret's format
// converts without a selection, the controls follow the caret without
// converting, the size box, change case, a styled note through the stored
// stream, and the caret's line and column.
#include "app/editing/EditorFormatting.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontComboBox>
#include <QImage>
#include <QScreen>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTextDocument>

#include "app/editing/NoteDocumentTestUtil.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/NoteStream.h"
#include "app/editing/NoteTextDocument.h"
#include "app/editing/ParagraphTestUtil.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

using test::Defaults;
using test::Para;
using test::Select;
using test::TAppFirst;

TFormatSettings TestSettings() {
  TFormatSettings s;
  s.EditorFontName = "DejaVu Sans";
  s.EditorFontSize = 12;
  s.DefTextColor = 0x112233;
  const char* names[] = {"Normal", "Header 1", "Header 2", "Header 3", "Name",
                         "Subheader", "Gray", "Cite", "Small", "Warning"};
  for (int i = 0; i < 10; ++i) s.UserStyles[static_cast<size_t>(i)] = TUserStyle{names[i], "-", 20 + i, 0, clNone, 0};
  s.UserStyles[0] = TUserStyle{"Normal", "-", 10, 0, clNone, 0};
  s.UserStyles[1] = TUserStyle{"Header 1", "DejaVu Serif", 14, 0x915F36, clNone, fsBold};
  s.UserStyles[9] = TUserStyle{"Warning", "-", 10, 0x0000FF, 0x00FFFF, fsBold};
  return s;
}

// Paragraphs of the given texts in style 0.
TNoteDocument Paragraphs(std::initializer_list<std::u16string> Texts) {
  TNoteDocument doc = DefaultNoteDocument(Defaults());
  doc.Blocks.clear();
  for (const std::u16string& t : Texts) {
    TNoteParagraph p;
    if (!t.empty()) p.Items.push_back(TNoteItem{TNoteItemKind::Text, 0, t, {}, {}, 0, 0, 0});
    doc.Blocks.push_back(TNoteBlock{p});
  }
  return doc;
}

class EditorFormattingTest : public ::testing::Test {
protected:
  EditorFormattingTest() : Controls(Editor, &Host) {
    Controls.Settings = TestSettings();
    Controls.FillStyles();
    Editor.show();
  }
  TAppFirst FApp;  // before any widget
  QWidget Host;
  TNoteEditor Editor;
  TFormatControls Controls;
};

TEST_F(EditorFormattingTest, SelectedRunsConvertOncePerStyleAndKeepLinks) {
  TNoteDocument doc = Paragraphs({u"abcdef", u"ghi"});
  TTextStyle bold = doc.Styles.TextStyles[0];
  bold.FontStyle = fsBold;
  doc.Styles.TextStyles.push_back(bold);
  auto& p0 = std::get<TNoteParagraph>(doc.Blocks[0].Value);
  p0.Items = {TNoteItem{TNoteItemKind::Text, 0, u"abc", {}, {}, 0, 0, 0},
              TNoteItem{TNoteItemKind::Text, 1, u"def", "https://example.org/", {}, 0, 0, 0}};
  Editor.LoadDocument(doc);
  Select(Editor, 1, 9);  // "bc", "def", the break, "gh"
  Controls.Inputs.ChosenFontSize = 30;
  Controls.ApplyConversion(cvFontSize);
  TNoteDocument out = Editor.SaveDocument(false);
  ASSERT_EQ(out.Styles.TextStyles.size(), 4u);  // two new styles, one per old number
  EXPECT_EQ(out.Styles.TextStyles[2].Size, 30);
  EXPECT_EQ(out.Styles.TextStyles[2].FontStyle, 0u);
  EXPECT_EQ(out.Styles.TextStyles[3].Size, 30);
  EXPECT_EQ(out.Styles.TextStyles[3].FontStyle, fsBold);
  const TNoteParagraph& a = Para(out, 0);
  ASSERT_EQ(a.Items.size(), 3u);
  EXPECT_EQ(a.Items[0].Text, u"a");
  EXPECT_EQ(a.Items[0].StyleNo, 0);
  EXPECT_EQ(a.Items[1].StyleNo, 2);
  EXPECT_EQ(a.Items[2].StyleNo, 3);
  EXPECT_EQ(a.Items[2].Link, "https://example.org/");
  const TNoteParagraph& b = Para(out, 1);
  ASSERT_EQ(b.Items.size(), 2u);
  EXPECT_EQ(b.Items[0].StyleNo, 2);
  EXPECT_EQ(b.Items[1].StyleNo, 0);
  // One undo step takes it all back.
  Editor.document()->undo();
  EXPECT_EQ(Editor.SaveDocument(false).Blocks, doc.Blocks);
}

TEST_F(EditorFormattingTest, WithoutSelectionTheCaretFormatConverts) {
  Editor.LoadDocument(Paragraphs({u"abc"}));
  Editor.SetCaretPosition(3);
  Controls.Inputs.StyleIndex = 10;
  Controls.ApplyConversion(cvUserStyle);
  Editor.textCursor().insertText("W");
  TNoteDocument out = Editor.SaveDocument(false);
  const TNoteParagraph& p = Para(out, 0);
  ASSERT_EQ(p.Items.size(), 2u);
  EXPECT_EQ(p.Items[1].Text, u"W");
  const TTextStyle& w = out.Styles.TextStyles[static_cast<size_t>(p.Items[1].StyleNo)];
  EXPECT_EQ(w.FontName, Defaults().FontName);  // "-" keeps the font
  EXPECT_EQ(w.Color, 0x0000FF);
  EXPECT_EQ(w.BackColor, 0x00FFFF);
  EXPECT_EQ(w.FontStyle, fsBold);
}

TEST_F(EditorFormattingTest, ControlsFollowTheCaretWithoutConverting) {
  Editor.LoadDocument(Paragraphs({u"plain", u"header"}));
  Select(Editor, 6, 12);
  Controls.StylesCombo()->setCurrentIndex(2);  // the user picks Header 1
  ASSERT_EQ(Editor.Styles().TextStyles.size(), 2u);
  Editor.document()->setModified(false);
  const TNoteStyles before = Editor.Styles();
  // The caret moves into the header and back: the controls show what is there.
  Editor.SetCaretPosition(8);
  EXPECT_EQ(Controls.StylesCombo()->currentIndex(), 2);
  EXPECT_EQ(Controls.MatchedStyle(), 2);
  EXPECT_EQ(Controls.FontSizeCombo()->currentText(), "14");
  EXPECT_EQ(Controls.ButtonBits(), fsBold);
  Editor.SetCaretPosition(2);
  EXPECT_EQ(Controls.StylesCombo()->currentIndex(), 0);
  EXPECT_EQ(Controls.FontSizeCombo()->currentText(), QString::number(Defaults().FontSize));
  EXPECT_FALSE(Controls.UpdatingControls);
  EXPECT_EQ(Editor.Styles(), before);
  EXPECT_FALSE(Editor.Modified());
}

TEST_F(EditorFormattingTest, StyleSubmenuAppliesItsTagEvenWhenSelected) {
  Editor.LoadDocument(Paragraphs({u"one", u"two"}));
  Select(Editor, 0, 3);
  Controls.StylesClick(2);
  EXPECT_EQ(Controls.StylesCombo()->currentIndex(), 2);
  Select(Editor, 4, 7);
  Controls.StylesClick(2);  // the list shows Header 1 already
  TNoteDocument out = Editor.SaveDocument(false);
  ASSERT_EQ(out.Styles.TextStyles.size(), 2u);
  EXPECT_EQ(Para(out, 0).Items.at(0).StyleNo, 1);
  EXPECT_EQ(Para(out, 1).Items.at(0).StyleNo, 1);
  // Tags outside the list, or while the program moves the controls: nothing.
  Controls.StylesClick(11);
  Controls.UpdatingControls = true;
  Controls.StylesClick(0);
  Controls.UpdatingControls = false;
  EXPECT_EQ(Editor.SaveDocument(false), out);
}

TEST_F(EditorFormattingTest, SizeBoxTextAppliesItsClampedNumber) {
  const std::pair<const char*, int32_t> cases[] = {
      {"abc", 10}, {"", 10}, {"16", 16}, {"12345678901", kMaxFontSize}, {"5000", kMaxFontSize}};
  for (auto [text, size] : cases) {
    SCOPED_TRACE(text);
    Editor.LoadDocument(Paragraphs({u"abc"}));
    Select(Editor, 0, 3);
    Controls.FontSizeCombo()->setEditText(text);
    Controls.FontSizeComboExit();
    EXPECT_EQ(Controls.FontSizeCombo()->currentText(), QString::number(size));
    TNoteDocument out = Editor.SaveDocument(false);
    EXPECT_EQ(out.Styles.TextStyles.at(static_cast<size_t>(Para(out, 0).Items.at(0).StyleNo)).Size, size);
  }
  // A huge size lays out and draws.
  Editor.grab();
}

TEST_F(EditorFormattingTest, SizeBoxTakesDigitsOnly) {
  Controls.FontSizeCombo()->setEditText("");
  Controls.FontSizeCombo()->lineEdit()->setFocus();
  QTest::keyClicks(Controls.FontSizeCombo()->lineEdit(), "1a2-b");
  EXPECT_EQ(Controls.FontSizeCombo()->currentText(), "12");
}

TEST_F(EditorFormattingTest, FillStylesListsTheStylesInTheirLook) {
  Controls.StylesCombo()->setCurrentIndex(10);  // applies Warning at the caret
  const size_t styles = Editor.Styles().TextStyles.size();
  Controls.Settings.UserStyles[9].Name = "Alarm";
  Controls.FillStyles();
  QComboBox* c = Controls.StylesCombo();
  ASSERT_EQ(c->count(), 11);
  EXPECT_EQ(c->itemText(0), "(no style)");
  EXPECT_EQ(c->itemText(10), "Alarm");
  EXPECT_EQ(c->currentIndex(), 10);
  EXPECT_EQ(c->itemData(2, Qt::FontRole).value<QFont>().bold(), true);
  EXPECT_EQ(c->itemData(2, Qt::FontRole).value<QFont>().pointSize(), 14);
  EXPECT_EQ(c->itemData(10, Qt::ForegroundRole).value<QColor>(), QColor(0xFF, 0, 0));
  EXPECT_EQ(c->itemData(10, Qt::BackgroundRole).value<QColor>(), QColor(0xFF, 0xFF, 0));
  EXPECT_FALSE(c->itemData(2, Qt::BackgroundRole).isValid());
  // Refilling applied no style.
  EXPECT_EQ(Editor.Styles().TextStyles.size(), styles);
}

TEST_F(EditorFormattingTest, ChangeCase) {
  const std::tuple<int, const char*> cases[] = {
      {1, "abc def. ghi"}, {2, "ABC DEF. GHI"}, {3, "Abc Def. Ghi"}, {4, "Abc def. ghi"}};
  for (auto [tag, want] : cases) {
    SCOPED_TRACE(tag);
    TNoteDocument doc = Paragraphs({u"xaBc dEF. ghIx"});
    TTextStyle bold = doc.Styles.TextStyles[0];
    bold.FontStyle = fsBold;
    doc.Styles.TextStyles.push_back(bold);
    auto& p = std::get<TNoteParagraph>(doc.Blocks[0].Value);
    p.Items = {TNoteItem{TNoteItemKind::Text, 0, u"xaBc d", {}, {}, 0, 0, 0},
               TNoteItem{TNoteItemKind::Text, 1, u"EF. ghIx", {}, {}, 0, 0, 0}};
    Editor.LoadDocument(doc);
    Select(Editor, 13, 1);
    EXPECT_TRUE(ChangeCase(Editor, tag));
    EXPECT_EQ(Editor.textCursor().selectedText(), QString(want));
    EXPECT_EQ(Editor.textCursor().position(), 1);  // the selection is kept as it was
    TNoteDocument out = Editor.SaveDocument(false);
    const TNoteParagraph& q = Para(out, 0);
    ASSERT_EQ(q.Items.size(), 2u);  // the runs keep their styles
    EXPECT_EQ(q.Items[0].Text.size(), 6u);
    EXPECT_EQ(q.Items[1].StyleNo, 1);
    Editor.document()->undo();
    EXPECT_EQ(Editor.SaveDocument(false).Blocks, doc.Blocks);
  }
}

TEST_F(EditorFormattingTest, ChangeCaseWithoutSelectionOrWithAnOtherTagChangesNothing) {
  Editor.LoadDocument(Paragraphs({u"Abc"}));
  Editor.SetCaretPosition(1);
  EXPECT_FALSE(ChangeCase(Editor, 2));
  Select(Editor, 0, 3);
  EXPECT_FALSE(ChangeCase(Editor, 0));
  EXPECT_FALSE(ChangeCase(Editor, 5));
  EXPECT_EQ(Editor.toPlainText(), "Abc");
  EXPECT_FALSE(Editor.Modified());
}

TEST_F(EditorFormattingTest, StyledNoteKeepsItsStyleNumbersThroughTheStream) {
  Editor.LoadDocument(Paragraphs({u"Title", u"Body", u"Careful"}));
  auto style = [&](int From, int To, int Index) {
    Select(Editor, From, To);
    Controls.StylesCombo()->setCurrentIndex(Index);
  };
  style(0, 5, 2);     // Header 1
  style(6, 10, 1);    // Normal
  style(11, 18, 10);  // Warning
  style(11, 18, 3);   // tried and left: Header 2 stays in the table unused
  style(11, 18, 10);
  ASSERT_EQ(Editor.Styles().TextStyles.size(), 5u);
  std::vector<uint8_t> bytes = Editor.SaveToStream(true);

  TNoteEditor other;
  other.show();
  other.LoadFromStream(bytes, Defaults());
  TNoteDocument out = other.SaveDocument(false);
  ASSERT_EQ(out.Styles.TextStyles.size(), 4u);  // style 0 and the three in use
  const TFormatSettings s = TestSettings();
  const std::pair<size_t, int32_t> want[] = {{0, 2}, {1, 1}, {2, 10}};
  for (auto [para, user] : want) {
    int32_t no = Para(out, para).Items.at(0).StyleNo;
    EXPECT_EQ(no, static_cast<int32_t>(para) + 1);
    const TTextStyle& t = out.Styles.TextStyles[static_cast<size_t>(no)];
    EXPECT_EQ(MatchUserStyle(t, StyleButtons(t), s), user);
  }
  // The style list in the other editor shows the match at the caret.
  TFormatControls otherControls(other, &Host);
  otherControls.Settings = s;
  otherControls.FillStyles();
  other.SetCaretPosition(13);
  EXPECT_EQ(otherControls.StylesCombo()->currentIndex(), 10);
  other.SetCaretPosition(2);
  EXPECT_EQ(otherControls.StylesCombo()->currentIndex(), 2);
  EXPECT_EQ(ReadNoteStream(other.SaveToStream(true), Defaults()), ReadNoteStream(bytes, Defaults()));
}

TEST_F(EditorFormattingTest, ParagraphConversionSetsTheBackgroundOfTouchedParagraphs) {
  Editor.LoadDocument(Paragraphs({u"one", u"two", u"three"}));
  Select(Editor, 1, 5);
  Controls.Inputs.SelectedColor = 0x00FF00;
  Controls.ApplyParaConversion(cvParaBackColor);
  TNoteDocument out = Editor.SaveDocument(false);
  EXPECT_EQ(Para(out, 0).ParaStyleNo, 1);
  EXPECT_EQ(Para(out, 1).ParaStyleNo, 1);
  EXPECT_EQ(Para(out, 2).ParaStyleNo, 0);
  EXPECT_EQ(out.Styles.ParaStyles.at(1).BackColor, 0x00FF00);
  // Any other code leaves the paragraphs as they are.
  Select(Editor, 0, 12);
  Controls.ApplyParaConversion(cvUserStyle);
  EXPECT_EQ(Editor.SaveDocument(false).Blocks, out.Blocks);
}

TEST_F(EditorFormattingTest, ListCommandsMakeSwitchAndEndListsThroughTheListStyles) {
  Editor.LoadDocument(Paragraphs({u"one", u"two", u"three", u"four"}));
  Select(Editor, 1, 5);  // "one" and "two"
  Controls.ApplyListConversion(cvBullets);
  Editor.SetCaretPosition(15);  // "four"
  Controls.ApplyListConversion(cvBullets);
  TNoteDocument out = Editor.SaveDocument(false);
  ASSERT_EQ(out.Styles.ListStyles.size(), 1u);  // both lists share the bullet style
  EXPECT_EQ(out.Styles.ListStyles[0].Kind, TListKind::Disc);
  ASSERT_EQ(out.Lists.size(), 2u);
  const int32_t wantLists[] = {0, 0, -1, 1};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Para(out, i).ListNo, wantLists[i]) << i;

  // Numbering on a bulleted paragraph switches its whole selection to one numbered list.
  Select(Editor, 0, 9);
  Controls.ApplyListConversion(cvNumbering);
  out = Editor.SaveDocument(false);
  ASSERT_EQ(out.Lists.size(), 2u);
  EXPECT_EQ(Para(out, 0).ListNo, Para(out, 2).ListNo);
  EXPECT_EQ(out.Styles.ListStyles.at(static_cast<size_t>(out.Lists.at(static_cast<size_t>(Para(out, 0).ListNo)))).Kind,
            TListKind::Decimal);

  // The stored note keeps its lists and their styles through the stream.
  std::vector<uint8_t> bytes = Editor.SaveToStream(true);
  TNoteEditor other;
  other.LoadFromStream(bytes, Defaults());
  TNoteDocument back = other.SaveDocument(false);
  EXPECT_EQ(back.Blocks, out.Blocks);
  EXPECT_EQ(back.Lists, out.Lists);
  EXPECT_EQ(back.Styles.ListStyles.size(), out.Styles.ListStyles.size());

  // Numbering again ends the list; the paragraphs keep their text and no indent of it.
  Select(Editor, 0, 9);
  Controls.ApplyListConversion(cvNumbering);
  out = Editor.SaveDocument(false);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Para(out, i).ListNo, -1) << i;
  EXPECT_EQ(Editor.document()->firstBlock().blockFormat().indent(), 0);
  EXPECT_EQ(Para(out, 3).ListNo, 0);
  EXPECT_EQ(Editor.toPlainText(), QStringLiteral("one\ntwo\nthree\nfour"));
  // Each command was one undo step.
  Editor.undo();
  EXPECT_NE(Editor.document()->firstBlock().textList(), nullptr);
  // An unknown code changes nothing.
  const TNoteDocument before = Editor.SaveDocument(false);
  Select(Editor, 0, 9);
  Controls.ApplyListConversion(cvUserStyle);
  EXPECT_EQ(Editor.SaveDocument(false).Blocks, before.Blocks);
}

TEST_F(EditorFormattingTest, ListCommandsOverTablesAndListsKeepTheNoteWhole) {
  // Documents with tables, nested tables, lists and pictures: every list
  // command over all of it, or over a part, leaves a note that stores and
  // reads back the same, its text untouched.
  test::TDocumentMaker maker(35);
  for (int round = 0; round < 10; ++round) {
    Editor.LoadDocument(maker.Make());
    const QString text = Editor.toPlainText();
    const int end = static_cast<int>(Editor.document()->characterCount()) - 1;
    for (int32_t code : {cvBullets, cvNumbering, cvNumbering, cvBullets, cvBullets}) {
      int from = maker.Between(0, end), to = maker.Between(0, end);
      if (round % 2 == 0) from = 0, to = end;
      Select(Editor, std::min(from, to), std::max(from, to));
      Controls.ApplyListConversion(code);
      Controls.ApplyParaConversion(code == cvBullets ? cvIncreaseIndent : cvDecreaseIndent);
    }
    ASSERT_EQ(Editor.toPlainText(), text) << round;
    TNoteDocument out = Editor.SaveDocument(false);
    for (int32_t styleNo : out.Lists) ASSERT_LT(static_cast<size_t>(styleNo), out.Styles.ListStyles.size());
    std::vector<uint8_t> bytes = Editor.SaveToStream(true);
    TNoteEditor other;
    other.LoadFromStream(bytes, Defaults());
    EXPECT_EQ(ReadNoteStream(other.SaveToStream(true), Defaults()), ReadNoteStream(bytes, Defaults())) << round;
  }
}

TEST_F(EditorFormattingTest, IndentCommandsConvertTheTouchedParagraphs) {
  Editor.LoadDocument(Paragraphs({u"one", u"two", u"three"}));
  Select(Editor, 1, 5);
  Controls.ApplyParaConversion(cvIncreaseIndent);
  Controls.ApplyParaConversion(cvIncreaseIndent);
  Editor.SetCaretPosition(1);
  Controls.ApplyParaConversion(cvDecreaseIndent);
  TNoteDocument out = Editor.SaveDocument(false);
  ASSERT_EQ(out.Styles.ParaStyles.size(), 3u);
  const int32_t want[] = {kIndentStep, 2 * kIndentStep, 0};
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(out.Styles.ParaStyles.at(static_cast<size_t>(Para(out, i).ParaStyleNo)).LeftIndent, want[i]) << i;
  EXPECT_EQ(Editor.document()->findBlockByNumber(1).blockFormat().leftMargin(), 2 * kIndentStep);
}

TEST_F(EditorFormattingTest, CaretLineAndColumnCountDrawnLinesAndCells) {
  TNoteDocument doc = Paragraphs({u"first", u"second line"});
  TNoteTable table;
  table.Rows = 2;
  table.Cols = 1;
  for (int r = 0; r < 2; ++r) {
    TNoteCell cell;
    cell.Row = r;
    TNoteParagraph p;
    p.Items.push_back(TNoteItem{TNoteItemKind::Text, 0, r ? u"cell two" : u"cell one", {}, {}, 0, 0, 0});
    cell.Blocks.push_back(TNoteBlock{p});
    table.Cells.push_back(cell);
  }
  doc.Blocks.push_back(TNoteBlock{table});
  doc.Blocks.push_back(TNoteBlock{TNoteParagraph{}});
  Editor.resize(500, 300);
  Editor.LoadDocument(doc);
  Editor.SetCaretPosition(9);  // "se|cond"
  TCaretLine at = CaretLineInfo(Editor);
  EXPECT_EQ(at.Line, 2);
  EXPECT_EQ(at.Column, 4);
  // first, second line, the table's cells and the last paragraph (Qt keeps
  // an empty block before a table it inserts).
  const int lines = at.LineCount;
  EXPECT_GE(lines, 5);
  QTextCursor end(Editor.document());
  end.movePosition(QTextCursor::End);
  Editor.setTextCursor(end);
  EXPECT_EQ(CaretLineInfo(Editor).Line, lines);
  EXPECT_EQ(CaretLineInfo(Editor).Column, 1);
  // A paragraph wrapped into drawn lines counts each.
  Editor.resize(60, 300);
  Editor.SetCaretPosition(17);
  TCaretLine wrapped = CaretLineInfo(Editor);
  EXPECT_GT(wrapped.LineCount, lines);
  EXPECT_GT(wrapped.Line, 2);
}

TEST(EditorStatusTexts, NumbersGoInWithoutFormatting) {
  EXPECT_EQ(LineStatusText("Line %d of %d", 3, 40), "Line 3 of 40");
  EXPECT_EQ(LineStatusText(QString::fromUtf8("Строка %d из %d"), 1, 1), QString::fromUtf8("Строка 1 из 1"));
  EXPECT_EQ(LineStatusText("%s %n %d", 7, 8), "%s %n 7");
  EXPECT_EQ(LineStatusText("Line", 7, 8), "Line");
  EXPECT_EQ(ColumnStatusText("Column", 12), "Column 12");
}

}  // namespace
}  // namespace qbx

namespace qbx {
namespace {

// Under Xvfb: the note in Header 1, Normal and Warning with the style list
// open, grabbed from the screen into StyledNote.png of the working folder.
TEST(X11EditorFormatting, ScreenshotOfAStyledNoteAndTheStyleList) {
  test::App();
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (run under xvfb-run)";
  QWidget window;
  window.setGeometry(40, 40, 640, 420);
  auto* editor = new TNoteEditor(&window);
  editor->setGeometry(0, 40, 640, 380);
  TFormatControls controls(*editor, &window);
  controls.Settings = TestSettings();
  controls.FillStyles();
  // The style list at the right, so that its open list leaves the text free.
  controls.FontNameCombo()->setGeometry(0, 0, 200, 36);
  controls.FontSizeCombo()->setGeometry(210, 0, 80, 36);
  controls.StylesCombo()->setGeometry(420, 0, 200, 36);
  editor->LoadDocument(Paragraphs({u"A styled title", u"Body text in the normal style", u"Careful: warning"}));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto style = [&](int From, int To, int Index) {
    Select(*editor, From, To);
    controls.StylesCombo()->setCurrentIndex(Index);
  };
  style(0, 14, 2);
  style(15, 44, 1);
  style(45, 61, 10);
  editor->SetCaretPosition(50);
  controls.StylesCombo()->showPopup();
  QTest::qWait(300);
  QImage shot = window.screen()->grabWindow(0).toImage();
  ASSERT_FALSE(shot.isNull());
  shot.save("StyledNote.png");
  // The Warning entry and the Warning text are drawn on their yellow
  // background, the title in its blue.
  int yellow = 0, title = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      QRgb p = shot.pixel(x, y);
      if (qRed(p) > 240 && qGreen(p) > 240 && qBlue(p) < 30) ++yellow;
      if (qRed(p) == 0x36 && qGreen(p) == 0x5F && qBlue(p) == 0x91) ++title;
    }
  EXPECT_EQ(controls.StylesCombo()->currentIndex(), 10);
  EXPECT_GT(yellow, 200);
  EXPECT_GT(title, 10);
  controls.StylesCombo()->hidePopup();
}

}  // namespace
}  // namespace qbx
