// MainTables: the main window's table commands: the Table menu with its
// Select, Align Cell Content and Cell Borders submenus, the Table cells and
// Table Borders toolbars, the Insert toolbar's table button with its size
// grid, the Insert Table and Split Cells dialogs, and the table properties,
// sort and split-table commands.
#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QTextTable>
#include <QToolBar>
#include <QToolButton>

#include "app/editing/EditorCommands.h"
#include "app/editing/EditorFormatting.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/TableCommands.h"
#include "app/shell/InsTableForm.h"
#include "app/shell/ColorsForm.h"
#include "app/shell/Main.h"
#include "app/shell/SortTableForm.h"
#include "app/shell/SplitCellForm.h"
#include "app/shell/TablePropsForm.h"
#include "app/shell/TableSizeForm.h"

namespace qbx {

namespace {

// The table commands of the menu by name and Tag (the toolbar's twins after).
struct TTableItem {
  const char* Name;
  const char* Caption;
  // The command code given to ModifyTable; also stored as the action's data, where the toolbar
  // twins find it.
  int32_t Tag;
};
// The order of the entries is their order in the menu.
constexpr TTableItem kInsertItems[] = {
    {"TBXItem107", "Insert Column &Left", tcInsertColLeft},
    {"TBXItem108", "Insert Column &Right", tcInsertColRight},
    {"TBXItem109", "Insert Row &Above", tcInsertRowAbove},
    {"TBXItem110", "Insert Row &Below", tcInsertRowBelow},
    {"TableReplicateItem", "Replicate Rows", tcReplicateRows},
};
constexpr TTableItem kDeleteItems[] = {
    {"TBXItem112", "Delete &Columns", tcDeleteCols},
    {"TBXItem111", "Delete R&ows", tcDeleteRows},
    {"TBXItem113", "&Delete Table", tcDeleteTable},
};
constexpr TTableItem kSelectItems[] = {
    {"TBXItem117", "Select &Table", tcSelectTable},
    {"TBXItem116", "Select Col&umns", tcSelectCols},
    {"TBXItem115", "Select Ro&ws", tcSelectRows},
    {"TBXItem114", "Select C&ell", tcSelectCell},
};
// The Table cells toolbar's buttons and the menu item each repeats.
constexpr std::pair<const char*, const char*> kCellButtons[] = {
    {"TBXItem51", "TBXItem107"}, {"TBXItem50", "TBXItem108"}, {"TBXItem49", "TBXItem109"},
    {"TBXItem48", "TBXItem110"}, {"TBXItem53", "TBXItem112"}, {"TBXItem52", "TBXItem111"},
    {"TBXItem54", "TBXItem113"}, {"TBXItem55", "TBXItem129"}, {"TBXItem56", "TBXItem128"},
};
// These items carry no Tag: they call SetCellVAlign directly instead of going through ModifyTable.
struct TAlignItem {
  const char* Name;
  const char* Caption;
  TCellVAlign Align;
};
constexpr TAlignItem kAlignItems[] = {
    {"TBXItem121", "Align Cell To The &Top", TCellVAlign::Top},
    {"TBXItem120", "Align Cell To The &Middle", TCellVAlign::Middle},
    {"TBXItem119", "Align Cell To The &Bottom", TCellVAlign::Bottom},
    {"TBXItem118", "&Default Cell Vertical Alignment", TCellVAlign::Default},
};
// The Cell Borders items, their Table Borders buttons and the sides they
// set (No and All Borders) or switch.
struct TBorderItem {
  const char* Name;
  // The object name of the toolbar button made for this item in BuildTableCommands.
  const char* Button;
  const char* Caption;
  // A mask of the cb... sides; 0 stands for no side.
  uint8_t Sides;
  // True switches the given side, false sets exactly the given sides.
  bool Toggle;
};
// Each entry becomes one SetCellBorders call: No Borders gives (0, false), Top Border gives
// (cbTop, true).
constexpr TBorderItem kBorderItems[] = {
    {"TBXItem122", "TBXItem27", "&No Borders", 0, false},
    {"TBXItem123", "TBXItem28", "&All Borders", cbAll, false},
    {"TBXItem124", "TBXItem29", "&Bottom Border", cbBottom, true},
    {"TBXItem125", "TBXItem30", "&Top Border", cbTop, true},
    {"TBXItem126", "TBXItem31", "&Right Border", cbRight, true},
    {"TBXItem127", "TBXItem32", "&Left Border", cbLeft, true},
};

// The table button's picture: a small grid with the drop-down triangle.
QIcon TableButtonIcon(const QPalette& Palette) {
  QPixmap pm(22, 16);
  // A new pixmap has undefined content, so it is cleared before drawing.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(Palette.color(QPalette::WindowText));
  // With a one-pixel pen the frame reaches from x 1 to 14 and from y 2 to 13, one more than its
  // width and height. The lines below end on these edges and divide it into three rows and two
  // columns.
  p.drawRect(1, 2, 13, 11);
  p.drawLine(1, 6, 14, 6);
  p.drawLine(1, 9, 14, 9);
  p.drawLine(7, 2, 7, 13);
  p.setBrush(Palette.color(QPalette::WindowText));
  // The triangle points down, from a base at y 7 to its tip at (18, 9), and fills the strip to the
  // right of the grid.
  const QPoint arrow[] = {QPoint(16, 7), QPoint(20, 7), QPoint(18, 9)};
  p.drawPolygon(arrow, 3);
  return QIcon(pm);
}

}  // namespace

// Only makes the items, with their names, data and shortcuts. BuildTableCommands finds them by
// name and connects them, so this must run first.
void TVornQuillbox::BuildTableMenu(QMenu& Table) {
  AddItem(&Table, "TBXItem106", "&Insert Table...", false);
  Table.addSeparator();
  // The Tag is kept as the action's data so that a toolbar button repeating the item can run the
  // same command.
  for (const TTableItem& i : kInsertItems) AddItem(&Table, i.Name, i.Caption, false)->setData(i.Tag);
  Action("TBXItem109")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
  Action("TBXItem110")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
  Table.addSeparator();
  for (const TTableItem& i : kDeleteItems) AddItem(&Table, i.Name, i.Caption, false)->setData(i.Tag);
  Table.addSeparator();
  AddItem(&Table, "TBXItem129", "&Merge Cells", false)->setData(tcMergeCells);
  // Has no data on purpose: the Table cells toolbar tells by this that its button must open the
  // dialog.
  AddItem(&Table, "TBXItem128", "&Split Cells...", false);
  AddItem(&Table, "SplitTableItem", "Split &Table", false);
  QMenu* select = Table.addMenu("Select");
  select->setObjectName("TBXSubmenuItem17");
  for (const TTableItem& i : kSelectItems) AddItem(select, i.Name, i.Caption, false)->setData(i.Tag);
  // Alt+Clear is the keypad's 5 without Num Lock.
  Action("TBXItem117")->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Clear));
  QMenu* align = Table.addMenu("Align Cell Content");
  align->setObjectName("TBXSubmenuItem18");
  for (const TAlignItem& i : kAlignItems) AddItem(align, i.Name, i.Caption, false);
  QMenu* borders = Table.addMenu("Cell Borders");
  borders->setObjectName("TBXSubmenuItem19");
  for (const TBorderItem& i : kBorderItems) AddItem(borders, i.Name, i.Caption, false);
  Table.addSeparator();
  AddItem(&Table, "SortTableItem", "Sort...", false);
  AddItem(&Table, "TBXItem130", "Table &Properties...", false);
}

