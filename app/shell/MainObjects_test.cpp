// Tests of the inserted objects in the main window (offscreen): Insert >
// Picture... hands the dialog's files in its order to the picture insertion,
// a file that is no picture giving message 17; the pictures palette's cells
// insert their built-in picture with its transparency at the line's bottom;
// the video commands are hidden and disabled, and a video that is
// recognised gives info message 23, one that is not a beep, the note
// unchanged either way; Object Properties shows the dialog the current
// item's kind registered, a picture's setting its size and alignment, a
// line's its thickness, style and colour.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLineEdit>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QMenu>
#include <QTest>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QToolButton>

#include "app/editing/EditorCommands.h"
#include "app/editing/BreakCommands.h"
#include "app/editing/EditorFormatting.h"
#include "app/editing/LineProps.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/NoteInsert.h"
#include "app/editing/NoteStream.h"
#include "app/editing/NoteTextDocument.h"
#include "app/editing/PictureTestUtil.h"
#include "app/notebase/NodeIconList.h"
#include "app/shell/ColorButton.h"
#include "app/shell/InfoBar.h"
#include "app/shell/LengthSpinBox.h"
#include "app/shell/LengthTestUtil.h"
#include "app/shell/LinePropsForm.h"
#include "app/shell/Main.h"
#include "app/shell/ObjectProperties.h"
#include "app/shell/PicturePropsForm.h"
#include "app/shell/PicturesPalette.h"
#include "app/shell/MainWindowTestUtil.h"
#include "app/shell/ShellTestUtil.h"
#include "app/shell/VideoForm.h"

namespace qbx {
namespace {

// Exercises the window's insert and properties commands through its actions, slots and hooks, on a
// new window for each fixture test. Results are read mostly from the document SaveDocument
// returns, so a test sees what would be stored and not just what the editor shows. Hooks replace
// the modal dialogs, which would otherwise wait for a user; they fill in the form and return its
// result. Tests that read an action's enabled state after moving the caret first call
// UpdateEditorUI, which brings that state up to date.
class MainObjectsTest : public test::TMainWindowFixture {
protected:
  void SetUp() override { W = NewWindow(TStartFlags{}, test::TWindowMessages::MessageBox); }
  void TearDown() override { W.reset(); }
  // Writes a file for a test and returns its path. The file is closed when f goes out of scope, so
  // the bytes are on disk before the window opens it.
  QString File(const std::string& Name, const std::vector<uint8_t>& Bytes) {
    const QString path = QString::fromStdString(FDir.Sub("files") + "/" + Name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<qint64>(Bytes.size()));
    return path;
  }
  // The picture items of the note, each by its picture's bytes.
  std::vector<std::vector<uint8_t>> PicturesInOrder() const {
    const TNoteDocument doc = W->Editor()->SaveDocument(false);
    std::vector<std::vector<uint8_t>> out;
    // Only paragraphs at the top level are walked, so a picture inside a table would not be
    // counted. An item refers to its bytes by number in doc.Pictures, and at() throws if that
    // number is out of range.
    for (const TNoteBlock& b : doc.Blocks)
      if (const auto* p = std::get_if<TNoteParagraph>(&b.Value))
        for (const TNoteItem& item : p->Items)
          if (item.Kind == TNoteItemKind::Picture) out.push_back(doc.Pictures.at(item.PictureNo).Bytes);
    return out;
  }

