// LiveSpelling: checking while typing. While started it underlines in the
// editor every word of the document that the checker does not accept; the
// underlines are drawn over the text and are no part of the document, so
// they never make a note modified. It tells the misspelt word at the caret
// (for the editor's popup) and makes the typed word's auto-correction
// (AutoCorrectWord).
#pragma once

#include <QSyntaxHighlighter>
#include <QTextCursor>

#include <optional>
#include <string_view>

namespace plat {
class TSpellChecker;
}

namespace qbx {

class TNoteEditor;

// The UTF-16 units of S, as the spell checker's parser reads them.
inline std::u16string_view SpellText(const QString& S) {
  return {reinterpret_cast<const char16_t*>(S.utf16()), static_cast<size_t>(S.size())};
}

class TLiveSpelling : public QSyntaxHighlighter {
  Q_OBJECT
public:
  // Editor and Checker: not owned; they outlive this object, which the
  // editor's document owns.
  TLiveSpelling(TNoteEditor& Editor, plat::TSpellChecker& Checker);

  // Starts (again: every block is checked anew) or clears the underlines.
  void Start();
  void Clear();
  bool Running() const { return FRunning; }

  // The misspelt word at the caret (the caret inside it or at its end),
  // while running; a cursor that selects it, else nothing.
  std::optional<QTextCursor> MisspellingAtCaret() const;

  // The editor's delimiter test at Pos of the block text Text.
  static bool IsDelimiter(const QString& Text, int Pos);

protected:
  void highlightBlock(const QString& Text) override;

private:
  TNoteEditor& FEditor;           // not owned
  plat::TSpellChecker& FChecker;  // not owned
  bool FRunning = false;
};

// The correction while typing: in the editor's text at the caret, the word
// from just after the last delimiter before the caret up to the caret, when
// the checker has an auto-correction for it, is selected and replaced by it.
// Nothing in a symbol font's text. True when a word was replaced.
bool AutoCorrectWord(TNoteEditor& Editor, const plat::TSpellChecker& Checker);

}  // namespace qbx
