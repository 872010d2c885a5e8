// OverwriteTyping: choosing what a key typed in overwrite mode replaces.
#include "app/editing/OverwriteTyping.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include "app/editing/NoteEditor.h"

namespace qbx {

namespace {

// Whether Pos (in Block, not at its start) is where one item ends and the
// next begins: a change of format, or an object on either side.
bool AtItemEnd(const QTextBlock& Block, int Pos) {
  for (auto it = Block.begin(); !it.atEnd(); ++it) {
    const QTextFragment f = it.fragment();
    if (!f.isValid()) continue;
    if (f.position() == Pos) return true;
    if (f.position() < Pos && Pos < f.position() + f.length()) {
      // Inside one fragment: pictures and lines there are items each.
      const QString text = Block.text();
      const int at = Pos - Block.position();
      return text.at(at - 1) == QChar::ObjectReplacementCharacter || text.at(at) == QChar::ObjectReplacementCharacter;
    }
  }
  return false;
}

}  // namespace

bool SelectOverwritten(QTextCursor& C) {
  const QTextBlock block = C.block();
  const int pos = C.position();
  const int inBlock = pos - block.position();
  if (inBlock >= block.length() - 1) return false;  // the end of the paragraph
  if (inBlock > 0 && AtItemEnd(block, pos)) {
    // The next item counts only when it goes on in the same drawn line.
    const QTextLayout* layout = block.layout();
    if (layout && layout->lineCount() > 1) {
      const QTextLine before = layout->lineForTextPosition(inBlock - 1);
      const QTextLine after = layout->lineForTextPosition(inBlock);
      if (before.isValid() && after.isValid() && before.lineNumber() != after.lineNumber()) return false;
    }
  }
  return C.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
}

bool OverwriteKeyPress(TNoteEditor& Editor, QKeyEvent& Key, bool& SelAtKeyDown) {
  const QString text = Key.text();
  if (text.isEmpty()) return false;
  const bool overwrite = Editor.overwriteMode();
  if (Key.key() == Qt::Key_Tab && !(Key.modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    // A tab is inserted, never typed over the next character.
    if (!overwrite) return false;
    Editor.TypeKey(Key);
    return true;
  }
  if (SelAtKeyDown) {
    SelAtKeyDown = false;
    return false;
  }
  if (!overwrite || text.at(0).unicode() < 32) return false;
  QTextCursor c = Editor.textCursor();
  if (!c.hasSelection() && SelectOverwritten(c)) Editor.setTextCursor(c);
  Editor.TypeKey(Key);
  return true;
}

}  // namespace qbx
