// OverwriteTyping: the editor's own rules for a key typed in overwrite mode.
// A typed character replaces the one character after the caret; at the end
// of a paragraph it is inserted, and at the end of a run (an item) it
// replaces the first character of the next run only when that run goes on
// in the same drawn line. Tab always inserts a tab. A key typed over a
// selection that existed when the key went down replaces the selection.
#pragma once

class QKeyEvent;
class QTextCursor;

namespace qbx {

class TNoteEditor;

// Selects in C (no selection, caret at its position) the character a
// typed character replaces; false when it is inserted instead.
bool SelectOverwritten(QTextCursor& C);

// The key-press rule. SelAtKeyDown: a selection existed at key-down; it is
// cleared when it decided the key. Returns true when the key was typed here
// (the caller passes it on no further), false when the editor types it as
// it stands.
bool OverwriteKeyPress(TNoteEditor& Editor, QKeyEvent& Key, bool& SelAtKeyDown);

}  // namespace qbx