  std::unique_ptr<TVornQuillbox> W;
};

TEST_F(MainObjectsTest, PictureDialogFilesGoInInTheDialogsOrder) {
  // The two pictures differ in size and colour, so their bytes show which one came first.
  const std::vector<uint8_t> red = test::PlainPng(3, 2, Qt::red), blue = test::PlainPng(2, 2, Qt::blue);
  // The names are out of alphabetical order, so sorting would be noticed. The broken file stands
  // between the good ones to show that the one after it still goes in.
  const QStringList files = {File("b.png", red), File("broken.png", {1, 2, 3}), File("a.png", blue)};
  std::vector<std::string> asked;
  W->OnOpenPictures = [&](const QString& Title, const QString& Filter) {
    asked = {Title.toStdString(), Filter.toStdString()};
    return files;
  };
  EXPECT_FALSE(W->Action("InsPictureItem")->isEnabled()) << "no note is shown";
  EXPECT_FALSE(W->Action("InsPictureItem1")->isEnabled());
  W->Editor()->setPlainText("xy");
  W->Editor()->SetCaretPosition(1);
  // The slot is called directly, so the test does not depend on the action being enabled.
  W->InsPictureItemClick();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], "Insert picture");
  // rfind with position 0 matches only at the start, which makes this a test of how the filter
  // begins.
  EXPECT_EQ(asked[1].rfind("All (*.gif;*.png;*.jpg;*.jpeg;*.bmp;", 0), 0u) << asked[1];
  EXPECT_NE(asked[1].find("|Scalable Vector Graphics (*.svg)|*.svg"), std::string::npos);
  EXPECT_EQ(PicturesInOrder(), (std::vector<std::vector<uint8_t>>{red, blue}));
  // With x still first and y still last, the pictures went in at the caret between them.
  EXPECT_EQ(W->Editor()->toPlainText().front(), u'x');
  EXPECT_EQ(W->Editor()->toPlainText().back(), u'y');
  EXPECT_EQ(W->Infobar()->InfoMsgNo, 17) << "the file that is no picture";
  // A cancelled dialog inserts nothing.
  W->OnOpenPictures = [](const QString&, const QString&) { return QStringList(); };
  W->InsPictureItemClick();
  EXPECT_EQ(PicturesInOrder().size(), 2u);
}

TEST_F(MainObjectsTest, PicturesPaletteCellInsertsItsIconWithTransparencyAtTheLinesBottom) {
  auto* button = W->findChild<QToolButton*>("InsPictureButton");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
  QMenu* menu = button->defaultAction()->menu();
  ASSERT_NE(menu, nullptr);
  // The menu is really opened, so that the click on a cell can be seen to close it.
  menu->popup(QPoint(0, 0));
  auto* grid = menu->findChild<QWidget*>("PicturesPalette");
  ASSERT_NE(grid, nullptr);
  // The grid has 19 x 19 = 361 cells numbered from 0, so Cell360 is the last.
  EXPECT_NE(grid->findChild<QToolButton*>("Cell360"), nullptr);
  EXPECT_EQ(grid->findChild<QToolButton*>("Cell361"), nullptr);
  W->Editor()->setPlainText("");
  // Cell 21 is column 2 of row 1.
  grid->findChild<QToolButton*>("Cell21")->click();
  EXPECT_FALSE(menu->isVisible());
  EXPECT_FALSE(W->FormatControls()->UpdatingControls);
  const TNoteDocument doc = W->Editor()->SaveDocument(false);
  ASSERT_EQ(doc.Pictures.size(), 1u);
  EXPECT_EQ(doc.Pictures[0].Format, "PNG");
  QImage back;
  ASSERT_TRUE(back.loadFromData(PictureBytes(doc.Pictures[0])));
  // Both images are compared as ARGB, so a pixel that lost its transparency on the way through the
  // PNG would differ.
  const QImage icon = BuiltInIcon(21).convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(back.size(), icon.size());
  EXPECT_TRUE(back.hasAlphaChannel());
  for (int y = 0; y < icon.height(); ++y)
    for (int x = 0; x < icon.width(); ++x) ASSERT_EQ(back.pixel(x, y), icon.pixel(x, y)) << x << "," << y;
  QTextCursor c(W->Editor()->document());
  // A cursor's charFormat describes the character before it, so it has to step past the picture
  // first.
  c.movePosition(QTextCursor::NextCharacter);
  ASSERT_TRUE(c.charFormat().isImageFormat());
  EXPECT_EQ(c.charFormat().verticalAlignment(), QTextCharFormat::AlignBottom);
  EXPECT_TRUE(c.charFormat().toImageFormat().stringProperty(kImageFileNameProperty).isEmpty());
}

