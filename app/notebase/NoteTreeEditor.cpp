// NoteTreeEditor: the tree's editing commands over the widget and "data".
#include "app/notebase/NoteTreeEditor.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <QAbstractItemDelegate>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "app/notebase/DurableWrite.h"
#include "app/notebase/NoteBaseTables.h"
#include "app/notebase/NoteRecordMoves.h"
#include "app/notebase/NoteSubtree.h"
#include "app/notebase/NoteSwitch.h"
#include "app/notebase/NoteTreeWidget.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"
#include "platform/DateTime.h"

namespace qbx {

// Carries out the tree's editing commands on the widget and the records together. TTreeEditEvents
// passes drags, drops and the end of an edit to TNoteTreeEditor, whose commands check read-only
// mode first. A move changes the widget first and takes the new order from it, while Delete
// changes the records first. Success ends in Renumbered; failure ends in an undo or a rebuild,
// then the loss check. GetShiftState packs the held keys into bits, so Shift with Ctrl gives 5.
uint32_t GetShiftState() {
  const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
  return (m & Qt::ShiftModifier ? 1u : 0u) | (m & Qt::AltModifier ? 2u : 0u) | (m & Qt::ControlModifier ? 4u : 0u);
}

namespace {

// Skips a hook that is not set; calling an empty std::function would throw.
template <class F, class... A>
void Call(const F& Hook, A... Args) {
  if (Hook) Hook(Args...);
}

// Sets a flag for the length of a scope through its setter.
class THookFlag {
public:
  explicit THookFlag(const std::function<void(bool)>& Set) : FSet(Set) { Call(FSet, true); }
  // Running in the destructor clears the flag on early returns and exceptions too.
  ~THookFlag() { Call(FSet, false); }
  THookFlag(const THookFlag&) = delete;
  THookFlag& operator=(const THookFlag&) = delete;

private:
  // A reference, so the setter must outlive the flag; the editor's own FHooks does.
  const std::function<void(bool)>& FSet;
};

// Finds a note by its tag, which stays the same when positions change. Tag 0 finds nothing,
// because notes without a number share it, and the parent test skips the top item.
QTreeWidgetItem* ItemOfTag(QTreeWidget& Tree, int32_t Tag) {
  if (Tag == 0) return nullptr;
  for (QTreeWidgetItemIterator it(&Tree); *it; ++it)
    if ((*it)->parent() && TagOf(**it) == Tag) return *it;
  return nullptr;
}

// Counts Item and everything below it, with a list of its own instead of recursion, so a deep tree
// does not use up the call stack. A note with two children, one of which has a child, gives 4.
int32_t BranchCount(const QTreeWidgetItem& Item) {
  int32_t count = 0;
  std::vector<const QTreeWidgetItem*> pending{&Item};
  while (!pending.empty()) {
    const QTreeWidgetItem* i = pending.back();
    pending.pop_back();
    ++count;
    for (int c = 0; c < i->childCount(); ++c) pending.push_back(i->child(c));
  }
  return count;
}

}  // namespace

// The widget's drag and drop events on its viewport, and the end of its
// in-place edits.
class TTreeEditEvents : public QObject {
public:
  TTreeEditEvents(QTreeWidget& Tree, TNoteTreeEditor& Editor) : FTree(Tree), FEditor(Editor) {
    Tree.setAcceptDrops(true);
    Tree.viewport()->setAcceptDrops(true);
    // The widget's own indicator knows no "none"; a line of ours shows
    // before or after the target row instead.
    Tree.setDropIndicatorShown(false);
    // As a child of the viewport the line shares the coordinates of itemAt and visualItemRect.
    FLine = new QFrame(Tree.viewport());
    FLine->setFrameShape(QFrame::HLine);
    FLine->setLineWidth(2);
    FLine->hide();
    Tree.viewport()->installEventFilter(this);
    QObject::connect(Tree.itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
                     [this](QWidget*, QAbstractItemDelegate::EndEditHint Hint) {
                       // EndEdit clears the edited item, so a second closeEditor signal does
                       // nothing. The delegate sends RevertModelCache when Escape ends the edit,
                       // which counts as cancelled.
                       if (FEditor.Editing()) FEditor.EndEdit(Hint == QAbstractItemDelegate::RevertModelCache);
                     });
  }

protected:
  // Returning true keeps the event from the widget's own drag handling; false lets it through, as
  // for drags from another source.
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Watched != FTree.viewport()) return false;
    switch (Event->type()) {
      case QEvent::DragEnter: {
        auto* e = static_cast<QDragEnterEvent*>(Event);
        if (e->source() != &FTree) return false;
        // A drag that leaves and comes back enters again, so the dragged item is chosen anew from
        // the focus each time.
        FEditor.StartDrag();
        if (FEditor.Dragged()) e->acceptProposedAction();
        else e->ignore();
        return true;
      }
      case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(Event);
        if (e->source() != &FTree) return false;
        QTreeWidgetItem* target = FTree.itemAt(e->position().toPoint());
        // DragOver does not check that a drag is under way, so Dragged() is asked as well.
        const bool accepted = FEditor.Dragged() && FEditor.DragOver(target);
        if (target && accepted) {
          const QRect row = FTree.visualItemRect(target);
          ShowIndicator(row, FEditor.DragTargetChange(e->position().toPoint().y() - row.top(), row.height()));
        } else {
          FLine->hide();
        }
        if (accepted) e->acceptProposedAction();
        else e->ignore();
        return true;
      }
      case QEvent::DragLeave:
        FLine->hide();
        return false;
      case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(Event);
        if (e->source() != &FTree) return false;
        FLine->hide();
        QTreeWidgetItem* target = FTree.itemAt(e->position().toPoint());
        // The target is tested again because Shift may have changed since the last move event.
        if (target && FEditor.Dragged() && FEditor.DragOver(target)) FEditor.Drop(*target);
        FEditor.EndDrag();
        // The move is done: the widget must neither move nor remove items.
        e->setDropAction(Qt::CopyAction);
        e->accept();
        return true;
      }
      default:
        return false;
    }
  }