// Connects the table items, adds the toolbar buttons that repeat them and sorts the actions into
// the lists of A. An action left out of these lists would not be handled with its group, so a new
// command needs an entry in one of them.
void TVornQuillbox::BuildTableCommands(TEditorActions& A) {
  FTableCommands = std::make_unique<TTableCommands>(*FEditor);
  TTableCommands& t = *FTableCommands;
  // Also asked by the properties and sort handlers before they open a dialog. FEditorCommands may
  // still be null, so it is tested at each call.
  t.CanChange = [this] {
    return FEditor->NoteShown() && !FEditor->isReadOnly() && !(FEditorCommands && FEditorCommands->ReadOnlyMode());
  };
  t.SetUpdatingControls = [this](bool On) { FFormatControls->UpdatingControls = On; };
  t.AfterChange = [this] {
    if (FEditorCommands) {
      FEditorCommands->UpdateEditorUI();
      FEditorCommands->CaretMove();
    }
  };
  FInsTable = new TInsTable(FLanguages, this);
  FSplitCells = new TSplitCells(FLanguages, this);

  // The menu's commands and the toolbars' twins.
  auto command = [&](QAction* Item, int32_t Tag) {
    connect(Item, &QAction::triggered, this, [this, Tag] { TableModifyClick(Tag); });
  };
  // Takes any of the three arrays, whose lengths differ, and puts each item in A.TableCommands.
  auto commands = [&](const auto& Items) {
    for (const TTableItem& i : Items) {
      command(Action(i.Name), i.Tag);
      A.TableCommands.push_back(Action(i.Name));
    }
  };
  commands(kInsertItems);
  commands(kDeleteItems);
  commands(kSelectItems);
  // Merge and split are connected apart from the arrays because their actions go into lists of
  // their own.
  command(Action("TBXItem129"), tcMergeCells);
  A.MergeCells.push_back(Action("TBXItem129"));
  connect(Action("TBXItem128"), &QAction::triggered, this, &TVornQuillbox::TBXItem56Click);
  A.SplitCells.push_back(Action("TBXItem128"));
  FTableProps = new TTablePropsDlg(FLanguages, this);
  // A new dialog is made for each choice, so it starts from the palette as it is in the settings
  // at that moment.
  FTableProps->SetChooseColor([this](int32_t Start) {
    TColorsDlg dialog(Settings.Palette, FLanguages, this);
    return dialog.Run(Start);
  });
  FSortTable = new TSortTableDlg(FLanguages, this);
  connect(Action("TBXItem130"), &QAction::triggered, this, &TVornQuillbox::TBXItem130Click);
  connect(Action("SortTableItem"), &QAction::triggered, this, &TVornQuillbox::SortTableItemClick);
  connect(Action("SplitTableItem"), &QAction::triggered, this, &TVornQuillbox::SplitTableItemClick);
  for (const char* name : {"TBXItem130", "SortTableItem", "SplitTableItem"}) A.TableCommands.push_back(Action(name));
  for (const TAlignItem& i : kAlignItems) {
    const TCellVAlign align = i.Align;
    connect(Action(i.Name), &QAction::triggered, this, [this, align] { FTableCommands->SetCellVAlign(align); });
    A.TableCommands.push_back(Action(i.Name));
  }
  // The toolbar may be missing; the menu items are connected all the same.
  QToolBar* bordersBar = findChild<QToolBar*>("Toolbar6");
  for (const TBorderItem& i : kBorderItems) {
    const uint8_t sides = i.Sides;
    const bool toggle = i.Toggle;
    // The menu item and its toolbar button share this one action, so both treat a side alike.
    auto run = [this, sides, toggle] { FTableCommands->SetCellBorders(sides, toggle); };
    connect(Action(i.Name), &QAction::triggered, this, run);
    A.TableCommands.push_back(Action(i.Name));
    if (bordersBar) {
      // The button's label drops the menu's access key mark: "&Top Border" becomes "Top Border".
      // text() returns a copy, so the menu keeps its own.
      QAction* b = bordersBar->addAction(Action(i.Name)->text().remove('&'));
      b->setObjectName(i.Button);
      b->setEnabled(false);
      connect(b, &QAction::triggered, this, run);
      A.TableCommands.push_back(b);
    }
  }
  if (QToolBar* cells = findChild<QToolBar*>("Toolbar9")) {
    for (auto [name, twin] : kCellButtons) {
      QAction* item = Action(twin);
      QAction* b = cells->addAction(item->text().remove('&'));
      b->setObjectName(name);
      b->setEnabled(false);
      // Among the items repeated here only TBXItem128 has no data. Its button opens the Split
      // Cells dialog; the others run their command at once.
      if (item->data().isValid()) {
        command(b, item->data().toInt());
      } else {
        connect(b, &QAction::triggered, this, &TVornQuillbox::TBXItem56Click);
      }
      // Comparing as a string_view compares the characters; two plain char pointers would compare
      // addresses. The button joins the same kind of list as its menu item.
      if (twin == std::string_view("TBXItem129"))
        A.MergeCells.push_back(b);
      else if (twin == std::string_view("TBXItem128"))
        A.SplitCells.push_back(b);
      else
        A.TableCommands.push_back(b);
    }
  }
  // Insert Table... and the table button follow the editor.
  connect(Action("TBXItem106"), &QAction::triggered, this, &TVornQuillbox::TBXItem106Click);
  // Kept out of TableCommands, since inserting a table does not need the caret to be in one.
  A.Groups.push_back(Action("TBXItem106"));
  if (QToolBar* insert = findChild<QToolBar*>("Toolbar7")) {
    QAction* b = insert->addAction(TableButtonIcon(palette()), "Insert Table");
    b->setObjectName("InsertTableItem1");
    // The mark shows that the size grid is open. A click flips it by itself, so the triggered
    // handler below sets it again: the press opens the grid and checks the button, the release
    // flips the mark, and the handler restores it while FTableSize is set.
    b->setCheckable(true);
    b->setEnabled(false);
    A.Groups.push_back(b);
    // The grid drops down on the press, so that a drag from the button goes
    // on in the grid.
    if (auto* button = qobject_cast<QToolButton*>(insert->widgetForAction(b)))
      connect(button, &QToolButton::pressed, this, &TVornQuillbox::InsertTableItem1Click);
    // The press has acted; the check mark follows the grid.
    connect(b, &QAction::triggered, this, [this, b] { b->setChecked(!FTableSize.isNull()); });
  }
}

