// NoteSearch: SearchText, the walk through the notes and the replacements.
#include "app/shell/NoteSearch.h"

#include <QCoreApplication>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "app/editing/NoteEditor.h"
#include "app/editing/TextSearch.h"
#include "app/shell/SearchBar.h"
#include "engine/foundation/KDRBaseUtils.h"

namespace qbx {
namespace {

// Counts the searches and replacements running (the event loop runs inside).
class TDepthGuard {
public:
  explicit TDepthGuard(int& Depth) : FDepth(Depth) { ++FDepth; }
  ~TDepthGuard() { --FDepth; }
  TDepthGuard(const TDepthGuard&) = delete;
  TDepthGuard& operator=(const TDepthGuard&) = delete;

private:
  int& FDepth;
};

// The index of Item in the tree's full order (top item 0, collapsed
// branches included).
int32_t IndexInTree(QTreeWidget& Tree, const QTreeWidgetItem* Item) {
  int32_t index = 0;
  for (QTreeWidgetItemIterator it(&Tree); *it; ++it, ++index)
    if (*it == Item) return index;
  return -1;
}

}  // namespace

TNoteSearch::TNoteSearch(QTreeWidget& Tree, TNoteEditor& Editor, TSearchBar& Bar, bool& Aborted, TNoteSearchHooks Hooks)
    : FTree(Tree), FEditor(Editor), FBar(Bar), FAborted(Aborted), FHooks(std::move(Hooks)) {}

void TNoteSearch::RunMessageLoopOnce() {
  if (FHooks.RunMessageLoopOnce)
    FHooks.RunMessageLoopOnce();
  else
    QCoreApplication::processEvents();
}

bool TNoteSearch::SearchInNote(const QString& Text, uint8_t Options) {
  // The top item and a cleared tree show no note: there is nothing to search.
  if (!FEditor.NoteShown()) return false;
  return SearchTextW(FEditor, Text, Options);
}

bool TNoteSearch::SearchText(bool Down, bool KeepWalkStart) {
  TDepthGuard running(FDepth);
  FAborted = false;
  const QString text = FBar.SearchText();
  if (text.isEmpty()) return false;
  uint8_t options = 0;
  if (FBar.WholeWords()) options |= soWholeWord;
  if (FBar.MatchCase()) options |= soMatchCase;
  if (Down) options |= soDown;
  if (FBar.EntireScope() && NewSearch) {
    if (FEditor.NoteShown()) MoveCaretToDocumentEnd(FEditor, !Down);
    NewSearch = false;
  }
  if (!FBar.History().contains(text)) {
    FBar.AddToHistory(text);
    if (FHooks.AddToFindHistory) FHooks.AddToFindHistory(text);
  }
  const bool found = FBar.WholeTree() ? Walk(text, options, Down, KeepWalkStart) : SearchInNote(text, options);
  if (found)
    if (QTreeWidgetItem* item = FTree.currentItem()) FTree.scrollToItem(item);
  return found;
}

bool TNoteSearch::SearchAndReport(bool Down) {
  const bool found = SearchText(Down);
  if (found) {
    if (FHooks.HideInfoMsg) FHooks.HideInfoMsg(4);
  } else if (FHooks.ShowInfoMsg) {
    FHooks.ShowInfoMsg(4);
  }
  return found;
}

bool TNoteSearch::WalkTo(QTreeWidgetItem* Item, bool Down) {
  {
    kdr::TFlagGuard walking(SearchWalking, true);
    // The tree shows the note found once the walk ends; meanwhile it does
    // not scroll to each note, which would open every branch it passes.
    const bool scrolls = FTree.hasAutoScroll();
    FTree.setAutoScroll(false);
    FTree.setCurrentItem(Item);
    FTree.setAutoScroll(scrolls);
  }
  // A note that could not be left stays current, and its item focused.
  if (FTree.currentItem() != Item) return false;
  // The new note is searched from its start going onwards, from its end
  // going backwards, whatever caret it had.
  if (FEditor.NoteShown()) MoveCaretToDocumentEnd(FEditor, !Down);
  return true;
}

QTreeWidgetItem* TNoteSearch::NextInWalk(QTreeWidgetItem& Item, int32_t& Index, bool Down) const {
  QTreeWidgetItemIterator it(&Item);
  if (Down) {
    ++it;
    ++Index;
    if (*it) return *it;
    // After the last item comes the first note; the top item has none.
    QTreeWidgetItemIterator first(&FTree);
    QTreeWidgetItem* top = *first;
    if (top) ++first;
    if (!*first) return nullptr;
    // A walk begun on the top item would never meet it again: once it wraps
    // it has come round, and goes back to the top item.
    Index = SearchStartIndex == 0 ? 0 : 1;
    return SearchStartIndex == 0 ? top : *first;
  }
  --it;
  --Index;
  if (*it) return *it;
  // Before the top item comes the last item of the tree.
  QTreeWidgetItem* last = nullptr;
  Index = -1;
  for (QTreeWidgetItemIterator i(&FTree); *i; ++i, ++Index) last = *i;
  return last;
}

bool TNoteSearch::Walk(const QString& Text, uint8_t Options, bool Down, bool KeepWalkStart) {
  if (FHooks.HideInfoMsg) FHooks.HideInfoMsg(4);
  QTreeWidgetItem* item = FTree.currentItem();
  int32_t index = item ? IndexInTree(FTree, item) : -1;
  if (index < 0) {
    FAborted = true;
    return false;
  }
  if (!KeepWalkStart) SearchStartIndex = index;
  for (;;) {
    if (SearchInNote(Text, Options)) return !FAborted;
    if (FAborted) return false;
    QTreeWidgetItem* next = NextInWalk(*item, index, Down);
    if (!next || !WalkTo(next, Down)) {
      FAborted = true;
      return false;
    }
    item = next;
    if (index == SearchStartIndex) {
      // Come round: the part of the first note before the caret where the
      // walk began is not searched again.
      FAborted = true;
      return false;
    }
    RunMessageLoopOnce();
    // Esc, a click in the tree, the dialog closed, or the base closed or
    // locked meanwhile: the walk ends.
    if (FAborted || (FHooks.BaseOpen && !FHooks.BaseOpen()) || FTree.currentItem() != item) {
      FAborted = true;
      return false;
    }
  }
}

bool TNoteSearch::Writable() const { return FEditor.NoteShown() && !FEditor.isReadOnly(); }

bool TNoteSearch::ReplaceSelection(const QString& FindWhat, const QString& ReplaceWith, bool Down) {
  // A note that may not be changed (read-only mode, a note that could not be
  // read) keeps its text.
  if (!Writable() || FEditor.textCursor().selectedText() != FindWhat) return false;
  const int start = FEditor.textCursor().selectionStart();
  InsertTextW(FEditor, ReplaceWith);
  if (!Down) {
    // Going backwards the next search starts before the new text, so that
    // a replacement holding the text searched for is not found again.
    QTextCursor c = FEditor.textCursor();
    c.setPosition(start);
    FEditor.setTextCursor(c);
  }
  return true;
}

bool TNoteSearch::Replace(const QString& FindWhat, const QString& ReplaceWith) {
  TDepthGuard running(FDepth);
  if (FindWhat.isEmpty()) return false;
  if (FHooks.SetUpdatingControls) FHooks.SetUpdatingControls(true);
  ReplaceSelection(FindWhat, ReplaceWith, true);
  FBar.SetSearchText(FindWhat);
  // Replace always goes on onwards.
  const bool found = SearchAndReport(true);
  if (FHooks.SetUpdatingControls) FHooks.SetUpdatingControls(false);
  if (FHooks.EditorMoved) FHooks.EditorMoved();
  return found;
}

int32_t TNoteSearch::ReplaceAll(const QString& FindWhat, const QString& ReplaceWith, bool Down) {
  TDepthGuard running(FDepth);
  ReplaceCount = 0;
  if (FindWhat.isEmpty()) return 0;
  if (FHooks.SetUpdatingControls) FHooks.SetUpdatingControls(true);
  if (ReplaceSelection(FindWhat, ReplaceWith, Down)) ++ReplaceCount;
  FBar.SetSearchText(FindWhat);
  // Through the notes, the walks of one Replace all share one round: it
  // ends when it comes back to the note where it began.
  bool keepWalkStart = false;
  for (;;) {
    if (!SearchText(Down, keepWalkStart)) break;
    keepWalkStart = true;
    // Every occurrence the search selects is replaced, whatever its case.
    const QString found = FEditor.textCursor().selectedText();
    if (!ReplaceSelection(found, ReplaceWith, Down)) break;
    RunMessageLoopOnce();
    ++ReplaceCount;
    if (FAborted) break;
  }
  if (FHooks.SetUpdatingControls) FHooks.SetUpdatingControls(false);
  if (FHooks.EditorMoved) FHooks.EditorMoved();
  if (ReplaceCount > 0 && FHooks.ShowInfoMsg) FHooks.ShowInfoMsg(5);
  return ReplaceCount;
}

}  // namespace qbx
