// Tests of the table commands in the main window (offscreen): the Insert
// Table dialog with its remembered dimensions and width codes, the size
// grid growing under a drag and cancelling outside, the Split Cells dialog's
// choices, the commands by their items, and their enabling by the caret's
// table and the base's read-only mode; the Table Properties and Sort dialogs
// and Split Table.
#include "app/shell/Main.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTextTable>
#include <QToolBar>

#include "app/editing/EditorCommands.h"
#include "app/editing/NoteColors.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/NoteTextDocument.h"
#include "app/editing/TableCommands.h"
#include "app/shell/InsTableForm.h"
#include "app/shell/LengthSpinBox.h"
#include "app/shell/LengthTestUtil.h"
#include "app/shell/MainWindowTestUtil.h"
#include "app/shell/ShellTestUtil.h"
#include "app/shell/ColorButton.h"
#include "app/shell/SortTableForm.h"
#include "app/shell/SplitCellForm.h"
#include "app/shell/TablePropsForm.h"
#include "app/shell/TableSizeForm.h"

namespace qbx {
namespace {

// Every test drives a fresh window through its actions and reads the outcome back from the
// document. OnExecTableDialog takes the place of the user: it receives the dialog, checks what was
// filled in, changes controls and returns Accepted or Rejected. It therefore has to be set before
// the action that opens a dialog is triggered. Results are read from the table at the caret, from
// the root frame's children or from the saved document, and table pointers are fetched again after
// a command. Tests that clear the undo stack first use it afterwards to tell whether a command
// changed anything.
class MainTablesTest : public test::TMainWindowFixture {
protected:
  // The editor has to be enabled here, because without one the table actions are off and
  // triggering them would do nothing.
  void SetUp() override {
    W = NewWindow(test::NoBaseFlags(), test::TWindowMessages::MessageBox);
    W->resize(900, 600);
    W->EditorCommands()->EnableEditor(true);
  }
  // Gives null when the caret is outside a table, so it also serves as the check that nothing was
  // inserted. It looks the table up on each call, which keeps it right after a command has rebuilt
  // the table.
  QTextTable* Table() const { return W->Editor()->textCursor().currentTable(); }
  template <class T>
  T* In(QWidget& Dialog, const char* Name) {
    // ASSERT_NE cannot be used in a function that returns a value, so a wrong name is reported
    // together with that name and null goes back to the caller. T must match the widget's class or
    // a base of it, or the lookup finds nothing.
    T* w = Dialog.findChild<T*>(Name);
    EXPECT_NE(w, nullptr) << Name;
    return w;
  }
  // Sends a mouse event to the grid as the window system would.
  static void Mouse(QWidget& Grid, QEvent::Type Type, QPoint At, Qt::MouseButtons Buttons) {
    // Buttons is the state after the event: the left button while dragging, none at the release.
    // The grid gets both a local and a global position for the same point.
    QMouseEvent e(Type, QPointF(At), Grid.mapToGlobal(QPointF(At)), Qt::LeftButton, Buttons, Qt::NoModifier);
    // sendEvent delivers at once, so the grid has already reacted when this returns and the event
    // may live on the stack.
    QCoreApplication::sendEvent(&Grid, &e);
  }

