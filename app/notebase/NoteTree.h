// NoteTree: the tree of notes as the records of "data" give it. The records,
// in the order of index "Primary", are the tree's pre-order; each names its
// depth in "Level". The tree has one top item (the base itself, position
// number 0, level 0) and one item per note below it; a note item's position
// number is the "Idx" of its record and its place in the list of all items.
//
// The load walks the records once. The items on the way from the top item
// to the note loaded last (the path) are kept by level, so the parent of a
// record of Level L is the path's item of level L - 1: the last note of
// level L - 1 before it. A record more than one level deeper than the note
// before it (or of a level below 1) has no such item and becomes a child of
// the top item, so every item still follows its parent and the list of all
// items stays the pre-order of the records.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/Settings.h"

namespace qbx {

// What the tree takes of one record of "data".
struct TNoteRow {
  int32_t Idx = 0;
  int32_t Level = 1;
  int32_t Pic = 0;
  std::string Name;  // UTF-8
  bool Exp = false;
  std::string FName = "Tahoma";
  int32_t FSize = 8;
  int32_t FStyle = 0;  // low four bits: 1 bold, 2 italic, 4 underline, 8 strike-out
  int32_t FColor = 0;
  int32_t BColor = clNone;  // clNone also when the base has no field "BColor"
  int32_t Tag = 0;          // 0 when the base has no field "Tag"
};

// The caption style of one item of the tree.
struct TNoteItemStyle {
  std::string Caption;
  int32_t Image = 0;
  bool Expanded = false;
  std::string FontName;
  int32_t FontSize = 8;
  int32_t TextColor = 0;
  int32_t CellBackColor = clNone;
  int32_t TextBackColor = clNone;
  bool UseBackColor = false;
  uint32_t FontStyle = 0;  // 1 bold, 2 italic, 4 underline, 8 strike-out

  bool operator==(const TNoteItemStyle&) const = default;
};

// The caption style of a note's item, from its record.
TNoteItemStyle NoteItemStyle(const TNoteRow& Row);
// The tree font settings ("TreeFontName", "TreeFontSize", "TreeFontColor",
// "TreeFontStyle").
struct TTreeFont {
  std::string Name = "Tahoma";
  int32_t Size = 8;
  int32_t Color = clBtnText;
  int32_t Style = 0;
};
// The top item's style, from the tree font settings (InitStyle): no
// background.
TNoteItemStyle TopItemStyle(const TTreeFont& Font, const std::string& Caption);

struct TNoteTreeItem {
  int32_t Position = 0;  // the item's position number ("Idx"; 0 for the top item)
  int32_t Level = 0;     // depth in the tree: 0 top item, 1 its children ...
  int32_t Parent = -1;   // index in the list of all items; -1 for the top item
  int32_t Tag = 0;       // the note's stable number
  TNoteItemStyle Style;
};

// The tree: the list of all items in pre-order, the top item first.
struct TNoteTreeModel {
  std::vector<TNoteTreeItem> Items;
  int32_t LargestTag = 0;

  // The children of item I, in order.
  std::vector<int32_t> Children(int32_t I) const;
};

// Reads the next record of "data" in index order into Row; false at the end.
using TNoteRowReader = std::function<bool(TNoteRow& Row)>;

// Builds the tree from the records (linear in their number).
TNoteTreeModel LoadNoteTree(const TNoteRowReader& NextRow, const TNoteItemStyle& TopStyle);

// Record 1 of "config": the base's own state.
struct TBaseState {
  int32_t RecNo = 0;     // the current note's position number; 0 none
  int32_t Splitter = 0;  // the tree panel's width
  bool ReadOnly = false;
};

// Where a loaded tree starts from its base's state.
struct TTreeStart {
  int32_t FocusIndex = -1;  // the item to focus, in the list of all items; -1 none
  int32_t Splitter = 0;     // the tree panel's width to set; 0 leaves it
  bool EnterReadOnly = false;
};
// From the state in "config", or none when "config" is not open. A RecNo
// beyond the last note focuses nothing.
TTreeStart TreeStart(const TNoteTreeModel& Tree, const TBaseState* Config);

}  // namespace qbx