private:
  // The drop indicator over Row: a line at its top (before) or bottom
  // (after); none with Shift, where the target row is the place.
  void ShowIndicator(const QRect& Row, TDropPlace Place) {
    if (Place != TDropPlace::Before && Place != TDropPlace::After) {
      FLine->hide();
      return;
    }
    const int y = Place == TDropPlace::Before ? Row.top() : Row.bottom();
    // Three pixels centred on the edge: for a row whose top is 100 the line covers 99 to 101.
    FLine->setGeometry(Row.left(), y - 1, FTree.viewport()->width() - Row.left(), 3);
    FLine->show();
    FLine->raise();
  }

  QTreeWidget& FTree;         // not owned
  TNoteTreeEditor& FEditor;  // the owner
  QFrame* FLine = nullptr;   // owned by the viewport
};

TNoteTreeEditor::TNoteTreeEditor(QTreeWidget& Tree, TNoteSwitch& Switch, const TNoteBaseComponents& Base,
                                 TTreeEditHooks Hooks)
    : FTree(Tree), FSwitch(Switch), FBase(Base), FHooks(std::move(Hooks)) {
  FEvents = std::make_unique<TTreeEditEvents>(Tree, *this);
}

// Defined here because deleting FEvents needs QObject as a complete type, and the header only
// declares it. FEvents is the last member, so it goes first, while the rest of the editor still
// exists.
TNoteTreeEditor::~TNoteTreeEditor() = default;

bool TNoteTreeEditor::ReadOnly() const { return FHooks.ReadOnlyMode && FHooks.ReadOnlyMode(); }

// Gives nullptr for the top item too, which keeps Delete, the moves and Rename away from it.
QTreeWidgetItem* TNoteTreeEditor::FocusedNote() const {
  QTreeWidgetItem* item = FTree.currentItem();
  return item && item->parent() ? item : nullptr;
}

void TNoteTreeEditor::CheckLost() { Call(FHooks.CheckDatabaseLost); }

// The current note is looked up by tag, since its old position number may now belong to another
// note. If the tag is not found, the switch keeps the position it has.
void TNoteTreeEditor::Renumbered() {
  RenumberItems(FTree);
  if (QTreeWidgetItem* current = ItemOfTag(FTree, FSwitch.CurrentTag()))
    FSwitch.SetCurrentPosition(PositionOf(*current));
}

