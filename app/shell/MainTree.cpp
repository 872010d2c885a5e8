// MainTree: the main window's tree editing commands: Add node and Add
// child, Delete, Up, Down and Rename in the Tree menu, the toolbar and the
// tree's popup menu, bound to the open note base, and the Tree menu's
// enabling by the focused item.
#include <functional>
#include <initializer_list>

#include <QAction>
#include <QDockWidget>
#include <QMenu>
#include <QTreeWidget>

#include "app/notebase/NoteTreeCommands.h"
#include "app/shell/Main.h"

namespace qbx {

void TVornQuillbox::BuildTreeCommands() {
  auto bind = [this](std::initializer_list<const char*> Names, std::function<void(TNoteBaseLink&)> Command) {
    for (const char* name : Names)
      connect(Action(name), &QAction::triggered, this, [this, Command] {
        if (FNoteBase) Command(*FNoteBase);
      });
  };
  bind({"TBXItem2", "TreeAddItem"}, [](TNoteBaseLink& B) { B.AddNode(true); });
  bind({"TBXItem84", "SpTBXItem62"}, [](TNoteBaseLink& B) { B.AddNode(false); });
  bind({"TBXItemDelete", "TreeDeleteItem"}, [](TNoteBaseLink& B) { B.DeleteNode(); });
  bind({"TBXItemMoveUp", "TreeMoveUpItem"}, [](TNoteBaseLink& B) { B.MoveNodeUp(); });
  bind({"TBXItemMoveDown", "TreeMoveDownItem"}, [](TNoteBaseLink& B) { B.MoveNodeDown(); });
  bind({"SpTBXItem43"}, [](TNoteBaseLink& B) { B.RenameNode(); });
  for (const char* name : {"TBXItemNodeProps", "TreePropertiesItem"})
    connect(Action(name), &QAction::triggered, this, &TVornQuillbox::TBXItemNodePropsClick);
  if (auto* tree = findChild<QMenu*>("TBXSubmenuItem8"))
    connect(tree, &QMenu::aboutToShow, this, &TVornQuillbox::TBXSubmenuItem8Popup);
  // The toolbar shows the same items at all times: they follow the focus.
  connect(FTree1, &QTreeWidget::currentItemChanged, this, &TVornQuillbox::TBXSubmenuItem8Popup);
}

TTreeFocus TVornQuillbox::TreeFocus() const {
  TTreeFocus focus;
  QTreeWidgetItem* item = FTree1->currentItem();
  focus.Focused = item != nullptr;
  focus.TopFocused = item && !item->parent();
  focus.ReadOnlyMode = FNoteBase && FNoteBase->IsOpen() && FNoteBase->IsReadOnly();
  focus.TreeEnabled = FTree1->isEnabled();
  return focus;
}

void TVornQuillbox::TBXSubmenuItem8Popup() {
  const TTreeMenuState state = TreeMenuState(TreeFocus());
  if (!state.Change || !FNoteBase || !FNoteBase->IsOpen()) return;
  for (const char* name : {"TBXItemDelete", "TBXItemMoveDown", "TBXItemMoveUp", "TBXItem2", "TBXItemNodeProps"})
    Action(name)->setEnabled(state.NoteCommands);
  Action("TBXItem84")->setEnabled(state.AddChild);
}

}  // namespace qbx