void TVornQuillbox::TableModifyClick(int32_t Tag) {
  if (FTableCommands) FTableCommands->ModifyTable(Tag);
}

// Serves both the menu item and the toolbar button. The dialog is told first whether the cells can
// return to their original rows or columns.
void TVornQuillbox::TBXItem56Click() {
  if (!FTableCommands || !FEditorCommands) return;
  FSplitCells->Prepare(FEditorCommands->CanSplitToOrigRows(), FEditorCommands->CanSplitToOrigCols());
  // If OnExecTableDialog is set, it answers in place of the modal dialog; the other table dialogs
  // work the same way.
  const int result = OnExecTableDialog ? OnExecTableDialog(*FSplitCells) : FSplitCells->exec();
  if (result != QDialog::Accepted) return;
  // The command code carries no numbers, so the choice is stored before ModifyTable is called.
  FTableCommands->Split = FSplitCells->Choice();
  FTableCommands->ModifyTable(FSplitCells->Specified() ? tcSplitToNumbers : tcSplitToOriginal);
}

void TVornQuillbox::TBXItem130Click() {
  TTableProps props;
  // The tests run from left to right: props is read only when the table may be changed, and a
  // failed read opens no dialog.
  if (!FTableCommands || !FTableCommands->CanChange() || !FTableCommands->ReadTableProps(props)) return;
  FTableProps->Fill(props, DisplayUnit());
  const int result = OnExecTableDialog ? OnExecTableDialog(*FTableProps) : FTableProps->exec();
  if (result != QDialog::Accepted) return;
  // What applies to the table and what was changed for the cells are passed on separately, and
  // only after the dialog is accepted.
  FTableCommands->SetTableProps(FTableProps->Look(), FTableProps->CellChanges());
}