void TNoteTreeEditor::Failed(int32_t FocusTag) {
  // Both pointers refer to items of the tree about to be replaced, so they are dropped before the
  // rebuild.
  FEditing = nullptr;
  FDragged = nullptr;
  try {
    if (FBase.Data && FBase.Data->GetActive() && FTree.topLevelItem(0)) {
      // The records hold no top item, so its style is taken from the old tree before that is
      // refilled.
      TNoteItemStyle top = ItemStyleOf(*FTree.topLevelItem(0));
      top.Expanded = true;
      TNoteTreeModel model;
      {
        TCursorReturn back(*FBase.Data);
        model = LoadNoteTree(DataTableRows(*FBase.Data), top);
      }
      const QSignalBlocker quiet(&FTree);
      FillNoteTree(FTree, model);
      // Never lowers the counter, so a number already given out is not used again after a rebuild.
      FLargestTag = std::max(FLargestTag, model.LargestTag);
      QTreeWidgetItem* focus = ItemOfTag(FTree, FocusTag);
      FTree.setCurrentItem(focus ? focus : FTree.topLevelItem(0));
      if (focus) FTree.scrollToItem(focus);
      if (QTreeWidgetItem* current = ItemOfTag(FTree, FSwitch.CurrentTag()))
        FSwitch.SetCurrentPosition(PositionOf(*current));
    }
  } catch (const std::exception&) {
    // What cannot be read now is the loss check's to report.
  }
  CheckLost();
}

QTreeWidgetItem* TNoteTreeEditor::AddNode(bool AsSibling) {
  Call(FHooks.HideInfoMsg, 2);
  if (ReadOnly()) return nullptr;
  QTreeWidgetItem* focused = FTree.currentItem();
  // The top item can have no sibling; AddNode(false) still adds a child to it.
  if (AsSibling && focused && !focused->parent()) return nullptr;
  Call(FHooks.ShowTreePanel);
  if (!focused) return nullptr;
  FSwitch.SaveNote();
  // A save that failed made the base read-only: nothing is added to it.
  if (ReadOnly()) return nullptr;

  const TTreeFont font = FHooks.TreeFont ? FHooks.TreeFont() : TTreeFont{};
  TNoteItemStyle style;
  if (AsSibling) {
    // The look of the note before it, but a caption of its own.
    style = ItemStyleOf(*focused);
    style.Expanded = false;
  } else {
    style = TopItemStyle(font, "");
    style.Image = 1;
  }
  const std::string newNode = FHooks.NewNodeText ? FHooks.NewNodeText() : "New Node";
  // Without the NowText hook the brackets stay empty, as in "New Node []".
  style.Caption = newNode + " [" + (FHooks.NowText ? FHooks.NowText() : "") + "]";

  QTreeWidgetItem* item = nullptr;
  {
    const QSignalBlocker quiet(&FTree);
    item = InsertNewItem(*focused, AsSibling);
    ApplyItemStyle(*item, style);
  }
  FTree.scrollToItem(item);

  TNewNoteRecord record;
  // The item is already in the tree, so its place there supplies the record's Idx and Level. A
  // sibling added to note 3 with two notes below it gets 6.
  record.Idx = ListIndex(*item);
  record.Level = ItemLevel(*item);
  record.Pic = style.Image;
  record.Name = style.Caption;
  record.Time = plat::Now();
  record.Font = font;
  record.Tag = FLargestTag + 1;
  try {
    InsertNoteRecord(FBase, record);
  } catch (const std::exception&) {
    {
      const QSignalBlocker quiet(&FTree);
      // Deleting the item also takes it out of the tree, which undoes the insertion. FLargestTag
      // is raised only after a successful insert, so the number stays available.
      delete item;
    }
    CheckLost();
    return nullptr;
  }
  FLargestTag = record.Tag;
  item->setData(0, kTagRole, record.Tag);
  Renumbered();

  // An unset hook counts as on. With the setting off the note is still added, but the focus and
  // the switch stay where they were.
  if (!FHooks.RenameNew || FHooks.RenameNew()) {
    {
      const QSignalBlocker quiet(&FTree);
      FTree.setCurrentItem(item);
    }
    // The note being left was stored above.
    FSwitch.ForgetCurrentNote();
    // The blocked signals hid the new focus from listeners, so the switch is told directly.
    FSwitch.SelectionChange(PositionOf(*item));
    Call(FHooks.HistoryChanged);
    // Comes last because EndEdit writes back the focused note, which must be this item by then.
    StartEdit(*item);
  }
  return item;
}

