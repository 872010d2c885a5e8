// NoteTreeCommands: what the tree's keys do and which of the tree's menu
// items are enabled, from the tree's state.
#pragma once

#include <Qt>

namespace qbx {

enum class TTreeKeyAction { None, FocusEditor, Collapse, Expand, MoveUp, MoveDown, AddNode, AddChild, DeleteNode,
                            NodeProperties };

struct TTreeKey {
  TTreeKeyAction Action = TTreeKeyAction::None;
  bool Consumed = false;  // the tree control does not act on the key itself
};

// Tree1KeyDown: Ctrl+Tab gives the editor the focus; the other keys act only
// with the setting "InsDelEnter" on and the base writable, and are then
// consumed.
TTreeKey TreeKeyAction(int Key, Qt::KeyboardModifiers Modifiers, bool InsDelEnter, bool ReadOnlyMode);

// The state of the tree: whether an item is focused and whether it is the
// top item, read-only mode, whether the tree is enabled.
struct TTreeFocus {
  bool Focused = false;
  bool TopFocused = false;
  bool ReadOnlyMode = false;
  bool TreeEnabled = true;
};

// TreePopupMenuPopup: the tree's popup menu.
struct TTreePopupState {
  bool DatabaseVisible = false;
  bool NoteCommands = false;  // Move Down, Move Up, Add, Properties, Delete, Rename
  bool SaveAsVisible = false;
  bool AddChild = false;
  bool ExpandCollapse = false;
  bool operator==(const TTreePopupState&) const = default;
};
TTreePopupState TreePopupState(const TTreeFocus& Focus);

// TBXSubmenuItem8Popup: the Tree menu. Change false: read-only mode, the
// items keep their state.
struct TTreeMenuState {
  bool Change = false;
  bool NoteCommands = false;  // Delete node, Move down, Move up, Node properties, Add node
  bool AddChild = false;
  bool operator==(const TTreeMenuState&) const = default;
};
TTreeMenuState TreeMenuState(const TTreeFocus& Focus);

}  // namespace qbx
