// NoteTreeEditor: the commands that change the tree of notes and "data"
// together: Add node and Add child, Delete (a note with its branch and
// their attachments), Up and Down, dragging a branch to another place
// (with Shift: under the target), Rename in place and writing an item's
// caption and style back to its record.
//
// The tree widget's items and the records stay in step: every change of
// the order runs in one transaction of the database (NoteRecordMoves), and
// the items take their new position numbers only once it committed. When
// it fails, the records are as they were and the tree is built again from
// them, so the two match; then the window decides whether the base was
// lost. The note switch is told where the current note went.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QString>

#include "app/notebase/NoteBaseSchema.h"
#include "app/notebase/NoteTree.h"
#include "app/notebase/NoteTreeEdits.h"

class QTreeWidget;
class QTreeWidgetItem;
class QObject;

namespace qbx {

class TNoteSwitch;

// The state of Shift (1), Alt (2) and Ctrl (4) at this moment, read from
// the keyboard.
uint32_t GetShiftState();

// What the tree's editing asks of the main window.
struct TTreeEditHooks {
  std::function<bool()> ReadOnlyMode;
  // A database operation failed: decides whether the base was lost.
  std::function<void()> CheckDatabaseLost;
  std::function<void(int)> ShowInfoMsg;
  std::function<void(int)> HideInfoMsg;
  // Shows the tree panel and checks its two View menu items.
  std::function<void()> ShowTreePanel;
  // The warning box of Delete, with Yes and No; true for Yes.
  std::function<bool(const QString& Question)> ConfirmDelete;
  // The moving flag: the application's deactivation saves nothing meanwhile.
  std::function<void(bool)> SetIgnoreActivation;
  // The history of visited notes or the current note changed.
  std::function<void()> HistoryChanged;
  // A rename ended: the attachments list is filled again.
  std::function<void()> RefillAttachments;
  std::function<uint32_t()> ShiftState = GetShiftState;
  // The tree font settings, "RenameNew", and the language texts "New Node"
  // (1001) and Delete's question (1002).
  std::function<TTreeFont()> TreeFont;
  std::function<bool()> RenameNew;
  std::function<std::string()> NewNodeText;
  std::function<std::string()> DeleteQuestion;
  // Now, as the caption of a new note shows it (short date, long time).
  std::function<std::string()> NowText;
};

class TNoteTreeEditor {
public:
  // Tree, Switch and the components are the window's and the session's
  // (not owned; they outlive the editor).
  TNoteTreeEditor(QTreeWidget& Tree, TNoteSwitch& Switch, const TNoteBaseComponents& Base, TTreeEditHooks Hooks);
  ~TNoteTreeEditor();
  TNoteTreeEditor(const TNoteTreeEditor&) = delete;
  TNoteTreeEditor& operator=(const TNoteTreeEditor&) = delete;

  // The largest stable number of the notes (the load sets it); a new note
  // takes the next.
  void SetLargestTag(int32_t Tag) { FLargestTag = Tag; }
  int32_t LargestTag() const { return FLargestTag; }

  // AddNode: a new note after the focused one (AsSibling) or as its last
  // child. Returns the new item, nullptr when none was added.
  QTreeWidgetItem* AddNode(bool AsSibling);
  // TBXItem1Click: asks, then deletes the focused note with its branch.
  void DeleteClick();
  // TBXItem5Click and TBXItem4Click: the focused branch one place up or
  // down in pre-order.
  void MoveUp();
  void MoveDown();
  // SpTBXItem43Click: edits the focused note's caption in place.
  void Rename();
  // Starts an in-place edit of Item's caption; the item is editable for
  // this one edit.
  void StartEdit(QTreeWidgetItem& Item);
  // The end of an in-place edit (Tree1EndEditItem and the end of the
  // operation): unless cancelled, the item is written back.
  void EndEdit(bool Cancelled);
  bool Editing() const { return FEditing != nullptr; }
  // UpdateBase: the focused note's caption, image and caption style into
  // its record. False when the write failed (its stored caption is back).
  bool UpdateBase();
  // "Apply this to all nodes": every item, the top item first, takes the
  // caption style of the tree font settings (no background), and every
  // note's record its FColor, FName, FSize and FStyle; BColor stays. The
  // current record is kept. False when a write failed (the notes after it
  // keep their style) or the base is read-only.
  bool ApplyDefaultStyleToAll();

  // Dragging: whether a drag may start on Item (Tree1CanDrag); the start
  // (Tree1StartDrag: the focused item is dragged); whether a drop on
  // Target is accepted (Tree1DragOver); the place a drop on Target at
  // height Y of its row of height Height would take (Tree1DragTargetChange);
  // the drop itself (Tree1DragDrop). Drop returns false when nothing moved.
  bool CanDrag(const QTreeWidgetItem* Item) const;
  void StartDrag();
  bool DragOver(const QTreeWidgetItem* Target) const;
  TDropPlace DragTargetChange(int Y, int Height);
  bool Drop(QTreeWidgetItem& Target);
  void EndDrag() { FDragged = nullptr; }
  QTreeWidgetItem* Dragged() const { return FDragged; }

private:
  bool ReadOnly() const;
  QTreeWidgetItem* FocusedNote() const;
  // After a committed change: position numbers from the tree, the switch
  // on the current note's new position.
  void Renumbered();
  // After a failed change: the tree built again from "data", the item of
  // FocusTag focused; then the base's loss is checked.
  void Failed(int32_t FocusTag);
  // Moves the branch at P to E by Move in the tree and in "data".
  template <typename F>
  bool MoveBranch(QTreeWidgetItem& Item, F&& Move);
  void CheckLost();

  QTreeWidget& FTree;    // not owned
  TNoteSwitch& FSwitch;  // not owned
  TNoteBaseComponents FBase;
  TTreeEditHooks FHooks;
  int32_t FLargestTag = 0;
  QTreeWidgetItem* FEditing = nullptr;  // the item edited in place; owned by the tree
  QTreeWidgetItem* FDragged = nullptr;  // owned by the tree
  TDropPlace FIndicator = TDropPlace::After;
  std::unique_ptr<QObject> FEvents;  // the drag, drop and edit events of the widget
};

}  // namespace qbx