TEST_F(MainObjectsTest, VideoCommandsAreHiddenAndAVideoCannotBePlayedHere) {
  QAction* video = W->Action("InsVideoItem");
  ASSERT_NE(video, nullptr);
  EXPECT_FALSE(video->isVisible());
  EXPECT_FALSE(video->isEnabled());
  // Enabling the editor switches insert commands on; the video command has to stay off even then.
  W->EditorCommands()->EnableEditor(true);
  EXPECT_FALSE(video->isEnabled()) << "the editor does not switch it on";
  int beeps = 0;
  W->OnBeep = [&] { ++beeps; };
  W->Editor()->setPlainText("note");
  // The message number is kept so that the beep can be shown to come without a new message.
  const uint8_t before = W->Infobar()->InfoMsgNo;
  W->InsertFlashVideo("http://example.org/clip");
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(W->Infobar()->InfoMsgNo, before);
  // The dialog's Insert hands its text on.
  ASSERT_NE(W->VideoForm(), nullptr);
  // The form is shown rather than executed, because exec would block the test before the button
  // could be clicked.
  W->VideoForm()->show();
  W->VideoForm()->Edit1()->setText("http://youtu.be/dQw4w9");
  W->VideoForm()->findChild<QPushButton*>("Button1")->click();
  // The count is still 1 from the text refused earlier, so recognised text takes the message path
  // without a beep.
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(W->Infobar()->InfoMsgNo, 23);
  EXPECT_EQ(W->Editor()->toPlainText(), "note");
}

TEST_F(MainObjectsTest, SymbolGoesInInTheChosenFontAndTypingKeepsTheCaretsLook) {
  EXPECT_FALSE(W->Action("InsSymbolItem")->isEnabled()) << "no note is shown";
  auto* button = W->findChild<QToolButton*>("InsSymbolButton");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup) << "the button part is Symbol...";
  W->Editor()->LoadDocument(DefaultNoteDocument(TEditorDefaults{}));
  W->Editor()->setReadOnly(false);
  const QString own = W->Editor()->currentFont().family();
  // The same font: the character takes the caret's look.
  W->InsertSymbol(QString::fromUtf8("€"), own);
  EXPECT_EQ(W->Editor()->toPlainText(), QString::fromUtf8("€"));
  // Counted after the first symbol, so that only a style added by the change of font can raise it.
  const size_t styles = W->Editor()->Styles().TextStyles.size();
  EXPECT_FALSE(W->FormatControls()->UpdatingControls);
  // Another font: the character is in that font, the caret keeps its own.
  QString other;
  // Looks for a family the system really provides. QFontInfo names the font actually used, so a
  // family that would be replaced by another is passed over.
  for (const QString& f : QFontDatabase::families())
    if (QFont(f).family() != own && QFontInfo(QFont(f)).family() == f) {
      other = f;
      break;
    }
  // Without a second font the rest cannot be checked, so the test is skipped rather than failed.
  if (other.isEmpty()) GTEST_SKIP() << "one font family only";
  W->InsertSymbol(QString::fromUtf8("§"), other);
  EXPECT_EQ(W->Editor()->toPlainText(), QString::fromUtf8("€§"));
  EXPECT_GT(W->Editor()->Styles().TextStyles.size(), styles);
  QTextCursor c(W->Editor()->document());
  // Position 2 is just behind the second symbol, so charFormat gives that symbol's format.
  c.setPosition(2);
  EXPECT_EQ(c.charFormat().font().family(), other);
  EXPECT_EQ(W->Editor()->textCursor().position(), 2);
  EXPECT_EQ(W->Editor()->currentFont().family(), own);
  // Real key events show that the restored format holds for what is typed next, not only for what
  // currentFont reports.
  QTest::keyClicks(W->Editor(), "x");
  EXPECT_EQ(W->Editor()->toPlainText(), QString::fromUtf8("€§x"));
  c.setPosition(3);
  EXPECT_EQ(c.charFormat().font().family(), own);
}

