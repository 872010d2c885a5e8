// DocumentStatistics: words, paragraphs and characters of a text document.
#include "app/editing/DocumentStatistics.h"

#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>

namespace qbx {

namespace {

// True when the word segment From..To of Text holds a letter or a digit: the
// boundary finder gives blanks and punctuation as segments too.
bool IsWord(const QString& Text, qsizetype From, qsizetype To) {
  for (qsizetype i = From; i < To; ++i)
    if (Text[i].isLetterOrNumber()) return true;
  return false;
}

int32_t CellsParagraphs(const QTextTable& Table);

// The paragraphs of the content between Begin and End of a frame or a cell.
int32_t ContentParagraphs(QTextFrame::iterator It) {
  int32_t count = 0;
  bool first = true;
  for (; !It.atEnd(); ++It) {
    if (QTextFrame* child = It.currentFrame()) {
      if (auto* table = qobject_cast<QTextTable*>(child)) count += 1 + CellsParagraphs(*table);
      else count += ParagraphCount(*child);  // a plain frame: its content stands in line
      first = false;
      continue;
    }
    QTextBlock block = It.currentBlock();
    // The empty block before a table at the start of a frame or a cell is
    // the text document's, not the note's.
    QTextFrame::iterator next = It;
    ++next;
    const bool placeholder = first && block.length() <= 1 && !next.atEnd() &&
                             qobject_cast<QTextTable*>(next.currentFrame()) != nullptr;
    if (!placeholder) ++count;
    first = false;
  }
  return count;
}

int32_t CellsParagraphs(const QTextTable& Table) {
  int32_t count = 0;
  for (int r = 0; r < Table.rows(); ++r)
    for (int c = 0; c < Table.columns(); ++c) {
      QTextTableCell cell = Table.cellAt(r, c);
      if (!cell.isValid() || cell.row() != r || cell.column() != c) continue;  // covered by a merged cell
      count += ContentParagraphs(cell.begin());
    }
  return count;
}

}  // namespace

int32_t TWordCounter::GetWordCount(const QTextEdit& Editor) { return GetWordCount(*Editor.document()); }

int32_t TWordCounter::GetWordCount(const QTextDocument& Document) {
  FCount = 0;
  for (QTextBlock b = Document.begin(); b.isValid(); b = b.next()) {
    const QString text = b.text();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    qsizetype from = 0;
    for (qsizetype to = finder.toNextBoundary(); to >= 0; to = finder.toNextBoundary()) {
      if (IsWord(text, from, to) && !OnWord()) return FCount;
      from = to;
    }
  }
  return FCount;
}

int32_t ParagraphCount(const QTextFrame& Frame) { return ContentParagraphs(Frame.begin()); }

int32_t ParagraphCount(const QTextDocument& Document) { return ParagraphCount(*Document.rootFrame()); }

int32_t CharacterCount(const QTextDocument& Document) {
  int32_t count = 0;
  for (QTextBlock b = Document.begin(); b.isValid(); b = b.next()) {
    for (QChar c : b.text()) {
      if (c == QChar::LineSeparator || c == QChar::ObjectReplacementCharacter || c == QChar::ParagraphSeparator)
        continue;
      ++count;
    }
  }
  return count;
}

}  // namespace qbx
