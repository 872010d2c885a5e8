// BreakCommands: inserting horizontal lines and page breaks.
#include "app/editing/BreakCommands.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "app/editing/LineObject.h"
#include "app/editing/NoteEditor.h"

namespace qbx {

namespace {

// The format of the caret's paragraph without a page break, for the
// paragraphs a split makes.
QTextBlockFormat WithoutBreak(QTextBlockFormat F) {
  F.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
  return F;
}

}  // namespace

bool HasPageBreak(const QTextCursor& C) {
  return (C.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) != 0;
}

void InsertHorizontalLine(TNoteEditor& Editor) {
  QTextCursor c = Editor.textCursor();
  c.beginEditBlock();
  c.removeSelectedText();
  QTextCharFormat look = c.charFormat();
  look.clearProperty(QTextFormat::ObjectType);
  look.clearProperty(QTextFormat::ImageName);
  look.clearProperty(QTextFormat::ImageWidth);
  look.clearProperty(QTextFormat::ImageHeight);
  // The paragraph of the line: split off what stands before the caret, and
  // what stands after it.
  if (!c.atBlockStart()) c.insertBlock(WithoutBreak(c.blockFormat()), c.blockCharFormat());
  if (!c.atBlockEnd()) {
    c.insertBlock(WithoutBreak(c.blockFormat()), c.blockCharFormat());
    c.movePosition(QTextCursor::PreviousBlock);
  }
  TNoteItem line;
  line.Kind = TNoteItemKind::Line;
  line.Width = 1;
  line.LineStyle = TLineStyle::Line;
  line.LineColor = clWindowText;
  c.insertText(QString(QChar::ObjectReplacementCharacter), LineFormat(line, look, Editor.palette()));
  // The caret goes after the line, into the paragraph that follows it.
  if (!c.movePosition(QTextCursor::NextBlock)) {
    QTextBlockFormat below = WithoutBreak(c.blockFormat());
    c.insertBlock(below, look);
  }
  c.endEditBlock();
  Editor.setTextCursor(c);
  Editor.setCurrentCharFormat(look);
}

bool InsertPageBreak(TNoteEditor& Editor) {
  QTextCursor c = Editor.textCursor();
  if (c.currentTable()) return false;
  c.beginEditBlock();
  c.removeSelectedText();
  if (!c.atBlockStart()) c.insertBlock(c.blockFormat(), c.charFormat());
  QTextBlockFormat f;
  f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  c.mergeBlockFormat(f);
  c.endEditBlock();
  Editor.setTextCursor(c);
  return true;
}

bool RemovePageBreak(TNoteEditor& Editor) {
  QTextCursor c = Editor.textCursor();
  if (!HasPageBreak(c)) return false;
  QTextBlockFormat f;
  f.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
  c.beginEditBlock();
  c.mergeBlockFormat(f);
  c.endEditBlock();
  return true;
}

}  // namespace qbx