TEST_F(MainObjectsTest, ObjectPropertiesSetsThePictureAtTheCaretsSizeAndAlignment) {
  QAction* item = W->Action("ObjPropertiesItem");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->shortcut(), QKeySequence("Alt+Return"));
  EXPECT_TRUE(W->findChild<QMenu*>("EditorPopup")->actions().contains(item));
  W->EditorCommands()->EnableEditor(true);
  W->Editor()->LoadDocument(DefaultNoteDocument(TEditorDefaults{}));
  W->Editor()->setPlainText("ab");
  W->Editor()->SetCaretPosition(1);
  // The text now reads a, picture, b, so position 1 stands just before the picture and position 0
  // before the letter.
  W->PicturesPaletteCellClick(0, 0);  // a 16 x 16 picture between a and b
  W->Editor()->SetCaretPosition(0);
  W->EditorCommands()->UpdateEditorUI();
  EXPECT_FALSE(item->isEnabled()) << "a letter at the caret";
  W->Editor()->SetCaretPosition(1);
  W->EditorCommands()->UpdateEditorUI();
  EXPECT_TRUE(item->isEnabled()) << "the picture after the caret";
  int shown = 0;
  W->OnExecObjectDialog = [&](QDialog& Dialog) {
    ++shown;
    auto* form = qobject_cast<TPicturePropsForm*>(&Dialog);
    EXPECT_NE(form, nullptr);
    // Both returns are cast to int because a lambda without a declared return type needs the same
    // type at each return.
    if (!form) return int(QDialog::Rejected);
    EXPECT_EQ(form->WidthEdit()->value(), 16);
    EXPECT_EQ(form->HeightEdit()->value(), 16);
    form->WidthEdit()->setValue(40);  // the height follows
    // Entry 1 of the list is centred, as the stored style shows below. The alignment's own value
    // is 2, so the list's order is not that of the enumeration.
    form->AlignCombo()->setCurrentIndex(1);
    return int(QDialog::Accepted);
  };
  item->trigger();
  EXPECT_EQ(shown, 1);
  TNoteDocument doc = W->Editor()->SaveDocument(false);
  const auto& para = std::get<TNoteParagraph>(doc.Blocks.at(0).Value);
  // The three items are the letter a, the picture and the letter b.
  ASSERT_EQ(para.Items.size(), 3u);
  EXPECT_EQ(para.Items[1].Kind, TNoteItemKind::Picture);
  EXPECT_EQ(para.Items[1].Width, 40);
  // The height was not set in the dialog; it went from 16 to 40 with the width because the
  // proportions were kept.
  EXPECT_EQ(para.Items[1].Height, 40);
  EXPECT_EQ(doc.Styles.ParaStyles.at(para.ParaStyleNo).Alignment, TParaAlign::Center);
  EXPECT_FALSE(W->FormatControls()->UpdatingControls);
  // Cancelled, nothing changes.
  W->OnExecObjectDialog = [&](QDialog& Dialog) {
    ++shown;
    // The form is altered before it is rejected, so an edit that leaked through would show in the
    // document.
    qobject_cast<TPicturePropsForm*>(&Dialog)->WidthEdit()->setValue(5);
    return int(QDialog::Rejected);
  };
  W->ObjPropertiesItemClick();
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(W->Editor()->SaveDocument(false), doc);
}

// The line items of the note's document.
std::vector<TNoteItem> LinesOf(const TNoteDocument& Doc) {
  // The items are copied out, so the result stays valid after the document is gone. As with the
  // pictures, lines inside tables are not found.
  std::vector<TNoteItem> out;
  for (const TNoteBlock& b : Doc.Blocks)
    if (const auto* p = std::get_if<TNoteParagraph>(&b.Value))
      for (const TNoteItem& item : p->Items)
        if (item.Kind == TNoteItemKind::Line) out.push_back(item);
  return out;
}

