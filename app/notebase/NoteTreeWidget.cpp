// NoteTreeWidget: building the widget's items from the tree.
#include "app/notebase/NoteTreeWidget.h"

#include <QSignalBlocker>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <vector>

#include "app/editing/HyperLinks.h"
#include "app/editing/NoteColors.h"
#include "app/editing/NoteEditor.h"
#include "app/notebase/NoteSwitch.h"

namespace qbx {

// Writes a style twice: as the font and brushes Qt paints with, and as raw values under the item's
// own roles, which ItemStyleOf reads back because a resolved colour no longer tells the value it
// came from. Call it once the item is in its tree; before that, default font and palette stand in
// for the tree's.
void ApplyItemStyle(QTreeWidgetItem& Item, const TNoteItemStyle& Style) {
  Item.setText(0, QString::fromStdString(Style.Caption));
  // An item without a font name keeps the tree's font: a font whose
  // family list is empty cannot be written into the data of a drag.
  QFont font = Item.treeWidget() ? Item.treeWidget()->font() : QFont();
  if (!Style.FontName.empty()) font.setFamily(QString::fromStdString(Style.FontName));
  if (Style.FontSize > 0) font.setPointSize(Style.FontSize);
  // Each bit is set or cleared explicitly, so a tree font that is itself bold does not show
  // through. FontStyle 5 (1 + 4) gives bold and underline, with italic and strikeout off.
  font.setBold((Style.FontStyle & 1) != 0);
  font.setItalic((Style.FontStyle & 2) != 0);
  font.setUnderline((Style.FontStyle & 4) != 0);
  font.setStrikeOut((Style.FontStyle & 8) != 0);
  Item.setFont(0, font);
  QPalette palette = Item.treeWidget() ? Item.treeWidget()->palette() : QPalette();
  QColor text = ResolveColor(Style.TextColor, palette);
  // An unresolved colour gives an empty brush, which also removes a colour left by an earlier
  // style.
  Item.setForeground(0, text.isValid() ? QBrush(text) : QBrush());
  QColor back = Style.UseBackColor ? ResolveColor(Style.CellBackColor, palette) : QColor();
  Item.setBackground(0, back.isValid() ? QBrush(back) : QBrush());
  Item.setData(0, kImageRole, Style.Image);
  Item.setData(0, kTextColorRole, Style.TextColor);
  Item.setData(0, kCellBackColorRole, Style.CellBackColor);
  Item.setData(0, kTextBackColorRole, Style.TextBackColor);
  Item.setData(0, kUseBackColorRole, Style.UseBackColor);
  Item.setData(0, kFontStyleRole, Style.FontStyle);
}

TNoteItemStyle ItemStyleOf(const QTreeWidgetItem& Item) {
  TNoteItemStyle s;
  s.Caption = Item.text(0).toStdString();
  s.Image = Item.data(0, kImageRole).toInt();
  s.Expanded = Item.isExpanded();
  const QFont font = Item.font(0);
  s.FontName = font.family().toStdString();
  s.FontSize = font.pointSize();
  s.TextColor = Item.data(0, kTextColorRole).toInt();
  // A role never set would read as 0, which is a colour value too, so its absence is reported as
  // clNone.
  s.CellBackColor = Item.data(0, kCellBackColorRole).isValid() ? Item.data(0, kCellBackColorRole).toInt() : clNone;
  s.TextBackColor = Item.data(0, kTextBackColorRole).isValid() ? Item.data(0, kTextBackColorRole).toInt() : clNone;
  s.UseBackColor = Item.data(0, kUseBackColorRole).toBool();
  s.FontStyle = Item.data(0, kFontStyleRole).toUInt() & 0xF;
  return s;
}

int32_t PositionOf(const QTreeWidgetItem& Item) { return Item.data(0, kPositionRole).toInt(); }
int32_t TagOf(const QTreeWidgetItem& Item) { return Item.data(0, kTagRole).toInt(); }

// Works by index into Model.Items: item 0 becomes the only top-level item, and the others reach
// the widget through their Parent index, which may point forward because linking waits until all
// items exist.
void FillNoteTree(QTreeWidget& Tree, const TNoteTreeModel& Model) {
  Tree.clear();
  std::vector<QTreeWidgetItem*> items;
  items.reserve(Model.Items.size());
  std::vector<QList<QTreeWidgetItem*>> children(Model.Items.size());
  for (const TNoteTreeItem& m : Model.Items) {
    auto* item = new QTreeWidgetItem;
    item->setData(0, kPositionRole, m.Position);
    item->setData(0, kTagRole, m.Tag);
    items.push_back(item);
    if (m.Parent >= 0) children[static_cast<size_t>(m.Parent)].append(item);
  }
  // Children are handed over in one step per parent, which keeps the build
  // linear in the number of notes.
  for (size_t i = 0; i < items.size(); ++i)
    if (!children[i].isEmpty()) items[i]->addChildren(children[i]);
  // Must precede the styling loop: ApplyItemStyle takes font and palette from the widget, and
  // setExpanded has no effect on an item outside one.
  if (!items.empty()) Tree.addTopLevelItem(items[0]);
  for (size_t i = 0; i < items.size(); ++i) {
    ApplyItemStyle(*items[i], Model.Items[i].Style);
    if (Model.Items[i].Style.Expanded) items[i]->setExpanded(true);
  }
}

// Parents holds indexes into Rows, not tree positions, and a parent must come before its child.
// With {-1, 0, 5}, row 0 goes under the top item, row 1 under row 0, and row 2 under the top item,
// as 5 is not an earlier row. Existing items keep their position numbers.
QTreeWidgetItem* AppendNoteItems(QTreeWidget& Tree, const std::vector<TNoteRow>& Rows,
                                 const std::vector<int32_t>& Parents) {
  QTreeWidgetItem* top = Tree.topLevelItem(0);
  if (!top || Rows.empty() || Parents.size() != Rows.size()) return nullptr;
  std::vector<QTreeWidgetItem*> items;
  items.reserve(Rows.size());
  for (size_t i = 0; i < Rows.size(); ++i) {
    const int32_t p = Parents[i];
    QTreeWidgetItem* parent = p >= 0 && static_cast<size_t>(p) < i ? items[static_cast<size_t>(p)] : top;
    auto* item = new QTreeWidgetItem(parent);
    item->setData(0, kPositionRole, Rows[i].Idx);
    item->setData(0, kTagRole, Rows[i].Tag);
    const TNoteItemStyle style = NoteItemStyle(Rows[i]);
    ApplyItemStyle(*item, style);
    items.push_back(item);
  }
  // Expanded once their children are there.
  for (size_t i = 0; i < Rows.size(); ++i)
    if (Rows[i].Exp) items[i]->setExpanded(true);
  return items[0];
}

QTreeWidgetItem* ItemAtListIndex(QTreeWidget& Tree, int32_t I) {
  if (I < 0) return nullptr;
  QTreeWidgetItemIterator it(&Tree);
  for (int32_t k = 0; *it && k < I; ++k) ++it;
  return *it;
}

namespace {

// Item and all below it, without recursion: a branch may be as deep as the
// base has notes.
void SetBranchExpanded(QTreeWidgetItem& Item, bool Expanded) {
  std::vector<QTreeWidgetItem*> pending{&Item};
  while (!pending.empty()) {
    QTreeWidgetItem* item = pending.back();
    pending.pop_back();
    item->setExpanded(Expanded);
    for (int i = 0; i < item->childCount(); ++i) pending.push_back(item->child(i));
  }
}

}  // namespace

void ExpandBranch(QTreeWidgetItem& Item) { SetBranchExpanded(Item, true); }

// The top item itself stays as it is and only its branches close; otherwise the whole tree would
// fold into one row.
void CollapseBranch(QTreeWidgetItem& Item) {
  if (Item.parent()) {
    SetBranchExpanded(Item, false);
    return;
  }
  for (int i = 0; i < Item.childCount(); ++i) SetBranchExpanded(*Item.child(i), false);
}

// True also covers the cases with nothing to store, such as the top item or read-only mode; false
// means the write threw.
bool StoreExpanded(TNoteRecords& Records, const QTreeWidgetItem& Item, bool TreeLoading, bool ReadOnlyMode) {
  if (TreeLoading || ReadOnlyMode || !Item.parent() || PositionOf(Item) <= 0) return true;
  try {
    Records.WriteExpanded(PositionOf(Item), TagOf(Item), Item.isExpanded());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool GoToNodeByTag(QTreeWidget& Tree, TNoteSwitch& Switch, TNoteRecords& Records, TNoteEditor& Editor,
                   int32_t Tag, const std::string& Anchor) {
  if (Tag == 0) return false;
  int32_t position = 0;
  try {
    position = Records.FindTag(Tag);
  } catch (const std::exception&) {
    return false;
  }
  QTreeWidgetItem* item = position > 0 ? ItemAtListIndex(Tree, position) : nullptr;
  if (!item) return false;
  {
    // With signals held back, selecting the item cannot start a switch of its own; the explicit
    // SelectionChange below does it and reports whether it succeeded.
    QSignalBlocker quiet(&Tree);
    Tree.setCurrentItem(item);
  }
  Tree.scrollToItem(item);
  if (!Switch.SelectionChange(position)) {
    // The note being left stays current: so does its item.
    QSignalBlocker quiet(&Tree);
    Tree.setCurrentItem(ItemAtListIndex(Tree, Switch.NoNoteLoaded() ? 0 : Switch.CurrentPosition()));
    return false;
  }
  // Comes after the switch, since the anchor is looked up in the text of the note now loaded.
  if (!Anchor.empty()) GoToBookmark(Editor, QString::fromStdString(Anchor));
  Editor.setFocus();
  return true;
}

TNoteTreeModel LoadTree(QTreeWidget& Tree, TNoteSwitch& Switch, const TNoteRowReader& NextRow,
                        const TNoteItemStyle& TopStyle, const TBaseState* Config, const TLoadTreeHooks& Hooks) {
  Tree.setEnabled(false);
  Switch.SetTreeLoading(true);
  TNoteTreeModel model;
  try {
    // Reads all rows before the widget is touched, so a reader that throws leaves the old items in
    // place.
    model = LoadNoteTree(NextRow, TopStyle);
    QSignalBlocker quiet(&Tree);
    FillNoteTree(Tree, model);
  } catch (...) {
    // Both states are undone before rethrowing, or the tree would stay disabled and marked as
    // loading.
    Switch.SetTreeLoading(false);
    Tree.setEnabled(true);
    throw;
  }
  // The model's first item is the top item, so a size of 1 means a base without notes.
  if (model.Items.size() <= 1) {
    if (Hooks.ShowInfoMsg) Hooks.ShowInfoMsg(2);
  } else if (Hooks.HideInfoMsg) {
    Hooks.HideInfoMsg(2);
  }
  Switch.SetTreeLoading(false);
  Tree.setEnabled(true);

  TTreeStart start = TreeStart(model, Config);
  if (start.EnterReadOnly && Hooks.EnterReadOnlyMode) Hooks.EnterReadOnlyMode();
  int32_t focused = 0;
  // If FocusIndex has no item, nothing is selected and focused stays 0, which is then also where
  // the history starts.
  if (QTreeWidgetItem* item = ItemAtListIndex(Tree, start.FocusIndex)) {
    {
      QSignalBlocker quiet(&Tree);
      Tree.setCurrentItem(item);
    }
    Tree.scrollToItem(item);
    focused = PositionOf(*item);
    Switch.SelectionChange(focused, false);
  }
  if (start.Splitter > 0 && Hooks.SetTreeWidth) Hooks.SetTreeWidth(start.Splitter);
  Switch.History().Reset(focused);
  return model;
}

}  // namespace qbx
