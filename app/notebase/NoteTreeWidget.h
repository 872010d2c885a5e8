// NoteTreeWidget: the tree of notes shown in a QTreeWidget (Tree1). Each
// item has its own caption style (font, colours, background) and carries its
// position number; the widget's items in pre-order are the list of all items.
#pragma once

#include <cstdint>

#include "app/notebase/NoteTree.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace qbx {

// The role under which an item keeps its position number.
inline constexpr int kPositionRole = 0x0100 + 1;  // Qt::UserRole + 1

// Replaces the widget's items with the tree of Model.
void FillNoteTree(QTreeWidget& Tree, const TNoteTreeModel& Model);
// Gives Item the caption style Style.
void ApplyItemStyle(QTreeWidgetItem& Item, const TNoteItemStyle& Style);
int32_t PositionOf(const QTreeWidgetItem& Item);
// The item at index I of the list of all items (pre-order, top item 0);
// nullptr beyond its end.
QTreeWidgetItem* ItemAtListIndex(QTreeWidget& Tree, int32_t I);

}  // namespace qbx