void TNoteTreeEditor::DeleteClick() {
  QTreeWidgetItem* item = FocusedNote();
  if (!item || ReadOnly()) return;
  const std::string question = FHooks.DeleteQuestion ? FHooks.DeleteQuestion() : "";
  // Without a ConfirmDelete hook nothing is deleted.
  if (!FHooks.ConfirmDelete || !FHooks.ConfirmDelete(QString::fromStdString(question))) return;

  const int32_t p = PositionOf(*item);
  // A branch fills consecutive positions: a note at 4 with two notes below it ends at 4 + 3 - 1 =
  // 6.
  const int32_t e = p + BranchCount(*item) - 1;
  // A current note outside the branch is stored before the positions
  // change; one inside it is dropped with its record.
  const int32_t current = FSwitch.CurrentPosition();
  if (current > 0 && (current < p || current > e) && !FSwitch.ReleaseCurrentNote()) return;
  FSwitch.ForgetCurrentNote();
  try {
    DeleteNoteRecords(FBase, p, e);
  } catch (const std::exception&) {
    CheckLost();
    // The switch has already forgotten its note, so the focused one, whose record was not deleted,
    // is selected again.
    if (FTree.currentItem() == item) FSwitch.SelectionChange(p);
    Call(FHooks.HistoryChanged);
    return;
  }
  {
    const QSignalBlocker quiet(&FTree);
    delete item;
  }
  Renumbered();
  // Deleting the item may have moved the focus or left none, so it is read back; the blocked
  // signals did not report it.
  QTreeWidgetItem* now = FTree.currentItem();
  if (!now) {
    const QSignalBlocker quiet(&FTree);
    now = FTree.topLevelItem(0);
    FTree.setCurrentItem(now);
  }
  FSwitch.SelectionChange(now ? PositionOf(*now) : -1);
  Call(FHooks.HistoryChanged);
}

template <typename F>
bool TNoteTreeEditor::MoveBranch(QTreeWidgetItem& Item, F&& Move) {
  // The old range P to E must be read before Move runs, because the records still stand in the old
  // order.
  const int32_t p = PositionOf(Item);
  const int32_t e = GetSubtreeEnd(*FBase.Data, p);
  if (e < 0) {
    CheckLost();
    return false;
  }
  // Stays set until the function returns, so it also covers the rebuild in Failed.
  THookFlag moving(FHooks.SetIgnoreActivation);
  if (!Move()) return false;
  // The item still carries its old position number until Renumbered, so the new place is counted
  // from the tree itself.
  const int32_t q = ListIndex(Item);
  try {
    MoveNoteRecords(FBase, p, e, q, ItemLevels(FTree));
  } catch (const std::exception&) {
    // The rebuild replaces the items, so Item must not be used after this call; its tag is read
    // beforehand.
    Failed(TagOf(Item));
    return false;
  }
  Renumbered();
  FTree.scrollToItem(&Item);
  return true;
}

void TNoteTreeEditor::MoveUp() {
  QTreeWidgetItem* item = FocusedNote();
  // Index 1 is the first note, with only the top item above it.
  if (!item || ReadOnly() || ListIndex(*item) <= 1) return;
  MoveBranch(*item, [&] { return MoveBranchUp(FTree, *item); });
}

void TNoteTreeEditor::MoveDown() {
  QTreeWidgetItem* item = FocusedNote();
  if (!item || ReadOnly()) return;
  QTreeWidgetItem* last = item;
  while (last->childCount() > 0) last = last->child(last->childCount() - 1);
  // Starting from the last item of the branch, this asks whether anything follows the whole
  // branch; if not, it is already at the bottom.
  if (!NextInPreOrder(*last)) return;
  MoveBranch(*item, [&] { return MoveBranchDown(FTree, *item); });
}

void TNoteTreeEditor::Rename() {
  QTreeWidgetItem* item = FocusedNote();
  if (!item || ReadOnly()) return;
  StartEdit(*item);
}

void TNoteTreeEditor::StartEdit(QTreeWidgetItem& Item) {
  {
    // Changing the flags would emit itemChanged, so signals are blocked here and wherever the flag
    // is taken back.
    const QSignalBlocker quiet(&FTree);
    Item.setFlags(Item.flags() | Qt::ItemIsEditable);
  }
  // Set before the editor opens, so that its closing signal finds an edit to end.
  FEditing = &Item;
  try {
    FTree.editItem(&Item);
  } catch (...) {
    const QSignalBlocker quiet(&FTree);
    Item.setFlags(Item.flags() & ~Qt::ItemIsEditable);
    FEditing = nullptr;
    throw;
  }
}

void TNoteTreeEditor::EndEdit(bool Cancelled) {
  QTreeWidgetItem* item = FEditing;
  // Cleared before any work, so a repeated call during the write returns at once.
  FEditing = nullptr;
  if (!item) return;
  {
    const QSignalBlocker quiet(&FTree);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  }
  if (Cancelled) return;
  UpdateBase();
  Call(FHooks.RefillAttachments);
}