TEST_F(MainObjectsTest, ObjectPropertiesSetsTheLineAtTheCaretAsOneUndoStepThatIsStored) {
  W->EditorCommands()->EnableEditor(true);
  W->Editor()->LoadDocument(DefaultNoteDocument(TEditorDefaults{}));
  W->Editor()->setPlainText("abcd");
  W->Editor()->SetCaretPosition(2);
  InsertHorizontalLine(*W->Editor());
  // The line gets a paragraph of its own: a, b, break, line, break, c, d. The line's character is
  // at 3, so position 3 lies before it and 4 after it, and Object Properties finds it from both.
  W->Editor()->SetCaretPosition(W->Editor()->textCursor().position() - 1);  // after the line
  W->EditorCommands()->UpdateEditorUI();
  EXPECT_TRUE(W->Action("ObjPropertiesItem")->isEnabled());
  W->Editor()->document()->clearUndoRedoStacks();
  const TNoteDocument before = W->Editor()->SaveDocument(false);
  int shown = 0;
  W->OnExecObjectDialog = [&](QDialog& Dialog) {
    ++shown;
    auto* form = qobject_cast<TLinePropsForm*>(&Dialog);
    EXPECT_NE(form, nullptr);
    if (!form) return int(QDialog::Rejected);
    // A newly inserted line is one pixel thick, solid and in the window's text colour.
    EXPECT_EQ(form->Choice(), (TLineProps{1, TLineStyle::Line, clWindowText}));
    form->WidthEdit()->setValue(6);
    form->StyleCombo()->setCurrentIndex(3);
    // The hook answers in place of the colour dialog, and triggering the button's More item asks
    // for that answer.
    form->ColorButton()->ChooseColor = [](int32_t) { return 0x0080FF; };
    form->ColorButton()->MoreItem()->trigger();
    return int(QDialog::Accepted);
  };
  W->Action("ObjPropertiesItem")->trigger();
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(W->FormatControls()->UpdatingControls);
  const TNoteDocument doc = W->Editor()->SaveDocument(false);
  ASSERT_EQ(LinesOf(doc).size(), 1u);
  const TNoteItem line = LinesOf(doc)[0];
  EXPECT_EQ(line.Width, 6);
  EXPECT_EQ(line.LineStyle, TLineStyle::Dotted);
  EXPECT_EQ(line.LineColor, 0x0080FF);
  // Without the line's own character, its empty paragraph remains between ab and cd, so the text
  // around it is untouched.
  EXPECT_EQ(W->Editor()->toPlainText().remove(QChar::ObjectReplacementCharacter), "ab\n\ncd");
  // Stored and read back, the line keeps what the dialog gave it.
  TEditorDefaults defaults;
  // Writing and reading the stream shows that the thickness, style and colour are in the stored
  // form, not only in the editor.
  const TNoteDocument read = ReadNoteStream(WriteNoteStream(doc), defaults);
  ASSERT_EQ(LinesOf(read).size(), 1u);
  EXPECT_EQ(LinesOf(read)[0].Width, 6);
  EXPECT_EQ(LinesOf(read)[0].LineStyle, TLineStyle::Dotted);
  EXPECT_EQ(LinesOf(read)[0].LineColor, 0x0080FF);
  W->Editor()->LoadDocument(read);
  W->Editor()->SetCaretPosition(3);  // before the line
  W->OnExecObjectDialog = [&](QDialog& Dialog) {
    ++shown;
    // The dialog opened on the reloaded note must start from the stored values, this time with the
    // caret before the line.
    EXPECT_EQ(qobject_cast<TLinePropsForm*>(&Dialog)->Choice(), (TLineProps{6, TLineStyle::Dotted, 0x0080FF}));
    return int(QDialog::Rejected);
  };
  W->ObjPropertiesItemClick();
  EXPECT_EQ(shown, 2);
  W->Editor()->LoadDocument(doc);
  W->Editor()->SetCaretPosition(3);
  // Loading may leave undo steps behind; clearing them means that any step found below comes from
  // the dialog.
  W->Editor()->document()->clearUndoRedoStacks();
  // Cancelled, or accepted unchanged: nothing changes and no undo step is made.
  for (int result : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
    W->OnExecObjectDialog = [&](QDialog& Dialog) {
      ++shown;
      auto* form = qobject_cast<TLinePropsForm*>(&Dialog);
      // Only the rejected round alters the form. The accepted round leaves it as filled, to reach
      // the early return for an equal choice.
      if (result == QDialog::Rejected) form->WidthEdit()->setValue(50);
      return result;
    };
    W->ObjPropertiesItemClick();
    EXPECT_EQ(W->Editor()->SaveDocument(false), doc) << result;
    EXPECT_FALSE(W->Editor()->document()->isUndoAvailable()) << result;
  }
  EXPECT_EQ(shown, 4);
  // In read-only mode the dialog is not shown.
  W->Editor()->setReadOnly(true);
  // Both ways in are tried, since each makes its own read-only check.
  W->LinePropertiesClick();
  W->ObjPropertiesItemClick();
  EXPECT_EQ(shown, 4);
  W->Editor()->setReadOnly(false);
  // One undo takes the dialog's change back.
  W->Editor()->LoadDocument(before);
  W->Editor()->SetCaretPosition(3);
  W->Editor()->document()->clearUndoRedoStacks();
  W->OnExecObjectDialog = [&](QDialog& Dialog) {
    qobject_cast<TLinePropsForm*>(&Dialog)->WidthEdit()->setValue(30);
    return int(QDialog::Accepted);
  };
  W->ObjPropertiesItemClick();
  EXPECT_EQ(LinesOf(W->Editor()->SaveDocument(false)).at(0).Width, 30);
  W->Editor()->undo();
  EXPECT_EQ(W->Editor()->SaveDocument(false), before);
  // No step is left after a single undo, so the dialog's change was one step and not several.
  EXPECT_FALSE(W->Editor()->document()->isUndoAvailable());
}

