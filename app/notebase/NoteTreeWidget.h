// NoteTreeWidget: the tree of notes shown in a QTreeWidget (Tree1). Each
// item has its own caption style (font, colours, background) and carries its
// position number; the widget's items in pre-order are the list of all items.
#pragma once

#include <cstdint>
#include <vector>
#include <functional>

#include "app/notebase/NoteTree.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace qbx {

class TNoteEditor;
class TNoteRecords;
class TNoteSwitch;

// The roles under which an item keeps its position number and its note's
// stable number.
inline constexpr int kPositionRole = 0x0100 + 1;  // Qt::UserRole + 1
inline constexpr int kTagRole = 0x0100 + 2;
// The roles under which an item keeps the style values it was given (the
// colours as the base stores them, before they are resolved for drawing).
inline constexpr int kImageRole = 0x0100 + 3;
inline constexpr int kTextColorRole = 0x0100 + 4;
inline constexpr int kCellBackColorRole = 0x0100 + 5;
inline constexpr int kTextBackColorRole = 0x0100 + 6;
inline constexpr int kUseBackColorRole = 0x0100 + 7;
inline constexpr int kFontStyleRole = 0x0100 + 8;

// Replaces the widget's items with the tree of Model.
void FillNoteTree(QTreeWidget& Tree, const TNoteTreeModel& Model);
// Adds an item for each of Rows after every item of the tree: Parents[i]
// is the index in Rows of row i's parent, or -1 for the top item, and a
// parent comes before its children. Each item takes its row's position,
// stable number and style. Returns the first new item; nullptr when the
// tree has no top item or Rows is empty.
QTreeWidgetItem* AppendNoteItems(QTreeWidget& Tree, const std::vector<TNoteRow>& Rows,
                                 const std::vector<int32_t>& Parents);
// Gives Item the caption style Style.
void ApplyItemStyle(QTreeWidgetItem& Item, const TNoteItemStyle& Style);
// The caption style Item shows: its caption, font and expanded state, and
// the values ApplyItemStyle kept.
TNoteItemStyle ItemStyleOf(const QTreeWidgetItem& Item);
int32_t PositionOf(const QTreeWidgetItem& Item);
int32_t TagOf(const QTreeWidgetItem& Item);
// The item at index I of the list of all items (pre-order, top item 0);
// nullptr beyond its end.
QTreeWidgetItem* ItemAtListIndex(QTreeWidget& Tree, int32_t I);

// Expand: Item and every item below it. Collapse: Item and every item
// below it; for the top item, which stays open, every branch below it.
void ExpandBranch(QTreeWidgetItem& Item);
void CollapseBranch(QTreeWidgetItem& Item);

// Stores Item's expanded state in field "Exp" of its own record; nothing for
// the top item, while the tree loads or in read-only mode. False when the
// write failed.
bool StoreExpanded(TNoteRecords& Records, const QTreeWidgetItem& Item, bool TreeLoading, bool ReadOnlyMode);

// Makes the note with stable number Tag current (a visit of the history)
// and, with an Anchor, shows the anchor of that name in its document.
// Nothing happens for 0 or a number no note has. True when the note became
// current.
bool GoToNodeByTag(QTreeWidget& Tree, TNoteSwitch& Switch, TNoteRecords& Records, TNoteEditor& Editor,
                   int32_t Tag, const std::string& Anchor);

// What the load of the tree asks of the main window.
struct TLoadTreeHooks {
  std::function<void(int)> ShowInfoMsg;
  std::function<void(int)> HideInfoMsg;
  std::function<void()> EnterReadOnlyMode;  // without a message
  std::function<void(int32_t)> SetTreeWidth;
};

// LoadTree: builds the tree in Tree from the records of "data" while the
// switch ignores selection changes, shows info message 2 for an empty base
// (else withdraws it), applies the base's state (read-only mode, the note
// that was current, the panel's width), makes that note current without
// recording a visit, and starts the history at it.
TNoteTreeModel LoadTree(QTreeWidget& Tree, TNoteSwitch& Switch, const TNoteRowReader& NextRow,
                        const TNoteItemStyle& TopStyle, const TBaseState* Config, const TLoadTreeHooks& Hooks);

}  // namespace qbx
