// NoteTreeCommands: the key table and the menus' enabling.
#include "app/notebase/NoteTreeCommands.h"

namespace qbx {

// Maps a key press to a tree action, and the tree's focus and mode to menu flags, without touching
// a widget or keeping state. Ctrl+Tab is decided before the setting and read-only mode are looked
// at. A key that matches nothing comes back unconsumed, so the tree control handles it.
TTreeKey TreeKeyAction(int Key, Qt::KeyboardModifiers Modifiers, bool InsDelEnter, bool ReadOnlyMode) {
  bool ctrl = Modifiers & Qt::ControlModifier;
  if (ctrl && Key == Qt::Key_Tab) return {TTreeKeyAction::FocusEditor, true};
  if (!InsDelEnter || ReadOnlyMode) return {};
  // A Ctrl key not listed here goes on to the second switch, so Ctrl+Delete still gives
  // DeleteNode.
  if (ctrl) {
    switch (Key) {
      case Qt::Key_Left: return {TTreeKeyAction::Collapse, true};
      case Qt::Key_Right: return {TTreeKeyAction::Expand, true};
      case Qt::Key_Up: return {TTreeKeyAction::MoveUp, true};
      case Qt::Key_Down: return {TTreeKeyAction::MoveDown, true};
      default: break;
    }
  }
  switch (Key) {
    case Qt::Key_Insert:
      return {(Modifiers & Qt::AltModifier) ? TTreeKeyAction::AddChild : TTreeKeyAction::AddNode, true};
    case Qt::Key_Delete: return {TTreeKeyAction::DeleteNode, true};
    case Qt::Key_Return:
    case Qt::Key_Enter: return {TTreeKeyAction::NodeProperties, true};
    default: return {};
  }
}

TTreePopupState TreePopupState(const TTreeFocus& Focus) {
  TTreePopupState s;
  s.DatabaseVisible = Focus.Focused && Focus.TopFocused;
  bool onNote = Focus.Focused && !Focus.TopFocused && !Focus.ReadOnlyMode;
  s.NoteCommands = onNote;
  s.SaveAsVisible = onNote;
  // The top item can take a child though it is no note, so onNote alone would be too narrow.
  s.AddChild = onNote || (Focus.Focused && Focus.TopFocused && !Focus.ReadOnlyMode);
  s.ExpandCollapse = Focus.Focused && Focus.TreeEnabled;
  return s;
}

TTreeMenuState TreeMenuState(const TTreeFocus& Focus) {
  TTreeMenuState s;
  if (Focus.ReadOnlyMode) return s;
  s.Change = true;
  // Unlike in the popup menu, a disabled tree turns the note commands off.
  s.NoteCommands = Focus.Focused && !Focus.TopFocused && Focus.TreeEnabled;
  s.AddChild = s.NoteCommands || (Focus.TreeEnabled && Focus.Focused && Focus.TopFocused);
  return s;
}

}  // namespace qbx