TEST_F(MainObjectsTest, ObjectPropertiesShowsLengthsInTheUnitsSettingAndOkLeavesThemAsStored) {
  W->EditorCommands()->EnableEditor(true);
  W->Editor()->LoadDocument(DefaultNoteDocument(TEditorDefaults{}));
  W->Editor()->setPlainText("abcd");
  W->Editor()->SetCaretPosition(1);
  W->PicturesPaletteCellClick(0, 0);
  W->Editor()->SetCaretPosition(1);
  W->EditorCommands()->UpdateEditorUI();
  // A picture shown at 37 x 23 pixels and a line 7 pixels thick.
  W->OnExecObjectDialog = [&](QDialog& Dialog) {
    auto* form = qobject_cast<TPicturePropsForm*>(&Dialog);
    // With the proportions kept, setting one side would change the other, and 37 x 23 could not be
    // set on a square picture.
    form->KeepProportions()->setChecked(false);
    form->WidthEdit()->setValue(37);
    form->HeightEdit()->setValue(23);
    return int(QDialog::Accepted);
  };
  W->ObjPropertiesItemClick();
  W->Editor()->SetCaretPosition(4);
  InsertHorizontalLine(*W->Editor());
  // The line was inserted at 4, before the d, so its character is at 5 and linePos is 6.
  const int linePos = W->Editor()->textCursor().position() - 1;  // after the line
  W->Editor()->SetCaretPosition(linePos);
  W->OnExecObjectDialog = [&](QDialog& Dialog) {
    qobject_cast<TLinePropsForm*>(&Dialog)->WidthEdit()->setValue(7);
    return int(QDialog::Accepted);
  };
  W->ObjPropertiesItemClick();
  const TNoteDocument doc = W->Editor()->SaveDocument(false);
  ASSERT_EQ(LinesOf(doc).at(0).Width, 7);
  // The odd sizes 37, 23 and 7 rarely come out even in other units. If a rounded display were
  // converted back on OK, the document or the undo state would show it.
  for (int32_t units = 0; units <= 5; ++units) {
    W->ChangeUnits(units);
    W->Editor()->document()->clearUndoRedoStacks();
    int shown = 0;
    W->OnExecObjectDialog = [&](QDialog& Dialog) {
      ++shown;
      test::TakeEveryLength(Dialog, MeasureUnitOf(units));
      return int(QDialog::Accepted);
    };
    // The picture's dialog is opened first and then the line's, which makes the two counted in
    // shown.
    W->Editor()->SetCaretPosition(1);
    W->ObjPropertiesItemClick();
    W->Editor()->SetCaretPosition(linePos);
    W->ObjPropertiesItemClick();
    EXPECT_EQ(shown, 2) << units;
    EXPECT_EQ(W->Editor()->SaveDocument(false), doc) << units;
    EXPECT_FALSE(W->Editor()->document()->isUndoAvailable()) << units;
  }
  // A thickness typed in the unit is stored in pixels.
  W->ChangeUnits(2);  // millimetres
  W->OnExecObjectDialog = [&](QDialog& Dialog) {
    auto* box = qobject_cast<TLinePropsForm*>(&Dialog)->WidthEdit();
    // Seven pixels at 96 to the inch are 7 x 25.4 / 96 = 1.85 mm, shown as 1.9.
    EXPECT_EQ(box->text(), "1.9 mm");
    box->findChild<QLineEdit*>()->setText("3 mm");
    // Setting the edit's text does not by itself commit a value; interpretText makes the box read
    // it as typed.
    box->interpretText();
    return int(QDialog::Accepted);
  };
  W->ObjPropertiesItemClick();
  // Three millimetres are 3 x 96 / 25.4 = 11.3 pixels, stored as 11. The caret is still beside the
  // line from the loop's last round.
  EXPECT_EQ(LinesOf(W->Editor()->SaveDocument(false)).at(0).Width, 11);
}

