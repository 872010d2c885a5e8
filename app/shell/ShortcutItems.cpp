// ShortcutItems: the exclusions of the shortcut list and the walk that
// gathers the offered items.
#include "app/shell/ShortcutItems.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QWidgetAction>

#include <algorithm>
#include <cstring>
#include <set>

#include "app/shell/BaseFigures.h"

namespace qbx {
namespace {

// Items never offered, by name: the Database submenu's information items
// (under the names of both menus that show them), the table-size grid and
// the colour menu's special items.
constexpr const char* kExcluded[] = {"SpTBXItem16",  "SpTBXItem17",  "SpTBXItem18",     "SpTBXItem19",
                                     "SpTBXItem21",  "SpTBXItem133", "SpTBXItem139",    "SpTBXItem153",
                                     "InsertTableItem1", "TBXItem19", "ColorPalette1", "ColorPalette2",
                                     "TBXColorItem1", "BackgroundItem1"};

// Submenus whose items are never offered: Recent, Export and Password.
constexpr const char* kExcludedParents[] = {"RecentMenu", "SpTBXSubmenuItem7", "ExportMenu", "TBXItem79",
                                            "InsPasswordItem", "InsPasswordItemPopup"};

bool Named(const QObject& O, const char* const* Begin, const char* const* End) {
  const QByteArray name = O.objectName().toUtf8();
  return std::any_of(Begin, End, [&](const char* n) { return name == n; });
}

// Whether a submenu that Item sits in is one whose items are left out.
bool InExcludedMenu(const QAction& Item) {
  for (QObject* o : Item.associatedObjects()) {
    auto* menu = qobject_cast<QMenu*>(o);
    if (!menu) continue;
    if (Named(*menu, std::begin(kExcludedParents), std::end(kExcludedParents))) return true;
    if (Named(*menu->menuAction(), std::begin(kExcludedParents), std::end(kExcludedParents))) return true;
    // The drop-down of an item named in the list.
    for (QObject* owner : menu->menuAction()->associatedObjects())
      if (owner->objectName() == "InsPasswordItem") return true;
  }
  return false;
}

void Walk(const QMenu& Menu, std::vector<QAction*>& Out, std::set<QAction*>& Seen) {
  for (QAction* a : Menu.actions()) {
    if (a->menu()) Walk(*a->menu(), Out, Seen);
    else if (ShortcutItemAccepted(*a) && Seen.insert(a).second) Out.push_back(a);
  }
}

}  // namespace

bool ShortcutItemAccepted(const QAction& Item) {
  if (Item.isSeparator() || Item.objectName().isEmpty() || Item.menu()) return false;
  if (qobject_cast<const QWidgetAction*>(&Item)) return false;
  if (Named(Item, std::begin(kExcluded), std::end(kExcluded))) return false;
  if (Named(Item, std::begin(kBaseFigureItems), std::end(kBaseFigureItems))) return false;
  return !InExcludedMenu(Item);
}

std::vector<QAction*> CustomizerGetShortcutsList(const QMainWindow& Window) {
  std::vector<QAction*> items;
  std::set<QAction*> seen;
  if (QMenuBar* bar = Window.menuBar())
    for (QAction* a : bar->actions())
      if (a->menu()) Walk(*a->menu(), items, seen);
  for (QToolBar* bar : Window.findChildren<QToolBar*>())
    for (QAction* a : bar->actions())
      if (ShortcutItemAccepted(*a) && seen.insert(a).second) items.push_back(a);
  return items;
}

}  // namespace qbx
