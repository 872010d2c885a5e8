// NoteTreeEdits: moving branches among the widget's items.
#include "app/notebase/NoteTreeEdits.h"

#include <QSignalBlocker>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "app/notebase/NoteTreeWidget.h"

namespace qbx {

namespace {

// The expanded items of a branch, which the widget forgets when the branch
// is taken out of it.
std::vector<QTreeWidgetItem*> ExpandedIn(QTreeWidgetItem& Branch) {
  std::vector<QTreeWidgetItem*> expanded, pending{&Branch};
  while (!pending.empty()) {
    QTreeWidgetItem* item = pending.back();
    pending.pop_back();
    if (item->isExpanded()) expanded.push_back(item);
    for (int i = 0; i < item->childCount(); ++i) pending.push_back(item->child(i));
  }
  return expanded;
}

// Takes Item out of its parent and inserts it into Parent at Index (an
// index among Parent's children once Item is out), keeping the current
// item and the branch's expanded items.
void Reinsert(QTreeWidget& Tree, QTreeWidgetItem& Item, QTreeWidgetItem& Parent, int Index) {
  const QSignalBlocker quiet(&Tree);
  QTreeWidgetItem* current = Tree.currentItem();
  const std::vector<QTreeWidgetItem*> expanded = ExpandedIn(Item);
  QTreeWidgetItem* from = Item.parent();
  from->takeChild(from->indexOfChild(&Item));
  Parent.insertChild(Index, &Item);
  for (QTreeWidgetItem* e : expanded) e->setExpanded(true);
  if (current) Tree.setCurrentItem(current);
}

// The last item of Item's branch in pre-order.
QTreeWidgetItem& BranchEnd(QTreeWidgetItem& Item) {
  QTreeWidgetItem* last = &Item;
  while (last->childCount() > 0) last = last->child(last->childCount() - 1);
  return *last;
}

}  // namespace

int32_t ListIndex(const QTreeWidgetItem& Item) {
  QTreeWidget* tree = Item.treeWidget();
  if (!tree) return -1;
  int32_t k = 0;
  for (QTreeWidgetItemIterator it(tree); *it; ++it, ++k)
    if (*it == &Item) return k;
  return -1;
}

QTreeWidgetItem* NextInPreOrder(QTreeWidgetItem& Item) {
  if (Item.childCount() > 0) return Item.child(0);
  for (QTreeWidgetItem* item = &Item; item->parent(); item = item->parent()) {
    QTreeWidgetItem* parent = item->parent();
    const int at = parent->indexOfChild(item);
    if (at + 1 < parent->childCount()) return parent->child(at + 1);
  }
  return nullptr;
}

bool InBranch(const QTreeWidgetItem& Item, const QTreeWidgetItem& Branch) {
  for (const QTreeWidgetItem* i = &Item; i; i = i->parent())
    if (i == &Branch) return true;
  return false;
}

int32_t ItemLevel(const QTreeWidgetItem& Item) {
  int32_t level = 0;
  for (const QTreeWidgetItem* i = Item.parent(); i; i = i->parent()) ++level;
  return level;
}

QTreeWidgetItem* InsertNewItem(QTreeWidgetItem& Focused, bool AsSibling) {
  auto* item = new QTreeWidgetItem;
  if (AsSibling && Focused.parent()) {
    QTreeWidgetItem* parent = Focused.parent();
    parent->insertChild(parent->indexOfChild(&Focused) + 1, item);
  } else {
    Focused.addChild(item);
  }
  return item;
}

bool MoveBranchUp(QTreeWidget& Tree, QTreeWidgetItem& Item) {
  QTreeWidgetItem* parent = Item.parent();
  if (!parent) return false;
  const int at = parent->indexOfChild(&Item);
  // The item before in pre-order: the end of the previous sibling's
  // branch, or the parent.
  QTreeWidgetItem* before = at > 0 ? &BranchEnd(*parent->child(at - 1)) : parent;
  QTreeWidgetItem* target = before->parent();
  if (!target) return false;
  int index = target->indexOfChild(before);
  if (target == parent && index > at) --index;
  Reinsert(Tree, Item, *target, index);
  return true;
}

bool MoveBranchDown(QTreeWidget& Tree, QTreeWidgetItem& Item) {
  if (!Item.parent()) return false;
  QTreeWidgetItem* n = NextInPreOrder(BranchEnd(Item));
  if (!n) return false;
  // The item after n stays where it is when the branch is taken out, as
  // the branch comes before n.
  QTreeWidgetItem* following = NextInPreOrder(*n);
  if (!following) {
    QTreeWidgetItem* parent = n->parent();
    int count = parent->childCount();
    if (Item.parent() == parent) --count;
    Reinsert(Tree, Item, *parent, count);
    return true;
  }
  QTreeWidgetItem* parent = following->parent();
  int index = parent->indexOfChild(following);
  if (Item.parent() == parent && parent->indexOfChild(&Item) < index) --index;
  Reinsert(Tree, Item, *parent, index);
  return true;
}

void DropBranch(QTreeWidget& Tree, QTreeWidgetItem& Dragged, QTreeWidgetItem& Target, TDropPlace Place) {
  if (Place == TDropPlace::LastChild || !Target.parent()) {
    int count = Target.childCount();
    if (Dragged.parent() == &Target) --count;
    Reinsert(Tree, Dragged, Target, count);
    return;
  }
  QTreeWidgetItem* parent = Target.parent();
  int index = 0;
  if (Place != TDropPlace::None) {
    index = parent->indexOfChild(&Target) + (Place == TDropPlace::After ? 1 : 0);
    if (Dragged.parent() == parent && parent->indexOfChild(&Dragged) < index) --index;
  }
  Reinsert(Tree, Dragged, *parent, index);
}

std::vector<int32_t> RenumberItems(QTreeWidget& Tree) {
  const QSignalBlocker quiet(&Tree);
  std::vector<int32_t> levels;
  int32_t k = 0;
  for (QTreeWidgetItemIterator it(&Tree); *it; ++it, ++k) {
    if (!(*it)->parent()) continue;
    (*it)->setData(0, kPositionRole, k);
    levels.push_back(ItemLevel(**it));
  }
  return levels;
}

std::vector<int32_t> ItemLevels(QTreeWidget& Tree) {
  std::vector<int32_t> levels;
  for (QTreeWidgetItemIterator it(&Tree); *it; ++it)
    if ((*it)->parent()) levels.push_back(ItemLevel(**it));
  return levels;
}

}  // namespace qbx
