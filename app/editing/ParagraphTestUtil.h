// What the tests of the editor's paragraphs share: a note of three indented
// paragraphs, the paragraph style of a block, and selections by character
// and over whole blocks.
#pragma once

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <variant>

#include "app/editing/NoteDocumentTestUtil.h"
#include "app/editing/NoteEditor.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx::test {

// Paragraphs "one", "two", "three", each in paragraph style 0 with
// LeftIndent 20 and FirstIndent 10.
inline TNoteDocument ThreeParagraphs() {
  TNoteDocument doc = DefaultNoteDocument(Defaults());
  doc.Styles.ParaStyles[0].LeftIndent = 20;
  doc.Styles.ParaStyles[0].FirstIndent = 10;
  doc.Blocks.clear();
  for (const char16_t* t : {u"one", u"two", u"three"}) {
    TNoteParagraph p;
    p.Items.push_back(TNoteItem{TNoteItemKind::Text, 0, t, {}, {}, 0, 0, 0});
    doc.Blocks.push_back(TNoteBlock{p});
  }
  return doc;
}

inline const TParaStyle& StyleOf(const TNoteDocument& Doc, size_t Block) {
  const auto& p = std::get<TNoteParagraph>(Doc.Blocks.at(Block).Value);
  return Doc.Styles.ParaStyles.at(static_cast<size_t>(p.ParaStyleNo));
}

// Selects the characters from From to To (the caret).
inline void Select(TNoteEditor& Editor, int From, int To) {
  QTextCursor c(Editor.document());
  c.setPosition(From);
  c.setPosition(To, QTextCursor::KeepAnchor);
  Editor.setTextCursor(c);
}

// Selects from the start of block From to the start of block To (the caret).
inline void SelectBlocks(TNoteEditor& Editor, int From, int To) {
  QTextDocument& d = *Editor.document();
  QTextCursor c(&d);
  c.setPosition(d.findBlockByNumber(From).position());
  c.setPosition(d.findBlockByNumber(To).position(), QTextCursor::KeepAnchor);
  Editor.setTextCursor(c);
}

}  // namespace qbx::test
