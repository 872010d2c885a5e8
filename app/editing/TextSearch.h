// TextSearch: finding and replacing text inside the document the note editor
// shows. A search runs from the caret in one direction (or from the ends of
// the document), selects the occurrence it finds and scrolls to it; a
// replacement takes the place of the selection and leaves the caret after it.
#pragma once

#include <QString>

#include <cstdint>

class QTextEdit;

namespace qbx {

// The option bits of a search: letter case must match, search onwards (else
// backwards), whole words only.
inline constexpr uint8_t soMatchCase = 1, soDown = 2, soWholeWord = 4;

// Searches Editor's document for Text from the caret in the direction of
// Options: onwards from the end of the selection, backwards from its start.
// The occurrence found becomes the selection and is scrolled into view; true
// when one was found. Without one, or for an empty Text, nothing changes.
bool SearchTextW(QTextEdit& Editor, const QString& Text, uint8_t Options);

// The caret before the first item of the document (AtEnd false) or after its
// last item, with no selection.
void MoveCaretToDocumentEnd(QTextEdit& Editor, bool AtEnd);

// Replaces the selection (or inserts at the caret) with Text in the format
// at the selection's start; the caret ends after the inserted text.
void InsertTextW(QTextEdit& Editor, const QString& Text);

// The selected text up to its first line or paragraph break; empty without
// a selection.
QString SelectionFirstLine(const QTextEdit& Editor);

}  // namespace qbx
