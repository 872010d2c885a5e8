// TextSearch: the document search, the replacement and the caret moves.
#include "app/editing/TextSearch.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace qbx {

// Searches, moves the caret, replaces text and reads the selection, all through the editor's text
// cursor. textCursor() hands out a copy, so a move or an edit reaches the visible caret only once
// setTextCursor puts the copy back. The selection left by a search is what a following InsertTextW
// replaces.
bool SearchTextW(QTextEdit& Editor, const QString& Text, uint8_t Options) {
  if (Text.isEmpty()) return false;
  QTextDocument::FindFlags flags;
  if (Options & soMatchCase) flags |= QTextDocument::FindCaseSensitively;
  if (Options & soWholeWord) flags |= QTextDocument::FindWholeWords;
  if (!(Options & soDown)) flags |= QTextDocument::FindBackward;
  // The document starts the search after the selection going onwards and
  // before it going backwards.
  const QTextCursor found = Editor.document()->find(Text, Editor.textCursor(), flags);
  if (found.isNull()) return false;
  Editor.setTextCursor(found);
  Editor.ensureCursorVisible();
  return true;
}

void MoveCaretToDocumentEnd(QTextEdit& Editor, bool AtEnd) {
  QTextCursor c = Editor.textCursor();
  c.movePosition(AtEnd ? QTextCursor::End : QTextCursor::Start);
  Editor.setTextCursor(c);
}

void InsertTextW(QTextEdit& Editor, const QString& Text) {
  QTextCursor c = Editor.textCursor();
  // insertText removes a selection first, so one call both replaces and inserts.
  c.insertText(Text);
  Editor.setTextCursor(c);
}

// Qt's selectedText marks paragraph breaks with U+2029 instead of a newline, so looking for "\n"
// alone would miss them.
QString SelectionFirstLine(const QTextEdit& Editor) {
  const QString text = Editor.textCursor().selectedText();
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar ch = text[i];
    if (ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator || ch == u'\r' || ch == u'\n')
      return text.left(i);
  }
  return text;
}

}  // namespace qbx
