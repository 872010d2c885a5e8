// NoteEditor: the editor widget over its text document and styles tables.
#include "app/editing/NoteEditor.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#include "app/editing/NoteColors.h"
#include "app/editing/NoteStream.h"
#include "app/editing/NoteTextDocument.h"

namespace qbx {

TNoteEditor::TNoteEditor(QWidget* Parent) : QTextEdit(Parent) {
  setAcceptRichText(false);  // pasting goes through the program's own rules
  ResetEditor(TEditorDefaults{});
}

void TNoteEditor::ResetEditor(const TEditorDefaults& Defaults) {
  LoadDocument(DefaultNoteDocument(Defaults));
}

void TNoteEditor::EnableEditor(bool On, bool ReadOnlyMode) {
  setVisible(On);
  setReadOnly(!(On && !ReadOnlyMode));
}

void TNoteEditor::LoadDocument(const TNoteDocument& Doc) {
  FStyles = Doc.Styles;
  SetBackColor(Doc.BackColor);
  BuildTextDocument(Doc, *document(), palette());
  QTextCursor start(document());
  setTextCursor(start);
  // New text at the start takes the first run's look.
  setCurrentCharFormat(start.charFormat());
  document()->clearUndoRedoStacks();
  document()->setModified(false);
}

TNoteDocument TNoteEditor::SaveDocument(bool DropUnused) const {
  TNoteDocument doc = ReadTextDocument(*document(), FStyles, FBackColor);
  if (DropUnused) DropUnusedStyles(doc);
  return doc;
}

void TNoteEditor::LoadFromStream(const std::vector<uint8_t>& Bytes, const TEditorDefaults& Defaults) {
  LoadDocument(ReadNoteStream(Bytes, Defaults));
}

std::vector<uint8_t> TNoteEditor::SaveToStream(bool DropUnused) const {
  return WriteNoteStream(SaveDocument(DropUnused));
}

bool TNoteEditor::Modified() const { return document()->isModified(); }
void TNoteEditor::SetModified(bool On) { document()->setModified(On); }

void TNoteEditor::SetBackColor(int32_t Color) {
  FBackColor = Color;
  QPalette p = palette();
  QColor c = ResolveColor(Color, p);
  p.setColor(QPalette::Base, c.isValid() ? c : QPalette().color(QPalette::Base));
  setPalette(p);
}

int32_t TNoteEditor::CaretPosition() const { return textCursor().position(); }

void TNoteEditor::SetCaretPosition(int32_t Position) {
  QTextCursor c(document());
  int last = std::max(0, document()->characterCount() - 1);
  c.setPosition(std::clamp(Position, 0, last));
  setTextCursor(c);
}

int32_t TNoteEditor::ScrollPosition() const { return verticalScrollBar()->value(); }

void TNoteEditor::SetScrollPosition(int32_t Pixels) {
  // The scroll range follows the layout, which the document makes lazily.
  (void)document()->documentLayout()->documentSize();
  verticalScrollBar()->setValue(Pixels);
}

}  // namespace qbx
