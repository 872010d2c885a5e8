// NoteSearch: the one search routine behind the search bar, the Find
// commands and the Find/Replace dialog (SearchText), and the replacements.
// A search looks in the current note from the caret, or, with the bar's
// "whole database" box, walks on through the notes of the tree in its full
// order until the text turns up or the walk comes back to the note it began
// in. Each step of a walk makes the next note current through the tree's
// selection, that is through the note switch, which stores a changed
// document of the note being left; meanwhile the switch stores no caret
// (SearchWalking). Between steps the event loop runs once, so that Esc, a
// click in the tree or closing the dialog can stop the walk (SearchAborted).
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

namespace qbx {

class TNoteEditor;
class TSearchBar;

struct TNoteSearchHooks {
  std::function<void(int)> ShowInfoMsg;
  std::function<void(int)> HideInfoMsg;
  // Whether a note base is open, so that a walk may go on.
  std::function<bool()> BaseOpen;
  // A text searched for the first time, for the dialog's "Find what" history.
  std::function<void(const QString&)> AddToFindHistory;
  // Runs the event loop once between the steps of a walk or of Replace all.
  std::function<void()> RunMessageLoopOnce;
  // Set around a replacement: the style and colour controls apply nothing.
  std::function<void(bool)> SetUpdatingControls;
  // After the replacements moved the caret: the command enabling and the
  // caret's status.
  std::function<void()> EditorMoved;
};

class TNoteSearch {
public:
  // Tree, Editor and Bar: the main window's (not owned; they outlive this
  // object). Aborted: the window's SearchAborted flag (not owned).
  TNoteSearch(QTreeWidget& Tree, TNoteEditor& Editor, TSearchBar& Bar, bool& Aborted, TNoteSearchHooks Hooks);

  // Searches for the bar's text with its options, onwards (Down) or
  // backwards; true when an occurrence was found and selected.
  // KeepWalkStart: a walk goes on towards the note where the previous walk
  // began, instead of starting its round at the focused note.
  bool SearchText(bool Down, bool KeepWalkStart = false);
  // SearchText with info message 4 shown when nothing was found, else hidden.
  bool SearchAndReport(bool Down);

  // Replace: the selection, when it is FindWhat exactly, becomes
  // ReplaceWith; then the next occurrence is searched onwards.
  bool Replace(const QString& FindWhat, const QString& ReplaceWith);
  // Replace all: every occurrence from the caret in the direction Down
  // (through the notes with the bar's "whole database" box), with the
  // count in ReplaceCount and info message 5 when there was any.
  int32_t ReplaceAll(const QString& FindWhat, const QString& ReplaceWith, bool Down);

  // Set by every change of the search text; cleared once a search with the
  // "entire scope" box has put the caret at the start or the end.
  bool NewSearch = true;
  // The index in the tree's full order of the note where the walk began.
  int32_t SearchStartIndex = 0;
  // True while a walk switches to another note.
  bool SearchWalking = false;
  int32_t ReplaceCount = 0;

  // Whether a search or Replace all is running (the event loop runs within).
  bool Running() const { return FDepth > 0; }

private:
  // One search in the current note's document; nothing without a note.
  bool SearchInNote(const QString& Text, uint8_t Options);
  bool Walk(const QString& Text, uint8_t Options, bool Down, bool KeepWalkStart);
  // The item the walk goes to after Item, whose index in the tree's full
  // order Index is and becomes the next one's; nullptr when the tree has no
  // item to go to.
  QTreeWidgetItem* NextInWalk(QTreeWidgetItem& Item, int32_t& Index, bool Down) const;
  // Makes Item the current note, as the walk does; false when the switch
  // refused to leave the note shown.
  bool WalkTo(QTreeWidgetItem* Item, bool Down);
  // The selection, when it is FindWhat exactly, replaced; the caret put
  // before the new text when the replacements go backwards.
  bool ReplaceSelection(const QString& FindWhat, const QString& ReplaceWith, bool Down);
  bool Writable() const;
  void RunMessageLoopOnce();

  QTreeWidget& FTree;    // not owned
  TNoteEditor& FEditor;  // not owned
  TSearchBar& FBar;      // not owned
  bool& FAborted;        // the window's flag; not owned
  TNoteSearchHooks FHooks;
  int FDepth = 0;
};

}  // namespace qbx
