// Tests of command enabling and the plain editing commands (offscreen): the
// enabled sets as tables of states, the table state read from a real table
// with spanning cells, the status items following the caret, Clear, and
// clipboard commands in read-only mode or with an empty clipboard.
#include "app/editing/EditorCommands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include "app/editing/EditorFormatting.h"
#include "app/editing/NoteDocumentTestUtil.h"
#include "app/editing/NoteEditor.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

using test::Defaults;
using test::TAppFirst;

// Each row gives five inputs and the state expected from them. The fields are compared one by one,
// not as a whole struct, so a failure names the field, and the trace names the row.
TEST(EnableEditorState, TableOfStates) {
  struct TCase {
    const char* Name;
    TEnableInputs In;
    TEnableState Want;
  };
  // The arguments fill TEnableInputs by position: On, ReadOnlyMode, HasPrinter, BaseOpen,
  // RulerChecked. They are all bool, so reordering the struct's fields would still compile and
  // silently change what the rows mean.
  auto in = [](bool on, bool ro, bool printer, bool open, bool ruler) { return TEnableInputs{on, ro, printer, open, ruler}; };
  // Ten arguments set twelve fields. Editing and ExportDocItems share e, and Compact and Repair
  // share compact, so a state in which one of a pair differs from the other needs its own argument
  // here.
  auto st = [](bool visible, bool ruler, bool e, bool print, bool compact, bool backup, bool find, bool exportMenu,
               bool add, bool line) {
    TEnableState s;
    s.EditorVisible = visible;
    s.RulerVisible = ruler;
    s.Editing = s.ExportDocItems = e;
    s.Print = print;
    s.Compact = s.Repair = compact;
    s.Backup = backup;
    s.Find = find;
    s.ExportMenu = exportMenu;
    s.AddNode = add;
    s.LineNoItem = line;
    return s;
  };
  // Rows to compare when changing a rule: with the base open read-only, Backup stays on while
  // Compact and Repair go off; with no base open, all three are off. A read-only note keeps Find,
  // the Export menu and the line item but loses Print, even though a printer is present.
  const TCase cases[] = {
      {"no note", in(false, false, true, true, true), st(false, false, false, false, true, true, false, false, false, false)},
      {"no note, no base", in(false, false, true, false, true),
       st(false, false, false, false, false, false, false, false, false, false)},
      {"writable", in(true, false, true, true, true), st(true, true, true, true, true, true, true, true, true, true)},
      {"writable, ruler off", in(true, false, true, true, false),
       st(true, false, true, true, true, true, true, true, true, true)},
      {"no printer", in(true, false, false, true, false), st(true, false, true, false, true, true, true, true, true, true)},
      {"read-only", in(true, true, true, true, true), st(true, true, false, false, false, true, true, true, false, true)},
      {"read-only, no note", in(false, true, true, true, true),
       st(false, false, false, false, false, true, false, false, false, false)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TEnableState s = EnableEditorState(c.In);
    EXPECT_EQ(s.EditorVisible, c.Want.EditorVisible);
    EXPECT_EQ(s.RulerVisible, c.Want.RulerVisible);
    EXPECT_EQ(s.Editing, c.Want.Editing);
    EXPECT_EQ(s.ExportDocItems, c.Want.ExportDocItems);
    EXPECT_EQ(s.Print, c.Want.Print);
    EXPECT_EQ(s.Compact, c.Want.Compact);
    EXPECT_EQ(s.Repair, c.Want.Repair);
    EXPECT_EQ(s.Backup, c.Want.Backup);
    EXPECT_EQ(s.Find, c.Want.Find);
    EXPECT_EQ(s.ExportMenu, c.Want.ExportMenu);
    EXPECT_EQ(s.AddNode, c.Want.AddNode);
    EXPECT_EQ(s.LineNoItem, c.Want.LineNoItem);
  }
}

TEST(EditorUIState, TableOfStates) {
  // A visible editor with plain text at the caret and nothing else set. Each case then turns on
  // only the inputs it is about, so the expected result can come from nothing else.
  auto base = [] {
    TEditorUIInputs in;
    in.EditorVisible = true;
    in.CurrentItem = TItemKind::Text;
    return in;
  };
  EXPECT_FALSE(EditorUIState(TEditorUIInputs{}).has_value());  // hidden: nothing changes

  TEditorUIInputs sel = base();
  sel.HasSelection = true;
  sel.ClipboardHasFormat = true;
  sel.CanUndo = sel.CanRedo = true;
  TEditorUIState w = *EditorUIState(sel);
  EXPECT_TRUE(w.Copy && w.Cut && w.Paste && w.PasteAs && w.Undo && w.Redo && w.ClearClipboard);
  // Only this flag changes between the two states, so what differs between w and r is the effect
  // of read-only mode alone.
  sel.ReadOnlyMode = true;
  TEditorUIState r = *EditorUIState(sel);
  EXPECT_TRUE(r.Copy);
  EXPECT_FALSE(r.Cut || r.Paste || r.PasteAs || r.Undo || r.ClearClipboard);
  EXPECT_TRUE(r.Redo);  // follows the editor alone

  TEditorUIInputs empty = base();
  TEditorUIState e = *EditorUIState(empty);
  EXPECT_FALSE(e.Copy || e.Cut || e.Paste || e.Undo || e.Redo || e.TableCommands || e.ObjectProperties);

  struct TObjCase {
    TItemKind Kind;
    bool Props;
  };
  // PageBreakBefore is set for each kind, so RemovePageBreak depends here only on whether there is
  // a current item. ObjectProperties also needs an item with properties, which Text lacks.
  for (TObjCase c : {TObjCase{TItemKind::Picture, true}, {TItemKind::Break, true}, {TItemKind::Table, true},
                     {TItemKind::Equation, true}, {TItemKind::Text, false}, {TItemKind::None, false}}) {
    TEditorUIInputs in = base();
    in.CurrentItem = c.Kind;
    in.PageBreakBefore = true;
    EXPECT_EQ(EditorUIState(in)->ObjectProperties, c.Props);
    EXPECT_EQ(EditorUIState(in)->RemovePageBreak, c.Kind != TItemKind::None);
    in.ReadOnlyMode = true;
    EXPECT_FALSE(EditorUIState(in)->ObjectProperties);
    // A read-only note cannot lose its page breaks.
    EXPECT_FALSE(EditorUIState(in)->RemovePageBreak);
  }

  // The inputs come first. T, M, S, Rows and Cols are then the expected TableCommands, MergeCells,
  // SplitCells, CanSplitToOrigRows and CanSplitToOrigCols.
  struct TTableCase {
    const char* Name;
    std::vector<TSelectedCell> Cells;
    bool Merge, Editing, ReadOnly;
    bool T, M, S, Rows, Cols;
  };
  // Spans are gathered over all selected cells. In "spans both" the first cell gives RowSpan 2 and
  // the second ColSpan 3, so both flags are set although neither cell spans both ways. A lone 1 by
  // 1 cell can still be split while it is edited, but has no original rows or columns to return
  // to.
  const TTableCase tables[] = {
      {"edited cell", {{1, 1}}, false, true, false, true, false, true, false, false},
      {"two cells, one spans rows", {{1, 1}, {2, 1}}, true, false, false, true, true, true, true, false},
      {"spans both", {{2, 1}, {1, 3}}, true, false, false, true, true, true, true, true},
      {"edited spanning cell", {{1, 2}}, false, true, false, true, false, true, false, true},
      {"read-only", {{2, 2}}, true, false, true, false, false, false, false, false},
  };
  for (const TTableCase& c : tables) {
    SCOPED_TRACE(c.Name);
    TEditorUIInputs in = base();
    in.CurrentItem = TItemKind::Table;
    in.InTable = true;
    in.SelectedCells = c.Cells;
    in.CanMerge = c.Merge;
    in.EditingCell = c.Editing;
    in.ReadOnlyMode = c.ReadOnly;
    TEditorUIState s = *EditorUIState(in);
    EXPECT_EQ(s.TableCommands, c.T);
    EXPECT_EQ(s.MergeCells, c.M);
    EXPECT_EQ(s.SplitCells, c.S);
    EXPECT_EQ(s.CanSplitToOrigRows, c.Rows);
    EXPECT_EQ(s.CanSplitToOrigCols, c.Cols);
  }
}

// A window with the editor, its controls and one action for each switch.
class EditorCommandsTest : public ::testing::Test {
protected:
  // Builds the widgets as children of Window, which deletes them, and fills only those action
  // lists that the tests look at. The others stay empty. TFormatControls makes itself a child of
  // the editor and puts its boxes in Window.
  EditorCommandsTest() {
    Editor = new TNoteEditor(&Window);
    Controls = new TFormatControls(*Editor, &Window);
    Line = new QLabel(&Window);
    Column = new QLabel(&Window);
    TEditorActions a;
    auto make = [this](const char* name) {
      auto* act = new QAction(name, &Window);
      act->setEnabled(true);
      return act;
    };
    a.Groups = {Bold = make("Bold"), make("Clear")};
    a.Controls = {Controls->StylesCombo(), Controls->FontNameCombo(), Controls->FontSizeCombo()};
    a.Print = {Print = make("Print")};
    a.Find = {Find = make("Find")};
    a.AddNode = {AddNode = make("Add node")};
    a.Undo = {Undo = make("Undo")};
    a.Redo = {Redo = make("Redo")};
    a.Paste = {PasteItem = make("Paste")};
    a.Copy = {CopyItem = make("Copy")};
    a.Cut = {CutItem = make("Cut")};
    a.TableCommands = {TableItem = make("Delete Rows")};
    a.MergeCells = {Merge = make("Merge")};
    a.SplitCells = {Split = make("Split")};
    a.LineNoItem = Line;
    a.ColumnItem = Column;
    Commands = std::make_unique<TEditorCommands>(*Editor, a, Controls);
    // These callbacks read the fixture's flags at the time of the call. A test changes the flag
    // first and then calls EnableEditor or UpdateEditorUI to have it take effect.
    Commands->ReadOnlyMode = [this] { return ReadOnly; };
    Commands->HasPrinter = [this] { return Printer; };
    Commands->BaseOpen = [] { return true; };
    Commands->NoteItemFocused = [this] { return NoteFocused; };
    Window.resize(600, 400);
    Window.show();
    // The clipboard belongs to the application, not to the fixture, so text left by an earlier
    // test would otherwise enable Paste here.
    QApplication::clipboard()->clear();
  }

  // Loads a default document and writes one paragraph for each line. The undo stack and the
  // modified flag are reset after the writing, so that Undo and Modified() later report only what
  // the test itself did. The caret is placed last, once the editor is enabled, at position 0.
  void ShowNote(std::initializer_list<const char*> Lines) {
    Editor->LoadDocument(DefaultNoteDocument(Defaults()));
    QTextCursor c(Editor->document());
    bool first = true;
    for (const char* l : Lines) {
      // A break goes before each line but the first, so three lines make three paragraphs with no
      // empty one at either end.
      if (!first) c.insertBlock();
      c.insertText(l);
      first = false;
    }
    Editor->document()->clearUndoRedoStacks();
    Editor->SetModified(false);
    Commands->EnableEditor(true);
    Editor->SetCaretPosition(0);
  }

  // Member order matters. A QWidget needs the application object, so this member precedes Window.
  // Commands holds a reference to the editor and is declared after Window, so it is destroyed
  // before Window deletes the editor.
  TAppFirst FApp;
  QWidget Window;
  TNoteEditor* Editor;
  TFormatControls* Controls;
  QLabel *Line, *Column;
  QAction *Bold, *Print, *Find, *AddNode, *Undo, *Redo, *PasteItem, *CopyItem, *CutItem, *TableItem, *Merge, *Split;
  std::unique_ptr<TEditorCommands> Commands;
  bool ReadOnly = false, Printer = true, NoteFocused = true;
};

TEST_F(EditorCommandsTest, EnableEditorSwitchesEditorAndGroups) {
  Commands->EnableEditor(false);
  EXPECT_FALSE(Editor->NoteShown());
  EXPECT_FALSE(Bold->isEnabled() || Print->isEnabled() || Find->isEnabled() || AddNode->isEnabled());
  EXPECT_FALSE(Controls->StylesCombo()->isEnabled());

  // The printer is taken away while the note is writable, so a disabled Print can only come from
  // the missing printer. The read-only step below gives it back, so there the cause is the mode.
  Printer = false;
  Commands->EnableEditor(true);
  EXPECT_TRUE(Editor->NoteShown());
  EXPECT_FALSE(Editor->isReadOnly());
  EXPECT_TRUE(Bold->isEnabled() && Find->isEnabled() && AddNode->isEnabled() && Controls->StylesCombo()->isEnabled());
  EXPECT_FALSE(Print->isEnabled());  // no printer

  ReadOnly = true;
  Printer = true;
  Commands->EnableEditor(true);
  EXPECT_TRUE(Editor->NoteShown());
  EXPECT_TRUE(Editor->isReadOnly());  // the editor itself, not only the buttons
  EXPECT_FALSE(Bold->isEnabled() || Print->isEnabled() || AddNode->isEnabled());
  EXPECT_TRUE(Find->isEnabled() && Line->isEnabled());
}

// Counts the events posted to it that were delivered.
class TEventCounter : public QObject {
public:
  int Delivered = 0;
  // Counts and then hands the event on, so the object otherwise behaves like a plain QObject.
  bool event(QEvent* E) override {
    if (E->type() == QEvent::User) ++Delivered;
    return QObject::event(E);
  }
};

// A posted event waits in the queue until an event loop or sendPostedEvents delivers it. A count
// of 0 after both switches thus shows that neither ran a loop, in which other code could have
// acted on a half-switched window.
TEST_F(EditorCommandsTest, EnableEditorRunsNoEventLoop) {
  TEventCounter counter;
  QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
  Commands->EnableEditor(true);
  Commands->EnableEditor(false);
  EXPECT_EQ(counter.Delivered, 0);
  // Delivering the event by hand proves that it was waiting all along. Without this the count of 0
  // could also mean that it was never queued.
  QCoreApplication::sendPostedEvents(&counter);
  EXPECT_EQ(counter.Delivered, 1);
}

TEST_F(EditorCommandsTest, StatusItemsFollowTheCaretAlsoWhenCodeMovesIt) {
  ShowNote({"one", "two", "three"});
  // The paragraphs start at 0, 4 and 8, since each break takes one position. Position 11 is 3
  // characters into the third, and columns count from 1, which gives column 4.
  Editor->SetCaretPosition(11);  // "thr|ee"
  EXPECT_EQ(Line->text(), "Line 3 of 3");
  EXPECT_EQ(Column->text(), "Column 4");
  EXPECT_EQ(Commands->CurrentLineNo(), 3);
  EXPECT_EQ(Commands->LineCount(), 3);
  // This goes through QTextEdit rather than SetCaretPosition, so it fails if the status items are
  // updated only by the editor's own caret method.
  Editor->moveCursor(QTextCursor::Start);
  EXPECT_EQ(Line->text(), "Line 1 of 3");
  EXPECT_EQ(Column->text(), "Column 1");
  Commands->LineFormat = QString::fromUtf8("Строка %d из %d");
  Commands->ColumnText = QString::fromUtf8("Столбец");
  Editor->SetCaretPosition(5);
  EXPECT_EQ(Line->text(), QString::fromUtf8("Строка 2 из 3"));
  EXPECT_EQ(Column->text(), QString::fromUtf8("Столбец 2"));
}

TEST_F(EditorCommandsTest, UndoPasteCopyCutFollowTheEditor) {
  ShowNote({"text"});
  EXPECT_FALSE(Undo->isEnabled());
  EXPECT_FALSE(PasteItem->isEnabled());
  // The insertion goes through the document, and undo and redo are judged again by the explicit
  // UpdateEditorUI that follows.
  Editor->textCursor().insertText("x");
  Commands->UpdateEditorUI();
  EXPECT_TRUE(Undo->isEnabled());
  EXPECT_FALSE(Redo->isEnabled());
  Editor->document()->undo();
  Commands->UpdateEditorUI();
  EXPECT_TRUE(Redo->isEnabled());
  QApplication::clipboard()->setText("clip");
  Commands->UpdateEditorUI();
  EXPECT_TRUE(PasteItem->isEnabled());
  QTextCursor c(Editor->document());
  c.setPosition(0);
  c.setPosition(2, QTextCursor::KeepAnchor);
  // No UpdateEditorUI here: setting a selection must by itself be enough to enable Copy and Cut.
  Editor->setTextCursor(c);
  EXPECT_TRUE(CopyItem->isEnabled());
  EXPECT_TRUE(CutItem->isEnabled());
  ReadOnly = true;
  Commands->EnableEditor(true);
  Editor->setTextCursor(c);
  // Stretching the selection from 2 to 3 characters makes it really differ from the last one, so
  // that Copy and Cut are judged again with read-only mode on.
  c.setPosition(3, QTextCursor::KeepAnchor);
  Editor->setTextCursor(c);
  EXPECT_TRUE(CopyItem->isEnabled());
  EXPECT_FALSE(CutItem->isEnabled());
  Commands->UpdateEditorUI();
  EXPECT_FALSE(PasteItem->isEnabled());
  EXPECT_FALSE(Undo->isEnabled());
}

TEST_F(EditorCommandsTest, HiddenEditorChangesNoCommand) {
  ShowNote({"text"});
  Commands->EnableEditor(false);
  // There is nothing to undo and no table, so an applied state would turn both actions off. They
  // are switched on by hand so that any such change shows.
  Undo->setEnabled(true);
  Merge->setEnabled(true);
  Commands->UpdateEditorUI();
  EXPECT_TRUE(Undo->isEnabled());
  EXPECT_TRUE(Merge->isEnabled());
}

TEST_F(EditorCommandsTest, TableStateFromSpanningCells) {
  ShowNote({"before"});
  QTextCursor c(Editor->document());
  c.movePosition(QTextCursor::End);
  // Rows and columns count from 0, and mergeCells takes the first cell and then the numbers of
  // rows and columns. After both merges cell (1,1) still spans one row and one column.
  QTextTable* table = c.insertTable(3, 3);
  table->mergeCells(0, 0, 2, 1);  // (0,0) spans two rows
  table->mergeCells(2, 1, 1, 2);  // (2,1) spans two columns
  // The caret in a plain cell: the edited cell, nothing to split to rows.
  Editor->setTextCursor(table->cellAt(1, 1).firstCursorPosition());
  EXPECT_TRUE(TableItem->isEnabled());
  EXPECT_FALSE(Merge->isEnabled());
  EXPECT_TRUE(Split->isEnabled());
  EXPECT_FALSE(Commands->CanSplitToOrigRows() || Commands->CanSplitToOrigCols());
  // Cells (0,0) to (1,1) selected: the row-spanning cell is among them.
  QTextCursor sel = table->cellAt(0, 0).firstCursorPosition();
  // With its anchor and position in different cells, a cursor selects whole cells. This one covers
  // the rectangle from (0,0) to (1,1).
  sel.setPosition(table->cellAt(1, 1).firstCursorPosition().position(), QTextCursor::KeepAnchor);
  Editor->setTextCursor(sel);
  Commands->UpdateEditorUI();
  EXPECT_TRUE(Merge->isEnabled());
  EXPECT_TRUE(Commands->CanSplitToOrigRows());
  EXPECT_FALSE(Commands->CanSplitToOrigCols());
  // Adding the column-spanning cell of the last row.
  sel.setPosition(table->cellAt(2, 2).lastCursorPosition().position(), QTextCursor::KeepAnchor);
  // Cell (2,2) is part of the merged cell that starts at (2,1), so reaching it brings a cell of
  // two columns into the selection. The anchor is still in (0,0).
  Editor->setTextCursor(sel);
  Commands->UpdateEditorUI();
  EXPECT_TRUE(Commands->CanSplitToOrigCols());
  // Outside the table every table command is off again.
  Editor->SetCaretPosition(1);
  EXPECT_FALSE(TableItem->isEnabled() || Merge->isEnabled() || Split->isEnabled());
  EXPECT_FALSE(Commands->CanSplitToOrigRows() || Commands->CanSplitToOrigCols());
}

TEST_F(EditorCommandsTest, ClearAsksThenSavesTheEmptyDocument) {
  ShowNote({"keep me", "and me"});
  int asked = 0, saved = 0;
  bool answer = false;
  QString question;
  Commands->OnConfirmClear = [&](const QString& q) {
    ++asked;
    question = q;
    return answer;
  };
  // The checks stand inside the callback because the order counts: when the save runs, the
  // document must already be empty and marked as modified.
  Commands->OnSaveNote = [&] {
    ++saved;
    EXPECT_TRUE(Editor->Modified());
    EXPECT_EQ(Editor->toPlainText(), "");
  };
  // On the top item, or with no focused item: nothing at all.
  NoteFocused = false;
  Commands->Clear();
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(Editor->toPlainText(), "keep me\nand me");
  // No: nothing changes.
  NoteFocused = true;
  Commands->Clear();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(question, "Are you sure you want to clear the current document ?\r\nYou will not able undo this!");
  EXPECT_EQ(Editor->toPlainText(), "keep me\nand me");
  EXPECT_FALSE(Editor->Modified());
  EXPECT_EQ(saved, 0);
  // Yes: the empty document in the "(no style)" look goes to the note.
  answer = true;
  Commands->Clear();
  EXPECT_EQ(saved, 1);
  // Entry 0 of the box is the plain look that FillStyles adds ahead of the user styles.
  EXPECT_EQ(Controls->StylesCombo()->currentIndex(), 0);
  TNoteDocument doc = Editor->SaveDocument(true);
  ASSERT_EQ(doc.Styles.TextStyles.size(), 1u);
  EXPECT_EQ(doc.Styles.TextStyles[0].FontName, Controls->Settings.EditorFontName);
  EXPECT_EQ(doc.Styles.TextStyles[0].Size, Controls->Settings.EditorFontSize);
}

TEST_F(EditorCommandsTest, ClipboardCommandsChangeNothingWhenTheyCannot) {
  ShowNote({"text"});
  // The clipboard commands act on the focused control, so the editor needs the focus and its
  // window must be the active one.
  Editor->setFocus();
  QApplication::setActiveWindow(&Window);
  // An empty clipboard pastes nothing.
  QApplication::clipboard()->clear();
  Editor->SetCaretPosition(2);
  Commands->Paste();
  EXPECT_EQ(Editor->toPlainText(), "text");
  // Read-only: neither Paste nor Cut changes the document, even when called
  // past the disabled buttons (a shortcut, a script).
  QApplication::clipboard()->setText("XX");
  ReadOnly = true;
  Commands->EnableEditor(true);
  Editor->setFocus();
  Commands->Paste();
  // Gives Cut something to remove, so that the unchanged text is due to read-only mode and not to
  // an empty selection.
  Editor->selectAll();
  Commands->Cut();
  EXPECT_EQ(Editor->toPlainText(), "text");
  EXPECT_FALSE(Editor->Modified());
  // Writable again: paste and cut work on the focused editor.
  ReadOnly = false;
  Commands->EnableEditor(true);
  Editor->setFocus();
  // Position 4 is the end of "text". The clipboard must still hold "XX" here, so the result also
  // shows that the read-only Cut did not put "text" there.
  Editor->SetCaretPosition(4);
  Commands->Paste();
  EXPECT_EQ(Editor->toPlainText(), "textXX");
}

TEST_F(EditorCommandsTest, FontDialogGoesThroughTheStylesTable) {
  ShowNote({"abc"});
  Editor->selectAll();
  QFont f("DejaVu Serif");
  f.setPointSize(20);
  f.setItalic(true);
  Commands->OnChooseFont = [&](const QFont&) { return std::optional<QFont>(f); };
  // The same font is chosen twice. The second choice must find the style made by the first, so the
  // table ends with two entries, the default one and the new one, and not three.
  Commands->FontDialog();
  Commands->FontDialog();
  TNoteDocument doc = Editor->SaveDocument(false);
  ASSERT_EQ(doc.Styles.TextStyles.size(), 2u);
  EXPECT_EQ(doc.Styles.TextStyles[1].FontName, "DejaVu Serif");
  EXPECT_EQ(doc.Styles.TextStyles[1].Size, 20);
  EXPECT_EQ(doc.Styles.TextStyles[1].FontStyle, fsItalic);
  // An empty optional stands for a cancelled dialog, after which the saved document must equal the
  // one saved before.
  Commands->OnChooseFont = [&](const QFont&) { return std::optional<QFont>(); };
  Commands->FontDialog();
  EXPECT_EQ(Editor->SaveDocument(false), doc);
}

}  // namespace
}  // namespace qbx
