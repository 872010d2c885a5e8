// BreakCommands: the Insert menu's horizontal line and page breaks, put into
// the editor at its caret, each as one undo step.
#pragma once

class QTextCursor;

namespace qbx {

class TNoteEditor;

// Inserts a line of thickness 1, plain style and the window text colour in
// the caret's text style, in a paragraph of its own: text before the caret
// stays in the paragraph above, text after it goes to the one below, where
// the caret then stands. A selection is replaced.
void InsertHorizontalLine(TNoteEditor& Editor);

// Makes a printed page begin at the caret: the paragraph at the caret gets
// the page break, split at the caret first when the caret is not at its
// start. Page breaks stand between the document's own paragraphs, never in
// a table cell: there nothing happens and false is returned.
bool InsertPageBreak(TNoteEditor& Editor);

// Removes the page break of the paragraph at the caret; false when it has none.
bool RemovePageBreak(TNoteEditor& Editor);

// Whether the paragraph at C begins a printed page.
bool HasPageBreak(const QTextCursor& C);

}  // namespace qbx
