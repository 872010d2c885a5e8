// NoteTree: the load of the tree from the records and the items' caption styles.
#include "app/notebase/NoteTree.h"

namespace qbx {

// Turns records into a flat pre-order list of items and works out where a loaded tree starts.
// LoadNoteTree puts the top item at index 0, then pulls rows from the reader and gives each its
// parent and its style. Children and TreeStart rely on that order: a branch is one unbroken run,
// and a position number serves as an index.
TNoteItemStyle NoteItemStyle(const TNoteRow& Row) {
  TNoteItemStyle s;
  s.Caption = Row.Name;
  s.Image = Row.Pic;
  s.Expanded = Row.Exp;
  s.FontName = Row.FName;
  s.FontSize = Row.FSize;
  s.TextColor = Row.FColor;
  s.CellBackColor = Row.BColor;
  s.TextBackColor = Row.BColor;
  s.UseBackColor = Row.BColor != clNone;
  s.FontStyle = static_cast<uint32_t>(Row.FStyle) & 0xF;
  return s;
}

TNoteItemStyle TopItemStyle(const TTreeFont& Font, const std::string& Caption) {
  TNoteItemStyle s;
  s.Caption = Caption;
  s.Expanded = true;
  s.FontName = Font.Name;
  s.FontSize = Font.Size;
  s.TextColor = Font.Color;
  s.FontStyle = static_cast<uint32_t>(Font.Style) & 0xF;
  return s;
}

std::vector<int32_t> TNoteTreeModel::Children(int32_t I) const {
  std::vector<int32_t> out;
  for (size_t k = static_cast<size_t>(I) + 1; k < Items.size(); ++k) {
    if (Items[k].Level <= Items[static_cast<size_t>(I)].Level) break;
    if (Items[k].Parent == I) out.push_back(static_cast<int32_t>(k));
  }
  return out;
}

TNoteTreeModel LoadNoteTree(const TNoteRowReader& NextRow, const TNoteItemStyle& TopStyle) {
  TNoteTreeModel tree;
  TNoteTreeItem top;
  top.Style = TopStyle;
  tree.Items.push_back(std::move(top));
  // path[k]: the index of the last item of level k on the way to the note
  // loaded last.
  std::vector<int32_t> path{0};
  TNoteRow row;
  while (NextRow(row)) {
    int32_t level = row.Level;
    if (level < 1 || static_cast<size_t>(level) > path.size()) level = 1;  // a gap: under the top item
    // Levels 1, 2, 2 give the paths {0,1}, then {0,1,2}; the third note cuts back to {0,1}, so its
    // parent is 1. Level is at least 1 here, so back() has an item.
    path.resize(static_cast<size_t>(level));
    TNoteTreeItem item;
    item.Position = row.Idx;
    item.Level = level;
    item.Parent = path.back();
    item.Tag = row.Tag;
    item.Style = NoteItemStyle(row);
    tree.Items.push_back(std::move(item));
    path.push_back(static_cast<int32_t>(tree.Items.size()) - 1);
    if (row.Tag > tree.LargestTag) tree.LargestTag = row.Tag;
    // Fresh defaults keep a field the reader leaves unset from carrying over the previous record's
    // value.
    row = TNoteRow{};
  }
  return tree;
}

TTreeStart TreeStart(const TNoteTreeModel& Tree, const TBaseState* Config) {
  TTreeStart start;
  if (!Config) return start;
  start.EnterReadOnly = Config->ReadOnly;
  if (Config->RecNo > 0 && static_cast<size_t>(Config->RecNo) < Tree.Items.size()) start.FocusIndex = Config->RecNo;
  if (Config->Splitter > 0) start.Splitter = Config->Splitter;
  return start;
}

}  // namespace qbx