bool TNoteTreeEditor::UpdateBase() {
  QTreeWidgetItem* item = FocusedNote();
  // Having nothing to write is not a failure, so the answer is true.
  if (!item || ReadOnly()) return true;
  const int32_t position = PositionOf(*item);
  const int32_t tag = TagOf(*item);
  try {
    WriteDurably(*FBase.Database, [&] { WriteNoteStyle(*FBase.Data, position, tag, ItemStyleOf(*item)); });
    return true;
  } catch (const std::exception&) {
    CheckLost();
  }
  try {
    if (FBase.Data->GetActive()) {
      // After a failed write the stored name replaces the edited caption. If this read fails as
      // well, the caption stays as typed and the result is still false.
      const std::string stored = ReadNoteName(*FBase.Data, position);
      const QSignalBlocker quiet(&FTree);
      item->setText(0, QString::fromStdString(stored));
    }
  } catch (const std::exception&) {
  }
  return false;
}

bool TNoteTreeEditor::ApplyDefaultStyleToAll() {
  if (ReadOnly() || FTree.topLevelItemCount() == 0) return false;
  const TTreeFont font = FHooks.TreeFont ? FHooks.TreeFont() : TTreeFont{};
  try {
    const QSignalBlocker quiet(&FTree);
    for (QTreeWidgetItemIterator it(&FTree); *it; ++it) {
      QTreeWidgetItem& item = **it;
      // The default caption style; the caption, icon and expansion stay.
      const TNoteItemStyle old = ItemStyleOf(item);
      TNoteItemStyle style = TopItemStyle(font, old.Caption);
      style.Image = old.Image;
      style.Expanded = old.Expanded;
      ApplyItemStyle(item, style);
      // The item is restyled before its record is written, and an exception ends the loop, so the
      // items after a failed one stay untouched.
      if (item.parent() && PositionOf(item) > 0) WriteNoteFont(*FBase.Data, PositionOf(item), TagOf(item), font);
    }
    // One flush after the loop covers all the notes.
    FBase.Database->FlushBuffers();
    return true;
  } catch (const std::exception&) {
    CheckLost();
  }
  return false;
}

bool TNoteTreeEditor::CanDrag(const QTreeWidgetItem* Item) const {
  return Item && Item->parent() && !ReadOnly() && FTree.dragEnabled();
}

void TNoteTreeEditor::StartDrag() {
  QTreeWidgetItem* focused = FTree.currentItem();
  FDragged = CanDrag(focused) ? focused : nullptr;
  // Gives a drop that comes before any move event a place to use.
  FIndicator = (FHooks.ShiftState && (FHooks.ShiftState() & 1)) ? TDropPlace::None : TDropPlace::After;
}

bool TNoteTreeEditor::DragOver(const QTreeWidgetItem* Target) const {
  if (!Target || Target == FDragged) return false;
  const bool shift = FHooks.ShiftState && (FHooks.ShiftState() & 1);
  // Nothing can stand beside the top item, so it is a target only with Shift, which drops the
  // branch under it.
  return Target->parent() || shift;
}

TDropPlace TNoteTreeEditor::DragTargetChange(int Y, int Height) {
  const bool shift = FHooks.ShiftState && (FHooks.ShiftState() & 1);
  // The upper half of the row means before: at height 20, Y 9 gives 18 < 20 and Before, while Y 10
  // gives After.
  if (shift)
    FIndicator = TDropPlace::None;
  else
    FIndicator = Y * 2 < Height ? TDropPlace::Before : TDropPlace::After;
  return FIndicator;
}

bool TNoteTreeEditor::Drop(QTreeWidgetItem& Target) {
  QTreeWidgetItem* dragged = FDragged;
  if (!dragged) return false;
  // A branch cannot go inside itself. DragOver turns down only the dragged item, so its
  // descendants are caught here.
  if (InBranch(Target, *dragged)) {
    Call(FHooks.ShowInfoMsg, 16);
    return false;
  }
  const bool shift = FHooks.ShiftState && (FHooks.ShiftState() & 1);
  const TDropPlace place = shift ? TDropPlace::LastChild : FIndicator;
  if (!Target.parent() && place != TDropPlace::LastChild) return false;
  return MoveBranch(*dragged, [&] {
    DropBranch(FTree, *dragged, Target, place);
    return true;
  });
}

}  // namespace qbx
