// ShortcutItems: the items of the main window whose keyboard shortcut the
// customizer offers to change: every named item of the menus and toolbars
// except the base's information items of the Database submenu, the table
// size grid, the colour menu's palette, Auto, More Colors and Background
// items, the items of the Recent, Export and Password submenus, the items
// that open a submenu, and the items a submenu makes while it opens (they
// have no name and do not last).
#pragma once

#include <vector>

class QAction;
class QMainWindow;

namespace qbx {

// Whether Item is offered (CustomizerGetShortcutsList's Accept).
bool ShortcutItemAccepted(const QAction& Item);

// The offered items in menu order (menus depth first, then the toolbars'
// own buttons), each once.
std::vector<QAction*> CustomizerGetShortcutsList(const QMainWindow& Window);

}  // namespace qbx
