// NoteTreeEdits: the changes of the tree widget's items behind adding,
// moving and dropping notes, without the base: where a new item goes, how a
// branch moves up or down by one place in pre-order or to a drop target,
// and the position numbers and levels the items have afterwards. Every move
// keeps the moved branch whole and its items' expanded state, and selects
// nothing on its own (the widget's signals are held back meanwhile).
#pragma once

#include <cstdint>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace qbx {

// The index of Item in the list of all items (pre-order, top item 0).
int32_t ListIndex(const QTreeWidgetItem& Item);
// The item after Item in pre-order, or nullptr.
QTreeWidgetItem* NextInPreOrder(QTreeWidgetItem& Item);
// Whether Item is Branch or lies below it.
bool InBranch(const QTreeWidgetItem& Item, const QTreeWidgetItem& Branch);
// The depth of Item: 0 the top item, 1 its children ...
int32_t ItemLevel(const QTreeWidgetItem& Item);

// A new item: as a sibling, into Focused's parent right after Focused
// (that is after Focused's whole branch in pre-order); as a child, the last
// child of Focused. Returns it.
QTreeWidgetItem* InsertNewItem(QTreeWidgetItem& Focused, bool AsSibling);

// Up: Item with its branch moves to stand right before the item before it
// in pre-order, as that item's sibling. False (nothing moved) when the item
// before it is the top item.
bool MoveBranchUp(QTreeWidget& Tree, QTreeWidgetItem& Item);
// Down: with n the first item after Item's branch, the branch moves to
// stand right before the item after n in pre-order, as its sibling; when n
// is the last item, it becomes the last sibling of n. False (nothing moved)
// when no item follows the branch.
bool MoveBranchDown(QTreeWidget& Tree, QTreeWidgetItem& Item);

// Where a dropped branch goes relative to its target.
enum class TDropPlace {
  Before,     // into the target's parent, before the target
  After,      // into the target's parent, after the target
  None,       // into the target's parent, as its first child
  LastChild,  // the last child of the target (a drop with Shift)
};
// Moves Dragged with its branch as Place says. The caller has made sure
// that Target is not in Dragged's branch, and that only LastChild is asked
// of the top item.
void DropBranch(QTreeWidget& Tree, QTreeWidgetItem& Dragged, QTreeWidgetItem& Target, TDropPlace Place);

// Gives every note item its index in the list of all items as position
// number and returns the note items' levels in pre-order.
std::vector<int32_t> RenumberItems(QTreeWidget& Tree);
// The note items' levels in pre-order.
std::vector<int32_t> ItemLevels(QTreeWidget& Tree);

}  // namespace qbx