// Gathers one heading per column for the dialog, then sorts by the options chosen there. Outside a
// table, or where changes are not allowed, it does nothing.
void TVornQuillbox::SortTableItemClick() {
  if (!FTableCommands || !FTableCommands->CanChange()) return;
  // A copy of the editor's cursor, used for finding the table and the selected cells.
  const QTextCursor caret = FEditor->textCursor();
  QTextTable* table = caret.currentTable();
  if (!table) return;
  // The columns are named by the first heading row's texts, if any.
  QStringList headings;
  if (table->format().headerRowCount() > 0)
    for (int c = 0; c < table->columns(); ++c) {
      // For a merged heading cellAt gives the same cell for each column it covers.
      QTextTableCell cell = table->cellAt(0, c);
      QTextCursor text = cell.firstCursorPosition();
      // Keeping the anchor at the cell's first position selects its whole content.
      text.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
      // Only the cell's own first column gets the text. A heading over columns 1 and 2 gives its
      // text for 1 and an empty string for 2, so the list still has one entry per column.
      headings << (cell.column() == c ? text.selectedText() : QString());
    }
  // The dialog also gets the column of the selected cells, or of the caret's cell.
  FSortTable->Fill(table->columns(), headings, SelectedCells(caret, *table).Col);
  const int result = OnExecTableDialog ? OnExecTableDialog(*FSortTable) : FSortTable->exec();
  if (result != QDialog::Accepted) return;
  FTableCommands->SortRows(FSortTable->Options());
}

