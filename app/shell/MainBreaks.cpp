// MainBreaks: the main window's horizontal line (Insert menu, Insert toolbar,
// Ctrl+-) and its Insert Page Break (Ctrl+Enter) and Remove Page Break items.
#include <QAction>
#include <QKeySequence>
#include <QStyle>
#include <QToolBar>

#include "app/editing/BreakCommands.h"
#include "app/editing/EditorCommands.h"
#include "app/editing/EditorFormatting.h"
#include "app/editing/NoteEditor.h"
#include "app/shell/Main.h"

namespace qbx {

// Connects the line and page break commands to their click handlers and returns the four actions,
// so the caller can treat them as one group. The menu item and the toolbar button for the line are
// separate actions that share one handler.
std::vector<QAction*> TVornQuillbox::BuildBreakCommands() {
  QAction* line = Action("InsHorizontalLineItem");
  line->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
  connect(line, &QAction::triggered, this, &TVornQuillbox::InsHorizontalLineItemClick);
  auto* lineButton = new QAction(style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton),
                                 "Insert Horizontal Line", this);
  lineButton->setObjectName("InsHorizontalLineItem1");
  lineButton->setEnabled(false);
  connect(lineButton, &QAction::triggered, this, &TVornQuillbox::InsHorizontalLineItemClick);
  // Without this toolbar the button is still owned by the window and returned, but is shown on no
  // bar.
  if (auto* bar = findChild<QToolBar*>("Toolbar7")) bar->addAction(lineButton);
  QAction* pageBreak = Action("InsPageBreakItem");
  // Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter, so both are bound.
  pageBreak->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
  connect(pageBreak, &QAction::triggered, this, &TVornQuillbox::InsPageBreakItemClick);
  QAction* removeBreak = Action("RemovePageBreakItem");
  connect(removeBreak, &QAction::triggered, this, &TVornQuillbox::RemovePageBreakItemClick);
  return {line, lineButton, pageBreak, removeBreak};
}

void TVornQuillbox::InsHorizontalLineItemClick() {
  // Qt's read-only flag stops typing but not edits made through code, so each handler checks it
  // before it changes the note.
  if (!FEditor->NoteShown() || FEditor->isReadOnly()) return;
  // The flag is raised for the insertion alone and is down again before CaretMove runs.
  FFormatControls->UpdatingControls = true;
  InsertHorizontalLine(*FEditor);
  FFormatControls->UpdatingControls = false;
  FEditorCommands->CaretMove();
}

void TVornQuillbox::InsPageBreakItemClick() {
  if (!FEditor->NoteShown() || FEditor->isReadOnly()) return;
  InsertPageBreak(*FEditor);
  FEditorCommands->CaretMove();
}

void TVornQuillbox::RemovePageBreakItemClick() {
  if (!FEditor->NoteShown() || FEditor->isReadOnly()) return;
  RemovePageBreak(*FEditor);
  // Runs after every call that passes the check above, whatever RemovePageBreak did.
  FEditorCommands->CaretMove();
}

}  // namespace qbx
