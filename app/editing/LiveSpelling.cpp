// LiveSpelling: the underlines of misspelt words, the misspelling at the
// caret and the auto-correction of the word just typed.
#include "app/editing/LiveSpelling.h"

#include <QFontDatabase>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>

#include "app/editing/NoteEditor.h"
#include "platform/SpellChecker.h"

namespace qbx {
namespace {

// Marks the words the checker rejects, finds the one at the caret and replaces a word just typed.
// Start and Clear set FRunning and rehighlight the document; Qt calls highlightBlock for each
// block then, and again for blocks that are edited. While FRunning is false highlightBlock sets no
// format, which is how the underlines disappear. MisspellingAtCaret puts the same questions to the
// parser and checker as highlightBlock, so both judge a word alike. AutoCorrectWord needs no
// running highlighter and finds its word by delimiters alone.
bool IsSymbolFont(const QString& Family) {
  for (const char* f : {"Symbol", "Wingdings", "Wingdings 2", "Wingdings 3", "Webdings", "Marlett"})
    if (Family.compare(QLatin1String(f), Qt::CaseInsensitive) == 0) return true;
  return QFontDatabase::writingSystems(Family).contains(QFontDatabase::Symbol);
}

}  // namespace

TLiveSpelling::TLiveSpelling(TNoteEditor& Editor, plat::TSpellChecker& Checker)
    : QSyntaxHighlighter(Editor.document()), FEditor(Editor), FChecker(Checker) {}

void TLiveSpelling::Start() {
  FRunning = true;
  rehighlight();
}

void TLiveSpelling::Clear() {
  if (!FRunning) return;
  // The flag must change before rehighlight(), because highlightBlock reads it during that pass.
  FRunning = false;
  rehighlight();
}

bool TLiveSpelling::IsDelimiter(const QString& Text, int Pos) {
  return plat::IsSpellDelimiter(SpellText(Text), static_cast<size_t>(Pos));
}

void TLiveSpelling::highlightBlock(const QString& Text) {
  if (!FRunning) return;
  QTextCharFormat underline;
  underline.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
  underline.setUnderlineColor(Qt::red);
  const plat::TSpellParser parser(SpellText(Text), FChecker.Options());
  plat::TSpellWord w;
  // Each search resumes at the end of the last word: in "the cat wrod" the last word has Start 8
  // and Length 4, so the next search begins at 12.
  for (size_t pos = 0; parser.Next(pos, static_cast<size_t>(Text.size()), w); pos = w.Start + w.Length) {
    const QString word = Text.mid(static_cast<int>(w.Start), static_cast<int>(w.Length));
    if (!FChecker.WordAcceptable(word.toStdString(), parser.FollowedByPeriod(w)))
      setFormat(static_cast<int>(w.Start), static_cast<int>(w.Length), underline);
  }
}

std::optional<QTextCursor> TLiveSpelling::MisspellingAtCaret() const {
  if (!FRunning) return std::nullopt;
  const QTextCursor caret = FEditor.textCursor();
  const QTextBlock block = caret.block();
  // SpellText only views this string's units, so the string is kept in a local that outlives the
  // view.
  const QString text = block.text();
  const plat::TSpellParser parser(SpellText(text), FChecker.Options());
  plat::TSpellWord w;
  const int inBlock = caret.position() - block.position();
  if (!parser.WordAt(static_cast<size_t>(inBlock), w)) return std::nullopt;
  const QString word = text.mid(static_cast<int>(w.Start), static_cast<int>(w.Length));
  if (FChecker.WordAcceptable(word.toStdString(), parser.FollowedByPeriod(w))) return std::nullopt;
  QTextCursor c(FEditor.document());
  // The parser counts from the block's start: in a block at position 20, Start 4 and Length 4
  // select 24 to 28.
  c.setPosition(block.position() + static_cast<int>(w.Start));
  c.setPosition(block.position() + static_cast<int>(w.Start + w.Length), QTextCursor::KeepAnchor);
  return c;
}

bool AutoCorrectWord(TNoteEditor& Editor, const plat::TSpellChecker& Checker) {
  QTextCursor caret = Editor.textCursor();
  if (caret.hasSelection()) return false;
  const QTextBlock block = caret.block();
  const int p = caret.position() - block.position();
  if (p < 1) return false;
  if (IsSymbolFont(caret.charFormat().font().family()))
    return false;
  const QString text = block.text();
  // For "say teh" with the caret at 7 the walk stops at 4, after the blank. Letters behind the
  // caret are not read: "tehx" with the caret at 3 looks up "teh".
  int start = p;
  while (start > 0 && !TLiveSpelling::IsDelimiter(text, start - 1)) --start;
  if (start == p) return false;
  const std::string correction = Checker.AutoCorrection(text.mid(start, p - start).toStdString());
  if (correction.empty()) return false;
  QTextCursor c(Editor.document());
  c.setPosition(block.position() + start);
  c.setPosition(block.position() + p, QTextCursor::KeepAnchor);
  Editor.setTextCursor(c);
  // The insertion replaces the selection and leaves c after the new text, so the caret set next is
  // right even when the correction has another length.
  c.insertText(QString::fromStdString(correction));
  Editor.setTextCursor(c);
  return true;
}

}  // namespace qbx