void TVornQuillbox::SplitTableItemClick() {
  if (FTableCommands) FTableCommands->SplitTable();
}

// The dialog starts from the remembered size and layout. The settings are written before the table
// is inserted, so an accepted choice is remembered even if no table can be made.
void TVornQuillbox::TBXItem106Click() {
  if (!FTableCommands) return;
  FInsTable->Fill(Settings.TableColumns, Settings.TableRows, Settings.TableLayout, Settings.TableSize,
                  DisplayUnit());
  const int result = OnExecTableDialog ? OnExecTableDialog(*FInsTable) : FInsTable->exec();
  if (result != QDialog::Accepted) return;
  const TInsTableChoice c = FInsTable->Choice();
  // Without this tick the choice serves for this one table and the stored values stay.
  if (c.Remember) {
    Settings.TableLayout = c.Layout;
    Settings.TableSize = c.WidthCode;
    Settings.TableColumns = c.Cols;
    Settings.TableRows = c.Rows;
  }
  // A table that cannot be made is no error to show; the interface is
  // refreshed all the same.
  if (!FTableCommands->InsertTable(c.Rows, c.Cols, c.WidthCode) && FEditorCommands) FEditorCommands->UpdateEditorUI();
}

// Runs on the press, not on the completed click, and opens the grid or closes an open one.
// FTableSize tells which: it is set only while a grid is open.
void TVornQuillbox::InsertTableItem1Click() {
  QAction* button = Action("InsertTableItem1");
  if (!button || !button->isEnabled()) return;
  if (FTableSize) {
    // Clicked while open: only unchecked.
    FTableSize->close();
    button->setChecked(false);
    return;
  }
  QToolBar* insert = findChild<QToolBar*>("Toolbar7");
  QWidget* widget = insert ? insert->widgetForAction(button) : nullptr;
  // The grid is placed by the button's rectangle in screen coordinates. If the button has no
  // widget, an empty rectangle at the window's top left corner is used.
  QRect rect = widget ? QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()) : QRect(mapToGlobal(QPoint(0, 0)), QSize());
  button->setChecked(true);
  auto* grid = new TRVTableSizeFrm(this);
  grid->Init(QString::fromStdString(FLanguages.Text(1080)), "Tahoma");
  // Runs when the grid closes, with or without a choice. The pointer is cleared first, so the next
  // press opens a new grid, and a table is inserted only if the grid was not cancelled.
  grid->OnClosed = [this, button](bool Cancelled, int Rows, int Cols) {
    FTableSize = nullptr;  // it deletes itself
    button->setChecked(false);
    // The grid offers no width, so 0 is passed where the dialog passes its WidthCode.
    if (!Cancelled && FTableCommands) FTableCommands->InsertTable(Rows, Cols, 0);
  };
  // Set before the grid pops up, so that the button's release already finds it open and keeps the
  // mark.
  FTableSize = grid;
  grid->PopupAt(rect);
}

}  // namespace qbx