TEST_F(MainObjectsTest, ObjectPropertiesRunsWhatTheCurrentItemsKindRegistered) {
  std::vector<std::string> ran;
  // This hook would record a picture or line dialog opened by mistake; no such entry may turn up
  // in ran.
  W->OnExecObjectDialog = [&](QDialog&) {
    ran.push_back("picture");
    return int(QDialog::Rejected);
  };
  W->OnExecTableDialog = [&](QDialog&) {
    ran.push_back("table properties");
    return int(QDialog::Rejected);
  };
  W->EditorCommands()->EnableEditor(true);
  W->Editor()->LoadDocument(DefaultNoteDocument(TEditorDefaults{}));
  W->Editor()->setPlainText("text");
  W->ObjPropertiesItemClick();
  EXPECT_TRUE(ran.empty()) << "text has no properties dialog";
  QTextCursor c = W->Editor()->textCursor();
  // Inserting a table moves the cursor into its first cell, so the table becomes the current item
  // once the cursor is handed back to the editor.
  c.insertTable(2, 2);
  W->Editor()->setTextCursor(c);
  W->ObjPropertiesItemClick();
  EXPECT_EQ(ran, (std::vector<std::string>{"table properties"}));
  // Registering a kind again replaces its earlier handler: the next call adds "table" alone,
  // without a second "table properties".
  W->ObjectProperties().Register(TItemKind::Table, [&] { ran.push_back("table"); });
  W->ObjPropertiesItemClick();
  EXPECT_EQ(ran, (std::vector<std::string>{"table properties", "table"}));
  // Show returns false for a kind nobody registered.
  EXPECT_FALSE(W->ObjectProperties().Show(TItemKind::Equation));
}

TEST(PicturesPalette, CellsOutsideTheGridHaveNoPicture) {
  // There is no window fixture here, so the test sets up the application itself before asking for
  // pictures.
  test::App();
  // The last cell is 18 x 19 + 18 = 360.
  EXPECT_TRUE(PicturesPalettePicture(18, 18).has_value());
  // Column 19 of row 0 would work out as cell 19, which exists, so column and row have to be
  // checked separately and not just the resulting number.
  for (auto [col, row] : {std::pair{19, 0}, std::pair{0, 19}, std::pair{-1, 0}, std::pair{0, -1}})
    EXPECT_FALSE(PicturesPalettePicture(col, row).has_value()) << col << "," << row;
}

}  // namespace
}  // namespace qbx
