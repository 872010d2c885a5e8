// LineProps: reading and changing the horizontal line at the caret.
#include "app/editing/LineProps.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "app/editing/LineObject.h"

namespace qbx {

namespace {

// The line's format at Position, with Cursor selecting it.
std::optional<QTextCharFormat> LineAt(const QTextEdit& Editor, int Position, QTextCursor& Cursor) {
  QTextDocument* doc = Editor.document();
  // characterCount() includes the last paragraph's separator: a document "abc" counts 4, so
  // position 3 is refused and 2 is the last that can hold a line.
  if (Position < 0 || Position + 1 >= doc->characterCount()) return std::nullopt;
  Cursor = QTextCursor(doc);
  Cursor.setPosition(Position);
  // Here the next character is the paragraph separator, and selecting it would reach into the next
  // block.
  if (Cursor.atBlockEnd()) return std::nullopt;
  // charFormat() describes the character before the cursor's position, so the cursor must end one
  // past the line.
  Cursor.setPosition(Position + 1, QTextCursor::KeepAnchor);
  const QTextCharFormat f = Cursor.charFormat();
  if (!IsLineFormat(f)) return std::nullopt;
  return f;
}

TLineProps PropsOf(const QTextCharFormat& Format) {
  const TNoteItem item = LineItemOf(Format);
  return TLineProps{item.Width, item.LineStyle, item.LineColor};
}

}  // namespace

std::optional<int> LinePositionAtCaret(const QTextEdit& Editor) {
  const QTextCursor caret = Editor.textCursor();
  QTextCursor one;
  if (caret.hasSelection()) {
    if (caret.selectionEnd() - caret.selectionStart() != 1) return std::nullopt;
    if (LineAt(Editor, caret.selectionStart(), one)) return caret.selectionStart();
    return std::nullopt;
  }
  if (LineAt(Editor, caret.position(), one)) return caret.position();
  // At a block's start the character before the caret belongs to the previous paragraph, so it is
  // not tried.
  if (!caret.atBlockStart() && LineAt(Editor, caret.position() - 1, one)) return caret.position() - 1;
  return std::nullopt;
}

std::optional<TLineProps> ReadLineProps(const QTextEdit& Editor, int Position) {
  QTextCursor c;
  const std::optional<QTextCharFormat> f = LineAt(Editor, Position, c);
  if (!f) return std::nullopt;
  return PropsOf(*f);
}

bool SetLineProps(QTextEdit& Editor, int Position, const TLineProps& Props) {
  QTextCursor c;
  const std::optional<QTextCharFormat> f = LineAt(Editor, Position, c);
  if (!f) return false;
  TNoteItem line;
  line.Kind = TNoteItemKind::Line;
  line.Width = Props.Width;
  line.LineStyle = Props.Style <= static_cast<TLineStyle>(kLastLineStyle) ? Props.Style : TLineStyle::Line;
  line.LineColor = Props.Color;
  // Building on the line's present format keeps its other properties, such as a bold weight;
  // setCharFormat below replaces the whole format.
  const QTextCharFormat now = LineFormat(line, *f, Editor.palette());
  // Compared after LineFormat has clamped the thickness: asking for 500 on a line already at
  // kMaxLineWidth, with the same style and colour, adds no undo step.
  if (PropsOf(now) == PropsOf(*f)) return true;
  c.beginEditBlock();
  c.setCharFormat(now);
  c.endEditBlock();
  return true;
}

}  // namespace qbx
