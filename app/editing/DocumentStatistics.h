// DocumentStatistics: the counts behind the status bar's statistics popup
// (words, paragraphs and characters of a note) and the line count of the
// caret line, over the editor's text document.
//
// A table counts as a paragraph of its own, and the paragraphs of its cells
// follow it, row by row, column by column (a cell covered by a merged one is
// skipped). The empty block the text document keeps before a table that
// opens a frame or a cell stands for no paragraph of the note.
#pragma once

#include <cstdint>

class QTextDocument;
class QTextEdit;
class QTextFrame;

namespace qbx {

// Counts the words of a document as the editor's word boundaries find them.
class TWordCounter {
public:
  int32_t GetWordCount(const QTextEdit& Editor);
  int32_t GetWordCount(const QTextDocument& Document);

private:
  // Called once per word; false stops the walk.
  bool OnWord() {
    ++FCount;
    return true;
  }
  int32_t FCount = 0;
};

// The paragraphs of a frame (the document's root frame or a cell's), tables
// and their cells included.
int32_t ParagraphCount(const QTextFrame& Frame);
int32_t ParagraphCount(const QTextDocument& Document);

// The characters of a document's text: a tab counts one; pictures, line and
// paragraph breaks count nothing.
int32_t CharacterCount(const QTextDocument& Document);

}  // namespace qbx