  std::unique_ptr<TVornQuillbox> W;
};

TEST_F(MainTablesTest, TheDialogInsertsItsTableAndRemembersOnlyWhenAsked) {
  W->Settings.TableColumns = 4;
  W->Settings.TableRows = 3;
  W->Settings.TableLayout = 3;
  W->Settings.TableSize = 250;
  TInsTable* d = W->InsTable();
  // One pass of the dialog: what is entered and the width code the table must end up with. A
  // negative code is a percentage, a positive one is pixels and 0 is automatic width. In the
  // second step the width of 10 is entered but has no effect, since RadioButton2 gives -100 by
  // itself.
  struct TStep {
    bool Remember;
    int Cols, Rows;
    const char* Layout;
    int Width, Unit;
    int32_t Code;
  };
  // A custom width of 150 percent inserts a table of 100 %.
  const TStep steps[] = {{false, 3, 2, "RadioButton3", 150, 0, -100},
                         {true, 5, 1, "RadioButton2", 10, 0, -100},
                         {true, 2, 2, "RadioButton3", 300, 1, 300}};
  // Counts the openings of the dialog. The hook takes steps[call] and then advances, so it stays
  // level with the loop below as long as each trigger opens the dialog exactly once.
  int call = 0;
  W->OnExecTableDialog = [&](QDialog& Dialog) {
    EXPECT_EQ(&Dialog, d);
    if (call == 0) {
      // Filled from the settings.
      EXPECT_EQ(In<QSpinBox>(*d, "SpinEdit1")->value(), 4);
      EXPECT_EQ(In<QSpinBox>(*d, "SpinEdit2")->value(), 3);
      EXPECT_TRUE(In<QRadioButton>(*d, "RadioButton3")->isChecked());
      EXPECT_EQ(In<QSpinBox>(*d, "SpinEdit3")->value(), 250);
      // The stored size 250 is positive, so the unit shown is entry 1, pixels.
      EXPECT_EQ(In<QComboBox>(*d, "ComboBox1")->currentIndex(), 1);
      EXPECT_TRUE(In<QSpinBox>(*d, "SpinEdit3")->isEnabled());
    }
    if (call == 2) {
      // The settings the remembered second table left.
      EXPECT_EQ(In<QSpinBox>(*d, "SpinEdit1")->value(), 5);
      EXPECT_TRUE(In<QRadioButton>(*d, "RadioButton2")->isChecked());
      // The width field is open only for the custom layout, RadioButton3.
      EXPECT_FALSE(In<QSpinBox>(*d, "SpinEdit3")->isEnabled());
    }
    const TStep& s = steps[call++];
    In<QSpinBox>(*d, "SpinEdit1")->setValue(s.Cols);
    In<QSpinBox>(*d, "SpinEdit2")->setValue(s.Rows);
    In<QRadioButton>(*d, s.Layout)->setChecked(true);
    In<QSpinBox>(*d, "SpinEdit3")->setValue(s.Width);
    In<QComboBox>(*d, "ComboBox1")->setCurrentIndex(s.Unit);
    In<QCheckBox>(*d, "CheckBox1")->setChecked(s.Remember);
    return static_cast<int>(QDialog::Accepted);
  };
  for (const TStep& s : steps) {
    // Moving to the end leaves the table of the previous step; otherwise the next one would be
    // nested inside it.
    W->Editor()->moveCursor(QTextCursor::End);
    W->Action("TBXItem106")->trigger();
    ASSERT_NE(Table(), nullptr);
    EXPECT_EQ(Table()->columns(), s.Cols);
    EXPECT_EQ(Table()->rows(), s.Rows);
    // The width is compared as a code, so unit and value are checked together: 300 pixels gives
    // 300, while 150 percent is held to -100.
    EXPECT_EQ(WidthCodeOf(Table()->format().width()), s.Code);
    if (!s.Remember && &s == &steps[0]) {
      // Unchecked: the stored values stay.
      EXPECT_EQ(W->Settings.TableColumns, 4);
      EXPECT_EQ(W->Settings.TableLayout, 3);
      EXPECT_EQ(W->Settings.TableSize, 250);
    }
  }
  // The third step was remembered too, so its 2 x 2 and 300 pixels have replaced the 5 x 1 of the
  // second.
  EXPECT_EQ(W->Settings.TableColumns, 2);
  EXPECT_EQ(W->Settings.TableRows, 2);
  EXPECT_EQ(W->Settings.TableLayout, 3);
  EXPECT_EQ(W->Settings.TableSize, 300);
  // Cancel inserts nothing.
  W->OnExecTableDialog = [](QDialog&) { return static_cast<int>(QDialog::Rejected); };
  // Each top-level table is a child frame of the root frame, so an unchanged count shows that the
  // cancelled dialog added none.
  const int frames = static_cast<int>(W->Editor()->document()->rootFrame()->childFrames().size());
  W->Editor()->moveCursor(QTextCursor::End);
  W->Action("TBXItem106")->trigger();
  EXPECT_EQ(W->Editor()->document()->rootFrame()->childFrames().size(), frames);
}

TEST_F(MainTablesTest, DraggingPastTheGridGrowsItAndTheReleaseInsertsTheShownSize) {
  QAction* button = W->Action("InsertTableItem1");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isEnabled());
  W->InsertTableItem1Click();
  TRVTableSizeFrm* grid = W->TableSizeForm();
  ASSERT_NE(grid, nullptr);
  // The button stays checked for as long as the grid is open and is unchecked when the grid
  // closes, whether or not a table was inserted.
  EXPECT_TRUE(button->isChecked());
  EXPECT_EQ(grid->GridCols(), 5);
  const int cell = TRVTableSizeFrm::kCellSize;
  // The drag passes the right edge of the five columns in steps. The last point lies beyond six
  // whole cells, in column 7, and one whole cell down, in row 2, which is why the panel reads "2 x
  // 7", rows first.
  for (int x : {cell / 2, 3 * cell + 5, 5 * cell + 5, 6 * cell + 5})
    Mouse(*grid, QEvent::MouseMove, QPoint(x, cell + 5), Qt::LeftButton);
  EXPECT_EQ(grid->GridCols(), 7);
  EXPECT_EQ(grid->PanelText(), "2 x 7");
  // The grid pointer must not be used after this release; the checks below ask the window for the
  // form instead.
  Mouse(*grid, QEvent::MouseButtonRelease, QPoint(6 * cell + 5, cell + 5), Qt::NoButton);
  ASSERT_NE(Table(), nullptr);
  EXPECT_EQ(Table()->rows(), 2);
  EXPECT_EQ(Table()->columns(), 7);
  EXPECT_FALSE(button->isChecked());
  EXPECT_EQ(W->TableSizeForm(), nullptr);  // it deleted itself
}

TEST_F(MainTablesTest, MovingOutOfTheGridAndReleasingInsertsNothing) {
  W->InsertTableItem1Click();
  TRVTableSizeFrm* grid = W->TableSizeForm();
  ASSERT_NE(grid, nullptr);
  // The first move selects some cells, so that the move to x = -5 has a selection to clear.
  Mouse(*grid, QEvent::MouseMove, QPoint(40, 40), Qt::LeftButton);
  Mouse(*grid, QEvent::MouseMove, QPoint(-5, 40), Qt::LeftButton);
  EXPECT_TRUE(grid->NoSelection());
  EXPECT_EQ(grid->PanelText(), "cancel");
  Mouse(*grid, QEvent::MouseButtonRelease, QPoint(-5, 40), Qt::NoButton);
  EXPECT_EQ(Table(), nullptr);
  EXPECT_TRUE(W->Editor()->document()->rootFrame()->childFrames().isEmpty());
  EXPECT_FALSE(W->Action("InsertTableItem1")->isChecked());
}

TEST_F(MainTablesTest, TheCommandsFollowTheCaretsTableAndTheSplitDialogChooses) {
  // These commands need no more than a caret in a table. TBXItem128 and TBXItem129 are left out
  // because they also depend on which cells are selected, and they are checked separately.
  const char* tableItems[] = {"TBXItem107", "TBXItem110", "TBXItem112", "TBXItem113", "TBXItem117",
                              "TBXItem121", "TBXItem122", "TBXItem51", "TBXItem54", "TBXItem27",
                              "TBXItem130", "SortTableItem", "SplitTableItem"};
  for (const char* name : tableItems) EXPECT_FALSE(W->Action(name)->isEnabled()) << name;
  // Inserts directly, without the dialog; the last argument is the width code, here automatic. The
  // actions are brought up to date by the UpdateEditorUI call that follows.
  ASSERT_TRUE(W->TableCommands()->InsertTable(2, 2, 0));
  W->EditorCommands()->UpdateEditorUI();
  for (const char* name : tableItems) EXPECT_TRUE(W->Action(name)->isEnabled()) << name;
  EXPECT_FALSE(W->Action("TBXItem129")->isEnabled());  // one cell: nothing to merge
  EXPECT_TRUE(W->Action("TBXItem128")->isEnabled());   // a cell being edited splits
  // The toolbar's twin runs the same command.
  W->Action("TBXItem51")->trigger();
  ASSERT_NE(Table(), nullptr);
  EXPECT_EQ(Table()->columns(), 3);
  // Split through the dialog: 1 column into 2 x 3.
  int shown = 0;
  W->OnExecTableDialog = [&](QDialog& Dialog) {
    ++shown;
    EXPECT_EQ(&Dialog, W->SplitCells());
    EXPECT_TRUE(In<QRadioButton>(Dialog, "RadioButton1")->isChecked());
    EXPECT_FALSE(In<QRadioButton>(Dialog, "RadioButton2")->isEnabled());  // nothing merged
    // SpinEdit1 holds the columns and SpinEdit2 the rows. The table is 2 x 3 by now; splitting one
    // cell into 2 columns and 3 rows adds one column and two rows, which gives the 4 x 4 expected
    // below.
    In<QSpinBox>(Dialog, "SpinEdit1")->setValue(2);
    In<QSpinBox>(Dialog, "SpinEdit2")->setValue(3);
    return static_cast<int>(QDialog::Accepted);
  };
  W->Action("TBXItem128")->trigger();
  EXPECT_EQ(shown, 1);
  ASSERT_NE(Table(), nullptr);
  EXPECT_EQ(Table()->rows(), 4);
  EXPECT_EQ(Table()->columns(), 4);
  // A read-only base: every table command is off and does nothing.
  W->EditorCommands()->ReadOnlyMode = [] { return true; };
  W->EditorCommands()->UpdateEditorUI();
  for (const char* name : tableItems) EXPECT_FALSE(W->Action(name)->isEnabled()) << name;
  // Calls the handler directly, past the disabled action: the handler itself must refuse to delete
  // the table in a read-only base.
  W->TableModifyClick(tcDeleteTable);
  EXPECT_NE(Table(), nullptr);
  // No editor: the commands are off.
  W->EditorCommands()->ReadOnlyMode = [] { return false; };
  W->EditorCommands()->EnableEditor(false);
  for (const char* name : tableItems) EXPECT_FALSE(W->Action(name)->isEnabled()) << name;
}

TEST_F(MainTablesTest, TheDialogsTakeTheirTextsInTheLanguage) {
  W->InsTable()->SetTexts();
  EXPECT_EQ(W->InsTable()->windowTitle(), "Insert Table");
  EXPECT_EQ(In<QComboBox>(*W->InsTable(), "ComboBox1")->itemText(1), "pixels");
  // Selects the second entry before the language changes, because giving a combo box its entries
  // anew could otherwise lose the selection.
  In<QComboBox>(*W->InsTable(), "ComboBox1")->setCurrentIndex(1);
  W->Languages().UILanguage = LangRussian;
  W->InsTable()->SetTexts();
  W->SplitCells()->SetTexts();
  EXPECT_EQ(W->InsTable()->windowTitle(), "Вставка таблицы");
  EXPECT_EQ(In<QComboBox>(*W->InsTable(), "ComboBox1")->itemText(1), "точек");
  EXPECT_EQ(In<QComboBox>(*W->InsTable(), "ComboBox1")->currentIndex(), 1);  // the entry is kept
  EXPECT_EQ(W->SplitCells()->windowTitle(), "Разбиение ячеек");
  EXPECT_EQ(In<QCheckBox>(*W->SplitCells(), "CheckBox1")->text(), "Объединить перед разбиением");
}

// The first table of the note (commands build a table again, so earlier
// pointers go stale).
QTextTable* First(TVornQuillbox& W) {
  const auto frames = W.Editor()->document()->rootFrame()->childFrames();
  return frames.isEmpty() ? nullptr : qobject_cast<QTextTable*>(frames[0]);
}

// A table of Rows x Cols at the caret with "r,c" in each cell.
QTextTable* Filled(TVornQuillbox& W, int Rows, int Cols) {
  EXPECT_TRUE(W.TableCommands()->InsertTable(Rows, Cols, 0));
  QTextTable* t = W.Editor()->textCursor().currentTable();
  for (int r = 0; r < Rows; ++r)
    for (int c = 0; c < Cols; ++c) t->cellAt(r, c).firstCursorPosition().insertText(QString("%1,%2").arg(r).arg(c));
  W.Editor()->setTextCursor(t->cellAt(0, 0).firstCursorPosition());
  W.EditorCommands()->UpdateEditorUI();
  return t;
}

TEST_F(MainTablesTest, TablePropertiesShowTheTableAndApplyTheChoiceAsOneUndoStep) {
  QTextTable* t = Filled(*W, 3, 2);
  // Selects rows 1 and 2 across both columns, four cells in all. Row 0 stays outside, so cell
  // settings can be told apart from table settings in the result.
  QTextCursor sel = t->cellAt(1, 0).firstCursorPosition();
  sel.setPosition(t->cellAt(2, 1).lastCursorPosition().position(), QTextCursor::KeepAnchor);
  W->Editor()->setTextCursor(sel);
  // Drops the steps made by filling the table, so that a single undo below must empty the stack.
  W->Editor()->document()->clearUndoRedoStacks();
  TTablePropsDlg* d = W->TableProps();
  int shown = 0;
  W->OnExecTableDialog = [&](QDialog& Dialog) {
    ++shown;
    EXPECT_EQ(&Dialog, d);
    // Filled from the table: automatic width, the flat look of new tables.
    EXPECT_TRUE(In<QRadioButton>(Dialog, "WidthAuto")->isChecked());
    EXPECT_FALSE(In<QSpinBox>(Dialog, "WidthValue")->isEnabled());
    EXPECT_EQ(In<QSpinBox>(Dialog, "BorderWidth")->value(), 1);
    EXPECT_EQ(In<QSpinBox>(Dialog, "CellPadding")->value(), 1);
    // The heading rows can be no more than the table's own three rows.
    EXPECT_EQ(In<QSpinBox>(Dialog, "HeadingRows")->maximum(), 3);
    EXPECT_EQ(In<TColorButton>(Dialog, "BorderColor")->Color(), clWindowText);
    EXPECT_EQ(In<QCheckBox>(Dialog, "TopSide")->checkState(), Qt::Checked);
    In<QRadioButton>(Dialog, "WidthCustom")->setChecked(true);
    In<QSpinBox>(Dialog, "WidthValue")->setValue(80);
    In<QComboBox>(Dialog, "WidthUnit")->setCurrentIndex(0);
    In<QSpinBox>(Dialog, "BorderWidth")->setValue(2);
    In<QSpinBox>(Dialog, "CellSpacing")->setValue(3);
    In<QSpinBox>(Dialog, "HeadingRows")->setValue(1);
    // The colour dialog starts from the drawn system colour; cancelled, the
    // colour stays.
    auto* border = In<TColorButton>(Dialog, "BorderColor");
    // Starts at a value that differs from the expected colour number, so the check below also
    // fails if the colour dialog was never asked for.
    int32_t started = -2;
    // Stands in for the modal colour dialog; returning -1 means cancelled.
    border->ChooseColor = [&](int32_t Start) {
      started = Start;
      return -1;
    };
    border->MoreItem()->trigger();
    EXPECT_EQ(started, ColorNumber(ResolveColor(clWindowText, border->palette())));
    EXPECT_EQ(border->Color(), clWindowText);
    EXPECT_FALSE(border->Chosen());
    // "None" from the border colour's menu: the raised frame.
    border->NoneItem()->trigger();
    // A colour from the colour dialog for the selected cells.
    auto* cellColor = In<TColorButton>(Dialog, "CellColor");
    cellColor->ChooseColor = [](int32_t) { return 0x00FFFF; };
    cellColor->MoreItem()->trigger();
    In<QComboBox>(Dialog, "VAlign")->setCurrentIndex(static_cast<int>(TCellVAlign::Middle));
    In<QCheckBox>(Dialog, "RightSide")->setCheckState(Qt::Unchecked);
    return static_cast<int>(QDialog::Accepted);
  };
  ASSERT_TRUE(W->Action("TBXItem130")->isEnabled());
  W->Action("TBXItem130")->trigger();
  EXPECT_EQ(shown, 1);
  const TNoteDocument doc = W->Editor()->SaveDocument(false);
  // The table is the second block of the saved note. std::get throws if that block holds something
  // else.
  const TNoteTable& out = std::get<TNoteTable>(doc.Blocks[1].Value);
  // Unit entry 0 is percent, so the 80 entered is stored as -80.
  EXPECT_EQ(out.BestWidth, -80);
  EXPECT_EQ(out.BorderWidth, 2);
  EXPECT_EQ(out.BorderColor, clNone);
  EXPECT_EQ(out.CellSpacing, 3);
  EXPECT_EQ(out.HeadingRows, 1);
  for (const TNoteCell& c : out.Cells) {
    // The colour, the alignment and the missing right border belong to the selected rows 1 and 2
    // only; row 0 must keep its defaults.
    const bool selected = c.Row >= 1;
    EXPECT_EQ(c.BackColor, selected ? 0x00FFFF : clNone) << c.Row << c.Col;
    EXPECT_EQ(c.VAlign, selected ? TCellVAlign::Middle : TCellVAlign::Default) << c.Row << c.Col;
    EXPECT_EQ(c.Borders, selected ? cbAll & ~cbRight : cbAll) << c.Row << c.Col;
  }
  // One undo takes back the table's and the cells' changes together: the width is automatic again
  // and no further step is left.
  W->Editor()->document()->undo();
  EXPECT_FALSE(W->Editor()->document()->isUndoAvailable());
  EXPECT_EQ(WidthCodeOf(First(*W)->format().width()), 0);
  // Opened again over cells that now differ and confirmed untouched: the
  // differing values show none, and nothing changes.
  W->Editor()->document()->redo();
  // The selection now takes in row 0 as well, which mixes default and changed cells. The table is
  // looked up through First because the commands before may have rebuilt it.
  QTextCursor all = First(*W)->cellAt(0, 0).firstCursorPosition();
  all.setPosition(First(*W)->cellAt(2, 1).lastCursorPosition().position(), QTextCursor::KeepAnchor);
  W->Editor()->setTextCursor(all);
  W->Editor()->document()->clearUndoRedoStacks();
  W->OnExecTableDialog = [&](QDialog& Dialog) {
    EXPECT_EQ(In<QComboBox>(Dialog, "VAlign")->currentIndex(), -1);
    EXPECT_EQ(In<QCheckBox>(Dialog, "RightSide")->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(In<TColorButton>(Dialog, "CellColor")->Color().has_value());
    return static_cast<int>(QDialog::Accepted);
  };
  W->Action("TBXItem130")->trigger();
  // An empty undo stack proves more than equal values would: confirming the untouched dialog must
  // not even record a step.
  EXPECT_FALSE(W->Editor()->document()->isUndoAvailable());
  // Cancel changes nothing.
  W->OnExecTableDialog = [&](QDialog& Dialog) {
    In<QSpinBox>(Dialog, "BorderWidth")->setValue(7);
    return static_cast<int>(QDialog::Rejected);
  };
  W->Action("TBXItem130")->trigger();
  EXPECT_FALSE(W->Editor()->document()->isUndoAvailable());
}

TEST_F(MainTablesTest, SortOffersTheColumnsByHeadingAndSortsTheBody) {
  QTextTable* t = Filled(*W, 4, 2);
  QTextTableFormat f = t->format();
  // The first row becomes a heading row: its text names the columns in the dialog and it takes no
  // part in the sort.
  f.setHeaderRowCount(1);
  t->setFormat(f);
  // The caret's column is the one the dialog offers, so placing it in the second column gives
  // index 1.
  W->Editor()->setTextCursor(t->cellAt(2, 1).firstCursorPosition());
  W->EditorCommands()->UpdateEditorUI();
  ASSERT_TRUE(W->Action("SortTableItem")->isEnabled());
  W->OnExecTableDialog = [&](QDialog& Dialog) {
    EXPECT_EQ(&Dialog, W->SortTable());
    auto* columns = In<QComboBox>(Dialog, "ComboBox1");
    EXPECT_EQ(columns->count(), 2);
    // An entry is the column's number, counted from one, followed by its heading text, here that
    // of cell 0,0.
    EXPECT_EQ(columns->itemText(0), "Column 1 - 0,0");
    EXPECT_EQ(columns->currentIndex(), 1);  // the caret's column
    EXPECT_TRUE(In<QRadioButton>(Dialog, "RadioButton1")->isChecked());
    In<QRadioButton>(Dialog, "RadioButton2")->setChecked(true);  // descending
    return static_cast<int>(QDialog::Accepted);
  };
  W->Action("SortTableItem")->trigger();
  // Reads the first column although the second was sorted by, which shows that rows move whole.
  // The body's keys 1,1, 2,1 and 3,1 become 3,1, 2,1 and 1,1 in descending order, while the
  // heading 0,0 stays on top.
  QStringList first;
  for (int r = 0; r < 4; ++r) {
    QTextTableCell cell = First(*W)->cellAt(r, 0);
    QTextCursor c = cell.firstCursorPosition();
    // A table cell gives no text of its own, so its content is selected from the first to the last
    // position and read from the cursor.
    c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    first << c.selectedText();
  }
  EXPECT_EQ(first, (QStringList{"0,0", "3,0", "2,0", "1,0"}));
  // The dialog keeps its order for the next sort.
  W->OnExecTableDialog = [&](QDialog& Dialog) {
    EXPECT_TRUE(In<QRadioButton>(Dialog, "RadioButton2")->isChecked());
    return static_cast<int>(QDialog::Rejected);
  };
  W->Action("SortTableItem")->trigger();
}

TEST_F(MainTablesTest, SplitTableMakesTwoTablesAtTheCaretsRow) {
  QTextTable* t = Filled(*W, 3, 2);
  // The caret's row begins the second table: row 0 stays behind alone, and rows 1 and 2 move on
  // together with the caret.
  W->Editor()->setTextCursor(t->cellAt(1, 0).firstCursorPosition());
  W->EditorCommands()->UpdateEditorUI();
  ASSERT_TRUE(W->Action("SplitTableItem")->isEnabled());
  W->Action("SplitTableItem")->trigger();
  const auto frames = W->Editor()->document()->rootFrame()->childFrames();
  ASSERT_EQ(frames.size(), 2);
  EXPECT_EQ(qobject_cast<QTextTable*>(frames[0])->rows(), 1);
  EXPECT_EQ(qobject_cast<QTextTable*>(frames[1])->rows(), 2);
  EXPECT_EQ(Table(), frames[1]);
  W->Languages().UILanguage = LangRussian;
  W->ChangeLanguage();
  EXPECT_EQ(W->Action("SplitTableItem")->text(), "Разделить &таблицу");
}

TEST_F(MainTablesTest, TheTableDialogsOfOursTakeTheirTextsInTheLanguage) {
  W->Languages().UILanguage = LangRussian;
  W->TableProps()->SetTexts();
  // With no heading texts passed, an entry is only the word for a column and its number, without
  // the dash and heading.
  W->SortTable()->Fill(2, {}, 0);
  EXPECT_EQ(W->TableProps()->windowTitle(), "Свойства таблицы");
  EXPECT_EQ(In<QCheckBox>(*W->TableProps(), "LeftSide")->text(), "Слева");
  EXPECT_EQ(W->SortTable()->windowTitle(), "Сортировка");
  EXPECT_EQ(In<QComboBox>(*W->SortTable(), "ComboBox1")->itemText(1), "Столбец 2");
  // A language file has no texts for them: they stay English.
  W->Languages().UILanguage = LangFile;
  W->SortTable()->SetTexts();
  EXPECT_EQ(W->SortTable()->windowTitle(), "Sort");
}

TEST_F(MainTablesTest, TheTableDialogsShowLengthsInTheUnitsSettingAndOkLeavesThemAsStored) {
  Filled(*W, 2, 2);
  W->OnExecTableDialog = [&](QDialog& Dialog) {
    In<QRadioButton>(Dialog, "WidthCustom")->setChecked(true);
    In<QComboBox>(Dialog, "WidthUnit")->setCurrentIndex(1);
    // A pixel width, since unit entry 1 is chosen; these lengths are the stored values that every
    // units setting below must leave unchanged.
    In<QSpinBox>(Dialog, "WidthValue")->setValue(413);
    In<QSpinBox>(Dialog, "BorderWidth")->setValue(3);
    In<QSpinBox>(Dialog, "CellPadding")->setValue(7);
    In<QSpinBox>(Dialog, "CellSpacing")->setValue(5);
    return static_cast<int>(QDialog::Accepted);
  };
  W->Action("TBXItem130")->trigger();
  const TNoteDocument doc = W->Editor()->SaveDocument(false);
  // Kept so that each pass can put the caret back after the insert dialog's part has moved it.
  const int caret = W->Editor()->textCursor().position();
  W->Settings.TableLayout = 3;
  W->Settings.TableSize = 250;
  // Each pass switches the units, confirms both dialogs and compares with the same saved note. A
  // length that came back rounded from the unit on display would show up as a difference or as an
  // undo step.
  for (int32_t units = 0; units <= 5; ++units) {
    W->ChangeUnits(units);
    W->Editor()->setTextCursor(First(*W)->cellAt(0, 0).firstCursorPosition());
    W->Editor()->document()->clearUndoRedoStacks();
    W->OnExecTableDialog = [&](QDialog& Dialog) {
      // The second unit entry is named after the length unit in use, not always pixels.
      EXPECT_EQ(In<QComboBox>(Dialog, "WidthUnit")->itemText(1),
                LengthUnitName(W->Languages(), MeasureUnitOf(units)));
      test::TakeEveryLength(Dialog, MeasureUnitOf(units));
      return static_cast<int>(QDialog::Accepted);
    };
    W->Action("TBXItem130")->trigger();
    EXPECT_EQ(W->Editor()->SaveDocument(false), doc) << units;
    EXPECT_FALSE(W->Editor()->document()->isUndoAvailable()) << units;
    // The insert dialog gives back the remembered width as it was.
    W->Editor()->moveCursor(QTextCursor::End);
    // Replaces the hook for the other dialog. It remembers its values, so a width changed by
    // conversion would reach the settings and carry over into later passes.
    W->OnExecTableDialog = [&](QDialog& Dialog) {
      test::TakeEveryLength(Dialog, MeasureUnitOf(units));
      In<QCheckBox>(Dialog, "CheckBox1")->setChecked(true);
      return static_cast<int>(QDialog::Accepted);
    };
    W->Action("TBXItem106")->trigger();
    EXPECT_EQ(WidthCodeOf(W->Editor()->textCursor().currentTable()->format().width()), 250) << units;
    EXPECT_EQ(W->Settings.TableSize, 250) << units;
    // Takes the inserted table out again, so that the next pass starts from the same note.
    W->Editor()->undo();
    EXPECT_EQ(W->Editor()->SaveDocument(false), doc) << units;
    W->Editor()->SetCaretPosition(caret);
  }
}

// The table dialogs of ours as a person sees them, under a real X server
// (TableProps.png with each page, SortTable.png).
using X11MainTables = MainTablesTest;

// The alias gives this test a suite name of its own while it keeps the fixture, so it can be
// picked by a test filter.
TEST_F(X11MainTables, TablePropertiesAndSortShowWholeOnTheScreen) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (run under xvfb-run)";
  W->setGeometry(40, 40, 900, 640);
  W->show();
  Filled(*W, 3, 3);
  // Shows the dialog from within the hook, gives it time to paint and saves an image of the whole
  // screen to the working folder. The frame geometry is checked, so the title bar and borders must
  // fit on the screen as well. It is hidden again before the hook goes on.
  auto look = [&](QDialog& Dialog, const QString& File) {
    Dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
    QTest::qWait(200);
    W->screen()->grabWindow(0).toImage().save(File);
    EXPECT_TRUE(W->screen()->geometry().contains(Dialog.frameGeometry())) << File.toStdString();
    Dialog.hide();
  };
  W->OnExecTableDialog = [&](QDialog& Dialog) {
    auto* pages = In<QTabWidget>(Dialog, "PageControl1");
    look(Dialog, "TableProps.png");
    // The first page has been captured as the dialog opened; the second needs its own image
    // because a tab widget shows one page at a time.
    pages->setCurrentIndex(1);
    look(Dialog, "TableCells.png");
    return static_cast<int>(QDialog::Rejected);
  };
  W->Action("TBXItem130")->trigger();
  W->OnExecTableDialog = [&](QDialog& Dialog) {
    look(Dialog, "SortTable.png");
    return static_cast<int>(QDialog::Rejected);
  };
  W->Action("SortTableItem")->trigger();
}

}  // namespace
}  // namespace qbx
